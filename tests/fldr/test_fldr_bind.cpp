#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xq/bdta3.h"

#include "fldr/fldr_bound.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;
using fldr_test::ReadyInst;

// Each test in a temporary directory of its own: a load's log and bad file go to
// the working directory.
class FldrBind : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_bind_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    char old_cwd_[4096] = {};
};

int32_t
first_code(const fldr_inst* inst)
{
    return inst->diag.count == 0 ? 0 : inst->diag.first.recs[0].code;
}

TEST_F(FldrBind, RefusedBindings)
{
    const std::string fmt49(49, 'Y');
    const std::string fmt50(50, 'Y');
    struct Case {
        const char* name;
        int32_t col;
        int32_t set_no;
        const char* fmt;
        int32_t rc;
        int32_t code;
    };
    const Case cases[] = {
        {"set 64", 1, 64, nullptr, -2, 0},
        {"set -1", 1, -1, nullptr, -2, 0},
        {"column 0", 0, 0, nullptr, -1, -65010},
        {"column past the table", 4, 0, nullptr, -1, -65010},
        {"column 2049", 2049, 0, nullptr, -1, -65010},
        {"format of 50 bytes", 1, 0, fmt50.c_str(), -1, -65010},
        {"format of 49 bytes", 1, 0, fmt49.c_str(), 0, 0},
        {"set 63", 3, 63, nullptr, 0, 0},
    };
    ReadyInst inst(3, 7);
    int32_t v[2] = {};
    int32_t ind[2] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_inst_add_diag(inst.get(), -1, "left from before");
        EXPECT_EQ(fldr_bind_nth(inst.h, c.col, FLDR_C_INT, c.fmt, nullptr, v, 4, 0, ind, c.set_no),
                  c.rc);
        if (c.rc == -2) {
            EXPECT_EQ(first_code(inst.get()), -1);  // nothing touched
        } else {
            EXPECT_EQ(first_code(inst.get()), c.code);
        }
    }
    EXPECT_STREQ(inst->bind_sets[0].cols[0].fmt, fmt49.c_str());
    EXPECT_EQ(inst->bind_sets[0].max_col, 1);

    Inst raw;
    EXPECT_EQ(fldr_bind(raw.h, 1, FLDR_C_INT, nullptr, v, 4, ind), -1);
    EXPECT_EQ(first_code(raw.get()), -65009);
}

TEST_F(FldrBind, SetsGrowAndKeepTheirSlots)
{
    ReadyInst inst(400, 2);
    char a[8];
    char b[8];
    int32_t ind[1] = {};
    const fldr_bind_set& set = inst->bind_sets[2];
    ASSERT_EQ(fldr_bind_nth(inst.h, 5, FLDR_C_CHAR, "FMT", nullptr, a, 8, 0, ind, 2), 0);
    EXPECT_EQ(set.capacity, 128);
    ASSERT_EQ(fldr_bind_nth(inst.h, 3, FLDR_C_CHAR, nullptr, nullptr, b, 8, 0, ind, 2), 0);
    EXPECT_EQ(set.max_col, 5);
    ASSERT_EQ(fldr_bind_nth(inst.h, 300, FLDR_C_BIGINT, nullptr, nullptr, a, 8, 16, ind, 2), 0);
    EXPECT_EQ(set.capacity, 384);
    EXPECT_EQ(set.n_slots, 384);
    EXPECT_EQ(set.max_col, 300);
    // Slots bound before the growth came along; the rest are unused.
    EXPECT_EQ(set.cols[4].data, a);
    EXPECT_STREQ(set.cols[4].fmt, "FMT");
    EXPECT_EQ(set.cols[2].data, b);
    EXPECT_EQ(set.cols[299].total_len, 16);
    EXPECT_EQ(set.cols[298].c_type, -1);
    EXPECT_EQ(set.cols[298].bound, 0);
    EXPECT_EQ(set.cols[0].c_type, -1);
    // A value-pointer array leaves the slot's data buffer as it was.
    void* ptrs[1] = {b};
    ASSERT_EQ(fldr_bind_nth(inst.h, 5, FLDR_C_BINARY, nullptr, ptrs, nullptr, 8, 0, ind, 2), 0);
    EXPECT_EQ(set.cols[4].value_ptrs, ptrs);
    EXPECT_EQ(set.cols[4].data, a);
    EXPECT_EQ(set.cols[4].c_type, FLDR_C_BINARY);
    EXPECT_EQ(inst->bind_sets[0].cols, nullptr);
}

