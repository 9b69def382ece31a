/* Interval arithmetic: result qualifiers, addition and subtraction, multiplication
 * and division by a number, division of intervals, casts between qualifiers with
 * or without rounding, fraction rounding, and year-month arithmetic with a
 * fractional month (the point part). */
#include <math.h>
#include <string.h>

#include "xq/xdec.h"
#include "xqtime_priv.h"

extern "C" {

// Result qualifier for a pair of operand qualifiers. The table is symmetric; for example, 3 with 7
// gives 4 in either order. Indexes 0 to 2 and 3 to 12 form two families, and a mixed pair yields
// 0, which is also a real qualifier, so callers must not mix them.
const int32_t xqtime_interval_op_map[13][13] = {
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    {0, 0, 0, 3, 4, 5, 6, 4, 5, 6, 5, 6, 6},
    {0, 0, 0, 4, 4, 5, 6, 4, 5, 6, 5, 6, 6},    {0, 0, 0, 5, 5, 5, 6, 5, 5, 6, 5, 6, 6},
    {0, 0, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},    {0, 0, 0, 4, 4, 5, 6, 7, 8, 9, 8, 9, 9},
    {0, 0, 0, 5, 5, 5, 6, 8, 8, 9, 8, 9, 9},    {0, 0, 0, 6, 6, 6, 6, 9, 9, 9, 9, 9, 9},
    {0, 0, 0, 5, 5, 5, 6, 8, 8, 9, 10, 11, 11}, {0, 0, 0, 6, 6, 6, 6, 9, 9, 9, 11, 11, 11},
    {0, 0, 0, 6, 6, 6, 6, 9, 9, 9, 11, 11, 12},
};

// Largest leading field for a given number of digits: index 2 gives 99. Index 0 gives 1, not 0.
const int32_t max_lead[10] = {1, 9, 99, 999, 9999, 99999, 999999, 9999999, 99999999, 999999999};

}  // extern "C"

