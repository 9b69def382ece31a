// Shortest round-trip text of doubles and floats: the digits come from the Ryu
// method (the shortest decimal in the rounding interval, ties to even on the
// exact value), written as '1.5E+00'.
#include <string.h>

#include "calc_pow10.h"
#include "dbl_ryu_priv.h"
#include "xq/xdec.h"

namespace {

typedef unsigned __int128 u128;

inline int32_t
pow5bits(int32_t e)
{
    return (int32_t)(((uint32_t)e * 1217359u) >> 19) + 1;
}

inline uint32_t
log10_pow2(int32_t e)
{
    return ((uint32_t)e * 78913u) >> 18;
}

inline uint32_t
log10_pow5(int32_t e)
{
    return ((uint32_t)e * 732923u) >> 20;
}

inline bool
multiple_of_pow5(uint64_t v, uint32_t p)
{
    uint32_t count = 0;
    while (v != 0 && v % 5 == 0) {
        v /= 5;
        count++;
    }
    return count >= p;
}

inline bool
multiple_of_pow2(uint64_t v, uint32_t p)
{
    return p >= 64 ? v == 0 : (v & ((1ull << p) - 1)) == 0;
}

// (m * mul) >> j for a 125-bit multiplier; j is at least 64 for every input here.
inline uint64_t
mul_shift(uint64_t m, const uint64_t* mul, int32_t j)
{
    u128 b0 = (u128)m * mul[0];
    u128 b2 = (u128)m * mul[1];
    return (uint64_t)(((b0 >> 64) + b2) >> (j - 64));
}

// The shortest decimal of m2 * 2^e2 (the binary value scaled by 4, as the method
// works on the interval's midpoints). mm_shift is 0 when the lower neighbour lies
// at half the usual distance (the value is a power of two).
xq_fdec64
shortest(uint64_t m2, int32_t e2, uint32_t mm_shift)
{
    const bool accept_bounds = (m2 & 1) == 0;
    const uint64_t mv = 4 * m2;
    uint64_t vr, vp, vm;
    int32_t e10;
    bool vm_trailing_zeros = false;
    bool vr_trailing_zeros = false;
    if (e2 >= 0) {
        const uint32_t q = log10_pow2(e2) - (e2 > 3);
        e10 = (int32_t)q;
        const int32_t k = DBL_POW5_INV_BITCOUNT + pow5bits((int32_t)q) - 1;
        const int32_t i = -e2 + (int32_t)q + k;
        vr = mul_shift(4 * m2, dbl_pow5_inv_split[q], i);
        vp = mul_shift(4 * m2 + 2, dbl_pow5_inv_split[q], i);
        vm = mul_shift(4 * m2 - 1 - mm_shift, dbl_pow5_inv_split[q], i);
        if (q <= 21) {
            if (mv % 5 == 0) {
                vr_trailing_zeros = multiple_of_pow5(mv, q);
            } else if (accept_bounds) {
                vm_trailing_zeros = multiple_of_pow5(mv - 1 - mm_shift, q);
            } else {
                vp -= multiple_of_pow5(mv + 2, q);
            }
        }
    } else {
        const uint32_t q = log10_pow5(-e2) - (-e2 > 1);
        e10 = (int32_t)q + e2;
        const int32_t i = -e2 - (int32_t)q;
        const int32_t k = pow5bits(i) - DBL_POW5_BITCOUNT;
        const int32_t j = (int32_t)q - k;
        vr = mul_shift(4 * m2, dbl_pow5_split[i], j);
        vp = mul_shift(4 * m2 + 2, dbl_pow5_split[i], j);
        vm = mul_shift(4 * m2 - 1 - mm_shift, dbl_pow5_split[i], j);
        if (q <= 1) {
            vr_trailing_zeros = true;
            if (accept_bounds) {
                vm_trailing_zeros = mm_shift == 1;
            } else {
                --vp;
            }
        } else if (q < 63) {
            vr_trailing_zeros = multiple_of_pow2(mv, q);
        }
    }

    int32_t removed = 0;
    uint8_t last_removed = 0;
    uint64_t output;
    if (vm_trailing_zeros || vr_trailing_zeros) {
        for (;;) {
            if (vp / 10 <= vm / 10) {
                break;
            }
            vm_trailing_zeros &= vm % 10 == 0;
            vr_trailing_zeros &= last_removed == 0;
            last_removed = (uint8_t)(vr % 10);
            vr /= 10;
            vp /= 10;
            vm /= 10;
            ++removed;
        }
        if (vm_trailing_zeros) {
            while (vm % 10 == 0) {
                vr_trailing_zeros &= last_removed == 0;
                last_removed = (uint8_t)(vr % 10);
                vr /= 10;
                vp /= 10;
                vm /= 10;
                ++removed;
            }
        }
        if (vr_trailing_zeros && last_removed == 5 && vr % 2 == 0) {
            // The exact value ends in ...50..0: round to even.
            last_removed = 4;
        }
        output = vr + ((vr == vm && (!accept_bounds || !vm_trailing_zeros)) || last_removed >= 5);
    } else {
        bool round_up = false;
        if (vp / 100 > vm / 100) {
            round_up = vr % 100 >= 50;
            vr /= 100;
            vp /= 100;
            vm /= 100;
            removed += 2;
        }
        for (;;) {
            if (vp / 10 <= vm / 10) {
                break;
            }
            round_up = vr % 10 >= 5;
            vr /= 10;
            vp /= 10;
            vm /= 10;
            ++removed;
        }
        output = vr + (vr == vm || round_up);
    }
    return xq_fdec64{output, e10 + removed};
}

// Digits of v: the bit length gives the count within one, a table of powers of
// ten the rest (a loop of divisions cost more than the digit search itself).
int
decimal_length(uint64_t v)
{
    // g = floor(bits * log10(2)): a value of that bit length has g or g + 1 digits.
    const int bits = 64 - __builtin_clzll(v | 1);
    const int g = (bits * 1233) >> 12;
    return g + (v >= calc_pow10_u64[g]) + (v == 0);
}

// The four digits of v < 10000 at p.
inline void
write4(uint32_t v, char* p)
{
    memcpy(p, dbl_digit_table + 2 * (v / 100), 2);
    memcpy(p + 2, dbl_digit_table + 2 * (v % 100), 2);
}

// Writes the n digits of v at buf, leading zeros included: eight-digit groups from
// the right split in halves, so the divisions do not form one long chain.
inline void
write_digits(uint64_t v, int n, char* buf)
{
    int pos = n;
    while (pos > 8) {
        const uint32_t low = (uint32_t)(v % 100000000u);
        v /= 100000000u;
        write4(low / 10000, buf + pos - 8);
        write4(low % 10000, buf + pos - 4);
        pos -= 8;
    }
    uint32_t w = (uint32_t)v;
    while (pos >= 2) {
        memcpy(buf + pos - 2, dbl_digit_table + 2 * (w % 100), 2);
        w /= 100;
        pos -= 2;
    }
    if (pos == 1) {
        buf[0] = (char)('0' + w % 10);
    }
}

int
to_chars(uint64_t mantissa, int32_t exponent, int negative, uint8_t dec_char, char* buf,
         bool is_double)
{
    int n = 0;
    if (negative) {
        buf[n++] = '-';
    }
    const int full = decimal_length(mantissa);
    int digits = full;
    if (exponent == 0) {
        while (digits > 1 && mantissa % 10 == 0) {
            mantissa /= 10;
            digits--;
        }
    }
    // The digits go one place to the right; the first then moves before the point.
    write_digits(mantissa, digits, buf + n + 1);
    buf[n] = buf[n + 1];
    if (digits > 1) {
        buf[n + 1] = (char)dec_char;
        n += digits + 1;
    } else {
        n++;
    }
    buf[n++] = 'E';
    int32_t e = full + exponent - 1;
    if (e < 0) {
        buf[n++] = '-';
        e = -e;
    } else {
        buf[n++] = '+';
    }
    if (is_double && e >= 100) {
        buf[n++] = (char)('0' + e / 100);
        e %= 100;
    }
    buf[n++] = dbl_digit_table[2 * e];
    buf[n++] = dbl_digit_table[2 * e + 1];
    return n;
}

int
special_text(bool negative, bool is_nan, bool is_inf, char* buf)
{
    int n = 0;
    if (negative && !is_nan) {
        buf[n++] = '-';
    }
    const char* word = is_nan ? "Nan" : (is_inf ? "Inf" : "0");
    size_t len = strlen(word);
    memcpy(buf + n, word, len);
    n += (int)len;
    buf[n] = 0;
    return n;
}

// Fixed notation of k digits at decimal exponent e within the writer's templates;
// 0 refuses a form the templates cannot hold.
int
to_fixed(uint64_t mantissa, int32_t exponent, uint32_t digit_count, uint8_t dec_char, char* buf,
         int max_digits, int whole_width, int int_digits)
{
    if (digit_count == 0 || (int)digit_count > max_digits ||
        decimal_length(mantissa) > (int)digit_count) {
        return 0;
    }
    const int k = (int)digit_count;
    const int64_t point = (int64_t)k + exponent;
    char digits[24];
    write_digits(mantissa, k, digits);
    if (point <= 0) {
        if (-point > 6) {
            return 0;
        }
        int n = 0;
        buf[n++] = '0';
        buf[n++] = '.';
        for (int64_t i = 0; i < -point; i++) {
            buf[n++] = '0';
        }
        memcpy(buf + n, digits, (size_t)k);
        return n + k;
    }
    if (exponent >= 0) {
        if (point > whole_width) {
            return 0;
        }
        memcpy(buf, digits, (size_t)k);
        memset(buf + k, '0', (size_t)exponent);
        return (int)point;
    }
    if (point > int_digits) {
        return 0;
    }
    memcpy(buf, digits, (size_t)point);
    buf[point] = (char)dec_char;
    memcpy(buf + point + 1, digits + point, (size_t)(k - point));
    return k + 1;
}

}  // namespace

