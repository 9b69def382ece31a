/* The data layer's module settings, host hook table and the few operand routines the
 * type layer builds on: the string tie-break and the LOB record-form conversions.
 *
 * `global_dta_var` and `global_dta_hook` are process-wide, written once at start-up
 * (dta_dll_var_init, or a host filling hook slots) before worker threads use the
 * layer, and read without locks afterwards. A client process never installs hooks:
 * every slot stays null, and only routines that test their slot call it. */
#ifndef XQ_DTA_H
#define XQ_DTA_H

#include <stdint.h>

#include "xq/err.h"
#include "xq/export.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Module settings; fields in order, native-endian. */
typedef struct dta_var {
    uint32_t bdta_size;          /* rows per batch data block (1000) */
    uint32_t dta_var_reserved;   /* stored, read by nothing (8912) */
    uint32_t blank_cmp_flag;     /* 1: trailing blanks count in comparisons (0) */
    uint32_t max_rec_data_len;   /* longest stored record data part (1024) */
    uint32_t max_str_len;        /* min(max_rec_data_len, 8187) (1024) */
    uint32_t str_case_sensitive; /* 1: strings compare case-sensitively (1) */
    uint8_t hash_kind;           /* 1: FNV-1a folds (0) */
    uint32_t colbdta_pool_size;  /* (0) */
    int16_t time_zone;           /* database time zone in minutes (0) */
    uint32_t compatible_mode;    /* COMPATIBLE_MODE (0) */
    uint32_t double_mode;        /* DOUBLE_MODE (0) */
    uint32_t space_compare_mode; /* SPACE_COMPARE_MODE (0) */
    uint32_t my_fault_tolerant;  /* MySQL fault-tolerant adjustment (0) */
    uint32_t float_mode;         /* FLOAT_MODE (0) */
} dta_var;

XQ_API extern dta_var global_dta_var;

/* Host hook table: 45 slots, null until a host installs them. */
#define DTA_HOOK_N_SLOTS 45
#define DTA_HOOK_CURSOR_CLASS 5 /* () -> the cursor class descriptor */
#define DTA_HOOK_CLASS_ATTR 14  /* (class descriptor, code) -> 32-bit attribute */
#define DTA_HOOK_NODE_SEQ 19    /* () -> u16 node sequence number, 0xFFFF none */
#define DTA_HOOK_LOB_LOCATOR 24 /* (env, bytes, length, direction) -> status */
#define DTA_HOOK_VEC_RANK 39    /* (env, u16 vector type, out u16) -> status */
typedef void (*dta_hook_fn)(void);
XQ_API extern dta_hook_fn global_dta_hook[DTA_HOOK_N_SLOTS];

#define DTA_HOOK_LOB_CMP 15      /* LOB comparison */
#define DTA_HOOK_JSON_CMP 25     /* binary JSON comparison */
#define DTA_HOOK_VEC_CMP 26      /* vector comparison */
#define DTA_HOOK_LOB_KIND_CMP 40 /* comparison of the host's LOB kinds 0x1000, 0x2000 */
#define DTA_HOOK_VEC_SORT_CMP 44 /* vector comparison of the block sorts */

/* Call forms of the slots used by the type layer. */
typedef void* (*dta_hook_cursor_class_fn)(void);
typedef int32_t (*dta_hook_class_attr_fn)(void* cls, int32_t code);
typedef uint16_t (*dta_hook_node_seq_fn)(void);
typedef int32_t (*dta_hook_lob_locator_fn)(xqenv* env, const uint8_t* bytes, uint32_t len,
                                           int32_t direction);

/* Call forms of the comparison slots. left and right are string values (`nstr`,
 * the operand form of LOB values); *result receives -1, 0 or 1; a negative status
 * is a failure. */
typedef int32_t (*dta_hook_lob_cmp_fn)(xqenv* env, void* lob_ctx, void* sess_mem,
                                       const void* left, const void* right, uint64_t word,
                                       uint64_t zero1, uint64_t zero2, int32_t is_clob,
                                       int32_t* result);
