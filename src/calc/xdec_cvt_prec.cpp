// Decimals built to a declared precision and scale (scale 129: a binary FLOAT
// precision), the old and new binary forms, and the two-word form of sequence
// values beyond 64 bits.
#include <string.h>

#include "xq/nbin.h"
#include "xdec_cvt_priv.h"

namespace {

inline bool
is_zero(const xdec* x)
{
    return x->value[0] == XDEC_SIGN_ZERO;
}

// The casts keep the subtraction signed, so a value with more fraction digits than significant
// digits gives a negative count instead of wrapping.
inline int
int_digits(const xdec* x)
{
    return (int)x->ndigits - (int)x->rscale;
}

// The precision and scale step on v; refusal is the constructor's code (or, for
// the checked text constructor, the code of v's sign and weight).
int
fit(xqenv* env, xdec* v, uint8_t prec, uint8_t scale, int refusal, bool code_by_weight)
{
    // The FLOAT form is built in a temporary, so v keeps its value when the conversion fails.
    if (scale == XDEC_FLOAT_SCALE) {
        xdec tmp;
        int rc = xdec_to_float_xdec(v, prec, &tmp);
        if (rc == 0) {
            *v = tmp;
        }
        return rc;
    }
    // With prec 5 and scale 2 there is room for 3 integer digits, so 1234.5 with its 4 is refused
    // here. Zero, prec 0 and scale 0 skip this test and rely on xdec_format alone.
    if (!is_zero(v) && prec != 0 && scale != 0 && (int)prec - (int)scale < int_digits(v)) {
        if (code_by_weight) {
            // Zero was excluded above, so anything not greater than the zero sign byte is negative
            // here.
            return xdec_overflow_get_code(v->value[0] > XDEC_SIGN_ZERO ? XDEC_SIGN_POS
                                                                       : XDEC_SIGN_NEG,
                                          v->weight, XDEC_PARSE_DIRECT);
        }
        return refusal;
    }
    return xdec_format(env, v, prec, scale);
}

}  // namespace

extern "C" int
xdec_from_int64_with_len_prec(int64_t v, uint8_t prec, uint8_t scale, xdec* out)
{
    // The result is stored before any check, so after a refusal out still holds the unadjusted
    // integer.
    xdec_from_int64(out, v, 255);
    if (scale == XDEC_FLOAT_SCALE) {
        xdec tmp;
        int rc = xdec_to_float_xdec(out, prec, &tmp);
        if (rc == 0) {
            *out = tmp;
        }
        return rc;
    }
    if (prec != 0 && (int)prec - (int)scale < 10 && int_digits(out) > (int)prec - (int)scale) {
        return XDEC_ERR_DATA_LOSE;
    }
    return 0;
}

extern "C" int
xdec_from_char_with_len_prec_low(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                                 uint8_t scale, int drop_empty, uint8_t dec_char, xdec* out)
{
    // The plain reader signals success with a non-zero return, which becomes code 0; other texts
    // go to the full parser, which may also return a positive warning.
    int rc = xdec_from_plain_text(out, text, len, dec_char) != 0
                 ? 0
                 : xdec_from_char_with_nls(out, text, len, dec_char);
    if (rc < 0) {
        return rc;
    }
    // A warning from parsing survives only if the precision step returns 0; otherwise the code of
    // that step replaces it.
    int rc2 = fit(env, out, prec, scale, XDEC_ERR_STR_TRUNC, false);
    if (rc2 != 0) {
        return rc2;
    }
    return (rc == XDEC_WARN_EMPTY_STR && drop_empty) ? 0 : rc;
}

extern "C" int
xdec_from_char_with_len_prec(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                             uint8_t scale, uint8_t dec_char, xdec* out)
{
    return xdec_from_char_with_len_prec_low(env, text, len, prec, scale, 1, dec_char, out);
}

extern "C" int
xdec_from_char_with_len_prec2(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                              uint8_t scale, uint8_t dec_char, xdec* out)
{
    // Unlike the variant above, this one lets the empty-text warning reach the caller.
    return xdec_from_char_with_len_prec_low(env, text, len, prec, scale, 0, dec_char, out);
}

extern "C" int
xdec_from_char_with_len_prec3(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                              uint8_t scale, uint8_t dec_char, xdec* out)
{
    int rc = xdec_from_char_with_nls_low(out, text, len, dec_char, XDEC_PARSE_DIRECT);
    if (rc < 0) {
        return rc;
    }
    // The last argument makes an overflow code depend on the sign and weight of the parsed value
    // instead of being one fixed code.
    int rc2 = fit(env, out, prec, scale, XDEC_ERR_OVERFLOW, true);
    return rc2 != 0 ? rc2 : rc;
}

extern "C" int
xdec_from_double_with_len_prec(xqenv* env, uint8_t prec, uint8_t scale, xdec* out, double d)
{
    int rc = xdec_from_double(env, out, d);
    // Any non-zero code of the conversion ends the call before the precision step, and out is then
    // left as the conversion left it.
    return rc != 0 ? rc : fit(env, out, prec, scale, XDEC_ERR_DATA_LOSE, false);
}

extern "C" int
xdec_from_float_with_len_prec(xqenv* env, uint8_t prec, uint8_t scale, xdec* out, float f)
{
    int rc = xdec_from_float(env, out, f);
    return rc != 0 ? rc : fit(env, out, prec, scale, XDEC_ERR_DATA_LOSE, false);
}

extern "C" int
xdec_from_xdec_with_len_prec(xqenv* env, const xdec* x, uint8_t prec, uint8_t scale, xdec* out)
{
    // Working on a copy leaves out untouched on failure and lets x and out be the same object.
    xdec v = *x;
    int rc = fit(env, &v, prec, scale, XDEC_ERR_DATA_LOSE, false);
    if (rc == 0) {
        *out = v;
    }
    return rc;
}

