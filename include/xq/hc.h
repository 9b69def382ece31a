/* Hash folds of data operands, their selection by type, the combination of key
 * folds and the comparer that matches hash keys.
 *
 * The server folds the same operands the same way for hash partitioning, joins and
 * aggregation, so the constants, byte orders and trim rules here are shared with it.
 * Three families: classic, FNV-1a strings (classic otherwise) and fnv1 (every type
 * laid out as bytes, NULL folding to 0xFFFFE8F3). Folds keep no state and never
 * change their operand. */
#ifndef XQ_HC_H
#define XQ_HC_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/bfd.h"
#include "xq/dta.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Sets *code to 0 (only the LOB folds set it negative) and returns the fold. */
typedef uint32_t (*hc_fold_fun)(xqenv* env, const dop_data* op, int32_t* code);

/* ---------------------------------------------------------------- byte folds
 *
 * Classic: no bytes give 1, two bytes b0 + 256 * b1, longer than 64 bytes sampled;
 * the case-sensitive loop takes bytes signed, the case-insensitive one upper-cases a
 * copy (xq_mbsupper_ex) and takes them unsigned, one byte folding to itself.
 * FNV-1a: from 0 with prime 16777619 over every byte, two bytes b0 + 256 * b1. */
XQ_API uint32_t hc_get_varlen_fold_cs_low(const uint8_t* bytes, uint32_t len);
XQ_API uint32_t hc_get_varlen_fold_ncs_low(xqenv* env, const uint8_t* bytes, int32_t len);
XQ_API uint32_t hc_get_varlen_fold_cs_low_fnv1a(const uint8_t* bytes, uint32_t len);
XQ_API uint32_t hc_get_varlen_fold_ncs_low_fnv1a(xqenv* env, const uint8_t* bytes, int32_t len);
/* Length 0 gives 0, one byte itself, else trailing blanks dropped and the FNV-1a fold. */
XQ_API uint32_t hc_get_varlen_cs_fold_fnv1a_low(const uint8_t* bytes, uint32_t len);

/* ---------------------------------------------------------------- operand folds */
#define HC_FOLD_DECL(name) XQ_API uint32_t name(xqenv* env, const dop_data* op, int32_t* code);
HC_FOLD_DECL(hc_get_l4_fold)
HC_FOLD_DECL(hc_get_int_fold)
HC_FOLD_DECL(hc_get_int64_fold)
HC_FOLD_DECL(hc_get_double_fold)
HC_FOLD_DECL(hc_get_dec_fold)
HC_FOLD_DECL(hc_get_datetime_fold)
HC_FOLD_DECL(hc_get_time_fold)
HC_FOLD_DECL(hc_get_time_with_tz_fold)
HC_FOLD_DECL(hc_get_datetime_with_tz_fold)
HC_FOLD_DECL(hc_get_ivym_fold)
HC_FOLD_DECL(hc_get_ivdt_fold)
HC_FOLD_DECL(hc_get_rowid_fold)
HC_FOLD_DECL(hc_get_varlen_cs_fold)
HC_FOLD_DECL(hc_get_varlen_ncs_fold)
HC_FOLD_DECL(hc_get_varlen_cs_fold_fnv1a)
HC_FOLD_DECL(hc_get_varlen_ncs_fold_fnv1a)
HC_FOLD_DECL(hc_get_binary_fold_in_sqlserver_mode)
HC_FOLD_DECL(hc_get_int_fnv1_fold)
HC_FOLD_DECL(hc_get_int64_fnv1_fold)
HC_FOLD_DECL(hc_get_double_fnv1_fold)
HC_FOLD_DECL(hc_get_dec_fnv1_fold)
HC_FOLD_DECL(hc_get_datetime_fnv1_fold)
HC_FOLD_DECL(hc_get_time_fnv1_fold)
HC_FOLD_DECL(hc_get_time_with_tz_fnv1_fold)
HC_FOLD_DECL(hc_get_datetime_with_tz_fnv1_fold)
HC_FOLD_DECL(hc_get_ivym_fnv1_fold)
HC_FOLD_DECL(hc_get_ivdt_fnv1_fold)
HC_FOLD_DECL(hc_get_rowid_fnv1_fold)

