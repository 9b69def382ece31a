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

namespace {

// A cached result stays usable while its tables keep their timestamps; a moved
// timestamp marks it stale, drops the caller's reference and frees it.
TEST_F(TableTsPeer, CachedResultRevalidation)
{
    xqpeer::Config cfg = xqexec::scripts();
    cfg.table_ts = {{7, 100}, {8, 200}};
    xqpeer::Peer& peer = open(cfg);
    vexa_rs_cache_info cache;
    ASSERT_EQ(vexa_init_rs_cache_info(&cache, 1, 10), 1);
    vexa_cr_node* node =
        vexa_gen_cr_node(vexa_gen_sql_info_node_low("S", "SYSDBA", "U1", "q", nullptr, 0), 0);
    ASSERT_NE(node, nullptr);
    const uint32_t ids[2] = {7, 8};
    const uint64_t ts[2] = {100, 200};
    ASSERT_EQ(vexa_cr_node_set_tabs(node, ids, ts, 2), 1);
    const uint8_t row[8] = {};
    ASSERT_EQ(vexa_cr_node_set_data(node, row, sizeof(row), 1), 1);
    vexa_add_cr_node(&cache, node);
    uint8_t refresh = 0;
    auto find = [&] {
        return vexa_chk_cr_node_exists_low(&cache, "S", "SYSDBA", "U1", "q", nullptr, 0, &refresh);
    };
    vexa_cr_node* hit = find();
    ASSERT_EQ(hit, node);
    size_t before = peer.requests().size();
    EXPECT_EQ(vexa_chk_cached_rs_is_valid(stmt_, &cache, hit), 1);
    EXPECT_EQ(peer.requests().size(), before + 1);
    EXPECT_EQ(hit->ref, 1u);
    vexa_dec_cr_ref(&cache, hit, 0);

    peer.set_table_ts(8, 201);
    hit = find();
    ASSERT_EQ(hit, node);
    EXPECT_EQ(vexa_chk_cached_rs_is_valid(stmt_, &cache, hit), 0);
    EXPECT_EQ(stmt_->diag.count, 0);
    EXPECT_EQ(find(), nullptr);
    EXPECT_EQ(cache.n_nodes, 0u);
    vexa_free_cached_rs_low(&cache);
}

}  // namespace
