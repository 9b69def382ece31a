/* Digests and keyed digests by id: libcrypto's low-level functions in legacy mode,
 * EVP digest contexts in EVP mode, plug-in entry points for ids from 5000. */
#include <string.h>

#include "xq/cyt.h"

namespace {

// Longest expected digest, in bytes, that the two check functions accept; it sizes their stack
// buffers.
constexpr uint32_t kCheckArea = 1024;

/* The work area of a legacy context, aligned for libcrypto's context records. */
struct alignas(16) hash_area {
    // Must be large enough for the biggest low-level context used here, that of SHA384 and SHA512,
    // since libcrypto initialises it in place without knowing the size.
    uint8_t bytes[CYT_HASH_CTX_SIZE];
};

// Init, update, final and cleanup each ask this anew for the same context. The mode must therefore
// stay the same from init to cleanup, or a low-level work area would be handed to EVP functions or
// the other way round.
bool
evp_road(cyt_cipher_id id)
{
    return cyt_get_enc_type() == CYT_ENC_EVP && cyt_cipher_is_evp(id);
}

// Passes an algorithm part where an id is expected; cyt_get_hash_size reduces it once more, so a
// bare algorithm part has to survive that reduction unchanged.
bool
is_digest_algo(uint32_t algo)
{
    return cyt_get_hash_size(algo) != 0;
}

// Yields a row only if plug-ins are loaded and the row brings its own entry points, so callers can
// use row->crypto without a null test.
const cyt_cipher*
plugin_row(cyt_cipher_id id)
{
    if (id < CYT_EXT_ID_MIN || !cyp_get_external_ciphers()->loaded) {
        return nullptr;
    }
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    return row != nullptr && row->crypto != nullptr ? row : nullptr;
}

}  // namespace

// Digest length in bytes, with 0 for whatever is not a digest listed here. That 0 doubles as the
// "not a digest" answer for is_digest_algo and cyt_hash_final_evp.
uint32_t
cyt_get_hash_size(cyt_cipher_id id)
{
    switch (cyt_algo_part(id)) {
    case CYT_ALGO_MD5:
        return 16;
    case CYT_ALGO_SHA1:
        return 20;
    case CYT_ALGO_SHA224:
        return 28;
    case CYT_ALGO_SHA256:
    case CYT_ALGO_SM3:
        return 32;
    case CYT_ALGO_SHA384:
        return 48;
    case CYT_ALGO_SHA512:
        return 64;
    default:
        return 0;
    }
}

// Opens a new EVP context and stores it in *ctx, without reading what was there. On failure *ctx
// is left as it was and nothing stays allocated; on success the context has to go back through
// cyt_cleanup.
int32_t
cyt_hash_init_evp(cyt_cipher_id id, void** ctx)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (ctx == nullptr || lib->handle == nullptr || lib->EVP_MD_CTX_new == nullptr) {
        return 0;
    }
    const void* md = nullptr;
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    /* Only a digest row's fetched object is a digest. */
    if (row != nullptr && row->crypto == nullptr && cyt_cipher_is_hash(row)) {
        md = row->evp_obj;
    }
    // No fetched object, for instance because the cache was never filled, so the getter for the
    // algorithm serves instead. Neither source gives this function a reference to release.
    if (md == nullptr) {
        const void* (*ctor)(void) = nullptr;
        switch (cyt_algo_part(id)) {
        case CYT_ALGO_SHA224:
            ctor = lib->EVP_sha224;
            break;
        case CYT_ALGO_SHA256:
            ctor = lib->EVP_sha256;
            break;
        case CYT_ALGO_SHA384:
            ctor = lib->EVP_sha384;
            break;
        case CYT_ALGO_SHA512:
            ctor = lib->EVP_sha512;
            break;
        case CYT_ALGO_SM3:
            ctor = lib->EVP_sm3;
            break;
        case CYT_ALGO_MD5:
            ctor = lib->EVP_md5;
            break;
        case CYT_ALGO_SHA1:
            ctor = lib->EVP_sha1;
            break;
        default:
            break;
        }
        md = ctor != nullptr ? ctor() : nullptr;
    }
    if (md == nullptr) {
        return 0;
    }
    void* md_ctx = lib->EVP_MD_CTX_new();
    if (md_ctx == nullptr) {
        return 0;
    }
    // The context is not yet known to the caller at this point, so a failed start has to free it
    // here.
    if (lib->EVP_DigestInit_ex(md_ctx, md, nullptr) < 1) {
        lib->EVP_MD_CTX_free(md_ctx);
        return 0;
    }
    *ctx = md_ctx;
    return 1;
}

void
cyt_hash_update_evp(void* ctx, const uint8_t* data, uint32_t len)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    // Null data is accepted only with length 0, where the update adds nothing to the digest.
    if (ctx != nullptr && lib->EVP_DigestUpdate != nullptr && (data != nullptr || len == 0)) {
        lib->EVP_DigestUpdate(ctx, data, len);
    }
}

