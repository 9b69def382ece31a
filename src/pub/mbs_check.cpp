// Whole-character checks of blank-counted strings, NLS symbol checks, label names.
#include <string.h>

#include <initializer_list>

#include "mbs_priv.h"
#include "xq/calc.h"
#include "xq/mbs.h"

extern "C" {

// Works out which part of a blank-counted string, a text whose trailing blanks are held as a
// number, consists of whole characters, and checks NLS symbols and label names with the same
// character walks. The first function does the measuring: a cut last character is either completed
// with some of the blanks or dropped together with all of them. Its wrappers turn a dropped tail
// into an error in mode 2, give back lengths, or write blanks out into a buffer of the caller. The
// NLS and label checks return 1 for acceptable input and 0 otherwise.
int32_t
xq_mbstr_get_valid_chars_with_blank_low(const char* s, uint32_t len, uint32_t blanks,
                                        uint32_t* out_bytes, uint32_t* out_blanks,
                                        uint32_t* out_chars, uint32_t* starts)
{
    uint32_t count = 0;
    uint32_t cut = 0;
    if (starts == nullptr) {
        count = xq_mbstrlen_end(s, len, &cut);
    } else {
        uint32_t pos = 0;
        while (pos < len) {
            int32_t l = mbs_clen_ex(s + pos, len - pos);
            if (l < 0) {
                break;
            }
            // These offsets count from 0, unlike the positions from xq_mbstrlen_cposition_ex.
            starts[count++] = pos;
            pos += (uint32_t)l;
        }
        cut = len - pos;
    }
    uint32_t bytes = len;
    uint32_t bl = blanks;
    uint32_t chars = count;
    if (cut > 0) {
        int32_t k = blanks > 0 ? xq_mbstr_get_pad_blank(s + len - cut, cut) : 0;
        // Too few blanks to complete the character: its bytes go, and so do the blanks that
        // followed them.
        if (blanks == 0 || blanks < (uint32_t)k) {
            bytes = len - cut;
            bl = 0;
        } else {
            if (starts != nullptr) {
                // The completed character gets a start too, so the array needs room for it besides
                // the whole characters.
                starts[count] = len - cut;
            }
            chars = count + 1;
            // Three ASCII bytes and one lead byte that needs 2 blanks, with blanks = 5, give bytes
            // = 4 + 2 = 6, 3 blanks left and 4 characters. The blanks left over are not in the
            // character count.
            bl = blanks - (uint32_t)k;
            bytes = len + (uint32_t)k;
        }
    }
    if (out_bytes != nullptr) {
        *out_bytes = bytes;
    }
    if (out_blanks != nullptr) {
        *out_blanks = bl;
    }
    if (out_chars != nullptr) {
        *out_chars = chars;
    }
    return 0;
}

int32_t
xq_mbstr_get_valid_chars_with_blank_ex(const char* s, uint32_t len, uint32_t blanks,
                                       uint32_t* out_bytes, uint32_t* out_blanks,
                                       uint32_t* out_chars, uint32_t* starts, int32_t mode)
{
    uint32_t vb = 0;
    xq_mbstr_get_valid_chars_with_blank_low(s, len, blanks, &vb, out_blanks, out_chars, starts);
    // On this error *out_bytes is not written, but the other outputs already are.
    if (mode == 2 && vb < len) {
        return MBS_ERR_NOT_INTEGRATED;
    }
    if (out_bytes != nullptr) {
        *out_bytes = vb;
    }
    return 0;
}

int32_t
xq_mbstr_get_valid_chars_with_blank(const char* s, uint32_t len, uint32_t blanks,
                                    uint32_t* out_bytes, uint32_t* out_blanks, uint32_t* out_chars,
                                    int32_t mode)
{
    return xq_mbstr_get_valid_chars_with_blank_ex(s, len, blanks, out_bytes, out_blanks, out_chars,
                                                  nullptr, mode);
}

// Goes back from measured bytes to a stored length. A character completed with blanks keeps the
// original pair, as those blanks are still in the number: valid 6, len 4, blanks 5 gives 4 and 5,
// while valid 3 gives 3 and 0.
int32_t
xq_mbstr_calc_integrated_alen_blank(uint32_t valid, uint32_t len, uint32_t blanks,
                                    uint32_t* out_len, uint32_t* out_blanks)
{
    if (valid < len) {
        *out_len = valid;
        *out_blanks = 0;
    } else {
        *out_len = len;
        *out_blanks = blanks;
    }
    return 0;
}

int32_t
xq_mbstr_get_valid_bytes_with_blank(const char* s, uint32_t len, uint32_t blanks, uint32_t* out_len,
                                    uint32_t* out_blanks, int32_t mode)
{
    uint32_t vb = 0;
    xq_mbstr_get_valid_chars_with_blank_low(s, len, blanks, &vb, nullptr, nullptr, nullptr);
    if (mode == 2 && vb < len) {
        return MBS_ERR_NOT_INTEGRATED;
    }
    return xq_mbstr_calc_integrated_alen_blank(vb, len, blanks, out_len, out_blanks);
}

// Returns s itself unless blanks were needed to complete the last character; only then is buf
// filled, and it must hold *out_bytes bytes. out_bytes must not be null, and *code has to be
// checked even though a pointer always comes back.
const char*
xq_mbstr_get_valid_chars_with_blank_copy(const char* s, uint32_t len, uint32_t blanks,
                                         uint32_t* out_bytes, uint32_t* out_blanks,
                                         uint32_t* out_chars, char* buf, uint32_t unused,
                                         int32_t mode, int32_t* code)
{
    (void)unused;
    *code = xq_mbstr_get_valid_chars_with_blank_low(s, len, blanks, out_bytes, out_blanks,
                                                    out_chars, nullptr);
    if (*out_bytes > len) {
        memcpy(buf, s, len);
        memset(buf + len, ' ', *out_bytes - len);
        return buf;
    }
    if (*out_bytes < len && mode == 2) {
        *code = MBS_ERR_NOT_INTEGRATED;
    }
    return s;
}

// Writes out all blanks, not just those completing a character, so buf must hold len + blanks
// bytes. With blanks at 0, s is returned without copying.
const char*
xq_mbstr_get_valid_chars_with_blank_copy_all(const char* s, uint32_t len, uint32_t blanks,
                                             uint32_t* out_bytes, uint32_t* out_chars, char* buf,
                                             uint32_t unused, int32_t mode, int32_t* code)
{
    (void)unused;
    uint32_t left = 0;
    *code = xq_mbstr_get_valid_chars_with_blank_low(s, len, blanks, out_bytes, &left, out_chars,
                                                    nullptr);
    if (*code < 0) {
        return s;
    }
    if (*out_bytes < len && mode == 2) {
        *code = MBS_ERR_NOT_INTEGRATED;
        return s;
    }
    if (blanks == 0) {
        return s;
    }
    memcpy(buf, s, len);
    memset(buf + len, ' ', blanks);
    if (out_chars != nullptr) {
        *out_chars += left;
    }
    *out_bytes = len + blanks;
    return buf;
}

// ---------------------------------------------------------------- NLS symbols

int32_t
nls_str_char_is_valid(char c)
{
    // Returns 0 for digits and the signs + - < >, and 1 for any other byte.
    return ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '<' || c == '>') ? 0 : 1;
}

