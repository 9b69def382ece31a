// Stored RSA private-key forms (as the key store keeps them): the reader must refuse
// or accept without reading past the bytes, and what it accepts writes back within
// the length it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/cyt_priv.h"
#include "xq/cyt.h"
#include "xq/err.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool loaded = [] {
        xqerr_sys_init(0, 1);
        return cyt_load_ssl_lib() == 1;
    }();
    if (!loaded || size > (1u << 20)) {
        return 0;
    }
    std::vector<uint8_t> raw(data, data + size);
    cyt_lib* lib = cyt_get_ssl_lib();
    void* slots[8] = {nullptr};
    cyt_rsa_read_private_key_low(slots, raw.data(), (uint32_t)size);
    for (void* bn : slots) {
        if (bn != nullptr) {
            lib->BN_free(bn);
        }
    }
    void* rsa = lib->RSA_new();
    if (rsa != nullptr && cyt_rsa_read_private_key(rsa, raw.data(), (uint32_t)size) == 1) {
        std::vector<uint8_t> out(size + 64);
        uint32_t len = 0;
        if (cyt_rsa_write_private_key(rsa, out.data(), (uint32_t)out.size(), &len) != 1 ||
            len > size) {
            abort();
        }
    }
    if (rsa != nullptr) {
        lib->RSA_free(rsa);
    }
    return 0;
}
