// The encryption API: every built-in id in both modes, key and IV handling, the
// guarded output, cached key sets, the EVP forms, plug-in ciphers, and the sizes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "svc_test_util.h"
#include "xq/cyt.h"
#include "xq/dta_cyt.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

// One 64-byte key serves every cipher here: callers pass the length they want to offer, and a
// cipher with a smaller key size reads only the front of it.
const Bytes kKey = pattern(64, 11);

bool
nopad_id(const cyt_cipher& row)
{
    // The low byte of work_mode holds the mode. The two modes tested here add no padding, so their
    // input must be a whole number of blocks.
    uint32_t m = row.work_mode & 0xFF;
    return m == CYT_MODE_CBC_NOPAD || m == CYT_MODE_ECB_NOPAD;
}

// The parameter is the encryption mode, CYT_ENC_EVP or CYT_ENC_LEGACY. Each test hands it to a
// ModeGuard first, so every call below it runs in that mode.
class CytApi : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { ensure_loaded(); }
};

// Encrypts and decrypts six lengths with each built-in id. Where the id does not run in this mode,
// or the length does not fit an unpadded mode, the call must return -1 and leave the output as it
// was.
TEST_P(CytApi, EveryBuiltInIdRoundTrips)
{
    ModeGuard mode(GetParam());
    for (cyt_cipher_id id : cipher_ids()) {
        const cyt_cipher* row = cyt_find_cipher_by_id(id);
        // Legacy mode knows no SM4 row and runs no AES CFB1/CFB8.
        bool runs = row != nullptr &&
                    !(GetParam() == CYT_ENC_LEGACY &&
                      (cyt_mode_part(id) == CYT_MODE_CFB1 || cyt_mode_part(id) == CYT_MODE_CFB8));
        // The lengths sit around the 16-byte block: empty, one byte, one short of a block, exactly
        // one, one past two blocks, and four blocks.
        for (uint32_t n : {0u, 1u, 15u, 16u, 33u, 64u}) {
            SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(n));
            Bytes plain = pattern(n, static_cast<uint8_t>(id));
            // The 32 spare bytes leave room for a full block of padding, and the 0xEE fill shows
            // whether a refused call wrote anything.
            Bytes enc(n + 32, 0xEE);
            int32_t len = cyt_do_encrypt(nullptr, id, kKey.data(), 64, plain.data(), n, enc.data(),
                                         static_cast<uint32_t>(enc.size()));
            // With a 16-byte block an unpadded mode takes 0, 16 and 64 and refuses 1, 15 and 33.
            // The null test must come first, because nopad_id dereferences the row.
            bool fits = row == nullptr || !nopad_id(*row) || n % row->blk_size == 0;
            if (!runs || !fits) {
                EXPECT_EQ(len, -1);
                EXPECT_EQ(enc, Bytes(n + 32, 0xEE));
                continue;
            }
            // The size function must agree with the real output to the byte, since callers use it
            // to size their buffers.
            ASSERT_EQ(len, cyt_get_cipher_text_size(id, n));
            Bytes dec(n + 32);
            ASSERT_EQ(cyt_do_decrypt(nullptr, id, kKey.data(), 64, enc.data(),
                                     static_cast<uint32_t>(len), dec.data(),
                                     static_cast<uint32_t>(dec.size())),
                      static_cast<int32_t>(n));
            EXPECT_EQ(Bytes(dec.begin(), dec.begin() + n), plain);
        }
    }
}

// The ids have no cipher to run in this test: 2304 is a digest, and 5000 belongs to a plug-in that
// is not loaded here.
TEST_P(CytApi, UnknownIdsAndShortOutputsGiveMinusOneUntouched)
{
    ModeGuard mode(GetParam());
    Bytes plain = pattern(20, 1);
    for (cyt_cipher_id id : {67u, 2304u, 2051u, 0u, 9999u, 5000u}) {
        Bytes out(64, 0xEE);
        EXPECT_EQ(cyt_do_encrypt(nullptr, id, kKey.data(), 32, plain.data(), 20, out.data(), 64),
                  -1)
            << id;
        // The input is 16 bytes, a whole block, so the refusal comes from the id and not from the
        // length.
        EXPECT_EQ(cyt_do_decrypt(nullptr, id, kKey.data(), 32, plain.data(), 16, out.data(), 64),
                  -1)
            << id;
        EXPECT_EQ(out, Bytes(64, 0xEE)) << id;
    }
    // AES-256 CBC pads 20 bytes to 32: a capacity of 31 is refused.
    Bytes out(31, 0xEE);
    EXPECT_EQ(cyt_do_encrypt(nullptr, 2050, kKey.data(), 32, plain.data(), 20, out.data(), 31), -1);
    // RC4 refuses a capacity below the input.
    EXPECT_EQ(cyt_do_encrypt(nullptr, 4096, kKey.data(), 16, plain.data(), 20, out.data(), 19), -1);
    // Both refusals above share this buffer, so one check covers them.
    EXPECT_EQ(out, Bytes(31, 0xEE));
}

