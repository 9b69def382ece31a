// A cipher plug-in for the block tests: it offers one cipher, id 5100, whose
// cipher_decrypt entry compares two stored forms and answers the sign of a byte
// comparison (the longer form greater on a common prefix). Every other entry point
// is present and does nothing.
#include <stdint.h>
#include <string.h>

#include "xq/cyt.h"

#define cipher_get_count stub_cipher_get_count
#define cipher_get_info stub_cipher_get_info
#define cipher_get_info_ex stub_cipher_get_info_ex
#define cipher_decrypt stub_cipher_decrypt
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
#undef cipher_decrypt

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

PLUGIN_API uint32_t
cipher_get_count(void)
{
    return 1;
}

PLUGIN_API int
cipher_get_info_ex(uint32_t index, cyt_cipher_id* id, char** name, uint8_t* kind,
                   uint32_t* blk_size, uint32_t* kh_size, uint8_t* work_mode)
{
    static char cipher_name[] = "TB_FE_CMP";
    if (index != 1) {
        return 0;
    }
    *id = 5100;
    *name = cipher_name;
    *kind = 1;
    *blk_size = 16;
    *kh_size = 16;
    *work_mode = 2;
    return 1;
}

PLUGIN_API int
cipher_get_info(uint32_t index, cyt_cipher_id* id, char** name, uint8_t* kind, uint32_t* blk_size,
                uint32_t* kh_size)
{
    uint8_t mode = 0;
    return cipher_get_info_ex(index, id, name, kind, blk_size, kh_size, &mode);
}

PLUGIN_API int32_t
cipher_decrypt(cyt_cipher_id id, void* ctx, const uint8_t* a, uint32_t a_len, uint8_t* b,
               uint32_t b_len)
{
    if (id != 5100 || ctx != nullptr) {
        return 0;
    }
    uint32_t n = a_len < b_len ? a_len : b_len;
    int r = memcmp(a, b, n);
    if (r != 0) {
        return r > 0 ? 7 : -7;
    }
    return a_len == b_len ? 0 : (a_len > b_len ? 3 : -3);
}
