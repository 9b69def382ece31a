// Binary values as big-endian integers, for the old binary form of decimals.
#include "xq/nbin.h"

#define NBIN_ERR_OVERFLOW (-6102)

extern "C" int
nbin_to_lint64(const uint8_t* bytes, uint32_t len, uint64_t* out)
{
    uint32_t skip = len > 8 ? len - 8 : 0;
    for (uint32_t i = 0; i < skip; i++) {
        if (bytes[i] != 0) {
            return NBIN_ERR_OVERFLOW;
        }
    }
    uint64_t v = 0;
    for (uint32_t i = skip; i < len; i++) {
        v = (v << 8) | bytes[i];
    }
    *out = v;
    return 0;
}

extern "C" int
nbin_to_int_by_ntype_len(const uint8_t* bytes, uint32_t len, uint32_t width, uint64_t* out)
{
    // More than eight bytes cannot be held: the leading ones must then be zero.
    if (width > 8) {
        width = 8;
    }
    if (width > len) {
        width = len;
    }
    for (uint32_t i = 0; i < len - width; i++) {
        if (bytes[i] != 0) {
            return NBIN_ERR_OVERFLOW;
        }
    }
    uint64_t v = 0;
    for (uint32_t i = len - width; i < len; i++) {
        v = (v << 8) | bytes[i];
    }
    *out = v;
    return 0;
}
