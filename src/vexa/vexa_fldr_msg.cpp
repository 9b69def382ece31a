// The loader's direct-path commands on the wire.
#include <string.h>

#include "vexa_diag.h"
#include "vexa_fldr_msg_int.h"
#include "vexa_handle.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kLobLenAll = 0xFFFFFFFFu;

bool
have_answer(const msgbuf* buf)
{
    return buf->recv != nullptr && buf->recv_len >= NMSG_HEAD_LEN;
}

uint32_t
lang_of(const vexa_cnvt_info* cnvt)
{
    return cnvt != nullptr ? cnvt->lang_id : 1;
}

uint32_t
code_of(const vexa_cnvt_info* cnvt)
{
    return cnvt != nullptr ? cnvt->local_code : 1;
}

int32_t
add(vexa_diag* diag, const vexa_cnvt_info* cnvt, int32_t code)
{
    vexa_diag_add_rec(diag, code, -1, -1, nullptr, lang_of(cnvt), code_of(cnvt));
    return -1;
}

// The server's refusal with its text, or VEXA_E_COMM_MSG when the error part is bad.
int32_t
server_error(vexa_diag* diag, const msgbuf* buf, const vexa_cnvt_info* cnvt)
{
    vexa_rd rd = vexa_rd_answer(buf);
    char err[NMSG_ERR_OUT_MAX];
    if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, err, NMSG_ERR_OUT_MAX) == 0) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    vexa_diag_add_rec(diag, nmsg_res_get_sqlcode(buf->recv), -1, -1, err, lang_of(cnvt),
                      code_of(cnvt));
    return -1;
}

// 1 when the answer is there and not a refusal, else the parser's -1 (record
// added).
int32_t
answer_head(vexa_diag* diag, const msgbuf* buf, const vexa_cnvt_info* cnvt)
{
    if (!have_answer(buf)) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(diag, buf, cnvt);
    }
    return 1;
}

// The whole body into dst, refused when it does not fit the room.
int32_t
copy_body(vexa_diag* diag, const msgbuf* buf, const vexa_cnvt_info* cnvt, uint8_t* dst,
          uint32_t room, uint32_t extra, uint32_t* len)
{
    vexa_rd rd = vexa_rd_answer(buf);
    const uint64_t n = static_cast<uint64_t>(rd.end) - rd.pos;
    if (rd.bad || n + extra > room || (n > 0 && dst == nullptr)) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    if (n > 0) {
        memcpy(dst, rd.msg + rd.pos, n);
    }
    *len = static_cast<uint32_t>(n);
    return 0;
}

// A name converted by the connection's request mode, as u16 length and bytes.
bool
write_name(vhcon_t* con, msgbuf* buf, const char* name)
{
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char area[VEXA_FLDR_NAME_AREA + 1];
    const uint32_t n = name != nullptr ? static_cast<uint32_t>(strlen(name)) : 0;
    uint32_t out = 0;
    if (n > 0 && vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(name), n, area,
                                  sizeof area, &out) != 0) {
        return false;
    }
    msgbuf_write_2bytes(buf, static_cast<uint16_t>(out));
    msgbuf_write(buf, area, out);
    return true;
}

