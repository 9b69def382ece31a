/* The data layer's module settings, host hook table and the few operand routines the
 * type layer builds on: the string tie-break and the LOB record-form conversions.
 *
 * `global_dta_var` and `global_dta_hook` are process-wide, written once at start-up
 * (dta_dll_var_init, or a host filling hook slots) before worker threads use the
 * layer, and read without locks afterwards. A client process never installs hooks:
 * every slot stays null, and only routines that test their slot call it. */
#ifndef XQ_DTA_H
#define XQ_DTA_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Module settings; fields in order, native-endian. */
typedef struct dta_var {
    uint32_t bdta_size; /* rows per batch data block (1000) */
    uint32_t dta_var_reserved; /* stored, read by nothing (8912) */
    uint32_t blank_cmp_flag; /* 1: trailing blanks count in comparisons (0) */
    uint32_t max_rec_data_len; /* longest stored record data part (1024) */
    uint32_t max_str_len; /* min(max_rec_data_len, 8187) (1024) */
    uint32_t str_case_sensitive; /* 1: strings compare case-sensitively (1) */
    uint8_t hash_kind; /* 1: FNV-1a folds (0) */
    uint32_t colbdta_pool_size; /* (0) */
    int16_t time_zone; /* database time zone in minutes (0) */
    uint32_t compatible_mode; /* COMPATIBLE_MODE (0) */
    uint32_t double_mode; /* DOUBLE_MODE (0) */
    uint32_t space_compare_mode; /* SPACE_COMPARE_MODE (0) */
    uint32_t my_fault_tolerant; /* MySQL fault-tolerant adjustment (0) */
    uint32_t float_mode; /* FLOAT_MODE (0) */
} dta_var;

XQ_API extern dta_var global_dta_var;

/* Host hook table: 45 slots, null until a host installs them. */
#define DTA_HOOK_N_SLOTS 45
#define DTA_HOOK_CURSOR_CLASS 5 /* () -> the cursor class descriptor */
#define DTA_HOOK_CLASS_ATTR 14 /* (class descriptor, code) -> 32-bit attribute */
#define DTA_HOOK_NODE_SEQ 19 /* () -> u16 node sequence number, 0xFFFF none */
#define DTA_HOOK_LOB_LOCATOR 24 /* (env, bytes, length, direction) -> status */
#define DTA_HOOK_VEC_RANK 39 /* (env, u16 vector type, out u16) -> status */
typedef void (*dta_hook_fn)(void);
XQ_API extern dta_hook_fn global_dta_hook[DTA_HOOK_N_SLOTS];

#define DTA_HOOK_LOB_CMP 15 /* LOB comparison */
#define DTA_HOOK_JSON_CMP 25 /* binary JSON comparison */
#define DTA_HOOK_VEC_CMP 26 /* vector comparison */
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
typedef int32_t (*dta_hook_lob_cmp_fn)(xqenv* env, void* lob_ctx, void* sess_mem, const void* left,
                                       const void* right, uint64_t word, uint64_t zero1,
                                       uint64_t zero2, int32_t is_clob, int32_t* result);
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
    dta_hook_fn f0, dta_hook_fn f1, dta_hook_fn f2, dta_hook_fn f3, dta_hook_fn f4, dta_hook_fn f5,
    dta_hook_fn f6, dta_hook_fn f7, dta_hook_fn f8, dta_hook_fn f9, dta_hook_fn f10,
    dta_hook_fn f11, dta_hook_fn f12, dta_hook_fn f13, dta_hook_fn f14, dta_hook_fn f15,
    dta_hook_fn f16, dta_hook_fn f17, dta_hook_fn f18, dta_hook_fn f19, dta_hook_fn f20,
    dta_hook_fn f21, dta_hook_fn f22, dta_hook_fn f23, dta_hook_fn f24, dta_hook_fn f25,
    dta_hook_fn f26, dta_hook_fn f27, dta_hook_fn f28, dta_hook_fn f29, dta_hook_fn f30,
    dta_hook_fn f31, dta_hook_fn f32, dta_hook_fn f33, dta_hook_fn f34, dta_hook_fn f35,
    dta_hook_fn f36, dta_hook_fn f37, dta_hook_fn f38, dta_hook_fn f39, dta_hook_fn f40,
    dta_hook_fn f41, dta_hook_fn f42, dta_hook_fn f43);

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

/* ================================================================ data operands
 *
 * One typed value or NULL in a node whose size depends only on the type code
 * (dop_node_size_array); the type is never carried. A node is copied as raw bytes
 * over its size, so the member layouts below are fixed. String-represented types
 * (ntype_represent_nstr_flag_arr) use the `nstr` record. Memory comes from the
 * caller's memory object, which must stay the same for an operand's whole life. */

#define DOP_STATE_NULL 0
#define DOP_STATE_VALUE 1
#define DOP_STATE_ALL 2 /* catch-all bound of a partition-bound block */
#define DOP_STATE_MIN 3 /* minimum marker: above NULL, below every value */
#define DOP_STATE_LOW 5 /* key-range markers: no value */
#define DOP_STATE_HIGH 6
#define DOP_STATE_NULL2 8 /* second NULL kind */

typedef int32_t dop_state;

typedef struct dop_int_node {
    dop_state state;
    int32_t value;
} dop_int_node; /* 8 */
typedef struct dop_float_node {
    dop_state state;
    float value;
} dop_float_node; /* 8 */
typedef struct dop_int64_node {
    dop_state state;
    int64_t value;
} dop_int64_node; /* 16 */
typedef struct dop_double_node {
    dop_state state;
    double value;
} dop_double_node; /* 16 */
typedef struct dop_dec_node {
    dop_state state;
    xdec value;
} dop_dec_node; /* 36 */
typedef struct dop_time_node {
    dop_state state;
    xqtime value;
} dop_time_node; /* 20 */
typedef struct dop_ivym_node {
    dop_state state;
    ivym value;
} dop_ivym_node; /* 16 */
typedef struct dop_ivdt_node {
    dop_state state;
    ivdt value;
} dop_ivdt_node; /* 28 */
typedef struct dop_rowid_node {
    dop_state state;
    xqrd value;
} dop_rowid_node; /* 24 */

