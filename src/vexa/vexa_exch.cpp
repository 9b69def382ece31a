// The request exchange: one request and its answer on a connection, serialised by
// the connection's exchange lock, with transport-code mapping, time-out retries
// handed to the TCP detect thread, server notices (SWITCH redirects, SWITCH_TO
// errors), switch-over after a broken connection, the statements rebuilt on the
// new server (their cursor names too) and the batch-error resend.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"

namespace {

// Offset of a byte in the request head. Besides the statement's own flag it carries bit 0x80,
// which vexa_msg_after_recv sets on a request it asks to have resent.
constexpr uint32_t kHeadIgnBpErr = 49;
constexpr uint32_t kHeadRetType = 20;
constexpr uint16_t kRetBatchUpdate = 159;

xqenv*
env()
{
    return vexa_mdl_get_env();
}

// Codes not listed here, an unretried time-out (-6007) among them, become VEXA_E_NETWORK, and
// callers take that as a broken connection: they mark it dead and may start a switch-over. A new
// transport code that leaves the connection usable needs its own case.
int32_t
map_send(int32_t rc)
{
    switch (rc) {
    case 0:
        return VEXA_SUCCESS;
    case -6148:
        return VEXA_E_MSG_ENCRYPT;
    case -6009:
        return VEXA_E_MSG_COMPRESS;
    default:
        return VEXA_E_NETWORK;
    }
}

// Decryption, decompression and checksum failures keep codes of their own, so vexa_msg_after_recv
// returns them without switching over; the default does lead there.
int32_t
map_recv(int32_t rc)
{
    switch (rc) {
    case 0:
        return VEXA_SUCCESS;
    case -6153:
        return VEXA_E_MSG_DECRYPT;
    case -6008:
        return VEXA_E_MSG_DECOMPRESS;
    case -1:
        return VEXA_E_CRC_CHECK;
    default:
        return VEXA_E_NETWORK;
    }
}

// The detect thread only shuts a dead port's socket down, to wake this thread; the
// socket is closed by this thread, so a port still held by the detect thread is
// waited for before the exchange goes on (bounded: a stopping thread lets go).
void
detect_wait_reset(comm_port* port)
{
    auto* p = reinterpret_cast<vexa_port*>(port);
    auto* info = static_cast<vexa_tcp_detect_info*>(vexa_mdl_get_tcp_detect_info());
    // Ends as soon as the port is no longer registered or the detect thread no longer runs, and
    // after 10000 sleeps at the latest. The acquire loads make the other thread's earlier writes
    // visible here before the exchange goes on.
    for (int i = 0; i < 10000 && __atomic_load_n(&p->detect_reg, __ATOMIC_ACQUIRE) == 1 &&
                    __atomic_load_n(&info->run_state, __ATOMIC_ACQUIRE) == 1;
         i++) {
        os_thread_sleep(1);
    }
    __atomic_store_n(&p->detect_wait, 0u, __ATOMIC_RELEASE);
}

// The inline area holds the first request segment and, behind it, room for an answer. The address
// also serves as a mark: a buf->recv that differs from it is a separate block that vexa_recv_msg
// has to free.
uint8_t*
recv_inline(msgbuf* buf)
{
    return buf->inline_area + MSGBUF_FIRST_SEG_SIZE;
}

// A side other than 1 counts as side 0. The result is null when that side has no server, so
// callers test it before they send.
comm_port*
side_port(vhcon_t* con, int32_t side)
{
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    return svr != nullptr ? svr->port : nullptr;
}

// The release store pairs with the acquire load in alive(), so a thread that sees the new value
// also sees what was written before it.
void
set_alive(vhcon_t* con, uint8_t v)
{
    __atomic_store_n(&con->port_alive, v, __ATOMIC_RELEASE);
}

uint8_t
alive(vhcon_t* con)
{
    return __atomic_load_n(&con->port_alive, __ATOMIC_ACQUIRE);
}

// A decimal number of [p, end) that fits in 31 bits; false for anything else.
bool
parse_decimal(const char* p, const char* end, int64_t* out)
{
    // Text without digits is refused here, so "host:" fails instead of giving port 0.
    if (p >= end) {
        return false;
    }
    int64_t v = 0;
    for (; p < end; p++) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        // The limit is tested after each digit, so v is at most 2147483647 before the
        // multiplication and the 64-bit product cannot overflow. For "2147483648" v goes from
        // 214748364 to 2147483648 and the text is refused.
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFF) {
            return false;
        }
    }
    *out = v;
    return true;
}

