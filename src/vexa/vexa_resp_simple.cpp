// Answers of the simple commands, statement allocation, COMMIT and ROLLBACK with
// the choice of the server side for the next transaction, the replay of a
// statement on the other server of a read/write pair, and the password change.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "xq/cyt.h"
#include "vexa_msg_codes.h"

namespace {

// Largest checked content that vexa_resp_nsimple_for_vorn accepts; its buffer has 64 bytes more.
constexpr uint32_t kVornOutMax = 32704;

// The error text of a negative answer; 0 when the error part is malformed.
uint32_t
err_text(const msgbuf* buf, const vexa_cnvt_info* cnvt, char* out)
{
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad) {
        out[0] = '\0';
        return 0;
    }
    return vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, out, NMSG_ERR_OUT_MAX);
}

// Adds the answer's negative code with its text, or VEXA_E_COMM_MSG when the part is bad.
void
add_server_error(vexa_diag* diag, const msgbuf* buf, const vexa_cnvt_info* cnvt, uint32_t lang,
                 uint32_t code)
{
    char err[NMSG_ERR_OUT_MAX];
    // Without a readable error part the server's code is not passed on either; the record then
    // says only that the message was invalid.
    if (err_text(buf, cnvt, err) == 0) {
        vexa_diag_add_rec(diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, lang, code);
        return;
    }
    vexa_diag_add_rec(diag, nmsg_res_get_sqlcode(buf->recv), -1, -1, err, lang, code);
}

bool
answer_ok(const msgbuf* buf)
{
    return buf->recv != nullptr && buf->recv_len >= NMSG_HEAD_LEN;
}

// Shared by COMMIT and ROLLBACK. Returns 0 or -1, but chooses the side for the next transaction in
// both cases.
int32_t
resp_trx_end(vhcon_t* con, msgbuf* buf)
{
    int32_t rc = 0;
    if (!answer_ok(buf)) {
        vexa_diag_add_rec(&con->diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        rc = -1;
    } else if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        add_server_error(&con->diag, buf, &cnvt, con->lang_id, con->local_code);
        rc = -1;
    }
    // The transaction ended either way, so the next one may go to the other side.
    vexa_resp_switch_con_svr(con, buf->svr_side == 1 ? 1 : 0, 0);
    return rc;
}

}  // namespace

extern "C" {

// The converter may be null; language and code page are then both taken as 1. A positive code
// counts as success and is not recorded.
int32_t
vexa_resp_nsimple(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt)
{
    uint32_t lang = cnvt != nullptr ? cnvt->lang_id : 1;
    uint32_t code = cnvt != nullptr ? cnvt->local_code : 1;
    if (!answer_ok(buf)) {
        vexa_diag_add_rec(diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, lang, code);
        return -1;
    }
    if (nmsg_res_get_sqlcode(buf->recv) >= 0) {
        return 0;
    }
    add_server_error(diag, buf, cnvt, lang, code);
    return -1;
}

// Gives back the code and puts the text in err instead of adding a record, so reporting is left to
// the caller. err must hold NMSG_ERR_OUT_MAX bytes and is empty when there is no text.
int32_t
vexa_resp_alloc_stmt(struct vhstmt_t* stmt, msgbuf* buf, char* err)
{
    err[0] = '\0';
    if (!answer_ok(buf)) {
        return VEXA_EC_INVALID_MSG;
    }
    int32_t sqlcode = nmsg_res_get_sqlcode(buf->recv);
    if (sqlcode < 0) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(stmt->con, &cnvt);
        if (err_text(buf, &cnvt, err) == 0) {
            return VEXA_EC_INVALID_MSG;
        }
        return sqlcode;
    }
    // The statement has an id per server side, so the new one is stored under the side that
    // answered.
    vexa_stmt_set_stmtid(stmt, buf->svr_side == 1 ? 1 : 0, nmsg_res_get_stmtid(buf->recv));
    vexa_stmt_set_new_col_desc_flag(stmt, nmsg_res_alloc_stmt_get_new_col_desc_flag(buf->recv));
    return VEXA_SUCCESS;
}

