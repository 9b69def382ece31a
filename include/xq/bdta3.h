/* Batch data blocks in memory: a batch of rows held column by column. One block
 * allocation holds the header, the type codes and the column slots; each column has
 * its column data (state bytes behind a fixed header) and a value array. String
 * columns keep 16-byte cells followed by 48 bytes of local string space per row. */
#ifndef XQ_BDTA3_H
#define XQ_BDTA3_H

#include <stdint.h>

#include "xq/dta.h"
#include "xq/export.h"
#include "xq/mem.h"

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
typedef int32_t (*bdta3_cpy_fn)(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                uint32_t src_start, bdta3_col* dst, uint32_t dst_start,
                                const uint32_t* seq, uint32_t n);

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

#define BDTA3_STR_CELL 16u    /* bytes of a string cell */
#define BDTA3_STR_LOCAL 48u   /* local string space per row */
#define BDTA3_STR_ROW 64u     /* cell plus local space */
#define BDTA3_FLDR_SPACE 1024u /* local space of a loader column */

typedef struct bdta3_coldata {
    const bdta3_coldata_funs* funs; /* null for a type code without a row */
    uint8_t* states; /* one per row: 0 NULL, 1 value, 2 catch-all bound, 3, 5, 6, 8 */
    void* values;    /* capacity x width; strings capacity x 64 */
    uint32_t capacity BDTA3_ZERO;
    uint32_t space_used BDTA3_ZERO; /* next free local byte, from values; 0 unless a
                                     * string column */
    uint32_t space_end BDTA3_ZERO; /* bytes of the value array; 0 unless a string column */
    uint32_t space_freed BDTA3_ZERO; /* local bytes given back by single-row releases */
    uint32_t space_start BDTA3_ZERO; /* first local byte (capacity x 16) */
    uint8_t recreated BDTA3_ZERO; /* 1: made by bdta3_col_data_recreate */
} bdta3_coldata;

struct bdta3_col {
    uint32_t all_not_null; /* 1: no NULL rows */
    uint32_t attached;     /* 1: the column data is borrowed */
    uint16_t* row_sel;     /* null: row i is row i */
    bdta3_coldata* data;
};

typedef struct bdta3 {
    uint16_t n_cols;
    uint32_t n_rows;
    int16_t* types; /* server type codes */
    bdta3_col* cols;
    int32_t flags;  /* 0 at creation and after a clear */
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
XQ_API int32_t bdta3_col_data_create_low(xqenv* env, rt_memobj* m, bdta3_col* col,
                                         uint16_t type, uint32_t capacity);
XQ_API int32_t bdta3_col_data_create_low2(xqenv* env, rt_memobj* m, bdta3_col* col,
                                          uint16_t type, uint32_t capacity);
XQ_API int32_t bdta3_col_data_create_for_fldr(xqenv* env, rt_memobj* m, bdta3_col* col,
                                              uint16_t type, uint32_t capacity);
XQ_API int32_t bdta3_col_data_create(xqenv* env, rt_memobj* m, bdta3_reginfo* reg,
                                     bdta3_col* col, uint16_t type, uint32_t capacity);
XQ_API int32_t bdta3_col_data_recreate(xqenv* env, rt_memobj* m, bdta3_reginfo* reg,
                                       bdta3_col* col, uint16_t type, uint32_t capacity);
/* Stops the process when the borrowed data does not fit types[i]. */
XQ_API bdta3_col* bdta3_col_attach(bdta3* b, uint16_t i, const bdta3_col* src,
                                   uint16_t* row_sel);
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
#define BDTA3_KIND_DECL(k)                                                                    \
    XQ_API int32_t bdta3_get_##k(xqenv* env, rt_memobj* m, const bdta3_col* col, uint32_t row, \
                                 dop_data* out);                                              \
    XQ_API int32_t bdta3_set_##k(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,       \
                                 const dop_data* in);                                         \
    XQ_API int32_t bdta3_cpy_##k(xqenv* env, rt_memobj* m, const bdta3_col* src,               \
                                 uint32_t src_start, bdta3_col* dst, uint32_t dst_start,      \
                                 const uint32_t* seq, uint32_t n);                            \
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
XQ_API int32_t bdta3_col_put_fld_data(xqenv* env, bdta3_col* col, const dop_data* in,
                                      rt_memobj* m, uint32_t row);
XQ_API void* bdta3_get_fld_ptr(const bdta3* b, uint32_t row, uint16_t col);
XQ_API void* bdta3_col_get_fld_ptr(const bdta3_col* col, uint32_t row);
XQ_API int32_t bdta3_get_fld_data(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out,
                                  uint32_t row, uint16_t col);
XQ_API dop_data* bdta3_get_fld_data2(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out,
                                     uint32_t row, uint16_t col);
XQ_API dop_data* bdta3_col_get_fld_data2(xqenv* env, const bdta3_col* col, dop_data* out,
                                         uint32_t row);
XQ_API dop_data* bdta3_get_str_data_with_max_len(xqenv* env, const bdta3* b, rt_memobj* m,
                                                 dop_data* out, uint32_t row, uint16_t col);
XQ_API int32_t bdta3_cpy_fld_data(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                  uint32_t src_row, bdta3* b, uint32_t dst_row, uint16_t col);
XQ_API void bdta3_set_int_with_arr(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t start,
                                   const uint32_t* index, uint32_t n, const int32_t* values);
XQ_API void bdta3_scatter_set_int_with_arr(xqenv* env, rt_memobj* m, bdta3_col* col,
                                           uint32_t start, const uint32_t* index, uint32_t n,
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
XQ_API int32_t bdta3_set_str_from_str_ex(xqenv* env, rt_memobj* m, bdta3_col* col,
                                         uint32_t row, const char* text, int32_t max_len);
XQ_API int32_t bdta3_set_str_from_str_with_len(xqenv* env, rt_memobj* m, bdta3_col* col,
                                               uint32_t row, const char* bytes, int32_t len);
XQ_API int32_t bdta3_set_str_from_binary(xqenv* env, rt_memobj* m, bdta3_col* col,
                                         uint32_t row, const char* bytes, int32_t len);
XQ_API int32_t bdta3_set_clob_from_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                       const char* text);
XQ_API void bdta3_colstr_trim(bdta3_colstr* cell, uint32_t len);
XQ_API int32_t bdta3_colstr_trim_with_blank(xqenv* env, bdta3_col* col, uint32_t row,
                                            uint32_t len, int32_t extra_blanks);
XQ_API void bdta3_colstr_from_nstr_fast(const nstr* v, bdta3_colstr* cell);
XQ_API void bdta3_colstr_assign_fast(bdta3_colstr* cell, char* data, int32_t len,
                                     int32_t blanks);
XQ_API int32_t bdta3_colstr_from_nstr(xqenv* env, rt_memobj* m, const nstr* v,
                                      bdta3_colstr* cell);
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
XQ_API int32_t bdta3_colstr_cmp_with_blank(xqenv* env, const bdta3_colstr* a,
                                           const bdta3_colstr* b, uint16_t flags);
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
const bdta3_coldata_funs* bdta3_funs_for_type(uint16_t type);
void bdta3_coldata_check_row(const bdta3_coldata* d, uint32_t row);

XQ_EXTERN_C_END

#endif
