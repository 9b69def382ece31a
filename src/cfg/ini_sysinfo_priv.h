/* System-page internals shared by its sources and tests. */
#ifndef XQ_CFG_INI_SYSINFO_PRIV_H
#define XQ_CFG_INI_SYSINFO_PRIV_H

#include <stdint.h>

#include "xq/cfg.h"

#pragma GCC visibility push(hidden)

extern "C" {

/* 1 once the security bytes of the page were written or loaded. */
extern int32_t sysinfo_load_assert;
/* The last DPC switch state applied. */
extern uint8_t g_dpc_swithc_flag;

/* The whole-page check word at 24 under policy 0 (computed with that word zero). */
uint32_t ini_page_check_word(const uint8_t* page, uint32_t page_size);

}  // extern "C"

#pragma GCC visibility pop

#endif
