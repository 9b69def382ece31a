// The export's writing thread: 64 MiB of 100-byte rows in four 16 MiB write
// nodes, split by OUT_FILE_SIZE into 8 MiB numbered files in a temporary
// directory, beside plain sequential write(2) of the same bytes into one file
// (the page-cache limit). Reported as bytes per second, with the host's fast file
// extension off (zeros written ahead) and on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fldr/fexp_int.h"
#include "xq/os_file.h"

namespace {

constexpr uint32_t kRow = 100;
constexpr uint32_t kNodes = 4;
constexpr uint32_t kNodeSize = 16777216;

struct Dir {
    std::string path;
    Dir()
    {
        char tmpl[] = "/tmp/xq_fexp_bench_XXXXXX";
        path = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    }
    ~Dir() { std::filesystem::remove_all(path); }
};

void
BM_fexp_writer(benchmark::State& state)
{
    // range(0): 1 when the host turned fast file extension on (the file system
    // reserves the range instead of zeros being written ahead of the rows).
    const int32_t fast_before = os_dll_get_fast_extend_with_ds();
    os_dll_set_fast_extend_with_ds(static_cast<int32_t>(state.range(0)));
    fldr_comm_init();
    xqenv* env = fldr_get_env();
    Dir dir;
    fldr_handle h = nullptr;
    fldr_alloc(&h);
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.silent = 1;
    inst->opts.out_file_size = 8192;
    fldr_inst_create_mem(inst);
    fldr_load load = {};
    fldr_init_ctl(env, inst->heap, &load);
    load.method = 'R';
    fldr_data_file out = {};
    fldr_init_data_file(&out, (dir.path + "/out.txt").c_str());
    load.first_file = load.last_file = &out;
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fexp_tsk_sys ts = {};
        fexp_init_tsk_sys(&ts, inst, &load);
        ts.n_eps = 1;
        ts.eps = static_cast<fexp_ep*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fexp_ep), __FILE__, __LINE__));
        memset(ts.eps, 0, sizeof(fexp_ep));
        ts.row_text_size = 1 << 20;
        fexp_ep_init(&ts, &ts.eps[0]);
        fexp_set_write_file(&ts);
        fexp_crt_write_sys(&ts, kNodes + 1);
        std::vector<fexp_write_node*> nodes;
        for (uint32_t i = 0; i < kNodes; i++) {
            fexp_write_node* n = fexp_get_free_write_node(ts.write_sys, &ts.eps[0]);
            const uint32_t rows = kNodeSize / kRow;
            for (uint32_t r = 0; r < rows; r++) {
                memset(n->buf + r * kRow, 'a' + static_cast<int>(r % 26), kRow - 1);
                n->buf[r * kRow + kRow - 1] = '\n';
            }
            n->used = rows * kRow;
            n->n_rows = rows;
            // Room for every row end: the node was made with the default room.
            fldr_mem_free(env, ts.mem, n->row_ends);
            n->row_ends = static_cast<uint32_t*>(
                fldr_mem_alloc(env, ts.mem, sizeof(uint32_t) * (rows + 1), __FILE__, __LINE__));
            n->row_ends_cap = rows + 1;
            for (uint32_t r = 0; r <= rows; r++) {
                n->row_ends[r] = r * kRow;
            }
            nodes.push_back(n);
        }
        state.ResumeTiming();
        os_thread_create(fexp_writing_thread, &ts, nullptr, "fexp_writing_thrd");
        for (fexp_write_node* n : nodes) {
            bytes += n->used;
            fexp_set_write_node_used(ts.write_sys, n);
        }
        fexp_write_node* end = fexp_get_free_write_node(ts.write_sys, &ts.eps[0]);
        end->n_rows = 0;
        fexp_set_write_node_used(ts.write_sys, end);
        os_event2_wait(&ts.write_sys->end_event);
        state.PauseTiming();
        fexp_deinit_tsk_sys(&ts);
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            std::filesystem::remove(e.path());
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    fldr_free(h);
    os_dll_set_fast_extend_with_ds(fast_before);
}

// The anchor: the same bytes by write(2) in 16 MiB calls into one file.
void
BM_plain_write(benchmark::State& state)
{
    Dir dir;
    std::vector<char> buf(kNodeSize);
    for (uint32_t r = 0; r < kNodeSize / kRow; r++) {
        memset(buf.data() + r * kRow, 'a' + static_cast<int>(r % 26), kRow - 1);
        buf[r * kRow + kRow - 1] = '\n';
    }
    const size_t used = kNodeSize / kRow * kRow;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::string path = dir.path + "/plain.txt";
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        for (uint32_t i = 0; i < kNodes; i++) {
            if (write(fd, buf.data(), used) != static_cast<ssize_t>(used)) {
                state.SkipWithError("write failed");
                break;
            }
            bytes += used;
        }
        close(fd);
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_fexp_writer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plain_write)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
