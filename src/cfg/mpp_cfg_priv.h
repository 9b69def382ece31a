/* Internals shared by the MPP sources. */
#ifndef XQ_CFG_MPP_CFG_PRIV_H
#define XQ_CFG_MPP_CFG_PRIV_H

#include <stdint.h>

#include "xq/cfg_mpp.h"

#pragma GCC visibility push(hidden)

extern "C" {

#define MPP_ERR_BAD_CTL (-133)
#define MPP_ERR_SEQNO_MAX (-538)
#define MPP_ERR_NO_LOGIN (-607)
#define MPP_ERR_NO_MAL_INST (-866)
#define MPP_ERR_NOT_MPP (-900)
#define MPP_ERR_TOO_MANY (-901)
#define MPP_ERR_BAD_SEQNO (-902)
#define MPP_ERR_SAME_SEQNO (-903)
#define MPP_ERR_BAD_INST (-904)
#define MPP_ERR_SAME_SERVICE (-907)
#define MPP_ERR_SAME_INST (-908)
#define MPP_ERR_NO_SITE (-909)
#define MPP_ERR_BAD_MAP (-911)
#define MPP_ERR_NO_VALID (-913)
#define MPP_ERR_BAD_PATH (-2191)
#define MPP_ERR_NO_CTL (-2211)
#define MPP_ERR_NO_DDL (-5009)
#define MPP_ERR_NO_MAL (-9501)

/* Clears s and marks every slot, position and error entry free. */
void mpp_cfg_sys_reset(struct mpp_cfg_sys* s, uint16_t load_mode);
/* 1 when inst_name is the server's INSTANCE_NAME (ignoring case). */
int32_t mpp_cfg_is_self_name(const char* inst_name);

}  // extern "C"

#pragma GCC visibility pop

#endif
