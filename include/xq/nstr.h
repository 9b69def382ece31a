/* String values (`nstr`): the record that holds a character, binary or LOB value,
 * with its assignment, reading, clearing, fitting, comparison and concatenation;
 * the LOB locator kept in it (`nblob`); and the row identifier (`xqrd`).
 *
 * Records belong to their callers and to one thread at a time; nothing here keeps
 * state. A value of up to 48 bytes lives in the record's own `buf`; a longer one in
 * a block of exactly `len` bytes from the caller's memory object (rt_memobj), or,
 * for the fast forms, in the caller's own bytes. Trailing blanks (0x20 only) of a
 * character value are counted in `n_blanks` rather than stored.
 *
 * Allocating routines take the session environment (error stack, settings) and a
 * memory object; a failed allocation leaves the target NULL (state 0), pushes -503
 * under the routine's own name and returns -503. Names ending in _fl also take the
 * caller's source file and line for the allocation registry. */
#ifndef XQ_NSTR_H
#define XQ_NSTR_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct rt_memobj rt_memobj;
typedef struct ntype ntype;

/* Value states (the operand layer's state word). */
#define NSTR_STATE_NULL 0
#define NSTR_STATE_VALUE 1
#define NSTR_STATE_ALL 2 /* catch-all bound; carries data like 1 */
#define NSTR_STATE_MIN 3 /* minimum marker, no data */
#define NSTR_STATE_NOVAL5 5
#define NSTR_STATE_NOVAL6 6
#define NSTR_STATE_NULL2 8 /* second NULL kind */

#define NSTR_INLINE_LEN 48u
#define NSTR_MAX_CONCAT_LEN 32767u

typedef struct nstr {
    int32_t state;
    uint32_t len; /* stored bytes, without the counted trailing blanks */
    int32_t n_blanks; /* trailing blanks that belong to the value, not stored */
    char buf[NSTR_INLINE_LEN];
    uint32_t borrowed; /* 1: data are the caller's bytes (fast forms); never freed */
    char* data; /* buf when len <= 48, else the heap block or caller's bytes */
    rt_memobj* memobj; /* owner of the data, kept by the by-self assignments */
} nstr;

/* 1 for states 0 and 8. */
static inline int32_t
nstr_is_null(const nstr* v)
{
    return v->state == NSTR_STATE_NULL || v->state == NSTR_STATE_NULL2;
}

/* The stored bytes: buf when len <= 48, else data. */
static inline const char*
nstr_get_bytes(const nstr* v)
{
    return v->len <= NSTR_INLINE_LEN ? v->buf : v->data;
}

/* ---------------------------------------------------------------- storage */

/* size bytes from m's allocation function; null when it fails or m is null. */
XQ_API void* nstr_data_alloc_ex(xqenv* env, rt_memobj* m, uint32_t size, const char* file,
                                int32_t line);
/* Returns data to m's free function when data, m's context and free function exist. */
XQ_API void nstr_data_free(xqenv* env, rt_memobj* m, void* data);

/* ---------------------------------------------------------------- assignment
 * "clears" = nstr_clear first; "trims" = trailing 0x20 cut from the bytes and counted.
 * Every routine returns 0 or -503. */

/* Clears; zero-terminated text (null = empty); trims. */
XQ_API int32_t nstr_assign_const_fl(xqenv* env, rt_memobj* m, nstr* v, const char* text,
                                    const char* file, int32_t line);
/* Clears; n bytes; trims. */
XQ_API int32_t nstr_assign_const_ex_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                       const char* bytes, const char* file, int32_t line);
/* Clears; trims; n_blanks = k + count, kept in 16 bits. */
XQ_API int32_t nstr_assign_const_ex_no_blank_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                                const char* bytes, uint16_t k, const char* file,
                                                int32_t line);
/* Does not clear; trims. */
XQ_API int32_t nstr_assign_const_ex_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                                const char* bytes, const char* file, int32_t line);
/* Does not clear; trims; n_blanks = k + count. */
XQ_API int32_t nstr_assign_const_ex2_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                                 int32_t k, const char* bytes, const char* file,
                                                 int32_t line);
