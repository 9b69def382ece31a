/* The 13-byte value: layout, setters, validation, encoding, resetting, calendar
 * rules, intervals and the format-model character classes. */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <vector>

#include "../support/local_now.h"
#include "xqtime_test_util.h"

using xqt_test::F;
using xqt_test::ModeGuard;
using xqt_test::Str;
using xqt_test::V;

namespace {

/* Whether v holds the local date at t. */
bool
local_date_is(const xqtime& v, time_t t)
{
    // struct tm counts years from 1900 and months from 0, so 2024-03-15 arrives as 124, 2, 15 and
    // needs both offsets before it can be compared with the fields of v.
    struct tm tmv;
    localtime_r(&t, &tmv);
    const xqt_test::Fields f = F(v);
    return f.y == tmv.tm_year + 1900 && f.m == tmv.tm_mon + 1 && f.d == tmv.tm_mday;
}

TEST(XqtimeValue, ByteLayout)
{
    xqtime v;
    ASSERT_EQ(xqtime_encode_by_comp_mode(0, &v, 2024, 3, 15, 13, 45, 30, 123456789, 480), 0);
    // Numbers are stored low byte first: 2024 is 0x07E8, so E8 07, and zone 480 is 0x01E0, so E0
    // 01 in bytes 10 and 11. The fraction is split: 123456789 is 0x075BCD15, whose low three bytes
    // sit in bytes 7 to 9 while the top byte, 07, sits in byte 12, after the zone.
    const uint8_t want[13] = {0xE8, 0x07, 0x03, 0x0F, 0x0D, 0x2D, 0x1E,
                              0x15, 0xCD, 0x5B, 0xE0, 0x01, 0x07};
    EXPECT_EQ(memcmp(v.b, want, 13), 0);
    EXPECT_EQ(xqtime_get_year(&v), 2024);
    EXPECT_EQ(xqtime_get_msec(&v), 123456789);
    EXPECT_EQ(xqtime_get_zone_hour(&v), 8);

    // A zone is a signed count of minutes, and both parts carry its sign: -330 is -5 hours and -30
    // minutes, not -6 hours and +30.
    xqtime_set_tz(&v, -330);
    EXPECT_EQ(xqtime_get_zone_hour(&v), -5);
    EXPECT_EQ(xqtime_get_zone_min(&v), -30);
    EXPECT_EQ(xqtime_get_zone_hour_low(-330), -5);
    EXPECT_EQ(xqtime_get_zone_min_low(-330), -30);
    // The two year bytes must be read as a signed number, or a year before 0 would come back as a
    // large positive one.
    xqtime neg = V(-4712, 1, 1);
    EXPECT_EQ(xqtime_get_year(&neg), -4712);
}

TEST(XqtimeValue, CheckedSetters)
{
    using Setter = int (*)(xqtime*, int32_t);
    struct Case {
        const char* name;
        Setter set;
        int32_t value;
        int rc;
    };
    // The rows sit on both sides of the limits: years run from -4712 to 9999 and the fraction
    // stops at 999999999. Each field has its own error code, so a wrong code shows up as well as a
    // wrong limit.
    const Case cases[] = {
        {"year", xqtime_set_year, -4712, 0},     {"year", xqtime_set_year, 9999, 0},
        {"year", xqtime_set_year, -4713, -6132}, {"year", xqtime_set_year, 10000, -6132},
        {"month", xqtime_set_month, 12, 0},      {"month", xqtime_set_month, 0, -6133},
        {"month", xqtime_set_month, 13, -6133},  {"hour", xqtime_set_hour, 23, 0},
        {"hour", xqtime_set_hour, 24, -6135},    {"hour", xqtime_set_hour, -1, -6135},
        {"min", xqtime_set_min, 60, -6136},      {"sec", xqtime_set_sec, 60, -6137},
        {"msec", xqtime_set_msec, 999999999, 0}, {"msec", xqtime_set_msec, 1000000000, -6138},
        {"msec", xqtime_set_msec, -1, -6138},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // The start value is valid in each field, so the return code depends on the one field
        // being set. The copy then shows that a refused setter left the 13 bytes as they were.
        xqtime v = V(2020, 6, 15, 10, 20, 30, 400, 60);
        xqtime before = v;
        EXPECT_EQ(c.set(&v, c.value), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);
        }
    }
    // 999999999 is 0x3B9AC9FF, which puts 0x3B in byte 12. Storing 5 has to clear that byte too; a
    // setter that wrote just bytes 7 to 9 would leave a huge fraction behind.
    xqtime v = V(2020, 6, 15, 10, 20, 30, 999999999);
    ASSERT_EQ(xqtime_set_msec(&v, 5), 0);
    EXPECT_EQ(xqtime_get_msec(&v), 5);
    EXPECT_EQ(v.b[12], 0);

