// Logins over the reliable-UDP transport against the protocol peer's UDP side:
// the port carries kind 4 with the library's settings, the process's detect
// thread starts once, a result of several hundred KiB crosses in windowed and in
// stop-and-wait mode, and the logout's DISCONN ends the session on the peer.
#include <unistd.h>

#include "test_fetch_util.h"
#include "xq/utl.h"

namespace {

constexpr char kSql[] = "SELECT ID, NAME FROM BIG";
constexpr int kRows = 2000;

class LoginUdp : public LoginLib {
protected:
    int32_t login_udp(const xqpeer::Peer& p, const char* pwd = "secret")
    {
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        ext.inet_type = 1;
        return vexa_login2(con_, addr(p).c_str(), "SYSDBA", pwd, &ext);
    }
    static uint8_t detect_state()
    {
        auto* sys = static_cast<vioudp_sys*>(vexa_mdl_get_udp_info());
        return __atomic_load_n(&sys->thread_state, __ATOMIC_ACQUIRE);
    }
    static xqpeer::Config config()
    {
        xqpeer::Config cfg;
        cfg.udp = true;
        cfg.users = {{"SYSDBA", "secret"}};
        xqpeer::Result res;
        res.columns = {fetch_test::column("ID", 7, 4, "INT"),
                       fetch_test::column("NAME", 2, 300, "VARCHAR")};
        std::vector<std::vector<xqpeer::Field>> rows;
        for (int i = 0; i < kRows; i++) {
            rows.push_back({fetch_test::i32(i), fetch_test::txt(std::string(200, 'a' + i % 26))});
        }
        res.row_count = kRows;
        res.rows = xqpeer::row_chunks(22, rows, 100, true);
        cfg.script[kSql] = res;
        return cfg;
    }
    // Runs the query; the answer's length and row count.
    void query(uint32_t* len, uint64_t* rows)
    {
        vhstmt_t* stmt = vexa_alloc_stmt_low(con_);
        ASSERT_NE(stmt, nullptr);
        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf, nullptr);
        char err[NMSG_ERR_OUT_MAX];
        EXPECT_EQ(vexa_req_alloc_stmt(buf), 70000);
        EXPECT_EQ(vexa_msg(con_, buf), 70000);
        EXPECT_EQ(vexa_resp_alloc_stmt(stmt, buf, err), 70000) << err;
        EXPECT_EQ(vexa_req_prepare(stmt, buf, kSql, 1), 0);
        EXPECT_EQ(vexa_msg(con_, buf), 70000) << diag_text();
        *len = buf->recv_len;
        *rows = nmsg_res_execute_get_row_num(buf->recv);
        vexa_release_con_msgbuf(con_, buf);
        vexa_free_stmt_low(stmt);
    }
};

struct ModeCase {
    const char* what;
    uint32_t enable_udp;
};
const ModeCase kModes[] = {{"windowed", 2}, {"stop-and-wait", 1}};

}  // namespace

TEST_F(LoginUdp, SessionCarriesALargeResult)
{
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.what);
        vexa_mdl_set_enable_udp(c.enable_udp);
        con_->enable_udp = c.enable_udp;
        xqpeer::Peer& p = start_peer(config());
        ASSERT_EQ(login_udp(p), 0) << diag_code() << " " << diag_text();
        comm_port* port = con_->svr[0]->port;
        ASSERT_EQ(port->vio.kind, VIO_KIND_UDP);
        auto* udp = static_cast<vioudp_udp*>(port->vio.udp);
        ASSERT_NE(udp, nullptr);
        EXPECT_EQ(udp->mode, c.enable_udp);
        EXPECT_EQ(udp->max_idle, vexa_mdl_get_udp_max_idle());
        EXPECT_EQ(udp->btu_count, vexa_mdl_get_udp_btu_count());
        EXPECT_EQ(udp->sys, vexa_mdl_get_udp_info());
        EXPECT_EQ(detect_state(), 1);
        EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
        uint32_t len = 0;
        uint64_t rows = 0;
        query(&len, &rows);
        EXPECT_GT(len, 400u * 1024u);
        EXPECT_EQ(rows, static_cast<uint64_t>(kRows));
        EXPECT_EQ(p.last(1).s["user"], "SYSDBA");
        EXPECT_EQ(vexa_logout(con_), 0);
        for (int i = 0; i < 100 && p.udp_disconnects() == 0; i++) {
            usleep(20000);
        }
        EXPECT_EQ(p.udp_disconnects(), 1u);
        p.stop();
    }
    vexa_mdl_set_enable_udp(2);
}

// A refused login closes its port; the next login on the same connection gets a
// fresh port and state, and the one detect thread keeps running.
TEST_F(LoginUdp, RefusedThenAccepted)
{
    xqpeer::Peer& p = start_peer(config());
    EXPECT_EQ(login_udp(p, "wrong"), -1);
    EXPECT_EQ(diag_code(), -200);
    EXPECT_EQ(detect_state(), 1);
    ASSERT_EQ(login_udp(p), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(detect_state(), 1);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(vexa_logout(con_), 0);
    EXPECT_EQ(p.connections(), 2u);
}

// An idle session is probed by the detect thread; a peer that answers keeps it,
// and the next request goes through.
TEST_F(LoginUdp, IdleSessionIsProbedAndKept)
{
    xqpeer::Peer& p = start_peer(config());
    ASSERT_EQ(login_udp(p), 0) << diag_code() << " " << diag_text();
    for (int i = 0; i < 100 && p.udp_probes() < 2; i++) {
        usleep(50000);
    }
    EXPECT_GE(p.udp_probes(), 2u);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    uint32_t len = 0;
    uint64_t rows = 0;
    query(&len, &rows);
    EXPECT_EQ(rows, static_cast<uint64_t>(kRows));
    EXPECT_EQ(vexa_logout(con_), 0);
}
