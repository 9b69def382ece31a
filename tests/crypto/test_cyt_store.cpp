// Storage-encryption keys: descriptors, page objects and block numbers, VORNMM and
// key-id keys through the test plug-in, random key text, the page-encryption
// acceptance test over real libcrypto ciphers, and the user check.
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "svc_test_util.h"
#include "xq/cpu.h"
#include "xq/cyt.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

// Checks how storage keys, key ids and page descriptors are built, and which ciphers are accepted
// for page encryption, by comparing exact bytes and return codes. Hand-made page headers feed the
// page calls, while ciphers come from test plug-in 1 and from libcrypto. A Plugins object must
// outlive the rows looked up from its library. The descriptor call answers 1 or 0, whereas the key
// and acceptance calls return 0 for success and a negative code for refusal.
constexpr cyt_cipher_id kAes128Cbc = 514;
// Unlike the cipher above, this one does not lengthen its output: with a slice of 32 and no_ext
// set it is accepted, where 514 gives -2276.
constexpr cyt_cipher_id kAes128CbcNopad = 528;
constexpr cyt_cipher_id kAes128Cfb = 516;

std::string
hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// A page header of type t with an index id.
Bytes
page(uint8_t type, uint32_t index_id = 0)
{
    Bytes p(64, 0);
    // Little-endian fields: 1 and 2 in two bytes each, then 5 in four. Read together they give the
    // block number 0x0001000200000005 expected below.
    const uint8_t head[8] = {0x01, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00};
    memcpy(p.data(), head, 8);
    p[20] = type;
    // The index id fills bytes 58 to 61, inside the 64 bytes allocated.
    cpu_write_4bytes(p.data() + 58, index_id);
    return p;
}

TEST(CytStore, DescriptorsAndPageObjects)
{
    Plugins plugins({1});
    uint8_t d[9];
    // The filler shows which bytes a call writes. Here 3, 7 and 260 become 0300, 0700 and
    // 04010000, followed by a zero slice byte.
    memset(d, 0xAA, sizeof d);
    EXPECT_EQ(cyt_get_extkey(5005, 3, 7, 260, d), 1);  // mode 64
    EXPECT_EQ(hex(d, 9), "030007000401000000");
    EXPECT_EQ(cyt_get_extkey(5007, 3, 7, 260, d), 1);  // mode 65
    // The slice number goes into the last of the nine bytes, so one descriptor can serve several
    // slices.
    cyt_update_store_slice_id(9, d);
    EXPECT_EQ(d[8], 9);
    memset(d, 0xAA, sizeof d);
    // A cipher that takes no descriptor gets 0, and the buffer stays as it was.
    EXPECT_EQ(cyt_get_extkey(kAes128Cbc, 3, 7, 260, d), 0);
    EXPECT_EQ(hex(d, 9), "aaaaaaaaaaaaaaaaaa");

    Bytes p = page(18);
    EXPECT_EQ(cyt_get_enc_blkno(p.data()), 0x0001000200000005ull);
    // For index pages the id decides the result: kind 4 with the id as object, or kind 1 with
    // object 0. The rows sit on the edges: 0x0200006F gives kind 4 and 0x02000070 kind 1, 999
    // gives kind 1 and 1000 kind 4.
    struct ObjCase {
        uint8_t type;
        uint32_t index_id;
        uint32_t kind;
        uint32_t obj;
    } objs[] = {
        {17, 0, 2, 0},
        {33, 0, 2, 0},
        {22, 0x0200006F, 4, 0x0200006F},
        {22, 0x02000070, 1, 0},
        {22, 0x03000001, 4, 0x03000001},
        {20, 5, 4, 5},
        {21, 999, 1, 0},
        {23, 1000, 4, 1000},
        {26, 0x020003E8, 4, 0x020003E8},
        {30, 0, 3, 0},
        {34, 0, 5, 0x00010002},
        {18, 0, 1, 0},
        {19, 0, 1, 0},
        {99, 0, 1, 0},
    };
    for (const ObjCase& c : objs) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.index_id));
        Bytes pg = page(c.type, c.index_id);
        // 77 is no expected result, so a call that left either output unset would show.
        uint32_t kind = 77, obj = 77;
        EXPECT_EQ(cyt_get_enc_obj(pg.data(), &kind, &obj), c.type);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(obj, c.obj);
    }

    const cyt_cipher* vornmm = cyt_find_cipher_by_id(5012);
    ASSERT_NE(vornmm, nullptr);
    uint8_t key[16];
    memset(key, 0xAA, sizeof key);
    uint32_t plain = 7;
    Bytes p18 = page(18);
    // A page of type 18 is to stay plain: the flag becomes 1 and the key is not touched.
    EXPECT_EQ(cyt_generate_vornmm_key(vornmm, p18.data(), key, &plain), 0);
    EXPECT_EQ(plain, 1u);
    EXPECT_EQ(hex(key, 16), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    Bytes p34 = page(34);
    EXPECT_EQ(cyt_generate_vornmm_key(vornmm, p34.data(), key, &plain), 0);
    EXPECT_EQ(plain, 0u);
    // The key is the page's block number twice, lowest byte first: 05000000 for 5, 0200 for 2,
    // 0100 for 1.
    EXPECT_EQ(hex(key, 16), "05000000020001000500000002000100");
    // Without a page the key is all zeros, and the flag pointer may be null.
    EXPECT_EQ(cyt_generate_vornmm_key(vornmm, nullptr, key, nullptr), 0);
    EXPECT_EQ(hex(key, 16), std::string(32, '0'));
    EXPECT_EQ(cyt_generate_vornmm_rlogkey(key, 0x0102030405060708ull), 0);
    // The log form has eight zero bytes and then the number, lowest byte first.
    EXPECT_EQ(hex(key, 16), "00000000000000000807060504030201");
}

