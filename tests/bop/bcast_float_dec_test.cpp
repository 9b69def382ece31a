/*
 * Checks how doubles and floats become decimals, from the text parser up to the column casts. The
 * parser is held against a table and then against truncation done in GMP integers. The value
 * routines are run under different settings of parameter 886, which the fixture saves and restores
 * around each test. The column casts come last, and they round to the scale where the parser cuts.
 */
#include "bcast_test_util.h"

#include <gmp.h>
#include <math.h>

#include <limits>
#include <random>

#include "xq/calc.h"
#include "xq/xdec.h"

namespace {

class BcastFloatDec : public BcastTest {
protected:
    void SetUp() override
    {
        BcastTest::SetUp();
        saved_mask_ = ini_get_value2(nullptr, 886);
    }
    void TearDown() override
    {
        // The parameter is set without any session handle, so the mask of the last case would
        // otherwise stay in force for later tests in the same process.
        ini_set_value(886, saved_mask_);
        BcastTest::TearDown();
    }
    static xdec dec(const char* text)
    {
        xdec x{};
        // Positive codes are accepted because they are warnings that still deliver a value. Only a
        // negative code marks a bad literal in a test.
        EXPECT_GE(xdec_from_char(&x, text, (uint32_t)strlen(text)), 0) << text;
        return x;
    }
    int32_t saved_mask_ = 0;
};

struct ParseCase {
    const char* text;
    int32_t p, s;
    // 0 is exact, 114 means non-zero digits were cut and 109 a blank text. -6164 and -6165 refuse
    // positive and negative values that do not fit, and -6128 refuses malformed text.
    int32_t rc;
    const char* value; /* null: the output stays untouched */
};

const ParseCase kParseCases[] = {
    {"123.45", 5, 2, 0, "123.45"},
    {"123.456", 5, 2, 114, "123.45"},
    {"-123.456", 5, 2, 114, "-123.45"},
    {"1234.5", 5, 2, -6164, nullptr},
    {"-1234.5", 5, 2, -6165, nullptr},
    {"1.5e2", 5, 2, 0, "150"},
    {"12345e-2", 5, 2, 0, "123.45"},
    {"   ", 5, 2, 109, "0"},
    {"", 5, 2, 109, "0"},
    {"0e7", 5, 2, 0, "0"},
    {"+", 5, 2, -6128, nullptr},
    {"1e", 5, 2, -6128, nullptr},
    {"1.2.3", 5, 2, -6128, nullptr},
    {"0-5", 5, 2, -6128, nullptr},
    {"e5", 5, 2, -6128, nullptr},
    {".e5", 5, 2, -6128, nullptr},
    {"1e5x", 5, 2, -6128, nullptr},
    {"12a", 5, 2, -6128, nullptr},
    {"  -007.50  ", 5, 2, 0, "-7.5"},
    {"1.50", 10, 0, 114, "1"},
    {"1.00", 10, 0, 0, "1"},
    {"100", 10, 0, 0, "100"},
    {"1e-200", 10, 2, -6164, nullptr},
    {"-1e-200", 10, 2, -6165, nullptr},
    {"1e-129", 10, 2, -6164, nullptr},
    {"-9e-129", 10, 2, -6165, nullptr},
    {"1e-128", 10, 2, 114, "0"},
    {"-1e-128", 10, 2, 114, "0"},
    {"1e125", 0, 0, 0, "1e125"},
    {"1e126", 0, 0, -6164, nullptr},
    {"-1e123", 0, 0, 0, "-1e123"},
    {"-1e124", 0, 0, -6165, nullptr},
    {"1.23456789e-50", 0, 0, 0, "1.23456789e-50"},
    {"1e70000", 10, 2, -6164, nullptr},
    {"-1e70000", 0, 0, -6165, nullptr},
    {"1e-70000", 0, 0, -6164, nullptr},
    {"1e-300", 0, 0, -6164, nullptr},
    {"1.5E+00", 5, 2, 0, "1.5"},
    {"-0", 5, 2, 0, "0"},
    {"Inf", 10, 2, -6128, nullptr},
    {"inf", 2, 0, -6164, nullptr},
    {"-inf", 2, 0, -6165, nullptr},
    {"inf", 3, 0, -6128, nullptr},
    {"inf", 0, 0, -6128, nullptr},
    {"12a", 1, 0, -6164, nullptr},
    {"0.00012", 2, 5, 0, "0.00012"},
    {"0.0012", 2, 5, -6164, nullptr},
    {"-0.000123", 2, 5, 114, "-0.00012"},
};

TEST_F(BcastFloatDec, Parser)
{
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.p) + "," + std::to_string(c.s));
        // 777 is a marker: a refused text must leave the output as it was, and the comparison
        // below then expects 777 again.
        xdec out = dec("777");
        EXPECT_EQ(
            bcast_double_to_dec_directly_by_char(c.text, (int32_t)strlen(c.text), c.p, c.s, &out),
            c.rc);
        xdec want = dec(c.value != nullptr ? c.value : "777");
        EXPECT_EQ(xdec_cmp(&out, &want), 0);
    }
}

