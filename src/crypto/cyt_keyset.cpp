/* Key sets of the legacy mode, their process-wide cache and the built-in default
 * key and IV. */
#include <string.h>

#include "cyt_priv.h"
#include "xq/mem.h"

// Null before cyt_cache_init, after a failed init and after deinit. The functions below test it
// first, so key sets can still be built without a cache, only anew each time.
cyt_cache* global_cyt_cache = nullptr;

namespace {

cyt_cache g_cache_storage;

/* Installation settings: every process that reads what another wrote under the
 * defaults must carry the same values. */
uint8_t g_default_key[CYT_DEFAULT_KEY_LEN] = {
    0xC1, 0x42, 0xE6, 0x68, 0x51, 0xE3, 0x52, 0x7D, 0xAF, 0x46, 0xF0, 0xA8, 0x2E, 0x22, 0xF2, 0x01,
    0xCF, 0xCD, 0x1F, 0x3A, 0x22, 0x95, 0x4C, 0x53, 0xC6, 0x44, 0x8B, 0xDC, 0x2D, 0x6F, 0x32, 0xEA,
};
// One byte longer than the IV because C++ demands room for the terminating null of the literal.
// The setter copies CYT_DEFAULT_IV_LEN bytes and leaves that last byte alone.
uint8_t g_default_iv[CYT_DEFAULT_IV_LEN + 1] = "_06&!@++?6~~_&:@5_:4*8885.@~&?66";

// The full key is compared, so two keys with the same fold cannot be confused. Direction belongs
// to the identity because AES has different schedules for encryption and decryption. With length 0
// the key may be null and memcmp is skipped.
bool
entry_matches(const cyt_cache_entry* e, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
              int32_t direction)
{
    return e->key_len == key_len && e->id == id && e->direction == direction &&
           (key_len == 0 || memcmp(e->key, key, key_len) == 0);
}

// Walks one bucket's chain. The caller must hold the cache mutex, and the entry found is only
// dependable while it does.
cyt_cache_entry*
chain_find(cyt_cache* cache, uint32_t fold, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
           int32_t direction)
{
    hash_cell* cell = hash_get_nth_cell(cache->table, hash_calc_hash(fold, cache->table));
    for (cyt_cache_entry* e = static_cast<cyt_cache_entry*>(cell->node); e != nullptr;
         e = e->chain) {
        if (entry_matches(e, id, key, key_len, direction)) {
            return e;
        }
    }
    return nullptr;
}

// Takes an entry out of the recency list and moves the ends if needed. With A newest, then B, then
// C, removing A makes B the newest and clears its newer link. The hash chain is not touched, so
// recycling an entry needs chain_unlink as well.
void
recency_unlink(cyt_cache* cache, cyt_cache_entry* e)
{
    if (e->newer != nullptr) {
        e->newer->older = e->older;
    } else {
        cache->newest = e->older;
    }
    if (e->older != nullptr) {
        e->older->newer = e->newer;
    } else {
        cache->oldest = e->newer;
    }
    e->newer = nullptr;
    e->older = nullptr;
}

// The entry must not be in the list already. In an empty list it becomes newest and oldest at
// once.
void
recency_push_newest(cyt_cache* cache, cyt_cache_entry* e)
{
    e->older = cache->newest;
    e->newer = nullptr;
    if (cache->newest != nullptr) {
        cache->newest->newer = e;
    }
    cache->newest = e;
    if (cache->oldest == nullptr) {
        cache->oldest = e;
    }
}

// Finds the bucket through the fold stored in the entry, so this must run before the entry is
// cleared.
void
chain_unlink(cyt_cache* cache, cyt_cache_entry* e)
{
    hash_cell* cell = hash_get_nth_cell(cache->table, hash_calc_hash(e->fold, cache->table));
    // Holding the address of the link, not the previous entry, lets the bucket head and an inner
    // entry be removed by the same assignment.
    cyt_cache_entry** link = reinterpret_cast<cyt_cache_entry**>(&cell->node);
    while (*link != nullptr && *link != e) {
        link = &(*link)->chain;
    }
    if (*link == e) {
        *link = e->chain;
    }
    e->chain = nullptr;
}

bool
des_schedule(const cyt_lib* lib, const uint8_t* key8, uint8_t* schedule)
{
    if (lib->DES_set_key_unchecked == nullptr) {
        return false;
    }
    // The unchecked form accepts any 8 bytes: neither parity nor weak keys make it fail.
    lib->DES_set_key_unchecked(key8, schedule);
    return true;
}

}  // namespace

