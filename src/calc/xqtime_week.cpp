/* Day of week (0 Sunday), day of year, ISO weeks, the MySQL week modes and the
 * DATEPART week, each by the calendar of the compatibility mode. */
#include "xqtime_priv.h"

namespace {

bool
is_iso_special(const xqtime* v)
{
    // These three days bypass the ISO arithmetic: xqtime_week gives 53, xqtime_inverted_week gives
    // 1 and xqtime_week_year keeps the year.
    int32_t y = xqt_year(v), m = v->b[XQT_MONTH], d = v->b[XQT_DAY];
    return (y == 1582 && m == 12 && d == 31) || (y == 1583 && m == 1 && (d == 1 || d == 2));
}

/* The counts the ISO week functions share. */
struct IsoParts {
    int32_t d; /* day of year */
    int32_t l; /* days of the year */
    int32_t j; /* weekday of 1 January of the previous year */
    int32_t e; /* weekday of 31 December of the previous year */
    int32_t f; /* days from 1 January to the first Sunday, inclusive */
    int32_t t; /* days after the last whole Monday-to-Sunday week */
};

IsoParts
iso_parts(xqenv* env, const xqtime* v)
{
    IsoParts p;
    int32_t leap, prev_leap = 0;
    p.d = xqtime_day_of_year(env, v);
    xqtime_calc_begin_end_weekday_lastyear(env, v, &p.j, &p.e, &leap, &prev_leap);
    p.l = leap ? 366 : 365;
    // 1 January follows weekday e: e = 3 (Wednesday) gives f = 4, and e = 0 gives a whole first
    // week. For 2024, e = 0, f = 7 and t = (366 - 7) % 7 = 2.
    p.f = p.e != 0 ? 7 - p.e : 7;
    p.t = (p.l - p.f) % 7;
    return p;
}

inline bool
in_next_year_week1(const IsoParts& p)
{
    // Fewer than four trailing days belong to the week that starts the next year. In 2024 t = 2,
    // so days 365 and 366 are week 1 of 2025.
    return p.d > p.l - p.t && p.t < 4;
}

inline int32_t
iso_weeks_of_year(int32_t l, int32_t f)
{
    // Whole weeks, plus a partial or first week of at least four days at either end. For 2024:
    // (366 - 2 - 7) / 7 = 51, plus 1 for f = 7, gives 52.
    int32_t t = (l - f) % 7;
    return (l - t - f) / 7 + (f > 3 ? 1 : 0) + (t > 3 ? 1 : 0);
}

}  // namespace

