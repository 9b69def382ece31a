// Text conversion: the parser's grammar, modes and limits, and the writers.
#include <string>

#include "xdec_test_util.h"

using namespace xdec_test;

namespace {

// One row of the Grammar test. A null plain means the value isn't compared: the row either expects
// an error or is a success at the end of the range, such as 1e-128, where the return code and a
// valid encoding are enough.
struct ParseCase {
    const char* text;
    int rc;
    const char* plain;  // expected value when rc is 0 or 109
};

// The range limits differ by sign because the leading base-100 pair may have weight 62 in a
// positive value but only 61 in a negative one. So 9.9e125 (pair 99 at 100^62) fits and 1e126
// overflows, while -1e123 fits and -1e124 overflows. At the small end the lowest weight is -64,
// which makes 1e-128 the last power of ten kept; 1e-129 becomes zero without an error.
const ParseCase kParse[] = {
    {"0", 0, "0"},
    {"000", 0, "0"},
    {"-0", 0, "0"},
    {"+000.000", 0, "0"},
    {"0e5", 0, "0"},
    {"0.0e-9", 0, "0"},
    {"", XDEC_WARN_EMPTY_STR, "0"},
    {"   ", XDEC_WARN_EMPTY_STR, "0"},
    {"00  ", 0, "0"},
    {".", 0, "0"},
    {"+", XDEC_ERR_INVALID_NUM, nullptr},
    {"-", XDEC_ERR_INVALID_NUM, nullptr},
    {"-.5", 0, "-0.5"},
    {"5.", 0, "5"},
    {".5", 0, "0.5"},
    {".005", 0, "0.005"},
    {"1E3", 0, "1000"},
    {"1e3", 0, "1000"},
    {"  -00012.3400E+3 ", 0, "-12340"},
    {"1e-200", 0, "0"},
    {"1e200", XDEC_ERR_OVERFLOW, nullptr},
    {"1.5.1", XDEC_ERR_INVALID_NUM, nullptr},
    {"--1", XDEC_ERR_INVALID_NUM, nullptr},
    {"0-1", XDEC_ERR_INVALID_NUM, nullptr},
    {"1e", XDEC_ERR_INVALID_NUM, nullptr},
    {"e1", XDEC_ERR_INVALID_NUM, nullptr},
    {"-e1", XDEC_ERR_INVALID_NUM, nullptr},
    {".e5", XDEC_ERR_INVALID_NUM, nullptr},
    {"1e+", XDEC_ERR_INVALID_NUM, nullptr},
    {"1e5.", XDEC_ERR_INVALID_NUM, nullptr},
    {"1 2", XDEC_ERR_INVALID_NUM, nullptr},
    {"\t1", XDEC_ERR_INVALID_NUM, nullptr},  // only ' ' is a blank
    {"12a", XDEC_ERR_INVALID_NUM, nullptr},
    {"1e3e4", XDEC_ERR_INVALID_NUM, nullptr},
    {"1e1x", XDEC_ERR_INVALID_NUM, nullptr},
    {"123.456e-2", 0, "1.23456"},
    {"1.5e1", 0, "15"},
    {"12.5e-1", 0, "1.25"},
    {"0.01e2", 0, "1"},
    {"100e-2", 0, "1"},
    {"1000", 0, "1000"},
    {"10.00", 0, "10"},
    {"-100.5", 0, "-100.5"},
    {"1e32767", XDEC_ERR_OVERFLOW, nullptr},
    {"1e99999", XDEC_ERR_OVERFLOW, nullptr},
    {"1e-99999", 0, "0"},
    {"1e-9999x", XDEC_ERR_INVALID_NUM, nullptr},
    {"1x5e-99999", XDEC_ERR_INVALID_NUM, nullptr},
    {"9.9e125", 0, nullptr},
    {"1e126", XDEC_ERR_OVERFLOW, nullptr},
    {"-1e123", 0, nullptr},
    {"-1e124", XDEC_ERR_OVERFLOW, nullptr},
    {"1e-128", 0, nullptr},
    {"1e-129", 0, "0"},
    // 40 significant digits: the 39th decides, half up on the magnitude.
    {"1234567890123456789012345678901234567849", 0, "1234567890123456789012345678901234567800"},
    {"1234567890123456789012345678901234567850", 0, "1234567890123456789012345678901234567900"},
    {"-0.12345678901234567890123456789012345678500", 0,
     "-0.12345678901234567890123456789012345679"},
    {"0.99999999999999999999999999999999999999999", 0, "1"},
    {"99999999999999999999999999999999999999.5", 0, "100000000000000000000000000000000000000"},
};

TEST(XdecParse, Grammar)
{
    // The long rows depend on this mode, which rounds to 38 significant digits; under Settings(1)
    // more digits are kept and their expected texts would no longer match.
    Settings s(0);
    for (const auto& c : kParse) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        xdec x;
        // Starts from one, so that a row expecting "0" passes only if the parser wrote the zero
        // itself, also for blank text that returns a warning.
        xdec_fill_one(&x);
        EXPECT_EQ(xdec_from_char(&x, c.text, (uint32_t)std::strlen(c.text)), c.rc);
        if (c.plain) {
            EXPECT_EQ(Plain(x), c.plain);
        }
        // Takes in the blank-text warning as well as success, since both must leave a well-formed
        // number. The copy holds exactly len bytes, so the validator is given nothing from the
        // unused tail of x.value.
        if (c.rc >= 0) {
            std::vector<uint8_t> raw(x.value, x.value + x.len);
            EXPECT_EQ(xdec_validate(raw.data(), x.len), 0);
        }
    }
    xdec x;
    ASSERT_EQ(xdec_from_char(&x, "  -00012.3400E+3 ", 17), 0);
    // -12340 is the pairs 1, 23, 40 with leading weight 2. A negative form stores 62 - 2 = 60,
    // then 101 minus each pair: 100, 78, 61. The closing 102 is there because the form is shorter
    // than 21 bytes.
    EXPECT_EQ(BytesOf(x), (Bytes{60, 100, 78, 61, 102}));
    // The text need not be terminated: only len characters are read.
    ASSERT_EQ(xdec_from_char(&x, "12345", 3), 0);
    EXPECT_EQ(Plain(x), "123");
}

