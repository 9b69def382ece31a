// Table timestamps over loopback: the peer answers from a map the test changes
// while it runs, and the client reads one timestamp per table asked for.
#include "test_execute_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_login_int.h"
#include "vexa/vexa_xa_msg_int.h"

namespace {

using xqexec::scripts;

using TableTsPeer = ExecuteLib;

TEST_F(TableTsPeer, TimestampsFollowTheServer)
{
    xqpeer::Config cfg = scripts();
    cfg.table_ts = {{7, 100}};
    xqpeer::Peer& peer = open(cfg);
    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    const uint32_t ids[2] = {7, 8};
    auto ask = [&](uint64_t* ts) {
        uint16_t n = 0;
        EXPECT_EQ(vexa_req_table_ts(buf, stmt_, 2, ids), VEXA_W_SUCCESS);
        buf->svr_side = 0;
        EXPECT_GE(vexa_msg(con_, buf), 0);
        EXPECT_EQ(vexa_resp_table_ts(buf, &n, ts), VEXA_W_SUCCESS);
        EXPECT_EQ(n, 2);
    };
    uint64_t ts[2] = {};
    ask(ts);
    EXPECT_EQ(ts[0], 100u);
    EXPECT_EQ(ts[1], 0u);
    peer.set_table_ts(8, 555);
    ask(ts);
    EXPECT_EQ(ts[1], 555u);
    xqpeer::Request r = peer.last(NMSG_CMD_TABLE_TS);
    EXPECT_EQ(r.msg.size(), 64u + 8);
    vexa_release_con_msgbuf(con_, buf);
}

}  // namespace
