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

/* ================================================================ hash operators
 *
 * Building blocks of the server's hash join, hash aggregation and hash distinct on
 * batches of rows. The executor's records below carry only the fields these
 * functions read; the executor owns them. Row folds are u32 arrays, one word a block
 * row; further keys combine as out x 16777619 XOR next. Batches of at most 1,000 rows
 * fold with a scratch array on the stack, larger ones take one from the memory
 * object (-503 when it cannot be had). A column fold's negative code ends a fold at
 * that key: out keeps the combination of the earlier keys. */
typedef struct bdta3 bdta3;
typedef struct mem_heap mem_heap;
typedef struct os_mutex2 os_mutex2;

/* A key of a hash operator: a column of the child's block (computed 0) or a value of
 * the operator's own computed-key block (computed non-zero). */
typedef struct hc_key_ent {
    int16_t computed;
    uint16_t col;
} hc_key_ent;

/* A bloom filter fed by the fold of one key column, found through host slot 32. */
typedef struct hc_bf_desc {
    uint16_t col;
    uint32_t id1;
    uint32_t id2;
} hc_bf_desc;

/* The host's filter object: its first word goes to slot 31, in_use is non-zero
 * while the filter is used, and mutex guards each insertion. */
typedef struct hc_bf {
    void* first;
    uint32_t in_use;
    os_mutex2* mutex;
} hc_bf;

/* Host slots of the bloom filters: 31 inserts a fold (filter's first word, fold); 32
 * finds a filter (execution context, id1, id2) -> filter or null; 33 is told the
 * tick noted before the insertions; 34 is told the fold's elapsed microseconds. */
#define DTA_HOOK_BF_INSERT 31
#define DTA_HOOK_BF_FIND 32
#define DTA_HOOK_BF_DONE 33
#define DTA_HOOK_BF_ELAPSED 34
typedef struct hc_exec_ctx hc_exec_ctx;
typedef void (*dta_hook_bf_insert_fn)(void* first, uint32_t fold);
typedef hc_bf* (*dta_hook_bf_find_fn)(hc_exec_ctx* ctx, uint32_t id1, uint32_t id2);
typedef void (*dta_hook_bf_done_fn)(hc_bf* bf, uint64_t tick);
typedef void (*dta_hook_bf_elapsed_fn)(hc_bf* bf, uint64_t usec);

struct hc_exec_ctx {
    xqenv* env;
    rt_memobj* mem;
    uint32_t rows_per_blk;
    uint32_t init_buf_mb; /* initial hash-buffer size */
    uint32_t max_buf_mb; /* largest hash-buffer size */
};

typedef struct hc_op_desc {
    uint16_t kind_word; /* 46 and 48 with first type 53: the plan follows the estimate */
    uint16_t n_types;
    const int16_t* types;
    uint16_t n_out; /* output columns: side 'L' or 'R' and source column each */
    const char* out_side;
    const uint16_t* out_src;
    uint16_t n_keys;
    const int16_t* key_types;
    const int16_t* key_types2; /* the two INTEGER keys of the optimizer's forms */
    const hc_key_ent* keys_a;
    const hc_key_ent* keys_b;
    hc_key_ent keys_opt[2];
    const bfd_fold_fun* folds; /* one per key, both sides */
    const int16_t* null_equ; /* per key, or null: NULL keys of a position match */
    uint16_t n_bf; /* kinds 199 and 227 */
    const hc_bf_desc* bfs;
    uint8_t spread_null; /* kind 251 */
    uint8_t own_right; /* kind 252: its own right block is the right side */
} hc_op_desc;

typedef struct hc_child {
    bdta3* blk;
    uint64_t est_rows;
} hc_child;

typedef struct hc_op {
    uint16_t kind;
    hc_exec_ctx* ctx;
    const hc_op_desc* desc;
    bdta3* out;
    bdta3* computed; /* the operator's own block of computed key values */
    hc_child left;
    hc_child right;
    bdta3* own_left; /* kind 252 */
    bdta3* own_right;
} hc_op;

/* A stored hash item: flags first, the row data holding its key operands at the
 * offsets of a per-key table. Probed: flag bits 4-7 all set. */
typedef struct hc_item {
    uint32_t flags;
    uint8_t* row;
} hc_item;

typedef struct hc_hash_buf_info {
    uint32_t init_rows;
    uint32_t row_bytes;
    uint64_t used_rows;
    uint64_t max_rows;
    double size_mb;
} hc_hash_buf_info;

/* ---- key comparison: 0 all keys equal, else the first non-zero comparer result;
 * 2 at once for a NULL (state 0 or 8) where the form tests NULLs ---- */
