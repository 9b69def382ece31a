// POWER, EXP, LN and MOD on decimals. Every step uses the decimal arithmetic, so
// each intermediate result has its working precision; integer powers of small
// integers stay in 64-bit integers while the products fit.
#include <string.h>

#include "xdec_cvt_priv.h"

// e to 39 digits, ln 2 to 40 digits, 2^27.
extern "C" const xdec global_xdec_exp = {
    XDEC_SIGN_POS, 39, 38, 0, 0, 21, {193, 3,  72, 83, 82, 83, 85, 60, 5,  53, 36, 37,
                                      3,   88, 48, 14, 53, 67, 25, 98, 77, 0,  0}};
extern "C" const xdec global_xdec_ln2 = {
    XDEC_SIGN_POS, 40, 40, 0, -1, 21, {192, 70, 32, 48, 19, 6,  60, 95, 54, 10, 42, 73,
                                       33,  13, 15, 59, 18, 66, 69, 8,  56, 0,  0}};
extern "C" const xdec global_dec_08000000 = {
    XDEC_SIGN_POS, 9, 0, 0, 4, 6, {197, 2, 35, 22, 78, 29, 0}};

// Caps both series loops; running out of terms is not an error, and the partial sum reached so far
// becomes the result.
#define XDEC_SERIES_TERMS 50

namespace {

inline bool
is_zero(const xdec* x)
{
    return x->value[0] == XDEC_SIGN_ZERO;
}

inline bool
is_neg(const xdec* x)
{
    // The leading byte of value carries sign and weight together: positive numbers lie above
    // XDEC_SIGN_ZERO and negative ones below it, so one byte comparison settles the sign without
    // reading the sign field.
    return x->value[0] < XDEC_SIGN_ZERO;
}

inline uint8_t
sign_of(const xdec* x)
{
    return is_zero(x) ? XDEC_SIGN_ZERO : (is_neg(x) ? XDEC_SIGN_NEG : XDEC_SIGN_POS);
}

inline bool
is_odd(int64_t n)
{
    // Masking the low bit also works for negative n, where n % 2 would yield -1 for an odd value.
    return (n & 1) != 0;
}

// -1, 0, 1 as |x| compares with 1.
int
cmp_abs_one(const xdec* x)
{
    xdec a, one;
    xdec_abs(x, &a);
    xdec_fill_one(&one);
    return xdec_cmp(&a, &one);
}

int
from_small(xdec* out, int64_t v)
{
    return xdec_from_int64(out, v, 255);
}

// m^n by repeated squaring in decimal arithmetic (m >= 0).
int
pow_abs_rec(const xdec* m, uint32_t n, xdec* out)
{
    // Recursion halves n and squares on the way back: for n = 5, h is m^2, out becomes m^4, and
    // the odd bit multiplies in m once more. Since out is overwritten before m is read again, the
    // two must not be the same object.
    if (n == 0) {
        xdec_fill_one(out);
        return 0;
    }
    if (n == 1) {
        xdec_copy(out, m);
        return 0;
    }
    xdec h;
    int rc = pow_abs_rec(m, n / 2, &h);
    if (rc != 0) {
        return rc;
    }
    rc = xdec_mul_abs(&h, &h, out);
    if (rc == 0 && (n & 1)) {
        rc = xdec_mul_abs(out, m, out);
    }
    return rc;
}

// a^n for 0 <= a: an integer result while the products fit 64 bits (*is_int),
// else a decimal in *dv.
int
pow_i64_rec(int64_t a, uint32_t n, bool* is_int, int64_t* iv, xdec* dv)
{
    if (n == 0) {
        *is_int = true;
        *iv = 1;
        return 0;
    }
    if (n == 1) {
        *is_int = true;
        *iv = a;
        return 0;
    }
    // Below 2^27 the square of a stays under 2^54, so the a * a passed down cannot overflow. From
    // 2^27 up the rest of the power is done in decimals.
    if (a >= (int64_t)1 << 27) {
        xdec m;
        from_small(&m, a);
        *is_int = false;
        return pow_abs_rec(&m, n, dv);
    }
    // Here the base is squared on the way down, unlike pow_abs_rec. For 3^5 the calls are (3,5),
    // (9,2), (81,1); 81 comes back and the odd n at the top multiplies it by 3 to give 243.
    int rc = pow_i64_rec(a * a, n / 2, is_int, iv, dv);
    if (rc != 0 || !(n & 1)) {
        return rc;
    }
    if (*is_int) {
        int64_t p;
        // The product goes to a separate p so that *iv still holds the last good value on
        // overflow; that value is then converted and the multiplication repeated in decimal.
        if (!__builtin_mul_overflow(*iv, a, &p)) {
            *iv = p;
            return 0;
        }
        from_small(dv, *iv);
        *is_int = false;
    }
    xdec m;
    from_small(&m, a);
    return xdec_mul_abs(dv, &m, dv);
}

int
pow_i64(int64_t a, uint32_t n, xdec* out)
{
    if (a == 1) {
        xdec_fill_one(out);
        return 0;
    }
    bool is_int = false;
    int64_t iv = 0;
    int rc = pow_i64_rec(a, n, &is_int, &iv, out);
    if (rc == 0 && is_int) {
        from_small(out, iv);
    }
    return rc;
}

int
pow_abs_u32(const xdec* m, uint32_t n, xdec* out)
{
    int64_t a = 0;
    // Only integers below 2^27 take the 64-bit route; everything else, including a failed
    // conversion, falls through to decimal squaring.
    if (xdec_is_integer(m) && xdec_cmp(m, &global_dec_08000000) < 0 && xdec_get_int64(m, &a) == 0) {
        return pow_i64(a, n, out);
    }
    return pow_abs_rec(m, n, out);
}

}  // namespace

