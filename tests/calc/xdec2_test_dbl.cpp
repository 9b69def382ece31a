// Floating-point text: the scientific writer, the reader, the special texts,
// doubles to integers and the shortest round-trip form, the last checked against
// libstdc++'s std::to_chars / std::from_chars on seeded random values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "xq/xdec.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Returns the text as a std::string after checking that the writer's return value equals the
// length without the terminator. EXPECT is used because a fatal ASSERT cannot appear in a function
// that returns a value.
std::string
Sci(double x, int is_double = 1, char dec = '.')
{
    char buf[XQ_DOUBLE_TEXT_SIZE];
    int n = xq_dou2char_with_nls(is_double, (uint8_t)dec, buf, x);
    EXPECT_EQ((size_t)n, strlen(buf));
    return std::string(buf, (size_t)n);
}

TEST(DoubleText, ScientificWriter)
{
    struct Case {
        double x;
        int is_double;
        char dec;
        const char* text;
    };
    // With is_double set, 1/3 comes out with 16 significant digits, and with it clear, with 8.
    // Trailing zeros are dropped (100.0 gives "1E2"), and the exponent has neither a plus sign nor
    // padding. Negative zero loses its sign here, whereas the shortest writer tested further down
    // prints "-0".
    const Case kCases[] = {
        {1.5, 1, '.', "1.5E0"},
        {100.0, 1, '.', "1E2"},
        {-0.001, 1, '.', "-1E-3"},
        {0.1, 1, '.', "1E-1"},
        {-0.0, 1, '.', "0E0"},
        {0.0, 0, '.', "0E0"},
        {2.5, 1, ',', "2,5E0"},
        {1.23456789e-300, 1, '.', "1.23456789E-300"},
        {1.0 / 3, 1, '.', "3.333333333333333E-1"},
        {1.0 / 3, 0, '.', "3.3333333E-1"},
        {1e22, 1, '.', "1E22"},
        {-123456.75, 0, '.', "-1.2345675E5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Sci(c.x, c.is_double, c.dec), c.text);
    }
    // Non-finite values keep the C library's spelling.
    char lib[64];
    snprintf(lib, sizeof lib, "%1.15f", -kInf);
    EXPECT_EQ(Sci(-kInf), lib);
}

TEST(DoubleText, ReplaceDecimalChar)
{
    // The second point shows that the replacement stops after the first one found. A text with no
    // point, such as "15", stays as it is.
    char a[] = "1.5E0.1";
    num_str_replace_decimal_char(a, ',');
    EXPECT_STREQ(a, "1,5E0.1");
    char b[] = "15";
    num_str_replace_decimal_char(b, ',');
    EXPECT_STREQ(b, "15");
}

struct ReadCase {
    const char* text;
    // A non-zero flag turns overflow into -6102, and the infinity is stored even so. With zero the
    // same text "1e400" returns 0.
    int overflow_flag;
    char dec;
    int rc;
    double value;  // compared when rc >= 0
};

TEST(DoubleText, Reader)
{
    // Some accepted forms are looser than the usual grammar. A minus among the exponent digits
    // negates the whole exponent, so "1e5-3" collects 53 and reads as 1e-53, and "1e+-5" reads as
    // 1e-5. Blanks may surround the number but not split it. Empty or blank text is the positive
    // code 109 with value 0. An exponent of 1000 still overflows to infinity, while 1001 is a scan
    // failure.
    const ReadCase kCases[] = {
        {" 1.5e2 ", 0, '.', 0, 150.0},
        {"1e", 0, '.', -6128, 0},
        {"e5", 0, '.', -6128, 0},
        {".e5", 0, '.', -6128, 0},
        {"1e5-3", 0, '.', 0, 1e-53},
        {"1e+-5", 0, '.', 0, 1e-5},
        {"1e400", 0, '.', 0, kInf},
        {"1e400", 1, '.', -6102, kInf},
        {"-1e400", 1, '.', -6102, -kInf},
        {"", 0, '.', 109, 0.0},
        {" \t ", 0, '.', 109, 0.0},
        {"1 2", 0, '.', -6128, 0},
        {"1 \t ", 0, '.', 0, 1.0},
        {"-", 0, '.', -6128, 0},
        {"+", 0, '.', -6128, 0},
        {"1.2.3", 0, '.', -6128, 0},
        {"1e2e3", 0, '.', -6128, 0},
        {"1e2.3", 0, '.', -6128, 0},
        {"1-2", 0, '.', -6128, 0},
        {"1x", 0, '.', -6128, 0},
        {"1e1000", 0, '.', 0, kInf},
        {"1e1001", 0, '.', -6128, 0},
        {"-2,5", 0, ',', 0, -2.5},
        {"2.5", 0, ',', -6128, 0},
        {"1.e5", 0, '.', 0, 1e5},
        {"0.000", 0, '.', 0, 0.0},
        // Correctly rounded, unlike a digit-by-digit accumulation.
        {"0.1", 0, '.', 0, 0.1},
        {"2.2250738585072011e-308", 0, '.', 0, 2.2250738585072011e-308},
        {"9007199254740993", 0, '.', 0, 9007199254740992.0},
        {"123456789012345678901234567890", 0, '.', 0, 123456789012345678901234567890.0},
        {"4.9406564584124654e-324", 0, '.', 0, 4.9406564584124654e-324},
        {"1e-400", 0, '.', 0, 0.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // 42.0 is a marker that no case expects as a result, so a write made on a scan failure
        // shows up.
        double v = 42.0;
        int rc = xq_double_from_char_with_nls(c.text, (uint32_t)strlen(c.text), &v, c.overflow_flag,
                                              (uint8_t)c.dec);
        EXPECT_EQ(rc, c.rc);
        // Three outcomes store a value: success, the positive code 109, and -6102, which delivers
        // the signed infinity. The other negative codes must leave the caller's variable alone.
        if (rc >= 0 || c.rc == -6102) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(v, 42.0) << "untouched on a scan failure";
        }
    }
    // The length bounds the text; a zero byte ends it early.
    double v = 0;
    EXPECT_EQ(xq_double_from_char("12345", 2, &v, 0), 0);
    EXPECT_EQ(v, 12.0);
    // The text is the three bytes '7', zero and '9', and the length 3 covers all of them, yet the
    // result is 7 because reading stops at the zero byte.
    EXPECT_EQ(xq_double_from_char("7\0"
                                  "9",
                                  3, &v, 0),
              0);
    EXPECT_EQ(v, 7.0);
}

TEST(DoubleText, ReaderLongTexts)
{
    double v = 0;
    // A tie broken by the last of 300 digits: 2^53 + 1 lies halfway between two
    // doubles, and a trailing 1 puts it above.
    std::string t = "9007199254740993" + std::string(283, '0') + "1e-284";
    ASSERT_EQ(xq_double_from_char(t.data(), (uint32_t)t.size(), &v, 0), 0);
    EXPECT_EQ(v, 9007199254740994.0);
    // Leading fraction zeros only move the exponent.
    std::string z = "0." + std::string(300, '0') + "15e300";
    ASSERT_EQ(xq_double_from_char(z.data(), (uint32_t)z.size(), &v, 0), 0);
    EXPECT_EQ(v, 0.15);
    // Mantissa digits beyond the double range overflow as the accumulation did,
    // whatever the exponent.
    std::string big = "1." + std::string(400, '0') + "e-5";
    EXPECT_EQ(xq_double_from_char(big.data(), (uint32_t)big.size(), &v, 0), -6102);
}

TEST(DoubleText, SpecialTexts)
{
    struct Case {
        const char* text;
        int rc;
        double value;
    };
    // Letter case is ignored and a leading minus is accepted, but a plus, a trailing blank, a
    // shortened word or extra letters give 100, the code for "not a special text".
    const Case kCases[] = {
        {"INF", 0, kInf}, {"Infinity", 0, kInf}, {"-inf", 0, -kInf}, {"-INFINITY", 0, -kInf},
        {"+inf", 100, 0}, {"inf ", 100, 0},      {"in", 100, 0},     {"nanx", 100, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(xq_double_special_from_str(1, c.text, (uint32_t)strlen(c.text), &v), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(v, c.value);
        }
    }
    double v = 0;
    ASSERT_EQ(xq_double_special_from_str(1, "NaN", 3, &v), 0);
    // A NaN compares unequal even to itself, so the check is on the bits: sign clear, exponent all
    // ones and just the top fraction bit set.
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
    // A first argument of 0 switches the special texts off, so even a valid "inf" is answered with
    // 100. The writer below follows the same rule.
    EXPECT_EQ(xq_double_special_from_str(0, "inf", 3, &v), 100);

    char buf[8];
    uint32_t n = 0;
    EXPECT_EQ(xq_double_special_to_str(1, buf, &n, kInf), 0);
    EXPECT_STREQ(buf, "Inf");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(xq_double_special_to_str(1, buf, &n, -kInf), 0);
    EXPECT_STREQ(buf, "-Inf");
    EXPECT_EQ(n, 4u);
    // The sign of a NaN is not written, while that of an infinity is.
    EXPECT_EQ(xq_double_special_to_str(1, buf, &n, -std::nan("")), 0);
    EXPECT_STREQ(buf, "Nan");
    // A finite number is not this function's business: it returns 100, which leaves the caller to
    // format the value another way.
    EXPECT_EQ(xq_double_special_to_str(1, buf, &n, 1.0), 100);
    EXPECT_EQ(xq_double_special_to_str(0, buf, &n, kInf), 100);
}

TEST(DoubleText, ToInt64)
{
    struct Case {
        int rounding;
        double x;
        int rc;
        int64_t out;
    };
    // Rounding 1 takes halves away from zero and fails with -6102 outside the range. Rounding 0
    // cuts the fraction off and clamps finite values to INT64_MIN or INT64_MAX with code 0. NaN
    // fails in both modes. The value 0.49999999999999994 catches rounding by adding 0.5, because
    // that sum is 1.0 in double arithmetic. 9223372036854775808.0 is 2^63, one past INT64_MAX,
    // while its negative is exactly INT64_MIN.
    const Case kCases[] = {
        {1, 2.5, 0, 3},
        {1, -2.5, 0, -3},
        {0, 2.5, 0, 2},
        {0, -2.7, 0, -2},
        {1, 2.49, 0, 2},
        {1, -0.5, 0, -1},
        {1, 0.49999999999999994, 0, 0},
        {1, 1e30, -6102, 0},
        {0, 1e30, 0, INT64_MAX},
        {0, -1e30, 0, INT64_MIN},
        {1, -1e30, -6102, 0},
        {1, 9223372036854775808.0, -6102, 0},
        {0, -9223372036854775808.0, 0, INT64_MIN},
        {1, -9223372036854775808.0, 0, INT64_MIN},
        {0, std::nan(""), -6102, 0},
        {1, std::nan(""), -6102, 0},
        {0, kInf, -6102, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " rounding " << c.rounding);
        // The start value 77 proves that the output is written on failure too, since the failing
        // cases expect 0.
        int64_t out = 77;
        EXPECT_EQ(dou2int64(c.rounding, &out, c.x), c.rc);
        EXPECT_EQ(out, c.out);
    }
    int64_t out = 0;
    EXPECT_EQ(float2int64(1, &out, 2.5f), 0);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(float2int64(1, &out, -2.5f), 0);
    EXPECT_EQ(out, -3);
    EXPECT_EQ(float2int64(1, &out, 1e20f), -6102);
}

std::string
Shortest(double x, char dec = '.')
{
    char buf[32];
    int n = xq_double_to_shortest_decimal_buf((uint8_t)dec, buf, x);
    EXPECT_EQ((size_t)n, strlen(buf));
    // The longest form is a sign, 17 digits, a point, 'E', an exponent sign and three exponent
    // digits: 1 + 17 + 1 + 1 + 1 + 3 = 24 characters.
    EXPECT_LE(n, 24);
    return std::string(buf, (size_t)n);
}

std::string
ShortestF(float x)
{
    char buf[32];
    int n = xq_float_to_shortest_decimal_buf('.', buf, x);
    EXPECT_EQ((size_t)n, strlen(buf));
    // A float needs at most 9 digits and a two-digit exponent, so the bound is 1 + 9 + 1 + 1 + 1 +
    // 2 = 15.
    EXPECT_LE(n, 15);
    return std::string(buf, (size_t)n);
}

TEST(DoubleText, ShortestForms)
{
    struct Case {
        double x;
        const char* text;
    };
    // Unlike the scientific writer, this form has a signed exponent of at least two digits. Zeros
    // and non-finite values are plain words without an 'E', which matters to the comparison
    // helpers below.
    const Case kCases[] = {
        {1.5, "1.5E+00"},
        {0.1, "1E-01"},
        {123.0, "1.23E+02"},
        {100.0, "1E+02"},
        {1e100, "1E+100"},
        {-1e-100, "-1E-100"},
        {4.9406564584124654e-324, "5E-324"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {-0.0, "-0"},
        {0.0, "0"},
        {kInf, "Inf"},
        {-kInf, "-Inf"},
        {std::nan(""), "Nan"},
        {9007199254740991.0, "9.007199254740991E+15"},
        {9007199254740992.0, "9.007199254740992E+15"},
        {-2.5e-5, "-2.5E-05"},
        {1e23, "1E+23"},
        {5e-310, "5E-310"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shortest(c.x), c.text);
    }
    EXPECT_EQ(Shortest(2.5, ','), "2,5E+00");
    EXPECT_EQ(ShortestF(3.4028235e38f), "3.4028235E+38");
    EXPECT_EQ(ShortestF(0.1f), "1E-01");
    EXPECT_EQ(ShortestF(16777215.0f), "1.6777215E+07");
    EXPECT_EQ(ShortestF(1e-45f), "1E-45");
    EXPECT_EQ(ShortestF(-0.0f), "-0");
    EXPECT_EQ(ShortestF(-std::numeric_limits<float>::infinity()), "-Inf");
}

// Digits and decimal exponent of a "d.dddE[+-]xx" text, from either writer.
struct Digits {
    std::string digits;
    int exponent;
    // Both members are compared, but the sign of the number is not among them. For doubles the
    // random test covers it by reading the text back.
    bool operator==(const Digits&) const = default;
};

// "-1.23E+02" gives digits "123" and exponent 2, since the sign and the decimal character are
// skipped. The text must contain an 'E', so callers leave out zero, infinity and NaN.
Digits
OfOurs(const std::string& t)
{
    Digits d;
    size_t e = t.find('E');
    for (size_t i = 0; i < e; i++) {
        if (t[i] >= '0' && t[i] <= '9') {
            d.digits += t[i];
        }
    }
    d.exponent = std::stoi(t.substr(e + 1));
    return d;
}

// The argument keeps its own type because the shortest digits depend on it: 0.1f is "1e-01" as a
// float but needs many more digits once widened to double. Changing 'e' to 'E' lets both writers
// go through the same parser.
template <typename F>
Digits
OfLib(F x)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string t(buf, r.ptr);
    t[t.find('e')] = 'E';
    return OfOurs(t);
}

TEST(DoubleText, ShortestMatchesLibraryOnRandomDoubles)
{
    std::mt19937_64 rng(20261221);
    int mismatches = 0;
    for (int i = 0; i < 1000000 && mismatches < 5; i++) {
        uint64_t bits = rng();
        // Every fourth value is a short decimal, where ties and trailing zeros live.
        if (i % 4 == 0) {
            // The remainder is 0 to 2000000. Subtracting 1000000 may wrap in unsigned arithmetic,
            // and the cast to int64_t turns that into -1000000 to 1000000. The top four bits
            // choose a divisor from 10^0 to 10^15.
            double d =
                (double)(int64_t)(bits % 2000001 - 1000000) / std::pow(10.0, (double)(bits >> 60));
            memcpy(&bits, &d, sizeof bits);
        }
        double x;
        memcpy(&x, &bits, sizeof x);
        // Random bits include NaN and infinity patterns, and the short decimals can be zero. None
        // of these have an exponent for OfOurs to parse.
        if (!std::isfinite(x) || x == 0) {
            continue;
        }
        std::string t = Shortest(x);
        if (!(OfOurs(t) == OfLib(x))) {
            ADD_FAILURE() << t << " for bits " << std::hex << bits;
            mismatches++;
            continue;
        }
        // Matching digits are not the whole contract: the text must be consumed to its end and
        // give the same bits, sign included.
        double back = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), back);
        ASSERT_EQ(r.ptr, t.data() + t.size());
        if (memcmp(&back, &x, sizeof x) != 0) {
            ADD_FAILURE() << t << " does not read back, bits " << std::hex << bits;
            mismatches++;
        }
    }
}

