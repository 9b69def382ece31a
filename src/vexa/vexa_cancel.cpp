// Cancel: a statement whose connection is in an exchange asks the server, over a
// second connection of its own, to stop the operation of the first one's session.
// The application's calls on a statement mark it while they run, so that a cancel
// from another thread never resets or clears what such a call is using: the call
// resets the statement itself when it leaves.
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "vexa_attr_int.h"
#include "vexa_handle.h"
#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_trace.h"
#include "vexa_execute_int.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Connection attributes the second connection takes.
constexpr int32_t kAttrLoginPort = 12350;
constexpr int32_t kAttrSslPath = 12401;
constexpr int32_t kAttrSslPwd = 12402;
constexpr int32_t kAttrUkeyName = 12405;
constexpr int32_t kAttrUkeyPin = 12406;
// The other settings the first connection's login ran with.
constexpr int32_t kAttrLocalCode = 12345;
constexpr int32_t kAttrLoginTimeout = 103;
constexpr int32_t kAttrMppLogin = 12403;
constexpr int32_t kAttrOsAuthType = 12412;
constexpr int32_t kAttrInetType = 12413;
constexpr int32_t kAttrLoginCert = 12415;
constexpr int32_t kAttrShakeCrypto = 12426;

// The second connection's life cycle, through the calls an application makes.
int32_t
own_alloc_con(void* env, void** con)
{
    return vexa_alloc_con_inner(static_cast<vhenv_t*>(env), reinterpret_cast<vhcon_t**>(con));
}

int32_t
own_set_con_attr(void* con, int32_t id, const void* value, int32_t len)
{
    return vexa_set_con_attr_inner(static_cast<vhcon_t*>(con), id, const_cast<void*>(value), len);
}

int32_t
own_login(void* con, const char* server, const char* user, const char* pwd)
{
    return vexa_login_inner(static_cast<vhcon_t*>(con), server, user, pwd);
}

int32_t
own_alloc_stmt(void* con, void** stmt)
{
    return vexa_alloc_stmt_inner(static_cast<vhcon_t*>(con), reinterpret_cast<vhstmt_t**>(stmt));
}

int32_t
own_exec_direct(void* stmt, const char* sql)
{
    int32_t rc = vexa_exec_direct_inner(static_cast<vhstmt_t*>(stmt), sql, 1, -1, 0);
    return rc == 0 || rc == 1 ? 0 : -1;
}

int32_t
own_free_stmt(void* stmt)
{
    return vexa_free_stmt_inner(static_cast<vhstmt_t*>(stmt), 0);
}

int32_t
own_logout(void* con)
{
    return vexa_logout_inner(static_cast<vhcon_t*>(con));
}

int32_t
own_free_con(void* con)
{
    return vexa_free_con_inner(static_cast<vhcon_t*>(con));
}

const vexa_cancel_ops kOwnOps = {own_alloc_con,  own_set_con_attr, own_login,
                                 own_alloc_stmt, own_exec_direct,  own_free_stmt,
                                 own_logout,     own_free_con,     vexa_get_hndl_diag};

std::atomic<const vexa_cancel_ops*> g_ops{&kOwnOps};

// Copies text whole into a buffer of cap bytes; false when it does not fit.
bool
copy_whole(char* dst, size_t cap, const char* text)
{
    size_t n = text != nullptr ? strlen(text) : 0;
    if (n >= cap) {
        dst[0] = '\0';
        return false;
    }
    if (n != 0) {
        memcpy(dst, text, n);
    }
    dst[n] = '\0';
    return true;
}

void
copy_diag(const vexa_cancel_ops* ops, int16_t kind, void* handle, vexa_diag* to)
{
    vexa_diag* from = ops->diag_of(kind, handle);
    if (from != nullptr && to != nullptr) {
        vexa_copy_diag_info(from, to);
    }
}

bool
ok(int32_t rc)
{
    return rc == 0 || rc == 1;
}

// The longest host text the login of the second connection takes whole.
constexpr size_t kServerTextMax = 65;

// The statement's call state (vhstmt_t.call_state): the number of application
// calls inside the statement, a reset a cancel left to the last of them, and a
// short section in which one thread alone changes what the calls use.
constexpr uint32_t kCallDepth = 0xFFFFu;
constexpr uint32_t kCancelAsked = 0x10000u;
constexpr uint32_t kOwned = 0x20000u;

uint32_t
call_state(vhstmt_t* stmt)
{
    return __atomic_load_n(&stmt->call_state, __ATOMIC_ACQUIRE);
}

