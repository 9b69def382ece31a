// A crypto plug-in for the tests, built as several libraries: PLUGIN_VARIANT picks
// the ciphers offered and the entry points exported (see CMakeLists.txt).
//
// The "cipher" XORs the data with the key and the IV, repeated; "digests" fold the
// data with FNV-1a into 32 bytes. Nothing here protects anything.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace {

struct Row {
    uint32_t id;
    const char* name;
    uint8_t kind;
    uint32_t blk_size;
    uint32_t kh_size;
    uint8_t mode;
    uint32_t extend;  // parameter 1
};

const char kName128[] =
    "N01234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"
    "90123456789012345678901234567890123456";
const char kName129[] =
    "M01234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"
    "901234567890123456789012345678901234567";
static_assert(sizeof(kName128) == 129 && sizeof(kName129) == 130, "name lengths");

#if PLUGIN_VARIANT == 1
// The full library: every optional entry point, ciphers of every kind and of the
// plug-in modes, and one row per cipher refusal.
const Row kRows[] = {
    {5000, "TP_XOR", 1, 16, 16, 2, 0},       {5001, "TP_SHA", 4, 0, 32, 0, 0},
    {5002, "TP_MAC", 5, 0, 32, 0, 0},        {5003, "TP_STREAM", 2, 0, 16, 0, 0},
    {5004, "TP_ASYM", 3, 0, 64, 0, 0},       {5005, "TP_EXTKEY16", 1, 16, 16, 64, 0},
    {5006, "TP_EXTKEY24", 1, 24, 16, 64, 0}, {5007, "TP_STOREKEY", 1, 16, 16, 65, 0},
    {5008, "TP_TRANS", 1, 16, 16, 66, 0},    {5009, "TP_KEYID", 1, 16, 16, 67, 0},
    {5010, "TP_PWDHASH", 4, 0, 128, 68, 0},  {5011, "TP_UPDATE", 1, 16, 16, 69, 0},
    {5012, "TP_VORNMM", 1, 16, 16, 70, 0},   {4999, "TP_LOWID", 1, 16, 16, 2, 0},
    {5013, "aes128_cbc", 1, 16, 16, 2, 0},   {5014, "tp_xor", 1, 16, 16, 2, 0},
    {5000, "TP_SAMEID", 1, 16, 16, 2, 0},    {5015, "TP_EXT256", 1, 16, 16, 2, 256},
    {5016, "TP_EXT257", 1, 16, 16, 2, 257},  {5017, kName128, 1, 16, 16, 2, 0},
    {5018, kName129, 1, 16, 16, 2, 0},       {5019, "TP_SHA65", 4, 0, 65, 0, 0},
    {5020, "TP_KEY256", 1, 16, 256, 2, 0},   {5021, "TP_KEY257", 1, 16, 257, 2, 0},
    {5022, "TP_ECB", 1, 16, 16, 1, 16},
};
#define HAS_NAME 1
#define PLUGIN_NAME "TESTCRYPTO"
#define PLUGIN_TYPE 1
#define HAS_INFO_EX 1
#define HAS_PARA 1
#define HAS_IV_INIT 1
#define HAS_OPTIONAL 1
#elif PLUGIN_VARIANT == 2
// The least library: only the required entry points (plain info, no IV inits, no
// name), so the modes that need more are refused.
const Row kRows[] = {
    {5100, "TQ_XOR", 1, 16, 16, 0, 0},    {5101, "TQ_MAC", 5, 0, 32, 0, 0},
    {5102, "TQ_TRANS", 1, 16, 16, 66, 0}, {5103, "TQ_STOREKEY", 1, 16, 16, 65, 0},
    {5104, "TQ_KEYID", 1, 16, 16, 67, 0}, {5105, "TQ_CBC", 1, 16, 16, 2, 0},
};
#define HAS_PARA 1
#elif PLUGIN_VARIANT == 3
// The same library name and type as variant 1: refused when it comes second.
const Row kRows[] = {{5200, "TR_XOR", 1, 16, 16, 2, 0}};
#define HAS_NAME 1
#define PLUGIN_NAME "testcrypto"
#define PLUGIN_TYPE 1
#elif PLUGIN_VARIANT == 4
// The same name as variant 1 under another type: loads beside it; offers an id
// variant 1 already holds.
const Row kRows[] = {{5300, "TS_XOR", 1, 16, 16, 2, 0}, {5000, "TS_SAMEID", 1, 16, 16, 2, 0}};
#define HAS_NAME 1
#define PLUGIN_NAME "TESTCRYPTO"
#define PLUGIN_TYPE 2
#elif PLUGIN_VARIANT == 5
// A library name over 128 characters.
const Row kRows[] = {{5400, "TT_XOR", 1, 16, 16, 2, 0}};
#define HAS_NAME 1
#define PLUGIN_NAME kName129
#define PLUGIN_TYPE 1
#elif PLUGIN_VARIANT == 6
// Lacks cipher_cleanup: not a plug-in at all.
const Row kRows[] = {{5500, "TU_XOR", 1, 16, 16, 2, 0}};
#define NO_CLEANUP 1
#endif

