// Decimals built to a declared precision and scale, the binary forms, the
// sequence form and the one-unit step of the casts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "xdec2_test_util.h"
#include "xq/nbin.h"

namespace {

using xdec2_test::CalcSettings;
using xdec2_test::Dec;
using xdec2_test::P;
using xdec2_test::Plain;

// Precision minus scale is the room for integer digits: with (5,2) three are allowed, so 123
// passes and 1234 returns -6149. Precision 0 sets no limit. The XDEC_FLOAT_SCALE row rounds to
// significant digits instead, and 123456789 keeps four of them.
TEST(DecimalPrec, FromInt64)
{
    struct Case {
        int64_t v;
        uint8_t prec, scale;
        int rc;
        const char* text;
    };
    const Case kCases[] = {
        {12345, 4, 0, -6149, ""},
        {12345, 12, 0, 0, "12345"},
        {12345, 12, 2, 0, "12345"},
        {123, 5, 2, 0, "123"},
        {1234, 5, 2, -6149, ""},
        {-999, 3, 0, 0, "-999"},
        {1234567890123, 0, 0, 0, "1234567890123"},
        {12345678901, 10, 0, 0, "12345678901"},  // 10 integer digits allowed: not limited
        {123456789, 10, XDEC_FLOAT_SCALE, 0, "123500000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.v);
        xdec out;
        EXPECT_EQ(xdec_from_int64_with_len_prec(c.v, c.prec, c.scale, &out), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(Plain(out), c.text);
        }
    }
}

TEST(DecimalPrec, FromText)
{
    struct Case {
        const char* text;
        uint8_t prec, scale;
        // One code for each of the three text readers called below, in order; they accept the same
        // values but report some failures differently.
        int rc, rc2, rc3;
        const char* value;
    };
    // With (4,2) two integer digits fit, so 123.456 fails, and only the third reader tells the
    // sides apart: -6164 for positive, -6165 for negative. With (1,2) the scale exceeds the
    // precision, so 0.5 is already too large. Empty text is a zero with code 0 in the first
    // reader, and 109 in the other two.
    const Case kCases[] = {
        {"123.456", 5, 2, 0, 0, 0, "123.46"},
        {"123.456", 4, 2, -6108, -6108, -6164, ""},
        {"-123.456", 4, 2, -6108, -6108, -6165, ""},
        {"123.456", 0, 0, 0, 0, 0, "123.456"},
        {"123.456", 6, 0, 0, 0, 0, "123"},
        {"123.456", 2, 0, -6102, -6102, -6102, ""},
        {"0.5", 1, 2, -6108, -6108, -6102, ""},
        {"", 5, 2, 0, 109, 109, "0"},
        {"abc", 5, 2, -6128, -6128, -6128, ""},
        {"99.995", 4, 2, -6102, -6102, -6102, ""},  // rounding carries into a third integer digit
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << c.text << " (" << (int)c.prec << "," << (int)c.scale << ")");
        const uint32_t len = (uint32_t)strlen(c.text);
        xdec out;
        EXPECT_EQ(xdec_from_char_with_len_prec(nullptr, c.text, len, c.prec, c.scale, '.', &out),
                  c.rc);
        if (c.rc == 0) {
            // The value has to be read here, because the next two calls receive the same out.
            EXPECT_EQ(Plain(out), c.value);
        }
        EXPECT_EQ(xdec_from_char_with_len_prec2(nullptr, c.text, len, c.prec, c.scale, '.', &out),
                  c.rc2);
        EXPECT_EQ(xdec_from_char_with_len_prec3(nullptr, c.text, len, c.prec, c.scale, '.', &out),
                  c.rc3);
    }
    xdec out;
    // The decimal character is a parameter, so the comma splits the number, and 1.25 at scale 1
    // rounds up to 1.3.
    EXPECT_EQ(xdec_from_char_with_len_prec(nullptr, "1,25", 4, 5, 1, ',', &out), 0);
    EXPECT_EQ(Plain(out), "1.3");
    EXPECT_EQ(xdec_from_char_with_len_prec(nullptr, "123.456", 7, 7, XDEC_FLOAT_SCALE, '.', &out),
              0);
    EXPECT_EQ(Plain(out), "123") << "rounded to FLOAT(7)";
}

TEST(DecimalPrec, FromNumbers)
{
    CalcSettings cs;
    // Set before any conversion, so the results below are tied to this value of the setting.
    cs.var().double_to_dec_mask = 0;
    xdec out;
    EXPECT_EQ(xdec_from_double_with_len_prec(nullptr, 5, 2, &out, 123.456), 0);
    EXPECT_EQ(Plain(out), "123.46");
    EXPECT_EQ(xdec_from_double_with_len_prec(nullptr, 4, 2, &out, 123.456), -6149);
    EXPECT_EQ(xdec_from_double_with_len_prec(nullptr, 4, 2, &out, std::nan("")), -6128);
    // 2.25 is exact in binary, so this is a true tie: 2.3 shows that halves round away from zero,
    // where rounding to even would give 2.2.
    EXPECT_EQ(xdec_from_float_with_len_prec(nullptr, 3, 1, &out, 2.25f), 0);
    EXPECT_EQ(Plain(out), "2.3");
    EXPECT_EQ(xdec_from_float_with_len_prec(nullptr, 3, 1, &out, 225.0f), -6149);
    const xdec v = Dec("-98.765");
    // Ties go away from zero for negative values as well: -98.765 becomes -98.77. With (3,2) only
    // one integer digit is left, so 98 does not fit.
    EXPECT_EQ(xdec_from_xdec_with_len_prec(nullptr, &v, 4, 2, &out), 0);
    EXPECT_EQ(Plain(out), "-98.77");
    EXPECT_EQ(xdec_from_xdec_with_len_prec(nullptr, &v, 3, 2, &out), -6149);
    EXPECT_EQ(Plain(v), "-98.765") << "the source is not changed";
}

TEST(DecimalPrec, BinaryForms)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int rc;
        const char* text;
    };
    // Bytes are read with the highest first, so 00 00 01 00 is 256. Eight bytes form a signed
    // 64-bit number, hence eight FF bytes give -1. A ninth leading byte is accepted when it is
    // zero and overflows when it is 01. No bytes at all give 0.
    const Case kOld[] = {
        {{0x00, 0x00, 0x01, 0x00}, 0, "256"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0, 0}, -6102, ""},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, "-1"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, "-1"},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, "9223372036854775807"},
        {{}, 0, "0"},
    };
    for (const auto& c : kOld) {
        SCOPED_TRACE(c.text);
        xdec out;
        EXPECT_EQ(xdec_from_binary_old(c.bytes.data(), (uint32_t)c.bytes.size(), 0, 0, &out), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(Plain(out), c.text);
        }
    }
    uint64_t u = 0;
    // Ten leading zero bytes make this longer than 64 bits, yet the value still fits and must be
    // accepted.
    const uint8_t one[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(nbin_to_lint64(one, sizeof one, &u), 0);
    EXPECT_EQ(u, 1u);

    const xdec v = Dec("123.45");
    xdec out;
    // The stored bytes of a decimal serve as input and are checked against the declared size
    // without rounding: 123.45 fits (5,2), but (5,1) would lose a digit and (4,2) lacks room for
    // 123.
    EXPECT_EQ(xdec_from_binary_new(nullptr, v.value, v.len, 5, 2, &out), 0);
    EXPECT_EQ(Plain(out), "123.45");
    EXPECT_EQ(xdec_from_binary_new(nullptr, v.value, v.len, 5, 1, &out), -6151)
        << "would need rounding";
    EXPECT_EQ(xdec_from_binary_new(nullptr, v.value, v.len, 4, 2, &out), -6151);
    const uint8_t damaged[] = {193, 0, 200};
    // Precision 0 lifts the size limit but not the check of the bytes themselves. Zero length is
    // refused too, unlike in the old form above.
    EXPECT_EQ(xdec_from_binary_new(nullptr, damaged, sizeof damaged, 0, 0, &out), -6151);
    EXPECT_EQ(xdec_from_binary_new(nullptr, v.value, 0, 0, 0, &out), -6151);
}

