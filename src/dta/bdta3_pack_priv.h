/* Packages of blocks, the pieces behind the exported writers and readers: one
 * column's values, the null sections and value methods of the auto mode, and the
 * method choosers. Positions are byte offsets into the buffer the body is built in
 * or read from; every reader also takes the end of that buffer. */
#ifndef XQ_DTA_BDTA3_PACK_PRIV_H
#define XQ_DTA_BDTA3_PACK_PRIV_H

#include <stddef.h>
#include <stdint.h>

#include "xq/bdta3.h"

XQ_EXTERN_C_BEGIN

#define BDTA3_PKG_ERR_NOMEM (-503)
#define BDTA3_PKG_ERR_INTERNAL (-543)
#define BDTA3_PKG_ERR_BAD (-838)
#define BDTA3_PKG_ERR_SIZE (-9505)
#define BDTA3_PKG_ERR_NCOLS (-9523)

/* Auto mode: every column opens with its pack byte: bits 0-1 the null section
 * (BDTA3_PACK_NULL_*), bits 2-4 the value method (BDTA3_PACK_METHOD_*), bits 5-7 0. */
typedef uint8_t bdta3_col_pack_byte;

/* Auto mode: rows a value method needs, the widest delta range, a pack byte's
 * fields. */
#define BDTA3_PKG_METHOD_MIN_ROWS 200u
#define BDTA3_PKG_DELTA_RANGE 65533
#define BDTA3_PACK_NULL_NONE 3u /* no null section */
#define BDTA3_PACK_NULL_BITMAP 2u /* one bit per row, 1 = not NULL */
#define BDTA3_PACK_NULL_STATES 0u /* one state byte per row */
#define BDTA3_PACK_METHOD_ONE 4u /* all rows equal */
#define BDTA3_PACK_METHOD_RUN 8u /* row k holds v + k */
#define BDTA3_PACK_METHOD_DELTA 12u /* minimum, then u16 deltas */
#define BDTA3_PACK_METHOD_MASK 0x1Cu

/* Type codes a reader keeps on its stack; more come from the memory object. */
#define BDTA3_PKG_FIXED_TYPES 100u

/* ---------------------------------------------------------------- memory */

/* Pieces of m for the writers; the readers ask for at least one byte. */
void* bdta3_pkg_alloc(xqenv* env, rt_memobj* m, size_t n);
void* bdta3_unpack_alloc(xqenv* env, rt_memobj* m, size_t n);
/* Gives p back; a memory object without a context or a free member keeps it. */
void bdta3_pkg_free(xqenv* env, rt_memobj* m, void* p);

/* ---------------------------------------------------------------- writing */

/* The physical row of package row k (k counted from 0 at first). */
uint32_t bdta3_pkg_phys_row(const bdta3_col* col, const uint32_t* site, uint32_t first, uint32_t k);
/* 0 when the column has no data or, read without site array and row selector, holds
 * fewer than first + n rows (the other rows are the caller's to keep in range). */
int32_t bdta3_pkg_rows_fit(const bdta3_col* col, const uint32_t* site, uint32_t first, uint32_t n);
/* The state that travels for a physical row: a column whose all_not_null is 1 sends
 * 1 for every row that is not in one of the special value states 2, 3, 5, 6. */
uint8_t bdta3_pkg_wire_state(const bdta3_col* col, uint32_t prow);
/* 1 when a logical row first .. first + n - 1 is in state 5 or 6. */
int32_t bdta3_col_has_minmax(const bdta3_col* col, uint32_t first, uint32_t n);
/* The all-not-null word of a plain column. */
uint32_t bdta3_pack_coldata_get_is_all_not_null(xqenv* env, const bdta3_col* col, uint32_t first,
                                                uint32_t n, int32_t extended);
/* Writes column col's values at *pos of body (capacity cap, counted from body[0]).
 * 0; -838 when they do not fit or the column's data does not fit its type code; a
 * row-id hook failure (pushed). */
int32_t bdta3_pack_coldata(xqenv* env, uint8_t* body, uint32_t cap, uint32_t* pos, const bdta3* b,
                           const uint32_t* site, uint16_t col, uint32_t first, uint32_t n,
                           int32_t extended);
/* Writes the state bytes (or the all-not-null word's rows) of a plain column. */
void bdta3_pack_col_states(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                           uint32_t first, uint32_t n);
/* 1 when the peer takes 12-byte row ids (always without a host). */
int32_t bdta3_pkg_rowid12(xqenv* env);
/* The 15-byte package header: n_rows, n_cols, the stored and the body length, the
 * flag byte. */
void bdta3_pkg_head_write(uint8_t* out, uint32_t n_rows, uint16_t n_cols, uint32_t pkg_len,
                          uint32_t org_len, uint8_t flags);

/* ---------------------------------------------------------------- auto mode */

/* Advances the cycle of ctx and chooses where the body goes: *body and *pos receive
 * ctx->buf and 0 when compressing, else out and 15. 0 or -503. */
int32_t bdta3_package_with_buf_auto_mode_prepare(xqenv* env, rt_memobj* m, const bdta3* b,
                                                 uint32_t capacity, bdta3_pkg_ctx* ctx,
                                                 uint8_t* out, uint8_t** body, uint32_t* pos);
int32_t bdta3_package_with_buf_auto_mode(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first,
                                         uint32_t n, uint8_t* out, uint32_t* len,
                                         bdta3_pkg_ctx* ctx);
/* Folds the stored/body ratio of one compressed package into ctx->ratio. */
void bdta3_pkg_ratio_update(bdta3_pkg_ctx* ctx, uint32_t pkg_len, uint32_t body_len);
/* The pack byte of a column; *min receives the minimum of a delta method. */
bdta3_col_pack_byte bdta3_get_col_not_null_info_bits(xqenv* env, const bdta3_col* col,
                                                     uint16_t type, uint32_t first, uint32_t n,
                                                     int64_t* min);
