/* Entry points of the cluster and service configuration families and of the control
 * file that the parameter-file readers call: every family's public header. */
#ifndef XQ_CFG_INI_FAM_H
#define XQ_CFG_INI_FAM_H

#include <stdint.h>

#include "xq/cfg.h" /* control-file registration */
#include "xq/cfg_arch.h"
#include "xq/cfg_dcr.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_mpp.h"
#include "xq/cfg_netsvr.h"
#include "xq/cfg_small.h"
#include "xq/cfg_timer.h"
#include "xq/cfg_watch.h"

#endif
