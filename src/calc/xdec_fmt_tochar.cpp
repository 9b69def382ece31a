// TO_CHAR on decimals: the common, scientific, text-minimum, hexadecimal and Roman
// writers of a parsed model, and the assembly of the prefix and postfix elements.
#include <cstdio>
#include <cstring>
#include <new>

#include "xq/mem.h"
#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

// Work text of the writers and the assembly. The writers put out at most about
// 1,023 characters and the assembly adds a few fields; more is refused.
constexpr int k_text_cap = 1280;

// The text stays zero-terminated at s[len] after each append, with the extra byte of s kept for
// that zero. An append that would pass k_text_cap changes nothing but full, which stays set until
// text_clear, so a run of appends can be checked once at its end.
struct fmt_text {
    char s[k_text_cap + 1];
    int len;
    bool full;
};

namespace {

void
text_clear(fmt_text* t)
{
    t->len = 0;
    t->s[0] = 0;
    t->full = false;
}

// Inserts n characters before index pos by moving the tail and its terminating zero right. pos is
// taken by value, so a caller that keeps its start index puts the next insert to the left of this
// one: "  12" with start 2 becomes "  $12" after "$" and "  -$12" after "-".
void
ndec_append_prefix(fmt_text* t, int pos, const char* src, int n)
{
    if (n <= 0) {
        return;
    }
    if (t->len + n > k_text_cap) {
        t->full = true;
        return;
    }
    memmove(t->s + pos + n, t->s + pos, (size_t)(t->len - pos + 1));
    memcpy(t->s + pos, src, (size_t)n);
    t->len += n;
}

// Unlike ndec_append_prefix, this moves *pos past the new blanks, so the caller's index still
// points at the first character that is not padding and a later sign lands next to the number.
void
ndec_append_prefix_n_blank(fmt_text* t, int* pos, int n)
{
    if (n <= 0) {
        return;
    }
    if (t->len + n > k_text_cap) {
        t->full = true;
        return;
    }
    memmove(t->s + *pos + n, t->s + *pos, (size_t)(t->len - *pos + 1));
    memset(t->s + *pos, ' ', (size_t)n);
    t->len += n;
    *pos += n;
}

void
ndec_append_postfix(fmt_text* t, const char* src, int n)
{
    ndec_append_prefix(t, t->len, src, n);
}

// A count of zero or less does nothing, so callers may pass a plain difference such as a width
// minus a length without testing it first.
void
ndec_append_postfix_n_char(fmt_text* t, char c, int n)
{
    if (n <= 0) {
        return;
    }
    if (t->len + n > k_text_cap) {
        t->full = true;
        return;
    }
    memset(t->s + t->len, c, (size_t)n);
    t->len += n;
    t->s[t->len] = 0;
}

// Fills the text from its right end: characters are pushed leftwards.
struct rtext {
    // Characters occupy s[start] to s[k_text_cap - 1] and carry no terminating zero; rt_to_text
    // adds it. Filling leftwards lets the writers take digits from the lowest exponent up without
    // knowing the final length.
    char s[k_text_cap];
    int start;  // index of the leftmost character
    bool full;
};

void
rt_init(rtext* r)
{
    r->start = k_text_cap;
    r->full = false;
}

// Once start reaches 0 further characters are dropped and full is set; rt_to_text turns that into
// an error, so callers need not test each push.
void
rt_put(rtext* r, char c)
{
    if (r->start == 0) {
        r->full = true;
        return;
    }
    r->s[--r->start] = c;
}

int
rt_len(const rtext* r)
{
    return k_text_cap - r->start;
}

// Fails before touching out when characters were dropped. Otherwise the length is at most
// k_text_cap, which leaves room for the terminating zero in out.
int
rt_to_text(const rtext* r, fmt_text* out)
{
    if (r->full) {
        return XDEC_ERR_STR_TRUNC;
    }
    text_clear(out);
    int n = rt_len(r);
    memcpy(out->s, r->s + r->start, (size_t)n);
    out->len = n;
    out->s[n] = 0;
    return 0;
}

// One integer element with its context. zero_before looks strictly to the left: for the elements
// 9, 0, 9 it is false, false, true.
struct flat_elem {
    uint32_t flag;
    bool last_in_grp;
    bool zero_before;
};

// The integer elements left to right, with whether a 0 stands to the left.
int
flatten_int(const num_to_char_fmt* fmt, flat_elem* out)
{
    int n = 0;
    for (const num_to_char_fmt_grp* g = fmt->int_grp_first; g != nullptr; g = g->next) {
        for (int i = 0; i < g->elem_num && n < NUM_FMT_MAX_ELEMS; ++i) {
            out[n].flag = g->elems[i];
            out[n].last_in_grp = i == g->elem_num - 1;
            n++;
        }
    }
    // A second pass from the left is needed because the common writer walks the elements from the
    // right and could not yet know whether a 0 stands further left.
    bool zero = false;
    for (int i = 0; i < n; ++i) {
        out[i].zero_before = zero;
        if (out[i].flag == FMT_0) {
            zero = true;
        }
    }
    return n;
}

bool
is_digit_elem(uint32_t f)
{
    return f == FMT_0 || f == FMT_9;
}

int
dec_positions(const num_to_char_fmt* fmt)
{
    return fmt->dec_grp != nullptr ? fmt->dec_grp->elem_num : 0;
}

// Scientific form for EEEE of kinds 1 and 3, TME and long TM9.
int
xdec_to_char_eeee_rule_fmt(const num_fmt_digits* src, const num_to_char_fmt* fmt, char dec_char,
                           fmt_text* out)
{
    // Works on a copy because rounding changes the digits. The sign is not written here;
    // xdec_to_char_process_prefix_postfix adds it.
    num_fmt_digits dg = *src;
    int kind = fmt->kind;
    int exp = dg.len == 0 ? 0 : dg.exp10;
    int n;
    // The text-minimum kind keeps all significant digits. The other kinds keep n digits after the
    // first, and the exponent is read again after rounding because a carry can raise it: 9.96 with
    // n = 1 becomes 10 and is written as 1.0E+01.
    if (kind == NUM_FMT_KIND_TM) {
        n = dg.len > 0 ? dg.len - 1 : 0;
    } else {
        n = dec_positions(fmt);
        if (dg.len > 0) {
            num_fmt_digits_round(&dg, exp - n);
            exp = dg.exp10;
        }
    }
    // mant has room for the indexes 0 to NUM_FMT_MAX_ELEMS, so a larger n must be refused before
    // the fill.
    if (n > NUM_FMT_MAX_ELEMS) {
        return XDEC_ERR_FMT;
    }
    char mant[NUM_FMT_MAX_ELEMS + 1];
    // Positions past the significant digits are filled with '0': the value 5 with n = 2 gives the
    // mantissa digits 500.
    for (int i = 0; i <= n; ++i) {
        mant[i] = i < dg.len ? dg.d[i] : '0';
    }
    char etxt[16];
    int mag = exp < 0 ? -exp : exp;
    int elen = snprintf(etxt, sizeof(etxt), "%02d", mag);
    int ecount = exp <= 9 ? 2 : elen;
    rtext r;
    rt_init(&r);
    // All pushes go leftwards, so the exponent digits come first, then its sign, the E, the
    // fraction and at last the leading digit.
    for (int i = elen - 1; i >= 0; --i) {
        rt_put(&r, etxt[i]);
    }
    rt_put(&r, exp >= 0 ? '+' : '-');
    rt_put(&r, 'E');
    // Kind V writes its digits without a decimal character; the other kinds put one between the
    // first digit and the rest.
    if (kind == NUM_FMT_KIND_V) {
        for (int i = n; i >= 1; --i) {
            rt_put(&r, mant[i]);
        }
    } else {
        for (int i = n; i >= 1; --i) {
            rt_put(&r, mant[i]);
        }
        // A model that has a decimal point but no positions after it still shows the point, while
        // a text-minimum value of a single digit without one does not.
        if (n > 0 || fmt->dec_kind != 0) {
            rt_put(&r, dec_char);
        }
    }
    bool noted_blank = false;
    if (kind == NUM_FMT_KIND_COMMON || kind == NUM_FMT_KIND_V) {
        // Only one digit stands before the fraction, so the integer groups matter just up to the
        // first group character. With exactly one digit position before it, the character is
        // written after the leading digit; with more, only a blank to the left of that digit is
        // noted.
        int digits_before = 0;
        for (const num_to_char_fmt_grp* g = fmt->int_grp_first; g != nullptr; g = g->next) {
            if (g->elem_num == 1 && !is_digit_elem(g->elems[0])) {
                if (digits_before == 1) {
                    rt_put(&r, fmt->grp_char);
                } else if (digits_before > 1) {
                    noted_blank = true;
                }
                break;
            }
            digits_before += g->elem_num;
        }
    }
    rt_put(&r, mant[0]);
    if (noted_blank) {
        rt_put(&r, ' ');
    }
    // The blank evens out the width for a short exponent: " 1.2E+05" is as long as "1.2E+100".
    if ((fmt->postfix_flags & FMT_EEEE) && ecount < 3) {
        rt_put(&r, ' ');
    }
    return rt_to_text(&r, out);
}

}  // namespace

