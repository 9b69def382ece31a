/* Day numbers (0000-01-01 is day 1) and the date arithmetic built on them. */
#include <math.h>
#include <string.h>

#include "xqtime_priv.h"

namespace {

constexpr int64_t kMaxDaysAdd = 5373483;
constexpr int32_t kMinDayNumber = -1721058;
// The day number of 9999-12-31 in a mode that is not proleptic: 365 x 9999 + 365 + 2437 leap days.
// In a proleptic mode with a leap year 0 that date is 3652425, so a number within the limit can
// still fall in year 10000.
constexpr int32_t kMaxDayNumber = 3652437;

inline int32_t
sgn3(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The unpacked form of a value. Arithmetic runs on these integers and the result is encoded again
// at the end; the zone is carried along unchanged.
struct Fields {
    int32_t year, month, day, hour, minute, second, frac, zone;
};

inline Fields
decode(const xqtime* v)
{
    Fields f;
    xqtime_decode(v, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.frac, &f.zone);
    return f;
}

inline int64_t
sec_of_day(const xqtime* v)
{
    return 3600 * (int64_t)v->b[XQT_HOUR] + 60 * (int64_t)v->b[XQT_MIN] + v->b[XQT_SEC];
}

// Used before a 64-bit amount or result is narrowed to int32_t.
inline bool
fits32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

extern "C" {

// Counts the leap days from year 0 up to and including year, as the correction to 365 x year. For
// a negative year the count is zero or negative.
int32_t
xqtime_calc_leap_days(int32_t mode, int32_t year)
{
    if (year < 0) {
        // Truncating division gives -1 for year -4 and 0 for year -3. One is added back for -4712,
        // which xqtime_is_leap_year_by_comp_mode treats as common.
        return year / 4 + (year == -4712 ? 1 : 0);
    }
    int32_t count = 0;
    if (year > 0) {
        if (xqt_proleptic(mode)) {
            count = year / 4 - year / 100 + year / 400;
        } else if (year < 1600) {
            count = year / 4;
        } else {
            // 400 is the Julian count up to 1600; from there the century rule applies, so 1700
            // gives 25 - 1 + 0 + 400 = 424. Starting at 1600 works because no century year lies
            // between the switch in 1582 and 1600.
            int32_t k = year - 1600;
            count = k / 4 - k / 100 + k / 400 + 400;
        }
    }
    // Adds the leap day of year 0, which exists in every mode but MySQL.
    return mode != CALC_MODE_MYSQL ? count + 1 : count;
}

int32_t
xqtime_calc_n_days_from_zero(int32_t mode, int32_t year, int32_t month, int32_t day)
{
    // A bad month or day gives 0, which is also the number of 31 December of year -1, so the
    // result cannot serve as an error test.
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return 0;
    }
    int32_t n = 365 * year + global_days_befor_month[month - 1] + day;
    int32_t y;
    if (year < 0) {
        // Before year 0 the leap days between the date and year 0 are subtracted. Once February is
        // over, this year's own leap day is no longer among them, so the count starts at the next
        // year.
        y = month > 2 ? year + 1 : year;
        if (y == 0) {
            return n;
        }
    } else {
        // In January and February this year's leap day is still ahead, so the count stops at the
        // year before. In a proleptic mode with a leap year 0, 2000-01-01 is 730001 + 485 =
        // 730486.
        y = month <= 2 ? year - 1 : year;
        if (y < 0) {
            return n;
        }
    }
    return n + xqtime_calc_leap_days(mode, y);
}

int
xqtime_get_date_by_ndays_from_zero_by_comp_mode(int32_t mode, int32_t n, int32_t* year,
                                                int32_t* month, int32_t* day)
{
    // The limits also keep n * 100 below within 32 bits. On failure all three outputs are
    // overwritten with 99, so callers that need their old values pass temporaries.
    if (n < kMinDayNumber || n > kMaxDayNumber) {
        *year = *month = *day = 99;
        return XQTIME_ERR_DT_OVERFLOW;
    }
    // A first guess from an average year of 365.25 days, corrected by the loops below. In a
    // proleptic mode with a leap year 0, 730486 gives 1999 with 485 leap days and r 366; that
    // exceeds 365, so it becomes day 1 of 2000.
    int32_t y = n * 100 / 36525;
    int32_t leap = 0;
    if (y < 0) {
        leap = xqtime_calc_leap_days(mode, y);
    } else if (y > 0) {
        leap = xqtime_calc_leap_days(mode, y - 1);
    }
    int32_t r = n - 365 * y - leap;
    if (r >= 0) {
        while (r > xqtime_year_days(mode, y)) {
            r -= xqtime_year_days(mode, y);
            y++;
        }
    } else {
        while (r < 0) {
            y--;
            r += xqtime_year_days(mode, y);
        }
    }
    int32_t m = 1;
    // Day 60 of a leap year is 29 February and is returned at once. Later days move down by one,
    // so the table of common month lengths serves both kinds of year.
    if (xqtime_year_days(mode, y) == 366) {
        if (r == 60) {
            *year = y;
            *month = 2;
            *day = 29;
            return 0;
        }
        if (r > 60) {
            r--;
        }
    }
    while (m < 12 && r > global_day_by_month[m]) {
        r -= global_day_by_month[m];
        m++;
    }
    // r is 0 when the guess was one year too high by a single day, and the date is then 31
    // December of the year before. With a leap year 0, number 366 gives y 1 and r 0, hence 31
    // December of year 0.
    if (r == 0) {
        if (--m == 0) {
            m = 12;
            y--;
        }
        r = global_day_by_month[m];
    }
    *year = y;
    *month = m;
    *day = r;
    return 0;
}

int
xqtime_get_date_by_ndays_from_zero(xqenv* env, int32_t n, int32_t* year, int32_t* month,
                                   int32_t* day)
{
    return xqtime_get_date_by_ndays_from_zero_by_comp_mode(xqt_mode(env), n, year, month, day);
}

// A month outside 1..12 gives 0, which is not a usable day.
int32_t
xqtime_month_end_day(xqenv* env, int32_t year, int32_t month)
{
    if (month < 1 || month > 12) {
        return 0;
    }
    int32_t len = global_day_by_month[month];
    if (month == 2 && xqtime_is_leap_year(env, year)) {
        len++;
    }
    return len;
}

int
xqtime_date_add_by_comp_mode(int32_t mode, int32_t* year, int32_t* month, int32_t* day, int64_t n)
{
    // Returns before the gap move, so adding zero leaves a gap date as it is.
    if (n == 0) {
        return 0;
    }
    if (n > kMaxDaysAdd || n < -kMaxDaysAdd) {
        return XQTIME_ERR_DT_OVERFLOW;
    }
    // The gap move works on a copy, and the outputs are written last, so a failed call leaves the
    // caller's date unchanged.
    int32_t d = *day;
    int64_t c;
    if (xqt_proleptic(mode)) {
        c = (int64_t)xqtime_calc_n_days_from_zero(mode, *year, *month, d) + n;
    } else {
        xqtime_glgl_adjust_day(mode, *year, *month, &d);
        int64_t start = xqtime_calc_n_days_from_zero(mode, *year, *month, d);
        c = start + n;
        // Raw numbers still count the ten skipped days, so crossing the switch must jump over
        // them. One day back from 15 October 1582 is corrected by -10 to 4 October. One day
        // forward from 4 October reaches the switch number minus 10 and is corrected by +10 to 15
        // October, which is why that test starts ten lower.
        if (n < 0 && start >= n_days_of_1582_10_15 && c < n_days_of_1582_10_15) {
            c -= 10;
        } else if (n > 0 && start < n_days_of_1582_10_15 && c >= n_days_of_1582_10_15 - 10) {
            c += 10;
        }
    }
    // Tested in 64 bits, before c is narrowed for the conversion.
    if (c < kMinDayNumber || c > kMaxDayNumber) {
        return XQTIME_ERR_DT_OVERFLOW;
    }
    int32_t y, m, dd;
    int rc = xqtime_get_date_by_ndays_from_zero_by_comp_mode(mode, (int32_t)c, &y, &m, &dd);
    if (rc != 0) {
        return rc;
    }
    *year = y;
    *month = m;
    *day = dd;
    return 0;
}

int
xqtime_date_add(xqenv* env, int32_t* year, int32_t* month, int32_t* day, int64_t n)
{
    return xqtime_date_add_by_comp_mode(xqt_mode(env), year, month, day, n);
}

// Returns 1 when the dates stand differently to the switch, where inside the gap is a position of
// its own. kind is 1 whenever start lies before the switch and 2 when only end does; it is set
// even when the result is 0.
int
xqtime_glgl_need_adjust_for_diff(const xqtime* start, const xqtime* end, int32_t* kind)
{
    int s = xqtime_cmp_with_glgl(xqt_year(start), start->b[XQT_MONTH], start->b[XQT_DAY]);
    int e = xqtime_cmp_with_glgl(xqt_year(end), end->b[XQT_MONTH], end->b[XQT_DAY]);
    *kind = s < 0 ? 1 : (e < 0 ? 2 : 0);
    return s != e ? 1 : 0;
}

/* The day difference with the ten-day correction across the switch. */
static int32_t
diff_day_core(int32_t mode, const xqtime* a, const xqtime* b)
{
    // The difference is a minus b, so it is positive when a is later.
    int32_t d = xqtime_calc_n_days_from_zero(mode, xqt_year(a), a->b[XQT_MONTH], a->b[XQT_DAY]) -
                xqtime_calc_n_days_from_zero(mode, xqt_year(b), b->b[XQT_MONTH], b->b[XQT_DAY]);
    if (xqt_proleptic(mode)) {
        return d;
    }
    int ga = xqtime_cmp_with_glgl(xqt_year(a), a->b[XQT_MONTH], a->b[XQT_DAY]);
    int gb = xqtime_cmp_with_glgl(xqt_year(b), b->b[XQT_MONTH], b->b[XQT_DAY]);
    bool after = xqtime_date_cmp(a, b) > 0;
    // 4 and 15 October 1582 are 11 apart in raw numbers but one day apart in the calendar. The
    // correction needs one date before and one after the switch; a date inside the gap gets none,
    // so xqtime_diff_day_low moves it first.
    if (after && ga == 1 && gb == -1) {
        return d - 10;
    }
    if (!after && gb == 1 && ga == -1) {
        return d + 10;
    }
    return d;
}

int32_t
xqtime_diff_day_low(int32_t mode, const xqtime* a, const xqtime* b)
{
    /* The gap move is made on copies: callers keep their values. */
    xqtime ca = *a, cb = *b;
    xqtime_glgl_adjust_ignore(mode, &ca);
    xqtime_glgl_adjust_ignore(mode, &cb);
    return diff_day_core(mode, &ca, &cb);
}

int32_t
xqtime_diff_day(xqenv* env, const xqtime* a, const xqtime* b)
{
    return xqtime_diff_day_low(xqt_mode(env), a, b);
}

// Gap dates enter as they are, so for them the result can differ from that of xqtime_diff_day.
int32_t
xqtime_diff_day_without_glgl_adjust(xqenv* env, const xqtime* a, const xqtime* b)
{
    return diff_day_core(xqt_mode(env), a, b);
}

// Adds the seconds as a part of 86400 and the nanoseconds as a part of 8.64e13, the nanoseconds in
// a day. Noon minus midnight of the same date gives 0.5. Zones play no part.
double
xqtime_diff_day_double_low(int32_t mode, const xqtime* a, const xqtime* b)
{
    double d = xqtime_diff_day_low(mode, a, b);
    d += (double)(sec_of_day(a) - sec_of_day(b)) / 86400.0;
    d += ((double)xqt_frac(a) - (double)xqt_frac(b)) / 8.64e13;
    return d;
}

double
xqtime_diff_day_double(xqenv* env, const xqtime* a, const xqtime* b)
{
    return xqtime_diff_day_double_low(xqt_mode(env), a, b);
}

/* ---- Adding numbers and intervals ---- */

int
xqtime_date_add_number(xqenv* env, const xqtime* v, xqtime* out, double n)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well. It also bounds n for the cast to int32_t.
    if (!(n <= (double)kMaxDaysAdd && n >= -(double)kMaxDaysAdd)) {
        return XQTIME_ERR_DT_OVERFLOW;
    }
    Fields f = decode(v);
    // The cast drops the fraction: 1.9 adds one day, and the time of day stays as it was.
    int rc = xqtime_date_add(env, &f.year, &f.month, &f.day, (int32_t)n);
    if (rc != 0) {
        return rc;
    }
    return xqtime_encode(env, out, f.year, f.month, f.day, f.hour, f.minute, f.second, f.frac,
                         f.zone);
}

static int
datetime_add_number_low(xqenv* env, const xqtime* v, xqtime* out, double n, int sign)
{
    if (!(n <= (double)kMaxDaysAdd && n >= -(double)kMaxDaysAdd)) {
        return XQTIME_ERR_DT_OVERFLOW;
    }
    // Splits n into whole days, hours, minutes, seconds and nanoseconds, each with the sign of n:
    // 1.75 is 1 day and 18 hours.
    double w = trunc(n);
    double h = (n - w) * 24;
    double i = (h - trunc(h)) * 60;
    double s = (i - trunc(i)) * 60;
    // Rounding can yield a full 1000000000; xqtime_format_time64 then carries it into the seconds.
    int32_t fr = (int32_t)trunc((s - trunc(s)) * 1e9 + 0.5);
    Fields f = decode(v);
    int64_t hour = f.hour + sign * (int64_t)trunc(h);
    int64_t minute = f.minute + sign * (int64_t)trunc(i);
    int64_t second = f.second + sign * (int64_t)trunc(s);
    int64_t nano = f.frac + sign * (int64_t)fr;
    // Brings the time back into one day. Subtracting 0.25 from 03:00 gives hour -3, which becomes
    // 21 with a carry of -1 for the date.
    int64_t carry = xqtime_format_time64(&hour, &minute, &second, &nano);
    int rc = xqtime_date_add(env, &f.year, &f.month, &f.day, carry + sign * (int64_t)w);
    if (rc != 0) {
        return rc;
    }
    return xqtime_encode(env, out, f.year, f.month, f.day, (int32_t)hour, (int32_t)minute,
                         (int32_t)second, (int32_t)nano, f.zone);
}

int
datetime_add_number(xqenv* env, const xqtime* v, xqtime* out, double n)
{
    return datetime_add_number_low(env, v, out, n, 1);
}

int
datetime_sub_number(xqenv* env, const xqtime* v, xqtime* out, double n)
{
    return datetime_add_number_low(env, v, out, n, -1);
}

/* Year and month after adding months: the month in 1..12 with 12 x year + month
 * kept. A year that leaves the calendar fails here, before it could wrap. */
static int
ym_add(int32_t* year, int32_t* month, int64_t add_year, int64_t add_month)
{
    // 2023-11 plus 3 months is 24290, giving year 2024 and month 2. A remainder of 0 stands for
    // December of the year before, which the correction below restores.
    int64_t t = 12 * ((int64_t)*year + add_year) + (int64_t)*month + add_month;
    int64_t y = t / 12;
    int64_t m = t % 12;
    if (m <= 0) {
        m += 12;
        y -= 1;
    }
    if (y < -4712 || y > 9999) {
        return XQTIME_ERR_YEAR;
    }
    *year = (int32_t)y;
    *month = (int32_t)m;
    return 0;
}

static int
datetime_add_ym_low(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out, int sign)
{
    Fields f = decode(v);
    int rc = ym_add(&f.year, &f.month, sign * (int64_t)iv->year, sign * (int64_t)iv->month);
    if (rc != 0) {
        return rc;
    }
    // The table has 28 for February, so days 29..31 go to its real end: 31 January plus one month
    // is 29 February in 2024 and 28 February in 2023. Smaller days are kept, so 30 April plus one
    // month is 30 May.
    if (f.day > global_day_by_month[f.month]) {
        f.day = xqtime_month_end_day(env, f.year, f.month);
    }
    return xqtime_encode(env, out, f.year, f.month, f.day, f.hour, f.minute, f.second, f.frac,
                         f.zone);
}

int
datetime_add_interval_ym(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out)
{
    return datetime_add_ym_low(env, v, iv, out, 1);
}

int
datetime_sub_interval_ym(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out)
{
    return datetime_add_ym_low(env, v, iv, out, -1);
}

// Unlike datetime_add_interval_ym, a date on the last day of its month stays on the last day: 30
// April plus one month is 31 May.
int
xqtime_date_add_iv_ym(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out)
{
    Fields f = decode(v);
    int32_t in_month = f.month;
    // The fallback of 31 keeps a stored month outside 1..12 from indexing past the table.
    int32_t in_len = in_month >= 1 && in_month <= 12 ? global_day_by_month[in_month] : 31;
    bool in_leap_feb = in_month == 2 && xqtime_is_leap_year(env, f.year);
    int rc = ym_add(&f.year, &f.month, iv->year, iv->month);
    if (rc != 0) {
        return rc;
    }
    int32_t new_len = global_day_by_month[f.month];
    // in_len is 28 for February, which is not the last day in a leap year: 2024-02-28 plus one
    // month stays on 28, while 2024-02-29 exceeds in_len and moves to 31 March.
    if (f.day > new_len || f.day > in_len || (f.day == in_len && !in_leap_feb)) {
        f.day = xqtime_month_end_day(env, f.year, f.month);
    }
    return xqtime_encode(env, out, f.year, f.month, f.day, f.hour, f.minute, f.second, f.frac,
                         f.zone);
}

static int
add_interval_dt_low(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out, int32_t dtype,
                    int64_t sign)
{
    Fields f = decode(v);
    int64_t h = f.hour + sign * iv->hour;
    int64_t m = f.minute + sign * iv->minute;
    int64_t s = f.second + sign * iv->second;
    // The interval fraction is in microseconds and the value's in nanoseconds, hence the factor
    // 1000. The 64-bit sign widens these products before they are formed.
    int64_t ns = f.frac + sign * (int64_t)iv->fraction * 1000;
    int64_t carry = xqtime_format_time64(&h, &m, &s, &ns);
    int rc = xqtime_date_add(env, &f.year, &f.month, &f.day, carry + sign * iv->day);
    if (rc != 0) {
        return rc;
    }
    rc = xqtime_encode(env, out, f.year, f.month, f.day, (int32_t)h, (int32_t)m, (int32_t)s,
                       (int32_t)ns, f.zone);
    // Time types wrap at midnight: 23:00 plus 2 hours is 01:00, and the carried day is lost when
    // the reset writes 1900-01-01. For XQ_TYPE_TIME the zone is cleared too.
    if (rc == 0 && (dtype == XQ_TYPE_TIME || dtype == XQ_TYPE_TIME_TZ)) {
        xqtime_reset(env, out, dtype);
    }
    return rc;
}

int
xqtime_add_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out, int32_t dtype)
{
    return add_interval_dt_low(env, v, iv, out, dtype, 1);
}

