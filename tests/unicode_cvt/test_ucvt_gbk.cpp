// GBK <-> GB18030 conversion and its byte counts.
#include <gtest/gtest.h>

#include "ucvt_test_util.h"

namespace {

using GbFn = int32_t (*)(const void*, uint64_t, void*, uint64_t, uint64_t*, uint64_t*, uint64_t*);
using GbCount = int32_t (*)(const void*, uint64_t, uint64_t*);

// One conversion between GBK and GB18030. There is no code page field, since each function has its
// direction built in.
struct GbCase {
    const char* what;
    GbFn fn;
    Bytes src;
    uint64_t room;
    int32_t rc;
    // A sequence cut off by the end of the source is copied by the plain functions and counts as
    // one character: 41 81 30 81 gives 2 characters and 4 bytes. The _ex functions stop before it,
    // giving 1 and 1.
    uint64_t chars, consumed;
    Bytes out;
};

// The only non-zero result expected here; a cut sequence gives 0 in both variants.
const int32_t kTrunc = XQ_UCVT_TRUNCATED;

// Most codes are copied. The exceptions are the euro sign (80 in GBK, A2 E3 in GB18030) and some
// codes from FE50 to FE9F, which become four bytes, so FE50 fails with room 3. Neighbours such as
// FE51, FEA0 and 8336C933 pin the edges of the remapping.
const GbCase kCases[] = {
    {"euro", xq_GbkToGb18030, {0x41, 0x80}, 8, 0, 2, 2, {0x41, 0xA2, 0xE3}},
    {"euro no room", xq_GbkToGb18030, {0x41, 0x80}, 2, kTrunc, 1, 1, {0x41}},
    {"FE50 remapped", xq_GbkToGb18030, {0xFE, 0x50}, 4, 0, 1, 2, {0x83, 0x36, 0xC9, 0x34}},
    {"FE50 no room", xq_GbkToGb18030, {0xFE, 0x50}, 3, kTrunc, 0, 0, {}},
    {"FE51 kept", xq_GbkToGb18030, {0xFE, 0x51}, 4, 0, 1, 2, {0xFE, 0x51}},
    {"FE7F copied", xq_GbkToGb18030, {0xFE, 0x7F}, 4, 0, 1, 2, {0xFE, 0x7F}},
    {"FE9F last remapped", xq_GbkToGb18030, {0xFE, 0x9F}, 4, 0, 1, 2, {0x83, 0x36, 0xCF, 0x39}},
    {"FEA0 kept", xq_GbkToGb18030, {0xFE, 0xA0}, 4, 0, 1, 2, {0xFE, 0xA0}},
    {"ordinary code", xq_GbkToGb18030, {0xB0, 0xA1}, 2, 0, 1, 2, {0xB0, 0xA1}},
    {"cut lead copied", xq_GbkToGb18030, {0x41, 0xB0}, 8, 0, 2, 2, {0x41, 0xB0}},
    {"cut lead _ex", xq_GbkToGb18030_ex, {0x41, 0xB0}, 8, 0, 1, 1, {0x41}},
    {"full, source left", xq_GbkToGb18030, {0x41, 0x42}, 1, kTrunc, 1, 1, {0x41}},
    {"room 0", xq_GbkToGb18030, {0x41}, 0, kTrunc, 0, 0, {}},
    {"euro back", xq_Gb18030ToGbk, {0x41, 0xA2, 0xE3}, 8, 0, 2, 3, {0x41, 0x80}},
    {"8336C934 back", xq_Gb18030ToGbk, {0x83, 0x36, 0xC9, 0x34}, 2, 0, 1, 4, {0xFE, 0x50}},
    {"8336CF39 back", xq_Gb18030ToGbk, {0x83, 0x36, 0xCF, 0x39}, 2, 0, 1, 4, {0xFE, 0x9F}},
    {"8336C933 copied",
     xq_Gb18030ToGbk,
     {0x83, 0x36, 0xC9, 0x33},
     4,
     0,
     1,
     4,
     {0x83, 0x36, 0xC9, 0x33}},
    {"U+0080 copied",
     xq_Gb18030ToGbk,
     {0x81, 0x30, 0x81, 0x30},
     4,
     0,
     1,
     4,
     {0x81, 0x30, 0x81, 0x30}},
    {"four-byte no room", xq_Gb18030ToGbk, {0x41, 0x81, 0x30, 0x81, 0x30}, 4, kTrunc, 1, 1, {0x41}},
    {"cut four-byte copied",
     xq_Gb18030ToGbk,
     {0x41, 0x81, 0x30, 0x81},
     8,
     0,
     2,
     4,
     {0x41, 0x81, 0x30, 0x81}},
    {"cut four-byte no room", xq_Gb18030ToGbk, {0x41, 0x81, 0x30, 0x81}, 3, kTrunc, 1, 1, {0x41}},
    {"cut four-byte _ex", xq_Gb18030ToGbk_ex, {0x41, 0x81, 0x30, 0x81}, 8, 0, 1, 1, {0x41}},
    {"lead last byte", xq_Gb18030ToGbk, {0x41, 0x81}, 8, 0, 2, 2, {0x41, 0x81}},
    {"lead last byte _ex", xq_Gb18030ToGbk_ex, {0x41, 0x81}, 8, 0, 1, 1, {0x41}},
    {"0x80 and 0xFF copied", xq_Gb18030ToGbk, {0x80, 0xFF}, 2, 0, 2, 2, {0x80, 0xFF}},
};

TEST(UcvtGbk, Cases)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CvtResult r{};
        // Exactly room bytes long, so the buffer really has the size the function is told.
        std::vector<uint8_t> buf(c.room);
        Bytes in(c.src);
        r.rc = c.fn(in.data(), in.size(), buf.empty() ? nullptr : buf.data(), c.room, &r.chars,
                    &r.consumed, &r.written);
        // Must come before the copy below, which would run past the end of buf if written were
        // larger than room.
        ASSERT_LE(r.written, c.room);
        r.out.assign(buf.begin(), buf.begin() + (long)r.written);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.chars, c.chars);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(Hex(r.out), Hex(c.out));
    }
}

