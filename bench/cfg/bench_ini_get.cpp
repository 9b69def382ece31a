/* ini_get_value2 with and without an environment, beside a plain load from a static
 * array of the same size. Figures are ns per call. */
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

int32_t g_plain[INI_PARA_NUM];

/* The numbers a caller cycles through: a spread over the table. */
const uint32_t kParas[8] = {
    INI_PARA_COMPATIBLE_MODE, INI_PARA_SORT_FLAG, INI_PARA_GLOBAL_PAGE_SIZE, INI_PARA_FLOAT_MODE,
    INI_PARA_CAST_DIGIT_MODE, INI_PARA_BDTA_SIZE, INI_PARA_JSON_MODE,        INI_PARA_NO_USE_1};

void
BM_plain_array_load(benchmark::State& state)
{
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_plain[kParas[i++ & 7]]);
    }
}
BENCHMARK(BM_plain_array_load);

void
BM_ini_get_value2_no_env(benchmark::State& state)
{
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini_get_value2(nullptr, kParas[i++ & 7]));
    }
}
BENCHMARK(BM_ini_get_value2_no_env);

int32_t
no_tenant(xqenv*, uint32_t)
{
    return 0;
}

void
BM_ini_get_value2_env(benchmark::State& state)
{
    xqenv env;
    xqenv_init(&env);
    global_cfg_hook.tenant_para_query = state.range(0) ? no_tenant : nullptr;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini_get_value2(&env, kParas[i++ & 7]));
    }
    global_cfg_hook.tenant_para_query = nullptr;
}
BENCHMARK(BM_ini_get_value2_env)->Arg(0)->Arg(1)->ArgName("tenant_hook");

}  // namespace

namespace {

int32_t
yes_tenant(xqenv*, uint32_t)
{
    return 1;
}

/* A multi-tenant MP node: the environment's tenant holds a running-value node for
 * every parameter asked (arg 1) or for none of them (arg 0). */
void
BM_ini_get_value2_tenant(benchmark::State& state)
{
    global_ini_info.dpc_mode = 1;
    global_ini_info.dpc_tenancy = 1;
    ini_tenant_sys_init(nullptr);
    xqenv env;
    xqenv_init(&env);
    ini_xqenv_attr_set_tenant_ini(&env, 7);
    tenant_ini* rec = ini_xqenv_attr_get_tenant_ini(&env);
    if (state.range(0) != 0) {
        for (uint32_t n : kParas) {
            int32_t v = 42;
            ini_tenant_ini_node_free_low(nullptr,
                                         ini_tenant_mod_ini_mem(nullptr, n, 0, 2, &v, rec));
        }
    }
    global_cfg_hook.tenant_para_query = yes_tenant;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini_get_value2(&env, kParas[i++ & 7]));
    }
    global_cfg_hook.tenant_para_query = nullptr;
    ini_tenant_sys_deinit(nullptr);
    global_ini_info.dpc_mode = 0;
    global_ini_info.dpc_tenancy = 0;
}
BENCHMARK(BM_ini_get_value2_tenant)->Arg(0)->Arg(1)->ArgName("overlay");

}  // namespace
