// Block-cipher modes and the low-level passes in both modes.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "cyt_test_util.h"
#include "xq/cyt.h"

using namespace cyt_test;

namespace {

const size_t kLengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 100};

class CytMode : public ::testing::Test {
protected:
    void SetUp() override { ensure_loaded(); }
};

// Encrypts in with id under key and iv in the current mode; empty on failure.
bool
encrypt(cyt_cipher_id id, const Bytes& key, const Bytes& in, const uint8_t* iv, Bytes* out)
{
    cyt_key_set ks;
    if (!make_key_set(id, key, CYT_DIR_ENCRYPT, &ks, 1)) {
        return false;
    }
    out->assign(in.size() + 16, 0xA5);
    uint32_t len = static_cast<uint32_t>(out->size());
    if (cyt_encrypt_low(id, in.data(), static_cast<uint32_t>(in.size()), out->data(), &len, &ks,
                        iv) != 1) {
        return false;
    }
    out->resize(len);
    return true;
}

bool
decrypt(cyt_cipher_id id, const Bytes& key, const Bytes& in, const uint8_t* iv, Bytes* out)
{
    cyt_key_set ks;
    if (!make_key_set(id, key, CYT_DIR_DECRYPT, &ks, 1)) {
        return false;
    }
    out->assign(in.size() + 16, 0xA5);
    uint32_t len = static_cast<uint32_t>(out->size());
    if (cyt_decrypt_low(id, in.data(), static_cast<uint32_t>(in.size()), out->data(), &len, &ks,
                        iv) != 1) {
        return false;
    }
    out->resize(len);
    return true;
}

uint32_t
expected_len(const cyt_cipher& row, size_t n)
{
    if (row.extend_size != 0) {
        return static_cast<uint32_t>(n + row.blk_size - n % row.blk_size);
    }
    return static_cast<uint32_t>(n);
}

bool
length_allowed(const cyt_cipher& row, size_t n)
{
    uint32_t mode = row.work_mode;
    return !(mode == CYT_MODE_ECB_NOPAD || mode == CYT_MODE_CBC_NOPAD) || n % row.blk_size == 0;
}

void
round_trip_all(int32_t mode)
{
    ModeGuard guard(mode);
    const Bytes key = pattern(32, 11);
    const Bytes iv = pattern(16, 200);
    for (cyt_cipher_id id : cipher_ids()) {
        const cyt_cipher* row = cyt_find_cipher_by_id(id);
        const uint32_t m = cyt_mode_part(id);
        bool runs = row != nullptr &&
                    !(mode == CYT_ENC_LEGACY && (m == CYT_MODE_CFB1 || m == CYT_MODE_CFB8));
        for (size_t n : kLengths) {
            SCOPED_TRACE(testing::Message() << "id " << id << " len " << n);
            const Bytes plain = pattern(n, static_cast<uint8_t>(id));
            Bytes cipher;
            Bytes back;
            if (!runs) {
                cyt_key_set ks;
                memset(&ks, 0, sizeof(ks));
                uint8_t out[64];
                uint32_t len = sizeof(out);
                EXPECT_EQ(cyt_encrypt_low(id, plain.data(), static_cast<uint32_t>(n), out, &len,
                                          &ks, iv.data()),
                          0);
                continue;
            }
            bool ok = encrypt(id, key, plain, iv.data(), &cipher);
            if (!length_allowed(*row, n)) {
                EXPECT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok);
            EXPECT_EQ(cipher.size(), expected_len(*row, n));
            if (n >= 8) {
                EXPECT_NE(Bytes(cipher.begin(), cipher.begin() + n), plain);
            }
            ASSERT_TRUE(decrypt(id, key, cipher, iv.data(), &back));
            EXPECT_EQ(back, plain);
        }
    }
}

TEST_F(CytMode, EveryCipherRoundTripsInEvpMode)
{
    round_trip_all(CYT_ENC_EVP);
}

TEST_F(CytMode, EveryCipherRoundTripsInLegacyMode)
{
    round_trip_all(CYT_ENC_LEGACY);
}

