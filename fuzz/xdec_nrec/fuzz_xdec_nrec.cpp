// Outside storage bytes: xdec_validate decides; a valid form is loaded and goes
// through the writers and the arithmetic with itself and a few constants. Any form
// is also loaded unchecked (as record readers may) and must stay within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/xdec.h"

namespace {

void
exercise(const xdec& x)
{
    static const char* const kOthers[] = {
        "1", "-3", "0.07", "99999999999999999999999999999999999999", "1e-100", "0"};
    char buf[300];
    uint32_t n = 0;
    xdec_to_char(&x, buf, 47, &n);
    xdec_to_char2(&x, buf, 299, &n);
    xdec_to_char2(&x, buf, 5, &n);
    xdec_to_char_with_zero(nullptr, &x, buf, 60, 20, 5, '.', &n);
    for (const char* t : kOthers) {
        xdec o, r;
        xdec_from_char(&o, t, (uint32_t)strlen(t));
        xdec_add(&x, &o, &r);
        xdec_sub(&o, &x, &r);
        xdec_mul(&x, &o, &r);
        xdec_div(&x, &o, &r);
        xdec_div(&o, &x, &r);
        xdec_cmp(&x, &o);
    }
    xdec r;
    xdec_mul(&x, &x, &r);
    xdec_div(&x, &x, &r);
    xdec_div_get_quotient_ex(&x, &x, &r);
    xdec_round(&x, 10, 3, &r);
    xdec_round(&x, 0, -7, &r);
    xdec_to_float_xdec(&x, 24, &r);
    xdec_trunc_scale_with_pos(&x, -3, &r);
    xdec_neg(&x, &r);
    int rem = 0;
    xdec_div_get_quotient_int_by_16(&x, &r, &rem);
    uint8_t field[21];
    uint16_t len = 0;
    xdec_move_to_nrec_fld(nullptr, field, &x, 10, 2, &len);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The form is copied into a buffer of exactly its size so a read past it shows.
    std::vector<uint8_t> bytes(data, data + size);
    uint16_t len = (uint16_t)(size > 0xFFFF ? 0xFFFF : size);
    int rc = xdec_validate(bytes.data(), len);
    xdec x;
    if (size >= 1 && size <= 21) {
        if (xdec_move_from_nrec(nullptr, &x, bytes.data(), len) != 0) {
            abort();
        }
        exercise(x);  // damaged forms too: every step must stay in bounds
        if (rc == 0) {
            uint8_t out[21];
            uint16_t n = 0;
            xdec_write_to_rec(nullptr, &x, out, &n);
            if (n != len || memcmp(out, bytes.data(), n) != 0) {
                abort();
            }
            char buf[300];
            uint32_t tn = 0;
            xdec y;
            if (xdec_to_char2(&x, buf, 299, &tn) != 0 || xdec_from_char(&y, buf, tn) != 0) {
                abort();
            }
        }
    } else if (rc == 0) {
        abort();
    }
    return 0;
}