TEST(DecimalPrec, SequenceForm)
{
    struct Case {
        int64_t high, low;
        const char* text;
    };
    // The value is high * 10^18 + low, with the sign in the top bit of high and its magnitude in
    // the low 60 bits: high 2 and low 3 give 2000000000000000003. INT64_MAX as high stands for a
    // zero high part, and then low brings its own sign.
    const Case kCases[] = {
        {INT64_MAX, 5, "5"},
        {INT64_MAX, -5, "-5"},
        {(int64_t)0x8000000000000000ull, 5, "-5"},
        {2, 3, "2000000000000000003"},
        {(int64_t)0x8000000000000002ull, 3, "-2000000000000000003"},
        {0x0FFFFFFFFFFFFFFFll, 999999999999999999ll, "1152921504606846975999999999999999999"},
        {0x7000000000000001ll, 0, "1000000000000000000"},  // the top bits are not part of the value
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        xdec out;
        ASSERT_EQ(xdec_from_extd_seq(c.high, c.low, &out), 0);
        EXPECT_EQ(Plain(out), c.text);
    }
    struct Back {
        const char* text;
        int rc;
        int64_t high, low;
    };
    // A number below 10^18 is written with a high part of 0, not INT64_MAX, and a negative one
    // keeps low positive and sets the top bit of high. The largest high part is 2^60 - 1 =
    // 1152921504606846975; one more returns -6102.
    const Back kBack[] = {
        {"-2000000000000000003", 0, (int64_t)0x8000000000000002ull, 3},
        {"5", 0, 0, 5},
        {"-5", 0, (int64_t)0x8000000000000000ull, 5},
        {"1152921504606846975999999999999999999", 0, 0x0FFFFFFFFFFFFFFFll, 999999999999999999ll},
        {"1152921504606846976000000000000000000", -6102, 0, 0},  // a high part beyond 60 bits
        {"1e50", -6164, 0, 0},
    };
    for (const auto& c : kBack) {
        SCOPED_TRACE(c.text);
        int64_t h = 0, l = 0;
        EXPECT_EQ(xdec_to_extd_seq(P(Dec(c.text)), &h, &l), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(h, c.high);
            EXPECT_EQ(l, c.low);
            // Reading the pair back must give the starting number, so the two directions have to
            // change together.
            xdec again;
            ASSERT_EQ(xdec_from_extd_seq(h, l, &again), 0);
            EXPECT_EQ(Plain(again), Plain(Dec(c.text)));
        }
    }
}

