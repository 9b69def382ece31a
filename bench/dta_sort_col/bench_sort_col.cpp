/* bdta3_sort_col beside std::sort and boost::sort::spreadsort on (value, row) pairs.
 * Every variant starts each iteration from the same unsorted copy. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <boost/sort/spreadsort/spreadsort.hpp>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"

namespace {

constexpr uint32_t kRows = 10000;

struct Setup {
    xqenv env{};
    rt_memobj* m = nullptr;
    bdta3* ints = nullptr;
    bdta3* dbls = nullptr;
    bdta3* strs = nullptr;
    std::vector<int32_t> int_vals;
    std::vector<double> dbl_vals;
    std::vector<std::string> str_vals;

    Setup()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        sort_init_global_sort_buf(1024);
        m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 20, __FILE__, __LINE__);
        std::mt19937 g(12345);
        std::uniform_int_distribution<int32_t> di(0, 1000000);
        std::uniform_real_distribution<double> dd(-1e9, 1e9);
        const uint16_t ti = 7, td = 11, ts = 2;
        ints = bdta3_create_with_col_data_ex(&env, m, 1, &ti, kRows, __FILE__, __LINE__);
        dbls = bdta3_create_with_col_data_ex(&env, m, 1, &td, kRows, __FILE__, __LINE__);
        strs = bdta3_create_with_col_data_ex(&env, m, 1, &ts, kRows, __FILE__, __LINE__);
        for (uint32_t r = 0; r < kRows; r++) {
            int32_t v = di(g);
            double d = dd(g);
            std::string s = "customer-" + std::to_string(di(g));
            int_vals.push_back(v);
            dbl_vals.push_back(d);
            str_vals.push_back(s);
            memcpy((uint8_t*)ints->cols[0].data->values + 4 * r, &v, 4);
            memcpy((uint8_t*)dbls->cols[0].data->values + 8 * r, &d, 8);
            ints->cols[0].data->states[r] = dbls->cols[0].data->states[r] = 1;
            strs->cols[0].data->states[r] = 1;
            bdta3_col_assign_str_for_unpack(&env, m, &strs->cols[0], r, s.data(), (int32_t)s.size(),
                                            0);
        }
        ints->n_rows = dbls->n_rows = strs->n_rows = kRows;
    }
    std::vector<bdta3_sort_item> items(const bdta3* b, uint32_t width) const
    {
        std::vector<bdta3_sort_item> it(kRows);
        for (uint32_t r = 0; r < kRows; r++) {
            it[r] = {(uint8_t*)b->cols[0].data->values + (size_t)width * r, r, 1};
        }
        return it;
    }
};

Setup&
setup()
{
    static Setup s;
    return s;
}

void
per_row(benchmark::State& state)
{
    state.counters["per_row"] = benchmark::Counter(
        (double)kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void
run_block_sort(benchmark::State& state, const bdta3* b, uint16_t type, uint32_t width,
               sort2_cmp_fun cmp, int32_t opt_size)
{
    Setup& s = setup();
    ini_set_value(INI_PARA_SORT_OPT_SIZE, opt_size);
    const std::vector<bdta3_sort_item> master = s.items(b, width);
    std::vector<bdta3_sort_item> it(kRows);
    for (auto _ : state) {
        it = master;
        bdta3_sort_col(&s.env, s.m, type, kRows, it.data(), &b->cols[0], cmp, 'A', 0);
        benchmark::DoNotOptimize(it.data());
    }
    per_row(state);
}

void
BM_BlockSortInt_Counting(benchmark::State& state)
{
    run_block_sort(state, setup().ints, 7, 4, sort2_cmp_simple_int, 16);
}

void
BM_BlockSortInt_Heap(benchmark::State& state)
{
    run_block_sort(state, setup().ints, 7, 4, sort2_cmp_simple_int, 0);
}

void
BM_BlockSortDouble_Heap(benchmark::State& state)
{
    run_block_sort(state, setup().dbls, 11, 8, sort2_cmp_simple_double, 16);
}

void
BM_BlockSortDouble_Radix(benchmark::State& state)
{
    Setup& s = setup();
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 16);
    const std::vector<bdta3_sort_item> master = s.items(s.dbls, 8);
    std::vector<bdta3_sort_item> it(kRows);
    for (auto _ : state) {
        it = master;
        if (bdta3_count_sort_col_double(&s.env, s.m, 11, kRows, it.data(), 'A') != 1) {
            state.SkipWithError("radix sort declined");
        }
        benchmark::DoNotOptimize(it.data());
    }
    per_row(state);
}

void
BM_BlockSortVarchar_Heap(benchmark::State& state)
{
    run_block_sort(state, setup().strs, 2, 16, sort2_cmp_simple_str, 16);
}

template <class T> struct Pair {
    T v;
    uint32_t row;
};

template <class T>
std::vector<Pair<T>>
pairs_of(const std::vector<T>& vals)
{
    std::vector<Pair<T>> p;
    for (uint32_t r = 0; r < vals.size(); r++) {
        p.push_back({vals[r], r});
    }
    return p;
}

template <class T>
void
run_std_sort(benchmark::State& state, const std::vector<T>& vals)
{
    const auto master = pairs_of(vals);
    std::vector<Pair<T>> p;
    for (auto _ : state) {
        p = master;
        std::sort(p.begin(), p.end(), [](const Pair<T>& a, const Pair<T>& b) { return a.v < b.v; });
        benchmark::DoNotOptimize(p.data());
    }
    per_row(state);
}

void
BM_StdSortInt(benchmark::State& state)
{
    run_std_sort(state, setup().int_vals);
}

void
BM_StdSortDouble(benchmark::State& state)
{
    run_std_sort(state, setup().dbl_vals);
}

void
BM_StdSortVarchar(benchmark::State& state)
{
    run_std_sort(state, setup().str_vals);
}

void
BM_SpreadsortInt(benchmark::State& state)
{
    const auto master = pairs_of(setup().int_vals);
    std::vector<Pair<int32_t>> p;
    for (auto _ : state) {
        p = master;
        boost::sort::spreadsort::integer_sort(
            p.begin(), p.end(), [](const Pair<int32_t>& x, unsigned shift) { return x.v >> shift; },
            [](const Pair<int32_t>& a, const Pair<int32_t>& b) { return a.v < b.v; });
        benchmark::DoNotOptimize(p.data());
    }
    per_row(state);
}

/* Doubles through their order-preserving unsigned bit image, so the anchor's bucket
 * arithmetic stays in unsigned integers. */
