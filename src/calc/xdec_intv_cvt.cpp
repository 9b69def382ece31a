// Numbers of days, hours, minutes or seconds as day-time intervals, and numbers of
// years or months as year-month intervals.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "xq/xqtime.h"
#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

namespace {

// Returned for an unknown unit name, so it must differ from the IV_ unit values.
constexpr int32_t k_unit_invalid = 13;
constexpr int32_t k_qua_dt = 1686;  // DAY(9) TO SECOND(6)
constexpr int32_t k_qua_ym = 406;  // YEAR(9) TO MONTH

// The lengths must agree first; comparing len characters alone would let DA pass for DAY. A null
// name matches nothing.
bool
unit_is(const char* name, uint32_t len, const char* word)
{
    return name != nullptr && len == strlen(word) && strncasecmp(name, word, len) == 0;
}

// The number as a 64-bit integer or a double inside the 32-bit range.
int
number_of(xqenv* env, const xdec* x, bool* is_int, int64_t* iv, double* dv)
{
    *iv = 0;
    *dv = 0;
    *is_int = true;
    // Zero returns at once with the integer defaults set above.
    if (x->sign == XDEC_SIGN_ZERO) {
        return 0;
    }
    if (!xdec_is_integer(x)) {
        int err = 0;
        *dv = xdec_get_double(env, x, &err, 0);
        *is_int = false;
        // The range test is written as a negation so that a NaN, which fails both comparisons, is
        // refused too.
        if (err != 0 || !(*dv >= -2147483648.0 && *dv <= 2147483647.0)) {
            return XDEC_ERR_INTV_OVERFLOW;
        }
        return 0;
    }
    // The callers narrow the value to int32_t, so anything wider has to stop here.
    if (xdec_get_int64(x, iv) != 0 || *iv < INT32_MIN || *iv > INT32_MAX) {
        return XDEC_ERR_INTV_OVERFLOW;
    }
    return 0;
}

// The fields below the leading one must stay in their ranges; a rounded fraction
// can reach the next unit (a month of 12, a fraction of 1000000).
int
check_lower_fields(const int32_t* f, const int32_t* limit, int n)
{
    // The limits are exclusive and apply to the magnitude, since a negative interval has negative
    // fields. Widening to 64 bits before negating keeps the lowest 32-bit value from overflowing.
    for (int i = 0; i < n; ++i) {
        int64_t v = f[i] < 0 ? -(int64_t)f[i] : f[i];
        if (v >= limit[i]) {
            return XDEC_ERR_INTV_OVERFLOW;
        }
    }
    return 0;
}

// Rounds to whole microseconds by adding a half and cutting off, which is right only for f of zero
// or more; the caller passes a magnitude. 0.1234567 gives 123457, and 0.9999996 gives 1000000,
// which check_lower_fields then refuses.
int32_t
frac_us(double f)
{
    return (int32_t)std::trunc(std::fma(f, 1000000.0, 0.5));
}

}  // namespace

extern "C" int32_t
xq_get_ivdt_unit_from_char(const char* name, uint32_t len)
{
    if (unit_is(name, len, "DAY")) {
        return IV_DAY;
    }
    if (unit_is(name, len, "HOUR")) {
        return IV_HOUR;
    }
    if (unit_is(name, len, "MINUTE")) {
        return IV_MINUTE;
    }
    if (unit_is(name, len, "SECOND")) {
        return IV_SECOND;
    }
    return k_unit_invalid;
}

// Knows year and month names only, so DAY is an invalid unit here even though the day-time lookup
// accepts it.
extern "C" int32_t
xq_get_ivym_unit_from_char(const char* name, uint32_t len)
{
    if (unit_is(name, len, "YEAR")) {
        return IV_YEAR;
    }
    if (unit_is(name, len, "MONTH")) {
        return IV_MONTH;
    }
    return k_unit_invalid;
}

// Sets the unit's own field and those above it, so the caller must have cleared the rest. Division
// truncates toward zero, which gives the fields the sign of the value: -25 hours become day -1 and
// hour -1.
extern "C" void
xq_set_ivdt_with_int(int32_t v, int32_t unit, ivdt* out)
{
    int64_t n = v;
    switch (unit) {
    case IV_DAY:
        out->day = (int32_t)n;
        break;
    case IV_HOUR:
        out->hour = (int32_t)(n % 24);
        out->day = (int32_t)(n / 24);
        break;
    case IV_MINUTE:
        out->minute = (int32_t)(n % 60);
        out->hour = (int32_t)(n / 60 - (n / 1440) * 24);
        out->day = (int32_t)(n / 1440);
        break;
    default:
        // For 90061 seconds this gives second 1, minute 1501 - 1500 = 1, hour 25 - 24 = 1 and day
        // 1. Any unit not handled above also lands here, so the unit must be checked beforehand.
        out->second = (int32_t)(n % 60);
        out->minute = (int32_t)(n / 60 - (n / 3600) * 60);
        out->hour = (int32_t)(n / 3600 - (n / 86400) * 24);
        out->day = (int32_t)(n / 86400);
        break;
    }
}