TEST_P(CytApi, BadPaddingIsRefused)
{
    ModeGuard mode(GetParam());
    // A final block that decrypts to a last byte of 0 is never valid padding.
    Bytes zeros(16, 0);
    Bytes enc(16);
    // 2080 encrypts without padding, so the block can be given any plain text; the padded id 2049
    // then decrypts it under the same key and finds bytes that are no padding.
    ASSERT_EQ(cyt_do_encrypt(nullptr, 2080, kKey.data(), 32, zeros.data(), 16, enc.data(), 16), 16);
    Bytes dec(16, 0xEE);
    EXPECT_EQ(cyt_do_decrypt(nullptr, 2049, kKey.data(), 32, enc.data(), 16, dec.data(), 16), -1);
    // The same for the CBC form, whose first block decrypts to zeros XOR the IV.
    Bytes cbc_in(16);
    const uint8_t* iv = cyt_get_global_default_iv();
    for (int i = 0; i < 16; i++) {
        // The plain block is the IV itself. CBC decryption gives the block back and XORs it with
        // the same IV, so all 16 bytes become 0 and the last one is again invalid as padding.
        cbc_in[i] = iv[i];
    }
    Bytes cbc_enc(16);
    ASSERT_EQ(cyt_do_encrypt(nullptr, 2080, kKey.data(), 32, cbc_in.data(), 16, cbc_enc.data(), 16),
              16);
    EXPECT_EQ(cyt_do_decrypt(nullptr, 2050, kKey.data(), 32, cbc_enc.data(), 16, dec.data(), 16),
              -1);
    // Both refused decryptions wrote to the same buffer argument, and neither may let the unpadded
    // block through.
    EXPECT_EQ(dec, Bytes(16, 0xEE));
    // Cipher text that is no whole number of blocks.
    EXPECT_EQ(cyt_do_decrypt(nullptr, 2049, kKey.data(), 32, enc.data(), 15, dec.data(), 16), -1);
}

TEST_P(CytApi, OnlyTheKeySizeOfTheKeyCounts)
{
    ModeGuard mode(GetParam());
    Bytes plain = pattern(40, 5);
    // Encrypts the same 40 bytes with the given key. With full set it goes through the _with_iv
    // form with a null IV, otherwise through the plain form.
    auto enc = [&](cyt_cipher_id id, const uint8_t* key, uint32_t key_len, bool full) {
        Bytes out(64);
        int32_t n =
            full ? cyt_do_encrypt_with_iv(nullptr, id, key, key_len, plain.data(), 40, out.data(),
                                          64, nullptr, 0)
                 : cyt_do_encrypt(nullptr, id, key, key_len, plain.data(), 40, out.data(), 64);
        EXPECT_GT(n, 0);
        // Cut to the returned length, so comparing two results compares both length and content. A
        // refused call gives an empty result instead of a huge size from -1.
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    };
    // 514 uses a 16-byte key: the other 48 bytes on offer must not change the result.
    EXPECT_EQ(enc(514, kKey.data(), 64, false), enc(514, kKey.data(), 16, false));
    // RC4: the plain form takes 16 bytes, the _with_iv form the whole key.
    EXPECT_EQ(enc(4096, kKey.data(), 64, false), enc(4096, kKey.data(), 16, false));
    EXPECT_NE(enc(4096, kKey.data(), 64, true), enc(4096, kKey.data(), 16, true));
    // A key beyond 256 bytes is cut to 256 on the legacy road.
    Bytes big = pattern(300, 9);
    // Bytes 256 to 299 of the key make no difference to the result, and this is expected in both
    // modes.
    EXPECT_EQ(enc(4096, big.data(), 300, true), enc(4096, big.data(), 256, true));
    // No key: the default key.
    if (GetParam() == CYT_ENC_LEGACY) {
        EXPECT_EQ(enc(2050, nullptr, 0, false), enc(2050, cyt_get_global_default_key(), 32, false));
    }
}