TEST_F(CytMode, LegacyAndEvpGiveTheSameBytes)
{
    const Bytes key = pattern(32, 77);
    const Bytes iv = pattern(16, 9);
    int compared = 0;
    for (cyt_cipher_id id : cipher_ids()) {
        const uint32_t algo = cyt_algo_part(id);
        const uint32_t m = cyt_mode_part(id);
        if (!cyt_cipher_is_evp(id) || algo == CYT_ALGO_SM4 || m == CYT_MODE_CFB1 ||
            m == CYT_MODE_CFB8) {
            continue;
        }
        for (size_t n : {16u, 48u, 53u}) {
            SCOPED_TRACE(testing::Message() << "id " << id << " len " << n);
            const Bytes plain = pattern(n, 3);
            Bytes evp, legacy, evp_default, legacy_default;
            bool ok_evp, ok_legacy;
            {
                ModeGuard g(CYT_ENC_EVP);
                ok_evp = encrypt(id, key, plain, iv.data(), &evp);
                encrypt(id, key, plain, nullptr, &evp_default);
            }
            {
                ModeGuard g(CYT_ENC_LEGACY);
                ok_legacy = encrypt(id, key, plain, iv.data(), &legacy);
                encrypt(id, key, plain, nullptr, &legacy_default);
            }
            EXPECT_EQ(ok_evp, ok_legacy);
            if (ok_evp) {
                EXPECT_EQ(evp, legacy);
                EXPECT_EQ(evp_default, legacy_default);
                compared++;
                // Written in one mode, read in the other.
                Bytes back;
                ModeGuard g(CYT_ENC_LEGACY);
                ASSERT_TRUE(decrypt(id, key, evp, iv.data(), &back));
                EXPECT_EQ(back, plain);
            }
        }
    }
    EXPECT_GT(compared, 60);
}

struct KnownAnswer {
    cyt_cipher_id id;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};