// "host:port" into an address; false when the host is empty or too long or the
// port is not a number up to 65535.
bool
split_target(const char* text, size_t len, vexa_server_addr* addr)
{
    const char* end = text + len;
    const char* colon = nullptr;
    // The last colon wins, so a host that contains colons itself still splits: "::1:7000" gives
    // host "::1" and port 7000.
    for (const char* p = text; p < end; p++) {
        if (*p == ':') {
            colon = p;
        }
    }
    int64_t port = 0;
    if (colon == nullptr || colon == text || static_cast<size_t>(colon - text) > 64 ||
        !parse_decimal(colon + 1, end, &port) || port > 65535) {
        return false;
    }
    // Reached after all checks have passed: a refused text leaves *addr as it was.
    memset(addr, 0, sizeof(*addr));
    memcpy(addr->host, text, static_cast<size_t>(colon - text));
    // The port is kept in a signed 16-bit field, so 40000 is stored as -25536. Readers must go
    // back through uint16_t, as the trace in vexa_redirect_con_if_necessary does.
    addr->port = static_cast<int16_t>(static_cast<uint16_t>(port));
    return true;
}

// The SWITCH notice of an answer, when it is well formed.
void
read_notice(vhcon_t* con, const uint8_t* msg, uint32_t len)
{
    // The notice starts at an offset held in the answer's head, 0 meaning none: a 4-byte name
    // length, the name, a 4-byte target length, the target. Each length is compared with the bytes
    // still left, by a subtraction that earlier checks keep from wrapping. With 30 bytes from the
    // offset on, 4 + 6 + 4 are taken and the target may have 16.
    uint32_t off = cpu_read_2bytes(msg + NMSG_OFF_RESERVED);
    if (off == 0 || off < NMSG_HEAD_LEN || off > len || len - off < 4) {
        return;
    }
    uint32_t name_len = cpu_read_4bytes(msg + off);
    if (name_len > NMSG_EXTRA_NAME_MAX || len - off - 4 < name_len) {
        return;
    }
    const char* name = reinterpret_cast<const char*>(msg + off + 4);
    if (name_len != 6 || strncasecmp(name, "SWITCH", 6) != 0) {
        return;
    }
    uint32_t pos = off + 4 + name_len;
    if (len - pos < 4) {
        return;
    }
    uint32_t tlen = cpu_read_4bytes(msg + pos);
    // At most 64 characters, so redirect_target needs room for 65 with its terminator.
    if (tlen == 0 || tlen > 64 || len - pos - 4 < tlen) {
        return;
    }
    const char* target = reinterpret_cast<const char*>(msg + pos + 4);
    // Parsed here just to refuse a bad target early. The text is what gets stored, and
    // vexa_redirect_con_if_necessary splits it again when it acts on it.
    vexa_server_addr probe;
    if (!split_target(target, tlen, &probe)) {
        return;
    }
    memcpy(con->redirect_target, target, tlen);
    con->redirect_target[tlen] = '\0';
    // The notice is only recorded, because the answer that carried it is still good. The move
    // happens in vexa_msg_before_send, ahead of the next request.
    con->redirect_pending = 1;
    if (vexa_trace_on()) {
        vexa_trace("vexa_stat_need_swich redirect of connection(%p) to [%s]\n",
                   static_cast<void*>(con), con->redirect_target);
    }
}

// The SWITCH_TO error of an answer: 1 when it names a server to switch to.
int32_t
read_switch_to(vhcon_t* con, const uint8_t* msg, uint32_t len)
{
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char text[NMSG_ERR_OUT_MAX];
    if (vexa_resp_get_err_msg(msg, len, &cnvt, text, sizeof(text)) == 0) {
        return 0;
    }
    static const char kPrefix[] = "SWITCH_TO_";
    if (strncmp(text, kPrefix, sizeof(kPrefix) - 1) != 0) {
        return 0;
    }
    // Set as soon as the prefix matches, before the target is checked. When the target turns out
    // unusable the function returns 0 with the flag still set, and vexa_msg_after_recv uses the
    // flag to close the connection on -613.
    con->switch_to = 1;
    memset(&con->switch_to_addr, 0, sizeof(con->switch_to_addr));
    // The prefix ends in an underscore, so strrchr finds one and the pointer cannot be null.
    const char* target = strrchr(text, '_') + 1;
    size_t tlen = strlen(target);
    // A colon marks an address. Without one the text is a position in the connection's server
    // list, counted from 0: "SWITCH_TO_1" picks the second server, and a position at or beyond
    // n_svr is refused.
    if (memchr(target, ':', tlen) != nullptr) {
        vexa_server_addr a;
        if (!split_target(target, tlen, &a)) {
            return 0;
        }
        con->switch_to_addr = a;
        return 1;
    }
    int64_t pos = 0;
    if (!parse_decimal(target, target + tlen, &pos) || pos >= con->con_svc.n_svr) {
        return 0;
    }
    con->switch_to_addr = *vexa_con_svc_addr(&con->con_svc, static_cast<uint32_t>(pos));
    return 1;
}

