/* to_char through a parsed format model: the output of every element, years and
 * Julian days in words, and the longest output of a model. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xqtime_priv.h"

extern "C" {

// Renders a date-time value through a parsed format model, and computes a length for such a model
// without a value. A value is adjusted if asked, decoded once into eight fields, and then each
// node of the model appends its element and the literal text that follows it, all through one
// shared write position. The top-level calls parse the format into a heap that lives for one call,
// so the model must be used before that heap is freed. Years and Julian days in words are composed
// from the two word tables by helpers that build on each other, from two digits up to millions.
const char global_year_str[20][10] = {"ONE",     "TWO",       "THREE",    "FOUR",     "FIVE",
                                      "SIX",     "SEVEN",     "EIGHT",    "NINE",     "TEN",
                                      "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN", "FIFTEEN",
                                      "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN", "TWENTY"};
const char global_year_ex_str[9][10] = {"TEN",   "TWENTY",  "THIRTY", "FORTY", "FIFTY",
                                        "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};

/* Stored offset of the Julian day count from day numbers of the mode. */
#define XQTIME_JDI_BASE 1721056
}

namespace {

/* A bounded writer: text beyond the capacity is dropped, the NUL always fits. */
struct Out {
    // The position is shared by pointer, so several writers over the same buffer continue each
    // other's text. The writer adds no NUL itself; whoever owns the buffer does that at the end.
    char* b;
    uint32_t cap;
    uint32_t* pos;

