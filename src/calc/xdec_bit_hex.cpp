// Decimals as 160-bit two's-complement values of 40 hexadecimal digits, and the
// running AND, OR and XOR of decimals: in 64 bits while the values allow it, digit
// by digit over the 160 bits otherwise.
#include <cstring>

#include "xq/utl.h"
#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

namespace {

// Divisor that peels 56 bits, or 14 hexadecimal digits, off a decimal at a time.
constexpr uint64_t k_2_power_56 = (uint64_t)1 << 56;

// The stored base-100 digits of |x| and the weight of the first: digit i (1-based)
// is the magnitude digit of storage byte i. Zero has no digit.
struct stored_digits {
    int n;
    int w;
    bool neg;
};

stored_digits
stored_of(const xdec* x)
{
    stored_digits s{0, 0, false};
    int len = x->len;
    if (len > XDEC_MAX_NREC_LEN + 1) {
        len = XDEC_MAX_NREC_LEN + 1;
    }
    const uint8_t e = x->value[0];
    if (len <= 1 || e == XDEC_SIGN_ZERO) {
        return s;
    }
    s.n = len - 1;
    if (e > XDEC_SIGN_ZERO) {
        s.w = (int)e - XDEC_SIGN_POS;
        return s;
    }
    s.neg = true;
    // The exponent byte of a negative value falls as the magnitude grows, hence the reversed
    // subtraction.
    s.w = XDEC_SIGN_NEG - (int)e;
    // The terminator is not a digit. It can be missing from a value of full length, so it is
    // tested for.
    if (x->value[s.n] == XDEC_NEG_TERM) {
        s.n--;
    }
    return s;
}

uint64_t
digit_at(const xdec* x, const stored_digits& s, int i)
{
    // Places past the stored digits read as 0, which restores trailing zeros: 100 has one stored
    // digit at weight 1, and its second place is read here.
    if (i < 1 || i > s.n) {
        return 0;
    }
    const int d = s.neg ? 101 - (int)x->value[i] : (int)x->value[i] - 1;
    return d < 0 ? 0 : d > 99 ? 99 : (uint64_t)d;
}

void
apply(char op, uint8_t* a, const uint8_t* b)
{
    for (int i = 0; i < XDEC_HEX_DIGITS; ++i) {
        a[i] = (uint8_t)(op == '&' ? (a[i] & b[i]) : op == '|' ? (a[i] | b[i]) : (a[i] ^ b[i]));
    }
}

bool
op_known(int op)
{
    return op == '&' || op == '|' || op == '^';
}

int
count_digits(const uint8_t* d)
{
    int n = XDEC_HEX_DIGITS;
    // Digits run from the lowest up, so zeros at the end are leading zeros of the number. The
    // count is 0 for zero.
    while (n > 0 && d[n - 1] == 0) {
        n--;
    }
    return n;
}

}  // namespace

extern "C" int
xdec_in_ulint64(const xdec* x)
{
    if (x->sign == XDEC_SIGN_ZERO) {
        return 1;
    }
    if (x->sign != XDEC_SIGN_POS) {
        return 0;
    }
    // A fraction is not rejected here; xdec_get_hex and xdec_bit_calc cut it off before they ask.
    xdec max;
    xdec_from_ulint64(&max, UINT64_MAX);
    return xdec_cmp(x, &max) <= 0 ? 1 : 0;
}

extern "C" int
xdec_is_8000000000000000(const xdec* x)
{
    xdec t;
    xdec_from_ulint64(&t, (uint64_t)1 << 63);
    return (x->sign == XDEC_SIGN_POS && xdec_cmp(x, &t) == 0) ? 1 : 0;
}

extern "C" int
xdec_ulint64_get_hex(uint8_t* digits, uint32_t size, uint64_t v)
{
    (void)size;
    memset(digits, 0, XDEC_HEX_DIGITS);
    int n = 0;
    // Runs at least once, so 0 yields one digit. The lowest digit comes first: 0x1A gives 10, then
    // 1.
    do {
        digits[n++] = (uint8_t)(v & 0xF);
        v >>= 4;
    } while (v != 0);
    return n;
}

