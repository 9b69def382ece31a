/* Multibyte string library: character stepping, case conversion, comparison,
 * pattern search, whole-character checks and the SQL string functions over byte
 * strings in the database character set of the process.
 *
 * The character set is one of three families chosen once for the whole process by
 * the first field of the calculation settings (global_calc_var.code_page):
 * 1 UTF-8, 0 the GB18030 family, any other value the Korean (EUC-KR) family.
 * xq_init_mb_char_fun / xq_init_mb_char_fun_ex store the family's functions in the
 * process-wide entries below; every operation steps through text with them.
 * Before the first selection the entries hold the GB18030 family (what a
 * zero-filled settings record selects), so every operation may be called at any
 * time.
 *
 * Locking: the entries and the case tables are written by the selection without a
 * lock; the selection must not run while other threads use the library. All other
 * functions only read them and may run in any thread.
 *
 * Lengths, counts and offsets are 32-bit. Positions are 1-based byte offsets
 * unless stated. Texts are byte strings; a zero byte ends only the zero-terminated
 * forms. */
#ifndef XQ_MBS_H
#define XQ_MBS_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

#ifndef XQ_XQENV_DECLARED
#define XQ_XQENV_DECLARED
typedef struct xqenv xqenv;
#endif
typedef struct rt_memobj rt_memobj;
typedef struct xqstr xqstr;

/* Codes returned here (catalogue texts). */
#define MBS_ERR_NOT_INTEGRATED (-6819) /* "String not integrated" */
#define MBS_ERR_TRUNCATED (-6108) /* "String truncated" */
#define MBS_ERR_CLOB_MAX_LEN (-6181) /* "Out of the max length of clob in calculation..." */
#define MBS_ERR_BM_TABLE (-6865) /* "The good suffix or bad character error of the BM algorithm" */
#define MBS_ERR_OUT_OF_MEMORY (-503) /* "Server is out of memory" */

/* ======================================================= entries and selection */

/* Length of the character at s, reading only the bytes the rule needs; >= 1. */
typedef int32_t (*xq_mb_char_len_fn)(const char* s);
/* Length of the character at s, or -1 when it does not fit in avail bytes. */
typedef int32_t (*xq_mb_char_len_ex_fn)(const char* s, uint32_t avail);
/* Whole characters in len bytes; *cut (required) receives the bytes of a cut last
 * character, else 0. */
typedef uint32_t (*xq_mbstrlen_end_fn)(const char* s, uint32_t len, uint32_t* cut);
typedef uint32_t (*xq_mbstrlen_ex_fn)(const char* s, uint32_t len);
/* Byte length of the last character of s[0..len), len >= 1. */
typedef uint32_t (*char_get_alen_reverse_fn)(const char* s, uint32_t len);
/* The same with the 1-based starts of the count characters listed by the caller. */
typedef uint32_t (*char_get_alen_reverse2_fn)(const char* s, uint32_t len, const int32_t* starts,
                                              uint32_t count);
typedef int32_t (*xq_mbsncmp_fn)(xqenv* env, const char* left, const char* right, uint32_t len);

XQ_API extern xq_mb_char_len_fn xq_mb_char_len_f;
XQ_API extern xq_mb_char_len_ex_fn xq_mb_char_len_f_ex;
XQ_API extern xq_mbstrlen_end_fn xq_mbstrlen_end_f;
XQ_API extern xq_mbstrlen_ex_fn xq_mbstrlen_ex_f;
XQ_API extern char_get_alen_reverse_fn char_get_alen_reverse_f;
XQ_API extern char_get_alen_reverse2_fn char_get_alen_reverse2_f;
XQ_API extern char_get_alen_reverse2_fn char_get_alen_reverse3_f;
/* The process-wide comparison (xq_mbsncmp_f); the byte comparison before the first
 * selection. */
XQ_API extern xq_mbsncmp_fn xq_mbsncmp_fun;

/* Sets every entry but xq_mb_char_len_f_ex by global_calc_var.code_page, chooses
 * xq_mbsncmp_fun (CASE_CONVERSION_ENHANCED read through env, which may be null) and
 * refills the case tables. calc_dll_var_init calls it, then xq_init_mb_char_fun_ex. */
XQ_API void xq_init_mb_char_fun(xqenv* env);
/* Sets xq_mb_char_len_f_ex by global_calc_var.code_page. */
XQ_API void xq_init_mb_char_fun_ex(void);

