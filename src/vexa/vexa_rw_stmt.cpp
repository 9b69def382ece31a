// A statement on the server, on one side or both: its id per side, the
// allocation that a standby session repeats on the standby, and the release.
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"

namespace {

void
add_rec(vexa_diag* diag, const vhcon_t* con, int32_t code, const char* text = nullptr)
{
    vexa_diag_add_rec(diag, code, -1, -1, text, con->lang_id, con->local_code);
}

}  // namespace

extern "C" {

// The primary id counts only once svr_stmt is set; until then the caller gets NMSG_STMTID_NONE.
// The standby id is returned as stored, without that check.
uint32_t
vexa_stmt_get_stmtid(const vhstmt_t* stmt, int32_t side)
{
    if (side == 1) {
        return stmt->stmt_id_stdby;
    }
    return stmt->svr_stmt != 0 ? stmt->stmt_id : NMSG_STMTID_NONE;
}

void
vexa_stmt_set_stmtid(vhstmt_t* stmt, int32_t side, uint32_t id)
{
    if (side == 1) {
        stmt->stmt_id_stdby = id;
        return;
    }
    stmt->stmt_id = id;
    // Only a primary id raises this flag; storing a standby id leaves it as it was.
    stmt->svr_stmt = 1;
}

// Allocates on one side first and, with a standby session, repeats the request on the other.
// Errors found here are recorded on the connection, not on stmt. Success means every required side
// answered.
int32_t
vexa_svr_alloc_stmt(vhcon_t* con, vhstmt_t* stmt)
{
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        add_rec(&con->diag, con, VEXA_E_OUT_OF_MEMORY);
        return VEXA_E_OUT_OF_MEMORY;
    }
    int32_t rc = vexa_req_alloc_stmt(buf);
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg(con, buf);
    }
    if (rc != VEXA_SUCCESS) {
        add_rec(&con->diag, con, rc);
        vexa_release_con_msgbuf(con, buf);
        return rc;
    }
    char err[NMSG_ERR_OUT_MAX];
    rc = vexa_resp_alloc_stmt(stmt, buf, err);
    if (rc != VEXA_SUCCESS) {
        // Server codes come with the server's text.
        add_rec(&con->diag, con, rc, rc > VEXA_E_GENERAL ? err : nullptr);
        vexa_release_con_msgbuf(con, buf);
        return rc;
    }
    if (con->standby_sess == 1) {
        // Kept before the switch changes svr_side, since a failed second allocation has to undo
        // the first. If the primary answered first, first is 0, the repeat goes to side 1, and a
        // failure there frees side 0 only.
        int32_t first = buf->svr_side == 1 ? 1 : 0;
        msgbuf_switch_comm_svr(buf);
        rc = vexa_msg_without_switch(con, buf, buf->svr_side);
        bool net = false;
        if (rc != VEXA_SUCCESS) {
            add_rec(&con->diag, con, rc);
            net = vexa_retcode_is_net_error(rc) != 0;
        } else if (vexa_resp_alloc_stmt_for_rwseparate(stmt, buf) < 0) {
            rc = -1;
        }
        if (rc != VEXA_SUCCESS) {
            vexa_release_con_msgbuf(con, buf);
            // After a network error no release is sent to the first side; other failures do send
            // one.
            if (!net) {
                vexa_free_svr_stmt(stmt, first);
            }
            return rc;
        }
    }
    vexa_release_con_msgbuf(con, buf);
    return VEXA_SUCCESS;
}

// A side of 0 or 1 frees there only; -1 frees on the side the exchange picks, then on the other
// when a standby session exists.
int32_t
vexa_free_svr_stmt(vhstmt_t* stmt, int32_t side)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        add_rec(&stmt->diag, con, VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    int32_t result = 0;
    int32_t rc = vexa_req_nsimple(buf, NMSG_CMD_STMT_FREE, stmt);
    if (rc == VEXA_SUCCESS) {
        if (side != -1) {
            buf->svr_side = side == 1 ? 1 : 0;
        }
        rc = vexa_msg(con, buf);
    }
    if (rc != VEXA_SUCCESS) {
        add_rec(&stmt->diag, con, rc);
        result = -1;
    } else if (side == -1 && con->standby_sess == 1) {
        // Reached only after the first release succeeded. A failure from here on is recorded on
        // the connection and leaves the result 0.
        msgbuf_switch_comm_svr(buf);
        rc = vexa_msg(con, buf);
        if (rc != VEXA_SUCCESS) {
            add_rec(&con->diag, con, rc);
        } else {
            vexa_cnvt_info cnvt;
            vexa_con_get_cnvt(con, &cnvt);
            vexa_resp_nsimple(&con->diag, buf, &cnvt);
        }
    }
    vexa_release_con_msgbuf(con, buf);
    return result;
}

}  // extern "C"
