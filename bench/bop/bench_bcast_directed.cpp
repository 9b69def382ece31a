// The directed casts of DOUBLE and FLOAT columns over 65,534 rows beside the loop a
// program would otherwise write: DOUBLE to INT and BIGINT upward beside a
// range-checked std::ceil loop; DOUBLE and FLOAT to DEC(10,2) upward beside
// snprintf("%.15g") of the same values alone (the text every value goes through).
// The second row of each cast (the first is out of range) is checked once before the timed loop.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <vector>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"

#include "bcast_bench_env.h"

namespace {

using bcast_bench::kRows;
constexpr uint16_t kUp = 60;

using bcast_bench::Env;

/* Values with two fraction digits and more, a few beyond the INT range. */
std::vector<double>
make_doubles()
{
    std::mt19937_64 rng(214);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(kRows);
    for (uint32_t i = 0; i < kRows; i++) {
        v[i] = i % 97 == 0 ? d(rng) * 1e6 : d(rng);
    }
    return v;
}

void
rows(benchmark::State& state)
{
    state.SetItemsProcessed((int64_t)state.iterations() * kRows);
}

using DirectedCast = int32_t (*)(xqenv*, rt_memobj*, uint16_t, const bdta3_col*, int32_t,
                                 bdta3_col*, uint16_t, int32_t*, int16_t*);

/* src_type values cast upward by cast into a dst_type column per iteration. */
template <typename F>
void
directed_loop(benchmark::State& state, uint16_t src_type, uint16_t dst_type, int32_t word,
              DirectedCast cast)
{
    Env e;
    const auto v = make_doubles();
    bdta3_col* src = e.column(src_type);
    F* in = (F*)src->data->values;
    for (uint32_t i = 0; i < kRows; i++) {
        in[i] = (F)v[i];
    }
    bdta3_col* dst = e.column(dst_type);
    std::vector<int32_t> errs(kRows);
    if (cast(&e.env, e.m, kUp, src, word, dst, kRows, errs.data(), nullptr) != 0) {
        state.SkipWithError("the cast failed");
        return;
    }
    /* Integers: the ceiling. Decimals go through the value's short text, which may
     * round it, so the second row need only lie within one unit of the last digit. */
    const double x = (double)in[1];
    bool ok = false;
    if (dst_type == 9) {
        int err = 0;
        const double got = xdec_get_double_org((const xdec*)dst->data->values + 1, &err, 0);
        ok = err == 0 && fabs(got - x) <= 0.01 + 1e-6;
    } else {
        const double got = dst_type == 8 ? (double)((int64_t*)dst->data->values)[1]
                                         : (double)((int32_t*)dst->data->values)[1];
        ok = got == ceil(x);
    }
    if (!ok) {
        state.SkipWithError("the second row is not the value's ceiling");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cast(&e.env, e.m, kUp, src, word, dst, kRows, errs.data(), nullptr));
    }
    rows(state);
}

void
BM_bcast_double_to_int_directly(benchmark::State& state)
{
    directed_loop<double>(state, 11, 7, 0, bcast_double_to_int_directly);
}
BENCHMARK(BM_bcast_double_to_int_directly);

void
BM_bcast_double_to_int64_directly(benchmark::State& state)
{
    directed_loop<double>(state, 11, 8, 0, bcast_double_to_int64_directly);
}
BENCHMARK(BM_bcast_double_to_int64_directly);

void
BM_bcast_float_to_int_directly(benchmark::State& state)
{
    directed_loop<float>(state, 10, 7, 0, bcast_float_to_int_directly);
}
BENCHMARK(BM_bcast_float_to_int_directly);

void
BM_ceil_checked(benchmark::State& state)
{
    const auto v = make_doubles();
    std::vector<int32_t> out(kRows);
    std::vector<uint8_t> st(kRows);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            const double x = v[i];
            if (!(x >= -2147483648.0 && x <= 2147483647.0)) {
                st[i] = x > 0 ? 6 : 5;
                continue;
            }
            out[i] = (int32_t)ceil(x);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(st.data());
    }
    rows(state);
}
BENCHMARK(BM_ceil_checked);

void
BM_bcast_double_to_dec_directly(benchmark::State& state)
{
    const int32_t saved = global_calc_var.double_to_dec_mask;
    global_calc_var.double_to_dec_mask = 0;
    directed_loop<double>(state, 11, 9, 10 << 8 | 2, bcast_double_to_dec_directly);
    global_calc_var.double_to_dec_mask = saved;
}
BENCHMARK(BM_bcast_double_to_dec_directly);

void
BM_bcast_float_to_dec_directly(benchmark::State& state)
{
    const int32_t saved = global_calc_var.double_to_dec_mask;
    global_calc_var.double_to_dec_mask = 0;
    directed_loop<float>(state, 10, 9, 10 << 8 | 2, bcast_float_to_dec_directly);
    global_calc_var.double_to_dec_mask = saved;
}
BENCHMARK(BM_bcast_float_to_dec_directly);

void
BM_snprintf_precision15(benchmark::State& state)
{
    const auto v = make_doubles();
    std::vector<char> out((size_t)kRows * 32);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            snprintf(out.data() + (size_t)i * 32, 32, "%.15g", v[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}
BENCHMARK(BM_snprintf_precision15);

}  // namespace