// What the task threads hand on after converting a bound-row task: its batch id,
// row count and the first column's values of its good rows ("NULL" for NULL).
struct HandOn {
    int64_t batch_id;
    uint32_t rows;
    std::vector<std::string> values;
};
std::mutex g_hand_mu;
std::vector<HandOn> g_hand;

// Stands for the send threads: a synchronous caller is released once per
// endpoint, and a batch task is freed as the packing frees it.
void
release(fldr_inst* inst, fldr_task* task)
{
    // Read before the release: a released caller may go on to change the kind.
    const bool frees = inst->run_kind == 6;
    for (uint16_t i = 0; i < task->n_eps_snap; i++) {
        os_semaphore_v(&task->sema);
    }
    if (frees) {
        fldr_task_free(&inst->task_sys, task);
    }
}

int32_t
seam_info_fill(fldr_inst* inst, fldr_task* task, bdta3* sel, const uint32_t*, uint32_t n_good,
               uint32_t)
{
    HandOn h{task->batch_id, task->n_rows, {}};
    for (uint32_t r = 0; r < n_good; r++) {
        dop_data v;
        bdta3_get_fld_data(fldr_get_env(), sel, nullptr, &v, r, 0);
        h.values.push_back(v.state == 0 ? "NULL" : std::to_string(v.i.value));
    }
    {
        std::lock_guard<std::mutex> g(g_hand_mu);
        g_hand.push_back(h);
    }
    release(inst, task);
    return 0;
}

int32_t
seam_commit(fldr_send_sys* sys, uint32_t, fldr_task* task)
{
    {
        std::lock_guard<std::mutex> g(g_hand_mu);
        g_hand.push_back({task->batch_id, task->n_rows, {}});
    }
    release(sys->inst, task);
    return 0;
}

void*
failing_start(void* arg)
{
    // As a task thread that cannot start: its code is its answer, and nothing of
    // the system is touched afterwards (it is not counted running).
    fldr_task_thread_answer(static_cast<fldr_thread_start*>(arg), -1);
    return nullptr;
}

// Bound rows go through the real task threads and their conversion; the hand-on
// to the send threads is the seam's.
TEST_F(FldrBind, SendsHandRowsToTheDataPath)
{
    fldr_send_seam seam{seam_info_fill, seam_commit, nullptr};
    fldr_send_set_seam(&seam);
    g_hand.clear();
    ReadyInst inst(2, 7);
    inst->opts.task_thread_number = 1;
    inst->run_kind = 4;  // synchronous calls wait, with the caller's batch ids
    int32_t v[4] = {10, 20, 30, 40};
    int32_t ind[4] = {4, 4, -1, 4};
    EXPECT_EQ(fldr_sendrows(inst.h, -1), -1);  // an unbound set first
    EXPECT_EQ(first_code(inst.get()), -65012);
    EXPECT_EQ(inst->status, -1);
    inst->status = 0;

    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v, 4, ind), 0);
    // The workers are built by the first bound send, even a refused -1.
    EXPECT_EQ(fldr_sendrows(inst.h, -1), -1);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(inst->worker_flag, 1u);
    // One endpoint: each synchronous call waits for its release.
    inst->send_sys.n_eps = 1;
    inst->send_sys.eps[0].first_batch_id = 0;
    EXPECT_EQ(fldr_sendrows(inst.h, 0), 0);
    EXPECT_EQ(fldr_sendrows_nth(inst.h, 4, 0, 77), 0);
    EXPECT_EQ(inst->load_rs.rows_read, 4);

    void* task = nullptr;
    int32_t accepted = -5;
    EXPECT_EQ(fldr_sendrows_nth_batch(inst.h, 3, 0, 9, &task, &accepted), 0);
    EXPECT_EQ(inst->run_kind, 6u);
    EXPECT_EQ(accepted, 3);
    ASSERT_NE(task, nullptr);  // held open below 5,000 rows
    EXPECT_EQ(fldr_sendrows_nth_2_over(inst.h, 9, task), 0);

    EXPECT_EQ(fldr_finish(inst.h), 0);
    EXPECT_EQ(inst->worker_flag, 0u);
    EXPECT_EQ(inst->bind_sets[0].cols, nullptr);
    EXPECT_EQ(fldr_finish(inst.h), 0);
    fldr_send_set_seam(nullptr);
    ASSERT_EQ(g_hand.size(), 3u);
    EXPECT_EQ(g_hand[0].rows, 0u);
    EXPECT_EQ(g_hand[1].rows, 4u);
    EXPECT_EQ(g_hand[1].values, (std::vector<std::string>{"10", "20", "NULL", "40"}));
    EXPECT_EQ(g_hand[2].rows, 3u);
    EXPECT_EQ(g_hand[2].values, (std::vector<std::string>{"10", "20", "NULL"}));
    EXPECT_EQ(g_hand[1].batch_id, 77);
    // Batch tasks take the next batch id.
    EXPECT_EQ(g_hand[2].batch_id, 78);
}