int32_t
name_fail(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// Schema and table as every description request sends them.
int32_t
write_two_names(vhcon_t* con, msgbuf* buf, const char* schema, const char* table)
{
    if (!write_name(con, buf, schema)) {
        return name_fail(con, VEXA_E_SCHEMA_NAME);
    }
    if (!write_name(con, buf, table)) {
        return name_fail(con, VEXA_E_TABLE_NAME);
    }
    return 0;
}

int32_t
finish(msgbuf* buf)
{
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

void
set_head(msgbuf* buf, const vexa_fldr_set_vals* v, uint32_t nompp)
{
    uint8_t* h = MSGBUF_HEAD(buf);
    nmsg_req_fldr_set_identity(h, v->identity);
    nmsg_req_fldr_set_gen_log(h, v->gen_log);
    nmsg_req_fldr_set_sorted(h, v->sorted);
    nmsg_req_fldr_set_bdta_sz(h, v->bdta_sz);
    nmsg_req_fldr_set_index_opt(h, v->index_opt);
    nmsg_req_fldr_set_nompp(h, nompp);
    nmsg_req_fldr_set_charset(h, v->charset);
    nmsg_req_fldr_set_blob_from_msg(h, v->blob_from_msg);
    nmsg_req_fldr_set_buffer_size(h, v->buffer_size);
    nmsg_req_fldr_set_buffer_num(h, v->buffer_num);
    nmsg_req_fldr_set_set_id(h, v->set_id);
    nmsg_req_fldr_set_n_bldrs(h, v->n_bldrs);
}

uint32_t
resp_mode(const vhcon_t* con)
{
    return con != nullptr ? con->cnvt_resp : 0;
}

// A u16-prefixed name of at most 128 bytes inside [*pos, end).
bool
skip_name(const uint8_t* msg, uint64_t end, uint64_t* pos)
{
    if (*pos + 2 > end) {
        return false;
    }
    const uint64_t n = cpu_read_2bytes(msg + *pos);
    if (n > VEXA_FLDR_NAME_MAX || *pos + 2 + n > end) {
        return false;
    }
    *pos += 2 + n;
    return true;
}

bool
skip(uint64_t n, uint64_t end, uint64_t* pos)
{
    if (*pos + n > end) {
        return false;
    }
    *pos += n;
    return true;
}

// A u16-prefixed name of the answer converted into the client's code page at
// dst + *at, preceded by its new length.
bool
rebuild_name(vexa_rd* rd, const vexa_cnvt_info* cnvt, uint8_t* dst, uint32_t room, uint32_t* at)
{
    const uint16_t n = rd->u16();
    const uint8_t* p = rd->bytes(n);
    if (rd->bad || n > VEXA_FLDR_NAME_MAX || *at > room || room - *at < 2) {
        return false;
    }
    uint32_t out = 0;
    uint32_t cap = room - *at - 2;
    if (cap > 0xFFFFu) {
        cap = 0xFFFFu;
    }
    if (n > 0 && vexa_charset_convert(cnvt->resp_cnvt, cnvt->svr_code, cnvt->local_code, p, n,
                                      dst + *at + 2, cap, &out) != 0) {
        return false;
    }
    cpu_write_2bytes(dst + *at, static_cast<uint16_t>(out));
    *at += 2 + out;
    return true;
}

}  // namespace

extern "C" {

uint32_t
vexa_fldr_lob_head_len(const uint8_t* head)
{
    return cpu_read_4bytes(head + VEXA_FLDR_LOB_LEN_OFF) == kLobLenAll ? VEXA_FLDR_LOB_HEAD_LONG
                                                                       : VEXA_FLDR_LOB_HEAD;
}

// ---------------------------------------------------------------- 53 table info

int32_t
vexa_req_fldr_get_tab_info(vhcon_t* con, msgbuf* buf, uint8_t flag_a, const char* schema,
                           const char* table, uint16_t version, uint8_t flag_b)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_GET_TABLE_INFO, nullptr);
    nmsg_req_get_table_info_set_version(MSGBUF_HEAD(buf), version);
    if (write_two_names(con, buf, schema, table) != 0) {
        return -1;
    }
    msgbuf_write_1byte(buf, flag_a);
    msgbuf_write_1byte(buf, flag_b);
    return finish(buf);
}

int32_t
vexa_resp_fldr_get_tab_info(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                            uint16_t* n_cols, uint16_t* n_hsub, uint16_t* n_vsub, uint8_t* huge,
                            uint8_t* hashpartmap, uint8_t* dst, uint32_t room, uint32_t* len)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    uint32_t n = 0;
    if (copy_body(diag, buf, cnvt, dst, room, 0, &n) != 0) {
        return -1;
    }
    const uint8_t* msg = buf->recv;
    *n_cols = nmsg_res_fldr_get_col_num(msg);
    *n_hsub = nmsg_res_fldr_get_htab_num(msg);
    *n_vsub = nmsg_res_fldr_get_vtab_num(msg);
    *huge = nmsg_res_fldr_get_huge_type(msg);
    *hashpartmap = nmsg_res_fldr_get_hashpartmap(msg);
    *len = n;
    return 0;
}

