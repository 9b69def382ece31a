// The task thread on a running worker system: the hand-on is the seam's
// (recording what it is given), everything else is the thread's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fldr/fldr_route.h"
#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::ReadyInst;
using fldr_test::RowLoad;

struct Seen {
    std::mutex mu;
    std::vector<uint32_t> converted_caps;  // the typed block's room at the hand-on
    std::vector<uint32_t> handed_rows;  // good rows handed on
    std::vector<int64_t> marked;  // batch ids of commit marks
    std::vector<uint16_t> mark_eps;  // the snapshot each mark used
    int32_t mark_rc = 0;
} g_seen;

int32_t
seam_fill(fldr_inst*, fldr_task* task, bdta3* sel, const uint32_t*, uint32_t n_good, uint32_t)
{
    std::lock_guard<std::mutex> g(g_seen.mu);
    g_seen.handed_rows.push_back(n_good);
    // The selection block borrows the thread's typed columns.
    g_seen.converted_caps.push_back(sel->cols[0].data->capacity);
    EXPECT_GE(task->capacity, task->n_rows) << "the task's work arrays hold its rows";
    return 0;
}

// As the send threads do once they took the marks: the task's semaphore once per
// endpoint of its snapshot.
int32_t
seam_mark(fldr_send_sys*, uint32_t, fldr_task* task)
{
    std::lock_guard<std::mutex> g(g_seen.mu);
    g_seen.marked.push_back(task->batch_id);
    g_seen.mark_eps.push_back(task->n_eps_snap);
    if (g_seen.mark_rc != 0) {
        return g_seen.mark_rc;
    }
    for (uint16_t i = 0; i < task->n_eps_snap; i++) {
        os_semaphore_v(&task->sema);
    }
    return 0;
}

// The thread's blocks and arrays as fldr_hbufs_init rebuilds them for a capacity.
struct HBufs {
    bdta3* src = nullptr;
    bdta3* typed = nullptr;
    int32_t* work = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t* good = nullptr;
    uint16_t* eps = nullptr;
    int32_t* subs = nullptr;

    int32_t init(fldr_inst* inst, uint32_t cap, fldr_task* task)
    {
        return fldr_hbufs_init(inst->mem, inst, 1, cap, &src, &typed, &work, &bytes, &good, &eps,
                               &subs, task);
    }
    void free(fldr_inst* inst)
    {
        xqenv* env = fldr_get_env();
        bdta3_free(env, inst->mem, src);
        bdta3_free(env, inst->mem, typed);
        for (void* p :
             {static_cast<void*>(work), static_cast<void*>(bytes), static_cast<void*>(good),
              static_cast<void*>(eps), static_cast<void*>(subs)}) {
            fldr_mem_free(env, inst->mem, p);
        }
    }
};

class FldrTaskThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> g(g_seen.mu);
            g_seen.converted_caps.clear();
            g_seen.handed_rows.clear();
            g_seen.marked.clear();
            g_seen.mark_eps.clear();
            g_seen.mark_rc = 0;
        }
        fldr_send_seam seam{};
        seam.info_fill = seam_fill;
        seam.commit_enqueue = seam_mark;
        fldr_send_set_seam(&seam);
        base_ = "/tmp/xq_fldr_task_" + std::to_string(getpid());
        fldr_inst* i = inst_.get();
        i->opts.task_thread_number = 1;
        i->row_buffer_count = 2;
        i->opts.buffer_node_size = 4096;
        i->opts.bdta_size = 5000;
        i->opts.log_size = 65536;
        i->opts.errors = 1000;
        i->table.identity_col = -1;
        i->table.cols[0].nullable = 1;
        i->opts.character_code = 1;
        i->opts.local_code = 1;
        i->server_code = 1;
        i->run_kind = 8;
        fldr_file_init(&i->opts.log, (base_ + ".log").c_str());
        fldr_file_init(&i->opts.badfile, (base_ + ".bad").c_str());
        // No column list: the rows fill the table's columns.
        i->cur_load = &load_.load;
        ASSERT_EQ(fldr_sys_init(i), 0);
        // Two endpoints of the start.
        i->send_sys.n_eps = 2;
    }
    void TearDown() override
    {
        fldr_send_set_seam(nullptr);
        unlink((base_ + ".log").c_str());
        unlink((base_ + ".bad").c_str());
    }
    // A task of n rows of the text (a terminator after each).
    void queue(uint32_t n, const char* row = "1")
    {
        fldr_inst* i = inst_.get();
        texts_.emplace_back();
        std::string& text = texts_.back();
        fldr_task* t = fldr_task_get(&i->task_sys);
        fldr_mem_free(fldr_get_env(), i->mem, t->row_offs);
        // The rows follow each other: the offsets alone delimit them.
        fldr_mem_free(fldr_get_env(), i->mem, t->row_ends);
        t->row_ends = nullptr;
        t->row_offs = static_cast<uint32_t*>(
            fldr_mem_alloc(fldr_get_env(), i->mem, 4u * (n + 1), __FILE__, __LINE__));
        for (uint32_t r = 0; r < n; r++) {
            t->row_offs[r] = static_cast<uint32_t>(text.size());
            text += row;
            text += "\n";
        }
        t->row_offs[n] = static_cast<uint32_t>(text.size());
        // As the reader leaves a task it grew for its rows.
        t->capacity = std::max(t->capacity, n);
        t->kind = FLDR_TASK_ROWS;
        t->text = text.data();
        t->text_len = static_cast<uint32_t>(text.size());
        t->n_rows = n;
        t->row_term = "\n";
        t->row_term_len = 1;
        t->batch_id = i->task_sys.next_batch_id++;
        fldr_task_enqueue(&i->task_sys, t);
    }
    void finish()
    {
        fldr_sys_deinit(inst_.get());
        EXPECT_EQ(inst_->task_sys.built, 0);
        EXPECT_EQ(inst_->worker_flag, 0u);
    }
    ReadyInst inst_{{{"A", 7}}};
    RowLoad load_{"|", "", ""};
    std::string base_;
    std::deque<std::string> texts_;
};

