// Statement-data commands: data at execution in pieces (PUT_DATA, PUT_DATA2), the
// pre-execute announcement of parameters, the cursor name, piecewise and array
// reads of long column values (GET_DATA, GET_DATA_ARR), and the checks of the
// MORE_RESULT and EXPLAIN answers.
#include <stdlib.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_exec_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_login_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/imem.h"
#include "vexa_msg_codes.h"

namespace {

// A name of up to 512 bytes is converted in this area on the stack, since 512 x 4 = 2048 leaves
// four output bytes for each input byte. A name of 513 bytes goes to the heap with 513 x 4 + 1 =
// 2053 bytes. The two constants must change together.
constexpr uint32_t kCurNameArea = 2048;
constexpr uint32_t kCurNameInlineMax = 512;
constexpr int32_t kNoMoreResults = 111;
constexpr uint16_t kFcExplain = 18;
// A plan this long could not be given its 4 x n + 1 bytes of converted text.
constexpr uint32_t kPlanMax = 1u << 30;

// Header of a request that names its statement on the side of its result.
void
begin(msgbuf* buf, uint16_t cmd, vhstmt_t* stmt)
{
    vexa_req_nsimple(buf, cmd, stmt);
    // The statement id differs by server side, so it is taken for the side that holds the result;
    // any rs_side other than 1 counts as side 0. The exchange must then go to that same side, as
    // vexa_explain_exchange arranges through svr_side.
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, stmt->rs_side == 1 ? 1 : 0));
}

// Closes a request once its body is complete. The builders don't test single writes; a failure
// kept in buf->status comes out here, once, as the builder's result.
int32_t
finish(msgbuf* buf)
{
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

// Turns a negative server answer into one diagnostic record and -1. The record carries the
// server's own code and text, or VEXA_E_COMM_MSG when the text can't be read out of the answer. It
// reads buf->recv unchecked, so have_answer must have held before.
int32_t
server_error(vexa_diag* diag, const msgbuf* buf, const vexa_cnvt_info* cnvt)
{
    char err[NMSG_ERR_OUT_MAX];
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, err, sizeof(err)) == 0) {
        vexa_diag_add_rec(diag, VEXA_E_COMM_MSG, -1, -1, nullptr, cnvt->lang_id, cnvt->local_code);
    } else {
        vexa_diag_add_rec(diag, nmsg_res_get_sqlcode(buf->recv), -1, -1, err, cnvt->lang_id,
                          cnvt->local_code);
    }
    return -1;
}

int32_t
bad_answer(vexa_diag* diag, const vexa_cnvt_info* cnvt)
{
    vexa_diag_add_rec(diag, VEXA_E_COMM_MSG, -1, -1, nullptr, cnvt->lang_id, cnvt->local_code);
    return -1;
}

// Holds only when a whole message header has arrived. The response readers ask this before they
// touch the sqlcode or any other header field.
bool
have_answer(const msgbuf* buf)
{
    return buf->recv != nullptr && buf->recv_len >= NMSG_HEAD_LEN;
}

}  // namespace