/* Dispatchers through the current entries. */
XQ_API int32_t xq_mb_char_get_len(const char* s);
XQ_API int32_t nlike_get_movelen(const char* s); /* the step of the NOT LIKE matcher */
XQ_API int32_t xq_mb_char_get_len_ex(const char* s, uint32_t avail);
XQ_API uint32_t xq_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut);
XQ_API uint32_t xq_mbstrlen_ex(const char* s, uint32_t len);
XQ_API uint32_t char_get_alen_reverse(const char* s, uint32_t len);
XQ_API uint32_t char_get_alen_reverse2(const char* s, uint32_t len, const int32_t* starts,
                                       uint32_t count);
XQ_API uint32_t char_get_alen_reverse3(const char* s, uint32_t len, const int32_t* starts,
                                       uint32_t count);

/* Per-family character lengths (the rules of the character-set converters; the
 * Korean unbounded rule: 2 above 0x80, else 1). */
XQ_API int32_t xq_utf8_char_len(const char* s);
XQ_API int32_t xq_utf8_char_len_ex(const char* s, uint32_t avail);
XQ_API int32_t xq_gb18030_char_len(const char* s);
XQ_API int32_t xq_gb18030_char_len_ex(const char* s, uint32_t avail);
XQ_API int32_t xq_korean_char_len(const char* s);
XQ_API int32_t xq_korean_char_len_ex(const char* s, uint32_t avail);
XQ_API int32_t xq_korean_chr_blen_lax(const char* s);

/* Per-family counts: the whole characters of s[0..len) by the family's bounded rule;
 * the _end forms store the bytes of a cut last character in *cut (required). */
XQ_API uint32_t xq_utf8_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut);
XQ_API uint32_t xq_gb18030_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut);
XQ_API uint32_t xq_korean_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut);
XQ_API uint32_t xq_utf8_mbstrlen_ex(const char* s, uint32_t len);
XQ_API uint32_t xq_gb18030_mbstrlen_ex(const char* s, uint32_t len);
XQ_API uint32_t xq_korean_mbstrlen_ex(const char* s, uint32_t len);

/* Last-character lengths. The UTF-8 form looks back over at most six bytes and
 * never before s; the other families walk forward from s. */
XQ_API uint32_t char_utf8_get_alen_reverse(const char* s, uint32_t len);
XQ_API uint32_t char_none_unicode_get_alen_reverse(const char* s, uint32_t len);
XQ_API uint32_t char_utf8_get_alen_reverse2(const char* s, uint32_t len, const int32_t* starts,
                                            uint32_t count);
XQ_API uint32_t char_utf8_get_alen_reverse3(const char* s, uint32_t len, const int32_t* starts,
                                            uint32_t count);
/* 1 for len 1, else len - starts[count - 1] + 1. REQUIRES count >= 1 when len > 1. */
XQ_API uint32_t char_none_unicode_get_alen_reverse2(const char* s, uint32_t len,
                                                    const int32_t* starts, uint32_t count);
XQ_API uint32_t char_none_unicode_get_alen_reverse3(const char* s, uint32_t len,
                                                    const int32_t* starts, uint32_t count);

/* Characters before the zero byte. */
XQ_API uint32_t xq_mbstrlen(const char* s);
/* Characters starting before len, stopping at the first zero byte. */
XQ_API uint32_t xq_mbsnccnt(const char* s, uint32_t len);
/* flags[i] (room for len bytes) = 1 where a character starts, else 0; returns the
 * number of characters starting before len. Before any selection every flag is 1
 * and the result is len. */
XQ_API uint32_t xq_mbstrlen_cflag_arr(const char* s, uint32_t len, uint8_t* flags);
/* starts (room for len entries) receive the 1-based start of every character that
 * starts before len; *count (optional) and the result the number of them. */
XQ_API uint32_t xq_mbstrlen_cposition_ex(const char* s, uint32_t len, int32_t* starts,
                                         uint32_t* count);
XQ_API uint32_t xq_mbstrlen_cposition_ex2(const char* s, uint32_t len, int32_t* starts,
                                          uint32_t* count);
/* Whole characters and their bytes (outputs optional); 0, or -6819 when a cut
 * character ended the walk. Null text or len 0: 0 with zero outputs. Before any
 * selection both outputs are len and the result 0. */
XQ_API int32_t xq_mbget_valid_chars(const char* s, uint32_t len, uint32_t* chars, uint32_t* bytes);
/* 1 when a character of s[0..len) is longer than one byte or cut, else 0. */
XQ_API int32_t xq_translate_from_str_has_mb(const char* s, uint32_t len);

