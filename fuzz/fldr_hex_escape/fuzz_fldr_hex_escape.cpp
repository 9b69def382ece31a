// Outside option text through the '0xHH' expansion: the output never outgrows the
// input, is always terminated, and a text without escapes comes back unchanged.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xqfldr.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) {
        return 0;
    }
    const char* in = reinterpret_cast<const char*>(data);
    // Exactly len + 1 bytes on the heap: one byte more is caught.
    std::vector<char> out(size + 1);
    int32_t len = -1;
    int32_t rc = fldr_convert_hex_if_necessary(in, static_cast<int32_t>(size), out.data(), &len);
    size_t got = strnlen(out.data(), out.size());
    if (got == out.size()) {
        abort();
    }
    if (rc == 0) {
        if (len < 0 || static_cast<size_t>(len) > size) {
            abort();
        }
        bool has_prefix = false;
        for (size_t i = 0; i + 1 < size; i++) {
            if (data[i] == '0' && (data[i + 1] == 'x' || data[i + 1] == 'X')) {
                has_prefix = true;
            }
        }
        if (!has_prefix &&
            (static_cast<size_t>(len) != size || memcmp(out.data(), in, size) != 0)) {
            abort();
        }
    }
    return 0;
}