// Writes the magnitude only, at the model's full width, from the lowest decimal position up to the
// leftmost integer element. Sign, currency and the trimming of FM come later in
// xdec_to_char_process_prefix_postfix.
extern "C" int
xdec_to_char_by_common_fmt(const xdec* x, const num_to_char_fmt* fmt, fmt_text* out)
{
    num_fmt_digits dg;
    num_fmt_digits_of(x, &dg);
    if (fmt->postfix_flags & FMT_EEEE) {
        return xdec_to_char_eeee_rule_fmt(&dg, fmt, fmt->dec_char, out);
    }
    int n = dec_positions(fmt);
    // Rounding has to come before the integer digits are read, since a carry can add one: 99.96
    // with one decimal position becomes 100.0 and needs three integer positions. It also decides
    // zero: 0.004 with two positions is laid out as zero from here on.
    num_fmt_digits_round(&dg, -n);
    bool zero = dg.len == 0;
    rtext r;
    rt_init(&r);
    // The decimal positions are written for kind V as well, just without a point, which gives the
    // shifted value: 1.5 with two positions after the V comes out as 150.
    for (int e = -n; e <= -1; ++e) {
        rt_put(&r, num_fmt_digit_at(&dg, e));
    }
    bool has_point = fmt->kind == NUM_FMT_KIND_COMMON && fmt->dec_kind != 0;
    if (has_point) {
        rt_put(&r, fmt->dec_char);
    }
    flat_elem el[NUM_FMT_MAX_ELEMS];
    int ne = flatten_int(fmt, el);
    int next_e = 0;  // exponent of the next integer digit to use
    // For zero, and for a value below 1 whose exp10 is negative, top_e is below next_e from the
    // start, so no integer digit is ever taken.
    int top_e = zero ? -1 : dg.exp10;
    auto remains = [&]() { return !zero && next_e <= top_e; };
    bool zero_written = false;
    bool first9 = true;
    // Walks from the units position leftwards, each digit element using up one exponent. With 45,
    // the elements 9,999 give "45" behind three blanks, while 0,999 gives 0,045, because the
    // leading 0 makes the positions and the group character to its right visible.
    for (int i = ne - 1; i >= 0; --i) {
        const flat_elem& e = el[i];
        char c = ' ';
        if (!zero) {
            if (is_digit_elem(e.flag)) {
                if (remains()) {
                    c = num_fmt_digit_at(&dg, next_e++);
                } else if (e.flag == FMT_0 || e.zero_before) {
                    c = '0';
                }
            } else {
                c = (remains() || e.zero_before) ? fmt->grp_char : ' ';
            }
        } else if (e.flag == FMT_0) {
            // Zero has no integer digits to place, so the elements alone decide. A 0 always shows,
            // and zero_written records that the units side is settled.
            c = '0';
            zero_written = true;
        } else if (e.flag == FMT_9) {
            // The rightmost 9 shows the single 0 of a zero value, unless decimal positions follow:
            // 999 gives "  0", but 99.9 gives "  .0". With FM as the only prefix element the 0
            // before the point is kept, and a 0 element further left keeps it too.
            if (!zero_written && first9) {
                bool fm_last = fmt->prefix_flags == FMT_FM && e.last_in_grp;
                bool blank =
                    (fmt->dec_kind != 0 && n > 0 && !e.zero_before && !fm_last) ||
                    (fmt->dec_kind == 0 && fmt->kind == NUM_FMT_KIND_V && n > 0 && !e.zero_before);
                c = blank ? ' ' : '0';
                zero_written = true;
                first9 = false;
            } else {
                c = e.zero_before ? '0' : ' ';
            }
        } else {
            c = (zero_written && !e.zero_before) ? ' ' : fmt->grp_char;
        }
        rt_put(&r, c);
    }
    // Digits are left over, so the value does not fit and the partial text is replaced. The count
    // is the written width plus one for the sign: 1234 under 99.9 filled four places and becomes
    // five '#'.
    if (remains()) {
        int count = rt_len(&r) + 1;
        rt_init(&r);
        for (int i = 0; i < count; ++i) {
            rt_put(&r, '#');
        }
    }
    return rt_to_text(&r, out);
}