int32_t
vexa_validate_fldr_get_tab_info(msgbuf* buf, vhcon_t* con)
{
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    const uint32_t n_cols = nmsg_res_fldr_get_col_num(msg);
    const uint32_t n_h = nmsg_res_fldr_get_htab_num(msg);
    const uint32_t n_v = nmsg_res_fldr_get_vtab_num(msg);
    if (n_h != 0 && n_v != 0) {
        return VEXA_E_COMM_MSG;
    }
    if (resp_mode(con) == 0) {
        return VEXA_W_SUCCESS;
    }
    const uint64_t end = buf->recv_len;
    const uint64_t col_tail = nmsg_res_fldr_get_msg_ver(msg) > 10 ? 9 : 8;
    uint64_t pos = NMSG_HEAD_LEN;
    for (uint32_t i = 0; i < n_cols; i++) {
        if (!skip_name(msg, end, &pos) || !skip(col_tail, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
    }
    for (uint32_t i = 0; i < n_h; i++) {
        if (!skip_name(msg, end, &pos) || !skip(14, end, &pos) || !skip(2, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
        const uint64_t k = cpu_read_2bytes(msg + pos - 2);
        if (!skip(k * 4, end, &pos) || !skip(2, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
        const uint64_t m = cpu_read_2bytes(msg + pos - 2);
        if (!skip(m * 2, end, &pos) || !skip(4, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
        const uint64_t l = cpu_read_4bytes(msg + pos - 4);
        if (!skip(l, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
    }
    for (uint32_t i = 0; i < n_v; i++) {
        if (!skip_name(msg, end, &pos) || !skip(2, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
        const uint64_t c = cpu_read_2bytes(msg + pos - 2);
        if (!skip(c * 2, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
    }
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- 122 index info

int32_t
vexa_req_fldr_get_index_info(vhcon_t* con, msgbuf* buf, const char* schema, const char* table,
                             uint8_t flag1, uint8_t flag2, uint32_t option)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_GET_INDEX_INFO, nullptr);
    if (write_two_names(con, buf, schema, table) != 0) {
        return -1;
    }
    msgbuf_write_1byte(buf, flag1);
    msgbuf_write_1byte(buf, flag2);
    msgbuf_write_4bytes(buf, option);
    return finish(buf);
}

int32_t
vexa_resp_fldr_get_index_info(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                              uint32_t* n_index, uint8_t* dst, uint32_t room, uint32_t* len)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    if (copy_body(diag, buf, cnvt, dst, room, 0, len) != 0) {
        return -1;
    }
    *n_index = nmsg_res_fldr_get_index_info(buf->recv);
    return 0;
}

// ---------------------------------------------------------------- 120 column info

int32_t
vexa_req_fldr_get_col_info(vhcon_t* con, msgbuf* buf, const char* schema, const char* table)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_GET_COL_INFO, nullptr);
    if (write_two_names(con, buf, schema, table) != 0) {
        return -1;
    }
    return finish(buf);
}

int32_t
vexa_resp_fldr_get_col_info(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt, uint8_t* dst,
                            uint32_t room, uint32_t* len)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    if (cnvt == nullptr || cnvt->resp_cnvt == 0) {
        return copy_body(diag, buf, cnvt, dst, room, 0, len);
    }
    if (dst == nullptr || room < 1) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    dst[0] = rd.u8();
    uint32_t at = 1;
    bool ok = !rd.bad && rebuild_name(&rd, cnvt, dst, room, &at) &&
              rebuild_name(&rd, cnvt, dst, room, &at);
    const uint16_t n_cols = nmsg_res_fldr_get_col_num(buf->recv);
    for (uint16_t i = 0; ok && i < n_cols; i++) {
        ok = rebuild_name(&rd, cnvt, dst, room, &at);
        const uint8_t* attr = ok ? rd.bytes(8) : nullptr;
        ok = ok && attr != nullptr && room - at >= 8;
        if (ok) {
            memcpy(dst + at, attr, 8);
            at += 8;
        }
    }
    if (!ok) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    *len = at;
    return 0;
}

int32_t
vexa_validate_fldr_get_col_info(msgbuf* buf, vhcon_t* con)
{
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    if (resp_mode(con) == 0) {
        return VEXA_W_SUCCESS;
    }
    const uint8_t* msg = buf->recv;
    const uint64_t end = buf->recv_len;
    if (nmsg_res_get_len(msg) <= 2) {
        return VEXA_E_COMM_MSG;
    }
    uint64_t pos = NMSG_HEAD_LEN + 1;
    if (!skip_name(msg, end, &pos) || !skip_name(msg, end, &pos)) {
        return VEXA_E_COMM_MSG;
    }
    const uint32_t n_cols = nmsg_res_fldr_get_col_num(msg);
    for (uint32_t i = 0; i < n_cols; i++) {
        if (!skip_name(msg, end, &pos) || !skip(8, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
    }
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- 121 column functions

int32_t
vexa_req_fldr_col_fun_info(vhcon_t* con, msgbuf* buf, const uint8_t* in, uint32_t in_len)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_COL_FUN_INFO, nullptr);
    // The caller's names carry no terminator: each is copied out to be converted.
    char names[2][VEXA_FLDR_NAME_AREA + 1];
    uint32_t pos = 2;
    for (auto& name : names) {
        if (in == nullptr || pos + 2 > in_len) {
            return name_fail(con, VEXA_E_PARAMETER_VALUE);
        }
        const uint32_t n = cpu_read_2bytes(in + pos);
        if (n > VEXA_FLDR_NAME_AREA || pos + 2 + n > in_len || memchr(in + pos + 2, 0, n)) {
            return name_fail(con, VEXA_E_PARAMETER_VALUE);
        }
        memcpy(name, in + pos + 2, n);
        name[n] = '\0';
        pos += 2 + n;
    }
    msgbuf_write_2bytes(buf, cpu_read_2bytes(in));
    if (write_two_names(con, buf, names[0], names[1]) != 0) {
        return -1;
    }
    return finish(buf);
}

int32_t
vexa_resp_fldr_col_fun_info(msgbuf* buf, const vexa_cnvt_info* cnvt, char* text, uint8_t* dst,
                            uint32_t room, uint32_t* len)
{
    text[0] = '\0';
    if (!have_answer(buf)) {
        return VEXA_E_COMM_MSG;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    const int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code < 0) {
        if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, text, NMSG_ERR_OUT_MAX) == 0) {
            return VEXA_E_COMM_MSG;
        }
        return code;
    }
    const uint32_t n = rd.end - rd.pos;
    if (rd.bad || n > room || (n > 0 && dst == nullptr)) {
        return VEXA_E_COMM_MSG;
    }
    if (n > 0) {
        memcpy(dst, rd.msg + rd.pos, n);
    }
    *len = n;
    return 0;
}

// ---------------------------------------------------------------- 112 site info

int32_t
vexa_req_fldr_get_mpp_info(vhcon_t* con, msgbuf* buf, uint8_t flag, const char* schema,
                           const char* table, uint8_t lan_mode, uint8_t load_mode)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_GET_TABLE_MPP_INFO, nullptr);
    nmsg_req_fldr_set_lan_mode(MSGBUF_HEAD(buf), lan_mode);
    nmsg_req_fldr_set_load_mode(MSGBUF_HEAD(buf), load_mode);
    if (write_two_names(con, buf, schema, table) != 0) {
        return -1;
    }
    msgbuf_write_1byte(buf, flag);
    return finish(buf);
}

int32_t
vexa_resp_fldr_get_tab_mpp_info(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                                uint8_t* dst, uint32_t room, uint32_t* len)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    uint32_t n = 0;
    if (dst == nullptr || copy_body(diag, buf, cnvt, dst, room, 2, &n) != 0) {
        return dst == nullptr ? add(diag, cnvt, VEXA_E_COMM_MSG) : -1;
    }
    cpu_write_2bytes(dst + n, nmsg_res_get_tab_mpp_info_get_raft_id(buf->recv));
    *len = n + 2;
    return 0;
}

// ---------------------------------------------------------------- set requests

int32_t
vexa_req_fldr_set2(vhcon_t* con, msgbuf* buf, const char* schema, const char* table,
                   const vexa_fldr_set_vals* vals, const char* third, uint8_t opt1,
                   uint8_t huge_flag, uint8_t opt3, uint16_t n_seq, const uint8_t* seq,
                   const uint8_t* index_blk, const uint8_t* col_blk)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_SET2, nullptr);
    set_head(buf, vals, vals->nompp | (static_cast<uint32_t>(huge_flag) << 8));
    if (write_two_names(con, buf, schema, table) != 0) {
        return -1;
    }
    if (!write_name(con, buf, third)) {
        return name_fail(con, VEXA_E_SCHEMA_NAME);
    }
    msgbuf_write_1byte(buf, opt1);
    msgbuf_write_1byte(buf, opt3);
    if (index_blk != nullptr) {
        msgbuf_write_2bytes(buf, n_seq);
        if (n_seq > 0) {
            msgbuf_write(buf, seq, static_cast<uint32_t>(n_seq) * 6);
        }
        const uint64_t e = cpu_read_4bytes(index_blk);
        const uint64_t idx_len = e * 9 + 4;
        const uint64_t col_len = col_blk != nullptr ? cpu_read_4bytes(col_blk) : 0;
        if (buf->total_len + idx_len + col_len > VEXA_MSG_MAX_LEN) {
            return VEXA_E_COMM_MSG_TOO_LONG;
        }
        msgbuf_write(buf, index_blk, static_cast<uint32_t>(idx_len));
        if (col_len > 0) {
            msgbuf_write(buf, col_blk, static_cast<uint32_t>(col_len));
        }
    }
    return finish(buf);
}

int32_t
vexa_req_fldr_set_huge_sub(vhcon_t* con, msgbuf* buf, const char* schema, const char* sub_table,
                           const vexa_fldr_set_vals* vals)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_SET_HUGE_SUB, nullptr);
    set_head(buf, vals, vals->nompp);
    if (write_two_names(con, buf, schema, sub_table) != 0) {
        return -1;
    }
    return finish(buf);
}

static int32_t
req_nset(msgbuf* buf, uint16_t cmd, uint16_t msg_ver, const uint8_t* block, uint32_t len)
{
    vexa_req_nsimple(buf, cmd, nullptr);
    nmsg_req_fldr_nset_set_msg_ver(MSGBUF_HEAD(buf), msg_ver);
    if (len > VEXA_MSG_MAX_LEN - NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG_TOO_LONG;
    }
    if (len > 0) {
        msgbuf_write(buf, block, len);
    }
    return finish(buf);
}

int32_t
vexa_req_fldr_nset(msgbuf* buf, uint16_t msg_ver, const uint8_t* block, uint32_t len)
{
    return req_nset(buf, NMSG_CMD_FLDR_NSET, msg_ver, block, len);
}

int32_t
vexa_req_fldr_nset_huge_sub(msgbuf* buf, uint16_t msg_ver, const uint8_t* block, uint32_t len)
{
    return req_nset(buf, NMSG_CMD_FLDR_NSET_HUGE_SUB, msg_ver, block, len);
}

int32_t
vexa_resp_fldr_set2(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    return rc == 1 ? 0 : rc;
}

int32_t
vexa_resp_fldr_set(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt, uint32_t* tab_id)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    *tab_id = nmsg_res_fldr_get_tab_id(buf->recv);
    return 0;
}

