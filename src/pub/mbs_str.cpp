// Character positions, substrings, reversal, LPAD / RPAD and trimming.
#include <string.h>

#include "mbs_priv.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

// Walks text character by character, by the lengths of the selected family, to find offsets, cut
// substrings, reverse, pad and trim. Padding measures first the text and then the pad string in
// columns with xq_lpad_calc_str_display_len, works out repeats and remainder, and checks the byte
// limit before the padding is appended; the left and right entries share one routine and differ in
// a flag. Trimming moves the caller's pointer and length and copies nothing.
void
reverse_bytes(char* s, uint32_t len)
{
    if (len < 2) {
        return;
    }
    for (uint32_t i = 0, j = len - 1; i < j; i++, j--) {
        char c = s[i];
        s[i] = s[j];
        s[j] = c;
    }
}

// Reverses the bytes inside each character (lengths clipped to len), then all.
void
reverse_chars(char* s, uint32_t len)
{
    // The two reversals cancel out inside a character: A, B1 B2 becomes A, B2 B1 and then B1 B2,
    // A.
    uint32_t pos = 0;
    while (pos < len) {
        uint32_t l = (uint32_t)mbs_clen(s + pos, len - pos);
        if (l > len - pos) {
            l = len - pos;
        }
        reverse_bytes(s + pos, l);
        pos += l;
    }
    reverse_bytes(s, len);
}

}  // namespace

