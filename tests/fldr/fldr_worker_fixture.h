// A task-thread body for tests: it answers the start handshake (or fails it for
// thread numbers from fail_from on and those of fail_mask), records every task it takes with the rows
// it holds, gives buffer and task back and ends on its end mark.
#ifndef XQ_TESTS_FLDR_WORKER_FIXTURE_H
#define XQ_TESTS_FLDR_WORKER_FIXTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "fldr/fldr_rows.h"

namespace fldr_test {

struct SeenTask {
    uint32_t thread_no;
    int32_t kind;
    int64_t batch_id;
    int64_t first_row;
    std::vector<std::string> rows;
};

struct TaskLog {
    std::mutex mu;
    std::vector<SeenTask> seen;
    uint32_t fail_from = UINT32_MAX;
    uint32_t fail_mask = 0;  // thread numbers below 32 whose bit is set fail too
    int32_t fail_code = -65001;
    os_semaphore* hold = nullptr;  // when set, each rows task waits on it first
};

inline TaskLog&
task_log()
{
    static TaskLog log;
    return log;
}

inline void*
recording_task_thread(void* arg)
{
    auto* start = static_cast<fldr_thread_start*>(arg);
    fldr_task_sys* sys = &start->inst->task_sys;
    TaskLog& log = task_log();
    if (start->thread_no >= log.fail_from ||
        (start->thread_no < 32 && ((log.fail_mask >> start->thread_no) & 1u) != 0)) {
        fldr_task_thread_answer(start, log.fail_code);
        return nullptr;
    }
    fldr_task_thread_answer(start, 0);
    for (;;) {
        fldr_task* t = fldr_task_check(sys, start->thread_no);
        if (t->kind != FLDR_TASK_END && log.hold != nullptr) {
            os_semaphore_p(log.hold, 0);
        }
        SeenTask s{t->thread_no, t->kind, t->batch_id, t->src_first_row, {}};
        for (uint32_t i = 0; t->kind == FLDR_TASK_ROWS && i < t->n_rows; i++) {
            s.rows.emplace_back(t->text + t->row_offs[i], fldr_task_row_end(t, i) - t->row_offs[i]);
        }
        const int32_t kind = t->kind;
        {
            std::lock_guard<std::mutex> g(log.mu);
            log.seen.push_back(std::move(s));
        }
        fldr_rowbuf_put(&start->inst->buf_pool, t->rowbuf);
        fldr_task_free(sys, t);
        if (kind == FLDR_TASK_END) {
            break;
        }
    }
    if (__atomic_sub_fetch(&sys->n_running, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(&sys->event);
    }
    return nullptr;
}

// Installs the recording body for one test and clears the log.
struct RecordingBody {
    RecordingBody()
    {
        TaskLog& log = task_log();
        log.seen.clear();
        log.fail_from = UINT32_MAX;
        log.fail_mask = 0;
        log.hold = nullptr;
        fldr_task_thread_set_body(recording_task_thread);
    }
    ~RecordingBody() { fldr_task_thread_set_body(nullptr); }
    std::vector<SeenTask> seen()
    {
        std::lock_guard<std::mutex> g(task_log().mu);
        return task_log().seen;
    }
};

}  // namespace fldr_test

#endif
