// Decimal add, subtract, multiply and divide on base-10^8 limbs. Limbs sit on a
// grid of pair weights that are multiples of four, so two operands line up limb
// for limb whatever their weights; one limb step does the work of four digit-byte
// steps, and only the rounding to the calculation precision looks at digits.
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calc_pow10.h"
#include "xdec_priv.h"

namespace {

constexpr uint32_t kBase = 100000000u;
constexpr uint32_t kPow10[10] = {1u,      10u,      100u,      1000u,      10000u,
                                 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

int limbs_pack_at(uint32_t* l, int n, int e0, int neg, xdec* out);
int store_words(const uint64_t* wd, int nw, int e, int neg, xdec* out);
inline uint64_t pairs8(uint64_t v);

inline uint8_t
clamp_digit(int d)
{
    return (uint8_t)(d < 0 ? 0 : (d > 99 ? 99 : d));
}

// Decimal digits of v (1 <= v < 10^8).
inline int
digits8(uint32_t v)
{
    return 1 + (v >= 10u) + (v >= 100u) + (v >= 1000u) + (v >= 10000u) + (v >= 100000u) +
           (v >= 1000000u) + (v >= 10000000u);
}

// Digit bytes of one word of a form: the first c bytes (c may be out of 0..8)
// are digit bytes of the sign's range, the rest read as digit 0. Sets *bad when
// a digit byte lies outside the range (positive 1..100, negative 2..101).
inline uint64_t
digit_word(uint64_t b, int c, int neg, uint64_t* bad)
{
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t highs = 0x8080808080808080ull;
    uint64_t mask = c >= 8 ? ~0ull : (c <= 0 ? 0 : (1ull << (8 * c)) - 1);
    b = (b & mask) | ((neg ? 101 * ones : ones) & ~mask);
    uint64_t below = (b - (neg ? 2 * ones : ones)) & ~b & highs;
    uint64_t above = ((b + (neg ? 26 : 27) * ones) | b) & highs;
    *bad |= below | above;
    return neg ? 101 * ones - b : b - ones;
}

// The first n digit bytes of a form (value[1..n], n <= 21) as digits in three
// words in storage order, bytes past n as digit 0, read like digit_word; returns
// non-zero when a digit byte lies outside the sign's range. Reads value[1..22].
inline int
digit_words(const uint8_t* v, int n, int neg, uint64_t* w)
{
    uint64_t t;
    memcpy(&t, v + 15, 8);  // value[15..22]: value[17..22] sit in its top
    t >>= 16;
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 1));
    const __m128i b = _mm_cvtsi64_si128((long long)t);
    const __m128i count = _mm_set1_epi8((char)n);
    const __m128i in0 =
        _mm_cmpgt_epi8(count, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i in1 = _mm_cmpgt_epi8(
        count, _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
    // Byte less the least valid byte: in range exactly when at most 99, unsigned.
    const __m128i least = _mm_set1_epi8(neg ? 2 : 1);
    const __m128i c99 = _mm_set1_epi8(99);
    const __m128i x0 = _mm_sub_epi8(a, least), x1 = _mm_sub_epi8(b, least);
    const __m128i ok0 = _mm_cmpeq_epi8(_mm_max_epu8(x0, c99), c99);
    const __m128i ok1 = _mm_cmpeq_epi8(_mm_max_epu8(x1, c99), c99);
    const int bad = _mm_movemask_epi8(_mm_andnot_si128(ok0, in0)) |
                    _mm_movemask_epi8(_mm_andnot_si128(ok1, in1));
    // Positive digits are byte - 1, negative ones 101 - byte = 99 - (byte - 2).
    const __m128i d0 = _mm_and_si128(neg ? _mm_sub_epi8(c99, x0) : x0, in0);
    const __m128i d1 = _mm_and_si128(neg ? _mm_sub_epi8(c99, x1) : x1, in1);
    w[0] = (uint64_t)_mm_cvtsi128_si64(d0);
    w[1] = (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(d0, d0));
    w[2] = (uint64_t)_mm_cvtsi128_si64(d1);
    return bad;
#else
    uint64_t w0, w1, bad = 0;
    memcpy(&w0, v + 1, 8);
    memcpy(&w1, v + 9, 8);
    w[0] = digit_word(w0, n, neg, &bad);
    w[1] = digit_word(w1, n - 8, neg, &bad);
    w[2] = digit_word(t, n - 16, neg, &bad);
    return bad != 0;
#endif
}

// Eight digit bytes (the first the most significant) to two limbs: pairs of
// bytes to 0..9999, then pairs of those to 0..99999999; the first limb in the
// low half.
inline uint64_t
limbs_of_word(uint64_t p)
{
    uint64_t t = (p & 0x00FF00FF00FF00FFull) * 100 + ((p >> 8) & 0x00FF00FF00FF00FFull);
    return (t & 0x0000FFFF0000FFFFull) * 10000 + ((t >> 16) & 0x0000FFFF0000FFFFull);
}

// Strips zero limbs at both ends; n = 0 for zero.
inline void
limbs_trim(xdec_limbs* m)
{
    int s = 0;
    while (s < m->n && m->l[s] == 0) {
        s++;
    }
    if (s == m->n) {
        m->n = 0;
        m->top = 0;
        return;
    }
    if (s > 0) {
        memmove(m->l, m->l + s, sizeof(m->l[0]) * (size_t)(m->n - s));
        m->n -= s;
        m->top -= s;
    }
    while (m->l[m->n - 1] == 0) {
        m->n--;
    }
}

// Magnitude order of two trimmed, non-zero operands.
int
limbs_cmp(const xdec_limbs* a, const xdec_limbs* b)
{
    if (a->top != b->top) {
        return a->top < b->top ? -1 : 1;
    }
    int n = a->n < b->n ? a->n : b->n;
    for (int i = 0; i < n; i++) {
        if (a->l[i] != b->l[i]) {
            return a->l[i] < b->l[i] ? -1 : 1;
        }
    }
    return (a->n > b->n) - (a->n < b->n);
}

// Signed sum of two trimmed operands; 1 when the exact sum has more limbs than a
// limb record holds (operands far apart), so the caller takes the digit path.
int
limbs_signed_add(const xdec_limbs* a, int aneg, const xdec_limbs* b, int bneg, xdec* out, int* rc)
{
    if (a->n == 0 || b->n == 0) {
        xdec_limbs m = a->n == 0 ? *b : *a;
        *rc = xdec_limbs_pack(&m, a->n == 0 ? bneg : aneg, out);
        return 0;
    }
    const bool same = aneg == bneg;
    if (!same) {
        int c = limbs_cmp(a, b);
        if (c == 0) {
            xdec_fill_zero(out);
            *rc = 0;
            return 0;
        }
        if (c < 0) {
            const xdec_limbs* t = a;
            a = b;
            b = t;
            aneg = bneg;
        }
    }
    int hi = (a->top > b->top ? a->top : b->top) + 1;
    int alo = a->top - a->n + 1;
    int blo = b->top - b->n + 1;
    int lo = alo < blo ? alo : blo;
    int span = hi - lo + 1;
    if (span > XDEC_LIMB_CAP) {
        return 1;
    }
    xdec_limbs r;
    r.top = hi;
    r.n = span;
    memset(r.l, 0, sizeof(r.l[0]) * (size_t)span);
    memcpy(r.l + (hi - a->top), a->l, sizeof(a->l[0]) * (size_t)a->n);
    int off = hi - b->top;
    int last = off + b->n - 1;
    if (same) {
        uint32_t c = 0;
        for (int i = last; i >= off; i--) {
            uint32_t s = r.l[i] + b->l[i - off] + c;
            c = s >= kBase;
            r.l[i] = c ? s - kBase : s;
        }
        for (int i = off - 1; c && i >= 0; i--) {
            uint32_t s = r.l[i] + c;
            c = s >= kBase;
            r.l[i] = c ? s - kBase : s;
        }
    } else {
        uint32_t borrow = 0;
        for (int i = last; i >= off; i--) {
            uint32_t d = b->l[i - off] + borrow;
            borrow = r.l[i] < d;
            r.l[i] = borrow ? r.l[i] + kBase - d : r.l[i] - d;
        }
        for (int i = off - 1; borrow && i >= 0; i--) {
            borrow = r.l[i] == 0;
            r.l[i] = borrow ? kBase - 1 : r.l[i] - 1;
        }
    }
    *rc = xdec_limbs_pack(&r, aneg, out);
    return 0;
}

inline int64_t
floor_div_base(int64_t t)
{
    int64_t q = t / (int64_t)kBase;
    return q - (t - q * (int64_t)kBase < 0);
}

// Quotient limbs enough for the calculation precision and its rounding digit:
// the first is not zero, so six hold at least 41 digits.
constexpr int kQuotLimbs = 6;

// v[0..nb) compared with the carried-out remainder c * B^nb + r[0..nb).
inline int
rem_ge(int64_t c, const int64_t* r, const uint32_t* v, int nb)
{
    if (c != 0) {
        return c > 0;
    }
    for (int i = 0; i < nb; i++) {
        if (r[i] != (int64_t)v[i]) {
            return r[i] > (int64_t)v[i];
        }
    }
    return 1;
}

// q = a / b truncated to kQuotLimbs limbs (both trimmed, not zero), two limbs a
// step. The next two limbs are estimated in double precision from the top of
// the remainder and the divisor; an estimate a few units off leaves a remainder
// a little out of range, which the next estimate takes up, so the limbs are
// subtracted without carrying. The last remainder, carried out exactly,
// corrects the quotient. Truncating the dividend below the last quotient limb
// leaves the truncated quotient unchanged, so its lowest limbs may be dropped.
void
limbs_div(const xdec_limbs* a, const xdec_limbs* b, xdec_limbs* q)
{
    const int nb = b->n;
    const uint32_t* v = b->l;
    // The dividend starts with a zero limb when its first nb limbs reach the
    // divisor, so the first quotient limb lies in 1..10^8-1.
    int z = 1;
    for (int i = 0; i < nb; i++) {
        uint32_t ai = i < a->n ? a->l[i] : 0;
        if (ai != v[i]) {
            z = ai > v[i];
            break;
        }
    }
    const int nu = nb + kQuotLimbs;
    int64_t u[XDEC_LIMB_UNPACKED + kQuotLimbs + 6] = {};
    for (int k = z; k < nu && k - z < a->n; k++) {
        u[k] = a->l[k - z];
    }
    const double B = (double)kBase;
    double vd = ((double)v[0] * B + (nb > 1 ? (double)v[1] : 0.0)) * B +
                (nb > 2 ? (double)v[2] : 0.0) + (nb > 3 ? (double)v[3] / B : 0.0);
    const double inv = 1.0 / vd;
    const int64_t iB = (int64_t)kBase;
    int64_t qs[kQuotLimbs / 2];
    for (int s = 0; s < kQuotLimbs; s += 2) {
        double nd = ((((double)u[s] * B + (double)u[s + 1]) * B + (double)u[s + 2]) * B +
                     (double)u[s + 3]) *
                        B +
                    (double)u[s + 4];
        double e = nd * inv;
        int64_t qt = (int64_t)e;
        if ((double)qt > e) {
            qt--;
        }
        int64_t qh = floor_div_base(qt);
        int64_t ql = qt - qh * iB;
        for (int i = 0; i < nb; i++) {
            u[s + 1 + i] -= qh * (int64_t)v[i];
            u[s + 2 + i] -= ql * (int64_t)v[i];
        }
        // The window's top nearly cancels: fold it into the next limbs exactly, so
        // the next estimate does not lose its digits to the cancellation. The
        // last step leaves the remainder in place.
        u[s + 1] += u[s] * iB;
        u[s + 2] += u[s + 1] * iB;
        u[s] = 0;
        u[s + 1] = 0;
        if (s + 2 < kQuotLimbs) {
            u[s + 3] += u[s + 2] * iB;
            u[s + 2] = 0;
        }
        qs[s / 2] = qt;
    }
    // The remainder, carried out: c * B^nb + r[0..nb).
    int64_t* r = u + kQuotLimbs;
    int64_t c = 0;
    for (int i = nb - 1; i >= 0; i--) {
        int64_t t = r[i] + c;
        c = floor_div_base(t);
        r[i] = t - c * iB;
    }
    int64_t& last = qs[kQuotLimbs / 2 - 1];
    // An estimate of up to 2^53 carries a few units of error: one more estimate
    // of the remainder over the divisor takes it out, then a unit at most is left.
    double rd = (((double)c * B + (double)r[0]) * B + (nb > 1 ? (double)r[1] : 0.0)) * B +
                (nb > 2 ? (double)r[2] : 0.0) + (nb > 3 ? (double)r[3] / B : 0.0);
    double ke = rd * inv;
    int64_t kq = (int64_t)ke;
    if ((double)kq > ke) {
        kq--;
    }
    if (kq != 0) {
        int64_t carry = 0;
        for (int i = nb - 1; i >= 0; i--) {
            int64_t t = r[i] - kq * (int64_t)v[i] + carry;
            carry = floor_div_base(t);
            r[i] = t - carry * iB;
        }
        c += carry;
        last += kq;
    }
    while (c < 0) {
        last--;
        int64_t k = 0;
        for (int i = nb - 1; i >= 0; i--) {
            int64_t t = r[i] + v[i] + k;
            k = t >= iB;
            r[i] = k ? t - iB : t;
        }
        c += k;
    }
    while (rem_ge(c, r, v, nb)) {
        last++;
        int64_t k = 0;
        for (int i = nb - 1; i >= 0; i--) {
            int64_t t = r[i] - v[i] - k;
            k = t < 0;
            r[i] = k ? t + iB : t;
        }
        c -= k;
    }
    const int64_t B2 = iB * iB;
    c = 0;
    for (int j = kQuotLimbs / 2 - 1; j >= 0; j--) {
        int64_t t = qs[j] + c;
        c = t / B2 - (t % B2 < 0);
        t -= c * B2;
        q->l[2 * j] = (uint32_t)(t / iB);
        q->l[2 * j + 1] = (uint32_t)(t % iB);
    }
    q->n = kQuotLimbs;
    q->top = a->top - b->top + z - 1;
}

// (hi * 2^64 + lo) / d and its remainder. REQUIRES: hi < d.
inline uint64_t
div_wide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* rem)
{
#if defined(__x86_64__)
    uint64_t q;
    __asm__("divq %4" : "=a"(q), "=d"(*rem) : "a"(lo), "d"(hi), "rm"(d));
    return q;
#else
    unsigned __int128 n = ((unsigned __int128)hi << 64) | lo;
    *rem = (uint64_t)(n % d);
    return (uint64_t)(n / d);
#endif
}

inline int
digits16(uint64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        n++;
    }
    return n;
}

