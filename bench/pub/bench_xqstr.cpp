// 10 000 appends of 1 to 64 bytes, then the joined text: the chunked string over an
// arena heap beside std::string::append.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

constexpr int kAppends = 10000;

const std::vector<uint32_t>&
lengths()
{
    // Built once on first use and then shared, so both benchmarks append the same lengths in the
    // same order.
    static const std::vector<uint32_t> v = [] {
        std::vector<uint32_t> out(kAppends);
        uint32_t x = 12345;
        for (auto& n : out) {
            x = x * 1103515245u + 12345u;
            // Takes the higher bits, since the low bits of such a generator repeat after short
            // periods. The range is 1 to 64; the first step gives 54236 after the shift, 28 modulo
            // 64, so a length of 29.
            n = 1 + (x >> 16) % 64;
        }
        return out;
    }();
    return v;
}

// 64 characters and the terminating zero, so the longest append stays inside the text.
const char kBytes[65] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ..";

void
BM_XqstrAppend(benchmark::State& state)
{
    xqerr_sys_init(0, 1);
    xqenv env;
    xqenv_init(&env);
    const auto& lens = lengths();
    for (auto _ : state) {
        mem_heap* heap =
            mem_heap_create_low(&env, nullptr, nullptr, 64 * 1024, nullptr, __FILE__, __LINE__, 0);
        rt_memobj obj;
        rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
        xqstr* s = xqstr_create(&env, &obj, 1024);
        for (uint32_t n : lens) {
            xqstr_append_with_length(&env, &obj, s, kBytes, n);
        }
        benchmark::DoNotOptimize(xqstr_getstr(&env, &obj, s));
        // The heap is created and freed within each iteration, so its cost is timed; the joined
        // text must be fetched before this call.
        mem_heap_free(&env, heap);
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_XqstrAppend);

void
BM_StdStringAppend(benchmark::State& state)
{
    const auto& lens = lengths();
    for (auto _ : state) {
        std::string s;
        for (uint32_t n : lens) {
            s.append(kBytes, n);
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_StdStringAppend);

}  // namespace
