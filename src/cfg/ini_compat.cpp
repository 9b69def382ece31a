/* Compatibility predicates read by the type layer. */
#include <stdint.h>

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
    if (ini_get_value2(nullptr, INI_PARA_CHAR_CHECK_INTEGRATED) == 0)
        return 0;
    return ini_mbstr_get_incmp_flag_low();
}

int32_t
is_dpc_sys(void)
{
    return ini_get_value2(nullptr, INI_PARA_DPC_MODE) != 0;
}
