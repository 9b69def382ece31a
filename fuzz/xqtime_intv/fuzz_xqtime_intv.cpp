// Outside text read as an interval by the literal and bare readers of both
// families. The first byte picks the target qualifier, the second its precisions;
// the rest, zero-terminated in a buffer of exactly its length, is the text. A value
// read is written in every text style and read back by the same qualifier.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xq/err.h"
#include "xq/xqtime.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static xqenv env;
    static bool ready = [] {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        return true;
    }();
    (void)ready;
    int32_t q = data[0] % 14;
    uint32_t w = (uint32_t)(q * 256 + (data[1] >> 4) % 10 * 16 + (data[1] & 0xF) % 7);
    std::vector<char> text(data + 2, data + size);
    text.push_back('\0');
    char buf[XQ_INTERVAL_TEXT_MAX];

    ivym ym;
    if (xq_interval_ym_from_char(&env, text.data(), &ym, w) == 0) {
        xq_interval_ym_to_char(&ym, buf, 0);
        (void)xq_interval_ym_from_char(&env, buf, &ym, w);
        xq_interval_ym_to_char_ora_fmt(&ym, buf, 0);
    }
    ivdt dt;
    if (xq_interval_dt_from_char(&env, text.data(), &dt, w) == 0) {
        xq_interval_dt_to_char(&dt, buf, 0);
        (void)xq_interval_dt_from_char(&env, buf, &dt, w);
        xq_interval_dt_to_char_ora_fmt(&dt, buf, 0);
        xq_interval_dt_to_char_oracle(&dt, buf, 0);
    }
    (void)xq_interval_cast_string(&env, text.data(), w, nullptr, &dt, data[1] & 1);
    (void)xq_ym_from_char_ex(text.data(), &ym, w);
    (void)xq_dt_from_char_ex(text.data(), &dt, w);
    int32_t zone;
    (void)xqtime_check_time_zone(text.data(), &zone);
    interval_ntype_to_name(w, buf);
    xqerr_stk_clear(&env);
    return 0;
}
