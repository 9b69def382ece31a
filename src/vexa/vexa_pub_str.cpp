// Small text tools of the converters: blank fills and trims, bounded copies that
// report a cut, character counts in multibyte code pages.
#include <string.h>

#include "vexa_handle.h"
#include "xq/ucvt.h"
#include "vexa_pub_int.h"

namespace {

// VSQL_NTS is measured with strlen, so such a text must be terminated; other negative lengths
// count as empty. Callers test the pointer for null first.
int64_t
text_len(const char* text, int64_t len)
{
    if (len == VSQL_NTS) {
        return static_cast<int64_t>(strlen(text));
    }
    return len < 0 ? 0 : len;
}

// Byte length of the character at pos of text[0..len), at least 1. The encoding
// rule may look at the byte after a lead byte, so the last byte is measured from
// a copy that ends there.
int64_t
char_len(int32_t enc, const char* text, int64_t len, int64_t pos)
{
    int32_t l;
    if (pos + 1 < len) {
        l = encoding_mblen(static_cast<pg_encoding>(enc), text, static_cast<uint64_t>(pos));
    } else {
        char last[2] = {text[pos], '\0'};
        l = encoding_mblen(static_cast<pg_encoding>(enc), last, 0);
    }
    // Raising the result to 1 keeps the loops that step by it moving forward.
    return l < 1 ? 1 : l;
}

}  // namespace

