// Hexadecimal text, big-endian integer readers and Base64.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "xq/nbin.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a record made of a 4-byte length in native byte order followed by the data. The length
// must already have been written. memcpy makes the read independent of the alignment of rec.
Bytes
rec_data(const uint8_t* rec)
{
    uint32_t n = 0;
    memcpy(&n, rec, 4);
    return Bytes(rec + 4, rec + 4 + n);
}

}  // namespace

// The returned lengths leave out the terminator: 0x01AB counts 6 and takes 7 bytes.
TEST(NbinHex, ToText)
{
    const uint8_t b[] = {0x01, 0xAB};
    char out[16];
    EXPECT_EQ(nbin_to_char(b, 2, out), 6u);
    EXPECT_STREQ(out, "0x01AB");
    // This form returns 0 and not the length, so callers can't use the result as a text size.
    EXPECT_EQ(nbin_to_char_without_ox(b, 2, out), 0);
    EXPECT_STREQ(out, "01AB");
    EXPECT_EQ(nbin_to_char_ex_lower(b, 2, out, 1, 1), 6u);
    EXPECT_STREQ(out, "0x01ab");
    EXPECT_EQ(nbin_to_char_ex(b, 2, out, 0), 4u);
    EXPECT_STREQ(out, "01AB");
    memset(out, '#', sizeof(out));
    // With the last argument 0 no terminator is written. The # behind the four digits has to
    // survive.
    EXPECT_EQ(nbin_to_char_low(b, 2, out, 0, 0), 4u);
    EXPECT_EQ(out[4], '#');
    EXPECT_EQ(nbin_to_char(b, 0, out), 2u);
    EXPECT_STREQ(out, "0x");
    convert_str(0x5F, out);
    EXPECT_EQ(std::string(out, 2), "5F");
    convert_str_lower(0x5F, out);
    // Just two characters are compared, since the digit pair isn't expected to be terminated.
    EXPECT_EQ(std::string(out, 2), "5f");
    EXPECT_EQ(convert_hex('a'), 10);
    EXPECT_EQ(convert_hex('F'), 15);
    // The characters tried are direct neighbours of valid ranges: g follows f and / comes just
    // before 0. The value -1 must also read as 0xFFFF when narrowed to 16 bits.
    EXPECT_EQ(convert_hex('g'), -1);
    EXPECT_EQ((uint16_t)convert_hex('/'), 0xFFFF);
}

