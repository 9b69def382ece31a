/*
 * Text helpers for comparing, copying, trimming and converting strings without regard to locale.
 * Case folding covers ASCII letters only, and the comparison loops share one lookup table built at
 * compile time. Many of the functions accept a null input and treat it as empty or return null,
 * but output buffers are the caller's and must be large enough, since few functions are told their
 * size. Lengths count bytes and leave out the terminator.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "xq/utl.h"

namespace {

constexpr int
lower_ascii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

/* ASCII lower-case of every byte value; a load instead of two compares per byte in
 * the comparison loops. */
struct LowerTable {
    unsigned char map[256];
    constexpr LowerTable() : map()
    {
        for (int c = 0; c < 256; c++) {
            map[c] = (unsigned char)lower_ascii(c);
        }
    }
};
constexpr LowerTable kLower;

inline bool
is_alpha_ascii(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool
is_digit_ascii(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

uint32_t
xq_strlen(const char* text)
{
    return text == nullptr ? 0 : (uint32_t)strlen(text);
}

int
xq_stricmp(const char* left, const char* right)
{
    // Null sorts before any string, the empty one included, and two nulls are equal.
    if (left == nullptr || right == nullptr) {
        return (left == nullptr ? 0 : 1) - (right == nullptr ? 0 : 1);
    }
    const unsigned char* a = (const unsigned char*)left;
    const unsigned char* b = (const unsigned char*)right;
    for (;;) {
        int ca = kLower.map[*a++];
        int cb = kLower.map[*b++];
        // Only the zero byte folds to zero, so ca == 0 with equal bytes means both texts ended
        // together and the difference is 0.
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

int
xq_strnicmp(const char* left, const char* right, size_t n)
{
    // Tested before the null check, so comparing zero bytes gives equal even when one side is
    // null.
    if (n == 0) {
        return 0;
    }
    if (left == nullptr || right == nullptr) {
        return (left == nullptr ? 0 : 1) - (right == nullptr ? 0 : 1);
    }
    const unsigned char* a = (const unsigned char*)left;
    const unsigned char* b = (const unsigned char*)right;
    for (size_t i = 0; i < n; i++) {
        int ca = kLower.map[a[i]];
        int cb = kLower.map[b[i]];
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
    return 0;
}

int
xq_strncmp_ncs(xqenv* env, const char* left, const char* right, size_t n)
{
    (void)env;
    return xq_strnicmp(left, right, n);
}

// Unlike the standard strncpy, this always terminates the result, so dest needs n + 1 bytes. A
// null source gives an empty string.
char*
xq_strncpy(char* dest, const char* source, size_t n)
{
    size_t i = 0;
    if (source != nullptr) {
        for (; i < n && source[i] != '\0'; i++) {
            dest[i] = source[i];
        }
    }
    // Clears the whole rest, not just one byte: "ab" with n = 5 leaves i at 2 and zeroes the 4
    // bytes dest[2] to dest[5].
    memset(dest + i, 0, n - i + 1);
    return dest;
}

char*
xq_stristr(const char* text, const char* part)
{
    if (text == nullptr || part == nullptr) {
        return nullptr;
    }
    size_t plen = strlen(part);
    // An empty part matches at the start of text, even when text is empty too.
    if (plen == 0) {
        return (char*)text;
    }
    int first = lower_ascii((unsigned char)part[0]);
    for (const char* p = text; *p != '\0'; p++) {
        // The first byte is compared here to spare a call at most positions. Near the end of text
        // xq_strnicmp stops at the terminator, which differs from the byte in part, so nothing
        // past it is read.
        if (lower_ascii((unsigned char)*p) == first && xq_strnicmp(p, part, plen) == 0) {
            return (char*)p;
        }
    }
    return nullptr;
}

char*
xq_strupr(char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    for (char* p = text; *p != '\0'; p++) {
        if (*p >= 'a' && *p <= 'z') {
            *p = (char)(*p - ('a' - 'A'));
        }
    }
    return text;
}

int
xqupper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int
xqlower(int c)
{
    return lower_ascii(c);
}

int
xq_snprintf(char* buf, size_t size, const char* fmt, ...)
{
    if (buf == nullptr || size == 0) {
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the full text would have had. Callers get the count really
    // stored instead: 10 characters into a size of 4 return 3.
    if ((size_t)n >= size) {
        return (int)(size - 1);
    }
    return n;
}

int
utl_is_space(int c)
{
    return c == ' ' || c == '\t';
}

char*
utl_trim_space_left(const char* text, uint32_t length)
{
    if (text == nullptr) {
        return nullptr;
    }
    uint32_t i = 0;
    // Stops at the terminator as well as at length, so length may exceed the real text. The result
    // points into text, which is not changed.
    while (i < length && text[i] != '\0' && utl_is_space((unsigned char)text[i])) {
        i++;
    }
    return (char*)text + i;
}

uint32_t
utl_trim_space_right(char* first, char* last)
{
    if (first == nullptr || last == nullptr) {
        return 0;
    }
    // last is the final character itself, not one past it. When nothing is trimmed the terminator
    // goes to last + 1, so that byte must be writable.
    ptrdiff_t n = last - first + 1;
    while (n > 0 && utl_is_space((unsigned char)first[n - 1])) {
        n--;
    }
    if (n < 0) {
        n = 0;
    }
    first[n] = '\0';
    return (uint32_t)n;
}

// Cuts spaces only, not tabs, from both ends. out needs room for length + 1 bytes in the worst
// case.
char*
utl_trunc_str_ex(const char* text, char* out, uint32_t length, uint32_t* out_length)
{
    uint32_t begin = 0;
    uint32_t end = text == nullptr ? 0 : length;
    while (begin < end && text[begin] == ' ') {
        begin++;
    }
    while (end > begin && text[end - 1] == ' ') {
        end--;
    }
    uint32_t n = end - begin;
    if (n > 0) {
        // memmove rather than memcpy, so out may overlap text, as when trimming in place.
        memmove(out, text + begin, n);
    }
    out[n] = '\0';
    if (out_length != nullptr) {
        *out_length = n;
    }
    return out;
}

// Doubles each occurrence of c, as needed for quoting: a"b with c = '"' becomes a""b and returns
// 4. out must hold twice the text length plus the terminator.
uint32_t
dup_chr(const char* text, char* out, char c)
{
    uint32_t n = 0;
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; p++) {
            out[n++] = *p;
            if (*p == c) {
                out[n++] = c;
            }
        }
    }
    out[n] = '\0';
    return n;
}

int
str_from_int(int32_t value, uint32_t size, char* buf, int32_t* length)
{
    // Eleven characters hold the longest result, -2147483648. They are filled from the right
    // because the digits come out lowest first.
    char digits[11];
    uint32_t n = 0;
    /* Work on the magnitude as unsigned so INT32_MIN needs no special case. */
    uint32_t mag = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    // A do loop, so that 0 still yields one digit.
    do {
        digits[sizeof(digits) - 1 - n] = (char)('0' + mag % 10);
        mag /= 10;
        n++;
    } while (mag != 0);
    if (value < 0) {
        digits[sizeof(digits) - 1 - n] = '-';
        n++;
    }
    if (size > 11) {
        size = 11;
    }
    // No terminator is written, so size counts characters alone: -12 needs a size of 3. On failure
    // buf and *length stay untouched.
    if (n > size) {
        return -6149;
    }
    memcpy(buf, digits + sizeof(digits) - n, n);
    if (length != nullptr) {
        *length = (int32_t)n;
    }
    return 0;
}

uint32_t
xq_mb_len(const char* text, int wide)
{
    if (text == nullptr) {
        return 0;
    }
    if (!wide) {
        return (uint32_t)strlen(text);
    }
    uint32_t n = 0;
    // Steps by two bytes, so only a zero pair at an even offset ends wide text; a single zero byte
    // within a character does not. The result is in bytes, not characters.
    while (text[n] != '\0' || text[n + 1] != '\0') {
        n += 2;
    }
    return n;
}

void
xq_mb_set_end(char* buf, uint32_t length, int wide)
{
    // length is in bytes. buf needs one byte beyond it, or two for wide text.
    buf[length] = '\0';
    if (wide) {
        buf[length + 1] = '\0';
    }
}

uint64_t
xq_calc_align(uint64_t value, uint64_t alignment)
{
    // Rounds up and holds only for an alignment that is a power of two: for 13 and 8, 20 with its
    // low three bits cleared gives 16.
    return (value + alignment - 1) & ~(alignment - 1);
}

int64_t
xq_atoi64_with_code(const char* text, int* code)
{
    // Stays in place when text is null or has no digit after the blanks and sign.
    int rc = -6128;
    uint64_t mag = 0;
    bool neg = false;
    const char* p = text;

    if (p != nullptr) {
        while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
            p++;
        }
        if (*p == '+' || *p == '-') {
            neg = *p == '-';
            p++;
        }
        if (is_digit_ascii(*p)) {
            /* The magnitude of INT64_MIN is one more than INT64_MAX. */
            const uint64_t limit = neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
            rc = 0;
            for (; is_digit_ascii(*p); p++) {
                uint32_t d = (uint32_t)(*p - '0');
                // Tests before multiplying, so mag never wraps. With mag at 922337203685477580 a
                // further 8 is refused for a positive number but accepted after a minus sign,
                // which makes INT64_MIN readable.
                if (mag > (limit - d) / 10) {
                    rc = -6102;
                    break;
                }
                mag = mag * 10 + d;
            }
            // Anything after the digits, even a blank, fails the conversion. An overflow has
            // already set its own code and keeps it.
            if (rc == 0 && *p != '\0') {
                rc = -6128;
            }
        }
    }
    if (code != nullptr) {
        *code = rc;
    }
    if (rc != 0) {
        return 0;
    }
    return neg ? (int64_t)(0 - mag) : (int64_t)mag;
}

int
utl_string_to_bool(int32_t mode, const char* text, uint32_t length, int32_t blank_count,
                   void* reserved)
{
    (void)blank_count;
    (void)reserved;
    uint32_t begin = 0;
    uint32_t end = text == nullptr ? 0 : length;
    while (begin < end && text[begin] == ' ') {
        begin++;
    }
    while (end > begin && text[end - 1] == ' ') {
        end--;
    }
    // Mode 4 has no unknown result: after leading zeros are dropped, a lone 1 gives 1 and
    // everything else 0, so "001" is 1 while "10" and "yes" are 0.
    if (mode == 4) {
        while (begin < end && text[begin] == '0') {
            begin++;
        }
        return (end - begin == 1 && text[begin] == '1') ? 1 : 0;
    }
    static const char* const kTrue[] = {"1", "y", "t", "on", "yes", "true"};
    static const char* const kFalse[] = {"0", "n", "f", "no", "off", "false"};
    uint32_t n = end - begin;
    for (const char* word : kTrue) {
        // Equal lengths are required first, so a prefix such as "ye" does not match. Null or blank
        // text has n = 0, matches no word and ends at 2, the value for unrecognised text.
        if (strlen(word) == n && xq_strnicmp(text + begin, word, n) == 0) {
            return 1;
        }
    }
    for (const char* word : kFalse) {
        if (strlen(word) == n && xq_strnicmp(text + begin, word, n) == 0) {
            return 0;
        }
    }
    return 2;
}

const char*
utl_bool_to_string(int32_t mode, int32_t value, int32_t* length)
{
    const char* text;
    // Only 1 counts as true here; any other value, 2 included, gives the false text. The result is
    // a string literal that the caller must not change or free.
    if (mode == 4) {
        text = value == 1 ? "1" : "0";
    } else {
        text = value == 1 ? "TRUE" : "FALSE";
    }
    if (length != nullptr) {
        *length = (int32_t)strlen(text);
    }
    return text;
}

int
utl_is_valid_db_or_ins_name(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    // A digit may appear later in the name but not first.
    if (!is_alpha_ascii(text[0]) && text[0] != '_' && text[0] != '$') {
        return 0;
    }
    for (const char* p = text + 1; *p != '\0'; p++) {
        if (!is_alpha_ascii(*p) && !is_digit_ascii(*p) && *p != '_' && *p != '$') {
            return 0;
        }
    }
    return 1;
}

int
utl_check_line_break(const char* text, uint32_t length)
{
    if (text == nullptr) {
        return 1;
    }
    // The result is 1 when no line feed is found and 0 when there is one. The search covers length
    // bytes and does not stop at a terminator.
    return memchr(text, '\n', length) == nullptr ? 1 : 0;
}

uint32_t
utl_get_chr_count(const char* text, uint32_t length, char c)
{
    uint32_t count = 0;
    if (text == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < length; i++) {
        if (text[i] == c) {
            count++;
        }
    }
    return count;
}
