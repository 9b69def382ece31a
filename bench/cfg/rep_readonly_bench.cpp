/* rep_sys_tab_is_readonly with 10,000 maps (the host asks it on every write to a
 * table) beside std::unordered_map<int32_t, ...> doing the same lookup (the
 * anchor). Figures are ns per question. */
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "xq/cfg_fam.h"
#include "xq/cfg_rep.h"

namespace {

// SetUp builds the library's replication maps once, and the anchor fills a multimap with the same
// table ids, schema ids and modes. Both benchmarks then cycle through the same 4096 table ids from
// Tables, and the anchor repeats the decision by hand.
constexpr int kMaps = 10000;

struct Ref {
    int32_t dst_sch_id;
    int32_t readonly_mode;
};

std::vector<int32_t>
Tables()
{
    std::mt19937 rng(3);
    std::vector<int32_t> v(4096);
    for (int32_t& t : v) {
        // Ids run from 1000 to 20999 while mapped tables are the even ones, so about half of the
        // questions find no map.
        t = (int32_t)(1000 + rng() % 20000);
    }
    return v;
}

bool
SetUp()
{
    static bool done = false;
    if (done) {
        return true;
    }
    mal_cfg_sys_pre_init();
    if (rep_sys_cfg_init(nullptr) != 0) {
        return false;
    }
    char name[] = "NODE_A";
    if (rep_sys_add_slave_low(1, name, 0) != 0) {
        return false;
    }
    for (int i = 0; i < kMaps; i++) {
        // Map 5 covers table 1010 with schema 5 and mode 1; odd maps are the read-only ones.
        rep_tab_map* m = rep_s_tab_map_create(1, 0, "S", i, i % 8, 1000 + 2 * i, i % 2);
        if (rep_sys_add_tab_map_low(m) != 0) {
            return false;
        }
    }
    // Switched on once all maps are in; done follows last, so a partial build is never taken for a
    // finished one.
    rep_sys_get()->readonly_check = 1;
    done = true;
    return true;
}

void
BM_unordered_map_readonly(benchmark::State& state)
{
    std::unordered_multimap<int32_t, Ref> m;
    for (int i = 0; i < kMaps; i++) {
        m.emplace(1000 + 2 * i, Ref{i % 8, i % 2});
    }
    std::vector<int32_t> tabs = Tables();
    size_t k = 0;
    for (auto _ : state) {
        // The mask replaces a modulo and works because Tables returns 4096 entries, a power of
        // two.
        int32_t tab = tabs[k++ & 4095];
        int32_t ro = 0;
        auto range = m.equal_range(tab);
        for (auto it = range.first; it != range.second && !ro; ++it) {
            ro = it->second.readonly_mode == 1;
        }
        if (!ro) {
            // Without a read-only hit, entries under key -1 are tried for schema 3 or -1. No such
            // entry is stored, so table 1004, whose mode is 0, pays for a second, empty search.
            auto any = m.equal_range(-1);
            for (auto it = any.first; it != any.second && !ro; ++it) {
                ro = it->second.readonly_mode == 1 &&
                     (it->second.dst_sch_id == 3 || it->second.dst_sch_id == -1);
            }
        }
        benchmark::DoNotOptimize(ro);
    }
}
BENCHMARK(BM_unordered_map_readonly);

void
BM_rep_sys_tab_is_readonly(benchmark::State& state)
{
    if (!SetUp()) {
        state.SkipWithError("model not built");
        return;
    }
    std::vector<int32_t> tabs = Tables();
    size_t k = 0;
    for (auto _ : state) {
        // Schema 3 is the one the anchor tests for.
        benchmark::DoNotOptimize(rep_sys_tab_is_readonly(tabs[k++ & 4095], 3));
    }
}
BENCHMARK(BM_rep_sys_tab_is_readonly);

}  // namespace
