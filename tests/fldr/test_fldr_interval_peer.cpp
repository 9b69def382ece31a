// Interval partitions registered on the loopback peer: rows past the transition
// point ask for their partition once, whatever the number of task threads, and
// a partition on a node the load did not know gives one more endpoint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "fldr_rows_fixture.h"

#include "fldr/fldr_send.h"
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

// Three demo servers standing for the nodes 1, 2 and 7 of a cluster, each with a
// database of its own: the node file names 1 and 2, the load learns 7 from an
// interval reply in mid-load. The real send system: a send thread and
// connection per node, the packing's commit marks through the endpoint
// snapshot.
class FldrLearnedNodePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instances' own log and bad file go to the working directory.
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        ASSERT_EQ(chdir(vexa_.dir.c_str()), 0);
        for (uint16_t no : kNodes) {
            xqpeer::Config cfg;
            cfg.users = {{"SYSDBA", "secret"}};
            cfg.sqlite = true;
            cfg.sqlite_path = vexa_.dir + "/node" + std::to_string(no) + ".sqlite";
            cfg.fldr_nodes_file = vexa_.dir + "/nodes";
            peers_.push_back(std::make_unique<xqpeer::Peer>(cfg));
            ASSERT_TRUE(peers_.back()->start()) << peers_.back()->why();
            ASSERT_EQ(count(peers_.size() - 1, "CREATE TABLE T1 (ID INT, NAME VARCHAR(10))"), 0);
        }
        std::ofstream(vexa_.dir + "/nodes")
            << "1 127.0.0.1 " << peers_[0]->port() << "\n2 127.0.0.1 " << peers_[1]->port() << "\n";
    }
    // Runs sql on node k through a session of its own: the count a query gives,
    // 0 for a statement, -1 on failure.
    int64_t count(size_t k, const std::string& sql)
    {
        fldr_test::Inst c;
        c->opts.port = peers_[k]->port();
        c->opts.silent = 1;
        if (fldr_connect(c.get(), "127.0.0.1", "SYSDBA", "secret") != 0) {
            return -1;
        }
        int64_t n = 0;
        vhstmt st = c->hstmt;
        if (static_cast<uint32_t>(vexa_exec_direct(st, sql.c_str())) >= 2) {
            n = -1;
        } else if (static_cast<uint32_t>(vexa_fetch(st, nullptr)) < 2) {
            slength ind = 0;
            vexa_get_data(st, 1, VSQL_C_SBIGINT, &n, 8, &ind);
        }
        vexa_close_cursor(st);
        vexa_commit(c->hcon);
        fldr_disconnect(c.get());
        return n;
    }
    // A silent instance logged in to the first node for table T1.
    void initialize(fldr_test::Inst& inst)
    {
        inst.get()->opts.port = peers_[0]->port();
        inst.get()->opts.silent = 1;
        ASSERT_EQ(fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "T1"), 0)
            << inst.get()->diag.first.recs[0].text;
    }

    // One data node of batch b for the node, queued by task thread thread_no: the
    // row ID b * 100 + node.
    void row(fldr_inst* inst, uint16_t node, int64_t b, uint32_t thread_no = 0)
    {
        const uint16_t types[] = {7, 2};
        bdta3* blk = bdta3_create_with_col_data_ex(fldr_get_env(), inst->mem, 2, types, 1, __FILE__,
                                                   __LINE__);
        ASSERT_NE(blk, nullptr);
        const int32_t v = static_cast<int32_t>(b * 100 + node);
        blk->cols[0].data->states[0] = 1;
        memcpy(blk->cols[0].data->values, &v, 4);
        blk->cols[1].data->states[0] = 1;
        ASSERT_EQ(bdta3_col_assign_str(fldr_get_env(), inst->mem, &blk->cols[1], 0, "x", 1, 0), 0);
        blk->n_rows = 1;
        const uint32_t rows[] = {0};
        fldr_send_node* n = fldr_send_node_get(&inst->send_sys, node, thread_no);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(fldr_send_info_fill_low(inst, n, blk, b, -1, -1, -1, 0, 1, rows, 0, nullptr), 0);
        fldr_send_tsk_enqueue(&inst->send_sys, n);
        bdta3_free2(fldr_get_env(), inst->mem, blk);
    }
    void TearDown() override
    {
        peers_.clear();
        EXPECT_EQ(chdir(old_cwd_), 0);
    }
    static constexpr uint16_t kNodes[] = {1, 2, 7};
    fldr_test::VexaScope vexa_;
    char old_cwd_[4096] = {};
    std::vector<std::unique_ptr<xqpeer::Peer>> peers_;
};

