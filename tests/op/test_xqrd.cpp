/*
 * Pins down a row id made of a 16-bit node, a 32-bit table id and a row number in its three
 * outside forms: an 18-character base64 text, 12 binary bytes and an older single 64-bit word. The
 * tests compare literal values with literal texts, words and return codes, so the stored layouts
 * are fixed as well as the round trips. R builds the inputs and text_of gives the text form used
 * in the comparisons.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "xq/nstr.h"

namespace {

xqrd
R(uint16_t node, uint32_t table, uint64_t row)
{
    xqrd r{};
    r.node = node;
    r.table_id = table;
    r.row = row;
    return r;
}

std::string
text_of(const xqrd& r)
{
    char t[19];
    EXPECT_EQ(xqrd_base64_from_xqrd(&r, t, sizeof t), 18);
    return std::string(t, 18);
}

TEST(Rowid, KnownTexts)
{
    // Four characters hold the node, six the table id and eight the row, most significant first:
    // "TS" is 19 * 64 + 18 = 1234 and "BYu" is 1 * 4096 + 24 * 64 + 46 = 5678.
    const struct {
        xqrd r;
        const char* text;
    } cases[] = {
        {R(12, 1234, 5678), "AAAMAAAATSAAAAABYu"},
        {R(0, 0, 0), "AAAAAAAAAAAAAAAAAA"},
        {xqrd_undef_create(), "AP//D/////////////"},
        {R(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFull), "AP//D/////////////"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(c.r), c.text);
        xqrd back = R(1, 1, 1);
        EXPECT_EQ(xqrd_base64_to_xqrd(c.text, 18, &back), 12) << c.text;
        EXPECT_EQ(xqrd_cmp(&back, &cases[0].r) == 0, c.r.row == 5678);
    }
    xqrd back{};
    ASSERT_EQ(xqrd_base64_to_xqrd("AAAMAAAATSAAAAABYu", 18, &back), 12);
    EXPECT_EQ(back.node, 12);
    EXPECT_EQ(back.table_id, 1234u);
    EXPECT_EQ(back.row, 5678u);
    ASSERT_EQ(xqrd_base64_to_xqrd("AP//D/////////////", 18, &back), 12);
    // 48 one bits in the text decode to a row of 64 one bits, so the undefined id survives
    // although its text equals that of the largest 48-bit row.
    EXPECT_EQ(back.row, ~0ull);

    char t[19];
    memset(t, 'z', sizeof t);
    EXPECT_EQ(xqrd_base64_encode(t, sizeof t, 12, 1234, 5678), 0);
    EXPECT_STREQ(t, "AAAMAAAATSAAAAABYu");
    xqrd zero = xqrd_zero_create();
    EXPECT_EQ(zero.node, 0);
    EXPECT_EQ(zero.table_id, 0u);
    EXPECT_EQ(zero.row, 0u);
}

TEST(Rowid, BinaryTextRoundTrip)
{
    std::mt19937 gen(15);
    for (int i = 0; i < 2000; i++) {
        uint8_t bin[12], back[12];
        for (uint8_t& b : bin) {
            b = (uint8_t)gen();
        }
        // The first twelve rounds alternate all-zero and all-one bytes, edge values that random
        // bytes would hardly hit.
        if (i < 12) {
            memset(bin, i % 2 ? 0xFF : 0, 12);
        }
        char text[18];
        ASSERT_EQ(xqrd_base64_from_xqrd_bin(bin, 12, text, 18), 18);
        EXPECT_EQ(xqrd_base64_is_valid(text, 18, 0), 2);
        ASSERT_EQ(xqrd_base64_to_xqrd_bin(text, 18, back, 12), 12);
        ASSERT_EQ(memcmp(bin, back, 12), 0) << i;
    }
}

TEST(Rowid, RefusedTexts)
{
    // 'B' in first place would set bit 18 of the node, 'Q' (16) in second place gives 16 << 12 =
    // 65536 and 'E' (4) in fifth place gives 4 << 30 = 2^32: each is too wide for its field. The
    // validity check does not look at these ranges, so it still answers 2.
    const struct {
        const char* text;
        int32_t decode;
        int32_t valid;
    } cases[] = {
        {"BAAMAAAATSAAAAABYu", -1, 2}, /* first character not 'A' */
        {"AQAMAAAATSAAAAABYu", -1, 2}, /* second character 'Q' or later */
        {"AP//E/////////////", -1, 2}, /* fifth character 'E' or later */
        {"AAAMAAAATSAAAAAB-u", -1, 0},  {"AAAMAAAATSAAAAAB=u", -1, 0},
        {"AAAMAAAATSAAAAA\nYu", -1, 0}, {"AAAMAAAATSAAAAABY\xff", -1, 0},
        {"AP//D/////////////", 12, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t bin[12];
        EXPECT_EQ(xqrd_base64_to_xqrd_bin(c.text, 18, bin, 12), c.decode);
        EXPECT_EQ(xqrd_base64_is_valid(c.text, 18, 0), c.valid);
        xqrd r = R(7, 7, 7);
        EXPECT_EQ(xqrd_base64_to_xqrd(c.text, 18, &r), c.decode);
        if (c.decode < 0) {
            EXPECT_EQ(r.node, 7);
        }
    }
    EXPECT_EQ(xqrd_base64_is_valid("AAAMAAAATSAAAAABY", 17, 0), 0);
    EXPECT_EQ(xqrd_base64_is_valid("AAAMAAAATSAAAAABYuA", 19, 0), 0);
    EXPECT_EQ(xqrd_base64_is_valid("AAAMAAAATSAAAAABYu", 18, 1), 0);
}

