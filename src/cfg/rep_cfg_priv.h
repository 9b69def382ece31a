/* Internals shared by the logical-log and replication sources: their common line
 * reader and the word splitter that leaves no word unset. */
#ifndef XQ_CFG_REP_CFG_PRIV_H
#define XQ_CFG_REP_CFG_PRIV_H

#include <stdint.h>

#include "xq/cfg_rep.h"

#pragma GCC visibility push(hidden)

extern "C" {

/* Hands each data line to on_line(section index, line) by the current section
 * (names compared ignoring case); a data line under another section is -803.
 * 0, -140 (file cannot be opened), -503, -803 or on_line's first failure, after
 * "Read <label> error in line %d\n" on standard error. */
int32_t rep_cfg_read_lines(const char* path, const char* label, const char* const* sections,
                           uint32_t n_sections,
                           int32_t (*on_line)(uint32_t section, const char* line));

/* Splits line into n words (cleared first). 0 when at least `need` words were
 * found and the rest of the line is blanks or a comment; else -803. */
int32_t rep_cfg_split(const char* line, uint32_t n, uint32_t need, char (*words)[128]);

/* dir (CONFIG_PATH) + "/" + name, or the bare name; 0 when it does not fit. */
int32_t rep_cfg_path(const char* name, char* out, uint32_t cap);

/* Base 10 up to the first non-digit ("0x12" is 0). */
int32_t rep_cfg_atoi(const char* text);

}  // extern "C"

#pragma GCC visibility pop

#endif