extern "C" {

int32_t
xqtime_day_of_week_by_comp_mode(int32_t mode, const xqtime* v)
{
    int32_t y = xqt_year(v), m = v->b[XQT_MONTH], d = v->b[XQT_DAY];
    xqtime_glgl_adjust_day(mode, y, m, &d);
    int32_t n = d;
    for (int32_t i = 1; i < m && i <= 12; i++) {
        n += global_day_by_month[i];
    }
    if (m > 2 && xqtime_is_leap_year_by_comp_mode(mode, y)) {
        n++;
    }
    int32_t wd;
    if (y <= 0) {
        int32_t g = y + y / 4 + n + 1 + (y == -4712 ? 1 : 0);
        wd = ((g % 7) + 2) % 7;
    } else if (xqt_proleptic(mode)) {
        int32_t k = y - 1;
        wd = (k + k / 4 + k / 400 - k / 100 + n) % 7;
    } else {
        int32_t k = y - 1;
        int32_t val;
        if (xqtime_cmp_with_glgl(y, m, d) == 1) {
            if (k < 1601) {
                val = k + k / 4 + n - 10;
            } else {
                int32_t o = k - 1600;
                // 390 is the 400 Julian leap days up to 1600 less the 10 days dropped at the
                // calendar change. 1 January 2024: 2023 + 105 + 1 - 4 + 1 + 390 = 2516, and (2516
                // % 7 + 5) % 7 = 1, Monday.
                val = k + o / 4 + o / 400 - o / 100 + n + 390;
            }
        } else {
            val = k + k / 4 + n;
        }
        wd = ((val % 7) + 5) % 7;
    }
    // A remainder takes the sign of its dividend, so early years can arrive here below 0.
    return wd < 0 ? wd + 7 : wd;
}

int32_t
xqtime_day_of_week(xqenv* env, const xqtime* v)
{
    return xqtime_day_of_week_by_comp_mode(xqt_mode(env), v);
}

int32_t
xqtime_day_of_year_by_comp_mode(int32_t mode, const xqtime* v)
{
    int32_t y = xqt_year(v), m = v->b[XQT_MONTH], d = v->b[XQT_DAY];
    // The month indexes a table below, so one outside 1 to 12 must leave first.
    if (m < 1 || m > 12) {
        return d;
    }
    xqtime_glgl_adjust_day(mode, y, m, &d);
    int32_t r = d + global_days_befor_month[m - 1];
    if (m >= 3 && xqtime_is_leap_year_by_comp_mode(mode, y)) {
        r++;
    }
    return r;
}

int32_t
xqtime_day_of_year(xqenv* env, const xqtime* v)
{
    return xqtime_day_of_year_by_comp_mode(xqt_mode(env), v);
}

void
xqtime_calc_begin_end_weekday_lastyear(xqenv* env, const xqtime* v, int32_t* first, int32_t* last,
                                       int32_t* leap, int32_t* prev_leap)
{
    int32_t y = xqt_year(v);
    if (y == 1 && v->b[XQT_MONTH] == 1 && (v->b[XQT_DAY] == 1 || v->b[XQT_DAY] == 2)) {
        *first = 3;
        *last = 4;
        *leap = 0;
        // prev_leap stays unwritten on this path; a caller that reads it must set it beforehand,
        // as iso_parts does.
        return;
    }
    int32_t mode = xqt_mode(env);
    *leap = xqtime_is_leap_year_by_comp_mode(mode, y);
    *prev_leap = xqtime_is_leap_year_by_comp_mode(mode, y - 1);
    xqtime jan1;
    xqtime_encode_low(&jan1, y - 1, 1, 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
    int32_t j = xqtime_day_of_week_by_comp_mode(mode, &jan1);
    *first = j;
    *last = *prev_leap ? (j + 1) % 7 : j;
}

int32_t
xqtime_week(xqenv* env, const xqtime* v)
{
    if (is_iso_special(v)) {
        return 53;
    }
    IsoParts p = iso_parts(env, v);
    if (in_next_year_week1(p)) {
        return 1;
    }
    if (p.f >= 4) {
        return p.d <= p.f ? 1 : (p.d - p.f - 1) / 7 + 2;
    }
    if (p.d > p.f) {
        return (p.d - p.f - 1) / 7 + 1;
    }
    if (xqt_year(v) == -4712) {
        return 1;
    }
    // The day falls in the last week of the previous year. 1 January 2021: j = 3 and e = 4 give
    // 53; 1 January 2022: j = 5 and e = 5 give 52.
    return 51 + (p.j < 5 ? 1 : 0) + ((p.e > 3 || p.e == 0) ? 1 : 0);
}

int32_t
xqtime_week_year(xqenv* env, const xqtime* v)
{
    int32_t y = xqt_year(v);
    if (is_iso_special(v)) {
        return y;
    }
    IsoParts p = iso_parts(env, v);
    if (in_next_year_week1(p)) {
        return y + 1;
    }
    if (p.d > p.f || p.f >= 4) {
        return y;
    }
    return y - 1;
}

int32_t
xqtime_inverted_week(xqenv* env, const xqtime* v)
{
    if (is_iso_special(v)) {
        return 1;
    }
    IsoParts p = iso_parts(env, v);
    if (in_next_year_week1(p)) {
        // The day lies in week 1 of the next year, so its place from the end is that year's week
        // count. Only l and f of the second set are used.
        xqtime next = *v;
        int32_t ny = xqt_year(v) + 1;
        xqt_wr16(next.b + XQT_YEAR, (uint32_t)ny);
        IsoParts q = iso_parts(env, &next);
        return iso_weeks_of_year(q.l, q.f);
    }
    int32_t w;
    if (p.f < 4) {
        if (p.d <= p.f) {
            return 1;
        }
        w = (p.d - p.f - 1) / 7 + 1;
    } else {
        w = p.d <= p.f ? 1 : (p.d - p.f - 1) / 7 + 2;
    }
    return iso_weeks_of_year(p.l, p.f) - w + 1;
}

int
xqtime_week_mysql_low(xqenv* env, const xqtime* v, int32_t week_mode, int16_t* week)
{
    if (week_mode < 0 || week_mode > 7) {
        return XQTIME_ERR_INVALID_WEEK_MODE;
    }
    int32_t mode = xqt_mode(env);
    /* The gap move is made on a copy: the caller's value stays as given. */
    xqtime c = *v;
    if (!xqt_proleptic(mode)) {
        xqtime_glgl_adjust(&c);
    }
    int32_t y = xqt_year(&c);
    int32_t d = xqtime_day_of_year_by_comp_mode(mode, &c);
    int32_t w = xqtime_day_of_week_by_comp_mode(mode, &c);
    int32_t b = week_mode % 2;
    // f is the day of the year of the first Sunday, or of the first Monday when b is 1. Wednesday
    // 10 January 2024 with b = 1: (10 + 7 + 1 - 3) % 7 = 1.
    int32_t f = (d + 7 + b - w) % 7;
    if (f == 0) {
        f = 7;
    }
    if (week_mode == 3 || week_mode == 6) {
        int32_t l = xqtime_year_days(mode, y);
        int32_t r = (l - f + b) % 7;
        // The first half finds late December days of the next year's week 1: 30 December 2024 in
        // mode 3 has f = 1 and r = 2, and 365 > 364. The second half finds January days in a first
        // partial week of four days or more.
        if ((d >= l - 2 && d > l - r + b - 1 && r < b + 3) || (d < f && f > 4)) {
            *week = 1;
            return 0;
        }
    }
    // Days before f would otherwise get week 0; these modes carry on the count of the previous
    // year.
    if ((week_mode == 2 || week_mode == 3 || week_mode == 6 || week_mode == 7) && d < f) {
        y -= 1;
        d += xqtime_year_days(mode, y);
        f = (d - w + b) % 7;
        if (f == 0) {
            f = 7;
        }
    }
    int32_t r = (d + 7 - f) / 7;
    // With f > 4 at least four days come before day f. These modes call them week 1, so later
    // weeks move up by one.
    if (f > 4 && (week_mode == 1 || week_mode == 3 || week_mode == 4 || week_mode == 6)) {
        r++;
    }
    *week = (int16_t)r;
    return 0;
}

int32_t
xqtime_get_week_mysql(xqenv* env, const xqtime* v, int32_t week_mode)
{
    int16_t w = 0;
    // An unknown mode leaves w unwritten, so the result is then 0.
    xqtime_week_mysql_low(env, v, week_mode, &w);
    return w;
}

int32_t
xqtime_week_U(xqenv* env, const xqtime* v, int32_t flag)
{
    return xqtime_get_week_mysql(env, v, flag != 0 ? 0 : 1);
}

int32_t
xqtime_week_v(xqenv* env, const xqtime* v, int32_t flag)
{
    return xqtime_get_week_mysql(env, v, flag != 0 ? 2 : 3);
}

int32_t
xqtime_week_x(xqenv* env, const xqtime* v, int32_t flag)
{
    int32_t a = xqtime_week_v(env, v, flag);
    int32_t d = xqtime_day_of_year(env, v);
    int32_t y = xqt_year(v);
    if (d <= 7) {
        // A high week number in the first seven days belongs to the previous year, just as week 1
        // at the end of December belongs to the next.
        return a > 49 ? y - 1 : y;
    }
    if (d < 358) {
        return y;
    }
    return a == 1 ? y + 1 : y;
}

int32_t
xqtime_week_for_datepart(xqenv* env, const xqtime* v)
{
    xqtime jan1 = *v;
    xqtime_set_year(&jan1, xqt_year(v));
    xqtime_set_month(&jan1, 1);
    xqtime_set_day(env, &jan1, 1);
    int32_t j = xqtime_day_of_week(env, &jan1);
    int32_t d = xqtime_day_of_year(env, v);
    // Week 1 ends on the first Saturday and has 7 - j days. In 2024 j = 1: day 6 is week 1, and
    // day 7 gives (7 + 1 - 8) / 7 + 2 = 2.
    return d <= 7 - j ? 1 : (d + j - 8) / 7 + 2;
}
}