constexpr uint32_t kCount = sizeof(kRows) / sizeof(kRows[0]);

const Row*
find(uint32_t id)
{
    for (const Row& r : kRows) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

struct Ctx {
    uint32_t id;
    uint8_t key[64];
    uint32_t key_len;
    uint8_t iv[32];
    uint32_t iv_len;
    uint64_t fold[4];
};

Ctx*
new_ctx(uint32_t id, const uint8_t* key, uint32_t key_len, const uint8_t* iv, uint32_t iv_len)
{
    Ctx* c = static_cast<Ctx*>(calloc(1, sizeof(Ctx)));
    c->id = id;
    c->key_len = key_len < sizeof(c->key) ? key_len : sizeof(c->key);
    if (key != nullptr) {
        memcpy(c->key, key, c->key_len);
    }
    c->iv_len = iv_len < sizeof(c->iv) ? iv_len : sizeof(c->iv);
    if (iv != nullptr) {
        memcpy(c->iv, iv, c->iv_len);
    }
    for (int i = 0; i < 4; i++) {
        c->fold[i] = 1469598103934665603ull + static_cast<uint64_t>(i);
    }
    return c;
}

int32_t
xor_crypt(void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    const Ctx* c = static_cast<const Ctx*>(ctx);
    if (c == nullptr || cap < in_len) {
        return -1;
    }
    for (uint32_t i = 0; i < in_len; i++) {
        uint8_t k = c->key_len > 0 ? c->key[i % c->key_len] : 0;
        uint8_t v = c->iv_len > 0 ? c->iv[i % c->iv_len] : 0;
        out[i] = static_cast<uint8_t>(in[i] ^ k ^ v);
    }
    return static_cast<int32_t>(in_len);
}

void
fold(Ctx* c, const uint8_t* data, uint32_t len)
{
    for (uint32_t i = 0; i < len; i++) {
        for (int j = 0; j < 4; j++) {
            c->fold[j] = (c->fold[j] ^ data[i]) * 1099511628211ull;
        }
    }
}

int32_t
fold_final(Ctx* c, uint8_t* out, uint32_t cap)
{
    if (cap < 32) {
        return -1;
    }
    for (int j = 0; j < 4; j++) {
        memcpy(out + 8 * j, &c->fold[j], 8);
    }
    return 32;
}

}  // namespace

PLUGIN_API uint32_t
cipher_get_count(void)
{
    return kCount;
}

#if defined(HAS_INFO_EX)
PLUGIN_API int
cipher_get_info_ex(uint32_t index, uint32_t* id, char** name, uint8_t* kind, uint32_t* blk,
                   uint32_t* kh, uint8_t* mode)
{
    if (index < 1 || index > kCount) {
        return 0;
    }
    const Row& r = kRows[index - 1];
    *id = r.id;
    *name = const_cast<char*>(r.name);
    *kind = r.kind;
    *blk = r.blk_size;
    *kh = r.kh_size;
    // The plug-in modes come through the parameter call instead.
    *mode = r.mode < 64 ? r.mode : 0;
    return 1;
}
#else
PLUGIN_API int
cipher_get_info(uint32_t index, uint32_t* id, char** name, uint8_t* kind, uint32_t* blk,
                uint32_t* kh)
{
    if (index < 1 || index > kCount) {
        return 0;
    }
    const Row& r = kRows[index - 1];
    *id = r.id;
    *name = const_cast<char*>(r.name);
    *kind = r.kind;
    *blk = r.blk_size;
    *kh = r.kh_size;
    return 1;
}
#endif

#if defined(HAS_PARA)
PLUGIN_API int
cipher_get_para(uint32_t id, uint32_t para, void* value)
{
    // Rows are found by id and name order: the refusal rows that reuse an id
    // report the first row's parameters, which are harmless.
    const Row* r = find(id);
    if (r == nullptr) {
        return 0;
    }
    switch (para) {
    case 0:
#if defined(HAS_INFO_EX)
        if (r->mode < 64) {
            return 0;
        }
#else
        if (r->mode == 0) {
            return 0;
        }
#endif
        *static_cast<uint8_t*>(value) = r->mode;
        return 1;
    case 1:
        *static_cast<uint32_t*>(value) = r->extend;
        return 1;
    case 2:
        if (r->kind != 3) {
            return 0;
        }
        *static_cast<uint32_t*>(value) = 128;
        return 1;
    default:
        return 0;
    }
}
#endif