extern "C" void
xdec_hex_calc_byte_complement(uint8_t* digits, int count)
{
    (void)count;
    // Inverts the full 40 digits, then adds one, carrying while a digit is 15. Leading zeros
    // become 15 and so extend the sign: 1 turns into forty digits of 15, which is -1.
    for (int i = 0; i < XDEC_HEX_DIGITS; ++i) {
        digits[i] = (uint8_t)(15 - digits[i]);
    }
    for (int i = 0; i < XDEC_HEX_DIGITS; ++i) {
        if (digits[i] == 15) {
            digits[i] = 0;
        } else {
            digits[i]++;
            break;
        }
    }
}

// One step of long division by 2^56: takes the digit at *idx, advances *idx, updates *rem and
// returns the quotient digit. *rem is ignored on the first digit. *done is written only with a
// non-zero quotient digit, so the caller must clear it first.
extern "C" int
xdec_div_get_quotient_bytes_int64_by_2_power_56(const xdec* x, uint64_t* rem, int* idx, int* done)
{
    const stored_digits s = stored_of(x);
    const int i = *idx;
    const uint64_t d = digit_at(x, s, i);
    // rem < 2^56, so b < 100 * 2^56 fits 64 bits and its quotient digit 100.
    const uint64_t b = i == 1 ? d : *rem * 100 + d;
    const bool more = i < s.n;
    *idx = i + 1;
    if (b < k_2_power_56) {
        *rem = b;
        return 0;
    }
    if (b == k_2_power_56) {
        *rem = 0;
        *done = more ? 0 : 1;
        return 1;
    }
    *rem = b & (k_2_power_56 - 1);
    *done = (*rem == 0 && !more) ? 1 : 0;
    return (int)(b >> 56);
}

extern "C" int
xdec_div_get_quotient_int64_by_2_power_56(const xdec* x, xdec* quotient, uint64_t* rem)
{
    const stored_digits s = stored_of(x);
    *rem = 0;
    if (s.n == 0 || s.w < 0) {
        xdec_fill_zero(quotient);
        return 0;
    }
    uint8_t q[XDEC_MAX_NREC_LEN + 1];
    const int keep = g_xdec_calcing_len < (int)sizeof(q) ? g_xdec_calcing_len : (int)sizeof(q);
    int count = 0;
    int skipped = 0;
    int idx = 1;
    int done = 0;
    // Visits the integer places alone. An early end through done is fine, because the places left
    // are zeros and the weight already accounts for them.
    for (int pos = 1; pos <= s.w + 1 && !done && count < keep; ++pos) {
        const int qd = xdec_div_get_quotient_bytes_int64_by_2_power_56(x, rem, &idx, &done);
        if (count == 0 && qd == 0) {
            skipped++;
        } else {
            q[count++] = (uint8_t)(qd + 1);
        }
    }
    // Must be set before the call, since xdec_set_result reads the weight from its output and
    // takes the skipped places off it.
    quotient->weight = (int16_t)s.w;
    return xdec_set_result(quotient, q, count, skipped);
}

