// Encrypted record fields and column values over the real libcrypto: stored layouts,
// round trips per key mode with and without digest, LOB forms, and every tampering
// (key id, key, digest, check word) refused without plain output.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "../crypto/cyt_test_util.h"
#include "support/dta_test_host.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/dta_cyt.h"
#include "xq/rec.h"
#include "xq/utl.h"
#include "xq/xqtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Written to cache.id by info() and passed to cyt_get_cipher_text_size(), so the expected sizes
// and the encryption use the same cipher.
constexpr cyt_cipher_id kAesCbc = 514;
constexpr int32_t kSha256 = 2304;

/* The host's session record with its manual key record at the agreed offsets. */
struct HostSession {
    // Zeroed session bytes, long enough that the manual key pointer at DTA_SESS_MANUAL_KEY_OFF is
    // the last thing in them.
    uint8_t sess[DTA_SESS_MANUAL_KEY_OFF + 8] = {};
    uint8_t mkey[DTA_MKEY_LEN_OFF + 2] = {};
    bool present = true;
    // Links mkey into the session and fills in key, length and id. The session keeps the address
    // of this object's own mkey, so set_key has to run on the object that sess_by_id hands out,
    // not on one that is copied afterwards. The key length is not checked here; the tests pass 16
    // bytes each time.
    void set_key(const std::string& key, uint32_t id)
    {
        void* p = mkey;
        // The record is a plain byte array, so memcpy places the pointer at its offset without
        // asking for alignment.
        memcpy(sess + DTA_SESS_MANUAL_KEY_OFF, &p, sizeof p);
        memcpy(mkey + DTA_MKEY_KEY_OFF, key.data(), key.size());
        uint16_t n = (uint16_t)key.size();
        memcpy(mkey + DTA_MKEY_LEN_OFF, &n, 2);
        memcpy(mkey + DTA_MKEY_ID_OFF, &id, 4);
    }
};
HostSession g_host;

void*
sess_by_id(int64_t)
{
    // The session id is ignored. With present set to false the lookup yields null, which is how a
    // test plays a process without a session.
    return g_host.present ? g_host.sess : nullptr;
}

// Common ground of the tests: a session environment, the host lookup hook and one manual key with
// id 77. enc() and dec() wrap the record calls, turn their failure marks into something a test can
// check, and watch the output buffer for overruns.
class DtaCyt : public ::testing::Test {
protected:
    dta_test::HookGuard guard;
    dta_test::Session ses;
    // Borrowed from ses. Members are built in order of declaration, so ses has to stay above this
    // line.
    xqenv* env = ses.env.get();

    void SetUp() override
    {
        // Tests in one process share the error system, so it is started only when an earlier test
        // has not done so.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        cyt_test::ensure_loaded();
        global_dta_hook[DTA_HOOK_SESS_BY_ID] = (dta_hook_fn)sess_by_id;
        // The assignment zeroes the session bytes and with them the pointer to mkey, so set_key
        // has to come after it.
        g_host = HostSession{};
        g_host.set_key("0123456789abcdef", 77);
    }
    // Builds the encryption description of a field. A hash of -1 means no digest and a digest
    // length of 0, any other value counts as 32 bytes. For mode 'M' the key stays empty here,
    // because it is taken from the session at the time of the call; the other modes carry their
    // 16-byte key themselves.
    static cyt_fld_encinfo info(char mode, int32_t hash)
    {
        cyt_fld_encinfo f;
        memset(&f, 0, sizeof f);
        f.cache.id = kAesCbc;
        f.cache.mode = mode;
        f.cache.hash_id = hash;
        f.digest_len = hash == -1 ? 0 : 32;
        if (mode != 'M') {
            memcpy(f.cache.key, "fedcba9876543210", 16);
            f.cache.key_len = 16;
            f.cache.value = 5;
        }
        // Marks the key as ready. ColumnValues sets this back to 0 to see the calls refuse.
        f.key_loaded = 1;
        return f;
    }
    // Returns the stored form, or an empty vector when the call reports failure with length
    // 0xFFFF. Callers therefore check for an empty result before they use it. Lengths are passed
    // as 16 bits, so plain has to stay below 64 KB.
    Bytes enc(cyt_fld_encinfo& f, const ntype* t, const Bytes& plain)
    {
        Bytes out(plain.size() + NREC_ENC_EXTRA);
        uint16_t n = 0;
        nrec_encrypt_it(env, &f, t, plain.data(), (uint16_t)plain.size(), out.data(), &n);
        if (n == 0xFFFF) {
            return {};
        }
        out.resize(n);
        return out;
    }
    // Returns the call's code and fills plain only on success. The capacity goes in through len
    // and the real length comes back through it; on failure len has to read 0xFFFE, which is
    // checked here for each refusal a test provokes.
    int32_t dec(cyt_fld_encinfo& f, const ntype* t, const Bytes& stored, Bytes* plain,
                uint16_t cap = 4096)
    {
        // Sixteen bytes of 0xEE lie behind the capacity. With cap 5 the buffer has 21 bytes and
        // bytes 5 to 20 have to survive the call.
        Bytes out(cap + 16, 0xEE);
        uint16_t len = cap;
        int32_t rc = nrec_decrypt_it_with_length(env, &f, t, stored.data(), (uint16_t)stored.size(),
                                                 &len, out.data());
        if (rc == 0) {
            plain->assign(out.begin(), out.begin() + len);
        } else {
            EXPECT_EQ(len, 0xFFFE);
        }
        // Runs after success and failure alike, so a refused call that wrote too far is noticed as
        // well.
        for (size_t i = cap; i < out.size(); i++) {
            EXPECT_EQ(out[i], 0xEE);
        }
        return rc;
    }
};