TEST(DecimalPrec, MaxLenAndUnitStep)
{
    {
        CalcSettings cs;
        cs.var().decimal_enhanced = 0;
        // xdec_sys_init runs after each change of the setting and before the length is read, which
        // is then expected to be 38 or 40.
        xdec_sys_init(nullptr);
        EXPECT_EQ(xdec_get_max_def_len(), 38);
        cs.var().decimal_enhanced = 1;
        xdec_sys_init(nullptr);
        EXPECT_EQ(xdec_get_max_def_len(), 40);
    }
    struct Case {
        const char* x;
        uint8_t scale;
        uint8_t sign;
        const char* text;
    };
    // The step is one unit at the given scale, in the direction of the sign argument: 99.9 at
    // scale 1 adds 0.1 and carries into a new digit, giving 100. A scale finer than the number
    // extends it, so 12 at scale 3 becomes 12.001.
    const Case kCases[] = {
        {"0", 2, XDEC_SIGN_POS, "0.01"},    {"0", 0, XDEC_SIGN_NEG, "-1"},
        {"1.23", 2, XDEC_SIGN_POS, "1.24"}, {"-1.23", 2, XDEC_SIGN_NEG, "-1.24"},
        {"99.9", 1, XDEC_SIGN_POS, "100"},  {"12", 3, XDEC_SIGN_POS, "12.001"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        xdec out;
        ASSERT_EQ(xdec_add_one_to_lowest_digit(P(Dec(c.x)), 10, c.scale, c.sign, &out), 0);
        EXPECT_EQ(Plain(out), c.text);
    }
}

}  // namespace
