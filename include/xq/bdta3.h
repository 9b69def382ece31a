/* Batch data blocks in memory: a batch of rows held column by column. One block
 * allocation holds the header, the type codes and the column slots; each column has
 * its column data (state bytes behind a fixed header) and a value array. String
 * columns keep 16-byte cells followed by 48 bytes of local string space per row. */
#ifndef XQ_BDTA3_H
#define XQ_BDTA3_H

#include "xq/export.h"

#include <stdint.h>
#include <stdio.h>

#include "xq/dta.h"
#include "xq/mem.h"
#include "xq/os.h"

XQ_EXTERN_C_BEGIN

/* Fields added behind the first ones start at zero in C++ brace initialisation, so
 * that records built field by field from their leading members stay complete. */
#ifdef __cplusplus
#define BDTA3_ZERO = {}
#else
#define BDTA3_ZERO
#endif

/* One cell: len bytes at data, without the trailing blanks (0x20) that belong to
 * the value; n_blanks counts those (0 for binary, LOB and BFILE cells). */
typedef struct bdta3_colstr {
    int32_t len;
    int32_t n_blanks;
    char* data;
} bdta3_colstr;

typedef struct bdta3_col bdta3_col;
/* The row's cell through the slot's row selector; null for a NULL or other
 * no-value row (any row when the slot's all_not_null is 1). */
typedef void* (*bdta3_cell_ptr_fn)(const bdta3_col* col, uint32_t row);
/* Reads logical row into the operand (state word and value). */
typedef int32_t (*bdta3_get_fn)(xqenv* env, rt_memobj* m, const bdta3_col* col, uint32_t row,
                                dop_data* out);
/* Writes physical row from the operand (state byte and cell). */
typedef int32_t (*bdta3_set_fn)(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                const dop_data* in);
/* Copies n cells: source row start + i (or seq[start + i]) through the source's row
 * selector into target row dst_start + i. */
typedef int32_t (*bdta3_cpy_fn)(xqenv* env, rt_memobj* m, const bdta3_col* src, uint32_t src_start,
                                bdta3_col* dst, uint32_t dst_start, const uint32_t* seq,
                                uint32_t n);

/* One row of the column-type function table; the row identifies a column's kind. */
typedef struct bdta3_coldata_funs {
    uint16_t width; /* bytes of one value */
    bdta3_cell_ptr_fn cell_ptr; /* the kind's addr member */
    bdta3_get_fn get BDTA3_ZERO;
    bdta3_set_fn set BDTA3_ZERO;
    bdta3_cpy_fn cpy BDTA3_ZERO;
} bdta3_coldata_funs;

#define BDTA3_N_FUNS 12
/* Rows: int, int64, str, dec, float, double, datetime, ivym, ivdt, rowid, bt_p, mvcc. */
XQ_API extern const bdta3_coldata_funs g_coldata_funs[BDTA3_N_FUNS];

#define BDTA3_STR_CELL 16u /* bytes of a string cell */
#define BDTA3_STR_LOCAL 48u /* local string space per row */
#define BDTA3_STR_ROW 64u /* cell plus local space */
#define BDTA3_FLDR_SPACE 1024u /* local space of a loader column */

typedef struct bdta3_coldata {
    const bdta3_coldata_funs* funs; /* null for a type code without a row */
    uint8_t* states; /* one per row: 0 NULL, 1 value, 2 catch-all bound, 3, 5, 6, 8 */
    void* values; /* capacity x width; strings capacity x 64 */
    uint32_t capacity BDTA3_ZERO;
    uint32_t space_used BDTA3_ZERO; /* next free local byte, from values; 0 unless a
                                     * string column */
    uint32_t space_end BDTA3_ZERO; /* bytes of the value array; 0 unless a string column */
    uint32_t space_freed BDTA3_ZERO; /* local bytes given back by single-row releases */
    uint32_t space_start BDTA3_ZERO; /* first local byte (capacity x 16) */
    uint8_t recreated BDTA3_ZERO; /* 1: made by bdta3_col_data_recreate */
    uint8_t values_lent BDTA3_ZERO; /* 1: a shell whose value array belongs to the
                                     * caller; it is never freed with the column */
} bdta3_coldata;

struct bdta3_col {
    uint32_t all_not_null; /* 1: no NULL rows */
    uint32_t attached; /* 1: the column data is borrowed */
    uint16_t* row_sel; /* null: row i is row i */
    bdta3_coldata* data;
};

typedef struct bdta3 {
    uint16_t n_cols;
    uint32_t n_rows;
    int16_t* types; /* server type codes */
    bdta3_col* cols;
    int32_t flags; /* 0 at creation and after a clear */
} bdta3;

/* Column data made for one owner and freed together: 512 direct entries, then a
 * doubly linked overflow list. */
#define BDTA3_REG_DIRECT 512
typedef struct bdta3_reg_node {
    bdta3_coldata* data;
    void* reserved; /* kept null */
    struct bdta3_reg_node* prev;
    struct bdta3_reg_node* next;
} bdta3_reg_node;

typedef struct bdta3_reginfo {
    uint16_t n_direct;
    bdta3_coldata* direct[BDTA3_REG_DIRECT];
    int32_t n_nodes;
    bdta3_reg_node* first;
    bdta3_reg_node* last;
} bdta3_reginfo;

/* The owner of a registry: the environment and the memory object the column data
 * came from. */
typedef struct bdta3_reg_owner {
    xqenv* env;
    rt_memobj* memobj;
} bdta3_reg_owner;

/* ---------------------------------------------------------------- blocks */
XQ_API bdta3* bdta3_create_ex(xqenv* env, rt_memobj* m, uint16_t n_cols, const uint16_t* types,
                              const char* file, int32_t line);
XQ_API bdta3* bdta3_create_without_zero_cols(xqenv* env, rt_memobj* m, uint16_t n_cols,
                                             const uint16_t* types);
/* Null when any column cannot be made; what was made is given back first. */
XQ_API bdta3* bdta3_create_with_col_data_ex(xqenv* env, rt_memobj* m, uint16_t n_cols,
                                            const uint16_t* types, uint32_t capacity,
                                            const char* file, int32_t line);
XQ_API void bdta3_free2(xqenv* env, rt_memobj* m, bdta3* b);
XQ_API void bdta3_free(xqenv* env, rt_memobj* m, bdta3* b);
XQ_API void bdta3_clear(xqenv* env, rt_memobj* m, bdta3* b);
XQ_API void bdta3_delete_last_row(xqenv* env, rt_memobj* m, bdta3* b);
XQ_API int32_t bdta3_is_empty(const bdta3* b);
XQ_API int32_t bdta3_is_full(const bdta3* b, uint32_t limit);
XQ_API int32_t bdta3_has_attach_col(const bdta3* b);
XQ_API uint32_t bdta3_calc_single_row_size(const bdta3* b);
XQ_API uint32_t bdta3_calc_size(const bdta3* b);

/* ---------------------------------------------------------------- column data */
XQ_API int32_t bdta3_col_data_create_low(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                                         uint32_t capacity);
XQ_API int32_t bdta3_col_data_create_low2(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                                          uint32_t capacity);
XQ_API int32_t bdta3_col_data_create_for_fldr(xqenv* env, rt_memobj* m, bdta3_col* col,
                                              uint16_t type, uint32_t capacity);
XQ_API int32_t bdta3_col_data_create(xqenv* env, rt_memobj* m, bdta3_reginfo* reg, bdta3_col* col,
                                     uint16_t type, uint32_t capacity);
XQ_API int32_t bdta3_col_data_recreate(xqenv* env, rt_memobj* m, bdta3_reginfo* reg, bdta3_col* col,
                                       uint16_t type, uint32_t capacity);
/* Stops the process when the borrowed data does not fit types[i]. */
XQ_API bdta3_col* bdta3_col_attach(bdta3* b, uint16_t i, const bdta3_col* src, uint16_t* row_sel);
XQ_API int32_t bdta3_col_datatype_is_valid(const bdta3_col* col, uint16_t type);
XQ_API void bdta3_coldata_free(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t rows);
XQ_API void bdta3_coldata_str_free(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t rows);
XQ_API void bdta3_coldata_dealloc(bdta3_reg_owner* owner, bdta3_coldata* d);
XQ_API void bdta3_reginfo_free(bdta3_reg_owner* owner, bdta3_reginfo* reg);

/* ---------------------------------------------------------------- string space */
XQ_API char* bdta3_col_space_alloc(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t n);
XQ_API void bdta3_col_space_free(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t row);
XQ_API void bdta3_row_space_free(xqenv* env, rt_memobj* m, bdta3* b, uint32_t row);
XQ_API int32_t bdta3_str_is_in_local(const bdta3_coldata* d, const void* p);
XQ_API void bdta3_col_clear_ex(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t start,
                               uint32_t n);

/* ---------------------------------------------------------------- cells */
#define BDTA3_KIND_DECL(k)                                                                         \
    XQ_API int32_t bdta3_get_##k(xqenv* env, rt_memobj* m, const bdta3_col* col, uint32_t row,     \
                                 dop_data* out);                                                   \
    XQ_API int32_t bdta3_set_##k(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,           \
                                 const dop_data* in);                                              \
    XQ_API int32_t bdta3_cpy_##k(xqenv* env, rt_memobj* m, const bdta3_col* src,                   \
                                 uint32_t src_start, bdta3_col* dst, uint32_t dst_start,           \
                                 const uint32_t* seq, uint32_t n);                                 \
    XQ_API void* bdta3_ptr_##k(const bdta3_col* col, uint32_t row);
BDTA3_KIND_DECL(int)
BDTA3_KIND_DECL(int64)
BDTA3_KIND_DECL(str)
BDTA3_KIND_DECL(dec)
BDTA3_KIND_DECL(float)
BDTA3_KIND_DECL(double)
BDTA3_KIND_DECL(datetime)
BDTA3_KIND_DECL(ivym)
BDTA3_KIND_DECL(ivdt)
BDTA3_KIND_DECL(rowid)
BDTA3_KIND_DECL(bt_p)
BDTA3_KIND_DECL(mvcc)
#undef BDTA3_KIND_DECL

