/* Field value compression of packed columns in stored records. Each compressor
 * returns the form's kind, which the record keeps as the field's control value (0:
 * the value stays plain); the matching decompressor takes that kind.
 *
 * Forms: DOUBLE kind 1 one byte (an integer 0..127, or hundredths 0..1.27 with bit
 * 7), kind 2 three bytes (x 100, 24-bit little-endian); DATE kind 1 two bytes for
 * the years 1970-2097; strings kind 1 ASCII bit packing (6-bit codes, least
 * significant bit first; 6, 12 or 20 bits a character), other kinds the word form
 * (decoded only); BINARY kind 1 zlib no longer than the input; index bitmaps a type
 * byte (0 plain, 1 zlib, 2 a list of u16 bit numbers) and the payload.
 *
 * Decoders are bounded: text forms write at most DTA_CPR_OUT_MAX bytes (REQUIRES: out
 * holds them), binaries at most their capacity; a longer result gives -6124, a form
 * that does not hold together -838, and nothing is written past the output. */
#ifndef XQ_DTA_CPR_H
#define XQ_DTA_CPR_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/err.h"

XQ_EXTERN_C_BEGIN

#define DTA_CPR_OUT_MAX 32767u
#define DTA_BITMAP_LEN 2048u
#define DTA_BMJ_PLAIN 0
#define DTA_BMJ_ZLIB 1
#define DTA_BMJ_LIST 2
#define DTA_CPR_CODES 5000u

/* ---------------------------------------------------------------- compressors */
/* *len receives 1, 3 or 8 (kind 1, 2 or 0). REQUIRES: out holds 8 bytes. */
XQ_API int32_t dta_compress_float(const uint8_t* value, uint8_t* out, uint16_t* len);
/* 1 with 2 bytes written, or 0 for a year outside 1970..2097. */
XQ_API int32_t dta_compress_date(const uint8_t* date, uint8_t* out);
/* ASCII packing with kind 1. REQUIRES: out holds 2.5 bytes per input byte. */
XQ_API int32_t dta_compress(const uint8_t* text, uint32_t len, uint8_t* out, uint32_t* out_len,
                            int32_t* kind);
XQ_API int32_t dta_compress_ascii(const uint8_t* text, uint32_t len, uint8_t* out,
                                  uint32_t* out_len);
/* The bitmap form when bitmap is set (kind 0), else zlib (kind 1 when the stream is
 * no longer than the input, *out_len set; 0 otherwise). REQUIRES: out holds len + 1
 * bytes. */
XQ_API int32_t dta_compress_binary(const uint8_t* bytes, uint32_t len, uint8_t* out,
                                   uint32_t* out_len, uint32_t declared, int32_t bitmap);
XQ_API int32_t dta_compress_binary_normal(const uint8_t* bytes, uint32_t len, uint8_t* out,
                                          uint32_t* out_len);
/* A 2048-byte bitmap as type 1 (zlib) or 0 (plain), anything else as type 2;
 * *out_len is the payload + 1. Returns 0. */
XQ_API int32_t dta_compress_bmj_bitmap_info(const uint8_t* bytes, uint32_t len, uint8_t* out,
                                            uint32_t* out_len);
/* Decimals are not compressed: 0. */
XQ_API int32_t dta_compress_dec(const uint8_t* bytes, uint32_t len, uint8_t* out,
                                uint32_t* out_len);
XQ_API void dta_bmj_set_compress_type(uint8_t* form, uint8_t type);
XQ_API uint8_t dta_bmj_get_compress_type(const uint8_t* form);

/* ---------------------------------------------------------------- decompressors */
XQ_API void dta_decompress_float(const uint8_t* form, double* out, int32_t kind);
XQ_API void dta_decompress_date(const uint8_t* form, uint8_t* date);
/* Kind 1 ASCII, others the word form; *out_len the characters produced. */
XQ_API int32_t dta_decompress(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t* out_len,
                              int32_t kind);
XQ_API int32_t dta_decompress_ascii(const uint8_t* form, uint32_t len, uint8_t* out,
                                    uint32_t* out_len);
XQ_API int32_t dta_decompress_with_word(const uint8_t* form, uint32_t len, uint8_t* out,
                                        uint32_t* out_len);
/* Kind 1: the zlib stream into at most min(cap, 8000) bytes (the uncompressor's
 * code). Other kinds: nothing written, *out_len = len (the form is the value). */
XQ_API int32_t dta_decompress_binary(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t cap,
                                     uint32_t* out_len, int32_t kind);
XQ_API int32_t dta_decompress_binary_normal(const uint8_t* form, uint32_t len, uint8_t* out,
                                            uint32_t cap, uint32_t* out_len);
/* The decoded bitmap (out, or form + 1 for the plain and unknown types), null when
 * it cannot be decoded into cap bytes; list entries past the bitmap are skipped. */
XQ_API const uint8_t* dta_decompress_bmj_bitmap_info(const uint8_t* form, uint32_t len,
                                                     uint8_t* out, uint32_t cap, uint32_t* out_len);
/* The decimal storage form of (prec + 3) / 2 bytes: first, zeros, the stored
 * digits; -838 when the stored length is not below that size or it passes 21.
 * REQUIRES: out holds 21 bytes. */
XQ_API int32_t dta_decompress_dec(uint8_t first, uint16_t prec, const uint8_t* digits,
                                  uint16_t stored_len, uint8_t* out, uint16_t* out_len);
/* Sets bit b (byte b / 8, mask 0x80 >> (b mod 8)); -2827 when it was set. */
XQ_API int32_t dta_bitmap_info_set_nth_bit_in_str(uint8_t* bitmap, uint32_t bit);

/* ---------------------------------------------------------------- word dictionary */
typedef struct dta_cpr_word {
    const char* text;
    uint16_t len;
    uint32_t code;
    struct dta_cpr_word* next; /* next entry of the same hash cell */
} dta_cpr_word;

/* Process-wide, built once (later calls return 0) under its own lock and read-only
 * afterwards. 0 or -503. */
XQ_API int32_t dta_cpr_words_create(xqenv* env, uint32_t cells);
XQ_API void dta_cpr_words_free(xqenv* env);
/* Null for a code without a word. */
XQ_API const dta_cpr_word* dta_cpr_word_get(uint32_t code);
/* fold = fold x 256 + toupper(c) over the first four characters at most. */
XQ_API uint32_t dta_cpr_word_get_fold(const char* word, uint32_t len);
XQ_API extern const char* const dta_cpr_tpch_strs[1];
XQ_API extern const uint32_t dta_cpr_tpch_n_strs;
XQ_API extern const uint8_t editmask[8];

/* ---------------------------------------------------------------- bit streams */
/* Each advances *pos by the bits written or read. */
XQ_API void putbits(uint8_t c, uint8_t* stream, uint32_t* pos);
XQ_API void putbit6(uint8_t* stream, uint32_t* pos, uint32_t code);
XQ_API void putbit(uint8_t* stream, uint32_t* pos, uint32_t bit);
/* Up to 8 bits, least significant first. */
XQ_API uint32_t getbits(const uint8_t* stream, uint32_t* pos, uint32_t count);
XQ_API uint32_t getbits_ex(const uint8_t* stream, uint32_t* pos, uint32_t count);

XQ_EXTERN_C_END

#endif
