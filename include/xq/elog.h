/* The event log: one text file per month in the log directory,
 * "<log name>_<YYYYMM>.log", one line per event:
 *     YYYY-MM-DD hh:mm:ss.mmm [LEVEL] <program> P<pid> T<tid> <text>
 * Each line is appended with one write under the log's own mutex, so concurrent
 * writers never interleave. The log uses plain POSIX calls only (the OS layer logs
 * through it). A line that cannot be written is dropped: no caller is ever failed.
 *
 * Settings (names, directory, hooks, watch list) are process-wide and meant to be
 * set at start-up, before other threads log. */
#ifndef XQ_ELOG_H
#define XQ_ELOG_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* Levels; TRACE and DEBUG lines are dropped. */
#define ELOG_TRACE 0
#define ELOG_DEBUG 1
#define ELOG_INFO 2
#define ELOG_WARNING 3
#define ELOG_ERROR 4
#define ELOG_FATAL 5

#define ELOG_NAME_MAX 128 /* characters of the program and log names */
#define ELOG_PATH_MAX 256 /* characters of the log directory */
#define ELOG_LINE_MAX 4096 /* bytes of one line, prefix included; longer text is cut */

/* One line at level; a null format writes nothing. */
XQ_API void elog_report_ex(int32_t level, const char* fmt, ...) XQ_PRINTF(2, 3);
/* The same line, also printed on standard output (under the console switch). */
XQ_API void elog_report_print(int32_t level, const char* fmt, ...) XQ_PRINTF(2, 3);
/* WARNING line "fail to load <path>, <dlerror() text or "Unknown error code">". */
XQ_API void elog_report_dlerror(const char* path);
/* INFO line with the formatted text; info_id and the two words are recorded only. */
XQ_API void elog_info_report(int32_t info_id, int32_t word1, int32_t word2, const char* fmt, ...)
    XQ_PRINTF(4, 5);

/* A structured event: the line of row event_id of the event table, at the row's
 * level and with its format filled from the n_args arguments. Nothing is written
 * for an unknown id or when n_args differs from the row's argument count. The
 * arguments must have the types of the row's conversions. */
XQ_API void elog_st_report(int32_t event_id, int32_t n_args, ...);
/* The same with a caller word (recorded only) before the count. */
XQ_API void elog_st_report_cn(int32_t event_id, int32_t word, int32_t n_args, ...);

/* A row of the event table. */
typedef struct elog_st_row {
    int32_t id;
    int32_t level;
    int32_t n_args;
    const char* fmt;
} elog_st_row;
/* The row of id, or null. */
XQ_API const elog_st_row* elog_st_get_row(int32_t id);

/* Local time now. */
XQ_API void elog_time_now(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second, int32_t* msec);

/* Appends len bytes of buf to the dump file "<log name>_<YYYYMMDD_hhmmss>.bin" in the
 * log directory; reserved is not read. Returns 0, or -1 when nothing was written. */
XQ_API int32_t elog_report_binary(const void* buf, uint32_t len, void* reserved);

/* Settings. elog_flag 1 adds the time suffix to the file name (the default);
 * 0 writes "<log name>.log". */
XQ_API void elog_dll_set_elog_flag(int32_t value);
XQ_API void elog_dll_set_inst_name(const char* name);
XQ_API void elog_dll_set_gdb_flag(int32_t value);
XQ_API void elog_dll_set_ulock_inited(int32_t value);
XQ_API int32_t elog_dll_get_gdb_flag(void);

/* Host hooks. mkdir_fn creates one directory (1 on success, 0 on failure);
 * realpath_fn resolves a path into out of out_size bytes (1 / 0). The hook slots
 * this library does not call are taken and ignored. */
typedef int32_t (*elog_mkdir_fn)(const char* path);
typedef int32_t (*elog_realpath_fn)(const char* path, char* out, uint32_t out_size);
XQ_API void elog_dll_hook_init(elog_mkdir_fn mkdir_fn, void* h2, void* h3, void* h4, void* h5,
                               void* h6, void* h7, void* h8, elog_realpath_fn realpath_fn,
                               void* h10, void* h11, void* h12, void* h13, void* h14, void* h15,
                               void* h16, void* h17);

/* Program kind and flag are recorded; program and log names are cut to 128
 * characters (null keeps the current one); a log name holding "%s" is filled with
 * the instance name. The log directory becomes the directory of the process's log
 * path (os_prcs_get_log_path); pid 0 takes the current process id. */
XQ_API void elog_dll_var_init(int32_t prog_kind, int32_t flag, const char* prog_name,
                              const char* log_name, int64_t pid, int32_t reserved);

/* Watch list of error codes (at most 10): mode 1 logs the code when it is pushed.
 * elog_xqerr_set returns 0, or -1 when the list is full. */
XQ_API void elog_xqerr_clear(void);
XQ_API int32_t elog_xqerr_set(int32_t code, int32_t mode);
/* The watch mode of code, 0 when not watched. */
XQ_API int32_t elog_xqerr_get_mode(int32_t code);

/* Sets the log directory directly (cut to 256 characters; null or "" leaves no
 * directory, so lines are dropped). */
XQ_API void elog_dll_set_log_dir(const char* dir);

/* Composes the full line of text at level (prefix, text, '\n') into line (size
 * bytes, zero-terminated) and appends it to the month file when the level is kept
 * and a directory is usable. Returns the composed length (0 for a dropped level). */
XQ_API uint32_t elog_write_text(int32_t level, const char* text, char* line, uint32_t size);

XQ_EXTERN_C_END

#endif