// Sends one message block with the time-out retry; the mapped code.
int32_t
send_low(vhcon_t* con, comm_port* port, msgbuf* buf, bool rio)
{
    msgbuf_seg* s = &buf->first;
    bool chained = s->next != nullptr && s->next->used != 0;
    bool ipc = port->vio.kind == VIO_KIND_IPC;
    uint32_t len = chained ? buf->total_len : s->used;
    uint8_t* heap = nullptr;
    uint8_t* msg = s->data;
    // The transport takes one contiguous block, so a chained message is copied together. A single
    // segment goes out in place unless the port is not IPC and fewer than 4 bytes are free behind
    // the message; the copy is allocated with those 4 bytes extra.
    if (chained || (!ipc && s->capacity - s->used < 4)) {
        heap = static_cast<uint8_t*>(
            di_malloc(&vexa_mem_mgmt, static_cast<size_t>(buf->total_len) + 4, __FILE__, __LINE__));
        if (heap == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        len = msgbuf_copy_out(buf, heap, buf->total_len);
        msg = heap;
    }
    int32_t rc;
    for (;;) {
        rc = rio ? comm_msg_send_rio(env(), port, msg, len, buf->rio_data, buf->rio_len)
                 : comm_msg_send(env(), port, msg, len);
        // Of all results only the time-out -6007 is tried again. A plain send on a port with a
        // heartbeat time-out gives up at once, while a rio send ignores the heartbeat setting. The
        // loop has no count of its own: it ends when the send finishes, fails otherwise, or
        // vexa_need_comm_again says no.
        if (rc != -6007 || (!rio && port->hb_timeout != 0) || !vexa_need_comm_again(port, 1)) {
            break;
        }
        vexa_add_port_tcp_detect(port);
    }
    (void)con;
    // Done after success as well as failure, so that the detect thread has let go of the port
    // before anybody closes or reuses it.
    detect_wait_reset(port);
    if (heap != nullptr) {
        di_free(&vexa_mem_mgmt, heap);
    }
    return map_send(rc);
}

// Receives into *area (cap bytes), retrying time-outs as the send does.
int32_t
recv_low(comm_port* port, uint8_t** area, uint32_t cap, uint32_t* got)
{
    int32_t rc;
    for (;;) {
        *got = 0;
        // Remembered to see whether this attempt took any bytes. Once part of an answer has
        // arrived a time-out is final, since a new receive would take the rest of the answer for
        // its beginning.
        uint64_t before = port->recv_bytes;
        rc = comm_msg_recv_low(env(), port, got, area, cap, 1);
        if (rc != -6007 || port->hb_timeout != 0 || port->recv_bytes != before ||
            !vexa_need_comm_again(port, 0)) {
            break;
        }
        vexa_add_port_tcp_detect(port);
    }
    detect_wait_reset(port);
    return map_recv(rc);
}

bool
reconnect_on(const vhcon_t* con)
{
    return con->auto_reconnect == 1;
}

}  // namespace