// Settles the powers that need no real computation. *done is set first, so each early return,
// errors included, tells the caller to stop, and it is cleared only when work remains. The order
// matters: y = 0 is tested before x = 0, so 0^0 gives 1, while 0 to a negative power reports
// overflow.
extern "C" int
xdec_power_prepare_check_args_01(const xdec* x, const xdec* y, xdec* out, int* done)
{
    *done = 1;
    if (is_zero(y)) {
        xdec_fill_one(out);
        return 0;
    }
    if (is_zero(x)) {
        if (is_neg(y)) {
            return XDEC_ERR_OVERFLOW;
        }
        xdec_fill_zero(out);
        return 0;
    }
    xdec one;
    xdec_fill_one(&one);
    if (xdec_cmp(y, &one) == 0) {
        xdec_copy(out, x);
        return 0;
    }
    if (cmp_abs_one(x) == 0) {
        if (is_neg(x)) {
            int32_t n = 0;
            // For x = -1 the result depends on the parity of y, so y has to be an integer that
            // converts to 32 bits; otherwise the power is refused.
            if (!xdec_is_integer(y) || xdec_get_int(y, &n) != 0) {
                return XDEC_ERR_INVALID_PARA;
            }
            if (is_odd(n)) {
                xdec_neg(&one, out);
                return 0;
            }
        }
        xdec_fill_one(out);
        return 0;
    }
    *done = 0;
    return 0;
}

// Turns an overflow code into zero when the true result is merely tiny: |x| > 1 with a negative
// exponent, or |x| < 1 with a positive one. Other codes pass through unchanged, and an overflow
// toward large values becomes use_code.
extern "C" int
xdec_power_check_code_overflow(const xdec* x, uint8_t y_sign, int code, int use_code, xdec* out)
{
    if (code != XDEC_ERR_OVERFLOW) {
        return code;
    }
    if (is_neg(x) && use_code == XDEC_ERR_INVALID_PARA) {
        return XDEC_ERR_INVALID_PARA;
    }
    const int c = cmp_abs_one(x);
    if ((c > 0 && y_sign == XDEC_SIGN_NEG) || (c < 0 && y_sign == XDEC_SIGN_POS)) {
        xdec_fill_zero(out);
        return 0;
    }
    return use_code;
}

