// Tracked allocation through one registry beside glibc malloc/free, from 1 and 8
// threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "xq/imem.h"

namespace {

di_mem_mgmt*
registry()
{
    static di_mem_mgmt mgmt = [] {
        di_mem_mgmt m;
        di_mem_init(1, &m, "bench_leak.log");
        return m;
    }();
    return &mgmt;
}

// A handful of blocks live at once, as in a call that builds a few work areas.
constexpr int kLive = 16;

void
BM_di_malloc_free(benchmark::State& state)
{
    di_mem_mgmt* mgmt = registry();
    void* blocks[kLive];
    for (auto _ : state) {
        for (int i = 0; i < kLive; i++) {
            blocks[i] = di_malloc(mgmt, static_cast<size_t>(64 + i * 16), __FILE__, __LINE__);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kLive; i++) {
            di_free(mgmt, blocks[i]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLive);
}

void
BM_malloc_free(benchmark::State& state)
{
    void* blocks[kLive];
    for (auto _ : state) {
        for (int i = 0; i < kLive; i++) {
            blocks[i] = malloc(static_cast<size_t>(64 + i * 16));
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kLive; i++) {
            free(blocks[i]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLive);
}

}  // namespace

BENCHMARK(BM_di_malloc_free)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_malloc_free)->Threads(1)->Threads(8)->UseRealTime();