extern "C" {

// ------------------------------------------------------ positions and lengths

char*
xq_mbsinc(const char* s)
{
    if (*s == '\0') {
        return (char*)s;
    }
    int32_t l = xq_mb_char_len_f(s);
    // A cut character ends at the terminator, never beyond it.
    int32_t k = 1;
    while (k < l && s[k] != '\0') {
        k++;
    }
    return (char*)s + k;
}

char*
xq_mbsinc_ex(const char* s, uint32_t len)
{
    if (len == 0) {
        return nullptr;
    }
    uint32_t l = (uint32_t)mbs_clen(s, len);
    // Null means there is no next character: this one ends exactly at len or is cut by it.
    return l < len ? (char*)s + l : nullptr;
}

char*
xq_mbsninc(const char* s, int32_t count)
{
    if (s == nullptr || count <= 0) {
        return (char*)s;
    }
    for (int32_t i = 0; i < count && *s != '\0'; i++) {
        s = xq_mbsinc(s);
    }
    return (char*)s;
}

char*
xq_mbsninc_ex(const char* s, uint32_t len, int32_t count, uint32_t* rest)
{
    if (s == nullptr) {
        return nullptr;
    }
    if (count <= 0) {
        *rest = len;
        return (char*)s;
    }
    uint32_t pos = 0;
    int32_t left = count;
    while (left > 0 && pos < len) {
        uint32_t l = (uint32_t)mbs_clen(s + pos, len - pos);
        pos += l < len - pos ? l : len - pos;
        left--;
    }
    // Asking for one character more than the text has is allowed and gives the end with rest 0;
    // two or more give null. For a text of 2 characters, count 3 leaves left = 1 and succeeds,
    // count 4 fails.
    if (left >= 2) {
        *rest = 0;
        return nullptr;
    }
    *rest = len - pos;
    return (char*)s + pos;
}

// Walks count characters from pos (whole lengths); false when two or more remain
// at the end of the text. A negative count walks to the end.
static bool
walk_chars(const char* s, uint32_t len, int32_t count, uint32_t* pos)
{
    uint32_t p = *pos;
    int64_t left = count < 0 ? INT64_MAX : count;
    while (left > 0 && p < len) {
        // p may end past len when the last character is cut; the caller has to clip it.
        p += (uint32_t)mbs_clen(s + p, len - p);
        left--;
    }
    *pos = p;
    return count < 0 || left < 2;
}

char*
xq_mbsninc_count_ex(const char* s, uint32_t len, int32_t count, int32_t count2, uint32_t* bytes)
{
    if (s == nullptr) {
        return nullptr;
    }
    uint32_t p1 = 0;
    if (count < 0 || !walk_chars(s, len, count, &p1)) {
        *bytes = 0;
        return nullptr;
    }
    // The second walk starts where the first ended, with the same allowance of one. In "abc",
    // count 1 and count2 3 give the 2 bytes "bc"; count2 4 gives null.
    uint32_t p2 = p1;
    if (!walk_chars(s, len, count2, &p2)) {
        *bytes = 0;
        return nullptr;
    }
    // A last character cut by the end is not followed past the text.
    if (p1 > len) {
        p1 = len;
    }
    if (p2 > len) {
        p2 = len;
    }
    *bytes = p2 - p1;
    return (char*)s + p1;
}

int32_t
xq_mbget_byte_offset(const char* s, uint32_t len, uint32_t count)
{
    if (count == 0) {
        return 0;
    }
    // Each character takes at least one byte, so this cannot succeed and the walk is spared.
    if (len < count) {
        return -1;
    }
    uint32_t pos = 0;
    for (uint32_t c = 0; c < count; c++) {
        if (pos >= len) {
            return -1;
        }
        int32_t l = mbs_clen_ex(s + pos, len - pos);
        if (l < 0) {
            return -1;
        }
        pos += (uint32_t)l;
    }
    return (int32_t)pos;
}

uint32_t
xq_mbget_bytelen(const char* s, uint32_t len, int32_t count)
{
    uint32_t pos = 0;
    for (int32_t c = 0; c < count; c++) {
        if (pos >= len) {
            return 0;
        }
        pos += (uint32_t)mbs_clen(s + pos, len - pos);
    }
    // 0 stands for a text with too few characters, for a last character cut by the end, and for a
    // count of 0 or less.
    return pos > len ? 0 : pos;
}

// ------------------------------------------------------------ copies, substrings

char*
xq_mbscpy(char* dst, const char* src)
{
    return strcpy(dst, src);
}

char*
xq_mbsncpy(char* dst, const char* src, uint32_t n)
{
    uint32_t pos = 0;
    while (pos < n && src[pos] != '\0') {
        // n limits where a character may start, not where it ends. With n = 4 and three-byte
        // characters, the one starting at byte 3 is copied whole, so dst takes 6 bytes and the
        // terminator.
        int32_t l = xq_mb_char_len_f(src + pos);
        for (int32_t k = 0; k < l && src[pos] != '\0'; k++, pos++) {
            dst[pos] = src[pos];
        }
    }
    dst[pos] = '\0';
    return dst;
}

int32_t
xq_mbcpy_chars(const char* src, uint32_t src_len, uint32_t count, char* dst, uint32_t dst_size,
               uint32_t* out_bytes, uint32_t* out_chars)
{
    uint32_t pos = 0;
    uint32_t c = 0;
    while (pos < src_len && c < count) {
        int32_t l = mbs_clen_ex(src + pos, src_len - pos);
        // Stops before a character that is cut or does not fit whole into dst_size. The sum is
        // taken in 64 bits so that it cannot wrap. The limit also holds when dst is null and only
        // the sizes are wanted.
        if (l < 0 || (uint64_t)pos + (uint32_t)l > dst_size) {
            break;
        }
        pos += (uint32_t)l;
        c++;
    }
    if (dst != nullptr && pos > 0) {
        memcpy(dst, src, pos);
    }
    if (out_bytes != nullptr) {
        *out_bytes = pos;
    }
    if (out_chars != nullptr) {
        *out_chars = c;
    }
    return c == count ? 1 : 0;
}

uint32_t
xq_mbgetstr_end(const char* src, uint32_t len, uint32_t count, char* dst, uint32_t* out_bytes,
                uint32_t* out_cut)
{
    *out_bytes = 0;
    *out_cut = 0;
    uint32_t pos = 0;
    uint32_t c = 0;
    while (c < count && pos < len) {
        uint32_t l = (uint32_t)mbs_clen(src + pos, len - pos);
        // The cut character is not copied; out_cut tells how many of its bytes are there. In
        // xq_mbsubstr_end the same output is just a 0 or 1 flag.
        if (l > len - pos) {
            *out_cut = len - pos;
            break;
        }
        memcpy(dst + pos, src + pos, l);
        pos += l;
        c++;
    }
    *out_bytes = pos;
    return c;
}

uint32_t
xq_mbsubstr_end(const char* src, uint32_t len, uint32_t skip, uint32_t count, char* buf,
                uint32_t* out_bytes, uint32_t* out_cut)
{
    *out_bytes = 0;
    *out_cut = 0;
    uint32_t pos = 0;
    for (uint32_t k = 0; k < skip; k++) {
        // Too few characters to skip is no error: the result is 0 with out_cut still 0, unlike a
        // character cut while skipping.
        if (pos >= len) {
            return 0;
        }
        uint32_t l = (uint32_t)mbs_clen(src + pos, len - pos);
        if (l > len - pos) {
            *out_cut = 1;
            return 0;
        }
        pos += l;
    }
    uint32_t c = 0;
    while (c < count && pos < len) {
        uint32_t l = (uint32_t)mbs_clen(src + pos, len - pos);
        if (l > len - pos) {
            *out_cut = 1;
            break;
        }
        memcpy(buf + *out_bytes, src + pos, l);
        *out_bytes += l;
        pos += l;
        c++;
    }
    return c;
}

// ------------------------------------------------------------------- reversal

char*
xq_mbsrev(char* s)
{
    if (s != nullptr) {
        reverse_chars(s, (uint32_t)strlen(s));
    }
    return s;
}

char*
xq_mbsrev_ex(char* s, uint32_t len)
{
    // The whole text is checked first, so a cut character leaves it unchanged.
    uint32_t pos = 0;
    while (pos < len) {
        uint32_t l = (uint32_t)mbs_clen(s + pos, len - pos);
        if (l > len - pos) {
            return nullptr;
        }
        pos += l;
    }
    reverse_chars(s, len);
    return s;
}

int32_t
xq_mbsrev_with_compatible_mode(xqenv* env, char* s, uint32_t len)
{
    // This mode reverses plain bytes, so a multibyte character comes out with its own bytes in
    // reverse order.
    if (calc_var_get_compatible_mode(env) == CALC_MODE_ORACLE &&
        calc_var_get_oracle_reverse_mode(env) == 0) {
        reverse_bytes(s, len);
        return 0;
    }
    return xq_mbsrev_ex(s, len) == nullptr ? MBS_ERR_TRUNCATED : 0;
}

// -------------------------------------------------------------------- padding

int32_t
xq_lpad_calc_str_display_len(xqenv* env, const char* s, uint32_t len, int32_t char_mode,
                             uint32_t target, uint32_t* width, uint32_t* bytes, int32_t* half)
{
    int32_t oracle = calc_var_get_compatible_mode(env) == CALC_MODE_ORACLE;
    uint32_t w = 0;
    uint32_t pos = 0;
    *half = 0;
    while (pos < len && w < target) {
        int32_t l = mbs_clen_ex(s + pos, len - pos);
        // A character cut by the end finishes the count in Oracle mode, with the columns so far as
        // the result; otherwise it is an error and width and bytes are not set.
        if (l < 0) {
            if (oracle) {
                break;
            }
            return MBS_ERR_NOT_INTEGRATED;
        }
        // A multibyte character takes two columns unless char_mode is 1. With target 5 and three
        // such characters, w goes 2, 4, and the third would reach 6, so half is set and one column
        // stays open.
        uint32_t cw = (l == 1 || char_mode == 1) ? 1 : 2;
        if (w + cw > target) {
            *half = 1;
            break;
        }
        w += cw;
        pos += (uint32_t)l;
    }
    *width = w;
    *bytes = pos;
    return 0;
}

static int32_t
pad_fail(xqenv* env, int32_t rc)
{
    xqerr_stk_push(env, rc, "xq_get_lpad_str_low", XQ_SRC_TAG);
    return rc;
}

int32_t
xq_get_lpad_str_low(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tlen, uint32_t width,
                    int32_t char_mode, int32_t truncate, const char* pad, uint32_t plen,
                    int32_t lob_mode, uint32_t max_bytes, int32_t left, xqstr* out)
{
    uint32_t w = 0;
    uint32_t b = 0;
    int32_t half = 0;
    int32_t rc = xq_lpad_calc_str_display_len(env, text, tlen, char_mode, width, &w, &b, &half);
    if (rc != 0) {
        return pad_fail(env, rc);
    }
    if (w == width) {
        rc = xqstr_append_with_length(env, memobj, out, text, b);
        return rc != 0 ? pad_fail(env, rc) : 0;
    }
    // A two-column character did not fit into the last column. One space on the padded side fills
    // it, and the pad string is not used.
    if (half) {
        rc = left ? xqstr_append_with_length(env, memobj, out, " ", 1) : 0;
        if (rc == 0) {
            rc = xqstr_append_with_length(env, memobj, out, text, b);
        }
        if (rc == 0 && !left) {
            rc = xqstr_append_with_length(env, memobj, out, " ", 1);
        }
        return rc != 0 ? pad_fail(env, rc) : 0;
    }
    uint32_t gap = width - w;
    uint32_t wp = 0;
    uint32_t bp = 0;
    rc = xq_lpad_calc_str_display_len(env, pad, plen, char_mode, gap, &wp, &bp, &half);
    if (rc != 0) {
        return pad_fail(env, rc);
    }
    // An empty pad string adds nothing, so the text goes out narrower than width. Leaving here
    // also keeps wp from being 0 in the division below.
    if (wp == 0 && half == 0) {
        return xqstr_append_with_length(env, memobj, out, text, b);
    }
    uint64_t units = 1;
    uint32_t tail = 0;
    // The whole pad string is narrower than the gap, so it is repeated and its beginning fills the
    // remainder. With gap 7 and pad "abc", units is 2 and tail 1, giving "abcabca". Otherwise a
    // single piece of bp bytes fills the gap, with a space if half is set.
    if (wp != gap && half == 0) {
        units = gap / wp;
        uint32_t tw = gap % wp;
        if (tw != 0) {
            uint32_t tww = 0;
            rc = xq_lpad_calc_str_display_len(env, pad, plen, char_mode, tw, &tww, &tail, &half);
            if (rc != 0) {
                return pad_fail(env, rc);
            }
        }
    }
    uint64_t total = b + units * bp;
    if (lob_mode == 0) {
        bool cut_tail = false;
        if (!truncate) {
            if (max_bytes < total + tail + (uint32_t)half) {
                return pad_fail(env, MBS_ERR_TRUNCATED);
            }
        } else if (max_bytes < total) {
            // Keeps as many whole repeats as fit behind the text. With b = 2, bp = 3 and max_bytes
            // = 10, units is 8 / 3 = 2 and total 8, which leaves 2 bytes for the tail. If the text
            // alone is too long, units is 0 and the check below fails.
            units = (bp == 0 || max_bytes < b) ? 0 : (max_bytes - b) / bp;
            total = b + units * bp;
            cut_tail = true;
        } else if (max_bytes < total + tail + (uint32_t)half) {
            cut_tail = true;
        }
        if (cut_tail) {
            tail = 0;
            half = 0;
            if (max_bytes > total) {
                uint64_t room = max_bytes - total;
                uint32_t chars = 0;
                int32_t vr =
                    xq_mbget_valid_chars(pad, room < plen ? (uint32_t)room : plen, &chars, &tail);
                // The room ended inside a pad character, so a space takes its place.
                half = vr == MBS_ERR_NOT_INTEGRATED ? 1 : 0;
            }
        }
    }
    // Runs for lob_mode too, which skips the shortening above and so fails here whenever the
    // result is too long.
    if (max_bytes < total + tail + (uint32_t)half) {
        return pad_fail(env, lob_mode ? MBS_ERR_CLOB_MAX_LEN : MBS_ERR_TRUNCATED);
    }
    if (!left) {
        rc = xqstr_append_with_length(env, memobj, out, text, b);
    }
    // The filling space goes to the outer edge: first when padding on the left, last when padding
    // on the right.
    if (rc == 0 && left && half) {
        rc = xqstr_append_with_length(env, memobj, out, " ", 1);
    }
    for (uint64_t u = 0; rc == 0 && u < units; u++) {
        rc = xqstr_append_with_length(env, memobj, out, pad, bp);
    }
    if (rc == 0 && tail > 0) {
        rc = xqstr_append_with_length(env, memobj, out, pad, tail);
    }
    if (rc == 0 && left) {
        rc = xqstr_append_with_length(env, memobj, out, text, b);
    }
    if (rc == 0 && !left && half) {
        rc = xqstr_append_with_length(env, memobj, out, " ", 1);
    }
    return rc != 0 ? pad_fail(env, rc) : 0;
}

int32_t
xq_get_lpad_str(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tlen, uint32_t width,
                int32_t char_mode, int32_t truncate, const char* pad, uint32_t plen,
                int32_t lob_mode, uint32_t max_bytes, xqstr* out)
{
    return xq_get_lpad_str_low(env, memobj, text, tlen, width, char_mode, truncate, pad, plen,
                               lob_mode, max_bytes, 1, out);
}

int32_t
xq_get_rpad_str(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tlen, uint32_t width,
                int32_t char_mode, int32_t truncate, const char* pad, uint32_t plen,
                int32_t lob_mode, uint32_t max_bytes, xqstr* out)
{
    return xq_get_lpad_str_low(env, memobj, text, tlen, width, char_mode, truncate, pad, plen,
                               lob_mode, max_bytes, 0, out);
}

// ------------------------------------------------------------------- trimming

void
trim_left_space(const char** s, uint32_t* len)
{
    while (*len > 0 && **s == ' ') {
        (*s)++;
        (*len)--;
    }
}

void
trim_right_space(const char* s, uint32_t* len)
{
    // Stepping back by bytes needs no character starts, since 0x20 is not a trail byte in UTF-8 or
    // GB18030.
    while (*len > 0 && s[*len - 1] == ' ') {
        (*len)--;
    }
}

void
trim_left(xqenv* env, const char* set, uint32_t set_len, const char** s, uint32_t* len)
{
    uint8_t local[512];
    uint8_t* lens = local;
    if (set_len > sizeof(local)) {
        lens = (uint8_t*)mem2_talloc_with_flinfo(env, set_len, 0, __FILE__, __LINE__);
    }
    uint32_t n_set = 0;
    uint32_t off = 0;
    while (off < set_len) {
        uint32_t rest = 0;
        xq_mbsninc_ex(set + off, set_len - off, 1, &rest);
        uint32_t l = set_len - off - rest;
        // Records the byte length of each set character once, so the loop below need not measure
        // the set again for every text character. A cut last one is recorded with the bytes it
        // has.
        lens[n_set++] = (uint8_t)l;
        off += l;
    }
    const sess4* sess = sess4_get_from_env(env);
    bool cs;
    // A session value of 0 means not set and falls back to the global setting; 1 is
    // case-sensitive, and other values ignore case.
    if (sess != nullptr && sess->str_case_sensitive != 0) {
        cs = sess->str_case_sensitive == 1;
    } else {
        cs = global_calc_var.str_case_sensitive != 0;
    }
    uint16_t flag = cs ? MBS_CMP_CASE_SENSITIVE : MBS_CMP_IGNORE_CASE;
    const char* t = *s;
    uint32_t tl = *len;
    while (tl > 0) {
        uint32_t cl = (uint32_t)mbs_clen(t, tl);
        if (cl > tl) {
            cl = tl;
        }
        bool hit = false;
        off = 0;
        // Characters of different byte length are never compared, so folding cannot match across
        // lengths. off is the running sum of lens and must advance on a miss too, or set + off
        // would leave the character starts.
        for (uint32_t i = 0; i < n_set && !hit; i++) {
            hit = lens[i] == cl && xq_mbsncmp_with_flag_f(env, set + off, t, cl, flag) == 0;
            off += lens[i];
        }
        if (!hit) {
            break;
        }
        t += cl;
        tl -= cl;
    }
    *s = t;
    *len = tl;
    // Only a set longer than 512 bytes was given heap memory.
    if (lens != local) {
        mem2_tfree(env, lens);
    }
}
}