/* Views of one node; only the view of the operand's type may be touched, and only
 * over its node size. */
typedef union dop_data {
    dop_state state;
    dop_int_node i;
    dop_float_node f;
    dop_int64_node l;
    dop_double_node d;
    dop_dec_node dec;
    dop_time_node dt;
    dop_ivym_node ym;
    dop_ivdt_node ds;
    dop_rowid_node rd;
    nstr s;
} dop_data;

#define DOP_NODE_TYPES 30
/* Node bytes by type code 0..29. */
XQ_API extern const uint32_t dop_node_size_array[DOP_NODE_TYPES];

/* Node size of t's type; 0 for a code outside 0..29. */
XQ_API uint32_t dop_calc_node_size(const ntype* t);
/* Sum of the node sizes, plus the declared length of string-represented types. */
XQ_API uint32_t dop_estimate_row_max_size(const ntype* types, uint16_t n);
/* A NULL operand of type (32 bytes for 53); null without memory or for a type
 * without a node size. */
XQ_API dop_data* dop_null_data_create(xqenv* env, rt_memobj* m, uint16_t type);
/* Clears a string value, then frees the node when dop, m's context and free
 * function are present. */
XQ_API void dop_data_free(xqenv* env, rt_memobj* m, dop_data* dop, uint16_t type);
/* A new copy of src (deep for strings); null without memory. */
XQ_API dop_data* dop_data_copy(xqenv* env, rt_memobj* m, uint16_t type, const dop_data* src);
/* A copy into heap ctx bounded by BP_ITEM_MAXSIZE KB (strings cut to fit); null with
 * *code -503 (no memory or over the bound) or the string copy's code. */
XQ_API dop_data* dop_data_copy_for_bp(xqenv* env, mem_heap* ctx, uint16_t type, const dop_data* src,
                                      int32_t* code);
/* Copies src into the existing dst by type (see the table of widths); 0 or the
 * string copy's code. 117/119 and 121/122 zero-fill without a source. */
XQ_API int32_t dop_data_duplicate(xqenv* env, rt_memobj* m, void* dst, const void* src,
                                  uint16_t type);
XQ_API int32_t dop_data_duplicate_ex(xqenv* env, rt_memobj* m, void* dst, const void* src,
                                     uint16_t type, int32_t count);
XQ_API int32_t dop_data_duplicate_low(xqenv* env, rt_memobj* m, void* dst, const void* src,
                                      uint16_t type, int32_t count);
/* dst = src by t's type; 0 or the string copy's code. */
XQ_API int32_t dop_assign(xqenv* env, rt_memobj* m, const dop_data* src, dop_data* dst,
                          const ntype* t);
/* Back to NULL; states 0, 3 and 8 are kept. */
XQ_API void dop_data_clear(xqenv* env, rt_memobj* m, dop_data* dop, const ntype* t);
XQ_API void dop_data_clear_ex(xqenv* env, rt_memobj* m, void* dop, uint16_t type);
/* Record length of the value; 0xFFFFFFFF for NULL (0, 8). */
XQ_API uint32_t dop_data_get_len(const dop_data* dop, const ntype* t);
/* len of a non-NULL BLOB, VARBINARY or CLOB; else 0. */
XQ_API uint32_t dop_data_get_blob_len(const dop_data* dop, const ntype* t);

typedef struct ndct_table ndct_table;
/* Operand spaces of computed key columns: one slot per key column of index. */
XQ_API int32_t dop_data_space_create_for_calc(xqenv* env, rt_memobj* m, dop_data** space,
                                              const ndct_table* index);
XQ_API int32_t dop_data_space_create_for_calc_with_free_flag(xqenv* env, rt_memobj* m,
                                                             dop_data** space,
                                                             const ndct_table* index,
                                                             uint16_t* count, uint8_t* flags);
XQ_API void dop_data_space_free_for_calc(xqenv* env, rt_memobj* m, dop_data** space,
                                         const ndct_table* index);
XQ_API void dop_data_space_free_for_calc_with_free_flag(xqenv* env, rt_memobj* m, dop_data** space,
                                                        uint16_t count, const uint8_t* flags);
XQ_API void dop_data_space_clear_for_calc(xqenv* env, rt_memobj* m, dop_data** space,
                                          const ndct_table* index);

/* ================================================================ dictionary records
 *
 * Built by the host and only read by the data layer; fields in order. */

typedef struct ndct_column {
    int16_t fixed_offset; /* offset inside the fixed part of a stored record */
    void* enc_info; /* encryption information; byte 4 the mode ('M' manual) */
    ntype type;
    uint64_t dop_offset; /* offset of the operand inside a tuple allocation */
    uint8_t packed; /* the field is compressed */
    uint8_t encrypted; /* the field is encrypted */
    void* fld_encinfo; /* field-encryption record */
    uint16_t rec_pos; /* record position */
    uint8_t outtext; /* may keep a separately held stored form */
    int16_t default_len; /* -2: no default */
    const uint8_t* default_value;
} ndct_column;

typedef struct ndct_keycol {
    uint8_t order; /* 'A', 'L', 'a' ascending; anything else descending */
    uint16_t column; /* bit 15: a computed column (function-based key) */
} ndct_keycol;

