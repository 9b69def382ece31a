/* The part of the SQL-log settings record the configuration engine reads. */
#ifndef XQ_CFG_SLOG_CFG_PRIV_H
#define XQ_CFG_SLOG_CFG_PRIV_H

#include <stdint.h>

#pragma GCC visibility push(hidden)

extern "C" {

typedef struct slog_cfg {
    uint32_t sql_log_mask; /* SQL_TRACE_MASK as bits */
} slog_cfg;

/* The SQL-log settings, or null when none are loaded. */
const slog_cfg* slog_get_cfg(void);

}  // extern "C"

#pragma GCC visibility pop

#endif
