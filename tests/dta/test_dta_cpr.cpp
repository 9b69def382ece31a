// Field value compression against the real zlib: golden forms of the edge cases,
// round trips of every form, and decoders fed cut and garbage forms writing nothing
// past their output.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "xq/cpr.h"
#include "xq/dta_cpr.h"
#include "xq/err.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The suite loads zlib once, before its first test, because the binary and bitmap forms are made
// with it.
class DtaCpr : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0); }
};

// kind says how the value is stored: 0 is the raw 8 bytes, 1 a single byte and 2 three bytes. form
// stays empty for kind 0, where the output must equal the input.
struct FloatCase {
    double v;
    int32_t kind;
    Bytes form;
};

TEST_F(DtaCpr, Doubles)
{
    // One byte holds a whole number up to 127 (100 is 0x64) or, with the top bit set, up to 127
    // hundredths (0.5 is 0x80 + 50 = 0xB2). Three bytes hold hundredths, low byte first: 200.0 is
    // 20000, or 0x4E20. 167772.15 is 0xFFFFFF, the last that fits. Negative values stay raw, and
    // so does 2.55, since 2.55 * 100 in doubles falls just short of 255.
    const FloatCase cases[] = {
        {100.0, 1, {0x64}},
        {127.0, 1, {0x7F}},
        {1.27, 1, {0xFF}},
        {0.0, 1, {0x00}},
        {200.0, 2, {0x20, 0x4E, 0x00}},
        {167772.15, 2, {0xFF, 0xFF, 0xFF}},
        {0.005, 0, {}},
        {-1.0, 0, {}},
        {2.55, 0, {}},
        {167772.16, 0, {}},
        {NAN, 0, {}},
        {1e300, 0, {}},
        // Its hundredfold rounds to 5, but 5 / 100 is the next double up.
        {0.049999999999999996, 0, {}},
        // Packed as 0 it would come back +0.0.
        {-0.0, 0, {}},
        {0.5, 1, {0xB2}},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.v);
        uint8_t in[8], out[8];
        memcpy(in, &c.v, 8);
        uint16_t len = 0;
        EXPECT_EQ(dta_compress_float(in, out, &len), c.kind);
        if (c.kind == 0) {
            EXPECT_EQ(len, 8);
            EXPECT_EQ(memcmp(out, in, 8), 0);
            continue;
        }
        EXPECT_EQ(Bytes(out, out + len), c.form);
        double back = 0;
        // The form does not carry its own kind, so whoever stores it must keep the kind returned
        // by the compressor and pass it back here.
        dta_decompress_float(out, &back, c.kind);
        // The bytes are compared because == would accept 0.0 for -0.0.
        EXPECT_EQ(memcmp(&back, &c.v, 8), 0) << back;
    }
}

// Every packed double comes back as the same bits: each hundredth of the 3-byte
// range and its two neighbours.
TEST_F(DtaCpr, PackedDoublesComeBackAsThemselves)
{
    // Runs about 50 million values, three for each of the 16777216 hundredths. Raw results are
    // skipped because they are plain copies. The count of packed values is checked at the end so
    // that a compressor which packs nothing cannot pass.
    uint64_t packed = 0, changed = 0;
    for (uint32_t j = 0; j <= 16777215u; j++) {
        double mid = (double)j / 100;
        const double vs[3] = {nextafter(mid, 0.0), mid, nextafter(mid, 1e9)};
        for (double v : vs) {
            uint8_t in[8], out[8];
            memcpy(in, &v, 8);
            uint16_t len = 0;
            int32_t kind = dta_compress_float(in, out, &len);
            if (kind == 0) {
                continue;
            }
            packed++;
            double back = 0;
            dta_decompress_float(out, &back, kind);
            if (memcmp(&back, &v, 8) != 0) {
                changed++;
            }
        }
    }
    EXPECT_EQ(changed, 0u);
    // Most hundredths pack (0.29, whose hundredfold is not 29, is one that cannot).
    EXPECT_GT(packed, 10000000u);
}

