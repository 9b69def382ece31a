// Login: a server text becomes a session. The server list is built, a start
// position chosen, the failover rounds try one server at a time (connect, STARTUP,
// LOGIN with an optional Kerberos token) and the chosen session is marked logged
// in. A RADIUS challenge turns the login into two calls.
#include <string.h>

#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "xq/cyt.h"
#include "xq/mkstore.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"
#include "vexa_refusal.h"
#include "xq/os_safe.h"

namespace {

// Copies at most cap - 1 bytes and then terminates, so longer text is cut, not refused: a cap of
// 129 keeps the first 128 bytes. cap must be at least 1, since cap - 1 would wrap at 0, and src
// must not be null.
void
copy_text(char* dst, size_t cap, const char* src)
{
    size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The result is -1 whatever the code, so a caller can return it directly; the code itself survives
// only in the diagnostic record.
int32_t
fail(vhcon_t* con, int32_t code, const char* text = nullptr)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, text, con->lang_id, con->local_code);
    return -1;
}

// Keeps user names and passwords out of the trace while still telling a null argument from a given
// one.
const char*
shown(const char* s)
{
    return s != nullptr ? "****" : "NULL";
}

// Values 1 and 4 of rw_separate rule out a login at three points in vexa_login_inner: before a
// RADIUS answer is sent, for protocol type 2, and when an attempt comes back with 99.
bool
rw_ipc_refused(const vhcon_t* con)
{
    return con->rw_separate == 1 || con->rw_separate == 4;
}

// An exchange of one login request on the side: the parser's result, or -1 with
// the exchange error added.
template <typename Parse>
int32_t
login_exchange(vhcon_t* con, msgbuf* buf, int32_t side, Parse parse)
{
    // The parser runs only after a completed exchange, so it does not read a buffer that holds no
    // answer.
    int32_t rc = vexa_msg_without_switch(con, buf, side);
    if (rc != VEXA_SUCCESS) {
        return fail(con, rc);
    }
    return parse(con, buf);
}

}  // namespace

