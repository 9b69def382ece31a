// Hexadecimal text in and out of binary columns over full 65,534-row columns of
// 64-byte values, in MB/s of binary bytes, each beside Boost.Algorithm's unhex and
// hex over the same values; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <boost/algorithm/hex.hpp>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Builds random binary values and their hex texts, then times the conversion in each direction,
// once by the column cast and once by Boost. Source columns only point at strings owned by the
// benchmark function, while target columns write into buffers owned by Env, rewound before each
// cast. All four benchmarks count the same binary bytes per iteration, so their rates compare
// directly. The reporter collects those rates by name, and main divides cast by Boost after the
// runs.
constexpr uint16_t kRows = 65534;
constexpr uint32_t kBytes = 64;

// Owns the memory object the columns come from and the buffers their values point into, so columns
// must not outlive it.
struct Env {
    xqenv env{};
    rt_memobj* m = nullptr;
    std::vector<std::vector<char>> spaces;
    Env()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 22, __FILE__, __LINE__);
    }
    ~Env() { rt_memobj_destroy(&env, m); }
    /* A string column whose own string space holds per_row bytes of every row, so a
     * call refills it from its start instead of taking memory-object blocks. */
    bdta3_col* column(uint16_t type, uint32_t per_row)
    {
        bdta3_col* c =
            &bdta3_create_with_col_data_ex(&env, m, 1, &type, kRows, __FILE__, __LINE__)->cols[0];
        memset(c->data->states, 1, kRows);
        c->all_not_null = 1;
        // Cells come first, then the text area. With per_row 0 there are cells alone, which suits
        // a source whose cells point elsewhere; 128 bytes per row make a text area of 8,388,352
        // bytes.
        spaces.emplace_back((size_t)kRows * (BDTA3_STR_CELL + per_row));
        c->data->values = spaces.back().data();
        c->data->space_start = c->data->space_used = kRows * BDTA3_STR_CELL;
        c->data->space_end = (uint32_t)spaces.back().size();
        return c;
    }
};

void
refill(bdta3_col* c)
{
    c->data->space_used = c->data->space_start;
}

std::vector<std::string>
make_values()
{
    // The fixed seed makes each call return the same values, so cast and Boost work on equal
    // input.
    std::mt19937_64 rng(87);
    std::vector<std::string> v(kRows, std::string(kBytes, '\0'));
    for (auto& s : v) {
        for (char& ch : s) {
            // Any byte can occur, zero included, so lengths must come from size() and not from a
            // search for a terminator.
            ch = (char)(rng() & 0xFF);
        }
    }
    return v;
}

std::vector<std::string>
make_texts(const std::vector<std::string>& values)
{
    std::vector<std::string> t;
    t.reserve(values.size());
    for (const auto& v : values) {
        std::string s;
        // Each byte becomes two uppercase digits, 0x1F giving 1F, so a 64-byte value yields 128
        // characters.
        boost::algorithm::hex(v.begin(), v.end(), std::back_inserter(s));
        t.push_back(s);
    }
    return t;
}

// The cells borrow the strings' memory. strs needs at least 65,534 entries and must stay alive and
// unchanged for as long as the column is read.
void
point_cells(bdta3_col* c, std::vector<std::string>& strs)
{
    for (uint32_t i = 0; i < kRows; i++) {
        bdta3_colstr* cell = (bdta3_colstr*)c->data->values + i;
        cell->len = (int32_t)strs[i].size();
        cell->n_blanks = 0;
        cell->data = strs[i].data();
    }
}

void
binary_bytes(benchmark::State& state)
{
    // Counts the binary side in both directions, 65,534 * 64 = 4,194,176 bytes per iteration, even
    // where the hex text is twice as long.
    state.SetBytesProcessed((int64_t)state.iterations() * kRows * kBytes);
}

void
BM_bcast_hex_varchar_to_varbinary(benchmark::State& state)
{
    Env e;
    auto texts = make_texts(make_values());
    bdta3_col* src = e.column(2, 0);
    point_cells(src, texts);
    // 128 digits decode to 64 bytes, so the target's space exactly fits the full column.
    bdta3_col* dst = e.column(18, kBytes);
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        refill(dst);
        benchmark::DoNotOptimize(bcast_hex_varchar_to_varbinary(&e.env, e.m, src, 32767, dst, kRows,
                                                                errs.data(), nullptr));
    }
    binary_bytes(state);
}
BENCHMARK(BM_bcast_hex_varchar_to_varbinary);

void
BM_boost_unhex(benchmark::State& state)
{
    auto texts = make_texts(make_values());
    std::vector<char> out((size_t)kRows * kBytes);
    for (auto _ : state) {
        char* at = out.data();
        for (const auto& t : texts) {
            // unhex returns the position behind its last byte, so the values are packed without
            // gaps. It throws on a bad digit or an odd length, neither of which make_texts
            // produces.
            at = boost::algorithm::unhex(t.begin(), t.end(), at);
        }
        benchmark::DoNotOptimize(out.data());
    }
    binary_bytes(state);
}
BENCHMARK(BM_boost_unhex);

void
BM_bcast_varbinary_to_hex_varchar(benchmark::State& state)
{
    Env e;
    auto values = make_values();
    bdta3_col* src = e.column(18, 0);
    point_cells(src, values);
    // Two digits per byte, so the target needs 128 bytes per row.
    bdta3_col* dst = e.column(2, 2 * kBytes);
    for (auto _ : state) {
        refill(dst);
        benchmark::DoNotOptimize(
            bcast_varbinary_to_hex_varchar(&e.env, e.m, src, 32767, dst, kRows, nullptr, nullptr));
    }
    binary_bytes(state);
}
BENCHMARK(BM_bcast_varbinary_to_hex_varchar);

void
BM_boost_hex(benchmark::State& state)
{
    auto values = make_values();
    std::vector<char> out((size_t)kRows * kBytes * 2);
    for (auto _ : state) {
        // Starting again at the front on each iteration keeps the writes within out, which holds
        // one full pass.
        char* at = out.data();
        for (const auto& v : values) {
            at = boost::algorithm::hex(v.begin(), v.end(), at);
        }
        benchmark::DoNotOptimize(out.data());
    }
    binary_bytes(state);
}
BENCHMARK(BM_boost_hex);

/* Keeps each run's bytes per second for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The counter exists for runs that called SetBytesProcessed; others are still printed but
        // get no entry in rate.
        for (const auto& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) {
                rate[r.benchmark_name()] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
};

}  // namespace

int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // Cast first, Boost second, spelled exactly as registered, because the names are the keys into
    // rate.
    const char* pairs[][2] = {{"BM_bcast_hex_varchar_to_varbinary", "BM_boost_unhex"},
                              {"BM_bcast_varbinary_to_hex_varchar", "BM_boost_hex"}};
    for (const auto& p : pairs) {
        auto a = rep.rate.find(p[0]), b = rep.rate.find(p[1]);
        // Either name may be absent when a filter was given on the command line; the pair is then
        // skipped.
        if (a != rep.rate.end() && b != rep.rate.end() && b->second > 0) {
            // MB here means 1,000,000 bytes, while the console table scales by 1024, so 1 GiB/s
            // there appears as 1074 MB/s here.
            printf("%s / %s: %.2fx (%.0f / %.0f MB/s)\n", p[0], p[1], a->second / b->second,
                   a->second / 1e6, b->second / 1e6);
        }
    }
    benchmark::Shutdown();
    return 0;
}