// FIPS-197 appendix C, SP 800-38A F.2.1 / F.3.13 / F.4.1, the classic DES example,
// and RC4 with the key "Key".
const KnownAnswer kKnownAnswers[] = {
    {544, "000102030405060708090a0b0c0d0e0f", "", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {1056, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {2080, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {528, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
    {516, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"},
    {520, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"},
    {160, "133457799bbcdff1", "", "0123456789abcdef", "85e813540f0ab405"},
    {4096, "4b6579", "", "506c61696e74657874", "bbf316e8d940af0ad3"},
};

TEST_F(CytMode, KnownAnswersInBothModes)
{
    for (int32_t mode : {CYT_ENC_EVP, CYT_ENC_LEGACY}) {
        ModeGuard g(mode);
        for (const KnownAnswer& c : kKnownAnswers) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " id " << c.id);
            Bytes iv = hex(c.iv);
            Bytes out;
            ASSERT_TRUE(
                encrypt(c.id, hex(c.key), hex(c.plain), iv.empty() ? nullptr : iv.data(), &out));
            EXPECT_EQ(out, hex(c.cipher));
            Bytes back;
            ASSERT_TRUE(decrypt(c.id, hex(c.key), out, iv.empty() ? nullptr : iv.data(), &back));
            EXPECT_EQ(back, hex(c.plain));
        }
    }
}

TEST_F(CytMode, PaddingAddedAsPkcs7)
{
    const Bytes key = pattern(16, 1);
    for (int32_t mode : {CYT_ENC_EVP, CYT_ENC_LEGACY}) {
        ModeGuard g(mode);
        for (size_t n : {15u, 16u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " len " << n);
            Bytes cipher, raw;
            ASSERT_TRUE(encrypt(513, key, pattern(n, 0), nullptr, &cipher));
            ASSERT_EQ(cipher.size(), n == 16 ? 32u : 16u);
            ASSERT_TRUE(decrypt(544, key, cipher, nullptr, &raw));  // ECB without padding
            uint8_t pad = n == 16 ? 16 : 1;
            EXPECT_EQ(Bytes(raw.end() - pad, raw.end()), Bytes(pad, pad));
        }
    }
}

// Decrypting a padded id where the last block ends in the given bytes.
bool
decrypt_with_tail(int32_t mode, cyt_cipher_id padded, cyt_cipher_id nopad, const Bytes& tail,
                  Bytes* out)
{
    ModeGuard g(mode);
    const Bytes key = pattern(16, 4);
    Bytes plain = pattern(32 - tail.size(), 50);
    plain.insert(plain.end(), tail.begin(), tail.end());
    Bytes cipher;
    EXPECT_TRUE(encrypt(nopad, key, plain, nullptr, &cipher));
    return decrypt(padded, key, cipher, nullptr, out);
}

TEST_F(CytMode, PaddingCheckedInFullInBothModes)
{
    struct TailCase {
        Bytes tail;
        bool ok;
        size_t plain_len;
    };
    const TailCase cases[] = {
        {{3, 3, 3}, true, 29},     {{9, 9, 3}, false, 0},  // only the last byte would say 3
        {{0}, false, 0},           {{17}, false, 0},  // beyond the block
        {{40}, false, 0},  // beyond the whole text
        {Bytes(16, 16), true, 16},
    };
    for (int32_t mode : {CYT_ENC_EVP, CYT_ENC_LEGACY}) {
        for (auto ids : {std::pair<cyt_cipher_id, cyt_cipher_id>{514, 528}, {513, 544}}) {
            for (const TailCase& c : cases) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " id " << ids.first
                                                << " tail " << int(c.tail.back()));
                Bytes out;
                EXPECT_EQ(decrypt_with_tail(mode, ids.first, ids.second, c.tail, &out), c.ok);
                if (c.ok) {
                    EXPECT_EQ(out.size(), c.plain_len);
                }
            }
        }
    }
}

TEST_F(CytMode, BadLengthsAndCapacities)
{
    const Bytes key = pattern(32, 2);
    for (int32_t mode : {CYT_ENC_EVP, CYT_ENC_LEGACY}) {
        ModeGuard g(mode);
        for (cyt_cipher_id id : {2050u, 2049u, 2064u, 2080u, 258u, 130u, 160u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " id " << id);
            const cyt_cipher* row = cyt_find_cipher_by_id(id);
            ASSERT_NE(row, nullptr);
            cyt_key_set enc, dec;
            ASSERT_TRUE(make_key_set(id, key, CYT_DIR_ENCRYPT, &enc));
            ASSERT_TRUE(make_key_set(id, key, CYT_DIR_DECRYPT, &dec));
            const Bytes in = pattern(40, 1);
            const uint32_t b = row->blk_size;
            Bytes out(64, 0x5A);
            const bool padded = row->extend_size != 0;
            // Capacity one byte short of what the pass writes.
            uint32_t n_in = padded ? 40 : 40 - 40 % b;
            uint32_t need = padded ? 48 : n_in;
            uint32_t len = need - 1;
            EXPECT_EQ(cyt_encrypt_low(id, in.data(), n_in, out.data(), &len, &enc, nullptr), 0);
            EXPECT_EQ(out, Bytes(64, 0x5A));
            len = need;
            EXPECT_EQ(cyt_encrypt_low(id, in.data(), n_in, out.data(), &len, &enc, nullptr), 1);
            if (padded) {
                // Decrypting nothing fails; so does a length off the block.
                len = 64;
                EXPECT_EQ(cyt_decrypt_low(id, in.data(), 0, out.data(), &len, &dec, nullptr), 0);
                len = 64;
                EXPECT_EQ(cyt_decrypt_low(id, out.data(), 47, out.data(), &len, &dec, nullptr), 0);
            } else {
                len = 64;
                EXPECT_EQ(cyt_encrypt_low(id, in.data(), b + 1, out.data(), &len, &enc, nullptr),
                          0);
                len = 64;
                EXPECT_EQ(cyt_decrypt_low(id, in.data(), b - 1, out.data(), &len, &dec, nullptr),
                          0);
                len = 64;
                EXPECT_EQ(cyt_encrypt_low(id, in.data(), 0, out.data(), &len, &enc, nullptr), 1);
                EXPECT_EQ(len, 0u);
                len = 64;
                EXPECT_EQ(cyt_decrypt_low(id, in.data(), 0, out.data(), &len, &dec, nullptr), 1);
                EXPECT_EQ(len, 0u);
            }
            len = 64;
            EXPECT_EQ(cyt_encrypt_low(id, in.data(), 16, out.data(), &len, nullptr, nullptr), 0);
        }
    }
}

TEST_F(CytMode, Rc4NeedsRoomAndAdvancesItsState)
{
    const Bytes key = hex("4b6579");
    cyt_key_set ks;
    ASSERT_TRUE(make_key_set(4096, key, CYT_DIR_ENCRYPT, &ks, 1));
    const cyt_key_set start = ks;
    const Bytes plain = hex("506c61696e74657874");
    Bytes out(9, 0x77);
    uint32_t len = 8;
    EXPECT_EQ(cyt_encrypt_low(4096, plain.data(), 9, out.data(), &len, &ks, nullptr), 0);
    EXPECT_EQ(out, Bytes(9, 0x77));
    EXPECT_EQ(memcmp(&ks, &start, sizeof(ks)), 0);
    len = 9;
    ASSERT_EQ(cyt_encrypt_low(4096, plain.data(), 4, out.data(), &len, &ks, nullptr), 1);
    EXPECT_EQ(len, 4u);
    len = 5;
    ASSERT_EQ(cyt_encrypt_low(4096, plain.data() + 4, 5, out.data() + 4, &len, &ks, nullptr), 1);
    EXPECT_EQ(out, hex("bbf316e8d940af0ad3"));  // one stream across the two calls
}

TEST_F(CytMode, FeedbackModesRestartFromTheIv)
{
    const Bytes key = pattern(32, 8);
    const Bytes iv = pattern(16, 1);
    for (int32_t mode : {CYT_ENC_EVP, CYT_ENC_LEGACY}) {
        ModeGuard g(mode);
        for (cyt_cipher_id id : {2052u, 2056u, 4868u, 264u, 132u, 136u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " id " << id);
            Bytes a, b, one, back;
            ASSERT_TRUE(encrypt(id, key, pattern(20, 3), iv.data(), &a));
            ASSERT_TRUE(encrypt(id, key, pattern(20, 3), iv.data(), &b));
            EXPECT_EQ(a, b);
            ASSERT_TRUE(encrypt(id, key, pattern(1, 3), iv.data(), &one));
            EXPECT_EQ(one.size(), 1u);
            EXPECT_EQ(one[0], a[0]);
            if (cyt_mode_part(id) == CYT_MODE_OFB) {
                // OFB decrypts by encrypting again.
                ASSERT_TRUE(encrypt(id, key, a, iv.data(), &back));
                EXPECT_EQ(back, pattern(20, 3));
            }
        }
    }
}

TEST_F(CytMode, DefaultIvAndInPlaceDecryption)
{
    const Bytes key = pattern(32, 6);
    ModeGuard g(CYT_ENC_LEGACY);
    Bytes with_null, with_default;
    ASSERT_TRUE(encrypt(2050, key, pattern(33, 0), nullptr, &with_null));
    ASSERT_TRUE(encrypt(2050, key, pattern(33, 0), cyt_get_global_default_iv(), &with_default));
    EXPECT_EQ(with_null, with_default);

    cyt_key_set dec;
    ASSERT_TRUE(make_key_set(2050, key, CYT_DIR_DECRYPT, &dec));
    Bytes buf = with_null;
    uint32_t len = static_cast<uint32_t>(buf.size());
    ASSERT_EQ(cyt_cbc_decrypt(CYT_ALGO_AES256, buf.data(), len, buf.data(), &len, &dec,
                              cyt_get_global_default_iv()),
              1);
    buf.resize(len);
    EXPECT_EQ(buf, pattern(33, 0));
}

TEST_F(CytMode, DefaultKeyAndIvSettings)
{
    const uint8_t* iv = cyt_get_global_default_iv();
    for (uint32_t i = 0; i < CYT_DEFAULT_IV_LEN; i++) {
        EXPECT_TRUE(iv[i] > 0x20 && iv[i] < 0x7F && !isalpha(iv[i])) << i;
    }
    uint8_t saved[CYT_DEFAULT_KEY_LEN];
    memcpy(saved, cyt_get_global_default_key(), sizeof(saved));
    uint8_t other[CYT_DEFAULT_KEY_LEN];
    memset(other, 0x42, sizeof(other));
    cyt_set_global_default_key(other);
    EXPECT_EQ(memcmp(cyt_get_global_default_key(), other, sizeof(other)), 0);
    cyt_set_global_default_key(saved);
}

}  // namespace
