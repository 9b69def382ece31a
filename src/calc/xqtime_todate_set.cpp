/* Element setters of the general to_date path and the final cross-checks. */
#include <string.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/utl.h"
#include "xqtime_priv.h"
#include "xqtime_todate_priv.h"

using namespace xqtd;

namespace {

// Reads the elements of a to_date format out of the input text into a dfm_date_fields record, then
// reconciles those fields into one date, time and zone. dfm_date_set handles one element:
// set_element picks a setter by pi->cur->code, the setter moves *pos and fills f, and the
// separator behind the element is checked. dfm_date_adjust_and_check then settles year and hour,
// derives month and day from a day of year or a week number, and tests weekday and second of day,
// while dfm_date_set_tz works out the zone. The two stages meet in the set flags, year_code,
// hour_code, era and tz_sign, so a setter and the final step must agree on what each value means.
// Zero is success and a nonzero code is the error to report.
constexpr int kErrInvalidDt = -6118;
constexpr int kErrWeek = -6123;
constexpr int kErrNumber = -6128;
constexpr int kErrDow = -6145;
constexpr int kErrHour12 = -6168;
constexpr int kErrDoy = -6174;
constexpr int kErrMonthName = -6186;
constexpr int kErrSecOfDay = -6187;
constexpr int kErrMeridian = -6191;
constexpr int kErrEra = -6192;

// The order inside these pairs carries meaning: a match on entry 0 is reported as 1 and on entry 1
// as 2, and the callers turn 1 into AM or BC.
const char* const kAmPm[2] = {"AM", "PM"};
const char* const kAmPmDot[2] = {"A.M.", "P.M."};
const char* const kBcAd[2] = {"BC", "AD"};
const char* const kBcAdDot[2] = {"B.C.", "A.D."};

// These two languages use the built-in English tables and lookups; for other languages the
// meridian and era names come from the character set's own table.
bool
english(uint32_t lang)
{
    return lang == DFM_LANG_EN || lang == DFM_LANG_AM;
}

// Relies on the function kinds from DFM_FUN_TIMESTAMP to DFM_FUN_TIME_TZ being numbered without a
// foreign kind in between. The hour checks use it to decide whether a range is tested while
// reading or in the final step.
bool
to_date_kind(int16_t f)
{
    return f == DFM_FUN_TO_DATE || (f >= DFM_FUN_TIMESTAMP && f <= DFM_FUN_TIME_TZ);
}

// Ignores letter case. pos must not exceed len: the subtraction is unsigned and would wrap to a
// huge remainder.
bool
at(const char* text, uint32_t len, uint32_t pos, const char* word, uint32_t n)
{
    return len - pos >= n && xq_strnicmp(text + pos, word, n) == 0;
}

/* One of two English names at *pos, short ("AM") or dotted ("A.M.") as allowed:
 * 1 for the first, 2 for the second, 0 none; *pos moves past the match. */
int
en_pair(const char* text, uint32_t len, uint32_t* pos, const char* const shorts[2],
        const char* const dots[2], bool try_short, bool try_dot)
{
    for (int k = 0; k < 2; k++) {
        if (try_dot && at(text, len, *pos, dots[k], 4)) {
            *pos += 4;
            return k + 1;
        }
        if (try_short && at(text, len, *pos, shorts[k], 2)) {
            *pos += 2;
            return k + 1;
        }
    }
    return 0;
}

/* The character set's meridian (era false) or BC/AD names. */
int
local_pair(uint32_t charset, bool era, const char* text, uint32_t len, uint32_t* pos)
{
    // Compares bytes exactly, so letter case matters here, unlike in the English tables.
    const dfm_local_chars* lc = xqtime_get_global_dtfmt_chars(charset);
    for (int k = 0; k < 2; k++) {
        const char* name = era ? lc->era[k] : lc->ampm[k];
        // AM and PM share one length, while BC and AD have one each. A length of 0 marks a name
        // that is absent and must be skipped, because comparing zero bytes would count as a match.
        uint32_t n = (uint32_t)(era ? (k == 0 ? lc->bc_len : lc->ad_len) : lc->ampm_len);
        if (n > 0 && len - *pos >= n && memcmp(text + *pos, name, n) == 0) {
            *pos += n;
            return k + 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

/* ---- Meridian and era names ---- */

int
dfm_date_get_am_pm_flag_en_ora(uint32_t lang, const char* text, uint32_t len, uint32_t* pos,
                               int32_t dotted, int16_t* meridian)
{
    // Just one spelling is accepted per call. A dotted element reads "A.M." under DFM_LANG_AM, but
    // under DFM_LANG_EN the same element still reads "AM".
    bool dot = lang == DFM_LANG_AM && dotted;
    int k = en_pair(text, len, pos, kAmPm, kAmPmDot, !dot, dot);
    if (k == 0) {
        return kErrMeridian;
    }
    *meridian = k == 1 ? DFM_AM : DFM_PM;
    return 0;
}

int
dfm_date_get_am_pm_flag_en_old(const char* text, uint32_t len, uint32_t* pos, int32_t dotted,
                               int16_t* meridian)
{
    // Here the dotted argument alone selects the spelling, whatever the language: a dotted element
    // does not take "AM", nor a plain one "A.M.".
    int k = en_pair(text, len, pos, kAmPm, kAmPmDot, !dotted, dotted != 0);
    if (k == 0) {
        return kErrMeridian;
    }
    *meridian = k == 1 ? DFM_AM : DFM_PM;
    return 0;
}

int
dfm_date_get_am_pm_flag(const xqtime_info* info, uint32_t lang, uint32_t charset, const char* text,
                        uint32_t len, uint32_t* pos, int32_t dotted, int16_t* meridian)
{
    // Two characters is the least an English name needs. The unsigned subtraction again requires
    // *pos to be at most len.
    if (len - *pos < 2) {
        return kErrMeridian;
    }
    if (english(lang)) {
        return info->comp_mode == CALC_MODE_ORACLE
                   ? dfm_date_get_am_pm_flag_en_ora(lang, text, len, pos, dotted, meridian)
                   : dfm_date_get_am_pm_flag_en_old(text, len, pos, dotted, meridian);
    }
    int k = local_pair(charset, false, text, len, pos);
    if (k == 0) {
        return kErrMeridian;
    }
    *meridian = k == 1 ? DFM_AM : DFM_PM;
    return 0;
}

int
dfm_date_set_am_pm_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                        const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    (void)env;
    const dfm* m = pi->model;
    /* the MySQL form reads a meridian only after a 12-hour element */
    if (m->fun_type == DFM_FUN_MY_TO_DATE && f->hour_code != DFM_HH12) {
        return DFM_ERR_FORMAT;
    }
    uint16_t c = pi->cur->code;
    return dfm_date_get_am_pm_flag(info, m->lang, m->charset, text, len, pos,
                                   c == DFM_A_M || c == DFM_P_M, &f->meridian);
}

int
dfm_date_set_ad_bc_flag_en_ora(uint32_t lang, const char* text, uint32_t len, uint32_t* pos,
                               dfm_date_fields* f, int32_t dotted)
{
    bool dot = lang == DFM_LANG_AM && dotted;
    int k = en_pair(text, len, pos, kBcAd, kBcAdDot, !dot, dot);
    if (k == 0) {
        return kErrEra;
    }
    // 3 stands for BC and 1 for AD. dfm_date_adjust_year compares with 3 when it negates the year,
    // so the two places must change together.
    f->era = k == 1 ? 3 : 1;
    return 0;
}

int
dfm_date_set_ad_bc_flag_en_old(const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f,
                               int32_t dotted)
{
    // Unlike the meridian reader of this mode, the short form stays allowed for a dotted element,
    // so both "BC" and "B.C." match it. A plain element takes just the short form.
    int k = en_pair(text, len, pos, kBcAd, kBcAdDot, true, dotted != 0);
    if (k == 0) {
        return kErrEra;
    }
    f->era = k == 1 ? 3 : 1;
    return 0;
}

int
dfm_date_set_ad_bc_flag(const xqtime_info* info, uint32_t lang, uint32_t charset, const char* text,
                        uint32_t len, uint32_t* pos, dfm_date_fields* f, int32_t dotted)
{
    if (len - *pos < 2) {
        return kErrEra;
    }
    if (english(lang)) {
        return info->comp_mode == CALC_MODE_ORACLE
                   ? dfm_date_set_ad_bc_flag_en_ora(lang, text, len, pos, f, dotted)
                   : dfm_date_set_ad_bc_flag_en_old(text, len, pos, f, dotted);
    }
    int k = local_pair(charset, true, text, len, pos);
    if (k == 0) {
        return kErrEra;
    }
    f->era = k == 1 ? 3 : 1;
    return 0;
}

/* ---- Years ---- */

int
dfm_date_set_year_by_rr_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                             const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    // Reads two digits when fx is in force or a bare element follows directly, otherwise up to
    // four, and then decides whether the number is a short year to complete from the current year
    // or a year to take as written.
    reader r{env, info, pi, text, len, pos};
    const dfm_node* n = pi->cur;
    bool joined = n->rr_followed && n->rr_bare;
    bool bare = n->fx_in_force || joined;
    int32_t y = 0, cnt = 0;
    int rc = dfm_date_not_fast_get_year(&r, bare ? 2 : 4, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    // With another element joined on, nothing marks where the year ends, so exactly two digits are
    // demanded.
    if (joined && cnt != 2) {
        return DFM_ERR_ITEM_LEN;
    }
    // Four digits are taken as written on the count alone, so 0099 is not completed to a nearby
    // century. With three or fewer digits the size of the value decides.
    if (!bare && (cnt > 3 || dfm_date_set_get_year_cnt(y) > 2)) {
        rc = dfm_date_set_year_not_fast(env, info, pi, f, DFM_YYYY, &y, cnt);
        // Set after the call so that DFM_RR is what remains, even though the year was processed
        // under DFM_YYYY.
        f->year_code = DFM_RR;
        return rc;
    }
    rc = dfm_year_convert_by_curr_year(env, info, pi, &y, 2, DFM_RR);
    if (rc != 0) {
        return rc;
    }
    f->year = y;
    f->year_code = DFM_RR;
    return 0;
}

int
dfm_date_set_year_by_rrrr_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    // Works like the RR setter but tries four digits in every case, with no narrower reading for
    // fx or a joined element.
    reader r{env, info, pi, text, len, pos};
    int32_t y = 0, cnt = 0;
    int rc = dfm_date_not_fast_get_year(&r, 4, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    // The lower bound sends a value whose digit count comes out as 0 down the as-written path
    // instead of completing it from the current year.
    if (cnt <= 3 && dfm_date_set_get_year_cnt(y) <= 2 && dfm_date_set_get_year_cnt(y) > 0) {
        rc = dfm_year_convert_by_curr_year(env, info, pi, &y, 2, DFM_RRRR);
        if (rc != 0) {
            return rc;
        }
        f->year = y;
        f->year_code = DFM_RRRR;
        return 0;
    }
    rc = dfm_date_set_year_not_fast(env, info, pi, f, DFM_YYYY, &y, cnt);
    f->year_code = DFM_RRRR;
    return rc;
}

int
dfm_date_set_year_by_ygyyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    // Scans with a local cursor, so *pos stays put when the text is refused by the checks here.
    // "2,024" gives digits 4, commas 1 and y 2024; without fx "2024" is accepted as well.
    uint32_t p = *pos;
    int32_t y = 0, digits = 0, commas = 0;
    bool last_comma = false;
    while (p < len && (digit(text[p]) || text[p] == ',')) {
        if (text[p] == ',') {
            if (last_comma) {
                return DFM_ERR_MISMATCH;
            }
            commas++;
            last_comma = true;
        } else {
            // The cap of four digits also bounds y to 9999, so the accumulation cannot overflow
            // however long the run of digits is.
            if (++digits > 4) {
                return DFM_ERR_MISMATCH;
            }
            y = y * 10 + (text[p] - '0');
            last_comma = false;
        }
        p++;
    }
    if (digits == 0) {
        return XQTIME_ERR_YEAR;
    }
    // Under fx exactly one comma is required, so "2024" is refused there.
    if (pi->cur->fx_in_force && commas != 1) {
        return DFM_ERR_MISMATCH;
    }
    *pos = p;
    return dfm_date_set_year_not_fast(env, info, pi, f, DFM_Y_YYY, &y, digits);
}

int
dfm_date_set_year_by_syyyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    // The sign has to be taken off before the digit reader runs, and is applied to the value
    // afterwards.
    bool neg = false;
    int rc = dfm_date_syyyy_check_sign(&r, pi->cur, &neg);
    if (rc != 0) {
        return rc;
    }
    int32_t y = 0, cnt = 0;
    rc = dfm_date_not_fast_get_year(&r, 4, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    if (neg) {
        y = -y;
    }
    // A year recorded under DFM_SYYYY carries its own sign: dfm_date_adjust_year leaves it alone,
    // so a BC marker does not negate it a second time.
    return dfm_date_set_year_not_fast(env, info, pi, f, DFM_SYYYY, &y, cnt);
}

int
dfm_date_set_year_by_yyyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    // The width helper receives code by address and may replace it, so the year has to be stored
    // under code rather than under a fixed DFM_YYYY.
    uint16_t code = DFM_YYYY;
    int32_t w = dfm_get_yyyy_max_len_not_fast(env, info, pi, text, len, *pos, f, &code);
    int32_t y = 0, cnt = 0;
    int rc = dfm_date_not_fast_get_year(&r, w, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    return dfm_date_set_year_not_fast(env, info, pi, f, code, &y, cnt);
}

int
dfm_date_set_year_by_yyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                              const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    int32_t y = 0, cnt = 0;
    // In PG mode the YYY, YY and Y elements all read up to four digits; in other modes the width
    // here follows the element.
    int rc = dfm_date_not_fast_get_year(&r, info->comp_mode == CALC_MODE_PG ? 4 : 3, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    return dfm_date_set_year_not_fast(env, info, pi, f, DFM_YYY, &y, cnt);
}

int
dfm_date_set_year_by_yy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                             const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    int32_t w = info->comp_mode == CALC_MODE_PG
                    ? 4
                    : dfm_get_yy_max_len_not_fast(env, info, pi, text, len, *pos, f);
    int32_t y = 0, cnt = 0;
    int rc = dfm_date_not_fast_get_year(&r, w, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    return dfm_date_set_year_not_fast(env, info, pi, f, DFM_YY, &y, cnt);
}

int
dfm_date_set_year_by_y_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                            const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    int32_t y = 0, cnt = 0;
    int rc = dfm_date_not_fast_get_year(&r, info->comp_mode == CALC_MODE_PG ? 4 : 1, &y, &cnt);
    if (rc != 0) {
        return rc;
    }
    return dfm_date_set_year_not_fast(env, info, pi, f, DFM_Y, &y, cnt);
}

/* Y2 (sunday) or Y3: the year of a week-based date; the other form is cleared. */
int
dfm_date_set_year_by_x_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                            const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f,
                            int32_t sunday)
{
    reader r{env, info, pi, text, len, pos};
    int32_t v = 0;
    int rc = dfm_date_not_fast_get_digit(&r, 4, XQTIME_ERR_YEAR, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    // Zero must be refused because dfm_date_adjust_and_check reads a week year of 0 as not given.
    if (v == 0) {
        return XQTIME_ERR_YEAR;
    }
    // Clearing the other form lets the later of Y2 and Y3 win. The final step needs a year and a
    // week of the same form, so Y2 together with W4 does not form a week date.
    f->sun_week_year = sunday ? (uint32_t)v : 0;
    f->mon_week_year = sunday ? 0 : (uint32_t)v;
    return 0;
}

/* W3 (sunday) or W4: the week of a week-based date; the other form is cleared. */
int
dfm_date_set_by_v_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
                       uint32_t len, uint32_t* pos, dfm_date_fields* f, int32_t sunday)
{
    (void)env;
    (void)info;
    (void)pi;
    int32_t v = 0;
    // A failure of the reader is reported as kErrWeek whatever code it returned. Week 0 is
    // refused, which keeps 0 free to mean that no week was given.
    int rc = xqtime_char_to_date_get_int(text, len, pos, 2, 0, 0, 0, kErrWeek, &v, nullptr);
    if (rc != 0 || v < 1 || v > 53) {
        return kErrWeek;
    }
    f->sun_week = sunday ? (uint32_t)v : 0;
    f->mon_week = sunday ? 0 : (uint32_t)v;
    return 0;
}

