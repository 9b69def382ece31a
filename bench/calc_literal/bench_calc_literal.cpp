// Reading the timestamp text "2024-03-15 13:45:30.123456" into a value, beside its
// anchors: glibc strptime with timegm (the fraction read after it by strtol) and
// Howard Hinnant's date::parse into a microsecond time point. Every loop reads a
// batch of texts; the figure is ns per value (the per_value counter).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <date/date.h>

#include "xq/calc.h"
#include "xq/xqtime.h"

namespace {

constexpr int kBatch = 1024;
const char kText[] = "2024-03-15 13:45:30.123456";

void
per_value(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["per_value"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void
BM_xqtime_from_char_ex2_with_info(benchmark::State& state)
{
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    xqtime v;
    int32_t prec;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            int rc =
                xqtime_from_char_ex2_with_info(nullptr, kText, sizeof kText - 1, &info, &v, &prec);
            benchmark::DoNotOptimize(rc);
            benchmark::DoNotOptimize(v);
        }
    }
    per_value(state);
}
BENCHMARK(BM_xqtime_from_char_ex2_with_info);

void
BM_strptime_timegm(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            struct tm tmv;
            memset(&tmv, 0, sizeof tmv);
            const char* rest = strptime(kText, "%Y-%m-%d %H:%M:%S", &tmv);
            long usec = 0;
            if (rest != nullptr && *rest == '.') {
                usec = strtol(rest + 1, nullptr, 10);
            }
            time_t t = timegm(&tmv);
            benchmark::DoNotOptimize(t);
            benchmark::DoNotOptimize(usec);
        }
    }
    per_value(state);
}
BENCHMARK(BM_strptime_timegm);

void
BM_date_parse(benchmark::State& state)
{
    std::istringstream in;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            in.clear();
            in.str(kText);
            date::sys_time<std::chrono::microseconds> tp;
            in >> date::parse("%Y-%m-%d %H:%M:%S", tp);
            benchmark::DoNotOptimize(tp);
        }
    }
    per_value(state);
}
BENCHMARK(BM_date_parse);

}  // namespace
