// Outside weekday names and numbers. The first byte picks the character set of
// the local names; every answer is a weekday 0..6 or 8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xq/xqtime2.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool names = [] {
        xqtime_init_date_str();
        return true;
    }();
    (void)names;
    if (size < 1) {
        return 0;
    }
    static const uint32_t kCharsets[] = {0, 1, 2, 1000};
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    int32_t d = xqtime_convert_weekday(kCharsets[data[0] % 4], text.data());
    if (!((d >= 0 && d <= 6) || d == 8)) {
        abort();
    }
    return 0;
}
