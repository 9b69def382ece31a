// TO_CHAR on decimals: output texts with their exact blanks for every model kind,
// the assembly of prefix and postfix elements, NLS texts and the output size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xdec3_test_util.h"

using xdec3_test::Dec;

namespace {

// Formats decimals through TO_CHAR models and compares the exact output, blanks included. ToChar
// and ToCharNls return either the text or the error code in angle brackets, so one string
// comparison covers both outcomes, and RunCases applies ToChar to a table. A value too wide for
// its model is no error: the call succeeds and fills the width with '#'. The last test calls the
// variant with an output size directly, to see which bytes it writes.
std::string
ToChar(const std::string& v, const std::string& model, int* rc_out = nullptr)
{
    xdec x = Dec(v);
    char out[XDEC_FMT_OUT_SIZE];
    int rc = xdec_to_char_with_fmt(nullptr, &x, out, model.data(), (uint32_t)model.size(), nullptr);
    if (rc_out != nullptr) {
        *rc_out = rc;
    }
    return rc == 0 ? std::string(out) : "<" + std::to_string(rc) + ">";
}

// An empty nls is passed as a pointer with length 0, which formats as if no parameters were given.
std::string
ToCharNls(const std::string& v, const std::string& model, const std::string& nls)
{
    xdec x = Dec(v);
    char out[XDEC_FMT_OUT_SIZE];
    int rc = xdec_to_char_with_nls(nullptr, &x, out, model.data(), (uint32_t)model.size(),
                                   nls.data(), (uint32_t)nls.size(), nullptr);
    return rc == 0 ? std::string(out) : "<" + std::to_string(rc) + ">";
}

struct Case {
    const char* value;
    const char* model;
    const char* text;
};

// Uses EXPECT, so a failing row does not hide the later ones, and each message names the value and
// the model.
void
RunCases(const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(ToChar(cases[i].value, cases[i].model), cases[i].text)
            << cases[i].value << " with '" << cases[i].model << "'";
    }
}

