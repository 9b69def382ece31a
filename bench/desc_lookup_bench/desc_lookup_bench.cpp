// Record lookup of a descriptor grown one record at a time (as binding columns one
// by one grows it: a block per four records), beside std::deque indexing, which
// also keeps element addresses stable. The ratio benchmark reports desc / deque.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_stmt_int.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr uint32_t kRecs = 2048;

struct Grown {
    vhdesc_t d{};
    Grown()
    {
        vexa_init();
        vexa_init_desc(&d, nullptr, VEXA_DESC_IRD);
        for (uint32_t n = 1; n <= kRecs; n++) {
            if (vexa_set_desc_count(&d, n) != VEXA_W_SUCCESS) {
                abort();
            }
        }
    }
    ~Grown()
    {
        vexa_deinit_desc(&d);
        vexa_deinit();
    }
};

Grown&
grown()
{
    static Grown g;
    return g;
}

std::deque<vexa_ird_rec>&
anchor()
{
    static std::deque<vexa_ird_rec> q = [] {
        std::deque<vexa_ird_rec> out;
        for (uint32_t n = 0; n < kRecs; n++) {
            out.emplace_back();
        }
        return out;
    }();
    return q;
}

int64_t
sweep_desc()
{
    int64_t sum = 0;
    for (uint32_t n = 1; n <= kRecs; n++) {
        sum += static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&grown().d, n))->updatable;
    }
    return sum;
}

int64_t
sweep_deque()
{
    int64_t sum = 0;
    std::deque<vexa_ird_rec>& q = anchor();
    for (uint32_t n = 0; n < kRecs; n++) {
        sum += q[n].updatable;
    }
    return sum;
}

void
BM_desc_nth_rec(benchmark::State& state)
{
    grown();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sweep_desc());
    }
    state.SetItemsProcessed(state.iterations() * kRecs);
}
BENCHMARK(BM_desc_nth_rec);

void
BM_deque_index(benchmark::State& state)
{
    anchor();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sweep_deque());
    }
    state.SetItemsProcessed(state.iterations() * kRecs);
}
BENCHMARK(BM_deque_index);

template <typename F>
double
ns_per_sweep(F f, int reps)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; i++) {
        benchmark::DoNotOptimize(f());
    }
    std::chrono::duration<double, std::nano> dt = std::chrono::steady_clock::now() - t0;
    return dt.count() / reps;
}

void
BM_ratio_desc_to_deque(benchmark::State& state)
{
    grown();
    anchor();
    double desc = 0, deque = 0;
    for (auto _ : state) {
        desc += ns_per_sweep(sweep_desc, 200);
        deque += ns_per_sweep(sweep_deque, 200);
    }
    state.counters["ratio"] = deque > 0 ? desc / deque : 0;
}
BENCHMARK(BM_ratio_desc_to_deque)->Iterations(20);

}  // namespace
