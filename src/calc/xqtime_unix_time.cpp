// Unix time in both directions, MySQL numeric dates, TO_DAYS, packed record times
// and the system change number made from a clock reading.
#include <string.h>
#include <time.h>

#include "xq/xdec.h"
#include "xq/xqtime2.h"

namespace {

// Converts between Unix seconds, datetimes, dates written as digits, day counts and clock readings
// packed into one number. Unix seconds become a day-to-second interval that is added to
// 1970-01-01, then shifted by the zone; the decimal form adds its fraction last. The way back is a
// difference from that same date. Numbers made of digits are cut into fields by division and set
// from year down to second. The packed number keeps seconds since a fixed base above ten bits of
// milliseconds.
ivdt
seconds_interval(int64_t seconds)
{
    ivdt iv = {};
    // Division and remainder both truncate toward zero, so the fields of a negative count share
    // its sign: -90061 becomes -1 day, -1 hour, -1 minute and -1 second.
    iv.day = (int32_t)(seconds / 86400);
    iv.hour = (int32_t)((seconds / 3600) % 24);
    iv.minute = (int32_t)((seconds / 60) % 60);
    iv.second = (int32_t)(seconds % 60);
    iv.qua = IV_DAY_TO_SECOND << 8;
    return iv;
}

// Unix time of whole seconds at a zone, as xqtime_from_unix_time over 64 bits.
int
from_unix_seconds(xqenv* env, int32_t zone, int64_t seconds, xqtime* out)
{
    xqtime begin;
    xqtime_unix_build_begin_dt(env, &begin, 0);
    ivdt iv = seconds_interval(seconds);
    xqtime v;
    int rc = xqtime_add_interval_dt(env, &begin, &iv, &v, XQ_TYPE_DATETIME);
    if (rc != 0) {
        return rc;
    }
    // The zone is a count of minutes: 480 turns second 0 into 1970-01-01 08:00. The shift works on
    // a local value, so the caller's output is written only when both additions succeed.
    if (zone != 0) {
        ivdt z = {};
        z.minute = zone;
        z.qua = IV_MINUTE << 8;
        rc = xqtime_add_interval_dt(env, &v, &z, &v, XQ_TYPE_DATETIME);
        if (rc != 0) {
            return rc;
        }
    }
    *out = v;
    return 0;
}

}  // namespace

