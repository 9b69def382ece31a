/* Internal parts of the call interface's start-up and tear-down. */
#ifndef XQ_VEXA_INIT_H
#define XQ_VEXA_INIT_H

#include <stdint.h>

#include "xq/err.h"
#include "xq/imem.h"
#include "xq/vexa_infra.h"

extern "C" {

/* What start-up takes from the operating system for the library settings: the
 * local code page and message language (LANG and the client configuration) and
 * the local time-zone offset in minutes. Written by start-up only. */
typedef struct vexa_init_os_info {
    int32_t local_code;
    int32_t lang_id;
    int32_t time_zone;
} vexa_init_os_info;

/* The resource object a host may leave in attribute slot 47 of the library's
 * environment record: released at tear-down through its own function, then freed
 * with os_free. */
typedef struct vexa_env_res_obj {
    void* handle;
    void (*release)(xqenv* env, void* handle);
} vexa_env_res_obj;

#define VEXA_ENV_RES_SLOT 47

/* The library's allocation registry: every allocation and described mutex of the
 * call interface goes through it (leak log "vexa_leak.log"). */
extern di_mem_mgmt vexa_mem_mgmt;

/* The library's environment record, passed to the infrastructure calls. */
xqenv* vexa_get_env(void);
/* The values start-up read; valid while the library is up. */
const vexa_init_os_info* vexa_init_get_os_info(void);

/* Start-up and tear-down proper; run between vexa_init_enter and _leave. */
void vexa_init_low(void);
void vexa_deinit_low(void);
}

#endif