// The stored form is cipher text, then the digest if there is one, then the four-byte key id in
// mode 'M' only. With a digest, mode 'M' thus adds 32 + 4 = 36 bytes to the cipher text and mode
// 'A' adds 32.
TEST_F(DtaCyt, RecordFieldsByMode)
{
    const Bytes plain = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'v', 'a', 'l', 'u', 'e', '!'};
    struct Case {
        char mode;
        int32_t hash;
    };
    const Case cases[] = {{'M', kSha256}, {'M', -1}, {'A', kSha256}, {'A', -1}, {'U', -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + std::to_string(c.hash));
        cyt_fld_encinfo f = info(c.mode, c.hash);
        Bytes stored = enc(f, nullptr, plain);
        ASSERT_FALSE(stored.empty());
        int32_t ct = cyt_get_cipher_text_size(kAesCbc, (uint32_t)plain.size());
        EXPECT_EQ(stored.size(), (size_t)ct + f.digest_len + (c.mode == 'M' ? 4 : 0));
        if (c.mode == 'M') {
            // The id is the one SetUp put into the session; decryption compares it with the
            // session's current id.
            EXPECT_EQ(cpu_read_4bytes(stored.data() + stored.size() - 4), 77u);
        }
        // The plain bytes must not appear in one piece anywhere in the stored value.
        EXPECT_EQ(std::search(stored.begin(), stored.end(), plain.begin(), plain.end()),
                  stored.end());
        Bytes back;
        ASSERT_EQ(dec(f, nullptr, stored, &back), 0);
        EXPECT_EQ(back, plain);
        /* A capacity below the plain value is refused without writing past it. */
        EXPECT_EQ(dec(f, nullptr, stored, &back, 5), -6153);
        /* Altered cipher text, digest or key id. */
        for (size_t at : {(size_t)0, (size_t)ct, stored.size() - 1}) {
            // Without digest and key id the value ends with the cipher text, so offset ct lies one
            // past the end and is skipped. The last byte is then a cipher-text byte, while in mode
            // 'M' it belongs to the key id.
            if (at >= stored.size()) {
                continue;
            }
            Bytes bad = stored;
            bad[at] ^= 0x40;
            Bytes out;
            int32_t rc = dec(f, nullptr, bad, &out);
            // Success is tolerated only without a digest, and then the output has to differ. This
            // also covers the key id: if a changed id were accepted, the right key would give back
            // the original text and the second check would fail.
            if (rc == 0) {
                /* Only a cipher-text change without digest can pass the cipher. */
                EXPECT_EQ(c.hash, -1);
                EXPECT_NE(out, plain);
            }
        }
    }
}