int32_t
nls_numeric_character_is_valid_low(char c, int32_t lax)
{
    int32_t l;
    // Before selection the pointer may not match the code page, so the family is worked out from
    // the setting.
    if (mbs_selected_ex) {
        l = xq_mb_char_len_f_ex(&c, 1);
    } else {
        switch (mbs_family_of(global_calc_var.code_page)) {
        case MBS_FAM_UTF8:
            l = xq_utf8_char_len_ex(&c, 1);
            break;
        case MBS_FAM_GB18030:
            l = xq_gb18030_char_len_ex(&c, 1);
            break;
        default:
            l = xq_korean_char_len_ex(&c, 1);
            break;
        }
    }
    // Only one byte is offered, so the first byte of a longer character fails here, even in lax
    // mode.
    if (l != 1) {
        return 0;
    }
    if (lax) {
        return 1;
    }
    return (c != 'e' && c != 'E' && nls_str_char_is_valid(c)) ? 1 : 0;
}

// Checks the first two bytes, which must be different single-byte characters; later bytes are not
// looked at. ".," passes and ",," fails, in lax mode too.
int32_t
nls_numeric_character_is_valid(const char* s, uint32_t len, int32_t lax)
{
    if (len < 2 || len > 75 || s[0] == s[1]) {
        return 0;
    }
    return (nls_numeric_character_is_valid_low(s[0], lax) &&
            nls_numeric_character_is_valid_low(s[1], lax))
               ? 1
               : 0;
}

// On success *len is lowered to the accepted part; on failure it stays as it was.
int32_t
nls_get_l_currency_with_check(const char* s, uint32_t* len, int32_t lax)
{
    uint32_t lim = *len < 10 ? *len : 10;
    uint32_t pos = 0;
    while (pos < lim) {
        // Measured against the 10-byte limit, so a character crossing it is left out: four
        // three-byte characters are accepted as 9 bytes.
        int32_t l = mbs_clen_ex(s + pos, lim - pos);
        if (l < 0) {
            break;
        }
        if (!lax && l == 1 && !nls_str_char_is_valid(s[pos])) {
            return 0;
        }
        pos += (uint32_t)l;
    }
    if (pos == 0) {
        return 0;
    }
    // Only a lone 'e' or 'E' is refused; longer symbols may begin with one.
    if (!lax && pos == 1 && (s[0] == 'e' || s[0] == 'E')) {
        return 0;
    }
    *len = pos;
    return 1;
}

// ---------------------------------------------------------------- label names

int32_t
label_check_compose_name_valid(const char* name)
{
    uint32_t len = (uint32_t)strlen(name);
    for (char sep : {',', ':'}) {
        for (uint32_t i = 0; i < len; i++) {
            if (name[i] != sep) {
                continue;
            }
            uint32_t base = 0;
            // A separator byte counts only where a character starts; the same value inside a
            // multibyte character is passed over. base is needed for the call, but its value is
            // not used.
            if (xq_char_start(name, len, i, &base)) {
                return 0;
            }
        }
    }
    return 1;
}
}
