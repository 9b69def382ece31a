/* Pieces the buffer fill, get data and result navigation share: the result
 * side's LOB flag, the LOB data header's length, the lengths-only routines of a
 * block column, and the calls into the column-encryption, LOB-column and bookmark
 * work. */
#ifndef XQ_VEXA_FILL_INT_H
#define XQ_VEXA_FILL_INT_H

/* The result side of a statement as the application sees it: binding result
 * columns and the bookmark column, fetching, closing, stepping through results and
 * output-parameter sets, counts, and reading values piecewise with get data; the
 * buffer fill a fetch runs once the cursor is placed.
 *
 * Public functions: 0 success, 1 success with information, -1 error with a
 * diagnostic record on the statement, -2 invalid handle, 2 still executing, 100
 * no data, 101 output-parameter values available. */

#include <stdint.h>

#include "xq/export.h"
#include "vexa_cursor_int.h"
#include "vexa_msg_int.h"
#include "xqvexa.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;

/* ------------------------------------------------------------ binding, fetch */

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
int32_t vexa_req_more_result(msgbuf* buf, struct vhstmt_t* stmt, uint16_t result_id);
int32_t vexa_resp_more_result(struct vhstmt_t* stmt, msgbuf* buf);

/* ------------------------------------------------------------ the fill */

int32_t vexa_fill_ard_from_rowbuf(struct vhstmt_t* stmt, vexa_rowset_loc* target, uint64_t app_row);
int32_t vexa_fill_ard_from_rowbuf_without_bind(struct vhstmt_t* stmt, vexa_rowset_loc* target);
int32_t vexa_fill_ard_from_bdta_for_bind_row(struct vhstmt_t* stmt, vexa_rowset_loc* target,
                                             uint64_t app_row);
int32_t vexa_fill_ard_from_bdta_for_bind_col(struct vhstmt_t* stmt, vexa_rowset_loc* target,
                                             uint64_t app_row);

/* ------------------------------------------------------------ get data */

int32_t vexa_get_data_inner(struct vhstmt_t* stmt, uint16_t col, int16_t ctype, void* buf,
                            int64_t buf_len, int64_t* ind, int64_t* written, int32_t wide);
/* Column n of the open cursor's current row (0: the bookmark): the cursor, column
 * and rowset checks, then the path of the result's rows. ctype as the application
 * gave it (wide: VSQL_C_CHAR stands for the wide form). 0, 1, 100, -1. */
int32_t vexa_deal_col_get(struct vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf,
                          int64_t buf_len, int64_t* ind, int64_t* written, int32_t wide);
/* Column n of cursor row row (from 0) from row records, or from column blocks,
 * continuing at *pos (moved on, -2 when the value is delivered); ctype already
 * folded and ctx the conversion context (vexa_fill_fold_ctype). 0, 1, 100, -1. */
int32_t vexa_deal_col_get_by_rowbuf(struct vhstmt_t* stmt, uint16_t n, int64_t row, int64_t* pos,
                                    int16_t ctype, void* buf, int64_t buf_len, int64_t* ind,
                                    int64_t* written, const struct vexa_zone_info* ctx);
int32_t vexa_deal_col_get_by_rs_bdta(struct vhstmt_t* stmt, uint16_t n, int64_t row, int64_t* pos,
                                     int16_t ctype, void* buf, int64_t buf_len, int64_t* ind,
                                     int64_t* written, const struct vexa_zone_info* ctx);
/* Output parameter n of the current set without the handle checks. REQUIRES: a
 * valid statement and n within its IPD. 0, 1, 100, -1. */
int32_t vexa_get_output_data(struct vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf,
                             int64_t buf_len, int64_t* ind, int64_t* written);
int32_t vexa_get_output_data_inner(struct vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf,
                                   int64_t buf_len, int64_t* ind, int64_t* written, int32_t wide);
/* Ordinal (from 1) of parameter n among the parameters that return values, or 0. */
uint16_t vexa_is_nth_out_param(struct vhstmt_t* stmt, uint16_t n);
/* Value entry k (0-based) of the row-major block below message version 12 (ordinal
 * ord of nout output parameters per set), and entry set of output parameter ord in
 * the parameter-major block: *val, *len (-1 NULL, -3 no value). 0, 100 (no such
 * value), or VEXA_E_COMM_MSG for a block that does not hold together. */
int32_t vexa_get_nth_param_val(const uint8_t* block, uint32_t block_len, uint32_t index,
                               const uint8_t** val, int64_t* len);
int32_t vexa_get_nth_param_val2(const uint8_t* block, uint32_t block_len, uint16_t msg_ver,
                                int32_t dml, uint16_t ord, uint32_t set, const uint8_t** val,
                                int64_t* len);

XQ_EXTERN_C_END
#include <stdint.h>

#include "vexa_handle.h"
#include "vexa_prep_int.h"
#include "xq/bdta3.h"
#include "vexa_d2c_int.h"
#include "vexa_msg_codes.h"

