/* The result side of a statement as the application sees it: binding result
 * columns and the bookmark column, fetching, closing, stepping through results and
 * output-parameter sets, counts, and reading values piecewise with get data; the
 * buffer fill a fetch runs once the cursor is placed.
 *
 * Public functions: 0 success, 1 success with information, -1 error with a
 * diagnostic record on the statement, -2 invalid handle, 2 still executing, 100
 * no data, 101 output-parameter values available. */
#ifndef XQ_VEXA_FILL_H
#define XQ_VEXA_FILL_H

#include <stdint.h>

#include "xq/export.h"
#include "xq/vexa_cursor.h"
#include "xq/vexa_msg.h"
#include "xqvexa.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;

/* ------------------------------------------------------------ binding, fetch */

/* Column 0 is the bookmark (BINARY only); 1..2048 are result columns; a null
 * buffer unbinds (the ARD count stays). CHAR binds as NCHAR without the NUL, WCHAR
 * as NCHAR in UTF-16. */
XQ_API int32_t vexa_bind_col(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                             slength buf_len, slength* ind);
XQ_API int32_t vexa_bind_col2(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                              slength buf_len, slength* ind, slength* written);
XQ_API int32_t vexa_unbind_columns(vhstmt stmt);
/* Next rowset: 0, 1, 100, -1 (-70027 without an open cursor). */
XQ_API int32_t vexa_fetch(vhstmt stmt, uint64_t* rows);
/* Rowset by orientation: -70055 for scrolling a forward-only or non-scrollable
 * cursor, -70021 for orientation 7 or an unknown one. */
XQ_API int32_t vexa_fetch_scroll(vhstmt stmt, int16_t orientation, slength offset,
                                 uint64_t* rows);
XQ_API int32_t vexa_close_cursor(vhstmt stmt);
/* Next result set, or next streamed output-parameter set (101); 100 when none
 * remains; 2 while an asynchronous answer is outstanding. */
XQ_API int32_t vexa_more_results(vhstmt stmt);
XQ_API int32_t vexa_number_columns(vhstmt stmt, int16_t* count);
/* Row count of the last statement: -70026 before any statement ran. */
XQ_API int32_t vexa_row_count(vhstmt stmt, int64_t* count);

int32_t vexa_bind_col_inner(struct vhstmt_t* stmt, uint16_t col, int16_t ctype, void* buf,
                            int64_t buf_len, int64_t* ind, int64_t* written);
int32_t vexa_unbind_columns_inner(struct vhstmt_t* stmt);
int32_t vexa_fetch_inner(struct vhstmt_t* stmt, uint64_t* rows);
int32_t vexa_fetch_scroll_inner(struct vhstmt_t* stmt, int16_t orientation, int64_t offset,
                                uint64_t* rows);
int32_t vexa_more_results_inner(struct vhstmt_t* stmt);
int32_t vexa_number_columns_inner(struct vhstmt_t* stmt, int16_t* count);
int32_t vexa_row_count_inner(struct vhstmt_t* stmt, int64_t* count);
/* The row count (-1 when the statement kind has none): 0, or the cursor's
 * failure while learning the total. */
int32_t vexa_get_rows_affect(struct vhstmt_t* stmt, int64_t* count);
/* 1 when the open result's total row count can be known now. */
int32_t vexa_cursor_can_get_row_cnt(struct vhstmt_t* stmt);

/* MORE_RESULT (44): the request with the result id at 20, and its answer: 0 (a
 * new result installed), 1 (with a server warning), 100 (no further result), -1. */
XQ_API int32_t vexa_req_more_result(msgbuf* buf, struct vhstmt_t* stmt, uint16_t result_id);
XQ_API int32_t vexa_resp_more_result(struct vhstmt_t* stmt, msgbuf* buf);

/* ------------------------------------------------------------ the fill */

int32_t vexa_fill_ard_from_rowbuf(struct vhstmt_t* stmt, vexa_rowset_loc* target,
                                  uint64_t app_row);
int32_t vexa_fill_ard_from_rowbuf_without_bind(struct vhstmt_t* stmt, vexa_rowset_loc* target);
int32_t vexa_fill_ard_from_bdta_for_bind_row(struct vhstmt_t* stmt, vexa_rowset_loc* target,
                                             uint64_t app_row);
int32_t vexa_fill_ard_from_bdta_for_bind_col(struct vhstmt_t* stmt, vexa_rowset_loc* target,
                                             uint64_t app_row);

/* ------------------------------------------------------------ get data */

/* One value of the current row (column 0: the bookmark, with bookmarks on) in
 * pieces: each call continues after the bytes the last one consumed; once the
 * value is delivered the next call gives 100. While output sets are read the
 * number is an output parameter's. */
XQ_API int32_t vexa_get_data(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                             slength buf_len, slength* ind);
XQ_API int32_t vexa_get_data2(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                              slength buf_len, slength* ind, slength* written);
int32_t vexa_get_data_inner(struct vhstmt_t* stmt, uint16_t col, int16_t ctype, void* buf,
                            int64_t buf_len, int64_t* ind, int64_t* written, int32_t wide);
/* Output parameter n of the current set without the handle checks. REQUIRES: a
 * valid statement and n within its IPD. 0, 1, 100, -1. */
int32_t vexa_get_output_data(struct vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf,
                             int64_t buf_len, int64_t* ind, int64_t* written);
int32_t vexa_get_output_data_inner(struct vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf,
                                   int64_t buf_len, int64_t* ind, int64_t* written,
                                   int32_t wide);
/* Ordinal (from 1) of parameter n among the parameters that return values, or 0. */
uint16_t vexa_is_nth_out_param(struct vhstmt_t* stmt, uint16_t n);
/* Value entry k (0-based) of the row-major block below message version 12 (ordinal
 * ord of nout output parameters per set), and entry set of output parameter ord in
 * the parameter-major block: *val, *len (-1 NULL, -3 no value). 0, 100 (no such
 * value), or -70101 for a block that does not hold together. */
int32_t vexa_get_nth_param_val(const uint8_t* block, uint32_t block_len, uint32_t index,
                               const uint8_t** val, int64_t* len);
int32_t vexa_get_nth_param_val2(const uint8_t* block, uint32_t block_len, uint16_t msg_ver,
                                int32_t dml, uint16_t ord, uint32_t set, const uint8_t** val,
                                int64_t* len);

XQ_EXTERN_C_END

#endif
