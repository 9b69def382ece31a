// The main server connection of a loader instance: its two login roads, the
// re-login after a loss, SQL on its statement and the call interface's
// diagnostics copied into loader records. Passwords go to the call interface
// only; nothing here prints or logs them.
#include <string.h>

#include "fldr_int.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kConnectFailed = -65031;
constexpr int32_t kFeRefused = -65067;
constexpr int32_t kDataError = -65035;
constexpr int32_t kLoadMode = -65036;

bool
vexa_ok(int32_t rc)
{
    return static_cast<uint16_t>(rc) < 2;
}

void*
num(int64_t v)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

// The first diagnostic record of a call-interface handle: native code and text.
int32_t
first_diag(int16_t kind, vhandle handle, char* text, int16_t cap)
{
    int32_t native = 0;
    int16_t len = 0;
    text[0] = '\0';
    if (!vexa_ok(vexa_get_diag_rec(kind, handle, 1, &native, text, cap, &len))) {
        native = 0;
        text[0] = '\0';
    }
    return native;
}

void
report(fldr_inst* inst, int32_t code, const char* text)
{
    fldr_print_err(inst, code, text, 0);
    fldr_inst_add_diag(inst, code, text);
}

// A login step that failed is the failed connection, with the text the call
// interface or the server gave (none: the code's own), whatever the native code:
// a refused environment or the call interface's -70017 says nothing of the
// loader's memory.
int32_t
report_login(fldr_inst* inst, const char* text)
{
    report(inst, kConnectFailed, text != nullptr && text[0] != '\0' ? text : nullptr);
    return kConnectFailed;
}

// The login attributes both self-login roads set without an options record;
// the control-file road and the re-login send the port only when it is not
// the default.
void
set_login_attrs(fldr_inst* inst, bool always_port, bool osauth)
{
    fldr_opts* o = &inst->opts;
    vhcon con = inst->hcon;
    if (always_port || o->port != FLDR_PORT_DEFAULT) {
        vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT, num(o->port), 0);
    }
    if (always_port) {
        vexa_set_con_attr(con, VSQL_ATTR_SSL_PATH, o->ssl_path,
                          static_cast<int32_t>(strlen(o->ssl_path)));
        vexa_set_con_attr(con, VSQL_ATTR_SSL_PWD, o->ssl_pwd,
                          static_cast<int32_t>(strlen(o->ssl_pwd)));
        vexa_set_con_attr(con, VSQL_ATTR_INET_TYPE, num(o->inet_type == 0xFFFF ? 0 : o->inet_type),
                          0);
    } else {
        vexa_set_con_attr(con, VSQL_ATTR_INET_TYPE, num(o->inet_type == 0xFFFF ? 0 : o->inet_type),
                          0);
        vexa_set_con_attr(con, VSQL_ATTR_SSL_PATH, o->ssl_path,
                          static_cast<int32_t>(strlen(o->ssl_path)));
        vexa_set_con_attr(con, VSQL_ATTR_SSL_PWD, o->ssl_pwd,
                          static_cast<int32_t>(strlen(o->ssl_pwd)));
    }
    vexa_set_con_attr(con, VSQL_ATTR_MPP_LOGIN, num(o->mpp_client == 1 ? 0 : 1), 0);
    if (osauth) {
        vexa_set_con_attr(con, VSQL_ATTR_OSAUTH_TYPE, num(fldr_osauth_match_vexa(o->osauth_type)),
                          0);
    }
}

}  // namespace

