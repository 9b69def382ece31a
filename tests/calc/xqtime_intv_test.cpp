/* Intervals: arithmetic, casts and rounding, literals and bare text in, the three
 * text styles out, and differences of date-time values. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include "xq/err.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"
#include "xqtime_test_util.h"

using namespace xqt_test;

namespace {

// Packs an interval qualifier into one integer: the code from 256 upward, the leading precision in
// the next four bits, the fraction precision in the lowest four. W(6, 2, 6) is 6*256 + 2*16 + 6 =
// 1574, DAY(2) TO SECOND(6). Nothing is masked, so lead and frac must each stay within 0 to 15 or
// they spill into the neighbouring part.
constexpr int32_t
W(int32_t q, int32_t lead, int32_t frac)
{
    return q * 256 + lead * 16 + frac;
}

// Stores the fields exactly as given. A negative interval needs the sign on each field, so minus
// one year six months is YM(-1, -6, w).
ivym
YM(int32_t y, int32_t m, int32_t w)
{
    return ivym{y, m, w};
}

// Same rule as YM: no carrying and no sign spreading. The fraction f counts microseconds, so half
// a second is 500000.
ivdt
DT(int32_t d, int32_t h, int32_t mi, int32_t s, int32_t f, int32_t w)
{
    return ivdt{d, h, mi, s, f, w};
}

// Renders the raw fields and the qualifier, so comparing two of these strings checks the value and
// its qualifier at once and prints both on a mismatch. Nothing is normalised: 60 seconds and 1
// minute give different text. Six ints of at most 11 characters plus separators fit in the 96
// bytes.
std::string
S(const ivdt& v)
{
    char b[96];
    snprintf(b, sizeof b, "%d %d:%d:%d.%d q%d", v.day, v.hour, v.minute, v.second, v.fraction,
             v.qua);
    return b;
}

std::string
S(const ivym& v)
{
    char b[64];
    snprintf(b, sizeof b, "%d-%d q%d", v.year, v.month, v.qua);
    return b;
}

/* ---- arithmetic ---- */

TEST(IntervalArith, ResultQualifier)
{
    // The result qualifier spans from the larger leading unit to the smaller trailing unit of the
    // two operands. DAY TO HOUR with HOUR TO MINUTE gives DAY TO MINUTE, and the leading precision
    // comes from the operand that starts with the larger unit, here the 2 of DAY(2).
    uint32_t w = 0;
    ASSERT_EQ(get_interval_op_prec(W(4, 2, 0), W(8, 3, 0), &w), 0);
    EXPECT_EQ(w, (uint32_t)W(5, 2, 0));
    ASSERT_EQ(get_interval_op_prec(W(10, 3, 2), W(3, 5, 4), &w), 0);
    EXPECT_EQ(w, (uint32_t)W(5, 5, 4));  // MINUTE with DAY: the day's precision
    // HOUR TO SECOND(6) with DAY(4) widens to DAY(4) TO SECOND(6): each precision comes from the
    // operand that owns that end.
    ASSERT_EQ(get_interval_op_prec(W(9, 2, 6), W(3, 4, 0), &w), 0);
    EXPECT_EQ(w, (uint32_t)W(6, 4, 6));
    ASSERT_EQ(get_interval_op_prec(W(0, 3, 0), W(2, 5, 0), &w), 0);
    EXPECT_EQ(w, (uint32_t)W(1, 3, 0));
    // Code 13 lies one past SECOND, the last qualifier, and is refused as invalid data.
    EXPECT_EQ(get_interval_op_prec(W(13, 3, 0), W(2, 5, 0), &w), -6115);
    EXPECT_EQ(xqtime_interval_op_map[0][3], 0);

    // The addition itself reports leading precision 9, not the 2 that get_interval_op_prec gives
    // for the same pair, so a sum that outgrows its operands' precision still fits its qualifier.
    ivdt a = DT(1, 2, 0, 0, 0, W(4, 2, 0)), b = DT(0, 3, 4, 0, 0, W(8, 3, 0)), out;
    ASSERT_EQ(interval_dt_add(&a, &b, &out), 0);
    EXPECT_EQ(S(out), S(DT(1, 5, 4, 0, 0, W(5, 9, 0))));
}

TEST(IntervalArith, AddAndSubtract)
{
    struct YmCase {
        ivym a, b;
        int sub;
        int rc;
        ivym want;
    };
    const int32_t ytm = W(1, 2, 0), mon = W(2, 2, 0);
    // Sums are taken in months and split again by the qualifier: 1-6 plus 0-8 is 18 + 8 = 26
    // months, or 2-2, while a MONTH interval keeps 17 in the month field with year 0. Negative
    // results carry the sign on both fields, as -6 - 7 = -13 becomes -1 and -1. The INT32_MAX row
    // needs a total wider than 32 bits, so that overflow is reported and not wrapped.
    const YmCase ym[] = {
        {YM(1, 6, ytm), YM(0, 8, ytm), 0, 0, YM(2, 2, W(1, 9, 0))},
        {YM(0, 14, mon), YM(0, 3, mon), 0, 0, YM(0, 17, W(2, 9, 0))},
        {YM(0, -6, ytm), YM(0, -7, ytm), 0, 0, YM(-1, -1, W(1, 9, 0))},
        {YM(1, 6, ytm), YM(0, -8, ytm), 0, 0, YM(0, 10, W(1, 9, 0))},
        {YM(1, 6, ytm), YM(0, 8, ytm), 1, 0, YM(0, 10, W(1, 9, 0))},
        {YM(999999999, 0, ytm), YM(1, 0, ytm), 0, -6117, YM(0, 0, 0)},
        {YM(INT32_MAX, 0, ytm), YM(INT32_MAX, 0, ytm), 0, -6117, YM(0, 0, 0)},
    };
    for (const auto& c : ym) {
        SCOPED_TRACE(S(c.a) + (c.sub ? " - " : " + ") + S(c.b));
        ivym out;
        int rc = c.sub ? interval_ym_sub(&c.a, &c.b, &out) : interval_ym_add(&c.a, &c.b, &out);
        EXPECT_EQ(rc, c.rc);
        // On failure only the return code is checked; the contents of out are not relied on.
        if (rc == 0) {
            EXPECT_EQ(S(out), S(c.want));
        }
    }
    const int32_t dts = W(6, 2, 6);
    // Hours carry into days: 1 day 20 hours plus 5 hours is 49 hours, or 2 days 1 hour. The
    // reversed subtraction gives 5 - 44 = -39 hours, stored as day -1 and hour -15.
    ivdt a = DT(1, 20, 0, 0, 0, dts), b = DT(0, 5, 0, 0, 0, dts), out;
    ASSERT_EQ(interval_dt_add(&a, &b, &out), 0);
    EXPECT_EQ(S(out), S(DT(2, 1, 0, 0, 0, W(6, 9, 6))));
    ASSERT_EQ(interval_dt_sub(&b, &a, &out), 0);
    EXPECT_EQ(S(out), S(DT(-1, -15, 0, 0, 0, W(6, 9, 6))));
    // With a SECOND qualifier there is no minute to carry into, so 59.6 + 0.5 stays 60 seconds and
    // 100000 microseconds.
    a = DT(0, 0, 0, 59, 600000, W(12, 2, 6));
    b = DT(0, 0, 0, 0, 500000, W(12, 2, 6));
    ASSERT_EQ(interval_dt_add(&a, &b, &out), 0);
    EXPECT_EQ(S(out), S(DT(0, 0, 0, 60, 100000, W(12, 9, 6))));
}

