// Answers of the LOB commands and of the BFILE read, and their checks. A parser
// reads every field before it stores one, so a short or lying answer leaves the
// locator as it was.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_lob_msg_int.h"
#include "vexa_msg.h"
#include "vexa_msg_codes.h"

namespace {

// Positive, so it passes the test for negative codes. The read parsers return it to the caller as
// it is, and no diagnostic record is added.
constexpr int32_t kNoData = 100;

// Non-zero when the given side sends LOB lengths in 8 bytes, 0 when in 4. Any side but 0 means
// slot 1. If that slot is empty the primary's flag decides, and with no connection or no server
// block the short form is assumed.
int32_t
long_flag(const vhcon_t* con, int32_t side)
{
    if (con == nullptr) {
        return 0;
    }
    const vexa_con_svr_info* svr = con->svr[side == 0 ? 0 : 1];
    if (svr == nullptr) {
        svr = con->svr[0];
    }
    return svr != nullptr ? svr->key.llob_flag : 0;
}

// The answer's negative code with its text, or VEXA_E_COMM_MSG when even the
// error part is malformed.
int32_t
server_error(vexa_diag* diag, vhcon_t* con, const msgbuf* buf)
{
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char err[NMSG_ERR_OUT_MAX];
    vexa_rd rd = vexa_rd_answer(buf);
    // The frame is tested first, because rd.end is the limit for reading the error part and means
    // nothing when the frame is bad.
    if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, &cnvt, err, sizeof(err)) == 0) {
        vexa_diag_add_rec(diag, VEXA_E_COMM_MSG, -1, -1, nullptr, con->lang_id, con->local_code);
    } else {
        vexa_diag_add_rec(diag, nmsg_res_get_sqlcode(buf->recv), -1, -1, err, con->lang_id,
                          con->local_code);
    }
    return -1;
}

