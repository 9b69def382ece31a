/* Timers: the named schedules of "xqtimer.ini", read through the reader of the
 * other files (kind 6), validated by schedule kind, written back whole, changed at
 * run time, and packed into the cluster timer message.
 *
 * One process-wide system `g_timer_cfg_sys`. Its mutex (level -51) is initialised
 * statically and lives as long as the process, so the reader callbacks and the
 * run-time operations can always take it; they take it themselves and call the
 * writer while holding it. `ntimer_cfg_find_by_name` does not lock: a caller that
 * may race with changes holds the mutex (ntimer_cfg_sys_open / timer_cfg_sys_close).
 * The date-time services are the host's (global_cfg_hook slots 4, 5, 6, 11, 23); a
 * missing service counts as a failed parse or check, except the optional slot 23. */
#ifndef XQ_CFG_TIMER_H
#define XQ_CFG_TIMER_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/os.h"
#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define NTIMER_NAME_SIZE 129u
#define NTIMER_REPEAT_SIZE 4001u
/* The host's parse area of a calendar expression. */
#define NTIMER_AREA_SIZE 256u
#define NTIMER_PATH_SIZE 257u
/* Key rows of the timer file in the key table of the other files. */
#define NTIMER_ROW_NAME 67u
#define NTIMER_ROW_FIRST 68u
#define NTIMER_ROW_LAST 79u

typedef struct ntimer_cfg ntimer_cfg;
struct ntimer_cfg {
    char name[NTIMER_NAME_SIZE]; /* unique ignoring case */
    uint16_t type; /* 1..10 */
    int16_t month_week_interval; /* -1: not given */
    int16_t sub_interval;
    int16_t minute_interval;
    char repeat_interval[NTIMER_REPEAT_SIZE];
    uint8_t interval_area[NTIMER_AREA_SIZE];
    xqtime start_time;
    xqtime end_time;
    xqtime during_start_date;
    xqtime during_end_date;
    uint32_t no_end_date_flag;
    char describe[NTIMER_NAME_SIZE];
    uint32_t is_valid;
    ntimer_cfg* prev;
    ntimer_cfg* next;
};

struct ntimer_cfg_sys {
    os_mutex2 mutex;
    uint32_t count;
    ntimer_cfg* first;
    ntimer_cfg* last;
    uint32_t ready;
};

XQ_API extern struct ntimer_cfg_sys g_timer_cfg_sys;

/* Loads CONFIG_PATH/xqtimer.ini (a missing file is created empty) and, with
 * validate 1, checks every timer. 0 when ready already; -140; the reader's or the
 * first invalid timer's code, with no timer left behind. */
XQ_API int32_t ntimer_cfg_sys_init(xqenv* env, int32_t validate);
XQ_API void ntimer_cfg_sys_destroy(void);
XQ_API struct ntimer_cfg_sys* ntimer_cfg_sys_get(void);
XQ_API void ntimer_cfg_sys_enter(void);
XQ_API void ntimer_cfg_sys_exit(void);
/* Takes the mutex and returns the system; timer_cfg_sys_close releases it. */
XQ_API struct ntimer_cfg_sys* ntimer_cfg_sys_open(void);
XQ_API void timer_cfg_sys_close(void);

/* A new timer's values: intervals -1, date-times parsed from "2000-1-1 00:00:00". */
XQ_API void ntimer_cfg_init(xqenv* env, ntimer_cfg* timer, const char* name);
/* Frees an unlinked timer (null ignored); 0. */
XQ_API int32_t ntimer_cfg_destroy(ntimer_cfg* timer);
XQ_API ntimer_cfg* ntimer_cfg_find_by_name(const char* name);
/* Reader callbacks: a section (0 or -828), a key line (0, -104, -802, -803). */
XQ_API int32_t ntimer_cfg_create(xqenv* env, const char* name, void** timer);
XQ_API int32_t ntimer_cfg_add_value(xqenv* env, void* timer, const char* key, const char* value);
/* Caller holds the mutex. Replaces the existing file: 0, -503, -140 (missing),
 * -4548. */
XQ_API int32_t ntimer_cfg_sys_write_to_file(xqenv* env);

/* Run-time changes; each rewrites the file under the mutex and returns the
 * writer's code once the model changed. */
XQ_API int32_t ntimer_cfg_add_timer(xqenv* env, ntimer_cfg** out, const char* name, uint16_t type,
                                    int16_t month_week_interval, int16_t sub_interval,
                                    int16_t minute_interval, const char* repeat_interval,
                                    xqtime start_time, xqtime end_time, xqtime during_start_date,
                                    xqtime during_end_date, uint32_t no_end_date_flag,
                                    const char* describe, uint32_t is_valid);
XQ_API int32_t ntimer_cfg_drop(xqenv* env, const char* name); /* -823 */
XQ_API int32_t ntimer_cfg_open_timer_cfg(xqenv* env, const char* name); /* -823, -826 */
XQ_API int32_t ntimer_cfg_close_timer_cfg(xqenv* env, const char* name); /* -823, -827 */
XQ_API int32_t ntimer_cfg_clear(void);

/* ---- validation (may adjust a kind-1 timer) */
XQ_API int32_t ntimer_cfg_validate(xqenv* env, ntimer_cfg* timer);
XQ_API int32_t ntimer_cfg_check_exec_once(xqenv* env, ntimer_cfg* timer);
XQ_API int32_t ntimer_cfg_check_exec_once_one_day(xqenv* env, ntimer_cfg* timer);
XQ_API int32_t ntimer_cfg_check_exec_daily(xqenv* env, ntimer_cfg* timer);
XQ_API int32_t ntimer_cfg_check_exec_week(xqenv* env, ntimer_cfg* timer);
XQ_API int32_t ntimer_cfg_check_exec_month_nthday(xqenv* env, ntimer_cfg* timer);
XQ_API int32_t ntimer_cfg_check_exec_month_week(xqenv* env, ntimer_cfg* timer);
/* 0, or the first invalid timer's code after the system was torn down. */
XQ_API int32_t ntimer_cfg_sys_check(xqenv* env);

/* ---- cluster timer message */
XQ_API uint32_t ntimer_calc_timer_for_klt(const struct ntimer_cfg_sys* sys);
/* *out: a shared-pool block (mem_free) of the returned length. */
XQ_API uint32_t ntimer_build_timer_msg_for_klt(xqenv* env, uint8_t** out);

XQ_EXTERN_C_END

#endif