TEST(IntervalArith, MultiplyAndDivide)
{
    const int32_t ytm = W(1, 2, 0);
    struct YmCase {
        ivym a;
        double k;
        bool div;
        int rc;
        ivym want;
    };
    // Products and quotients are cut to whole months, not rounded: 18 * 0.1 = 1.8 gives 1 and 18 /
    // 4 = 4.5 gives 4. A YEAR result then drops the odd months, so 5 years * 0.5 = 30 months gives
    // 2 years. Division by zero fails even for a zero interval, and NaN or a huge factor gives the
    // same overflow code.
    const YmCase ym[] = {
        {YM(1, 6, ytm), 1.5, false, 0, YM(2, 3, W(1, 9, 0))},
        {YM(1, 6, ytm), 0.1, false, 0, YM(0, 1, W(1, 9, 0))},
        {YM(5, 0, W(0, 2, 0)), 0.5, false, 0, YM(2, 0, W(0, 9, 0))},
        {YM(1, 6, ytm), 4, true, 0, YM(0, 4, W(1, 9, 0))},
        {YM(1, 6, ytm), 0, true, -6117, {}},
        {YM(0, 0, ytm), 0, true, -6117, {}},
        {YM(1, 6, ytm), NAN, false, -6117, {}},
        {YM(1, 6, ytm), 1e300, false, -6117, {}},
    };
    for (const auto& c : ym) {
        SCOPED_TRACE(S(c.a) + " k " + std::to_string(c.k));
        ivym out;
        // The output argument comes before the factor here, unlike the add and subtract calls,
        // where it is last.
        int rc = c.div ? interval_ym_div(&c.a, &out, c.k) : interval_ym_mul(&c.a, &out, c.k);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0 && c.rc == 0) {
            EXPECT_EQ(S(out), S(c.want));
        }
    }
    struct DtCase {
        ivdt a;
        double k;
        bool div;
        int rc;
        ivdt want;
    };
    // Parts below the qualifier's last unit are cut: 1 day * 1.5 is 36 hours, which DAY stores as
    // 1. Where seconds are kept, the quotient reaches down to microseconds, so 10 / 3 is 3.333333.
    // Factors 1 and -1 hand back the source qualifier with precision 2; the other successful rows
    // widen it to 9.
    const DtCase dt[] = {
        {DT(1, 0, 0, 0, 0, W(3, 2, 0)), 1.5, false, 0, DT(1, 0, 0, 0, 0, W(3, 9, 0))},
        {DT(0, 0, 0, 10, 0, W(12, 2, 6)), 3, true, 0, DT(0, 0, 0, 3, 333333, W(12, 9, 6))},
        {DT(1, 12, 0, 0, 0, W(6, 2, 6)), 0.5, false, 0, DT(0, 18, 0, 0, 0, W(6, 9, 6))},
        {DT(1, 2, 3, 4, 5, W(6, 2, 6)), 1, false, 0, DT(1, 2, 3, 4, 5, W(6, 2, 6))},
        {DT(1, 2, 3, 4, 5, W(6, 2, 6)), -1, false, 0, DT(-1, -2, -3, -4, -5, W(6, 2, 6))},
        {DT(0, 0, 0, 10, 0, W(12, 2, 6)), 0, true, -6117, {}},
        {DT(0, 0, 0, 0, 0, W(12, 2, 6)), 0, true, -6117, {}},
        {DT(0, 0, 0, 10, 0, W(12, 2, 6)), NAN, false, -6117, {}},
        {DT(999, 0, 0, 0, 0, W(6, 3, 6)), 1e18, false, -6117, {}},
    };
    for (const auto& c : dt) {
        SCOPED_TRACE(S(c.a) + " k " + std::to_string(c.k));
        ivdt out;
        int rc = c.div ? interval_dt_div(&c.a, &out, c.k) : interval_dt_mul(&c.a, &out, c.k);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0 && c.rc == 0) {
            EXPECT_EQ(S(out), S(c.want));
        }
    }
}

TEST(IntervalArith, DivisionOfIntervals)
{
    int32_t q = -1;
    // 24 hours divided by 1 hour 30 minutes is 16; the operands may carry different qualifiers.
    ivdt day = DT(1, 0, 0, 0, 0, W(3, 2, 0)), hm = DT(0, 1, 30, 0, 0, W(8, 2, 0));
    ASSERT_EQ(interval_dt_division(&day, &hm, &q), 0);
    EXPECT_EQ(q, 16);
    // The divisor's fraction does not count: 0.999999 seconds is zero whole seconds and gives the
    // division by zero code.
    ivdt zero = DT(0, 0, 0, 0, 999999, W(12, 2, 6));
    EXPECT_EQ(interval_dt_division(&day, &zero, &q), -6103);
    // 1.9 seconds over 1 second gives 1, so the quotient is not rounded up.
    ivdt a = DT(0, 0, 0, 1, 900000, W(12, 2, 6)), b = DT(0, 0, 0, 1, 0, W(12, 2, 6));
    ASSERT_EQ(interval_dt_division(&a, &b, &q), 0);
    EXPECT_EQ(q, 1);
    // Year-month operands are divided as months: 36 / -5 = -7.2, cut toward zero to -7.
    ivym y = YM(3, 0, W(1, 2, 0)), m = YM(0, -5, W(2, 2, 0)), z = YM(0, 0, W(2, 2, 0));
    ASSERT_EQ(interval_ym_division(&y, &m, &q), 0);
    EXPECT_EQ(q, -7);
    EXPECT_EQ(interval_ym_division(&y, &z, &q), -6103);
}

