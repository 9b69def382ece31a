// Interval partitions registered on the loopback peer: rows past the transition
// point ask for their partition once, whatever the number of task threads, and
// a partition on a node the load did not know gives one more endpoint.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "fldr_rows_fixture.h"

#include "fldr_peer_answers.h"
#include "fldr_route_fixture.h"
#include "xq_peer.h"

namespace {

using fldr_test::int_op;
using fldr_test::make_block;
using fldr_test::ReadyInst;
using fldr_test::ReplyWriter;

constexpr uint16_t kIntervalCmd = 64;

std::atomic<int> g_started{0};

xqpeer::Bytes
bytes_of(const std::string& s)
{
    return xqpeer::Bytes(s.begin(), s.end());
}

class FldrIntervalPeer : public ::testing::Test {
protected:
    void start(const std::string& reply)
    {
        xqpeer::Config cfg;
        xqpeer::CmdAnswer answer;
        answer.body = bytes_of(reply);
        cfg.commands[kIntervalCmd] = answer;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        fldr_inst* i = inst_.get();
        i->opts.port = peer_->port();
        i->opts.silent = 1;
        i->server_code = 1;
        i->opts.local_code = 1;
        ASSERT_EQ(fldr_connect(i, "127.0.0.1", "SYSDBA", "secret"), 0);
        i->svr_msg_version = 11;
        // A range on A: below 100 in 11, interval partitions of 10 from 100 on.
        ASSERT_TRUE(fldr_test::interval_table(i, &pages_));
        g_started = 0;
        fldr_send_seam seam{};
        seam.add_send_thread = [](fldr_inst*, fldr_mpp_site*) {
            g_started++;
            return 0;
        };
        fldr_send_set_seam(&seam);
    }
    void TearDown() override
    {
        fldr_send_set_seam(nullptr);
        if (inst_->hcon != nullptr) {
            fldr_drp_htab_rt_info(inst_.get());
            inst_->table.hp_info->pages = nullptr;
            fldr_disconnect(inst_.get());
        }
        peer_.reset();
    }
    size_t interval_requests() const
    {
        size_t n = 0;
        for (const auto& r : peer_->requests()) {
            n += r.cmd == kIntervalCmd ? 1 : 0;
        }
        return n;
    }
    // The sub-table ids of the keys, routed by threads task threads at once.
    std::vector<std::vector<int32_t>> route(const std::vector<int32_t>& keys, int threads)
    {
        fldr_inst* i = inst_.get();
        std::vector<dop_data> a;
        for (int32_t k : keys) {
            a.push_back(int_op(k));
        }
        bdta3* blk = make_block(i->mem, {7}, {a});
        std::vector<uint32_t> good(keys.size());
        for (uint32_t p = 0; p < good.size(); p++) {
            good[p] = p;
        }
        std::vector<std::vector<int32_t>> out(threads, std::vector<int32_t>(keys.size()));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++) {
            pool.emplace_back([&, t] {
                std::vector<uint16_t> eps(keys.size());
                int32_t single = 0;
                EXPECT_EQ(fldr_htab_get_bdta_tab_id_arr(i, blk, good.data(),
                                                        static_cast<uint32_t>(good.size()),
                                                        eps.data(), out[t].data(), &single),
                          0);
            });
        }
        for (auto& th : pool) {
            th.join();
        }
        return out;
    }

    fldr_test::VexaScope vexa_;
    ReadyInst inst_{{{"A", 7}}};
    fldr_interval_pages pages_{};
    std::unique_ptr<xqpeer::Peer> peer_;
};

TEST_F(FldrIntervalPeer, TwoThreadsAskForAPartitionOnce)
{
    ReplyWriter w;
    w.head_a("P_IV4", 70, 1, 1, 0).u16(0).u16(0).u32(0);
    start(w.b);
    // 125 lies in interval partition 2 + 1 + 1 = 4.
    const auto ids = route({125, 5, 129}, 2);
    for (const auto& per_thread : ids) {
        EXPECT_EQ(per_thread, (std::vector<int32_t>{70, 11, 70}));
    }
    EXPECT_EQ(interval_requests(), 1u);
    const fldr_sub_table* desc = fldr_get_interval_info(&pages_, 4);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->loaded, 1);
    EXPECT_STREQ(desc->name, "P_IV4");
    // The request carries the table id, the interval type and the packed key and
    // step.
    const xqpeer::Request req = peer_->last(kIntervalCmd);
    ASSERT_GE(req.msg.size(), 64u + 9u);
    EXPECT_EQ(req.msg[64], 1);
    EXPECT_EQ(req.msg[68], 7);
    EXPECT_EQ(g_started.load(), 0);
}