typedef int32_t (*dta_hook_json_cmp_fn)(xqenv* env, const void* left, const void* right,
                                        int32_t* result);
typedef int32_t (*dta_hook_vec_cmp_fn)(xqenv* env, const void* left, const void* right,
                                       uint16_t mark, int32_t* result);
typedef int32_t (*dta_hook_lob_kind_cmp_fn)(xqenv* env, const void* left, const void* right,
                                            uint16_t flags, int32_t* result);
typedef int32_t (*dta_hook_vec_sort_cmp_fn)(xqenv* env, uint32_t vm_word, const void* left,
                                            const void* right, int32_t* result);

/* The host's session record as the LOB comparers read it: the session fields every
 * layer reads, then the two items slot 15 is given (the LOB context and the address
 * of the session's memory sub-record). Only the host builds one. */
typedef struct dta_sess {
    sess4 base;
    void* lob_ctx;
    void* sess_mem;
} dta_sess;

/* Fixed word slot 15 is given. */
#define DTA_LOB_CMP_WORD 0x00000018FFFFFFFFull

/* Fills slots 0-13, 15-18, 22 and 27-30 from the 23 pointers in order. */
XQ_API void dta_dll_hook_init(dta_hook_fn f0, dta_hook_fn f1, dta_hook_fn f2, dta_hook_fn f3,
                              dta_hook_fn f4, dta_hook_fn f5, dta_hook_fn f6, dta_hook_fn f7,
                              dta_hook_fn f8, dta_hook_fn f9, dta_hook_fn f10, dta_hook_fn f11,
                              dta_hook_fn f12, dta_hook_fn f13, dta_hook_fn f14, dta_hook_fn f15,
                              dta_hook_fn f16, dta_hook_fn f17, dta_hook_fn f18, dta_hook_fn f19,
                              dta_hook_fn f20, dta_hook_fn f21, dta_hook_fn f22);
/* Fills slots 0-26 and 28-44 from the 44 pointers in order (slot 27 untouched). */
XQ_API void dta_dll_hook_init_for_exe(
    dta_hook_fn f0, dta_hook_fn f1, dta_hook_fn f2, dta_hook_fn f3, dta_hook_fn f4,
    dta_hook_fn f5, dta_hook_fn f6, dta_hook_fn f7, dta_hook_fn f8, dta_hook_fn f9,
    dta_hook_fn f10, dta_hook_fn f11, dta_hook_fn f12, dta_hook_fn f13, dta_hook_fn f14,
    dta_hook_fn f15, dta_hook_fn f16, dta_hook_fn f17, dta_hook_fn f18, dta_hook_fn f19,
    dta_hook_fn f20, dta_hook_fn f21, dta_hook_fn f22, dta_hook_fn f23, dta_hook_fn f24,
    dta_hook_fn f25, dta_hook_fn f26, dta_hook_fn f27, dta_hook_fn f28, dta_hook_fn f29,
    dta_hook_fn f30, dta_hook_fn f31, dta_hook_fn f32, dta_hook_fn f33, dta_hook_fn f34,
    dta_hook_fn f35, dta_hook_fn f36, dta_hook_fn f37, dta_hook_fn f38, dta_hook_fn f39,
    dta_hook_fn f40, dta_hook_fn f41, dta_hook_fn f42, dta_hook_fn f43);

/* Replaces all fourteen settings; max_str_len becomes min(max_rec_data_len, 8187). */
XQ_API void dta_dll_var_init(uint32_t bdta_size, uint32_t word1, uint32_t blank_cmp_flag,
                             uint32_t max_rec_data_len, uint32_t str_case_sensitive,
                             uint8_t hash_kind, uint32_t colbdta_pool_size, int16_t time_zone,
                             uint32_t compatible_mode, uint32_t double_mode,
                             uint32_t space_compare_mode, uint32_t my_fault_tolerant,
                             uint32_t float_mode);

