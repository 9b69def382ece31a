/* Packed date and time words: bit fields, validation, encoding against the record
 * form, day and second differences, weekday, comparison, text and the clock. */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <random>
#include <string>

#include "xq/xqtime2.h"
#include "../support/local_now.h"
#include "xqtime_test_util.h"

using xqt_test::ModeGuard;
using xqt_test::TzGuard;
using xqt_test::V;

namespace {

// Checks dates and times packed into bytes, where the date takes the first three bytes and the
// time starts at byte 3, hence the many b + 3 arguments. D packs plain numbers without looking at
// the result of the encoder, which lets tests build values such as 30 February or hour 24 for the
// validators. Packed results are compared with the unpacked xqtime form, with fixed numbers and
// with text. The clock test depends on the time zone guard being in place before its conversions.
xqdt
D(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0, int32_t us = 0)
{
    xqdt v;
    xqdt_encode(nullptr, v.b, y, m, d, h, mi, s, us);
    return v;
}

TEST(PackedFields, SettersTouchOnlyTheirBits)
{
    std::mt19937 rng(51);
    for (int round = 0; round < 200; round++) {
        uint8_t bytes[9], before[9];
        for (auto& b : bytes) {
            b = (uint8_t)rng();
        }
        memcpy(before, bytes, sizeof bytes);
        // A field starts at bit 39 at the latest and is at most 24 bits wide, so it ends within
        // the first eight bytes and the ninth must stay untouched. The width also keeps the shift
        // in the mask below 32.
        uint32_t first = rng() % 40, count = 1 + rng() % 24;
        // Usually wider than the field, so the setter has to drop the extra high bits instead of
        // spilling them into the neighbour.
        uint32_t value = (uint32_t)rng();
        xqdt_setbit(bytes, first, count, value);
        EXPECT_EQ(xqdt_getbit(bytes, first, count), value & ((1u << count) - 1));
        for (uint32_t bit = 0; bit < 72; bit++) {
            if (bit >= first && bit < first + count) {
                continue;
            }
            // Bits are counted from the lowest bit of byte 0, so bit 10 is bit 2 of byte 1.
            ASSERT_EQ((bytes[bit / 8] >> (bit % 8)) & 1, (before[bit / 8] >> (bit % 8)) & 1)
                << "bit " << bit << " field " << first << "+" << count;
        }
    }

    xqdt v = D(2024, 3, 15);
    xq_date_set_day(v.b, 9);
    EXPECT_EQ(xq_date_get_year(v.b), 2024);
    EXPECT_EQ(xq_date_get_month(v.b), 3);
    EXPECT_EQ(xq_date_get_day(v.b), 9);
    // Years are signed: a negative year must read back negative and must not disturb the month
    // next to it.
    xq_date_set_year(v.b, -1);
    EXPECT_EQ(xqdt_getyear(v.b), -1);
    EXPECT_EQ(xq_date_get_month(v.b), 3);
    xq_date_set_year(v.b, -4712);
    EXPECT_EQ(xq_date_get_year(v.b), -4712);
}

TEST(PackedFields, EncodingMatchesTheRecordForm)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 500; i++) {
        // The cast comes before the subtraction, which would otherwise be unsigned and wrap. Years
        // run from -4712 to 9999.
        int32_t y = (int32_t)(rng() % 14712) - 4712, m = 1 + rng() % 12, d = 1 + rng() % 28;
        int32_t h = rng() % 24, mi = rng() % 60, s = rng() % 60;
        int32_t ns = (int32_t)(rng() % 1000000000);
        // The fraction is cut to whole microseconds, the finest this packed form keeps: 123456789
        // becomes 123456000 here and 123456 in the call to D. The xqdt2 form below keeps all nine
        // digits.
        xqtime t = V(y, m, d, h, mi, s, ns / 1000 * 1000);
        uint8_t rec[XQDT_SIZE], rec2[XQDT2_SIZE];
        xqdt_encode_fast(&t, rec);
        xqdt v = D(y, m, d, h, mi, s, ns / 1000);
        ASSERT_EQ(memcmp(rec, v.b, XQDT_SIZE), 0) << xqt_test::Str(t);

        xqtime t2 = V(y, m, d, h, mi, s, ns);
        xqdt2_encode_fast(&t2, rec2);
        xqdt2 v2;
        xqdt2_encode(nullptr, v2.b, y, m, d, h, mi, s, ns);
        ASSERT_EQ(memcmp(rec2, v2.b, XQDT2_SIZE), 0);

        int32_t f[7];
        xqdt2_decode(nullptr, v2.b, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
        EXPECT_EQ(f[0], y);
        EXPECT_EQ(f[6], ns);
        EXPECT_EQ(xqdt2_get_msec(nullptr, v2.b), ns);
        EXPECT_EQ(xqdt_get_msec(nullptr, v.b), ns / 1000);
        EXPECT_EQ(xqdt_get_time_from_datetime(v.b), v.b + 3);
    }
}

