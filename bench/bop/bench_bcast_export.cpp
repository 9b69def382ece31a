// The loader's export of TIMESTAMP and interval columns as VARCHAR(32767) over
// 65,534 rows, in rows per second, each beside {fmt}'s format_to writing the same
// fields into a buffer; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xqtime.h"

#include "bcast_bench_env.h"

namespace {

using bcast_bench::kRows;
/* The export's precision words of columns without a description. */
constexpr uint16_t kYm9 = 406, kDt96 = 1686;

// One row's calendar fields, drawn once and used twice: encoded into the source column for the
// cast, and printed directly by the {fmt} loop. ns counts nanoseconds but holds whole
// milliseconds.
struct Fields {
    int y, mo, d, h, mi, s, ns;
};

// Adds text targets to the shared environment. Each target's cells and text sit in a buffer owned
// by spaces, so a column from text_column must not be used after this object is gone.
struct Env : bcast_bench::Env {
    std::vector<std::vector<char>> spaces;
    /* A text target whose own string space holds 64 bytes of every row. */
    bdta3_col* text_column()
    {
        bdta3_col* c = column(2);
        // One block holds 65,534 cells first, then 64 bytes of text per row, 4,194,176 bytes in
        // all. When spaces grows, the inner vectors are moved, which keeps their buffers in place,
        // so earlier columns stay valid.
        spaces.emplace_back((size_t)kRows * (BDTA3_STR_CELL + 64));
        c->data->values = spaces.back().data();
        // Offsets count from the start of values, so the text area begins right behind the last
        // cell. space_end is 32 bits wide, which limits how far the bytes per row can be raised.
        c->data->space_start = c->data->space_used = kRows * BDTA3_STR_CELL;
        c->data->space_end = (uint32_t)spaces.back().size();
        return c;
    }
};

// The fixed seed gives both timestamp benchmarks the same rows.
std::vector<Fields>
make_fields()
{
    std::mt19937 rng(88);
    std::vector<Fields> f(kRows);
    for (auto& x : f) {
        // Days stop at 28 so that each date exists in any month, February included. A draw of 250
        // for the last field becomes 250,000,000 ns, which prints as .25.
        x = Fields{1970 + (int)(rng() % 60),
                   1 + (int)(rng() % 12),
                   1 + (int)(rng() % 28),
                   (int)(rng() % 24),
                   (int)(rng() % 60),
                   (int)(rng() % 60),
                   (int)(rng() % 1000) * 1000000};
    }
    return f;
}

void
rows(benchmark::State& state)
{
    state.SetItemsProcessed((int64_t)state.iterations() * kRows);
}

void
BM_bcast_datetime_to_varchar_ex(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(16);
    auto f = make_fields();
    // Encoding happens before the timed loop, so the measurement covers the cast alone.
    for (uint32_t i = 0; i < kRows; i++) {
        xqtime_encode(&e.env, (xqtime*)src->data->values + i, f[i].y, f[i].mo, f[i].d, f[i].h,
                      f[i].mi, f[i].s, f[i].ns, 1000);
    }
    bdta3_col* dst = e.text_column();
    for (auto _ : state) {
        // Rewinding makes each call write over the previous call's text; otherwise the used part
        // would carry over from one iteration to the next.
        dst->data->space_used = dst->data->space_start;
        benchmark::DoNotOptimize(
            bcast_datetime_to_varchar_ex(&e.env, e.m, src, 32767, dst, kRows, nullptr, nullptr));
    }
    rows(state);
}
BENCHMARK(BM_bcast_datetime_to_varchar_ex);

/* The same text: the date and time fields, then the fraction without trailing zeros. */
void
BM_fmt_timestamp(benchmark::State& state)
{
    auto f = make_fields();
    // The longest text here is 23 characters, such as 2029-12-28 23:59:59.123, so a 40-byte slot
    // also holds the terminating zero.
    std::vector<char> out((size_t)kRows * 40);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            const Fields& x = f[i];
            char* at = fmt::format_to(out.data() + i * 40, "{}-{:02}-{:02} {:02}:{:02}:{:02}", x.y,
                                      x.mo, x.d, x.h, x.mi, x.s);
            if (x.ns != 0) {
                // Each zero dropped from the right shortens the printed width too, which keeps the
                // leading zeros: 250,000,000 ends as 25 with 2 digits (.25), 50,000,000 as 5 with
                // 2 digits (.05). The test for zero above is needed, since 0 % 10 stays 0 and the
                // loop would not end.
                int ns = x.ns, digits = 9;
                while (ns % 10 == 0) {
                    ns /= 10;
                    digits--;
                }
                at = fmt::format_to(at, ".{:0{}}", ns, digits);
            }
            *at = '\0';
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}
BENCHMARK(BM_fmt_timestamp);

std::vector<ivdt>
make_dt()
{
    std::mt19937 rng(112);
    std::vector<ivdt> v(kRows);
    for (auto& x : v) {
        // The fraction is below 1,000,000 and is printed with six digits, so it counts
        // microseconds. The last member carries the same precision word that the cast receives as
        // an argument.
        x = ivdt{(int32_t)(rng() % 100000), (int32_t)(rng() % 24),      (int32_t)(rng() % 60),
                 (int32_t)(rng() % 60),     (int32_t)(rng() % 1000000), kDt96};
    }
    return v;
}

void
BM_bcast_iv_dt_to_varchar(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(21);
    auto v = make_dt();
    // The intervals are copied as raw structs, so the column's values must be a plain array of
    // ivdt.
    memcpy(src->data->values, v.data(), v.size() * sizeof(ivdt));
    bdta3_col* dst = e.text_column();
    for (auto _ : state) {
        dst->data->space_used = dst->data->space_start;
        benchmark::DoNotOptimize(bcast_iv_dt_to_varchar(&e.env, e.m, src, dst, kRows, 0, kDt96,
                                                        32767, 0, nullptr, nullptr));
    }
    rows(state);
}
BENCHMARK(BM_bcast_iv_dt_to_varchar);

void
BM_fmt_interval(benchmark::State& state)
{
    auto v = make_dt();
    std::vector<char> out((size_t)kRows * 64);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            const ivdt& x = v[i];
            // Hour, minute and second are not padded, but the fraction is: day 7, 3:5:9 and
            // fraction 42 give INTERVAL '7 3:5:9.000042' DAY(9) TO SECOND(6). The longest text is
            // 52 characters, within the 64-byte slot.
            char* at = fmt::format_to(out.data() + i * 64,
                                      "INTERVAL '{} {}:{}:{}.{:06}' DAY(9) TO SECOND(6)", x.day,
                                      x.hour, x.minute, x.second, x.fraction);
            *at = '\0';
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}
BENCHMARK(BM_fmt_interval);

void
BM_bcast_iv_ym_to_varchar(benchmark::State& state)
{
    Env e;
    bdta3_col* src = e.column(20);
    std::mt19937 rng(406);
    for (uint32_t i = 0; i < kRows; i++) {
        ((ivym*)src->data->values)[i] = ivym{(int32_t)(rng() % 10000), (int32_t)(rng() % 12), kYm9};
    }
    bdta3_col* dst = e.text_column();
    for (auto _ : state) {
        dst->data->space_used = dst->data->space_start;
        benchmark::DoNotOptimize(bcast_iv_ym_to_varchar(&e.env, e.m, src, dst, kRows, 0, kYm9,
                                                        32767, 0, nullptr, nullptr));
    }
    rows(state);
}
BENCHMARK(BM_bcast_iv_ym_to_varchar);

void
BM_fmt_interval_ym(benchmark::State& state)
{
    // Seed and order of draws match the cast's benchmark above, so both format the same intervals;
    // change them together.
    std::mt19937 rng(406);
    std::vector<ivym> v(kRows);
    for (auto& x : v) {
        x = ivym{(int32_t)(rng() % 10000), (int32_t)(rng() % 12), kYm9};
    }
    std::vector<char> out((size_t)kRows * 48);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            char* at = fmt::format_to(out.data() + i * 48, "INTERVAL '{}-{}' YEAR(9) TO MONTH",
                                      v[i].year, v[i].month);
            *at = '\0';
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows(state);
}
BENCHMARK(BM_fmt_interval_ym);

// Prints the usual console table and also keeps each run's rows per second, which main needs for
// its ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) {
                // The key is the benchmark's name, so a later run reported under the same name
                // replaces the earlier rate.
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
    // Cast first, {fmt} loop second. The strings must match the registered function names, or the
    // lookup below finds nothing and the pair is left out.
    const char* pairs[][2] = {{"BM_bcast_datetime_to_varchar_ex", "BM_fmt_timestamp"},
                              {"BM_bcast_iv_dt_to_varchar", "BM_fmt_interval"},
                              {"BM_bcast_iv_ym_to_varchar", "BM_fmt_interval_ym"}};
    for (const auto& p : pairs) {
        auto a = rep.rate.find(p[0]), b = rep.rate.find(p[1]);
        // A command-line filter can leave out either half of a pair; then no ratio is printed. The
        // last test keeps the division away from zero.
        if (a != rep.rate.end() && b != rep.rate.end() && b->second > 0) {
            // Above 1 means the cast is faster: 60 and 20 million rows per second print as 3.00x
            // (60.00 / 20.00 M rows/s).
            printf("%s / %s: %.2fx (%.2f / %.2f M rows/s)\n", p[0], p[1], a->second / b->second,
                   a->second / 1e6, b->second / 1e6);
        }
    }
    benchmark::Shutdown();
    return 0;
}
