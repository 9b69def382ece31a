/* Internals of the cryptography core shared by its sources and its tests. */
#ifndef XQ_CRYPTO_CYT_PRIV_H
#define XQ_CRYPTO_CYT_PRIV_H

#include <stdint.h>
#include <string.h>

#include "xq/cyt.h"
#include "xq/hash.h"
#include "xq/mem.h"
#include "xq/os.h"

XQ_EXTERN_C_BEGIN

/* One cached key set, taken from the cache's pool. */
struct cyt_cache_entry {
    cyt_cipher_id id;
    uint8_t key[CYT_KEY_MAX];
    uint32_t fold;
    uint16_t key_len;
    cyt_key_set key_set;
    int32_t direction;
    cyt_cache_entry* chain; /* next entry of the same hash cell */
    cyt_cache_entry* newer;
    cyt_cache_entry* older;
};

/* The process-wide cache; everything but the memory object is guarded by mutex. */
typedef struct cyt_cache {
    hash_table* table;
    int64_t n_entries;
    cyt_cache_entry* newest;
    cyt_cache_entry* oldest;
    os_mutex2 mutex;
    rt_memobj* memobj;
} cyt_cache;

/* 1 when an allocation of the plug-in registry was refused since the last call,
 * else 0; clears the mark. */
int32_t cyp_take_plugin_refusal(void);

/* The length of the folder cipher_path (set, not empty) names, its '/' added, as
 * cyt_get_external_lib_dir builds it before any fall-back (a relative one under
 * $XQ_HOME); 0 when it names none. */
size_t cyt_named_lib_dir_len(const char* cipher_path);

/* Points at the cache while it exists, else null. */
extern cyt_cache* global_cyt_cache;

#define CYT_CACHE_POOL_NAME "CYT_CACHE"
#define CYT_CACHE_INIT_SIZE (64u * 1024u)
#define CYT_CACHE_EXT_SIZE (64u * 1024u)
#define CYT_CACHE_TARGET_SIZE (10u * 1024u * 1024u)
#define CYT_CACHE_EXPECTED 10000u

/* The FNV-1a fold of variable-length bytes that places a cache entry: a 2-byte
 * value folds to its 16-bit value in host order; otherwise h = 0 and, per byte,
 * h = (h ^ byte) * 16777619. */
static inline uint32_t
cyt_fold_fnv1a(const uint8_t* bytes, uint32_t len)
{
    if (len == 2) {
        uint16_t v;
        memcpy(&v, bytes, 2);
        return v;
    }
    uint32_t h = 0;
    for (uint32_t i = 0; i < len; i++) {
        h = (h ^ bytes[i]) * 16777619u;
    }
    return h;
}

/* ---------------------------------------------------------------- RSA key form */
/* Byte length of a number. */
int32_t cyt_BN_num_bytes(const void* bn);
/* Writes the length word and the bytes of bn (null: length 0) at off: the offset
 * after them, or -1 when they do not fit cap (nothing written). */
int64_t cyt_write_bn2bin(const void* bn, uint8_t* buf, uint64_t off, uint64_t cap);
/* Reads a number at off into *slot (reused when set; length 0 leaves it): the offset
 * after it, or -1 when it runs past total. */
int64_t cyt_read_bin2bin(const uint8_t* buf, uint64_t off, uint64_t total, void** slot);
/* The form of the eight numbers (n, e, d, p, q, dmp1, dmq1, iqmp): 1, or 0 when it
 * does not fit cap. */
int32_t cyt_rsa_write_private_key_low(uint32_t version, const void* const* numbers, uint8_t* out,
                                      uint32_t cap, uint32_t* out_len);
/* 1 with the eight slots filled (absent numbers stay null), 0 for a malformed form
 * (the caller frees what the slots hold either way). */
int32_t cyt_rsa_read_private_key_low(void** numbers, const uint8_t* data, uint32_t len);

/* The accessor-function roads of cyt_rsa_write_private_key and
 * cyt_rsa_read_private_key. REQUIRES: rsa (and data) not null, the library's
 * RSA_get0_* (RSA_set0_*) entry points resolved. */
int32_t cyt_rsa_write_private_key_high(const void* rsa, uint8_t* out, uint32_t cap,
                                       uint32_t* out_len);
int32_t cyt_rsa_read_private_key_high(void* rsa, const uint8_t* data, uint32_t len);

XQ_EXTERN_C_END

#endif
