// Outside MySQL DATE_FORMAT patterns converted to date format models. The output
// buffer has exactly the documented room, and an accepted model must be a
// terminated text of the length reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "xq/xqtime2.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    auto out = std::make_unique<char[]>(DFM_TEXT_MAX + 1);
    int32_t n = xqtime_convert_fmt(text.data(), out.get());
    if (n > DFM_TEXT_MAX || (n >= 0 && strlen(out.get()) != (size_t)n) ||
        (n < 0 && out[0] != '\0')) {
        abort();
    }
    return 0;
}
