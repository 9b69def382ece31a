// Around a session: logout (every child handle freed, the transport closed),
// commit and rollback, kill, disconnect after failures, the active test and the
// liveness probe of a server text.
#include <string.h>
#include <sys/socket.h>

#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_msg.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"

namespace {

// Records code in the connection's diagnostics and always returns -1, so a caller can turn a
// client code into the interface's error return in one statement. The connection must already have
// passed the handle check, because its diagnostics are written here.
int32_t
fail(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// The acquire load pairs with the release stores in vexa_set_port_alive_false and vexa_kill_con,
// so callers can test the flag without taking the exchange lock. The answer may be outdated as
// soon as another thread kills the connection.
uint8_t
alive(vhcon_t* con)
{
    return __atomic_load_n(&con->port_alive, __ATOMIC_ACQUIRE);
}

// Shared body of commit and rollback. Returns -2 for a bad handle, -1 with a diagnostic record for
// a refused or failed request, otherwise the code of the answer parser. The handle is checked
// before anything is read from it, and the old diagnostics are cleared before the first failure
// can be added.
int32_t
end_trx(vhcon_t* con, uint16_t cmd, int32_t rollback)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (con->async_pending) {
        return fail(con, VEXA_E_SEQUENCE);
    }
    if (!con->login || !alive(con)) {
        return fail(con, VEXA_E_CON_NOT_OPEN);
    }
    // With nothing to end on the server the cursors still follow the rollback
    // behaviour, as they do when the request goes out.
    if (con->xa_flag == 0 && con->svr_trx == 0 && (con->autocommit || con->no_open_trx)) {
        // Example: a commit that succeeded left no_open_trx 1 and svr_trx 0. If neither has
        // changed since and xa_flag is 0, a second commit ends here with 0 and no round trip, even
        // with autocommit off.
        vexa_set_after_commit_rollback(con, rollback);
        return 0;
    }
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return fail(con, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t rc = vexa_req_nsimple(buf, cmd, nullptr);
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg(con, buf);
    }
    // Building and exchanging share this exit: either failure gives the buffer back, becomes a
    // diagnostic and leaves the transaction flags as they were.
    if (rc != VEXA_SUCCESS) {
        vexa_release_con_msgbuf(con, buf);
        return fail(con, rc);
    }
    // The answer is parsed out of the same buffer that carried the request, so the buffer is
    // released only afterwards.
    rc = rollback ? vexa_resp_rollback(con, buf) : vexa_resp_commit(con, buf);
    vexa_release_con_msgbuf(con, buf);
    // 1 is success with diagnostics, so the transaction has ended then too. On any other code the
    // flags stay, and a later call sends the request again instead of taking the local path above.
    if (rc == 0 || rc == 1) {
        con->no_open_trx = 1;
        con->svr_trx = 0;
        vexa_set_after_commit_rollback(con, rollback);
    }
    return rc;
}

}  // namespace