// ---- Quotients of operands of at most 38 digits: binary coefficients ----
//
// Both operands become exact binary integers c * 10^e. The dividend, scaled by a
// power of ten, is divided in base 2^64 (one machine division per quotient
// word), and the truncated quotient, 41 to 43 digits on a pair boundary, goes to
// the limb packer, which rounds on its first dropped digit as for limbs_div.

typedef unsigned __int128 u128;

constexpr uint64_t kP16 = 10000000000000000ull;
constexpr const uint64_t (&kPow10_19)[20] = calc_pow10_u64;

// m (not zero) as c * 10^e with c < 10^38, its digit count in *nd; 0 when m
// has more digits.
inline int
limbs_coeff(const xdec_limbs* m, u128* c, int* e, int* nd)
{
    int k0 = 0;
    while (m->l[k0] == 0) {
        k0++;
    }
    int k1 = m->n - 1;
    while (m->l[k1] == 0) {
        k1--;
    }
    uint32_t last = m->l[k1];
    int t = 0;
    while (last % 10 == 0) {
        last /= 10;
        t++;
    }
    const int digits = k1 == k0 ? digits8(last) : digits8(m->l[k0]) + 8 * (k1 - k0 - 1) + (8 - t);
    if (digits > 38) {
        return 0;
    }
    u128 v = 0;
    for (int k = k0; k < k1; k++) {
        v = v * kBase + m->l[k];
    }
    *c = v * kPow10[8 - t] + last;
    *e = 8 * (m->top - k1) + t;
    *nd = digits;
    return 1;
}

