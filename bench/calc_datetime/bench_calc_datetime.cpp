// Day numbers, day addition and record forms of date-time values, each beside its
// anchor: the libstdc++ calendar (sys_days <-> year_month_day) and memcpy of the
// record bytes. Every loop handles a batch of values; the figure is ns per value
// (the per_value counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "xq/xqtime.h"

namespace {

// Times calendar work on a batch of 4096 values per iteration. dates() and values() build their
// inputs once from fixed seeds and hand out the same vectors to the benchmarks, so a calendar
// routine and its chrono anchor see the same dates. Inputs that need a conversion of their own,
// such as day numbers or records, are prepared before the timed loop. Each benchmark calls
// per_value() after its loop to turn batch time into time per value.
constexpr int kBatch = 4096;

/* Reports the time per value (shown in seconds with a unit prefix, e.g. 12.3n). */
void
per_value(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The rate flag multiplies kBatch by the iteration count and divides by the elapsed time, and
    // kInvert flips the result: a batch that takes 40.96 us shows as 10n.
    state.counters["per_value"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Date {
    int32_t y, m, d;
};

const std::vector<Date>&
dates()
{
    static const std::vector<Date> v = [] {
        std::mt19937 rng(3);
        std::vector<Date> out(kBatch);
        for (auto& x : out) {
            // Years run from 1000 to 9999, months from 1 to 12 and days from 1 to 28, so the day
            // exists in any month.
            x = {(int32_t)(rng() % 9000) + 1000, (int32_t)(rng() % 12) + 1,
                 (int32_t)(rng() % 28) + 1};
        }
        return out;
    }();
    return v;
}

const std::vector<xqtime>&
values()
{
    static const std::vector<xqtime> v = [] {
        std::mt19937 rng(5);
        std::vector<xqtime> out(kBatch);
        for (size_t i = 0; i < out.size(); i++) {
            // Reuses date i of the other batch, so element i has the same calendar day in both;
            // only the time of day is new.
            const Date& d = dates()[i];
            xqtime_encode_low(&out[i], d.y, d.m, d.d, (int32_t)(rng() % 24), (int32_t)(rng() % 60),
                              (int32_t)(rng() % 60), (int32_t)(rng() % 1000000000), 1000);
        }
        return out;
    }();
    return v;
}

void
BM_xqtime_calc_n_days_from_zero(benchmark::State& state)
{
    const auto& in = dates();
    for (auto _ : state) {
        for (const Date& d : in) {
            benchmark::DoNotOptimize(xqtime_calc_n_days_from_zero(3, d.y, d.m, d.d));
        }
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_calc_n_days_from_zero);

void
BM_chrono_sys_days_from_ymd(benchmark::State& state)
{
    using namespace std::chrono;
    const auto& in = dates();
    for (auto _ : state) {
        for (const Date& d : in) {
            sys_days sd{year{d.y} / month{(unsigned)d.m} / day{(unsigned)d.d}};
            benchmark::DoNotOptimize(sd);
        }
    }
    per_value(state);
}
BENCHMARK(BM_chrono_sys_days_from_ymd);

void
BM_xqtime_get_date_by_ndays_from_zero(benchmark::State& state)
{
    std::vector<int32_t> ns;
    for (const Date& d : dates()) {
        // The first argument is 3 here and in the timed call, so the numbers are read back under
        // the setting that made them.
        ns.push_back(xqtime_calc_n_days_from_zero(3, d.y, d.m, d.d));
    }
    for (auto _ : state) {
        for (int32_t n : ns) {
            int32_t y, m, d;
            benchmark::DoNotOptimize(
                xqtime_get_date_by_ndays_from_zero_by_comp_mode(3, n, &y, &m, &d));
            // The sum uses all three outputs, so the compiler cannot drop the work that produces
            // them.
            benchmark::DoNotOptimize(y + m + d);
        }
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_get_date_by_ndays_from_zero);

void
BM_chrono_ymd_from_sys_days(benchmark::State& state)
{
    using namespace std::chrono;
    std::vector<sys_days> ns;
    for (const Date& d : dates()) {
        ns.push_back(sys_days{year{d.y} / month{(unsigned)d.m} / day{(unsigned)d.d}});
    }
    for (auto _ : state) {
        for (sys_days sd : ns) {
            year_month_day ymd{sd};
            benchmark::DoNotOptimize(ymd);
        }
    }
    per_value(state);
}
BENCHMARK(BM_chrono_ymd_from_sys_days);

void
BM_xqtime_date_add(benchmark::State& state)
{
    const auto& in = dates();
    int64_t n = 0;
    for (auto _ : state) {
        for (const Date& d : in) {
            // The call gets pointers to the date fields, so it works on copies and the shared
            // batch stays unchanged.
            int32_t y = d.y, m = d.m, dd = d.d;
            // Adds 1 to 1024 days. As 4096 is a multiple of 1024, an element gets the same count
            // in each pass: element 1023 gets 1024 days, element 1024 gets 1.
            benchmark::DoNotOptimize(xqtime_date_add(nullptr, &y, &m, &dd, 1 + (n++ & 1023)));
            benchmark::DoNotOptimize(y + m + dd);
        }
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_date_add);

void
BM_chrono_date_add(benchmark::State& state)
{
    using namespace std::chrono;
    const auto& in = dates();
    int64_t n = 0;
    for (auto _ : state) {
        for (const Date& d : in) {
            sys_days sd{year{d.y} / month{(unsigned)d.m} / day{(unsigned)d.d}};
            // Uses the same sequence of day counts as BM_xqtime_date_add. The sum is made on a day
            // number, so month and year ends carry over when it is turned back into a date.
            year_month_day ymd{sd + days{1 + (n++ & 1023)}};
            benchmark::DoNotOptimize(ymd);
        }
    }
    per_value(state);
}
BENCHMARK(BM_chrono_date_add);

void
BM_xqtime_write_to_rec4(benchmark::State& state)
{
    const auto& in = values();
    std::vector<uint8_t> out(kBatch * 9);
    for (auto _ : state) {
        uint8_t* p = out.data();
        for (const xqtime& v : in) {
            // p moves by the returned length, so the records lie back to back; the buffer has room
            // for 9 bytes per value.
            p += xqtime_write_to_rec4(nullptr, &v, XQ_TYPE_DATETIME2, p, 0, 0);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_write_to_rec4);

void
BM_xqtime_from_rec4(benchmark::State& state)
{
    const auto& in = values();
    std::vector<uint8_t> recs(kBatch * 9);
    for (size_t i = 0; i < in.size(); i++) {
        // Unlike in the write benchmark, records start at a fixed stride of 9 bytes, so the timed
        // loop finds record i at 9 * i.
        xqtime_write_to_rec4(nullptr, &in[i], XQ_TYPE_DATETIME2, recs.data() + 9 * i, 0, 0);
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            int status;
            xqtime v =
                xqtime_from_rec4(nullptr, recs.data() + 9 * i, XQ_TYPE_DATETIME2, 0, 0, &status);
            benchmark::DoNotOptimize(v);
        }
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_from_rec4);

// Anchor for both record directions: copying the same 9 bytes per value.
void
BM_memcpy_record_bytes(benchmark::State& state)
{
    std::vector<uint8_t> src(kBatch * 9, 0x5A), dst(kBatch * 9);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            // The constant length lets the compiler replace the call with a few moves.
            std::memcpy(dst.data() + 9 * i, src.data() + 9 * i, 9);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}
BENCHMARK(BM_memcpy_record_bytes);

}  // namespace
