// Outside AGE text read for every field. The first byte picks the field; the rest
// is the text, copied into a buffer of exactly its length so a read past the given
// length is caught. A text that reads must give the same seconds both ways.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xq/xqtime2.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const int32_t kFields[] = {1, 2, 3, 4, 5, 6, 14, 0, 7, 9};
    int32_t field = kFields[data[0] % 10];
    std::vector<char> text(data + 1, data + size);
    const char* p = text.empty() ? nullptr : text.data();
    uint32_t n = (uint32_t)text.size();
    int32_t out = 0;
    double d = 0;
    (void)xqtime_parse_extract_age_str(field, p, n, &out, &d);
    int32_t us = 0;
    int rc_us = xqtime_parse_extract_age_str(14, p, n, &us, nullptr);
    int rc_s = xqtime_parse_extract_age_str(6, p, n, nullptr, &d);
    if (rc_us != rc_s || (rc_us == 0 && std::fabs(d * 1e6 - us) > 0.5)) {
        abort();
    }
    return 0;
}