TEST(CytStore, KeysAndKeyIds)
{
    Plugins plugins({1});
    const cyt_cipher* kid_row = cyt_find_cipher_by_id(5009);
    const cyt_cipher* aes = cyt_find_cipher_by_id(kAes128Cbc);
    ASSERT_NE(kid_row, nullptr);
    ASSERT_NE(aes, nullptr);
    uint8_t out[64];
    uint32_t len = 0;
    // For a key-id cipher the generated key is the id that the plug-in hands out, not random text.
    EXPECT_EQ(cyt_generate_key(nullptr, kid_row, out, sizeof out, &len), 0);
    EXPECT_EQ(std::string((char*)out, len), "KID0123456789ABC");
    // An id of the wrong size is given back: its failure is the answer.
    EXPECT_EQ(cyt_generate_kid(kid_row, out, 20, &len), -2294);
    EXPECT_EQ(cyt_generate_kid(kid_row, out, 8, &len), -2295);
    EXPECT_EQ(cyt_generate_kid(aes, out, sizeof out, &len), -2295);

    // The cast gives the list a single element type. Null and an empty name use the default
    // generator. TESTCRYPTO fills its buffer with 0xA5, which is no letter or digit, so the text
    // must be mapped from the raw bytes.
    for (const char* lib : {(const char*)nullptr, "", "TESTCRYPTO"}) {
        memset(out, 0, sizeof out);
        ASSERT_EQ(cyt_generate_key(lib, aes, out, sizeof out, &len), 0);
        EXPECT_EQ(len, 16u);
        for (uint32_t i = 0; i < len; i++) {
            EXPECT_TRUE(isalnum(out[i])) << i;
        }
        EXPECT_EQ(out[16], 0) << "nothing past the key";
    }
    // The capacity below the key size is refused before anything is written.
    memset(out, 0, sizeof out);
    EXPECT_EQ(cyt_generate_rand_key(nullptr, aes, out, 15, &len), -2295);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(out[0], 0);
    uint8_t text[32];
    // The whole length is filled with characters, leaving no room for a terminator.
    EXPECT_EQ(cyt_gen_rand_str(nullptr, text, 32), 0);
    for (uint8_t c : text) {
        EXPECT_TRUE(isalnum(c));
    }
}

// Without a working generator the key text would be predictable: the failure is the
// answer, no key length comes back and the output holds no text.
TEST(CytStore, FailingGeneratorGivesNoKey)
{
    const cyt_cipher* aes = cyt_find_cipher_by_id(kAes128Cbc);
    ASSERT_NE(aes, nullptr);
    cyt_ssl_lib_destroy();  // libcrypto's generator is gone, and no plug-in offers one
    uint8_t out[300];
    // The filler differs from the zeros expected at the end, so the check proves that the buffer
    // was cleared.
    memset(out, 'x', sizeof out);
    uint32_t len = 7;
    EXPECT_EQ(cyt_generate_key(nullptr, aes, out, sizeof out, &len), -2295);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(cyt_generate_rand_key("NOSUCHLIB", aes, out, sizeof out, &len), -2295);
    EXPECT_EQ(cyt_gen_rand_str(nullptr, out, sizeof out), -2295);
    // The last call asked for 300 characters, so all 300 bytes must be zero.
    EXPECT_EQ(std::string((char*)out, sizeof out), std::string(sizeof out, '\0'));
    // Puts libcrypto back for the tests that follow; the next call shows that keys can be made
    // again.
    load_real();
    EXPECT_EQ(cyt_generate_key(nullptr, aes, out, sizeof out, &len), 0);
    EXPECT_EQ(len, 16u);
}