// q[0..qn) = n[0..nn) / (d1:d0) truncated, d1 not zero, nn <= 6 (Knuth's long
// division on a two-word divisor). REQUIRES: the quotient is below 2^(64 qn).
void
words_div2(const uint64_t* n, int nn, uint64_t d1, uint64_t d0, uint64_t* q, int qn)
{
    const int sh = __builtin_clzll(d1);
    const uint64_t D1 = sh ? (d1 << sh) | (d0 >> (64 - sh)) : d1;
    const uint64_t D0 = d0 << sh;
    uint64_t u[8];
    u[nn] = sh ? n[nn - 1] >> (64 - sh) : 0;
    for (int i = nn - 1; i > 0; i--) {
        u[i] = sh ? (n[i] << sh) | (n[i - 1] >> (64 - sh)) : n[i];
    }
    u[0] = n[0] << sh;
    // The quotient has at most qn words: the division starts where the window
    // above them already lies below the divisor.
    for (int j = (nn - 2 < qn - 1 ? nn - 2 : qn - 1); j >= 0; j--) {
        uint64_t qhat;
        u128 rhat;
        if (u[j + 2] >= D1) {
            qhat = ~0ull;
            rhat = (((u128)u[j + 2] << 64) | u[j + 1]) - (u128)qhat * D1;
        } else {
            uint64_t r;
            qhat = div_wide(u[j + 2], u[j + 1], D1, &r);
            rhat = r;
        }
        while ((rhat >> 64) == 0 && (u128)qhat * D0 > ((rhat << 64) | u[j])) {
            qhat--;
            rhat += D1;
        }
        const u128 p0 = (u128)qhat * D0;
        const u128 p1 = (u128)qhat * D1 + (uint64_t)(p0 >> 64);
        u128 t = (u128)u[j] - (uint64_t)p0;
        u[j] = (uint64_t)t;
        uint64_t br = (uint64_t)(t >> 64) != 0;
        t = (u128)u[j + 1] - (uint64_t)p1 - br;
        u[j + 1] = (uint64_t)t;
        br = (uint64_t)(t >> 64) != 0;
        t = (u128)u[j + 2] - (uint64_t)(p1 >> 64) - br;
        u[j + 2] = (uint64_t)t;
        br = (uint64_t)(t >> 64) != 0;
        if (br) {
            qhat--;
            t = (u128)u[j] + D0;
            u[j] = (uint64_t)t;
            t = (u128)u[j + 1] + D1 + (uint64_t)(t >> 64);
            u[j + 1] = (uint64_t)t;
            u[j + 2] += (uint64_t)(t >> 64);
        }
        q[j] = qhat;
    }
}

// a / b, both not zero and of at most 38 digits (ca * 10^ea over cb * 10^eb).
int
coeff_div(u128 ca, int ea, int da, u128 cb, int eb, int db, int neg, xdec* out)
{
    // At least 41 quotient digits, the last on a pair boundary.
    int s = 41 - da + db;
    if (((ea - s - eb) & 1) != 0) {
        s++;
    }
    const int e_units = ea - s - eb;
    uint64_t n[6] = {(uint64_t)ca, (uint64_t)(ca >> 64), 0, 0, 0, 0};
    int nn = 2;
    while (s > 0) {
        const int k = s > 19 ? 19 : s;
        const uint64_t p = kPow10_19[k];
        uint64_t c = 0;
        for (int i = 0; i < nn; i++) {
            const u128 t = (u128)n[i] * p + c;
            n[i] = (uint64_t)t;
            c = (uint64_t)(t >> 64);
        }
        if (c != 0) {
            n[nn++] = c;
        }
        s -= k;
    }
    while (nn > 1 && n[nn - 1] == 0) {
        nn--;
    }
    uint64_t q[6] = {0, 0, 0, 0, 0, 0};
    const uint64_t b1 = (uint64_t)(cb >> 64), b0 = (uint64_t)cb;
    if (b1 == 0) {
        uint64_t r = 0;
        for (int i = nn - 1; i >= 0; i--) {
            q[i] = div_wide(r, n[i], b0, &r);
        }
    } else {
        words_div2(n, nn, b1, b0, q, 3);
    }
    // At most 43 digits: three words, then two chunks of 16 digits off the bottom.
    uint64_t r0 = 0, r1 = 0, t[3];
    for (int i = 2; i >= 0; i--) {
        t[i] = div_wide(r0, q[i], kP16, &r0);
    }
    const uint64_t top = div_wide(t[1], t[0], kP16, &r1);
    uint32_t l[6] = {(uint32_t)(top / kBase), (uint32_t)(top % kBase), (uint32_t)(r1 / kBase),
                     (uint32_t)(r1 % kBase),  (uint32_t)(r0 / kBase),  (uint32_t)(r0 % kBase)};
    // l[0]'s units lie 40 digits above the quotient's.
    return limbs_pack_at(l, 6, (e_units + 40) / 2, neg, out);
}

// (n2:n1:n0) / (d1:d0) and its remainder in *r1:*r0, d1's top bit set.
// REQUIRES: (n2:n1) < (d1:d0), so the quotient fits a word.
inline uint64_t
div_3by2(uint64_t n2, uint64_t n1, uint64_t n0, uint64_t d1, uint64_t d0, uint64_t* r1,
         uint64_t* r0)
{
    uint64_t qhat;
    u128 rhat;
    if (n2 >= d1) {
        qhat = ~0ull;
        rhat = (((u128)n2 << 64) | n1) - (u128)qhat * d1;
    } else {
        uint64_t r;
        qhat = div_wide(n2, n1, d1, &r);
        rhat = r;
    }
    while ((rhat >> 64) == 0 && (u128)qhat * d0 > ((rhat << 64) | n0)) {
        qhat--;
        rhat += d1;
    }
    const u128 p0 = (u128)qhat * d0;
    const u128 p1 = (u128)qhat * d1 + (uint64_t)(p0 >> 64);
    u128 t = (u128)n0 - (uint64_t)p0;
    n0 = (uint64_t)t;
    uint64_t br = (uint64_t)(t >> 64) != 0;
    t = (u128)n1 - (uint64_t)p1 - br;
    n1 = (uint64_t)t;
    br = (uint64_t)(t >> 64) != 0;
    t = (u128)n2 - (uint64_t)(p1 >> 64) - br;
    if ((uint64_t)(t >> 64) != 0) {
        qhat--;
        t = (u128)n0 + d0;
        n0 = (uint64_t)t;
        n1 += d1 + (uint64_t)(t >> 64);
    }
    *r1 = n1;
    *r0 = n0;
    return qhat;
}

// v with its digits below 10^P cleared, and the digit of 10^(P - 1) in *d.
template <int P>
inline uint64_t
cut_low(uint64_t v, uint32_t* d)
{
    constexpr uint64_t unit = kPow10_19[P];
    *d = (uint32_t)((v / (unit / 10)) % 10);
    return v - v % unit;
}

inline uint64_t
cut_low_at(uint64_t v, int p, uint32_t* d)
{
    switch (p) {
    case 1:
        return cut_low<1>(v, d);
    case 2:
        return cut_low<2>(v, d);
    case 3:
        return cut_low<3>(v, d);
    case 4:
        return cut_low<4>(v, d);
    case 5:
        return cut_low<5>(v, d);
    case 6:
        return cut_low<6>(v, d);
    case 7:
        return cut_low<7>(v, d);
    default:
        return cut_low<8>(v, d);
    }
}