/* Settings getters. With an environment, DPC_MODE 1 and multi-tenancy on, the
 * tenant's parameter value (ini_get_value2); otherwise the module field. */
XQ_API uint32_t dta_var_get_bdta_size(xqenv* env);
XQ_API uint32_t dta_var_get_colbdta_pool_size(xqenv* env);
XQ_API uint32_t dta_var_get_compatible_mode(xqenv* env);
XQ_API uint32_t dta_var_get_double_mode(xqenv* env);
XQ_API uint32_t dta_var_get_float_mode(xqenv* env);
XQ_API uint32_t dta_var_get_space_compare_mode(xqenv* env);
/* 1 when too long values are cut instead of refused: under the tenant rule the
 * tenant's answer (ini_is_mysql_fault_tolerant_tenant); else with a running statement
 * (env attribute 1), COMPATIBLE_MODE 4 of the module and its strict-mode bit 0 clear;
 * without one, the module's my_fault_tolerant. */
XQ_API uint32_t dta_var_get_my_fault_tolerant(xqenv* env);

/* Orders two strings whose bytes are equal over the shorter length and whose lengths
 * differ: -1 or 1. The longer is greater unless trailing blanks are significant
 * (blank_cmp_flag or SPACE_COMPARE_MODE 1): then the longer string's extra bytes are
 * set against the shorter one's blanks, a byte below 0x20 making it the smaller.
 * REQUIRES: the longer string's bytes are readable up to its length. */
XQ_API int32_t dta_str_cmp_phase2(xqenv* env, const uint8_t* a, uint32_t a_len, uint32_t a_blanks,
                                  const uint8_t* b, uint32_t b_len, uint32_t b_blanks);

/* Characters in n bytes (xq_mbstrlen_end), each byte of an incomplete trailing
 * character counted as one; *tail (when given) receives that byte count. */
XQ_API uint32_t dop_data_get_clen(const char* text, uint32_t n, int32_t* tail);

/* LOB locator head (47 bytes, host order) and its record form:
 * kind 1: head bytes 0-12 then the in-row data (13 + n bytes); kind 2: head bytes
 * 0-20; kind 4: head bytes 0-20 then the 8-byte long length (29 bytes). */
#define NBLOB_HEAD_LEN 47u
#define NBLOB_REC_HEAD_LEN 13u
#define NBLOB_REC_OUTROW_LEN 21u
#define NBLOB_REC_LONG_LEN 29u

/* Record-form length of a locator by its kind: 13 + in-row length, 21, 29, else 0. */
XQ_API uint32_t dop_lob_size_calc_to_rec(const uint8_t* head);
/* Locator length of a record form of n bytes: kind 1 n + 34, any other kind 47.
 * REQUIRES n >= 1. */
XQ_API uint32_t dop_lob_size_calc_from_rec(const uint8_t* rec, uint32_t n);
/* As above, 0 for a malformed form: kind 1 whose length field is not n - 13 (or n
 * below 13), kind 2 with n other than 21, kind 4 with n other than 29, n of 0. */
XQ_API uint32_t dop_lob_size_calc_from_rec_for_xqdul(const uint8_t* rec, uint32_t n);
/* Writes the record form of the locator into out and returns its length; head_only
 * leaves out kind 1's data. Any other kind writes nothing and gives 0. REQUIRES: a
 * kind-1 locator holds its in-row data. */
XQ_API uint32_t dop_lob_data_to_rec(uint8_t* out, const uint8_t* head, int32_t head_only);
/* Rebuilds the locator from a record form of n bytes (the stored-apart fields marked
 * unknown) and returns the locator length; reads at most n bytes; any other kind
 * writes nothing and gives 47. REQUIRES: out holds dop_lob_size_calc_from_rec bytes
 * and at least 47 (kind 1 records hold their 13 head bytes). */
XQ_API uint32_t dop_lob_data_from_rec(uint8_t* out, const uint8_t* rec, uint32_t n);

XQ_EXTERN_C_END

#endif
