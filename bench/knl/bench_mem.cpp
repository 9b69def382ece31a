// Arena heaps against the standard monotonic resource and the C library's malloc;
// pools against malloc/free, on one thread and on eight.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <memory_resource>

#include "xq/mem.h"

namespace {

// Compares allocators under two patterns over the same piece sizes. The arena benchmarks allocate
// a batch and drop it in one step, with a malloc version that must free each piece. The pool
// benchmarks hold a smaller group of pieces and free them one by one, alone and with eight threads
// at once. Release is inside the timed loop throughout, so the rates cover the full life of a
// piece.
constexpr int kBatch = 256;

void
sizes(benchmark::internal::Benchmark* b)
{
    // Gives the five sizes 16, 64, 256, 1024 and 4096.
    for (int n = 16; n <= 4096; n *= 4) {
        b->Arg(n);
    }
}

void
BM_mem_heap_alloc_low(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    mem_heap* heap =
        mem_heap_create_low(nullptr, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    // Taken on the fresh heap, so every batch starts from the same position.
    const mem_heap_top mark = mem_heap_get_heap_top(heap);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            benchmark::DoNotOptimize(mem_heap_alloc_low(nullptr, heap, n, 0, __FILE__, __LINE__));
        }
        // One rollback releases all 256 pieces, so its cost is spread over the batch.
        mem_heap_free_heap_top(nullptr, heap, mark);
    }
    mem_heap_free(nullptr, heap);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_mem_heap_alloc_low)->Apply(sizes);

// Anchor: the standard arena.
void
BM_pmr_monotonic(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::pmr::monotonic_buffer_resource res;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            benchmark::DoNotOptimize(res.allocate(n, 8));
        }
        // Returns the blocks to the upstream resource, so the next batch has to obtain memory
        // again.
        res.release();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_pmr_monotonic)->Apply(sizes);

// Anchor: one malloc per piece, all freed at the end of the batch.
void
BM_malloc_batch(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    // The pointers must be kept because malloc has no bulk release.
    void* held[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            held[i] = malloc(n);
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kBatch; i++) {
            free(held[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_malloc_batch)->Apply(sizes);

// Pieces alive at once in each thread. Holding 64 keeps the allocator from simply handing the same
// block back each time.
constexpr int kHeld = 64;

void
BM_mem2_malloc_free(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    void* held[kHeld];
    for (auto _ : state) {
        for (int i = 0; i < kHeld; i++) {
            held[i] = mem2_malloc_ex(nullptr, nullptr, n, 0, __FILE__, __LINE__);
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kHeld; i++) {
            mem2_free(nullptr, held[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHeld);
}
// Each thread runs the function with its own held array. Wall-clock time is used so that the
// eight-thread rate reflects elapsed time and shows any contention.
BENCHMARK(BM_mem2_malloc_free)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();

// Anchor: the C library's allocator under the same pattern.
void
BM_malloc_free(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    void* held[kHeld];
    for (auto _ : state) {
        for (int i = 0; i < kHeld; i++) {
            held[i] = malloc(n);
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kHeld; i++) {
            free(held[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHeld);
}
BENCHMARK(BM_malloc_free)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
