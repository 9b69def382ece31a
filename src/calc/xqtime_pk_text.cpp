// Packed date-time values and the clock, their plain text in and out, and the
// CONVERT styles as date format models.
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "xq/utl.h"
#include "xq/xqtime2.h"

namespace {

// Converts between packed date-time values, clock seconds and plain text, and maps CONVERT style
// numbers to date format models. Clock seconds become a value through localtime_r and go back
// through mktime, so both directions use the process's local time zone. A moment can also travel
// as one 64-bit number with the seconds above a 20-bit microsecond count, which the text functions
// build and take apart. Text is parsed into an xqtime and then packed, while output is formatted
// straight from the packed fields.
void
encode_tm(xqenv* env, const struct tm& t, int32_t usec, uint8_t* out)
{
    xqdt_encode(env, out, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                usec);
}

// Appends ".<digits>" with the trailing zeros of the fraction removed.
void
append_fraction(char* buf, size_t cap, int32_t frac, int32_t digits)
{
    // A zero fraction prints nothing, not even the dot.
    if (frac == 0) {
        return;
    }
    size_t n = strlen(buf);
    if (n >= cap) {
        return;
    }
    int w = snprintf(buf + n, cap - n, ".%0*d", digits, frac);
    if (w <= 0) {
        return;
    }
    // snprintf returns the length it wanted to write, which can exceed the space left, so the end
    // is measured from the buffer itself.
    size_t end = strnlen(buf, cap - 1);
    // Stops after the dot at the latest. With 6 digits, 500000 becomes .5 and 1200 becomes .0012,
    // since only zeros on the right are removed.
    while (end > n + 1 && buf[end - 1] == '0') {
        end--;
    }
    buf[end] = '\0';
}

// Formats without validating and returns 1 in every case. buf must have room for XQDT_TEXT_MAX
// bytes. The year is not padded, so year 5 prints as 5-01-01.
int
dt_to_char(const uint8_t* dt, char* buf, int32_t nano)
{
    const uint8_t* t = dt + XQDT_DATE_SIZE;
    snprintf(buf, XQDT_TEXT_MAX, "%d-%02d-%02d %02d:%02d:%02d", xq_date_get_year(dt),
             xq_date_get_month(dt), xq_date_get_day(dt), xq_time_get_hour(t), xq_time_get_min(t),
             xq_time_get_sec(t));
    append_fraction(buf, XQDT_TEXT_MAX, xq_time_get_msec_low(t, nano), nano ? 9 : 6);
    return 1;
}

// One CONVERT style with its format model, and a second model for values that carry a zone.
struct StyleRow {
    int32_t style;
    const char* plain;
    const char* zoned;  // null: the plain model serves both kinds
};

// Searched from the top by style number, so the order of rows carries no meaning while each number
// appears once. Several numbers share a model, such as 0 and 100 or 20 and 120.
const StyleRow kStyles[] = {
    {0, "mon dd yyyy hh:mi AM", "mon dd yyyy hh:mi AM TZH:TZM"},
    {100, "mon dd yyyy hh:mi AM", "mon dd yyyy hh:mi AM TZH:TZM"},
    {1, "mm/dd/yy", nullptr},
    {2, "yy.mm.dd", nullptr},
    {3, "dd/mm/yy", nullptr},
    {4, "dd.mm.yy", nullptr},
    {5, "dd-mm-yy", nullptr},
    {6, "dd mon yy", nullptr},
    {7, "Mon dd, yy", nullptr},
    {8, "hh24:mi:ss", "hh24:mi:ss TZH:TZM"},
    {24, "hh24:mi:ss", "hh24:mi:ss TZH:TZM"},
    {108, "hh24:mi:ss", "hh24:mi:ss TZH:TZM"},
    {9, "mon dd yyyy hh:mi:ss.ms AM", "mon dd yyyy hh:mi:ss.ms AM TZH:TZM"},
    {109, "mon dd yyyy hh:mi:ss.ms AM", "mon dd yyyy hh:mi:ss.ms AM TZH:TZM"},
    {10, "mm-dd-yy", nullptr},
    {11, "yy/mm/dd", nullptr},
    {12, "yymmdd", nullptr},
    {13, "dd mon yyyy hh24:mi:ss.ms", "dd mon yyyy hh24:mi:ss.ms TZH:TZM"},
    {113, "dd mon yyyy hh24:mi:ss.ms", "dd mon yyyy hh24:mi:ss.ms TZH:TZM"},
    {14, "hh24:mi:ss.ms", "hh24:mi:ss.ms TZH:TZM"},
    {114, "hh24:mi:ss.ms", "hh24:mi:ss.ms TZH:TZM"},
    {20, "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss TZH:TZM"},
    {120, "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss TZH:TZM"},
    {21, "yyyy-mm-dd hh24:mi:ss.ms", "yyyy-mm-dd hh24:mi:ss.ms TZH:TZM"},
    {25, "yyyy-mm-dd hh24:mi:ss.ms", "yyyy-mm-dd hh24:mi:ss.ms TZH:TZM"},
    {121, "yyyy-mm-dd hh24:mi:ss.ms", "yyyy-mm-dd hh24:mi:ss.ms TZH:TZM"},
    {22, "mm/dd/yy hh:mi:ss AM", "mm/dd/yy hh:mi:ss AM TZH:TZM"},
    {23, "yyyy-mm-dd", nullptr},
    {101, "mm/dd/yyyy", nullptr},
    {102, "yyyy.mm.dd", nullptr},
    {103, "dd/mm/yyyy", nullptr},
    {104, "dd.mm.yyyy", nullptr},
    {105, "dd-mm-yyyy", nullptr},
    {106, "dd mon yyyy", nullptr},
    {107, "Mon dd, yyyy", nullptr},
    {110, "mm-dd-yyyy", nullptr},
    {111, "yyyy/mm/dd", nullptr},
    {112, "yyyymmdd", nullptr},
    // ISO 8601: 126 carries the zone as the other zoned styles do, 127 as Z.
    {126, "yyyy-mm-dd\"T\"hh24:mi:ss.ff", "yyyy-mm-dd\"T\"hh24:mi:ss.ff TZH:TZM"},
    {127, "yyyy-mm-dd\"T\"hh24:mi:ss.ff", "yyyy-mm-dd\"T\"hh24:mi:ss.ff\"Z\""},
    {130, "dd mon yyyy hh:mi:ss.ms AM", "dd mon yyyy hh:mi:ss.ms AM TZH:TZM"},
    {131, "dd/mm/yyyy hh:mi:ss.ms AM", "dd/mm/yyyy hh:mi:ss.ms AM TZH:TZM"},
};

}  // namespace

