// TO_NUMBER on decimals: the text is read under a common or hexadecimal model into a
// plain number text (signs, dollar, currency texts and group separators taken out,
// presence, group and length rules checked) and then converted.
#include <cstring>
#include <strings.h>

#include "xq/calc.h"
#include "xq/mem.h"
#include "xq/nbin.h"
#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

namespace {
// Longest cleaned text, counting the decimal character, the exponent letter and the exponent sign
// as well as digits. Leading zeros count too, so a long run of them is refused like any other
// overlong number.
constexpr int k_plain_max = 40;
// Shared by the working copy of the text and by int_copy. Since a terminating zero is stored at
// buf[len], NUM_FMT_TEXT_MAX has to stay below this size.
constexpr int k_buf_size = 1024;
}  // namespace

// What the reading of a text has found so far.
struct char_to_dec_read_state {
    // True until the first digit, group separator or decimal character is read. Prefix elements
    // and the sign are looked for only while it holds.
    bool at_start = true;
    int sign = 0;  // 0 undetermined, 1 positive, -1 negative
    bool dec_seen = false;
    bool post_cur_seen = false;
    bool exp_seen = false;
    bool exp_sign_seen = false;
    // Both positions are indexes into plain, not into the text, and stay -1 when the character is
    // absent. For 1,234.5E2 plain is 1234.5E2, so dec_pos is 4 and e_pos is 6.
    int e_pos = -1;
    int dec_pos = -1;
    uint32_t found_pre = 0;
    uint32_t found_post = 0;
    char plain[k_plain_max + 8];
    int plain_len = 0;
    // The integer part with its group separators kept, which plain leaves out. The group check
    // needs them to compare their places with the model; for 1,234.5 this holds 1,234.
    char int_copy[k_buf_size];
    int int_len = 0;
};

namespace {

using read_state = char_to_dec_read_state;

bool
is_dec_digit(char c)
{
    return c >= '0' && c <= '9';
}

int
popcount32(uint32_t v)
{
    return __builtin_popcount(v);
}

// A separator stands in the chain as a group of its own with a single element, so a walk over the
// groups has to step across it between two digit groups.
bool
grp_is_sep(const num_to_char_fmt_grp* g)
{
    return g->elem_num == 1 && (g->elems[0] == FMT_COMMA || g->elems[0] == FMT_G);
}

// Compares without regard to case and stores the matched length. The length test comes before
// strncasecmp, so a word longer than the remaining text is not compared. An empty word never
// matches; otherwise an unset currency would count as found without using up any text.
bool
match_ci(const char* s, int avail, const char* word, int* out_len)
{
    int n = (int)strnlen(word, 10);
    if (n == 0 || n > avail || strncasecmp(s, word, (size_t)n) != 0) {
        return false;
    }
    *out_len = n;
    return true;
}

}  // namespace

// Hexadecimal letters count as digits only for the X kind. There an E is a digit and never reaches
// the exponent branch of the reading loop.
extern "C" int
char_to_dec_is_digit(int kind, char c)
{
    if (is_dec_digit(c)) {
        return 1;
    }
    return (kind == NUM_FMT_KIND_X && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) ? 1 : 0;
}

extern "C" char
char_to_dec_adjust_fmt_decimal_group(const num_to_char_fmt* fmt, char nls_grp)
{
    return fmt->dec_kind == 1 ? ',' : nls_grp;
}

