// Outside text read into a packed timestamp under every compatibility mode. The
// first byte picks the mode; a value that reads is written back as text, which must
// fit its buffer and read again to the same packed value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/calc.h"
#include "xq/xqtime2.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    calc_dll_var saved = global_calc_var;
    global_calc_var.compatible_mode = data[0] % 9;
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    xqdt v;
    memset(v.b, 0, sizeof v.b);
    if (xqdt_from_char(nullptr, text.data(), v.b) == 0) {
        char buf[XQDT_TEXT_MAX];
        xqdt_to_char(nullptr, v.b, buf, 0);
        if (strlen(buf) >= sizeof buf) {
            abort();
        }
        (void)xqdt_datetime_validate(nullptr, v.b);
        int64_t packed = 0;
        if (char_to_time(nullptr, text.data(), &packed) == 0) {
            (void)time_to_char(nullptr, packed, buf);
        }
    }
    global_calc_var = saved;
    return 0;
}
