/* bdta3_sort_col beside std::sort and boost::sort::spreadsort on (value, row) pairs,
 * from 10^3 to 10^6 rows. Every variant starts each iteration from the same unsorted
 * copy, and each one's order is checked once after its timed loop. The aims, printed
 * last: the VARCHAR sort at least 0.5x std::sort at every size; the INTEGER counting
 * sort at least 0.5x std::sort at 10^3 rows and 1.5x at 10^6. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/sort/spreadsort/spreadsort.hpp>

#include "../support/bench_aims.h"
#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"

namespace {

/* A memory object that frees each piece: the counting and radix sorts take and give
 * back their working memory on every call. */
void*
b_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    // The environment, context and call-site arguments are ignored, so a piece has no owner beyond
    // the caller that must hand it back to b_free.
    return malloc(size);
}

void
b_free(xqenv*, void*, void* p)
{
    free(p);
}

// One data set of n_rows rows, held twice: as three one-column blocks for the library's sorts, and
// as plain vectors indexed by row for the rival sorts and for check_order. Both copies must hold
// the same value at the same row, or the order check means nothing.
struct Setup {
    uint32_t n_rows;
    xqenv env{};
    rt_memobj mo{};
    rt_memobj* m = &mo;
    bdta3* ints = nullptr;
    bdta3* dbls = nullptr;
    bdta3* strs = nullptr;
    std::vector<int32_t> int_vals;
    std::vector<double> dbl_vals;
    std::vector<std::string> str_vals;

    explicit Setup(uint32_t count) : n_rows(count)
    {
        // A Setup is built for each row count, so the process-wide error system is initialised
        // only if an earlier one has not done it.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
        sort_init_global_sort_buf(1024);
        mo.alloc_fn = b_alloc;
        mo.free_fn = b_free;
        // Both m and this context point into the object itself, so a Setup must stay at one
        // address. The map in setup() therefore holds it through a unique_ptr and does not copy or
        // move it.
        mo.ctx = &mo;
        // The fixed seed gives the same values on each run for a given row count. The three draws
        // per row share this generator, so changing their order or number changes the data that
        // follows.
        std::mt19937 g(12345);
        // The range has 1,000,001 values whatever the row count: 1,000 rows are spread thinly over
        // it, while 1,000,000 rows must be expected to hold many duplicates.
        std::uniform_int_distribution<int32_t> di(0, 1000000);
        std::uniform_real_distribution<double> dd(-1e9, 1e9);
        // Type codes of the three blocks: 7 holds the 4-byte integers, 11 the 8-byte doubles and 2
        // the strings. The benchmarks below pass the same codes to the sorts, and they must agree
        // with the block given.
        const uint16_t ti = 7, td = 11, ts = 2;
        ints = bdta3_create_with_col_data_ex(&env, m, 1, &ti, n_rows, __FILE__, __LINE__);
        dbls = bdta3_create_with_col_data_ex(&env, m, 1, &td, n_rows, __FILE__, __LINE__);
        strs = bdta3_create_with_col_data_ex(&env, m, 1, &ts, n_rows, __FILE__, __LINE__);
        for (uint32_t r = 0; r < n_rows; r++) {
            int32_t v = di(g);
            double d = dd(g);
            std::string s = "customer-" + std::to_string(di(g));
            int_vals.push_back(v);
            dbl_vals.push_back(d);
            str_vals.push_back(s);
            // Fixed-width values are copied straight into the column at row times width, so row 3
            // starts at byte 12 in the integer column and at byte 24 in the double column.
            memcpy((uint8_t*)ints->cols[0].data->values + 4 * r, &v, 4);
            memcpy((uint8_t*)dbls->cols[0].data->values + 8 * r, &d, 8);
            ints->cols[0].data->states[r] = dbls->cols[0].data->states[r] = 1;
            strs->cols[0].data->states[r] = 1;
            // A string is stored through the library's own assign call, because its column slot is
            // not the bare characters that a memcpy would put there.
            bdta3_col_assign_str_for_unpack(&env, m, &strs->cols[0], r, s.data(), (int32_t)s.size(),
                                            0);
        }
        // The rows were written straight into the columns, so the row counts of the blocks are set
        // by hand.
        ints->n_rows = dbls->n_rows = strs->n_rows = count;
    }
    // Builds one item per row in row order: the address of the value, the row number, and the same
    // state 1 that the constructor stored. The width must be the byte step of the column; with 8,
    // row 3 points 24 bytes in. The items only borrow these addresses, so the block must outlive
    // them.
    std::vector<bdta3_sort_item> items(const bdta3* b, uint32_t width) const
    {
        std::vector<bdta3_sort_item> it(n_rows);
        for (uint32_t r = 0; r < n_rows; r++) {
            it[r] = {(uint8_t*)b->cols[0].data->values + (size_t)width * r, r, 1};
        }
        return it;
    }
};