// ---------------------------------------------------------------- rows, clearing, identity

int32_t
vexa_req_fldr_insert(msgbuf* buf, uint32_t act_id, const uint8_t* data, uint32_t len)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_INS, nullptr);
    nmsg_req_fldr_ins_set_act_id(MSGBUF_HEAD(buf), act_id);
    if (len > VEXA_MSG_MAX_LEN - NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG_TOO_LONG;
    }
    if (len > 0) {
        msgbuf_write(buf, data, len);
    }
    return finish(buf);
}

int32_t
vexa_req_fldr_clear(msgbuf* buf, uint32_t sub_cmd)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_CLR, nullptr);
    nmsg_req_fldr_clear_set_cmd(MSGBUF_HEAD(buf), sub_cmd);
    return finish(buf);
}

int32_t
vexa_resp_fldr_clear(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt, uint32_t* count,
                     uint8_t* dst, uint32_t room, uint32_t* len)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    if (copy_body(diag, buf, cnvt, dst, room, 0, len) != 0) {
        return -1;
    }
    *count = nmsg_res_fldr_clear_get_num(buf->recv);
    return 0;
}

int32_t
vexa_req_clear_blob(msgbuf* buf, vhstmt_t* stmt)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_CLR_BLOB, stmt);
    if (stmt != nullptr) {
        const int32_t side = stmt->rs_side == 1 ? 1 : 0;
        nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, side));
        buf->svr_side = side;
    }
    return finish(buf);
}