TEST_P(CytApi, IvForms)
{
    ModeGuard mode(GetParam());
    Bytes plain = pattern(48, 2);
    Bytes key = pattern(16, 4);
    Bytes iv40 = pattern(40, 6);
    Bytes a(64), b(64);
    // A null IV is the default IV, as in the plain form.
    ASSERT_EQ(cyt_do_encrypt_with_iv(nullptr, 514, key.data(), 16, plain.data(), 48, a.data(), 64,
                                     nullptr, 0),
              64);
    ASSERT_EQ(cyt_do_encrypt(nullptr, 514, key.data(), 16, plain.data(), 48, b.data(), 64), 64);
    EXPECT_EQ(a, b);
    // Only 32 bytes of a longer IV are read, and a shorter one is zero-filled.
    Bytes iv32(iv40.begin(), iv40.begin() + 32);
    ASSERT_EQ(cyt_do_encrypt_with_iv(nullptr, 516, key.data(), 16, plain.data(), 48, a.data(), 64,
                                     iv40.data(), 40),
              48);
    ASSERT_EQ(cyt_do_encrypt_with_iv(nullptr, 516, key.data(), 16, plain.data(), 48, b.data(), 64,
                                     iv32.data(), 32),
              48);
    // 516 adds no padding and writes 48 bytes; the last 16 bytes of both buffers are left over
    // from the 514 calls, so the comparison stops before them.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 48), Bytes(b.begin(), b.begin() + 48));
    Bytes dec(64);
    ASSERT_EQ(cyt_do_decrypt_with_iv(nullptr, 516, key.data(), 16, a.data(), 48, dec.data(), 64,
                                     iv40.data(), 40),
              48);
    EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 48), plain);
    // No plug-in is loaded in this test, so id 5000 is unknown to the _with_iv form too.
    EXPECT_EQ(cyt_do_encrypt_with_iv(nullptr, 5000, key.data(), 16, plain.data(), 48, a.data(), 64,
                                     nullptr, 0),
              -1);

    // _with_iv2: exact key size, a block of IV when the mode needs one.
    struct Iv2Case {
        cyt_cipher_id id;
        uint32_t key_len;
        uint32_t iv_len;
        // False means that encryption must return -1; true means that a full round trip must work.
        bool ok;
    } cases[] = {
        {514, 16, 16, true},  {514, 16, 8, false}, {514, 15, 16, false},
        {514, 32, 16, false}, {513, 16, 0, true},  {132, 8, 8, true},
        {132, 8, 7, false},   {4096, 16, 0, true}, {67, 16, 16, false},
    };
    // The refused cases are an IV of 8 or 7 bytes where the block has 16 or 8, a key of 15 or 32
    // bytes where 16 are needed, and the unknown id 67. The plain form accepts a key that is too
    // long; this one does not. 513 and 4096 pass without an IV because their modes use none.
    for (const Iv2Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A length of 0 goes with a null pointer, so the cases without an IV really hand over
        // none.
        const uint8_t* ivp = c.iv_len > 0 ? iv40.data() : nullptr;
        int32_t n = cyt_do_encrypt_with_iv2(nullptr, c.id, kKey.data(), c.key_len, plain.data(), 48,
                                            a.data(), 64, ivp, c.iv_len);
        if (!c.ok) {
            EXPECT_EQ(n, -1);
            continue;
        }
        ASSERT_GT(n, 0);
        EXPECT_EQ(cyt_do_decrypt_with_iv2(nullptr, c.id, kKey.data(), c.key_len, a.data(),
                                          static_cast<uint32_t>(n), dec.data(), 64, ivp, c.iv_len),
                  48);
        EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 48), plain);
    }
}