extern "C" {

void
vexa_exch_lock(vhcon_t* con)
{
    os_shared_mutex_enter_low(&con->exch_mutex, nullptr, 0);
}

void
vexa_exch_unlock(vhcon_t* con)
{
    os_shared_mutex_exit_low(&con->exch_mutex, nullptr, 0);
}

// Tells whether a time-out may be waited out: the detect thread must be configured, the error must
// be ETIMEDOUT, and the direction (1 for sending, anything else for receiving) must have a
// time-out set. With a time-out of 0 the error stands and becomes a network failure.
int32_t
vexa_need_comm_again(comm_port* port, int32_t direction)
{
    if (vexa_mdl_get_tcp_detect() != 1 || port->err_code != ETIMEDOUT || port->vio.kind == 3) {
        return 0;
    }
    uint32_t t = port->vio.timeout_ms[direction == 1 ? VIO_TIMEOUT_WRITE : VIO_TIMEOUT_READ];
    return t != 0 ? 1 : 0;
}

// Tells vexa_msg_after_recv which commands open a transaction when autocommit is off. A command
// missing from the table leaves no_open_trx as it was.
int32_t
vexa_is_trx_cmd(uint16_t cmd)
{
    static const uint16_t kCmds[] = {5,  6,   7,   8,   9,   13,  14,  15,  24, 26,
                                     29, 31,  32,  44,  53,  55,  57,  61,  90, 91,
                                     93, 111, 113, 118, 119, 122, 123, 462, 463};
    for (uint16_t c : kCmds) {
        if (c == cmd) {
            return 1;
        }
    }
    return 0;
}

int32_t
vexa_retcode_is_net_error(int32_t code)
{
    return code == VEXA_E_NETWORK || code == VEXA_E_SWITCHED || code == VEXA_E_SWITCH_FAILED ? 1
                                                                                             : 0;
}

int32_t
vexa_send_msg(vhcon_t* con, comm_port* port, msgbuf* buf)
{
    return send_low(con, port, buf, false);
}

int32_t
vexa_send_msg_rio(vhcon_t* con, comm_port* port, msgbuf* buf)
{
    return send_low(con, port, buf, true);
}

int32_t
vexa_recv_msg(vhcon_t* con, comm_port* port, msgbuf* buf)
{
    (void)con;
    // An answer of an earlier exchange of this buffer may still hold a block.
    if (buf->recv != nullptr && buf->recv != recv_inline(buf)) {
        mem_free(env(), buf->recv);
    }
    // Each receive begins with the inline area. The transport gets the address of the pointer and
    // may put a block of its own there, which belongs to the buffer until the next receive frees
    // it.
    buf->recv = recv_inline(buf);
    buf->recv_len = 0;
    uint32_t got = 0;
    int32_t rc = recv_low(port, &buf->recv, MSGBUF_RECV_INLINE_SIZE, &got);
    // A receive that left no area falls back to the inline one, so later readers of buf->recv do
    // not meet a null pointer.
    if (buf->recv == nullptr) {
        buf->recv = recv_inline(buf);
        got = 0;
    }
    buf->recv_len = rc == VEXA_SUCCESS ? got : 0;
    // Callers read fields of the answer's head without checking the length again, so anything
    // shorter than a head is refused here.
    if (rc == VEXA_SUCCESS && got < NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG;
    }
    return rc;
}

int32_t
vexa_stat_need_swich(vhcon_t* con, int32_t side, const uint8_t* msg, uint32_t len)
{
    if (msg == nullptr || len < NMSG_HEAD_LEN) {
        return 0;
    }
    // Startup and login answers belong to a login still under way; acting on them would start a
    // switch inside a login.
    uint16_t ret = nmsg_res_get_ret(msg);
    if (ret == NMSG_RET_STARTUP || ret == NMSG_RET_LOGIN) {
        return 0;
    }
    // Recording a redirect does not make this function return 1: the current exchange ends
    // normally and the redirect waits for the next request.
    read_notice(con, msg, len);
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    // A standby session was opened for a server in a given mode. An answer showing another mode
    // means the server's role changed, so the session has to move.
    if (con->standby_sess && svr != nullptr && nmsg_res_get_svr_mode(msg) != svr->key.svr_mode) {
        return 1;
    }
    if (nmsg_res_get_sqlcode(msg) == -613 && reconnect_on(con)) {
        return read_switch_to(con, msg, len);
    }
    return 0;
}

int32_t
vexa_stmt_cur_is_def(const vhstmt_t* stmt)
{
    // The id the name was made from: a switch-over leaves it in place while the
    // statement has no server statement.
    char def[sizeof("XQ7CUR") + 10];
    // Room for the six letters, ten digits and the terminator, which holds the largest 32-bit id,
    // 4294967295.
    snprintf(def, sizeof(def), "XQ7CUR%u", stmt->stmt_id);
    return strcasecmp(stmt->cursor_name, def) == 0 ? 1 : 0;
}

int32_t
vexa_rebuild_curname(vhstmt_t* stmt, msgbuf* buf)
{
    vhcon_t* con = stmt->con;
    auto n = static_cast<uint32_t>(strnlen(stmt->cursor_name, sizeof(stmt->cursor_name) - 1));
    int32_t rc = vexa_req_set_cur_name(buf, stmt, stmt->cursor_name, n, 1);
    if (rc != VEXA_SUCCESS) {
        return rc;
    }
    // The id is read at this point because vexa_rebuild_stmt_low has just had the statement
    // allocated anew; the id from the earlier server would name nothing on this one.
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, 0));
    rc = vexa_msg_without_switch(con, buf, 0);
    if (rc != VEXA_SUCCESS) {
        return rc;
    }
    int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code >= 0) {
        return VEXA_SUCCESS;
    }
    // The server's refusal stays with the statement until its next call.
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    vexa_resp_nsimple(&stmt->diag, buf, &cnvt);
    return code;
}

// Used when the new server refuses the application's cursor name: the statement just allocated
// there is given back.
int32_t
vexa_notify_free_stmt(vhstmt_t* stmt, msgbuf* buf)
{
    int32_t rc = vexa_req_nsimple(buf, NMSG_CMD_STMT_FREE, stmt);
    if (rc == VEXA_SUCCESS) {
        nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, 0));
        rc = vexa_msg_without_switch(stmt->con, buf, 0);
    }
    // Whatever the answer, the statement no longer names one of the server's:
    // its requests are refused here and freeing it sends nothing.
    stmt->svr_stmt = 0;
    return rc;
}

