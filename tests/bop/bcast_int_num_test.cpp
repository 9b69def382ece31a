/*
 * Checks the casts from integer columns to other integer widths, to floating types and to
 * decimals. Values sit just inside and just outside each limit, or at the points where a floating
 * type stops holding every integer. INT, SMALLINT and TINYINT share a 32-bit cell and BIGINT has a
 * 64-bit one, so a source column must have the width its cast reads. Batches with NULL rows, a
 * selector or a missing error array show how single rows affect the states and the flag.
 */
#include "bcast_test_util.h"

#include <math.h>

#include "xq/xdec.h"

namespace {

using BcastIntNum = BcastTest;

TEST_F(BcastIntNum, NarrowingRanges)
{
    const struct {
        const char* what;
        decltype(&bcast_int64_to_int) cast;
        // Selects the width of the source cells and has to match the cast.
        bool src64;
        int64_t lo, hi;
    } cases[] = {
        {"int64 to int", bcast_int64_to_int, true, INT32_MIN, INT32_MAX},
        {"int64 to smallint", bcast_int64_to_smallint, true, -32768, 32767},
        {"int64 to tinyint", bcast_int64_to_tinyint, true, -128, 127},
        {"int to smallint", bcast_int_to_smallint, false, -32768, 32767},
        {"int to tinyint", bcast_int_to_tinyint, false, -128, 127},
        {"smallint to tinyint", bcast_smallint_to_tinyint, false, -128, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows 2 and 3 lie one step outside the range, for TINYINT at -129 and 128. The bounds are
        // 64-bit, so INT32_MIN - 1 does not overflow, and the 32-bit branch is used only for
        // bounds that still fit int32_t after that step.
        bdta3_col* src = c.src64
                             ? values<int64_t>(8, {c.lo, c.hi, c.lo - 1, c.hi + 1, 0})
                             : values<int32_t>(7, {(int32_t)c.lo, (int32_t)c.hi,
                                                   (int32_t)(c.lo - 1), (int32_t)(c.hi + 1), 0});
        bdta3_col* dst = column(7, 5);
        int32_t errs[5] = {};
        int16_t cnt = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 5, errs, &cnt), -6102);
        EXPECT_EQ(val<int32_t>(dst, 0), c.lo);
        EXPECT_EQ(val<int32_t>(dst, 1), c.hi);
        EXPECT_EQ(errs[2], -6102);
        EXPECT_EQ(errs[3], -6102);
        EXPECT_EQ(errs[4], 0);
        EXPECT_EQ(cnt, 2);
        // Two rows failed and the flag is still 1: a failure does not count as a NULL in the
        // source.
        EXPECT_EQ(dst->all_not_null, 1u);
    }
}

TEST_F(BcastIntNum, NarrowingBatchWithAndWithoutArray)
{
    // The low 32 bits of 2^33 are zero, so a cast without a range check would store 0 for row 1.
    bdta3_col* src = values<int64_t>(8, I64{1, (int64_t)1 << 33, std::nullopt, -7});
    bdta3_col* dst = column(7, 4);
    int32_t errs[4] = {};
    int16_t cnt = 0;
    EXPECT_EQ(bcast_int64_to_int(&env_, m(), src, dst, 4, errs, &cnt), -6102);
    const uint8_t want[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(state(dst, i), want[i]) << i;
    }
    EXPECT_EQ(val<int32_t>(dst, 0), 1);
    EXPECT_EQ(val<int32_t>(dst, 3), -7);
    EXPECT_EQ(errs[1], -6102);
    EXPECT_EQ(cnt, 1);

    bdta3_col* d2 = column(7, 4);
    memset(d2->data->states, 7, 4);
    d2->all_not_null = 3;
    // Row 1 ends the batch, so neither the NULL in row 2 nor the good value in row 3 is reached.
    EXPECT_EQ(bcast_int64_to_int(&env_, m(), src, d2, 4, nullptr, nullptr), -6102);
    ASSERT_EQ(n_pushed(), 1u);
    EXPECT_EQ(top_func(), "bcast_int64_to_int");
    EXPECT_EQ(state(d2, 2), 7);
    EXPECT_EQ(state(d2, 3), 7);
    EXPECT_EQ(d2->all_not_null, 3u); /* stopped: the flag keeps its old value */
}

