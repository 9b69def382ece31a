// Key sets and the key-set cache.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "crypto/cyt_priv.h"
#include "cyt_test_util.h"
#include "xq/cyt.h"
#include "xq/err.h"
#include "xq/mem.h"

using namespace cyt_test;

namespace {

// Tests how cyt_gen_key_set turns raw keys into legacy schedules, how keys are folded to a hash,
// and how the cache behind global_cyt_cache stores and recycles the results. Most tests go through
// gen, which fails the test if no key set is made; handing it an environment lets the results land
// in the cache. Key sets are compared byte for byte over their whole size. The cache is a
// process-wide pointer, so the fixture builds it for each test and tears it down with the same
// environment.
bool
same_key_set(const cyt_key_set& a, const cyt_key_set& b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

cyt_key_set
gen(cyt_cipher_id id, const Bytes& key, int32_t dir, int32_t flag = 0, xqenv* env = nullptr)
{
    cyt_key_set ks;
    // The 0xEE fill exposes bytes that generation leaves unwritten. SchedulesByAlgorithm relies on
    // it when it expects the unused des[1] of a single DES key to come back as zeros.
    memset(&ks, 0xEE, sizeof(ks));
    // EXPECT is needed because ASSERT cannot be used in a function that returns a value. After a
    // failure the caller still receives ks.
    EXPECT_EQ(
        cyt_gen_key_set(env, id, key.data(), static_cast<uint32_t>(key.size()), &ks, dir, flag), 1);
    return ks;
}

class CytKeySet : public ::testing::Test {
protected:
    void SetUp() override { ensure_loaded(); }
};

TEST_F(CytKeySet, SchedulesByAlgorithm)
{
    const Bytes key = pattern(32, 3);
    const Bytes k2(key.begin() + 8, key.begin() + 16);

    cyt_key_set des = gen(129, key, CYT_DIR_ENCRYPT);
    cyt_key_set zeros;
    memset(&zeros, 0, sizeof(zeros));
    EXPECT_EQ(memcmp(des.des[1], zeros.des[1], CYT_DES_SCHEDULE_SIZE), 0);

    // Two-key 3DES: K3 repeats K1; K2 is the schedule of bytes 8..15.
    cyt_key_set ede = gen(258, key, CYT_DIR_ENCRYPT);
    EXPECT_EQ(memcmp(ede.des[0], des.des[0], CYT_DES_SCHEDULE_SIZE), 0);
    EXPECT_EQ(memcmp(ede.des[2], ede.des[0], CYT_DES_SCHEDULE_SIZE), 0);
    cyt_key_set des_k2 = gen(129, k2, CYT_DIR_ENCRYPT);
    EXPECT_EQ(memcmp(ede.des[1], des_k2.des[0], CYT_DES_SCHEDULE_SIZE), 0);
    // This id takes 24 key bytes, so the third schedule comes from bytes 16..23 instead of
    // repeating the first.
    cyt_key_set ede3 = gen(4866, key, CYT_DIR_ENCRYPT);
    EXPECT_NE(memcmp(ede3.des[2], ede3.des[0], CYT_DES_SCHEDULE_SIZE), 0);

    // AES: feedback modes use the forward schedule in both directions.
    EXPECT_TRUE(same_key_set(gen(2052, key, CYT_DIR_DECRYPT), gen(2052, key, CYT_DIR_ENCRYPT)));
    // Decrypting in one mode is compared with encrypting in another, which shows that the schedule
    // depends on the key and its direction, not on the mode itself.
    EXPECT_TRUE(same_key_set(gen(2056, key, CYT_DIR_DECRYPT), gen(2050, key, CYT_DIR_ENCRYPT)));
    // 2050 is no feedback mode, so its decryption needs a schedule of its own.
    EXPECT_FALSE(same_key_set(gen(2050, key, CYT_DIR_DECRYPT), gen(2050, key, CYT_DIR_ENCRYPT)));
    // The key size of the id decides how much of the key counts.
    EXPECT_TRUE(same_key_set(gen(514, key, CYT_DIR_ENCRYPT),
                             gen(514, Bytes(key.begin(), key.begin() + 16), CYT_DIR_ENCRYPT)));
}

TEST_F(CytKeySet, Rc4KeyLength)
{
    // With flag 0 these five bytes become 1..5 followed by eleven zeros, which padded spells out.
    // With flag 1 the length counts as given, so the same five bytes must produce a different key
    // set.
    const Bytes five = {1, 2, 3, 4, 5};
    Bytes padded = five;
    padded.resize(16, 0);
    // Flag clear: exactly 16 bytes, zero-filled.
    EXPECT_TRUE(
        same_key_set(gen(4096, five, CYT_DIR_ENCRYPT, 0), gen(4096, padded, CYT_DIR_ENCRYPT, 1)));
    EXPECT_FALSE(
        same_key_set(gen(4096, five, CYT_DIR_ENCRYPT, 1), gen(4096, padded, CYT_DIR_ENCRYPT, 1)));
    // Flag clear with a long key: its first 16 bytes.
    const Bytes longer = pattern(40, 9);
    EXPECT_TRUE(
        same_key_set(gen(4096, longer, CYT_DIR_ENCRYPT, 0),
                     gen(4096, Bytes(longer.begin(), longer.begin() + 16), CYT_DIR_ENCRYPT, 1)));
    // Keys above 256 bytes are cut to 256.
    const Bytes huge = pattern(300, 1);
    EXPECT_TRUE(
        same_key_set(gen(4096, huge, CYT_DIR_ENCRYPT, 1),
                     gen(4096, Bytes(huge.begin(), huge.begin() + 256), CYT_DIR_ENCRYPT, 1)));
}

TEST_F(CytKeySet, NoLegacyKeySet)
{
    const Bytes key = pattern(32, 0);
    cyt_key_set ks;
    for (cyt_cipher_id id : {65u, 72u, 2304u, 4352u, 2688u, 5000u, 0u}) {
        EXPECT_EQ(cyt_gen_key_set(nullptr, id, key.data(), 32, &ks, 1, 0), 0) << id;
    }
    uint8_t byte = 1;
    EXPECT_EQ(cyt_gen_key_set(nullptr, 4096, &byte, 0, &ks, 1, 1), 0);  // empty RC4 key
    EXPECT_EQ(cyt_gen_key_set(nullptr, 2050, key.data(), 32, nullptr, 1, 0), 0);
}

TEST(CytFold, VariableLengthFnv1a)
{
    const uint8_t two[] = {0x34, 0x12};
    EXPECT_EQ(cyt_fold_fnv1a(two, 2), 0x1234u);  // host order, not the byte loop
    // With no input the result is the starting value, 0.
    EXPECT_EQ(cyt_fold_fnv1a(two, 0), 0u);
    const uint8_t a[] = {'a'};
    EXPECT_EQ(cyt_fold_fnv1a(a, 1), 0x61u * 16777619u);
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Folding starts from 0 rather than from the usual FNV-1a offset basis, and the products wrap
    // at 32 bits. For the single byte 'a' that leaves 0x61 times the prime.
    uint32_t h = 0;
    for (uint8_t b : abc) {
        h = (h ^ b) * 16777619u;
    }
    EXPECT_EQ(cyt_fold_fnv1a(abc, 3), h);
}

// A cache for one test, torn down with it.
class CytCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_loaded();
        xqenv_init(&env_);
        cyt_cache_init(&env_);
        // A fatal failure in SetUp skips the test body, which dereferences this pointer freely.
        ASSERT_NE(global_cyt_cache, nullptr);
    }
    void TearDown() override
    {
        cyt_cache_deinit(&env_);
        EXPECT_EQ(global_cyt_cache, nullptr);
    }

