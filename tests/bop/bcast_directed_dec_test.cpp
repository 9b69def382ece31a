/*
 * Checks decimal to integer casts that are told by a code which way to round: 60 and 1014 up, 62
 * and 1013 down, 61 and 1016 only if the value is whole. The per-value routines report a state
 * beside the value, the _ex routines check a magnitude against the limit for a given sign, and the
 * batch members turn the outcome into row states. State 5 means below the range and 6 above it or,
 * for the exact codes, no value at all. A property test compares the INT routine with GMP.
 */
#include "bcast_test_util.h"

#include <gmp.h>

#include <random>

#include "xq/xdec.h"

namespace {

using BcastDirectedDec = BcastTest;

// Accepts a positive status from the parser as well as 0; only a negative one fails the test.
xdec
dec(const char* text)
{
    xdec x{};
    EXPECT_GE(xdec_from_char(&x, text, (uint32_t)strlen(text)), 0) << text;
    return x;
}

// The state the INT and BIGINT routines give when they produced a value. TINYINT and SMALLINT use
// -128 and -32768 for this instead.
constexpr int32_t kNone = INT32_MIN;

TEST_F(BcastDirectedDec, PerValue)
{
    // The range is tested before rounding: the floor of 2147483647.5 would fit an INT, yet code 62
    // gives state 6, and -2147483648.5 gives 5 even upward. The exact codes give 6 on both sides.
    // Code 43 belongs to no class: whole values pass, 1.5 gives 6 and a value below the range
    // gives 5.
    const struct {
        const char* text;
        uint16_t code;
        int32_t state;
        int32_t v;
    } cases[] = {
        {"3.5", 60, kNone, 4},
        {"-3.5", 60, kNone, -3},
        {"3.5", 62, kNone, 3},
        {"-3.5", 62, kNone, -4},
        {"3.5", 61, 6, 0},
        {"3", 61, kNone, 3},
        {"0.5", 1014, kNone, 1},
        {"0.5", 1013, kNone, 0},
        {"-0.5", 60, kNone, 0},
        {"-0.5", 62, kNone, -1},
        {"0", 61, kNone, 0},
        {"0", 43, kNone, 0},
        {"2147483647", 61, kNone, INT32_MAX},
        {"2147483647.5", 60, 6, 0},
        {"2147483647.5", 62, 6, 0},
        {"2147483647.5", 61, 6, 0},
        {"-2147483648", 61, kNone, INT32_MIN},
        {"-2147483648.5", 60, 5, 0},
        {"-2147483648.5", 62, 5, 0},
        {"-2147483648.5", 61, 6, 0},
        {"99999999999", 62, 6, 0},
        {"-99999999999", 62, 5, 0},
        {"-99999999999", 1016, 6, 0},
        {"1.5", 43, 6, 0},
        {"-99999999999", 43, 5, 0},
        {"7", 43, kNone, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.code));
        xdec x = dec(c.text);
        // 0 is not an expected state in the table, so a routine that leaves st unwritten fails.
        int32_t st = 0, v = 0;
        EXPECT_EQ(bcast_dec_to_int_directly_low(&env_, &x, c.code, &st, &v), 0);
        EXPECT_EQ(st, c.state);
        if (c.state == kNone) {
            EXPECT_EQ(v, c.v);
        }
    }
    // BIGINT keeps the INT marker, not INT64_MIN. Rounding may land on a limit from inside: the
    // ceiling of 9223372036854775806.1 is INT64_MAX and passes, while 9223372036854775807.1 is
    // already outside.
    const struct {
        const char* text;
        uint16_t code;
        int32_t state;
        int64_t v;
    } wide[] = {
        {"-9223372036854775808", 61, kNone, INT64_MIN},
        {"9223372036854775807.1", 62, 6, 0},
        {"9223372036854775806.1", 60, kNone, INT64_MAX},
        {"-9223372036854775807.5", 62, kNone, INT64_MIN},
    };
    for (const auto& c : wide) {
        SCOPED_TRACE(c.text);
        xdec x = dec(c.text);
        int32_t st = 0;
        int64_t v = 0;
        EXPECT_EQ(bcast_dec_to_int64_directly_low(&env_, &x, c.code, &st, &v), 0);
        EXPECT_EQ(st, c.state);
        if (c.state == kNone) {
            EXPECT_EQ(v, c.v);
        }
    }
    // The marker equals the type's own minimum, so for -128 the state and the value are both -128,
    // and only the separate value check tells whether v was written.
    const struct {
        const char* text;
        uint16_t code;
        int32_t state;
        int32_t v;
        bool tiny;
    } small[] = {
        {"127.5", 60, 6, 0, true},    {"-128", 61, -128, -128, true},
        {"-128.2", 62, 5, 0, true},   {"127", 62, -128, 127, true},
        {"32767.5", 62, 6, 0, false}, {"-32768", 60, -32768, -32768, false},
    };
    for (const auto& c : small) {
        SCOPED_TRACE(c.text);
        xdec x = dec(c.text);
        int32_t st = 0, v = 0;
        EXPECT_EQ((c.tiny ? bcast_dec_to_tinyint_directly_low
                          : bcast_dec_to_smallint_directly_low)(&env_, &x, c.code, &st, &v),
                  0);
        EXPECT_EQ(st, c.state);
        if (c.state == (c.tiny ? -128 : -32768)) {
            EXPECT_EQ(v, c.v);
        }
    }
}