extern "C" {

int32_t
fldr_osauth_match_vexa(int32_t type)
{
    return type >= 1 && type <= 5 ? type : 0;
}

int32_t
fldr_ignore_err_code(int32_t code)
{
    return code == -2717 ? 1 : 0;
}

void
fldr_add_vexa_diag(int16_t kind, vhandle handle, fldr_diag_area* area, int32_t lang,
                   int32_t local_code)
{
    if (kind != VSQL_HANDLE_DBC && kind != VSQL_HANDLE_STMT) {
        return;
    }
    char text[FLDR_DIAG_TEXT_MAX + 1] = {};
    slength len = 0;
    vexa_get_diag_field(kind, handle, 1, VSQL_DIAG_MESSAGE_TEXT, text, FLDR_DIAG_TEXT_MAX, &len);
    text[FLDR_DIAG_TEXT_MAX] = '\0';
    int32_t native = 0;
    vexa_get_diag_field(kind, handle, 1, VSQL_DIAG_ERROR_CODE, &native, sizeof(native), &len);
    if (native == FLDR_VEXA_OUT_OF_MEMORY) {
        // The call interface's shortage of memory is the loader's own.
        fldr_add_diag_rec(fldr_get_env(), area, FLDR_E_OUT_OF_MEMORY, nullptr, 0, 0, lang,
                          local_code);
        return;
    }
    fldr_add_diag_rec(fldr_get_env(), area, native, text, 0, 0, lang, local_code);
}

int32_t
fldr_connect(fldr_inst* inst, const char* server, const char* user, const char* password)
{
    fldr_opts* o = &inst->opts;
    int32_t rc = FLDR_ERROR;
    do {
        if (!vexa_ok(vexa_alloc_env(&inst->henv))) {
            inst->henv = nullptr;
            break;
        }
        int32_t lang = 0;
        if (!vexa_ok(vexa_get_env_attr(inst->henv, VSQL_ATTR_LANG_ID, &lang, 4, nullptr))) {
            break;
        }
        inst->lang_id = lang;
        if (o->local_code == 0 && !vexa_ok(vexa_get_env_attr(inst->henv, VSQL_ATTR_LOCAL_CODE,
                                                             &o->local_code, 4, nullptr))) {
            break;
        }
        if (o->character_code == -2) {
            o->character_code = o->local_code;
        }
        if (!vexa_ok(vexa_alloc_con(inst->henv, &inst->hcon))) {
            inst->hcon = nullptr;
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            break;
        }
        vexa_set_con_attr(inst->hcon, VSQL_ATTR_AUTOCOMMIT, num(0), 0);
        vexa_set_con_attr(inst->hcon, VSQL_ATTR_RWSEPARATE, num(0), 0);
        int32_t login;
        if (o->login_options != nullptr) {
            login = vexa_login2(inst->hcon, server, user, password,
                                static_cast<const utl_uid_ext*>(o->login_options));
        } else {
            set_login_attrs(inst, true, false);
            login = vexa_login(inst->hcon, server, user, password);
        }
        if (!vexa_ok(login)) {
            fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                               o->local_code);
            break;
        }
        char schema[FLDR_NAME_FIELD] = {};
        int16_t mode = 0;
        if (!vexa_ok(vexa_get_con_attr(inst->hcon, VSQL_ATTR_SERVER_CODE, &inst->server_code, 4,
                                       nullptr)) ||
            !vexa_ok(vexa_get_con_attr(inst->hcon, VSQL_ATTR_CURRENT_SCHEMA, schema, sizeof(schema),
                                       nullptr)) ||
            !vexa_ok(vexa_get_con_attr(inst->hcon, VSQL_ATTR_SERVER_MODE, &mode, 2, nullptr)) ||
            !vexa_ok(vexa_alloc_stmt(inst->hcon, &inst->hstmt))) {
            inst->hstmt = nullptr;
            fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                               o->local_code);
            break;
        }
        schema[FLDR_NAME_FIELD - 1] = '\0';
        memcpy(inst->login_schema, schema, sizeof(schema));
        inst->server_mode = mode;
        vexa_fldr_stmt_set_inner(inst->hstmt, 1);
        vexa_set_stmt_attr(inst->hstmt, VSQL_ATTR_SQL_CHARSET, num(o->local_code), 0);
        rc = 0;
    } while (false);
    if (rc != 0) {
        if (inst->hstmt != nullptr) {
            vexa_free_stmt(inst->hstmt);
            inst->hstmt = nullptr;
        }
        if (inst->hcon != nullptr) {
            vexa_logout(inst->hcon);
            vexa_free_con(inst->hcon);
            inst->hcon = nullptr;
        }
        if (inst->henv != nullptr) {
            vexa_free_env(inst->henv);
            inst->henv = nullptr;
        }
    }
    return rc;
}