extern "C" {

// The range is half open: first 3 and end 8 blank the five bytes 3 to 7.
void
vexa_fill_space(char* buf, int64_t first, int64_t end)
{
    if (first < 0) {
        first = 0;
    }
    if (buf != nullptr && end > first) {
        memset(buf + first, ' ', static_cast<size_t>(end - first));
    }
}

int64_t
vexa_ltrim(char* text, int64_t len)
{
    if (text == nullptr) {
        return 0;
    }
    bool nts = len == VSQL_NTS;
    int64_t n = text_len(text, len);
    int64_t k = 0;
    while (k < n && (text[k] == 7 || text[k] == '\t' || text[k] == '\n' || text[k] == '\r' ||
                     text[k] == ' ')) {
        k++;
    }
    if (k > 0) {
        // A terminated text moves together with its terminator, while a counted one gets a new one
        // inside its old length. With len 4, "  ab" has k = 2: two bytes move, text[2] becomes
        // zero and 2 is returned. With nothing to strip, no byte is written.
        memmove(text, text + k, static_cast<size_t>(n - k + (nts ? 1 : 0)));
        if (!nts) {
            text[n - k] = '\0';
        }
    }
    return n - k;
}

int32_t
vexa_trim(const char* text, int64_t len, char* buf, int64_t buf_size, int64_t* out_len)
{
    *out_len = 0;
    int64_t n = text == nullptr ? 0 : text_len(text, len);
    int64_t b = 0, e = n;
    while (b < e && text[b] == ' ') {
        b++;
    }
    while (e > b && text[e - 1] == ' ') {
        e--;
    }
    // The buffer needs one byte more than the trimmed text: "  ab " leaves b = 2 and e = 4, so
    // buf_size must be at least 3. A result that does not fit is not cut; buf stays untouched and
    // *out_len stays 0.
    if (buf == nullptr || e - b >= buf_size) {
        return 0;
    }
    if (e > b) {
        memcpy(buf, text + b, static_cast<size_t>(e - b));
    }
    buf[e - b] = '\0';
    *out_len = e - b;
    return 1;
}

// Null, zero length and blanks only count as empty; a tab or line break does not.
int32_t
vexa_is_str_empty(const char* text, int64_t len)
{
    if (text == nullptr) {
        return 1;
    }
    int64_t n = text_len(text, len);
    for (int64_t i = 0; i < n; i++) {
        if (text[i] != ' ') {
            return 0;
        }
    }
    return 1;
}

void
vexa_lower_case(const vhcon_t* con, char* text)
{
    if (text == nullptr) {
        return;
    }
    int32_t enc = static_cast<int32_t>(con->local_code);
    int64_t i = 0;
    while (text[i] != '\0') {
        int32_t l = encoding_mblen(static_cast<pg_encoding>(enc), text, static_cast<uint64_t>(i));
        // In code pages such as GB18030 or Big5 a trailing byte can have the value of an ASCII
        // capital, so lowering it would turn the character into another one.
        if (l >= 2) {
            // Skip the character whole, never past the terminator.
            for (int32_t k = 0; k < l && text[i] != '\0'; k++) {
                i++;
            }
            continue;
        }
        if (text[i] >= 'A' && text[i] <= 'Z') {
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
        }
        i++;
    }
}

int64_t
vexa_strcpy_n(char* buf, int64_t buf_size, const char* text, int64_t len, int64_t cap,
              int32_t terminate, int32_t* code)
{
    *code = VEXA_CODE_SUCCESS;
    if (text == nullptr) {
        return 0;
    }
    int64_t n = text_len(text, len);
    // cap narrows the buffer only when it is positive and smaller, so 0 means no extra limit.
    int64_t room = cap > 0 && cap < buf_size ? cap : buf_size;
    if (buf == nullptr || room <= 0) {
        if (n > 0 || terminate) {
            *code = VEXA_CODE_STR_TRUNC;
        }
        return 0;
    }
    // The terminator takes one byte of room: "hello" with room 4 copies "hel", returns 3 and
    // reports the cut. Without a terminator it copies "hell". The cut counts bytes and may split a
    // multibyte character.
    if (terminate ? n >= room : n > room) {
        n = terminate ? room - 1 : room;
        *code = VEXA_CODE_STR_TRUNC;
    }
    memcpy(buf, text, static_cast<size_t>(n));
    if (terminate) {
        buf[n] = '\0';
    }
    return n;
}

int64_t
vexa_strcpy_n_bytes(char* buf, int64_t buf_size, const char* bytes, int64_t len, int32_t terminate,
                    int32_t* code)
{
    // A negative length becomes 0 here, so it cannot be read as a marker for terminated text, and
    // cap 0 leaves buf_size as the only limit.
    return vexa_strcpy_n(buf, buf_size, bytes, len < 0 ? 0 : len, 0, terminate, code);
}

int64_t
vexa_strcpy_n_chars(char* buf, int64_t buf_size, const char* text, int64_t len, int64_t max_chars,
                    int32_t enc, int32_t terminate, int32_t* code, int64_t* next_pos,
                    int64_t* chars_copied)
{
    *code = VEXA_CODE_SUCCESS;
    *next_pos = 0;
    *chars_copied = 0;
    if (text == nullptr) {
        return 0;
    }
    int64_t n = text_len(text, len);
    if (buf == nullptr || buf_size <= 0) {
        if (n > 0 || terminate) {
            *code = VEXA_CODE_STR_TRUNC;
        }
        return 0;
    }
    int64_t pos = 0, out = 0, chars = 0;
    // Stopping at max_chars leaves the code at success even if text remains; the caller sees the
    // rest by comparing *next_pos with the length.
    while (pos < n && (max_chars <= 0 || chars < max_chars)) {
        int64_t l = char_len(enc, text, n, pos);
        if (pos + l > n) {
            *code = VEXA_CODE_STR_NOT_WHOLE;
            break;
        }
        // Characters are copied whole or not at all. Two 3-byte characters with a terminator and
        // buf_size 6 copy only the first, since 3 + 3 leaves no byte for the terminator; *next_pos
        // is then 3, where a next call can resume.
        if (terminate ? out + l >= buf_size : out + l > buf_size) {
            *code = VEXA_CODE_STR_TRUNC;
            break;
        }
        memcpy(buf + out, text + pos, static_cast<size_t>(l));
        out += l;
        pos += l;
        chars++;
    }
    if (terminate) {
        buf[out] = '\0';
    }
    *next_pos = pos;
    *chars_copied = chars;
    return out;
}

int32_t
vexa_cacl_chars(const char* text, int64_t len, int32_t enc, int64_t* chars, int64_t* bytes)
{
    *chars = 0;
    *bytes = 0;
    if (text == nullptr) {
        return VEXA_CODE_STR_NOT_WHOLE;
    }
    int64_t n = text_len(text, len);
    int64_t pos = 0, c = 0;
    while (pos < n) {
        int64_t l = char_len(enc, text, n, pos);
        // A character that runs past the end is not counted; both counts stop after the last whole
        // one.
        if (pos + l > n) {
            *chars = c;
            *bytes = pos;
            return VEXA_CODE_STR_NOT_WHOLE;
        }
        pos += l;
        c++;
    }
    *chars = c;
    *bytes = pos;
    return VEXA_CODE_SUCCESS;
}

// Drops the status, so a split last character shows only as *bytes being smaller than the text
// length.
int32_t
vexa_calc_chars_len(const char* text, int64_t len, int32_t enc, int64_t* chars, int64_t* bytes)
{
    vexa_cacl_chars(text, len, enc, chars, bytes);
    return 0;
}

}  // extern "C"