extern "C" {

/* Side of the statement's result (0 primary, 1 standby). */
static inline int32_t
vexa_fill_side(const vhstmt_t* stmt)
{
    return stmt->rs_side == 1 ? 1 : 0;
}

/* The new-LOB flag of the LOGIN answer of the server that holds the result. */
static inline uint8_t
vexa_fill_new_lob(const vhstmt_t* stmt)
{
    const vexa_con_svr_info* svr = stmt->con->svr[vexa_fill_side(stmt)];
    return svr != nullptr ? svr->key.new_lob_flag : 0;
}

/* Bytes of the LOB data header in front of in-row data. */
static inline uint32_t
vexa_fill_lob_head_len(const vhcon_t* con, uint8_t new_lob)
{
    if (!new_lob) {
        return 13;
    }
    return con->msg_ver > 8 ? 47 : 43;
}

/* The C type a result value is delivered as: CHAR and WCHAR fold to NCHAR, CHAR
 * without its terminating NUL and character flag, WCHAR (and any type when wide
 * is set) in the wide code page 12; zi takes what the fold implies. */
static inline int16_t
vexa_fill_fold_ctype(int16_t ctype, int32_t wide, vexa_zone_info* zi)
{
    if (ctype == VSQL_C_WCHAR) {
        ctype = VSQL_C_NCHAR;
        wide = 1;
    }
    if (wide) {
        zi->app_code = 12;
    }
    if (ctype == VSQL_C_CHAR) {
        ctype = VSQL_C_NCHAR;
        zi->terminate = 0;
        zi->char_flag = 0;
    }
    return ctype;
}

/* Gives the record its LOB info block (allocated once, 32 KB and more) or resets
 * the one it has: 0, or VEXA_E_OUT_OF_MEMORY when it cannot be allocated. */
int32_t vexa_fill_lob_info_ready(vexa_desc_col_info* col, int32_t reset);

/* Lengths-only delivery of rows [bi, bi + n) of a block column: every present
 * value has len; a string cell's length plus its trailing blanks; by server type
 * (VEXA_E_NOT_CONVERTIBLE for a type without a length rule). NULL: indicator -1, or VEXA_E_INDICATOR for the
 * row without an indicator array. Rows already failed are skipped. */
void vexa_fill_outlen_from_col(const bdta3_col* col, int64_t len, uint32_t bi, uint32_t n,
                               const vexa_fill_info* fill, vexa_row_err_info* err);
void vexa_fill_outlen_from_colstr(const bdta3_col* col, uint32_t bi, uint32_t n,
                                  const vexa_fill_info* fill, vexa_row_err_info* err);
int32_t vexa_fill_outlen_from_col_ex(const vexa_type_desc* type, const bdta3_col* col, uint32_t bi,
                                     uint32_t n, const vexa_fill_info* fill,
                                     vexa_row_err_info* err);
/* Stored length of a block cell by server type: character and binary cells with
 * their trailing blanks (-1 when the cell holds no value), fixed types their
 * length, ROWID 16, others 0. */
int64_t vexa_get_nth_len_from_bdta(const vexa_type_desc* type, const bdta3_col* col, uint32_t bi);

/* Decrypts one value of an encrypted column with its key into out (room for len
 * bytes): VEXA_W_SUCCESS, or a negative code. */
int32_t vexa_fenc_decrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len,
                          const vexa_desc_fenc* info, int32_t dtype, uint8_t* out,
                          uint32_t* out_len);

/* LOB columns of block results and bookmarks of filled rows; 0 or a negative
 * code (rows marked in err for the column-wise ones). */
int32_t vexa_fill_ard_for_dlob(vhstmt_t* stmt, const vexa_ird_rec* ir, vexa_ad_rec* ar,
                               const bdta3_col* col, uint32_t bi, uint32_t n,
                               const vexa_fill_info* fill, vexa_row_err_info* err);
int32_t vexa_fill_outlen_from_dlob(const bdta3_col* col, uint32_t bi, uint32_t n,
                                   const vexa_fill_info* fill, vexa_row_err_info* err);
int32_t vexa_dtype2cyte_clob_from_dlob(vhstmt_t* stmt, const vexa_ird_rec* ir, const bdta3_col* col,
                                       uint32_t bi, uint32_t n, const vexa_fill_info* fill,
                                       vexa_row_err_info* err);
/* The bookmark binding's addresses for application row app_row (each null when
 * not bound): 0, or -1 after VEXA_E_DESC_INDEX (bookmarks not 1) or
 * VEXA_E_DATA_BUFFER (a buffer under 12 bytes, column 0). */
int32_t vexa_get_bookmark_ad_info(vhstmt_t* stmt, uint64_t app_row, void** data, int64_t** ind,
                                  int64_t** oct, int64_t** written);
/* The 0-based result row whose row id is the 12 bytes of bookmark: 0, 100 when
 * none is, or a fetch's failure; by the result form, from the row cache or the
 * blocks (a block result without row ids: row 0). */
int32_t vexa_pos_bookmark(vhstmt_t* stmt, const uint8_t* bookmark, int64_t* row);
int32_t vexa_pos_bookmark_from_rowbuf(vhstmt_t* stmt, const uint8_t* bookmark, int64_t* row);
int32_t vexa_pos_bookmark_from_bdta(vhstmt_t* stmt, const uint8_t* bookmark, int64_t* row);
/* The row of one bookmark into application row app_row with the ARD's array size
 * rows (restored afterwards): the fill's 0 or 1, 100, or -1 (VEXA_E_DATA_NOT_IN_BUF
 * when no row carries it). */
int32_t vexa_fetch_bookmark(vhstmt_t* stmt, const uint8_t* bookmark, uint64_t app_row,
                            uint64_t rows);
int32_t vexa_fill_bookmark_with_xqrd_bin(vhstmt_t* stmt, uint64_t app_row, const uint8_t* rowid);
int32_t vexa_fill_bookmark_with_xqrd(vhstmt_t* stmt, uint64_t app_row, const bdta3* block,
                                     int16_t rowid_col, uint32_t bi);
int32_t vexa_fill_bookmark_by_col(vhstmt_t* stmt, uint64_t app_row, const bdta3* block,
                                  int16_t rowid_col, uint32_t bi, uint32_t n,
                                  vexa_row_err_info* err);
}

#endif
