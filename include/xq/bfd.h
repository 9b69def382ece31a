/* Hash folds of batch data block columns: one unsigned 32-bit fold per row.
 *
 * Rows are routed to server nodes by the folds of their distribution key, and the
 * server folds the same values the same way, so every constant, byte order, trim
 * rule and NULL value here is shared with the server and must not change.
 *
 * Two families: the classic fold (shift-add-xor, long strings sampled) and FNV-1a
 * (prime 16777619, starting from 0). Folds keep no state between calls; the
 * settings they read are the data-layer settings (`global_dta_var`) and
 * CAST_DIGIT_MODE. A fold that returns 0 has written all n words. */
#ifndef XQ_BFD_H
#define XQ_BFD_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/ntype.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Writes out[0..n-1]: out[i] folds row sel[i] (or row i without a row selector).
 * Returns 0, or a negative code for the folds that can fail. */
typedef int32_t (*bfd_fold_fun)(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);

/* The NULL fold of the FNV-1a fixed-width folds and of the blank-keeping string
 * folds (the pattern of -5901). */
#define BFD_NULL_FOLD_FNV 0xFFFFE8F3u

/* ---------------------------------------------------------------- host hook slots
 *
 * LOB and vector folds read through the host's hooks (global_dta_hook); the slot
 * numbers are the interface. An empty slot makes those folds return -2004 after
 * writing the NULL fold into every word. */
#define BFD_HOOK_BLOB_READ 16 /* BLOB bytes from offset 0 */
#define BFD_HOOK_LOB_OPEN 17 /* reader handle for slots 16, 35 and 42 */
#define BFD_HOOK_CLOB_READ 35 /* CLOB bytes from offset 0 */
#define BFD_HOOK_VEC_SIZE 41 /* byte size of a vector value form */
#define BFD_HOOK_VEC_READ 42 /* the vector value form of a stored value */
#define BFD_HOOK_VEC_CVT 43 /* a vector value form converted to another element format */

/* Bytes of the caller-owned work record handed to slot 17 (its layout is the host's). */
#define BFD_LOB_WORK_SIZE 256u
/* Longest LOB prefix folded. */
#define BFD_LOB_PREFIX 32767u

/* Slot 17: a reader handle; *err negative on failure. lob: the stored locator bytes. */
typedef uint64_t (*bfd_hook_lob_open_fn)(xqenv* env, rt_memobj* m, const void* lob, void* work,
                                         int32_t* err);
/* Slots 16 and 35: reads up to want bytes from offset into buf (cap bytes) and sets
 * *got; a negative status is a failure. value: the LOB value (`nstr`). */
typedef int32_t (*bfd_hook_lob_read_fn)(xqenv* env, const void* value, void* buf, uint32_t cap,
                                        uint64_t offset, uint32_t want, uint32_t* got,
                                        uint64_t handle);
/* Slot 42: points *data at the vector value form (u16 dimensions, u8 element format,
 * u8 sparse flag, elements), possibly inside area (cap bytes), and sets *sparse. */
typedef int32_t (*bfd_hook_vec_read_fn)(xqenv* env, const void* lob, void* area, void** data,
                                        uint16_t* sparse, uint64_t handle, uint32_t cap);
/* Slot 43: points *data at the form converted to the head word wanted (format +
 * 256 * sparse flag). dims: the form's first u16. */
typedef int32_t (*bfd_hook_vec_cvt_fn)(xqenv* env, const void* lob, void* data, uint16_t dims,
                                       uint16_t wanted, void** out, int32_t flag);
/* Slot 41: *len = byte size of the value form at data. */
typedef int32_t (*bfd_hook_vec_size_fn)(xqenv* env, const void* data, uint16_t sparse,
                                        uint32_t* len);

/* ---------------------------------------------------------------- column folds
 *
 * Classic family (NULL folds 0 except in the two blank-keeping string folds). */