TEST(DoubleText, ShortestMatchesLibraryOnRandomFloats)
{
    std::mt19937 rng(1221);
    int mismatches = 0;
    for (int i = 0; i < 300000 && mismatches < 5; i++) {
        uint32_t bits = rng();
        float x;
        memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x) || x == 0) {
            continue;
        }
        std::string t = ShortestF(x);
        if (!(OfOurs(t) == OfLib(x))) {
            ADD_FAILURE() << t << " for float bits " << std::hex << bits;
            mismatches++;
        }
    }
}

TEST(DoubleText, ShortestSteps)
{
    // 0.3: the pair the text is made of, and the text without terminator.
    uint64_t bits;
    double x = 0.3;
    memcpy(&bits, &x, sizeof bits);
    // The function takes the raw fields, the 52 fraction bits and the 11-bit biased exponent, with
    // the sign masked away. The result reads as mantissa * 10^exponent, here 3 * 10^-1.
    xq_fdec64 v = xq_d2d(bits & ((1ull << 52) - 1), (uint32_t)(bits >> 52) & 0x7FF);
    EXPECT_EQ(v.mantissa, 3u);
    EXPECT_EQ(v.exponent, -1);
    char buf[32];
    // The fill makes the byte after the text visible, so a written terminator would replace the
    // 'x' checked below.
    memset(buf, 'x', sizeof buf);
    // The exponent belongs to the integer mantissa: 1200 * 10^0 loses its two trailing zeros and
    // becomes 1.2E+03.
    EXPECT_EQ(xq_to_chars_64(1200, 0, 1, '.', buf), 8);
    EXPECT_EQ(std::string(buf, 9), "-1.2E+03x") << "no terminator";
    // 12 * 10^98 is 1.2E+99, the last two-digit exponent. One step more needs a third digit and
    // returns 8 instead of 7.
    EXPECT_EQ(xq_to_chars_64(12, 98, 0, '.', buf), 7);
    EXPECT_EQ(std::string(buf, 7), "1.2E+99");
    EXPECT_EQ(xq_to_chars_64(12, 99, 0, '.', buf), 8);
    EXPECT_EQ(std::string(buf, 8), "1.2E+100");
    float f = 0.3f;
    uint32_t fb;
    memcpy(&fb, &f, sizeof fb);
    // The float version returns both parts in one word, the mantissa in the low 32 bits and the
    // signed exponent in the high 32.
    uint64_t packed = xq_f2d(fb & 0x7FFFFF, (fb >> 23) & 0xFF);
    EXPECT_EQ(packed & 0xFFFFFFFF, 3u);
    EXPECT_EQ((int32_t)(packed >> 32), -1);
    EXPECT_EQ(xq_to_chars_32(packed, 0, '.', buf), 5);
    EXPECT_EQ(std::string(buf, 5), "3E-01");
}

