// Execute lookup with three bound parameters in a cache of 10^3 to 10^5 results,
// beside a std::unordered_map<std::string, ...>::find under a std::mutex keyed by the
// same texts and values; each side's last answer is checked after its timed loop.
// The aim, printed last: the lookup at least 0.8x the map at every size.
#include <benchmark/benchmark.h>
#include <string.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../support/bench_aims.h"
#include "vexa/vexa_con_int.h"
#include "xqvexa.h"

namespace {

constexpr int kSqls = 100;

struct Key {
    std::string sql;
    int32_t v[3];
};

// Entries share kSqls texts and differ by their values: 1000 results make 100 texts with ten value
// sets each. Entry 250 asks table T50 with 250, 1750 and 3250.
std::vector<Key>
keys(int64_t results)
{
    std::vector<Key> k;
    for (int i = 0; i < results; i++) {
        k.push_back({"SELECT C1, C2 FROM T" + std::to_string(i % kSqls) +
                         " WHERE A = ? AND B = ? AND C = ?",
                     {i, i * 7, i * 13}});
    }
    return k;
}

// The parameters point into k and copy nothing, so k must outlive every use of p.
void
fill(vexa_cr_param* p, const Key& k)
{
    for (int j = 0; j < 3; j++) {
        p[j] = {4, 4, 4, reinterpret_cast<uint8_t*>(const_cast<int32_t*>(&k.v[j]))};
    }
}

// The NULs keep neighbouring names from running together. They are added as characters because
// appending the literal "\0" would add nothing. The values need no separator, being always the
// last 12 bytes.
std::string
map_key(const Key& k)
{
    std::string s = "SVR1";
    s += '\0';
    s += "SYSDBA";
    s += '\0';
    s += "U1";
    s += '\0';
    s += k.sql;
    s.append(reinterpret_cast<const char*>(k.v), sizeof(k.v));
    return s;
}

void
BM_RsCacheLookup3(benchmark::State& state)
{
    vexa_init();
    vexa_rs_cache_info cache;
    vexa_init_rs_cache_info(&cache, 1024, 0);
    std::vector<Key> ks = keys(state.range(0));
    for (const Key& k : ks) {
        vexa_cr_param p[3];
        fill(p, k);
        vexa_cr_node* n = vexa_gen_cr_node(
            vexa_gen_sql_info_node_low("SVR1", "SYSDBA", "U1", k.sql.c_str(), p, 3), 0);
        uint8_t row[64] = {};
        vexa_cr_node_set_data(n, row, sizeof(row), 1);
        vexa_add_cr_node(&cache, n);
    }
    size_t i = 0;
    vexa_cr_node* hit = nullptr;
    const Key* last = nullptr;
    for (auto _ : state) {
        // Walks the keys in the order they were added and starts over at the end.
        const Key& k = ks[i++ % ks.size()];
        vexa_cr_param p[3];
        // Filling the parameters is timed, as building the key string is on the map's side.
        fill(p, k);
        uint8_t refresh = 0;
        hit = vexa_chk_cr_node_exists_low(&cache, "SVR1", "SYSDBA", "U1", k.sql.c_str(), p, 3,
                                          &refresh);
        benchmark::DoNotOptimize(hit);
        // Every lookup is paired with one release, so references do not pile up over the
        // iterations.
        vexa_dec_cr_ref(&cache, hit, 0);
        last = &k;
    }
    // The third value, i * 13, differs for every entry, so matching text and value identify the
    // one asked for. The node is read here, so this must stay ahead of freeing the cache.
    if (hit == nullptr || last == nullptr || hit->sql_info->sql != last->sql ||
        memcmp(hit->sql_info->params[2].val, &last->v[2], 4) != 0) {
        state.SkipWithError("lookup missed");
    }
    vexa_free_cached_rs_low(&cache);
    vexa_deinit();
}

void
BM_UnorderedMapFind3(benchmark::State& state)
{
    std::unordered_map<std::string, std::vector<uint8_t>> map;
    std::mutex mutex;
    std::vector<Key> ks = keys(state.range(0));
    for (const Key& k : ks) {
        map.emplace(map_key(k), std::vector<uint8_t>(64));
    }
    size_t i = 0;
    bool found = true;
    for (auto _ : state) {
        const Key& k = ks[i++ % ks.size()];
        // The key is built before the lock is taken, so the mutex covers only the find and the
        // check of its result.
        std::string key = map_key(k);
        std::lock_guard<std::mutex> g(mutex);
        auto it = map.find(key);
        benchmark::DoNotOptimize(it);
        found = it != map.end();
    }
    if (!found) {
        state.SkipWithError("find missed");
    }
}

// Both benchmarks must run the same sizes, and the suffixes in Aims() must follow any change: a
// name with no result is left out of the printed ratios.
#define SIZES Arg(1000)->Arg(10000)->Arg(100000)

BENCHMARK(BM_RsCacheLookup3)->SIZES;
BENCHMARK(BM_UnorderedMapFind3)->SIZES;

std::vector<xq_bench::Aim>
Aims()
{
    std::vector<xq_bench::Aim> aims;
    for (const char* n : {"/1000", "/10000", "/100000"}) {
        // The ratio is map time over lookup time: 100 ns against 125 ns gives 0.80, which just
        // meets the aim.
        aims.push_back(
            {std::string("BM_RsCacheLookup3") + n, std::string("BM_UnorderedMapFind3") + n, 0.8});
    }
    return aims;
}

}  // namespace

XQ_BENCH_AIMS_MAIN(Aims())