struct ndct_table {
    uint16_t n_cols;
    uint16_t n_rec_pos; /* field positions carrying control bits */
    ndct_column* cols;
    uint16_t n_keys;
    ndct_keycol* keys;
    uint8_t cluster;
    uint8_t rowid_by_host; /* row id not stored: hook slot 2 supplies it */
    uint8_t cluster_addr;
    int32_t tuple_data_size;
    int32_t key_data_size;
    uint32_t key_not_null;
    uint32_t has_cpr;
    uint32_t has_manual_enc;
    uint32_t free_marker; /* 9017650: tuples freed without per-field work */
    uint32_t table_id;
    uint32_t global;
    uint8_t row_info;
    uint8_t single_oid;
    uint64_t tuple_size;
    uint64_t ptr_arr_offset;
    uint64_t cpr_arr_offset;
    const uint8_t* str_kinds;
    uint16_t first_var_pos; /* positions below hold fixed-length columns */
    const uint16_t* pos_map; /* column number by record position */
    uint8_t scn; /* cluster records carry the SCN */
    uint8_t sec_roll_addr; /* secondary records carry a roll address */
    uint8_t row_change_no;
    uint8_t hidden64;
    uint8_t pseudo_fields;
    uint8_t inner;
    uint16_t max_rec_len; /* 0: none */
    uint32_t flags; /* bit 1: function-based index */
};

typedef struct ndct_index_col {
    int16_t column; /* -14: the object-id pseudo column */
    struct ndct_index_col* next;
} ndct_index_col;

typedef struct ndct_index {
    uint32_t table_id;
    uint32_t type_flags; /* 0x4 global-local, 0x8 global */
    ndct_index_col* cols;
} ndct_index;

/* 1 when the key column id is computed (bit 15), except 0xFFF2 and 0xFFF1 of an
 * index that is not function-based. */
XQ_API int32_t ndct_is_indexkey_calc(const ndct_table* index, uint16_t col_id);

/* ================================================================ comparers
 *
 * -1 left first, 0 equal, 1 left last; 2 not comparable (JSON or vector hook
 * failed, encrypted binary without its plug-in). Operand comparers take two
 * dop_data; the _ex ones an operand and a block cell of the same type. NULL (0, 8)
 * orders before the minimum marker (3), the marker before every value, in both
 * directions. Comparers never change their values and take no lock. */
typedef int32_t (*dta_cmp_fun)(xqenv* env, const void* left, const void* right, uint16_t flags);

#define DTA_CMP_TYPES 31
XQ_API extern const dta_cmp_fun dta_cmp_fun_cluster[DTA_CMP_TYPES];
XQ_API extern const dta_cmp_fun dta_cmp_with_blank_fun_cluster[DTA_CMP_TYPES];
XQ_API extern const dta_cmp_fun dta_cmp_fun_ex_cluster[DTA_CMP_TYPES];
XQ_API extern const dta_cmp_fun dta_cmp_fun_without_nullflag_cluster[DTA_CMP_TYPES];

// clang-format off
#define DTA_CMP_DECL(name) \
    XQ_API int32_t name(xqenv* env, const void* left, const void* right, uint16_t flags);
// clang-format on
// clang-format off
#define DTA_CMP_FAMILY(t)                                                                   \
    DTA_CMP_DECL(dta_cmp_##t) DTA_CMP_DECL(dta_cmp_##t##_desc) DTA_CMP_DECL(dta_cmp_##t##_ex) \
    DTA_CMP_DECL(dta_cmp_##t##_without_nullflag) DTA_CMP_DECL(dta_cmp_##t##_desc_without_nullflag)
// clang-format on
DTA_CMP_FAMILY(int)
DTA_CMP_FAMILY(int64)
DTA_CMP_FAMILY(float)
DTA_CMP_FAMILY(double)
DTA_CMP_FAMILY(dec)
DTA_CMP_FAMILY(str)
DTA_CMP_FAMILY(ivym)
DTA_CMP_FAMILY(ivdt)
DTA_CMP_FAMILY(date)
DTA_CMP_FAMILY(time)
DTA_CMP_FAMILY(timestamp)
DTA_CMP_FAMILY(time_tz)
DTA_CMP_FAMILY(datetime_tz)
DTA_CMP_DECL(dta_cmp_bin)
DTA_CMP_DECL(dta_cmp_bin_desc)
DTA_CMP_DECL(dta_cmp_bin_ex)
DTA_CMP_DECL(dta_cmp_bin_without_nullflag)
DTA_CMP_DECL(dta_cmp_rowid)
DTA_CMP_DECL(dta_cmp_rowid_desc)
DTA_CMP_DECL(dta_cmp_rowid_ex)
DTA_CMP_DECL(dta_cmp_rowid_without_nullflag)
DTA_CMP_DECL(dta_cmp_real_rowid)
DTA_CMP_DECL(dta_cmp_real_rowid_desc)
DTA_CMP_DECL(dta_cmp_fe)
DTA_CMP_DECL(dta_cmp_fe_desc)
DTA_CMP_DECL(dta_cmp_str_with_blank)
DTA_CMP_DECL(dta_cmp_str_desc_with_blank)
DTA_CMP_DECL(dta_cmp_str_ex_with_blank)
DTA_CMP_DECL(dta_cmp_str_with_blank_without_nullflag)
DTA_CMP_DECL(dta_cmp_int_not_null)
DTA_CMP_DECL(dta_cmp_int64_not_null)
/* LOBs through hook slot 15 (0 without a session or on a hook failure); BLOB flag
 * 0x400 compares as binary JSON, 0x800 as vectors. */
DTA_CMP_DECL(dta_cmp_blob)
DTA_CMP_DECL(dta_cmp_blob_ex)
DTA_CMP_DECL(dta_cmp_blob_without_nullflag)
DTA_CMP_DECL(dta_cmp_clob)
DTA_CMP_DECL(dta_cmp_clob_ex)
DTA_CMP_DECL(dta_cmp_clob_without_nullflag)
/* Hook slots 25 and 26; 2 when the hook fails or is not installed. */
DTA_CMP_DECL(dta_cmp_jsonb)
DTA_CMP_DECL(dta_cmp_vector)

/* Lookups: none for a type code above 30 or an empty slot. Only VARCHAR (2) is
 * switched to the blank-significant comparer, when trailing blanks are
 * significant (blank_cmp_flag, or SPACE_COMPARE_MODE of env). */
XQ_API dta_cmp_fun dta_cmp_fun_search(xqenv* env, uint16_t type);
/* As above with blank_cmp_flag alone deciding. */
XQ_API dta_cmp_fun dta_cmp_fun_search_ex(uint16_t type);
XQ_API dta_cmp_fun dta_cmp_with_blank_fun_search(uint16_t type);
XQ_API dta_cmp_fun dta_cmp_fun_ex_search(xqenv* env, uint16_t type);
/* VARCHAR always gets dta_cmp_str_ex_with_blank. */
XQ_API dta_cmp_fun dta_cmp_fun_ex_search2(uint16_t type);
XQ_API dta_cmp_fun dta_cmp_fun_without_nullflag_search(xqenv* env, uint16_t type);

/* ================================================================ block cells
 *
 * The cell comparisons of batch data blocks that the sort comparers build on. */
typedef struct bdta3_colstr bdta3_colstr;
/* Views a cell as a string value (state 1; up to 48 bytes copied inline). */
XQ_API void bdta3_colstr_to_nstr_fast(const bdta3_colstr* cell, nstr* out);
/* Multibyte comparison of the common length, then dta_str_cmp_phase2; equal lengths
 * 0 (_with_blank: ordered by the blank counts). */
XQ_API int32_t bdta3_colstr_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                uint16_t flags);
XQ_API int32_t bdta3_colstr_cmp_with_blank(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                           uint16_t flags);
/* Empty first, COMPATIBLE_MODE 3 drops trailing zero bytes, bytes, then length. */
XQ_API int32_t bdta3_col_bin_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b);
/* Two non-empty cells through the cipher plug-in 5100 (2 when missing). */
XQ_API int32_t bdta3_col_bin_cmp_fe(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b);

