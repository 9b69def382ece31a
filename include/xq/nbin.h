/* Binary values: read as big-endian numbers, shown as and read from hexadecimal
 * text, and encoded as Base64. Pure functions on caller buffers. */
#ifndef XQ_NBIN_H
#define XQ_NBIN_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* bytes[0..len) as a big-endian unsigned integer taken from the last 8 bytes into
 * *out; a non-zero byte before the last 8 gives -6102 ("Data overflow"), *out
 * untouched. len 0 gives 0. */
XQ_API int nbin_to_lint64(const uint8_t* bytes, uint32_t len, uint64_t* out);

/* bytes[0..len): the last width bytes (at most len) as a big-endian unsigned integer
 * into *out; a non-zero byte before them gives -6102, *out untouched. */
XQ_API int nbin_to_int_by_ntype_len(const uint8_t* bytes, uint32_t len, uint32_t width,
                                    uint64_t* out);

/* ------------------------------------------------------------ hexadecimal text */

#define NBIN_ERR_BAD_HEX (-6147) /* "Invalid hexadecimal digits" */
#define NBIN_ERR_TOO_LONG (-6124) /* "Too long string" */
#define NBIN_EMPTY_STRING 109 /* "Try convert empty string" */
#define NBIN_MAX_HEX_DIGITS 65535 /* digits limit of nbin_from_char_ex */

/* The two upper- (lower-) case digits of b into out[0..1]. */
XQ_API void convert_str(uint8_t b, char* out);
XQ_API void convert_str_lower(uint8_t b, char* out);
/* 0..15 for a digit ("0"-"9", "a"-"f", "A"-"F"), else -1. */
XQ_API int16_t convert_hex(char c);

/* "0x" when with_prefix, two upper-case digits per byte, a zero byte when
 * terminate; returns the characters written without the zero byte. REQUIRES: dst
 * has room for 2 * len + 3 bytes. */
XQ_API uint32_t nbin_to_char_low(const uint8_t* bytes, uint32_t len, char* dst, int32_t with_prefix,
                                 int32_t terminate);
XQ_API uint32_t nbin_to_char_ex(const uint8_t* bytes, uint32_t len, char* dst, int32_t with_prefix);
XQ_API uint32_t nbin_to_char(const uint8_t* bytes, uint32_t len, char* dst);
XQ_API int32_t nbin_to_char_without_ox(const uint8_t* bytes, uint32_t len, char* dst);
XQ_API uint32_t nbin_to_char_ex_lower(const uint8_t* bytes, uint32_t len, char* dst,
                                      int32_t with_prefix, int32_t terminate);

/* Pairs of digits from the start of text[0..len) (len 0: up to the zero byte) into
 * dst; an odd last digit is ignored. 0 with *count, or -6147 at a bad digit (the
 * bytes before it written, *count untouched). */
XQ_API int32_t nbin_from_char_low_with_len(const char* text, uint32_t len, uint8_t* dst,
                                           uint32_t* count);
XQ_API int32_t nbin_from_char_low(const char* text, uint8_t* dst, uint32_t* count);
/* Into a binary value record: a host-order 32-bit length at rec[0..3] and the data
 * from rec + 4 (room for 4 + 32767 bytes). skip_prefix 1 drops two characters. An
 * odd digit count reads as if "0" stood first. 0, 109 (no digits: length 0),
 * -6147, or -6124 (65535 digits or more, or fewer than none). */
XQ_API int32_t nbin_from_char_ex(const char* text, int32_t len, uint8_t* rec, int32_t skip_prefix);
/* nbin_from_char_ex of a zero-terminated text that starts with "0x". */
XQ_API int32_t nbin_from_char(const char* text, uint8_t* rec);
/* The same rules into dst[0..dst_size): 0 with *count, 109, -6147, or -6124 (fewer
 * than none, or (digits + 1) / 2 above dst_size). */
XQ_API int32_t nbin_from_char_ex2(const char* text, int32_t len, int32_t skip_prefix, uint8_t* dst,
                                  uint32_t dst_size, uint32_t* count);

/* ------------------------------------------------------------------- Base64 */

/* The standard alphabet, padding "=". */
XQ_API extern const char base64_charset[65];
/* Encodes len bytes into dst with padding and a zero byte; returns the characters
 * written. dst_size below 4 * ceil(len / 3) + 1 writes nothing and returns 0. */
XQ_API uint32_t base64_encode(const uint8_t* src, uint32_t len, char* dst, uint32_t dst_size);

XQ_EXTERN_C_END

#endif