/* ---- Day, month, hour, zone ---- */

int
xqtime_dfm_get_dd_no(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
                     uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    // DD4 bypasses the node-aware digit reader, since its digits are followed by letters rather
    // than by a separator or the next element.
    bool dd4 = pi->cur->code == DFM_DD4;
    int32_t v = 0;
    int rc =
        dd4 ? xqtime_char_to_date_get_int(text, len, pos, 2, 0, 0, 0, XQTIME_ERR_DAY, &v, nullptr)
            : dfm_date_not_fast_get_digit(&r, 2, XQTIME_ERR_DAY, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    // The suffix is skipped by position: "21st" gives 21 and steps over "st". The bound on *pos
    // lets the text end early.
    if (dd4) {
        /* the two characters after the day (its ordinal suffix) */
        for (int k = 0; k < 2 && *pos < len; k++) {
            (*pos)++;
        }
    }
    // PG mode with op_inv 2 reads a zero day as 1. The month reader has the same rule, and
    // dfm_date_adjust_year has a matching one for the year.
    if (v == 0 && info->comp_mode == CALC_MODE_PG && info->op_inv == 2) {
        v = 1;
    }
    if (v < 1 || v > 31) {
        return XQTIME_ERR_DAY;
    }
    f->day = (uint32_t)v;
    f->day_set = 1;
    return 0;
}

// Reads a month as digits and, in Oracle mode with an English language, falls back to a month name
// when no digits are found. It returns the number through month without touching the field record,
// so the DS setter can use it on its own nodes.
int
xqtime_dfm_get_mm_no_low(reader* r, const dfm_node* n, int32_t strict, int32_t* month)
{
    int32_t mode = r->mode();
    bool fx = n->fx_in_force != 0;
    int32_t limit = 2;
    // limit and fx go in by address because the check may narrow the width or change the
    // strictness for this node; the read below must use the updated values.
    int rc = dfm_date_not_fast_check_digit_cnt_before(r, n, 2, &limit, kErrMonthName, &fx);
    if (rc != 0) {
        return rc;
    }
    bool ora = mode == CALC_MODE_ORACLE;
    int32_t v = 0, cnt = 0;
    uint32_t start = *r->pos;
    rc = xqtime_char_to_date_get_int(r->text, r->len, r->pos, limit, fx ? 1 : 0, strict ? 1 : 0,
                                     ora ? 1 : 0, kErrMonthName, &v, &cnt);
    // Code 100 is not treated as an error but as no digits present. The cursor goes back to start
    // so that the name lookup sees the whole word.
    if (rc == 100) {
        rc = 0;
        cnt = 0;
        *r->pos = start;
    }
    if (rc != 0) {
        return rc;
    }
    if (cnt > 0) {
        if (ora) {
            if (v < 1 || v > 12) {
                return kErrMonthName;
            }
            // A single digit such as "3" is accepted in Oracle mode only if the node does not
            // demand the full width and, when the text ends right there, the end check raises no
            // objection.
            if (cnt < 2) {
                if (dfm_node_digit_cnt_need_same_for_ora(r, n)) {
                    return DFM_ERR_ITEM_LEN;
                }
                if (*r->pos >= r->len && dfm_node_digit_cnt_check_end_for_ora(r, n)) {
                    return DFM_ERR_NOT_LONG;
                }
            }
        } else {
            if (v == 0 && mode == CALC_MODE_PG && r->info->op_inv == 2) {
                v = 1;
            }
            if (v < 1 || v > 12) {
                return XQTIME_ERR_MONTH;
            }
        }
        *month = v;
        return 0;
    }
    // Other modes have no name fallback, so missing digits are a month error there.
    if (!ora) {
        return XQTIME_ERR_MONTH;
    }
    const dfm* m = r->pi->model;
    if (!english(m->lang)) {
        return kErrMonthName;
    }
    uint32_t used = 0;
    int32_t mo =
        xqtime_dfm_get_month_no(m->lang, m->charset, r->text + *r->pos, r->len - *r->pos, &used);
    // The lookup's result doubles as its status: anything outside 1 to 12 means no name was found,
    // and the cursor then stays where it was.
    if (mo < 1 || mo > 12) {
        return kErrMonthName;
    }
    *r->pos += used;
    *month = mo;
    return 0;
}

int
xqtime_dfm_get_mm_no(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
                     uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    int32_t v = 0;
    int rc = xqtime_dfm_get_mm_no_low(&r, pi->cur, 0, &v);
    if (rc != 0) {
        return rc;
    }
    f->month = (uint32_t)v;
    // The flag tells the final step that the month came from the text, so a day of year must agree
    // with it instead of replacing it.
    f->month_set = 1;
    return 0;
}

int
dfm_date_not_fast_set_hour(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                           const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    // HH and HH12 are treated alike: any code but DFM_HH24 is stored as DFM_HH12, so later steps
    // have two hour forms to consider. A nonzero hour_code also serves as the mark that an hour
    // was read.
    bool h24 = pi->cur->code == DFM_HH24;
    int err = h24 ? XQTIME_ERR_HOUR : kErrHour12;
    int32_t v = 0;
    int rc = dfm_date_not_fast_get_digit(&r, 2, err, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    // To_date kinds are range-checked at once. For the other kinds the value waits for
    // dfm_date_adjust_hour, which knows whether a meridian was read too.
    if (to_date_kind(r.fun())) {
        if (h24 && v >= 24) {
            return XQTIME_ERR_HOUR;
        }
        // Hour 0 on the 12-hour clock is refused under strict_flag 1 and otherwise let through.
        if (!h24 && (v > 12 || (v == 0 && info->strict_flag == 1))) {
            return kErrHour12;
        }
    }
    f->hour = (uint32_t)v;
    f->hour_code = h24 ? DFM_HH24 : DFM_HH12;
    return 0;
}

/* An optional sign, then the hour of the zone. */
int
dfm_date_set_by_tzh_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                         const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    bool neg = false;
    char c = *pos < len ? text[*pos] : '\0';
    if (c == '+' || c == '-') {
        // Under fx a written plus is a mismatch, while a minus is still read.
        if (pi->cur->fx_in_force && c == '+') {
            return DFM_ERR_MISMATCH;
        }
        neg = c == '-';
        (*pos)++;
        // Marks the most recently recorded separator as followed by a sign. The test on n_split
        // prevents an index of -1 when no separator has been recorded yet.
        if (pi->n_split > 0) {
            pi->split_sign[pi->n_split - 1] = 1;
        }
    }
    int32_t v = 0;
    int rc = dfm_date_not_fast_get_digit(&r, 2, XQTIME_ERR_ZONE, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    // Leaves 0 to 14 for the hour alone; dfm_date_set_tz checks the combined offset.
    if (v >= 15) {
        return XQTIME_ERR_ZONE;
    }
    f->tz_hour = (uint8_t)v;
    // Keeping the sign apart from the hour preserves it for "-00:30", where a negated hour of 0
    // would lose it. Writing 0 or 1 also marks the hour as read, because dfm_date_set_tz takes 2
    // to mean no hour; the field must therefore start out as 2.
    f->tz_sign = neg ? 1 : 0;
    return 0;
}

/* The minutes of the zone; a sign in front of them is taken and ignored. */
int
dfm_date_set_by_tzm_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                         const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    char c = *pos < len ? text[*pos] : '\0';
    if (c == '+' || c == '-') {
        // Stricter than the hour element: under fx either sign is refused.
        if (pi->cur->fx_in_force) {
            return DFM_ERR_MISMATCH;
        }
        (*pos)++;
        if (pi->n_split > 0) {
            pi->split_sign[pi->n_split - 1] = 1;
        }
    }
    int32_t v = 0;
    int rc = dfm_date_not_fast_get_digit(&r, 2, XQTIME_ERR_ZONE, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    if (v >= 60) {
        return XQTIME_ERR_ZONE;
    }
    f->tz_minute = (uint8_t)v;
    // Needed because 0 is a valid minute value and cannot itself show whether the element was
    // present.
    f->tz_minute_set = 1;
    return 0;
}

/* ---- Julian day, short and long dates ---- */

int
dfm_dt_set_JDI(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
               uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    (void)env;
    (void)info;
    (void)pi;
    int32_t v = 0, cnt = 0;
    int rc = xqtime_char_to_date_get_int(text, len, pos, 7, 0, 0, 0, kErrNumber, &v, &cnt);
    if (rc != 0) {
        return kErrNumber;
    }
    // Shifts the Julian day to the day count from year zero that the conversion below expects.
    int32_t d = v - 1 - n_days_of_JD;
    // The count reaching n_days_of_1582_10_15 - 10 is raised to n_days_of_1582_10_15 itself, and
    // later ones move by the same 10. Smaller counts stay unchanged, so the ten day numbers just
    // before the constant are not produced.
    if (d >= n_days_of_1582_10_15 - 10) {
        d += 10; /* the days the Gregorian reform skipped */
    }
    int32_t y, m, dd;
    // The Oracle calendar is used whatever comp_mode the session has, to match the shift above.
    rc = xqtime_get_date_by_ndays_from_zero_by_comp_mode(CALC_MODE_ORACLE, d, &y, &m, &dd);
    if (rc != 0) {
        return rc;
    }
    f->year = y;
    f->month = (uint32_t)m;
    f->day = (uint32_t)dd;
    return 0;
}

/* DS: RRRR-MM-DD under the conversion's separator rules. */
int
dfm_date_set_by_ds_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                        const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    // Builds a small three-node format of its own and runs the ordinary year, month and day
    // readers over it. The copy of the parse state keeps the separators recorded here out of the
    // caller's list.
    xqtime_parse_info cp = *pi;
    xqtime_parse_info_clear_n_split(&cp);
    reader c{env, info, &cp, text, len, pos};
    dfm_node nodes[3];
    memset(nodes, 0, sizeof nodes);
    static const uint16_t codes[3] = {DFM_RRRR, DFM_MM, DFM_DD};
    for (int i = 0; i < 3; i++) {
        nodes[i].code = codes[i];
        dfm_split_info_init(&nodes[i].split);
        // Nodes 0 and 1 carry a one-character "-" as both the whole separator and its single
        // segment. The last node gets none, since what follows the day belongs to the outer
        // format.
        if (i < 2) {
            nodes[i].split.whole[0] = '-';
            nodes[i].split.whole_len = 1;
            nodes[i].split.seg[0] = '-';
            dfm_split_info_set_seg(&nodes[i].split, 1, 1, 1);
            nodes[i].next = &nodes[i + 1];
        }
        if (i > 0) {
            nodes[i].prev = &nodes[i - 1];
        }
    }
    // Values collect in a copy, so a failure in the middle leaves f as it was. The text cursor
    // does move; dfm_date_set puts it back.
    dfm_date_fields tmp = *f;
    for (int i = 0; i < 3; i++) {
        // The year setter and the separator check look at cp.cur, and reader c points at cp, so
        // this must be updated before each part is read.
        cp.cur = &nodes[i];
        int rc;
        if (i == 0) {
            rc = dfm_date_set_year_by_rrrr_flag(env, info, &cp, text, len, pos, &tmp);
        } else if (i == 1) {
            int32_t mo = 0;
            rc = xqtime_dfm_get_mm_no_low(&c, &nodes[1], 0, &mo);
            tmp.month = (uint32_t)mo;
        } else {
            int32_t d = 0;
            rc = dfm_date_not_fast_get_digit(&c, 2, XQTIME_ERR_DAY, &d, nullptr);
            if (rc == 0 && (d < 1 || d > 31)) {
                rc = XQTIME_ERR_DAY;
            }
            tmp.day = (uint32_t)d;
        }
        if (rc == 0 && i < 2) {
            rc = xqtime_char_to_date_check_split_mid(env, info, &cp, text, len, pos, nullptr);
        }
        if (rc != 0) {
            return rc;
        }
    }
    // Just these four fields are taken over; month_set and day_set keep the values they had.
    f->year = tmp.year;
    f->year_code = tmp.year_code;
    f->month = tmp.month;
    f->day = tmp.day;
    // A current year stored in the copy during year conversion would otherwise be lost with it.
    pi->cur_year = cp.cur_year;
    return 0;
}

int
dfm_date_get_yyyy_without_node(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               const char* text, uint32_t len, uint32_t* pos, int32_t* year)
{
    // Serves the DL element, whose parts have no format nodes of their own: the digits are read
    // with the strictness arguments at 0 and the year is adjusted as a plain DFM_YYYY.
    int32_t cnt = 0;
    int rc = xqtime_char_to_date_get_int(text, len, pos, 4, 0, 0, 0, XQTIME_ERR_YEAR, year, &cnt);
    if (rc != 0) {
        return rc;
    }
    return dfm_date_set_year_by_flag(env, info, pi, DFM_YYYY, year, cnt);
}

}  // extern "C"

