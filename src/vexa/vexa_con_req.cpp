// Requests of a connection outside the statement API for the product's other
// programs: global (XA) transactions, database-link lookups, subscription logs,
// the interval request and raw I/O. Each checks its handle itself, leaves one
// diagnostic record on failure and writes no trace.
#include <stdlib.h>
#include <string.h>

#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_stmt_int.h"
#include "vexa_subscribe_msg_int.h"
#include "vexa_xa_msg_int.h"
#include "xq/cpr.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Runs one request and one answer per entry point, all through the exchange template: a build
// lambda fills a buffer of the connection, the buffer is sent, and a read lambda parses the answer
// into the caller's memory. Connection calls come in through enter_con and statement calls through
// vexa_stmt_enter, and both must succeed before anything else touches the handle. Apart from the
// diagnostics, the state changed directly here is the connection's xa_flag, which vexa_xa updates
// after a start or another operation.
constexpr int32_t kZlibMissing = -8021;
constexpr uint32_t kXaOpStart = 7;

int32_t
con_fail(vhcon_t* con, int32_t code, const char* text = nullptr)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, text, con->lang_id, con->local_code);
    return -1;
}

// The record goes on the statement, but lang_id and local_code come from its connection, so
// stmt->con must be set.
int32_t
stmt_fail(vhstmt_t* stmt, int32_t code, const char* text = nullptr)
{
    vhcon_t* con = stmt->con;
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, text, con->lang_id, con->local_code);
    return -1;
}

// Both conditions are needed: login alone stays true to its own flag, while port_alive is read
// with an acquire load because it is handled as an atomic shared with other code.
bool
connected(const vhcon_t* con)
{
    return con->login && __atomic_load_n(&con->port_alive, __ATOMIC_ACQUIRE) != 0;
}

// Null means the handle failed validation. Callers then return -2 rather than -1, because there is
// no valid record to hold a diagnostic. On success the old diagnostics are cleared, so what the
// caller finds afterwards belongs to this call.
vhcon_t*
enter_con(vhcon con)
{
    auto* c = static_cast<vhcon_t*>(con);
    if (!vexa_hndl_valid(c, VSQL_HANDLE_DBC)) {
        return nullptr;
    }
    vexa_diag_clear(&c->diag);
    return c;
}

// Build, exchange and read on a buffer of the connection. build returns the
// builder's result; read gets the answer and returns 0 or -1 (its own record).
template <typename Build, typename Read>
int32_t
exchange(vhcon_t* con, vexa_diag* diag, Build build, Read read)
{
    // From here each path has to release the buffer exactly once: the failure branch below does it
    // before adding its record, the normal path after read has finished with the answer.
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        vexa_diag_add_rec(diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    int32_t rc = build(buf);
    // A builder failure skips the send, and its code falls into the same branch as a failed send,
    // so either way one record is added here.
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg(con, buf);
    }
    if (rc != VEXA_SUCCESS) {
        vexa_release_con_msgbuf(con, buf);
        vexa_diag_add_rec(diag, rc, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    // No record is added for a failing read, since read has already left its own. Adding one here
    // would report the same failure twice.
    rc = read(buf, &cnvt);
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// A parser's result that is a code with a text: 0 for success, else -1 with the
// code (and the server's text) added.
int32_t
report(vhcon_t* con, vexa_diag* diag, int32_t rc, const char* text)
{
    if (rc == VEXA_SUCCESS) {
        return 0;
    }
    // The code is tested before text[0] because callers pass an uninitialized array. For
    // VEXA_E_COMM_MSG the text is not looked at; for other failures the parser must have left a
    // terminated string, which may be empty.
    vexa_diag_add_rec(diag, rc, -1, -1, rc != VEXA_E_COMM_MSG && text[0] != '\0' ? text : nullptr,
                      con->lang_id, con->local_code);
    return -1;
}

// Statement id and target side are taken from the same value, because the id is looked up per
// side: rs_side 1 gives side 1, any other value side 0. Setting only one of them would send an id
// to a server it was not looked up for. Call it inside the build lambda, as exchange sends the
// buffer once that returns.
void
tie_to_stmt(msgbuf* buf, vhstmt_t* stmt)
{
    const int32_t side = stmt->rs_side == 1 ? 1 : 0;
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, side));
    buf->svr_side = side;
}

// Shared body of the two log readers. Only buf and data_len are required; the other outputs may be
// null and are then skipped. Failures are recorded on the statement.
int32_t
subscribe_read(vhstmt stmt, uint16_t cmd, uint16_t arg, uint8_t* buf, uint32_t cap,
               uint32_t* data_len, uint64_t* pos4, uint32_t* v52, uint8_t* v56, uint32_t* v57,
               int32_t* time_present, xqtime* first, xqtime* second)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // The singly read also demands a buffer aligned to 512 bytes: address 0x1200 (4608 = 9 * 512)
    // passes, 0x1210 leaves a remainder of 16 and is refused. The orderly read has no such rule.
    if (buf == nullptr || data_len == nullptr ||
        (cmd == NMSG_CMD_GET_SUBSCRIBE_SINGLELY && reinterpret_cast<uintptr_t>(buf) % 512 != 0)) {
        return stmt_fail(s, VEXA_E_ARGUMENT);
    }
    *data_len = 0;
    return exchange(
        s->con, &s->diag,
        [&](msgbuf* b) {
            int32_t r = vexa_req_subscribe_log_cmd(b, s, cmd, cap, arg);
            tie_to_stmt(b, s);
            return r;
        },
        [&](msgbuf* b, const vexa_cnvt_info*) {
            vexa_subscribe_out out{};
            out.data = buf;
            out.room = cap;
            // Even when parsing fails, the length is handed out, while the remaining outputs keep
            // what the caller had in them.
            if (vexa_resp_get_subscribe_log(s, b, &out) != 0) {
                *data_len = out.data_len;
                return -1;
            }
            *data_len = out.data_len;
            if (pos4 != nullptr) {
                // The copy is sized by out.pos, so the caller's array must have room for all of
                // it.
                memcpy(pos4, out.pos, sizeof out.pos);
            }
            if (v52 != nullptr) {
                *v52 = out.v52;
            }
            if (v56 != nullptr) {
                *v56 = out.v56;
            }
            if (v57 != nullptr) {
                *v57 = out.v57;
            }
            if (time_present != nullptr) {
                *time_present = out.first_time_present;
            }
            if (first != nullptr) {
                *first = out.first_time;
            }
            if (second != nullptr) {
                *second = out.second_time;
            }
            return 0;
        });
}

}  // namespace

