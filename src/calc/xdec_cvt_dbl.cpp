// Decimals and doubles or floats: a double becomes the decimal its printed form
// shows (DOUBLE_TO_DEC_MASK picks the form), and a decimal becomes the double
// nearest to its value. That double is computed from the digit bytes (an exact
// quotient or product of two doubles when both are exact, else the 128-bit
// product with a power of five), and is the double the compact scientific text
// of the decimal reads back as; the few values the product cannot decide take
// that text route.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbl_pow5_128.h"
#include "xq/calc.h"
#include "xdec_cvt_priv.h"

namespace {

constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/* The nearest double's bits to w * 10^q (w != 0), or false when the 128-bit
 * product is too close to a halfway point to tell, or the result is subnormal
 * or infinite: the caller takes the exact route then. */
bool
nearest_bits(int64_t q, uint64_t w, uint64_t* bits)
{
    if (q < DBL_POW5_128_SMALLEST || q > DBL_POW5_128_LARGEST) {
        return false;
    }
    const int lz = __builtin_clzll(w);
    w <<= lz;
    const uint64_t* p5 = dbl_pow5_128[q - DBL_POW5_128_SMALLEST];
    unsigned __int128 prod = static_cast<unsigned __int128>(w) * p5[0];
    uint64_t hi = static_cast<uint64_t>(prod >> 64);
    uint64_t lo = static_cast<uint64_t>(prod);
    /* 55 bits decide the rounding; when the bits below them are all ones the low
     * half of the power may still carry into them. */
    constexpr uint64_t kMask = 0xFFFFFFFFFFFFFFFFull >> 55;
    if ((hi & kMask) == kMask) {
        unsigned __int128 second = static_cast<unsigned __int128>(w) * p5[1];
        uint64_t s_hi = static_cast<uint64_t>(second >> 64);
        lo += s_hi;
        if (s_hi > lo) {
            hi++;
        }
    }
    /* Exact products (5^q within 128 bits, or its reciprocal within 64) can be
     * trusted at all ones; elsewhere all ones may hide a carry. */
    if (lo == 0xFFFFFFFFFFFFFFFFull && (q < -27 || q > 55)) {
        return false;
    }
    const int upper = static_cast<int>(hi >> 63);
    const int shift = upper + 64 - 52 - 3;
    uint64_t m = hi >> shift;
    int32_t e2 = static_cast<int32_t>((((152170 + 65536) * q) >> 16) + 63) + upper - lz + 1023;
    if (e2 <= 0) {
        return false;
    }
    /* A product that is exactly halfway rounds to even. */
    if (lo <= 1 && q >= -4 && q <= 23 && (m & 3) == 1 && (m << shift) == hi) {
        m &= ~static_cast<uint64_t>(1);
    }
    m += m & 1;
    m >>= 1;
    if (m >= (static_cast<uint64_t>(2) << 52)) {
        m = static_cast<uint64_t>(1) << 52;
        e2++;
    }
    m &= ~(static_cast<uint64_t>(1) << 52);
    if (e2 >= 0x7FF) {
        return false;
    }
    *bits = m | (static_cast<uint64_t>(e2) << 52);
    return true;
}

/* Digit bytes as the text writer sees them (clamped to 0..99, at most 20 from the
 * first non-zero one). true with *out set, false when only the text route can
 * decide. REQUIRES: x is not zero. */
bool
direct_double(const xdec* x, double* out)
{
    int len = x->len;
    if (len > XDEC_MAX_NREC_LEN + 1) {
        len = XDEC_MAX_NREC_LEN + 1;
    }
    const uint8_t e = x->value[0];
    if (len <= 1 || e == XDEC_SIGN_ZERO) {
        *out = 0.0;
        return true;
    }
    int n = len - 1;
    const bool neg = e < XDEC_SIGN_ZERO;
    int w = neg ? XDEC_SIGN_NEG - static_cast<int>(e) : static_cast<int>(e) - XDEC_SIGN_POS;
    if (neg && x->value[n] == XDEC_NEG_TERM) {
        n--;
    }
    const uint8_t* v = x->value + 1;
    auto digit = [neg, v](int i) -> uint32_t {
        int d = neg ? 101 - static_cast<int>(v[i]) : static_cast<int>(v[i]) - 1;
        return static_cast<uint32_t>(d < 0 ? 0 : (d > 99 ? 99 : d));
    };
    int i = 0;
    while (i < n && digit(i) == 0) {
        i++;
        w--;
    }
    if (i == n) {
        *out = 0.0;
        return true;
    }
    const int end = n - i > XDEC_MAX_NREC_LEN - 1 ? i + XDEC_MAX_NREC_LEN - 1 : n;
    /* w * 10^q plus a tail below the last digit taken (truncated). */
    uint64_t m = 0;
    int64_t q = 2 * static_cast<int64_t>(w) + 2;
    bool truncated = false;
    constexpr uint64_t kRoomPair = (0xFFFFFFFFFFFFFFFFull - 99) / 100;
    constexpr uint64_t kRoomOne = (0xFFFFFFFFFFFFFFFFull - 9) / 10;
    if (end - i <= 9) {
        /* Nine pairs always fit: 100^9 - 1 is below 2^64. */
        q -= 2 * (end - i);
        for (; i < end; i++) {
            m = m * 100 + digit(i);
        }
    }
    for (; i < end; i++) {
        uint32_t d = digit(i);
        if (m <= kRoomPair) {
            m = m * 100 + d;
            q -= 2;
            continue;
        }
        if (m <= kRoomOne) {
            m = m * 10 + d / 10;
            q -= 1;
            truncated = d % 10 != 0;
            i++;
        }
        for (; i < end && !truncated; i++) {
            truncated = digit(i) != 0;
        }
        break;
    }
    double r = 0;
    if (!truncated && m <= (static_cast<uint64_t>(1) << 53) && q >= -22 && q <= 22) {
        /* Both operands are exact doubles, so one rounding gives the nearest. */
        r = q < 0 ? static_cast<double>(m) / kExactPow10[-q]
                  : static_cast<double>(m) * kExactPow10[q];
    } else {
        uint64_t bits = 0;
        if (!nearest_bits(q, m, &bits)) {
            return false;
        }
        if (truncated) {
            /* The value lies strictly between m and m + 1 units: both ends must
             * round to the same double. */
            uint64_t bits_up = 0;
            if (m == 0xFFFFFFFFFFFFFFFFull || !nearest_bits(q, m + 1, &bits_up) ||
                bits_up != bits) {
                return false;
            }
        }
        memcpy(&r, &bits, sizeof r);
    }
    *out = neg ? -r : r;
    return true;
}

int
from_binary(xqenv* env, xdec* x, double d, bool is_float, const char* func)
{
    const int mask = calc_var_get_double_to_dec_mask(env);
    if (std::isnan(d)) {
        xdec_env_push(env, XDEC_ERR_INVALID_NUM, func);
        return XDEC_ERR_INVALID_NUM;
    }
    if (std::isinf(d)) {
        xdec_env_push(env, XDEC_ERR_OVERFLOW, func);
        return XDEC_ERR_OVERFLOW;
    }
    char buf[360];
    int n;
    if (mask == 0) {
        n = snprintf(buf, sizeof buf, is_float ? "%.6g" : "%.15g", d);
    } else if (mask == 1) {
        if (is_float) {
            n = snprintf(buf, sizeof buf, "%.8e", d);
        } else if (d >= 1e15 || d <= -1e15 || (d > -1e-4 && d < 1e-4)) {
            n = snprintf(buf, sizeof buf, "%.15e", d);
        } else {
            n = snprintf(buf, sizeof buf, "%.15g", d);
        }
    } else if (is_float) {
        n = xq_float_to_shortest_decimal_buf('.', buf, (float)d);
    } else {
        n = xq_double_to_shortest_decimal_buf('.', buf, d);
    }
    return xdec_from_char(x, buf, (uint32_t)n);
}

}  // namespace

