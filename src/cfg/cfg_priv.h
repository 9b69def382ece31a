/* Services of the cluster configuration families that the configuration engine
 * reads. The families themselves are not part of this build yet: the entry points
 * below answer what a process that loaded none of their files sees (xqdcr_cfg.cpp);
 * the archive count comes from xq/cfg_arch.h. */
#ifndef XQ_CFG_CFG_PRIV_H
#define XQ_CFG_CFG_PRIV_H

#include <stdint.h>

#include "xq/cfg_arch.h"

extern "C" {

/* Key rows of the registry configuration file "xqdcr.ini". */
#define XQDCR_SEQNO 90u
#define XQDCR_ASM_PORT 107u

/* Non-zero once "xqdcr.ini" has been loaded. */
int32_t xqdcr_cfg_sys_is_inited(void);
/* Integer value of a key row (0 while unset, 0xFFFFFFFF for a row without an
 * integer field). */
uint32_t xqdcr_cfg_get_value(uint32_t key_row);
/* Text value of a key row, or null. */
const char* xqdcr_cfg_get_str_value(uint32_t key_row);

}  // extern "C"

#endif
