/* Day numbers and the date arithmetic built on them. */
#include <gtest/gtest.h>

#include <chrono>
#include <string.h>

#include "xqtime_test_util.h"

using xqt_test::ModeGuard;
using xqt_test::Str;
using xqt_test::V;

namespace {

// Day 1 is 0000-01-01, so the last day of year -1 is 0 and earlier dates are negative. The modes
// differ in year 0: it has 366 days in mode 0, which puts March 1 at 61, and 365 in mode 4, which
// puts it at 60. In mode 0 the numbers of 1582-10-04 and 1582-10-15 differ by 11, although the
// dates follow each other in that calendar.
TEST(XqtimeDays, DayNumberAnchors)
{
    struct Case {
        int32_t mode, y, m, d, n;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1},
        {0, 0, 3, 1, 61},
        {4, 0, 3, 1, 60},
        {0, 1582, 10, 15, 578114},
        {0, 1582, 10, 4, 578103},
        {0, 9999, 12, 31, 3652437},
        {3, 9999, 12, 31, 3652425},
        {0, -4712, 1, 1, -1721056},
        {0, 0, 12, 31, 366},
        {4, 0, 12, 31, 365},
        {0, -1, 12, 31, 0},
        {0, -1, 1, 1, -364},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.y) + "-" +
                     std::to_string(c.m) + "-" + std::to_string(c.d));
        EXPECT_EQ(xqtime_calc_n_days_from_zero(c.mode, c.y, c.m, c.d), c.n);
        int32_t y, m, d;
        ASSERT_EQ(xqtime_get_date_by_ndays_from_zero_by_comp_mode(c.mode, c.n, &y, &m, &d), 0);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    // A month or day out of range gives 0, which is also the valid number of -0001-12-31 in mode
    // 0, so a caller can't tell the two apart by the result.
    EXPECT_EQ(xqtime_calc_n_days_from_zero(0, 2020, 13, 1), 0);
    EXPECT_EQ(xqtime_calc_n_days_from_zero(0, 2020, 1, 32), 0);
    EXPECT_EQ(xqtime_calc_n_days_from_zero(0, 2020, 0, 1), 0);

    // These are the first numbers outside the accepted range at both ends, and the extremes of the
    // type. On failure the outputs are overwritten with 99, so the caller's old values do not
    // survive. The loop below takes the last accepted numbers.
    for (int32_t n : {-1721059, 3652438, INT32_MIN, INT32_MAX}) {
        int32_t y = 1, m = 1, d = 1;
        EXPECT_EQ(xqtime_get_date_by_ndays_from_zero_by_comp_mode(0, n, &y, &m, &d), -6112) << n;
        EXPECT_EQ(y, 99);
        EXPECT_EQ(m, 99);
        EXPECT_EQ(d, 99);
    }
    for (int32_t n : {-1721058, 3652437}) {
        int32_t y, m, d;
        EXPECT_EQ(xqtime_get_date_by_ndays_from_zero_by_comp_mode(0, n, &y, &m, &d), 0) << n;
    }
}

/* Every valid date of the value range to its day number and back; the numbers are
 * consecutive (the ten 1582 gap dates keep their own numbers in the switch modes). */
TEST(XqtimeDays, FullRangeRoundTrip)
{
    for (int32_t mode : {0, 3, 4}) {
        SCOPED_TRACE(mode);
        // Starting one below the first date lets the check for consecutive numbers hold for that
        // date too.
        int32_t prev = xqtime_calc_n_days_from_zero(mode, -4712, 1, 1) - 1;
        int failures = 0;
        for (int32_t y = -4712; y <= 9999 && failures < 5; y++) {
            for (int32_t m = 1; m <= 12; m++) {
                // The length of February depends on the mode, as 1500 has a February 29 in the
                // switch modes but not in mode 3. The other months come from a table indexed from
                // 1.
                int32_t len =
                    m == 2 ? xqtime_get_february_days_by_year(mode, y) : global_day_by_month[m];
                for (int32_t d = 1; d <= len; d++) {
                    int32_t n = xqtime_calc_n_days_from_zero(mode, y, m, d);
                    int32_t ry = 0, rm = 0, rd = 0;
                    int rc =
                        xqtime_get_date_by_ndays_from_zero_by_comp_mode(mode, n, &ry, &rm, &rd);
                    if (n != prev + 1 || rc != 0 || ry != y || rm != m || rd != d) {
                        ADD_FAILURE() << y << "-" << m << "-" << d << " n=" << n << " prev=" << prev
                                      << " back " << ry << "-" << rm << "-" << rd;
                        failures++;
                    }
                    // Taking over n even after a mismatch keeps one wrong number from making all
                    // the following days fail as well.
                    prev = n;
                }
            }
        }
    }
}