int32_t
vexa_rebuild_stmt_low(vhstmt_t* stmt, msgbuf* buf)
{
    // Decided before the new allocation: a default name carries the id the
    // earlier server gave, and only the application's own name is sent again.
    const bool def = stmt->cursor_name[0] == '\0' || vexa_stmt_cur_is_def(stmt) != 0;
    int32_t rc = vexa_req_alloc_stmt(buf);
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg_without_switch(stmt->con, buf, 0);
    }
    if (rc == VEXA_SUCCESS) {
        char err[NMSG_ERR_OUT_MAX];
        rc = vexa_resp_alloc_stmt(stmt, buf, err);
    }
    if (rc != VEXA_SUCCESS) {
        return rc;
    }
    // A default name is made again from the new id and needs no message to the server.
    if (def) {
        vexa_create_default_cursorname(stmt);
        return VEXA_SUCCESS;
    }
    rc = vexa_rebuild_curname(stmt, buf);
    // A statement that cannot keep its cursor name is freed on the server rather than left under
    // another name. If freeing it breaks the connection, the network error replaces the refusal,
    // as it is the one code that makes vexa_rebuild_stmt stop.
    if (rc != VEXA_SUCCESS && rc != VEXA_E_NETWORK &&
        vexa_notify_free_stmt(stmt, buf) == VEXA_E_NETWORK) {
        rc = VEXA_E_NETWORK;
    }
    return rc;
}

int32_t
vexa_rebuild_stmt(vhcon_t* con)
{
    int32_t result = VEXA_SUCCESS;
    // One buffer for every statement, taken before the mutex that guards the
    // buffer lists as well as the statement list.
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    os_mutex2_enter(&con->mutex);
    for (auto* s = static_cast<vhstmt_t*>(con->stmts.first); s != nullptr; s = s->next) {
        int32_t rc = vexa_rebuild_stmt_low(s, buf);
        if (rc == VEXA_E_NETWORK) {
            result = VEXA_E_NETWORK;
            break;
        }
        // Any other failure concerns this statement alone: it is passed over without being marked
        // usable, and the rest are still rebuilt.
        if (rc != VEXA_SUCCESS) {
            continue;
        }
        s->usable = 1;
        // Preparing again comes after the allocation because it needs the new server statement.
        // Apart from a network error its outcome does not affect the result.
        if (stmt_is_prepared(s) == 2 && vexa_prepare_for_rebuild_stmt(s, buf) == VEXA_E_NETWORK) {
            result = VEXA_E_NETWORK;
            break;
        }
    }
    os_mutex2_exit(&con->mutex);
    // Released after the mutex is left, since the same mutex guards the buffer lists.
    vexa_release_con_msgbuf(con, buf);
    return result;
}

int32_t
vexa_redirect_con_if_necessary(vhcon_t* con, int32_t* switched)
{
    *switched = 0;
    if (!con->redirect_pending) {
        return VEXA_SUCCESS;
    }
    // The caller holds the exchange lock. This flag tells vexa_msg_without_switch so; otherwise
    // the messages that rebuild the statements would try to take the lock a second time.
    con->lock_held = 1;
    set_alive(con, 0);
    int32_t rc;
    vexa_server_addr addr;
    if (con->redirect_target[0] != '\0' &&
        split_target(con->redirect_target, strlen(con->redirect_target), &addr)) {
        if (vexa_trace_on()) {
            vexa_trace("vexa_redirect_con_if_necessary connection(%p) to [%s:%d]\n",
                       static_cast<void*>(con), addr.host, static_cast<uint16_t>(addr.port));
        }
        char text[VEXA_SWITCH_TEXT_LEN];
        rc = vexa_switch_server(con, text, &addr);
        if (rc == VEXA_SUCCESS) {
            rc = VEXA_WARN_REDIRECT;
            set_alive(con, 1);
            // Requests stamped with the earlier generation are refused from now on with
            // VEXA_E_SWITCHED. The request that triggered the redirect has already passed that
            // check and goes on.
            con->login_gen++;
        }
    } else if (con->con_svc.n_svr <= 1) {
        vexa_disconn_low(con);
        rc = VEXA_E_NETWORK;
    } else {
        rc = vexa_comm_switch(con);
        // vexa_comm_switch reports a completed switch as VEXA_E_SWITCHED. Here nothing has been
        // sent yet, so no request is lost and the code is turned into the redirect warning.
        if (rc == VEXA_E_SWITCHED) {
            rc = VEXA_WARN_REDIRECT;
        }
    }
    if (rc == VEXA_WARN_REDIRECT) {
        // The statements must exist on the new server before the pending request goes out. A
        // failure here replaces the warning and stops that request.
        int32_t r = vexa_rebuild_stmt(con);
        if (r < 0) {
            rc = r;
        }
        *switched = 1;
    }
    con->lock_held = 0;
    // Cleared after a failure too, so one notice leads to one attempt.
    con->redirect_pending = 0;
    con->redirect_target[0] = '\0';
    return rc;
}