TEST(XdecParse, ModesAndDecimalCharacter)
{
    Settings s(0);
    // The modes part ways at the ends of the range. Checked parsing reports a value too small to
    // hold as an overflow, where direct parsing returns zero; direct parsing in turn tells
    // positive from negative overflow by separate codes. The decimal character replaces the point
    // rather than joining it, so "1.5" is invalid once ',' is chosen.
    const struct {
        const char* text;
        char dec;
        int mode;
        int rc;
        const char* plain;
    } cases[] = {
        {"1,5", ',', XDEC_PARSE_PLAIN, 0, "1.5"},
        {"1.5", ',', XDEC_PARSE_PLAIN, XDEC_ERR_INVALID_NUM, nullptr},
        {"-,25e1", ',', XDEC_PARSE_PLAIN, 0, "-2.5"},
        {"1e-200", '.', XDEC_PARSE_CHECKED, XDEC_ERR_OVERFLOW, nullptr},
        {"1e-99999", '.', XDEC_PARSE_CHECKED, XDEC_ERR_OVERFLOW, nullptr},
        {"1e-129", '.', XDEC_PARSE_CHECKED, XDEC_ERR_OVERFLOW, nullptr},
        {"1e-128", '.', XDEC_PARSE_CHECKED, 0, nullptr},
        {"1e200", '.', XDEC_PARSE_DIRECT, XDEC_ERR_OVERFLOW_POS, nullptr},
        {"-1e200", '.', XDEC_PARSE_DIRECT, XDEC_ERR_OVERFLOW_NEG, nullptr},
        {"1e99999", '.', XDEC_PARSE_DIRECT, XDEC_ERR_OVERFLOW_POS, nullptr},
        {"-1e99999", '.', XDEC_PARSE_DIRECT, XDEC_ERR_OVERFLOW_NEG, nullptr},
        {"1e32767", '.', XDEC_PARSE_DIRECT, XDEC_ERR_OVERFLOW_POS, nullptr},
        {"1e-200", '.', XDEC_PARSE_DIRECT, 0, "0"},
        {"1e200", '.', XDEC_PARSE_CHECKED, XDEC_ERR_OVERFLOW, nullptr},
        // A rounding carry out of the top of the range is an overflow as well.
        {"9.99999999999999999999999999999999999999999e125", '.', XDEC_PARSE_DIRECT,
         XDEC_ERR_OVERFLOW_POS, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' mode " + std::to_string(c.mode));
        xdec x;
        EXPECT_EQ(xdec_from_char_with_nls_low(&x, c.text, (uint32_t)std::strlen(c.text),
                                              (uint8_t)c.dec, c.mode),
                  c.rc);
        if (c.plain) {
            EXPECT_EQ(Plain(x), c.plain);
        }
    }
    xdec x;
    // The wrappers have to agree with the table's modes: the checked one refuses 1e-200, and the
    // direct one gives the signed overflow code.
    EXPECT_EQ(xdec_from_char_with_check(&x, "1e-200", 6), XDEC_ERR_OVERFLOW);
    EXPECT_EQ(xdec_from_char_with_nls(&x, "2,5", 3, ','), 0);
    EXPECT_EQ(Plain(x), "2.5");
    EXPECT_EQ(xdec_from_char_with_nls_direct(&x, "-1e200", 6, '.'), XDEC_ERR_OVERFLOW_NEG);
}

TEST(XdecParse, LongTextIsRefusedUntouched)
{
    Settings s(0);
    // 32768 characters are refused while 32767 are accepted below. The old value 7 must survive
    // the refusal, so callers can rely on the target being unchanged in this case.
    std::string text(32768, '1');
    xdec x = Parse("7");
    EXPECT_EQ(xdec_from_char(&x, text.data(), (uint32_t)text.size()), XDEC_ERR_OVERFLOW);
    EXPECT_EQ(Plain(x), "7");
    // One character less is parsed (and rounded to the calculation precision).
    text.pop_back();
    // Turns the integer into 0.111..., because 32767 integer digits would overflow by magnitude
    // and hide whether the length itself was accepted.
    text[0] = '0';
    text[1] = '.';
    EXPECT_EQ(xdec_from_char(&x, text.data(), (uint32_t)text.size()), 0);
    EXPECT_EQ(Plain(x), "0." + std::string(38, '1'));
}

TEST(XdecParse, EnhancedModeKeepsForty)
{
    // A number holds at most 20 base-100 pairs. Both texts have an odd count of integer digits, so
    // the first pair carries one digit and 1 + 19 * 2 = 39 remain. In the second text the 39th
    // digit is 9 and the 40th is 5, so rounding up carries into the 38th: ...6789 becomes ...6790.
    Settings s(1);
    xdec x;
    const std::string t = "1234567890123456789012345678901234567890123";
    ASSERT_EQ(xdec_from_char(&x, t.data(), (uint32_t)t.size()), 0);
    EXPECT_EQ(Plain(x), "1234567890123456789012345678901234567890000");  // 39 digits kept
    const std::string u = "12345678901234567890123456789012345678951";
    ASSERT_EQ(xdec_from_char(&x, u.data(), (uint32_t)u.size()), 0);
    EXPECT_EQ(Plain(x), "12345678901234567890123456789012345679000");
}

TEST(XdecWrite, CompactScientific)
{
    // The exponent is left out when it is zero. A value whose single base-100 pair is a multiple
    // of ten keeps that pair's zero: 50 gives 5.0E1 and 0.5 gives 5.0E-1, whereas 100 is the pair
    // 1 at weight 1 and gives 1E2.
    const struct {
        const char* x;
        const char* text;
    } cases[] = {
        {"5", "5"},      {"1.5", "1.5"},    {"12345", "1.2345E4"}, {"12.5", "1.25E1"},
        {"50", "5.0E1"}, {"0.05", "5E-2"},  {"-123", "-1.23E2"},   {"0", "0"},
        {"100", "1E2"},  {"0.5", "5.0E-1"}, {"10", "1.0E1"},       {"1.05", "1.05"},
    };
    for (const auto& c : cases) {
        xdec x = Parse(c.x);
        char buf[48];
        uint32_t n = 99;
        EXPECT_EQ(xdec_to_char(&x, buf, 0, &n), 0);
        EXPECT_STREQ(buf, c.text) << c.x;
        EXPECT_EQ(n, std::strlen(c.text));
    }
    // The longest text: a negative value with 40 digits and a four-character exponent.
    Settings s(1);
    xdec x;
    // The leading digit stands at 10^(39 - 166) = 10^-127. The text takes a sign, 40 digits, a
    // point and the five characters of E-127, 47 in all, which with the terminator fills the
    // 48-byte buffer exactly.
    const std::string t = "-1234567890123456789012345678901234567891e-166";
    ASSERT_EQ(xdec_from_char(&x, t.data(), (uint32_t)t.size()), 0);
    char buf[48];
    uint32_t n = 0;
    ASSERT_EQ(xdec_to_char(&x, buf, 0, &n), 0);
    EXPECT_EQ(n, 47u);
    EXPECT_STREQ(buf, "-1.234567890123456789012345678901234567891E-127");
}

TEST(XdecWrite, PlainText)
{
    // When the text is too long, the fraction is rounded to the room left, and a point with no
    // digit after it is dropped: 12.345 in 3 gives "12". Integer digits can't be cut, so a carry
    // may turn a fit into an error: 9.99 in 2 becomes "10", but 99.5 in 2 would need "100".
    const struct {
        const char* x;
        int pure;
        int end_point;
        uint32_t bufsize;
        int rc;
        const char* text;
        uint32_t fraclen;
    } cases[] = {
        {"12345", 1, 0, 100, 0, "12345", 0},
        {"123.456", 1, 0, 100, 0, "123.456", 3},
        {"-0.05", 1, 0, 100, 0, "-0.05", 2},
        {"100", 1, 0, 100, 0, "100", 0},
        {"1.5", 1, 0, 100, 0, "1.5", 1},
        {"0.5", 0, 0, 100, 0, ".5", 1},
        {"-123.4", 0, 0, 100, 0, "-123.4", 1},
        {"-0.4", 0, 0, 100, 0, "-.4", 1},
        {"0.0005", 1, 0, 100, 0, "0.0005", 4},
        {"10.05", 1, 0, 100, 0, "10.05", 2},
        {"1000000.1", 1, 0, 100, 0, "1000000.1", 1},
        {"7", 1, 1, 100, 0, "7.", 0},
        {"0", 1, 1, 100, 0, "0.", 0},
        {"12.345", 1, 0, 4, 0, "12.3", 1},
        {"12.355", 1, 0, 4, 0, "12.4", 1},
        {"12.345", 1, 0, 2, 0, "12", 0},
        {"12.345", 1, 0, 3, 0, "12", 0},
        {"12.3", 1, 0, 1, XDEC_ERR_CAST_STR, nullptr, 0},
        {"9.99", 1, 0, 3, 0, "10", 0},
        {"99.5", 1, 0, 2, XDEC_ERR_CAST_STR, nullptr, 0},  // the carry needs a third
        {"-9.5", 1, 0, 2, XDEC_ERR_CAST_STR, nullptr, 0},
        {"9.99", 1, 0, 2, 0, "10", 0},
        {"0.05", 1, 0, 2, 0, "0", 0},
        {"0.05", 1, 0, 3, 0, "0.1", 1},
        {"0", 1, 0, 0, XDEC_ERR_CAST_STR, nullptr, 0},
        {"0", 1, 0, 1, 0, "0", 0},
        {"1e125", 1, 0, 200, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " in " + std::to_string(c.bufsize));
        xdec x = Parse(c.x);
        xdec_info info;
        info.compatible_mode = 0;
        info.flag = 1;
        info.dec_char = '.';
        info.end_with_point = (uint32_t)c.end_point;
        info.pure_with_zero = (uint32_t)c.pure;
        // The size passed to the writer excludes the terminator, hence the extra byte: with size
        // 2, "12" fills two bytes and the zero goes in the third, just before the guard.
        std::vector<char> buf(c.bufsize + 1, '#');
        buf.push_back('!');  // a guard byte right behind the caller's buffer
        uint32_t n = 999, frac = 999;
        EXPECT_EQ(xdec_to_char2_low(&info, &x, buf.data(), c.bufsize, &n, &frac), c.rc);
        EXPECT_EQ(buf.back(), '!');
        if (c.rc == 0 && c.text) {
            EXPECT_STREQ(buf.data(), c.text);
            EXPECT_EQ(n, std::strlen(c.text));
            EXPECT_EQ(frac, c.fraclen);
        }
    }
    xdec x = Parse("1e125");
    EXPECT_EQ(Plain(x), "1" + std::string(125, '0'));
    // The digit 1 is at the 128th decimal place, so 127 zeros come before it; the 5 follows in a
    // second pair.
    x = Parse("-1.5e-128");
    EXPECT_EQ(Plain(x), "-0." + std::string(127, '0') + "15");
    char buf[16];
    uint32_t n = 0;
    ASSERT_EQ(xdec_to_char2_with_nls(&x, buf, 8, ',', &n), 0);
    EXPECT_STREQ(buf, "0");  // rounded to the buffer, nothing is left
    x = Parse("2.5");
    ASSERT_EQ(xdec_to_char2_with_nls(&x, buf, 8, ',', &n), 0);
    EXPECT_STREQ(buf, "2,5");
    x = Parse("25");
    ASSERT_EQ(xdec_to_char3(&x, buf, 8, &n), 0);
    EXPECT_STREQ(buf, "25.");
}

TEST(XdecWrite, DeclaredScale)
{
    Settings s(0);
    // The value is rounded to the scale first, then checked against prec - scale integer digits,
    // then padded: 123.45 at (3,1) has three where two are allowed, while 99.995 at (5,2) rounds
    // to 100.00 and just fits. Zero is never padded here, and neither is a row with precision 0 or
    // scale 129.
    const struct {
        const char* x;
        uint16_t prec, scale;
        uint32_t bufsize;
        int rc;
        const char* text;
    } cases[] = {
        {"1.5", 10, 3, 100, 0, "1.500"},
        {"12", 10, 2, 100, 0, "12.00"},
        {"0.125", 3, 2, 100, 0, "0.13"},
        {"0", 10, 2, 100, 0, "0"},
        {"1.5", 0, 0, 100, 0, "1.5"},
        {"1.25", 10, 129, 100, 0, "1.25"},
        {"123.45", 3, 1, 100, XDEC_ERR_OVERFLOW, nullptr},
        {"12", 10, 3, 3, 0, "12"},  // room for one more character only: no point
        {"12", 10, 3, 4, 0, "12.0"},  // padding stops at the buffer's end
        {"-0.5", 5, 2, 100, 0, "-0.50"},
        {"99.995", 5, 2, 100, 0, "100.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " (" + std::to_string(c.prec) + "," +
                     std::to_string(c.scale) + ") in " + std::to_string(c.bufsize));
        xdec x = Parse(c.x);
        std::vector<char> buf(c.bufsize + 2, '#');
        buf.back() = '!';
        uint32_t n = 0;
        EXPECT_EQ(
            xdec_to_char_with_zero(nullptr, &x, buf.data(), c.bufsize, c.prec, c.scale, '.', &n),
            c.rc);
        EXPECT_EQ(buf.back(), '!');
        if (c.text) {
            EXPECT_STREQ(buf.data(), c.text);
            EXPECT_EQ(n, std::strlen(c.text));
        }
    }
    xdec x = Parse("0.5");
    char buf[32];
    uint32_t n = 0;
    ASSERT_EQ(xdec_to_char_with_zero_for_cast(nullptr, &x, buf, 31, 5, 3, ',', &n), 0);
    EXPECT_STREQ(buf, "0,500");
}

int32_t
ParaGetCastFormatOne(xqenv*, uint32_t para_no)
{
    return para_no == 1128 ? 1 : 0;
}

TEST(XdecWrite, PureWithZeroRule)
{
    Settings s(0);
    // In these rows the hook changes the outcome only for mode 2 with flag 3. Flag 2 drops the
    // leading zero in modes 2 and 7 but not in 0 or 4.
    const struct {
        int mode, flag;
        bool hook;
        uint32_t pure;
    } cases[] = {
        {2, 2, false, 0}, {2, 3, false, 1}, {2, 3, true, 0},  {2, 1, true, 1},
        {7, 2, false, 0}, {7, 3, true, 1},  {0, 2, false, 1}, {4, 2, true, 1},
    };
    for (const auto& c : cases) {
        global_calc_hook.para_get = c.hook ? ParaGetCastFormatOne : nullptr;
        xdec_info info;
        info.compatible_mode = c.mode;
        info.flag = c.flag;
        EXPECT_EQ(xdec_info_calc_pure_with_zero(nullptr, &info), c.pure)
            << c.mode << "/" << c.flag << "/" << c.hook;
        // Set from the expected value, so the next check tests the writer's decision separately
        // from the calculation above; for 0.5 the two answers are opposites.
        info.pure_with_zero = c.pure;
        xdec x = Parse("0.5");
        EXPECT_EQ(xdec_to_char_pure_decimal_without_zero(&x, &info), c.pure ? 0 : 1);
    }
    // The hook is process-wide, so it is cleared here; otherwise the checks below and later tests
    // would still call the stub.
    global_calc_hook.para_get = nullptr;
    // Without a session the process default applies.
    global_calc_var.compatible_mode = 2;
    xdec_info info;
    EXPECT_EQ(xdec_info_set_with_flag(nullptr, &info, ',', 2), 0u);
    EXPECT_EQ(info.compatible_mode, 2);
    EXPECT_EQ(info.dec_char, ',');
    EXPECT_EQ(info.end_with_point, 0u);
    xdec x = Parse("-0.25");
    char buf[16];
    uint32_t n = 0;
    // The predicted length counts characters without the terminator and must follow the same
    // leading-zero rule as the writer: "-,25" is 4, not the 5 of "-0,25".
    ASSERT_EQ(xdec_to_char_len(&info, &x), 4);
    ASSERT_EQ(xdec_to_char2_low(&info, &x, buf, 15, &n, nullptr), 0);
    EXPECT_STREQ(buf, "-,25");
}

}  // namespace
