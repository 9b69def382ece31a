// Digests by id in both modes, incremental use, the checks, and plug-in digests.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "svc_test_util.h"
#include "xq/cyt.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

// Hashes the message "abc" and longer data by cipher id and compares the results with known
// values, one-shot against incremental, and generation against checking. The parameterised suite
// runs each of its tests once per mode, with a ModeGuard setting the mode first; the plug-in test
// stands apart and registers its own rows through Plugins. Generating calls return the digest
// length on success and 0 or -1 on failure, while checking calls return 1 or 0.
const uint8_t kAbc[] = {'a', 'b', 'c'};

struct DigestCase {
    cyt_cipher_id id;
    const char* hex_abc;
    bool legacy;  // available in legacy mode
};

// The expected length is not stored but follows from the hex text: the 32 digits of 4352 mean 16
// bytes. The longest, 2560, has 128 digits, which is why the output buffers hold 64 bytes.
const DigestCase kDigests[] = {
    {4352, "900150983cd24fb0d6963f7d28e17f72", true},
    {4608, "a9993e364706816aba3e25717850c26c9cd0d89d", true},
    {2176, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7", true},
    {2304, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
    {2432,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c8"
     "25a7",
     true},
    {2560,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f",
     true},
    {2688, "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0", false},
};

class CytDigest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { ensure_loaded(); }
};

TEST_P(CytDigest, KnownValuesAndShortCapacity)
{
    ModeGuard mode(GetParam());
    const bool evp = GetParam() == CYT_ENC_EVP;
    for (const DigestCase& c : kDigests) {
        SCOPED_TRACE(c.id);
        Bytes want = hex(c.hex_abc);
        uint8_t out[64];
        int32_t rc = cyt_hash_gen_digest(c.id, kAbc, 3, out, sizeof(out));
        // An id without a legacy implementation must be refused with -1, and the remaining checks
        // would have no digest to work on.
        if (!evp && !c.legacy) {
            EXPECT_EQ(rc, -1);
            continue;
        }
        // This has to be an ASSERT: a negative rc would make the range out to out + rc below
        // invalid.
        ASSERT_EQ(rc, static_cast<int32_t>(want.size()));
        EXPECT_EQ(Bytes(out, out + rc), want);
        EXPECT_EQ(cyt_get_hash_size(c.id), want.size());
        // One byte short: legacy finals refuse with 0, EVP ones with -1.
        EXPECT_EQ(cyt_hash_gen_digest(c.id, kAbc, 3, out, static_cast<uint32_t>(want.size() - 1)),
                  evp ? -1 : 0);
        EXPECT_EQ(
            cyt_hash_check_digest(c.id, kAbc, 3, want.data(), static_cast<uint32_t>(want.size())),
            1);
        // Never a partial match, nor one on a wider expectation.
        EXPECT_EQ(cyt_hash_check_digest(c.id, kAbc, 3, want.data(),
                                        static_cast<uint32_t>(want.size() - 4)),
                  0);
        // The first bytes match the real digest and just one zero byte is added, so a comparison
        // that ignored the extra length would wrongly accept it.
        Bytes wider = want;
        wider.push_back(0);
        EXPECT_EQ(
            cyt_hash_check_digest(c.id, kAbc, 3, wider.data(), static_cast<uint32_t>(wider.size())),
            0);
        Bytes wrong = want;
        // Flipping a bit in the last byte catches a comparison that stops early.
        wrong.back() ^= 1;
        EXPECT_EQ(
            cyt_hash_check_digest(c.id, kAbc, 3, wrong.data(), static_cast<uint32_t>(wrong.size())),
            0);
    }
}

TEST_P(CytDigest, IncrementalEqualsOneShot)
{
    ModeGuard mode(GetParam());
    Bytes data = pattern(1000, 3);
    // 2688 is left out because it does not exist in legacy mode, and this list runs in both.
    for (cyt_cipher_id id : {4352u, 4608u, 2176u, 2304u, 2432u, 2560u}) {
        SCOPED_TRACE(id);
        uint8_t whole[64];
        int32_t n = cyt_hash_gen_digest(id, data.data(), 1000, whole, sizeof(whole));
        // Guards the cast to size_t in the memcmp below, where -1 would turn into a huge length.
        ASSERT_GT(n, 0);
        alignas(16) uint8_t area[CYT_HASH_CTX_SIZE];
        // Init receives the address of ctx and may therefore change the pointer. Later calls must
        // go through ctx, not area.
        void* ctx = area;
        ASSERT_EQ(cyt_hash_init(id, &ctx), 1);
        // The pieces are 1 + 0 + 999 = 1000 bytes. The single byte shifts the rest off the block
        // boundaries, and the empty update must leave the state as it was.
        cyt_hash_update(id, ctx, data.data(), 1);
        cyt_hash_update(id, ctx, data.data() + 1, 0);
        cyt_hash_update(id, ctx, data.data() + 1, 999);
        uint8_t parts[64];
        EXPECT_EQ(cyt_hash_final(id, ctx, parts, sizeof(parts)), n);
        cyt_cleanup(id, ctx);
        EXPECT_EQ(memcmp(whole, parts, static_cast<size_t>(n)), 0);
    }
}

TEST_P(CytDigest, NonDigestIdsAreRefused)
{
    ModeGuard mode(GetParam());
    uint8_t out[64];
    // Three cipher ids and two ids that name no digest.
    for (cyt_cipher_id id : {513u, 129u, 4096u, 0u, 3000u}) {
        EXPECT_EQ(cyt_hash_gen_digest(id, kAbc, 3, out, sizeof(out)), -1) << id;
    }
    void* none = nullptr;
    EXPECT_EQ(cyt_hash_init(2304, nullptr), 0);
    // A legacy context needs the caller's work area.
    if (GetParam() == CYT_ENC_LEGACY) {
        EXPECT_EQ(cyt_hash_init(2304, &none), 0);
    }
    // A missing context makes final return 0, unlike the -1 of the one-shot calls.
    EXPECT_EQ(cyt_hash_final(2304, nullptr, out, sizeof(out)), 0);
    // Plug-in ids without plug-ins.
    EXPECT_EQ(cyt_hash_gen_digest(5001, kAbc, 3, out, sizeof(out)), -1);
    EXPECT_EQ(cyt_hash_mac_gen_digest(5002, kAbc, 3, kAbc, 3, out, sizeof(out)), -1);
    EXPECT_EQ(cyt_hash_gen_digest_ex(4096, kAbc, 3, kAbc, 3, out, sizeof(out)), -1);
}

// The generator gives the runs readable suffixes; names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Modes, CytDigest, ::testing::Values(CYT_ENC_EVP, CYT_ENC_LEGACY),
                         [](const auto& param_info) {
                             return param_info.param == CYT_ENC_EVP ? std::string("Evp")
                                                                    : std::string("Legacy");
                         });