/* Binary: nothing trimmed, n_blanks 0; clearing and not clearing. */
XQ_API int32_t binary_assign_const_ex_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                         const char* bytes, const char* file, int32_t line);
XQ_API int32_t binary_assign_const_ex_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                                  const char* bytes, const char* file,
                                                  int32_t line);
/* Does not clear; stores the n bytes and k blanks: len n + k, n_blanks 0. */
XQ_API int32_t nstr_assign_with_blank_no_clear_ex_fl(xqenv* env, rt_memobj* m, nstr* v,
                                                     const char* bytes, uint32_t n, uint32_t k,
                                                     const char* file, int32_t line);
XQ_API int32_t nstr_assign_const_with_blank_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v,
                                                        const char* bytes, uint32_t n, uint32_t k,
                                                        const char* file, int32_t line);
/* Does not clear; reserves n bytes whose content the caller writes (n_blanks 0). */
XQ_API int32_t nstr_pre_assign_space_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                        const char* file, int32_t line);
/* Clears; reserves n bytes. */
XQ_API int32_t nstr_skeleton_create(xqenv* env, rt_memobj* m, nstr* v, uint32_t n);

/* Copies. The same record, or (clearing forms) a dst already on src's data in a
 * state other than 0 and 8: nothing. A src without data gives dst its state and no
 * data: states 0, 3, 5, 6, 8 (0, 5, 6 for the two non-self with-blank copies). */
XQ_API int32_t nstr_assign_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src,
                              const char* file, int32_t line);
XQ_API int32_t nstr_assign_no_clear_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src,
                                       const char* file, int32_t line);
/* dst's own memobj is the memory object, and is kept. */
XQ_API int32_t nstr_assign_by_self_fl(xqenv* env, nstr* dst, const nstr* src, const char* file,
                                      int32_t line);
/* Copies with src's blanks stored: len = src len + n_blanks, n_blanks 0. */
XQ_API int32_t nstr_assign_with_blank_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src,
                                         const char* file, int32_t line);
XQ_API int32_t nstr_assign_with_blank_no_clear_fl(xqenv* env, rt_memobj* m, nstr* dst,
                                                  const nstr* src, const char* file, int32_t line);
XQ_API int32_t nstr_assign_with_blank_by_self_fl(xqenv* env, nstr* dst, const nstr* src,
                                                 const char* file, int32_t line);

/* Without memory object, never allocating: up to 48 bytes are copied into buf; a
 * longer value points at the caller's bytes, which stay the caller's (no owner, never
 * freed by clearing). State 1; result 0. */
XQ_API int32_t nstr_assign_fast(nstr* v, uint32_t n, const char* bytes);
XQ_API int32_t nstr_assign_fast_with_blank(nstr* v, uint32_t n, int32_t k, const char* bytes);
/* Trims first, then as nstr_assign_fast_with_blank. */
XQ_API int32_t nstr_assign_fast_fill_blank(nstr* v, uint32_t n, const char* bytes);
/* Copies the whole record (an inline value into dst's own buf); a heap block is then
 * shared by both records. */
XQ_API int32_t nstr_assign_without_alloc(nstr* dst, const nstr* src);

/* ---------------------------------------------------------------- reading */

/* Writes the text (bytes, then n_blanks blanks) and a terminator into buf, at most
 * n - 1 text bytes; returns the text length written. States 0 and 8 give "" and 0;
 * n of 0 writes nothing. */
XQ_API uint32_t nstr_set_str_value(char* buf, uint32_t n, const nstr* v);
/* The same without a bound: REQUIRES buf holds len + n_blanks + 1 bytes. */
XQ_API uint32_t nstr_get_const_value_fun(const nstr* v, char* buf);
/* The same without a terminator; states 0 and 8 write nothing and give 0. */
XQ_API uint32_t nstr_get_nstr_value_without_zero(const nstr* v, char* buf);
/* The text and a terminator into buf when len + n_blanks < size, else into a new block
 * of len + n_blanks + 1 bytes from m (null and *out_len 0 when that fails). Returns
 * the buffer written; *out_len (optional) = the text length. A NULL value reads as "". */
XQ_API char* nstr_set_str_value_ex_with_retlen(xqenv* env, rt_memobj* m, char* buf, uint32_t size,
                                               const nstr* v, uint32_t* out_len);