TEST(IntervalArith, CastsWithRounding)
{
    struct YmCase {
        ivym src;
        int32_t target;
        int round;
        int rc;
        ivym want;
    };
    // Rounding to YEAR goes away from zero from six months on: 1-7 gives 2, 1-5 gives 1 and -1-6
    // gives -2, while round = 0 simply drops the months. A result too wide for the target's
    // leading precision fails: 100 years does not fit YEAR(2), and 999999999 years is almost
    // twelve billion months, more than MONTH(9) holds.
    const YmCase ym[] = {
        {YM(1, 7, W(1, 2, 0)), W(0, 2, 0), 1, 0, YM(2, 0, W(0, 2, 0))},
        {YM(1, 5, W(1, 2, 0)), W(0, 2, 0), 1, 0, YM(1, 0, W(0, 2, 0))},
        {YM(-1, -6, W(1, 2, 0)), W(0, 2, 0), 1, 0, YM(-2, 0, W(0, 2, 0))},
        {YM(1, 7, W(1, 2, 0)), W(0, 2, 0), 0, 0, YM(1, 0, W(0, 2, 0))},
        {YM(0, 30, W(2, 2, 0)), W(1, 2, 0), 1, 0, YM(2, 6, W(1, 2, 0))},
        {YM(100, 0, W(0, 3, 0)), W(0, 2, 0), 1, -6117, {}},
        {YM(999999999, 0, W(1, 9, 0)), W(2, 9, 0), 1, -6117, {}},
    };
    for (const auto& c : ym) {
        SCOPED_TRACE(S(c.src));
        ivym t;
        // The target qualifier is passed in through the output value, so it must be set before the
        // cast.
        t.qua = c.target;
        int rc = cast_interval_ym(&t, &c.src, c.round);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(S(t), S(c.want));
        }
    }
    struct DtCase {
        ivdt src;
        int32_t target;
        int rc;
        ivdt want;
    };
    // Half a unit rounds up in magnitude: 12:00:00 lifts DAY from 1 to 2, while 11:59:59.9 does
    // not. The carry can climb several fields, as 23:59:40 to DAY TO HOUR becomes 1 day 0 hours.
    // 9000 days is 777600000 seconds and fits SECOND(9), but 30000 days is 2592000000 and does
    // not. If only the rounding pushes the leading field past its precision, as with 99 days
    // 23:59:59.6, the code is -6126 and not -6117. Target 0 copies the value with its own
    // qualifier.
    const DtCase dt[] = {
        {DT(1, 11, 59, 59, 900000, W(6, 2, 6)), W(3, 2, 0), 0, DT(1, 0, 0, 0, 0, W(3, 2, 0))},
        {DT(1, 12, 0, 0, 0, W(6, 2, 6)), W(3, 2, 0), 0, DT(2, 0, 0, 0, 0, W(3, 2, 0))},
        {DT(-1, -12, 0, 0, 0, W(6, 2, 6)), W(3, 2, 0), 0, DT(-2, 0, 0, 0, 0, W(3, 2, 0))},
        {DT(0, 0, 59, 30, 0, W(9, 2, 6)), W(7, 2, 0), 0, DT(0, 1, 0, 0, 0, W(7, 2, 0))},
        {DT(0, 0, 0, 3661, 500000, W(12, 4, 6)), W(11, 2, 0), 0, DT(0, 0, 61, 2, 0, W(11, 2, 0))},
        {DT(0, 0, 0, 7200, 0, W(12, 4, 6)), W(7, 2, 0), 0, DT(0, 2, 0, 0, 0, W(7, 2, 0))},
        {DT(0, 23, 59, 40, 0, W(9, 2, 0)), W(4, 2, 0), 0, DT(1, 0, 0, 0, 0, W(4, 2, 0))},
        {DT(0, 23, 59, 40, 0, W(9, 2, 0)), W(5, 2, 0), 0, DT(1, 0, 0, 0, 0, W(5, 2, 0))},
        {DT(0, 0, 59, 30, 0, W(11, 2, 0)), W(8, 2, 0), 0, DT(0, 1, 0, 0, 0, W(8, 2, 0))},
        {DT(2, 3, 0, 0, 0, W(4, 2, 0)), W(12, 6, 0), 0, DT(0, 0, 0, 183600, 0, W(12, 6, 0))},
        {DT(99, 23, 59, 59, 600000, W(6, 2, 6)), W(6, 2, 0), -6126, {}},
        {DT(99, 23, 59, 59, 400000, W(6, 2, 6)), W(6, 2, 0), 0, DT(99, 23, 59, 59, 0, W(6, 2, 0))},
        {DT(100, 0, 0, 0, 0, W(3, 3, 0)), W(3, 2, 0), -6117, {}},
        {DT(9000, 0, 0, 0, 0, W(3, 4, 0)), W(12, 9, 0), 0, DT(0, 0, 0, 777600000, 0, W(12, 9, 0))},
        {DT(30000, 0, 0, 0, 0, W(3, 5, 0)), W(12, 9, 0), -6117, {}},
        {DT(1, 2, 3, 4, 5, W(6, 2, 6)), 0, 0, DT(1, 2, 3, 4, 5, W(6, 2, 6))},
    };
    for (const auto& c : dt) {
        SCOPED_TRACE(S(c.src) + " to " + std::to_string(c.target));
        ivdt t;
        t.qua = c.target;
        int rc = cast_interval_dt(&t, &c.src, 1);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(S(t), S(c.want));
        }
    }
}

