// Text to 64-bit integers: the digit scanners of the rounding and the truncating
// families, the decimal route for texts with an exponent, and a locale-free text
// to double reader.
#include <cmath>

#include "dbl_digits.h"
#include "xdec_cvt_priv.h"

namespace {

const uint64_t kMaxMag = (uint64_t)INT64_MAX;

inline bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Both scanners: rounding (ordinary) or truncating (direct) reading of plain digit
// texts. The codes of the two families differ only in their overflow and
// fraction results.
int
scan(const char* text, uint32_t len, uint8_t dec_char, bool direct, int64_t* out, char* sign_out)
{
    *out = 0;
    if (sign_out) {
        *sign_out = '+';
    }
    // The families differ on empty text and on a lone sign: the direct one reads 0, the rounding
    // one reports an invalid number. Text of blanks alone is 0 for both.
    if (len == 0) {
        return direct ? 0 : XDEC_ERR_INVALID_NUM;
    }
    uint32_t pos = 0;
    while (pos < len && text[pos] == ' ') {
        pos++;
    }
    if (pos == len) {
        return 0;
    }
    bool neg = false;
    if (text[pos] == '-' || text[pos] == '+') {
        neg = text[pos] == '-';
        if (neg && sign_out) {
            *sign_out = '-';
        }
        pos++;
        if (pos == len) {
            return direct ? 0 : XDEC_ERR_INVALID_NUM;
        }
    }
    // Leading zeros are skipped so that the digit count below covers significant digits only; a
    // long run of zeros before a 1 still reads as 1.
    while (pos < len && text[pos] == '0') {
        pos++;
    }
    // A negative number may reach 2^63, one more than a positive one, so that INT64_MIN can be
    // read.
    const uint64_t limit = neg ? kMaxMag + 1 : kMaxMag;
    const int overflow =
        !direct ? XDEC_ERR_OVERFLOW : (neg ? XDEC_ERR_OVERFLOW_NEG : XDEC_ERR_OVERFLOW_POS);
    uint64_t v = 0;
    int idigits = 0;
    bool point = false, first_frac = true, truncated = false;
    for (; pos < len; pos++) {
        const char c = text[pos];
        if (is_digit(c) && !point) {
            // INT64_MAX has 19 digits, so a twentieth significant digit is an overflow whatever
            // its value.
            if (++idigits >= 20) {
                return overflow;
            }
            const uint64_t d = (uint64_t)(c - '0');
            // This tests v * 10 + d > limit without computing a product that could wrap. For limit
            // 9223372036854775807 and v 922337203685477580, d = 7 passes, while d = 8 lowers the
            // quotient to 922337203685477579 and is refused.
            if (v > (limit - d) / 10) {
                return overflow;
            }
            v = v * 10 + d;
        } else if (c == (char)dec_char) {
            if (point) {
                return XDEC_ERR_INVALID_NUM;
            }
            point = true;
        } else if (is_digit(c)) {
            // Direct reading drops the fraction and notes whether it held a non-zero digit: 12.30
            // gives 12 with a warning, 12.00 gives 12 without one. Rounding looks at the first
            // fraction digit alone and goes away from zero at a half: 2.49 gives 2, -2.5 gives -3.
            if (direct) {
                truncated |= c != '0';
            } else if (first_frac && c >= '5') {
                if (v == limit) {
                    return overflow;
                }
                v++;
            }
            first_frac = false;
        } else if (c == 'E' || c == 'e') {
            // The digits read so far are discarded and *out stays 0; the callers reread the whole
            // text as a decimal.
            return XDEC_NOT_HANDLED;
        } else {
            // A blank after the number also ends here, since blanks are skipped only at the front.
            return XDEC_ERR_INVALID_NUM;
        }
    }
    *out = neg ? (int64_t)(0 - v) : (int64_t)v;
    return truncated ? XDEC_WARN_SCALE_TRUNC : 0;
}

inline uint16_t
len16(uint32_t len)
{
    // Texts this long are refused by the decimal parser (-6102); cutting the length
    // to 16 bits would instead read a different, shorter text.
    return len > UINT16_MAX ? (uint16_t)UINT16_MAX : (uint16_t)len;
}

// The number is the return value and the status goes to *code. Failures return 0, and *code is
// cleared for them only when lenient is set and the settings tolerate texts that are not numbers.
int64_t
decimal_route(xqenv* env, const char* text, uint16_t len, uint8_t dec_char, bool lenient,
              bool for_cmp, int* code)
{
    xdec x;
    int rc = xdec_from_char_with_nls(&x, text, len, dec_char);
    *code = rc;
    if (rc < 0) {
        if (lenient && xdec_env_mysql_lenient(env)) {
            *code = 0;
        }
        return 0;
    }
    if (rc == XDEC_WARN_EMPTY_STR) {
        // Empty text yields 0 in any mode; modes 3 and 4 also drop the warning.
        const int mode = xdec_env_process_compatible_mode();
        if (mode == 3 || mode == 4) {
            *code = 0;
        }
        return 0;
    }
    int64_t v = 0;
    int c2 = xdec_get_int64(&x, &v);
    if (c2 >= 0) {
        *code = rc != 0 ? rc : c2;
        // A comparison must learn that the integer is not the exact value, so a decimal with
        // fraction digits such as 1.5 is reported even when the conversion itself gave code 0.
        if (for_cmp && *code == 0 && x.rscale > 0) {
            *code = XDEC_WARN_STR_TRUNC;
        }
        return v;
    }
    *code = c2;
    if (lenient && xdec_env_mysql_lenient(env)) {
        *code = 0;
    }
    return 0;
}

}  // namespace