struct ValidCase {
    int32_t y, m, d;
    int rc;
};

TEST(PackedValidate, DatesAndTimes)
{
    // The all-zero date is accepted, but a zero day beside a real month is not. 10 October 1582
    // passes, as this calendar has no gap, and -4712-01-01 is the earliest date taken.
    const ValidCase dates[] = {
        {0, 0, 0, 0},         {0, 1, 0, -6123},     {2023, 2, 29, -6123},   {2024, 2, 29, 0},
        {1900, 2, 29, -6123}, {-4712, 1, 1, 0},     {-4713, 12, 31, -6123}, {9999, 12, 31, 0},
        {2024, 13, 1, -6123}, {2024, 4, 31, -6123}, {1582, 10, 10, 0},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        uint8_t w[3];
        xqdt_date_encode(w, c.y, c.m, c.d);
        EXPECT_EQ(xqdt_date_validate(nullptr, w), c.rc);
    }

    xqdt t = D(2024, 1, 1, 23, 59, 59, 999999);
    EXPECT_EQ(xqdt_datetime_validate(nullptr, t.b), 0);
    // The setter stores an out-of-range fraction as given; it's the validator that refuses it. The
    // fraction is then set back to 0 so that hour 24 is the sole reason for the next failure.
    xqdt_set_msec(t.b, 1000000);
    EXPECT_EQ(xqdt_time_validate(t.b + 3), -6123);
    xqdt_set_msec(t.b, 0);
    xqdt_set_hour(t.b, 24);
    EXPECT_EQ(xqdt_datetime_validate(nullptr, t.b), -6123);

    xqdt2 n;
    xqdt2_encode(nullptr, n.b, 2024, 1, 1, 0, 0, 0, 999999999);
    EXPECT_EQ(xqdt2_datetime_validate(nullptr, n.b), 0);
    xqdt2_set_msec(n.b, 1000000000);
    EXPECT_EQ(xqdt2_time_validate(n.b + 3), -6123);
    // Clearing with 1 removes the bad fraction, so the same value passes again.
    xqdt_clear_dt_info(n.b, 1);
    EXPECT_EQ(xqdt2_datetime_validate(nullptr, n.b), 0);
}

struct DiffCase {
    xqdt a, b;
    int32_t days;
};