extern "C" int
xdec_get_hex(const xdec* x, uint8_t* digits, uint32_t size)
{
    (void)size;
    memset(digits, 0, XDEC_HEX_DIGITS);
    if (x->sign == XDEC_SIGN_ZERO) {
        return 0;
    }
    xdec m;
    int rc = xdec_abs(x, &m);
    if (rc < 0) {
        return rc;
    }
    // The fraction goes before the conversion, so -2.5 is converted as -2.
    xdec_trunc_scale(&m);
    // Digits past the 40th are dropped: the value's two's complement modulo 2^160.
    int n = 0;
    // Values above 64 bits give up their low 56 bits per round as 14 digits, and the quotient goes
    // into the next round. Digits are therefore produced lowest first.
    while (xdec_in_ulint64(&m) == 0) {
        xdec q;
        uint64_t r = 0;
        rc = xdec_div_get_quotient_int64_by_2_power_56(&m, &q, &r);
        if (rc < 0) {
            return rc;
        }
        for (int k = 0; k < 14 && n < XDEC_HEX_DIGITS; ++k) {
            digits[n++] = (uint8_t)((r >> (4 * k)) & 0xF);
        }
        xdec_copy(&m, &q);
    }
    uint64_t u = 0;
    rc = xdec_get_ulint64(&m, &u);
    if (rc < 0) {
        return rc;
    }
    // Runs at least once, so a remaining 0 still adds a digit, which changes nothing in the
    // cleared buffer.
    do {
        if (n < XDEC_HEX_DIGITS) {
            digits[n++] = (uint8_t)(u & 0xF);
        }
        u >>= 4;
    } while (u != 0);
    // The digits so far are those of |x|; the complement must come last, over the finished
    // magnitude.
    if (x->sign == XDEC_SIGN_NEG) {
        xdec_hex_calc_byte_complement(digits, n);
    }
    return 0;
}

extern "C" int
xdec_from_hex_low(const uint8_t* digits, int first, int last, xdec* out)
{
    uint64_t v = 0;
    // Both ends are inclusive and the highest digit is taken first. The range may span at most 16
    // digits to fit 64 bits.
    for (int i = last; i >= first; --i) {
        v = v * 16 + (digits[i] & 0xF);
    }
    return xdec_from_ulint64(out, v);
}

extern "C" int
xdec_from_hex(const uint8_t* digits, uint32_t size, xdec* out)
{
    (void)size;
    uint8_t mag[XDEC_HEX_DIGITS];
    memcpy(mag, digits, XDEC_HEX_DIGITS);
    // The top bit of the 40th digit is the sign of the 160-bit value.
    bool neg = (mag[XDEC_HEX_DIGITS - 1] & 0x8) != 0;
    if (neg) {
        // Undoes the complement in reverse order, first subtracting one and borrowing through
        // zeros, then inverting: forty digits of 15 become 14 followed by 15s, then 1 followed by
        // zeros, so the result is -1.
        for (int i = 0; i < XDEC_HEX_DIGITS; ++i) {
            if (mag[i] == 0) {
                mag[i] = 15;
            } else {
                mag[i]--;
                break;
            }
        }
        for (int i = 0; i < XDEC_HEX_DIGITS; ++i) {
            mag[i] = (uint8_t)(15 - (mag[i] & 0xF));
        }
    }
    int top = count_digits(mag);
    xdec acc;
    xdec_fill_zero(&acc);
    xdec scale;
    xdec_fill_one(&scale);
    xdec p8;
    xdec_from_ulint64(&p8, (uint64_t)1 << 32);
    // Sums groups of 8 digits, lowest first, each times scale, which grows by 2^32 per round. For
    // a zero value top is 0, the loop does not run and acc stays 0.
    for (int b = 0; b * 8 < top; ++b) {
        xdec part;
        int rc = xdec_from_hex_low(mag, b * 8, b * 8 + 7, &part);
        if (rc == 0) {
            rc = xdec_mul(&part, &scale, &part);
        }
        if (rc == 0) {
            rc = xdec_add(&acc, &part, &acc);
        }
        if (rc == 0) {
            rc = xdec_mul(&scale, &p8, &scale);
        }
        if (rc < 0) {
            return rc;
        }
    }
    if (neg) {
        return xdec_neg(&acc, out);
    }
    xdec_copy(out, &acc);
    return 0;
}

extern "C" void
xdec_bit_agg_init(xdec_bit_agg* agg, char op)
{
    memset(agg, 0, sizeof(*agg));
    agg->op = op;
    // digits points into agg's own space, so a bytewise copy of agg would still refer to the old
    // one. xdec_bit_calc sets the pointer again when it is null.
    agg->digits = (uint8_t*)(uintptr_t)xq_calc_align((uint64_t)(uintptr_t)agg->space, 8);
    agg->buf_size = 120;
}

extern "C" void
xdec_bit_agg_set_ulint64(xdec_bit_agg* agg, uint64_t v)
{
    // State 0 means no value yet, 1 a result held in value, 2 a result held in digits.
    agg->state = 1;
    agg->value = v;
}