XQ_API int32_t hc_item_is_probed(const hc_item* item);
XQ_API int32_t hc_mini_item_cmp_for_key(xqenv* env, const hc_item* item, uint16_t first, uint16_t n,
                                        const uint16_t* offs, dop_data* const* probe,
                                        const dta_cmp_fun* cmps);
XQ_API int32_t hc_item_mini_cmp_mini(xqenv* env, const hc_item* a, const hc_item* b, uint16_t n,
                                     const uint16_t* offs, const dta_cmp_fun* cmps);
XQ_API int32_t hc_item_item_cmp_for_key(xqenv* env, const hc_item* a, const hc_item* b, uint16_t n,
                                        uint16_t first, const uint16_t* offs,
                                        const dta_cmp_fun* cmps);
XQ_API int32_t hc_data_cmp(xqenv* env, uint16_t n, dop_data* const* l, dop_data* const* r,
                           const dta_cmp_fun* cmps);
/* Two NULLs count as equal; one NULL gives 2. */
XQ_API int32_t hc_data_cmp_null_equ(xqenv* env, uint16_t n, dop_data* const* l, dop_data* const* r,
                                    const dta_cmp_fun* cmps);

/* ---- batch folds ---- */
/* The listed key columns of b (all its columns, count equal to its column count,
 * without a list) folded into out; *code 0 or the failure (-503, a fold's code,
 * -6119 for a key list that does not fit the block). Nothing pushed. */
XQ_API uint32_t* hc_batch_calc_fold(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n,
                                    const uint16_t* cols, const bfd_fold_fun* folds, uint32_t* out,
                                    int32_t* code);
/* Further key k combines as out XOR next XOR k. */
XQ_API uint32_t* hc_batch_calc_fold_xor(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n,
                                        const uint16_t* cols, const bfd_fold_fun* folds,
                                        uint32_t* out, int32_t* code);
/* The keys of the operator's side ('L'/'l' or any other character for R) folded into
 * out; failures pushed under each routine's name (-503 unpushed). */
XQ_API int32_t hc_batch_calc_child_fold(hc_op* op, uint32_t* out, char side);
/* The same marking NULL-key rows in flags (1 byte a row, 10,000 bytes; blocks of more
 * than 10,000 rows are refused with -6102 before anything is written); *any 1 when
 * some row was marked. Without flags: hc_batch_calc_child_fold. */
XQ_API int32_t hc_batch_calc_child_fold_and_mark_key_null_flag(hc_op* op, uint32_t* out, char side,
                                                               int32_t* any, uint8_t* flags);
/* FNV-1a over the bytes of each further key's fold; with sel, the rows whose keys are
 * not NULL (or match as NULLs) are selected into sel and *n_sel. */
XQ_API int32_t hc_batch_calc_child_fnv1a_fold(hc_op* op, uint32_t* out, char side, uint32_t* sel,
                                              uint32_t* n_sel);
/* The fold feeding the bloom filters of each key column (kinds 199 and 227). */
XQ_API int32_t hc_batch_calc_child_fold_and_bf(hc_op* op, uint32_t* out, char side);
/* NULL rows folding to 0 take their row number, so they spread over the buckets. */
XQ_API void hc_batch_calc_child_fold_for_null_random_opt(const bdta3_col* col, uint32_t* folds,
                                                         uint32_t rows);
XQ_API void hc_set_all_selector(uint32_t rows, uint32_t* sel, uint32_t* n);
XQ_API void hc_set_all_not_null_selector(uint32_t rows, const uint8_t* bytes,
                                         const uint16_t* row_sel, uint32_t* sel, uint32_t* n);

/* ---- keys ---- */
XQ_API void hc_get_key_info(const hc_op* op, uint16_t* n, const hc_key_ent** keys,
                            const int16_t** types);
XQ_API void hc_get_r_key_info(const hc_op* op, uint16_t* n, const hc_key_ent** keys,
                              const int16_t** types);
XQ_API void hc_get_key_info_for_opt(uint16_t first, uint16_t* n, hc_key_ent* keys, int16_t* types);
/* Key blocks borrow the key columns (attach); only computed keys get their own data.
 * Null when the block cannot be made. */
XQ_API bdta3* hc_create_key(hc_op* op, char side);
XQ_API bdta3* hc_create_key_with_dhhj(hc_op* op, char side, bdta3* b);
XQ_API void hc_right_key_reattach_right_child(hc_op* op, bdta3* key);
XQ_API void hc_right_key_reattach_right_child_with_bdta(hc_op* op, char side, bdta3* key, bdta3* b);
/* Output columns of a side attached to the output block with the selector arrays of
 * sels (rows-per-block entries each, one per attached column). */
