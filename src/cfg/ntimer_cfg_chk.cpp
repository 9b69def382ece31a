/* Timers: validation by schedule kind, the whole-system check, and the cluster
 * timer message. */
#include <string.h>

#include <initializer_list>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_timer.h"
#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"

extern "C" {

// NTIMER_ERR_PARAM covers several causes: a bad interval, a bad flag and a missing timer_time
// hook. The other codes point at one field each.
#define NTIMER_ERR_PARAM (-820)
#define NTIMER_ERR_START_TIME (-821)
#define NTIMER_ERR_START_DATE (-822)
#define NTIMER_ERR_TYPE (-824)
#define NTIMER_ERR_END_DATE (-830)
#define NTIMER_ERR_END_TIME (-831)
#define NTIMER_ERR_MW_INTERVAL (-832)
#define NTIMER_ERR_DAY_INTERVAL (-833)
#define NTIMER_ERR_REPEAT (-849)

/* A missing host check cannot vouch for a value. */
static bool
dt_ok(xqenv* env, const xqtime& v)
{
    return global_cfg_hook.dt_check != nullptr && global_cfg_hook.dt_check(env, v) == 0;
}

// Without a compare hook this answers false, so order checks pass; dt_ok goes the other way and
// fails without its hook.
static bool
dt_later(const xqtime& a, const xqtime& b)
{
    return global_cfg_hook.dt_cmp != nullptr && global_cfg_hook.dt_cmp(a, b) > 0;
}

// Shared tail of the repeating schedules. A minute_interval of 0 ends the check at once, before
// the end time and the date range are looked at. Otherwise start must not be later than end; equal
// values pass. A set no_end_date_flag leaves during_end_date unchecked.
int32_t
ntimer_cfg_check_exec_once_one_day(xqenv* env, ntimer_cfg* t)
{
    if (t->minute_interval == 0) {
        return 0;
    }
    if (!dt_ok(env, t->end_time)) {
        return NTIMER_ERR_END_TIME;
    }
    if (dt_later(t->start_time, t->end_time)) {
        return NTIMER_ERR_START_TIME;
    }
    if (t->no_end_date_flag != 0) {
        return 0;
    }
    if (!dt_ok(env, t->during_end_date)) {
        return NTIMER_ERR_END_DATE;
    }
    if (dt_later(t->during_start_date, t->during_end_date)) {
        return NTIMER_ERR_START_DATE;
    }
    return 0;
}

// Changes the timer as well as checking it: the no-end flag is cleared, and an end time whose text
// has no blank, thus no time part, becomes 23:59:59. The last argument of the hook is 60 seconds
// as a fraction of a day, about 0.00069.
int32_t
ntimer_cfg_check_exec_once(xqenv* env, ntimer_cfg* t)
{
    t->no_end_date_flag = 0;
    char text[512];
    xqtime_to_char(env, &t->end_time, 16, 0, text);
    if (strchr(text, ' ') == nullptr) {
        static const char kEnd[] = "23:59:59";
        xqtime v;
        if (global_cfg_hook.dt_from_text == nullptr ||
            global_cfg_hook.dt_from_text(env, kEnd, (uint32_t)strlen(kEnd), &v) == 0) {
            return NTIMER_ERR_END_DATE;
        }
        t->end_time = v;
    }
    if (global_cfg_hook.timer_time == nullptr) {
        return NTIMER_ERR_PARAM;
    }
    return global_cfg_hook.timer_time(env, t->during_start_date, t->during_end_date,
                                      60.0 / 86400.0);
}

int32_t
ntimer_cfg_check_exec_daily(xqenv* env, ntimer_cfg* t)
{
    if (t->month_week_interval <= 0) {
        return NTIMER_ERR_PARAM;
    }
    return ntimer_cfg_check_exec_once_one_day(env, t);
}

// The upper limit of 127 for sub_interval comes from ntimer_cfg_validate, which runs first.
int32_t
ntimer_cfg_check_exec_week(xqenv* env, ntimer_cfg* t)
{
    if (t->month_week_interval < 1 || t->month_week_interval > 100 || t->sub_interval < 1) {
        return NTIMER_ERR_PARAM;
    }
    return ntimer_cfg_check_exec_once_one_day(env, t);
}

int32_t
ntimer_cfg_check_exec_month_nthday(xqenv* env, ntimer_cfg* t)
{
    if (t->month_week_interval < 1 || t->month_week_interval > 100 || t->sub_interval < 1 ||
        t->sub_interval > 31) {
        return NTIMER_ERR_PARAM;
    }
    return ntimer_cfg_check_exec_once_one_day(env, t);
}

// There is no lower bound on month_week_interval here: ntimer_cfg_validate has already refused
// values below 1 for the types it sends this way.
int32_t
ntimer_cfg_check_exec_month_week(xqenv* env, ntimer_cfg* t)
{
    if (t->month_week_interval > 100 || t->sub_interval < 1 || t->sub_interval > 7) {
        return NTIMER_ERR_PARAM;
    }
    return ntimer_cfg_check_exec_once_one_day(env, t);
}

// Checks run from general to specific, and the order decides which code a caller sees. With type
// 5, a sub_interval of 200 gives NTIMER_ERR_DAY_INTERVAL here, while 8 passes here and is refused
// with NTIMER_ERR_PARAM by ntimer_cfg_check_exec_month_week.
int32_t
ntimer_cfg_validate(xqenv* env, ntimer_cfg* t)
{
    if (!dt_ok(env, t->start_time)) {
        return NTIMER_ERR_START_TIME;
    }
    if (!dt_ok(env, t->during_start_date)) {
        return NTIMER_ERR_START_DATE;
    }
    // Type 10 is driven by its calendar expression and returns before the interval checks, so its
    // intervals may stay at -1. Without a timer_check hook the expression is accepted unseen, even
    // when empty.
    if (t->type == 10) {
        if (global_cfg_hook.timer_check == nullptr) {
            return 0;
        }
        if (t->repeat_interval[0] == '\0' ||
            global_cfg_hook.timer_check(env, t->repeat_interval, t->interval_area,
                                        t->during_start_date) < 0) {
            return NTIMER_ERR_REPEAT;
        }
        return 0;
    }
    if (t->type == 0 || t->type > 9) {
        return NTIMER_ERR_TYPE;
    }
    if (t->type != 1 && (t->month_week_interval < 1 || t->month_week_interval > 100)) {
        return NTIMER_ERR_MW_INTERVAL;
    }
    // An interval left at the default of -1 is refused here for types 1 to 9.
    if (t->sub_interval < 0 || t->sub_interval > 127) {
        return NTIMER_ERR_DAY_INTERVAL;
    }
    if (t->minute_interval < 0 || t->minute_interval > 1440) {
        return NTIMER_ERR_PARAM;
    }
    // Types 1, 2 and 4 may get past this point with a sub_interval of 0; type 4 is then held to 1
    // to 31 by its own check.
    if (t->type != 1 && t->type != 2 && t->type != 4 &&
        (t->sub_interval < 1 || t->sub_interval > 127)) {
        return NTIMER_ERR_PARAM;
    }
    if (t->no_end_date_flag > 1) {
        return NTIMER_ERR_PARAM;
    }
    switch (t->type) {
    case 1:
        return ntimer_cfg_check_exec_once(env, t);
    case 2:
        return ntimer_cfg_check_exec_daily(env, t);
    case 3:
        return ntimer_cfg_check_exec_week(env, t);
    case 4:
        return ntimer_cfg_check_exec_month_nthday(env, t);
    default:
        return ntimer_cfg_check_exec_month_week(env, t);
    }
}

// Stops at the first non-zero result and then drops the whole system, not just the failing timer.
// The lock is released first because ntimer_cfg_sys_destroy takes it itself.
int32_t
ntimer_cfg_sys_check(xqenv* env)
{
    int32_t rc = 0;
    ntimer_cfg_sys_enter();
    for (ntimer_cfg* t = g_timer_cfg_sys.first; t != nullptr && rc == 0; t = t->next) {
        rc = ntimer_cfg_validate(env, t);
    }
    ntimer_cfg_sys_exit();
    if (rc != 0) {
        ntimer_cfg_sys_destroy();
    }
    return rc;
}

/* ---------------------------------------------------------------- message */

static uint32_t
len16(const char* s, size_t cap)
{
    // The cap bounds the scan, and the cast matches the two-byte length field in the message.
    return (uint16_t)strnlen(s, cap);
}

uint32_t
ntimer_calc_timer_for_klt(const struct ntimer_cfg_sys* sys)
{
    // Must agree byte for byte with ntimer_build_timer_msg_for_klt. The 2 is the timer count. The
    // 70 per timer are three text lengths (6), type and intervals (14), four times (48) and two
    // flags (2). One timer named "t1" with empty texts gives 2 + 70 + 2 = 74.
    uint32_t len = 2;
    for (const ntimer_cfg* t = sys->first; t != nullptr; t = t->next) {
        len += 70 + len16(t->name, NTIMER_NAME_SIZE) + len16(t->describe, NTIMER_NAME_SIZE) +
               len16(t->repeat_interval, NTIMER_REPEAT_SIZE);
    }
    return len;
}

static uint32_t
put_text(uint8_t* p, const char* s, size_t cap)
{
    uint32_t n = len16(s, cap);
    cpu_write_2bytes(p, n);
    memcpy(p + 2, s, n);
    return 2 + n;
}

// Returns the message length and hands the buffer over in *out. One lock spans measuring and
// filling, since a timer added in between would overrun the buffer.
uint32_t
ntimer_build_timer_msg_for_klt(xqenv* env, uint8_t** out)
{
    ntimer_cfg_sys_enter();
    const struct ntimer_cfg_sys* s = &g_timer_cfg_sys;
    uint32_t len = ntimer_calc_timer_for_klt(s);
    uint8_t* b = (uint8_t*)mem_malloc_ex(env, len, "cfg_dll/timer_cfg", 1145);
    if (b == nullptr) {
        ntimer_cfg_sys_exit();
        xq_sys_halt("ntimer_build_timer_msg_for_klt, alloc msg failed!", 0);
    }
    uint32_t o = 0;
    cpu_write_2bytes(b, s->count & 0xFFFFu);
    o += 2;
    for (const ntimer_cfg* t = s->first; t != nullptr; t = t->next) {
        o += put_text(b + o, t->name, NTIMER_NAME_SIZE);
        cpu_write_2bytes(b + o, t->type);
        // Widening through int32_t keeps the sign, so -1 goes out as 0xFFFFFFFF rather than
        // 0x0000FFFF.
        cpu_write_4bytes(b + o + 2, (uint32_t)(int32_t)t->sub_interval);
        cpu_write_4bytes(b + o + 6, (uint32_t)(int32_t)t->month_week_interval);
        cpu_write_4bytes(b + o + 10, (uint32_t)(int32_t)t->minute_interval);
        o += 14;
        for (const xqtime* v :
             {&t->start_time, &t->end_time, &t->during_start_date, &t->during_end_date}) {
            memcpy(b + o, v->b, 12);
            o += 12;
        }
        cpu_write_1byte(b + o, t->no_end_date_flag & 0xFFu);
        cpu_write_1byte(b + o + 1, t->is_valid & 0xFFu);
        o += 2;
        o += put_text(b + o, t->describe, NTIMER_NAME_SIZE);
        o += put_text(b + o, t->repeat_interval, NTIMER_REPEAT_SIZE);
    }
    ntimer_cfg_sys_exit();
    *out = b;
    return o;
}

}  // extern "C"