extern "C" int
xdec_pow_abs_recursive(const xdec* m, int32_t n, xdec* out)
{
    // A negative n counts as 0 and yields 1, not a reciprocal; xdec_pow_integer handles negative
    // exponents itself. The other three wrappers below clamp in the same way.
    return pow_abs_rec(m, n < 0 ? 0 : (uint32_t)n, out);
}

extern "C" int
xdec_pow_abs(const xdec* m, int32_t n, xdec* out)
{
    return pow_abs_u32(m, n < 0 ? 0 : (uint32_t)n, out);
}

extern "C" int
xdec_pow_int64(int64_t a, int32_t n, xdec* out)
{
    return pow_i64(a, n < 0 ? 0 : (uint32_t)n, out);
}

extern "C" int
xdec_pow_int64_recursive(int64_t a, int32_t n, xdec* out)
{
    bool is_int = false;
    int64_t iv = 0;
    int rc = pow_i64_rec(a, n < 0 ? 0 : (uint32_t)n, &is_int, &iv, out);
    if (rc == 0 && is_int) {
        from_small(out, iv);
    }
    return rc;
}

// Raises |x| to |n|, takes the reciprocal for a negative n, and applies the sign last, so the
// power helpers see only non-negative bases.
extern "C" int
xdec_pow_integer(const xdec* x, const xdec* y, xdec* out)
{
    int done = 0;
    int rc = xdec_power_prepare_check_args_01(x, y, out, &done);
    if (done) {
        return rc;
    }
    const uint8_t ys = sign_of(y);
    int32_t n = 0;
    rc = xdec_get_int(y, &n);
    if (rc != 0) {
        return xdec_power_check_code_overflow(x, ys, rc, XDEC_ERR_INVALID_PARA, out);
    }
    xdec a;
    xdec_abs(x, &a);
    // With |x| at least e, large exponents can be decided without multiplying. Positive results
    // stop at weight 62, that is below 10^126, and e^291 is already about 2.4 * 10^126.
    if (xdec_cmp(&a, &global_xdec_exp) >= 0) {
        if (n > 290) {
            return XDEC_ERR_OVERFLOW;
        }
        if (n < -299) {
            xdec_fill_zero(out);
            return 0;
        }
    }
    // Negating in unsigned arithmetic keeps the smallest int32_t valid: it becomes 2^31, whereas
    // -n would overflow.
    const uint32_t un = n < 0 ? (uint32_t)0 - (uint32_t)n : (uint32_t)n;
    xdec p;
    rc = pow_abs_u32(&a, un, &p);
    if (rc != 0) {
        return xdec_power_check_code_overflow(x, ys, rc, XDEC_ERR_OVERFLOW, out);
    }
    if (n < 0) {
        if (is_zero(&p)) {
            return XDEC_ERR_OVERFLOW;
        }
        xdec one;
        xdec_fill_one(&one);
        // The division comes after the power, so 2^-3 is 1 / 8 and the repeated multiplications do
        // not start from a rounded reciprocal.
        rc = xdec_div(&one, &p, &p);
        if (rc != 0) {
            return rc;
        }
    }
    if (is_neg(x) && (un & 1)) {
        return xdec_neg(&p, out);
    }
    xdec_copy(out, &p);
    return 0;
}

// Sums 1 + x + x^2/2! + ..., building each term from the previous one by multiplying with x / k.
// For x = 0.5 the terms after 1.5 are 0.125 and 0.0208333.
extern "C" int
xdec_exp_power_dec_with_taylor(const xdec* x, xdec* out)
{
    xdec sum, term, k, q, next;
    xdec_fill_one(&sum);
    int rc = xdec_add(&sum, x, &sum);
    if (rc != 0) {
        return rc;
    }
    xdec_copy(&term, x);
    xdec_fill_one(&k);
    xdec unit;
    xdec_fill_one(&unit);
    for (int i = 2; i < XDEC_SERIES_TERMS; i++) {
        xdec_add(&k, &unit, &k);
        rc = xdec_div(x, &k, &q);
        // A weight below the storable range is also reported as overflow, so for the small
        // arguments used here this code means the term has vanished and the sum is finished.
        if (rc == XDEC_ERR_OVERFLOW) {
            break;
        }
        if (rc != 0) {
            return rc;
        }
        if (is_zero(&q)) {
            break;
        }
        rc = xdec_mul(&term, &q, &term);
        if (rc == XDEC_ERR_OVERFLOW) {
            break;
        }
        if (rc != 0) {
            return rc;
        }
        if (is_zero(&term)) {
            break;
        }
        rc = xdec_add(&sum, &term, &next);
        if (rc != 0) {
            return rc;
        }
        // Once a term no longer changes the rounded sum, later ones are not needed.
        if (xdec_cmp(&next, &sum) == 0) {
            break;
        }
        xdec_copy(&sum, &next);
    }
    xdec_copy(out, &sum);
    return 0;
}