TEST(IntervalArith, FractionRoundingAndUnitAdds)
{
    // Cutting six fraction digits to five rounds 0.999999 up to a full second, so the carry must
    // reach the second field and leave the fraction at 0.
    int32_t d = 0, h = 0, m = 0, s = 0, f = 999999;
    ASSERT_EQ(xq_interval_round(&d, &h, &m, &s, &f, 6, 5, 6, 99, IV_SECOND), 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(f, 0);
    // A target precision above the source precision has nothing to round off, so the fraction
    // stays as it is.
    f = 123000;
    ASSERT_EQ(xq_interval_round(&d, &h, &m, &s, &f, 3, 9, 3, 99, IV_SECOND), 0);
    EXPECT_EQ(f, 123000);
    // negative values round away from zero symmetrically
    d = 0, h = -23, m = -59, s = -59, f = -999999;
    ASSERT_EQ(xq_interval_round(&d, &h, &m, &s, &f, 6, 0, 5, 99, IV_DAY_TO_SECOND), 0);
    EXPECT_EQ(S(DT(d, h, m, s, f, 0)), S(DT(-1, 0, 0, 0, 0, 0)));
    // failure writes nothing back
    d = 99, h = 23, m = 59, s = 59, f = 999999;
    EXPECT_EQ(xq_interval_round(&d, &h, &m, &s, &f, 6, 0, 3, 99, IV_DAY_TO_SECOND), -6126);
    EXPECT_EQ(f, 999999);
    EXPECT_EQ(d, 99);

    // The fraction is in microseconds, so 999000 plus one millisecond makes exactly one second and
    // has to carry.
    d = h = m = s = 0;
    f = 999000;
    ASSERT_EQ(xq_interval_add_by_fmt_inl(&d, &h, &m, &s, &f, XQTIME_UNIT_MILLISECOND, 1, 99,
                                         IV_HOUR_TO_SECOND),
              0);
    EXPECT_EQ(S(DT(d, h, m, s, f, 0)), S(DT(0, 0, 0, 1, 0, 0)));
    // One more second turns 99:59:59 into hour 100. HOUR leads in this qualifier, so there is no
    // day to carry into and the limit of 99 stops it; the hour keeps its old value.
    h = 99, m = 59, s = 59;
    EXPECT_EQ(xq_interval_add_by_fmt_inl(&d, &h, &m, &s, &f, XQTIME_UNIT_SECOND, 1, 99,
                                         IV_HOUR_TO_SECOND),
              -6126);
    EXPECT_EQ(h, 99);
    // An amount of 2^40 days cannot fit a 32-bit field and gets its own code, -6134, distinct from
    // the limit error above.
    EXPECT_EQ(xq_interval_add_by_fmt_inl(&d, &h, &m, &s, &f, XQTIME_UNIT_DAY, 1LL << 40, 99,
                                         IV_DAY_TO_SECOND),
              -6134);
}

TEST(IntervalArith, FieldwiseCompare)
{
    // One year and twelve months are the same length, yet the first compares greater because years
    // are compared before months. Callers that want equal lengths to compare equal must bring both
    // values to the same normal form first.
    ivym a = YM(1, 0, W(1, 2, 0)), b = YM(0, 12, W(1, 2, 0));
    EXPECT_EQ(interval_ym_cmp(&a, &b), 1);
    EXPECT_EQ(interval_ym_cmp(&b, &a), -1);
    EXPECT_EQ(interval_ym_cmp(&a, &a), 0);
    // With equal days, hours, minutes and seconds, the fraction decides.
    ivdt x = DT(0, 0, 0, 1, 5, 0), y = DT(0, 0, 0, 1, 6, 0);
    EXPECT_EQ(interval_dt_cmp(&x, &y), -1);
    EXPECT_EQ(interval_dt_cmp(&y, &x), 1);
}

// Uses EXPECT and not ASSERT because a fatal googletest assertion returns void and will not
// compile in a function that returns a value. A bad literal is therefore recorded as a failure and
// the test goes on.
xdec
Dec(const char* text)
{
    xdec d;
    EXPECT_EQ(xdec_from_char(&d, text, (uint32_t)strlen(text)), 0);
    return d;
}

// These variants carry the part of a month that ivym cannot hold in a separate decimal, so that
// chained operations do not lose it at each step.
TEST(IntervalArith, PointParts)
{
    struct Case {
        ivym a;
        const char* pa;
        ivym b;
        const char* pb;
        bool sub;
        ivym want;
        const char* pout;
    };
    const int32_t ytm = W(1, 2, 0);
    // The point parts carry into and borrow from the months: 1.6 + 2.7 = 4.3 gives month 4 and
    // 0.3, and 3.2 - 1.5 = 1.7 gives month 1 and 0.7.
    const Case cases[] = {
        {YM(0, 1, ytm), "0.6", YM(0, 2, ytm), "0.7", false, YM(0, 4, W(1, 9, 0)), "0.3"},
        {YM(0, 3, ytm), "0.2", YM(0, 1, ytm), "0.5", true, YM(0, 1, W(1, 9, 0)), "0.7"},
        {YM(0, 3, ytm), "0.5", YM(0, 1, ytm), "0.2", true, YM(0, 2, W(1, 9, 0)), "0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.a));
        xdec pa = Dec(c.pa), pb = Dec(c.pb), pout, want = Dec(c.pout);
        ivym out;
        int rc = c.sub ? interval_ym_sub_with_pointpart(&c.a, &pa, &c.b, &pb, &out, &pout)
                       : interval_ym_add_with_pointpart(&c.a, &pa, &c.b, &pb, &out, &pout);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(S(out), S(c.want));
        // Decimals are compared by value with xdec_cmp, not by their bytes.
        EXPECT_EQ(xdec_cmp(&pout, &want), 0);
    }
    // The factor applies to months and point part together: 1.5 * 3 = 4.5 gives month 4 and 0.5,
    // and 1.5 / 0.5 = 3 gives month 3 and nothing left over. Multiplying the whole month alone
    // would give 3.
    ivym a = YM(0, 1, ytm), out;
    xdec p = Dec("0.5"), pout;
    ASSERT_EQ(interval_ym_mul_with_pointpart(nullptr, &a, &p, &out, &pout, 3), 0);
    EXPECT_EQ(S(out), S(YM(0, 4, W(1, 9, 0))));
    xdec half = Dec("0.5");
    EXPECT_EQ(xdec_cmp(&pout, &half), 0);
    ASSERT_EQ(interval_ym_div_with_pointpart(nullptr, &a, &p, &out, &pout, 0.5), 0);
    EXPECT_EQ(S(out), S(YM(0, 3, W(1, 9, 0))));
    xdec zero;
    xdec_fill_zero(&zero);
    EXPECT_EQ(xdec_cmp(&pout, &zero), 0);
    EXPECT_EQ(interval_ym_mul_with_pointpart(nullptr, &a, &p, &out, &pout, NAN), -6117);
}

/* ---- text in ---- */

struct ErrEnv {
    ErrEnv()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
    }
    xqenv env;
};

TEST(IntervalText, YearMonthFromText)
{
    struct Case {
        const char* text;
        int32_t qua;
        int rc;
        int32_t year, month;
    };
    const int32_t ytm = W(1, 2, 6);
    // A keyword literal is read by its own qualifier and then cast to the wanted one: '19' YEAR
    // into MONTH(3) is 228, and '1-7' into YEAR rounds to 2. Signs before and inside the quotes
    // multiply, so two minuses give a positive value. Bare text is read directly by the wanted
    // qualifier; a blank after the last field ends the reading, so "1-6 abc" passes and "1-6abc"
    // does not. A month above 11 has its own code, -6171.
    const Case cases[] = {
        {"INTERVAL '1-6' YEAR TO MONTH", ytm, 0, 1, 6},
        {"interval '1-6' year to month", ytm, 0, 1, 6},
        {"  INTERVAL '1-6' YEAR(2) TO MONTH  ", ytm, 0, 1, 6},
        {"INTERVAL -'1-6' YEAR TO MONTH", ytm, 0, -1, -6},
        {"INTERVAL '-1-6' YEAR TO MONTH", ytm, 0, -1, -6},
        {"INTERVAL -'-1-6' YEAR TO MONTH", ytm, 0, 1, 6},
        {"INTERVAL '5' MONTH", ytm, 0, 0, 5},
        {"INTERVAL '18' MONTH(3)", ytm, 0, 1, 6},
        {"INTERVAL '19' YEAR", W(2, 3, 6), 0, 0, 228},
        {"INTERVAL '1-7' YEAR TO MONTH", W(0, 2, 6), 0, 2, 0},
        {"INTERVAL '100' YEAR(3)", W(0, 2, 6), -6115, 0, 0},
        {"INTERVAL '1' YEAR(0)", W(0, 2, 6), -6115, 0, 0},
        {"INTERVAL '1' YEAR(10)", W(0, 2, 6), -6115, 0, 0},
        {"INTERVAL '1-6' YEAR TO MONTH extra", ytm, -6115, 0, 0},
        {"INTERVAL '1-6'", ytm, -6115, 0, 0},
        {"INTERVAL '1-6 YEAR TO MONTH", ytm, -6115, 0, 0},
        {"INTERVAL '1 6' DAY TO HOUR", ytm, -6115, 0, 0},
        {"1-6", ytm, 0, 1, 6},
        {"-1-6", ytm, 0, -1, -6},
        {" + - - 1-6", ytm, 0, 1, 6},
        {"1-12", ytm, -6171, 0, 0},
        {"1-6 abc", ytm, 0, 1, 6},
        {"1-6abc", ytm, -6115, 0, 0},
        {"1-", ytm, 0, 1, 0},
        {"100-1", ytm, -6115, 0, 0},
        {"99999999999", W(2, 9, 6), -6115, 0, 0},
        {"", ytm, -6115, 0, 0},
        {"- ", ytm, -6115, 0, 0},
        {"5", W(3, 2, 6), -6115, 0, 0},
    };
    ErrEnv e;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ivym v{};
        // The value must come back with the wanted qualifier, not the one written in the literal.
        int rc = xq_interval_ym_from_char(&e.env, c.text, &v, (uint32_t)c.qua);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(v.year, c.year);
            EXPECT_EQ(v.month, c.month);
            EXPECT_EQ(v.qua, c.qua);
        } else {
            // The newest entry must carry the returned code and the name of the public entry
            // point, so a failure found deeper down is still reported under that name.
            ASSERT_GT(e.env.err_stk.n_ents, 0u);
            const auto& top = e.env.err_stk.ents[e.env.err_stk.n_ents - 1];
            EXPECT_EQ(top.code, rc);
            EXPECT_STREQ(top.func, "xq_interval_ym_from_char");
        }
        // Without clearing, an entry left by an earlier case could satisfy the stack checks of a
        // later one.
        xqerr_stk_clear(&e.env);
    }
}

