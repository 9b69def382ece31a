// Log subscription requests and the log data of subscription reads.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_subscribe_msg_int.h"
#include "xq/cpr.h"
#include "xq/xqtime2.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Must come last in a request: the length is set once the body is complete, and a nonzero status
// left in the buffer becomes the return value in place of VEXA_W_SUCCESS.
int32_t
finish(msgbuf* buf)
{
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

int32_t
fail(vhstmt_t* stmt, int32_t code, const char* text)
{
    // The code goes to the statement's diagnostics, while the caller gets plain -1, so an error
    // path can record and leave in one statement.
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, text, stmt->con->lang_id, stmt->con->local_code);
    return -1;
}

// A time of the log: -1 is no time at all.
void
log_time(int64_t secs, xqtime* out)
{
    xqenv* env = vexa_mdl_get_env();
    if (secs == -1) {
        xqtime_fill_empty(env, out);
        return;
    }
    uint8_t dt[XQDT_SIZE];
    xqdt_from_time(env, secs, dt);
    xqdt_decode_fast(dt, out);
}

}  // namespace

extern "C" {

int32_t
vexa_req_set_subscribe_log(msgbuf* buf, vhstmt_t* stmt, uint32_t a, uint16_t b,
                           const uint64_t* pos4, const uint32_t* c3)
{
    vexa_req_nsimple(buf, NMSG_CMD_SET_SUBSCRIBE_LOG, stmt);
    msgbuf_write_4bytes(buf, a);
    msgbuf_write_2bytes(buf, b);
    // With the u32 and u16 before it and the three u32 after it, this gives 4 + 2 + 32 + 12 = 50
    // body bytes.
    for (int i = 0; i < 4; i++) {
        msgbuf_write_8bytes(buf, pos4[i]);
    }
    for (int i = 0; i < 3; i++) {
        msgbuf_write_4bytes(buf, c3[i]);
    }
    return finish(buf);
}

int32_t
vexa_req_subscribe_log_cmd(msgbuf* buf, vhstmt_t* stmt, uint16_t cmd, uint32_t a, uint16_t b)
{
    vexa_req_nsimple(buf, cmd, stmt);
    // Patched into the header at a fixed offset, not appended, so the body stays at 6 bytes.
    cpu_write_2bytes(MSGBUF_HEAD(buf) + 21, 1);
    msgbuf_write_4bytes(buf, a);
    msgbuf_write_2bytes(buf, b);
    return finish(buf);
}

int32_t
vexa_resp_get_subscribe_log(vhstmt_t* stmt, msgbuf* buf, vexa_subscribe_out* out)
{
    // Cleared before the first check, so that a malformed or refused payload leaves no length or
    // flag from an earlier read.
    out->data_len = 0;
    out->first_time_present = 0;
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return fail(stmt, VEXA_E_COMM_MSG, nullptr);
    }
    const uint8_t* msg = buf->recv;
    if (nmsg_res_get_sqlcode(msg) < 0) {
        // In an error answer, bytes 20 to 23 are a number for the caller, not the start of pos[0].
        // It is stored before the text is read, so it is handed back even when that text is
        // unusable.
        out->data_len = cpu_read_4bytes(msg + 20);
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(stmt->con, &cnvt);
        char err[NMSG_ERR_OUT_MAX];
        vexa_rd rd = vexa_rd_answer(buf);
        if (rd.bad || vexa_resp_get_err_msg(msg, rd.end, &cnvt, err, sizeof(err)) == 0) {
            return fail(stmt, VEXA_E_COMM_MSG, nullptr);
        }
        return fail(stmt, nmsg_res_get_sqlcode(msg), err);
    }
    // The positions fill bytes 20 to 51, which is why the next field is read at 52.
    for (int i = 0; i < 4; i++) {
        out->pos[i] = cpu_read_lint64(msg + 20 + 8 * i);
    }
    out->v52 = cpu_read_4bytes(msg + 52);
    out->v56 = msg[56];
    out->v57 = cpu_read_4bytes(msg + 57);
    const uint16_t flags = cpu_read_2bytes(msg + 61);
    vexa_rd rd = vexa_rd_answer(buf);
    const uint32_t n = rd.bad ? 0 : rd.end - rd.pos;
    uint32_t len = 0;
    if (flags & VEXA_SUBSCRIBE_ZLIB) {
        // len goes in as the room and comes back as the inflated size. Without a call it would
        // still hold the room, hence the reset for an empty payload.
        len = out->room;
        if (n != 0 && cpr_uncompress(out->data, &len, rd.msg + rd.pos, n) != 0) {
            return fail(stmt, VEXA_E_MSG_DECOMPRESS, nullptr);
        }
        if (n == 0) {
            len = 0;
        }
    } else {
        if (n > out->room) {
            return fail(stmt, VEXA_E_COMM_MSG, nullptr);
        }
        if (n != 0) {
            memcpy(out->data, rd.msg + rd.pos, n);
        }
        len = n;
    }
    xqenv* env = vexa_mdl_get_env();
    if ((flags & VEXA_SUBSCRIBE_TIMES) && len != 0) {
        // Data flagged with times but too short for them is refused, not misread.
        if (len < 16) {
            return fail(stmt, VEXA_E_COMM_MSG, nullptr);
        }
        // The times are the last 16 bytes after inflating: with len 100 they start at 84 and 92,
        // and 84 bytes of data remain.
        const auto t1 = static_cast<int64_t>(cpu_read_lint64(out->data + len - 16));
        const auto t2 = static_cast<int64_t>(cpu_read_lint64(out->data + len - 8));
        len -= 16;
        log_time(t1, &out->first_time);
        log_time(t2, &out->second_time);
        out->first_time_present = t1 != -1 ? 1 : 0;
    } else {
        xqtime_fill_empty(env, &out->first_time);
        xqtime_fill_empty(env, &out->second_time);
    }
    out->data_len = len;
    return 0;
}

}  // extern "C"
