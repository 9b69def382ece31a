// Outside text handed to EXTRACT, under every compatibility mode and field. The
// first byte picks the mode, the second the field and the MySQL week mode; the
// rest is the text, in a buffer of exactly its length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xq/calc.h"
#include "xq/xqtime2.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static const int32_t kFields[] = {1, 2, 3, 4, 5, 6, 7, 10, 14, 0, 8, 9, 11, 99, -1, 3};
    calc_dll_var saved = global_calc_var;
    global_calc_var.compatible_mode = data[0] % 9;
    int32_t field = kFields[data[1] & 15];
    int32_t week_mode = (data[1] >> 4) & 7;
    std::vector<char> text(data + 2, data + size);
    const char* p = text.empty() ? nullptr : text.data();
    int32_t out = 0;
    (void)xqtime_parse_extract_str(nullptr, field, p, (uint32_t)text.size(), week_mode, &out);
    global_calc_var = saved;
    return 0;
}