namespace {

/* An exact suffix text (the character set's year, month or day mark). */
int
match_suffix(const char* text, uint32_t len, uint32_t* pos, const char* suffix, bool space)
{
    // A mark occupies at most four bytes and need not be terminated when it fills them all. An
    // empty mark matches without consuming text.
    uint32_t n = (uint32_t)strnlen(suffix, 4);
    if (n > 0) {
        // Text that has run out is reported as too short, apart from text that holds something
        // else.
        if (*pos >= len) {
            return DFM_ERR_NOT_LONG;
        }
        if (len - *pos < n || memcmp(text + *pos, suffix, n) != 0) {
            return DFM_ERR_MISMATCH;
        }
        *pos += n;
    }
    // At most one blank is taken, and its absence is no error.
    if (space && *pos < len && text[*pos] == ' ') {
        (*pos)++;
    }
    return 0;
}

// The element code selects the lookup, and used reports how much text the name took. Days are
// numbered 1 to 7 starting with Sunday, which dfm_day_of_week_check and dfm_get_date_by_vx depend
// on.
int
set_day_name(const dfm* m, const dfm_node* n, const char* text, uint32_t len, uint32_t* pos,
             dfm_date_fields* f)
{
    uint32_t used = 0;
    int32_t d;
    const char* t = text + *pos;
    uint32_t rest = len - *pos;
    switch (n->code) {
    case DFM_DAY:
        d = xqtime_dfm_get_day_no(m->lang, m->charset, t, rest, &used);
        break;
    case DFM_DY:
        d = xqtime_dfm_get_dy_no(m->lang, m->charset, t, rest, &used);
        break;
    default:
        d = xqtime_dfm_get_day_no_by_prefix(m->lang, m->charset, t, rest,
                                            n->code == DFM_DAY2 ? 1 : 0, &used);
        break;
    }
    if (d < 1 || d > 7) {
        return kErrDow;
    }
    *pos += used;
    f->day_of_week = (uint32_t)d;
    f->day_of_week_set = 1;
    return 0;
}

int
set_month_name(const dfm* m, const dfm_node* n, const char* text, uint32_t len, uint32_t* pos,
               dfm_date_fields* f)
{
    uint32_t used = 0;
    const char* t = text + *pos;
    uint32_t rest = len - *pos;
    int32_t mo;
    // These two codes share the prefix lookup and differ in its flag, which is 1 for DFM_MONTH2.
    if (n->code == DFM_MON2 || n->code == DFM_MONTH2) {
        mo = xqtime_dfm_get_month_no_by_prefix(m->lang, m->charset, t, rest,
                                               n->code == DFM_MONTH2 ? 1 : 0, &used);
    } else {
        mo = xqtime_dfm_get_month_no(m->lang, m->charset, t, rest, &used);
    }
    if (mo < 1 || mo > 12) {
        return kErrMonthName;
    }
    *pos += used;
    f->month = (uint32_t)mo;
    f->month_set = 1;
    return 0;
}

}  // namespace

