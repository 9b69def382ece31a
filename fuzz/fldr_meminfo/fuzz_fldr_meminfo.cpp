// Outside status text through the resident-size reader: no read past the text,
// and a text without a "VmRSS:" line start gives 0.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fldr/fldr_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    int32_t kb = fldr_parse_vmrss(text.data(), text.size());
    bool has_key = size >= 6 && memcmp(data, "VmRSS:", 6) == 0;
    for (size_t i = 0; !has_key && i + 7 <= size; i++) {
        has_key = data[i] == '\n' && memcmp(data + i + 1, "VmRSS:", 6) == 0;
    }
    if (!has_key && kb != 0) {
        abort();
    }
    return 0;
}