/* The method choosers are declared in xq/bdta3.h. */
/* Bytes the null section and the method values of a pack byte take. */
uint32_t bdta3_pack_colnull_len(bdta3_col_pack_byte pack, uint32_t n);
void bdta3_pack_colnull(xqenv* env, uint8_t* body, uint32_t* pos, const bdta3_col* col,
                        uint32_t first, uint32_t n, bdta3_col_pack_byte pack);
/* REQUIRES: the bytes fit (bdta3_pack_coldata_optimize_len). */
uint32_t bdta3_pack_coldata_optimize_len(const bdta3_col* col, uint16_t type, uint32_t first,
                                         uint32_t n, uint8_t pack);
void bdta3_pack_coldata_optimize(uint8_t* body, uint16_t type, uint32_t* pos, const bdta3_col* col,
                                 uint32_t first, uint32_t n, int64_t min, uint8_t pack);

/* ---------------------------------------------------------------- reading */

/* A package header checked against itself: n_cols, n_rows, flags, the stored and
 * the body length. 0 or -838. */
typedef struct bdta3_pkg_head {
    uint32_t n_rows;
    uint16_t n_cols;
    uint32_t pkg_len;
    uint32_t org_len;
    uint8_t flags;
} bdta3_pkg_head;
int32_t bdta3_pkg_head_read(const uint8_t* pkg, bdta3_pkg_head* h);
/* The body of a package: inflated into buf (cap bytes, at least the body length)
 * when compressed, else pointing into the package. 0; -838 an inflated size other
 * than org_len; the inflater's -1 or -2. */
int32_t bdta3_pkg_body(const uint8_t* pkg, const bdta3_pkg_head* h, uint8_t* buf,
                       const uint8_t** body, uint32_t* body_len);
/* The body length of a checked header. */
uint32_t bdta3_pkg_body_len(const bdta3_pkg_head* h);

/* Reads one column's values into rows first .. first + n - 1 from body[*pos], never
 * past body_len. 0, -838, -503 (pushed). */
int32_t bdta3_unpack_col(xqenv* env, rt_memobj* m, bdta3* b, uint16_t col, uint32_t first,
                         uint32_t n, const uint8_t* body, uint32_t body_len, uint32_t* pos,
                         int32_t extended);
/* Reads n state bytes into rows first ..; -838 for a state outside 0-3, 5, 6, 8. */
int32_t bdta3_unpack_states(const uint8_t* body, uint32_t body_len, uint32_t* pos, bdta3_col* col,
                            uint32_t first, uint32_t n);
/* Marks rows from..first + n - 1 NULL after a failed read, so that no cell of
 * unread bytes is looked at when the column is released. */
void bdta3_unpack_drop_rows(bdta3_col* col, uint32_t from, uint32_t end);
/* Checks b against a package header for rows at start: -9523 the column count
 * differs, -9505 the rows pass the capacity, -838 they pass a column's data or a
 * column's data does not fit its type code. */
int32_t bdta3_unpack_check_target(const bdta3* b, const bdta3_pkg_head* h, uint32_t start,
                                  uint32_t capacity);
/* After a failed append: gives back the strings of rows start .. start + n - 1 of the
 * first n_cols columns (read or NULL by then) and makes those rows NULL, since the
 * block's row count will not cover them. */
void bdta3_unpack_release_rows(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n_cols, uint32_t start,
                               uint32_t n);
/* The C type codes at body[*pos], code_len bytes (1 or 2) each, with skip more bytes
 * per column after them, into fixed (BDTA3_PKG_FIXED_TYPES codes) or a list from m
 * (the caller's to give back). 0; -838 past body_len; -503. */
int32_t bdta3_unpack_types(xqenv* env, rt_memobj* m, const uint8_t* body, uint32_t body_len,
                           uint32_t* pos, uint16_t c, uint32_t code_len, uint32_t skip,
                           uint16_t* fixed, uint16_t** types);
/* Takes the package's type codes into a block that receives its rows: every code has
 * to equal the block's or both be decimal codes (-838 otherwise, the block untouched);
 * a column whose decimal code differs becomes the general decimal code 9. */
int32_t bdta3_unpack_adopt_types(bdta3* b, const uint16_t* types, uint16_t n_cols);

bdta3* bdta3_unpack_auto_mode(xqenv* env, rt_memobj* m, const uint8_t* pkg, uint32_t capacity,
                              int32_t* code, bdta3_pkg_ctx* ctx);
int32_t bdta3_unpack_with_bdta_auto_mode(xqenv* env, rt_memobj* m, bdta3* b, const uint8_t* pkg,
                                         uint32_t start, uint32_t reserved, uint32_t capacity,
                                         bdta3_pkg_ctx* ctx);
int32_t bdta3_unpack_colnull(xqenv* env, const uint8_t* body, uint32_t body_len, uint32_t* pos,
                             bdta3_col* col, uint32_t first, uint32_t n, uint8_t pack);
int32_t bdta3_unpack_col_optimize(xqenv* env, rt_memobj* m, uint16_t type, bdta3_col* col,
                                  uint32_t first, uint32_t n, const uint8_t* body,
                                  uint32_t body_len, uint32_t* pos, uint8_t pack);
/* Stores one string in rows first .. first + n - 1, each row its own copy. 0 or -503. */
int32_t bdta3_col_duplicate_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first,
                                uint32_t n, const char* bytes, uint32_t len, int32_t blanks);

XQ_EXTERN_C_END

#endif
