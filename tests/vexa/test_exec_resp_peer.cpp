// CALLs over loopback against the peer: output parameters for servers that send
// them row-major (11), parameter-major (12, 17) and with absent values (18), and a
// result-set output value that steps the statement bound to it.
#include <stddef.h>

#include "test_login_fixture.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_exec_int.h"
#include "vexa/vexa_prep_int.h"

namespace {

// Builds CALL and positioned DELETE requests with the client's own request functions, sends them
// to a scripted loopback peer and checks what the response parsers leave in bound buffers,
// descriptor records and statement fields. Each test scripts the peer by SQL text or command
// number before login, then takes one message buffer and uses it for allocation, prepare and
// execute in that order. That buffer carries each request and then its answer, so an answer has to
// be parsed before the next request is built.
class ExecPeer : public LoginLib {
protected:
    // A statement allocated on the server.
    vhstmt_t* server_stmt(msgbuf* buf)
    {
        vhstmt_t* stmt = vexa_alloc_stmt_low(con_);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; a failure here does not stop the calls below.
        EXPECT_NE(stmt, nullptr);
        char err[NMSG_ERR_OUT_MAX];
        EXPECT_EQ(vexa_req_alloc_stmt(buf), 70000);
        EXPECT_EQ(vexa_msg(con_, buf), 70000);
        EXPECT_EQ(vexa_resp_alloc_stmt(stmt, buf, err), 70000) << err;
        return stmt;
    }
    void prepare(vhstmt_t* stmt, msgbuf* buf, const std::string& sql)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(vexa_req_prepare(stmt, buf, sql.c_str(), 0), 0);
        ASSERT_EQ(vexa_msg(con_, buf), 70000);
        ASSERT_EQ(vexa_resp_prepare(stmt, buf), 0);
    }
    static void bind(vhstmt_t* stmt, uint16_t i, int32_t ctype, void* data, int64_t len,
                     int64_t* ind)
    {
        // Records count from 1, and the caller sets the descriptor count to at least i first.
        auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_apd, i));
        vexa_set_ad_rec_type_info(ar, ctype);
        ar->bound = 1;
        ar->data_ptr = data;
        ar->type.octet_length = len;
        // Length and null indicator share one array, so a 4 for a value's length and a -1 for null
        // land in the same slot.
        ar->ind_ptr = ar->oct_len_ptr = ind;
    }
    void execute(vhstmt_t* stmt, msgbuf* buf, int32_t want)
    {
        // The two request steps and the final parse report success as 0, whereas the exchange and
        // the validation report it as 70000. Validation runs on the raw answer before the parser
        // stores anything from it.
        ASSERT_EQ(vexa_req_exec(stmt, buf, 0), 0);
        ASSERT_EQ(vexa_req_exec_final(stmt, buf), 0);
        ASSERT_EQ(vexa_msg(con_, buf), 70000);
        EXPECT_EQ(vexa_validate_exec(buf), 70000);
        EXPECT_EQ(vexa_resp_exec(stmt, buf), want);
    }
};

TEST_F(ExecPeer, CallOutputParametersByMessageVersion)
{
    const std::string sql = "CALL P_NEXT(?, ?)";
    for (uint16_t ver : {11, 12, 17, 18}) {
        SCOPED_TRACE(ver);
        xqpeer::Config cfg;
        cfg.msg_ver = ver;
        xqpeer::Result res;
        res.ret_type = 162;
        xqpeer::Column in;
        in.name = "A";
        in.type = 7;
        in.len = 4;
        in.dir = 0;
        xqpeer::Column out = in;
        out.name = "B";
        out.dir = 1;
        res.params = {in, out};
        xqpeer::OutValue seven;
        seven.bytes = {7, 0, 0, 0};
        xqpeer::OutValue none;
        none.kind = xqpeer::OutValue::kAbsent;
        // One output parameter with two row values: 7 as little-endian bytes for the first row,
        // and an absent one for the second.
        res.out_values = {{seven, none}};
        cfg.script[sql] = res;
        xqpeer::Peer& peer = start_peer(cfg);
        ASSERT_EQ(login(addr(peer)), 0) << diag_text();

        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf, nullptr);
        vhstmt_t* stmt = server_stmt(buf);
        prepare(stmt, buf, sql);
        int32_t a[2] = {1, 2};
        int64_t a_ind[2] = {4, 4};
        int32_t b[2] = {-1, -1};
        // Start values differ from each other and from any expected result: a null indicator of -1
        // can be told from an untouched -9, and a written 7 from an untouched -1.
        int64_t b_ind[2] = {-9, -9};
        ASSERT_EQ(vexa_set_desc_count(stmt->cur_apd, 2), 70000);
        // Two parameter rows travel in one EXECUTE, which is why a, b and their indicators have
        // two elements each.
        stmt->cur_apd->array_size = 2;
        bind(stmt, 1, VSQL_C_SLONG, a, 4, a_ind);
        bind(stmt, 2, VSQL_C_SLONG, b, 4, b_ind);
        auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, 2));
        ir->bind_param_type = 4;
        execute(stmt, buf, 0);

        EXPECT_EQ(b[0], 7);
        EXPECT_EQ(b_ind[0], 4);
        EXPECT_EQ(b[1], -1);
        // Before 12 an absent value is reported to the application as indicator -1. From 12 on the
        // indicator keeps its -9 and the null is recorded in rows_null, indexed from 0, so the
        // second row is entry 1. The data buffer stays untouched either way.
        if (ver < 12) {
            EXPECT_EQ(b_ind[1], -1);
        } else {
            EXPECT_EQ(b_ind[1], -9);
            ASSERT_NE(ir->rows_null, nullptr);
            EXPECT_EQ(ir->rows_null[1], 1);
        }
        EXPECT_EQ(stmt->no_more_results, 0);

        // Each pass logs in to a new peer, so the buffer and the statement go back before the
        // logout.
        vexa_release_con_msgbuf(con_, buf);
        vexa_exec_release(stmt);
        vexa_free_stmt_low(stmt);
        EXPECT_EQ(vexa_logout(con_), 0);
    }
}