extern "C" {

/* DL: year, month and day with the character set's marks, then a day name. */
int
dfm_date_set_by_dl_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                        const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    const dfm* m = pi->model;
    const dfm_local_chars* lc = xqtime_get_global_dtfmt_chars(m->charset);
    // Works on a private cursor and writes to *pos and f after the last part has been accepted, so
    // a failure at any point leaves both untouched.
    uint32_t p = *pos;
    int32_t y = 0, mo = 0, d = 0;
    int rc = dfm_date_get_yyyy_without_node(env, info, pi, text, len, &p, &y);
    if (rc == 0) {
        rc = match_suffix(text, len, &p, lc->suffix[0], false);
    }
    if (rc == 0) {
        rc = xqtime_char_to_date_get_int(text, len, &p, 2, 0, 0, 0, XQTIME_ERR_MONTH, &mo, nullptr);
    }
    if (rc == 0 && (mo < 1 || mo > 12)) {
        rc = XQTIME_ERR_MONTH;
    }
    if (rc == 0) {
        rc = match_suffix(text, len, &p, lc->suffix[1], false);
    }
    if (rc == 0) {
        rc = xqtime_char_to_date_get_int(text, len, &p, 2, 0, 0, 0, XQTIME_ERR_DAY, &d, nullptr);
    }
    if (rc == 0 && (d < 1 || d > 31)) {
        rc = XQTIME_ERR_DAY;
    }
    if (rc == 0) {
        rc = match_suffix(text, len, &p, lc->suffix[2], true);
    }
    if (rc != 0) {
        return rc;
    }
    // The day name is mandatory: a text that stops after the day mark is too short.
    if (p >= len) {
        return DFM_ERR_NOT_LONG;
    }
    uint32_t used = 0;
    int32_t dow = xqtime_dfm_get_day_no(m->lang, m->charset, text + p, len - p, &used);
    if (dow < 1 || dow > 7) {
        return kErrDow;
    }
    *pos = p + used;
    f->year = y;
    f->year_code = DFM_YYYY;
    f->month = (uint32_t)mo;
    f->day = (uint32_t)d;
    f->month_set = 1;
    f->day_set = 1;
    // Whether the name fits the date is not tested here; dfm_day_of_week_check compares them in
    // the final step.
    f->day_of_week = (uint32_t)dow;
    f->day_of_week_set = 1;
    return 0;
}

}  // extern "C"

