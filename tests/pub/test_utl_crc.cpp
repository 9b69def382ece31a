#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xq/utl.h"

namespace {

TEST(UtlCrc, MatchesZlibOnRandomBuffers)
{
    std::mt19937 rng(20261221);
    std::vector<uint8_t> buf(4096 + 16);
    for (auto& b : buf) {
        b = (uint8_t)rng();
    }
    for (size_t len = 0; len <= 4096; len++) {
        /* Every start offset within a 16-byte block, cycling with the length. */
        size_t start = len % 16;
        uint32_t expect = (uint32_t)crc32(0, buf.data() + start, (uInt)len);
        ASSERT_EQ(utl_calc_crc32(buf.data() + start, len), expect)
            << "len " << len << " start " << start;
    }
    EXPECT_EQ(utl_calc_crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(utl_calc_crc32(nullptr, 0), 0u);
}

TEST(UtlCrc, LongBuffersAtEveryAlignment)
{
    /* The folding path from 128 bytes on meets the byte tables at its edges. */
    std::mt19937 rng(70);
    std::vector<uint8_t> buf((1 << 20) + 64);
    for (auto& b : buf) {
        b = (uint8_t)rng();
    }
    std::vector<size_t> lens = {127, 128, 129, 143, 144, 191, 192, 193, 255, 256, 257, 1 << 20};
    for (int i = 0; i < 200; i++) {
        lens.push_back(rng() % 200000);
    }
    for (size_t len : lens) {
        size_t start = rng() % 64;
        uint32_t expect = (uint32_t)crc32(0, buf.data() + start, (uInt)len);
        ASSERT_EQ(utl_calc_crc32(buf.data() + start, len), expect)
            << "len " << len << " start " << start;
    }
    /* All zero and all ones. */
    std::vector<uint8_t> z(5000, 0), o(5000, 0xFF);
    EXPECT_EQ(utl_calc_crc32(z.data(), z.size()), (uint32_t)crc32(0, z.data(), 5000));
    EXPECT_EQ(utl_calc_crc32(o.data(), o.size()), (uint32_t)crc32(0, o.data(), 5000));
}

TEST(UtlFold, BkdrFold)
{
    /* Worked by hand from the rule: h = 16777619; h = (h ^ b) * 16777619; h ^ 0x62946a4f. */
    uint32_t h = 16777619u;
    EXPECT_EQ(utl_hash_get_bkdr_fold("", 0), h ^ 0x62946a4fu);
    uint32_t a = (h ^ 'a') * 16777619u;
    EXPECT_EQ(utl_hash_get_bkdr_fold("a", 1), a ^ 0x62946a4fu);
    uint32_t ab = (a ^ 'b') * 16777619u;
    EXPECT_EQ(utl_hash_get_bkdr_fold("ab", 2), ab ^ 0x62946a4fu);
    /* Bytes above 0x7F enter as unsigned values. */
    uint32_t hi = (h ^ 0xFFu) * 16777619u;
    EXPECT_EQ(utl_hash_get_bkdr_fold("\xFF", 1), hi ^ 0x62946a4fu);
}

TEST(UtlFold, AdditiveFoldIgnoresCase)
{
    EXPECT_EQ(xq_hash_get_fold("abc"), (uint32_t)('A' + 'B' + 'C'));
    EXPECT_EQ(xq_hash_get_fold("Select"), xq_hash_get_fold("SELECT"));
    EXPECT_EQ(xq_hash_get_fold(""), 0u);
    EXPECT_EQ(xq_hash_get_fold(nullptr), 0u);
    EXPECT_EQ(hash_get_fold_ex("xYz!", 4), (uint32_t)('X' + 'Y' + 'Z' + '!'));
    EXPECT_EQ(hash_get_fold_ex("ab\0cd", 5), (uint32_t)('A' + 'B' + 'C' + 'D'));
    /* Bytes above 0x7F count as signed characters: 'A' + (-1). */
    EXPECT_EQ(hash_get_fold_ex("a\xFF", 2), (uint32_t)('A' - 1));
    EXPECT_EQ(hash_get_fold_ex("\x80", 1), (uint32_t)-128);
    EXPECT_EQ(xq_hash_get_fold("a\xFF"), hash_get_fold_ex("a\xFF", 2));
}

struct MurmurCase {
    std::string bytes;
    uint32_t seed;
    uint64_t hash;
};

/* Computed with a separate implementation of the published MurmurHash64A in another
 * language, not with this code. */
const MurmurCase kMurmurCases[] = {
    {"", 0, 0x0000000000000000ull},
    {"", 1, 0xc6a4a7935bd064dcull},
    {"a", 0, 0x071717d2d36b6b11ull},
    {"abc", 0x9747b28c, 0xa9316c8740c81414ull},
    {"12345678", 0, 0x758f67d162b2d202ull},
    {"123456789", 0, 0x4977490251674330ull},
    {"The quick brown fox jumps over the lazy dog", 0, 0x5589ca33042a861bull},
    {"The quick brown fox jumps over the lazy dog", 0xadc83b19, 0x51606c5c5b561aceull},
    {std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 15), 0xffffffff,
     0xa833a8b3523814a2ull},
    {std::string(16, '\xff'), 42, 0x5ffeaf2220460a9full},
};

TEST(UtlFold, MurmurHash64AVectors)
{
    for (const auto& c : kMurmurCases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(utl_murmurhash64a(c.bytes.data(), (uint32_t)c.bytes.size(), c.seed), c.hash);
    }
    /* Blocks are read byte by byte: an unaligned copy hashes the same. */
    std::vector<char> shifted(64);
    const std::string& text = kMurmurCases[6].bytes;
    memcpy(shifted.data() + 3, text.data(), text.size());
    EXPECT_EQ(utl_murmurhash64a(shifted.data() + 3, (uint32_t)text.size(), 0),
              kMurmurCases[6].hash);
}

}  // namespace
