/* Date-time literals without a format model: the parser under each mode, the
 * entries' results, type changes, zone handling and rounding to a precision. */
#include <gtest/gtest.h>

#include <string>

#include "xq/calc.h"
#include "xq/xqtime.h"
#include "xqtime_test_util.h"

using namespace xqt_test;

namespace {

/* Sets the settings the literal reader looks at for a scope. */
class Settings {
public:
    // Copies the whole of global_calc_var before the body touches it, so old_ holds the values
    // that were in force outside the scope. XQTIME_NO_ZONE leaves the session zone unset, and a
    // zoned type then falls back to 480 minutes whatever an earlier test had set.
    Settings(int32_t mode, int32_t ifun = 0, int32_t strict = 0, int32_t time_mode = 0)
        : old_(global_calc_var)
    {
        global_calc_var.compatible_mode = mode;
        global_calc_var.ifun_datetime_mode = ifun;
        global_calc_var.datetime_strict_flag = strict;
        global_calc_var.time_mode = time_mode;
        global_calc_var.time_zone = XQTIME_NO_ZONE;
    }
    // Puts the whole struct back, so fields a test changes by hand inside the scope, such as
    // time_zone in InfoRecordFill, are undone as well. Nested objects unwind in reverse order: the
    // inner one restores the outer one's settings first.
    ~Settings() { global_calc_var = old_; }
    // A copy would write old_ back a second time, at a moment unrelated to the scope it was made
    // for.
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    calc_dll_var old_;
};

// One-letter names keep the table rows short; the mode decides much of what a row may expect.
constexpr int O = CALC_MODE_ORACLE, M = CALC_MODE_MYSQL, P = CALC_MODE_PG, S = CALC_MODE_MSSQL,
              N = CALC_MODE_NONE;

std::string
Today()
{
    // Reads the clock through the library itself, so the date comes from the same source as the
    // one the parser fills in for a bare time.
    xqtime now = xqtime_now_by_comp_mode(O, 0);
    char buf[16];
    snprintf(buf, sizeof buf, "%d-%02d-%02d", xqtime_get_year(&now), xqtime_get_month(&now),
             xqtime_get_day(&now));
    return buf;
}

/* "TODAY" in a wanted text stands for the local date. */
std::string
Want(const char* w)
{
    // Texts without the marker come back unchanged. With it, "TODAY 12:30:00.000000000 tz=1000"
    // becomes the current date followed by the same tail, so the table can stay constant while the
    // date moves.
    std::string s = w;
    auto p = s.find("TODAY");
    if (p != std::string::npos) {
        std::string t = Today();
        // Str() pads the year to at least one digit only; today's year has four.
        s.replace(p, 5, t);
    }
    return s;
}

// One row: the text, the three settings it runs under, the requested type and the expected
// outcome. The value can be checked for a nonzero rc too: empty text returns 109 and still yields
// 1900-01-01 00:00:00, so want is set there.
struct LitCase {
    const char* text;
    int mode;
    int dtype;
    int ifun;
    int strict;
    int rc;
    const char* want; /* Str() of the value, or nullptr when rc is an error */
};

// Many rows repeat a text to pin down where modes part. Short years: M turns 69 into 2069 and 99
// into 1999, S turns 49 into 2049 and 50 into 1950, O keeps 99 as year 99. Fraction .1234567: O
// cuts it to .123456, O with ifun 1 keeps .123456700, M rounds it to .123457. Day 1582-10-10 moves
// to the 15th in O but stands in M. A value without a zone prints tz=1000; other tz numbers are
// signed minutes, so -05:30 prints -330.
const LitCase kLitCases[] = {
    // empty text
    {"", O, 16, 0, 0, 109, "1900-01-01 00:00:00.000000000 tz=1000"},
    {"    ", O, 16, 0, 0, 109, "1900-01-01 00:00:00.000000000 tz=1000"},
    // a date into TIME, a time into TIMESTAMP
    {"2024-03-05", O, 15, 0, 0, 0, "1900-01-01 00:00:00.000000000 tz=1000"},
    {"2024-03-05", M, 15, 0, 0, -6118, nullptr},
    {"12:30", O, 15, 0, 0, 0, "1900-01-01 12:30:00.000000000 tz=1000"},
    {"12:30", O, 16, 0, 0, 0, "TODAY 12:30:00.000000000 tz=1000"},
    {"12:30", M, 16, 0, 0, 0, "TODAY 12:30:00.000000000 tz=1000"},
    {"12:30", N, 16, 0, 0, 0, "1900-01-01 12:30:00.000000000 tz=1000"},
    {"12:30", O, 14, 0, 0, -6118, nullptr},
    {"12:30", S, 14, 0, 0, 0, "1900-01-01 00:00:00.000000000 tz=1000"},
    {"2024-03-05 12:30:45", O, 14, 0, 0, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    // the T separator
    {"2024-03-05T12", O, 16, 0, 0, -6118, nullptr},
    {"2024-03-05T12:30", O, 16, 0, 0, 0, "2024-03-05 12:30:00.000000000 tz=1000"},
    {"2024-03-05 T 12:30", O, 16, 0, 0, 0, "2024-03-05 12:30:00.000000000 tz=1000"},
    {"2024-03T05 12:30", O, 16, 0, 0, -6118, nullptr},
    {"2024-03-05TT12:30", O, 16, 0, 0, -6118, nullptr},
    // offsets and Z
    {"2024-03-05 12:30:45.5+08:00", O, 23, 0, 0, 0, "2024-03-05 12:30:45.500000000 tz=480"},
    {"2024-03-05 12:30:45.5-05:30", O, 23, 0, 0, 0, "2024-03-05 12:30:45.500000000 tz=-330"},
    {"2024-03-05 12:30:45 +08:00", O, 23, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=480"},
    {"2024-03-05 12:30:45.5 08:00", O, 23, 0, 0, -6118, nullptr},
    {"2024-03-05 12:30:45+08:00Z", O, 23, 0, 0, -6118, nullptr},
    {"2024-03-05 12:30:45Z", O, 23, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=0"},
    {"2024-03-05 12:30:45 z", O, 23, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=0"},
    {"2024-03-05 12:30:45+15:00", O, 23, 0, 0, -6118, nullptr},
    {"2024-03-05 12:30:45+14:01", O, 23, 0, 0, -6118, nullptr},
    {"2024-03-05 12:30:45+14:00", O, 23, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=840"},
    {"2024-03-05 12:30:45:08", O, 23, 0, 0, -6118, nullptr},
    // a zone's sign comes from a separator run, never from the year's
    {"-2024-03-05 12:30:45 08", O, 23, 0, 0, -6118, nullptr},
    {"+2024-03-05 12:30:45 08", O, 23, 0, 0, -6118, nullptr},
    {"+2024-03-05 12:30:45 -08", O, 23, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=-480"},
    // nothing may follow a complete zone
    {"2024-03-05 12:30:45+08:00 2025-01-01", O, 23, 0, 0, -6118, nullptr},
    {"2024-03-05 12:30:45+08:00 -01", O, 23, 0, 0, -6118, nullptr},
    {"2024-03-05 12:30:45+08:00   ", O, 23, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=480"},
    // a zone written into a type without zone is dropped by the reset; none gives 480
    {"2024-03-05 12:30:45+02:00", O, 16, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=1000"},
    {"2024-03-05 12:30", O, 23, 0, 0, 0, "2024-03-05 12:30:00.000000000 tz=480"},
    {"10:00:00+02:00", O, 22, 0, 0, 0, "1900-01-01 10:00:00.000000000 tz=120"},
    // compact runs of digits
    {"20240305123045", O, 16, 0, 0, 0, "2024-03-05 12:30:45.000000000 tz=1000"},
    {"20240305123045", P, 16, 0, 0, -6118, nullptr},
    {"20240305", P, 14, 0, 0, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"2024030512304512", O, 16, 0, 0, 0, "2024-03-05 12:30:45.120000000 tz=1000"},
    // a year alone
    {"2024", O, 16, 0, 0, -6118, nullptr},
    {"2024", S, 16, 0, 0, 0, "2024-01-01 00:00:00.000000000 tz=1000"},
    {"2024-03", O, 16, 0, 0, -6118, nullptr},
    // year rules
    {"0000-01-01", O, 16, 0, 0, -6118, nullptr},
    {"99-01-01", M, 16, 0, 0, 0, "1999-01-01 00:00:00.000000000 tz=1000"},
    {"69-01-01", M, 16, 0, 0, 0, "2069-01-01 00:00:00.000000000 tz=1000"},
    {"99-01-01", O, 16, 0, 0, 0, "99-01-01 00:00:00.000000000 tz=1000"},
    {"49-01-01", S, 16, 0, 0, 0, "2049-01-01 00:00:00.000000000 tz=1000"},
    {"50-01-01", S, 16, 0, 0, 0, "1950-01-01 00:00:00.000000000 tz=1000"},
    {"123-01-01", S, 16, 0, 0, -6118, nullptr},
    {"0-01-01", P, 16, 0, 0, 0, "2000-01-01 00:00:00.000000000 tz=1000"},
    {"0000-01-01", P, 16, 0, 0, -6118, nullptr},
    {"24-03-05", M, 16, 0, 1, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"240305", M, 16, 0, 1, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"12345-03-05", M, 16, 0, 1, -6118, nullptr},
    {"-2024-03-05", O, 16, 0, 0, 0, "-2024-03-05 00:00:00.000000000 tz=1000"},
    {"-2024-03-05", S, 16, 0, 0, -6118, nullptr},
    {"-4713-01-01", O, 16, 0, 0, -6118, nullptr},
    // MySQL strict: three digits before a colon
    {"2024-03-05 123:00", M, 16, 0, 1, -6118, nullptr},
    // fractions
    {"2024-03-05 12:30:45.1234567", O, 16, 0, 0, 0, "2024-03-05 12:30:45.123456000 tz=1000"},
    {"2024-03-05 12:30:45.1234567", O, 16, 1, 0, 0, "2024-03-05 12:30:45.123456700 tz=1000"},
    {"2024-03-05 12:30:45.1234567", M, 16, 0, 0, 0, "2024-03-05 12:30:45.123457000 tz=1000"},
    {"2024-03-05 12:30:45.1234567890", O, 16, 1, 0, -6118, nullptr},
    {"2024-03-05 12:30:45.1234567890", M, 16, 0, 0, 0, "2024-03-05 12:30:45.123457000 tz=1000"},
    {"2024-03-05 23:59:59.9999999", P, 16, 0, 0, 0, "2024-03-06 00:00:00.000000000 tz=1000"},
    {"2024-03-05 12:30:45,5", O, 16, 0, 0, -6118, nullptr},
    // calendar checks through the setters
    {"2024-02-30", O, 14, 0, 0, -6118, nullptr},
    {"2023-02-29", O, 14, 0, 0, -6118, nullptr},
    {"1582-10-10", O, 14, 0, 0, 0, "1582-10-15 00:00:00.000000000 tz=1000"},
    {"1582-10-10", M, 14, 0, 0, 0, "1582-10-10 00:00:00.000000000 tz=1000"},
    {"2024-03-05 24:00", O, 16, 0, 0, -6118, nullptr},
    {"2024-03-05 12:60", O, 16, 0, 0, -6118, nullptr},
    // letters, separators
    {"2024-Mar-05", O, 16, 0, 0, -6118, nullptr},
    {"12:30 PM", O, 15, 0, 0, -6118, nullptr},
    {"2024--03-05", O, 16, 0, 0, -6118, nullptr},
    {"2024/03/05", O, 16, 0, 0, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"2024 - 03 - 05", O, 16, 0, 0, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"2024-03-05-12:30", O, 16, 0, 0, -6118, nullptr},
    {"2024-03-05 12-30", O, 16, 0, 0, 0, "2024-03-05 12:30:00.000000000 tz=1000"},
    {"/2024-03-05", O, 16, 0, 0, -6118, nullptr},
    // keyword literals
    {"DATE '2024-03-05'", O, 14, 0, 0, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"date'2024-03-05 '", O, 14, 0, 0, 0, "2024-03-05 00:00:00.000000000 tz=1000"},
    {"DATE 2024-03-05", O, 14, 0, 0, -6118, nullptr},
    {"DATE '2024-03-05", O, 14, 0, 0, -6118, nullptr},
    {"DATE ''", O, 14, 0, 0, -6118, nullptr},
    {"TIMESTAMP '2024-03-05 01:02:03.5'", O, 16, 0, 0, 0, "2024-03-05 01:02:03.500000000 tz=1000"},
    {"DATETIME '2024-03-05 01:02:03'", O, 16, 0, 0, 0, "2024-03-05 01:02:03.000000000 tz=1000"},
    {"TIME '12:30:01'", O, 15, 0, 0, 0, "1900-01-01 12:30:01.000000000 tz=1000"},
    {"TIME '12:30:01'", O, 14, 0, 0, -6118, nullptr},
    {"DATE 'DATE ''2024-03-05'''", O, 14, 0, 0, -6118, nullptr},
};

// Runs each row on its own settings and record. The checks inside are EXPECT, so one bad row
// doesn't hide the results of those after it.
TEST(Literal, TableOfTexts)
{
    for (const auto& c : kLitCases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode) + " type " +
                     std::to_string(c.dtype));
        // Must come before xqtime_info_set, which copies mode, ifun and strict from the global
        // settings into the record; a record filled earlier would carry the previous values.
        Settings s(c.mode, c.ifun, c.strict);
        xqtime_info info;
        xqtime_info_set(nullptr, &info, c.dtype);
        xqtime v;
        // Passed only to exercise the output argument; the precision found is compared in
        // ParserFlagsPrecisionAndState and TypeChange.
        int32_t prec = -1;
        int rc = xqtime_from_char_ex2_with_info(nullptr, c.text, (uint32_t)strlen(c.text), &info,
                                                &v, &prec);
        EXPECT_EQ(rc, c.rc);
        // The value is compared only when the return code matched, because after an unexpected
        // error v may hold nothing meaningful.
        if (c.want != nullptr && rc == c.rc) {
            EXPECT_EQ(Str(v), Want(c.want));
        }
    }
}

// The length argument alone bounds the text. The cases cover a length shorter than the string,
// long blank padding, an overlong fraction and a null pointer.
TEST(Literal, NeverReadsPastTheLength)
{
    Settings s(O);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, 16);
    xqtime v;
    // The text goes on beyond the length: only the date is read.
    const char text[] = "2024-03-05 12:30:45";
    // Ten characters cover just "2024-03-05", so the time must come out as midnight although
    // 12:30:45 sits right behind it in memory.
    ASSERT_EQ(xqtime_from_char_ex2_with_info(nullptr, text, 10, &info, &v, nullptr), 0);
    EXPECT_EQ(Str(v), "2024-03-05 00:00:00.000000000 tz=1000");

    // 310 characters, of which ten aren't blank: blanks on either side are skipped, and total
    // length by itself is no reason to refuse. The data isn't passed as a C string, only as
    // pointer and size.
    std::string padded = std::string(150, ' ') + "2024-03-05" + std::string(150, ' ');
    EXPECT_EQ(xqtime_from_char_ex2_with_info(nullptr, padded.data(), (uint32_t)padded.size(), &info,
                                             &v, nullptr),
              0);
    // A 110-digit fraction in a 130-character text. Mode O refuses a fraction of more than nine
    // digits, as the ten-digit row of the table shows, so this must fail rather than be cut.
    std::string long_text = "2024-03-05 12:30:45." + std::string(110, '1');
    EXPECT_EQ(xqtime_from_char_ex2_with_info(nullptr, long_text.data(), (uint32_t)long_text.size(),
                                             &info, &v, nullptr),
              -6118);
    // A null pointer with a nonzero length is an error, whereas null with length 0 counts as empty
    // text and gives 109 in EntriesOnEmptyAndZones.
    EXPECT_EQ(xqtime_from_char_ex2_with_info(nullptr, nullptr, 4, &info, &v, nullptr), -6118);
}

// Looks at what the parser reports besides the value. This entry returns 1 on success, unlike the
// entries that return 0, so the assertions compare with 1.
TEST(Literal, ParserFlagsPrecisionAndState)
{
    // ifun is 1 on purpose: in mode M a fraction still reports precision 6, while the same ifun in
    // mode O reports 9 further down.
    Settings s(M, 1);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, 54);
    // flags_in is what the caller passes and flags what it finds afterwards, since the parser uses
    // one variable for both directions.
    struct Case {
        const char* text;
        uint32_t flags_in;
        uint32_t flags;
        int32_t prec;
        int32_t state;
    };
    // Precision is 0 without a fraction and 6 with one, however many digits are written: ".25"
    // gives 6, not 2. An offset ends in state 10, but Z ends in 8, the same as a plain time. In
    // the last row the time flag passed in makes a bare "12" acceptable as a time.
    const Case cases[] = {
        {"", 0, XQTIME_LIT_EMPTY, 0, 1},
        {"2024-03-05", 0, XQTIME_LIT_DATE, 0, 4},
        {"12:30:45.25", 0, XQTIME_LIT_TIME, 6, 8},
        {"2024-03-05 12:30:45+08:00", 0, XQTIME_LIT_TZ, 0, 10},
        {"2024-03-05 12:30:45Z", 0, XQTIME_LIT_TZ, 0, 8},
        {"12", XQTIME_LIT_TIME, XQTIME_LIT_TIME, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xqtime v;
        // A fresh copy for each row, because the call writes its findings through the pointer and
        // a leftover flag would steer the next parse.
        uint32_t flags = c.flags_in;
        int32_t prec = -1, state = -1;
        ASSERT_EQ(xqtime_from_char_ex_new2(nullptr, c.text, (uint32_t)strlen(c.text), &info, &v,
                                           &flags, &prec, &state),
                  1);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(prec, c.prec);
        EXPECT_EQ(state, c.state);
    }
    // In the other modes the IFUN mode decides the precision found.
    Settings o(O, 1);
    // The record still holds mode M from the first fill, so it has to be filled again after the
    // settings change.
    xqtime_info_set(nullptr, &info, 54);
    xqtime v;
    uint32_t flags = 0;
    int32_t prec = 0;
    ASSERT_EQ(
        xqtime_from_char_ex_new2(nullptr, "12:30:45.25", 11, &info, &v, &flags, &prec, nullptr), 1);
    // Two digits were written, yet 9 is reported: the number is the precision the mode allows, not
    // the count of digits.
    EXPECT_EQ(prec, 9);
    // Another fraction separator.
    flags = 0;
    // The separator is an argument here, so ",25" is read as a fraction; the table shows that the
    // ordinary entry refuses "45,5". The flags were cleared first because the previous call left
    // its result in them.
    ASSERT_EQ(xqtime_from_char_ex_new2_with_nls(nullptr, "12:30:45,25", 11, &info, &v, &flags, ',',
                                                &prec, nullptr),
              1);
    // The fraction is held in nanoseconds: .25 of a second is 250000000.
    EXPECT_EQ(xqtime_get_msec(&v), 250000000);
}

// Compares the entries with each other, since they differ in their return convention, in how they
// treat empty text and in where a missing zone comes from.
TEST(Literal, EntriesOnEmptyAndZones)
{
    {
        // The inner scope ends this mode before the O settings below are made, so those save the
        // original values and not these.
        Settings s(S);
        struct Case {
            int dtype;
            int rc;
            int32_t tz;
        };
        // Mode S accepts empty text for types 16, 23 and 27 and gives the two zoned ones zone 0.
        // Type 22 is the exception: it returns 109 and keeps 1000.
        for (Case c : {Case{16, 0, 1000}, Case{23, 0, 0}, Case{27, 0, 0}, Case{22, 109, 1000}}) {
            SCOPED_TRACE(c.dtype);
            xqtime_info info;
            xqtime_info_set(nullptr, &info, c.dtype);
            xqtime v;
            EXPECT_EQ(xqtime_from_char_ex2_with_adjust(nullptr, " ", 1, &info, &v, nullptr), c.rc);
            EXPECT_EQ(xqtime_get_tz(&v), c.tz);
            int32_t t = 0;
            // The entry that may change the type has to agree with the plain one on empty text,
            // for a zero length as well as for a single blank.
            EXPECT_EQ(
                xqtime_from_char_with_chg_dtype_with_adjust(nullptr, "", 0, &info, &v, &t, nullptr),
                c.rc);
        }
    }
    Settings s(O);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, 23);
    EXPECT_EQ(info.tz, 480);  // session zone without a session: +08:00
    xqtime v;
    // The same entry that returned 0 for type 23 in mode S returns 109 here, so the acceptance of
    // empty text depends on the mode.
    EXPECT_EQ(xqtime_from_char_ex2_with_adjust(nullptr, "", 0, &info, &v, nullptr), 109);
    // This entry doesn't fill in a zone: the record holds 480, yet the value keeps 1000.
    // xqtime_from_char_ex2 below does fill it and gives 480 for the same text.
    EXPECT_EQ(xqtime_from_char_ex3(nullptr, "2024-03-05 12:30", 16, &info, &v, nullptr), 0);
    EXPECT_EQ(xqtime_get_tz(&v), 1000);
    EXPECT_EQ(xqtime_from_char_ex2(nullptr, "2024-03-05 12:30", 16, 23, &v, nullptr), 0);
    EXPECT_EQ(xqtime_get_tz(&v), 480);

    EXPECT_EQ(xqtime_from_char_ex_info(nullptr, nullptr, 0, &info, &v), 109);
    EXPECT_TRUE(xqtime_is_empty(&v));
    EXPECT_EQ(xqtime_from_char_ex(nullptr, "12:30", 5, &v), 0);
    EXPECT_EQ(xqtime_from_char_ex(nullptr, "12:3x", 5, &v), -6118);
    // Here 1 means success and 0 failure, the reverse of the rc-style entries above. Empty text
    // counts as success, and month 13 as failure.
    EXPECT_EQ(xqtime_from_char(nullptr, "", 0, &v), 1);
    EXPECT_EQ(xqtime_from_char(nullptr, "2024-13-01", 10, &v), 0);

    // The record's zone stands in for a missing one.
    xqtime_info_set_with_tz(nullptr, &info, 54, 60);
    EXPECT_EQ(xqtime_from_char_with_tz2(nullptr, "2024-03-05 12:30", 16, &info, &v), 0);
    EXPECT_EQ(xqtime_get_tz(&v), 60);
    // A written zone wins over the record's: -01:00 gives -60 although the record holds 60.
    EXPECT_EQ(xqtime_from_char_with_tz2(nullptr, "2024-03-05 12:30:00-01:00", 25, &info, &v), 0);
    EXPECT_EQ(xqtime_get_tz(&v), -60);
    // 900 minutes is 15:00, past the upper limit of 840. xqtime_from_char_with_tz2 checks the
    // record's zone and returns -6146, while xqtime_from_char_with_tz_info accepts the same
    // record.
    xqtime_info_set_with_tz(nullptr, &info, 54, 900);
    EXPECT_EQ(xqtime_from_char_with_tz2(nullptr, "2024-03-05", 10, &info, &v), -6146);
    EXPECT_EQ(xqtime_from_char_with_tz_info(nullptr, "2024-03-05", 10, &info, &v), 0);

    // The zone is a plain argument in minutes, so -120 is -02:00, and it is used only when the
    // text has none. Success is 1 here too.
    EXPECT_EQ(xqtime_from_char_with_tz(nullptr, "2024-03-05 10:00", 16, -120, &v), 1);
    EXPECT_EQ(xqtime_get_tz(&v), -120);
    EXPECT_EQ(xqtime_from_char_with_tz(nullptr, "2024-03-05 10:00:00+03:00", 25, -120, &v), 1);
    EXPECT_EQ(xqtime_get_tz(&v), 180);  // type 54: the written zone stays
    EXPECT_EQ(xqtime_from_char_with_tz(nullptr, "bad", 3, -120, &v), 0);
}

// The resulting type follows the text rather than the request: a written offset turns 16 into 23
// and 15 into 22, and a missing one turns them back.
TEST(Literal, TypeChange)
{
    struct Case {
        const char* text;
        int ifun;
        int dtype;
        int rc;
        int new_type;
        int32_t prec;
        int32_t ns;
    };
    // ifun picks the family as well as the precision. With ifun 1 the eight digits survive and the
    // type is 27; with ifun 0 a request for 26 ends as 23 and .12345678 is cut to 123456000 ns. A
    // date stays 14 with precision 0. The zeros after -6118 are fillers that are never compared.
    const Case cases[] = {
        {"2024-03-05 10:00:00+08:00", 0, 16, 0, 23, 6, 0},
        {"2024-03-05 10:00:00.12345678+08:00", 1, 16, 0, 27, 9, 123456780},
        {"2024-03-05 10:00:00.12345678+08:00", 0, 26, 0, 23, 6, 123456000},
        {"2024-03-05 10:00:00", 0, 23, 0, 16, 6, 0},
        {"2024-03-05 10:00:00", 1, 23, 0, 26, 9, 0},
        {"10:00:00+08:00", 0, 15, 0, 22, 6, 0},
        {"10:00:00", 0, 22, 0, 15, 6, 0},
        {"2024-03-05", 0, 14, 0, 14, 0, 0},
        {"10:00", 0, 14, -6118, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ifun " + std::to_string(c.ifun));
        Settings s(O, c.ifun);
        xqtime_info info;
        xqtime_info_set(nullptr, &info, c.dtype);
        xqtime v;
        int32_t t = -1, prec = -1;
        ASSERT_EQ(xqtime_from_char_with_chg_dtype(nullptr, c.text, (uint32_t)strlen(c.text), &info,
                                                  &v, &t, &prec),
                  c.rc);
        // After a failure the outputs aren't compared, only the return code.
        if (c.rc != 0) {
            continue;
        }
        EXPECT_EQ(t, c.new_type);
        EXPECT_EQ(prec, c.prec);
        EXPECT_EQ(xqtime_get_msec(&v), c.ns);
        // When the new type has no zone, the value must not keep one either, so the marker 1000 is
        // expected.
        if (t == 16 || t == 26 || t == 15) {
            EXPECT_EQ(xqtime_get_tz(&v), 1000);
        }
    }
}

// With time_mode set to 1, a run of digits for a time type begins at the hour instead of the year.
TEST(Literal, TimeModeStartsAtTheHour)
{
    xqtime v;
    int32_t t, prec;
    {
        Settings s(O, 0, 0, 1);
        xqtime_info info;
        xqtime_info_set(nullptr, &info, 15);
        // "1230" without separators is read as hour 12 and minute 30; read from the year it would
        // be a year alone.
        ASSERT_EQ(xqtime_from_char_with_chg_dtype(nullptr, "1230", 4, &info, &v, &t, &prec), 0);
        EXPECT_EQ(Str(v), "1900-01-01 12:30:00.000000000 tz=1000");
    }
    {
        Settings s(P, 0, 0, 1);
        xqtime_info info;
        xqtime_info_set(nullptr, &info, 15);
        // Mode P refuses a lone hour even with time_mode on, but takes the text once minutes
        // follow.
        EXPECT_EQ(xqtime_from_char_with_chg_dtype(nullptr, "12", 2, &info, &v, &t, &prec), -6118);
        EXPECT_EQ(xqtime_from_char_with_chg_dtype(nullptr, "12:30", 5, &info, &v, &t, &prec), 0);
    }
}

// Covers what happens to the clock time when the written zone differs from the record's zone,
// which depends on both the mode and the entry called.
TEST(Literal, PostgresZoneShiftAndLocalTimeZone)
{
    // An array rather than a pointer, so that sizeof text - 1 below is the length without the
    // terminator, 25.
    const char text[] = "2024-03-05 10:00:00+00:00";
    struct Case {
        int mode;
        const char* want;
    };
    // Mode P converts to the record's zone: 10:00 at +00:00 is 18:00 at +08:00, so tz becomes 480.
    // Mode O keeps clock and zone as written.
    for (Case c : {Case{P, "2024-03-05 18:00:00.000000000 tz=480"},
                   Case{O, "2024-03-05 10:00:00.000000000 tz=0"}}) {
        SCOPED_TRACE(c.mode);
        Settings s(c.mode);
        xqtime_info info;
        xqtime_info_set_with_tz(nullptr, &info, 23, 480);
        xqtime v;
        int32_t prec = -1;
        ASSERT_EQ(
            xqtime_tz_from_char_with_dtype_adjust(nullptr, text, sizeof text - 1, &info, &v, &prec),
            0);
        EXPECT_EQ(Str(v), c.want);
        // No zone written: the record's zone.
        ASSERT_EQ(xqtime_tz_from_char_with_dtype_adjust(nullptr, "2024-03-05 10:00", 16, &info, &v,
                                                        &prec),
                  0);
        // Both modes give the same result here: the text is taken as already being in the record's
        // zone, so 10:00 isn't shifted.
        EXPECT_EQ(Str(v), "2024-03-05 10:00:00.000000000 tz=480");
    }
    Settings s(O, 1);
    xqtime_info info;
    xqtime_info_set_with_tz(nullptr, &info, 23, 480);
    xqtime v;
    // Three digits are kept, so 23:59:59.9996 rounds up to midnight of the 6th, and the shift from
    // +00:00 to the record's +08:00 makes it 08:00. The value still reports the written zone,
    // tz=0.
    ASSERT_EQ(xqtime_ltz_from_char(nullptr, "2024-03-05 23:59:59.9996+00:00", 30, &info, &v,
                                   XQTIME_PREC_LTZ | 3),
              0);
    EXPECT_EQ(Str(v), "2024-03-06 08:00:00.000000000 tz=0");
    ASSERT_EQ(
        xqtime_ltz_from_char(nullptr, "2024-03-05 10:00:00.5", 21, &info, &v, XQTIME_PREC_LTZ | 6),
        0);
    // Without a written zone there is nothing to convert: the clock stays and the zone remains
    // 1000, even though the record holds 480.
    EXPECT_EQ(Str(v), "2024-03-05 10:00:00.500000000 tz=1000");
    EXPECT_EQ(xqtime_ltz_from_char(nullptr, "", 0, &info, &v, 6), 109);
}

// prec_word holds the number of digits and may carry flag bits such as XQTIME_PREC_NO_FRAC on top.
TEST(Literal, RoundToTypePrecision)
{
    struct Case {
        int mode;
        xqtime in;
        int dtype;
        uint32_t prec_word;
        const char* want;
    };
    // Rounding may carry through to the date: 23:59:59.9999999 at six digits becomes the next day.
    // Mode S doesn't carry where no later value exists, for a time or on 9999-12-31, and stops at
    // .999999; mode O wraps a time to 00:00:00. With XQTIME_PREC_NO_FRAC the fraction is dropped,
    // not rounded, so 3.987654321 seconds gives 3 and not 4.
    const Case cases[] = {
        {O, V(2024, 3, 5, 23, 59, 59, 999999900), 16, 6, "2024-03-06 00:00:00.000000000 tz=1000"},
        {O, V(2024, 3, 5, 23, 59, 59, 999999400), 16, 6, "2024-03-05 23:59:59.999999000 tz=1000"},
        {O, V(2024, 3, 5, 1, 2, 3, 123456789), 16, 3, "2024-03-05 01:02:03.123000000 tz=1000"},
        {O, V(2024, 3, 5, 1, 2, 3, 123556789), 16, 3, "2024-03-05 01:02:03.124000000 tz=1000"},
        {O, V(2024, 3, 5, 1, 2, 3, 987654321), 16, XQTIME_PREC_NO_FRAC | 6,
         "2024-03-05 01:02:03.000000000 tz=1000"},
        {S, V(1900, 1, 1, 23, 59, 59, 999999900), 15, 6, "1900-01-01 23:59:59.999999000 tz=1000"},
        {S, V(9999, 12, 31, 23, 59, 59, 999999900), 16, 6, "9999-12-31 23:59:59.999999000 tz=1000"},
        {S, V(2024, 3, 5, 23, 59, 59, 999999900), 16, 6, "2024-03-06 00:00:00.000000000 tz=1000"},
        {O, V(1900, 1, 1, 23, 59, 59, 999999900), 15, 6, "1900-01-01 00:00:00.000000000 tz=1000"},
        {O, V(2024, 3, 5, 1, 2, 3, 5, 480), 54, 9, "2024-03-05 01:02:03.000000005 tz=480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.in) + " mode " + std::to_string(c.mode));
        // The rounding call takes no info record, so the mode reaches it through the global
        // settings.
        Settings s(c.mode);
        xqtime out;
        ASSERT_EQ(xqtime_round_by_dtype_prec(nullptr, &c.in, c.dtype, c.prec_word, &out), 0);
        EXPECT_EQ(Str(out), c.want);
    }
    // Past the calendar's end the carry fails.
    Settings s(O);
    xqtime last = V(9999, 12, 31, 23, 59, 59, 999999900), out;
    // The same input that mode S caps at .999999 is an error in mode O, because the carry would
    // lead to year 10000.
    EXPECT_NE(xqtime_round_by_dtype_prec(nullptr, &last, 16, 6, &out), 0);

    struct Trunc {
        int32_t ns, digits, round, cut;
    };
    // round and cut are the two results for one input. Rounding can reach 1000000000, a full
    // second that no longer fits the fraction, so a caller has to carry it: 999999999 at 8 digits
    // gives that, while cutting gives 999999990. A half goes up, and 9 digits change nothing.
    for (Trunc t : {Trunc{123456789, 6, 123457000, 123456000}, Trunc{123456789, 0, 0, 0},
                    Trunc{500000000, 0, 1000000000, 0}, Trunc{999999999, 8, 1000000000, 999999990},
                    Trunc{123456789, 9, 123456789, 123456789}}) {
        SCOPED_TRACE(t.ns);
        EXPECT_EQ(xqtime_trunc_msec(t.ns, t.digits), t.round);
        EXPECT_EQ(xqtime_trunc_msec_rm(t.ns, t.digits), t.cut);
    }
}

TEST(Literal, InfoRecordFill)
{
    Settings s(P, 1, 1);
    // Set after the Settings object, whose constructor has just cleared the zone; its destructor
    // also undoes this line.
    global_calc_var.time_zone = -300;
    xqtime_info info;
    xqtime_info_set(nullptr, &info, 22);
    EXPECT_EQ(info.comp_mode, P);
    EXPECT_EQ(info.ifun_dt_mode, 1);
    EXPECT_EQ(info.strict_flag, 1);
    EXPECT_EQ(info.dtype, 22);
    EXPECT_EQ(info.tz, -300);
    EXPECT_EQ(info.op_inv, 1);
    EXPECT_EQ(info.op_inv_arg, -1);
    EXPECT_EQ(info.cur_year, 2147483647);
    xqtime_info_set(nullptr, &info, 16);
    // A type without zone gets 1000 although the session zone is still -300, so refilling the
    // record also replaces the zone left from type 22.
    EXPECT_EQ(info.tz, 1000);
    // Changes the mode in a record already filled, leaving the global settings at P.
    xqtime_info_adjust_comp_mode(&info, O);
    xqtime_info_set_op_inv(&info, 2, 1);
    EXPECT_EQ(info.comp_mode, O);
    EXPECT_EQ(info.op_inv, 2);
    EXPECT_EQ(info.op_inv_arg, 1);
}

// The result is signed minutes, hours times 60 plus minutes: -05:30 gives -330 and -12:59 gives
// -779. The range is lopsided, from -12:59 to +14:00, and a missing sign means plus. Empty text is
// an error here, not a default.
TEST(Literal, CheckTimeZoneText)
{
    struct Case {
        const char* text;
        int rc;
        int32_t zone;
    };
    for (Case c : {Case{"+08:00", 0, 480}, Case{"-05:30", 0, -330}, Case{"14:00", 0, 840},
                   Case{"14:01", -6146, 0}, Case{"-13:00", -6146, 0}, Case{"-12:59", 0, -779},
                   Case{"abc", -6146, 0}, Case{"", -6146, 0}}) {
        SCOPED_TRACE(c.text);
        // A start value outside the valid range, so a call that returned 0 without storing a zone
        // would be noticed.
        int32_t z = 12345;
        EXPECT_EQ(xqtime_check_time_zone(c.text, &z), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(z, c.zone);
        }
    }
}

}  // namespace