// Splits the magnitude and puts the sign back on each field at the end, so truncation and rounding
// work alike for both signs. The part left after each whole unit is scaled to the next smaller
// one: -1.75 hours gives hour 1 and 0.75 * 60 = 45 minutes, stored as -1 and -45.
extern "C" void
xq_set_ivdt_with_double(int32_t unit, ivdt* out, double v)
{
    int sg = v < 0 ? -1 : 1;
    double x = std::fabs(v);
    int64_t day = 0, hour = 0, minute = 0, second = 0;
    double rest = 0;
    switch (unit) {
    case IV_DAY: {
        day = (int64_t)std::trunc(x);
        double r = (x - (double)day) * 24;
        hour = (int64_t)std::trunc(r);
        r = (r - (double)hour) * 60;
        minute = (int64_t)std::trunc(r);
        r = (r - (double)minute) * 60;
        second = (int64_t)std::trunc(r);
        rest = r - (double)second;
        break;
    }
    case IV_HOUR: {
        int64_t h = (int64_t)std::trunc(x);
        hour = h % 24;
        day = h / 24;
        double r = (x - (double)h) * 60;
        minute = (int64_t)std::trunc(r);
        r = (r - (double)minute) * 60;
        second = (int64_t)std::trunc(r);
        rest = r - (double)second;
        break;
    }
    case IV_MINUTE: {
        int64_t m = (int64_t)std::trunc(x);
        minute = m % 60;
        hour = m / 60 - (m / 1440) * 24;
        day = m / 1440;
        double r = (x - (double)m) * 60;
        second = (int64_t)std::trunc(r);
        rest = r - (double)second;
        break;
    }
    default: {
        int64_t s = (int64_t)std::trunc(x);
        second = s % 60;
        minute = s / 60 - (s / 3600) * 60;
        hour = s / 3600 - (s / 86400) * 24;
        day = s / 86400;
        rest = x - (double)s;
        break;
    }
    }
    out->day = (int32_t)(sg * day);
    out->hour = (int32_t)(sg * hour);
    out->minute = (int32_t)(sg * minute);
    out->second = (int32_t)(sg * second);
    out->fraction = sg * frac_us(rest);
}

// Months are split with the sign kept, so -14 becomes year -1 and month -2. The year branch leaves
// month alone and relies on the caller having cleared it.
extern "C" void
xq_set_ivym_with_int(int32_t v, int32_t unit, ivym* out)
{
    if (unit == IV_YEAR) {
        out->year = v;
    } else {
        out->month = v % 12;
        out->year = v / 12;
    }
}

extern "C" void
xq_set_ivym_with_double(int32_t unit, ivym* out, double v)
{
    int sg = v < 0 ? -1 : 1;
    double x = std::fabs(v);
    if (unit == IV_YEAR) {
        int64_t y = (int64_t)std::trunc(x);
        out->year = (int32_t)(sg * y);
        // The rounded month can reach 12: 1.99 years leave 0.99 * 12 + 0.5 = 12.38, cut to 12,
        // which the caller refuses rather than carrying into the year.
        out->month = (int32_t)(sg * (int64_t)std::trunc((x - (double)y) * 12 + 0.5));
    } else {
        // Rounding comes before the split, so the month stays below 12. 14.5 months round to 15,
        // giving year 1 and month 3.
        int64_t t = (int64_t)std::trunc(x + 0.5);
        out->month = (int32_t)(sg * (t % 12));
        out->year = (int32_t)(sg * (t / 12));
    }
}

// An unknown unit returns before out is touched. After that out is cleared, because the integer
// setter fills only some fields, and a number out of range leaves it zero apart from qua.
extern "C" int
xdec_to_ivdt(xqenv* env, const xdec* x, const char* unit, uint32_t unit_len, ivdt* out)
{
    int32_t u = xq_get_ivdt_unit_from_char(unit, unit_len);
    if (u == k_unit_invalid) {
        return XDEC_ERR_INVALID_PARA;
    }
    memset(out, 0, sizeof(*out));
    out->qua = k_qua_dt;
    bool is_int = true;
    int64_t iv = 0;
    double dv = 0;
    int rc = number_of(env, x, &is_int, &iv, &dv);
    if (rc != 0) {
        return rc;
    }
    if (is_int) {
        xq_set_ivdt_with_int((int32_t)iv, u, out);
    } else {
        xq_set_ivdt_with_double(u, out, dv);
    }
    // The two arrays pair up by position. The day is not among them and is left to
    // interval_dt_validate, which runs only once the lower fields have passed.
    const int32_t f[] = {out->hour, out->minute, out->second, out->fraction};
    const int32_t lim[] = {24, 60, 60, 1000000};
    rc = check_lower_fields(f, lim, 4);
    return rc != 0 ? rc : interval_dt_validate(out, (uint32_t)k_qua_dt);
}

extern "C" int
xdec_to_ivym(xqenv* env, const xdec* x, const char* unit, uint32_t unit_len, ivym* out)
{
    int32_t u = xq_get_ivym_unit_from_char(unit, unit_len);
    if (u == k_unit_invalid) {
        return XDEC_ERR_INVALID_PARA;
    }
    memset(out, 0, sizeof(*out));
    out->qua = k_qua_ym;
    bool is_int = true;
    int64_t iv = 0;
    double dv = 0;
    int rc = number_of(env, x, &is_int, &iv, &dv);
    if (rc != 0) {
        return rc;
    }
    if (is_int) {
        xq_set_ivym_with_int((int32_t)iv, u, out);
    } else {
        xq_set_ivym_with_double(u, out, dv);
    }
    // Only the month has a limit here; the year is left to interval_ym_validate.
    const int32_t f[] = {out->month};
    const int32_t lim[] = {12};
    rc = check_lower_fields(f, lim, 1);
    return rc != 0 ? rc : interval_ym_validate(out, (uint32_t)k_qua_ym);
}
