// A cipher plug-in offering cipher 5100 for the encrypted-binary comparison tests.
//
// Its decrypt entry called without a context compares the two values from their
// last byte backwards (so its order differs from a byte comparison) and answers
// large magnitudes, so callers must use the sign only. Each comparison call is
// recorded for the test to read back (fe_plugin_last_call). Nothing here protects
// anything.
#include <stdint.h>
#include <string.h>

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace {

struct Call {
    uint32_t count;
    uint32_t id;
    const void* ctx;
    const uint8_t* a;
    uint32_t a_len;
    const uint8_t* b;
    uint32_t b_len;
};

Call g_last;

int32_t
compare_backwards(const uint8_t* a, uint32_t a_len, const uint8_t* b, uint32_t b_len)
{
    uint32_t n = a_len < b_len ? a_len : b_len;
    for (uint32_t i = 1; i <= n; i++) {
        int d = (int)a[a_len - i] - (int)b[b_len - i];
        if (d != 0) {
            return d * 1000;
        }
    }
    return a_len == b_len ? 0 : (a_len > b_len ? 77777 : -77777);
}

}  // namespace

PLUGIN_API void
fe_plugin_last_call(Call* out)
{
    *out = g_last;
}

PLUGIN_API uint32_t
cipher_get_count(void)
{
    return 1;
}

PLUGIN_API int
cipher_get_info(uint32_t index, uint32_t* id, char** name, uint8_t* kind, uint32_t* blk,
                uint32_t* kh)
{
    if (index != 1) {
        return 0;
    }
    static char kName[] = "TFE_CMP";
    *id = 5100;
    *name = kName;
    *kind = 1;
    *blk = 16;
    *kh = 16;
    return 1;
}

PLUGIN_API int
cipher_encrypt_init(uint32_t, const uint8_t*, uint32_t, void** ctx)
{
    *ctx = nullptr;
    return 0;
}

PLUGIN_API int
cipher_decrypt_init(uint32_t, const uint8_t*, uint32_t, void** ctx)
{
    *ctx = nullptr;
    return 0;
}

PLUGIN_API int32_t
cipher_get_cipher_text_size(uint32_t, void*, uint32_t len)
{
    return (int32_t)len;
}

PLUGIN_API int32_t
cipher_encrypt(uint32_t, void*, const uint8_t*, uint32_t, uint8_t*, uint32_t)
{
    return -1;
}

PLUGIN_API int32_t
cipher_decrypt(uint32_t id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,
               uint32_t cap)
{
    g_last.count++;
    g_last.id = id;
    g_last.ctx = ctx;
    g_last.a = in;
    g_last.a_len = in_len;
    g_last.b = out;
    g_last.b_len = cap;
    if (ctx != nullptr) {
        return -1;
    }
    return compare_backwards(in, in_len, out, cap);
}

PLUGIN_API int
cipher_hash_init(uint32_t, void**)
{
    return 0;
}

PLUGIN_API int
cipher_hash_update(uint32_t, void*, const uint8_t*, uint32_t)
{
    return 0;
}

PLUGIN_API int32_t
cipher_hash_final(uint32_t, void*, uint8_t*, uint32_t)
{
    return -1;
}

PLUGIN_API void
cipher_cleanup(uint32_t, void*)
{}