uint64_t
ordered_bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return (b >> 63) != 0 ? ~b : b | (1ull << 63);
}

void
BM_SpreadsortDouble(benchmark::State& state)
{
    const auto master = pairs_of(setup().dbl_vals);
    std::vector<Pair<double>> p;
    for (auto _ : state) {
        p = master;
        boost::sort::spreadsort::integer_sort(
            p.begin(), p.end(),
            [](const Pair<double>& x, unsigned shift) { return ordered_bits(x.v) >> shift; },
            [](const Pair<double>& a, const Pair<double>& b) { return a.v < b.v; });
        benchmark::DoNotOptimize(p.data());
    }
    per_row(state);
}

void
BM_SpreadsortVarchar(benchmark::State& state)
{
    const auto master = pairs_of(setup().str_vals);
    std::vector<Pair<std::string>> p;
    for (auto _ : state) {
        p = master;
        boost::sort::spreadsort::string_sort(
            p.begin(), p.end(),
            [](const Pair<std::string>& x, size_t i) { return (unsigned char)x.v[i]; },
            [](const Pair<std::string>& x) { return x.v.size(); },
            [](const Pair<std::string>& a, const Pair<std::string>& b) { return a.v < b.v; });
        benchmark::DoNotOptimize(p.data());
    }
    per_row(state);
}

}  // namespace

BENCHMARK(BM_BlockSortInt_Counting);
BENCHMARK(BM_BlockSortInt_Heap);
BENCHMARK(BM_StdSortInt);
BENCHMARK(BM_SpreadsortInt);
BENCHMARK(BM_BlockSortDouble_Heap);
BENCHMARK(BM_BlockSortDouble_Radix);
BENCHMARK(BM_StdSortDouble);
BENCHMARK(BM_SpreadsortDouble);
BENCHMARK(BM_BlockSortVarchar_Heap);
BENCHMARK(BM_StdSortVarchar);
BENCHMARK(BM_SpreadsortVarchar);