TEST(PackedDiff, DaysSecondsAndWeekday)
{
    const DiffCase cases[] = {
        {D(2024, 3, 1), D(2024, 2, 29), 1},    {D(2024, 2, 29), D(2024, 2, 28), 1},
        {D(2025, 1, 1), D(2024, 1, 1), 366},   {D(2024, 1, 1), D(2025, 1, 1), -366},
        {D(1582, 10, 15), D(1582, 10, 4), 11},  // no gap in the packed calendar
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xq_date_diff_day(nullptr, c.a.b, c.b.b), c.days);
    }

    // Away from 1582 the day difference agrees with the unpacked calendar.
    std::mt19937 rng(3);
    for (int i = 0; i < 300; i++) {
        int32_t y1 = 1600 + rng() % 800, y2 = 1600 + rng() % 800;
        int32_t m1 = 1 + rng() % 12, m2 = 1 + rng() % 12, d1 = 1 + rng() % 28, d2 = 1 + rng() % 28;
        xqtime a = V(y1, m1, d1), b = V(y2, m2, d2);
        ASSERT_EQ(xqdt_diff_day(nullptr, D(y1, m1, d1).b, D(y2, m2, d2).b),
                  xqtime_diff_day(nullptr, &a, &b));
        xqdt p = D(y1, m1, d1);
        ASSERT_EQ(xqdt_day_of_week(nullptr, p.b), xqtime_day_of_week(nullptr, &a));
    }
    // Sunday is 0, so Thursday 1 January 1970 is 4.
    EXPECT_EQ(xq_date_day_of_week(nullptr, D(1970, 1, 1).b), 4);
    EXPECT_EQ(xq_date_day_of_week(nullptr, D(2000, 10, 1).b), 0);

    // 24,856 days apart saturates; 24,855 days plus a day's seconds as well.
    xqdt far = D(2068, 1, 20), base = D(2000, 1, 1);
    ASSERT_EQ(xqdt_diff_day(nullptr, far.b, base.b), 24856);
    EXPECT_EQ(xqdt_diff_sec(nullptr, far.b, base.b), INT32_MAX);
    EXPECT_EQ(xqdt_diff_sec(nullptr, base.b, far.b), INT32_MIN);
    // INT32_MAX seconds are 24855 days and 11647 seconds. This value lies 24855 days and 86399
    // seconds from the base, so the day count alone fits and the sum must be held at the limit.
    xqdt near = D(2068, 1, 19, 23, 59, 59);
    EXPECT_EQ(xqdt_diff_sec(nullptr, near.b, base.b), INT32_MAX);
    // The day difference and the time difference combine: 86400 + 1 - 86399 = 2.
    EXPECT_EQ(xqdt_diff_sec(nullptr, D(2024, 1, 2, 0, 0, 1).b, D(2024, 1, 1, 23, 59, 59).b), 2);
    EXPECT_EQ(xqdt_diff_sec(nullptr, D(2100, 1, 1, 5).b, D(2100, 1, 1, 5).b), 0);
    EXPECT_EQ(xq_time_nsecs_from_midnight(D(2024, 1, 1, 1, 2, 3).b + 3), 3723);
    // Counts from 1 January as 0: 31 + 29 = 60 for 1 March 2024. A date before the year gives a
    // negative count.
    EXPECT_EQ(xq_date_n_days_from_year(nullptr, D(2024, 3, 1).b, 2024), 60);
    EXPECT_EQ(xq_date_n_days_from_year(nullptr, D(2023, 12, 31).b, 2024), -1);
}

TEST(PackedCmp, OrderByDateThenTime)
{
    // The date decides first, so midnight on the 2nd is later than 23:00 on the 1st. Below, year
    // -1 must sort before year 1, which needs the sign of the year to be honoured.
    EXPECT_EQ(xqdt_cmp(nullptr, D(2024, 1, 2).b, D(2024, 1, 1, 23).b), 1);
    EXPECT_EQ(xqdt_cmp(nullptr, D(2024, 1, 1, 0, 0, 0, 1).b, D(2024, 1, 1).b), 1);
    EXPECT_EQ(xqdt_cmp(nullptr, D(-1, 1, 1).b, D(1, 1, 1).b), -1);
    EXPECT_EQ(xqdt_cmp(nullptr, D(2024, 5, 6, 7).b, D(2024, 5, 6, 7).b), 0);
    EXPECT_EQ(xqdt_date_cmp(nullptr, D(2024, 2, 1).b, D(2024, 1, 31).b), 1);
    xqdt2 a, b;
    xqdt2_encode(nullptr, a.b, 2024, 1, 1, 0, 0, 0, 5);
    xqdt2_encode(nullptr, b.b, 2024, 1, 1, 0, 0, 0, 4);
    EXPECT_EQ(xqdt2_time_cmp(a.b + 3, b.b + 3), 1);
}