/* A string cell read without allocating: long text is referenced. */
XQ_API int32_t bdta3_get_str2(const bdta3_col* col, uint32_t row, dop_data* out);
XQ_API int32_t bdta3_put_fld_data(xqenv* env, bdta3* b, const dop_data* in, rt_memobj* m,
                                  uint32_t row, uint16_t col);
XQ_API int32_t bdta3_col_put_fld_data(xqenv* env, bdta3_col* col, const dop_data* in, rt_memobj* m,
                                      uint32_t row);
XQ_API void* bdta3_get_fld_ptr(const bdta3* b, uint32_t row, uint16_t col);
XQ_API void* bdta3_col_get_fld_ptr(const bdta3_col* col, uint32_t row);
/* A cell as an operand. A text longer than the inline length is copied into m
 * (owned by the caller then, out->s.memobj = m): with m null such a cell gives
 * -6803 (pushed) and the empty text; bdta3_get_str2 references it instead. */
XQ_API int32_t bdta3_get_fld_data(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out,
                                  uint32_t row, uint16_t col);
XQ_API dop_data* bdta3_get_fld_data2(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out,
                                     uint32_t row, uint16_t col);
XQ_API dop_data* bdta3_col_get_fld_data2(xqenv* env, const bdta3_col* col, dop_data* out,
                                         uint32_t row);
XQ_API dop_data* bdta3_get_str_data_with_max_len(xqenv* env, const bdta3* b, rt_memobj* m,
                                                 dop_data* out, uint32_t row, uint16_t col);
XQ_API int32_t bdta3_cpy_fld_data(xqenv* env, rt_memobj* m, const bdta3_col* src, uint32_t src_row,
                                  bdta3* b, uint32_t dst_row, uint16_t col);
XQ_API void bdta3_set_int_with_arr(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t start,
                                   const uint32_t* index, uint32_t n, const int32_t* values);
XQ_API void bdta3_scatter_set_int_with_arr(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t start,
                                           const uint32_t* index, uint32_t n,
                                           const int32_t* values);

/* ---------------------------------------------------------------- string cells */
XQ_API int32_t bdta3_col_assign_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                    const char* bytes, int32_t len, int32_t blanks);
XQ_API int32_t bdta3_col_assign_str_for_unpack(xqenv* env, rt_memobj* m, bdta3_col* col,
                                               uint32_t row, const char* bytes, int32_t len,
                                               int32_t blanks);
XQ_API int32_t bdta3_col_assign_str_integrated(xqenv* env, rt_memobj* m, int32_t mode,
                                               bdta3_col* col, uint32_t row, const char* bytes,
                                               int32_t len, int32_t blanks);
XQ_API int32_t bdta3_col_assign_bin(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                    const char* bytes, uint32_t len);
XQ_API int32_t bdta3_col_assign_bin_for_unpack(xqenv* env, rt_memobj* m, bdta3_col* col,
                                               uint32_t row, const char* bytes, uint32_t len);
XQ_API int32_t bdta3_col_assign_text(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                     const char* bytes, uint32_t len);
XQ_API char* bdta3_colstr_assign_without_value(xqenv* env, rt_memobj* m, bdta3_coldata* d,
                                               uint32_t row, int32_t len, int32_t blanks);
XQ_API int32_t bdta3_set_str_from_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                      const char* text);
XQ_API int32_t bdta3_set_str_from_str_ex(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                         const char* text, int32_t max_len);
XQ_API int32_t bdta3_set_str_from_str_with_len(xqenv* env, rt_memobj* m, bdta3_col* col,
                                               uint32_t row, const char* bytes, int32_t len);
XQ_API int32_t bdta3_set_str_from_binary(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                         const char* bytes, int32_t len);
XQ_API int32_t bdta3_set_clob_from_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                       const char* text);
XQ_API void bdta3_colstr_trim(bdta3_colstr* cell, uint32_t len);
XQ_API int32_t bdta3_colstr_trim_with_blank(xqenv* env, bdta3_col* col, uint32_t row, uint32_t len,
                                            int32_t extra_blanks);
XQ_API void bdta3_colstr_from_nstr_fast(const nstr* v, bdta3_colstr* cell);
XQ_API void bdta3_colstr_assign_fast(bdta3_colstr* cell, char* data, int32_t len, int32_t blanks);
XQ_API int32_t bdta3_colstr_from_nstr(xqenv* env, rt_memobj* m, const nstr* v, bdta3_colstr* cell);
XQ_API void bdta3_colstr_to_nstr_fast(const bdta3_colstr* cell, nstr* out);
XQ_API int32_t bdta3_colstr_to_bin_for_trv(xqenv* env, rt_memobj* m, const bdta3_colstr* cell,
                                           nstr* v);
XQ_API int32_t bdta3_colstr_to_nstr_for_trv(xqenv* env, rt_memobj* m, const bdta3_colstr* cell,
                                            nstr* v);

/* ---------------------------------------------------------------- comparisons */
typedef int32_t (*bdta3_str_cmp_fn)(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                    uint16_t flags);
XQ_API int32_t bdta3_colstr_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                uint16_t flags);
XQ_API int32_t bdta3_colstr_cmp_with_blank(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                           uint16_t flags);
XQ_API int32_t bdta3_colstr_is_equ(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                   uint16_t flags);
XQ_API int32_t bdta3_colstr_is_equ_cs(const bdta3_colstr* a, const bdta3_colstr* b);
/* The binary ordering in the string-comparer shape (flags unused). */
XQ_API int32_t bdta3_colbin_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                                uint16_t flags);
XQ_API int32_t bdta3_col_bin_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b);
XQ_API int32_t bdta3_col_bin_cmp_fe(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b);
XQ_API bdta3_str_cmp_fn bdta3_get_cmp_str_fun(xqenv* env, uint16_t type_a, uint16_t type_b);
/* 1 when the rows hold equal values in every column (NULL never equal). */
XQ_API int32_t bdat3_row_is_equ(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b,
                                uint32_t row_b, const uint16_t* flags);

/* Internal: the function row of a type code (null when none); the capacity check of
 * the setters, which stops the process on a row at or past the capacity. */
XQ_API const bdta3_coldata_funs* bdta3_funs_for_type(uint16_t type);
XQ_API void bdta3_coldata_check_row(const bdta3_coldata* d, uint32_t row);

/* ================================================================ column services
 *
 * A pool that keeps released column data by kind, column shells around storage the
 * caller supplies, column views moved in windows, values brought to their declared
 * form, whole-block copies and size estimates, and a cell set from a stored field.
 * Failing functions push their code under their own name unless said otherwise. */

typedef struct tuple4 tuple4;

/* One list of cached column data of one kind; nodes are pushed at the head. */
typedef struct bdta3_coldata_list {
    uint32_t count;
    bdta3_reg_node* head;
    bdta3_reg_node* tail;
} bdta3_coldata_list;

/* Released column data cached by kind. Everything (the record, its nodes, the
 * cached columns) lives in memobj, a memory object over a memory pool named
 * "BDTA COLDATA POOL". None of the functions below takes the mutex: a caller that
 * shares a pool between threads holds it around bdta3_coldata_dealloc_low and
 * around taking column data out of the lists. */
typedef struct bdta3_coldata_pool {
    rt_memobj* memobj;
    os_mutex2 mutex; /* only when made for shared use */
    int32_t mutex_created; /* 1: mutex exists */
    int32_t sized; /* 1: made with an explicit size in MiB */
    uint32_t n_free_nodes;
    bdta3_reg_node* free_head;
    bdta3_reg_node* free_tail;
    bdta3_coldata_list lists[BDTA3_N_FUNS]; /* by row of g_coldata_funs */
} bdta3_coldata_pool;

#define BDTA3_POOL_NAME "BDTA COLDATA POOL"
#define BDTA3_POOL_DEFAULT_SIZE 8192u
#define BDTA3_POOL_KEEP_ROOM 1024u /* room memobj must still have to cache a column */

/* A pool of size_mb MiB first and extension blocks (halved down to 1 MiB while the
 * memory pool cannot be made), or of 8,192 bytes tried once for size_mb 0; under
 * the process's shared pool. Null when no attempt succeeds or the size is more than
 * a memory pool can take (MEM_ALLOC_MAX). Nothing is pushed. */
XQ_API bdta3_coldata_pool* bdta3_coldata_pool_create(xqenv* env, int32_t no_mutex,
                                                     uint32_t size_mb);
/* The same with size in bytes, tried once, sized flag 0; the new memory pool's parent
 * is parent's pool when parent is a memory-pool object, else the shared pool (null:
 * the shared pool). */
XQ_API bdta3_coldata_pool* bdta3_coldata_pool_create_low(xqenv* env, rt_memobj* parent,
                                                         int32_t no_mutex, uint32_t size);
/* Frees the mutex and destroys the pool with everything cached. Null is ignored. */
XQ_API void bdta3_coldata_pool_free(xqenv* env, bdta3_coldata_pool* pool);
/* Releases one column's data (allocated from the pool's memory object) into the
 * pool: a string column first gives back its separate strings (rows: the rows to
 * look at, 0 all). When memobj is a memory pool that cannot supply
 * BDTA3_POOL_KEEP_ROOM more bytes, or the data has no kind, it is freed at once;
 * when no list node can be had it stays allocated until the pool goes. Returns 0. */
XQ_API int32_t bdta3_coldata_dealloc_low(xqenv* env, bdta3_coldata_pool* pool, rt_memobj* memobj,
                                         bdta3_coldata* d, uint32_t rows);
/* Column data of capacity rows whose value storage the caller supplies (one block:
 * header and cleared state bytes). String kinds get 16-byte cells and no local
 * string space (every string its own allocation), codes 24, 25 decimal values and
 * 28 row-id values; every other kind leaves values null for the caller to point at
 * an array it owns (never freed with the column). 0; -503 (slot data null when the
 * shell itself failed, else the shell with null values); -7150 for a type code
 * without a kind (119 among them). */
