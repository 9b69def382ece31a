// The EXECUTE answer: header fields, the statement state each result kind sets
// (counts summed over the messages of one execution, row ids, print and explain
// texts, session settings, per-row warnings, cursor statements), and the replay
// and side choice of read/write separation around the parse.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "xq/nstr.h"
#include "vexa_exec_int.h"
#include "vexa_login_int.h"
#include "xqvexa.h"

#include "xq/os_tls.h"
#include "vexa_cursor_int.h"
#include "vexa_msg_codes.h"

namespace {

// Bytes one row id takes in the body: 12 in answers with msg_ver above 8, 8 in older ones or when
// the answer flags the short form.
constexpr uint32_t kRowidLen = 12;
constexpr uint32_t kOldRowidLen = 8;
constexpr uint32_t kWarnTextArea = 2048;
constexpr uint32_t kSchemaMax = 128;
// With this code an answer to function code 43 or 44 is not a result but a request: act_cursor
// then sends an EXECUTE carrying the cursor position.
constexpr int32_t kCursorStmtCode = 107;
constexpr int32_t kRowWarnCode = 121;
constexpr int32_t kStandbyRefused = -710;

// Nesting of cursor-statement executions in this thread: an answer that asks
// for the cursor statement again while one runs is not followed.
os_tls_slot g_cursor_depth;

// Records the malformed answer and returns -1, so that a parser can report and leave in one return
// statement.
int32_t
bad_msg(vhstmt_t* stmt)
{
    vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
    return -1;
}

// Function codes whose effect is repeated by vexa_syn_rw_sql in a standby session. All of them
// have a case in act_settings, but 18, 19 and 97, handled there too, are not in the set.
bool
is_replayed(uint16_t fc)
{
    return fc == 16 || fc == 17 || fc == 68 || fc == 70 || (fc >= 82 && fc <= 87);
}

// An answer text converted by the answer mode into a fresh block of cap bytes,
// zero-terminated; null when the block cannot be had.
char*
cvt_text_block(const vexa_cnvt_info* cnvt, const uint8_t* p, uint32_t n, uint64_t cap)
{
    // The capacity is 64 bits wide so that the callers' 4 * n + 1 cannot wrap. For n = 0x40000000
    // it is 4294967297, which is refused here; in 32 bits it would have become 1.
    if (cap > UINT32_MAX) {
        return nullptr;
    }
    char* out = static_cast<char*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (out == nullptr) {
        return nullptr;
    }
    // The callers allow four output bytes for each input byte, plus one for the terminator: 3
    // bytes of answer text get a block of 13.
    uint32_t w = 0;
    vexa_msg_cvt_resp(cnvt, 0, p, n, out, static_cast<uint32_t>(cap), &w);
    out[w] = '\0';
    return out;
}

// Takes ownership of text and frees what the slot held, so both must come from vexa_mem_mgmt.
// Callers skip the call when the conversion got no memory, which leaves the earlier text in place.
void
replace_text(char** slot, char* text)
{
    if (*slot != nullptr) {
        di_free(&vexa_mem_mgmt, *slot);
    }
    *slot = text;
}

// Taken from side 0 whichever side is being used. Without a server there the result is 0, which
// counts as the oldest version.
uint32_t
svr_version(const vhcon_t* con)
{
    return con->svr[0] != nullptr ? con->svr[0]->key.svr_version_num : 0;
}

// The parse of one answer with the reader positioned after the print text.
struct Parse {
    vhstmt_t* stmt;
    vhcon_t* con;
    msgbuf* buf;
    const uint8_t* msg;
    // Its pos is an offset from msg, not from the start of the body. Each step must leave it
    // exactly behind what it consumed, since the next part has no other way to be found.
    vexa_rd rd;
    int32_t side;
    // Null when this side has no server; the settings that live on the server entry are then
    // skipped.
    vexa_con_svr_info* svr;
    vexa_cnvt_info cnvt;
    int32_t code;
    uint16_t ret_type;
    uint16_t fc;
    // Set by steps that succeed with a warning; vexa_resp_exec_low turns a result of 0 into 1 when
    // it is set.
    bool warned;
};

// The 12-byte row id of an INSERT, UPDATE or cursor answer.
int32_t
read_rowid(Parse& p)
{
    // Newer answers carry the id in the body, so the reader moves by 12. Older ones carry 8 bytes
    // in the fixed header and the reader stays where it is.
    vhstmt_t* stmt = p.stmt;
    if (p.con->msg_ver > 8) {
        const uint8_t* id = p.rd.bytes(kRowidLen);
        if (id == nullptr) {
            return bad_msg(stmt);
        }
        memcpy(stmt->diag.rowid, id, kRowidLen);
        return 0;
    }
    uint64_t old = nmsg_res_execute_get_rowid(p.msg);
    if (xqrd_bin_from_old_rowid(static_cast<uint16_t>(p.con->rowid_n_bits_epno),
                                static_cast<uint16_t>(p.con->rowid_n_bits_real),
                                p.con->rowid_max_hpno, p.con->rowid_max_epno, old,
                                stmt->diag.rowid) < 0) {
        // An old id that cannot be converted is not an error: the statement gets an all-zero row
        // id and the execution still succeeds.
        memset(stmt->diag.rowid, 0, kRowidLen);
    }
    return 0;
}

// Output parameters at the reader: delivered, or only measured when per-row
// counts follow (then *later gets the area). The kept copy for stream outputs.
int32_t
read_out_params(Parse& p, bool measure_only, const uint8_t** later, uint32_t* later_len)
{
    vhstmt_t* stmt = p.stmt;
    const uint8_t* area = p.msg + p.rd.pos;
    const uint32_t avail = p.rd.end - p.rd.pos;
    const bool v12 = p.con->msg_ver >= 12;
    uint32_t len = 0;
    int32_t rc = 0;
    // Measuring finds only the length, so that the reader can step over the area to the counts
    // behind it. act_idu delivers the values afterwards, once it has those counts.
    if (measure_only) {
        rc = v12 ? vexa_scan_out_param_msg_len2(stmt, area, avail, &len)
                 : vexa_scan_out_param_msg_len(stmt, area, avail, &len);
        *later = area;
        *later_len = len;
    } else {
        rc = v12 ? vexa_fill_out_param2(stmt, area, avail, &len)
                 : vexa_fill_out_param(stmt, area, avail, &len);
    }
    // Both 0 and 1 let the parse go on, and 1 is handed back to the caller; with another value len
    // is not used.
    if (rc != 0 && rc != 1) {
        return rc;
    }
    if (stmt->out_stream) {
        // An empty area still asks for one byte, so the request is never for zero bytes and the
        // statement gets a block of its own.
        uint8_t* copy = static_cast<uint8_t*>(
            di_malloc(&vexa_mem_mgmt, len == 0 ? 1 : len, __FILE__, __LINE__));
        if (copy == nullptr) {
            vexa_prep_diag(stmt, VEXA_EC_OUT_OF_MEMORY, -1, -1);
            return -1;
        }
        memcpy(copy, area, len);
        // The previous copy is released only after the new one exists, so running out of memory
        // leaves the statement with its old block and length.
        if (stmt->out_params != nullptr) {
            di_free(&vexa_mem_mgmt, stmt->out_params);
        }
        stmt->out_params = copy;
        stmt->out_params_len = len;
    }
    p.rd.pos += len;
    return rc;
}

// The result set of a query or CALL answer at the reader.
int32_t
read_result_set(Parse& p, bool whole_body)
{
    // Opens the cursor first, then either keeps the whole message (form 1, allowed for function
    // code 1 only) or fills the row buffer. A CALL passes false because output parameters may
    // precede its rows, so the rows must be read from the current position.
    vhstmt_t* stmt = p.stmt;
    if (vexa_resp_init_cursor(stmt, p.msg) < 0) {
        return -1;
    }
    const uint8_t form = nmsg_res_execute_get_rs_bdta_flag(p.msg);
    if (whole_body && form == 1) {
        return vexa_resp_keep_bdta(stmt, p.msg, p.rd.end);
    }
    uint32_t pos = p.rd.pos;
    int32_t rc = vexa_resp_rs_rowbuf(
        p.side, stmt, p.msg, p.rd.end, nmsg_res_execute_get_col_num(p.msg),
        nmsg_res_execute_get_row_num(p.msg), nmsg_res_execute_get_fetched_rows(p.msg),
        nmsg_res_execute_get_cc_offset(p.msg), &pos);
    p.rd.pos = pos;
    return rc;
}

// The per-row warnings of an answer with code 121, read into diagnostics: 0 or -1.
int32_t
row_warnings(Parse& p)
{
    // Must run when the reader has reached the warning list, which act_idu and function code 69
    // ensure by consuming or skipping the parts before it.
    if (p.code != kRowWarnCode) {
        return 0;
    }
    uint32_t used = 0;
    if (vexa_resp_exec_build_idu_warn_diag(p.stmt, p.msg, p.rd.end, p.rd.pos, &used) < 0) {
        return -1;
    }
    p.rd.pos += used;
    p.warned = true;
    return 0;
}

// Function codes 2, 3 and 4.
int32_t
act_idu(Parse& p)
{
    // The body is read strictly in this order: row id (not for function code 3), output
    // parameters, per-row counts, returned row ids, warnings. Parts that are not used must still
    // be stepped over, or the following one is read from the wrong place.
    vhstmt_t* stmt = p.stmt;
    if (p.fc == 2 || p.fc == 4) {
        if (read_rowid(p) < 0) {
            return -1;
        }
    }
    // Replaces the count of this one message, set by vexa_resp_exec_low, with the running sum. An
    // execution sent as messages of 100 and 50 rows ends with row_count 150.
    stmt->exec_rows += static_cast<int64_t>(nmsg_res_execute_get_row_num(p.msg));
    stmt->diag.row_count = stmt->exec_rows;
    const uint8_t flags = nmsg_res_execute_get_rows_retid_flag(p.msg);
    const uint8_t* later = nullptr;
    uint32_t later_len = 0;
    int32_t result = 0;
    if (nmsg_res_execute_get_param_num(p.msg) != 0) {
        stmt->rs_side = p.side;
        int32_t rc = read_out_params(p, (flags & NMSG_EXEC_ROWS_AFFECT) != 0, &later, &later_len);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        result = rc;
    }
    if (flags & NMSG_EXEC_ROWS_AFFECT) {
        // The bound is tested by division because 8 * k can wrap: k = 0x20000001 would give 8. A
        // count too large for the rest of the message asks for 0xFFFFFFFF bytes instead, so it
        // cannot pass as a small one.
        uint32_t k = p.rd.u32();
        const uint8_t* counts = p.rd.bytes(
            static_cast<uint32_t>(k <= (p.rd.end - p.rd.pos) / 8u ? 8u * k : 0xFFFFFFFFu));
        // More counts than rows in the message would have no row to belong to.
        if (counts == nullptr || k > vexa_exec_msg_rows(stmt)) {
            return bad_msg(stmt);
        }
        // Set only when output parameters were measured above; their values are delivered now that
        // the count of each row is known.
        if (later != nullptr) {
            int32_t rc =
                p.con->msg_ver >= 12
                    ? vexa_fill_out_param_with_rows_affect2(stmt, later, later_len, k, counts)
                    : vexa_fill_out_param_with_rows_affect(stmt, later, later_len, k, counts);
            if (rc != 0 && rc != 1) {
                return rc;
            }
            // The first non-zero result is kept, so a 1 from the measuring pass is not lost when
            // the delivery returns 0.
            result = result == 0 ? rc : result;
        } else {
            vexa_store_rows_affect(stmt, k, counts);
        }
    }
    if (flags & NMSG_EXEC_RETID) {
        // Width of one returned id. Old protocols always use 8; newer ones say so by flag, 12
        // being tested first. With neither flag the width is 0 and nothing is skipped.
        uint32_t each = p.con->msg_ver <= 8                 ? kOldRowidLen
                        : (flags & NMSG_EXEC_RETID_12) != 0 ? kRowidLen
                        : (flags & NMSG_EXEC_RETID_8) != 0  ? kOldRowidLen
                                                            : 0;
        if (each != 0) {
            uint32_t k = p.rd.u32();
            // Checked by division before the multiplication below. With 40 bytes left and 12 per
            // id, at most 3 ids are accepted.
            if (p.rd.bad || k > (p.rd.end - p.rd.pos) / each) {
                return bad_msg(stmt);
            }
            p.rd.pos += k * each;
        }
    }
    // The warnings close the body. A broken list overrides the result so far with -1; otherwise
    // that result stands and the warned mark raises a 0 later.
    return row_warnings(p) < 0 ? -1 : result;
}

// Function codes 43 and 44.
int32_t
act_cursor(Parse& p)
{
    vhstmt_t* stmt = p.stmt;
    // With code 107 no row id is read, since the answer only asks for the cursor statement to be
    // run.
    if (p.fc == 44 && p.code != kCursorStmtCode && read_rowid(p) < 0) {
        return -1;
    }
    stmt->rs_side = p.side;
    if (nmsg_res_execute_get_param_num(p.msg) != 0) {
        return read_out_params(p, false, nullptr, nullptr);
    }
    if (p.code != kCursorStmtCode) {
        return 0;
    }
    // Looked up by the server's statement id on the answering side, and only while unset, so a
    // statement found once is reused by later answers.
    if (stmt->pos_stmt == nullptr) {
        stmt->pos_stmt = vexa_find_stmt_by_svr_id(p.con, p.side, nmsg_res_get_stmtid(p.msg));
    }
    // Without a statement of this connection the cursor position is unknown, and
    // an EXECUTE sent with a made-up one would change the wrong rows.
    if (stmt->pos_stmt == nullptr || g_cursor_depth.get_int() > 0) {
        vexa_prep_diag(stmt, VEXA_E_NOT_PREPARED, -1, -1);
        return -1;
    }
    // Passed twice: once as the statement that receives the answer, once as the one whose id is
    // sent. The answer comes back through act_cursor one level deeper.
    return vexa_exec_cursor_stmt(stmt, p.side, stmt);
}

// Applies answers that change the session, mostly to the connection, some only to the server entry
// of the answering side. Codes without a case succeed and their body is left unread.
int32_t
act_settings(Parse& p)
{
    vhcon_t* con = p.con;
    vexa_rd& rd = p.rd;
    switch (p.fc) {
    case 16:
    case 17:
        con->no_open_trx = 1;
        con->svr_trx = 0;
        vexa_set_after_commit_rollback(con, p.fc == 17 ? 1 : 0);
        return 0;
    case 18: {
        uint32_t n = rd.u32();
        const uint8_t* t = rd.bytes(n);
        if (t == nullptr) {
            return bad_msg(p.stmt);
        }
        char* text = cvt_text_block(&p.cnvt, t, n, 4ull * n + 1);
        if (text != nullptr) {
            replace_text(&p.stmt->diag.explain, text);
        }
        return 0;
    }
    case 19: {
        uint16_t a = rd.u16();
        uint8_t b = rd.u8();
        if (rd.bad) {
            return bad_msg(p.stmt);
        }
        // Type 166 updates only the side that answered. The level is sign-extended from 16 bits,
        // so 0xFFFF is stored as 0xFFFFFFFF. Type 150 may carry one more byte, and only a value of
        // 1 there marks an open transaction.
        if (p.ret_type == 166 && p.svr != nullptr) {
            p.svr->key.iso_level =
                static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(a)));
            p.svr->key.read_only = b;
        } else if (p.ret_type == 150 && rd.more() && rd.u8() == 1) {
            con->svr_trx = 1;
        }
        return 0;
    }
    case 68: {
        uint32_t n = rd.u32();
        const uint8_t* t = rd.bytes(n);
        // The name must have 1 to 128 bytes as sent, counted before conversion. An empty name is
        // refused as a malformed answer.
        if (t == nullptr || n < 1 || n > kSchemaMax) {
            return bad_msg(p.stmt);
        }
        if (p.svr != nullptr) {
            uint32_t w = 0;
            vexa_msg_cvt_resp(&p.cnvt, 0, t, n, p.svr->key.cur_schema,
                              sizeof(p.svr->key.cur_schema), &w);
        }
        return 0;
    }
    case 70: {
        uint16_t tz = rd.u16();
        if (rd.bad) {
            return bad_msg(p.stmt);
        }
        // The two bytes are a signed value: 65476 is stored as -60.
        con->time_zone = static_cast<int16_t>(tz);
        return 0;
    }
    case 82:
    case 83:
    case 84:
    case 85:
    case 86: {
        // Indexed by function code minus 82, so the order matters: 82 gives kind 2, 83 gives 3, 84
        // gives 1, 85 gives 0 and 86 gives 4.
        static constexpr int32_t kKinds[] = {2, 3, 1, 0, 4};
        uint8_t n = rd.u8();
        const uint8_t* t = rd.bytes(n);
        if (t == nullptr) {
            return bad_msg(p.stmt);
        }
        char out[VEXA_DTFMT_LEN + 1];
        uint32_t w = 0;
        // A format that cannot be converted keeps the current setting, and the execution returns 1
        // rather than failing.
        if (vexa_cvt_dtfmt_str(&p.stmt->diag, con, t, n, out, &w) != 0) {
            p.warned = true;
            return 0;
        }
        vexa_set_dtfmt_str(kKinds[p.fc - 82], con, out, w, con->dec_grp[0]);
        return 0;
    }
    case 87: {
        uint8_t lang = rd.u8();
        if (rd.bad) {
            return bad_msg(p.stmt);
        }
        // A second byte, when present, takes precedence over the first.
        if (rd.more()) {
            lang = rd.u8();
        }
        con->lang_id2 = lang;
        return 0;
    }
    case 97: {
        const uint8_t* t = rd.bytes(2);
        if (t == nullptr) {
            return bad_msg(p.stmt);
        }
        con->dec_grp[0] = static_cast<char>(t[0]);
        con->dec_grp[1] = static_cast<char>(t[1]);
        con->dec_grp[2] = '\0';
        if (con->dec_grp[0] != '.') {
            vexa_set_dtfmt(con);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Dispatches on the function code with the reader behind the print text. Returns 0, 1 for success
// with something to report, or another value for failure.
int32_t
act(Parse& p)
{
    vhstmt_t* stmt = p.stmt;
    switch (p.fc) {
    case 1:
        stmt->rs_side = p.side;
        return read_result_set(p, true);
    case 2:
    case 3:
    case 4:
        return act_idu(p);
    case 28:
    case 33: {
        if (p.fc == 33 && p.code == 100) {
            vexa_prep_diag(stmt, 100, -1, -1);
            return 1;
        }
        // Undoes the default of 1 that vexa_resp_exec_low has just set. Function code 33 keeps it.
        if (p.fc == 28) {
            stmt->no_more_results = 0;
        }
        stmt->rs_side = p.side;
        int32_t result = 0;
        if (nmsg_res_execute_get_param_num(p.msg) != 0) {
            result = read_out_params(p, false, nullptr, nullptr);
            if (result != 0 && result != 1) {
                return result;
            }
        }
        if (p.fc == 28 && nmsg_res_execute_get_col_num(p.msg) != 0) {
            int32_t rc = read_result_set(p, false);
            if (rc != 0 && rc != 1) {
                return rc;
            }
        }
        return result;
    }
    case 43:
    case 44:
        return act_cursor(p);
    case 69: {
        // These counts are not stored, only stepped over, so that the reader stands at the
        // warnings.
        if (nmsg_res_execute_get_rows_retid_flag(p.msg) & NMSG_EXEC_ROWS_AFFECT) {
            uint32_t k = p.rd.u32();
            if (p.rd.bad || k > (p.rd.end - p.rd.pos) / 8u) {
                return bad_msg(stmt);
            }
            p.rd.pos += 8u * k;
        }
        return row_warnings(p);
    }
    default:
        return act_settings(p);
    }
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- header

uint16_t
nmsg_res_execute_get_ret_type(const uint8_t* msg)
{
    // The getters read fixed offsets without a length check. The message must hold the full
    // header, which vexa_resp_exec_low verifies before it calls the first of them.
    return cpu_read_2bytes(msg + 20);
}
uint16_t
nmsg_res_execute_get_col_num(const uint8_t* msg)
{
    return cpu_read_2bytes(msg + 22);
}
uint64_t
nmsg_res_execute_get_row_num(const uint8_t* msg)
{
    return cpu_read_lint64(msg + 24);
}
uint16_t
nmsg_res_execute_get_param_num(const uint8_t* msg)
{
    return cpu_read_2bytes(msg + 32);
}
uint8_t
nmsg_res_execute_get_rs_updatable(const uint8_t* msg)
{
    return cpu_read_1byte(msg + 34);
}
uint32_t
nmsg_res_execute_get_fetched_rows(const uint8_t* msg)
{
    // Several fields from here on start at odd offsets, so they must go through the cpu_read
    // helpers and not through a cast pointer.
    return cpu_read_4bytes(msg + 35);
}
uint32_t
nmsg_res_execute_get_print_length(const uint8_t* msg)
{
    return cpu_read_4bytes(msg + 39);
}
uint8_t
nmsg_res_execute_get_rs_bdta_flag(const uint8_t* msg)
{
    return cpu_read_1byte(msg + 43);
}
uint64_t
nmsg_res_execute_get_rowid(const uint8_t* msg)
{
    // These 8 bytes overlap the form flag at 43 and the row id position at 44. Which reading is
    // valid depends on the kind of answer, so this one belongs to changes and the other two to
    // result sets.
    return cpu_read_lint64(msg + 43);
}
uint16_t
nmsg_res_execute_get_rs_rowid_pos(const uint8_t* msg)
{
    return cpu_read_2bytes(msg + 44);
}
uint32_t
nmsg_res_execute_get_execid(const uint8_t* msg)
{
    return cpu_read_4bytes(msg + 51);
}
uint32_t
nmsg_res_execute_get_cc_offset(const uint8_t* msg)
{
    return cpu_read_4bytes(msg + 55);
}
uint8_t
nmsg_res_execute_get_rows_retid_flag(const uint8_t* msg)
{
    return cpu_read_1byte(msg + 59);
}
uint32_t
nmsg_res_execute_get_trans_status(const uint8_t* msg)
{
    return cpu_read_4bytes(msg + 60);
}

// ---------------------------------------------------------------- parsing

int32_t
vexa_resp_exec_build_idu_warn_diag(vhstmt_t* stmt, const uint8_t* msg, uint32_t end, uint32_t pos,
                                   uint32_t* len)
{
    *len = 0;
    // Uses a reader of its own and reports the bytes consumed. The list is a 4-byte value that is
    // skipped, a 4-byte entry count, then per entry row, code, text length and text. One entry
    // with 20 bytes of text takes 4 + 4 + 4 + 4 + 2 + 20 = 38.
    vexa_rd rd{msg, pos, end, false};
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(stmt->con, &cnvt);
    const uint32_t rows = vexa_exec_msg_rows(stmt);
    rd.u32();
    uint32_t k = rd.u32();
    uint64_t failed = 0;
    uint32_t last_failed = 0;
    for (uint32_t e = 0; !rd.bad && e < k; e++) {
        uint32_t row = rd.u32();
        int32_t code = static_cast<int32_t>(rd.u32());
        uint16_t n = rd.u16();
        const uint8_t* t = rd.bytes(n);
        // A row outside the message has no application row to carry the warning.
        if (t == nullptr || n == 0 || n > VEXA_IDU_WARN_TEXT_MAX || row >= rows) {
            rd.bad = true;
            break;
        }
        char text[kWarnTextArea];
        uint32_t w = 0;
        vexa_msg_cvt_resp(&cnvt, 0, t, n, text, sizeof(text), &w);
        text[w] = '\0';
        // The server numbers rows within the message. The application row is derived from that,
        // and the diagnostic record counts from 1, so application row 0 is reported as 1.
        const uint64_t app_row = vexa_exec_app_row(stmt, row);
        vexa_diag_add_rec(&stmt->diag, code, -1, static_cast<int64_t>(app_row) + 1, text,
                          stmt->con->lang_id, stmt->con->local_code);
        // The status array follows the rows the server names.
        vexa_exec_mark_named_row(stmt, app_row, code);
        // Positive codes are warnings and do not count towards the error limit. The highest
        // failing row is kept, so the entries need not be sorted.
        if (code < 0) {
            failed++;
            last_failed = row > last_failed ? row : last_failed;
        }
    }
    // Records added before the broken entry are cleared too, and the malformed answer is reported
    // in their place.
    if (rd.bad) {
        vexa_diag_clear(&stmt->diag);
        vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
        return -1;
    }
    // With a limit of 3 and failures in rows 2, 5 and 9, the rows after 9 are marked as well,
    // since the server has not worked on them.
    if (stmt->ign_bp_err != 0 && stmt->bp_max_errs != 0 && failed >= stmt->bp_max_errs) {
        // The array stopped at its last failing row.
        vexa_exec_mark_rows_after(stmt, last_failed);
    }
    *len = rd.pos - pos;
    return 0;
}

int32_t
vexa_resp_init_cursor(vhstmt_t* stmt, const uint8_t* msg)
{
    return vexa_resp_open_cursor(stmt, nmsg_res_execute_get_rs_bdta_flag(msg),
                                 nmsg_res_execute_get_rs_rowid_pos(msg));
}

// Sends an EXECUTE for buf_stmt at the current position of stmt->pos_stmt, which must not be null,
// and parses the answer into stmt. It is recursive through vexa_resp_exec, which is why the depth
// is raised around that call.
int32_t
vexa_exec_cursor_stmt(vhstmt_t* stmt, int32_t side, vhstmt_t* buf_stmt)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf =
        static_cast<msgbuf*>(di_malloc(&vexa_mem_mgmt, sizeof(msgbuf), __FILE__, __LINE__));
    if (buf == nullptr) {
        vexa_prep_diag(stmt, VEXA_EC_OUT_OF_MEMORY, -1, -1);
        return -1;
    }
    msgbuf_init(buf, MSGBUF_KIND_OTHER);
    msgbuf_reset(buf);
    buf->svr_side = side;
    msgbuf_set_ncmd(buf,
                    svr_version(con) < VEXA_SVR_VER_EXEC2 ? NMSG_CMD_EXECUTE : NMSG_CMD_EXECUTE2);
    msgbuf_set_stmt(buf, buf_stmt);
    uint8_t* h = MSGBUF_HEAD(buf);
    nmsg_req_set_stmtid(h, vexa_stmt_get_stmtid(buf_stmt, side));
    cpu_write_1byte(h + 20, con->autocommit ? 1 : 0);
    cpu_write_1byte(h + 23, stmt->cursor_type == 0 ? 1 : 0);
    cpu_write_lint64(h + 32, static_cast<uint64_t>(vexa_get_cursor_pos(stmt->pos_stmt)));
    msgbuf_set_nlen(buf);
    // A failed exchange is recorded under its own code, but callers get a plain -1.
    int32_t rc = vexa_msg(con, buf);
    if (rc < 0) {
        vexa_prep_diag(stmt, rc, -1, -1);
        rc = -1;
    } else if (!g_cursor_depth.set_int(g_cursor_depth.get_int() + 1)) {
        // Unmarked, the nesting could not be refused.
        vexa_prep_diag(stmt, VEXA_E_OUT_OF_MEMORY, -1, -1);
        rc = -1;
    } else {
        rc = vexa_resp_exec(stmt, buf);
        (void)g_cursor_depth.set_int(g_cursor_depth.get_int() - 1);
    }
    // Every path after the allocation comes through here, so the message's tail and the block
    // itself are released exactly once.
    msgbuf_free_tail(buf);
    di_free(&vexa_mem_mgmt, buf);
    return rc;
}

int32_t
vexa_resp_exec_low(vhstmt_t* stmt, msgbuf* buf, uint32_t* trx_state, int32_t* replay)
{
    *trx_state = 0;
    *replay = 0;
    stmt->executed = 1;
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return bad_msg(stmt);
    }
    // The values are matched to the members of Parse by position, so a member added or moved there
    // needs the same change here.
    Parse p{stmt,
            stmt->con,
            buf,
            buf->recv,
            vexa_rd_answer(buf),
            buf->svr_side == 1 ? 1 : 0,
            nullptr,
            {},
            0,
            0,
            0,
            false};
    vhcon_t* con = p.con;
    p.svr = con->svr[p.side];
    vexa_con_get_cnvt(con, &p.cnvt);
    p.code = nmsg_res_get_sqlcode(p.msg);
    p.ret_type = nmsg_res_execute_get_ret_type(p.msg);
    p.fc = vexa_sqlret2fcode(p.ret_type);
    stmt->diag.dfc = p.fc;
    stmt->diag.cur_fc = p.fc;
    *replay = con->standby_sess && is_replayed(p.fc) ? 1 : 0;
    *trx_state = nmsg_res_execute_get_trans_status(p.msg);
    // Tested only after both outputs are filled, so the caller still gets the transaction state
    // and replay choice of an answer whose body is unusable.
    if (p.rd.bad) {
        return bad_msg(stmt);
    }
    int32_t result = 0;
    // The error text comes before the print text. The parse therefore moves behind it and goes on,
    // so output printed before the failure still reaches the application.
    if (p.code < 0) {
        char err[NMSG_ERR_OUT_MAX];
        uint32_t after = vexa_resp_get_err_msg(p.msg, p.rd.end, &p.cnvt, err, sizeof(err));
        if (after == 0) {
            return bad_msg(stmt);
        }
        vexa_diag_add_rec(&stmt->diag, p.code, -1, -1, err, con->lang_id, con->local_code);
        p.rd.pos = after;
        result = -1;
    }
    uint32_t n_print = nmsg_res_execute_get_print_length(p.msg);
    if (n_print != 0) {
        const uint8_t* t = p.rd.bytes(n_print);
        if (t == nullptr) {
            // A failed execution already has its error on record; a bad print text adds no second
            // one.
            return result < 0 ? -1 : bad_msg(stmt);
        }
        char* text = cvt_text_block(&p.cnvt, t, n_print, 4ull * n_print + 1);
        if (text != nullptr) {
            replace_text(&stmt->diag.print_info, text);
        }
    }
    if (result < 0) {
        return -1;
    }
    if (p.code > 0 && vexa_is_valid_warn_code(p.code)) {
        vexa_prep_diag(stmt, p.code, -1, -1);
        p.warned = true;
    }
    // These defaults must be set before act runs, because it overwrites some of them: the summed
    // row count for changes, and no_more_results for a CALL.
    stmt->rs_updatable = nmsg_res_execute_get_rs_updatable(p.msg);
    stmt->diag.row_count = static_cast<int64_t>(nmsg_res_execute_get_row_num(p.msg));
    stmt->diag.exec_id = static_cast<int32_t>(nmsg_res_execute_get_execid(p.msg));
    stmt->no_more_results = 1;
    result = act(p);
    if (p.warned && (result == 0 || result == 1)) {
        return 1;
    }
    return result;
}

int32_t
vexa_resp_exec(vhstmt_t* stmt, msgbuf* buf)
{
    uint32_t trx = 0;
    int32_t replay = 0;
    int32_t rc = vexa_resp_exec_low(stmt, buf, &trx, &replay);
    // Copied before the replay, which works on the same statement and could change its
    // diagnostics.
    const uint16_t fc = stmt->diag.dfc;
    if (replay) {
        vexa_diag_rec* first = vexa_get_diag_nth_rec(&stmt->diag, 1);
        // A refusal with -710 as the first record is also a reason to replay. The result of the
        // replay then replaces the failure.
        bool refused = first != nullptr && stmt->diag.count >= 1 && first->code == kStandbyRefused;
        if (rc == 0 || rc == 1 || refused) {
            rc = vexa_syn_rw_sql(stmt, buf->svr_side == 1 ? 1 : 0, buf->login_gen, 0);
        }
    }
    // Isolation, schema and time zone answers leave the side choice alone. Code 68, for example,
    // is replayed in a standby session without a switch, while 16 is replayed and then also passes
    // its transaction state on.
    if (fc != 19 && fc != 68 && fc != 70) {
        vexa_resp_switch_con_svr(stmt->con, buf->svr_side == 1 ? 1 : 0, trx);
    }
    return rc;
}

}  // extern "C"