// Rounds and writes the quotient q[0] * 10^32 + q[1] * 10^16 + q[2] (q[0] of 10
// to 12 digits, the others below 10^16; units at even decimal exponent e) as
// limbs_pack_at rounds it: the digits kept are those of the calculation
// precision, the first dropped one decides, half up. 1 when the precision
// drops other than 1 to 8 digits, for limbs_pack_at to take.
int
chunks_pack(uint64_t* q, int e, int neg, xdec* out, int* rc)
{
    const int dq = q[0] >= 100000000000ull ? 12 : (q[0] >= 10000000000ull ? 11 : 10);
    const int calc = g_xdec_calcing_len;
    const int keep = calc >= 21 ? 2 * (calc - 1) - (dq & 1) : 2 * calc - 2;
    const int drop = dq + 32 - keep;
    if (drop < 1 || drop > 8) {
        return 1;
    }
    uint32_t dropped;
    q[2] = cut_low_at(q[2], drop, &dropped);
    if (dropped >= 5) {
        q[2] += kPow10_19[drop];
        if (q[2] == kP16) {
            q[2] = 0;
            if (++q[1] == kP16) {
                q[1] = 0;
                q[0]++;
            }
        }
    }
    const uint64_t wd[5] = {pairs8(q[0]), pairs8(q[1]), pairs8(q[2]), 0, 0};
    *rc = store_words(wd, 3, e / 2, neg, out);
    return 0;
}

// a / b as coeff_div gives it, in three chunks: a first quotient of 10 to 12
// digits, then 16 digits a step from the remainder, so the digits come out
// decimal with no conversion. 1 when a has too many digits more than b.
int
coeff_div_chunks(u128 ca, int ea, int da, u128 cb, int eb, int db, int neg, xdec* out, int* rc)
{
    int s = 10 - da + db;
    if (((ea - s - eb) & 1) != 0) {
        s++;
    }
    if (s < 0) {
        return 1;
    }
    // l[5]'s units at exponent ea - s - eb - 32, l[0]'s 40 digits above.
    const int e0 = (ea - s - eb - 32 + 40) / 2;
    // a * 10^s < b * 10^12 below 2^182: three words.
    uint64_t n[3] = {(uint64_t)ca, (uint64_t)(ca >> 64), 0};
    while (s > 0) {
        const int k = s > 19 ? 19 : s;
        const uint64_t p = kPow10_19[k];
        uint64_t c = 0;
        for (int i = 0; i < 3; i++) {
            const u128 t = (u128)n[i] * p + c;
            n[i] = (uint64_t)t;
            c = (uint64_t)(t >> 64);
        }
        s -= k;
    }
    uint64_t q[3];
    const uint64_t b1 = (uint64_t)(cb >> 64), b0 = (uint64_t)cb;
    if (b1 == 0) {
        uint64_t r;
        q[0] = div_wide(n[1], n[0], b0, &r);
        for (int i = 1; i < 3; i++) {
            const u128 t = (u128)r * kP16;
            q[i] = div_wide((uint64_t)(t >> 64), (uint64_t)t, b0, &r);
        }
    } else {
        // Divisor and numerators shifted alike; the remainders stay shifted.
        const int sh = __builtin_clzll(b1);
        const uint64_t d1 = sh ? (b1 << sh) | (b0 >> (64 - sh)) : b1;
        const uint64_t d0 = b0 << sh;
        const uint64_t n2 = sh ? (n[2] << sh) | (n[1] >> (64 - sh)) : n[2];
        const uint64_t n1 = sh ? (n[1] << sh) | (n[0] >> (64 - sh)) : n[1];
        uint64_t r1, r0;
        q[0] = div_3by2(n2, n1, n[0] << sh, d1, d0, &r1, &r0);
        for (int i = 1; i < 3; i++) {
            // (r1:r0) * 10^16 in three words.
            const u128 lo = (u128)r0 * kP16;
            const u128 hi = (u128)r1 * kP16 + (uint64_t)(lo >> 64);
            q[i] = div_3by2((uint64_t)(hi >> 64), (uint64_t)hi, (uint64_t)lo, d1, d0, &r1, &r0);
        }
    }
    if (chunks_pack(q, 2 * e0 - 40, neg, out, rc) == 0) {
        return 0;
    }
    uint32_t l[6] = {(uint32_t)(q[0] / kBase), (uint32_t)(q[0] % kBase), (uint32_t)(q[1] / kBase),
                     (uint32_t)(q[1] % kBase), (uint32_t)(q[2] / kBase), (uint32_t)(q[2] % kBase)};
    *rc = limbs_pack_at(l, 6, e0, neg, out);
    return 0;
}

// ---- Operands of at most eight digit bytes: binary coefficients ----
//
// value = c * 100^e with c < 10^16. Sums of operands at most eight pairs apart
// and all products stay below 10^33, so they need no rounding at all.

struct short_dec {
    uint64_t c;
    int e;
    int neg;
};

// 1 when x is zero or a valid form of at most eight digit bytes (read into s).
inline int
short_unpack(const xdec* x, short_dec* s)
{
    const uint8_t* v = x->value;
    int len = x->len;
    uint8_t e0 = v[0];
    if (len <= 1 || e0 == XDEC_SIGN_ZERO) {
        s->c = 0;
        s->e = 0;
        s->neg = 0;
        return len <= XDEC_MAX_NREC_LEN + 1;
    }
    if (len > 10) {
        return 0;  // more than 8 digit bytes (or a damaged length): the limb path
    }
    int neg = e0 < XDEC_SIGN_ZERO;
    int n = len - 1;
    if (neg && v[n] == XDEC_NEG_TERM) {
        n--;
    }
    if (n > 8 || n < 1) {
        return 0;
    }
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t highs = 0x8080808080808080ull;
    uint64_t b;
    memcpy(&b, v + 1, 8);
    // The n digit bytes go to the top of the word (the first is the most
    // significant), the free bytes below them read as digit 0.
    int sh = 8 * (8 - n);
    uint64_t fill = neg ? 101 * ones : ones;
    b = sh ? (b << sh) | (fill >> (64 - sh)) : b;
    uint64_t below = (b - (neg ? 2 * ones : ones)) & ~b & highs;
    uint64_t above = ((b + (neg ? 26 : 27) * ones) | b) & highs;
    if ((below | above) != 0) {
        return 0;
    }
    uint64_t d = neg ? 101 * ones - b : b - ones;
    uint64_t t = (d & 0x00FF00FF00FF00FFull) * 100 + ((d >> 8) & 0x00FF00FF00FF00FFull);
    uint64_t u = (t & 0x0000FFFF0000FFFFull) * 10000 + ((t >> 16) & 0x0000FFFF0000FFFFull);
    s->c = (u & 0xFFFFFFFFull) * kBase + (u >> 32);
    s->neg = neg;
    s->e = (neg ? XDEC_SIGN_NEG - (int)e0 : (int)e0 - XDEC_SIGN_POS) - n + 1;
    return 1;
}

// The base-100 digits of hi * 10^8 + lo (both below 10^8) as a word of eight bytes, the first byte the
// most significant: v splits into four values below 10^4, and two words of two
// 32-bit lanes split those into their hundreds and the rest, lane by lane
// (x / 100 == x * 5243 >> 19 for x < 10^4).
inline uint64_t
pairs8_2(uint32_t hi, uint32_t lo)
{
    uint64_t y1 = (uint64_t)(hi / 10000u) | ((uint64_t)(lo / 10000u) << 32);
    uint64_t y2 = (uint64_t)(hi % 10000u) | ((uint64_t)(lo % 10000u) << 32);
    const uint64_t m7 = 0x0000007F0000007Full;
    uint64_t q1 = ((y1 * 5243) >> 19) & m7;
    uint64_t q2 = ((y2 * 5243) >> 19) & m7;
    uint64_t r1 = y1 - q1 * 100;
    uint64_t r2 = y2 - q2 * 100;
    return q1 | (r1 << 8) | (q2 << 16) | (r2 << 24);
}