XQ_API int32_t bdta3_col_data_shell_create(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                                           uint32_t capacity);
/* Moves the column's view n rows on: states by n, values by n row widths, the string
 * marks and the capacity down so that they still name the same bytes. Nothing when
 * n passes the capacity. The caller keeps a copy of the column data record and puts
 * it back when the windowed work is done. */
XQ_API void bdta3_col_move_n_rows(bdta3_col* col, uint16_t n);

/* ---------------------------------------------------------------- adjustment */

/* Present rows 0..n-1 brought to the declared form of type: CHAR padded or cut,
 * VARCHAR, character-length and BFILE values checked, BIT to 0 or 1, decimals and
 * times rounded. 0 or the first failing row's code (later rows untouched). */
XQ_API int32_t bdta3_col_adjust_values(xqenv* env, bdta3_col* col, uint32_t n, const ntype* type);
/* The loader-builder form: CHAR, VARCHAR, BINARY and VARBINARY only. */
XQ_API int32_t bdta3_col_adjust_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n,
                                                const ntype* type);
/* Cell rules: 0 or the code (-6108 when the value may not be cut). */
XQ_API int32_t bdta3_adjust_varchar_value(xqenv* env, bdta3_colstr* cell, uint32_t len);
XQ_API int32_t bdta3_adjust_char_value(xqenv* env, bdta3_colstr* cell, uint32_t len);
XQ_API int32_t bdta3_adjust_fix_clen_value(xqenv* env, bdta3_colstr* cell, uint32_t chars);
XQ_API int32_t bdta3_adjust_clen_value(xqenv* env, bdta3_colstr* cell, const ntype* type);
/* k whole characters and e bytes of an incomplete one in the cell's text, limit c. */
XQ_API int32_t bdta3_adjust_clen_value_low(xqenv* env, bdta3_colstr* cell, uint32_t k, uint32_t e,
                                           uint32_t c);
XQ_API int32_t bdta3_adjust_bfile_value(xqenv* env, bdta3_colstr* cell, const ntype* type);
/* Rounds a 13-byte time value in place to prec & 0xFFF fraction digits (below 9). */
XQ_API int32_t bdta3_adjust_time_value(xqenv* env, xqtime* value, uint16_t prec);
XQ_API int32_t bdta3_adjust_fix_char_value_for_bldr(xqenv* env, bdta3_colstr* cell,
                                                    const ntype* type);
XQ_API int32_t bdta3_col_adjust_char_clen_for_bldr(xqenv* env, bdta3_colstr* cell,
                                                   const ntype* type);
XQ_API int32_t bdta3_adjust_fix_bin_value_for_bldr(xqenv* env, bdta3_colstr* cell, uint32_t len);
XQ_API int32_t bdta3_adjust_varbin_value_for_bldr(xqenv* env, bdta3_colstr* cell, uint32_t len);
/* Keeps the first len bytes of the value (text and blanks) and recounts the blanks
 * at their end. -6108 (not pushed) for len above 65,535. */
XQ_API int32_t bdta3_trunc_value(bdta3_colstr* cell, uint32_t len);
/* Column loops: rows through the row selector, NULL rows skipped, stop at the first
 * error. The (first, count) forms visit rows first..first+count-1. */
XQ_API int32_t bdta3_col_adjust_char_values(xqenv* env, bdta3_col* col, uint32_t n, uint32_t len);
XQ_API int32_t bdta3_col_adjust_varchar_values(xqenv* env, bdta3_col* col, uint32_t n,
                                               uint32_t len);
XQ_API int32_t bdta3_col_adjust_time_values(xqenv* env, bdta3_col* col, uint32_t n, uint16_t prec);
XQ_API int32_t bdta3_col_adjust_xdec_values(xqenv* env, bdta3_col* col, uint32_t n, uint32_t prec,
                                            uint32_t scale);
XQ_API int32_t bdta3_col_adjust_bit_values(xqenv* env, bdta3_col* col, uint32_t n);
XQ_API int32_t bdta3_col_adjust_bfile_values(xqenv* env, bdta3_col* col, uint32_t first,
                                             uint32_t count, const ntype* type);
XQ_API int32_t bdta3_col_adjust_clen_values(xqenv* env, bdta3_col* col, uint32_t first,
                                            uint32_t count, const ntype* type);
XQ_API int32_t bdta3_col_adjust_vclen_values(xqenv* env, bdta3_col* col, uint32_t first,
                                             uint32_t count, const ntype* type);
XQ_API int32_t bdta3_col_adjust_fclen_values(xqenv* env, bdta3_col* col, uint32_t first,
                                             uint32_t count, uint32_t chars);
XQ_API int32_t bdta3_col_adjust_fix_char_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n,
                                                         const ntype* type);
XQ_API int32_t bdta3_col_adjust_fix_bin_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n,
                                                        uint32_t len);
XQ_API int32_t bdta3_col_adjust_varbin_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n,
                                                       uint32_t len);

/* ---------------------------------------------------------------- whole blocks */

/* src's rows into dst (same columns, room for them): dst cleared, every column owned
 * and copied, then dst's row count. On failure dst holds 0 rows. */
XQ_API int32_t bdta3_copy(xqenv* env, rt_memobj* m, const bdta3* src, bdta3* dst);
/* A new block of src's columns with capacity rows (at least src's rows) holding a
 * copy of src's rows into *out; on failure the partial clone is freed and *out is
 * untouched. -503, -7150 (a type-119 column), the copy's codes. */
XQ_API int32_t bdta3_clone(xqenv* env, rt_memobj* m, const bdta3* src, bdta3** out,
                           uint32_t capacity);
/* 1 when one of the n listed columns (every column without a list) is BLOB or TEXT. */
XQ_API int32_t bdta3_fields_contain_blob(const bdta3* b, const uint16_t* cols, uint16_t n);
/* Average bytes of a row of a filled block; 0 for no block or no rows, 0xFFFFFFFE
 * when the estimate overflows. */
XQ_API uint32_t bdta3_calc_avg_row_size(const bdta3* b);
/* Rows of n columns of row_size bytes that fit in total bytes (at least 1); 0 for
 * n 0 or no ctx (ctx is only tested). Kinds 5, 11 and 12 add 4 bytes a row. */
XQ_API uint32_t bdta3_calc_rows_by_size(const void* ctx, uint16_t n, uint32_t row_size,
                                        uint64_t total, uint32_t kind);
/* 1 when t1 and t2 belong to one class of interchangeable variable types. */
XQ_API int32_t bdta3_plsql_type_is_same(uint16_t t1, uint16_t t2);
/* bdta3_assign_one_row_by_tuple(_ex) under their exported names. */
XQ_API int32_t bdta3_fill_from_tuple(xqenv* env, rt_memobj* m, const tuple4* t, bdta3* b,
                                     uint32_t row);
XQ_API int32_t bdta3_fill_from_tuple_ex(xqenv* env, rt_memobj* m, const tuple4* t,
                                        const ndct_table* d, bdta3* b, uint32_t row,
                                        uint16_t shift);

/* ---------------------------------------------------------------- cells from fields */

/* Sets cell (row, col) of b from one stored field of len bytes (0xFFFE: NULL; 0 with
 * empty_is_null is NULL for types 0, 1, 2), checked against the declared type and
 * decoded into the column's kind. 0, or the code with the cell left NULL (pushed
 * under "bdta3_from_msg"): -6108 too long, -6119 unknown type or a field shorter
 * than its stored form, -6151 bad decimal, -6102 NaN or infinity in FLOAT_MODE 0,
 * -503. Never reads past len bytes. */
XQ_API int32_t bdta3_from_msg(xqenv* env, rt_memobj* m, const uint8_t* data, uint16_t len, bdta3* b,
                              uint32_t row, uint16_t col, const ntype* type, int32_t empty_is_null);

/* ---------------------------------------------------------------- stored records */

/* One row of b as a stored record of descriptor d into rec (REQUIRES: rec holds half
 * a page): positions in record order from block column pos_map[i] + col_off, or a
 * substitute cell (subst[i - first_var_pos][row], control value 1); packed columns
 * compressed, encrypted columns encrypted; the trailer of d's kind with rowno, trxid
 * and orascn (0: none). Returns rec with *status 0, or null with *status the code
 * (pushed under "bdta3_convert_to_nrec"): -6108 a value too long with trunc_err set
 * (cut otherwise), -6102, -6148 encryption failed, -503, -2665 over half a page
 * (tested before a field is copied), the encoders' codes. bitmap: the last column is
 * a bitmap, always packed. */
XQ_API uint8_t* bdta3_convert_to_nrec(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t row,
                                      uint16_t col_off, const ndct_table* d, uint8_t* rec,
                                      const uint32_t* fixed_flags, uint64_t rowno, int32_t* status,
                                      uint64_t trxid, uint64_t orascn, int32_t trunc_err,
                                      int32_t bitmap, void** const* subst);
/* The field of position i at rec + *pos (its control value set, *pos advanced). */
XQ_API int32_t bdta3_write_data_to_nrec(xqenv* env, rt_memobj* m, void* cell, const ndct_table* d,
                                        uint8_t* rec, uint32_t* pos, uint16_t i,
                                        const uint32_t* fixed_flags, int32_t trunc_err,
                                        int32_t bitmap, int32_t subst);
/* One appended field of column col with its own prefix at base + *pos. */
XQ_API int32_t bdta3_write_app_data_to_nrec(xqenv* env, rt_memobj* m, void* cell,
                                            const ndct_table* d, uint8_t* base, uint32_t* pos,
                                            uint16_t col, int32_t trunc_err, int32_t subst);
