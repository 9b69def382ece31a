/* Folds through the MPP hash map to mail sites (mpp_cfg_get_mal_site_arr_by_hash_map)
 * beside a plain gather of fold % 10000 from a std::vector<uint16_t>, the
 * memory-bound floor. 1M folds per iteration; items per second are folds. */
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "xq/cfg_mpp.h"

namespace {

// Both benchmarks turn the same 1,048,576 pseudo-random folds into 16-bit site numbers, one
// through a local table and one through the global MPP record. SetUpRecord must fill that record
// before the library call reads it, and the mails vector it points into must stay alive and
// unresized meanwhile.
constexpr uint32_t kFolds = 1u << 20;

std::vector<uint32_t>
MakeFolds()
{
    // The fixed seed gives both benchmarks, and every run, the same folds.
    std::mt19937 rng(42);
    std::vector<uint32_t> f(kFolds);
    for (uint32_t& x : f) {
        x = rng();
    }
    return f;
}

/* Eight EPs on eight mail sites, a cyclic map. */
void
SetUpRecord(std::vector<mal_cfg>& mails)
{
    struct mpp_cfg_sys* s = mpp_cfg_sys_get();
    memset(s, 0, sizeof *s);
    mails.assign(8, mal_cfg{});
    for (uint16_t i = 0; i < MPP_MAX_SITES; i++) {
        // After the memset a seqno of 0 would look like a real site, so every slot is first marked
        // as unused.
        s->site_arr[i].seqno = MPP_SEQNO_NONE;
    }
    for (uint16_t i = 0; i < 8; i++) {
        // The mail numbers run backwards, site 0 having 7 and site 7 having 0, so a site's own
        // number and its mail number always differ.
        mails[i].seqno = (uint16_t)(7 - i);
        s->site_arr[i].seqno = i;
        s->site_arr[i].mal = &mails[i];
        s->pos_arr[i] = i;
    }
    s->n_site = 8;
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        s->hash_map[k] = (uint16_t)(k % 8);
    }
}

void
BM_vector_gather(benchmark::State& state)
{
    std::vector<uint32_t> folds = MakeFolds();
    std::vector<uint16_t> table(MPP_MAP_SIZE);
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        table[k] = (uint16_t)(k % 8);
    }
    std::vector<uint16_t> out(kFolds);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFolds; i++) {
            // A fold of 20013 leaves 13, and slot 13 of the cyclic table holds 5.
            out[i] = table[folds[i] % MPP_MAP_SIZE];
        }
        benchmark::DoNotOptimize(out.data());
        // Forces the stores into out to count as visible, so they cannot be removed or merged
        // across iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kFolds);
}
BENCHMARK(BM_vector_gather);

void
BM_mpp_mal_site_arr_by_hash_map(benchmark::State& state)
{
    std::vector<mal_cfg> mails;
    SetUpRecord(mails);
    std::vector<uint32_t> folds = MakeFolds();
    std::vector<uint16_t> out(kFolds);
    for (auto _ : state) {
        mpp_cfg_get_mal_site_arr_by_hash_map(0, kFolds, folds.data(), out.data(), 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kFolds);
}
BENCHMARK(BM_mpp_mal_site_arr_by_hash_map);

}  // namespace