extern "C" {

int32_t
vexa_commit_inner(vhcon_t* con)
{
    return end_trx(con, NMSG_CMD_COMMIT, 0);
}

int32_t
vexa_rollback_inner(vhcon_t* con)
{
    return end_trx(con, NMSG_CMD_ROLLBACK, 1);
}

int32_t
vexa_commit(void* con)
{
    VEXA_TRACE_CALL("ENTER vexa_commit\n" VEXA_TRC_PAR "vhcon\t%p\n", con);
    int32_t rc = vexa_commit_inner(static_cast<vhcon_t*>(con));
    VEXA_TRACE_CALL("EXIT vexa_commit with return code (%d)\n" VEXA_TRC_PAR "vhcon\t%p\n", rc, con);
    return rc;
}

int32_t
vexa_rollback(void* con)
{
    VEXA_TRACE_CALL("ENTER vexa_rollback\n" VEXA_TRC_PAR "vhcon\t%p\n", con);
    int32_t rc = vexa_rollback_inner(static_cast<vhcon_t*>(con));
    VEXA_TRACE_CALL("EXIT vexa_rollback with return code (%d)\n" VEXA_TRC_PAR "vhcon\t%p\n", rc,
                    con);
    return rc;
}

// Taking the exchange lock means the flag changes between exchanges: the call waits while another
// thread is inside one.
void
vexa_set_port_alive_false(vhcon_t* con)
{
    vexa_exch_lock(con);
    __atomic_store_n(&con->port_alive, 0, __ATOMIC_RELEASE);
    vexa_exch_unlock(con);
}

void
vexa_disconn_low(vhcon_t* con)
{
    vexa_unable_stmts(con);
    // A kill and a failing exchange of another thread may both get here: the
    // ports are released once, under the connection mutex.
    os_mutex2_enter(&con->mutex);
    vexa_free_con_svr(con, 1);
    os_mutex2_exit(&con->mutex);
}

// The flag goes down before the ports are released, so a thread that tests it afterwards no longer
// starts work on them.
void
vexa_disconn(vhcon_t* con)
{
    vexa_set_port_alive_false(con);
    vexa_disconn_low(con);
}

// Tells the primary that the session ends, without letting a failure start a switch-over. Returns
// a client code, not an interface code, and adds no diagnostics itself.
int32_t
vexa_logout_low(vhcon_t* con)
{
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    int32_t rc = vexa_req_nsimple(buf, NMSG_CMD_LOGOUT, nullptr);
    if (rc == VEXA_SUCCESS) {
        // The IPC transport takes a first segment this long as a closing notice
        // and sends the header alone.
        uint32_t used = buf->first.used;
        buf->first.used = 0x200001;
        rc = vexa_msg_without_switch(con, buf, 0);
        // The real length is put back before the buffer returns to the connection, whatever the
        // exchange answered.
        buf->first.used = used;
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// Frees the children in a fixed order: objects, statements, pooled statements, then descriptors
// and locators, and last the transport. A dead port does not stop it, so a connection that was
// killed but still counts as logged in can be cleaned up this way.
int32_t
vexa_logout_inner(vhcon_t* con)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (con->async_pending) {
        return fail(con, VEXA_E_SEQUENCE);
    }
    if (!con->login) {
        return fail(con, VEXA_E_CON_NOT_OPEN);
    }
    if (con->protocol_type == 2 && alive(con)) {
        // The result is ignored on purpose: local cleanup has to run even when the server cannot
        // be told.
        vexa_logout_low(con);
    }
    os_mutex2_enter(&con->mutex);
    void* objs = vexa_take_child_list(&con->objs);
    os_mutex2_exit(&con->mutex);
    vexa_free_chain<vhobj_t>(objs, &vhobj_t::next, vexa_release_obj);
    // Each pass unlinks the first statement under the mutex and frees it after the mutex is
    // released. Reading the head again each time means no next pointer of a freed statement is
    // needed.
    for (;;) {
        os_mutex2_enter(&con->mutex);
        auto* s = static_cast<vhstmt_t*>(con->stmts.first);
        if (s != nullptr) {
            vexa_lst_unlink(&con->stmts, s, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
        }
        os_mutex2_exit(&con->mutex);
        if (s == nullptr) {
            break;
        }
        vexa_clear_stmt_rt_info(s);
        vexa_free_stmt_low(s);
    }
    // Pooled statements hang on their own pair of links, pool_prev and pool_next, and are freed
    // without the runtime cleanup the active ones get.
    for (;;) {
        os_mutex2_enter(&con->mutex);
        auto* s = static_cast<vhstmt_t*>(con->stmt_pool.first);
        if (s != nullptr) {
            vexa_lst_unlink(&con->stmt_pool, s, offsetof(vhstmt_t, pool_prev),
                            offsetof(vhstmt_t, pool_next));
        }
        os_mutex2_exit(&con->mutex);
        if (s == nullptr) {
            break;
        }
        vexa_free_stmt_low(s);
    }
    // The four remaining lists are detached in one locked section; the chains then belong to this
    // call alone and are freed without the mutex.
    os_mutex2_enter(&con->mutex);
    void* descs = vexa_take_child_list(&con->descs);
    void* objdescs = vexa_take_child_list(&con->objdescs);
    void* lobs = vexa_take_child_list(&con->lobs);
    void* bfiles = vexa_take_child_list(&con->bfiles);
    os_mutex2_exit(&con->mutex);
    vexa_free_chain<vhdesc_t>(descs, &vhdesc_t::next, [](vhdesc_t* d) {
        vexa_deinit_desc_u(d);
        vexa_hndl_free(d);
    });
    vexa_free_chain<vhobjdesc_t>(objdescs, &vhobjdesc_t::next, vexa_release_obj_desc);
    vexa_free_chain<vhloblctr_t>(lobs, &vhloblctr_t::next, vexa_free_child_rec<vhloblctr_t>);
    vexa_free_chain<vhbfile_t>(bfiles, &vhbfile_t::next, vexa_free_child_rec<vhbfile_t>);
    vexa_set_port_alive_false(con);
    vexa_free_con_svr(con, 1);
    vexa_clear_con_dtfmt(con); /* the next login brings the server's formats again */
    vexa_set_con_logout(con);
    return 0;
}

int32_t
vexa_logout(void* con)
{
    VEXA_TRACE_CALL("ENTER vexa_logout\n" VEXA_TRC_PAR "vhcon\t%p\n", con);
    int32_t rc = vexa_logout_inner(static_cast<vhcon_t*>(con));
    VEXA_TRACE_CALL("EXIT vexa_logout with return code (%d)\n" VEXA_TRC_PAR "vhcon\t%p\n", rc, con);
    return rc;
}

// Can be called while another thread is using the connection. It does not free the child handles
// or send a logout message; that remains the work of vexa_logout.
int32_t
vexa_kill_con(void* handle)
{
    auto* con = static_cast<vhcon_t*>(handle);
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (!con->login) {
        return fail(con, VEXA_E_CON_NOT_OPEN);
    }
    if (!os_shared_mutex_try_enter(&con->exch_mutex)) {
        // Another thread is inside an exchange: shutting the socket down makes its
        // I/O fail at once, while the port's memory stays until it has left.
        os_mutex2_enter(&con->mutex);
        // The connection mutex is held from the null checks through the shutdown, because
        // vexa_disconn_low releases the ports under the same mutex.
        vexa_con_svr_info* pri = con->svr[0];
        if (pri != nullptr && pri->port != nullptr && pri->port->vio.sock > 0) {
            shutdown(static_cast<int>(pri->port->vio.sock), SHUT_RDWR);
        }
        os_mutex2_exit(&con->mutex);
        vexa_exch_lock(con);
    }
    // Both paths arrive here holding the exchange lock, either from the successful try or from the
    // wait above, so the single unlock below matches both.
    __atomic_store_n(&con->port_alive, 0, __ATOMIC_RELEASE);
    vexa_exch_unlock(con);
    vexa_disconn_low(con);
    return 0;
}

// Asks the server with a real round trip and returns 1 or 0. Running out of memory also gives 0,
// and no diagnostics are added here.
int32_t
vexa_con_is_active_low(vhcon_t* con)
{
    if (!con->login || !alive(con)) {
        return 0;
    }
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return 0;
    }
    int32_t rc = vexa_req_nsimple(buf, NMSG_CMD_LIVE_CHECK, nullptr);
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg_without_switch(con, buf, 0);
    }
    vexa_release_con_msgbuf(con, buf);
    return rc >= 0 ? 1 : 0;
}

int32_t
vexa_con_is_active(vhcon_t* con)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return 0;
    }
    return vexa_con_is_active_low(con);
}

