/* Date-time to text: the default forms, to_char through a model (every element,
 * names, words, fill mode, the fraction rules), Julian days, output lengths and
 * the small value utilities. */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "xqtime3_test_util.h"

using namespace xqt3_test;
using xqt_test::ModeGuard;
using xqt_test::V;

namespace {

/* ---- default text ---- */

struct DefaultCase {
    // The type decides which parts are written: in the table 14 gives the date, 15 the time, 16
    // and 26 both, and 22, 23 and 27 add the zone. Type 20 writes nothing at all.
    int32_t dtype;
    xqtime v;
    // Number of fraction digits. With -1 trailing zeros are dropped, so 120000000 ns gives ".12"
    // and a zero fraction gives no point either. A fixed count pads (.50 at 2) and cuts without
    // rounding (123999999 at 3 gives .123).
    int32_t prec;
    int32_t mode;
    // Nonzero takes the entry that moves dates from the calendar gap, zero the one that writes
    // them as stored.
    int adjust;
    const char* text;
};

TEST(ToCharDefault, FormsByType)
{
    init_once();
    // The days from 1582-10-05 to 1582-10-14 do not exist in the calendar that switched from
    // Julian to Gregorian. The rows with 1582-10-07 pin that modes 0 and 2 write 1582-10-15 for it
    // and mode 3 leaves it alone. The rows with year 5 pin that mode 4 pads the year to four
    // digits while mode 0 does not.
    const DefaultCase cases[] = {
        {14, V(2024, 3, 5, 7, 8, 9), -1, 0, 1, "2024-03-05"},
        {14, V(5, 3, 5), -1, 0, 1, "5-03-05"},
        {14, V(5, 3, 5), -1, 4, 1, "0005-03-05"},
        {14, V(-4712, 1, 1), -1, 0, 1, "-4712-01-01"},
        {14, V(1582, 10, 7), -1, 0, 1, "1582-10-15"},
        {14, V(1582, 10, 7), -1, 0, 0, "1582-10-07"},
        {14, V(1582, 10, 7), -1, 3, 1, "1582-10-07"},
        {16, V(1582, 10, 7, 1, 2, 3), -1, 2, 1, "1582-10-15 01:02:03"},
        {15, V(1900, 1, 1, 7, 8, 9), -1, 0, 1, "07:08:09"},
        {15, V(1900, 1, 1, 7, 8, 9, 500000000), 2, 0, 1, "07:08:09.50"},
        {16, V(2024, 3, 5, 7, 8, 9, 120000000), -1, 0, 1, "2024-03-05 07:08:09.12"},
        {16, V(2024, 3, 5, 7, 8, 9, 120000000), 6, 0, 1, "2024-03-05 07:08:09.120000"},
        {16, V(2024, 3, 5, 7, 8, 9, 123999999), 3, 0, 1, "2024-03-05 07:08:09.123"},
        {16, V(2024, 3, 5, 7, 8, 9, 123999999), 0x1003, 0, 1, "2024-03-05 07:08:09.123"},
        {16, V(2024, 3, 5, 7, 8, 9, 120000000), 0, 0, 1, "2024-03-05 07:08:09"},
        {16, V(5, 3, 5, 7, 8, 9), -1, 4, 1, "0005-03-05 07:08:09"},
        {22, V(1900, 1, 1, 7, 8, 9, 0, -330), -1, 0, 1, "07:08:09 -05:30"},
        {23, V(2024, 3, 5, 7, 8, 9, 1000, 480), -1, 0, 1, "2024-03-05 07:08:09.000001 +08:00"},
        {26, V(2024, 3, 5, 7, 8, 9, 123456789), 9, 0, 1, "2024-03-05 07:08:09.123456789"},
        {27, V(2024, 3, 5, 7, 8, 9, 5, -30), -1, 0, 1, "2024-03-05 07:08:09.000000005 -00:30"},
        {20, V(2024, 3, 5), -1, 0, 1, "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Lives for one row, so the previous mode is back before the next row sets its own.
        ModeGuard mode(c.mode);
        // The prefilled word is the expected text of the type 20 row, which passes only if the
        // writer leaves the buffer alone.
        char buf[XQTIME_TEXT_MAX] = "unchanged";
        if (c.adjust) {
            xqtime_to_char(nullptr, &c.v, c.dtype, c.prec, buf);
        } else {
            xqtime_to_char_without_adjust(nullptr, &c.v, c.dtype, c.prec, buf);
        }
        EXPECT_STREQ(buf, c.text);
    }
    // The 11 extra bytes hold what datetime_to_char puts around the plain text: ten characters of
    // "DATETIME '" and the closing quote.
    char buf[XQTIME_TEXT_MAX + 11];
    xqtime v = V(2024, 3, 5, 7, 8, 9, 120000000);
    xqtime_to_char_with_nls(nullptr, &v, 16, -1, ',', buf);
    EXPECT_STREQ(buf, "2024-03-05 07:08:09,12");
    EXPECT_EQ(datetime_to_char(nullptr, &v, buf), 1);
    EXPECT_STREQ(buf, "DATETIME '2024-03-05 07:08:09.12'");
}

TEST(ToCharDefault, MalformedFieldsStayInTheBuffer)
{
    init_once();
    xqtime v;
    // All bits set gives fields far outside their ranges, and the low byte first order makes 0x00,
    // 0x80 read as -32768. Values like these produce longer text than a valid date can.
    memset(v.b, 0xff, sizeof v.b);
    v.b[0] = 0x00;
    v.b[1] = 0x80; /* year -32768 */
    v.b[10] = 0x00;
    v.b[11] = 0x80; /* zone -32768 */
    char buf[XQTIME_TEXT_MAX + 8];
    memset(buf, 'Z', sizeof buf);
    xqtime_to_char(nullptr, &v, XQ_TYPE_DATETIME2_TZ, 9, buf);
    // The text fills the limit exactly, with its terminator in the last allowed byte, and the byte
    // after it still has the filler. A writer that trusted the field widths would run over it.
    EXPECT_EQ(strlen(buf), (size_t)XQTIME_TEXT_MAX - 1);
    EXPECT_EQ(buf[XQTIME_TEXT_MAX], 'Z');
}

TEST(ToCharDefault, CurrentTimeCacheText)
{
    init_once();
    xqtime v = xq_set_current_time(nullptr, 0);
    char want[XQTIME_TEXT_MAX];
    xqtime_to_char(nullptr, &v, XQ_TYPE_DATETIME, -1, want);
    EXPECT_STREQ(global_cur_dt_str, want);
    // 10 characters of date, a space and 8 of time. Precision 0 leaves no fraction, so -1 writes
    // no point.
    EXPECT_EQ(strlen(want), 19u);
}

TEST(ToCharDefault, GregorianDatesMatchStrftime)
{
    init_once();
    // strftime prints the fields as given, with no calendar gap. A draw in the gap of October 1582
    // would differ in a mode that moves such dates.
    ModeGuard mode(CALC_MODE_MSSQL);
    std::mt19937 rng(48);
    for (int i = 0; i < 2000; i++) {
        // Years from 1000 to 9999 have four digits on both sides, so padding of short years plays
        // no part. Days end at 28 so that they exist in every month.
        int32_t y = 1000 + (int32_t)(rng() % 9000), m = 1 + (int32_t)(rng() % 12);
        int32_t d = 1 + (int32_t)(rng() % 28), h = (int32_t)(rng() % 24);
        int32_t mi = (int32_t)(rng() % 60), s = (int32_t)(rng() % 60);
        struct tm t = {};
        // struct tm counts years from 1900 and months from 0.
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        char want[64], got[XQTIME_TEXT_MAX];
        xqtime v = V(y, m, d, h, mi, s);
        strftime(want, sizeof want, "%Y-%m-%d", &t);
        xqtime_to_char(nullptr, &v, XQ_TYPE_DATE, -1, got);
        ASSERT_STREQ(got, want);
        strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &t);
        xqtime_to_char(nullptr, &v, XQ_TYPE_DATETIME, -1, got);
        ASSERT_STREQ(got, want);
    }
}

TEST(ToCharDefault, ZoneTextAndRounding)
{
    struct Case {
        int32_t zone;
        int rc;
        const char* text;
    };
    // Offsets are in minutes and run from -779 (-12:59) to 840 (+14:00). One minute beyond either
    // end gives -6146 and leaves the "x" in the buffer, while 1000, the value of an unzoned
    // date-time, succeeds with empty text.
    const Case cases[] = {
        {480, 0, "+08:00"}, {-330, 0, "-05:30"}, {0, 0, "+00:00"},   {-779, 0, "-12:59"},
        {840, 0, "+14:00"}, {841, -6146, "x"},   {-780, -6146, "x"}, {1000, 0, ""},
    };
    for (const auto& c : cases) {
        char buf[8] = "x";
        EXPECT_EQ(xqtime_tz_to_str(c.zone, buf), c.rc) << c.zone;
        EXPECT_STREQ(buf, c.text) << c.zone;
    }
    // At three digits .9996 rounds up to a full second, and the carry runs through minute, hour,
    // day and month into 2025. At six digits the same fraction is exact and stays; xqtime_get_msec
    // returns it in nanoseconds.
    xqtime v = V(2024, 12, 31, 23, 59, 59, 999600000), out;
    ASSERT_EQ(xqtime_round_by_prec(nullptr, &v, 3, &out), 0);
    EXPECT_EQ(xqt_test::Str(out), "2025-01-01 00:00:00.000000000 tz=1000");
    ASSERT_EQ(xqtime_round_by_prec(nullptr, &v, 6, &out), 0);
    EXPECT_EQ(xqtime_get_msec(&out), 999600000);
}

/* ---- to_char through a model ---- */

struct ModelCase {
    const char* fmt;
    xqtime v;
    int rc;
    // Also compared when rc is an error, so a row pins what had been written before the failure.
    const char* text;
    // In the table 1 gives English names, 0 Chinese ones, and 3 the dotted forms such as "P.M.".
    uint32_t lang = 1;
    uint32_t charset = 1;
    int32_t mode = 0;
    // Some elements depend on this kind: "HHL" gives "1" for 13 o'clock with 2 and fails with
    // -6127 with 0.
    int16_t fun = 0;
    // The default type has date, time, fraction and zone. With type 15 even "YYYY" is refused,
    // because the value has no date to offer.
    int32_t dtype = 27;
};

std::string
to_char(const ModelCase& c, int* rc)
{
    // Runs one row under its own mode and returns the text, with the code in *rc.
    ModeGuard mode(c.mode);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, c.dtype);
    char buf[DFM_OUT_MAX];
    // The filler makes a missing terminator visible: the memchr below finds a zero byte only if
    // the writer put one there, on failure as well as on success.
    memset(buf, 'Z', sizeof buf);
    *rc = date_to_char_with_nls(nullptr, &info, c.lang, c.charset, &c.v, c.fmt, -1, '.',
                                DFM_KINDS(c.fun, DFM_MODEL_SQL), buf);
    EXPECT_NE(memchr(buf, '\0', sizeof buf), nullptr);
    return buf;
}

