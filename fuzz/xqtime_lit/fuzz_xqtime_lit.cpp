// Outside text read as a date-time literal by every entry, under every
// compatibility mode and target type. The first byte picks the mode and the IFUN
// and strict settings, the second the target type; the rest is the text, copied
// into a buffer of exactly its length so a read past the length is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xq/calc.h"
#include "xq/xqtime.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static const int32_t kTypes[] = {14, 15, 16, 22, 23, 26, 27, 54};
    calc_dll_var saved = global_calc_var;
    global_calc_var.compatible_mode = data[0] % 9;
    global_calc_var.ifun_datetime_mode = (data[0] >> 4) & 1;
    global_calc_var.datetime_strict_flag = (data[0] >> 5) & 1;
    global_calc_var.time_mode = (data[0] >> 6) & 1;
    int32_t dtype = kTypes[data[1] % 8];
    int16_t tz = (int16_t)((int)(data[1] >> 3) * 60 - 720);
    std::vector<char> text(data + 2, data + size);
    const char* p = text.empty() ? nullptr : text.data();
    uint32_t n = (uint32_t)text.size();

    xqtime_info info;
    xqtime_info_set_with_tz(nullptr, &info, dtype, tz);
    xqtime v;
    int32_t prec = 0, t = 0, state = 0;
    uint32_t flags = data[1] & 3;
    (void)xqtime_from_char_ex_new2(nullptr, p, n, &info, &v, &flags, &prec, &state);
    (void)xqtime_from_char_ex2_with_info(nullptr, p, n, &info, &v, &prec);
    (void)xqtime_from_char_ex2_with_adjust(nullptr, p, n, &info, &v, &prec);
    (void)xqtime_from_char_ex2(nullptr, p, n, dtype, &v, &prec);
    (void)xqtime_from_char_ex3(nullptr, p, n, &info, &v, &prec);
    (void)xqtime_from_char_ex_info(nullptr, p, n, &info, &v);
    (void)xqtime_from_char_ex(nullptr, p, n, &v);
    (void)xqtime_from_char(nullptr, p, n, &v);
    (void)xqtime_from_char_with_chg_dtype(nullptr, p, n, &info, &v, &t, &prec);
    (void)xqtime_from_char_with_chg_dtype_with_adjust(nullptr, p, n, &info, &v, &t, &prec);
    (void)xqtime_from_char_with_tz2(nullptr, p, n, &info, &v);
    (void)xqtime_from_char_with_tz(nullptr, p, n, tz, &v);
    (void)xqtime_tz_from_char_with_dtype_adjust(nullptr, p, n, &info, &v, &prec);
    (void)xqtime_ltz_from_char(nullptr, p, n, &info, &v, (uint32_t)(data[0] & 0x0F) | 0x1000);
    if (xqtime_from_char_ex2_with_info(nullptr, p, n, &info, &v, &prec) == 0) {
        (void)xqtime_round_by_dtype_prec(nullptr, &v, dtype, data[0] % 10, &v);
    }
    global_calc_var = saved;
    return 0;
}