// In mode 'M' the same f works or fails depending on what the session holds at the time of the
// call, so the test changes g_host between calls and leaves the stored value alone.
TEST_F(DtaCyt, ManualKeyFromTheSession)
{
    cyt_fld_encinfo f = info('M', kSha256);
    const Bytes plain = {1, 2, 3, 4, 5};
    Bytes stored = enc(f, nullptr, plain);
    ASSERT_FALSE(stored.empty());
    Bytes back;
    /* Another key id in the session: refused before any cipher work. */
    g_host.set_key("0123456789abcdef", 78);
    EXPECT_EQ(dec(f, nullptr, stored, &back), -6153);
    /* The same key id with another key: the digest refuses it. */
    g_host.set_key("0123456789abcdeX", 77);
    EXPECT_EQ(dec(f, nullptr, stored, &back), -6153);
    g_host.present = false;
    EXPECT_EQ(dec(f, nullptr, stored, &back), -6153);
    // Encryption needs the session as well: without one it reports 0xFFFF, which enc() turns into
    // an empty vector.
    EXPECT_TRUE(enc(f, nullptr, plain).empty());
    g_host.present = true;
    g_host.set_key("0123456789abcdef", 77);
    // After the right key and id are back, the same stored bytes decrypt, so the refusals above
    // came from the session's state and not from a damaged value.
    ASSERT_EQ(dec(f, nullptr, stored, &back), 0);
    EXPECT_EQ(back, plain);

    /* Without a digest a wrong key shows as an implausible DATE. */
    cyt_fld_encinfo nd = info('M', -1);
    ntype date{};
    date.type = 14;
    xqtime v{};
    xqtime_encode_date_low(&v, 2024, 2, 29);
    Bytes rec(3);
    xqdt_date_encode_fast(&v, rec.data());
    Bytes sd = enc(nd, &date, rec);
    ASSERT_FALSE(sd.empty());
    ASSERT_EQ(dec(nd, &date, sd, &back), 0);
    EXPECT_EQ(back, rec);
    int refused = 0;
    // None of the 26 keys equals the right one, which ends in a small 'f'. The key id stays 77, so
    // the id check lets them through.
    for (char k = 'A'; k <= 'Z'; k++) {
        g_host.set_key(std::string("0123456789abcde") + k, 77);
        Bytes out;
        if (dec(nd, &date, sd, &out) != 0) {
            refused++;
        } else {
            // A wrong key can by chance give three bytes that form a valid date. Such a result is
            // accepted, but it has to pass the same validation; over the whole loop at least one
            // key must be refused.
            EXPECT_EQ(cyt_data_validate(env, &date, out.data(), (uint16_t)out.size(), nullptr), 1);
        }
    }
    EXPECT_GT(refused, 0);
}

// The first byte of a type 12 value selects the form. With 1, a 13-byte head stays readable and
// the data behind it is encrypted; with 2, the 21 bytes are stored as they are.
TEST_F(DtaCyt, LobForms)
{
    cyt_fld_encinfo f = info('M', kSha256);
    ntype blob{};
    blob.type = 12;
    Bytes inrow(13 + 20, 0);
    inrow[0] = 1;
    for (size_t i = 13; i < inrow.size(); i++) {
        inrow[i] = (uint8_t)i;
    }
    Bytes stored = enc(f, &blob, inrow);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 13), Bytes(inrow.begin(), inrow.begin() + 13));
    Bytes back;
    ASSERT_EQ(dec(f, &blob, stored, &back), 0);
    EXPECT_EQ(back, inrow);

    Bytes outrow(21, 0x33);
    outrow[0] = 2;
    Bytes so = enc(f, &blob, outrow);
    // 21 + 4 = 25: no digest is added to this form although f asks for one, which would have made
    // it 57.
    ASSERT_EQ(so.size(), 25u);
    EXPECT_EQ(Bytes(so.begin(), so.begin() + 21), outrow);
    ASSERT_EQ(dec(f, &blob, so, &back), 0);
    EXPECT_EQ(back, outrow);
}