extern "C" xq_fdec64
xq_d2d(uint64_t ieee_mantissa, uint32_t ieee_exponent)
{
    int32_t e2;
    uint64_t m2;
    if (ieee_exponent == 0) {
        e2 = 1 - 1023 - 52 - 2;
        m2 = ieee_mantissa;
    } else {
        e2 = (int32_t)ieee_exponent - 1023 - 52 - 2;
        m2 = (1ull << 52) | ieee_mantissa;
    }
    return shortest(m2, e2, ieee_mantissa != 0 || ieee_exponent <= 1);
}

extern "C" uint64_t
xq_f2d(uint32_t ieee_mantissa, uint32_t ieee_exponent)
{
    int32_t e2;
    uint64_t m2;
    if (ieee_exponent == 0) {
        e2 = 1 - 127 - 23 - 2;
        m2 = ieee_mantissa;
    } else {
        e2 = (int32_t)ieee_exponent - 127 - 23 - 2;
        m2 = (1u << 23) | ieee_mantissa;
    }
    // The double tables are finer than a float needs, so the same search applies.
    xq_fdec64 r = shortest(m2, e2, ieee_mantissa != 0 || ieee_exponent <= 1);
    return (r.mantissa & 0xFFFFFFFFu) | ((uint64_t)(uint32_t)r.exponent << 32);
}

