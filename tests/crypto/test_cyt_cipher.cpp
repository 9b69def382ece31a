// The cipher table, lookup with the support rule, sizes, predicates, constructor
// mapping and fetched objects.
#include <gtest/gtest.h>
#include <string.h>
#include <strings.h>

#include <set>
#include <string>

#include "cyt_test_util.h"
#include "xq/cyt.h"

using namespace cyt_test;

namespace {

// Checks the static cipher table xq_syscips and the functions that answer from a cipher id or from
// a row. The fixture has the crypto library loaded before each test. Lookups depend on the current
// mode, which a test sets through a ModeGuard, and on the global plug-in registry, which one test
// fills by hand and empties again. The evp_obj field of the table rows is shared state too:
// cyt_global_evp_cache_init fills it and cyt_global_evp_cache_deinit clears it, so those two calls
// must stay paired.
class CytCipher : public ::testing::Test {
protected:
    void SetUp() override { ensure_loaded(); }
};

TEST_F(CytCipher, TableRowsAreConsistent)
{
    // Adding or removing a table row means changing this count as well.
    ASSERT_EQ(cyt_get_syscips_length(), 56u);
    std::set<cyt_cipher_id> ids;
    std::set<std::string> names;
    for (const cyt_cipher& row : xq_syscips) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(ids.insert(row.id).second);
        std::string upper(row.name);
        // Names are compared in upper case, so two that differ just in letter case count as
        // duplicates. The unsigned char cast matters because toupper is undefined for negative
        // values.
        for (char& c : upper) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(names.insert(upper).second);
        EXPECT_EQ(row.asym_key_size, 0u);
        EXPECT_EQ(row.crypto, nullptr);
        uint32_t mode = row.work_mode;
        if (row.kind == CYT_KIND_BLOCK) {
            if (cyt_algo_part(row.id) != CYT_ALGO_SM4) {  // SM4's base sits in the mode bits
                EXPECT_EQ(mode, cyt_mode_part(row.id));
            }
            EXPECT_EQ(row.extend_size,
                      mode == CYT_MODE_ECB || mode == CYT_MODE_CBC ? row.blk_size : 0u);
            // The size helpers answer 0 for SM4 ids (65 gives 0 and 0 in SizesAndPredicates), so
            // SM4 rows have nothing to be compared with here.
            if (cyt_algo_part(row.id) != CYT_ALGO_SM4) {
                EXPECT_EQ(row.kh_size, cyt_get_key_size(row.id));
                EXPECT_EQ(row.blk_size, cyt_get_block_size(cyt_algo_part(row.id)));
            }
        } else {
            EXPECT_EQ(row.blk_size, 0u);
            EXPECT_EQ(row.extend_size, 0u);
            EXPECT_EQ(mode, 0u);
        }
    }
}

struct LookupCase {
    cyt_cipher_id id;
    bool in_evp;
    bool in_legacy;
};
// 65, 96 and 2688 are found in EVP mode alone. 70 lies between the SM4 ids 68 and 72 yet finds
// nothing, and 4999 and 5000 sit on either side of the border where plug-in ids begin.
const LookupCase kLookupCases[] = {
    {65, true, false},  {96, true, false},    {2688, true, false},  {129, true, true},
    {2050, true, true}, {4096, true, true},   {2176, true, true},   {70, false, false},
    {0, false, false},  {4999, false, false}, {5000, false, false}, {CYT_ID_NONE, false, false},
};

TEST_F(CytCipher, LookupFollowsSupportRule)
{
    for (const LookupCase& c : kLookupCases) {
        SCOPED_TRACE(c.id);
        {
            // The inner block ends this guard's lifetime before the legacy guard is made, so the
            // two do not overlap.
            ModeGuard evp(CYT_ENC_EVP);
            const cyt_cipher* row = cyt_find_cipher_by_id(c.id);
            EXPECT_EQ(row != nullptr, c.in_evp);
            if (row != nullptr) {
                EXPECT_EQ(row->id, c.id);
            }
        }
        ModeGuard legacy(CYT_ENC_LEGACY);
        EXPECT_EQ(cyt_find_cipher_by_id(c.id) != nullptr, c.in_legacy);
    }
}