int
xqtime_sub_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out, int32_t dtype)
{
    return add_interval_dt_low(env, v, iv, out, dtype, -1);
}

// The type passed on only suppresses the final reset; the zone of v is kept in the result.
int
datetime_add_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out)
{
    return xqtime_add_interval_dt(env, v, iv, out, XQ_TYPE_DATETIME);
}

int
datetime_sub_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out)
{
    return xqtime_sub_interval_dt(env, v, iv, out, XQ_TYPE_DATETIME);
}

/* ---- DATEADD ---- */

/* Carries a time field: *field + a split by base, the quotient returned. */
static int64_t
carry_field(int32_t* field, int64_t a, int64_t base)
{
    // The caller bounds a, so this sum cannot overflow. Field 10 with a -20 and base 60 leaves 50
    // and returns -1.
    int64_t t = *field + a;
    int64_t q = t / base;
    int64_t r = t % base;
    if (r < 0) {
        r += base;
        q -= 1;
    }
    *field = (int32_t)r;
    return q;
}

int
xqtime_add_by_fmt_inl(xqenv* env, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                      int32_t* minute, int32_t* second, int32_t* nanoseconds, int32_t unit,
                      int64_t amount)
{
    // Amount zero succeeds before anything is examined, the gap move included.
    if (amount == 0) {
        return 0;
    }
    int32_t mode = xqt_mode(env);
    // All work is done on these copies, so the caller's fields change only when the whole addition
    // succeeds.
    int32_t y = *year, mo = *month, d = *day, h = *hour, mi = *minute, s = *second;
    int32_t ns = *nanoseconds;
    int64_t a = amount;
    int rc = 0;
    switch (unit) {
    case XQTIME_UNIT_YEAR: {
        // Testing for 32 bits first keeps y + a from overflowing 64 bits.
        if (!fits32(a)) {
            return XQTIME_ERR_YEAR;
        }
        int64_t ny = y + a;
        if (ny < -4712 || ny > 9999) {
            return XQTIME_ERR_YEAR;
        }
        y = (int32_t)ny;
        if (mo == 2 && d == 29 && !xqtime_is_leap_year_by_comp_mode(mode, y)) {
            d = 28;
        }
        break;
    }
    case XQTIME_UNIT_QUARTER:
    case XQTIME_UNIT_MONTH: {
        // Quarters are tested before the multiplication by 3 and again after it, so neither the
        // product nor the later sum can overflow.
        if (unit == XQTIME_UNIT_QUARTER) {
            if (!fits32(a)) {
                return XQTIME_ERR_MONTH;
            }
            a *= 3;
        }
        if (!fits32(a)) {
            return XQTIME_ERR_MONTH;
        }
        // January minus one month gives m 0, which the correction turns into December and one year
        // less.
        int64_t m = mo + a;
        int64_t ny = y + m / 12;
        m %= 12;
        if (m < 1) {
            m += 12;
            ny -= 1;
        }
        if (ny < -4712 || ny > 9999) {
            return XQTIME_ERR_YEAR;
        }
        y = (int32_t)ny;
        mo = (int32_t)m;
        int32_t len = mo == 2 ? xqtime_get_february_days_by_year(mode, y) : global_day_by_month[mo];
        // A day past the end of the new month is cut back; a month end is not kept as such, so 30
        // April plus one month is 30 May.
        if (d > len) {
            d = len;
        }
        break;
    }
    case XQTIME_UNIT_MILLISECOND:
    case XQTIME_UNIT_MICROSECOND:
    case XQTIME_UNIT_SECOND:
    case XQTIME_UNIT_MINUTE:
    case XQTIME_UNIT_HOUR:
    case XQTIME_UNIT_DAY:
    case XQTIME_UNIT_DAYOFYEAR:
    case XQTIME_UNIT_WEEKDAY: {
        int u = unit;
        /* Far beyond any day count of 32 bits; also keeps the carries below from
         * overflowing. */
        if (a > (INT64_MAX >> 2) || a < -(INT64_MAX >> 2)) {
            return XQTIME_ERR_DAY;
        }
        if (u == XQTIME_UNIT_MILLISECOND || u == XQTIME_UNIT_MICROSECOND) {
            // per is the number of units in a second. Splitting a into whole seconds and a rest
            // avoids scaling the full amount: 1500 ms added to 600000000 ns gives 2 seconds and
            // 100000000 ns.
            int64_t per = u == XQTIME_UNIT_MILLISECOND ? 1000 : 1000000;
            int64_t k = a / per;
            int64_t n = (int64_t)ns + (a % per) * (1000000000 / per);
            k += n / 1000000000;
            n %= 1000000000;
            if (n < 0) {
                n += 1000000000;
                k -= 1;
            }
            ns = (int32_t)n;
            a = k;
            u = XQTIME_UNIT_SECOND;
        }
        // Each stage takes its share and passes the quotient to the next larger unit, stopping
        // once nothing is left. For 23:59:59 plus 1 second the carry of 1 passes through all three
        // stages and becomes one day.
        if (u == XQTIME_UNIT_SECOND && a != 0) {
            a = carry_field(&s, a, 60);
            u = XQTIME_UNIT_MINUTE;
        }
        if (u == XQTIME_UNIT_MINUTE && a != 0) {
            a = carry_field(&mi, a, 60);
            u = XQTIME_UNIT_HOUR;
        }
        if (u == XQTIME_UNIT_HOUR && a != 0) {
            a = carry_field(&h, a, 24);
            u = XQTIME_UNIT_DAY;
        }
        // What is left is a number of days. The units day, day of year and weekday come here
        // directly and all mean plain days.
        if (u != XQTIME_UNIT_SECOND && u != XQTIME_UNIT_MINUTE && u != XQTIME_UNIT_HOUR && a != 0) {
            if (!fits32(a)) {
                return XQTIME_ERR_DAY;
            }
            rc = xqtime_date_add_by_comp_mode(mode, &y, &mo, &d, a);
            if (rc != 0) {
                return rc;
            }
        }
        break;
    }
    case XQTIME_UNIT_WEEK:
        // Checked by division first, so that a * 7 stays within 32 bits.
        if (a > INT32_MAX / 7 || a < INT32_MIN / 7) {
            return XQTIME_ERR_INVALID_DT;
        }
        rc = xqtime_date_add_by_comp_mode(mode, &y, &mo, &d, a * 7);
        if (rc != 0) {
            return rc;
        }
        break;
    default:
        break;
    }
    // The day arithmetic is limited by day number, and near the ends such a number can belong to
    // year 10000 or to the year before -4712.
    if (y < -4712 || y > 9999) {
        return XQTIME_ERR_YEAR;
    }
    // Adding months or years can land in the gap: 1582-09-10 plus one month would be 10 October
    // and becomes 15 October in a mode that is not proleptic.
    xqtime_glgl_adjust_day(mode, y, mo, &d);
    *year = y;
    *month = mo;
    *day = d;
    *hour = h;
    *minute = mi;
    *second = s;
    *nanoseconds = ns;
    return 0;
}