// Records a prefix element, after the model's combination rules in compatible mode 2. found_post
// can already be set here, because a closing sign is taken from the end of the text while its
// start is still being read. On refusal *found_pre is left as it was.
extern "C" int
char_to_dec_string_prefix_parse(xqenv* env, uint32_t elem, uint32_t* found_pre, uint32_t found_post)
{
    if (calc_var_get_compatible_mode(env) == 2) {
        if (num_to_char_prefix_fmt_restrict_check(elem, *found_pre) != 0) {
            return XDEC_ERR_INVALID_NUM;
        }
        if (popcount32(found_post) == 1 &&
            num_to_char_postfix_fmt_prefix_restrict_check(found_post, *found_pre | elem) != 0) {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    *found_pre |= elem;
    return 0;
}

// The counterpart for postfix elements. The sign bits S, MI and PR are masked out of what was
// found before the second check, so a sign recorded early takes no part in judging a currency that
// is read later.
extern "C" int
char_to_dec_string_postfix_parse(xqenv* env, uint32_t elem, uint32_t found_pre,
                                 uint32_t* found_post)
{
    if (calc_var_get_compatible_mode(env) == 2) {
        if (num_to_char_postfix_fmt_prefix_restrict_check(elem, found_pre) != 0 ||
            num_to_char_postfix_fmt_postfix_restrict_check(
                elem, *found_post & ~(uint32_t)(FMT_S | FMT_MI | FMT_PR)) != 0) {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    *found_post |= elem;
    return 0;
}

// Compares what the model demands with what the text had. A currency or exponent in the model must
// appear in the text in every mode: a model with a dollar refuses plain 5. The sign rules apply in
// mode 2 only, so elsewhere a model with S also takes an unsigned number.
extern "C" int
char_to_dec_check_prefix_postfix(xqenv* env, const num_to_char_fmt* fmt, uint32_t found_pre,
                                 uint32_t found_post)
{
    uint32_t pre = fmt->prefix_flags;
    uint32_t post = fmt->postfix_flags;
    const uint32_t pre_need = FMT_DOLLAR | FMT_L | FMT_C;
    const uint32_t post_need = FMT_EEEE | FMT_L | FMT_C;
    if ((pre & pre_need & ~found_pre) != 0 || (post & post_need & ~found_post) != 0) {
        return XDEC_ERR_INVALID_NUM;
    }
    if (calc_var_get_compatible_mode(env) == 2) {
        if ((post & (FMT_MI | FMT_PR)) && (found_pre & FMT_S)) {
            return XDEC_ERR_INVALID_NUM;
        }
        if ((post & FMT_S) && !(found_post & FMT_S)) {
            return XDEC_ERR_INVALID_NUM;
        }
        if ((pre & FMT_S) && !(found_pre & FMT_S)) {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    return 0;
}

// Walks the integer-part copy from its right end against the model's integer
// groups; *cur and *used say where the walk ended: the current group (null when
// none is left) and the positions of it already taken.
extern "C" int
char_to_dec_get_digit_group(xqenv* env, const char* copy, int n, const num_to_char_fmt* fmt,
                            char grp_char, const num_to_char_fmt_grp** cur, int* used_out)
{
    // Mode 7 lets digits run on where the model has a separator; in other modes the text must have
    // the separator there too.
    bool pg = calc_var_get_compatible_mode(env) == 7;
    const num_to_char_fmt_grp* g = fmt->int_grp_last;
    int used = 0;
    for (int j = n - 1; j >= 0; --j) {
        char c = copy[j];
        if (c == grp_char) {
            if (g != nullptr && grp_is_sep(g)) {
                g = g->prev;
                used = 0;
            }
            continue;
        }
        if (g == nullptr) {
            return XDEC_ERR_INVALID_NUM;
        }
        // Reached with a digit in hand while the model stands at a separator. Mode 7 steps over it
        // and lets the digit open the next group to the left; if there is no such group, the text
        // has too many digits.
        if (grp_is_sep(g)) {
            if (!pg) {
                return XDEC_ERR_INVALID_NUM;
            }
            while (g != nullptr && grp_is_sep(g)) {
                g = g->prev;
            }
            used = 0;
            if (g == nullptr) {
                return XDEC_ERR_INVALID_NUM;
            }
        }
        used++;
        // The group is full, so the walk moves left. With the model 9,999 the text 1,234 fills the
        // right group at the 2 and finds the comma next to it; 1234 has a 1 there instead and is
        // refused outside mode 7. The j > 0 test keeps copy[j - 1] inside the copy and lets a text
        // end exactly at a group border.
        if (used >= g->elem_num) {
            g = g->prev;
            used = 0;
            if (!pg && j > 0 && copy[j - 1] != grp_char) {
                return XDEC_ERR_INVALID_NUM;
            }
        }
    }
    *cur = g;
    *used_out = used;
    return 0;
}

extern "C" int
char_to_dec_check_common_body_group(xqenv* env, const char* copy, int n, const num_to_char_fmt* fmt,
                                    char grp_char)
{
    const num_to_char_fmt_grp* g = nullptr;
    int used = 0;
    int rc = char_to_dec_get_digit_group(env, copy, n, fmt, grp_char, &g, &used);
    if (rc != 0) {
        return rc;
    }
    // A 0 of the model that got no digit: in the unused part of the current group
    // or in any group to its left.
    if (calc_var_get_compatible_mode(env) != 7 && g != nullptr) {
        // Groups fill from the right, so the free positions are the first elem_num - used ones.
        // With 0999 and the text 12, used is 2 and the free part is 0 and 9, so the 0 went
        // unfilled and the text is refused. With 9990 and the text 5 the free part holds only 9s
        // and passes.
        for (int i = 0; i < g->elem_num - used; ++i) {
            if (g->elems[i] == FMT_0) {
                return XDEC_ERR_INVALID_NUM;
            }
        }
        for (const num_to_char_fmt_grp* p = g->prev; p != nullptr; p = p->prev) {
            for (int i = 0; i < p->elem_num; ++i) {
                if (p->elems[i] == FMT_0) {
                    return XDEC_ERR_INVALID_NUM;
                }
            }
        }
    }
    return 0;
}

extern "C" int
char_to_dec_check_common_body_len(const char* plain, int len, const num_to_char_fmt* fmt, int e_pos,
                                  int dec_pos)
{
    // The integer part ends at the decimal character, else at the exponent letter, else at the
    // end. For 123.45E2 dec_pos is 3 and e_pos is 6, which gives 3 integer digits and 6 - 3 - 1 =
    // 2 fraction digits.
    int int_end = dec_pos >= 0 ? dec_pos : (e_pos >= 0 ? e_pos : len);
    if (dec_pos >= 0) {
        int frac_end = e_pos >= 0 ? e_pos : len;
        int frac = frac_end - dec_pos - 1;
        int allowed = fmt->dec_grp != nullptr ? fmt->dec_grp->elem_num : 0;
        if (frac > allowed) {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    (void)plain;
    if (int_end > num_fmt_grp_chain_len(fmt->int_grp_first)) {
        return XDEC_ERR_INVALID_NUM;
    }
    return 0;
}

// Zeros in the model fix the length, otherwise the x group only caps it. With a zero group of 1
// and an x group of 3 the text must have exactly 4 digits, so 001F passes and 1F does not; with
// the x group alone 1F is accepted.
extern "C" int
char_to_dec_x_body_check(const char* plain, int len, const num_to_char_fmt* fmt)
{
    (void)plain;
    int nx = fmt->x_grp != nullptr ? fmt->x_grp->elem_num : 0;
    if (fmt->zero_grp != nullptr) {
        return len == nx + fmt->zero_grp->elem_num ? 0 : XDEC_ERR_INVALID_NUM;
    }
    return len <= nx ? 0 : XDEC_ERR_INVALID_NUM;
}

// Tells whether the currency text at pos is the closing one: 1 if no digit, separator, decimal
// character or further currency text follows before an exponent letter, 0 if more of the number is
// still to come. The caller takes the postfix L only on 1.
extern "C" int
char_to_dec_check_l_tail(const num_to_char_fmt* fmt, const char* text, int pos, int cur_len,
                         int text_len, char grp_char)
{
    for (int i = pos + cur_len; i < text_len; ++i) {
        char c = text[i];
        if (c == 'e' || c == 'E') {
            break;
        }
        int n = 0;
        if (is_dec_digit(c) || c == grp_char || c == fmt->dec_char ||
            match_ci(text + i, text_len - i, fmt->currency, &n)) {
            return 0;
        }
    }
    return 1;
}

// Returns 1 when an opening sign was consumed, 0 when the character at *pos is still to be read,
// or an error, which the caller recognises by its being negative. A closing sign is cut off by
// lowering *end and still yields 0. Once a prefix element has been found no sign is looked for, so
// -$5 can be read but $-5 cannot.
extern "C" int
char_to_dec_is_nls_sign(xqenv* env, char_to_dec_read_state* st, const char* text, int* pos,
                        int* end, const num_to_char_fmt* fmt)
{
    if (!st->at_start || fmt->kind == NUM_FMT_KIND_X || st->sign != 0 || st->found_pre != 0) {
        return 0;
    }
    const int i = *pos;
    const char c = text[i];
    // Angle brackets are taken as a pair, the opening one by moving *pos and the closing one by
    // lowering *end, so <5> leaves just 5 to read with a negative sign. A lone bracket is left for
    // the main loop to refuse.
    if (c == '<' && *end - 1 > i && text[*end - 1] == '>' && (fmt->postfix_flags & FMT_PR)) {
        if (char_to_dec_string_postfix_parse(env, FMT_PR, st->found_pre, &st->found_post) != 0) {
            return XDEC_ERR_INVALID_NUM;
        }
        st->sign = -1;
        (*end)--;
        *pos = i + 1;
        return 1;
    }
    if (c == '+' || c == '-') {
        if (char_to_dec_string_prefix_parse(env, FMT_S, &st->found_pre, st->found_post) != 0) {
            return XDEC_ERR_INVALID_NUM;
        }
        st->sign = c == '-' ? -1 : 1;
        *pos = i + 1;
        return 1;
    }
    // A closing sign is looked at from the first character on, before any digit is stored. For 5-
    // the sign becomes -1 and *end drops to 1, so the main loop never meets the minus. The
    // position test keeps a single character from serving as both number and sign.
    char last = text[*end - 1];
    if ((last == '+' || last == '-') && *end - 1 > i) {
        uint32_t el = (fmt->postfix_flags & FMT_S)    ? (uint32_t)FMT_S
                      : (fmt->postfix_flags & FMT_MI) ? (uint32_t)FMT_MI
                                                      : 0u;
        if (el != 0 &&
            char_to_dec_string_postfix_parse(env, el, st->found_pre, &st->found_post) != 0) {
            return XDEC_ERR_INVALID_NUM;
        }
        st->sign = last == '-' ? -1 : 1;
        (*end)--;
    }
    return 0;
}

// Checks the text against the model and overwrites it with the cleaned number, setting *io_len to
// the new length. The result cannot outgrow the input, since each stored character and the minus
// stand for a character that was read, but the buffer needs one byte beyond the input for the
// terminating zero. On error the text and *io_len stay unchanged.
extern "C" int
char_to_dec_process_prefix_postfix(xqenv* env, char* text, uint16_t* io_len,
                                   const num_to_char_fmt* fmt, char grp_char)
{
    read_state st;
    int end = *io_len;
    int i = 0;
    int kind = fmt->kind;
    const char dec = fmt->dec_char;
    // Only leading spaces are dropped. An empty text, or one of spaces alone, is refused here,
    // which also guarantees a character for the sign check to look at.
    while (i < end && text[i] == ' ') {
        i++;
    }
    if (i >= end) {
        return XDEC_ERR_INVALID_NUM;
    }
    while (i < end) {
        char c = text[i];
        // The call may move i and end, so after a consumed sign the loop starts over to test the
        // bounds and read c again.
        int taken = char_to_dec_is_nls_sign(env, &st, text, &i, &end, fmt);
        if (taken < 0) {
            return taken;
        }
        if (taken > 0) {
            continue;
        }
        if (st.at_start && c == '$' && (fmt->prefix_flags & FMT_DOLLAR) &&
            !(st.found_pre & FMT_DOLLAR)) {
            if (char_to_dec_string_prefix_parse(env, FMT_DOLLAR, &st.found_pre, st.found_post) !=
                0) {
                return XDEC_ERR_INVALID_NUM;
            }
            i++;
            continue;
        }
        int clen = 0;
        // Currency texts are tried before digits and separators, so one that begins with such a
        // character is still taken whole. Each prefix element is accepted once, its bit in
        // found_pre barring a repeat.
        if (st.at_start) {
            uint32_t el = 0;
            if ((fmt->prefix_flags & FMT_L) && !(st.found_pre & FMT_L) &&
                match_ci(text + i, end - i, fmt->currency, &clen)) {
                el = FMT_L;
            } else if ((fmt->prefix_flags & FMT_C) && !(st.found_pre & FMT_C) &&
                       match_ci(text + i, end - i, fmt->iso_currency, &clen)) {
                el = FMT_C;
            }
            if (el != 0) {
                if (char_to_dec_string_prefix_parse(env, el, &st.found_pre, st.found_post) != 0) {
                    return XDEC_ERR_INVALID_NUM;
                }
                i += clen;
                continue;
            }
        } else if (kind != NUM_FMT_KIND_X && !st.exp_seen && !st.post_cur_seen) {
            uint32_t el = 0;
            if ((fmt->postfix_flags & FMT_L) && match_ci(text + i, end - i, fmt->currency, &clen) &&
                char_to_dec_check_l_tail(fmt, text, i, clen, end, grp_char)) {
                el = FMT_L;
            } else if ((fmt->postfix_flags & FMT_C) &&
                       match_ci(text + i, end - i, fmt->iso_currency, &clen)) {
                el = FMT_C;
            }
            if (el != 0) {
                if (char_to_dec_string_postfix_parse(env, el, st.found_pre, &st.found_post) != 0) {
                    return XDEC_ERR_INVALID_NUM;
                }
                st.post_cur_seen = true;
                i += clen;
                continue;
            }
        }
        if (char_to_dec_is_digit(kind, c)) {
            st.at_start = false;
            // Exponent digits skip this block: they go into plain but not into int_copy, because
            // the groups of the model describe the integer part alone. A digit after a closing
            // currency is refused.
            if (kind == NUM_FMT_KIND_COMMON && !st.exp_seen) {
                if (st.post_cur_seen) {
                    return XDEC_ERR_INVALID_NUM;
                }
                if (!st.dec_seen) {
                    st.int_copy[st.int_len++] = c;
                }
            }
            if (st.plain_len >= k_plain_max) {
                return XDEC_ERR_INVALID_NUM;
            }
            // The separator goes into int_copy only, never into plain. When the group and decimal
            // characters are the same, the character is read as the decimal one.
            st.plain[st.plain_len++] = c;
        } else if (c == grp_char && c != dec) {
            if (st.dec_seen || st.post_cur_seen) {
                return XDEC_ERR_INVALID_NUM;
            }
            st.at_start = false;
            if (kind == NUM_FMT_KIND_COMMON) {
                if (st.exp_seen) {
                    return XDEC_ERR_INVALID_NUM;
                }
                st.int_copy[st.int_len++] = c;
            }
        } else if (c != dec) {
            // What is left can only be an exponent letter or its sign, and only under a model with
            // EEEE after the number has begun. The sign must come directly after the letter: in
            // 1E-5 e_pos is 1 and plain_len is 2 at the minus, so it is taken, while in 1E5-3 the
            // minus comes too late.
            if (st.at_start || kind == NUM_FMT_KIND_X || !(fmt->postfix_flags & FMT_EEEE)) {
                return XDEC_ERR_INVALID_NUM;
            }
            if ((c == 'e' || c == 'E') && !st.exp_seen) {
                st.exp_seen = true;
                st.found_post |= FMT_EEEE;
                st.e_pos = st.plain_len;
            } else if ((c == '+' || c == '-') && st.exp_seen && !st.exp_sign_seen &&
                       st.plain_len == st.e_pos + 1) {
                st.exp_sign_seen = true;
            } else {
                return XDEC_ERR_INVALID_NUM;
            }
            if (st.plain_len >= k_plain_max) {
                return XDEC_ERR_INVALID_NUM;
            }
            st.plain[st.plain_len++] = c;
        } else {
            if (kind == NUM_FMT_KIND_X || st.dec_seen || st.post_cur_seen) {
                return XDEC_ERR_INVALID_NUM;
            }
            st.at_start = false;
            st.dec_seen = true;
            st.dec_pos = st.plain_len;
            if (st.plain_len >= k_plain_max) {
                return XDEC_ERR_INVALID_NUM;
            }
            st.plain[st.plain_len++] = c;
        }
        i++;
    }
    int rc = char_to_dec_check_prefix_postfix(env, fmt, st.found_pre, st.found_post);
    if (rc != 0) {
        return rc;
    }
    if (kind == NUM_FMT_KIND_X) {
        rc = char_to_dec_x_body_check(st.plain, st.plain_len, fmt);
    } else {
        // A text such as .5 puts nothing into int_copy, so there are no groups to walk, but its
        // fraction length is still checked.
        if (st.int_len > 0) {
            rc = char_to_dec_check_common_body_group(env, st.int_copy, st.int_len, fmt, grp_char);
        }
        if (rc == 0 && st.plain_len > 0) {
            rc = char_to_dec_check_common_body_len(st.plain, st.plain_len, fmt, st.e_pos,
                                                   st.dec_pos);
        }
    }
    if (rc != 0) {
        return rc;
    }
    int n = 0;
    // A positive sign is not written out, so +5 becomes 5. The X kind never gets a minus, since no
    // sign is read for it.
    if (st.sign < 0) {
        text[n++] = '-';
    }
    memcpy(text + n, st.plain, (size_t)st.plain_len);
    n += st.plain_len;
    text[n] = 0;
    *io_len = (uint16_t)n;
    return 0;
}

// The cleaned text still has the model's decimal character, so the conversion has to be told which
// one it is.
extern "C" int
char_to_dec_by_common_fmt(const char* plain, uint32_t len, const num_to_char_fmt* fmt, xdec* out)
{
    return xdec_from_char_with_nls(out, plain, len, (uint8_t)fmt->dec_char);
}

extern "C" int
char_to_dec_by_x_fmt(const char* plain, uint32_t len, xdec* out)
{
    for (uint32_t i = 0; i < len; ++i) {
        if (convert_hex(plain[i]) < 0) {
            return XDEC_ERR_INVALID_NUM;
        }
    }
    // Fifteen hexadecimal digits are 60 bits, so v cannot wrap. For 1F it goes from 0 to 1 and
    // then to 1 * 16 + 15 = 31.
    if (len <= 15) {
        uint64_t v = 0;
        for (uint32_t i = 0; i < len; ++i) {
            v = v * 16 + (uint64_t)convert_hex(plain[i]);
        }
        return xdec_from_ulint64(out, v);
    }
    xdec sixteen;
    xdec acc;
    xdec_from_ulint64(&sixteen, 16);
    xdec_fill_zero(&acc);
    // Longer texts are built up the same way in decimal arithmetic. The result is written over an
    // operand, so xdec_mul and xdec_add must allow that, and out is assigned only after the last
    // digit.
    for (uint32_t i = 0; i < len; ++i) {
        xdec d;
        xdec_from_ulint64(&d, (uint64_t)convert_hex(plain[i]));
        int rc = xdec_mul(&acc, &sixteen, &acc);
        if (rc == 0) {
            rc = xdec_add(&acc, &d, &acc);
        }
        if (rc < 0) {
            return rc;
        }
    }
    xdec_copy(out, &acc);
    return 0;
}

// Runs in a fixed order: set up the model, apply the nls text, parse the model, clean the number,
// convert it. Each step runs only if the earlier ones succeeded. The caller's text is not
// modified, as cleaning works on buf. A failure before the model is parsed leaves out untouched.
extern "C" int
char_to_dec_with_fmt_nls(xqenv* env, const char* text, uint32_t len, const char* fmt_text,
                         uint32_t fmt_len, const char* nls, uint32_t nls_len, const char* nls_chars,
                         xdec* out)
{
    static const char* const fn = "char_to_dec_with_fmt_nls";
    if (len > NUM_FMT_TEXT_MAX || (len > 0 && text == nullptr)) {
        xdec_env_push(env, XDEC_ERR_INVALID_NUM, fn);
        return XDEC_ERR_INVALID_NUM;
    }
    if (fmt_len > NUM_FMT_MAX_ELEMS) {
        xdec_env_push(env, XDEC_ERR_FMT, fn);
        return XDEC_ERR_FMT;
    }
    if (nls_len > NUM_FMT_NLS_MAX || (nls_len > 0 && nls == nullptr)) {
        xdec_env_push(env, XDEC_ERR_NLS, fn);
        return XDEC_ERR_NLS;
    }
    char buf[k_buf_size];
    if (len > 0) {
        memcpy(buf, text, len);
    }
    buf[len] = 0;
    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(env, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    if (heap == nullptr) {
        xdec_env_push(env, MEM_ERR_OUT_OF_MEMORY, fn);
        return MEM_ERR_OUT_OF_MEMORY;
    }
    num_to_char_fmt* fmt = nullptr;
    num_to_char_fmt_ctx* ctx = nullptr;
    // Set just before the conversion. Errors from the steps up to then are pushed to the
    // environment at the end, while a conversion error is only returned.
    bool final_conv = false;
    int rc = num_fmt_setup(env, fmt_text, fmt_len, heap, nls_chars, &fmt, &ctx);
    if (rc == 0 && nls_len > 0) {
        char nbuf[NUM_FMT_NLS_MAX + 1];
        memcpy(nbuf, nls, nls_len);
        nbuf[nls_len] = 0;
        rc = num_to_char_nls_str_parse(nbuf, nls_len, fmt, 0);
    }
    if (rc == 0) {
        // Read after the nls text has been applied and before the model is parsed, so the
        // separator used for reading does not depend on what the parse leaves in fmt.
        char nls_grp = fmt->grp_char;
        rc = num_to_char_fmt_str_parse(env, ctx, fmt);
        memset(out, 0, sizeof(*out));
        if (rc == 0 && fmt->kind != NUM_FMT_KIND_COMMON && fmt->kind != NUM_FMT_KIND_X) {
            rc = XDEC_ERR_FMT;
        }
        if (rc == 0) {
            char grp = char_to_dec_adjust_fmt_decimal_group(fmt, nls_grp);
            uint16_t n = (uint16_t)len;
            rc = char_to_dec_process_prefix_postfix(env, buf, &n, fmt, grp);
            if (rc == 0) {
                final_conv = true;
                rc = fmt->kind == NUM_FMT_KIND_X ? char_to_dec_by_x_fmt(buf, n, out)
                                                 : char_to_dec_by_common_fmt(buf, n, fmt, out);
            }
        }
    }
    // The heap starts in the local area and fmt is in use up to the conversion, so it is released
    // only here, on the one path that success and failure share.
    mem_heap_free(env, heap);
    if (rc < 0 && !final_conv) {
        xdec_env_push(env, rc, fn);
    }
    return rc;
}

extern "C" int
char_to_dec_with_fmt(xqenv* env, const char* text, uint32_t len, const char* fmt, uint32_t fmt_len,
                     xdec* out, const char* nls_chars)
{
    return char_to_dec_with_fmt_nls(env, text, len, fmt, fmt_len, nullptr, 0, nls_chars, out);
}