/* Random digit texts against an exact truncation in GMP integers. */
TEST_F(BcastFloatDec, ParserTruncatesExactly)
{
    std::mt19937_64 rng(212);
    mpz_t v, q, p10;
    mpz_inits(v, q, p10, nullptr);
    for (int k = 0; k < 3000; k++) {
        const int id = (int)(rng() % 12), fd = (int)(rng() % 14);
        // P exceeds S by 1 to 20, so there is room for at least one integer digit, and with up to
        // 11 drawn both fitting and overflowing texts occur.
        const int32_t S = (int32_t)(rng() % 10), P = S + 1 + (int32_t)(rng() % 20);
        std::string digits;
        for (int d = 0; d < id + fd; d++) {
            digits.push_back((char)('0' + rng() % 10));
        }
        if (digits.empty()) {
            digits = "0";
        }
        const bool neg = rng() % 2;
        std::string text =
            (neg ? "-" : "") + digits.substr(0, (size_t)id) + "." + digits.substr((size_t)id);
        // Without integer digits the text starts at the point, so a zero is put in front of it,
        // after the sign: "-.25" becomes "-0.25".
        if (id == 0) {
            text = (neg ? "-0" : "0") + text.substr(neg ? 1 : 0);
        }
        /* value * 10^fd is the digits as an integer; truncate to S places. */
        mpz_set_str(v, digits.c_str(), 10);
        // Worked example: digits 1234567 with fd 4 stand for 123.4567. For S = 2 the division by
        // 10^2 gives 12345, which is 123.45 once the point is put back.
        if (fd > S) {
            mpz_ui_pow_ui(p10, 10, (unsigned long)(fd - S));
            mpz_tdiv_q(q, v, p10);
        } else {
            mpz_ui_pow_ui(p10, 10, (unsigned long)(S - fd));
            mpz_mul(q, v, p10);
        }
        // Given a null buffer, GMP allocates the string itself. With its default allocator that is
        // malloc, so free releases it.
        char* qs = mpz_get_str(nullptr, 10, q);
        std::string want = qs;
        free(qs);
        // Padding leaves more than S digits, so that one stands before the point: 5 with S = 2
        // becomes 005 and then 0.05.
        while ((int32_t)want.size() <= S) {
            want.insert(want.begin(), '0');
        }
        want.insert(want.size() - (size_t)S, ".");
        if (neg) {
            want.insert(want.begin(), '-');
        }
        SCOPED_TRACE(text + " (" + std::to_string(P) + "," + std::to_string(S) + ")");
        xdec out{};
        int32_t rc =
            bcast_double_to_dec_directly_by_char(text.data(), (int32_t)text.size(), P, S, &out);
        // Leading zeros take no precision: 007 counts as one integer digit, and an integer part of
        // zeros counts as none.
        const int32_t int_digits = [&] {
            size_t z = 0;
            while (z < (size_t)id && digits[z] == '0') {
                z++;
            }
            return (int32_t)((size_t)id - z);
        }();
        if (int_digits > P - S) {
            ASSERT_EQ(rc, neg ? -6165 : -6164);
            continue;
        }
        ASSERT_GE(rc, 0);
        xdec w = dec(want.c_str());
        ASSERT_EQ(xdec_cmp(&out, &w), 0) << want;
        // The warning is due only if a dropped digit is non-zero: 1.500 cut to one place is still
        // exact and returns 0.
        bool cut = false;
        for (int d = id + S; d < id + fd; d++) {
            cut = cut || digits[(size_t)d] != '0';
        }
        ASSERT_EQ(rc, cut ? 114 : 0);
    }
    mpz_clears(v, q, p10, nullptr);
}

