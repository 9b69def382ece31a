// Decimals and 64-bit, 32-bit and scaled integers. Decimal to integer rounds half
// away from zero on the first dropped digit; the "directly" form truncates.
#include <string.h>

#include "xdec_cvt_priv.h"

// Converts between decimals and integers by way of an unpacked magnitude: base-100 digits with a
// count and the power of 100 of the first one. On the way out a decimal is unpacked, normalised,
// gathered into an unsigned 128-bit value, rounded or truncated, and only then held against the
// limits of the target type. On the way in the integer is split into decimal digits, which are
// paired to base 100 and packed with the sign. The sign travels apart from the magnitude
// throughout, because the magnitude of INT64_MIN does not fit a signed 64-bit integer.
typedef unsigned __int128 u128;

namespace {

// Rounds down where plain division rounds toward zero: -1 and -2 both give -1, -3 gives -2. The
// two decimals of one base-100 digit so share an index.
inline int
floor_div2(int v)
{
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

const u128 kInt64Max = (u128)INT64_MAX;
// Widened before adding, since INT64_MAX + 1 would overflow in 64 bits.
const u128 kInt64MinMag = (u128)INT64_MAX + 1;

// |x| rounded half away from zero to an integer; -6102 beyond 10^38.
int
rounded_mag(const xdec* x, u128* v, int* neg)
{
    xdec_mag m;
    *neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    int next = 0, rest = 0;
    int rc = xdec_mag_scaled(&m, 0, v, &next, &rest);
    if (rc != 0) {
        return rc;
    }
    // Working on the magnitude makes this round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (next >= 5) {
        *v += 1;
    }
    return 0;
}

// Every failure is reported as overflow and leaves *out unwritten. The negation is done unsigned
// so that the lowest value works too.
int
to_signed(const xdec* x, u128 pos_max, u128 neg_max, int64_t* out)
{
    u128 v = 0;
    int neg = 0;
    int rc = rounded_mag(x, &v, &neg);
    if (rc != 0 || v > (neg ? neg_max : pos_max)) {
        return XDEC_ERR_OVERFLOW;
    }
    *out = neg ? (int64_t)(0 - (uint64_t)v) : (int64_t)(uint64_t)v;
    return 0;
}

}  // namespace

// Decimal digit at 10^k, or 0 outside the stored digits. For 345.6 the pairs are 3, 45, 60 with w
// = 1: k = 1 reads 4 from 45, k = -1 reads 6 from 60.
extern "C" int
xdec_mag_digit_at(const xdec_mag* m, int k)
{
    int i = m->w - floor_div2(k);
    if (i < 0 || i >= m->n) {
        return 0;
    }
    return (k & 1) ? m->d[i] / 10 : m->d[i] % 10;
}

// Sets v to the magnitude divided by 10^e, truncated, next to the first dropped digit and rest to
// 1 if anything non-zero was dropped.
extern "C" int
xdec_mag_scaled(const xdec_mag* m, int e, u128* v, int* next, int* rest)
{
    *v = 0;
    *next = 0;
    *rest = 0;
    if (m->n == 0) {
        return 0;
    }
    const int top = 2 * m->w + 1;
    // 38 digits always fit 128 bits. A leading zero in the first pair counts as a position.
    if (top - e + 1 > 38) {
        return XDEC_ERR_OVERFLOW;
    }
    for (int k = top; k >= e; k--) {
        *v = *v * 10 + (u128)xdec_mag_digit_at(m, k);
    }
    *next = xdec_mag_digit_at(m, e - 1);
    const int last = m->n - 1;
    // Exponent of the last non-zero digit. This holds only if the last pair is not 0, so callers
    // normalise first.
    const int lowest = 2 * (m->w - last) + (m->d[last] % 10 == 0 ? 1 : 0);
    *rest = lowest < e ? 1 : 0;
    return 0;
}

// Builds u * 10^e_last. For 12345 and -1 the top exponent is 3, so w = 1 and n = 3, with pairs 12,
// 34, 50: 1234.5.
extern "C" void
xdec_mag_from_u64(uint64_t u, int e_last, xdec_mag* m)
{
    char dig[20];
    int nd = 0;
    do {
        dig[nd++] = (char)(u % 10);
        u /= 10;
    } while (u != 0);
    // dig[j] has exponent e_last + j.
    const int top = e_last + nd - 1;
    m->w = floor_div2(top);
    const int low_w = floor_div2(e_last);
    m->n = m->w - low_w + 1;
    memset(m->d, 0, (size_t)m->n);
    for (int j = 0; j < nd; j++) {
        int k = e_last + j;
        int i = m->w - floor_div2(k);
        m->d[i] = (uint8_t)(m->d[i] + ((k & 1) ? dig[j] * 10 : dig[j]));
    }
    xdec_mag_normalise(m);
}

extern "C" uint64_t
power10(int n)
{
    // 10^19 is the largest power that fits 64 bits; outside the range the result is 0.
    if (n < 0 || n > 19) {
        return 0;
    }
    uint64_t v = 1;
    while (n-- > 0) {
        v *= 10;
    }
    return v;
}

static int
from_u64(xdec* x, uint64_t u, int neg, int scale)
{
    if (u == 0) {
        xdec_fill_zero(x);
        return 0;
    }
    xdec_mag m;
    xdec_mag_from_u64(u, -scale, &m);
    return xdec_mag_pack(&m, neg, x);
}

