// Asymmetric plug-in operations, the update step and the display variants, through
// the test plug-in (TP_ASYM 5004: public key 64 bytes, private 128; TP_UPDATE 5011).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "svc_test_util.h"
#include "xq/cyt.h"
#include "xq/err.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

constexpr cyt_cipher_id kAsym = 5004;
constexpr cyt_cipher_id kUpdate = 5011;
// A plain cipher of the same plug-in, used below as an id that is loaded but has neither
// asymmetric operations nor an update step.
constexpr cyt_cipher_id kXor = 5000;

// Standard output of the block, read back from a temporary file.
class StdoutCapture {
public:
    // Redirects the descriptor, not just the stream. Flushing first sends text that is still
    // buffered to the real output, so it does not end up in the capture.
    StdoutCapture()
    {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        file_ = tmpfile();
        dup2(fileno(file_), STDOUT_FILENO);
    }
    // Ends the capture and returns its text. It may be called once only, because it closes both
    // the saved descriptor and the file.
    std::string take()
    {
        // Must come before the descriptor is put back; text still in the buffer would otherwise
        // reach the real output and be missing here.
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        // Tells the destructor that the output is already restored.
        saved_ = -1;
        std::string out;
        // The file shares its position with the redirected descriptor and therefore stands at the
        // end of what was written.
        rewind(file_);
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, file_)) > 0) {
            out.append(buf, n);
        }
        fclose(file_);
        file_ = nullptr;
        return out;
    }
    ~StdoutCapture()
    {
        // Restores the output if the block is left before take() was called.
        if (saved_ >= 0) {
            take();
        }
    }

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};

TEST(CytAsym, KeyPairEncryptSignVerify)
{
    Plugins plugins({1});
    uint8_t pub[64], priv[128];
    // Both lengths go in as the room available and come back as the sizes written.
    uint32_t pub_len = sizeof pub, priv_len = sizeof priv;
    ASSERT_EQ(cyt_asym_create_key_pair(kAsym, pub, &pub_len, priv, &priv_len), 0);
    EXPECT_EQ(pub_len, 64u);
    EXPECT_EQ(priv_len, 128u);
    EXPECT_EQ(cyt_asym_create_key_pair(kXor, pub, &pub_len, priv, &priv_len), -1);

    const Bytes data = pattern(40, 5);
    uint8_t enc[64], dec[64];
    int32_t n = cyt_asym_encrypt(nullptr, kAsym, pub, 64, data.data(), 40, enc, sizeof enc);
    ASSERT_EQ(n, 40);
    // The private key's length is not the public one's: refused for encryption,
    // taken for decryption.
    EXPECT_EQ(cyt_asym_encrypt(nullptr, kAsym, priv, 128, data.data(), 40, enc, sizeof enc), -1);
    EXPECT_EQ(cyt_asym_decrypt(nullptr, kAsym, priv, 128, enc, 40, dec, sizeof dec), 40);
    EXPECT_EQ(cyt_asym_decrypt(nullptr, kAsym, pub, 64, enc, 40, dec, sizeof dec), -1);
    // A capacity below the output is the plug-in's refusal.
    EXPECT_EQ(cyt_asym_encrypt(nullptr, kAsym, pub, 64, data.data(), 40, enc, 10), -1);

    uint8_t sig[64];
    int32_t s = cyt_asym_sign(nullptr, kAsym, priv, 128, data.data(), 40, sig, sizeof sig);
    ASSERT_EQ(s, 32);
    EXPECT_EQ(cyt_asym_verify(nullptr, kAsym, pub, 64, data.data(), 40, sig, 32), 1);
    // One changed bit makes verification return 0, a mismatch. -1 is kept for a call that is
    // refused, such as one with the wrong key below.
    sig[3] ^= 1;
    EXPECT_EQ(cyt_asym_verify(nullptr, kAsym, pub, 64, data.data(), 40, sig, 32), 0);
    EXPECT_EQ(cyt_asym_sign(nullptr, kAsym, pub, 64, data.data(), 40, sig, sizeof sig), -1);
    EXPECT_EQ(cyt_asym_verify(nullptr, kAsym, priv, 128, data.data(), 40, sig, 32), -1);
    // The signature has 32 bytes, so room for 8 is refused.
    EXPECT_EQ(cyt_asym_sign(nullptr, kAsym, priv, 128, data.data(), 40, sig, 8), -1);

    // Ids that are not asymmetric plug-in rows.
    for (cyt_cipher_id id : {2304u, 260u, 4999u, kXor, 9999u}) {
        // Each id must be refused by all four operations, with keys and buffers that would do for
        // kAsym.
        SCOPED_TRACE(id);
        EXPECT_EQ(cyt_asym_encrypt(nullptr, id, pub, 64, data.data(), 40, enc, sizeof enc), -1);
        EXPECT_EQ(cyt_asym_decrypt(nullptr, id, priv, 128, enc, 40, dec, sizeof dec), -1);
        EXPECT_EQ(cyt_asym_sign(nullptr, id, priv, 128, data.data(), 40, sig, sizeof sig), -1);
        EXPECT_EQ(cyt_asym_verify(nullptr, id, pub, 64, data.data(), 40, sig, 32), -1);
    }
}

