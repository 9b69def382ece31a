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
    EXPECT_EQ(xdec_from_int64(&x, INT64_MIN, 255), 0);
    EXPECT_EQ(x.len, 12);
    EXPECT_EQ(x.sign, XDEC_SIGN_NEG);
    EXPECT_EQ(x.ndigits, 19);
    EXPECT_EQ(x.weight, 9);
    EXPECT_EQ(memcmp(x.value, xdec_min_int64_val, 12), 0);
    EXPECT_EQ(Plain(x), "-9223372036854775808");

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
    EXPECT_EQ(xdec_get_dec_int(P(Dec("21474836.48")), 10, 2, &i), -6102);
    EXPECT_EQ(power10(0), 1u);
    EXPECT_EQ(power10(19), 10000000000000000000ull);
    EXPECT_EQ(power10(20), 0u);
}

TEST(DecimalInt, RandomIntegerRoundTrips)
{
    std::mt19937_64 rng(8104);
    for (int i = 0; i < 20000; i++) {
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
    EXPECT_EQ(xdec_from_double(env.get(), &x, std::nan("")), -6128);
    EXPECT_EQ(xdec_from_float(env.get(), &x, std::numeric_limits<float>::infinity()), -6102);
    ASSERT_EQ(env->err_stk.n_ents, 2u);
    EXPECT_EQ(env->err_stk.ents[0].code, -6128);
    EXPECT_EQ(env->err_stk.ents[1].code, -6102);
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

}  // namespace