    // Lists the cached ids from most to least recently used by following the older links. Ids
    // alone identify entries where a test uses one key and one direction throughout.
    static std::vector<cyt_cipher_id> recency()
    {
        std::vector<cyt_cipher_id> ids;
        for (cyt_cache_entry* e = global_cyt_cache->newest; e != nullptr; e = e->older) {
            ids.push_back(e->id);
        }
        return ids;
    }

    // Must outlive the cache, since TearDown passes it to cyt_cache_deinit.
    xqenv env_;
};

TEST(CytCacheAbsent, WithoutEnvironmentNothingIsCached)
{
    ensure_loaded();
    // Without an environment no cache is created, and the calls below must cope with the null
    // global pointer.
    cyt_cache_init(nullptr);
    EXPECT_EQ(global_cyt_cache, nullptr);
    const Bytes key = pattern(16, 5);
    cyt_key_set ks = gen(514, key, CYT_DIR_ENCRYPT);
    EXPECT_EQ(cyt_cache_get_keyset(514, key.data(), 16, CYT_DIR_ENCRYPT, &ks), 0);
    EXPECT_EQ(cyt_search_key_set(&ks, 514, CYT_DIR_ENCRYPT), nullptr);
    cyt_enter();  // no cache: no lock to take
    cyt_leave();
    cyt_cache_deinit(nullptr);
}

