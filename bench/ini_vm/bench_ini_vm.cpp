/* ini_init_vm_para_value per statement with the version counter unchanged and
 * changed, against a memcpy of the VM parameter record; ini_get_value with a
 * session block against ini_get_value2. Figures are ns per operation. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <memory>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/cfg.h"
#include "xq/ini.h"

namespace {

// Measures how long it takes to refresh a VM's parameter record and to read single parameters. One
// lazily built block is shared by the benchmarks that need it, and building it also sets up
// global_ini_info, so block() has to run before any parameter is read.
std::unique_ptr<ini_info> g_block;

ini_info*
block()
{
    if (!g_block) {
        g_block.reset(new ini_info());
        ini_set_default_value_low(g_block.get(), 0, 0);
        ini_set_default_value_low(&global_ini_info, 0, 0);
    }
    return g_block.get();
}

void
BM_vm_record_memcpy(benchmark::State& state)
{
    ini_vm_para src{}, dst{};
    for (auto _ : state) {
        memcpy(&dst, &src, sizeof dst);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_vm_record_memcpy);

void
BM_ini_init_vm_para_value(benchmark::State& state)
{
    ini_info* b = block();
    xqvm vm{};
    // The first fill happens outside the timed loop, so with argument 0 the timed calls meet a
    // counter that has not moved since.
    ini_init_vm_para_value(nullptr, b, &vm, 0);
    bool changed = state.range(0) != 0;
    for (auto _ : state) {
        if (changed) {
            // The increment is inside the timed loop, so its cost is part of the figure for
            // argument 1.
            ini_inc_global_vm_sysini_ver();
        }
        ini_init_vm_para_value(nullptr, b, &vm, 0);
        benchmark::DoNotOptimize(vm);
    }
}
BENCHMARK(BM_ini_init_vm_para_value)->Arg(0)->Arg(1)->ArgName("counter_changed");

// The count must stay a power of two, because the readers pick an entry with i++ & 7.
const uint32_t kParas[8] = {INI_PARA_SORT_BUF_SIZE,   INI_PARA_PORT_NUM,  INI_PARA_HJ_BUF_SIZE,
                            INI_PARA_COMPATIBLE_MODE, INI_PARA_BDTA_SIZE, INI_PARA_SORT_FLAG,
                            INI_PARA_PARALLEL_POLICY, INI_PARA_NO_USE_0};

void
BM_ini_get_value2(benchmark::State& state)
{
    // The returned pointer is not needed; the call makes sure the global values are set.
    block();
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini_get_value2(nullptr, kParas[i++ & 7]));
    }
}
BENCHMARK(BM_ini_get_value2);

void
BM_ini_get_value_block(benchmark::State& state)
{
    ini_info* b = block();
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini_get_value(nullptr, b, kParas[i++ & 7]));
    }
}
BENCHMARK(BM_ini_get_value_block);

}  // namespace
