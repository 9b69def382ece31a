// Internal interface of the event log shared with the fatal stop.
#ifndef XQ_ELOG_PRIV_H
#define XQ_ELOG_PRIV_H

#include <stdint.h>

#include "xq/elog.h"

extern "C" {

// Composes the full line of text at level (prefix, text, '\n') into line (size
// bytes, zero-terminated) and appends it to the month file when the level is kept
// and a directory is usable. Returns the composed length (0 for a dropped level).
uint32_t elog_write_text(int32_t level, const char* text, char* line, uint32_t size);

// The path of the month file for the current settings and time; 0 when no
// directory is set, else 1.
int32_t elog_get_file_path(char* out, uint32_t size);

// The event table in id order, for its checks.
uint32_t elog_st_row_count(void);
const elog_st_row* elog_st_row_at(uint32_t i);

}  // extern "C"

#endif
