/* The multi-key sort of 10,000 rows by (INT, VARCHAR), with and without the bucket
 * sorts, beside std::stable_sort of the row numbers with the same comparison (aims:
 * 0.7x without the bucket sorts, 1x or better with them; each order checked once
 * after its timed loop); the one-key INT bucket sort beside spreadsort
 * (aim: 0.5x of its speed or better); the statistics-register feed of an INT column
 * beside MurmurHash64A alone over the same cells (aim: 0.7x of the bare hash loop);
 * ns per row. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <boost/sort/spreadsort/spreadsort.hpp>

#include "../support/bench_aims.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kRows = 10000;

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

struct Rows {
    xqenv env;
    rt_memobj m{};
    bdta3* b = nullptr;
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
    Rows()
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
        m.alloc_fn = b_alloc;
        m.free_fn = b_free;
        m.ctx = &m;
        const uint16_t types[2] = {7, 2};
        b = bdta3_create_with_col_data_ex(&env, &m, 2, types, kRows, __FILE__, __LINE__);
        std::mt19937 rng(17);
        for (uint32_t r = 0; r < kRows; r++) {
            ints.push_back((int32_t)(rng() % 500));
            texts.push_back("name-" + std::to_string(rng() % 100000));
        }
        for (uint32_t r = 0; r < kRows; r++) {
            b->cols[0].data->states[r] = 1;
            ((int32_t*)b->cols[0].data->values)[r] = ints[r];
            b->cols[1].data->states[r] = 1;
            bdta3_col_assign_str_for_unpack(&env, &m, &b->cols[1], r, texts[r].data(),
                                            (int32_t)texts[r].size(), 0);
        }
        b->cols[0].all_not_null = b->cols[1].all_not_null = 1;
        b->n_rows = kRows;
    }
    ~Rows() { bdta3_free2(&env, &m, b); }
};

Rows&
rows()
{
    static Rows r;
    return r;
}

/* The sorted row list must be in (INT, VARCHAR) order. */
void
check_rows(benchmark::State& st, const Rows& r, const std::vector<uint32_t>& list)
{
    for (size_t i = 1; i < list.size(); i++) {
        uint32_t a = list[i - 1], b = list[i];
        if (r.ints[b] < r.ints[a] || (r.ints[b] == r.ints[a] && r.texts[b] < r.texts[a])) {
            st.SkipWithError("rows out of order");
            return;
        }
    }
}

void
BM_bdta3_sort_int_varchar(benchmark::State& st)
{
    Rows& r = rows();
    const uint16_t cols[2] = {0, 1};
    const uint8_t dirs[2] = {'A', 'A'};
    std::vector<uint32_t> list(kRows);
    uint32_t out = 0;
    int32_t rc = 0;
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; i++) {
            list[i] = i;
        }
        rc = bdta3_sort(&r.env, &r.m, r.b, kRows, list.data(), 0, 2, cols, dirs, nullptr, nullptr,
                        0, nullptr, &out, 0);
        benchmark::DoNotOptimize(list.data());
    }
    if (rc != 0) {
        st.SkipWithError("sort failed");
    }
    check_rows(st, r, list);
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_bdta3_sort_int_varchar);

void
BM_bdta3_sort_int_varchar_bucket(benchmark::State& st)
{
    Rows& r = rows();
    sort_init_global_sort_buf(1024);
    const uint16_t cols[2] = {0, 1};
    const uint8_t dirs[2] = {'A', 'A'};
    const uint16_t flags[2] = {0, 0x100};
    std::vector<uint32_t> list(kRows);
    uint32_t out = 0;
    int32_t rc = 0;
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; i++) {
            list[i] = i;
        }
        rc = bdta3_sort_low(&r.env, &r.m, r.b, kRows, list.data(), 0, 1, 0, 2, cols, dirs, flags, 0,
                            nullptr, &out, 2);
        benchmark::DoNotOptimize(list.data());
    }
    sort_deinit_global_sort_buf();
    if (rc != 0) {
        st.SkipWithError("sort failed");
    }
    check_rows(st, r, list);
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_bdta3_sort_int_varchar_bucket);

/* Whether out lists every row once with the values in the order the anchor's sort of
 * (value, row) gives them. */
bool
int_order_matches(const std::vector<int32_t>& vals, const std::vector<uint32_t>& out)
{
    std::vector<uint64_t> keyed(vals.size());
    for (uint32_t i = 0; i < vals.size(); i++) {
        keyed[i] = ((uint64_t)((uint32_t)vals[i] ^ 0x80000000u) << 32) | i;
    }
    boost::sort::spreadsort::integer_sort(keyed.begin(), keyed.end());
    std::vector<bool> seen(vals.size(), false);
    for (uint32_t i = 0; i < vals.size(); i++) {
        if (out[i] >= vals.size() || seen[out[i]] || vals[out[i]] != vals[(uint32_t)keyed[i]]) {
            return false;
        }
        seen[out[i]] = true;
    }
    return true;
}

