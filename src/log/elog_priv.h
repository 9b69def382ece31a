// Internal interface of the event log shared with the fatal stop.
#ifndef XQ_ELOG_PRIV_H
#define XQ_ELOG_PRIV_H

#include <stdint.h>

#include "xq/elog.h"

extern "C" {

// The path of the month file for the current settings and time; 0 when no
// directory is set, else 1.
int32_t elog_get_file_path(char* out, uint32_t size);

// The event table in id order, for its checks.
uint32_t elog_st_row_count(void);
const elog_st_row* elog_st_row_at(uint32_t i);

}  // extern "C"

#endif
