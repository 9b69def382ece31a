// Text forms of C values beside their anchors: doubles in the shortest form
// against std::to_chars and in "%g" form against snprintf (ns per value), binary
// to hexadecimal against OpenSSL's OPENSSL_buf2hexstr (MB/s), and NUMERIC text in
// both directions (ns per value, no anchor).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdio.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vexa/vexa_pub_int.h"

namespace {

// A power of two, so the modulo in the timed loops can compile to a mask and adds little to the
// time per value.
constexpr size_t kValues = 1024;
constexpr size_t kBinSize = 64 * 1024;

// The seed is fixed, so each benchmark that calls this gets the same 1024 values and routine and
// anchor format identical input. A mantissa from [-1, 1) is scaled by a power of ten from -30 to
// 30, which spreads the magnitudes widely: 0.5 with exponent 3 gives 500, with exponent -3 it
// gives 0.0005.
std::vector<double>
random_doubles()
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> exp(-30, 30);
    std::vector<double> v(kValues);
    for (double& d : v) {
        d = mant(rng) * std::pow(10.0, exp(rng));
    }
    return v;
}

// put(buf, value) once per value, cycling through the random doubles.
template <class Put>
void
each_double(benchmark::State& state, Put put)
{
    // The inputs are made before the loop, so neither the random generator nor pow is timed.
    std::vector<double> v = random_doubles();
    char buf[64];
    size_t i = 0;
    for (auto _ : state) {
        // put's return value is handed to DoNotOptimize so that the compiler cannot drop a call
        // whose result nobody reads.
        benchmark::DoNotOptimize(put(buf, v[i++ % kValues]));
    }
    // One iteration formats one value, so items per second is the inverse of the time per value.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void
BM_double_to_char_mode2(benchmark::State& state)
{
    // The 64 here and in the three lambdas below repeats the size of buf in each_double; if that
    // array shrinks, all four must follow.
    each_double(state, [](char* buf, double d) { return vexa_double_to_char(2, buf, 64, '.', d); });
}

void
BM_anchor_std_to_chars_shortest(benchmark::State& state)
{
    // Without a format argument std::to_chars writes the shortest text that reads back as the same
    // double. It adds no terminator; ptr is one past the last character.
    each_double(state, [](char* buf, double d) { return std::to_chars(buf, buf + 64, d).ptr; });
}

void
BM_double_to_char_mode0(benchmark::State& state)
{
    each_double(state, [](char* buf, double d) { return vexa_double_to_char(0, buf, 64, '.', d); });
}

void
BM_anchor_snprintf_g(benchmark::State& state)
{
    // "%g" keeps six significant digits, and snprintf parses the format string at each call, which
    // is part of the time measured.
    each_double(state, [](char* buf, double d) { return snprintf(buf, 64, "%g", d); });
}

// Seeded like random_doubles, so both hexadecimal benchmarks convert the same 64 KiB; each byte is
// the low eight bits of one draw.
std::vector<uint8_t>
random_bytes()
{
    std::mt19937 rng(11);
    std::vector<uint8_t> b(kBinSize);
    for (uint8_t& x : b) {
        x = static_cast<uint8_t>(rng());
    }
    return b;
}

void
BM_binary_to_char(benchmark::State& state)
{
    std::vector<uint8_t> b = random_bytes();
    // Two digits for each byte and one place for a terminator: 2 * 65536 + 1 = 131073 characters.
    std::vector<char> out(2 * kBinSize + 1);
    int64_t len = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexa_binary_to_char(b.data(), static_cast<int64_t>(b.size()),
                                                     out.data(), static_cast<int64_t>(out.size()),
                                                     1, &len));
    }
    // Input bytes are counted, not the characters written, so the rate compares with the anchor's
    // even though the two texts differ in length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(b.size()));
}

// libcrypto is looked up at run time, so a machine without it loses this one row and the other
// benchmarks still run.
void
BM_anchor_OPENSSL_buf2hexstr(benchmark::State& state)
{
    void* h = dlopen("libcrypto.so", RTLD_NOW);
    if (h == nullptr) {
        h = dlopen("libcrypto.so.3", RTLD_NOW);
    }
    using Hex = char* (*)(const unsigned char*, long);
    using Free = void (*)(void*, const char*, int);
    // The handle is tested before dlsym because glibc takes a null handle as RTLD_DEFAULT and
    // would search the libraries already loaded.
    auto hex = h == nullptr ? nullptr : reinterpret_cast<Hex>(dlsym(h, "OPENSSL_buf2hexstr"));
    auto fr = h == nullptr ? nullptr : reinterpret_cast<Free>(dlsym(h, "CRYPTO_free"));
    if (hex == nullptr || fr == nullptr) {
        state.SkipWithError("libcrypto not available");
        return;
    }
    std::vector<uint8_t> b = random_bytes();
    for (auto _ : state) {
        // OpenSSL allocates a new string for each call and puts colons between the bytes, so the
        // anchor's time includes an allocation, a free and the separators, while the routine above
        // writes into a buffer made once.
        char* s = hex(b.data(), static_cast<long>(b.size()));
        benchmark::DoNotOptimize(s);
        // OPENSSL_free is a macro over CRYPTO_free, so the function is called directly with the
        // file and line that the macro would supply.
        fr(s, __FILE__, __LINE__);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(b.size()));
    dlclose(h);
}

// Each text has 20 digits, a point and 10 digits, 31 characters or 32 with a minus sign. That is
// 30 digits with 10 after the point, which the 30 and 10 in the structs below must match.
std::vector<std::string>
numeric_texts()
{
    std::mt19937_64 rng(13);
    std::vector<std::string> t(kValues);
    for (std::string& s : t) {
        s = (rng() & 1) ? "-" : "";
        for (int k = 0; k < 20; k++) {
            s += static_cast<char>('0' + rng() % 10);
        }
        s += '.';
        for (int k = 0; k < 10; k++) {
            s += static_cast<char>('0' + rng() % 10);
        }
    }
    return t;
}

void
BM_numeric_to_string(benchmark::State& state)
{
    std::vector<std::string> t = numeric_texts();
    std::vector<vexa_numeric_struct> nums(kValues);
    // The texts are parsed ahead of the loop, so what is timed is the way back to text alone.
    for (size_t k = 0; k < kValues; k++) {
        nums[k] = vexa_numeric_struct{30, 10, 1, {}};
        vexa_string_to_numeric(t[k].c_str(), VSQL_NTS, &nums[k]);
    }
    char buf[VEXA_NUMERIC_TEXT_MAX];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexa_numeric_to_string(&nums[i++ % kValues], buf));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void
BM_string_to_numeric(benchmark::State& state)
{
    std::vector<std::string> t = numeric_texts();
    // One struct is the target of every parse, so the loop times no setup of a fresh one.
    vexa_numeric_struct n{30, 10, 1, {}};
    size_t i = 0;
    for (auto _ : state) {
        const std::string& s = t[i++ % kValues];
        benchmark::DoNotOptimize(
            vexa_string_to_numeric(s.c_str(), static_cast<int32_t>(s.size()), &n));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_double_to_char_mode2);
BENCHMARK(BM_anchor_std_to_chars_shortest);
BENCHMARK(BM_double_to_char_mode0);
BENCHMARK(BM_anchor_snprintf_g);
BENCHMARK(BM_binary_to_char);
BENCHMARK(BM_anchor_OPENSSL_buf2hexstr);
BENCHMARK(BM_numeric_to_string);
BENCHMARK(BM_string_to_numeric);
