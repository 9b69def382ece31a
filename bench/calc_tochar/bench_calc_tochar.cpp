// Writing the timestamp 2024-03-15 13:45:30.123456 as text: to_char through the
// pre-parsed model "YYYY-MM-DD HH24:MI:SS.FF6" and the default TIMESTAMP text,
// beside their anchors: glibc strftime (the microseconds appended by snprintf) and
// Howard Hinnant's date::format of a microsecond time point. Every loop writes a
// batch of values; the figure is ns per value (the per_value counter).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <string>

#include <date/date.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/mem.h"

namespace {

// Each benchmark prepares its inputs once, formats the same instant kBatch times per iteration and
// hands the result to DoNotOptimize, so the formatting cannot be dropped as dead work. value()
// feeds the two library benchmarks, while the strftime and date::format ones build that instant in
// their own types. All of them finish in per_value, which turns the run's time into the time for
// one text.
constexpr int kBatch = 1024;
const char kModel[] = "YYYY-MM-DD HH24:MI:SS.FF6";

void
per_value(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The rate is kBatch times the iterations over the elapsed time, and kInvert flips it to time
    // per value: 1000 iterations in 20.48 ms are 1,024,000 values, shown as 20 ns.
    state.counters["per_value"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

xqtime
value()
{
    xqtime v;
    // The fraction is passed in nanoseconds, so 123456000 stands for .123456 s.
    xqtime_encode_low(&v, 2024, 3, 15, 13, 45, 30, 123456000, XQTIME_NO_ZONE);
    return v;
}

void
BM_dfm_char_get(benchmark::State& state)
{
    xqtime_init_date_str();
    // The parser receives this heap for the model, so it stays alive until the timed loop is done
    // and is released on both ways out.
    mem_heap* heap =
        mem_heap_create_low(nullptr, nullptr, nullptr, 8096, nullptr, __FILE__, __LINE__, 0);
    dfm* model = nullptr;
    // sizeof counts the terminating zero, so one is taken off: 25 characters are parsed.
    if (parse_date_fmt_with_len(nullptr, kModel, sizeof kModel - 1, heap, -1, '.', DFM_FUN_TO_CHAR,
                                DFM_MODEL_VEXA, &model) != 0) {
        state.SkipWithError("model not parsed");
        mem_heap_free(nullptr, heap);
        return;
    }
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    xqtime v = value();
    char buf[DFM_OUT_MAX];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            int rc = dfm_char_get(nullptr, &info, &v, model, buf);
            benchmark::DoNotOptimize(rc);
            benchmark::DoNotOptimize(buf);
        }
    }
    mem_heap_free(nullptr, heap);
    per_value(state);
}
BENCHMARK(BM_dfm_char_get);

void
BM_xqtime_to_char(benchmark::State& state)
{
    xqtime v = value();
    char buf[XQTIME_TEXT_MAX];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            xqtime_to_char(nullptr, &v, XQ_TYPE_DATETIME, 6, buf);
            benchmark::DoNotOptimize(buf);
        }
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_to_char);

void
BM_strftime(benchmark::State& state)
{
    struct tm tmv = {};
    // struct tm counts years from 1900 and months from 0, so 2024 becomes 124 and March becomes 2.
    tmv.tm_year = 2024 - 1900;
    tmv.tm_mon = 2;
    tmv.tm_mday = 15;
    tmv.tm_hour = 13;
    tmv.tm_min = 45;
    tmv.tm_sec = 30;
    long usec = 123456;
    char buf[64];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
            // strftime returns the 19 characters written, so the fraction starts on its
            // terminating zero with 45 bytes left. The zero padding keeps the place value: 1234
            // would print as .001234.
            snprintf(buf + n, sizeof buf - n, ".%06ld", usec);
            benchmark::DoNotOptimize(buf);
        }
    }
    per_value(state);
}
BENCHMARK(BM_strftime);

void
BM_date_format(benchmark::State& state)
{
    using namespace std::chrono;
    // The microsecond precision of the time point is what makes %S print 30.123456 and not just
    // 30.
    sys_time<microseconds> tp = date::sys_days{date::year{2024} / 3 / 15} + hours{13} +
                                minutes{45} + seconds{30} + microseconds{123456};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            std::string s = date::format("%Y-%m-%d %H:%M:%S", tp);
            benchmark::DoNotOptimize(s);
        }
    }
    per_value(state);
}
BENCHMARK(BM_date_format);

}  // namespace
