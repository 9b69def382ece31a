// Routing of good rows on one thread, in rows per second, each beside its anchor:
// hash routing of 1 M INT and VARCHAR(20) keys beside XXH32 over the same keys
// (aim: at least 0.3 of it), and range routing over 1,000 bounds beside
// std::upper_bound over the bound values (reported) and the partition lookup alone
// (aim: at least 0.8 of it). Each routing's endpoints are checked once after its
// timed loop: hash routing against the column's own fold looked up in the map,
// range routing against the partition lookup and the bound search. The ratios of
// the medians of the repetitions are printed after the runs.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <xxhash.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "fldr/fldr_route.h"
#include "xq/bfd.h"
#include "xq/nstr.h"

namespace {

// Times the choice of a target node for each row, by hash and by range, and compares the results
// with simpler ways of reaching a node. Key generators use fixed seeds, so a routine and its
// anchor see the same keys, and the block builders copy those keys into column 0 of a block in one
// shared pool. HashDist describes the distribution to the router, which writes one endpoint per
// row into eps. After the timed loop, the routing and partition lookup benchmarks compare eps with
// an answer worked out separately.
constexpr uint32_t kRows = 1000000;
constexpr uint32_t kRangeRows = 200000;
constexpr uint32_t kBounds = 1000;

// Ties library setup and teardown to one object's lifetime; as a static in bench_mem it is torn
// down at program exit.
struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

rt_memobj*
bench_mem()
{
    // Statics in a function are initialized once, in order, on the first call. The loader
    // therefore has to stay above the pool, whose creation needs the environment.
    static Loader loader;
    static rt_memobj* mem = rt_memobj_mem2_pool_create_low(
        fldr_get_env(), "bench", nullptr, 1 << 24, 1 << 24, 0, 0, 0, nullptr, __FILE__, __LINE__);
    return mem;
}

std::vector<int32_t>
int_keys(uint32_t n, uint32_t seed, int32_t range)
{
    std::mt19937 gen(seed);
    std::vector<int32_t> v(n);
    for (auto& x : v) {
        // The remainder is taken unsigned, so keys run from 0 to range - 1 and are never negative.
        x = static_cast<int32_t>(gen() % static_cast<uint32_t>(range));
    }
    return v;
}

std::vector<std::string>
str_keys(uint32_t n)
{
    std::mt19937 gen(9);
    std::vector<std::string> v(n);
    for (auto& s : v) {
        // Lengths run from 5 to 20, which keeps the longest key within 20 characters.
        const size_t len = 5 + gen() % 16;
        for (size_t i = 0; i < len; i++) {
            s.push_back(static_cast<char>('a' + gen() % 26));
        }
    }
    return v;
}

bdta3*
int_block(const std::vector<int32_t>& keys, uint16_t extra_cols)
{
    // Parentheses matter here: they make 1 + extra_cols entries of value 7, where braces would
    // list two elements. Only column 0 is filled below.
    std::vector<uint16_t> types(1 + extra_cols, 7);
    bdta3* b = bdta3_create_with_col_data_ex(
        fldr_get_env(), bench_mem(), static_cast<uint16_t>(types.size()), types.data(),
        static_cast<uint32_t>(keys.size()), __FILE__, __LINE__);
    for (uint32_t r = 0; r < keys.size(); r++) {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.i.state = DOP_STATE_VALUE;
        d.i.value = keys[r];
        bdta3_put_fld_data(fldr_get_env(), b, &d, bench_mem(), r, 0);
    }
    // The creation call got the row count as a size; n_rows is set once the rows are in, and
    // hash_answer later relies on it.
    b->n_rows = static_cast<uint32_t>(keys.size());
    return b;
}

bdta3*
str_block(const std::vector<std::string>& keys)
{
    const uint16_t type = 2;
    bdta3* b =
        bdta3_create_with_col_data_ex(fldr_get_env(), bench_mem(), 1, &type,
                                      static_cast<uint32_t>(keys.size()), __FILE__, __LINE__);
    for (uint32_t r = 0; r < keys.size(); r++) {
        dop_data d;
        memset(&d, 0, sizeof d);
        // The memset left data null, so it is pointed at the value's own buffer before the assign
        // call.
        d.s.data = d.s.buf;
        nstr_assign_fast_with_blank(&d.s, static_cast<uint32_t>(keys[r].size()), 0, keys[r].data());
        bdta3_put_fld_data(fldr_get_env(), b, &d, bench_mem(), r, 0);
    }
    b->n_rows = static_cast<uint32_t>(keys.size());
    return b;
}

// Distribution by one key column, number 0, over 8 sites. The info member points at map and key
// inside this same object, so a copy would still refer to the original's arrays; keep it in place
// while info is in use.
struct HashDist {
    fldr_mpp_info info{};
    int16_t map[1024];
    int16_t key = 0;
    HashDist()
    {
        info.dist_kind = 2;
        info.n_sites = 8;
        for (int i = 0; i < 1024; i++) {
            // Sites repeat 0 to 7 along the map, so each one owns 128 of the 1024 slots.
            map[i] = static_cast<int16_t>(i % 8);
        }
        info.hash_map = map;
        info.hash_map_size = 1024;
        info.keys = &key;
        info.n_keys = 1;
    }
};

// Lists every row number from 0 to n - 1, so the router is given the whole block as good rows.
std::vector<uint32_t>
all_rows(uint32_t n)
{
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; i++) {
        v[i] = i;
    }
    return v;
}