extern "C" void
xdec_bit_agg_set_hex(xdec_bit_agg* agg)
{
    agg->state = 2;
    // The count without leading zeros is what lets xdec_bit_calc return to 64-bit work later.
    agg->digit_count = count_digits(agg->digits);
}

extern "C" int
xdec_bit_calc(xdec_bit_agg* agg, const xdec* x)
{
    xdec v;
    xdec_copy(&v, x);
    xdec_trunc_scale(&v);
    if (agg->digits == nullptr) {
        agg->digits = (uint8_t*)(uintptr_t)xq_calc_align((uint64_t)(uintptr_t)agg->space, 8);
    }
    // Zero absorbs everything under AND, so the result is 0 without converting the operand, even
    // when it is the first one.
    if (agg->op == '&' && (v.sign == XDEC_SIGN_ZERO || (agg->state == 1 && agg->value == 0) ||
                           (agg->state == 2 && agg->digit_count == 0))) {
        xdec_bit_agg_set_ulint64(agg, 0);
        return 0;
    }
    uint64_t u = 0;
    bool is_u64 = xdec_in_ulint64(&v) != 0;
    if (is_u64) {
        int rc = xdec_get_ulint64(&v, &u);
        if (rc < 0) {
            return rc;
        }
    }
    // The first value is taken over as it is, without applying the operation.
    if (agg->state == 0) {
        if (is_u64) {
            xdec_bit_agg_set_ulint64(agg, u);
            return 0;
        }
        int rc = xdec_get_hex(&v, agg->digits, (uint32_t)agg->buf_size);
        if (rc < 0) {
            return rc;
        }
        xdec_bit_agg_set_hex(agg);
        return 0;
    }
    // 16 hexadecimal digits are 64 bits, so a wide result whose upper digits have become 0 goes
    // back to the short way. XOR of -1 with -1 leaves a digit count of 0, and a following 5 is
    // handled here.
    if (is_u64 && (agg->state == 1 || agg->digit_count <= 16)) {
        uint64_t a = agg->value;
        if (agg->state == 2) {
            a = 0;
            for (int i = agg->digit_count - 1; i >= 0; --i) {
                a = (a << 4) | agg->digits[i];
            }
        }
        switch (agg->op) {
        case '&':
            a &= u;
            break;
        case '|':
            a |= u;
            break;
        case '^':
            a ^= u;
            break;
        default:
            return XDEC_ERR_INTERNAL;
        }
        xdec_bit_agg_set_ulint64(agg, a);
        return 0;
    }
    // Checked before the digits change, because apply treats an unknown operation as XOR.
    if (!op_known(agg->op)) {
        return XDEC_ERR_INTERNAL;
    }
    // The running 64-bit value is widened first, so that both sides have 40 digits; it is
    // unsigned, so its upper digits are 0.
    if (agg->state == 1) {
        xdec_ulint64_get_hex(agg->digits, (uint32_t)agg->buf_size, agg->value);
    }
    uint8_t other[XDEC_HEX_DIGITS];
    if (is_u64) {
        xdec_ulint64_get_hex(other, sizeof(other), u);
    } else {
        int rc = xdec_get_hex(&v, other, sizeof(other));
        if (rc < 0) {
            return rc;
        }
    }
    apply((char)agg->op, agg->digits, other);
    xdec_bit_agg_set_hex(agg);
    return 0;
}

extern "C" int
xdec_bit_agg_get_res(xdec_bit_agg* agg, xdec* out)
{
    // A 64-bit result is unsigned and stays positive even with its top bit set, while 40 digits
    // are read as a signed value.
    if (agg->state == 1) {
        return xdec_from_ulint64(out, agg->value);
    }
    // Without any value the result is 0.
    if (agg->state == 0 || agg->digits == nullptr) {
        xdec_fill_zero(out);
        return 0;
    }
    return xdec_from_hex(agg->digits, (uint32_t)agg->buf_size, out);
}