// The routing of a synchronous batch learns a node: the send threads release the
// caller once per endpoint the task's marks went to, one more than there were
// when the caller handed the task on. Each call returns only once every endpoint
// of its batch released it, never on a release left from an earlier batch.
std::atomic<int> g_learned{0};
std::atomic<int> g_released{0};
std::mutex g_late_mu;
std::vector<std::thread> g_late;

int32_t
seam_learn_node(fldr_inst* inst, fldr_task* task, bdta3*, const uint32_t*, uint32_t, uint32_t)
{
    if (g_learned.fetch_add(1) == 0) {
        inst->send_sys.eps[1].first_batch_id = task->batch_id;
        __atomic_store_n(&inst->send_sys.n_eps, uint16_t{2}, __ATOMIC_RELEASE);
    }
    const uint16_t n = fldr_task_ep_snapshot(inst, task);
    std::lock_guard<std::mutex> g(g_late_mu);
    // The first endpoint releases at once, the others once they are done.
    g_late.emplace_back([task, n] {
        os_semaphore_v(&task->sema);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_released.fetch_add(1);
        for (uint16_t i = 1; i < n; i++) {
            os_semaphore_v(&task->sema);
        }
    });
    return 0;
}

TEST_F(FldrBind, ASynchronousSendWaitsForTheNodeItsRoutingLearned)
{
    fldr_send_seam seam{seam_learn_node, seam_commit, nullptr};
    fldr_send_set_seam(&seam);
    g_learned = 0;
    g_released = 0;
    ReadyInst inst(2, 7);
    inst->opts.task_thread_number = 1;
    inst->run_kind = 4;
    int32_t v[4] = {10, 20, 30, 40};
    int32_t ind[4] = {4, 4, 4, 4};
    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v, 4, ind), 0);
    EXPECT_EQ(fldr_sendrows(inst.h, -1), -1);  // builds the workers
    inst->send_sys.n_eps = 1;
    inst->send_sys.eps[0].first_batch_id = 0;
    for (int64_t b = 1; b <= 6; b++) {
        SCOPED_TRACE(b);
        EXPECT_EQ(fldr_sendrows_nth(inst.h, 4, 0, b), 0);
        EXPECT_EQ(g_released.load(), b);
    }
    EXPECT_EQ(fldr_finish(inst.h), 0);
    fldr_send_set_seam(nullptr);
    std::lock_guard<std::mutex> g(g_late_mu);
    for (std::thread& t : g_late) {
        t.join();
    }
    g_late.clear();
}

