// Cancel against a loopback protocol peer: an idle statement sends nothing; a
// statement whose connection waits in an exchange (the peer holds the answer) logs
// in again on a second connection to ask for the cancel.
#include <string>
#include <thread>

#include "test_con_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_login_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq_peer.h"

namespace {

class async_cancel_peer : public ConLib {
protected:
    void start(xqpeer::Config cfg)
    {
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.deadline_ms = 60000;
        peer_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        ASSERT_TRUE(peer_->start()) << peer_->why();
        std::string server = peer_->config().host + ":" + std::to_string(peer_->port());
        int32_t rc = vexa_login(con_, server.c_str(), "SYSDBA", "secret");
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        stmt_ = vexa_alloc_stmt_low(con_);
        ASSERT_NE(stmt_, nullptr);
    }
    void TearDown() override
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt_low(stmt_);
        }
        if (con_ != nullptr && con_->login) {
            vexa_logout(con_);
        }
        ConLib::TearDown();
        peer_.reset();
    }
    size_t logins() const
    {
        size_t n = 0;
        for (const auto& r : peer_->requests()) {
            n += r.cmd == NMSG_CMD_LOGIN;
        }
        return n;
    }
    std::unique_ptr<xqpeer::Peer> peer_;
    vhstmt_t* stmt_ = nullptr;
};

}  // namespace

TEST_F(async_cancel_peer, IdleStatementSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(xqpeer::Config{}));
    size_t before = peer_->requests().size();
    stmt_->cursor_open = 1;
    EXPECT_EQ(vexa_cancel(stmt_), 0);
    EXPECT_EQ(stmt_->cursor_open, 0);
    EXPECT_EQ(peer_->requests().size(), before);
    EXPECT_EQ(peer_->connections(), 1u);
}

TEST_F(async_cancel_peer, BlockedExchangeLogsInAgain)
{
    xqpeer::Config cfg;
    xqpeer::FaultRule hold;
    hold.cmd = NMSG_CMD_CLOSE_STMT;
    hold.kind = xqpeer::Fault::kSilent;
    cfg.faults = {hold};
    ASSERT_NO_FATAL_FAILURE(start(cfg));
    ASSERT_EQ(logins(), 1u);
    size_t before = peer_->requests().size();
    std::thread blocked([&] {
        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf, nullptr);
        ASSERT_EQ(vexa_req_nsimple(buf, NMSG_CMD_CLOSE_STMT, nullptr), 70000);
        vexa_msg(con_, buf); /* ends when the peer goes away */
        vexa_release_con_msgbuf(con_, buf);
    });
    ASSERT_TRUE(peer_->wait_requests(before + 1, 20000));
    vexa_cancel(stmt_);
    // The second connection logged in with the first one's login.
    EXPECT_EQ(peer_->connections(), 2u);
    EXPECT_EQ(logins(), 2u);
    xqpeer::Request login = peer_->last(NMSG_CMD_LOGIN);
    EXPECT_EQ(login.conn, 2u);
    EXPECT_EQ(login.s["user"], "SYSDBA");
    peer_->stop();
    blocked.join();
}
