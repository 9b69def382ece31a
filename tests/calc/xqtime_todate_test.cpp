/* Text to date-time through a format model: fast shapes, the general element
 * loop, separator rules of the modes, year rules, fractions, zones, the entries
 * over model text, and round trips through to_char. */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "calc/xqtime_todate_priv.h"
#include "xqtime3_test_util.h"

using namespace xqt3_test;
using xqt_test::ModeGuard;

namespace {

// Most conversions here are table rows of model, input, options, expected code and expected
// fields. run() parses the model and converts the input under the mode of the row, and check()
// compares the outcome. The year look-ahead functions, the entries that return a packed value and
// the round trips are called directly instead, because they need a parsed model or an xqtime_info
// of their own.
constexpr int kOra = CALC_MODE_ORACLE;
constexpr int kMy = CALC_MODE_MYSQL;
constexpr int kPg = CALC_MODE_PG;
constexpr int kMs = CALC_MODE_MSSQL;

// The defaults describe TO_DATE to a DATE in Oracle mode; a row states only what differs from
// that.
struct Opts {
    int32_t mode = kOra;
    int16_t fun = DFM_FUN_TO_DATE;
    int32_t dtype = XQ_TYPE_DATE;
    // Selects special handling for some callers. The tables show 2 completing short years around
    // 1970 in PostgreSQL mode, and 3 doing so for a two-digit YYYY in Oracle mode.
    uint8_t op_inv = 1;
    int16_t op_arg = -1;
    // When set, a date-only model refuses a time behind the date with -6183 instead of checking
    // and dropping it.
    int32_t fast_restrict = 0;
    // When set, an extra fraction is refused, and so is hour 00 under HH12.
    int32_t strict = 0;
    int32_t prec = 9;
};

struct Result {
    // Kept apart from rc, so that a model that fails to parse is not taken for an input that fails
    // to convert.
    int parse_rc = 0;
    int rc = 0;
    int32_t f[7] = {0, 0, 0, 0, 0, 0, 0};
    int16_t tz = XQTIME_NO_ZONE;
    // The shape number the parser gave the model, or -1 when it goes through the general element
    // loop.
    int16_t fast = -1;
};

xqtime_info
make_info(const Opts& o)
{
    xqtime_info info;
    xqtime_info_set(nullptr, &info, o.dtype);
    // The conversion reads its mode from the info, so it is set here in addition to the process
    // mode that run() sets for parsing.
    info.comp_mode = o.mode;
    info.fast_restrict = o.fast_restrict;
    info.strict_flag = o.strict;
    info.op_inv = o.op_inv;
    info.op_inv_arg = o.op_arg;
    info.tz = XQTIME_NO_ZONE;
    return info;
}

Result
run(const std::string& model, const std::string& input, const Opts& o = Opts())
{
    // Has to be in place before the model is parsed: the parser chooses the fast shape by mode,
    // and the same text gets shape 9 in Oracle mode and none in SQL Server mode.
    ModeGuard g(o.mode);
    Parsed p = parse(model, o.fun, DFM_MODEL_NLS, o.prec);
    Result r;
    r.parse_rc = p.rc;
    // Without a parsed model there is nothing to convert, so rc stays 0 and only parse_rc tells of
    // the failure.
    if (p.rc != 0) {
        return r;
    }
    r.fast = p.model->fast_kind;
    xqtime_info info = make_info(o);
    // Types with a zone start from +08:00, so a test can tell a zone read from the text from the
    // one that was given.
    if (o.dtype == XQ_TYPE_DATETIME_TZ || o.dtype == XQ_TYPE_TIME_TZ) {
        info.tz = 480;
    }
    // Goes in as the zone to use when the text has none and comes back as the zone of the result.
    r.tz = info.tz;
    r.rc = char_to_date_simple_low(nullptr, input.data(), (uint32_t)input.size(), p.model, &info,
                                   r.f, &r.tz);
    return r;
}

// Sets the three options that vary most; callers change further fields on the returned copy.
Opts
with(int32_t mode, int16_t fun = DFM_FUN_TO_DATE, int32_t dtype = XQ_TYPE_DATE)
{
    Opts o;
    o.mode = mode;
    o.fun = fun;
    o.dtype = dtype;
    return o;
}

Opts
ts(int32_t mode = kOra)
{
    return with(mode, DFM_FUN_TIMESTAMP, XQ_TYPE_DATETIME);
}

struct Case {
    const char* model;
    const char* input;
    Opts o;
    int rc;
    std::vector<int32_t> fields; /* year..fraction; compared as far as given */
};

void
check(const Case& c)
{
    SCOPED_TRACE(std::string(c.model) + " <- '" + c.input + "' mode " + std::to_string(c.o.mode) +
                 " fun " + std::to_string(c.o.fun));
    Result r = run(c.model, c.input, c.o);
    // ASSERT leaves only this function, so the table loop in the caller goes on with its next row.
    ASSERT_EQ(r.parse_rc, 0);
    ASSERT_EQ(r.rc, c.rc);
    // Rows that expect an error list no fields, so for them only the code counts.
    for (size_t i = 0; i < c.fields.size(); i++) {
        EXPECT_EQ(r.f[i], c.fields[i]) << "field " << i;
    }
}

Opts
restrict_fast()
{
    Opts o;
    o.fast_restrict = 1;
    return o;
}

Opts
strict_ts()
{
    Opts o = ts();
    o.strict = 1;
    return o;
}

TEST(ToDateFast, ShapesAndLenientTime)
{
    // A time behind a date-only model is validated and then dropped: "10:20:30" leaves the time
    // fields at zero, 25:00:00 gives -6135 and 10:61:00 gives -6136. In the other direction a
    // model with a time accepts text that ends early, so "2024-01-15 10" has minute and second 0,
    // unless FX asks for the exact form. Without separators the digits are taken by element width:
    // "01022024" under DD-MM-YYYY is 01, 02 and 2024, whereas "012-2024" leaves a month of one
    // digit and fails with -6185.
    const Case cases[] = {
        {"YYYY-MM-DD", "2024-01-15", Opts(), 0, {2024, 1, 15, 0, 0, 0, 0}},
        {"YYYY-MM-DD", "2024-01-15 10:20:30", Opts(), 0, {2024, 1, 15, 0, 0, 0, 0}},
        {"YYYY-MM-DD", "2024-01-15 10:20:30", restrict_fast(), -6183, {}},
        {"YYYY-MM-DD", "2024-01-15 25:00:00", Opts(), -6135, {}},
        {"YYYY-MM-DD", "2024-01-15 10:61:00", Opts(), -6136, {}},
        {"YYYY-MM-DD", "2024-01-15 10:20:30.5", Opts(), 0, {2024, 1, 15, 0, 0, 0, 0}},
        {"YYYY-MM-DD", "2024/01.15", Opts(), 0, {2024, 1, 15}},
        {"YYYY-MM-DD", "2024-01-15xyz", Opts(), -6185, {}},
        {"DD/MM/YYYY", "15/01/2024", Opts(), 0, {2024, 1, 15}},
        {"DD-MM-YYYY", "1-2-2024", Opts(), 0, {2024, 2, 1}},
        {"DD-MM-YYYY", "01022024", Opts(), 0, {2024, 2, 1}},
        {"DD-MM-YYYY", "012-2024", Opts(), -6185, {}},
        {"MM/DD/YYYY", "12/31/1999", Opts(), 0, {1999, 12, 31}},
        {"YYYYMMDD", "20240115", Opts(), 0, {2024, 1, 15}},
        {"YYYYMMDD", "20240115", ts(), 0, {2024, 1, 15}},
        /* two digits fit, the element stays YYYY: the year is taken as written */
        {"YYYYMMDD", "240115", ts(), 0, {24, 1, 15}},
        {"YYYYMMDD", "240115", Opts(), -6186, {}},
        {"YYYY-MM-DD HH24:MI:SS", "2024-01-15 10:20:30", ts(), 0, {2024, 1, 15, 10, 20, 30, 0}},
        {"YYYY-MM-DD HH24:MI:SS",
         "2024-01-15 10:20:30.123456",
         ts(),
         0,
         {2024, 1, 15, 10, 20, 30, 0}},
        {"YYYY-MM-DD HH24:MI:SS", "2024-01-15 10:20:30.123456", strict_ts(), -6183, {}},
        {"YYYY-MM-DD HH24:MI:SS", "2024-01-15 10", ts(), 0, {2024, 1, 15, 10, 0, 0, 0}},
        {"YYYY-MM-DD HH24:MI:SS", "2024-01-15 24:00:00", ts(), -6135, {}},
        {"YYYY-MM-DD HH12:MI:SS", "2024-01-15 13:00:00", ts(), -6168, {}},
        {"YYYY-MM-DD HH24:MI:SS.FF3", "2024-01-15 10:20:30.12345", ts(), -6183, {}},
        {"YYYY-MM-DD HH24:MI:SS.FF3",
         "2024-01-15 10:20:30.123",
         ts(),
         0,
         {2024, 1, 15, 10, 20, 30, 123000000}},
        {"YYYY-MM-DD HH24:MI:SS.FF3", "2024-01-15 10:20:30", ts(), 0, {2024, 1, 15, 10, 20, 30, 0}},
        {"HH24:MI:SS", "10", with(kOra, DFM_FUN_TIME, XQ_TYPE_TIME), 0, {-1, -1, 1, 10, 0, 0}},
        {"FXHH24:MI:SS", "10", with(kOra, DFM_FUN_TIME, XQ_TYPE_TIME), -6184, {}},
        {"SS:MI:HH24",
         "30:20:10",
         with(kOra, DFM_FUN_TIME, XQ_TYPE_TIME),
         0,
         {-1, -1, 1, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        // A copy, because the rows are const and the placeholders below have to be filled in.
        Case k = c;
        // A first field of -1 marks a row for a time without a date. The expected year and month
        // come from the clock, and the day is the 1 written in the row.
        if (k.fields.size() >= 2 && k.fields[0] == -1) {
            /* default date: the current year and month */
            xqtime now = xqtime_now(nullptr, 0);
            k.fields[0] = xqtime_get_year(&now);
            k.fields[1] = xqtime_get_month(&now);
        }
        check(k);
    }
}

TEST(ToDateFast, KindsAreRecognised)
{
    // Pins the shape numbers, so that a change in the parser cannot silently send these models to
    // the general loop, where the rows above might still pass. The last model, a date with only
    // the hour, has no fast shape; the next test uses it to reach the general loop.
    EXPECT_EQ(run("YYYY-MM-DD", "2024-01-15").fast, 1);
    EXPECT_EQ(run("DD/MM/YYYY", "15/01/2024").fast, 5);
    EXPECT_EQ(run("YYYYMMDD", "20240115").fast, 11);
    EXPECT_EQ(run("YYYY-MM-DD HH24:MI:SS", "2024-01-15 10:20:30", ts()).fast, 9);
    EXPECT_EQ(run("YYYY-MM-DD HH24:MI:SS.FF3", "2024-01-15 10:20:30", ts()).fast, 10);
    EXPECT_EQ(run("DD.MM.YYYY HH24", "15.01.2024 10").fast, -1);
}

Opts
mode_only(int32_t mode)
{
    return with(mode);
}

TEST(ToDateGeneral, SeparatorsTailAndRemainingElements)
{
    Opts ts_q = ts();
    Opts my = with(kOra, DFM_FUN_MY_TO_DATE);
    // Oracle mode wants the model's own separator under FX and fails with -6130 otherwise, while
    // PostgreSQL mode takes even letters there. For MM-SYYYY the first "-" is the separator and
    // only a second one is a sign: "01-2024" is 2024 and "01--2024" is -2024; in "01 -2024" the
    // space already stands for the separator, so the "-" is the sign. Unread text such as "10x" is
    // an error in Oracle mode, except for spaces, and is ignored in MySQL and PostgreSQL mode. A
    // missing hour becomes 0, but a missing day behind a separator fails with -6184.
    const Case cases[] = {
        {"FXYYYY-MM-DD", "2024/01/15", Opts(), -6130, {}},
        {"FXYYYY-MM-DD", "2024-01-15", Opts(), 0, {2024, 1, 15}},
        {"YYYY\"-\"MM", "2024/01", ts_q, -6130, {}},
        {"YYYY\"-\"MM", "2024-01", ts_q, 0, {2024, 1, 1}},
        {"YYYY-MM-DD\"T\"HH24", "2024-01-15X10", ts(kPg), 0, {2024, 1, 15, 10}},
        {"YYYY-MM-DD", "2024 - 01 - 15", my, 0, {2024, 1, 15}},
        {"YYYY-MM-DD", "2024/01/15", my, -6130, {}},
        {"HH24:MI:SS.FF YYYY", "10:20:30 2024", ts(), 0, {2024, -1, -1, 10, 20, 30, 0}},
        {"HH24:MI:SS.FF YYYY", "10:20:30.5 2024", ts(), 0, {2024, -1, -1, 10, 20, 30, 500000000}},
        {"MM-SYYYY", "01-2024", Opts(), 0, {2024, 1, 1}},
        {"MM-SYYYY", "01 -2024", Opts(), 0, {-2024, 1, 1}},
        {"MM-SYYYY", "01--2024", Opts(), 0, {-2024, 1, 1}},
        {"DD.MM.YYYY HH24", "15.01.2024 10x", Opts(), -6183, {}},
        {"DD.MM.YYYY HH24", "15.01.2024 10x", mode_only(kMy), 0, {2024, 1, 15, 10}},
        {"DD.MM.YYYY HH24", "15.01.2024 10x", mode_only(kPg), 0, {2024, 1, 15, 10}},
        {"DD.MM.YYYY HH24", "15.01.2024 10   ", Opts(), 0, {2024, 1, 15, 10}},
        {"YYYY-MM-DD HH24", "2024-01-15", Opts(), 0, {2024, 1, 15, 0}},
        {"YYYY-MM-DD HH24", "2024-01", Opts(), -6184, {}},
        {"HH12:MI", "00:30", with(kOra, DFM_FUN_TIME, XQ_TYPE_TIME), 0, {-1, -1, 1, 0, 30}},
        {"YYYY-MM-DD", "2024/01/15", mode_only(kPg), 0, {2024, 1, 15}},
        {"YYYY-MM-DD", "2024  01  15", mode_only(kPg), 0, {2024, 1, 15}},
        {"FXYYYY-MM-DD", "2024x01y15", mode_only(kPg), 0, {2024, 1, 15}},
        {"YYYY-MM-DD", "2024-01-15", mode_only(kMs), 0, {2024, 1, 15}},
        {"YYYY-MM-DD", "2024-001-15", mode_only(kMs), -6185, {}},
        {"YYYYMMDD", "2024115", mode_only(kMs), 0, {2024, 11, 5}},
    };
    for (const Case& c : cases) {
        Case k = c;
        xqtime now = xqtime_now(nullptr, 0);
        // What a date element missing from the model stands for: this year, this month, day 1.
        // Each -1 among the first three fields is replaced by the value at its own index, so {
        // 2024, -1, -1 } expects the current month and day 1.
        int32_t defaults[3] = {xqtime_get_year(&now), xqtime_get_month(&now), 1};
        for (size_t i = 0; i < k.fields.size() && i < 3; i++) {
            if (k.fields[i] == -1) {
                k.fields[i] = defaults[i];
            }
        }
        check(k);
    }
    // The table above accepts "00:30" under HH12 as hour 0. With the strict flag the same text is
    // refused.
    Opts strict_time = with(kOra, DFM_FUN_TIME, XQ_TYPE_TIME);
    strict_time.strict = 1;
    EXPECT_EQ(run("HH12:MI", "00:30", strict_time).rc, -6168);
}

Opts
op(int32_t mode, uint8_t op_inv, int16_t fun = DFM_FUN_TO_DATE)
{
    // Options for the special callers; the argument is 1 in each row that uses them.
    Opts o = with(mode, fun);
    o.op_inv = op_inv;
    o.op_arg = 1;
    return o;
}

TEST(ToDateGeneral, YearRules)
{
    xqtime now = xqtime_now(nullptr, 0);
    int32_t cy = xqtime_get_year(&now);
    // Short years are completed from today's year, so the expected values are computed and not
    // written down: in 2024 this is 2000, and "99" under YY becomes 2099, not 1999.
    int32_t century = cy / 100 * 100;
    // Uses the library's own RR rule, so these rows prove that the conversion applies it to the
    // right inputs; they don't test the rule itself.
    auto rr = [&](int32_t v) {
        int32_t y = v;
        dfm_year_convert_for_rr(cy, &y);
        return y;
    };
    // The number of digits read decides as much as the element does: "099" under RR is completed
    // like 99, but "0099" is the year 99. YY, YYY and Y replace the last digits of the current
    // year, so "5" under Y gives 2025 in 2024. PostgreSQL mode with op_inv 2 has fixed borders
    // instead: 69 is 2069 and 70 is 1970, 519 is 2519 and 520 is 1520. BC negates the year. FX
    // with SYYYY demands a sign, and takes "+" for DATE but not for a timestamp.
    const Case cases[] = {
        {"RR-MM-DD", "49-01-01", Opts(), 0, {rr(49)}},
        {"RR-MM-DD", "50-01-01", Opts(), 0, {rr(50)}},
        {"RR-MM-DD", "099-01-01", Opts(), 0, {rr(99)}},
        {"RR-MM-DD", "0099-01-01", Opts(), 0, {99}},
        {"RRRR-MM-DD", "24-01-01", Opts(), 0, {rr(24)}},
        {"RRMMDD", "490115", Opts(), 0, {rr(49), 1, 15}},
        {"RRRR-MM-DD", "1999-01-01", Opts(), 0, {1999}},
        {"YY-MM-DD", "24-01-01", Opts(), 0, {century + 24}},
        {"YY-MM-DD", "99-01-01", Opts(), 0, {century + 99}},
        {"Y-MM-DD", "5-01-01", Opts(), 0, {cy / 10 * 10 + 5}},
        {"YYY-MM-DD", "999-01-01", Opts(), 0, {cy / 1000 * 1000 + 999}},
        {"YY-MM-DD", "69-01-01", op(kPg, 2), 0, {2069}},
        {"YY-MM-DD", "70-01-01", op(kPg, 2), 0, {1970}},
        {"YYY-MM-DD", "519-01-01", op(kPg, 2), 0, {2519}},
        {"YYY-MM-DD", "520-01-01", op(kPg, 2), 0, {1520}},
        {"MM-DD", "03-04", op(kPg, 2), 0, {-1, 3, 4}},
        {"YYYY-MM-DD", "24-01-01", op(kOra, 3), 0, {2024}},
        {"YYYY-MM-DD", "70-01-01", op(kOra, 3), 0, {1970}},
        {"YYYY-MM-DD", "000-01-01", op(kOra, 3), -6132, {}},
        {"YYYY-MM-DD HH24", "0-01-01 10", Opts(), -6132, {}},
        {"YYYY-MM-DD HH24", "0-01-01 10", mode_only(kMy), 0, {0}},
        {"Y,YYY-MM-DD", "2,024-01-01", Opts(), 0, {2024}},
        {"Y,YYY-MM-DD", "2,,024-01-01", Opts(), -6130, {}},
        {"Y,YYY-MM-DD", "20245-01-01", Opts(), -6130, {}},
        {"YYYY-MM-DD AD", "2024-01-01 BC", Opts(), 0, {-2024}},
        {"YYYY-MM-DD AD", "2024-01-01 AD", Opts(), 0, {2024}},
        {"FXSYYYY-MM-DD", "2024-01-15", Opts(), -6130, {}},
        {"FXSYYYY-MM-DD", "+2024-01-15", Opts(), 0, {2024, 1, 15}},
        {"FXSYYYY-MM-DD", "+2024-01-15", ts(), -6130, {}},
    };
    for (const Case& c : cases) {
        // No placeholders are filled in here, unlike in the two tables before. The -1 in the
        // "MM-DD" row is compared as it stands: with op_inv 2 in PostgreSQL mode a missing year is
        // left at -1.
        check(c);
    }
}

/* The year look-ahead of mode 2: how many elements it spans, what fits, and the
 * results it leads to. */
TEST(ToDateYearWidth, ElementsSpanned)
{
    struct SpanCase {
        const char* model;
        int16_t fun;
        int32_t mode;
        // Stand for elements in front of the year that have already supplied the month or the day.
        bool month_set, day_set;
        // Counts the year element itself, so 1 means that nothing behind it is looked at.
        int32_t span;
    };
    // The walk goes on over elements that are still open and stops at one whose value is known.
    // For YYYY-MM-DD it spans 3; a known day cuts it to 2, and a known month to 1, because the
    // month comes first. A quoted separator stops it too, right behind the year in YYYY"-"MM. For
    // the YY model with HH24:MI a timestamp counts all 5 elements, while DATE in Oracle mode ends
    // after the day with 3.
    const SpanCase cases[] = {
        {"YYYY-MM-DD", DFM_FUN_TIMESTAMP, kOra, false, false, 3},
        {"YYYY-MM-DD", DFM_FUN_TIMESTAMP, kOra, true, false, 1},
        {"YYYY-MM-DD", DFM_FUN_TIMESTAMP, kOra, false, true, 2},
        {"YYYY-MM-DD", DFM_FUN_TIMESTAMP, kOra, true, true, 1},
        {"YYYY-DD-MM", DFM_FUN_TIMESTAMP, kOra, true, false, 2},
        {"YYYY-MM\"x\"DD", DFM_FUN_TIMESTAMP, kOra, false, false, 2},
        {"YYYY\"-\"MM-DD", DFM_FUN_TIMESTAMP, kOra, false, false, 1},
        {"YYYY HH24", DFM_FUN_TIMESTAMP, kOra, false, false, 1},
        {"YYYY", DFM_FUN_TIMESTAMP, kOra, false, false, 1},
        /* YY: the run of digit elements, cut at the pair point for DATE in mode 2 */
        {"YYMMDD HH24:MI", DFM_FUN_TO_DATE, kOra, false, false, 3},
        {"YYMMDD HH24:MI", DFM_FUN_TIMESTAMP, kOra, false, false, 5},
        {"YYMMDD HH24:MI", DFM_FUN_TO_DATE, kPg, false, false, 5},
        {"YYMMDD HH24:MI", DFM_FUN_TO_DATE, kOra, true, true, 1},
        {"YYMM-DD HH24", DFM_FUN_TO_DATE, kOra, false, false, 3},
        {"YYMM-DD HH24", DFM_FUN_TO_DATE, kOra, false, true, 2},
        {"YYMMDD-HH24", DFM_FUN_TO_DATE, kOra, false, false, 3},
        {"YYMMDDHH24", DFM_FUN_TO_DATE, kOra, false, false, 4},
        {"YYMM\"x\"DDHH24", DFM_FUN_TIMESTAMP, kOra, false, false, 2},
        {"YY\"/\"MM-DD", DFM_FUN_TO_DATE, kOra, false, false, 1},
        {"YY\"9\"MM-DD", DFM_FUN_TIMESTAMP, kOra, false, false, 3},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " fun " + std::to_string(c.fun) + " mode " +
                     std::to_string(c.mode) + " set " + std::to_string(c.month_set) +
                     std::to_string(c.day_set));
        Parsed p = parse(c.model, c.fun);
        ASSERT_EQ(p.rc, 0);
        Opts o = with(c.mode, c.fun);
        xqtime_info info = make_info(o);
        dfm_date_fields f;
        // Everything but the two flags must read as not yet found.
        memset(&f, 0, sizeof f);
        f.month_set = c.month_set;
        f.day_set = c.day_set;
        const dfm_node* n = p.node(0);
        // The year has to be the first element of each model in the table. The YYYY function
        // receives neither the info nor the model, so the mode of a row matters only for YY.
        int32_t span = n->code == DFM_YYYY
                           ? dfm_get_yyyy_max_len_not_fast_n_node(n, &f)
                           : dfm_get_yy_max_len_not_fast_n_node(&info, p.model, n, &f);
        EXPECT_EQ(span, c.span);
    }
}

TEST(ToDateYearWidth, WhatFits)
{
    struct FitCase {
        const char* model;
        const char* input;
        // Largest width tried for the year, and the number of elements, year included, that have
        // to find room in the input.
        int32_t digits;
        int32_t count;
        int fits;
        int32_t width;
        int16_t fun = DFM_FUN_TIMESTAMP;
    };
    // Cutting "240115" for YYYYMMDD with a width of 4 gives 2401 and 15 and leaves nothing for the
    // day, so it does not fit; with 2 it gives 24, 01 and 15. The width is only an upper limit:
    // "24-01-15" stops at the separator, fits, and reports 2. The last element may be short, so
    // "2024115" is read as 2024, 11 and 5.
    const FitCase cases[] = {
        {"YYYYMMDD", "240115", 4, 3, 0, 4},
        {"YYYYMMDD", "240115", 2, 3, 1, 2},
        {"YYYYMMDD", "240115  ", 2, 3, 1, 2},
        /* two digits leave text behind the last element: the tail refuses it */
        {"YYYYMMDD", "240115x", 2, 3, 0, 2},
        {"YYYYMMDD HH24", "240115 x", 2, 3, 1, 2},
        {"YYYY-MM-DD", "24-01-15", 4, 3, 1, 2},
        /* the month's run took the quoted separator's leading digit back */
        {"YYYYMM\"0\"DD", "20241015", 4, 2, 1, 4},
        /* as many digits to give back as the run holds: refused */
        {"YYYYMM\"00\"DD", "202410015", 4, 2, 0, 4},
        {"YYYYMM\"0\"DD", "20241115", 4, 2, 0, 4},
        {"YYYYMM\"0\"DD", "20240115", 4, 2, 0, 4},
        /* the separator in front of the month was not found, so the month needs
         * both its digits; where it was found, a short month stands */
        {"YYYY-MM-DD", "241-15", 2, 3, 0, 2},
        {"YYYY-MM-DD", "24-1-15", 2, 3, 1, 2},
        {"YYYYMMDD", "2024115", 4, 3, 1, 4},
        /* YY of three digits: refused where another element follows, except for
         * DATE, which refuses it only behind a quoted separator with a digit */
        {"YY-MM-DD", "202-01-15", 4, 3, 0, 3},
        {"YY-MM-DD", "202-01-15", 4, 3, 1, 3, DFM_FUN_TO_DATE},
        /* an element without a natural width ends the walk short: no fit */
        {"YYYY-DD-MON", "24-15-JAN", 2, 3, 0, 2},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " <- '" + c.input + "' digits " +
                     std::to_string(c.digits));
        Parsed p = parse(c.model, c.fun);
        ASSERT_EQ(p.rc, 0);
        xqtime_info info = make_info(ts());
        xqtime_parse_info pi;
        xqtime_parse_info_init(&pi, p.model);
        // The look-ahead starts from the current element of the record, which must be the year.
        xqtime_parse_info_set_dfm_node(&pi, p.node(0));
        int32_t w = 0;
        EXPECT_EQ(dfm_parse_str_for_year_max_len(nullptr, &info, &pi, c.digits, c.input,
                                                 (uint32_t)strlen(c.input), 0, c.count, &w),
                  c.fits);
        // The width is compared only for a fit; in the other rows the last number is not checked.
        if (c.fits) {
            EXPECT_EQ(w, c.width);
        }
        EXPECT_EQ(pi.n_split, 0); /* the caller's record is left alone */
    }
}

TEST(ToDateYearWidth, Conversions)
{
    xqtime now = xqtime_now(nullptr, 0);
    int32_t century = xqtime_get_year(&now) / 100 * 100;
    // A kind with time zone, set against ts() in the rows below: from the same "240115" one
    // completes the year with the century and the other keeps 24.
    Opts tz = with(kOra, DFM_FUN_TIMESTAMP_TZ, XQ_TYPE_DATETIME_TZ);
    const Case cases[] = {
        /* with time zone a YYYY read with two digits and no separator behind it
         * becomes YY and is completed by the current century */
        {"YYYYMMDD", "240115", tz, 0, {century + 24, 1, 15}},
        {"YYYYMMDD HH24", "240115", tz, 0, {century + 24, 1, 15, 0}},
        {"YYYYMMDD HH24", "240115", ts(), 0, {24, 1, 15, 0}},
        {"YYYYMMDD", "20240115", tz, 0, {2024, 1, 15}},
        {"YYYY-MM-DD", "24-01-15", tz, 0, {24, 1, 15}},
        /* DATE: the pair point lets YY take four digits with the time left out */
        {"YYMMDD HH24:MI", "20240115", Opts(), 0, {2024, 1, 15, 0, 0}},
        {"YYMMDD HH24:MI", "20240115 10:30", Opts(), 0, {2024, 1, 15, 10, 30}},
        {"MM-DD YYHH24", "01-15 2024", Opts(), 0, {2024, 1, 15, 0}},
        /* month and day known: the year spans itself alone and takes all four */
        {"MM-DD YYHH24", "01-15 2410", Opts(), 0, {2410, 1, 15, 0}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(ToDateGeneral, LongDateUsesTheCharacterSetMarks)
{
    // Parsed here only to learn the character set of the model, so that the inputs can be built
    // with the marks that belong to it.
    Parsed p = parse("DL", DFM_FUN_TO_DATE);
    ASSERT_EQ(p.rc, 0);
    const dfm_local_chars* own = xqtime_get_global_dtfmt_chars(p.model->charset);
    // Marks from a character set that the model does not use. They look right to a reader, but
    // their bytes differ.
    const dfm_local_chars* other = xqtime_get_global_dtfmt_chars(
        p.model->charset == DFM_CS_UTF8 ? DFM_CS_GB18030 : DFM_CS_UTF8);
    auto dl = [](const dfm_local_chars* lc, const std::string& day) {
        return std::string("2024") + lc->suffix[0] + "01" + lc->suffix[1] + "15" + lc->suffix[2] +
               day;
    };
    // Year and month marks match and only the day mark is foreign, so this input fails only if the
    // third mark is compared as well.
    std::string wrong_day = std::string("2024") + own->suffix[0] + "01" + own->suffix[1] + "15" +
                            other->suffix[2] + " MONDAY";
    const std::string inputs[] = {dl(own, " MONDAY"),  dl(own, "MONDAY"),    dl(own, " "),
                                  dl(own, " MOONDAY"), dl(other, " MONDAY"), wrong_day,
                                  "2024-01-15 MONDAY"};
    // Runs parallel to the inputs, and its length drives the loop, so both arrays must grow
    // together. The space before the weekday is optional; a space with no weekday gives -6184, a
    // misspelled weekday -6145, and a foreign or plain separator -6130.
    const int codes[] = {0, 0, -6184, -6145, -6130, -6130, -6130};
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; i++) {
        SCOPED_TRACE(i);
        Result r = run("DL", inputs[i]);
        ASSERT_EQ(r.rc, codes[i]);
        // The fields are looked at only for inputs that convert.
        if (codes[i] == 0) {
            EXPECT_EQ(r.f[0], 2024);
            EXPECT_EQ(r.f[1], 1);
            EXPECT_EQ(r.f[2], 15);
        }
    }
}

TEST(ToDateGeneral, ClockDayOfYearAndChecks)
{
    Opts my = with(kOra, DFM_FUN_MY_TO_DATE);
    // Elements that give the same field must agree. 3661 seconds are 01:01:01, which contradicts
    // hour 02 (-6131). Day 060 is February 29 in 2024 (31 + 29) and March 1 in 2023, where 366
    // does not exist (-6174). D counts from Sunday, so Monday 2024-01-15 is 2 and not 1. On the
    // twelve-hour clock 12 AM is hour 0, 12 PM stays 12 and 07 PM is 19. The two rows for the
    // MySQL kind are refused by the conversion and not by the parser, since check() requires the
    // parse to succeed.
    const Case cases[] = {
        {"YYYY-MM-DD HH12 PM", "2024-01-01 12 PM", Opts(), 0, {2024, 1, 1, 12}},
        {"YYYY-MM-DD HH12 AM", "2024-01-01 12 AM", Opts(), 0, {2024, 1, 1, 0}},
        {"YYYY-MM-DD HH AM", "2024-01-01 07 PM", Opts(), 0, {2024, 1, 1, 19}},
        {"YYYY-MM-DD SSSSS", "2024-01-01 3661", Opts(), 0, {2024, 1, 1, 1, 1, 1}},
        {"YYYY-MM-DD HH24 SSSSS", "2024-01-01 02 3661", Opts(), -6131, {}},
        {"YYYY DDD", "2024 060", Opts(), 0, {2024, 2, 29}},
        {"YYYY DDD", "2023 060", Opts(), 0, {2023, 3, 1}},
        {"YYYY DDD", "2023 366", Opts(), -6174, {}},
        {"YYYY-MM-DD DDD", "2024-02-29 060", Opts(), 0, {2024, 2, 29}},
        {"YYYY-MM-DD DDD", "2024-02-29 061", Opts(), -6131, {}},
        {"YYYY-MM-DD D", "2024-01-15 1", Opts(), -6145, {}},
        {"YYYY-MM-DD D", "2024-01-15 2", Opts(), 0, {2024, 1, 15}},
        {"YYYY-MM-DD HH24", "2023-02-29 10", Opts(), -6131, {}},
        {"MM-DD", "01-15", my, -6118, {}},
        {"HH24 AM", "10 AM", my, -6127, {}},
        {"DS", "2024-01-15", Opts(), 0, {2024, 1, 15}},
        {"DS", "2024/01/15", Opts(), 0, {2024, 1, 15}},
        {"DD-MON-YYYY", "15-JAN-2024", Opts(), 0, {2024, 1, 15}},
        {"DD-MONTH-YYYY", "15-march-2024", Opts(), 0, {2024, 3, 15}},
        {"DD-MON-YYYY", "15-XYZ-2024", Opts(), -6186, {}},
        {"YYYY-MM-DD", "2024-13-01", Opts(), -6186, {}},
        {"YYYY-MM-DD", "2024-13-01", mode_only(kMs), -6133, {}},
        {"J", "2460325", Opts(), 0, {2024, 1, 15}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(ToDateGeneral, FractionsAndRounding)
{
    Opts pg3 = ts(kPg);
    Opts my9 = ts(kMy);
    Opts any_ff = ts();
    // No precision given: the tenth digit then fails as a separator error (-6130), where a
    // precision of 9 reports unread text (-6183).
    any_ff.prec = -1;
    // The modes treat surplus digits differently. Without a mode .12345 is cut to .123 under FF3.
    // PostgreSQL mode rounds, so .1235 becomes .124 while .1234567 stays .123. MySQL mode rounds
    // to six digits even under FF9: .9999996 becomes a full second and moves 30 to 31. Oracle mode
    // refuses them, but ".*" reads the digits and drops them.
    const Case cases[] = {
        {"YYYY-MM-DD HH24:MI:SS.FF3",
         "2024-01-15 10:20:30.12345",
         ts(CALC_MODE_NONE),
         0,
         {2024, 1, 15, 10, 20, 30, 123000000}},
        {"YYYY-MM-DD HH24:MI:SS.FF3",
         "2024-01-15 10:20:30.1234567",
         pg3,
         0,
         {2024, 1, 15, 10, 20, 30, 123000000}},
        {"YYYY-MM-DD HH24:MI:SS.FF3",
         "2024-01-15 10:20:30.1235",
         pg3,
         0,
         {2024, 1, 15, 10, 20, 30, 124000000}},
        {"YYYY-MM-DD HH24:MI:SS.FF9",
         "2024-01-15 10:20:30.9999996",
         my9,
         0,
         {2024, 1, 15, 10, 20, 31, 0}},
        {"YYYY-MM-DD HH24:MI:SS.FF", "2024-01-15 10:20:30.1234567891", any_ff, -6130, {}},
        {"YYYY-MM-DD HH24:MI:SS.FF", "2024-01-15 10:20:30.1234567891", ts(), -6183, {}},
        {"YYYY-MM-DD HH24:MI:SS.*",
         "2024-01-15 10:20:30.1234",
         ts(),
         0,
         {2024, 1, 15, 10, 20, 30, 0}},
        {"YYYY-MM-DD HH24:MI:SS.FF",
         "2024-01-15 10:20:30.25",
         ts(),
         0,
         {2024, 1, 15, 10, 20, 30, 250000000}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

Opts
tz_opts()
{
    return with(kOra, DFM_FUN_TIMESTAMP_TZ, XQ_TYPE_DATETIME_TZ);
}

TEST(ToDateGeneral, Zones)
{
    Result r = run("YYYY-MM-DD HH24 TZH:TZM", "2024-01-15 10 -05:30", tz_opts());
    ASSERT_EQ(r.rc, 0);
    // The sign covers hours and minutes: -(5 * 60 + 30).
    EXPECT_EQ(r.tz, -330);
    // 841 minutes, one more than the largest offset.
    EXPECT_EQ(run("YYYY-MM-DD HH24 TZH:TZM", "2024-01-15 10 +14:01", tz_opts()).rc, -6146);
    EXPECT_EQ(run("YYYY-MM-DD HH24 TZH", "2024-01-15 10 15", tz_opts()).rc, -6146);
    r = run("YYYY-MM-DD HH24 TZM", "2024-01-15 10 15", tz_opts());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.tz, 480 + 15 - 0); /* hours and sign of the zone given (+08:00) */
    // No zone element in the model, so the given +08:00 comes back unchanged.
    r = run("YYYY-MM-DD HH24", "2024-01-15 10", tz_opts());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.tz, 480);
    EXPECT_EQ(run("FXYYYY-MM-DD HH24 TZH", "2024-01-15 10 +05", tz_opts()).rc, -6130);
}

TEST(ToDateEntries, ParseConvertAndPush)
{
    init_once();
    xqtime v;
    // The filler keeps a value that was never written from looking like a valid result.
    memset(&v, 0x5a, sizeof v);
    ModeGuard g(kOra);
    // The array ends with a terminator, so the calls pass sizeof - 1 as the text length.
    const char in[] = "2024-01-15 10:20:30";
    ASSERT_EQ(
        char_to_date(nullptr, in, sizeof in - 1, "YYYY-MM-DD HH24:MI:SS", XQ_TYPE_DATETIME, &v), 0);
    EXPECT_EQ(xqtime_get_year(&v), 2024);
    EXPECT_EQ(xqtime_get_hour(&v), 10);
    EXPECT_EQ(xqtime_get_sec(&v), 30);

    xqtime w;
    memset(&w, 0x5a, sizeof w);
    // Snapshot of the filler, to prove that failing calls leave the output alone.
    xqtime keep = w;
    // The quote is never closed, so the model itself is refused. The next call has a good model
    // and fails on a day that February does not have; together they cover both stages at which the
    // entry can stop.
    EXPECT_EQ(char_to_date(nullptr, in, sizeof in - 1, "YYYY-MM-DD \"", XQ_TYPE_DATE, &w), -6127);
    EXPECT_EQ(char_to_date(nullptr, "2024-02-30", 10, "YYYY-MM-DD", XQ_TYPE_DATE, &w), -6134);
    EXPECT_EQ(memcmp(&w, &keep, sizeof w), 0);

    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME_TZ);
    // A zone other than that of the text, so the two calls below show which one each of them
    // stores.
    info.tz = 60;
    const char fmt[] = "YYYY-MM-DD HH24:MI TZH:TZM";
    const char tin[] = "2024-01-15 10:20 +05:30";
    // The last argument before the output packs two values: the decimal point character in the low
    // byte and the model kind above it.
    ASSERT_EQ(char_to_datetime_tz_with_alen(nullptr, DFM_LANG_EN, DFM_CS_UTF8, tin, sizeof tin - 1,
                                            fmt, sizeof fmt - 1, &info,
                                            (uint32_t)'.' | (DFM_MODEL_SQL << 8), &v),
              0);
    // The zone in the text wins over the one in the info: 5 * 60 + 30.
    EXPECT_EQ(xqtime_get_tz(&v), 330);
    EXPECT_EQ(xqtime_get_min(&v), 20);

    Parsed p = parse("YYYY-MM-DD HH24:MI TZH:TZM", DFM_FUN_TIMESTAMP_TZ);
    ASSERT_EQ(p.rc, 0);
    // This entry reads the same text but converts the time to the zone of the info: 10:20 minus
    // 5:30 is 04:50 UTC, plus one hour is 05:50.
    ASSERT_EQ(xqtime_ltz_from_char_with_fmt(nullptr, tin, sizeof tin - 1, p.model, &info, &v, 6),
              0);
    EXPECT_EQ(xqtime_get_hour(&v), 5); /* 10:20 +05:30 is 05:50 at +01:00 */
    EXPECT_EQ(xqtime_get_min(&v), 50);

    xqtime_info dinfo;
    xqtime_info_set(nullptr, &dinfo, XQ_TYPE_DATE);
    const char din[] = "15-JAN-2024";
    const char dfmt[] = "DD-MON-YYYY";
    ASSERT_EQ(char_to_date_with_alen(nullptr, DFM_LANG_EN, DFM_CS_UTF8, din, sizeof din - 1, dfmt,
                                     sizeof dfmt - 1, &dinfo, '.', &v,
                                     DFM_KINDS(DFM_FUN_TO_DATE, DFM_MODEL_SQL)),
              0);
    EXPECT_EQ(xqtime_get_day(&v), 15);
}

TEST(ToDateEntries, FractionDroppedForTheCallerThatAsksIt)
{
    ModeGuard g(kOra);
    Parsed p = parse("YYYY-MM-DD HH24:MI:SS.FF", DFM_FUN_TIMESTAMP, DFM_MODEL_NLS, 9);
    ASSERT_EQ(p.rc, 0);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    const char in[] = "2024-01-15 10:20:30.5";
    xqtime v;
    ASSERT_EQ(char_to_date_simple_with_alen(nullptr, in, sizeof in - 1, p.model, &info, &v), 0);
    // The accessor returns nanoseconds, so .5 is 500000000.
    EXPECT_EQ(xqtime_get_msec(&v), 500000000);
    // Only the caller kind changes; model, text and info stay the same, so the lost fraction is
    // due to this setting alone.
    xqtime_info_set_op_inv(&info, 2, 1);
    ASSERT_EQ(char_to_date_simple_with_alen(nullptr, in, sizeof in - 1, p.model, &info, &v), 0);
    EXPECT_EQ(xqtime_get_msec(&v), 0);
}

/* to_char then to_date gives the value back. */
TEST(ToDateRoundTrip, InvertibleModels)
{
    init_once();
    struct Model {
        const char* text;
        int16_t fun;
        int32_t dtype;
        // Whether the model writes a fraction. For the others the value must have none, or it
        // could not come back.
        bool frac;
    };
    // Each model holds the whole date and time, which makes it invertible; the twelve-hour one
    // needs its AM for that. The last has no separators and relies on the element widths alone.
    const Model models[] = {
        {"YYYY-MM-DD HH24:MI:SS.FF9", DFM_FUN_TIMESTAMP, XQ_TYPE_DATETIME, true},
        {"DD-MON-YYYY HH12:MI:SS AM", DFM_FUN_TIMESTAMP, XQ_TYPE_DATETIME, false},
        {"YYYYMMDDHH24MISS", DFM_FUN_TIMESTAMP, XQ_TYPE_DATETIME, false},
    };
    std::mt19937 rng(7);
    for (int32_t mode : {kOra, kMy, kPg, kMs}) {
        ModeGuard g(mode);
        for (const Model& m : models) {
            // Writing and reading need separate models, since the kind is fixed when the text is
            // parsed. Both are parsed under the guard, so they follow the mode of this round.
            Parsed out = parse(m.text, DFM_FUN_TO_CHAR);
            Parsed in = parse(m.text, m.fun, DFM_MODEL_NLS, 9);
            ASSERT_EQ(out.rc, 0);
            ASSERT_EQ(in.rc, 0);
            xqtime_info info;
            xqtime_info_set(nullptr, &info, m.dtype);
            for (int i = 0; i < 40; i++) {
                // Years 1600 to 9599 lie after the calendar gap and have four digits, so neither
                // the date adjustment nor the completion of short years can change them.
                int32_t y = 1600 + (int32_t)(rng() % 8000);
                int32_t mo = 1 + (int32_t)(rng() % 12);
                int32_t d = 1 + (int32_t)(rng() % 28);
                int32_t h = (int32_t)(rng() % 24), mi = (int32_t)(rng() % 60),
                        s = (int32_t)(rng() % 60);
                // Whole microseconds only. MySQL mode rounds to six digits, so finer values would
                // not survive the trip.
                int32_t ns = m.frac ? (int32_t)(rng() % 1000) * 1000 : 0;
                xqtime v;
                ASSERT_EQ(
                    xqtime_encode_by_comp_mode(mode, &v, y, mo, d, h, mi, s, ns, XQTIME_NO_ZONE),
                    0);
                char buf[DFM_OUT_MAX];
                ASSERT_EQ(dfm_char_get(nullptr, &info, &v, out.model, buf), 0);
                xqtime back;
                SCOPED_TRACE(std::string(m.text) + " '" + buf + "' mode " + std::to_string(mode));
                ASSERT_EQ(char_to_date_simple_with_alen(nullptr, buf, (uint32_t)strlen(buf),
                                                        in.model, &info, &back),
                          0);
                // Compares the stored bytes, so the zone field, which no model here writes, must
                // come back as unzoned too.
                EXPECT_EQ(memcmp(&v, &back, XQTIME_SIZE), 0);
            }
        }
    }
}

/* The fast reader and the general path agree on exact-width input. */
TEST(ToDateRoundTrip, FastAndGeneralAgree)
{
    const char* inputs[] = {"2024-01-15 10:20:30", "1999-12-31 23:59:59", "0001-01-01 00:00:00"};
    for (const char* in : inputs) {
        Result fast = run("YYYY-MM-DD HH24:MI:SS", in, ts());
        // SQL Server mode gives this model no fast shape, so the same text goes through the
        // general loop. The shape checks below make sure that two different paths were compared;
        // without them the test could pass by running one path twice.
        Result gen = run("YYYY-MM-DD HH24:MI:SS", in, ts(kMs));
        ASSERT_EQ(fast.fast, 9);
        ASSERT_EQ(gen.fast, -1);
        ASSERT_EQ(fast.rc, 0);
        ASSERT_EQ(gen.rc, 0);
        // Covers all seven fields, the fraction included.
        EXPECT_EQ(memcmp(fast.f, gen.f, sizeof fast.f), 0) << in;
    }
}

TEST(ToDateInput, ReadsStopAtTheGivenLength)
{
    init_once();
    ModeGuard g(kOra);
    Parsed p = parse("YYYY-MM-DD HH24:MI:SS.FF", DFM_FUN_TIMESTAMP);
    ASSERT_EQ(p.rc, 0);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    const std::string full = "2024-01-15 10:20:30.123456";
    // Tries each prefix from the empty text to the full one, so the input ends once inside or
    // behind each element and separator.
    for (size_t n = 0; n <= full.size(); n++) {
        // The buffer holds exactly n bytes, so a read past the given length leaves the allocation,
        // where a memory checker can see it. With n at 0 the pointer may even be null.
        std::vector<char> exact(full.begin(), full.begin() + (long)n); /* no terminator */
        int32_t f[7];
        int16_t tz = XQTIME_NO_ZONE;
        int rc =
            char_to_date_simple_low(nullptr, exact.data(), (uint32_t)n, p.model, &info, f, &tz);
        // Short texts may convert, because a missing time is filled in, or fail with a negative
        // code. Only a positive code would be wrong, and the fields are not looked at.
        EXPECT_LE(rc, 0);
    }
}

}  // namespace
