/* A stand-in, until the cluster registry's configuration reader replaces it: the
 * registry configuration family as a process that loaded no "xqdcr.ini" sees
 * it: not loaded, every key unset. */
#include <stddef.h>

#include "cfg_priv.h"

extern "C" {

int32_t
xqdcr_cfg_sys_is_inited(void)
{
    return 0;
}

uint32_t
xqdcr_cfg_get_value(uint32_t key_row)
{
    (void)key_row;
    return 0;
}

const char*
xqdcr_cfg_get_str_value(uint32_t key_row)
{
    (void)key_row;
    return nullptr;
}

}  // extern "C"
