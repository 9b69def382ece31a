/* Internal interface of the code-page converters: mapping tables, character-length
 * rules, table search and the GB18030 / UTF-8 arithmetic. Hidden from the library's
 * exported names; the multibyte string functions of the same library use them. */
#ifndef XQ_UCVT_PRIV_H
#define XQ_UCVT_PRIV_H

#include <stdint.h>

#include "xq/ucvt.h"

XQ_EXTERN_C_BEGIN

/* One row of a mapping table. A table is sorted by from (unsigned). Local codes and
 * UTF-8 sequences are packed first byte most significant (E4 B8 82 is 0x00E4B882);
 * the UTF-16 tables hold the code point itself. */
typedef struct code_map_pair {
    uint32_t from;
    uint32_t to;
} code_map_pair;

/* One row of a direct index: columns lo .. lo + n - 1 are at vals[off ..]. */
typedef struct ucvt_direct_row {
    uint32_t off;
    uint8_t lo;
    uint16_t n;
} ucvt_direct_row;

/* Direct index of a large table: a key of two bytes (local codes) or one BMP code
 * point (UTF-8 sequences of two or three bytes, UTF-16 units) splits into a row,
 * its high byte, and a column, its low byte. A value 0 means the direct index
 * does not hold the key; the table's bucket search then decides. */
typedef struct ucvt_direct {
    const ucvt_direct_row* rows; /* 256 */
    const uint32_t* vals;
} ucvt_direct;

/* A table with its bucket index: rows idx[b] .. idx[b + 1] - 1 are those whose key
 * falls in bucket b (ucvt_bucket of the table's kind); no index (idx NULL) means
 * one bucket of all rows. Tables with a bucket index also have a direct index. */
typedef struct ucvt_table {
    const code_map_pair* map;
    int32_t rows;
    const uint32_t* idx;
    int32_t buckets;
    int32_t kind; /* UCVT_KEY_* */
    const ucvt_direct* direct; /* or NULL */
} ucvt_table;

#define UCVT_KEY_LOCAL 0 /* packed local codes */
#define UCVT_KEY_UTF8 1 /* packed UTF-8 sequences */
#define UCVT_KEY_UNI 2 /* code points */

#define XQ_UCVT_TABLE(name)                                                                        \
    extern const code_map_pair name[];                                                             \
    extern const int32_t name##_rows;                                                              \
    extern const ucvt_table name##_t

XQ_UCVT_TABLE(LUmapGBK);
XQ_UCVT_TABLE(ULmapGBK);
XQ_UCVT_TABLE(LU16mapGBK);
XQ_UCVT_TABLE(U16LmapGBK);
XQ_UCVT_TABLE(LUmapBIG5);
XQ_UCVT_TABLE(ULmapBIG5);
XQ_UCVT_TABLE(LUmapISO8859_9);
XQ_UCVT_TABLE(ULmapISO8859_9);
XQ_UCVT_TABLE(LU16mapISO8859_9);
XQ_UCVT_TABLE(U16LmapISO8859_9);
XQ_UCVT_TABLE(LUmapEUC_JP);
XQ_UCVT_TABLE(ULmapEUC_JP);
XQ_UCVT_TABLE(LUmapEUC_KR);
XQ_UCVT_TABLE(ULmapEUC_KR);
XQ_UCVT_TABLE(LU16mapEUCKR);
XQ_UCVT_TABLE(U16LmapEUCKR);
XQ_UCVT_TABLE(LUmapKOI8R);
XQ_UCVT_TABLE(ULmap_KOI8R);
XQ_UCVT_TABLE(LUmapGB18030_2022);
XQ_UCVT_TABLE(ULmapGB18030_2022);
XQ_UCVT_TABLE(LU16mapGB18030_2022);
XQ_UCVT_TABLE(U16LmapGB18030_2022);
XQ_UCVT_TABLE(LUmapISO8859_11);
XQ_UCVT_TABLE(ULmapISO8859_11);
XQ_UCVT_TABLE(GBKmapGB18030);
XQ_UCVT_TABLE(GB18030mapGBK);

#undef XQ_UCVT_TABLE

/* Per id (index 0..11): 1 when every character is one byte, else 0. */
extern const int32_t pg_mblen_arr[12];

/* The bucket of a key in a table of the given kind (the generator of the tables
 * computes the same); -1 for a key no table can hold. */
int32_t ucvt_bucket(int32_t kind, uint32_t key);
/* Looks the key up through the table's index: 1 and *to when found, else 0. */
int32_t ucvt_find(const ucvt_table* t, uint32_t key, uint32_t* to);
/* The tables behind choose_map / choose_map2, or NULL. */
const ucvt_table* ucvt_pick(pg_encoding from, pg_encoding to);
const ucvt_table* ucvt_pick2(pg_encoding from, pg_encoding to);

