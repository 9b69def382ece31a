// The execution plan of a prepared statement over loopback: the header-only
// request, the plan text in the statement's EXPLAIN field, and the answers that
// are refused before the text is read.
#include <string>

#include "test_execute_util.h"
#include "test_msg_util.h"
#include "vexa/vexa_lob_msg_int.h"

namespace {

using xqexec::kUpdate;
using xqexec::scripts;

using ExplainPeer = ExecuteLib;

// The answer's type decides whether it is read as a plan at all; the query type below serves as a
// wrong one.
constexpr uint16_t kRetExplain = 149;
constexpr uint16_t kRetQuery = 160;

// The body is a 4-byte length followed by the text. The length is given separately from the text
// so that a case can claim more than it sends, as with 10 claimed for the 3 bytes of "abc".
xqpeer::CmdAnswer
plan_answer(uint16_t ret, const std::string& text, uint32_t claimed)
{
    xqpeer::CmdAnswer a;
    a.head = {{20, 2, ret}};
    uint8_t n[4];
    cpu_write_4bytes(n, claimed);
    a.body.assign(n, n + 4);
    a.body.insert(a.body.end(), text.begin(), text.end());
    return a;
}

TEST_F(ExplainPeer, PlanText)
{
    struct Case {
        const char* what;
        xqpeer::CmdAnswer answer;
        int32_t rc;
        int32_t code;
        const char* plan;
    };
    xqpeer::CmdAnswer refused;
    // The answer has the right type, so only the negative code can be the reason for the failure.
    refused.sqlcode = -2007;
    refused.errtext = "no plan";
    refused.head = {{20, 2, kRetExplain}};
    const Case cases[] = {
        {"plan", plan_answer(kRetExplain, "1 #NSET2: [0, 1, 0]", 19), 0, 0, "1 #NSET2: [0, 1, 0]"},
        {"empty plan", plan_answer(kRetExplain, "", 0), 0, 0, ""},
        {"server error", refused, -1, -2007, nullptr},
        {"not a plan", plan_answer(kRetQuery, "x", 1), -1, VEXA_E_COMM_MSG, nullptr},
        {"plan past the body", plan_answer(kRetExplain, "abc", 10), -1, VEXA_E_COMM_MSG, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        xqpeer::Config cfg = scripts();
        cfg.commands[NMSG_CMD_EXPLAIN] = k.answer;
        xqpeer::Peer& peer = open(cfg);
        ASSERT_EQ(vexa_prepare2(stmt_, kUpdate.c_str()), 0) << code();
        // Taken before the call, to check that the request names this statement.
        const uint32_t id = vexa_stmt_get_stmtid(stmt_, 0);
        EXPECT_EQ(vexa_get_explain(stmt_), k.rc);
        xqpeer::Request req = peer.last(NMSG_CMD_EXPLAIN);
        // The request is the 64-byte header and nothing else.
        EXPECT_EQ(req.msg.size(), 64u);
        EXPECT_EQ(req.stmt_id, id);
        if (k.rc == 0) {
            // An empty plan is still a plan: the field holds an empty string then, while a refused
            // answer leaves it null.
            ASSERT_NE(stmt_->diag.explain, nullptr);
            EXPECT_STREQ(stmt_->diag.explain, k.plan);
            EXPECT_EQ(stmt_->diag.dfc, 18);
        } else {
            EXPECT_EQ(code(), k.code);
            EXPECT_EQ(stmt_->diag.explain, nullptr);
        }
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// Calls the parser directly on a hand-made connection and statement, without a peer.
TEST(MsgExplain, OversizedPlanLengthIsRefusedBeforeAllocation)
{
    vhcon_t con{};
    vexa_con_svr_info svr{};
    vhstmt_t stmt{};
    con.lang_id = 1;
    con.local_code = 1;
    con.svr_code = 1;
    con.svr[0] = &svr;
    vexa_init_diag(&stmt.diag, VSQL_HANDLE_STMT, &stmt);
    stmt.con = &con;
    MsgBuf b;
    // The answer claims 1 GiB of text and carries none, so the length has to be checked against
    // the body before it is used.
    b.receive(Answer().h2(20, kRetExplain).u32(1u << 30).build());
    EXPECT_EQ(vexa_resp_get_explain(&stmt, b.get()), -1);
    EXPECT_EQ(vexa_get_diag_nth_rec(&stmt.diag, 1)->code, VEXA_E_COMM_MSG);
    EXPECT_EQ(stmt.diag.explain, nullptr);
    // The statement is a local object, so its diagnostics are released by hand.
    vexa_deinit_diag(&stmt.diag);
}

}  // namespace