extern "C" int
xdec_from_binary_old(const uint8_t* bytes, uint32_t len, uint8_t prec, uint8_t scale, xdec* out)
{
    uint64_t u = 0;
    int rc = nbin_to_lint64(bytes, len, &u);
    if (rc != 0) {
        return rc;
    }
    // The 64 bits are reinterpreted as signed, so an image with all bits set becomes -1.
    return xdec_from_int64_with_len_prec((int64_t)u, prec, scale, out);
}

extern "C" int
xdec_from_binary_new(xqenv* env, const uint8_t* bytes, uint32_t len, uint8_t prec, uint8_t scale,
                     xdec* out)
{
    // The length is tested at its full 32 bits, before the casts to 16 bits below could shorten
    // it.
    if (len == 0 || len > XDEC_MAX_NREC_LEN) {
        return XDEC_ERR_INVALID;
    }
    // The bytes are validated before they are moved into out, and a failed validation leaves out
    // unwritten.
    int rc = xdec_validate(bytes, (uint16_t)len);
    if (rc == 0) {
        rc = xdec_move_from_nrec(env, out, bytes, (uint16_t)len);
    }
    if (rc != 0) {
        return rc;
    }
    int err = 0;
    if (!xdec_check_format(env, out, prec, scale, &err) || err != 0) {
        return XDEC_ERR_INVALID;
    }
    return 0;
}

// 10^18, the weight of the high part of the sequence form.
static void
fill_e18(xdec* x)
{
    xdec_from_int64(x, 1000000000000000000LL, 255);
}

extern "C" int
xdec_from_extd_seq(int64_t high, int64_t low, xdec* out)
{
    // The value is high * 10^18 + low, with the sign in the top bit of high and the magnitude in
    // its low 60 bits. High 2 and low 5 give 2000000000000000005; setting the top bit of high as
    // well gives the negative of that. INT64_MAX in high marks a value that is held in low alone,
    // sign included.
    int64_t hi_part = 0, lo_part = low;
    if (high != INT64_MAX) {
        hi_part = (int64_t)((uint64_t)high & 0x0FFFFFFFFFFFFFFFull);
        if (high < 0) {
            hi_part = -hi_part;
            // The low word is a magnitude here; INT64_MIN has none to negate.
            lo_part = lo_part == INT64_MIN ? lo_part : -lo_part;
        }
    }
    xdec lo;
    xdec_from_int64(&lo, lo_part, 255);
    if (hi_part == 0) {
        xdec_copy(out, &lo);
        return 0;
    }
    xdec hi, e18, prod;
    xdec_from_int64(&hi, hi_part, 255);
    fill_e18(&e18);
    int rc = xdec_mul(&hi, &e18, &prod);
    return rc != 0 ? rc : xdec_add(&prod, &lo, out);
}

extern "C" int
xdec_to_extd_seq(const xdec* x, int64_t* high, int64_t* low)
{
    xdec a, e18, q, r;
    // Splitting the magnitude keeps quotient and remainder non-negative, so the sign has to be
    // recorded only once, in the top bit of high.
    xdec_abs(x, &a);
    fill_e18(&e18);
    int rc = xdec_div(&a, &e18, &q);
    if (rc == 0) {
        rc = xdec_mod(&a, &e18, &r);
    }
    if (rc != 0) {
        return rc;
    }
    int64_t h = 0, l = 0;
    char sign = '+';
    // The quotient may carry a fraction, which the remainder already accounts for, so a positive
    // warning is accepted and only negative codes stop the call.
    rc = xdec_get_int64_directly(&q, &h, &sign);
    if (rc < 0) {
        return rc;
    }
    rc = xdec_get_int64(&r, &l);
    if (rc < 0) {
        return rc;
    }
    // The reader keeps 60 bits of the high part; a larger one would come back as
    // another value.
    if ((uint64_t)h >> 60 != 0) {
        return XDEC_ERR_OVERFLOW;
    }
    if (x->value[0] < XDEC_SIGN_ZERO) {
        h = (int64_t)((uint64_t)h | 0x8000000000000000ull);
    }
    *high = h;
    *low = l;
    return 0;
}

extern "C" int
xdec_get_max_def_len(void)
{
    return g_xdec_max_len;
}

extern "C" int
xdec_add_one_to_lowest_digit(const xdec* x, uint8_t prec, uint8_t scale, uint8_t sign, xdec* out)
{
    (void)prec;
    // This also refuses 129, the scale that marks a FLOAT precision.
    if (scale > 2 * 64) {
        return XDEC_ERR_OVERFLOW;
    }
    // The unit is one step of the last digit at the target scale: 10^-scale.
    xdec_mag u;
    u.w = 0;
    u.n = 1;
    // Mantissa digits are base 100, so an odd scale needs the digit 10. Scale 3 gives 10 * 100^-2
    // and scale 2 gives 1 * 100^-1. The division below must truncate toward zero: -3 / 2 has to be
    // -1 for scale 2.
    u.d[0] = (uint8_t)((scale & 1) ? 10 : 1);
    u.w = -((int)scale + 1) / 2;
    xdec unit, a;
    xdec_mag_store(&u, 0, &unit);
    xdec_abs(x, &a);
    int rc = xdec_add(&a, &unit, out);
    if (rc != 0) {
        return rc;
    }
    // The sign argument decides the sign of the result; the sign of x was dropped by xdec_abs.
    if (sign == XDEC_SIGN_NEG) {
        rc = xdec_neg(out, out);
    }
    return rc;
}