TEST_F(BcastFloatDec, ValueRoutines)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The two sources treat special values differently. A double NaN or infinity is refused by the
    // routine, whereas a float NaN becomes 0 and a float infinity gets the codes the parser gives
    // "inf", which depend on the column's size.
    const struct {
        const char* what;
        int32_t mask;
        bool single;
        double x;
        int32_t p, s;
        int32_t rc;
        // Null here means the output is not compared, unlike in the parser table, where it demands
        // an untouched output.
        const char* value;
    } cases[] = {
        {"plain", 0, false, 123.456, 10, 2, 114, "123.45"},
        {"mask 1 small", 1, false, 1e-5, 10, 5, 0, "0.00001"},
        {"mask 1 small cut", 1, false, 1e-5, 10, 4, 114, "0"},
        {"mask 1 one and a half", 1, false, 1.5e-5, 10, 5, 114, "0.00001"},
        {"mask 1 zero", 1, false, 0.0, 10, 2, 0, "0"},
        {"mask 1 tenth", 1, false, 0.1, 10, 2, 0, "0.1"},
        {"shortest", 2, false, 0.1, 0, 0, 0, "0.1"},
        {"shortest large", 2, false, 1e20, 0, 0, 0, "1e20"},
        {"too many digits", 0, false, 12345.0, 5, 2, -6164, nullptr},
        {"nan", 0, false, nan, 10, 2, -6128, nullptr},
        {"infinity", 0, false, inf, 10, 2, -6102, nullptr},
        {"binary precision", 0, false, 1.0 / 3.0, 10, 129, 0, nullptr},
        {"float", 0, true, 123.4567, 10, 4, 0, "123.4567"},
        {"float nan", 0, true, nan, 10, 2, 0, "0"},
        {"float infinity", 0, true, inf, 10, 2, -6128, nullptr},
        {"float infinity, small column", 0, true, inf, 2, 0, -6164, nullptr},
        {"float negative infinity, small column", 0, true, -inf, 2, 0, -6165, nullptr},
        {"tiny", 0, false, 1e-200, 10, 2, -6164, nullptr},
        {"tiny negative", 0, false, -1e-200, 10, 2, -6165, nullptr},
        {"float shortest", 2, true, 0.1, 0, 0, 0, "0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ini_set_value(886, c.mask);
        // Clearing the stack lets the count at the end of the loop speak for this case alone.
        xqerr_stk_clear(&env_);
        xdec out = dec("777");
        int32_t rc =
            c.single ? bcast_float_to_dec_directly_with_len_prec(&env_, c.p, c.s, &out, (float)c.x)
                     : bcast_double_to_dec_directly_with_len_prec(&env_, c.p, c.s, &out, c.x);
        EXPECT_EQ(rc, c.rc);
        if (c.value != nullptr) {
            xdec w = dec(c.value);
            EXPECT_EQ(xdec_cmp(&out, &w), 0);
        }
        /* NaN and a double infinity are pushed by the routine; the parser pushes nothing. */
        const bool pushed = !c.single && (isnan(c.x) || isinf(c.x));
        EXPECT_EQ(n_pushed(), pushed ? 1u : 0u);
    }
}

TEST_F(BcastFloatDec, BatchMembers)
{
    bdta3_col* src = values<double>(11, F64{1.235, -1.235, std::nan(""), HUGE_VAL, std::nullopt});
    bdta3_col* dst = column(9, 5);
    std::vector<int32_t> errs(5, 0);
    // Precision and scale travel in one integer, precision in the bits above the low eight. Since
    // an error array is passed, the walk goes on past the NaN row and reaches the infinity.
    EXPECT_EQ(bcast_double_to_dec(&env_, m(), src, 5 << 8 | 2, dst, 5, errs.data(), nullptr),
              -6102);
    // The column cast rounds 1.235 to 1.24, whereas the value routine above cuts 123.456 to
    // 123.45.
    xdec a = dec("1.24"), b = dec("-1.24");
    EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[0], &a), 0);
    EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[1], &b), 0);
    EXPECT_EQ(errs[2], -6128);
    EXPECT_EQ(errs[3], -6102);
    EXPECT_EQ(state(dst, 4), 0);

    /* Under mask 0 a float keeps six significant digits. */
    int32_t saved = global_calc_var.double_to_dec_mask;
    // This mask is a separate global that TearDown does not restore, so it is put back by hand
    // below. The checks in between are non-fatal, so that line is reached even when one fails.
    global_calc_var.double_to_dec_mask = 0;
    bdta3_col* fsrc = values<float>(10, F32{123.4567f});
    bdta3_col* fdst = column(9, 1);
    EXPECT_EQ(bcast_float_to_dec(&env_, m(), fsrc, 10 << 8 | 4, fdst, 1, nullptr, nullptr), 0);
    bdta3_col* dsrc = values<double>(11, F64{123.4567});
    bdta3_col* ddst = column(9, 1);
    EXPECT_EQ(bcast_double_to_dec(&env_, m(), dsrc, 10 << 8 | 4, ddst, 1, nullptr, nullptr), 0);
    global_calc_var.double_to_dec_mask = saved;
    // The column has room for four decimals, yet the float loses its last digit to the six-digit
    // limit. The double with the same digits keeps them all.
    xdec f6 = dec("123.457"), d7 = dec("123.4567");
    EXPECT_EQ(xdec_cmp(&((const xdec*)fdst->data->values)[0], &f6), 0);
    EXPECT_EQ(xdec_cmp(&((const xdec*)ddst->data->values)[0], &d7), 0);
}

}  // namespace
