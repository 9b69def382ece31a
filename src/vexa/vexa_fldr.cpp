// The loader's requests outside the statement API: table, index, column and site
// descriptions, load announcements, row data, clearing, identity refresh, LOB
// pieces, the statement's inner flag and the fast-insert check. Each checks its
// handle itself, leaves one diagnostic record on failure and writes no trace.
#include <string.h>

#include "vexa_cursor_int.h"
#include "vexa_diag.h"
#include "vexa_exec_int.h"
#include "vexa_fldr_msg_int.h"
#include "vexa_handle.h"
#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "xq/mem.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Size in bytes of the stack area vexa_fldr_insert_direct offers for the answer. The same constant
// is passed as the area's capacity, so the array and the announced size cannot drift apart.
constexpr uint32_t kDirectArea = 32768;

// Leaves one record on the connection and gives -1, so a caller can return its result directly. It
// is for codes that have no record yet; after a builder or parser that wrote its own, it would add
// a second one.
int32_t
con_fail(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// True only when the login data is there and the port is still marked alive. The mark is loaded
// atomically with acquire order because another thread may change it. Only the LOB flag query and
// the LOB put ask this beforehand; the other connection requests go straight to building their
// message.
bool
connected(const vhcon_t* con)
{
    return con->login && __atomic_load_n(&con->port_alive, __ATOMIC_ACQUIRE) != 0;
}

// The common road of a connection request: build into a buffer of the
// connection, exchange, parse. build returns the builder's result (-1 after its
// own record); parse returns the parser's 0 or -1.
template <typename Build, typename Parse>
int32_t
con_request(vhcon_t* con, Build build, Parse parse)
{
    // From here on the buffer belongs to this call, and every return below hands it back to the
    // connection exactly once.
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return con_fail(con, VEXA_E_OUT_OF_MEMORY);
    }
    // The builder has three outcomes: -1 means its record is already written, VEXA_SUCCESS leads
    // to the exchange, and any other code skips the exchange and is recorded further down.
    int32_t rc = build(buf);
    if (rc == -1) {
        vexa_release_con_msgbuf(con, buf);
        return -1;
    }
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg(con, buf);
    }
    // Reached by a builder's unrecorded code as well as by a failed exchange, so both end with a
    // single record and -1.
    if (rc != VEXA_SUCCESS) {
        vexa_release_con_msgbuf(con, buf);
        return con_fail(con, rc);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    // The parser has to copy out whatever the caller keeps, including fields read from the
    // received message, because the buffer is given back as soon as it returns.
    rc = parse(buf, &cnvt);
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// Turns a handle into its connection, or null when the handle is not a valid connection; callers
// then return -2 without a record, having no connection to put it on. On success the old records
// are cleared, so those found after the call stem from this call.
vhcon_t*
enter_con(vhcon con)
{
    auto* c = static_cast<vhcon_t*>(con);
    if (!vexa_hndl_valid(c, VSQL_HANDLE_DBC)) {
        return nullptr;
    }
    vexa_diag_clear(&c->diag);
    return c;
}

vexa_fldr_set_vals
set_vals(uint32_t identity, uint32_t gen_log, uint32_t sorted, uint32_t bdta_sz, uint32_t index_opt,
         uint32_t nompp, uint32_t charset, uint32_t blob_from_msg, uint32_t buffer_size,
         uint32_t buffer_num, uint16_t set_id, uint16_t n_bldrs)
{
    // The members are filled by position. Ten neighbouring values share one type, so the compiler
    // would not notice two of them swapped; keep this order equal to the struct's.
    return vexa_fldr_set_vals{identity, gen_log,       sorted,      bdta_sz,    index_opt, nompp,
                              charset,  blob_from_msg, buffer_size, buffer_num, set_id,    n_bldrs};
}

}  // namespace

extern "C" {

// Changes only the local statement and sends nothing. Any nonzero value is stored as 1; an invalid
// handle gives -2.
int32_t
vexa_fldr_stmt_set_inner(vhstmt stmt, int32_t inner)
{
    vhstmt_t* s = vexa_stmt_from_hndl(stmt);
    if (s == nullptr) {
        return -2;
    }
    s->inner = inner != 0 ? 1 : 0;
    return 0;
}

// Answers from what the login left on the connection, without an exchange. A null flag is allowed
// and turns the call into a mere check that the connection is open.
int32_t
vexa_fldr_get_lob_flag(vhcon con, int32_t* flag)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    if (!connected(c) || c->svr[0] == nullptr) {
        return con_fail(c, VEXA_E_CON_NOT_OPEN);
    }
    if (flag != nullptr) {
        *flag = c->svr[0]->key.new_lob_flag;
    }
    return 0;
}

