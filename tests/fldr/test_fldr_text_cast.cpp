// The loader's text casts on real block columns: character cells that point at
// the source bytes, the local-time-zone cast and the current-time column.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "../bop/bcast_test_util.h"
#include "fldr/fldr_cast.h"
#include "xq/dfm.h"
#include "xq/xqtime.h"
#include "xqfldr.h"

namespace {

// Shared fixture for casts between block columns. In these tests a row state of 1 means a value
// and 0 means NULL, which is also what a failed row is left with.
class FldrTextCast : public BcastTest {
protected:
    // Shows a value down to the second, so tests that care about the fraction or the zone must
    // check them separately. The fixed widths make texts of four-digit years sort in time order.
    static std::string show(const xqtime& v)
    {
        char buf[64];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", xqtime_get_year(&v),
                 xqtime_get_month(&v), xqtime_get_day(&v), xqtime_get_hour(&v), xqtime_get_min(&v),
                 xqtime_get_sec(&v));
        return buf;
    }
};

TEST_F(FldrTextCast, CharacterCellsPointAtTheSource)
{
    // The expected cell is split into text and blanks. "abc" in a CHAR of 10 is length 3 with 7
    // blanks; a VARCHAR keeps source blanks as far as they fit, so "abc" with four blanks keeps 2
    // of them in length 5 and all 4 in length 8. Kinds 6 and 7 let a text longer than the column
    // through, kind 2 does not.
    const struct {
        const char* name;
        uint16_t type;  // 1 CHAR, 2 VARCHAR, 0 a BFILE locator (a VARCHAR column)
        int32_t len;
        const char* text;
        uint16_t fun_kind;  // 0 none
        int32_t rc;
        int32_t out_len;  // -1: NULL
        int32_t blanks;
    } cases[] = {
        {"char pads to its length", 1, 10, "abc", 0, 0, 3, 7},
        {"char of its length", 1, 3, "abc", 0, 0, 3, 0},
        {"char too short", 1, 2, "abc", 0, -6108, 0, 0},
        {"char too short under SUBSTR", 1, 2, "abc", 6, 0, 3, 0},
        {"char too short under SUBSTRB", 1, 2, "abc", 7, 0, 3, 0},
        {"char drops the source blanks", 1, 6, "abc  ", 0, 0, 3, 3},
        {"varchar cuts blanks to what fits", 2, 5, "abc    ", 0, 0, 3, 2},
        {"varchar keeps blanks that fit", 2, 8, "abc    ", 0, 0, 3, 4},
        {"varchar too short", 2, 2, "abc", 0, -6108, 0, 0},
        {"varchar under SUBSTR keeps all", 2, 2, "abc    ", 6, 0, 3, 4},
        {"varchar under another function", 2, 2, "abc", 2, -6108, 0, 0},
        {"bfile keeps the locator without blanks", 0, 512, "DIR:file.txt  ", 0, 0, 12, 0},
        {"bfile without a colon", 0, 512, "file.txt", 0, -6101, 0, 0},
        {"bfile with two colons", 0, 512, "A:b:c", 0, -6101, 0, 0},
        {"bfile with an empty file part", 0, 512, "DIR:", 0, 0, -1, 0},
        {"bfile too long", 0, 5, "DIR:file", 0, -6101, 0, 0},
        {"bfile too long under SUBSTR", 0, 5, "DIR:file", 6, 0, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(c.type == 0 ? 2 : c.type, 1);
        // The column description matters here for its function kind alone, and a case without a
        // function passes nullptr instead of a zeroed description.
        fldr_col fun{};
        fun.fun_kind = c.fun_kind;
        const fldr_col* f = c.fun_kind != 0 ? &fun : nullptr;
        int32_t err = 0;
        int16_t cnt = 0;
        int32_t rc = 0;
        if (c.type == 1) {
            rc = fldr_bcast_varchar_to_char(&env_, m(), src, c.len, dst, 1, &err, &cnt, 0, f);
        } else if (c.type == 2) {
            rc = fldr_bcast_varchar_to_varchar(&env_, m(), src, c.len, dst, 1, &err, &cnt, 0, f);
        } else {
            rc = fldr_bcast_varchar_to_bfile(&env_, m(), src, c.len, dst, 1, &err, &cnt, 0, f);
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(err, c.rc);
        EXPECT_EQ(cnt, c.rc < 0 ? 1 : 0);
        // A failed row must be left as NULL, and the column must lose its all_not_null flag;
        // otherwise a reader that trusts the flag would skip the row states.
        if (c.rc < 0) {
            EXPECT_EQ(state(dst, 0), 0);
            EXPECT_EQ(dst->all_not_null, 0u);
            continue;
        }
        // An empty file part makes the locator NULL without an error: the code and the count stay
        // 0.
        if (c.out_len < 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(state(dst, 0), 1);
        EXPECT_EQ(cell(dst, 0).len, c.out_len);
        EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
        // Equal pointers show that no byte was copied, so the source text must live as long as the
        // target cells are read. The padding exists only as the count in n_blanks.
        EXPECT_EQ(cell(dst, 0).data, cell(src, 0).data);
    }
}

TEST_F(FldrTextCast, FailingRowsAloneAndCopiedForm)
{
    // The third text is too long for the CHAR of 4. It alone gets an error code, its neighbours
    // are still cast, and the NULL row counts as no failure.
    bdta3_col* src = texts({"ab", std::nullopt, "abcdef", "xyz"});
    bdta3_col* dst = column(1, 4);
    int32_t errs[4] = {};
    int16_t cnt = 0;
    EXPECT_EQ(fldr_bcast_varchar_to_char(&env_, m(), src, 4, dst, 4, errs, &cnt, 0, nullptr),
              -6108);
    EXPECT_EQ(cnt, 1);
    EXPECT_EQ(errs[0], 0);
    EXPECT_EQ(errs[1], 0);
    EXPECT_EQ(errs[2], -6108);
    EXPECT_EQ(errs[3], 0);
    EXPECT_EQ(state(dst, 1), 0);
    // Read with its blanks, "ab" fills the declared length of 4 although its cell points at two
    // source bytes.
    EXPECT_EQ(whole(dst, 0), "ab  ");
    EXPECT_EQ(whole(dst, 3), "xyz ");

    // With the copy flag the bytes move into the target's own space.
    bdta3_col* copied = column(2, 4);
    int32_t errs2[4] = {};
    cnt = 0;
    EXPECT_EQ(fldr_bcast_varchar_to_varchar(&env_, m(), src, 8, copied, 4, errs2, &cnt, 1, nullptr),
              0);
    EXPECT_EQ(stored(copied, 2), "abcdef");
    EXPECT_NE(cell(copied, 2).data, cell(src, 2).data);
    EXPECT_EQ(state(copied, 1), 0);
}

TEST_F(FldrTextCast, LocalTimeZone)
{
    // A written zone moves the time to the target offset, given in minutes: 10:00 at +02:00 is
    // 08:00 at offset 0 and 16:00 at 480. A text without a zone is taken as local already and does
    // not move. At the end of the range, 15:59:59 plus eight hours is 23:59:59 on the last day and
    // passes, while 23:30:00 would leave the year 9999 and fails. Days in the calendar gap of 1582
    // jump to the 15th in mode 0 and stay in modes 3, 4 and 7.
    const struct {
        const char* text;
        int32_t mode;
        int16_t tz;
        int32_t rc;  // 1: NULL
        const char* value;
    } cases[] = {
        {"2024-01-01 10:00:00 +02:00", 0, 480, 0, "2024-01-01 16:00:00"},
        {"2024-01-01 10:00:00 +02:00", 0, 0, 0, "2024-01-01 08:00:00"},
        {"2024-01-01 10:00:00 +08:00", 0, 0, 0, "2024-01-01 10:00:00"},
        {"2024-01-01 10:00:00", 0, 60, 0, "2024-01-01 10:00:00"},
        {"1582-10-07 00:00:00", 0, 480, 0, "1582-10-15 00:00:00"},
        {"1582-10-07 00:00:00", 3, 480, 0, "1582-10-07 00:00:00"},
        {"1582-10-07 00:00:00", 4, 480, 0, "1582-10-07 00:00:00"},
        {"1582-10-07 00:00:00", 7, 480, 0, "1582-10-07 00:00:00"},
        {"", 0, 480, 1, nullptr},
        {"no datetime", 0, 480, -6118, nullptr},
        // A zone move past the last or before the first day: the year's code.
        {"9999-12-31 23:30:00 +00:00", 0, 480, -6132, nullptr},
        {"9999-12-31 15:59:59 +00:00", 0, 480, 0, "9999-12-31 23:59:59"},
        {"-4712-01-01 00:30:00 +09:00", 0, 0, -6132, nullptr},
        {"-4712-01-01 09:30:00 +09:00", 0, 0, 0, "-4712-01-01 00:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        // The second text has no zone, so its expected value is the same for each offset in the
        // table.
        bdta3_col* src = texts({c.text, "2024-05-06 07:08:09"});
        bdta3_col* dst = column(16, 2);
        int32_t errs[2] = {};
        int16_t cnt = 0;
        int32_t rc = fldr_bcast_varchar_to_timestamp_local_time_zone(&env_, m(), src, dst, 2,
                                                                     c.mode, errs, &cnt, c.tz);
        // The 1 in the table is the test's own mark for NULL; the cast itself answers 0 for it.
        EXPECT_EQ(rc, c.rc < 0 ? c.rc : 0);
        EXPECT_EQ(errs[0], c.rc < 0 ? c.rc : 0);
        EXPECT_EQ(cnt, c.rc < 0 ? 1 : 0);
        EXPECT_EQ(state(dst, 0), c.rc == 0 ? 1 : 0);
        if (c.value != nullptr) {
            EXPECT_EQ(show(val<xqtime>(dst, 0)), c.value);
        }
        // The next row is cast whatever happened to the first.
        EXPECT_EQ(state(dst, 1), 1);
        EXPECT_EQ(show(val<xqtime>(dst, 1)), "2024-05-06 07:08:09");
    }
}

TEST_F(FldrTextCast, CurrentTimeFillsEveryRow)
{
    // The first two columns are of types the function can fill. The third has a type it refuses,
    // and index 3 lies past the last column; both give the same code.
    const uint16_t types[3] = {2, 16, 7};
    bdta3* b = bdta3_create_with_col_data_ex(&env_, m(), 3, types, 4, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    b->n_rows = 4;
    // Read before the fill and with the same offset of 480, this is a lower bound for the values
    // written afterwards.
    const xqtime before = xqtime_now_ltz(&env_, 0, 480);
    ASSERT_EQ(fldr_sysdate_fun(b, 0, 480), 0);
    ASSERT_EQ(fldr_sysdate_fun(b, 1, 480), 0);
    EXPECT_EQ(fldr_sysdate_fun(b, 2, 480), -6101);
    EXPECT_EQ(fldr_sysdate_fun(b, 3, 480), -6101);
    for (uint32_t r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        ASSERT_EQ(state(&b->cols[0], r), 1);
        ASSERT_EQ(state(&b->cols[1], r), 1);
        xqtime parsed;
        const std::string text = stored(&b->cols[0], r);
        // The character column holds the time as text, so it is parsed back before the comparison.
        // Equality is allowed since both readings can fall in the same second.
        ASSERT_GE(xqtime_from_char(&env_, text.data(), (uint32_t)text.size(), &parsed), 0) << text;
        // The same clock, read after `before`: the texts compare in time order.
        EXPECT_LE(show(before), show(parsed)) << text;
        EXPECT_LE(show(before), show(val<xqtime>(&b->cols[1], r)));
    }
    EXPECT_EQ(b->cols[0].all_not_null, 1u);
    // The block was created directly by this test, so the test frees it.
    bdta3_free(&env_, m(), b);
}

TEST_F(FldrTextCast, DateAndTimeWithoutAFormat)
{
    // Fractions are rounded to the precision, not cut: .123789 at precision 3 becomes 124000000
    // nanoseconds, and .6 at precision 0 adds a second. The carry can run through all fields, so
    // .9999995 at precision 6 turns the last second of 2024 into 2025-01-01, and the same carry at
    // the end of 9999 fails with the year's code. A move out of the calendar gap changes the date
    // and keeps the time of day.
    const struct {
        const char* name;
        uint16_t type;  // 14 through the DATE cast, 15 or 16 through the precise one
        uint16_t prec;
        int32_t mode;
        const char* text;
        int32_t rc;  // 1: NULL, -1: the parser's own code for a field out of range
        const char* value;
        int32_t nanos;
    } cases[] = {
        {"date", 14, 0, 0, "2024-02-03", 0, "2024-02-03 00:00:00", 0},
        {"empty date", 14, 0, 0, "", 1, nullptr, 0},
        {"bad date", 14, 0, 0, "no date", -6118, nullptr, 0},
        {"date in the calendar gap", 14, 0, 0, "1582-10-07", 0, "1582-10-15 00:00:00", 0},
        {"gap kept in mode 3", 14, 0, 3, "1582-10-07", 0, "1582-10-07 00:00:00", 0},
        {"gap kept in mode 4", 14, 0, 4, "1582-10-07", 0, "1582-10-07 00:00:00", 0},
        {"gap kept in mode 7", 14, 0, 7, "1582-10-07", 0, "1582-10-07 00:00:00", 0},
        {"timestamp(3) rounds six digits", 16, 3, 0, "2024-01-01 10:00:00.123789", 0,
         "2024-01-01 10:00:00", 124000000},
        {"timestamp(3) keeps three digits", 16, 3, 0, "2024-01-01 10:00:00.123", 0,
         "2024-01-01 10:00:00", 123000000},
        {"timestamp(0) rounds up a second", 16, 0, 0, "2024-01-01 10:00:00.6", 0,
         "2024-01-01 10:00:01", 0},
        {"timestamp in the calendar gap", 16, 6, 0, "1582-10-10 01:02:03", 0, "1582-10-15 01:02:03",
         0},
        {"timestamp(6) carries into the year", 16, 6, 0, "2024-12-31 23:59:59.9999995", 0,
         "2025-01-01 00:00:00", 0},
        {"timestamp(6) carries past 9999", 16, 6, 0, "9999-12-31 23:59:59.9999995", -6132, nullptr,
         0},
        {"empty time", 15, 0, 0, "", 1, nullptr, 0},
        {"bad time", 15, 0, 0, "25:99:99", -1, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second row is NULL in the source and must come out NULL with error 0, whatever
        // happens to the first.
        bdta3_col* src = texts({c.text, std::nullopt});
        bdta3_col* dst = column(c.type, 2);
        int32_t errs[2] = {};
        int16_t cnt = 0;
        int32_t rc = c.type == 14
                         ? fldr_bcast_varchar_to_date(&env_, m(), src, dst, 2, c.mode, errs, &cnt)
                         : fldr_bcast_precise_char_to_dt(&env_, m(), src, dst, c.type, c.prec, 2,
                                                         c.mode, errs, &cnt);
        // The parser picks the code for a field out of range, so the test asks only that it is
        // negative and that the return value and the row's entry agree.
        if (c.rc == -1) {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(errs[0], rc);
        } else {
            EXPECT_EQ(rc, c.rc < 0 ? c.rc : 0);
            EXPECT_EQ(errs[0], c.rc < 0 ? c.rc : 0);
        }
        EXPECT_EQ(cnt, c.rc < 0 ? 1 : 0);
        EXPECT_EQ(state(dst, 0), c.rc == 0 ? 1 : 0);
        EXPECT_EQ(state(dst, 1), 0);
        EXPECT_EQ(errs[1], 0);
        if (c.value != nullptr) {
            const xqtime v = val<xqtime>(dst, 0);
            EXPECT_EQ(show(v), c.value);
            // Despite its name, the getter's result is compared in nanoseconds here.
            EXPECT_EQ(xqtime_get_msec(&v), c.nanos);
        }
    }
    // Under mode 3 an empty TIME text goes to the parser instead of becoming NULL
    // without a word.
    bdta3_col* src = texts({""});
    bdta3_col* dst = column(15, 1);
    int32_t err = 0;
    fldr_bcast_precise_char_to_dt(&env_, m(), src, dst, 15, 0, 1, 3, &err, nullptr);
    // Either an error or a value is accepted; what must not happen is a NULL with no error. The
    // call also passes no failure counter.
    EXPECT_TRUE(err != 0 || state(dst, 0) == 1);
}

// The reading of plain timestamp texts without the literal parser gives the
// parser's bytes and fraction digits wherever it takes a text, in every mode and
// fraction setting; every text it leaves goes to the parser. Edge cases, then
// random fields on both sides of their ranges.
TEST_F(FldrTextCast, PlainTimestampTextReadsAsTheParserReadsIt)
{
    // The short reading takes exactly the 19 characters of date, blank and time, with an optional
    // point and one to six digits. A seventh digit, a point with nothing after it, a zone, an
    // outer blank or a one-digit month leaves the text to the parser. So do dates that do not
    // exist, such as February 29 of 2023, yet days in the 1582 gap are taken.
    const struct {
        const char* text;
        bool fast;  // taken in mode 0
    } cases[] = {
        {"2024-01-01 00:00:00", true},
        {"2024-01-01 00:00:00.000001", true},
        {"2024-01-01 00:00:00.1", true},
        {"2024-06-30 12:34:56.123456", true},
        {"2024-02-29 23:59:59.999999", true},
        {"9999-12-31 23:59:59.999999", true},
        {"0001-01-01 00:00:00", true},
        {"1900-01-01 00:00:00", true},
        {"1582-10-10 01:02:03", true},
        {"1582-10-04 01:02:03.5", true},
        {"1582-10-15 00:00:00", true},
        {"2023-02-29 10:00:00", false},
        {"2024-04-31 00:00:00", false},
        {"0000-01-01 00:00:00", false},
        {"2024-13-01 00:00:00", false},
        {"2024-00-10 00:00:00", false},
        {"2024-01-00 00:00:00", false},
        {"2024-01-01 24:00:00", false},
        {"2024-01-01 23:60:00", false},
        {"2024-01-01 23:59:60", false},
        {"2024-01-01 00:00:00.1234567", false},
        {"2024-01-01 00:00:00.", false},
        {"2024-01-01 00:00:00.12a", false},
        {"2024-01-01T00:00:00", false},
        {" 2024-01-01 00:00:00", false},
        {"2024-01-01 00:00:00 ", false},
        {"2024/01/01 00:00:00", false},
        {"2024-1-01 00:00:00", false},
        {"2024-01-01 00:00:00+08:00", false},
        {"2024-01-01", false},
        {"", false},
    };
    const int32_t modes[] = {CALC_MODE_NONE,     CALC_MODE_SQL92, CALC_MODE_ORACLE,
                             CALC_MODE_MSSQL,    CALC_MODE_MYSQL, CALC_MODE_XQ6,
                             CALC_MODE_TERADATA, CALC_MODE_PG,    CALC_MODE_DB2};
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        texts.push_back(c.text);
    }
    // A fixed seed gives the same texts on each run of a build, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps by definition. The low bits of such a generator repeat after
        // short cycles, so they are shifted out before the remainder is taken.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 3000; i++) {
        // The bounds reach just outside the valid fields: months run from 0 to 13, days from 0 to
        // 32, hours from 0 to 25, minutes and seconds from 0 to 61. This mixes texts that should
        // be taken with texts that should be left.
        char buf[64];
        int k = snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", next(10000), next(14),
                         next(33), next(26), next(62), next(62));
        // Draws of 7 and 8 both write seven digits, one more than the short reading takes, and 0
        // writes no fraction at all.
        const uint32_t digits = next(9);
        if (digits > 0) {
            buf[k++] = '.';
            for (uint32_t d = 0; d < digits && d < 7; d++) {
                buf[k++] = static_cast<char>('0' + next(10));
            }
        }
        texts.emplace_back(buf, static_cast<size_t>(k));
    }
    int taken = 0;
    for (int32_t mode : modes) {
        for (int32_t nine : {0, 1}) {
            for (uint16_t dtype : {uint16_t{XQ_TYPE_DATETIME}, uint16_t{XQ_TYPE_DATETIME2}}) {
                xqtime_info info;
                // The info block starts uninitialised, so it is set for the type first; the mode
                // and the fraction setting are then put on top of it.
                xqtime_info_set(&env_, &info, dtype);
                xqtime_info_adjust_comp_mode(&info, mode);
                info.ifun_dt_mode = nine;
                for (size_t i = 0; i < texts.size(); i++) {
                    const std::string& t = texts[i];
                    SCOPED_TRACE(t + " mode " + std::to_string(mode) + " nine " +
                                 std::to_string(nine) + " type " + std::to_string(dtype));
                    xqtime fast{}, slow{};
                    // Both counts start at -1, so a reading that takes a text without reporting
                    // its fraction digits differs from the parser's count.
                    int32_t ffound = -1, sfound = -1;
                    const int32_t took = fldr_dt_text_fast(
                        &env_, t.data(), static_cast<uint32_t>(t.size()), &info, &fast, &ffound);
                    const int rc = xqtime_from_char_ex2_with_adjust(
                        &env_, t.data(), static_cast<uint32_t>(t.size()), &info, &slow, &sfound);
                    // The table's texts were added first and in order, so the index finds the
                    // expected answer. It is checked in mode 0 alone, as another mode may take a
                    // different set.
                    if (i < std::size(cases) && mode == CALC_MODE_NONE) {
                        EXPECT_EQ(took, cases[i].fast ? 1 : 0);
                    }
                    if (took == 0) {
                        continue;
                    }
                    taken++;
                    // Taking a text the parser refuses would let a bad value into the load, so the
                    // test stops at the first one.
                    ASSERT_EQ(rc, 0);
                    // The raw bytes are compared, not the shown text, which would hide a
                    // difference in fraction or zone. Both values start zeroed, so bytes neither
                    // reading writes are equal.
                    EXPECT_EQ(memcmp(fast.b, slow.b, sizeof fast.b), 0)
                        << show(fast) << " / " << show(slow);
                    EXPECT_EQ(ffound, sfound);
                }
            }
        }
    }
    // Guards against a loop that proves nothing because the short reading refuses nearly
    // everything. The 11 accepted table texts give at most 396 over the 36 settings, so random
    // texts must have been taken as well.
    EXPECT_GT(taken, 3000);
}

// A caller without an error array cannot tell which row failed: the date-time
// casts stop at the first failure, leave the rows after it untouched and answer
// its code, the TIME, TIMESTAMP and zoned casts pushing it under their name.
TEST_F(FldrTextCast, DateTimeCastsWithoutAnErrorArrayStopAtTheFirstFailure)
{
    const int16_t tz = 60;
    const struct {
        const char* name;
        uint16_t type;
        const char* good;
        const char* pushed;  // nullptr: nothing pushed
    } cases[] = {
        {"date", 14, "2024-02-03", nullptr},
        {"timestamp", 16, "2024-02-03 01:02:03", "fldr_bcast_precise_char_to_dt"},
        {"time", 15, "01:02:03", "fldr_bcast_precise_char_to_dt"},
        {"timestamp with zone", 23, "2024-02-03 01:02:03 +01:00", "fldr_bcast_precise_char_to_tz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the different signatures, so all four types run through the same two checks, once
        // without an error array and once with it.
        auto cast = [&](bdta3_col* src, bdta3_col* dst, int32_t* errs, int16_t* cnt) {
            if (c.type == 14) {
                return fldr_bcast_varchar_to_date(&env_, m(), src, dst, 4, 0, errs, cnt);
            }
            if (c.type == 23) {
                return fldr_bcast_precise_char_to_tz(&env_, &tz, src, dst, 23, 6, 4, 0, errs, cnt);
            }
            return fldr_bcast_precise_char_to_dt(&env_, m(), src, dst, c.type, 6, 4, 0, errs, cnt);
        };
        // Two bad rows stand between good ones: the first shows where a cast without an array
        // stops, the second that a cast with an array goes on.
        bdta3_col* src = texts({c.good, "no value", "not one either", c.good});

        xqerr_stk_clear(&env_);
        bdta3_col* alone = column(c.type, 4);
        // The mark is neither 0 nor 1, so both a cast value and a written NULL would show.
        alone->data->states[3] = 7;  // a mark the cast must leave
        int16_t cnt = 0;
        const int32_t rc = cast(src, alone, nullptr, &cnt);
        EXPECT_LT(rc, 0);
        // Just the first bad row is counted, since the cast never gets to the second.
        EXPECT_EQ(cnt, 1);
        EXPECT_EQ(state(alone, 0), 1);
        EXPECT_EQ(state(alone, 1), 0);
        EXPECT_EQ(state(alone, 3), 7) << "a row past the failure was cast";
        if (c.pushed != nullptr) {
            ASSERT_GT(n_pushed(), 0u);
            EXPECT_EQ(top_code(), rc);
            EXPECT_EQ(top_func(), c.pushed);
        } else {
            // The DATE cast adds no entry of its own. Another function may have pushed one, so the
            // stack is either empty or topped by a name that does not begin with fldr_bcast.
            EXPECT_TRUE(n_pushed() == 0 || top_func().rfind("fldr_bcast", 0) != 0);
        }

        // With an array every row is cast and each failure recorded.
        xqerr_stk_clear(&env_);
        bdta3_col* all = column(c.type, 4);
        int32_t errs[4] = {};
        cnt = 0;
        // EXPECT_EQ takes its arguments by reference, so errs[2] is read after the cast has filled
        // it. With an array the return value is the code of the last failure, here row 2.
        EXPECT_EQ(cast(src, all, errs, &cnt), errs[2]);
        EXPECT_EQ(cnt, 2);
        // The first bad row gets the same code in the array as the cast without an array returned.
        EXPECT_EQ(errs[1], rc);
        EXPECT_LT(errs[2], 0);
        EXPECT_EQ(state(all, 3), 1);
    }
}

TEST_F(FldrTextCast, TimeZoneTypes)
{
    // These types store the zone beside the time and do not shift it: 10:00:00 +02:00 stays
    // 10:00:00 with zone 120, whereas the local-time-zone cast would move it. The time with zone
    // has no expected value, as its date part is not checked.
    const struct {
        const char* name;
        uint16_t type;
        uint16_t prec;
        const char* text;
        int32_t rc;  // 1: NULL
        const char* value;
        int32_t zone;
    } cases[] = {
        {"no zone takes the connection's", 23, 6, "2024-01-01 10:00:00", 0, "2024-01-01 10:00:00",
         -300},
        {"a written zone is kept", 23, 6, "2024-01-01 10:00:00 +02:00", 0, "2024-01-01 10:00:00",
         120},
        {"time with zone", 22, 0, "10:11:12 +01:00", 0, nullptr, 60},
        {"empty", 23, 6, "", 1, nullptr, 0},
        {"bad text", 23, 6, "no time", -6118, nullptr, 0},
        {"rounding carries past 9999", 23, 6, "9999-12-31 23:59:59.9999995 +02:00", -6132, nullptr,
         0},
    };
    // An offset of -300 minutes, or -05:00, differs from each zone written in the table, so a cast
    // that mixed up the default and the written zone would be seen.
    const int16_t tz = -300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(c.type, 1);
        int32_t err = 0;
        int16_t cnt = 0;
        int32_t rc =
            fldr_bcast_precise_char_to_tz(&env_, &tz, src, dst, c.type, c.prec, 1, 0, &err, &cnt);
        EXPECT_EQ(rc, c.rc < 0 ? c.rc : 0);
        EXPECT_EQ(err, c.rc < 0 ? c.rc : 0);
        EXPECT_EQ(cnt, c.rc < 0 ? 1 : 0);
        EXPECT_EQ(state(dst, 0), c.rc == 0 ? 1 : 0);
        if (c.rc == 0) {
            const xqtime v = val<xqtime>(dst, 0);
            EXPECT_EQ(xqtime_get_tz(&v), c.zone);
            if (c.value != nullptr) {
                EXPECT_EQ(show(v), c.value);
            }
        }
    }
}

}  // namespace
