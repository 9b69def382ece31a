// Global transaction control and table timestamps on the wire.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_xa_msg_int.h"
#include "vexa_msg_codes.h"

namespace {

// Builds and reads two kinds of message, transaction control and table timestamps, each with a
// request builder, an answer parser and a validator. A builder starts the head, appends the body,
// sets the body length last and reports any write failure through the buffer's status. The parsers
// and validators also read the request still held in the same buffer, to learn which operation or
// how many tables were asked for, so it must not be overwritten before the answer is handled.
// Parsers check every length against the bytes received before they copy.
bool
have_answer(const msgbuf* buf)
{
    return buf->recv != nullptr && buf->recv_len >= NMSG_HEAD_LEN;
}

}  // namespace

extern "C" {

int32_t
vexa_req_xa(msgbuf* buf, uint32_t op, uint32_t flags, const uint8_t* xid)
{
    vexa_req_nsimple(buf, NMSG_CMD_XA, nullptr);
    // The operation must stay the first field of the body, because vexa_validate_xa reads it back
    // from there.
    msgbuf_write_4bytes(buf, op);
    msgbuf_write(buf, xid, VEXA_XID_LEN);
    msgbuf_write_4bytes(buf, flags);
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

int32_t
vexa_resp_xa(msgbuf* buf, const vexa_cnvt_info* cnvt, char* text, int32_t* result, uint32_t op,
             uint32_t* count, uint8_t** list)
{
    // Cleared before the first return, so a caller sees an empty text and no list after any
    // failure. *result is written only once the server's result has been read.
    text[0] = '\0';
    *count = 0;
    *list = nullptr;
    if (!have_answer(buf)) {
        return VEXA_E_COMM_MSG;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code < 0) {
        if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, text, NMSG_ERR_OUT_MAX) == 0) {
            return VEXA_E_COMM_MSG;
        }
        return code;
    }
    const auto r = static_cast<int32_t>(rd.u32());
    if (rd.bad) {
        return VEXA_E_COMM_MSG;
    }
    *result = r;
    // Only a recovery that succeeded carries a list. For the rest, a server result other than
    // VEXA_XA_OTHER_HOST still returns success, and the caller has to look at *result.
    if (op != VEXA_XA_OP_RECOVER || r < 0) {
        if (r != VEXA_XA_OTHER_HOST) {
            return VEXA_W_SUCCESS;
        }
        uint32_t n = 0;
        const uint8_t* host = rd.text4(VEXA_XA_HOST_MAX, &n);
        uint16_t port = rd.u16();
        if (rd.bad || host == nullptr) {
            return VEXA_E_COMM_MSG;
        }
        // The host bytes carry their own length and no closing zero, hence the bounded format:
        // host db1 and port 7000 give [db1]:7000.
        snprintf(text, NMSG_ERR_OUT_MAX, "[%.*s]:%d", static_cast<int>(n),
                 reinterpret_cast<const char*>(host), port);
        return VEXA_XA_OTHER_HOST;
    }
    // Skipped here; vexa_validate_xa is the one that requires this field to be 1.
    rd.u32();
    uint32_t c = rd.u32();
    // The product is taken in 64 bits: a count of 30678338 needs 4294967320 bytes, which would
    // wrap to 24 in 32 bits and pass the test.
    if (rd.bad || static_cast<uint64_t>(c) * VEXA_XID_LEN > rd.end - rd.pos) {
        return VEXA_E_COMM_MSG;
    }
    if (c == 0) {
        return VEXA_W_SUCCESS;
    }
    auto* ids = static_cast<uint8_t*>(malloc(static_cast<size_t>(c) * VEXA_XID_LEN));
    if (ids == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    memcpy(ids, rd.bytes(c * VEXA_XID_LEN), static_cast<size_t>(c) * VEXA_XID_LEN);
    *count = c;
    *list = ids;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_xa(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    const uint64_t body = nmsg_res_get_len(msg);
    if (body < 4) {
        return VEXA_E_COMM_MSG;
    }
    const uint32_t op = cpu_read_4bytes(MSGBUF_HEAD(buf) + NMSG_HEAD_LEN);
    const auto r = static_cast<int32_t>(cpu_read_4bytes(msg + NMSG_HEAD_LEN));
    if (op == VEXA_XA_OP_RECOVER && r >= 0) {
        // Twelve bytes hold the result, the field that must be 1 and the count. Two ids then need
        // 12 + 280 = 292 bytes.
        if (body < 12 || cpu_read_4bytes(msg + NMSG_HEAD_LEN + 4) != 1) {
            return VEXA_E_COMM_MSG;
        }
        uint64_t c = cpu_read_4bytes(msg + NMSG_HEAD_LEN + 8);
        return body >= 12 + c * VEXA_XID_LEN ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
    }
    if ((op == 1 || op == 6 || op == 7) && r == VEXA_XA_OTHER_HOST) {
        if (body < 8) {
            return VEXA_E_COMM_MSG;
        }
        uint64_t n = cpu_read_4bytes(msg + NMSG_HEAD_LEN + 4);
        // The 10 is the result (4), the host length (4) and the port (2), so a host of 9 bytes
        // needs a body of 19.
        return n <= VEXA_XA_HOST_MAX && body >= n + 10 ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_req_table_ts(msgbuf* buf, vhstmt_t* stmt, uint16_t n, const uint32_t* ids)
{
    vexa_req_nsimple(buf, NMSG_CMD_TABLE_TS, stmt);
    nmsg_req_table_ts_set_table_num(MSGBUF_HEAD(buf), n);
    for (uint16_t i = 0; i < n; i++) {
        msgbuf_write_4bytes(buf, ids[i]);
    }
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

int32_t
vexa_resp_table_ts(msgbuf* buf, uint16_t* n, uint64_t* ts)
{
    *n = 0;
    if (!have_answer(buf)) {
        return VEXA_E_COMM_MSG;
    }
    int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code < 0) {
        return code;
    }
    const uint16_t k = nmsg_res_table_ts_get_table_num(buf->recv);
    // ts has room only for as many entries as were asked for, so a larger count from the server
    // must be refused before the loop writes.
    if (k > nmsg_req_table_ts_get_table_num(MSGBUF_HEAD(buf))) {
        return VEXA_E_COMM_MSG;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad || !rd.has(static_cast<uint32_t>(k) * 8)) {
        return VEXA_E_COMM_MSG;
    }
    for (uint16_t i = 0; i < k; i++) {
        ts[i] = rd.u64();
    }
    *n = k;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_table_ts(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG;
    }
    const uint8_t* msg = buf->recv;
    // An error answer need not hold timestamps, so its body is not measured.
    if (nmsg_res_get_sqlcode(msg) < 0) {
        return VEXA_W_SUCCESS;
    }
    uint64_t need = static_cast<uint64_t>(nmsg_res_table_ts_get_table_num(msg)) * 8;
    return nmsg_res_get_len(msg) >= need ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

}  // extern "C"
