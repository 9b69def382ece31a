/* Where a value lies between a lower and an upper bound of its type, as a fraction:
 * 0.0 at the lower bound, 1.0 at the upper one. A zero span, and an overflowing or
 * NaN difference of floating values, give 1.0; strings never give more than 1.0. */
#include <math.h>
#include <stdint.h>

#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/ntype.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Turns the position of a value between two bounds into a fraction, by subtracting the lower bound
// from the value and from the upper bound and dividing the first span by the second. A caller
// passes a type number to dta_cmp_percent_fun_search, which reads the function for it from a
// table, and then calls that function with lower bound, value and upper bound in this order.
// Numbers, dates and intervals subtract in their own arithmetic, while strings and binaries are
// first read as base-256 numbers. Nothing is kept between calls.
constexpr uint32_t kHourToSecond = 0x990;
constexpr uint32_t kDayToSecond = 0x690;
constexpr uint32_t kPrefixMax = 20;

// Tests the divisor first, so that bounds that coincide give 1.0 instead of an infinity or a NaN.
// The result is not clamped: a value below the lower bound gives a negative fraction when d is
// positive.
double
ratio(double n, double d)
{
    return d == 0 ? 1.0 : n / d;
}

// Turns a date into a running day number, so that two dates can be subtracted across months and
// years. The compatibility mode is passed on to the day count, so both dates of a difference must
// be counted under the same env.
double
days(xqenv* env, const dop_data* x)
{
    int32_t y = 0, m = 0, d = 0;
    xqtime_decode_date(&x->dt.value, &y, &m, &d);
    return xqtime_calc_n_days_from_zero((int32_t)dta_var_get_compatible_mode(env), y, m, d);
}

/* v - from as a day-time interval count; only v's zone decides the form. */
double
dt_span(xqenv* env, const dop_data* v, const dop_data* from, const dop_data* zone_of, uint32_t qua)
{
    ivdt out{};
    // A zone of 1000 selects the subtraction without time zones; any other zone selects the one
    // that takes them into account.
    if (xqtime_get_tz(&zone_of->dt.value) == 1000) {
        datetime_sub_datetime_into_interval_dt(env, &v->dt.value, &from->dt.value, &out, qua);
    } else {
        datetime_sub_datetime_into_interval_dttz(env, &v->dt.value, &from->dt.value, &out, qua);
    }
    return (double)xqtime_iv_dt_sum(&out);
}

double
datetime(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi, uint32_t qua)
{
    // Both spans pass v as zone_of, so numerator and denominator are measured by the same kind of
    // subtraction and with the same qualifier.
    double n = dt_span(env, v, lo, v, qua);
    double d = dt_span(env, hi, lo, v, qua);
    return ratio(n, d);
}

/* The common prefix of three strings (at most 20 bytes), read as base-256 numbers. */
double
bytes(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi, bool text)
{
    const uint8_t* a = (const uint8_t*)nstr_get_bytes(&lo->s);
    const uint8_t* b = (const uint8_t*)nstr_get_bytes(&v->s);
    const uint8_t* c = (const uint8_t*)nstr_get_bytes(&hi->s);
    uint32_t la = lo->s.len, lb = v->s.len, lc = hi->s.len;
    // k is the shortest of the three lengths, at most 20, so the first loop never reads past the
    // end of a string.
    uint32_t k = la < lb ? la : lb;
    k = k < lc ? k : lc;
    k = k < kPrefixMax ? k : kPrefixMax;
    bool lower = false;
    auto fold = [&](uint8_t x) -> double { return (double)(lower ? xqlower(x) : x); };
    /* The setting is read once per byte position. */
    auto position = [&]() {
        lower = text && ini_get_value2(env, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 0;
    };
    // Doubles hold the base-256 numbers because 20 bytes would overflow any 64-bit integer;
    // low-order digits may be rounded away.
    double n = 0, d = 0;
    for (uint32_t i = 0; i < k; i++) {
        position();
        // Subtracting the lower bound byte by byte gives the difference of the two numbers, as a
        // digit may be negative. With "aa", "ab" and "ba", n is 0 * 256 + 1 = 1 and d is 1 * 256 +
        // 0 = 256, so the result is 1/256.
        double x = fold(a[i]);
        n = n * 256 + (fold(b[i]) - x);
        d = d * 256 + (fold(c[i]) - x);
    }
    // d is zero when the two bounds agree in the first k bytes, after folding if that is on. The
    // prefix then can't separate them, and the lengths or the later bytes of v and hi decide.
    if (d == 0) {
        if (lb == lc) {
            return 1.0;
        }
        // m counts the bytes that both v and hi still have after the prefix. With "a", "ab" and
        // "acd", k is 1 and m is 1, so n is 98, d is 99 and the result is about 0.99. The lower
        // bound is no longer read, as it may already have ended.
        uint32_t m = (lb < lc ? lb : lc) - k;
        if (m == 0) {
            return 0.0;
        }
        m = m < kPrefixMax ? m : kPrefixMax;
        for (uint32_t i = k; i < k + m; i++) {
            position();
            n = n * 256 + fold(b[i]);
            d = d * 256 + fold(c[i]);
        }
    }
    if (d == 0) {
        return 1.0;
    }
    double r = n / d;
    // Only text is capped, and only from above; a binary value beyond its upper bound can give
    // more than 1.0.
    return text && r > 1.0 ? 1.0 : r;
}

}  // namespace