int32_t
vexa_fldr_get_table_info(vhcon con, uint8_t first, const char* schema, const char* table,
                         uint8_t second, uint16_t* n_cols, uint16_t* n_hsub, uint16_t* n_vsub,
                         uint8_t* buf, uint32_t buf_size, uint32_t* body_len, int32_t* huge,
                         int32_t* hash_kind, int32_t* dpc_mode, int16_t* msg_version)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    // msg_version works in both directions: its value goes into the request and the server's
    // version comes back through it. A null pointer sends 0 and drops the answer's version.
    const uint16_t ver = msg_version != nullptr ? static_cast<uint16_t>(*msg_version) : 0;
    return con_request(
        c,
        [&](msgbuf* b) {
            return vexa_req_fldr_get_tab_info(c, b, first, schema, table, ver, second);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            // The counts and flags are parsed into locals first, so a failed parse leaves those
            // outputs of the caller untouched. buf is handed to the parser directly and has no
            // such protection.
            uint16_t nc = 0, nh = 0, nv = 0;
            uint8_t hg = 0, hp = 0;
            uint32_t len = 0;
            if (vexa_resp_fldr_get_tab_info(&c->diag, b, cnvt, &nc, &nh, &nv, &hg, &hp, buf,
                                            buf_size, &len) != 0) {
                return -1;
            }
            *n_cols = nc;
            *n_hsub = nh;
            *n_vsub = nv;
            *body_len = len;
            *huge = hg;
            *hash_kind = hp;
            *dpc_mode = nmsg_res_fldr_get_dpc_mode(b->recv);
            // Reading the received message is still valid here, since con_request releases the
            // buffer only after this lambda has returned.
            if (msg_version != nullptr) {
                *msg_version = static_cast<int16_t>(nmsg_res_fldr_get_msg_ver(b->recv));
            }
            return 0;
        });
}

int32_t
vexa_fldr_get_index_info(vhcon con, const char* schema, const char* table, uint8_t huge,
                         uint8_t parallel, uint32_t index_option, uint32_t* n_index, uint8_t* buf,
                         uint32_t buf_size, uint32_t* body_len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    *n_index = 0;
    // The index count was set to 0 before the request, so a failure in building or in the exchange
    // leaves 0 there; an invalid handle leaves it as it was.
    return con_request(
        c,
        [&](msgbuf* b) {
            return vexa_req_fldr_get_index_info(c, b, schema, table, huge, parallel, index_option);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_fldr_get_index_info(&c->diag, b, cnvt, n_index, buf, buf_size,
                                                 body_len);
        });
}

int32_t
vexa_fldr_get_col_info(vhcon con, const char* schema, const char* table, uint8_t* buf,
                       uint32_t buf_size, uint32_t* body_len, uint16_t* n_cols, int32_t* dpc_mode)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return con_request(
        c, [&](msgbuf* b) { return vexa_req_fldr_get_col_info(c, b, schema, table); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            // The column count and mode are taken from the message only once the parser has
            // accepted it, so on failure neither output is written.
            if (vexa_resp_fldr_get_col_info(&c->diag, b, cnvt, buf, buf_size, body_len) != 0) {
                return -1;
            }
            *n_cols = nmsg_res_fldr_get_col_num(b->recv);
            *dpc_mode = nmsg_res_fldr_get_dpc_mode(b->recv);
            return 0;
        });
}

int32_t
vexa_fldr_col_fun_info(vhcon con, const uint8_t* names, uint32_t names_len, uint8_t* buf,
                       uint32_t buf_size, uint32_t* body_len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return con_request(
        c, [&](msgbuf* b) { return vexa_req_fldr_col_fun_info(c, b, names, names_len); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            char text[NMSG_ERR_OUT_MAX];
            // Unlike the other parsers used here, this one gets no diagnostic area: it returns a
            // code and fills text, and the record is written below.
            int32_t rc = vexa_resp_fldr_col_fun_info(b, cnvt, text, buf, buf_size, body_len);
            if (rc == 0) {
                return 0;
            }
            // A nonzero code of either sign ends in -1. The text goes along with the record except
            // for VEXA_E_COMM_MSG, which is recorded without it.
            vexa_diag_add_rec(&c->diag, rc, -1, -1, rc == VEXA_E_COMM_MSG ? nullptr : text,
                              c->lang_id, c->local_code);
            return -1;
        });
}

