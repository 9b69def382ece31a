/* Compatibility predicates read by the type layer. */
#include <stdint.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

/* How an incomplete trailing multibyte character is treated: 2 rejects it (PG
 * compatibility), 1 cuts it. */
int32_t
ini_mbstr_get_incmp_flag_low(void)
{
    return ini_get_value2(nullptr, INI_PARA_COMPATIBLE_MODE) == 7 ? 2 : 1;
}

int32_t
ini_mbstr_get_incmp_flag(xqenv* env)
{
    (void)env;
    if (ini_get_value2(nullptr, INI_PARA_CHAR_CHECK_INTEGRATED) == 0) {
        return 0;
    }
    return ini_mbstr_get_incmp_flag_low();
}

int32_t
is_dpc_sys(void)
{
    return ini_get_value2(nullptr, INI_PARA_DPC_MODE) != 0;
}

int32_t
ini_get_compatible_mode(void)
{
    return global_ini_info.compatible_mode;
}

/* The MY_STRICT_TABLES word that applies: the running statement's copy when a VM is
 * attached, else the running set's. (The session-level record of slot 46 has no
 * layout in a client build; a host that installs one is read through its VM.) */
static int32_t
ini_my_strict_word(xqenv* env)
{
    const xqvm* vm = vm_get_from_env(env);
    if (vm != nullptr) {
        return vm->para.my_strict_tables;
    }
    return global_ini_info.my_strict_tables;
}

int32_t
ini_is_mysql_illegal_varchar_cast_digit(xqenv* env)
{
    return global_ini_info.compatible_mode == 4 && (ini_my_strict_word(env) & 2) == 0;
}

int32_t
ini_is_mysql_div_zero(xqenv* env)
{
    return global_ini_info.compatible_mode == 4 && (ini_my_strict_word(env) & 4) == 0;
}

int32_t
ini_is_mysql_cast_char_compatible(xqenv* env)
{
    return global_ini_info.compatible_mode == 4 && (ini_my_strict_word(env) & 8) == 0;
}

int32_t
ini_is_mysql_cast_charn_compatible(xqenv* env)
{
    return global_ini_info.compatible_mode == 4 && (ini_my_strict_word(env) & 16) == 0;
}

/* The tenant's view: COMPATIBLE_MODE and MY_STRICT_TABLES through the overlay-aware
 * getter, a statement's own strict word first. */
int32_t
ini_is_mysql_fault_tolerant_tenant(xqenv* env)
{
    if (ini_get_value2(env, INI_PARA_COMPATIBLE_MODE) != 4) {
        return 0;
    }
    const xqvm* vm = vm_get_from_env(env);
    int32_t word =
        vm != nullptr ? vm->para.my_strict_tables : ini_get_value2(env, INI_PARA_MY_STRICT_TABLES);
    return (word & 1) == 0;
}

int32_t
ini_enable_oracle_date_fmt(void)
{
    return global_ini_info.compatible_mode == 2 && global_ini_info.ora_date_fmt == 1;
}

int32_t
ini_is_mysql_fault_tolerant(xqenv* env)
{
    if (env != nullptr && is_dpc_mp() && ini_get_dpc_tenancy() != 0) {
        return ini_is_mysql_fault_tolerant_tenant(env) != 0 ? 1 : 0;
    }
    return global_ini_info.compatible_mode == 4 && (ini_my_strict_word(env) & 1) == 0;
}
