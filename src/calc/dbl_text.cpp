// Doubles and text: the scientific writer, the reader with its special values, and
// doubles to 64-bit integers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "dbl_digits.h"
#include "xq/xdec.h"

extern "C" int
dbl_digits_mantissa_overflows(const dbl_digits* g)
{
    if (g->sig < 309) {
        return 0;
    }
    if (g->sig > 309) {
        return 1;
    }
    double v = 0;
    auto r = std::from_chars(g->d, g->d + g->n, v);
    return (r.ec == std::errc::result_out_of_range || std::isinf(v)) ? 1 : 0;
}

namespace {

typedef unsigned __int128 u128;

// The powers of ten a double holds exactly.
const double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest double to w * 10^q (w > 0), as its bits, from one or two products
// of w with the 128-bit power of five. false where the products cannot decide or
// the result lies where the exact path has rules of its own: dropped bits all
// ones (a carry may be missing), what looks like a tie the exponent cannot give
// exactly, the two lowest binades (underflow) and an infinity.
inline bool
eisel_lemire(uint64_t w, int64_t q, uint64_t* bits)
{
    if (q < DBL_POW5_128_SMALLEST || q > 308) {
        return false;
    }
    const int lz = __builtin_clzll(w);
    w <<= lz;
    const uint64_t* t = dbl_pow5_128[q - DBL_POW5_128_SMALLEST];
    const u128 p = (u128)w * t[0];
    uint64_t hi = (uint64_t)(p >> 64), lo = (uint64_t)p;
    if ((hi & 0x1FF) == 0x1FF) {
        const uint64_t p2 = (uint64_t)(((u128)w * t[1]) >> 64);
        lo += p2;
        hi += lo < p2;
        if ((hi & 0x1FF) == 0x1FF && lo == ~0ull) {
            return false;
        }
    }
    const int upper = (int)(hi >> 63);
    const int shift = upper + 9;
    uint64_t m = hi >> shift;
    // floor(q * log2(10)) + the bias and the normalisation of the product.
    int64_t e2 = ((217706 * q) >> 16) + 1086 + upper - lz;
    if (e2 <= 1) {
        return false;
    }
    if (lo <= 1 && (m & 1) == 1 && (m << shift) == hi) {
        // Halfway between two doubles as far as the product shows: exact only for
        // q = 0..23, where 5^q and so the product are exact; ties go to even.
        if (q < 0 || q > 23) {
            return false;
        }
        if ((m & 3) == 1) {
            m &= ~1ull;
        }
    }
    m += m & 1;
    m >>= 1;
    if (m >= (1ull << 53)) {
        m = 1ull << 52;
        e2++;
    }
    if (e2 >= 0x7FF) {
        return false;
    }
    *bits = (uint64_t)e2 << 52 | (m & ((1ull << 52) - 1));
    return true;
}

inline double
from_bits(uint64_t bits)
{
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

extern "C" double
dbl_digits_value(const dbl_digits* g, int negative, int64_t exp10)
{
    const double sign = negative ? -1.0 : 1.0;
    if (g->n == 0) {
        return sign * 0.0;
    }
    int64_t e = g->dexp + exp10;
    // Decimal magnitude of the value: far outside the double range it is an
    // infinity or a zero whatever the digits.
    const int64_t mag = g->n + e;
    if (mag > 400) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (mag < -400) {
        return sign * 0.0;
    }
    // Up to 19 digits below 2^53 times an exact power of ten: one correctly
    // rounded multiplication or division.
    if (!g->sticky && g->n <= 19 && e >= -22 && e <= 22) {
        const uint64_t d = g->w;
        if (d <= (1ull << 53)) {
            const double dv = (double)d;
            return sign * (e >= 0 ? dv * kExactPow10[e] : dv / kExactPow10[-e]);
        }
    }
    uint64_t bits, above;
    if (!g->sticky && g->n <= DBL_DIGITS_WORD) {
        if (eisel_lemire(g->w, e, &bits)) {
            return sign * from_bits(bits);
        }
    } else {
        // The value lies in [w, w + 1) x 10^q: where both ends give one double,
        // that is the nearest.
        const int64_t q = e + (g->n - DBL_DIGITS_WORD);
        if (eisel_lemire(g->w, q, &bits) && eisel_lemire(g->w + 1, q, &above) && bits == above) {
            return sign * from_bits(bits);
        }
    }
    // The exact conversion of the digits as text.
    char buf[DBL_DIGITS_KEPT + 32];
    memcpy(buf, g->d, (size_t)g->n);
    int n = g->n;
    if (g->sticky) {
        // A non-zero tail beyond the kept digits only breaks a tie.
        buf[n++] = '1';
        e--;
    }
    buf[n++] = 'e';
    if (e < 0) {
        buf[n++] = '-';
        e = -e;
    }
    char rev[24];
    int k = 0;
    do {
        rev[k++] = (char)('0' + e % 10);
        e /= 10;
    } while (e != 0);
    while (k > 0) {
        buf[n++] = rev[--k];
    }
    double v = 0;
    auto r = std::from_chars(buf, buf + n, v);
    if (r.ec == std::errc::result_out_of_range) {
        v = mag > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return sign * v;
}

extern "C" void
num_str_replace_decimal_char(char* text, uint8_t c)
{
    if (c == '.') {
        return;
    }
    char* p = strchr(text, '.');
    if (p != nullptr) {
        *p = (char)c;
    }
}

extern "C" int
xq_dou2char_with_nls(int is_double, uint8_t dec_char, char* buf, double x)
{
    if (x == 0) {
        memcpy(buf, "0E0", 4);
        return 3;
    }
    if (!std::isfinite(x)) {
        int n = snprintf(buf, XQ_DOUBLE_TEXT_SIZE, is_double ? "%1.15f" : "%1.7f", x);
        num_str_replace_decimal_char(buf, dec_char);
        return n;
    }
    char work[200];
    snprintf(work, sizeof work, is_double ? "%1.15E" : "%1.7E", x);
    const char* e = strchr(work, 'E');
    const char* end = e;
    while (end > work && end[-1] == '0') {
        end--;
    }
    if (end > work && end[-1] == '.') {
        end--;
    }
    int n = (int)(end - work);
    memcpy(buf, work, (size_t)n);
    buf[n++] = 'E';
    const char* p = e + 1;
    if (*p == '+') {
        p++;
    } else if (*p == '-') {
        buf[n++] = *p++;
    }
    while (*p == '0') {
        p++;
    }
    if (*p == 0) {
        buf[n++] = '0';
    }
    while (*p) {
        buf[n++] = *p++;
    }
    buf[n] = 0;
    num_str_replace_decimal_char(buf, dec_char);
    return n;
}

extern "C" int
xq_dou2char(int is_double, char* buf, double x)
{
    return xq_dou2char_with_nls(is_double, '.', buf, x);
}

namespace {

inline bool
is_blank(char c)
{
    return c == ' ' || c == '\t';
}

inline bool
is_digit(char c)
{
    return (unsigned)(c - '0') < 10u;
}

// Eight bytes (first one lowest) that are all '0'..'9': the high nibble of each is
// 3, and adding 6 leaves it 3.
inline bool
eight_digits(uint64_t v)
{
    const uint64_t hi = 0xF0F0F0F0F0F0F0F0ull;
    return ((v & hi) | (((v + 0x0606060606060606ull) & hi) >> 4)) == 0x3333333333333333ull;
}

// Their value, first digit most significant: pairs, then the four pairs combined
// in two multiplications.
inline uint32_t
eight_digits_value(uint64_t v)
{
    v -= 0x3030303030303030ull;
    v = v * 10 + (v >> 8);
    const uint64_t m = 0x000000FF000000FFull;
    v = ((v & m) * (100 + (1000000ull << 32)) + ((v >> 16) & m) * (1 + (10000ull << 32))) >> 32;
    return (uint32_t)v;
}

// Reads the digits at at into w (wrapping past 19 digits; the caller counts
// them), eight at a time while it can.
inline uint32_t
digit_run(const char* text, uint32_t at, uint32_t len, uint64_t* w)
{
    uint32_t i = at;
    uint64_t v = *w;
    while (len - i >= 8) {
        uint64_t chunk;
        memcpy(&chunk, text + i, 8);
        if (!eight_digits(chunk)) {
            break;
        }
        v = v * 100000000u + eight_digits_value(chunk);
        i += 8;
    }
    while (i < len && is_digit(text[i])) {
        v = v * 10 + (uint64_t)(text[i] - '0');
        i++;
    }
    *w = v;
    return i;
}

// The plain form digits [point digits] [e [sign] digits] [blanks] from pos to len,
// with at least one mantissa digit, at most DBL_DIGITS_WORD significant ones and
// the exponent at most 1000: the counts and the word dbl_digits_add would give,
// but not the digit text, so only the conversions from the word may follow. false
// for anything else, which the general loop then reads from pos again (it reads
// every text this accepts to the same counts and exponent).
bool
scan_plain(const char* text, uint32_t pos, uint32_t len, uint8_t dec_char, dbl_digits* g,
           int32_t* exp, bool* exp_neg)
{
    uint64_t w = 0;
    int64_t dexp = 0;
    uint32_t i = pos;
    // Zeros before the first other digit are not significant; after the point
    // they move the exponent.
    while (i < len && text[i] == '0') {
        i++;
    }
    const uint32_t int_start = i;
    i = digit_run(text, i, len, &w);
    uint32_t n = i - int_start;
    bool digits = i > pos;
    if (i < len && text[i] == (char)dec_char) {
        const uint32_t start = ++i;
        if (n == 0) {
            while (i < len && text[i] == '0') {
                i++;
                dexp--;
            }
        }
        const uint32_t frac_start = i;
        i = digit_run(text, i, len, &w);
        n += i - frac_start;
        dexp -= i - frac_start;
        digits = digits || i > start;
    }
    if (!digits || n > DBL_DIGITS_WORD) {
        return false;
    }
    int32_t e = 0;
    bool neg = false;
    if (i < len && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < len && (text[i] == '+' || text[i] == '-')) {
            neg = text[i] == '-';
            i++;
        }
        const uint32_t start = i;
        while (i < len && is_digit(text[i])) {
            e = e * 10 + (text[i] - '0');
            if (e > 1000) {
                return false;
            }
            i++;
        }
        if (i == start) {
            return false;
        }
    }
    while (i < len && is_blank(text[i])) {
        i++;
    }
    if (i != len) {
        return false;
    }
    g->n = (int32_t)n;
    g->sig = n;
    g->dexp = dexp;
    g->sticky = 0;
    g->w = w;
    *exp = e;
    *exp_neg = neg;
    return true;
}

// Every other form, character by character: 0 or the reader's code.
int
scan_general(const char* text, uint32_t pos, uint32_t len, uint32_t first, uint32_t last,
             uint8_t dec_char, dbl_digits* g, int32_t* exp, bool* exp_neg)
{
    dbl_digits_init(g);
    *exp = 0;
    *exp_neg = false;
    bool point = false, in_exp = false;
    for (; pos < len; pos++) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            if (in_exp) {
                *exp = *exp * 10 + (c - '0');
                if (*exp > 1000) {
                    return XDEC_ERR_INVALID_NUM;
                }
            } else {
                dbl_digits_add(g, c, point);
            }
        } else if (c == (char)dec_char) {
            if (in_exp || point) {
                return XDEC_ERR_INVALID_NUM;
            }
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (pos == first || pos == last || in_exp) {
                return XDEC_ERR_INVALID_NUM;
            }
            in_exp = true;
        } else if (c == '+' || c == '-') {
            if (!in_exp) {
                return XDEC_ERR_INVALID_NUM;
            }
            if (c == '-') {
                *exp_neg = true;
            }
        } else if (is_blank(c)) {
            for (uint32_t i = pos + 1; i < len; i++) {
                if (!is_blank(text[i])) {
                    return XDEC_ERR_INVALID_NUM;
                }
            }
            break;
        } else if (c == 0) {
            break;
        } else {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    return 0;
}

}  // namespace

// The digits are collected and converted once, correctly rounded; the former
// multiply-add accumulation with pow missed the nearest double for many texts.
extern "C" int
xq_double_from_char_with_nls(const char* text, uint32_t len, double* out, int overflow_flag,
                             uint8_t dec_char)
{
    uint32_t pos = 0;
    while (pos < len && is_blank(text[pos])) {
        pos++;
    }
    if (pos == len) {
        *out = 0.0;
        return XDEC_WARN_EMPTY_STR;
    }
    int negative = 0;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        pos++;
        if (pos == len) {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    dbl_digits g;
    int32_t exp = 0;
    bool exp_neg = false;
    if (scan_plain(text, pos, len, dec_char, &g, &exp, &exp_neg)) {
        // Up to 19 digits: an exact power of ten times an exact integer is one
        // correctly rounded operation, else mostly one product.
        if (g.n == 0) {
            *out = negative ? -0.0 : 0.0;
            return 0;
        }
        const int64_t e10 = g.dexp + (exp_neg ? -exp : exp);
        if (e10 >= -22 && e10 <= 22 && g.w <= (1ull << 53)) {
            const double dv = (double)g.w;
            const double v = e10 >= 0 ? dv * kExactPow10[e10] : dv / kExactPow10[-e10];
            *out = negative ? -v : v;
            return 0;
        }
        uint64_t bits;
        if (eisel_lemire(g.w, e10, &bits)) {
            *out = negative ? -from_bits(bits) : from_bits(bits);
            return 0;
        }
    }
    // Every other text, and the values the word cannot decide: all the digits.
    const uint32_t first = pos;
    uint32_t last = len - 1;
    while (last > pos && is_blank(text[last])) {
        last--;
    }
    if (last > pos && text[pos] == (char)dec_char &&
        (text[pos + 1] == 'e' || text[pos + 1] == 'E')) {
        return XDEC_ERR_INVALID_NUM;
    }
    const int rc = scan_general(text, pos, len, first, last, dec_char, &g, &exp, &exp_neg);
    if (rc != 0) {
        return rc;
    }
    if (dbl_digits_mantissa_overflows(&g)) {
        return XDEC_ERR_OVERFLOW;
    }
    const double v = dbl_digits_value(&g, negative, exp_neg ? -exp : exp);
    *out = v;
    if (std::isinf(v) && overflow_flag == 1) {
        return XDEC_ERR_OVERFLOW;
    }
    return 0;
}

extern "C" int
xq_double_from_char(const char* text, uint32_t len, double* out, int overflow_flag)
{
    return xq_double_from_char_with_nls(text, len, out, overflow_flag, '.');
}

extern "C" int
xq_double_special_from_str(int flag, const char* text, uint32_t len, double* out)
{
    if (flag == 0) {
        return XDEC_NOT_HANDLED;
    }
    struct Special {
        const char* word;
        double value;
    };
    static const Special kSpecials[] = {
        {"inf", std::numeric_limits<double>::infinity()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
        {"-infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const Special& s : kSpecials) {
        if (len == strlen(s.word) && strncasecmp(text, s.word, len) == 0) {
            *out = s.value;
            return 0;
        }
    }
    if (len == 3 && strncasecmp(text, "nan", 3) == 0) {
        const uint64_t bits = 0x7FF8000000000000ull;
        memcpy(out, &bits, sizeof bits);
        return 0;
    }
    return XDEC_NOT_HANDLED;
}

extern "C" int
xq_double_special_to_str(int flag, char* buf, uint32_t* out_len, double x)
{
    if (flag == 0 || std::isfinite(x)) {
        return XDEC_NOT_HANDLED;
    }
    const char* t = std::isnan(x) ? "Nan" : (x > 0 ? "Inf" : "-Inf");
    const size_t n = strlen(t);
    memcpy(buf, t, n + 1);
    *out_len = (uint32_t)n;
    return 0;
}

namespace {

template <typename F>
int
to_int64(int rounding, int64_t* out, F x)
{
    *out = 0;
    if (!std::isfinite(x)) {
        return XDEC_ERR_OVERFLOW;
    }
    // 2^63 is exact in both types; every value at or beyond it is out of range.
    const F limit = (F)9223372036854775808.0;
    int64_t n;
    bool clamped = false;
    if (x >= limit) {
        n = INT64_MAX;
        clamped = true;
    } else if (x < -limit) {
        n = INT64_MIN;
        clamped = true;
    } else {
        n = (int64_t)x;
    }
    if (rounding == 1) {
        // A clamped value is not the truncation of x, so rounding it is an overflow.
        if (clamped) {
            return XDEC_ERR_OVERFLOW;
        }
        if (x > 0 && (F)(x - (F)n) >= (F)0.5) {
            if (n == INT64_MAX) {
                return XDEC_ERR_OVERFLOW;
            }
            n++;
        } else if (x <= 0 && (F)(x - (F)n) <= (F)-0.5) {
            if (n == INT64_MIN) {
                return XDEC_ERR_OVERFLOW;
            }
            n--;
        }
    }
    *out = n;
    return 0;
}

}  // namespace

extern "C" int
dou2int64(int rounding, int64_t* out, double x)
{
    return to_int64<double>(rounding, out, x);
}

extern "C" int
float2int64(int rounding, int64_t* out, float x)
{
    return to_int64<float>(rounding, out, x);
}
