// Outside text into the decimal parser. A byte of the input picks the decimal
// character and the parse mode; an accepted value must be a valid storage form and
// come back unchanged through both writers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/xdec.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    uint8_t ctl = data[0];
    const uint8_t dec_char = (ctl & 0x80) ? ',' : '.';
    const int mode = (ctl & 0x3) % 3;
    // Exactly the input bytes: the parser must not read past len.
    std::vector<char> text(data + 1, data + size);
    xdec x;
    xdec_fill_one(&x);
    int rc = xdec_from_char_with_nls_low(&x, text.data(), (uint32_t)text.size(), dec_char, mode);
    if (rc != 0) {
        return 0;
    }
    if (xdec_validate(x.value, x.len) != 0 || x.value[x.len] != 0) {
        abort();
    }
    char buf[300];
    uint32_t n = 0;
    if (xdec_to_char2_with_nls(&x, buf, 299, dec_char, &n) != 0 || n != strlen(buf)) {
        abort();
    }
    xdec y;
    if (xdec_from_char_with_nls(&y, buf, n, dec_char) != 0 || xdec_cmp(&x, &y) != 0 ||
        y.len != x.len) {
        abort();
    }
    if (xdec_to_char(&x, buf, 47, &n) != 0 || n > 47) {
        abort();
    }
    if (xdec_from_char(&y, buf, n) != 0 || xdec_cmp(&x, &y) != 0) {
        abort();
    }
    return 0;
}
