// Text to 64-bit integers: both scanner families, the decimal route, the blank
// trimming form, the comparison form and the locale-free double reader; plain
// digit texts are checked against std::from_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "calc/xdec_priv.h"
#include "xdec2_test_util.h"

namespace {

// Shared by the ordinary and the blank-trimming tests. v is checked on failing rows too, where it
// must be 0.
struct IntCase {
    const char* text;
    char dec;
    int rc;
    int64_t v;
};

TEST(TextToInt, Ordinary)
{
    // Rounding looks at the first fraction digit, so 2.49 stays 2 and 2.5 becomes 3. It takes
    // place before the range check: 9223372036854775806.5 rounds to INT64_MAX and passes,
    // 9223372036854775807.5 overflows. Leading blanks are skipped but trailing blanks and tabs are
    // refused, and a text of blanks is 0 while an empty one is an error.
    const IntCase kCases[] = {
        {"42", '.', 0, 42},
        {"  -0042", '.', 0, -42},
        {"+", '.', -6128, 0},
        {"-", '.', -6128, 0},
        {"", '.', -6128, 0},
        {"   ", '.', 0, 0},
        {"2.5", '.', 0, 3},
        {"-2.5", '.', 0, -3},
        {"2.49", '.', 0, 2},
        {"2.4999", '.', 0, 2},
        {"0.5", '.', 0, 1},
        {"1.2.3", '.', -6128, 0},
        {"12 ", '.', -6128, 0},
        {"\t12", '.', -6128, 0},
        {"1-2", '.', -6128, 0},
        {"2.5x", '.', -6128, 0},
        {"9223372036854775807", '.', 0, INT64_MAX},
        {"9223372036854775808", '.', -6102, 0},
        {"-9223372036854775808", '.', 0, INT64_MIN},
        {"-9223372036854775809", '.', -6102, 0},
        {"9999999999999999999", '.', -6102, 0},
        {"10000000000000000000", '.', -6102, 0},
        {"0000000000000000000000042", '.', 0, 42},
        {"9223372036854775807.5", '.', -6102, 0},
        {"9223372036854775806.5", '.', 0, INT64_MAX},
        {"-9223372036854775807.5", '.', 0, INT64_MIN},
        {"3,7", ',', 0, 4},
        {"3.7", ',', -6128, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const uint32_t len = (uint32_t)strlen(c.text);
        // 99 is no expected value in the table, so a scanner that leaves the output untouched
        // fails on error rows as well.
        int64_t v = 99;
        EXPECT_EQ(str2int64_low(c.text, len, (uint8_t)c.dec, &v), c.rc);
        EXPECT_EQ(v, c.v);
        // Reset, so that the second scanner cannot pass on the value the first one stored.
        v = 99;
        EXPECT_EQ(str2int64_with_nls(nullptr, c.text, len, (uint8_t)c.dec, &v), c.rc);
        EXPECT_EQ(v, c.v);
    }
}

TEST(TextToInt, DecimalRoute)
{
    struct Case {
        const char* text;
        int rc;
        int64_t v;
    };
    // Exponents are applied before rounding: 1.23456e2 is 123.456 and gives 123, and 1e19 lies
    // above INT64_MAX, near 9.22e18. An exponent needs digits on both sides of the e.
    const Case kCases[] = {
        {"1.5e3", 0, 1500},
        {"2.5e0", 0, 3},
        {"-2.5E0", 0, -3},
        {"1e19", -6102, 0},
        {"1ex", -6128, 0},
        {"e5", -6128, 0},
        {"-9.223372036854775808e18", 0, INT64_MIN},
        {"1.23456e2", 0, 123},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t v = 99;
        EXPECT_EQ(str2int64(nullptr, c.text, (uint32_t)strlen(c.text), &v), c.rc);
        EXPECT_EQ(v, c.v);
        int code = 1;
        // This form returns the value and reports the code through the pointer, and both must
        // match what str2int64 gave for the same text.
        EXPECT_EQ(nstr_to_lint64(nullptr, c.text, (uint16_t)strlen(c.text), &code), c.v);
        EXPECT_EQ(code, c.rc);
    }
    int code = 0;
    EXPECT_EQ(nstr_to_lint64(nullptr, "   ", 3, &code), 0);
    EXPECT_EQ(code, 109);
    // A text longer than 16 bits is refused, not cut to another number.
    std::string longer = "1e" + std::string(70000, '0');
    int64_t v = 5;
    // The text has 70002 characters. Its length cut to 16 bits would be 4466, and that shorter
    // text would read as a valid 1, so a negative code and a zeroed value are required.
    EXPECT_LT(str2int64(nullptr, longer.data(), (uint32_t)longer.size(), &v), 0);
    EXPECT_EQ(v, 0);
}

TEST(TextToInt, ForCompare)
{
    struct Case {
        const char* text;
        int code;
        int64_t v;
    };
    // Code 101 says that a nonzero fraction was rounded away, so 12.5 gives 13 with 101. 12.0 and
    // 1.5e1 are whole numbers and give 0. The comparison caller can thus tell an equal value from
    // a merely rounded one.
    const Case kCases[] = {
        {"12", 0, 12},    {"12.5", 101, 13}, {"12.0", 0, 12},
        {"1.5e1", 0, 15}, {"abc", -6128, 0}, {"", 109, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int code = 7;
        EXPECT_EQ(nstr_to_lint64_for_cmp(c.text, (uint16_t)strlen(c.text), '.', &code), c.v);
        EXPECT_EQ(code, c.code);
    }
}

TEST(TextToInt, WithBlank)
{
    // Blanks and tabs are dropped at both ends but not inside, so " 1 2 " is still an error. A
    // text with nothing left after trimming returns 109, unlike the ordinary scanners.
    const IntCase kCases[] = {
        {"", '.', 109, 0},      {"   ", '.', 109, 0},     {" \t12\t ", '.', 0, 12},
        {"12 ", '.', 0, 12},    {" 1 2 ", '.', -6128, 0}, {"\t-2.5", '.', 0, -3},
        {" 1e2 ", '.', 0, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t v = 99;
        EXPECT_EQ(str2int64_with_blank(c.text, (uint32_t)strlen(c.text), (uint8_t)c.dec, &v), c.rc);
        EXPECT_EQ(v, c.v);
    }
}

TEST(TextToInt, Direct)
{
    struct Case {
        const char* text;
        int rc;
        int64_t v;
        char sign;
    };
    // These readers cut the fraction instead of rounding: 2.7 gives 2 and 1.57e1 gives 15, both
    // with 114 because a nonzero part was lost, while 2.000 returns 0. The sign is a separate
    // output, since a lone "-" has value 0 and must still report it. Overflow has one code per
    // side, -6164 above and -6165 below.
    const Case kCases[] = {
        {"2.7", 114, 2, '+'},
        {"-2.7", 114, -2, '-'},
        {"2.000", 0, 2, '+'},
        {"", 0, 0, '+'},
        {"-", 0, 0, '-'},
        {"  -", 0, 0, '-'},
        {"9223372036854775807", 0, INT64_MAX, '+'},
        {"9223372036854775808", -6164, 0, '+'},
        {"-9223372036854775808", 0, INT64_MIN, '-'},
        {"-9223372036854775809", -6165, 0, '-'},
        {"99999999999999999999", -6164, 0, '+'},
        {"1.5e3", 0, 1500, '+'},
        {"1.57e1", 114, 15, '+'},
        {"-1e30", -6165, 0, '-'},
        {"1.2.3", -6128, 0, '+'},
        {"x", -6128, 0, '+'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t v = 99;
        // A character that no row expects, so the sign must have been written by the call, also on
        // failure.
        char sign = '?';
        EXPECT_EQ(str2int64_directly(nullptr, c.text, (uint32_t)strlen(c.text), '.', &v, &sign),
                  c.rc);
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(sign, c.sign);
    }
    int64_t v = 0;
    char sign = 0;
    // The low form does not evaluate exponents and returns 100 for them; the full form above turns
    // the same text into 1500.
    EXPECT_EQ(str2int64_directly_low("1.5e3", 5, '.', &v, &sign), 100);
    EXPECT_EQ(nstr_to_lint64_with_e_direct("  ", 2, '.', &v, &sign), 0);
    EXPECT_EQ(v, 0);
}

// Plain digit texts, with signs, leading blanks and zeros, checked against
// std::from_chars: both families agree with it whenever it accepts the text, and
// report overflow where it reports out of range.
TEST(TextToInt, DigitTextsMatchFromChars)
{
    std::mt19937_64 rng(7121);
    for (int i = 0; i < 100000; i++) {
        std::string digits;
        // Lengths run from 1 to 21 digits, on both sides of the 19 digits of INT64_MAX, so fitting
        // and overflowing texts both occur.
        const int n = 1 + (int)(rng() % 21);
        for (int k = 0; k < n; k++) {
            digits += (char)('0' + rng() % 10);
        }
        const bool neg = rng() & 1;
        std::string text =
            std::string(rng() % 3, ' ') + (neg ? "-" : ((rng() & 1) ? "+" : "")) + digits;
        int64_t want = 0;
        // std::from_chars takes neither leading blanks nor a plus sign, so the reference text
        // leaves them out.
        const std::string oracle = (neg ? "-" : "") + digits;
        auto r = std::from_chars(oracle.data(), oracle.data() + oracle.size(), want);
        const bool fits = r.ec == std::errc();
        int64_t v = 0;
        char sign = 0;
        const int rc = str2int64_low(text.data(), (uint32_t)text.size(), '.', &v);
        const int rd = str2int64_directly_low(text.data(), (uint32_t)text.size(), '.', &v, &sign);
        if (fits) {
            ASSERT_EQ(rc, 0) << text;
            ASSERT_EQ(rd, 0) << text;
            ASSERT_EQ(v, want) << text;
        } else {
            ASSERT_EQ(rc, -6102) << text;
            // The direct scanner's code depends on the sign, while the ordinary scanner has a
            // single overflow code for both sides.
            ASSERT_EQ(rd, neg ? -6165 : -6164) << text;
        }
    }
}

// The one-pass reader of plain decimal texts gives the full parser's decimal for
// every text it takes, and leaves the rest (blanks, exponents, a second point,
// signs out of place, texts without a digit, long texts) to the parser. Edge
// cases with both decimal characters, then random texts.
TEST(TextToDecimal, PlainTextsReadAsTheParserReadsThem)
{
    const struct {
        const char* text;
        bool taken;
    } kCases[] = {
        {"0", true},
        {"-0", true},
        {"+0.000", true},
        {"000123", true},
        {"123.4567", true},
        {"-123.4567", true},
        {"0.05", true},
        {".5", true},
        {"5.", true},
        {"-.5", true},
        {"1234567890123456789012345678901234567", true},
        {"0.0000000000000000000000000000000000001", true},
        {"99999999999999999999999999999999999999", true},
        {"1.50000", true},
        {"100", true},
        {"10", true},
        {"1", true},
        {"-", false},
        {"+", false},
        {".", false},
        {"-.", false},
        {"", false},
        {" 1", false},
        {"1 ", false},
        {"1e5", false},
        {"1E5", false},
        {"1.2.3", false},
        {"0-1", false},
        {"--1", false},
        {"1a", false},
        {"12345678901234567890123456789012345678901", false},
    };
    // Reports through took whether the one-pass reader accepted the text. A refused text counts as
    // agreement, because the full parser then handles it; an accepted one must match the parser's
    // decimal byte for byte.
    auto same = [](const std::string& t, uint8_t dec, bool* took) {
        // Both start from the same empty state, so fields that neither reader writes do not differ
        // in the memcmp.
        xdec fast{}, slow{};
        *took = xdec_from_plain_text(&fast, t.data(), (uint32_t)t.size(), dec) != 0;
        const int rc = xdec_from_char_with_nls(&slow, t.data(), (uint32_t)t.size(), dec);
        if (!*took) {
            return true;
        }
        return rc == 0 && memcmp(&fast, &slow, sizeof fast) == 0;
    };
    for (const auto& c : kCases) {
        for (uint8_t dec : {uint8_t('.'), uint8_t(',')}) {
            std::string t = c.text;
            // The rows are written with a point; swapping it for a comma lets one table cover both
            // decimal characters with the same expected acceptance.
            if (dec == ',') {
                for (char& ch : t) {
                    ch = ch == '.' ? ',' : ch;
                }
            }
            bool took = false;
            EXPECT_TRUE(same(t, dec, &took)) << t;
            EXPECT_EQ(took, c.taken) << t;
        }
    }
    std::mt19937_64 rng(9157);
    const char kChars[] = "0000123456789..-+ e";
    int taken = 0;
    for (int i = 0; i < 200000; i++) {
        std::string t;
        const int n = 1 + (int)(rng() % 42);
        // Three texts in four are built from digits and points with an occasional sign or point in
        // front, so many can be accepted. The rest draw from a wider set with blanks, exponents
        // and misplaced signs.
        const bool plain = rng() % 4 != 0;
        for (int k = 0; k < n; k++) {
            // The array size includes the terminating zero, which the minus 1 keeps out of the
            // draw.
            t += plain ? (k == 0 && rng() % 3 == 0 ? "-+."[rng() % 3] : "0123456789."[rng() % 11])
                       : kChars[rng() % (sizeof kChars - 1)];
        }
        bool took = false;
        ASSERT_TRUE(same(t, '.', &took)) << t;
        taken += took ? 1 : 0;
    }
    // Refusals pass the comparison above, so without this floor a reader that accepted nothing
    // would still pass the loop.
    EXPECT_GT(taken, 50000);
}

TEST(TextToDouble, NoLocale)
{
    struct Case {
        const char* text;
        int rc;
        double v;
    };
    // Trailing blanks are allowed but a tab is not. An exponent takes one sign, and it must come
    // before its digits. 1e400 is beyond a double and gives infinity with code 0, while 1e1001 is
    // rejected as a text.
    const Case kCases[] = {
        {"1.25e2", 0, 125.0},
        {"-1e-3", 0, -0.001},
        {"1e5 x", -6128, 0},
        {"1e1001", -6128, 0},
        {"", 109, 0.0},
        {"   ", 109, 0.0},
        {"1e5  ", 0, 1e5},
        {"1e+5", 0, 1e5},
        {"1e5+", -6128, 0},
        {"1e+-5", -6128, 0},
        {"1-", -6128, 0},
        {"1.5.", -6128, 0},
        {"1e2e", -6128, 0},
        {"1\t", -6128, 0},
        {"0.1", 0, 0.1},
        {"+.5", 0, 0.5},
        {"1e400", 0, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(nstr_to_digit(c.text, (uint32_t)strlen(c.text), &v), c.rc);
        // 109 is not a failure here: empty and blank texts must still store 0.0 over the preset
        // -1. The value is left unchecked only for negative codes.
        if (c.rc >= 0) {
            EXPECT_EQ(v, c.v);
        }
    }
    double v = 0;
    // Only blanks within the length are read.
    EXPECT_EQ(nstr_to_digit("  7", 2, &v), 109);
}

}  // namespace