TEST_F(BcastIntNum, CopiesAndWidening)
{
    // 70000 fits neither SMALLINT nor TINYINT. Placed in the 32-bit cells, it shows which casts
    // cut the value and which take the whole cell.
    bdta3_col* s32 = values<int32_t>(7, I32{70000, -70000, std::nullopt, -1});
    bdta3_col* d = column(7, 4);
    // This cast passes the value through 16 bits without a range check: 70000 comes out as 4464
    // and the return code is still 0.
    EXPECT_EQ(bcast_tinyint_to_smallint(&env_, m(), s32, d, 4, nullptr, nullptr), 0);
    EXPECT_EQ(val<int32_t>(d, 0), 70000 - 65536); /* the low 16 bits, sign-extended */
    EXPECT_EQ(val<int32_t>(d, 1), -70000 + 65536);
    EXPECT_EQ(val<int32_t>(d, 3), -1);
    EXPECT_EQ(state(d, 2), 0);
    EXPECT_EQ(d->all_not_null, 0u);

    // These three widen the whole 32-bit cell, so -70000 survives even under the SMALLINT and
    // TINYINT names.
    for (auto cast : {bcast_smallint_to_int64, bcast_tinyint_to_int64, bcast_int_to_int64}) {
        bdta3_col* d64 = column(8, 4);
        EXPECT_EQ(cast(&env_, m(), s32, d64, 4, nullptr, nullptr), 0);
        EXPECT_EQ(val<int64_t>(d64, 1), -70000);
        EXPECT_EQ(state(d64, 2), 0);
    }

    /* The loader's INT widening: every row, NULL ones included, and states set at
     * once for an all-not-null source (whatever its state bytes hold). */
    bdta3_col* full = values<int32_t>(7, I32{5, 6, 7});
    full->data->states[1] = 0;
    // Output rows 0 and 1 take source rows 2 and 0, which gives 7 and 5.
    uint16_t sel[2] = {2, 0};
    full->row_sel = sel;
    bdta3_col* d64 = column(8, 2);
    EXPECT_EQ(bcast_int_to_int64(&env_, m(), full, d64, 2, nullptr, nullptr), 0);
    EXPECT_EQ(val<int64_t>(d64, 0), 7);
    EXPECT_EQ(val<int64_t>(d64, 1), 5);
    EXPECT_EQ(state(d64, 0), 1);
    EXPECT_EQ(d64->all_not_null, 1u);

    bdta3_col* i64 = values<int64_t>(8, I64{INT64_MIN, INT64_MAX});
    bdta3_col* c64 = column(8, 2);
    EXPECT_EQ(bcast_int64_to_int64(&env_, m(), i64, c64, 2, nullptr, nullptr), 0);
    EXPECT_EQ(val<int64_t>(c64, 0), INT64_MIN);
    // These casts copy the cell unchanged, 70000 included, even where the target is SMALLINT or
    // TINYINT. They check no range and so depend on the source holding values proper to its type.
    decltype(&bcast_int_to_int) same[] = {bcast_int_to_int, bcast_smallint_to_smallint,
                                          bcast_tinyint_to_tinyint, bcast_smallint_to_int,
                                          bcast_tinyint_to_int};
    for (auto cast : same) {
        bdta3_col* c = column(7, 4);
        EXPECT_EQ(cast(&env_, m(), s32, c, 4, nullptr, nullptr), 0);
        EXPECT_EQ(val<int32_t>(c, 0), 70000);
    }
}

