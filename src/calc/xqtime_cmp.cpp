/* Ordering of date-time values per type family and the hash folds of the zoned
 * types, which agree with the zoned comparisons. */
#include "xqtime_priv.h"

namespace {

inline int
sgn(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

inline int32_t
zone_or(int32_t zone, int32_t dflt)
{
    return zone == XQTIME_NO_ZONE ? dflt : zone;
}

/* UTC day number and minute of the day of a zoned date-time. */
void
utc_day_minute(const xqtime* v, int32_t mode, int64_t* day, int64_t* minute)
{
    int32_t zone = zone_or(xqt_zone(v), XQTIME_DEFAULT_ZONE);
    int64_t d = xqtime_calc_n_days_from_zero(mode, xqt_year(v), v->b[XQT_MONTH], v->b[XQT_DAY]);
    // Zones are minutes east of UTC, so they are subtracted. 00:30 at zone 60 gives -30, which
    // becomes minute 1410 of the day before; the remainder of a negative number is negative, hence
    // the extra step.
    int64_t e = 60 * (int64_t)v->b[XQT_HOUR] + v->b[XQT_MIN] - zone;
    d += e / 1440;
    e %= 1440;
    if (e < 0) {
        e += 1440;
        d -= 1;
    }
    *day = d;
    *minute = e;
}

int64_t
utc_minute_of_time(const xqtime* v)
{
    int32_t zone = zone_or(xqt_zone(v), XQTIME_DEFAULT_ZONE);
    int64_t e = 60 * (int64_t)v->b[XQT_HOUR] + v->b[XQT_MIN] - zone;
    // Only a negative sum is moved by a day: -30 becomes 1410, while 23:00 at zone -120 stays
    // 1500.
    return e < 0 ? e + 1440 : e;
}

}  // namespace

extern "C" {

// Compares the stored fields as they stand and does not look at the zone; xqtime_datetime_tz_cmp
// calls it once both zones are known to be equal.
int
xqtime_cmp(const xqtime* a, const xqtime* b)
{
    int r = sgn(xqt_year(a) - xqt_year(b));
    if (r != 0) {
        return r;
    }
    // The loop needs the month to second bytes to lie in this order of significance, one byte per
    // field; the first difference decides.
    for (int i = XQT_MONTH; i <= XQT_SEC; i++) {
        if (a->b[i] != b->b[i]) {
            return a->b[i] < b->b[i] ? -1 : 1;
        }
    }
    return sgn((int64_t)xqt_frac(a) - (int64_t)xqt_frac(b));
}

int
xqtime_date_cmp(const xqtime* a, const xqtime* b)
{
    int r = sgn(xqt_year(a) - xqt_year(b));
    if (r != 0) {
        return r;
    }
    for (int i = XQT_MONTH; i <= XQT_DAY; i++) {
        if (a->b[i] != b->b[i]) {
            return a->b[i] < b->b[i] ? -1 : 1;
        }
    }
    return 0;
}

int
xqtime_time_cmp(const xqtime* a, const xqtime* b)
{
    for (int i = XQT_HOUR; i <= XQT_SEC; i++) {
        if (a->b[i] != b->b[i]) {
            return a->b[i] < b->b[i] ? -1 : 1;
        }
    }
    return sgn((int64_t)xqt_frac(a) - (int64_t)xqt_frac(b));
}

// Orders by UTC minute without wrapping at midnight, so 00:30 at zone 60 (-30) sorts before 00:10
// at zone 0 (10). Equal zones, two missing ones included, compare by wall time.
int
xqtime_time_tz_cmp(const xqtime* a, const xqtime* b, int32_t default_zone)
{
    int32_t za = xqt_zone(a), zb = xqt_zone(b);
    if (za == zb) {
        return xqtime_time_cmp(a, b);
    }
    int32_t dflt = zone_or(default_zone, XQTIME_DEFAULT_ZONE);
    za = zone_or(za, dflt);
    zb = zone_or(zb, dflt);
    int64_t ma = 60 * (int64_t)a->b[XQT_HOUR] + a->b[XQT_MIN] - za;
    int64_t mb = 60 * (int64_t)b->b[XQT_HOUR] + b->b[XQT_MIN] - zb;
    if (ma != mb) {
        return sgn(ma - mb);
    }
    if (a->b[XQT_SEC] != b->b[XQT_SEC]) {
        return a->b[XQT_SEC] < b->b[XQT_SEC] ? -1 : 1;
    }
    return sgn((int64_t)xqt_frac(a) - (int64_t)xqt_frac(b));
}

int
xqtime_datetime_tz_cmp(const xqtime* a, const xqtime* b, int32_t mode)
{
    xqtime x = *a, y = *b;
    int32_t ya = xqt_year(&x), yb = xqt_year(&y);
    // Two negative years trade places and lose their sign, so the code below works on positive
    // years and the order holds: -5 against -3 becomes 3 against 5, still less.
    if (ya < 0 && yb < 0) {
        xqt_wr16(x.b + XQT_YEAR, (uint32_t)-yb);
        xqt_wr16(y.b + XQT_YEAR, (uint32_t)-ya);
    }
    if (mode == -1) {
        mode = global_calc_var.compatible_mode;
    }
    int32_t za = xqt_zone(&x), zb = xqt_zone(&y);
    if (za == zb) {
        return xqtime_cmp(&x, &y);
    }
    // The zones differ here, so at most one of them is missing and one replacement is enough.
    if (za == XQTIME_NO_ZONE) {
        za = XQTIME_DEFAULT_ZONE;
    } else if (zb == XQTIME_NO_ZONE) {
        zb = XQTIME_DEFAULT_ZONE;
    }
    /* The instants decide: zones span -12:59 to +14:00, so two wall times of the
     * same instant can lie up to 3,058 minutes apart, more than one day's carry
     * between the day numbers can make up. */
    int64_t da = xqtime_calc_n_days_from_zero(mode, xqt_year(&x), x.b[XQT_MONTH], x.b[XQT_DAY]);
    int64_t db = xqtime_calc_n_days_from_zero(mode, xqt_year(&y), y.b[XQT_MONTH], y.b[XQT_DAY]);
    int64_t ma = 1440 * da + 60 * (int64_t)x.b[XQT_HOUR] + x.b[XQT_MIN] - za;
    int64_t mb = 1440 * db + 60 * (int64_t)y.b[XQT_HOUR] + y.b[XQT_MIN] - zb;
    if (ma != mb) {
        return sgn(ma - mb);
    }
    if (x.b[XQT_SEC] != y.b[XQT_SEC]) {
        return x.b[XQT_SEC] < y.b[XQT_SEC] ? -1 : 1;
    }
    return sgn((int64_t)xqt_frac(&x) - (int64_t)xqt_frac(&y));
}

// The zone itself stays out of the sum: 10:00 at zone 480 and 02:00 at zone 0 on the same day both
// fold with minute 120. The last three digits of the fraction are dropped, which only adds
// collisions.
uint32_t
xqtime_datetime_tz_get_hash_fold(const xqtime* v, int32_t mode)
{
    int64_t d, e;
    utc_day_minute(v, mode, &d, &e);
    return (uint32_t)d + (uint32_t)e + xqt_frac(v) / 1000 + v->b[XQT_SEC];
}

uint32_t
xqtime_datetime_tz_get_hash_fold_fnv1a(const xqtime* v, int32_t mode)
{
    int64_t d, e;
    utc_day_minute(v, mode, &d, &e);
    return (uint32_t)d + 3u * (uint32_t)e + xqt_frac(v) / 1000 + 59u * v->b[XQT_SEC] - 1u;
}

uint32_t
xqtime_time_tz_get_hash_fold(const xqtime* v)
{
    return (uint32_t)utc_minute_of_time(v) + xqt_frac(v) / 1000 + v->b[XQT_SEC];
}

// For 01:00:02 at zone 0 with no fraction this gives 3 * 60 + 59 * 2 - 1 = 297, where the plain
// fold gives 62.
uint32_t
xqtime_time_tz_get_hash_fold_fnv1a(const xqtime* v)
{
    return 3u * (uint32_t)utc_minute_of_time(v) + xqt_frac(v) / 1000 + 59u * v->b[XQT_SEC] - 1u;
}
}