// Returns the number of bytes written, or -1. The context stays allocated afterwards and still
// needs cyt_cleanup.
int32_t
cyt_hash_final_evp(cyt_cipher_id id, void* ctx, uint8_t* out, uint32_t cap)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    uint32_t size = cyt_get_hash_size(id);
    // EVP_DigestFinal_ex takes no buffer size and writes the whole digest, so the room must be
    // checked beforehand: SHA256 with a cap of 20 is refused because it needs 32.
    if (size == 0 || cap < size || ctx == nullptr || out == nullptr ||
        lib->EVP_DigestFinal_ex == nullptr) {
        return -1;
    }
    unsigned int written = 0;
    if (lib->EVP_DigestFinal_ex(ctx, out, &written) != 1) {
        return -1;
    }
    return static_cast<int32_t>(written);
}

// The meaning of *ctx depends on the road. With EVP it is output only and receives a new context;
// with the low-level functions it must already point to a work area of the caller, which is
// initialised in place.
int32_t
cyt_hash_init(cyt_cipher_id id, void** ctx)
{
    if (ctx == nullptr || !cyt_cipher_is_supported(id)) {
        return 0;
    }
    if (evp_road(id)) {
        return cyt_hash_init_evp(id, ctx);
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    void* area = *ctx;
    if (area == nullptr || lib->handle == nullptr) {
        return 0;
    }
    int (*init)(void*) = nullptr;
    // Each case picks the function of exactly one algorithm. Update and final repeat the same
    // choice from the id, so all three calls must be given the same id.
    switch (cyt_algo_part(id)) {
    case CYT_ALGO_SHA224:
        init = lib->SHA224_Init;
        break;
    case CYT_ALGO_SHA256:
        init = lib->SHA256_Init;
        break;
    case CYT_ALGO_SHA384:
        init = lib->SHA384_Init;
        break;
    case CYT_ALGO_SHA512:
        init = lib->SHA512_Init;
        break;
    case CYT_ALGO_MD5:
        init = lib->MD5_Init;
        break;
    case CYT_ALGO_SHA1:
        init = lib->SHA1_Init;
        break;
    default:
        return 0;
    }
    if (init == nullptr) {
        return 0;
    }
    init(area);
    return 1;
}

// Reports nothing: a null context, an unsupported id or null data with a length simply leaves the
// digest state unchanged. May be called repeatedly to feed a message in pieces.
void
cyt_hash_update(cyt_cipher_id id, void* ctx, const uint8_t* data, uint32_t len)
{
    if (ctx == nullptr || !cyt_cipher_is_supported(id) || (data == nullptr && len > 0)) {
        return;
    }
    if (evp_road(id)) {
        cyt_hash_update_evp(ctx, data, len);
        return;
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    int (*update)(void*, const void*, size_t) = nullptr;
    switch (cyt_algo_part(id)) {
    case CYT_ALGO_SHA224:
        update = lib->SHA224_Update;
        break;
    case CYT_ALGO_SHA256:
        update = lib->SHA256_Update;
        break;
    case CYT_ALGO_SHA384:
        update = lib->SHA384_Update;
        break;
    case CYT_ALGO_SHA512:
        update = lib->SHA512_Update;
        break;
    case CYT_ALGO_MD5:
        update = lib->MD5_Update;
        break;
    case CYT_ALGO_SHA1:
        update = lib->SHA1_Update;
        break;
    default:
        return;
    }
    if (update != nullptr) {
        update(ctx, data, len);
    }
}

// Finishes the digest on the road that init took and returns its length, for example 20 for SHA1.
int32_t
cyt_hash_final(cyt_cipher_id id, void* ctx, uint8_t* out, uint32_t cap)
{
    if (ctx == nullptr || !cyt_cipher_is_supported(id)) {
        return 0;
    }
    if (evp_road(id)) {
        return cyt_hash_final_evp(id, ctx, out, cap);
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    int (*final)(unsigned char*, void*) = nullptr;
    switch (cyt_algo_part(id)) {
    case CYT_ALGO_SHA224:
        final = lib->SHA224_Final;
        break;
    case CYT_ALGO_SHA256:
        final = lib->SHA256_Final;
        break;
    case CYT_ALGO_SHA384:
        final = lib->SHA384_Final;
        break;
    case CYT_ALGO_SHA512:
        final = lib->SHA512_Final;
        break;
    case CYT_ALGO_MD5:
        final = lib->MD5_Final;
        break;
    case CYT_ALGO_SHA1:
        final = lib->SHA1_Final;
        break;
    default:
        return 0;
    }
    // The low-level final functions know no buffer size either and write the full digest, so cap
    // is compared with the size first.
    uint32_t size = cyt_get_hash_size(id);
    if (final == nullptr || out == nullptr || cap < size) {
        return 0;
    }
    final(out, ctx);
    return static_cast<int32_t>(size);
}

// Frees only EVP digest contexts. A low-level context is the caller's own memory, on the stack in
// cyt_hash_gen_digest, and must not reach EVP_MD_CTX_free.
void
cyt_cleanup(cyt_cipher_id id, void* ctx)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (ctx != nullptr && evp_road(id) && is_digest_algo(cyt_algo_part(id)) &&
        lib->EVP_MD_CTX_free != nullptr) {
        lib->EVP_MD_CTX_free(ctx);
    }
}

// One-shot digest over init, update, final and cleanup. Empty input is valid and yields the digest
// of the empty message; null data with a length is refused before any context is opened.
int32_t
cyt_hash_gen_digest(cyt_cipher_id id, const uint8_t* data, uint32_t len, uint8_t* out, uint32_t cap)
{
    if (data == nullptr && len > 0) {
        return -1;
    }
    if (id < CYT_EXT_ID_MIN) {
        hash_area area;
        // Points at the stack area for the low-level road. On the EVP road init replaces this
        // pointer with an allocated context, and the area stays unused.
        void* ctx = &area;
        if (!cyt_hash_init(id, &ctx)) {
            return -1;
        }
        cyt_hash_update(id, ctx, data, len);
        int32_t rc = cyt_hash_final(id, ctx, out, cap);
        // Runs whatever final returned, because an EVP context would otherwise leak on failure.
        cyt_cleanup(id, ctx);
        return rc;
    }
    const cyt_cipher* row = plugin_row(id);
    if (row == nullptr) {
        return -1;
    }
    const cyt_crypto* c = row->crypto;
    // A plug-in gets a null pointer and supplies its own context, which its cipher_cleanup takes
    // back below.
    void* ctx = nullptr;
    if (!c->cipher_hash_init(id, &ctx)) {
        return -1;
    }
    c->cipher_hash_update(id, ctx, data, len);
    int32_t rc = c->cipher_hash_final(id, ctx, out, cap);
    c->cipher_cleanup(id, ctx);
    return rc;
}

// Keyed digests exist only as plug-ins: an id below CYT_EXT_ID_MIN finds no row here and gives -1.
int32_t
cyt_hash_mac_gen_digest(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data,
                        uint32_t len, uint8_t* out, uint32_t cap)
{
    const cyt_cipher* row = plugin_row(id);
    if (row == nullptr) {
        return -1;
    }
    const cyt_crypto* c = row->crypto;
    // The keyed entry points are optional in a plug-in, so all three are tested before the first
    // is called and no context is left half used.
    if (c->cipher_hash_mac_init == nullptr || c->cipher_hash_mac_update == nullptr ||
        c->cipher_hash_mac_final == nullptr) {
        return -1;
    }
    void* ctx = nullptr;
    if (!c->cipher_hash_mac_init(id, key, key_len, &ctx)) {
        return -1;
    }
    /* The context a successful init opened is always closed again. */
    if (!c->cipher_hash_mac_update(id, data, len, ctx)) {
        c->cipher_cleanup(id, ctx);
        return -1;
    }
    int32_t rc = c->cipher_hash_mac_final(id, ctx, out, cap);
    c->cipher_cleanup(id, ctx);
    // Folds every negative plug-in code into -1, the one failure value of this function.
    return rc < 0 ? -1 : rc;
}

// Chooses by the kind of the row, so one call serves both sorts of id. For a plain digest the key
// is ignored. The lookup also applies the mode check: SM3 in legacy mode gives -1.
int32_t
cyt_hash_gen_digest_ex(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data,
                       uint32_t len, uint8_t* out, uint32_t cap)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr) {
        return -1;
    }
    switch (row->kind & 0xFF) {
    case CYT_KIND_HMAC:
        return cyt_hash_mac_gen_digest(id, key, key_len, data, len, out, cap);
    case CYT_KIND_HASH:
        return cyt_hash_gen_digest(id, data, len, out, cap);
    default:
        return -1;
    }
}