XQ_API char* nstr_set_str_value_ex(xqenv* env, rt_memobj* m, char* buf, uint32_t size,
                                   const nstr* v);
/* Appends the text and a terminator to the zero-terminated text (REQUIRES room). */
XQ_API void nstr_append_to_str(char* text, const nstr* v);

/* ---------------------------------------------------------------- clearing */

/* Releases the block of a state-1 value longer than 48 bytes; then state 0, len 0,
 * data = buf (n_blanks and memobj kept). */
XQ_API void nstr_clear(xqenv* env, rt_memobj* m, nstr* v);
/* Releases the block of any non-NULL value longer than 48; state 0, data = buf, len kept. */
XQ_API void nstr_non_reserved_clear(xqenv* env, rt_memobj* m, nstr* v);
/* With mode 2 a non-NULL value must end in a complete character (-6819, pushed);
 * clears as nstr_non_reserved_clear either way. */
XQ_API int32_t nstr_non_reserved_clear_check_integrated(xqenv* env, rt_memobj* m, nstr* v,
                                                        int32_t mode);

/* ---------------------------------------------------------------- fitting */

/* Keeps the first n stored bytes and trims them again (the old blank count is
 * dropped); a heap value that now fits moves back into buf. */
XQ_API void nstr_trunc_value(xqenv* env, rt_memobj* m, nstr* v, uint32_t n);
/* len = n, n_blanks 0, no trimming; the same move back inline. */
XQ_API void nstr_trunc_value_for_binary(xqenv* env, rt_memobj* m, nstr* v, uint32_t n);
/* Fits a character value to t's declared length: pads by n_blanks, or -6108 (cut
 * instead under MySQL fault tolerance). */
XQ_API int32_t nstr_adjust_n_blanks(xqenv* env, rt_memobj* m, nstr* v, const ntype* t);
/* Fits to t's length in characters. */
XQ_API int32_t nstr_adjust_char_clen(xqenv* env, rt_memobj* m, nstr* v, const ntype* t);

/* ---------------------------------------------------------------- comparison
 * -1 less, 0 equal, 1 greater; 2 when either value is NULL (the nullflag forms).
 * flags: the 16-bit multibyte compare flags (0x100 bytes, 0x200 without case). */

/* Equal values whose blank counts differ set the blank-difference flag of env. */
XQ_API int32_t nstr_cmp(xqenv* env, const nstr* a, const nstr* b, uint16_t flags);
/* Values equal over their bytes are ordered by their blank counts. */
XQ_API int32_t nstr_cmp_with_blank(xqenv* env, const nstr* a, const nstr* b, uint16_t flags);
XQ_API int32_t nstr_cmp_no_nullflag(xqenv* env, const nstr* a, const nstr* b, uint16_t flags);
XQ_API int32_t nstr_cmp_with_blank_no_nullflag(xqenv* env, const nstr* a, const nstr* b,
                                               uint16_t flags);
/* Binary values (COMPATIBLE_MODE 3 drops trailing zero bytes). */
XQ_API int32_t nbin_cmp(xqenv* env, const nstr* a, const nstr* b);
/* Binary values of an encrypted column, ordered by cipher plug-in 5100; 2 when the
 * plug-in is missing. */
XQ_API int32_t nbin_cmp_fe(xqenv* env, const nstr* a, const nstr* b);

/* ---------------------------------------------------------------- concatenation
 * result is cleared first. A NULL operand reads as empty (its len and n_blanks become
 * 0), unless null_flag is set: then the result is NULL. -6108 beyond 32767 bytes. */
XQ_API int32_t nstr_add(xqenv* env, rt_memobj* m, nstr* result, nstr* a, nstr* b,
                        int32_t null_flag);
XQ_API int32_t nbin_add(xqenv* env, rt_memobj* m, nstr* result, nstr* a, nstr* b,
                        int32_t null_flag);

/* ================================================================ LOB locators
 *
 * The value's bytes are the 47-byte head (host order) and, for an in-row LOB (kind
 * 1), its data: kind byte (0), blob id (1, 8 bytes), length (9, 4; all ones for kind
 * 4), group id (13, 2), file id (15, 2), page no (17, 4), table id (21, 4), column id
 * (25, 2), row id (27, 12, big-endian binary form), long length (39, 8), data (47).
 * In memory the blob id's bits 48-63 carry the reading node's sequence number; the
 * record form never does. */

