// Read/write separation against a primary and a standby peer: the standby
// login, the share of transactions each side takes, the move of a refused
// standby request to the primary, and the replay of session settings with its
// queue of sync tasks.
#include <thread>

#include "test_rw_fixture.h"

namespace {

class RwSession : public RwLib {
protected:
    // Starts the pair with f as the standby's one fault rule.
    void start_faulty_standby(uint32_t percent, const xqpeer::FaultRule& f)
    {
        xqpeer::Config scfg = base_cfg();
        scfg.faults = {f};
        start(percent, base_cfg(), scfg);
    }
};

xqpeer::Result
refused(int32_t code)
{
    xqpeer::Result r;
    r.sqlcode = code;
    r.errtext = "refused by the standby";
    return r;
}

TEST_F(RwSession, StandbyLoginFromTheLoginAnswer)
{
    start(25);
    ASSERT_NE(con_->svr[1], nullptr);
    EXPECT_EQ(std::string(con_->svr[1]->key.host), standby().config().host);
    EXPECT_EQ(con_->svr[1]->key.port, standby().port());
    EXPECT_STREQ(con_->svr[1]->key.user, "SYSDBA");
    // The standby's LOGIN says it is for the standby side.
    xqpeer::Request l = standby().last(NMSG_CMD_LOGIN);
    EXPECT_EQ(l.get("standby_byte"), 1u);
    EXPECT_EQ(con_->cur_percent, 25u);
    EXPECT_EQ(con_->cur_side, 1);

    // Statements exist on both sides, each with its own id.
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count_cmd(primary(), NMSG_CMD_STMT_ALLOCATE), 1u);
    EXPECT_EQ(count_cmd(standby(), NMSG_CMD_STMT_ALLOCATE), 1u);
    EXPECT_NE(vexa_stmt_get_stmtid(s, 1), NMSG_STMTID_NONE);

    // Logout closes both sessions and clears the pair's state.
    vexa_free_stmt_inner(s, 0);
    stmts_.clear();
    ASSERT_EQ(vexa_logout(con_), 0);
    EXPECT_EQ(con_->svr[1], nullptr);
    EXPECT_EQ(con_->standby_sess, 0);
    EXPECT_EQ(con_->stdby_port, -1);
}

TEST_F(RwSession, UnreachableStandbyLeavesThePrimaryAlone)
{
    xqpeer::Config pcfg = base_cfg();
    xqpeer::Config scfg = base_cfg();
    scfg.faults = {rule(NMSG_CMD_STARTUP, 0, xqpeer::Fault::kCloseBefore)};
    roles(&pcfg, &scfg);
    pair_ = std::make_unique<xqpeer::RwPair>(pcfg, scfg);
    ASSERT_TRUE(pair_->start()) << pair_->why();
    con_->rw_separate = 1;
    con_->rw_percent = 0;
    // The primary login stands; the standby's failure is reported beside it.
    EXPECT_GE(login(addr(primary())), 0);
    EXPECT_EQ(con_->login, 1);
    EXPECT_EQ(con_->standby_sess, 0);
    EXPECT_EQ(con_->svr[1], nullptr);
    EXPECT_EQ(con_->cur_percent, 100u);
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    EXPECT_EQ(run(s, b, "SELECT 1"), 70000);
    EXPECT_EQ(b->svr_side, 0);
}