// With the check flag on, results, lengths and refusals must be the same as without it, and bytes
// beyond the result must stay untouched.
TEST_P(CytApi, GuardedOutputKeepsResultsExact)
{
    ModeGuard mode(GetParam());
    // The flag is a setting that outlasts the call, not an argument, so the test sets it back to 0
    // at its end for the tests that follow.
    cyt_set_check_flag(1);
    Bytes plain = pattern(32, 8);
    // The cipher text fills the capacity exactly.
    Bytes out(48 + 8, 0xEE);
    ASSERT_EQ(cyt_do_encrypt(nullptr, 2050, kKey.data(), 32, plain.data(), 32, out.data(), 48), 48);
    EXPECT_EQ(Bytes(out.begin() + 48, out.end()), Bytes(8, 0xEE));
    Bytes dec(48, 0xEE);
    // Decryption turns 48 bytes into 32 of text and 16 of padding. The padding must not show up in
    // dec, which is what the check on its last 16 bytes proves.
    ASSERT_EQ(cyt_do_decrypt(nullptr, 2050, kKey.data(), 32, out.data(), 48, dec.data(), 48), 32);
    EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 32), plain);
    // Only the result's bytes reach the caller.
    EXPECT_EQ(Bytes(dec.begin() + 32, dec.end()), Bytes(16, 0xEE));
    Bytes iv = pattern(16, 1);
    ASSERT_EQ(cyt_do_encrypt_with_iv2(nullptr, 2052, kKey.data(), 32, plain.data(), 32, out.data(),
                                      32, iv.data(), 16),
              32);
    // One byte less than the 48 needed is refused with the flag on as well.
    EXPECT_EQ(cyt_do_encrypt(nullptr, 2050, kKey.data(), 32, plain.data(), 32, out.data(), 47), -1);
    cyt_set_check_flag(0);
}

// Prepares key sets once, hangs them on a cache record and encrypts through the record. The
// results must equal those of the call that takes the key directly, for a block cipher, RC4 and an
// id with an 8-byte block.
TEST_P(CytApi, CachedKeySets)
{
    ModeGuard mode(GetParam());
    Bytes plain = pattern(30, 3);
    for (cyt_cipher_id id : {2050u, 4096u, 132u}) {
        SCOPED_TRACE(id);
        cyt_key_set enc_ks, dec_ks;
        ASSERT_EQ(cyt_encrypt_init(nullptr, id, kKey.data(), 32, &enc_ks, 0), 1);
        ASSERT_EQ(cyt_decrypt_init(nullptr, id, kKey.data(), 32, &dec_ks, 0), 1);
        cyt_cache_info info{};
        info.id = id;
        // The mode decides what clearing does: an 'M' record is wiped, while the 'N' record at the
        // end of the test keeps its key.
        info.mode = 'M';
        memcpy(info.key, kKey.data(), 32);
        info.key_len = 32;
        info.hash_id = -1;
        info.value = 77;
        // The record only points at the two key sets, which are locals of the loop body. It must
        // not be used after they go out of scope.
        info.enc_key_set = &enc_ks;
        info.dec_key_set = &dec_ks;
        // All three start zeroed, so they can be compared whole although the result may be shorter
        // than 48 bytes.
        Bytes direct(48), first(48), second(48);
        int32_t n =
            cyt_do_encrypt(nullptr, id, kKey.data(), 32, plain.data(), 30, direct.data(), 48);
        ASSERT_GT(n, 0);
        // Every value starts from the cached state (RC4 runs on a copy).
        ASSERT_EQ(cyt_do_encrypt_ex(&info, plain.data(), 30, first.data(), 48), n);
        // The second run is the real test for RC4, whose state advances as it encrypts: had the
        // first run moved the cached state, this result would differ from direct.
        ASSERT_EQ(cyt_do_encrypt_ex(&info, plain.data(), 30, second.data(), 48), n);
        EXPECT_EQ(first, direct);
        EXPECT_EQ(second, direct);
        Bytes dec(48);
        ASSERT_EQ(cyt_do_decrypt_ex(&info, first.data(), static_cast<uint32_t>(n), dec.data(), 48),
                  30);
        EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 30), plain);

        cyt_clear_cache_info(&info);
        EXPECT_EQ(info.enc_key_set, nullptr);
        EXPECT_EQ(info.dec_key_set, nullptr);
        EXPECT_EQ(info.value, 0u);
        EXPECT_EQ(info.key_len, 0u);
        EXPECT_EQ(info.key[0], 0);
        // A cleared record is refused instead of being run with an empty key.
        EXPECT_EQ(cyt_do_encrypt_ex(&info, plain.data(), 30, first.data(), 48), -1);
    }
    // A record of another mode keeps its key.
    cyt_cache_info own{};
    own.id = 2050;
    own.mode = 'N';
    own.key[0] = 9;
    own.key_len = 32;
    // The same call as above, on a record whose mode is 'N': key and length stay.
    cyt_clear_cache_info(&own);
    EXPECT_EQ(own.key_len, 32u);
    EXPECT_EQ(own.key[0], 9);
    // A null record gives -1 even when all the other arguments are null or zero as well.
    EXPECT_EQ(cyt_do_encrypt_ex(nullptr, nullptr, 0, nullptr, 0), -1);
}