int32_t
vexa_fldr_get_mpp_info(vhcon con, uint8_t first, const char* schema, const char* table,
                       uint8_t lan_mode, uint8_t direction, uint8_t* buf, uint32_t buf_size,
                       uint32_t* body_len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return con_request(
        c,
        [&](msgbuf* b) {
            return vexa_req_fldr_get_mpp_info(c, b, first, schema, table, lan_mode, direction);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_fldr_get_tab_mpp_info(&c->diag, b, cnvt, buf, buf_size, body_len);
        });
}

int32_t
vexa_fldr_set(vhcon con, const char* schema, const char* table, uint32_t identity, uint32_t gen_log,
              uint32_t sorted, uint32_t bdta_sz, uint32_t index_opt, uint32_t nompp,
              uint32_t charset, uint32_t blob_from_msg, uint32_t buffer_size, uint32_t buffer_num,
              const char* third, uint16_t set_id, uint16_t n_bldrs, uint8_t flag1, uint8_t huge,
              uint8_t flag3, uint16_t n_seq, const uint8_t* seq, const uint8_t* index_blk,
              const uint8_t* col_blk)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    // v lives on this frame and the builder captures it by reference; that works because
    // con_request calls the builder before it returns.
    const vexa_fldr_set_vals v =
        set_vals(identity, gen_log, sorted, bdta_sz, index_opt, nompp, charset, blob_from_msg,
                 buffer_size, buffer_num, set_id, n_bldrs);
    return con_request(
        c,
        [&](msgbuf* b) {
            return vexa_req_fldr_set2(c, b, schema, table, &v, third, flag1, huge, flag3, n_seq,
                                      seq, index_blk, col_blk);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_fldr_set2(&c->diag, b, cnvt);
        });
}

// Announces a sub-table with the same twelve values as vexa_fldr_set and has its answer read by
// the same parser. third and flag have no influence on the request.
int32_t
vexa_fldr_set_huge_sub(vhcon con, const char* schema, const char* sub_table, uint32_t identity,
                       uint32_t gen_log, uint32_t sorted, uint32_t bdta_sz, uint32_t index_opt,
                       uint32_t nompp, uint32_t charset, uint32_t blob_from_msg,
                       uint32_t buffer_size, uint32_t buffer_num, const char* third,
                       uint16_t set_id, uint16_t n_bldrs, uint8_t flag)
{
    (void)third;
    (void)flag;
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    const vexa_fldr_set_vals v =
        set_vals(identity, gen_log, sorted, bdta_sz, index_opt, nompp, charset, blob_from_msg,
                 buffer_size, buffer_num, set_id, n_bldrs);
    return con_request(
        c, [&](msgbuf* b) { return vexa_req_fldr_set_huge_sub(c, b, schema, sub_table, &v); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_fldr_set2(&c->diag, b, cnvt);
        });
}

// Shared body of the two calls that take a message the caller has already put together. Only the
// builder depends on cmd; the answer is parsed as for vexa_fldr_set.
static int32_t
fldr_nset(vhcon con, uint16_t cmd, uint16_t msg_ver, const uint8_t* msg, uint32_t len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return con_request(
        c,
        [&](msgbuf* b) {
            // Any command other than NMSG_CMD_FLDR_NSET takes the sub-table builder, so a further
            // command would need its own branch.
            return cmd == NMSG_CMD_FLDR_NSET ? vexa_req_fldr_nset(b, msg_ver, msg, len)
                                             : vexa_req_fldr_nset_huge_sub(b, msg_ver, msg, len);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_fldr_set2(&c->diag, b, cnvt);
        });
}

int32_t
vexa_fldr_nset(vhcon con, uint16_t msg_ver, const uint8_t* msg, uint32_t len)
{
    return fldr_nset(con, NMSG_CMD_FLDR_NSET, msg_ver, msg, len);
}

