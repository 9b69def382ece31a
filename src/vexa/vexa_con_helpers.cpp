// Helpers the connection layer calls on a connection's session and statements:
// the isolation level on both servers of a read/write pair, and the statements'
// cursors after a rollback.
#include "vexa_attr_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kSerializable = 3;

int32_t
con_err(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

}  // namespace

extern "C" {

int32_t
vexa_set_con_iso(vhcon_t* con, uint32_t level)
{
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return con_err(con, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t rc = vexa_req_sessiso(buf, level);
    if (rc == VEXA_SUCCESS) {
        // The primary first; the standby of a pair gets the repeat.
        buf->svr_side = 0;
        rc = vexa_msg(con, buf);
    }
    if (rc != VEXA_SUCCESS) {
        vexa_release_con_msgbuf(con, buf);
        return con_err(con, rc);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    rc = vexa_resp_nsimple(&con->diag, buf, &cnvt);
    if ((rc == 0 || rc == 1) && con->standby_sess == 1 && con->svr[1] != nullptr) {
        if (level == kSerializable) {
            // Serializable work stays on the primary; the standby is not asked.
            if (con->no_open_trx) {
                __atomic_store_n(&con->cur_side, 0, __ATOMIC_RELEASE);
            }
            con->pin_primary = 0;
        } else {
            int32_t accepted = 1;
            vexa_diag standby;
            vexa_init_diag(&standby, VSQL_HANDLE_DBC, con);
            if (vexa_rw_syn_simple_op(con, &standby, buf, &accepted) != 0) {
                vexa_copy_diag_info(&standby, &con->diag);
                rc = -1;
            } else if (accepted) {
                con->pin_primary = 0;
                rc = 0;
            } else {
                con->pin_primary = 1;
            }
            vexa_deinit_diag(&standby);
        }
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

void
vexa_set_after_commit_rollback(vhcon_t* con, int32_t kind)
{
    if (kind != 1 || con->cursor_rollback != 1) {
        return;
    }
    os_mutex2_enter(&con->mutex);
    for (vhstmt_t* s = static_cast<vhstmt_t*>(con->stmts.first); s != nullptr; s = s->next) {
        stmt_reset_for_rollback(s);
    }
    os_mutex2_exit(&con->mutex);
}

}  // extern "C"
