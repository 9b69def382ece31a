/* Date-time literals without a format model: the parse-info record, the parser of
 * dates, times, timestamps, keyword literals and offsets under each compatibility
 * mode, and the rounding of a value to a type's fraction precision. */
#include <string.h>

#include "xqtime_priv.h"

namespace {

/* The parser keeps its trimmed copy here; longer texts are no literal. */
constexpr uint32_t kLitMax = 128;

// The state is the next element to fill, not the last one filled. The numeric order matters: code
// steps from hour to second by adding 1, tests ranges such as ST_YEAR to ST_SEC, and
// xqtime_from_char_with_chg_dtype compares the final state with 5.
enum {
    ST_YEAR = 1,
    ST_MONTH = 2,
    ST_DAY = 3,
    ST_HOUR = 4,
    ST_MIN = 5,
    ST_SEC = 6,
    ST_FRAC = 7,
    ST_ZONE_HOUR = 8,
    ST_ZONE_MIN = 9,
    ST_SIGNED_YEAR = 10
};

// Working state of one literal, shared by the segment and separator steps. parse_low fills it with
// a positional initializer, so a field added or moved here must be matched there.
struct LitCtx {
    xqenv* env;
    const xqtime_info* info;
    xqtime* out;
    int32_t mode;
    char frac_sep;
    int32_t state;
    int32_t sign; /* last "+" or "-" of a separator run (1 or -1), 0 none */
    bool t_seen;
    bool zone_set;
    int32_t prec; /* fraction digits found: 0, 6 or 9 */
    bool zone_done; /* a complete zone ends the literal: no element may follow it */
};

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool
is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The caller guarantees digits and passes at most nine of them, which keeps the result within
// int32_t. No digits give 0.
int32_t
read_num(const char* p, uint32_t n)
{
    int32_t v = 0;
    for (uint32_t i = 0; i < n; i++) {
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

/* Digits of the year in a segment of seg_len digits; -1 refuses the segment. */
int32_t
year_digits(const LitCtx& c, uint32_t seg_len, bool final)
{
    // Four digits are a year alone, and eight are a year followed by month and day: "20200101"
    // leaves "0101" for the next states.
    if (seg_len == 4 || seg_len == 8) {
        return 4;
    }
    bool narrow = (c.mode == CALC_MODE_MYSQL && c.info->strict_flag == 1) || c.mode == CALC_MODE_PG;
    if (narrow) {
        // A short year needs more text after it, so it is refused when its segment ends the
        // literal.
        if (seg_len >= 1 && seg_len <= 3) {
            return final ? -1 : (int32_t)seg_len;
        }
        // Six digits are read as two each for year, month and day: "200101" has the year 20, which
        // adjust_year then moves to 2020.
        return seg_len == 6 ? 2 : -1;
    }
    if (c.mode == CALC_MODE_MSSQL) {
        if (seg_len == 1 || seg_len == 2) {
            return final ? -1 : (int32_t)seg_len;
        }
        return seg_len == 6 ? 2 : -1;
    }
    // The remaining modes, and MySQL without the strict flag, take up to four digits from any
    // length. Here "200101" is the year 2001 and month 01, and the text is refused if it ends
    // there.
    return seg_len < 4 ? (int32_t)seg_len : 4;
}

/* The year adjustment of the mode for a year read with n digits. */
bool
adjust_year(int32_t mode, int32_t* year, int32_t n)
{
    int32_t y = *year;
    if (y < -4712 || y > 9999) {
        return false;
    }
    // A negative year gets no century and skips the zero checks below.
    if (y < 0) {
        return true;
    }
    switch (mode) {
    case CALC_MODE_MYSQL:
        // Needs exactly two digits: "69" becomes 2069 and "70" becomes 1970, while "069" stays 69.
        // Year 0 is accepted in this mode.
        if (n == 2 && y <= 99) {
            y += y < 70 ? 2000 : 1900;
        }
        break;
    case CALC_MODE_PG:
        // One digit is enough here, and "00" becomes 2000; a zero written with three or four
        // digits is refused.
        if (n <= 2 && y <= 99) {
            y += y < 70 ? 2000 : 1900;
        } else if (y == 0) {
            return false;
        }
        break;
    case CALC_MODE_MSSQL:
        // The pivot is 50 in this mode: "49" becomes 2049 and "50" becomes 1950.
        if (n <= 2) {
            y += y < 50 ? 2000 : 1900;
        } else if (n == 3 || y == 0) {
            return false;
        }
        break;
    default:
        if (y == 0) {
            return false;
        }
        break;
    }
    *year = y;
    return true;
}

bool
set_fraction(LitCtx& c, const char* p, uint32_t n)
{
    // A separator with no digits after it, as in "10:30:00.", is accepted and leaves the precision
    // at 0.
    if (n == 0) {
        return true;
    }
    bool lenient = c.mode == CALC_MODE_PG || c.mode == CALC_MODE_MYSQL;
    if (!lenient && n > 9) {
        return false;
    }
    uint32_t take = n > 9 ? 9 : n;
    int32_t ns = read_num(p, take);
    // Scales the digits to nanoseconds: "5" becomes 500000000 and "000123" becomes 123000.
    for (uint32_t i = take; i < 9; i++) {
        ns *= 10;
    }
    if (lenient) {
        xqt_set_frac(c.out, (uint32_t)ns);
        c.prec = 6;
        // Six digits or fewer need no rounding. With seven or more, "59.9999995" rounds up to a
        // full second and carries, so the date and time fields must already be in c.out.
        if (take >= 7 && xqtime_round_by_dtype_prec(c.env, c.out, c.info->dtype, 6, c.out) != 0) {
            return false;
        }
        return true;
    }
    if (c.info->ifun_dt_mode == 1) {
        c.prec = 9;
    } else {
        c.prec = 6;
        // The digits past the sixth are cut, not rounded: 123456789 becomes 123456000.
        ns -= ns % 1000;
    }
    xqt_set_frac(c.out, (uint32_t)ns);
    return true;
}

/* One digit segment [p, p + n) for the current state; fills as many elements as
 * its digits last. */
bool
element_step(LitCtx& c, const char* p, uint32_t n, bool final)
{
    // A segment without digits in mid-text, such as one before a leading sign, fills nothing and
    // keeps the state.
    if (n == 0 && !final) {
        return true;
    }
    uint32_t i = 0;
    bool first = true;
    // The body runs at least once, so a literal that ends on a separator still has its next
    // element judged with no digits: "10:" reads as minute 0.
    while (first || i < n) {
        first = false;
        uint32_t rest = n - i;
        const char* d = p + i;
        switch (c.state) {
        case ST_YEAR: {
            int32_t k = year_digits(c, n, final);
            if (k < 0) {
                return false;
            }
            if ((uint32_t)k > rest) {
                k = (int32_t)rest;
            }
            int32_t y = read_num(d, (uint32_t)k);
            if (!adjust_year(c.mode, &y, k) || xqtime_set_year(c.out, y) != 0) {
                return false;
            }
            i += (uint32_t)k;
            c.state = ST_MONTH;
            if (final && i == n) {
                // A year on its own is a literal in this mode alone: "2020" means 2020-01-01.
                // Elsewhere a date must reach its day.
                if (c.mode == CALC_MODE_MSSQL && n == 4) {
                    c.out->b[XQT_MONTH] = 1;
                    c.out->b[XQT_DAY] = 1;
                    return true;
                }
                return false;
            }
            break;
        }
        case ST_SIGNED_YEAR: {
            // A complete zone parks the state here, so digits that follow it, as in "+08:00 12",
            // are refused.
            if (c.zone_done) {
                return false;
            }
            uint32_t k = rest > 4 ? 4 : rest;
            int32_t y = read_num(d, k);
            if (c.sign < 0) {
                y = -y;
            }
            // The year's sign is no zone's: a zone needs its own in a separator run.
            c.sign = 0;
            if (!adjust_year(c.mode, &y, (int32_t)k) || xqtime_set_year(c.out, y) != 0) {
                return false;
            }
            i += k;
            c.state = ST_MONTH;
            if (final && i == n) {
                return false;
            }
            break;
        }
        case ST_MONTH: {
            uint32_t k = rest > 2 ? 2 : rest;
            if (xqtime_set_month(c.out, read_num(d, k)) != 0) {
                return false;
            }
            i += k;
            c.state = ST_DAY;
            if (final && i == n) {
                return false;
            }
            break;
        }
        case ST_DAY: {
            uint32_t k = rest > 2 ? 2 : rest;
            int32_t day = read_num(d, k);
            // The day is adjusted and checked against the stored year and month, which is why both
            // must be set before it.
            xqtime_glgl_adjust_day(c.mode, xqt_year(c.out), c.out->b[XQT_MONTH], &day);
            if (xqtime_set_day_by_comp_mode(c.mode, c.out, day) != 0) {
                return false;
            }
            i += k;
            c.state = ST_HOUR;
            break;
        }
        case ST_HOUR:
        case ST_MIN:
        case ST_SEC: {
            uint32_t k = rest > 2 ? 2 : rest;
            int32_t v = read_num(d, k);
            int rc = c.state == ST_HOUR  ? xqtime_set_hour(c.out, v)
                     : c.state == ST_MIN ? xqtime_set_min(c.out, v)
                                         : xqtime_set_sec(c.out, v);
            if (rc != 0) {
                return false;
            }
            i += k;
            if (c.state == ST_SEC) {
                // A fraction follows when digits are left in the segment, as in "103000123", or
                // when the separator comes directly after the seconds. p[n] is read just for a
                // segment that is not final, where a character is sure to follow.
                c.state = (i < n || (!final && p[n] == c.frac_sep)) ? ST_FRAC : ST_ZONE_HOUR;
            } else {
                c.state += 1;
            }
            break;
        }
        case ST_FRAC:
            if (!set_fraction(c, d, rest)) {
                return false;
            }
            i = n;
            c.state = ST_ZONE_HOUR;
            break;
        case ST_ZONE_HOUR: {
            uint32_t k = rest > 2 ? 2 : rest;
            int32_t h = read_num(d, k);
            // An offset needs its own "+" or "-", so "10:30:00 08" is refused.
            if (h > 14 || c.sign == 0) {
                return false;
            }
            int32_t z = h * 60 * c.sign;
            if (z < -779 || z > 840) {
                return false;
            }
            // The hours are stored at once, so "+08" is a full offset of 480 and the minutes are
            // optional.
            xqtime_set_tz(c.out, z);
            c.zone_set = true;
            i += k;
            c.state = ST_ZONE_MIN;
            break;
        }
        case ST_ZONE_MIN: {
            if (rest > 2) {
                return false;
            }
            int32_t m = read_num(d, rest);
            if (m > 59 || !c.zone_set) {
                return false;
            }
            // The minutes take the sign of the hours: "-03:30" is -180 - 30 = -210. The range is
            // tested again because "+14:30" passes as 840 and then reaches 870.
            int32_t z = xqt_zone(c.out) + m * (c.sign < 0 ? -1 : 1);
            if (z < -779 || z > 840) {
                return false;
            }
            xqtime_set_tz(c.out, z);
            i = n;
            c.state = ST_SIGNED_YEAR;
            c.zone_done = true;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

/* One separator run at buf[*pos]; the run ends at the next digit or the end. */
bool
separator_run(LitCtx& c, const char* buf, uint32_t len, uint32_t* pos)
{
    uint32_t p = *pos;
    // A literal may start with a digit or a sign, but with no other separator.
    if (p == 0 && buf[0] != '+' && buf[0] != '-') {
        return false;
    }
    bool other = false;
    for (; p < len && !is_digit(buf[p]); p++) {
        char ch = buf[p];
        if (ch == ' ' || ch == '\r' || ch == '\n') {
            continue;
        }
        // Blanks are free, but one run may hold a single other character: "2020 - 01" passes and
        // "2020--01" does not.
        if (other) {
            return false;
        }
        other = true;
        if (ch == 'T' || ch == 't') {
            // "T" is accepted once, and just between the day and the hour.
            if (c.t_seen || c.state != ST_HOUR) {
                return false;
            }
            c.t_seen = true;
            continue;
        }
        if (is_alpha(ch)) {
            return false;
        }
        // Between date and time elements any character that is not a letter separates, so
        // "2020/01.01" is a date. A "-" before the hour is the exception.
        if (c.state >= ST_YEAR && c.state <= ST_SEC) {
            if (c.state == ST_HOUR && ch == '-') {
                return false;
            }
        } else if (c.state == ST_FRAC) {
            if (ch != c.frac_sep) {
                return false;
            }
        } else if (c.zone_done) {
            return false;
        } else if (ch == '+' || ch == '-') {
            c.sign = ch == '-' ? -1 : 1;
        } else if (!(ch == ':' && c.state == ST_ZONE_MIN)) {
            return false;
        }
    }
    *pos = p;
    return true;
}

// Compares without regard to ASCII case; kw itself must be in upper case. It tests a prefix and
// not a whole word, so the order of the keyword table matters.
bool
keyword_at(const char* buf, uint32_t len, const char* kw, uint32_t* kw_len)
{
    uint32_t n = (uint32_t)strlen(kw);
    if (len < n) {
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        char ch = buf[i];
        if (ch >= 'a' && ch <= 'z') {
            ch = (char)(ch - 'a' + 'A');
        }
        if (ch != kw[i]) {
            return false;
        }
    }
    *kw_len = n;
    return true;
}

// Returns 1 for a literal and 0 for a refusal, after which *out may be partly filled. *flags is
// also an input: XQTIME_LIT_TIME starts the scan at the hour, and XQTIME_LIT_DATE turns off the
// colon test. depth is 1 inside a quoted keyword literal.
int
parse_low(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out,
          uint32_t* flags, char frac_sep, int32_t* prec, int32_t* state, int depth)
{
    uint32_t b = 0, e = len;
    while (b < e && text[b] == ' ') {
        b++;
    }
    while (e > b && text[e - 1] == ' ') {
        e--;
    }
    uint32_t n = e - b;
    // One byte of the buffer is kept for the terminator, so the longest literal has 127 characters
    // after trimming.
    if (n >= kLitMax) {
        return 0;
    }
    if (n == 0) {
        xqtime_fill_empty(env, out);
        *flags = XQTIME_LIT_EMPTY;
        *prec = 0;
        if (state != nullptr) {
            *state = ST_YEAR;
        }
        return 1;
    }
    char buf[kLitMax];
    memcpy(buf, text + b, n);
    buf[n] = '\0';

    int32_t mode = info->comp_mode;
    xqtime_fill_empty(env, out);
    xqtime_set_tz(out, XQTIME_NO_ZONE);
    if (*flags != XQTIME_LIT_DATE) {
        const char* colon = static_cast<const char*>(memchr(buf, ':', n));
        if (colon != nullptr) {
            uint32_t before = (uint32_t)(colon - buf);
            // A colon among the first three characters marks a time of day, as in "9:30" or
            // "10:30"; in "2020-01-01 10:30" it stands at index 13. The strict test below can look
            // three characters back because before is at least 3 there.
            if (before < 3) {
                *flags = XQTIME_LIT_TIME;
            } else if (mode == CALC_MODE_MYSQL && info->strict_flag == 1 && is_digit(colon[-1]) &&
                       is_digit(colon[-2]) && is_digit(colon[-3])) {
                return 0;
            }
        }
    }

    // Longer keywords come first because matching is by prefix: with DATE ahead, "DATETIME '...'"
    // would match it, find "T" where the quote belongs and be refused. TIMESTAMP precedes TIME for
    // the same reason.
    static const struct {
        const char* kw;
        uint32_t flags;
    } kKeywords[] = {
        {"DATETIME", 0},
        {"TIMESTAMP", 0},
        {"DATE", XQTIME_LIT_DATE},
        {"TIME", XQTIME_LIT_TIME},
    };
    for (const auto& k : kKeywords) {
        uint32_t kl = 0;
        if (!keyword_at(buf, n, k.kw, &kl)) {
            continue;
        }
        uint32_t p = kl;
        while (p < n && buf[p] == ' ') {
            p++;
        }
        /* a quote, at least one character, and the closing quote last */
        if (depth > 0 || p >= n || buf[p] != '\'' || n - p < 3 || buf[n - 1] != '\'') {
            return 0;
        }
        uint32_t inner = n - 1;
        while (inner > p + 1 && buf[inner - 1] == ' ') {
            inner--;
        }
        *flags = k.flags;
        // The quoted text is parsed as a literal of its own, with the keyword's flag preset. The
        // raised depth refuses a keyword inside the quotes.
        int ok = parse_low(env, buf + p + 1, inner - (p + 1), info, out, flags, frac_sep, prec,
                           state, depth + 1);
        if (k.flags == XQTIME_LIT_DATE) {
            *prec = 0;
        }
        return ok;
    }

    bool zulu = false;
    // The "Z" is cut off first because the scan refuses letters other than "T"; its zone is
    // applied after the scan.
    if (buf[n - 1] == 'Z' || buf[n - 1] == 'z') {
        zulu = true;
        n--;
        while (n > 0 && buf[n - 1] == ' ') {
            n--;
        }
        buf[n] = '\0';
    }

    LitCtx c{env, info, out, mode, frac_sep, ST_YEAR, 0, false, false, 0, false};
    uint32_t pos = 0;
    if (*flags == XQTIME_LIT_TIME) {
        int32_t t = info->dtype;
        xqtime_reset_time_ymd_by_comp_mode(mode, out,
                                           (t == XQ_TYPE_TIME || t == XQ_TYPE_TIME_TZ) ? 0 : 1);
        // With the flag cleared, the callers' type check lets a time of day become a DATE in this
        // mode.
        if (mode == CALC_MODE_MSSQL) {
            *flags = 0;
        }
        c.state = ST_HOUR;
    } else {
        *flags = 0;
        if (n > 0 && (buf[0] == '+' || buf[0] == '-')) {
            if (mode == CALC_MODE_MSSQL) {
                return 0;
            }
            c.state = ST_SIGNED_YEAR;
            c.sign = buf[0] == '-' ? -1 : 1;
            pos = 1;
        }
    }
    // Elements the text does not reach keep these zeros, so a date alone means midnight.
    out->b[XQT_HOUR] = out->b[XQT_MIN] = out->b[XQT_SEC] = 0;
    xqt_set_frac(out, 0);

    // Each round reads a digit segment and then the separators after it. The element goes first,
    // because it sets the state that decides which separators are allowed.
    for (;;) {
        uint32_t seg = pos;
        while (pos < n && is_digit(buf[pos])) {
            pos++;
        }
        if (pos == n) {
            if (!element_step(c, buf + seg, pos - seg, true)) {
                return 0;
            }
            break;
        }
        if (is_alpha(buf[pos]) && buf[pos] != 'T' && buf[pos] != 't') {
            return 0;
        }
        if (!element_step(c, buf + seg, pos - seg, false)) {
            return 0;
        }
        if (!separator_run(c, buf, n, &pos)) {
            return 0;
        }
    }

    // A "T" promises a time with at least hour and minute: "2020-01-01T10" stops at ST_MIN and is
    // refused, while "2020-01-01T10:30" passes.
    if (c.t_seen && c.state <= ST_MIN) {
        return 0;
    }
    if (zulu) {
        // An offset and a "Z" in one literal contradict each other.
        if (c.zone_set) {
            return 0;
        }
        xqtime_set_tz(out, 0);
        c.zone_set = true;
    }
    if (c.zone_set) {
        *flags |= XQTIME_LIT_TZ;
    }
    // Still waiting for the hour means a date alone; the flag lets the typed entries refuse it for
    // a TIME.
    if (mode == CALC_MODE_MYSQL && c.state == ST_HOUR) {
        *flags = XQTIME_LIT_DATE;
    }
    *prec = c.prec;
    if (state != nullptr) {
        *state = c.state;
    }
    return 1;
}

}  // namespace

extern "C" {

/* ---- Parse-info record ---- */

void
xqtime_info_set_low(xqenv* env, xqtime_info* info, int32_t dtype, int32_t tz)
{
    info->comp_mode = calc_var_get_compatible_mode(env);
    info->fast_restrict = calc_var_get_datetime_fast_restrict(env);
    info->ifun_dt_mode = calc_var_get_ifun_datetime_mode(env);
    info->ora_date_fmt = calc_var_get_oracle_date_fmt(env);
    info->strict_flag = calc_var_get_datetime_strict_flag(env);
    info->dtype = (uint16_t)dtype;
    // The session's zone is looked up for zoned types alone, and not if the caller gave one; other
    // types keep XQTIME_NO_ZONE.
    if (tz == XQTIME_NO_ZONE && (dtype == XQ_TYPE_TIME_TZ || dtype == XQ_TYPE_DATETIME_TZ ||
                                 dtype == XQ_TYPE_DATETIME2_TZ)) {
        tz = xqtime_get_timezone(env);
    }
    info->tz = (int16_t)tz;
    info->op_inv = 1;
    info->op_inv_arg = -1;
    info->cur_year = 2147483647;
}

void
xqtime_info_set(xqenv* env, xqtime_info* info, int32_t dtype)
{
    xqtime_info_set_low(env, info, dtype, XQTIME_NO_ZONE);
}

void
xqtime_info_set_with_tz(xqenv* env, xqtime_info* info, int32_t dtype, int32_t tz)
{
    xqtime_info_set_low(env, info, dtype, tz);
}

void
xqtime_info_adjust_comp_mode(xqtime_info* info, int32_t mode)
{
    // Changes the mode alone; the other settings stay as they were read from the session.
    info->comp_mode = mode;
}

void
xqtime_info_set_op_inv(xqtime_info* info, int32_t op, int32_t arg)
{
    info->op_inv = (uint8_t)op;
    info->op_inv_arg = (int16_t)arg;
}

/* ---- The parser ---- */

int
xqtime_from_char_ex_new2_with_nls(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                  xqtime* out, uint32_t* flags, char frac_sep, int32_t* prec,
                                  int32_t* state)
{
    // prec and state may be null, but a null text is a refusal even with length 0, not an empty
    // literal.
    if (text == nullptr || out == nullptr || info == nullptr || flags == nullptr) {
        return 0;
    }
    int32_t prec_tmp = 0;
    return parse_low(env, text, len, info, out, flags, frac_sep, prec != nullptr ? prec : &prec_tmp,
                     state, 0);
}

int
xqtime_from_char_ex_new2(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out,
                         uint32_t* flags, int32_t* prec, int32_t* state)
{
    return xqtime_from_char_ex_new2_with_nls(env, text, len, info, out, flags, '.', prec, state);
}

/* ---- Rounding ---- */

int32_t
xqtime_trunc_msec(int32_t nanoseconds, int32_t digits)
{
    // Rounds half up, whatever the name suggests: 123456500 at 6 digits has the unit 1000 and
    // becomes 123457000. The result can reach 1000000000, a full second that the caller must
    // carry.
    if (digits >= 9) {
        return nanoseconds;
    }
    int32_t unit = 1;
    for (int32_t i = digits < 0 ? 0 : digits; i < 9; i++) {
        unit *= 10;
    }
    int32_t r = nanoseconds % unit;
    int32_t v = nanoseconds - r;
    if (r >= unit - r) {
        v += unit;
    }
    return v;
}

int32_t
xqtime_trunc_msec_rm(int32_t nanoseconds, int32_t digits)
{
    // Cuts without rounding, so it never yields a full second: 999999999 at 3 digits gives
    // 999000000.
    if (digits >= 9) {
        return nanoseconds;
    }
    int32_t unit = 1;
    for (int32_t i = digits < 0 ? 0 : digits; i < 9; i++) {
        unit *= 10;
    }
    return nanoseconds - nanoseconds % unit;
}

int
xqtime_round_by_dtype_prec(xqenv* env, const xqtime* in, int32_t dtype, uint32_t prec_word,
                           xqtime* out)
{
    int32_t y, mo, d, h, mi, s, f, z;
    xqtime_decode(in, &y, &mo, &d, &h, &mi, &s, &f, &z);
    int32_t digits = (int32_t)(prec_word & XQTIME_PREC_MASK);
    if ((prec_word & XQTIME_PREC_NO_FRAC) != 0) {
        // Without a fraction the digits are dropped, not rounded: 10:00:00.9 becomes 10:00:00.
        f = 0;
    } else {
        int32_t r = xqtime_trunc_msec(f, digits);
        if (r >= 1000000000) {
            bool ts = dtype == XQ_TYPE_DATETIME || dtype == XQ_TYPE_DATETIME2 ||
                      dtype == XQ_TYPE_DATETIME_TZ || dtype == XQ_TYPE_DATETIME2_TZ;
            bool tm = dtype == XQ_TYPE_TIME || dtype == XQ_TYPE_TIME_TZ;
            bool last =
                h == 23 && mi == 59 && s == 59 && (tm || (ts && y == 9999 && mo == 12 && d == 31));
            // The last second of the range has nowhere to carry, so it is cut: 23:59:59.9996 at 3
            // digits stays at .999. For a time that is the last second of any day, for a date-time
            // just that of 9999-12-31.
            if (xqt_mode(env) == CALC_MODE_MSSQL && last) {
                f = xqtime_trunc_msec_rm(f, digits);
            } else {
                // The rounded fraction is exactly one second, so it is cleared here and added as a
                // second, which may carry on into the date.
                f = 0;
                int rc =
                    xqtime_add_by_fmt_inl(env, &y, &mo, &d, &h, &mi, &s, &f, XQTIME_UNIT_SECOND, 1);
                /* A one-second carry fails only past 9999-12-31: the year is out of
                 * its range, whatever the date layer calls it. */
                if (rc == XQTIME_ERR_DT_OVERFLOW) {
                    return XQTIME_ERR_YEAR;
                }
                if (rc != 0) {
                    return rc;
                }
            }
        } else {
            f = r;
        }
    }
    // Encoding goes to a copy, so in and out may be the same value, as in set_fraction, and a
    // failure leaves *out as it was.
    xqtime tmp;
    xqtime_assign(&tmp, in);
    int rc = dtype == XQTIME_TYPE_ANY
                 ? xqtime_encode(env, &tmp, y, mo, d, h, mi, s, f, z)
                 : xqtime_encode_with_dtype(env, &tmp, y, mo, d, h, mi, s, f, z, dtype);
    if (rc != 0) {
        return rc;
    }
    xqtime_assign(out, &tmp);
    return 0;
}
}