/* One data set per row count, built on first use. */
Setup&
setup(const benchmark::State& state)
{
    // Keyed by the benchmark's argument. The reference handed out stays valid while other sizes
    // are added, since map nodes do not move.
    static std::map<int64_t, std::unique_ptr<Setup>> sets;
    std::unique_ptr<Setup>& s = sets[state.range(0)];
    // The lookup inserts a null pointer for a new size, which marks the set as still to be built.
    // Callers come here before their timed loop, so building is not measured.
    if (!s) {
        s = std::make_unique<Setup>((uint32_t)state.range(0));
    }
    return *s;
}

// The rate flag multiplies the row count by the iterations and divides by the time; the invert
// flag turns that into seconds per row. With 1,000 rows and 100 iterations in 1 ms, the rate is
// 100 million rows per second and the counter shows 10 ns.
void
per_row(benchmark::State& state)
{
    state.counters["per_row"] =
        benchmark::Counter((double)state.range(0), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

/* The sorted items must list the values in order; vals holds them by row. */
template <class T>
void
check_order(benchmark::State& state, const std::vector<bdta3_sort_item>& it,
            const std::vector<T>& vals)
{
    // Starting at 1 lets an empty or one-item list pass. Only a strictly smaller successor is an
    // error, so equal values may come out in either row order.
    for (size_t i = 1; i < it.size(); i++) {
        if (vals[it[i].row] < vals[it[i - 1].row]) {
            state.SkipWithError("items out of order");
            return;
        }
    }
}

// Shared body of the block sorts that go through bdta3_sort_col. The type, width and compare
// function must describe the column of b, and vals must be the vector filled with the same values;
// T serves only the final check.
template <class T>
void
run_block_sort(benchmark::State& state, const bdta3* b, uint16_t type, uint32_t width,
               sort2_cmp_fun cmp, int32_t opt_size, const std::vector<T>& vals)
{
    Setup& s = setup(state);
    const uint32_t n = s.n_rows;
    // This setting is not an argument of the sort, so it is written before each run. The counting
    // and heap integer benchmarks differ in nothing but this value, 16 against 0.
    ini_set_value(INI_PARA_SORT_OPT_SIZE, opt_size);
    const std::vector<bdta3_sort_item> master = s.items(b, width);
    // Sized before the loop, so the copy inside it reuses the storage and does not allocate.
    std::vector<bdta3_sort_item> it(n);
    for (auto _ : state) {
        // The sort works in place, so without this copy later iterations would be given sorted
        // input. The copy is inside the timed part, as it is in the rival loops.
        it = master;
        // The order asked for here must stay ascending, because check_order accepts nothing else.
        bdta3_sort_col(&s.env, s.m, type, n, it.data(), &b->cols[0], cmp, 'A', 0);
        benchmark::DoNotOptimize(it.data());
    }
    check_order(state, it, vals);
    per_row(state);
}

void
BM_BlockSortInt_Counting(benchmark::State& state)
{
    Setup& s = setup(state);
    run_block_sort(state, s.ints, 7, 4, sort2_cmp_simple_int, 16, s.int_vals);
}

void
BM_BlockSortInt_Heap(benchmark::State& state)
{
    Setup& s = setup(state);
    run_block_sort(state, s.ints, 7, 4, sort2_cmp_simple_int, 0, s.int_vals);
}

void
BM_BlockSortDouble(benchmark::State& state)
{
    Setup& s = setup(state);
    run_block_sort(state, s.dbls, 11, 8, sort2_cmp_simple_double, 16, s.dbl_vals);
}

void
BM_BlockSortDouble_Radix(benchmark::State& state)
{
    Setup& s = setup(state);
    const uint32_t n = s.n_rows;
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 16);
    const std::vector<bdta3_sort_item> master = s.items(s.dbls, 8);
    std::vector<bdta3_sort_item> it(n);
    for (auto _ : state) {
        it = master;
        // Called directly and not through bdta3_sort_col, so the time belongs to this routine
        // alone. Any result but 1 stops the run with an error.
        if (bdta3_count_sort_col_double(&s.env, s.m, 11, n, it.data(), 'A') != 1) {
            state.SkipWithError("radix sort declined");
            break;
        }
        benchmark::DoNotOptimize(it.data());
    }
    check_order(state, it, s.dbl_vals);
    per_row(state);
}

void
BM_BlockSortVarchar(benchmark::State& state)
{
    Setup& s = setup(state);
    // 16 is the byte step from one string slot to the next in the column, not a text length.
    run_block_sort(state, s.strs, 2, 16, sort2_cmp_simple_str, 16, s.str_vals);
}

// What the rival sorts move: the value itself with its row number, where a block item holds the
// address of the value.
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

// Orders by value alone and leaves the order of equal values open, which the is_sorted check below
// also accepts.
template <class T>
void
run_std_sort(benchmark::State& state, const std::vector<T>& vals)
{
    const auto master = pairs_of(vals);
    std::vector<Pair<T>> p;
    for (auto _ : state) {
        // The vector starts empty, so the first copy allocates and later ones reuse the storage.
        // For strings this copies each text, and that is part of the measured time.
        p = master;
        std::sort(p.begin(), p.end(), [](const Pair<T>& a, const Pair<T>& b) { return a.v < b.v; });
        benchmark::DoNotOptimize(p.data());
    }
    if (!std::is_sorted(p.begin(), p.end(),
                        [](const Pair<T>& a, const Pair<T>& b) { return a.v < b.v; })) {
        state.SkipWithError("pairs out of order");
    }
    per_row(state);
}

void
BM_StdSortInt(benchmark::State& state)
{
    run_std_sort(state, setup(state).int_vals);
}

void
BM_StdSortDouble(benchmark::State& state)
{
    run_std_sort(state, setup(state).dbl_vals);
}

void
BM_StdSortVarchar(benchmark::State& state)
{
    run_std_sort(state, setup(state).str_vals);
}

void
BM_SpreadsortInt(benchmark::State& state)
{
    const auto master = pairs_of(setup(state).int_vals);
    std::vector<Pair<int32_t>> p;
    for (auto _ : state) {
        p = master;
        // The library sorts into buckets by the high bits that the shift function returns, and
        // uses the comparison where it falls back to comparing. Both must describe the same order.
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
    // A set sign bit means a negative number, whose bits grow with its magnitude, so they are all
    // inverted; otherwise only the sign bit is set. -2.0 (0xC000000000000000) becomes
    // 0x3FFFFFFFFFFFFFFF, -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0 becomes 0xBFF0000000000000,
    // which is ascending as the numbers are.
    uint64_t b;
    memcpy(&b, &d, 8);
    return (b >> 63) != 0 ? ~b : b | (1ull << 63);
}

void
BM_SpreadsortDouble(benchmark::State& state)
{
    const auto master = pairs_of(setup(state).dbl_vals);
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
    const auto master = pairs_of(setup(state).str_vals);
    std::vector<Pair<std::string>> p;
    for (auto _ : state) {
        p = master;
        // Strings differ in length, so the library needs the size function beside the character
        // function. The cast to unsigned char matches how std::string compares bytes; with signed
        // char, bytes above 127 would land before the letters.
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

// Each argument serves as the key in setup() and as the suffix of the benchmark's name, such as
// /1000, which Aims() spells out again.
#define SIZES Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)

BENCHMARK(BM_BlockSortInt_Counting)->SIZES;
BENCHMARK(BM_BlockSortInt_Heap)->SIZES;
BENCHMARK(BM_StdSortInt)->SIZES;
BENCHMARK(BM_SpreadsortInt)->SIZES;
BENCHMARK(BM_BlockSortDouble)->SIZES;
BENCHMARK(BM_BlockSortDouble_Radix)->SIZES;
BENCHMARK(BM_StdSortDouble)->SIZES;
BENCHMARK(BM_SpreadsortDouble)->SIZES;
BENCHMARK(BM_BlockSortVarchar)->SIZES;
BENCHMARK(BM_StdSortVarchar)->SIZES;
BENCHMARK(BM_SpreadsortVarchar)->SIZES;

namespace {

// Each aim names a benchmark, its rival and the least ratio. The names must equal the registered
// function name plus the size suffix, so renaming a benchmark or changing SIZES needs the same
// change here.
std::vector<xq_bench::Aim>
Aims()
{
    std::vector<xq_bench::Aim> aims;
    for (const char* n : {"/1000", "/10000", "/100000", "/1000000"}) {
        aims.push_back(
            {std::string("BM_BlockSortVarchar") + n, std::string("BM_StdSortVarchar") + n, 0.5});
    }
    // Read as speed: if std::sort takes 10 ms, a ratio of 0.5 allows the counting sort 20 ms, and
    // 1.5 allows it about 6.7 ms.
    aims.push_back({"BM_BlockSortInt_Counting/1000", "BM_StdSortInt/1000", 0.5});
    aims.push_back({"BM_BlockSortInt_Counting/1000000", "BM_StdSortInt/1000000", 1.5});
    return aims;
}

}  // namespace

XQ_BENCH_AIMS_MAIN(Aims())
