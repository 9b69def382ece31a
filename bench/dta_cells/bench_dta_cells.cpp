/* Short VARCHAR cells: 10,000 texts written into one string column of a batch block
 * and read back through the column's addr function, beside emplace_back of the same
 * texts into a std::vector<std::string> and a read of every element. The figure is
 * nanoseconds per cell (items per second inverted); each iteration frees what it made. */
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

constexpr uint32_t kCells = 10000;
constexpr uint16_t kVarchar = 2;

/* Deterministic short texts of 4 to 23 bytes: some fit the small-string buffer of
 * std::string, some do not; all fit the 48 local bytes of a string row. */
const std::vector<std::string>&
texts()
{
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        out.reserve(kCells);
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < kCells; i++) {
            seed = seed * 1103515245u + 12345u;
            size_t len = 4 + (seed >> 16) % 20;
            char head[16];
            int n = snprintf(head, sizeof head, "c%u", i);
            std::string s(head, (size_t)n);
            while (s.size() < len) {
                s.push_back((char)('a' + (s.size() + i) % 26));
            }
            s.resize(len);
            out.push_back(std::move(s));
        }
        return out;
    }();
    return v;
}

void
report(benchmark::State& st)
{
    st.SetItemsProcessed((int64_t)st.iterations() * kCells);
    st.counters["ns_per_cell"] =
        benchmark::Counter((double)st.iterations() * kCells,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* One block with one VARCHAR column: write every cell, read each back through the
 * column's addr function, free the block. */
uint64_t
block_round(xqenv* env, rt_memobj* m, const std::vector<std::string>& t, benchmark::State& st)
{
    const uint16_t types[1] = {kVarchar};
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, types, kCells, __FILE__, __LINE__);
    if (b == nullptr) {
        st.SkipWithError("block not made");
        return 0;
    }
    bdta3_col* c = &b->cols[0];
    for (uint32_t r = 0; r < kCells; r++) {
        c->data->states[r] = 1;
        if (bdta3_col_assign_str(env, m, c, r, t[r].data(), (int32_t)t[r].size(), 0) != 0) {
            st.SkipWithError("cell not written");
            break;
        }
    }
    b->n_rows = kCells;
    bdta3_cell_ptr_fn addr = c->data->funs->cell_ptr;
    uint64_t sum = 0;
    for (uint32_t r = 0; r < kCells; r++) {
        const bdta3_colstr* s = (const bdta3_colstr*)addr(c, r);
        sum += (uint64_t)s->len + (uint8_t)s->data[s->len - 1];
    }
    bdta3_free2(env, m, b);
    return sum;
}

/* Over a memory pool made once: the block's pieces go back singly. */
void
BM_block_cells_pool(benchmark::State& st)
{
    const std::vector<std::string>& t = texts();
    xqenv env{};
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_mem2_pool_create_low(&env, "bench cells", RT_MEMOBJ_NO_PARENT, 1 << 20,
                                                  1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
    if (m == nullptr) {
        st.SkipWithError("pool not made");
        return;
    }
    for (auto _ : st) {
        benchmark::DoNotOptimize(block_round(&env, m, t, st));
    }
    rt_memobj_destroy(&env, m);
    report(st);
}
BENCHMARK(BM_block_cells_pool);

/* Over an arena heap made and destroyed in each iteration (it frees only whole). */
void
BM_block_cells_heap(benchmark::State& st)
{
    const std::vector<std::string>& t = texts();
    xqenv env{};
    xqenv_init(&env);
    for (auto _ : st) {
        rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 20, __FILE__, __LINE__);
        if (m == nullptr) {
            st.SkipWithError("heap not made");
            break;
        }
        benchmark::DoNotOptimize(block_round(&env, m, t, st));
        rt_memobj_destroy(&env, m);
    }
    report(st);
}
BENCHMARK(BM_block_cells_heap);

/* The anchor: the same texts emplaced into a vector (growing from empty, as the block
 * column is made for the batch), each element read back, the vector destroyed. */
void
BM_vector_string_emplace_back(benchmark::State& st)
{
    const std::vector<std::string>& t = texts();
    for (auto _ : st) {
        std::vector<std::string> v;
        for (uint32_t r = 0; r < kCells; r++) {
            v.emplace_back(t[r].data(), t[r].size());
        }
        uint64_t sum = 0;
        for (uint32_t r = 0; r < kCells; r++) {
            const std::string& s = v[r];
            sum += (uint64_t)s.size() + (uint8_t)s[s.size() - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    report(st);
}
BENCHMARK(BM_vector_string_emplace_back);

/* The anchor with the capacity reserved first, as the block's capacity is. */
void
BM_vector_string_emplace_back_reserved(benchmark::State& st)
{
    const std::vector<std::string>& t = texts();
    for (auto _ : st) {
        std::vector<std::string> v;
        v.reserve(kCells);
        for (uint32_t r = 0; r < kCells; r++) {
            v.emplace_back(t[r].data(), t[r].size());
        }
        uint64_t sum = 0;
        for (uint32_t r = 0; r < kCells; r++) {
            const std::string& s = v[r];
            sum += (uint64_t)s.size() + (uint8_t)s[s.size() - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    report(st);
}
BENCHMARK(BM_vector_string_emplace_back_reserved);

}  // namespace