/* Table between two sides: (1, id) UTF-8 to local, (id, 1) local to UTF-8, (2, 10)
 * and (10, 2) the GBK/GB18030 pair. No table: *map NULL and *rows 0. */
void choose_map(pg_encoding from, pg_encoding to, const code_map_pair** map, int32_t* rows);
/* (id, 12) local to UTF-16, (12, id) UTF-16 to local; ids 2, 4, 6 and 10 only. */
void choose_map2(pg_encoding from, pg_encoding to, const code_map_pair** map, int32_t* rows);

/* 1 for the ids converted to and from UTF-8 through tables (1..7, 9..11). */
int32_t convert_need_map(pg_encoding id);
/* 1 for the ids converted to and from UTF-16 through tables (2, 4, 6, 10). */
int32_t convert_need_map2(pg_encoding id);
/* 0 for the ids UTF-16 conversion supports (1, 2, 4, 6, 8, 10, 11), else -2011. */
int32_t utf16_support_coding(pg_encoding id);

/* Binary search; returns the index of the matching row, or the last index probed
 * (-1 for an empty table): the caller compares map[index].from with its key. */
int32_t bin_search2(uint32_t key, const code_map_pair* map, int32_t rows);

/* Character-length rules of the ids (the first byte decides; for GB18030 the byte
 * after a lead byte too). */
int32_t utf8_mblen(const uint8_t* s);
int32_t pg_gbk_mblen(const uint8_t* s);
int32_t pg_big5_mblen(const uint8_t* s);
int32_t pg_latin1_mblen(const uint8_t* s);
int32_t pg_eucjp_mblen(const uint8_t* s);
int32_t pg_euckr_mblen(const uint8_t* s);
int32_t pg_ascii_mblen(const uint8_t* s);
int32_t pg_gb18030_mblen(const uint8_t* s);
int32_t pg_iso_8859_11_mblen(const uint8_t* s);
int32_t pg_utf16_mblen(const uint8_t* s);
int32_t xq_gb18030_chr_blen_lax(const uint8_t* s);

/* Bounded rules: -1 when the character does not fit in the remaining bytes. */
int32_t utf8_mblen_ex(const uint8_t* s, uint64_t pos, uint64_t remaining);
int32_t xq_gb18030_chr_blen_lax_ex(const uint8_t* s, uint64_t remaining);
int32_t xq_korean_chr_blen_lax_ex(const uint8_t* s, uint64_t remaining);

/* Length of the character at s by the rule of the id, never reading past the
 * remaining bytes (remaining >= 1): a GB18030 lead byte as the last byte gives 2,
 * that is, a character cut by the end. 0 for an id outside 1..12. */
int32_t ucvt_char_len(pg_encoding id, const uint8_t* s, uint64_t remaining);

/* UTF-8 count with 64-bit length: every whole character is counted; when the last
 * one runs past len, *bytes stops at its start and the result is -6819. */
int32_t xq_utf8_char_number(const void* text, uint64_t len, uint64_t* chars, uint64_t* bytes);

/* Code points of the characters of a text (ids 1, 2, 4, 6, 8, 10): vals needs room
 * for one value per source byte. 0, -6819 for a cut last character (count then
 * holds the values before it), -2011 for another id. */
int32_t xq_get_char_unicode_vals(const void* text, uint64_t len, pg_encoding id, uint32_t* vals,
                                 uint64_t* count);

/* GB18030 four-byte code <-> code point by the linear mapping beyond the BMP, and
 * UTF-8 packing. xq_gb18030_to_unicode and xq_utf82unicode compute blindly; the _ex
 * forms and ucvt_gb18030_four_ok / ucvt_utf8_four_ok tell whether a code lies in
 * the mapped range U+10000..U+10FFFF. */
uint32_t xq_gb18030_to_unicode(uint32_t code);
uint32_t xq_unicode_to_gb18030(uint32_t cp);
uint32_t xq_gb18030_utf8_ex(uint32_t code);
uint32_t xq_utf82unicode(uint32_t packed);
uint32_t xq_utf8_gb18030_ex(uint32_t packed);
uint32_t xq_unicode2utf8(uint32_t cp);
int32_t ucvt_gb18030_four_ok(uint32_t code);
int32_t ucvt_utf8_four_ok(uint32_t packed);

/* Table-driven and arithmetic workers behind the exported converters. A null dst
 * counts only (dst_size is then ignored): the byte counts use exactly the walk that
 * writes. report_cut selects the plain form (-6819 for a cut last character). */
