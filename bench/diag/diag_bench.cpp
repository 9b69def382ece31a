// The diagnostic area's hot paths: the clear every call makes on entry, adding and
// clearing one client error, and the trace-off test; the anchor is a vector of
// strings cleared and filled under a mutex, the plain way to keep error records.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_trace.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

struct Library {
    Library() { vexa_init(); }
    ~Library() { vexa_deinit(); }
};

Library&
lib()
{
    static Library l;
    return l;
}

// A connection's area, locked by the connection's mutex as in the library.
struct ConArea {
    vhenv env = nullptr;
    vhcon con = nullptr;
    ConArea()
    {
        lib();
        vexa_alloc_env(&env);
        vexa_alloc_con(env, &con);
        static_cast<vhcon_t*>(con)->lang_id = VEXA_LANG_EN;
    }
    ~ConArea()
    {
        vexa_free_con(con);
        vexa_free_env(env);
    }
    vexa_diag* diag() { return &static_cast<vhcon_t*>(con)->diag; }
};

void
BM_DiagClearEmpty(benchmark::State& state)
{
    ConArea a;
    for (auto _ : state) {
        vexa_diag_clear(a.diag());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DiagClearEmpty);

void
BM_VectorClearEmpty(benchmark::State& state)
{
    std::mutex m;
    std::vector<std::string> recs;
    for (auto _ : state) {
        std::lock_guard<std::mutex> g(m);
        recs.clear();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VectorClearEmpty);

void
BM_DiagAddClearOne(benchmark::State& state)
{
    ConArea a;
    vhcon_t* con = static_cast<vhcon_t*>(a.con);
    for (auto _ : state) {
        vexa_diag_add_rec(a.diag(), VEXA_E_NETWORK, -1, -1, nullptr, con->lang_id, con->local_code);
        vexa_diag_clear(a.diag());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DiagAddClearOne);

void
BM_VectorAddClearOne(benchmark::State& state)
{
    std::mutex m;
    std::vector<std::string> recs;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(m);
            recs.emplace_back("Network communication failure");
        }
        {
            std::lock_guard<std::mutex> g(m);
            recs.clear();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VectorAddClearOne);

void
BM_TraceOffTest(benchmark::State& state)
{
    lib();
    vexa_trace_init("0");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexa_trace_on());
    }
}
BENCHMARK(BM_TraceOffTest);

}  // namespace
