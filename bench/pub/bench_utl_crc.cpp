// utl_calc_crc32 beside zlib's crc32 over the same random bytes; each size checks
// once, before its timed loop, that both give the same CRC.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "xq/utl.h"

namespace {

std::vector<uint8_t>
random_bytes(size_t n)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = (uint8_t)rng();
    }
    return v;
}

void
BM_utl_calc_crc32(benchmark::State& state)
{
    auto buf = random_bytes((size_t)state.range(0));
    // The routine must give the anchor's CRC of the same bytes.
    if (utl_calc_crc32(buf.data(), buf.size()) !=
        (uint32_t)crc32(0, buf.data(), (uInt)buf.size())) {
        state.SkipWithError("CRC differs from zlib's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(utl_calc_crc32(buf.data(), buf.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_utl_calc_crc32)->RangeMultiplier(8)->Range(64, 1 << 20);

// Anchor: zlib's crc32 over the same bytes, the library as Debian packages it
// (zlib1g 1.2.13: its portable table-driven CRC, built without a carry-less
// multiply path), the crc32 a program on this system links.
void
BM_zlib_crc32(benchmark::State& state)
{
    auto buf = random_bytes((size_t)state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, buf.data(), (uInt)buf.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_zlib_crc32)->RangeMultiplier(8)->Range(64, 1 << 20);

}  // namespace

namespace {

/* The ratios to zlib by size, from the medians of the repetitions; no aim is set
 * (0). The main serves every benchmark of this program. */
std::vector<xq_bench::Aim>
Aims()
{
    std::vector<xq_bench::Aim> aims;
    for (int64_t n = 64; n <= (1 << 20); n *= 8) {
        const std::string arg = "/" + std::to_string(n);
        aims.push_back({"BM_utl_calc_crc32" + arg, "BM_zlib_crc32" + arg, 0});
    }
    return aims;
}

}  // namespace

XQ_BENCH_AIMS_MAIN(Aims())
