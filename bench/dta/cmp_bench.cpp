#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "xq/bdta3.h"
#include "xq/dta.h"

namespace {

dop_data
str_operand(const std::string& s)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    nstr_assign_fast_with_blank(&d.s, (uint32_t)s.size(), 0, s.data());
    return d;
}

/* Two values equal up to the last byte: the whole length is compared. */
void
BM_dta_cmp_str(benchmark::State& st)
{
    size_t n = (size_t)st.range(0);
    std::string a(n, 'k'), b(n, 'k');
    b[n - 1] = 'l';
    dop_data x = str_operand(a), y = str_operand(b);
    for (auto _ : st) {
        benchmark::DoNotOptimize(dta_cmp_str(nullptr, &x, &y, 0x100));
    }
}
BENCHMARK(BM_dta_cmp_str)->Arg(16)->Arg(64);

void
BM_memcmp(benchmark::State& st)
{
    size_t n = (size_t)st.range(0);
    std::string a(n, 'k'), b(n, 'k');
    b[n - 1] = 'l';
    const char* pa = a.data();
    const char* pb = b.data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(pa);
        benchmark::DoNotOptimize(memcmp(pa, pb, n));
    }
}
BENCHMARK(BM_memcmp)->Arg(16)->Arg(64);

constexpr size_t kCells = 1u << 20;

std::vector<int64_t>
random_cells(size_t n)
{
    std::mt19937_64 rng(42);
    std::vector<int64_t> v(n);
    for (auto& x : v) {
        x = (int64_t)rng();
    }
    return v;
}

void
BM_sort_through_sort2_cmp(benchmark::State& st)
{
    const std::vector<int64_t> src = random_cells(kCells);
    sort2_cmp_fun cmp = sort2_simple_fun_search(nullptr, 8);
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<int64_t> v = src;
        st.ResumeTiming();
        std::sort(v.begin(), v.end(), [cmp](const int64_t& a, const int64_t& b) {
            return cmp(nullptr, &a, &b, 0) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_sort_through_sort2_cmp)->Unit(benchmark::kMillisecond);

void
BM_sort_inline(benchmark::State& st)
{
    const std::vector<int64_t> src = random_cells(kCells);
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<int64_t> v = src;
        st.ResumeTiming();
        std::sort(v.begin(), v.end(), [](int64_t a, int64_t b) { return a < b; });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_sort_inline)->Unit(benchmark::kMillisecond);

void
BM_search_binary_generic(benchmark::State& st)
{
    std::vector<int64_t> v = random_cells(kCells);
    std::sort(v.begin(), v.end());
    search_desc d{sort2_cmp_simple_int64, 8, 0};
    std::vector<int64_t> keys = random_cells(1024);
    size_t i = 0;
    for (auto _ : st) {
        int32_t found;
        benchmark::DoNotOptimize(search_binary_generic(nullptr, v.data(), &keys[i++ & 1023],
                                                       (int64_t)v.size(), &found, &d));
    }
}
BENCHMARK(BM_search_binary_generic);

void
BM_lower_bound(benchmark::State& st)
{
    std::vector<int64_t> v = random_cells(kCells);
    std::sort(v.begin(), v.end());
    std::vector<int64_t> keys = random_cells(1024);
    size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(std::lower_bound(v.begin(), v.end(), keys[i++ & 1023]));
    }
}
BENCHMARK(BM_lower_bound);

constexpr uint32_t kHeap = 1u << 16;

void
BM_sort2_heap_ulint(benchmark::State& st)
{
    std::vector<int64_t> r = random_cells(kHeap);
    std::vector<uint64_t> src(r.begin(), r.end());
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<uint64_t> v = src;
        st.ResumeTiming();
        sort2_heap_ulint(kHeap, v.data());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_sort2_heap_ulint)->Unit(benchmark::kMicrosecond);

void
BM_sort2_heap_lint64(benchmark::State& st)
{
    const std::vector<int64_t> src = random_cells(kHeap);
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<int64_t> v = src;
        st.ResumeTiming();
        sort2_heap_lint64(kHeap, v.data());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_sort2_heap_lint64)->Unit(benchmark::kMicrosecond);

/* The anchor: heap build and sort_heap by the high halves, as sort2_heap_ulint orders. */
void
BM_std_sort_heap(benchmark::State& st)
{
    std::vector<int64_t> r = random_cells(kHeap);
    std::vector<uint64_t> src(r.begin(), r.end());
    auto by_high = [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); };
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<uint64_t> v = src;
        st.ResumeTiming();
        std::make_heap(v.begin(), v.end(), by_high);
        std::sort_heap(v.begin(), v.end(), by_high);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_std_sort_heap)->Unit(benchmark::kMicrosecond);

}  // namespace
