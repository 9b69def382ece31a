/* Internal helpers shared by the string value, LOB and row id sources. */
#ifndef XQ_OP_NSTR_PRIV_H
#define XQ_OP_NSTR_PRIV_H

#include <stdint.h>

#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/nstr.h"

XQ_EXTERN_C_BEGIN

/* Big-endian binary form of a row id and back; reading gives the undefined row id
 * for node 0xFFFF, table id 0xFFFFFFFF and row 0xFFFFFFFFFFFF. */
/* A blob id with a node's sequence number in bits 48-63, and without it: the stored
 * form keeps the low 48 bits. */
uint64_t fsm_blobid_set_ep_seqno(uint64_t id, uint16_t seq);
uint64_t fsm_blobid_rm_ep_seqno(uint64_t id);

void xqrd_to_bin(const xqrd* rowid, uint8_t* bin);
void xqrd_from_bin(const uint8_t* bin, xqrd* rowid);

static inline uint16_t
nstr_self_seqno(void)
{
    return mpp_cfg_get_self_seqno();
}

static inline int32_t
nstr_is_dpc_sys(void)
{
    return is_dpc_sys();
}

static inline int32_t
nstr_incmp_flag(xqenv* env)
{
    return ini_mbstr_get_incmp_flag(env);
}

XQ_EXTERN_C_END

#endif
