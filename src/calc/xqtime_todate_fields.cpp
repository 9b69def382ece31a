/* The general to_date path: digit readers with the per-mode width rules, the
 * year sign, fractions, and the year conversions of every mode. */
#include <string.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/utl.h"
#include "xqtime_todate_priv.h"

using namespace xqtd;

namespace xqtd {

// Applies the width rules of each mode to the digits of an element, reads year signs and
// fractions, and completes short years. The digit readers look ahead first, let the mode's check
// refuse the count or change the limit, and then consume the number; a year goes on to
// dfm_date_set_year_by_flag, which picks the conversion. The parse info is the shared state: its
// separator records steer the Oracle width checks and must be up to date when these run. It also
// keeps the current year, fetched from the clock at first need and marked unset by 0x7fffffff, so
// the years of one read rest on the same date.
int32_t
reader::cur_year()
{
    if (pi->cur_year == 0x7fffffff) {
        xqtime now = xqtime_now_by_comp_mode(info->comp_mode, 0);
        pi->cur_year = xqtime_get_year(&now);
    }
    return pi->cur_year;
}

}  // namespace xqtd

extern "C" {

/* ---- Digit-count rules by mode ---- */

int
dfm_node_check_digit_cnt_for_mysql(const reader* r, const dfm_node* n, int32_t width, int32_t avail,
                                   int err)
{
    const dfm_split_info& s = n->split;
    // The count is not judged if the separator is blank or quoted, or if the next element follows
    // directly. In a model like YYYYMMDD the digits behind the year belong to the month, so a
    // surplus is no error.
    if ((s.whole_len > 0 && (split_blanks_only(s) || dfm_node_split_use_quote_for_digit(n, 1))) ||
        (s.whole_len == 0 && (n->next != nullptr || r->fun() == DFM_FUN_MY_TO_DATE))) {
        return 0;
    }
    if (avail == 0) {
        return err;
    }
    // The caller counts one digit beyond the limit, so "123" for width 2 shows up as 3 and is
    // refused.
    return avail > width ? DFM_ERR_ITEM_LEN : 0;
}

// Besides accepting or refusing, this check can narrow the limit, which the caller then uses as
// the number of digits to read.
int
dfm_node_check_digit_cnt_for_pg(const reader* r, const dfm_node* n, int32_t width, int32_t* limit,
                                int32_t avail, int err)
{
    const dfm_split_info& s = n->split;
    if (dfm_node_split_use_quote_for_digit(n, 1)) {
        *limit = width;
        return 0;
    }
    // Elements without a separator can be told apart only by width, so each needs its full count:
    // "20241" fails at a two-digit month.
    if (s.whole_len == 0 && n->next != nullptr) {
        if (avail < width) {
            return DFM_ERR_ITEM_LEN;
        }
        *limit = width;
        return 0;
    }
    if (avail == 0) {
        return err;
    }
    // Too many digits are an error in strict mode or at the last element. Otherwise the read is
    // cut to the element's width, and the surplus stays in the text for the steps that follow.
    if (avail > *limit) {
        if (r->info->strict_flag || n->next == nullptr) {
            return DFM_ERR_ITEM_LEN;
        }
        *limit = width;
    }
    return 0;
}

// Like the MySQL rule, but a separator of blanks does not excuse the element from the count.
int
dfm_node_check_digit_cnt_for_ms(const dfm_node* n, int32_t width, int32_t avail, int err)
{
    const dfm_split_info& s = n->split;
    if (dfm_node_split_use_quote_for_digit(n, 1) || (s.whole_len == 0 && n->next != nullptr)) {
        return 0;
    }
    if (avail == 0) {
        return err;
    }
    return avail > width ? DFM_ERR_ITEM_LEN : 0;
}

int
dfm_date_not_fast_check_digit_cnt_before(const reader* r, const dfm_node* n, int32_t width,
                                         int32_t* limit, int err, bool* fx)
{
    int32_t mode = r->mode();
    // An unlimited read has no width to check, except in the MSSQL mode, where the count still
    // matters.
    if (*limit == kUnlimited && mode != CALC_MODE_MSSQL) {
        return 0;
    }
    // Counts one digit past the limit, so that the checks can see a surplus. For an unlimited read
    // 10 is one more than the nine digits that the number reader takes.
    int32_t avail = xqtime_char_to_date_get_digit_cnt(r->text, r->len, *r->pos,
                                                      *limit == kUnlimited ? 10 : *limit + 1);
    // The function is tested along with the mode, so this rule holds for it in the other modes
    // too. In the three modes handled here FX no longer forces an exact width, as the count has
    // been judged instead.
    if (r->fun() == DFM_FUN_MY_TO_DATE || mode == CALC_MODE_MYSQL) {
        *fx = false;
        return dfm_node_check_digit_cnt_for_mysql(r, n, width, avail, err);
    }
    if (mode == CALC_MODE_PG) {
        *fx = false;
        return dfm_node_check_digit_cnt_for_pg(r, n, width, limit, avail, err);
    }
    if (mode == CALC_MODE_MSSQL) {
        *fx = false;
        return dfm_node_check_digit_cnt_for_ms(n, width, avail, err);
    }
    return 0;
}

int
dfm_node_digit_cnt_need_same_for_ora(const reader* r, const dfm_node* n)
{
    const xqtime_parse_info* pi = r->pi;
    if (pi->n_split == 0) {
        return 0;
    }
    uint8_t i = (uint8_t)(pi->n_split - 1);
    // The full width is due when the latest separator record is of kind 2, no sign was read, and
    // the model has a separator before this element. A sign recorded by dfm_date_syyyy_check_sign
    // lifts the demand.
    return pi->split_kind[i] == 2 && pi->split_sign[i] == 0 &&
           split_before(pi->model, n).seg_len > 0;
}

int
dfm_node_digit_cnt_check_end_for_ora(const reader* r, const dfm_node* n)
{
    const xqtime_parse_info* pi = r->pi;
    if (r->fun() != DFM_FUN_TO_DATE || pi->n_split == 0 || pi->split_kind[pi->n_split - 1] != 2) {
        return 0;
    }
    // A further element means that the text ended too soon, so the short number is reported. For
    // the last element the answer depends on the two-digit year rule below.
    if (n->next != nullptr) {
        return 1;
    }
    if (pi->year_width != 2) {
        return 0;
    }
    int32_t i = pi->n_split - 1;
    // Walks back through elements and separator records in step, as long as the records are of
    // kind 2. A YY element found on that unbroken run makes the short last number an error.
    for (const dfm_node* p = n->prev; p != nullptr && i >= 0; p = p->prev, i--) {
        if (pi->split_kind[i] != 2) {
            break;
        }
        if (p->code == DFM_YY) {
            return 1;
        }
    }
    return 0;
}

int
dfm_date_not_fast_get_digit(reader* r, int32_t width, int err, int32_t* value, int32_t* count)
{
    const dfm_node* n = r->node();
    bool fx = n->fx_in_force != 0;
    int32_t limit = width;
    // This call must precede the read: it can lower the limit and switch off the exact width, and
    // both go into the next call.
    int rc = dfm_date_not_fast_check_digit_cnt_before(r, n, width, &limit, err, &fx);
    if (rc != 0) {
        return rc;
    }
    int32_t cnt = 0;
    rc = xqtime_char_to_date_get_int(r->text, r->len, r->pos, limit, fx ? 1 : 0, 0, 0, err, value,
                                     &cnt);
    if (rc != 0) {
        return rc;
    }
    if (count != nullptr) {
        *count = cnt;
    }
    // The short count is compared with the limit, not with the original width, and only in Oracle
    // mode. The end-of-text rule applies only once the number has used up the text.
    if (r->mode() == CALC_MODE_ORACLE && cnt != limit) {
        if (dfm_node_digit_cnt_need_same_for_ora(r, n)) {
            return DFM_ERR_ITEM_LEN;
        }
        if (*r->pos >= r->len && dfm_node_digit_cnt_check_end_for_ora(r, n)) {
            return DFM_ERR_NOT_LONG;
        }
    }
    return 0;
}

int
dfm_date_not_fast_get_year(reader* r, int32_t width, int32_t* value, int32_t* count)
{
    const dfm_node* n = r->node();
    bool fx = n->fx_in_force != 0;
    int32_t limit = width;
    int rc = dfm_date_not_fast_check_digit_cnt_before(r, n, width, &limit, XQTIME_ERR_YEAR, &fx);
    if (rc != 0) {
        return rc;
    }
    // Unlike the other digit reader, this one has no check for a short count, so "24" for a
    // four-digit year gets through without FX, and the count tells the conversion how to complete
    // it.
    return xqtime_char_to_date_get_int(r->text, r->len, r->pos, limit, fx ? 1 : 0, 0, 0,
                                       XQTIME_ERR_YEAR, value, count);
}

/* ---- Year sign ---- */

int
dfm_date_syyyy_get_sign_positive_flag(const reader* r, const dfm_node* n)
{
    // The result is a rule number: 1 makes the sign optional, 2 demands one, and 3 refuses a plus
    // but allows a minus or no sign.
    if (n->fx_in_force && r->mode() == CALC_MODE_ORACLE) {
        if (r->fun() == DFM_FUN_TO_DATE) {
            return 2;
        }
        if (r->fun() == DFM_FUN_TIMESTAMP || r->fun() == DFM_FUN_TIMESTAMP_TZ) {
            return 3;
        }
    }
    return 1;
}

int
dfm_date_syyyy_check_sign(reader* r, const dfm_node* n, bool* neg)
{
    int32_t rule = dfm_date_syyyy_get_sign_positive_flag(r, n);
    *neg = false;
    // At the end of the text a zero character stands in, which counts as no sign and avoids a read
    // past the end.
    char c = *r->pos < r->len ? r->text[*r->pos] : '\0';
    if (c == '-' || c == '+') {
        if (c == '+' && rule == 3) {
            return DFM_ERR_MISMATCH;
        }
        *neg = c == '-';
        (*r->pos)++;
        // The sign is noted in the latest separator record, where the Oracle width check looks for
        // it.
        if (r->pi->n_split > 0) {
            r->pi->split_sign[r->pi->n_split - 1] = 1;
        }
        return 0;
    }
    return rule == 2 ? DFM_ERR_MISMATCH : 0;
}

/* ---- Fractions ---- */

int
dfm_type_is_ff(uint16_t c)
{
    return (c >= DFM_FF1 && c <= DFM_FF9) || c == DFM_STAR || c == DFM_FF0 || c == DFM_FF;
}

int
dfm_date_not_fast_get_msec_by_comp_mode(reader* r, const dfm_node* n, int32_t max, bool* fx,
                                        int32_t* value, int32_t* count)
{
    int32_t mode = r->mode();
    int32_t limit = 9;
    // The limit starts at nine digits and is lowered or lifted before the count check, because
    // that check compares the digits ahead with it.
    if (mode == CALC_MODE_PG && max <= 6 && r->info->op_inv == 2) {
        limit = 6;
    }
    if ((mode == CALC_MODE_PG || mode == CALC_MODE_MYSQL) && r->info->op_inv == 1 && n != nullptr &&
        n->next == nullptr && dfm_type_is_ff(n->code)) {
        limit = kUnlimited;
    }
    if (n != nullptr) {
        int rc =
            dfm_date_not_fast_check_digit_cnt_before(r, n, max, &limit, XQTIME_ERR_FRACTION, fx);
        if (rc != 0) {
            return rc;
        }
    }
    if (mode == CALC_MODE_MSSQL || mode == CALC_MODE_MYSQL || mode == CALC_MODE_PG ||
        r->fun() == DFM_FUN_MY_TO_DATE) {
        *fx = false;
    }
    int32_t take;
    // Chooses how many digits to consume. Oracle takes the element's precision, PG the limit as
    // the check left it, and an unlimited read outside Oracle nine digits, so that surplus digits
    // are there for the later reduction.
    if (mode == CALC_MODE_ORACLE || mode == CALC_MODE_MYSQL || *fx) {
        take = max;
    } else if (limit == kUnlimited) {
        take = 9;
    } else if (mode == CALC_MODE_PG) {
        take = limit;
    } else {
        take = 9;
    }
    if (limit == kUnlimited && mode != CALC_MODE_ORACLE) {
        take = 9;
    }
    // An empty number is allowed, and the caller decides from a count of 0 whether that is an
    // error.
    return xqtime_char_to_date_get_int(r->text, r->len, r->pos, take, 0, 0, 1, XQTIME_ERR_FRACTION,
                                       value, count);
}

int32_t
dfm_date_not_fast_adjust_msec_by_comp_mode(int32_t mode, int32_t value, int32_t count, int32_t max,
                                           uint16_t kind)
{
    int32_t ns = 0;
    // The digits are scaled to nanoseconds before they are cut to the precision: 123456 with count
    // 6 becomes 123456000, which is then brought to 3 places for max 3. At most nine digits are
    // read, so the scaled value fits 32 bits again.
    if (mode == CALC_MODE_PG && value != 0 && max < 9) {
        int64_t v = value;
        for (int32_t i = count; i < 9; i++) {
            v *= 10;
        }
        ns = xqtime_trunc_msec((int32_t)v, max);
    } else {
        xqtime_fractional_seconds(value, count, kind, &ns);
    }
    return ns;
}

int
dfm_date_not_fast_set_msec(reader* r, const dfm_node* n, uint32_t* out)
{
    *out = 0;
    uint16_t kind = n != nullptr ? n->code : (uint16_t)DFM_FF;
    int16_t op = r->pi->model->out_prec;
    // A plain FF, or no element at all, takes its precision from the model. Zero means that no
    // digits are consumed, 1 to 9 select the matching fixed code, and other values leave the width
    // open.
    if (kind == DFM_FF || n == nullptr) {
        if (op == 0) {
            return 0;
        }
        kind = op < 0 || op > 9 ? (uint16_t)DFM_FF : (uint16_t)(11 + op);
    }
    bool any = kind == DFM_FF;
    bool fx = n != nullptr && n->fx_in_force;
    // The fixed codes lie 11 above their precision, so a model precision of 3 gives code 14 and,
    // here, a maximum of 3.
    int32_t max = any || kind == DFM_STAR ? 9 : kind == DFM_FF0 ? 0 : kind - 11;
    if (kind == DFM_STAR && fx) {
        max = 9;
    }
    if (max == 0) {
        return 0;
    }
    int32_t value = 0, cnt = 0;
    int rc = dfm_date_not_fast_get_msec_by_comp_mode(r, n, max, &fx, &value, &cnt);
    if (rc != 0) {
        return rc;
    }
    // With an open width a tenth digit is refused instead of being left behind as stray text.
    if (any && cnt == 9 && *r->pos < r->len && digit(r->text[*r->pos])) {
        return DFM_ERR_MISMATCH;
    }
    // The digits have been consumed by now, but this element does not store them, so the result
    // stays 0.
    if (kind == DFM_STAR) {
        return 0;
    }
    if (cnt == 0) {
        return fx && kind != DFM_FF0 ? DFM_ERR_MISMATCH : 0;
    }
    // An open width takes its precision from the text: five digits give code 16, the fixed code
    // for five places.
    if (any) {
        kind = (uint16_t)(11 + cnt);
    }
    if (fx && cnt != max) {
        return DFM_ERR_MISMATCH;
    }
    *out = (uint32_t)dfm_date_not_fast_adjust_msec_by_comp_mode(r->mode(), value, cnt, max, kind);
    return 0;
}

/* ---- Years ---- */

int
xqtime_adjust_year_by_comp_mode(int32_t mode, int32_t* year, int32_t n)
{
    int32_t y = *year;
    if (y < -4712 || y > 9999) {
        return XQTIME_ERR_YEAR;
    }
    // Negative years are complete as read and skip the century rules.
    if (y < 0) {
        return 0;
    }
    switch (mode) {
    case CALC_MODE_MYSQL:
        // Exactly two digits are completed, with 70 as the turning point: 69 gives 2069 and 70
        // gives 1970. A year written with one digit stays as it is, and zero is allowed.
        if (n == 2 && y <= 99) {
            y += y < 70 ? 2000 : 1900;
        }
        break;
    case CALC_MODE_PG:
        // Here one digit is completed as well. The zero test therefore concerns years of three or
        // more digits, as "00" has already become 2000.
        if (n <= 2 && y <= 99) {
            y += y < 70 ? 2000 : 1900;
        } else if (y == 0) {
            return XQTIME_ERR_YEAR;
        }
        break;
    case CALC_MODE_MSSQL:
        // The turning point is 50: 49 gives 2049 and 50 gives 1950. Three digits cannot be
        // converted in this mode.
        if (n <= 2) {
            y += y < 50 ? 2000 : 1900;
        } else if (n == 3) {
            return XQTIME_ERR_CONVERT;
        } else if (y == 0) {
            return XQTIME_ERR_YEAR;
        }
        break;
    default:
        if (y == 0) {
            return XQTIME_ERR_YEAR;
        }
        break;
    }
    *year = y;
    return 0;
}

// Works from the value, so leading zeros do not count: a year read as 0024 gives 2. Negative years
// and those above 9999 give 0.
int32_t
dfm_date_set_get_year_cnt(int32_t y)
{
    if (y >= 0 && y <= 9) {
        return 1;
    }
    if (y >= 10 && y <= 99) {
        return 2;
    }
    if (y >= 100 && y <= 999) {
        return 3;
    }
    if (y >= 1000 && y <= 9999) {
        return 4;
    }
    return 0;
}

int
dfm_year_convert_for_rr(int32_t cy, int32_t* year)
{
    int32_t v = *year;
    int32_t century = cy / 100 * 100;
    int32_t c = cy % 100;
    // Picks the century nearest to the current year by halves. In 2024, 75 becomes 1975 and 30
    // becomes 2030; in 2060, 10 becomes 2110.
    if (v >= 50 && v <= 99 && c <= 49) {
        *year = century - 100 + v;
    } else if (v >= 0 && v <= 49 && c >= 50) {
        *year = century + 100 + v;
    } else {
        *year = century + v;
    }
    return 0;
}

int
dfm_year_convert_for_pg(const xqtime_info* info, int32_t* year, int32_t digits, uint16_t code)
{
    if (info->op_inv == 1) {
        return xqtime_adjust_year_by_comp_mode(info->comp_mode, year, digits);
    }
    int32_t y = *year;
    // Four digits, or a code for the full year, mean that the year is taken as written, even if it
    // is small.
    if (y < 0 || digits > 3 || code == DFM_YYYY || code == DFM_SYYYY || code == DFM_Y_YYY) {
        return 0;
    }
    // Three digits turn at 520, so 519 gives 2519 and 520 gives 1520. Shorter years turn at 70.
    if (digits == 3) {
        *year = y > 519 ? y + 1000 : y + 2000;
    } else {
        *year = y <= 69 ? y + 2000 : y + 1900;
    }
    return 0;
}

int
dfm_year_convert_for_mysql(const xqtime_info* info, int32_t* year, int32_t digits, uint16_t code)
{
    if (info->op_inv == 1) {
        return xqtime_adjust_year_by_comp_mode(info->comp_mode, year, digits);
    }
    int32_t y = *year;
    if (y < 0) {
        return 0;
    }
    if (digits < 3) {
        *year = y > 69 ? y + 1900 : y + 2000;
        return 0;
    }
    // Three or more digits need a full-year code and a value other than zero; the rest is an
    // error.
    return (code == DFM_YYYY || code == DFM_SYYYY) && y != 0 ? 0 : XQTIME_ERR_YEAR;
}

int
dfm_date_set_year_by_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, uint16_t code,
                          int32_t* year, int32_t digits)
{
    int32_t mode = info->comp_mode;
    int32_t op = info->op_inv;
    // The order of these tests matters: PG with op_inv 1 or 2 is settled first, while op_inv 3
    // leads to the MySQL rule in whatever mode is set.
    if (mode == CALC_MODE_PG && (op == 1 || op == 2)) {
        return dfm_year_convert_for_pg(info, year, digits, code);
    }
    if (op == 3 || (mode == CALC_MODE_MYSQL && op == 1)) {
        return dfm_year_convert_for_mysql(info, year, digits, code);
    }
    if ((mode == CALC_MODE_MSSQL && op == 1) || code == DFM_YYYY || code == DFM_SYYYY) {
        return xqtime_adjust_year_by_comp_mode(mode, year, digits);
    }
    // The kind says how many digits are to be completed from the current year, and 4 leaves the
    // year as read. A YY element that took three or more digits counts as a full year.
    int32_t kind = code == DFM_Y     ? 1
                   : code == DFM_YYY ? 3
                   : code == DFM_YY  ? (digits < 3 ? 2 : 4)
                                     : 4;
    return dfm_year_convert_by_curr_year(env, info, pi, year, kind, code);
}

