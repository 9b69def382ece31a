/* Differences of date-time values as intervals, the zone moves of the values with
 * time zones, and the session's time zone. */
#include "xq/err.h"
#include "xqtime_priv.h"

namespace {

// The qualifier sits above the low byte, whose high four bits hold the leading precision and low
// four the fraction precision. IV_DAY_TO_SECOND with precisions 9 and 6 is IV_DAY_TO_SECOND * 256
// + 0x96, and the shift drops the 0x96.
inline int32_t
qua_of(uint32_t w)
{
    return (int32_t)((w >> 8) & 0xFF);
}

inline bool
fits32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

/* Fraction precision 0: half a second or more goes into the seconds, carried as
 * far as the qualifier's leading field. */
void
round_fraction(ivdt* v, int32_t q)
{
    // The fields of one difference share a sign, so dir lets the same steps carry both ways: 59
    // seconds with 500000 reach 60, and -59 with -500000 reach -60.
    int32_t dir = v->fraction >= 500000 ? 1 : (v->fraction <= -500000 ? -1 : 0);
    if (dir == 0) {
        return;
    }
    v->fraction = 0;
    v->second += dir;
    // The leading field has nothing above it to carry into and may reach 60: 59.5 under SECOND
    // becomes 60, while 23:59:59.5 under DAY TO SECOND runs through all the steps to one day.
    if (q == IV_SECOND || v->second != 60 * dir) {
        return;
    }
    v->second = 0;
    v->minute += dir;
    if (q == IV_MINUTE_TO_SECOND || v->minute != 60 * dir) {
        return;
    }
    v->minute = 0;
    v->hour += dir;
    if (q == IV_HOUR_TO_SECOND || v->hour != 24 * dir) {
        return;
    }
    v->hour = 0;
    v->day += dir;
}

// Takes one count in the qualifier's smallest unit and splits it with / and %. Both truncate
// toward zero, so a negative count gives fields that are negative or zero: -90 minutes under HOUR
// TO MINUTE is -1 and -30. An error can leave out partly filled;
// datetime_sub_datetime_into_interval_dt then clears it.
int
dt_fields(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out, uint32_t qua)
{
    xqdt_clear_interval_dt_info(out);
    out->qua = (int32_t)qua;
    int32_t q = qua_of(qua);
    int64_t m = 0, u = 0;
    if (q == IV_DAY_TO_MINUTE || q == IV_HOUR_TO_MINUTE || q == IV_MINUTE) {
        m = xqtime_datediff(env, XQTIME_UNIT_MINUTE, b, a);
        // The whole count is checked, so even DAY TO MINUTE, whose day field alone would fit,
        // fails beyond 2147483647 minutes, about 4083 years.
        if (!fits32(m)) {
            return XQTIME_ERR_IV_QUALIFIER;
        }
    }
    if (q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND || q == IV_MINUTE_TO_SECOND ||
        q == IV_SECOND) {
        u = xqtime_datediff(env, XQTIME_UNIT_MILLISECOND, b, a); /* unit 7: microseconds */
    }
    switch (q) {
    case IV_DAY:
        out->day = (int32_t)xqtime_datediff(env, XQTIME_UNIT_DAY, b, a);
        break;
    case IV_DAY_TO_HOUR: {
        int64_t h = xqtime_datediff(env, XQTIME_UNIT_HOUR, b, a);
        out->hour = (int32_t)(h % 24);
        out->day = (int32_t)(h / 24);
        break;
    }
    case IV_DAY_TO_MINUTE:
        out->minute = (int32_t)(m % 60);
        out->hour = (int32_t)((m / 60) % 24);
        out->day = (int32_t)(m / 1440);
        break;
    case IV_HOUR:
        out->hour = (int32_t)xqtime_datediff(env, XQTIME_UNIT_HOUR, b, a);
        break;
    case IV_HOUR_TO_MINUTE:
        out->minute = (int32_t)(m % 60);
        out->hour = (int32_t)(m / 60);
        break;
    case IV_MINUTE:
        out->minute = (int32_t)m;
        break;
    case IV_DAY_TO_SECOND:
    case IV_HOUR_TO_SECOND:
    case IV_MINUTE_TO_SECOND:
    case IV_SECOND: {
        // Under DAY TO SECOND a count of 90061500000 gives fraction 500000, second 1 (90061 % 60),
        // minute 1 (1501 % 60), hour 1 (25 % 24) and day 1.
        out->fraction = (int32_t)(u % 1000000);
        if (q == IV_SECOND) {
            // Must come before the cast, which would lose the high bits. As a plain number of
            // seconds the range ends at about 68 years.
            if (!fits32(u / 1000000)) {
                return XQTIME_ERR_IV_QUALIFIER;
            }
            out->second = (int32_t)(u / 1000000);
        } else {
            out->second = (int32_t)((u / 1000000) % 60);
            if (q == IV_MINUTE_TO_SECOND) {
                if (!fits32(u / 60000000)) {
                    return XQTIME_ERR_IV_QUALIFIER;
                }
                out->minute = (int32_t)(u / 60000000);
            } else {
                out->minute = (int32_t)((u / 60000000) % 60);
                if (q == IV_HOUR_TO_SECOND) {
                    out->hour = (int32_t)(u / 3600000000LL);
                } else {
                    out->hour = (int32_t)((u / 3600000000LL) % 24);
                    out->day = (int32_t)(u / 86400000000LL);
                }
            }
        }
        if ((qua & 0xF) == 0) {
            round_fraction(out, q);
        }
        break;
    }
    default:
        return XQTIME_ERR_IV_INVALID;
    }
    // Validated last, so that the check sees the fields after any carry from the rounding.
    return interval_dt_validate(out, 0xFFFF);
}

/* A copy of v moved to UTC: minus its zone (1000 taking the session's). */
int
to_utc(xqenv* env, const xqtime* v, xqtime* out)
{
    int32_t z = xqt_zone(v);
    if (z == XQTIME_NO_ZONE) {
        z = xqtime_get_timezone(env);
    }
    xqtime tmp;
    xqtime_assign(&tmp, v);
    // The zone comes off before the shift, so the minutes are added to the plain local time; out
    // is marked as zone 0 only afterwards. 08:00 at zone 480 moves by -480 minutes to 00:00.
    xqtime_set_tz(&tmp, XQTIME_NO_ZONE);
    int rc = xqtime_add_by_fmt(env, &tmp, XQTIME_UNIT_MINUTE, -(int64_t)z, out);
    if (rc != 0) {
        return rc;
    }
    xqtime_set_tz(out, 0);
    return 0;
}

/* A TIME WITH TIME ZONE copy at its UTC time of day, kept on its own date: east of UTC
 * the UTC time may fall on the day before, west of it on the day after, and either way
 * a whole day is given back so that only the time of day counts. */
int
time_to_utc(xqenv* env, const xqtime* v, xqtime* out)
{
    int32_t z = xqt_zone(v);
    if (z == XQTIME_NO_ZONE) {
        z = xqtime_get_timezone(env);
    }
    // Seconds can be left out because zones are whole minutes. 03:00 at zone 480 gives -300, so
    // the move is -480 + 1440 = 960 and the result 19:00 on the same date. 20:00 at zone -300
    // gives 1500, so the move is 300 - 1440 = -1140 and the result 01:00.
    int64_t mins = 60 * (int64_t)v->b[XQT_HOUR] + v->b[XQT_MIN] - z;
    int64_t move = -(int64_t)z;
    if (mins < 0) {
        move += 1440;
    } else if (mins >= 1440) {
        move -= 1440;
    }
    xqtime tmp;
    xqtime_assign(&tmp, v);
    xqtime_set_tz(&tmp, XQTIME_NO_ZONE);
    int rc = xqtime_add_by_fmt(env, &tmp, XQTIME_UNIT_MINUTE, move, out);
    if (rc != 0) {
        return rc;
    }
    xqtime_set_tz(out, 0);
    return 0;
}

}  // namespace