inline uint64_t
pairs8(uint64_t v)
{
    return pairs8_2((uint32_t)(v / kBase), (uint32_t)(v % kBase));
}

// Writes the form whose digit bytes are the words wd[0..nw) (eight base-100
// digits each, the first byte of wd[0] the most significant; wd[nw] and wd[nw+1]
// are zero), the last byte of wd[nw-1] having pair weight e. Not zero, and at
// most 20 digits from the first non-zero one to the last. -6102 (out untouched)
// when the weight leaves the range.
int
store_words(const uint64_t* wd, int nw, int e, int neg, xdec* out)
{
    int k0 = 0;
    while (wd[k0] == 0) {
        k0++;
    }
    int k1 = nw - 1;
    while (wd[k1] == 0) {
        k1--;
    }
    const int f = __builtin_ctzll(wd[k0]) >> 3;
    const int first = 8 * k0 + f;
    const int np = 8 * k1 + 8 - (__builtin_clzll(wd[k1]) >> 3) - first;
    const int w = e + 8 * nw - 1 - first;
    if (w < -64 || w > (neg ? 61 : 62)) {
        return XDEC_ERR_OVERFLOW;
    }
    // The digits from the first non-zero one on, in three words.
    uint64_t d[3];
    const int sh = 8 * f;
    for (int j = 0; j < 3; j++) {
        uint64_t lo = wd[k0 + j], hi = k0 + j + 1 <= nw ? wd[k0 + j + 1] : 0;
        d[j] = sh ? (lo >> sh) | (hi << (64 - sh)) : lo;
    }
    const int d1 = (int)(d[0] & 0xFF);
    const int dn = (int)((d[(np - 1) >> 3] >> (8 * ((np - 1) & 7))) & 0xFF);
    const uint64_t ones = 0x0101010101010101ull;
    int len = np + 1;
    for (int j = 0; j < 3; j++) {
        int c = np - 8 * j;
        uint64_t mask = c >= 8 ? ~0ull : (c <= 0 ? 0 : (1ull << (8 * c)) - 1);
        d[j] = neg ? (101 * ones - d[j]) & mask : (d[j] + ones) & mask;
    }
    if (neg && len < XDEC_MAX_NREC_LEN) {
        d[np >> 3] |= (uint64_t)XDEC_NEG_TERM << (8 * (np & 7));
        len++;
    }
    const uint8_t e0 = (uint8_t)(neg ? XDEC_SIGN_NEG - w : w + XDEC_SIGN_POS);
    uint64_t v0 = (uint64_t)e0 | (d[0] << 8);
    uint64_t v1 = (d[0] >> 56) | (d[1] << 8);
    uint64_t v2 = (d[1] >> 56) | (d[2] << 8);
    memcpy(out->value, &v0, 8);
    memcpy(out->value + 8, &v1, 8);
    // value[15..22], the last eight bytes of the memory form.
    uint64_t v3 = (v1 >> 56) | (v2 << 8);
    memcpy(out->value + 15, &v3, 8);
    out->sign = neg ? XDEC_SIGN_NEG : XDEC_SIGN_POS;
    out->reserved = 0;
    out->weight = (int16_t)w;
    out->len = (uint8_t)len;
    xdec_len_prec_of(w, np, d1, dn, out);
    return 0;
}

// ---- Sums on the digit bytes themselves ----
//
// A sum needs no conversion out of base 100: with the digit bytes of a word in
// significance order (least significant byte first), adding 156 to every byte of
// one addend makes a byte overflow exactly when its decimal digit pair reaches
// 100, so one binary addition carries the pairs, and the bytes that did not carry
// give their 156 back. Four words hold 32 pair positions, weight lo + position.

constexpr uint64_t kOnes = 0x0101010101010101ull;

// out = a + b + cin pair by pair (bytes 0..99); returns the carry out of the top pair.
inline uint64_t
pairs_add(uint64_t a, uint64_t b, uint64_t cin, uint64_t* out)
{
    const uint64_t bb = b + 156 * kOnes;
    const unsigned __int128 t = (unsigned __int128)a + bb + cin;
    const uint64_t s = (uint64_t)t;
    const uint64_t cout = (uint64_t)(t >> 64);
    const uint64_t carried = (((a ^ bb ^ s) >> 8) | (cout << 56)) & kOnes;
    *out = s - 156 * (kOnes & ~carried);
    return cout;
}

inline uint64_t
pairs_add4(const uint64_t* a, const uint64_t* b, uint64_t cin, uint64_t* r)
{
    uint64_t c = cin;
    for (int k = 0; k < 4; k++) {
        c = pairs_add(a[k], b[k], c, &r[k]);
    }
    return c;
}

// A form whose digit bytes are all in range, not zero, at most 20 of them: its
// digits as three words in storage order (bytes past the last read as 0).
struct pair_form {
    uint64_t s[3];
    int n;
    int w;
    int neg;
};

inline int
pair_form_load(const xdec* x, pair_form* f)
{
    const uint8_t* v = x->value;
    const int len = x->len;
    const uint8_t e = v[0];
    if (len <= 1 || len > XDEC_MAX_NREC_LEN || e == XDEC_SIGN_ZERO) {
        return 0;
    }
    int n = len - 1;
    const int neg = e < XDEC_SIGN_ZERO;
    if (neg && v[n] == XDEC_NEG_TERM) {
        n--;
    }
    if (n < 1) {
        return 0;
    }
    if (digit_words(v, n, neg, f->s)) {
        return 0;
    }
    f->n = n;
    f->w = neg ? XDEC_SIGN_NEG - (int)e : (int)e - XDEC_SIGN_POS;
    f->neg = neg;
    return 1;
}

// f's digits in significance order with pair weight lo at position 0. REQUIRES:
// lo <= f's lowest weight and f's weight - lo <= 30.
inline void
pair_form_place(const pair_form* f, int lo, uint64_t* r)
{
    // Reversed, digit i sits at position 23 - i, weight w - 23 + position; m
    // positions come off the bottom (m < 0: are added below). Whole words only,
    // so every load meets the store that wrote it.
    const uint64_t t[8] = {0,
                           __builtin_bswap64(f->s[2]),
                           __builtin_bswap64(f->s[1]),
                           __builtin_bswap64(f->s[0]),
                           0,
                           0,
                           0,
                           0};
    const int m = lo - (f->w - 23);
    int q, b;
    if (m >= 0) {
        q = m >> 3;
        b = 8 * (m & 7);
    } else {
        q = -1;
        b = 64 + 8 * m;
    }
    for (int k = 0; k < 4; k++) {
        const uint64_t lw = t[k + q + 1], hw = t[k + q + 2];
        r[k] = b ? (lw >> b) | (hw << (64 - b)) : lw;
    }
}

inline int
byte_at(const uint64_t* r, int p)
{
    return (int)((r[p >> 3] >> (8 * (p & 7))) & 0xFF);
}

inline int
top_pos(const uint64_t* r)
{
    int k = 3;
    while (r[k] == 0) {
        k--;
    }
    return 8 * k + ((63 - __builtin_clzll(r[k])) >> 3);
}

inline int
bottom_pos(const uint64_t* r)
{
    int k = 0;
    while (r[k] == 0) {
        k++;
    }
    return 8 * k + (__builtin_ctzll(r[k]) >> 3);
}

// Clears every position below p.
inline void
clear_below(uint64_t* r, int p)
{
    for (int k = 0; k < 4; k++) {
        const int c = p - 8 * k;
        r[k] &= c >= 8 ? 0 : (c <= 0 ? ~0ull : ~((1ull << (8 * c)) - 1));
    }
}

