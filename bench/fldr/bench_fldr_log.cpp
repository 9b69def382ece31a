// The log system under load: 8 writer threads adding 200-byte bad-row records and
// log lines while the log thread writes them, beside spdlog's asynchronous file
// logger writing the same lines. Reported as records (lines) per second.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fldr/fldr_int.h"

namespace {

// Each run has the same writer threads push equal-sized records, and only the callable given to
// the writers differs: a loader call for bad rows or log lines, or a spdlog call. Every iteration
// builds its logging side anew with the timer paused. The timed part covers the writers and the
// closing down of the logging side. Output goes to a temporary directory that lives as long as the
// benchmark call.
constexpr int kThreads = 8;
constexpr int kPerThread = 20000;
constexpr int kLen = 200;

struct Dir {
    Dir()
    {
        char tmpl[] = "/tmp/xq_bench_log_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Dir() { std::filesystem::remove_all(path); }
    std::string path;
};

template <typename Write>
void
run_writers(Write write)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // The thread number is captured by value because the loop changes it, and it selects the
        // fill letter, 'a' for thread 0 up to 'h' for thread 7. The callable can be held by
        // reference, since every thread is joined before the function returns.
        threads.emplace_back([&, t] {
            const std::string rec(kLen, static_cast<char>('a' + t));
            for (int i = 0; i < kPerThread; i++) {
                write(rec);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
}

void
loader_run(benchmark::State& state, bool bad_rows)
{
    fldr_comm_init();
    Dir dir;
    for (auto _ : state) {
        state.PauseTiming();
        fldr_handle h = nullptr;
        fldr_alloc(&h);
        auto* inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        inst->opts.bad_file_mode = 1;
        strcpy(inst->table.schema, "S");
        strcpy(inst->table.name, "T");
        // Each iteration starts without the files of the one before. On the first pass they don't
        // exist, and remove then just returns false.
        std::filesystem::remove(dir.path + "/b.bad");
        std::filesystem::remove(dir.path + "/b.log");
        fldr_file_init(&inst->opts.badfile, (dir.path + "/b.bad").c_str());
        fldr_file_init(&inst->opts.log, (dir.path + "/b.log").c_str());
        fldr_log_sys_init(inst);
        state.ResumeTiming();
        run_writers([&](const std::string& rec) {
            if (bad_rows) {
                fldr_fill_bad_data(inst, rec.data(), kLen);
            } else {
                fldr_fill_err_info_low(inst, rec.data(), kLen);
            }
        });
        // Taking the log system down is timed, as the flush and shutdown are on the spdlog side.
        // It comes before the handle that contains it is freed.
        fldr_log_sys_destory(&inst->log_sys);
        state.PauseTiming();
        fldr_free(h);
        state.ResumeTiming();
    }
    // 8 threads times 20,000 records is 160,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}

void
BM_fldr_bad_rows(benchmark::State& state)
{
    loader_run(state, true);
}

void
BM_fldr_log_lines(benchmark::State& state)
{
    loader_run(state, false);
}

// The anchor: spdlog's asynchronous logger over a file sink, the same lines.
void
BM_spdlog_async_lines(benchmark::State& state)
{
    Dir dir;
    for (auto _ : state) {
        state.PauseTiming();
        // A queue of 8,192 messages and one worker thread. Loggers from create_async block when
        // the queue is full, so no line is dropped to gain speed.
        spdlog::init_thread_pool(8192, 1);
        auto logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(
            "bench", dir.path + "/s.log", true);
        // Only the message text is written, without the default time, name and level prefix.
        logger->set_pattern("%v");
        state.ResumeTiming();
        run_writers([&](const std::string& rec) { logger->info(rec); });
        logger->flush();
        // The name must leave the registry, because creating a second logger called "bench" in the
        // next iteration would throw.
        spdlog::drop("bench");
        logger.reset();
        // Shutdown destroys the thread pool, which works off its queue and joins the worker, so
        // the remaining writes fall inside the timed part.
        spdlog::shutdown();
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}

BENCHMARK(BM_fldr_bad_rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fldr_log_lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_spdlog_async_lines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