TEST(ToCharModel, Elements)
{
    init_once();
    const xqtime t = V(2024, 3, 5, 7, 8, 9, 123400000, 480); /* a Tuesday */
    // Worked values for t: day of the year 31 + 29 + 5 = 65, week WW (65 - 1) / 7 + 1 = 10, and
    // seconds of the day 7 * 3600 + 8 * 60 + 9 = 25689. D counts from Sunday, so Tuesday is 3. CC
    // is the year divided by 100 plus one, which makes 2000 century 21 and 9999 century 100. The
    // ISO week can belong to a neighbouring year: 2021-01-01 is in week 53 of 2020 and 2024-12-30
    // in week 1 of 2025.
    const ModelCase cases[] = {
        {"YYYY-MM-DD HH24:MI:SS.FF3", t, 0, "2024-03-05 07:08:09.123"},
        {"yyyy-mm-dd", t, 0, "2024-03-05"},
        {"HH", V(2024, 1, 1, 0), 0, "12"},
        {"HH", V(2024, 1, 1, 13), 0, "01"},
        {"HH12 HH24", V(2024, 1, 1, 23), 0, "11 23"},
        {"HHL HHK", V(2024, 1, 1, 13), 0, "1 13", 1, 1, 0, 2},
        {"HHL", V(2024, 1, 1, 13), -6127, ""},
        {"DD FMDD", t, 0, "05 5"},
        {"DDD FMDDD", t, 0, "065 65"},
        {"DDD FMDDD", V(2024, 1, 5), 0, "005 5"},
        {"CC", V(2000, 1, 1), 0, "21"},
        {"CC", V(9999, 1, 1), 0, "100"},
        {"SCC", V(-50, 1, 1), 0, "-01"},
        {"SCC", V(950, 1, 1), 0, " 10"},
        {"SYYYY FMSYYYY", V(-44, 1, 1), 0, "-0044 -44"},
        {"SYYYY FMSYYYY", V(5, 1, 1), 0, " 0005  5"},
        {"Y,YYY", t, 0, "2,024"},
        {"Y,YYY", V(12, 1, 1), 0, "0,012"},
        {"YYY YY Y RRRR RR", V(2007, 1, 1), 0, "007 07 7 2007 07"},
        {"YEAR", V(1900, 1, 1), 0, "ONE THOUSAND NINE HUNDRED"},
        {"SYEAR", t, 0, " TWENTY TWENTY-FOUR"},
        {"year", V(2005, 1, 1), 0, "TWO THOUSAND FIVE"},
        {"YEAR", V(1905, 1, 1), 0, "ONE THOUSAND NINE HUNDRED FIVE"},
        {"YEAR", V(2000, 1, 1), 0, "TWO THOUSAND"},
        {"YEAR", V(950, 1, 1), 0, "NINE FIFTY"},
        {"YEAR", V(905, 1, 1), 0, "NINE HUNDRED FIVE"},
        {"YEAR", V(17, 1, 1), 0, "SEVENTEEN"},
        {"YEAR", V(-44, 1, 1), 0, "FORTY-FOUR"},
        {"SYEAR", V(-44, 1, 1), 0, "-FORTY-FOUR"},
        {"J", V(2000, 1, 1), 0, "2451545"},
        {"JSP", V(2000, 1, 1), 0,
         "TWO MILLION FOUR HUNDRED FIFTY-ONE THOUSAND FIVE HUNDRED FORTY-FIVE"},
        {"jsp", V(2000, 1, 1), 0,
         "two million four hundred fifty-one thousand five hundred forty-five"},
        {"Jsp", V(2000, 1, 1), 0,
         "Two Million Four Hundred Fifty-One Thousand Five Hundred Forty-Five"},
        {"J", V(1582, 10, 7), 0, "2299161"}, /* read as 1582-10-15 */
        {"DDTH", V(2024, 1, 11), 0, "11th"},
        {"DDTH", V(2024, 1, 21), 0, "21st"},
        {"DDTH", V(2024, 1, 22), 0, "22nd"},
        {"DDTH", V(2024, 1, 23), 0, "23rd"},
        {"DDTH FMDDTH", V(2024, 1, 1), 0, "01st 1st"},
        {"DD4", V(2024, 1, 1), 0, "1st", 1, 1, 0, 2},
        {"AM", V(2024, 1, 1, 13), 0, "PM"},
        {"am", V(2024, 1, 1, 9), 0, "AM"},
        {"A.M. P.M.", V(2024, 1, 1, 9), 0, "AM AM"},
        {"A.M. P.M.", V(2024, 1, 1, 19), 0, "P.M. P.M.", 3},
        {"AD BC", t, 0, "AD AD"},
        {"B.C.", V(-44, 1, 1), 0, "B.C.", 3},
        {"A.D.", V(-44, 1, 1), 0, "BC"},
        {"YYYY AD", V(0, 1, 1), -6132, "0000 "},
        {"month MON day dy", t, 0, "MARCH MAR TUESDAY TUE"},
        {"MONTH MON DAY DY", t, 0,
         "3\xe6\x9c\x88 3\xe6\x9c\x88 \xe6\x98\x9f\xe6\x9c\x9f\xe4\xba\x8c "
         "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xba\x8c",
         0},
        {"PM", V(2024, 1, 1, 19), 0, "\xbf\xc0\xc8\xc4", 0, 2},
        {"DL", t, 0,
         "2024\xe5\xb9\xb4"
         "3\xe6\x9c\x88"
         "5\xe6\x97\xa5 TUESDAY"},
        {"DS FMDS", t, 0, "2024-03-05 2024-3-5"},
        {"Q WW W D", t, 0, "1 10 1 3"},
        {"IW IYYY IYY IY I", V(2021, 1, 1), 0, "53 2020 020 20 0"},
        {"IW IYYY", V(2024, 12, 30), 0, "01 2025"},
        {"IW IYYY", V(2024, 3, 5), 0, "10 2024"},
        {"SSSSS FMSSSSS", V(2024, 1, 1, 0, 0, 5), 0, "00005 5"},
        {"SSSSS", t, 0, "25689"},
        {"FF6", V(2024, 1, 1, 0, 0, 0, 5000), 0, "000005"},
        {"FF2 FF6", V(2024, 1, 1, 0, 0, 0, 120000000), 0, "12 120000"},
        {"FF", V(2024, 1, 1, 0, 0, 0, 120000000), 0, "120000000"},
        {"SS.*", t, 0, "09.*"},
        {"\"at \"HH24\" o'clock\"", t, 0, "at 07 o'clock"},
        {"TZH:TZM FMTZH", V(2024, 1, 1, 0, 0, 0, 0, -30), 0, "-00:30 -0"},
        {"TZH:TZM", V(2024, 1, 1, 0, 0, 0, 0, 345), 0, "+05:45"},
        {"TZH", V(2024, 1, 1), -6127, ""},
        {"YYYY TZM", V(2024, 1, 1), -6127, "2024 "},
        {"W1 W2 W3 W4 Y2 Y3", V(2024, 1, 1), 0, "00 01 53 01 2023 2024", 1, 1, 0, 2},
        {"D2 MM2 DD3 MON2 MONTH2 DY2 DAY2", t, 0, "2 3 5 MAR MARCH TUE TUESDAY", 1, 1, 0, 2},
        {"FM", t, 0, ""},
        {"YYYY", t, -6127, "", 1, 1, 2, 0, 15},
        {"Z", t, -6127, ""},
        {"YYYY\"", t, -6127, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        int rc;
        std::string got = to_char(c, &rc);
        // EXPECT rather than ASSERT lets the text be compared too when the code is wrong, and the
        // remaining rows still run.
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(got, c.text);
    }
}

TEST(ToCharModel, FractionRulesAndStoredModels)
{
    init_once();
    // The models parsed below are built with this heap, so it has to outlive their last use.
    Heap heap = make_heap();
    dfm* m = nullptr;
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    // 13 is the length of the model text; the length is passed on its own and must be changed
    // together with the literal.
    ASSERT_EQ(parse_date_fmt_with_len(nullptr, "HH24:MI:SS.FF", 13, heap.get(), -1, '.', 0, 6, &m),
              0);
    char buf[DFM_OUT_MAX];
    xqtime zero = V(2024, 3, 5, 7, 8, 9), frac = V(2024, 3, 5, 7, 8, 9, 123456789);
    {
        // In this mode a zero fraction disappears together with its point, while a nonzero one is
        // cut to the digits set on the model. With zero digits set, a nonzero fraction still
        // leaves the bare point: "07:08:09.".
        ModeGuard mode(CALC_MODE_MSSQL);
        dfm_set_msec(m, 3);
        ASSERT_EQ(dfm_char_get(nullptr, &info, &zero, m, buf), 0);
        EXPECT_STREQ(buf, "07:08:09");
        ASSERT_EQ(dfm_char_get(nullptr, &info, &frac, m, buf), 0);
        EXPECT_STREQ(buf, "07:08:09.123");
        dfm_set_msec(m, 0);
        ASSERT_EQ(dfm_char_get(nullptr, &info, &frac, m, buf), 0);
        EXPECT_STREQ(buf, "07:08:09.");
    }
    // The inner guard has ended by now. Without a compatibility mode the zero fraction is written
    // in full as ".000", and -1 stands for all nine digits.
    ModeGuard mode(CALC_MODE_NONE);
    dfm_set_msec(m, 3);
    ASSERT_EQ(dfm_char_get(nullptr, &info, &zero, m, buf), 0);
    EXPECT_STREQ(buf, "07:08:09.000");
    dfm_set_msec(m, -1);
    ASSERT_EQ(dfm_char_get(nullptr, &info, &frac, m, buf), 0);
    EXPECT_STREQ(buf, "07:08:09.123456789");

    /* The language can change between outputs of one stored model. */
    ASSERT_EQ(parse_date_fmt_with_len(nullptr, "MON", 3, heap.get(), -1, '.', 0, 6, &m), 0);
    dfm_set_lang(m, 0, 1);
    ASSERT_EQ(dfm_char_get(nullptr, &info, &zero, m, buf), 0);
    EXPECT_STREQ(buf, "3\xe6\x9c\x88");
    dfm_set_lang(m, 1, 1);
    ASSERT_EQ(dfm_char_get(nullptr, &info, &zero, m, buf), 0);
    EXPECT_STREQ(buf, "MAR");

    /* The Gregorian gap: adjusted or as stored. */
    ASSERT_EQ(parse_date_fmt_with_len(nullptr, "YYYY-MM-DD", 10, heap.get(), -1, '.', 0, 6, &m), 0);
    xqtime gap = V(1582, 10, 9);
    ASSERT_EQ(dfm_char_get(nullptr, &info, &gap, m, buf), 0);
    EXPECT_STREQ(buf, "1582-10-15");
    ASSERT_EQ(dfm_char_get_without_adjust(nullptr, &info, &gap, m, buf), 0);
    EXPECT_STREQ(buf, "1582-10-09");
}

TEST(ToCharModel, JulianDayMatchesCivilCalendar)
{
    init_once();
    using namespace std::chrono;
    // Julian day number of 1970-01-01, the day from which sys_days counts.
    const int64_t unix_jd = 2440588;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; i++) {
        // From 1583 on, the civil calendar of chrono, which extends Gregorian rules backwards
        // without a gap, and the library's calendar agree.
        int32_t y = 1583 + (int32_t)(rng() % 8417), m = 1 + (int32_t)(rng() % 12);
        int32_t d = 1 + (int32_t)(rng() % 28);
        // The first round takes the first Gregorian day instead of a random one. chrono counts it
        // as -141427, and 2440588 - 141427 = 2299161, the number the element table expects for "J"
        // on an adjusted gap date.
        if (i == 0) {
            y = 1582;
            m = 10;
            d = 15;
        }
        int64_t days = sys_days(year_month_day(year(y), month((unsigned)m), day((unsigned)d)))
                           .time_since_epoch()
                           .count();
        ASSERT_EQ(xqtime_calc_JDI(y, m, d, 0), days + unix_jd) << y << "-" << m << "-" << d;
        char text[16];
        // The text form is checked against the same sum, so both routines must agree with chrono
        // and with each other.
        dfm_dt2JDI(text, y, m, d, 0);
        ASSERT_EQ(std::string(text), std::to_string(days + unix_jd));
    }
}

