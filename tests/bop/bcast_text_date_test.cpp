/*
 * Checks three ways from text to date and time values: by a parsed format model, into the local
 * time zone, and as a free-form date. Models come from model() and live in a heap of the fixture,
 * and results are compared through show(), which prints every field. The tests cover rounding with
 * its carry, the calendar gap of 1582, length limits, and empty text under several compatibility
 * modes. Failures are read from the error array where one is passed, and otherwise from the error
 * stack.
 */
#include "bcast_test_util.h"

#include <stdio.h>

#include <memory>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/xqtime.h"

namespace {

// Adds to BcastTest a separate heap for format models and the saving of
// global_calc_var.compatible_mode, which the base does not restore.
class BcastTextDate : public BcastTest {
protected:
    void SetUp() override
    {
        BcastTest::SetUp();
        calc_mode_ = global_calc_var.compatible_mode;
        heap_dfm_ =
            mem_heap_create_low(nullptr, nullptr, nullptr, 8096, nullptr, __FILE__, __LINE__, 0);
        ASSERT_NE(heap_dfm_, nullptr);
    }
    void TearDown() override
    {
        global_calc_var.compatible_mode = calc_mode_;
        // Frees all models of the test at once, so a model must not be used after its test.
        mem_heap_free(nullptr, heap_dfm_);
        BcastTest::TearDown();
    }
    // The result belongs to heap_dfm_ and is not freed by the caller. A parse failure is reported
    // with the format text.
    dfm* model(const char* text, int32_t dtype, int32_t prec)
    {
        dfm* out = nullptr;
        EXPECT_EQ(parse_date_fmt(&env_, text, heap_dfm_, dtype, prec, DFM_MODEL_SQL, &out), 0)
            << text;
        return out;
    }
    // Nine digits are printed whatever the precision, so leftover digits after rounding show up.
    // The fraction is in nanoseconds despite the getter's name: 12.346 seconds prints as
    // 12.346000000.
    static std::string show(const xqtime& v)
    {
        char buf[64];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%09d", xqtime_get_year(&v),
                 xqtime_get_month(&v), xqtime_get_day(&v), xqtime_get_hour(&v), xqtime_get_min(&v),
                 xqtime_get_sec(&v), xqtime_get_msec(&v));
        return buf;
    }
    int32_t calc_mode_ = 0;
    mem_heap* heap_dfm_ = nullptr;
};

