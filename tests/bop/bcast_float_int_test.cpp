/*
 * Checks the casts from double and float columns to the integer types. The mode set by
 * bcast_dll_var_init decides both the rounding and when the range is tested: mode 0 tests the
 * source and then rounds, mode 1 rounds and then tests, mode 3 truncates and then tests. A table
 * walks the edges of each target, and a random test recomputes the same rules in long double.
 * Values that do not fit, NaN and infinities fail with -6102.
 */
#include "bcast_test_util.h"

#include <math.h>

#include <limits>
#include <random>

namespace {

using BcastFloatInt = BcastTest;
using Fun = decltype(&bcast_double_to_int);

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char* what;
    Fun cast;
    // Chooses a float source column and has to agree with the cast, because the cast reads the
    // column's values in its own width.
    bool single;
    double x;
    int32_t mode;
    int32_t rc;
    int64_t v;
};

// The modes part at the edges. 2147483647.4 is refused in mode 0 because it already lies above the
// maximum, but rounds to the maximum in mode 1. 2147483647.5 fails in mode 1 and passes in mode 3,
// which drops the fraction. For bigint, 9223372036854774784 is the largest double below 2^63. As a
// float 16777217 is already 16777216 before the cast sees it.
const Case kCases[] = {
    {"half up", bcast_double_to_int, false, 2.5, 0, 0, 3},
    {"half down", bcast_double_to_int, false, -2.5, 1, 0, -3},
    {"truncated", bcast_double_to_int, false, 2.5, 3, 0, 2},
    {"truncated negative", bcast_double_to_smallint, false, -2.5, 3, 0, -2},
    {"below half", bcast_double_to_tinyint, false, 2.4999999, 0, 0, 2},
    {"above max before rounding", bcast_double_to_int, false, 2147483647.4, 0, -6102, 0},
    {"rounds to max", bcast_double_to_int, false, 2147483647.4, 1, 0, 2147483647},
    {"rounds past max", bcast_double_to_int, false, 2147483647.5, 1, -6102, 0},
    {"truncates to max", bcast_double_to_int, false, 2147483647.5, 3, 0, 2147483647},
    {"upper fence", bcast_double_to_int, false, 2147483648.0, 3, -6102, 0},
    {"below min before rounding", bcast_double_to_int, false, -2147483648.4, 0, -6102, 0},
    {"rounds to min", bcast_double_to_int, false, -2147483648.4, 1, 0, INT32_MIN},
    {"rounds past min", bcast_double_to_int, false, -2147483648.5, 1, -6102, 0},
    {"truncates to min", bcast_double_to_int, false, -2147483648.5, 3, 0, INT32_MIN},
    {"lower fence", bcast_double_to_int, false, -2147483649.0, 3, -6102, 0},
    {"tinyint above max", bcast_double_to_tinyint, false, 127.2, 0, -6102, 0},
    {"tinyint rounds to max", bcast_double_to_tinyint, false, 127.2, 1, 0, 127},
    {"tinyint rounds past min", bcast_double_to_tinyint, false, -128.6, 1, -6102, 0},
    {"tinyint fence", bcast_double_to_tinyint, false, 128.0, 3, -6102, 0},
    {"smallint", bcast_double_to_smallint, false, -32768.0, 0, 0, -32768},
    {"bigint 2^63", bcast_double_to_int64, false, 9223372036854775808.0, 1, -6102, 0},
    {"bigint largest", bcast_double_to_int64, false, 9223372036854774784.0, 0, 0,
     9223372036854774784},
    {"bigint smallest", bcast_double_to_int64, false, -9223372036854775808.0, 0, 0, INT64_MIN},
    {"bigint rounds", bcast_double_to_int64, false, -7.5, 0, 0, -8},
    {"nan", bcast_double_to_int, false, kNan, 1, -6102, 0},
    {"nan bigint", bcast_double_to_int64, false, kNan, 1, -6102, 0},
    {"infinity", bcast_double_to_tinyint, false, kInf, 3, -6102, 0},
    {"negative infinity", bcast_double_to_int64, false, -kInf, 0, -6102, 0},
    {"float int bounds", bcast_float_to_int, true, 2147483648.0, 1, -6102, 0},
    {"float int in mode 0", bcast_float_to_int, true, -2147483648.0, 0, 0, INT32_MIN},
    {"float 16777217", bcast_float_to_int, true, 16777217.0, 0, 0, 16777216},
    {"float half", bcast_float_to_tinyint, true, -2.5, 0, 0, -3},
    {"float smallint fence", bcast_float_to_smallint, true, 32768.0, 3, -6102, 0},
    {"float tinyint above max", bcast_float_to_tinyint, true, 127.5, 0, -6102, 0},
    {"float bigint", bcast_float_to_int64, true, -1.5, 3, 0, -1},
    {"float bigint 2^63", bcast_float_to_int64, true, 9223372036854775808.0, 1, -6102, 0},
    {"float nan", bcast_float_to_int64, true, kNan, 1, -6102, 0},
};