// The column calls use 32-bit lengths and append a check word, the fold hash of the plain value.
// It takes the last four bytes, or the four before the key id in mode 'M'.
TEST_F(DtaCyt, ColumnValues)
{
    const Bytes plain = {'a', 'B', 'c', 0x80, 'z'};
    for (char mode : {'M', 'A'}) {
        SCOPED_TRACE(mode);
        cyt_fld_encinfo f = info(mode, kSha256);
        Bytes out(plain.size() + NREC_ENC_EXTRA);
        int32_t n = 0;
        cyt_col_data_encrypt_it(env, &f, nullptr, plain.data(), (uint32_t)plain.size(), out.data(),
                                &n);
        ASSERT_GT(n, 0);
        out.resize((size_t)n);
        // Counted from the end: eight bytes back in mode 'M', where the key id follows, and four
        // bytes back in mode 'A'.
        size_t check_at = out.size() - 4 - (mode == 'M' ? 4 : 0);
        EXPECT_EQ(cpu_read_4bytes(out.data() + check_at),
                  hash_get_fold_ex((const char*)plain.data(), (uint32_t)plain.size()));
        // The decrypt call is given no capacity, so the buffer is as long as the stored value.
        Bytes back(out.size());
        int32_t m = 0;
        cyt_col_data_decrypt_it(env, &f, nullptr, out.data(), (uint32_t)out.size(), &m,
                                back.data());
        ASSERT_EQ(m, (int32_t)plain.size());
        EXPECT_EQ(Bytes(back.begin(), back.begin() + m), plain);
        Bytes bad = out;
        // One bit of the check word changes and the cipher text stays intact, so the value still
        // decrypts and the comparison with the hash has to turn it down with length -1.
        bad[check_at] ^= 1;
        cyt_col_data_decrypt_it(env, &f, nullptr, bad.data(), (uint32_t)bad.size(), &m,
                                back.data());
        EXPECT_EQ(m, -1);
    }
    cyt_fld_encinfo u = info('U', -1);
    // A key that is not loaded is reported differently from a bad value: the column call sets the
    // length to 0xFFFE instead of -1, the record call returns -6153.
    u.key_loaded = 0;
    Bytes some(32, 1);
    int32_t m = 0;
    Bytes back(32);
    cyt_col_data_decrypt_it(env, &u, nullptr, some.data(), 32, &m, back.data());
    EXPECT_EQ(m, 0xFFFE);
    Bytes out;
    EXPECT_EQ(dec(u, nullptr, some, &out), -6153);
}

// A stored length of 0 is a valid empty value, not an error: one call returns 0, the other returns
// the output pointer, and both set the length to 0.
TEST_F(DtaCyt, EmptyStoredValueAndValidation)
{
    cyt_fld_encinfo f = info('A', -1);
    uint16_t len = 0;
    uint8_t out[4] = {};
    EXPECT_EQ(nrec_decrypt_it_with_length(env, &f, nullptr, out, 0, &len, out), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(nrec_decrypt_it(env, &f, nullptr, out, 0, &len, out), out);
    EXPECT_EQ(len, 0);
    // A stored value and no room for it: the call fails, the process goes on,
    // nothing is written.
    const Bytes sealed = enc(f, nullptr, {'a', 'b', 'c'});
    ASSERT_FALSE(sealed.empty());
    Bytes none;
    EXPECT_EQ(dec(f, nullptr, sealed, &none, 0), -6153);

    // Validation looks at the bytes by type: 0xFF bytes are no valid type 9 value, and two bytes
    // are too few for type 14, which takes three. Type 2 accepts any of this, so a wrong key
    // without a digest cannot be noticed there by validation.
    ntype dec{};
    dec.type = 9;
    uint8_t bad[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(cyt_data_validate(env, &dec, bad, 3, nullptr), 0);
    ntype date{};
    date.type = 14;
    EXPECT_EQ(cyt_data_validate(env, &date, bad, 2, nullptr), 0);
    ntype rid{};
    rid.type = 28;
    EXPECT_EQ(cyt_data_validate(env, &rid, bad, 3, nullptr), 0);
    ntype vc{};
    vc.type = 2;
    EXPECT_EQ(cyt_data_validate(env, &vc, bad, 3, nullptr), 1);
}

}  // namespace