namespace {

// Dispatches on the current node's code. Elements with a setter of their own are forwarded, simple
// numeric ones are read and range-checked in place. An error can leave *pos advanced, which
// dfm_date_set undoes.
int
set_element(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
            uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    const dfm_node* n = pi->cur;
    const dfm* m = pi->model;
    reader r{env, info, pi, text, len, pos};
    int32_t v = 0, cnt = 0;
    int rc;
    switch (n->code) {
    case DFM_AD:
    case DFM_BC:
    case DFM_A_D:
    case DFM_B_C:
        return dfm_date_set_ad_bc_flag(info, m->lang, m->charset, text, len, pos, f,
                                       n->code == DFM_A_D || n->code == DFM_B_C);
    case DFM_D:
    case DFM_D2:
        rc = dfm_date_not_fast_get_digit(&r, 1, kErrDow, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
        // D2 counts from 0, so its 0 to 6 become 1 to 7; a 7 becomes 8 and is refused below.
        if (n->code == DFM_D2) {
            v++;
        }
        if (v < 1 || v > 7) {
            return kErrDow;
        }
        f->day_of_week = (uint32_t)v;
        f->day_of_week_set = 1;
        return 0;
    case DFM_DAY:
    case DFM_DY:
    case DFM_DY2:
    case DFM_DAY2:
        return set_day_name(m, n, text, len, pos, f);
    case DFM_DD:
    case DFM_DDTH:
    case DFM_DD3:
    case DFM_DD4:
        return xqtime_dfm_get_dd_no(env, info, pi, text, len, pos, f);
    case DFM_DDD:
        rc = dfm_date_not_fast_get_digit(&r, 3, kErrDoy, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
        // The MySQL form may exceed one year because the surplus rolls into later years. For the
        // others 366 is just the outer limit, and xqtime_info_from_day_of_year refuses it in a
        // common year.
        if (v < 1 || v > (r.fun() == DFM_FUN_MY_TO_DATE ? 999 : 366)) {
            return kErrDoy;
        }
        f->day_of_year = (uint32_t)v;
        f->day_of_year_set = 1;
        return 0;
    case DFM_FF0:
        f->fraction = 0;
        return 0;
    case DFM_HH24:
    case DFM_HH:
    case DFM_HH12:
        return dfm_date_not_fast_set_hour(env, info, pi, text, len, pos, f);
    case DFM_MI:
    case DFM_SS:
        rc = dfm_date_not_fast_get_digit(
            &r, 2, n->code == DFM_MI ? XQTIME_ERR_MINUTE : XQTIME_ERR_SECOND, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
        // Second 60 is refused like minute 60, so leap seconds are not accepted.
        if (v >= 60) {
            return n->code == DFM_MI ? XQTIME_ERR_MINUTE : XQTIME_ERR_SECOND;
        }
        if (n->code == DFM_MI) {
            f->minute = (uint32_t)v;
            f->minute_set = 1;
        } else {
            f->second = (uint32_t)v;
            f->second_set = 1;
        }
        return 0;
    case DFM_SSSSS:
        rc = dfm_date_not_fast_get_digit(&r, 5, DFM_ERR_MISMATCH, &v, &cnt);
        if (rc != 0) {
            return rc;
        }
        // Five digits are the full width, so a sixth digit directly behind them means the number
        // is too long rather than the start of the next element.
        if (cnt == 5 && *pos < len && digit(text[*pos])) {
            return DFM_ERR_ITEM_LEN;
        }
        // The last second of a day is 86399, that is 23:59:59.
        if (v >= 86400) {
            return kErrSecOfDay;
        }
        f->sec_of_day = (uint32_t)v;
        f->sec_of_day_set = 1;
        return 0;
    case DFM_MM:
    case DFM_MM2:
        return xqtime_dfm_get_mm_no(env, info, pi, text, len, pos, f);
    case DFM_MONTH:
    case DFM_MON:
    case DFM_MON2:
    case DFM_MONTH2:
        return set_month_name(m, n, text, len, pos, f);
    case DFM_AM:
    case DFM_PM:
    case DFM_A_M:
    case DFM_P_M:
        return dfm_date_set_am_pm_flag(env, info, pi, text, len, pos, f);
    case DFM_RR:
        return dfm_date_set_year_by_rr_flag(env, info, pi, text, len, pos, f);
    case DFM_RRRR:
        return dfm_date_set_year_by_rrrr_flag(env, info, pi, text, len, pos, f);
    case DFM_Y_YYY:
        return dfm_date_set_year_by_ygyyy_flag(env, info, pi, text, len, pos, f);
    case DFM_YYYY:
        return dfm_date_set_year_by_yyyy_flag(env, info, pi, text, len, pos, f);
    case DFM_SYYYY:
        return dfm_date_set_year_by_syyyy_flag(env, info, pi, text, len, pos, f);
    case DFM_YYY:
        return dfm_date_set_year_by_yyy_flag(env, info, pi, text, len, pos, f);
    case DFM_YY:
        return dfm_date_set_year_by_yy_flag(env, info, pi, text, len, pos, f);
    case DFM_Y:
        return dfm_date_set_year_by_y_flag(env, info, pi, text, len, pos, f);
    case DFM_DS:
        return dfm_date_set_by_ds_flag(env, info, pi, text, len, pos, f);
    case DFM_DL:
        return dfm_date_set_by_dl_flag(env, info, pi, text, len, pos, f);
    case DFM_TZH:
        return dfm_date_set_by_tzh_flag(env, info, pi, text, len, pos, f);
    case DFM_TZM:
        return dfm_date_set_by_tzm_flag(env, info, pi, text, len, pos, f);
    case DFM_J:
        return dfm_dt_set_JDI(env, info, pi, text, len, pos, f);
    case DFM_Y2:
    case DFM_Y3:
        return dfm_date_set_year_by_x_flag(env, info, pi, text, len, pos, f, n->code == DFM_Y2);
    case DFM_W3:
    case DFM_W4:
        return dfm_date_set_by_v_flag(env, info, pi, text, len, pos, f, n->code == DFM_W3);
    default:
        // Codes that reach this point and are not fraction types consume nothing and succeed. With
        // ff_skipped set a fraction element does the same and f->fraction keeps its value.
        if (dfm_type_is_ff(n->code)) {
            if (pi->ff_skipped) {
                return 0;
            }
            uint32_t frac = 0;
            rc = dfm_date_not_fast_set_msec(&r, n, &frac);
            if (rc != 0) {
                return rc;
            }
            f->fraction = frac;
        }
        return 0;
    }
}

}  // namespace

extern "C" {

/* Day of year n into month and day; the rolling form (function kind 3) advances
 * the year. */
int
xqtime_info_from_day_of_year(int32_t mode, int16_t fun, int32_t n, dfm_date_fields* f,
                             int32_t* month, int32_t* day)
{
    // n must be at least 1. In the rolling form day 400 of 2023 becomes day 35 of 2024, since 2023
    // has 365 days, and ends as February 4. f->year is changed in place, so callers must read it
    // afterwards.
    if (fun == DFM_FUN_MY_TO_DATE) {
        while (n > xqtime_year_days(mode, f->year)) {
            n -= xqtime_year_days(mode, f->year);
            f->year++;
        }
    } else if (n > xqtime_year_days(mode, f->year)) {
        return kErrDoy;
    }
    bool leap = xqtime_is_leap_year_by_comp_mode(mode, f->year) != 0;
    int32_t m = 1;
    // Keeps the last month whose preceding days are fewer than n. Index i refers to month i + 1,
    // so the leap day counts from i = 2, March. For n = 60 a leap year has 60 days before March,
    // which is not less than 60, giving February 29; a common year has 59 and gives March 1.
    for (int32_t i = 1; i < 12; i++) {
        int32_t before = global_days_befor_month[i] + (leap && i >= 2 ? 1 : 0);
        if (before < n) {
            m = i + 1;
        }
    }
    int32_t before = global_days_befor_month[m - 1] + (leap && m >= 3 ? 1 : 0);
    *month = m;
    *day = n - before;
    return 0;
}

/* ---- Final step ---- */

int
dfm_date_adjust_year(const xqtime_info* info, dfm_date_fields* f)
{
    // With no year read, or a year of 0, there is nothing to negate. PG mode with op_inv 2
    // substitutes year -1, coded DFM_SYYYY to show that the sign is final.
    if (f->year_code == 0 || f->year == 0) {
        if (info->comp_mode == CALC_MODE_PG && info->op_inv == 2) {
            f->year = -1;
            f->year_code = DFM_SYYYY;
        }
        return 0;
    }
    // The era waits until now because its element may stand before or after the year. 44 BC
    // becomes -44, while 5000 BC becomes -5000 and fails the lower bound of -4712.
    if (f->year_code != DFM_SYYYY && f->era == 3) {
        f->year = -f->year;
        if (f->year < -4712 || f->year > 9999) {
            return XQTIME_ERR_YEAR;
        }
    }
    return 0;
}

int
dfm_date_adjust_hour(const dfm* model, dfm_date_fields* f, const xqtime_info* info)
{
    bool strict = info->strict_flag == 1;
    if (f->hour_code == DFM_HH12) {
        if ((strict && f->hour == 0) || f->hour > 12) {
            return kErrHour12;
        }
        // 1 PM becomes 13 and 12 PM stays 12, while 12 AM becomes 0. Without a meridian 12 stays
        // noon, except in the MySQL form, where it becomes 0.
        if (f->meridian == DFM_PM && f->hour < 12) {
            f->hour += 12;
        } else if (f->meridian == DFM_AM && f->hour == 12) {
            f->hour = 0;
        } else if (f->meridian == 0 && f->hour == 12 && model->fun_type == DFM_FUN_MY_TO_DATE) {
            f->hour = 0;
        }
        return 0;
    }
    // To_date kinds had their 24-hour value checked when it was read. For the rest this is the
    // first range check: without a meridian the hour must be below 24, with one it must fit the
    // 12-hour clock.
    if (f->hour_code == DFM_HH24 && !to_date_kind(model->fun_type)) {
        if (f->meridian == 0) {
            return f->hour < 24 ? 0 : XQTIME_ERR_HOUR;
        }
        if ((strict && f->hour == 0) || f->hour > 12) {
            return kErrHour12;
        }
        if (f->meridian == DFM_PM && f->hour < 12) {
            f->hour += 12;
        }
    }
    return 0;
}

int
dfm_day_of_year_adjust_month_day(const dfm* model, dfm_date_fields* f, const xqtime_info* info)
{
    if (!f->day_of_year_set) {
        return 0;
    }
    int32_t mode = info->comp_mode;
    int16_t fun = model->fun_type;
    // When the text gave both month and day, the day of year serves as a cross-check and changes
    // nothing. The MySQL form skips this branch, since its day of year may roll into another year.
    if (fun != DFM_FUN_MY_TO_DATE && f->month_set && f->day_set) {
        xqtime d;
        int rc = xqtime_encode_by_comp_mode(mode, &d, f->year, (int32_t)f->month, (int32_t)f->day,
                                            0, 0, 0, 0, XQTIME_NO_ZONE);
        if (rc != 0 || xqtime_day_of_year_by_comp_mode(mode, &d) != (int32_t)f->day_of_year) {
            return XQTIME_ERR_FMT_DAY;
        }
        return 0;
    }
    int32_t m, d;
    int rc = xqtime_info_from_day_of_year(mode, fun, (int32_t)f->day_of_year, f, &m, &d);
    if (rc != 0) {
        return rc;
    }
    // A month or day given alone must match the derived one. In 2024 day 60 is February 29, so a
    // written month of 3 is an error.
    if ((f->month_set && (int32_t)f->month != m) || (f->day_set && (int32_t)f->day != d)) {
        return XQTIME_ERR_FMT_DAY;
    }
    f->month = (uint32_t)m;
    f->day = (uint32_t)d;
    f->month_set = 1;
    f->day_set = 1;
    return 0;
}

/* The date of a week-year, a week and a day of week; sunday picks the form whose
 * weeks start on Sunday (Y2 and W3), else the Monday form (Y3 and W4). */
int
dfm_get_date_by_vx(dfm_date_fields* f, const xqtime_info* info, int32_t sunday)
{
    // Finds the day number within the year, moves it into a neighbouring year where needed, and
    // lets xqtime_info_from_day_of_year turn it into month and day. The weekday w of January 1
    // counts from 0 for Sunday, while f->day_of_week counts from 1.
    int32_t mode = info->comp_mode;
    int32_t y = (int32_t)(sunday ? f->sun_week_year : f->mon_week_year);
    int32_t week = (int32_t)(sunday ? f->sun_week : f->mon_week);
    xqtime jan1;
    int rc =
        xqtime_encode_by_comp_mode(CALC_MODE_MYSQL, &jan1, y, 1, 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
    if (rc != 0) {
        return rc;
    }
    int32_t w = xqtime_day_of_week_by_comp_mode(CALC_MODE_MYSQL, &jan1);
    int32_t dow = (int32_t)f->day_of_week;
    int32_t n;
    if (sunday) {
        // Week 1 begins on the first Sunday. January 1, 2024 is a Monday, so w is 1 and the offset
        // is 6; Sunday of week 1 is then day 6 + 0 + 1 = 7.
        n = (7 - w) % 7 + (week - 1) * 7 + dow;
    } else {
        // Week 1 is the Monday week holding at least four days of the year. January 1 on Tuesday
        // to Thursday pulls its start back into the old year; from Friday to Sunday it moves to
        // the next Monday.
        int32_t off = (w >= 2 && w <= 4) ? 1 - w : (w == 1 ? 0 : (8 - w) % 7);
        int32_t d = dow == 1 ? 7 : dow - 1;
        n = off + (week - 1) * 7 + d;
        // January 1, 2020 is a Wednesday, so off is -2 and Monday of week 1 gives n = -1. Adding
        // the 365 days of 2019 makes day 364, December 30, 2019.
        if (n < 1) {
            y--;
            n += xqtime_year_days(mode, y);
        }
    }
    // Late weeks can pass the year's end: Friday of week 53 in 2020 gives -2 + 364 + 5 = 367,
    // which is day 1 of 2021.
    if (n > xqtime_year_days(mode, y)) {
        n -= xqtime_year_days(mode, y);
        y++;
    }
    // Must be stored before the call below, which takes the year from f to decide on the leap day.
    f->year = y;
    int32_t m, d;
    rc = xqtime_info_from_day_of_year(mode, DFM_FUN_MY_TO_DATE, n, f, &m, &d);
    if (rc != 0) {
        return rc;
    }
    f->month = (uint32_t)m;
    f->day = (uint32_t)d;
    // Besides marking the year's sign as final, a nonzero code lets the date meet the MySQL form's
    // demand for a year in dfm_date_adjust_and_check.
    f->year_code = DFM_SYYYY;
    f->month_set = 1;
    f->day_set = 1;
    return 0;
}

int
dfm_day_of_week_check(const dfm_date_fields* f, const xqtime_info* info)
{
    if (!f->day_of_week_set) {
        return 0;
    }
    int32_t mode = info->comp_mode;
    xqtime d;
    int rc = xqtime_encode_by_comp_mode(mode, &d, f->year, (int32_t)f->month, (int32_t)f->day, 0, 0,
                                        0, 0, XQTIME_NO_ZONE);
    // The computed weekday starts at 0 for Sunday, hence the + 1. A date that cannot be encoded is
    // reported as a weekday error as well.
    if (rc != 0 || xqtime_day_of_week_by_comp_mode(mode, &d) + 1 != (int32_t)f->day_of_week) {
        return kErrDow;
    }
    return 0;
}

int
dfm_sec_of_day_adjust_time(dfm_date_fields* f)
{
    // Has to follow dfm_date_adjust_hour, because the hour is compared on the 24-hour clock: 1 PM
    // agrees with 46800 only once it has become 13.
    if (!f->sec_of_day_set) {
        return 0;
    }
    uint32_t h, mi, s;
    xqtime_dfm_calc_time_by_sec_of_day(f->sec_of_day, &h, &mi, &s);
    bool hs = f->hour_code != 0;
    if (hs && f->minute_set && f->second_set) {
        return f->hour * 3600u + f->minute * 60u + f->second == f->sec_of_day ? 0
                                                                              : XQTIME_ERR_FMT_DAY;
    }
    // Parts that were read must agree with the split value, then all three are filled in. 3661
    // splits into 1:01:01, so a written minute of 2 is an error.
    if ((hs && f->hour != h) || (f->minute_set && f->minute != mi) ||
        (f->second_set && f->second != s)) {
        return XQTIME_ERR_FMT_DAY;
    }
    f->hour = h;
    f->minute = mi;
    f->second = s;
    f->hour_code = DFM_HH24;
    return 0;
}

int
dfm_date_set(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
             uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    // The caller's cursor is restored when the element fails, but not when the separator check
    // behind it does. Fields already written to f are not rolled back in either case.
    uint32_t start = *pos;
    int rc = set_element(env, info, pi, text, len, pos, f);
    if (rc != 0) {
        *pos = start;
        return rc;
    }
    return xqtime_char_to_date_check_split_mid(env, info, pi, text, len, pos, nullptr);
}

int
dfm_date_adjust_and_check(xqenv* env, const dfm* model, dfm_date_fields* f, const xqtime_info* info)
{
    (void)env;
    // The order of the steps matters: the year needs its final sign before any calendar test, the
    // hour its 24-hour form before the second of day is compared, and week dates must be resolved
    // before the weekday check. The first error skips whatever follows.
    int rc = dfm_date_adjust_year(info, f);
    if (rc == 0 && f->hour_code != 0) {
        rc = dfm_date_adjust_hour(model, f, info);
    }
    // Time-only and undetermined targets are exempt, as they need no valid month and day. The test
    // sees the fields as read, before a day of year or a week number replaces them.
    if (rc == 0 && info->dtype != XQ_TYPE_TIME && info->dtype != XQ_TYPE_TIME_TZ &&
        info->dtype != XQTIME_TYPE_ANY &&
        dfm_day_check_by_month(info->comp_mode, f->year, (int32_t)f->month, (int32_t)f->day) != 0) {
        rc = XQTIME_ERR_FMT_DAY;
    }
    if (rc == 0) {
        rc = dfm_day_of_year_adjust_month_day(model, f, info);
    }
    // A week date needs a weekday, a week year and a week. The Sunday form is tried first, and an
    // incomplete pair leaves the date untouched.
    if (rc == 0 && f->day_of_week_set) {
        if (f->sun_week_year != 0 && f->sun_week != 0) {
            rc = dfm_get_date_by_vx(f, info, 1);
        } else if (f->mon_week_year != 0 && f->mon_week != 0) {
            rc = dfm_get_date_by_vx(f, info, 0);
        }
    }
    if (rc == 0) {
        rc = dfm_day_of_week_check(f, info);
    }
    if (rc == 0) {
        rc = dfm_sec_of_day_adjust_time(f);
    }
    // By now month and day may also have come from a day of year or a week date, since those steps
    // set the same flags.
    if (rc == 0 && model->fun_type == DFM_FUN_MY_TO_DATE && info->dtype != XQ_TYPE_TIME &&
        info->dtype != XQ_TYPE_TIME_TZ && (f->year_code == 0 || !f->month_set || !f->day_set)) {
        rc = kErrInvalidDt; /* the MySQL form needs year, month and day */
    }
    return rc;
}

int
dfm_date_set_tz(const xqtime_info* info, int16_t* tz, const dfm_date_fields* f)
{
    // *tz holds the zone already known, or XQTIME_NO_ZONE, in which case info->tz stands in. Parts
    // read from the text override it, a missing part is borrowed from it, and *tz is rewritten
    // only on success.
    bool h = f->tz_sign != 2;
    bool m = f->tz_minute_set != 0;
    int32_t given = *tz == XQTIME_NO_ZONE ? info->tz : *tz;
    int32_t z;
    if (!h && !m) {
        if (*tz == XQTIME_NO_ZONE) {
            *tz = info->tz;
        }
        return 0;
    }
    if (h && m) {
        z = f->tz_hour * 60 + f->tz_minute;
        if (f->tz_sign == 1) {
            z = -z;
        }
    } else if (m) {
        // Minutes alone keep the hour and sign of the known zone. Working on the absolute value
        // makes the minutes extend the offset away from zero: -300 with 30 minutes gives 330 and
        // then -330.
        int32_t a = given < 0 ? -given : given;
        z = xqtime_get_zone_hour_low(a) * 60 + f->tz_minute;
        if (given < 0) {
            z = -z;
        }
    } else {
        int32_t mm = xqtime_get_zone_min_low(given);
        if (mm < 0) {
            mm = -mm;
        }
        // An hour alone keeps the minutes of the known zone but brings its own sign: a known zone
        // of 330 with an hour of -4 gives 4 * 60 + 30 = 270 and then -270.
        z = f->tz_hour * 60 + (given == XQTIME_NO_ZONE ? 0 : mm);
        if (f->tz_sign == 1) {
            z = -z;
        }
    }
    // The range is -12:59 to +14:00. An hour of 14 passes the element's own check, yet +14:30 is
    // 870 and is refused here.
    if (z < -779 || z > 840) {
        return XQTIME_ERR_ZONE;
    }
    *tz = (int16_t)z;
    return 0;
}

}  // extern "C"