TEST_F(BcastFloatInt, Cases)
{
    for (const auto& c : kCases) {
        // The result must not depend on the float mode: infinity is refused in mode 1 too, as an
        // integer cannot hold it.
        for (int32_t float_mode : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + " float mode " + std::to_string(float_mode));
            bcast_dll_var_init(c.mode, 0, float_mode, 1);
            // Only the bigint casts write 64-bit values. Tinyint and smallint results sit in the
            // same 32-bit column as int, so reading at the wrong width would misread them.
            const bool wide = c.cast == bcast_double_to_int64 || c.cast == bcast_float_to_int64;
            bdta3_col* src =
                c.single ? values<float>(10, F32{(float)c.x}) : values<double>(11, F64{c.x});
            bdta3_col* dst = column(wide ? 8 : 7, 1);
            int32_t err = 0;
            int16_t cnt = 0;
            EXPECT_EQ(c.cast(&env_, m(), src, dst, 1, &err, &cnt), c.rc);
            if (c.rc != 0) {
                // A failed row must end up as NULL and be counted once. Its expected value in the
                // table is not used.
                EXPECT_EQ(state(dst, 0), 0);
                EXPECT_EQ(cnt, 1);
                continue;
            }
            EXPECT_EQ(wide ? val<int64_t>(dst, 0) : (int64_t)val<int32_t>(dst, 0), c.v);
        }
    }
}

TEST_F(BcastFloatInt, PushedUnderTheMemberName)
{
    bdta3_col* src = values<double>(11, F64{1.0, 1e10, std::nullopt});
    bdta3_col* dst = column(7, 3);
    // The marker 7 shows whether the flag was written. Row 1 fails without an error array, so the
    // walk ends early and the marker must survive.
    dst->all_not_null = 7;
    EXPECT_EQ(bcast_double_to_int(&env_, m(), src, dst, 3, nullptr, nullptr), -6102);
    EXPECT_EQ(top_func(), "bcast_double_to_int");
    EXPECT_EQ(dst->all_not_null, 7u); /* set only when the walk ends */
}

/* Against long double: the rounding of the call, then the target's range. */
TEST_F(BcastFloatInt, AgainstLongDouble)
{
    std::mt19937_64 rng(211);
    for (int32_t mode : {0, 1, 3}) {
        bcast_dll_var_init(mode, 0, 1, 1);
        std::vector<std::optional<double>> xs;
        for (int k = 0; k < 2000; k++) {
            // The quotient lies between -1 and 1 and is stretched by 2^0 to 2^39. Small powers
            // give values that fit tinyint, large ones exceed int.
            double scale = ldexp(1.0, (int)(rng() % 40));
            xs.push_back(((double)(int64_t)rng() / 9.2233720368547758e18) * scale);
        }
        bdta3_col* src = values<double>(11, xs);
        const struct {
            Fun cast;
            long double lo, hi;
        } targets[] = {{bcast_double_to_tinyint, -128, 127},
                       {bcast_double_to_smallint, -32768, 32767},
                       {bcast_double_to_int, -2147483648.0L, 2147483647.0L}};
        for (const auto& t : targets) {
            bdta3_col* dst = column(7, (uint32_t)xs.size());
            std::vector<int32_t> errs(xs.size(), 0);
            // The return code is ignored because some rows are expected to fail. The error array
            // keeps the walk going and gives each row its own code.
            t.cast(&env_, m(), src, dst, (uint16_t)xs.size(), errs.data(), nullptr);
            for (size_t k = 0; k < xs.size(); k++) {
                long double x = *xs[k];
                // Halves go away from zero: -2.5 becomes -floor(3.0) = -3. Where long double is
                // wider than double, adding 0.5 does not round a value just below a half up to the
                // next integer.
                long double r =
                    mode == 3 ? truncl(x) : (x < 0 ? -floorl(-x + 0.5L) : floorl(x + 0.5L));
                // Mode 0 needs both tests: 127.2 rounds to 127, which fits tinyint, but the source
                // itself lies above 127 and is refused.
                bool ok = r >= t.lo && r <= t.hi && (mode != 0 || (x >= t.lo && x <= t.hi));
                ASSERT_EQ(errs[k] == 0, ok) << (double)x << " mode " << mode;
                if (ok) {
                    ASSERT_EQ((long double)val<int32_t>(dst, (uint32_t)k), r);
                }
            }
        }
    }
}

}  // namespace