XQ_API int32_t bfd_l4(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_ge4(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_int64(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_dec(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_double(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
/* DOUBLE_MODE: the two least significant bytes do not count. */
XQ_API int32_t bfd_double_lpq(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_date(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_time(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_datetime(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_time_with_tz(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_datetime_with_tz(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_ivym(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_ivdt(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_rowid(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
/* CHAR(1): the first byte, 32 for an empty cell. */
XQ_API int32_t bfd_char1(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_varlen_cs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_varlen_ncs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
/* Trailing blanks count; -503 (pushed) when a row's work area cannot be had: that
 * row's word is 0 and later words stay unwritten. */
XQ_API int32_t bfd_varlen_with_blank_cs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_varlen_with_blank_ncs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
/* Binaries under COMPATIBLE_MODE 3: trailing 0x00 and 0x20 bytes do not count. */
XQ_API int32_t bfd_get_binary_fold_in_sqlserver_mode(xqenv* env, bdta3_col* col, uint32_t n,
                                                     uint32_t* out);

/* FNV-1a family (NULL folds -5901 except in the two plain string folds). */
XQ_API int32_t bfd_l4_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_ge4_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_int64_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_dec_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_double_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_date_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_time_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_datetime_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_time_with_tz_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_datetime_with_tz_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_ivym_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_ivdt_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_rowid_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_varlen_cs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_varlen_ncs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_varlen_cs_with_blank_fnv1a(xqenv* env, bdta3_col* col, uint32_t n,
                                              uint32_t* out);
XQ_API int32_t bfd_varlen_ncs_with_blank_fnv1a(xqenv* env, bdta3_col* col, uint32_t n,
                                               uint32_t* out);

/* LOB folds: each row's first BFD_LOB_PREFIX bytes, read through slot 17 and then
 * slot 35 (is_clob 1) or 16, folded with the string fold of the family and case.
 * -503 without memory (no word written when the read buffer cannot be had), a
 * hook's negative code (that row's word 0, later words unwritten), -2004 when a slot
 * is empty (every word 0). */
XQ_API int32_t bfd_lob_cs(xqenv* env, uint8_t is_clob, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_lob_ncs(xqenv* env, uint8_t is_clob, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_lob_cs_fnv1a(xqenv* env, uint8_t is_clob, bdta3_col* col, uint32_t n,
                                uint32_t* out);
XQ_API int32_t bfd_lob_ncs_fnv1a(xqenv* env, uint8_t is_clob, bdta3_col* col, uint32_t n,
                                 uint32_t* out);
XQ_API int32_t bfd_blob_cs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_blob_ncs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_blob_cs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_blob_ncs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_clob_cs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_clob_ncs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_clob_cs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_clob_ncs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);

/* Vector folds: binary vectors as they are, all others in the 64-bit float element
 * form, folded case-sensitively (FNV-1a when fnv is 1). A row in state 0 folds to
 * the NULL value and clears col->all_not_null. Codes as for the LOB folds, with the
 * NULL value in place of 0 where slot 17 or 42 failed or a slot is empty. */
XQ_API int32_t bfd_vector_low(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out, int32_t fnv);
XQ_API int32_t bfd_vector(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);
XQ_API int32_t bfd_vector_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out);

/* ---------------------------------------------------------------- value folds */

/* Trailing blanks dropped (case-sensitive: one byte folds to itself first); no
 * bytes or length 0 give 0. */
XQ_API uint32_t bfd_varlen_low_cs(const uint8_t* bytes, uint32_t len);
XQ_API uint32_t bfd_varlen_low_ncs(xqenv* env, const uint8_t* bytes, uint32_t len);
XQ_API uint32_t bfd_varlen_low_cs_fnv1a(const uint8_t* bytes, uint32_t len);
XQ_API uint32_t bfd_varlen_low_ncs_fnv1a(xqenv* env, const uint8_t* bytes, uint32_t len);
/* The FNV-1a pair under the names of the second hash. */
XQ_API uint32_t bfd_varlen_low_cs_for_xqhash2(const uint8_t* bytes, uint32_t len);
XQ_API uint32_t bfd_varlen_low_ncs_for_xqhash2(xqenv* env, const uint8_t* bytes, uint32_t len);

/* len bytes followed by blanks 0x20 bytes, folded whole. *err: 0, or -503 (fold 0)
 * when the work area cannot be had. A negative len or blanks counts as 0. */
XQ_API uint32_t bfd_varlen_low_with_blank_cs(xqenv* env, const uint8_t* bytes, int32_t len,
                                             int32_t blanks, int32_t* err);
XQ_API uint32_t bfd_varlen_low_with_blank_ncs(xqenv* env, const uint8_t* bytes, int32_t len,
                                              int32_t blanks, int32_t* err);
XQ_API uint32_t bfd_varlen_low_cs_with_blank_fnv1a(xqenv* env, const uint8_t* bytes, int32_t len,
                                                   int32_t blanks, int32_t* err);
XQ_API uint32_t bfd_varlen_low_ncs_with_blank_fnv1a(xqenv* env, const uint8_t* bytes, int32_t len,
                                                    int32_t blanks, int32_t* err);

/* Sampled classic fold of a value longer than 64 bytes (bytes signed in _cs_max,
 * unsigned in _ncs_max); at most 126 bytes are read. REQUIRES len > 64. */
XQ_API uint32_t bfd_varlen_low_cs_max(const uint8_t* bytes, uint32_t len);
XQ_API uint32_t bfd_varlen_low_ncs_max(const uint8_t* bytes, uint32_t len);

XQ_API uint32_t bfd_get_binary_fold_low_in_sqlserver_mode(const uint8_t* bytes, uint32_t len);

/* Classic fold of one decimal cell (30 bytes, `xdec`) and one row id cell (`xqrd`). */
XQ_API uint32_t bfd_calc_dec_fold_single(const void* dec);
XQ_API uint32_t bfd_calc_rowid_fold_single(const void* rowid);

/* out[i] = folds[i][j] + out[i] * 4 for each column j in order; out is not cleared. */
XQ_API void bfd_makeup_folds(uint32_t** folds, uint16_t n_cols, uint32_t* out, uint32_t n_rows);

/* stack when need <= limit, else a block of mem_malloc_ex (null when none). */
XQ_API void* bfd_os_malloc(xqenv* env, uint32_t need, uint32_t limit, void* stack);
/* Frees p unless it is stack. */
XQ_API void bfd_os_free(xqenv* env, void* p, void* stack);

/* ---------------------------------------------------------------- selection
 *
 * Flags: 0x100 case-sensitive string fold (wins over 0x200), 0x200 case-insensitive,
 * 0x800 the vector fold of a BLOB (main hash only). Null for a type without a fold.
 * Nothing is allocated or pushed. */
XQ_API bfd_fold_fun bfd_get_fold_fun(xqenv* env, uint16_t type, uint16_t flags);
XQ_API bfd_fold_fun bfd_get_fold_fun_with_len(xqenv* env, const ntype* t, uint16_t flags);
/* The second hash: fixed-width types in FNV-1a, strings, binaries and LOBs in the
 * family opposite to the main hash. */
XQ_API bfd_fold_fun bfd_get_fold_fun2(xqenv* env, uint16_t type, uint16_t flags);
/* The second hash with trailing blanks of strings significant. */
XQ_API bfd_fold_fun bfd_get_fold_fun3(xqenv* env, uint16_t type, uint16_t flags);

XQ_EXTERN_C_END

#endif