// A prec of 255 switches the digit check off.
extern "C" int
xdec_from_int64(xdec* x, int64_t v, int prec)
{
    // Its negation would overflow below, so the stored form is copied and the fields are set by
    // hand to match it.
    if (v == INT64_MIN) {
        if (prec != 255 && prec < 19) {
            return XDEC_ERR_DATA_LOSE;
        }
        memset(x, 0, sizeof *x);
        memcpy(x->value, xdec_min_int64_val, sizeof xdec_min_int64_val);
        x->sign = XDEC_SIGN_NEG;
        x->ndigits = 19;
        x->rscale = 0;
        x->weight = 9;
        x->len = (uint8_t)sizeof xdec_min_int64_val;
        return 0;
    }
    const uint64_t mag = v < 0 ? (uint64_t)(-v) : (uint64_t)v;
    from_u64(x, mag, v < 0, 0);
    // x already holds the full value when this fails.
    if (prec != 255 && x->ndigits > prec) {
        return XDEC_ERR_DATA_LOSE;
    }
    return 0;
}

extern "C" int
xdec_from_ulint64(xdec* x, uint64_t v)
{
    return from_u64(x, v, 0, 0);
}

extern "C" int
xdec_from_dec_int64(xdec* x, int64_t v, int scale)
{
    // Subtracting in unsigned arithmetic covers INT64_MIN without a special case.
    const uint64_t mag = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    return from_u64(x, mag, v < 0, scale);
}

extern "C" int
xdec_from_dec_int(xdec* x, int32_t v, int scale)
{
    return xdec_from_dec_int64(x, v, scale);
}

extern "C" int
xdec_get_int64(const xdec* x, int64_t* out)
{
    return to_signed(x, kInt64Max, kInt64MinMag, out);
}

extern "C" int
xdec_get_int(const xdec* x, int32_t* out)
{
    int64_t v = 0;
    int rc = to_signed(x, (u128)INT32_MAX, (u128)INT32_MAX + 1, &v);
    if (rc == 0) {
        *out = (int32_t)v;
    }
    return rc;
}

extern "C" int
xdec_get_ulint64(const xdec* x, uint64_t* out)
{
    u128 v = 0;
    int neg = 0;
    int rc = rounded_mag(x, &v, &neg);
    // Any negative input fails, even -0.3, which would round to 0.
    if (neg || rc != 0 || v > (u128)UINT64_MAX) {
        return XDEC_ERR_OVERFLOW;
    }
    *out = (uint64_t)v;
    return 0;
}

extern "C" int
xdec_get_int64_directly(const xdec* x, int64_t* out, char* sign_char)
{
    *out = 0;
    xdec_mag m;
    const int neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    *sign_char = neg ? '-' : '+';
    if (m.n == 0) {
        return 0;
    }
    u128 v = 0;
    int next = 0, rest = 0;
    const int code = neg ? XDEC_ERR_OVERFLOW_NEG : XDEC_ERR_OVERFLOW_POS;
    // On overflow *out keeps the 0 set at the start, and the code tells the direction.
    if (xdec_mag_scaled(&m, 0, &v, &next, &rest) != 0 || v > (neg ? kInt64MinMag : kInt64Max)) {
        return code;
    }
    *out = neg ? (int64_t)(0 - (uint64_t)v) : (int64_t)(uint64_t)v;
    // A truncated result is still delivered: 12.7 gives 12 with the warning.
    return rest ? XDEC_WARN_SCALE_TRUNC : 0;
}

// Returns the value times 10^scale: 123.456 at (5, 2) gives 12345, and the dropped 6 rounds it to
// 12346.
static int
get_dec_int(const xdec* x, uint32_t prec, uint32_t scale, u128 pos_max, u128 neg_max, int64_t* out)
{
    if (x->value[0] == XDEC_SIGN_ZERO) {
        *out = 0;
        return 0;
    }
    if (prec - scale < (uint32_t)(x->ndigits - x->rscale)) {
        return XDEC_ERR_OVERFLOW;
    }
    xdec_mag m;
    const int neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    u128 v = 0;
    int next = 0, rest = 0;
    // The bound on scale keeps the cast and negation within int.
    if (scale > 1000 || xdec_mag_scaled(&m, -(int)scale, &v, &next, &rest) != 0) {
        return XDEC_ERR_OVERFLOW;
    }
    if (next >= 5) {
        v += 1;
    }
    // A carry into a new digit (999.995 at (5, 2)) and a 64-bit overflow of a wide
    // field both fail.
    u128 limit = 1;
    // Stops once limit passes the type's maximum, so a large prec cannot overflow it; the type's
    // own limit then decides.
    for (uint32_t i = 0; i < prec && limit <= pos_max; i++) {
        limit *= 10;
    }
    if ((prec != 0 && v >= limit) || v > (neg ? neg_max : pos_max)) {
        return XDEC_ERR_OVERFLOW;
    }
    *out = neg ? (int64_t)(0 - (uint64_t)v) : (int64_t)(uint64_t)v;
    return 0;
}

extern "C" int
xdec_get_dec_int64(const xdec* x, uint32_t prec, uint32_t scale, int64_t* out)
{
    return get_dec_int(x, prec, scale, kInt64Max, kInt64MinMag, out);
}

extern "C" int
xdec_get_dec_int(const xdec* x, uint32_t prec, uint32_t scale, int32_t* out)
{
    int64_t v = 0;
    int rc = get_dec_int(x, prec, scale, (u128)INT32_MAX, (u128)INT32_MAX + 1, &v);
    // The caller's variable is written only on success.
    if (rc == 0) {
        *out = (int32_t)v;
    }
    return rc;
}
