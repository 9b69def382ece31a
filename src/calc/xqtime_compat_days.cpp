// Day-level date functions of the compatibility modes: UTC moves, day and month
// names, LAST_DAY, weekday numbers, WEEKS_BETWEEN, MONTHS_BETWEEN, the AGE text and
// the date language of an NLS value.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "xq/xdec.h"
#include "xq/xqtime2.h"

namespace {

const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

int
put_name(const char* name, char* buf, int32_t* out_len)
{
    int n = snprintf(buf, XQTIME_NAME_TEXT_MAX, "%s", name);
    if (out_len != nullptr) {
        *out_len = n;
    }
    return 0;
}

// 1 October 2000 was a Sunday, so ref_day 1 makes Sunday 0. A negative remainder such as -1 is
// lifted to 6, which keeps the result within 0 to 6.
int
weekday_from(xqenv* env, int32_t mode, xqtime* v, int32_t ref_day, int32_t* days)
{
    xqtime ref;
    int rc = xqtime_encode_by_comp_mode(mode, &ref, 2000, 10, ref_day, 0, 0, 0, 0, XQTIME_NO_ZONE);
    if (rc != 0) {
        return rc;
    }
    (void)env;
    int32_t r = xqtime_diff_day_low(mode, v, &ref) % 7;
    *days = r < 0 ? r + 7 : r;
    return 0;
}

// Advances *n past what snprintf wrote at out + *n within XQTIME_AGE_TEXT_MAX.
void
age_advance(const char* out, size_t* n, int written)
{
    // snprintf returns the length it wanted to write, which can exceed the buffer; measuring the
    // text keeps *n on the real terminator.
    if (written > 0) {
        *n = strnlen(out, XQTIME_AGE_TEXT_MAX - 1);
    }
}

// Zero counts are left out, and the trailing space separates the parts until the caller trims the
// last one. Only exactly 1 is singular: -1 prints as "-1 days".
void
age_count(char* out, size_t* n, int32_t count, const char* unit)
{
    if (count == 0 || *n >= XQTIME_AGE_TEXT_MAX - 1) {
        return;
    }
    int w = snprintf(out + *n, XQTIME_AGE_TEXT_MAX - *n, "%d %s%s ", count, unit,
                     count == 1 ? "" : "s");
    age_advance(out, n, w);
}

}  // namespace