TEST(Rowid, Ordering)
{
    xqrd undef = xqrd_undef_create();
    // Comparison goes by node, table and row, all unsigned, with the full 64-bit row; equality
    // drops the row bits above 48. So 2^48 + 5 against 5 compares greater and yet counts as equal.
    const struct {
        xqrd a, b;
        int32_t cmp;
        int32_t equal;
    } cases[] = {
        {R(1, 900, 5), R(2, 1, 1), -1, 0},
        {R(2, 1, 1), R(1, 900, 5), 1, 0},
        {R(1, 5, 0x8000000000000000ull), R(1, 5, 1), 1, 0},
        {R(1, 0x80000000u, 0), R(1, 1, 0), 1, 0},
        {R(3, 3, 3), R(3, 3, 3), 0, 1},
        {undef, R(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFEull), 1, 0},
        {undef, R(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFull), 1, 1},
        {R(1, 1, 0x1000000000005ull), R(1, 1, 5), 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xqrd_cmp(&c.a, &c.b), c.cmp);
        EXPECT_EQ(xqrd_is_equal(&c.a, &c.b), c.equal);
    }
    EXPECT_EQ(xqrd_dop_check_valid(&undef), 1);
}

TEST(Rowid, OldPackedForm)
{
    uint64_t old = 0;
    // With 4 node bits and 48 row bits, 12 bits are left for the table id, so the word is 3 << 60
    // | 5 << 48 | 7.
    xqrd r = R(3, 5, 7);
    ASSERT_EQ(xqrd_to_old_rowid(4, 48, 100, 100, &r, &old), 0);
    EXPECT_EQ(old, 0x3005000000000007ull);
    xqrd back{};
    ASSERT_EQ(xqrd_from_old_rowid(4, 48, 100, 100, old, &back), 0);
    EXPECT_EQ(xqrd_cmp(&back, &r), 0);
    // Table id 5 is above the limit 4: unpacking reports success with a zero id, while packing
    // below fails with -2301 and leaves the output word alone.
    ASSERT_EQ(xqrd_from_old_rowid(4, 48, 4, 100, old, &back), 0);
    EXPECT_EQ(xqrd_cmp(&back, &(const xqrd&)xqrd_zero_create()), 0);
    old = 1;
    EXPECT_EQ(xqrd_to_old_rowid(4, 48, 100, 2, &r, &old), -2301);
    EXPECT_EQ(old, 1u);
    EXPECT_EQ(xqrd_to_old_rowid(4, 48, 4, 100, &r, &old), -2301);

    /* 44 row bits for any other rb; no node bits leave the table id above the row. */
    xqrd r0 = R(0, 5, 7);
    ASSERT_EQ(xqrd_to_old_rowid(0, 44, 0xFFFFF, 0, &r0, &old), 0);
    EXPECT_EQ(old, (5ull << 44) | 7);
    ASSERT_EQ(xqrd_from_old_rowid(0, 12, 0xFFFFF, 0, old, &back), 0);
    EXPECT_EQ(back.node, 0);
    EXPECT_EQ(back.table_id, 5u);
    EXPECT_EQ(back.row, 7u);

    uint8_t bin[12];
    ASSERT_EQ(xqrd_bin_from_old_rowid(4, 48, 100, 100, 0x3005000000000007ull, bin), 0);
    char text[18];
    xqrd_base64_from_xqrd_bin(bin, 12, text, 18);
    EXPECT_EQ(std::string(text, 18), text_of(r));
    ASSERT_EQ(xqrd_bin_to_old_rowid(4, 48, 100, 100, bin, &old), 0);
    EXPECT_EQ(old, 0x3005000000000007ull);
}

}  // namespace