// Runs every TEST_P above once for each mode. The generator gives the runs readable names, Evp and
// Legacy; test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, CytApi, ::testing::Values(CYT_ENC_EVP, CYT_ENC_LEGACY),
                         [](const auto& param_info) {
                             return param_info.param == CYT_ENC_EVP ? std::string("Evp")
                                                                    : std::string("Legacy");
                         });

// Compares the _evp calls with the general ones. There is no ModeGuard, so the general calls run
// in whatever mode is current.
TEST(CytApiEvp, OneContextFormsAgreeAndCheckCapacity)
{
    ensure_loaded();
    Bytes plain = pattern(20, 7);
    for (cyt_cipher_id id : {66u, 2050u, 2052u, 4866u, 2064u}) {
        SCOPED_TRACE(id);
        // 2064 does not pad and needs a whole block, so it gets 16 bytes; the others take 20,
        // which is no multiple of the block.
        uint32_t n = id == 2064u ? 16u : 20u;
        Bytes a(48), b(48);
        int32_t size = cyt_get_cipher_text_size(id, n);
        // The capacity is exactly the expected size: for 2050, 20 bytes pad to 32 and 32 is
        // passed.
        ASSERT_EQ(cyt_do_encrypt_evp(nullptr, id, kKey.data(), 64, plain.data(), n, a.data(),
                                     static_cast<uint32_t>(size)),
                  size);
        ASSERT_EQ(cyt_do_encrypt(nullptr, id, kKey.data(), 64, plain.data(), n, b.data(), 48),
                  size);
        EXPECT_EQ(a, b);
        Bytes dec(48);
        EXPECT_EQ(cyt_do_decrypt_evp(nullptr, id, kKey.data(), 64, a.data(),
                                     static_cast<uint32_t>(size), dec.data(),
                                     static_cast<uint32_t>(size)),
                  static_cast<int32_t>(n));
        EXPECT_EQ(Bytes(dec.begin(), dec.begin() + n), Bytes(plain.begin(), plain.begin() + n));
        // The capacity is consulted.
        EXPECT_EQ(cyt_do_encrypt_evp(nullptr, id, kKey.data(), 64, plain.data(), n, a.data(),
                                     static_cast<uint32_t>(size - 1)),
                  -1);
        // Decryption wants room for the whole cipher text, not just for the plain text: with 2050
        // a capacity of 31 is refused although only 20 bytes would come out.
        EXPECT_EQ(cyt_do_decrypt_evp(nullptr, id, kKey.data(), 64, a.data(),
                                     static_cast<uint32_t>(size), dec.data(),
                                     static_cast<uint32_t>(size - 1)),
                  -1);
    }
    Bytes out(32);
    EXPECT_EQ(cyt_do_encrypt_evp(nullptr, 2304, kKey.data(), 32, plain.data(), 20, out.data(), 32),
              -1);
    EXPECT_EQ(cyt_do_encrypt_evp(nullptr, 67, kKey.data(), 32, plain.data(), 20, out.data(), 32),
              -1);
}