/* Cell converters: in-row (with the prefix of the variable types, *ctl 3 and the
 * internal length of fixed types for NULL), bare (the value alone; a too-long text
 * always fails; NULL writes nothing) and appended (the value alone; NULL *len 0,
 * *ctl 3). Failures pushed under each converter's name. A cell is the column's
 * value through its addr member (bdta3_colstr for strings), null for NULL. */
XQ_API int32_t bdta3_to_rec_fld_with_len(xqenv* env, uint8_t* out, void* cell, const ntype* t,
                                         uint32_t* len, uint8_t* ctl, int32_t trunc_err,
                                         int32_t subst);
XQ_API int32_t bdta3_to_rec_fld(xqenv* env, uint8_t* out, void* cell, const ntype* t,
                                uint32_t* len);
XQ_API int32_t bdta3_to_rec_app_fld_with_len(xqenv* env, void* cell, const ntype* t,
                                             int32_t trunc_err, int32_t subst, uint8_t* out,
                                             uint32_t max_len, uint32_t* len, uint8_t* ctl);
/* A column's packed and encrypted flags and its field-encryption record (null for the
 * row-info pseudo column n). */
XQ_API int32_t tuple4_get_nth_fld_packflag(const ndct_table* d, uint16_t col);
XQ_API int32_t tuple4_get_nth_fld_cytflag(const ndct_table* d, uint16_t col);
XQ_API void* tuple4_get_nth_fld_encinfo(const ndct_table* d, uint16_t col);

/* Stored length of one variable or appended field as the record writer stores it:
 * packed (compressed, with its prefix), unpacked (payload, encrypted size, prefix),
 * appended (NULL 1; payload, encrypted size, appended prefix). -6108 (pushed under
 * the calculation's name) for a text over its declared length. */
XQ_API int32_t bdta3_calc_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col,
                                   uint32_t* len, int32_t bitmap);
XQ_API int32_t bdta3_calc_packed_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col,
                                          uint32_t* len, int32_t bitmap);
XQ_API int32_t bdta3_calc_unpacked_data_len(xqenv* env, void* cell, const ndct_table* d,
                                            uint16_t col, uint32_t* len);
XQ_API int32_t bdta3_calc_app_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col,
                                       uint32_t* len);
/* The inner-record estimate of a field (every blank counted). */
XQ_API int32_t bdta3_calc_var_data_inner_len(xqenv* env, void* cell, const ndct_table* d,
                                             uint16_t col, uint32_t* len);
/* Rows first..end-1: adds each variable position's field length to rec_lens[r] (and
 * the inner estimate of flagged columns to inner_lens[r]), fills len_arrs[k][r] and
 * off_arrs[k][r] (start, then the previous offset plus length), then checks each row
 * against ini_get_max_rec_len, the module's record data limit, MAX_SEC_INDEX_SIZE
 * for secondary records and ini_get_max_innr_data_len: the first row over gives
 * -2665 (pushed under "bdta3_calc_rec_len_arr"). */
XQ_API int32_t bdta3_calc_rec_len_arr(xqenv* env, const bdta3* b, uint32_t first, uint32_t end,
                                      const ndct_table* d, uint32_t* rec_lens, uint16_t* inner_lens,
                                      const uint8_t* inner_flags, uint16_t* const* len_arrs,
                                      uint16_t* const* off_arrs, uint16_t start, int32_t bitmap);
XQ_API int32_t bdta3_calc_1st_var_col_len_for_rec(xqenv* env, const bdta3* b, uint32_t first,
                                                  uint32_t end, uint16_t bcol, uint16_t col,
                                                  const ndct_table* d, uint32_t* rec_lens,
                                                  uint16_t* inner_lens, uint16_t start,
                                                  uint16_t* lens, uint16_t* offs, int32_t bitmap);
XQ_API int32_t bdta3_calc_col_len_for_rec(xqenv* env, const bdta3* b, uint32_t first, uint32_t end,
                                          uint16_t bcol, uint16_t col, const ndct_table* d,
                                          uint32_t* rec_lens, uint16_t* inner_lens,
                                          const uint16_t* prev_lens, const uint16_t* prev_offs,
                                          uint16_t* lens, uint16_t* offs, int32_t bitmap);

/* ---------------------------------------------------------------- cell utilities */

/* The first of rows 0..n-1 (through the selector) whose state is not 0; n if none. */
XQ_API uint32_t bdta3_col_get_first_not_null_line(xqenv* env, const bdta3_col* col, uint32_t n);
/* 1 when the cells have equal lengths, bytes and blank counts (flags unused). */
XQ_API int32_t bdta3_colstr_is_equ_cs_with_blank(xqenv* env, const bdta3_colstr* a,
                                                 const bdta3_colstr* b, uint16_t flags);
/* The same with the bytes compared by xq_mbsncmp_with_flag_f under flags. */
XQ_API int32_t bdta3_colstr_is_equ_with_blank(xqenv* env, const bdta3_colstr* a,
                                              const bdta3_colstr* b, uint16_t flags);

/* Pack methods of a column range of the auto packed form, rows through the selector:
 * 0 plain, 4 all equal, 8 consecutive, 12 base and u16 delta (*base: the minimum;
 * the caller sets it to INT64_MAX first). The string form gives 4 or 0. */
XQ_API uint8_t bdta3_get_int_col_pack_method(xqenv* env, const bdta3_col* col, uint32_t first,
                                             uint32_t n, int64_t* base);
XQ_API uint8_t bdta3_get_int64_col_pack_method(xqenv* env, const bdta3_col* col, uint32_t first,
                                               uint32_t n, int64_t* base);
XQ_API uint8_t bdta3_get_string_col_pack_method(xqenv* env, const bdta3_col* col, uint32_t first,
                                                uint32_t n);

/* ================================================================ packages
 *
 * The transfer form of a block exchanged with the server and the loader: a 15-byte
 * header (u32 n_rows, u16 n_cols, u32 pkg_len, u32 org_len, flag byte; little-endian)
 * and a body, zlib-compressed when flag bit 0 is set, in auto mode when bit 1 is set.
 * org_len is the whole package length for a plain body and the body length without
 * the header for a compressed one. Two plain layouts exist, basic (the loader's) and
 * extended (result blocks; row ids may travel as 64-bit integers, which only a host
 * writes); the header does not tell them apart.
 *
 * Readers take the package from a peer: every read is bounded by pkg_len and by the
 * inflated org_len; a package that does not hold together gives -838 and nothing is
 * written past any buffer. REQUIRES for every reader: 15 header bytes and then
 * pkg_len bytes in all are readable at the package (the caller checks
 * bdta3_unpack_len against what it received). */
#define BDTA3_PKG_HEAD_LEN 15u
#define BDTA3_PKG_MAX_ROWS 10000u /* rows of one package */
#define BDTA3_PKG_COMPRESSED 0x01u
#define BDTA3_PKG_AUTO 0x02u

/* The packing context of one stream of packages (one writer or one reader, one
 * thread at a time). Zero it before first use; its owner releases buf and col_bits
 * through the stream's memory object at the end. */
typedef struct bdta3_pkg_ctx {
    uint16_t pkg_count; /* auto writer: packages written, wrapping */
    uint8_t ratio; /* auto writer: running compressed/body ratio in percent */
    uint8_t ctx_flags; /* auto writer: bit 0 keep compressing */
    uint32_t buf_cap; /* bytes of buf */
    uint8_t* buf; /* work buffer: compressed bodies, inflated auto bodies */
    uint8_t* col_bits; /* auto writer: columns that used a value method this cycle */
    uint32_t col_bits_cap; /* bytes of col_bits, so that a wider block gets a new one */
} bdta3_pkg_ctx;

/* Upper bounds on the package a writer produces for rows first .. first + n - 1
 * (site: package row k is logical row site[k]). _low is the basic layout. */
XQ_API uint32_t bdta3_get_byte_len_low_ex(const bdta3* b, uint32_t first, uint32_t n,
                                          const uint32_t* site, int32_t extended, int32_t rowid12);
XQ_API uint32_t bdta3_get_byte_len_low(const bdta3* b, uint32_t first, uint32_t n,
                                       const uint32_t* site);
/* 0 for no block, else the basic bound over all rows. */
XQ_API uint32_t bdta3_get_byte_len(const bdta3* b);
/* 0 for n = 0; dates counted at 13 bytes. */
XQ_API uint32_t bdta3_get_byte_len_with_site_ex(const bdta3* b, uint32_t first, uint32_t n,
                                                const uint32_t* site);
/* The same without a site array; *out_n receives n. */
XQ_API uint32_t bdta3_get_byte_len_with_site(const bdta3* b, uint32_t first, uint32_t n,
                                             uint32_t* out_n);

/* Writers. *len is out's capacity on entry and the package length on success; a
 * failing writer leaves *len at its entry value and out holding no package. n is at
 * most BDTA3_PKG_MAX_ROWS (more: -838). Compression that fails or does not pay for
 * its room sends the body plain with bit 0 clear. */
/* The loader's writer: basic layout; returns out. */
XQ_API uint8_t* bdta3_package_with_space(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first,
                                         uint32_t n, uint8_t* out, uint32_t* len, int32_t compress,
                                         const uint32_t* site);
/* extended selects the layout; *err (may be null) receives 0 or the failure, which is
 * also pushed. Returns out. */
XQ_API uint8_t* bdta3_package_with_space_low(xqenv* env, rt_memobj* m, const bdta3* b,
                                             uint32_t first, uint32_t n, uint8_t* out,
                                             uint32_t* len, int32_t compress, const uint32_t* site,
                                             int32_t extended, int32_t* err);
/* A new buffer from m holding the basic-layout package (the caller frees it through
 * m); null when it cannot be had or the rows cannot be packed. */
XQ_API uint8_t* bdta3_package(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t* len,
                              uint32_t first, uint32_t n, int32_t compress);
/* Mode 2 with a context writes an auto-mode package and steers the compression cycle
 * of the stream; otherwise bit 0 of mode asks for compression (in the context's work
 * buffer when given). The header carries header_rows, which callers pass as n.
 * Type codes go out unchanged. 0, -503 or -838. */