/* 1 when a character starts exactly at offset (walking from s). Otherwise 0 and
 * *base grows by the start of the character after offset, or by len when a
 * character runs past len or offset >= len. */
XQ_API int32_t xq_char_start(const char* s, uint32_t len, uint32_t offset, uint32_t* base);
/* xq_char_start that also adds the characters passed to *n_ch (not when a
 * character runs past len). */
XQ_API int32_t xq_char_start_with_n_ch(const char* s, uint32_t len, uint32_t offset, uint32_t* base,
                                       uint32_t* n_ch);
/* Steps whole characters (bounded rule): 1 with *end = offset when a character
 * ends there; 0 with *end = that character's end when it passes offset, or len when
 * the text ends or a character is cut first. Offset 0 never matches. */
XQ_API int32_t xq_next_char_start_ex(const char* s, uint32_t len, uint32_t offset, uint32_t* end);
/* How many blanks the family's rule takes into the incomplete character tail[0..n)
 * (n 1..3, larger n is clipped to 7): 4 minus the whole characters of tail + three
 * blanks. */
XQ_API int32_t xq_mbstr_get_pad_blank(const char* tail, uint32_t n);

/* ================================================== case and comparison */

/* The case tables, refilled by every selection. */
XQ_API extern uint8_t mbs_ncs_map[256];
XQ_API extern uint8_t mbs_ul_mark_gb18030[256];
XQ_API extern uint8_t mbs_upper_mark_utf8[256];
XQ_API extern uint8_t mbs_lower_mark_utf8[256];
XQ_API void xq_mbs_ncs_map_init(void);

/* In-place case conversion; no character changes its length. The _low forms step
 * with the bounded rule, stop at a cut character and store the bytes stepped over
 * in *converted (optional). CASE_CONVERSION_ENHANCED (through env, may be null)
 * adds full-width Latin, Greek, Cyrillic and Roman numerals in UTF-8 and GB18030.
 * All return 0 (the zero-terminated forms the text; null stays null). */
XQ_API int32_t xq_mbsupper_low(xqenv* env, char* s, uint32_t len, uint32_t* converted);
XQ_API int32_t xq_mbsupper_ex(xqenv* env, char* s, uint32_t len);
XQ_API char* xq_mbsupr(xqenv* env, char* s);
XQ_API int32_t xq_mbslower_low(xqenv* env, char* s, uint32_t len, uint32_t* converted);
XQ_API int32_t xq_mbslower_ex(xqenv* env, char* s, uint32_t len);
XQ_API char* xq_mbslwr(xqenv* env, char* s);

/* Conversion of a blank-counted string (len bytes + blanks trailing blanks kept as a
 * count). When a cut last character is not completed by the blanks: mode 2 gives
 * -6819, other modes store the converted length and 0 blanks. Otherwise len and
 * blanks are stored unchanged. 0 or -6819. */
XQ_API int32_t xq_mbsupper_with_blank(xqenv* env, int32_t mode, char* s, uint32_t len,
                                      uint32_t blanks, uint32_t* out_len, uint32_t* out_blanks);
XQ_API int32_t xq_mbslower_with_blank_low(xqenv* env, int32_t mode, char* s, uint32_t len,
                                          uint32_t blanks, uint32_t* converted, uint32_t* out_len,
                                          uint32_t* out_blanks);
XQ_API int32_t xq_mbslower_with_blank(xqenv* env, int32_t mode, char* s, uint32_t len,
                                      uint32_t blanks, uint32_t* out_len, uint32_t* out_blanks);
XQ_API int32_t xq_mbslower_with_blank_ex(xqenv* env, int32_t mode, char* s, uint32_t len,
                                         uint32_t blanks, uint32_t* converted, uint32_t* out_len,
                                         uint32_t* out_blanks);
/* 1 for a character upper-casing would change, or an ASCII digit; else 0. */
XQ_API int32_t xq_is_mbsupper_charactor(xqenv* env, const char* ch, uint32_t ch_len);

/* Comparisons: negative, 0 or positive. */
XQ_API int32_t xq_mbs_memcmp(xqenv* env, const char* left, const char* right, uint32_t len);
XQ_API int32_t xq_mbsncmp_f(xqenv* env, const char* left, const char* right, uint32_t len);
#define MBS_CMP_CASE_SENSITIVE 0x100u
#define MBS_CMP_IGNORE_CASE 0x200u
/* Bit 0x100 (or bit 0x400 of env's second flag word): bytes; else bit 0x200:
 * ignoring case; else xq_mbsncmp_f. */