extern "C" int
xq_to_chars_64(uint64_t mantissa, int32_t exponent, int negative, uint8_t dec_char, char* buf)
{
    return to_chars(mantissa, exponent, negative, dec_char, buf, true);
}

extern "C" int
xq_to_chars_32(uint64_t packed, int negative, uint8_t dec_char, char* buf)
{
    return to_chars(packed & 0xFFFFFFFFu, (int32_t)(uint32_t)(packed >> 32), negative, dec_char,
                    buf, false);
}

extern "C" int
xq_double_to_shortest_decimal_buf(uint8_t dec_char, char* buf, double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t mant = bits & ((1ull << 52) - 1);
    const uint32_t expo = (uint32_t)((bits >> 52) & 0x7FF);
    if (expo == 0x7FF || (expo == 0 && mant == 0)) {
        return special_text(negative, expo == 0x7FF && mant != 0, expo == 0x7FF, buf);
    }
    xq_fdec64 v;
    const uint64_t m2 = (1ull << 52) | mant;
    const int32_t e2 = (int32_t)expo - 1075;
    if (expo != 0 && e2 <= 0 && e2 >= -52 && (m2 & ((1ull << -e2) - 1)) == 0) {
        v.mantissa = m2 >> -e2;
        v.exponent = 0;
    } else {
        v = xq_d2d(mant, expo);
    }
    int n = xq_to_chars_64(v.mantissa, v.exponent, negative, dec_char, buf);
    buf[n] = 0;
    return n;
}

extern "C" int
xq_float_to_shortest_decimal_buf(uint8_t dec_char, char* buf, float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const uint32_t mant = bits & ((1u << 23) - 1);
    const uint32_t expo = (bits >> 23) & 0xFF;
    if (expo == 0xFF || (expo == 0 && mant == 0)) {
        return special_text(negative, expo == 0xFF && mant != 0, expo == 0xFF, buf);
    }
    uint64_t packed;
    const uint32_t m2 = (1u << 23) | mant;
    const int32_t e2 = (int32_t)expo - 150;
    if (expo != 0 && e2 <= 0 && e2 >= -23 && (m2 & ((1u << -e2) - 1)) == 0) {
        packed = m2 >> -e2;
    } else {
        packed = xq_f2d(mant, expo);
    }
    int n = xq_to_chars_32(packed, negative, dec_char, buf);
    buf[n] = 0;
    return n;
}

extern "C" int
xq_to_chars_df(uint64_t mantissa, int32_t exponent, uint32_t digit_count, uint8_t dec_char,
               char* buf)
{
    return to_fixed(mantissa, exponent, digit_count, dec_char, buf, 17, 16, 15);
}

extern "C" int
xq_to_chars_f(uint64_t packed, uint32_t digit_count, uint8_t dec_char, char* buf)
{
    return to_fixed(packed & 0xFFFFFFFFu, (int32_t)(uint32_t)(packed >> 32), digit_count, dec_char,
                    buf, 9, 8, 7);
}
