// Answer validation: before a parser trusts the lengths in an answer, every field
// it will read is checked to lie inside the received body. A failure makes the
// exchange treat the answer as a corrupt message.
#include <strings.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_cursor_int.h"
#include "vexa_exec_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_xa_msg_int.h"
#include "vexa_fldr_msg_int.h"
#include "vexa_fenc_int.h"
#include "vexa_prep_int.h"

namespace {

constexpr int32_t kOk = VEXA_SUCCESS;
constexpr int32_t kBad = VEXA_EC_INVALID_MSG;
constexpr uint32_t kStandbyHostMax = 64;

vexa_rd
body_reader(const uint8_t* msg)
{
    return vexa_rd{msg, NMSG_HEAD_LEN, NMSG_HEAD_LEN + nmsg_res_get_len(msg), false};
}

bool
skip_text4(vexa_rd* rd, uint32_t max)
{
    uint32_t n = 0;
    rd->text4(max, &n);
    return !rd->bad;
}

int32_t
validate_startup_body(const uint8_t* msg, vexa_rd* rd, const vhcon_t* con)
{
    uint16_t ver = nmsg_res_startup_get_msg_ver(msg);
    if (ver < 21 && !skip_text4(rd, NMSG_ERR_FIELD_MAX)) {
        return kBad;
    }
    if (rd->more() && con != nullptr && con->ukey_flag != 0) {
        uint32_t n = 16;
        if (con->ukey_flag == 2 || nmsg_res_startup_get_ukey_cert_type(msg) != 0) {
            n = rd->u16();
            if (n > NMSG_ERR_FIELD_MAX) {
                return kBad;
            }
        }
        rd->bytes(n);
    }
    uint8_t enc = nmsg_res_startup_get_comm_enc_flag(msg);
    if (enc != 0) {
        rd->u32();
    }
    uint8_t kp = nmsg_res_startup_get_gen_keypair_flag(msg);
    if (kp == 1) {
        uint32_t n = rd->u32();
        if (n != 64) {
            return kBad;
        }
        rd->bytes(n);
    } else if (kp == 2 && !skip_text4(rd, NMSG_ERR_FIELD_MAX)) {
        return kBad;
    }
    if (enc == 2) {
        rd->u32();
    }
    if (rd->more()) {
        rd->u64();
    }
    if (rd->more()) {
        rd->u16();
    }
    return rd->bad ? kBad : kOk;
}

int32_t
validate_login_body(const uint8_t* msg, vexa_rd* rd, const vhcon_t* con)
{
    uint16_t ver = con != nullptr ? con->msg_ver : 0;
    if (!skip_text4(rd, 128) || !skip_text4(rd, 128) || !skip_text4(rd, 64) ||
        !skip_text4(rd, 32)) {
        return kBad;
    }
    rd->bytes(12);
    if (!skip_text4(rd, 40) || !skip_text4(rd, 128)) {
        return kBad;
    }
    if (nmsg_res_login_get_resp_standby(msg) == 1) {
        if (!skip_text4(rd, kStandbyHostMax)) {
            return kBad;
        }
        rd->bytes(6);
    }
    if (rd->more()) {
        rd->bytes(8);
    }
    if (rd->more()) {
        rd->u8();
    }
    if (rd->more()) {
        for (int k = 0; k < 5 && !rd->bad; k++) {
            rd->bytes(rd->u8());
        }
    }
    if (rd->more()) {
        uint8_t n = rd->u8();
        if (n > NMSG_ERR_FIELD_MAX) {
            return kBad;
        }
        rd->bytes(n);
    }
    if (ver > 3) {
        rd->u8();
    }
    if (ver > 8) {
        rd->bytes(12);
    }
    if (rd->more()) {
        rd->bytes(2);
    }
    if (rd->more()) {
        uint16_t k = rd->u16();
        rd->bytes(static_cast<uint32_t>(k) * 4);
    }
    if ((nmsg_res_login_get_svr_ver_off(msg) != 0 || ver > 20) &&
        !skip_text4(rd, NMSG_ERR_FIELD_MAX)) {
        return kBad;
    }
    if (rd->more()) {
        uint16_t m = rd->u16();
        rd->bytes(static_cast<uint32_t>(m) * 4);
    }
    return rd->bad ? kBad : kOk;
}

// The body a header announces lies within what was received.
bool
frame_ok(const msgbuf* buf)
{
    return buf->recv != nullptr && buf->recv_len >= NMSG_HEAD_LEN &&
           static_cast<uint64_t>(nmsg_res_get_len(buf->recv)) + NMSG_HEAD_LEN <= buf->recv_len;
}

}  // namespace

