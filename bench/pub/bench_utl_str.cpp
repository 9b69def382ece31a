/*
 * Times a case-insensitive string comparison beside strcasecmp over one small set of words. Both
 * benchmarks build the same pairs before their loops and compare every pair once per iteration, so
 * items per second counts comparisons, not bytes.
 */
#include <benchmark/benchmark.h>
#include <strings.h>

#include <string>
#include <vector>

#include "xq/utl.h"

namespace {

/* Pairs equal but for case, as keyword and option lookups compare them. */
std::vector<std::pair<std::string, std::string>>
make_pairs()
{
    // Lengths run from one character to a long option name. Three words are already in lower case,
    // so their pairs are identical byte for byte; the other four need folding.
    const char* words[] = {"SELECT",
                           "connection_timeout",
                           "LIBSSL_LOAD_PATH",
                           "Compress_Msg",
                           "xq_svc.conf",
                           "a",
                           "ENABLE_RS_CACHE_AND_SOMETHING_LONGER"};
    std::vector<std::pair<std::string, std::string>> v;
    for (const char* w : words) {
        std::string lower(w);
        for (auto& c : lower) {
            c = (char)xqlower(c);
        }
        v.emplace_back(w, lower);
    }
    return v;
}

// Since every pair is equal, no comparison can stop early at a difference: each one runs to the
// terminating zero.
void
BM_xq_stricmp(benchmark::State& state)
{
    auto pairs = make_pairs();
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            benchmark::DoNotOptimize(xq_stricmp(a.c_str(), b.c_str()));
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)pairs.size());
}
BENCHMARK(BM_xq_stricmp);

// Anchor: the C library's strcasecmp on the same pairs.
void
BM_strcasecmp(benchmark::State& state)
{
    auto pairs = make_pairs();
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            benchmark::DoNotOptimize(strcasecmp(a.c_str(), b.c_str()));
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)pairs.size());
}
BENCHMARK(BM_strcasecmp);

}  // namespace