XQ_API int32_t xq_mbsncmp_with_flag_f(xqenv* env, const char* left, const char* right, uint32_t len,
                                      uint16_t flags);
/* len bytes ignoring case (multibyte characters exactly, unless an enhanced letter
 * is involved: then the upper-case forms are compared byte-wise). */
XQ_API int32_t xq_mbsncmp_ncs(xqenv* env, const char* left, const char* right, uint32_t len);
/* Byte comparison of the upper-case forms of len bytes each. */
XQ_API int32_t xq_mbsncmp_ncs_ex(xqenv* env, const char* left, const char* right, uint32_t len);
/* count characters (lengths from left); first unequal byte pair, left - right.
 * REQUIRES: both texts hold count characters. */
XQ_API int32_t xq_mbsncmp(const char* left, const char* right, uint32_t count);
/* As xq_mbsncmp, stopping with the result so far when either remaining length is
 * no longer positive. */
XQ_API int32_t xq_mbsncmp_ex(const char* left, int32_t left_len, const char* right,
                             int32_t right_len, uint32_t count);
/* Compares pattern with the last plen bytes of text (tlen >= plen). */
XQ_API int32_t xq_memrcmp(const char* text, const char* pattern, uint32_t plen, uint32_t tlen);

/* ================================================================ search */

/* Position list of the list forms: nodes come from the caller's memory object and
 * are appended at the tail; the caller frees them through the same object. */
typedef struct mbs_pos_node mbs_pos_node;
struct mbs_pos_node {
    int64_t pos;
    int64_t reserved; /* 0 */
    mbs_pos_node* prev;
    mbs_pos_node* next;
};
typedef struct mbs_pos_lst {
    int32_t count;
    mbs_pos_node* first;
    mbs_pos_node* last;
} mbs_pos_lst;

/* Boyer-Moore tables: bc[256] and gs[m]. */
XQ_API void preprocess_bmbc(const char* pattern, int32_t m, int32_t* bc);
XQ_API void preprocess_bm_suffix(const char* pattern, int32_t m, int32_t* suffix);
/* 0, or -503 when the work array could not be had: gs then holds 1 everywhere, a
 * slower table that still finds every match. */
XQ_API int32_t preprocess_bmgs(xqenv* env, rt_memobj* memobj, const char* pattern, int32_t m,
                               int32_t* gs);

/* The wanted-th occurrence (1-based) starting at a character start: 1 and *pos, or
 * 0 (with *err = -6865 when a table entry lies outside 1..m, else *err = 0). */
XQ_API int32_t xq_strbmncmp_arr_ex(const char* text, int32_t n, const char* pattern, int32_t m,
                                   int32_t wanted, int32_t* pos, const int32_t* bc,
                                   const int32_t* gs, int32_t* err);
/* Builds the tables and runs xq_strbmncmp_arr_ex; case_sensitive 0 searches
 * upper-cased copies. 1 or 0 (no match, table error, no memory, empty pattern). */
XQ_API int32_t xq_strbmncmp(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                            const char* pattern, int32_t m, int32_t* pos, int32_t wanted,
                            int32_t case_sensitive);
/* Every match whose position is in wanted (ascending, n_wanted entries; null: all)
 * appended to lst, at most max (0: no limit); overlap 0 resumes after a listed
 * match. 0 or -503 (nodes appended before stay). No character-start rule. */
XQ_API int32_t xq_strbmncmp_arr_ret_lst(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                                        const char* pattern, int32_t m, const int32_t* wanted,
                                        int32_t n_wanted, int32_t max, int32_t case_sensitive,
                                        int32_t overlap, mbs_pos_lst* lst);
/* Every match at a character start, overlapping ones included, ascending into
 * positions (room for n - m + 1), then a 0 when fewer than capacity were stored. */
XQ_API void xq_strbmncmp_arrex(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                               const char* pattern, int32_t m, int32_t* positions, int32_t capacity,
                               int32_t case_sensitive);
/* As xq_strbmncmp_arrex with the caller's tables, no case folding, no closing 0;
 * *count receives the number stored. */
XQ_API void xq_strbmncmp_arrex2(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                                const char* pattern, int32_t m, int32_t* positions, int32_t* count,
                                const int32_t* bc, const int32_t* gs);

/* Shift-Or: table[256] of masks; returns the limit. Patterns over 32 bytes are
 * searched by the other loops of the forms below. */