TEST_F(CytCipher, PluginRowsFoundOnlyFrom5000OnceLoaded)
{
    cyt_cipher pwd_hash = {5001, "EXT_PWD_HASH",    CYT_KIND_HASH, 0,       32,     0,
                           0,    CYT_MODE_PWD_HASH, nullptr,       nullptr, nullptr};
    // This row is linked into the plug-in list but its id is below 5000, so it must stay invisible
    // even once the registry counts as loaded.
    cyt_cipher low_id = {4999, "EXT_LOW", CYT_KIND_BLOCK, 16,      16,     0,
                         0,    1,         nullptr,        nullptr, nullptr};
    cyt_list_node n2 = {&low_id, 0, nullptr, nullptr};
    cyt_list_node n1 = {&pwd_hash, 0, nullptr, &n2};
    n2.prev = &n1;
    // The registry is global and is about to hold pointers to locals of this test.
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    reg->ciphers.first = &n1;
    reg->ciphers.last = &n2;
    reg->n_ciphers = 2;

    EXPECT_EQ(cyt_find_cipher_by_id(5001), nullptr);  // no library loaded yet
    reg->loaded = 1;
    const cyt_cipher* row = cyt_find_cipher_by_id(5001);
    // Pointer equality: the lookup hands back the registered row itself, not a copy. It is of the
    // hash kind, but its password-hash mode keeps cyt_cipher_is_hash false.
    EXPECT_EQ(row, &pwd_hash);
    EXPECT_FALSE(cyt_cipher_is_hash(row));
    EXPECT_EQ(cyt_find_cipher_by_id(4999), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_id(5002), nullptr);

    // The list nodes die when the test returns, so the registry must be emptied first. The checks
    // above use EXPECT rather than ASSERT so that a failure still gets here.
    reg->loaded = 0;
    reg->n_ciphers = 0;
    reg->ciphers.first = reg->ciphers.last = nullptr;
}

TEST_F(CytCipher, SizesAndPredicates)
{
    struct SizeCase {
        cyt_cipher_id id;
        uint32_t key;
        uint32_t block_of_part;
    };
    const SizeCase sizes[] = {
        {129, 8, 8},   {257, 16, 8}, {4865, 24, 8}, {513, 16, 16}, {1025, 24, 16}, {2049, 32, 16},
        {4096, 16, 0}, {65, 0, 0},   {4352, 0, 0},  {2304, 0, 0},  {5000, 0, 0},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cyt_get_key_size(c.id), c.key);
        EXPECT_EQ(cyt_get_block_size(cyt_algo_part(c.id)), c.block_of_part);
    }
    EXPECT_EQ(cyt_get_block_size(2049), 0u);  // a full id is not an algorithm part

    EXPECT_EQ(cyt_cipher_is_evp(129), 0);
    EXPECT_EQ(cyt_cipher_is_evp(160), 0);
    EXPECT_EQ(cyt_cipher_is_evp(4096), 0);
    EXPECT_EQ(cyt_cipher_is_evp(2050), 1);
    EXPECT_EQ(cyt_cipher_is_evp(65), 1);

    struct PredCase {
        uint32_t kind;
        uint32_t mode;
        int hash, encrypt, hmac, trans, update;
    };
    // Kinds 1, 2 and 3 count as encrypting, 5 as keyed, and 4 as a hash except in mode 68. 0x104
    // reduces to 4 and 0x100 to 0, so the last case must read just like {4, 0}.
    const PredCase preds[] = {
        {1, 2, 0, 1, 0, 0, 0},         {2, 0, 0, 1, 0, 0, 0},  {3, 0, 0, 1, 0, 0, 0},
        {4, 0, 1, 0, 0, 0, 0},         {4, 68, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 1, 0, 0},
        {1, 66, 0, 1, 0, 1, 0},        {1, 65, 0, 1, 0, 0, 1}, {1, 69, 0, 1, 0, 0, 1},
        {0x104, 0x100, 1, 0, 0, 0, 0},  // only the low bytes count
    };
    for (const PredCase& c : preds) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.mode);
        cyt_cipher row = {6000, "X", c.kind, 0, 0, 0, 0, c.mode, nullptr, nullptr, nullptr};
        EXPECT_EQ(cyt_cipher_is_hash(&row), c.hash);
        EXPECT_EQ(cyt_cipher_is_encrypt(&row), c.encrypt);
        EXPECT_EQ(cyt_cipher_is_hmac(&row), c.hmac);
        EXPECT_EQ(cyt_cipher_is_trans(&row), c.trans);
        EXPECT_EQ(cyt_check_update_key(&row), c.update);
    }
}

