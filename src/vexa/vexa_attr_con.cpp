// Connection attributes: setting them (some only before login, three acting on
// the server of a logged-in connection) and reading them back, and the session
// isolation request that TXN_ISOLATION sends.
#include <stdio.h>
#include <string.h>

#include "vexa_attr_int.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_trace.h"
#include "vexa_attr_int.h"
#include "vexa_execute_int.h"
#include "vexa_prep_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Server version from which the liveness probe of CONNECTION_DEAD is understood.
constexpr uint32_t kSvrVerLiveCheck = 117507527u;
// Upper bound of a query timeout, 2^31 - 1. VSQL_ATTR_QUERY_TIMEOUT cuts larger values down to it
// and answers with a warning.
constexpr uint64_t kTimeoutMax = 2147483647u;

// Records code on the connection and returns -1, so that a refusing branch can do both in one
// return statement. The inner functions share one scheme of results: 0 done, 1 done with a
// warning, -1 refused with a diagnostic, -2 handle not valid.
int32_t
con_err(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// Same record as con_err, but the result is 1: the caller must take the call as carried out,
// possibly with a value other than the one asked for.
int32_t
con_warn(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return 1;
}

// A text argument of min to max bytes; false for a null text, a bad length or a
// length outside the bounds.
bool
text_arg(const void* value, int32_t len, int64_t min, int64_t max, uint32_t* n)
{
    // The length is kept in 64 bits and tested against both bounds before it is narrowed, so a
    // negative result fails the lower bound instead of turning into a huge unsigned count.
    int64_t k = vexa_attr_text_len(value, len);
    if (k < min || k > max) {
        return false;
    }
    *n = static_cast<uint32_t>(k);
    return true;
}

// Copies n bytes and terminates them, so dst needs room for n + 1. The callers bound n beforehand;
// nothing is checked here.
void
copy_text(char* dst, const void* src, uint32_t n)
{
    // memcpy requires valid pointers even for a count of zero, so an empty text skips it and only
    // the terminator is written.
    if (n != 0) {
        memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

// Appends "key=value" to the login option text, items separated by ",". The
// value joins the text as it stands, so a "," inside it would smuggle in options
// of its own: such a value is refused.
int32_t
add_login_item(vhcon_t* con, const char* key, const void* value, uint32_t n)
{
    // A zero byte is refused along with the comma, because the option text is kept terminated and
    // would seem to end in the middle of the value.
    if (memchr(value, ',', n) != nullptr || memchr(value, '\0', n) != nullptr) {
        return con_err(con, VEXA_E_PARAMETER_VALUE);
    }
    uint32_t key_len = static_cast<uint32_t>(strlen(key));
    uint32_t sep = con->svr_opt_len != 0 ? 1 : 0;
    // Counts separator, key, "=", value and terminator in 64 bits so that the sum cannot wrap.
    // With no options yet, SCHEMA and the value HR need 0 + 0 + 6 + 1 + 2 + 1 = 10 bytes; adding
    // PROXY_CLIENT=bob then needs 9 + 1 + 12 + 1 + 3 + 1 = 27.
    uint64_t need = static_cast<uint64_t>(con->svr_opt_len) + sep + key_len + 1 + n + 1;
    if (need > con->svr_opt_cap) {
        // Growth doubles the need to spare later items a further extension, and falls back to the
        // exact need where doubling would leave the 32-bit range. A need beyond that range is
        // refused before the cast to uint32_t can cut it.
        uint64_t cap = need * 2 < 0xFFFFFFFFu ? need * 2 : need;
        if (need > 0xFFFFFFFFu || vexa_extend_con_svr_opt(con, static_cast<uint32_t>(cap)) != 0) {
            return con_err(con, VEXA_E_PARAMETER_VALUE);
        }
    }
    // Taken only after the extension above, which may have replaced the buffer. It points at the
    // old terminator, which the separator or the key overwrites.
    char* p = con->svr_opt + con->svr_opt_len;
    if (sep != 0) {
        *p++ = ',';
    }
    memcpy(p, key, key_len);
    p += key_len;
    *p++ = '=';
    memcpy(p, value, n);
    p[n] = '\0';
    // The stored length leaves out the terminator: 9 for "SCHEMA=HR" out of a need of 10. The next
    // item relies on this to find its starting point.
    con->svr_opt_len = static_cast<uint32_t>(need - 1);
    return 0;
}

// Runs one SQL text through a statement of the connection's own: allocated,
// executed directly, freed again. A failure leaves its diagnostics on the
// connection.
int32_t
run_own_sql(vhcon_t* con, const char* sql)
{
    // Using a separate statement keeps the caller's own statements, with their results and
    // diagnostics, out of this internal call.
    vhstmt_t* stmt = nullptr;
    if (vexa_alloc_stmt_inner(con, &stmt) != 0) {
        return -1;
    }
    int32_t rc = vexa_exec_direct_inner(stmt, sql, 0, -1, VEXA_ASYNC_NONE);
    // A result of 1 is success with a warning and is folded into 0, so callers need only compare
    // with 0.
    rc = rc == 0 || rc == 1 ? 0 : -1;
    if (rc != 0) {
        // The copy has to come before the free below, since the diagnostics belong to the
        // statement and go away with it.
        vexa_copy_diag_info(&stmt->diag, &con->diag);
    }
    vexa_free_stmt_inner(stmt, 0);
    return rc;
}

// A setting the server of a logged-in connection takes first (apply); it is
// stored once taken, and the value already in force asks nothing of the server.
int32_t
set_on_server(vhcon_t* con, intptr_t v, uint32_t* field, int32_t (*apply)(vhcon_t*, uint32_t))
{
    // The value is narrowed before it is compared, so callers must have checked the range first;
    // both of them do.
    auto u = static_cast<uint32_t>(v);
    if (u == *field) {
        return 0;
    }
    // Before login there is no server to ask and the value is simply stored. On a logged-in
    // connection a failing apply leaves the field as it was, so the field keeps describing what
    // the server last accepted, and the same setting can be tried again.
    if (con->login && apply(con, u) != 0) {
        return -1;
    }
    *field = u;
    return 0;
}

int32_t
set_access_mode(vhcon_t* con, intptr_t v)
{
    if (!vexa_attr_in_range(v, 0, 1)) {
        return con_err(con, VEXA_E_ATTR_VALUE);
    }
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // that set_on_server takes. Setting 1 on a logged-in connection whose mode is 0 runs
    // SP_SET_SESSION_READONLY(1); setting 1 again runs nothing.
    return set_on_server(con, v, &con->access_mode, [](vhcon_t* c, uint32_t mode) {
        return run_own_sql(c,
                           mode == 1 ? "SP_SET_SESSION_READONLY(1)" : "SP_SET_SESSION_READONLY(0)");
    });
}

// Switches between manual and automatic commit. Turning automatic commit on ends the work open
// under manual commit by committing it; turning it off sends nothing from here.
int32_t
set_autocommit(vhcon_t* con, intptr_t v)
{
    if (!vexa_attr_in_range(v, 0, 1)) {
        return con_err(con, VEXA_E_ATTR_VALUE);
    }
    int32_t rc = 0;
    if (v == 1) {
        // Refused while xa_flag is set, even if automatic commit is already on, and before
        // anything is committed or stored.
        if (con->xa_flag) {
            return con_err(con, VEXA_E_XA_AUTOCOMMIT);
        }
        // Only a change from 0 to 1 on a live session commits. Setting 1 twice therefore causes
        // one commit at most.
        if (con->autocommit == 0 && con->login) {
            int32_t c = vexa_commit_inner(con);
            if (c != 0 && c != 1) {
                // A failed commit does not stop the switch: the mode is stored all the same and
                // the caller gets 1 with VEXA_E_TRAN_STATE_UNKNOWN, which says that the outcome of
                // the earlier work is not known.
                rc = con_warn(con, VEXA_E_TRAN_STATE_UNKNOWN);
            }
        }
    }
    con->autocommit = static_cast<uint8_t>(v);
    // One of the fields that VSQL_ATTR_TRX_STATE is worked out from in int_of; 1 means that this
    // side knows of no open transaction.
    con->no_open_trx = 1;
    return rc;
}

int32_t
set_txn_isolation(vhcon_t* con, intptr_t v)
{
    // The accepted values have a gap: 2 lies between them but is refused, so a plain range test
    // would not do here.
    if (v != 0 && v != 1 && v != 3) {
        return con_err(con, VEXA_E_ATTR_VALUE);
    }
    return set_on_server(con, v, &con->txn_isolation, vexa_set_con_iso);
}

// Changes the character code of the application side, at any time, logged in or not. The
// connection, its existing statements and the conversion flags each hold state that depends on it,
// and all three are brought into line here.
int32_t
set_local_code(vhcon_t* con, intptr_t v)
{
    if (!vexa_local_code_served(v)) {
        // The refusal carries a text of its own, built for the value given, which is why con_err
        // with its null text is not used.
        char text[128];
        vexa_local_code_refusal(v, text, sizeof(text));
        vexa_diag_add_rec(&con->diag, VEXA_E_PARAMETER_VALUE, -1, -1, text, con->lang_id,
                          con->local_code);
        return -1;
    }
    auto code = static_cast<uint32_t>(v);
    con->local_code = code;
    // The statement list is walked under the connection's mutex, so that no statement is linked in
    // or out by another thread holding that mutex meanwhile. Each statement has its own copy of
    // the code, and without the loop the existing ones would go on with the old one.
    os_mutex2_enter(&con->mutex);
    for (auto* s = static_cast<vhstmt_t*>(con->stmts.first); s != nullptr; s = s->next) {
        s->local_code = code;
    }
    os_mutex2_exit(&con->mutex);
    // The need for conversion depends on both sides, so the flags are worked out again only when
    // the server's code is known (not 0), and only after the new local code is stored.
    if (con->svr_code != 0) {
        con->cnvt_req = vexa_need_cnvt(con, 1);
        con->cnvt_resp = vexa_need_cnvt(con, 2);
    }
    return 0;
}

int32_t
set_svc_conf_path(vhcon_t* con, const void* value, int32_t len)
{
    uint32_t n = 0;
    if (!text_arg(value, len, 1, 0x7FFFFFFF, &n)) {
        return con_err(con, VEXA_E_PARAMETER_VALUE);
    }
    const auto* p = static_cast<const char*>(value);
    // The root directory alone is the way to clear the setting. It has to be caught before the
    // trailing slash is dropped, which would leave a length of 0.
    if (n == 1 && p[0] == '/') {
        con->svc_conf_path[0] = '\0';
        return 0;
    }
    // One trailing slash is dropped because the appended file name brings its own: "/etc/" is
    // stored as "/etc", giving "/etc/xq_svc.conf".
    if (p[n - 1] == '/') {
        n--;
    }
    // The directory gets "/xq_svc.conf" appended within a 256-byte path.
    if (n + 12 >= 257 || n >= sizeof(con->svc_conf_path) || memchr(p, '\0', n) != nullptr) {
        return con_err(con, VEXA_E_PARAMETER_VALUE);
    }
    copy_text(con->svc_conf_path, p, n);
    return 0;
}

// Attributes fixed from login to logout; value_first ones test their value first.
bool
before_login(int32_t id, bool* value_first)
{
    *value_first = id == VSQL_ATTR_UDP_FLAG || id == VSQL_ATTR_INET_TYPE;
    // Adding a case here is enough to have vexa_set_con_attr_inner refuse the attribute on a
    // logged-in connection. Attributes missing from the list, such as VSQL_ATTR_AUTOCOMMIT or
    // VSQL_ATTR_LOCAL_CODE, stay changeable during a session.
    switch (id) {
    case VSQL_ATTR_LANG_ID:
    case VSQL_ATTR_LOGIN_PORT:
    case VSQL_ATTR_CURRENT_SCHEMA:
    case VSQL_ATTR_APP_NAME:
    case VSQL_ATTR_COMPRESS_MSG:
    case VSQL_ATTR_USE_STMT_POOL:
    case VSQL_ATTR_SSL_PATH:
    case VSQL_ATTR_SSL_PWD:
    case VSQL_ATTR_MPP_LOGIN:
    case VSQL_ATTR_UKEY_NAME:
    case VSQL_ATTR_UKEY_PIN:
    case VSQL_ATTR_RWSEPARATE:
    case VSQL_ATTR_RWSEPARATE_PERCENT:
    case VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR:
    case VSQL_ATTR_UDP_FLAG:
    case VSQL_ATTR_OSAUTH_TYPE:
    case VSQL_ATTR_INET_TYPE:
    case VSQL_ATTR_LOGIN_CERTIFICATE:
    case VSQL_ATTR_SPACE_TRUNC:
    case VSQL_ATTR_COMPATIBLE_MODE:
    case VSQL_ATTR_TCNAME_LOWER:
    case VSQL_ATTR_SHAKE_CRYPTO:
    case VSQL_ATTR_FE_MODE:
    case VSQL_ATTR_PROXY_CLIENT:
    case VSQL_ATTR_SVC_CONF_PATH:
        return true;
    default:
        return false;
    }
}

// Meant only for the two value_first attributes: any id other than VSQL_ATTR_UDP_FLAG gets the
// range of VSQL_ATTR_INET_TYPE, 0 to 4.
bool
value_ok_first(int32_t id, intptr_t v)
{
    return id == VSQL_ATTR_UDP_FLAG ? vexa_attr_in_range(v, 1, 2) : vexa_attr_in_range(v, 0, 4);
}

// Stores v in a setting when ok, else refuses it as an invalid argument.
template <typename T>
int32_t
set_checked(vhcon_t* con, bool ok, intptr_t v, T* dst)
{
    // The test comes before the cast to T, so an accepted value must fit T: 256 offered to a
    // uint8_t flag is refused, not stored as 0.
    if (!ok) {
        return con_err(con, VEXA_E_PARAMETER_VALUE);
    }
    *dst = static_cast<T>(v);
    return 0;
}

// The connection's 0/1 flags: setting one refuses any other value with VEXA_E_PARAMETER_VALUE,
// reading one answers a 4-byte integer.
struct FlagAttr {
    int32_t id;
    // A pointer to member, so that one constant table serves every connection; flag_of joins it
    // with the connection at hand.
    uint8_t vhcon_t::*field;
};
// Both directions work from this table: a new row makes the flag settable and readable without a
// case in either switch. Whether it is frozen at login is decided separately in before_login,
// which lists five of these and leaves out VSQL_ATTR_QUOTE_REPLACE and VSQL_ATTR_DEC_WITH_ZERO.
const FlagAttr kFlagAttrs[] = {
    {VSQL_ATTR_MPP_LOGIN, &vhcon_t::mpp_login},
    {VSQL_ATTR_SPACE_TRUNC, &vhcon_t::space_trunc},
    {VSQL_ATTR_COMPATIBLE_MODE, &vhcon_t::compat_flag},
    {VSQL_ATTR_TCNAME_LOWER, &vhcon_t::tcname_lower},
    {VSQL_ATTR_QUOTE_REPLACE, &vhcon_t::quote_replace},
    {VSQL_ATTR_FE_MODE, &vhcon_t::fe_mode},
    {VSQL_ATTR_DEC_WITH_ZERO, &vhcon_t::dec_with_zero},
};

// The flag an attribute names, or null when it is not one of them.
uint8_t*
flag_of(vhcon_t* con, int32_t id)
{
    // Returns a pointer into the connection itself, so the setter writes through it and int_of
    // reads through it.
    for (const FlagAttr& f : kFlagAttrs) {
        if (f.id == id) {
            return &(con->*f.field);
        }
    }
    return nullptr;
}

// Attributes the interface neither sets nor reads on a connection.
bool
not_offered(int32_t id)
{
    return id == VSQL_ATTR_ASYNC_ENABLE || id == VSQL_ATTR_TRACE || id == VSQL_ATTR_TRACEFILE ||
           id == VSQL_ATTR_PACKET_SIZE;
}

// A text of min to max bytes copied into dst, refused with VEXA_E_PARAMETER_VALUE otherwise.
int32_t
set_text(vhcon_t* con, const void* value, int32_t len, int64_t min, int64_t max, char* dst)
{
    // Bounds are checked in full before dst is touched, so a refused text leaves the old one in
    // place. dst must hold max + 1 bytes.
    uint32_t n = 0;
    if (!text_arg(value, len, min, max, &n)) {
        return con_err(con, VEXA_E_PARAMETER_VALUE);
    }
    copy_text(dst, value, n);
    return 0;
}

// Stores one attribute. Handle, login state and the ranges of VSQL_ATTR_UDP_FLAG and
// VSQL_ATTR_INET_TYPE have been checked by vexa_set_con_attr_inner, which is why those two are
// stored below without a test.
int32_t
set_con_attr_low(vhcon_t* con, int32_t id, void* value, int32_t len)
{
    // The id decides what value is: for integer attributes the pointer itself carries the number,
    // for texts it is an address. Both readings are made here, but only texts may be dereferenced.
    auto v = reinterpret_cast<intptr_t>(value);
    auto uv = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    vexa_con_svr_info* pri = con->svr[0];
    if (not_offered(id)) {
        return con_err(con, VEXA_E_NOT_IMPLEMENTED);
    }
    if (uint8_t* flag = flag_of(con, id)) {
        return set_checked(con, vexa_attr_in_range(v, 0, 1), v, flag);
    }
    switch (id) {
    case VSQL_ATTR_QUERY_TIMEOUT:
        // The unsigned reading lets one comparison catch negative values as well: -1 becomes a
        // huge number, is cut to 2147483647 and answered with the warning.
        if (uv > kTimeoutMax) {
            con->query_timeout = static_cast<int64_t>(kTimeoutMax);
            return con_warn(con, VEXA_WARN_OPT_CHANGED);
        }
        con->query_timeout = static_cast<int64_t>(uv);
        return 0;
    case VSQL_ATTR_MAX_ROWS:
        // 0 stands for no limit and is kept as INT64_MAX, so code that compares row counts needs
        // no special case. int_of turns it back into 0 on reading.
        con->max_rows = v == 0 ? INT64_MAX : static_cast<int64_t>(v);
        return 0;
    case VSQL_ATTR_ACCESS_MODE:
        return set_access_mode(con, v);
    case VSQL_ATTR_AUTOCOMMIT:
        return set_autocommit(con, v);
    case VSQL_ATTR_LOGIN_TIMEOUT:
        con->connect_timeout = static_cast<uint32_t>(uv);
        return 0;
    case VSQL_ATTR_TXN_ISOLATION:
        return set_txn_isolation(con, v);
    case VSQL_ATTR_CONNECTION_TIMEOUT:
        con->conn_timeout_attr = static_cast<uint32_t>(uv);
        return 0;
    case VSQL_ATTR_LOCAL_CODE:
        return set_local_code(con, v);
    case VSQL_ATTR_LANG_ID:
        if (!vexa_attr_in_range(v, 0, 2)) {
            return con_err(con, VEXA_E_PARAMETER_VALUE);
        }
        con->lang_id = con->lang_id2 = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_LOGIN_PORT:
        con->login_port = static_cast<uint16_t>(uv);
        return 0;
    case VSQL_ATTR_CURRENT_SCHEMA:
    // Neither has a field of its own to store into; both become items of the login option text,
    // which explains why they are accepted only before login.
    case VSQL_ATTR_PROXY_CLIENT: {
        uint32_t n = 0;
        if (!text_arg(value, len, 1, 128, &n)) {
            return con_err(con, VEXA_E_PARAMETER_VALUE);
        }
        return add_login_item(con, id == VSQL_ATTR_CURRENT_SCHEMA ? "SCHEMA" : "PROXY_CLIENT",
                              value, n);
    }
    case VSQL_ATTR_APP_NAME:
        return set_text(con, value, len, 0, 128, con->app_name);
    case VSQL_ATTR_COMPRESS_MSG:
        if (v == 1) {
            // 255 is the answer when no compression function is available. It is tested before
            // anything is stored, so a refusal leaves the former setting whole. Below,
            // compress_msg and cpr_type have to change together.
            if (vexa_mdl_get_msgcpr_fun_id() == 255) {
                return con_err(con, VEXA_E_CPR_NOT_LOADED);
            }
            con->compress_msg = 1;
            pri->key.cpr_type = 2;
        } else {
            con->compress_msg = 0;
            pri->key.cpr_type = 0;
        }
        return 0;
    case VSQL_ATTR_USE_STMT_POOL:
        // Any value other than 1 turns the pool off; nothing is refused.
        con->use_stmt_pool = v == 1 ? 1 : 0;
        return 0;
    case VSQL_ATTR_SSL_PATH:
    case VSQL_ATTR_SSL_PWD: {
        // Sized for the longer of the two texts, a password of 512 bytes, plus the terminator; a
        // path may have 256.
        char text[513];
        uint32_t n = 0;
        if (!text_arg(value, len, 0, id == VSQL_ATTR_SSL_PATH ? 256 : 512, &n)) {
            return con_err(con, VEXA_E_PARAMETER_VALUE);
        }
        copy_text(text, value, n);
        if (id == VSQL_ATTR_SSL_PATH) {
            // The null argument marks the half that is not being set, as path and password arrive
            // in separate calls.
            vexa_login_ssl_set(con, text, nullptr);
        } else {
            vexa_login_ssl_set(con, nullptr, text);
        }
        // The buffer may hold the password. explicit_bzero is used because a plain memset of a
        // variable about to go out of scope may be optimised away.
        explicit_bzero(text, sizeof(text));
        return 0;
    }
    case VSQL_ATTR_UKEY_NAME:
        return set_text(con, value, len, 0, 128, pri->ukey_name);
    case VSQL_ATTR_UKEY_PIN:
        // The login identity keeps a PIN of at most 128 bytes; a longer one would be
        // cut and fail at the device, so it is refused here.
        return set_text(con, value, len, 0, sizeof(pri->ukey_pin) - 1, pri->ukey_pin);
    case VSQL_ATTR_RWSEPARATE:
        if (v != 0 && v != 1 && v != 4) {
            return con_err(con, VEXA_E_ATTR_VALUE);
        }
        con->rw_separate = static_cast<uint8_t>(v);
        return 0;
    case VSQL_ATTR_RWSEPARATE_PERCENT:
        if (!vexa_attr_in_range(v, 0, 100)) {
            return con_err(con, VEXA_E_ATTR_VALUE);
        }
        // The percentage counts only once separation is on, so VSQL_ATTR_RWSEPARATE has to be set
        // first. With rw_separate at 0, a value of 50 returns 1 and rw_percent stays unchanged,
        // while 101 is an error either way.
        if (con->rw_separate == 0) {
            return con_warn(con, VEXA_WARN_OPT_CHANGED);
        }
        con->rw_percent = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR:
        return set_checked(con, v == 1 || v == 2, v, &con->cursor_rollback);
    case VSQL_ATTR_UDP_FLAG:
        con->enable_udp = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_OSAUTH_TYPE:
        return set_checked(con, vexa_is_valid_osauth_type(v) != 0, v, &con->os_auth);
    case VSQL_ATTR_INET_TYPE:
        con->protocol_type = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_LOGIN_CERTIFICATE:
        return set_text(con, value, len, 1, 256, con->login_cert);
    case VSQL_ATTR_SHAKE_CRYPTO:
        return set_text(con, value, len, 1, 128, con->shake_crypto);
    case VSQL_ATTR_SVC_CONF_PATH:
        return set_svc_conf_path(con, value, len);
    case VSQL_ATTR_CURRENT_CATALOG:
    case VSQL_ATTR_CONNECTION_DEAD:
    case VSQL_ATTR_AUTO_IPD:
    case VSQL_ASYNC_MODE:
    case VSQL_ATTR_SERVER_CODE:
    case VSQL_ATTR_STR_CASE_SENSITIVE:
    case VSQL_ATTR_LOGIN_USER:
    case VSQL_ATTR_MAX_ROW_SIZE:
    case VSQL_ATTR_INSTANCE_NAME:
    case VSQL_ATTR_LOGIN_SERVER:
    case VSQL_ATTR_TRX_STATE:
    case VSQL_ATTR_DDL_AUTOCOMMIT:
    case VSQL_ATTR_LAST_LOGIN_IP:
    case VSQL_ATTR_LAST_LOGIN_DT:
    case VSQL_ATTR_FAILED_LOGIN_ATTEMPT:
    case VSQL_ATTR_PASSWORD_GRACE_TIME:
    case VSQL_ATTR_PASSWORD_LIFE_REMAINING:
    case VSQL_ATTR_NLS_NUMERIC_CHARACTERS:
    case VSQL_ATTR_COMPATIBLE_MODE_INI:
    case VSQL_ATTR_SERVER_MSG_VERSION_GE20:
        // These are known attributes that cannot be set, and they get a code of their own; an id
        // matched nowhere falls to VEXA_E_ATTRIBUTE.
        return con_err(con, VEXA_E_ATTR_READONLY);
    default:
        return con_err(con, VEXA_E_ATTRIBUTE);
    }
}

// CONNECTION_DEAD: 1 without a live session, 0 when the server answers the probe.
int32_t
get_con_dead(vhcon_t* con, void* buf, int32_t* len_out)
{
    // Dead is the starting assumption, so a connection that has not logged in, or whose port was
    // marked down, answers 1 without any traffic and without an error.
    int32_t dead = 1;
    // The acquire load pairs with the release store that vexa_async_msg_send_phase2 makes when
    // sending fails with a network error.
    if (con->login && __atomic_load_n(&con->port_alive, __ATOMIC_ACQUIRE)) {
        // Every connected server has to understand the probe. One that is too old turns the whole
        // question into VEXA_E_NOT_IMPLEMENTED, before anything is sent.
        for (vexa_con_svr_info* s : con->svr) {
            if (s != nullptr && s->port != nullptr && s->key.svr_version_num < kSvrVerLiveCheck) {
                return con_err(con, VEXA_E_NOT_IMPLEMENTED);
            }
        }
        dead = vexa_con_is_active_low(con) ? 0 : 1;
    }
    vexa_attr_put_int(buf, 4, dead, len_out);
    return 0;
}

// Attributes whose reading needs a session; before login vexa_get_con_attr_inner answers
// VEXA_E_CON_NOT_OPEN for them. VSQL_ATTR_CURRENT_SCHEMA can thus be set only before login and
// read only after it.
bool
logged_in_only(int32_t id)
{
    switch (id) {
    case VSQL_ATTR_CURRENT_CATALOG:
    case VSQL_ATTR_STR_CASE_SENSITIVE:
    case VSQL_ATTR_LOGIN_USER:
    case VSQL_ATTR_MAX_ROW_SIZE:
    case VSQL_ATTR_CURRENT_SCHEMA:
    case VSQL_ATTR_INSTANCE_NAME:
    case VSQL_ATTR_LOGIN_SERVER:
    case VSQL_ATTR_SERVER_VERSION:
    case VSQL_ATTR_TRX_STATE:
    case VSQL_ATTR_RWSEPARATE:
    case VSQL_ATTR_RWSEPARATE_PERCENT:
    case VSQL_ATTR_DDL_AUTOCOMMIT:
    case VSQL_ATTR_LAST_LOGIN_IP:
    case VSQL_ATTR_LAST_LOGIN_DT:
    case VSQL_ATTR_FAILED_LOGIN_ATTEMPT:
    case VSQL_ATTR_PASSWORD_GRACE_TIME:
    case VSQL_ATTR_PASSWORD_LIFE_REMAINING:
    case VSQL_ATTR_SERVER_MSG_VERSION_GE20:
        return true;
    default:
        return false;
    }
}

// The text an attribute reads, or null when the attribute is not a text.
const char*
text_of(vhcon_t* con, int32_t id, char* work, size_t cap)
{
    // Bound for every id, so svr[0] must exist even when the text asked for lies in the
    // connection. The result points into the connection, into svr[0] or into work, and is good
    // only as long as its owner; the caller copies it at once.
    const vexa_key_info& key = con->svr[0]->key;
    switch (id) {
    case VSQL_ATTR_CURRENT_CATALOG:
        // The server reports its instance as the session's catalogue.
        return key.instance_name;
    case VSQL_ATTR_LOGIN_USER:
        return key.user;
    case VSQL_ATTR_CURRENT_SCHEMA:
        return key.cur_schema;
    case VSQL_ATTR_INSTANCE_NAME:
        return key.instance_name;
    case VSQL_ATTR_LOGIN_SERVER:
        return key.host;
    case VSQL_ATTR_APP_NAME:
        return con->app_name;
    case VSQL_ATTR_SERVER_VERSION:
        return key.svr_version;
    case VSQL_ATTR_SSL_PATH: {
        // The getter hands out path and password together. Only the path is wanted, so the
        // password goes to a local buffer and is wiped before returning. work gets the path
        // without its capacity being passed, so it must hold the longest path and its terminator.
        char pwd[513];
        vexa_login_ssl_get(con, work, pwd);
        explicit_bzero(pwd, sizeof(pwd));
        return work;
    }
    case VSQL_ATTR_UKEY_NAME:
        return con->svr[0]->ukey_name;
    case VSQL_ATTR_CLIENT_VERSION:
        snprintf(work, cap, "%s ", vexa_lib_version());
        return work;
    case VSQL_ATTR_LOGIN_CERTIFICATE:
        return con->login_cert;
    case VSQL_ATTR_LAST_LOGIN_IP:
        return key.last_login_ip;
    case VSQL_ATTR_LAST_LOGIN_DT:
        return key.last_login_dt;
    case VSQL_ATTR_SHAKE_CRYPTO:
        return con->shake_crypto;
    case VSQL_ATTR_SVC_CONF_PATH:
        return con->svc_conf_path;
    default:
        return nullptr;
    }
}

// Integer attributes: the width (0 when the attribute is not one) and the value.
int32_t
int_of(vhcon_t* con, int32_t id, int64_t* v)
{
    const vexa_key_info& key = con->svr[0]->key;
    // Flags are looked up first, as in the setter, and need no case below.
    if (const uint8_t* flag = flag_of(con, id)) {
        *v = *flag;
        return 4;
    }
    switch (id) {
    case VSQL_ATTR_QUERY_TIMEOUT:
        *v = con->query_timeout;
        return 8;
    case VSQL_ATTR_MAX_ROWS:
        *v = con->max_rows == INT64_MAX ? 0 : con->max_rows;
        return 8;
    case VSQL_ATTR_ACCESS_MODE:
        *v = con->access_mode;
        return 4;
    case VSQL_ATTR_AUTOCOMMIT:
        *v = con->autocommit;
        return 4;
    case VSQL_ATTR_LOGIN_TIMEOUT:
        *v = con->connect_timeout;
        return 4;
    case VSQL_ATTR_TXN_ISOLATION:
        *v = con->txn_isolation;
        return 4;
    case VSQL_ATTR_CONNECTION_TIMEOUT:
        *v = con->conn_timeout_attr;
        return 4;
    case VSQL_ATTR_AUTO_IPD:
        *v = 1;
        return 4;
    case VSQL_ASYNC_MODE:
        *v = 2;
        return 4;
    case VSQL_ATTR_LOCAL_CODE:
        *v = con->local_code;
        return 4;
    case VSQL_ATTR_LANG_ID:
        *v = con->lang_id;
        return 4;
    case VSQL_ATTR_TIME_ZONE:
        *v = con->time_zone;
        return 2;
    case VSQL_ATTR_SERVER_CODE:
        *v = con->svr_code;
        return 4;
    case VSQL_ATTR_LOGIN_PORT:
        *v = con->login_port;
        return 2;
    case VSQL_ATTR_STR_CASE_SENSITIVE:
        *v = key.str_case_sensitive;
        return 4;
    case VSQL_ATTR_MAX_ROW_SIZE:
        *v = key.max_data_len;
        return 4;
    case VSQL_ATTR_COMPRESS_MSG:
        *v = con->compress_msg == 1 ? 1 : 0;
        return 4;
    case VSQL_ATTR_USE_STMT_POOL:
        *v = con->use_stmt_pool;
        return 4;
    case VSQL_ATTR_SERVER_MODE:
        *v = key.svr_mode;
        return 2;
    // Reads 1 only under manual commit, when either the server reports a transaction or this side
    // has not marked it closed. With autocommit 0, svr_trx 0 and no_open_trx 0 it is 1; with
    // autocommit 1 it is 0 whatever the others hold.
    case VSQL_ATTR_TRX_STATE:
        *v = con->autocommit == 0 && (con->svr_trx != 0 || con->no_open_trx == 0) ? 1 : 0;
        return 4;
    // Reads rw_sep_on, not the rw_separate field that the setter writes, so the value read need
    // not be the value set.
    case VSQL_ATTR_RWSEPARATE:
        *v = con->rw_sep_on;
        return 4;
    case VSQL_ATTR_RWSEPARATE_PERCENT:
        *v = con->rw_percent;
        return 4;
    case VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR:
        *v = con->cursor_rollback;
        return 4;
    case VSQL_ATTR_UDP_FLAG:
        *v = con->enable_udp;
        return 4;
    case VSQL_ATTR_OSAUTH_TYPE:
        *v = con->os_auth;
        return 4;
    case VSQL_ATTR_INET_TYPE:
        *v = con->protocol_type;
        return 4;
    case VSQL_ATTR_DDL_AUTOCOMMIT:
        *v = key.ddl_auto_cmt;
        return 4;
    case VSQL_ATTR_FAILED_LOGIN_ATTEMPT:
        *v = key.failed_login_attempts;
        return 4;
    case VSQL_ATTR_PASSWORD_GRACE_TIME:
        *v = key.pwd_grace_time;
        return 4;
    case VSQL_ATTR_PASSWORD_LIFE_REMAINING:
        *v = key.pwd_life_remain;
        return 2;
    case VSQL_ATTR_ORA_DATE_FMT:
        *v = con->ora_date_fmt;
        return 4;
    case VSQL_ATTR_COMPATIBLE_MODE_INI:
        *v = con->compatible_mode;
        return 4;
    // Turns the message version into a yes or no: 20 reads as 1, 19 as 0.
    case VSQL_ATTR_SERVER_MSG_VERSION_GE20:
        *v = con->msg_ver >= 20 ? 1 : 0;
        return 4;
    case VSQL_ATTR_SERVER_MSG_VERSION:
        *v = con->msg_ver;
        return 2;
    case VSQL_ATTR_CATALOG_PRIV_MODE:
        *v = 1;
        return 4;
    default:
        // A width of 0 tells the caller to go on and try the id as a text.
        return 0;
    }
}

}  // namespace

extern "C" {

int32_t
vexa_is_valid_osauth_type(intptr_t value)
{
    return value >= 0 && value <= 5 ? 1 : 0;
}

int32_t
vexa_set_con_attr_inner(vhcon_t* con, int32_t id, void* value, int32_t len)
{
    // Without a valid handle there is no diagnostics area to write to, so -2 is all the caller
    // gets.
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    bool value_first = false;
    if (before_login(id, &value_first)) {
        // The order decides which error wins on a logged-in connection: VSQL_ATTR_UDP_FLAG with 7
        // gives VEXA_E_ATTR_VALUE, with 2 VEXA_E_CON_IN_USE. For the other attributes of
        // before_login the login state is tested first and the value later.
        if (value_first && !value_ok_first(id, reinterpret_cast<intptr_t>(value))) {
            return con_err(con, VEXA_E_ATTR_VALUE);
        }
        if (con->login) {
            return con_err(con, VEXA_E_CON_IN_USE);
        }
    }
    return set_con_attr_low(con, id, value, len);
}

// Reads one attribute by trying the special cases, then the integers, then the texts. An id found
// in none of them, VSQL_ATTR_SSL_PWD and VSQL_ATTR_UKEY_PIN included, ends in VEXA_E_ATTRIBUTE, so
// those secrets cannot be read back.
int32_t
vexa_get_con_attr_inner(vhcon_t* con, int32_t id, void* buf, int32_t buf_len, int32_t* len_out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (buf == nullptr) {
        return con_err(con, VEXA_E_DATA_BUFFER);
    }
    if (not_offered(id)) {
        return con_err(con, VEXA_E_NOT_IMPLEMENTED);
    }
    if (id == VSQL_ATTR_CONNECTION_DEAD) {
        return get_con_dead(con, buf, len_out);
    }
    if (logged_in_only(id) && !con->login) {
        return con_err(con, VEXA_E_CON_NOT_OPEN);
    }
    if (id == VSQL_ATTR_NLS_NUMERIC_CHARACTERS) {
        // Two characters and a terminator need at least 3 bytes; a smaller buffer is refused, not
        // filled in part.
        if (buf_len <= 2) {
            return con_err(con, VEXA_E_BUFFER_NOT_ENOUGH);
        }
        return vexa_attr_put_text(&con->diag, con->lang_id, con->local_code, con->dec_grp, 2, buf,
                                  buf_len, len_out);
    }
    int64_t v = 0;
    // For integers buf_len is not consulted: the buffer must have room for the attribute's width
    // of 2, 4 or 8 bytes.
    int32_t width = int_of(con, id, &v);
    if (width != 0) {
        vexa_attr_put_int(buf, width, v, len_out);
        return 0;
    }
    // Backs the texts that text_of has to build, and must stay in scope until vexa_attr_put_text
    // has copied the result.
    char work[600];
    const char* text = text_of(con, id, work, sizeof(work));
    if (text == nullptr) {
        return con_err(con, VEXA_E_ATTRIBUTE);
    }
    // Tested after the lookup, so an unknown id is reported as such even when the buffer length is
    // bad too.
    if (buf_len <= 0) {
        return con_err(con, VEXA_E_DATA_BUFFER);
    }
    return vexa_attr_put_text(&con->diag, con->lang_id, con->local_code, text,
                              static_cast<uint32_t>(strlen(text)), buf, buf_len, len_out);
}

// Exported entry: traces the call and its result around vexa_set_con_attr_inner and returns that
// result unchanged. The handle is only cast here; its check is left to the inner function.
int32_t
vexa_set_con_attr(void* con, int32_t id, void* value, int32_t len)
{
    VEXA_TRACE_CALL("ENTER vexa_set_con_attr\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "svint4\t%d\n",
                    con, id, vexa_trc_get_con_attr(static_cast<int16_t>(id)), value, len);
    int32_t rc = vexa_set_con_attr_inner(static_cast<vhcon_t*>(con), id, value, len);
    VEXA_TRACE_CALL("EXIT vexa_set_con_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "svint4\t%d(%s)\n",
                    rc, con, id, vexa_trc_get_con_attr(static_cast<int16_t>(id)));
    return rc;
}

int32_t
vexa_get_con_attr(void* con, int32_t id, void* buf, int32_t buf_len, int32_t* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_con_attr\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d\n" VEXA_TRC_PAR "svint4*\t%p\n",
                    con, id, vexa_trc_get_con_attr(static_cast<int16_t>(id)), buf, buf_len,
                    static_cast<void*>(len_out));
    int32_t rc = vexa_get_con_attr_inner(static_cast<vhcon_t*>(con), id, buf, buf_len, len_out);
    VEXA_TRACE_CALL("EXIT vexa_get_con_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "svint4*\t%p(%d)\n",
                    rc, con, static_cast<void*>(len_out), len_out != nullptr ? *len_out : 0);
    return rc;
}

}  // extern "C"