// Each transaction is one execute-direct and a COMMIT; the side it went to.
TEST_F(RwSession, PercentageRuleOverTransactions)
{
    struct Case {
        uint32_t percent;
        std::vector<int32_t> sides;
    } cases[] = {
        {100, {0, 0, 0, 0, 0, 0}},
        {0, {1, 1, 1, 1, 1, 1}},
        {50, {1, 0, 1, 0, 1, 0}},
        // P * 75 against S * 25 after each transaction: the primary takes one
        // in four, equality going to the standby.
        {25, {1, 0, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        start(c.percent);
        con_->autocommit = 0;
        EXPECT_EQ(con_->cur_side, c.percent == 100 ? 0 : 1);
        vhstmt_t* s = new_stmt();
        ASSERT_NE(s, nullptr);
        msgbuf* b = new_buf();
        for (size_t i = 0; i < c.sides.size(); i++) {
            std::string sql = "SELECT " + std::to_string(c.percent) + "_" + std::to_string(i);
            ASSERT_EQ(run(s, b, sql), 70000);
            EXPECT_EQ(b->svr_side, c.sides[i]) << i;
            xqpeer::Peer& took = c.sides[i] == 1 ? standby() : primary();
            xqpeer::Peer& other = c.sides[i] == 1 ? primary() : standby();
            EXPECT_EQ(count_sql(took, sql), 1u);
            EXPECT_EQ(count_sql(other, sql), 0u);
            size_t commits = count_cmd(took, NMSG_CMD_COMMIT);
            ASSERT_EQ(vexa_commit(con_), 0) << diag_text();
            EXPECT_EQ(count_cmd(took, NMSG_CMD_COMMIT), commits + 1);
        }
        if (c.percent == 100) {
            EXPECT_EQ(count_cmd(standby(), NMSG_CMD_PREPARE), 0u);
        }
        vexa_release_con_msgbuf(con_, b);
        bufs_.clear();
        vexa_free_stmt_inner(s, 0);
        stmts_.clear();
        ASSERT_EQ(vexa_logout(con_), 0);
        pair_.reset();
    }
}

TEST_F(RwSession, StandbyRefusalMovesToThePrimary)
{
    struct Case {
        const char* name;
        uint32_t percent;
        int32_t standby_code;
        bool commit_fails;
        int32_t side_after;  // side of the buffer once the exchange returned
        int32_t sqlcode;  // of the answer the caller sees
        uint64_t standby_cnt;  // standby counter afterwards
    } cases[] = {
        {"refused, percentage 0", 0, -3001, false, 0, 0, 0},
        // One count for the standby's COMMIT, one for the move.
        {"refused, percentage 50", 50, -3001, false, 0, 0, 2},
        {"end of result stays", 0, -7036, false, 1, -7036, 0},
        {"commit fails", 0, -3001, true, 1, -3001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xqpeer::Config pcfg = base_cfg();
        xqpeer::Config scfg = base_cfg();
        pcfg.script["UPDATE T*"].ret_type = 159;
        scfg.script["UPDATE T*"] = refused(c.standby_code);
        if (c.commit_fails) {
            scfg.faults = {rule(NMSG_CMD_COMMIT, 0, xqpeer::Fault::kError, -6001, "no commit")};
        }
        start(c.percent, pcfg, scfg);
        // An open transaction on the standby, so that the move commits it.
        con_->autocommit = 0;
        vhstmt_t* s = new_stmt();
        ASSERT_NE(s, nullptr);
        msgbuf* b = new_buf();
        ASSERT_EQ(run(s, b, "SELECT 0"), 70000);
        ASSERT_EQ(b->svr_side, 1);

        const std::string sql = "UPDATE T SET A = 1";
        ASSERT_EQ(run(s, b, sql), 70000);
        EXPECT_EQ(b->svr_side, c.side_after);
        EXPECT_EQ(nmsg_res_get_sqlcode(b->recv), c.sqlcode);
        EXPECT_EQ(count_sql(standby(), sql), 1u);
        EXPECT_EQ(count_sql(primary(), sql), c.side_after == 0 ? 1u : 0u);
        bool moved_or_tried = c.standby_code != -7036;
        EXPECT_EQ(count_cmd(standby(), NMSG_CMD_COMMIT), moved_or_tried ? 1u : 0u);
        EXPECT_EQ(con_->rw_cnt[1], c.standby_cnt);
        if (c.side_after == 0) {
            // The primary's request carried the statement's primary id.
            EXPECT_EQ(primary().requests().back().stmt_id, vexa_stmt_get_stmtid(s, 0));
            EXPECT_EQ(con_->cur_side, 0);
        }
        vexa_release_con_msgbuf(con_, b);
        bufs_.clear();
        vexa_free_stmt_inner(s, 0);
        stmts_.clear();
        ASSERT_EQ(vexa_logout(con_), 0);
        pair_.reset();
    }
}

// A statement prepared on the standby alone is prepared on the primary before
// its refused execution is sent there.
TEST_F(RwSession, MovedExecuteIsPreparedOnThePrimaryFirst)
{
    start_faulty_standby(0, rule(NMSG_CMD_EXECUTE2, 1, xqpeer::Fault::kError, -3001, "read only"));
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    const std::string sql = "UPDATE T SET A = 3";
    ASSERT_EQ(vexa_stmt_cache_sql(s, sql.c_str()), 70000);
    ASSERT_EQ(vexa_req_prepare(s, b, s->sql, 0), 0);
    ASSERT_EQ(vexa_msg(con_, b), 70000);
    ASSERT_EQ(vexa_resp_prepare(s, b), 0);
    ASSERT_EQ(s->prepared_stdby, 1);
    ASSERT_EQ(s->prepared_primary, 0);

    ASSERT_EQ(vexa_req_exec(s, b, 0), 0);
    ASSERT_EQ(vexa_req_exec_final(s, b), 0);
    ASSERT_EQ(nmsg_req_get_cmd(MSGBUF_HEAD(b)), NMSG_CMD_EXECUTE2);
    ASSERT_EQ(vexa_msg(con_, b), 70000);
    EXPECT_EQ(b->svr_side, 0);
    EXPECT_EQ(nmsg_res_get_sqlcode(b->recv), 0);
    EXPECT_EQ(s->prepared_primary, 1);
    std::vector<xqpeer::Request> got = primary().requests();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2].cmd, NMSG_CMD_PREPARE);
    EXPECT_EQ(got[got.size() - 2].s["sql"], sql);
    EXPECT_EQ(got.back().cmd, NMSG_CMD_EXECUTE2);
    EXPECT_EQ(got.back().stmt_id, vexa_stmt_get_stmtid(s, 0));
}

// Session settings reach the other side; what cannot be replayed waits in the
// queue, and a task of an older session is dropped.
TEST_F(RwSession, SyncTasksReplayedBeforeTheNextExchange)
{
    // The first replay the standby sees is refused, the next one taken.
    start_faulty_standby(100, rule(NMSG_CMD_PREPARE, 1, xqpeer::Fault::kError, -2000, "busy"));
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();

    // A time-zone setting ran on the primary; its replay on the standby fails
    // and is queued for the standby.
    const std::string tz = "SET TIME ZONE '+08:00'";
    ASSERT_EQ(run(s, b, tz), 70000);
    ASSERT_EQ(b->svr_side, 0);
    EXPECT_EQ(vexa_syn_rw_sql(s, b->svr_side, b->login_gen, 0), -1);
    EXPECT_EQ(count_sql(standby(), tz), 1u);
    ASSERT_EQ(con_->n_sync_tsk, 1u);
    EXPECT_EQ(con_->sync_first->side, 1);
    EXPECT_EQ(con_->sync_first->login_gen, con_->login_gen);

    // A task of an earlier login generation behind it.
    const std::string old_sql = "SET SCHEMA OLD";
    vexa_add_one_sync_tsk(con_, VEXA_SYNC_TSK_SQL, 1, con_->login_gen - 1, old_sql.c_str());
    ASSERT_EQ(con_->n_sync_tsk, 2u);

    EXPECT_EQ(run(s, b, "SELECT 1"), 70000);
    EXPECT_EQ(con_->n_sync_tsk, 0u);
    EXPECT_EQ(con_->sync_thread, -1);
    EXPECT_EQ(count_sql(standby(), tz), 2u);
    EXPECT_EQ(count_sql(standby(), old_sql), 0u);
    EXPECT_EQ(count_sql(primary(), old_sql), 0u);
}

TEST_F(RwSession, FailedReplayFailsTheExchangeAndStaysQueued)
{
    start_faulty_standby(100, rule(NMSG_CMD_PREPARE, 1, xqpeer::Fault::kError, -2000, "busy"));
    const std::string sql = "ALTER SESSION SET DATE FORMAT";
    vexa_add_one_sync_tsk(con_, VEXA_SYNC_TSK_SQL, 1, con_->login_gen, sql.c_str());
    vexa_add_one_sync_tsk(con_, VEXA_SYNC_TSK_SQL, 1, con_->login_gen, "SET B");

    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70105);
    EXPECT_EQ(con_->n_sync_tsk, 2u);
    ASSERT_NE(con_->sync_first, nullptr);
    EXPECT_STREQ(con_->sync_first->sql, sql.c_str());
    // The temporary statement of the replay is gone on both sides.
    EXPECT_EQ(count_cmd(primary(), NMSG_CMD_STMT_FREE), 1u);
    EXPECT_EQ(count_cmd(standby(), NMSG_CMD_STMT_FREE), 1u);

    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->n_sync_tsk, 0u);
    EXPECT_EQ(count_sql(standby(), sql), 2u);
    EXPECT_EQ(count_sql(standby(), "SET B"), 1u);
}