/* One INT key, full 32-bit values: the bucket sort of the value items, its order
 * checked once after its timed loop. */
void
BM_bucket_sort_int(benchmark::State& st)
{
    Rows& r = rows();
    sort_init_global_sort_buf(1024);
    std::mt19937 rng(5);
    std::vector<int32_t> vals(kRows);
    for (auto& v : vals) {
        v = (int32_t)rng();
    }
    const uint16_t types[1] = {7};
    bdta3* b = bdta3_create_with_col_data_ex(&r.env, &r.m, 1, types, kRows, __FILE__, __LINE__);
    for (uint32_t i = 0; i < kRows; i++) {
        b->cols[0].data->states[i] = 1;
        ((int32_t*)b->cols[0].data->values)[i] = vals[i];
    }
    b->n_rows = kRows;
    const uint16_t keys[1] = {0};
    const uint8_t dirs[1] = {'A'};
    std::vector<bdta3_sort_item> items(kRows);
    std::vector<uint32_t> out(kRows);
    int32_t rc = 0;
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; i++) {
            items[i] = bdta3_sort_item{(int32_t*)b->cols[0].data->values + i, i, 1};
        }
        bdta3_sort_args a;
        bdta3_sort_args_init(&a, b, keys, nullptr, sort2_cmp_simple_int, dirs, 0, 1);
        rc |= bdta3_bucket_sort_col(&r.env, &r.m, &a, kRows, items.data(), 0, out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    bdta3_free2(&r.env, &r.m, b);
    sort_deinit_global_sort_buf();
    if (rc != 0) {
        st.SkipWithError("sort failed");
    } else if (!int_order_matches(vals, out)) {
        st.SkipWithError("order differs from the anchor's");
    }
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_bucket_sort_int);

/* The anchor: spreadsort of the same values with their row numbers. */
void
BM_anchor_spreadsort_int(benchmark::State& st)
{
    std::mt19937 rng(5);
    std::vector<int32_t> vals(kRows);
    for (auto& v : vals) {
        v = (int32_t)rng();
    }
    std::vector<uint64_t> keyed(kRows);
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; i++) {
            /* Value biased to unsigned order in the high word, row in the low word. */
            keyed[i] = ((uint64_t)((uint32_t)vals[i] ^ 0x80000000u) << 32) | i;
        }
        boost::sort::spreadsort::integer_sort(keyed.begin(), keyed.end());
        benchmark::DoNotOptimize(keyed.data());
    }
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_anchor_spreadsort_int);

/* The anchor: the same two keys compared directly. */
void
BM_anchor_stable_sort(benchmark::State& st)
{
    Rows& r = rows();
    std::vector<uint32_t> list(kRows);
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; i++) {
            list[i] = i;
        }
        std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) {
            if (r.ints[a] != r.ints[b]) {
                return r.ints[a] < r.ints[b];
            }
            return r.texts[a] < r.texts[b];
        });
        benchmark::DoNotOptimize(list.data());
    }
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_anchor_stable_sort);

void
BM_hll_feed_int(benchmark::State& st)
{
    Rows& r = rows();
    std::vector<uint8_t> regs(256);
    for (auto _ : st) {
        bdta3_calc_stat_hll_register_low(nullptr, nullptr, regs.data(), &r.b->cols[0], 7, kRows);
        benchmark::DoNotOptimize(regs.data());
    }
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_hll_feed_int);

/* The anchor: the hash alone over the same cells. */
void
BM_anchor_murmurhash64a(benchmark::State& st)
{
    Rows& r = rows();
    const int32_t* v = (const int32_t*)r.b->cols[0].data->values;
    uint64_t acc = 0;
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; i++) {
            acc += utl_murmurhash64a(v + i, 4, 5381);
        }
        benchmark::DoNotOptimize(acc);
    }
    st.counters["ns_per_row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_anchor_murmurhash64a);

}  // namespace

XQ_BENCH_AIMS_MAIN({{"BM_bdta3_sort_int_varchar", "BM_anchor_stable_sort", 0.7},
                    {"BM_bdta3_sort_int_varchar_bucket", "BM_anchor_stable_sort", 1.0},
                    {"BM_bucket_sort_int", "BM_anchor_spreadsort_int", 0.5},
                    {"BM_hll_feed_int", "BM_anchor_murmurhash64a", 0.7}})