// Recomputes the digest and compares it; 1 means equal, and failure to compute cannot be told
// apart from a mismatch.
int32_t
cyt_hash_check_digest(cyt_cipher_id id, const uint8_t* data, uint32_t len, const uint8_t* expected,
                      uint32_t expected_len)
{
    if (expected == nullptr || expected_len > kCheckArea) {
        return 0;
    }
    uint8_t area[kCheckArea];
    // The expected length serves as the buffer size, so a digest is never cut to fit. For SHA256,
    // 20 expected bytes are too little room and 40 differ from the 32 produced; both give 0.
    int32_t rc = cyt_hash_gen_digest(id, data, len, area, expected_len);
    return rc >= 0 && static_cast<uint32_t>(rc) == expected_len &&
           memcmp(area, expected, expected_len) == 0;
}

// Same comparison for ids that may be keyed: the digest comes from cyt_hash_gen_digest_ex, which
// passes the key on only for keyed kinds.
int32_t
cyt_hash_check_digest_ex(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                         const uint8_t* data, uint32_t len, const uint8_t* expected,
                         uint32_t expected_len)
{
    if (expected == nullptr || expected_len > kCheckArea) {
        return 0;
    }
    uint8_t area[kCheckArea];
    int32_t rc = cyt_hash_gen_digest_ex(id, key, key_len, data, len, area, expected_len);
    return rc >= 0 && static_cast<uint32_t>(rc) == expected_len &&
           memcmp(area, expected, expected_len) == 0;
}