// Splits x into n + f and multiplies e^n by e^f, so 2.5 becomes e^2 * e^0.5 and the series only
// sees the fraction, where it converges quickly.
extern "C" int
xdec_exp_power_dec_with_rscale(const xdec* x, xdec* out)
{
    xdec n, f, a, b;
    xdec_copy(&n, x);
    xdec_trunc_scale(&n);
    int rc = xdec_sub(x, &n, &f);
    if (rc == 0) {
        rc = xdec_pow_integer(&global_xdec_exp, &n, &a);
    }
    if (rc == 0) {
        rc = xdec_exp_power_dec_with_taylor(&f, &b);
    }
    if (rc == 0) {
        rc = xdec_mul(&a, &b, out);
    }
    return rc;
}

extern "C" int
xdec_exp_power_dec(const xdec* x, xdec* out)
{
    if (xdec_is_integer(x)) {
        return xdec_pow_integer(&global_xdec_exp, x, out);
    }
    // Equal digit count and scale mean there is no integer part, so the series can run directly. A
    // fraction that misses this test still works through the split, with e^0 = 1 as the other
    // factor.
    if (x->ndigits == x->rscale) {
        return xdec_exp_power_dec_with_taylor(x, out);
    }
    return xdec_exp_power_dec_with_rscale(x, out);
}

// Scales x to y in [1, 2) with x = y * 2^k, then uses ln y = 2(z + z^3/3 + z^5/5 + ...) with z =
// (y - 1) / (y + 1). For x = 10, y is 1.25, k is 3 and z is 1/9, giving 0.223144 + 3 ln 2 =
// 2.302585. The argument must be positive: zero would never leave the doubling loop.
extern "C" int
xdec_exp_ln_dec_with_taylor(const xdec* x, xdec* out)
{
    xdec y, one, two;
    xdec_copy(&y, x);
    xdec_fill_one(&one);
    xdec_fill_two(&two);
    int64_t k = 0;
    int rc = 0;
    while (rc == 0 && xdec_cmp(&y, &two) >= 0) {
        rc = xdec_div(&y, &two, &y);
        k++;
    }
    while (rc == 0 && xdec_cmp(&y, &one) < 0) {
        rc = xdec_mul(&y, &two, &y);
        k--;
    }
    xdec z, z2, num, den;
    if (rc == 0) {
        rc = xdec_sub(&y, &one, &num);
    }
    if (rc == 0) {
        rc = xdec_add(&y, &one, &den);
    }
    if (rc == 0) {
        // With y in [1, 2), z stays below 1/3, so each power step shrinks the term at least
        // ninefold.
        rc = xdec_div(&num, &den, &z);
    }
    if (rc == 0) {
        rc = xdec_mul(&z, &z, &z2);
    }
    if (rc != 0) {
        return rc;
    }
    xdec t, term, d, q, s;
    xdec_fill_zero(&t);
    xdec_copy(&term, &z);
    xdec_fill_one(&d);
    for (int i = 0; i < XDEC_SERIES_TERMS; i++) {
        rc = xdec_div(&term, &d, &q);
        if (rc != 0) {
            return rc;
        }
        // For an exact power of two z is zero, the series stops at once and the result is just k *
        // ln 2.
        if (is_zero(&q)) {
            break;
        }
        rc = xdec_add(&t, &q, &s);
        if (rc != 0) {
            return rc;
        }
        if (xdec_cmp(&s, &t) == 0) {
            break;
        }
        xdec_copy(&t, &s);
        xdec_add(&d, &two, &d);
        rc = xdec_mul(&term, &z2, &term);
        if (rc != 0) {
            return rc;
        }
    }
    xdec kd, kl;
    // The loop summed only half of ln y, so t is doubled before k * ln 2 is added.
    rc = xdec_add(&t, &t, &t);
    if (rc == 0) {
        rc = from_small(&kd, k);
    }
    if (rc == 0) {
        rc = xdec_mul(&kd, &global_xdec_ln2, &kl);
    }
    if (rc == 0) {
        rc = xdec_add(&t, &kl, out);
    }
    return rc;
}

