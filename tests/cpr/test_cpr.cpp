#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "xq/cpr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every test starts and ends with nothing loaded: the loaded state is process-wide.
class Cpr : public ::testing::Test {
protected:
    void SetUp() override { cpr_dll_deinit(); }
    void TearDown() override { cpr_dll_deinit(); }
};

Bytes
sample(size_t n, bool compressible)
{
    Bytes b(n);
    std::mt19937 rng(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i++) {
        b[i] = compressible ? static_cast<uint8_t>("SELECT id, name FROM t WHERE x = ?;"[i % 35])
                            : static_cast<uint8_t>(rng());
    }
    return b;
}

TEST_F(Cpr, NothingLoadedGivesMinusOne)
{
    EXPECT_EQ(cpr_zlib_loaded(), 0);
    EXPECT_EQ(cpr_snap_loaded(), 0);
    uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[64];
    uint32_t len = sizeof(dst);
    int32_t lib_rc = 77;
    EXPECT_EQ(cpr_compress(dst, &len, src, sizeof(src), &lib_rc), CPR_NOT_LOADED);
    EXPECT_EQ(cpr_uncompress(dst, &len, src, sizeof(src)), CPR_NOT_LOADED);
    EXPECT_EQ(cpr_snpy_compress(src, sizeof(src), dst, &len, &lib_rc), CPR_NOT_LOADED);
    EXPECT_EQ(cpr_snpy_uncompress(src, sizeof(src), dst, &len), CPR_NOT_LOADED);
    EXPECT_EQ(cpr_snpy_max_compressed_length(100), 0xFFFFFFFFu);
    EXPECT_EQ(len, sizeof(dst));
    EXPECT_EQ(lib_rc, 77);

    // zlib alone: snappy stays off.
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0);
    EXPECT_EQ(cpr_zlib_loaded(), 1);
    EXPECT_EQ(cpr_snap_loaded(), 0);
    EXPECT_EQ(cpr_compress(dst, &len, src, sizeof(src), nullptr), CPR_OK);
    len = sizeof(dst);
    EXPECT_EQ(cpr_snpy_compress(src, sizeof(src), dst, &len, nullptr), CPR_NOT_LOADED);
    EXPECT_EQ(cpr_snpy_max_compressed_length(100), 0xFFFFFFFFu);

    // Both, then down again.
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
    EXPECT_EQ(cpr_snap_loaded(), 1);
    EXPECT_LT(cpr_snpy_max_compressed_length(100), 0xFFFFFFFFu);
    cpr_dll_deinit();
    EXPECT_EQ(cpr_zlib_loaded(), 0);
    EXPECT_EQ(cpr_snap_loaded(), 0);
    len = sizeof(dst);
    EXPECT_EQ(cpr_compress(dst, &len, src, sizeof(src), nullptr), CPR_NOT_LOADED);
}

TEST_F(Cpr, RoundTripsWithTheRealLibraries)
{
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
    for (size_t n : {size_t{0}, size_t{1}, size_t{1024}, size_t{65537}, size_t{1} << 20}) {
        for (bool compressible : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << (compressible ? " text" : " random"));
            Bytes src = sample(n, compressible);

            // zlib: bound of compressBound plus slack for the stream header.
            Bytes z(n + n / 1000 + 64);
            uint32_t zlen = static_cast<uint32_t>(z.size());
            int32_t zret = 1;
            ASSERT_EQ(cpr_compress(z.data(), &zlen, src.data(), static_cast<uint32_t>(n), &zret),
                      CPR_OK);
            EXPECT_EQ(zret, 0);
            if (compressible && n >= 1024) {
                EXPECT_LT(zlen, n / 4);
            }
            Bytes back(n);
            uint32_t blen = static_cast<uint32_t>(n);
            ASSERT_EQ(cpr_uncompress(back.data(), &blen, z.data(), zlen), CPR_OK);
            EXPECT_EQ(blen, n);
            EXPECT_EQ(back, src);

            uint32_t bound = cpr_snpy_max_compressed_length(static_cast<uint32_t>(n));
            ASSERT_GE(bound, n);
            Bytes s(bound);
            uint32_t slen = bound;
            int32_t sret = 9;
            ASSERT_EQ(
                cpr_snpy_compress(src.data(), static_cast<uint32_t>(n), s.data(), &slen, &sret),
                CPR_OK);
            EXPECT_EQ(sret, 0);
            Bytes sback(n);
            blen = static_cast<uint32_t>(n);
            ASSERT_EQ(cpr_snpy_uncompress(s.data(), slen, sback.data(), &blen), CPR_OK);
            EXPECT_EQ(blen, n);
            EXPECT_EQ(sback, src);
        }
    }
}