// The endpoints of hash routing by key column 0 of blk, folded whole by its type's
// fold and looked up in the map (empty when the type has no fold).
std::vector<uint16_t>
hash_answer(bdta3* blk, const HashDist& d)
{
    std::vector<uint32_t> folds(blk->n_rows);
    bfd_fold_fun fun = bfd_get_fold_fun(fldr_get_env(), static_cast<uint16_t>(blk->types[0]), 0);
    // A failed fold also returns an empty list. That can never equal the filled eps of a run, so
    // check_eps reports it as an error.
    if (fun == nullptr || fun(fldr_get_env(), &blk->cols[0], blk->n_rows, folds.data()) < 0) {
        return {};
    }
    std::vector<uint16_t> eps(blk->n_rows);
    for (uint32_t r = 0; r < blk->n_rows; r++) {
        // A fold of 9999 leaves 783 after division by 1024, and map[783] holds 783 % 8 = 7.
        eps[r] = static_cast<uint16_t>(d.map[folds[r] % d.info.hash_map_size]);
    }
    return eps;
}

void
check_eps(benchmark::State& state, const std::vector<uint16_t>& eps,
          const std::vector<uint16_t>& want, const char* what)
{
    // Compares size as well as content, and marks the run as failed instead of ending the program.
    if (eps != want) {
        state.SkipWithError(what);
    }
}

void
BM_RouteHashInt(benchmark::State& state)
{
    // The benchmark library may call this function several times to settle the iteration count and
    // for repetitions. The statics make the million-row input once for all those calls.
    static bdta3* blk = int_block(int_keys(kRows, 1, 1 << 30), 0);
    static HashDist d;
    static std::vector<uint32_t> good = all_rows(kRows);
    std::vector<uint16_t> eps(kRows);
    for (auto _ : state) {
        int32_t single = 0;
        fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, blk, good.data(), kRows, eps.data(), 0, &single,
                                  nullptr);
        benchmark::DoNotOptimize(eps.data());
    }
    check_eps(state, eps, hash_answer(blk, d), "hash routing differs from the key's fold");
    // Widened to 64 bits before multiplying, since about 4,295 passes of a million rows would
    // already overflow 32 bits.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void