TEST_F(CytCache, EntriesByIdKeyAndDirection)
{
    const Bytes key = pattern(16, 5);
    cyt_key_set enc = gen(514, key, CYT_DIR_ENCRYPT, 0, &env_);
    cyt_key_set dec = gen(514, key, CYT_DIR_DECRYPT, 0, &env_);
    // A feedback mode has the same schedule in both directions, yet direction is part of an
    // entry's identity, so 514 and 516 make four entries in total.
    gen(516, key, CYT_DIR_ENCRYPT, 0, &env_);
    gen(516, key, CYT_DIR_DECRYPT, 0, &env_);
    EXPECT_EQ(global_cyt_cache->n_entries, 4);

    cyt_key_set out;
    ASSERT_EQ(cyt_cache_get_keyset(514, key.data(), 16, CYT_DIR_DECRYPT, &out), 1);
    EXPECT_TRUE(same_key_set(out, dec));
    ASSERT_EQ(cyt_cache_get_keyset(514, key.data(), 16, CYT_DIR_ENCRYPT, &out), 1);
    EXPECT_TRUE(same_key_set(out, enc));
    // A shorter length misses even though all 15 bytes match the stored key.
    EXPECT_EQ(cyt_cache_get_keyset(514, key.data(), 15, CYT_DIR_ENCRYPT, &out), 0);
    EXPECT_EQ(cyt_cache_get_keyset(513, key.data(), 16, CYT_DIR_ENCRYPT, &out), 0);
    const Bytes other = pattern(16, 6);
    EXPECT_EQ(cyt_cache_get_keyset(514, other.data(), 16, CYT_DIR_ENCRYPT, &out), 0);
    const Bytes huge = pattern(300, 1);
    EXPECT_EQ(cyt_cache_get_keyset(514, huge.data(), 300, CYT_DIR_ENCRYPT, &out), 0);

    // A hit is served from the cache: a tampered entry shows through.
    cyt_cache_entry* e = cyt_search_key_set(&enc, 514, CYT_DIR_ENCRYPT);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key_len, 16);
    e->key_set.bytes[0] ^= 0xFF;
    cyt_key_set hit = gen(514, key, CYT_DIR_ENCRYPT, 0, &env_);
    EXPECT_EQ(hit.bytes[0], static_cast<uint8_t>(enc.bytes[0] ^ 0xFF));
    // The search compares schedule contents, so the original no longer matches the altered entry.
    EXPECT_EQ(cyt_search_key_set(&enc, 514, CYT_DIR_ENCRYPT), nullptr);

    // Keys above 256 bytes are cached under their first 256.
    gen(4096, huge, CYT_DIR_ENCRYPT, 1, &env_);
    EXPECT_EQ(cyt_cache_get_keyset(4096, huge.data(), 256, CYT_DIR_ENCRYPT, &out), 1);
}

TEST_F(CytCache, ReadMovesToNewestInsertOfKnownEntryChangesNothing)
{
    const Bytes key = pattern(24, 1);
    gen(1025, key, CYT_DIR_ENCRYPT, 0, &env_);
    gen(1026, key, CYT_DIR_ENCRYPT, 0, &env_);
    cyt_key_set third = gen(1028, key, CYT_DIR_ENCRYPT, 0, &env_);
    EXPECT_EQ(recency(), (std::vector<cyt_cipher_id>{1028, 1026, 1025}));

    cyt_key_set out;
    ASSERT_EQ(cyt_cache_get_keyset(1025, key.data(), 24, CYT_DIR_ENCRYPT, &out), 1);
    // Reading 1025, the oldest, moves it to the front and leaves the order of the other two alone.
    EXPECT_EQ(recency(), (std::vector<cyt_cipher_id>{1025, 1028, 1026}));

    cyt_key_set changed = third;
    changed.bytes[0] ^= 1;
    // The entry for this id, key and direction exists already, so neither the altered key set nor
    // a new position may be taken over.
    cyt_cache_insert_keyset(&env_, 1028, key.data(), 24, &changed, CYT_DIR_ENCRYPT);
    EXPECT_EQ(recency(), (std::vector<cyt_cipher_id>{1025, 1028, 1026}));
    EXPECT_EQ(global_cyt_cache->n_entries, 3);
    ASSERT_EQ(cyt_cache_get_keyset(1028, key.data(), 24, CYT_DIR_ENCRYPT, &out), 1);
    EXPECT_TRUE(same_key_set(out, third));
}