TEST_F(Cpr, SmallDestinations)
{
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
    Bytes src = sample(4096, false);
    const uint32_t n = static_cast<uint32_t>(src.size());

    // The vectors are exactly the capacity given, so the sanitizer sees any write
    // past it.
    Bytes small(100);
    uint32_t len = static_cast<uint32_t>(small.size());
    int32_t zret = 0;
    EXPECT_EQ(cpr_compress(small.data(), &len, src.data(), n, &zret), CPR_BUF_TOO_SMALL);
    EXPECT_EQ(zret, -5);
    len = static_cast<uint32_t>(small.size());
    int32_t sret = 0;
    EXPECT_EQ(cpr_snpy_compress(src.data(), n, small.data(), &len, &sret), CPR_FAIL);
    EXPECT_EQ(sret, 2);

    Bytes z(n + 64);
    uint32_t zlen = static_cast<uint32_t>(z.size());
    ASSERT_EQ(cpr_compress(z.data(), &zlen, src.data(), n, nullptr), CPR_OK);
    Bytes s(cpr_snpy_max_compressed_length(n));
    uint32_t slen = static_cast<uint32_t>(s.size());
    ASSERT_EQ(cpr_snpy_compress(src.data(), n, s.data(), &slen, nullptr), CPR_OK);

    // One byte short of the inflated size.
    Bytes out(n - 1);
    len = n - 1;
    EXPECT_EQ(cpr_uncompress(out.data(), &len, z.data(), zlen), CPR_FAIL);
    len = n - 1;
    EXPECT_EQ(cpr_snpy_uncompress(s.data(), slen, out.data(), &len), CPR_FAIL);
    EXPECT_EQ(len, n - 1);
}

TEST_F(Cpr, CorruptInputFailsWithinTheCapacity)
{
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
    Bytes src = sample(8192, true);
    const uint32_t n = static_cast<uint32_t>(src.size());
    Bytes z(n + 64);
    uint32_t zlen = static_cast<uint32_t>(z.size());
    ASSERT_EQ(cpr_compress(z.data(), &zlen, src.data(), n, nullptr), CPR_OK);
    z.resize(zlen);
    Bytes s(cpr_snpy_max_compressed_length(n));
    uint32_t slen = static_cast<uint32_t>(s.size());
    ASSERT_EQ(cpr_snpy_compress(src.data(), n, s.data(), &slen, nullptr), CPR_OK);
    s.resize(slen);

    struct Damage {
        const char* what;
        Bytes z;
        Bytes s;
    };
    auto flipped = [](Bytes b, size_t at) {
        b[at] ^= 0xFF;
        return b;
    };
    auto cut = [](Bytes b, size_t keep) {
        b.resize(keep);
        return b;
    };
    const Damage kDamage[] = {
        {"header", flipped(z, 0), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"body", flipped(z, z.size() / 2), flipped(s, s.size() / 2)},
        {"checksum", flipped(z, z.size() - 1), flipped(s, 3)},
        {"truncated", cut(z, z.size() - 5), cut(s, s.size() - 5)},
        {"empty", Bytes{}, Bytes{}},
        // Announces 16 MiB in a few bytes: refused before anything is written.
        {"announces more", Bytes{0x78, 0x9C, 0x03, 0x00}, Bytes{0x80, 0x80, 0x80, 0x08, 0x00}},
    };
    for (const auto& d : kDamage) {
        SCOPED_TRACE(d.what);
        Bytes out(n);
        uint32_t len = n;
        int32_t rc =
            cpr_uncompress(out.data(), &len, d.z.data(), static_cast<uint32_t>(d.z.size()));
        EXPECT_TRUE(rc == CPR_FAIL || (rc == CPR_OK && len <= n)) << rc;
        len = n;
        rc = cpr_snpy_uncompress(d.s.data(), static_cast<uint32_t>(d.s.size()), out.data(), &len);
        EXPECT_TRUE(rc == CPR_FAIL || (rc == CPR_OK && len <= n)) << rc;
    }
    // The damage that zlib's checksum or snappy's framing must catch.
    Bytes out(n);
    uint32_t len = n;
    Bytes bad = flipped(z, z.size() - 1);
    EXPECT_EQ(cpr_uncompress(out.data(), &len, bad.data(), static_cast<uint32_t>(bad.size())),
              CPR_FAIL);
    len = n;
    bad = cut(s, s.size() - 5);
    EXPECT_EQ(cpr_snpy_uncompress(bad.data(), static_cast<uint32_t>(bad.size()), out.data(), &len),
              CPR_FAIL);
    len = 16;
    Bytes big_claim{0x80, 0x80, 0x80, 0x08, 0x00};
    EXPECT_EQ(cpr_snpy_uncompress(big_claim.data(), 5, out.data(), &len), CPR_FAIL);
}

