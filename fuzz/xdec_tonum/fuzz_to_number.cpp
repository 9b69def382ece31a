// Outside text read by TO_NUMBER under a fixed set of models (the first byte picks
// one). An accepted value must be a valid decimal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/xdec.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const models[] = {
        "9,999.99", "FM$9,990.00MI", "S999D99",  "99PR", "9.99EEEE", "0XXX", "XXXXXXXXXXXXXXXXXXXX",
        "L999.99C", "99.99C",        "9G999D99", ".99",  "99S",
    };
    if (size == 0) {
        return 0;
    }
    const char* m = models[data[0] % (sizeof(models) / sizeof(models[0]))];
    // Exactly the input bytes: the reader must not look past len.
    std::vector<char> text(data + 1, data + size);
    xdec x;
    int rc = char_to_dec_with_fmt(nullptr, text.data(), (uint32_t)text.size(), m,
                                  (uint32_t)strlen(m), &x, (data[0] & 0x80) ? ",." : nullptr);
    if (rc >= 0 && rc != 109 && xdec_validate(x.value, x.len) != 0) {
        abort();
    }
    return 0;
}
