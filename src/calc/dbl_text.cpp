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

extern "C" double
dbl_digits_value(const dbl_digits* g, int negative, int64_t exp10)
{
    const double sign = negative ? -1.0 : 1.0;
    if (g->n == 0) {
        return sign * 0.0;
    }
    char buf[DBL_DIGITS_KEPT + 32];
    memcpy(buf, g->d, (size_t)g->n);
    int n = g->n;
    int64_t e = g->dexp + exp10;
    if (g->sticky) {
        // A non-zero tail beyond the kept digits only breaks a tie.
        buf[n++] = '1';
        e--;
    }
    // Decimal magnitude of the value: far outside the double range it is an
    // infinity or a zero whatever the digits.
    const int64_t mag = n + e;
    if (mag > 400) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (mag < -400) {
        return sign * 0.0;
    }
    // Up to 19 digits below 2^53 times an exact power of ten: one correctly
    // rounded multiplication or division.
    if (n <= 19 && e >= -22 && e <= 22) {
        uint64_t d = 0;
        for (int i = 0; i < n; i++) {
            d = d * 10 + (uint64_t)(buf[i] - '0');
        }
        if (d <= (1ull << 53)) {
            static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const double dv = (double)d;
            return sign * (e >= 0 ? dv * kPow10[e] : dv / kPow10[-e]);
        }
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
    const uint32_t first = pos;
    uint32_t last = len - 1;
    while (last > pos && is_blank(text[last])) {
        last--;
    }
    if (last > pos && text[pos] == (char)dec_char &&
        (text[pos + 1] == 'e' || text[pos + 1] == 'E')) {
        return XDEC_ERR_INVALID_NUM;
    }
    dbl_digits g;
    dbl_digits_init(&g);
    bool point = false, in_exp = false, exp_neg = false;
    int32_t exp = 0;
    for (; pos < len; pos++) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            if (in_exp) {
                exp = exp * 10 + (c - '0');
                if (exp > 1000) {
                    return XDEC_ERR_INVALID_NUM;
                }
            } else {
                dbl_digits_add(&g, c, point);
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
                exp_neg = true;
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