bool
swap_state(vhstmt_t* stmt, uint32_t* seen, uint32_t want)
{
    return __atomic_compare_exchange_n(&stmt->call_state, seen, want, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
}

// Takes the section when no call is inside; false when one is.
bool
own_idle(vhstmt_t* stmt)
{
    uint32_t s = call_state(stmt);
    for (;;) {
        if ((s & kCallDepth) != 0) {
            return false;
        }
        if ((s & kOwned) != 0) {
            sched_yield();
            s = call_state(stmt);
        } else if (swap_state(stmt, &s, s | kOwned)) {
            return true;
        }
    }
}

void
release_owned(vhstmt_t* stmt)
{
    __atomic_fetch_and(&stmt->call_state, ~kOwned, __ATOMIC_RELEASE);
}

// Leaves the reset to the calls inside (true), or, when the last of them left
// first, takes the section instead (false), so that the caller resets: one of
// the two holds on return, whatever the calls do meanwhile.
bool
ask_calls(vhstmt_t* stmt)
{
    uint32_t s = call_state(stmt);
    for (;;) {
        if ((s & kCallDepth) != 0) {
            if (swap_state(stmt, &s, s | kCancelAsked)) {
                return true;
            }
        } else if ((s & kOwned) != 0) {
            sched_yield();
            s = call_state(stmt);
        } else if (swap_state(stmt, &s, s | kOwned)) {
            return false;
        }
    }
}

}  // namespace

extern "C" {

void
vexa_cancel_set_ops(const vexa_cancel_ops* ops)
{
    g_ops.store(ops != nullptr ? ops : &kOwnOps);
}

void
vexa_cancel_plan_wipe(vexa_cancel_plan* plan)
{
    explicit_bzero(plan, sizeof(*plan));
}

int32_t
vexa_cancel_plan_build(vexa_cancel_plan* plan, const char* host, uint16_t port, const char* user,
                       const char* pwd, const char* ssl_path, const char* ssl_pwd,
                       const char* ukey_name, const char* ukey_pin, int64_t session_id)
{
    memset(plan, 0, sizeof(*plan));
    plan->local_code = plan->login_timeout = plan->os_auth = plan->inet_type = plan->mpp_login =
        VEXA_CANCEL_LEAVE;
    plan->port = port;
    plan->session_id = session_id;
    if (host == nullptr) {
        host = "";
    }
    // An IPv6 address goes in brackets. A text that does not fit whole is refused:
    // a cut host could name another server.
    int n = strchr(host, ':') != nullptr
                ? snprintf(plan->server, sizeof(plan->server), "[%s]", host)
                : snprintf(plan->server, sizeof(plan->server), "%s", host);
    bool fits = n >= 0 && static_cast<size_t>(n) <= kServerTextMax &&
                copy_whole(plan->user, sizeof(plan->user), user) &&
                copy_whole(plan->pwd, sizeof(plan->pwd), pwd) &&
                copy_whole(plan->ssl_path, sizeof(plan->ssl_path), ssl_path) &&
                copy_whole(plan->ssl_pwd, sizeof(plan->ssl_pwd), ssl_pwd) &&
                copy_whole(plan->ukey_name, sizeof(plan->ukey_name), ukey_name) &&
                copy_whole(plan->ukey_pin, sizeof(plan->ukey_pin), ukey_pin);
    if (!fits) {
        vexa_cancel_plan_wipe(plan);
        return VEXA_E_PARAMETER_VALUE;
    }
    snprintf(plan->proc, sizeof(plan->proc), "SP_CANCEL_SESSION_OPERATION(%lld)",
             static_cast<long long>(session_id));
    return VEXA_SUCCESS;
}

int32_t
vexa_cancel_run(void* env, const vexa_cancel_plan* plan, vexa_diag* stmt_diag)
{
    const vexa_cancel_ops* ops = g_ops.load();
    void* con = nullptr;
    int32_t rc = ops->alloc_con(env, &con);
    if (!ok(rc)) {
        copy_diag(ops, VSQL_HANDLE_ENV, env, stmt_diag);
        return rc;
    }
    ops->set_con_attr(con, kAttrLoginPort, reinterpret_cast<const void*>(uintptr_t{plan->port}), 0);
    if (plan->ssl_path[0] != '\0') {
        ops->set_con_attr(con, kAttrSslPath, plan->ssl_path,
                          static_cast<int32_t>(strlen(plan->ssl_path)));
        ops->set_con_attr(con, kAttrSslPwd, plan->ssl_pwd,
                          static_cast<int32_t>(strlen(plan->ssl_pwd)));
    }
    if (plan->ukey_name[0] != '\0') {
        ops->set_con_attr(con, kAttrUkeyName, plan->ukey_name,
                          static_cast<int32_t>(strlen(plan->ukey_name)));
        ops->set_con_attr(con, kAttrUkeyPin, plan->ukey_pin,
                          static_cast<int32_t>(strlen(plan->ukey_pin)));
    }
    const struct {
        int32_t id;
        uint32_t value;
    } numbers[] = {
        {kAttrLocalCode, plan->local_code}, {kAttrLoginTimeout, plan->login_timeout},
        {kAttrOsAuthType, plan->os_auth},   {kAttrInetType, plan->inet_type},
        {kAttrMppLogin, plan->mpp_login},
    };
    for (const auto& n : numbers) {
        if (n.value != VEXA_CANCEL_LEAVE) {
            ops->set_con_attr(con, n.id, reinterpret_cast<const void*>(uintptr_t{n.value}), 0);
        }
    }
    const struct {
        int32_t id;
        const char* text;
    } texts[] = {{kAttrLoginCert, plan->login_cert}, {kAttrShakeCrypto, plan->shake_crypto}};
    for (const auto& t : texts) {
        if (t.text[0] != '\0') {
            ops->set_con_attr(con, t.id, t.text, static_cast<int32_t>(strlen(t.text)));
        }
    }
    void* stmt = nullptr;
    rc = ops->login(con, plan->server, plan->user, plan->pwd);
    bool logged_in = ok(rc);
    if (!logged_in) {
        copy_diag(ops, VSQL_HANDLE_DBC, con, stmt_diag);
    } else {
        rc = ops->alloc_stmt(con, &stmt);
        if (!ok(rc)) {
            copy_diag(ops, VSQL_HANDLE_DBC, con, stmt_diag);
            stmt = nullptr;
        } else {
            rc = ops->exec_direct(stmt, plan->proc);
            if (!ok(rc)) {
                copy_diag(ops, VSQL_HANDLE_STMT, stmt, stmt_diag);
            }
        }
    }
    if (stmt != nullptr) {
        ops->free_stmt(stmt);
    }
    if (logged_in) {
        ops->logout(con);
    }
    ops->free_con(con);
    return rc;
}

}  // extern "C"

