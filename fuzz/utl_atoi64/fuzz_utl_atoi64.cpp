/*
 * Parses the input up to its first zero byte with xq_atoi64_with_code and aborts on an unlisted
 * code or a success that strtoll does not confirm.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xq/utl.h"

// Numbers read from outside text; a success must agree with strtoll.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    int code = 1;
    int64_t value = xq_atoi64_with_code(text.c_str(), &code);
    if (code != 0 && code != -6128 && code != -6102) {
        abort();
    }
    if (code == 0) {
        // strtoll does not clear errno, so an old ERANGE would pass for an overflow.
        errno = 0;
        char* end = nullptr;
        long long ref = strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || ref != value) {
            abort();
        }
    }
    return 0;
}