TEST_F(BcastDirectedDec, BoundaryRoutine)
{
    // The decimal holds the magnitude and the sign comes as an argument, which picks the limit:
    // 2147483647 for positive, 2147483648 for negative. A fraction inside the range is cut and
    // returns 114, so 2147483646.9 gives 2147483646. Past the limit even a fraction fails, with
    // -6164 above and -6165 below.
    const struct {
        const char* mag;
        uint8_t sign;
        int32_t rc;
        int32_t v;
    } cases[] = {
        {"2147483647", XDEC_SIGN_POS, 0, INT32_MAX},
        {"2147483647.1", XDEC_SIGN_POS, -6164, 0},
        {"2147483646.9", XDEC_SIGN_POS, 114, 2147483646},
        {"2147483648", XDEC_SIGN_NEG, 0, INT32_MIN},
        {"2147483648.1", XDEC_SIGN_NEG, -6165, 0},
        {"2147483649", XDEC_SIGN_NEG, -6165, 0},
        {"9999999999", XDEC_SIGN_POS, -6164, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mag);
        xdec x = dec(c.mag);
        int32_t v = 0;
        EXPECT_EQ(bcast_dec_to_int_directly_low_ex(&env_, &x, &v, c.sign), c.rc);
        // 114 is a success with a cut fraction, so the value is checked for it too.
        if (c.rc >= 0) {
            EXPECT_EQ(v, c.v);
        }
    }
    xdec x = dec("9223372036854775808");
    int64_t v = 0;
    EXPECT_EQ(bcast_dec_to_int64_directly_low_ex(&env_, &x, &v, XDEC_SIGN_NEG), 0);
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_EQ(bcast_dec_to_int64_directly_low_ex(&env_, &x, &v, XDEC_SIGN_POS), -6164);
    int32_t s = 0;
    x = dec("127.5");
    EXPECT_EQ(bcast_dec_to_tinyint_directly_low_ex(&env_, &x, &s, XDEC_SIGN_POS), -6164);
    x = dec("32768");
    EXPECT_EQ(bcast_dec_to_smallint_directly_low_ex(&env_, &x, &s, XDEC_SIGN_NEG), 0);
    EXPECT_EQ(s, -32768);
}