TEST(NumToChar, CommonModels)
{
    // The width is one place for the sign plus the model's positions: 123 with 999 takes four, and
    // 1234 gives four '#'. Rounding comes before the width check, so 9.99 with 9.9 becomes 10.0
    // and overflows. V shifts the value by the digits behind it: 12.345 with 99V99 is 1234.5,
    // rounded to 1235. FM drops trailing zeros of 9 positions, as 1.10 gives 1.1, but the row with
    // MI keeps them.
    const Case cases[] = {
        {"123", "999", " 123"},
        {"1234", "999", "####"},
        {"9.99", "9.9", "####"},
        {"-12.5", "99.9", "-12.5"},
        {"0.5", "9.99", "  .50"},
        {"0", "99.99", "   .00"},
        {"0", "FM99.99", "0."},
        {"12.345", "99V99", " 1235"},
        {"0", "99V99", "   00"},
        {"12", "0999", " 0012"},
        {"12", "9,999", "    12"},
        {"1234567", "9,999,999", " 1,234,567"},
        {"1.10", "FM9.99", "1.1"},
        {"-1.10", "FM9.99MI", "1.10-"},
        {"-1234.5", "FM$9,990.00MI", "$1,234.50-"},
        {"1234.5", "FM$9,990.00MI", "$1,234.50"},
        {"0.004", "9.99", "  .00"},
        {"0.005", "9.99", "  .01"},
        {"99.995", "99.99", "######"},
        {"1.5", "9", " 2"},
        {"-0.5", "0.9", "-0.5"},
        {"1234", "9G999", " 1,234"},
        {"12345", "9G999", "######"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(NumToChar, SignsBlanksAndCurrency)
{
    // MI leaves a blank behind a positive number, PR one on either side, and S writes the plus
    // sign. $ goes in front of the number wherever the model has it. The overflow rows show the
    // reserved widths: C999 gives 11 marks, 1 + 7 + 3, and L999 gives 14, 1 + 10 + 3. FM removes
    // this padding, so CNY12 stands alone.
    const Case cases[] = {
        {"5", "9MI", "5 "},
        {"-5", "9MI", "5-"},
        {"-5", "9PR", "<5>"},
        {"5", "9PR", " 5 "},
        {"5", "S9", "+5"},
        {"-5", "S9", "-5"},
        {"-5", "9S", "5-"},
        {"5", "9S", "5+"},
        {"0", "B999", "    "},
        {"123", "$999", " $123"},
        {"123", "99$9", " $123"},
        {"1234", "$999", "#####"},
        {"1234", "C999", "###########"},
        {"1234", "L999", "##############"},
        {"12", "C99", "     CNY12"},
        {"12", "99C", "     12CNY"},
        {"12", "FMC99", "CNY12"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(NumToChar, ScientificAndTextMinimum)
{
    // The model keeps a place for a third exponent digit, so 1E+04 and 1E+100 both come out seven
    // characters wide with 9EEEE; the 1E-100 row is one wider. Rounding can raise the exponent:
    // 9.996 becomes 1.00E+01.
    const Case cases[] = {
        {"12345", "9.99EEEE", "  1.23E+04"},
        {"12345", "9EEEE", "  1E+04"},
        {"0", "9.99EEEE", "  0.00E+00"},
        {"1E-100", "9EEEE", "  1E-100"},
        {"1E+100", "9EEEE", " 1E+100"},
        {"-12345", "9.99EEEE", " -1.23E+04"},
        {"9.996", "9.99EEEE", "  1.00E+01"},
        {"123", "TM9", "123"},
        {"-1.5", "TM9", "-1.5"},
        {"123", "TME", "1.23E+02"},
        {"0.5", "TM9", "0.5"},
        {"1", "TME", "1E+00"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // A plain text longer than 64 characters switches TM9 to the scientific form.
    std::string long_frac = "0." + std::string(70, '0') + "1";
    EXPECT_EQ(ToChar(long_frac, "TM9"), "1E-71");
    // This text has 65 characters, one too many for the plain form; the next has 63 and stays
    // plain.
    EXPECT_EQ(ToChar("1" + std::string(64, '0'), "TM9"), "1E+64");
    EXPECT_EQ(ToChar("1" + std::string(62, '0'), "TM9"), "1" + std::string(62, '0'));
}

TEST(NumToChar, HexAndRoman)
{
    // Hexadecimal output rounds first, so 254.5 prints as FF, and a negative value fills the field
    // with '#'. A leading 0 in the model keeps the leading zeros, as 10 with 0XX gives 00A. Roman
    // output is 15 wide, the length of 3888 as MMMDCCCLXXXVIII; 0 and 4000 have no such form and
    // give 15 marks.
    const Case cases[] = {
        {"255", "XXXX", "   FF"},
        {"255", "xxxx", "   ff"},
        {"10", "0XX", " 00A"},
        {"-1", "XX", "###"},
        {"4096", "XX", "###"},
        {"254.5", "XX", " FF"},
        {"0", "XX", "  0"},
        {"255", "FMXXXX", "FF"},
        {"18446744073709551616", "XXXXXXXXXXXXXXXXX", " 10000000000000000"},
        {"1999", "RN", "        MCMXCIX"},
        {"1999", "FMRN", "MCMXCIX"},
        {"1999", "rn", "        mcmxcix"},
        {"3888", "RN", "MMMDCCCLXXXVIII"},
        {"4", "FMrn", "iv"},
        {"0", "RN", "###############"},
        {"4000", "RN", "###############"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    int rc = 0;
    // A value this large fails with an error code, unlike 4000, which only fills the field.
    ToChar("1E+20", "RN", &rc);
    EXPECT_EQ(rc, -6128);
}

TEST(NumToChar, NlsTextsAndRefusals)
{
    EXPECT_EQ(ToCharNls("1234.5", "9G999D99", "NLS_NUMERIC_CHARACTERS = ',.'"), " 1.234,50");
    EXPECT_EQ(ToCharNls("12", "FML99", "nls_currency = 'ab''c'"), "ab'c12");
    EXPECT_EQ(ToCharNls("12", "FMC99", "NLS_ISO_CURRENCY = 'united kingdom'"), "GBP12");
    EXPECT_EQ(ToCharNls("12", "FML99", "NLS_CURRENCY = 'abcdefghijkl'"), "abcdefghij12");
    EXPECT_EQ(ToCharNls("12", "99", ""), " 12");
    EXPECT_EQ(ToCharNls("12", "99", "NLS_SORT = BINARY"), "<-4038>");
    // 129 blanks hold no parameter at all, yet the text is refused with the same code as an
    // unknown one.
    EXPECT_EQ(ToCharNls("12", "99", std::string(129, ' ')), "<-4038>");
    EXPECT_EQ(ToChar("1", std::string(76, '9')), "<-6129>");
    EXPECT_EQ(ToChar("1", "9.9.9"), "<-6129>");
}

TEST(NumToChar, OutputSizeIsRespected)
{
    xdec x = Dec("-1234.5");
    const char* m = "FM$9,990.00MI";
    char out[16];
    // The fill makes stray writes visible: after the calls, a byte that still holds 'Z' was not
    // touched.
    memset(out, 'Z', sizeof(out));
    xdec_info info;
    xdec_info_set_with_flag(nullptr, &info, '.', 1);
    // "$1,234.50-" is 10 characters: 11 bytes with the terminator.
    EXPECT_EQ(xdec_to_char_with_fmt_info_size(nullptr, &info, &x, out, 10, m, (uint32_t)strlen(m),
                                              nullptr),
              -6108);
    // A buffer one byte short must be refused before its first byte is written.
    EXPECT_EQ(out[0], 'Z');
    EXPECT_EQ(xdec_to_char_with_fmt_info_size(nullptr, &info, &x, out, 11, m, (uint32_t)strlen(m),
                                              nullptr),
              0);
    EXPECT_STREQ(out, "$1,234.50-");
    // The text and its terminator take out[0] to out[10], so this is the first byte beyond the
    // given size.
    EXPECT_EQ(out[11], 'Z');
}

}  // namespace