int32_t
fldr_dll_connect_server(fldr_inst* inst)
{
    fldr_opts* o = &inst->opts;
    char msg[1025] = {};
    if (!vexa_ok(vexa_alloc_env(&inst->henv))) {
        inst->henv = nullptr;
        return report_login(inst, nullptr);
    }
    if (!vexa_ok(vexa_alloc_con(inst->henv, &inst->hcon))) {
        inst->hcon = nullptr;
        int32_t native = first_diag(VSQL_HANDLE_ENV, inst->henv, msg, sizeof(msg));
        fldr_need_reconn(inst, native);
        return report_login(inst, msg);
    }
    vexa_get_con_attr(inst->hcon, VSQL_ATTR_LOCAL_CODE, &o->local_code, 4, nullptr);
    if (inst->creator_kind == 2) {
        vexa_set_con_attr(inst->hcon, VSQL_ATTR_LANG_ID, num(inst->lang_id), 0);
    } else {
        vexa_get_con_attr(inst->hcon, VSQL_ATTR_LANG_ID, &inst->lang_id, 4, nullptr);
    }
    vexa_set_con_attr(inst->hcon, VSQL_ATTR_AUTOCOMMIT, num(0), 0);
    vexa_set_con_attr(inst->hcon, VSQL_ATTR_RWSEPARATE, num(0), 0);
    if (o->character_code == -2) {
        o->character_code = o->local_code;
    }
    int32_t login;
    if (o->login_options != nullptr) {
        const auto* ext = static_cast<const utl_uid_ext*>(o->login_options);
        if (ext->fe_mode == 1) {
            report(inst, kFeRefused, nullptr);
            return kFeRefused;
        }
        login = vexa_login2(inst->hcon, o->server, o->user, o->password, ext);
    } else {
        set_login_attrs(inst, false, true);
        login = vexa_login(inst->hcon, o->server, o->user, o->password);
    }
    if (!vexa_ok(login)) {
        int32_t native = first_diag(VSQL_HANDLE_DBC, inst->hcon, msg, sizeof(msg));
        fldr_need_reconn(inst, native);
        return report_login(inst, msg);
    }
    int16_t mode = -1;
    char schema[FLDR_NAME_FIELD] = {};
    vexa_get_con_attr(inst->hcon, VSQL_ATTR_SERVER_MODE, &mode, 2, nullptr);
    inst->server_mode = mode;
    vexa_get_con_attr(inst->hcon, VSQL_ATTR_CURRENT_SCHEMA, schema, sizeof(schema), nullptr);
    schema[FLDR_NAME_FIELD - 1] = '\0';
    memcpy(inst->login_schema, schema, sizeof(schema));
    vexa_get_con_attr(inst->hcon, VSQL_ATTR_SERVER_CODE, &inst->server_code, 4, nullptr);
    if (!vexa_ok(vexa_alloc_stmt(inst->hcon, &inst->hstmt))) {
        inst->hstmt = nullptr;
        int32_t native = first_diag(VSQL_HANDLE_DBC, inst->hcon, msg, sizeof(msg));
        fldr_need_reconn(inst, native);
        return report_login(inst, msg);
    }
    vexa_fldr_stmt_set_inner(inst->hstmt, 1);
    vexa_set_stmt_attr(inst->hstmt, VSQL_ATTR_SQL_CHARSET, num(o->local_code), 0);
    return 0;
}

void
fldr_disconnect(fldr_inst* inst)
{
    if (inst->hstmt != nullptr) {
        vexa_free_stmt(inst->hstmt);
        inst->hstmt = nullptr;
    }
    if (inst->henv != nullptr) {
        if (inst->hcon != nullptr) {
            vexa_logout(inst->hcon);
            vexa_free_con(inst->hcon);
            inst->hcon = nullptr;
        }
        vexa_free_env(inst->henv);
        inst->henv = nullptr;
    }
}

