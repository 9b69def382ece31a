// Decimal text: the parser of plain and scientific notation and the writers of the
// compact scientific, plain and declared-scale texts.
#include <stdio.h>
#include <string.h>

#include "xdec_priv.h"

namespace {

// Significant digits kept from a text: one more than the widest precision, so the
// first dropped digit is always seen.
constexpr int kParseDigits = 44;
// Longest plain text: a sign, "0." and 126 zeros before 40 digits, or 126 integer
// digits with a point.
constexpr int kTextMax = 256;
// Longest text the one-pass reader of plain decimals takes.
constexpr uint32_t kPlainMax = 40;

inline bool
is_digit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Rounds toward minus infinity where plain division rounds toward zero: -3 gives -2, not -1. The
// parsers rely on this, since top - 2 * floor_div2(top) must be 0 or 1 for negative exponents too.
int
floor_div2(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Common exit for texts whose value is zero; it reports success, unlike the empty-text exits,
// which return a warning.
int
parse_zero(xdec* x)
{
    xdec_fill_zero(x);
    return 0;
}

}  // namespace

// Works inward from both ends: trims blanks and leading zeros, takes the sign, locates the decimal
// character and exponent, evaluates the exponent, then collects mantissa digits and pairs them
// into base-100 bytes for xdec_mag_pack. An empty or blank text also sets x to zero but returns
// XDEC_WARN_EMPTY_STR, so a nonzero result does not by itself mean x is unset. The mode decides
// how results outside the range are reported.
extern "C" int
xdec_from_char_with_nls_low(xdec* x, const char* text, uint32_t len, uint8_t dec_char, int mode)
{
    const char c = (char)dec_char;
    if (len == 0) {
        xdec_fill_zero(x);
        return XDEC_WARN_EMPTY_STR;
    }
    // With this limit and the exponent cap further down, the sum that forms top stays far inside
    // int.
    if (len >= 32768) {
        return XDEC_ERR_OVERFLOW;
    }
    const char* t = text;
    int s = 0;
    int e = (int)len - 1;
    // Only the space character is trimmed; a tab reaches the digit checks like any other
    // character.
    while (s <= e && t[s] == ' ') {
        s++;
    }
    if (s > e) {
        xdec_fill_zero(x);
        return XDEC_WARN_EMPTY_STR;
    }
    // Records that zeros were stripped. Later checks need it to tell "0e5", which is zero, from
    // "e5", which has no mantissa.
    bool zeros = false;
    while (s <= e && t[s] == '0') {
        s++;
        zeros = true;
    }
    if (s > e) {
        return parse_zero(x);
    }
    while (e >= s && t[e] == ' ') {
        e--;
    }
    // Zeros followed only by blanks, such as "00  ".
    if (e < s) {
        return parse_zero(x);
    }
    bool neg = false;
    if (t[s] == '-' || t[s] == '+') {
        // A sign after leading zeros ('0-1') is misplaced.
        if (zeros) {
            return XDEC_ERR_INVALID_NUM;
        }
        neg = t[s] == '-';
        s++;
        if (s > e) {
            return XDEC_ERR_INVALID_NUM;
        }
        while (s <= e && t[s] == '0') {
            s++;
            zeros = true;
        }
        if (s > e) {
            return parse_zero(x);
        }
    }
    const uint8_t sign = neg ? XDEC_SIGN_NEG : XDEC_SIGN_POS;

    // d serves only to catch a second decimal character. A lower-case e takes precedence over an
    // upper-case one; if both occur, the other lands in the mantissa or the exponent and fails the
    // digit check there.
    int d = -1;
    int p = -1;
    int p_upper = -1;
    for (int i = s; i <= e; i++) {
        if (t[i] == c && d < 0) {
            d = i;
        } else if (t[i] == c) {
            return XDEC_ERR_INVALID_NUM;  // a second decimal character
        }
        if (t[i] == 'e' && p < 0) {
            p = i;
        } else if (t[i] == 'E' && p_upper < 0) {
            p_upper = i;
        }
    }
    if (p < 0) {
        p = p_upper;
    }
    if (p >= 0) {
        // The zeros flag lets "0.e5" pass as zero although its stripped form is also ".e5".
        if (e - s + 1 >= 2 && t[s] == c && !zeros && p == s + 1) {
            return XDEC_ERR_INVALID_NUM;  // '.e5'
        }
        if (p == s && !zeros) {
            return XDEC_ERR_INVALID_NUM;  // 'e5'
        }
        if (p == e) {
            return XDEC_ERR_INVALID_NUM;  // '1e'
        }
    }

    int me = e;  // last mantissa character
    int exp10 = 0;
    if (p >= 0) {
        me = p - 1;
        int q = p + 1;
        bool exp_neg = false;
        if (t[q] == '+' || t[q] == '-') {
            exp_neg = t[q] == '-';
            q++;
        }
        if (q > e) {
            return XDEC_ERR_INVALID_NUM;  // empty exponent
        }
        // Reached only when the exponent letter directly follows stripped zeros; the exponent
        // digits must still be valid.
        if (me < s) {
            // Only zeros before the exponent: '0e5'.
            for (int i = q; i <= e; i++) {
                if (!is_digit(t[i])) {
                    return XDEC_ERR_INVALID_NUM;
                }
            }
            return parse_zero(x);
        }
        int ev = 0;
        for (int i = q; i <= e; i++) {
            if (!is_digit(t[i])) {
                return XDEC_ERR_INVALID_NUM;
            }
            ev = ev * 10 + (t[i] - '0');
            // Stops accumulating before ev can overflow. The remaining exponent and the mantissa
            // are still checked first, so a malformed text gets the invalid-number code and not a
            // range code.
            if (ev >= 32768) {
                for (int j = i + 1; j <= e; j++) {
                    if (!is_digit(t[j])) {
                        return XDEC_ERR_INVALID_NUM;
                    }
                }
                for (int j = s; j <= me; j++) {
                    if (!is_digit(t[j]) && t[j] != c) {
                        return XDEC_ERR_INVALID_NUM;
                    }
                }
                // A hugely negative exponent underflows to zero, except in checked mode, which
                // reports it. The second argument below gives the direction: -1 too small, 1 too
                // large.
                if (exp_neg && mode != XDEC_PARSE_CHECKED) {
                    return parse_zero(x);
                }
                return xdec_overflow_get_code(sign, (int16_t)(exp_neg ? -1 : 1), mode);
            }
        }
        exp10 = exp_neg ? -ev : ev;
    }

    // Mantissa: digits and at most one decimal character.
    uint8_t dig[kParseDigits];
    // Digits past kParseDigits are dropped from dig, but int_digits goes on counting, so the
    // magnitude stays right for long integers.
    int ndig = 0;  // significant digits kept
    int int_digits = 0;  // digits before the decimal character
    int lead_frac = 0;  // fraction zeros before the first significant digit
    bool seen_point = false;
    bool seen_sig = false;
    int last_nz = -1;  // index in dig of the last non-zero digit
    for (int i = s; i <= me; i++) {
        char ch = t[i];
        if (ch == c) {
            seen_point = true;
            continue;
        }
        if (!is_digit(ch)) {
            return XDEC_ERR_INVALID_NUM;
        }
        if (!seen_point) {
            int_digits++;
        }
        if (!seen_sig) {
            if (ch == '0') {
                lead_frac++;
                continue;
            }
            seen_sig = true;
        }
        if (ndig < kParseDigits) {
            dig[ndig] = (uint8_t)(ch - '0');
            if (ch != '0') {
                last_nz = ndig;
            }
            ndig++;
        }
    }
    if (!seen_sig) {
        return parse_zero(x);
    }
    // Cuts trailing zeros, which the weight already expresses: "1200" keeps the digits 1 and 2
    // with top 3.
    ndig = last_nz + 1;
    // Decimal exponent of the first significant digit. Leading zeros of the integer
    // part were skipped above, so lead_frac counts fraction zeros only when there
    // are no integer digits.
    int top = int_digits - lead_frac - 1 + exp10;
    // For "12.5" top is 1; for ".05" there are no integer digits and one fraction zero, so top is
    // -2.
    if (int_digits > 0) {
        top = int_digits - 1 + exp10;
    }
    xdec_mag m;
    // The weight counts digit pairs from the decimal point. "12.5" has top 1, so w is 0 and the
    // bytes are 12, 50. "123" has top 2, so w is 1, the first digit stands alone and the bytes are
    // 1, 23.
    m.w = floor_div2(top);
    int k = 0;
    int pos = 0;
    if (top - 2 * m.w == 0) {
        m.d[pos++] = dig[k++];  // the first digit is the units digit of its pair
    }
    while (k < ndig) {
        int hi = dig[k++];
        // An odd digit at the end is the tens digit of its pair, so its units digit is filled with
        // 0.
        int lo = k < ndig ? dig[k++] : 0;
        m.d[pos++] = (uint8_t)(hi * 10 + lo);
    }
    m.n = pos;
    // Too small to represent: zero, unless the checked mode wants the underflow reported below.
    if (m.w < -64 && mode != XDEC_PARSE_CHECKED) {
        return parse_zero(x);
    }
    // The clamp keeps the cast to int16_t from wrapping a large weight into one that looks valid.
    if (xdec_is_overflow(sign, (int16_t)(m.w < -32768 ? -32768 : (m.w > 32767 ? 32767 : m.w)))) {
        return xdec_overflow_get_code(sign, (int16_t)(m.w > 0 ? 1 : -1), mode);
    }
    // Saved before packing, because xdec_mag_pack consumes m.
    int w0 = m.w;
    if (xdec_mag_pack(&m, neg, x) != 0) {
        // The rounding carried the weight out of range.
        return xdec_overflow_get_code(sign, (int16_t)(w0 + 1), mode);
    }
    return 0;
}

// Handles only the common short form. A result of 0 is not an error: the caller is expected to run
// the full parser, which decides whether the text is valid. Blanks, exponents, a second decimal
// character and range problems all lead there.
extern "C" int
xdec_from_plain_text(xdec* x, const char* text, uint32_t len, uint8_t dec_char)
{
    const char c = (char)dec_char;
    // A digit, sign or blank as decimal character would be ambiguous in the single pass, so those
    // cases are declined at once.
    if (text == nullptr || len == 0 || len > kPlainMax || is_digit(c) || c == '+' || c == '-' ||
        c == ' ') {
        return 0;
    }
    uint32_t i = 0;
    bool neg = false;
    if (text[0] == '-' || text[0] == '+') {
        neg = text[0] == '-';
        i = 1;
    }
    // Texts such as "-" or "." contain no digit and are left to the full parser; the leading zeros
    // skipped here count as digits, so "0" is read as zero.
    bool any_digit = false;
    while (i < len && text[i] == '0') {
        i++;
        any_digit = true;
    }
    // The same digits the full parser keeps, in one pass.
    uint8_t dig[kPlainMax];
    int ndig = 0;
    int int_digits = 0;
    int lead_frac = 0;
    bool seen_point = false;
    bool seen_sig = false;
    int last_nz = -1;
    for (; i < len; i++) {
        const char ch = text[i];
        if (ch == c) {
            if (seen_point) {
                return 0;
            }
            seen_point = true;
            continue;
        }
        if (!is_digit(ch)) {
            return 0;
        }
        any_digit = true;
        if (!seen_point) {
            int_digits++;
        }
        if (!seen_sig) {
            if (ch == '0') {
                lead_frac++;
                continue;
            }
            seen_sig = true;
        }
        // No bound check is needed: len is at most kPlainMax, which is also the size of dig.
        dig[ndig] = (uint8_t)(ch - '0');
        if (ch != '0') {
            last_nz = ndig;
        }
        ndig++;
    }
    if (!any_digit) {
        return 0;
    }
    if (!seen_sig) {
        parse_zero(x);
        return 1;
    }
    ndig = last_nz + 1;
    // The full parser's formula with exponent 0. At most 40 characters keep top between -39 and 39
    // and the weight between -20 and 19, so the cast to int16_t below loses nothing.
    const int top = int_digits > 0 ? int_digits - 1 : -lead_frac - 1;
    xdec_mag m;
    m.w = floor_div2(top);
    int k = 0;
    int pos = 0;
    // Same pairing as in the full parser; both must change together, or the two would read one
    // text as different values.
    if (top - 2 * m.w == 0) {
        m.d[pos++] = dig[k++];
    }
    while (k < ndig) {
        int hi = dig[k++];
        int lo = k < ndig ? dig[k++] : 0;
        m.d[pos++] = (uint8_t)(hi * 10 + lo);
    }
    m.n = pos;
    const uint8_t sign = neg ? XDEC_SIGN_NEG : XDEC_SIGN_POS;
    if (xdec_is_overflow(sign, (int16_t)m.w) || xdec_mag_pack(&m, neg, x) != 0) {
        return 0;
    }
    return 1;
}

extern "C" int
xdec_from_char(xdec* x, const char* text, uint32_t len)
{
    return xdec_from_char_with_nls_low(x, text, len, '.', XDEC_PARSE_PLAIN);
}

extern "C" int
xdec_from_char_with_nls(xdec* x, const char* text, uint32_t len, uint8_t dec_char)
{
    return xdec_from_char_with_nls_low(x, text, len, dec_char, XDEC_PARSE_PLAIN);
}

// Checked mode reports a value too small to represent, where the plain parser returns zero.
extern "C" int
xdec_from_char_with_check(xdec* x, const char* text, uint32_t len)
{
    return xdec_from_char_with_nls_low(x, text, len, '.', XDEC_PARSE_CHECKED);
}

// Within the parser, direct mode differs from plain only in the mode handed to
// xdec_overflow_get_code.
extern "C" int
xdec_from_char_with_nls_direct(xdec* x, const char* text, uint32_t len, uint8_t dec_char)
{
    return xdec_from_char_with_nls_low(x, text, len, dec_char, XDEC_PARSE_DIRECT);
}

// Writes one digit, a point, the remaining digits and an exponent: 123.45 is held as 1, 23, 45
// with weight 1 and becomes "1.2345E2". bufsize is not consulted, so buf must have room for 48
// bytes.
extern "C" int
xdec_to_char(const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len)
{
    (void)bufsize;
    xdec_mag m;
    int neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    int n = 0;
    if (m.n == 0) {
        buf[n++] = '0';
    } else {
        // A damaged form may hold 21 digit bytes; the text shows at most 20, so it
        // never passes 47 characters.
        int nd = m.n > XDEC_MAX_NREC_LEN - 1 ? XDEC_MAX_NREC_LEN - 1 : m.n;
        if (neg) {
            buf[n++] = '-';
        }
        int d1 = m.d[0];
        bool point = false;
        // A first byte below 10 is the leading digit by itself. From 10 up its tens digit leads,
        // its units digit moves behind the point, and the exponent grows by one.
        if (d1 < 10) {
            buf[n++] = (char)('0' + d1);
        } else {
            buf[n++] = (char)('0' + d1 / 10);
            buf[n++] = '.';
            buf[n++] = (char)('0' + d1 % 10);
            point = true;
        }
        for (int i = 1; i < nd; i++) {
            if (!point) {
                buf[n++] = '.';
                point = true;
            }
            int v = m.d[i];
            buf[n++] = (char)('0' + v / 10);
            // Drops the units digit of the last pair when it is zero: bytes 1, 20 give "1.2", not
            // "1.20".
            if (i < nd - 1 || v % 10 != 0) {
                buf[n++] = (char)('0' + v % 10);
            }
        }
        // The exponent is left out exactly when it would be 0, that is for weight 0 with a first
        // byte below 10.
        if (m.w != 0 || d1 >= 10) {
            n += snprintf(buf + n, 8, "E%d", 2 * m.w + (d1 >= 10 ? 1 : 0));
        }
    }
    buf[n] = 0;
    if (out_len) {
        *out_len = (uint32_t)n;
    }
    return 0;
}

// An estimate from the stored digit counts, without writing the text. It includes the decimal
// character even for integers, so 123 yields 4. to_char2 allows for that when it works out the
// integer part.
extern "C" int
xdec_to_char_len(const xdec_info* info, const xdec* x)
{
    if (x->value[0] == XDEC_SIGN_ZERO) {
        return 1;
    }
    int neg = x->value[0] < XDEC_SIGN_ZERO;
    int need = x->ndigits + 1 + neg;
    // Equal counts mean no integer digits, so a leading zero may be added: -0.5 needs 1 digit,
    // point, sign and zero, 4 in all.
    if (x->ndigits == x->rscale && info->pure_with_zero == 1) {
        need++;
    }
    return need;
}

namespace {

// Plain text of x into out (kTextMax bytes): the length, the characters after the
// decimal character and whether one was written.
int
plain_text(const xdec_info* info, const xdec* x, char* out, int* fraclen, bool* point)
{
    xdec_mag m;
    int neg = xdec_mag_unpack(x, &m);
    xdec_mag_normalise(&m);
    if (m.n > XDEC_MAX_NREC_LEN) {
        m.n = XDEC_MAX_NREC_LEN;
    }
    const char c = (char)info->dec_char;
    int n = 0;
    int frac_start = 0;
    *point = false;
    if (m.n == 0) {
        out[n++] = '0';
    } else if (m.w < 0) {
        if (neg) {
            out[n++] = '-';
        }
        if (info->pure_with_zero == 1) {
            out[n++] = '0';
        }
        out[n++] = c;
        *point = true;
        frac_start = n;
        // Weight -1 is the first pair after the point, and each step below it adds two zeros: byte
        // 12 with weight -3 is written as 0.000012.
        for (int i = m.w; i < -1; i++) {
            out[n++] = '0';
            out[n++] = '0';
        }
        for (int i = 0; i < m.n; i++) {
            int v = m.d[i];
            out[n++] = (char)('0' + v / 10);
            if (i < m.n - 1 || v % 10 != 0) {
                out[n++] = (char)('0' + v % 10);
            }
        }
    } else {
        if (neg) {
            out[n++] = '-';
        }
        for (int i = 0; i <= m.w; i++) {
            // Pairs between the last stored byte and the units are zeros: 1200 is the single byte
            // 12 with weight 1, written as "12" and "00".
            int v = i < m.n ? m.d[i] : 0;
            // Suppresses the tens digit only in the first pair; later pairs need both digits.
            if (i > 0 || v >= 10) {
                out[n++] = (char)('0' + v / 10);
            }
            out[n++] = (char)('0' + v % 10);
        }
        if (m.n > m.w + 1) {
            out[n++] = c;
            *point = true;
            frac_start = n;
            for (int i = m.w + 1; i < m.n; i++) {
                int v = m.d[i];
                out[n++] = (char)('0' + v / 10);
                if (i < m.n - 1 || v % 10 != 0) {
                    out[n++] = (char)('0' + v % 10);
                }
            }
        }
    }
    // Gives integers and zero a trailing decimal character on request, with a fraction length of
    // 0.
    if (!*point && info->end_with_point == 1) {
        out[n++] = c;
        *point = true;
        frac_start = n;
    }
    *fraclen = *point ? n - frac_start : 0;
    out[n] = 0;
    return n;
}

int
to_char2(const xdec_info* info, const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len,
         uint32_t* out_fraclen, bool* point)
{
    // Rounding works on a copy, so the caller's x keeps its full precision.
    xdec v = *x;
    int need = xdec_to_char_len(info, x);
    if ((uint32_t)need > bufsize) {
        // Characters needed without the decimal character and fraction. If these alone exceed the
        // buffer, rounding cannot help.
        int ilen = need - x->rscale - 1;
        if (ilen < 0 || (uint32_t)ilen > bufsize) {
            return XDEC_ERR_CAST_STR;
        }
        // The 1 is the decimal character; when the integer part fills the buffer there is no room
        // for it, so the scale is 0. 123.456 needs 7; with bufsize 6, ilen is 3 and s2 is 2,
        // giving "123.46".
        int s2 = (uint32_t)ilen == bufsize ? 0 : (int)bufsize - ilen - 1;
        // The length check below, not a precision, decides whether a carry into a
        // new integer digit still fits: such a text is refused with -6111.
        int rc = xdec_round(x, 0, s2, &v);
        if (rc != 0) {
            return rc;
        }
    }
    // The text is built here first, so buf stays untouched when the final length check refuses it.
    char text[kTextMax];
    int frac = 0;
    int n = plain_text(info, &v, text, &frac, point);
    // A rounding carry may add an integer digit ('9.99' in 3 characters is '10.0'):
    // the text must still fit.
    if ((uint32_t)n > bufsize) {
        return XDEC_ERR_CAST_STR;
    }
    // Copies the terminator too. bufsize counts only characters, so buf must hold bufsize + 1
    // bytes.
    memcpy(buf, text, (size_t)n + 1);
    if (out_len) {
        *out_len = (uint32_t)n;
    }
    if (out_fraclen) {
        *out_fraclen = (uint32_t)frac;
    }
    return 0;
}

}  // namespace

extern "C" int
xdec_to_char2_low(const xdec_info* info, const xdec* x, char* buf, uint32_t bufsize,
                  uint32_t* out_len, uint32_t* out_fraclen)
{
    bool point = false;
    return to_char2(info, x, buf, bufsize, out_len, out_fraclen, &point);
}

// Decides whether a pure fraction is written as "0.5" (1) or ".5" (0). The zero is kept unless one
// of the three mode and flag pairs matches.
extern "C" uint32_t
xdec_info_calc_pure_with_zero(xqenv* env, const xdec_info* info)
{
    if (info->compatible_mode == 2 && info->flag == 2) {
        return 0;
    }
    // The session format is asked for only in this mode and flag. Without the parameter hook it
    // reads as -1, which keeps the zero.
    if (info->compatible_mode == 2 && info->flag == 3 && xdec_env_dec_cast_format(env) == 1) {
        return 0;
    }
    if (info->compatible_mode == 7 && info->flag == 2) {
        return 0;
    }
    return 1;
}

extern "C" uint32_t
xdec_info_set_with_flag(xqenv* env, xdec_info* info, uint8_t dec_char, int flag)
{
    // Mode and flag must be stored before the pure_with_zero call below, which reads both from
    // info.
    info->compatible_mode = xdec_env_compatible_mode(env);
    info->flag = flag;
    info->dec_char = dec_char;
    info->end_with_point = 0;
    info->pure_with_zero = xdec_info_calc_pure_with_zero(env, info);
    return info->pure_with_zero;
}

extern "C" int
xdec_to_char_pure_decimal_without_zero(const xdec* x, const xdec_info* info)
{
    (void)x;
    return info->pure_with_zero != 1 ? 1 : 0;
}

extern "C" int
xdec_to_char2(const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len)
{
    return xdec_to_char2_with_nls(x, buf, bufsize, '.', out_len);
}

extern "C" int
xdec_to_char2_with_nls(const xdec* x, char* buf, uint32_t bufsize, uint8_t dec_char,
                       uint32_t* out_len)
{
    xdec_info info;
    // No rule in xdec_info_calc_pure_with_zero matches flag 1, so this text keeps the zero before
    // the point in any mode.
    xdec_info_set_with_flag(NULL, &info, dec_char, 1);
    return xdec_to_char2_low(&info, x, buf, bufsize, out_len, NULL);
}

extern "C" int
xdec_to_char3(const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len)
{
    xdec_info info;
    xdec_info_set_with_flag(NULL, &info, '.', 1);
    // Must follow xdec_info_set_with_flag, which clears the field.
    info.end_with_point = 1;
    return xdec_to_char2_low(&info, x, buf, bufsize, out_len, NULL);
}

// Brings x to the declared precision and scale, writes it, then pads the fraction with zeros up to
// scale as far as the buffer allows. 1.5 with scale 3 becomes "1.500", or "1.50" when bufsize is
// 4; the shortened padding is not an error. Like to_char2, it needs a byte beyond bufsize for the
// terminator.
extern "C" int
xdec_to_char_with_zero_info(xqenv* env, const xdec_info* info, const xdec* x, char* buf,
                            uint32_t bufsize, uint16_t prec, uint16_t scale, uint32_t* out_len)
{
    if ((prec == 0 && scale == 0) || scale == XDEC_FLOAT_SCALE) {
        return xdec_to_char2_low(info, x, buf, bufsize, out_len, NULL);
    }
    xdec v = *x;
    int err = 0;
    // A negative err ends the call; a false result without one means the value has to be rounded
    // to the declared form.
    if (!xdec_check_format(env, &v, prec, scale, &err)) {
        if (err < 0) {
            xdec_env_push(env, err, __func__);
            return err;
        }
        int rc = xdec_round(&v, prec, scale, &v);
        if (rc != 0) {
            xdec_env_push(env, rc, __func__);
            return rc;
        }
    }
    // Zero is written as a bare "0" and gets no padding, whatever the scale.
    if (v.value[0] == XDEC_SIGN_ZERO) {
        if (bufsize < 1) {
            return XDEC_ERR_CAST_STR;
        }
        buf[0] = '0';
        buf[1] = 0;
        if (out_len) {
            *out_len = 1;
        }
        return 0;
    }
    uint32_t len = 0;
    uint32_t frac = 0;
    bool point = false;
    int rc = to_char2(info, &v, buf, bufsize, &len, &frac, &point);
    if (rc != 0) {
        return rc;
    }
    if (scale > 0) {
        // Adds a decimal character to an integer only if at least one zero fits behind it: 12 with
        // scale 2 and bufsize 3 stays "12" and does not become "12.". to_char2 guarantees len <=
        // bufsize, so the unsigned difference cannot wrap.
        if (!point && bufsize - len >= 2) {
            buf[len++] = (char)info->dec_char;
            point = true;
        }
        while (point && frac < scale && len < bufsize) {
            buf[len++] = '0';
            frac++;
        }
        buf[len] = 0;
    }
    if (out_len) {
        *out_len = len;
    }
    return 0;
}

extern "C" int
xdec_to_char_with_zero(xqenv* env, const xdec* x, char* buf, uint32_t bufsize, uint16_t prec,
                       uint16_t scale, uint8_t dec_char, uint32_t* out_len)
{
    xdec_info info;
    xdec_info_set_with_flag(env, &info, dec_char, 1);
    return xdec_to_char_with_zero_info(env, &info, x, buf, bufsize, prec, scale, out_len);
}

// Differs from xdec_to_char_with_zero only in flag 3, which in compatible mode 2 lets
// DEC_CAST_FORMAT drop the zero before the point.
extern "C" int
xdec_to_char_with_zero_for_cast(xqenv* env, const xdec* x, char* buf, uint32_t bufsize,
                                uint16_t prec, uint16_t scale, uint8_t dec_char, uint32_t* out_len)
{
    xdec_info info;
    xdec_info_set_with_flag(env, &info, dec_char, 3);
    return xdec_to_char_with_zero_info(env, &info, x, buf, bufsize, prec, scale, out_len);
}
