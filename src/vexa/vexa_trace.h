/* The call trace: ENTER and EXIT records of the public functions, appended to the
 * trace file named by VEXA_TRACE, and the tables that name the interface's codes.
 * The trace path is set once at start-up and only read afterwards; no lock. */
#ifndef XQ_VEXA_TRACE_H
#define XQ_VEXA_TRACE_H

#include <stdint.h>
#include <stdio.h>

#include "xq/export.h"

extern "C" {

#define VEXA_TRC_DIR_MAX 256
/* The lead of a parameter line: 19 spaces and three tabs. */
#define VEXA_TRC_PAR "                   \t\t\t"

/* The trace path; empty while tracing is off. */
extern char vexa_trc_dir[VEXA_TRC_DIR_MAX + 1];

static inline int
vexa_trace_on(void)
{
    return vexa_trc_dir[0] != '\0';
}

/* The ENTER or EXIT record of a public call: written with vexa_trace while tracing
 * is on; the arguments are not evaluated while it is off. */
#define VEXA_TRACE_CALL(...)                                                                       \
    do {                                                                                           \
        if (vexa_trace_on()) {                                                                     \
            vexa_trace(__VA_ARGS__);                                                               \
        }                                                                                          \
    } while (0)

/* "0" (any case) off, "1" "./vexa_trace.log", else the path itself; a value of more
 * than 256 bytes leaves tracing off. */
void vexa_trace_init(const char* value);
/* Appends one record: header, the formatted call text, "\n". A file that cannot be
 * opened loses the record. */
void vexa_trace(const char* fmt, ...) XQ_PRINTF(1, 2);
/* "YYYY-MM-DD hh:mm:ss.mmm" of the local time; buf holds at least 32 bytes. */
void vexa_get_timestamp(char* buf);
/* The trace path opened "a+" (created with mode 0600), or null. */
FILE* vexa_open_trace_file(void);
void vexa_close_trace_file(FILE* file);
/* While tracing is on, the ENTER record of a call that takes a statement, a column
 * number, a C type and a buffer with its length and indicator (name is the
 * function); two adds the written-length pointer as its last parameter line. */
void vexa_trace_col_call_enter(const char* name, const void* stmt, uint16_t col, int16_t ctype,
                               const void* buf, int64_t buf_len, const int64_t* ind,
                               const int64_t* written, int32_t two);

/* Constant names of codes; fallbacks "UNKNOWN", "NOT IMP" or "UKNOWN". */
const char* vexa_trc_get_hndl_type(int16_t code);
const char* vexa_trc_get_type(int16_t code);
const char* vexa_trc_get_identifiertype_type(int16_t code);
const char* vexa_trc_get_cmd(int16_t code);
const char* vexa_trc_get_env_attr(int16_t code);
const char* vexa_trc_get_con_attr(int16_t code);
const char* vexa_trc_get_stmt_attr(int32_t code);
const char* vexa_trc_get_obj_desc_attr_id(int16_t code);
const char* vexa_trc_get_obj_attr_id(int16_t code);
const char* vexa_trc_get_diag_id(int16_t code);
const char* vexa_trc_get_desc_field_id(int16_t code);
const char* vexa_trc_get_param_type(int16_t code);
const char* vexa_trc_get_c_type(int16_t code);
const char* vexa_trc_get_d_type(int16_t code);
const char* vexa_trc_get_col_attr_id(int16_t code);
const char* vexa_trc_get_bulk_op(int16_t code);
const char* vexa_trc_get_fetch_type(int16_t code);
const char* vexa_trc_get_setpos_op(int16_t code);
const char* vexa_trc_get_setpos_locktype(int16_t code);
}

#endif