extern "C" {

void
xqtime_unix_build_begin_dt(xqenv*, xqtime* out, int32_t zone)
{
    xqtime_encode_low(out, 1970, 1, 1, 0, 0, 0, 0, zone);
}

int
xqtime_from_unix_time(xqenv* env, int32_t zone, int32_t seconds, xqtime* out)
{
    return from_unix_seconds(env, zone, seconds, out);
}

int
xqtime_from_unix_time_dec_to_dt(xqenv* env, const xdec* d, int32_t zone, xqtime* out)
{
    // The signed value is rounded to microseconds half away from zero, so that a
    // tie goes the same way in both signs (-59.2729695 is -59.272970, as 59.2729695
    // is 59.272970); then the whole part is floored so that the fraction left over
    // is never negative: -1.25 is 1969-12-31 23:59:58.75.
    xdec micro, whole, frac, scaled, giga;
    int rc = xdec_round(d, 0, 6, &micro);
    if (rc != 0) {
        return rc;
    }
    xdec_copy(&whole, &micro);
    xdec_trunc_scale(&whole);
    // Truncation moves a negative value up, which this step undoes: -1.25 truncates to -1, which
    // is greater, so the whole part becomes -2 and the fraction 0.75. The result is -2 seconds
    // plus 750000000 nanoseconds.
    if (xdec_cmp(&whole, &micro) > 0) {
        xdec one;
        xdec_from_int64(&one, 1, 255);
        rc = xdec_sub(&whole, &one, &whole);
        if (rc != 0) {
            return rc;
        }
    }
    rc = xdec_sub(&micro, &whole, &frac);
    if (rc == 0) {
        rc = xdec_from_int64(&giga, 1000000000, 255);
    }
    if (rc == 0) {
        rc = xdec_mul(&frac, &giga, &scaled);
    }
    int64_t secs = 0, nanos = 0;
    if (rc == 0) {
        rc = xdec_get_int64(&whole, &secs);
    }
    if (rc == 0) {
        rc = xdec_get_int64(&scaled, &nanos);
    }
    // A value too large for 64 bits is reported with the same code as one outside the 32-bit range
    // checked below.
    if (rc == XQTIME_ERR_OVERFLOW) {
        return XQTIME_ERR_DATA_LOSE;
    }
    if (rc != 0) {
        return rc;
    }
    if (secs > INT32_MAX || secs < INT32_MIN || nanos < 0 || nanos > INT32_MAX) {
        return XQTIME_ERR_DATA_LOSE;
    }
    rc = from_unix_seconds(env, zone, secs, out);
    if (rc != 0) {
        return rc;
    }
    // The interval carries whole seconds only, so the fraction is set once the date and time are
    // in place.
    return xqtime_set_msec(out, (int32_t)nanos);
}

int
xqtime_unix_timestamp(xqenv* env, const xqtime* v, int64_t* out, int32_t round)
{
    xqtime begin;
    xqtime_unix_build_begin_dt(env, &begin, XQTIME_NO_ZONE);
    *out = xqtime_datediff_low(env, XQTIME_UNIT_SECOND, &begin, v, round);
    return 0;
}

int
xqtime_unix_timestamp_num_to_dec(xqenv*, const xqtime* v, int64_t seconds, xdec* out)
{
    int rc = xdec_from_int64(out, seconds, 255);
    if (rc != 0) {
        return rc;
    }
    int32_t nanos = xqtime_get_msec(v);
    // Without a fraction the result stays the plain integer.
    if (nanos == 0) {
        return 0;
    }
    xdec f;
    rc = xdec_from_dec_int64(&f, nanos, 9);
    if (rc == 0) {
        // Rounding to six digits can reach a full second: 999999600 nanoseconds become 1.000000.
        // The fraction is therefore added as a number, and the carry goes into the seconds.
        rc = xdec_round(&f, 0, 6, &f);
    }
    if (rc == 0) {
        rc = xdec_add(out, &f, out);
    }
    return rc;
}

// Years 0 to 69 fall in the 2000s and 70 to 99 in the 1900s: 240315 is 2024-03-15 and 991231 is
// 1999-12-31. A year of 100 or more is taken as written. The first field that is refused ends the
// work with its error code.
int
get_ymd_by_digit(xqenv* env, int64_t number, xqtime* v)
{
    int64_t y = number / 10000;
    if (y >= 0 && y <= 69) {
        y += 2000;
    } else if (y >= 70 && y <= 99) {
        y += 1900;
    }
    if (y > INT32_MAX || y < INT32_MIN) {
        return XQTIME_ERR_YEAR;
    }
    int rc = xqtime_set_year(v, (int32_t)y);
    if (rc == 0) {
        rc = xqtime_set_month(v, (int32_t)((number / 100) % 100));
    }
    if (rc == 0) {
        rc = xqtime_set_day(env, v, (int32_t)(number % 100));
    }
    return rc;
}

int
get_hms_by_digit(int64_t number, xqtime* v)
{
    int64_t h = number / 10000;
    // Checked before the cast, which could otherwise turn a huge number into a plausible hour.
    if (h > INT32_MAX || h < INT32_MIN) {
        return XQTIME_ERR_HOUR;
    }
    int rc = xqtime_set_hour(v, (int32_t)h);
    if (rc == 0) {
        rc = xqtime_set_min(v, (int32_t)((number / 100) % 100));
    }
    if (rc == 0) {
        rc = xqtime_set_sec(v, (int32_t)(number % 100));
    }
    return rc;
}

// Up to eight digits are a date alone, and more are a date followed by six digits of time.
// 20240315093015 splits into 20240315 and 93015, which is 09:30:15. The output is cleared first,
// so a date alone carries no leftover time.
int
xqtime_unix_timestamp_low(xqenv* env, int64_t number, xqtime* out)
{
    memset(out, 0, sizeof *out);
    if (number > 99999999999999LL) {
        return XQTIME_ERR_INVALID_ARG;
    }
    if (number <= 99999999LL) {
        return get_ymd_by_digit(env, number, out);
    }
    int rc = get_ymd_by_digit(env, number / 1000000, out);
    if (rc != 0) {
        return rc;
    }
    return get_hms_by_digit(number % 1000000, out);
}

int
xqtime_to_days(int32_t mode, const xqtime* v, int64_t* out, uint8_t* valid)
{
    // The caller's value keeps its time: only the copy is cut to the day.
    xqtime day = *v;
    xqtime_encode_low(&day, xqtime_get_year(v), xqtime_get_month(v), xqtime_get_day(v), 0, 0, 0, 0,
                      XQTIME_NO_ZONE);
    xqtime zero;
    xqtime_encode_low(&zero, 0, 1, 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
    (void)xqtime_set_day_by_comp_mode(mode, &zero, 1);
    int64_t n = xqtime_diff_day_low(mode, &day, &zero);
    // The base day itself counts as 1, while days before it keep their negative difference. A
    // valid result is therefore never 0; that value appears only together with a cleared valid
    // flag.
    if (n >= 0) {
        n += 1;
    }
    if (n > INT32_MAX) {
        *valid = 0;
        *out = 0;
    } else {
        *valid = 1;
        *out = n;
    }
    return 0;
}

xqdt
xqtime_to_xqdt(xqenv*, const xqtime* v)
{
    xqdt r;
    xqdt_encode_fast(v, r.b);
    return r;
}

xqtime
xqtime_cvt_rrec_time(xqenv* env, int64_t packed)
{
    int64_t secs = 0;
    int32_t usec = 0;
    xq_time_with_micro_split(packed, &secs, &usec);
    xqtime v;
    // This default is returned when the local time or the encoding fails, since the function has
    // no error code to give.
    xqtime_fill_default_19000101(&v);
    time_t t = (time_t)secs;
    struct tm tm = {};
    if (localtime_r(&t, &tm) == nullptr) {
        return v;
    }
    xqtime r;
    if (xqtime_encode(env, &r, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec, usec * 1000, XQTIME_NO_ZONE) != 0) {
        return v;
    }
    return r;
}

// Milliseconds run to 999 and fit the low ten bits, so later readings give larger numbers. Five
// seconds after the base plus 250000 microseconds gives 5 * 1024 + 250 = 5370.
int64_t
xqtime_get_orascn(void)
{
    int64_t s = 0;
    int64_t us = xq_get_micro_sec(&s);
    return (int64_t)(((uint64_t)(s - XQTIME_SCN_BASE) << 10) | (uint64_t)(us / 1000));
}

// Reverses the packing: 5370 gives the base plus 5 seconds, and 250 milliseconds. Either output
// may be null when it is not wanted.
void
xqtime_orascn_decode(int64_t scn, int64_t* seconds, int32_t* msec)
{
    if (seconds != nullptr) {
        *seconds = (scn >> 10) + XQTIME_SCN_BASE;
    }
    if (msec != nullptr) {
        *msec = (int32_t)(scn & 1023);
    }
}

// Builds the same layout from Unix milliseconds, so the results compare directly with those made
// from the clock.
int64_t
xqtime_get_orascn_by_unix_msec(int64_t msec)
{
    uint64_t secs = (uint64_t)(msec / 1000 - XQTIME_SCN_BASE);
    return (int64_t)((uint64_t)(msec % 1000) | (secs << 10));
}

}  // extern "C"
