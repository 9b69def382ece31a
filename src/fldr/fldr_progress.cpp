// The index-rebuild progress thread: after the main node's clear request the
// server rebuilds the table's indexes; this thread polls the loader view over a
// session of its own and prints the index being rebuilt, a dot for every poll
// without change, until the view reports the rebuild over. The load's result
// does not depend on it.
#include <stdio.h>
#include <string.h>

#include "fldr_int.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kConnectFailed = -65031;
constexpr int32_t kLoadIndex = -10055;
constexpr uint32_t kMaxInterval = 10;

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

// The first diagnostic text of a call-interface handle (empty when none).
void
first_text(int16_t kind, vhandle handle, char* text, int16_t cap)
{
    int32_t native = 0;
    int16_t len = 0;
    text[0] = '\0';
    if (handle == nullptr ||
        !vexa_ok(vexa_get_diag_rec(kind, handle, 1, &native, text, cap, &len))) {
        text[0] = '\0';
    }
}

void
out(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
}

// The table the rebuild runs for: the table id the clear answer gave with the
// indexes (they all belong to the loaded table).
uint32_t
rebuilt_table_id(fldr_inst* inst)
{
    fldr_index_info* info = &inst->index_info;
    os_mutex2_enter(&info->mutex);
    const uint32_t id = info->first != nullptr ? info->first->table_id : 0;
    os_mutex2_exit(&info->mutex);
    return id;
}

struct Session {
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    bool logged_in = false;

    ~Session()
    {
        if (stmt != nullptr) {
            vexa_free_stmt(stmt);
        }
        if (con != nullptr) {
            if (logged_in) {
                vexa_logout(con);
            }
            vexa_free_con(con);
        }
        if (env != nullptr) {
            vexa_free_env(env);
        }
    }
};

// Logs in with the instance's server, user and password: 0, or -65031 printed.
int32_t
open_session(fldr_inst* inst, Session* s)
{
    fldr_opts* o = &inst->opts;
    char msg[1025] = {};
    if (!vexa_ok(vexa_alloc_env(&s->env))) {
        s->env = nullptr;
        fldr_print_err(inst, kConnectFailed, nullptr, 0);
        return kConnectFailed;
    }
    if (!vexa_ok(vexa_alloc_con(s->env, &s->con))) {
        s->con = nullptr;
        fldr_print_err(inst, kConnectFailed, nullptr, 0);
        return kConnectFailed;
    }
    int32_t rc;
    if (o->login_options != nullptr) {
        rc = vexa_login2(s->con, o->server, o->user, o->password,
                         static_cast<const utl_uid_ext*>(o->login_options));
    } else {
        if (o->port != FLDR_PORT_DEFAULT) {
            vexa_set_con_attr(s->con, VSQL_ATTR_LOGIN_PORT, num(o->port), 0);
        }
        vexa_set_con_attr(s->con, VSQL_ATTR_INET_TYPE,
                          num(o->inet_type == 0xFFFF ? 0 : o->inet_type), 0);
        vexa_set_con_attr(s->con, VSQL_ATTR_SSL_PATH, o->ssl_path,
                          static_cast<int32_t>(strlen(o->ssl_path)));
        vexa_set_con_attr(s->con, VSQL_ATTR_SSL_PWD, o->ssl_pwd,
                          static_cast<int32_t>(strlen(o->ssl_pwd)));
        rc = vexa_login(s->con, o->server, o->user, o->password);
    }
    if (!vexa_ok(rc)) {
        first_text(VSQL_HANDLE_DBC, s->con, msg, sizeof(msg));
        fldr_print_err(inst, kConnectFailed, msg[0] != '\0' ? msg : nullptr, 0);
        return kConnectFailed;
    }
    s->logged_in = true;
    if (!vexa_ok(vexa_alloc_stmt(s->con, &s->stmt))) {
        s->stmt = nullptr;
        first_text(VSQL_HANDLE_DBC, s->con, msg, sizeof(msg));
        fldr_print_err(inst, kConnectFailed, msg[0] != '\0' ? msg : nullptr, 0);
        return kConnectFailed;
    }
    vexa_fldr_stmt_set_inner(s->stmt, 1);
    return 0;
}

void
poll_loop(fldr_inst* inst, Session* s)
{
    const uint32_t read_rows = inst->opts.read_rows;
    // Read once and without the statistics mutex: it only paces the polls.
    const int64_t committed = __atomic_load_n(&inst->load_rs.rows_loaded, __ATOMIC_RELAXED);
    uint64_t t = 1;
    if (read_rows != 0 && committed > 0) {
        t = static_cast<uint64_t>(committed) / read_rows + 1;
    }
    if (t > kMaxInterval) {
        t = kMaxInterval;
    }
    char sql[160];
    snprintf(sql, sizeof(sql),
             "SELECT TOP 1 INDEX_ID FROM V$FLDR_INFO WHERE MSG='FLDR_CLR' AND TABLE_ID=%d "
             "ORDER BY INDEX_ID;",
             static_cast<int32_t>(rebuilt_table_id(inst)));
    int32_t prev = -1;
    bool last_zero = false;
    for (;;) {
        int32_t rc = vexa_exec_direct_catalog(s->stmt, sql);
        if (vexa_ok(rc)) {
            uint64_t got = 0;
            rc = vexa_fetch(s->stmt, &got);
            if (rc == VSQL_NO_DATA) {
                vexa_close_cursor(s->stmt);
                return;
            }
        }
        int32_t id = 0;
        if (vexa_ok(rc)) {
            slength ind = 0;
            rc = vexa_get_data(s->stmt, 1, VSQL_C_SLONG, &id, sizeof(id), &ind);
            if (vexa_ok(rc) && ind == VSQL_NULL_DATA) {
                id = 0;
            }
        }
        if (!vexa_ok(rc)) {
            char msg[1025] = {};
            first_text(VSQL_HANDLE_STMT, s->stmt, msg, sizeof(msg));
            fldr_print_err(inst, -1, msg[0] != '\0' ? msg : nullptr, 0);
            return;
        }
        vexa_close_cursor(s->stmt);
        if (id == 0) {
            if (last_zero) {
                return;
            }
            last_zero = true;
        } else {
            last_zero = false;
        }
        if (id == prev) {
            out(".");
        } else if (id != 0) {
            char text[128];
            fldr_mout_lookup(text, sizeof(text), kLoadIndex, 1, id);
            out(text);
        }
        prev = id;
        os_thread_sleep(static_cast<uint32_t>(t * 1000));
    }
}

void*
show_thread_entry(void* arg)
{
    fldr_show_thread(static_cast<fldr_inst*>(arg));
    return nullptr;
}

}  // namespace

extern "C" {

void
fldr_show_thread(fldr_inst* inst)
{
    if (inst->opts.silent == 1) {
        os_event2_set(&inst->clear_event);
        return;
    }
    {
        Session s;
        if (open_session(inst, &s) == 0) {
            poll_loop(inst, &s);
        }
    }
    out("\n");
    os_event2_set(&inst->clear_event);
}

int32_t
fldr_start_show_thread(fldr_inst* inst)
{
    if (inst->opts.silent == 1) {
        return 0;
    }
    // One progress thread at a time: the last load's ends first.
    os_event2_wait(&inst->clear_event);
    os_event2_reset(&inst->clear_event);
    if (os_thread_create(show_thread_entry, inst, nullptr, "fldr_show_thread") < 0) {
        os_event2_set(&inst->clear_event);
        return FLDR_ERROR;
    }
    return 0;
}

}  // extern "C"