TEST_F(FldrTaskThread, GrowsForALargeTaskAndKeepsTheRoom)
{
    queue(12000);
    queue(100);
    queue(30000);
    finish();
    EXPECT_EQ(g_seen.converted_caps, (std::vector<uint32_t>{22000, 22000, 40000}));
    EXPECT_EQ(g_seen.handed_rows, (std::vector<uint32_t>{12000, 100, 30000}));
    EXPECT_TRUE(g_seen.marked.empty()) << "the packing queues the marks of tasks with rows";
    EXPECT_EQ(inst_->status, 0);
}

// The thread's blocks and arrays rebuilt for a capacity: the source block only for
// file loads, the endpoint and sub-table ids at their first values, and a task's
// work arrays grown with it. Rebuilding frees what the arguments held.
TEST_F(FldrTaskThread, BlocksAndArraysRebuiltForACapacity)
{
    fldr_inst* inst = inst_.get();
    fldr_mpp_info mpp{};
    const struct {
        const char* what;
        uint32_t run_kind;
        uint8_t part_type;
        bool mpp;
        bool src;
        uint16_t ep0;
        int32_t sub0;
    } cases[] = {
        {"file load", 8, 3, false, true, 0, 0},
        {"file load of a horizontally partitioned table", 5, 2, false, true, 0, -1},
        {"bound rows with distribution information", 6, 3, true, false, 0xFFFF, 0},
        {"synchronous bound rows", 4, 1, false, false, 0, 0},
    };
    HBufs b;
    fldr_task* task = fldr_task_get(&inst->task_sys);
    ASSERT_NE(task, nullptr);
    const uint32_t kind = inst->run_kind;
    const uint8_t part = inst->table.part_type;
    uint32_t cap = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inst->run_kind = c.run_kind;
        inst->table.part_type = c.part_type;
        inst->mpp_info = c.mpp ? &mpp : nullptr;
        ASSERT_EQ(b.init(inst, cap, task), 0);
        EXPECT_EQ(b.src != nullptr, c.src);
        ASSERT_NE(b.typed, nullptr);
        EXPECT_EQ(b.typed->cols[0].data->capacity, cap);
        ASSERT_TRUE(b.work != nullptr && b.bytes != nullptr && b.good != nullptr);
        for (uint32_t r = 0; r < cap; r++) {
            ASSERT_EQ(b.eps[r], c.ep0) << r;
            ASSERT_EQ(b.subs[r], c.sub0) << r;
            b.work[r] = -1;
            b.bytes[r] = 0xFF;
            b.good[r] = r;
        }
        EXPECT_EQ(task->capacity, cap);
        task->work1[cap - 1] = 1;
        task->work2[cap - 1] = 2;
        cap += 10;
    }
    inst->run_kind = kind;
    inst->table.part_type = part;
    inst->mpp_info = nullptr;
    // Without a task only the thread's own arrays change.
    ASSERT_EQ(b.init(inst, 3, nullptr), 0);
    EXPECT_EQ(task->capacity, cap - 10);
    b.free(inst);
    fldr_task_free(&inst->task_sys, task);
    finish();
}