Bytes
date_form(int32_t year, int32_t month, int32_t day)
{
    // Packs the year into 15 bits, the month from bit 15 and the day from bit 19, low byte first.
    // 2024-02-29 gives 0x7E8 + 0x10000 + 0xE80000 = 0xE907E8, so the bytes are E8 07 E9.
    uint32_t w = (uint32_t)(year & 0x7FFF) | (uint32_t)month << 15 | (uint32_t)day << 19;
    return {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16)};
}

TEST_F(DtaCpr, Dates)
{
    struct Case {
        int32_t y, m, d, kind;
    };
    // Only the years 1970 to 2097 compress, a span of 128 that fits in 7 bits. The cases sit on
    // both sides of each limit; a result of 0 means that the date has to be kept in its 3-byte
    // form.
    const Case cases[] = {
        {1969, 12, 31, 0}, {2098, 1, 1, 0}, {1970, 1, 1, 1}, {2097, 12, 31, 1}, {2024, 2, 29, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Bytes date = date_form(c.y, c.m, c.d);
        uint8_t out[3] = {0, 0, 0};
        EXPECT_EQ(dta_compress_date(date.data(), out), c.kind);
        if (c.kind == 0) {
            continue;
        }
        uint8_t back[3];
        dta_decompress_date(out, back);
        EXPECT_EQ(Bytes(back, back + 3), date);
    }
}

TEST_F(DtaCpr, AsciiPacking)
{
    struct Case {
        std::string text;
        uint32_t bytes;
    };
    // Common characters take 6 bits, so the four of "ab 1" fill exactly 3 bytes, and the 18 bits
    // of "Z9z" round up to 3. Rarer bytes cost more, up to 3 bytes for the single 0xE9, so this
    // form can be longer than its input.
    const Case cases[] = {{"ab 1", 3}, {"~", 2},   {"\xE9", 3},
                          {"", 0},     {"Z9z", 3}, {std::string("\x01\x1F\x7F\x00", 4), 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> out(c.text.size() * 3 + 4, 0xEE);
        uint32_t n = 0;
        int32_t kind = 0;
        EXPECT_EQ(dta_compress((const uint8_t*)c.text.data(), (uint32_t)c.text.size(), out.data(),
                               &n, &kind),
                  0);
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(n, c.bytes);
        // The decoder is not told the size of the output buffer, so the buffer must have the full
        // DTA_CPR_OUT_MAX bytes.
        std::vector<uint8_t> back(DTA_CPR_OUT_MAX);
        uint32_t m = 0;
        ASSERT_EQ(dta_decompress(out.data(), n, back.data(), &m, 1), 0);
        EXPECT_EQ(std::string((char*)back.data(), m), c.text);
    }
    /* Every byte value, and random texts. */
    std::mt19937 rng(7);
    for (int round = 0; round < 50; round++) {
        std::string t;
        // Round 0 uses each of the 256 byte values once, zero included; the later rounds use up to
        // 299 random bytes. The generator has a fixed seed, so a failure repeats.
        size_t len = round == 0 ? 256 : rng() % 300;
        for (size_t i = 0; i < len; i++) {
            t.push_back(round == 0 ? (char)i : (char)(rng() % 256));
        }
        std::vector<uint8_t> out(t.size() * 3 + 4);
        uint32_t n = 0;
        dta_compress_ascii((const uint8_t*)t.data(), (uint32_t)t.size(), out.data(), &n);
        // The bound is 20 bits for one input byte, rounded up to whole bytes: 256 bytes may take
        // at most (5120 + 7) / 8 = 640. The buffer of three times the input plus 4 stays above
        // that.
        EXPECT_LE(n, (t.size() * 20 + 7) / 8);
        std::vector<uint8_t> back(DTA_CPR_OUT_MAX);
        uint32_t m = 0;
        ASSERT_EQ(dta_decompress_ascii(out.data(), n, back.data(), &m), 0);
        EXPECT_EQ(std::string((char*)back.data(), m), t);
    }
}

TEST_F(DtaCpr, WordForm)
{
    ASSERT_EQ(dta_cpr_words_create(nullptr, 101), 0);
    // Creating the words a second time is accepted and returns 0 as well.
    EXPECT_EQ(dta_cpr_words_create(nullptr, 101), 0);
    EXPECT_EQ(dta_cpr_word_get(1), nullptr);
    struct Case {
        Bytes form;
        int32_t rc;
        Bytes out;
    };
    // A zero behind 0xF0, 0xF4 or 0xF5 makes that byte stand for itself, and the zero is used up.
    // In F0 00 00 only the first zero goes this way; the second is ordinary data and appears in
    // the output. Other bytes, such as 'a', pass through unchanged.
    const Case cases[] = {
        {{'a', 'b'}, 0, {'a', 'b'}},
        {{0xF5, 0x00}, 0, {0xF5}},
        {{'x', 0xF5, 0x00, 'y'}, 0, {'x', 0xF5, 'y'}},
        {{0xFD, 0x01}, -838, {}}, /* no dictionary word has code 1 */
        {{0xF0, 0x00, 0x00}, 0, {0xF0, 0x00}},
        {{0xF1}, -838, {}}, /* a flags byte with nothing behind */
        {{0xF4, 0x00}, 0, {0xF4}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(DTA_CPR_OUT_MAX);
        uint32_t n = 0;
        EXPECT_EQ(dta_decompress(c.form.data(), (uint32_t)c.form.size(), out.data(), &n, 2), c.rc);
        // On failure only the return code counts; the output may be partly written and is not
        // looked at.
        if (c.rc == 0) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.out);
        }
    }
    // The key is made of the first four letters in upper case, the first in the highest byte:
    // "ABCD" is 0x41424344, and the fifth letter does not count.
    EXPECT_EQ(dta_cpr_word_get_fold("abcde", 5), 0x41424344u);
    dta_cpr_words_free(nullptr);
}

TEST_F(DtaCpr, Binaries)
{
    Bytes text(1000, 'q');
    Bytes out(text.size() + 1);
    uint32_t n = 0;
    // The return value is the kind, 1 for a compressed form, and must be kept for decompression.
    // The thousand equal bytes shrink to under a hundred.
    ASSERT_EQ(dta_compress_binary(text.data(), (uint32_t)text.size(), out.data(), &n, 1000, 0), 1);
    EXPECT_LT(n, 100u);
    Bytes back(1200, 0xAB);
    uint32_t m = 0;
    ASSERT_EQ(dta_decompress_binary(out.data(), n, back.data(), 1000, &m, 1), 0);
    EXPECT_EQ(m, 1000u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 1000), text);
    /* A capacity below the value: refused, nothing written past it. */
    Bytes small(600, 0xAB);
    EXPECT_NE(dta_decompress_binary(out.data(), n, small.data(), 500, &m, 1), 0);
    // The decoder got a capacity of 500 in a buffer of 600, so the last 100 bytes must still hold
    // the fill value 0xAB.
    for (size_t i = 500; i < small.size(); i++) {
        ASSERT_EQ(small[i], 0xAB);
    }
    /* Garbage and cut streams. */
    Bytes junk = {1, 2, 3, 4, 5};
    EXPECT_NE(dta_decompress_binary(junk.data(), 5, back.data(), 1000, &m, 1), 0);
    // Half of a valid stream must fail and not return a short value. This check needs the form
    // made above, so it has to run before the noise below overwrites out and n.
    EXPECT_NE(dta_decompress_binary(out.data(), n / 2, back.data(), 1000, &m, 1), 0);
    /* Not shrinking: kind 0. */
    std::mt19937 rng(3);
    // Random bytes have no repeats to exploit, and zlib adds a header and checksum of its own, so
    // the result would be longer than the input.
    Bytes noise(64);
    for (auto& b : noise) {
        b = (uint8_t)rng();
    }
    EXPECT_EQ(dta_compress_binary(noise.data(), 64, out.data(), &n, 64, 0), 0);
    /* Other kinds leave the form as the value. */
    EXPECT_EQ(dta_decompress_binary(noise.data(), 64, back.data(), 1000, &m, 0), 0);
    // With kind 0 the length is simply that of the stored form.
    EXPECT_EQ(m, 64u);
}