// Holds the cache mutex across several steps of a caller, such as cyt_search_key_set and the use
// of the entry it returns. Without a cache both this and cyt_leave do nothing.
void
cyt_enter(void)
{
    if (global_cyt_cache != nullptr) {
        os_mutex2_enter(&global_cyt_cache->mutex);
    }
}

void
cyt_leave(void)
{
    if (global_cyt_cache != nullptr) {
        os_mutex2_exit(&global_cyt_cache->mutex);
    }
}

// Does nothing if the cache already exists. A failure at any step undoes the earlier ones and
// leaves the global pointer null.
void
cyt_cache_init(xqenv* env)
{
    if (env == nullptr || global_cyt_cache != nullptr) {
        return;
    }
    cyt_cache* cache = &g_cache_storage;
    memset(cache, 0, sizeof(*cache));
    cache->memobj = rt_memobj_mem2_pool_create_low(
        env, CYT_CACHE_POOL_NAME, RT_MEMOBJ_NO_PARENT, CYT_CACHE_INIT_SIZE, CYT_CACHE_EXT_SIZE,
        CYT_CACHE_TARGET_SIZE, 1, 0, nullptr, __FILE__, __LINE__);
    if (cache->memobj == nullptr) {
        return;
    }
    cache->table = hash_create_in_memobj(env, cache->memobj, CYT_CACHE_EXPECTED);
    if (cache->table == nullptr) {
        rt_memobj_destroy(env, cache->memobj);
        cache->memobj = nullptr;
        return;
    }
    os_mutex2_create(&cache->mutex);
    // Set last, since a non-null pointer tells the other functions that pool, table and mutex are
    // ready.
    global_cyt_cache = cache;
}

// Order matters: entries and table live in the pool, so they are released before it is destroyed,
// and the pool pointer is kept in a local because the cache record is wiped at the end.
void
cyt_cache_deinit(xqenv* env)
{
    cyt_cache* cache = global_cyt_cache;
    if (cache == nullptr) {
        return;
    }
    rt_memobj* mo = cache->memobj;
    while (cache->newest != nullptr) {
        cyt_cache_entry* e = cache->newest;
        recency_unlink(cache, e);
        mo->free_fn(env, mo->ctx, e);
    }
    hash_table_free_by_memobj(env, cache->table, mo);
    os_mutex2_free(&cache->mutex);
    rt_memobj_destroy(env, mo);
    memset(cache, 0, sizeof(*cache));
    global_cyt_cache = nullptr;
}

// Returns 1 with a copy of the cached set, or 0 with key_set untouched. Keys longer than
// CYT_KEY_MAX are refused here; cyt_gen_key_set shortens them before it asks.
int32_t
cyt_cache_get_keyset(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, int32_t direction,
                     cyt_key_set* key_set)
{
    cyt_cache* cache = global_cyt_cache;
    if (cache == nullptr || key_set == nullptr || key_len > CYT_KEY_MAX ||
        (key == nullptr && key_len > 0)) {
        return 0;
    }
    uint32_t fold = cyt_fold_fnv1a(key, key_len);
    os_mutex2_enter(&cache->mutex);
    cyt_cache_entry* e = chain_find(cache, fold, id, key, key_len, direction);
    if (e != nullptr) {
        // Copied while the mutex is held, since an insert by another thread may recycle the entry
        // as soon as it is released.
        memcpy(key_set, &e->key_set, sizeof(*key_set));
        // A hit becomes the newest entry, which keeps the oldest end the least recently used one.
        if (cache->newest != e) {
            recency_unlink(cache, e);
            recency_push_newest(cache, e);
        }
    }
    os_mutex2_exit(&cache->mutex);
    return e != nullptr ? 1 : 0;
}