TEST_F(Cpr, NullArgumentsAreRefused)
{
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
    uint8_t buf[64] = {};
    uint32_t len = sizeof(buf);
    EXPECT_EQ(cpr_compress(buf, nullptr, buf, 4, nullptr), CPR_FAIL);
    EXPECT_EQ(cpr_compress(nullptr, &len, buf, 4, nullptr), CPR_FAIL);
    EXPECT_EQ(cpr_uncompress(buf, &len, nullptr, 4), CPR_FAIL);
    EXPECT_EQ(cpr_snpy_compress(buf, 4, nullptr, &len, nullptr), CPR_FAIL);
    EXPECT_EQ(cpr_snpy_uncompress(nullptr, 4, buf, &len), CPR_FAIL);
    EXPECT_EQ(cpr_snpy_uncompress(buf, 4, buf, nullptr), CPR_FAIL);
    EXPECT_EQ(len, sizeof(buf));
}

// A kept stream gives what the one-call forms give, message after message, for
// every size, a destination too small, corrupt input and an empty destination;
// after a failure it goes on; after zlib is unloaded it answers as the one-call
// forms do and still gives back all it holds.
TEST_F(Cpr, KeptStreamMatchesTheOneCallForms)
{
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0);
    cpr_zstream* zs = cpr_zstream_create();
    ASSERT_NE(zs, nullptr);
    const size_t kSizes[] = {0, 1, 17, 4096, 65537, size_t{1} << 20};
    for (int round = 0; round < 3; round++) {
        for (size_t n : kSizes) {
            for (bool compressible : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << round << ": " << n << (compressible ? " text" : " random"));
                Bytes src = sample(n, compressible);
                const uint32_t sn = static_cast<uint32_t>(n);
                Bytes one(n + n / 1000 + 64), kept(one.size());
                uint32_t one_len = static_cast<uint32_t>(one.size());
                uint32_t kept_len = one_len;
                int32_t zr1 = 1, zr2 = 2;
                ASSERT_EQ(cpr_compress(one.data(), &one_len, src.data(), sn, &zr1), CPR_OK);
                ASSERT_EQ(cpr_zstream_compress(zs, kept.data(), &kept_len, src.data(), sn, &zr2),
                          CPR_OK);
                ASSERT_EQ(kept_len, one_len);
                EXPECT_EQ(memcmp(kept.data(), one.data(), one_len), 0);
                EXPECT_EQ(zr2, zr1);

                Bytes back(n);
                uint32_t blen = sn;
                ASSERT_EQ(cpr_zstream_uncompress(zs, back.data(), &blen, kept.data(), kept_len),
                          CPR_OK);
                EXPECT_EQ(blen, sn);
                EXPECT_EQ(back, src);

                if (n >= 17) {
                    Bytes small(8);
                    uint32_t a = 8, b = 8;
                    int32_t za = 0, zb = 0;
                    EXPECT_EQ(cpr_zstream_compress(zs, small.data(), &a, src.data(), sn, &za),
                              cpr_compress(small.data(), &b, src.data(), sn, &zb));
                    EXPECT_EQ(za, zb);
                    Bytes shorter(n - 1);
                    a = sn - 1;
                    EXPECT_EQ(cpr_zstream_uncompress(zs, shorter.data(), &a, kept.data(), kept_len),
                              CPR_FAIL);
                    Bytes bad(kept.begin(), kept.begin() + kept_len);
                    bad[bad.size() / 2] ^= 0x5A;
                    bad[2] ^= 0xFF;
                    uint32_t c1 = sn, c2 = sn;
                    EXPECT_EQ(cpr_zstream_uncompress(zs, back.data(), &c1, bad.data(),
                                                     static_cast<uint32_t>(bad.size())),
                              cpr_uncompress(back.data(), &c2, bad.data(),
                                             static_cast<uint32_t>(bad.size())));
                    uint32_t e1 = 0, e2 = 0;
                    EXPECT_EQ(cpr_zstream_uncompress(zs, nullptr, &e1, kept.data(), kept_len),
                              cpr_uncompress(nullptr, &e2, kept.data(), kept_len));
                } else {
                    uint32_t e1 = 0, e2 = 0;
                    EXPECT_EQ(cpr_zstream_uncompress(zs, nullptr, &e1, kept.data(), kept_len),
                              cpr_uncompress(nullptr, &e2, kept.data(), kept_len));
                    EXPECT_EQ(e1, e2);
                }
            }
        }
    }
    cpr_dll_deinit();
    uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[64];
    uint32_t len = sizeof(dst);
    EXPECT_EQ(cpr_zstream_compress(zs, dst, &len, src, sizeof(src), nullptr), CPR_NOT_LOADED);
    EXPECT_EQ(cpr_zstream_uncompress(zs, dst, &len, src, sizeof(src)), CPR_NOT_LOADED);
    cpr_zstream_destroy(zs);
    cpr_zstream_destroy(nullptr);
}

}  // namespace