TEST_F(CytCipher, ConstructorMapping)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    struct CtorCase {
        cyt_cipher_id id;
        const void* (*ctor)(void);
    };
    // Two ids may share a constructor: 65 and 96 both give SM4 ECB, 2049 and 2080 both give
    // AES-256 ECB.
    const CtorCase cases[] = {
        {65, lib->EVP_sm4_ecb},        {96, lib->EVP_sm4_ecb},
        {80, lib->EVP_sm4_cbc},        {68, lib->EVP_sm4_cfb128},
        {72, lib->EVP_sm4_ofb},        {288, lib->EVP_des_ede_ecb},
        {272, lib->EVP_des_ede_cbc},   {260, lib->EVP_des_ede_cfb64},
        {264, lib->EVP_des_ede_ofb},   {4896, lib->EVP_des_ede3_ecb},
        {4880, lib->EVP_des_ede3_cbc}, {4868, lib->EVP_des_ede3_cfb64},
        {4872, lib->EVP_des_ede3_ofb}, {544, lib->EVP_aes_128_ecb},
        {528, lib->EVP_aes_128_cbc},   {1028, lib->EVP_aes_192_cfb128},
        {1029, lib->EVP_aes_192_cfb1}, {1030, lib->EVP_aes_192_cfb8},
        {2056, lib->EVP_aes_256_ofb},  {2080, lib->EVP_aes_256_ecb},
        {2064, lib->EVP_aes_256_cbc},  {2049, lib->EVP_aes_256_ecb},
    };
    for (const CtorCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Stops the test before a missing symbol is called through a null pointer.
        ASSERT_NE(c.ctor, nullptr);
        // Comparing addresses works because a libcrypto constructor returns the same object on
        // each call.
        EXPECT_EQ(cyt_evp_get_cipher(c.id), c.ctor());
    }
    for (cyt_cipher_id id : {129u, 130u, 160u, 4096u, 2304u, 2688u, 5000u, 70u}) {
        EXPECT_EQ(cyt_evp_get_cipher(id), nullptr) << id;
    }
}

TEST_F(CytCipher, FetchedObjectsComeAndGo)
{
    cyt_global_evp_cache_init();
    for (const cyt_cipher& row : xq_syscips) {
        SCOPED_TRACE(row.name);
        // Single DES and RC4 live outside the default provider.
        bool expect = cyt_algo_part(row.id) != CYT_ALGO_DES && row.id != 4096;
        EXPECT_EQ(row.evp_obj != nullptr, expect);
    }
    // Fetched objects serve the passes; a digest's object is never taken as a cipher.
    cyt_key_set ks;
    memset(&ks, 0, sizeof(ks));
    uint8_t in[32] = {0};
    uint8_t out[64];
    for (cyt_cipher_id id : {2050u, 4866u, 66u}) {
        uint32_t len = sizeof(out);
        EXPECT_EQ(cyt_encrypt_low(id, in, 32, out, &len, &ks, nullptr), 1) << id;
        // Decrypts in place: len goes in as the ciphertext length, and its address receives the
        // plaintext length, which must be back at 32.
        EXPECT_EQ(cyt_decrypt_low(id, out, len, out, &len, &ks, nullptr), 1) << id;
        EXPECT_EQ(len, 32u);
    }
    // By the loop above these digest rows do hold a fetched object now, so the refusal cannot come
    // from a null evp_obj.
    for (cyt_cipher_id id : {2304u, 4352u, 2688u}) {
        uint32_t len = sizeof(out);
        EXPECT_EQ(cyt_encrypt_low(id, in, 32, out, &len, &ks, nullptr), 0) << id;
        EXPECT_EQ(cyt_decrypt_low(id, in, 32, out, &len, &ks, nullptr), 0) << id;
    }
    cyt_global_evp_cache_deinit();
    for (const cyt_cipher& row : xq_syscips) {
        EXPECT_EQ(row.evp_obj, nullptr) << row.name;
    }
    // Nothing is fetched in legacy mode.
    ModeGuard legacy(CYT_ENC_LEGACY);
    cyt_global_evp_cache_init();
    // One row speaks for the table. The check tells something as long as index 31 holds a row that
    // EVP mode would fetch, so keep that in mind when reordering rows.
    EXPECT_EQ(xq_syscips[31].evp_obj, nullptr);
}

}  // namespace