// Best effort: with no cache, an entry already present or no memory it returns silently, and the
// caller keeps its own key set.
void
cyt_cache_insert_keyset(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                        const cyt_key_set* key_set, int32_t direction)
{
    cyt_cache* cache = global_cyt_cache;
    if (cache == nullptr || key_set == nullptr || (key == nullptr && key_len > 0)) {
        return;
    }
    if (key_len > CYT_KEY_MAX) {
        key_len = CYT_KEY_MAX;
    }
    uint32_t fold = cyt_fold_fnv1a(key, key_len);
    os_mutex2_enter(&cache->mutex);
    // Lookup and insert lock separately, so two threads can both miss and build the same set. The
    // second one finds the entry here and adds no duplicate.
    if (chain_find(cache, fold, id, key, key_len, direction) != nullptr) {
        os_mutex2_exit(&cache->mutex);
        return;
    }
    rt_memobj* mo = cache->memobj;
    cyt_cache_entry* e = nullptr;
    if (cache->oldest != nullptr &&
        mem2_pool_is_full(env, mo->pool, sizeof(cyt_cache_entry), nullptr)) {
        /* The pool bounds the cache: recycle the least recently used entry. */
        e = cache->oldest;
        // Both lists must let go of the entry, and the chain goes first here while the stored fold
        // is still intact; the memory is then reused without an allocation.
        chain_unlink(cache, e);
        recency_unlink(cache, e);
        cache->n_entries--;
    } else {
        e = static_cast<cyt_cache_entry*>(
            mo->alloc_fn(env, mo->ctx, sizeof(cyt_cache_entry), __FILE__, __LINE__));
    }
    if (e == nullptr) {
        os_mutex2_exit(&cache->mutex);
        return;
    }
    // Clears the former key and schedule of a recycled entry, so a shorter new key leaves no old
    // bytes behind it.
    memset(e, 0, sizeof(*e));
    e->id = id;
    e->key_len = static_cast<uint16_t>(key_len);
    if (key_len > 0) {
        memcpy(e->key, key, key_len);
    }
    memcpy(&e->key_set, key_set, sizeof(e->key_set));
    e->direction = direction;
    e->fold = fold;
    hash_cell* cell = hash_get_nth_cell(cache->table, hash_calc_hash(fold, cache->table));
    e->chain = static_cast<cyt_cache_entry*>(cell->node);
    cell->node = e;
    recency_push_newest(cache, e);
    cache->n_entries++;
    os_mutex2_exit(&cache->mutex);
}

// Reverse lookup from a finished key set to its entry, by walking the whole recency list. It takes
// no lock itself, and the returned entry may be recycled by an insert, so the mutex has to be held
// around the call and the use of the result.
cyt_cache_entry*
cyt_search_key_set(const cyt_key_set* key_set, cyt_cipher_id id, int32_t direction)
{
    cyt_cache* cache = global_cyt_cache;
    if (cache == nullptr || key_set == nullptr) {
        return nullptr;
    }
    for (cyt_cache_entry* e = cache->newest; e != nullptr; e = e->older) {
        if (e->id == id && e->direction == direction &&
            memcmp(&e->key_set, key_set, sizeof(*key_set)) == 0) {
            return e;
        }
    }
    return nullptr;
}

