// Decimal digit strings of a value, the form the model writers round and walk.
#include <cstring>

#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

// The first stored digit weighs 10^exp10. For 123.45 the base-100 digits 1, 23, 45 unpack to
// 012345; dropping the leading zero leaves 12345 with exp10 2.
extern "C" void
num_fmt_digits_of(const xdec* x, num_fmt_digits* out)
{
    xdec_mag m;
    out->neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    out->len = 0;
    out->exp10 = 0;
    if (m.n == 0) {
        out->neg = 0;
        return;
    }
    // At most 22 base-100 digits are unpacked, 44 characters, which fits tmp.
    int n = m.n > 22 ? 22 : m.n;
    char tmp[48];
    for (int i = 0; i < n; ++i) {
        tmp[2 * i] = (char)('0' + m.d[i] / 10);
        tmp[2 * i + 1] = (char)('0' + m.d[i] % 10);
    }
    int len = 2 * n;
    int start = tmp[0] == '0' ? 1 : 0;
    out->exp10 = 2 * m.w + 1 - start;
    while (len > start && tmp[len - 1] == '0') {
        len--;
    }
    out->len = len - start;
    memcpy(out->d, tmp + start, (size_t)out->len);
}

extern "C" char
num_fmt_digit_at(const num_fmt_digits* dg, int e)
{
    int i = dg->exp10 - e;
    return (i >= 0 && i < dg->len) ? dg->d[i] : '0';
}

// Rounds the magnitude half up, with keep_exp the lowest exponent kept. 123.45 at -1 keeps 4
// digits and becomes 123.5.
extern "C" void
num_fmt_digits_round(num_fmt_digits* dg, int keep_exp)
{
    if (dg->len == 0) {
        return;
    }
    int keep = dg->exp10 - keep_exp + 1;
    if (keep >= dg->len) {
        return;
    }
    if (keep < 0) {
        dg->len = 0;
        dg->exp10 = 0;
        return;
    }
    bool up = dg->d[keep] >= '5';
    dg->len = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && dg->d[i] == '9') {
            i--;
        }
        // All kept digits were 9, or none was kept: 999.9 at 0 becomes 1 with exp10 3.
        if (i < 0) {
            dg->d[0] = '1';
            dg->len = 1;
            dg->exp10 += 1;
            return;
        }
        dg->d[i]++;
        dg->len = i + 1;
    }
    while (dg->len > 0 && dg->d[dg->len - 1] == '0') {
        dg->len--;
    }
    if (dg->len == 0) {
        dg->exp10 = 0;
    }
}
