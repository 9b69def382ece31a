/* The 13-byte date-time value: fields, encoding with validation, resetting, the
 * calendar of each compatibility mode, intervals and the format-model classes. */
#include <string.h>
#include <time.h>

#include "xq/dfm.h"
#include "xqtime_priv.h"

extern "C" {

// Indexed directly by month 1..12; entry 0 is a filler. February holds 28, so code that needs its
// real length asks xqtime_get_february_days_by_year or accounts for the leap day itself.
const int32_t global_day_by_month[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of a common year before each month, indexed by month - 1: March is entry 2, which gives 59.
// Day-number code adds leap days separately.
const int32_t global_days_befor_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Holds 1900-01-01 in encoded form. While inited is 0 its readers build the same date by hand, so
// they give the same result before initialization.
xqtime_calc_const global_xqtime_calc = {};

void
xqtime_init_global_calc_const(void)
{
    if (global_xqtime_calc.inited != 0) {
        return;
    }
    xqtime_encode_low(&global_xqtime_calc.dt_19000101, 1900, 1, 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
    global_xqtime_calc.inited = 1;
}

void
xqtime_init_date_str(void)
{
    xqtime_init_dfm_names();
    xqtime_init_global_calc_const();
}

/* ---- Field access ---- */

int32_t
xqtime_get_year(const xqtime* v)
{
    return xqt_year(v);
}
int32_t
xqtime_get_month(const xqtime* v)
{
    return v->b[XQT_MONTH];
}
int32_t
xqtime_get_day(const xqtime* v)
{
    return v->b[XQT_DAY];
}
int32_t
xqtime_get_hour(const xqtime* v)
{
    return v->b[XQT_HOUR];
}
int32_t
xqtime_get_min(const xqtime* v)
{
    return v->b[XQT_MIN];
}
int32_t
xqtime_get_sec(const xqtime* v)
{
    return v->b[XQT_SEC];
}
int32_t
xqtime_get_msec(const xqtime* v)
{
    // The fraction is in nanoseconds. One written through xqtime_set_msec is at most 999999999,
    // which fits int32_t.
    return (int32_t)xqt_frac(v);
}
int32_t
xqtime_get_tz(const xqtime* v)
{
    return xqt_zone(v);
}
// The zone is an offset in minutes. Division truncates toward zero, so both parts of a negative
// zone carry its sign: -330 gives hour -5 here and minute -30 from xqtime_get_zone_min_low.
int32_t
xqtime_get_zone_hour_low(int32_t zone)
{
    return zone / 60;
}
int32_t
xqtime_get_zone_min_low(int32_t zone)
{
    return zone % 60;
}
// The stored number is split even when it is XQTIME_NO_ZONE, so callers test for that marker first
// if they need a real offset.
int32_t
xqtime_get_zone_hour(const xqtime* v)
{
    return xqt_zone(v) / 60;
}
int32_t
xqtime_get_zone_min(const xqtime* v)
{
    return xqt_zone(v) % 60;
}

// Checks the range only. The stored day is not compared with the new year, so a 29 February can
// remain in a common year until the day is set again.
int
xqtime_set_year(xqtime* v, int32_t year)
{
    if (year < -4712 || year > 9999) {
        return XQTIME_ERR_YEAR;
    }
    xqt_wr16(v->b + XQT_YEAR, (uint32_t)year);
    return 0;
}

int
xqtime_set_month(xqtime* v, int32_t month)
{
    if (month < 1 || month > 12) {
        return XQTIME_ERR_MONTH;
    }
    v->b[XQT_MONTH] = (uint8_t)month;
    return 0;
}

// The day is checked against the year and month already in v, so those two must be set first.
// Every failure is reported as XQTIME_ERR_DAY, even when the stored year or month caused it.
int
xqtime_set_day_by_comp_mode(int32_t mode, xqtime* v, int32_t day)
{
    if (xqtime_date_validate_by_comp_mode(mode, xqt_year(v), v->b[XQT_MONTH], day) != 0) {
        return XQTIME_ERR_DAY;
    }
    v->b[XQT_DAY] = (uint8_t)day;
    return 0;
}

int
xqtime_set_day(xqenv* env, xqtime* v, int32_t day)
{
    return xqtime_set_day_by_comp_mode(xqt_mode(env), v, day);
}

int
xqtime_set_hour(xqtime* v, int32_t hour)
{
    if (hour < 0 || hour > 23) {
        return XQTIME_ERR_HOUR;
    }
    v->b[XQT_HOUR] = (uint8_t)hour;
    return 0;
}

int
xqtime_set_min(xqtime* v, int32_t minute)
{
    if (minute < 0 || minute > 59) {
        return XQTIME_ERR_MINUTE;
    }
    v->b[XQT_MIN] = (uint8_t)minute;
    return 0;
}

int
xqtime_set_sec(xqtime* v, int32_t second)
{
    if (second < 0 || second > 59) {
        return XQTIME_ERR_SECOND;
    }
    v->b[XQT_SEC] = (uint8_t)second;
    return 0;
}

// The argument is a count of nanoseconds below one second, so one millisecond is passed as
// 1000000.
int
xqtime_set_msec(xqtime* v, int32_t nanoseconds)
{
    if (nanoseconds < 0 || nanoseconds > 999999999) {
        return XQTIME_ERR_FRACTION;
    }
    xqt_set_frac(v, (uint32_t)nanoseconds);
    return 0;
}

// Stores the day unchecked; the caller must already know that it exists in the stored month.
void
xqtime_set_day_fast(xqtime* v, int32_t day)
{
    v->b[XQT_DAY] = (uint8_t)day;
}
// The range test is the separate xqtime_tz_validate. XQTIME_NO_ZONE is stored the same way as an
// offset.
void
xqtime_set_tz(xqtime* v, int32_t zone)
{
    xqt_wr16(v->b + XQT_TZ, (uint32_t)zone);
}

void
xqtime_decode_date(const xqtime* v, int32_t* year, int32_t* month, int32_t* day)
{
    *year = xqt_year(v);
    *month = v->b[XQT_MONTH];
    *day = v->b[XQT_DAY];
}

void
xqtime_decode_time(const xqtime* v, int32_t* hour, int32_t* minute, int32_t* second,
                   int32_t* fraction)
{
    *hour = v->b[XQT_HOUR];
    *minute = v->b[XQT_MIN];
    *second = v->b[XQT_SEC];
    *fraction = (int32_t)xqt_frac(v);
}

void
xqtime_decode(const xqtime* v, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
              int32_t* minute, int32_t* second, int32_t* fraction, int32_t* zone)
{
    xqtime_decode_date(v, year, month, day);
    xqtime_decode_time(v, hour, minute, second, fraction);
    *zone = xqt_zone(v);
}

// memmove keeps the copy defined when dst and src are the same object.
void
xqtime_assign(xqtime* dst, const xqtime* src)
{
    memmove(dst, src, sizeof(xqtime));
}

/* ---- Validation ---- */

int
xqtime_date_validate_by_comp_mode(int32_t mode, int32_t year, int32_t month, int32_t day)
{
    // The month must be proved to lie in 1..12 before it indexes the length table. Days 5..14 of
    // October 1582 pass in every mode, because only the month length limits the day;
    // xqtime_glgl_adjust_day is what moves them.
    if (year < -4712 || year > 9999) {
        return XQTIME_ERR_YEAR;
    }
    if (month < 1 || month > 12) {
        return XQTIME_ERR_MONTH;
    }
    int32_t len =
        month == 2 ? xqtime_get_february_days_by_year(mode, year) : global_day_by_month[month];
    if (day < 1 || day > len) {
        return XQTIME_ERR_DAY;
    }
    return 0;
}

int
xqtime_date_validate(xqenv* env, int32_t year, int32_t month, int32_t day)
{
    return xqtime_date_validate_by_comp_mode(xqt_mode(env), year, month, day);
}

// The first failing field, from hour down to fraction, picks the error code. Second 60 is refused,
// so a leap second cannot pass the checked encoders.
int
xqtime_time_validate(int32_t hour, int32_t minute, int32_t second, int32_t fraction)
{
    if (hour < 0 || hour > 23) {
        return XQTIME_ERR_HOUR;
    }
    if (minute < 0 || minute > 59) {
        return XQTIME_ERR_MINUTE;
    }
    if (second < 0 || second > 59) {
        return XQTIME_ERR_SECOND;
    }
    if (fraction < 0 || fraction > 999999999) {
        return XQTIME_ERR_FRACTION;
    }
    return 0;
}

int
xqtime_tz_validate(int32_t zone)
{
    // The limits are minutes: -779 is -12:59 and 840 is +14:00. The marker for no zone is accepted
    // besides that range.
    if (zone == XQTIME_NO_ZONE || (zone >= -779 && zone <= 840)) {
        return 0;
    }
    return XQTIME_ERR_ZONE;
}

// Date and time are checked, the zone is not; a caller that needs it checked calls
// xqtime_tz_validate as well.
int
xqtime_datetime_validate(xqenv* env, const xqtime* v)
{
    int rc = xqtime_date_validate(env, xqt_year(v), v->b[XQT_MONTH], v->b[XQT_DAY]);
    if (rc != 0) {
        return rc;
    }
    return xqtime_time_validate(v->b[XQT_HOUR], v->b[XQT_MIN], v->b[XQT_SEC], (int32_t)xqt_frac(v));
}

/* ---- Encoding ---- */

void
xqtime_encode_low(xqtime* out, int32_t year, int32_t month, int32_t day, int32_t hour,
                  int32_t minute, int32_t second, int32_t fraction, int32_t zone)
{
    // Each argument is narrowed without a test, so the caller guarantees the ranges: a month of
    // 257 would be stored as 1. Every field is written, so out needs no earlier content.
    uint8_t* b = out->b;
    xqt_wr16(b + XQT_YEAR, (uint32_t)year);
    b[XQT_MONTH] = (uint8_t)month;
    b[XQT_DAY] = (uint8_t)day;
    b[XQT_HOUR] = (uint8_t)hour;
    b[XQT_MIN] = (uint8_t)minute;
    b[XQT_SEC] = (uint8_t)second;
    xqt_set_frac(out, (uint32_t)fraction);
    xqt_wr16(b + XQT_TZ, (uint32_t)zone);
}

void
xqtime_encode_without_check(xqtime* out, int32_t year, int32_t month, int32_t day, int32_t hour,
                            int32_t minute, int32_t second, int32_t fraction, int32_t zone)
{
    xqtime_encode_low(out, year, month, day, hour, minute, second, fraction, zone);
}

int
xqtime_get_local_today(int32_t* year, int32_t* month, int32_t* day)
{
    // time() reports failure as -1, which the now < 0 test catches. struct tm counts years from
    // 1900 and months from 0, hence the two offsets below.
    time_t now = time(nullptr);
    struct tm tmv;
    if (now < 0 || localtime_r(&now, &tmv) == nullptr) {
        return XQTIME_ERR_INVALID_DT;
    }
    *year = tmv.tm_year + 1900;
    *month = tmv.tm_mon + 1;
    *day = tmv.tm_mday;
    return 0;
}

/* The date rule of every encoder: an invalid date of all zeros means today. */
static int
xqtime_check_date_or_today(int32_t mode, int32_t* year, int32_t* month, int32_t* day)
{
    // Year 0 is in range, so 0/0/0 fails on its month and reaches the zero test. A partly zero
    // date such as 2024-0-0 keeps its error. Today's date is returned through the same pointers.
    int rc = xqtime_date_validate_by_comp_mode(mode, *year, *month, *day);
    if (rc == 0) {
        return 0;
    }
    if (*year != 0 || *month != 0 || *day != 0) {
        return rc;
    }
    return xqtime_get_local_today(year, month, day);
}

int
xqtime_encode_by_comp_mode(int32_t mode, xqtime* out, int32_t year, int32_t month, int32_t day,
                           int32_t hour, int32_t minute, int32_t second, int32_t fraction,
                           int32_t zone)
{
    // May replace year, month and day with today before the time is looked at. All checks run
    // before xqtime_encode_low, so on an error out keeps its former bytes.
    int rc = xqtime_check_date_or_today(mode, &year, &month, &day);
    if (rc == 0) {
        rc = xqtime_time_validate(hour, minute, second, fraction);
    }
    if (rc == 0) {
        rc = xqtime_tz_validate(zone);
    }
    if (rc != 0) {
        return rc;
    }
    xqtime_encode_low(out, year, month, day, hour, minute, second, fraction, zone);
    return 0;
}

int
xqtime_encode(xqenv* env, xqtime* out, int32_t year, int32_t month, int32_t day, int32_t hour,
              int32_t minute, int32_t second, int32_t fraction, int32_t zone)
{
    return xqtime_encode_by_comp_mode(xqt_mode(env), out, year, month, day, hour, minute, second,
                                      fraction, zone);
}

int
xqtime_encode_date(int32_t mode, xqtime* out, int32_t year, int32_t month, int32_t day)
{
    int rc = xqtime_check_date_or_today(mode, &year, &month, &day);
    if (rc != 0) {
        return rc;
    }
    xqtime_encode_date_low(out, year, month, day);
    return 0;
}

int
xqtime_encode_time(xqtime* out, int32_t hour, int32_t minute, int32_t second, int32_t fraction,
                   int32_t zone)
{
    int rc = xqtime_time_validate(hour, minute, second, fraction);
    if (rc == 0) {
        rc = xqtime_tz_validate(zone);
    }
    if (rc != 0) {
        return rc;
    }
    xqtime_encode_time_low(out, hour, minute, second, fraction, zone);
    return 0;
}

// The type decides which arguments count. Types without a zone pass XQTIME_NO_ZONE, so the
// caller's zone is neither stored nor validated, and DATE ignores the time arguments too.
int
xqtime_encode_with_dtype(xqenv* env, xqtime* out, int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second, int32_t fraction,
                         int32_t zone, int32_t dtype)
{
    int32_t mode = xqt_mode(env);
    switch (dtype) {
    case XQ_TYPE_DATE:
        // Must run before validation, which accepts gap days: in a mode that is not proleptic
        // 1582-10-10 becomes 1582-10-15. Only the local copy of day changes.
        xqtime_glgl_adjust_day(mode, year, month, &day);
        return xqtime_encode_date(mode, out, year, month, day);
    case XQ_TYPE_TIME:
        return xqtime_encode_time(out, hour, minute, second, fraction, XQTIME_NO_ZONE);
    case XQ_TYPE_DATETIME:
    case XQ_TYPE_DATETIME2:
        xqtime_glgl_adjust_day(mode, year, month, &day);
        return xqtime_encode_by_comp_mode(mode, out, year, month, day, hour, minute, second,
                                          fraction, XQTIME_NO_ZONE);
    case XQ_TYPE_TIME_TZ:
        return xqtime_encode_time(out, hour, minute, second, fraction, zone);
    case XQ_TYPE_DATETIME_TZ:
    case XQ_TYPE_DATETIME2_TZ:
        xqtime_glgl_adjust_day(mode, year, month, &day);
        return xqtime_encode_by_comp_mode(mode, out, year, month, day, hour, minute, second,
                                          fraction, zone);
    default:
        return 0;
    }
}

// The first four bytes are year, month and day, so the copy leaves time and zone alone. The lower
// branch writes the same three fields when the constant is not ready.
void
xqtime_set_default_ymd_19000101(xqtime* v)
{
    if (global_xqtime_calc.inited != 0) {
        memcpy(v->b, global_xqtime_calc.dt_19000101.b, 4);
        return;
    }
    xqt_wr16(v->b + XQT_YEAR, 1900);
    v->b[XQT_MONTH] = 1;
    v->b[XQT_DAY] = 1;
}

void
xqtime_encode_date_low(xqtime* v, int32_t year, int32_t month, int32_t day)
{
    xqtime_encode_low(v, year, month, day, 0, 0, 0, 0, XQTIME_NO_ZONE);
}

void
xqtime_encode_time_low(xqtime* v, int32_t hour, int32_t minute, int32_t second, int32_t fraction,
                       int32_t zone)
{
    v->b[XQT_HOUR] = (uint8_t)hour;
    v->b[XQT_MIN] = (uint8_t)minute;
    v->b[XQT_SEC] = (uint8_t)second;
    xqt_set_frac(v, (uint32_t)fraction);
    xqt_wr16(v->b + XQT_TZ, (uint32_t)zone);
    xqtime_set_default_ymd_19000101(v);
}

// Flag 1 gives the value the current date in Oracle and MySQL modes; every other combination gives
// 1900-01-01. Only the four date bytes are taken from now, so the time in v stays.
void
xqtime_reset_time_ymd_by_comp_mode(int32_t mode, xqtime* v, int32_t flag)
{
    if (flag == 1 && (mode == CALC_MODE_ORACLE || mode == CALC_MODE_MYSQL)) {
        xqtime now = xqtime_now_by_comp_mode(mode, 0);
        memcpy(v->b, now.b, 4);
        return;
    }
    xqtime_set_default_ymd_19000101(v);
}

// Clears the parts that dtype does not have. DATE loses time and zone, TIME loses its zone and
// gets a substitute date, and types with date, time and zone reach the default branch unchanged.
int
xqtime_reset_low(int32_t mode, xqtime* v, int32_t dtype, int32_t flag)
{
    switch (dtype) {
    case XQ_TYPE_DATE:
        v->b[XQT_HOUR] = v->b[XQT_MIN] = v->b[XQT_SEC] = 0;
        xqt_set_frac(v, 0);
        xqt_wr16(v->b + XQT_TZ, XQTIME_NO_ZONE);
        break;
    case XQ_TYPE_TIME:
        xqt_wr16(v->b + XQT_TZ, XQTIME_NO_ZONE);
        xqtime_reset_time_ymd_by_comp_mode(mode, v, flag);
        break;
    case XQ_TYPE_TIME_TZ:
        xqtime_reset_time_ymd_by_comp_mode(mode, v, flag);
        break;
    case XQ_TYPE_DATETIME:
    case XQ_TYPE_DATETIME2:
        xqt_wr16(v->b + XQT_TZ, XQTIME_NO_ZONE);
        break;
    default:
        break;
    }
    return 0;
}

int
xqtime_reset(xqenv* env, xqtime* v, int32_t dtype)
{
    return xqtime_reset_low(xqt_mode(env), v, dtype, 0);
}

// Flag 1 lets Oracle and MySQL modes put the current date into the time types, where xqtime_reset
// writes 1900-01-01.
int
xqtime_reset_ex(xqenv* env, xqtime* v, int32_t dtype)
{
    return xqtime_reset_low(xqt_mode(env), v, dtype, 1);
}

/* ---- Empty value ---- */

void
xqtime_fill_default_19000101(xqtime* out)
{
    xqtime_encode_low(out, 1900, 1, 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
}

void
xqtime_fill_empty(xqenv* env, xqtime* out)
{
    (void)env;
    if (global_xqtime_calc.inited != 0) {
        *out = global_xqtime_calc.dt_19000101;
    } else {
        xqtime_fill_default_19000101(out);
    }
}

// The whole value is compared, so a real midnight of 1900-01-01 without a zone also counts as
// empty, while the same time with a zone does not.
int
xqtime_is_empty(const xqtime* v)
{
    xqtime e;
    xqtime_fill_default_19000101(&e);
    return memcmp(v->b, e.b, sizeof e.b) == 0 ? 1 : 0;
}

// Compares the stored bytes that matter for dtype: the date is in bytes 0..3 and the time starts
// at byte 4. Zones are compared as stored, so one instant written in two zones is unequal.
int
xqtime_is_equ_low(const xqtime* a, const xqtime* b, int32_t dtype)
{
    const uint8_t* x = a->b;
    const uint8_t* y = b->b;
    switch (dtype) {
    case XQ_TYPE_DATE:
        return memcmp(x, y, 4) == 0;
    case XQ_TYPE_TIME:
        return memcmp(x + 4, y + 4, 6) == 0;
    case XQ_TYPE_DATETIME:
        return memcmp(x, y, 10) == 0;
    case XQ_TYPE_TIME_TZ:
        return memcmp(x + 4, y + 4, 8) == 0;
    case XQ_TYPE_DATETIME_TZ:
        return memcmp(x, y, 12) == 0;
    // Skips bytes 10 and 11 but includes byte 12, which is compared for the two DATETIME2 types
    // only. Values that differ just there are equal as DATETIME and unequal as DATETIME2.
    case XQ_TYPE_DATETIME2:
        return memcmp(x, y, 10) == 0 && x[12] == y[12];
    case XQ_TYPE_DATETIME2_TZ:
        return memcmp(x, y, 13) == 0;
    default:
        return 1;
    }
}

/* ---- Calendar ---- */

int
xqtime_is_leap_year_by_comp_mode(int32_t mode, int32_t year)
{
    // Counted as a common year although it divides by four. xqtime_calc_leap_days makes the
    // matching correction, and the two must stay in step.
    if (year == -4712) {
        return 0;
    }
    // Year 0 is common in MySQL mode only; xqtime_calc_leap_days adds its leap day for the other
    // modes.
    if (year == 0) {
        return mode != CALC_MODE_MYSQL;
    }
    if (year % 4 != 0) {
        return 0;
    }
    // Modes that are not proleptic follow the Julian rule through 1582, so 1500 is a leap year
    // there but not in a proleptic mode. After 1582 both use the century rule: 1900 is common,
    // 2000 is leap.
    if (xqt_proleptic(mode)) {
        if (year <= 0) {
            return 1;
        }
    } else if (year <= 1582) {
        return 1;
    }
    return (year % 100 != 0 || year % 400 == 0) ? 1 : 0;
}

int
xqtime_is_leap_year(xqenv* env, int32_t year)
{
    return xqtime_is_leap_year_by_comp_mode(xqt_mode(env), year);
}

int32_t
xqtime_get_february_days_by_year(int32_t mode, int32_t year)
{
    return xqtime_is_leap_year_by_comp_mode(mode, year) ? 29 : 28;
}

int32_t
xqtime_year_days(int32_t mode, int32_t year)
{
    return xqtime_is_leap_year_by_comp_mode(mode, year) ? 366 : 365;
}

// Gives -1 before October 1582, 0 within it and 1 after it. Only 0 makes the day worth testing,
// which is how xqtime_cmp_with_glgl uses it.
int
xqtime_cmp_with_glgl_month(int32_t year, int32_t month)
{
    if (year != 1582) {
        return year > 1582 ? 1 : -1;
    }
    if (month != 10) {
        return month > 10 ? 1 : -1;
    }
    return 0;
}

// Has a meaning in October 1582 only: days 1..4 precede the switch, 5..14 fall into the gap and 15
// onward follow it.
int
xqtime_cmp_with_glgl_day(int32_t day)
{
    if (day <= 4) {
        return -1;
    }
    return day <= 14 ? 0 : 1;
}

int
xqtime_cmp_with_glgl(int32_t year, int32_t month, int32_t day)
{
    int r = xqtime_cmp_with_glgl_month(year, month);
    return r != 0 ? r : xqtime_cmp_with_glgl_day(day);
}

// Returns 1 when the day was moved. Every gap day goes to 15, the first day after the gap, so 5
// and 14 October 1582 end on the same date.
int
xqtime_glgl_adjust_day(int32_t mode, int32_t year, int32_t month, int32_t* day)
{
    if (xqt_proleptic(mode) || xqtime_cmp_with_glgl(year, month, *day) != 0) {
        return 0;
    }
    *day = 15;
    return 1;
}

// Moves a gap day whatever the mode; xqtime_glgl_adjust_ignore is the variant that leaves
// proleptic modes alone.
int
xqtime_glgl_adjust(xqtime* v)
{
    if (xqtime_cmp_with_glgl(xqt_year(v), v->b[XQT_MONTH], v->b[XQT_DAY]) != 0) {
        return 0;
    }
    v->b[XQT_DAY] = 15;
    return 1;
}

void
xqtime_glgl_adjust_ignore(int32_t mode, xqtime* v)
{
    if (!xqt_proleptic(mode)) {
        xqtime_glgl_adjust(v);
    }
}

/* ---- Intervals ---- */

static int32_t
iv_lead_field(int32_t qua, const int32_t* fields, bool ym, bool* has)
{
    *has = true;
    // fields is {year, month} when ym is set and {day, hour, minute, second, fraction} otherwise.
    // A kind of the other family clears has, and the caller then skips the precision test.
    if (ym) {
        switch (qua) {
        case IV_YEAR:
        case IV_YEAR_TO_MONTH:
            return fields[0];
        case IV_MONTH:
            return fields[1];
        default:
            break;
        }
    } else {
        switch (qua) {
        case IV_DAY:
        case IV_DAY_TO_HOUR:
        case IV_DAY_TO_MINUTE:
        case IV_DAY_TO_SECOND:
            return fields[0];
        case IV_HOUR:
        case IV_HOUR_TO_MINUTE:
        case IV_HOUR_TO_SECOND:
            return fields[1];
        case IV_MINUTE:
        case IV_MINUTE_TO_SECOND:
            return fields[2];
        case IV_SECOND:
            return fields[3];
        default:
            break;
        }
    }
    *has = false;
    return 0;
}

static int
interval_validate_low(const int32_t* fields, uint32_t own, uint32_t w, bool ym)
{
    // The word holds the kind from bit 8 up, the leading precision in bits 4..7 and a second
    // precision in bits 0..3. 0xFFFF asks for the value's own word.
    if (w == 0xFFFF) {
        w = own;
    }
    int32_t qua = (int32_t)(w >> 8);
    uint32_t lead = (w >> 4) & 0xF;
    // A different word must name the same kind and be no smaller in either precision. A value with
    // 0x0326 fits 0x0336, while 0x0316 is refused because its leading precision 1 is below 2.
    if (w != own) {
        if (qua != (int32_t)(own >> 8) || lead < ((own >> 4) & 0xF) || (w & 0xF) < (own & 0xF)) {
            return XQTIME_ERR_IV_QUALIFIER;
        }
    }
    bool has;
    int64_t v = iv_lead_field(qua, fields, ym, &has);
    if (!has) {
        return 0;
    }
    // limit becomes 10 to the power lead: precision 2 admits 99 and refuses 100, precision 0
    // admits only 0. Ten steps are enough, since 10^10 exceeds every 32-bit value.
    int64_t limit = 1;
    for (uint32_t i = 0; i < lead && i < 10; i++) {
        limit *= 10;
    }
    // v has 64 bits, so negating the smallest int32_t is defined.
    if (v < 0) {
        v = -v;
    }
    return v < limit ? 0 : XQTIME_ERR_IV_QUALIFIER;
}

int
interval_ym_validate(const ivym* v, uint32_t qua_word)
{
    int32_t f[2] = {v->year, v->month};
    return interval_validate_low(f, (uint32_t)v->qua & 0xFFFF, qua_word, true);
}

int
interval_dt_validate(const ivdt* v, uint32_t qua_word)
{
    int32_t f[5] = {v->day, v->hour, v->minute, v->second, v->fraction};
    return interval_validate_low(f, (uint32_t)v->qua & 0xFFFF, qua_word, false);
}

// Maps a kind to the lowest number of its group: 5 gives 3 and 8 gives 7. Numbers outside 0..12,
// negative ones included, give 13.
int32_t
get_lead_qua(int32_t qua)
{
    switch (qua) {
    case 0:
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
    case 4:
    case 5:
    case 6:
        return 3;
    case 7:
    case 8:
    case 9:
        return 7;
    case 10:
    case 11:
        return 10;
    case 12:
        return 12;
    default:
        return 13;
    }
}

// The pointer is used as an int32_t array, so both interval structs must begin with their fields
// as consecutive int32_t in the order named below. A kind outside 0..12 changes nothing.
void
interval_set_useless_field_zero(int32_t qua, void* interval)
{
    /* Bit i set: field i of {year, month} or {day, hour, minute, second, fraction}
     * is cleared. */
    static const uint8_t kClear[13] = {
        0x02, 0x00, 0x01, 0x1E, 0x1C, 0x18, 0x00, 0x1D, 0x19, 0x01, 0x1B, 0x03, 0x07,
    };
    if (qua < 0 || qua > 12) {
        return;
    }
    int32_t* f = static_cast<int32_t*>(interval);
    int n = qua <= IV_MONTH ? 2 : 5;
    for (int i = 0; i < n; i++) {
        if (kClear[qua] & (1u << i)) {
            f[i] = 0;
        }
    }
}

// Summed in 64 bits and then narrowed, so the total has to fit 32 bits. 2 years and 3 months give
// 27.
int32_t
xqtime_iv_ym_sum(const ivym* v)
{
    return (int32_t)((int64_t)v->year * 12 + v->month);
}

// The fraction is in microseconds and the division drops anything below a whole second: 1 day, 1
// hour and 999999 microseconds give 90000.
int64_t
xqtime_iv_dt_sum(const ivdt* v)
{
    return (int64_t)v->day * 86400 + (int64_t)v->hour * 3600 + (int64_t)v->minute * 60 + v->second +
           v->fraction / 1000000;
}

void
xqtime_format_date_sign(ivym* v, int32_t* month)
{
    // Only mixed signs are rebuilt: year 1 with month -3 is 9 months in all, giving year 0 and
    // month 9. The month travels through the pointer; v->month is not read here.
    if ((v->year < 0 && *month > 0) || (v->year > 0 && *month < 0)) {
        int64_t t = (int64_t)v->year * 12 + *month;
        *month = (int32_t)(t % 12);
        v->year = (int32_t)(t / 12);
    }
}

void
xqtime_format_date(ivym* v, int32_t* month, int32_t flag)
{
    int64_t m = *month;
    int64_t y = v->year;
    // A negative month borrows one year more than the truncated quotient: -3 takes one year and
    // leaves 9, -12 takes two and leaves 12. 12 x year + month stays the same.
    if (m < 0) {
        y -= (-m / 12) + 1;
        m = m % 12 + 12;
    } else {
        y += m / 12;
        m = m % 12;
    }
    // Flag 0 asks for a month in 1..12: year 2020 with month 24 is first 2022 and 0, then 2021 and
    // 12.
    if (flag == 0 && m == 0) {
        y -= 1;
        m = 12;
    }
    v->year = (int32_t)y;
    *month = (int32_t)m;
}

void
xqtime_format_time_sign(ivdt* v)
{
    bool neg = v->day < 0 || v->hour < 0 || v->minute < 0 || v->second < 0 || v->fraction < 0;
    bool pos = v->day > 0 || v->hour > 0 || v->minute > 0 || v->second > 0 || v->fraction > 0;
    if (!neg || !pos) {
        return;
    }
    int64_t s = (int64_t)v->day * 86400 + (int64_t)v->hour * 3600 + (int64_t)v->minute * 60 +
                v->second + v->fraction / 1000000;
    int64_t f = v->fraction % 1000000;
    // Seconds and microseconds can still disagree in sign, so one second moves between them: s 1
    // with f -1 becomes s 0 with f 999999.
    if (s > 0 && f < 0) {
        s -= 1;
        f += 1000000;
    } else if (s < 0 && f > 0) {
        s += 1;
        f -= 1000000;
    }
    int32_t qua = (v->qua >> 8) & 0xFF;
    // Quotients and remainders take the sign of s, so the rebuilt fields agree. 1 day with hour -1
    // is 82800 seconds, giving day 0 and hour 23.
    int64_t day = s / 86400;
    int64_t hour = (s % 86400) / 3600;
    int64_t minute = (s % 86400 % 3600) / 60;
    int64_t second = s % 86400 % 3600 % 60;
    // A kind that starts below the day has no place for larger units, so they fold into its
    // leading field: 1 day 2 hours becomes 26 hours.
    if (qua >= IV_HOUR && qua <= IV_HOUR_TO_SECOND) {
        hour += day * 24;
        day = 0;
    } else if (qua == IV_MINUTE || qua == IV_MINUTE_TO_SECOND) {
        minute += (day * 24 + hour) * 60;
        day = hour = 0;
    } else if (qua == IV_SECOND) {
        second = s;
        day = hour = minute = 0;
    }
    v->day = (int32_t)day;
    v->hour = (int32_t)hour;
    v->minute = (int32_t)minute;
    v->second = (int32_t)second;
    v->fraction = (int32_t)f;
}

void
xqtime_format_time_ex(ivdt* v)
{
    int32_t qua = (v->qua >> 8) & 0xFF;
    // Each flag says that the kind has both fields of one carry: second to minute, minute to hour,
    // hour to day.
    bool sec = qua == IV_DAY_TO_SECOND || qua == IV_HOUR_TO_SECOND || qua == IV_MINUTE_TO_SECOND;
    bool min = qua == IV_DAY_TO_SECOND || qua == IV_DAY_TO_MINUTE || qua == IV_HOUR_TO_MINUTE ||
               qua == IV_HOUR_TO_SECOND;
    bool hour = qua == IV_DAY_TO_SECOND || qua == IV_DAY_TO_MINUTE || qua == IV_DAY_TO_HOUR;
    /* 64-bit carries: the fields come from outside and may sit at their limits. */
    int64_t d = v->day, h = v->hour, m = v->minute, s = v->second, f = v->fraction;
    // Carries run from the smallest field up, so each one includes the carry from below. The
    // leading field may grow: 30 hours stay 30 in an hour-to-minute kind but become 1 day 6 hours
    // in a day-to-hour kind.
    if (sec) {
        s += f / 1000000;
        f %= 1000000;
        m += s / 60;
        s %= 60;
    }
    if (min) {
        h += m / 60;
        m %= 60;
    }
    if (hour) {
        d += h / 24;
        h %= 24;
    }
    v->day = (int32_t)d;
    v->hour = (int32_t)h;
    v->minute = (int32_t)m;
    v->second = (int32_t)s;
    v->fraction = (int32_t)f;
}

/* Floor division carry: *v lands in 0..base-1, the quotient is returned. */
static int64_t
floor_carry(int64_t* v, int64_t base)
{
    // C++ division truncates toward zero, so a negative remainder is shifted up: -1 with base 60
    // leaves 59 and returns -1.
    int64_t q = *v / base;
    int64_t r = *v % base;
    if (r < 0) {
        r += base;
        q -= 1;
    }
    *v = r;
    return q;
}

// Normalizes from nanoseconds up to hours and returns the days carried out. 23:59:60 becomes
// 00:00:00 with 1; hour -1 becomes 23 with -1.
int64_t
xqtime_format_time64(int64_t* hour, int64_t* minute, int64_t* second, int64_t* fraction)
{
    *second += floor_carry(fraction, 1000000000);
    *minute += floor_carry(second, 60);
    *hour += floor_carry(minute, 60);
    return floor_carry(hour, 24);
}

int32_t
format_time(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fraction)
{
    // The 64-bit copies let a carry be added to a field at its 32-bit limit without overflow.
    int64_t h = *hour, m = *minute, s = *second, f = *fraction;
    int64_t d = xqtime_format_time64(&h, &m, &s, &f);
    *hour = (int32_t)h;
    *minute = (int32_t)m;
    *second = (int32_t)s;
    *fraction = (int32_t)f;
    return (int32_t)d;
}

/* ---- Format-model character classes ---- */

int
dfm_split_ignore(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int
dfm_is_split_char(int c)
{
    if (dfm_split_ignore(c)) {
        return 1;
    }
    // These ranges are the printable ASCII characters other than letters and digits, so '_'
    // separates too. Code 127 and above do not.
    return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}

int
dfm_day_check_by_month(int32_t mode, int32_t year, int32_t month, int32_t day)
{
    // The month is tested first because it indexes the table. Only the upper limit of the day is
    // tested here.
    if (month < 1 || month > 12) {
        return XQTIME_ERR_FMT_DAY;
    }
    int32_t len =
        month == 2 ? xqtime_get_february_days_by_year(mode, year) : global_day_by_month[month];
    return day > len ? XQTIME_ERR_FMT_DAY : 0;
}
}