TEST_F(BcastDirectedDec, Batch)
{
    bdta3_col* src =
        values<xdec>(9, std::vector<std::optional<xdec>>{dec("3.5"), dec("1e20"), dec("-7")});
    bdta3_col* dst = column(7, 3);
    EXPECT_EQ(bcast_dec_to_int_directly(&env_, m(), 62, src, 0, dst, 3, nullptr, nullptr), 0);
    EXPECT_EQ(state(dst, 0), 1);
    EXPECT_EQ(state(dst, 1), 6);
    EXPECT_EQ(state(dst, 2), 1);
    EXPECT_EQ(val<int32_t>(dst, 0), 3);
    EXPECT_EQ(val<int32_t>(dst, 2), -7);
    EXPECT_EQ(dst->all_not_null, 0u);

    using Fun = decltype(&bcast_dec_to_int_directly);
    for (Fun cast : {bcast_dec_to_int64_directly, bcast_dec_to_smallint_directly,
                     bcast_dec_to_tinyint_directly}) {
        bdta3_col* s2 =
            values<xdec>(9, std::vector<std::optional<xdec>>{dec("-1.5"), std::nullopt});
        bdta3_col* d2 = column(cast == bcast_dec_to_int64_directly ? 8 : 7, 2);
        // Fills one BIGINT cell or two INT cells with a pattern, so a cast that writes only part
        // of the first cell shows a wrong value.
        memset(d2->data->values, 0x5A, 8);
        EXPECT_EQ(cast(&env_, m(), 60, s2, 0, d2, 2, nullptr, nullptr), 0);
        EXPECT_EQ(state(d2, 0), 1);
        EXPECT_EQ(state(d2, 1), 0);
        if (cast == bcast_dec_to_int64_directly) {
            EXPECT_EQ(val<int64_t>(d2, 0), -1);
        } else {
            EXPECT_EQ(val<int32_t>(d2, 0), -1);
        }
    }
    /* A code outside the six writes a state for every inexact row, never a stale value. */
    bdta3_col* s3 = values<xdec>(9, std::vector<std::optional<xdec>>{dec("2.5"), dec("4")});
    bdta3_col* d3 = column(8, 2);
    EXPECT_EQ(bcast_dec_to_int64_directly(&env_, m(), 43, s3, 0, d3, 2, nullptr, nullptr), 0);
    EXPECT_EQ(state(d3, 0), 6);
    EXPECT_EQ(state(d3, 1), 1);
    EXPECT_EQ(val<int64_t>(d3, 1), 4);
}

/* Against exact integer arithmetic: the ceiling and floor of random decimals. */
TEST_F(BcastDirectedDec, Property)
{
    // The fixed seed repeats the same decimals on each run.
    std::mt19937_64 rng(208);
    mpz_t num, q, den;
    mpz_inits(num, q, den, nullptr);
    for (int k = 0; k < 3000; k++) {
        // INT32_MAX has ten digits, so 1 to 11 integer digits give values on both sides of the
        // range.
        const int id = 1 + (int)(rng() % 11), fd = (int)(rng() % 5);
        std::string digits;
        for (int d = 0; d < id + fd; d++) {
            digits.push_back((char)('0' + rng() % 10));
        }
        const bool neg = rng() % 2;
        std::string text = (neg ? "-" : "") + digits.substr(0, (size_t)id) +
                           (fd ? "." + digits.substr((size_t)id) : "");
        // The decimal is num / den with the point removed: digits "035" with id 2 and fd 1 give
        // the text "03.5", num 35 and den 10, hence ceiling 4 and floor 3.
        mpz_set_str(num, ((neg ? "-" : "") + digits).c_str(), 10);
        mpz_ui_pow_ui(den, 10, (unsigned long)fd);
        xdec x = dec(text.c_str());
        for (uint16_t code : {60, 62, 61}) {
            if (code == 60) {
                // For -35 / 10 the ceiling quotient is -3, the floor -4 and the truncated one -3.
                mpz_cdiv_q(q, num, den);
            } else if (code == 62) {
                mpz_fdiv_q(q, num, den);
            } else {
                mpz_tdiv_q(q, num, den);
            }
            const bool exact = mpz_divisible_p(num, den) != 0;
            int32_t st = 0, v = 0;
            bcast_dec_to_int_directly_low(&env_, &x, code, &st, &v);
            const bool fits = mpz_cmp_si(q, INT32_MIN) >= 0 && mpz_cmp_si(q, INT32_MAX) <= 0;
            SCOPED_TRACE(text + " code " + std::to_string(code));
            if (code == 61 && !exact) {
                // Whether the value is in range does not matter here: a fraction alone gives 6
                // under the exact code.
                ASSERT_EQ(st, 6);
            } else if (st == kNone) {
                ASSERT_TRUE(fits);
                ASSERT_EQ(mpz_cmp_si(q, v), 0);
            } else {
                /* Beyond the range, or on the bound with a fraction. */
                ASSERT_TRUE(!fits || mpz_cmp_si(q, INT32_MAX) == 0 ||
                            mpz_cmp_si(q, INT32_MIN) == 0);
                ASSERT_EQ(st, code == 61 ? 6 : (neg ? 5 : 6));
            }
        }
    }
    mpz_clears(num, q, den, nullptr);
}

}  // namespace
