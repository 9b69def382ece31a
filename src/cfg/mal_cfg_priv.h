/* Internals shared by the mail-site sources. */
#ifndef XQ_CFG_MAL_CFG_PRIV_H
#define XQ_CFG_MAL_CFG_PRIV_H

#include <stddef.h>
#include <stdint.h>

#include "xq/cfg_fam.h"

#pragma GCC visibility push(hidden)

extern "C" {

/* Rows of the system keys beyond the original layout in the other files' key table. */
#define MAL_ROW_LEAK_CHECK 16u
#define MAL_ROW_MESSAGE_CHECK 17u
#define MAL_ROW_USE_RDMA 20u
#define MAL_ROW_RDMA_N_TSK 21u
#define MAL_ROW_CHECK_TIMEOUT 23u
#define MAL_ROW_MSG_ENCRYPT 25u

/* dir (null: CONFIG_PATH) + "/xqmal.ini" into out; 0 when it does not fit. */
int32_t mal_cfg_path_in(const char* dir, char* out, size_t cap);
/* Stores a host text into a MAL_HOST_SIZE field, without the brackets of a valid
 * IPv6 address; -803 when longer than 64 characters after that. */
int32_t mal_cfg_store_host(char* field, const char* value);

}  // extern "C"

#pragma GCC visibility pop

#endif