extern "C" {

/* ---- clock ---- */

int64_t
xq_get_micro_sec(int64_t* seconds)
{
    struct timeval tv = {};
    // A failed clock read is reported as 0 seconds and 0 microseconds, so the caller gets no
    // separate error.
    if (utl_gettimeofday(&tv, nullptr) != 0) {
        tv.tv_sec = 0;
        tv.tv_usec = 0;
    }
    if (seconds != nullptr) {
        *seconds = (int64_t)tv.tv_sec;
    }
    // This is just the part within the current second, 0 to 999999; the whole seconds go out
    // through the pointer, which may be null.
    return (int64_t)tv.tv_usec;
}

int64_t
xq_get_millisec(int64_t* seconds)
{
    return xq_get_micro_sec(seconds) / 1000;
}

// Packs seconds and microseconds into one number that still sorts by time. It is not a count of
// microseconds: 3 s and 250000 us give 3 * 1048576 + 250000 = 3395728.
int64_t
xq_get_time_with_micro(void)
{
    int64_t s = 0;
    int64_t us = xq_get_micro_sec(&s);
    // Twenty bits hold up to 1048575, so a microsecond part below 1000000 cannot reach the
    // seconds. The shift is done unsigned because seconds may be negative.
    return (int64_t)(((uint64_t)s << 20) | (uint64_t)us);
}

// Undoes the packing: 3395728 gives 3 and 250000. Either output pointer may be null.
void
xq_time_with_micro_split(int64_t packed, int64_t* seconds, int32_t* usec)
{
    if (seconds != nullptr) {
        *seconds = packed >> 20;
    }
    if (usec != nullptr) {
        *usec = (int32_t)(packed & 0xFFFFF);
    }
}

void
xqdt_from_time_ex(xqenv* env, int64_t seconds, int32_t usec, uint8_t* out)
{
    time_t t = (time_t)seconds;
    struct tm tm = {};
    // Seconds that cannot be expressed as a calendar date yield the all-zero value, which
    // xqdt_datetime_validate accepts, so the failure is silent.
    if (localtime_r(&t, &tm) == nullptr) {
        xqdt_clear_dt_info(out, 0);
        return;
    }
    encode_tm(env, tm, usec, out);
}

void
xqdt_from_time(xqenv* env, int64_t seconds, uint8_t* out)
{
    xqdt_from_time_ex(env, seconds, 0, out);
}

// The microseconds are set to 0; xqdt_now_ex keeps those of the clock.
xqdt
xqdt_now(xqenv* env)
{
    xqdt v;
    xqdt_from_time_ex(env, xq_local_time(), 0, v.b);
    return v;
}

xqdt
xqdt_now_ex(xqenv* env)
{
    xqdt v;
    int64_t s = 0;
    int64_t us = xq_get_micro_sec(&s);
    xqdt_from_time_ex(env, s, (int32_t)us, v.b);
    return v;
}

// The fraction is dropped, so a caller that needs it must read it separately, as char_to_time
// does.
int64_t
xqdt_to_time(xqenv*, const uint8_t* dt)
{
    struct tm tm = {};
    tm.tm_year = xq_date_get_year(dt) - 1900;
    tm.tm_mon = xq_date_get_month(dt) - 1;
    tm.tm_mday = xq_date_get_day(dt);
    tm.tm_hour = xqdt_get_hour(nullptr, dt);
    tm.tm_min = xqdt_get_min(nullptr, dt);
    tm.tm_sec = xqdt_get_sec(nullptr, dt);
    // The zone's own rules decide daylight saving. A fixed 0 would read every summer
    // value an hour late (New York 2024-07-01 12:00 as 16:00 UTC, not 17:00) and the
    // result would no longer come back through xqdt_from_time as the value it was.
    tm.tm_isdst = -1;
    // mktime normalises out-of-range fields instead of refusing them, and its error value -1 is
    // also the second before the epoch.
    return (int64_t)mktime(&tm);
}

/* ---- text ---- */

int
xqdt_to_char(xqenv*, const uint8_t* dt, char* buf, int32_t)
{
    return dt_to_char(dt, buf, 0);
}

int
xqdt2_to_char(xqenv*, const uint8_t* dt, char* buf, int32_t)
{
    return dt_to_char(dt, buf, 1);
}

// Unlike the timestamp formatters this validates first. On an invalid date it returns 0 and leaves
// buf untouched.
int
xq_date_to_char(xqenv* env, const uint8_t* date, char* buf)
{
    if (xqdt_date_validate(env, date) != 0) {
        return 0;
    }
    snprintf(buf, XQDT_TEXT_MAX, "%d-%02d-%02d", xq_date_get_year(date), xq_date_get_month(date),
             xq_date_get_day(date));
    return 1;
}

int
xq_time_to_char(const uint8_t* t, char* buf)
{
    if (xqdt_time_validate(t) != 0) {
        return 0;
    }
    snprintf(buf, XQDT_TEXT_MAX, "%02d:%02d:%02d", xq_time_get_hour(t), xq_time_get_min(t),
             xq_time_get_sec(t));
    append_fraction(buf, XQDT_TEXT_MAX, xq_time_get_msec(t), 6);
    return 1;
}

int
xqdt_from_char(xqenv* env, const char* text, uint8_t* out)
{
    if (text == nullptr) {
        return XQTIME_ERR_INVALID_DT;
    }
    xqtime v;
    int rc = xqtime_from_char_ex(env, text, (uint32_t)strlen(text), &v);
    if (rc != 0) {
        return rc;
    }
    // Packing keeps microseconds and cuts finer digits without rounding. The zone is not stored.
    // On any earlier error out has not been written.
    xqdt_encode_fast(&v, out);
    return 0;
}

// Parses text as local time and returns it in the packed seconds-and-microseconds form that
// time_to_char reads. On a parse error out is left alone.
int
char_to_time(xqenv* env, const char* text, int64_t* out)
{
    xqdt v;
    int rc = xqdt_from_char(env, text, v.b);
    if (rc != 0) {
        return rc;
    }
    int64_t s = xqdt_to_time(env, v.b);
    int64_t us = xqdt_get_msec(env, v.b);
    *out = (int64_t)(((uint64_t)s << 20) | (uint64_t)us);
    return 0;
}

int
time_to_char(xqenv* env, int64_t packed, char* buf)
{
    int64_t s = 0;
    int32_t us = 0;
    xq_time_with_micro_split(packed, &s, &us);
    xqdt v;
    xqdt_from_time_ex(env, s, us, v.b);
    return xqdt_to_char(env, v.b, buf, 0);
}

// Returns a pointer to a constant string that the caller must not free, or null for an unknown
// style. Styles without a zoned model give the plain one even for kind 3.
const char*
xqdt_fmt_str_by_style(int32_t style, int32_t kind)
{
    for (const StyleRow& r : kStyles) {
        if (r.style == style) {
            return (kind == 3 && r.zoned != nullptr) ? r.zoned : r.plain;
        }
    }
    return nullptr;
}

}  // extern "C"