XQ_API int32_t bdta3_package_with_buf(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first,
                                      uint32_t n, uint8_t* out, uint32_t* len, uint32_t header_rows,
                                      int32_t mode, bdta3_pkg_ctx* ctx);
/* Basic layout with a site array; compress (0 or 1) is also the flag byte asked for.
 * 0, -503 or -838. */
XQ_API int32_t bdta3_package_with_buf_ex(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first,
                                         uint32_t n, uint8_t* out, uint32_t* len, int32_t compress,
                                         const uint32_t* site);

/* Readers. capacity is the row capacity of the columns (0: n_rows). An auto-mode
 * package goes to the auto readers, which inflate into ctx's work buffer (a
 * temporary one without a context). */
/* A new block in m, or null: *code 0 for an empty package or one with more rows
 * than the capacity, else the failure (nothing of the block is left behind). */
XQ_API bdta3* bdta3_unpack(xqenv* env, rt_memobj* m, const uint8_t* pkg, uint32_t capacity,
                           int32_t* code, bdta3_pkg_ctx* ctx);
XQ_API bdta3* bdta3_unpack_low(xqenv* env, rt_memobj* m, const uint8_t* pkg, uint32_t capacity,
                               int32_t extended, int32_t* code);
/* Appends the package's rows at row start of b, whose columns hold at least capacity
 * rows; b's n_rows and flags grow by the package's rows. reserved is not used.
 * 0; -9523 column count differs; -9505 the rows pass the capacity; -838 a package
 * that does not fit b or does not hold together; -503. On failure b keeps its row
 * count. */
XQ_API int32_t bdta3_unpack_with_bdta(xqenv* env, rt_memobj* m, bdta3* b, const uint8_t* pkg,
                                      uint32_t start, uint32_t reserved, uint32_t capacity,
                                      bdta3_pkg_ctx* ctx);
XQ_API int32_t bdta3_unpack_with_bdta_low(xqenv* env, rt_memobj* m, bdta3* b, const uint8_t* pkg,
                                          uint32_t start, uint32_t reserved, uint32_t capacity,
                                          int32_t extended);
/* Header fields: n_rows; the bytes to the next package of a run (pkg_len when
 * compressed, else org_len); the uncompressed length of the whole package. */
XQ_API uint32_t bdta3_unpack_n_rows(const uint8_t* pkg);
XQ_API uint32_t bdta3_unpack_len(const uint8_t* pkg);
XQ_API uint32_t bdta3_unpack_org_len(const uint8_t* pkg);

/* ================================================================ row operations
 *
 * Copies, appends and scatters between blocks, printing, row comparisons and the
 * one-column sorts. The caller owns both blocks and guarantees that every target
 * row written lies below the target column's capacity. Target all_not_null rule:
 * a target start row of 0 takes the source's flag, any other start the AND of both;
 * a whole-column copy and a scatter copy take the source's flag; a scatter append
 * always takes the AND. */

/* ---------------------------------------------------------------- descriptors, tuples */

typedef struct tuple4 tuple4;
typedef struct tuple4_key tuple4_key;

/* Blocks whose columns follow a table descriptor (include/xq/tuple4.h), without
 * column data; null when the allocation fails or a column cannot be named. With
 * the descriptor's cluster and row-info flags: an OID column (VARBINARY) unless
 * single_oid, then a row-information column (BLOB). */
XQ_API bdta3* bdta3_create_by_desc_ex(xqenv* env, rt_memobj* m, const ndct_table* d,
                                      const char* file, int32_t line);
/* The table's columns, then BIGINT (transaction id) and ROWID. */
XQ_API bdta3* bdta3_create_by_desc_with_trxid_rowid_ex(xqenv* env, rt_memobj* m,
                                                       const ndct_table* d, const char* file,
                                                       int32_t line);
/* The table's columns, BIGINT when with_trxid is not 0, then ROWID. */
XQ_API bdta3* bdta3_create_by_desc_with_rowid_ex(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                 int32_t with_trxid, const char* file,
                                                 int32_t line);
/* The table's columns, then INTEGER. */
XQ_API bdta3* bdta3_create_by_desc_with_raftid_ex(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                  const char* file, int32_t line);
/* The key parts' column types, INTEGER for a global index, then ROWID. */
XQ_API bdta3* bdta3_create_by_desc_key_ex(xqenv* env, rt_memobj* m, const ndct_table* index,
                                          const char* file, int32_t line);
/* One row from a tuple of n fields through the columns' set members: fields 0..n-3
 * into columns 0..n-3, then n_rows + 1. The first failure is pushed under the
 * function's name; -543 when the tuple and the block do not fit each other. */
XQ_API int32_t bdta3_assign_one_row_by_tuple(xqenv* env, rt_memobj* m, const tuple4* t, bdta3* b,
                                             uint32_t row);
/* All n fields into columns 0..n-1, then n_rows + 1. */
XQ_API int32_t bdta3_assign_one_row_by_tuple_with_trxid_rowid(xqenv* env, rt_memobj* m,
                                                              const tuple4* t, bdta3* b,
                                                              uint32_t row);
/* As bdta3_assign_one_row_by_tuple, then the row id into column n-2. */
XQ_API int32_t bdta3_assign_one_row_by_tuple_with_rowid(xqenv* env, rt_memobj* m, const tuple4* t,
                                                        bdta3* b, uint32_t row);
/* Fields 0..n-3 into columns offset.., then the transaction id and the row id;
 * n_rows is not changed (the caller counts rows). */
XQ_API int32_t bdta3_assign_one_row_by_tuple_ex(xqenv* env, rt_memobj* m, const tuple4* t,
                                                const ndct_table* d, bdta3* b, uint32_t row,
                                                uint16_t offset);
/* The key's items into columns 0..count-1, then n_rows + 1. */
XQ_API int32_t bdta3_assign_one_row_by_tuple_key(xqenv* env, rt_memobj* m, const tuple4_key* key,
                                                 bdta3* b, uint32_t row);

/* ---------------------------------------------------------------- scatter members
 *
 * Copy form: target rows 0..n-1 from source rows idx[0..n-1] (through the source's
 * row selector). Append form: target rows pos..pos+n-1. Base-relative form: source
 * rows idx[i] - base. A source with all_not_null 1 marks every written row present;
 * otherwise each state byte is copied and the value only for a row holding one.
 * Only the str members fail: -503, with the failing row and the rest of the written
 * rows set to NULL (pushed: the copy form when the source has no NULLs, the append
 * forms always). The members leave all_not_null to the dispatchers. */
#define BDTA3_SCATTER_DECL(k)                                                                      \
    XQ_API int32_t bdta3_col_scatter_copy_##k(xqenv* env, rt_memobj* m, bdta3_col* dst,            \
                                              const bdta3_col* src, const uint32_t* idx,           \
                                              uint32_t n);                                         \
    XQ_API int32_t bdta3_col_scatter_append_##k(xqenv* env, rt_memobj* m, bdta3_col* dst,          \
                                                uint32_t pos, const bdta3_col* src,                \
                                                const uint32_t* idx, uint32_t n);                  \
    XQ_API int32_t bdta3_col_scatter_append_##k##_ex3(                                             \
        xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos, const bdta3_col* src,              \
        const uint32_t* idx, uint32_t base, uint32_t n);
BDTA3_SCATTER_DECL(int)
BDTA3_SCATTER_DECL(int64)
BDTA3_SCATTER_DECL(rowid)
BDTA3_SCATTER_DECL(str)
BDTA3_SCATTER_DECL(dec)
BDTA3_SCATTER_DECL(float)
BDTA3_SCATTER_DECL(double)
BDTA3_SCATTER_DECL(datetime)
BDTA3_SCATTER_DECL(iv_ym)
BDTA3_SCATTER_DECL(iv_dt)
#undef BDTA3_SCATTER_DECL

/* Copies the cell's length, blank count and bytes into d's string space; -503
 * (the target cell then empty) when no space can be had. */
XQ_API int32_t bdta3_colstr_copy(xqenv* env, rt_memobj* m, bdta3_coldata* d, bdta3_colstr* dst,
                                 const bdta3_colstr* src);
/* Dispatch on the type code; codes without a member (52, 53, ...) copy nothing and
 * give 0. The copy form sets the target's all_not_null to the source's, the append
 * forms to the AND of both. */
XQ_API int32_t bdta3_col_scatter_copy(xqenv* env, rt_memobj* m, bdta3_col* dst,
                                      const bdta3_col* src, const uint32_t* idx, uint32_t n,
                                      uint16_t type);
XQ_API int32_t bdta3_col_scatter_append(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos,
                                        const bdta3_col* src, const uint32_t* idx, uint32_t n,
                                        uint16_t type);
XQ_API int32_t bdta3_col_scatter_append_ex3(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos,
                                            const bdta3_col* src, const uint32_t* idx,
                                            uint32_t base, uint32_t n, uint16_t type);

/* ---------------------------------------------------------------- copy and append */

/* The first n rows of src into dst (same kind). A whole string column into a
 * column of the same capacity moves the used local string space in one copy;
 * separately held texts get their own copy (-503 pushed, the rows from the failing
 * one on NULL). */
XQ_API int32_t bdta3_col_copy(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                              uint32_t n);
/* Source rows 0..n-1 into target rows dst_start.. through the target's cpy. */
XQ_API int32_t bdta3_col_append(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                                uint32_t n, uint32_t dst_start);
XQ_API int32_t bdta3_col_append_ex(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                                   uint32_t n, uint32_t src_start, uint32_t dst_start);
/* Source row src_row into n consecutive target rows from dst_start. */
XQ_API int32_t bdta3_col_append_from_one_row(xqenv* env, rt_memobj* m, bdta3_col* dst,
                                             const bdta3_col* src, uint32_t n, uint32_t src_row,
                                             uint32_t dst_start);
