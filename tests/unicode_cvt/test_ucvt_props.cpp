// Properties of every converter over random and adversarial input: nothing is
// read or written out of bounds, the counts stay within the buffers, the byte
// count equals what a large destination receives, the _ex forms differ from the
// plain forms only by a cut last character, and converting in pieces (resuming
// at the consumed count after 101) gives the same bytes as one call.
#include <gtest/gtest.h>

#include <random>

#include "ucvt_test_util.h"

namespace {

using Count = int32_t (*)(const void*, uint64_t, pg_encoding, uint64_t*);

struct Conv {
    const char* name;
    xq_ucvt_fn plain;
    xq_ucvt_fn ex;  // null when there is no _ex form
    Count count;
    Count count_ex;
};

const Conv kConvs[] = {
    {"LocalToUtf", xq_LocalToUtf, xq_LocalToUtf_ex, xq_get_local_to_utf8_byte_num,
     xq_get_local_to_utf8_byte_num_ex2},
    {"UtfToLocal", xq_UtfToLocal, xq_UtfToLocal_ex, xq_get_utf8_to_local_byte_num,
     xq_get_utf8_to_local_byte_num_ex2},
    {"LocalToUtf16", xq_LocalToUtf16, nullptr, xq_get_local_to_utf16_byte_num, nullptr},
    {"Utf16ToLocal", xq_Utf16ToLocal, nullptr, xq_get_utf16_to_local_byte_num, nullptr},
};

// Adversarial pieces: lead bytes without trails, the thresholds of the length
// rules, surrogates, overlong and out-of-range UTF-8, four-byte GB18030 codes.
const Bytes kPieces[] = {
    {0x80},
    {0x81},
    {0xFF},
    {0xFE},
    {0x8F},
    {0x8E},
    {0xC0},
    {0xC3},
    {0xE4},
    {0xF0},
    {0xF4},
    {0xF8},
    {0xFC},
    {0x00},
    {0x41},
    {0xB0, 0xA1},
    {0xFE, 0x50},
    {0xA2, 0xE3},
    {0xE4, 0xB8, 0x80},
    {0xF0, 0x9F, 0x98, 0x80},
    {0xF4, 0x90, 0x80, 0x80},
    {0xE0, 0x80, 0x80},
    {0xED, 0xA0, 0x80},
    {0x3D, 0xD8},
    {0x00, 0xDE},
    {0x00, 0xD8, 0x41, 0x00},
    {0x81, 0x30, 0x81, 0x30},
    {0x94, 0x39, 0xFC, 0x36},
    {0x83, 0x36, 0xC9, 0x34},
    {0xE3, 0x32, 0x9A, 0x36},
    {0x8F, 0xB0, 0xA1},
    {0x01, 0x0E},
    {0xAC, 0x20},
};

Bytes
RandomText(std::mt19937& rng)
{
    Bytes b;
    int parts = (int)(rng() % 12);
    for (int i = 0; i < parts; i++) {
        if (rng() % 3 == 0) {
            const Bytes& p = kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
            b.insert(b.end(), p.begin(), p.end());
        } else {
            b.push_back((uint8_t)(rng() % 4 == 0 ? rng() % 0x80 : rng()));
        }
    }
    return b;
}

void
CheckOne(const Conv& c, pg_encoding id, const Bytes& src, uint64_t room)
{
    CvtResult r = Convert(c.plain, src, id, room);
    ASSERT_LE(r.written, room);
    ASSERT_LE(r.consumed, src.size());
    ASSERT_TRUE(r.rc == 0 || r.rc == XQ_UCVT_TRUNCATED || r.rc == XQ_UCVT_NOT_INTEGRATED ||
                r.rc == XQ_UCVT_CODE_ERROR)
        << r.rc;
    ASSERT_LE(r.chars, r.consumed);
    if (r.rc == XQ_UCVT_TRUNCATED) {
        // Resuming where it stopped gives what one large call gives.
        CvtResult whole = Convert(c.plain, src, id, 4 * src.size() + 8);
        Bytes rest(src.begin() + (long)r.consumed, src.end());
        CvtResult tail = Convert(c.plain, rest, id, 4 * src.size() + 8);
        Bytes joined = r.out;
        joined.insert(joined.end(), tail.out.begin(), tail.out.end());
        ASSERT_EQ(Hex(joined), Hex(whole.out));
        ASSERT_EQ(r.chars + tail.chars, whole.chars);
        ASSERT_EQ(tail.rc, whole.rc);
    }
}

void
CheckLarge(const Conv& c, pg_encoding id, const Bytes& src)
{
    uint64_t big = 4 * src.size() + 8;
    CvtResult r = Convert(c.plain, src, id, big);
    ASSERT_NE(r.rc, XQ_UCVT_TRUNCATED);
    uint64_t n = 12345;
    int32_t crc = c.count(src.empty() ? nullptr : src.data(), src.size(), id, &n);
    ASSERT_EQ(crc, r.rc);
    ASSERT_EQ(n, r.written);
    // An id without a method (UTF-16 or unknown on the UTF-8 side) converts
    // nothing; otherwise a 0 result consumed the whole source.
    bool no_method = !pg_check_encoding(id) || id == PG_UTF16;
    if (r.rc == 0) {
        ASSERT_EQ(r.consumed, no_method ? 0 : src.size());
    } else if (r.rc == XQ_UCVT_CODE_ERROR) {
        ASSERT_EQ(r.consumed + r.written + r.chars, 0u);
    }
    if (c.ex == nullptr) {
        return;
    }
    CvtResult e = Convert(c.ex, src, id, big);
    uint64_t ne = 12345;
    ASSERT_EQ(c.count_ex(src.empty() ? nullptr : src.data(), src.size(), id, &ne), e.rc);
    ASSERT_EQ(ne, e.written);
    if (r.rc == XQ_UCVT_NOT_INTEGRATED) {
        // The cut character is the only difference.
        ASSERT_EQ(e.rc, 0);
        ASSERT_LT(e.consumed, src.size());
    } else {
        ASSERT_EQ(e.rc, r.rc);
    }
    ASSERT_EQ(e.consumed, r.consumed);
    ASSERT_EQ(Hex(e.out), Hex(r.out));
    ASSERT_EQ(e.chars, r.chars);
}

TEST(UcvtProperties, RandomAndAdversarialInput)
{
    std::mt19937 rng(20261221);
    for (int iter = 0; iter < 4000; iter++) {
        Bytes src = RandomText(rng);
        pg_encoding id = (pg_encoding)(rng() % 14);
        for (const Conv& c : kConvs) {
            SCOPED_TRACE(testing::Message() << c.name << " id " << id << " " << Hex(src));
            CheckLarge(c, id, src);
            for (uint64_t room = 0; room <= 9; room++) {
                CheckOne(c, id, src, room);
            }
        }
    }
}

using GbFn = int32_t (*)(const void*, uint64_t, void*, uint64_t, uint64_t*, uint64_t*, uint64_t*);
using GbCount = int32_t (*)(const void*, uint64_t, uint64_t*);

TEST(UcvtProperties, GbkPair)
{
    struct {
        GbFn fn;
        GbCount count;
    } fns[] = {{xq_GbkToGb18030, xq_get_gbk_to_gb18030_byte_num},
               {xq_GbkToGb18030_ex, xq_get_gbk_to_gb18030_byte_num_ex},
               {xq_Gb18030ToGbk, xq_get_gb18030_to_gbk_byte_num},
               {xq_Gb18030ToGbk_ex, xq_get_gb18030_to_gbk_byte_num_ex}};
    std::mt19937 rng(7);
    for (int iter = 0; iter < 4000; iter++) {
        Bytes src = RandomText(rng);
        for (const auto& f : fns) {
            SCOPED_TRACE(Hex(src));
            for (uint64_t room : {0, 1, 2, 3, 5, 1000}) {
                std::vector<uint8_t> buf(room);
                Bytes in(src);
                uint64_t chars = 0, used = 0, n = 0;
                int32_t rc = f.fn(in.empty() ? nullptr : in.data(), in.size(),
                                  buf.empty() ? nullptr : buf.data(), room, &chars, &used, &n);
                ASSERT_TRUE(rc == 0 || rc == XQ_UCVT_TRUNCATED);
                ASSERT_LE(n, room);
                ASSERT_LE(used, src.size());
                if (room == 1000) {
                    uint64_t cnt = 0;
                    ASSERT_EQ(f.count(in.empty() ? nullptr : in.data(), in.size(), &cnt), 0);
                    ASSERT_EQ(rc, 0);
                    ASSERT_EQ(cnt, n);
                }
            }
        }
    }
}

}  // namespace