extern "C" {

double
dta_cmp_percent_int(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    (void)env;
    // Widening to double before subtracting keeps the span from overflowing: bounds of -2147483648
    // and 2147483647 give 4294967295.
    double a = lo->i.value, b = v->i.value, c = hi->i.value;
    return ratio(b - a, c - a);
}

double
dta_cmp_percent_int64(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    (void)env;
    // A double holds integers exactly up to 2^53. Beyond that, bounds that lie close together may
    // convert to the same double, and the span then counts as zero.
    double a = (double)lo->l.value, b = (double)v->l.value, c = (double)hi->l.value;
    return ratio(b - a, c - a);
}

double
dta_cmp_percent_float(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    (void)env;
    double a = lo->f.value, b = v->f.value, c = hi->f.value;
    double d = c - a;
    if (d == 0) {
        return 1.0;
    }
    double n = b - a;
    // Both spans are checked, as a usable divisor says nothing about the numerator. The overflow
    // test reports by a negative result.
    if (isnan(n) || isnan(d) || ntype_is_float_overflow(n) < 0 || ntype_is_float_overflow(d) < 0) {
        return 1.0;
    }
    return n / d;
}

double
dta_cmp_percent_double(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    (void)env;
    double d = hi->d.value - lo->d.value;
    if (d == 0) {
        return 1.0;
    }
    double n = v->d.value - lo->d.value;
    if (isnan(n) || isnan(d) || ntype_is_double_overflow(n) < 0 ||
        ntype_is_double_overflow(d) < 0) {
        return 1.0;
    }
    return n / d;
}

double
dta_cmp_percent_dec(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    xdec n{}, d{}, q{};
    xdec_sub(&v->dec.value, &lo->dec.value, &n);
    xdec_sub(&hi->dec.value, &lo->dec.value, &d);
    // A sign of 128 marks a zero difference here, so this test must come before the division.
    if (d.sign == 128) {
        return 1.0;
    }
    xdec_div(&n, &d, &q);
    int code = 0;
    return xdec_get_double(env, &q, &code, 1);
}

double
dta_cmp_percent_date(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    int32_t a = (int32_t)days(env, lo);
    int32_t n = (int32_t)days(env, v) - a;
    int32_t d = (int32_t)days(env, hi) - a;
    // The casts matter: 5 days out of 10 must give 0.5, where an integer division would give 0.
    return d == 0 ? 1.0 : (double)n / (double)d;
}

double
dta_cmp_percent_time(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    return datetime(env, lo, v, hi, kHourToSecond);
}

double
dta_cmp_percent_timestamp(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    return datetime(env, lo, v, hi, kDayToSecond);
}

double
dta_cmp_percent_ivym(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    (void)env;
    ivym n{}, d{};
    // Both differences are interval values, and each is reduced to a single count before dividing.
    interval_ym_sub(&v->ym.value, &lo->ym.value, &n);
    interval_ym_sub(&hi->ym.value, &lo->ym.value, &d);
    return ratio((double)xqtime_iv_ym_sum(&n), (double)xqtime_iv_ym_sum(&d));
}

double
dta_cmp_percent_ivdt(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    (void)env;
    ivdt n{}, d{};
    interval_dt_sub(&v->ds.value, &lo->ds.value, &n);
    interval_dt_sub(&hi->ds.value, &lo->ds.value, &d);
    return ratio((double)xqtime_iv_dt_sum(&n), (double)xqtime_iv_dt_sum(&d));
}

double
dta_cmp_percent_str(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    // The text flag turns on case folding, where the setting asks for it, and the cap at 1.0.
    return bytes(env, lo, v, hi, true);
}

double
dta_cmp_percent_bin(xqenv* env, const dop_data* lo, const dop_data* v, const dop_data* hi)
{
    return bytes(env, lo, v, hi, false);
}

// The index is the type number, so the order of the entries is fixed and a new type must go to its
// own position. A null entry marks a type without a percent function.
const dta_cmp_percent_fun dta_cmp_percent_fun_cluster[DTA_CMP_PERCENT_TYPES] = {
    dta_cmp_percent_str, /* 0 */
    dta_cmp_percent_str, /* 1 */
    dta_cmp_percent_str, /* 2 */
    dta_cmp_percent_int, /* 3 */
    nullptr, /* 4 */
    dta_cmp_percent_int, /* 5 */
    dta_cmp_percent_int, /* 6 */
    dta_cmp_percent_int, /* 7 */
    dta_cmp_percent_int64, /* 8 */
    dta_cmp_percent_dec, /* 9 */
    dta_cmp_percent_float, /* 10 */
    dta_cmp_percent_double, /* 11 */
    nullptr, /* 12 */
    dta_cmp_percent_int, /* 13 */
    dta_cmp_percent_date, /* 14 */
    dta_cmp_percent_time, /* 15 */
    dta_cmp_percent_timestamp, /* 16 */
    dta_cmp_percent_bin, /* 17 */
    dta_cmp_percent_bin, /* 18 */
    nullptr, /* 19 */
    dta_cmp_percent_ivym, /* 20 */
    dta_cmp_percent_ivdt, /* 21 */
    dta_cmp_percent_time, /* 22 */
    dta_cmp_percent_timestamp, /* 23 */
    dta_cmp_percent_dec, /* 24 */
    dta_cmp_percent_dec, /* 25 */
    dta_cmp_percent_timestamp, /* 26 */
    dta_cmp_percent_timestamp, /* 27 */
    nullptr, /* 28 */
    nullptr, /* 29 */
};

dta_cmp_percent_fun
dta_cmp_percent_fun_search(uint16_t type)
{
    // Gives null both for a type past the table and for a null entry, so callers must test the
    // result before calling it.
    return type < DTA_CMP_PERCENT_TYPES ? dta_cmp_percent_fun_cluster[type] : nullptr;
}

}  // extern "C"