extern "C" {

// Returns -2 for a bad handle, -1 with a record on failure, 0 on success. The early refusals
// return before the outputs are reset, so those outputs are meaningful only once the argument
// checks have passed.
int32_t
vexa_xa(vhcon con, uint32_t op, uint32_t flags, const uint8_t* xid, int32_t* xa_result,
        uint32_t* n_ids, uint8_t** ids)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    if (!connected(c)) {
        return con_fail(c, VEXA_E_CON_NOT_OPEN);
    }
    // A start is refused under autocommit before any request is built; other operations are not
    // restricted by it.
    if (op == kXaOpStart && c->autocommit) {
        return con_fail(c, VEXA_E_XA_AUTOCOMMIT);
    }
    if (xid == nullptr || xa_result == nullptr) {
        return con_fail(c, VEXA_E_PARAMETER_VALUE);
    }
    *xa_result = 0;
    if (n_ids != nullptr) {
        *n_ids = 0;
    }
    if (ids != nullptr) {
        *ids = nullptr;
    }
    int32_t rc = exchange(
        c, &c->diag, [&](msgbuf* b) { return vexa_req_xa(b, op, flags, xid); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            char text[NMSG_ERR_OUT_MAX];
            int32_t result = 0;
            uint32_t count = 0;
            uint8_t* list = nullptr;
            int32_t r = vexa_resp_xa(b, cnvt, text, &result, op, &count, &list);
            // This one failure still delivers the result value to the caller. For other failures
            // *xa_result stays at the 0 set above.
            if (r == VEXA_XA_OTHER_HOST) {
                *xa_result = result;
                return report(c, &c->diag, r, text);
            }
            if (r != VEXA_SUCCESS) {
                return report(c, &c->diag, r, text);
            }
            *xa_result = result;
            // The list is handed over only when the caller can receive both count and pointer, and
            // the caller then has to release it with free. With either pointer missing it is freed
            // here, as nobody else would hold it.
            if (n_ids != nullptr && ids != nullptr) {
                *n_ids = count;
                *ids = list;
            } else {
                free(list);
            }
            return 0;
        });
    // With a result of 0 the flag becomes 1 only after a successful start; another operation, or a
    // call that failed with the result still 0, sets it to 0. A nonzero result leaves the flag as
    // it was.
    if (*xa_result == 0) {
        c->xa_flag = rc == 0 && op == kXaOpStart ? 1 : 0;
    }
    return rc;
}

int32_t
vexa_link_get_tv(vhcon con, const char* schema, const char* name, uint16_t value, uint8_t* buf,
                 uint32_t buf_size, uint32_t* len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return exchange(
        c, &c->diag, [&](msgbuf* b) { return vexa_req_link_get_tv(b, schema, name, value); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            char text[NMSG_ERR_OUT_MAX];
            return report(c, &c->diag, vexa_resp_link_get_tv(b, buf, buf_size, len, cnvt, text),
                          text);
        });
}

// The builder takes value before number, the reverse of this function's own parameters. Both are
// uint16_t, so the compiler would not notice a swap.
int32_t
vexa_link_get_proc(vhcon con, const char* schema, const char* name2, const char* name,
                   uint16_t number, uint16_t value, uint8_t* buf, uint32_t buf_size, uint32_t* len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return exchange(
        c, &c->diag,
        [&](msgbuf* b) { return vexa_req_link_get_proc(b, schema, name2, name, value, number); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            char text[NMSG_ERR_OUT_MAX];
            return report(c, &c->diag, vexa_resp_link_get_proc(b, buf, buf_size, len, cnvt, text),
                          text);
        });
}

