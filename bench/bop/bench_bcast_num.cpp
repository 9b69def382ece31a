// The export and conversion casts of number columns over 65,534 rows, beside the
// routine a program would otherwise call per value: BIGINT text beside
// std::to_chars and fmt::format_int; DOUBLE text beside snprintf("%1.15E") and
// double-conversion's ToExponential(15); DEC text beside std::to_chars of the same
// values as scaled 64-bit integers; BIGINT to INT and INT to BIGINT beside memcpy
// of the column (bytes per second); DOUBLE to BIGINT and INT beside a range-checked
// std::llround loop; DOUBLE to DEC beside snprintf("%.15g") alone and
// double-conversion's ToPrecision(15); DEC to DOUBLE beside strtod of the texts.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <math.h>
#include <stdlib.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include <double-conversion/double-conversion.h>
#include <fmt/format.h>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"

#include "bcast_bench_env.h"

namespace {

using bcast_bench::kRows;

using bcast_bench::Env;

/* A text target refilled from the start of its string space on every call. */
void
reset_space(bdta3_col* c)
{
    c->data->space_used = c->data->space_start;
}

std::vector<int64_t>
make_ints(bool narrow)
{
    std::mt19937_64 rng(58);
    std::vector<int64_t> v(kRows);
    for (auto& x : v) {
        x = narrow ? (int64_t)(int32_t)rng() : (int64_t)rng();
    }
    return v;
}

void
rows(benchmark::State& state)
{
    state.SetItemsProcessed((int64_t)state.iterations() * kRows);
}

/* A cast into VARCHAR(32767) per iteration, the target's string space refilled from
 * its start each time. */
template <typename Cast>
void
to_varchar_loop(benchmark::State& state, Env& e, const bdta3_col* src, bdta3_col* dst, Cast cast)
{
    for (auto _ : state) {
        reset_space(dst);
        benchmark::DoNotOptimize(cast(&e.env, e.m, src, 32767, dst, kRows, nullptr, nullptr));
    }
    rows(state);
}

/* put(value, its slot of width bytes) over every value, per iteration: the anchors'
 * loop beside a cast. */
template <typename T, typename Put>
void
per_value_loop(benchmark::State& state, const std::vector<T>& v, size_t width, Put put)
{
    std::vector<char> out((size_t)kRows * width);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            put(v[i], out.data() + i * width);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}

/* A column of the given type holding v, cast into VARCHAR per iteration. */
template <typename T, typename Cast>
void
values_to_varchar(benchmark::State& state, uint16_t type, const std::vector<T>& v, Cast cast)
{
    Env e;
    bdta3_col* src = e.column(type);
    bdta3_col* dst = e.column(2);
    memcpy(src->data->values, v.data(), v.size() * sizeof(T));
    to_varchar_loop(state, e, src, dst, cast);
}

/* std::to_chars of each value into a 24-byte slot. */
void
to_chars_loop(benchmark::State& state, const std::vector<int64_t>& v)
{
    per_value_loop(state, v, 24, [](int64_t x, char* at) { std::to_chars(at, at + 24, x); });
}

void
BM_bcast_int64_to_varchar(benchmark::State& state)
{
    values_to_varchar(state, 8, make_ints(false), bcast_int64_to_varchar);
}
BENCHMARK(BM_bcast_int64_to_varchar);

void
BM_to_chars_int64(benchmark::State& state)
{
    to_chars_loop(state, make_ints(false));
}
BENCHMARK(BM_to_chars_int64);

void
BM_fmt_format_int64(benchmark::State& state)
{
    per_value_loop(state, make_ints(false), 24, [](int64_t x, char* at) {
        fmt::format_int f(x);
        memcpy(at, f.data(), f.size());
    });
}
BENCHMARK(BM_fmt_format_int64);

std::vector<double>
make_doubles()
{
    std::mt19937_64 rng(58);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(kRows);
    for (auto& x : v) {
        x = d(rng);
    }
    return v;
}

void
BM_bcast_double_to_varchar(benchmark::State& state)
{
    values_to_varchar(state, 11, make_doubles(), bcast_double_to_varchar);
}
BENCHMARK(BM_bcast_double_to_varchar);

void
BM_snprintf_double(benchmark::State& state)
{
    per_value_loop(state, make_doubles(), 32,
                   [](double x, char* at) { snprintf(at, 32, "%1.15E", x); });
}
BENCHMARK(BM_snprintf_double);

void
BM_double_conversion_exponential(benchmark::State& state)
{
    auto v = make_doubles();
    const auto& conv = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
    char buf[64];
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            double_conversion::StringBuilder sb(buf, sizeof buf);
            conv.ToExponential(v[i], 15, &sb);
            benchmark::DoNotOptimize(sb.Finalize());
        }
    }
    rows(state);
}
BENCHMARK(BM_double_conversion_exponential);

/* Values with two fraction digits: as decimals, and as the same numbers scaled by
 * 100 into 64-bit integers. */
std::vector<int64_t>
make_cents()
{
    std::mt19937_64 rng(58);
    std::vector<int64_t> v(kRows);
    for (auto& x : v) {
        x = (int64_t)(rng() % 20000000000ull) - 10000000000ll;
    }
    return v;
}

void
BM_bcast_dec_to_varchar(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(9);
    bdta3_col* dst = e.column(2);
    auto v = make_cents();
    for (uint32_t i = 0; i < kRows; i++) {
        char t[32];
        int n = snprintf(t, sizeof t, "%s%lld.%02lld", v[i] < 0 ? "-" : "",
                         (long long)(v[i] < 0 ? -v[i] : v[i]) / 100,
                         (long long)(v[i] < 0 ? -v[i] : v[i]) % 100);
        xdec_from_char((xdec*)src->data->values + i, t, (uint32_t)n);
    }
    to_varchar_loop(state, e, src, dst, bcast_dec_to_varchar);
}
BENCHMARK(BM_bcast_dec_to_varchar);