BM_Xxh32Int(benchmark::State& state)
{
    static std::vector<int32_t> keys = int_keys(kRows, 1, 1 << 30);
    std::vector<uint16_t> eps(kRows);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kRows; r++) {
            // Reduces the hash by arithmetic to the value the map would give, as map[i] is i % 8.
            // The anchor thus pays for the hash and two remainders, without a table read.
            eps[r] = static_cast<uint16_t>(XXH32(&keys[r], 4, 0) % 1024 % 8);
        }
        benchmark::DoNotOptimize(eps.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void
BM_RouteHashVarchar(benchmark::State& state)
{
    static bdta3* blk = str_block(str_keys(kRows));
    static HashDist d;
    static std::vector<uint32_t> good = all_rows(kRows);
    std::vector<uint16_t> eps(kRows);
    for (auto _ : state) {
        int32_t single = 0;
        fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, blk, good.data(), kRows, eps.data(), 0, &single,
                                  nullptr);
        benchmark::DoNotOptimize(eps.data());
    }
    check_eps(state, eps, hash_answer(blk, d), "hash routing differs from the key's fold");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void
BM_Xxh32Varchar(benchmark::State& state)
{
    // The generator's seed is fixed, so these are the strings that BM_RouteHashVarchar has in its
    // block.
    static std::vector<std::string> keys = str_keys(kRows);
    std::vector<uint16_t> eps(kRows);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kRows; r++) {
            eps[r] = static_cast<uint16_t>(XXH32(keys[r].data(), keys[r].size(), 0) % 1024 % 8);
        }
        benchmark::DoNotOptimize(eps.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

// Bounds 1000, 2000, ... with node numbers 0..7.
std::vector<int32_t>
bound_values()
{
    std::vector<int32_t> v(kBounds);
    for (uint32_t i = 0; i < kBounds; i++) {
        v[i] = static_cast<int32_t>((i + 1) * 1000);
    }
    return v;
}

// Builds one row per bound: the bound value in column 0, its node r % 8 in column 1 and zero in
// column 2. Rows follow bound_values, so they are in ascending order.
bdta3*
bound_block()
{
    const std::vector<int32_t> v = bound_values();
    const uint16_t types[3] = {7, 7, 7};
    bdta3* b = bdta3_create_with_col_data_ex(fldr_get_env(), bench_mem(), 3, types, kBounds,
                                             __FILE__, __LINE__);
    for (uint32_t r = 0; r < kBounds; r++) {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.i.state = DOP_STATE_VALUE;
        d.i.value = v[r];
        bdta3_put_fld_data(fldr_get_env(), b, &d, bench_mem(), r, 0);
        d.i.value = static_cast<int32_t>(r % 8);
        bdta3_put_fld_data(fldr_get_env(), b, &d, bench_mem(), r, 1);
        d.i.value = 0;
        bdta3_put_fld_data(fldr_get_env(), b, &d, bench_mem(), r, 2);
    }
    b->n_rows = kBounds;
    return b;
}

const std::vector<int32_t>&
range_keys()
{
    static std::vector<int32_t> k = int_keys(kRangeRows, 3, static_cast<int32_t>(kBounds * 1000));
    // Keys stay between 0 and 999,999, below the last bound of 1,000,000, so every key has a bound
    // above it. The list is shared by all the range benchmarks.
    return k;
}

// The node of each range key by the partition lookup of one key at a time.
void
lookup_nodes(bdta3* bounds, const std::vector<int32_t>& keys, uint16_t* eps)
{
    dop_data op;
    memset(&op, 0, sizeof op);
    // The lookup takes an array of operand pointers. One operand is reused for all keys, with its
    // state and value set again before each call.
    dop_data* ops[1] = {&op};
    for (uint32_t r = 0; r < keys.size(); r++) {
        op.i.state = DOP_STATE_VALUE;
        op.i.value = keys[r];
        int16_t node = 0;
        tuple4_calc_list_and_range_ep_seqno(fldr_get_env(), 1, ops, bounds, &node, 0, 1);
        eps[r] = static_cast<uint16_t>(node);
    }
}

// The node of each range key from the bounds: bound i (the first above the key)
// holds node i % 8.
void
bound_nodes(const std::vector<int32_t>& v, const std::vector<int32_t>& keys, uint16_t* eps)
{
    for (uint32_t r = 0; r < keys.size(); r++) {
        // A key equal to a bound belongs to the next one: 999 gives index 0, 1000 gives index 1.
        // Key 12,345 gives index 12 and so node 4.
        eps[r] =
            static_cast<uint16_t>((std::upper_bound(v.begin(), v.end(), keys[r]) - v.begin()) % 8);
    }
}

std::vector<uint16_t>
range_answer()
{
    std::vector<uint16_t> eps(kRangeRows);
    bound_nodes(bound_values(), range_keys(), eps.data());
    return eps;
}

void
BM_RouteRange(benchmark::State& state)
{
    static bdta3* blk = int_block(range_keys(), 0);
    static bdta3* bounds = bound_block();
    static std::vector<uint32_t> good = all_rows(kRangeRows);
    HashDist d;
    // Reuses HashDist for its key column setting, then switches the kind from 2 to 3 and attaches
    // the bounds. The object is local, so the hash benchmarks' own copies keep kind 2.
    d.info.dist_kind = 3;
    d.info.range_block = bounds;
    std::vector<uint16_t> eps(kRangeRows);
    for (auto _ : state) {
        int32_t single = 0;
        fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, blk, good.data(), kRangeRows, eps.data(), 0,
                                  &single, nullptr);
        benchmark::DoNotOptimize(eps.data());
    }
    check_eps(state, eps, range_answer(), "range routing differs from the bounds");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRangeRows);
}

void
BM_PartitionLookup(benchmark::State& state)
{
    static bdta3* bounds = bound_block();
    const std::vector<int32_t>& keys = range_keys();
    std::vector<uint16_t> eps(kRangeRows);
    for (auto _ : state) {
        lookup_nodes(bounds, keys, eps.data());
        benchmark::DoNotOptimize(eps.data());
    }
    // Checks the lookup against the bound search, the same answer BM_RouteRange is held to, so
    // both are known to agree on these keys.
    check_eps(state, eps, range_answer(), "the partition lookup differs from the bounds");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRangeRows);
}

// Has no check after the loop because range_answer calls the same bound_nodes; comparing them
// would test the function against itself.
void
BM_UpperBound(benchmark::State& state)
{
    static const std::vector<int32_t> v = bound_values();
    const std::vector<int32_t>& keys = range_keys();
    std::vector<uint16_t> eps(kRangeRows);
    for (auto _ : state) {
        bound_nodes(v, keys, eps.data());
        benchmark::DoNotOptimize(eps.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRangeRows);
}

}  // namespace

// The list at the end refers to these benchmarks by name as strings, so a renamed function must be
// changed there too.
BENCHMARK(BM_RouteHashInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xxh32Int)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteHashVarchar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xxh32Varchar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartitionLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperBound)->Unit(benchmark::kMillisecond);

// Each routine and its anchor route the same rows, so the ratio of their median
// times is the ratio of their rows per second.
XQ_BENCH_AIMS_MAIN({{"BM_RouteHashInt", "BM_Xxh32Int", 0.3},
                    {"BM_RouteHashVarchar", "BM_Xxh32Varchar", 0.3},
                    {"BM_RouteRange", "BM_PartitionLookup", 0.8},
                    {"BM_RouteRange", "BM_UpperBound", 0}})