namespace {

// Returned when a field or a double product does not fit. Quotients of two intervals, and month
// counts whose years exceed 32 bits, report XQTIME_ERR_OVERFLOW instead.
constexpr int kOverflow = XQTIME_ERR_IV_QUALIFIER; /* -6117 */
// This power of two is exact as a double, while INT64_MAX is not, so the range test compares
// against it with >=.
constexpr double kTwo63 = 9223372036854775808.0;

// A qualifier word holds the qualifier in bits 8 to 15, the leading precision in bits 4 to 7 and
// the fraction digits in bits 0 to 3. The word 1686 is 6 * 256 + 9 * 16 + 6.
inline int32_t
qua_of(uint32_t w)
{
    return (int32_t)((w >> 8) & 0xFF);
}
inline int32_t
lead_of(uint32_t w)
{
    return (int32_t)((w >> 4) & 0xF);
}
inline int32_t
frac_of(uint32_t w)
{
    return (int32_t)(w & 0xF);
}

inline bool
fits32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

inline int32_t
lead_max_of(int32_t lead)
{
    // Four bits can hold up to 15, so the precision is clamped to the table.
    return max_lead[lead < 0 ? 0 : (lead > 9 ? 9 : lead)];
}

/* A double truncated toward zero into 64 bits; NaN and anything at or beyond
 * 2^63 in magnitude are refused (the conversion would be undefined). */
bool
trunc64(double x, int64_t* out)
{
    if (isnan(x) || x >= kTwo63 || x <= -kTwo63) {
        return false;
    }
    *out = (int64_t)x;
    return true;
}

bool
has_seconds(int32_t q)
{
    return q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND || q == IV_MINUTE_TO_SECOND ||
           q == IV_SECOND;
}

/* A SECOND interval keeps its fraction below one second: the general carry
 * leaves that qualifier alone, and a sum of two fractions can reach a second. */
void
second_carry(ivdt* v)
{
    if (qua_of((uint32_t)v->qua) != IV_SECOND ||
        (v->fraction < 1000000 && v->fraction > -1000000)) {
        return;
    }
    // Fractions of 700000 and 600000 add up to 1300000, which becomes one more second and 300000.
    // Truncating division gives a negative fraction a negative carry and remainder.
    int64_t s = (int64_t)v->second + v->fraction / 1000000;
    if (!fits32(s)) {
        return;
    }
    v->second = (int32_t)s;
    v->fraction %= 1000000;
}

/* Steps 3 to 5 of the year-month addition over 64-bit sums. */
int
ym_finish(ivym* out, int64_t year, int64_t month, bool both_month)
{
    // The sums must fit before they are narrowed. On failure out keeps what the caller put there,
    // which is only the qualifier.
    if (!fits32(year) || !fits32(month)) {
        return kOverflow;
    }
    out->year = (int32_t)year;
    out->month = (int32_t)month;
    int rc = interval_ym_validate(out, 0xFFFF);
    if (rc != 0) {
        return rc;
    }
    xqtime_format_date_sign(out, &out->month);
    // Two MONTH operands keep a plain month count. Otherwise 14 months become one year and 2
    // months, and -14 become -1 and -2, because division and remainder both truncate toward zero.
    if (!both_month && (out->month > 11 || out->month < -11)) {
        out->year += out->month / 12;
        out->month %= 12;
    }
    return 0;
}

// Shared by addition and subtraction, with sign 1 or -1. Both operands are read in full before out
// is cleared, so out may be the same object as a or b.
int
ym_addsub(const ivym* a, const ivym* b, ivym* out, int sign)
{
    uint32_t w;
    int rc = get_interval_op_prec((uint32_t)a->qua, (uint32_t)b->qua, &w);
    if (rc != 0) {
        return rc;
    }
    interval_expand_prec(&w);
    bool both_month = qua_of((uint32_t)a->qua) == IV_MONTH && qua_of((uint32_t)b->qua) == IV_MONTH;
    int64_t y = (int64_t)a->year + sign * (int64_t)b->year;
    int64_t m = (int64_t)a->month + sign * (int64_t)b->month;
    xqdt_clear_interval_ym_info(out);
    out->qua = (int32_t)w;
    return ym_finish(out, y, m, both_month);
}

// Adds or subtracts field by field in 64 bits and carries only afterwards. All operand fields are
// read before out is cleared, so out may be one of the operands. If a sum does not fit, out holds
// zero fields and the new qualifier.
int
dt_addsub(const ivdt* a, const ivdt* b, ivdt* out, int sign)
{
    uint32_t w;
    int rc = get_interval_op_prec((uint32_t)a->qua, (uint32_t)b->qua, &w);
    if (rc != 0) {
        return rc;
    }
    interval_expand_prec(&w);
    int64_t f[5] = {
        (int64_t)a->day + sign * (int64_t)b->day,
        (int64_t)a->hour + sign * (int64_t)b->hour,
        (int64_t)a->minute + sign * (int64_t)b->minute,
        (int64_t)a->second + sign * (int64_t)b->second,
        (int64_t)a->fraction + sign * (int64_t)b->fraction,
    };
    xqdt_clear_interval_dt_info(out);
    out->qua = (int32_t)w;
    for (int64_t v : f) {
        if (!fits32(v)) {
            return kOverflow;
        }
    }
    out->day = (int32_t)f[0];
    out->hour = (int32_t)f[1];
    out->minute = (int32_t)f[2];
    out->second = (int32_t)f[3];
    out->fraction = (int32_t)f[4];
    rc = interval_dt_validate(out, 0xFFFF);
    if (rc != 0) {
        return rc;
    }
    // The signs are settled before the carry, and second_carry comes last because it handles the
    // qualifier that the general carry leaves alone.
    xqtime_format_time_sign(out);
    xqtime_format_time_ex(out);
    second_carry(out);
    return 0;
}

/* The rounding of a cut minute or hour: +1 at or above half, -1 at or below
 * minus half. */
int64_t
half_step(int64_t rem, int64_t half)
{
    return rem >= half ? 1 : (rem <= -half ? -1 : 0);
}

}  // namespace