void
BM_to_chars_scaled_int64(benchmark::State& state)
{
    to_chars_loop(state, make_cents());
}
BENCHMARK(BM_to_chars_scaled_int64);

void
BM_bcast_int64_to_int(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(8);
    bdta3_col* dst = e.column(7);
    auto v = make_ints(true);
    memcpy(src->data->values, v.data(), v.size() * 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bcast_int64_to_int(&e.env, e.m, src, dst, kRows, nullptr, nullptr));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kRows * 8);
}
BENCHMARK(BM_bcast_int64_to_int);

void
BM_bcast_int_to_int64(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(7);
    bdta3_col* dst = e.column(8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bcast_int_to_int64(&e.env, e.m, src, dst, kRows, nullptr, nullptr));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kRows * 8);
}
BENCHMARK(BM_bcast_int_to_int64);

void
BM_memcpy_column(benchmark::State& state)
{
    std::vector<int64_t> a(kRows), b(kRows);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * 8);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kRows * 8);
}
BENCHMARK(BM_memcpy_column);

/* Doubles that fit an INT once rounded, so every row takes the whole path. */
std::vector<double>
make_int_doubles()
{
    std::mt19937_64 rng(211);
    std::uniform_real_distribution<double> d(-2.0e9, 2.0e9);
    std::vector<double> v(kRows);
    for (auto& x : v) {
        x = d(rng);
    }
    return v;
}

template <typename Cast>
void
double_column_cast(benchmark::State& state, uint16_t dst_type, const std::vector<double>& v,
                   Cast cast)
{
    Env e;
    bdta3_col* src = e.column(11);
    memcpy(src->data->values, v.data(), v.size() * 8);
    bdta3_col* dst = e.column(dst_type);
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cast(e, src, dst, errs.data()));
    }
    rows(state);
}

void
BM_bcast_double_to_int64(benchmark::State& state)
{
    double_column_cast(state, 8, make_int_doubles(),
                       [](Env& e, bdta3_col* s, bdta3_col* d, int32_t* errs) {
                           return bcast_double_to_int64(&e.env, e.m, s, d, kRows, errs, nullptr);
                       });
}
BENCHMARK(BM_bcast_double_to_int64);

void
BM_bcast_double_to_int(benchmark::State& state)
{
    double_column_cast(state, 7, make_int_doubles(),
                       [](Env& e, bdta3_col* s, bdta3_col* d, int32_t* errs) {
                           return bcast_double_to_int(&e.env, e.m, s, d, kRows, errs, nullptr);
                       });
}
BENCHMARK(BM_bcast_double_to_int);

void
BM_llround_checked(benchmark::State& state)
{
    auto v = make_int_doubles();
    std::vector<int64_t> out(kRows);
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            const double x = v[i];
            if (!(x > -2147483649.0 && x < 2147483648.0)) {
                errs[i] = -6102;
                continue;
            }
            out[i] = std::llround(x);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}
BENCHMARK(BM_llround_checked);

void
BM_bcast_double_to_dec(benchmark::State& state)
{
    /* Mask 0: the "%.15g" text, as the anchor prints it. */
    const int32_t saved = global_calc_var.double_to_dec_mask;
    global_calc_var.double_to_dec_mask = 0;
    double_column_cast(
        state, 9, make_doubles(), [](Env& e, bdta3_col* s, bdta3_col* d, int32_t* errs) {
            return bcast_double_to_dec(&e.env, e.m, s, 38 << 8 | 10, d, kRows, errs, nullptr);
        });
    global_calc_var.double_to_dec_mask = saved;
}
BENCHMARK(BM_bcast_double_to_dec);

void
BM_snprintf_precision15(benchmark::State& state)
{
    per_value_loop(state, make_doubles(), 32,
                   [](double x, char* at) { snprintf(at, 32, "%.15g", x); });
}
BENCHMARK(BM_snprintf_precision15);

void
BM_double_conversion_precision15(benchmark::State& state)
{
    auto v = make_doubles();
    const auto& conv = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
    char buf[64];
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            double_conversion::StringBuilder sb(buf, sizeof buf);
            conv.ToPrecision(v[i], 15, &sb);
            benchmark::DoNotOptimize(sb.Finalize());
        }
    }
    rows(state);
}
BENCHMARK(BM_double_conversion_precision15);

/* Decimals of the doubles' "%.15g" texts, and those texts for strtod. */
std::vector<std::string>
make_double_texts()
{
    auto v = make_doubles();
    std::vector<std::string> t(kRows);
    char buf[40];
    for (uint32_t i = 0; i < kRows; i++) {
        snprintf(buf, sizeof buf, "%.15g", v[i]);
        t[i] = buf;
    }
    return t;
}

void
BM_bcast_dec_to_double(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(9);
    auto t = make_double_texts();
    for (uint32_t i = 0; i < kRows; i++) {
        xdec_from_char((xdec*)src->data->values + i, t[i].data(), (uint32_t)t[i].size());
    }
    bdta3_col* dst = e.column(11);
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bcast_dec_to_double(&e.env, e.m, src, dst, kRows, errs.data(), nullptr));
    }
    rows(state);
}
BENCHMARK(BM_bcast_dec_to_double);

void
BM_strtod_texts(benchmark::State& state)
{
    auto t = make_double_texts();
    std::vector<double> out(kRows);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            out[i] = strtod(t[i].c_str(), nullptr);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}
BENCHMARK(BM_strtod_texts);

}  // namespace