/* ================================================================ sort comparers
 *
 * On block cells holding values (no NULL handling); see dta_cmp_fun for results. */
typedef int32_t (*sort2_cmp_fun)(xqenv* env, const void* left, const void* right, uint16_t flags);
/* 1 equal, 0 not; arg is the value width for sort2_equ_normal_cmp. */
typedef int32_t (*sort2_equ_fun)(xqenv* env, const void* left, const void* right, uint16_t arg);

#define SORT2_TYPES 30
XQ_API extern const sort2_cmp_fun sort2_cmp_fun_cluster[SORT2_TYPES];
XQ_API extern const sort2_equ_fun sort2_equ_cmp_fun_cluster[SORT2_TYPES];
XQ_API extern const sort2_equ_fun sort2_equ_cmp_fun_cluster_2[SORT2_TYPES];

// clang-format off
#define SORT2_CMP_DECL(name) \
    XQ_API int32_t name(xqenv* env, const void* left, const void* right, uint16_t flags);
// clang-format on
SORT2_CMP_DECL(sort2_cmp_simple_int)
SORT2_CMP_DECL(sort2_cmp_simple_ulint)
SORT2_CMP_DECL(sort2_cmp_simple_int64)
SORT2_CMP_DECL(sort2_cmp_simple_float)
SORT2_CMP_DECL(sort2_cmp_simple_double)
SORT2_CMP_DECL(sort2_cmp_simple_dec)
SORT2_CMP_DECL(sort2_cmp_simple_str)
SORT2_CMP_DECL(sort2_cmp_simple_str_with_blank)
SORT2_CMP_DECL(sort2_cmp_simple_date)
SORT2_CMP_DECL(sort2_cmp_simple_time)
SORT2_CMP_DECL(sort2_cmp_simple_datetime)
SORT2_CMP_DECL(sort2_cmp_simple_ivym)
SORT2_CMP_DECL(sort2_cmp_simple_ivdt)
SORT2_CMP_DECL(sort2_cmp_simple_time_tz)
SORT2_CMP_DECL(sort2_cmp_simple_datetime_tz)
SORT2_CMP_DECL(sort2_cmp_simple_rowid)
/* Flag 0x4000: cells of an encrypted column. */
SORT2_CMP_DECL(sort2_cmp_binary)
/* JSON (0x400, slot 25), host LOB kinds (0x1000/0x2000, slot 40, falling back to
 * the LOB comparison), vector (0x800, slot 44), else LOB (slot 15). 0 without a
 * session; a failing hook is pushed under the comparer's name and gives 0. */
SORT2_CMP_DECL(sort2_cmp_blob)
SORT2_CMP_DECL(sort2_cmp_clob)
XQ_API int32_t sort_cmp_int_simple(xqenv* env, const void* left, const void* right);
XQ_API int32_t sort_cmp_double_simple(xqenv* env, const void* left, const void* right);

// clang-format off
#define SORT2_EQU_DECL(name) \
    XQ_API int32_t name(xqenv* env, const void* left, const void* right, uint16_t arg);
