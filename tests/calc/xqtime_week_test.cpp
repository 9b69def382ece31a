/* Weekday, day of year, ISO weeks, MySQL week modes and the DATEPART week. */
#include <gtest/gtest.h>

#include <string.h>

#include "xqtime_test_util.h"

using xqt_test::ModeGuard;
using xqt_test::Str;
using xqt_test::V;

namespace {

// The calls under test take no mode, so ModeGuard puts the row's mode in force around them.
// Weekdays start at 0 for Sunday and days of the year at 1: Friday 2024-03-15 is 5, and 31 + 29 +
// 15 = 75.
TEST(XqtimeWeek, DayOfWeekAndYear)
{
    struct Case {
        int32_t mode;
        xqtime v;
        int32_t wd, doy;
    };
    // October 1582 starts after 273 days, and the day number follows the date: 10-04 is 277 and
    // 10-15 is 288, the dropped dates counted in. In mode 0 the dropped 10-10 answers like 10-15;
    // in mode 4 it is a real date, 273 + 10 = 283.
    const Case cases[] = {
        {3, V(2024, 3, 15), 5, 75},   {3, V(1, 1, 1), 1, 1},        {0, V(1582, 10, 4), 4, 277},
        {0, V(1582, 10, 15), 5, 288}, {0, V(1582, 10, 10), 5, 288}, {4, V(1582, 10, 10), 0, 283},
        {0, V(2000, 1, 1), 6, 1},     {0, V(2020, 12, 31), 4, 366}, {0, V(1600, 3, 1), 3, 61},
        {0, V(1000, 1, 1), 1, 1},     {7, V(1000, 1, 1), 3, 1},     {0, V(0, 12, 31), 5, 366},
        {0, V(-4712, 1, 1), 2, 1},    {0, V(9999, 12, 31), 5, 365},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + Str(c.v));
        ModeGuard guard(c.mode);
        EXPECT_EQ(xqtime_day_of_week(nullptr, &c.v), c.wd);
        EXPECT_EQ(xqtime_day_of_year(nullptr, &c.v), c.doy);
    }
    /* In the switch modes the weekdays run on without a break over the whole value
     * range, the 1582 gap included. */
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        int32_t y = -4712, m = 1, d = 1;
        xqtime v = V(y, m, d);
        int32_t wd = xqtime_day_of_week_by_comp_mode(mode, &v);
        int failures = 0;
        // The walk stops at 9999-12-31, before the add could step past it, and after five
        // mismatches, so that one broken rule does not flood the log.
        while (failures < 5 && !(y == 9999 && m == 12 && d == 31)) {
            ASSERT_EQ(xqtime_date_add_by_comp_mode(mode, &y, &m, &d, 1), 0);
            v = V(y, m, d);
            int32_t next = xqtime_day_of_week_by_comp_mode(mode, &v);
            if (next != (wd + 1) % 7) {
                ADD_FAILURE() << Str(v) << " " << next << " after " << wd;
                failures++;
            }
            // The weekday found, not the one expected, is the next base, so a lasting shift is
            // reported where it starts and not again for the dates after it.
            wd = next;
        }
    }
}

TEST(XqtimeWeek, IsoWeeks)
{
    struct Case {
        int32_t mode;
        xqtime v;
        int32_t week, year, inverted;
    };
    // Week and year belong together: 2021-01-03 is still week 53 of 2020, and 2024-12-30 is
    // already week 1 of 2025. The inverted week counts back from the end of that week year, whose
    // last week is 1: in 2020 with its 53 weeks, week 52 gives 53 - 52 + 1 = 2.
    const Case cases[] = {
        {3, V(2021, 1, 1), 53, 2020, 1},   {3, V(2024, 12, 30), 1, 2025, 52},
        {3, V(2021, 1, 3), 53, 2020, 1},   {3, V(2021, 1, 4), 1, 2021, 52},
        {0, V(2020, 12, 31), 53, 2020, 1}, {0, V(2020, 1, 1), 1, 2020, 53},
        {0, V(2020, 12, 28), 53, 2020, 1}, {0, V(2020, 12, 27), 52, 2020, 2},
        {0, V(2019, 12, 30), 1, 2020, 53}, {0, V(2018, 12, 31), 1, 2019, 52},
        {0, V(2016, 1, 3), 53, 2015, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + Str(c.v));
        ModeGuard guard(c.mode);
        EXPECT_EQ(xqtime_week(nullptr, &c.v), c.week);
        EXPECT_EQ(xqtime_week_year(nullptr, &c.v), c.year);
        EXPECT_EQ(xqtime_inverted_week(nullptr, &c.v), c.inverted);
    }
    for (int32_t mode : {0, 3, 4, 7}) {
        ModeGuard guard(mode);
        // The turn of 1582 is a case of its own in these modes: 1583-01-02 has week number 53 but
        // week year 1583, while 2021-01-03 above takes the year before.
        const xqtime dec31 = V(1582, 12, 31), jan1 = V(1583, 1, 1), jan2 = V(1583, 1, 2);
        EXPECT_EQ(xqtime_week(nullptr, &dec31), 53);
        EXPECT_EQ(xqtime_week_year(nullptr, &dec31), 1582);
        EXPECT_EQ(xqtime_week(nullptr, &jan2), 53);
        EXPECT_EQ(xqtime_week_year(nullptr, &jan2), 1583);
        EXPECT_EQ(xqtime_week_year(nullptr, &jan1), 1583);
        EXPECT_EQ(xqtime_inverted_week(nullptr, &jan1), 1);
    }

    ModeGuard guard(0);
    // The weekdays returned are those of the year before the date. The last flag, too, is about
    // that year: 1 for leap year 2020, with leap itself 0 for 2021. It starts at -1 and still
    // holds that after the call for year 1.
    int32_t first, last, leap, prev = -1;
    const xqtime y1 = V(1, 1, 2);
    xqtime_calc_begin_end_weekday_lastyear(nullptr, &y1, &first, &last, &leap, &prev);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(leap, 0);
    EXPECT_EQ(prev, -1);
    const xqtime y2021 = V(2021, 6, 1);
    xqtime_calc_begin_end_weekday_lastyear(nullptr, &y2021, &first, &last, &leap, &prev);
    EXPECT_EQ(first, 3); /* 2020-01-01 Wednesday */
    EXPECT_EQ(last, 4); /* 2020-12-31 Thursday */
    EXPECT_EQ(leap, 0);
    EXPECT_EQ(prev, 1);
}