int32_t
vexa_fldr_nset_huge_sub(vhcon con, uint16_t msg_ver, const uint8_t* msg, uint32_t len)
{
    return fldr_nset(con, NMSG_CMD_FLDR_NSET_HUGE_SUB, msg_ver, msg, len);
}

int32_t
vexa_fldr_insert(vhcon con, int32_t act_id, const uint8_t* data, uint32_t len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return con_request(
        c,
        [&](msgbuf* b) {
            // The pair -1 and length 0 stands for a commit. With act_id -1 and 10 bytes, or act_id
            // 0 and no bytes, the message is still an insert. Both kinds of answer go through the
            // same simple parser.
            if (act_id == -1 && len == 0) {
                return vexa_req_nsimple(b, NMSG_CMD_COMMIT, nullptr);
            }
            return vexa_req_fldr_insert(b, static_cast<uint32_t>(act_id), data, len);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_nsimple(&c->diag, b, cnvt);
        });
}

// Sends a complete message of the caller, head included, without a connection buffer, and
// therefore does its own exchange, error reading and cleanup instead of using con_request.
int32_t
vexa_fldr_insert_direct(vhcon con, uint8_t* msg, uint32_t len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    // The message must hold at least a full head; anything shorter is refused before the exchange.
    if (msg == nullptr || len < NMSG_HEAD_LEN) {
        return con_fail(c, VEXA_E_PARAMETER_VALUE);
    }
    uint8_t area[kDirectArea];
    uint8_t* ans = area;
    uint32_t ans_len = 0;
    // ans starts at the stack area but is passed by address, so the exchange can point it at
    // another block; the comparison at the end tells the two cases apart.
    int32_t rc = vexa_msg_direct(c, msg, len, &ans, kDirectArea, &ans_len);
    if (rc == VEXA_SUCCESS) {
        // A successful exchange only means that an answer arrived; whether the server accepted the
        // rows is in the answer's code. Negative is an error, while 0 and positive codes both
        // return 0.
        const int32_t code = nmsg_res_get_sqlcode(ans);
        rc = 0;
        // Rows inserted directly wait for a commit on the server whatever
        // autocommit says: the loader's commit on a borrowed connection with
        // autocommit on must reach the server.
        c->svr_trx = 1;
        if (code < 0) {
            vexa_cnvt_info cnvt;
            vexa_con_get_cnvt(c, &cnvt);
            char text[NMSG_ERR_OUT_MAX];
            const uint32_t end = ans_len;
            // The text is read within the received length. If it cannot be read as a whole, the
            // server's code is dropped too and VEXA_E_COMM_MSG is recorded without text.
            const bool whole = vexa_resp_get_err_msg(ans, end, &cnvt, text, sizeof text) != 0;
            vexa_diag_add_rec(&c->diag, whole ? code : VEXA_E_COMM_MSG, -1, -1,
                              whole ? text : nullptr, c->lang_id, c->local_code);
            rc = -1;
        }
    } else {
        rc = con_fail(c, rc);
    }
    // Done last because the error text above is read out of ans. Only a block other than the stack
    // area may be freed, and the failed exchange passes here as well.
    if (ans != area) {
        mem_free(vexa_mdl_get_env(), ans);
    }
    return rc;
}

int32_t
vexa_fldr_clear(vhcon con, uint32_t cmd, uint32_t* count, uint8_t* buf, uint32_t buf_size,
                uint32_t* body_len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    *count = 0;
    int32_t rc = con_request(
        c, [&](msgbuf* b) { return vexa_req_fldr_clear(b, cmd); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_fldr_clear(&c->diag, b, cnvt, count, buf, buf_size, body_len);
        });
    // The transaction marks change only after a successful clear. After a failure they keep their
    // values, so a svr_trx of 1 set by a direct insert survives.
    if (rc == 0) {
        // The clear ends the load's transaction on the server.
        c->no_open_trx = 1;
        c->svr_trx = 0;
    }
    return rc;
}

// Returns nothing but the outcome; the server's answer is a simple one without a body for the
// caller.
int32_t
vexa_fldr_fresh_identity(vhcon con, const char* schema, const char* table, int64_t value)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    return con_request(
        c, [&](msgbuf* b) { return vexa_req_fldr_fresh_identity(c, b, schema, table, value); },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            return vexa_resp_nsimple(&c->diag, b, cnvt);
        });
}

