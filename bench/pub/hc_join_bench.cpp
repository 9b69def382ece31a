/* Hash-operator folds of 2 and 4 INTEGER key columns of 10,000 rows (ns per row)
 * beside XXH3_64bits (libxxhash, loaded by name) over each row's concatenated key
 * bytes (aim: within 2x), and a grant and free of hash-join memory on 8 threads
 * beside an uncontended std::mutex lock/unlock pair (aim: within 3x). */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <random>
#include <vector>

#include "xq/bdta3.h"
#include "xq/bfd.h"
#include "xq/err.h"
#include "xq/hc.h"
#include "xq/mem.h"

namespace {

constexpr uint32_t kRows = 10000;

using xxh3_fn = uint64_t (*)(const void*, size_t);

// Tries the unversioned name first, then the one with the version suffix. The search runs once and
// its result, null included, is kept. The handle is never closed, so the pointer stays valid.
xxh3_fn
xxh3()
{
    static xxh3_fn f = [] {
        void* h = dlopen("libxxhash.so", RTLD_NOW);
        if (h == nullptr) {
            h = dlopen("libxxhash.so.0", RTLD_NOW);
        }
        return h != nullptr ? (xxh3_fn)dlsym(h, "XXH3_64bits") : nullptr;
    }();
    return f;
}

void*
b_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    return malloc(size);
}

void
b_free(xqenv*, void*, void* p)
{
    free(p);
}

// Holds one set of random keys in two layouts: by column for the folds and by row for the anchor,
// so both hash the same values.
struct Keys {
    xqenv env;
    rt_memobj* mo = nullptr;
    rt_memobj plain{}; /* malloc and free: the folds' scratch arrays */
    bdta3* b = nullptr;
    std::vector<int32_t> flat; /* row-major key bytes for the anchor */
    Keys()
    {
        xqenv_init(&env);
        mem_heap* heap =
            mem_heap_create_low(&env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
        mo = rt_memobj_create_ex(&env, 0, heap, __FILE__, __LINE__);
        const uint16_t types[4] = {7, 7, 7, 7};
        b = bdta3_create_with_col_data_ex(&env, mo, 4, types, kRows, __FILE__, __LINE__);
        std::mt19937 rng(11);
        flat.resize((size_t)kRows * 4);
        for (uint16_t c = 0; c < 4; c++) {
            // Marks every row of the column as holding a value, in step with the all_not_null flag
            // set next.
            memset(b->cols[c].data->states, 1, kRows);
            b->cols[c].all_not_null = 1;
            int32_t* v = (int32_t*)b->cols[c].data->values;
            for (uint32_t r = 0; r < kRows; r++) {
                v[r] = (int32_t)rng();
                // Row-major index: row 2, column 1 lands at 2 * 4 + 1 = 9.
                flat[(size_t)r * 4 + c] = v[r];
            }
        }
        b->n_rows = kRows;
        plain.alloc_fn = b_alloc;
        plain.free_fn = b_free;
        // Points into this very object, so a copied Keys would still refer to the original; keys()
        // hands out a reference.
        plain.ctx = &plain;
    }
};

Keys&
keys()
{
    static Keys k;
    return k;
}

void
BM_hc_batch_calc_fold(benchmark::State& st)
{
    Keys& k = keys();
    uint16_t n = (uint16_t)st.range(0);
    bfd_fold_fun f = bfd_get_fold_fun(&k.env, 7, 0);
    const bfd_fold_fun folds[4] = {f, f, f, f};
    // The first n columns are the key, so n may be at most 4, the length of these arrays.
    const uint16_t cols[4] = {0, 1, 2, 3};
    std::vector<uint32_t> out(kRows);
    int32_t code = 0;
    for (auto _ : st) {
        hc_batch_calc_fold(&k.env, &k.plain, k.b, n, cols, folds, out.data(), &code);
        benchmark::DoNotOptimize(out.data());
    }
    if (code != 0) {
        st.SkipWithError("fold failed");
    }
    // An inverted rate is time divided by rows, in seconds: 10,000 rows in 20 microseconds give
    // 2e-9, which the console prints as 2n.
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_hc_batch_calc_fold)->Arg(2)->Arg(4);

/* The anchor: XXH3 over the row's key bytes (4 bytes a key). */
void
BM_anchor_XXH3_64bits(benchmark::State& st)
{
    Keys& k = keys();
    xxh3_fn h = xxh3();
    if (h == nullptr) {
        st.SkipWithError("libxxhash not found");
        return;
    }
    size_t n = (size_t)st.range(0);
    // Packs the n key columns of each row side by side before timing, so each row is hashed as one
    // run of bytes. With n = 2, row 3 starts at index 6 and is 8 bytes long.
    std::vector<int32_t> rows((size_t)kRows * n);
    for (uint32_t r = 0; r < kRows; r++) {
        memcpy(&rows[(size_t)r * n], &k.flat[(size_t)r * 4], n * 4);
    }
    std::vector<uint32_t> out(kRows);
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            out[r] = (uint32_t)h(&rows[(size_t)r * n], n * 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_anchor_XXH3_64bits)->Arg(2)->Arg(4);

void
BM_hc_alloc_global_hj_buf(benchmark::State& st)
{
    // Thread 0 alone sets up the shared memory. The library holds all threads at the start of the
    // timed loop until each has arrived, so none asks for a grant before this is done.
    if (st.thread_index() == 0) {
        hc_init_hj_buf(1u << 20);
    }
    for (auto _ : st) {
        // Only a successful grant is given back, with the same arguments, so the pool's balance is
        // unchanged after each pass.
        if (hc_alloc_global_hj_buf(0, 1.0)) {
            hc_free_global_hj_buf(0, 1.0);
        }
    }
    // The threads also meet at the end of the loop, so no grant or free is still running here.
    if (st.thread_index() == 0) {
        hc_destroy_hj_buf();
    }
}
// Wall-clock time, because the threads work side by side on one pool.
BENCHMARK(BM_hc_alloc_global_hj_buf)->Threads(8)->UseRealTime();

/* The anchor: an uncontended lock and unlock. */
void
BM_anchor_mutex_pair(benchmark::State& st)
{
    // Local to a benchmark that runs on one thread, so nothing ever waits for it.
    std::mutex mu;
    for (auto _ : st) {
        mu.lock();
        // Makes the compiler assume memory is read and written here, so it keeps the locked
        // section as it stands.
        benchmark::ClobberMemory();
        mu.unlock();
    }
}
BENCHMARK(BM_anchor_mutex_pair);

}  // namespace
