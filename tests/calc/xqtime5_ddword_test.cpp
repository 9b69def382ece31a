/* The double-word value: sentinel ordering and carrying addition. */
#include <gtest/gtest.h>

#include "xq/xqtime2.h"

namespace {

// Checks a value made of two 32-bit words: comparison with its two sentinels, and addition with
// carry from the low word to the high one.
TEST(Ddword, OrderWithSentinels)
{
    const ddword zero = ddword_zero_create(), mx = ddword_max_create(), mn = ddword_min_create();
    struct Case {
        ddword a, b;
        int cmp;
    };
    // The minimum is stored as 0xFFFFFFFF:0xFFFFFFFE, so comparing words alone would rank it near
    // the top; it must sort below zero. The high word decides before the low one.
    const Case cases[] = {
        {mn, zero, -1},
        {zero, mn, 1},
        {mx, mn, 1},
        {mn, mx, -1},
        {mx, ddword_create(0xFFFFFFFFu, 0xFFFFFFFDu), 1},
        {ddword_create(0xFFFFFFFFu, 0xFFFFFFFDu), mn, 1},
        {ddword_create(1, 0), ddword_create(0, 0xFFFFFFFFu), 1},
        {ddword_create(0, 5), ddword_create(0, 7), -1},
        {ddword_create(3, 9), ddword_create(3, 2), 1},
        {mx, mx, 0},
        {mn, mn, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ddword_cmp(c.a, c.b), c.cmp)
            << c.a.high << ":" << c.a.low << " vs " << c.b.high << ":" << c.b.low;
    }
    EXPECT_TRUE(ddword_is_max(mx));
    EXPECT_FALSE(ddword_is_max(mn));
    EXPECT_TRUE(ddword_is_min(mn));
    EXPECT_EQ(ddword_get_low(mn), 0xFFFFFFFEu);
    EXPECT_EQ(ddword_get_high(mn), 0xFFFFFFFFu);
}

TEST(Ddword, AddCarriesAndWraps)
{
    ddword v = ddword_add(ddword_create(0, 0xFFFFFFFFu), 1);
    EXPECT_EQ(v.low, 0u);
    EXPECT_EQ(v.high, 1u);
    // 0xFFFFFFF0 + 0x20 passes 32 bits: 0x10 stays low and the carry turns 2 into 3.
    v = ddword_add(ddword_create(2, 0xFFFFFFF0u), 0x20);
    EXPECT_EQ(v.low, 0x10u);
    EXPECT_EQ(v.high, 3u);
    // The maximum is all ones, so adding 1 wraps to zero instead of saturating.
    v = ddword_add(ddword_max_create(), 1);
    EXPECT_EQ(v.low, 0u);
    EXPECT_EQ(v.high, 0u);
    v = ddword_add(ddword_create(0, 5), 0);
    EXPECT_EQ(v.low, 5u);
}

}  // namespace
