/*
 * Takes the loader's task queues, row buffer pool and worker threads through start, work and
 * shutdown, and checks the state left behind. The queue and pool tests call the parts directly and
 * destroy them by hand, while the thread tests mostly go through the system init and deinit calls.
 * There a RecordingBody collects the tasks the threads saw, and the end marks among them show
 * which threads were shut down. Sizes and file names are set by prepare(), which has to run before
 * an init call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fldr_test_env.h"
#include "fldr_worker_fixture.h"

namespace {

using fldr_test::ReadyInst;
using fldr_test::RecordingBody;

// Sets the sizes that the init calls read. The buffer count follows the thread count, except that
// one thread gets two buffers: 1 gives 2, 4 gives 4.
void
prepare(fldr_inst* inst, uint32_t threads)
{
    inst->opts.task_thread_number = threads;
    inst->row_buffer_count = threads == 1 ? 2 : threads;
    inst->opts.buffer_node_size = 4096;
    inst->opts.bdta_size = 16;
    inst->opts.log_size = 65536;
    // The log system's files go to the temporary directory, not the working one.
    static const std::string base = "/tmp/xq_fldr_worker_" + std::to_string(getpid());
    // The process id in the name keeps test processes that run at the same time off each other's
    // files.
    fldr_file_init(&inst->opts.log, (base + ".log").c_str());
    fldr_file_init(&inst->opts.badfile, (base + ".bad").c_str());
}

// Removes the files at process exit, after the tests have run. The name is built again because the
// static string in prepare() is made later than this global and therefore destroyed before it. The
// two spellings must stay the same. Unlinking a file that was never made only returns an error,
// which is ignored.
struct TempFiles {
    ~TempFiles()
    {
        const std::string base = "/tmp/xq_fldr_worker_" + std::to_string(getpid());
        unlink((base + ".log").c_str());
        unlink((base + ".bad").c_str());
    }
} g_temp_files;

TEST(FldrWorkerQueue, QueuesAreFifoAndOneThreadHasTwoTasks)
{
    ReadyInst inst(1, 2);
    prepare(inst.get(), 1);
    ASSERT_EQ(fldr_row_buffer_init(inst.get()), 0);
    ASSERT_EQ(fldr_task_sys_init(inst.get()), 0);
    fldr_task_sys* sys = &inst->task_sys;
    EXPECT_EQ(sys->n_free, 2u);
    EXPECT_EQ(inst->buf_pool.n_free, 2u);
    fldr_task* a = fldr_task_get(sys);
    fldr_task* b = fldr_task_get(sys);
    // With a single thread both tasks belong to thread 0, so they share one queue and their order
    // can be checked.
    EXPECT_EQ(a->thread_no, 0u);
    EXPECT_EQ(b->thread_no, 0u);
    a->batch_id = 1;
    b->batch_id = 2;
    fldr_task_enqueue(sys, a);
    fldr_task_enqueue(sys, b);
    EXPECT_EQ(fldr_task_check(sys, 0)->batch_id, 1);
    EXPECT_EQ(fldr_task_check(sys, 0)->batch_id, 2);
    a->src_file_no = 3;
    a->src_offset = 4;
    a->src_first_row = 5;
    // Freeing a task also resets its source position, so the 3, 4 and 5 set above must read -1
    // afterwards.
    fldr_task_free(sys, a);
    fldr_task_free(sys, b);
    EXPECT_EQ(a->src_file_no, -1);
    EXPECT_EQ(a->src_offset, -1);
    EXPECT_EQ(a->src_first_row, -1);
    EXPECT_EQ(fldr_task_get(sys), a);  // the oldest free task first

    // Buffers: aligned, and a put of nothing gives no free buffer.
    fldr_rowbuf* r1 = fldr_rowbuf_get(&inst->buf_pool);
    fldr_rowbuf* r2 = fldr_rowbuf_get(&inst->buf_pool);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r1->data) % 512, 0u);
    EXPECT_EQ(r1->capacity, 4096u);
    fldr_rowbuf_put(&inst->buf_pool, nullptr);
    // Both buffers are out, so the wait can only run into its timeout and return 0. Had the put of
    // a null pointer raised the semaphore, a later get would be let through with no buffer to
    // take.
    EXPECT_EQ(os_semaphore_p(&inst->buf_pool.free_sema, 20), 0);
    fldr_rowbuf_put(&inst->buf_pool, r2);
    // r2 is the only free buffer at this point, so the get has to return it.
    EXPECT_EQ(fldr_rowbuf_get(&inst->buf_pool), r2);
    fldr_rowbuf_put(&inst->buf_pool, r1);
    fldr_rowbuf_put(&inst->buf_pool, r2);
    // Task a was taken again by the check of the free order above, so it goes back once more
    // before the system is destroyed.
    fldr_task_free(sys, a);
    fldr_task_sys_destroy(inst.get(), sys, inst->mem);
    fldr_buffer_pool_destroy(&inst->buf_pool, inst->mem);
}

TEST(FldrWorkerQueue, BufferPoolSizes)
{
    struct Case {
        uint32_t threads;
        int ldr;
        uint32_t count;
    };
    // The last case uses the other init function: it builds 3 buffers although prepare() set
    // row_buffer_count to 4.
    for (const Case& c : {Case{1, 0, 2}, Case{4, 0, 4}, Case{4, 1, 3}}) {
        // Puts the case into one number, for example 4 * 10 + 1 = 41 for four threads with ldr
        // set.
        SCOPED_TRACE(c.threads * 10 + c.ldr);
        ReadyInst inst(1, 2);
        prepare(inst.get(), c.threads);
        ASSERT_EQ(c.ldr ? ldr_row_buffer_init(inst.get()) : fldr_row_buffer_init(inst.get()), 0);
        EXPECT_EQ(inst->buf_pool.n_bufs, c.count);
        fldr_buffer_pool_destroy(&inst->buf_pool, inst->mem);
    }
}

TEST(FldrWorkerQueue, EndMarksComeAfterEarlierTasks)
{
    RecordingBody body;
    ReadyInst inst(1, 2);
    prepare(inst.get(), 3);
    ASSERT_EQ(fldr_sys_init(inst.get()), 0);
    EXPECT_EQ(inst->task_sys.n_running, 3);
    fldr_task_sys* sys = &inst->task_sys;
    os_semaphore hold;
    os_semaphore_create2(&hold, 0);
    fldr_test::task_log().hold = &hold;
    for (int i = 0; i < 3; i++) {
        fldr_task* t = fldr_task_get(sys);
        t->batch_id = sys->next_batch_id++;
        t->n_rows = 0;
        fldr_task_enqueue(sys, t);
    }
    // One post for each of the three rows tasks, given before the shutdown queues its end marks.
    for (int i = 0; i < 3; i++) {
        os_semaphore_v(&hold);
    }
    fldr_sys_deinit(inst.get());
    // The semaphore may go only after the shutdown, when no worker can still be waiting on it.
    os_semaphore_free(&hold);
    const auto seen = body.seen();
    // Three rows tasks and one end mark for each of the three threads.
    ASSERT_EQ(seen.size(), 6u);
    std::vector<int> ends_per_thread(3, 0);
    for (const auto& s : seen) {
        if (s.kind == FLDR_TASK_END) {
            ends_per_thread[s.thread_no]++;
        } else {
            // A rows task is seen before its thread's end mark.
            EXPECT_EQ(ends_per_thread[s.thread_no], 0);
        }
    }
    EXPECT_EQ(ends_per_thread, std::vector<int>({1, 1, 1}));
    EXPECT_EQ(inst->task_sys.built, 0);
    EXPECT_EQ(inst->worker_flag, 0u);
}

// The task threads start side by side: whichever of them fail, every one that
// came up ready gets its end mark and nothing of the system stays; the same
// instance then starts whole.
TEST(FldrWorkerQueue, FailingStartTearsDownWhatStarted)
{
    // Of four threads, fail_from fails that number and the ones above it, so 2 leaves 0 and 1.
    // fail_mask fails the threads whose bits are set, so bits 0 and 3 leave 1 and 2. UINT32_MAX in
    // fail_from and 0 in fail_mask switch the respective setting off.
    struct Case {
        const char* name;
        uint32_t fail_from;
        uint32_t fail_mask;
        std::vector<uint32_t> ended;
    };
    const Case cases[] = {
        {"the last two fail", 2, 0, {0, 1}},
        {"one in the middle fails", UINT32_MAX, 1u << 1, {0, 2, 3}},
        {"the first and the last fail", UINT32_MAX, (1u << 0) | (1u << 3), {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBody body;
        // Both settings have to be in place before the init call, which starts the threads they
        // act on.
        fldr_test::task_log().fail_from = c.fail_from;
        fldr_test::task_log().fail_mask = c.fail_mask;
        ReadyInst inst(1, 2);
        prepare(inst.get(), 4);
        EXPECT_EQ(fldr_sys_init(inst.get()), -65001);
        std::vector<uint32_t> ended;
        for (const auto& s : body.seen()) {
            EXPECT_EQ(s.kind, FLDR_TASK_END);
            ended.push_back(s.thread_no);
        }
        // Threads end in no fixed order, so the numbers are sorted before they are compared.
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(inst->task_sys.built, 0);
        EXPECT_EQ(inst->buf_pool.built, 0);
        EXPECT_EQ(inst->log_sys.running, 0);
        EXPECT_EQ(inst->worker_flag, 0u);
        EXPECT_EQ(inst->task_sys.n_running, 0);

        fldr_test::task_log().fail_from = UINT32_MAX;
        fldr_test::task_log().fail_mask = 0;
        ASSERT_EQ(fldr_sys_init(inst.get()), 0);
        EXPECT_EQ(inst->task_sys.n_running, 4);
        fldr_sys_deinit(inst.get());
        // The record still holds the end marks of the failed start; the full start adds four. The
        // first case gives 2 + 4 = 6.
        EXPECT_EQ(body.seen().size(), c.ended.size() + 4);
    }
}

// No RecordingBody is installed here, so the threads run their default body. A task with n_rows =
// 1 makes it set the instance status to -1. The status is read after the shutdown, when the task
// has been dealt with.
TEST(FldrWorkerQueue, ThreadStandInFailsARunGivenRows)
{
    ReadyInst inst(1, 2);
    prepare(inst.get(), 2);
    inst->opts.silent = 1;
    ASSERT_EQ(fldr_sys_init(inst.get()), 0);
    fldr_task* t = fldr_task_get(&inst->task_sys);
    t->n_rows = 1;
    fldr_task_enqueue(&inst->task_sys, t);
    fldr_sys_deinit(inst.get());
    EXPECT_EQ(inst->status, -1);
}

}  // namespace

namespace {

// creator_kind decides whether task threads start: 0 gives none, 1 gives the two that were
// prepared. worker_flag is raised in both cases, and the row buffer pool is not built in either.
TEST(FldrWorkerQueue, RowApiWorkersStartOnlyWithACallerKind)
{
    struct Case {
        uint32_t creator_kind;
        int32_t running;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 2}}) {
        SCOPED_TRACE(c.creator_kind);
        fldr_test::RecordingBody body;
        fldr_test::ReadyInst inst(1, 2);
        prepare(inst.get(), 2);
        inst->creator_kind = c.creator_kind;
        // A value other than zero, so that the check below shows the init call resetting the
        // counter.
        inst->load_rs.rows_read = 7;
        ASSERT_EQ(ldr_sys_init(inst.get()), 0);
        EXPECT_EQ(inst->task_sys.n_running, c.running);
        EXPECT_EQ(inst->buf_pool.built, 0);
        EXPECT_EQ(inst->load_rs.rows_read, 0);
        EXPECT_EQ(inst->worker_flag, 1u);
        ldr_sys_deinit(inst.get());
        // No task is queued, so the record can hold end marks only: none without workers, two with
        // them.
        EXPECT_EQ(body.seen().size(), static_cast<size_t>(c.running));
        EXPECT_EQ(inst->worker_flag, 0u);
    }
    // A null instance is accepted and ignored.
    ldr_sys_deinit(nullptr);
}

// Kind 5 is shut down by the thread that serves it: the stop request is raised
// and the shutdown returns only once that thread answered; the other kinds, and
// a kind 5 whose worker system is not running, do not wait.
TEST(FldrWorkerQueue, BoundRowKindFiveWaitsForItsServingThread)
{
    // No init call is made: the test sets by hand the fields this shutdown looks at, and a plain
    // thread plays the serving side.
    ReadyInst inst(1, 2);
    fldr_inst* in = inst.get();
    in->run_kind = 5;
    in->worker_flag = 1;
    std::atomic<bool> saw_request{false};
    std::thread server([in, &saw_request] {
        while (__atomic_load_n(&in->stop_req, __ATOMIC_ACQUIRE) == 0) {
            usleep(1000);
        }
        // Stored before done_flag is released, so the shutdown cannot see the answer while
        // saw_request is still false.
        saw_request = true;
        __atomic_store_n(&in->done_flag, 1u, __ATOMIC_RELEASE);
    });
    fldr_sys_deinit_for_bind_insert(in);
    EXPECT_TRUE(saw_request.load());
    EXPECT_EQ(__atomic_load_n(&in->done_flag, __ATOMIC_ACQUIRE), 1u);
    EXPECT_EQ(in->worker_flag, 0u);
    server.join();

    // Not running: the request is raised and nobody is waited for.
    in->stop_req = 0;
    in->done_flag = 0;
    // worker_flag is still 0 from the first shutdown. No thread is left to set done_flag, so a
    // wait here would never end.
    fldr_sys_deinit_for_bind_insert(in);
    EXPECT_EQ(in->stop_req, 1u);
    EXPECT_EQ(in->worker_flag, 0u);
}

// Kind 6 takes the ordinary path: stop_req stays 0, and the two workers are ended by their end
// marks. The shutdown also has to cope with a buffer pool that was never built.
TEST(FldrWorkerQueue, OtherBoundRowKindsRunTheCommonShutdown)
{
    RecordingBody body;
    ReadyInst inst(1, 2);
    prepare(inst.get(), 2);
    inst->run_kind = 6;
    inst->creator_kind = 1;
    ASSERT_EQ(ldr_sys_init(inst.get()), 0);
    ASSERT_EQ(inst->buf_pool.built, 0);
    fldr_sys_deinit_for_bind_insert(inst.get());
    EXPECT_EQ(inst->stop_req, 0u);
    EXPECT_EQ(inst->task_sys.built, 0);
    EXPECT_EQ(inst->log_sys.running, 0);
    EXPECT_EQ(inst->worker_flag, 0u);
    EXPECT_EQ(body.seen().size(), 2u);
}

}  // namespace
