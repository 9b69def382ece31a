// MORE_RESULT (44): the request that steps a statement to its next result set,
// and its answer, which installs the new result or says none remains.
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_msg.h"
#include "xq/cpu.h"
#include "vexa_cursor_int.h"
#include "vexa_exec_int.h"
#include "vexa_fill_int.h"
#include "vexa_stmt_int.h"

namespace {

constexpr uint16_t kCmdMoreResult = 44;
constexpr int32_t kNoMoreResult = 111;

}  // namespace

extern "C" {

int32_t
vexa_req_more_result(msgbuf* buf, vhstmt_t* stmt, uint16_t result_id)
{
    vexa_req_nsimple(buf, kCmdMoreResult, stmt);
    buf->svr_side = stmt->rs_side == 1 ? 1 : 0;
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, buf->svr_side));
    cpu_write_2bytes(MSGBUF_HEAD(buf) + 20, result_id);
    return 0;
}

int32_t
vexa_resp_more_result(vhstmt_t* stmt, msgbuf* buf)
{
    vhcon_t* con = stmt->con;
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        vexa_diag_add_rec(&stmt->diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    const uint8_t* m = buf->recv;
    const uint16_t fc = vexa_sqlret2fcode(nmsg_res_execute_get_ret_type(m));
    // The previous result goes whatever the answer says.
    if (stmt->cursor != nullptr) {
        vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
    }
    stmt->cursor_open = 0;
    stmt->rs_updatable = 0;
    vexa_reset_desc(&stmt->imp_ird);
    const int32_t code = nmsg_res_get_sqlcode(m);
    if (code < 0) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        return vexa_resp_nsimple(&stmt->diag, buf, &cnvt);
    }
    if (code == kNoMoreResult) {
        stmt->no_more_results = 1;
        // The results are done: the next request of the statement goes where
        // the connection sends it, not to the side that held them. Streamed
        // output sets are still read from that side.
        if (!stmt->out_stream) {
            stmt->rs_side = -1;
        }
        return 100;
    }
    stmt->diag.cur_fc = fc;
    if (stmt->diag.dfc == 0) {
        stmt->diag.dfc = fc;
    }
    int32_t rc = 0;
    if (code > 0 && vexa_is_valid_warn_code(code)) {
        vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
        rc = 1;
    }
    const uint16_t n_cols = nmsg_res_execute_get_col_num(m);
    stmt->diag.row_count = static_cast<int64_t>(nmsg_res_execute_get_row_num(m));
    stmt->rs_updatable = nmsg_res_execute_get_rs_updatable(m);
    if ((fc == 1 || fc == 28) && n_cols != 0) {
        if (vexa_validate_resp_rs_rowbuf(stmt, m, buf->recv_len, NMSG_HEAD_LEN) != VEXA_SUCCESS) {
            vexa_diag_add_rec(&stmt->diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, con->lang_id,
                              con->local_code);
            return -1;
        }
        if (vexa_resp_init_cursor(stmt, m) != 0) {
            return -1;
        }
        uint32_t off = NMSG_HEAD_LEN;
        int32_t r = vexa_resp_rs_rowbuf(stmt->rs_side == 1 ? 1 : 0, stmt, m, buf->recv_len, n_cols,
                                        nmsg_res_execute_get_row_num(m),
                                        nmsg_res_execute_get_fetched_rows(m),
                                        nmsg_res_execute_get_cc_offset(m), &off);
        if (r != 0) {
            return r;
        }
    }
    return rc;
}

}  // extern "C"