extern "C" int
str2int64_low(const char* text, uint32_t len, uint8_t dec_char, int64_t* out)
{
    return scan(text, len, dec_char, false, out, nullptr);
}

extern "C" int
str2int64_with_nls(xqenv* env, const char* text, uint32_t len, uint8_t dec_char, int64_t* out)
{
    int rc = str2int64_low(text, len, dec_char, out);
    // Plain digit texts finish in the scanner; the slower decimal route is taken only for an
    // exponent.
    if (rc != XDEC_NOT_HANDLED) {
        return rc;
    }
    int code = 0;
    *out = nstr_to_lint64_with_nls(env, text, len16(len), dec_char, &code);
    // Positive warnings of the decimal route are dropped here, so a caller sees 0 or an error.
    return code < 0 ? code : 0;
}

extern "C" int
str2int64(xqenv* env, const char* text, uint32_t len, int64_t* out)
{
    return str2int64_with_nls(env, text, len, '.', out);
}

extern "C" int
str2int64_with_blank(const char* text, uint32_t len, uint8_t dec_char, int64_t* out)
{
    *out = 0;
    uint32_t b = 0, e = len;
    while (b < e && (text[b] == ' ' || text[b] == '\t')) {
        b++;
    }
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) {
        e--;
    }
    if (b == e) {
        return XDEC_WARN_EMPTY_STR;
    }
    // Both ends are trimmed first because the scanner refuses trailing blanks and skips no tabs.
    return str2int64_with_nls(nullptr, text + b, e - b, dec_char, out);
}

extern "C" int64_t
nstr_to_lint64_with_nls(xqenv* env, const char* text, uint16_t len, uint8_t dec_char, int* code)
{
    return decimal_route(env, text, len, dec_char, true, false, code);
}

extern "C" int64_t
nstr_to_lint64(xqenv* env, const char* text, uint16_t len, int* code)
{
    return nstr_to_lint64_with_nls(env, text, len, '.', code);
}

extern "C" int64_t
nstr_to_lint64_for_cmp(const char* text, uint16_t len, uint8_t dec_char, int* code)
{
    // The null env is not consulted here: with lenient false the settings check is
    // short-circuited.
    return decimal_route(nullptr, text, len, dec_char, false, true, code);
}