int32_t
vexa_msg_without_switch(vhcon_t* con, msgbuf* buf, int32_t side)
{
    // Works both for a caller outside the exchange and, with lock_held set, inside one. The lock
    // is given back only if it was taken here.
    bool took = con->lock_held == 0;
    if (took) {
        vexa_exch_lock(con);
    }
    buf->svr_side = side == 1 ? 1 : 0;
    // Stamped with the current generation, so a buffer that is reused across a switch belongs to
    // the session it is now sent on.
    buf->login_gen = con->login_gen;
    comm_port* port = side_port(con, buf->svr_side);
    int32_t rc;
    if (con->async_pending) {
        rc = VEXA_E_ASYNC_SWITCH_STMT;
    } else if (port == nullptr) {
        rc = VEXA_E_NETWORK;
    } else {
        uint16_t cmd = nmsg_req_get_cmd(MSGBUF_HEAD(buf));
        if (buf->stmt == nullptr) {
            nmsg_req_set_stmtid(MSGBUF_HEAD(buf), NMSG_STMTID_NONE);
        }
        rc = vexa_send_msg(con, port, buf);
        if (rc == VEXA_SUCCESS) {
            rc = vexa_recv_msg(con, port, buf);
        }
        if (rc == VEXA_SUCCESS) {
            rc = vexa_msg_validate(cmd, buf, con);
            if (rc != VEXA_SUCCESS) {
                // An answer that fails validation cannot be matched to its request, so the
                // connection is marked dead and its transaction counted as gone.
                con->no_open_trx = 1;
                set_alive(con, 0);
            }
        }
    }
    // Losing side 1 leaves the connection alive; its life hangs on side 0.
    if (rc == VEXA_E_NETWORK && buf->svr_side == 0) {
        set_alive(con, 0);
    }
    if (took) {
        vexa_exch_unlock(con);
    }
    return rc;
}

// Entered with the exchange lock held. On success the lock stays held for the send and the
// receive; every error return has released it, so callers must not unlock again.
int32_t
vexa_msg_before_send(vhcon_t* con, msgbuf* buf, comm_port** port)
{
    *port = nullptr;
    if (buf->total_len > VEXA_MSG_MAX_LEN) {
        vexa_exch_unlock(con);
        return VEXA_E_COMM_MSG_TOO_LONG;
    }
    // The lock is let go during the wait because vexa_msg_run_switch needs it to finish. Anything
    // may have changed meanwhile, so the connection's state is checked after this loop.
    while (__atomic_load_n(&con->switching, __ATOMIC_ACQUIRE)) {
        vexa_exch_unlock(con);
        os_event2_wait(&con->switch_event);
        vexa_exch_lock(con);
    }
    // The answer outstanding would be read as this request's.
    if (con->async_pending) {
        vexa_exch_unlock(con);
        return VEXA_E_ASYNC_SWITCH_STMT;
    }
    if (!alive(con)) {
        vexa_exch_unlock(con);
        return VEXA_E_CON_NOT_OPEN;
    }
    // The request was built for an earlier login and may carry ids of the old server. The caller
    // has to build it again.
    if (buf->login_gen != con->login_gen) {
        vexa_exch_unlock(con);
        return VEXA_E_SWITCHED;
    }
    int32_t switched = 0;
    int32_t rc = vexa_redirect_con_if_necessary(con, &switched);
    if (rc < 0) {
        vexa_exch_unlock(con);
        return rc;
    }
    uint16_t cmd = nmsg_req_get_cmd(MSGBUF_HEAD(buf));
    // A statement that has no counterpart on the server may send nothing but the request that
    // allocates one.
    if (buf->stmt != nullptr && buf->stmt->svr_stmt == 0 && cmd != NMSG_CMD_STMT_ALLOCATE) {
        vexa_exch_unlock(con);
        return VEXA_E_STMT_INVALID;
    }
    // A redirect gave the statements new ids, and the head was written with the old one.
    if (switched && buf->stmt != nullptr) {
        nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(buf->stmt, buf->svr_side));
    }
    *port = side_port(con, buf->svr_side);
    // The port is looked up after the redirect, which may have replaced it.
    if (*port == nullptr) {
        vexa_exch_unlock(con);
        return VEXA_E_CON_NOT_OPEN;
    }
    return VEXA_SUCCESS;
}