TEST(IntervalText, DayTimeFromText)
{
    struct Case {
        const char* text;
        int32_t qua;
        int rc;
        ivdt want;
    };
    const int32_t dts = W(6, 2, 6);
    // Literals pass through two steps here too: '3661.5' SECOND(4, 1) becomes 61 minutes 1.5
    // seconds and, with no fraction digits wanted, 61:02. Bare text gives separate codes for a bad
    // hour (-6135), minute (-6136) and second (-6137). A seventh fraction digit rounds the sixth,
    // so 4.1234567 ends in 123457 and 0:59.9999995 carries to 1:00; 99:59.9999995 has no room left
    // in the minutes and gives -6126.
    const Case cases[] = {
        {"INTERVAL '1 2:3:4.5' DAY TO SECOND(3)", dts, 0, DT(1, 2, 3, 4, 500000, dts)},
        {"INTERVAL '1 2:3:4.5' DAY(2) TO SECOND(3)", dts, 0, DT(1, 2, 3, 4, 500000, dts)},
        {"INTERVAL -'1 2:3:4.5' DAY ( 2 ) TO  SECOND", dts, 0, DT(-1, -2, -3, -4, -500000, dts)},
        {"INTERVAL '1 2:3:4.5678' DAY TO SECOND(2)", dts, 0, DT(1, 2, 3, 4, 570000, dts)},
        {"INTERVAL '12:30' HOUR TO MINUTE", W(8, 2, 0), 0, DT(0, 12, 30, 0, 0, W(8, 2, 0))},
        {"INTERVAL '90' MINUTE", W(8, 2, 0), 0, DT(0, 1, 30, 0, 0, W(8, 2, 0))},
        {"INTERVAL '3661.5' SECOND(4, 1)", W(11, 3, 0), 0, DT(0, 0, 61, 2, 0, W(11, 3, 0))},
        {"INTERVAL '3661' SECOND(4)", W(12, 4, 6), 0, DT(0, 0, 0, 3661, 0, W(12, 4, 6))},
        {"INTERVAL '7' SECOND(0, 2)", W(12, 2, 6), -6115, {}},
        {"INTERVAL '2' DAY", W(7, 3, 0), 0, DT(0, 48, 0, 0, 0, W(7, 3, 0))},
        {"INTERVAL '2' DAY(0)", W(3, 2, 0), -6115, {}},
        {"INTERVAL '2' DAY TO YEAR", W(3, 2, 0), -6115, {}},
        {"INTERVAL '2 3' HOUR TO DAY", W(3, 2, 0), -6115, {}},
        {"INTERVAL '1' SECOND(2, 7)", W(12, 2, 6), -6115, {}},
        {"INTERVAL '1' SECOND(", W(12, 2, 6), -6115, {}},
        {"INTERVAL '1' SECOND(x)", W(12, 2, 6), -6115, {}},
        {"INTERVAL 'x' DAY", W(3, 2, 0), -6115, {}},
        {"1 2", W(4, 2, 0), 0, DT(1, 2, 0, 0, 0, W(4, 2, 0))},
        {"1 24", W(4, 2, 0), -6135, {}},
        {"1 2:60", W(5, 2, 0), -6136, {}},
        {"1 2:3:60", dts, -6137, {}},
        {"1000", W(3, 3, 0), -6115, {}},
        {"1000", W(3, 4, 0), 0, DT(1000, 0, 0, 0, 0, W(3, 4, 0))},
        {"4.1234567", W(12, 2, 6), 0, DT(0, 0, 0, 4, 123457, W(12, 2, 6))},
        {"4.1234564", W(12, 2, 6), 0, DT(0, 0, 0, 4, 123456, W(12, 2, 6))},
        // the sixth digit ends the fraction: what follows is not looked at
        {"4.123456x", W(12, 2, 6), 0, DT(0, 0, 0, 4, 123456, W(12, 2, 6))},
        {"4.1234567x", W(12, 2, 6), 0, DT(0, 0, 0, 4, 123457, W(12, 2, 6))},
        {"4.12345x", W(12, 2, 6), -6115, {}},
        {"0:59.9999995", W(11, 2, 6), 0, DT(0, 0, 1, 0, 0, W(11, 2, 6))},
        {"99:59.9999995", W(11, 2, 6), -6126, {}},
        {"1 30", W(8, 2, 0), 0, DT(0, 1, 30, 0, 0, W(8, 2, 0))},
        {"1:30 zz", W(8, 2, 0), 0, DT(0, 1, 30, 0, 0, W(8, 2, 0))},
        {"1:30zz", W(8, 2, 0), -6115, {}},
        {"4.5x", W(12, 2, 6), -6115, {}},
        {"-8:30", W(8, 2, 0), 0, DT(0, -8, -30, 0, 0, W(8, 2, 0))},
        {"1", W(1, 2, 0), -6115, {}},
    };
    ErrEnv e;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ivdt v{};
        int rc = xq_interval_dt_from_char(&e.env, c.text, &v, (uint32_t)c.qua);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0 && c.rc == 0) {
            EXPECT_EQ(S(v), S(c.want));
        }
        if (rc != 0) {
            // Checked for failing cases only; the return code itself was already compared above.
            ASSERT_GT(e.env.err_stk.n_ents, 0u);
            EXPECT_STREQ(e.env.err_stk.ents[e.env.err_stk.n_ents - 1].func,
                         "xq_interval_dt_from_char");
        }
        xqerr_stk_clear(&e.env);
    }
}

TEST(IntervalText, LiteralOnlyAndVariants)
{
    ivdt dt;
    // The return value tells whether the text was taken as an interval literal: 1 if so, 0 if not.
    // With the last argument 1 the single-unit DAY literal is declined while HOUR TO MINUTE is
    // accepted; with 0 a DAY literal is accepted as well, as the long literal below shows.
    EXPECT_EQ(xq_interval_cast_string(nullptr, "INTERVAL '1' DAY", W(3, 2, 0), nullptr, &dt, 1), 0);
    EXPECT_EQ(xq_interval_cast_string(nullptr, "INTERVAL '1:30' HOUR TO MINUTE", W(8, 2, 0),
                                      nullptr, &dt, 1),
              1);
    // Bare text without the INTERVAL keyword is declined, and so is a call that offers no output
    // at all.
    EXPECT_EQ(xq_interval_cast_string(nullptr, "1:30", W(8, 2, 0), nullptr, &dt, 0), 0);
    EXPECT_EQ(xq_interval_cast_string(nullptr, "INTERVAL '1' DAY", W(3, 2, 0), nullptr, nullptr, 0),
              0);
    ivym ym2;
    // With both outputs offered, the qualifier picks the one that is filled: HOUR goes to dt,
    // MONTH goes to ym2, where 2 years become 24 months.
    EXPECT_EQ(xq_interval_cast_string(nullptr, "INTERVAL '2' HOUR", W(7, 2, 0), &ym2, &dt, 0), 1);
    EXPECT_EQ(dt.hour, 2);
    EXPECT_EQ(xq_interval_cast_string(nullptr, "INTERVAL '2' YEAR", W(2, 2, 0), &ym2, &dt, 0), 1);
    EXPECT_EQ(ym2.month, 24);
    // An interval literal of three thousand characters grows the work heap.
    std::string big = "INTERVAL '" + std::string(3000, ' ') + "1' DAY";
    EXPECT_EQ(xq_interval_cast_string(nullptr, big.c_str(), W(3, 2, 0), nullptr, &dt, 0), 1);
    EXPECT_EQ(dt.day, 1);

    // HOUR TO SECOND: the bare variant reports a bad minute as invalid data.
    ivdt v;
    EXPECT_EQ(xq_dt_from_char_ex("1:60:00", &v, W(9, 2, 6)), -6115);
    int32_t sign = 1;
    EXPECT_EQ(xq_get_dt_from_str("1:60:00", W(9, 2, 6), &v, &sign), -6136);
    // The sign is an in-out argument: the -1 passed in and the minus in the text cancel out, so
    // the result is plus 2-3.
    sign = -1;
    ivym ym;
    ASSERT_EQ(xq_get_ym_from_str("-2-3", W(1, 2, 0), &ym, &sign), 0);
    EXPECT_EQ(S(ym), S(YM(2, 3, W(1, 2, 0))));
    ASSERT_EQ(xq_ym_from_char_ex("2-3", &ym, W(1, 2, 0)), 0);
    EXPECT_EQ(ym.year, 2);

    sign = 1;
    // optok returns how many characters of blanks and signs it skipped, here five, and flips the
    // sign once for each minus, so two of them leave it at 1.
    EXPECT_EQ(optok(" -+- 5", &sign), 5);
    EXPECT_EQ(sign, 1);
    int32_t n = 0;
    // The return value is the offset of the separator, and the next field starts one past it. A
    // run of blanks counts as one separator: in "12   30" the offset is 4, the last blank, and in
    // "12  :30" it is 4, the colon. Any other character gives -1. With no separator the offset is
    // the text length, and a number too large for 32 bits is held at 2147483647.
    EXPECT_EQ(separate_one_from_dtstr("12:30", &n, ':'), 2);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(separate_one_from_dtstr("12   30", &n, ':'), 4);
    EXPECT_EQ(separate_one_from_dtstr("12  :30", &n, ':'), 4);
    EXPECT_EQ(separate_one_from_dtstr("12x", &n, ':'), -1);
    EXPECT_EQ(separate_one_from_dtstr("99999999999", &n, ':'), 11);
    EXPECT_EQ(n, 2147483647);
    int32_t f = 0, seventh = -1;
    // Digits are scaled to microseconds, so three digits 1, 2, 3 give 123000, with the blank
    // between them passed over.
    EXPECT_EQ(separate_fraction_from_dtstr("12 3", &f, '\0', &seventh), 3);
    EXPECT_EQ(f, 123000);
    // Reading stops after six digits and hands the seventh back separately, so that the caller can
    // round with it. A non-digit within the first six fails, while one in seventh place just
    // leaves seventh at 0.
    EXPECT_EQ(separate_fraction_from_dtstr("1234567x", &f, '\0', &seventh), 6);
    EXPECT_EQ(seventh, 7);
    EXPECT_EQ(separate_fraction_from_dtstr("1x", &f, '\0', &seventh), -1);
    EXPECT_EQ(separate_fraction_from_dtstr("123456x", &f, '\0', &seventh), 6);
    EXPECT_EQ(f, 123456);
    EXPECT_EQ(seventh, 0);
}