TEST(PackedText, WritersAndReader)
{
    char buf[XQDT_TEXT_MAX];
    // Trailing zeros of the fraction are dropped, so 120000 microseconds is ".12", and a zero
    // fraction leaves out the point as well.
    EXPECT_EQ(xqdt_to_char(nullptr, D(2024, 3, 15, 13, 45, 30, 120000).b, buf, 0), 1);
    EXPECT_STREQ(buf, "2024-03-15 13:45:30.12");
    xqdt_to_char(nullptr, D(2024, 3, 15, 13, 45, 30).b, buf, 0);
    EXPECT_STREQ(buf, "2024-03-15 13:45:30");
    xqdt2 n;
    // Nanoseconds keep their leading zeros, and a negative year is written without padding to four
    // digits.
    xqdt2_encode(nullptr, n.b, -45, 1, 2, 3, 4, 5, 5);
    xqdt2_to_char(nullptr, n.b, buf, 0);
    EXPECT_STREQ(buf, "-45-01-02 03:04:05.000000005");
    // Fields out of range still fit: the widest text the bits can hold.
    uint8_t all[XQDT2_SIZE];
    memset(all, 0xFF, sizeof all);
    EXPECT_EQ(xqdt2_to_char(nullptr, all, buf, 0), 1);
    EXPECT_LT(strlen(buf), sizeof buf);

    // The date and time writers check their input and return 0 for 30 February or hour 24, whereas
    // the datetime writer above still wrote fields out of range.
    EXPECT_EQ(xq_date_to_char(nullptr, D(2024, 2, 30).b, buf), 0);
    EXPECT_EQ(xq_date_to_char(nullptr, D(2024, 2, 29).b, buf), 1);
    EXPECT_STREQ(buf, "2024-02-29");
    EXPECT_EQ(xq_time_to_char(D(2024, 1, 1, 7, 8, 9, 500).b + 3, buf), 1);
    EXPECT_STREQ(buf, "07:08:09.0005");
    EXPECT_EQ(xq_time_to_char(D(2024, 1, 1, 24).b + 3, buf), 0);

    xqdt v;
    // Filled with a pattern first, so that bits the reader fails to set would break the byte
    // comparison. In the failing call below, the same pattern shows that the output is left alone.
    memset(v.b, 0xAB, sizeof v.b);
    ASSERT_EQ(xqdt_from_char(nullptr, "2024-03-15 13:45:30.5", v.b), 0);
    EXPECT_EQ(memcmp(v.b, D(2024, 3, 15, 13, 45, 30, 500000).b, XQDT_SIZE), 0);
    xqdt w;
    memset(w.b, 0xAB, sizeof w.b);
    EXPECT_LT(xqdt_from_char(nullptr, "2024-13-01", w.b), 0);
    for (uint8_t b : w.b) {
        EXPECT_EQ(b, 0xAB);
    }
}