extern "C" {

// Moves the fields back by the zone and marks the result as zone 0: 10:00 at zone 480 becomes
// 02:00. A value without a zone passes unchanged, and *v is written only after the move succeeds.
int
xqtime_to_utc(xqenv* env, xqtime* v)
{
    int32_t zone = xqtime_get_tz(v);
    if (zone == XQTIME_NO_ZONE) {
        return 0;
    }
    xqtime moved;
    int rc = xqtime_add_by_fmt(env, v, XQTIME_UNIT_MINUTE, -(int64_t)zone, &moved);
    if (rc != 0) {
        return rc;
    }
    xqtime_set_tz(&moved, 0);
    *v = moved;
    return 0;
}

int32_t
xqtime_parse_date_to_char(const xqtime* v, char* buf, int32_t* out_len)
{
    int n = snprintf(buf, XQTIME_NAME_TEXT_MAX, "%04d-%02d-%02d", xqtime_get_year(v),
                     xqtime_get_month(v), xqtime_get_day(v));
    if (n >= XQTIME_NAME_TEXT_MAX) {
        n = XQTIME_NAME_TEXT_MAX - 1;
    }
    if (out_len != nullptr) {
        *out_len = n;
    }
    return n;
}

int
xqtime_parse_dayname(xqenv* env, const xqtime* v, char* buf, int32_t* out_len)
{
    int32_t wd = xqtime_day_of_week(env, v);
    if (wd < 0 || wd > 6) {
        return XQTIME_ERR_INVALID_DT;
    }
    return put_name(kDayNames[wd], buf, out_len);
}

int
xqtime_parse_monthname(const xqtime* v, char* buf, int32_t* out_len)
{
    int32_t m = xqtime_get_month(v);
    if (m < 1 || m > 12) {
        return XQTIME_ERR_INVALID_DT;
    }
    return put_name(kMonthNames[m - 1], buf, out_len);
}

// Starts from a full copy, since only the day is to change; an error from xqtime_set_day is passed
// back with *out already overwritten.
int
xqtime_parse_last_day(xqenv* env, const xqtime* v, xqtime* out)
{
    *out = *v;
    return xqtime_set_day(env, out,
                          xqtime_month_end_day(env, xqtime_get_year(v), xqtime_get_month(v)));
}

// The adjustment works on *v itself, so a caller that needs the date intact passes a copy. For a
// Wednesday, week_start 0 gives 3, 1 gives 4 (Sunday is 1) and 2 gives 2 (Monday is 0).
int
xqtime_weekday_in(xqenv* env, xqtime* v, int32_t week_start, int32_t* out)
{
    int32_t mode = calc_var_get_compatible_mode(env);
    xqtime_glgl_adjust_ignore(mode, v);
    xqtime ref;
    int rc =
        xqtime_encode(env, &ref, 2000, 10, week_start == 2 ? 2 : 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
    if (rc != 0) {
        return rc;
    }
    int32_t r = xqtime_diff_day(env, v, &ref) % 7;
    if (r < 0) {
        r += 7;
    }
    *out = week_start == 1 ? r + 1 : r;
    return 0;
}

int
xqtime_weekday_in_for_glgl_special_old(xqenv* env, xqtime* v, int32_t* out)
{
    xqtime_glgl_adjust(v);
    return xqtime_weekday_in(env, v, 0, out);
}

// Takes the mode from the caller for both the adjustment and the day difference, where
// xqtime_weekday_in reads it from env.
int
xqtime_weekday_in_for_glgl_special(xqenv* env, int32_t mode, xqtime* v, int32_t* out)
{
    xqtime_glgl_adjust_ignore(mode, v);
    return weekday_from(env, mode, v, 1, out);
}

// Takes each date back to the Sunday of its week and counts the weeks between those Sundays.
// Wednesday 11 October 2000 against Saturday 7 October has d = 4, wa = 3 and wb = 6, so (4 + 6 -
// 3) / 7 = 1.
int
xqtime_parse_weeks_between(xqenv* env, const xqtime* a, const xqtime* b, int32_t* out)
{
    int32_t d = xqtime_diff_day_without_glgl_adjust(env, a, b);
    if (d == 0) {
        *out = 0;
        return 0;
    }
    xqtime ca = *a, cb = *b;
    int32_t wa = 0, wb = 0;
    int rc = xqtime_weekday_in(env, &ca, 0, &wa);
    if (rc == 0) {
        rc = xqtime_weekday_in(env, &cb, 0, &wb);
    }
    if (rc != 0) {
        return rc;
    }
    *out = (d + wb - wa) / 7;
    return 0;
}

int
xqtime_parse_months_between(xqenv* env, const xqtime* a, const xqtime* b, xdec* out)
{
    int32_t ya = xqtime_get_year(a), yb = xqtime_get_year(b);
    int32_t ma = xqtime_get_month(a), mb = xqtime_get_month(b);
    int32_t da = xqtime_get_day(a), db = xqtime_get_day(b);
    double r = 12.0 * (double)(ya - yb) + (double)(ma - mb);
    // Equal days, or two month ends, give a whole number: 31 March against 29 February 2024 is 1.
    // Otherwise the day gap counts in 31sts, so 15 March against 10 February is 1 + 5 / 31. The
    // time of day is not read.
    bool both_ends =
        da == xqtime_month_end_day(env, ya, ma) && db == xqtime_month_end_day(env, yb, mb);
    if (da != db && !both_ends) {
        r += (double)(da - db) / 31.0;
    }
    return xdec_from_double(env, out, r);
}

// Names match without regard to case but only at their full length, so a padded name falls to the
// default. Unless default_flag is 1, an unknown or null name gives -1.
int32_t
xqtime_get_date_langid_by_nls_val(int32_t mode, const char* name, uint32_t len,
                                  int32_t default_flag)
{
    if (name != nullptr) {
        if (len == 8 && strncasecmp(name, "AMERICAN", 8) == 0) {
            return mode == CALC_MODE_ORACLE ? DFM_LANG_AM : DFM_LANG_EN;
        }
        if (len == 7 && strncasecmp(name, "ENGLISH", 7) == 0) {
            return DFM_LANG_EN;
        }
        if (len == 18 && strncasecmp(name, "SIMPLIFIED CHINESE", 18) == 0) {
            return DFM_LANG_LOCAL;
        }
    }
    return default_flag == 1 ? DFM_LANG_EN : -1;
}

int
xqtime_get_age_str_pg(xqenv* env, const xqtime* a, const xqtime* b, char* out, int32_t* out_len)
{
    *out_len = 0;
    out[0] = '\0';
    int c = xqtime_cmp(a, b);
    if (c == 0) {
        memcpy(out, "00:00:00", 9);
        *out_len = 8;
        return 0;
    }
    const xqtime* later = c > 0 ? a : b;
    const xqtime* earlier = c > 0 ? b : a;
    bool neg = c < 0;
    int32_t yl = xqtime_get_year(later), ye = xqtime_get_year(earlier);
    int32_t years = yl - ye;
    if (yl > 0 && ye < 0) {
        years--;  // there is no year 0
    }
    int32_t months = xqtime_get_month(later) - xqtime_get_month(earlier);
    int32_t days = xqtime_get_day(later) - xqtime_get_day(earlier);
    int32_t hours = xqtime_get_hour(later) - xqtime_get_hour(earlier);
    int32_t minutes = xqtime_get_min(later) - xqtime_get_min(earlier);
    int32_t seconds = xqtime_get_sec(later) - xqtime_get_sec(earlier);
    int32_t nanos = xqtime_get_msec(later) - xqtime_get_msec(earlier);
    // Borrows run from the smallest unit up, because each one can push the next unit below zero.
    // xqtime_get_msec yields nanoseconds here, hence the billion.
    if (nanos < 0) {
        nanos += 1000000000;
        seconds--;
    }
    if (seconds < 0) {
        seconds += 60;
        minutes--;
    }
    if (minutes < 0) {
        minutes += 60;
        hours--;
    }
    if (hours < 0) {
        hours += 24;
        days--;
    }
    // The borrowed month has the length of the earlier date's month: 1 March against 31 January
    // 2024 starts as 2 months and -30 days and ends as 1 month and 1 day. This must precede the
    // month check, since it may leave months negative.
    if (days < 0) {
        months--;
        days += xqtime_month_end_day(env, ye, xqtime_get_month(earlier));
    }
    if (months < 0) {
        months += 12;
        years--;
    }
    // Only the date counts change sign; the time fields stay non-negative and share one minus sign
    // in the text, as in "-1 days -02:00:00".
    if (neg) {
        years = -years;
        months = -months;
        days = -days;
    }
    size_t n = 0;
    age_count(out, &n, years, "year");
    age_count(out, &n, months, "mon");
    age_count(out, &n, days, "day");
    if ((hours != 0 || minutes != 0 || seconds != 0 || nanos != 0) && n < XQTIME_AGE_TEXT_MAX - 1) {
        int w = snprintf(out + n, XQTIME_AGE_TEXT_MAX - n, "%s%02d:%02d:%02d", neg ? "-" : "",
                         hours, minutes, seconds);
        age_advance(out, &n, w);
        // Below a microsecond nothing is shown, not even the point.
        if (nanos / 1000 != 0 && n < XQTIME_AGE_TEXT_MAX - 1) {
            w = snprintf(out + n, XQTIME_AGE_TEXT_MAX - n, ".%06d", nanos / 1000);
            age_advance(out, &n, w);
            // Trailing zeros go, so 500000 prints as ".5". The fraction is not zero here, so a
            // non-zero digit stops the loop before the point.
            while (n > 0 && out[n - 1] == '0') {
                out[--n] = '\0';
            }
        }
    }
    if (n > 0 && out[n - 1] == ' ') {
        out[--n] = '\0';
    }
    *out_len = (int32_t)n;
    return 0;
}

}  // extern "C"
