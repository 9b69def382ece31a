/*
 * Casts decimals to integers, to decimals of limited precision, and to double and float, with most
 * inputs at a rounding or range limit. Settings passed to bcast_dll_var_init() before a cast
 * choose how fractions are treated and whether float overflow is an error. Tables pair each input
 * with its expected return code, and the value is compared where the cast should succeed.
 */
#include "bcast_test_util.h"

#include <math.h>

#include "xq/xdec.h"

namespace {

using BcastDecNum = BcastTest;
using Fun = decltype(&bcast_dec_to_int);

xdec
dec(const char* text)
{
    xdec x{};
    EXPECT_GE(xdec_from_char(&x, text, (uint32_t)strlen(text)), 0) << text;
    return x;
}

// Modes 0 and 1 round halves away from zero, and mode 3 cuts the fraction. The range is checked on
// the result of that step: 2147483647.5 rounds to 2147483648 and fails in mode 0, while
// 2147483647.9 is cut to 2147483647 and passes in mode 3. In mode 3 the 64-bit cast has separate
// codes for too large (-6164) and too small (-6165).
TEST_F(BcastDecNum, Integers)
{
    const struct {
        const char* text;
        Fun cast;
        int32_t mode;
        int32_t rc;
        int64_t v;
    } cases[] = {
        {"2.5", bcast_dec_to_int, 0, 0, 3},
        {"-2.5", bcast_dec_to_int, 0, 0, -3},
        {"2.4999", bcast_dec_to_int, 0, 0, 2},
        {"0.5", bcast_dec_to_int, 1, 0, 1},
        {"0.49", bcast_dec_to_int, 1, 0, 0},
        {"2.9", bcast_dec_to_int, 3, 0, 2},
        {"-2.9", bcast_dec_to_int, 3, 0, -2},
        {"2147483647.4", bcast_dec_to_int, 0, 0, 2147483647},
        {"2147483647.5", bcast_dec_to_int, 0, -6102, 0},
        {"2147483647.9", bcast_dec_to_int, 3, 0, 2147483647},
        {"2147483648", bcast_dec_to_int, 3, -6102, 0},
        {"-128.4", bcast_dec_to_tinyint, 0, 0, -128},
        {"-128.5", bcast_dec_to_tinyint, 0, -6102, 0},
        {"32767.5", bcast_dec_to_smallint, 0, -6102, 0},
        {"9223372036854775807.4", bcast_dec_to_int64, 0, 0, INT64_MAX},
        {"9223372036854775807.5", bcast_dec_to_int64, 0, -6102, 0},
        {"9223372036854775808", bcast_dec_to_int64, 3, -6164, 0},
        {"-9223372036854775809", bcast_dec_to_int64, 3, -6165, 0},
        {"123456789012345678901", bcast_dec_to_int64, 0, -6102, 0},
        {"0", bcast_dec_to_tinyint, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        bcast_dll_var_init(c.mode, 0, 1, 1);
        // The three narrower casts all store a 32-bit value in a column of type 7. Only the 64-bit
        // cast needs another column type and a wider read.
        const bool wide = c.cast == bcast_dec_to_int64;
        bdta3_col* src = values<xdec>(9, std::vector<std::optional<xdec>>{dec(c.text)});
        bdta3_col* dst = column(wide ? 8 : 7, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(wide ? val<int64_t>(dst, 0) : (int64_t)val<int32_t>(dst, 0), c.v);
    }
}

// The word holds the precision in its high byte and the scale in its low byte. With 5 and 2 there
// is room for three digits before the point, so 1234.5 fails although it has only five digits.
// Rounding comes before the check: 999.5 becomes 1000 and no longer fits three digits. A word of 0
// leaves the value unchanged.
TEST_F(BcastDecNum, DecimalAndFloating)
{
    const struct {
        const char* text;
        int32_t word;
        int32_t rc;
        const char* out;
    } decs[] = {
        {"123.456", 5 << 8 | 2, 0, "123.46"},
        {"1234.5", 5 << 8 | 2, -6149, nullptr},
        {"1234", 3 << 8, -6102, nullptr},
        {"999.5", 3 << 8, -6102, nullptr},
        {"12.5", 3 << 8, 0, "13"},
        {"12.5", 0, 0, "12.5"},
    };
    for (const auto& c : decs) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = values<xdec>(9, std::vector<std::optional<xdec>>{dec(c.text)});
        bdta3_col* dst = column(9, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_dec_to_dec(&env_, m(), src, c.word, dst, 1, &err, nullptr), c.rc);
        if (c.out != nullptr) {
            xdec w = dec(c.out);
            EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[0], &w), 0);
        }
    }
    // The second value lies above the largest float, about 3.4e38, but well within the range of a
    // double.
    bdta3_col* src =
        values<xdec>(9, std::vector<std::optional<xdec>>{dec("0.1"), dec("4e38"), std::nullopt});
    for (int32_t float_mode : {0, 1}) {
        SCOPED_TRACE(float_mode);
        // The third setting decides what float overflow does: 0 reports -6102 for the row, 1
        // stores infinity and succeeds.
        bcast_dll_var_init(0, 0, float_mode, 1);
        bdta3_col* d = column(11, 3);
        bdta3_col* f = column(10, 3);
        std::vector<int32_t> errs(3, 0);
        EXPECT_EQ(bcast_dec_to_double(&env_, m(), src, d, 3, nullptr, nullptr), 0);
        EXPECT_EQ(val<double>(d, 0), 0.1);
        EXPECT_EQ(bcast_dec_to_float(&env_, m(), src, f, 3, errs.data(), nullptr),
                  float_mode == 0 ? -6102 : 0);
        // The first row must be correct even when the second one overflows and sets the return
        // code.
        EXPECT_EQ(val<float>(f, 0), 0.1f);
        if (float_mode == 0) {
            EXPECT_EQ(errs[1], -6102);
        } else {
            EXPECT_TRUE(isinf(val<float>(f, 1)));
        }
        EXPECT_EQ(state(d, 2), 0);
        EXPECT_EQ(d->all_not_null, 0u);
    }
}

}  // namespace
