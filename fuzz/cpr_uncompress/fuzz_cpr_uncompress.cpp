// Compressed message bodies come from the peer: both inflaters must stay inside a
// fixed destination whatever the bytes claim. The first byte picks the algorithm.
// (The inflating itself runs in the system's zlib and snappy, loaded at run time and
// not instrumented: the corpus grows little, as only the wrapper's checks give edges.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xq/cpr.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaded = cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY) == 0;
    if (!loaded || size == 0) {
        return 0;
    }
    constexpr uint32_t kCap = 4096;
    // Exactly the capacity, so the sanitizer sees a write past it.
    std::vector<uint8_t> out(kCap);
    uint32_t len = kCap;
    const uint8_t* body = data + 1;
    uint32_t body_len = static_cast<uint32_t>(size - 1);
    int32_t rc = (data[0] & 1) == 0 ? cpr_uncompress(out.data(), &len, body, body_len)
                                    : cpr_snpy_uncompress(body, body_len, out.data(), &len);
    if ((rc != CPR_OK && rc != CPR_FAIL) || len > kCap) {
        abort();
    }
    return 0;
}
