// Outside model text and input text read through char_to_date_with_alen. Byte 0:
// mode (low nibble) and target type (high nibble, an index into the types below);
// byte 1: function kind (bits 0-2), language (bits 3-4), op_inv (bits 5-6); byte
// 2: flags (bit 0 DATETIME_FAST_RESTRICT, bit 1 DATETIME_STRICT_FLAG); byte 3: the
// model length; then the model text and the input text, neither terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/err.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    static bool inited = [] {
        xqtime_init_date_str();
        return true;
    }();
    (void)inited;
    static const int32_t kTypes[8] = {14, 15, 16, 22, 23, 26, 27, 14};
    calc_dll_var saved = global_calc_var;
    global_calc_var.compatible_mode = (data[0] & 15) % 9;
    int32_t dtype = kTypes[(data[0] >> 4) & 7];
    int16_t fun = (int16_t)(data[1] & 7);
    if (fun == DFM_FUN_TO_CHAR || fun == DFM_FUN_MY_TO_CHAR) {
        fun = DFM_FUN_TO_DATE;
    }
    uint32_t lang = (data[1] >> 3) & 3;
    size_t mlen = data[3];
    if (mlen > size - 4) {
        mlen = size - 4;
    }
    /* exact-size copies so that any read past the given lengths is caught */
    std::vector<char> model(data + 4, data + 4 + mlen);
    std::vector<char> input(data + 4 + mlen, data + size);

    xqtime_info info;
    xqtime_info_set(nullptr, &info, dtype);
    info.fast_restrict = data[2] & 1;
    info.strict_flag = (data[2] >> 1) & 1;
    info.op_inv = (uint8_t)(1 + ((data[1] >> 5) & 3) % 3);
    info.op_inv_arg = 1;
    if (info.tz == XQTIME_NO_ZONE) {
        info.tz = 480;
    }
    xqtime out;
    memset(&out, 0, sizeof out);
    const char* m = model.empty() ? "" : model.data();
    const char* in = input.empty() ? "" : input.data();
    int rc = char_to_date_with_alen(nullptr, lang, DFM_CS_UTF8, in, (uint32_t)input.size(), m,
                                    (uint32_t)model.size(), &info, '.', &out,
                                    DFM_KINDS(fun, DFM_MODEL_SQL));
    if (dtype == 22 || dtype == 23 || dtype == 27) {
        rc = char_to_datetime_tz_with_alen(nullptr, lang, DFM_CS_UTF8, in, (uint32_t)input.size(),
                                           m, (uint32_t)model.size(), &info,
                                           (uint32_t)'.' | (DFM_MODEL_SQL << 8), &out);
    }
    (void)rc;
    global_calc_var = saved;
    return 0;
}