TEST(ToCharModel, SpelledJulianDayGroups)
{
    init_once();
    using namespace std::chrono;
    struct Case {
        int64_t jd;
        const char* words;
    };
    // Numbers with empty groups. 3000123 has no thousands, so the word THOUSAND must not appear;
    // 3100000 and 2460000 stop right after it; 3000100 ends with HUNDRED and has no tail.
    const Case cases[] = {
        {3000123, "THREE MILLION ONE HUNDRED TWENTY-THREE"},
        {3000100, "THREE MILLION ONE HUNDRED"},
        {3100000, "THREE MILLION ONE HUNDRED THOUSAND"},
        {2460000, "TWO MILLION FOUR HUNDRED SIXTY THOUSAND"},
    };
    for (const auto& c : cases) {
        // Turns the day number back into a date for the value: 2460000 - 2440588 = 19412 days
        // after 1970-01-01 is 2023-02-24.
        year_month_day ymd{sys_days{days{c.jd - 2440588}}};
        xqtime v = V((int)ymd.year(), (int)(unsigned)ymd.month(), (int)(unsigned)ymd.day());
        // The expected text stays empty because to_char() doesn't look at it; the words are
        // compared below.
        ModelCase mc{"JSP", v, 0, ""};
        int rc;
        EXPECT_EQ(to_char(mc, &rc), c.words);
        EXPECT_EQ(rc, 0);
    }
}