int32_t
vexa_req_fldr_fresh_identity(vhcon_t* con, msgbuf* buf, const char* schema, const char* table,
                             int64_t value)
{
    vexa_req_nsimple(buf, NMSG_CMD_FLDR_FRESH_IDENTITY, nullptr);
    if (write_two_names(con, buf, schema, table) != 0) {
        return -1;
    }
    msgbuf_write_8bytes(buf, static_cast<uint64_t>(value));
    return finish(buf);
}

// ---------------------------------------------------------------- 62/63 LOB pieces

int32_t
vexa_req_fldr_lob_put(msgbuf* buf, const char* schema, const char* table, uint16_t col,
                      const uint8_t* head, uint8_t flag, const uint8_t* data, uint32_t len)
{
    const uint32_t field = cpu_read_4bytes(head + VEXA_FLDR_LOB_LEN_OFF);
    const bool long_cmd = field == kLobLenAll || static_cast<uint32_t>(field + len) > 0x7FFFFFFFu;
    vexa_req_nsimple(buf, long_cmd ? NMSG_CMD_FLDR_LOB_PUT_LONG : NMSG_CMD_FLDR_LOB_PUT, nullptr);
    const uint32_t ns = schema != nullptr ? static_cast<uint32_t>(strlen(schema)) : 0;
    const uint32_t nt = table != nullptr ? static_cast<uint32_t>(strlen(table)) : 0;
    if (static_cast<uint64_t>(len) + ns + nt + 128 > VEXA_MSG_MAX_LEN) {
        return VEXA_E_COMM_MSG_TOO_LONG;
    }
    msgbuf_write_text(buf, schema, ns);
    msgbuf_write_text(buf, table, nt);
    msgbuf_write_2bytes(buf, col);
    msgbuf_write(buf, head, vexa_fldr_lob_head_len(head));
    msgbuf_write_1byte(buf, flag);
    msgbuf_write_4bytes(buf, len);
    if (len > 0) {
        msgbuf_write(buf, data, len);
    }
    return finish(buf);
}

