// Database-link metadata, the loader's interval request and raw I/O on the wire.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_xa_msg_int.h"
#include "vexa_msg_codes.h"

namespace {

// Builds the requests for database links, intervals and raw I/O, and unpacks their answers into
// buffers the caller owns. A request builder starts the message with vexa_req_nsimple, appends its
// fields in wire order and closes it with finish, which reports whether the writes went well. Link
// and interval answers go through copy_answer, which gives the caller a complete answer or an
// error code with text. Raw I/O answers take their own path: failures are recorded in the
// connection's diagnostics, and the two constants here are the return codes vexa_validate_rio
// accepts.
constexpr uint16_t kRetNoCopy = 187;
constexpr uint16_t kRetRio = 271;

// Writes a 2-byte length and then the bytes, without a terminator. Null and "" both go out as
// length 0. strnlen stops at 0xFFFF, so the length fits its two bytes and a longer name is cut
// there.
void
name16(msgbuf* buf, const char* s)
{
    size_t n = s != nullptr ? strnlen(s, 0xFFFF) : 0;
    msgbuf_write_2bytes(buf, static_cast<uint16_t>(n));
    if (n != 0) {
        msgbuf_write(buf, s, static_cast<uint32_t>(n));
    }
}

// The builders do not test their single writes; a failure among them shows in buf->status, which
// is looked at here once the length is set.
int32_t
finish(msgbuf* buf)
{
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

// The server's negative code with its text in text, or VEXA_E_COMM_MSG.
int32_t
error_text(const msgbuf* buf, const vexa_cnvt_info* cnvt, char* text)
{
    // text must have room for NMSG_ERR_OUT_MAX bytes, since that is the size passed on here.
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, text, NMSG_ERR_OUT_MAX) == 0) {
        return VEXA_E_COMM_MSG;
    }
    return nmsg_res_get_sqlcode(buf->recv);
}