XQ_API uint32_t preshiftorprocess(const char* pattern, int32_t m, uint32_t* table);
XQ_API int32_t xq_mbshiftor_ncmp(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                                 const char* pattern, int32_t m, int32_t* pos, int32_t wanted,
                                 int32_t case_sensitive);
XQ_API int32_t xq_mbshiftor_ncmp_arr_ret_lst(xqenv* env, rt_memobj* memobj, const char* text,
                                             int32_t n, const char* pattern, int32_t m,
                                             const int32_t* wanted, int32_t n_wanted, int32_t max,
                                             int32_t case_sensitive, int32_t overlap,
                                             mbs_pos_lst* lst);
/* With the caller's table and limit: a match counts when position + base is in
 * wanted; at the wanted_occ-th counted match (0: the first match) *pos is set. */
XQ_API void xq_mbshiftor_ncmp_arr_ex(const char* text, int32_t n, const char* pattern, int32_t m,
                                     const int32_t* wanted, int32_t n_wanted, int32_t wanted_occ,
                                     int32_t* pos, const uint32_t* table, uint32_t limit,
                                     int32_t base);
XQ_API int32_t xq_findnumber(int32_t value, const int32_t* arr, int32_t count);
/* Occurrences, overlapping ones included; case as the calculation settings say. */
XQ_API int32_t xq_get_occur_num(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                                const char* pattern, int32_t m);
/* First occurrence by characters (zero-terminated texts); null when none. */
XQ_API char* xq_mbsstr(xqenv* env, rt_memobj* memobj, const char* text, const char* pattern);
XQ_API char* xq_mbsstr_low(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tchars,
                           const char* pattern, uint32_t pchars);
/* Last occurrence, case-sensitive; an empty pattern gives the end of the text. */
XQ_API char* xq_mbsrstr_low(const char* text, uint32_t tchars, const char* pattern,
                            uint32_t pchars);

/* ====================================================== blank-counted checks */

/* Core: whole characters of (s, len) plus blanks trailing blanks; starts (room for
 * len entries, 0-based, optional) include a last character the blanks complete.
 * Outputs optional. Returns 0. The other forms add: mode 2 turns a cut last
 * character the blanks do not complete into -6819. */
XQ_API int32_t xq_mbstr_get_valid_chars_with_blank_low(const char* s, uint32_t len, uint32_t blanks,
                                                       uint32_t* out_bytes, uint32_t* out_blanks,
                                                       uint32_t* out_chars, uint32_t* starts);
XQ_API int32_t xq_mbstr_get_valid_chars_with_blank(const char* s, uint32_t len, uint32_t blanks,
                                                   uint32_t* out_bytes, uint32_t* out_blanks,
                                                   uint32_t* out_chars, int32_t mode);
XQ_API int32_t xq_mbstr_get_valid_chars_with_blank_ex(const char* s, uint32_t len, uint32_t blanks,
                                                      uint32_t* out_bytes, uint32_t* out_blanks,
                                                      uint32_t* out_chars, uint32_t* starts,
                                                      int32_t mode);
XQ_API int32_t xq_mbstr_get_valid_bytes_with_blank(const char* s, uint32_t len, uint32_t blanks,
                                                   uint32_t* out_len, uint32_t* out_blanks,
                                                   int32_t mode);
XQ_API int32_t xq_mbstr_calc_integrated_alen_blank(uint32_t valid, uint32_t len, uint32_t blanks,
                                                   uint32_t* out_len, uint32_t* out_blanks);
/* buf: room for len + 3 bytes. Returns buf (text + the blanks completing the last
 * character) or s; *code 0 or -6819. */
XQ_API const char* xq_mbstr_get_valid_chars_with_blank_copy(
    const char* s, uint32_t len, uint32_t blanks, uint32_t* out_bytes, uint32_t* out_blanks,
    uint32_t* out_chars, char* buf, uint32_t unused, int32_t mode, int32_t* code);
/* buf: room for len + blanks bytes. */
XQ_API const char* xq_mbstr_get_valid_chars_with_blank_copy_all(
    const char* s, uint32_t len, uint32_t blanks, uint32_t* out_bytes, uint32_t* out_chars,
    char* buf, uint32_t unused, int32_t mode, int32_t* code);