namespace {

// Plain length of the text-minimum form, its sign included.
int
xdec_to_char_len_ex(const num_fmt_digits* dg, const xdec_info* info)
{
    // Computes the length without writing the text. For -12.5, exp10 is 1 and len is 3, so 2
    // integer digits, 1 fraction digit, the sign and the point make 5. A pure fraction gains one
    // when info asks for the zero before the point.
    if (dg->len == 0) {
        return 1;
    }
    int intd = dg->exp10 >= 0 ? dg->exp10 + 1 : 0;
    int frac = dg->len - 1 - dg->exp10;
    if (frac < 0) {
        frac = 0;
    }
    return intd + frac + dg->neg + (frac > 0 ? 1 : 0) +
           ((intd == 0 && info->pure_with_zero == 1) ? 1 : 0);
}

}  // namespace

extern "C" int
xdec_to_char_by_tm_fmt(const xdec_info* info, const xdec* x, const num_to_char_fmt* fmt,
                       fmt_text* out)
{
    num_fmt_digits dg;
    num_fmt_digits_of(x, &dg);
    // The limit includes the sign: a 64-digit positive integer is still written plainly, the same
    // value negated counts 65 and takes the scientific form. The decimal character comes from info
    // here, not from the model, so callers must have set it.
    if ((fmt->prefix_flags & FMT_TME) || xdec_to_char_len_ex(&dg, info) > 64) {
        return xdec_to_char_eeee_rule_fmt(&dg, fmt, (char)info->dec_char, out);
    }
    char buf[160];
    uint32_t len = 0;
    int rc = xdec_to_char2_low(info, x, buf, sizeof(buf) - 1, &len, nullptr);
    if (rc < 0) {
        return rc;
    }
    const char* p = buf;
    // The minus is removed because the prefix and postfix step writes the sign; leaving it would
    // show it twice.
    if (len > 0 && buf[0] == '-') {
        p++;
        len--;
    }
    text_clear(out);
    ndec_append_postfix(out, p, (int)len);
    return 0;
}