int
dfm_year_convert_by_curr_year(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                              int32_t* year, int32_t kind, uint16_t code)
{
    if (kind != 2 || (code != DFM_RR && code != DFM_RRRR)) {
        return dfm_year_convert_by_curr_year_low(env, info, pi, year, kind, code);
    }
    if (*year < -4712 || *year > 9999) {
        return XQTIME_ERR_YEAR;
    }
    if (*year < 0) {
        return 0;
    }
    // The text fields can be empty here, because cur_year uses just the type information and the
    // parse info.
    reader r{env, info, pi, nullptr, 0, nullptr};
    return dfm_year_convert_for_rr(r.cur_year(), year);
}

int
dfm_year_convert_by_curr_year_low(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                  int32_t* year, int32_t kind, uint16_t code)
{
    (void)code;
    int32_t y = *year;
    if (y < -4712 || y > 9999) {
        return XQTIME_ERR_YEAR;
    }
    if (y < 0 || kind == 4) {
        return 0;
    }
    reader r{env, info, pi, nullptr, 0, nullptr};
    int32_t cy = r.cur_year();
    // Replaces the last digits of the current year. In 2024, 7 gives 2027 for kind 1, 99 gives
    // 2099 for kind 2, and 987 gives 2987 for kind 3.
    if (kind == 1) {
        *year = cy / 10 * 10 + y;
    } else if (kind == 3) {
        *year = cy / 1000 * 1000 + y;
    } else {
        *year = cy / 100 * 100 + y;
    }
    return 0;
}

int
dfm_year_zero_adjust_with_info(const xqtime_info* info, int32_t* year)
{
    // Runs after the conversion, so it sees a zero that the century rules left in place and turns
    // it into year -1.
    if (*year == 0 && info->comp_mode == CALC_MODE_PG && info->op_inv == 2) {
        *year = -1;
    }
    return 0;
}

int
dfm_date_set_year_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, uint16_t code,
                       int32_t* year, int32_t digits)
{
    int rc = dfm_date_set_year_by_flag(env, info, pi, code, year, digits);
    if (rc != 0) {
        return rc;
    }
    return dfm_year_zero_adjust_with_info(info, year);
}

int
dfm_date_set_year_not_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                           dfm_date_fields* f, uint16_t code, int32_t* year, int32_t digits)
{
    int rc = dfm_date_set_year_by_flag(env, info, pi, code, year, digits);
    if (rc != 0) {
        return rc;
    }
    // Stores the year with the code it was read by. A zero year is not adjusted on this path,
    // unlike in dfm_date_set_year_fast.
    f->year = *year;
    f->year_code = (int16_t)code;
    return 0;
}

}  // extern "C"
