/* Timers: the process-wide system, the reader callbacks of "xqtimer.ini" (file
 * kind 6), the writer and the run-time changes. */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "ini_fam.h"
#include "xq/cfg.h"
#include "xq/cfg_timer.h"
#include "xq/dfm.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// The one list of timers, shared with the validation and message code: a doubly linked chain from
// first to last, its count, and a ready flag that is 1 once the file has been loaded. The mutex is
// initialised statically because ntimer_cfg_sys_init locks it without any earlier set-up call.
struct ntimer_cfg_sys g_timer_cfg_sys = {
    {PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51}, 0, nullptr, nullptr, 0};

#define NTIMER_FILE_NAME "xqtimer.ini"
#define NTIMER_ERR_NOT_FOUND (-823)
#define NTIMER_ERR_OPEN (-826)
#define NTIMER_ERR_CLOSED (-827)
#define NTIMER_ERR_DUP (-828)
// Both limits count bytes without the terminator, so a buffer needs one byte more, as the text
// buffer in ntimer_cfg_add_value has.
#define NTIMER_VALUE_MAX 128u
#define NTIMER_REPEAT_MAX 4000u
#define NTIMER_HEADER "#Brenik Database Timer Configuration file\n#this is comments\n\n"

// These numbers index the compiled-in key table, so their order has to match it. Counting up from
// 68 makes ROW_START_TIME 73 and ROW_IS_VALID 79. The assertion below compares just the last
// number: it catches an added or removed row, not two earlier rows swapped.
enum ntimer_row {
    ROW_TYPE = 68,
    ROW_FREQ_MONTH_WEEK_INTERVAL,
    ROW_FREQ_SUB_INTERVAL,
    ROW_FREQ_MINUTE_INTERVAL,
    ROW_REPEAT_INTERVAL,
    ROW_START_TIME,
    ROW_END_TIME,
    ROW_DURING_START_DATE,
    ROW_DURING_END_DATE,
    ROW_NO_END_DATE_FLAG,
    ROW_DESCRIBE,
    ROW_IS_VALID,
};
static_assert(ROW_IS_VALID == NTIMER_ROW_LAST, "key rows of the timer file");

namespace {

// Holds the timer lock for a scope, so the many early returns below cannot leave it locked.
struct timer_guard {
    timer_guard() { ntimer_cfg_sys_enter(); }
    ~timer_guard() { ntimer_cfg_sys_exit(); }
    // A copy would unlock a second time in its destructor.
    timer_guard(const timer_guard&) = delete;
    timer_guard& operator=(const timer_guard&) = delete;
};

}  // namespace

// With no configured directory, null or empty, the bare file name is used, which resolves against
// the working directory.
static void
ntimer_path(char* buf)
{
    const char* dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
    if (dir == nullptr || dir[0] == '\0') {
        snprintf(buf, NTIMER_PATH_SIZE, "%s", NTIMER_FILE_NAME);
    } else {
        snprintf(buf, NTIMER_PATH_SIZE, "%s/%s", dir, NTIMER_FILE_NAME);
    }
}

// Returns 1 when the host hook parsed the text, and 0 when it failed or no hook is installed.
// Without a hook *out is left untouched, so callers must not read it after a 0 unless they filled
// it before.
static int32_t
ntimer_parse_dt(xqenv* env, const char* text, xqtime* out)
{
    if (global_cfg_hook.dt_from_text == nullptr) {
        return 0;
    }
    return global_cfg_hook.dt_from_text(env, text, (uint32_t)strlen(text), out) != 0;
}

// Links t at the tail, which keeps file order and so the order in which the writer puts the timers
// back. The list owns t from here on; the caller holds the lock.
static void
ntimer_list_append(ntimer_cfg* t)
{
    struct ntimer_cfg_sys* s = &g_timer_cfg_sys;
    t->next = nullptr;
    t->prev = s->last;
    if (s->last != nullptr) {
        s->last->next = t;
    } else {
        s->first = t;
    }
    s->last = t;
    s->count++;
}

// Takes t out of the list without freeing it. t must be linked: a null prev is read as "t is the
// head", so an unlinked timer would overwrite first and last.
static void
ntimer_list_unlink(ntimer_cfg* t)
{
    struct ntimer_cfg_sys* s = &g_timer_cfg_sys;
    if (t->prev != nullptr) {
        t->prev->next = t->next;
    } else {
        s->first = t->next;
    }
    if (t->next != nullptr) {
        t->next->prev = t->prev;
    } else {
        s->last = t->prev;
    }
    t->prev = t->next = nullptr;
    s->count--;
}