// Runs the API on the ciphers of test plug-ins. These XOR the input with the key, and with the IV
// if they take one, so the expected bytes can be worked out here.
TEST(CytApiPlugin, PluginCiphers)
{
    Plugins plugins{1, 2};
    Bytes plain = pattern(24, 1);
    Bytes key = pattern(16, 2);
    Bytes out(32), dec(32);
    // The IV init receives the default IV (32 bytes).
    ASSERT_EQ(cyt_do_encrypt(nullptr, 5000, key.data(), 16, plain.data(), 24, out.data(), 32), 24);
    const uint8_t* iv = cyt_get_global_default_iv();
    for (uint32_t i = 0; i < 24; i++) {
        // The 16-byte key repeats, while the default IV has 32 bytes and does not wrap within
        // these 24.
        EXPECT_EQ(out[i], plain[i] ^ key[i % 16] ^ iv[i]) << i;
    }
    ASSERT_EQ(cyt_do_decrypt(nullptr, 5000, key.data(), 16, out.data(), 24, dec.data(), 32), 24);
    EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 24), plain);
    // A plug-in's refusal is passed on.
    EXPECT_EQ(cyt_do_encrypt(nullptr, 5000, key.data(), 16, plain.data(), 24, out.data(), 23), -1);

    // _with_iv2: the caller's IV, checked against the block when the init takes it.
    Bytes iv16 = pattern(16, 3);
    ASSERT_EQ(cyt_do_encrypt_with_iv2(nullptr, 5000, key.data(), 16, plain.data(), 24, out.data(),
                                      32, iv16.data(), 16),
              24);
    // Now the IV has 16 bytes and repeats like the key: position 17 uses byte 1 of both.
    EXPECT_EQ(out[17], plain[17] ^ key[1] ^ iv16[1]);
    // An IV of 8 bytes is shorter than the block and refused; in the next call it is the 15-byte
    // key that is refused.
    EXPECT_EQ(cyt_do_encrypt_with_iv2(nullptr, 5000, key.data(), 16, plain.data(), 24, out.data(),
                                      32, iv16.data(), 8),
              -1);
    EXPECT_EQ(cyt_do_encrypt_with_iv2(nullptr, 5000, key.data(), 15, plain.data(), 24, out.data(),
                                      32, iv16.data(), 16),
              -1);
    // Without an IV init the IV is ignored, however short.
    ASSERT_EQ(cyt_do_encrypt_with_iv2(nullptr, 5105, key.data(), 16, plain.data(), 24, out.data(),
                                      32, iv16.data(), 4),
              24);
    EXPECT_EQ(out[5], plain[5] ^ key[5]);

    // Cached record: the plug-in runs on the record's key.
    cyt_cache_info info{};
    // No key set is attached and the mode is left at zero: a plug-in id needs only the key and its
    // length from the record.
    info.id = 5100;
    memcpy(info.key, key.data(), 16);
    info.key_len = 16;
    ASSERT_EQ(cyt_do_encrypt_ex(&info, plain.data(), 24, out.data(), 32), 24);
    EXPECT_EQ(out[3], plain[3] ^ key[3]);
    ASSERT_EQ(cyt_do_decrypt_ex(&info, out.data(), 24, dec.data(), 32), 24);
    EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 24), plain);

    // This cipher does not pad, so 24 bytes stay 24. An id that nobody registered gives -1.
    EXPECT_EQ(cyt_get_cipher_text_size(5000, 24), 24);
    EXPECT_EQ(cyt_get_cipher_text_size(5999, 24), -1);
    // A plug-in digest adds its size to a column.
    EXPECT_EQ(cyt_get_cipher_hash_col_size(2050, 5001, 20, 'N'), 64);
    EXPECT_EQ(cyt_get_cipher_hash_col_size(2050, 5999, 20, 'N'), 32);
}

TEST(CytApiSizes, CipherTextSizes)
{
    struct SizeCase {
        cyt_cipher_id id;
        uint32_t n;
        // The expected size. Padded modes go to the next multiple of the block above n, so 15
        // gives 16 but 16 gives 32, and 8 gives 16 with an 8-byte block. Stream-like modes and the
        // unpadded ones return n. Ids that name no cipher give -1.
        int32_t size;
    } cases[] = {
        {2049, 0, 16},
        {2049, 15, 16},
        {2049, 16, 32},
        {130, 8, 16},
        {130, 7, 8},
        {2052, 13, 13},
        {4096, 7, 7},
        {2304, 5, -1},
        {67, 5, -1},
        {2051, 5, -1},
        {65, 16, 32},
        {66, 0, 16},
        {68, 5, 5},
        {72, 5, 5},
        {80, 5, 5},
        {96, 5, 5},
        {64, 5, -1},
        {4865, 9, 16},
        {257, 8, 16},
        {2053, 3, 3},
        {2054, 3, 3},
        {2064, 32, 32},
        {2080, 32, 32},
        {4097, 5, -1},
        {2688, 5, -1},
        {384, 5, -1},
        {5000, 5, -1},
        {0, 0, -1},
        {2049, 0xFFFFFFF0u, -1},
    };
    // The last case is about overflow: a block of padding on 0xFFFFFFF0 would reach 2^32, which no
    // longer fits in 32 bits, so the answer must be -1 and not a small wrapped number.
    for (const SizeCase& c : cases) {
        EXPECT_EQ(cyt_get_cipher_text_size(c.id, c.n), c.size) << c.id << "/" << c.n;
    }
}