namespace {

void
put_hashes(fmt_text* out, int n)
{
    text_clear(out);
    ndec_append_postfix_n_char(out, '#', n);
}

}  // namespace

// Yields a blank and w positions, or w + 1 '#' for a negative value or one with too many digits,
// so the width is the same either way.
extern "C" int
xdec_to_char_by_x_fmt(const xdec* x, const num_to_char_fmt* fmt, fmt_text* out)
{
    int nx = fmt->x_grp != nullptr ? fmt->x_grp->elem_num : 0;
    int nz = fmt->zero_grp != nullptr ? fmt->zero_grp->elem_num : 0;
    int w = nx + nz;
    const char* hex = fmt->x_upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digs[160];
    int nd = 0;
    int64_t v = 0;
    if (xdec_get_int64(x, &v) == 0) {
        if (v < 0) {
            put_hashes(out, w + 1);
            return 0;
        }
        uint64_t u = (uint64_t)v;
        // The body runs at least once so that zero yields the digit 0. Digits are stored lowest
        // first: 26 is stored as A, 1 and read backwards at the end.
        do {
            digs[nd++] = hex[u & 0xF];
            u >>= 4;
        } while (u != 0);
    } else {
        if (x->sign == XDEC_SIGN_NEG) {
            put_hashes(out, w + 1);
            return 0;
        }
        // Values that xdec_get_int64 does not deliver are rounded to an integer and divided by 16
        // step by step. The loop also stops when digs is full.
        xdec q;
        int rc = xdec_round(x, 0, 0, &q);
        if (rc < 0) {
            return rc;
        }
        while (q.sign != XDEC_SIGN_ZERO && nd < (int)sizeof(digs)) {
            int rem = 0;
            xdec nq;
            rc = xdec_div_get_quotient_int_by_16(&q, &nq, &rem);
            if (rc < 0) {
                return rc;
            }
            digs[nd++] = hex[rem & 0xF];
            q = nq;
        }
    }
    if (nd > w) {
        put_hashes(out, w + 1);
        return 0;
    }
    text_clear(out);
    // The leading blank takes the sign's place, as the later step adds no sign for this kind. Any
    // 0 in the model switches the padding to zeros over the whole width: 255 gives "   FF" under
    // XXXX and " 00FF" under 0XXX.
    int pad_to = nz > 0 ? w : nx;
    ndec_append_postfix_n_char(out, ' ', 1);
    ndec_append_postfix_n_char(out, nz > 0 ? '0' : ' ', pad_to - nd);
    for (int i = nd - 1; i >= 0; --i) {
        ndec_append_postfix(out, &digs[i], 1);
    }
    return 0;
}

