/* Module settings and host hook table of the data layer. */
#include "xq/dta.h"

#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

// Holds the process-wide settings and the hook table that the data layer reads, with defaults that
// apply until dta_dll_var_init replaces them. The getters choose per call between these globals
// and the tenant's own ini value, following tenant_rule. Two installers fill the hook table for
// different kinds of host. Writes are plain stores without a lock, so initialisation has to finish
// before other threads read.
dta_var global_dta_var = {
    1000, /* bdta_size */
    8912, /* dta_var_reserved */
    0, /* blank_cmp_flag */
    1024, /* max_rec_data_len */
    1024, /* max_str_len */
    1, /* str_case_sensitive */
    0, /* hash_kind */
    0, /* colbdta_pool_size */
    0, /* time_zone */
    0, /* compatible_mode */
    0, /* double_mode */
    0, /* space_compare_mode */
    0, /* my_fault_tolerant */
    0, /* float_mode */
};

// Static storage starts out zeroed, so a slot is null until an installer fills it; session_key,
// for one, tests its slot before calling.
dta_hook_fn global_dta_hook[DTA_HOOK_N_SLOTS];

namespace {

/* The longest in-row string a derived string type may be given. */
constexpr uint32_t kMaxStrLen = 8187;

/* The tenant's own value applies only on an MP node with multi-tenancy on. */
bool
tenant_rule(const xqenv* env)
{
    // The order matters: a null env ends the test at once, so callers without an environment get
    // the global values.
    return env != nullptr && is_dpc_mp() && ini_get_dpc_tenancy() != 0;
}

}  // namespace

// Overwrites the whole settings block without checking ranges. One field, max_str_len, is derived
// and has no parameter of its own.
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
    // The string limit follows the record limit up to a ceiling: 1024 gives 1024, while 9000 gives
    // 8187.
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
    if (tenant_rule(env)) {
        return (uint32_t)ini_get_value2(env, INI_PARA_COMPATIBLE_MODE);
    }
    return global_dta_var.compatible_mode;
}

uint32_t
dta_var_get_space_compare_mode(xqenv* env)
{
    if (tenant_rule(env)) {
        return (uint32_t)ini_get_value2(env, INI_PARA_SPACE_COMPARE_MODE);
    }
    return global_dta_var.space_compare_mode;
}

// Three sources are tried in order: the tenant's rule, the session's VM, then the global flag.
// Once a VM is found the global flag is not consulted.
uint32_t
dta_var_get_my_fault_tolerant(xqenv* env)
{
    if (tenant_rule(env)) {
        return ini_is_mysql_fault_tolerant_tenant(env) != 0 ? 1u : 0u;
    }
    const xqvm* vm = env != nullptr ? vm_get_from_env(env) : nullptr;
    if (vm != nullptr) {
        // Tolerance needs compatible mode 4 and a clear lowest bit in my_strict_tables: 2 gives 1,
        // 3 gives 0. The global mode can be read directly because the tenant case has already
        // returned.
        return global_dta_var.compatible_mode == 4 &&
                       ((uint32_t)vm->para.my_strict_tables & 1u) == 0
                   ? 1u
                   : 0u;
    }
    return global_dta_var.my_fault_tolerant;
}

namespace {

// Shared choice behind the four getters below. The caller passes the global value along, and it is
// the answer whenever the tenant rule does not apply.
uint32_t
tenant_or(xqenv* env, uint32_t para, uint32_t field)
{
    return tenant_rule(env) ? (uint32_t)ini_get_value2(env, para) : field;
}

}  // namespace

uint32_t
dta_var_get_bdta_size(xqenv* env)
{
    return tenant_or(env, INI_PARA_BDTA_SIZE, global_dta_var.bdta_size);
}

uint32_t
dta_var_get_colbdta_pool_size(xqenv* env)
{
    return tenant_or(env, INI_PARA_COLDATA_POOL_SIZE, global_dta_var.colbdta_pool_size);
}

