// Decimals and machine numbers: integers both ways, scaled integers, doubles and
// floats through text, with random round trips against the C++ library.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "xdec2_test_util.h"
#include "xq/err.h"

namespace {

using xdec2_test::CalcSettings;
using xdec2_test::Dec;
using xdec2_test::P;
using xdec2_test::Plain;

TEST(DecimalInt, FromInt64)
{
    xdec x;
    // The last argument is the greatest number of digits allowed, and 255 is far above the 19 an
    // int64 can need.
    EXPECT_EQ(xdec_from_int64(&x, INT64_MIN, 255), 0);
    // The 19 digits fill ten base-100 pairs, 9 22 33 72 03 68 54 77 58 08. With the sign byte in
    // front and the terminator of a negative value behind, that makes 12 bytes. Weight 9 says that
    // the first pair counts units of 100^9.
    EXPECT_EQ(x.len, 12);
    EXPECT_EQ(x.sign, XDEC_SIGN_NEG);
    EXPECT_EQ(x.ndigits, 19);
    EXPECT_EQ(x.weight, 9);
    EXPECT_EQ(memcmp(x.value, xdec_min_int64_val, 12), 0);
    EXPECT_EQ(Plain(x), "-9223372036854775808");

    // INT64_MIN has 19 digits, so a limit of 18 refuses it before anything is stored. The smaller
    // value 12345 below behaves differently: it returns the same code, but the decimal is filled
    // in.
    xdec keep = Dec("7");
    EXPECT_EQ(xdec_from_int64(&keep, INT64_MIN, 18), -6149);
    EXPECT_EQ(Plain(keep), "7") << "left as it was";
    EXPECT_EQ(xdec_from_int64(&keep, INT64_MIN, 19), 0);

    EXPECT_EQ(xdec_from_int64(&x, 12345, 4), -6149);
    EXPECT_EQ(Plain(x), "12345") << "the value is still delivered";
    EXPECT_EQ(xdec_from_int64(&x, 12345, 5), 0);
    EXPECT_EQ(xdec_from_int64(&x, 0, 255), 0);
    EXPECT_EQ(x.value[0], XDEC_SIGN_ZERO);

    // Normalised forms, byte for byte the parser's.
    for (int64_t v : std::initializer_list<int64_t>{1, -1, 100, -100, 1000000, 99, 101, INT64_MAX,
                                                    -INT64_MAX}) {
        SCOPED_TRACE(v);
        // 100 and 1000000 end in zero pairs, which the parser does not store and this conversion
        // must strip as well. 99 and 101 lie on either side of the step from one pair to two.
        ASSERT_EQ(xdec_from_int64(&x, v, 255), 0);
        xdec p = Dec(std::to_string(v));
        EXPECT_EQ(x.len, p.len);
        EXPECT_EQ(memcmp(x.value, p.value, p.len), 0);
        EXPECT_EQ(x.ndigits, p.ndigits);
        EXPECT_EQ(x.rscale, p.rscale);
    }
    EXPECT_EQ(xdec_from_ulint64(&x, UINT64_MAX), 0);
    EXPECT_EQ(memcmp(x.value, xdec_max_ulint64_val, sizeof xdec_max_ulint64_val), 0);
}

TEST(DecimalInt, FromScaledInt)
{
    struct Case {
        int64_t v;
        int scale;
        const char* text;
    };
    // The result is v / 10^scale with trailing zeros removed, so 1000 at scale 1 is "100". An odd
    // scale moves digits across the base-100 pairs: 12345 is stored as 1 23 45 at scale 2, but as
    // 12 34 50 at scale 1. INT64_MIN is included because its magnitude does not fit int64_t.
    const Case kCases[] = {
        {12345, 2, "123.45"},
        {12345, 1, "1234.5"},
        {5, 3, "0.005"},
        {1000, 1, "100"},
        {-12345, 3, "-12.345"},
        {0, 5, "0"},
        {INT64_MIN, 0, "-9223372036854775808"},
        {INT64_MIN, 19, "-0.9223372036854775808"},
        {7, 38, "0.00000000000000000000000000000000000007"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        xdec x;
        EXPECT_EQ(xdec_from_dec_int64(&x, c.v, c.scale), 0);
        EXPECT_EQ(Plain(x), c.text);
    }
    xdec x;
    // INT_MIN is written as a difference because 2147483648 does not fit an int, so the plain
    // literal would have a wider type.
    EXPECT_EQ(xdec_from_dec_int(&x, -2147483647 - 1, 4), 0);
    EXPECT_EQ(Plain(x), "-214748.3648");
}

TEST(DecimalInt, ToInt64)
{
    struct Case {
        const char* text;
        int rc;
        int64_t v;
    };
    // Halves round away from zero, and the range is checked on the rounded value.
    // 9223372036854775807.4 therefore fits, while .5 becomes 9223372036854775808 and fails. On the
    // negative side there is room for one more unit. "0.05" checks that rounding looks at the tens
    // digit of the first fraction pair, 05, and not at its 5.
    const Case kCases[] = {
        {"9223372036854775807.4", 0, INT64_MAX},
        {"9223372036854775807.49999", 0, INT64_MAX},
        {"9223372036854775807.5", -6102, 0},
        {"-9223372036854775808.4", 0, INT64_MIN},
        {"-9223372036854775808.5", -6102, 0},
        {"-9223372036854775807.6", 0, INT64_MIN},
        {"9223372036854775808", -6102, 0},
        {"10000000000000000000", -6102, 0},
        {"1e100", -6102, 0},
        {"2.5", 0, 3},
        {"-2.5", 0, -3},
        {"0.5", 0, 1},
        {"-0.5", 0, -1},
        {"0.49", 0, 0},
        {"0.05", 0, 0},
        {"1234567890123456789", 0, 1234567890123456789},
        {"1200", 0, 1200},
        {"0", 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t v = 0;
        EXPECT_EQ(xdec_get_int64(P(Dec(c.text)), &v), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(v, c.v);
        }
    }
    // The 32-bit reading follows the same rule at its own limits: a fraction of .4 is dropped at
    // either end, while .5 above INT32_MAX overflows.
    int32_t i = 0;
    EXPECT_EQ(xdec_get_int(P(Dec("-2147483648.4")), &i), 0);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(xdec_get_int(P(Dec("2147483647.5")), &i), -6102);
    EXPECT_EQ(xdec_get_int(P(Dec("2147483647.4")), &i), 0);
    EXPECT_EQ(i, INT32_MAX);

    uint64_t u = 9;
    EXPECT_EQ(xdec_get_ulint64(P(Dec("18446744073709551615.4")), &u), 0);
    EXPECT_EQ(u, UINT64_MAX);
    u = 9;
    EXPECT_EQ(xdec_get_ulint64(P(Dec("18446744073709551615.5")), &u), -6102);
    // -0.4 would round to 0, but the unsigned reading refuses it because of its sign. The marker 9
    // then confirms that neither failure wrote to the output.
    EXPECT_EQ(xdec_get_ulint64(P(Dec("-0.4")), &u), -6102);
    EXPECT_EQ(u, 9u) << "untouched on failure";
    EXPECT_EQ(xdec_get_ulint64(P(Dec("0.5")), &u), 0);
    EXPECT_EQ(u, 1u);
}

TEST(DecimalInt, ToInt64Directly)
{
    struct Case {
        const char* text;
        int rc;
        int64_t v;
        char sign;
    };
    // This conversion cuts the fraction off instead of rounding, and reports the loss as 114. So
    // 9223372036854775807.9 still gives INT64_MAX, where xdec_get_int64 would overflow. Too large
    // is -6164 and too small is -6165. The sign is returned separately because -0.9 becomes 0,
    // which cannot carry it.
    const Case kCases[] = {
        {"-9223372036854775808.7", 114, INT64_MIN, '-'},
        {"-9223372036854775809", -6165, 0, '-'},
        {"9223372036854775807.9", 114, INT64_MAX, '+'},
        {"9223372036854775808", -6164, 0, '+'},
        {"1e30", -6164, 0, '+'},
        {"-1e30", -6165, 0, '-'},
        {"12.0001", 114, 12, '+'},
        {"12", 0, 12, '+'},
        {"0.9", 114, 0, '+'},
        {"-0.9", 114, 0, '-'},
        {"-7.5", 114, -7, '-'},
        {"0", 0, 0, '+'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Both markers must be replaced in every case: an overflow still stores 0 and the sign of
        // the input.
        int64_t v = 99;
        char sign = '?';
        EXPECT_EQ(xdec_get_int64_directly(P(Dec(c.text)), &v, &sign), c.rc);
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(sign, c.sign);
    }
}

TEST(DecimalInt, ToScaledInt)
{
    struct Case {
        const char* text;
        uint32_t prec, scale;
        int rc;
        int64_t v;
    };
    // The value is scaled by 10^scale, rounded half away from zero, and must then have at most
    // prec digits. 123.455 at scale 2 is 12345.5 and gives 12346. 999.995 at scale 2 rounds up to
    // 100000, six digits against a precision of 5, and fails, while 999.994 gives 99999.
    const Case kCases[] = {
        {"123.45", 5, 2, 0, 12345},
        {"123.455", 6, 2, 0, 12346},
        {"-123.455", 6, 2, 0, -12346},
        {"999.995", 5, 2, -6102, 0},
        {"999.994", 5, 2, 0, 99999},
        {"1234.5", 5, 2, -6102, 0},
        {"0.005", 3, 2, 0, 1},
        {"0.004", 3, 2, 0, 0},
        {"12", 10, 3, 0, 12000},
        {"1.5", 4, 0, 0, 2},
        {"0.000000000000000000001", 38, 38, 0, 100000000000000000},
        {"1", 38, 38, -6102, 0},  // 10^38 units do not fit 64 bits
        {"100000000000000000000", 38, 0, -6102, 0},
        {"0", 1, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t v = 0;
        EXPECT_EQ(xdec_get_dec_int64(P(Dec(c.text)), c.prec, c.scale, &v), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(v, c.v);
        }
    }
    int32_t i = 0;
    EXPECT_EQ(xdec_get_dec_int(P(Dec("21474836.47")), 10, 2, &i), 0);
    EXPECT_EQ(i, INT32_MAX);
    // 2147483648 has ten digits and so meets the precision of 10. It is the int32 range that
    // refuses it.
    EXPECT_EQ(xdec_get_dec_int(P(Dec("21474836.48")), 10, 2, &i), -6102);
    EXPECT_EQ(power10(0), 1u);
    // 10^19 is the largest power of ten in 64 unsigned bits. Beyond it the function returns 0, so
    // a caller has to keep the exponent within 0 to 19.
    EXPECT_EQ(power10(19), 10000000000000000000ull);
    EXPECT_EQ(power10(20), 0u);
}

TEST(DecimalInt, RandomIntegerRoundTrips)
{
    std::mt19937_64 rng(8104);
    for (int i = 0; i < 20000; i++) {
        // Shifting by a random 0 to 63 bits spreads the values over all lengths. Unshifted draws
        // would nearly all have 18 or 19 digits and leave short numbers untested.
        const int64_t v = (int64_t)(rng() >> (rng() % 64));
        const int64_t s = (i & 1) ? -v : v;
        xdec x;
        ASSERT_EQ(xdec_from_int64(&x, s, 255), 0);
        ASSERT_EQ(Plain(x), std::to_string(s));
        int64_t back = 0;
        ASSERT_EQ(xdec_get_int64(&x, &back), 0);
        ASSERT_EQ(back, s);
        // A scaled reading writes the same digits with a point.
        const int scale = (int)(rng() % 20);
        // Writing and reading at the same scale must cancel out: 12345 at scale 2 is 123.45 and
        // reads back as 12345. The precision of 38 keeps the digit limit from interfering.
        ASSERT_EQ(xdec_from_dec_int64(&x, s, scale), 0);
        int64_t scaled = 0;
        ASSERT_EQ(xdec_get_dec_int64(&x, 38, (uint32_t)scale, &scaled), 0) << Plain(x);
        ASSERT_EQ(scaled, s);
    }
}

TEST(DecimalDouble, FromDoubleMasks)
{
    CalcSettings cs;
    struct Case {
        int mask;
        double d;
        const char* text;
    };
    // 1/3 tells the masks apart: mask 0 keeps 15 significant digits, and mask 2 gives the 16 of
    // the shortest text that reads back to the same double.
    const Case kCases[] = {
        {0, 0.1, "0.1"},
        {0, 1.0 / 3, "0.333333333333333"},
        {0, 1e20, "100000000000000000000"},
        {1, 1e-5, "0.00001"},
        {1, 123.25, "123.25"},
        {1, 1e15, "1000000000000000"},
        {2, 0.1, "0.1"},
        {2, 1.0 / 3, "0.3333333333333333"},
        {2, -2.5e-7, "-0.00000025"},
        {2, 0.0, "0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " " << c.text);
        // The setting is changed just before the call, so a conversion has to use the current mask
        // and not one remembered from an earlier case.
        cs.var().double_to_dec_mask = c.mask;
        xdec x;
        ASSERT_EQ(xdec_from_double(nullptr, &x, c.d), 0);
        EXPECT_EQ(Plain(x), c.text);
    }
    struct FCase {
        int mask;
        float f;
        const char* text;
    };
    // 0.1f is really about 0.10000000149. Mask 1 shows nine significant digits of it, 0.100000001,
    // while mask 2 gives the shortest text that still identifies the float.
    const FCase kFloat[] = {
        {0, 0.1f, "0.1"},
        {1, 0.1f, "0.100000001"},
        {2, 0.1f, "0.1"},
        {2, 3.4028235e38f, "340282350000000000000000000000000000000"},
    };
    for (const auto& c : kFloat) {
        SCOPED_TRACE(testing::Message() << "float mask " << c.mask << " " << c.text);
        cs.var().double_to_dec_mask = c.mask;
        xdec x;
        ASSERT_EQ(xdec_from_float(nullptr, &x, c.f), 0);
        EXPECT_EQ(Plain(x), c.text);
    }
}

TEST(DecimalDouble, NonFiniteArePushed)
{
    xqerr_sys_init(0, 1);
    auto env = std::make_unique<xqenv>();
    xqenv_init(env.get());
    xdec x;
    // NaN counts as an invalid number, -6128, and infinity as an overflow, -6102. Both are
    // returned and also pushed onto the environment's error stack in call order.
    EXPECT_EQ(xdec_from_double(env.get(), &x, std::nan("")), -6128);
    EXPECT_EQ(xdec_from_float(env.get(), &x, std::numeric_limits<float>::infinity()), -6102);
    // A fatal check comes first because the next two lines read entries that exist only if both
    // errors were pushed.
    ASSERT_EQ(env->err_stk.n_ents, 2u);
    EXPECT_EQ(env->err_stk.ents[0].code, -6128);
    EXPECT_EQ(env->err_stk.ents[1].code, -6102);
    // Without an environment there is nowhere to push the error, and the code comes back all the
    // same.
    EXPECT_EQ(xdec_from_double(nullptr, &x, -std::numeric_limits<double>::infinity()), -6102);
}

TEST(DecimalDouble, ToDouble)
{
    struct Case {
        const char* text;
        double d;
    };
    const Case kCases[] = {
        {"0", 0.0},
        {"0.1", 0.1},
        {"-123.456", -123.456},
        {"1e125", 1e125},
        {"1e-120", 1e-120},
        {"12345678901234567890123456789012345678", 12345678901234567890123456789012345678.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Starting at 1 shows that the function itself sets the code to 0 on success. It is reset
        // before the second route for the same reason.
        int err = 1;
        EXPECT_EQ(xdec_get_double(nullptr, P(Dec(c.text)), &err, 1), c.d);
        EXPECT_EQ(err, 0);
        err = 1;
        EXPECT_EQ(xdec_get_double_org(P(Dec(c.text)), &err, 1), c.d);
        EXPECT_EQ(err, 0);
    }
}

TEST(DecimalDouble, RandomShortestRoundTrips)
{
    CalcSettings cs;
    // The round trip needs mask 2. The 15 digits of mask 0 would not bring back a value such as
    // 1/3 exactly.
    cs.var().double_to_dec_mask = 2;
    std::mt19937_64 rng(14104);
    for (int i = 0; i < 50000; i++) {
        // Doubles whose magnitude a decimal can hold.
        double d = std::ldexp((double)(rng() >> 11) / 9007199254740992.0, (int)(rng() % 800) - 400);
        if (i & 1) {
            d = -d;
        }
        xdec x;
        ASSERT_EQ(xdec_from_double(nullptr, &x, d), 0);
        int err = 1;
        double back = xdec_get_double(nullptr, &x, &err, 1);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(back, d) << Plain(x);
    }
}

// Comparing bits tells 0.0 from -0.0 and lets equal NaN patterns match, neither of which == would
// do.
uint64_t
bits_of(double d)
{
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

/* The computed double against the text route (and its code), bit for bit. */
void
expect_same_as_text(const xdec& x, const std::string& what)
{
    int err = 1;
    int err_text = 1;
    double d = xdec_get_double(nullptr, &x, &err, 1);
    // Zero does not go through the text route. The expected result is set here to positive zero
    // with code 0, so a stored zero must not yield -0.0.
    double t = x.value[0] == XDEC_SIGN_ZERO ? 0.0 : xdec_get_double_org(&x, &err_text, 1);
    if (x.value[0] == XDEC_SIGN_ZERO) {
        err_text = 0;
    }
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's loop
    // goes on. The text in the message is what identifies the value.
    ASSERT_EQ(bits_of(d), bits_of(t)) << what << " = " << Plain(x);
    ASSERT_EQ(err, err_text) << what;
}

// std::to_string has no overload for 128-bit integers. Digits are taken from the right and put in
// front, so 120 grows as "0", "20", "120". The do-while makes zero give "0" and not an empty
// string.
std::string
u128_text(unsigned __int128 v)
{
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

TEST(DecimalDouble, EdgeValuesAreTheNearestDouble)
{
    /* Exact decimal texts: the C library's reading is the nearest double. */
    const char* const kTexts[] = {
        "0",
        "-0.0",
        "1",
        "-1",
        "0.1",
        "-0.3",
        "123.4567",
        "-99999999999999.9999",
        "9007199254740992",
        "9007199254740993",
        "9007199254740995",
        "-9007199254740993",
        "9007199254740993.00000000000000000001",
        "9007199254740992.99999999999999999999",
        "18446744073709551615",
        "18446744073709551616",
        "99999999999999999999",
        "12345678901234567890123456789012345678",
        "-99999999999999999999999999999999999999",
        "0.12345678901234567890123456789012345678",
        "0.00000000000000000000000000000000000001",
        "1e125",
        "9.9999999999999999999999999999999999999e125",
        "1e-130",
        "-1.5e-129",
        "2.2250738585072014e-100",
        "1.7976931348623157e100",
        "4.9406564584124654e-120",
        "0.5",
        "2.5",
        "1e22",
        "1e23",
        "8.589973e9",
        "123456789012345678e-22",
        "7.3177701707893310e15",
        "9.2233720368547758075e18",
        "1.00000000000000011102230246251565404236316680908203125",
    };
    for (const char* t : kTexts) {
        SCOPED_TRACE(t);
        xdec x = Dec(t);
        int err = 1;
        double d = xdec_get_double(nullptr, &x, &err, 1);
        EXPECT_EQ(err, 0);
        // The expected value is read from the decimal's own text, not from the source text. Any
        // rounding done while parsing a very long text then does not count against the conversion.
        EXPECT_EQ(bits_of(d),
                  bits_of(x.value[0] == XDEC_SIGN_ZERO ? 0.0 : strtod(Plain(x).c_str(), nullptr)));
        expect_same_as_text(x, t);
        /* FLOAT takes the double and narrows it: past its range or subnormal the
         * narrowing decides, the same for both routes. */
        int e2 = 1;
        float f = static_cast<float>(xdec_get_double(nullptr, &x, &e2, 0));
        float ft = static_cast<float>(
            x.value[0] == XDEC_SIGN_ZERO ? 0.0 : xdec_get_double_org(&x, &e2, 0));
        EXPECT_EQ(std::memcmp(&f, &ft, sizeof f), 0);
    }
}

TEST(DecimalDouble, RandomDecimalsMatchTheTextRoute)
{
    std::mt19937_64 rng(6969);
    /* Every precision and scale of a column. */
    for (int prec = 1; prec <= 38; prec++) {
        for (int scale = 0; scale <= prec; scale++) {
            for (int k = 0; k < 60; k++) {
                std::string t = (rng() & 1) ? "-" : "";
                for (int i = 0; i < prec; i++) {
                    // The point goes in once prec - scale digits are written, so precision 5 and
                    // scale 2 give "123.45". At scale 0 the index is not reached and no point
                    // appears. When scale equals prec the text starts with the point.
                    if (i == prec - scale) {
                        t += '.';
                    }
                    t += static_cast<char>('0' + rng() % 10);
                }
                xdec x = Dec(t);
                expect_same_as_text(x, t);
            }
        }
    }
    /* Scientific values over the whole exponent range, up to 40 digits. */
    for (int k = 0; k < 100000; k++) {
        int nd = 1 + static_cast<int>(rng() % 40);
        std::string t = (rng() & 1) ? "-" : "";
        t += static_cast<char>('1' + rng() % 9);
        t += '.';
        for (int i = 1; i < nd; i++) {
            t += static_cast<char>('0' + rng() % 10);
        }
        // The cast to int comes before the subtraction, so exponents run from -128 to 121 instead
        // of wrapping around as unsigned numbers.
        t += "e" + std::to_string(static_cast<int>(rng() % 250) - 128);
        xdec x;
        // Texts that the parser refuses are skipped, since without a decimal there is nothing to
        // compare.
        if (xdec_from_char(&x, t.data(), static_cast<uint32_t>(t.size())) != 0) {
            continue;
        }
        expect_same_as_text(x, t);
    }
    /* Values at and next to the halfway points between large doubles, where the
     * rounding direction rests on the last digit. */
    for (int k = 0; k < 100000; k++) {
        int e = 54 + static_cast<int>(rng() % 72);
        // m is a 53-bit significand with its top bit set, like that of a normal double.
        unsigned __int128 m =
            (static_cast<unsigned __int128>(1) << 52) | (rng() & ((1ull << 52) - 1));
        // 2m + 1 lies halfway between the neighbours 2m and 2m + 2. The shift of 1 to 72 bits
        // scales all three, and the last part moves the value by -1, 0 or +1, giving just below,
        // at and just above the tie. The result stays below 2^126, so it fits the 128-bit type.
        unsigned __int128 mid = ((2 * m + 1) << (e - 53)) - static_cast<int>(rng() % 3) + 1;
        std::string t = u128_text(mid);
        if (t.size() > 38) {
            continue;
        }
        expect_same_as_text(Dec(t), t);
        // The small fraction lifts an exact tie just above the midpoint, so it must round up and
        // no longer to even.
        std::string frac = t + ".0000000000000000001";
        if (frac.size() <= 40) {
            xdec x;
            if (xdec_from_char(&x, frac.data(), static_cast<uint32_t>(frac.size())) == 0) {
                expect_same_as_text(x, frac);
            }
        }
    }
}

TEST(DecimalDouble, RandomStorageBytesMatchTheTextRoute)
{
    /* Well-formed and damaged records alike: any digit bytes, length and exponent
     * byte give the same double and code by both routes. */
    std::mt19937_64 rng(70);
    for (int k = 0; k < 200000; k++) {
        xdec x;
        memset(&x, 0, sizeof x);
        // One record in four gets a length from 0 to 23, which includes lengths too short to hold
        // a digit. The rest get 2 to 21.
        x.len = static_cast<uint8_t>(k % 4 == 0 ? rng() % 24 : 2 + rng() % 20);
        x.value[0] = static_cast<uint8_t>(rng());
        const bool damaged = k % 3 == 0;
        // The first byte carries the sign: a value below XDEC_SIGN_ZERO marks a negative number,
        // and the digit bytes that follow must be encoded to match.
        const bool neg = x.value[0] < XDEC_SIGN_ZERO;
        for (int i = 1; i < XDEC_VALUE_SIZE; i++) {
            uint8_t d = static_cast<uint8_t>(rng() % 100);
            // A digit pair d is stored as d + 1 in a positive number and as 101 - d in a negative
            // one, so 45 becomes 46 or 56. A damaged record takes any byte, including values that
            // stand for no pair.
            x.value[i] =
                damaged ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(neg ? 101 - d : d + 1);
        }
        // Half of the undamaged negative records that are long enough, yet below the maximum
        // length, end in the terminator. It replaces the last used byte, so the length stays the
        // same.
        if (neg && !damaged && x.len >= 2 && x.len < XDEC_MAX_NREC_LEN && (rng() & 1)) {
            x.value[x.len - 1] = XDEC_NEG_TERM;
        }
        // The separate sign field is derived from the first byte, so even a damaged record has the
        // two in agreement.
        x.sign =
            x.value[0] == XDEC_SIGN_ZERO ? XDEC_SIGN_ZERO : (neg ? XDEC_SIGN_NEG : XDEC_SIGN_POS);
        expect_same_as_text(x, "record " + std::to_string(k));
    }
}

}  // namespace