namespace {

void
add_diag(vexa_diag* to, const vhcon_t* con, int32_t code)
{
    if (to != nullptr) {
        vexa_diag_add_rec(to, code, -1, -1, nullptr, con->lang_id, con->local_code);
    }
}

// The server cancel, its diagnostics into to (none when to is null).
int32_t
cancel_on_server(vhstmt_t* stmt, vexa_diag* to)
{
    vhcon_t* con = stmt->con;
    int32_t side = __atomic_load_n(&con->cur_side, __ATOMIC_ACQUIRE);
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    if (svr == nullptr) {
        add_diag(to, con, VEXA_E_CON_NOT_OPEN);
        return -1;
    }
    // A server that takes TLS only refuses a second login without the
    // certificates the first one used.
    char ssl_path[257];
    char ssl_pwd[513];
    vexa_login_ssl_get(con, ssl_path, ssl_pwd);
    vexa_cancel_plan plan;
    int32_t rc = vexa_cancel_plan_build(
        &plan, svr->key.host, svr->key.port, svr->key.user, svr->key.pwd, ssl_path, ssl_pwd,
        svr->ukey_name, svr->ukey_pin, static_cast<int64_t>(svr->key.svr_session_id));
    explicit_bzero(ssl_pwd, sizeof(ssl_pwd));
    if (rc < 0) {
        add_diag(to, con, rc);
        return -1;
    }
    // The rest of what the first login ran with: the code page its user name and
    // password are written in, how long it waits, how it authenticates and over
    // what, and how the login texts are protected.
    // Only what differs from a new connection's start is passed on.
    const vexa_module& m = global_vexa_module;
    auto own = [](uint32_t v, uint32_t fresh) { return v != fresh ? v : VEXA_CANCEL_LEAVE; };
    auto own_text = [](const char* v, const char* fresh) { return strcmp(v, fresh) != 0 ? v : ""; };
    plan.local_code = own(con->local_code, con->env->local_code);
    plan.login_timeout = own(con->connect_timeout, m.connect_timeout);
    plan.os_auth = own(con->os_auth, 0);
    plan.inet_type = own(con->protocol_type, m.inet_type);
    plan.mpp_login = own(con->mpp_login, 0);
    if (!copy_whole(plan.login_cert, sizeof(plan.login_cert),
                    own_text(con->login_cert, m.login_cert)) ||
        !copy_whole(plan.shake_crypto, sizeof(plan.shake_crypto),
                    own_text(con->shake_crypto, m.shake_crypto))) {
        vexa_cancel_plan_wipe(&plan);
        add_diag(to, con, VEXA_E_PARAMETER_VALUE);
        return -1;
    }
    rc = vexa_cancel_run(con->env, &plan, to);
    vexa_cancel_plan_wipe(&plan);
    // The pending code stays: the answer to the cancelled request is still on the
    // way, and the next call of the pending function must read it.
    return rc;
}

// The server cancel of a statement no call was inside: a call may begin while the
// second connection works, so its diagnostics reach the statement only when the
// statement is still free of calls.
int32_t
cancel_idle_on_server(vhstmt_t* stmt)
{
    vexa_diag scratch;
    vexa_init_diag(&scratch, VSQL_HANDLE_STMT, stmt);
    int32_t rc = cancel_on_server(stmt, &scratch);
    if (scratch.count != 0 && own_idle(stmt)) {
        vexa_copy_diag_info(&scratch, &stmt->diag);
        release_owned(stmt);
    }
    vexa_deinit_diag(&scratch);
    return rc;
}

}  // namespace

