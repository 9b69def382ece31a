// Statements across server changes: a switch-over leaves every statement
// unusable (-70103, nothing sent) until a redirect allocates it again on the new
// server and prepares its text there once more.
#include "test_login_fixture.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_execute_int.h"

namespace {

const char kUpdate[] = "UPDATE T SET C = 1";

xqpeer::Config
update_peer(const char* host, bool with_script = true)
{
    xqpeer::Config cfg;
    cfg.host = host;
    if (with_script) {
        xqpeer::Result r;
        r.ret_type = 159;
        r.row_count = 1;
        cfg.script[kUpdate] = r;
    }
    return cfg;
}

xqpeer::FaultRule
redirect_to(const std::string& target)
{
    return {NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kSwitch, 0, target, false};
}

class LoginRebuild : public LoginLib {
protected:
    void TearDown() override
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt_inner(stmt_, 0);
        }
        LoginLib::TearDown();
    }
    int32_t stmt_code()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
        return r != nullptr && stmt_->diag.count >= 1 ? r->code : 0;
    }

    vhstmt_t* stmt_ = nullptr;
};

}  // namespace

TEST_F(LoginRebuild, SwitchThenRedirectRebuildsPreparedStatements)
{
    xqpeer::Peer& a = start_peer(update_peer("127.0.0.1"));
    xqpeer::Peer& b = start_peer(update_peer("127.0.0.2"));
    service("RB", {&a, &b}, "EP_SELECTION=(1)\nAUTO_RECONNECT=(1)\n");
    ASSERT_EQ(login("RB"), 0) << diag_text();
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
    ASSERT_EQ(vexa_prepare(stmt_, kUpdate), 0) << stmt_code();
    ASSERT_EQ(vexa_exec(stmt_), 0) << stmt_code();

    a.stop();
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70065);
    ASSERT_EQ(std::string(con_->svr[0]->key.host), "127.0.0.2");
    // The statement belongs to the lost session: refused without traffic.
    size_t before = b.requests().size();
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(stmt_code(), -70103);
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(stmt_code(), -70103);
    EXPECT_EQ(b.requests().size(), before);

    // A SWITCH notice names the server again; the next exchange logs in there,
    // allocates and prepares the statement anew, then sends its own request.
    b.set_faults({redirect_to(addr(b))});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->redirect_pending, 1);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->redirect_pending, 0);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_STMT_ALLOCATE), 1u);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_PREPARE), 1u);
    xqpeer::Request prep = b.last(NMSG_CMD_PREPARE);
    EXPECT_EQ(prep.s["sql"], kUpdate);
    EXPECT_EQ(prep.stmt_id, stmt_->stmt_id);
    EXPECT_EQ(prep.get("exec_direct"), 0u);
    EXPECT_EQ(stmt_->svr_stmt, 1);
    EXPECT_EQ(stmt_->prepared_primary, 1);

    // Executing now needs no further PREPARE.
    ASSERT_EQ(vexa_exec(stmt_), 0) << stmt_code();
    EXPECT_EQ(count_cmd(b, NMSG_CMD_PREPARE), 1u);
    xqpeer::Request exec = b.last(NMSG_CMD_EXECUTE2);
    EXPECT_EQ(exec.cmd, NMSG_CMD_EXECUTE2);
    EXPECT_EQ(exec.stmt_id, stmt_->stmt_id);
}

// A server that refuses the text keeps the statement allocated with the refusal
// in its diagnostics; the rest of the session goes on.
TEST_F(LoginRebuild, RefusedPrepareIsKeptInTheStatement)
{
    xqpeer::Peer& a = start_peer(update_peer("127.0.0.1"));
    xqpeer::Peer& c = start_peer(update_peer("127.0.0.3", false));
    ASSERT_EQ(login(addr(a)), 0) << diag_text();
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
    ASSERT_EQ(vexa_prepare(stmt_, kUpdate), 0) << stmt_code();

    a.set_faults({redirect_to(addr(c))});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(count_cmd(c, NMSG_CMD_PREPARE), 1u);
    EXPECT_EQ(count_cmd(c, NMSG_CMD_LIVE_CHECK), 1u);
    EXPECT_EQ(stmt_->svr_stmt, 1);
    EXPECT_EQ(stmt_->prepared_primary, 0);
    EXPECT_EQ(stmt_code(), xqpeer::kNoScriptCode);
}