void
fldr_disconnect_server(fldr_inst* inst)
{
    if (inst->hstmt != nullptr) {
        vexa_free_stmt(inst->hstmt);
        inst->hstmt = nullptr;
    }
    if (inst->hcon != nullptr) {
        vexa_logout(inst->hcon);
        vexa_free_con(inst->hcon);
        inst->hcon = nullptr;
    }
    if (inst->henv != nullptr) {
        vexa_free_env(inst->henv);
        inst->henv = nullptr;
    }
}

int32_t
fldr_reconn(fldr_inst* inst)
{
    fldr_opts* o = &inst->opts;
    int32_t login;
    if (o->login_options != nullptr) {
        vexa_logout(inst->hcon);
        login = vexa_login2(inst->hcon, o->server, o->user, o->password,
                            static_cast<const utl_uid_ext*>(o->login_options));
    } else {
        set_login_attrs(inst, false, true);
        vexa_logout(inst->hcon);
        login = vexa_login(inst->hcon, o->server, o->user, o->password);
    }
    // The logout released the statement with the connection's others.
    inst->hstmt = nullptr;
    if (!vexa_ok(login)) {
        char msg[1025];
        int32_t native = first_diag(VSQL_HANDLE_DBC, inst->hcon, msg, sizeof(msg));
        fldr_need_reconn(inst, native);
        report_login(inst, msg);
        return login;
    }
    if (vexa_ok(vexa_alloc_stmt(inst->hcon, &inst->hstmt))) {
        // The local code, as the other roads set it: the statement's texts are
        // the client's.
        vexa_set_stmt_attr(inst->hstmt, VSQL_ATTR_SQL_CHARSET, num(o->local_code), 0);
        vexa_set_stmt_attr(inst->hstmt, VSQL_ATTR_MAX_ROWS, num(o->load), 0);
    } else {
        inst->hstmt = nullptr;
    }
    return login;
}

namespace {

int32_t
exec_on_main(fldr_inst* inst, const char* sql, int32_t ignored)
{
    char msg[1025] = {};
    int32_t rc = vexa_exec_direct_catalog(inst->hstmt, sql);
    if (vexa_ok(rc)) {
        return 0;
    }
    int32_t native = first_diag(VSQL_HANDLE_STMT, inst->hstmt, msg, sizeof(msg));
    if (native == ignored) {
        return 0;
    }
    fldr_need_reconn(inst, native);
    fldr_print_err(inst, kDataError, msg, 0);
    return native != 0 ? native : FLDR_ERROR;
}

}  // namespace

int32_t
fldr_direct_exec(fldr_inst* inst, const char* sql, int32_t unused)
{
    (void)unused;
    return exec_on_main(inst, sql, -2717);
}

int32_t
fldr_exec_sql(fldr_inst* inst, const char* sql)
{
    vexa_close_cursor(inst->hstmt);
    vexa_unbind_params(inst->hstmt);
    return exec_on_main(inst, sql, -2207);
}

int32_t
fldr_chk_rs_zero(fldr_inst* inst, const char* sql, int32_t flag)
{
    int64_t count = 0;
    slength ind = 0;
    uint64_t rows = 0;
    int32_t rc;
    if (vexa_ok(vexa_exec_direct_catalog(inst->hstmt, sql)) &&
        vexa_ok(vexa_fetch(inst->hstmt, &rows)) &&
        vexa_ok(vexa_get_data(inst->hstmt, 1, VSQL_C_SBIGINT, &count, 8, &ind))) {
        rc = 0;
        if (count != 0) {
            fldr_print_err(inst, kLoadMode, nullptr, flag);
            rc = kLoadMode;
        }
    } else {
        char msg[1025];
        int32_t native = first_diag(VSQL_HANDLE_STMT, inst->hstmt, msg, sizeof(msg));
        fldr_need_reconn(inst, native);
        fldr_print_err(inst, kDataError, msg, flag);
        rc = kDataError;
    }
    vexa_close_cursor(inst->hstmt);
    return rc;
}

int32_t
fldr_svr_lob_is_new(vhcon con)
{
    int32_t flag = 0;
    if (vexa_fldr_get_lob_flag(con, &flag) != 0) {
        return 0;
    }
    return flag;
}

}  // extern "C"
