// TO_NUMBER on decimals: signs, dollar, currency texts, group and length rules,
// compatibility modes 2 and 7, hexadecimal texts, limits, and round trips through
// TO_CHAR for seeded random values.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "xdec3_test_util.h"

using xdec3_test::Dec;
using xdec3_test::ModeGuard;
using xdec3_test::Plain;

namespace {

// Reads texts back into decimals by model and checks the value or the refusal. ToNum returns the
// plain number or the code in angle brackets, so the tables list both as strings; -6128 means that
// the text does not fit the model, -6129 that the model cannot be used. ModeGuard objects in
// blocks of their own switch the compatibility mode for a few checks. The last test sends seeded
// random values through TO_CHAR and back with the same model.
std::string
ToNum(const std::string& text, const std::string& model, const std::string& nls = "")
{
    xdec x;
    // An empty nls goes in as a null pointer, which is the call without parameters.
    int rc = char_to_dec_with_fmt_nls(nullptr, text.data(), (uint32_t)text.size(), model.data(),
                                      (uint32_t)model.size(), nls.empty() ? nullptr : nls.data(),
                                      (uint32_t)nls.size(), nullptr, &x);
    // Only negative codes count as failure; a positive return still delivers a value.
    if (rc < 0) {
        return "<" + std::to_string(rc) + ">";
    }
    return Plain(x);
}

struct Case {
    const char* text;
    const char* model;
    const char* result;
};

void
RunCases(const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(ToNum(cases[i].text, cases[i].model), cases[i].result)
            << "'" << cases[i].text << "' with '" << cases[i].model << "'";
    }
}

