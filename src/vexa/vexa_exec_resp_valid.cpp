// Checks of an EXECUTE answer before it is parsed: every part the result kind
// announces must end within the message, counts must stay within the rows the
// message carried, and output values of LOBs must hold their reference.
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_exec_int.h"

#include "vexa_cursor_int.h"
#include "vexa_msg_codes.h"

namespace {

// Steps one cursor, rd, through an EXECUTE answer and stops at the first part that does not fit.
// vexa_validate_exec fills a Check, skips the print text and lets by_kind choose the part checks
// from the return type. These share rd, so they must run in the order the parts lie in the
// message. A false from any of them becomes VEXA_E_COMM_MSG.
struct Check {
    const uint8_t* msg;
    vexa_rd rd;
    vhstmt_t* stmt;
    uint16_t msg_ver;
    int32_t code;
    uint16_t ret_type;
};

bool
skip(vexa_rd* rd, uint64_t n)
{
    // Comparing n with the bytes left, not pos + n with end, cannot wrap. With pos 40 and end 50,
    // 10 passes and 11 fails, leaving pos unmoved.
    if (n > rd->end - rd->pos) {
        return false;
    }
    rd->pos += static_cast<uint32_t>(n);
    return true;
}

bool
out_area(Check& c)
{
    if (nmsg_res_execute_get_param_num(c.msg) == 0) {
        return true;
    }
    if (c.stmt == nullptr) {
        return false;
    }
    uint32_t len = 0;
    const uint8_t* area = c.msg + c.rd.pos;
    uint32_t avail = c.rd.end - c.rd.pos;
    int32_t rc = c.msg_ver >= 12 ? vexa_validate_fill_out_param2(c.stmt, area, avail, &len)
                                 : vexa_validate_fill_out_param(c.stmt, area, avail, &len);
    return rc == VEXA_W_SUCCESS && skip(&c.rd, len);
}

bool
rowid(Check& c)
{
    // Up to message version 8 nothing is consumed here; later versions carry 12 bytes.
    return c.msg_ver <= 8 || skip(&c.rd, 12);
}

uint32_t
msg_rows(const Check& c)
{
    // Without a statement the row count is unknown, so the limit is the largest value and
    // row_counts relies on the message size alone.
    return c.stmt != nullptr ? vexa_exec_msg_rows(c.stmt) : 0xFFFFFFFFu;
}

bool
row_counts(Check& c)
{
    if ((nmsg_res_execute_get_rows_retid_flag(c.msg) & NMSG_EXEC_ROWS_AFFECT) == 0) {
        return true;
    }
    uint32_t k = c.rd.u32();
    // The product is 64-bit: k = 0x20000000 would give 0 in 32 bits and pass.
    return !c.rd.bad && k <= msg_rows(c) && skip(&c.rd, 8ull * k);
}

bool
row_warnings(Check& c)
{
    if (c.code != 121) {
        return true;
    }
    vexa_rd& rd = c.rd;
    rd.u32();
    uint32_t k = rd.u32();
    for (uint32_t e = 0; !rd.bad && e < k; e++) {
        uint32_t row = rd.u32();
        rd.u32();
        uint16_t n = rd.u16();
        // Row numbers count from zero: for 5 rows, 0 to 4 pass. An empty text is rejected too.
        if (rd.bad || n == 0 || n > VEXA_IDU_WARN_TEXT_MAX || row >= msg_rows(c) || !skip(&rd, n)) {
            return false;
        }
    }
    return !rd.bad;
}

bool
result_set(Check& c)
{
    // Takes the rest of the message, so callers check it last.
    return vexa_validate_resp_rs_rowbuf(c.stmt, c.msg, c.rd.end, c.rd.pos) == VEXA_W_SUCCESS;
}

bool
idu(Check& c, uint16_t fc)
{
    if ((fc == 2 || fc == 4) && !rowid(c)) {
        return false;
    }
    if (!out_area(c) || !row_counts(c)) {
        return false;
    }
    uint8_t flags = nmsg_res_execute_get_rows_retid_flag(c.msg);
    if (flags & NMSG_EXEC_RETID) {
        // After version 8 the 12-byte flag wins over the 8-byte one: k = 3 then needs 36 bytes.
        // With neither flag, no count is read.
        uint32_t each = c.msg_ver <= 8                      ? 8
                        : (flags & NMSG_EXEC_RETID_12) != 0 ? 12
                        : (flags & NMSG_EXEC_RETID_8) != 0  ? 8
                                                            : 0;
        if (each != 0) {
            uint32_t k = c.rd.u32();
            if (c.rd.bad || !skip(&c.rd, static_cast<uint64_t>(k) * each)) {
                return false;
            }
        }
    }
    return row_warnings(c);
}

bool
by_kind(Check& c)
{
    vexa_rd& rd = c.rd;
    uint16_t fc = vexa_sqlret2fcode(c.ret_type);
    switch (fc) {
    case 1:
        return nmsg_res_execute_get_rs_bdta_flag(c.msg) == 1 || result_set(c);
    case 2:
    case 3:
    case 4:
        return idu(c, fc);
    case 18: {
        uint32_t n = rd.u32();
        return !rd.bad && skip(&rd, n);
    }
    case 19:
        return skip(&rd, 3);
    case 28:
        // The output area comes before the result set, which is present only when there are
        // columns.
        return out_area(c) && (nmsg_res_execute_get_col_num(c.msg) == 0 || result_set(c));
    case 33:
        return c.code == 100 || out_area(c);
    case 43:
    case 44:
        if (fc == 44 && c.code != 107 && !rowid(c)) {
            return false;
        }
        return out_area(c);
    case 68: {
        uint32_t n = rd.u32();
        return !rd.bad && n >= 1 && n <= 128 && skip(&rd, n);
    }
    case 69:
        return row_counts(c) && row_warnings(c);
    case 70:
    case 97:
        return skip(&rd, 2);
    case 82:
    case 83:
    case 84:
    case 85:
    case 86: {
        uint8_t n = rd.u8();
        return !rd.bad && skip(&rd, n);
    }
    case 87:
        return skip(&rd, 1);
    // Other kinds pass with no further part checked.
    default:
        return true;
    }
}

}  // namespace

extern "C" int32_t
vexa_validate_exec(msgbuf* buf)
{
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    vhstmt_t* stmt = buf->stmt;
    // Without a statement or connection, the client's own message version decides the layout.
    Check c{msg,
            vexa_rd_answer(buf),
            stmt,
            stmt != nullptr && stmt->con != nullptr ? stmt->con->msg_ver
                                                    : static_cast<uint16_t>(NMSG_CLIENT_MSG_VER),
            nmsg_res_get_sqlcode(msg),
            nmsg_res_execute_get_ret_type(msg)};
    if (c.rd.bad || !skip(&c.rd, nmsg_res_execute_get_print_length(msg))) {
        return VEXA_E_COMM_MSG;
    }
    return by_kind(c) ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}
