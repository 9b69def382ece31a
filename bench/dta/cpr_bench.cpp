/* ASCII packing of 20- to 200-byte texts beside snappy::RawCompress of the same
 * texts: bytes per second of input and output bytes per input byte. */
#include <benchmark/benchmark.h>
#include <snappy.h>

#include <random>
#include <string>
#include <vector>

#include "xq/dta_cpr.h"

namespace {

/* Texts of the alphabet a packed column holds: words, digits, a little punctuation. */
std::vector<std::string>
texts(size_t len)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789.,-";
    std::mt19937 rng(11);
    std::vector<std::string> v(64);
    for (auto& t : v) {
        for (size_t i = 0; i < len; i++) {
            t.push_back(kChars[rng() % (sizeof kChars - 1)]);
        }
    }
    return v;
}

void
BM_dta_compress_ascii(benchmark::State& st)
{
    auto v = texts((size_t)st.range(0));
    std::vector<uint8_t> out((size_t)st.range(0) * 3);
    uint64_t in = 0, produced = 0;
    size_t k = 0;
    for (auto _ : st) {
        const std::string& t = v[k++ % v.size()];
        uint32_t n = 0;
        dta_compress_ascii((const uint8_t*)t.data(), (uint32_t)t.size(), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
        in += t.size();
        produced += n;
    }
    st.SetBytesProcessed((int64_t)in);
    st.counters["out_per_in"] = in == 0 ? 0 : (double)produced / (double)in;
}
BENCHMARK(BM_dta_compress_ascii)->Arg(20)->Arg(80)->Arg(200);

void
BM_snappy_raw_compress(benchmark::State& st)
{
    auto v = texts((size_t)st.range(0));
    std::vector<char> out(snappy::MaxCompressedLength((size_t)st.range(0)));
    uint64_t in = 0, produced = 0;
    size_t k = 0;
    for (auto _ : st) {
        const std::string& t = v[k++ % v.size()];
        size_t n = 0;
        snappy::RawCompress(t.data(), t.size(), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
        in += t.size();
        produced += n;
    }
    st.SetBytesProcessed((int64_t)in);
    st.counters["out_per_in"] = in == 0 ? 0 : (double)produced / (double)in;
}
BENCHMARK(BM_snappy_raw_compress)->Arg(20)->Arg(80)->Arg(200);

}  // namespace