/* Years 1..9999 in the proleptic Gregorian modes against the C++ calendar. */
TEST(XqtimeDays, ProlepticModesMatchChrono)
{
    using namespace std::chrono;
    for (int32_t mode : {3, 4, 7}) {
        SCOPED_TRACE(mode);
        // The week functions below take no mode argument, so the process mode has to be the one
        // under test.
        ModeGuard guard(mode);
        // The two calendars count from different origins, so distances from 0001-01-01 are
        // compared instead of the raw day numbers.
        const sys_days base = sys_days{year{1} / January / 1};
        const int32_t base_n = xqtime_calc_n_days_from_zero(mode, 1, 1, 1);
        int failures = 0;
        for (sys_days sd = base; sd <= sys_days{year{9999} / December / 31} && failures < 5;
             sd += days{1}) {
            year_month_day ymd{sd};
            int32_t y = (int)ymd.year(), m = (unsigned)ymd.month(), d = (unsigned)ymd.day();
            xqtime v = V(y, m, d);
            int32_t n = xqtime_calc_n_days_from_zero(mode, y, m, d);
            int32_t wd = xqtime_day_of_week_by_comp_mode(mode, &v);
            bool ok = n - base_n == (sd - base).count() && wd == (int32_t)weekday{sd}.c_encoding();
            /* 1582-12-31, 1583-01-01 and 1583-01-02 have week 53 in every mode. */
            bool fixed53 = (y == 1582 && m == 12 && d == 31) || (y == 1583 && m == 1 && d <= 2);
            if (y >= 2 && !fixed53) {
                /* ISO week: the week of the Thursday of the date's Monday-based week.
                 * Year 1 is left out: its previous year 0 falls back to the Julian count. */
                sys_days thu = sd + days{3 - (int)((weekday{sd}.c_encoding() + 6) % 7)};
                year_month_day t{thu};
                int32_t iso_year = (int)t.year();
                // Whole weeks between January 1 of the Thursday's year and that Thursday, plus
                // one. For Friday 2021-01-01 the Thursday is 2020-12-31, which lies 365 days after
                // 2020-01-01: 365 / 7 + 1 = 53, in week year 2020.
                int32_t iso_week = (int)((thu - sys_days{t.year() / January / 1}).count() / 7 + 1);
                ok = ok && xqtime_week(nullptr, &v) == iso_week &&
                     xqtime_week_year(nullptr, &v) == iso_year &&
                     xqtime_get_week_mysql(nullptr, &v, 3) == iso_week;
            }
            if (!ok) {
                ADD_FAILURE() << Str(v) << " n=" << n << " wd=" << wd
                              << " week=" << xqtime_week(nullptr, &v)
                              << " wyear=" << xqtime_week_year(nullptr, &v);
                failures++;
            }
        }
    }
}