// A result-set output value steps the statement bound to it to its next result:
// MORE_RESULT goes out for that statement, and the peer says none remains.
TEST_F(ExecPeer, ResultSetParameterStepsTheBoundStatement)
{
    const std::string sql = "CALL P_CURSOR(?)";
    xqpeer::Config cfg;
    xqpeer::Result res;
    res.ret_type = 162;
    xqpeer::Column rs;
    rs.name = "C";
    rs.type = 120;
    rs.len = 4;
    rs.dir = 2;
    res.params = {rs};
    xqpeer::OutValue id;
    id.bytes = {0, 0, 0, 0};
    res.out_values = {{id}};
    cfg.script[sql] = res;
    xqpeer::CmdAnswer none;
    none.sqlcode = 111;
    cfg.commands[44] = none;
    xqpeer::Peer& peer = start_peer(cfg);
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();

    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    vhstmt_t* stmt = server_stmt(buf);
    vhstmt_t* other = server_stmt(buf);
    prepare(stmt, buf, sql);
    ASSERT_EQ(vexa_set_desc_count(stmt->cur_apd, 1), 70000);
    // The bound buffer holds a statement pointer, not data: the parser reads other out of it, so
    // handle must stay in scope until execute returns. The indicator then reports 8, the size of
    // that pointer.
    void* handle = other;
    int64_t ind = 0;
    bind(stmt, 1, VSQL_C_RSET, &handle, 8, &ind);
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, 1));
    ir->bind_param_type = 2;
    ir->type.type = VSQL_RSET;
    execute(stmt, buf, 0);
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(other->no_more_results, 1);
    xqpeer::Request more = peer.last(44);
    // The request has to carry the id of the bound statement, not of the one that ran the CALL.
    // The size check comes before the read at offset 20, which lies inside the 64-byte header.
    EXPECT_EQ(more.stmt_id, vexa_stmt_get_stmtid(other, 0));
    ASSERT_GE(more.msg.size(), 64u);
    EXPECT_EQ(cpu_read_2bytes(more.msg.data() + 20), 1);

    vexa_release_con_msgbuf(con_, buf);
    vexa_exec_release(stmt);
    vexa_free_stmt_low(stmt);
    vexa_free_stmt_low(other);
}

// A positioned statement answered with SQL code 107 names the cursor statement by
// its server id; the client then executes that statement with a header-only
// EXECUTE at its cursor position and takes that answer.
TEST_F(ExecPeer, CursorStatementIsExecutedByItsServerId)
{
    const std::string sql = "DELETE FROM T WHERE CURRENT OF C1";
    xqpeer::Config cfg;
    xqpeer::Result res;
    res.ret_type = 201;
    res.sqlcode = 107;
    res.tail.assign(16, 0);
    cfg.script[sql] = res;
    xqpeer::CmdAnswer done;
    // Header fields are given as offset, width and value: 158 in two bytes at 20, and 1 in eight
    // bytes at 24.
    done.head = {{20, 2, 158}, {24, 8, 1}};
    cfg.commands[13] = done;
    cfg.server_version = "8.1.0.0";
    xqpeer::Peer& peer = start_peer(cfg);
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();

    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    vhstmt_t* cur = server_stmt(buf);
    vhstmt_t* stmt = server_stmt(buf);
    // Statements of the connection, as the handle allocation lists them.
    for (vhstmt_t* s : {cur, stmt}) {
        // The list links run through the statements' own prev and next fields, so both must be
        // unlinked before they are freed.
        vexa_lst_append(&con_->stmts, s, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    }
    con_->svr[0]->key.svr_version_num = VEXA_SVR_VER_EXEC2;
    // With 1 as the last argument the statement is prepared and run in one request, so its answer
    // goes to the execute parser instead of the prepare parser.
    ASSERT_EQ(vexa_req_prepare(stmt, buf, sql.c_str(), 1), 0);
    // The script is fixed before login, when cur has no server id yet; the id is therefore written
    // into the received answer before it is parsed.
    ASSERT_EQ(vexa_msg(con_, buf), 70000);
    // The answer names the other statement, as the server's cursor owner.
    nmsg_res_set_stmtid(buf->recv, vexa_stmt_get_stmtid(cur, 0));
    // This one call parses the 107 answer, sends the second EXECUTE and parses its answer too, so
    // the result and the diagnostics below come from the second exchange.
    EXPECT_EQ(vexa_resp_exec(stmt, buf), 0);
    EXPECT_EQ(stmt->pos_stmt, cur);
    EXPECT_EQ(stmt->diag.dfc, 3);
    EXPECT_EQ(stmt->diag.row_count, 1);
    xqpeer::Request r = peer.last(13);
    // The second request carries the id of stmt; cur is only remembered in pos_stmt. A size of 64
    // means nothing follows the header.
    EXPECT_EQ(r.stmt_id, vexa_stmt_get_stmtid(stmt, 0));
    EXPECT_EQ(r.msg.size(), 64u);
    EXPECT_EQ(r.get("param_num"), 0u);
    EXPECT_EQ(r.get("row_num"), 0u);

    vexa_release_con_msgbuf(con_, buf);
    for (vhstmt_t* s : {cur, stmt}) {
        vexa_lst_unlink(&con_->stmts, s, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
        vexa_free_stmt_low(s);
    }
}

}  // namespace