TEST(DoubleText, FixedNotation)
{
    struct Case {
        bool is_double;
        uint64_t mantissa;
        int32_t exponent;
        uint32_t k;
        const char* text;  // "" when refused
    };
    // Builds the word that xq_f2d returns, for example 0xFFFFFFFF00000005 for 5 * 10^-1.
    auto pack = [](uint64_t m, int32_t e) {
        return (m & 0xFFFFFFFF) | ((uint64_t)(uint32_t)e << 32);
    };
    // The value is mantissa * 10^exponent and k states the mantissa's digit count. Whole numbers
    // may take 16 positions for a double and 8 for a float. With a fraction, 15 and 7 integer
    // digits are accepted, and one more is refused in the cases here.
    const Case kCases[] = {
        {true, 125, -5, 3, "0.00125"},
        {true, 5, -7, 1, "0.0000005"},
        {true, 5, -8, 1, ""},  // seven zeros after the point
        {true, 12, 3, 2, "12000"},
        {true, 1, 15, 1, "1000000000000000"},
        {true, 1, 16, 1, ""},  // 17 integer positions
        {true, 12345, -2, 5, "123,45"},
        {true, 1234567890123456ull, -1, 16, "123456789012345,6"},
        {true, 12345678901234567ull, -1, 17, ""},  // 16 integer digits
        {true, 123, 0, 2, ""},  // more digits than stated
        {false, 12345, -2, 5, "123,45"},
        {false, 1, 7, 1, "10000000"},
        {false, 1, 8, 1, ""},
        {false, 12345678, -1, 8, "1234567,8"},
        {false, 123456789, -1, 9, ""},  // 8 integer digits before the point
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        char buf[32];
        int n = c.is_double ? xq_to_chars_df(c.mantissa, c.exponent, c.k, ',', buf)
                            : xq_to_chars_f(pack(c.mantissa, c.exponent), c.k, ',', buf);
        // A refusal is a returned length of 0, which makes the string empty whatever the buffer
        // holds.
        EXPECT_EQ(std::string(buf, (size_t)n), c.text);
    }
}

}  // namespace
