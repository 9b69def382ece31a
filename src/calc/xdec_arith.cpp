// Decimal arithmetic: exact results on base-100 magnitudes, then one rounding half
// away from zero to the calculation precision.
#include <stdint.h>
#include <string.h>

#include "xdec_priv.h"

namespace {

int
mag_cmp(const xdec_mag* a, const xdec_mag* b)
{
    // Zero has no digits and its weight says nothing, so it is sorted out before the weights are
    // compared.
    if (a->n == 0 || b->n == 0) {
        return (a->n != 0) - (b->n != 0);
    }
    if (a->w != b->w) {
        return a->w < b->w ? -1 : 1;
    }
    int n = a->n < b->n ? a->n : b->n;
    for (int i = 0; i < n; i++) {
        if (a->d[i] != b->d[i]) {
            return a->d[i] < b->d[i] ? -1 : 1;
        }
    }
    // With equal common digits the longer one is greater, which holds because normalised operands
    // have no trailing zero digits: {1, 50} is above {1}.
    return (a->n > b->n) - (a->n < b->n);
}

// r = a + b exactly; both normalised and not zero.
void
mag_add(const xdec_mag* a, const xdec_mag* b, xdec_mag* r)
{
    const xdec_mag* hi = a->w >= b->w ? a : b;
    const xdec_mag* lo = hi == a ? b : a;
    // diff is how many base-100 places lo starts to the right of hi. The result gets one spare
    // leading digit for a final carry, so it can start with 0: 99 + 1 gives {1, 0} at weight 1, 99
    // + 0.5 gives {0, 99, 50}.
    int diff = hi->w - lo->w;
    int total = hi->n > diff + lo->n ? hi->n : diff + lo->n;
    r->w = hi->w + 1;
    r->n = total + 1;
    r->d[0] = 0;
    memcpy(r->d + 1, hi->d, (size_t)hi->n);
    memset(r->d + 1 + hi->n, 0, (size_t)(total - hi->n));
    int c = 0;
    for (int i = lo->n - 1; i >= 0; i--) {
        int p = 1 + diff + i;
        int s = r->d[p] + lo->d[i] + c;
        c = s >= 100;
        r->d[p] = (uint8_t)(c ? s - 100 : s);
    }
    // Position diff is the one just left of lo's first digit; from here the carry runs through
    // hi's digits alone, at the latest into the spare digit 0.
    for (int p = diff; c && p >= 0; p--) {
        int s = r->d[p] + c;
        c = s >= 100;
        r->d[p] = (uint8_t)(c ? s - 100 : s);
    }
}

// r = a - b exactly; both normalised, a > b > 0.
void
mag_sub(const xdec_mag* a, const xdec_mag* b, xdec_mag* r)
{
    // Not negative, because a > b. That condition also makes the last borrow end inside a's
    // digits: 100 - 1 is {1, 0} less 1 one place further right, giving {0, 99}.
    int diff = a->w - b->w;
    int total = a->n > diff + b->n ? a->n : diff + b->n;
    r->w = a->w;
    r->n = total;
    memcpy(r->d, a->d, (size_t)a->n);
    memset(r->d + a->n, 0, (size_t)(total - a->n));
    int borrow = 0;
    for (int i = b->n - 1; i >= 0; i--) {
        int p = diff + i;
        int s = r->d[p] - b->d[i] - borrow;
        borrow = s < 0;
        r->d[p] = (uint8_t)(borrow ? s + 100 : s);
    }
    for (int p = diff - 1; borrow && p >= 0; p--) {
        int s = r->d[p] - borrow;
        borrow = s < 0;
        r->d[p] = (uint8_t)(borrow ? s + 100 : s);
    }
}

// Signed sum of two unpacked operands into out.
int
signed_add(xdec_mag* a, int aneg, xdec_mag* b, int bneg, xdec* out)
{
    xdec_mag_normalise(a);
    xdec_mag_normalise(b);
    // A zero operand leaves here, since mag_add and mag_sub need meaningful weights on both sides.
    if (a->n == 0) {
        return xdec_mag_pack(b, bneg, out);
    }
    if (b->n == 0) {
        return xdec_mag_pack(a, aneg, out);
    }
    xdec_mag r;
    if (aneg == bneg) {
        mag_add(a, b, &r);
        return xdec_mag_pack(&r, aneg, out);
    }
    int c = mag_cmp(a, b);
    // Opposite signs and equal magnitudes cancel. This case must not reach mag_sub, which needs a
    // strictly larger first operand.
    if (c == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    if (c > 0) {
        mag_sub(a, b, &r);
        return xdec_mag_pack(&r, aneg, out);
    }
    mag_sub(b, a, &r);
    return xdec_mag_pack(&r, bneg, out);
}

// Magnitude digits as base-10000 limbs, two digit bytes each from the first digit
// on (a missing last digit counts as 0). Returns the limb count.
int
to_limbs(const xdec_mag* m, uint32_t* limbs)
{
    int nl = (m->n + 1) / 2;
    for (int k = 0; k < nl; k++) {
        int i = 2 * k;
        // Pairs are counted from the first digit, not from the decimal point: {1, 23, 45} becomes
        // 123 and 4500.
        limbs[k] = (uint32_t)m->d[i] * 100 + (i + 1 < m->n ? m->d[i + 1] : 0);
    }
    return nl;
}

// How the remainder is held: in 32 bits for divisors of up to 3 digit bytes, in 64 bits for up to
// 8, in an array of limbs beyond that.
enum div_method { DIV_INT32, DIV_INT64, DIV_TRIAL };

// Quotient digits of a / b (both normalised, not zero): the first non-zero digit
// and then up to calcing_len - 1 more, truncated; the rounding happens on packing.
template <typename T>
void
div_short(const xdec_mag* a, const xdec_mag* b, xdec_mag* q)
{
    int calc = g_xdec_calcing_len;
    // T must hold a remainder times 100 plus a digit, which stays below 100^(b->n + 1): 10^8 for 3
    // digit bytes in 32 bits, 10^18 for 8 in 64 bits.
    T d = 0;
    for (int i = 0; i < b->n; i++) {
        d = d * 100 + b->d[i];
    }
    T num = 0;
    for (int i = 0; i < b->n; i++) {
        num = num * 100 + (i < a->n ? a->d[i] : 0);
    }
    int pos = b->n;
    int count = 0;
    int skipped = 0;
    for (;;) {
        T digit = num / d;
        T rem = num % d;
        // Leading zero digits are not stored but lower the weight instead. For 1 / 8 the first
        // digit is 0 and is skipped, then 12 and 50 follow, so q is {12, 50} at weight -1, which
        // is 0.125.
        if (count == 0 && digit == 0) {
            skipped++;
        } else {
            q->d[count++] = (uint8_t)digit;
        }
        // A zero remainder ends the division only once the digits of a are used up; before that,
        // later digits of a still add to the quotient.
        if (count >= calc || (rem == 0 && pos >= a->n)) {
            break;
        }
        num = rem * 100 + (pos < a->n ? a->d[pos] : 0);
        pos++;
    }
    q->n = count;
    q->w = a->w - b->w - skipped;
}

// Long divisors: long division on base-10000 limbs. The next quotient limb is
// estimated from the top two divisor limbs (at most two too large, never too
// small) and corrected by adding the divisor back while the remainder is negative.
void
div_trial(const xdec_mag* a, const xdec_mag* b, xdec_mag* q)
{
    const int calc = g_xdec_calcing_len;
    uint32_t la[XDEC_MAX_NREC_LEN], lb[XDEC_MAX_NREC_LEN];
    int na = to_limbs(a, la);
    int nb = to_limbs(b, lb);
    // The remainder has one limb more than the divisor; r[0] takes the overflow at the top and
    // shows the sign after a subtraction.
    int64_t r[XDEC_MAX_NREC_LEN + 1];
    r[0] = 0;
    for (int i = 0; i < nb; i++) {
        r[i + 1] = i < na ? la[i] : 0;
    }
    // Reads a second limb, so the divisor must have at least 3 digit bytes; div_with sees to that.
    const int64_t d2 = (int64_t)lb[0] * 10000 + lb[1];
    int pos = nb;
    int n = 0;
    for (;;) {
        int64_t num = r[0] * 100000000 + r[1] * 10000 + r[2];
        int64_t limb = num / d2;
        if (limb > 9999) {
            limb = 9999;
        }
        if (limb > 0) {
            int64_t borrow = 0;
            for (int i = nb; i >= 1; i--) {
                int64_t t = r[i] - limb * lb[i - 1] - borrow;
                borrow = 0;
                if (t < 0) {
                    // Rounds up, so that t ends in 0 to 9999: t = -25000 borrows 3 and leaves
                    // 5000.
                    borrow = (-t + 9999) / 10000;
                    t += borrow * 10000;
                }
                r[i] = t;
            }
            r[0] -= borrow;
            // The estimate was too large. Adding the divisor back once lowers the limb by one, and
            // the carry out of the top brings r[0] back towards 0.
            while (r[0] < 0) {
                limb--;
                int64_t c = 0;
                for (int i = nb; i >= 1; i--) {
                    int64_t t = r[i] + lb[i - 1] + c;
                    c = t >= 10000;
                    r[i] = c ? t - 10000 : t;
                }
                r[0] += c;
            }
        }
        // The first limb is below 100 (a single digit byte, possibly 0); later
        // limbs give two digit bytes each.
        if (n == 0) {
            q->d[n++] = (uint8_t)limb;
        } else {
            q->d[n++] = (uint8_t)(limb / 100);
            q->d[n++] = (uint8_t)(limb % 100);
        }
        bool rem_zero = true;
        for (int i = 0; i <= nb; i++) {
            if (r[i] != 0) {
                rem_zero = false;
                break;
            }
        }
        // One digit byte more than calc is wanted, because the first one may be 0 and would not
        // count as significant.
        if (n > calc || (rem_zero && pos >= na)) {
            break;
        }
        // Moving the limbs up multiplies the remainder by 10000. r[0] is 0 at this point, as the
        // remainder is smaller than the divisor, so nothing is lost.
        memmove(r, r + 1, sizeof(r[0]) * (size_t)nb);
        r[nb] = pos < na ? la[pos] : 0;
        pos++;
    }
    q->n = n;
    // Both operands were cut into limbs from their first digits, so the weights just subtract; a
    // leading 0 stays in q instead of lowering the weight as in div_short.
    q->w = a->w - b->w;
}

// The method is a request: the size of the normalised divisor decides which one runs. Both
// operands must be normalised first, since the digit loops rely on non-zero leading digits.
int
div_with(const xdec* a, const xdec* b, xdec* out, div_method method)
{
    xdec_mag ma, mb, q;
    int aneg = xdec_mag_unpack(a, &ma);
    int bneg = xdec_mag_unpack(b, &mb);
    xdec_mag_normalise(&ma);
    xdec_mag_normalise(&mb);
    if (mb.n == 0) {
        return XDEC_ERR_DIV_ZERO;
    }
    if (ma.n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    // A method asked for that cannot hold the divisor in its integers gives way
    // to the next.
    if (method == DIV_INT32 && mb.n > 3) {
        method = DIV_INT64;
    }
    if (method == DIV_INT64 && mb.n > 8) {
        method = DIV_TRIAL;
    }
    // Trial division needs two divisor limbs. Fewer than 3 digit bytes fit the 32-bit method, so
    // it takes over.
    if (method == DIV_TRIAL && mb.n < 3) {
        method = DIV_INT32;
    }
    switch (method) {
    case DIV_INT32:
        div_short<uint32_t>(&ma, &mb, &q);
        break;
    case DIV_INT64:
        div_short<uint64_t>(&ma, &mb, &q);
        break;
    default:
        div_trial(&ma, &mb, &q);
        break;
    }
    return xdec_mag_pack(&q, aneg != bneg, out);
}

// Rounds or truncates x at decimal exponent e_keep, keeping its sign.
int
cut_at(const xdec* x, int e_keep, bool round, xdec* out)
{
    // Works on an unpacked copy, so out may be x itself, as in xdec_trunc_scale. e_keep is the
    // power of ten of the last place kept: -2 keeps hundredths, 0 keeps units.
    xdec_mag m;
    int neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    if (round) {
        xdec_mag_round_at(&m, e_keep);
    } else {
        xdec_mag_trunc_at(&m, e_keep);
    }
    if (m.n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    // Checked after the cut, because rounding can carry into a new leading digit and raise the
    // weight. out is not written on this error.
    if (m.w < -64 || m.w > (neg ? 61 : 62) || m.n > XDEC_MAX_NREC_LEN - 1) {
        return XDEC_ERR_OVERFLOW;
    }
    xdec_mag_store(&m, neg, out);
    return 0;
}

int
clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

extern "C" int
xdec_mag_add_op(const xdec* a, const xdec* b, int op, xdec* out)
{
    xdec_mag ma, mb;
    int aneg = xdec_mag_unpack(a, &ma);
    int bneg = xdec_mag_unpack(b, &mb);
    // Signs are dropped before the subtraction flips b's, so both flags together give |a| - |b|:
    // -3 and 5 yield -2.
    if (op & XDEC_ADD_ABS) {
        aneg = 0;
        bneg = 0;
    }
    return signed_add(&ma, aneg, &mb, (op & XDEC_ADD_SUB) ? !bneg : bneg, out);
}

extern "C" int
xdec_add(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_add(a, b, 0, out);
}

extern "C" int
xdec_sub(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_add(a, b, XDEC_ADD_SUB, out);
}

extern "C" int
xdec_add_abs(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_add(a, b, XDEC_ADD_ABS, out);
}

extern "C" int
xdec_sub_abs(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_add(a, b, XDEC_ADD_ABS | XDEC_ADD_SUB, out);
}

extern "C" int
xdec_mul(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_mul(a, 1, b, out);
}

extern "C" int
xdec_mul_abs(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_mul(a, 0, b, out);
}

extern "C" int
xdec_div(const xdec* a, const xdec* b, xdec* out)
{
    return xdec_limbs_div(a, b, out);
}

extern "C" int
xdec_div_abs(const xdec* a, const xdec* b, xdec* out)
{
    // The operands are const, so their absolute values go into temporaries; if either step fails,
    // out is left untouched.
    xdec ta, tb;
    int rc = xdec_abs(a, &ta);
    if (rc == 0) {
        rc = xdec_abs(b, &tb);
    }
    if (rc != 0) {
        return rc;
    }
    return xdec_div(&ta, &tb, out);
}

extern "C" int
xdec_div_get_quotient_int(const xdec* a, const xdec* b, xdec* out)
{
    return div_with(a, b, out, DIV_INT32);
}

extern "C" int
xdec_div_get_quotient_int64(const xdec* a, const xdec* b, xdec* out)
{
    return div_with(a, b, out, DIV_INT64);
}

extern "C" int
xdec_div_get_quotient_ex(const xdec* a, const xdec* b, xdec* out)
{
    return div_with(a, b, out, DIV_TRIAL);
}

// Packs quotient digits given in stored form, digit + 1. out->weight is an input too: the caller
// sets it to the weight of the first quotient place, and the skipped leading zeros are taken off
// it.
extern "C" int
xdec_set_result(xdec* out, uint8_t* digits, int count, int skipped)
{
    xdec_mag m;
    if (count < 0) {
        count = 0;
    }
    if (count > XDEC_MAG_CAP) {
        count = XDEC_MAG_CAP;
    }
    for (int i = 0; i < count; i++) {
        // Bytes 1 to 100 stand for 0 to 99; a 0 byte also counts as digit 0, and larger bytes are
        // held at 99.
        int d = digits[i] == 0 ? 0 : digits[i] - 1;
        m.d[i] = (uint8_t)(d > 99 ? 99 : d);
    }
    m.n = count;
    m.w = out->weight - skipped;
    return xdec_mag_pack(&m, 0, out);
}

extern "C" int
xdec_div_get_quotient_int_by_16(const xdec* x, xdec* out, int* remainder)
{
    xdec_mag m, q;
    xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    *remainder = 0;
    if (m.n == 0 || m.w < 0) {
        xdec_fill_zero(out);
        return 0;
    }
    uint32_t rem = 0;
    // Long division over the integer digits of |x|, with 0 for trailing places that are not
    // stored. 1234 is {12, 34}: 12 gives 0 remainder 12, then 1234 gives 77 remainder 2.
    for (int i = 0; i <= m.w; i++) {
        uint32_t num = rem * 100 + (i < m.n ? m.d[i] : 0);
        q.d[i] = (uint8_t)(num / 16);
        rem = num % 16;
    }
    q.n = m.w + 1;
    q.w = m.w;
    *remainder = (int)rem;
    return xdec_mag_pack(&q, 0, out);
}

// Numeric order is byte order here: the exponent byte comes first and negative digits are stored
// mirrored. Digit bytes are not 0, so a 0 byte marks the end. -1.5 sorts below -1 because its
// second digit byte 51 is less than the terminator that follows -1's single digit.
extern "C" int
xdec_cmp(const xdec* a, const xdec* b)
{
    for (int i = 0; i < XDEC_VALUE_SIZE; i++) {
        uint8_t x = a->value[i];
        uint8_t y = b->value[i];
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == 0) {
            return 0;
        }
    }
    return 0;
}

extern "C" int
xdec_neg(const xdec* x, xdec* out)
{
    if (out != x) {
        *out = *x;
    }
    if (out->value[0] == XDEC_SIGN_ZERO) {
        return 0;
    }
    int len = out->len;
    if (len < 1 || len > XDEC_MAX_NREC_LEN) {
        return XDEC_ERR_INVALID;
    }
    uint8_t e = (uint8_t)(255 - out->value[0]);
    // A 0 in the first byte would read as the end of the value, so it has no negation. out already
    // holds a copy of x when this returns.
    if (e == 0) {
        return XDEC_ERR_OVERFLOW;
    }
    int was_neg = out->value[0] < XDEC_SIGN_ZERO;
    out->value[0] = e;
    out->sign = was_neg ? XDEC_SIGN_POS : XDEC_SIGN_NEG;
    for (int i = 1; i < len; i++) {
        // Mirrors stored digits both ways: digit 5 is 6 in a positive value and 96 in a negative
        // one.
        out->value[i] = (uint8_t)(102 - out->value[i]);
    }
    if (!was_neg) {
        // A value of full length has no room for the terminator, which is why the way back tests
        // for a 0 byte and does not simply drop the last one.
        if (len < XDEC_MAX_NREC_LEN) {
            out->value[len++] = XDEC_NEG_TERM;
        }
    } else if (out->value[len - 1] == 0) {
        len--;  // the terminator became 0
    }
    out->len = (uint8_t)len;
    out->value[len] = 0;
    if (xdec_env_neg_check_hook() &&
        (xdec_validate(out->value, out->len) != 0 || xdec_is_overflow(out->sign, out->weight))) {
        return XDEC_ERR_INVALID;
    }
    return 0;
}

extern "C" int
xdec_abs(const xdec* x, xdec* out)
{
    if (x->value[0] < XDEC_SIGN_ZERO) {
        return xdec_neg(x, out);
    }
    if (out != x) {
        *out = *x;
    }
    return 0;
}

extern "C" void
xdec_copy(xdec* dst, const xdec* src)
{
    if (dst != src) {
        *dst = *src;
    }
}

extern "C" int
xdec_is_integer(const xdec* x)
{
    return (x->value[0] == XDEC_SIGN_ZERO || x->rscale == 0) ? 1 : 0;
}

extern "C" int
xdec_round(const xdec* x, int prec, int scale, xdec* out)
{
    // Nothing lies beyond the requested scale, so x is copied and the precision check below is not
    // reached.
    if (x->value[0] == XDEC_SIGN_ZERO || scale >= (int)x->rscale) {
        xdec_copy(out, x);
        return 0;
    }
    // Bounding the scale first keeps the negation in the next call from overflowing.
    scale = clamp_int(scale, -1000, 1000);
    int rc = cut_at(x, -scale, true, out);
    if (rc != 0 || prec == 0) {
        return rc;
    }
    // Integer digits are counted after rounding, since it can add one: 99.96 at precision 3 and
    // scale 1 becomes 100.0, whose 3 integer digits exceed the 2 allowed. out is already written
    // by then.
    uint32_t idig = (uint32_t)(out->ndigits - out->rscale);
    if (idig > (uint32_t)prec - (uint32_t)scale) {
        return XDEC_ERR_OVERFLOW;
    }
    return 0;
}

extern "C" int
xdec_to_float_xdec(const xdec* x, int binprec, xdec* out)
{
    xdec_mag m;
    xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    if (m.n == 0) {
        xdec_copy(out, x);
        return 0;
    }
    // 0.30103 is log10(2), so this turns binary digits into decimal ones: 10 gives 3.
    int p = (int)(clamp_int(binprec, 0, 100000) * 0.30103);
    // The leading decimal digit sits at 2 * w, or one higher when the first digit byte has two
    // digits, so p + 1 significant digits remain. With p = 3, 1234.567 has e_keep 2 - 3 + 1 = 0
    // and becomes 1235.
    int e_keep = 2 * m.w - p + (m.d[0] >= 10 ? 1 : 0);
    return cut_at(x, e_keep, true, out);
}

extern "C" int
xdec_format(xqenv* env, xdec* x, uint32_t prec, uint32_t scale)
{
    int err = 0;
    int fits = xdec_check_format(env, x, prec, scale, &err);
    if (err < 0) {
        xdec_env_push(env, err, __func__);
        return err;
    }
    if (fits) {
        return 0;
    }
    // Rounding goes into a temporary, so x keeps its value when it fails.
    xdec tmp;
    int rc = scale == XDEC_FLOAT_SCALE ? xdec_to_float_xdec(x, (int)prec, &tmp)
                                       : xdec_round(x, (int)prec, (int)scale, &tmp);
    if (rc != 0) {
        xdec_env_push(env, rc, __func__);
        return rc;
    }
    *x = tmp;
    return 0;
}

extern "C" int
xdec_move_to_nrec_fld(xqenv* env, uint8_t* dst, const xdec* x, uint32_t prec, uint32_t scale,
                      uint16_t* out_len)
{
    // The caller's x is const and stays as it was; the rounding is done on this copy.
    xdec tmp = *x;
    int rc = xdec_format(env, &tmp, prec, scale);
    if (rc != 0) {
        return rc;
    }
    return xdec_write_to_rec(env, &tmp, dst, out_len);
}

extern "C" void
xdec_trunc_scale(xdec* x)
{
    if (x->rscale == 0) {
        return;
    }
    // Cuts the magnitude, so values move towards zero: -7.9 becomes -7.
    cut_at(x, 0, false, x);
}

extern "C" int
xdec_trunc_scale_with_pos(const xdec* x, int pos, xdec* out)
{
    if (pos >= (int)x->rscale) {
        xdec_copy(out, x);
        return 0;
    }
    pos = clamp_int(pos, -1000, 1000);
    // A negative pos cuts integer digits as well: 1234 at -2 becomes 1200.
    return cut_at(x, -pos, false, out);
}

extern "C" int
xdec_round_subtmp(const xdec* x, int index, int units, xdec* out)
{
    xdec_mag m, t;
    xdec_mag_unpack(x, &m);
    if (index < 1 || index > m.n) {
        xdec_fill_zero(out);
        return 0;
    }
    // The part of |x| that a cut after digit byte index (or inside it, keeping its
    // tens digit, when units is the dropped units digit) leaves behind.
    t.w = m.w - index + 1;
    // For 12.3456 with index 2 and units 4 this builds {4, 56} at weight -1, which is 0.0456, the
    // rest after a cut to 12.30.
    t.d[0] = (uint8_t)(units < 0 ? 0 : (units > 9 ? 9 : units));
    t.n = 1;
    for (int i = index; i < m.n; i++) {
        t.d[t.n++] = m.d[i];
    }
    return xdec_mag_pack(&t, 0, out);
}

extern "C" void
xdec_abs_move_over(const xdec* x, int shift, xdec* out)
{
    xdec_copy(out, x);
    // Counts stored bytes, with the exponent byte included, so at least 2 are needed to keep a
    // digit.
    int keep = g_xdec_calcing_len - shift + 1;
    if (keep >= out->len) {
        return;
    }
    if (keep < 2 || out->value[0] <= XDEC_SIGN_ZERO) {
        if (keep < 2) {
            xdec_fill_zero(out);
        }
        return;
    }
    int len = keep;
    // Stored bytes 0 and 1 both mean digit 0; trailing ones go, so that equal values keep equal
    // bytes for xdec_cmp.
    while (len > 1 && out->value[len - 1] <= 1) {
        len--;
    }
    if (len == 1) {
        xdec_fill_zero(out);
        return;
    }
    out->len = (uint8_t)len;
    memset(out->value + len, 0, sizeof(out->value) - (size_t)len);
    xdec_set_len_prec(out);
}

// Rounds the digits v[1] to v[calc] in place and returns the new length, exponent byte included.
// It changes x->weight on a carry out of the top, but leaves x->len to the caller.
extern "C" int
xdec_abs_calc_over(xdec* x, uint8_t* v)
{
    int calc = g_xdec_calcing_len;
    int d1 = v[1] == 0 ? 0 : v[1] - 1;
    int pos;
    int add;
    uint8_t b = v[calc];
    int dig = b == 0 ? 0 : (b - 1 > 99 ? 99 : b - 1);
    // With a two-digit first byte the whole last byte is dropped, otherwise just its units digit,
    // so both keep equally many decimal digits below 21 bytes. For calc 3, {12, 34, 56} becomes
    // {12, 35} and {1, 23, 45} becomes {1, 23, 50}.
    if (d1 >= 10 || calc >= 21) {
        v[calc] = 0;
        pos = calc - 1;
        add = dig >= 50 ? 1 : 0;
    } else {
        int units = dig % 10;
        v[calc] = (uint8_t)(dig - units + 1);
        pos = calc;
        add = units >= 5 ? 10 : 0;
    }
    for (int i = pos; add && i >= 1; i--) {
        int d = v[i] == 0 ? 0 : v[i] - 1;
        if (d > 99) {
            d = 99;
        }
        int s = d + add;
        add = s >= 100 ? 1 : 0;
        v[i] = (uint8_t)((add ? s - 100 : s) + 1);
    }
    // A carry out of the first digit means the digits it passed are now 0, so the value is a 1
    // followed by zeros, one place higher.
    if (add) {
        v[1] = 2;
        for (int i = 2; i <= calc; i++) {
            v[i] = 1;
        }
        x->weight = (int16_t)(x->weight + 1);
    }
    int last = calc;
    while (last >= 1 && v[last] <= 1) {
        v[last] = 0;
        last--;
    }
    return last + 1;
}