TEST(XqtimeDays, DayDifference)
{
    struct Case {
        int32_t mode;
        xqtime a, b;
        int32_t diff, raw;
    };
    // The difference is first minus second, with the ten gap days taken out when the pair spans
    // the switch in mode 0: 578114 - 578103 - 10 = 1. The gap date 1582-10-10 is moved to 10-15
    // for diff, which gives 14 - 10 = 4 days from 10-01, while raw leaves it in place and gives 9.
    // The century from 1500 to 1600 has 36525 Julian days, less ten.
    const Case cases[] = {
        {0, V(1582, 10, 15), V(1582, 10, 4), 1, 1},
        {3, V(1582, 10, 15), V(1582, 10, 4), 11, 11},
        {0, V(1582, 10, 4), V(1582, 10, 15), -1, -1},
        {0, V(1582, 10, 10), V(1582, 10, 1), 4, 9},
        {0, V(1582, 10, 1), V(1582, 10, 10), -4, -9},
        {0, V(1600, 1, 1), V(1500, 1, 1), 36515, 36515},
        {0, V(2021, 3, 1), V(2020, 3, 1), 365, 365},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.a) + " - " + Str(c.b));
        ModeGuard guard(c.mode);
        xqtime a = c.a, b = c.b;
        EXPECT_EQ(xqtime_diff_day(nullptr, &a, &b), c.diff);
        EXPECT_EQ(xqtime_diff_day_without_glgl_adjust(nullptr, &a, &b), c.raw);
        /* The gap move happens on copies. */
        EXPECT_EQ(memcmp(&a, &c.a, sizeof a), 0);
        EXPECT_EQ(memcmp(&b, &c.b, sizeof b), 0);
    }
    xqtime a = V(2020, 1, 2, 12), b = V(2020, 1, 1, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(xqtime_diff_day_double_low(0, &a, &b), 1.5);
    a = V(2020, 1, 1, 0, 0, 0, 432000000);
    EXPECT_NEAR(xqtime_diff_day_double_low(0, &a, &b), 0.432 / 86400.0, 1e-15);

    xqtime s = V(1582, 10, 1), e = V(1582, 10, 20);
    int32_t kind = -1;
    // The result says whether the pair lies on both sides of the switch, and kind gives the
    // direction: 1 when the first value is the earlier one, 2 when it is the later one, 0 when no
    // adjustment is needed.
    EXPECT_EQ(xqtime_glgl_need_adjust_for_diff(&s, &e, &kind), 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(xqtime_glgl_need_adjust_for_diff(&e, &s, &kind), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(xqtime_glgl_need_adjust_for_diff(&e, &e, &kind), 0);
    EXPECT_EQ(kind, 0);
}

TEST(XqtimeDays, DateAddByUnit)
{
    struct Case {
        int32_t mode;
        xqtime in;
        int32_t unit;
        int64_t amount;
        int rc;
        xqtime want;
    };
    // A month step clips the day to the length of the target month, and a result inside the 1582
    // gap moves to 10-15 in mode 0. Overflow is caught after scaling: 800000000 quarters are
    // 2400000000 months, too many for 32 bits, hence -6133. One day past 9999-12-31 is -6112 in
    // mode 0, where day number 3652438 is out of range, but -6132 in mode 3. Unit 12 succeeds
    // without changing the value, and the zone is kept while the wall time moves.
    const Case cases[] = {
        {0, V(2020, 1, 31), 2, 1, 0, V(2020, 2, 29)},
        {0, V(2020, 1, 31), 8, 1, 0, V(2020, 4, 30)},
        {0, V(2020, 2, 29), 1, 1, 0, V(2021, 2, 28)},
        {0, V(2020, 2, 29), 1, 4, 0, V(2024, 2, 29)},
        {0, V(2020, 1, 1, 23, 30), 5, 45, 0, V(2020, 1, 2, 0, 15)},
        {0, V(2020, 1, 1), 7, -1, 0, V(2019, 12, 31, 23, 59, 59, 999000000)},
        {0, V(2020, 1, 1), 14, -1, 0, V(2019, 12, 31, 23, 59, 59, 999999000)},
        {0, V(2020, 1, 1, 0, 0, 0, 999999000), 14, 1, 0, V(2020, 1, 1, 0, 0, 1)},
        {0, V(2020, 1, 1), 6, 86400 * 2 + 61, 0, V(2020, 1, 3, 0, 1, 1)},
        {0, V(2020, 1, 1), 4, -25, 0, V(2019, 12, 30, 23)},
        {0, V(2020, 1, 1), 10, 2, 0, V(2020, 1, 15)},
        {0, V(2020, 1, 1), 3, 366, 0, V(2021, 1, 1)},
        {0, V(2020, 1, 1), 9, -1, 0, V(2019, 12, 31)},
        {0, V(2020, 1, 1), 11, 1, 0, V(2020, 1, 2)},
        {0, V(2020, 3, 31), 2, -1, 0, V(2020, 2, 29)},
        {0, V(2020, 1, 15), 2, -13, 0, V(2018, 12, 15)},
        {0, V(1582, 9, 10), 2, 1, 0, V(1582, 10, 15)},
        {3, V(1582, 9, 10), 2, 1, 0, V(1582, 10, 10)},
        {0, V(1582, 10, 4), 3, 1, 0, V(1582, 10, 15)},
        {3, V(1582, 10, 4), 3, 1, 0, V(1582, 10, 5)},
        {0, V(9999, 12, 31), 3, 1, -6112, V(9999, 12, 31)},
        {3, V(9999, 12, 31), 3, 1, -6132, V(9999, 12, 31)},
        {0, V(9999, 1, 1), 1, 1, -6132, V(9999, 1, 1)},
        {0, V(-4712, 1, 1), 1, -1, -6132, V(-4712, 1, 1)},
        {0, V(2020, 1, 1), 1, (int64_t)INT32_MAX + 1, -6132, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 2, (int64_t)INT32_MAX + 1, -6133, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 8, 800000000, -6133, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 3, (int64_t)INT32_MAX + 1, -6134, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 4, (int64_t)INT32_MAX * 24 + 48, -6134, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 3, 6000000, -6112, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 10, 400000000, -6118, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 10, INT64_MIN, -6118, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 8, INT64_MAX, -6133, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 6, INT64_MAX, -6134, V(2020, 1, 1)},
        {0, V(2020, 1, 1), 14, INT64_MIN, -6134, V(2020, 1, 1)},
        {0, V(2020, 1, 1, 1, 2, 3, 4, 60), 12, 5, 0, V(2020, 1, 1, 1, 2, 3, 4, 60)},
        {0, V(2020, 1, 1, 1, 2, 3, 4, 60), 5, 0, 0, V(2020, 1, 1, 1, 2, 3, 4, 60)},
        {0, V(2020, 6, 1, 10, 0, 0, 0, -300), 4, 20, 0, V(2020, 6, 2, 6, 0, 0, 0, -300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + Str(c.in) + " unit " + std::to_string(c.unit) +
                     " + " + std::to_string(c.amount));
        ModeGuard guard(c.mode);
        // The output starts as the input, so the rows with an error code also prove that a failed
        // call leaves it untouched.
        xqtime out = c.in;
        EXPECT_EQ(xqtime_add_by_fmt(nullptr, &c.in, c.unit, c.amount, &out), c.rc);
        EXPECT_EQ(Str(out), Str(c.want));
    }
}

TEST(XqtimeDays, AddNumbersAndIntervals)
{
    ModeGuard guard(0);
    xqtime out;
    // The start value is midnight at +02:00, so 1.5 days lead to 12:00 on the next day and -0.25
    // to 18:00 on the day before. The fraction of a day becomes time and the zone stays.
    const xqtime noon = V(2020, 1, 1, 0, 0, 0, 0, 120);
    ASSERT_EQ(datetime_add_number(nullptr, &noon, &out, 1.5), 0);
    EXPECT_EQ(Str(out), Str(V(2020, 1, 2, 12, 0, 0, 0, 120)));
    ASSERT_EQ(datetime_add_number(nullptr, &noon, &out, -0.25), 0);
    EXPECT_EQ(Str(out), Str(V(2019, 12, 31, 18, 0, 0, 0, 120)));
    ASSERT_EQ(datetime_sub_number(nullptr, &noon, &out, 0.25), 0);
    EXPECT_EQ(Str(out), Str(V(2019, 12, 31, 18, 0, 0, 0, 120)));
    ASSERT_EQ(datetime_sub_number(nullptr, &noon, &out, -1.5), 0);
    EXPECT_EQ(Str(out), Str(V(2020, 1, 2, 12, 0, 0, 0, 120)));
    out = noon;
    EXPECT_EQ(datetime_add_number(nullptr, &noon, &out, 5373484.0), -6112);
    // 0.0 / 0.0 is NaN, for which ordinary range comparisons are false, so it needs to be refused
    // explicitly or by a negated test.
    EXPECT_EQ(datetime_add_number(nullptr, &noon, &out, 0.0 / 0.0), -6112);
    EXPECT_EQ(Str(out), Str(noon));

    // The fraction is cut towards zero: 2.9 adds two days and -2.9 takes off two. Rounding down
    // would give 2019-12-29 in the negative case.
    ASSERT_EQ(xqtime_date_add_number(nullptr, &noon, &out, 2.9), 0);
    EXPECT_EQ(Str(out), Str(V(2020, 1, 3, 0, 0, 0, 0, 120)));
    ASSERT_EQ(xqtime_date_add_number(nullptr, &noon, &out, -2.9), 0);
    EXPECT_EQ(Str(out), Str(V(2019, 12, 30, 0, 0, 0, 0, 120)));
    EXPECT_EQ(xqtime_date_add_number(nullptr, &noon, &out, -6e6), -6112);

    struct YmCase {
        xqtime in;
        ivym iv;
        int sign;
        xqtime want;
    };
    // Years and months are summed with their own signs before they are applied: {-1, 6} is -12 + 6
    // = -6 months, so May 2020 becomes November 2019. Subtracting {1, 6} goes back 18 months.
    const YmCase yms[] = {
        {V(2020, 1, 31), {0, 1, 0}, 1, V(2020, 2, 29)},
        {V(2019, 3, 31), {0, 1, 0}, -1, V(2019, 2, 28)},
        {V(-5, 3, 10), {0, 1, 0}, 1, V(-5, 4, 10)},
        {V(2020, 5, 5, 1, 2, 3, 4, 60), {1, 10, 0}, 1, V(2022, 3, 5, 1, 2, 3, 4, 60)},
        {V(2020, 5, 5), {-1, 6, 0}, 1, V(2019, 11, 5)},
        {V(2020, 5, 5), {1, 6, 0}, -1, V(2018, 11, 5)},
    };
    for (const auto& c : yms) {
        SCOPED_TRACE(Str(c.in));
        int rc = c.sign > 0 ? datetime_add_interval_ym(nullptr, &c.in, &c.iv, &out)
                            : datetime_sub_interval_ym(nullptr, &c.in, &c.iv, &out);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(Str(out), Str(c.want));
    }
    // 12 * INT32_MAX + INT32_MAX months do not fit in 32 bits, so the total must be formed in a
    // wider type for the call to refuse it.
    const ivym huge = {INT32_MAX, INT32_MAX, 0};
    out = noon;
    EXPECT_EQ(datetime_add_interval_ym(nullptr, &noon, &huge, &out), -6132);
    EXPECT_EQ(datetime_sub_interval_ym(nullptr, &noon, &huge, &out), -6132);
    EXPECT_EQ(Str(out), Str(noon));

    struct EomCase {
        xqtime in, want;
    };
    // The last day of a month leads to the last day of the target month, even a longer one:
    // 2019-04-30 becomes 05-31. 2020-02-28 is not the last day in a leap year and keeps its 28.
    const EomCase eoms[] = {
        {V(2019, 4, 30), V(2019, 5, 31)}, {V(2020, 2, 29), V(2020, 3, 31)},
        {V(2020, 2, 28), V(2020, 3, 28)}, {V(2019, 2, 28), V(2019, 3, 31)},
        {V(2020, 1, 31), V(2020, 2, 29)}, {V(2020, 1, 30), V(2020, 2, 29)},
        {V(2020, 1, 15), V(2020, 2, 15)},
    };
    const ivym one = {0, 1, 0};
    for (const auto& c : eoms) {
        ASSERT_EQ(xqtime_date_add_iv_ym(nullptr, &c.in, &one, &out), 0);
        EXPECT_EQ(Str(out), Str(c.want)) << Str(c.in);
    }

    const ivdt dt = {1, 2, 3, 4, 500000, 6 * 256};
    const xqtime t = V(2020, 12, 31, 22, 57, 56, 600000000);
    // 22:57:56.6 plus 2:03:04.5 is 25:01:01.1, which carries a day on top of the interval's own
    // and crosses the year. The subtraction then uses out as input and output at once, so the
    // source must be read before it is overwritten.
    ASSERT_EQ(datetime_add_interval_dt(nullptr, &t, &dt, &out), 0);
    EXPECT_EQ(Str(out), Str(V(2021, 1, 2, 1, 1, 1, 100000000)));
    ASSERT_EQ(datetime_sub_interval_dt(nullptr, &out, &dt, &out), 0);
    EXPECT_EQ(Str(out), Str(t));
    const xqtime tm = V(1900, 1, 1, 23, 0, 0, 0, 60);
    // With type 22 the days fall away and the time wraps at midnight: 23:00 plus 2:03:04.5 is
    // 01:03:04.5, still on 1900-01-01.
    ASSERT_EQ(xqtime_add_interval_dt(nullptr, &tm, &dt, &out, 22), 0);
    EXPECT_EQ(Str(out), Str(V(1900, 1, 1, 1, 3, 4, 500000000, 60)));
    // INT32_MIN has no positive counterpart in 32 bits, so subtraction can't simply negate the
    // fields in place.
    const ivdt extreme = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0};
    EXPECT_EQ(xqtime_sub_interval_dt(nullptr, &t, &extreme, &out, 16), -6112);
    EXPECT_EQ(xqtime_add_interval_dt(nullptr, &t, &extreme, &out, 16), -6112);
}

TEST(XqtimeDays, RoundedDifference)
{
    ModeGuard guard(0);
    struct Case {
        int32_t unit;
        xqtime start, end;
        int64_t want;
    };
    // For years and months the ends are rounded before they are subtracted: July 1 rounds up to
    // the next year, and day 16 up to the next month, so 2020-02-16 counts as March and lies two
    // months after January. Weeks round to days and then cut: 13.5 days become 14 and give 2,
    // while 13 days give 1. Unit 7 counts microseconds here, so 1500 ns round to 2, whereas
    // DateAddByUnit steps by milliseconds with it.
    const Case cases[] = {
        {1, V(2020, 1, 1), V(2020, 7, 1), 1},
        {1, V(2020, 1, 1), V(2020, 6, 30), 0},
        {1, V(2020, 7, 1), V(2020, 1, 1), -1},
        {2, V(2020, 1, 31), V(2020, 2, 1), 0},
        {2, V(2020, 1, 1), V(2020, 2, 16), 2},
        {3, V(2020, 1, 1), V(2020, 1, 2, 12), 2},
        {3, V(2020, 1, 2, 12), V(2020, 1, 1), -2},
        {4, V(2020, 1, 1), V(2020, 1, 1, 1, 30), 2},
        {5, V(2020, 1, 1), V(2020, 1, 1, 0, 1, 29), 1},
        {6, V(2020, 1, 1), V(2020, 1, 1, 0, 0, 1, 500000000), 2},
        {7, V(2020, 1, 1), V(2020, 1, 1, 0, 0, 0, 1500), 2},
        {7, V(2020, 1, 1, 0, 0, 0, 1500), V(2020, 1, 1), -2},
        {10, V(2020, 1, 1), V(2020, 1, 14, 12), 2},
        {10, V(2020, 1, 1), V(2020, 1, 14), 1},
        {8, V(2020, 1, 1), V(2021, 1, 1), 4294967295LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + Str(c.start) + " -> " + Str(c.end));
        EXPECT_EQ(xqtime_datediff(nullptr, c.unit, &c.start, &c.end), c.want);
    }
    const xqtime a = V(2020, 1, 1), b = V(2020, 1, 1, 0, 0, 1, 600000000);
    // With 0 as the last argument the 1.6 seconds are cut to 1, not rounded to 2.
    EXPECT_EQ(xqtime_datediff_low(nullptr, 6, &a, &b, 0), 1);
}

TEST(XqtimeDays, BigDatediff)
{
    ModeGuard guard(0);
    struct Case {
        int32_t mode, unit;
        xqtime start, end;
        int64_t plain, adjusted;
    };
    const xqtime ny0 = V(2020, 12, 31, 23, 59, 59), ny1 = V(2021, 1, 1);
    // The plain count is the number of unit boundaries crossed, the adjusted one the number of
    // whole units that have passed. One second over New Year crosses a year, a month, a day and an
    // hour, so plain is 1 for each of these, but only the second itself is complete. A week
    // boundary lies between Saturday 2020-01-04 and Sunday 2020-01-05.
    const Case cases[] = {
        {0, 1, ny0, ny1, 1, 0},
        {0, 2, ny0, ny1, 1, 0},
        {0, 3, ny0, ny1, 1, 0},
        {0, 9, ny0, ny1, 1, 0},
        {0, 4, ny0, ny1, 1, 0},
        {0, 5, ny0, ny1, 1, 0},
        {0, 6, ny0, ny1, 1, 1},
        {0, 6, ny1, ny0, -1, -1},
        {0, 1, ny1, ny0, -1, 0},
        {0, 8, V(2020, 3, 31), V(2020, 4, 1), 1, 0},
        {0, 8, V(2020, 1, 15), V(2020, 7, 15), 2, 2},
        {0, 10, V(2020, 1, 4), V(2020, 1, 5), 1, 0},
        {3, 10, V(2020, 1, 4), V(2020, 1, 5), 1, 0},
        {0, 10, V(2020, 1, 5), V(2020, 1, 4), -1, 0},
        {0, 10, V(2020, 1, 1), V(2020, 1, 1, 5), 0, 0},
        {0, 10, V(2020, 1, 1), V(2020, 1, 15), 2, 2},
        {0, 7, V(2020, 1, 1), V(2020, 1, 1, 0, 0, 0, 900000), 0, 0},
        {0, 7, V(2020, 1, 1), V(2020, 1, 1, 0, 0, 2, 900000), 2000, 2000},
        {0, 14, V(2020, 1, 1), V(2020, 1, 1, 0, 0, 1, 1999), 1000001, 1000001},
        {0, 3, V(1582, 10, 4), V(1582, 10, 15), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " unit " + std::to_string(c.unit) + " " +
                     Str(c.start) + " -> " + Str(c.end));
        int64_t out = -99;
        ASSERT_EQ(xqtime_parse_bigdatediff(nullptr, c.mode, c.unit, &c.start, &c.end, 0, &out), 0);
        EXPECT_EQ(out, c.plain);
        ASSERT_EQ(xqtime_parse_bigdatediff(nullptr, c.mode, c.unit, &c.start, &c.end, 1, &out), 0);
        EXPECT_EQ(out, c.adjusted);
    }
    int64_t out = 5;
    // Unit 12 is an error here, although xqtime_add_by_fmt accepts it, and the output keeps its
    // value.
    EXPECT_EQ(xqtime_parse_bigdatediff(nullptr, 0, 12, &ny0, &ny1, 0, &out), -6803);
    EXPECT_EQ(out, 5);

    int32_t out32 = 0;
    const xqtime far0 = V(1900, 1, 1), far1 = V(1969, 1, 1);
    // The 69 years are 25202 days or 2177452800 seconds, more than INT32_MAX, so the 32-bit
    // variant reports an error. The same span in days fits.
    EXPECT_EQ(xqtime_parse_datediff(nullptr, 0, 6, &far0, &far1, &out32), -6102);
    ASSERT_EQ(xqtime_parse_datediff(nullptr, 0, 3, &far0, &far1, &out32), 0);
    EXPECT_EQ(out32, xqtime_diff_day(nullptr, &far1, &far0));

    /* Weeks across the 1582 switch: Monday 1582-10-01 and Wednesday 1582-10-20 lie
     * nine days apart; each side of the switch has its own correction. */
    const xqtime mon = V(1582, 10, 1), wed = V(1582, 10, 20);
    ASSERT_EQ(xqtime_parse_bigdatediff(nullptr, 0, 10, &mon, &wed, 0, &out), 0);
    EXPECT_EQ(out, 3);
    ASSERT_EQ(xqtime_parse_bigdatediff(nullptr, 0, 10, &wed, &mon, 0, &out), 0);
    EXPECT_EQ(out, -3);
    /* Without the switch the same dates lie 19 days apart, crossing two Sundays. */
    ASSERT_EQ(xqtime_parse_bigdatediff(nullptr, 3, 10, &mon, &wed, 0, &out), 0);
    EXPECT_EQ(out, 2);

    EXPECT_EQ(xqtime_compare(&ny0, &ny1, 2), -1);
    EXPECT_EQ(xqtime_compare(&ny1, &ny0, 2), 1);
    EXPECT_EQ(xqtime_compare(&ny0, &ny0, 2), 0);
    // The values differ and lie in different quarters, so a result of 0 for unit 8 is no proof
    // that they are equal.
    EXPECT_EQ(xqtime_compare(&ny0, &ny1, 8), 0);
    int64_t count = 0;
    // A count that is already 0 stays 0 instead of dropping to -1, even though no full month has
    // passed.
    xqtime_datediff_adjust(&ny0, &ny1, 2, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