// A switch-over to another primary drops the tasks of the lost session and logs
// in to the standby the new primary names.
TEST_F(RwSession, SwitchOverDropsQueuedTasks)
{
    xqpeer::Config scfg = base_cfg();
    scfg.host = "127.0.0.2";
    scfg.svr_mode = scfg.answer_svr_mode = 2;
    // Every replay is refused, so that the task is still queued at the switch.
    scfg.faults = {rule(NMSG_CMD_PREPARE, 0, xqpeer::Fault::kError, -2000, "busy")};
    xqpeer::Peer& sby = start_peer(scfg);
    auto primary_cfg = [&](const char* host) {
        xqpeer::Config c = base_cfg();
        c.host = host;
        c.svr_mode = c.answer_svr_mode = 1;
        c.standby = 1;
        c.standby_host = sby.config().host;
        c.standby_port = sby.port();
        return c;
    };
    xqpeer::Config acfg = primary_cfg("127.0.0.1");
    // The first primary breaks the session and then takes no new one.
    acfg.faults = {rule(NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kCloseBefore),
                   rule(NMSG_CMD_STARTUP, 2, xqpeer::Fault::kCloseBefore)};
    xqpeer::Peer& a = start_peer(acfg);
    xqpeer::Peer& b = start_peer(primary_cfg("127.0.0.3"));
    service("PAIR", {&a, &b},
            "AUTO_RECONNECT=(1)\nEP_SELECTION=(1)\nRW_SEPARATE=(1)\nRW_PERCENT=(100)\n");
    ASSERT_EQ(login("PAIR"), 0) << diag_text();
    ASSERT_EQ(con_->standby_sess, 1);
    ASSERT_EQ(count_cmd(sby, NMSG_CMD_LOGIN), 1u);

    const std::string sql = "SET SCHEMA LOST";
    vexa_add_one_sync_tsk(con_, VEXA_SYNC_TSK_SQL, 1, con_->login_gen, sql.c_str());
    ASSERT_EQ(con_->n_sync_tsk, 1u);
    // Straight to the primary, past the replay, where the session breaks.
    msgbuf* buf = new_buf();
    ASSERT_EQ(vexa_req_nsimple(buf, NMSG_CMD_LIVE_CHECK, nullptr), 70000);
    buf->svr_side = 0;
    buf->login_gen = con_->login_gen;
    EXPECT_EQ(vexa_msg_without_rw_switch(con_, buf), -70065);

    EXPECT_EQ(con_->n_sync_tsk, 0u);
    EXPECT_EQ(con_->sync_first, nullptr);
    EXPECT_EQ(con_->standby_sess, 1);
    EXPECT_EQ(count_cmd(sby, NMSG_CMD_LOGIN), 2u);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_LOGIN), 1u);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(count_sql(sby, sql), 0u);
}

