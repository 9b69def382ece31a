// Asynchronous trace lines against the plain ways of logging a line to a file:
// a buffered stdio stream and one write(2) per line. Lines per second.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "xq/cfg_fam.h"
#include "xq/tlog.h"

namespace {

// Compares three ways of writing log lines into files under one temporary directory. In each
// benchmark thread 0 prepares the shared target before the timed loop and tears it down
// afterwards; this works because the benchmark library holds all threads at the loop's start and
// end until each has arrived. The directory is created on first use and shared by all runs, and
// main removes it once they are done.
std::string g_dir;
FILE* g_fp = nullptr;
int g_fd = -1;

// Runs on thread 0 only, so g_dir needs no lock. Later calls find it set and keep the same
// directory.
void
make_dir()
{
    if (!g_dir.empty()) {
        return;
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array rather than a
    // pointer to a literal.
    char tmpl[] = "/tmp/bench_tlog_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) {
        g_dir = tmpl;
    }
}

void
BM_TlogTraceAsync(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        make_dir();
        tlog_cfg_init(nullptr);
        // The settings are edited between tlog_cfg_init and tlog_sys_open, so that they are in
        // place when the log opens.
        tlog_cfg* cfg = tlog_get_cfg();
        snprintf(cfg->path, sizeof cfg->path, "%s/", g_dir.c_str());
        cfg->trc_flag = 1;
        cfg->asyn_flag = 1;
        tlog_sys_open(nullptr, "bench");
    }
    int i = 0;
    for (auto _ : state) {
        tlog_trace_ex(nullptr, __FILE__, __LINE__, __func__, 0, 0, 1, "line %d of thread %d", i++,
                      state.thread_index());
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        // Read before the log is closed. Counters are summed over threads, so setting it on thread
        // 0 alone reports the total once.
        state.counters["dropped"] = static_cast<double>(tlog_sys_n_dropped());
        tlog_sys_close(nullptr);
        tlog_cfg_deinit(nullptr);
    }
}
BENCHMARK(BM_TlogTraceAsync)->Threads(1)->Threads(8)->UseRealTime();

void
BM_FprintfBuffered(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        make_dir();
        g_fp = fopen((g_dir + "/stdio.log").c_str(), "w");
        // The buffer must be set before the first output on the stream. With 1 MiB, many lines
        // share one write to the kernel.
        setvbuf(g_fp, nullptr, _IOFBF, 1 << 20);
    }
    int i = 0;
    for (auto _ : state) {
        fprintf(g_fp, "line %d of thread %d [%s:%d]\n", i++, state.thread_index(), __FILE__,
                __LINE__);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        fclose(g_fp);
        unlink((g_dir + "/stdio.log").c_str());
    }
}
BENCHMARK(BM_FprintfBuffered)->Threads(1)->Threads(8)->UseRealTime();

void
BM_WritePerLine(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        make_dir();
        // O_APPEND makes each write land at the current end of file, so lines from eight threads
        // do not overwrite each other.
        g_fd = open((g_dir + "/write.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0640);
    }
    int i = 0;
    char line[256];
    for (auto _ : state) {
        // Lines must stay below 256 bytes, because snprintf returns the untruncated length and
        // that is what write is given.
        int n = snprintf(line, sizeof line, "line %d of thread %d [%s:%d]\n", i++,
                         state.thread_index(), __FILE__, __LINE__);
        benchmark::DoNotOptimize(write(g_fd, line, static_cast<size_t>(n)));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        close(g_fd);
        unlink((g_dir + "/write.log").c_str());
    }
}
BENCHMARK(BM_WritePerLine)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

// Written out by hand so that the directory can be removed after the last benchmark.
int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_dir.empty()) {
        if (DIR* d = opendir(g_dir.c_str())) {
            while (dirent* e = readdir(d)) {
                // Skips "." and "..". The other entries have to go first, since rmdir removes only
                // an empty directory.
                if (e->d_name[0] != '.') {
                    unlink((g_dir + "/" + e->d_name).c_str());
                }
            }
            closedir(d);
        }
        rmdir(g_dir.c_str());
    }
    return 0;
}