int32_t
vexa_validate_answer_head(const msgbuf* buf)
{
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return kBad;
    }
    const uint8_t* msg = buf->recv;
    if (static_cast<uint64_t>(nmsg_res_get_len(msg)) + NMSG_HEAD_LEN != buf->recv_len) {
        return kBad;
    }
    if (nmsg_res_get_sqlcode(msg) < 0) {
        return vexa_validate_err_msg(msg) < 0 ? kBad : kOk;
    }
    return 0;
}

extern "C" {

int32_t
vexa_validate_err_msg(const uint8_t* msg)
{
    vexa_rd rd = body_reader(msg);
    for (int i = 0; i < 3; i++) {
        if (!skip_text4(&rd, NMSG_ERR_FIELD_MAX)) {
            return -1;
        }
    }
    if (!skip_text4(&rd, NMSG_ERR_TEXT_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(rd.pos);
}

int32_t
vexa_validate_need_switch(const uint8_t* msg)
{
    uint16_t ret = nmsg_res_get_ret(msg);
    if (ret == NMSG_RET_STARTUP || ret == NMSG_RET_LOGIN) {
        return kOk;
    }
    uint32_t o = nmsg_res_get_reserved(msg);
    if (o == 0) {
        return kOk;
    }
    vexa_rd rd = body_reader(msg);
    if (o > rd.end) {
        return kBad;
    }
    rd.pos = o;
    uint32_t n = 0;
    const uint8_t* name = rd.text4(NMSG_EXTRA_NAME_MAX, &n);
    if (rd.bad) {
        return kBad;
    }
    if (n == 6 && strncasecmp(reinterpret_cast<const char*>(name), "SWITCH", 6) == 0 &&
        !skip_text4(&rd, 0xFFFFFFFFu)) {
        return kBad;
    }
    return kOk;
}

int32_t
vexa_validate_nsimple(msgbuf* buf)
{
    if (!frame_ok(buf)) {
        return kBad;
    }
    const uint8_t* msg = buf->recv;
    if (nmsg_res_get_sqlcode(msg) < 0 && vexa_validate_err_msg(msg) < 0) {
        return kBad;
    }
    return kOk;
}

int32_t
vexa_validate_startup(msgbuf* buf, struct vhcon_t* con)
{
    if (!frame_ok(buf)) {
        return kBad;
    }
    const uint8_t* msg = buf->recv;
    int32_t sqlcode = nmsg_res_get_sqlcode(msg);
    if (nmsg_res_get_ret(msg) != (sqlcode < 0 ? NMSG_RET_ERROR : NMSG_RET_STARTUP)) {
        return kBad;
    }
    int32_t pos = vexa_validate_err_msg(msg);
    if (pos < 0) {
        return kBad;
    }
    if (sqlcode != 0) {
        return kOk;
    }
    vexa_rd rd = body_reader(msg);
    rd.pos = static_cast<uint32_t>(pos);
    return validate_startup_body(msg, &rd, con);
}

int32_t
vexa_validate_login(msgbuf* buf, struct vhcon_t* con)
{
    if (!frame_ok(buf)) {
        return kBad;
    }
    const uint8_t* msg = buf->recv;
    int32_t sqlcode = nmsg_res_get_sqlcode(msg);
    uint16_t ret = nmsg_res_get_ret(msg);
    if (sqlcode < 0 ? ret != NMSG_RET_ERROR : (ret != NMSG_RET_LOGIN && ret != NMSG_RET_RADIUS)) {
        return kBad;
    }
    // A challenge has no error part; its parser checks its one field itself.
    if (ret == NMSG_RET_RADIUS) {
        return kOk;
    }
    int32_t pos = vexa_validate_err_msg(msg);
    if (pos < 0) {
        return kBad;
    }
    // A body protected by an authentication key is checked once it is opened.
    if (sqlcode < 0 || (con != nullptr && con->ukey_flag == 2)) {
        return kOk;
    }
    vexa_rd rd = body_reader(msg);
    rd.pos = static_cast<uint32_t>(pos);
    return validate_login_body(msg, &rd, con);
}

int32_t
vexa_msg_validate(uint16_t cmd, msgbuf* buf, struct vhcon_t* con)
{
    if (con != nullptr && con->msg_chk == 0) {
        return kOk;
    }
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN ||
        static_cast<uint64_t>(nmsg_res_get_len(buf->recv)) + NMSG_HEAD_LEN != buf->recv_len) {
        return kBad;
    }
    int32_t rc = vexa_validate_need_switch(buf->recv);
    if (rc < 0) {
        return rc;
    }
    switch (cmd) {
    case NMSG_CMD_LOGIN:
        return vexa_validate_login(buf, con);
    case NMSG_CMD_STARTUP:
        return vexa_validate_startup(buf, con);
    // Simple answers; 121 has no validator of its own and gets their rule.
    case 3:
    case 8:
    case 9:
    case 14:
    case 17:
    case 25:
    case 27:
    case 52:
    case 55:
    case 56:
    case 57:
    case 64:
    case 90:
    case 111:
    case 112:
    case 113:
    case 118:
    case 121:
    case 122:
    case 124:
    case 125:
    case 130:
    case 131:
    case 132:
    case 133:
    case 462:
    case 463:
        return vexa_validate_nsimple(buf);
    case 4:
    case 47:
    case 48:
    case 49:
    case 54:
    case 61:
    case 70:
    case 114:
    case 115:
    case 116:
    case 119:
    case 123:
        return kOk;
    case NMSG_CMD_PREPARE:
        // An execute-direct PREPARE is answered as an execution.
        if (cpu_read_1byte(MSGBUF_HEAD(buf) + NMSG_PREP_EXEC_DIRECT) == 0) {
            return vexa_validate_prepare(buf, con);
        }
        return vexa_validate_exec(buf);
    case 6:
    case 13:
    case 45:
    case 91:
    case 93:
        return vexa_validate_exec(buf);
    case NMSG_CMD_FETCH:
        return vexa_validate_fetch(buf);
    case NMSG_CMD_GET_DATA:
        return vexa_validate_get_data(buf, con);
    case NMSG_CMD_EXPLAIN:
        return vexa_validate_get_explain(buf, con);
    case NMSG_CMD_GET_DATA_ARR:
        return vexa_validate_get_data_arr(buf, con);
    case NMSG_CMD_PUT_DATA2:
        return vexa_validate_put_data2(buf, con);
    case NMSG_CMD_GET_LOB_LEN:
        return vexa_validate_get_lob_len(buf, con);
    case NMSG_CMD_SET_LOB_DATA:
        return vexa_validate_lob_write(buf, con);
    case NMSG_CMD_LOB_TRUNCATE:
        return vexa_validate_lob_trunc(buf, con);
    case NMSG_CMD_GET_LOB_DATA:
        return vexa_validate_lob_read(buf, con);
    case NMSG_CMD_MORE_RESULT:
        return vexa_validate_more_result(buf, con);
    case NMSG_CMD_XA:
        return vexa_validate_xa(buf, con);
    case NMSG_CMD_TABLE_TS:
        return vexa_validate_table_ts(buf, con);
    case NMSG_CMD_RIO:
        return vexa_validate_rio(buf, con);
    case NMSG_CMD_CHECK_TAB_FAST_INS:
        return vexa_validate_check_tab_fast_ins(buf, con);
    case NMSG_CMD_FLDR_GET_TABLE_INFO:
        return vexa_validate_fldr_get_tab_info(buf, con);
    case NMSG_CMD_FLDR_LOB_PUT:
    case NMSG_CMD_FLDR_LOB_PUT_LONG:
        return vexa_validate_fldr_lob_put(buf, con);
    case NMSG_CMD_FLDR_GET_COL_INFO:
        return vexa_validate_fldr_get_col_info(buf, con);
    case NMSG_CMD_FE_GET_FECK:
        return vexa_validate_fe_get_feck(buf);
    default:
        return kBad;
    }
}
}
