// Asynchronous execution messages against a peer that answers late: the send
// marks the connection and the statement, polls return at once while the server
// is still executing, and nothing else may use the connection meanwhile.
#include <chrono>
#include <thread>

#include "test_rw_fixture.h"

namespace {

class RwAsync : public RwLib {
protected:
    // A single peer (no standby) with the fault rules given.
    void start_single(std::vector<xqpeer::FaultRule> faults, xqpeer::Config cfg = base_cfg())
    {
        cfg.faults = std::move(faults);
        xqpeer::Peer& p = start_peer(cfg);
        ASSERT_EQ(login(addr(p)), 0) << diag_text();
        peer_ = &p;
    }
    // Polls until the statement's answer was received or 5 s passed; the last
    // result and the number of polls that found nothing.
    int32_t poll_until_done(vhstmt_t* s, msgbuf* b, int* still)
    {
        *still = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            int32_t rc = vexa_async_msg_recv(s, con_, b, 1);
            if (rc != 70000 || s->async_op == 0 || std::chrono::steady_clock::now() > until) {
                return rc;
            }
            ++*still;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    xqpeer::Peer* peer_ = nullptr;
};

TEST_F(RwAsync, ReceiveLaterCodes)
{
    for (uint32_t f = 0; f <= 0xFFFF; f++) {
        EXPECT_EQ(vexa_is_recv_async_func(static_cast<uint16_t>(f)), f >= 1 && f <= 15 ? 1 : 0)
            << f;
    }
}

TEST_F(RwAsync, PollWithoutWaitingThenReceive)
{
    start_single({rule(NMSG_CMD_PREPARE, 1, xqpeer::Fault::kDelay, 400)});
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    build(s, b, "SELECT 1");
    ASSERT_EQ(vexa_async_msg_send(s, con_, b, VEXA_ASYNC_EXEC_DIRECT), 70000);
    EXPECT_EQ(con_->async_pending, 1);
    EXPECT_EQ(s->async_op, VEXA_ASYNC_EXEC_DIRECT);
    EXPECT_EQ(s->async_buf, b);

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(vexa_async_msg_recv(s, con_, b, 1), 70000);
    // Still executing, and the poll did not wait for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_EQ(s->async_op, VEXA_ASYNC_EXEC_DIRECT);

    int still = 0;
    EXPECT_EQ(poll_until_done(s, b, &still), 70000);
    EXPECT_GT(still, 0);
    EXPECT_EQ(s->async_op, 0);
    EXPECT_EQ(s->async_buf, nullptr);
    EXPECT_EQ(con_->async_pending, 0);
    EXPECT_EQ(nmsg_res_get_ret(b->recv), NMSG_CMD_PREPARE);
    EXPECT_EQ(nmsg_res_get_sqlcode(b->recv), 0);
}

// While an answer is outstanding every other request of the connection would
// read it as its own: all are refused, and the connection works again after.
TEST_F(RwAsync, OutstandingAnswerRefusesOtherRequests)
{
    start_single({rule(NMSG_CMD_PREPARE, 1, xqpeer::Fault::kDelay, 300)});
    vhstmt_t* s1 = new_stmt();
    vhstmt_t* s2 = new_stmt();
    ASSERT_TRUE(s1 != nullptr && s2 != nullptr);
    msgbuf* b1 = new_buf();
    msgbuf* b2 = new_buf();
    build(s1, b1, "SELECT 1");
    ASSERT_EQ(vexa_async_msg_send(s1, con_, b1, VEXA_ASYNC_EXEC), 70000);

    build(s2, b2, "SELECT 2");
    EXPECT_EQ(vexa_async_msg_send(s2, con_, b2, VEXA_ASYNC_EXEC), -70118);
    EXPECT_EQ(s2->async_op, 0);
    build(s2, b2, "SELECT 2");
    EXPECT_EQ(vexa_msg(con_, b2), -70118);
    EXPECT_EQ(vexa_msg_without_switch(con_, b2, 0), -70118);
    EXPECT_EQ(vexa_commit(con_), -1);
    EXPECT_EQ(diag_code(), -70026);
    EXPECT_EQ(count_sql(*peer_, "SELECT 2"), 0u);

    int still = 0;
    EXPECT_EQ(poll_until_done(s1, b1, &still), 70000);
    EXPECT_EQ(s1->async_op, 0);
    build(s2, b2, "SELECT 2");
    EXPECT_EQ(vexa_msg(con_, b2), 70000);
    EXPECT_EQ(count_sql(*peer_, "SELECT 2"), 1u);
}

TEST_F(RwAsync, CodeAboveFifteenIsReceivedAtOnce)
{
    start_single({});
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    build(s, b, "SELECT 1");
    ASSERT_EQ(vexa_async_msg_send(s, con_, b, 16), 70000);
    EXPECT_EQ(con_->async_pending, 0);
    EXPECT_EQ(s->async_op, 0);
    EXPECT_EQ(vexa_async_msg_recv(s, con_, b, 1), 70000);
    ASSERT_NE(b->recv, nullptr);
    EXPECT_EQ(nmsg_res_get_ret(b->recv), NMSG_CMD_PREPARE);
}

TEST_F(RwAsync, ServerClosesWhilePending)
{
    start_single({rule(NMSG_CMD_PREPARE, 1, xqpeer::Fault::kCloseBefore)});
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    build(s, b, "SELECT 1");
    ASSERT_EQ(vexa_async_msg_send(s, con_, b, VEXA_ASYNC_EXEC), 70000);
    int still = 0;
    EXPECT_EQ(poll_until_done(s, b, &still), -70019);
    EXPECT_EQ(s->async_op, 0);
    EXPECT_EQ(con_->async_pending, 0);
    // Disconnected: later requests find no open port.
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70025);
    stmts_.clear();
}

// The batch resend of an asynchronous EXECUTE2 is received by the same call.
TEST_F(RwAsync, BatchResendReceivedSynchronously)
{
    xqpeer::Config cfg = base_cfg();
    xqpeer::CmdAnswer a;
    a.sqlcode = -5004;
    a.errtext = "batch error";
    a.head = {{20, 2, 159}};
    cfg.commands[NMSG_CMD_EXECUTE2] = a;
    start_single({}, cfg);
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    ASSERT_EQ(vexa_req_nsimple(b, NMSG_CMD_EXECUTE2, nullptr), 70000);
    ASSERT_EQ(vexa_async_msg_send(s, con_, b, VEXA_ASYNC_EXEC), 70000);
    int still = 0;
    EXPECT_EQ(poll_until_done(s, b, &still), 70000);
    EXPECT_EQ(s->async_op, 0);
    EXPECT_EQ(con_->async_pending, 0);
    std::vector<xqpeer::Request> sent;
    for (const auto& r : peer_->requests()) {
        if (r.cmd == NMSG_CMD_EXECUTE2) {
            sent.push_back(r);
        }
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].msg[49] & 0x80, 0x80);
    // Nothing is left outstanding: the connection takes synchronous requests.
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
}

// Asynchronous requests follow the read/write rule as the exchange does.
TEST_F(RwAsync, StandbySideAndRefusalFallback)
{
    xqpeer::Config pcfg = base_cfg();
    xqpeer::Config scfg = base_cfg();
    pcfg.script["UPDATE*"].ret_type = 159;
    scfg.script["UPDATE*"].sqlcode = -3001;
    start(0, pcfg, scfg);
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    msgbuf* b = new_buf();
    build(s, b, "UPDATE T SET A = 2");
    ASSERT_EQ(vexa_async_msg_send(s, con_, b, VEXA_ASYNC_EXEC_DIRECT), 70000);
    EXPECT_EQ(b->svr_side, 1);
    int still = 0;
    EXPECT_EQ(poll_until_done(s, b, &still), 70000);
    EXPECT_EQ(b->svr_side, 0);
    EXPECT_EQ(nmsg_res_get_sqlcode(b->recv), 0);
    EXPECT_EQ(count_sql(primary(), "UPDATE T SET A = 2"), 1u);
}

}  // namespace
