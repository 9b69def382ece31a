/* The trace log: lines of numbered kinds that an operator switches on. A client
 * process reads every trace parameter as 0, so until a host enables tracing no kind
 * is on and no line is written.
 *
 * Kinds: a kind k belongs to module class (k / 1000) & 1 and takes bit k % 64 of
 * that class's mask in the trace-log settings (include/xq/cfg_fam.h); kinds 7000,
 * 7001 and 7002 are class 1, bits 24, 25 and 26.
 *
 * One trace-log system per process (process-wide, guarded by its own mutex): it
 * keeps its lines in buffers that one flush thread writes to
 * "<program>_<YYYYMMDDhhmmss>.trc" files in the settings' directory (a number is
 * added when two files open within one second). In asynchronous mode a line costs
 * at most one buffer hand-off; when every buffer is full and the memory limit is
 * reached the line is dropped and counted. In synchronous mode the call returns
 * once the flush thread wrote the line. */
#ifndef XQ_TLOG_H
#define XQ_TLOG_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/err.h"

XQ_EXTERN_C_BEGIN

/* Non-zero when trace lines of kind are on; a missing settings record is off. */
XQ_API int32_t tlog_need_trc_ex(int32_t kind);

/* Writes one trace line of kind for func at file:line; callers test
 * tlog_need_trc_ex first. The two reserved words are passed as 0. Without an open
 * trace-log system the line goes nowhere. */
XQ_API void tlog_trace_ex(xqenv* env, const char* file, int32_t line, const char* func,
                          int32_t reserved1, int32_t reserved2, int32_t kind, const char* fmt, ...)
    XQ_PRINTF(8, 9);

/* Opens the process's trace-log system from the settings record (made with
 * tlog_cfg_init when there is none): path, buffer size, limit and count,
 * asynchronous flag, switch mode and limit, maximum files; starts the flush thread.
 * program names the files (null: the executable's name). 0, 1 when already open,
 * -503 when memory or the thread cannot be had. */
XQ_API int32_t tlog_sys_open(xqenv* env, const char* program);
/* Reloads the settings through tlog_cfg_load (a configuration change): the
 * asynchronous flag, switch mode and limit and maximum files take effect at once. */
XQ_API void tlog_sys_reload(xqenv* env);
/* Writes every buffered line, stops and waits for the flush thread, closes the
 * file. The settings record stays (tlog_cfg_deinit frees it). Nothing when closed. */
XQ_API void tlog_sys_close(xqenv* env);
/* Lines dropped because every buffer was full, since the system opened. */
XQ_API uint64_t tlog_sys_n_dropped(void);
/* Writes out every buffered line now; returns when they are on disk. */
XQ_API void tlog_sys_flush(void);

XQ_EXTERN_C_END

#endif