int32_t
vexa_resp_fldr_lob_put(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt, uint8_t* head)
{
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    if (!rd.has(13)) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    const uint32_t n = vexa_fldr_lob_head_len(rd.msg + rd.pos);
    const uint8_t* p = rd.bytes(n);
    if (p == nullptr) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    memcpy(head, p, n);
    return 0;
}

int32_t
vexa_validate_fldr_lob_put(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint64_t body = nmsg_res_get_len(buf->recv);
    if (body < 13) {
        return VEXA_E_COMM_MSG;
    }
    return body >= vexa_fldr_lob_head_len(buf->recv + NMSG_HEAD_LEN) ? VEXA_W_SUCCESS
                                                                     : VEXA_E_COMM_MSG;
}

// ---------------------------------------------------------------- 23 fast-insert check

int32_t
vexa_resp_check_tab_fast_ins(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                             int32_t* result, char* schema, char* table, uint16_t* n_cols,
                             uint16_t* cols)
{
    *result = 0;
    // A refusal carries the error part where the names would be: it is reported,
    // never read as names.
    int32_t rc = answer_head(diag, buf, cnvt);
    if (rc != 1) {
        return rc;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    const uint32_t r = rd.u32();
    if (rd.bad) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    if (r != 1) {
        return 0;
    }
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    const uint8_t* s = rd.text4(VEXA_FLDR_NAME_MAX, &n1);
    const uint8_t* t = rd.text4(VEXA_FLDR_NAME_MAX, &n2);
    const uint16_t k = rd.u16();
    const uint8_t* c = rd.bytes(static_cast<uint32_t>(k) * 2);
    if (rd.bad || k > *n_cols) {
        return add(diag, cnvt, VEXA_E_COMM_MSG);
    }
    memcpy(schema, s, n1);
    schema[n1] = '\0';
    memcpy(table, t, n2);
    table[n2] = '\0';
    for (uint16_t i = 0; i < k; i++) {
        cols[i] = cpu_read_2bytes(c + 2 * i);
    }
    *n_cols = k;
    *result = 1;
    return 0;
}

int32_t
vexa_validate_check_tab_fast_ins(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc == VEXA_W_SUCCESS) {
        return VEXA_E_COMM_MSG;  // a refusal is not an answer of this command
    }
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    const uint64_t end = buf->recv_len;
    if (nmsg_res_get_len(msg) < 4) {
        return VEXA_E_COMM_MSG;
    }
    if (cpu_read_4bytes(msg + NMSG_HEAD_LEN) == 0) {
        return VEXA_W_SUCCESS;
    }
    uint64_t pos = NMSG_HEAD_LEN + 4;
    for (int i = 0; i < 2; i++) {
        if (!skip(4, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
        const uint64_t n = cpu_read_4bytes(msg + pos - 4);
        if (n > VEXA_FLDR_NAME_MAX || !skip(n, end, &pos)) {
            return VEXA_E_COMM_MSG;
        }
    }
    if (!skip(2, end, &pos)) {
        return VEXA_E_COMM_MSG;
    }
    const uint64_t k = cpu_read_2bytes(msg + pos - 2);
    return skip(k * 2, end, &pos) ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

}  // extern "C"