TEST_F(FldrBind, AFailedSendStopsEveryLaterOne)
{
    struct Case {
        const char* name;
        bool fail_start;
        int32_t rows_error;
        int32_t rc;
        int32_t code;
    };
    const Case cases[] = {
        {"workers cannot be built", true, 0, -1, 0},
        {"error limit reached", false, 51, -1, -65044},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_task_thread_set_body(c.fail_start ? failing_start : nullptr);
        ReadyInst inst(1, 7);
        inst->opts.task_thread_number = 1;
        inst->opts.errors = 50;
        inst->load_rs.rows_error = c.rows_error;
        int32_t v[1] = {};
        int32_t ind[1] = {};
        ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v, 4, ind), 0);
        EXPECT_EQ(fldr_sendrows(inst.h, 1), c.rc);
        EXPECT_EQ(inst->status, -1);
        ASSERT_GE(inst->diag.count, 1u);
        if (c.code == 0) {
            EXPECT_STREQ(fldr_get_nth_diag_rec(&inst->diag.first, inst->diag.count)->text,
                         "Failed to build work threads.");
        } else {
            EXPECT_EQ(first_code(inst.get()), c.code);
        }
        // Later sends return at once and keep the records.
        const uint32_t kept = inst->diag.count;
        EXPECT_EQ(fldr_sendrows(inst.h, 1), -1);
        EXPECT_EQ(inst->diag.count, kept);
        EXPECT_EQ(fldr_finish(inst.h), -1);
        fldr_task_thread_set_body(nullptr);
    }
}

TEST_F(FldrBind, CallsThatOnlyCheck)
{
    ReadyInst inst(1, 7);
    int64_t rows = 5;
    EXPECT_EQ(fldr_batch(inst.h, &rows), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(fldr_batch(inst.h, nullptr), -1);
    EXPECT_EQ(first_code(inst.get()), -65010);
    EXPECT_EQ(fldr_control(inst.h, 0, 0, nullptr), 0);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(fldr_col_fmt(inst.h, 1, "YYYY"), -1);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(fldr_col_fmt(nullptr, 1, "YYYY"), -2);

    Inst raw;
    fldr_jni_add_diag(raw.h, -7, "kept");
    EXPECT_EQ(fldr_control(raw.h, 0, 0, nullptr), -1);
    ASSERT_EQ(raw->diag.count, 2u);  // the area was not cleared first
    EXPECT_EQ(fldr_get_nth_diag_rec(&raw->diag.first, 2)->code, -65009);
    EXPECT_EQ(fldr_batch(raw.h, &rows), -1);
    EXPECT_EQ(fldr_finish(raw.h), -1);
    EXPECT_EQ(first_code(raw.get()), -65009);
}

// A bound column's date format is read for the column's type and its precision
// word (fraction digits): DATE and TIMESTAMP(6) models parse.
TEST(FldrBoundDates, FormatsParseForTheColumnsTypeAndFractionDigits)
{
    struct Case {
        uint16_t type;
        uint16_t prec;
        uint16_t scale;
        const char* fmt;
    };
    const Case kCases[] = {
        {14, 3, 0, "YYYY-MM-DD"},
        {14, 3, 0, "DD/MM/YYYY"},
        {16, 8, 6, "YYYY-MM-DD HH24:MI:SS.FF6"},
        {16, 8, 0, "YYYY-MM-DD HH24:MI:SS"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fmt);
        ReadyInst inst({{"C", c.type}});
        inst->table.cols[0].prec = c.prec;
        inst->table.cols[0].scale = c.scale;
        ASSERT_EQ(fldr_inst_create_mem(inst.get()), 0);
        char v[32] = {};
        int32_t ind[1] = {};
        ASSERT_EQ(fldr_bind_nth(inst.h, 1, FLDR_C_CHAR, c.fmt, nullptr, v, 32, 0, ind, 0), 0);
        EXPECT_EQ(fldr_col_date_format(inst.get(), 0), 0);
        ASSERT_NE(inst->col_fmts, nullptr);
        EXPECT_NE(static_cast<void**>(inst->col_fmts)[0], nullptr);
    }
}

}  // namespace
