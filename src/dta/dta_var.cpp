/* Module settings and host hook table of the data layer. */
#include "xq/dta.h"

#include "xq/err.h"
#include "xq/ini.h"

dta_var global_dta_var = {
    1000, /* bdta_size */
    8912, /* dta_var_reserved */
    0,    /* blank_cmp_flag */
    1024, /* max_rec_data_len */
    1024, /* max_str_len */
    1,    /* str_case_sensitive */
    0,    /* hash_kind */
    0,    /* colbdta_pool_size */
    0,    /* time_zone */
    0,    /* compatible_mode */
    0,    /* double_mode */
    0,    /* space_compare_mode */
    0,    /* my_fault_tolerant */
    0,    /* float_mode */
};

dta_hook_fn global_dta_hook[DTA_HOOK_N_SLOTS];

namespace {

/* The longest in-row string a derived string type may be given. */
constexpr uint32_t kMaxStrLen = 8187;

/* The tenant's own value applies only on an MP node with multi-tenancy on. */
bool
tenant_rule(const xqenv* env)
{
    return env != nullptr && is_dpc_mp() && ini_get_dpc_tenancy() != 0;
}

} // namespace

void
dta_dll_var_init(uint32_t bdta_size, uint32_t word1, uint32_t blank_cmp_flag,
                 uint32_t max_rec_data_len, uint32_t str_case_sensitive, uint8_t hash_kind,
                 uint32_t colbdta_pool_size, int16_t time_zone, uint32_t compatible_mode,
                 uint32_t double_mode, uint32_t space_compare_mode, uint32_t my_fault_tolerant,
                 uint32_t float_mode)
{
    dta_var& v = global_dta_var;
    v.bdta_size = bdta_size;
    v.dta_var_reserved = word1;
    v.blank_cmp_flag = blank_cmp_flag;
    v.max_rec_data_len = max_rec_data_len;
    v.max_str_len = max_rec_data_len < kMaxStrLen ? max_rec_data_len : kMaxStrLen;
    v.str_case_sensitive = str_case_sensitive;
    v.hash_kind = hash_kind;
    v.colbdta_pool_size = colbdta_pool_size;
    v.time_zone = time_zone;
    v.compatible_mode = compatible_mode;
    v.double_mode = double_mode;
    v.space_compare_mode = space_compare_mode;
    v.my_fault_tolerant = my_fault_tolerant;
    v.float_mode = float_mode;
}

uint32_t
dta_var_get_compatible_mode(xqenv* env)
{
    if (tenant_rule(env))
        return (uint32_t)ini_get_value2(env, INI_PARA_COMPATIBLE_MODE);
    return global_dta_var.compatible_mode;
}

uint32_t
dta_var_get_space_compare_mode(xqenv* env)
{
    if (tenant_rule(env))
        return (uint32_t)ini_get_value2(env, INI_PARA_SPACE_COMPARE_MODE);
    return global_dta_var.space_compare_mode;
}

uint32_t
dta_var_get_my_fault_tolerant(xqenv* env)
{
    const xqvm* vm = env != nullptr ? vm_get_from_env(env) : nullptr;
    if (vm != nullptr)
        return global_dta_var.compatible_mode == 4 && (vm->strict_mode & 1u) == 0 ? 1u : 0u;
    return global_dta_var.my_fault_tolerant;
}
