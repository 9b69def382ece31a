// The unpacked magnitude shared by the arithmetic and the parser: reading a form,
// rounding to the calculation precision and writing the normalised form back.
#include <string.h>

#include "xdec_priv.h"

static inline uint8_t
xdec_clamp_digit(int d)
{
    return (uint8_t)(d < 0 ? 0 : (d > 99 ? 99 : d));
}

extern "C" int
xdec_mag_unpack(const xdec* x, xdec_mag* m)
{
    int len = x->len;
    if (len > XDEC_MAX_NREC_LEN + 1) {
        len = XDEC_MAX_NREC_LEN + 1;
    }
    uint8_t e = x->value[0];
    m->n = 0;
    m->w = 0;
    if (len <= 1 || e == XDEC_SIGN_ZERO) {
        return 0;
    }
    int n = len - 1;
    if (e > XDEC_SIGN_ZERO) {
        m->w = (int)e - XDEC_SIGN_POS;
        for (int i = 0; i < n; i++) {
            m->d[i] = xdec_clamp_digit((int)x->value[i + 1] - 1);
        }
        m->n = n;
        return 0;
    }
    m->w = XDEC_SIGN_NEG - (int)e;
    if (x->value[n] == XDEC_NEG_TERM) {
        n--;
    }
    for (int i = 0; i < n; i++) {
        m->d[i] = xdec_clamp_digit(101 - (int)x->value[i + 1]);
    }
    m->n = n;
    return 1;
}

extern "C" void
xdec_mag_normalise(xdec_mag* m)
{
    int lead = 0;
    while (lead < m->n && m->d[lead] == 0) {
        lead++;
    }
    if (lead == m->n) {
        m->n = 0;
        m->w = 0;
        return;
    }
    if (lead > 0) {
        memmove(m->d, m->d + lead, (size_t)(m->n - lead));
        m->n -= lead;
        m->w -= lead;
    }
    while (m->n > 0 && m->d[m->n - 1] == 0) {
        m->n--;
    }
}

// Adds one unit at digit position pos, carrying toward the front; a carry out of
// the first digit makes the value 1 at the next weight.
static void
xdec_mag_carry_from(xdec_mag* m, int pos, int unit)
{
    int c = unit;
    for (int i = pos; i >= 0 && c; i--) {
        int s = m->d[i] + c;
        m->d[i] = (uint8_t)(s % 100);
        c = s / 100;
    }
    if (c) {
        m->d[0] = 1;
        m->n = 1;
        m->w += 1;
    }
}

extern "C" void
xdec_mag_round_at(xdec_mag* m, int e_keep)
{
    if (m->n == 0) {
        return;
    }
    // Digit position i holds decimal exponents 2(w - i) + 1 (tens) and 2(w - i).
    // The first position with an exponent below e_keep:
    int lowest_tens = 2 * (m->w - (m->n - 1)) + 1;
    if (lowest_tens - 1 >= e_keep) {
        return;  // nothing below e_keep
    }
    // Position whose units exponent 2(w - i) equals or lies just below e_keep.
    int diff = 2 * m->w - e_keep;  // exponent distance of d[0]'s units digit above e_keep
    if (diff < -2) {
        // The first dropped digit lies above d[0]: it is a zero.
        m->n = 0;
        m->w = 0;
        return;
    }
    if (diff == -2) {
        // All of d[0] goes; its tens digit is the first dropped digit.
        int up = m->d[0] >= 50;
        m->n = 0;
        m->w = up ? m->w + 1 : 0;
        if (up) {
            m->d[0] = 1;
            m->n = 1;
        }
        return;
    }
    if (diff % 2 == 0) {
        // The cut falls between positions: keep positions 0..k-1.
        int k = diff / 2 + 1;
        if (k >= m->n) {
            return;
        }
        int up = m->d[k] >= 50;
        m->n = k;
        if (up) {
            xdec_mag_carry_from(m, k - 1, 1);
        }
    } else {
        // The cut falls inside position k: keep its tens digit.
        int k = (diff - 1) / 2 + 1;
        if (k >= m->n) {
            return;
        }
        int units = m->d[k] % 10;
        m->d[k] = (uint8_t)(m->d[k] - units);
        m->n = k + 1;
        if (units >= 5) {
            xdec_mag_carry_from(m, k, 10);
        }
    }
    xdec_mag_normalise(m);
}