TEST(PackedClock, LocalTimeAndPackedClock)
{
    // Central European rules: summer time starts on the last Sunday of March.
    TzGuard tz("CET-1CEST,M3.5.0,M10.5.0/3");
    // A summer value is read with daylight saving in force: 12:00 is 10:00 UTC.
    EXPECT_EQ(xqdt_to_time(nullptr, D(2024, 7, 1, 12).b), 1719828000);
    EXPECT_EQ(xqdt_to_time(nullptr, D(2024, 1, 1, 12).b), 1704106800);
    xqdt v;
    xqdt_from_time_ex(nullptr, 1719828000, 250, v.b);
    EXPECT_EQ(memcmp(v.b, D(2024, 7, 1, 12, 0, 0, 250).b, XQDT_SIZE), 0);
    {
        // West of UTC too: summer and winter values come back as they went in.
        TzGuard ny("America/New_York");
        struct Case {
            xqdt dt;
            // Noon in New York is 16:00 UTC in summer and 17:00 UTC in winter, so a fixed offset
            // would miss one of the two by an hour.
            int64_t secs;
        } cases[] = {{D(2024, 7, 1, 12), 1719849600}, {D(2024, 1, 1, 12), 1704128400}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.secs);
            EXPECT_EQ(xqdt_to_time(nullptr, c.dt.b), c.secs);
            xqdt back;
            xqdt_from_time_ex(nullptr, c.secs, 0, back.b);
            EXPECT_EQ(memcmp(back.b, c.dt.b, XQDT_SIZE), 0);
        }
    }

    int64_t packed = 0;
    // One 64-bit number carries both seconds and microseconds, and the split recovers 250000 from
    // ".25". The inner guard has ended, so noon is again 10:00 UTC.
    ASSERT_EQ(char_to_time(nullptr, "2024-07-01 12:00:00.25", &packed), 0);
    int64_t s = 0;
    int32_t us = 0;
    xq_time_with_micro_split(packed, &s, &us);
    EXPECT_EQ(s, 1719828000);
    EXPECT_EQ(us, 250000);
    char buf[XQDT_TEXT_MAX];
    time_to_char(nullptr, packed, buf);
    EXPECT_STREQ(buf, "2024-07-01 12:00:00.25");

    // The clock is the wall clock as utl_gettimeofday reads it: the bounds read it too.
    const int64_t before = wall_now_seconds();
    xq_time_with_micro_split(xq_get_time_with_micro(), &s, &us);
    const int64_t after = wall_now_seconds();
    EXPECT_GE(s, before);
    EXPECT_LE(s, after);
    EXPECT_LT(us, 1000000);
    EXPECT_LT(xq_get_millisec(nullptr), 1000);
    xqdt now = xqdt_now_ex(nullptr);
    EXPECT_EQ(xqdt_datetime_validate(nullptr, now.b), 0);
    // Unlike the _ex call, whose fraction isn't fixed here, this one must return whole seconds.
    xqdt now_s = xqdt_now(nullptr);
    EXPECT_EQ(xqdt_get_msec(nullptr, now_s.b), 0);
}

TEST(PackedStyles, ConvertStyles)
{
    struct Case {
        int32_t style, kind;
        const char* model;
    };
    // Kind 3 adds a zone to styles such as 8, 121 and 126, but not to style 1, and style 127 ends
    // in a literal Z instead. Styles 8 and 108 share a model. A style that isn't known, be it
    // negative, too large or in a gap such as 15, gives null.
    const Case cases[] = {
        {8, 3, "hh24:mi:ss TZH:TZM"},
        {8, 0, "hh24:mi:ss"},
        {108, 3, "hh24:mi:ss TZH:TZM"},
        {1, 3, "mm/dd/yy"},
        {0, 1, "mon dd yyyy hh:mi AM"},
        {121, 3, "yyyy-mm-dd hh24:mi:ss.ms TZH:TZM"},
        {127, 0, "yyyy-mm-dd\"T\"hh24:mi:ss.ff"},
        {127, 3, "yyyy-mm-dd\"T\"hh24:mi:ss.ff\"Z\""},
        {126, 0, "yyyy-mm-dd\"T\"hh24:mi:ss.ff"},
        {126, 3, "yyyy-mm-dd\"T\"hh24:mi:ss.ff TZH:TZM"},
        {131, 0, "dd/mm/yyyy hh:mi:ss.ms AM"},
        {200, 0, nullptr},
        {-1, 3, nullptr},
        {15, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const char* m = xqdt_fmt_str_by_style(c.style, c.kind);
        if (c.model == nullptr) {
            EXPECT_EQ(m, nullptr);
        } else {
            EXPECT_STREQ(m, c.model);
        }
    }
}

}  // namespace