TEST(CytApiSizes, ColumnAndLobSizes)
{
    struct ColCase {
        cyt_cipher_id id;
        int32_t hash_id;
        uint32_t n;
        // 'M' adds 4 bytes to the column, 'N' adds none.
        char mode;
        int32_t size;
    } cols[] = {
        {2050, 2304, 20, 'M', 68},
        {2050, -1, 20, 'N', 32},
        {2050, 2176, 0, 'N', 44},
        {2050, 2432, 0, 'N', 64},
        {2050, 2560, 0, 'N', 80},
        {2050, 2688, 0, 'N', 48},
        {2050, 4352, 0, 'N', 32},
        {2050, 4608, 0, 'N', 36},
        {2050, 7, 0, 'N', 16},
        // No cipher-text size: nothing to add up.
        {2304, 2304, 20, 'M', 0},
        {9999, -1, 20, 'N', 0},
    };
    for (const ColCase& c : cols) {
        // The size is cipher text plus digest plus the mode's extra. The first case has 20 bytes
        // padded to 32, a digest of 32 and 4 for 'M', together 68. A hash id of -1 or an unknown
        // one such as 7 adds nothing. Without a cipher-text size the sum is 0, not -1.
        EXPECT_EQ(cyt_get_cipher_hash_col_size(c.id, c.hash_id, c.n, c.mode), c.size)
            << c.id << "/" << c.hash_id;
    }
    Bytes lob(45, 0);
    // The first byte tells how the value is stored: 1 makes the function size it as encrypted, 2
    // as not encrypted.
    lob[0] = 1;
    // Of the 45 bytes, 13 are header and stay as they are; the other 32 pad to 48, and 13 + 48 is
    // 61.
    EXPECT_EQ(cyt_get_lob_size(2049, -1, 45, lob.data(), 'N'), 61);
    EXPECT_EQ(cyt_get_lob_size(2049, 2304, 45, lob.data(), 'M'), 13 + 48 + 32 + 4);
    lob[0] = 2;
    // Nothing is encrypted, so the length stays 45 and only the 4 bytes for 'M' are added.
    EXPECT_EQ(cyt_get_lob_size(2049, -1, 45, lob.data(), 'M'), 49);
    EXPECT_EQ(cyt_get_lob_size(2049, -1, 45, lob.data(), 'N'), 45);
    lob[0] = 1;
    // An unknown cipher on a value marked as encrypted gives 0, as it does for columns.
    EXPECT_EQ(cyt_get_lob_size(67, -1, 45, lob.data(), 'N'), 0);
    // Too short for the header: plain data.
    EXPECT_EQ(cyt_get_lob_size(2049, -1, 5, lob.data(), 'N'), 5);
}

TEST(CytApiSizes, NeedIvAndState)
{
    for (const cyt_cipher& row : xq_syscips) {
        uint32_t m = row.work_mode & 0xFF;
        // The modes that chain or feed back need an IV. The check runs over the whole built-in
        // table, so a new row with another mode value must be added here if it needs one.
        bool want = m == 2 || m == 4 || m == 5 || m == 6 || m == 8 || m == 16;
        EXPECT_EQ(cyt_cipher_need_iv(&row), want ? 1 : 0) << row.name;
    }
    int32_t saved = cyt_get_state();
    // cyt_set_state returns 1 when the value changes and 0 when it is already set. The last call
    // puts the saved state back for other tests.
    EXPECT_EQ(cyt_set_state(saved + 3), 1);
    EXPECT_EQ(cyt_get_state(), saved + 3);
    EXPECT_EQ(cyt_set_state(saved + 3), 0);
    EXPECT_EQ(cyt_set_state(saved), 1);
}

}  // namespace