// Answers 1 as soon as one address of the resolved service accepts a connection. No login takes
// place, so 1 says only that the address can be reached. A null or unresolvable text gives 0.
int32_t
vexa_server_is_alive_inner(const char* server, uint16_t port_no)
{
    if (server == nullptr) {
        return 0;
    }
    vexa_con_svc svc;
    vexa_init_con_svc(&svc);
    os_rwlock* lock = nullptr;
    conf_svc_node* node = nullptr;
    if (vexa_resolve_svc_name(&svc, server, port_no, &lock, &node) != VEXA_SUCCESS) {
        vexa_reset_con_svc(&svc);
        return 0;
    }
    // Successful resolving returns with the lock held shared. It is dropped before the loop so
    // that slow connection attempts do not hold it.
    os_rwlock_s_unlock(lock);
    int32_t found = 0;
    for (uint32_t i = 0; i < svc.n_svr && !found; i++) {
        const vexa_server_addr* a = vexa_con_svc_addr(&svc, i);
        comm_port port;
        comm_port_init(&port);
        port.conn_timeout = 2000;
        port.err_report = 0;
        if (comm_server_connect_port(vexa_mdl_get_env(), &port, a->host,
                                     static_cast<uint16_t>(a->port)) == 1) {
            found = 1;
            comm_server_disconnect_port(&port);
        }
        // Every attempt has its own port, which is deinitialized whether or not it connected; only
        // a connected one is disconnected first.
        comm_port_deinit(nullptr, &port);
    }
    vexa_reset_con_svc(&svc);
    return found;
}

int32_t
vexa_server_is_alive(const char* server, uint16_t port)
{
    VEXA_TRACE_CALL("ENTER vexa_server_is_alive\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR
                    "uint16_t\t%u\n",
                    server != nullptr ? server : "NULL", port);
    int32_t rc = vexa_server_is_alive_inner(server, port);
    VEXA_TRACE_CALL("EXIT vexa_server_is_alive with return (%d)\n", rc);
    return rc;
}

}  // extern "C"