TEST_F(RwSession, OneThreadReplaysWhileTheOtherWaits)
{
    start_faulty_standby(100, rule(NMSG_CMD_PREPARE, 1, xqpeer::Fault::kDelay, 300));
    const std::string sql = "SET TIME ZONE '+01:00'";
    vexa_add_one_sync_tsk(con_, VEXA_SYNC_TSK_SQL, 1, con_->login_gen, sql.c_str());

    int32_t rc_a = 0, rc_b = 0;
    size_t seen = standby().requests().size();
    std::thread a([&] { rc_a = simple(NMSG_CMD_LIVE_CHECK); });
    // The second thread comes while the first waits for the standby's answer
    // to the replay (after the temporary statement's allocation).
    EXPECT_TRUE(standby().wait_requests(seen + 2, 2000));
    std::thread b([&] { rc_b = simple(NMSG_CMD_LIVE_CHECK); });
    a.join();
    b.join();
    EXPECT_EQ(rc_a, 70000);
    EXPECT_EQ(rc_b, 70000);
    EXPECT_EQ(count_sql(standby(), sql), 1u);
    EXPECT_EQ(count_cmd(primary(), NMSG_CMD_LIVE_CHECK), 2u);
    EXPECT_EQ(con_->n_sync_tsk, 0u);
}

TEST(RwCodes, RefusalCodes)
{
    struct {
        int32_t code;
        int32_t moves;
    } codes[] = {{-7036, 0}, {-1, 1}, {-70019, 1}, {0, 0}, {100, 0}};
    for (const auto& c : codes) {
        EXPECT_EQ(vexa_rw_sqlcode_need_switch(c.code), c.moves) << c.code;
    }
}

}  // namespace