    // The day limit comes from the year and month already in the value, so these must be set
    // before the day. April refuses 31 and keeps the old 10, then takes 30.
    xqtime april = V(2021, 4, 10);
    EXPECT_EQ(xqtime_set_day_by_comp_mode(0, &april, 31), -6134);
    EXPECT_EQ(xqtime_get_day(&april), 10);
    EXPECT_EQ(xqtime_set_day_by_comp_mode(0, &april, 30), 0);
    EXPECT_EQ(xqtime_get_day(&april), 30);
    xqtime feb = V(1900, 2, 1);
    EXPECT_EQ(xqtime_set_day_by_comp_mode(0, &feb, 29), -6134);
}

TEST(XqtimeValue, LeapYears)
{
    struct Case {
        int32_t mode, year, leap;
    };
    // The mode picks the rule for early years. Modes 0, 2, 9 and -1 count 1500 as a leap year,
    // modes 3, 4 and 7 do not, and 1900 is a common year in each mode tried. Year 0 is a leap year
    // except in mode 4, and -4712 is not one although 4 divides it.
    const Case cases[] = {
        {0, 0, 1},     {4, 0, 0},    {3, 0, 1},    {7, 0, 1},    {0, -4712, 0}, {3, -4712, 0},
        {4, -4712, 0}, {0, -4, 1},   {4, -4, 1},   {0, -1, 0},   {0, 1500, 1},  {7, 1500, 0},
        {3, 1500, 0},  {4, 1500, 0}, {2, 1500, 1}, {9, 1500, 1}, {0, 1582, 0},  {0, 1600, 1},
        {0, 1700, 0},  {0, 1900, 0}, {2, 1900, 0}, {3, 1900, 0}, {4, 1900, 0},  {7, 1900, 0},
        {0, 2000, 1},  {4, 2000, 1}, {0, 2024, 1}, {0, 2023, 0}, {-1, 1500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.year));
        EXPECT_EQ(xqtime_is_leap_year_by_comp_mode(c.mode, c.year), c.leap);
        EXPECT_EQ(xqtime_get_february_days_by_year(c.mode, c.year), c.leap ? 29 : 28);
    }
}

TEST(XqtimeValue, Validation)
{
    struct DateCase {
        int32_t mode, y, m, d, rc;
    };
    // The month is checked before the day, so 2020-13-0 reports -6133 and not -6134. 1582-10-10
    // passes in mode 0 even though it lies in the calendar gap: validation accepts such a day, and
    // moving it is left to the adjust functions.
    const DateCase dates[] = {
        {0, 0, 1, 1, 0},         {0, -4712, 1, 1, 0},     {0, -4713, 12, 31, -6132},
        {0, 10000, 1, 1, -6132}, {0, 9999, 12, 31, 0},    {0, 2020, 13, 1, -6133},
        {0, 2020, 0, 1, -6133},  {0, 2020, 1, 0, -6134},  {0, 2020, 1, 32, -6134},
        {0, 2020, 4, 31, -6134}, {0, 2020, 2, 29, 0},     {0, 2019, 2, 29, -6134},
        {0, 1500, 2, 29, 0},     {7, 1500, 2, 29, -6134}, {4, 0, 2, 29, -6134},
        {3, 0, 2, 29, 0},        {0, 1582, 10, 10, 0},    {0, 2020, 13, 0, -6133},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        EXPECT_EQ(xqtime_date_validate_by_comp_mode(c.mode, c.y, c.m, c.d), c.rc);
    }
    struct TimeCase {
        int32_t h, mi, s, f, rc;
    };
    // Fields are checked from the hour down, so 24:60:60 reports the hour's code although the
    // minute and second are out of range too.
    const TimeCase times[] = {
        {23, 59, 59, 999999999, 0}, {24, 0, 0, 0, -6135},         {0, 60, 0, 0, -6136},
        {0, 0, 60, 0, -6137},       {0, 0, 0, 1000000000, -6138}, {24, 60, 60, 0, -6135},
    };
    for (const auto& c : times) {
        EXPECT_EQ(xqtime_time_validate(c.h, c.mi, c.s, c.f), c.rc);
    }
    // Offsets from -779 to 840 minutes are accepted, and 1000 is let through as a special value
    // outside that range. Its neighbour 999 is refused, so the upper limit is not simply 1000.
    const std::pair<int32_t, int> zones[] = {{-780, -6146}, {-779, 0}, {840, 0},
                                             {841, -6146},  {1000, 0}, {999, -6146}};
    for (const auto& [zone, rc] : zones) {
        EXPECT_EQ(xqtime_tz_validate(zone), rc) << zone;
    }

    // The datetime call takes a null first argument and no mode number, so the guard has to set
    // the mode it works under.
    ModeGuard mode(0);
    // V builds the value without refusing February 29 of 2021, which is what lets an invalid value
    // reach the validator.
    xqtime bad = V(2021, 2, 29, 10);
    EXPECT_EQ(xqtime_datetime_validate(nullptr, &bad), -6134);
    bad = V(2021, 2, 28, 10, 61);
    EXPECT_EQ(xqtime_datetime_validate(nullptr, &bad), -6136);
}