// Gives the key schedule for the legacy ciphers, from the cache or freshly built and then cached.
// Short keys are padded with zeros and keys beyond CYT_KEY_MAX are cut. On failure it returns 0
// and key_set keeps its former content.
int32_t
cyt_gen_key_set(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                cyt_key_set* key_set, int32_t direction, int32_t rc4_len_flag)
{
    if (key_set == nullptr || (key == nullptr && key_len > 0)) {
        return 0;
    }
    if (key_len > CYT_KEY_MAX) {
        key_len = CYT_KEY_MAX;
    }
    if (cyt_cache_get_keyset(id, key, key_len, direction, key_set)) {
        return 1;
    }
    /* Schedules read the key from a zero-filled area, so that bytes the caller did
     * not give never reach a key set (nor a cached one under the same entry key). */
    uint8_t area[CYT_KEY_MAX];
    memset(area, 0, sizeof(area));
    if (key_len > 0) {
        memcpy(area, key, key_len);
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    cyt_key_set ks;
    // Most algorithms fill only part of the set. Zeroing the rest gives equal keys equal bytes,
    // which the memcmp in cyt_search_key_set depends on.
    memset(&ks, 0, sizeof(ks));
    uint32_t algo = cyt_algo_part(id);
    switch (algo) {
    case CYT_ALGO_DES:
        if (!des_schedule(lib, area, ks.des[0])) {
            return 0;
        }
        break;
    case CYT_ALGO_DESEDE:
        if (!des_schedule(lib, area, ks.des[0]) || !des_schedule(lib, area + 8, ks.des[1])) {
            return 0;
        }
        // Two-key triple DES uses the first key again as the third: bytes 0 to 7 give schedules
        // one and three, bytes 8 to 15 schedule two.
        memcpy(ks.des[2], ks.des[0], CYT_DES_SCHEDULE_SIZE);
        break;
    case CYT_ALGO_DESEDE3:
        if (!des_schedule(lib, area, ks.des[0]) || !des_schedule(lib, area + 8, ks.des[1]) ||
            !des_schedule(lib, area + 16, ks.des[2])) {
            return 0;
        }
        break;
    case CYT_ALGO_AES128:
    case CYT_ALGO_AES192:
    case CYT_ALGO_AES256: {
        if (lib->AES_set_encrypt_key == nullptr || lib->AES_set_decrypt_key == nullptr) {
            return 0;
        }
        // For AES192 this is 24 * 8 = 192. The schedule function reads that many bits from the
        // area whatever key_len was, so CYT_KEY_MAX has to be at least 32 for AES256.
        int bits = static_cast<int>(cyt_get_key_size(id) * 8);
        uint32_t mode = cyt_mode_part(id);
        /* The feedback modes run the forward cipher in both directions. */
        bool forward = direction == CYT_DIR_ENCRYPT || mode == CYT_MODE_CFB ||
                       mode == CYT_MODE_CFB1 || mode == CYT_MODE_CFB8 || mode == CYT_MODE_OFB;
        int rc = forward ? lib->AES_set_encrypt_key(area, bits, ks.aes)
                         : lib->AES_set_decrypt_key(area, bits, ks.aes);
        if (rc != 0) {
            return 0;
        }
        break;
    }
    case CYT_ALGO_RC4: {
        if (lib->RC4_set_key == nullptr) {
            return 0;
        }
        // Without the flag 16 bytes are always used: a 5-byte key is followed by 11 zero bytes.
        // With it the same key is scheduled with length 5, which gives a different key stream.
        uint32_t len = rc4_len_flag ? (key_len & 0xFFFFu) : 16u;
        /* libcrypto's schedule loops over the key modulo its length. */
        if (len == 0) {
            return 0;
        }
        lib->RC4_set_key(ks.rc4, static_cast<int>(len), area);
        break;
    }
    default:
        return 0;
    }
    // Handed out only once the schedule is complete, then cached under the caller's key and
    // direction.
    memcpy(key_set, &ks, sizeof(ks));
    cyt_cache_insert_keyset(env, id, key, key_len, &ks, direction);
    return 1;
}

// Returns the live array, not a copy, so a later cyt_set_global_default_key changes what this
// pointer shows.
const uint8_t*
cyt_get_global_default_key(void)
{
    return g_default_key;
}

const uint8_t*
cyt_get_global_default_iv(void)
{
    return g_default_iv;
}

// Reads exactly CYT_DEFAULT_KEY_LEN bytes from the caller, who must supply that many; null leaves
// the current key in force.
void
cyt_set_global_default_key(const uint8_t* key)
{
    if (key != nullptr) {
        memcpy(g_default_key, key, CYT_DEFAULT_KEY_LEN);
    }
}

void
cyt_set_global_default_iv(const uint8_t* iv)
{
    if (iv != nullptr) {
        memcpy(g_default_iv, iv, CYT_DEFAULT_IV_LEN);
    }
}