int32_t
vexa_msg_send_only(vhcon_t* con, comm_port* port, msgbuf* buf)
{
    return nmsg_req_get_cmd(MSGBUF_HEAD(buf)) == 65 ? vexa_send_msg_rio(con, port, buf)
                                                    : vexa_send_msg(con, port, buf);
}

// Called with the exchange lock held. The event is reset before the flag is set, so a thread that
// sees the flag cannot run straight through an event left set by an earlier switch.
void
vexa_msg_start_switch(vhcon_t* con)
{
    os_event2_reset(&con->switch_event);
    __atomic_store_n(&con->switching, 1, __ATOMIC_RELEASE);
}

// Called without the exchange lock, after vexa_msg_start_switch; the switch runs while other
// threads wait on the event. The flag is cleared before the event is set, so woken threads find it
// 0. The request that met the failure is not sent again: its caller gets the switch's result,
// VEXA_E_SWITCHED when it worked.
int32_t
vexa_msg_run_switch(vhcon_t* con)
{
    int32_t r = vexa_comm_switch(con);
    vexa_exch_lock(con);
    __atomic_store_n(&con->switching, 0, __ATOMIC_RELEASE);
    os_event2_set(&con->switch_event);
    con->switch_to = 0;
    vexa_exch_unlock(con);
    return r;
}

// Entered with the exchange lock held and left without it on every path. With *resend set, the
// caller must take the lock again before it repeats the request.
int32_t
vexa_msg_after_recv(vhcon_t* con, msgbuf* buf, int32_t rc, int32_t rw_allowed, int32_t* resend)
{
    *resend = 0;
    uint16_t cmd = nmsg_req_get_cmd(MSGBUF_HEAD(buf));
    bool do_switch = false;
    if (rc == VEXA_SUCCESS) {
        if (!con->autocommit && vexa_is_trx_cmd(cmd)) {
            con->no_open_trx = 0;
        }
        rc = vexa_msg_validate(cmd, buf, con);
        if (rc != VEXA_SUCCESS) {
            con->no_open_trx = 1;
            set_alive(con, 0);
            vexa_exch_unlock(con);
            vexa_disconn_low(con);
            return rc;
        }
        if (vexa_stat_need_swich(con, buf->svr_side, buf->recv, buf->recv_len)) {
            // The switch is announced before the lock is released, so no other thread can send on
            // the old session in between.
            vexa_msg_start_switch(con);
            set_alive(con, 0);
            do_switch = true;
        }
    } else if (rc == VEXA_E_NETWORK) {
        con->no_open_trx = 1;
        set_alive(con, 0);
        if (reconnect_on(con)) {
            vexa_msg_start_switch(con);
            do_switch = true;
        }
    }
    vexa_exch_unlock(con);
    if (do_switch) {
        return vexa_msg_run_switch(con);
    }
    if (rc != VEXA_SUCCESS) {
        if (rc == VEXA_E_NETWORK) {
            vexa_disconn_low(con);
        }
        return rc;
    }
    int32_t sqlcode = nmsg_res_get_sqlcode(buf->recv);
    // A batch stopped by an error is resent with a mark that changes how the server treats it.
    // Conditions: side 0, one of two execute commands, an answer of the batch type, and no mark
    // yet. A flag byte of 1 goes out as 0x81; if the server answers -5004 again, bit 0x80 is found
    // set and the answer is handed to the caller.
    if (buf->svr_side == 0 && sqlcode == -5004) {
        // Resent once: a server that answers the resend the same way gets no
        // third copy.
        if ((cmd == NMSG_CMD_EXECUTE2 || cmd == 91) &&
            (MSGBUF_HEAD(buf)[kHeadIgnBpErr] & 0x80) == 0 &&
            cpu_read_2bytes(buf->recv + kHeadRetType) == kRetBatchUpdate) {
            uint8_t flag =
                buf->stmt != nullptr ? buf->stmt->ign_bp_err : MSGBUF_HEAD(buf)[kHeadIgnBpErr];
            MSGBUF_HEAD(buf)[kHeadIgnBpErr] = static_cast<uint8_t>(flag | 0x80);
            *resend = 1;
        }
        return VEXA_SUCCESS;
    }
    if (rw_allowed && vexa_rw_fallback(con, buf, &rc)) {
        return rc;
    }
    // Still set here means the server asked for a switch but named no usable target, as any switch
    // that did run has cleared the flag.
    if (sqlcode == -613 && con->switch_to) {
        con->switch_to = 0;
        vexa_disconn(con);
        return VEXA_E_NETWORK;
    }
    // Success means that the exchange worked. An error of the server is still in the answer, and
    // callers read its sqlcode themselves.
    return VEXA_SUCCESS;
}