// A task whose capacity the thread raises for its rows keeps row offsets and ends
// for that capacity: the reader records up to it the next time it takes the task.
TEST_F(FldrTaskThread, RowTablesOfATaskFollowItsCapacity)
{
    fldr_inst* inst = inst_.get();
    fldr_task* task = fldr_task_get(&inst->task_sys);
    ASSERT_NE(task, nullptr);
    ASSERT_NE(task->row_ends, nullptr);
    const uint32_t cap = task->capacity + 10000;
    task->n_rows = 3;
    for (uint32_t r = 0; r < 3; r++) {
        task->row_offs[r] = 10 * r;
        task->row_ends[r] = 10 * r + 4;
    }
    task->row_offs[3] = 30;
    HBufs b;
    ASSERT_EQ(b.init(inst, cap, task), 0);
    EXPECT_EQ(task->capacity, cap);
    EXPECT_EQ(std::vector<uint32_t>(task->row_offs, task->row_offs + 4),
              (std::vector<uint32_t>{0, 10, 20, 30}));
    EXPECT_EQ(std::vector<uint32_t>(task->row_ends, task->row_ends + 3),
              (std::vector<uint32_t>{4, 14, 24}));
    // Where the reader writes for a full task of that capacity.
    task->row_offs[cap] = 1;
    task->row_ends[cap - 1] = 1;
    task->work1[cap - 1] = 1;
    task->n_rows = 0;
    b.free(inst);
    fldr_task_free(&inst->task_sys, task);
    finish();
}

// Bound rows fill a task with more rows than its row tables were made for:
// growing the task reads nothing past the tables, which hold none of them.
TEST_F(FldrTaskThread, BoundRowsPastTheRowTablesAreNotCopied)
{
    fldr_inst* inst = inst_.get();
    fldr_task* task = fldr_task_get(&inst->task_sys);
    ASSERT_NE(task, nullptr);
    ASSERT_NE(task->row_ends, nullptr);
    const uint32_t old_cap = task->capacity;
    const int32_t kind = task->kind;
    task->kind = FLDR_TASK_BOUND;
    task->n_rows = old_cap + 5000;
    HBufs b;
    ASSERT_EQ(b.init(inst, old_cap + 10000, task), 0);
    EXPECT_EQ(task->capacity, old_cap + 10000);
    // Where the reader writes for a full task of that capacity.
    task->row_offs[old_cap + 10000] = 1;
    task->row_ends[old_cap + 9999] = 1;
    task->kind = kind;
    task->n_rows = 0;
    b.free(inst);
    fldr_task_free(&inst->task_sys, task);
    finish();
}

TEST_F(FldrTaskThread, TaskWithoutGoodRowsStillMarksEveryEndpoint)
{
    queue(10, "x");
    queue(10, "x");
    queue(10, "x");
    finish();
    EXPECT_TRUE(g_seen.handed_rows.empty());
    EXPECT_EQ(inst_->load_rs.rows_error, 30);
    EXPECT_EQ(g_seen.marked, (std::vector<int64_t>{1, 2, 3}));
    // Each task waited for both endpoints before its task came back: three tasks
    // through a pool of two.
    EXPECT_EQ(g_seen.mark_eps, (std::vector<uint16_t>{2, 2, 2}));
}

TEST_F(FldrTaskThread, StoppedLoadDrainsItsQueueUnconverted)
{
    __atomic_store_n(&inst_->status, -1, __ATOMIC_RELEASE);  // send threads read it
    for (int k = 0; k < 5; k++) {
        queue(10);
    }
    finish();
    EXPECT_TRUE(g_seen.handed_rows.empty());
    EXPECT_TRUE(g_seen.marked.empty());
    EXPECT_EQ(inst_->load_rs.rows_error, 0);
}

