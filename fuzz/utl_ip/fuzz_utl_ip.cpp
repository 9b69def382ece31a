#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xq/utl.h"

// Address texts come from configuration files and connect strings.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    int v4 = ip_validate(text.c_str());
    int v6 = ipv6_validate(text.c_str());
    int any = utl_ip_is_valid(text.c_str());
    if ((v4 || v6) && !any) {
        abort();
    }
    return 0;
}