// The sum or difference of two pair forms that lie within one word, from the
// lowest digit (weight lo) to a carry above the highest: no rounding is due (at
// most 16 digits) and the result is written straight from the word.
int
pairs_add_word(const pair_form* a, int aneg, const pair_form* b, int bneg, int lo, xdec* out)
{
    // Reversed, digit i sits at position 7 - i; positions below lo fall off.
    const uint64_t x = __builtin_bswap64(a->s[0]) >> (8 * (7 - a->w + lo));
    uint64_t y = __builtin_bswap64(b->s[0]) >> (8 * (7 - b->w + lo));
    uint64_t r;
    int neg = aneg;
    if (aneg == bneg) {
        pairs_add(x, y, 0, &r);
    } else {
        if (pairs_add(x, 99 * kOnes - y, 1, &r) == 0) {
            pairs_add(0, 99 * kOnes - r, 1, &r);
            neg = bneg;
        }
        if (r == 0) {
            xdec_fill_zero(out);
            return 0;
        }
    }
    const int top = (63 - __builtin_clzll(r)) >> 3;
    const int bot = __builtin_ctzll(r) >> 3;
    const int w = lo + top;
    if (w < -64 || w > (neg ? 61 : 62)) {
        return XDEC_ERR_OVERFLOW;
    }
    const int np = top - bot + 1;
    const uint64_t d = __builtin_bswap64(r) >> (8 * (7 - top));
    const int d1 = (int)(d & 0xFF);
    const int dn = (int)((d >> (8 * (np - 1))) & 0xFF);
    const uint64_t mask = np >= 8 ? ~0ull : (1ull << (8 * np)) - 1;
    uint64_t e = (neg ? 101 * kOnes - d : d + kOnes) & mask;
    uint64_t tail = 0;
    int len = np + 1;
    if (neg) {
        if (np < 8) {
            e |= (uint64_t)XDEC_NEG_TERM << (8 * np);
        } else {
            tail = XDEC_NEG_TERM;
        }
        len++;
    }
    const uint8_t e0 = (uint8_t)(neg ? XDEC_SIGN_NEG - w : w + XDEC_SIGN_POS);
    const uint64_t v0 = (uint64_t)e0 | (e << 8);
    const uint64_t v1 = (e >> 56) | (tail << 8);
    const uint64_t zero = 0;
    memcpy(out->value, &v0, 8);
    memcpy(out->value + 8, &v1, 8);
    memcpy(out->value + 15, &zero, 8);
    out->sign = neg ? XDEC_SIGN_NEG : XDEC_SIGN_POS;
    out->reserved = 0;
    out->weight = (int16_t)w;
    out->len = (uint8_t)len;
    xdec_len_prec_of(w, np, d1, dn, out);
    return 0;
}

// Short forms within one word of each other: their sum or difference on the
// word; 1 for any other operands.
int
pairs_word_add(const xdec* a, const xdec* b, int op, xdec* out, int* rc)
{
    pair_form pa, pb;
    if (!pair_form_load(a, &pa) || !pair_form_load(b, &pb)) {
        return 1;
    }
    const int alo = pa.w - pa.n + 1, blo = pb.w - pb.n + 1;
    const int lo = alo < blo ? alo : blo;
    if ((pa.w > pb.w ? pa.w : pb.w) + 1 - lo >= 8) {
        return 1;
    }
    int aneg = pa.neg, bneg = pb.neg;
    if (op & XDEC_ADD_ABS) {
        aneg = 0;
        bneg = 0;
    }
    bneg ^= (op & XDEC_ADD_SUB) ? 1 : 0;
    *rc = pairs_add_word(&pa, aneg, &pb, bneg, lo, out);
    return 0;
}

// The sum or difference of two pair forms no more than 31 positions apart from
// the lowest digit to a carry above the highest; 1 when they lie farther apart.
// Rounds like limbs_pack_at: the digits kept are those of the calculation
// precision, the first dropped one decides, half up.
int
pairs_signed_add(const pair_form* a, int aneg, const pair_form* b, int bneg, xdec* out, int* rc)
{
    const int calc = g_xdec_calcing_len;
    if (calc != 20 && calc != 21) {
        return 1;
    }
    const int alo = a->w - a->n + 1, blo = b->w - b->n + 1;
    const int lo = alo < blo ? alo : blo;
    const int hi = (a->w > b->w ? a->w : b->w) + 1;
    if (hi - lo + 1 > 31) {
        return 1;
    }
    uint64_t x[4], y[4], r[4];
    pair_form_place(a, lo, x);
    pair_form_place(b, lo, y);
    int neg = aneg;
    if (aneg == bneg) {
        pairs_add4(x, y, 0, r);
    } else {
        for (int k = 0; k < 4; k++) {
            y[k] = 99 * kOnes - y[k];
        }
        if (pairs_add4(x, y, 1, r) == 0) {
            // |a| < |b|: r holds 100^32 - (|b| - |a|).
            const uint64_t z[4] = {};
            for (int k = 0; k < 4; k++) {
                y[k] = 99 * kOnes - r[k];
            }
            pairs_add4(z, y, 1, r);
            neg = bneg;
        }
        if ((r[0] | r[1] | r[2] | r[3]) == 0) {
            xdec_fill_zero(out);
            *rc = 0;
            return 0;
        }
    }
    const int top = top_pos(r);
    const int bot = bottom_pos(r);
    const int top_digits = byte_at(r, top) >= 10 ? 2 : 1;
    const int digits = top_digits + 2 * (top - bot) - (byte_at(r, bot) % 10 == 0 ? 1 : 0);
    const int keep = calc >= 21 ? 2 * (calc - 1) - (top_digits & 1) : 2 * calc - 2;
    if (digits > keep) {
        // Counted from the tens digit of the top pair, digit off is the first dropped.
        const int off = keep + 2 - top_digits;
        const int q = top - off / 2;
        const int dq = byte_at(r, q);
        int dropped, at, unit;
        if ((off & 1) == 0) {
            dropped = dq / 10;
            clear_below(r, q + 1);
            at = q + 1;
            unit = 1;
        } else {
            dropped = dq % 10;
            r[q >> 3] -= (uint64_t)dropped << (8 * (q & 7));
            clear_below(r, q);
            at = q;
            unit = 10;
        }
        if (dropped >= 5) {
            uint64_t u[4] = {};
            u[at >> 3] = (uint64_t)unit << (8 * (at & 7));
            pairs_add4(r, u, 0, r);
        }
    }
    // Back to storage order, the last byte of the last word at weight lo.
    uint64_t wd[6] = {__builtin_bswap64(r[3]),
                      __builtin_bswap64(r[2]),
                      __builtin_bswap64(r[1]),
                      __builtin_bswap64(r[0]),
                      0,
                      0};
    *rc = store_words(wd, 4, lo, neg, out);
    return 0;
}

// The value of a word of eight digit pairs in significance order.
inline uint64_t
pairs_value(uint64_t t)
{
    const uint64_t u = limbs_of_word(__builtin_bswap64(t));
    return (u & 0xFFFFFFFFull) * kBase + (u >> 32);
}

// A form of at most 38 digits (a zero digit at the end of 39 dropped) as
// c * 10^e, straight from its digit pairs; 0 for any other form.
inline int
pair_coeff(const xdec* x, u128* c, int* e, int* nd, int* neg)
{
    pair_form f;
    if (!pair_form_load(x, &f)) {
        return 0;
    }
    const int lo = f.w - f.n + 1;
    uint64_t r[4];
    pair_form_place(&f, lo, r);
    if ((r[0] | r[1] | r[2]) == 0) {
        return 0;
    }
    const int top = top_pos(r);
    int digits = 2 * top + (byte_at(r, top) >= 10 ? 2 : 1);
    uint64_t v0 = pairs_value(r[0]);
    const uint64_t v1 = pairs_value(r[1]), v2 = pairs_value(r[2]);
    if (digits > 38) {
        if (digits > 39 || v0 % 10 != 0) {
            return 0;
        }
        *c = (u128)v2 * (kP16 / 10) * kP16 + (u128)v1 * (kP16 / 10) + v0 / 10;
        *e = 2 * lo + 1;
        digits--;
    } else {
        *c = ((u128)v2 * kP16 + v1) * kP16 + v0;
        *e = 2 * lo;
    }
    *nd = digits;
    *neg = f.neg;
    return 1;
}