int32_t
vexa_fldr_interval(vhcon con, uint32_t a, uint32_t b, uint8_t flag, const char* text,
                   uint32_t text_len, uint8_t* buf, uint32_t buf_size, uint32_t* len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    // The lambdas name the buffer m because b is already a parameter of the request; calling it b
    // would hide that value.
    return exchange(
        c, &c->diag, [&](msgbuf* m) { return vexa_req_interval(m, a, b, flag, text, text_len); },
        [&](msgbuf* m, const vexa_cnvt_info* cnvt) {
            char err[NMSG_ERR_OUT_MAX];
            return report(c, &c->diag, vexa_resp_interval(m, buf, buf_size, len, cnvt, err), err);
        });
}

int32_t
vexa_rio(vhcon con, uint16_t op, const uint8_t* data, uint32_t data_len, uint8_t* area,
         uint32_t area_len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    if (!connected(c)) {
        return con_fail(c, VEXA_E_CON_NOT_OPEN);
    }
    return exchange(
        c, &c->diag,
        [&](msgbuf* b) {
            // The area travels with the request only for the attach operation; others send null
            // and length 0. The answer parser gets the area in every case.
            return vexa_req_rio(b, op, data, data_len, op == VEXA_RIO_OP_ATTACH ? area : nullptr,
                                op == VEXA_RIO_OP_ATTACH ? area_len : 0);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_rio(c, b, cnvt, area, area_len) == VEXA_SUCCESS ? 0 : -1;
        });
}

int32_t
vexa_set_subscribe_log(vhstmt stmt, uint32_t a, uint16_t b, uint64_t p1, uint64_t p2, uint64_t p3,
                       uint64_t p4, uint32_t option, uint32_t c)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // The option word's two halves are the first and the last word of the
    // request; a last word other than 0 asks for compressed log data.
    const uint32_t compress = option >> 16;
    // Checked before a buffer is taken, so nothing is sent when compressed data could not be
    // handled. For example, option 0x00010003 gives compress 1 and a tail of {3, c, 1}.
    if (compress != 0 && cpr_zlib_loaded() == 0) {
        return stmt_fail(s, kZlibMissing, "vexa_set_subscribe_log. zlib load failed.");
    }
    const uint64_t pos[4] = {p1, p2, p3, p4};
    const uint32_t tail[3] = {option & 0xFFFFu, c, compress};
    return exchange(
        s->con, &s->diag,
        [&](msgbuf* m) {
            int32_t r = vexa_req_set_subscribe_log(m, s, a, b, pos, tail);
            tie_to_stmt(m, s);
            return r;
        },
        [&](msgbuf* m, const vexa_cnvt_info* cnvt) {
            // The parser's result is passed on unchanged. vexa_set_con_iso treats both 0 and 1
            // from it as success, so callers should not take 1 for a failure.
            return vexa_resp_nsimple(&s->diag, m, cnvt);
        });
}

// Once the statement has been entered, failures are recorded on the connection, not on the
// statement as in the other subscription calls. That is why the connection's diagnostics are
// cleared here first.
int32_t
vexa_clear_subscribe_log(vhstmt stmt)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* c = s->con;
    vexa_diag_clear(&c->diag);
    return exchange(
        c, &c->diag,
        [&](msgbuf* m) {
            int32_t r =
                vexa_req_subscribe_log_cmd(m, s, NMSG_CMD_CLEAR_SUBSCRIBE, 0xFFFFFFFFu, 0xFFFF);
            tie_to_stmt(m, s);
            return r;
        },
        [&](msgbuf* m, const vexa_cnvt_info* cnvt) {
            return vexa_resp_nsimple(&c->diag, m, cnvt);
        });
}

// Has no argument of its own to select a log, so it passes 0xFFFF in that place, as the clear
// request does.
int32_t
vexa_get_subscribe_log_orderly(vhstmt stmt, uint8_t* buf, uint32_t cap, uint32_t* data_len,
                               uint64_t* pos4, uint32_t* v52, uint8_t* v56, uint32_t* v57,
                               int32_t* time_present, xqtime* first, xqtime* second)
{
    return subscribe_read(stmt, NMSG_CMD_GET_SUBSCRIBE_ORDERLY, 0xFFFF, buf, cap, data_len, pos4,
                          v52, v56, v57, time_present, first, second);
}

int32_t
vexa_get_subscribe_log_singlely(vhstmt stmt, uint16_t arg, uint8_t* buf, uint32_t cap,
                                uint32_t* data_len, uint64_t* pos4, uint32_t* v52, uint8_t* v56,
                                uint32_t* v57, int32_t* time_present, xqtime* first, xqtime* second)
{
    return subscribe_read(stmt, NMSG_CMD_GET_SUBSCRIBE_SINGLELY, arg, buf, cap, data_len, pos4, v52,
                          v56, v57, time_present, first, second);
}

}  // extern "C"
