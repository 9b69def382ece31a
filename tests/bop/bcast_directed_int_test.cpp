/*
 * Checks casts from wider to narrower integers under the directed codes. Nothing needs rounding
 * here, so the code only decides the state of a value out of range: 6 above and 5 below, but 6 on
 * both sides for the exact codes 61 and 1016. The batch test covers row states, kept cells, NULL
 * and row selection, and the per-value tests cover the state and output directly, with random
 * BIGINT values at the end.
 */
#include "bcast_test_util.h"

#include <random>

namespace {

using BcastDirectedInt = BcastTest;

constexpr int32_t kMarker = INT32_MIN;

TEST_F(BcastDirectedInt, Batch)
{
    // The low 32 bits of this value are 0, so a cast that narrowed before checking the range would
    // see a harmless 0.
    const int64_t big = 1ll << 32;
    const struct {
        uint16_t code;
        // Expected states for the rows 5, 2 to the power 32, its negative and NULL: 1 is a value,
        // 6 above, 5 below and 0 NULL.
        uint8_t states[4];
    } cases[] = {
        {62, {1, 6, 5, 0}}, {1013, {1, 6, 5, 0}}, {60, {1, 6, 5, 0}}, {1014, {1, 6, 5, 0}},
        {61, {1, 6, 6, 0}}, {1016, {1, 6, 6, 0}}, {43, {1, 6, 5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        bdta3_col* src = values<int64_t>(8, I64{5, big, -big, std::nullopt});
        bdta3_col* dst = column(7, 4);
        ((int32_t*)dst->data->values)[1] = 77;
        EXPECT_EQ(bcast_int64_to_int_directly(&env_, m(), c.code, src, 0, dst, 4, nullptr, nullptr),
                  0);
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(state(dst, i), c.states[i]) << i;
        }
        EXPECT_EQ(val<int32_t>(dst, 0), 5);
        EXPECT_EQ(val<int32_t>(dst, 1), 77); /* a state row keeps its cell */
        EXPECT_EQ(dst->all_not_null, 0u);
    }
    /* All-not-null in range: all states 1 and the flag kept. */
    using Fun = decltype(&bcast_int_to_tinyint_directly);
    // lo and hi are the target's limits, which must themselves be accepted. wide says that the
    // source cells are BIGINT.
    const struct {
        Fun cast;
        bool wide;
        int64_t lo, hi;
    } casts[] = {{bcast_int64_to_int_directly, true, INT32_MIN, INT32_MAX},
                 {bcast_int64_to_smallint_directly, true, -32768, 32767},
                 {bcast_int64_to_tinyint_directly, true, -128, 127},
                 {bcast_int_to_smallint_directly, false, -32768, 32767},
                 {bcast_int_to_tinyint_directly, false, -128, 127},
                 {bcast_smallint_to_tinyint_directly, false, -128, 127}};
    for (const auto& c : casts) {
        bdta3_col* src = c.wide ? values<int64_t>(8, I64{c.lo, c.hi, 0})
                                : values<int32_t>(7, I32{(int32_t)c.lo, (int32_t)c.hi, 0});
        uint16_t sel[] = {2, 1, 0};
        // Target row i reads source row sel[i], so lo, hi, 0 arrives as 0, hi, lo. The array
        // belongs to this iteration and must outlive the cast.
        src->row_sel = sel;
        bdta3_col* dst = column(7, 3);
        EXPECT_EQ(c.cast(&env_, m(), 61, src, 0, dst, 3, nullptr, nullptr), 0);
        EXPECT_EQ(state(dst, 0) + state(dst, 1) + state(dst, 2), 3);
        EXPECT_EQ(val<int32_t>(dst, 0), 0);
        EXPECT_EQ(val<int32_t>(dst, 1), c.hi);
        EXPECT_EQ(val<int32_t>(dst, 2), c.lo);
        EXPECT_EQ(dst->all_not_null, 1u);
    }
}

TEST_F(BcastDirectedInt, PerValue)
{
    using Low = decltype(&bcast_int_to_tinyint_directly_low);
    // An out of -1 means that no value was written. Code 43 is the odd one: 200 gives the marker
    // -128 as if it fitted, yet the output stays -1, while 100 is stored normally.
    const struct {
        Low low;
        int32_t v;
        uint16_t code;
        int32_t state;
        int32_t out;
    } cases[] = {
        {bcast_int_to_tinyint_directly_low, 200, 60, 6, -1},
        {bcast_int_to_tinyint_directly_low, -200, 60, 5, -1},
        {bcast_int_to_tinyint_directly_low, -200, 62, 5, -1},
        {bcast_int_to_tinyint_directly_low, 200, 1016, 6, -1},
        {bcast_int_to_tinyint_directly_low, -200, 61, 6, -1},
        {bcast_int_to_tinyint_directly_low, 200, 43, -128, -1},
        {bcast_int_to_tinyint_directly_low, 100, 43, -128, 100},
        {bcast_smallint_to_tinyint_directly_low, -128, 62, -128, -128},
        {bcast_int_to_smallint_directly_low, 40000, 62, 6, -1},
        {bcast_int_to_smallint_directly_low, -32768, 60, -32768, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.code));
        int32_t st = 0, out = -1;
        // The environment is null here, so these routines must work without one.
        EXPECT_EQ(c.low(nullptr, c.v, c.code, &st, &out), 0);
        EXPECT_EQ(st, c.state);
        EXPECT_EQ(out, c.out);
    }
    int32_t st = 0, out = -1;
    EXPECT_EQ(bcast_int64_to_int_directly_low(nullptr, INT64_MIN, 62, &st, &out), 0);
    EXPECT_EQ(st, 5);
    EXPECT_EQ(bcast_int64_to_smallint_directly_low(nullptr, 7, 62, &st, &out), 0);
    EXPECT_EQ(st, -32768);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(bcast_int64_to_tinyint_directly_low(nullptr, 128, 61, &st, &out), 0);
    EXPECT_EQ(st, 6);
}

/* In range the value round-trips under every class; beyond it the side decides. */
TEST_F(BcastDirectedInt, Property)
{
    std::mt19937_64 rng(203);
    for (int k = 0; k < 5000; k++) {
        // Shifting by 0 to 62 bits spreads the values over all sizes and keeps the sign; a shift
        // of 62 leaves only -2 to 1. Unshifted values would almost never fall in the INT range.
        const int64_t v = (int64_t)rng() >> (rng() % 63);
        for (uint16_t code : {60, 61, 62, 1013, 1014, 1016}) {
            int32_t st = 0, out = 0;
            bcast_int64_to_int_directly_low(nullptr, v, code, &st, &out);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                ASSERT_EQ(st, kMarker);
                ASSERT_EQ(out, v);
            } else {
                // v is never 0 in this branch, so its sign alone separates above from below for
                // the rounding codes.
                ASSERT_EQ(st, code == 61 || code == 1016 || v > 0 ? 6 : 5);
            }
        }
    }
}

}  // namespace
