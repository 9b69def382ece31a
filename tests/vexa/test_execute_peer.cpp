// Execute and execute-direct over loopback against the peer: the request of each
// road, the silent resends of retry answers, the refusals that send nothing, the
// catalogue forms and the two LOB-parameter requests.
#include <chrono>
#include <thread>

#include "test_execute_util.h"

namespace {

using xqexec::kCall;
using xqexec::kQuery;
using xqexec::kUpdate;
using xqexec::kUpdateParam;
using xqexec::scripts;

using ExecutePeer = ExecuteLib;

// Builds a rule that fails one request of a command, picked by its ordinal, with the given server
// code. A run of failures therefore needs one rule per request.
xqpeer::FaultRule
error_rule(uint16_t cmd, uint32_t nth, int32_t code)
{
    xqpeer::FaultRule f;
    f.cmd = cmd;
    f.nth = nth;
    f.kind = xqpeer::Fault::kError;
    f.n = code;
    f.text = "try again later";
    return f;
}

// One scenario: failures is how many leading executes the peer refuses, sent counts the first
// request together with its resends, and recs is the number of diagnostic records left when the
// call returns.
struct RetryCase {
    const char* what;
    int32_t code;
    uint32_t failures;
    int32_t rc;
    size_t sent;
    int32_t recs;
};
// With five failures the first request and four resends fail and the fifth resend succeeds, so 6
// are sent. With six failures the fifth resend fails too; the allowance is spent, so the count is
// again 6 but the error reaches the caller.
const RetryCase kRetryCases[] = {
    {"five retries then success", -6543, 5, 0, 6, 0},
    {"tablespace moving", -3887, 2, 0, 3, 0},
    {"consistency level", -3934, 1, 0, 2, 0},
    {"a sixth failure stands", -6543, 6, -1, 6, 1},
    {"no retry code", -2106, 1, -1, 1, 1},
};

TEST_F(ExecutePeer, RetryAnswersAreResentAtMostFiveTimes)
{
    for (const auto& c : kRetryCases) {
        SCOPED_TRACE(c.what);
        xqpeer::Peer& peer = open(scripts());
        ASSERT_EQ(vexa_prepare2(stmt_, kUpdate.c_str()), 0);
        std::vector<xqpeer::FaultRule> rules;
        // Ordinals start at 1, so the rules cover the first executes without a gap; a gap would
        // let a resend succeed early and change the count.
        for (uint32_t i = 1; i <= c.failures; i++) {
            rules.push_back(error_rule(NMSG_CMD_EXECUTE2, i, c.code));
        }
        peer.set_faults(rules);
        EXPECT_EQ(vexa_exec(stmt_), c.rc);
        EXPECT_EQ(count_exec(peer), c.sent);
        // A resend that succeeds must leave no trace of the refused attempts, so the record count
        // is checked as well as the return code.
        ASSERT_EQ(stmt_->diag.count, c.recs);
        if (c.recs != 0) {
            EXPECT_EQ(code(), c.code);
        }
        // Each scenario logs in to a peer of its own, so the statement and the login are released
        // here before the next open.
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// Calls the retry decision directly on hand-made diagnostics, which reaches combinations that are
// awkward to provoke through the peer.
TEST_F(ExecutePeer, RetryNeedsTheStatementsLeave)
{
    open(scripts());
    // count is the number of resends already made, allowed the expected answer, and left the
    // number of records that should remain afterwards.
    struct Case {
        uint8_t retry_ok;
        int32_t count;
        std::vector<int32_t> codes;
        int32_t allowed;
        int32_t left;
    };
    // Permission removes the retry record and keeps those before it: 70013 followed by -3887 goes
    // from two records to one, and 70013 stays. A refusal leaves the records untouched, as with
    // count 5 or retry_ok 0.
    const Case cases[] = {
        {1, 0, {-6543}, 1, 0},
        {1, 4, {70013, -3887}, 1, 1},
        {1, 5, {-6543}, 0, 1},
        {0, 0, {-6543}, 0, 1},
        // Only the last record decides.
        {1, 0, {-6543, -2106}, 0, 2},
    };
    for (const auto& c : cases) {
        vexa_diag_clear(&stmt_->diag);
        for (int32_t code : c.codes) {
            vexa_diag_add_rec(&stmt_->diag, code, -1, -1, "x", con_->lang_id, con_->local_code);
        }
        stmt_->retry_ok = c.retry_ok;
        int32_t count = c.count;
        EXPECT_EQ(vexa_can_exec_retry(stmt_, &count), c.allowed);
        // The counter is advanced by the decision itself: 4 becomes 5 when a resend is granted,
        // while 5 stays 5 when it is refused.
        EXPECT_EQ(count, c.count + c.allowed);
        EXPECT_EQ(stmt_->diag.count, c.left);
        if (c.left > 0) {
            EXPECT_EQ(code(), c.codes[0]);
        }
    }
    vexa_diag_clear(&stmt_->diag);
}

TEST_F(ExecutePeer, OpenCursorRefusesAndSendsNothing)
{
    xqpeer::Peer& peer = open(scripts());
    ASSERT_EQ(vexa_exec_direct(stmt_, kQuery.c_str()), 0) << code();
    ASSERT_EQ(stmt_->cursor_open, 1);
    // Taken after the query has run, so the comparison at the end covers just the two refused
    // calls.
    const size_t before = peer.requests().size();
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(code(), -70027);
    EXPECT_EQ(vexa_exec_direct(stmt_, kUpdate.c_str()), -1);
    EXPECT_EQ(code(), -70027);
    // Two refusals leave one record, so the second call does not add to the diagnostics of the
    // first.
    EXPECT_EQ(stmt_->diag.count, 1);
    EXPECT_EQ(peer.requests().size(), before);
}

TEST_F(ExecutePeer, RefusalsBeforeAnyRequest)
{
    xqpeer::Peer& peer = open(scripts());
    const size_t before = peer.requests().size();
    // Nothing has been prepared on this statement yet, which is what this refusal reports.
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(code(), -70026);
    EXPECT_EQ(vexa_exec_direct(stmt_, nullptr), -1);
    EXPECT_EQ(code(), -70023);
    // Batches of ready rows are refused with a record, not silently.
    EXPECT_EQ(vexa_exec_add_batch(stmt_), -1);
    EXPECT_EQ(code(), -70044);
    EXPECT_EQ(vexa_exec_batch(stmt_), -1);
    EXPECT_EQ(code(), -70044);
    EXPECT_EQ(peer.requests().size(), before);
    // Without a statement there is nowhere to put a diagnostic record, so a null handle is told
    // apart by the return value -2 instead of -1 and a code.
    EXPECT_EQ(vexa_exec(nullptr), -2);
    EXPECT_EQ(vexa_exec_direct(nullptr, "SELECT 1"), -2);
    EXPECT_EQ(vexa_exec_batch(nullptr), -2);
}

TEST_F(ExecutePeer, ExecuteDirectLeavesNothingPrepared)
{
    xqpeer::Peer& peer = open(scripts());
    ASSERT_EQ(vexa_exec_direct(stmt_, kUpdate.c_str()), 0) << code();
    xqpeer::Request prep = peer.last(NMSG_CMD_PREPARE);
    EXPECT_EQ(prep.s["sql"], kUpdate);
    // With no parameters bound the prepare request also runs the text, which is why no execute
    // request follows and the row count is already known.
    EXPECT_EQ(prep.get("exec_direct"), 1u);
    EXPECT_EQ(prep.get("inner_dv_flag"), 0u);
    EXPECT_EQ(count_exec(peer), 0u);
    EXPECT_EQ(stmt_->diag.row_count, 1);
    // The text was run but not kept: a later execute is refused just as on a fresh statement.
    EXPECT_EQ(stmt_is_prepared(stmt_), 0);
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(code(), -70026);
}

// A bound parameter switches execute-direct to two requests. The prepare must then not run the
// text, so its exec_direct is 0 and the value travels in the execute that follows.
TEST_F(ExecutePeer, ExecuteDirectWithBoundParametersPreparesAndExecutes)
{
    xqpeer::Peer& peer = open(scripts());
    int32_t v = 42;
    int64_t ind = 4;
    bind_int(VSQL_PARAM_INPUT, &v, &ind);
    const size_t before = peer.requests().size();
    ASSERT_EQ(vexa_exec_direct(stmt_, kUpdateParam.c_str()), 0) << code();
    EXPECT_EQ(cmds_after(peer, before),
              (std::vector<uint16_t>{NMSG_CMD_PREPARE, NMSG_CMD_EXECUTE2}));
    EXPECT_EQ(peer.last(NMSG_CMD_PREPARE).get("exec_direct"), 0u);
    xqpeer::Request ex = peer.last(NMSG_CMD_EXECUTE2);
    ASSERT_EQ(ex.rows.size(), 1u);
    ASSERT_EQ(ex.rows[0].size(), 1u);
    // The 32-bit value 42 goes out as four bytes with the lowest first.
    EXPECT_EQ(ex.rows[0][0].bytes, (xqpeer::Bytes{42, 0, 0, 0}));
}

TEST_F(ExecutePeer, PreparedStatementRunsAgain)
{
    xqpeer::Peer& peer = open(scripts());
    ASSERT_EQ(vexa_prepare2(stmt_, kUpdateParam.c_str()), 0);
    int32_t v = 0;
    int64_t ind = 4;
    bind_int(VSQL_PARAM_INPUT, &v, &ind);
    for (int32_t i = 1; i <= 3; i++) {
        // The binding refers to the variable, not to a copy of its value, so changing v between
        // executes is enough to send a new value. Both v and ind must stay alive until the last
        // execute.
        v = i;
        ASSERT_EQ(vexa_exec(stmt_), 0) << code();
        xqpeer::Request ex = peer.last(NMSG_CMD_EXECUTE2);
        ASSERT_EQ(ex.rows.size(), 1u);
        EXPECT_EQ(ex.rows[0][0].bytes[0], i);
    }
    EXPECT_EQ(count_exec(peer), 3u);
    // The value 2 stands for a statement prepared on the server; one that has merely been counted
    // locally reads 1.
    EXPECT_EQ(stmt_is_prepared(stmt_), 2);
    EXPECT_NE(stmt_->cur_out_set, 0xFFFFFFFFu);
}

// A statement counted locally goes out in one prepare-and-execute request, unless
// a binding needs the server's descriptions first.
TEST_F(ExecutePeer, LocallyPreparedStatementReachesTheServer)
{
    // cmds lists every request expected from the prepare to the end of the execute, and prepared
    // is the state after the execute, not before it.
    struct Case {
        const char* what;
        const std::string* sql;
        int16_t kind;
        int64_t ind;
        std::vector<uint16_t> cmds;
        int32_t rc;
        int32_t prepared;
    };
    // A value at execution keeps the request with the statement until it comes.
    const Case cases[] = {
        {"input value", &kUpdateParam, VSQL_PARAM_INPUT, 4, {NMSG_CMD_EXEC_PREP}, 0, 1},
        {"output parameter",
         &kCall,
         VSQL_PARAM_OUTPUT,
         4,
         {NMSG_CMD_PREPARE, NMSG_CMD_EXECUTE2},
         0,
         2},
        {"data at execution", &kUpdateParam, VSQL_PARAM_INPUT, -2, {NMSG_CMD_PREPARE}, 99, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xqpeer::Peer& peer = open(scripts());
        // This setting makes vexa_prepare keep the text on the client; the checks below confirm
        // state 1 and no traffic before the execute.
        con_->prepare_opt = 1;
        const size_t before = peer.requests().size();
        ASSERT_EQ(vexa_prepare(stmt_, c.sql->c_str()), 0);
        ASSERT_EQ(stmt_is_prepared(stmt_), 1);
        ASSERT_EQ(peer.requests().size(), before);
        int32_t v = 5;
        int64_t ind = c.ind;
        bind_int(c.kind, &v, &ind);
        // An indicator of -2 announces a value supplied at execution, so that case stops at 99
        // with the prepare sent and the execute still to come.
        EXPECT_EQ(vexa_exec(stmt_), c.rc) << code();
        EXPECT_EQ(cmds_after(peer, before), c.cmds);
        // The combined request leaves the state at 1, while either road with a separate prepare
        // moves it to 2.
        EXPECT_EQ(stmt_is_prepared(stmt_), c.prepared);
        if (c.kind == VSQL_PARAM_OUTPUT) {
            // The variable held 5 before the call, so 7 shows that the output value was written
            // back through the binding.
            EXPECT_EQ(v, 7);
        }
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// Output parameters bound for streaming are read after the execute: a CALL says
// nothing about them, any other statement returns 101.
TEST_F(ExecutePeer, StreamedOutputParametersByStatementKind)
{
    struct Case {
        const std::string* sql;
        int32_t rc;
    };
    for (const Case& c : {Case{&kCall, 0}, Case{&xqexec::kReturning, 101}}) {
        SCOPED_TRACE(*c.sql);
        open(scripts());
        ASSERT_EQ(vexa_prepare2(stmt_, c.sql->c_str()), 0);
        int32_t v = 0;
        int64_t ind = 0;
        bind_int(VSQL_PARAM_OUTPUT_STREAM, &v, &ind);
        EXPECT_EQ(vexa_exec(stmt_), c.rc) << code();
        // Both kinds are left ready for reading their output values, so a 0 from the CALL does not
        // mean that there is nothing to fetch.
        EXPECT_EQ(stmt_->reading_out, 1);
        EXPECT_EQ(stmt_->cur_out_set, 1u);
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// Streamed output values read after the execute: below message version 18 a
// length code of 0xFFFD is a value of 65533 bytes, from 18 on "no value" (NULL
// here); the value after it is read from its own bytes either way.
TEST_F(ExecutePeer, StreamedOutputLengthCodeByMessageVersion)
{
    const std::string sql = "CALL P_TWO(?, ?)";
    // Exactly 65533 bytes, the one length whose code coincides with the "no value" mark.
    const std::string big(0xFFFD, 'x');
    struct Case {
        uint16_t ver;
        bool absent;  // the first value is sent as "no value"
        int64_t first_len;
    };
    // The absent value is tried from version 18 on, since the code has no such meaning below it.
    // Every version gets the full-length value, which must not be mistaken for NULL.
    const Case cases[] = {{12, false, 0xFFFD}, {17, false, 0xFFFD}, {18, false, 0xFFFD},
                          {22, false, 0xFFFD}, {18, true, -1},      {22, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ver) + (c.absent ? " absent" : " 65533 bytes"));
        xqpeer::Config cfg = scripts(c.ver);
        xqpeer::Result call;
        call.ret_type = 162;
        xqpeer::Column p1;
        p1.name = "A";
        p1.type = 2;
        p1.len = 0x10000;
        p1.dir = 1;
        xqpeer::Column p2 = p1;
        p2.name = "B";
        p2.len = 10;
        call.params = {p1, p2};
        xqpeer::OutValue first, second;
        if (c.absent) {
            first.kind = xqpeer::OutValue::kAbsent;
        } else {
            first.bytes.assign(big.begin(), big.end());
        }
        second.bytes = {'z'};
        call.out_values = {{first}, {second}};
        cfg.script[sql] = call;
        open(cfg);
        ASSERT_EQ(vexa_prepare2(stmt_, sql.c_str()), 0) << code();
        // One byte more than the declared 65536 leaves room for the terminating zero.
        std::vector<char> a(0x10001), b(16);
        int64_t a_ind = 0, b_ind = 0;
        ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_OUTPUT_STREAM, VSQL_C_NCHAR, VSQL_VARCHAR,
                                  0x10000, 0, a.data(), static_cast<int64_t>(a.size()), &a_ind),
                  0);
        ASSERT_EQ(vexa_bind_param(stmt_, 2, VSQL_PARAM_OUTPUT_STREAM, VSQL_C_NCHAR, VSQL_VARCHAR,
                                  10, 0, b.data(), static_cast<int64_t>(b.size()), &b_ind),
                  0);
        ASSERT_EQ(vexa_exec(stmt_), 0) << code();
        void* p = nullptr;
        // The return value 101 says a parameter is waiting, and the pointer identifies it by the
        // buffer it was bound to. Each vexa_get_data must follow the vexa_param_data that selected
        // its parameter.
        ASSERT_EQ(vexa_param_data(stmt_, &p), 101) << code();
        EXPECT_EQ(p, a.data());
        EXPECT_EQ(
            vexa_get_data(stmt_, 1, VSQL_C_NCHAR, a.data(), static_cast<int64_t>(a.size()), &a_ind),
            0)
            << code();
        EXPECT_EQ(a_ind, c.first_len);
        if (c.first_len > 0) {
            EXPECT_EQ(std::string(a.data()), big);
        }
        ASSERT_EQ(vexa_param_data(stmt_, &p), 101) << code();
        EXPECT_EQ(p, b.data());
        EXPECT_EQ(
            vexa_get_data(stmt_, 2, VSQL_C_NCHAR, b.data(), static_cast<int64_t>(b.size()), &b_ind),
            0)
            << code();
        // Misjudging the length of the first value would shift the start of this one, so a single
        // "z" proves that the reader stopped at the right byte.
        EXPECT_EQ(b_ind, 1);
        EXPECT_STREQ(b.data(), "z");
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// An asynchronous execute-direct returns 2 until the answer has arrived; the
// statement refuses other calls meanwhile and sends its request only once.
TEST_F(ExecutePeer, AsynchronousExecuteDirectPendsUntilTheAnswer)
{
    xqpeer::Peer& peer = open(scripts());
    xqpeer::FaultRule slow;
    slow.cmd = NMSG_CMD_PREPARE;
    slow.kind = xqpeer::Fault::kDelay;
    // The delay has to outlast the first call, otherwise the answer could be there at once and the
    // pending state would not be seen.
    slow.n = 300;
    peer.set_faults({slow});
    stmt_->async_enable = 1;
    ASSERT_EQ(vexa_exec_direct(stmt_, kUpdate.c_str()), 2) << code();
    EXPECT_EQ(stmt_->async_op, VEXA_ASYNC_EXEC_DIRECT);
    // The refusal of another call must not disturb the pending operation, which the loop below
    // still brings to its end.
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(code(), -70026);
    int32_t rc = 2;
    // The deadline turns an answer that does not arrive into a failed check instead of an endless
    // loop.
    const uint64_t until = xqpeer::now_ms() + 5000;
    while (rc == 2 && xqpeer::now_ms() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Repeating the same call is how the caller polls: 2 means still waiting, and any other
        // value is the final result. The request count at the end shows that polling sends nothing
        // new.
        rc = vexa_exec_direct(stmt_, kUpdate.c_str());
    }
    EXPECT_EQ(rc, 0) << code();
    EXPECT_EQ(stmt_->async_op, 0);
    EXPECT_EQ(con_->async_pending, 0);
    EXPECT_EQ(count_sql(peer, kUpdate), 1u);
}

TEST_F(ExecutePeer, CatalogueFormsMarkTheInnerStatement)
{
    using Fn = int32_t (*)(vhstmt, const char*);
    // inner is the flag expected in the prepare request for this entry point at this message
    // version.
    struct Case {
        const char* what;
        Fn fn;
        uint16_t msg_ver;
        uint64_t inner;
    };
    // The second catalogue form depends on the server: it sets the flag at version 21 and leaves
    // it at 0 at 22, where the first form still sets it.
    const Case cases[] = {
        {"catalog", vexa_exec_direct_catalog, 22, 1},
        {"catalog2, old server", vexa_exec_direct_catalog2, 21, 1},
        {"catalog2, privilege mode", vexa_exec_direct_catalog2, 22, 0},
        {"plain", vexa_exec_direct, 22, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xqpeer::Peer& peer = open(scripts(c.msg_ver));
        ASSERT_EQ(c.fn(stmt_, kUpdate.c_str()), 0) << code();
        EXPECT_EQ(peer.last(NMSG_CMD_PREPARE).get("inner_dv_flag"), c.inner);
        // The flag lasts for the call only.
        EXPECT_EQ(stmt_->inner, 0);
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

TEST_F(ExecutePeer, ServerPlanAndClearLobRequests)
{
    xqpeer::Config cfg = scripts();
    // A default answer makes the peer accept command 90, while command 57 is set up to fail with a
    // code and a text.
    cfg.commands[90] = xqpeer::CmdAnswer();
    xqpeer::CmdAnswer refused;
    refused.sqlcode = -6001;
    refused.errtext = "no such LOB";
    cfg.commands[57] = refused;
    xqpeer::Peer& peer = open(cfg);
    ASSERT_EQ(vexa_prepare2(stmt_, kUpdateParam.c_str()), 0);
    // Both outputs start with values the call must overwrite, so 0 and a null pointer cannot be
    // leftovers.
    int32_t side = -1;
    void* endpoint = &side;
    EXPECT_EQ(vexa_generate_pln(stmt_, &side, &endpoint), 0) << code();
    EXPECT_EQ(side, 0);
    EXPECT_EQ(endpoint, nullptr);
    xqpeer::Request pre = peer.last(90);
    // Stops the test on a short message before bytes 20 and 21 are read; these are then joined,
    // low byte first, into a 16-bit value of 1.
    ASSERT_GE(pre.msg.size(), 64u);
    EXPECT_EQ(pre.stmt_id, vexa_stmt_get_stmtid(stmt_, 0));
    EXPECT_EQ(pre.msg[20] | (pre.msg[21] << 8), 1);

    // The server's refusal comes back as -1 with its own code in the diagnostics, and the request
    // must still have carried the statement's id.
    EXPECT_EQ(vexa_clear_svr_blob(stmt_, 0, nullptr), -1);
    EXPECT_EQ(code(), -6001);
    xqpeer::Request clr = peer.last(57);
    EXPECT_EQ(clr.msg.size(), 64u);
    EXPECT_EQ(clr.stmt_id, vexa_stmt_get_stmtid(stmt_, 0));
}

}  // namespace