extern "C" {

int16_t
xqtime_get_timezone(xqenv* env)
{
    const sess4* sess = sess4_get_from_env(env);
    if (sess != nullptr) {
        return sess->time_zone;
    }
    // The fallback swaps the no-zone marker for the default zone, since callers use the result
    // directly as minutes.
    int16_t z = global_calc_var.time_zone;
    return z == XQTIME_NO_ZONE ? (int16_t)XQTIME_DEFAULT_ZONE : z;
}

int
datetime_sub_datetime_into_interval_ym(xqenv* env, const xqtime* a, const xqtime* b, ivym* out,
                                       uint32_t qua)
{
    xqdt_clear_interval_ym_info(out);
    out->qua = (int32_t)qua;
    switch (qua_of(qua)) {
    case IV_YEAR:
        out->year = (int32_t)xqtime_datediff(env, XQTIME_UNIT_YEAR, b, a);
        return 0;
    case IV_YEAR_TO_MONTH: {
        int64_t c = xqtime_datediff(env, XQTIME_UNIT_MONTH, b, a);
        // Quotient and remainder keep the sign of the count: -14 months become -1 year and -2
        // months.
        out->month = (int32_t)(c % 12);
        out->year = (int32_t)(c / 12);
        return 0;
    }
    case IV_MONTH:
        out->month = (int32_t)xqtime_datediff(env, XQTIME_UNIT_MONTH, b, a);
        return 0;
    default:
        // Cleared again because out->qua has already been set to the refused qualifier.
        xqdt_clear_interval_ym_info(out);
        return XQTIME_ERR_IV_INVALID;
    }
}

int
datetime_sub_datetime_into_interval_dt(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out,
                                       uint32_t qua)
{
    int rc = dt_fields(env, a, b, out, qua);
    if (rc != 0) {
        xqdt_clear_interval_dt_info(out);
    }
    return rc;
}

int
datetime_sub_datetime_into_ivdt(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out)
{
    // The fraction precision comes from out->qua, so the caller must set it beforehand. It is read
    // here because dt_fields clears out and then stores w there.
    uint32_t w = (uint32_t)(IV_DAY_TO_SECOND * 256 + 9 * 16) | ((uint32_t)out->qua & 0xF);
    return datetime_sub_datetime_into_interval_dt(env, a, b, out, w);
}

int
datetime_sub_datetime_into_interval_dttz(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out,
                                         uint32_t qua)
{
    // With no zone on either side the session's zone is not consulted. If just one side has a
    // zone, both go through to_utc and the other takes the session's.
    if (xqt_zone(a) == XQTIME_NO_ZONE && xqt_zone(b) == XQTIME_NO_ZONE) {
        return datetime_sub_datetime_into_interval_dt(env, a, b, out, qua);
    }
    xqtime ua, ub;
    int rc = to_utc(env, a, &ua);
    if (rc == 0) {
        rc = to_utc(env, b, &ub);
    }
    if (rc != 0) {
        xqdt_clear_interval_dt_info(out);
        return rc;
    }
    return datetime_sub_datetime_into_interval_dt(env, &ua, &ub, out, qua);
}

int
time_sub_time_into_interval_dttz(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out,
                                 uint32_t qua)
{
    xqdt_clear_interval_dt_info(out);
    out->qua = (int32_t)qua;
    xqtime ua, ub;
    // Unlike the date-time form there is no shortcut for two values without a zone: both are moved
    // by the session's.
    int rc = time_to_utc(env, a, &ua);
    if (rc == 0) {
        rc = time_to_utc(env, b, &ub);
    }
    if (rc != 0) {
        xqdt_clear_interval_dt_info(out);
        return rc;
    }
    return datetime_sub_datetime_into_interval_dt(env, &ua, &ub, out, qua);
}
}
