// Certificate bytes from a user key device: parsing must answer a code and never
// read past the bytes; without a product home no certificate is ever verified.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xq/cyt.h"
#include "xq/err.h"
#include "xq/mem.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool loaded = [] {
        xqerr_sys_init(0, 1);
        unsetenv("XQ_HOME");
        return cyt_load_ssl_lib() == 1;
    }();
    if (!loaded) {
        return 0;
    }
    std::vector<uint8_t> raw(data, data + size);
    uint8_t buf[16];
    uint8_t* key = buf;
    uint32_t len = sizeof buf;
    char cn[129];
    int32_t rc = cyt_cert_get_info(nullptr, raw.data(), (uint32_t)raw.size(), cn, &key, &len);
    if (rc == 0) {
        abort();  // nothing verifies without the CA file
    }
    if (key != buf) {
        mem_free(nullptr, key);
    }
    cyt_cert_is_pem(raw.data(), (uint32_t)raw.size());
    return 0;
}