TEST(CytDigestPlugin, PluginDigestsAndKeyedDigests)
{
    Plugins plugins{1, 2};
    uint8_t a[64];
    uint8_t b[64];
    int32_t n = cyt_hash_gen_digest(5001, kAbc, 3, a, sizeof(a));
    ASSERT_EQ(n, 32);
    EXPECT_EQ(cyt_hash_check_digest(5001, kAbc, 3, a, 32), 1);
    // The key is ignored for a plain digest.
    EXPECT_EQ(cyt_hash_gen_digest_ex(5001, kAbc, 2, kAbc, 3, b, sizeof(b)), 32);
    EXPECT_EQ(memcmp(a, b, 32), 0);

    // The keys differ in the last byte alone, so the digests can differ only if the whole key is
    // used.
    const uint8_t key1[] = {1, 2, 3};
    const uint8_t key2[] = {1, 2, 4};
    ASSERT_EQ(cyt_hash_mac_gen_digest(5002, key1, 3, kAbc, 3, a, sizeof(a)), 32);
    ASSERT_EQ(cyt_hash_gen_digest_ex(5002, key2, 3, kAbc, 3, b, sizeof(b)), 32);
    EXPECT_NE(memcmp(a, b, 32), 0);
    // The digest in a came from cyt_hash_mac_gen_digest, so this also shows that both keyed entry
    // points agree.
    EXPECT_EQ(cyt_hash_check_digest_ex(5002, key1, 3, kAbc, 3, a, 32), 1);
    EXPECT_EQ(cyt_hash_check_digest_ex(5002, key2, 3, kAbc, 3, a, 32), 0);
    // A negative final (small capacity) is a failure.
    EXPECT_EQ(cyt_hash_mac_gen_digest(5002, key1, 3, kAbc, 3, a, 16), -1);
    // A keyed digest whose plug-in lacks the keyed entry points.
    EXPECT_EQ(cyt_hash_gen_digest_ex(5101, key1, 3, kAbc, 3, a, sizeof(a)), -1);
    // A cipher row is no digest.
    EXPECT_EQ(cyt_hash_gen_digest_ex(5000, key1, 3, kAbc, 3, a, sizeof(a)), -1);
    EXPECT_EQ(cyt_hash_gen_digest(5000, kAbc, 3, a, sizeof(a)), -1);
    // A keyed digest through the plain door has no plain init.
    EXPECT_EQ(cyt_hash_gen_digest(5002, kAbc, 3, a, sizeof(a)), -1);
}

}  // namespace