TEST(XqtimeValue, Encode)
{
    xqtime v = V(1, 2, 3, 4, 5, 6, 7, 8);
    xqtime before = v;
    /* A failing encode writes nothing; the first failing check decides. */
    EXPECT_EQ(xqtime_encode_by_comp_mode(0, &v, 2021, 2, 29, 0, 0, 0, 0, 1000), -6134);
    // The date is now valid but the hour and the zone are both bad, and the hour's code wins. With
    // the hour mended in the next call, the zone is what fails.
    EXPECT_EQ(xqtime_encode_by_comp_mode(0, &v, 2021, 2, 28, 25, 0, 0, 0, 1000), -6135);
    EXPECT_EQ(xqtime_encode_by_comp_mode(0, &v, 2021, 2, 28, 0, 0, 0, 0, 900), -6146);
    // Only a date with year, month and day all 0 stands for today. Here the day is 1, so month 0
    // is an ordinary error.
    EXPECT_EQ(xqtime_encode_by_comp_mode(0, &v, 0, 0, 1, 0, 0, 0, 0, 1000), -6133);
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);

    // Year 0 is a real year when the month and day are set, so this must not turn into today's
    // date.
    ASSERT_EQ(xqtime_encode_by_comp_mode(0, &v, 0, 1, 1, 1, 2, 3, 4, 1000), 0);
    EXPECT_EQ(Str(v), Str(V(0, 1, 1, 1, 2, 3, 4)));

    /* An all-zero date is today's local date with the given time: today as time()
     * gives it, the clock the encoder reads, so the bounds read it too. */
    time_t t0 = time(nullptr);
    ASSERT_EQ(xqtime_encode_by_comp_mode(0, &v, 0, 0, 0, 11, 22, 33, 44, 60), 0);
    // The clock is read on both sides of the call and either date is accepted, so a run that
    // crosses midnight does not fail.
    time_t t1 = time(nullptr);
    EXPECT_TRUE(local_date_is(v, t0) || local_date_is(v, t1)) << Str(v);
    xqt_test::Fields f = F(v);
    EXPECT_EQ(f.h, 11);
    EXPECT_EQ(f.tz, 60);

    ASSERT_EQ(xqtime_encode_date(0, &v, 2020, 5, 6), 0);
    EXPECT_EQ(Str(v), Str(V(2020, 5, 6)));
    // A time without a date gets 1900-01-01, and it replaces the 2020-05-06 left in v by the call
    // before.
    ASSERT_EQ(xqtime_encode_time(&v, 1, 2, 3, 4, -60), 0);
    EXPECT_EQ(Str(v), Str(V(1900, 1, 1, 1, 2, 3, 4, -60)));
    EXPECT_EQ(xqtime_encode_time(&v, 1, 2, 3, 4, 2000), -6146);
}