// Stores r * 100^e (0 < r < 2 * 10^32, no rounding due) with sign neg.
int
short_pack(unsigned __int128 r, int e, int neg, xdec* out)
{
    const uint64_t p16 = 10000000000000000ull;
    uint64_t wd[5] = {};
    if (r < p16) {
        wd[0] = pairs8((uint64_t)r);
        return store_words(wd, 1, e, neg, out);
    }
    uint64_t hi, lo;
    if ((uint64_t)(r >> 64) == 0) {
        hi = (uint64_t)r / p16;
        lo = (uint64_t)r % p16;
    } else {
        hi = (uint64_t)(r / p16);
        lo = (uint64_t)(r % p16);
    }
    if (hi < p16) {
        wd[0] = pairs8(hi);
        wd[1] = pairs8(lo);
        return store_words(wd, 2, e, neg, out);
    }
    wd[0] = (uint64_t)(hi / p16) << 56;
    wd[1] = pairs8(hi % p16);
    wd[2] = pairs8(lo);
    return store_words(wd, 3, e, neg, out);
}

const uint64_t kPow100[9] = {
    1ull,           100ull,           10000ull,           1000000ull,          100000000ull,
    10000000000ull, 1000000000000ull, 100000000000000ull, 10000000000000000ull};

// Signed sum of short operands; 1 when they lie too far apart for the short path.
int
short_add(const short_dec* a, const short_dec* b, xdec* out, int* rc)
{
    if (a->c == 0 || b->c == 0) {
        const short_dec* m = a->c == 0 ? b : a;
        if (m->c == 0) {
            xdec_fill_zero(out);
            *rc = 0;
        } else {
            *rc = short_pack(m->c, m->e, m->neg, out);
        }
        return 0;
    }
    int diff = a->e - b->e;
    if (diff > 8 || diff < -8) {
        return 1;
    }
    unsigned __int128 x = a->c, y = b->c;
    int e;
    if (diff >= 0) {
        x *= kPow100[diff];
        e = b->e;
    } else {
        y *= kPow100[-diff];
        e = a->e;
    }
    if (a->neg == b->neg) {
        *rc = short_pack(x + y, e, a->neg, out);
    } else if (x == y) {
        xdec_fill_zero(out);
        *rc = 0;
    } else if (x > y) {
        *rc = short_pack(x - y, e, a->neg, out);
    } else {
        *rc = short_pack(y - x, e, b->neg, out);
    }
    return 0;
}

// a / b for short operands (b not zero): three steps of a 128-by-64-bit
// division. The first gives 9 to 11 quotient digits, the next two 16 each, so
// the 41 digits the rounding needs are there.
int
short_div(const short_dec* a, const short_dec* b, xdec* out)
{
    const uint64_t p16 = 10000000000000000ull;
    const uint64_t d = b->c;
    int s0 = (9 - digits16(a->c) + digits16(d) + 1) / 2;
    if (s0 < 0) {
        s0 = 0;
    }
    unsigned __int128 num = a->c;
    num *= kPow100[s0 > 8 ? 8 : s0];
    if (s0 > 8) {
        num *= kPow100[s0 - 8];
    }
    uint64_t r;
    uint64_t q0 = div_wide((uint64_t)(num >> 64), (uint64_t)num, d, &r);
    unsigned __int128 t = (unsigned __int128)r * p16;
    uint64_t q1 = div_wide((uint64_t)(t >> 64), (uint64_t)t, d, &r);
    t = (unsigned __int128)r * p16;
    uint64_t q2 = div_wide((uint64_t)(t >> 64), (uint64_t)t, d, &r);
    uint32_t l[kQuotLimbs] = {(uint32_t)(q0 / kBase), (uint32_t)(q0 % kBase),
                              (uint32_t)(q1 / kBase), (uint32_t)(q1 % kBase),
                              (uint32_t)(q2 / kBase), (uint32_t)(q2 % kBase)};
    // q2's units have pair weight a.e - b.e - s0 - 16; l[0]'s lie 20 pairs above.
    return limbs_pack_at(l, kQuotLimbs, a->e - b->e - s0 + 4, a->neg != b->neg, out);
}

}  // namespace

extern "C" int
xdec_limbs_unpack(const xdec* x, xdec_limbs* m)
{
    int len = x->len;
    if (len > XDEC_MAX_NREC_LEN + 1) {
        len = XDEC_MAX_NREC_LEN + 1;
    }
    uint8_t e = x->value[0];
    m->n = 0;
    m->top = 0;
    if (len <= 1 || e == XDEC_SIGN_ZERO) {
        return 0;
    }
    int n = len - 1;
    int neg = e < XDEC_SIGN_ZERO;
    int w;
    if (!neg) {
        w = (int)e - XDEC_SIGN_POS;
    } else {
        w = XDEC_SIGN_NEG - (int)e;
        if (x->value[n] == XDEC_NEG_TERM) {
            n--;
        }
    }
    // The digit bytes as three little-endian words, cut at n. Bytes past n read
    // as digit 0; a byte outside the valid range sends the form to the byte loop,
    // which clamps it to 0..99 as the digit path reads it.
    const uint8_t* v = x->value;
    uint64_t wd[3];
    const int bad = digit_words(v, n, neg, wd);
    uint64_t w0 = wd[0], w1 = wd[1], w2 = wd[2];
    if (bad) {
        const uint8_t* src = v + 1;
        uint8_t dg[24] = {};
        for (int i = 0; i < n; i++) {
            dg[i] = clamp_digit(neg ? 101 - (int)src[i] : (int)src[i] - 1);
        }
        memcpy(&w0, dg, 8);
        memcpy(&w1, dg + 8, 8);
        memcpy(&w2, dg + 16, 8);
    }
    // Pair weight w - i goes to byte off + i, so limbs start at the grid line
    // above w: the 24 bytes shift up by off (n + off <= 24, nothing falls out).
    int gt = (w + 256) / 4 - 64;
    int off = 4 * gt + 3 - w;
    if (off > 0) {
        int sh = 8 * off;
        w2 = (w2 << sh) | (w1 >> (64 - sh));
        w1 = (w1 << sh) | (w0 >> (64 - sh));
        w0 <<= sh;
    }
    uint64_t u0 = limbs_of_word(w0), u1 = limbs_of_word(w1), u2 = limbs_of_word(w2);
    m->l[0] = (uint32_t)u0;
    m->l[1] = (uint32_t)(u0 >> 32);
    m->l[2] = (uint32_t)u1;
    m->l[3] = (uint32_t)(u1 >> 32);
    m->l[4] = (uint32_t)u2;
    m->l[5] = (uint32_t)(u2 >> 32);
    m->n = (off + n + 3) / 4;
    m->top = gt;
    return neg;
}