extern "C" {

int
get_interval_op_prec(uint32_t a, uint32_t b, uint32_t* out)
{
    int32_t qa = qua_of(a), qb = qua_of(b);
    // Keeps both indexes inside the 13 by 13 table.
    if (qa > IV_SECOND || qb > IV_SECOND) {
        return XQTIME_ERR_IV_INVALID;
    }
    int32_t q = xqtime_interval_op_map[qa][qb];
    int32_t frac = frac_of(a) > frac_of(b) ? frac_of(a) : frac_of(b);
    int32_t la = lead_of(a), lb = lead_of(b), lead;
    // If both operands start with the same field, the larger precision wins. Otherwise the
    // precision comes from the operand whose leading field the result takes over. The fraction
    // simply gets the larger digit count, so 3 and 6 give 6.
    if (get_lead_qua(qa) == get_lead_qua(qb)) {
        lead = la > lb ? la : lb;
    } else {
        lead = get_lead_qua(qa) == get_lead_qua(q) ? la : lb;
    }
    *out = (uint32_t)(q * 256 + lead * 16 + frac);
    return 0;
}

// Raises the leading precision to 9 and leaves the other bits alone, so a result is not held to
// the digits of its operands: 9 plus 1, each with one leading digit, needs two.
void
interval_expand_prec(uint32_t* qua)
{
    if (lead_of(*qua) < 9) {
        *qua = (*qua & ~0xF0u) | (9u << 4);
    }
}

// Clears the qualifier too, so callers save it beforehand or set it afterwards.
void
xqdt_clear_interval_ym_info(ivym* v)
{
    memset(v, 0, sizeof *v);
}

void
xqdt_clear_interval_dt_info(ivdt* v)
{
    memset(v, 0, sizeof *v);
}

int
interval_ym_add(const ivym* a, const ivym* b, ivym* out)
{
    return ym_addsub(a, b, out, 1);
}
int
interval_ym_sub(const ivym* a, const ivym* b, ivym* out)
{
    return ym_addsub(a, b, out, -1);
}
int
interval_dt_add(const ivdt* a, const ivdt* b, ivdt* out)
{
    return dt_addsub(a, b, out, 1);
}
int
interval_dt_sub(const ivdt* a, const ivdt* b, ivdt* out)
{
    return dt_addsub(a, b, out, -1);
}

/* Shared tail of the year-month products: N months into a's widened qualifier. */
static int
ym_from_months(const ivym* a, ivym* out, int64_t n)
{
    ivym mid;
    // The word 656 is 2 * 256 + 9 * 16 and 400 is 1 * 256 + 9 * 16, both with leading precision 9.
    // A count beyond 32 bits has to be split: 3000000000 months travel as 250000000 years and 0
    // months. The cast rebuilds the same total from either form.
    if (fits32(n)) {
        mid = {0, (int32_t)n, 656};
    } else {
        int64_t y = n / 12;
        if (!fits32(y)) {
            return XQTIME_ERR_OVERFLOW;
        }
        mid = {(int32_t)y, (int32_t)(n % 12), 400};
    }
    // The cast takes its target qualifier from out, so this must be set before the call.
    uint32_t w = (uint32_t)a->qua;
    interval_expand_prec(&w);
    out->qua = (int32_t)w;
    return cast_interval_ym(out, &mid, 0);
}

int
interval_ym_mul(const ivym* a, ivym* out, double k)
{
    // Works on the total in months and cuts the fraction: 1 year 1 month times 0.5 is 6.5 months
    // and yields 6.
    double t = fma(12.0, a->year * k, a->month * k);
    int64_t n;
    if (!trunc64(t, &n)) {
        return kOverflow;
    }
    return ym_from_months(a, out, n);
}

// Multiplies by the reciprocal. A zero k makes it infinite, so the product is infinite or NaN and
// trunc64 refuses it; the caller gets kOverflow, not XQTIME_ERR_DIV_ZERO.
int
interval_ym_div(const ivym* a, ivym* out, double k)
{
    return interval_ym_mul(a, out, 1.0 / k);
}

// Multiplies each field and hands the lost part of a field down to the next smaller one, then
// carries upward and casts into a's qualifier. Factors 1 and -1 skip the floating-point path and
// keep a's qualifier word without widening it.
int
interval_dt_mul(const ivdt* a, ivdt* out, double k)
{
    if (isnan(k)) {
        return kOverflow;
    }
    if (k == 1.0) {
        *out = *a;
        return 0;
    }
    if (k == -1.0) {
        // Negated in 64 bits, because the negative of INT32_MIN does not fit in 32.
        int64_t f[5] = {-(int64_t)a->day, -(int64_t)a->hour, -(int64_t)a->minute,
                        -(int64_t)a->second, -(int64_t)a->fraction};
        for (int64_t v : f) {
            if (!fits32(v)) {
                return kOverflow;
            }
        }
        *out = {(int32_t)f[0], (int32_t)f[1], (int32_t)f[2], (int32_t)f[3], (int32_t)f[4], a->qua};
        xqtime_format_time_sign(out);
        xqtime_format_time_ex(out);
        return 0;
    }
    double dk = a->day * k, hk = a->hour * k, mk = a->minute * k, sk = a->second * k,
           fk = a->fraction * k;
    int64_t d, h, m, s, f;
    // This pass refuses products out of range and fixes the whole days. The other four values are
    // computed again below, once the remainder from above has been added.
    if (!trunc64(dk, &d) || !trunc64(hk, &h) || !trunc64(mk, &m) || !trunc64(sk, &s) ||
        !trunc64(fk, &f)) {
        return kOverflow;
    }
    // 1 day 1 hour times 2.5 gives 2.5 days and 2.5 hours. Two days stay, half a day adds 12 hours
    // to make 14.5, and the half hour goes on as 30 minutes.
    double hours = hk + 24 * (dk - (double)d);
    if (!trunc64(hours, &h)) {
        return kOverflow;
    }
    double minutes = mk + 60 * (hours - (double)h);
    if (!trunc64(minutes, &m)) {
        return kOverflow;
    }
    double seconds = sk + 60 * (minutes - (double)m);
    if (!trunc64(seconds, &s)) {
        return kOverflow;
    }
    double micro = fk + 1000000 * (seconds - (double)s);
    if (!trunc64(micro, &f)) {
        return kOverflow;
    }
    // Carries run from the smallest field upward, because each one can push the next over its
    // limit: 40 hours become one more day and 16 hours. The additions are checked, since a field
    // may be close to the 64-bit limit.
    if ((f > 999999 || f < -999999) && __builtin_add_overflow(s, f / 1000000, &s)) {
        return kOverflow;
    }
    f %= 1000000;
    if ((s > 59 || s < -59) && __builtin_add_overflow(m, s / 60, &m)) {
        return kOverflow;
    }
    s %= 60;
    if ((m > 59 || m < -59) && __builtin_add_overflow(h, m / 60, &h)) {
        return kOverflow;
    }
    m %= 60;
    if ((h > 23 || h < -23) && __builtin_add_overflow(d, h / 24, &d)) {
        return kOverflow;
    }
    h %= 24;
    if (!fits32(d) || !fits32(h) || !fits32(m) || !fits32(s) || !fits32(f)) {
        return kOverflow;
    }
    // The intermediate value carries all fields with leading precision 9 and 6 fraction digits.
    // The cast then folds or drops fields to suit a's qualifier, without rounding.
    ivdt mid = {(int32_t)d, (int32_t)h, (int32_t)m, (int32_t)s, (int32_t)f, 1686};
    uint32_t w = (uint32_t)a->qua;
    interval_expand_prec(&w);
    out->qua = (int32_t)w;
    int rc = cast_interval_dt(out, &mid, 0);
    if (rc != 0) {
        return rc;
    }
    xqtime_format_time_sign(out);
    xqtime_format_time_ex(out);
    return 0;
}

// As with years and months, a zero k ends in kOverflow, because the products with an infinite
// reciprocal are refused.
int
interval_dt_div(const ivdt* a, ivdt* out, double k)
{
    return interval_dt_mul(a, out, 1.0 / k);
}

// Compares totals in months, so the qualifiers may differ: 25 months divided by 1 year is 2, with
// the remainder dropped. *out is written only on success.
int
interval_ym_division(const ivym* a, const ivym* b, int32_t* out)
{
    int64_t ta = (int64_t)a->year * 12 + a->month;
    int64_t tb = (int64_t)b->year * 12 + b->month;
    if (tb == 0) {
        return XQTIME_ERR_DIV_ZERO;
    }
    int64_t q = ta / tb;
    if (!fits32(q)) {
        return XQTIME_ERR_OVERFLOW;
    }
    *out = (int32_t)q;
    return 0;
}

int
interval_dt_division(const ivdt* a, const ivdt* b, int32_t* out)
{
    // Both operands are reduced to one total before dividing, so fields and qualifiers need not
    // match. The quotient is truncated toward zero.
    int64_t ta = xqtime_iv_dt_sum(a);
    int64_t tb = xqtime_iv_dt_sum(b);
    if (tb == 0) {
        return XQTIME_ERR_DIV_ZERO;
    }
    int64_t q = ta / tb;
    if (!fits32(q)) {
        return XQTIME_ERR_OVERFLOW;
    }
    *out = (int32_t)q;
    return 0;
}

// target supplies the qualifier on entry and receives the value. The total is taken from src
// before target is cleared, so both may be the same object.
int
cast_interval_ym(ivym* target, const ivym* src, int32_t round)
{
    int32_t w = target->qua;
    int64_t e = (int64_t)src->year * 12 + src->month;
    int64_t y = 0, m = 0;
    switch (qua_of((uint32_t)w)) {
    case IV_YEAR:
        y = e / 12;
        // Only a cast to YEAR loses months, so only it rounds: 18 months leave 6 and become 2
        // years, and -18 become -2.
        if (round == 1) {
            y += half_step(e % 12, 6);
        }
        break;
    case IV_YEAR_TO_MONTH:
        y = e / 12;
        m = e % 12;
        break;
    case IV_MONTH:
        m = e;
        break;
    // An unknown qualifier leaves the value at zero, and validation decides on it.
    default:
        break;
    }
    xqdt_clear_interval_ym_info(target);
    target->qua = w;
    if (!fits32(y) || !fits32(m)) {
        return kOverflow;
    }
    target->year = (int32_t)y;
    target->month = (int32_t)m;
    return interval_ym_validate(target, 0xFFFF);
}

// Reduces src to minutes plus a rest in seconds and spreads that over the fields of the target
// qualifier. target is cleared before the fields of src are read, so the two must be different
// objects.
int
cast_interval_dt(ivdt* target, const ivdt* src, int32_t round)
{
    uint32_t tw = (uint32_t)target->qua;
    uint32_t sw = (uint32_t)src->qua;
    // A target whose qualifier is 0 takes over the whole word of the source, precisions included.
    if (qua_of(tw) == 0) {
        tw = sw;
    }
    int32_t tq = qua_of(tw), tl = lead_of(tw), tf = frac_of(tw);
    int32_t sq = qua_of(sw);
    xqdt_clear_interval_dt_info(target);

    int64_t L = (int64_t)src->day * 24 + src->hour + src->minute / 60;
    int64_t M = L * 60 + src->minute % 60;
    int64_t S = 0, F = 0;
    bool with_sec = has_seconds(sq);
    int64_t sec_rem = 0;
    // Seconds count only if the source qualifier has them; otherwise the second and fraction
    // fields are ignored. A source of 3725 seconds adds 62 minutes and leaves 5.
    if (with_sec) {
        M += src->second / 60;
        sec_rem = src->second % 60;
        S = M * 60 + sec_rem;
        F = src->fraction;
    }
    // A source outside the day-time family leaves all fields at zero.
    bool known = (sq >= IV_DAY && sq <= IV_SECOND);
    int64_t d = 0, h = 0, mi = 0, s = 0, f = 0;
    bool run_round = false;
    if (known) {
        /* Hours are taken from the minute total, so that seconds beyond a minute
         * (a SECOND source) reach the hour as they reach the minute. */
        int64_t hours = M / 60;
        switch (tq) {
        case IV_DAY:
            d = M / 1440;
            // Half a day is 720 minutes. Seconds below a full minute have no say, so 11:59:59
            // rounds down.
            if (round == 1) {
                d += half_step(M % 1440, 720);
            }
            break;
        case IV_DAY_TO_HOUR:
            d = M / 1440;
            h = (M / 60) % 24;
            if (round == 1) {
                h += half_step(M % 60, 30);
                // 1 day 23:45 rounds to hour 24, which must become 2 days and hour 0.
                if (h == 24 || h == -24) {
                    d += h / 24;
                    h = 0;
                }
            }
            break;
        case IV_DAY_TO_MINUTE:
        case IV_DAY_TO_SECOND:
            d = M / 1440;
            h = (M / 60) % 24;
            mi = M % 60;
            // If the target has seconds, they pass through and xq_interval_round handles the
            // fraction later. Otherwise the minute is rounded here, and 23:59:30 has to carry
            // through the hour into the day.
            if (with_sec && tq == IV_DAY_TO_SECOND) {
                s = sec_rem;
                f = F;
                run_round = true;
            } else if (with_sec && round == 1) {
                mi += half_step(sec_rem, 30);
                if (mi == 60 || mi == -60) {
                    h += mi / 60;
                    mi = 0;
                }
                if (h == 24 || h == -24) {
                    d += h / 24;
                    h = 0;
                }
            }
            break;
        case IV_HOUR:
            // The hour is the leading field here, so it holds the days as well and nothing carries
            // out of it. The range is tested before rounding, and the common test below catches a
            // step past the limit.
            if (!fits32(hours)) {
                return kOverflow;
            }
            h = hours;
            if (round == 1) {
                h += half_step(M % 60, 30);
            }
            break;
        case IV_HOUR_TO_MINUTE:
        case IV_HOUR_TO_SECOND:
            if (!fits32(hours)) {
                return kOverflow;
            }
            h = hours;
            mi = M % 60;
            if (with_sec && tq == IV_HOUR_TO_SECOND) {
                s = sec_rem;
                f = F;
                run_round = true;
            } else if (with_sec && round == 1) {
                mi += half_step(sec_rem, 30);
                if (mi == 60 || mi == -60) {
                    h += mi / 60;
                    mi = 0;
                }
            }
            break;
        case IV_MINUTE:
        case IV_MINUTE_TO_SECOND:
            // Days and hours are folded into the minute count, which as the leading field is not
            // reduced.
            if (!fits32(M)) {
                return kOverflow;
            }
            mi = M;
            if (with_sec && tq == IV_MINUTE_TO_SECOND) {
                s = sec_rem;
                f = F;
                run_round = true;
            } else if (with_sec && round == 1) {
                mi += half_step(sec_rem, 30);
            }
            break;
        case IV_SECOND:
            // The source becomes one count of seconds: 1 minute 5 seconds gives 65. Without source
            // seconds the minutes are simply scaled.
            if (with_sec) {
                if (!fits32(S)) {
                    return kOverflow;
                }
                s = S;
                f = F;
                run_round = true;
            } else {
                if (!fits32(M * 60)) {
                    return kOverflow;
                }
                s = M * 60;
            }
            break;
        default:
            break;
        }
    }
    if (!fits32(d) || !fits32(h) || !fits32(mi) || !fits32(s) || !fits32(f)) {
        return kOverflow;
    }
    int32_t fd = (int32_t)d, fh = (int32_t)h, fm = (int32_t)mi, fs = (int32_t)s, ff = (int32_t)f;
    // Reached only for a source and a target that both have seconds. The next digit is passed as
    // 0, so equal digit counts change nothing.
    if (run_round && round == 1) {
        int rc =
            xq_interval_round(&fd, &fh, &fm, &fs, &ff, frac_of(sw), 0, tf, lead_max_of(tl), tq);
        if (rc != 0) {
            return rc;
        }
    }
    *target = {fd, fh, fm, fs, ff, tq * 256 + tl * 16 + tf};
    return interval_dt_validate(target, 0xFFFF);
}

// Adds amount to the field named by unit and carries upward until nothing is left or the leading
// field of qua is reached. That field is not wrapped but checked against lead_max. The arguments
// are written only at the end, so an error leaves them as they were.
int
xq_interval_add_by_fmt_inl(int32_t* day, int32_t* hour, int32_t* minute, int32_t* second,
                           int32_t* fraction, int32_t unit, int64_t amount, int32_t lead_max,
                           int32_t qua)
{
    if (amount == 0) {
        return 0;
    }
    int64_t d = *day, h = *hour, m = *minute, s = *second, f = *fraction;
    int64_t a = amount;
    /* The amounts come from rounding (one second) or from callers with modest
     * counts; far beyond that the sums below could not be formed. */
    if (a > (INT64_MAX >> 2) || a < -(INT64_MAX >> 2)) {
        return XQTIME_ERR_IV_LEAD;
    }
    auto lead_ok = [lead_max](int64_t v) { return v <= lead_max && v >= -(int64_t)lead_max; };
    // Floor division: the field ends in 0 to base - 1 even for a negative sum. With base 60, -5
    // leaves 55 and carries -1.
    auto carry = [](int64_t t, int64_t base, int64_t* field) {
        int64_t q = t / base, r = t % base;
        if (r < 0) {
            r += base;
            q -= 1;
        }
        *field = r;
        return q;
    };
    bool done = false;
    int u = unit;
    // The sum is formed in whole milliseconds, so digits below that drop out: a fraction of 1500
    // plus one millisecond becomes 2000.
    if (u == XQTIME_UNIT_MILLISECOND) {
        a = carry(f / 1000 + a, 1000, &f);
        f *= 1000;
        done = a == 0;
        u = XQTIME_UNIT_SECOND;
    }
    if (!done && u == XQTIME_UNIT_SECOND) {
        int64_t t = s + a;
        // For a plain SECOND interval the second is the leading field, so 59 plus 1 is 60 and does
        // not carry.
        if (qua == IV_SECOND) {
            if (!lead_ok(t)) {
                return XQTIME_ERR_IV_LEAD;
            }
            s = t;
            done = true;
        } else {
            a = carry(t, 60, &s);
            done = a == 0;
            u = XQTIME_UNIT_MINUTE;
        }
    }
    if (!done && u == XQTIME_UNIT_MINUTE) {
        int64_t t = m + a;
        if (qua == IV_MINUTE || qua == IV_MINUTE_TO_SECOND) {
            if (!lead_ok(t)) {
                return XQTIME_ERR_IV_LEAD;
            }
            m = t;
            done = true;
        } else {
            a = carry(t, 60, &m);
            done = a == 0;
            u = XQTIME_UNIT_HOUR;
        }
    }
    if (!done && u == XQTIME_UNIT_HOUR) {
        int64_t t = h + a;
        if (qua == IV_HOUR || qua == IV_HOUR_TO_MINUTE || qua == IV_HOUR_TO_SECOND) {
            if (!lead_ok(t)) {
                return XQTIME_ERR_IV_LEAD;
            }
            h = t;
            done = true;
        } else {
            a = carry(t, 24, &h);
            done = a == 0;
            u = XQTIME_UNIT_DAY;
        }
    }
    if (!done && u == XQTIME_UNIT_DAY) {
        // The day count is tested by itself first, so one beyond 32 bits reports XQTIME_ERR_DAY
        // and not the leading-field error.
        if (!fits32(a)) {
            return XQTIME_ERR_DAY;
        }
        d += a;
        if (!lead_ok(d)) {
            return XQTIME_ERR_IV_LEAD;
        }
        done = true;
    }
    // A unit that no step above handles leaves the arguments untouched and still returns 0.
    if (!done) {
        return 0;
    }
    *day = (int32_t)d;
    *hour = (int32_t)h;
    *minute = (int32_t)m;
    *second = (int32_t)s;
    *fraction = (int32_t)f;
    return 0;
}

int
xq_interval_round(int32_t* day, int32_t* hour, int32_t* minute, int32_t* second, int32_t* fraction,
                  int32_t src_digits, int32_t next_digit, int32_t dst_digits, int32_t lead_max,
                  int32_t qua)
{
    // More target digits than source digits means there is nothing to cut.
    if (dst_digits > src_digits) {
        return 0;
    }
    bool neg = *fraction < 0;
    int64_t ff = neg ? -(int64_t)*fraction : *fraction;
    if (dst_digits == src_digits) {
        // With equal digit counts only a full six-digit fraction can round. next_digit is then the
        // seventh digit, and 5 or more adds one microsecond.
        if (dst_digits < 6 || next_digit < 5) {
            return 0;
        }
        ff += 1;
    } else {
        // Scaled to nine digits, so that unit is the value of the last digit kept. For 345678 and
        // 3 digits, the rest is 678000 of a unit of 1000000, which rounds up to 346000. An exact
        // half also rounds up in magnitude.
        int64_t ns = ff * 1000;
        int64_t unit = 1;
        for (int32_t i = dst_digits < 0 ? 0 : dst_digits; i < 9; i++) {
            unit *= 10;
        }
        int64_t r = ns % unit;
        ns -= r;
        if (r >= unit - r) {
            ns += unit;
        }
        ff = ns / 1000;
    }
    int32_t d = *day, h = *hour, m = *minute, s = *second;
    if (ff > 999999) {
        ff = 0;
        // The helper leaves remainders that are not negative, so a negative interval is flipped,
        // given one second and flipped back. Under MINUTE TO SECOND, -59.999999 cut to 3 digits
        // becomes -1 minute and 0 seconds.
        if (neg) {
            d = -d;
            h = -h;
            m = -m;
            s = -s;
        }
        int32_t f0 = 0;
        int rc =
            xq_interval_add_by_fmt_inl(&d, &h, &m, &s, &f0, XQTIME_UNIT_SECOND, 1, lead_max, qua);
        if (rc != 0) {
            return rc;
        }
        if (neg) {
            d = -d;
            h = -h;
            m = -m;
            s = -s;
        }
    }
    if (ff > INT32_MAX) {
        return XQTIME_ERR_IV_LEAD;
    }
    *day = d;
    *hour = h;
    *minute = m;
    *second = s;
    *fraction = (int32_t)(neg ? -ff : ff);
    return 0;
}

// Compares the stored fields without carrying, so 1 year and 12 months held as months are not
// equal. Operands should share a qualifier and be normalized.
int
interval_ym_cmp(const ivym* a, const ivym* b)
{
    if (a->year != b->year) {
        return a->year < b->year ? -1 : 1;
    }
    if (a->month != b->month) {
        return a->month < b->month ? -1 : 1;
    }
    return 0;
}

// Decides on the first field that differs, from day down to fraction. Nothing is carried, so 24
// hours rank below 1 day.
int
interval_dt_cmp(const ivdt* a, const ivdt* b)
{
    const int32_t x[5] = {a->day, a->hour, a->minute, a->second, a->fraction};
    const int32_t y[5] = {b->day, b->hour, b->minute, b->second, b->fraction};
    for (int i = 0; i < 5; i++) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

/* ---- Point parts ---- */

int
interval_ym_add_with_pointpart(const ivym* a, const struct xdec* pa, const ivym* b,
                               const struct xdec* pb, ivym* out, struct xdec* pout)
{
    uint32_t w;
    int rc = get_interval_op_prec((uint32_t)a->qua, (uint32_t)b->qua, &w);
    if (rc != 0) {
        return rc;
    }
    interval_expand_prec(&w);
    bool both_month = qua_of((uint32_t)a->qua) == IV_MONTH && qua_of((uint32_t)b->qua) == IV_MONTH;
    int64_t y = (int64_t)a->year + b->year;
    int64_t m = (int64_t)a->month + b->month;
    xdec sum, one;
    // The point parts are fractions of a month below one, so their sum stays below two and a
    // single carry is enough: 0.7 plus 0.6 gives one more month and 0.3.
    rc = xdec_add(pa, pb, &sum);
    if (rc != 0) {
        return rc;
    }
    xdec_fill_one(&one);
    if (xdec_cmp(&sum, &one) >= 0) {
        m += 1;
        rc = xdec_sub(&sum, &one, pout);
        if (rc != 0) {
            return rc;
        }
    } else {
        xdec_copy(pout, &sum);
    }
    // pout is already written here, so it may have changed even if the final range check fails.
    xqdt_clear_interval_ym_info(out);
    out->qua = (int32_t)w;
    return ym_finish(out, y, m, both_month);
}

int
interval_ym_sub_with_pointpart(const ivym* a, const struct xdec* pa, const ivym* b,
                               const struct xdec* pb, ivym* out, struct xdec* pout)
{
    uint32_t w;
    int rc = get_interval_op_prec((uint32_t)a->qua, (uint32_t)b->qua, &w);
    if (rc != 0) {
        return rc;
    }
    interval_expand_prec(&w);
    bool both_month = qua_of((uint32_t)a->qua) == IV_MONTH && qua_of((uint32_t)b->qua) == IV_MONTH;
    int64_t y = (int64_t)a->year - b->year;
    int64_t m = (int64_t)a->month - b->month;
    xdec tmp;
    // Borrows a month if the first point part is smaller: 0.2 minus 0.5 takes one month off and
    // leaves 1.2 minus 0.5, which is 0.7. This keeps the result from going negative.
    if (xdec_cmp(pa, pb) < 0) {
        m -= 1;
        xdec one;
        xdec_fill_one(&one);
        rc = xdec_add(pa, &one, &tmp);
        if (rc == 0) {
            rc = xdec_sub(&tmp, pb, pout);
        }
    } else {
        rc = xdec_sub(pa, pb, pout);
    }
    if (rc != 0) {
        return rc;
    }
    xqdt_clear_interval_ym_info(out);
    out->qua = (int32_t)w;
    return ym_finish(out, y, m, both_month);
}

int
interval_ym_mul_with_pointpart(xqenv* env, const ivym* a, const struct xdec* p, ivym* out,
                               struct xdec* pout, double k)
{
    int err = 0;
    double pp = xdec_get_double(env, p, &err, 0);
    if (err != 0) {
        return err;
    }
    // Total months including the point part: 1 year 1 month and 0.5, times 0.5, is 6.75. Six
    // months go to out and 0.75 to pout.
    double t = a->month * k + 12 * (a->year * k) + pp * k;
    int64_t n;
    if (!trunc64(t, &n)) {
        return kOverflow;
    }
    // An exact product gets a plain zero without a conversion from double. Otherwise the rest has
    // the sign of the product, so a negative one gives a negative point part.
    if (t == (double)n) {
        xdec_fill_zero(pout);
    } else {
        int rc = xdec_from_double(env, pout, t - (double)n);
        if (rc != 0) {
            return rc;
        }
    }
    return ym_from_months(a, out, n);
}

// A zero k gives an infinite reciprocal, which the multiplication refuses with kOverflow.
int
interval_ym_div_with_pointpart(xqenv* env, const ivym* a, const struct xdec* p, ivym* out,
                               struct xdec* pout, double k)
{
    return interval_ym_mul_with_pointpart(env, a, p, out, pout, 1.0 / k);
}
}