TEST_F(FldrIntervalPeer, LeafOnANewNodeGetsAnEndpoint)
{
    ReplyWriter w;
    w.u32(0).head_b("P_IV5", 80, 7, 1, 0).node_desc(7, "127.0.0.1", 5999);
    start(w.b);
    inst_->dpc_mode = 1;
    inst_->task_sys.next_batch_id = 12;
    const auto ids = route({135}, 1);
    EXPECT_EQ(ids[0], (std::vector<int32_t>{80}));
    EXPECT_EQ(interval_requests(), 1u);
    EXPECT_EQ(g_started.load(), 1);
    ASSERT_EQ(inst_->mpp_info->n_sites, 2);
    EXPECT_EQ(inst_->mpp_info->sites[1].site_no, 7);
    EXPECT_EQ(inst_->send_sys.n_eps, 2);
    EXPECT_EQ(inst_->send_sys.order[1], 7);
    EXPECT_EQ(inst_->send_sys.eps[7].site_no, 7);
    // Outside a task the endpoint takes the marks from the next batch on.
    EXPECT_EQ(inst_->send_sys.eps[7].first_batch_id, 12);
    fldr_task t{};
    t.batch_id = 11;
    EXPECT_EQ(fldr_task_ep_snapshot(inst_.get(), &t), 1);
    t.batch_id = 12;
    EXPECT_EQ(fldr_task_ep_snapshot(inst_.get(), &t), 2);
}

struct Learned {
    std::vector<int32_t> ids;
    uint16_t snap = 0;
    int64_t first_batch = 0;
};
Learned g_learned;

// As the packing does: route the rows, then take the task's endpoint snapshot.
int32_t
route_then_snapshot(fldr_inst* inst, fldr_task* task, bdta3* sel, const uint32_t* good, uint32_t n,
                    uint32_t)
{
    std::vector<uint16_t> eps(n);
    g_learned.ids.assign(n, 0);
    int32_t single = 0;
    int32_t rc = fldr_htab_get_bdta_tab_id_arr(inst, sel, good, n, eps.data(), g_learned.ids.data(),
                                               &single);
    g_learned.snap = fldr_task_ep_snapshot(inst, task);
    g_learned.first_batch = inst->send_sys.eps[7].first_batch_id;
    return rc;
}

// A task thread whose rows meet a partition on a node the load did not know: the
// node's endpoint takes this very task's mark, and later ones.
TEST_F(FldrIntervalPeer, TaskThatLearnsANodeMarksItsEndpoint)
{
    ReplyWriter w;
    w.u32(0).head_b("P_IV5", 80, 7, 1, 0).node_desc(7, "127.0.0.1", 5999);
    start(w.b);
    fldr_inst* i = inst_.get();
    i->dpc_mode = 1;
    const std::string base = vexa_.dir + "/task";
    i->opts.task_thread_number = 1;
    i->row_buffer_count = 2;
    i->opts.buffer_node_size = 4096;
    i->opts.bdta_size = 100;
    i->opts.log_size = 65536;
    i->opts.errors = 100;
    i->opts.character_code = 1;
    i->run_kind = 8;
    i->table.identity_col = -1;
    i->table.cols[0].nullable = 1;
    fldr_file_init(&i->opts.log, (base + ".log").c_str());
    fldr_file_init(&i->opts.badfile, (base + ".bad").c_str());
    fldr_test::RowLoad load{"|", "", ""};
    i->cur_load = &load.load;
    fldr_send_seam seam{};
    seam.add_send_thread = [](fldr_inst*, fldr_mpp_site*) {
        g_started++;
        return 0;
    };
    seam.info_fill = route_then_snapshot;
    fldr_send_set_seam(&seam);
    g_learned = Learned{};
    ASSERT_EQ(fldr_sys_init(i), 0);
    i->send_sys.n_eps = 1;
    std::string text = "5\n135\n";
    fldr_task* t = fldr_task_get(&i->task_sys);
    t->kind = FLDR_TASK_ROWS;
    t->text = text.data();
    t->text_len = static_cast<uint32_t>(text.size());
    t->n_rows = 2;
    t->row_offs[0] = 0;
    t->row_offs[1] = 2;
    t->row_offs[2] = static_cast<uint32_t>(text.size());
    t->row_ends[0] = 2;
    t->row_ends[1] = static_cast<uint32_t>(text.size());
    t->row_term = "\n";
    t->row_term_len = 1;
    t->batch_id = 5;
    fldr_task_enqueue(&i->task_sys, t);
    fldr_sys_deinit(i);
    i->cur_load = nullptr;
    EXPECT_EQ(g_learned.ids, (std::vector<int32_t>{11, 80}));
    EXPECT_EQ(g_started.load(), 1);
    EXPECT_EQ(g_learned.first_batch, 5);
    EXPECT_EQ(g_learned.snap, 2) << "the task that learned the node marks it";
    EXPECT_EQ(i->send_sys.eps[7].site_no, 7);
}

