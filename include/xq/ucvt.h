/* Character-set conversion: encoding ids, character lengths, conversion between the
 * local code pages and UTF-8 / UTF-16, GBK <-> GB18030, and exact output sizes.
 *
 * Every routine here is a pure function of its arguments: no state, no allocation,
 * no lock; the mapping tables are constant data. Any thread may call any routine. */
#ifndef XQ_UCVT_H
#define XQ_UCVT_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* Encoding id of a local code page; the code-page settings of the call interface,
 * the loader and the driver use the same numbers. Valid ids are 1 to 12. */
typedef int32_t pg_encoding;

enum {
    PG_UTF8 = 1,
    PG_GBK = 2,
    PG_BIG5 = 3,
    PG_ISO_8859_9 = 4,
    PG_EUC_JP = 5,
    PG_EUC_KR = 6,
    PG_KOI8R = 7,
    PG_ISO_8859_1 = 8,
    PG_SQL_ASCII = 9,
    PG_GB18030 = 10,
    PG_ISO_8859_11 = 11,
    PG_UTF16 = 12
};

/* Results of the converters and byte counts. */
#define XQ_UCVT_OK 0
#define XQ_UCVT_TRUNCATED 101 /* "String truncated": destination full */
#define XQ_UCVT_NOT_INTEGRATED (-6819) /* "String not integrated": cut or bad sequence */
#define XQ_UCVT_CODE_ERROR (-2011) /* "Char code error": id not supported here */

/* 1 when 1 <= id <= 12, else 0. */
XQ_API int32_t pg_check_encoding(pg_encoding id);

/* The constant name of an id ("PG_UTF8" ... "PG_UTF16"), "UNKNOWN" for any other id.
 * Static text; the caller does not free it. */
XQ_API const char* xq_get_code_str_by_id(pg_encoding id);

/* Length in bytes (1 to 4) of the character that starts at text[pos] by the rule of
 * the id; 0 for an id outside 1..12. Reads text[pos] only, and for GB18030 also
 * text[pos + 1] when text[pos] is a lead byte: REQUIRES that byte to exist (a
 * GB18030 lead byte as the last byte of a text is a cut character; callers that
 * cannot tell use the bounded forms). The result may run past the end of the text:
 * callers check that the character fits. */
XQ_API int32_t encoding_mblen(pg_encoding id, const void* text, uint64_t pos);

/* Counts the whole characters in the first len bytes of text. chars and bytes (each
 * optional) receive the count and the byte length of those characters. Returns 0
 * when the last character ends exactly at len, -6819 when the next one would run
 * past len (the outputs then stop before it). A null text or an id outside 1..12
 * gives 0 with zero outputs. */
XQ_API int32_t xq_get_valid_chars(const void* text, uint32_t len, pg_encoding id, uint32_t* chars,
                                  uint32_t* bytes);
/* 1 when the text begins with the full-width space of the id (UTF-8 E3 80 80; GBK,
 * EUC-KR, GB18030 A1 A1), setting *char_len; else 0 without touching it. */
XQ_API int32_t xq_is_space_SBC_case(const void* text, uint64_t len, int32_t* char_len,
                                    pg_encoding id);

/* The converters all take
 *   (source, source length in bytes, encoding id of the local side,
 *    destination, destination size in bytes,
 *    out characters converted, out source bytes consumed, out destination bytes written)
 * and return
 *   0     the whole source was converted (the _ex forms: all but a character cut by
 *         the end of the source, which the consumed count leaves out);
 *   101   the destination filled up first; the counts describe the part converted
 *         and the consumed count stops at the first character not written, so the
 *         caller may continue with the rest;
 *   -6819 the source ends inside a character (plain forms) or holds a sequence the
 *         routine cannot decode; the counts describe what was converted before it;
 *   -2011 (UTF-16 forms) an id that UTF-16 conversion does not support; counts 0.
 * The three out-pointers are optional. Counts start at 0 on every call. No
 * terminating zero is written. UTF-16 is 16-bit little-endian units, counted in
 * bytes. Characters the target lacks become a substitute (U+FF1F / A3 BF for GBK and
 * GB18030, "?" otherwise). An id with no method (UTF-16 or unknown in the UTF-8
 * converters) converts nothing and returns 0 with zero counts. Nothing is read past
 * the source length nor written past the destination size. */
typedef int32_t (*xq_ucvt_fn)(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                              uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                              uint64_t* n_written);