namespace {

// Each table is indexed by one decimal digit. The thousands have only four entries, which is why
// xdec_to_rnu_char must refuse values above 3999 before the lookup.
const char* const RN_M_ARR[] = {"", "M", "MM", "MMM"};
const char* const RN_C_ARR[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
const char* const RN_X_ARR[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
const char* const RN_I_ARR[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};

}  // namespace

// Looks up one table per decimal digit: 1994 gives M, CM, XC and IV, so MCMXCIV. The result is
// right-aligned in 15 characters, the length of the longest numeral, MMMDCCCLXXXVIII for 3888; a
// value outside 1 to 3999 gives 15 '#' instead.
extern "C" int
xdec_to_rnu_char(const xdec* x, fmt_text* out, int upper)
{
    int32_t v = 0;
    if (xdec_get_int(x, &v) != 0) {
        return XDEC_ERR_INVALID_NUM;
    }
    if (v < 1 || v > 3999) {
        put_hashes(out, 15);
        return 0;
    }
    char rn[32];
    snprintf(rn, sizeof(rn), "%s%s%s%s", RN_M_ARR[v / 1000], RN_C_ARR[(v / 100) % 10],
             RN_X_ARR[(v / 10) % 10], RN_I_ARR[v % 10]);
    int n = (int)strlen(rn);
    if (!upper) {
        for (int i = 0; i < n; ++i) {
            // The tables hold only capital letters, so the shift needs no test of the character.
            rn[i] = (char)(rn[i] - 'A' + 'a');
        }
    }
    text_clear(out);
    ndec_append_postfix_n_char(out, ' ', 15 - n);
    ndec_append_postfix(out, rn, n);
    return 0;
}

namespace {

bool
xdec_to_char_has_digit_not_zero(const fmt_text* t)
{
    for (int i = 0; i < t->len; ++i) {
        if (t->s[i] >= '1' && t->s[i] <= '9') {
            return true;
        }
    }
    return false;
}

// Puts the currency text at its place and pads on the left, so that text and blanks together fill
// the fixed width of 7 (C) or 10 (L). *start ends after the padding. A currency text longer than
// the width gets no blanks, since the count is then negative.
void
xdec_to_char_prefix_postfix_c_l_flag(const num_to_char_fmt* fmt, fmt_text* t, int* start, bool is_c,
                                     bool prefix)
{
    const char* cur = is_c ? fmt->iso_currency : fmt->currency;
    int width = is_c ? 7 : 10;
    int n = (int)strnlen(cur, 10);
    // The hexadecimal kind shows no currency, but keeps its width as blanks.
    if (fmt->kind == NUM_FMT_KIND_X) {
        ndec_append_prefix_n_blank(t, start, width);
        return;
    }
    // The prefix insert leaves *start on the first currency character, so the blanks go to its
    // left: "12" with USD becomes "    USD12" with *start at 4, and the sign written later stands
    // before USD.
    if (prefix) {
        ndec_append_prefix(t, *start, cur, n);
    } else if (fmt->postfix_flags & FMT_EEEE) {
        // With an exponent the currency goes between the mantissa and the E.
        const char* e = strchr(t->s, 'E');
        ndec_append_prefix(t, e != nullptr ? (int)(e - t->s) : t->len, cur, n);
    } else {
        ndec_append_postfix(t, cur, n);
    }
    ndec_append_prefix_n_blank(t, start, width - n);
}

void
xdec_to_char_fm_trunc_blank_and_end_zero(const num_to_char_fmt* fmt, fmt_text* t, int start)
{
    // Everything before start is dropped along with the blanks that follow it, so start must not
    // lie past a sign or currency that has to stay. ndec_append_prefix keeps this true by not
    // moving the index.
    int first = start;
    while (first < t->len && t->s[first] == ' ') {
        first++;
    }
    memmove(t->s, t->s + first, (size_t)(t->len - first + 1));
    t->len -= first;
    while (t->len > 0 && t->s[t->len - 1] == ' ') {
        t->len--;
    }
    t->s[t->len] = 0;
    int n = dec_positions(fmt);
    // Trailing zeros are cut only in a plain decimal text that shows its decimal character; a text
    // blanked by B has none.
    if (fmt->kind != NUM_FMT_KIND_COMMON || (fmt->postfix_flags & FMT_EEEE) || n == 0 ||
        fmt->dec_kind == 0 || memchr(t->s, fmt->dec_char, (size_t)t->len) == nullptr) {
        return;
    }
    // Compares text and model from the right and stops at the first digit that is not 0 or element
    // that is not 9. 1.500 under 9.099 loses two zeros and gives 1.5, under 9.990 it loses none,
    // and 1.00 under 9.99 becomes "1." with the point kept. A trailing sign ends the loop at once.
    int cut = 0;
    for (int j = 0; j < n && j < t->len; ++j) {
        if (t->s[t->len - 1 - j] != '0' || fmt->dec_grp->elems[n - 1 - j] != FMT_9) {
            break;
        }
        cut++;
    }
    t->len -= cut;
    t->s[t->len] = 0;
}

}  // namespace

// The order of steps matters: currency goes in before the leading sign so that the sign ends up to
// its left, blanking by B comes before the signs so that they can be suppressed, and FM comes last
// to strip the padding the others added. The appends do not report a full text, so full is tested
// at each return.
extern "C" int
xdec_to_char_process_prefix_postfix(uint8_t sign, const num_to_char_fmt* fmt, bool value_zero,
                                    fmt_text* t)
{
    bool neg = sign == XDEC_SIGN_NEG;
    uint32_t pre = fmt->prefix_flags;
    uint32_t post = fmt->postfix_flags;
    int kind = fmt->kind;
    // An overflow text only grows by the width of its currency element, 1, 7 or 10. Its sign place
    // is already counted by the writer, and the remaining elements are not applied.
    if (t->len > 0 && t->s[t->len - 1] == '#') {
        if (pre & FMT_DOLLAR) {
            ndec_append_postfix_n_char(t, '#', 1);
        } else if ((pre | post) & FMT_C) {
            ndec_append_postfix_n_char(t, '#', 7);
        } else if ((pre | post) & FMT_L) {
            ndec_append_postfix_n_char(t, '#', 10);
        }
        return t->full ? XDEC_ERR_STR_TRUNC : 0;
    }
    // start is the first character that is not a blank. The inserts below go there, next to the
    // number and not at the left edge of the field.
    int start = 0;
    while (start < t->len && t->s[start] == ' ') {
        start++;
    }
    if (pre & FMT_DOLLAR) {
        if (kind == NUM_FMT_KIND_X) {
            ndec_append_prefix_n_blank(t, &start, 1);
        } else {
            ndec_append_prefix(t, start, "$", 1);
        }
    } else if (pre & FMT_L) {
        xdec_to_char_prefix_postfix_c_l_flag(fmt, t, &start, false, true);
    } else if (pre & FMT_C) {
        xdec_to_char_prefix_postfix_c_l_flag(fmt, t, &start, true, true);
    }
    bool blanked = false;
    // The second test catches values that only round to zero: 0.004 is not zero, but under two
    // decimals its text holds no digit from 1 to 9. Moving start to the end makes the later FM
    // step drop these blanks as well.
    if ((pre & FMT_B) && kind != NUM_FMT_KIND_X &&
        (value_zero || !xdec_to_char_has_digit_not_zero(t))) {
        memset(t->s, ' ', (size_t)t->len);
        start = t->len;
        blanked = true;
    }
    // The hexadecimal and Roman writers have already turned negative values into '#', so no sign
    // is needed for them.
    bool signed_kind =
        kind != NUM_FMT_KIND_X && kind != NUM_FMT_KIND_RN && kind != NUM_FMT_KIND_RN_LOWER;
    if (signed_kind) {
        if (pre & FMT_S) {
            if (blanked) {
                ndec_append_prefix_n_blank(t, &start, 1);
            } else {
                ndec_append_prefix(t, start, neg ? "-" : "+", 1);
            }
        } else if ((post & (FMT_MI | FMT_PR | FMT_S)) == 0) {
            // Without any sign element a minus goes before the number and a blank takes its place
            // for other values, so both have the same width. The text-minimum kind gets no such
            // blank.
            if (neg && !blanked) {
                ndec_append_prefix(t, start, "-", 1);
            } else if (kind != NUM_FMT_KIND_TM) {
                ndec_append_prefix_n_blank(t, &start, 1);
            }
        }
    }
    if (post & FMT_C) {
        xdec_to_char_prefix_postfix_c_l_flag(fmt, t, &start, true, false);
    } else if (post & FMT_L) {
        xdec_to_char_prefix_postfix_c_l_flag(fmt, t, &start, false, false);
    }
    if (post & FMT_MI) {
        ndec_append_postfix(t, (neg && !blanked) ? "-" : " ", 1);
    } else if (post & FMT_S) {
        ndec_append_postfix(t, blanked ? " " : (neg ? "-" : "+"), 1);
    } else if (post & FMT_PR) {
        // Both branches add one character on each side: 12 becomes " 12 " and -12 becomes "<12>".
        if (neg && !blanked) {
            ndec_append_prefix(t, start, "<", 1);
            ndec_append_postfix(t, ">", 1);
        } else {
            ndec_append_prefix_n_blank(t, &start, 1);
            ndec_append_postfix(t, " ", 1);
        }
    }
    if (pre & FMT_FM) {
        xdec_to_char_fm_trunc_blank_and_end_zero(fmt, t, start);
    }
    return t->full ? XDEC_ERR_STR_TRUNC : 0;
}

namespace {

// out_size counts the terminating zero, so a text of 10 characters needs 11 bytes. On failure out
// is left untouched.
int
copy_out(const fmt_text* t, char* out, uint32_t out_size)
{
    if (out == nullptr || (uint32_t)t->len + 1 > out_size) {
        return XDEC_ERR_STR_TRUNC;
    }
    memcpy(out, t->s, (size_t)t->len + 1);
    return 0;
}

// Runs body with a heap over a stack area, freeing it on every path.
template <class F>
int
with_heap(xqenv* env, F body)
{
    // The heap and its area end with this call, so body must not let a pointer into the heap, such
    // as the parsed model, outlive it.
    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(env, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    if (heap == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    int rc = body(heap);
    mem_heap_free(env, heap);
    return rc;
}

}  // namespace

// Runs the writer for the model's kind, then the prefix and postfix step, then the copy to out,
// each only if the one before succeeded; on an error out is not written. info supplies the decimal
// character of text-minimum models and is not set from fmt here, so the caller must make the two
// agree.
extern "C" int
xdec_to_char_with_fmt_info_low_size(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                    uint32_t out_size, num_to_char_fmt* fmt,
                                    num_to_char_fmt_ctx* ctx)
{
    (void)ctx;
    (void)env;
    xdec copy;
    xdec_copy(&copy, x);
    fmt_text* t = new (std::nothrow) fmt_text;
    if (t == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    text_clear(t);
    int rc;
    switch (fmt->kind) {
    case NUM_FMT_KIND_COMMON:
    case NUM_FMT_KIND_V:
        rc = xdec_to_char_by_common_fmt(&copy, fmt, t);
        break;
    case NUM_FMT_KIND_TM:
        rc = xdec_to_char_by_tm_fmt(info, &copy, fmt, t);
        break;
    case NUM_FMT_KIND_X:
        rc = xdec_to_char_by_x_fmt(&copy, fmt, t);
        break;
    case NUM_FMT_KIND_RN:
        rc = xdec_to_rnu_char(&copy, t, 1);
        break;
    case NUM_FMT_KIND_RN_LOWER:
        rc = xdec_to_rnu_char(&copy, t, 0);
        break;
    default:
        rc = XDEC_ERR_FMT;
        break;
    }
    if (rc == 0) {
        // Takes the sign and the zero state of the value itself, not of its rounded text.
        rc = xdec_to_char_process_prefix_postfix(x->sign, fmt, copy.sign == XDEC_SIGN_ZERO, t);
    }
    if (rc == 0) {
        rc = copy_out(t, out, out_size);
    }
    delete t;
    return rc;
}

extern "C" int
xdec_to_char_with_fmt_info_size(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                uint32_t out_size, const char* fmt_text, uint32_t fmt_len,
                                const char* nls_chars)
{
    int rc = XDEC_ERR_FMT;
    // An overlong model is refused before a heap is created.
    if (fmt_len <= NUM_FMT_MAX_ELEMS) {
        rc = with_heap(env, [&](mem_heap* heap) {
            num_to_char_fmt* fmt = nullptr;
            num_to_char_fmt_ctx* ctx = nullptr;
            int r = xdec_to_char_fmt_parse(env, fmt_text, fmt_len, &fmt, &ctx, heap, nls_chars);
            if (r == 0) {
                // The text-minimum writer reads the decimal character from info, so the model's
                // must be copied there first. The caller's info keeps it after the call.
                info->dec_char = (uint8_t)fmt->dec_char;
                r = xdec_to_char_with_fmt_info_low_size(env, info, x, out, out_size, fmt, ctx);
            }
            return r;
        });
    }
    if (rc != 0) {
        xdec_env_push(env, rc, "xdec_to_char_with_fmt_info");
    }
    return rc;
}

// Adds an NLS parameter text to the conversion. num_fmt_setup must run first because it creates
// the model that the NLS text is parsed into; the model text itself is parsed last. A zero nls_len
// skips the NLS step, while a null nls with a length is refused.
extern "C" int
xdec_to_char_with_nls_info_size(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                uint32_t out_size, const char* fmt_text, uint32_t fmt_len,
                                const char* nls, uint32_t nls_len, const char* nls_chars)
{
    int rc;
    if (fmt_len > NUM_FMT_MAX_ELEMS) {
        rc = XDEC_ERR_FMT;
    } else if (nls_len > NUM_FMT_NLS_MAX || (nls_len > 0 && nls == nullptr)) {
        rc = XDEC_ERR_NLS;
    } else {
        rc = with_heap(env, [&](mem_heap* heap) {
            num_to_char_fmt* fmt = nullptr;
            num_to_char_fmt_ctx* ctx = nullptr;
            int r = num_fmt_setup(env, fmt_text, fmt_len, heap, nls_chars, &fmt, &ctx);
            if (r == 0 && nls_len > 0) {
                // The parser is given a zero-terminated copy, as the caller's text comes with a
                // length only. The check against NUM_FMT_NLS_MAX above guarantees that it fits.
                char nbuf[NUM_FMT_NLS_MAX + 1];
                memcpy(nbuf, nls, nls_len);
                nbuf[nls_len] = 0;
                r = num_to_char_nls_str_parse(nbuf, nls_len, fmt, 1);
            }
            if (r == 0) {
                r = num_fmt_parse_checked(env, ctx, fmt);
            }
            if (r == 0) {
                info->dec_char = (uint8_t)fmt->dec_char;
                r = xdec_to_char_with_fmt_info_low_size(env, info, x, out, out_size, fmt, ctx);
            }
            return r;
        });
    }
    if (rc != 0) {
        xdec_env_push(env, rc, "xdec_to_char_with_nls_info");
    }
    return rc;
}

// Takes no output size: out must have room for XDEC_FMT_OUT_SIZE bytes, as in the other entries
// without a size parameter.
extern "C" int
xdec_to_char_with_fmt_info(xqenv* env, xdec_info* info, const xdec* x, char* out, const char* fmt,
                           uint32_t fmt_len, const char* nls_chars)
{
    return xdec_to_char_with_fmt_info_size(env, info, x, out, XDEC_FMT_OUT_SIZE, fmt, fmt_len,
                                           nls_chars);
}

extern "C" int
xdec_to_char_with_fmt(xqenv* env, const xdec* x, char* out, const char* fmt, uint32_t fmt_len,
                      const char* nls_chars)
{
    xdec_info info;
    // The '.' is only a start value; once the model is parsed its own decimal character replaces
    // it.
    xdec_info_set_with_flag(env, &info, '.', 1);
    return xdec_to_char_with_fmt_info(env, &info, x, out, fmt, fmt_len, nls_chars);
}

extern "C" int
xdec_to_char_with_fmt_info_low(xqenv* env, xdec_info* info, const xdec* x, char* out,
                               num_to_char_fmt* fmt, num_to_char_fmt_ctx* ctx)
{
    return xdec_to_char_with_fmt_info_low_size(env, info, x, out, XDEC_FMT_OUT_SIZE, fmt, ctx);
}

extern "C" int
xdec_to_char_with_fmt_low(xqenv* env, const xdec* x, char* out, num_to_char_fmt* fmt,
                          num_to_char_fmt_ctx* ctx)
{
    xdec_info info;
    // No parse follows on this path to fill in the decimal character, so it is taken from the
    // finished model here.
    xdec_info_set_with_flag(env, &info, (uint8_t)fmt->dec_char, 1);
    return xdec_to_char_with_fmt_info_low(env, &info, x, out, fmt, ctx);
}

extern "C" int
xdec_to_char_with_nls_info(xqenv* env, xdec_info* info, const xdec* x, char* out, const char* fmt,
                           uint32_t fmt_len, const char* nls, uint32_t nls_len,
                           const char* nls_chars)
{
    return xdec_to_char_with_nls_info_size(env, info, x, out, XDEC_FMT_OUT_SIZE, fmt, fmt_len, nls,
                                           nls_len, nls_chars);
}

extern "C" int
xdec_to_char_with_nls(xqenv* env, const xdec* x, char* out, const char* fmt, uint32_t fmt_len,
                      const char* nls, uint32_t nls_len, const char* nls_chars)
{
    xdec_info info;
    xdec_info_set_with_flag(env, &info, '.', 1);
    return xdec_to_char_with_nls_info(env, &info, x, out, fmt, fmt_len, nls, nls_len, nls_chars);
}
