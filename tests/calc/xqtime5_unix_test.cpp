/* Unix time both ways, MySQL numeric dates, TO_DAYS, SCN, DATE_FORMAT patterns,
 * weekday names, month ends, the 1582 gap tests, file times and clock text. */
#include <gtest/gtest.h>

#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <random>
#include <string>

#include "xq/xdec.h"
#include "xq/xqtime2.h"
#include "../support/local_now.h"
#include "xqtime_test_util.h"

using xqt_test::F;
using xqt_test::ModeGuard;
using xqt_test::TzGuard;
using xqt_test::V;

namespace {

// Checks conversions between time values and other forms, mostly with tables of inputs and
// expected results, and with seeded random round trips for Unix seconds and SCN. Dec and DecText
// turn text into decimals and back, so fractions are compared as exact decimals and not as
// floating point. Tests whose result depends on the local zone hold a TzGuard set to UTC, and
// those that need day names or format a value call xqtime_init_date_str first. In tables with a
// return code, a row that expects an error stops after that code, and its output is not compared.
xdec
Dec(const char* text)
{
    xdec d;
    EXPECT_EQ(xdec_from_char(&d, text, (uint32_t)strlen(text)), 0) << text;
    return d;
}

// The string is built from the length that xdec_to_char reports, so it does not depend on a
// terminator in the buffer.
std::string
DecText(const xdec& d)
{
    char buf[64];
    uint32_t len = 0;
    xdec_to_char(&d, buf, sizeof buf, &len);
    return std::string(buf, len);
}

TEST(UnixTime, SecondsToValue)
{
    struct Case {
        int32_t zone, seconds;
        xqtime v;
    };
    // The zone is in minutes: 480 moves the epoch to 08:00, and -330 moves it back five and a half
    // hours to 18:30 on the day before. The last two rows are the ends of the signed 32-bit range.
    const Case cases[] = {
        {0, 0, V(1970, 1, 1)},
        {0, 86399, V(1970, 1, 1, 23, 59, 59)},
        {0, -1, V(1969, 12, 31, 23, 59, 59)},
        {480, 0, V(1970, 1, 1, 8)},
        {-330, 0, V(1969, 12, 31, 18, 30)},
        {0, INT32_MAX, V(2038, 1, 19, 3, 14, 7)},
        {0, INT32_MIN, V(1901, 12, 13, 20, 45, 52)},
    };
    for (const auto& c : cases) {
        xqtime out;
        ASSERT_EQ(xqtime_from_unix_time(nullptr, c.zone, c.seconds, &out), 0);
        auto got = F(out), want = F(c.v);
        // Clearing the zone on both sides limits the comparison to the date and clock fields.
        got.tz = want.tz = 0;
        EXPECT_EQ(got, want) << c.seconds << " at " << c.zone << ": " << xqt_test::Str(out);
    }
}

TEST(UnixTime, RoundTripWithTimestamp)
{
    std::mt19937 rng(1970);
    for (int i = 0; i < 500; i++) {
        // The generator yields 32 random bits, and the cast turns about half of the values
        // negative, so times before 1970 are covered too. The fixed seed repeats the same sequence
        // on each run.
        int32_t s = (int32_t)rng();
        xqtime v;
        ASSERT_EQ(xqtime_from_unix_time(nullptr, 0, s, &v), 0);
        int64_t back = 0;
        ASSERT_EQ(xqtime_unix_timestamp(nullptr, &v, &back, 0), 0);
        ASSERT_EQ(back, s);
    }
    // The last argument chooses between rounding and cutting. With 1, a fraction of 0.5 goes up to
    // 11 while 0.499999999 stays at 10; with 0, the fraction is dropped.
    xqtime v = V(1970, 1, 1, 0, 0, 10, 500000000);
    int64_t s = 0;
    xqtime_unix_timestamp(nullptr, &v, &s, 1);
    EXPECT_EQ(s, 11);
    xqtime_unix_timestamp(nullptr, &v, &s, 0);
    EXPECT_EQ(s, 10);
    v = V(1970, 1, 1, 0, 0, 10, 499999999);
    xqtime_unix_timestamp(nullptr, &v, &s, 1);
    EXPECT_EQ(s, 10);
}

TEST(UnixTime, DecimalSeconds)
{
    struct Case {
        const char* dec;
        int rc;
        xqtime v;
    };
    // The fraction is rounded to six places and may carry: 0.0000004 becomes 0 and 0.9999996
    // becomes one full second. For -1.25 the whole part is -2 and the fraction 0.75, which gives
    // 23:59:58.75. The rows with -6149 lie outside the 32-bit range of seconds.
    const Case cases[] = {
        {"1.5", 0, V(1970, 1, 1, 0, 0, 1, 500000000)},
        {"0", 0, V(1970, 1, 1)},
        {"86400.000001", 0, V(1970, 1, 2, 0, 0, 0, 1000)},
        {"0.0000004", 0, V(1970, 1, 1)},
        {"0.9999996", 0, V(1970, 1, 1, 0, 0, 1)},
        // Negative times keep their fraction: the whole part is floored.
        {"-1.25", 0, V(1969, 12, 31, 23, 59, 58, 750000000)},
        {"-0.5", 0, V(1969, 12, 31, 23, 59, 59, 500000000)},
        {"-2", 0, V(1969, 12, 31, 23, 59, 58)},
        {"8589934592", -6149, {}},
        {"-8589934592.5", -6149, {}},
        {"2147483647.4", 0, V(2038, 1, 19, 3, 14, 7, 400000000)},
        // A tie at the seventh place goes away from zero in both signs.
        {"0.0000005", 0, V(1970, 1, 1, 0, 0, 0, 1000)},
        {"-0.0000005", 0, V(1969, 12, 31, 23, 59, 59, 999999000)},
        {"0.4999995", 0, V(1970, 1, 1, 0, 0, 0, 500000000)},
        {"-0.4999995", 0, V(1969, 12, 31, 23, 59, 59, 500000000)},
        {"59.2729695", 0, V(1970, 1, 1, 0, 0, 59, 272970000)},
        {"-59.2729695", 0, V(1969, 12, 31, 23, 59, 0, 727030000)},
        {"-0.0000015", 0, V(1969, 12, 31, 23, 59, 59, 999998000)},
        {"-0.9999995", 0, V(1969, 12, 31, 23, 59, 59)},
        {"-59.2729694", 0, V(1969, 12, 31, 23, 59, 0, 727031000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dec);
        xdec d = Dec(c.dec);
        xqtime out;
        ASSERT_EQ(xqtime_from_unix_time_dec_to_dt(nullptr, &d, 0, &out), c.rc);
        if (c.rc != 0) {
            continue;
        }
        auto got = F(out), want = F(c.v);
        got.tz = want.tz = 0;
        EXPECT_EQ(got, want) << xqt_test::Str(out);
    }
    // Read back, each value is the time rounded half away from zero.
    const char* ties[][2] = {{"-0.0000005", "-0.000001"},  {"0.0000005", "0.000001"},
                             {"-0.4999995", "-0.5"},       {"0.4999995", "0.5"},
                             {"-59.2729695", "-59.27297"}, {"59.2729695", "59.27297"}};
    for (const auto& t : ties) {
        SCOPED_TRACE(t[0]);
        xdec d = Dec(t[0]);
        xqtime v;
        ASSERT_EQ(xqtime_from_unix_time_dec_to_dt(nullptr, &d, 0, &v), 0);
        int64_t secs = 0;
        ASSERT_EQ(xqtime_unix_timestamp(nullptr, &v, &secs, 0), 0);
        xdec back;
        // The decimal is the whole seconds plus the fraction of the value. For -0.0000005 the
        // stored time is 23:59:59.999999, so the sum is -1 + 0.999999 = -0.000001.
        ASSERT_EQ(xqtime_unix_timestamp_num_to_dec(nullptr, &v, secs, &back), 0);
        xdec want = Dec(t[1]);
        EXPECT_EQ(xdec_cmp(&back, &want), 0) << DecText(back);
    }
    xqtime v = V(1970, 1, 1, 0, 0, 10, 123456789);
    xdec out;
    ASSERT_EQ(xqtime_unix_timestamp_num_to_dec(nullptr, &v, 10, &out), 0);
    xdec want = Dec("10.123457");
    EXPECT_EQ(xdec_cmp(&out, &want), 0) << DecText(out);
    v = V(1970, 1, 1);
    // The seconds come from the argument and only the fraction from the value: the epoch passed
    // with -7 gives -7, not 0.
    ASSERT_EQ(xqtime_unix_timestamp_num_to_dec(nullptr, &v, -7, &out), 0);
    want = Dec("-7");
    EXPECT_EQ(xdec_cmp(&out, &want), 0);
}

TEST(UnixTime, MysqlNumbersAsDates)
{
    struct Case {
        int64_t n;
        int rc;
        int32_t y, m, d, h, mi, s;
    };
    // Six digits are read as YYMMDD and twelve as YYMMDDhhmmss, with years from 70 in the 1900s
    // and below 70 in the 2000s, so 700101 is 1970 and 691231 is 2069. Seven digits already carry
    // a full year: 1000101 is year 100. A number of 14 digits is still split and fails on its
    // month 99, while one more is refused as a whole with -4702.
    const Case cases[] = {
        {240305, 0, 2024, 3, 5, 0, 0, 0},
        {20240305, 0, 2024, 3, 5, 0, 0, 0},
        {700101, 0, 1970, 1, 1, 0, 0, 0},
        {691231, 0, 2069, 12, 31, 0, 0, 0},
        {1000101, 0, 100, 1, 1, 0, 0, 0},
        {240305123045, 0, 2024, 3, 5, 12, 30, 45},
        {20240305123045, 0, 2024, 3, 5, 12, 30, 45},
        {99999999999999, XQTIME_ERR_MONTH, 0, 0, 0, 0, 0, 0},
        {100000000000000, -4702, 0, 0, 0, 0, 0, 0},
        {241305, XQTIME_ERR_MONTH, 0, 0, 0, 0, 0, 0},
        {230229, XQTIME_ERR_DAY, 0, 0, 0, 0, 0, 0},
        {240305246045, XQTIME_ERR_HOUR, 0, 0, 0, 0, 0, 0},
        {240305126045, XQTIME_ERR_MINUTE, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        xqtime v;
        ASSERT_EQ(xqtime_unix_timestamp_low(nullptr, c.n, &v), c.rc);
        if (c.rc != 0) {
            continue;
        }
        int32_t y, m, d, h, mi, s, f;
        xqtime_decode_date(&v, &y, &m, &d);
        xqtime_decode_time(&v, &h, &mi, &s, &f);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(mi, c.mi);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(xqtime_get_tz(&v), 0);
    }
}

TEST(UnixTime, ToDaysAndPackedForms)
{
    struct Case {
        int32_t mode;
        xqtime v;
        int64_t days;
    };
    // The time of day does not count, so 23:59:59 still belongs to day 733321. The first day of
    // year 0 is 1 and the day before it is -1, so the numbering steps over 0.
    const Case cases[] = {
        {4, V(0, 1, 1), 1},
        {4, V(2007, 10, 7, 23, 59, 59, 999), 733321},
        {4, V(1, 1, 1), 366},  // year 0 counts 365 days in this calendar
        {4, V(-1, 12, 31), -1},
    };
    for (const auto& c : cases) {
        xqtime v = c.v;
        int64_t n = 0;
        // Starts at 9, which is neither result, so a 1 afterwards must have been written by the
        // call.
        uint8_t valid = 9;
        ASSERT_EQ(xqtime_to_days(c.mode, &v, &n, &valid), 0);
        EXPECT_EQ(n, c.days) << xqt_test::Str(c.v);
        EXPECT_EQ(valid, 1);
        // The caller's value keeps its time.
        EXPECT_EQ(memcmp(&v, &c.v, sizeof v), 0);
    }

    xqtime v = V(2024, 3, 5, 12, 30, 45, 123456789);
    // The packed form keeps microseconds and cuts the rest: 123456789 nanoseconds become 123456.
    xqdt p = xqtime_to_xqdt(nullptr, &v);
    EXPECT_EQ(xqdt_get_year(nullptr, p.b), 2024);
    EXPECT_EQ(xqdt_get_sec(nullptr, p.b), 45);
    EXPECT_EQ(xqdt_get_msec(nullptr, p.b), 123456);

    TzGuard tz("UTC0");
    // The seconds sit above the low 20 bits, which hold microseconds. Twenty bits reach 1048575,
    // enough for 999999. Here 250 microseconds become 250000 nanoseconds, and the guard makes the
    // local time 10:00.
    xqtime r = xqtime_cvt_rrec_time(nullptr, ((int64_t)1719828000 << 20) | 250);
    EXPECT_EQ(F(r), F(V(2024, 7, 1, 10, 0, 0, 250000)));
    char j[16];
    dfm_dt2JDI(j, 2000, 1, 1, 0);
    EXPECT_STREQ(j, "2451545");
}

TEST(Scn, EncodeDecode)
{
    // The number counts milliseconds from second 1531872000, so a time 250 ms after that base
    // encodes as 250.
    EXPECT_EQ(xqtime_get_orascn_by_unix_msec(1531872000250LL), 250);
    int64_t s = 0;
    int32_t ms = 0;
    xqtime_orascn_decode(250, &s, &ms);
    EXPECT_EQ(s, 1531872000);
    EXPECT_EQ(ms, 250);
    std::mt19937_64 rng(10);
    for (int i = 0; i < 200; i++) {
        // The random times start at the base second, so the encoded number is not negative, and
        // they reach about 126 years beyond it.
        int64_t msec = 1531872000000LL + (int64_t)(rng() % 4000000000000ULL);
        int64_t scn = xqtime_get_orascn_by_unix_msec(msec);
        xqtime_orascn_decode(scn, &s, &ms);
        ASSERT_EQ(s * 1000 + ms, msec);
    }
    // The clock is the wall clock as utl_gettimeofday reads it: the bounds read it too.
    const int64_t before = wall_now_seconds();
    xqtime_orascn_decode(xqtime_get_orascn(), &s, &ms);
    const int64_t after = wall_now_seconds();
    EXPECT_GE(s, before);
    EXPECT_LE(s, after);
    EXPECT_LT(ms, 1000);
}

TEST(MysqlFormat, PatternsToModels)
{
    struct Case {
        const char* pattern;
        int32_t len;
        const char* model;
    };
    // Literal text is put in double quotes, and the quotes count in the length: YYYY, "-", MM, "-"
    // and DD make 4 + 3 + 2 + 3 + 2 = 14. A letter with no mapping, as in %Q, is copied bare, and
    // a lone % at the end is literal text. Six times %r is 6 * 13 = 78 characters, over the limit
    // of 75, and gives -1 with an empty model.
    const Case cases[] = {
        {"%Y-%m-%d", 14, "YYYY\"-\"MM\"-\"DD"},
        {"%H:%i:%s", 14, "HH24\":\"MI\":\"SS"},
        {"%%", 1, "%"},
        {"abc%", 6, "\"abc%\""},
        {"%Q%", 4, "Q\"%\""},
        {"", 0, ""},
        {"%a %b %D", 16, "DY2\" \"MON2\" \"DD4"},
        {"%e.%f/%j %k%l%p", 26, "DD3\".\"FF6\"/\"DDD\" \"HHKHHLAM"},
        {"%r|%T", 26, "hh12:mi:ss AM\"|\"hh24:mi:ss"},
        {"%U%u%V%v%W%w%X%x%c%M%I%h%S%y", 39, "W1W2W3W4DAY2D2Y2Y3MM2MONTH2HH12HH12SSYY"},
        // 25 specifiers of three characters: exactly 75.
        {"%H%H%H%H%H%H%H%H%H%H%H%H%H%H%H%H%H%H%Ha%%%%", 0, nullptr},
        {"%r%r%r%r%r%r", -1, ""},
        {"%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Yabc", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        char out[DFM_TEXT_MAX + 1];
        memset(out, 'z', sizeof out);
        int32_t n = xqtime_convert_fmt(c.pattern, out);
        // A row without a model checks only that the length stays within the limit.
        if (c.model == nullptr) {
            EXPECT_LE(n, DFM_TEXT_MAX);
            continue;
        }
        EXPECT_EQ(n, c.len);
        EXPECT_STREQ(out, c.model);
    }
    // The boundary: a model of 75 characters passes, of 76 fails.
    std::string p75, p76;
    for (int i = 0; i < 18; i++) {
        p75 += "%Y";  // 72
    }
    // The longer pattern has to be copied from the prefix of 72 before the next line extends that
    // prefix. %D adds the three characters DD4 to reach 75, and %Y adds four to reach 76.
    p76 = p75 + "%Y";  // 76
    p75 += "%D";  // 75
    char out[DFM_TEXT_MAX + 1];
    EXPECT_EQ(xqtime_convert_fmt(p75.c_str(), out), 75);
    EXPECT_EQ(xqtime_convert_fmt(p76.c_str(), out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(xqtime_convert_fmt(nullptr, out), -1);

    uint32_t len = 0;
    out[0] = '\0';
    // The range is zero-based and leaves out its end: 2 to 3 in "ab-cd" selects "-", which takes
    // three characters with its quotes. A start after the end is refused.
    EXPECT_EQ(xqtime_copy_split("ab-cd", out, &len, 2, 3), 0);
    EXPECT_STREQ(out, "\"-\"");
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(xqtime_copy_split("ab-cd", out, &len, 3, 2), -1);
}

TEST(MysqlFormat, ConvertedModelFormatsAValue)
{
    xqtime_init_date_str();
    char model[DFM_TEXT_MAX + 1];
    // Zero would be an empty model and -1 a failed conversion, so only a positive length lets the
    // test go on.
    ASSERT_GT(xqtime_convert_fmt("%Y-%m-%d %H:%i:%s", model), 0);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    xqtime v = V(2024, 3, 5, 12, 30, 45);
    char buf[DFM_OUT_MAX];
    ASSERT_EQ(date_to_char(nullptr, &info, 1, 1, &v, model, -1, DFM_MODEL_SQL, buf), 0);
    EXPECT_STREQ(buf, "2024-03-05 12:30:45");
}

TEST(Weekday, NamesAndNumbers)
{
    xqtime_init_date_str();
    struct Case {
        const char* text;
        int32_t day;
    };
    // Results run from 0 for Sunday to 6 for Saturday, and 8 means no match. Numbers in the text
    // count from 1, so "7" gives 6, and blanks around them are allowed. The short forms are
    // particular: "tues" and "THURS" match but "TUE" and "THU" do not. The 20-digit number must
    // not wrap round into a valid day.
    const Case cases[] = {
        {"tues", 2},
        {"THURS", 4},
        {"7", 6},
        {"07", 6},
        {"TUE", 8},
        {"THU", 8},
        {"sunday", 0},
        {"Sat", 6},
        {"MONDAY", 1},
        {"wed", 3},
        {"fri", 5},
        {"1", 0},
        {"0", 8},
        {"8", 8},
        {"", 8},
        {"-3", 8},
        {" 5 ", 4},
        {"5x", 8},
        {"99999999999999999999", 8},
        {"Sundays", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xqtime_convert_weekday(1, c.text), c.day) << c.text;
    }
    EXPECT_EQ(xqtime_convert_weekday(1, nullptr), 8);
    // The local names of the character set answer as well.
    const dfm_local_chars* local = xqtime_get_global_dtfmt_chars(1);
    ASSERT_NE(local, nullptr);
    // The name lies in a field of fixed size, so strnlen stops at the end of the field when no
    // terminator is found.
    std::string wed(local->day[3], strnlen(local->day[3], sizeof local->day[3]));
    // An empty name is skipped, because empty text is expected to give 8 and not 3.
    if (!wed.empty()) {
        EXPECT_EQ(xqtime_convert_weekday(1, wed.c_str()), 3);
    }
}

TEST(DateTests, MonthEndsAndGap)
{
    struct EndCase {
        xqtime v;
        int is_end;
        int32_t end;
    };
    const EndCase ends[] = {
        {V(2024, 2, 29), 1, 29}, {V(2023, 2, 28), 1, 28},          {V(2024, 2, 28), 0, 29},
        {V(2024, 4, 30), 1, 30}, {V(2024, 12, 1, 5, 6, 7), 0, 31},
    };
    for (const auto& c : ends) {
        EXPECT_EQ(xqtime_is_month_end_day(nullptr, &c.v), c.is_end) << xqt_test::Str(c.v);
        xqtime v = c.v;
        // Works on a copy, so the hour can be compared with the original afterwards: moving to the
        // month end must change the day and leave the hour alone.
        ASSERT_EQ(xqtime_set_month_end_day(nullptr, &v), 0);
        EXPECT_EQ(xqtime_get_day(&v), c.end);
        EXPECT_EQ(xqtime_get_hour(&v), xqtime_get_hour(&c.v));
    }
    struct GapCase {
        xqtime v;
        int zero, w;
    };
    // The first flag holds from 5 to 14 October 1582, the days dropped when the Gregorian calendar
    // came in. The second also takes in the 4th and the 15th, the days on either side of the gap.
    // The same days in another month or year set neither.
    const GapCase gaps[] = {
        {V(1582, 10, 10), 1, 1}, {V(1582, 10, 4), 0, 1},  {V(1582, 10, 15), 0, 1},
        {V(1582, 10, 5), 1, 1},  {V(1582, 10, 14), 1, 1}, {V(1582, 10, 1), 0, 0},
        {V(1582, 10, 31), 0, 0}, {V(1583, 10, 10), 0, 0}, {V(1582, 11, 10), 0, 0},
    };
    for (const auto& c : gaps) {
        EXPECT_EQ(xqtime_glgl_need_adjust_by_zero(&c.v), c.zero) << xqt_test::Str(c.v);
        EXPECT_EQ(xqtime_glgl_need_adjust_for_w(&c.v), c.w) << xqt_test::Str(c.v);
    }
    // The number decides here and not the text: 1 and 2 are accepted, while 3 is refused with the
    // same "D" that passed with 1.
    xqtime_fmt_elem e = {1, "D"};
    EXPECT_EQ(xqtime_dt_fmt_is_for_xdec_and_date(&e), 1);
    e = {2, "X"};
    EXPECT_EQ(xqtime_dt_fmt_is_for_xdec_and_date(&e), 1);
    e = {3, "D"};
    EXPECT_EQ(xqtime_dt_fmt_is_for_xdec_and_date(&e), 0);
    EXPECT_EQ(xqtime_dt_fmt_is_for_xdec_and_date(nullptr), 0);
}

// A pattern that does not compile counts as no match, so a mistake in it fails the expectation.
// The compiled expression is freed only after regcomp has succeeded.
bool
matches(const char* text, const char* pattern)
{
    regex_t re;
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        return false;
    }
    bool ok = regexec(&re, text, 0, nullptr, 0) == 0;
    regfree(&re);
    return ok;
}

TEST(FileTime, ModificationTimeOfATempFile)
{
    TzGuard tz("UTC0");
    // This must be a writable array, because mkstemp replaces the X characters with the name it
    // chose.
    char path[] = "/tmp/xqtime5_ftime_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The access time comes first in the structure. It differs from the modification time, so
    // reading the wrong one would show up.
    struct utimbuf times = {1700000000, 1719828000};  // mtime 2024-07-01 10:00:00 UTC
    ASSERT_EQ(utime(path, &times), 0);
    xqtime v;
    // The last argument selects the time: 1 for modification and 0 for status change. Other values
    // such as 2 are an error, tested below while the file still exists, so the missing-file code
    // cannot hide it.
    ASSERT_EQ(xqtime_get_file_create_time(nullptr, path, &v, 1), 0);
    EXPECT_EQ(F(v), F(V(2024, 7, 1, 10))) << xqt_test::Str(v);
    // The status-change time is "now" after utime.
    ASSERT_EQ(xqtime_get_file_create_time(nullptr, path, &v, 0), 0);
    EXPECT_GE(xqtime_get_year(&v), 2024);
    EXPECT_EQ(xqtime_get_file_create_time(nullptr, path, &v, 2), -6803);
    unlink(path);
    EXPECT_EQ(xqtime_get_file_create_time(nullptr, path, &v, 1), -2405);
    EXPECT_EQ(xqtime_get_file_create_time(nullptr, nullptr, &v, 1), -2405);
    // A storage-server path without a storage-server connection has no times.
    EXPECT_EQ(xqtime_get_file_create_time(nullptr, "+DATA/xq/a.dbf", &v, 1), -2405);

    char out[XQTIME_LTIME_TEXT_MAX];
    xqtime_ltime_to_char(1719828000, out);
    EXPECT_STREQ(out, "2024-07-01 10:00:00");
    time_now_to_str(out);
    EXPECT_TRUE(matches(out, "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}$"))
        << out;
    time_now_to_str_sec(out);
    EXPECT_TRUE(matches(out, "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$")) << out;
}

}  // namespace