TEST(XqtimeValue, EncodeWithType)
{
    struct Case {
        int32_t mode, dtype;
        int32_t d, zone;
        int rc;
        xqtime want;
    };
    // The input is October 1582 at 01:02:03 with fraction 4, and the type decides what is kept: 14
    // the date, 15 and 22 the time on 1900-01-01, 16, 23, 26 and 27 both. Types 22, 23 and 27 keep
    // the zone. In mode 0 a kept day 10 becomes 15, while modes 3, 4 and 7 leave it. Type 2
    // returns 0 but writes nothing.
    const Case cases[] = {
        {0, 14, 10, 480, 0, V(1582, 10, 15)},
        {4, 14, 10, 480, 0, V(1582, 10, 10)},
        {0, 16, 10, 480, 0, V(1582, 10, 15, 1, 2, 3, 4)},
        {3, 26, 10, 480, 0, V(1582, 10, 10, 1, 2, 3, 4)},
        {0, 15, 10, 480, 0, V(1900, 1, 1, 1, 2, 3, 4)},
        {0, 22, 10, 480, 0, V(1900, 1, 1, 1, 2, 3, 4, 480)},
        {0, 23, 10, 480, 0, V(1582, 10, 15, 1, 2, 3, 4, 480)},
        {7, 27, 10, -779, 0, V(1582, 10, 10, 1, 2, 3, 4, -779)},
        {0, 23, 10, 900, -6146, V(9, 9, 9)},
        {0, 14, 32, 1000, -6134, V(9, 9, 9)},
        {0, 2, 10, 480, 0, V(9, 9, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.dtype));
        ModeGuard mode(c.mode);
        // The output starts as a date that no successful row yields, so a call that fails or
        // ignores its type can be seen to have left it alone.
        xqtime out = V(9, 9, 9);
        EXPECT_EQ(
            xqtime_encode_with_dtype(nullptr, &out, 1582, 10, c.d, 1, 2, 3, 4, c.zone, c.dtype),
            c.rc);
        EXPECT_EQ(Str(out), Str(c.want));
    }
}

TEST(XqtimeValue, Reset)
{
    struct Case {
        int32_t dtype;
        xqtime want;
    };
    const xqtime in = V(2020, 5, 6, 7, 8, 9, 10, 120);
    // Fields the type lacks go back to their defaults: a lost time becomes midnight and a lost
    // date 1900-01-01. An unknown type such as 99 changes nothing and is not an error.
    const Case cases[] = {
        {14, V(2020, 5, 6)},
        {15, V(1900, 1, 1, 7, 8, 9, 10)},
        {22, V(1900, 1, 1, 7, 8, 9, 10, 120)},
        {16, V(2020, 5, 6, 7, 8, 9, 10)},
        {26, V(2020, 5, 6, 7, 8, 9, 10)},
        {23, in},
        {99, in},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dtype);
        xqtime v = in;
        // The flag is 1 here too, yet type 15 still gets 1900-01-01, because mode 0 does not turn
        // the flag into today's date.
        EXPECT_EQ(xqtime_reset_low(0, &v, c.dtype, 1), 0);
        EXPECT_EQ(Str(v), Str(c.want));
    }
    /* Flag 1 in modes 2 and 4 gives a TIME today's date, the wall clock's as
     * xqtime_now reads it. */
    xqtime v = in;
    const time_t t0 = wall_now_seconds();
    xqtime_reset_low(4, &v, 15, 1);
    const time_t t1 = wall_now_seconds();
    EXPECT_EQ(xqtime_get_hour(&v), 7);
    EXPECT_EQ(xqtime_get_tz(&v), 1000);
    EXPECT_TRUE(local_date_is(v, t0) || local_date_is(v, t1)) << Str(v);
    // Same mode and type with flag 0: the date falls back to 1900-01-01, so mode 4 alone is not
    // enough to bring in today.
    v = in;
    xqtime_reset_low(4, &v, 15, 0);
    EXPECT_EQ(Str(v), Str(V(1900, 1, 1, 7, 8, 9, 10)));
}