TEST(NumToNumber, CommonTexts)
{
    // A text may have fewer integer digits than the model, but its commas must stand where the
    // model has them: 34.5 fits 9,999.99, while 1234.5 and 12,34.5 do not. $ must be in both or in
    // neither. A 0 in the model makes its positions mandatory, so 0999 takes 0012 and not 12.
    // Blanks in front are skipped, but blanks alone are no number. V, TM and RN models work for
    // output only.
    const Case cases[] = {
        {"1,234.50", "9,999.99", "1234.5"},
        {"1234.5", "9,999.99", "<-6128>"},
        {"12,34.5", "9,999.99", "<-6128>"},
        {"34.5", "9,999.99", "34.5"},
        {"-12", "999", "-12"},
        {"12-", "99MI", "-12"},
        {"<12>", "99PR", "-12"},
        {"12+", "99S", "12"},
        {"+12", "99MI", "12"},
        {"12", "S99", "12"},
        {"$12", "$99", "12"},
        {"12", "$99", "<-6128>"},
        {"$12", "99", "<-6128>"},
        {"1.5E+03", "9.9EEEE", "1500"},
        {"15", "9.9EEEE", "<-6128>"},
        {"123", "99", "<-6128>"},
        {"1.234", "9.99", "<-6128>"},
        {"1.", "9", "1"},
        {".5", ".99", "0.5"},
        {"0.5", ".99", "<-6128>"},
        {"   12", "99", "12"},
        {"   ", "99", "<-6128>"},
        {"12", "0999", "<-6128>"},
        {"0012", "0999", "12"},
        {"1a", "99", "<-6128>"},
        {"12", "99V9", "<-6129>"},
        {"12", "TM9", "<-6129>"},
        {"12", "RN", "<-6129>"},
        {"12", "9.9.9", "<-6129>"},
        {"CNY12", "C99", "12"},
        {"cny12", "C99", "12"},
        {"12", "C99", "<-6128>"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(NumToNumber, CompatibilityModes)
{
    {
        // Mode 2 is stricter about signs: an S in the model needs a written sign, and MI no longer
        // takes a leading plus. Outside this mode the table above accepts +12 with 99MI and 12
        // with S99.
        ModeGuard g(2);
        EXPECT_EQ(ToNum("+12", "99MI"), "<-6128>");
        EXPECT_EQ(ToNum("12", "S99"), "<-6128>");
        EXPECT_EQ(ToNum("+12", "S99"), "12");
        EXPECT_EQ(ToNum("12", "99S"), "<-6128>");
        EXPECT_EQ(ToNum("12-", "99S"), "-12");
    }
    {
        // Mode 7 forgives the missing comma but not a fifth integer digit where the model has
        // four.
        ModeGuard g(7);
        EXPECT_EQ(ToNum("1234.5", "9,999.99"), "1234.5");
        EXPECT_EQ(ToNum("12345.5", "9,999.99"), "<-6128>");
    }
}

TEST(NumToNumber, HexTexts)
{
    // Either letter case is read and a comma between digits is skipped, so F,F is 255. A leading 0
    // in the model demands the full length, so FF fails with 0XX. The row with 19 digits needs 76
    // bits, so the value cannot pass through a 64-bit integer.
    const Case cases[] = {
        {"0FF", "0XX", "255"},
        {"FF", "0XX", "<-6128>"},
        {"fff", "XX", "<-6128>"},
        {"FG", "XX", "<-6128>"},
        {"F,F", "XX", "255"},
        {"ff", "XX", "255"},
        {"FFFFFFFFFFFFFFFF", "XXXXXXXXXXXXXXXX", "18446744073709551615"},
        {"123456789ABCDEF0123", "XXXXXXXXXXXXXXXXXXX", "5373003642731685151011"},
        {"-1", "XX", "<-6128>"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(NumToNumber, NlsTexts)
{
    EXPECT_EQ(ToNum("1.234,5", "9G999D99", "NLS_NUMERIC_CHARACTERS = ',.'"), "1234.5");
    // The territory name selects the code USD, which the text must then carry at the place of C,
    // in either letter case. Leaving it out or putting a digit behind it is refused.
    EXPECT_EQ(ToNum("12.50USD", "99.99C", "NLS_ISO_CURRENCY = AMERICA"), "12.5");
    EXPECT_EQ(ToNum("12.50usd", "99.99C", "NLS_ISO_CURRENCY = AMERICA"), "12.5");
    EXPECT_EQ(ToNum("12.50", "99.99C", "NLS_ISO_CURRENCY = AMERICA"), "<-6128>");
    EXPECT_EQ(ToNum("12USD5", "99.99C", "NLS_ISO_CURRENCY = AMERICA"), "<-6128>");
    EXPECT_EQ(ToNum("EUR12", "L99", "NLS_CURRENCY = 'EUR'"), "12");
    EXPECT_EQ(ToNum("12EUR", "99L", "NLS_CURRENCY = 'EUR'"), "12");
    // The number reader refuses a parameter given twice.
    EXPECT_EQ(ToNum("12", "99", "NLS_CURRENCY = 'A' NLS_CURRENCY = 'B'"), "<-4038>");
    // Refused even though the two characters differ: the letter e is not taken as a decimal
    // character.
    EXPECT_EQ(ToNum("12", "99", "NLS_NUMERIC_CHARACTERS = 'e,'"), "<-4038>");
}

TEST(NumToNumber, Limits)
{
    EXPECT_EQ(ToNum(std::string(1015, '1'), "9"), "<-6128>");
    EXPECT_EQ(ToNum(std::string(1014, ' '), "9"), "<-6128>");
    EXPECT_EQ(ToNum("1", std::string(76, '9')), "<-6129>");
    EXPECT_EQ(ToNum("1", "9", std::string(129, ' ')), "<-4038>");
    // Forty digits come back exactly; with 41 the text is refused although the model has a
    // position for each.
    std::string forty(40, '1');
    EXPECT_EQ(ToNum(forty, std::string(40, '9')), forty);
    EXPECT_EQ(ToNum(forty + "1", std::string(41, '9')), "<-6128>");
}

// TO_NUMBER(TO_CHAR(x, m), m) gives x rounded to the model's fraction positions.
TEST(NumToNumber, RoundTripsThroughToChar)
{
    // scale is the number of fraction digits that the model keeps. The -1 marks the scientific
    // model, which keeps significant digits instead and is checked with a tolerance below.
    const struct {
        const char* model;
        int scale;
    } models[] = {
        {"9999990.99", 2},   {"S9,999,990.000", 3}, {"FM$999,999.9MI", 1}, {"FM99999999PR", 0},
        {"FM0000000.00", 2}, {"9.9999EEEE", -1},    {"S9999999D99", 2},    {"9999999C", 0},
    };
    std::mt19937_64 rng(47);
    for (const auto& m : models) {
        for (int i = 0; i < 200; ++i) {
            // raw counts thousandths from -1000000000 to 999999999, so the values lie between
            // -1000000 and 999999.999.
            int64_t raw = (int64_t)(rng() % 2000000000ULL) - 1000000000;
            // Adding 1000 and dropping the first character keeps the leading zeros of the
            // fraction: 5 becomes 1005, then 005.
            std::string text = std::to_string(raw / 1000) + "." +
                               std::to_string(std::llabs(raw % 1000) + 1000).substr(1);
            // Integer division loses the sign when the whole part is 0: -250 would read 0.250, so
            // the minus is put back to give -0.250.
            if (raw < 0 && raw / 1000 == 0) {
                text = "-" + text;
            }
            xdec x = Dec(text);
            xdec want = x;
            if (m.scale >= 0) {
                // The expected value is rounded by the library itself, so the comparison below can
                // be exact.
                ASSERT_EQ(xdec_round(&x, 0, m.scale, &want), 0);
            }
            char out[XDEC_FMT_OUT_SIZE];
            ASSERT_EQ(xdec_to_char_with_fmt(nullptr, &x, out, m.model, (uint32_t)strlen(m.model),
                                            nullptr),
                      0);
            xdec got;
            int rc = char_to_dec_with_fmt(nullptr, out, (uint32_t)strlen(out), m.model,
                                          (uint32_t)strlen(m.model), &got, nullptr);
            // Stops at the first text that cannot be read back, since got would hold no result to
            // compare.
            ASSERT_GE(rc, 0) << text << " '" << m.model << "' -> '" << out << "'";
            if (m.scale >= 0) {
                EXPECT_EQ(xdec_cmp(&got, &want), 0)
                    << text << " '" << m.model << "' -> '" << out << "' -> " << Plain(got);
            } else {
                // Five significant digits: within half a unit of the fifth.
                xdec diff;
                ASSERT_EQ(xdec_sub(&got, &x, &diff), 0);
                xdec_abs(&diff, &diff);
                xdec tol;
                xdec absx;
                xdec_abs(&x, &absx);
                xdec halfulp = Dec("0.00005");
                // Half a unit of the fifth digit is at most 0.00005 times the value. For 12345.678
                // the text reads 1.2346E+04, the difference is 0.322 and the tolerance about
                // 0.617. For zero the tolerance is zero, so the result must be exact.
                ASSERT_EQ(xdec_mul(&absx, &halfulp, &tol), 0);
                EXPECT_LE(xdec_cmp(&diff, &tol), 0) << text << " -> '" << out << "'";
            }
        }
    }
}

}  // namespace