// Totals are sums per character: FE50 grows to 4 and FE51 stays 2, giving 6. Going back, A2 E3
// shrinks to 1, 8336C934 to 2, and 81308130 stays 4, giving 7.
TEST(UcvtGbk, ByteCounts)
{
    struct {
        GbCount fn;
        Bytes src;
        uint64_t count;
    } cases[] = {
        {xq_get_gbk_to_gb18030_byte_num, {0xFE, 0x50, 0xFE, 0x51}, 6},
        {xq_get_gbk_to_gb18030_byte_num, {0x41, 0x80, 0xFE, 0x7F}, 5},
        {xq_get_gbk_to_gb18030_byte_num, {0x41, 0xB0}, 2},
        {xq_get_gbk_to_gb18030_byte_num_ex, {0x41, 0xB0}, 1},
        {xq_get_gb18030_to_gbk_byte_num,
         {0xA2, 0xE3, 0x83, 0x36, 0xC9, 0x34, 0x81, 0x30, 0x81, 0x30},
         7},
        {xq_get_gb18030_to_gbk_byte_num, {0x41, 0x81, 0x30, 0x81}, 4},
        {xq_get_gb18030_to_gbk_byte_num_ex, {0x41, 0x81, 0x30, 0x81}, 1},
        {xq_get_gb18030_to_gbk_byte_num, {}, 0},
    };
    for (const auto& c : cases) {
        // These rows have no label, so the source bytes identify a failing one.
        SCOPED_TRACE(Hex(c.src));
        uint64_t n = 99;
        EXPECT_EQ(c.fn(c.src.empty() ? nullptr : c.src.data(), c.src.size(), &n), 0);
        EXPECT_EQ(n, c.count);
    }
}

// Every GBK user-defined code goes to GB18030 and comes back unchanged.
TEST(UcvtGbk, UserDefinedRoundTrip)
{
    // Both ends are included, 81 codes in all, remapped and unchanged ones alike.
    for (uint32_t code = 0xFE50; code <= 0xFEA0; code++) {
        uint8_t src[2] = {(uint8_t)(code >> 8), (uint8_t)code};
        // mid has room for the four-byte form; back holds just the one GBK code.
        uint8_t mid[4], back[2];
        uint64_t chars, used, n, n2;
        // An ASSERT, because n is the source length of the way back: 4 for a remapped code, 2 for
        // a kept one.
        ASSERT_EQ(xq_GbkToGb18030(src, 2, mid, 4, &chars, &used, &n), 0);
        ASSERT_EQ(xq_Gb18030ToGbk(mid, n, back, 2, &chars, &used, &n2), 0);
        EXPECT_EQ(n2, 2u);
        EXPECT_EQ(back[0], src[0]);
        EXPECT_EQ(back[1], src[1]) << std::hex << code;
    }
}

}  // namespace