// clang-format on
SORT2_EQU_DECL(sort2_equ_str_cmp)
SORT2_EQU_DECL(sort2_equ_str_cmp_with_blank)
SORT2_EQU_DECL(sort2_equ_normal_cmp)
SORT2_EQU_DECL(sort2_equ_xdec_cmp)
SORT2_EQU_DECL(sort2_equ_blob_cmp)
SORT2_EQU_DECL(sort2_equ_clob_cmp)
SORT2_EQU_DECL(sort2_equ_binary_cmp)
SORT2_EQU_DECL(sort2_equ_rowid_cmp)
SORT2_EQU_DECL(sort2_equ_date_cmp)
SORT2_EQU_DECL(sort2_equ_time_cmp)
SORT2_EQU_DECL(sort2_equ_datetime_cmp)
SORT2_EQU_DECL(sort2_equ_time_tz_cmp)
SORT2_EQU_DECL(sort2_equ_datetime_tz_cmp)

/* Lookups: none for a type code of 30 or more or an empty slot. */
XQ_API sort2_cmp_fun sort2_simple_fun_search(xqenv* env, uint16_t type);
XQ_API sort2_cmp_fun sort2_simple_fun_search_ex(uint16_t type);
/* CHAR, fixed CHAR and VARCHAR always get sort2_cmp_simple_str_with_blank. */
XQ_API sort2_cmp_fun sort2_simple_fun_search_2(xqenv* env, uint16_t type);
XQ_API sort2_cmp_fun sort2_get_sort2_cmp_simple_str_with_blank(void);
XQ_API sort2_equ_fun sort2_equ_fun_search(xqenv* env, uint16_t type);
XQ_API sort2_equ_fun sort2_equ_fun_search_ex(uint16_t type);
XQ_API sort2_equ_fun sort2_equ_fun_search_2(xqenv* env, uint16_t type);

typedef struct bdta3 bdta3;
/* Orders row r1 of b1 against row r2 of b2 over the key columns: catch-all rows
 * (state 2) after all others, missing cells first, 'D' (68) keys negated. */
XQ_API int32_t sort2_row_cmp(xqenv* env, const bdta3* b1, uint32_t r1, const bdta3* b2, uint32_t r2,
                             const uint16_t* cols, const sort2_cmp_fun* cmps, const uint16_t* dirs,
                             uint16_t n_keys);
/* The same without the catch-all rule, with b1's cell getter for both blocks. */
XQ_API int32_t sort2_col_cmp(xqenv* env, const bdta3* b1, uint32_t r1, const bdta3* b2, uint32_t r2,
                             const uint16_t* cols, const sort2_cmp_fun* cmps, const uint16_t* dirs,
                             uint16_t n_keys);

/* ================================================================ searches, heaps */

typedef struct search_desc {
    sort2_cmp_fun cmp; /* (env, element key, key, 0): -1, 0 or 1 */
    int32_t elem_size;
    uint16_t key_offset;
} search_desc;

/* Index of an element equal to key (*found 1), else the insertion point (*found 0).
 * REQUIRES: the array ascending by cmp. */
XQ_API int64_t search_binary_generic(xqenv* env, const void* base, const void* key, int64_t n,
                                     int32_t* found, const search_desc* desc);
XQ_API int64_t search_binary_generic_pnt_arr(xqenv* env, const void* const* elems, const void* key,
                                             int64_t n, int32_t* found, const search_desc* desc);

/* Ascending by the high 32 bits (unsigned), in place, not stable. */
XQ_API void sort2_heap_ulint(uint32_t n, uint64_t* a);
XQ_API void sort2_heap_adjust(uint64_t* a, uint32_t k, uint32_t last);
/* Ascending by key, payloads moved with their keys. */
XQ_API void sort2_heap_ulint_ex2(uint32_t n, uint32_t* keys, int32_t* pay);
XQ_API void sort2_heap_adjust_ex2(uint32_t* keys, int32_t* pay, uint32_t k, uint32_t last);
XQ_API void sort2_heap_ulint_ex3(uint32_t n, uint32_t* keys, int32_t* pay1, int32_t* pay2);
XQ_API void sort2_heap_adjust_ex3(uint32_t* keys, int32_t* pay1, int32_t* pay2, uint32_t k,
                                  uint32_t last);
/* DESCENDING order of signed 64-bit values. */
XQ_API void sort2_heap_lint64(uint32_t n, int64_t* a);
XQ_API void sort2_build_heap(uint32_t n, int64_t* a);
XQ_API void sort2_heap_down_lint64(int64_t* a, uint32_t k, uint32_t last);

/* ================================================================ sort-memory budget
 *
 * Process-wide, under its own statically created mutex; amounts in the callers'
 * unit (mebibytes). Until sort_init_global_sort_buf the limit is 0 and every
 * reservation is refused. */
XQ_API int32_t sort_init_global_sort_buf(uint32_t limit);
XQ_API void sort_update_global_sort_buf(uint32_t limit);
XQ_API int32_t sort_deinit_global_sort_buf(void);
/* 1 and reserved when used + x < limit, else 0. */
XQ_API int32_t sort_alloc_global_sort_buf(double x);
/* Releases x; used clamps at 0. */
XQ_API void sort_free_global_sort_buf(double x);
XQ_API double sort_get_global_sort_buf_free_size(void);
XQ_API void sort_get_global_sort_buf_used_info(uint32_t* total, uint32_t* used);

/* ================================================================ operand flat forms
 *
 * Flat byte forms of one operand, numbers little-endian and row ids big-endian.
 * Writers trust the caller's buffer (REQUIRES: it holds the matching size function's
 * bytes); the exported readers trust the form to be whole, and their bounded twins
 * (internal) never read past the bytes given.
 *
 * Plain form: u16 type (24, 25 as 9), u32 state, then the value (none for states
 * 0, 5, 6, 8, nor for codes without a layout: 6 bytes). */
