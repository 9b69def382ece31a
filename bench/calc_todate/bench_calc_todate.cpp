// Reading date-time text through a pre-parsed model: char_to_date_simple_with_alen
// with the fast shape "YYYY-MM-DD HH24:MI:SS" and the general model
// "DD-MON-YYYY HH12:MI:SS AM", beside their anchors: glibc strptime and Howard
// Hinnant's date::parse with the equivalent patterns. Every loop reads a batch of
// texts; the figure is ns per value (the per_value counter). The aim, printed last:
// the fast model at least 1x strptime.
#include <benchmark/benchmark.h>

#include <string.h>
#include <time.h>

#include <chrono>
#include <sstream>
#include <string>

#include <date/date.h>

#include "../support/bench_aims.h"
#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/mem.h"

namespace {

// Two texts, one per pattern, are each read by three parsers. Thin BM_ functions pair a pattern
// with its text and pass them to a shared runner: run_model, strptime_run or date_parse_run. Each
// runner does its setup outside the timed loop, parses the text kBatch times per iteration and
// ends in per_value.
constexpr int kBatch = 1024;
const char kFast[] = "2024-03-15 13:45:30";
const char kGeneral[] = "15-MAR-2024 01:45:30 PM";

void
per_value(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Inverting the rate gives time per value: 500 iterations in 25.6 ms are 512,000 texts, so 50
    // ns each.
    state.counters["per_value"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Ties a parsed model to the heap it was parsed with; the destructor frees only the heap, so model
// must not be used after this object is gone. The parse result is not kept: a model that is still
// null tells the caller that parsing failed.
struct Model {
    mem_heap* heap = nullptr;
    dfm* model = nullptr;
    explicit Model(const char* text)
    {
        xqtime_init_date_str();
        heap = mem_heap_create_low(nullptr, nullptr, nullptr, 8096, nullptr, __FILE__, __LINE__, 0);
        // This is a process-wide setting, made before the parse and left in place for the
        // benchmarks that run later.
        global_calc_var.compatible_mode = CALC_MODE_ORACLE;
        parse_date_fmt_with_len(nullptr, text, (uint32_t)strlen(text), heap, 9, '.',
                                DFM_FUN_TIMESTAMP, DFM_MODEL_NLS, &model);
    }
    ~Model() { mem_heap_free(nullptr, heap); }
};

void
run_model(benchmark::State& state, const char* fmt, const char* text)
{
    Model m(fmt);
    if (m.model == nullptr) {
        state.SkipWithError("model refused");
        return;
    }
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    // Measured once here, so that strlen is not part of the timed work.
    uint32_t len = (uint32_t)strlen(text);
    xqtime v;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            int rc = char_to_date_simple_with_alen(nullptr, text, len, m.model, &info, &v);
            benchmark::DoNotOptimize(rc);
            benchmark::DoNotOptimize(v);
        }
    }
    per_value(state);
}

void
BM_todate_fast(benchmark::State& state)
{
    run_model(state, "YYYY-MM-DD HH24:MI:SS", kFast);
}
BENCHMARK(BM_todate_fast);

void
BM_todate_general(benchmark::State& state)
{
    run_model(state, "DD-MON-YYYY HH12:MI:SS AM", kGeneral);
}
BENCHMARK(BM_todate_general);

void
strptime_run(benchmark::State& state, const char* fmt, const char* text)
{
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            struct tm tm;
            // strptime sets only the fields its format names, so the struct is cleared for every
            // text; that cost is part of the figure.
            memset(&tm, 0, sizeof tm);
            const char* end = strptime(text, fmt, &tm);
            benchmark::DoNotOptimize(end);
            benchmark::DoNotOptimize(tm);
        }
    }
    per_value(state);
}

void
BM_strptime_fast(benchmark::State& state)
{
    strptime_run(state, "%Y-%m-%d %H:%M:%S", kFast);
}
BENCHMARK(BM_strptime_fast);

void
BM_strptime_general(benchmark::State& state)
{
    strptime_run(state, "%d-%b-%Y %I:%M:%S %p", kGeneral);
}
BENCHMARK(BM_strptime_general);

void
date_parse_run(benchmark::State& state, const char* fmt, const char* text)
{
    // One stream serves all texts, which keeps its construction out of the timing.
    std::istringstream in;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            // A state bit left by the previous parse would make the next extraction fail at once,
            // so the state is cleared before str() puts the text back at its start.
            in.clear();
            in.str(text);
            date::sys_seconds tp;
            in >> date::parse(fmt, tp);
            benchmark::DoNotOptimize(tp);
        }
    }
    per_value(state);
}

void
BM_date_parse_fast(benchmark::State& state)
{
    date_parse_run(state, "%Y-%m-%d %H:%M:%S", kFast);
}
BENCHMARK(BM_date_parse_fast);

void
BM_date_parse_general(benchmark::State& state)
{
    date_parse_run(state, "%d-%b-%Y %I:%M:%S %p", kGeneral);
}
BENCHMARK(BM_date_parse_general);

}  // namespace

// The benchmarks are named by strings here, so renaming either function means changing this line
// too. With strptime at 100 ns, the aim of 1.0 asks for 100 ns or less from the fast model.
XQ_BENCH_AIMS_MAIN({{"BM_todate_fast", "BM_strptime_fast", 1.0}})