int32_t
bad_answer(vexa_diag* diag, const vhcon_t* con)
{
    vexa_diag_add_rec(diag, VEXA_E_COMM_MSG, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// The parsers call this before anything else: the code and the other header fields may be read
// only once a whole header has arrived.
bool
have_answer(const msgbuf* buf)
{
    return buf->recv != nullptr && buf->recv_len >= NMSG_HEAD_LEN;
}

// In the short form 0xFFFFFFFF means -1 and must not be widened to 4294967295; in the long form
// the cast of an all-ones value gives -1 by itself. A short body shows only in rd.bad, so the
// caller has to test that before it uses the result.
int64_t
read_lob_len(vexa_rd& rd, int32_t llob)
{
    if (llob) {
        return static_cast<int64_t>(rd.u64());
    }
    uint32_t v = rd.u32();
    return v == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(v);
}

// The frame and the error form; 0 when the body is the caller's to check.
int32_t
head_check(const msgbuf* buf)
{
    return vexa_validate_answer_head(buf);
}

// Length of the body as the header states it, header not included. Ask for it only after
// head_check has passed.
uint32_t
body_len(const msgbuf* buf)
{
    return nmsg_res_get_len(buf->recv);
}

}  // namespace

extern "C" {

int32_t
vexa_resp_get_lob_len(vhloblctr_t* lob, msgbuf* buf)
{
    vhcon_t* con = lob->con;
    if (!have_answer(buf)) {
        return bad_answer(&lob->diag, con);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(&lob->diag, con, buf);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    // The width follows the side the locator lives on, not the side noted in the message buffer.
    int64_t len = read_lob_len(rd, long_flag(con, lob->svr_side));
    if (rd.bad) {
        return bad_answer(&lob->diag, con);
    }
    lob->info.total_len = len;
    return 0;
}

int32_t
vexa_validate_get_lob_len(msgbuf* buf, vhcon_t* con)
{
    int32_t rc = head_check(buf);
    if (rc != 0) {
        return rc;
    }
    // This is a lower bound only: a body longer than the length field still passes.
    return body_len(buf) >= (long_flag(con, buf->svr_side) ? 8u : 4u) ? VEXA_W_SUCCESS
                                                                      : VEXA_E_COMM_MSG;
}

// Returns 0 with a piece stored, 100 when there is no data, -1 on error. In the last two cases the
// locator's info is untouched and *count stays -1.
int32_t
vexa_resp_read_lob(vhloblctr_t* lob, msgbuf* buf, int32_t* count)
{
    vhcon_t* con = lob->con;
    *count = -1;
    if (!have_answer(buf)) {
        return bad_answer(&lob->diag, con);
    }
    int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code < 0) {
        return server_error(&lob->diag, con, buf);
    }
    if (code == kNoData) {
        return kNoData;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    uint8_t over = rd.u8();
    uint32_t n = rd.u32();
    uint16_t cur_file = rd.u16();
    uint32_t cur_page = rd.u32();
    int64_t len = read_lob_len(rd, long_flag(con, lob->svr_side));
    // The piece length comes from the server, so it is held to the limit before it is used to copy
    // into inrow_data.
    if (rd.bad || n > VEXA_LOB_PIECE_MAX) {
        return bad_answer(&lob->diag, con);
    }
    const uint8_t* data = rd.bytes(n);
    if (data == nullptr) {
        return bad_answer(&lob->diag, con);
    }
    int32_t more = -1;
    // The last four bytes are optional. An answer that stops after the piece is still good and
    // leaves *count at -1.
    if (rd.has(4)) {
        more = static_cast<int32_t>(rd.u32());
    }
    vexa_lob_info& li = lob->info;
    li.read_over = over;
    li.inrow_len = n;
    li.cur_file = cur_file;
    li.cur_page = cur_page;
    li.total_len = len;
    if (n != 0) {
        memcpy(li.inrow_data, data, n);
    }
    *count = more;
    return 0;
}

// Copies the piece into the caller's buffer of room bytes. On an error dst and the three results
// are not written; without data the lengths become 0 and *end becomes 1.
int32_t
vexa_resp_read_bfile(vhbfile_t* bfile, msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                     uint32_t* len2, uint8_t* end)
{
    vhcon_t* con = bfile->con;
    if (!have_answer(buf)) {
        return bad_answer(&bfile->diag, con);
    }
    int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code < 0) {
        return server_error(&bfile->diag, con, buf);
    }
    if (code == kNoData) {
        *end = 1;
        *len = 0;
        *len2 = 0;
        return kNoData;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    uint8_t flag = rd.u8();
    uint32_t n = rd.u32();
    const uint8_t* data = rd.bad ? nullptr : rd.bytes(n);
    // A piece larger than the buffer is refused whole, not cut, since the caller could not tell
    // that bytes were lost.
    if (data == nullptr || n > room) {
        return bad_answer(&bfile->diag, con);
    }
    if (n != 0) {
        memcpy(dst, data, n);
    }
    *end = flag;
    *len = n;
    *len2 = n;
    return 0;
}

int32_t
vexa_validate_lob_read(msgbuf* buf, vhcon_t* con)
{
    int32_t rc = head_check(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    if (nmsg_res_get_sqlcode(msg) == kNoData) {
        return VEXA_W_SUCCESS;
    }
    const uint64_t total = buf->recv_len;
    // The two kinds of read have different answer layouts, so the kind is taken from the request
    // field before the body is measured.
    if (nmsg_req_get_lob_data_get_type(MSGBUF_HEAD(buf)) == NMSG_LOB_DATA_BFILE) {
        if (body_len(buf) < 5) {
            return VEXA_E_COMM_MSG;
        }
        // One flag byte and a four-byte length make the 5. With n held in 64 bits the sum 5 + n
        // cannot wrap.
        uint64_t n = cpu_read_4bytes(msg + NMSG_HEAD_LEN + 1);
        return body_len(buf) >= 5 + n ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
    }
    const uint64_t l = long_flag(con, buf->svr_side) ? 8 : 4;
    if (total < 75) {
        return VEXA_E_COMM_MSG;
    }
    // Offset of the piece in the message: 79 with short lengths, 83 with long ones.
    const uint64_t p = 75 + l;
    if (p > total) {
        return VEXA_E_COMM_MSG;
    }
    const uint64_t n = cpu_read_4bytes(msg + NMSG_HEAD_LEN + 1);
    if (n > VEXA_LOB_PIECE_MAX || p + n > total) {
        return VEXA_E_COMM_MSG;
    }
    // The message must end exactly after the piece or after the optional four bytes. With short
    // lengths and n = 100 only totals of 179 and 183 pass.
    return total == p + n || total == p + n + 4 ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

int32_t
vexa_resp_lob_write(vhloblctr_t* lob, msgbuf* buf, uint32_t* written)
{
    vhcon_t* con = lob->con;
    if (!have_answer(buf)) {
        return bad_answer(&lob->diag, con);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(&lob->diag, con, buf);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    uint32_t n = rd.u32();
    uint64_t blob = rd.u64();
    uint16_t group = rd.u16();
    uint16_t file = rd.u16();
    uint32_t page = rd.u32();
    uint16_t cur_file = rd.u16();
    uint32_t cur_page = rd.u32();
    // The length is the last field and the only one whose width varies; the fields before it take
    // 26 bytes.
    int64_t len = read_lob_len(rd, long_flag(con, 0));
    if (rd.bad) {
        return bad_answer(&lob->diag, con);
    }
    vexa_lob_info& li = lob->info;
    li.blob_id = static_cast<int64_t>(blob);
    li.group_id = group;
    li.file_id = file;
    li.page_no = page;
    li.cur_file = cur_file;
    li.cur_page = cur_page;
    li.total_len = len;
    // A group of 0xFFFF gives row_flag 1, any other group gives 2.
    li.row_flag = group == 0xFFFF ? 1 : 2;
    li.cur_offset = 0;
    *written = n;
    return 0;
}

int32_t
vexa_validate_lob_write(msgbuf* buf, vhcon_t* con)
{
    int32_t rc = head_check(buf);
    if (rc != 0) {
        return rc;
    }
    // 4 + 8 + 2 + 2 + 4 + 2 + 4 = 26 bytes, plus a length of 8 or 4. Keep these sums in step with
    // the reads in vexa_resp_lob_write.
    return body_len(buf) >= (long_flag(con, buf->svr_side) ? 34u : 30u) ? VEXA_W_SUCCESS
                                                                        : VEXA_E_COMM_MSG;
}

int32_t
vexa_resp_lob_trunc(vhloblctr_t* lob, msgbuf* buf, int64_t* new_len)
{
    vhcon_t* con = lob->con;
    if (!have_answer(buf)) {
        return bad_answer(&lob->diag, con);
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        return server_error(&lob->diag, con, buf);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    // Here the length comes first and the id after it, so a wrong width would shift the id too.
    int64_t len = read_lob_len(rd, long_flag(con, 0));
    uint64_t blob = rd.u64();
    if (rd.bad) {
        return bad_answer(&lob->diag, con);
    }
    vexa_lob_info& li = lob->info;
    li.blob_id = static_cast<int64_t>(blob);
    // The current position goes back to the locator's own file and page, as the old one may lie
    // past the new end.
    li.cur_file = li.file_id;
    li.cur_page = li.page_no;
    li.cur_offset = 0;
    // The value is now as long as the server says, and that is known without
    // asking again.
    li.total_len = len;
    lob->len_known = 1;
    *new_len = len;
    return 0;
}

int32_t
vexa_validate_lob_trunc(msgbuf* buf, vhcon_t* con)
{
    // Truncation runs on the primary only; an answer from elsewhere is foreign.
    if (buf->svr_side != 0) {
        return VEXA_E_COMM_MSG;
    }
    int32_t rc = head_check(buf);
    if (rc != 0) {
        return rc;
    }
    // A length of 8 or 4 bytes and the 8-byte id.
    return body_len(buf) >= (long_flag(con, 0) ? 16u : 12u) ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

}  // extern "C"