TEST_F(BcastIntNum, FloatingRoundsToNearestEven)
{
    // From 2^53 on, neighbouring doubles are 2 apart. 2^53 + 1 lies halfway between two of them
    // and goes to the one with the even significand, 2^53, while 2^53 + 3 goes up to 2^53 + 4.
    const int64_t p53 = (int64_t)1 << 53;
    bdta3_col* src = values<int64_t>(8, I64{p53 + 1, p53 + 3, -(p53 + 1), INT64_MAX});
    bdta3_col* d = column(11, 4);
    EXPECT_EQ(bcast_int64_to_double(&env_, m(), src, d, 4, nullptr, nullptr), 0);
    EXPECT_EQ(val<double>(d, 0), (double)p53);
    EXPECT_EQ(val<double>(d, 1), (double)(p53 + 4));
    EXPECT_EQ(val<double>(d, 2), -(double)p53);
    // INT64_MAX is 2^63 - 1, and the nearest double is 2^63, one more than a BIGINT can hold.
    EXPECT_EQ(val<double>(d, 3), 9223372036854775808.0);
    bdta3_col* f = column(10, 4);
    EXPECT_EQ(bcast_int64_to_float(&env_, m(), src, f, 4, nullptr, nullptr), 0);
    EXPECT_EQ(val<float>(f, 0), 9007199254740992.0f);

    // The same ties for float, which holds every integer only up to 2^24: 16777217 goes down to
    // 16777216 and 16777219 up to 16777220.
    bdta3_col* s32 = values<int32_t>(7, I32{16777217, 16777219, -3, std::nullopt});
    bdta3_col* f32 = column(10, 4);
    EXPECT_EQ(bcast_int_to_float(&env_, m(), s32, f32, 4, nullptr, nullptr), 0);
    EXPECT_EQ(val<float>(f32, 0), 16777216.0f);
    EXPECT_EQ(val<float>(f32, 1), 16777220.0f);
    for (auto cast : {bcast_int_to_double, bcast_smallint_to_double, bcast_tinyint_to_double}) {
        bdta3_col* dd = column(11, 4);
        EXPECT_EQ(cast(&env_, m(), s32, dd, 4, nullptr, nullptr), 0);
        // A double holds 16777217 exactly, so a conversion that went through float would show here
        // as 16777216.
        EXPECT_EQ(val<double>(dd, 0), 16777217.0);
        EXPECT_EQ(state(dd, 3), 0);
    }
    for (auto cast : {bcast_smallint_to_float, bcast_tinyint_to_float}) {
        bdta3_col* ff = column(10, 4);
        EXPECT_EQ(cast(&env_, m(), s32, ff, 4, nullptr, nullptr), 0);
        EXPECT_EQ(val<float>(ff, 2), -3.0f);
    }
}

TEST_F(BcastIntNum, ToDecimal)
{
    // The digits before the point are limited to p - s: with 5 and 2, 123 passes and 1234 gives
    // -6149. INT64_MIN has 19 digits, so it fails with a precision of 18 and passes with 19, and
    // also with p and s both 0. A zero needs no digit before the point and fits 2, 2. With 129 as
    // s, 123456 is rounded to hundreds.
    const struct {
        int64_t v;
        int p, s;
        int32_t rc;
        const char* text;
    } cases[] = {
        {123, 5, 2, 0, "123"},
        {1234, 5, 2, -6149, nullptr},
        {-999, 3, 0, 0, "-999"},
        {1000, 3, 0, -6149, nullptr},
        /* p - s of 10 or more still limits the digits. */
        {1000000000000000LL, 12, 0, -6149, nullptr},
        {999999999999LL, 12, 0, 0, "999999999999"},
        {INT64_MIN, 18, 0, -6149, nullptr},
        {INT64_MIN, 19, 0, 0, "-9223372036854775808"},
        {INT64_MIN, 0, 0, 0, "-9223372036854775808"},
        {0, 2, 2, 0, "0"},
        {123456, 10, 129, 0, "123500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.p) + "," + std::to_string(c.s));
        bdta3_col* src = values<int64_t>(8, I64{c.v});
        bdta3_col* dst = column(9, 1);
        int32_t err = 0;
        // Precision and scale travel in one integer, the precision from bit 8 up and the scale in
        // the low byte.
        EXPECT_EQ(bcast_int64_to_dec(&env_, m(), src, c.p << 8 | c.s, dst, 1, &err, nullptr), c.rc);
        if (c.text != nullptr) {
            char buf[64];
            uint32_t n = 0;
            xdec x = val<xdec>(dst, 0);
            xdec_to_char2(&x, buf, sizeof buf, &n);
            // The string is built from the length that xdec_to_char2 reports, so it does not
            // depend on a terminator in the buffer.
            EXPECT_EQ(std::string(buf, n), c.text);
        }
    }
    bdta3_col* s32 = values<int32_t>(7, I32{12, 123, std::nullopt});
    for (auto cast : {bcast_int_to_dec, bcast_smallint_to_dec, bcast_tinyint_to_dec}) {
        bdta3_col* dst = column(9, 3);
        int32_t errs[3] = {};
        // Precision 4 and scale 2 leave two digits before the point: 12 fits and 123 does not. The
        // error array keeps the batch going to the NULL in row 2.
        EXPECT_EQ(cast(&env_, m(), s32, 0x0400 | 2, dst, 3, errs, nullptr), -6149);
        EXPECT_EQ(state(dst, 0), 1);
        EXPECT_EQ(errs[1], -6149);
        EXPECT_EQ(state(dst, 2), 0);
    }
}

}  // namespace