#define NBLOB_KIND_IN_ROW 1
#define NBLOB_KIND_OUT_ROW 2
#define NBLOB_KIND_LONG 4
#define NBLOB_MAX_REC_LEN 0xFFFEu

/* A LOB value inside a composite: two words and a string value holding a locator. */
typedef struct nblob_obj {
    uint32_t word0;
    uint32_t word1;
    nstr value;
} nblob_obj;

/* Makes v an in-row LOB of the n bytes (then k blanks): kind 1, blob id all ones,
 * stored-apart fields unknown. 0 or -503 (v stays NULL). */
XQ_API int32_t nblob_assign_const(xqenv* env, rt_memobj* m, nstr* v, const char* bytes, uint32_t n);
XQ_API int32_t nblob_assign_const_with_blank_fl(xqenv* env, rt_memobj* m, nstr* v,
                                                const char* bytes, uint32_t n, uint32_t k,
                                                const char* file, int32_t line);
/* Table id 0xFFFFFFFF, column id 0xFFFF, the undefined row id; long length 0 unless
 * kind 4. REQUIRES 47 bytes. */
XQ_API void nstr_lob_fill_extend_data_invalid(uint8_t* head);
/* Builds a LOB value from a record form of n bytes (hook slot 24 first when
 * installed; its negative answer is pushed and returned). -1 (nothing pushed) when
 * an unloader session's check refuses the form; -9114 when the form is shorter than
 * its kind's head; -503. The node sequence number is added to the blob id. */
XQ_API int32_t nstr_lob_assign_const_ex_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n,
                                           const uint8_t* record, const char* file, int32_t line);
/* Writes the record form of the n-byte locator into out (REQUIRES room for it) and
 * returns its length. *code: 0; a negative hook answer (returns 0xFFFF); -6124 above
 * 0xFFFE bytes (returns 0xFFFE); -9114 for a locator shorter than its head or its
 * in-row data (returns 0xFFFF). */
XQ_API uint16_t nstr_lob_to_rec_fld(xqenv* env, const uint8_t* head, uint32_t n, uint8_t* out,
                                    int32_t* code);
/* The head-only record form, node number removed. */
XQ_API uint16_t nstr_lob_hdr_to_rec_fld(const uint8_t* head, uint8_t* out);
XQ_API uint32_t nstr_lob_calc_rec_len(const uint8_t* head, uint32_t n);
/* Adds this node's sequence number to the blob id (MPP site, else the host's node
 * hook in a DPC system); nothing when there is none. */
XQ_API void nblob_blobid_append_ep_seq(uint8_t* head);
XQ_API void nblob_blobid_remove_ep_seq(uint8_t* head);
/* out = in: the two words, then the value with nstr_assign_fl. */
XQ_API int32_t nblob_obj_assign(xqenv* env, rt_memobj* m, nblob_obj* out, const nblob_obj* in);

/* Head accessors. */
XQ_API void nblob_data_set_in_row_flag(uint8_t* head);
XQ_API uint8_t nblob_data_get_row_flag(const uint8_t* head);
XQ_API void nblob_data_set_blobid(uint8_t* head, uint64_t id);
XQ_API uint64_t nblob_data_get_blobid(const uint8_t* head);
/* Kind 4: length field all ones and long length n; else the length field n. */
XQ_API void nblob_data_set_len(uint8_t* head, uint64_t n);
/* Kind 4: the long length; else the 32-bit length (all ones read as all ones). */
XQ_API uint64_t nblob_data_get_len(const uint8_t* head);
XQ_API void nblob_data_set_table_id(uint8_t* head, uint32_t id);
XQ_API void nblob_data_set_col_id(uint8_t* head, uint16_t id);
/* Kind byte 2 (out of row) and 4 (long form). */
XQ_API void nblob_data_set_out_row_flag(uint8_t* head);
XQ_API void nblob_data_set_long_row_flag(uint8_t* head);
/* Group id at 13, file id at 15, page number at 17. */
XQ_API void nblob_data_set_groupid(uint8_t* head, uint16_t id);
XQ_API void nblob_data_set_fileid(uint8_t* head, uint16_t id);
XQ_API void nblob_data_set_pageno(uint8_t* head, uint32_t no);
/* The 8-byte old row id at 27, or the 12-byte row id copied as it is. */
XQ_API void nblob_data_set_rowid_old(uint8_t* head, uint64_t old);
XQ_API void nblob_data_set_xqrd_bin(uint8_t* head, const uint8_t* bin);
/* The 8-byte old row id at 27; the 12 row-id bytes at 27 into bin. */
XQ_API uint64_t nblob_data_get_rowid_old(const uint8_t* head);
XQ_API void nblob_data_get_xqrd_bin(const uint8_t* head, uint8_t* bin);
typedef struct xqrd xqrd;
XQ_API void nblob_data_set_xqrd_ex(uint8_t* head, const xqrd* rowid);
/* Copies n bytes to offset 47 when n is not 0 (total: the locator length, unused). */
XQ_API void nblob_data_set_in_row_data(uint8_t* head, uint32_t total, const char* bytes,
                                       uint32_t n);