extern "C" void
xdec_mag_trunc_at(xdec_mag* m, int e_keep)
{
    if (m->n == 0) {
        return;
    }
    int diff = 2 * m->w - e_keep;
    if (diff < -1) {
        m->n = 0;
        m->w = 0;
        return;
    }
    if (diff % 2 == 0) {
        int k = diff / 2 + 1;
        if (k < m->n) {
            m->n = k;
        }
    } else {
        int k = (diff - 1) / 2 + 1;
        if (k < m->n) {
            m->d[k] = (uint8_t)(m->d[k] - m->d[k] % 10);
            m->n = k + 1;
        }
    }
    xdec_mag_normalise(m);
}

extern "C" void
xdec_mag_store_digits(const uint8_t* d, int n, int w, int neg, xdec* x)
{
    x->reserved = 0;
    x->weight = (int16_t)w;
    uint8_t* v = x->value;
    if (!neg) {
        x->sign = XDEC_SIGN_POS;
        v[0] = (uint8_t)(w + XDEC_SIGN_POS);
        for (int i = 0; i < n; i++) {
            v[i + 1] = (uint8_t)(d[i] + 1);
        }
        x->len = (uint8_t)(n + 1);
    } else {
        x->sign = XDEC_SIGN_NEG;
        v[0] = (uint8_t)(XDEC_SIGN_NEG - w);
        for (int i = 0; i < n; i++) {
            v[i + 1] = (uint8_t)(101 - d[i]);
        }
        x->len = (uint8_t)(n + 1);
        if (x->len < XDEC_MAX_NREC_LEN) {
            v[x->len++] = XDEC_NEG_TERM;
        }
    }
    memset(v + x->len, 0, sizeof(x->value) - x->len);
    xdec_len_prec_of(w, n, d[0], d[n - 1], x);
}

extern "C" void
xdec_mag_store(const xdec_mag* m, int neg, xdec* x)
{
    if (m->n == 0) {
        xdec_fill_zero(x);
        return;
    }
    xdec_mag_store_digits(m->d, m->n, m->w, neg, x);
}

// Rounds a normalised magnitude to the calculation precision: 20 digit bytes with
// decimal enhancement, else 38 decimal digits (19 pairs, or 19 pairs and the tens
// digit of a 20th when the first pair holds one digit). Only the first dropped
// digit decides, which is half-up rounding of the exact value.
static void
xdec_mag_calc_round(xdec_mag* m)
{
    int calc = g_xdec_calcing_len;
    if (m->n < calc - 1 || m->n == 0) {
        return;
    }
    if (calc >= 21 || m->d[0] >= 10) {
        int keep = calc - 1;
        if (m->n <= keep) {
            return;
        }
        int up = m->d[keep] >= 50;
        m->n = keep;
        if (up) {
            xdec_mag_carry_from(m, keep - 1, 1);
        }
    } else {
        int last = calc - 1;  // position of the 20th pair
        if (m->n <= last) {
            return;
        }
        int units = m->d[last] % 10;
        m->d[last] = (uint8_t)(m->d[last] - units);
        m->n = last + 1;
        if (units >= 5) {
            xdec_mag_carry_from(m, last, 10);
        }
    }
    xdec_mag_normalise(m);
}

extern "C" int
xdec_mag_pack(xdec_mag* m, int neg, xdec* out)
{
    xdec_mag_normalise(m);
    if (m->n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    xdec_mag_calc_round(m);
    if (m->w < -64 || m->w > (neg ? 61 : 62)) {
        return XDEC_ERR_OVERFLOW;
    }
    xdec_mag_store(m, neg, out);
    return 0;
}