// Batches 1 and 2 go to nodes 1 and 2; node 7 is learned while batch 3 is under
// way, so it takes the marks from batch 4 on; batch 3's mark still reaches node
// 2, whose send thread takes batches strictly in order: every node commits each
// of its batches and the load ends.
TEST_F(FldrLearnedNodePeer, ANodeLearnedInMidLoadLeavesTheOthersTheirBatches)
{
    fldr_test::Inst inst;
    fldr_inst* i = inst.get();
    ASSERT_NO_FATAL_FAILURE(initialize(inst));
    ASSERT_NE(i->mpp_info, nullptr);
    ASSERT_EQ(i->mpp_info->n_sites, 2);
    i->opts.task_thread_number = 1;
    i->opts.bldr_num = 64;
    ASSERT_EQ(fldr_send_sys_init(i), 0) << i->diag.first.recs[0].text;
    ASSERT_EQ(i->send_sys.n_eps, 2);
    std::vector<std::unique_ptr<fldr_task>> tasks;
    const auto batch = [&](int64_t b, std::initializer_list<uint16_t> nodes) {
        for (uint16_t no : nodes) {
            row(i, no, b);
        }
        tasks.push_back(std::make_unique<fldr_task>());
        fldr_task* t = tasks.back().get();
        t->batch_id = b;
        os_semaphore_create2(&t->sema, 0);
        EXPECT_EQ(fldr_send_commit_enqueue(&i->send_sys, 0, t, 0, 0, -1, -1, -1), 0);
    };
    batch(1, {1, 2});
    batch(2, {1, 2});
    // Batch 3 is under way when an interval reply names node 7.
    i->task_sys.next_batch_id = 4;
    fldr_test::ReplyWriter w;
    w.u16(0).node_desc(7, "127.0.0.1", peers_[2]->port());
    fldr_sub_table part{};
    part.site_no = 7;
    uint32_t pos = 0;
    ASSERT_EQ(fldr_update_mpp_info_interval(i, &part, reinterpret_cast<const uint8_t*>(w.b.data()),
                                            static_cast<uint32_t>(w.b.size()), &pos),
              0)
        << i->diag.first.recs[0].text;
    ASSERT_EQ(i->send_sys.n_eps, 3);
    batch(3, {1, 2});
    batch(4, {1, 2, 7});
    batch(5, {1, 2, 7});
    i->task_sys.next_batch_id = 6;
    // Every batch of every node committed, within a deadline; a node left
    // waiting for a mark is stopped so that the test ends.
    const std::vector<int64_t> want = {5, 5, 2};
    std::vector<int64_t> got(3, 0);
    for (int tries = 0; tries < 400 && got != want; tries++) {
        usleep(50 * 1000);
        for (size_t k = 0; k < 3; k++) {
            got[k] = count(k, "SELECT COUNT(*) FROM T1");
        }
    }
    EXPECT_EQ(got, want) << "rows committed on nodes 1, 2 and 7";
    if (got != want) {
        fldr_inst_stop(i);
    }
    fldr_send_sys_end(&i->send_sys);
    fldr_send_sys_destroy(&i->send_sys);
    for (auto& t : tasks) {
        os_semaphore_free(&t->sema);
    }
    EXPECT_EQ(count(1, "SELECT COUNT(*) FROM T1 WHERE ID IN (102, 202, 302, 402, 502)"), 5);
    EXPECT_EQ(count(2, "SELECT COUNT(*) FROM T1 WHERE ID IN (407, 507)"), 2);
    fldr_finish(inst.h);
}