extern "C" {

// Returns 1 with the path in out, or 0 when the name is refused or the path does not fit. User
// "bob" gives "./client_ssl/BOB". An empty name is refused too, as the path would then be the
// common parent directory.
int32_t
vexa_login_default_ssl_dir(const char* user, char* out, uint32_t cap)
{
    // The directory is named after the user: a name that climbs out of it or into
    // another directory is refused.
    if (strchr(user, '/') != nullptr || strstr(user, "..") != nullptr || user[0] == '\0') {
        return 0;
    }
    int n = snprintf(out, cap, "./client_ssl/");
    size_t len = strlen(user);
    // The whole length is checked before the name is written: 13 bytes of prefix, the name and the
    // terminator, so "bob" needs a cap of at least 17. On failure out may already hold the prefix,
    // so only the result tells whether it can be used.
    if (n < 0 || static_cast<size_t>(n) + len + 1 > cap) {
        return 0;
    }
    for (size_t i = 0; i < len; i++) {
        // Only the bytes a to z are raised, independent of the locale; other bytes are copied
        // unchanged.
        char c = user[i];
        out[n + static_cast<int>(i)] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    out[static_cast<size_t>(n) + len] = '\0';
    return 1;
}

// Grows the option buffer and keeps its text; it does not shrink it. capacity counts the
// terminator, so a caller with n bytes of options asks for n + 1. When memory runs out, the old
// buffer and its contents stay in place.
int32_t
vexa_extend_con_svr_opt(vhcon_t* con, uint32_t capacity)
{
    if (capacity <= con->svr_opt_cap) {
        return 0;
    }
    auto* p = static_cast<char*>(di_malloc(&vexa_mem_mgmt, capacity, __FILE__, __LINE__));
    if (p == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    // The old text has to be copied before its buffer is released below.
    memcpy(p, con->svr_opt, con->svr_opt_len);
    p[con->svr_opt_len] = '\0';
    // svr_opt starts out at the array inside the connection, which was not allocated and must not
    // be freed; only a buffer from an earlier growth is.
    if (con->svr_opt != con->svr_opt_in) {
        di_free(&vexa_mem_mgmt, con->svr_opt);
    }
    con->svr_opt = p;
    con->svr_opt_cap = capacity;
    return 0;
}

// Returns to the built-in array after freeing a grown buffer, so svr_opt does not point at freed
// memory and a second call frees nothing.
void
vexa_reset_con_svr_opt(vhcon_t* con)
{
    if (con->svr_opt != con->svr_opt_in) {
        di_free(&vexa_mem_mgmt, con->svr_opt);
    }
    con->svr_opt = con->svr_opt_in;
    con->svr_opt_cap = sizeof(con->svr_opt_in);
    con->svr_opt_len = 0;
    con->svr_opt_in[0] = '\0';
}

// A nonzero rw_separate forces login_mode to 1, overriding the value the connection holds when the
// server list has been fetched.
void
vexa_adjust_svc_conf_if_necessary(vhcon_t* con)
{
    if (con->rw_separate != 0 && con->login_mode != 1) {
        con->login_mode = 1;
    }
}

// Server, user and password may each have up to 128 bytes; 129 is refused. Protocol type 2 needs
// no server, because the caller puts "localhost" in its place, and OS authentication needs neither
// user nor password.
int32_t
vexa_is_valid_login_arg(vhcon_t* con, const char* server, const char* user, const char* pwd)
{
    bool svr_ok = con->protocol_type == 2 || (server != nullptr && strlen(server) < 129);
    bool cred_ok = con->os_auth != 0 ||
                   (user != nullptr && pwd != nullptr && strlen(user) <= 128 && strlen(pwd) < 129);
    return svr_ok && cred_ok ? 1 : 0;
}

// The lock is taken, and later released, only when lock_held is 0, so a caller that already holds
// it is not locked a second time and does not lose it here.
void
vexa_set_con_login(vhcon_t* con)
{
    bool took = con->lock_held == 0;
    if (took) {
        vexa_exch_lock(con);
    }
    con->login = 1;
    // The release store comes after login is set: a thread that reads port_alive as 1 with an
    // acquire load also sees that write.
    __atomic_store_n(&con->port_alive, 1, __ATOMIC_RELEASE);
    con->login_gen++;
    if (took) {
        vexa_exch_unlock(con);
    }
}

// Resets the state a login left on the handle, including the pending RADIUS step, so the next call
// starts a fresh login. It does not disconnect the port itself; vexa_login_inner does that first
// where the port is still open.
void
vexa_set_con_logout(vhcon_t* con)
{
    con->new_pwd[0] = '\0';
    if (con->svr[0] != nullptr) {
        vexa_init_key_info(&con->svr[0]->key);
    }
    con->svc_conf_path[0] = '\0';
    // The private data is freed before its pointer is cleared, which keeps a later logout from
    // freeing it again.
    vexa_free_svc_private(con->svc_private);
    con->svc_private = nullptr;
    vexa_reset_con_svc(&con->con_svc);
    for (int k = 0; k < VEXA_DTFMT_N; k++) {
        con->dtfmt_str[k][0] = '\0';
    }
    con->login = 0;
    con->radius_pending = 0;
    vexa_login_ssl_clear(con);
    vexa_reset_svc_conf(con);
}

// Returns 1 when the state and mode of the primary connection's server call for a warning,
// otherwise 0. The record added here is enough to turn the final result of vexa_login_inner from 0
// into 1. con->svr[0] must exist.
int32_t
vexa_add_warn_if_necessary(vhcon_t* con)
{
    const vexa_key_info& k = con->svr[0]->key;
    int32_t code;
    switch (vexa_svr_stat_mode_chk(k.svr_stat, k.svr_mode)) {
    case 1:
        code = VEXA_W_PRIMARY_SUSPEND;
        break;
    case 4:
        code = VEXA_W_PRIMARY_MOUNT;
        break;
    case 5:
        code = VEXA_W_STANDBY_MOUNT;
        break;
    case 8:
        code = VEXA_W_STANDBY_OPEN;
        break;
    default:
        return 0;
    }
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return 1;
}

// Changes the password right after a login, using the UKEY material that vexa_try_login kept for
// it. Without a new password it returns 0 at once. Without a plug-in that can encrypt the new
// password, it records VEXA_W_PASSWORD_CHANGE and returns -1, which ends the login.
int32_t
vexa_chg_user_pwd(vhcon_t* con)
{
    if (con->new_pwd[0] == '\0') {
        return 0;
    }
    vexa_con_svr_info* pri = con->svr[0];
    // The kind is the one the plug-in reported when the STARTUP request was built.
    cyt_crypto* plug = con->ukey_flag == 2 && pri != nullptr
                           ? cyt_find_crypto(pri->ukey_name, CYT_CRYPTO_TYPE_UKEY)
                           : nullptr;
    int32_t rc = -1;
    if (plug != nullptr && plug->cipher_user_auth_update != nullptr) {
        uint8_t out[1024];
        uint32_t out_len = sizeof(out);
        // out_len goes in as the capacity and comes back as the length. The second test rejects a
        // length above 1024 before it is used to read from out.
        if (plug->cipher_user_auth_update(
                nullptr, con->ukey_key, reinterpret_cast<const uint8_t*>(con->new_pwd),
                static_cast<uint32_t>(strlen(con->new_pwd)), out, &out_len) != 0 &&
            out_len <= sizeof(out)) {
            msgbuf* buf = vexa_alloc_con_msgbuf(con);
            if (buf == nullptr) {
                rc = fail(con, VEXA_E_OUT_OF_MEMORY);
            } else {
                rc = vexa_req_passwd_chg(buf, out, out_len);
                if (rc == VEXA_SUCCESS) {
                    rc = login_exchange(con, buf, 0, vexa_resp_nsimple_for_vorn);
                } else {
                    rc = fail(con, rc);
                }
                vexa_release_con_msgbuf(con, buf);
            }
        } else {
            rc = fail(con, VEXA_W_PASSWORD_CHANGE);
        }
    } else {
        rc = fail(con, VEXA_W_PASSWORD_CHANGE);
    }
    // The key is released only now, because the encryption above needs it, and on success and
    // failure alike.
    vexa_logout_ukey(con, 0);
    // Results 0 and 1 keep the session; with another result the connection is closed, as the login
    // is not going to stand.
    if (rc != 0 && rc != 1) {
        vexa_disconn(con);
    }
    return rc;
}

// A null result has two meanings that required tells apart: 0 means the user name does not begin
// with "///" and no Kerberos is wanted, 1 means it was wanted and no token could be had. A token
// that is returned belongs to the caller, who frees it.
auth_info*
vexa_kerberos_auth(vhcon_t* con, int32_t* required)
{
    vexa_con_svr_info* pri = con->svr[0];
    *required = 0;
    if (strlen(pri->key.user) < 3 || strncmp(pri->key.user, "///", 3) != 0) {
        return nullptr;
    }
    *required = 1;
    auth_info* info = auth_gen_client_auth_info(AUTH_KIND_KERBEROS, pri->key.host);
    if (info == nullptr) {
        return nullptr;
    }
    char name[126];
    if (auth_get_cred_user_name(info, 125, name) != 1) {
        auth_info_free(info);
        return nullptr;
    }
    // The user becomes the credential's own name, so credential alice gives "///alice". The prefix
    // is kept, so a further attempt with the same key takes the Kerberos path again.
    snprintf(pri->key.user, sizeof(pri->key.user), "///%s", name);
    return info;
}

// Releases the key and session that the UKEY plug-in gave the connection. Both hang on the
// connection, not on a side; side only selects whose plug-in name is looked up. A repeated call
// finds two null pointers and returns.
void
vexa_logout_ukey(vhcon_t* con, int32_t side)
{
    if (con->ukey_key == nullptr && con->ukey_sess == nullptr) {
        return;
    }
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    cyt_crypto* plug =
        svr != nullptr ? cyt_find_crypto(svr->ukey_name, CYT_CRYPTO_TYPE_UKEY) : nullptr;
    if (plug != nullptr) {
        // The key is destroyed before its session is logged out. Each hook is optional and is
        // skipped when the plug-in lacks it.
        if (con->ukey_key != nullptr && plug->cipher_user_auth_destroy_key != nullptr) {
            plug->cipher_user_auth_destroy_key(nullptr, con->ukey_key);
        }
        if (con->ukey_sess != nullptr && plug->crypto_logout != nullptr) {
            plug->crypto_logout(con->ukey_sess);
        }
    }
    // The pointers are cleared even when no plug-in was found, so old material is not taken for
    // that of the next attempt.
    con->ukey_key = nullptr;
    con->ukey_sess = nullptr;
}

// Sends STARTUP, reads the answer and, where the server chose encryption, sets up TLS before
// vexa_connect_login sends the password. A positive parser result is handed on unchanged, while
// every negative one becomes -1.
int32_t
vexa_connect_startup(vhcon_t* con, int32_t side)
{
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return fail(con, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t rc = vexa_req_startup(con, buf, side);
    if (rc == 0) {
        rc = login_exchange(con, buf, side, vexa_resp_startup);
    }
    // The buffer goes back before the result is looked at, so the returns below need not release
    // it.
    vexa_release_con_msgbuf(con, buf);
    if (rc != 0) {
        return rc < 0 ? -1 : rc;
    }
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    uint32_t kind = svr->key.encrypt_type;
    // The client's own TLS settings are the floor of the session: a server answer
    // that checks less is refused here, before the LOGIN carries the password.
    if (vexa_login_tls_asked(con) && !vexa_login_kind_verifies(kind)) {
        char why[256];
        snprintf(why, sizeof(why),
                 "Init SSL context error: the server chose encryption kind %u, which does not "
                 "verify the server certificate or does not encrypt the session; the connection "
                 "asks for verified TLS",
                 kind);
        return fail(con, VEXA_E_SSL_INIT, why);
    }
    if (kind == 0) {
        return 0;
    }
    const char* why = nullptr;
    // On failure why may carry a more exact text for the record; it stays null when there is none.
    int32_t r = vexa_login_tls(con, side, &why);
    return r == VEXA_SUCCESS ? 0 : fail(con, r, why);
}

// Builds and sends LOGIN and returns the parser's result unchanged, which is how 99, the RADIUS
// challenge, reaches vexa_try_login. The Kerberos token is fetched first because doing so can
// rewrite the user name that belongs to the request.
int32_t
vexa_connect_login(vhcon_t* con, int32_t side)
{
    int32_t required = 0;
    auth_info* token = vexa_kerberos_auth(con, &required);
    if (required && token == nullptr) {
        return fail(con, VEXA_E_KERBEROS);
    }
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        auth_info_free(token);
        return fail(con, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t rc =
        vexa_req_login(con, buf, token != nullptr ? token->token : nullptr,
                       token != nullptr ? static_cast<uint32_t>(token->token_len) : 0, side);
    if (rc == 0) {
        rc = login_exchange(con, buf, side, vexa_resp_login);
    }
    vexa_release_con_msgbuf(con, buf);
    // The request and its exchange are finished here, so the token bytes lent to vexa_req_login
    // are no longer needed.
    auth_info_free(token);
    return rc;
}

// The process's one reliable-UDP detect thread starts with the first login that
// needs it; the second look under the record's lock keeps two logins from
// starting two.
static void
start_udp_detect()
{
    auto* sys = static_cast<vioudp_sys*>(vexa_mdl_get_udp_info());
    auto idle = [sys] {
        // States 0 and 3 both count as having no thread running, so a new one may be started from
        // either.
        uint8_t st = __atomic_load_n(&sys->thread_state, __ATOMIC_ACQUIRE);
        return st == 0 || st == 3;
    };
    // This first look takes no lock, so once the thread runs a login pays only for one atomic
    // load.
    if (!idle()) {
        return;
    }
    vioudp_enter(sys);
    if (idle()) {
        (void)vioudp_detect_thread_create(sys);
    }
    vioudp_leave(sys);
}

// One attempt against one server: connect, STARTUP, LOGIN. 0 and 1 mean logged in, 99 a RADIUS
// challenge to be answered, -1 a failure. side 1 selects the second connection slot, any other
// value the first.
int32_t
vexa_try_login(vhcon_t* con, int32_t side)
{
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    if (svr == nullptr || svr->port == nullptr) {
        return fail(con, VEXA_E_OUT_OF_MEMORY);
    }
    comm_port* port = svr->port;
    port->conn_timeout = con->connect_timeout;
    if (port->vio.kind == VIO_KIND_UDP) {
        start_udp_detect();
    }
    // On the second call of a RADIUS login the port is still connected from the first one, so
    // connecting and STARTUP are skipped and only LOGIN is sent, now with the answer.
    bool pending = con->radius_pending != 0;
    if (!pending) {
        // Material an earlier attempt kept for a password change is not this one's.
        vexa_logout_ukey(con, side);
        // Cleared so that the error code tested after a failed connect stems from this attempt and
        // not from the server tried before.
        port->err_report = 0;
        port->err_code = 0;
        if (comm_server_connect_port_inner(vexa_mdl_get_env(), port, svr->key.host, svr->key.port,
                                           static_cast<comm_zid_adapt*>(con->zid_adapt)) != 1) {
            return fail(con, port->err_code == CR_OUT_OF_MEMORY ? VEXA_E_OUT_OF_MEMORY
                                                                : VEXA_E_SOCKET_CREATE);
        }
        if (port->vio.op_reset_linger != nullptr && port->vio.kind != VIO_KIND_UNIX) {
            port->vio.op_reset_linger(&port->vio);
        }
        if (vexa_mdl_get_tcp_detect() == 1 && port->vio.op_settimeout != nullptr) {
            port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 8000);
            port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_WRITE, 8000);
        }
    }
    int32_t rc = 0;
    if (!pending) {
        rc = vexa_connect_startup(con, side);
    }
    if (rc == 0 || rc == 1 || pending) {
        rc = vexa_connect_login(con, side);
    }
    // After a challenge neither the port nor the UKEY material is touched, since the next call
    // goes on with the same connection.
    if (rc != 99) {
        // A port whose login failed is closed, so that a later attempt can connect it afresh.
        if (rc != 0 && rc != 1) {
            comm_server_disconnect_port(port);
        } else if (side == 0 && con->login_klt_ctrl == 1 && svr->key.klt_master == 0) {
            comm_server_disconnect_port(port);
            char text[256];
            vexa_login_msg_build(con, 1, text, sizeof(text));
            rc = fail(con, VEXA_E_NETWORK, text);
        }
        // The password change after login encrypts with this attempt's UKEY key:
        // it releases the material itself.
        bool keep = (rc == 0 || rc == 1) && side == 0 && con->new_pwd[0] != '\0';
        if (!keep) {
            vexa_logout_ukey(con, side);
        }
    }
    return rc;
}

// Returns 0 for a login, 1 for one with diagnostic records, 99 when a RADIUS answer is awaited, -1
// on failure and -2 for an invalid handle, which gets no record. After 99 the caller calls again
// with the answer in pwd.
int32_t
vexa_login_inner(vhcon_t* con, const char* server, const char* user, const char* pwd)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    // Old records must go first: the count at the end decides between 0 and 1.
    vexa_diag_clear(&con->diag);
    cyt_lib* lib = cyt_get_ssl_lib();
    // A negative status stops the login before anything is sent. A null library does not stop it
    // here.
    if (lib != nullptr && lib->status < 0) {
        return fail(con, lib->status == -115 ? VEXA_E_CRYPTO_LOAD : VEXA_E_CRYPTO_VERSION);
    }
    if (con->login) {
        return fail(con, VEXA_E_CON_IN_USE);
    }
    vexa_con_svr_info* pri = con->svr[0];
    if (pri == nullptr) {
        return fail(con, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t rc;
    if (con->radius_pending) {
        if (rw_ipc_refused(con)) {
            return fail(con, VEXA_E_RW_SEP_IPC);
        }
        // In this second call pwd is the answer to the challenge, and server and user are ignored.
        // The login resumes at the remembered list position, because that server issued the
        // challenge. A null pwd is sent as an empty answer.
        copy_text(pri->key.radius_answer, sizeof(pri->key.radius_answer),
                  pwd != nullptr ? pwd : "");
        rc = vexa_login_succ_switch(con, static_cast<int32_t>(con->radius_pos));
    } else {
        // An answer left from an earlier login must not go out with a new one.
        pri->key.radius_answer[0] = '\0';
        char user_buf[129];
        if (con->os_auth != 0) {
            user = "";
            pwd = "";
        } else if (user != nullptr) {
            conf_remap_obj* remap = vexa_mdl_get_user_remap_node(user);
            if (remap != nullptr) {
                copy_text(user_buf, sizeof(user_buf), remap->to);
                // user now points into user_buf, which therefore has to live until the name is
                // copied into the key further down.
                user = user_buf;
            }
        }
        // Credentials kept in the wallet stand in for an empty user and password.
        char wallet_user[MKSTORE_TEXT_LEN];
        char wallet_pwd[MKSTORE_TEXT_LEN];
        // The wallet's password is wiped on every way out of this block.
        struct wipe_guard {
            char* p;
            ~wipe_guard() { memset(p, 0, MKSTORE_TEXT_LEN); }
        } wipe{wallet_pwd};
        // The wallet is consulted only for a user and password that are both empty strings. Null
        // ones do not qualify and are refused by the argument check below. With no wallet
        // directory configured, the empty strings are kept.
        if (user != nullptr && pwd != nullptr && user[0] == '\0' && pwd[0] == '\0' &&
            con->os_auth == 0) {
            char wallet[257];
            vexa_mdl_get_wallet_dir(wallet);
            if (wallet[0] != '\0') {
                if (mkstore_file_find_service(
                        vexa_mdl_get_env(), static_cast<pg_encoding>(con->local_code), wallet,
                        server != nullptr ? server : "", wallet_user, wallet_pwd) == 0 ||
                    wallet_user[0] == '\0') {
                    // Not read, or read without an entry for the server.
                    return fail(con, VEXA_E_PARAMETER_VALUE);
                }
                user = wallet_user;
                pwd = wallet_pwd;
            }
        }
        if (!vexa_is_valid_login_arg(con, server, user, pwd)) {
            return fail(con, VEXA_E_PARAMETER_VALUE);
        }
        char ssl_path[257], ssl_pwd[513];
        vexa_login_ssl_get(con, ssl_path, ssl_pwd);
        // TLS settings already on the connection, such as those from vexa_login2, win; the
        // configured ones for this user are looked up only when no path is set.
        if (ssl_path[0] == '\0' && user != nullptr) {
            char cfg_path[257], cfg_pwd[129];
            if (vexa_mdl_get_ssl_user(user, cfg_pwd, cfg_path) == 1) {
                vexa_login_ssl_set(con, cfg_path, cfg_pwd);
            }
            memset(cfg_pwd, 0, sizeof(cfg_pwd));
        }
        memset(ssl_pwd, 0, sizeof(ssl_pwd));
        if (con->protocol_type == 2) {
            if (rw_ipc_refused(con)) {
                return fail(con, VEXA_E_RW_SEP_IPC);
            }
            // The caller's server text, which may be null for this protocol, is replaced before
            // the address lookup, so a remapping of "localhost" applies here as well.
            server = "localhost";
        }
        char server_buf[257];
        conf_remap_obj* remap = vexa_mdl_get_address_remap_node(server);
        if (remap != nullptr) {
            copy_text(server_buf, sizeof(server_buf), remap->to);
            server = server_buf;
        }
        rc = vexa_get_conf_server(con, server);
        if (rc != VEXA_SUCCESS) {
            return fail(con, rc);
        }
        vexa_adjust_svc_conf_if_necessary(con);
        vexa_con_svc* svc = &con->con_svc;
        uint32_t n = svc->n_svr;
        // An empty list is refused here: there would be no position to start from.
        if (n == 0) {
            return fail(con, VEXA_E_CONFIG_VALUE);
        }
        int32_t start = 0;
        if (n >= 2) {
            int32_t copied = vexa_get_svc_from_global(con, svc->svc_name);
            if (con->ep_selection != 0) {
                int64_t e = static_cast<int64_t>(con->ep_selection) - 1;
                // ep_selection counts from 1 and wraps round the list. With 3 servers, 1 gives
                // start 0 and 5 gives e = 4, start 1. Adding n keeps a negative e in range: -2
                // becomes 1.
                start = static_cast<int32_t>(((e % n) + n) % n);
            } else {
                // A service that was not found in the process-wide list is entered there, so later
                // logins can find it.
                if (!copied) {
                    vexa_mdl_add_svc_ele(svc->svc_name, svc);
                }
                // The seed is made unsigned before the remainder, so a negative one still yields a
                // position from 0 to n - 1.
                start = static_cast<int32_t>(static_cast<uint32_t>(vexa_mdl_get_svc_ip_seed()) % n);
            }
            // The status is consulted only when the entry came from the process-wide list. This
            // also applies to a start chosen through ep_selection, which can thus be moved to
            // another server.
            if (copied && *vexa_con_svc_stat(svc, static_cast<uint32_t>(start)) != 0) {
                start = vexa_get_valid_svr(start, svc, svc->svc_name);
            }
        }
        if (con->os_auth != 0) {
            // The operating system's login name takes the place of the user, and password and
            // RADIUS answer are blanked so nothing from an earlier login is sent along.
            utl_get_os_login_name(pri->key.user);
            pri->key.pwd[0] = '\0';
            pri->key.radius_answer[0] = '\0';
        } else {
            copy_text(pri->key.user, sizeof(pri->key.user), user);
            copy_text(pri->key.pwd, sizeof(pri->key.pwd), pwd);
        }
        if (pri->port == nullptr) {
            vexa_init_comm_port(con);
        }
        // vexa_init_comm_port has no result that is looked at; a port that is still null is the
        // sign that it failed.
        if (pri->port == nullptr) {
            return fail(con, VEXA_E_OUT_OF_MEMORY);
        }
        rc = vexa_login_succ_switch(con, start);
    }
    if (rc == 0 || rc == 1) {
        rc = vexa_chg_user_pwd(con);
    }
    if (rc == -1) {
        // Material is released before the logout resets the primary key information and the rest
        // of the login state.
        vexa_logout_ukey(con, 0);
        vexa_set_con_logout(con);
        return -1;
    }
    if (rc == 99) {
        if (rw_ipc_refused(con)) {
            comm_server_disconnect_port(pri->port);
            vexa_set_con_logout(con);
            return fail(con, VEXA_E_RW_SEP_IPC);
        }
        // The login flag stays 0 and the port stays open, so the handle is neither logged in nor
        // reset until the answer is given.
        return 99;
    }
    // The warning and the standby login come before the connection is marked as logged in, and the
    // server's settings are fetched after it.
    vexa_add_warn_if_necessary(con);
    vexa_login_standby(con);
    vexa_set_con_login(con);
    vexa_get_ini_info(con);
    // Any record counts, warnings included, so 1 still means a usable session.
    return con->diag.count > 0 ? 1 : 0;
}

// Moves the settings in ext onto the handle and then logs in as vexa_login_inner does; with a null
// ext the two act alike. Most fields that are empty leave the handle's earlier value in place.
int32_t
vexa_login2_inner(vhcon_t* con, const char* server, const char* user, const char* pwd,
                  const utl_uid_ext* ext)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    // Tested before ext is applied, so a session in use does not have its settings overwritten.
    if (con->login) {
        return fail(con, VEXA_E_CON_IN_USE);
    }
    if (ext != nullptr) {
        vexa_con_svr_info* pri = con->svr[0];
        if (pri != nullptr) {
            pri->key.mpp_local = ext->mpp_type != -1 && ext->mpp_type != 0 ? 1 : 0;
        }
        // Both -1 and 0 select protocol 0, 1 to 4 are taken as they are, and other values leave
        // the protocol unchanged.
        if (ext->inet_type == -1 || ext->inet_type == 0) {
            con->protocol_type = 0;
        } else if (ext->inet_type >= 1 && ext->inet_type <= 4) {
            con->protocol_type = static_cast<uint32_t>(ext->inet_type);
        }
        // Unlike the protocol above, 0 changes nothing here; only -1 switches OS authentication
        // off.
        if (ext->osauth_type == -1) {
            con->os_auth = 0;
        } else if (ext->osauth_type >= 1 && ext->osauth_type <= 5) {
            con->os_auth = static_cast<uint8_t>(ext->osauth_type);
        }
        if (ext->ssl_path[0] != '\0' || ext->ssl_pwd[0] != '\0') {
            vexa_login_ssl_set(con, ext->ssl_path[0] != '\0' ? ext->ssl_path : nullptr,
                               ext->ssl_pwd[0] != '\0' ? ext->ssl_pwd : nullptr);
        }
        if (pri != nullptr) {
            if (ext->ukey_name[0] != '\0') {
                copy_text(pri->ukey_name, sizeof(pri->ukey_name), ext->ukey_name);
            }
            if (ext->ukey_pin[0] != '\0') {
                copy_text(pri->ukey_pin, sizeof(pri->ukey_pin), ext->ukey_pin);
            }
        }
        if (ext->shake_crypto[0] != '\0') {
            copy_text(con->shake_crypto, sizeof(con->shake_crypto), ext->shake_crypto);
        }
        if (ext->user_new_pwd[0] != '\0') {
            copy_text(con->new_pwd, sizeof(con->new_pwd), ext->user_new_pwd);
        }
        // fe_mode and the server suffix are written every time, so an empty suffix erases an
        // earlier one.
        con->fe_mode = ext->fe_mode != 0 ? 1 : 0;
        copy_text(con->svr_suffix, sizeof(con->svr_suffix), ext->svr_suffix);
        uint32_t n = ext->svr_opts_len;
        // The length comes from the caller and is checked against the array before it steers the
        // copy.
        if (n > sizeof(ext->svr_opts)) {
            return fail(con, VEXA_E_PARAMETER_VALUE);
        }
        if (n == 0) {
            con->svr_opt_len = 0;
            con->svr_opt[0] = '\0';
        } else {
            // The test is >= because the terminator needs a byte of its own: with a capacity of
            // 64, 63 bytes fit and 64 make the buffer grow to 65.
            if (n >= con->svr_opt_cap && vexa_extend_con_svr_opt(con, n + 1) != 0) {
                return fail(con, VEXA_E_OUT_OF_MEMORY);
            }
            memcpy(con->svr_opt, ext->svr_opts, n);
            con->svr_opt[n] = '\0';
            con->svr_opt_len = n;
        }
    }
    return vexa_login_inner(con, server, user, pwd);
}

}  // extern "C"

namespace {

// A login that fails names, after its error's own text, each file of the user's
// settings that it could not use (the service-name file, a library folder, the
// wallet): without them the login went elsewhere or without its keys, and the
// connection error alone does not say why. A login that succeeds leaves what it
// refused itself to standard error.
template <typename Body>
int32_t
with_refusals(void* con, Body body)
{
    // Refusals noted from here on belong to this login. Both branches below pass the mark on,
    // which closes what was begun here.
    const int32_t mark = os_refusal_capture_begin();
    const int32_t rc = body();
    // Only -1 moves the refusals to the handle; 0, 1, 99 and -2 do not. The handle is checked
    // again because it arrives as a plain pointer and a record can be added only to a valid one.
    if (rc == -1 && vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        vexa_refused_to_diag(static_cast<vhcon_t*>(con), mark);
    } else {
        os_refusal_capture_end(mark, nullptr, nullptr);
    }
    return rc;
}

}  // namespace

extern "C" {

// Wraps vexa_login_inner with the trace and the collecting of refusals. The server is traced as
// given, user and password only as masks.
int32_t
vexa_login(void* con, const char* server, const char* user, const char* pwd)
{
    VEXA_TRACE_CALL("ENTER vexa_login\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "char*\t%s\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR "char*\t%s\n",
                    con, server != nullptr ? server : "NULL", shown(user), shown(pwd));
    int32_t rc = with_refusals(
        con, [&] { return vexa_login_inner(static_cast<vhcon_t*>(con), server, user, pwd); });
    VEXA_TRACE_CALL("EXIT vexa_login with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR
                    "char*\t%s\n",
                    rc, con, server != nullptr ? server : "NULL", shown(user), shown(pwd));
    return rc;
}

// As vexa_login, with the extra settings of ext, which may be null. In the trace its calls are
// told apart by the utl_uid_ext line, which shows only the pointer and none of the passwords
// inside.
int32_t
vexa_login2(void* con, const char* server, const char* user, const char* pwd,
            const utl_uid_ext* ext)
{
    VEXA_TRACE_CALL("ENTER vexa_login\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "char*\t%s\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR
                    "utl_uid_ext*\t%p\n",
                    con, server != nullptr ? server : "NULL", shown(user), shown(pwd),
                    static_cast<const void*>(ext));
    int32_t rc = with_refusals(
        con, [&] { return vexa_login2_inner(static_cast<vhcon_t*>(con), server, user, pwd, ext); });
    VEXA_TRACE_CALL("EXIT vexa_login with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR "char*\t%s\n" VEXA_TRC_PAR
                    "char*\t%s\n" VEXA_TRC_PAR "utl_uid_ext*\t%p\n",
                    rc, con, server != nullptr ? server : "NULL", shown(user), shown(pwd),
                    static_cast<const void*>(ext));
    return rc;
}

}  // extern "C"
