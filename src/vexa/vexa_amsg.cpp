// Asynchronous execution messages: the request goes out in two phases under the
// exchange lock, and the answer is fetched by later calls that look at the
// socket without waiting.
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "xq/vio.h"
#include "vexa_msg_codes.h"

namespace {

void
clear_pending(vhcon_t* con, vhstmt_t* stmt)
{
    con->async_pending = 0;
    con->async = 0;
    if (stmt != nullptr) {
        stmt->async_op = 0;
        stmt->async_buf = nullptr;
    }
}

comm_port*
port_of(vhcon_t* con, const msgbuf* buf)
{
    vexa_con_svr_info* svr = con->svr[buf->svr_side == 1 ? 1 : 0];
    return svr != nullptr ? svr->port : nullptr;
}

}  // namespace

extern "C" {

int32_t
vexa_is_recv_async_func(uint16_t fcode)
{
    return static_cast<uint16_t>(fcode - 1) < 15 ? 1 : 0;
}

int32_t
vexa_async_msg_send_phase1(vhcon_t* con, msgbuf* buf)
{
    // Replays would be refused while an answer is outstanding; say why at once.
    if (con->async_pending) {
        return VEXA_E_ASYNC_SWITCH_STMT;
    }
    if (vexa_deal_sync_tsks(con) == 0) {
        return VEXA_E_LINK_STATUS;
    }
    vexa_exch_lock(con);
    if (con->async_pending) {
        vexa_exch_unlock(con);
        return VEXA_E_ASYNC_SWITCH_STMT;
    }
    vexa_rw_msg_prepare(con, buf);
    return VEXA_SUCCESS;
}

int32_t
vexa_async_msg_send_phase2(vhstmt_t* stmt, vhcon_t* con, msgbuf* buf, uint16_t fcode)
{
    comm_port* port = nullptr;
    int32_t rc = vexa_msg_before_send(con, buf, &port);
    if (rc != VEXA_SUCCESS) {
        return rc;
    }
    rc = vexa_msg_send_only(con, port, buf);
    bool do_switch = false;
    if (rc == VEXA_SUCCESS && vexa_is_recv_async_func(fcode)) {
        con->async_pending = 1;
        con->async = 1;
        if (stmt != nullptr) {
            stmt->async_op = fcode;
            stmt->async_buf = buf;
        }
    } else if (rc == VEXA_E_NETWORK) {
        con->no_open_trx = 1;
        __atomic_store_n(&con->port_alive, 0, __ATOMIC_RELEASE);
        if (con->auto_reconnect == 1) {
            vexa_msg_start_switch(con);
            do_switch = true;
        }
    }
    vexa_exch_unlock(con);
    if (vexa_trace_on()) {
        vexa_trace("vexa_async_msg_send connection(%p) function (%u) result (%d)\n",
                   static_cast<void*>(con), fcode, rc);
    }
    return do_switch ? vexa_msg_run_switch(con) : rc;
}

int32_t
vexa_async_msg_send(vhstmt_t* stmt, vhcon_t* con, msgbuf* buf, uint16_t fcode)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC) || buf == nullptr) {
        return VEXA_E_PARAMETER_VALUE;
    }
    int32_t rc = vexa_async_msg_send_phase1(con, buf);
    if (rc != VEXA_SUCCESS) {
        return rc;
    }
    return vexa_async_msg_send_phase2(stmt, con, buf, fcode);
}

int32_t
vexa_async_msg_recv(vhstmt_t* stmt, vhcon_t* con, msgbuf* buf, int32_t rw_allowed)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC) || buf == nullptr) {
        return VEXA_E_PARAMETER_VALUE;
    }
    vexa_exch_lock(con);
    comm_port* port = port_of(con, buf);
    // Still executing: nothing has arrived and nothing is waited for. An error
    // condition or a closed socket counts as arrived, so that the receive
    // reports it.
    if (con->async_pending && port != nullptr && viosocket_poll(&port->vio, 0, 0) == 100) {
        vexa_exch_unlock(con);
        return VEXA_SUCCESS;
    }
    for (;;) {
        int32_t rc = port != nullptr ? vexa_recv_msg(con, port, buf) : VEXA_E_CON_NOT_OPEN;
        clear_pending(con, stmt);
        int32_t resend = 0;
        rc = vexa_msg_after_recv(con, buf, rc, rw_allowed, &resend);
        if (!resend) {
            return rc;
        }
        // The batch resend is received here and now, not left for a later poll.
        vexa_exch_lock(con);
        rc = vexa_async_msg_send_phase2(stmt, con, buf, 0);
        if (rc != VEXA_SUCCESS) {
            return rc;
        }
        vexa_exch_lock(con);
        port = port_of(con, buf);
    }
}

}  // extern "C"