XQ_API uint32_t dop_data_pack(uint8_t* buf, int32_t spare, const dop_data* d, uint16_t type);
/* Exactly the bytes dop_data_pack writes for d and type. */
XQ_API uint32_t dop_data_pack_get_len(const dop_data* d, uint16_t type);
XQ_API uint32_t dop_data_size_calc(const dop_data* d, uint16_t type);
/* A new operand from m (*out) and the bytes consumed; *code 0, or -503 with 0
 * consumed and nothing kept. A code without a layout gives a NULL operand over 6
 * bytes. file and line name the caller. */
XQ_API uint32_t dop_data_unpack(xqenv* env, rt_memobj* m, const uint8_t* bytes, dop_data** out,
                                int32_t* code, const char* file, int32_t line);
/* The same with BLOB and CLOB values as their stored locator record (u32 length,
 * u32 0, the record); other types as the plain form. */
XQ_API uint32_t dop_data_pack_with_lob_phy_rec(uint8_t* buf, const dop_data* d, uint16_t type);
XQ_API uint32_t dop_data_unpack_with_lob_phy_rec(xqenv* env, rt_memobj* m, const uint8_t* bytes,
                                                 dop_data** out, int32_t* code, const char* file,
                                                 int32_t line);
XQ_API uint32_t dop_data_size_calc_with_lob_phy_rec(const dop_data* d, uint16_t type);
/* 1 for a NULL (0, 8) or an in-row LOB value. */
XQ_API int32_t dop_lob_is_in_row(const dop_data* d);
/* rlog2 form: one header byte (state << 7 | type, cut to 8 bits), then the value. */
XQ_API uint32_t dop_data_pack_for_rlog2(xqenv* env, uint8_t* buf, const dop_data* d, uint16_t type);
XQ_API uint32_t dop_data_size_calc_for_rlog2(const dop_data* d, uint16_t type);
/* The type descriptor in 1 or 3 bytes; high lands in bits 6-7 of the first. */
XQ_API uint32_t dop_ntype_pack_for_rlog2(uint8_t* buf, const int32_t* fixed, const ntype* t,
                                         int32_t high, int32_t ask);
XQ_API uint32_t dop_calc_ntype_len_for_rlog2(const ntype* t, int32_t* fixed);

/* Simple form: u16 length (0xFFFE for any state but 1), then the value in its record
 * field encoding (CHAR: u16 length, u16 blank count, bytes). */
XQ_API uint32_t dop_data_pack_simple(xqenv* env, uint8_t* buf, const dop_data* d, uint16_t type);
XQ_API uint32_t dop_data_size_calc_simple(const dop_data* d, uint16_t type);
/* Fills the caller's d; bytes consumed, *code 0 or -503 (pushed) with 0 consumed. */
XQ_API uint32_t dop_data_unpack_simple(xqenv* env, rt_memobj* m, const uint8_t* bytes,
                                       uint16_t type, dop_data* d, int32_t* code, const char* file,
                                       int32_t line);
/* One message field of len bytes (0xFFFE NULL; 0 NULL for types 0-2 with
 * empty_is_null) into d of the declared type t. 0, or: -6108 over the declared
 * length, -6151 bad decimal, -6102 NaN or infinity in FLOAT_MODE 0, -6119 unknown
 * type or a field shorter than its form, -503 (all pushed under "dop_from_msg"); the
 * date, time and zone validation codes and -6146 for a zone outside -779..840 are
 * returned unpushed. Never reads past len bytes. */
XQ_API int32_t dop_from_msg(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint16_t len,
                            dop_data* d, const ntype* t, int32_t empty_is_null);

/* ================================================================ operand arithmetic
 *
 * In place on the left operand (division: into the INT operand out). The result
 * state is the AND of the two state words; a value is computed only when it is not
 * 0. Codes (not pushed): -6102 out of range (also a quotient outside 32 bits and a
 * NaN quotient), -6103 division by zero, -6108 a concatenation over 48 bytes,
 * -2004 a pair of types without the operation, and the decimal, interval and
 * date-time routines' own codes. The left operand of an interval plus a date-time
 * must have room for a date-time node (20 bytes). */
XQ_API int32_t dop_data_add(xqenv* env, dop_data* l, const ntype* lt, const dop_data* r,
                            const ntype* rt);
XQ_API int32_t dop_data_sub(xqenv* env, dop_data* l, const ntype* lt, const dop_data* r,
                            const ntype* rt);
/* The quotient truncated toward zero (integers) or floored (others). */
XQ_API int32_t dop_data_div(xqenv* env, const dop_data* l, const ntype* lt, const dop_data* r,
                            const ntype* rt, dop_data* out);