TEST_F(CytCache, TwoByteKeysShareNoEntry)
{
    // 2-byte keys fold by value, so these land in different cells yet must be
    // told apart by their bytes wherever they land.
    const Bytes ab = {0x01, 0x02};
    const Bytes ba = {0x02, 0x01};
    // Flag 1 keeps the length at 2. With flag 0 both keys would be padded to 16 bytes and would
    // not take the two-byte path of the fold.
    cyt_key_set k1 = gen(4096, ab, CYT_DIR_ENCRYPT, 1, &env_);
    cyt_key_set k2 = gen(4096, ba, CYT_DIR_ENCRYPT, 1, &env_);
    EXPECT_FALSE(same_key_set(k1, k2));
    EXPECT_EQ(global_cyt_cache->n_entries, 2);
    hash_table* t = global_cyt_cache->table;
    // In little-endian order the bytes {0x01, 0x02} read as 0x0201, so the entry for ab must sit
    // in this cell.
    hash_cell* cell = hash_get_nth_cell(t, hash_calc_hash(0x0201, t));
    ASSERT_NE(cell->node, nullptr);
    EXPECT_EQ(memcmp(static_cast<cyt_cache_entry*>(cell->node)->key, ab.data(), 2), 0);
}

TEST_F(CytCache, FullPoolRecyclesLeastRecentlyUsed)
{
    mem2_pool* pool = global_cyt_cache->memobj->pool;
    cyt_key_set ks;
    memset(&ks, 0, sizeof(ks));
    uint32_t n = 0;
    // Puts the counter into the first four of eight zeroed bytes, so each counter value gives a
    // distinct key.
    auto key_of = [](uint32_t i) {
        Bytes k(8);
        memcpy(k.data(), &i, sizeof(i));
        return k;
    };
    while (!mem2_pool_is_full(&env_, pool, sizeof(cyt_cache_entry), nullptr)) {
        Bytes k = key_of(n);
        ks.bytes[0] = static_cast<uint8_t>(n);
        cyt_cache_insert_keyset(&env_, 129, k.data(), 8, &ks, CYT_DIR_ENCRYPT);
        n++;
        // Ends the test if the pool keeps growing instead of looping without limit.
        ASSERT_LT(n, 100000u) << "the pool never fills";
    }
    // Entries 0, 1 and 2 are all used below.
    ASSERT_GT(n, 2u);
    const int64_t count = global_cyt_cache->n_entries;
    // Nothing may be recycled while the pool still has room.
    EXPECT_EQ(count, n);

    // Entry 0 is the oldest; reading it spares it, so entry 1 goes.
    Bytes k0 = key_of(0);
    Bytes k1 = key_of(1);
    cyt_key_set out;
    ASSERT_EQ(cyt_cache_get_keyset(129, k0.data(), 8, CYT_DIR_ENCRYPT, &out), 1);
    Bytes fresh = key_of(n);
    // The keys so far used counters 0 to n - 1, so n is new. After the read of entry 0 the order
    // from newest is 0, n - 1, ..., 2, 1, and the insert must reuse the slot of entry 1 with the
    // count unchanged.
    cyt_cache_insert_keyset(&env_, 129, fresh.data(), 8, &ks, CYT_DIR_ENCRYPT);
    EXPECT_EQ(global_cyt_cache->n_entries, count);
    EXPECT_EQ(cyt_cache_get_keyset(129, k1.data(), 8, CYT_DIR_ENCRYPT, &out), 0);
    EXPECT_EQ(cyt_cache_get_keyset(129, k0.data(), 8, CYT_DIR_ENCRYPT, &out), 1);
    EXPECT_EQ(cyt_cache_get_keyset(129, fresh.data(), 8, CYT_DIR_ENCRYPT, &out), 1);
    Bytes k2 = key_of(2);
    EXPECT_EQ(cyt_cache_get_keyset(129, k2.data(), 8, CYT_DIR_ENCRYPT, &out), 1);
}

}  // namespace