TEST(NbinHex, FromText)
{
    struct Case {
        std::string text;
        int32_t skip;
        int32_t rc;
        Bytes bytes;
    };
    // An odd number of digits is filled with a zero in front, so ABC becomes 0A BC. A bare prefix
    // gives 109 with an empty record, and text too short for a prefix gives -6124. The case with a
    // zero byte inside is built with an explicit length, which shows that the given length counts
    // and not the terminator.
    const Case cases[] = {
        {"0xABC", 1, 0, {0x0A, 0xBC}}, {"0x", 1, 109, {}},
        {"0xG1", 1, -6147, {}},        {"0x0a0B", 1, 0, {0x0A, 0x0B}},
        {"ABC", 0, 0, {0x0A, 0xBC}},   {"D", 0, 0, {0x0D}},
        {"x", 1, -6124, {}},           {std::string("0xA\0B", 5), 1, -6147, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled with 0xEE so that a length the call failed to write would be read as a huge
        // number and not as a plausible zero.
        std::vector<uint8_t> rec(4 + 16, 0xEE);
        int32_t rc = nbin_from_char_ex(c.text.data(), (int32_t)c.text.size(), rec.data(), c.skip);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0 || rc == 109) {
            EXPECT_EQ(rec_data(rec.data()), c.bytes);
        }
        uint8_t dst[16];
        uint32_t count = 99;
        rc = nbin_from_char_ex2(c.text.data(), (int32_t)c.text.size(), c.skip, dst, sizeof(dst),
                                &count);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(Bytes(dst, dst + count), c.bytes);
        } else {
            // Every code other than 0, including 109, must replace the 99 with 0.
            EXPECT_EQ(count, 0u);
        }
    }
    std::vector<uint8_t> rec(4 + 8);
    EXPECT_EQ(nbin_from_char("0x1234", rec.data()), 0);
    EXPECT_EQ(rec_data(rec.data()), (Bytes{0x12, 0x34}));

    // The digit limit and the destination size.
    std::string many(65535, 'a');
    std::vector<uint8_t> big(4 + 40000);
    // 65534 digits are the most accepted and make 32767 bytes. One more digit is refused with
    // -6124.
    EXPECT_EQ(nbin_from_char_ex(many.data(), 65535, big.data(), 0), -6124);
    EXPECT_EQ(nbin_from_char_ex(many.data(), 65534, big.data(), 0), 0);
    EXPECT_EQ(rec_data(big.data()).size(), 32767u);
    uint8_t small[2];
    uint32_t count = 0;
    // Five digits need three bytes after the zero is put in front, one more than small has. Four
    // digits fill it exactly.
    EXPECT_EQ(nbin_from_char_ex2("ABCDE", 5, 0, small, 2, &count), -6124);
    EXPECT_EQ(nbin_from_char_ex2("ABCD", 4, 0, small, 2, &count), 0);
    EXPECT_EQ(count, 2u);

    uint8_t out[4] = {};
    // This function drops an odd last digit instead of padding, so ABC gives the single byte AB
    // and not 0A BC.
    EXPECT_EQ(nbin_from_char_low_with_len("ABC", 3, out, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 0xAB);
    count = 7;
    // A length of 0 has the function read to the terminator, which is how it meets the invalid Z.
    // On failure the count keeps its old value, unlike in nbin_from_char_ex2.
    EXPECT_EQ(nbin_from_char_low_with_len("ABZZ", 0, out, &count), -6147);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(nbin_from_char_low("0102", out, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(nbin_from_char_low_with_len(nullptr, 0, out, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST(NbinHex, RoundTrip)
{
    // The fixed seed produces the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(17);
    for (int i = 0; i < 200; i++) {
        Bytes b(rng() % 40);
        for (auto& x : b) {
            x = (uint8_t)rng();
        }
        // Room for the prefix, two digits per byte and the terminator: 2 + 2n + 1.
        std::string text(2 * b.size() + 3, '\0');
        uint32_t n = nbin_to_char(b.data(), (uint32_t)b.size(), text.data());
        std::vector<uint8_t> rec(4 + b.size() + 1);
        int32_t rc = nbin_from_char_ex(text.data(), (int32_t)n, rec.data(), 1);
        ASSERT_EQ(rc, b.empty() ? 109 : 0);
        ASSERT_EQ(rec_data(rec.data()), b);
        // Written without the prefix but with a terminator, as nbin_from_char_low is given no
        // length and takes bare digits.
        nbin_to_char_ex_lower(b.data(), (uint32_t)b.size(), text.data(), 0, 1);
        uint32_t count = 0;
        std::vector<uint8_t> back(b.size() + 1);
        ASSERT_EQ(nbin_from_char_low(text.c_str(), back.data(), &count), 0);
        ASSERT_EQ(Bytes(back.begin(), back.begin() + count), b);
    }
}

// Input longer than the width is accepted only if the surplus leading bytes are zero: 00 7F FF
// fits a width of 2, while 01 7F FF gives -6102. Shorter input is extended with zeros, and empty
// input reads as 0. With width 16 the value must still fit into 64 bits.
TEST(NbinInt, BigEndianReaders)
{
    struct Case {
        Bytes bytes;
        uint32_t width;
        int rc;
        uint64_t value;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, 8, 0, 0x0102},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, -6102, 0},
        {{0x00, 0x7F, 0xFF}, 2, 0, 0x7FFF},
        {{0x01, 0x7F, 0xFF}, 2, -6102, 0},
        {{0xAB}, 4, 0, 0xAB},
        {{}, 4, 0, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, 0, UINT64_MAX},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 16, -6102, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 16, 0, 0x0102030405060708},
    };
    for (const auto& c : cases) {
        uint64_t v = 12345;
        EXPECT_EQ(nbin_to_int_by_ntype_len(c.bytes.data(), (uint32_t)c.bytes.size(), c.width, &v),
                  c.rc);
        // On failure the output must keep the 12345 set before the call.
        EXPECT_EQ(v, c.rc == 0 ? c.value : 12345u);
        if (c.width == 8) {
            v = 12345;
            EXPECT_EQ(nbin_to_lint64(c.bytes.data(), (uint32_t)c.bytes.size(), &v), c.rc);
            EXPECT_EQ(v, c.rc == 0 ? c.value : 12345u);
        }
    }
}

TEST(Base64, EdgeCases)
{
    char out[16];
    EXPECT_EQ(base64_encode((const uint8_t*)"abc", 3, out, sizeof(out)), 4u);
    EXPECT_STREQ(out, "YWJj");
    EXPECT_EQ(base64_encode((const uint8_t*)"a", 1, out, sizeof(out)), 4u);
    EXPECT_STREQ(out, "YQ==");
    EXPECT_EQ(base64_encode((const uint8_t*)"ab", 2, out, sizeof(out)), 4u);
    EXPECT_STREQ(out, "YWI=");
    memset(out, '#', sizeof(out));
    // Four characters plus the terminator need five bytes. With 4 the call returns 0 and writes
    // nothing, with 5 it succeeds.
    EXPECT_EQ(base64_encode((const uint8_t*)"abc", 3, out, 4), 0u);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(base64_encode((const uint8_t*)"abc", 3, out, 5), 4u);
    // Empty input also returns 0 but does write the terminator, so a return of 0 doesn't by itself
    // mean failure.
    EXPECT_EQ(base64_encode(nullptr, 0, out, 1), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(strlen(base64_charset), 64u);
}

// Against the real libcrypto, loaded at run time as the product loads it.
TEST(Base64, MatchesOpenSsl)
{
    void* h = dlopen("libcrypto.so.3", RTLD_NOW);
    if (h == nullptr) {
        GTEST_SKIP() << "libcrypto.so.3 not installed";
    }
    using EncodeBlock = int (*)(unsigned char*, const unsigned char*, int);
    auto enc = (EncodeBlock)dlsym(h, "EVP_EncodeBlock");
    ASSERT_NE(enc, nullptr);
    std::mt19937 rng(23);
    // Lengths from 0 to 299 cover each remainder of a division by 3, and with it each form of
    // padding.
    for (uint32_t n = 0; n < 300; n++) {
        Bytes b(n);
        for (auto& x : b) {
            x = (uint8_t)rng();
        }
        // Four characters for each started group of three bytes, plus the terminator: 4 input
        // bytes give 4 * 2 + 1 = 9.
        std::string ref(4 * ((n + 2) / 3) + 1, '\0');
        int rn = enc((unsigned char*)ref.data(), b.data(), (int)n);
        std::string got(ref.size(), '\0');
        uint32_t gn = base64_encode(b.data(), n, got.data(), (uint32_t)got.size());
        ASSERT_EQ((int)gn, rn) << n;
        // The whole buffers are compared, so the terminator is checked along with the text.
        ASSERT_EQ(got, ref) << n;
    }
    dlclose(h);
}
