/* Entry points of the cluster and service configuration families and of the control
 * file that the parameter-file readers call. Until those families are built, the
 * stand-ins in ini_families.cpp answer what a process that loaded none of
 * their files sees. */
#ifndef XQ_CFG_INI_FAM_H
#define XQ_CFG_INI_FAM_H

#include <stdint.h>

#include "xq/cfg.h" /* control-file registration */
#include "xq/cfg_arch.h"
#include "xq/cfg_dcr.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_mpp.h"
#include "xq/cfg_small.h"
#include "xq/cfg_netsvr.h"
#include "xq/cfg_timer.h"
#include "xq/cfg_watch.h"

extern "C" {

/* ---- start-up of the families read by the start-up reads */

/* ---- section and key operations of the other configuration files */
int32_t init_ctl_node_create(const char* name);
int32_t init_ctl_cfg_add_value(xqenv* env, const char* key, const char* value);

}  // extern "C"

#endif