// All or nothing: an answer larger than room is refused, not cut, and on failure len stays 0. text
// is filled when the server reported an error and is empty otherwise.
int32_t
copy_answer(msgbuf* buf, bool with_head, uint8_t* dst, uint32_t room, uint32_t* len,
            const vexa_cnvt_info* cnvt, char* text)
{
    text[0] = '\0';
    *len = 0;
    // The code and length read below lie in the head, so a complete head must have arrived first.
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG;
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return error_text(buf, cnvt, text);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    const uint32_t from = with_head ? 0 : NMSG_HEAD_LEN;
    // Summed in 64 bits so that a large length cannot wrap and pass the test against room. For a
    // body of 100 bytes, n is 100 without the head and 100 + NMSG_HEAD_LEN with it.
    const uint64_t n = static_cast<uint64_t>(nmsg_res_get_len(buf->recv)) + NMSG_HEAD_LEN - from;
    if (rd.bad || rd.end != NMSG_HEAD_LEN + nmsg_res_get_len(buf->recv) || n > room) {
        return VEXA_E_COMM_MSG;
    }
    memcpy(dst, buf->recv + from, n);
    *len = static_cast<uint32_t>(n);
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

int32_t
vexa_req_link_get_tv(msgbuf* buf, const char* schema, const char* name, uint16_t value)
{
    vexa_req_nsimple(buf, NMSG_CMD_LINK_GET_TV, nullptr);
    cpu_write_2bytes(MSGBUF_HEAD(buf) + 20, value);
    name16(buf, schema);
    name16(buf, name);
    msgbuf_write_4bytes(buf, 1);
    return finish(buf);
}

int32_t
vexa_req_link_get_proc(msgbuf* buf, const char* schema, const char* name2, const char* name,
                       uint16_t value, uint16_t value2)
{
    vexa_req_nsimple(buf, NMSG_CMD_LINK_GET_PROC, nullptr);
    cpu_write_2bytes(MSGBUF_HEAD(buf) + 20, value);
    name16(buf, schema);
    // name2 goes out between schema and name; the wire order is the parameter order.
    name16(buf, name2);
    name16(buf, name);
    msgbuf_write_2bytes(buf, value2);
    msgbuf_write_4bytes(buf, 1);
    return finish(buf);
}

int32_t
vexa_resp_link_get_tv(msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                      const vexa_cnvt_info* cnvt, char* text)
{
    return copy_answer(buf, true, dst, room, len, cnvt, text);
}

int32_t
vexa_resp_link_get_proc(msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                        const vexa_cnvt_info* cnvt, char* text)
{
    return copy_answer(buf, true, dst, room, len, cnvt, text);
}

int32_t
vexa_req_interval(msgbuf* buf, uint32_t a, uint32_t b, uint8_t flag, const char* text,
                  uint32_t text_len)
{
    vexa_req_nsimple(buf, NMSG_CMD_INTERVAL, nullptr);
    msgbuf_write_4bytes(buf, a);
    msgbuf_write_4bytes(buf, b);
    msgbuf_write_1byte(buf, flag);
    if (text_len != 0) {
        msgbuf_write(buf, text, text_len);
    }
    return finish(buf);
}

int32_t
vexa_resp_interval(msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                   const vexa_cnvt_info* cnvt, char* text)
{
    // Unlike the link answers, dst receives the body without the message head.
    return copy_answer(buf, false, dst, room, len, cnvt, text);
}

int32_t
vexa_req_rio(msgbuf* buf, uint16_t op, const uint8_t* data, uint32_t data_len, uint8_t* att,
             uint32_t att_len)
{
    vexa_req_nsimple(buf, NMSG_CMD_RIO, nullptr);
    msgbuf_write_2bytes(buf, op);
    if (data != nullptr && data_len != 0) {
        msgbuf_write(buf, data, data_len);
    }
    int32_t rc = finish(buf);
    // Must follow finish, because the length set there covers the segments alone and is replaced
    // here. With 10 bytes after the head and att_len 512, the header says 522. The buffer keeps
    // the pointer, not a copy, so att has to outlive the exchange.
    if (rc == VEXA_W_SUCCESS && op == VEXA_RIO_OP_ATTACH && att != nullptr) {
        // The exchange sends the attachment after the message; the header counts
        // it, the segments do not hold it.
        buf->rio_data = att;
        buf->rio_len = att_len;
        nmsg_req_set_len(MSGBUF_HEAD(buf), buf->total_len - NMSG_HEAD_LEN + att_len);
    }
    return rc;
}

int32_t
vexa_resp_rio(vhcon_t* con, msgbuf* buf, const vexa_cnvt_info* cnvt, uint8_t* dst, uint32_t room)
{
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        vexa_diag_add_rec(&con->diag, VEXA_E_COMM_MSG, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return VEXA_E_COMM_MSG;
    }
    // The server's own code goes into the record, while the caller gets VEXA_E_GENERAL and has to
    // look in the diagnostics for the cause.
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        char text[NMSG_ERR_OUT_MAX];
        int32_t code = error_text(buf, cnvt, text);
        // When error_text gives VEXA_E_COMM_MSG, text may not have been filled, so it is not
        // passed on.
        vexa_diag_add_rec(&con->diag, code, -1, -1, code == VEXA_E_COMM_MSG ? nullptr : text,
                          con->lang_id, con->local_code);
        return VEXA_E_GENERAL;
    }
    // Success with nothing to copy: dst stays as the caller left it.
    if (nmsg_res_get_ret(buf->recv) == kRetNoCopy) {
        return VEXA_W_SUCCESS;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    const uint32_t n = rd.end - rd.pos;
    if (rd.bad || n > room) {
        vexa_diag_add_rec(&con->diag, VEXA_E_ARGUMENT, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return VEXA_E_ARGUMENT;
    }
    if (n != 0) {
        memcpy(dst, rd.msg + rd.pos, n);
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_rio(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    uint16_t ret = nmsg_res_get_ret(buf->recv);
    return ret == kRetNoCopy || ret == kRetRio ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

}  // extern "C"
