/*
 * Parses text columns into interval columns and checks fields, NULL states and error reports.
 * Fixed cases cover plain forms such as 12-11, full INTERVAL literals with their own qualifier,
 * and malformed input; the last test writes random intervals with the date-time layer and parses
 * them back. The target qualifier word passed to the cast decides how many leading digits are
 * allowed and which unit the value is rounded to. A failing row becomes NULL and its code goes to
 * the error array; without one, the cast adds its own entry to the error stack.
 */
#include "bcast_test_util.h"

#include <random>

#include "xq/xqtime.h"

namespace {

using BcastIntervalText = BcastTest;

// Lead and frac take one hex digit each below the qualifier byte; a lead above 15 would spill into
// the qualifier.
constexpr uint16_t
qua(uint32_t q, uint32_t lead, uint32_t frac)
{
    return (uint16_t)(q << 8 | lead << 4 | frac);
}

TEST_F(BcastIntervalText, YearMonth)
{
    const uint16_t y2m = qua(IV_YEAR_TO_MONTH, 2, 0), y2 = qua(IV_YEAR, 2, 0);
    // Months run from 0 to 11, so 12-12 gives -6171, and 123 exceeds the two leading digits,
    // -6115. A literal is read by its own qualifier, then rounded to the target: 1-6 becomes 2
    // years, 1-5 becomes 1. Text made up only of white space and control characters is a zero
    // interval, not NULL.
    const struct {
        const char* text;
        uint16_t q;
        int32_t rc;
        int32_t year, month;
    } cases[] = {
        {"12-11", y2m, 0, 12, 11},
        {"12-12", y2m, -6171, 0, 0},
        {"123-1", y2m, -6115, 0, 0},
        {"-1-6", y2m, 0, -1, -6},
        {"INTERVAL '1-6' YEAR TO MONTH", y2, 0, 2, 0},
        {"INTERVAL '1-5' YEAR TO MONTH", y2, 0, 1, 0},
        {"interval -'3' year", y2m, 0, -3, 0},
        {"\t", y2m, 0, 0, 0},
        {" \a\r\n", y2, 0, 0, 0},
        {"abc", y2m, -6115, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case, since the failing ones must find exactly one entry.
        xqerr_stk_clear(&env_);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(20, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar_to_ivym(&env_, m(), src, dst, 1, 4096, 0, 0, c.q, &err, nullptr),
                  c.rc);
        EXPECT_EQ(err, c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            /* The parser pushes under its own name; the cast adds nothing. */
            ASSERT_EQ(n_pushed(), 1u);
            EXPECT_EQ(top_func(), "xq_interval_ym_from_char");
            continue;
        }
        const ivym& v = val<ivym>(dst, 0);
        EXPECT_EQ(v.year, c.year);
        EXPECT_EQ(v.month, c.month);
    }
}

TEST_F(BcastIntervalText, DayTime)
{
    const uint16_t d2s = qua(IV_DAY_TO_SECOND, 2, 6), h2m = qua(IV_HOUR_TO_MINUTE, 2, 0);
    // Hour 24, minute 60 and second 60 have a code each, and .5 is stored as 500000 millionths.
    // 5:29:30 into HOUR TO MINUTE rounds to 5:30. The qualifier in v is left 0 and not compared.
    const struct {
        const char* text;
        uint16_t q;
        int32_t rc;
        ivdt v;
    } cases[] = {
        {"-1 2:03:04", d2s, 0, {-1, -2, -3, -4, 0, 0}},
        {"1 2:03:04.5", d2s, 0, {1, 2, 3, 4, 500000, 0}},
        {"1 24:00:00", d2s, -6135, {}},
        {"1 2:60:00", d2s, -6136, {}},
        {"1 2:03:60", d2s, -6137, {}},
        {"100 1:00:00", d2s, -6115, {}},
        {"INTERVAL '5:29:30' HOUR TO SECOND", h2m, 0, {0, 5, 30, 0, 0, 0}},
        {"\t\t", h2m, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(21, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar2_to_ivdt(&env_, m(), src, dst, 1, 0, 0, 0, c.q, &err, nullptr),
                  c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        const ivdt& v = val<ivdt>(dst, 0);
        EXPECT_EQ(v.day, c.v.day);
        EXPECT_EQ(v.hour, c.v.hour);
        EXPECT_EQ(v.minute, c.v.minute);
        EXPECT_EQ(v.second, c.v.second);
        EXPECT_EQ(v.fraction, c.v.fraction);
    }
}

TEST_F(BcastIntervalText, NullsFlagsAndPush)
{
    const uint16_t q = qua(IV_DAY, 2, 0);
    // A good row, a NULL, an empty text and an unreadable one. Only the last counts as a failure,
    // and the cast still returns its code.
    bdta3_col* src = texts({"1", std::nullopt, "", "x"});
    bdta3_col* dst = column(21, 4);
    std::vector<int32_t> errs(4, 0);
    int16_t cnt = 0;
    EXPECT_EQ(bcast_char_to_ivdt(&env_, m(), src, dst, 4, 0, 0, 0, q, errs.data(), &cnt), -6115);
    EXPECT_EQ(state(dst, 0), 1);
    EXPECT_EQ(state(dst, 1), 0);
    EXPECT_EQ(state(dst, 2), 0);
    EXPECT_EQ(errs[2], 0); /* empty: NULL, no failure */
    EXPECT_EQ(errs[3], -6115);
    EXPECT_EQ(cnt, 1);
    EXPECT_EQ(dst->all_not_null, 0u);

    // The two pushes counted below start from here; the good cast in between must add none.
    xqerr_stk_clear(&env_);
    bdta3_col* ok = texts({"1", "2"});
    bdta3_col* d2 = column(21, 2);
    EXPECT_EQ(bcast_char_to_ivdt(&env_, m(), ok, d2, 2, 0, 0, 0, q, nullptr, nullptr), 0);
    EXPECT_EQ(d2->all_not_null, 1u);

    bdta3_col* bad = texts({"x"});
    bdta3_col* d3 = column(20, 1);
    // Without an error array there are two entries, the parser's and the cast's own. The top one
    // reads bcast_char_to_ivym although the varchar2 cast was called.
    EXPECT_EQ(bcast_varchar2_to_ivym(&env_, m(), bad, d3, 1, 0, 0, 0, qua(IV_YEAR, 2, 0), nullptr,
                                     nullptr),
              -6115);
    ASSERT_EQ(n_pushed(), 2u);
    EXPECT_EQ(top_func(), "bcast_char_to_ivym");
}

TEST_F(BcastIntervalText, LongTextIsRefusedUnread)
{
    bdta3_col* src = texts({std::string(40000, '1')});
    bdta3_col* dst = column(20, 1);
    int32_t err = 0;
    EXPECT_EQ(
        bcast_char_to_ivym(&env_, m(), src, dst, 1, 0, 0, 0, qua(IV_YEAR, 9, 0), &err, nullptr),
        -6115);
}

/* Random intervals of every qualifier through their literal text and back. */
TEST_F(BcastIntervalText, LiteralRoundTrip)
{
    std::mt19937 rng(110);
    // Relies on the qualifiers being consecutive, with the year-month ones first, up to IV_MONTH.
    for (uint32_t q = IV_YEAR; q <= IV_SECOND; q++) {
        SCOPED_TRACE(q);
        const bool ym = q <= IV_MONTH;
        // Only qualifiers that end in seconds get a fraction precision, 0 to 6.
        const uint32_t lead = 1 + rng() % 9,
                       frac = (q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND ||
                               q == IV_MINUTE_TO_SECOND || q == IV_SECOND)
                                  ? rng() % 7
                                  : 0;
        const uint16_t w = qua(q, lead, frac);
        // 10 to the power of lead, so lf has no more digits than the qualifier allows; at lead 9
        // it still fits an int32_t.
        int64_t top = 1;
        for (uint32_t k = 0; k < lead; k++) {
            top *= 10;
        }
        Texts lits;
        std::vector<ivym> yms;
        std::vector<ivdt> dts;
        for (int r = 0; r < 40; r++) {
            const int32_t sign = rng() % 2 ? -1 : 1;
            const int32_t lf = (int32_t)(rng() % top);
            char buf[XQ_INTERVAL_TEXT_MAX];
            if (ym) {
                ivym v{};
                v.qua = w;
                if (q == IV_MONTH) {
                    v.month = sign * lf;
                } else {
                    // Months stay within 0 to 11 and are 0 for plain YEAR, whose text could not
                    // carry them back.
                    v.year = sign * lf, v.month = q == IV_YEAR ? 0 : sign * (int32_t)(rng() % 12);
                }
                xq_interval_ym_to_char(&v, buf, 0);
                yms.push_back(v);
            } else {
                ivdt v{};
                v.qua = w;
                int32_t f[4] = {(int32_t)(rng() % 24), (int32_t)(rng() % 60), (int32_t)(rng() % 60),
                                0};
                // The fraction must end where its precision does or the text would lose digits:
                // with frac 2 the unit is 10000, and 37 becomes 370000.
                int32_t unit = 1;
                for (uint32_t k = frac; k < 6; k++) {
                    unit *= 10;
                }
                const int32_t fraction = frac != 0 ? (int32_t)(rng() % (1000000 / unit)) * unit : 0;
                int32_t* fields[4] = {&v.day, &v.hour, &v.minute, &v.second};
                // first and last index the fields the qualifier spans: HOUR TO MINUTE gives 1 and
                // 2, so the hour takes lf and the minute f[1].
                const uint32_t first = q <= IV_DAY_TO_SECOND      ? 0
                                       : q <= IV_HOUR_TO_SECOND   ? 1
                                       : q <= IV_MINUTE_TO_SECOND ? 2
                                                                  : 3;
                const uint32_t last =
                    q == IV_DAY                                                         ? 0
                    : q == IV_DAY_TO_HOUR || q == IV_HOUR                               ? 1
                    : q == IV_DAY_TO_MINUTE || q == IV_HOUR_TO_MINUTE || q == IV_MINUTE ? 2
                                                                                        : 3;
                *fields[first] = sign * lf;
                for (uint32_t k = first + 1; k <= last; k++) {
                    *fields[k] = sign * f[k - 1];
                }
                if (last == 3) {
                    v.fraction = sign * fraction;
                }
                xq_interval_dt_to_char(&v, buf, 0);
                dts.push_back(v);
            }
            lits.push_back(std::string(buf));
        }
        bdta3_col* src = texts(lits);
        bdta3_col* dst = column(ym ? 20 : 21, 40);
        std::vector<int32_t> errs(40, 0);
        // w is also the qualifier the literals were written with, so nothing is rounded and the
        // fields must match exactly.
        int32_t rc =
            ym ? bcast_varchar_to_ivym(&env_, m(), src, dst, 40, 0, 0, 0, w, errs.data(), nullptr)
               : bcast_varchar_to_ivdt(&env_, m(), src, dst, 40, 0, 0, 0, w, errs.data(), nullptr);
        ASSERT_EQ(rc, 0);
        for (uint32_t r = 0; r < 40; r++) {
            SCOPED_TRACE(*lits[r]);
            if (ym) {
                const ivym& v = val<ivym>(dst, r);
                EXPECT_EQ(v.year, yms[r].year);
                EXPECT_EQ(v.month, yms[r].month);
            } else {
                const ivdt& v = val<ivdt>(dst, r);
                EXPECT_EQ(v.day, dts[r].day);
                EXPECT_EQ(v.hour, dts[r].hour);
                EXPECT_EQ(v.minute, dts[r].minute);
                EXPECT_EQ(v.second, dts[r].second);
                EXPECT_EQ(v.fraction, dts[r].fraction);
            }
        }
    }
}

}  // namespace
