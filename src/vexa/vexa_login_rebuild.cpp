// Statements brought back after a redirect: the server that took the session
// knows none of the old plans, so every statement prepared before is prepared
// again there with its stored text.
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"

extern "C" int32_t
vexa_prepare_for_rebuild_stmt(vhstmt_t* stmt, msgbuf* buf)
{
    if (stmt->sql == nullptr || stmt->sql[0] == '\0') {
        return -1;
    }
    // The old server's cursor and descriptions are gone; the text stays.
    stmt_reset_for_prepare_low(stmt);
    stmt_init_prepared_flag(stmt);
    buf->svr_side = 0;
    if (vexa_req_prepare(stmt, buf, stmt->sql, 0) != 0) {
        return -1;
    }
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, 0));
    int32_t rc = vexa_msg_without_switch(stmt->con, buf, 0);
    if (rc != VEXA_SUCCESS) {
        return rc;
    }
    return vexa_resp_prepare(stmt, buf) < 0 ? -1 : 0;
}