/* Local code page -> UTF-8. */
XQ_API int32_t xq_LocalToUtf(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                             uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                             uint64_t* n_written);
XQ_API int32_t xq_LocalToUtf_ex(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                                uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                                uint64_t* n_written);
/* UTF-8 -> local code page. */
XQ_API int32_t xq_UtfToLocal(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                             uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                             uint64_t* n_written);
XQ_API int32_t xq_UtfToLocal_ex(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                                uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                                uint64_t* n_written);
/* Local code page -> UTF-16 and back; supported ids: 1, 2, 4, 6, 8, 10, 11. */
XQ_API int32_t xq_LocalToUtf16(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                               uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                               uint64_t* n_written);
XQ_API int32_t xq_Utf16ToLocal(const void* src, uint64_t src_len, pg_encoding id, void* dst,
                               uint64_t dst_size, uint64_t* n_chars, uint64_t* n_consumed,
                               uint64_t* n_written);

/* The process-wide conversion record: {xq_LocalToUtf, xq_UtfToLocal}. g_ucvt points
 * to a constant record from load time on; the error catalogue converts its UTF-8
 * texts to the local code page through utf_to_local. */
typedef struct ucvt_funs {
    xq_ucvt_fn local_to_utf;
    xq_ucvt_fn utf_to_local;
} ucvt_funs;

XQ_API extern const ucvt_funs* g_ucvt;

/* GBK <-> GB18030 without a detour through Unicode. Arguments as the converters
 * above without the id; result 0 or 101. The plain forms copy a character cut by the
 * end of the source unchanged; the _ex forms stop before it (result 0). */
XQ_API int32_t xq_GbkToGb18030(const void* src, uint64_t src_len, void* dst, uint64_t dst_size,
                               uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
XQ_API int32_t xq_GbkToGb18030_ex(const void* src, uint64_t src_len, void* dst, uint64_t dst_size,
                                  uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
XQ_API int32_t xq_Gb18030ToGbk(const void* src, uint64_t src_len, void* dst, uint64_t dst_size,
                               uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
XQ_API int32_t xq_Gb18030ToGbk_ex(const void* src, uint64_t src_len, void* dst, uint64_t dst_size,
                                  uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);

/* Exact output sizes of the GBK/GB18030 converters (plain and _ex); always 0. */
XQ_API int32_t xq_get_gbk_to_gb18030_byte_num(const void* src, uint64_t src_len, uint64_t* count);
XQ_API int32_t xq_get_gbk_to_gb18030_byte_num_ex(const void* src, uint64_t src_len,
                                                 uint64_t* count);
XQ_API int32_t xq_get_gb18030_to_gbk_byte_num(const void* src, uint64_t src_len, uint64_t* count);
XQ_API int32_t xq_get_gb18030_to_gbk_byte_num_ex(const void* src, uint64_t src_len,
                                                 uint64_t* count);

/* Exact output sizes of the converters: *count receives the bytes the matching
 * converter writes into a large enough destination. Results as the converter's
 * (0, -6819, -2011); on -6819 the count covers the characters before the failing
 * one. A null text or zero length gives 0 (the UTF-16 forms check the id first).
 * The _ex2 forms match the _ex converters (a cut last character is not counted).
 * The _ex forms also hand out (optional) where the walk stopped. */
XQ_API int32_t xq_get_utf8_to_local_byte_num(const void* text, uint64_t len, pg_encoding id,
                                             uint64_t* count);
XQ_API int32_t xq_get_utf8_to_local_byte_num_ex2(const void* text, uint64_t len, pg_encoding id,
                                                 uint64_t* count);
XQ_API int32_t xq_get_utf8_to_local_byte_num_ex(const void* text, uint64_t len, pg_encoding id,
                                                uint64_t* count, uint64_t* consumed);
XQ_API int32_t xq_get_local_to_utf8_byte_num(const void* text, uint64_t len, pg_encoding id,
                                             uint64_t* count);
XQ_API int32_t xq_get_local_to_utf8_byte_num_ex2(const void* text, uint64_t len, pg_encoding id,
                                                 uint64_t* count);
XQ_API int32_t xq_get_local_to_utf8_byte_num_ex(const void* text, uint64_t len, pg_encoding id,
                                                uint64_t* count, uint64_t* consumed);
XQ_API int32_t xq_get_local_to_utf16_byte_num(const void* text, uint64_t len, pg_encoding id,
                                              uint64_t* count);
XQ_API int32_t xq_get_utf16_to_local_byte_num(const void* text, uint64_t len, pg_encoding id,
                                              uint64_t* count);

XQ_EXTERN_C_END

#endif