namespace {

// The digit of weight 10^p in *v (0 <= p < 8), and *v without it and the digits
// below, by constant divisors.
template <uint32_t P>
inline uint32_t
cut_digit_at(uint32_t* v)
{
    uint32_t d = (*v / P) % 10;
    *v -= *v % (P * 10);
    return d;
}

inline uint32_t
cut_digit(uint32_t* v, int p)
{
    switch (p) {
    case 0:
        return cut_digit_at<1>(v);
    case 1:
        return cut_digit_at<10>(v);
    case 2:
        return cut_digit_at<100>(v);
    case 3:
        return cut_digit_at<1000>(v);
    case 4:
        return cut_digit_at<10000>(v);
    case 5:
        return cut_digit_at<100000>(v);
    case 6:
        return cut_digit_at<1000000>(v);
    default:
        return cut_digit_at<10000000>(v);
    }
}

// Rounds l[0..n) (pair weight of l[0]'s units e0) to the calculation precision
// and writes it. l may be changed.
int
limbs_pack_at(uint32_t* l, int n, int e0, int neg, xdec* out)
{
    while (n > 0 && l[0] == 0) {
        l++;
        n--;
        e0 -= 4;
    }
    while (n > 0 && l[n - 1] == 0) {
        n--;
    }
    if (n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    int dl = digits8(l[0]);
    // 38 digits, or 20 digit bytes (39 or 40 digits) with decimal enhancement;
    // only the first dropped digit decides, half up.
    const int calc = g_xdec_calcing_len;
    const int keep = calc >= 21 ? 2 * (calc - 1) - (dl & 1) : 2 * calc - 2;
    if (dl + 8 * (n - 1) > keep) {
        int k, p;
        if (keep < dl) {
            k = 0;
            p = dl - 1 - keep;
        } else {
            int t = keep - dl;
            k = 1 + t / 8;
            p = 7 - t % 8;
        }
        uint32_t unit = kPow10[p + 1];
        uint32_t cur = l[k];
        uint32_t dropped = cut_digit(&cur, p);
        n = k + 1;
        if (dropped >= 5) {
            uint32_t s = cur + unit;
            int i = k;
            while (s >= kBase && i > 0) {
                l[i] = s - kBase;
                i--;
                s = l[i] + 1;
            }
            if (s >= kBase) {
                // Every kept digit was 9: the value becomes one unit of the next limb.
                l[0] = 1;
                n = 1;
                e0 += 4;
            } else {
                l[i] = s;
            }
        } else {
            l[k] = cur;
        }
        while (l[n - 1] == 0) {
            n--;
        }
    }
    // Two limbs to a word of eight digit bytes; an odd count ends in a zero limb.
    uint64_t wd[XDEC_LIMB_UNPACKED / 2 + 3] = {};
    const int nw = (n + 1) / 2;
    for (int j = 0; j < nw; j++) {
        wd[j] = pairs8_2(l[2 * j], 2 * j + 1 < n ? l[2 * j + 1] : 0);
    }
    return store_words(wd, nw, e0 - 4 * (2 * nw - 1), neg, out);
}

}  // namespace

extern "C" int
xdec_limbs_pack(xdec_limbs* m, int neg, xdec* out)
{
    return limbs_pack_at(m->l, m->n, 4 * m->top, neg, out);
}

namespace {

// The limb paths, kept out of line so that the short paths run in a small frame.
__attribute__((noinline)) int
wide_add(const xdec* a, const xdec* b, int op, xdec* out)
{
    xdec_limbs ma, mb;
    int aneg = xdec_limbs_unpack(a, &ma);
    int bneg = xdec_limbs_unpack(b, &mb);
    if (op & XDEC_ADD_ABS) {
        aneg = 0;
        bneg = 0;
    }
    bneg ^= (op & XDEC_ADD_SUB) ? 1 : 0;
    limbs_trim(&ma);
    limbs_trim(&mb);
    int rc = 0;
    if (limbs_signed_add(&ma, aneg, &mb, bneg, out, &rc) == 0) {
        return rc;
    }
    return xdec_mag_add_op(a, b, op, out);
}

__attribute__((noinline)) int
wide_mul(const xdec* a, int keep_sign, const xdec* b, xdec* out)
{
    xdec_limbs ma, mb;
    int aneg = xdec_limbs_unpack(a, &ma);
    int bneg = xdec_limbs_unpack(b, &mb);
    if (ma.n == 0 || mb.n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    // All six limbs of both, zeros at either end included: a fixed square the
    // compiler lays out flat. Each column sums at most six products below 10^16.
    uint64_t acc[2 * XDEC_LIMB_UNPACKED + 1] = {};
    for (int i = 0; i < XDEC_LIMB_UNPACKED; i++) {
        const uint64_t ai = ma.l[i];
        for (int j = 0; j < XDEC_LIMB_UNPACKED; j++) {
            acc[i + j + 1] += ai * mb.l[j];
        }
    }
    uint32_t l[2 * XDEC_LIMB_UNPACKED + 1];
    uint64_t c = 0;
    for (int k = 2 * XDEC_LIMB_UNPACKED; k >= 0; k--) {
        const uint64_t v = acc[k] + c;
        c = v / kBase;
        l[k] = (uint32_t)(v - c * kBase);
    }
    return limbs_pack_at(l, 2 * XDEC_LIMB_UNPACKED + 1, 4 * (ma.top + mb.top + 1),
                         keep_sign ? aneg != bneg : 0, out);
}

__attribute__((noinline)) int
wide_div(const xdec* a, const xdec* b, xdec* out)
{
    xdec_limbs ma, mb, q;
    int aneg = xdec_limbs_unpack(a, &ma);
    int bneg = xdec_limbs_unpack(b, &mb);
    limbs_trim(&mb);
    if (mb.n == 0) {
        return XDEC_ERR_DIV_ZERO;
    }
    limbs_trim(&ma);
    if (ma.n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    u128 ca, cb;
    int ea, eb, da, db;
    if (limbs_coeff(&ma, &ca, &ea, &da) && limbs_coeff(&mb, &cb, &eb, &db)) {
        return coeff_div(ca, ea, da, cb, eb, db, aneg != bneg, out);
    }
    limbs_div(&ma, &mb, &q);
    return xdec_limbs_pack(&q, aneg != bneg, out);
}

}  // namespace

extern "C" int
xdec_limbs_add(const xdec* a, const xdec* b, int op, xdec* out)
{
    int rc = 0;
    if (a->len <= 9 && b->len <= 9 && pairs_word_add(a, b, op, out, &rc) == 0) {
        return rc;
    }
    short_dec sa, sb;
    if (short_unpack(a, &sa) && short_unpack(b, &sb)) {
        if (op & XDEC_ADD_ABS) {
            sa.neg = 0;
            sb.neg = 0;
        }
        sb.neg ^= (op & XDEC_ADD_SUB) ? 1 : 0;
        if (short_add(&sa, &sb, out, &rc) == 0) {
            return rc;
        }
    }
    pair_form pa, pb;
    if (pair_form_load(a, &pa) && pair_form_load(b, &pb)) {
        int aneg = pa.neg, bneg = pb.neg;
        if (op & XDEC_ADD_ABS) {
            aneg = 0;
            bneg = 0;
        }
        bneg ^= (op & XDEC_ADD_SUB) ? 1 : 0;
        if (pairs_signed_add(&pa, aneg, &pb, bneg, out, &rc) == 0) {
            return rc;
        }
    }
    return wide_add(a, b, op, out);
}

extern "C" int
xdec_limbs_mul(const xdec* a, int keep_sign, const xdec* b, xdec* out)
{
    short_dec sa, sb;
    if (short_unpack(a, &sa) && short_unpack(b, &sb)) {
        if (sa.c == 0 || sb.c == 0) {
            xdec_fill_zero(out);
            return 0;
        }
        return short_pack((unsigned __int128)sa.c * sb.c, sa.e + sb.e,
                          keep_sign ? sa.neg != sb.neg : 0, out);
    }
    return wide_mul(a, keep_sign, b, out);
}

extern "C" int
xdec_limbs_div(const xdec* a, const xdec* b, xdec* out)
{
    short_dec sa, sb;
    if (short_unpack(a, &sa) && short_unpack(b, &sb)) {
        if (sb.c == 0) {
            return XDEC_ERR_DIV_ZERO;
        }
        if (sa.c == 0) {
            xdec_fill_zero(out);
            return 0;
        }
        return short_div(&sa, &sb, out);
    }
    u128 ca, cb;
    int ea, eb, da, db, aneg, bneg;
    if (pair_coeff(a, &ca, &ea, &da, &aneg) && pair_coeff(b, &cb, &eb, &db, &bneg)) {
        int rc = 0;
        if (coeff_div_chunks(ca, ea, da, cb, eb, db, aneg != bneg, out, &rc) == 0) {
            return rc;
        }
        return coeff_div(ca, ea, da, cb, eb, db, aneg != bneg, out);
    }
    return wide_div(a, b, out);
}