extern "C" {

void
vexa_put_data_set_head(msgbuf* buf, uint16_t para_index)
{
    nmsg_req_putdata_set_para_index(MSGBUF_HEAD(buf), para_index);
}

void
vexa_pre_exec_set_head(msgbuf* buf, uint16_t param_num)
{
    nmsg_req_preexec_set_param_num(MSGBUF_HEAD(buf), param_num);
}

// The body is the byte count, the character count, then the bytes. An empty piece still sends both
// counts, and data may then be null because it isn't touched.
int32_t
vexa_req_put_data(msgbuf* buf, vhstmt_t* stmt, const uint8_t* data, uint32_t len, uint32_t n_chars,
                  uint16_t para_index)
{
    begin(buf, NMSG_CMD_PUT_DATA, stmt);
    vexa_put_data_set_head(buf, para_index);
    msgbuf_write_4bytes(buf, len);
    msgbuf_write_4bytes(buf, n_chars);
    if (len != 0) {
        msgbuf_write(buf, data, len);
    }
    return finish(buf);
}

int32_t
vexa_req_put_data2(msgbuf* buf, vhstmt_t* stmt, const uint8_t* data, uint32_t len, uint32_t n_chars,
                   uint16_t para_index, const uint8_t* dhead)
{
    begin(buf, NMSG_CMD_PUT_DATA2, stmt);
    vexa_put_data_set_head(buf, para_index);
    // The length of the LOB head follows from its first byte, so dhead must point to a complete
    // head. It goes in front of the two counts; the rest of the body is as in vexa_req_put_data.
    msgbuf_write(buf, dhead, VEXA_LOB_DHEAD_LEN(dhead[0]));
    msgbuf_write_4bytes(buf, len);
    msgbuf_write_4bytes(buf, n_chars);
    if (len != 0) {
        msgbuf_write(buf, data, len);
    }
    return finish(buf);
}

// Hands back the LOB head from the answer, for use with the next piece. No size comes with out, so
// the caller must provide room for the longest head VEXA_LOB_DHEAD_LEN can yield. On -1 out is
// unchanged and a diagnostic record has been added.
int32_t
vexa_resp_put_data2(vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt, uint8_t* out)
{
    if (!have_answer(buf)) {
        return bad_answer(diag, cnvt);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(diag, buf, cnvt);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    // One byte must be there before the length can be worked out from it. That byte is only peeked
    // at, so rd.bytes then takes the head from its start, and fails if the head runs past the
    // answer.
    if (!rd.has(1)) {
        return bad_answer(diag, cnvt);
    }
    const uint8_t* head = rd.bytes(VEXA_LOB_DHEAD_LEN(rd.msg[rd.pos]));
    if (head == nullptr) {
        return bad_answer(diag, cnvt);
    }
    memcpy(out, head, VEXA_LOB_DHEAD_LEN(head[0]));
    return 0;
}

int32_t
vexa_validate_put_data2(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    uint32_t n = nmsg_res_get_len(buf->recv);
    if (n < 1) {
        return VEXA_E_COMM_MSG;
    }
    return n >= VEXA_LOB_DHEAD_LEN(buf->recv[NMSG_HEAD_LEN]) ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

// Unlike the other request builders here, which return their code, this one adds the diagnostic
// record itself and returns -1, so a caller must not add a second one.
int32_t
vexa_req_pre_exec(msgbuf* buf, vhstmt_t* stmt)
{
    begin(buf, NMSG_CMD_PRE_EXEC, stmt);
    vexa_pre_exec_set_head(buf, vexa_get_all_param_count(stmt));
    int32_t rc = vexa_fill_param_info_if_necessary(buf, stmt);
    if (rc >= 0) {
        rc = finish(buf);
    }
    if (rc < 0) {
        vexa_diag_add_rec(&stmt->diag, rc, -1, -1, nullptr, stmt->con->lang_id,
                          stmt->con->local_code);
        return -1;
    }
    return rc;
}

int32_t
vexa_req_set_cur_name(msgbuf* buf, vhstmt_t* stmt, const char* name, uint32_t name_len,
                      uint32_t value)
{
    vhcon_t* con = stmt->con;
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    // The name is in the statement's character set, which can differ from the connection's, so the
    // mode set by vexa_con_get_cnvt is replaced. Modes 1 to 3 convert; with any other the name
    // goes out as it is.
    cnvt.req_cnvt = static_cast<uint8_t>(vexa_get_cnvt_mode(stmt->local_code, con->svr_code));
    const auto* src = reinterpret_cast<const uint8_t*>(name);
    const bool convert = cnvt.req_cnvt >= 1 && cnvt.req_cnvt <= 3;
    char area[kCurNameArea];
    char* work = area;
    uint32_t cap = kCurNameArea;
    if (convert && name_len > kCurNameInlineMax) {
        // Computed in 64 bits because the product can pass 32: a length of 1073741824 gives
        // 4294967297, which would wrap to 1. Such a length is refused as out of memory.
        uint64_t want = static_cast<uint64_t>(name_len) * 4 + 1;
        work = want <= UINT32_MAX ? static_cast<char*>(malloc(want)) : nullptr;
        if (work == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        cap = static_cast<uint32_t>(want);
    }
    // Frees the heap area on every return below, including the failed conversion, and leaves the
    // stack area alone. It has to outlive the write of the name, because out may point into that
    // area.
    struct Release {
        char* p;
        char* inline_area;
        ~Release()
        {
            if (p != inline_area) {
                free(p);
            }
        }
    } release{work, area};
    const uint8_t* out = src;
    uint32_t out_len = name_len;
    if (convert) {
        int32_t rc = vexa_msg_cvt_req(&cnvt, src, name_len, work, cap, &out_len);
        // 101 is positive but counts as a failed conversion too, so a test for negative codes
        // alone would send a damaged name. The request is begun only after this point, so a
        // failure writes nothing into buf.
        if (rc < 0 || rc == 101) {
            return cnvt.req_cnvt == 1 ? VEXA_E_UTF_BROKEN : VEXA_E_STR_BROKEN;
        }
        out = reinterpret_cast<const uint8_t*>(work);
    }
    begin(buf, NMSG_CMD_CURSOR_SET_NAME, stmt);
    msgbuf_write(buf, out, out_len);
    // name_len doesn't count a terminator; the zero byte written here marks the end of the name,
    // and value follows it.
    msgbuf_write_1byte(buf, 0);
    msgbuf_write_4bytes(buf, value);
    return finish(buf);
}

int32_t
vexa_req_get_data(msgbuf* buf, const vexa_lob_info* lob, vhstmt_t* stmt, uint8_t mode,
                  uint32_t want)
{
    begin(buf, NMSG_CMD_GET_DATA, stmt);
    msgbuf_write_1byte(buf, mode);
    msgbuf_write_4bytes(buf, lob->table_id);
    msgbuf_write_2bytes(buf, lob->col_id);
    msgbuf_write_8bytes(buf, static_cast<uint64_t>(lob->blob_id));
    msgbuf_write_2bytes(buf, lob->group_id);
    msgbuf_write_2bytes(buf, lob->file_id);
    msgbuf_write_4bytes(buf, lob->page_no);
    // The current file, page and offset are what vexa_resp_get_data stored from the previous
    // answer, so repeated calls with the same lob walk through the value piece by piece.
    msgbuf_write_2bytes(buf, lob->cur_file);
    msgbuf_write_4bytes(buf, lob->cur_page);
    // Only the low 16 bits fit the field: an offset of 0x12345 is sent as 0x2345.
    msgbuf_write_2bytes(buf, static_cast<uint16_t>(lob->cur_offset));
    msgbuf_write_4bytes(buf, want);
    return finish(buf);
}

// Copies one piece into dst and moves the read position in lob. Both lob and n are written only on
// success, so after -1 the position is still that of the last good piece.
int32_t
vexa_resp_get_data(vexa_diag* diag, vexa_lob_info* lob, msgbuf* buf, uint8_t* dst, uint32_t room,
                   uint32_t* n, const vexa_cnvt_info* cnvt)
{
    if (!have_answer(buf)) {
        return bad_answer(diag, cnvt);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(diag, buf, cnvt);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    uint8_t over = rd.u8();
    uint32_t len = rd.u32();
    uint16_t cur_file = rd.u16();
    uint32_t cur_page = rd.u32();
    uint16_t pos = rd.u16();
    const uint8_t* data = rd.bad ? nullptr : rd.bytes(len);
    // A piece that runs past the answer or is larger than room is refused whole, never cut, before
    // dst is touched.
    if (data == nullptr || len > room) {
        return bad_answer(diag, cnvt);
    }
    if (len != 0) {
        memcpy(dst, data, len);
    }
    lob->read_over = over;
    lob->cur_file = cur_file;
    lob->cur_page = cur_page;
    lob->cur_offset = pos;
    *n = len;
    return 0;
}

int32_t
vexa_validate_get_data(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    uint64_t body = nmsg_res_get_len(buf->recv);
    if (body < NMSG_GET_DATA_RES_HEAD) {
        return VEXA_E_COMM_MSG;
    }
    // The length stands one byte into the body, behind the read-over flag. The sum below is made
    // in 64 bits, so a length near 4294967295 can't wrap and pass.
    uint64_t n = cpu_read_4bytes(buf->recv + NMSG_HEAD_LEN + 1);
    return body >= NMSG_GET_DATA_RES_HEAD + n ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

// The order of refs matters: the answer names no row or column, so vexa_resp_get_data_arr must get
// the same array to match its values to their places.
int32_t
vexa_req_get_data_arr(msgbuf* buf, uint16_t n, const vexa_simple_outrow_lob_info* refs,
                      vhstmt_t* stmt, uint32_t size_limit)
{
    begin(buf, NMSG_CMD_GET_DATA_ARR, stmt);
    nmsg_req_get_data_arr_set_msg_sz(MSGBUF_HEAD(buf), size_limit);
    nmsg_req_get_data_arr_set_num(MSGBUF_HEAD(buf), n);
    for (uint16_t i = 0; i < n; i++) {
        const vexa_simple_outrow_lob_info& e = refs[i];
        msgbuf_write_1byte(buf, e.clob);
        msgbuf_write_4bytes(buf, e.table_id);
        msgbuf_write_2bytes(buf, e.col_id);
        msgbuf_write_8bytes(buf, e.blob_id);
        msgbuf_write_2bytes(buf, e.group_id);
        msgbuf_write_2bytes(buf, e.file_id);
        msgbuf_write_4bytes(buf, e.page_no);
    }
    return finish(buf);
}

// Stores the values in the LOB set of the statement's cursor, which must exist already. The server
// may answer fewer than asked: with n 10 and 4 values, refs[0] to refs[3] are filled and the other
// six are not. On any failure while filling, the whole set of elements is released, so no partly
// filled set stays behind.
int32_t
vexa_resp_get_data_arr(msgbuf* buf, vhstmt_t* stmt, uint16_t n,
                       const vexa_simple_outrow_lob_info* refs)
{
    vhcon_t* con = stmt->con;
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    if (!have_answer(buf)) {
        return bad_answer(&stmt->diag, &cnvt);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(&stmt->diag, buf, &cnvt);
    }
    vexa_lob_rs* set = stmt->cursor != nullptr ? stmt->cursor->lob_rs : nullptr;
    // Read as signed, so a count of 0xFFFF becomes -1 and is refused. The upper bound n keeps
    // refs[i] inside the caller's array.
    const auto k = static_cast<int16_t>(nmsg_res_get_data_arr_get_num(buf->recv));
    if (set == nullptr || k < 0 || static_cast<uint16_t>(k) > n) {
        return bad_answer(&stmt->diag, &cnvt);
    }
    if (vexa_create_lob_rs_elmts(set, static_cast<uint32_t>(k)) < 0) {
        vexa_diag_add_rec(&stmt->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, cnvt.lang_id,
                          cnvt.local_code);
        return -1;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    for (int16_t i = 0; i < k; i++) {
        const uint32_t len = rd.u32();
        const uint8_t* data = rd.bad ? nullptr : rd.bytes(len);
        if (data == nullptr) {
            vexa_free_lob_rs_elmts(set);
            return bad_answer(&stmt->diag, &cnvt);
        }
        vexa_lob_rs_elmt& e = set->elements[i];
        // A value of zero bytes still gets a block, so that data is never null for
        // a filled element.
        e.data = static_cast<uint8_t*>(
            di_malloc(&vexa_mem_mgmt, len == 0 ? 1 : len, __FILE__, __LINE__));
        if (e.data == nullptr) {
            vexa_free_lob_rs_elmts(set);
            vexa_diag_add_rec(&stmt->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, cnvt.lang_id,
                              cnvt.local_code);
            return -1;
        }
        if (len != 0) {
            memcpy(e.data, data, len);
        }
        e.length = len;
        e.row = refs[i].row;
        e.col = refs[i].col;
    }
    return 0;
}

int32_t
vexa_validate_get_data_arr(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    const auto k = static_cast<int16_t>(nmsg_res_get_data_arr_get_num(msg));
    // The validator isn't told how many values were asked for, so it takes the bound from the
    // request header, which must still be intact in the same buffer.
    const uint16_t asked = cpu_read_2bytes(MSGBUF_HEAD(buf) + 24);
    if (k < 0 || static_cast<uint16_t>(k) > asked) {
        return VEXA_E_COMM_MSG;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    // Walks every value, as each length is known only after the one before it. Two values of 5 and
    // 3 bytes need 4 + 5 + 4 + 3 = 16 body bytes.
    for (int16_t i = 0; i < k; i++) {
        uint32_t n = rd.u32();
        if (rd.bad || rd.bytes(n) == nullptr) {
            return VEXA_E_COMM_MSG;
        }
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_more_result(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    // An answer that reports no further result ends here, before the checks that apply to a result
    // only.
    if (nmsg_res_get_sqlcode(msg) == kNoMoreResults) {
        return VEXA_W_SUCCESS;
    }
    if (nmsg_res_execute_get_param_num(msg) != 0 || nmsg_res_execute_get_print_length(msg) != 0) {
        return VEXA_E_COMM_MSG;
    }
    uint16_t fc = vexa_sqlret2fcode(nmsg_res_execute_get_ret_type(msg));
    if (fc != 1 && fc != 28) {
        return VEXA_E_COMM_MSG;
    }
    // Without columns there is no row data to check; otherwise the row buffer check starts right
    // behind the header.
    if (nmsg_res_execute_get_col_num(msg) == 0) {
        return VEXA_W_SUCCESS;
    }
    return vexa_validate_resp_rs_rowbuf(buf->stmt, msg, buf->recv_len, NMSG_HEAD_LEN);
}

int32_t
vexa_validate_get_explain(msgbuf* buf, vhcon_t* con)
{
    (void)con;
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG;
    }
    // The return type is tested before the general head check, so an answer of another kind is
    // always VEXA_E_COMM_MSG. That is why the header length is tested separately above.
    if (vexa_sqlret2fcode(nmsg_res_execute_get_ret_type(buf->recv)) != kFcExplain) {
        return VEXA_E_COMM_MSG;
    }
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    uint64_t body = nmsg_res_get_len(buf->recv);
    if (body < 4) {
        return VEXA_E_COMM_MSG;
    }
    uint64_t n = cpu_read_4bytes(buf->recv + NMSG_HEAD_LEN);
    return body >= 4 + n ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

int32_t
vexa_resp_get_explain(vhstmt_t* stmt, msgbuf* buf)
{
    vhcon_t* con = stmt->con;
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    if (!have_answer(buf)) {
        return bad_answer(&stmt->diag, &cnvt);
    }
    // Set before the error test, so that a failed explain also leaves its function code in the
    // diagnostics.
    stmt->diag.dfc = vexa_sqlret2fcode(nmsg_res_execute_get_ret_type(buf->recv));
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(&stmt->diag, buf, &cnvt);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    uint32_t n = rd.u32();
    if (rd.bad || n >= kPlanMax) {
        return bad_answer(&stmt->diag, &cnvt);
    }
    const uint8_t* text = rd.bytes(n);
    if (text == nullptr) {
        return bad_answer(&stmt->diag, &cnvt);
    }
    // The bound on n keeps this in 32 bits: the largest n, 1073741823, gives 4294967293. The
    // conversion gets cap - 1, which leaves the last byte for the terminator.
    const uint32_t cap = 4 * n + 1;
    auto* out = static_cast<char*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (out == nullptr) {
        vexa_diag_add_rec(&stmt->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, cnvt.lang_id,
                          cnvt.local_code);
        return -1;
    }
    uint32_t len = 0;
    const uint32_t mode = cnvt.resp_cnvt;
    if (mode == 1 || mode == 2 || mode == 4) {
        int32_t rc = vexa_charset_convert(mode, cnvt.svr_code, cnvt.local_code, text, n,
                                          reinterpret_cast<uint8_t*>(out), cap - 1, &len);
        if (rc < 0) {
            di_free(&vexa_mem_mgmt, out);
            vexa_diag_add_rec(&stmt->diag, VEXA_E_STR_BROKEN, -1, -1, nullptr, cnvt.lang_id,
                              cnvt.local_code);
            return -1;
        }
    } else {
        memcpy(out, text, n);
        len = n;
    }
    out[len] = '\0';
    // The old plan is released only once the new text is complete, so every failure above leaves
    // it in place. The diagnostic area then owns the new block.
    if (stmt->diag.explain != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->diag.explain);
    }
    stmt->diag.explain = out;
    return 0;
}

int32_t
vexa_explain_exchange(vhstmt_t* stmt)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        vexa_diag_add_rec(&stmt->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    begin(buf, NMSG_CMD_EXPLAIN, stmt);
    msgbuf_set_nlen(buf);
    // Must follow the same rule as begin, or the statement id would reach the other server.
    buf->svr_side = stmt->rs_side == 1 ? 1 : 0;
    int32_t rc = vexa_msg(con, buf);
    if (rc < 0) {
        vexa_diag_add_rec(&stmt->diag, rc, -1, -1, nullptr, con->lang_id, con->local_code);
        rc = -1;
    } else {
        rc = vexa_resp_get_explain(stmt, buf);
    }
    // Released on both paths, and only after vexa_resp_get_explain has copied the plan out of the
    // answer.
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

}  // extern "C"