int32_t LocalToUtf_convert_code_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                                         uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                                         uint64_t* n_written, int32_t report_cut);
int32_t UtfToLocal_convert_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                                    uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                                    uint64_t* n_written, int32_t report_cut);
int32_t iso8859_1_to_utf8(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                          uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
int32_t utf8_to_iso8859_1(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                          uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written,
                          int32_t report_cut);
int32_t LocalToUtf16_convert_code_with_map(const uint8_t* s, uint64_t len, pg_encoding id,
                                           uint8_t* d, uint64_t size, uint64_t* n_chars,
                                           uint64_t* n_consumed, uint64_t* n_written);
int32_t Utf16ToLocal_convert_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                                      uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                                      uint64_t* n_written);
int32_t utf8_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                      uint64_t* n_consumed, uint64_t* n_written);
int32_t utf16_to_utf8(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                      uint64_t* n_consumed, uint64_t* n_written);
int32_t iso8859_1_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                           uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
int32_t utf16_to_iso8859_1(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                           uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
int32_t tis620_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                        uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
int32_t utf16_to_tis620(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                        uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written);
/* Decodes one UTF-8 sequence at s (remaining >= 1): its length and code point, or
 * 0 for an invalid or cut sequence. */
int32_t utf8_to_utf16_low(const uint8_t* s, uint64_t remaining, uint32_t* cp);
/* UTF-8 form of one UTF-16 unit (surrogates included) into out (3 bytes); length. */
int32_t utf16_to_utf8_low(uint32_t unit, uint8_t* out);

int32_t GbkToGb18030_inner(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                           uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written,
                           int32_t stop_at_cut);
int32_t Gb18030ToGbk_inner(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size,
                           uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written,
                           int32_t stop_at_cut);

XQ_EXTERN_C_END

/* Inline forms for the converters' inner loops (one call per character). */

/* ucvt_char_len. */
static inline int32_t
ucvt_char_len_inl(pg_encoding id, const uint8_t* s, uint64_t remaining)
{
    uint8_t b = s[0];
    switch (id) {
    case PG_UTF8:
        return utf8_mblen(s);
    case PG_GBK:
        return (b <= 0x80 || b == 0xFF) ? 1 : 2;
    case PG_BIG5:
        return b <= 0x7F ? 1 : 2;
    case PG_EUC_JP:
        return b <= 0x80 ? 1 : (b == 0x8F ? 3 : 2);
    case PG_EUC_KR:
        return b <= 0x80 ? 1 : 2;
    case PG_GB18030:
        if (b <= 0x80 || b == 0xFF) {
            return 1;
        }
        if (remaining < 2) {
            return 2;
        }
        return (s[1] >= 0x40 && s[1] <= 0xFE && s[1] != 0x7F) ? 2 : 4;
    case PG_UTF16:
        return 2;
    default:
        return pg_check_encoding(id) ? 1 : 0;
    }
}

/* ucvt_find: a bucket holds at most 16 rows (one or two cache lines); counting
 * the rows below the key makes independent loads, where a search would chain
 * dependent ones. Tables without an index are small and searched. */
static inline int32_t
ucvt_find_inl(const ucvt_table* t, uint32_t key, uint32_t* to)
{
    if (t == nullptr) {
        return 0;
    }
    const code_map_pair* base = t->map;
    int32_t n = t->rows;
    if (t->idx == nullptr) {
        int32_t i = bin_search2(key, base, n);
        if (i >= 0 && base[i].from == key) {
            *to = base[i].to;
            return 1;
        }
        return 0;
    }
    int32_t b = ucvt_bucket(t->kind, key);
    if (b < 0 || b >= t->buckets) {
        return 0;
    }
    base += t->idx[b];
    n = (int32_t)(t->idx[b + 1] - t->idx[b]);
    int32_t below = 0;
    for (int32_t i = 0; i < n; i++) {
        below += base[i].from < key;
    }
    if (below >= n || base[below].from != key) {
        return 0;
    }
    *to = base[below].to;
    return 1;
}

/* The direct index of t, or one of NULL pointers. The converters copy it into a
 * local before their loop: their stores through byte pointers would otherwise
 * make the compiler reload the table's pointers for every character. */
static inline ucvt_direct
ucvt_direct_of(const ucvt_table* t)
{
    if (t == nullptr || t->direct == nullptr) {
        return ucvt_direct{nullptr, nullptr};
    }
    return *t->direct;
}

/* The direct index d at (row, col), row and col 0..255: 1 and *to when it holds
 * the key, else 0 (the key may still be in the table). */
static inline int32_t
ucvt_direct_find(ucvt_direct d, uint32_t row, uint32_t col, uint32_t* to)
{
    if (d.rows == nullptr) {
        return 0;
    }
    const ucvt_direct_row r = d.rows[row];
    const uint32_t c = col - r.lo;
    if (c >= r.n) {
        return 0;
    }
    const uint32_t v = d.vals[r.off + c];
    if (v == 0) {
        return 0;
    }
    *to = v;
    return 1;
}

#endif