extern "C" {

int32_t
vexa_cancel_svr_op(vhstmt_t* stmt)
{
    return cancel_on_server(stmt, &stmt->diag);
}

vhstmt_t*
vexa_stmt_call_enter(void* hndl)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(hndl);
    if (stmt == nullptr) {
        return nullptr;
    }
    uint32_t s = call_state(stmt);
    for (;;) {
        if ((s & kOwned) != 0 || (s & kCallDepth) == kCallDepth) {
            sched_yield();
            s = call_state(stmt);
        } else if (swap_state(stmt, &s, s + 1)) {
            return stmt;
        }
    }
}

void
vexa_stmt_call_leave(vhstmt_t* stmt)
{
    uint32_t s = call_state(stmt);
    for (;;) {
        if ((s & kCallDepth) == 1 && (s & kCancelAsked) != 0) {
            // The last call out does the reset a cancel asked for, before the
            // next call can come in.
            if (swap_state(stmt, &s, (s & ~(kCallDepth | kCancelAsked)) | kOwned)) {
                stmt_reset_for_exec(stmt);
                release_owned(stmt);
                return;
            }
        } else if (swap_state(stmt, &s, s - 1)) {
            return;
        }
    }
}

int32_t
vexa_cancel_inner(vhstmt_t* stmt)
{
    if (vexa_stmt_from_hndl(stmt) == nullptr) {
        return -2;
    }
    vhcon_t* con = stmt->con;
    if (!own_idle(stmt)) {
        // Another thread's call is inside the statement: what it uses stays its
        // own. The server stops the exchange the connection is in, and the call
        // resets the statement when it leaves, so that the statement ends as an
        // idle one's cancel leaves it.
        int32_t rc = 0;
        bool in_exchange = con->async || !os_shared_mutex_try_enter(&con->exch_mutex);
        if (in_exchange) {
            vexa_diag scratch;
            vexa_init_diag(&scratch, VSQL_HANDLE_STMT, stmt);
            rc = cancel_on_server(stmt, &scratch);
            if (!ok(rc)) {
                // The server never heard of the cancel: the call goes on to its
                // own answer, and the statement stays as that answer leaves it.
                // Why the cancel failed joins the call's records, which this
                // cancel neither clears nor reorders.
                vexa_copy_diag_info(&scratch, &stmt->diag);
                vexa_deinit_diag(&scratch);
                return rc;
            }
            vexa_deinit_diag(&scratch);
        } else {
            os_shared_mutex_exit_low(&con->exch_mutex, nullptr, 1);
        }
        if (ask_calls(stmt)) {
            return rc;
        }
        if (in_exchange) {
            // The call left while the server was asked: the reset is the cancel's.
            stmt_reset_for_exec(stmt);
            release_owned(stmt);
            return rc;
        }
        // The call left before anything was asked: the statement is idle now.
    }
    vexa_diag_clear(&stmt->diag);
    // Only tried, never waited for: the lock is held by the exchange to stop.
    if (con->async || !os_shared_mutex_try_enter(&con->exch_mutex)) {
        release_owned(stmt);
        return cancel_idle_on_server(stmt);
    }
    os_shared_mutex_exit_low(&con->exch_mutex, nullptr, 1);
    stmt_reset_for_exec(stmt);
    release_owned(stmt);
    return 0;
}

int32_t
vexa_cancel(vhstmt stmt)
{
    VEXA_TRACE_CALL("ENTER vexa_cancel\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
    int32_t rc = vexa_cancel_inner(static_cast<vhstmt_t*>(stmt));
    VEXA_TRACE_CALL("EXIT vexa_cancel with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", rc,
                    stmt);
    return rc;
}

}  // extern "C"