// Unlinks each head before freeing it, so the list and its count stay consistent throughout. The
// caller holds the lock.
static void
ntimer_free_all(void)
{
    while (g_timer_cfg_sys.first != nullptr) {
        ntimer_cfg* t = g_timer_cfg_sys.first;
        ntimer_list_unlink(t);
        ntimer_cfg_destroy(t);
    }
}

/* ---------------------------------------------------------------- system */

int32_t
ntimer_cfg_sys_init(xqenv* env, int32_t validate)
{
    struct ntimer_cfg_sys* s = &g_timer_cfg_sys;
    // A loaded system is kept as it is: a second call neither reads nor validates anything.
    if (s->ready == 1) {
        return 0;
    }
    {
        // The lock covers just the emptying of the list. It has to be released before the file is
        // read, because the reader callbacks ntimer_cfg_create and ntimer_cfg_add_value take it
        // themselves.
        timer_guard g;
        ntimer_free_all();
        s->count = 0;
        s->first = s->last = nullptr;
    }
    char path[NTIMER_PATH_SIZE];
    ntimer_path(path);
    // A missing file is created empty, so the reader has something to open and
    // ntimer_cfg_sys_write_to_file, which refuses a missing file, can work later.
    if (os_file_is_exist(path) != 1) {
        int32_t fd = os_file_create_normal(path);
        if (fd == -1) {
            return CFG_FAM_ERR_NO_ACCESS;
        }
        os_file_close(fd);
    }
    int32_t rc = ini_read_other_info_for_posix(env, path, INI_OTHER_TIMER);
    // Timers are checked once the whole file is in, since a section's keys arrive one at a time.
    // The first negative result ends the loop.
    if (rc >= 0 && validate == 1) {
        for (ntimer_cfg* t = s->first; t != nullptr && rc >= 0; t = t->next) {
            int32_t v = ntimer_cfg_validate(env, t);
            if (v != 0) {
                rc = v;
            }
        }
    }
    // Loading is all or nothing: one bad timer or line empties the list, and ready stays unset so
    // that the next call starts again.
    if (rc < 0) {
        timer_guard g;
        ntimer_free_all();
        return rc;
    }
    s->ready = 1;
    return 0;
}

// Drops the timers from memory and clears ready, so a later ntimer_cfg_sys_init reads the file
// again. The file is not touched.
void
ntimer_cfg_sys_destroy(void)
{
    struct ntimer_cfg_sys* s = &g_timer_cfg_sys;
    if (s->ready != 1) {
        return;
    }
    timer_guard g;
    s->ready = 0;
    ntimer_free_all();
}

struct ntimer_cfg_sys*
ntimer_cfg_sys_get(void)
{
    return &g_timer_cfg_sys;
}

void
ntimer_cfg_sys_enter(void)
{
    os_mutex2_enter(&g_timer_cfg_sys.mutex);
}

void
ntimer_cfg_sys_exit(void)
{
    os_mutex2_exit(&g_timer_cfg_sys.mutex);
}

// Returns with the lock held; the caller must end its use of the list with timer_cfg_sys_close.
struct ntimer_cfg_sys*
ntimer_cfg_sys_open(void)
{
    ntimer_cfg_sys_enter();
    return &g_timer_cfg_sys;
}

void
timer_cfg_sys_close(void)
{
    ntimer_cfg_sys_exit();
}

// Gives a timer its defaults. An interval of -1 stands for "not set": the writer leaves such a key
// out, and reading a section without the key ends up at -1 again.
void
ntimer_cfg_init(xqenv* env, ntimer_cfg* t, const char* name)
{
    memset(t, 0, sizeof *t);
    xq_strncpy(t->name, name != nullptr ? name : "", NTIMER_NAME_SIZE - 1);
    t->type = 1;
    t->month_week_interval = -1;
    t->sub_interval = -1;
    t->minute_interval = -1;
    static const char kStart[] = "2000-1-1 00:00:00";
    // The result is not checked: without a parser hook start_time keeps the zero bytes from
    // memset, and the three copies below follow it.
    ntimer_parse_dt(env, kStart, &t->start_time);
    t->end_time = t->start_time;
    t->during_start_date = t->start_time;
    t->during_end_date = t->start_time;
}