/* LOB folds: the first 32767 bytes read through hook slot 17 and then slot 35
 * (is_clob 1) or 16. *code: -503 without memory, a hook's negative code, -2004 when
 * a slot is empty; the fold is 0 then. The ninv forms fold an out-of-row LOB from
 * its locator bytes without reading it. */
#define HC_LOB_DECL(name)                                                                          \
    XQ_API uint32_t name(xqenv* env, const dop_data* op, uint8_t is_clob, int32_t* code);
HC_LOB_DECL(hc_get_lob_cs_fold)
HC_LOB_DECL(hc_get_lob_ncs_fold)
HC_LOB_DECL(hc_get_lob_cs_fold_fnv1a)
HC_LOB_DECL(hc_get_lob_ncs_fold_fnv1a)
HC_LOB_DECL(hc_get_ninv_lob_cs_fold)
HC_LOB_DECL(hc_get_ninv_lob_ncs_fold)
HC_LOB_DECL(hc_get_ninv_lob_cs_fold_fnv1a)
HC_LOB_DECL(hc_get_ninv_lob_ncs_fold_fnv1a)
HC_FOLD_DECL(hc_get_blob_cs_fold)
HC_FOLD_DECL(hc_get_blob_ncs_fold)
HC_FOLD_DECL(hc_get_blob_cs_fold_fnv1a)
HC_FOLD_DECL(hc_get_blob_ncs_fold_fnv1a)
HC_FOLD_DECL(hc_get_clob_cs_fold)
HC_FOLD_DECL(hc_get_clob_ncs_fold)
HC_FOLD_DECL(hc_get_clob_cs_fold_fnv1a)
HC_FOLD_DECL(hc_get_clob_ncs_fold_fnv1a)
HC_FOLD_DECL(hc_get_ninv_blob_cs_fold)
HC_FOLD_DECL(hc_get_ninv_blob_ncs_fold)
HC_FOLD_DECL(hc_get_ninv_blob_cs_fold_fnv1a)
HC_FOLD_DECL(hc_get_ninv_blob_ncs_fold_fnv1a)
HC_FOLD_DECL(hc_get_ninv_clob_cs_fold)
HC_FOLD_DECL(hc_get_ninv_clob_ncs_fold)
HC_FOLD_DECL(hc_get_ninv_clob_cs_fold_fnv1a)
HC_FOLD_DECL(hc_get_ninv_clob_ncs_fold_fnv1a)
#undef HC_LOB_DECL
#undef HC_FOLD_DECL

/* ---------------------------------------------------------------- selection
 *
 * By type code and the current settings, on every call; null for a type without a
 * fold or comparer. ninv: the out-of-row shortcut LOB folds for BLOB and CLOB. */
XQ_API hc_fold_fun hc_get_fold_fun(xqenv* env, uint16_t type);
XQ_API hc_fold_fun hc_get_ninv_fold_fun(xqenv* env, uint16_t type);
XQ_API hc_fold_fun hc_get_fold_fnv1_fun(xqenv* env, uint16_t type);
XQ_API dta_cmp_fun hc_get_cmp_fun(xqenv* env, uint16_t type);

/* f = folds[i](op i) + f * 4 over the keys in order. *code: -2731 (fold 0) for a key
 * in state 5 or 6, checked before that key is folded; a fold's negative code (fold
 * 0) stops at once. */
XQ_API uint32_t hc_calc_fold_value(xqenv* env, uint16_t count, const dop_data* const* ops,
                                   const hc_fold_fun* folds, int32_t* code);

/* ---------------------------------------------------------------- aggregation copies
 *
 * State and value of src into dst (arg unused); hc_int_put_int64 sets state 1 and
 * the 32-bit value sign-extended, whatever src's state. */
XQ_API void hc_put_int(void* arg, dop_data* dst, const dop_data* src);
XQ_API void hc_put_float(void* arg, dop_data* dst, const dop_data* src);
XQ_API void hc_put_int64(void* arg, dop_data* dst, const dop_data* src);
XQ_API void hc_put_double(void* arg, dop_data* dst, const dop_data* src);
XQ_API void hc_put_rowid(void* arg, dop_data* dst, const dop_data* src);
XQ_API void hc_put_dec(void* arg, dop_data* dst, const dop_data* src);
XQ_API void hc_int_put_int64(void* arg, dop_data* dst, const dop_data* src);

XQ_EXTERN_C_END

#endif
