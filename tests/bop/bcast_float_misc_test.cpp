/*
 * Checks the casts from double and float to double, float, bit, boolean and the null type. For
 * double sources float mode 0 refuses an infinite result with -6102, while mode 1 keeps it; NaN
 * passes in both. Float sources are shown to convert without failing even in mode 0. The null
 * casts must turn each row into NULL whatever it held.
 */
#include "bcast_test_util.h"

#include <math.h>

#include <limits>

namespace {

using BcastFloatMisc = BcastTest;
using Fun = decltype(&bcast_double_to_double);

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST_F(BcastFloatMisc, DoubleSources)
{
    // The bound for float is where rounding would reach infinity. 3.4028235677973362e38 is the
    // last double that still rounds down to the largest float, and the next double, halfway to
    // 2^128, is refused. Underflow is no error: 1e-50 becomes 0. Bit and boolean test the double
    // itself, so 1e-300 gives 1, though it would be 0 as a float.
    const struct {
        const char* what;
        Fun cast;
        uint16_t type;
        double x;
        int32_t float_mode;
        int32_t rc;
        double want;
    } cases[] = {
        {"copy", bcast_double_to_double, 11, 1.5, 0, 0, 1.5},
        {"infinity refused", bcast_double_to_double, 11, kInf, 0, -6102, 0},
        {"infinity kept", bcast_double_to_double, 11, -kInf, 1, 0, -kInf},
        {"largest below the single bound", bcast_double_to_float, 10, 3.4028235677973362e38, 0, 0,
         3.4028234663852886e38},
        {"single bound", bcast_double_to_float, 10, 3.4028235677973366e38, 0, -6102, 0},
        {"beyond single", bcast_double_to_float, 10, 1e39, 0, -6102, 0},
        {"beyond single in mode 1", bcast_double_to_float, 10, 1e39, 1, 0, kInf},
        {"underflow", bcast_double_to_float, 10, 1e-50, 0, 0, 0},
        {"bit zero", bcast_double_to_bit, 3, -0.0, 0, 0, 0},
        {"bit tiny", bcast_double_to_bit, 3, 1e-300, 0, 0, 1},
        {"bit nan", bcast_double_to_bit, 3, kNan, 0, 0, 1},
        {"bit infinity", bcast_double_to_bit, 3, kInf, 0, -6102, 0},
        {"bit infinity in mode 1", bcast_double_to_bit, 3, kInf, 1, 0, 1},
        {"boolean", bcast_double_to_boolean, 13, 2.0, 0, 0, 1},
        {"boolean infinity", bcast_double_to_boolean, 13, -kInf, 0, -6102, 0},
        {"boolean nan", bcast_double_to_boolean, 13, kNan, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(0, 0, c.float_mode, 1);
        bdta3_col* src = values<double>(11, F64{c.x});
        bdta3_col* dst = column(c.type, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        // The value must be read in the width its column type stores. Bit and boolean results are
        // 32-bit integers.
        double got = c.type == 11   ? val<double>(dst, 0)
                     : c.type == 10 ? (double)val<float>(dst, 0)
                                    : (double)val<int32_t>(dst, 0);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(BcastFloatMisc, FloatSourcesNeverFail)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    // Mode 0 is the one that refuses infinity from a double source, so success below shows that
    // float sources skip that check.
    bcast_dll_var_init(0, 0, 0, 1);
    bdta3_col* src = values<float>(10, F32{fnan, finf, -0.0f, 2.0f, std::nullopt});
    bdta3_col* d = column(11, 5);
    bdta3_col* f = column(10, 5);
    bdta3_col* bit = column(3, 5);
    bdta3_col* b = column(13, 5);
    EXPECT_EQ(bcast_float_to_double(&env_, m(), src, d, 5, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_float_to_float(&env_, m(), src, f, 5, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_float_to_bit(&env_, m(), src, bit, 5, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_float_to_boolean(&env_, m(), src, b, 5, nullptr, nullptr), 0);
    EXPECT_TRUE(isnan(val<double>(d, 0)));
    EXPECT_EQ(val<double>(d, 1), kInf);
    uint32_t bits_in, bits_out;
    float f0 = val<float>(src, 0), f1 = val<float>(f, 0);
    // NaN is unequal to itself, so a plain comparison could not succeed. Comparing the bits also
    // shows that the copy keeps the NaN's payload.
    memcpy(&bits_in, &f0, 4);
    memcpy(&bits_out, &f1, 4);
    EXPECT_EQ(bits_out, bits_in);
    // NaN and infinity count as non-zero and give 1, while -0.0 compares equal to zero and gives
    // 0.
    const int32_t want[] = {1, 1, 0, 1};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(val<int32_t>(bit, i), want[i]);
        EXPECT_EQ(val<int32_t>(b, i), want[i]);
    }
    // The NULL in row 4 must reach each target and clear its all_not_null flag.
    for (bdta3_col* c : {d, f, bit, b}) {
        EXPECT_EQ(state(c, 4), 0);
        EXPECT_EQ(c->all_not_null, 0u);
    }
}

TEST_F(BcastFloatMisc, NullMembers)
{
    // Both casts get a double source, the float one included, and must give the same NULL rows.
    for (auto cast : {bcast_double_to_null, bcast_float_to_null}) {
        bdta3_col* src = values<double>(11, F64{1.0, 2.0});
        bdta3_col* dst = column(29, 2);
        // States and flag start at 1, so the zeros expected below can only come from the cast.
        memset(dst->data->states, 1, 2);
        dst->all_not_null = 1;
        EXPECT_EQ(cast(&env_, m(), src, dst, 2, nullptr, nullptr), 0);
        EXPECT_EQ(state(dst, 0) + state(dst, 1), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

}  // namespace