// head is both input and output: it is sent with the piece and, on success, overwritten with the
// header of the stored value.
int32_t
vexa_fldr_put_lob(vhcon con, const char* schema, const char* table, uint16_t col, uint8_t* head,
                  uint8_t flag, const uint8_t* data, uint32_t len)
{
    vhcon_t* c = enter_con(con);
    if (c == nullptr) {
        return -2;
    }
    if (!connected(c)) {
        return con_fail(c, VEXA_E_CON_NOT_OPEN);
    }
    // An empty piece may come with null data, but a header is required even then.
    if (head == nullptr || (len > 0 && data == nullptr)) {
        return con_fail(c, VEXA_E_PARAMETER_VALUE);
    }
    return con_request(
        c,
        [&](msgbuf* b) {
            return vexa_req_fldr_lob_put(b, schema, table, col, head, flag, data, len);
        },
        [&](msgbuf* b, const vexa_cnvt_info* cnvt) {
            // The stored value's header goes back over the caller's, within the
            // width the caller's own header announces.
            uint8_t stored[VEXA_FLDR_LOB_HEAD_LONG];
            // stored has room for the long header form. On a failed parse the caller's header
            // stays unchanged.
            if (vexa_resp_fldr_lob_put(&c->diag, b, cnvt, stored) != 0) {
                return -1;
            }
            // Both widths are taken before the copy, since the copy overwrites the bytes that mine
            // is derived from. The smaller one wins: a short caller header is not overrun, and a
            // short stored header leaves the rest of the caller's bytes alone.
            const uint32_t mine = vexa_fldr_lob_head_len(head);
            const uint32_t theirs = vexa_fldr_lob_head_len(stored);
            memcpy(head, stored, theirs < mine ? theirs : mine);
            return 0;
        });
}

// Asks about a statement rather than a table name, so records go to the statement and con_request,
// which writes to the connection, is not used. n_cols goes in with the caller's number and comes
// back with the answer's, or 0 when the result is not 1.
int32_t
vexa_get_table_fast_insert_info(vhstmt stmt, int32_t* flag, char* schema, char* table,
                                uint16_t* n_cols, uint16_t* cols)
{
    vhstmt_t* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* c = s->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(c);
    if (buf == nullptr) {
        vexa_diag_add_rec(&s->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, c->lang_id,
                          c->local_code);
        return -1;
    }
    vexa_req_nsimple(buf, NMSG_CMD_CHECK_TAB_FAST_INS, s);
    // The statement id and the buffer's side must name the same server, since the id is looked up
    // per side. Both are set after the builder has run and before the exchange.
    const int32_t side = s->rs_side == 1 ? 1 : 0;
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(s, side));
    buf->svr_side = side;
    rc = vexa_msg(c, buf);
    if (rc != VEXA_SUCCESS) {
        vexa_diag_add_rec(&s->diag, rc, -1, -1, nullptr, c->lang_id, c->local_code);
        vexa_release_con_msgbuf(c, buf);
        return -1;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(c, &cnvt);
    int32_t result = 0;
    // The names are parsed into locals because the caller's arrays are written only for a result
    // of 1. They are copied with their NUL, so the caller should provide VEXA_FLDR_NAME_MAX + 1
    // bytes for each.
    char sch[VEXA_FLDR_NAME_MAX + 1];
    char tab[VEXA_FLDR_NAME_MAX + 1];
    uint16_t k = *n_cols;
    rc = vexa_resp_check_tab_fast_ins(&s->diag, buf, &cnvt, &result, sch, tab, &k, cols);
    // Released before the outcome is looked at, so success and failure share this one release.
    vexa_release_con_msgbuf(c, buf);
    if (rc != 0) {
        return -1;
    }
    *flag = result;
    if (result == 1) {
        memcpy(schema, sch, strlen(sch) + 1);
        memcpy(table, tab, strlen(tab) + 1);
        *n_cols = k;
    } else {
        *n_cols = 0;
    }
    return 0;
}

