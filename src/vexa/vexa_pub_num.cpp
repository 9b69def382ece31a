// Text forms of C numbers and binary values: the NUMERIC structure both ways, the
// three text modes of doubles and floats, hexadecimal text both ways.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "xq/nbin.h"
#include "vexa_pub_int.h"
#include "xq/xdec.h"

namespace {

using u128 = unsigned __int128;

// Magnitude bytes read for precision p: the fewest that hold 10^p - 1.
struct NumBytes {
    // Indexed by precision 1 to 38: 2 digits (99) take 1 byte, 3 digits (999) take 2, 38 digits
    // take 16. Entry 0 stays 0, so a precision of 0 has to be replaced before the lookup.
    uint8_t n[39];
    constexpr NumBytes() : n{}
    {
        // 10^38 is still below 2^128, so the product cannot wrap while p stops at 38.
        u128 v = 1;
        for (int p = 1; p <= 38; p++) {
            v *= 10;
            u128 m = v - 1;
            uint8_t b = 0;
            while (m != 0) {
                m >>= 8;
                b++;
            }
            n[p] = b;
        }
    }
};
constexpr NumBytes kNumBytes;

// The two upper-case digits of every byte, as the hexadecimal writer gives them.
struct HexPairs {
    // Pairs carry no NUL; the writer copies exactly two characters and ends the text itself.
    char p[256][2];
    constexpr HexPairs() : p{}
    {
        const char* d = "0123456789ABCDEF";
        for (int i = 0; i < 256; i++) {
            p[i][0] = d[i >> 4];
            p[i][1] = d[i & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

// Code 7 is the bell character. Vertical tab and form feed do not count as blank.
bool
is_blank(char c)
{
    return c == 7 || c == '\t' || c == '\r' || c == '\n' || c == ' ';
}

// Decimal digits of v, most significant first, "0" for zero; returns the count.
// The value is cut into 19-digit pieces so the digit loop runs on 64-bit words.
int
u128_digits(u128 v, char* out)
{
    // 10^19 is the largest power of ten that fits 64 bits. A 128-bit value has at most 39 digits,
    // so three pieces (19 + 19 + 1) are enough.
    constexpr uint64_t kPiece = 10000000000000000000ull;
    uint64_t pieces[3];
    int np = 0;
    // Pieces come out lowest first. The body runs once even for zero, which yields the single
    // digit "0". For 10^19 + 5 the pieces are 5 and 1, and the 5 must be padded to 19 digits when
    // written after the 1.
    do {
        pieces[np++] = static_cast<uint64_t>(v % kPiece);
        v /= kPiece;
    } while (v != 0);
    int n = 0;
    for (int k = np - 1; k >= 0; k--) {
        char tmp[20];
        int m = 0;
        uint64_t w = pieces[k];
        do {
            tmp[m++] = static_cast<char>('0' + static_cast<int>(w % 10));
            w /= 10;
        } while (w != 0);
        // Inner pieces keep their leading zeros.
        while (k != np - 1 && m < 19) {
            tmp[m++] = '0';
        }
        while (m > 0) {
            out[n++] = tmp[--m];
        }
    }
    return n;
}

// Cuts silently and returns the characters placed, NUL not counted, so a caller cannot tell a cut
// text from a whole one by the result. Without a usable buffer it writes nothing and returns 0.
int32_t
copy_out(const char* text, int32_t n, char* buf, int32_t buf_len)
{
    if (buf == nullptr || buf_len <= 0) {
        return 0;
    }
    if (n > buf_len - 1) {
        n = buf_len - 1;
    }
    memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
    return n;
}

// "%.15E" / "%.7E" with the mantissa's trailing zeros removed; a zero exponent is
// dropped with a point left last, otherwise a bare point keeps one zero.
int
clean_exp_form(char* t)
{
    // Examples: "1.500000000000000E+00" becomes "1.5", "1.000000000000000E+00" becomes "1", and
    // "2.000000000000000E+10" becomes "2.0E+10".
    char* e = strchr(t, 'E');
    if (e == nullptr) {
        return static_cast<int>(strlen(t));
    }
    // The exponent is set aside first because it is written back further left in the same buffer,
    // where source and target could overlap.
    char exp[16];
    snprintf(exp, sizeof(exp), "%s", e);
    char* m_end = e;
    while (m_end > t && m_end[-1] == '0') {
        m_end--;
    }
    bool zero_exp = true;
    // Skips the 'E' and the exponent's sign; only the digits decide whether the exponent is zero.
    for (const char* p = exp + 2; *p != '\0'; p++) {
        if (*p != '0') {
            zero_exp = false;
        }
    }
    if (zero_exp) {
        if (m_end > t && m_end[-1] == '.') {
            m_end--;
        }
        *m_end = '\0';
    } else {
        if (m_end > t && m_end[-1] == '.') {
            *m_end++ = '0';
        }
        strcpy(m_end, exp);
    }
    return static_cast<int>(strlen(t));
}

// Shared body of the double and float entry points. The text is built in a local buffer and copied
// out at the end, so a short caller buffer affects only copy_out. NaN and infinities are handled
// first and read the same in each mode.
template <typename F>
int32_t
real_to_char(bool is_double, int32_t mode, char* buf, int32_t buf_len, char dec_char, F v)
{
    char t[64];
    int n;
    if (isnan(v)) {
        return copy_out("Nan", 3, buf, buf_len);
    }
    if (isinf(v)) {
        return v > 0 ? copy_out("Inf", 3, buf, buf_len) : copy_out("-Inf", 4, buf, buf_len);
    }
    if (mode == 0 || mode == 1) {
        if (mode == 0) {
            n = snprintf(t, sizeof(t), "%g", static_cast<double>(v));
            if (n > 0 && t[n - 1] == '.') {
                t[--n] = '\0';
            }
            int lead = 0;
            while (t[lead] == ' ') {
                lead++;
            }
            if (lead > 0) {
                memmove(t, t + lead, static_cast<size_t>(n - lead + 1));
                n -= lead;
            }
        } else {
            // One digit before the point plus 15 or 7 after it gives 16 significant digits for a
            // double and 8 for a float.
            snprintf(t, sizeof(t), is_double ? "%.15E" : "%.7E", static_cast<double>(v));
            n = clean_exp_form(t);
        }
        // Must follow clean_exp_form, which looks for '.' to decide what happens to a bare point.
        // The shortest forms below take dec_char directly and need no replacement.
        if (dec_char != '.') {
            for (int i = 0; i < n; i++) {
                if (t[i] == '.') {
                    t[i] = dec_char;
                }
            }
        }
    } else if (is_double) {
        n = xq_double_to_shortest_decimal_buf(static_cast<uint8_t>(dec_char), t,
                                              static_cast<double>(v));
    } else {
        n = xq_float_to_shortest_decimal_buf(static_cast<uint8_t>(dec_char), t,
                                             static_cast<float>(v));
    }
    return copy_out(t, n, buf, buf_len);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- NUMERIC

int32_t
vexa_numeric_to_string(vexa_numeric_struct* num, char* buf)
{
    if (num->precision > 38) {
        return VEXA_CODE_PRECISION;
    }
    if (num->precision == 0) {
        num->precision = 38;
    }
    if (num->scale > static_cast<int32_t>(num->precision)) {
        return VEXA_CODE_SCALE;
    }
    // The magnitude is stored least significant byte first, hence the walk down from the top. Only
    // the bytes the precision calls for are read: at precision 2 that is val[0] alone, so stored
    // bytes 2C 01 (300) would print as 44. vexa_string_to_numeric refuses values that would be cut
    // this way.
    u128 mag = 0;
    for (int i = kNumBytes.n[num->precision] - 1; i >= 0; i--) {
        mag = (mag << 8) | num->val[i];
    }
    // Holds the 39 digits of the largest 128-bit value; u128_digits adds no NUL.
    char digits[40];
    int nd = u128_digits(mag, digits);
    char* out = buf;
    if (num->sign == 0) {
        *out++ = '-';
    }
    int scale = num->scale;
    if (scale > 0) {
        // At least one integer digit: pad the magnitude to scale + 1 digits.
        int pad = nd <= scale ? scale + 1 - nd : 0;
        // Magnitude 12345 at scale 2 has pad 0 and 3 integer digits: "123.45". Magnitude 5 at
        // scale 3 has pad 3 and 1 integer digit: "0.005". A negative src below stands for a
        // padding zero.
        int int_len = nd + pad - scale;
        for (int i = 0; i < int_len; i++) {
            int src = i - pad;
            *out++ = src < 0 ? '0' : digits[src];
        }
        *out++ = '.';
        for (int i = int_len; i < nd + pad; i++) {
            int src = i - pad;
            *out++ = src < 0 ? '0' : digits[src];
        }
    } else {
        memcpy(out, digits, static_cast<size_t>(nd));
        out += nd;
        // A negative scale stands for trailing zeros of the value; zero stays "0".
        if (scale < 0 && mag != 0) {
            // Magnitude 12 at scale -3 prints "12000".
            memset(out, '0', static_cast<size_t>(-scale));
            out += -scale;
        }
    }
    *out = '\0';
    return VEXA_CODE_SUCCESS;
}

// Sign and value are gathered in locals and stored only after the last check, which is what keeps
// the structure's magnitude and sign intact on failure. The precision written back for 0 stays
// even when a later check fails.
int32_t
vexa_string_to_numeric(const char* text, int32_t len, vexa_numeric_struct* num)
{
    if (text == nullptr) {
        return VEXA_CODE_GENERAL;
    }
    int64_t n = len == VSQL_NTS ? static_cast<int64_t>(strlen(text)) : len;
    if (n <= 0) {
        return VEXA_CODE_GENERAL;
    }
    if (num->precision > 53) {
        return VEXA_CODE_GENERAL;
    }
    if (num->precision == 0) {
        num->precision = 53;
    }
    int scale = num->scale;
    if (scale > static_cast<int32_t>(num->precision) || scale < 0) {
        return VEXA_CODE_GENERAL;
    }
    int64_t b = 0, e = n;
    while (b < e && is_blank(text[b])) {
        b++;
    }
    while (e > b && is_blank(text[e - 1])) {
        e--;
    }
    if (b == e) {
        return VEXA_CODE_GENERAL;
    }
    uint8_t sign = 1;
    // Digits or the point must follow the sign directly; a blank after it fails the digit check.
    if (text[b] == '+' || text[b] == '-') {
        sign = text[b] == '-' ? 0 : 1;
        b++;
    }
    // Significant integer digits and kept fraction digits, in the 56-digit area.
    char area[56];
    // Integer and fraction digits lie next to each other in the area, with the point implied at
    // n_int. The counters go on past the area's end without storing, and too_long remembers that
    // digits were lost.
    int n_int = 0, n_frac = 0;
    bool any_digit = false, too_long = false;
    int64_t i = b;
    for (; i < e && text[i] != '.'; i++) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return VEXA_CODE_GENERAL;
        }
        any_digit = true;
        // Leading zeros use up no precision, yet they count as digits seen, so "000" is accepted
        // as zero.
        if (n_int == 0 && c == '0') {
            continue;
        }
        if (n_int < 56) {
            area[n_int] = c;
        } else {
            too_long = true;
        }
        n_int++;
    }
    if (i < e) {
        i++;
        if (scale == 0) {
            // Lets ".5" at scale 0 pass as a number with value 0.
            any_digit = any_digit || (i < e && text[i] >= '0' && text[i] <= '9');
        } else {
            for (; i < e; i++) {
                char c = text[i];
                if (c < '0' || c > '9') {
                    return VEXA_CODE_GENERAL;
                }
                any_digit = true;
                // Digits past the scale are still checked but not kept, and nothing is rounded:
                // "1.239" at scale 2 gives 123.
                if (n_frac < scale) {
                    if (n_int + n_frac < 56) {
                        area[n_int + n_frac] = c;
                    } else {
                        too_long = true;
                    }
                    n_frac++;
                }
            }
        }
    }
    // Rejects texts without a digit, such as "." or "+". The precision is compared before the
    // scale's zeros are added.
    if (!any_digit || n_int + n_frac > static_cast<int32_t>(num->precision)) {
        return VEXA_CODE_GENERAL;
    }
    int total = n_int + scale;
    if (too_long || total > 56) {
        return VEXA_CODE_GENERAL;
    }
    // Brings the digits up to the scale: "1.5" at scale 3 has "15" in the area and becomes 1500.
    for (int k = n_int + n_frac; k < total; k++) {
        area[k] = '0';
    }
    const u128 max = ~static_cast<u128>(0);
    u128 v = 0;
    for (int k = 0; k < total; k++) {
        unsigned d = static_cast<unsigned>(area[k] - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap without notice: v * 10 +
        // d fits exactly when v is at most (max - d) / 10.
        if (v > (max - d) / 10) {
            return VEXA_CODE_GENERAL;
        }
        v = v * 10 + d;
    }
    // The scale's zeros may carry the value past the bytes that printing reads
    // for this precision; such a value would come back cut, so it is refused.
    int n_bytes = num->precision <= 38 ? kNumBytes.n[num->precision] : VSQL_MAX_NUMERIC_LEN;
    // At precision 2 and scale 2, "1.5" becomes 150 and fits the one byte, while "9.5" becomes 950
    // and is refused. The length test comes first because shifting by the full width of the type
    // is undefined.
    if (n_bytes < VSQL_MAX_NUMERIC_LEN && (v >> (8 * n_bytes)) != 0) {
        return VEXA_CODE_GENERAL;
    }
    // Least significant byte first, the order vexa_numeric_to_string reads; bytes above the value
    // are set to zero.
    for (int k = 0; k < VSQL_MAX_NUMERIC_LEN; k++) {
        num->val[k] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    }
    num->sign = sign;
    return VEXA_CODE_SUCCESS;
}

// ---------------------------------------------------------------- reals

int32_t
vexa_double_to_char(int32_t mode, char* buf, int32_t buf_len, char dec_char, double v)
{
    return real_to_char(true, mode, buf, buf_len, dec_char, v);
}

int32_t
vexa_float_to_char(int32_t mode, char* buf, int32_t buf_len, char dec_char, float v)
{
    return real_to_char(false, mode, buf, buf_len, dec_char, v);
}

int32_t
vexa_is_char_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Looks for a digit 1 to 9 after the first point: "12.050" gives 1, "12.00" and "12" give 0. It
// does not check that the text is a number.
int32_t
vexa_has_dec_fraction(const char* text, int32_t len)
{
    if (text == nullptr) {
        return 0;
    }
    int64_t n = len == VSQL_NTS ? static_cast<int64_t>(strlen(text)) : len;
    int64_t i = 0;
    while (i < n && text[i] != '.') {
        i++;
    }
    for (i++; i < n; i++) {
        if (text[i] >= '1' && text[i] <= '9') {
            return 1;
        }
    }
    return 0;
}

// Accepts plain digits only; a sign, point or blank gives 0, as does an empty text.
int32_t
vexa_is_valid_num_str(const char* text, int32_t len)
{
    if (text == nullptr) {
        return 0;
    }
    int64_t n = len == VSQL_NTS ? static_cast<int64_t>(strlen(text)) : len;
    if (n <= 0) {
        return 0;
    }
    for (int64_t i = 0; i < n; i++) {
        if (!vexa_is_char_digit(text[i])) {
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- binary

int32_t
vexa_binary_to_char(const uint8_t* bytes, int64_t len, char* buf, int64_t buf_size,
                    int32_t terminate, int64_t* out_len)
{
    *out_len = 0;
    if (bytes == nullptr) {
        len = 0;
    } else if (len == VSQL_NTS) {
        // Data that may contain zero bytes needs an explicit length, because this form stops at
        // the first one.
        len = static_cast<int64_t>(strlen(reinterpret_cast<const char*>(bytes)));
    } else if (len < 0) {
        return VEXA_CODE_GENERAL;
    }
    if (buf == nullptr || buf_size <= 0) {
        // A terminated result needs room for its NUL even when there are no bytes, so an empty
        // value is also reported as cut here.
        return len > 0 || terminate ? VEXA_CODE_STR_TRUNC : VEXA_CODE_SUCCESS;
    }
    // Counts whole bytes, so a pair is never split. A buffer of 6 takes 2 bytes with the NUL and 3
    // without it.
    int64_t room = terminate ? (buf_size - 1) / 2 : buf_size / 2;
    int64_t n = len < room ? len : room;
    for (int64_t i = 0; i < n; i++) {
        memcpy(buf + 2 * i, kHexPairs.p[bytes[i]], 2);
    }
    if (terminate) {
        buf[2 * n] = '\0';
    }
    *out_len = 2 * n;
    return n < len ? VEXA_CODE_STR_TRUNC : VEXA_CODE_SUCCESS;
}

int32_t
vexa_char_to_binary(const char* text, int64_t len, uint8_t* buf, int64_t buf_size,
                    int64_t* out_count)
{
    *out_count = 0;
    if (text == nullptr) {
        len = 0;
    } else if (len == VSQL_NTS) {
        len = static_cast<int64_t>(strlen(text));
    } else if (len < 0) {
        return VEXA_CODE_GENERAL;
    }
    int64_t b = 0;
    // A lone "0x" is valid and converts to zero bytes.
    if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        b = 2;
    }
    int64_t digits = len - b;
    // All digits are checked before anything is stored, so a bad one leaves the buffer untouched
    // and is reported even if it lies beyond what would fit.
    for (int64_t i = b; i < len; i++) {
        if (convert_hex(text[i]) < 0) {
            return VEXA_CODE_ILLEGAL_CHAR;
        }
    }
    int64_t want = (digits + 1) / 2;
    if (buf == nullptr || buf_size <= 0) {
        // Nothing fits: what was due is reported as cut, never as converted.
        return want > 0 ? VEXA_CODE_STR_TRUNC : VEXA_CODE_SUCCESS;
    }
    int64_t n = want < buf_size ? want : buf_size;
    // An odd count reads as if a '0' stood first.
    int64_t pos = b - (digits & 1);
    for (int64_t k = 0; k < n; k++, pos += 2) {
        int hi = pos < b ? 0 : convert_hex(text[pos]);
        int lo = convert_hex(text[pos + 1]);
        buf[k] = static_cast<uint8_t>((hi << 4) | lo);
    }
    *out_count = n;
    return n < want ? VEXA_CODE_STR_TRUNC : VEXA_CODE_SUCCESS;
}

}  // extern "C"