int
xqtime_add_by_fmt(xqenv* env, const xqtime* v, int32_t unit, int64_t amount, xqtime* out)
{
    // A zero amount copies the value as it is, without the validation that the encoder performs.
    if (amount == 0) {
        xqtime_assign(out, v);
        return 0;
    }
    Fields f = decode(v);
    int rc = xqtime_add_by_fmt_inl(env, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second,
                                   &f.frac, unit, amount);
    if (rc != 0) {
        return rc;
    }
    return xqtime_encode(env, out, f.year, f.month, f.day, f.hour, f.minute, f.second, f.frac,
                         f.zone);
}

/* ---- Differences ---- */

static int64_t
round_by(int64_t count, int64_t diff, int64_t half)
{
    // diff is the difference in the next smaller field; reaching half in either direction moves
    // count by one that way.
    if (diff >= half) {
        return count + 1;
    }
    if (diff <= -half) {
        return count - 1;
    }
    return count;
}

// Subtracts start from end field by field and rounds by the next smaller field alone. From 2020-01
// to 2021-07 the years differ by 1 and the months by 6, so unit 1 gives 2.
int64_t
xqtime_datediff_low(xqenv* env, int32_t unit, const xqtime* start, const xqtime* end,
                    int32_t round_flag)
{
    Fields a = decode(start), b = decode(end);
    int64_t years = (int64_t)b.year - a.year;
    int64_t months = 12 * years + (b.month - a.month);
    int64_t days = xqtime_diff_day(env, end, start);
    int64_t hours = 24 * days + (b.hour - a.hour);
    int64_t minutes = 60 * hours + (b.minute - a.minute);
    int64_t seconds = 60 * minutes + (b.second - a.second);
    int64_t nano = (int64_t)b.frac - a.frac;
    switch (unit) {
    case 1:
        return round_by(years, b.month - a.month, 6);
    case 2:
        return round_by(months, b.day - a.day, 15);
    case 3:
        return round_by(days, b.hour - a.hour, 12);
    case 4:
        return round_by(hours, b.minute - a.minute, 30);
    case 5:
        return round_by(minutes, b.second - a.second, 30);
    case 6:
        // Only this unit honours round_flag; the others round regardless.
        return round_flag ? round_by(seconds, nano, 500000000) : seconds;
    case 7:
        return round_by(1000000 * seconds + nano / 1000, nano % 1000, 500);
    case 10:
        // Days are rounded by the hours first, and the weeks are then cut toward zero: 13 days
        // give 1.
        return round_by(days, b.hour - a.hour, 12) / 7;
    default:
        return 4294967295LL;
    }
}