TEST_F(FldrTaskThread, PastTheErrorLimitOnlyMarksAreSent)
{
    inst_->opts.errors = 0;
    inst_->load_rs.rows_error = 1;
    queue(10);
    queue(10);
    queue(10);
    finish();
    EXPECT_TRUE(g_seen.handed_rows.empty());
    EXPECT_EQ(g_seen.marked, (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(FldrTaskThread, FailedMarkStopsTheLoadButTheQueueStillDrains)
{
    g_seen.mark_rc = FLDR_E_OUT_OF_MEMORY;
    for (int k = 0; k < 5; k++) {
        queue(10, "x");
    }
    finish();
    EXPECT_EQ(inst_->status, -1);
    EXPECT_EQ(g_seen.marked, (std::vector<int64_t>{1}));
}

// An endpoint learned at batch 5 takes the marks of batches from 5 on only.
// Endpoints live in their nodes' slots (nodes 1 and 2, then 7 learned) and are
// walked in their order.
TEST_F(FldrTaskThread, EndpointLearnedWhileLoadingTakesLaterMarks)
{
    fldr_inst* i = inst_.get();
    const uint16_t nodes[] = {1, 2, 7};
    for (uint16_t k = 0; k < 3; k++) {
        i->send_sys.order[k] = nodes[k];
        i->send_sys.eps[nodes[k]].site_no = nodes[k];
        i->send_sys.eps[nodes[k]].first_batch_id = nodes[k] == 7 ? 5 : 1;
    }
    // Slots no endpoint lives in count for nothing.
    i->send_sys.eps[0].first_batch_id = 1;
    i->send_sys.eps[3].first_batch_id = 1;
    __atomic_store_n(&i->send_sys.n_eps, static_cast<uint16_t>(3), __ATOMIC_RELEASE);
    fldr_task t{};
    for (const auto& [batch, eps] : {std::pair<int64_t, uint16_t>{4, 2}, {5, 3}, {9, 3}}) {
        t.batch_id = batch;
        EXPECT_EQ(fldr_task_ep_snapshot(i, &t), eps) << batch;
        EXPECT_EQ(t.n_eps_snap, eps);
    }
    // The endpoints of the start again, for the stop.
    __atomic_store_n(&i->send_sys.n_eps, static_cast<uint16_t>(2), __ATOMIC_RELEASE);
    for (uint16_t k = 0; k < 3; k++) {
        i->send_sys.order[k] = 0;
    }
    finish();
}

}  // namespace

namespace {

std::mutex g_group_mu;
std::map<fldr_inst*, uint32_t> g_group_rows;

int32_t
group_fill(fldr_inst* inst, fldr_task*, bdta3*, const uint32_t*, uint32_t n_good, uint32_t)
{
    std::lock_guard<std::mutex> g(g_group_mu);
    g_group_rows[inst] += n_good;
    return 0;
}

// A group of two loads over one data file: the rows are read once, and each
// load's task thread converts them for its own table and hands them on.
TEST(FldrGroupLoad, EveryLoadOfTheGroupHandsItsRowsOn)
{
    char tmpl[] = "/tmp/xq_fldr_group_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string data = dir + "/d.txt";
    std::ofstream(data, std::ios::binary) << "1|x\n2|y\n3|z\n";
    fldr_send_seam seam{};
    seam.info_fill = group_fill;
    fldr_send_set_seam(&seam);
    g_group_rows.clear();
    ReadyInst a{{{"A", 7}, {"B", 2}}};
    ReadyInst b{{{"A", 7}, {"B", 2}}};
    RowLoad la{"|", "", ""};
    RowLoad lb{"|", "", ""};
    fldr_data_file f;
    fldr_init_data_file(&f, data.c_str());
    fldr_test::set_sep_text(f.row_term, &f.row_term_len, "\n");
    la.load.first_file = la.load.last_file = &f;
    la.load.n_files = 1;
    fldr_inst* insts[2] = {a.get(), b.get()};
    fldr_load* loads[2] = {&la.load, &lb.load};
    int k = 0;
    for (fldr_inst* i : insts) {
        i->opts.task_thread_number = 1;
        i->row_buffer_count = 2;
        i->opts.buffer_node_size = 32768;
        i->opts.bdta_size = 100;
        i->opts.log_size = 65536;
        i->opts.errors = 100;
        i->opts.load = INT64_MAX;
        i->opts.character_code = 1;
        i->opts.local_code = 1;
        i->server_code = 1;
        i->run_kind = 8;
        i->table.identity_col = -1;
        i->table.cols[0].nullable = 1;
        i->table.cols[1].nullable = 1;
        i->table.cols[1].prec = 10;
        i->cur_load = loads[k];
        fldr_file_init(&i->opts.log, (dir + "/l" + std::to_string(k) + ".log").c_str());
        fldr_file_init(&i->opts.badfile, (dir + "/l" + std::to_string(k) + ".bad").c_str());
        k++;
    }
    fldr_multi_load_set set{};
    set.capacity = 2;
    set.count = 2;
    set.loads = loads;
    set.insts = insts;
    a->multi_load = 1;
    a->multi_set = &set;
    EXPECT_EQ(fldr_deal_direct_for_multi(a.get()), 0);
    EXPECT_EQ(a->load_rs.rows_read, 3);
    EXPECT_EQ(g_group_rows[a.get()], 3u);
    EXPECT_EQ(a->load_rs.rows_error + b->load_rs.rows_error, 0);
    EXPECT_EQ(g_group_rows[b.get()], 3u);
    EXPECT_EQ(set.count, 0u) << "the group is over";
    EXPECT_EQ(a->multi_load, 0u);
    EXPECT_EQ(a->worker_flag, 0u);
    EXPECT_EQ(b->worker_flag, 0u);
    a->multi_set = nullptr;
    for (fldr_inst* i : insts) {
        i->cur_load = nullptr;
    }
    fldr_send_set_seam(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