// Entered with the exchange lock held, returns without it.
int32_t
vexa_msg_inner(vhcon_t* con, msgbuf* buf, int32_t rw_allowed)
{
    for (;;) {
        comm_port* port = nullptr;
        int32_t rc = vexa_msg_before_send(con, buf, &port);
        if (rc != VEXA_SUCCESS) {
            return rc;
        }
        rc = vexa_msg_send_only(con, port, buf);
        if (rc == VEXA_SUCCESS) {
            rc = vexa_recv_msg(con, port, buf);
        }
        int32_t resend = 0;
        rc = vexa_msg_after_recv(con, buf, rc, rw_allowed, &resend);
        if (!resend) {
            return rc;
        }
        // vexa_msg_after_recv released the lock, and the next round begins with checks that expect
        // it. Another thread's exchange may have come in between, which is why they all run again.
        vexa_exch_lock(con);
    }
}

int32_t
vexa_msg_without_rw_switch(vhcon_t* con, msgbuf* buf)
{
    vexa_exch_lock(con);
    return vexa_msg_inner(con, buf, 0);
}

int32_t
vexa_msg(void* handle, msgbuf* buf)
{
    auto* con = static_cast<vhcon_t*>(handle);
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC) || buf == nullptr) {
        return VEXA_E_PARAMETER_VALUE;
    }
    // A quick test without the lock. vexa_msg_before_send repeats it under the lock, where the
    // result counts.
    if (con->async_pending) {
        return VEXA_E_ASYNC_SWITCH_STMT;
    }
    if (vexa_deal_sync_tsks(con) == 0) {
        return VEXA_E_LINK_STATUS;
    }
    vexa_exch_lock(con);
    vexa_rw_msg_prepare(con, buf);
    return vexa_msg_inner(con, buf, 1);
}

// Exchanges a message the caller has built itself, on side 0. Without a msgbuf there is no
// statement id to renew and no login generation to compare. *ans must point to an area of ans_cap
// bytes, and the receive may replace that pointer.
int32_t
vexa_msg_direct(void* handle, uint8_t* msg, uint32_t len, uint8_t** ans, uint32_t ans_cap,
                uint32_t* ans_len)
{
    auto* con = static_cast<vhcon_t*>(handle);
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC) || msg == nullptr || ans == nullptr ||
        *ans == nullptr || ans_len == nullptr || len < NMSG_HEAD_LEN) {
        return VEXA_E_PARAMETER_VALUE;
    }
    *ans_len = 0;
    if (len > VEXA_MSG_MAX_LEN) {
        return VEXA_E_COMM_MSG_TOO_LONG;
    }
    vexa_exch_lock(con);
    comm_port* port = side_port(con, 0);
    if (con->async_pending) {
        vexa_exch_unlock(con);
        return VEXA_E_ASYNC_SWITCH_STMT;
    }
    if (!alive(con) || port == nullptr) {
        vexa_exch_unlock(con);
        return VEXA_E_CON_NOT_OPEN;
    }
    int32_t rc;
    for (;;) {
        rc = comm_msg_send(env(), port, msg, len);
        if (rc != -6007 || port->hb_timeout != 0 || !vexa_need_comm_again(port, 1)) {
            break;
        }
        vexa_add_port_tcp_detect(port);
    }
    detect_wait_reset(port);
    rc = map_send(rc);
    uint32_t got = 0;
    if (rc == VEXA_SUCCESS) {
        rc = recv_low(port, ans, ans_cap, &got);
    }
    if (rc == VEXA_SUCCESS && got < NMSG_HEAD_LEN) {
        rc = VEXA_E_COMM_MSG;
    }
    if (rc == VEXA_E_NETWORK) {
        con->no_open_trx = 1;
        // With autocommit off any successful exchange counts as having opened a transaction;
        // unlike vexa_msg_after_recv, no command table is consulted.
        set_alive(con, 0);
    } else if (rc == VEXA_SUCCESS && !con->autocommit) {
        con->no_open_trx = 0;
    }
    vexa_exch_unlock(con);
    if (rc == VEXA_SUCCESS) {
        *ans_len = got;
        // *ans_len is already set, so the answer stays readable even when the return value reports
        // the switch.
        if (vexa_stat_need_swich(con, 0, *ans, got)) {
            set_alive(con, 0);
            int32_t r = vexa_comm_switch(con);
            con->switch_to = 0;
            return r;
        }
        // Reached when -613 led to no switch: the connection is closed and the caller sees a
        // network error.
        if (nmsg_res_get_sqlcode(*ans) == -613) {
            vexa_disconn(con);
            return VEXA_E_NETWORK;
        }
        return VEXA_SUCCESS;
    }
    if (rc == VEXA_E_NETWORK) {
        if (reconnect_on(con)) {
            return vexa_comm_switch(con);
        }
        vexa_disconn(con);
    }
    return rc;
}

}  // extern "C"