int64_t
xqtime_datediff(xqenv* env, int32_t unit, const xqtime* start, const xqtime* end)
{
    return xqtime_datediff_low(env, unit, start, end, 1);
}

// Compares the fields below a unit, beginning at level: 2 starts at the month, 6 at the second,
// and 7 looks at the fraction alone. The result is 1 when end is larger there and -1 when start
// is. Zones are not compared.
int
xqtime_compare(const xqtime* start, const xqtime* end, int32_t level)
{
    if (level < 2 || level > 7) {
        return 0;
    }
    const int off[] = {XQT_MONTH, XQT_DAY, XQT_HOUR, XQT_MIN, XQT_SEC};
    for (int l = level; l <= 6; l++) {
        int32_t d = (int32_t)end->b[off[l - 2]] - (int32_t)start->b[off[l - 2]];
        if (d != 0) {
            return sgn3(d);
        }
    }
    return sgn3((int64_t)xqt_frac(end) - (int64_t)xqt_frac(start));
}

// Turns a difference of field numbers into completed units. From 2020-06 to 2021-03 the years
// differ by 1, but month 3 is below 6, so the count drops to 0. A negative count moves toward zero
// likewise, and 0 stays.
void
xqtime_datediff_adjust(const xqtime* start, const xqtime* end, int32_t level, int64_t* count)
{
    int c = xqtime_compare(start, end, level);
    if (*count >= 1 && c == -1) {
        *count -= 1;
    } else if (*count < 0 && c == 1) {
        *count += 1;
    }
}