TEST(XqtimeWeek, MysqlWeekModes)
{
    ModeGuard guard(0);
    struct Case {
        xqtime v;
        int16_t weeks[8];
    };
    // The column is the week mode. Modes 0, 1, 4 and 5 number the days before the first week 0;
    // modes 2, 3, 6 and 7 give them the last week of the old year, so 2000-01-01 is 0 or 52.
    const Case cases[] = {
        {V(2000, 1, 1), {0, 0, 52, 52, 0, 0, 52, 52}},
        {V(2000, 1, 2), {1, 0, 1, 52, 1, 0, 1, 52}},
        {V(2008, 12, 31), {52, 53, 52, 1, 53, 52, 53, 52}},
        {V(2021, 1, 1), {0, 0, 52, 53, 0, 0, 53, 52}},
        {V(2024, 12, 30), {52, 53, 52, 1, 53, 53, 1, 53}},
    };
    for (const auto& c : cases) {
        for (int32_t t = 0; t < 8; t++) {
            // Set anew for each call to a value no row expects, so a call that writes nothing
            // cannot pass on the result of the mode before.
            int16_t w = -1;
            EXPECT_EQ(xqtime_week_mysql_low(nullptr, &c.v, t, &w), 0);
            EXPECT_EQ(w, c.weeks[t]) << Str(c.v) << " week mode " << t;
        }
    }
    int16_t w = 77;
    const xqtime v = V(2000, 1, 1);
    EXPECT_EQ(xqtime_week_mysql_low(nullptr, &v, 8, &w), -3503);
    EXPECT_EQ(xqtime_week_mysql_low(nullptr, &v, -1, &w), -3503);
    EXPECT_EQ(w, 77);

    /* A gap date counts as 1582-10-15 and the caller's value is left alone. */
    const xqtime gap = V(1582, 10, 10), moved = V(1582, 10, 15);
    xqtime copy = gap;
    EXPECT_EQ(xqtime_get_week_mysql(nullptr, &copy, 3), xqtime_get_week_mysql(nullptr, &moved, 3));
    EXPECT_EQ(memcmp(&copy, &gap, sizeof gap), 0);

    EXPECT_EQ(xqtime_week_U(nullptr, &v, 1), 0);
    EXPECT_EQ(xqtime_week_v(nullptr, &v, 1), 52);
    EXPECT_EQ(xqtime_week_v(nullptr, &v, 0), 52);
    EXPECT_EQ(xqtime_week_x(nullptr, &v, 1), 1999);
    const xqtime mid = V(2000, 6, 1), late = V(2024, 12, 30);
    EXPECT_EQ(xqtime_week_x(nullptr, &mid, 1), 2000);
    EXPECT_EQ(xqtime_week_x(nullptr, &late, 0), 2025);
}

TEST(XqtimeWeek, DatepartWeek)
{
    ModeGuard guard(0);
    // Weeks start on Sunday and January 1 is in week 1 whatever its weekday. Saturday 2000-01-01
    // is thus a week of one day, and that leap year reaches week 54: (365 + 6) / 7 + 1, with 6 for
    // the Saturday.
    const std::pair<xqtime, int32_t> cases[] = {
        {V(2000, 1, 1), 1}, {V(2000, 1, 2), 2}, {V(2000, 1, 8), 2}, {V(2000, 1, 9), 3},
        {V(2023, 1, 1), 1}, {V(2023, 1, 7), 1}, {V(2023, 1, 8), 2}, {V(2000, 12, 31), 54},
    };
    for (const auto& [v, want] : cases) {
        EXPECT_EQ(xqtime_week_for_datepart(nullptr, &v), want) << Str(v);
    }
}

}  // namespace
