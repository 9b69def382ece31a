/*
 * Checks how doubles and floats are written as text: a mantissa, the letter E and an exponent
 * without padding. The mode decides whether a text that is too long is refused or cut, and the
 * float mode decides what becomes of infinity and NaN. The column casts, the final routines they
 * report errors under and the lob variants are covered in turn. The decimal character is taken
 * from the session setting rather than fixed as a point.
 */
#include "bcast_test_util.h"

#include <math.h>

#include <limits>

namespace {

using BcastFloatText = BcastTest;

TEST_F(BcastFloatText, NumberTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Up to 16 significant digits are written and trailing zeros dropped, so 100 is 1E2 and
    // 1.2345678901234567e16 ends in 457. Zero loses its sign. In float mode 0 an infinity fails
    // with -6102, but a NaN is still written, in lower case.
    const struct {
        double v;
        int32_t float_mode;
        int32_t rc;
        const char* text;
    } cases[] = {
        {0.0, 0, 0, "0E0"},
        {-0.0, 0, 0, "0E0"},
        {2.5, 0, 0, "2.5E0"},
        {1.5, 0, 0, "1.5E0"},
        {100, 0, 0, "1E2"},
        {-0.001, 0, 0, "-1E-3"},
        {123.456, 0, 0, "1.23456E2"},
        {1e-7, 0, 0, "1E-7"},
        {1.2345678901234567e16, 0, 0, "1.234567890123457E16"},
        {std::numeric_limits<double>::max(), 0, 0, "1.797693134862316E308"},
        {inf, 1, 0, "Inf"},
        {-inf, 1, 0, "-Inf"},
        {std::nan(""), 1, 0, "Nan"},
        {inf, 0, -6102, nullptr},
        {-inf, 0, -6102, nullptr},
        {std::nan(""), 0, 0, "nan"},
        {-std::nan(""), 0, 0, "nan"}, /* never "-nan" */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " mode " + std::to_string(c.float_mode));
        bcast_dll_var_init(0, 0, c.float_mode, 1);
        bdta3_col* src = values<double>(11, F64{c.v});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        // The length 0 sets no limit: even the 21 characters of the largest double come through
        // whole.
        EXPECT_EQ(bcast_double_to_varchar(&env_, m(), src, 0, dst, 1, &err, nullptr), c.rc);
        if (c.text != nullptr) {
            EXPECT_EQ(stored(dst, 0), c.text);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
            EXPECT_EQ(err, c.rc);
        }
    }
}

TEST_F(BcastFloatText, SinglePrecision)
{
    // The literal 16777217 has no float of its own and becomes 16777216. 0.1f must print as 1E-1,
    // without the extra digits that widening it to double would show.
    bdta3_col* src = values<float>(
        10, F32{16777217.0f, 0.1f, std::numeric_limits<float>::infinity(), std::nullopt});
    bcast_dll_var_init(0, 0, 0, 1);
    bdta3_col* dst = column(0, 4);
    int32_t errs[4] = {};
    // The infinity in row 2 fails, but the error array lets the walk go on to the NULL in row 3.
    EXPECT_EQ(bcast_float_to_char(&env_, m(), src, 0, dst, 4, errs, nullptr), -6102);
    EXPECT_EQ(stored(dst, 0), "1.6777216E7");
    EXPECT_EQ(stored(dst, 1), "1E-1");
    EXPECT_EQ(errs[2], -6102);
    EXPECT_EQ(state(dst, 3), 0);
    bcast_dll_var_init(0, 0, 1, 1);
    for (auto cast : {bcast_float_to_varchar, bcast_float_to_varchar2}) {
        bdta3_col* d = column(2, 4);
        EXPECT_EQ(cast(&env_, m(), src, 0, d, 4, nullptr, nullptr), 0);
        EXPECT_EQ(stored(d, 2), "Inf");
    }
}