// Allocates the statement on a further side. Unlike vexa_resp_alloc_stmt it reports errors itself,
// in the connection's diag, and returns -1.
int32_t
vexa_resp_alloc_stmt_for_rwseparate(struct vhstmt_t* stmt, msgbuf* buf)
{
    vhcon_t* con = stmt->con;
    if (!answer_ok(buf)) {
        vexa_diag_add_rec(&con->diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        add_server_error(&con->diag, buf, &cnvt, con->lang_id, con->local_code);
        return -1;
    }
    vexa_stmt_set_stmtid(stmt, buf->svr_side == 1 ? 1 : 0, nmsg_res_get_stmtid(buf->recv));
    // The statement has a single flag for both sides. If the servers differ on it, their answers
    // could not be read the same way, so the allocation is refused.
    if (nmsg_res_alloc_stmt_get_new_col_desc_flag(buf->recv) !=
        vexa_stmt_get_new_col_desc_flag(stmt)) {
        vexa_diag_add_rec(&con->diag, VEXA_EC_SVR_VERSION, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    return 0;
}

int32_t
vexa_trx_is_over(uint32_t trx_state)
{
    return (trx_state == 0 || trx_state == 32) ? 1 : 0;
}

// Chooses the side of the next transaction so that the primary gets about cur_percent of them.
// Nothing changes while a transaction is open or when read/write separation is off.
void
vexa_resp_switch_con_svr(vhcon_t* con, int32_t side, uint32_t trx_state)
{
    if (con->rw_sep_on == 0 || !vexa_trx_is_over(trx_state)) {
        return;
    }
    uint64_t p = con->cur_percent;
    int32_t next = 0;
    // Level 3 on the primary, or a share of 100 and more, always means the primary. Taking these
    // cases out first also keeps 100 - p below from wrapping.
    if ((con->svr[0] != nullptr && con->svr[0]->key.iso_level == 3) || p >= 100) {
        next = 0;
    } else if (p == 0) {
        next = 1;
    } else {
        int32_t s = side == 1 ? 1 : 0;
        // The transaction just ended is counted for its side. The counters are changed atomically,
        // but the pair is not read as one, so the split is approximate when threads share the
        // connection.
        uint64_t mine = __atomic_add_fetch(&con->rw_cnt[s], 1, __ATOMIC_SEQ_CST);
        uint64_t other = __atomic_load_n(&con->rw_cnt[1 - s], __ATOMIC_SEQ_CST);
        uint64_t primary = s == 0 ? mine : other;
        uint64_t standby = s == 0 ? other : mine;
        // Compares shares without dividing. With p = 25, counts of 1 and 4 give 75 < 100, the
        // primary is below its share and comes next; counts of 1 and 3 give 75 < 75, which is
        // false, so the standby comes next.
        next = primary * (100 - p) < standby * p ? 0 : 1;
    }
    __atomic_store_n(&con->rw_next_side, next, __ATOMIC_SEQ_CST);
}

int32_t
vexa_resp_commit(vhcon_t* con, msgbuf* buf)
{
    return resp_trx_end(con, buf);
}

int32_t
vexa_resp_rollback(vhcon_t* con, msgbuf* buf)
{
    return resp_trx_end(con, buf);
}

// Takes over the schema name after a replay, so that the server block of the side that answered
// matches its session. Failures return -1 without a diagnostic record.
int32_t
vexa_resp_syn_rw(struct vhstmt_t* stmt, msgbuf* buf)
{
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad || nmsg_res_get_sqlcode(buf->recv) < 0) {
        return -1;
    }
    uint16_t ret = cpu_read_2bytes(buf->recv + 20);
    // Only answers with function code 68 carry a name to store; for the others there is nothing to
    // do.
    if (vexa_sqlret2fcode(ret) != 68) {
        return 0;
    }
    uint32_t n = rd.u32();
    const uint8_t* p = rd.bytes(n);
    // An empty or overlong name is refused before it can replace the stored one.
    if (rd.bad || n < 1 || n > NMSG_ERR_FIELD_MAX) {
        return -1;
    }
    vhcon_t* con = stmt->con;
    vexa_con_svr_info* svr = con->svr[buf->svr_side == 1 ? 1 : 0];
    if (svr == nullptr) {
        return -1;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    uint32_t w = 0;
    vexa_msg_cvt_resp(&cnvt, 1, p, n, svr->key.cur_schema, sizeof(svr->key.cur_schema), &w);
    return 0;
}

// Checks the protected body with the key plug-in and throws the content away: only whether the
// check succeeded matters to the caller.
int32_t
vexa_resp_nsimple_for_vorn(vhcon_t* con, msgbuf* buf)
{
    if (!answer_ok(buf)) {
        vexa_diag_add_rec(&con->diag, VEXA_EC_INVALID_MSG, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    if (nmsg_res_get_sqlcode(buf->recv) < 0) {
        add_server_error(&con->diag, buf, &cnvt, con->lang_id, con->local_code);
        return -1;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    // The plug-in name is taken from the primary's block, whichever side answered.
    cyt_crypto* plug = con->svr[0] != nullptr
                           ? cyt_find_crypto(con->svr[0]->ukey_name, CYT_CRYPTO_TYPE_UKEY)
                           : nullptr;
    // Failures are collected here and recorded once at the end, so that the buffer is released on
    // one path whatever the check returned.
    int32_t code = 0;
    if (plug == nullptr || plug->cipher_user_auth_check_digest == nullptr) {
        code = VEXA_EC_DEVICE;
    } else {
        uint8_t* out =
            static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, kVornOutMax + 64, __FILE__, __LINE__));
        if (out == nullptr) {
            code = VEXA_EC_OUT_OF_MEMORY;
        } else {
            // Goes in as the size of the buffer and comes back as the length of the content, which
            // is then held to the limit.
            uint32_t out_len = kVornOutMax + 64;
            if (plug->cipher_user_auth_check_digest(nullptr, con->ukey_key,
                                                    buf->recv + NMSG_HEAD_LEN,
                                                    rd.end - NMSG_HEAD_LEN, out, &out_len) == 0) {
                code = VEXA_EC_DEVICE;
            } else if (out_len > kVornOutMax) {
                code = VEXA_EC_INVALID_MSG;
            }
            di_free(&vexa_mem_mgmt, out);
        }
    }
    if (code != 0) {
        vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    }
    return 0;
}
}
