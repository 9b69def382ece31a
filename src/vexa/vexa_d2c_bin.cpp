// Server values into C BINARY buffers: the value's bytes, native forms and the
// application structures.
#include <string.h>

#include "vexa_d2c_int.h"
#include "vexa_msg_codes.h"

extern "C" {

// Binary sources: as many bytes as fit; a piecewise reader continues after them.
VEXA_D2C_DECL(vexa_dbin2cbin)
{
    (void)type;
    (void)ctx;
    int64_t n = src_len < 0 ? 0 : src_len;
    int64_t k = dst_size < n ? dst_size : n;
    if (k > 0) {
        memcpy(dst, src, static_cast<size_t>(k));
    }
    *consumed = static_cast<int32_t>(k);
    *written = k;
    *full_len = n;
    return k < n ? VEXA_W_STR_TRUNCATED : VEXA_W_SUCCESS;
}

}  // extern "C"