/* The LOB length of a LOB value (nblob_data_get_len of its bytes; 0 when NULL). */
XQ_API uint64_t nblob_get_len(const nstr* v);
/* 1 when the value is NULL or in row. */
XQ_API int32_t nblob_is_in_row(const nstr* v);

/* ================================================================ row ids */

struct xqrd {
    uint16_t node;
    uint32_t table_id;
    uint64_t row; /* low 48 bits significant; all ones in the undefined row id */
};

#define XQRD_BIN_LEN 12
#define XQRD_TEXT_LEN 18

XQ_API xqrd xqrd_undef_create(void);
XQ_API xqrd xqrd_zero_create(void);
/* 18 characters for the 12-byte big-endian form; returns 18 (n, size unused). */
XQ_API int32_t xqrd_base64_from_xqrd_bin(const uint8_t* bin, uint32_t n, char* text, uint32_t size);
/* 12 bytes from 18 characters; 12, or -1 for a text that is not a row id. */
XQ_API int32_t xqrd_base64_to_xqrd_bin(const char* text, uint32_t n, uint8_t* bin, uint32_t size);
/* The text of a row id (18 characters, no terminator); returns 18. */
XQ_API int32_t xqrd_base64_from_xqrd(const xqrd* rowid, char* text, uint32_t size);
/* The text of the three parts and a terminator (REQUIRES 19 bytes); returns 0. */
XQ_API int32_t xqrd_base64_encode(char* text, uint32_t size, uint16_t node, uint32_t table_id,
                                  uint64_t row);
/* Decodes into the record (the undefined parts become the undefined row id); 12, or
 * -1 with the record untouched. */
XQ_API int32_t xqrd_base64_to_xqrd(const char* text, uint32_t n, xqrd* rowid);
/* 2 when blanks is 0, n is 18 and every character is in the alphabet; else 0. */
XQ_API int32_t xqrd_base64_is_valid(const char* text, uint32_t n, uint32_t blanks);
/* Node, table id, then the whole 64-bit row, unsigned. */
XQ_API int32_t xqrd_cmp(const xqrd* a, const xqrd* b);
/* Node, table id and the low 48 bits of the row. */
XQ_API int32_t xqrd_is_equal(const xqrd* a, const xqrd* b);
XQ_API int32_t xqrd_dop_check_valid(const void* value);
/* The old packed form: nb node bits at the top, then the table id, then rb (48, any
 * other value 44) row bits. Out of range parts read as the zero row id; 0. */
XQ_API int32_t xqrd_from_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table, uint32_t max_node,
                                   uint64_t old, xqrd* rowid);
XQ_API int32_t xqrd_bin_from_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table,
                                       uint32_t max_node, uint64_t old, uint8_t* bin);
/* -2301 when the table id or node exceeds its maximum (*old untouched), else 0. */
XQ_API int32_t xqrd_to_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table, uint32_t max_node,
                                 const xqrd* rowid, uint64_t* old);
XQ_API int32_t xqrd_bin_to_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table,
                                     uint32_t max_node, const uint8_t* bin, uint64_t* old);

XQ_EXTERN_C_END

#endif