// Four task threads take batches 1 to 24 in turn, a millisecond or two apart; the one of batch 3 learns node
// 7 (its login takes a while), while the others may route and close later
// batches before or after the node is counted. A batch closed before takes no
// mark on node 7 and its rows go to nodes 1 and 2 only; one closed after may
// route a row to node 7 too. Whatever the interleaving, every node commits each
// of its batches, every mark is released and the load ends.
TEST_F(FldrLearnedNodePeer, LaterBatchesClosedWhileANodeIsLearnedLeaveNoNodeWaiting)
{
    constexpr int kRounds = 20;
    constexpr uint32_t kThreads = 4;
    constexpr int64_t kBatches = 24;
    constexpr int64_t kLearner = 3;
    int hung = 0;
    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE(round);
        for (size_t k = 0; k < 3; k++) {
            ASSERT_EQ(count(k, "DELETE FROM T1"), 0);
        }
        fldr_test::Inst inst;
        fldr_inst* i = inst.get();
        ASSERT_NO_FATAL_FAILURE(initialize(inst));
        i->opts.task_thread_number = kThreads;
        i->opts.bldr_num = 64;
        ASSERT_EQ(fldr_send_sys_init(i), 0) << i->diag.first.recs[0].text;
        std::vector<std::unique_ptr<fldr_task>> tasks;
        for (int64_t b = 1; b <= kBatches; b++) {
            tasks.push_back(std::make_unique<fldr_task>());
            tasks.back()->batch_id = b;
            os_semaphore_create2(&tasks.back()->sema, 0);
        }
        std::atomic<int64_t> next{1};
        std::atomic<int64_t> to_seven{0};
        std::atomic<int32_t> learned{-1};
        const auto work = [&](uint32_t no) {
            for (int64_t b = next++; b <= kBatches; b = next++) {
                fldr_task* t = tasks[static_cast<size_t>(b - 1)].get();
                bool seven = false;
                if (b == kLearner) {
                    // Outside a task thread the node's first batch is the next one
                    // the reader hands out: this batch.
                    __atomic_store_n(&i->task_sys.next_batch_id, kLearner, __ATOMIC_RELEASE);
                    fldr_test::ReplyWriter w;
                    w.u16(0).node_desc(7, "127.0.0.1", peers_[2]->port());
                    fldr_sub_table part{};
                    part.site_no = 7;
                    uint32_t pos = 0;
                    learned = fldr_update_mpp_info_interval(
                        i, &part, reinterpret_cast<const uint8_t*>(w.b.data()),
                        static_cast<uint32_t>(w.b.size()), &pos);
                    seven = true;
                } else {
                    // A later batch routes to node 7 once it is counted.
                    seven =
                        b > kLearner && __atomic_load_n(&i->send_sys.n_eps, __ATOMIC_ACQUIRE) == 3;
                }
                row(i, 1, b, no);
                row(i, 2, b, no);
                if (seven) {
                    row(i, 7, b, no);
                    to_seven++;
                }
                EXPECT_EQ(fldr_send_commit_enqueue(&i->send_sys, no, t, 0, 0, -1, -1, -1), 0);
                // Converting the next task takes a while: the node's login overlaps
                // batches closed before and after it is counted.
                usleep(static_cast<useconds_t>(500 + (b % 4) * 500));
            }
        };
        std::vector<std::thread> threads;
        for (uint32_t no = 0; no < kThreads; no++) {
            threads.emplace_back(work, no);
        }
        for (auto& th : threads) {
            th.join();
        }
        ASSERT_EQ(learned.load(), 0) << i->diag.first.recs[0].text;
        ASSERT_EQ(i->send_sys.n_eps, 3);
        const std::vector<int64_t> want = {kBatches, kBatches, to_seven.load()};
        std::vector<int64_t> got(3, 0);
        for (int tries = 0; tries < 100 && got != want; tries++) {
            usleep(50 * 1000);
            for (size_t k = 0; k < 3; k++) {
                got[k] = count(k, "SELECT COUNT(*) FROM T1");
            }
        }
        // Each batch's marks are released by every node its snapshot named.
        bool released = got == want;
        for (auto& t : tasks) {
            for (uint16_t k = 0; released && k < t->n_eps_snap; k++) {
                released = os_semaphore_p(&t->sema, 2000) == 1;
            }
        }
        if (!released) {
            hung++;
            fldr_inst_stop(i);
        }
        EXPECT_EQ(got, want) << "rows committed on nodes 1, 2 and 7";
        i->task_sys.next_batch_id = kBatches + 1;
        fldr_send_sys_end(&i->send_sys);
        fldr_send_sys_destroy(&i->send_sys);
        for (auto& t : tasks) {
            os_semaphore_free(&t->sema);
        }
        fldr_finish(inst.h);
    }
    EXPECT_EQ(hung, 0) << "of " << kRounds << " rounds";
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