TEST_F(FldrIntervalPeer, RefusedOrBadRepliesLeaveNoPartition)
{
    ReplyWriter w;
    w.head_a("P", 90, 1, 1, 8).u16(3);  // children that never come
    start(w.b);
    const auto ids = route({145}, 1);
    EXPECT_EQ(ids[0], (std::vector<int32_t>{-1}));
    EXPECT_EQ(fldr_get_interval_info(&pages_, 6), nullptr);
    // Asked again by the next row, since nothing was kept.
    route({145}, 1);
    EXPECT_EQ(interval_requests(), 2u);
}

}  // namespace

namespace {

// A multi-table group prepared against the peer: each instance of the group
// describes its own table on its own connection.
TEST(FldrGroupPeer, EachLoadOfAGroupIsPrepared)
{
    fldr_test::VexaScope vexa;
    xqpeer::Config cfg;
    cfg.commands[53] = fldr_test::table_answer();
    cfg.commands[112] = fldr_test::no_site_answer();
    cfg.commands[122] = fldr_test::index_answer();
    xqpeer::Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    fldr_test::Inst a;
    fldr_test::Inst b;
    fldr_load loads[2];
    fldr_inst* slots[2] = {a.get(), b.get()};
    fldr_load* load_slots[2] = {&loads[0], &loads[1]};
    for (int k = 0; k < 2; k++) {
        fldr_inst* i = slots[k];
        i->opts.port = peer.port();
        i->opts.silent = 1;
        ASSERT_EQ(fldr_inst_create_mem(i), 0);
        ASSERT_EQ(fldr_connect(i, "127.0.0.1", "SYSDBA", "secret"), 0);
        memset(&loads[k], 0, sizeof(fldr_load));
        snprintf(loads[k].tab_name, sizeof(loads[k].tab_name), "T%d", k + 1);
        loads[k].method = 'R';
    }
    fldr_multi_load_set set{};
    set.capacity = 2;
    set.count = 2;
    set.insts = slots;
    set.loads = load_slots;
    a->multi_set = &set;
    a->cur_load = &loads[0];
    EXPECT_EQ(fldr_prepare_exec_direct_multi(a.get()), 0)
        << (a->diag.count > 0 ? a->diag.first.recs[0].text : "");
    size_t described = 0;
    for (const auto& r : peer.requests()) {
        described += r.cmd == 53 ? 1 : 0;
    }
    EXPECT_EQ(described, 2u);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        fldr_inst* i = slots[k];
        EXPECT_EQ(i->cur_load, &loads[k]);
        EXPECT_EQ(i->table.n_cols, 2);
        EXPECT_EQ(loads[k].tab_info, &i->table);
        // A load without a column list takes the table's columns.
        ASSERT_EQ(loads[k].n_cols, 2u);
        EXPECT_STREQ(loads[k].first_col->name, "ID");
        EXPECT_STREQ(loads[k].last_col->name, "NAME");
        EXPECT_EQ(i->index_info.n_entries, 2u);
    }
    // A group whose second instance lost its session fails with it.
    fldr_disconnect(b.get());
    EXPECT_EQ(fldr_prepare_exec_direct_multi(a.get()), -1);
    a->multi_set = nullptr;
    for (int k = 0; k < 2; k++) {
        slots[k]->cur_load = nullptr;
        fldr_disconnect(slots[k]);
    }
}

}  // namespace
