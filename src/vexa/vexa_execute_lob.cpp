// The two requests the LOB parameters of an execution need: the server plan made
// before LOB data goes out (PRE_EXEC), and dropping the LOB data a failed row
// left on the server (CLEAR_BLOB).
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_execute_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_prep_int.h"

namespace {

constexpr uint16_t kCmdClearBlob = 57;

int32_t
lob_fail(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// Exchanges the request in buf and reads its simple answer.
int32_t
simple_exchange(vhstmt_t* stmt, msgbuf* buf)
{
    vhcon_t* con = stmt->con;
    int32_t rc = vexa_msg(con, buf);
    if (rc < 0) {
        return lob_fail(stmt, rc);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    return vexa_resp_nsimple(&stmt->diag, buf, &cnvt);
}

}  // namespace

extern "C" {

int32_t
vexa_generate_pln(vhstmt_t* stmt, int32_t* side, void** endpoint)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return lob_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
    }
    int32_t rc = vexa_req_pre_exec(buf, stmt) < 0 ? -1 : 0;
    if (rc == 0) {
        buf->svr_side = 0;
        rc = simple_exchange(stmt, buf);
    }
    if (rc == 0 || rc == 1) {
        // The LOB data that follows must reach the server that holds the plan.
        *side = buf->svr_side;
        if (endpoint != nullptr) {
            *endpoint = nullptr;
        }
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

int32_t
vexa_clear_svr_blob(vhstmt_t* stmt, int32_t side, void* endpoint)
{
    (void)endpoint;
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return lob_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
    }
    int32_t rc = vexa_req_nsimple(buf, kCmdClearBlob, stmt);
    if (rc != VEXA_SUCCESS) {
        rc = lob_fail(stmt, rc);
    } else {
        buf->svr_side = side;
        rc = simple_exchange(stmt, buf);
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

}  // extern "C"
