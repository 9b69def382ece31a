// Base64 encoding (standard alphabet, padded, no line breaks).
#include "xq/nbin.h"

extern "C" {

const char base64_charset[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t
base64_encode(const uint8_t* src, uint32_t len, char* dst, uint32_t dst_size)
{
    uint64_t need = 4 * (((uint64_t)len + 2) / 3) + 1;
    if (dst == nullptr || dst_size < need) {
        return 0;
    }
    const char* a = base64_charset;
    uint32_t o = 0;
    uint32_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t v = ((uint32_t)src[i] << 16) | ((uint32_t)src[i + 1] << 8) | src[i + 2];
        dst[o] = a[v >> 18];
        dst[o + 1] = a[(v >> 12) & 0x3F];
        dst[o + 2] = a[(v >> 6) & 0x3F];
        dst[o + 3] = a[v & 0x3F];
        o += 4;
    }
    uint32_t rest = len - i;
    if (rest > 0) {
        uint32_t v = (uint32_t)src[i] << 16;
        if (rest == 2) {
            v |= (uint32_t)src[i + 1] << 8;
        }
        dst[o++] = a[v >> 18];
        dst[o++] = a[(v >> 12) & 0x3F];
        dst[o++] = rest == 2 ? a[(v >> 6) & 0x3F] : '=';
        dst[o++] = '=';
    }
    dst[o] = '\0';
    return o;
}
}