/* ---- text out ---- */

TEST(IntervalText, Styles)
{
    struct Case {
        ivdt v;
        uint32_t qua;
        const char* literal;
        const char* ora_fmt;
        const char* oracle;
    };
    // A qualifier argument of 0 means the value's own; otherwise the argument wins, as in the row
    // whose value has qualifier 0. The first style puts the minus before the quote, the second
    // inside it, and the third pads fields and always writes a sign. That sign must appear even
    // when the whole seconds are 0, as in -0.5. Surplus fraction digits are cut, so 4.123456
    // prints as 4.123. INT32_MIN has no positive 32-bit counterpart, so its magnitude needs a
    // wider type.
    const Case cases[] = {
        {DT(1, 2, 3, 4, 500000, W(6, 2, 6)), 0, "INTERVAL '1 2:3:4.500000' DAY(2) TO SECOND(6)",
         "INTERVAL '1 2:3:4.500000' DAY(2) TO SECOND(6)", "+01 02:03:04.500000"},
        {DT(-1, -2, -3, -4, -500000, W(6, 2, 6)), 0,
         "INTERVAL -'1 2:3:4.500000' DAY(2) TO SECOND(6)",
         "INTERVAL '-1 2:3:4.500000' DAY(2) TO SECOND(6)", "-01 02:03:04.500000"},
        {DT(0, 0, 0, 0, -500000, W(12, 2, 6)), 0, "INTERVAL -'0.500000' SECOND(2, 6)",
         "INTERVAL '-0.500000' SECOND(2, 6)", "-00.500000"},
        {DT(0, 0, 0, 4, 123456, W(12, 2, 3)), 0, "INTERVAL '4.123' SECOND(2, 3)",
         "INTERVAL '4.123' SECOND(2, 3)", "+04.123"},
        {DT(0, 0, 0, 4, 123456, 0), W(12, 2, 0), "INTERVAL '4' SECOND(2, 0)",
         "INTERVAL '4' SECOND(2, 0)", "+04"},
        {DT(3, 4, 0, 0, 0, W(4, 3, 0)), 0, "INTERVAL '3 4' DAY(3) TO HOUR",
         "INTERVAL '3 4' DAY(3) TO HOUR", "+003 04"},
        {DT(0, 7, 5, 0, 0, W(8, 2, 0)), 0, "INTERVAL '7:5' HOUR(2) TO MINUTE",
         "INTERVAL '7:5' HOUR(2) TO MINUTE", "+07:05"},
        {DT(0, 0, 75, 0, 0, W(10, 3, 0)), 0, "INTERVAL '75' MINUTE(3)", "INTERVAL '75' MINUTE(3)",
         "+075"},
        {DT(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, W(6, 15, 15)), 0,
         "INTERVAL -'2147483648 2147483648:2147483648:2147483648.214748' DAY(15) TO SECOND(15)",
         "INTERVAL '-2147483648 2147483648:2147483648:2147483648.214748' DAY(15) TO SECOND(15)",
         "-000002147483648 2147483648:2147483648:2147483648.214748"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // One buffer of XQ_INTERVAL_TEXT_MAX bytes must hold the longest text of each style, which
        // the INT32_MIN row with precision 15 stretches.
        char buf[XQ_INTERVAL_TEXT_MAX];
        EXPECT_EQ(xq_interval_dt_to_char(&c.v, buf, c.qua), 1);
        EXPECT_STREQ(buf, c.literal);
        EXPECT_EQ(xq_interval_dt_to_char_ora_fmt(&c.v, buf, c.qua), 1);
        EXPECT_STREQ(buf, c.ora_fmt);
        EXPECT_EQ(xq_interval_dt_to_char_oracle(&c.v, buf, c.qua), 1);
        EXPECT_STREQ(buf, c.oracle);
    }
    char buf[XQ_INTERVAL_TEXT_MAX];
    ivym ym = YM(-1, -6, W(1, 2, 0));
    xq_interval_ym_to_char(&ym, buf, 0);
    EXPECT_STREQ(buf, "INTERVAL -'1-6' YEAR(2) TO MONTH");
    xq_interval_ym_to_char_ora_fmt(&ym, buf, 0);
    EXPECT_STREQ(buf, "INTERVAL '-1-6' YEAR(2) TO MONTH");
    ym = YM(0, 7, W(2, 3, 0));
    xq_interval_ym_to_char(&ym, buf, 0);
    EXPECT_STREQ(buf, "INTERVAL '7' MONTH(3)");

    struct Name {
        uint32_t qua;
        const char* text;
    };
    for (Name n :
         {Name{(uint32_t)W(0, 4, 6), "INTERVAL YEAR(4)"},
          Name{(uint32_t)W(1, 2, 6), "INTERVAL YEAR(2) TO MONTH"},
          Name{(uint32_t)W(6, 2, 6), "INTERVAL DAY(2) TO SECOND(6)"},
          Name{(uint32_t)W(9, 3, 1), "INTERVAL HOUR(3) TO SECOND(1)"},
          Name{(uint32_t)W(11, 3, 1), "INTERVAL MINUTE(3) TO SECOND(1)"},
          Name{(uint32_t)W(12, 2, 6), "INTERVAL SECOND(2, 6)"}, Name{(uint32_t)W(13, 2, 6), ""}}) {
        // Starts as "x" so that the unknown qualifier 13 has to write an empty string; leaving the
        // buffer alone would fail.
        char name[64] = "x";
        interval_ntype_to_name(n.qua, name);
        EXPECT_STREQ(name, n.text);
    }
}

/* Random normalised intervals of every qualifier: each style's text reads back to
 * the same value by the same qualifier. */
TEST(IntervalText, RoundTripEveryQualifier)
{
    // A fixed seed makes a failure repeatable. The remainder is used because the C++ standard
    // fixes the output of mt19937 but not that of its distributions, so each platform draws the
    // same values. pick(hi) includes hi.
    std::mt19937 rng(20240305);
    auto pick = [&rng](int64_t hi) { return (int32_t)(rng() % (uint64_t)(hi + 1)); };
    char buf[XQ_INTERVAL_TEXT_MAX];
    for (int32_t q = IV_YEAR; q <= IV_SECOND; q++) {
        for (int i = 0; i < 300; i++) {
            int32_t lead = 1 + pick(8), frac = pick(6);
            uint32_t w = (uint32_t)W(q, lead, frac);
            int32_t sign = (rng() & 1) ? -1 : 1;
            // The leading field is drawn up to the limit for its precision, since a larger one
            // would be refused when read back.
            int32_t top = pick(max_lead[lead]);
            if (q <= IV_MONTH) {
                ivym v = {0, 0, (int32_t)w};
                if (q == IV_MONTH) {
                    v.month = sign * top;
                } else {
                    v.year = sign * top;
                }
                // Month is the trailing field here and must stay within 0 to 11. It takes the same
                // sign as the year, because the text has room for one sign only.
                if (q == IV_YEAR_TO_MONTH) {
                    v.month = sign * pick(11);
                }
                for (auto style : {xq_interval_ym_to_char, xq_interval_ym_to_char_ora_fmt}) {
                    style(&v, buf, 0);
                    SCOPED_TRACE(buf);
                    ivym back{};
                    ASSERT_EQ(xq_interval_ym_from_char(nullptr, buf, &back, w), 0);
                    EXPECT_EQ(S(back), S(v));
                }
                continue;
            }
            int32_t f[5] = {0, 0, 0, 0, 0};
            // Indexes of the first and last field for each qualifier from DAY to SECOND, with 0
            // day, 1 hour, 2 minute, 3 second and 4 fraction. HOUR TO SECOND is entry 6 and covers
            // 1 to 4. A qualifier that ends in seconds ends at 4, so its fraction is filled too.
            // The lookup needs the codes from IV_DAY on to be consecutive.
            static const int kFirst[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
            static const int kLast[] = {0, 1, 2, 4, 1, 2, 4, 2, 4, 4};
            int first = kFirst[q - IV_DAY], last = kLast[q - IV_DAY];
            static const int32_t kMax[5] = {0, 23, 59, 59, 999999};
            for (int k = first; k <= last; k++) {
                // Only the leading field may exceed its clock range, so 75 minutes is fine under
                // MINUTE but not under HOUR TO MINUTE.
                f[k] = k == first ? top : pick(kMax[k]);
            }
            // The text prints only frac digits, so lower digits are cleared first or the value
            // could not come back equal. With frac 2 the unit is 10000 and 123456 becomes 120000;
            // with frac 0 the whole fraction becomes 0.
            if (last == 4) {
                int32_t unit = 1;
                for (int k = frac; k < 6; k++) {
                    unit *= 10;
                }
                f[4] -= f[4] % unit;
            }
            ivdt v = {sign * f[0], sign * f[1], sign * f[2], sign * f[3], sign * f[4], (int32_t)w};
            for (auto style : {xq_interval_dt_to_char, xq_interval_dt_to_char_ora_fmt,
                               xq_interval_dt_to_char_oracle}) {
                style(&v, buf, 0);
                SCOPED_TRACE(buf);
                ivdt back{};
                // The first two styles come back through the literal parser and the third, which
                // has no keyword, through the bare text parser. Both work without an environment.
                ASSERT_EQ(xq_interval_dt_from_char(nullptr, buf, &back, w), 0);
                EXPECT_EQ(S(back), S(v));
            }
        }
    }
}

/* ---- differences ---- */

class SessionZone {
public:
    explicit SessionZone(int16_t process_zone) : old_(global_calc_var.time_zone)
    {
        global_calc_var.time_zone = process_zone;
    }
    ~SessionZone() { global_calc_var.time_zone = old_; }
    SessionZone(const SessionZone&) = delete;
    SessionZone& operator=(const SessionZone&) = delete;

private:
    int16_t old_;
};

TEST(IntervalDiff, YearMonth)
{
    struct Case {
        xqtime a, b;
        int32_t qua;
        int rc;
        int32_t year, month;
    };
    // Only completed months count: from January 31 to March 1 is one month, since day 1 has not
    // reached day 31. For YEAR the calendar position matters too: January to July of one year
    // gives 1, while July to the next January, also six months, gives 0.
    const Case cases[] = {
        {V(2020, 3, 1), V(2020, 1, 31), W(2, 2, 0), 0, 0, 1},
        {V(2020, 3, 1), V(2020, 1, 31), W(1, 2, 0), 0, 0, 1},
        {V(2019, 7, 1), V(2019, 1, 1), W(0, 2, 0), 0, 1, 0},
        {V(2020, 1, 1), V(2019, 7, 1), W(0, 2, 0), 0, 0, 0},
        {V(2019, 1, 1), V(2021, 4, 1), W(1, 2, 0), 0, -2, -3},
        {V(2020, 1, 1), V(2019, 7, 1), W(13, 2, 0), -6115, 0, 0},
        {V(2020, 1, 1), V(2019, 7, 1), W(3, 2, 0), -6115, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.a) + " - " + Str(c.b));
        // Filled with sevens so that the refused qualifiers prove that year and month are set to 0
        // on failure.
        ivym out = {7, 7, 7};
        EXPECT_EQ(
            datetime_sub_datetime_into_interval_ym(nullptr, &c.a, &c.b, &out, (uint32_t)c.qua),
            c.rc);
        EXPECT_EQ(out.year, c.year);
        EXPECT_EQ(out.month, c.month);
    }
}

TEST(IntervalDiff, DayTime)
{
    struct Case {
        xqtime a, b;
        int32_t qua;
        int rc;
        ivdt want;
    };
    // The last argument of V used here is nanoseconds and the result holds microseconds. With
    // precision 0, a fraction of half a second or more rounds up and can carry, as 23:59:59.7
    // becomes 1 day, but a smaller one stays in the field: 0.4 gives 400000. DAY TO HOUR rounds 2
    // days 5:30 to 2 days 6 hours. Almost ten thousand years is more than five billion minutes,
    // too many for MINUTE(9).
    const Case cases[] = {
        {V(2020, 4, 10), V(2020, 1, 1), W(6, 2, 6), -6117, DT(0, 0, 0, 0, 0, 0)},
        {V(2020, 4, 10), V(2020, 1, 1), W(6, 3, 6), 0, DT(100, 0, 0, 0, 0, W(6, 3, 6))},
        {V(2020, 1, 1, 10, 0, 0, 600000000), V(2020, 1, 1, 10), W(12, 2, 0), 0,
         DT(0, 0, 0, 1, 0, W(12, 2, 0))},
        {V(2020, 1, 1, 10, 0, 0, 400000000), V(2020, 1, 1, 10), W(12, 2, 0), 0,
         DT(0, 0, 0, 0, 400000, W(12, 2, 0))},
        {V(2020, 1, 1, 10, 0, 0, 600000000), V(2020, 1, 1, 10), W(12, 2, 6), 0,
         DT(0, 0, 0, 0, 600000, W(12, 2, 6))},
        {V(2020, 1, 2), V(2020, 1, 1, 23, 59, 59, 700000000), W(6, 2, 0), 0,
         DT(0, 0, 0, 0, 300000, W(6, 2, 0))},
        {V(2020, 1, 2), V(2020, 1, 1, 23, 59, 59, 300000000), W(6, 2, 0), 0,
         DT(0, 0, 0, 1, 0, W(6, 2, 0))},
        {V(2020, 1, 1, 23, 59, 59, 700000000), V(2020, 1, 1), W(6, 2, 0), 0,
         DT(1, 0, 0, 0, 0, W(6, 2, 0))},
        {V(2020, 1, 1), V(2020, 1, 1, 23, 59, 59, 700000000), W(9, 2, 0), 0,
         DT(0, -24, 0, 0, 0, W(9, 2, 0))},
        {V(2020, 1, 3, 5, 30), V(2020, 1, 1), W(4, 2, 0), 0, DT(2, 6, 0, 0, 0, W(4, 2, 0))},
        {V(2020, 1, 3, 5, 30), V(2020, 1, 1), W(5, 2, 0), 0, DT(2, 5, 30, 0, 0, W(5, 2, 0))},
        {V(2020, 1, 3, 5, 30), V(2020, 1, 1), W(8, 2, 0), 0, DT(0, 53, 30, 0, 0, W(8, 2, 0))},
        {V(2020, 1, 3, 5, 30), V(2020, 1, 1), W(10, 4, 0), 0, DT(0, 0, 3210, 0, 0, W(10, 4, 0))},
        {V(2020, 1, 1, 0, 1, 1, 500000), V(2020, 1, 1), W(11, 2, 6), 0,
         DT(0, 0, 1, 1, 500, W(11, 2, 6))},
        {V(9999, 1, 1), V(1, 1, 1), W(10, 9, 0), -6117, DT(0, 0, 0, 0, 0, 0)},
        {V(9999, 1, 1), V(1, 1, 1), W(12, 9, 0), -6117, DT(0, 0, 0, 0, 0, 0)},
        {V(2020, 1, 1), V(2020, 1, 1), W(13, 2, 0), -6115, DT(0, 0, 0, 0, 0, 0)},
        {V(2020, 1, 1), V(2020, 1, 1), W(1, 2, 0), -6115, DT(0, 0, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.a) + " - " + Str(c.b) + " q " + std::to_string(c.qua));
        // Starts as sevens so that the failing rows show the whole result, qualifier included,
        // being cleared.
        ivdt out = DT(7, 7, 7, 7, 7, 7);
        EXPECT_EQ(
            datetime_sub_datetime_into_interval_dt(nullptr, &c.a, &c.b, &out, (uint32_t)c.qua),
            c.rc);
        EXPECT_EQ(S(out), S(c.want));
    }
    // This variant takes its qualifier from out. Only the fraction precision matters on the way
    // in; the result is DAY(9) TO SECOND. With precision 0 the 0.7 seconds become 1.
    ivdt out = DT(0, 0, 0, 0, 0, W(0, 0, 0));
    xqtime a = V(2020, 1, 2), b = V(2020, 1, 1, 23, 59, 59, 300000000);
    ASSERT_EQ(datetime_sub_datetime_into_ivdt(nullptr, &a, &b, &out), 0);
    EXPECT_EQ(S(out), S(DT(0, 0, 0, 1, 0, W(6, 9, 0))));
    // The first call stored its result qualifier in out, so the wanted fraction precision has to
    // be set again.
    out.qua = W(0, 0, 6);
    ASSERT_EQ(datetime_sub_datetime_into_ivdt(nullptr, &a, &b, &out), 0);
    EXPECT_EQ(out.fraction, 700000);
}

TEST(IntervalDiff, ZonesAndSessionZone)
{
    // With no process zone set, the fallback is 480 minutes, which is +08:00. The rows below that
    // have a value without a zone depend on it.
    SessionZone unset(XQTIME_NO_ZONE);
    EXPECT_EQ(xqtime_get_timezone(nullptr), 480);
    const int32_t dts = W(6, 2, 6);
    struct Case {
        xqtime a, b;
        bool time_tz;
        int32_t qua;
        ivdt want;
    };
    // Date-times are compared as instants, so 10:00 at +08:00 minus 02:00 at UTC is zero. For
    // times, each side is reduced to its UTC time of day and the date shift is dropped: 01:00 at
    // +08:00 is 17:00, and 23:00 at -05:00 is 04:00. Zones are in minutes and may be as far apart
    // as -720 and 840: 23:30 and 00:30 become 11:30 and 10:30, one hour apart.
    const Case cases[] = {
        {V(2020, 1, 1, 10, 0, 0, 0, 480), V(2020, 1, 1, 2, 0, 0, 0, 0), false, dts,
         DT(0, 0, 0, 0, 0, dts)},
        {V(2020, 1, 1, 10), V(2020, 1, 1, 2), false, dts, DT(0, 8, 0, 0, 0, dts)},
        // a value without zone counts at +08:00
        {V(2020, 1, 1, 10), V(2020, 1, 1, 2, 0, 0, 0, 0), false, dts, DT(0, 0, 0, 0, 0, dts)},
        {V(1900, 1, 1, 1, 0, 0, 0, 480), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(7, 2, 0),
         DT(0, 17, 0, 0, 0, W(7, 2, 0))},
        {V(1900, 1, 1, 9, 40, 0, 0, 570), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(10, 2, 0),
         DT(0, 0, 10, 0, 0, W(10, 2, 0))},
        {V(1900, 1, 1, 1), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(7, 2, 0),
         DT(0, 17, 0, 0, 0, W(7, 2, 0))},
        // west of UTC the UTC time of day may fall on the next day; it counts on its own
        {V(1900, 1, 1, 23, 0, 0, 0, -300), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(7, 2, 0),
         DT(0, 4, 0, 0, 0, W(7, 2, 0))},
        {V(1900, 1, 1, 20, 0, 0, 0, -300), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(7, 2, 0),
         DT(0, 1, 0, 0, 0, W(7, 2, 0))},
        {V(1900, 1, 1, 19, 0, 0, 0, -300), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(7, 2, 0),
         DT(0, 0, 0, 0, 0, W(7, 2, 0))},
        {V(1900, 1, 1, 18, 59, 0, 0, -300), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(8, 2, 0),
         DT(0, 23, 59, 0, 0, W(8, 2, 0))},
        {V(1900, 1, 1, 0, 0, 0, 0, 0), V(1900, 1, 1, 23, 0, 0, 0, -300), true, W(7, 2, 0),
         DT(0, -4, 0, 0, 0, W(7, 2, 0))},
        {V(1900, 1, 1, 23, 30, 0, 0, -720), V(1900, 1, 1, 0, 30, 0, 0, 840), true, W(8, 2, 0),
         DT(0, 1, 0, 0, 0, W(8, 2, 0))},
        // east of UTC, just past midnight
        {V(1900, 1, 1, 0, 30, 0, 0, 60), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(8, 2, 0),
         DT(0, 23, 30, 0, 0, W(8, 2, 0))},
        {V(1900, 1, 1, 1, 0, 0, 0, 60), V(1900, 1, 1, 0, 0, 0, 0, 0), true, W(7, 2, 0),
         DT(0, 0, 0, 0, 0, W(7, 2, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.a) + " - " + Str(c.b));
        ivdt out;
        // time_tz selects the time-only function; the date in those rows is just a placeholder,
        // the same on both sides.
        int rc = c.time_tz
                     ? time_sub_time_into_interval_dttz(nullptr, &c.a, &c.b, &out, (uint32_t)c.qua)
                     : datetime_sub_datetime_into_interval_dttz(nullptr, &c.a, &c.b, &out,
                                                                (uint32_t)c.qua);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(S(out), S(c.want));
    }
    ivdt out;
    xqtime a = V(2020, 1, 1), b = V(2020, 1, 1);
    EXPECT_EQ(time_sub_time_into_interval_dttz(nullptr, &a, &b, &out, W(13, 2, 0)), -6115);

    // The process zone, then a session's zone.
    SessionZone set(60);
    EXPECT_EQ(xqtime_get_timezone(nullptr), 60);
    xqenv env;
    xqenv_init(&env);
    // The session zone of -300 takes precedence over the process zone of 60, which still applies
    // when no environment is passed.
    sess4 sess{};
    sess.time_zone = -300;
    xqenv_attr_set_ex(&env, XQENV_ATTR_SESS, &sess);
    EXPECT_EQ(xqtime_get_timezone(&env), -300);
    // A value with its own zone reports that zone, whatever the process zone says.
    xqtime z = V(2020, 1, 1, 0, 0, 0, 0, 120);
    EXPECT_EQ(xqtime_get_tz(&z), 120);
}

}  // namespace
