// The login key exchange: agreement of two key pairs, refused inputs, the suites
// and the padded big-number form.
#include <gtest/gtest.h>
#include <string.h>

#include "cyt_test_util.h"
#include "xq/cyt.h"

using namespace cyt_test;

namespace {

struct Pair {
    uint8_t priv[64];
    uint8_t pub[64];
};

Pair
make_pair()
{
    Pair p;
    memset(&p, 0, sizeof(p));
    uint32_t len = 99;
    EXPECT_EQ(xq_dh_gen_respective_key(p.priv, p.pub, &len), 1);
    EXPECT_EQ(len, 64u);
    return p;
}

TEST(KeyExchange, ClientAndServerAgree)
{
    ensure_loaded();
    for (int round = 0; round < 8; round++) {
        Pair client = make_pair();
        Pair server = make_pair();
        EXPECT_NE(memcmp(client.pub, server.pub, 64), 0);
        uint8_t a[256];
        uint8_t b[256];
        memset(a, 0xEE, sizeof(a));
        memset(b, 0xEE, sizeof(b));
        // The client's key area: the secret goes to offset 128, over the private value.
        uint8_t area[256];
        memcpy(area, client.pub, 64);
        memcpy(area + 128, client.priv, 64);
        uint8_t priv_copy[64];
        memcpy(priv_copy, area + 128, 64);
        ASSERT_EQ(xq_dh_gen_common_key(area, priv_copy, server.pub, area + 128), 1);
        ASSERT_EQ(xq_dh_gen_common_key(client.pub, client.priv, server.pub, a), 1);
        ASSERT_EQ(xq_dh_gen_common_key(server.pub, server.priv, client.pub, b), 1);
        EXPECT_EQ(memcmp(a, b, 64), 0);
        EXPECT_EQ(memcmp(area + 128, a, 32), 0);
        // Nothing is written beyond the 64-byte value.
        EXPECT_EQ(a[64], 0xEE);
        EXPECT_EQ(b[64], 0xEE);
        // Both sides encrypt the same way under the session key.
        const uint8_t msg[] = "user name";
        uint8_t ca[64];
        uint8_t cb[64];
        cyt_cipher_id suite = cyt_get_login_cipher_suite_id(1);
        ASSERT_EQ(cyt_do_encrypt(nullptr, suite, a, 64, msg, sizeof(msg), ca, sizeof(ca)),
                  static_cast<int32_t>(sizeof(msg)));
        ASSERT_EQ(cyt_do_encrypt(nullptr, suite, b, 64, msg, sizeof(msg), cb, sizeof(cb)),
                  static_cast<int32_t>(sizeof(msg)));
        EXPECT_EQ(memcmp(ca, cb, sizeof(msg)), 0);
    }
}

TEST(KeyExchange, RefusedInputs)
{
    ensure_loaded();
    Pair own = make_pair();
    uint8_t out[64];
    uint8_t buf[64];
    uint32_t len = 7;
    EXPECT_EQ(xq_dh_gen_respective_key(nullptr, buf, &len), 0);
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(xq_dh_gen_respective_key(buf, nullptr, &len), 0);
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, own.pub, nullptr), 0);
    EXPECT_EQ(xq_dh_gen_common_key(nullptr, own.priv, own.pub, out), 0);
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, nullptr, own.pub, out), 0);
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, nullptr, out), 0);
    // Peer values refused: 0 and 1 (by libcrypto), and values at or above the
    // prime, which libcrypto 3.0 would reduce (the prime plus one gives the secret 1).
    uint8_t peer[64];
    memset(peer, 0, sizeof(peer));
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, peer, out), 0);
    peer[63] = 1;
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, peer, out), 0);
    memset(peer, 0xFF, sizeof(peer));
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, peer, out), 0);
    // The prime itself: its first byte is 0xEC, and a value just above the top
    // half is still a group element.
    memset(peer, 0, sizeof(peer));
    peer[0] = 0xEC;
    peer[1] = 0x20;
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, peer, out), 0);
    peer[0] = 0xEB;
    peer[1] = 0xFF;
    peer[63] = 5;
    EXPECT_EQ(xq_dh_gen_common_key(own.pub, own.priv, peer, out), 1);
}

TEST(KeyExchange, WithoutLibcrypto)
{
    cyt_ssl_lib_destroy();
    uint8_t a[64] = {1};
    uint8_t b[64] = {2};
    uint8_t out[64];
    uint32_t len = 7;
    EXPECT_EQ(xq_dh_gen_respective_key(a, b, &len), 0);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(xq_dh_gen_common_key(a, a, b, out), 0);
    load_real();
}

TEST(KeyExchange, SuitesAndPadding)
{
    ensure_loaded();
    EXPECT_EQ(cyt_get_login_cipher_suite_id(0), 132u);
    EXPECT_EQ(cyt_get_login_cipher_suite_id(1), 2052u);
    EXPECT_EQ(cyt_get_login_cipher_suite_id(2), 0u);
    EXPECT_EQ(cyt_get_login_cipher_suite_id(0xFFFFFFFFu), 0u);
    // Both suites' ciphers are known, so a client offers both.
    EXPECT_NE(cyt_find_cipher_by_id(132), nullptr);
    EXPECT_NE(cyt_find_cipher_by_id(2052), nullptr);

    const cyt_lib* lib = cyt_get_ssl_lib();
    void* one = lib->BN_new();
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(lib->BN_set_word(one, 1), 1);
    uint8_t out[8];
    memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(cyt_BN_bn2binpad(one, out, 4), 4);
    EXPECT_EQ(Bytes(out, out + 5), Bytes({0, 0, 0, 1, 0xEE}));
    memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(cyt_BN_bn2binpad(one, out, 0), 1);
    EXPECT_EQ(Bytes(out, out + 2), Bytes({1, 0xEE}));
    ASSERT_EQ(lib->BN_set_word(one, 0x10000), 1);
    memset(out, 0xEE, sizeof(out));
    // Too wide for the room: nothing written.
    EXPECT_EQ(cyt_BN_bn2binpad(one, out, 2), 0);
    EXPECT_EQ(out[0], 0xEE);
    lib->BN_free(one);
}

}  // namespace
