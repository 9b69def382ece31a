/* Element setters of the general to_date path and the final cross-checks. */
#include <string.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/utl.h"
#include "xqtime_priv.h"
#include "xqtime_todate_priv.h"

using namespace xqtd;

namespace {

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
constexpr int32_t kJdBase = 1721056;

bool
english(uint32_t lang)
{
    return lang == DFM_LANG_EN || lang == DFM_LANG_AM;
}

bool
to_date_kind(int16_t f)
{
    return f == DFM_FUN_TO_DATE || (f >= DFM_FUN_TIMESTAMP && f <= DFM_FUN_TIME_TZ);
}

bool
at(const reader& r, const char* word, uint32_t n)
{
    return r.len - *r.pos >= n && xq_strnicmp(r.text + *r.pos, word, n) == 0;
}

/* Meridian (want_era false) or era name: 1 for the first form (AM, BC), 2 for the
 * second (PM, AD), 0 none. */
int
name_pair(const reader& r, bool era, bool dotted, uint32_t* used)
{
    const dfm* m = r.pi->model;
    static const char* const kShort[2][2] = {{"AM", "PM"}, {"BC", "AD"}};
    static const char* const kDot[2][2] = {{"A.M.", "P.M."}, {"B.C.", "A.D."}};
    int e = era ? 1 : 0;
    if (english(m->lang)) {
        bool try_short, try_dot;
        if (r.mode() == CALC_MODE_ORACLE) {
            try_dot = m->lang == DFM_LANG_AM && dotted;
            try_short = !try_dot;
        } else {
            try_dot = dotted;
            try_short = era || !dotted;
        }
        for (int k = 0; k < 2; k++) {
            if (try_dot && at(r, kDot[e][k], 4)) {
                *used = 4;
                return k + 1;
            }
            if (try_short && at(r, kShort[e][k], 2)) {
                *used = 2;
                return k + 1;
            }
        }
        return 0;
    }
    const dfm_local_chars* lc = xqtime_get_global_dtfmt_chars(m->charset);
    for (int k = 0; k < 2; k++) {
        const char* name = era ? lc->era[k] : lc->ampm[k];
        uint32_t n = (uint32_t)(era ? (k == 0 ? lc->bc_len : lc->ad_len) : lc->ampm_len);
        if (n > 0 && r.len - *r.pos >= n && memcmp(r.text + *r.pos, name, n) == 0) {
            *used = n;
            return k + 1;
        }
    }
    return 0;
}

int
set_meridian(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    if (r.fun() == DFM_FUN_MY_TO_DATE && f->hour_code != DFM_HH12) {
        return DFM_ERR_FORMAT;
    }
    if (r.len - *r.pos < 2) {
        return kErrMeridian;
    }
    uint32_t used = 0;
    int k = name_pair(r, false, n->code == DFM_A_M || n->code == DFM_P_M, &used);
    if (k == 0) {
        return kErrMeridian;
    }
    *r.pos += used;
    f->meridian = k == 1 ? DFM_AM : DFM_PM;
    return 0;
}

int
set_era(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    if (r.len - *r.pos < 2) {
        return kErrEra;
    }
    uint32_t used = 0;
    int k = name_pair(r, true, n->code == DFM_A_D || n->code == DFM_B_C, &used);
    if (k == 0) {
        return kErrEra;
    }
    *r.pos += used;
    f->era = k == 1 ? 3 : 1;
    return 0;
}

int
store_year(reader& r, dfm_date_fields* f, uint16_t code, int32_t y, int32_t digits)
{
    int rc = dfm_date_set_year_by_flag(r.env, r.info, r.pi, code, &y, digits);
    if (rc != 0) {
        return rc;
    }
    f->year = y;
    f->year_code = (int16_t)code;
    return 0;
}

int
rr_rule(reader& r, int32_t* y)
{
    if (*y < -4712 || *y > 9999) {
        return XQTIME_ERR_YEAR;
    }
    if (*y < 0) {
        return 0;
    }
    return dfm_year_convert_for_rr(r.cur_year(), y);
}

int
set_year(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    uint16_t code = n->code;
    int32_t y = 0, cnt = 0;
    int rc;
    bool pg = r.mode() == CALC_MODE_PG;
    switch (code) {
    case DFM_RR: {
        bool joined = n->rr_followed && n->rr_bare;
        bool bare = n->fx_in_force || joined;
        rc = get_year_digits(r, bare ? 2 : 4, &y, &cnt);
        if (rc != 0) {
            return rc;
        }
        if (joined && cnt != 2) {
            return DFM_ERR_ITEM_LEN;
        }
        if (!bare && (cnt > 3 || dfm_date_set_get_year_cnt(y) > 2)) {
            rc = store_year(r, f, DFM_YYYY, y, cnt);
            f->year_code = DFM_RR;
            return rc;
        }
        rc = rr_rule(r, &y);
        if (rc != 0) {
            return rc;
        }
        f->year = y;
        f->year_code = DFM_RR;
        return 0;
    }
    case DFM_RRRR:
        rc = get_year_digits(r, 4, &y, &cnt);
        if (rc != 0) {
            return rc;
        }
        if (cnt <= 3 && dfm_date_set_get_year_cnt(y) <= 2 && dfm_date_set_get_year_cnt(y) > 0) {
            rc = rr_rule(r, &y);
            if (rc != 0) {
                return rc;
            }
            f->year = y;
            f->year_code = DFM_RRRR;
            return 0;
        }
        rc = store_year(r, f, DFM_YYYY, y, cnt);
        f->year_code = DFM_RRRR;
        return rc;
    case DFM_Y_YYY: {
        uint32_t p = *r.pos;
        int32_t digits = 0, commas = 0;
        bool last_comma = false;
        while (p < r.len && (digit(r.text[p]) || r.text[p] == ',')) {
            if (r.text[p] == ',') {
                if (last_comma) {
                    return DFM_ERR_MISMATCH;
                }
                commas++;
                last_comma = true;
            } else {
                if (++digits > 4) {
                    return DFM_ERR_MISMATCH;
                }
                y = y * 10 + (r.text[p] - '0');
                last_comma = false;
            }
            p++;
        }
        if (digits == 0) {
            return XQTIME_ERR_YEAR;
        }
        if (n->fx_in_force && commas != 1) {
            return DFM_ERR_MISMATCH;
        }
        *r.pos = p;
        return store_year(r, f, code, y, digits);
    }
    case DFM_SYYYY: {
        bool neg = false;
        rc = year_sign(r, n, &neg);
        if (rc != 0) {
            return rc;
        }
        rc = get_year_digits(r, 4, &y, &cnt);
        if (rc != 0) {
            return rc;
        }
        return store_year(r, f, code, neg ? -y : y, cnt);
    }
    case DFM_YYYY: {
        int32_t span = dfm_get_yyyy_max_len_not_fast_n_node(n, f);
        uint16_t ycode = DFM_YYYY;
        int32_t w = dfm_get_yyyy_max_len_with_code(r.env, r.info, r.pi, r.text, r.len, *r.pos, span,
                                                   &ycode);
        rc = get_year_digits(r, w, &y, &cnt);
        if (rc != 0) {
            return rc;
        }
        return store_year(r, f, ycode, y, cnt);
    }
    case DFM_YYY:
    case DFM_YY:
    case DFM_Y: {
        int32_t w = code == DFM_YYY ? 3 : code == DFM_YY ? 2 : 1;
        if (code == DFM_YY && !pg) {
            int32_t span = dfm_get_yy_max_len_not_fast_n_node(r.info, r.pi->model, n, f);
            w = dfm_get_yy_max_len(r.env, r.info, r.pi, r.text, r.len, *r.pos, span);
        }
        if (pg) {
            w = 4;
        }
        rc = get_year_digits(r, w, &y, &cnt);
        if (rc != 0) {
            return rc;
        }
        return store_year(r, f, code, y, cnt);
    }
    default:
        return 0;
    }
}

int
set_hour(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    bool h24 = n->code == DFM_HH24;
    int err = h24 ? XQTIME_ERR_HOUR : kErrHour12;
    int32_t v = 0;
    int rc = get_digit(r, 2, err, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    if (to_date_kind(r.fun())) {
        if (h24 && v >= 24) {
            return XQTIME_ERR_HOUR;
        }
        if (!h24 && (v > 12 || (v == 0 && r.info->strict_flag == 1))) {
            return kErrHour12;
        }
    }
    f->hour = (uint32_t)v;
    f->hour_code = h24 ? DFM_HH24 : DFM_HH12;
    return 0;
}

int
set_tz(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    bool hour = n->code == DFM_TZH;
    bool neg = false;
    char c = *r.pos < r.len ? r.text[*r.pos] : '\0';
    if (c == '+' || c == '-') {
        if (n->fx_in_force && (c == '+' || !hour)) {
            return DFM_ERR_MISMATCH;
        }
        neg = c == '-';
        (*r.pos)++;
        if (r.pi->n_split > 0) {
            r.pi->split_sign[r.pi->n_split - 1] = 1;
        }
    }
    int32_t v = 0;
    int rc = get_digit(r, 2, XQTIME_ERR_ZONE, &v, nullptr);
    if (rc != 0) {
        return rc;
    }
    if (v >= (hour ? 15 : 60)) {
        return XQTIME_ERR_ZONE;
    }
    if (hour) {
        f->tz_hour = (uint8_t)v;
        f->tz_sign = neg ? 1 : 0;
    } else {
        f->tz_minute = (uint8_t)v;
        f->tz_minute_set = 1;
    }
    return 0;
}

int
set_julian(reader& r, dfm_date_fields* f)
{
    int32_t v = 0, cnt = 0;
    int rc = xqtime_char_to_date_get_int(r.text, r.len, r.pos, 7, 0, 0, 0, kErrNumber, &v, &cnt);
    if (rc != 0) {
        return kErrNumber;
    }
    int32_t d = v - 1 - kJdBase;
    if (d >= n_days_of_1582_10_15 - 10) {
        d += 10;
    }
    int32_t y, m, dd;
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
set_ds(reader& r, dfm_date_fields* f)
{
    xqtime_parse_info pi = *r.pi;
    xqtime_parse_info_clear_n_split(&pi);
    reader c{r.env, r.info, &pi, r.text, r.len, r.pos};
    dfm_node nodes[3];
    memset(nodes, 0, sizeof nodes);
    static const uint16_t codes[3] = {DFM_RRRR, DFM_MM, DFM_DD};
    for (int i = 0; i < 3; i++) {
        nodes[i].code = codes[i];
        dfm_split_info_init(&nodes[i].split);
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
    dfm_date_fields tmp = *f;
    for (int i = 0; i < 3; i++) {
        pi.cur = &nodes[i];
        int rc;
        if (i == 0) {
            rc = set_year(c, &nodes[0], &tmp);
        } else if (i == 1) {
            int32_t mo = 0;
            rc = get_mm_no(c, &nodes[1], false, &mo);
            tmp.month = (uint32_t)mo;
        } else {
            int32_t d = 0;
            rc = get_digit(c, 2, XQTIME_ERR_DAY, &d, nullptr);
            if (rc == 0 && (d < 1 || d > 31)) {
                rc = XQTIME_ERR_DAY;
            }
            tmp.day = (uint32_t)d;
        }
        if (rc == 0 && i < 2) {
            rc = xqtime_char_to_date_check_split_mid(r.env, r.info, &pi, r.text, r.len, r.pos,
                                                     nullptr);
        }
        if (rc != 0) {
            return rc;
        }
    }
    f->year = tmp.year;
    f->year_code = tmp.year_code;
    f->month = tmp.month;
    f->day = tmp.day;
    r.pi->cur_year = pi.cur_year;
    return 0;
}

/* An exact suffix text (the character set's year, month or day mark). */
int
match_suffix(reader& r, const char* suffix, bool space)
{
    uint32_t n = (uint32_t)strnlen(suffix, 4);
    if (n > 0) {
        if (*r.pos >= r.len) {
            return DFM_ERR_NOT_LONG;
        }
        if (r.len - *r.pos < n || memcmp(r.text + *r.pos, suffix, n) != 0) {
            return DFM_ERR_MISMATCH;
        }
        *r.pos += n;
    }
    if (space && *r.pos < r.len && r.text[*r.pos] == ' ') {
        (*r.pos)++;
    }
    return 0;
}

/* DL: year, month and day with the character set's marks, then a day name. */
int
set_dl(reader& r, dfm_date_fields* f)
{
    const dfm* m = r.pi->model;
    const dfm_local_chars* lc = xqtime_get_global_dtfmt_chars(m->charset);
    uint32_t p = *r.pos;
    reader c = r;
    c.pos = &p;
    int32_t y = 0, mo = 0, d = 0, cnt = 0;
    int rc = xqtime_char_to_date_get_int(r.text, r.len, &p, 4, 0, 0, 0, XQTIME_ERR_YEAR, &y, &cnt);
    if (rc == 0) {
        rc = dfm_date_set_year_by_flag(r.env, r.info, r.pi, DFM_YYYY, &y, cnt);
    }
    if (rc == 0) {
        rc = match_suffix(c, lc->suffix[0], false);
    }
    if (rc == 0) {
        rc = xqtime_char_to_date_get_int(r.text, r.len, &p, 2, 0, 0, 0, XQTIME_ERR_MONTH, &mo,
                                         nullptr);
    }
    if (rc == 0 && (mo < 1 || mo > 12)) {
        rc = XQTIME_ERR_MONTH;
    }
    if (rc == 0) {
        rc = match_suffix(c, lc->suffix[1], false);
    }
    if (rc == 0) {
        rc =
            xqtime_char_to_date_get_int(r.text, r.len, &p, 2, 0, 0, 0, XQTIME_ERR_DAY, &d, nullptr);
    }
    if (rc == 0 && (d < 1 || d > 31)) {
        rc = XQTIME_ERR_DAY;
    }
    if (rc == 0) {
        rc = match_suffix(c, lc->suffix[2], true);
    }
    if (rc != 0) {
        return rc;
    }
    if (p >= r.len) {
        return DFM_ERR_NOT_LONG;
    }
    uint32_t used = 0;
    int32_t dow = xqtime_dfm_get_day_no(m->lang, m->charset, r.text + p, r.len - p, &used);
    if (dow < 1 || dow > 7) {
        return kErrDow;
    }
    *r.pos = p + used;
    f->year = y;
    f->year_code = DFM_YYYY;
    f->month = (uint32_t)mo;
    f->day = (uint32_t)d;
    f->month_set = 1;
    f->day_set = 1;
    f->day_of_week = (uint32_t)dow;
    f->day_of_week_set = 1;
    return 0;
}

int
set_day_name(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    const dfm* m = r.pi->model;
    uint32_t used = 0;
    int32_t d;
    const char* t = r.text + *r.pos;
    uint32_t rest = r.len - *r.pos;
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
    *r.pos += used;
    f->day_of_week = (uint32_t)d;
    f->day_of_week_set = 1;
    return 0;
}

int
set_month_name(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    const dfm* m = r.pi->model;
    uint32_t used = 0;
    const char* t = r.text + *r.pos;
    uint32_t rest = r.len - *r.pos;
    int32_t mo;
    if (n->code == DFM_MON2 || n->code == DFM_MONTH2) {
        mo = xqtime_dfm_get_month_no_by_prefix(m->lang, m->charset, t, rest,
                                               n->code == DFM_MONTH2 ? 1 : 0, &used);
    } else {
        mo = xqtime_dfm_get_month_no(m->lang, m->charset, t, rest, &used);
    }
    if (mo < 1 || mo > 12) {
        return kErrMonthName;
    }
    *r.pos += used;
    f->month = (uint32_t)mo;
    f->month_set = 1;
    return 0;
}

int
set_element(reader& r, const dfm_node* n, dfm_date_fields* f)
{
    int32_t v = 0, cnt = 0;
    int rc;
    switch (n->code) {
    case DFM_AD:
    case DFM_BC:
    case DFM_A_D:
    case DFM_B_C:
        return set_era(r, n, f);
    case DFM_D:
    case DFM_D2:
        rc = get_digit(r, 1, kErrDow, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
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
        return set_day_name(r, n, f);
    case DFM_DD:
    case DFM_DDTH:
    case DFM_DD3:
    case DFM_DD4:
        if (n->code == DFM_DD4) {
            rc = xqtime_char_to_date_get_int(r.text, r.len, r.pos, 2, 0, 0, 0, XQTIME_ERR_DAY, &v,
                                             nullptr);
        } else {
            rc = get_digit(r, 2, XQTIME_ERR_DAY, &v, nullptr);
        }
        if (rc != 0) {
            return rc;
        }
        if (n->code == DFM_DD4) {
            for (int k = 0; k < 2 && *r.pos < r.len; k++) {
                (*r.pos)++;
            }
        }
        if (v == 0 && r.mode() == CALC_MODE_PG && r.info->op_inv == 2) {
            v = 1;
        }
        if (v < 1 || v > 31) {
            return XQTIME_ERR_DAY;
        }
        f->day = (uint32_t)v;
        f->day_set = 1;
        return 0;
    case DFM_DDD:
        rc = get_digit(r, 3, kErrDoy, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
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
        return set_hour(r, n, f);
    case DFM_MI:
    case DFM_SS:
        rc =
            get_digit(r, 2, n->code == DFM_MI ? XQTIME_ERR_MINUTE : XQTIME_ERR_SECOND, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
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
        rc = get_digit(r, 5, DFM_ERR_MISMATCH, &v, &cnt);
        if (rc != 0) {
            return rc;
        }
        if (cnt == 5 && *r.pos < r.len && digit(r.text[*r.pos])) {
            return DFM_ERR_ITEM_LEN;
        }
        if (v >= 86400) {
            return kErrSecOfDay;
        }
        f->sec_of_day = (uint32_t)v;
        f->sec_of_day_set = 1;
        return 0;
    case DFM_MM:
    case DFM_MM2:
        rc = get_mm_no(r, n, false, &v);
        if (rc != 0) {
            return rc;
        }
        f->month = (uint32_t)v;
        f->month_set = 1;
        return 0;
    case DFM_MONTH:
    case DFM_MON:
    case DFM_MON2:
    case DFM_MONTH2:
        return set_month_name(r, n, f);
    case DFM_AM:
    case DFM_PM:
    case DFM_A_M:
    case DFM_P_M:
        return set_meridian(r, n, f);
    case DFM_RR:
    case DFM_RRRR:
    case DFM_Y_YYY:
    case DFM_YYYY:
    case DFM_SYYYY:
    case DFM_YYY:
    case DFM_YY:
    case DFM_Y:
        return set_year(r, n, f);
    case DFM_DS:
        return set_ds(r, f);
    case DFM_DL:
        return set_dl(r, f);
    case DFM_TZH:
    case DFM_TZM:
        return set_tz(r, n, f);
    case DFM_J:
        return set_julian(r, f);
    case DFM_Y2:
    case DFM_Y3:
        rc = get_digit(r, 4, XQTIME_ERR_YEAR, &v, nullptr);
        if (rc != 0) {
            return rc;
        }
        if (v == 0) {
            return XQTIME_ERR_YEAR;
        }
        f->sun_week_year = n->code == DFM_Y2 ? (uint32_t)v : 0;
        f->mon_week_year = n->code == DFM_Y3 ? (uint32_t)v : 0;
        return 0;
    case DFM_W3:
    case DFM_W4:
        rc = xqtime_char_to_date_get_int(r.text, r.len, r.pos, 2, 0, 0, 0, kErrWeek, &v, nullptr);
        if (rc != 0) {
            return kErrWeek;
        }
        if (v < 1 || v > 53) {
            return kErrWeek;
        }
        f->sun_week = n->code == DFM_W3 ? (uint32_t)v : 0;
        f->mon_week = n->code == DFM_W4 ? (uint32_t)v : 0;
        return 0;
    default:
        if (is_ff_code(n->code)) {
            if (r.pi->ff_skipped) {
                return 0;
            }
            uint32_t frac = 0;
            rc = set_msec(r, n, &frac);
            if (rc != 0) {
                return rc;
            }
            f->fraction = frac;
        }
        return 0;
    }
}

}  // namespace

/* Day of year n into month and day; the rolling form (function kind 3) advances
 * the year. */
extern "C" int
xqtime_info_from_day_of_year(int32_t mode, int16_t fun, int32_t n, dfm_date_fields* f,
                             int32_t* month, int32_t* day)
{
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

namespace {

int
adjust_hour(const dfm* model, dfm_date_fields* f, const xqtime_info* info)
{
    bool strict = info->strict_flag == 1;
    if (f->hour_code == DFM_HH12) {
        if ((strict && f->hour == 0) || f->hour > 12) {
            return kErrHour12;
        }
        if (f->meridian == DFM_PM && f->hour < 12) {
            f->hour += 12;
        } else if (f->meridian == DFM_AM && f->hour == 12) {
            f->hour = 0;
        } else if (f->meridian == 0 && f->hour == 12 && model->fun_type == DFM_FUN_MY_TO_DATE) {
            f->hour = 0;
        }
        return 0;
    }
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
week_date(int32_t mode, int16_t fun, dfm_date_fields* f)
{
    bool sun = f->sun_week_year != 0 && f->sun_week != 0;
    bool mon = !sun && f->mon_week_year != 0 && f->mon_week != 0;
    if ((!sun && !mon) || !f->day_of_week_set) {
        return 0;
    }
    int32_t y = (int32_t)(sun ? f->sun_week_year : f->mon_week_year);
    int32_t week = (int32_t)(sun ? f->sun_week : f->mon_week);
    xqtime jan1;
    int rc =
        xqtime_encode_by_comp_mode(CALC_MODE_MYSQL, &jan1, y, 1, 1, 0, 0, 0, 0, XQTIME_NO_ZONE);
    if (rc != 0) {
        return rc;
    }
    int32_t w = xqtime_day_of_week_by_comp_mode(CALC_MODE_MYSQL, &jan1);
    int32_t dow = (int32_t)f->day_of_week;
    int32_t n;
    if (sun) {
        n = (7 - w) % 7 + (week - 1) * 7 + dow;
    } else {
        int32_t off = (w >= 2 && w <= 4) ? 1 - w : (w == 1 ? 0 : (8 - w) % 7);
        int32_t d = dow == 1 ? 7 : dow - 1;
        n = off + (week - 1) * 7 + d;
        if (n < 1) {
            y--;
            n += xqtime_year_days(mode, y);
        }
    }
    if (n > xqtime_year_days(mode, y)) {
        n -= xqtime_year_days(mode, y);
        y++;
    }
    f->year = y;
    int32_t m, d;
    rc = xqtime_info_from_day_of_year(mode, DFM_FUN_MY_TO_DATE, n, f, &m, &d);
    if (rc != 0) {
        return rc;
    }
    (void)fun;
    f->month = (uint32_t)m;
    f->day = (uint32_t)d;
    f->year_code = DFM_SYYYY;
    f->month_set = 1;
    f->day_set = 1;
    return 0;
}

}  // namespace

namespace xqtd {

int
get_mm_no(reader& r, const dfm_node* n, bool strict, int32_t* month)
{
    int32_t mode = r.mode();
    bool fx = n->fx_in_force != 0;
    int32_t limit = 2;
    int rc = check_digit_cnt_before(r, n, 2, &limit, kErrMonthName, &fx);
    if (rc != 0) {
        return rc;
    }
    bool ora = mode == CALC_MODE_ORACLE;
    int32_t v = 0, cnt = 0;
    uint32_t start = *r.pos;
    rc = xqtime_char_to_date_get_int(r.text, r.len, r.pos, limit, fx ? 1 : 0, strict ? 1 : 0,
                                     ora ? 1 : 0, kErrMonthName, &v, &cnt);
    if (rc == 100) {
        rc = 0;
        cnt = 0;
        *r.pos = start;
    }
    if (rc != 0) {
        return rc;
    }
    if (cnt > 0) {
        if (ora) {
            if (v < 1 || v > 12) {
                return kErrMonthName;
            }
            if (cnt < 2) {
                if (rule_exact_width(r, n)) {
                    return DFM_ERR_ITEM_LEN;
                }
                if (*r.pos >= r.len && rule_end_of_input(r, n)) {
                    return DFM_ERR_NOT_LONG;
                }
            }
        } else {
            if (v == 0 && mode == CALC_MODE_PG && r.info->op_inv == 2) {
                v = 1;
            }
            if (v < 1 || v > 12) {
                return XQTIME_ERR_MONTH;
            }
        }
        *month = v;
        return 0;
    }
    if (!ora) {
        return XQTIME_ERR_MONTH;
    }
    const dfm* m = r.pi->model;
    if (!english(m->lang)) {
        return kErrMonthName;
    }
    uint32_t used = 0;
    int32_t mo =
        xqtime_dfm_get_month_no(m->lang, m->charset, r.text + *r.pos, r.len - *r.pos, &used);
    if (mo < 1 || mo > 12) {
        return kErrMonthName;
    }
    *r.pos += used;
    *month = mo;
    return 0;
}

}  // namespace xqtd

extern "C" {

int
dfm_date_set(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
             uint32_t len, uint32_t* pos, dfm_date_fields* f)
{
    reader r{env, info, pi, text, len, pos};
    uint32_t start = *pos;
    int rc = set_element(r, pi->cur, f);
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
    int32_t mode = info->comp_mode;
    int16_t fun = model->fun_type;
    /* 1. year */
    if (f->year_code == 0 || f->year == 0) {
        if (mode == CALC_MODE_PG && info->op_inv == 2) {
            f->year = -1;
            f->year_code = DFM_SYYYY;
        }
    } else if (f->year_code != DFM_SYYYY && f->era == 3) {
        f->year = -f->year;
        if (f->year < -4712 || f->year > 9999) {
            return XQTIME_ERR_YEAR;
        }
    }
    /* 2. hour */
    if (f->hour_code != 0) {
        int rc = adjust_hour(model, f, info);
        if (rc != 0) {
            return rc;
        }
    }
    /* 3. day against month */
    if (info->dtype != XQ_TYPE_TIME && info->dtype != XQ_TYPE_TIME_TZ &&
        info->dtype != XQTIME_TYPE_ANY) {
        int rc = dfm_day_check_by_month(mode, f->year, (int32_t)f->month, (int32_t)f->day);
        if (rc != 0) {
            return XQTIME_ERR_FMT_DAY;
        }
    }
    /* 4. day of year */
    if (f->day_of_year_set) {
        if (fun != DFM_FUN_MY_TO_DATE && f->month_set && f->day_set) {
            xqtime d;
            int rc = xqtime_encode_by_comp_mode(mode, &d, f->year, (int32_t)f->month,
                                                (int32_t)f->day, 0, 0, 0, 0, XQTIME_NO_ZONE);
            if (rc != 0 || xqtime_day_of_year_by_comp_mode(mode, &d) != (int32_t)f->day_of_year) {
                return XQTIME_ERR_FMT_DAY;
            }
        } else {
            int32_t m, d;
            int rc = xqtime_info_from_day_of_year(mode, fun, (int32_t)f->day_of_year, f, &m, &d);
            if (rc != 0) {
                return rc;
            }
            if ((f->month_set && (int32_t)f->month != m) || (f->day_set && (int32_t)f->day != d)) {
                return XQTIME_ERR_FMT_DAY;
            }
            f->month = (uint32_t)m;
            f->day = (uint32_t)d;
            f->month_set = 1;
            f->day_set = 1;
        }
    }
    /* 5. week-based date */
    int rc = week_date(mode, fun, f);
    if (rc != 0) {
        return rc;
    }
    /* 6. day of week */
    if (f->day_of_week_set) {
        xqtime d;
        rc = xqtime_encode_by_comp_mode(mode, &d, f->year, (int32_t)f->month, (int32_t)f->day, 0, 0,
                                        0, 0, XQTIME_NO_ZONE);
        if (rc != 0 || xqtime_day_of_week_by_comp_mode(mode, &d) + 1 != (int32_t)f->day_of_week) {
            return kErrDow;
        }
    }
    /* 7. seconds of day */
    if (f->sec_of_day_set) {
        uint32_t h, mi, s;
        xqtime_dfm_calc_time_by_sec_of_day(f->sec_of_day, &h, &mi, &s);
        bool hs = f->hour_code != 0;
        if (hs && f->minute_set && f->second_set) {
            if (f->hour * 3600u + f->minute * 60u + f->second != f->sec_of_day) {
                return XQTIME_ERR_FMT_DAY;
            }
        } else {
            if ((hs && f->hour != h) || (f->minute_set && f->minute != mi) ||
                (f->second_set && f->second != s)) {
                return XQTIME_ERR_FMT_DAY;
            }
            f->hour = h;
            f->minute = mi;
            f->second = s;
            f->hour_code = DFM_HH24;
        }
    }
    /* 8. MySQL completeness */
    if (fun == DFM_FUN_MY_TO_DATE && info->dtype != XQ_TYPE_TIME &&
        info->dtype != XQ_TYPE_TIME_TZ && (f->year_code == 0 || !f->month_set || !f->day_set)) {
        return kErrInvalidDt;
    }
    return 0;
}

int
dfm_date_set_tz(const xqtime_info* info, int16_t* tz, const dfm_date_fields* f)
{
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
        z = f->tz_hour * 60 + (given == XQTIME_NO_ZONE ? 0 : mm);
        if (f->tz_sign == 1) {
            z = -z;
        }
    }
    if (z < -779 || z > 840) {
        return XQTIME_ERR_ZONE;
    }
    *tz = (int16_t)z;
    return 0;
}

}  // extern "C"
