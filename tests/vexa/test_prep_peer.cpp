// PREPARE and EXECUTE over loopback against the protocol peer: the peer's
// descriptions fill the descriptors, the rows it decodes are the bound ones, and
// a prepared positioned statement executes at the position of the cursor its
// PREPARE answer names.
#include "test_fetch_util.h"
#include "test_login_fixture.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_prep_int.h"

namespace {

class PrepPeer : public LoginLib {};

TEST_F(PrepPeer, PrepareThenExecuteArray)
{
    xqpeer::Config cfg;
    xqpeer::Result res;
    res.ret_type = 157;
    xqpeer::Column p1, p2;
    p1.name = "ID";
    p1.type = 2;
    p1.len = 10;
    p1.dir = 0;
    p2.name = "NAME";
    p2.type = 2;
    p2.len = 40;
    p2.scale = 0x00280007;
    p2.dir = 0;
    res.params = {p1, p2};
    res.row_count = 3;
    const std::string sql = "INSERT INTO T VALUES(?, ?)";
    cfg.script[sql] = res;
    xqpeer::Peer& peer = start_peer(cfg);
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();

    vhstmt_t* stmt = vexa_alloc_stmt_low(con_);
    ASSERT_NE(stmt, nullptr);
    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    char err[NMSG_ERR_OUT_MAX];
    ASSERT_EQ(vexa_req_alloc_stmt(buf), 70000);
    ASSERT_EQ(vexa_msg(con_, buf), 70000);
    ASSERT_EQ(vexa_resp_alloc_stmt(stmt, buf, err), 70000) << err;

    ASSERT_EQ(vexa_req_prepare(stmt, buf, sql.c_str(), 0), 0);
    ASSERT_EQ(vexa_msg(con_, buf), 70000);
    ASSERT_EQ(vexa_resp_prepare(stmt, buf), 0);
    ASSERT_EQ(vexa_get_param_count(&stmt->imp_ipd), 2);
    auto* i2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, 2));
    EXPECT_STREQ(i2->col.name, "NAME");
    EXPECT_EQ(i2->col.char_size, 40u);

    char ids[3][4] = {"7", "8", "9"};
    int64_t id_ind[3] = {-3, -3, -3};
    char names[3][8] = {"alpha", "", "gamma"};
    int64_t name_ind[3] = {-3, -1, -3};
    vhdesc_t* apd = stmt->cur_apd;
    ASSERT_EQ(vexa_set_desc_count(apd, 2), 70000);
    apd->array_size = 3;
    void* data[2] = {ids, names};
    int64_t* inds[2] = {id_ind, name_ind};
    int64_t lens[2] = {4, 8};
    for (uint16_t i = 0; i < 2; i++) {
        auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, i + 1));
        vexa_set_ad_rec_type_info(ar, VSQL_C_NCHAR);
        ar->bound = 1;
        ar->data_ptr = data[i];
        ar->type.octet_length = lens[i];
        ar->ind_ptr = ar->oct_len_ptr = inds[i];
    }
    ASSERT_EQ(vexa_req_exec(stmt, buf, 0), 0);
    ASSERT_EQ(vexa_req_exec_final(stmt, buf), 0);
    ASSERT_EQ(vexa_msg(con_, buf), 70000);
    EXPECT_EQ(nmsg_res_get_sqlcode(buf->recv), 0);

    xqpeer::Request r = peer.requests().back();
    EXPECT_TRUE(r.cmd == 6 || r.cmd == 13);
    EXPECT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.params.size(), 2u);
    EXPECT_EQ(r.params[1].len, 40u);
    ASSERT_EQ(r.rows.size(), 3u);
    const char* want_ids[3] = {"7", "8", "9"};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(std::string(r.rows[i][0].bytes.begin(), r.rows[i][0].bytes.end()), want_ids[i]);
    }
    EXPECT_EQ(std::string(r.rows[0][1].bytes.begin(), r.rows[0][1].bytes.end()), "alpha");
    EXPECT_EQ(r.rows[1][1].kind, xqpeer::Value::kNull);

    vexa_release_con_msgbuf(con_, buf);
    vexa_exec_release(stmt);
    vexa_free_stmt_low(stmt);
}

// The PREPARE answer of a positioned UPDATE or DELETE names the statement whose
// cursor it changes; its very first EXECUTE then carries that cursor's position,
// the row the application fetched last, and not the first row.
TEST_F(PrepPeer, PreparedPositionedStatementCarriesTheCursorPosition)
{
    const char kQuery[] = "SELECT ID, NAME FROM T";
    xqpeer::Config cfg;
    // The query's statement is the session's first: the peer numbers from here.
    const uint32_t cur_id = cfg.first_stmt_id;
    struct Case {
        const char* sql;
        uint16_t ret_type;  // 201: function code 43, 200: 44
        uint32_t named;  // the statement id the PREPARE answer carries
        bool tied;
        uint64_t pos;
    };
    const Case cases[] = {
        {"UPDATE T SET NAME = 'x' WHERE CURRENT OF C1", 201, cur_id, true, 2},
        {"DELETE FROM T WHERE CURRENT OF C1", 200, cur_id, true, 2},
        // No statement of the connection has that id: nothing to position by.
        {"UPDATE T SET NAME = 'y' WHERE CURRENT OF C9", 201, 9999, false, 0},
    };
    xqpeer::Result q;
    q.columns = {fetch_test::column("ID", 7, 4, "INT"),
                 fetch_test::column("NAME", 2, 20, "VARCHAR")};
    q.rows = xqpeer::row_chunks(22, fetch_test::int_text_rows(5), 5, true);
    cfg.script[kQuery] = q;
    for (const Case& c : cases) {
        xqpeer::Result up;
        up.ret_type = c.ret_type;
        up.cursor_stmt = c.named;
        up.row_count = 1;
        up.tail.assign(12, 0);  // the row id of a positioned DELETE answer
        cfg.script[c.sql] = up;
    }
    xqpeer::Peer& peer = start_peer(cfg);
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();
    vhstmt cur = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &cur), VSQL_SUCCESS);
    ASSERT_EQ(vexa_stmt_get_stmtid(static_cast<vhstmt_t*>(cur), 0), cur_id);
    ASSERT_EQ(vexa_exec_direct(cur, kQuery), VSQL_SUCCESS);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(vexa_fetch(cur, nullptr), VSQL_SUCCESS);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        vhstmt upd = nullptr;
        ASSERT_EQ(vexa_alloc_stmt(con_, &upd), VSQL_SUCCESS);
        ASSERT_EQ(vexa_prepare(upd, c.sql), VSQL_SUCCESS);
        auto* u = static_cast<vhstmt_t*>(upd);
        EXPECT_EQ(u->pos_stmt, c.tied ? static_cast<vhstmt_t*>(cur) : nullptr);
        ASSERT_EQ(vexa_exec(upd), VSQL_SUCCESS);
        const xqpeer::Request r = peer.requests().back();
        ASSERT_TRUE(r.cmd == NMSG_CMD_EXECUTE || r.cmd == NMSG_CMD_EXECUTE2) << r.cmd;
        EXPECT_EQ(r.stmt_id, vexa_stmt_get_stmtid(u, 0));
        ASSERT_GE(r.msg.size(), 40u);
        EXPECT_EQ(cpu_read_lint64(r.msg.data() + 32), c.pos);
        EXPECT_EQ(vexa_free_stmt(upd), VSQL_SUCCESS);
    }
    EXPECT_EQ(vexa_free_stmt(cur), VSQL_SUCCESS);
}

}  // namespace
