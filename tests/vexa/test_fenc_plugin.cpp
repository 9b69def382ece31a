// A cipher plug-in for the column-encryption tests: it serves the three searchable
// ciphers 5100, 5101 and 5102 with a keyed byte mask of its own (the same length
// out as in, a different mask per cipher), so a test can tell which cipher made a
// ciphertext. Every other entry point is present and does nothing.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "xq/cyt.h"

// The entry list below expands to a stub per name, and the names defined by hand further down
// would then be defined twice. While these macros stand, such a stub gets a stub_ name instead;
// they must be undefined before the real definitions, or those would be renamed too.
#define cipher_get_count stub_cipher_get_count
#define cipher_get_info stub_cipher_get_info
#define cipher_get_info_ex stub_cipher_get_info_ex
#define cipher_encrypt_init stub_cipher_encrypt_init
#define cipher_decrypt_init stub_cipher_decrypt_init
#define cipher_encrypt_init_with_iv stub_cipher_encrypt_init_with_iv
#define cipher_decrypt_init_with_iv stub_cipher_decrypt_init_with_iv
#define cipher_get_cipher_text_size stub_cipher_get_cipher_text_size
#define cipher_encrypt stub_cipher_encrypt
#define cipher_decrypt stub_cipher_decrypt
#define cipher_cleanup stub_cipher_cleanup
// ret() is zero for an arithmetic type and is also a valid return expression for void, so one body
// fits both.
#define STUB(ret, name, args)                                                                      \
    extern "C" __attribute__((visibility("default"))) ret name args                                \
    {                                                                                              \
        return ret();                                                                              \
    }
CYT_CRYPTO_ENTRIES(STUB)
#undef STUB
#undef cipher_get_count
#undef cipher_get_info
#undef cipher_get_info_ex
#undef cipher_encrypt_init
#undef cipher_decrypt_init
#undef cipher_encrypt_init_with_iv
#undef cipher_decrypt_init_with_iv
#undef cipher_get_cipher_text_size
#undef cipher_encrypt
#undef cipher_decrypt
#undef cipher_cleanup

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace {

// Made by init(), handed out as an opaque pointer and released by cipher_cleanup(). key_len is
// between 1 and 32 once init() has succeeded.
struct Ctx {
    uint8_t key[32];
    uint32_t key_len;
};

bool
served(cyt_cipher_id id)
{
    return id >= 5100 && id <= 5102;
}

// XOR undoes itself, so this one routine both encrypts and decrypts. It returns the byte count, or
// -1.
int32_t
mask(cyt_cipher_id id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    const Ctx* c = static_cast<const Ctx*>(ctx);
    // Checked before the first write, so a refused call leaves out untouched. An output area of
    // exactly in_len bytes is enough.
    if (!served(id) || c == nullptr || c->key_len == 0 || in_len > cap) {
        return -1;
    }
    for (uint32_t i = 0; i < in_len; i++) {
        // The low byte of the id sets the ciphers apart: 5100 gives 0xEC, 5101 0xED, 5102 0xEE.
        // With key byte 0x01, input 0x41 at position 0 becomes 0x41 ^ 0x01 ^ 0xEC = 0xAC, and 0xAC
        // turns back into 0x41 the same way.
        out[i] = static_cast<uint8_t>(in[i] ^ c->key[i % c->key_len] ^ (id & 0xFF) ^ i);
    }
    return static_cast<int32_t>(in_len);
}

int
init(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, void** ctx)
{
    // Failure is 0 here and in the info calls, but -1 in the size and mask calls. On failure *ctx
    // is not written.
    if (!served(id) || key == nullptr || key_len == 0) {
        return 0;
    }
    Ctx* c = static_cast<Ctx*>(calloc(1, sizeof(Ctx)));
    if (c == nullptr) {
        return 0;
    }
    // A longer key is cut to its first 32 bytes; a shorter one is repeated by the modulo in
    // mask().
    c->key_len = key_len < sizeof c->key ? key_len : sizeof c->key;
    memcpy(c->key, key, c->key_len);
    *ctx = c;
    return 1;
}

}  // namespace

PLUGIN_API uint32_t
cipher_get_count(void)
{
    return 3;
}

PLUGIN_API int
cipher_get_info_ex(uint32_t index, cyt_cipher_id* id, char** name, uint8_t* kind,
                   uint32_t* blk_size, uint32_t* kh_size, uint8_t* work_mode)
{
    // Static, because the caller receives a pointer into this table that must outlive the call.
    static char names[3][16] = {"TFE_INT", "TFE_CHAR", "TFE_FLOAT"};
    // The index counts from 1: index 1 gives id 5100 and names[0], index 3 gives 5102.
    if (index < 1 || index > 3) {
        return 0;
    }
    *id = 5099 + index;
    *name = names[index - 1];
    *kind = 1;
    *blk_size = 16;
    *kh_size = 32;
    *work_mode = 1;
    return 1;
}

PLUGIN_API int
cipher_get_info(uint32_t index, cyt_cipher_id* id, char** name, uint8_t* kind, uint32_t* blk_size,
                uint32_t* kh_size)
{
    // The extended form writes the work mode unconditionally, so it needs somewhere to put it even
    // though this caller has no use for it.
    uint8_t mode = 0;
    return cipher_get_info_ex(index, id, name, kind, blk_size, kh_size, &mode);
}

PLUGIN_API int
cipher_encrypt_init(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, void** ctx)
{
    return init(id, key, key_len, ctx);
}

PLUGIN_API int
cipher_decrypt_init(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, void** ctx)
{
    return init(id, key, key_len, ctx);
}

// The layer prefers the IV forms when a plug-in has them; the mask takes no IV.
PLUGIN_API int
cipher_encrypt_init_with_iv(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t*,
                            uint32_t, void** ctx)
{
    // With the IV ignored, equal key and plain text give equal bytes whichever init form was used.
    return init(id, key, key_len, ctx);
}

PLUGIN_API int
cipher_decrypt_init_with_iv(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t*,
                            uint32_t, void** ctx)
{
    return init(id, key, key_len, ctx);
}

PLUGIN_API int32_t
cipher_get_cipher_text_size(cyt_cipher_id id, void*, uint32_t len)
{
    // A mask adds no padding, so the size needed is the input length.
    return served(id) ? static_cast<int32_t>(len) : -1;
}

PLUGIN_API int32_t
cipher_encrypt(cyt_cipher_id id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,
               uint32_t cap)
{
    return mask(id, ctx, in, in_len, out, cap);
}

PLUGIN_API int32_t
cipher_decrypt(cyt_cipher_id id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,
               uint32_t cap)
{
    return mask(id, ctx, in, in_len, out, cap);
}

PLUGIN_API void
cipher_cleanup(cyt_cipher_id, void* ctx)
{
    free(ctx);
}