    void put(const char* s, uint32_t n)
    {
        // Needs cap of at least 1 and a position of at most cap - 1. Each write keeps the second
        // condition, so this unsigned subtraction does not wrap.
        uint32_t room = cap - 1 - *pos;
        if (n > room) {
            n = room;
        }
        memcpy(b + *pos, s, n);
        *pos += n;
    }
    void puts(const char* s) { put(s, (uint32_t)strlen(s)); }
    void ch(char c) { put(&c, 1); }
    void fmt(const char* f, ...) __attribute__((format(printf, 2, 3)))
    {
        char t[32];
        va_list ap;
        va_start(ap, f);
        int n = vsnprintf(t, sizeof t, f, ap);
        va_end(ap);
        if (n > 0) {
            // vsnprintf returns the length it wanted, not the length stored, so a longer result is
            // cut to the 31 characters that are in t.
            put(t, (uint32_t)n < sizeof t ? (uint32_t)n : (uint32_t)sizeof t - 1);
        }
    }
};

/* Decimal digits of a non-negative n, zero-padded to width. */
void
digits(Out& o, int32_t n, int32_t width)
{
    char t[16];
    int i = 16;
    uint32_t u = (uint32_t)n;
    // Digits are filled from the right end. The loop runs at least once, so 0 gives "0"; 7 with
    // width 3 gives "007".
    do {
        t[--i] = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (16 - i < width && i > 0) {
        t[--i] = '0';
    }
    o.put(t + i, (uint32_t)(16 - i));
}

/* Zero-padded to width, plain under fill mode. */
void
padded(Out& o, int32_t n, int32_t width, uint32_t fm)
{
    if (n < 0) {
        o.ch('-');
        // INT32_MIN has no positive counterpart, so it is replaced by the nearest value. The minus
        // is not counted in the width: -5 with width 2 gives "-05".
        n = n == INT32_MIN ? INT32_MAX : -n;
    }
    digits(o, n, fm ? 1 : width);
}

/* Two digits, one under fill mode below 10; longer numbers whole. */
void
fill2(Out& o, int32_t n, uint32_t fm)
{
    padded(o, n, 2, fm);
}

const char*
ordinal(int32_t d)
{
    // 11, 12 and 13 must be caught before the last digit is looked at, or 11 would become "11st".
    // 21 passes on and gets "st".
    if (d % 100 >= 11 && d % 100 <= 13) {
        return "th";
    }
    switch (d % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

// Appends without a bounds check and without a NUL. The caller provides the room and ends the text
// once after the last piece.
void
app(char* out, uint32_t* n, const char* s)
{
    size_t l = strlen(s);
    memcpy(out + *n, s, l);
    *n += (uint32_t)l;
}

}  // namespace

extern "C" {

int xqtime_year_num_to_str(int32_t n, char* out);
int xqtime_year_num_to_str_hundred(int32_t n, char* out);
int xqtime_year_num_to_str_ex(int32_t d, char* out);
int dfm_result_need_trunc_ff_for_sqlserver(xqenv* env, const dfm_node* node, const int32_t* f);
uint32_t dfm_fill_2byte_elem(int32_t n, uint32_t fm, char* buf);
uint32_t dfm_fill_5byte_elem(int32_t n, uint32_t fm, char* buf);
uint32_t xqtime_itoa(char* buf, int32_t n);
void xq_itoa_1(char* buf, int32_t n);
void xq_itoa_2(char* buf, int32_t n);
void xq_itoa_3(char* buf, int32_t n);
void xq_itoa_4(char* buf, int32_t n);
void xq_itoa_5(char* buf, int32_t n);

/* Exactly 1 to 5 digits of n (its low digits) and a NUL. */
static void
itoa_fixed(char* buf, int32_t n, int width)
{
    // Widening before the negation keeps INT32_MIN from overflowing. The sign itself is dropped.
    uint32_t u = (uint32_t)(n < 0 ? -(int64_t)n : n);
    // Higher digits are lost and missing ones become zeros: 12345 with width 3 gives "345", 7
    // gives "007". buf needs width + 1 bytes.
    for (int i = width - 1; i >= 0; i--) {
        buf[i] = "0123456789"[u % 10];
        u /= 10;
    }
    buf[width] = '\0';
}

void
xq_itoa_1(char* buf, int32_t n)
{
    itoa_fixed(buf, n, 1);
}
void
xq_itoa_2(char* buf, int32_t n)
{
    itoa_fixed(buf, n, 2);
}
void
xq_itoa_3(char* buf, int32_t n)
{
    itoa_fixed(buf, n, 3);
}
void
xq_itoa_4(char* buf, int32_t n)
{
    itoa_fixed(buf, n, 4);
}
void
xq_itoa_5(char* buf, int32_t n)
{
    itoa_fixed(buf, n, 5);
}

uint32_t
xqtime_itoa(char* buf, int32_t n)
{
    // 12 bytes hold the longest int32 text, "-2147483648", and its NUL. The result is the length
    // without the NUL.
    return (uint32_t)snprintf(buf, 12, "%d", n);
}

uint32_t
dfm_fill_2byte_elem(int32_t n, uint32_t fm, char* buf)
{
    // printf counts the sign in the width, so -5 gives "-5" here, whereas padded() gives "-05".
    return (uint32_t)snprintf(buf, 12, fm ? "%d" : "%02d", n);
}

uint32_t
dfm_fill_5byte_elem(int32_t n, uint32_t fm, char* buf)
{
    return (uint32_t)snprintf(buf, 12, fm ? "%d" : "%05d", n);
}

/* Words of 0..99; returns the length written (out is NUL-terminated). */
int
xqtime_year_num_to_str(int32_t n, char* out)
{
    uint32_t len = 0;
    n %= 100;
    // Zero, a multiple of 100 and a negative number all give an empty text, so callers must decide
    // themselves whether to add a separator.
    if (n <= 0) {
        out[0] = '\0';
        return 0;
    }
    if (n <= 20) {
        app(out, &len, global_year_str[n - 1]);
    } else {
        // n is 21 to 99 here, so the index is 1 to 8. For 45, 45 / 10 - 1 = 3 picks FORTY and 45 %
        // 10 - 1 = 4 picks FIVE, giving "FORTY-FIVE".
        app(out, &len, global_year_ex_str[n / 10 - 1]);
        if (n % 10 != 0) {
            app(out, &len, "-");
            app(out, &len, global_year_str[n % 10 - 1]);
        }
    }
    out[len] = '\0';
    return (int)len;
}

/* Words of 0..999. */
int
xqtime_year_num_to_str_hundred(int32_t n, char* out)
{
    uint32_t len = 0;
    n %= 1000;
    out[0] = '\0';
    if (n <= 0) {
        return 0;
    }
    // 345 gives "THREE HUNDRED", a blank, and the words of 45. 300 stops after "THREE HUNDRED", so
    // no blank is left at the end.
    if (n >= 100) {
        app(out, &len, global_year_str[n / 100 - 1]);
        app(out, &len, " HUNDRED");
        if (n % 100 != 0) {
            app(out, &len, " ");
            len += (uint32_t)xqtime_year_num_to_str(n % 100, out + len);
        }
    } else {
        len += (uint32_t)xqtime_year_num_to_str(n, out + len);
    }
    out[len] = '\0';
    return (int)len;
}

/* Thousands and hundreds of the leading digits d of a year (d = year / 100). */
int
xqtime_year_num_to_str_ex(int32_t d, char* out)
{
    uint32_t len = 0;
    // d must not be negative, since h is used as a table index. For d = 19, t = 1 and h = 9 give
    // "ONE THOUSAND NINE HUNDRED"; for d = 20 the hundreds are skipped and "TWO THOUSAND" remains.
    int32_t t = d / 10, h = d % 10;
    out[0] = '\0';
    if (t != 0) {
        len += (uint32_t)xqtime_year_num_to_str_hundred(t, out + len);
        app(out, &len, " THOUSAND");
    }
    if (h != 0) {
        if (t != 0) {
            app(out, &len, " ");
        }
        app(out, &len, global_year_str[h - 1]);
        app(out, &len, " HUNDRED");
    }
    out[len] = '\0';
    return (int)len;
}

// Appends at *pos and moves it on, without writing a NUL to buf. With sgn set, a positive year
// gets a leading blank in the place of the minus; year 0 yields no text at all.
void
xqtime_syear_to_str(int32_t year, char* buf, uint32_t* pos, int32_t sgn)
{
    int32_t a = abs(year);
    int32_t c = a % 100, d = a / 100;
    char t[160];
    uint32_t n = 0;
    if (year < 0) {
        app(t, &n, "-");
    } else if (sgn && year > 0) {
        app(t, &n, " ");
    }
    if (d == 0) {
        // Without a century part, the last two digits are the whole year.
        n += (uint32_t)xqtime_year_num_to_str(c, t + n);
    } else if (c >= 10) {
        // Years are read as two pairs when the last pair has two digits: 1999 splits into 19 and
        // 99 and gives "NINETEEN NINETY-NINE". A leading part above 99 needs the three-digit
        // helper, as in 12345 with 123 and 45.
        n += (uint32_t)(d > 99 ? xqtime_year_num_to_str_hundred(d, t + n)
                               : xqtime_year_num_to_str(d, t + n));
        app(t, &n, " ");
        n += (uint32_t)xqtime_year_num_to_str(c, t + n);
    } else {
        // Last pairs below 10 use thousands and hundreds instead: 2005 gives "TWO THOUSAND FIVE"
        // and 1905 gives "ONE THOUSAND NINE HUNDRED FIVE".
        n += (uint32_t)xqtime_year_num_to_str_ex(d, t + n);
        if (c != 0) {
            app(t, &n, " ");
            n += (uint32_t)xqtime_year_num_to_str(c, t + n);
        }
    }
    memcpy(buf + *pos, t, n);
    *pos += n;
}

int32_t
xqtime_calc_JDI(int32_t year, int32_t month, int32_t day, int32_t mode)
{
    int g = xqtime_cmp_with_glgl(year, month, day);
    // A date that compares equal has no day number, and 0 stands for that. xqtime_jsp_to_str
    // prints nothing for it, while the DFM_J element prints seven zeros.
    if (g == 0) {
        return 0;
    }
    int32_t n = xqtime_calc_n_days_from_zero(mode, year, month, day);
    if (g > 0) {
        // Dates that compare later have their day count lowered by 10 before the base is added.
        n -= 10;
    }
    return n + XQTIME_JDI_BASE + 1;
}

void
dfm_dt2JDI(char* out, int32_t year, int32_t month, int32_t day, int32_t mode)
{
    snprintf(out, 12, "%07d", xqtime_calc_JDI(year, month, day, mode));
}

void
xqtime_jsp_to_str(xqenv* env, int32_t year, int32_t month, int32_t day, uint16_t code, char* buf,
                  uint32_t* pos)
{
    int32_t j = xqtime_calc_JDI(year, month, day, xqt_mode(env));
    // No text is written and *pos stays where it was when there is no positive day number.
    if (j <= 0) {
        return;
    }
    // The number is split into groups of three digits: 2459000 gives 2, 459 and 0, hence "TWO
    // MILLION FOUR HUNDRED FIFTY-NINE THOUSAND". An empty group is skipped together with its name.
    int32_t groups[3] = {j / 1000000, j / 1000 % 1000, j % 1000};
    static const char* const names[3] = {" MILLION", " THOUSAND", ""};
    char t[200];
    uint32_t n = 0;
    for (int i = 0; i < 3; i++) {
        if (groups[i] == 0) {
            continue;
        }
        if (n != 0) {
            app(t, &n, " ");
        }
        n += (uint32_t)xqtime_year_num_to_str_hundred(groups[i], t + n);
        app(t, &n, names[i]);
    }
    t[n] = '\0';
    // The words come from upper-case tables, so DFM_JSP_UPPER needs no conversion. The capitalised
    // form also starts from lower case and then raises single characters.
    if (code == DFM_JSP_LOWER || code == DFM_JSP_CAP) {
        uint32_t ol = n, ob = 0;
        xq_mbslower_with_blank(env, 0, t, n, 0, &ol, &ob);
    }
    if (code == DFM_JSP_CAP) {
        bool prev_has_upper = false;
        for (uint32_t i = 0; i < n;) {
            int32_t cl = xq_mb_char_get_len_ex(t + i, n - i);
            if (cl <= 0) {
                // A length of zero or less would stop the loop from advancing, so such a byte
                // counts as one character.
                cl = 1;
            }
            bool has = xq_is_mbsupper_charactor(env, t + i, (uint32_t)cl) != 0;
            // Only the first character of a run that passes the test is raised. A character that
            // fails it, such as a separator, ends the run and lets the next word start anew.
            if (has && !prev_has_upper) {
                xq_mbsupper_ex(env, t + i, (uint32_t)cl);
            }
            prev_has_upper = has;
            i += (uint32_t)cl;
        }
    }
    memcpy(buf + *pos, t, n);
    *pos += n;
}

// Yields the year that owns the week of the date, which near New Year can differ from the calendar
// year. Only 1 to 3 January and 29 to 31 December can move, so other days skip the weekday lookup.
void
xqtime_year(xqenv* env, const xqtime* v, int32_t* year)
{
    int32_t mode = xqt_mode(env);
    int32_t y = xqtime_get_year(v), m = xqtime_get_month(v), d = xqtime_get_day(v);
    xqtime jan1;
    // The lowest year is left alone, as stepping back from it would leave the range; the branch
    // for December does the same for 9999.
    if (m == 1 && d <= 3 && y != -4712) {
        xqtime_encode_date_low(&jan1, y, 1, 1);
        int32_t wd = xqtime_day_of_week_by_comp_mode(mode, &jan1);
        // With 1 January on weekday 5 the limit is (7 - 5) % 7 + 1 = 3, so 1 to 3 January belong
        // to the year before. On weekday 6 the limit is 2 and on weekday 0 it is 1.
        if ((wd == 5 || wd == 6 || wd == 0) && d <= (7 - wd) % 7 + 1) {
            y--;
        }
    } else if (m == 12 && d >= 29 && y != 9999) {
        xqtime_encode_date_low(&jan1, y + 1, 1, 1);
        int32_t wd = xqtime_day_of_week_by_comp_mode(mode, &jan1);
        // The weekday is that of the next 1 January. For 3, 31 - d < 2 holds on 30 and 31
        // December, which then count to the next year. Weekday 1 moves no day, because the week
        // starts on 1 January itself.
        if ((wd == 2 || wd == 3 || wd == 4) && 31 - d < wd - 1) {
            y++;
        }
    }
    *year = y;
}

// True when a zero fraction follows a lone unquoted dot in SQL Server mode. The caller then
// removes that dot, so seconds followed by an empty fraction do not end in ".". The first node has
// no predecessor, so a dot in the model's prefix is never removed.
int
dfm_result_need_trunc_ff_for_sqlserver(xqenv* env, const dfm_node* node, const int32_t* f)
{
    if (xqt_mode(env) != CALC_MODE_MSSQL || node->prev == nullptr || node->written != DFM_FF ||
        f[6] != 0) {
        return 0;
    }
    const dfm_split_info* s = &node->prev->split;
    return s->seg_len == 1 && s->seg[0] == '.' && !s->has_quoted;
}

/* fields: year, month, day, hour, minute, second, fraction, zone. */
int
dfm_result_fill_by_dfm_elem(xqenv* env, uint32_t lang, uint32_t charset, int16_t out_prec,
                            const xqtime* v, const int32_t* f, const dfm_node* node, char* buf,
                            uint32_t cap, uint32_t* pos)
{
    Out o{buf, cap, pos};
    const int32_t year = f[0], month = f[1], day = f[2], hour = f[3], zone = f[7];
    const int32_t a = abs(year);
    const uint32_t fm = node->fill_mode;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int32_t h12 = hour % 12 == 0 ? 12 : hour % 12;
    // Fraction elements are resolved against the output precision first, so the code tested below
    // may differ from node->code.
    uint16_t code = dfm_result_get_ff_type(out_prec, node);
    int32_t iso;
    char words[200];
    uint32_t wn;

    if ((code >= DFM_FF1 && code <= DFM_FF9) || code == DFM_FF0) {
        if (dfm_result_need_trunc_ff_for_sqlserver(env, node, f)) {
            // The dot was already written by the previous node, so it is taken back by moving the
            // position. The test keeps the unsigned position from wrapping at 0.
            if (*pos > 0) {
                (*pos)--;
            }
        } else if (code != DFM_FF0) {
            // For the codes DFM_FF1 to DFM_FF9 this difference is the number of digits to print;
            // the length calculation below relies on the same distance.
            int32_t n = code - 11, frac = f[6], cut;
            if (frac < 0 || frac > 999999999) {
                frac = 999999999;
            }
            xqtime_fractional_seconds(frac, 9, code, &cut);
            char nine[9];
            // cut is laid out as nine digits with leading zeros before the first n are taken. A
            // cut of 50000000 becomes "050000000", and three digits of it are "050".
            for (int i = 8; i >= 0; i--, cut /= 10) {
                nine[i] = (char)('0' + cut % 10);
            }
            o.put(nine, (uint32_t)n);
        }
        // The fraction is done, so the switch is passed without output and only the literal text
        // after the element is still added.
        code = 0;
    }

    switch (code) {
    case 0:
        break;
    case DFM_AD:
    case DFM_BC:
    case DFM_A_D:
    case DFM_B_C:
        if (year == 0) {
            // An error return skips the literal text of this node; what earlier nodes wrote stays
            // in the buffer.
            return XQTIME_ERR_YEAR;
        }
        o.puts(xqtime_dfm_get_ad_bc(lang, charset, year, code == DFM_A_D || code == DFM_B_C));
        break;
    case DFM_CC:
        fill2(o, a / 100 + 1, fm);
        break;
    case DFM_SCC:
        o.ch(year <= 0 ? '-' : ' ');
        fill2(o, a / 100 + 1, fm);
        break;
    case DFM_D:
        o.fmt("%d", xqtime_day_of_week(env, v) + 1);
        break;
    case DFM_DAY:
    case DFM_DAY2:
        o.puts(xqtime_dfm_get_day(lang, charset, xqtime_day_of_week(env, v) + 1));
        break;
    case DFM_DD:
        fill2(o, day, fm);
        break;
    case DFM_DDD:
        padded(o, xqtime_day_of_year(env, v), 3, fm);
        break;
    case DFM_DY:
    case DFM_DY2:
        o.puts(xqtime_dfm_get_dy(lang, charset, xqtime_day_of_week(env, v) + 1));
        break;
    case DFM_HH:
    case DFM_HH12:
        fill2(o, h12, fm);
        break;
    case DFM_HH24:
        fill2(o, hour, fm);
        break;
    case DFM_IW:
        fill2(o, xqtime_week(env, v), fm);
        break;
    case DFM_I:
    case DFM_IY:
    case DFM_IYY:
    case DFM_IYYY:
        xqtime_year(env, v, &iso);
        // The sign is dropped before the remainders are taken, so the shorter forms print no
        // minus.
        iso = abs(iso);
        if (code == DFM_I) {
            o.fmt("%d", iso % 10);
        } else if (code == DFM_IY) {
            fill2(o, iso % 100, fm);
        } else if (code == DFM_IYY) {
            padded(o, iso % 1000, 3, fm);
        } else {
            padded(o, iso % 10000, 4, fm);
        }
        break;
    case DFM_Y:
        o.fmt("%d", a % 10);
        break;
    case DFM_YY:
    case DFM_RR:
        fill2(o, a % 100, fm);
        break;
    case DFM_YYY:
        padded(o, a % 1000, 3, fm);
        break;
    case DFM_YYYY:
    case DFM_RRRR:
        padded(o, a % 10000, 4, fm);
        break;
    case DFM_MI:
        fill2(o, f[4], fm);
        break;
    case DFM_MM:
        fill2(o, month, fm);
        break;
    case DFM_MONTH:
    case DFM_MONTH2:
        o.puts(xqtime_dfm_get_month(lang, charset, month));
        break;
    case DFM_MON:
    case DFM_MON2:
        o.puts(xqtime_dfm_get_mon(lang, charset, month));
        break;
    case DFM_AM:
    case DFM_PM:
    case DFM_A_M:
    case DFM_P_M:
        o.puts(xqtime_dfm_get_am_pm(lang, charset, hour < 12 ? 'A' : 'P',
                                    code == DFM_A_M || code == DFM_P_M));
        break;
    case DFM_Q:
        // Months 1 to 3 give 1, month 4 gives (4 + 2) / 3 = 2 and month 12 gives 4.
        o.fmt("%d", (month + 2) / 3);
        break;
    case DFM_SS:
        fill2(o, f[5], fm);
        break;
    case DFM_SSSSS:
        // Seconds since midnight: 01:01:01 is 3600 + 60 + 1 = 3661 and prints as "03661", or
        // "3661" under fill mode.
        padded(o, hour * 3600 + f[4] * 60 + f[5], 5, fm);
        break;
    case DFM_WW:
        // Weeks are counted in blocks of seven from 1 January, whatever its weekday: day 7 is in
        // week 1 and day 8 in week 2. DFM_W counts the same way within the month.
        fill2(o, (xqtime_day_of_year(env, v) - 1) / 7 + 1, fm);
        break;
    case DFM_W:
        o.fmt("%d", (day - 1) / 7 + 1);
        break;
    case DFM_Y_YYY: {
        char t[32];
        // The last three digits keep their zeros after the comma: 2024 gives "2,024" and year 5
        // gives "0,005".
        int n = snprintf(t, sizeof t, "%d,%03d", a / 1000, a % 1000);
        o.put(t, (uint32_t)n);
        break;
    }
    case DFM_YEAR:
    case DFM_SYEAR:
        wn = 0;
        xqtime_syear_to_str(code == DFM_YEAR ? a : year, words, &wn, code == DFM_SYEAR);
        o.put(words, wn);
        break;
    case DFM_SYYYY:
        o.ch(year < 0 ? '-' : ' ');
        padded(o, a % 10000, 4, fm);
        break;
    case DFM_DS: {
        char t[48];
        int n = snprintf(t, sizeof t, fm ? "%d-%d-%d" : "%d-%02d-%02d", a, month, day);
        o.put(t, (uint32_t)n);
        break;
    }
    case DFM_DL: {
        const dfm_local_chars* r = xqtime_get_global_dtfmt_chars(charset);
        o.fmt("%d", a);
        o.puts(r->suffix[0]);
        o.fmt("%d", month);
        o.puts(r->suffix[1]);
        o.fmt("%d", day);
        o.puts(r->suffix[2]);
        o.ch(' ');
        o.puts(xqtime_dfm_get_day(lang, charset, xqtime_day_of_week(env, v) + 1));
        break;
    }
    case DFM_STAR:
        o.ch('*');
        break;
    case DFM_TZH:
        // A value without a zone cannot fill a zone element, so the whole conversion fails instead
        // of printing an offset of zero.
        if (zone == XQTIME_NO_ZONE) {
            return DFM_ERR_FORMAT;
        }
        o.ch(zone < 0 ? '-' : '+');
        fill2(o, abs(zone) / 60, fm);
        break;
    case DFM_TZM:
        if (zone == XQTIME_NO_ZONE) {
            return DFM_ERR_FORMAT;
        }
        // The sign is left to DFM_TZH: a zone of -330 gives "-05" there and "30" here.
        fill2(o, abs(zone) % 60, fm);
        break;
    case DFM_DDTH:
        fill2(o, day, fm);
        o.puts(ordinal(day));
        break;
    case DFM_DD4:
        o.fmt("%d", day);
        o.puts(ordinal(day));
        break;
    // These two print nothing of their own, but the literal text after them still appears.
    case DFM_FM:
    case DFM_FX:
        break;
    case DFM_J:
        o.fmt("%07d", xqtime_calc_JDI(year, month, day, xqt_mode(env)));
        break;
    case DFM_W1:
        o.fmt("%02d", xqtime_week_U(env, v, 1));
        break;
    case DFM_W2:
        o.fmt("%02d", xqtime_week_U(env, v, 0));
        break;
    case DFM_W3:
        o.fmt("%02d", xqtime_week_v(env, v, 1));
        break;
    case DFM_W4:
        o.fmt("%02d", xqtime_week_v(env, v, 0));
        break;
    case DFM_Y2:
        o.fmt("%04d", xqtime_week_x(env, v, 1));
        break;
    case DFM_Y3:
        o.fmt("%04d", xqtime_week_x(env, v, 0));
        break;
    case DFM_D2:
        o.fmt("%d", xqtime_day_of_week(env, v));
        break;
    case DFM_MM2:
        o.fmt("%d", month);
        break;
    case DFM_DD3:
        o.fmt("%d", day);
        break;
    case DFM_HHK:
        o.fmt("%d", hour);
        break;
    case DFM_HHL:
        o.fmt("%d", h12);
        break;
    case DFM_JSP_LOWER:
    case DFM_JSP_CAP:
    case DFM_JSP_UPPER:
        wn = 0;
        xqtime_jsp_to_str(env, year, month, day, code, words, &wn);
        o.put(words, wn);
        break;
    default:
        break;
    }
    // Reached after every successful element, including unknown codes, so the text between
    // elements is kept.
    o.put(node->split.whole, node->split.whole_len);
    return 0;
}

int
dfm_char_get_low(xqenv* env, const xqtime_info* info, const xqtime* v, const dfm* model,
                 int32_t adjust, char* buf)
{
    // Set before the check, so a rejected model leaves an empty string.
    buf[0] = '\0';
    if (!dfm_to_char_check_format(env, model, info)) {
        return DFM_ERR_FORMAT;
    }
    // The adjustment works on a copy, and the caller's value stays as it was.
    xqtime val = *v;
    if (adjust) {
        xqtime_glgl_adjust_ignore(xqt_mode(env), &val);
    }
    int32_t f[8];
    xqtime_decode(&val, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);

    /* Elements write into a buffer of fixed capacity; the caller's buffer gets the
     * text and its NUL, also when an element fails part way. */
    char tmp[DFM_OUT_MAX];
    uint32_t pos = 0;
    Out o{tmp, sizeof tmp, &pos};
    o.put(model->prefix.whole, model->prefix.whole_len);
    int rc = 0;
    // Nodes run in model order because each one appends at pos, and the first error ends the loop.
    // Text beyond the capacity is dropped without an error.
    for (const dfm_node* n = model->first; n != nullptr && rc == 0; n = n->next) {
        rc = dfm_result_fill_by_dfm_elem(env, model->lang, model->charset, model->out_prec, &val, f,
                                         n, tmp, sizeof tmp, &pos);
    }
    // pos is at most DFM_OUT_MAX - 1, so a caller's buffer of DFM_OUT_MAX bytes holds any result
    // with its NUL.
    memcpy(buf, tmp, pos);
    buf[pos] = '\0';
    return rc;
}

int
dfm_char_get(xqenv* env, const xqtime_info* info, const xqtime* v, const dfm* model, char* buf)
{
    return dfm_char_get_low(env, info, v, model, 1, buf);
}

int
dfm_char_get_without_adjust(xqenv* env, const xqtime_info* info, const xqtime* v, const dfm* model,
                            char* buf)
{
    return dfm_char_get_low(env, info, v, model, 0, buf);
}

int
date_to_char_with_nls(xqenv* env, const xqtime_info* info, uint32_t lang, uint32_t charset,
                      const xqtime* v, const char* fmt, int32_t prec, char radix, uint32_t kinds,
                      char* buf)
{
    // Covers failures before formatting starts: no heap or a format that does not parse leaves an
    // empty string.
    buf[0] = '\0';
    // The heap is given this stack array to work in, so neither the heap nor the model may be used
    // after the function returns.
    alignas(16) char area[8096];
    mem_heap* heap = mem_heap_create_low2(env, nullptr, nullptr, sizeof area, area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    int rc;
    if (heap == nullptr) {
        rc = MEM_ERR_OUT_OF_MEMORY;
    } else {
        dfm* model = nullptr;
        rc = parse_date_fmt_prec_lang(env, fmt, heap, &model, lang, charset, prec, radix, kinds);
        if (rc == 0) {
            rc = dfm_char_get(env, info, v, model, buf);
        }
        // The model was parsed into this heap, so it is freed only after the text has been
        // produced, and on a parse error as well.
        mem_heap_free(env, heap);
    }
    if (rc != 0) {
        // The formatting calls above only return their code; it is recorded once here.
        xqerr_stk_push(env, rc, "date_to_char_with_nls", XQ_SRC_TAG);
    }
    return rc;
}

int
date_to_char(xqenv* env, const xqtime_info* info, uint32_t lang, uint32_t charset, const xqtime* v,
             const char* fmt, int32_t prec, uint8_t model_kind, char* buf)
{
    return date_to_char_with_nls(env, info, lang, charset, v, fmt, prec, '.',
                                 DFM_KINDS(DFM_FUN_TO_CHAR, model_kind), buf);
}

// Adds to *len, so the caller sets the start value. The widths are fixed by element and do not
// vary with the language; the charset matters for DFM_DL alone. Two-digit hours followed by ":"
// add 2 + 1 = 3.
void
dfm_get_len_by_dfm_elem(uint32_t lang, uint32_t charset, int16_t out_prec, const dfm_node* node,
                        uint32_t* len)
{
    (void)lang;
    uint32_t n = 0;
    uint16_t c = node->code;
    switch (c) {
    case DFM_AD:
    case DFM_A_D:
    case DFM_BC:
    case DFM_B_C:
    case DFM_DAY:
    case DFM_DY:
    case DFM_DS:
        n = 10;
        break;
    case DFM_CC:
    case DFM_SCC:
    case DFM_IYYY:
    case DFM_RRRR:
    case DFM_WW:
    case DFM_W:
    case DFM_YYYY:
    case DFM_DDTH:
        n = 4;
        break;
    case DFM_D:
    case DFM_DD:
    case DFM_HH:
    case DFM_HH24:
    case DFM_HH12:
    case DFM_IY:
    case DFM_MI:
    case DFM_MM:
    case DFM_Q:
    case DFM_RR:
    case DFM_SS:
    case DFM_YY:
    case DFM_TZM:
        n = 2;
        break;
    case DFM_DDD:
    case DFM_IW:
    case DFM_I:
    case DFM_IYY:
    case DFM_YYY:
    case DFM_Y:
    case DFM_TZH:
        n = 3;
        break;
    case DFM_FF: {
        // A fraction without its own digit count takes its length from the output precision, as in
        // the output path.
        uint16_t ff = dfm_result_get_ff_type(out_prec, node);
        n = ff == DFM_FF0 ? 0 : (uint32_t)(ff - 11);
        break;
    }
    case DFM_MONTH:
    case DFM_MON:
        n = 9;
        break;
    case DFM_AM:
    case DFM_A_M:
    case DFM_PM:
    case DFM_P_M:
    case DFM_Y_YYY:
    case DFM_J:
        n = 7;
        break;
    case DFM_SSSSS:
    case DFM_SYYYY:
        n = 5;
        break;
    case DFM_YEAR:
    case DFM_SYEAR:
        n = 35;
        break;
    case DFM_DL: {
        const dfm_local_chars* r = xqtime_get_global_dtfmt_chars(charset);
        // Four digits for the year, two each for month and day, the three suffixes, a blank, and
        // 10 for the day name.
        n = 4 + (uint32_t)strlen(r->suffix[0]) + 2 + (uint32_t)strlen(r->suffix[1]) + 2 +
            (uint32_t)strlen(r->suffix[2]) + 1 + 10;
        break;
    }
    case DFM_STAR:
        n = 1;
        break;
    case DFM_JSP_LOWER:
    case DFM_JSP_CAP:
    case DFM_JSP_UPPER:
        n = 78;
        break;
    default:
        if (c >= DFM_FF1 && c <= DFM_FF9) {
            n = (uint32_t)(c - 11);
        }
        break;
    }
    *len += n + node->split.whole_len;
}

int
dfm_char_get_len(xqenv* env, uint32_t lang, uint32_t charset, int32_t prec, char radix,
                 const char* fmt, uint32_t* out_len)
{
    *out_len = 0;
    alignas(16) char area[8096];
    mem_heap* heap = mem_heap_create_low2(env, nullptr, nullptr, sizeof area, area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    int rc;
    if (heap == nullptr) {
        rc = MEM_ERR_OUT_OF_MEMORY;
    } else {
        dfm* model = nullptr;
        rc = parse_date_fmt_prec_lang(env, fmt, heap, &model, lang, charset, prec, radix,
                                      DFM_KINDS(DFM_FUN_TO_CHAR, DFM_MODEL_SQL));
        if (rc == 0) {
            // The sum starts with the literal text before the first element and does not count a
            // NUL. It is passed out only on success; after an error *out_len stays 0.
            uint32_t len = model->prefix.whole_len;
            for (const dfm_node* n = model->first; n != nullptr; n = n->next) {
                dfm_get_len_by_dfm_elem(model->lang, model->charset, model->out_prec, n, &len);
            }
            *out_len = len;
        }
        // The nodes are walked before this point because they live in the heap.
        mem_heap_free(env, heap);
    }
    if (rc != 0) {
        xqerr_stk_push(env, rc, "dfm_char_get_len", XQ_SRC_TAG);
    }
    return rc;
}

}  // extern "C"
