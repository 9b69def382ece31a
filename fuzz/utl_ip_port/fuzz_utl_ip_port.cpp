/*
 * Splits the input text with utl_cfg_split_ip_port and aborts on an unlisted return code or a
 * success without a usable host.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xq/utl.h"

// host:port items come from configuration files.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // Holds 256 characters and the terminating zero.
    char host[257];
    uint16_t port = 0;
    int32_t rc = utl_cfg_split_ip_port(text.c_str(), host, &port);
    if (rc != 0 && rc != -803 && rc != -2129) {
        abort();
    }
    if (rc == 0 && (host[0] == '\0' || strlen(host) > 256)) {
        abort();
    }
    return 0;
}