/* NLS symbols. */
XQ_API int32_t nls_str_char_is_valid(char c);
XQ_API int32_t nls_numeric_character_is_valid_low(char c, int32_t lax);
XQ_API int32_t nls_numeric_character_is_valid(const char* s, uint32_t len, int32_t lax);
/* 1 with *len the bytes of the currency symbol (at most 10), or 0. */
XQ_API int32_t nls_get_l_currency_with_check(const char* s, uint32_t* len, int32_t lax);
/* 0 when the name holds a comma or colon at a character start, else 1. */
XQ_API int32_t label_check_compose_name_valid(const char* name);

/* ============================================= positions, copies, functions */

XQ_API char* xq_mbsinc(const char* s);
XQ_API char* xq_mbsinc_ex(const char* s, uint32_t len);
XQ_API char* xq_mbsninc(const char* s, int32_t count);
XQ_API char* xq_mbsninc_ex(const char* s, uint32_t len, int32_t count, uint32_t* rest);
XQ_API char* xq_mbsninc_count_ex(const char* s, uint32_t len, int32_t count, int32_t count2,
                                 uint32_t* bytes);
/* Bytes of the first count characters (bounded rule); -1 when there are fewer or a
 * character is cut. */
XQ_API int32_t xq_mbget_byte_offset(const char* s, uint32_t len, uint32_t count);
/* Sum of the first count character lengths; 0 when it exceeds len. */
XQ_API uint32_t xq_mbget_bytelen(const char* s, uint32_t len, int32_t count);

XQ_API char* xq_mbscpy(char* dst, const char* src);
/* Whole characters until at least n bytes are taken, then a zero byte; stops at
 * the source's zero byte. REQUIRES: dst has room for n + 4 bytes. */
XQ_API char* xq_mbsncpy(char* dst, const char* src, uint32_t n);
/* Up to count whole characters that fit in src_len and dst_size; 1 when count were
 * taken, else 0. dst may be null. */
XQ_API int32_t xq_mbcpy_chars(const char* src, uint32_t src_len, uint32_t count, char* dst,
                              uint32_t dst_size, uint32_t* out_bytes, uint32_t* out_chars);
XQ_API uint32_t xq_mbgetstr_end(const char* src, uint32_t len, uint32_t count, char* dst,
                                uint32_t* out_bytes, uint32_t* out_cut);
XQ_API uint32_t xq_mbsubstr_end(const char* src, uint32_t len, uint32_t skip, uint32_t count,
                                char* buf, uint32_t* out_bytes, uint32_t* out_cut);

/* Reverse the characters in place. A text ending in a cut character: xq_mbsrev
 * reverses its bytes as one unit; xq_mbsrev_ex returns null with the buffer
 * unchanged. */
XQ_API char* xq_mbsrev(char* s);
XQ_API char* xq_mbsrev_ex(char* s, uint32_t len);
/* REVERSE: bytes in compatible mode 2 with ORA_REVERSE_MODE 0, else characters;
 * 0 or -6108. */
XQ_API int32_t xq_mbsrev_with_compatible_mode(xqenv* env, char* s, uint32_t len);

/* LPAD / RPAD of (text, tlen) to width columns with (pad, plen), appended to out
 * through memobj. char_mode 1 counts every character as one column, else
 * multibyte characters as two. 0 or a pushed negative code. */
XQ_API int32_t xq_get_lpad_str(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tlen,
                               uint32_t width, int32_t char_mode, int32_t truncate, const char* pad,
                               uint32_t plen, int32_t lob_mode, uint32_t max_bytes, xqstr* out);
XQ_API int32_t xq_get_rpad_str(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tlen,
                               uint32_t width, int32_t char_mode, int32_t truncate, const char* pad,
                               uint32_t plen, int32_t lob_mode, uint32_t max_bytes, xqstr* out);
XQ_API int32_t xq_get_lpad_str_low(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tlen,
                                   uint32_t width, int32_t char_mode, int32_t truncate,
                                   const char* pad, uint32_t plen, int32_t lob_mode,
                                   uint32_t max_bytes, int32_t left, xqstr* out);
XQ_API int32_t xq_lpad_calc_str_display_len(xqenv* env, const char* s, uint32_t len,
                                            int32_t char_mode, uint32_t target, uint32_t* width,
                                            uint32_t* bytes, int32_t* half);

XQ_API void trim_left_space(const char** s, uint32_t* len);
XQ_API void trim_right_space(const char* s, uint32_t* len);
/* LTRIM with a set of characters; case as the session or the settings say. */
XQ_API void trim_left(xqenv* env, const char* set, uint32_t set_len, const char** s, uint32_t* len);

XQ_EXTERN_C_END

#endif