/* Source rows seq[src_start + i] into target rows dst_start + i. */
XQ_API int32_t bdta3_col_append_with_seqarr(xqenv* env, rt_memobj* m, bdta3_col* dst,
                                            const bdta3_col* src, const uint32_t* seq, uint32_t n,
                                            uint32_t src_start, uint32_t dst_start);
/* Whole rows src_start.. of src behind the target's rows, at most limit rows in the
 * target and at most the source's remaining rows; map[i] (or i) is the source column
 * of target column i. Nothing (and *appended untouched) when src_start is at or past
 * the source's rows; else *appended receives the count. The first failing column is
 * pushed and returned with n_rows unchanged. */
XQ_API int32_t bdta3_append_low(xqenv* env, rt_memobj* m, bdta3* dst, uint32_t limit,
                                const bdta3* src, const uint16_t* map, uint32_t src_start,
                                uint32_t n, uint32_t* appended);
XQ_API int32_t bdta3_append(xqenv* env, rt_memobj* m, bdta3* dst, uint32_t limit, const bdta3* src,
                            uint32_t src_start, uint32_t n, uint32_t* appended);
/* Source rows seq[pos .. end-1] into target rows dst_start.., cut to the target's
 * room below limit; *appended receives the count. */
XQ_API int32_t bdta3_scatter_append(xqenv* env, rt_memobj* m, const bdta3* src, uint32_t pos,
                                    bdta3* dst, uint32_t dst_start, uint32_t limit,
                                    const uint32_t* seq, uint32_t end, uint32_t* appended);
/* The same for the n_list listed columns only; failures are not pushed. */
XQ_API int32_t bdta3_scatter_append_for_model(xqenv* env, rt_memobj* m, const bdta3* src,
                                              uint32_t pos, bdta3* dst, uint32_t dst_start,
                                              uint32_t limit, const uint32_t* seq, uint32_t end,
                                              uint32_t* appended, uint16_t n_list,
                                              const uint16_t* list);
/* Source rows seq[pos .. pos+n-1] behind the target's rows, cut to limit; *next_pos
 * receives pos + the count. -543 (logged) when the target already holds more rows
 * than limit. */
XQ_API int32_t bdta3_append_with_site_ex(xqenv* env, rt_memobj* m, const bdta3* src, uint32_t limit,
                                         uint32_t pos, uint32_t n, const uint32_t* seq, bdta3* dst,
                                         uint32_t* next_pos);

/* ---------------------------------------------------------------- printing */

/* Bytes bdta3_print_single_row writes at most, terminator included; a longer line is
 * cut there. */
#define BDTA3_ROW_TEXT_MAX 8192u
/* One line for the row: cells separated by "|", ended by "\n" (NULL, "-" for kinds
 * not shown, "too long to show" above 48 bytes). REQUIRES: buf holds
 * BDTA3_ROW_TEXT_MAX bytes. */
XQ_API void bdta3_print_single_row(xqenv* env, char* buf, const bdta3* b, uint32_t row);
/* The same into a buffer of cap bytes (cap 0 writes nothing). */
XQ_API void bdta3_print_single_row_low(xqenv* env, char* buf, uint32_t cap, const bdta3* b,
                                       uint32_t row);
/* The block to stream (through aq_fprintf_inner), rows labelled from first. */
XQ_API void bdta3_print_ex(FILE* stream, const bdta3* b, uint32_t first);
XQ_API void bdta3_print(FILE* stream, const bdta3* b);
/* One operand's value by type code, then a blank; its state is not looked at. */
XQ_API void dop_data_print(FILE* stream, uint16_t type, const dop_data* v);

/* ---------------------------------------------------------------- row comparisons
 *
 * Key cells come through the column's addr member (absent unless state 1 or
 * all_not_null). Comparers take two present cells and a flag; the first non-zero
 * result is returned as given (turned by direction where said). Out flags report
 * keys on which both cells were absent. Direction bytes "D", "d", "l" are
 * descending. */
XQ_API int32_t bdta3_row_cmp_with_key_and_null_flag_ret(xqenv* env, const bdta3* a, uint32_t row_a,
                                                        const uint16_t* keys_a, const bdta3* b,
                                                        uint32_t row_b, const uint16_t* keys_b,
                                                        uint16_t n, const sort2_cmp_fun* cmps,
                                                        int32_t* null_flag, const uint16_t* flags);
XQ_API int32_t bdta3_row_cmp_with_key(xqenv* env, const bdta3* a, uint32_t row_a,
                                      const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                      const uint16_t* keys_b, uint16_t n, const sort2_cmp_fun* cmps,
                                      const uint16_t* flags);
/* The caller guarantees present cells. */
XQ_API int32_t bdta3_row_cmp_with_key_all_not_null(xqenv* env, const bdta3* a, uint32_t row_a,
                                                   const uint16_t* keys_a, const bdta3* b,
                                                   uint32_t row_b, const uint16_t* keys_b,
                                                   uint16_t n, const sort2_cmp_fun* cmps,
                                                   const uint16_t* flags);
/* Every column of a against the same column of b. */
XQ_API int32_t bdta3_row_cmp_with_null_flag_ret(xqenv* env, const bdta3* a, uint32_t row_a,
                                                const bdta3* b, uint32_t row_b,
                                                const sort2_cmp_fun* cmps, int32_t* null_flag,
                                                const uint16_t* flags);
XQ_API int32_t bdta3_row_cmp(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b,
                             uint32_t row_b, const sort2_cmp_fun* cmps, const uint16_t* flags);
/* One key list for both blocks; comparers and flags indexed by column number. */
XQ_API int32_t bdta3_row_cmp_with_null_flag_ret_extend_key(
    xqenv* env, int32_t n, const bdta3* a, uint32_t row_a, const bdta3* b, uint32_t row_b,
    const uint16_t* keys, const sort2_cmp_fun* cmps, int32_t* null_flag, const uint16_t* flags);
XQ_API int32_t bdta3_row_cmp_extend_key(xqenv* env, int32_t n, const bdta3* a, uint32_t row_a,
                                        const bdta3* b, uint32_t row_b, const uint16_t* keys,
                                        const sort2_cmp_fun* cmps, const uint16_t* flags);
/* Catch-all rows (state 2) order above every value; two catch-all rows on the first
 * key are equal. */
XQ_API int32_t bdta3_row_cmp_with_key_and_null_flag_ret_ex(xqenv* env, const bdta3* a,
                                                           uint32_t row_a, const uint16_t* keys_a,
                                                           const bdta3* b, uint32_t row_b,
                                                           const uint16_t* keys_b, uint16_t n,
                                                           const sort2_cmp_fun* cmps,
                                                           int32_t* null_flag);
XQ_API int32_t bdta3_row_cmp_with_key_ex(xqenv* env, const bdta3* a, uint32_t row_a,
                                         const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                         const uint16_t* keys_b, uint16_t n,
                                         const sort2_cmp_fun* cmps);
/* Any absent cell ties; *null_flag 1 when some key had one. */
XQ_API int32_t bdta3_row_cmp_with_key_and_null_is_equ(xqenv* env, const bdta3* a, uint32_t row_a,
                                                      const uint16_t* keys_a, const bdta3* b,
                                                      uint32_t row_b, const uint16_t* keys_b,
                                                      uint16_t n, const sort2_cmp_fun* cmps,
                                                      int32_t* null_flag);
/* *null_flag 1 when both cells were absent in a key whose null_equ entry is 0. */
XQ_API int32_t bdta3_row_cmp_for_hj_key_null_equ(xqenv* env, const bdta3* a, uint32_t row_a,
                                                 const bdta3* b, uint32_t row_b,
                                                 const sort2_cmp_fun* cmps, const int16_t* null_equ,
                                                 int32_t* null_flag, const uint16_t* flags);
XQ_API int32_t bdta3_row_cmp_with_key_for_hj_key_null_equ(
    xqenv* env, const bdta3* a, uint32_t row_a, const uint16_t* keys_a, const bdta3* b,
    uint32_t row_b, const uint16_t* keys_b, uint16_t n, const sort2_cmp_fun* cmps,
    const int16_t* null_equ, int32_t* null_flag);
/* An absent cell is greater when the key's whole direction word is 'L' or 'l';
 * a descending low byte turns the result. */
XQ_API int32_t bdta3_row_cmp_with_key_and_adflag(xqenv* env, const bdta3* a, uint32_t row_a,
                                                 const uint16_t* keys_a, const bdta3* b,
                                                 uint32_t row_b, const uint16_t* keys_b,
                                                 const int32_t* dirs, uint16_t n,
                                                 const sort2_cmp_fun* cmps);
/* nulls[i] 0: absent first, else last; descending turns the result. */
XQ_API int32_t bdta3_row_cmp_with_key_and_nulls_flag(xqenv* env, const bdta3* a, uint32_t row_a,
                                                     const uint16_t* keys_a, const bdta3* b,
                                                     uint32_t row_b, const uint16_t* keys_b,
                                                     uint16_t n, const uint8_t* dirs,
                                                     const uint8_t* nulls,
                                                     const sort2_cmp_fun* cmps);
/* The row's key cells against n operands: cmps[i](env, ops[i], cell operand, 0); a
 * null operand pointer is smaller ascending, greater descending; no dirs: all
 * ascending. */
XQ_API int32_t bdta3_row_cmp_with_dop_data_arr_with_asc_flag(
    xqenv* env, rt_memobj* m, const bdta3* b, uint32_t row, const uint16_t* keys, uint16_t n,
    const dop_data* const* ops, const sort2_cmp_fun* cmps, const uint8_t* dirs);
/* 1 when the rows are equal on every key; two absent cells are equal only with
 * null_is_equ and equal state bytes. */
XQ_API int32_t bdta3_row_is_equ_with_key(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b,
                                         uint32_t row_b, uint16_t n, const uint16_t* keys_a,
                                         const uint16_t* keys_b, int32_t null_is_equ);
/* 1 when every pair of adjacent rows is in key order (ties allowed); NULL first
 * ascending, last descending. */
