// Read/write separation: the second session on the standby that the primary's
// LOGIN answer names, the side each request goes to, and the move of a request
// the standby refused to the primary after the transaction there is committed.
#include <string.h>

#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr size_t kStandbyHostMax = 64;
constexpr size_t kUkeyNameMax = 128;
constexpr size_t kUkeyPinMax = 512;

// Copies at most max bytes of src (and never more than the field holds).
void
copy_field(char* dst, size_t cap, const char* src, size_t max)
{
    size_t n = strnlen(src, max < cap - 1 ? max : cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

int32_t
con_fail(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// Closes and frees the standby's port and block.
void
drop_standby(vhcon_t* con)
{
    vexa_con_svr_info* sby = con->svr[1];
    if (sby == nullptr) {
        return;
    }
    if (sby->port != nullptr) {
        comm_server_disconnect_port(sby->port);
        vexa_deinit_comm_port(con, sby);
    }
    explicit_bzero(sby, sizeof(*sby));
    di_free(&vexa_mem_mgmt, sby);
    con->svr[1] = nullptr;
}

// A standby that cannot be had leaves the connection on the primary alone.
int32_t
standby_failed(vhcon_t* con)
{
    drop_standby(con);
    con->standby_sess = 0;
    con->rw_sep_on = 0;
    con->cur_percent = 100;
    vexa_rw_set_side(con, 0);
    return -1;
}

}  // namespace

extern "C" {

void
vexa_rw_set_side(vhcon_t* con, int32_t side)
{
    int32_t s = side == 1 ? 1 : 0;
    __atomic_store_n(&con->rw_next_side, s, __ATOMIC_SEQ_CST);
    __atomic_store_n(&con->cur_side, s, __ATOMIC_SEQ_CST);
}

int32_t
vexa_create_standby_con(vhcon_t* con)
{
    vexa_con_svr_info* pri = con->svr[0];
    if (pri == nullptr) {
        con_fail(con, VEXA_E_OUT_OF_MEMORY);
        return standby_failed(con);
    }
    drop_standby(con);
    vexa_con_svr_info* sby = vexa_alloc_con_svr_info();
    if (sby == nullptr) {
        con_fail(con, VEXA_E_OUT_OF_MEMORY);
        return standby_failed(con);
    }
    con->svr[1] = sby;
    vexa_init_key_info(&sby->key);
    copy_field(sby->key.host, sizeof(sby->key.host), con->stdby_host, kStandbyHostMax);
    sby->key.port = static_cast<uint16_t>(con->stdby_port);
    copy_field(sby->key.user, sizeof(sby->key.user), pri->key.user, sizeof(pri->key.user));
    copy_field(sby->key.pwd, sizeof(sby->key.pwd), pri->key.pwd, sizeof(pri->key.pwd));
    sby->key.cpr_type = pri->key.cpr_type;
    copy_field(sby->ukey_name, sizeof(sby->ukey_name), pri->ukey_name, kUkeyNameMax);
    copy_field(sby->ukey_pin, sizeof(sby->ukey_pin), pri->ukey_pin, kUkeyPinMax);

    vexa_rw_set_side(con, 1);
    vexa_init_comm_port(con);
    if (sby->port == nullptr) {
        con_fail(con, VEXA_E_OUT_OF_MEMORY);
        return standby_failed(con);
    }
    // The standby's own LOGIN answer must not overwrite what the primary said
    // about the pair.
    uint8_t asked = con->rw_standby;
    char host[sizeof(con->stdby_host)];
    memcpy(host, con->stdby_host, sizeof(host));
    int16_t port = con->stdby_port;
    uint16_t val = con->stdby_val;
    int32_t rc = vexa_try_login(con, 1);
    con->rw_standby = asked;
    memcpy(con->stdby_host, host, sizeof(host));
    con->stdby_port = port;
    con->stdby_val = val;
    if (vexa_trace_on()) {
        vexa_trace("vexa_create_standby_con connection(%p) standby [%s:%d] result (%d)\n",
                   static_cast<void*>(con), sby->key.host, sby->key.port, rc);
    }
    if (rc != 0 && rc != 1) {
        return standby_failed(con);
    }
    con->standby_sess = 1;
    con->rw_sep_on = 1;
    con->cur_percent = con->rw_percent > 100 ? 100 : con->rw_percent;
    vexa_rw_set_side(con, con->cur_percent == 100 ? 0 : 1);
    return rc;
}

int32_t
vexa_login_standby(vhcon_t* con)
{
    if (con->rw_standby != 1 || con->stdby_host[0] == '\0') {
        return 0;
    }
    return vexa_create_standby_con(con);
}

void
vexa_clear_rw_run_info(vhcon_t* con)
{
    con->standby_sess = 0;
    con->rw_sep_on = 0;
    con->cur_percent = 25;
    vexa_rw_set_side(con, 0);
    con->svr[1] = nullptr;  // released by the caller, which closed its port
    con->stdby_host[0] = '\0';
    con->stdby_port = -1;
    con->stdby_val = 0;
    __atomic_store_n(&con->rw_cnt[0], 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&con->rw_cnt[1], 0, __ATOMIC_SEQ_CST);
    con->pin_primary = 0;
    con->sync_thread = -1;
}

int32_t
vexa_rw_sqlcode_need_switch(int32_t code)
{
    return code < 0 && code != -7036 ? 1 : 0;
}

int32_t
vexa_rw_msg_side(vhcon_t* con, const msgbuf* buf)
{
    if (!con->standby_sess || con->svr[1] == nullptr || con->pin_primary ||
        (buf->stmt != nullptr && buf->stmt->primary_only)) {
        return 0;
    }
    int32_t side = __atomic_load_n(&con->rw_next_side, __ATOMIC_SEQ_CST) == 1 ? 1 : 0;
    __atomic_store_n(&con->cur_side, side, __ATOMIC_SEQ_CST);
    return side;
}

void
vexa_rw_msg_prepare(vhcon_t* con, msgbuf* buf)
{
    if (buf->svr_side < 0) {
        buf->svr_side = vexa_rw_msg_side(con, buf);
    }
    if (buf->login_gen == 0) {
        buf->login_gen = con->login_gen;
    }
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), buf->stmt != nullptr
                                              ? vexa_stmt_get_stmtid(buf->stmt, buf->svr_side)
                                              : NMSG_STMTID_NONE);
}

int32_t
vexa_rw_fallback(vhcon_t* con, msgbuf* buf, int32_t* rc)
{
    if (!con->standby_sess || buf->svr_side != 1 || buf->recv == nullptr) {
        return 0;
    }
    uint16_t cmd = nmsg_req_get_cmd(MSGBUF_HEAD(buf));
    // A refused COMMIT or ROLLBACK would commit again from here without end.
    if (cmd == NMSG_CMD_COMMIT || cmd == NMSG_CMD_ROLLBACK ||
        !vexa_rw_sqlcode_need_switch(nmsg_res_get_sqlcode(buf->recv))) {
        return 0;
    }
    if (vexa_commit_inner(con) < 0) {
        // The standby's answer stands.
        return 0;
    }
    if (con->cur_percent != 0) {
        __atomic_add_fetch(&con->rw_cnt[1], 1, __ATOMIC_SEQ_CST);
    }
    msgbuf_switch_comm_svr(buf);
    vexa_rw_set_side(con, 0);
    if (vexa_trace_on()) {
        vexa_trace("vexa_rw_fallback connection(%p) command (%u) moved to the primary\n",
                   static_cast<void*>(con), cmd);
    }
    if (vexa_msg_reprepare_if_necessary(buf) < 0) {
        *rc = VEXA_SUCCESS;
        return 1;
    }
    *rc = vexa_msg_without_rw_switch(con, buf);
    return 1;
}

int32_t
vexa_msg_reprepare_if_necessary(msgbuf* buf)
{
    vhstmt_t* stmt = buf->stmt;
    if (stmt == nullptr || nmsg_req_get_cmd(MSGBUF_HEAD(buf)) != NMSG_CMD_EXECUTE2) {
        return 0;
    }
    int32_t side = buf->svr_side == 1 ? 1 : 0;
    if ((side == 1 ? stmt->prepared_stdby : stmt->prepared_primary) != 0) {
        return 0;
    }
    vhcon_t* con = stmt->con;
    msgbuf* local = vexa_alloc_con_msgbuf(con);
    if (local == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    int32_t rc =
        vexa_req_prepare(stmt, local, vexa_prepared_text(stmt), 0) == 0 ? VEXA_SUCCESS : -1;
    if (rc == VEXA_SUCCESS) {
        local->svr_side = side;
        local->login_gen = buf->login_gen;
        nmsg_req_set_stmtid(MSGBUF_HEAD(local), vexa_stmt_get_stmtid(stmt, side));
        rc = vexa_msg_without_rw_switch(con, local);
    }
    if (rc == VEXA_SUCCESS) {
        stmt_reset_for_msg_reprepare(stmt);
        rc = vexa_resp_prepare(stmt, local) < 0 ? -1 : VEXA_SUCCESS;
    }
    vexa_release_con_msgbuf(con, local);
    return rc == VEXA_SUCCESS ? 0 : rc;
}

}  // extern "C"
