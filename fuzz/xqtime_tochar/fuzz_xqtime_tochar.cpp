// Outside model text written out by date_to_char for a value built from the input,
// and the default text forms of the raw 13 value bytes. Byte 0: language (bits
// 0-1), character set (bits 2-3), model kind (bits 4-6); byte 1: mode (low nibble)
// and precision (high nibble, 15 meaning none); bytes 2-14 the value; the rest is
// the model text, zero-terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "xq/calc.h"
#include "xq/dfm.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 15) {
        return 0;
    }
    static bool inited = [] {
        xqtime_init_date_str();
        return true;
    }();
    (void)inited;
    static const uint32_t kSets[4] = {0, 1, 2, 1000};
    static const int32_t kTypes[8] = {14, 15, 16, 22, 23, 26, 27, 20};
    calc_dll_var saved = global_calc_var;
    uint32_t lang = data[0] & 3;
    uint32_t cs = kSets[(data[0] >> 2) & 3];
    uint8_t model_kind = (uint8_t)((data[0] >> 4) & 7);
    global_calc_var.compatible_mode = (data[1] & 15) % 9;
    int32_t prec = (data[1] >> 4) == 15 ? -1 : (data[1] >> 4);

    xqtime raw;
    memcpy(raw.b, data + 2, XQTIME_SIZE);
    char text[XQTIME_TEXT_MAX + 11];
    for (int32_t t : kTypes) {
        xqtime_to_char(nullptr, &raw, t, prec, text);
        xqtime_to_char_without_adjust(nullptr, &raw, t, (int32_t)data[1] << 8 | data[2], text);
    }
    (void)datetime_to_char(nullptr, &raw, text);
    char zone[8];
    (void)xqtime_tz_to_str(xqtime_get_tz(&raw), zone);

    /* A value inside the calendar for the model output. */
    const uint8_t* b = data + 2;
    int32_t year = (int32_t)((b[0] | b[1] << 8) % 14712) - 4712;
    if (year == 0) {
        year = 1;
    }
    xqtime v;
    xqtime_encode_low(
        &v, year, 1 + b[2] % 12, 1 + b[3] % 28, b[4] % 24, b[5] % 60, b[6] % 60,
        (int32_t)((b[7] | b[8] << 8 | b[9] << 16 | (uint32_t)b[10] << 24) % 1000000000u),
        b[11] & 1 ? XQTIME_NO_ZONE : (int32_t)(b[12] % 200) * 8 - 779);
    std::string fmt(reinterpret_cast<const char*>(data + 15), size - 15);
    fmt = fmt.c_str(); /* up to the first NUL */
    xqtime_info info;
    xqtime_info_set(nullptr, &info, kTypes[b[11] % 7]);
    char out[DFM_OUT_MAX];
    int rc = date_to_char(nullptr, &info, lang, cs, &v, fmt.c_str(), prec, model_kind, out);
    if (memchr(out, '\0', sizeof out) == nullptr) {
        __builtin_trap();
    }
    uint32_t len = 0;
    if (rc == 0 && dfm_char_get_len(nullptr, lang, cs, prec, '.', fmt.c_str(), &len) == 0 &&
        model_kind == DFM_MODEL_SQL && strlen(out) > len) {
        __builtin_trap();
    }
    global_calc_var = saved;
    return 0;
}