extern "C" int
xdec_exp_ln_dec(const xdec* x, xdec* out)
{
    // Rejecting zero and negatives here also guarantees that the scaling loops of the series
    // terminate.
    if (sign_of(x) != XDEC_SIGN_POS) {
        return XDEC_ERR_INVALID_PARA;
    }
    xdec one, two;
    xdec_fill_one(&one);
    xdec_fill_two(&two);
    if (xdec_cmp(x, &one) == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    if (xdec_cmp(x, &global_xdec_exp) == 0) {
        xdec_fill_one(out);
        return 0;
    }
    if (xdec_cmp(x, &two) == 0) {
        xdec_copy(out, &global_xdec_ln2);
        return 0;
    }
    return xdec_exp_ln_dec_with_taylor(x, out);
}

extern "C" int
xdec_power_dec_new(const xdec* x, const xdec* y, xdec* out)
{
    // Integer exponents go first because they alone permit a negative base. Otherwise x^y is
    // computed as e^(y * ln x), so 2^0.5 goes through 0.346574.
    if (xdec_is_integer(y)) {
        return xdec_pow_integer(x, y, out);
    }
    if (is_neg(x)) {
        return XDEC_ERR_INVALID_PARA;
    }
    int done = 0;
    int rc = xdec_power_prepare_check_args_01(x, y, out, &done);
    if (done) {
        return rc;
    }
    xdec l, p;
    rc = xdec_exp_ln_dec(x, &l);
    if (rc == 0) {
        rc = xdec_mul(y, &l, &p);
    }
    if (rc == 0) {
        rc = xdec_exp_power_dec(&p, out);
    }
    return rc;
}

// Computes x - trunc(x / y) * y, so the remainder takes the sign of x: -7 and 3 give a quotient of
// -2 and a remainder of -1.
extern "C" int
xdec_mod(const xdec* x, const xdec* y, xdec* out)
{
    if (is_zero(y)) {
        return XDEC_ERR_DIV_ZERO;
    }
    if (is_zero(x) || xdec_cmp(x, y) == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    // When both have the same sign and |x| < |y|, x is its own remainder. Mixed signs go through
    // the division, where the quotient truncates to 0 and leaves x as well.
    if ((!is_neg(x) && xdec_cmp(x, y) < 0) || (is_neg(x) && is_neg(y) && xdec_cmp(x, y) > 0)) {
        xdec_copy(out, x);
        return 0;
    }
    xdec q, qy, r;
    int rc = xdec_div(x, y, &q);
    if (rc != 0) {
        return rc;
    }
    xdec_trunc_scale(&q);
    rc = xdec_mul(&q, y, &qy);
    if (rc == 0) {
        rc = xdec_sub(x, &qy, &r);
    }
    if (rc != 0) {
        return rc;
    }
    // The quotient is rounded to the working precision, so 2.99..9 may come back
    // as 3: one step of y brings the remainder back to the sign of x.
    if (!is_zero(&r) && is_neg(&r) != is_neg(x)) {
        // The step must move r toward the sign of x: y is subtracted if it shares the sign of r
        // and added if not. With x > 0 and y = -3, a slightly negative r becomes r + 3.
        rc = is_neg(&r) == is_neg(y) ? xdec_sub(&r, y, &r) : xdec_add(&r, y, &r);
    }
    if (rc == 0) {
        xdec_copy(out, &r);
    }
    return rc;
}