TEST(XqtimeValue, EmptyAndEquality)
{
    xqtime e;
    xqtime_fill_empty(nullptr, &e);
    EXPECT_EQ(xqtime_is_empty(&e), 1);
    xqtime_fill_default_19000101(&e);
    EXPECT_EQ(xqtime_is_empty(&e), 1);
    // Byte 12 is the top byte of the fraction, so the value is no longer midnight exactly and
    // stops counting as empty.
    e.b[12] = 1;
    EXPECT_EQ(xqtime_is_empty(&e), 0);
    // An explicit zone of 0 is data, so midnight on 1900-01-01 with that zone is not taken for an
    // empty value.
    xqtime z = V(1900, 1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(xqtime_is_empty(&z), 0);

    const xqtime a = V(2020, 1, 2, 3, 4, 5, 123456789, 60);
    /* One byte changed at a time: which types still see the values as equal. */
    struct Case {
        int byte;
        std::vector<int32_t> equal, differ;
    };
    // Bytes 0 and 3 hold the year and day, 4 the hour, 9 part of the fraction, 10 the zone. A type
    // compares just the parts it has, so type 14 ignores the hour and type 16 the zone. A change
    // in byte 12 is noticed by types 26 and 27 but not by 14, 15, 16, 22 or 23.
    const Case cases[] = {
        {0, {15, 22, 99}, {14, 16, 23, 26, 27}}, {3, {15, 22}, {14, 16, 23, 26, 27}},
        {4, {14}, {15, 16, 22, 23, 26, 27}},     {9, {14}, {15, 16, 22, 23, 26, 27}},
        {10, {14, 15, 16, 26}, {22, 23, 27}},    {12, {14, 15, 16, 22, 23}, {26, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        xqtime b = a;
        // Flipping the lowest bit guarantees a different byte whatever it held: in byte 0 the year
        // 2020 becomes 2021, in byte 10 the zone 60 becomes 61.
        b.b[c.byte] ^= 1;
        for (int32_t t : c.equal) {
            EXPECT_EQ(xqtime_is_equ_low(&a, &b, t), 1) << t;
        }
        for (int32_t t : c.differ) {
            EXPECT_EQ(xqtime_is_equ_low(&a, &b, t), 0) << t;
        }
    }
}

TEST(XqtimeValue, GregorianSwitch)
{
    struct Case {
        int32_t y, m, d, cmp;
    };
    // The comparison gives 0 for the skipped days, October 5 to 14 of 1582, and -1 or 1 for dates
    // before or after them.
    const Case cases[] = {{1581, 12, 31, -1}, {1582, 9, 30, -1}, {1582, 10, 4, -1},
                          {1582, 10, 5, 0},   {1582, 10, 14, 0}, {1582, 10, 15, 1},
                          {1582, 11, 1, 1},   {1583, 1, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(xqtime_cmp_with_glgl(c.y, c.m, c.d), c.cmp) << c.m << "-" << c.d;
        int32_t d = c.d;
        // In mode 0 a skipped day moves to the 15th and the call returns 1; other days stay and
        // return 0. Mode 3 has no gap, so it moves nothing.
        EXPECT_EQ(xqtime_glgl_adjust_day(0, c.y, c.m, &d), c.cmp == 0 ? 1 : 0);
        EXPECT_EQ(d, c.cmp == 0 ? 15 : c.d);
        d = c.d;
        EXPECT_EQ(xqtime_glgl_adjust_day(3, c.y, c.m, &d), 0);
        EXPECT_EQ(d, c.d);
    }
    // The same value goes through both calls: mode 4 must leave day 7 in place for mode 2 to have
    // something to move.
    xqtime v = V(1582, 10, 7);
    xqtime_glgl_adjust_ignore(4, &v);
    EXPECT_EQ(xqtime_get_day(&v), 7);
    xqtime_glgl_adjust_ignore(2, &v);
    EXPECT_EQ(xqtime_get_day(&v), 15);
    v = V(1582, 10, 7);
    EXPECT_EQ(xqtime_glgl_adjust(&v), 1);
    EXPECT_EQ(xqtime_get_day(&v), 15);
}

TEST(XqtimeValue, DateAdd)
{
    struct Case {
        int32_t mode;
        int32_t y, m, d;
        int64_t n;
        int rc;
        int32_t wy, wm, wd;
    };
    // In mode 0 October 4 is followed by October 15. October 1 plus 10 takes three steps to the
    // 4th, one to the 15th and six more to the 21st. A start inside the gap counts as the 15th, so
    // the 10th plus 1 is the 16th. Adding 0 returns even 2019-02-31 unchanged, and a result out of
    // range gives -6112 with the date untouched.
    const Case cases[] = {
        {0, 1582, 10, 4, 1, 0, 1582, 10, 15},         {0, 1582, 10, 15, -1, 0, 1582, 10, 4},
        {3, 1582, 10, 4, 1, 0, 1582, 10, 5},          {0, 1582, 10, 10, 1, 0, 1582, 10, 16},
        {0, 1582, 10, 1, 10, 0, 1582, 10, 21},        {0, 1582, 10, 20, -6, 0, 1582, 10, 4},
        {0, 1582, 10, 20, -5, 0, 1582, 10, 15},       {0, 2020, 2, 28, 1, 0, 2020, 2, 29},
        {4, 2020, 12, 31, 1, 0, 2021, 1, 1},          {0, 1900, 1, 1, -1, 0, 1899, 12, 31},
        {0, 2019, 2, 31, 0, 0, 2019, 2, 31},          {0, 2000, 1, 1, 5373484, -6112, 2000, 1, 1},
        {0, 2000, 1, 1, -5373484, -6112, 2000, 1, 1}, {0, 9999, 12, 31, 1, -6112, 9999, 12, 31},
        {0, -4712, 1, 1, -3, -6112, -4712, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.y) + "-" +
                     std::to_string(c.m) + "-" + std::to_string(c.d) + " + " + std::to_string(c.n));
        ModeGuard mode(c.mode);
        int32_t y = c.y, m = c.m, d = c.d;
        EXPECT_EQ(xqtime_date_add(nullptr, &y, &m, &d, c.n), c.rc);
        EXPECT_EQ(y, c.wy);
        EXPECT_EQ(m, c.wm);
        EXPECT_EQ(d, c.wd);
    }
}

TEST(XqtimeValue, IntervalValidation)
{
    struct Case {
        int32_t year, month, qua_word;
        uint32_t w;
        int rc;
    };
    // A qualifier word packs the field code times 256, the leading precision times 16 and, for
    // day-time intervals, the fraction digits in the low four bits.
    const int32_t y2 = 0 * 256 + 2 * 16;
    const int32_t ym2 = 1 * 256 + 2 * 16;
    // With w at 0xFFFF the value is held to its own qualifier: two digits allow -99 to 99. Another
    // w replaces the precision, so 100 fits three digits, but it may not be narrower or have
    // another field code: 5 is refused for one digit although it would fit. Precision 0 admits
    // just zero.
    const Case ym[] = {
        {100, 0, y2, 0xFFFF, -6117},
        {99, 0, y2, 0xFFFF, 0},
        {-99, 0, y2, 0xFFFF, 0},
        {-100, 0, y2, 0xFFFF, -6117},
        {5, 15, ym2, 0xFFFF, 0},
        {100, 0, y2, 0 * 256 + 3 * 16, 0},
        {5, 0, y2, 0 * 256 + 1 * 16, -6117},
        {5, 0, y2, 2 * 256 + 2 * 16, -6117},
        {0, 0, 0, 0xFFFF, 0},
        {1, 0, 0, 0xFFFF, -6117},
        {1, 0, 2 * 256 + 2 * 16, 0xFFFF, 0},
        {1, 100, 2 * 256 + 2 * 16, 0xFFFF, -6117},
    };
    for (const auto& c : ym) {
        ivym v = {c.year, c.month, c.qua_word};
        EXPECT_EQ(interval_ym_validate(&v, c.w), c.rc) << c.year << "/" << c.month << "/" << c.w;
    }
    // Only the leading field, here the minute, is held to the precision: 999 fits three digits,
    // while 5000 seconds pass unchecked.
    ivdt dt = {0, 0, 999, 5000, 1234567, 10 * 256 + 3 * 16 + 6};
    EXPECT_EQ(interval_dt_validate(&dt, 0xFFFF), 0);
    dt.minute = 1000;
    EXPECT_EQ(interval_dt_validate(&dt, 0xFFFF), -6117);
    EXPECT_EQ(interval_dt_validate(&dt, 10 * 256 + 4 * 16 + 6), 0);
    // Four digits would hold 1000 minutes, but the target has 5 fraction digits against the
    // value's 6, and that loss is refused.
    EXPECT_EQ(interval_dt_validate(&dt, 10 * 256 + 4 * 16 + 5), -6117);

    // Each code maps to the code of its leading field alone: 3 to 6 start at the day and give 3, 7
    // to 9 start at the hour and give 7. The outliers 13 and -1 both give 13.
    const std::pair<int32_t, int32_t> lead[] = {{0, 0},   {1, 0},   {2, 2},   {3, 3},
                                                {6, 3},   {7, 7},   {9, 7},   {10, 10},
                                                {11, 10}, {12, 12}, {13, 13}, {-1, 13}};
    for (const auto& [q, l] : lead) {
        EXPECT_EQ(get_lead_qua(q), l) << q;
    }
}

TEST(XqtimeValue, IntervalNormalisation)
{
    struct ZeroCase {
        int32_t qua;
        ivdt want;
    };
    // Fields outside the qualifier are dropped, not folded into the others: code 7 turns 1 day 2
    // hours into 2 hours, not 26. The fraction survives only where the seconds do.
    const ZeroCase zero[] = {
        {3, {1, 0, 0, 0, 0, 0}},  {4, {1, 2, 0, 0, 0, 0}},  {5, {1, 2, 3, 0, 0, 0}},
        {6, {1, 2, 3, 4, 5, 0}},  {7, {0, 2, 0, 0, 0, 0}},  {8, {0, 2, 3, 0, 0, 0}},
        {9, {0, 2, 3, 4, 5, 0}},  {10, {0, 0, 3, 0, 0, 0}}, {11, {0, 0, 3, 4, 5, 0}},
        {12, {0, 0, 0, 4, 5, 0}},
    };
    for (const auto& c : zero) {
        ivdt v = {1, 2, 3, 4, 5, 0};
        interval_set_useless_field_zero(c.qua, &v);
        EXPECT_EQ(memcmp(&v, &c.want, sizeof v), 0) << c.qua;
    }
    ivym ym = {1, 2, 0};
    interval_set_useless_field_zero(0, &ym);
    EXPECT_EQ(ym.month, 0);
    ym = {1, 2, 0};
    interval_set_useless_field_zero(2, &ym);
    EXPECT_EQ(ym.year, 0);

    struct SignCase {
        ivdt in, want;
    };
    const int32_t ds = 6 * 256;
    // Mixed signs are settled by borrowing, so that the fields agree with the sign of the total: 1
    // day less 1 second is 23:59:59, and -1 day plus 30 minutes is -23:30. Larger units end up in
    // the leading field, so under code 11 a day less an hour is 1380 minutes. Fractions here are
    // millionths of a second.
    const SignCase signs[] = {
        {{1, 0, 0, -1, 0, ds}, {0, 23, 59, 59, 0, ds}},
        {{-1, 0, 30, 0, 0, ds}, {0, -23, -30, 0, 0, ds}},
        {{0, 1, 0, 0, -1, ds}, {0, 0, 59, 59, 999999, ds}},
        {{0, -1, 0, 0, 1, ds}, {0, 0, -59, -59, -999999, ds}},
        {{2, -1, 0, 0, 0, 9 * 256}, {0, 47, 0, 0, 0, 9 * 256}},
        {{1, -1, 0, 0, 0, 11 * 256}, {0, 0, 1380, 0, 0, 11 * 256}},
        {{0, 1, -1, 0, 0, 12 * 256}, {0, 0, 0, 3540, 0, 12 * 256}},
        {{1, 2, 3, 4, 5, ds}, {1, 2, 3, 4, 5, ds}},
    };
    for (const auto& c : signs) {
        ivdt v = c.in;
        xqtime_format_time_sign(&v);
        EXPECT_EQ(memcmp(&v, &c.want, sizeof v), 0)
            << v.day << " " << v.hour << " " << v.minute << " " << v.second << " " << v.fraction;
    }

    ivym s = {1, 0, 0};
    // One year less 13 months is -1 month in total, so the year drops to 0 and the month keeps the
    // minus sign.
    int32_t month = -13;
    xqtime_format_date_sign(&s, &month);
    EXPECT_EQ(s.year, 0);
    EXPECT_EQ(month, -1);
    struct DateCase {
        int32_t year, month, flag, wy, wm;
    };
    // Flag 0 keeps the month in 1 to 12, as in a date, so month 0 of 2020 is December 2019. Flag 1
    // keeps it in 0 to 11, as in a duration, so 0 stays and 24 becomes two whole years.
    const DateCase dates[] = {{2020, 13, 0, 2021, 1},  {2020, 12, 0, 2020, 12},
                              {2020, 0, 0, 2019, 12},  {2020, 0, 1, 2020, 0},
                              {2020, -1, 0, 2019, 11}, {2020, -12, 0, 2018, 12},
                              {2020, 24, 1, 2022, 0}};
    for (const auto& c : dates) {
        ivym v = {c.year, 0, 0};
        int32_t m = c.month;
        xqtime_format_date(&v, &m, c.flag);
        EXPECT_EQ(v.year, c.wy) << c.month;
        EXPECT_EQ(m, c.wm) << c.month;
    }

    // Carries run upwards from the fraction: 2500000 gives 2 seconds, 63 seconds give 1 minute, 62
    // minutes give 1 hour, and 26 hours give 1 day and 2 hours.
    ivdt ex = {0, 25, 61, 61, 2500000, 6 * 256};
    xqtime_format_time_ex(&ex);
    const ivdt ex_want = {1, 2, 2, 3, 500000, 6 * 256};
    EXPECT_EQ(memcmp(&ex, &ex_want, sizeof ex), 0);
    // With the hour as leading field there is no day to carry into, so the hours stay at 26.
    ex = {0, 25, 61, 61, 2500000, 9 * 256};
    xqtime_format_time_ex(&ex);
    const ivdt ex9 = {0, 26, 2, 3, 500000, 9 * 256};
    EXPECT_EQ(memcmp(&ex, &ex9, sizeof ex), 0);
    // The 2147 seconds carried from the fraction push the sum past INT32_MAX, so it has to be
    // formed in 64 bits before it is divided into minutes.
    ex = {0, 0, 0, INT32_MAX, INT32_MAX, 11 * 256};
    xqtime_format_time_ex(&ex);
    EXPECT_EQ(ex.minute, (int32_t)(((int64_t)INT32_MAX + INT32_MAX / 1000000) / 60));
    EXPECT_EQ(ex.fraction, INT32_MAX % 1000000);
    ex = {0, 25, 61, 61, 2500000, 3 * 256};
    xqtime_format_time_ex(&ex);
    EXPECT_EQ(ex.hour, 25);

    ivym sum_ym = {-2, 5, 0};
    EXPECT_EQ(xqtime_iv_ym_sum(&sum_ym), -19);
    // The fraction counts in whole seconds only: 2999999 adds 2, not 3.
    ivdt sum_dt = {1, 1, 1, 1, 2999999, 0};
    EXPECT_EQ(xqtime_iv_dt_sum(&sum_dt), 86400 + 3600 + 60 + 1 + 2);
    ivdt big = {INT32_MAX, 0, 0, 0, 0, 0};
    EXPECT_EQ(xqtime_iv_dt_sum(&big), (int64_t)INT32_MAX * 86400);
}

TEST(XqtimeValue, FormatTimeFloors)
{
    struct Case {
        int32_t h, m, s, f;
        int32_t wh, wm, ws, wf, carry;
    };
    // Negative input is floored, so fields end up in their normal range and the day carry takes
    // the sign: -61 seconds is 23:58:59 on the day before, and -49 hours is 23:00 with carry -3,
    // since -72 + 23 = -49. The fraction here is in billionths, unlike that of the intervals.
    const Case cases[] = {
        {0, 0, -61, 0, 23, 58, 59, 0, -1},        {23, 59, 59, 1000000000, 0, 0, 0, 0, 1},
        {0, 0, 0, -1, 23, 59, 59, 999999999, -1}, {47, 60, 0, 0, 0, 0, 0, 0, 2},
        {-49, 0, 0, 0, 23, 0, 0, 0, -3},          {12, 30, 30, 5, 12, 30, 30, 5, 0},
    };
    for (const auto& c : cases) {
        int32_t h = c.h, m = c.m, s = c.s, f = c.f;
        EXPECT_EQ(format_time(&h, &m, &s, &f), c.carry);
        EXPECT_EQ(h, c.wh);
        EXPECT_EQ(m, c.wm);
        EXPECT_EQ(s, c.ws);
        EXPECT_EQ(f, c.wf);
    }
}

TEST(XqtimeValue, FormatModelClasses)
{
    for (int c = 0; c < 256; c++) {
        // Just these four codes count as white space; vertical tab and form feed belong to neither
        // class.
        bool ws = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        bool punct = c >= 32 && c <= 126 &&
                     !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        // White space is both skippable and a separator, while punctuation is a separator only, so
        // the second check takes in the first.
        EXPECT_EQ(dfm_split_ignore(c), ws ? 1 : 0) << c;
        EXPECT_EQ(dfm_is_split_char(c), (ws || punct) ? 1 : 0) << c;
    }
    // The day check used for format models reports -6131, not the -6134 of the validators, but
    // follows the same leap rules by mode: year 0 has no February 29 in mode 4.
    EXPECT_EQ(dfm_day_check_by_month(0, 2020, 2, 29), 0);
    EXPECT_EQ(dfm_day_check_by_month(0, 2021, 2, 29), -6131);
    EXPECT_EQ(dfm_day_check_by_month(4, 0, 2, 29), -6131);
    EXPECT_EQ(dfm_day_check_by_month(0, 2021, 4, 31), -6131);
    EXPECT_EQ(dfm_day_check_by_month(0, 2021, 12, 31), 0);
}

}  // namespace