extern "C" int
xdec_from_double(xqenv* env, xdec* x, double d)
{
    return from_binary(env, x, d, false, "xdec_from_double");
}

extern "C" int
xdec_from_float(xqenv* env, xdec* x, float f)
{
    return from_binary(env, x, (double)f, true, "xdec_from_float");
}

extern "C" double
xdec_get_double_org(const xdec* x, int* err, int inf_check)
{
    char buf[100];
    uint32_t len = 0;
    xdec_to_char(x, buf, sizeof buf - 1, &len);
    char* end = nullptr;
    double v = strtod(buf, &end);
    if (end != buf + len) {
        // A C locale with another decimal character stops strtod at the '.'.
        int rc = xq_double_from_char(buf, len, &v, 0);
        if (rc < 0) {
            *err = rc;
            return 0.0;
        }
    }
    if (inf_check == 1 && std::isinf(v)) {
        *err = XDEC_ERR_OVERFLOW;
        return 0.0;
    }
    *err = 0;
    return v;
}

extern "C" double
xdec_get_double(xqenv* env, const xdec* x, int* err, int inf_check)
{
    // Both XDEC2DOUBLE_MODE values give the nearest double; the setting is read so
    // a host sees the same lookups as before.
    (void)calc_var_get_xdec2double_mode(env);
    if (x->value[0] == XDEC_SIGN_ZERO) {
        *err = 0;
        return 0.0;
    }
    double v = 0;
    if (!direct_double(x, &v)) {
        return xdec_get_double_org(x, err, inf_check);
    }
    *err = 0;
    return v;
}
