// The TCP detect thread: a port whose receive keeps timing out against a silent
// peer is closed once it waited more than DETECT_TIMEOUT/8 attempts, so the
// exchange fails instead of waiting for ever.
#include "test_login_fixture.h"

namespace {

class LoginDetect : public LoginLib {
protected:
    // DETECT_TIMEOUT 8: a port is closed after its second timed-out attempt.
    std::string initial_conf() override { return "VEXA_TCP_DETECT=(1)\nDETECT_TIMEOUT=(8)\n"; }
};

class LoginNoDetect : public LoginLib {
protected:
    std::string initial_conf() override { return "VEXA_TCP_DETECT=(0)\n"; }
};

}  // namespace

TEST_F(LoginDetect, SilentPeerIsClosed)
{
    auto* info = static_cast<vexa_tcp_detect_info*>(vexa_mdl_get_tcp_detect_info());
    ASSERT_EQ(info->run_state, 1);
    EXPECT_EQ(vexa_mdl_get_detect_timeout(), 8u);
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    comm_port* port = con_->svr[0]->port;
    // Short socket time-outs keep the test quick; the detect rule is unchanged.
    port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 100);
    p.set_faults({{NMSG_CMD_LIVE_CHECK, 0, xqpeer::Fault::kSilent, 0, "", false}});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70019);
    // The broken connection gave its port back.
    EXPECT_EQ(con_->svr[0]->port, nullptr);
}

// The detect thread ends a receive that is blocked on a silent peer, again and
// again on fresh sessions: the receive fails with the connection's error and the
// connection gives its port back, whichever thread gets there first.
TEST_F(LoginDetect, SilentPeerEndsABlockedReceiveEachTime)
{
    xqpeer::Config cfg;
    cfg.max_conns = 64;
    xqpeer::Peer& p = start_peer(cfg);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        p.set_faults({});
        ASSERT_EQ(login(addr(p)), 0);
        comm_port* port = con_->svr[0]->port;
        port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 50 + 20 * round);
        p.set_faults({{NMSG_CMD_LIVE_CHECK, 0, xqpeer::Fault::kSilent, 0, "", false}});
        EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70019);
        EXPECT_EQ(con_->svr[0]->port, nullptr);
        if (con_->login) {
            vexa_logout(con_);
        }
    }
}

TEST_F(LoginDetect, RegisteringTwiceCountsTwice)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    auto* vp = reinterpret_cast<vexa_port*>(con_->svr[0]->port);
    // Held as if the thread had the port: a second hand-over only counts.
    vp->detect_reg = 1;
    vp->detect_wait = 1;
    vexa_add_port_tcp_detect(&vp->port);
    EXPECT_EQ(vp->detect_wait, 2u);
    vp->detect_reg = 0;
    vp->detect_wait = 0;
}

TEST_F(LoginNoDetect, NoThreadAndNoRetry)
{
    auto* info = static_cast<vexa_tcp_detect_info*>(vexa_mdl_get_tcp_detect_info());
    EXPECT_EQ(info->run_state, 0);
    EXPECT_EQ(vexa_destroy_tcp_detect_thread(), 0);
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    comm_port* port = con_->svr[0]->port;
    port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 100);
    p.set_faults({{NMSG_CMD_LIVE_CHECK, 0, xqpeer::Fault::kSilent, 0, "", false}});
    // Without detection a time-out is a broken connection at once.
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70019);
}