TEST_F(DtaCpr, Bitmaps)
{
    std::mt19937 rng(5);
    Bytes noise(DTA_BITMAP_LEN);
    for (auto& b : noise) {
        b = (uint8_t)rng();
    }
    Bytes form(DTA_BITMAP_LEN + 1);
    uint32_t n = 0;
    // With the last argument set to 1 the call writes a bitmap form: one tag byte, then the data.
    // Noise does not shrink, so it is stored plain and n is one more than the bitmap length. The 0
    // returned here does not mean that the form was left unused.
    EXPECT_EQ(dta_compress_binary(noise.data(), DTA_BITMAP_LEN, form.data(), &n, 0, 1), 0);
    EXPECT_EQ(form[0], DTA_BMJ_PLAIN);
    EXPECT_EQ(n, DTA_BITMAP_LEN + 1);
    Bytes out(DTA_BITMAP_LEN);
    uint32_t m = 0;
    // The result is read through the returned pointer, as a null pointer is how the decoder
    // reports failure.
    const uint8_t* got =
        dta_decompress_bmj_bitmap_info(form.data(), n, out.data(), DTA_BITMAP_LEN, &m);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(m, DTA_BITMAP_LEN);
    EXPECT_EQ(Bytes(got, got + m), noise);

    Bytes sparse(DTA_BITMAP_LEN, 0);
    sparse[10] = 0x80;
    EXPECT_EQ(dta_compress_bmj_bitmap_info(sparse.data(), DTA_BITMAP_LEN, form.data(), &n), 0);
    EXPECT_EQ(form[0], DTA_BMJ_ZLIB);
    got = dta_decompress_bmj_bitmap_info(form.data(), n, out.data(), DTA_BITMAP_LEN, &m);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Bytes(got, got + DTA_BITMAP_LEN), sparse);

    /* A list of bit numbers: 3, 16383, a repeat and one past the bitmap. */
    Bytes list = {3, 0, 0xFF, 0x3F, 3, 0, 0x00, 0x40};
    EXPECT_EQ(dta_compress_bmj_bitmap_info(list.data(), (uint32_t)list.size(), form.data(), &n), 0);
    EXPECT_EQ(form[0], DTA_BMJ_LIST);
    EXPECT_EQ(n, list.size() + 1);
    got = dta_decompress_bmj_bitmap_info(form.data(), n, out.data(), DTA_BITMAP_LEN, &m);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(m, DTA_BITMAP_LEN);
    int set = 0;
    for (uint32_t i = 0; i < DTA_BITMAP_LEN * 8; i++) {
        // Bits are numbered from the top of each byte: bit 3 is 0x80 >> 3 = 0x10 in byte 0, and
        // bit 16383 is 0x80 >> 7 = 0x01 in byte 2047. The repeat and the number past the end add
        // nothing, so two bits are set.
        set += (out[i / 8] & (0x80 >> (i % 8))) != 0;
    }
    EXPECT_EQ(set, 2);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[2047], 0x01);
    // Setting a bit that is already set is an error for a direct call, although the list decoder
    // above accepts a repeated number.
    EXPECT_EQ(dta_bitmap_info_set_nth_bit_in_str(out.data(), 3), -2827);
    // A capacity of 100 cannot hold the bitmap, so the decoder returns null.
    EXPECT_EQ(dta_decompress_bmj_bitmap_info(form.data(), n, out.data(), 100, &m), nullptr);
}

TEST_F(DtaCpr, Decimals)
{
    uint8_t digits[2] = {0x12, 0x34};
    uint8_t out[21];
    uint16_t n = 0;
    // Ten digits at two per byte need 5 bytes. The two given go to the right end behind three zero
    // bytes, and the head byte 0xC1 comes first, 6 bytes in all.
    EXPECT_EQ(dta_decompress_dec(0xC1, 10, digits, 2, out, &n), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0xC1, 0, 0, 0, 0x12, 0x34}));
    // One digit has no room for the two bytes given, and 60 digits would need 30 bytes plus the
    // head, more than the 21 of out. Both are refused with -838.
    EXPECT_EQ(dta_decompress_dec(0xC1, 1, digits, 2, out, &n), -838);
    EXPECT_EQ(dta_decompress_dec(0xC1, 60, digits, 2, out, &n), -838);
    EXPECT_EQ(dta_compress_dec(digits, 2, out, nullptr), 0);
}

}  // namespace