XQ_API int32_t dop_data_add_int(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_int64(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_float(xqenv* env, dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_double(xqenv* env, dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_dec(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_ivym(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_ivdt(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_add_str(dop_data* l, const dop_data* r);
/* BIGINT l += INT r's value; states untouched. */
XQ_API int32_t dop_data_add_int64_int(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_int(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_int64(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_float(xqenv* env, dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_double(xqenv* env, dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_dec(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_ivym(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_sub_ivdt(dop_data* l, const dop_data* r);
XQ_API int32_t dop_data_div_int(const dop_data* l, const dop_data* r, dop_data* out);
XQ_API int32_t dop_data_div_int64(const dop_data* l, const dop_data* r, dop_data* out);
XQ_API int32_t dop_data_div_float(xqenv* env, const dop_data* l, const dop_data* r, dop_data* out);
XQ_API int32_t dop_data_div_double(xqenv* env, const dop_data* l, const dop_data* r, dop_data* out);
XQ_API int32_t dop_data_div_dec(xqenv* env, const dop_data* l, const dop_data* r, dop_data* out);
XQ_API int32_t dop_data_div_ivym(const dop_data* l, const dop_data* r, dop_data* out);
XQ_API int32_t dop_data_div_ivdt(const dop_data* l, const dop_data* r, dop_data* out);
/* 1 when both are NaN or they are equal. */
XQ_API int32_t float_eq(float a, float b);
XQ_API int32_t double_eq(double a, double b);
/* 1 for codes 441 to 444. */
XQ_API int32_t dop_lea_need_rt_cls(int16_t code);

/* Intermediate form: the value without its state at the start of out (a string
 * node deep-copied from m, the fixed-width value, or the object layout of 119).
 * REQUIRES: out holds 88 bytes. Failures pushed under the function's name; a type
 * without a form: nothing written (to) or -543 logged (from, null_from). */
XQ_API int32_t dop_to_imd(xqenv* env, rt_memobj* m, const dop_data* d, uint16_t type, void* out);
XQ_API int32_t dop_from_imd(xqenv* env, rt_memobj* m, dop_data* d, uint16_t type, const void* in);
XQ_API int32_t dop_null_from_imd(xqenv* env, void* spare, dop_data* d, uint16_t type);
/* The value's text, zero-terminated ("NULL"; strings cut to 125 bytes and ".." from
 * 129 on; REAL "%1.7E", DOUBLE "%1.15E"; binaries as hex of at most 48 bytes).
 * REQUIRES: out holds 130 bytes, and len_hint bytes for decimals. */
XQ_API int32_t dop_value_to_str(xqenv* env, uint16_t type, const dop_data* d, char* out,
                                int32_t len_hint);

/* ================================================================ operand casts
 *
 * dop_data_cast_ex: the target's string value is reset (any data it held is not
 * released: pass a target without allocated data), the state copied; NULL-like
 * states (0, 3, 8) end with 0; same-type pairs are assigned; else the target code's
 * function of dop_data_cast_fun_arr runs, and a failure is pushed under
 * "dop_data_cast_ex". Codes: -2004 unsupported source, -2300 bad row id, -6102
 * out of range (also REAL or DOUBLE into an integer when NaN or out of range, and an
 * integer into a BINARY shorter than its width unless the dropped bytes only repeat
 * the sign), -6105 / -6119 source type mismatch, -6111 text too long for its
 * target, -6120 no cast into the target (codes 4, 20, 21, 24, 25, 29, above 29, and
 * the zone types without the host's slot 23), -14300 vector dimensions, -503.
 * String, binary and LOB data of the target come from m. */
typedef int32_t (*dop_cast_fun)(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                const dop_data* src, dop_data* dst);
#define DOP_CAST_N_TARGETS 30
XQ_API extern const dop_cast_fun dop_data_cast_fun_arr[DOP_CAST_N_TARGETS];
/* Host slots of the casts: 23 the zone types (a dop_cast_fun), 37 and 38 the vector
 * form of BLOB. */
#define DTA_HOOK_CAST_TZ 23
#define DTA_HOOK_VEC_TO_BLOB 37
#define DTA_HOOK_VEC_FROM_TEXT 38
typedef int32_t (*dta_hook_vec_from_text_fn)(xqenv* env, rt_memobj* m, const char* text,
                                             uint32_t len, int32_t zero, uint32_t format,
                                             uint32_t kind, void** vec);
typedef int32_t (*dta_hook_vec_to_blob_fn)(xqenv* env, rt_memobj* m, const void* vec, dop_data* dst,
                                           uint32_t kind);
XQ_API int32_t dop_data_cast_ex(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                const dop_data* src, dop_data* dst);
/* 1 when the types are the same or the target's code has a cast function. */
XQ_API int32_t dop_data_can_cast(xqenv* env, const ntype* src_t, const ntype* dst_t);
/* Integers, REAL and DOUBLE only, without the table; -6102 and -2004 pushed under
 * "dop_data_cast"; a source not listed for its target stores nothing. */
XQ_API int32_t dop_data_cast(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                             const dop_data* src, dop_data* dst);
/* The low min(w, t) bytes of v, most significant first, into out; -6102 for w of 9
 * or more. REQUIRES: out holds min(w, t) bytes. */
XQ_API int32_t bin_from_int_low(uint8_t* out, uint16_t w, uint16_t t, int64_t v);
XQ_API int32_t dop_data_cast_str(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                 const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_bit(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                 const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_tinyint(xqenv* env, rt_memobj* m, const ntype* src_t,
                                     const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_smallint(xqenv* env, rt_memobj* m, const ntype* src_t,
                                      const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_int(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                 const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_int64(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                   const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_xdec(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                  const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_float(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                   const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_double(xqenv* env, rt_memobj* m, const ntype* src_t,
                                    const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_blob(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                  const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_boolean(xqenv* env, rt_memobj* m, const ntype* src_t,
                                     const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_date(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                  const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_time(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                  const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_datetime(xqenv* env, rt_memobj* m, const ntype* src_t,
                                      const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_binary(xqenv* env, rt_memobj* m, const ntype* src_t,
                                    const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_clob(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                  const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_datetime_tz(xqenv* env, rt_memobj* m, const ntype* src_t,
                                         const ntype* dst_t, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_data_cast_rowid(xqenv* env, rt_memobj* m, const ntype* src_t, const ntype* dst_t,
                                   const dop_data* src, dop_data* dst);

/* ================================================================ bp form
 *
 * The value alone, by type code: CHAR-like codes (0-2, 100) a u16 blank count and
 * the bytes; numbers in host order; decimals their record bytes; date-times their
 * record forms; binaries their bytes; row ids 12 big-endian bytes; 101-110 a
 * day-time interval (six u32), 111-113 a year-month interval (three u32); any other
 * code nothing. */
/* Writes the value; a decimal whose record length is 22 or more is first set to
 * zero in d. Returns the length, equal to dop_data_pack_calc_size_for_bp. */
XQ_API uint16_t dop_data_pack_for_bp(uint8_t* buf, dop_data* d, uint16_t type);
XQ_API uint16_t dop_data_pack_calc_size_for_bp(const dop_data* d, uint16_t type);
/* A string or binary value shortened to total bytes: its head, "...", its tail
 * (CHAR codes: the blank count first, inside total). 0 for other codes, and when
 * total is not below the value or leaves no room for "...". */
XQ_API uint32_t dop_data_pack_tail_for_bp(uint8_t* buf, const dop_data* d, uint16_t type,
                                          int32_t total);
/* 1 for an empty CHAR-like value without blanks or an empty binary. */
XQ_API int32_t dop_data_without_alen(uint16_t type, const dop_data* d);
/* The display text of a bp value of len bytes into text (zero-terminated except for
 * character values), its length into *text_len and a character value's blank count
 * into *blanks. The length must match the type: -6128 numbers, -6118 date-times,
 * -6111 decimals, characters and binaries, -2300 row ids, -6115 intervals; values
 * out of range -6102, bad dates and times their validation code then -6118, bad
 * intervals their code or -6115 (pushed under "dop_data_unpack_for_bp").
 * REQUIRES: text holds len bytes for character values, 2 x len + 1 for binaries,
 * 129 bytes otherwise. */
XQ_API int32_t dop_data_unpack_for_bp(xqenv* env, void* spare, const uint8_t* bytes, uint16_t type,
                                      int32_t len, char* text, int32_t* text_len, int32_t* blanks);

/* ================================================================ range bounds
 *
 * An index range scan's bound of an INT, BIGINT or REAL column from a wider constant:
 * the target's state 1 with its value when a bound exists, state 0 when no value of
 * the type satisfies the condition. Names: dop_cvt_for_<condition>_<source>_to_
 * <result condition>_<target>, conditions e, l, le, g, ge. Inequalities take the
 * decimal truncated toward zero, for which the +-1 moves are exact (x < 3.7 gives
 * x <= 3); beyond the type's range the open side gives MIN or MAX. Each returns the
 * last status met; callers read the target's state. */
XQ_API int32_t dop_cvt_for_e_float_to_e_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_e_double_to_e_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_e_dec_to_e_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_e_dec_to_e_int64(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_e_int64_to_e_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_e_dec_to_e_float(xqenv* env, const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_e_double_to_e_float(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_l_dec_to_le_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_l_dec_to_le_int64(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_le_dec_to_le_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_le_dec_to_le_int64(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_g_dec_to_ge_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_g_dec_to_ge_int64(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_ge_dec_to_ge_int(const dop_data* src, dop_data* dst);
XQ_API int32_t dop_cvt_for_ge_dec_to_ge_int64(const dop_data* src, dop_data* dst);

/* ================================================================ value positions
 *
 * (value - lower) / (upper - lower) in the type's own arithmetic, as a double: below
 * 0.0 under the lower bound, above 1.0 over the upper one (strings stop at 1.0). A
 * zero span gives 1.0, and so does an overflowing or NaN difference of REAL and
 * DOUBLE values. Strings compare their first 20 bytes (ASCII case folded when
 * GLOBAL_STR_CASE_SENSITIVE is 0), binaries the same bytes unfolded. States are not
 * examined; nothing is reported. */
typedef double (*dta_cmp_percent_fun)(xqenv* env, const dop_data* lo, const dop_data* v,
                                      const dop_data* hi);
#define DTA_CMP_PERCENT_TYPES 30
XQ_API extern const dta_cmp_percent_fun dta_cmp_percent_fun_cluster[DTA_CMP_PERCENT_TYPES];
/* The slot of a type code; null for codes of 30 and above and for BLOB, CLOB, ROWID. */
XQ_API dta_cmp_percent_fun dta_cmp_percent_fun_search(uint16_t type);
XQ_API double dta_cmp_percent_str(xqenv* env, const dop_data* lo, const dop_data* v,
                                  const dop_data* hi);
XQ_API double dta_cmp_percent_int(xqenv* env, const dop_data* lo, const dop_data* v,
                                  const dop_data* hi);
XQ_API double dta_cmp_percent_int64(xqenv* env, const dop_data* lo, const dop_data* v,
                                    const dop_data* hi);
XQ_API double dta_cmp_percent_dec(xqenv* env, const dop_data* lo, const dop_data* v,
                                  const dop_data* hi);
XQ_API double dta_cmp_percent_float(xqenv* env, const dop_data* lo, const dop_data* v,
                                    const dop_data* hi);
XQ_API double dta_cmp_percent_double(xqenv* env, const dop_data* lo, const dop_data* v,
                                     const dop_data* hi);
XQ_API double dta_cmp_percent_date(xqenv* env, const dop_data* lo, const dop_data* v,
                                   const dop_data* hi);
XQ_API double dta_cmp_percent_time(xqenv* env, const dop_data* lo, const dop_data* v,
                                   const dop_data* hi);
XQ_API double dta_cmp_percent_timestamp(xqenv* env, const dop_data* lo, const dop_data* v,
                                        const dop_data* hi);
XQ_API double dta_cmp_percent_bin(xqenv* env, const dop_data* lo, const dop_data* v,
                                  const dop_data* hi);
XQ_API double dta_cmp_percent_ivym(xqenv* env, const dop_data* lo, const dop_data* v,
                                   const dop_data* hi);
XQ_API double dta_cmp_percent_ivdt(xqenv* env, const dop_data* lo, const dop_data* v,
                                   const dop_data* hi);

XQ_EXTERN_C_END

#endif