extern "C" int
str2int64_directly_low(const char* text, uint32_t len, uint8_t dec_char, int64_t* out,
                       char* sign_out)
{
    return scan(text, len, dec_char, true, out, sign_out);
}

// The exponent route writes the sign without a null test, so sign_out must be valid for texts that
// may hold an exponent.
extern "C" int
str2int64_directly(xqenv* env, const char* text, uint32_t len, uint8_t dec_char, int64_t* out,
                   char* sign_out)
{
    int rc = str2int64_directly_low(text, len, dec_char, out, sign_out);
    if (rc == XDEC_NOT_HANDLED) {
        rc = nstr_to_lint64_with_e_direct(text, len16(len), dec_char, out, sign_out);
    }
    // Warnings pass through unchanged; only errors are subject to the lenient setting, which turns
    // them into 0.
    if (rc >= 0) {
        return rc;
    }
    if (xdec_env_mysql_lenient(env)) {
        *out = 0;
        return 0;
    }
    return rc;
}

extern "C" int
nstr_to_lint64_with_e_direct(const char* text, uint16_t len, uint8_t dec_char, int64_t* out,
                             char* sign_out)
{
    *out = 0;
    *sign_out = '+';
    xdec x;
    int rc = xdec_from_char_with_nls_direct(&x, text, len, dec_char);
    if (rc < 0) {
        return rc;
    }
    if (rc == XDEC_WARN_EMPTY_STR) {
        return 0;
    }
    return xdec_get_int64_directly(&x, out, sign_out);
}

// The digits are converted once, correctly rounded; the former multiply-add
// accumulation with pow missed the nearest double for many texts.
extern "C" int
nstr_to_digit(const char* text, uint32_t len, double* out)
{
    uint32_t pos = 0;
    while (pos < len && text[pos] == ' ') {
        pos++;
    }
    if (pos == len || text[pos] == 0) {
        *out = 0.0;
        return XDEC_WARN_EMPTY_STR;
    }
    int negative = 0;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        pos++;
    }
    dbl_digits g;
    dbl_digits_init(&g);
    bool point = false, in_exp = false, exp_neg = false, exp_digits = false, after_mark = false;
    int32_t exp = 0;
    for (; pos < len; pos++) {
        const char c = text[pos];
        const bool just_marked = after_mark;
        after_mark = false;
        if (is_digit(c)) {
            if (in_exp) {
                exp_digits = true;
                exp = exp * 10 + (c - '0');
                // The bound keeps exp * 10 within 32 bits however many exponent digits follow.
                if (exp > 1000) {
                    return XDEC_ERR_INVALID_NUM;
                }
            } else {
                dbl_digits_add(&g, c, point);
            }
        } else if (c == '.') {
            if (in_exp || point) {
                return XDEC_ERR_INVALID_NUM;
            }
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (in_exp) {
                return XDEC_ERR_INVALID_NUM;
            }
            in_exp = true;
            after_mark = true;
        } else if (c == '+' || c == '-') {
            // A sign is accepted only directly after the exponent mark, so 1e-5 is read while
            // 1e5-3 and 1-2 are refused.
            if (!just_marked || exp_digits) {
                return XDEC_ERR_INVALID_NUM;
            }
            exp_neg = c == '-';
        } else if (c == ' ') {
            // Trailing blanks are allowed if nothing else follows them: "12  " reads as 12, "12 3"
            // is refused.
            for (uint32_t i = pos + 1; i < len; i++) {
                if (text[i] != ' ') {
                    return XDEC_ERR_INVALID_NUM;
                }
            }
            break;
        } else if (c == 0) {
            // A zero byte ends the text even when len goes on past it.
            break;
        } else {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    if (dbl_digits_mantissa_overflows(&g)) {
        return XDEC_ERR_OVERFLOW;
    }
    *out = dbl_digits_value(&g, negative, exp_neg ? -exp : exp);
    return 0;
}