XQ_API int32_t bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(xqenv* env, const bdta3* b,
                                                                  const uint16_t* keys, uint16_t n,
                                                                  const sort2_cmp_fun* cmps,
                                                                  const uint8_t* dirs);
/* Strict order: a pair tying on every key answers 0 with *tie 1. */
XQ_API int32_t bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag_ex(
    xqenv* env, const bdta3* b, const uint16_t* keys, uint16_t n, const sort2_cmp_fun* cmps,
    const uint8_t* dirs, int32_t* tie);

/* ---------------------------------------------------------------- one-column sorts */

/* One row to order: its key cell (unset for a NULL row), its row number and, for
 * the flag-aware sort, its state byte. */
typedef struct bdta3_sort_item {
    void* cell;
    uint32_t row;
    uint8_t state;
} bdta3_sort_item;

/* 1 for the descending direction bytes "D", "d", "l"; 1 for "A", "a", "L". */
XQ_API int32_t xsort2_is_desc(uint8_t dir);
XQ_API int32_t xsort2_is_asc(uint8_t dir);

/* Orders n items by their cells: the counting sort for TINYINT .. BIGINT from 100
 * rows when SORT_OPT_SIZE is not 0, else (or when it declines) the heap sort. */
XQ_API void bdta3_sort_col(xqenv* env, rt_memobj* m, uint16_t type, uint32_t n,
                           bdta3_sort_item* items, const bdta3_col* col, sort2_cmp_fun cmp,
                           uint8_t dir, uint16_t key_flags);
/* Not stable; col is not read. */
XQ_API void bdta3_heap_sort_col(xqenv* env, uint32_t n, bdta3_sort_item* items,
                                const bdta3_col* col, sort2_cmp_fun cmp, uint8_t dir,
                                uint16_t key_flags);
XQ_API void bdta3_heap_adjust(xqenv* env, sort2_cmp_fun cmp, uint8_t dir, uint16_t key_flags,
                              bdta3_sort_item* items, uint32_t k, uint32_t last);
/* The first k items in order with every item tying with the k-th: *count receives
 * their number; they are the last *count items, the first one at the very end.
 * spare is not needed (may be null). */
XQ_API void bdta3_heap_part_sort_col(xqenv* env, uint32_t n, uint32_t k, bdta3_sort_item* items,
                                     bdta3_sort_item* spare, sort2_cmp_fun cmp, uint8_t dir,
                                     uint32_t* count);
/* Orders by state as well: NULL (0) below, catch-all (2) above every value. */
XQ_API void bdta3_heap_sort_col_with_null_flag(xqenv* env, uint32_t n, bdta3_sort_item* items,
                                               sort2_cmp_fun cmp, uint8_t dir);
XQ_API void bdta3_heap_adjust_with_null_flag(xqenv* env, sort2_cmp_fun cmp, uint8_t dir,
                                             bdta3_sort_item* items, uint32_t k, uint32_t last);
/* Stable counting sorts: 1 when sorted, 0 when declined (range above
 * SORT_OPT_SIZE x 262144, sort budget refused, no memory); nothing is kept. */
XQ_API int32_t bdta3_count_sort_col_int(xqenv* env, rt_memobj* m, uint16_t type, uint32_t n,
                                        bdta3_sort_item* items, uint8_t dir);
/* With the caller's scratch items (n) and counts (*max - *min + 1), the key range
 * already known. */
XQ_API int32_t bdta3_count_sort_col_int_with_space(xqenv* env, rt_memobj* m, uint16_t type,
                                                   uint32_t n, bdta3_sort_item* items, uint8_t dir,
                                                   bdta3_sort_item* scratch, uint32_t* counts,
                                                   const int64_t* min, const int64_t* max);
/* Radix sorts of REAL and DOUBLE cells; 1 sorted, 0 declined (order then unsorted). */
XQ_API int32_t bdta3_count_sort_col_float(xqenv* env, rt_memobj* m, uint16_t type, uint32_t n,
                                          bdta3_sort_item* items, uint8_t dir);
XQ_API int32_t bdta3_count_sort_col_double(xqenv* env, rt_memobj* m, uint16_t type, uint32_t n,
                                           bdta3_sort_item* items, uint8_t dir);
/* The passes over bit fields (pairs of first and last bit, from the most significant
 * bit 0): items 0..split-1 descending, split..n-1 ascending by magnitude. */
XQ_API int32_t bdta3_count_sort_col_right_move_to_int_cmp(xqenv* env, rt_memobj* m, uint32_t n,
                                                          uint32_t split, bdta3_sort_item* items,
                                                          int32_t is_float, const uint8_t* fields,
                                                          uint32_t n_fields);
/* The column's value array for a code a block column can hold (0-3, 5-29, 52, 53),
 * else null. */
XQ_API void* bdta3_get_data_arr_by_type(const bdta3_col* col, uint16_t type);

/* ---------------------------------------------------------------- statistics registers
 * The statistics operator's HyperLogLog registers (xqvm_stat_ctx, include/xq/err.h):
 * each present cell hashed with MurmurHash64A (seed 5381; strings their stored bytes,
 * other types their whole cell), its low byte choosing the register, which keeps the
 * largest 1 + trailing zeros of hash >> 8 (at most 57). The gate feeds the register
 * set of the session's slot when the running operator is the statistics operator in
 * state 2, then adds the rows to the slot's counter and sets the updated flag. */
XQ_API int32_t bdta3_calc_stat_hll_register_if_necessary(xqvm* vm, bdta3_col* col, bdta3* b,
                                                         uint16_t type);
XQ_API int32_t bdta3_calc_stat_hll_register_low(void* spare1, void* spare2, uint8_t* regs,
                                                const bdta3_col* col, uint16_t type, uint32_t rows);

/* ---------------------------------------------------------------- distinct and groups
 * The last sort key's duplicates over n items and rows ordered by it: NULLs first
 * [n_null NULL rows][n_val value rows], NULLs last [values][NULLs]. Mode 0 nothing;
 * 1 equal adjacent values are -6612 (waived under COMPATIBLE_MODE 4 and 7 when an
 * earlier key of the rows is NULL); 3 they are -2369; 2 DISTINCT keeps the first row
 * of each run, the NULL rows next to the kept values, and *out becomes the kept
 * count (the removed rows lie behind it). The bitmap forms: bit i set means value row
 * i equals row i - 1. Failures pushed under each name; -503 without memory. */
XQ_API int32_t bdta3_last_col_distinct_process(xqenv* env, rt_memobj* m, uint32_t* rows,
                                               uint32_t base, uint32_t n, uint32_t n_null,
                                               uint32_t n_val, bdta3_sort_item* items, void* spare,
                                               sort2_cmp_fun cmp, int32_t mode, uint32_t* out,
                                               int32_t prefix_has_null, uint16_t flags);
XQ_API int32_t bdta3_last_col_distinct_process_null_last(xqenv* env, rt_memobj* m, uint32_t* rows,
                                                         uint32_t base, uint32_t n, uint32_t n_null,
                                                         uint32_t n_val, bdta3_sort_item* items,
                                                         void* spare, sort2_cmp_fun cmp,
                                                         int32_t mode, uint32_t* out,
                                                         int32_t prefix_has_null, uint16_t flags);
XQ_API int32_t bdta3_last_col_distinct_process_with_same_flag(
    xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t base, uint32_t n, uint32_t n_null,
    uint32_t n_val, int32_t mode, uint32_t* out, int32_t prefix_has_null, const uint8_t* map);
XQ_API int32_t bdta3_last_col_distinct_process_null_last_with_same_flag(
    xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t base, uint32_t n, uint32_t n_null,
    uint32_t n_val, int32_t mode, uint32_t* out, int32_t prefix_has_null, const uint8_t* map);
/* Group ends (inclusive row positions, one a group) of rows first..last of a sorted
 * column: leading NULLs, runs the equality function finds equal, trailing NULLs. */
XQ_API int32_t bdta3_col_gen_group(xqenv* env, const bdta3_col* col, sort2_equ_fun equ,
                                   uint32_t first, uint32_t last, uint32_t* ends, uint32_t* out);
/* Several keys: each group of the first key split by the others. -543 (event log)
 * for a first key past the block; -503. The fast form works on the stack and takes the
 * allocating form for ranges over 10,000 rows. REQUIRES: ends holds a group a row. */
XQ_API int32_t bdta3_gen_group_low_fast(xqenv* env, const bdta3* b, const sort2_equ_fun* equs,
                                        uint32_t first, uint32_t last, const uint16_t* cols,
                                        uint16_t n_keys, uint32_t* ends, uint32_t* out);
XQ_API int32_t bdta3_gen_group_low_normal(xqenv* env, const bdta3* b, const sort2_equ_fun* equs,
                                          uint32_t first, uint32_t last, const uint16_t* cols,
                                          uint16_t n_keys, uint32_t* ends, uint32_t* out);
/* All rows (or from start), the last end replaced by 0xFFFFFFFF (the block's last
 * row); a one-row block, a start at the last row or no key: one group. one_row 1:
 * every row its own group, no marker. Any key column past the block is -543. */
XQ_API int32_t bdta3_gen_group_fast(xqenv* env, const bdta3* b, const sort2_equ_fun* equs,
                                    const uint16_t* cols, uint16_t n_keys, uint32_t* ends,
                                    uint32_t* out);
XQ_API int32_t bdta3_gen_group(xqenv* env, const bdta3* b, const sort2_equ_fun* equs,
                               const uint16_t* cols, uint16_t n_keys, uint32_t start,
                               uint32_t* ends, uint32_t* out, int32_t one_row);

/* ---------------------------------------------------------------- bucket sorts
 * Most-significant-byte passes over one key column's value items (no NULL rows),
 * writing the sorted row numbers to out. Equal keys keep their input order except
 * in character buckets left to the column sort or the quick sort. Numeric, DATE and
 * TIMESTAMP keys with later keys or a checking mode leave a same-flag bitmap (bit i:
 * output row i equals row i - 1), which the caller gives back with
 * bdta3_sort_args_free_same_flags. -503 when the sort budget or the memory object
 * refuses a buffer, or for a type without a pass; nothing is kept then. */