#if defined(HAS_IV_INIT)
PLUGIN_API int
cipher_encrypt_init_with_iv(uint32_t id, const uint8_t* key, uint32_t key_len, const uint8_t* iv,
                            uint32_t iv_len, void** ctx)
{
    if (find(id) == nullptr) {
        return 0;
    }
    *ctx = new_ctx(id, key, key_len, iv, iv_len);
    return 1;
}

PLUGIN_API int
cipher_decrypt_init_with_iv(uint32_t id, const uint8_t* key, uint32_t key_len, const uint8_t* iv,
                            uint32_t iv_len, void** ctx)
{
    return cipher_encrypt_init_with_iv(id, key, key_len, iv, iv_len, ctx);
}
#else
PLUGIN_API int
cipher_encrypt_init(uint32_t id, const uint8_t* key, uint32_t key_len, void** ctx)
{
    if (find(id) == nullptr) {
        return 0;
    }
    *ctx = new_ctx(id, key, key_len, nullptr, 0);
    return 1;
}

PLUGIN_API int
cipher_decrypt_init(uint32_t id, const uint8_t* key, uint32_t key_len, void** ctx)
{
    return cipher_encrypt_init(id, key, key_len, ctx);
}
#endif

PLUGIN_API int32_t
cipher_get_cipher_text_size(uint32_t id, void* reserved, uint32_t len)
{
    (void)reserved;
    return find(id) != nullptr ? static_cast<int32_t>(len) : -1;
}

PLUGIN_API int32_t
cipher_encrypt(uint32_t id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,
               uint32_t cap)
{
    (void)id;
    return xor_crypt(ctx, in, in_len, out, cap);
}

PLUGIN_API int32_t
cipher_decrypt(uint32_t id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,
               uint32_t cap)
{
    (void)id;
    return xor_crypt(ctx, in, in_len, out, cap);
}

PLUGIN_API int
cipher_hash_init(uint32_t id, void** ctx)
{
    const Row* r = find(id);
    if (r == nullptr || r->kind != 4) {
        return 0;
    }
    *ctx = new_ctx(id, nullptr, 0, nullptr, 0);
    return 1;
}

PLUGIN_API int
cipher_hash_update(uint32_t id, void* ctx, const uint8_t* data, uint32_t len)
{
    (void)id;
    fold(static_cast<Ctx*>(ctx), data, len);
    return 1;
}

PLUGIN_API int32_t
cipher_hash_final(uint32_t id, void* ctx, uint8_t* out, uint32_t cap)
{
    (void)id;
    return fold_final(static_cast<Ctx*>(ctx), out, cap);
}

#if !defined(NO_CLEANUP)
PLUGIN_API void
cipher_cleanup(uint32_t id, void* ctx)
{
    (void)id;
    free(ctx);
}
#endif

#if defined(HAS_NAME)
PLUGIN_API int
crypto_get_name(char** name, uint32_t* len)
{
    *name = const_cast<char*>(PLUGIN_NAME);
    *len = static_cast<uint32_t>(strlen(PLUGIN_NAME));
    return 1;
}

PLUGIN_API int
crypto_get_type(int32_t* type)
{
    *type = PLUGIN_TYPE;
    return 1;
}
#endif

#if defined(HAS_OPTIONAL)
// Fills the buffer with one byte value, so a test can tell it from libcrypto's.
PLUGIN_API int
cipher_gen_random(uint8_t* buf, uint32_t len)
{
    memset(buf, 0xA5, len);
    return 7;
}

PLUGIN_API int
cipher_hash_mac_init(uint32_t id, const uint8_t* key, uint32_t key_len, void** ctx)
{
    const Row* r = find(id);
    if (r == nullptr || r->kind != 5) {
        return 0;
    }
    Ctx* c = new_ctx(id, key, key_len, nullptr, 0);
    fold(c, key, key_len);
    *ctx = c;
    return 1;
}

PLUGIN_API int
cipher_hash_mac_update(uint32_t id, const uint8_t* data, uint32_t len, void* ctx)
{
    (void)id;
    fold(static_cast<Ctx*>(ctx), data, len);
    return 1;
}

PLUGIN_API int32_t
cipher_hash_mac_final(uint32_t id, void* ctx, uint8_t* out, uint32_t cap)
{
    (void)id;
    return fold_final(static_cast<Ctx*>(ctx), out, cap);
}

PLUGIN_API int
cipher_gen_respective_key(void** key, uint8_t* out, uint32_t* len, void* reserved)
{
    (void)key;
    (void)out;
    (void)len;
    (void)reserved;
    return 0;
}

