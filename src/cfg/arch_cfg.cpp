/* A stand-in, until the archive family's reader and writer replace it: the archive
 * configuration family as a process that loaded no "xqarch.ini" sees it. */
#include "cfg_priv.h"

extern "C" {

uint16_t arch_cfg_get_raft_cnt(void)
{
    return 0;
}

}  // extern "C"