TEST(CytStore, PageEncryptionAcceptance)
{
    Plugins plugins({1});
    const Bytes key = pattern(32, 3);
    // -2183 stands for a cipher that cannot be used at all (unknown, a digest, refused at load),
    // -2165 for one that does not fit the request. Cipher 514 adds up to 16 bytes, so a slice of
    // 32 is accepted and one of 16 is not.
    struct Case {
        cyt_cipher_id id;
        uint32_t slice;
        uint32_t no_ext;
        uint32_t check;
        int32_t want;
    } cases[] = {
        {kAes128Cbc, 32, 0, 0, 0},
        {kAes128Cbc, 32, 1, 0, -2276},
        {kAes128Cbc, 16, 0, 0, -2165},
        {kAes128CbcNopad, 0, 0, 16, 0},
        {kAes128CbcNopad, 0, 0, 17, -2165},
        {kAes128CbcNopad, 32, 1, 0, 0},
        {kAes128Cfb, 0, 0, 8, 0},
        {kAes128Cfb, 0, 0, 9, -2165},
        {kAes128Cbc, 0, 0, 0, -2165},  // extension 16 above 4
        {2304, 32, 0, 0, -2183},  // a digest
        {9999, 32, 0, 0, -2183},
        {5008, 32, 0, 0, -2165},  // key exchange
        {5006, 32, 0, 0, -2183},  // refused when the plug-in loaded
        {5005, 0, 0, 0, -2165},  // EXTKEY without a slice size
        {5005, 32, 0, 0, 0},
        {5009, 32, 0, 0, 0},  // a fresh key id, freed again
        {5012, 32, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " slice " + std::to_string(c.slice) + " flag " +
                     std::to_string(c.no_ext) + " check " + std::to_string(c.check));
        EXPECT_EQ(
            cyt_check_block_algrorithm(nullptr, key.data(), 16, c.id, c.slice, c.no_ext, c.check),
            c.want);
    }
    // The start-up form returns for an accepted cipher and for an empty key.
    cyt_check_encrypt_card(nullptr, key.data(), 16, kAes128Cbc, 32, 0);
    const uint8_t empty[1] = {0};
    // A first byte of zero means no key, so even the unknown id 9999 is not tested. The array has
    // one byte although the length says 16, so nothing beyond the first byte may be read.
    cyt_check_encrypt_card(nullptr, empty, 16, 9999, 32, 0);

    // A copy, because changing the registered row would alter the cipher for later lookups.
    cyt_cipher big = *cyt_find_cipher_by_id(5000);
    EXPECT_EQ(cyt_check_external_encryption_algrorithm(nullptr, &big), 0);
    big.blk_size = 17;
    EXPECT_EQ(cyt_check_external_encryption_algrorithm(nullptr, &big), -2277);
    cyt_cipher hash = *cyt_find_cipher_by_id(5001);
    EXPECT_EQ(cyt_check_external_hash_algrorithm(nullptr, &hash), 0);
    hash.kh_size = 65;
    EXPECT_EQ(cyt_check_external_hash_algrorithm(nullptr, &hash), -2278);
}

TEST(CytStore, ProtectedObjectUserCheck)
{
    Plugins plugins({1});
    // The password is compared with case. A wrong user, a wrong password and a cipher without this
    // check share the answer -200, so the code does not tell which one failed.
    struct Case {
        cyt_cipher_id id;
        const char* user;
        const char* pwd;
        int32_t want;
    } cases[] = {
        {5000, "owner", "secret", 0},          {5000, "owner", "Secret", -200},
        {5000, "other", "secret", -200},       {9999, "owner", "secret", -200},
        {kAes128Cbc, "owner", "secret", -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.user + " " + c.pwd);
        EXPECT_EQ(cyt_enc_obj_user_check(c.id, c.user, c.pwd, nullptr), c.want);
    }
    EXPECT_EQ(cyt_enc_obj_user_free(5000, nullptr), 0);
    // Freeing succeeds for an unknown id too, so a caller need not look the cipher up first.
    EXPECT_EQ(cyt_enc_obj_user_free(9999, nullptr), 0);
}

}  // namespace
