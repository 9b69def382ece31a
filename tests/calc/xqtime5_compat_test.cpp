/* Date functions of the compatibility modes: EXTRACT and DATE_PART, AGE text out
 * and in, LAST_DAY, MONTHS_BETWEEN, WEEKS_BETWEEN, weekday numbers, names and the
 * NLS date language. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime2.h"
#include "xqtime_test_util.h"

using xqt_test::ModeGuard;
using xqt_test::V;

namespace {

// Checks date functions through calls whose results are laid out in tables of inputs and expected
// codes. The age tests form a loop: age writes the difference of two values as text, read_age
// takes such text apart field by field, and the round trip test rebuilds the text from the parts.
// The extraction tests feed one value to several entry points and vary the field code and the
// mode. The remaining tests cover field and language names, month and week differences, weekdays,
// last day and the shift to UTC. The int helpers start from -1 or 99 in places so that an output
// left unset shows up.
std::string
age(const xqtime& a, const xqtime& b)
{
    char out[XQTIME_AGE_TEXT_MAX];
    int32_t len = -1;
    EXPECT_EQ(xqtime_get_age_str_pg(nullptr, &a, &b, out, &len), 0);
    EXPECT_EQ((size_t)len, strlen(out));
    return out;
}

// The day count borrows from the length of the earlier operand's month. From 2024-01-31 to
// 2024-03-01 the raw difference is 2 months and -30 days; borrowing January's 31 days leaves 1
// month and 1 day.
TEST(Age, WriterExamples)
{
    struct Case {
        xqtime a, b;
        const char* text;
    };
    // A singular unit belongs to exactly 1, so -1 is written "-1 years". Parts that are zero are
    // left out, but equal operands still give "00:00:00". From year -5 to year 5 is 9 years, as
    // there is no year zero.
    const Case cases[] = {
        {V(2021, 3, 1), V(2020, 2, 29), "1 year 1 day"},
        {V(2020, 2, 29), V(2021, 3, 1), "-1 years -1 days"},
        {V(2020, 1, 1, 10), V(2020, 1, 1, 8, 30, 0, 250000000), "01:29:59.75"},
        {V(2020, 1, 1, 8, 30, 0, 250000000), V(2020, 1, 1, 10), "-01:29:59.75"},
        {V(2024, 5, 6, 7, 8, 9), V(2024, 5, 6, 7, 8, 9), "00:00:00"},
        {V(2024, 3, 31), V(2022, 1, 30), "2 years 2 mons 1 day"},
        {V(2024, 3, 1), V(2024, 1, 31), "1 mon 1 day"},
        {V(5, 1, 1), V(-5, 1, 1), "9 years"},
        {V(2024, 1, 1, 0, 0, 0, 500), V(2024, 1, 1), "00:00:00"},  // no point below a microsecond
        {V(2024, 1, 2, 0, 0, 0, 100000000), V(2024, 1, 1, 23, 59, 59), "00:00:01.1"},
        {V(2024, 1, 2, 0, 0, 0, 100000), V(2024, 1, 2), "00:00:00.0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(xqt_test::Str(c.a) + " - " + xqt_test::Str(c.b));
        EXPECT_EQ(age(c.a, c.b), c.text);
    }
}

// Result of reading one age text. The field us holds seconds and fraction together, in
// microseconds, so 6.5 seconds is 6500000; s holds the same amount as a double. After a failure rc
// is the first nonzero code and the fields not yet read stay zero.
struct AgeRead {
    int rc;
    int32_t y, mo, d, h, mi, us;
    double s;
};

// The reader returns one field per call, so a good text is parsed seven times. The first failure
// ends the run, which means a rejected text is normally refused on field 1.
AgeRead
read_age(const std::string& t)
{
    AgeRead r = {};
    // Codes and targets are paired by position, so the two arrays must be changed together. Code
    // 14 fills us.
    const int32_t fields[] = {1, 2, 3, 4, 5, 14};
    int32_t* outs[] = {&r.y, &r.mo, &r.d, &r.h, &r.mi, &r.us};
    for (int i = 0; i < 6; i++) {
        r.rc =
            xqtime_parse_extract_age_str(fields[i], t.data(), (uint32_t)t.size(), outs[i], nullptr);
        if (r.rc != 0) {
            return r;
        }
    }
    // Field 6 is delivered as a double through the last parameter, so it can't share the loop,
    // which passes null there.
    r.rc = xqtime_parse_extract_age_str(6, t.data(), (uint32_t)t.size(), nullptr, &r.s);
    return r;
}

TEST(Age, ReaderGrammar)
{
    struct Case {
        const char* text;
        int rc;
        int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, us = 0;
    };
    // The accepted rows show that units may come in any order, such as days before mons, and that
    // one leading minus covers the whole time part: "-01:29:59.75" reads as -1, -29 and -59750000.
    // The first letter of a unit must be lower case while the rest may vary, so "1 yEAR" passes
    // and "1 YEAR" fails. A count may reach 19999 days but not 20000, a lone zero or a repeated
    // unit is refused, a fraction may have six digits but not seven, and a trailing blank is an
    // error.
    const Case cases[] = {
        {"1 year 2 mons 3 days 04:05:06.5", 0, 1, 2, 3, 4, 5, 6500000},
        {"-3 days", 0, 0, 0, -3, 0, 0, 0},
        {"-1 years -1 days", 0, -1, 0, -1, 0, 0, 0},
        {"1 yEAR 1 dAY", 0, 1, 0, 1, 0, 0, 0},
        {"1 YEAR", -6118},
        {"3 days 1 mon", 0, 0, 1, 3, 0, 0, 0},
        {"-01:29:59.75", 0, 0, 0, 0, -1, -29, -59750000},
        {"19999 days", 0, 0, 0, 19999, 0, 0, 0},
        {"10:00:00.123456", 0, 0, 0, 0, 10, 0, 123456},
        {"0 days", -6118},
        {"3 days 4 days", -6118},
        {"10:00:00 ", -6118},
        {"20000 days", -6118},
        {"3 Days", -6118},
        {"3days", -6118},
        {"--3 days", -6118},
        {"3- days", -6118},
        {"- 3 days", -6118},
        {"3 dyas", -6118},
        {"3 days -", -6118},
        {"1:2:3", -6118},
        {"1:02:03x", -6118},
        {"1:02:03.1234567", -6118},
        {"5", -6118},
        {"", -6118},
        {"day", -6118},
        {"3 weeks", -6118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AgeRead r = read_age(c.text);
        ASSERT_EQ(r.rc, c.rc);
        if (c.rc != 0) {
            continue;
        }
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.mo, c.mo);
        EXPECT_EQ(r.d, c.d);
        EXPECT_EQ(r.h, c.h);
        EXPECT_EQ(r.mi, c.mi);
        EXPECT_EQ(r.us, c.us);
        EXPECT_DOUBLE_EQ(r.s, (double)c.us / 1e6);
    }
    int32_t out = 0;
    double d = 0;
    // The output must match the field: 6 needs the double and 1 needs the integer, and a null in
    // that place gives -6803. Field 9 is refused even with both outputs present. These are errors
    // of the call, told apart from -6118 for bad text.
    EXPECT_EQ(xqtime_parse_extract_age_str(6, "3 days", 6, &out, nullptr), -6803);
    EXPECT_EQ(xqtime_parse_extract_age_str(1, "3 days", 6, nullptr, &d), -6803);
    EXPECT_EQ(xqtime_parse_extract_age_str(9, "3 days", 6, &out, &d), -6803);
    // The length bounds the read: the count is cut before its unit.
    EXPECT_EQ(xqtime_parse_extract_age_str(3, "3 days", 4, &out, nullptr), -6118);
}

TEST(Age, WriterOutputReadsBack)
{
    // The fixed seed repeats the sequence from run to run. The order in which the arguments below
    // draw from it is left to the compiler, so another compiler may test other pairs.
    std::mt19937 rng(2024);
    auto rnd = [&]() {
        // Days stop at 28 so that the date exists in any month. About one value in four gets a
        // fraction, in whole microseconds because the age text shows nothing finer; the largest,
        // 999999 * 1000, still fits an int32_t.
        return V(1 + rng() % 3000, 1 + rng() % 12, 1 + rng() % 28, rng() % 24, rng() % 60,
                 rng() % 60, (rng() % 4 == 0) ? (int32_t)(rng() % 1000000) * 1000 : 0);
    };
    for (int i = 0; i < 2000; i++) {
        xqtime a = rnd(), b = rnd();
        // Random years almost never coincide, so every fifth pair is forced into the same month.
        // This brings in ages that have only days or only a time part.
        if (i % 5 == 0) {
            b = V(xqtime_get_year(&a), xqtime_get_month(&a), 1 + rng() % 28, rng() % 24);
        }
        std::string t = age(a, b);
        SCOPED_TRACE(t);
        AgeRead r = read_age(t);
        ASSERT_EQ(r.rc, 0);
        // Rebuild the text from what was read, by the writer's rules.
        char buf[XQTIME_AGE_TEXT_MAX * 2] = "";
        std::string again;
        // Follows the writer: zero is omitted, and just the value 1 goes without the plural s. The
        // blank added after each unit separates it from the next one.
        auto unit = [&](int32_t n, const char* w) {
            if (n == 0) {
                return;
            }
            snprintf(buf, sizeof buf, "%d %s%s ", n, w, n == 1 ? "" : "s");
            again += buf;
        };
        unit(r.y, "year");
        unit(r.mo, "mon");
        unit(r.d, "day");
        // Division and remainder both truncate toward zero, so -59750000 splits into -59 and
        // -750000. The sign is written once, in front, and abs removes it from the parts.
        int32_t sec = r.us / 1000000, frac = r.us % 1000000;
        if (r.h != 0 || r.mi != 0 || r.us != 0 || t.find(':') != std::string::npos) {
            // Any of the three parts may carry the sign, since the leading ones can be zero: for
            // minus five seconds the hours and minutes are 0 and reveal nothing.
            bool neg = r.h < 0 || r.mi < 0 || r.us < 0;
            snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", neg ? "-" : "", abs(r.h), abs(r.mi),
                     abs(sec));
            again += buf;
            if (frac != 0) {
                snprintf(buf, sizeof buf, ".%06d", abs(frac));
                std::string f = buf;
                // Drops trailing zeros, so 100 microseconds goes from ".000100" to ".0001". The
                // loop ends before the point because frac is not zero here.
                while (f.back() == '0') {
                    f.pop_back();
                }
                again += f;
            }
        }
        // Without a time part the last unit leaves its blank behind, as in "1 year 1 day ", which
        // the writer doesn't produce.
        while (!again.empty() && again.back() == ' ') {
            again.pop_back();
        }
        if (t == "00:00:00") {
            continue;
        }
        ASSERT_EQ(again, t);
        // The sign follows the order of the operands.
        int c = xqtime_cmp(&a, &b);
        // An age never mixes signs: with a later first operand no field is negative, otherwise
        // none is positive.
        for (int32_t v : {r.y, r.mo, r.d, r.h, r.mi, r.us}) {
            ASSERT_TRUE(c > 0 ? v >= 0 : v <= 0);
        }
    }
}

TEST(Extract, FieldsByValueKind)
{
    xqtime v = V(2024, 3, 5, 6, 7, 8, 123456789);
    struct Case {
        int kind;  // 0 date, 1 time, 2 datetime
        int32_t field, mode;
        int rc;
        int32_t out;
    };
    // Each kind admits its own fields, so a date has no hour and a time has no year. Fields 10 and
    // 14 are refused in mode 0 but open up in mode 4, where 123456789 nanoseconds are cut to
    // 123456 microseconds. Field 6 is refused for a datetime here because the double-valued call
    // below serves it.
    const Case cases[] = {
        {0, 1, 0, 0, 2024},   {0, 2, 0, 0, 3},      {0, 3, 0, 0, 5},       {0, 4, 0, -6803, 0},
        {0, 10, 0, -6803, 0}, {0, 10, 4, 0, 9},     {1, 4, 0, 0, 6},       {1, 5, 0, 0, 7},
        {1, 1, 0, -6803, 0},  {1, 10, 0, -6803, 0}, {2, 1, 0, 0, 2024},    {2, 5, 0, 0, 7},
        {2, 6, 0, -6803, 0},  {2, 14, 0, -6803, 0}, {2, 14, 4, 0, 123456}, {2, 10, 4, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.field));
        ModeGuard mode(c.mode);
        int32_t out = -1;
        // The same full value goes to all three functions, so a refusal comes from the function
        // chosen by kind and not from a part absent in the value.
        int rc = c.kind == 0   ? xqtime_parse_extract_date(nullptr, c.field, &v, 0, &out)
                 : c.kind == 1 ? xqtime_parse_extract_time(nullptr, c.field, &v, 0, &out)
                               : xqtime_parse_extract_datetime(nullptr, c.field, &v, 0, &out);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(out, c.out);
        }
    }
    double d = 0;
    ASSERT_EQ(xqtime_parse_extract_msec(6, &v, &d), 0);
    EXPECT_DOUBLE_EQ(d, 8.123456789);
    EXPECT_EQ(xqtime_parse_extract_msec(5, &v, &d), -6803);

    ivym ym = {3, 4, 0};
    // Field 6 joins the whole seconds and the microseconds: 4 + 500000 / 1000000 = 4.5. Field 7
    // returns the 500000 alone.
    ivdt dt = {1, 2, 3, 4, 500000, 0};
    int32_t out = 0;
    EXPECT_EQ(xqtime_parse_extract_iv_ym(2, &ym, &out), 0);
    EXPECT_EQ(out, 4);
    EXPECT_EQ(xqtime_parse_extract_iv_ym(3, &ym, &out), -6803);
    EXPECT_EQ(xqtime_parse_extract_iv_dt(7, &dt, &out), 0);
    EXPECT_EQ(out, 500000);
    EXPECT_EQ(xqtime_parse_extract_iv_dt(3, &dt, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(xqtime_parse_extract_iv_dt(1, &dt, &out), -6803);
    ASSERT_EQ(xqtime_parse_extract_ivdt_msec(6, &dt, &d), 0);
    EXPECT_DOUBLE_EQ(d, 4.5);
}

TEST(Extract, FromText)
{
    const char* zoned = "2020-05-06 10:00:00 +08:00";
    int32_t out = -1;
    {
        // Mode 2 moves a zoned text to UTC before taking the field: 10:00 at +08:00 is 02:00,
        // still on the 6th. The modes in the loop below keep the 10 as written.
        ModeGuard mode(2);
        ASSERT_EQ(xqtime_parse_extract_str(nullptr, 4, zoned, (uint32_t)strlen(zoned), 0, &out), 0);
        EXPECT_EQ(out, 2);
        ASSERT_EQ(xqtime_parse_extract_str(nullptr, 3, zoned, (uint32_t)strlen(zoned), 0, &out), 0);
        EXPECT_EQ(out, 6);
    }
    for (int32_t mode : {0, 3, 4, 7}) {
        ModeGuard m(mode);
        ASSERT_EQ(xqtime_parse_extract_str(nullptr, 4, zoned, (uint32_t)strlen(zoned), 0, &out), 0);
        EXPECT_EQ(out, 10);
    }
    // Empty text has its own result, 109, distinct from the -6118 given for text that can't be
    // read.
    EXPECT_EQ(xqtime_parse_extract_str(nullptr, 1, "", 0, 0, &out), 109);
    // Text in the age form is accepted here too, so field 3 is the 4 of "4 days" and not a day of
    // the month.
    EXPECT_EQ(xqtime_parse_extract_str(nullptr, 3, "2 mons 4 days", 13, 0, &out), 0);
    EXPECT_EQ(out, 4);
    EXPECT_EQ(xqtime_parse_extract_str(nullptr, 1, "nonsense", 8, 0, &out), -6118);
    // Bounded by the length: the year alone.
    EXPECT_EQ(xqtime_parse_extract_str(nullptr, 1, "2021-01-01 garbage", 10, 0, &out), 0);
    EXPECT_EQ(out, 2021);
}

// Builds the operand from plain text. A text longer than NSTR_INLINE_LEN is copied to *keep and
// data points into that string, so keep must outlive the operand and stay unchanged until it has
// been used.
nstr
name_operand(const std::string& s, std::string* keep)
{
    nstr v = {};
    v.state = 1;
    v.len = (uint32_t)s.size();
    if (s.size() <= NSTR_INLINE_LEN) {
        memcpy(v.buf, s.data(), s.size());
        v.data = v.buf;
    } else {
        *keep = s;
        v.data = keep->data();
    }
    return v;
}

TEST(DatePart, FieldNames)
{
    struct Case {
        const char* name;
        uint8_t code;
    };
    // Case doesn't matter and 0 means no such field. "mi" isn't known, while "m" and "MM" share
    // code 5 with "minute". Plural forms such as "days" are refused.
    const Case cases[] = {
        {"doy", 9},         {"Dow", 11},         {"us", 14},
        {"mi", 0},          {"MM", 5},           {"m", 5},
        {"y", 1},           {"W", 10},           {"Year", 1},
        {"month", 2},       {"minute", 5},       {"QUARTER", 8},
        {"millisecond", 7}, {"MicroSecond", 14}, {"", 0},
        {"days", 0},        {"MILLISECONDS", 0}, {"x", 0},
    };
    std::string keep;
    for (const auto& c : cases) {
        nstr v = name_operand(c.name, &keep);
        EXPECT_EQ(xqtime_parse_date_part_field_for_pg(&v), c.code) << c.name;
    }
    nstr big = name_operand(std::string(60, 'Y'), &keep);
    EXPECT_EQ(xqtime_parse_date_part_field_for_pg(&big), 0);
    EXPECT_EQ(xqtime_parse_date_part_field_for_pg(nullptr), 0);
}

TEST(DateFunctions, LanguageOfNlsValue)
{
    struct Case {
        int32_t mode;
        const char* name;
        int32_t dflt, id;
    };
    // The whole name must match, so both "ENGL" and "ENGLISHX" give -1. An unknown name gives -1
    // with default 0 but 1 with default 1. Mode 2 has its own id, 3, for "american", while
    // "English" stays 1.
    const Case cases[] = {
        {2, "american", 0, 3},           {0, "AMERICAN", 0, 1}, {2, "English", 0, 1},
        {0, "Simplified Chinese", 0, 0}, {0, "french", 0, -1},  {0, "french", 1, 1},
        {0, "ENGLISHX", 0, -1},          {0, "ENGL", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            xqtime_get_date_langid_by_nls_val(c.mode, c.name, (uint32_t)strlen(c.name), c.dflt),
            c.id)
            << c.name;
    }
    // Only len bytes are read: "ENGLISH" inside a longer buffer.
    EXPECT_EQ(xqtime_get_date_langid_by_nls_val(0, "ENGLISHMAN", 7, 0), 1);
    EXPECT_EQ(xqtime_get_date_langid_by_nls_val(0, nullptr, 0, 0), -1);
}

double
months_between(const xqtime& a, const xqtime& b)
{
    xdec r;
    EXPECT_EQ(xqtime_parse_months_between(nullptr, &a, &b, &r), 0);
    int err = 0;
    return xdec_get_double(nullptr, &r, &err, 0);
}

TEST(DateFunctions, MonthsAndWeeksBetween)
{
    // Two month ends count as whole months, so 31 March and 29 February are exactly 1 apart.
    // Otherwise the spare days are divided by 31 whatever the month: 30 March gives 1 + 1/31.
    EXPECT_EQ(months_between(V(2020, 3, 31), V(2020, 2, 29)), 1.0);
    EXPECT_NEAR(months_between(V(2020, 3, 30), V(2020, 2, 29)), 1.0 + 1.0 / 31, 1e-12);
    EXPECT_NEAR(months_between(V(2020, 1, 15), V(2020, 3, 20)), -2.0 - 5.0 / 31, 1e-12);
    // The hours don't enter the result: 23:00 against 01:00 gives the same -2 - 5/31 as the bare
    // dates.
    EXPECT_NEAR(months_between(V(2020, 1, 15, 23), V(2020, 3, 20, 1)), -2.0 - 5.0 / 31, 1e-12);
    EXPECT_EQ(months_between(V(2021, 4, 15, 8), V(2020, 4, 15, 20)), 12.0);

    struct Case {
        xqtime a, b;
        int32_t weeks;
    };
    // Counts the Sundays crossed, not blocks of seven days. Saturday the 4th to Sunday the 5th is
    // 1, the six days from the 5th to the 11th are 0, and the 4th to the 19th crosses the 5th,
    // 12th and 19th, giving 3.
    const Case cases[] = {
        {V(2020, 1, 5), V(2020, 1, 4), 1},  {V(2020, 1, 11), V(2020, 1, 5), 0},
        {V(2020, 1, 4), V(2020, 1, 5), -1}, {V(2020, 1, 19), V(2020, 1, 4), 3},
        {V(2020, 1, 4), V(2020, 1, 4), 0},
    };
    for (const auto& c : cases) {
        int32_t w = 99;
        ASSERT_EQ(xqtime_parse_weeks_between(nullptr, &c.a, &c.b, &w), 0);
        EXPECT_EQ(w, c.weeks) << xqt_test::Str(c.a) << " / " << xqt_test::Str(c.b);
    }
}

TEST(DateFunctions, WeekdayNumbers)
{
    struct Case {
        xqtime v;
        int32_t start, out;
    };
    // 1 October 2000 is a Sunday. Start 0 numbers it 0, start 1 numbers it 1, and start 2 counts
    // from Monday, making it 6. Start 5 gives the same 0 as start 0.
    const Case cases[] = {
        {V(2000, 10, 1), 0, 0}, {V(2000, 10, 1), 1, 1}, {V(2000, 10, 1), 2, 6},
        {V(2000, 10, 1), 5, 0}, {V(2024, 3, 16), 0, 6}, {V(2024, 3, 18), 2, 0},
        {V(1900, 1, 1), 0, 1},
    };
    for (const auto& c : cases) {
        xqtime v = c.v;
        int32_t out = -1;
        ASSERT_EQ(xqtime_weekday_in(nullptr, &v, c.start, &out), 0);
        EXPECT_EQ(out, c.out) << xqt_test::Str(c.v) << " W=" << c.start;
    }
    // A gap date is moved to the 15th in the caller's value (Friday), except in
    // the proleptic modes.
    xqtime g = V(1582, 10, 10);
    int32_t out = -1;
    ASSERT_EQ(xqtime_weekday_in(nullptr, &g, 0, &out), 0);
    EXPECT_EQ(xqtime_get_day(&g), 15);
    EXPECT_EQ(out, 5);
    // Loaded again because the first call has changed g to the 15th.
    g = V(1582, 10, 10);
    ASSERT_EQ(xqtime_weekday_in_for_glgl_special(nullptr, 4, &g, &out), 0);
    EXPECT_EQ(xqtime_get_day(&g), 10);
    g = V(1582, 10, 10);
    ASSERT_EQ(xqtime_weekday_in_for_glgl_special_old(nullptr, &g, &out), 0);
    EXPECT_EQ(xqtime_get_day(&g), 15);
    EXPECT_EQ(out, 5);
}

TEST(DateFunctions, LastDayNamesAndUtc)
{
    xqtime out;
    xqtime v = V(2024, 2, 10, 13, 14, 15);
    // The time of day is carried over to the last day; only the day changes, to 29 in a leap year
    // and 28 in 2023.
    ASSERT_EQ(xqtime_parse_last_day(nullptr, &v, &out), 0);
    EXPECT_EQ(xqt_test::F(out), xqt_test::F(V(2024, 2, 29, 13, 14, 15)));
    v = V(2023, 2, 10);
    ASSERT_EQ(xqtime_parse_last_day(nullptr, &v, &out), 0);
    EXPECT_EQ(xqtime_get_day(&out), 28);

    char buf[XQTIME_NAME_TEXT_MAX];
    int32_t len = 0;
    v = V(2024, 3, 13);
    ASSERT_EQ(xqtime_parse_dayname(nullptr, &v, buf, &len), 0);
    EXPECT_STREQ(buf, "Wednesday");
    EXPECT_EQ(len, 9);
    ASSERT_EQ(xqtime_parse_monthname(&v, buf, &len), 0);
    EXPECT_STREQ(buf, "March");
    // Returns the length of the text, unlike the two name calls above, where 0 means success.
    EXPECT_EQ(xqtime_parse_date_to_char(&v, buf, &len), 10);
    EXPECT_STREQ(buf, "2024-03-13");
    v = V(7, 1, 2);
    xqtime_parse_date_to_char(&v, buf, &len);
    EXPECT_STREQ(buf, "0007-01-02");

    // The offset is in minutes east of UTC and is subtracted: 02:00 less 480 minutes is 18:00 the
    // day before. With -330, 23:00 becomes 04:30 the next day. The result carries offset 0.
    v = V(2020, 5, 6, 2, 0, 0, 0, 480);
    ASSERT_EQ(xqtime_to_utc(nullptr, &v), 0);
    EXPECT_EQ(xqt_test::F(v), xqt_test::F(V(2020, 5, 5, 18, 0, 0, 0, 0)));
    v = V(2020, 5, 6, 23, 0, 0, 0, -330);
    ASSERT_EQ(xqtime_to_utc(nullptr, &v), 0);
    EXPECT_EQ(xqt_test::F(v), xqt_test::F(V(2020, 5, 7, 4, 30, 0, 0, 0)));
}

}  // namespace