typedef struct bdta3_sort_args {
    bdta3* block;
    const uint16_t* keys; /* the first is the key sorted here */
    sort2_cmp_fun cmp;
    const uint8_t* dirs; /* the first applies */
    uint16_t key_flags;
    uint16_t n_keys; /* keys left, this one included */
    int32_t fold_case;
    int32_t heap_cap;
    bdta3_sort_item* heap; /* scratch items of the column-sort fallback */
    int32_t blank_sig;
    uint32_t counts[257];
    uint32_t tails[257];
    uint32_t* links_free; /* where the next pass writes its nodes */
    uint32_t* links_cur;
    uint32_t head; /* first node of the list the next pass reads */
    uint8_t* same_flags;
    uint32_t same_pos;
    /* Owned buffers and their budget reservations. */
    uint32_t* links; /* {next node, item index} pairs */
    uint32_t links_cap; /* nodes */
    double heap_mb;
    double same_mb;
} bdta3_sort_args;

/* 1 when the first key's type may be bucket sorted. */
XQ_API int32_t bdta3_sort_need_bucket(xqenv* env, const bdta3* b, const uint16_t* keys, uint16_t n,
                                      uint16_t key_flags);
XQ_API void bdta3_sort_args_init(bdta3_sort_args* a, bdta3* b, const uint16_t* keys, void* spare,
                                 sort2_cmp_fun cmp, const uint8_t* dirs, uint16_t key_flags,
                                 uint16_t n_keys);
/* mode as for the multi-key sort; use_sel 1 rebuilds character items through the
 * column's row selector. Character keys with later keys or a checking mode get
 * items[i] rebuilt as {cell of out[i], out[i]}. */
XQ_API int32_t bdta3_bucket_sort_col(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t n,
                                     bdta3_sort_item* items, int32_t mode, uint32_t* out,
                                     int32_t use_sel);
XQ_API void bdta3_sort_args_free_same_flags(xqenv* env, rt_memobj* m, bdta3_sort_args* a);
/* One pass at level: level 0 reads items[0, *n), deeper ones the list at a->head. */
#define XQ_BDTA3_BUCKET_PASS(name)                                                                 \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t* n,                 \
                        bdta3_sort_item* items, uint32_t* out, uint16_t level);
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_int32)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_int64)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_date)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_datetime)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_float)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_double)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_dec)
XQ_BDTA3_BUCKET_PASS(bdta3_bucket_sort_varchar)
#undef XQ_BDTA3_BUCKET_PASS
/* Texts ended at this level: in list order, or by trailing-blank count. */
XQ_API int32_t bdta3_bucket_sort_varchar_zero(xqenv* env, rt_memobj* m, bdta3_sort_args* a,
                                              const bdta3_sort_item* items, uint32_t head,
                                              uint32_t n, uint32_t* out);
/* Grows the scratch items to at least size (2000 first, then at least double). */
XQ_API int32_t bucket_extend_heap_size(xqenv* env, rt_memobj* m, bdta3_sort_args* a, uint32_t size);
/* A character bucket's list of n members split around its first member, then the
 * partitions bucket sorted from level + 1. */
XQ_API int32_t bdta3_quick_sort_col_three(xqenv* env, rt_memobj* m, bdta3_sort_args* a,
                                          bdta3_sort_item* items, uint32_t head, uint32_t n,
                                          uint32_t* out, uint16_t level);
XQ_API int32_t bdta3_quick_sort_col_three_low(xqenv* env, rt_memobj* m, bdta3_sort_args* a,
                                              bdta3_sort_item* items, uint32_t head, uint32_t n,
                                              uint32_t* out, uint16_t level, uint32_t* n_before,
                                              uint32_t* before_head, uint32_t* n_after,
                                              uint32_t* after_head, uint32_t* pivot_tail);
/* Bucket numbers: level 0 and deeper levels; dt a 13-byte date-time value, dec a
 * decimal memory form. */
XQ_API uint32_t sort_get_bucket_seq_int32_first(int32_t v);
XQ_API uint32_t sort_get_bucket_seq_int32(int32_t v, uint16_t level);
XQ_API uint32_t sort_get_bucket_seq_int64_first(int64_t v);
XQ_API uint32_t sort_get_bucket_seq_int64(int64_t v, uint16_t level);
XQ_API uint32_t sort_get_bucket_seq_float_first(uint32_t bits);
XQ_API uint32_t sort_get_bucket_seq_float(uint32_t bits, uint16_t level);
XQ_API uint32_t sort_get_bucket_seq_double_first(uint64_t bits);
XQ_API uint32_t sort_get_bucket_seq_double(uint64_t bits, uint16_t level);
XQ_API uint32_t sort_get_bucket_seq_date_first(const uint8_t* dt);
XQ_API uint32_t sort_get_bucket_seq_date(const uint8_t* dt, uint16_t level);
XQ_API uint32_t sort_get_bucket_seq_datetime_first(const uint8_t* dt);
XQ_API uint32_t sort_get_bucket_seq_datetime(const uint8_t* dt, uint16_t level);
XQ_API uint32_t sort_get_bucket_seq_dec_first(const uint8_t* dec);
XQ_API uint32_t sort_get_bucket_seq_dec(const uint8_t* dec, uint16_t level);
/* The highest bucket a level can hold for valid values. */
XQ_API uint32_t sort_get_bucket_range_date(uint16_t level);
XQ_API uint32_t sort_get_bucket_range_datetime(uint16_t level);

/* ---------------------------------------------------------------- multi-key sort
 * rows (n row numbers) ordered in place by the keys: per key its column, direction
 * byte, NULL placement (places: 0 first, 1 last; null: first), key flags (null: 0)
 * and comparer (null: the sort comparer of the column's type). NULL rows split off
 * in reverse input order (NULLs first), values by the column sort, then the NULL
 * group and every run of equal values by the remaining keys. Under
 * ORDER_BY_NULLS_FLAG 3 (with a session) empty character values sit with the NULLs.
 * Modes: 0 order; 1 duplicates -6612 (two NULLs of the last key are duplicates too,
 * waived under COMPATIBLE_MODE 4 and 7 and when every earlier key is NULL); 2
 * DISTINCT (*out the rows kept; the removed ones lie behind it); 3 duplicates -2369.
 * Sort flags: bit 0 the key column's row selector. -543 for a key column past the
 * block (event log), -503 without memory; failures of nested steps pushed under each
 * step's name. Sort flag bit 1 (or SORT_FLAG 4) tries the bucket sorts first, from
 * 256 block rows in the NULLs-first form; the column sort orders a key they refuse. */
XQ_API void bdta3_split_null(bdta3_sort_item* items, const bdta3_col* col, const uint32_t* rows,
                             uint32_t n, uint32_t* n_null, uint32_t* n_empty, int32_t empty_rule,
                             int32_t use_sel);
XQ_API void bdta3_split_null_null_last(bdta3_sort_item* items, const bdta3_col* col,
                                       const uint32_t* rows, uint32_t n, uint32_t* n_null,
                                       uint32_t* n_empty, int32_t empty_rule, int32_t use_sel);
XQ_API void bdta3_split_null_with_null_flag(bdta3_sort_item* items, const bdta3_coldata* d,
                                            const uint32_t* rows, uint32_t n, uint32_t* n_null);
/* Items and rows of [range_start, range_end) behind the rest of [range_start,
 * region_end), both orders kept; -543 for a range outside the region. */
XQ_API int32_t bdta3_cell_move(xqenv* env, rt_memobj* m, uint32_t region_end,
                               bdta3_sort_item* items, void* spare1, uint32_t* rows, void* spare2,
                               uint32_t range_end, uint32_t range_start);
/* 1 when some row of some column holds a state other than 0 and 1. */
XQ_API int32_t bdta3_has_special_null_flag(const bdta3* b);
XQ_API int32_t bdta3_sort_low(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows,
                              uint32_t base, int32_t prefix_all_null, int32_t prefix_has_null,
                              int16_t n_keys, const uint16_t* cols, const uint8_t* dirs,
                              const uint16_t* flags, int32_t mode, sort2_cmp_fun* cmps,
                              uint32_t* out, int32_t sort_flags);
XQ_API int32_t bdta3_sort_low_nullex(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows,
                                     uint32_t base, int32_t prefix_all_null,
                                     int32_t prefix_has_null, int16_t n_keys, const uint16_t* cols,
                                     const uint8_t* dirs, const uint8_t* places,
                                     const uint16_t* flags, int32_t mode, sort2_cmp_fun* cmps,
                                     uint32_t* out, int32_t sort_flags);
/* Mode 1 first checks the keys but the last (the last two with trailing 1), then
 * orders by all keys. */
XQ_API int32_t bdta3_sort(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows,
                          uint32_t base, int16_t n_keys, const uint16_t* cols, const uint8_t* dirs,
                          const uint8_t* places, const uint16_t* flags, int32_t mode,
                          sort2_cmp_fun* cmps, uint32_t* out, int32_t trailing);
XQ_API int32_t bdta3_sort_with_selector(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n,
                                        uint32_t* rows, uint32_t base, int16_t n_keys,
                                        const uint16_t* cols, const uint8_t* dirs,
                                        const uint8_t* places, int32_t mode, sort2_cmp_fun* cmps,
                                        uint32_t* out);
/* Blocks whose cells may hold the catch-all state 2: NULL lowest, state 2 highest,
 * values by the comparer (one per key, required). */
XQ_API int32_t bdta3_sort_for_hp(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows,
                                 int16_t n_keys, const uint16_t* cols, const uint8_t* dirs,
                                 void* spare, sort2_cmp_fun* cmps, uint32_t* out);

XQ_EXTERN_C_END

#endif
