// The compression wrapper beside direct zlib and snappy calls on message sizes
// from 1 KiB to 1 MiB (the wrapper should stay within 2 % of the direct calls).
#include <benchmark/benchmark.h>
#include <snappy-c.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "xq/cpr.h"

namespace {

// A message-like payload: repeated SQL text with varying numbers, compressible
// about as much as typical result rows.
std::vector<uint8_t>
payload(size_t n)
{
    std::vector<uint8_t> b(n);
    const char* row = "INSERT INTO orders VALUES (";
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        b[i] = (i % 40) < 27 ? static_cast<uint8_t>(row[i % 40])
                             : static_cast<uint8_t>('0' + (x >> 16) % 10);
    }
    return b;
}

void
ensure_loaded(benchmark::State& state)
{
    if (cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY) != 0) {
        state.SkipWithError("zlib or snappy not loadable");
    }
}

void
BM_cpr_compress(benchmark::State& state)
{
    ensure_loaded(state);
    auto src = payload(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> dst(compressBound(src.size()));
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(dst.size());
        benchmark::DoNotOptimize(
            cpr_compress(dst.data(), &len, src.data(), static_cast<uint32_t>(src.size()), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void
BM_zlib_compress(benchmark::State& state)
{
    auto src = payload(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> dst(compressBound(src.size()));
    for (auto _ : state) {
        uLongf len = dst.size();
        benchmark::DoNotOptimize(compress(dst.data(), &len, src.data(), src.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

std::vector<uint8_t>
zlib_packed(const std::vector<uint8_t>& src)
{
    std::vector<uint8_t> z(compressBound(src.size()));
    uLongf len = z.size();
    compress(z.data(), &len, src.data(), src.size());
    z.resize(len);
    return z;
}

void
BM_cpr_uncompress(benchmark::State& state)
{
    ensure_loaded(state);
    auto src = payload(static_cast<size_t>(state.range(0)));
    auto z = zlib_packed(src);
    std::vector<uint8_t> out(src.size());
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(
            cpr_uncompress(out.data(), &len, z.data(), static_cast<uint32_t>(z.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void
BM_zlib_uncompress(benchmark::State& state)
{
    auto src = payload(static_cast<size_t>(state.range(0)));
    auto z = zlib_packed(src);
    std::vector<uint8_t> out(src.size());
    for (auto _ : state) {
        uLongf len = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &len, z.data(), z.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void
BM_cpr_snpy_compress(benchmark::State& state)
{
    ensure_loaded(state);
    auto src = payload(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> dst(snappy_max_compressed_length(src.size()));
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(dst.size());
        benchmark::DoNotOptimize(cpr_snpy_compress(src.data(), static_cast<uint32_t>(src.size()),
                                                   dst.data(), &len, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void
BM_snappy_compress(benchmark::State& state)
{
    auto src = payload(static_cast<size_t>(state.range(0)));
    std::vector<char> dst(snappy_max_compressed_length(src.size()));
    for (auto _ : state) {
        size_t len = dst.size();
        benchmark::DoNotOptimize(snappy_compress(reinterpret_cast<const char*>(src.data()),
                                                 src.size(), dst.data(), &len));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

std::vector<char>
snappy_packed(const std::vector<uint8_t>& src)
{
    std::vector<char> s(snappy_max_compressed_length(src.size()));
    size_t len = s.size();
    snappy_compress(reinterpret_cast<const char*>(src.data()), src.size(), s.data(), &len);
    s.resize(len);
    return s;
}

void
BM_cpr_snpy_uncompress(benchmark::State& state)
{
    ensure_loaded(state);
    auto src = payload(static_cast<size_t>(state.range(0)));
    auto s = snappy_packed(src);
    std::vector<uint8_t> out(src.size());
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(
            cpr_snpy_uncompress(s.data(), static_cast<uint32_t>(s.size()), out.data(), &len));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void
BM_snappy_uncompress(benchmark::State& state)
{
    auto src = payload(static_cast<size_t>(state.range(0)));
    auto s = snappy_packed(src);
    std::vector<char> out(src.size());
    for (auto _ : state) {
        size_t len = out.size();
        benchmark::DoNotOptimize(snappy_uncompress(s.data(), s.size(), out.data(), &len));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_cpr_compress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_zlib_compress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_cpr_uncompress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_zlib_uncompress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_cpr_snpy_compress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_snappy_compress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_cpr_snpy_uncompress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_snappy_uncompress)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