// No Plugins object lives here, so ids that work in the other tests must be unknown.
TEST(CytAsym, NothingWithoutLoadedPlugins)
{
    ensure_loaded();
    uint8_t pub[64] = {0}, out[64];
    uint32_t pl = 64, ql = 128;
    uint8_t priv[128];
    EXPECT_EQ(cyt_asym_create_key_pair(kAsym, pub, &pl, priv, &ql), -1);
    EXPECT_EQ(cyt_asym_encrypt(nullptr, kAsym, pub, 64, pub, 8, out, sizeof out), -1);
    EXPECT_EQ(cyt_do_update(nullptr, kUpdate, pub, 16, pub, 16, pub, 8, out), -1);
}

TEST(CytAsym, UpdateStep)
{
    Plugins plugins({1});
    const Bytes k1 = pattern(16, 1), k2 = pattern(16, 9);
    struct Case {
        cyt_cipher_id id;
        // The first data byte picks the outcome in the plug-in: 3 gives 0, 4 gives 1 and 5 gives
        // -1. The remaining cases fail for another reason: a second key of 8 bytes, or an id
        // without an update step.
        uint8_t first;
        uint32_t key2_len;
        int32_t want;
    } cases[] = {
        {kUpdate, 3, 16, 0}, {kUpdate, 4, 16, 1}, {kUpdate, 5, 16, -1},
        {kUpdate, 3, 8, -1}, {kXor, 3, 16, -1},   {260, 3, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.first));
        uint8_t data[8] = {c.first, 1, 2, 3, 4, 5, 6, 7};
        uint8_t out[8] = {0};
        EXPECT_EQ(cyt_do_update(nullptr, c.id, k1.data(), 16, k2.data(), c.key2_len, data, 8, out),
                  c.want);
        if (c.want >= 0) {
            // Both results from 0 up come with output. The step takes off the first key and puts
            // on the second, which for XOR means applying both; data[1] is 1.
            EXPECT_EQ(out[1], static_cast<uint8_t>(1 ^ k1[1] ^ k2[1]));
        }
    }
}

TEST(CytAsym, DisplayVariantsShowNoPlainText)
{
    Plugins plugins({1});
    // Printing is switched on, so an empty capture below means that the call printed nothing, not
    // that printing was off.
    aq_print_set_enable(1);
    const Bytes key = pattern(32, 4);
    const uint8_t plain[3] = {0x0A, 0x0B, 0x0C};
    uint8_t out[64];
    std::string shown;
    int32_t n;
    {
        StdoutCapture cap;
        n = cyt_do_encrypt_for_eval(nullptr, kXor, key.data(), 16, plain, 3, out, sizeof out);
        // Read back inside the block, before the assertions, so that a failure message goes to the
        // real output.
        shown = cap.take();
    }
    ASSERT_GE(n, 0);
    std::string hex;
    for (int32_t i = 0; i < n; i++) {
        char b[3];
        snprintf(b, sizeof b, "%02X", out[i]);
        hex += b;
    }
    // For the plain text only the length is shown; for the cipher text the length and the bytes in
    // upper-case hex.
    EXPECT_EQ(shown, "plain text: length: 3\ncipher text: length: " + std::to_string(n) +
                         ", data: " + hex + "\n");
    EXPECT_EQ(shown.find("0A0B0C"), std::string::npos);

    // A failed encryption prints nothing.
    {
        StdoutCapture cap;
        EXPECT_LT(cyt_do_encrypt_for_eval(nullptr, 9999, key.data(), 16, plain, 3, out, 64), 0);
        EXPECT_EQ(cap.take(), "");
    }
    // A plain digest prints nothing; a keyed digest its input length and result.
    const Bytes data = pattern(20, 2);
    uint8_t d1[64], d2[64];
    {
        StdoutCapture cap;
        // The last argument asks for the display variant. Without a key it must neither print nor
        // change the digest, which the call with 0 confirms.
        int32_t a = cyt_hash_gen_digest_ex2(2304, nullptr, 0, data.data(), 20, d1, 64, 1);
        int32_t b = cyt_hash_gen_digest_ex2(2304, nullptr, 0, data.data(), 20, d2, 64, 0);
        EXPECT_EQ(a, 32);
        EXPECT_EQ(b, 32);
        EXPECT_EQ(memcmp(d1, d2, 32), 0);
        EXPECT_EQ(cap.take(), "");
    }
    {
        StdoutCapture cap;
        int32_t a = cyt_hash_gen_digest_ex2(5002, key.data(), 16, data.data(), 20, d1, 64, 1);
        std::string text = cap.take();
        ASSERT_EQ(a, 32);
        // rfind with position 0 matches only at the start, so this is a prefix test; the digest
        // bytes that follow are not spelled out.
        EXPECT_EQ(text.rfind("HMAC plain text: length: 20\nHMAC : length: 32, data: ", 0), 0u)
            << text;
        EXPECT_EQ(cyt_hash_gen_digest_ex2(5002, key.data(), 16, data.data(), 20, d2, 64, 0), 32);
        EXPECT_EQ(memcmp(d1, d2, 32), 0);
    }
    // A cipher id and an unknown id are both refused as digests.
    EXPECT_EQ(cyt_hash_gen_digest_ex_for_eval(kXor, nullptr, 0, data.data(), 20, d1, 64), -1);
    EXPECT_EQ(cyt_hash_gen_digest_ex_for_eval(9999, nullptr, 0, data.data(), 20, d1, 64), -1);
}

}  // namespace