// Prepares and executes sql in one exchange, leaving a block result that vexa_fldr_get_bdta then
// hands out block by block.
int32_t
vexa_fldr_select(vhstmt stmt, const char* sql, int32_t blk_size)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* c = s->con;
    auto stmt_fail = [&](int32_t code) {
        vexa_diag_add_rec(&s->diag, code, -1, -1, nullptr, c->lang_id, c->local_code);
        return -1;
    };
    if (sql == nullptr) {
        return stmt_fail(VEXA_E_PARAMETER_VALUE);
    }
    // Checked before the reset below, so a refused call leaves the open cursor and its result as
    // they are.
    if (s->cursor_open) {
        return stmt_fail(VEXA_E_CURSOR_STATE);
    }
    stmt_reset_for_exec_direct(s);
    // Rows come back as the server's packed blocks of blk_size rows, kept whole.
    s->rs_form = 1;
    // Kept in a signed 16-bit field, so the usable range ends at 32767.
    s->blk_size = static_cast<int16_t>(blk_size);
    // Caching comes before building because the request is made from s->sql, not from the caller's
    // pointer. Only negative results count as failure.
    rc = vexa_stmt_cache_sql(s, sql);
    if (rc < 0) {
        return stmt_fail(rc);
    }
    msgbuf* buf = vexa_alloc_con_msgbuf(c);
    if (buf == nullptr) {
        return stmt_fail(VEXA_E_OUT_OF_MEMORY);
    }
    rc = vexa_req_prepare(s, buf, s->sql, 1);
    // A negative builder result skips the exchange and is returned as it is, with no record added
    // here; a failed exchange gets its record from stmt_fail.
    if (rc >= 0) {
        rc = vexa_msg(c, buf);
        if (rc != VEXA_SUCCESS) {
            rc = stmt_fail(rc);
        } else {
            rc = vexa_resp_exec(s, buf);
        }
    }
    vexa_release_con_msgbuf(c, buf);
    return rc;
}

// Hands out one whole block per call. A positive last_answer_rows means a received block is still
// waiting; 0 means the next one has to be fetched. Returns 0 or 1 with a block, 100 at the end,
// and -503 when buf is too small.
int32_t
vexa_fldr_get_bdta(vhstmt stmt, uint8_t* buf, uint32_t cap, uint32_t* len)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    *len = 0;
    vexa_cursor* cur = s->cursor;
    // Needs an open cursor whose rows are kept as blocks, the form vexa_fldr_select chooses.
    if (cur == nullptr || !s->cursor_open || s->rs_form != 1) {
        vexa_diag_add_rec(&s->diag, VEXA_E_SEQUENCE, -1, -1, nullptr, s->con->lang_id,
                          s->con->local_code);
        return -1;
    }
    vexa_bdta_rs* rs = &cur->cache.bdta;
    // A negative position, before the first row, counts as row 0. With a known total of 500,
    // position 500 ends the reading here without asking the server.
    const int64_t pos = cur->position < 0 ? 0 : cur->position;
    if (cur->total_rows != VEXA_ROWS_UNKNOWN && pos >= cur->total_rows) {
        return 100;
    }
    rc = 0;
    // Skipped while a block is waiting, which is how a call repeated after -503 gets the same rows
    // without another fetch.
    if (rs->last_answer_rows <= 0) {
        rc = vexa_fetch_bdta_data(s, pos, static_cast<uint64_t>(VEXA_ROWS_UNKNOWN));
        // The server's total is stored on no data, so later calls can end at the check above.
        if (rc == 100) {
            cur->total_rows = rs->server_total;
            return 100;
        }
        if (rc != 0 && rc != 1) {
            return rc;
        }
    }
    // A block that does not fit stays for the next call with a larger buffer.
    if (cap < rs->recv_used || (rs->recv_used > 0 && buf == nullptr)) {
        *len = rs->recv_used;
        // Nothing is consumed. With 40000 bytes waiting and a cap of 32768, len becomes 40000, and
        // a second call with that much room receives the block.
        return -503;
    }
    // An empty block may come with a null buf, so the copy is left out for length 0.
    if (rs->recv_used > 0) {
        memcpy(buf, rs->recv_buf, rs->recv_used);
    }
    *len = rs->recv_used;
    // The position moves before the row count is cleared, as it depends on it. After 500 rows from
    // position 0 it is 500, and the zeroed count makes the next call fetch from there.
    cur->position = pos + rs->last_answer_rows;
    rs->last_answer_rows = 0;
    rs->recv_used = 0;
    return rc;
}

// Depends on the mode number alone, so it needs no handle and leaves no record.
int32_t
vexa_is_oracle_client(int32_t compat)
{
    return compat == 7 || compat == 8 ? 1 : 0;
}

}  // extern "C"