int
xqtime_parse_bigdatediff(xqenv* env, int32_t mode, int32_t unit, const xqtime* start,
                         const xqtime* end, int32_t adjust, int64_t* out)
{
    Fields a = decode(start), b = decode(end);
    int64_t years = (int64_t)b.year - a.year;
    int64_t months = 12 * years + (b.month - a.month);
    int64_t r;
    int32_t level;
    if (unit == XQTIME_UNIT_WEEK) {
        int64_t dd = xqtime_diff_day_low(mode, start, end);
        if (dd == 0) {
            *out = 0;
            return 0;
        }
        // dd was taken as start minus end, so the sign is turned to count from start to end.
        r = -dd;
        if (adjust) {
            // Level 4 removes a day that is not complete by the time of day, so the division
            // yields full weeks of elapsed time.
            xqtime_datediff_adjust(start, end, 4, &r);
            *out = r / 7;
            return 0;
        }
        int32_t ws = xqtime_day_of_week(env, start);
        int32_t we = xqtime_day_of_week(env, end);
        // Shifts both dates back to the start of their weeks, so week boundaries are counted
        // rather than elapsed weeks. With weekday 6 for start, 0 for end and one day between them,
        // r is 1 - 0 + 6 = 7, which is one week.
        r = r - we + ws;
        int32_t kind = 0;
        if (!xqt_proleptic(mode) && xqtime_glgl_need_adjust_for_diff(start, end, &kind)) {
            if (kind == 1) {
                r = (r + ws) / 7 + 2;
            } else if (kind == 2) {
                r = (r - we) / 7 - 2;
            } else {
                r = r / 7 >= 0 ? r / 7 + 2 : r / 7 - 2;
            }
        } else {
            r /= 7;
        }
        *out = r;
        return 0;
    }
    int64_t days = 0;
    // Year, month and quarter need no day count, so it is skipped and the smaller totals below go
    // unused for them.
    if (unit != XQTIME_UNIT_YEAR && unit != XQTIME_UNIT_MONTH && unit != XQTIME_UNIT_QUARTER) {
        days = xqtime_diff_day(env, end, start);
    }
    int64_t hours = 24 * days + (b.hour - a.hour);
    int64_t minutes = 60 * hours + (b.minute - a.minute);
    int64_t seconds = 60 * minutes + (b.second - a.second);
    int64_t nano = (int64_t)b.frac - a.frac;
    // level names the first field below the unit, for xqtime_datediff_adjust. Milliseconds and
    // microseconds set 0, which leaves their count unadjusted.
    switch (unit) {
    case XQTIME_UNIT_YEAR:
        r = years;
        level = 2;
        break;
    case XQTIME_UNIT_MONTH:
        r = months;
        level = 3;
        break;
    case XQTIME_UNIT_DAY:
    case XQTIME_UNIT_DAYOFYEAR:
    case XQTIME_UNIT_WEEKDAY:
        r = days;
        level = 4;
        break;
    case XQTIME_UNIT_HOUR:
        r = hours;
        level = 5;
        break;
    case XQTIME_UNIT_MINUTE:
        r = minutes;
        level = 6;
        break;
    case XQTIME_UNIT_SECOND:
        r = seconds;
        level = 7;
        break;
    case XQTIME_UNIT_MILLISECOND:
        r = 1000 * seconds + nano / 1000000;
        level = 0;
        break;
    case XQTIME_UNIT_MICROSECOND:
        r = 1000000 * seconds + nano / 1000;
        level = 0;
        break;
    case XQTIME_UNIT_QUARTER:
        if (adjust) {
            // The months are reduced to completed ones, judged from the day down, before the
            // division: 5 completed months make 1 quarter.
            r = months;
            xqtime_datediff_adjust(start, end, 3, &r);
            *out = r / 3;
            return 0;
        }
        // Without adjust, quarter boundaries are counted from quarter numbers 0..3: December 2020
        // to January 2021 is 0 + 4 - 3 = 1.
        r = (b.month - 1) / 3 + 4 * years - (a.month - 1) / 3;
        *out = r;
        return 0;
    default:
        return XQTIME_ERR_PARAM;
    }
    if (adjust && level != 0) {
        xqtime_datediff_adjust(start, end, level, &r);
    }
    *out = r;
    return 0;
}

int
xqtime_parse_datediff(xqenv* env, int32_t mode, int32_t unit, const xqtime* start,
                      const xqtime* end, int32_t* out)
{
    int64_t r;
    // Passes adjust 0, so unit boundaries are counted: 23:59 to 00:00 of the next day is already
    // one day.
    int rc = xqtime_parse_bigdatediff(env, mode, unit, start, end, 0, &r);
    if (rc != 0) {
        return rc;
    }
    // A count that does not fit is reported as an error, and out is left unwritten.
    if (!fits32(r)) {
        return XQTIME_ERR_OVERFLOW;
    }
    *out = (int32_t)r;
    return 0;
}
}