TEST_F(BcastFloatText, LengthsAndModes)
{
    bdta3_col* src = values<double>(11, F64{1.5, 123.456});
    // "1.5E0" takes five characters. At length 10 the padded casts record the other five as a
    // blank count rather than as stored text. At length 4 the cast fails with -6108, except in
    // mode 4, which cuts the text even if the exponent is lost.
    const struct {
        const char* what;
        decltype(&bcast_double_to_char) cast;
        int32_t len;
        int32_t mode;
        int32_t rc;
        const char* text;
        int32_t blanks;
    } cases[] = {
        {"char exact", bcast_double_to_char, 5, 0, 0, "1.5E0", 0},
        {"char padded", bcast_double_to_varchar2, 10, 0, 0, "1.5E0", 5},
        {"char too short", bcast_double_to_char, 4, 0, -6108, nullptr, 0},
        {"varchar too short", bcast_double_to_varchar, 4, 0, -6108, nullptr, 0},
        {"varchar cut under MySQL", bcast_double_to_varchar, 3, 4, 0, "1.5", 0},
        {"varchar never padded", bcast_double_to_varchar, 10, 0, 0, "1.5E0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* dst = column(0, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.text != nullptr) {
            EXPECT_EQ(stored(dst, 0), c.text);
            EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
        }
    }
    bcast_dll_var_init(4, 0, 1, 1);
    bdta3_col* dst = column(2, 2);
    EXPECT_EQ(bcast_double_to_varchar(&env_, m(), src, 4, dst, 2, nullptr, nullptr), 0);
    // The cut works on characters, not on the number: 1.23456E2 becomes 1.23, which no longer has
    // the value 123.456.
    EXPECT_EQ(stored(dst, 1), "1.23");
    // Back to mode 0, so that the short lengths below fail again instead of being cut.
    bcast_dll_var_init(0, 0, 1, 1);
    EXPECT_EQ(bcast_final_double_to_varchar(&env_, m(), src, dst, 1, 11, 8, 0, 2, 8, 8, nullptr,
                                            nullptr, 0, 0),
              0);
    // Five characters of text and three blanks fill the width of 8.
    EXPECT_EQ(whole(dst, 0), "1.5E0   ");
    EXPECT_EQ(bcast_double_to_varchar(&env_, m(), src, 4, dst, 2, nullptr, nullptr), -6108);
    // The failure came from a call to bcast_double_to_varchar, yet the name on the stack is that
    // of the final routine.
    EXPECT_EQ(top_func(), "bcast_final_double_to_varchar");
    bdta3_col* fsrc = values<float>(10, F32{1.5f});
    EXPECT_EQ(bcast_final_float_to_varchar(&env_, m(), fsrc, dst, 1, 10, 4, 0, 2, 2, 0, nullptr,
                                           nullptr, 0, 0),
              -6108);
    EXPECT_EQ(top_func(), "bcast_final_float_to_varchar");
}

TEST_F(BcastFloatText, DecimalCharacterAndLobText)
{
    set_dec_char(',');
    bdta3_col* src = values<double>(11, F64{-2.25, std::nullopt});
    bdta3_col* dst = column(2, 2);
    EXPECT_EQ(bcast_double_to_varchar(&env_, m(), src, 0, dst, 2, nullptr, nullptr), 0);
    EXPECT_EQ(stored(dst, 0), "-2,25E0");
    bdta3_col* lob = column(19, 2);
    EXPECT_EQ(bcast_double_to_text(&env_, m(), src, lob, 2, nullptr, nullptr), 0);
    // The text starts 47 bytes into the cell, and the cell's length counts those bytes too: 47 + 7
    // = 54. The fatal check keeps the next line from reading seven bytes out of a shorter cell.
    ASSERT_EQ(cell(lob, 0).len, 47 + 7);
    EXPECT_EQ(std::string(cell(lob, 0).data + 47, 7), "-2,25E0");
    EXPECT_EQ(state(lob, 1), 0);
    bdta3_col* fsrc = values<float>(10, F32{0.5f});
    // The lob column is used again, so row 0 must take the new, shorter length: "5E-1" has four
    // characters where "-2,25E0" had seven.
    EXPECT_EQ(bcast_float_to_text(&env_, m(), fsrc, lob, 1, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(cell(lob, 0).data + 47, cell(lob, 0).len - 47), "5E-1");
}

}  // namespace
