/* Services of the cluster configuration families that the configuration engine
 * reads: the daemon file's getters (xq/cfg_small.h) and the archive count
 * (xq/cfg_arch.h). */
#ifndef XQ_CFG_CFG_PRIV_H
#define XQ_CFG_CFG_PRIV_H

#include <stdint.h>

#include "xq/cfg_arch.h"
#include "xq/cfg_small.h"

#endif