XQ_API void hc_bdta_reattach_right_child(hc_op* op, uint16_t* sels);
XQ_API void hc_bdta_reattach_right_child_with_rbdta(hc_op* op, uint16_t* sels, bdta3* right);
XQ_API void hc_bdta_reattach_left_child(hc_op* op, uint16_t* sels, bdta3* left);
XQ_API int32_t hc_create_blk_key(rt_memobj* m, hc_op* op, uint32_t cap, bdta3* src, bdta3** key);
XQ_API int32_t hc_create_blk_key_for_opt(rt_memobj* m, hc_op* op, uint32_t cap, bdta3* src,
                                         bdta3** key);
/* The block's columns plus two INTEGER columns of cap rows; null for more than 4,094
 * columns or without memory. */
XQ_API bdta3* hc_envelop_child_bdta_for_opt(xqenv* env, rt_memobj* m, bdta3* b, uint32_t cap);
XQ_API int32_t hc_set_key_null_equ_flag(xqenv* env, mem_heap* heap, const int16_t* flags,
                                        uint16_t n, int16_t** copy, int16_t* any);
XQ_API int32_t hc_free_null_coldata_if_necessary(xqenv* env, rt_memobj* m, hc_hash_buf_info* plan,
                                                 bdta3* b);

/* ---- build-side buffer ---- */
XQ_API void hc_hash_buf_info_init(const hc_op* op, const bdta3* row, hc_hash_buf_info* plan,
                                  int32_t cap_flag);
XQ_API int32_t hc_left_buf_is_full(const hc_hash_buf_info* plan, const bdta3* b);
XQ_API int32_t hc_blk_is_not_full(const uint32_t* cap, const bdta3* b, const bdta3* other);
/* src's rows appended to the buffer (made for cap rows when null); null on any
 * failure (a buffer made here is then freed). */
XQ_API bdta3* hc_left_bdta_get(xqenv* env, rt_memobj* m, uint32_t cap, const bdta3* src,
                               bdta3* buf);
XQ_API bdta3* hc_left_bdta_get_for_opt(xqenv* env, rt_memobj* m, uint32_t cap, const bdta3* src,
                                       bdta3* buf, const int32_t* extra1, const int32_t* extra2,
                                       const uint32_t* rows, uint32_t n_rows);

/* ---- process-wide hash memory, in megabytes; each account under its mutex. A grant
 * is made only while the used amount plus the request stays below the limit; frees
 * never take an account below 0 ---- */
XQ_API void hc_init_hj_buf(uint32_t limit);
XQ_API void hc_update_hj_buf(uint32_t limit);
XQ_API void hc_destroy_hj_buf(void);
XQ_API int32_t hc_alloc_global_hj_buf(int32_t account, double size);
XQ_API void hc_free_global_hj_buf(int32_t account, double size);
XQ_API int32_t hc_alloc_global_hj_buf_for_hash_table(uint32_t slots);
XQ_API void hc_free_global_hj_buf_for_hash_table(uint32_t slots);
XQ_API int32_t hc_alloc_global_hj_buf_for_hash_table5(uint32_t slots);
XQ_API void hc_free_global_hj_buf_for_hash_table5(uint32_t slots);
XQ_API void hc_get_global_hj_used_size(double* account0, double* account1);
XQ_API void hc_get_global_hj_info(uint32_t* limit, uint32_t* account0);
XQ_API void hc_init_hagr_buf(uint32_t limit);
XQ_API void hc_update_hagr_buf(uint32_t limit);
XQ_API void hc_destroy_hagr_buf(void);
XQ_API int32_t hc_alloc_global_hagr_buf(double size);
XQ_API void hc_free_global_hagr_buf(double size);
XQ_API int32_t hc_alloc_global_hagr_buf_for_hash_table6(uint32_t slots);
XQ_API void hc_free_global_hagr_buf_for_hash_table6(uint32_t slots);
XQ_API double hc_get_global_hagr_used_size(void);
XQ_API void hc_get_global_hagr_info(uint32_t* limit, uint32_t* used);
/* Option bits of a hash-aggregation compare mode: bits 0, 2 and 3. */
XQ_API int32_t hc_cmp_is_opt_for_grp_disintct(uint32_t mode);
XQ_API int32_t hc_cmp_is_opt_for_grp(uint32_t mode);
XQ_API int32_t hc_cmp_is_opt_for_disintct(uint32_t mode);

XQ_EXTERN_C_END

#endif