PLUGIN_API int
cipher_gen_common_key(void** key, const uint8_t* peer, uint32_t len, void* r1, void* r2, void* r3)
{
    (void)key;
    (void)peer;
    (void)len;
    (void)r1;
    (void)r2;
    (void)r3;
    return 0;
}

// The update step of TP_UPDATE re-keys by XOR with both keys; it answers the first
// data byte modulo 3, so the tests meet the answers 0, 1 and 2. Other ids refuse.
PLUGIN_API int
cipher_encrypt_update_init(uint32_t id, void** ctx, const uint8_t* k1, uint32_t l1,
                           const uint8_t* k2, uint32_t l2)
{
    if (id != 5011 || l1 == 0 || l1 != l2) {
        return -1;
    }
    uint8_t key[64];
    uint32_t n = l1 < sizeof key ? l1 : sizeof key;
    for (uint32_t i = 0; i < n; i++) {
        key[i] = static_cast<uint8_t>(k1[i] ^ k2[i]);
    }
    *ctx = new_ctx(id, key, n, nullptr, 0);
    return 1;
}

PLUGIN_API int
cipher_encrypt_update(uint32_t id, void* ctx, const uint8_t* data, uint32_t len, uint8_t* out)
{
    (void)id;
    if (len == 0 || xor_crypt(ctx, data, len, out, len) < 0) {
        return -1;
    }
    return data[0] % 3;
}

// Asymmetric TP_ASYM: the private key (128 bytes) is the public key (64) twice; a
// signature is the data's fold XORed with the key.
PLUGIN_API int
cipher_asym_create_key_pair(uint32_t id, uint8_t* pub, uint32_t* pub_len, uint8_t* priv,
                            uint32_t* priv_len)
{
    if (id != 5004 || *pub_len < 64 || *priv_len < 128) {
        return 0;
    }
    for (uint32_t i = 0; i < 64; i++) {
        pub[i] = static_cast<uint8_t>(i * 7 + 3);
        priv[i] = priv[i + 64] = pub[i];
    }
    *pub_len = 64;
    *priv_len = 128;
    return 1;
}

namespace {

void
asym_sig(const uint8_t* key, const uint8_t* data, uint32_t len, uint8_t* sig)
{
    Ctx* c = new_ctx(5004, nullptr, 0, nullptr, 0);
    fold(c, data, len);
    fold_final(c, sig, 32);
    free(c);
    for (uint32_t i = 0; i < 32; i++) {
        sig[i] = static_cast<uint8_t>(sig[i] ^ key[i]);
    }
}

}  // namespace

PLUGIN_API int
cipher_asym_sign(uint32_t id, const uint8_t* key, uint32_t key_len, const uint8_t* data,
                 uint32_t data_len, uint8_t* sig, uint32_t* sig_len)
{
    if (id != 5004 || key_len != 128 || *sig_len < 32) {
        return 0;
    }
    asym_sig(key, data, data_len, sig);
    *sig_len = 32;
    return 1;
}

PLUGIN_API int
cipher_asym_verify(uint32_t id, const uint8_t* key, uint32_t key_len, const uint8_t* data,
                   uint32_t data_len, const uint8_t* sig, uint32_t sig_len)
{
    if (id != 5004 || key_len != 64 || sig_len != 32) {
        return 0;
    }
    uint8_t want[32];
    asym_sig(key, data, data_len, want);
    return memcmp(want, sig, 32) == 0 ? 1 : 0;
}

// The user check of protected objects accepts user "owner" with password "secret".
PLUGIN_API int
cipher_user_auth_verify(void* reserved, void* key, const char* user, uint32_t user_len,
                        const char* pwd, uint32_t pwd_len, void* extra)
{
    (void)reserved;
    (void)key;
    (void)extra;
    return user_len == 5 && memcmp(user, "owner", 5) == 0 && pwd_len == 6 &&
           memcmp(pwd, "secret", 6) == 0;
}

PLUGIN_API void
cipher_user_auth_destroy_key(void* reserved, void* key)
{
    (void)reserved;
    (void)key;
}

// TP_KEYID issues 16-byte key ids "KID0123456789ABC"; a capacity of 20 gets a
// 20-byte id (not the key size), and giving back an id of 20 bytes fails.
PLUGIN_API int
cipher_get_key_id(uint32_t id, uint8_t* out, uint32_t cap, uint32_t* len)
{
    static const char kKid[] = "KID0123456789ABCDEFG";
    *len = 0;
    if (id != 5009 || cap < 16) {
        return -1;
    }
    *len = cap == 20 ? 20 : 16;
    memcpy(out, kKid, *len);
    return 1;
}

PLUGIN_API int
cipher_free_key_id(uint32_t id, uint8_t* key_id, uint32_t len)
{
    (void)id;
    (void)key_id;
    return len == 20 ? -1 : 0;
}
#endif