int32_t
ntimer_cfg_destroy(ntimer_cfg* t)
{
    os_free(t);
    return 0;
}

// Names compare without regard to case, so "Daily" and "DAILY" are one timer. The function does
// not lock: the pointer is good just as long as the caller holds the lock.
ntimer_cfg*
ntimer_cfg_find_by_name(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (ntimer_cfg* t = g_timer_cfg_sys.first; t != nullptr; t = t->next) {
        if (xq_stricmp(t->name, name) == 0) {
            return t;
        }
    }
    return nullptr;
}

/* ---------------------------------------------------------------- reader callbacks */

int32_t
ntimer_cfg_create(xqenv* env, const char* name, void** out)
{
    // One lock spans the duplicate check and the append, so two callers cannot both add the same
    // name.
    timer_guard g;
    if (ntimer_cfg_find_by_name(name) != nullptr) {
        return NTIMER_ERR_DUP;
    }
    ntimer_cfg* t = (ntimer_cfg*)os_malloc(sizeof(ntimer_cfg));
    if (t == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    ntimer_cfg_init(env, t, name);
    // The timer joins the list with its defaults; ntimer_cfg_add_value then fills it key by key
    // through its cur argument.
    ntimer_list_append(t);
    *out = t;
    return 0;
}

int32_t
ntimer_cfg_add_value(xqenv* env, void* cur, const char* key, const char* value)
{
    ntimer_cfg* t = (ntimer_cfg*)cur;
    if (t == nullptr) {
        aq_fprintf_inner(stderr,
                         "Invalid [timer_name] or the file contains unrecognized characters!\n");
        return CFG_FAM_ERR_INVALID_FILE;
    }
    if (value == nullptr) {
        value = "";
    }
    int32_t row = ini_get_other_ini_array_index(key != nullptr ? key : "");
    // A calendar expression may be as long as the run-time adder stores, or the
    // next start would refuse the file it wrote.
    size_t limit = row == ROW_REPEAT_INTERVAL ? NTIMER_REPEAT_MAX : NTIMER_VALUE_MAX;
    size_t len = strlen(value);
    // This check must come before the copies: text has 4001 bytes, so a value of 4000 bytes and
    // its terminator just fit.
    if (len > limit) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    timer_guard g;
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    if (row < (int32_t)NTIMER_ROW_FIRST || row > (int32_t)NTIMER_ROW_LAST) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    char text[NTIMER_REPEAT_MAX + 1];
    memcpy(text, value, len + 1);
    uint32_t v = 0;
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    // Rows of type 0 are numeric and are converted once here; the cases below pick v up and narrow
    // it to their field. For the other rows v stays 0 and the text itself is used.
    if (item->type == 0 && cfg_fam_key_uint((uint32_t)row, text, 0, &v) < 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    switch (row) {
    case ROW_TYPE:
        t->type = (uint16_t)v;
        return 0;
    case ROW_FREQ_MONTH_WEEK_INTERVAL:
        t->month_week_interval = (int16_t)v;
        return 0;
    case ROW_FREQ_SUB_INTERVAL:
        t->sub_interval = (int16_t)v;
        return 0;
    case ROW_FREQ_MINUTE_INTERVAL:
        t->minute_interval = (int16_t)v;
        return 0;
    case ROW_REPEAT_INTERVAL:
        memcpy(t->repeat_interval, text, len + 1);
        return 0;
    case ROW_DESCRIBE:
        memcpy(t->describe, text, len + 1);
        return 0;
    case ROW_NO_END_DATE_FLAG:
        t->no_end_date_flag = v;
        return 0;
    case ROW_IS_VALID:
        t->is_valid = v;
        return 0;
    case ROW_START_TIME:
    case ROW_END_TIME:
    case ROW_DURING_START_DATE:
    case ROW_DURING_END_DATE: {
        xqtime* f = row == ROW_START_TIME          ? &t->start_time
                    : row == ROW_END_TIME          ? &t->end_time
                    : row == ROW_DURING_START_DATE ? &t->during_start_date
                                                   : &t->during_end_date;
        // Parsing into a local keeps the field's old value when the text is refused.
        xqtime parsed;
        if (!ntimer_parse_dt(env, text, &parsed)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        *f = parsed;
        return 0;
    }
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

/* ---------------------------------------------------------------- writer */

static void appendf(std::string& out, const char* fmt, ...) XQ_PRINTF(2, 3);

// Formats twice: the first pass measures, the second writes into the grown string. The argument
// list is copied because the first vsnprintf uses it up. Room for the terminator is added and then
// trimmed, so size() again counts text alone.
static void
appendf(std::string& out, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t at = out.size();
        out.resize(at + (size_t)n + 1);
        vsnprintf(&out[at], (size_t)n + 1, fmt, ap2);
        out.resize(at + (size_t)n);
    }
    va_end(ap2);
}

/* The key row's written line with one value. The formats are the compiled-in key
 * table's, never outside text. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static void
append_row(std::string& out, uint32_t row, const char* text)
{
    const char* fmt = ini_get_other_ini_info_by_index(row)->wb_line;
    size_t at = out.size();
    // Measures first, since a calendar expression of up to 4000 bytes would not fit a small fixed
    // buffer.
    int n = snprintf(nullptr, 0, fmt, text);
    if (n <= 0) {
        return;
    }
    out.resize(at + (size_t)n + 1);
    snprintf(&out[at], (size_t)n + 1, fmt, text);
    out.resize(at + (size_t)n);
}

static void
append_row_int(std::string& out, uint32_t row, int value)
{
    const char* fmt = ini_get_other_ini_info_by_index(row)->wb_line;
    char buf[256];
    int n = snprintf(buf, sizeof buf, fmt, value);
    if (n > 0) {
        // snprintf returns the length the full text would have had, so the count is capped at the
        // 255 bytes really stored.
        out.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
    }
}
#pragma GCC diagnostic pop

// Rewrites the whole file from the list. It does not lock; the run-time changes below call it with
// the lock held.
int32_t
ntimer_cfg_sys_write_to_file(xqenv* env)
{
    char path[NTIMER_PATH_SIZE];
    ntimer_path(path);
    if (os_file_is_exist(path) != 1) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    std::string out;
    try {
        // The full text is built in memory first, so running out of memory leaves the existing
        // file as it was.
        out = NTIMER_HEADER;
        for (const ntimer_cfg* t = g_timer_cfg_sys.first; t != nullptr; t = t->next) {
            appendf(out, "[%s]\n", t->name);
            append_row_int(out, ROW_TYPE, t->type);
            if (t->month_week_interval != -1) {
                append_row_int(out, ROW_FREQ_MONTH_WEEK_INTERVAL, t->month_week_interval);
            }
            if (t->sub_interval != -1) {
                append_row_int(out, ROW_FREQ_SUB_INTERVAL, t->sub_interval);
            }
            if (t->minute_interval != -1) {
                append_row_int(out, ROW_FREQ_MINUTE_INTERVAL, t->minute_interval);
            }
            append_row(out, ROW_REPEAT_INTERVAL, t->repeat_interval);
            const struct {
                uint32_t row;
                const xqtime* v;
                bool time_of_day;
                const char* fallback;
            } dts[] = {
                {ROW_START_TIME, &t->start_time, true, "00:00:00"},
                {ROW_END_TIME, &t->end_time, true, "23:59:59"},
                {ROW_DURING_START_DATE, &t->during_start_date, false, "2000-01-01 00:00:00"},
                {ROW_DURING_END_DATE, &t->during_end_date, false, "9999-12-31 23:59:59"},
            };
            for (const auto& d : dts) {
                char text[512];
                xqtime_to_char(env, d.v, 16, 0, text);
                const char* blank = strchr(text, ' ');
                // The date-time text is expected to hold a date, a blank and a time. From
                // "2000-01-01 08:30:00" a time-of-day row gets " 08:30:00", leading blank
                // included, and a date row gets the whole text. Text without a blank is replaced
                // by the row's fallback.
                const char* shown = blank == nullptr ? d.fallback : d.time_of_day ? blank : text;
                // An open-ended timer is written with the far end date, whatever during_end_date
                // holds.
                if (d.row == ROW_DURING_END_DATE && t->no_end_date_flag != 0) {
                    shown = d.fallback;
                }
                append_row(out, d.row, shown);
            }
            append_row_int(out, ROW_NO_END_DATE_FLAG, (int)t->no_end_date_flag);
            append_row(out, ROW_DESCRIBE, t->describe);
            append_row_int(out, ROW_IS_VALID, (int)t->is_valid);
            out += "\n";
        }
    } catch (...) {
        // Exceptions from growing the string end here, because callers of this C interface get
        // error codes.
        return CFG_FAM_ERR_OOM;
    }
    // An existing file only; a link is written through to its target.
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, 0, CFG_FAM_ERR_TRUNC,
                                               CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, out.data(), out.size(), &kCodes);
}

/* ---------------------------------------------------------------- run-time changes */

int32_t
ntimer_cfg_add_timer(xqenv* env, ntimer_cfg** out, const char* name, uint16_t type,
                     int16_t month_week_interval, int16_t sub_interval, int16_t minute_interval,
                     const char* repeat_interval, xqtime start_time, xqtime end_time,
                     xqtime during_start_date, xqtime during_end_date, uint32_t no_end_date_flag,
                     const char* describe, uint32_t is_valid)
{
    *out = nullptr;
    // The timer is built and validated while still private. Validation can change it, as
    // ntimer_cfg_check_exec_once does with the end time, and no other thread can see it half done.
    ntimer_cfg* t = (ntimer_cfg*)os_malloc(sizeof(ntimer_cfg));
    if (t == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    ntimer_cfg_init(env, t, name);
    t->type = type;
    t->month_week_interval = month_week_interval;
    t->sub_interval = sub_interval;
    t->minute_interval = minute_interval;
    xq_strncpy(t->repeat_interval, repeat_interval != nullptr ? repeat_interval : "",
               NTIMER_REPEAT_MAX);
    t->start_time = start_time;
    t->end_time = end_time;
    t->during_start_date = during_start_date;
    t->during_end_date = during_end_date;
    t->no_end_date_flag = no_end_date_flag;
    xq_strncpy(t->describe, describe != nullptr ? describe : "", NTIMER_NAME_SIZE - 1);
    t->is_valid = is_valid;
    int32_t rc = ntimer_cfg_validate(env, t);
    if (rc < 0) {
        ntimer_cfg_destroy(t);
        return rc;
    }
    timer_guard g;
    // The lookup uses t->name, not the argument: ntimer_cfg_init may have shortened the name, and
    // two long names can become equal that way.
    if (ntimer_cfg_find_by_name(t->name) != nullptr) {
        ntimer_cfg_destroy(t);
        return NTIMER_ERR_DUP;
    }
    ntimer_list_append(t);
    // The writer walks the list, so the timer has to be linked first. It stays linked and is
    // handed out whatever the write returns.
    rc = ntimer_cfg_sys_write_to_file(env);
    *out = t;
    return rc;
}

// Removes the timer from memory, then rewrites the file without it; the result is the writer's.
int32_t
ntimer_cfg_drop(xqenv* env, const char* name)
{
    timer_guard g;
    ntimer_cfg* t = ntimer_cfg_find_by_name(name);
    if (t == nullptr) {
        return NTIMER_ERR_NOT_FOUND;
    }
    ntimer_list_unlink(t);
    ntimer_cfg_destroy(t);
    return ntimer_cfg_sys_write_to_file(env);
}

// Sets is_valid to 1 and saves. A timer that is already open gets its own error code and causes no
// write.
int32_t
ntimer_cfg_open_timer_cfg(xqenv* env, const char* name)
{
    timer_guard g;
    ntimer_cfg* t = ntimer_cfg_find_by_name(name);
    if (t == nullptr) {
        return NTIMER_ERR_NOT_FOUND;
    }
    if (t->is_valid == 1) {
        return NTIMER_ERR_OPEN;
    }
    t->is_valid = 1;
    return ntimer_cfg_sys_write_to_file(env);
}

int32_t
ntimer_cfg_close_timer_cfg(xqenv* env, const char* name)
{
    timer_guard g;
    ntimer_cfg* t = ntimer_cfg_find_by_name(name);
    if (t == nullptr) {
        return NTIMER_ERR_NOT_FOUND;
    }
    if (t->is_valid == 0) {
        return NTIMER_ERR_CLOSED;
    }
    t->is_valid = 0;
    return ntimer_cfg_sys_write_to_file(env);
}

// Empties the list in memory alone. The file keeps its timers and ready keeps its value, so
// ntimer_cfg_sys_init does not reload after this unless ntimer_cfg_sys_destroy runs in between.
int32_t
ntimer_cfg_clear(void)
{
    timer_guard g;
    ntimer_free_all();
    return 0;
}

}  // extern "C"