// The text is parsed first and then rounded half up to the target's digits: 12.3455 at 3 digits
// gives 12.346. The carry runs into the date for type 16 and fails past year 9999; for type 15 it
// wraps to midnight. Type 14 drops the time without rounding, so 23:59:59.9999995 stays on the
// same day. 1582-10-10 lies among the days skipped by the Gregorian reform and moves to the 15th.
TEST_F(BcastTextDate, FastPathRoundingAndCarry)
{
    const char* kTs = "YYYY-MM-DD HH24:MI:SS.FF";
    const struct {
        const char* what;
        const char* fmt;
        uint16_t dtype;
        // The low digits are the precision and 0x2000 is a flag that drops the fraction: 12.7 with
        // 0x2006 gives 12, while 12.5 with plain 0 rounds to 13.
        uint16_t prec;
        const char* text;
        int32_t rc;
        const char* value;
    } cases[] = {
        {"carry into the year", kTs, 16, 6, "2024-12-31 23:59:59.9999995", 0,
         "2025-01-01 00:00:00.000000000"},
        {"carry past 9999", kTs, 16, 6, "9999-12-31 23:59:59.9999995", -6132, nullptr},
        {"half up", kTs, 16, 3, "2024-01-01 10:00:12.3455", 0, "2024-01-01 10:00:12.346000000"},
        {"whole seconds", kTs, 16, 0, "2024-01-01 10:00:12.5", 0, "2024-01-01 10:00:13.000000000"},
        {"drop the fraction", kTs, 16, 0x2006, "2024-01-01 10:00:12.7", 0,
         "2024-01-01 10:00:12.000000000"},
        {"time carries to midnight", "HH24:MI:SS.FF", 15, 6, "23:59:59.9999995", 0,
         "1900-01-01 00:00:00.000000000"},
        {"a date is never rounded", kTs, 14, 0, "2024-12-31 23:59:59.9999995", 0,
         "2024-12-31 00:00:00.000000000"},
        {"gregorian gap", "YYYY-MM-DD", 14, 0, "1582-10-10", 0, "1582-10-15 00:00:00.000000000"},
        {"does not fit the model", "YYYY-MM-DD", 14, 0, "abcd-01-01", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each model is parsed with precision 9, so the rounding under test comes from c.prec.
        dfm* fmt = model(c.fmt, c.dtype, 9);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(16, 1);
        int32_t err = 0;
        int32_t rc =
            bcast_char_to_date_fast(&env_, m(), src, dst, c.dtype, c.prec, fmt, 1, &err, nullptr);
        // An rc of -1 in the table stands for any negative code, since the parser's own code is
        // not fixed here.
        if (c.rc == -1) {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(err, c.rc);
        if (c.value != nullptr) {
            EXPECT_EQ(show(val<xqtime>(dst, 0)), c.value);
            // A text without a zone leaves the zone field at 1000, the value that the fixtures use
            // for no zone.
            EXPECT_EQ(xqtime_get_tz(&((xqtime*)dst->data->values)[0]), 1000);
        }
    }
}

// The four rows are an empty text, one of 255 bytes, one of 256 bytes and a date in the 1582 gap,
// so a single call shows each outcome side by side.
TEST_F(BcastTextDate, FastPathLengthsModesAndGap)
{
    dfm* fmt = model("YYYY-MM-DD", 14, 9);
    // Ten date characters and 245 more make 255, the longest text still handed to the parser. One
    // more byte is refused for its length with -6118.
    std::string t255 = "2024-01-01" + std::string(245, 'x');
    std::string t256 = t255 + "x";
    bdta3_col* src = texts({"", t255, t256, "1582-10-10"});
    bdta3_col* dst = column(14, 4);
    int32_t errs[4] = {};
    int16_t cnt = 0;
    // With an error array the batch goes on after a failed row. The call returns -6118 although
    // row 1 failed earlier with another code, so the array must be read to learn what happened to
    // each row.
    EXPECT_EQ(bcast_char_to_date_fast(&env_, m(), src, dst, 14, 0, fmt, 4, errs, &cnt), -6118);
    EXPECT_EQ(state(dst, 0), 0); /* empty: NULL without an error */
    EXPECT_EQ(errs[0], 0);
    EXPECT_LT(errs[1], 0);
    EXPECT_NE(errs[1], -6118); /* parsed, and refused by the model */
    EXPECT_EQ(errs[2], -6118);
    EXPECT_EQ(cnt, 2);
    EXPECT_EQ(dst->all_not_null, 0u);

    /* MySQL leaves the gap alone; MS SQL Server hands the empty text to the parser. */
    global_calc_var.compatible_mode = 4;
    // Cleared so that codes from the previous call cannot be taken for results of the next one.
    memset(errs, 0, sizeof errs);
    bcast_char_to_date_fast(&env_, m(), src, dst, 14, 0, fmt, 4, errs, nullptr);
    EXPECT_EQ(show(val<xqtime>(dst, 3)).substr(0, 10), "1582-10-10");
    global_calc_var.compatible_mode = 3;
    memset(errs, 0, sizeof errs);
    bcast_char_to_date_fast(&env_, m(), src, dst, 14, 0, fmt, 1, errs, nullptr);
    // Either an error or a value is accepted. Only the outcome of the first call, NULL without an
    // error, is ruled out.
    EXPECT_TRUE(errs[0] < 0 || state(dst, 0) == 1);
}

// A text with a zone is moved to the session zone, here 480 minutes: 10:00 +02:00 is 08:00 UTC and
// becomes 16:00. A text without one is taken as local already and keeps its clock time. Rounding
// follows the low digits of the precision, so 0x1000 alone rounds 00.5 up to 01.
TEST_F(BcastTextDate, LocalTimeZone)
{
    const struct {
        const char* text;
        uint16_t prec;
        int32_t rc;
        const char* value;
    } cases[] = {
        {"2024-01-01 10:00:00 +02:00", 0x1000 | 6, 0, "2024-01-01 16:00:00.000000000"},
        {"2024-01-01 10:00:00", 0x1000 | 6, 0, "2024-01-01 10:00:00.000000000"},
        {"2024-01-01 10:00:00.5", 0x1000, 0, "2024-01-01 10:00:01.000000000"},
        {"2024-01-01 10:00:00.123456789", 0x1000 | 9, 0, "2024-01-01 10:00:00.123456789"},
        {"2024-01-01 10:00:00.25", 0x1000 | 6, 0, "2024-01-01 10:00:00.250000000"},
        /* Past 9999-12-31 by the zone move, and by the rounding's carry. */
        {"9999-12-31 23:00:00 -02:00", 0x1000 | 6, -6132, nullptr},
        {"9999-12-31 23:59:59.9999995", 0x1000 | 6, -6132, nullptr},
        {"no datetime", 6, -6118, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(16, 1);
        int32_t err = 0;
        int32_t rc = bcast_varchar_to_timestamp_local_time_zone(&env_, m(), src, dst, c.prec, 1,
                                                                &err, nullptr, 480);
        EXPECT_EQ(rc, c.rc);
        // A failed row must carry the code in the array and be NULL as well.
        if (c.rc < 0) {
            EXPECT_EQ(err, c.rc);
            EXPECT_EQ(state(dst, 0), 0);
        }
        if (c.value != nullptr) {
            EXPECT_EQ(show(val<xqtime>(dst, 0)), c.value);
        }
    }
    /* An empty or blank text is NULL as its result. */
    bdta3_col* src = texts({"", "   "});
    bdta3_col* dst = column(16, 2);
    // No array is passed and the call still returns 0, so NULL from an empty or blank text does
    // not count as a failure.
    EXPECT_EQ(bcast_varchar_to_timestamp_local_time_zone(&env_, m(), src, dst, 6, 2, nullptr,
                                                         nullptr, 480),
              0);
    EXPECT_EQ(state(dst, 0), 0);
    EXPECT_EQ(state(dst, 1), 0);
    EXPECT_EQ(dst->all_not_null, 0u);
}

// The same local-time target, reached through a format model. The precision 0x1000 has no
// fractional digits, so 00.5 rounds to 01.
TEST_F(BcastTextDate, LocalTimeZoneByModel)
{
    dfm* fmt = model("YYYY-MM-DD HH24:MI:SS.FF", 16, 9);
    bdta3_col* src = texts({"2024-01-01 10:00:00.5", ""});
    global_calc_var.compatible_mode = 3; /* no exception for the empty text here */
    bdta3_col* dst = column(16, 2);
    EXPECT_EQ(
        bcast_char_to_tltz_fast(&env_, m(), src, dst, 16, 0x1000, fmt, 2, nullptr, nullptr, 480),
        0);
    /* The model gives no zone: the clock time is local already, then rounded. */
    EXPECT_EQ(show(val<xqtime>(dst, 0)), "2024-01-01 10:00:01.000000000");
    EXPECT_EQ(state(dst, 1), 0);
    /* The rounding's carry past 9999-12-31 (SQL Server mode would truncate). */
    global_calc_var.compatible_mode = 0;
    bdta3_col* last = texts({"9999-12-31 23:59:59.9999995"});
    bdta3_col* out = column(16, 1);
    int32_t err = 0;
    // The precision now keeps 6 digits, and the seventh, a 5, carries the last second of 9999 past
    // the valid range.
    EXPECT_EQ(
        bcast_char_to_tltz_fast(&env_, m(), last, out, 16, 0x1000 | 6, fmt, 1, &err, nullptr, 480),
        -6132);
    EXPECT_EQ(err, -6132);
    EXPECT_EQ(state(out, 0), 0);
}

// No model is given here: the cast accepts a bare date and a DATE literal, but refuses a TIME
// literal. The 1582 gap is moved to the 15th, as by the model cast.
TEST_F(BcastTextDate, FreeFormDate)
{
    bdta3_col* src =
        texts({"2024-05-06", "TIME '10:00:00'", "", "1582-10-08", "DATE '2024-02-29'"});
    bdta3_col* dst = column(14, 5);
    int32_t errs[5] = {};
    // Row 1 fails, yet rows 3 and 4 are converted, so with an array one bad text does not stop the
    // batch. The return code still reports the failure.
    EXPECT_EQ(bcast_varchar2_to_date(&env_, m(), src, dst, 5, errs, nullptr), -6118);
    EXPECT_EQ(show(val<xqtime>(dst, 0)), "2024-05-06 00:00:00.000000000");
    EXPECT_EQ(errs[1], -6118);
    EXPECT_EQ(state(dst, 2), 0);
    EXPECT_EQ(errs[2], 0);
    EXPECT_EQ(show(val<xqtime>(dst, 3)), "1582-10-15 00:00:00.000000000");
    EXPECT_EQ(show(val<xqtime>(dst, 4)), "2024-02-29 00:00:00.000000000");
    /* Without an array the first failure is pushed under the cast's name. */
    EXPECT_EQ(bcast_varchar2_to_date(&env_, m(), src, dst, 5, nullptr, nullptr), -6118);
    EXPECT_EQ(top_func(), "bcast_varchar2_to_date");
}

}  // namespace
