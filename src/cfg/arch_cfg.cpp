/* The archive configuration family as a process that loaded no "xqarch.ini" sees
 * it. */
#include "cfg_priv.h"

extern "C" {

uint16_t arch_cfg_get_raft_cnt(void)
{
    return 0;
}

}  // extern "C"