TEST(ToCharModel, GapDatesHaveNoJulianDay)
{
    init_once();
    // Zero means that the date has no day number. The "J" row for the same date in the element
    // table gets 2299161 only because that path moves the date to 1582-10-15 first.
    EXPECT_EQ(xqtime_calc_JDI(1582, 10, 7, 0), 0);
    char buf[16] = "x";
    // Starts behind the "x", so an unchanged position shows that no words were added.
    uint32_t pos = 1;
    xqtime_jsp_to_str(nullptr, 1582, 10, 7, DFM_JSP_UPPER, buf, &pos);
    EXPECT_EQ(pos, 1u);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATE);
    Heap heap = make_heap();
    dfm* m = nullptr;
    ASSERT_EQ(parse_date_fmt_with_len(nullptr, "J JSP", 5, heap.get(), -1, '.', 0, 1, &m), 0);
    xqtime gap = V(1582, 10, 7);
    char out[DFM_OUT_MAX];
    ASSERT_EQ(dfm_char_get_without_adjust(nullptr, &info, &gap, m, out), 0);
    // J writes seven zeros and JSP nothing. The space at the end is the separator of the model.
    EXPECT_STREQ(out, "0000000 ");
}

TEST(ToCharModel, OutputLength)
{
    init_once();
    struct Case {
        const char* fmt;
        uint32_t lang, charset;
        int32_t prec;
        int rc;
        uint32_t len;
    };
    // The figure is an upper bound per element, summed with the separators: DAY counts 10 whatever
    // the weekday, FF counts 9 without a precision, and "YEAR JSP" is 35 + 1 + 78 = 114. In DL the
    // three date marks take 2 bytes each in character set 0 and 3 in set 1, which gives 25 and 28.
    // A model that cannot be used reports length 0.
    const Case cases[] = {
        {"YYYY-MM-DD", 1, 0, -1, 0, 10},
        {"DAY", 1, 0, -1, 0, 10},
        {"\"at \"HH24", 1, 0, -1, 0, 5},
        {"FF", 1, 0, 3, 0, 3},
        {"FF", 1, 0, 0, 0, 0},
        {"FF", 1, 0, -1, 0, 9},
        {"YEAR JSP", 1, 0, -1, 0, 35 + 1 + 78},
        {"DL", 1, 0, -1, 0, 4 + 2 + 2 + 2 + 2 + 2 + 1 + 10},
        {"DL", 1, 1, -1, 0, 4 + 3 + 2 + 3 + 2 + 3 + 1 + 10},
        {"W1", 1, 0, -1, -6127, 0},
        {"Z", 1, 0, -1, -6127, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        // A seed that matches no row, so the failing rows pass only if the length is really set to
        // 0.
        uint32_t len = 77;
        EXPECT_EQ(dfm_char_get_len(nullptr, c.lang, c.charset, c.prec, '.', c.fmt, &len), c.rc);
        EXPECT_EQ(len, c.len);
    }
}

/* Random models of to_char elements and separators, random values, languages and
 * character sets: the length figure always covers the written text. */
TEST(ToCharModel, LengthBoundsEveryOutput)
{
    init_once();
    static const char* const elems[] = {
        "AD",   "A.D.",  "BC",   "B.C.", "CC",    "SCC",  "D",    "DAY",   "DD",   "DDD",
        "DY",   "FF1",   "FF9",  "FF",   "HH",    "HH24", "HH12", "IW",    "I",    "IY",
        "IYY",  "IYYY",  "MI",   "MM",   "MONTH", "MON",  "AM",   "A.M.",  "PM",   "P.M.",
        "Q",    "RR",    "RRRR", "SS",   "SSSSS", "WW",   "W",    "Y,YYY", "YEAR", "SYEAR",
        "YYYY", "SYYYY", "YYY",  "YY",   "Y",     "DS",   "DL",   "TZH",   "TZM",  "DDTH",
        "FM",   "J",     "jsp",  "Jsp",  "JSP",   "MS",
    };
    static const char* const seps[] = {"-", " ", "/", ":", ".", ", ", "\"x\"", "  ", ";"};
    const uint32_t langs[] = {0, 1, 3};
    const uint32_t sets[] = {0, 1, 2, 1000};
    // The fixed seed repeats the same models and values in each run, so a failure can be
    // reproduced.
    std::mt19937 rng(4848);
    xqtime_info info;
    // This type has date, time, fraction and zone, so each element in the list finds its field and
    // no draw is refused for its type.
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME2_TZ);
    for (int i = 0; i < 3000; i++) {
        std::string fmt;
        while (true) {
            std::string next =
                std::string(elems[rng() % std::size(elems)]) + seps[rng() % std::size(seps)];
            // Pieces are added until the next would pass the length limit for model text, so the
            // models are close to the longest allowed and press hardest on the output buffer.
            if (fmt.size() + next.size() > DFM_TEXT_MAX) {
                break;
            }
            fmt += next;
        }
        int32_t y = -4712 + (int32_t)(rng() % 14712);
        // Year 0 fails with -6132 once the model contains AD or BC, as the element table shows, so
        // it is replaced.
        if (y == 0) {
            y = 1;
        }
        // The zone draw gives -779 to 820, inside the accepted range of -779 to 840.
        xqtime v = V(y, 1 + (int32_t)(rng() % 12), 1 + (int32_t)(rng() % 28), (int32_t)(rng() % 24),
                     (int32_t)(rng() % 60), (int32_t)(rng() % 60), (int32_t)(rng() % 1000000000),
                     (int32_t)(rng() % 1600) - 779);
        uint32_t lang = langs[rng() % 3], cs = sets[rng() % 4];
        // From -1, no precision given, to 9.
        int32_t prec = (int32_t)(rng() % 11) - 1;
        uint32_t len = 0;
        ASSERT_EQ(dfm_char_get_len(nullptr, lang, cs, prec, '.', fmt.c_str(), &len), 0) << fmt;
        char buf[DFM_OUT_MAX];
        ASSERT_EQ(date_to_char(nullptr, &info, lang, cs, &v, fmt.c_str(), prec, 1, buf), 0) << fmt;
        // A bound and not an equality: "FRIDAY" uses 6 of the 10 bytes counted for DAY.
        ASSERT_LE(strlen(buf), len) << fmt << " -> " << buf;
    }
}

}  // namespace
