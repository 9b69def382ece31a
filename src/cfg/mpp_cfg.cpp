/* A stand-in, until the MPP family's reader replaces it: the MPP family's answer
 * to "which site am I": a process that never read an MPP
 * configuration (every client) is on no site. */
#include <stdint.h>

#include "xq/cfg.h"

uint16_t
mpp_cfg_get_self_seqno(void)
{
    return 0xFFFF;
}
