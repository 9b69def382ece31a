/* Internals shared by the archive sources. */
#ifndef XQ_CFG_ARCH_CFG_PRIV_H
#define XQ_CFG_ARCH_CFG_PRIV_H

#include <stdint.h>

#include "xq/cfg_arch.h"

#pragma GCC visibility push(hidden)

extern "C" {

#define ARCH_ERR_OUT_OF_SPACE (-523)
#define ARCH_ERR_DEST_USED (-806)
#define ARCH_ERR_BAD_TYPE (-807)
#define ARCH_ERR_BAD_DEST (-808)
#define ARCH_ERR_NO_TIMER (-823)
#define ARCH_ERR_BAD_PORT (-838)
#define ARCH_ERR_FILE_SIZE (-950)
#define ARCH_ERR_TOO_LONG (-951)
#define ARCH_ERR_SELF (-952)
#define ARCH_ERR_SPACE_LIMIT (-956)
#define ARCH_ERR_HANG_FLAG (-957)
#define ARCH_ERR_BAD_PATH (-958)
#define ARCH_ERR_TOO_MANY_INST (-961)
#define ARCH_ERR_SEND_DELAY (-971)
#define ARCH_ERR_FLUSH_BUF (-975)
#define ARCH_ERR_RAFT_RELOAD (-2073)
#define ARCH_ERR_NO_KLT_REMOTE (-8219)
#define ARCH_ERR_NO_MAL (-9501)
#define ARCH_ERR_NO_NETSVR (-11211)

void arch_cfg_list_append(struct arch_cfg_sys* s, arch_cfg* r);
void arch_cfg_list_unlink(struct arch_cfg_sys* s, arch_cfg* r);
/* INSTANCE_NAME, or "". */
const char* arch_cfg_self_name(void);
/* The destination text as it may be shown: a SUBSCRIBE connect string with its
 * password part masked. REQUIRES out of ARCH_PATH_SIZE bytes. */
const char* arch_cfg_shown_dest(const arch_cfg* r, char* out);

}  // extern "C"

#pragma GCC visibility pop

#endif
