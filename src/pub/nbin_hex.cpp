// Binary values as hexadecimal text and back.
#include <string.h>

#include "xq/nbin.h"

namespace {

const char k_upper[] = "0123456789ABCDEF";
const char k_lower[] = "0123456789abcdef";

// The return value counts the prefix and the digits but not the terminator, so dst needs 2 * len
// bytes, plus 2 with a prefix and 1 with a terminator. The single byte 0x3F with a prefix gives
// "0x3F" and returns 4.
uint32_t
to_hex(const uint8_t* bytes, uint32_t len, char* dst, int32_t with_prefix, int32_t terminate,
       const char* digits)
{
    uint32_t n = 0;
    if (with_prefix) {
        dst[n++] = '0';
        dst[n++] = 'x';
    }
    for (uint32_t i = 0; i < len; i++) {
        dst[n++] = digits[bytes[i] >> 4];
        dst[n++] = digits[bytes[i] & 0x0F];
    }
    if (terminate) {
        dst[n] = '\0';
    }
    return n;
}

// Converts digit pairs of text[0..n) (n even) into dst; 0 or -6147 at a bad digit.
int32_t
pairs(const char* text, uint32_t n, uint8_t* dst)
{
    // With n of 0 the loop never runs, so text may then be null.
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        int16_t hi = convert_hex(text[i]);
        int16_t lo = convert_hex(text[i + 1]);
        // A bad digit stops the conversion here, but the bytes of earlier pairs are already in
        // dst.
        if (hi < 0 || lo < 0) {
            return NBIN_ERR_BAD_HEX;
        }
        dst[i / 2] = (uint8_t)((hi << 4) | lo);
    }
    return 0;
}

}  // namespace

extern "C" {

void
convert_str(uint8_t b, char* out)
{
    out[0] = k_upper[b >> 4];
    out[1] = k_upper[b & 0x0F];
}

void
convert_str_lower(uint8_t b, char* out)
{
    out[0] = k_lower[b >> 4];
    out[1] = k_lower[b & 0x0F];
}

// Returns 0 to 15, or -1 for a character that is not a hex digit, the zero byte included.
int16_t
convert_hex(char c)
{
    if (c >= '0' && c <= '9') {
        return (int16_t)(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return (int16_t)(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return (int16_t)(c - 'A' + 10);
    }
    return -1;
}

uint32_t
nbin_to_char_low(const uint8_t* bytes, uint32_t len, char* dst, int32_t with_prefix,
                 int32_t terminate)
{
    return to_hex(bytes, len, dst, with_prefix, terminate, k_upper);
}

uint32_t
nbin_to_char_ex(const uint8_t* bytes, uint32_t len, char* dst, int32_t with_prefix)
{
    return to_hex(bytes, len, dst, with_prefix, 1, k_upper);
}

uint32_t
nbin_to_char(const uint8_t* bytes, uint32_t len, char* dst)
{
    return to_hex(bytes, len, dst, 1, 1, k_upper);
}

int32_t
nbin_to_char_without_ox(const uint8_t* bytes, uint32_t len, char* dst)
{
    // The length is dropped: callers get 0 here, not a character count as from the sibling
    // functions.
    to_hex(bytes, len, dst, 0, 1, k_upper);
    return 0;
}

uint32_t
nbin_to_char_ex_lower(const uint8_t* bytes, uint32_t len, char* dst, int32_t with_prefix,
                      int32_t terminate)
{
    return to_hex(bytes, len, dst, with_prefix, terminate, k_lower);
}

int32_t
nbin_from_char_low_with_len(const char* text, uint32_t len, uint8_t* dst, uint32_t* count)
{
    if (len == 0) {
        len = text == nullptr ? 0 : (uint32_t)strlen(text);
    }
    // An odd last digit is dropped without being checked: "ABC" gives the one byte AB and a count
    // of 1.
    int32_t rc = pairs(text, len & ~1u, dst);
    if (rc == 0) {
        *count = len / 2;
    }
    return rc;
}

int32_t
nbin_from_char_low(const char* text, uint8_t* dst, uint32_t* count)
{
    return nbin_from_char_low_with_len(text, 0, dst, count);
}

// Fills rec with a 4-byte count in the machine's byte order, followed by the bytes from offset 4.
// The count is written last, so a bad digit leaves it untouched although bytes after it may have
// changed.
int32_t
nbin_from_char_ex(const char* text, int32_t len, uint8_t* rec, int32_t skip_prefix)
{
    if (skip_prefix == 1) {
        text += 2;
        len -= 2;
    }
    uint32_t zero = 0;
    if (len == 0) {
        memcpy(rec, &zero, 4);
        return NBIN_EMPTY_STRING;
    }
    // The strict upper bound leaves room in work for the leading "0" of an odd count. A negative
    // len comes from skipping a prefix in text shorter than two characters.
    if (len < 0 || len >= NBIN_MAX_HEX_DIGITS) {
        return NBIN_ERR_TOO_LONG;
    }
    // The digits go through a working area so an odd count can take a leading "0".
    char work[NBIN_MAX_HEX_DIGITS];
    uint32_t n = 0;
    if (len % 2 != 0) {
        work[n++] = '0';
    }
    for (int32_t i = 0; i < len; i++) {
        if (text[i] == '\0') {
            // The zero byte is a bad digit: the conversion fails on it.
            work[n++] = '\0';
            break;
        }
        work[n++] = text[i];
    }
    // Stopping at a zero byte can leave n odd, and pairs would ignore that last character and
    // succeed. For "AB", a zero byte and "D", n is 3 here; the added zero makes a second pair,
    // which fails.
    if (n % 2 != 0) {
        work[n++] = '\0';
    }
    int32_t rc = pairs(work, n, rec + 4);
    if (rc != 0) {
        return rc;
    }
    uint32_t bytes = n / 2;
    memcpy(rec, &bytes, 4);
    return 0;
}

int32_t
nbin_from_char(const char* text, uint8_t* rec)
{
    return nbin_from_char_ex(text, (int32_t)strlen(text), rec, 1);
}

int32_t
nbin_from_char_ex2(const char* text, int32_t len, int32_t skip_prefix, uint8_t* dst,
                   uint32_t dst_size, uint32_t* count)
{
    *count = 0;
    if (skip_prefix == 1) {
        text += 2;
        len -= 2;
    }
    if (len < 0) {
        return NBIN_ERR_TOO_LONG;
    }
    if (len == 0) {
        return NBIN_EMPTY_STRING;
    }
    // Rounds up, as five digits need three bytes; the 64-bit sum cannot overflow at the largest
    // len.
    if (((uint64_t)len + 1) / 2 > dst_size) {
        return NBIN_ERR_TOO_LONG;
    }
    uint32_t n = (uint32_t)len;
    uint32_t out = 0;
    // An odd first digit becomes a byte of its own, so "ABC" gives 0A BC and a count of 2.
    if (n % 2 != 0) {
        int16_t v = convert_hex(text[0]);
        if (v < 0) {
            return NBIN_ERR_BAD_HEX;
        }
        dst[out++] = (uint8_t)v;
        text++;
        n--;
    }
    int32_t rc = pairs(text, n, dst + out);
    if (rc != 0) {
        return rc;
    }
    *count = out + n / 2;
    return 0;
}
}
