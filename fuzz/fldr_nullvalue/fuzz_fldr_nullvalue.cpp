// Outside field bytes through the per-field services: the NULL rule, the three
// trims and the byte search never read outside the field, trims stay inside it,
// and a reported occurrence is a whole one.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xqfldr.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536) {
        return 0;
    }
    const int32_t null_mode = data[0] & 1;
    const int32_t compat = (data[0] >> 1) % 3;
    const uint32_t null_len = data[1] % 8;
    const uint32_t pat_len = data[2] % 8 + 1;
    const uint8_t* rest = data + 3;
    size_t rest_len = size - 3;
    if (rest_len < null_len + pat_len) {
        return 0;
    }
    // Each piece in its own heap block, so a read past one is caught.
    std::vector<char> null_str(rest, rest + null_len);
    std::vector<char> pat(rest + null_len, rest + null_len + pat_len);
    std::vector<char> field(rest + null_len + pat_len, rest + rest_len);
    const int32_t len = static_cast<int32_t>(field.size());

    int32_t is_null =
        fldr_is_nullvalue(null_mode, field.data(), len, null_str.data(), null_len, compat);
    if (is_null != 0 && is_null != 1) {
        abort();
    }
    using TrimFn = void (*)(char**, uint32_t*);
    const TrimFn trims[] = {fldr_trim_str, fldr_ltrim_str, fldr_rtrim_str};
    for (TrimFn trim : trims) {
        char* start = field.data();
        uint32_t n = static_cast<uint32_t>(len);
        trim(&start, &n);
        if (start < field.data() || start + n > field.data() + len) {
            abort();
        }
    }
    const char* hit = fldr_strstr(field.data(), len, pat.data(), pat_len);
    if (hit != nullptr && (hit < field.data() || hit + pat_len > field.data() + len ||
                           memcmp(hit, pat.data(), pat_len) != 0)) {
        abort();
    }
    return 0;
}