uint32_t
dta_var_get_double_mode(xqenv* env)
{
    return tenant_or(env, INI_PARA_DOUBLE_MODE, global_dta_var.double_mode);
}

uint32_t
dta_var_get_float_mode(xqenv* env)
{
    return tenant_or(env, INI_PARA_FLOAT_MODE, global_dta_var.float_mode);
}

// Arguments are matched to slots by position, so their order is the contract. For example f14 goes
// to slot 15, f18 to 22 and f19 to 27; slots missing from the list, such as 14, keep what they
// held.
void
dta_dll_hook_init(dta_hook_fn f0, dta_hook_fn f1, dta_hook_fn f2, dta_hook_fn f3, dta_hook_fn f4,
                  dta_hook_fn f5, dta_hook_fn f6, dta_hook_fn f7, dta_hook_fn f8, dta_hook_fn f9,
                  dta_hook_fn f10, dta_hook_fn f11, dta_hook_fn f12, dta_hook_fn f13,
                  dta_hook_fn f14, dta_hook_fn f15, dta_hook_fn f16, dta_hook_fn f17,
                  dta_hook_fn f18, dta_hook_fn f19, dta_hook_fn f20, dta_hook_fn f21,
                  dta_hook_fn f22)
{
    const dta_hook_fn f[23] = {f0,  f1,  f2,  f3,  f4,  f5,  f6,  f7,  f8,  f9,  f10, f11,
                               f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22};
    /* Slot of each parameter: 0-13 in place, then 15-18, 22, 27-30. */
    static const uint8_t kSlot[23] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      12, 13, 15, 16, 17, 18, 22, 27, 28, 29, 30};
    // The bound has to match the lengths of both arrays when a hook is added.
    for (int k = 0; k < 23; k++) {
        global_dta_hook[kSlot[k]] = f[k];
    }
}

// Fills slots 0 to 26 in place and shifts the rest up by one. Slots 28 to 30 are written by both
// installers from different parameters, so the later call wins.
void
dta_dll_hook_init_for_exe(dta_hook_fn f0, dta_hook_fn f1, dta_hook_fn f2, dta_hook_fn f3,
                          dta_hook_fn f4, dta_hook_fn f5, dta_hook_fn f6, dta_hook_fn f7,
                          dta_hook_fn f8, dta_hook_fn f9, dta_hook_fn f10, dta_hook_fn f11,
                          dta_hook_fn f12, dta_hook_fn f13, dta_hook_fn f14, dta_hook_fn f15,
                          dta_hook_fn f16, dta_hook_fn f17, dta_hook_fn f18, dta_hook_fn f19,
                          dta_hook_fn f20, dta_hook_fn f21, dta_hook_fn f22, dta_hook_fn f23,
                          dta_hook_fn f24, dta_hook_fn f25, dta_hook_fn f26, dta_hook_fn f27,
                          dta_hook_fn f28, dta_hook_fn f29, dta_hook_fn f30, dta_hook_fn f31,
                          dta_hook_fn f32, dta_hook_fn f33, dta_hook_fn f34, dta_hook_fn f35,
                          dta_hook_fn f36, dta_hook_fn f37, dta_hook_fn f38, dta_hook_fn f39,
                          dta_hook_fn f40, dta_hook_fn f41, dta_hook_fn f42, dta_hook_fn f43)
{
    const dta_hook_fn f[44] = {f0,  f1,  f2,  f3,  f4,  f5,  f6,  f7,  f8,  f9,  f10,
                               f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21,
                               f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32,
                               f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43};
    /* Slot 27 belongs to the other installer's host kind. */
    for (int k = 0; k < 44; k++) {
        // f26 lands in slot 26, f27 in 28 and f43 in 44, so the table needs at least 45 slots.
        // Slot 27 is left as it was.
        global_dta_hook[k < 27 ? k : k + 1] = f[k];
    }
}
