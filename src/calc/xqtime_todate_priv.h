/* Helpers shared by the to_date sources. */
#ifndef XQ_CALC_XQTIME_TODATE_PRIV_H
#define XQ_CALC_XQTIME_TODATE_PRIV_H

#include <stdint.h>

#include "xq/dfm.h"

namespace xqtd {

constexpr int32_t kUnlimited = 0x7fffffff;

inline bool
blank(char c)
{
    return dfm_split_ignore((unsigned char)c) != 0;
}

inline bool
sep_char(char c)
{
    return dfm_is_split_char((unsigned char)c) != 0;
}

inline bool
digit(char c)
{
    return c >= '0' && c <= '9';
}

/* FX in force for the separator after a node. */
inline bool
node_fx(const dfm_node* n)
{
    return n != nullptr && (n->fx_in_force || n->fx_after);
}

inline bool
split_blanks_only(const dfm_split_info& s)
{
    if (s.whole_len == 0) {
        return false;
    }
    for (uint32_t i = 0; i < s.whole_len; i++) {
        if (!blank(s.whole[i])) {
            return false;
        }
    }
    return true;
}

/* The separator record in front of a node (the model's prefix for the first). */
inline const dfm_split_info&
split_before(const dfm* m, const dfm_node* n)
{
    return n->prev != nullptr ? n->prev->split : m->prefix;
}

/* One conversion's reading state. */
struct reader {
    xqenv* env;
    const xqtime_info* info;
    xqtime_parse_info* pi;
    const char* text;
    uint32_t len;
    uint32_t* pos;
    int32_t mode() const { return info->comp_mode; }
    int16_t fun() const { return pi->model->fun_type; }
    const dfm_node* node() const { return pi->cur; }
    int32_t cur_year();
};

}  // namespace xqtd

/* J - 1 - n_days_of_JD is the day count (0000-01-01 of the Julian calendar is
 * day 1) of the Julian day number J. */
#define n_days_of_JD 1721056

extern "C" {

/* ---- Digit readers (xqtime_todate_entry.cpp, xqtime_todate_fields.cpp) ---- */

/* Accumulates up to max digits from pos; returns the position after them. */
uint32_t xqtime_char_to_date_get_int_low(const char* text, uint32_t len, uint32_t pos, int32_t max,
                                         int32_t* value, int32_t* count);
/* The width rules of the modes before a general read. *limit in: the most digits
 * the reader may take (kUnlimited: no limit), out: the limit to read with; *fx is
 * cleared where the mode ignores FX. 0, err or -6185. */
int dfm_date_not_fast_check_digit_cnt_before(const xqtd::reader* r, const dfm_node* n,
                                             int32_t width, int32_t* limit, int err, bool* fx);
int dfm_node_check_digit_cnt_for_mysql(const xqtd::reader* r, const dfm_node* n, int32_t width,
                                       int32_t avail, int err);
int dfm_node_check_digit_cnt_for_pg(const xqtd::reader* r, const dfm_node* n, int32_t width,
                                    int32_t* limit, int32_t avail, int err);
int dfm_node_check_digit_cnt_for_ms(const dfm_node* n, int32_t width, int32_t avail, int err);
/* Mode 2, judged on the last separator check: 1 when n must read its full width
 * (the check consumed nothing and took no sign, and a separator stands before n);
 * 1 when input that ended short of the width is too short. */
int dfm_node_digit_cnt_need_same_for_ora(const xqtd::reader* r, const dfm_node* n);
int dfm_node_digit_cnt_check_end_for_ora(const xqtd::reader* r, const dfm_node* n);
/* General reads of the current element: digits with the mode rules (and the mode 2
 * rules after the read), and a year of up to width digits (-6132 for none). */
int dfm_date_not_fast_get_digit(xqtd::reader* r, int32_t width, int err, int32_t* value,
                                int32_t* count);
int dfm_date_not_fast_get_year(xqtd::reader* r, int32_t width, int32_t* value, int32_t* count);
/* Sign rule of a signed year: 1 optional, 2 required, 3 '+' refused. */
int dfm_date_syyyy_get_sign_positive_flag(const xqtd::reader* r, const dfm_node* n);
/* Reads the sign of a signed year (*neg for '-') and marks the last check. */
int dfm_date_syyyy_check_sign(xqtd::reader* r, const dfm_node* n, bool* neg);

/* ---- Fractions (xqtime_todate_fields.cpp) ---- */

/* 1 for FF1 to FF9, *, FF and the fraction without digits. */
int dfm_type_is_ff(uint16_t code);
/* The fraction of n (null: the fraction after the seconds without an element)
 * in nanoseconds. */
int dfm_date_not_fast_set_msec(xqtd::reader* r, const dfm_node* n, uint32_t* out);
/* Reads up to max fraction digits with the mode's limit and width rules. */
int dfm_date_not_fast_get_msec_by_comp_mode(xqtd::reader* r, const dfm_node* n, int32_t max,
                                            bool* fx, int32_t* value, int32_t* count);
/* count digits read as value into nanoseconds for the fraction kind. */
int32_t dfm_date_not_fast_adjust_msec_by_comp_mode(int32_t mode, int32_t value, int32_t count,
                                                   int32_t max, uint16_t kind);
/* Modes 4 and 7: the fraction rounded to microseconds, a full second carried. */
int char_to_date_adjust_msec_by_comp_mode(xqenv* env, const xqtime_info* info, int32_t* f);

/* ---- Fast shapes (xqtime_todate_entry.cpp) ---- */

/* Input ended before a time field: -6184 when a later element has FX in mode 2. */
int dfm_date_str_not_enough_for_digit(const xqtd::reader* r);
/* Field readers: each moves to its element, reads it and checks the separator after it. */
int dfm_date_fast_get_digit_low(xqtd::reader* r, const dfm_node* n, int32_t width, int err,
                                int32_t* v);
int dfm_date_fast_get_digit(xqtd::reader* r, int32_t width, int err, int32_t* v);
int dfm_date_fast_get_hour(xqtd::reader* r, int32_t* v);
int dfm_date_fast_get_mm_no(xqtd::reader* r, int32_t* v);
int dfm_date_fast_yyyy_get_year(xqtd::reader* r, int32_t* year);
/* The fixed reader of each fast kind; f: year, month, day, hour, minute, second,
 * fraction. 01 also serves kind 11, 09 the kinds 9, 10 and 12. */
int char_to_date_fast_01_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_02_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_03_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_04_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_05_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_06_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_07_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_08_with_alen(xqtd::reader* r, int32_t* f);
int char_to_date_fast_09_with_alen(xqtd::reader* r, int32_t* f);
/* A time after a fast date, validated and dropped. */
int char_to_date_fast_07_with_alen_no_restrict(xqtd::reader* r);

/* ---- Years (xqtime_todate_fields.cpp) ---- */

/* Year conversions of the PostgreSQL (mode 7) and MySQL forms (op_inv 1, 2, 3). */
int dfm_year_convert_for_pg(const xqtime_info* info, int32_t* year, int32_t digits, uint16_t code);
int dfm_year_convert_for_mysql(const xqtime_info* info, int32_t* year, int32_t digits,
                               uint16_t code);
/* Completion by the current year: kind 2 with RR or RRRR takes the RR rule, every
 * other the completion of dfm_year_convert_by_curr_year_low. */
int dfm_year_convert_by_curr_year(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                  int32_t* year, int32_t kind, uint16_t code);
/* Mode 7 with op_inv 2: a year 0 becomes -1. */
int dfm_year_zero_adjust_with_info(const xqtime_info* info, int32_t* year);
/* Year conversion of the fast readers, then the year-zero rule. */
int dfm_date_set_year_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                           uint16_t code, int32_t* year, int32_t digits);
/* Year conversion of the general path, storing year and year code. */
int dfm_date_set_year_not_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               dfm_date_fields* f, uint16_t code, int32_t* year, int32_t digits);

/* ---- Element setters (xqtime_todate_set.cpp): the current element of pi at *pos ---- */

int dfm_date_set_year_by_yyyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                   const char* text, uint32_t len, uint32_t* pos,
                                   dfm_date_fields* f);
int dfm_date_set_year_by_syyyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                    const char* text, uint32_t len, uint32_t* pos,
                                    dfm_date_fields* f);
int dfm_date_set_year_by_yyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                  const char* text, uint32_t len, uint32_t* pos,
                                  dfm_date_fields* f);
int dfm_date_set_year_by_yy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                 const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_set_year_by_y_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_set_year_by_ygyyy_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                    const char* text, uint32_t len, uint32_t* pos,
                                    dfm_date_fields* f);
int dfm_date_set_year_by_rr_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                 const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_set_year_by_rrrr_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                   const char* text, uint32_t len, uint32_t* pos,
                                   dfm_date_fields* f);
/* Week-year (Y2, Y3) and week (W3, W4) of a week-based date; sunday 1 for the
 * Sunday form. */
int dfm_date_set_year_by_x_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f,
                                int32_t sunday);
int dfm_date_set_by_v_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                           const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f,
                           int32_t sunday);
int dfm_date_set_by_tzh_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                             const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_set_by_tzm_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                             const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int xqtime_dfm_get_dd_no(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                         const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int xqtime_dfm_get_mm_no(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                         const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
/* Month digits, or in mode 2 a month name; strict: digits must end at a separator
 * (the fast readers). */
int xqtime_dfm_get_mm_no_low(xqtd::reader* r, const dfm_node* n, int32_t strict, int32_t* month);
int dfm_date_not_fast_set_hour(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
/* Era names: sets f->era (1 AD, 3 BC) or answers -6192. */
int dfm_date_set_ad_bc_flag(const xqtime_info* info, uint32_t lang, uint32_t charset,
                            const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f,
                            int32_t dotted);
int dfm_date_set_ad_bc_flag_en_ora(uint32_t lang, const char* text, uint32_t len, uint32_t* pos,
                                   dfm_date_fields* f, int32_t dotted);
int dfm_date_set_ad_bc_flag_en_old(const char* text, uint32_t len, uint32_t* pos,
                                   dfm_date_fields* f, int32_t dotted);
/* Meridian names: *meridian 33 AM or 35 PM, or -6191. */
int dfm_date_set_am_pm_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                            const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_get_am_pm_flag(const xqtime_info* info, uint32_t lang, uint32_t charset,
                            const char* text, uint32_t len, uint32_t* pos, int32_t dotted,
                            int16_t* meridian);
int dfm_date_get_am_pm_flag_en_ora(uint32_t lang, const char* text, uint32_t len, uint32_t* pos,
                                   int32_t dotted, int16_t* meridian);
int dfm_date_get_am_pm_flag_en_old(const char* text, uint32_t len, uint32_t* pos, int32_t dotted,
                                   int16_t* meridian);
int dfm_dt_set_JDI(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
                   uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_set_by_ds_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                            const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
int dfm_date_set_by_dl_flag(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                            const char* text, uint32_t len, uint32_t* pos, dfm_date_fields* f);
/* Four year digits read without an element, converted as YYYY. */
int dfm_date_get_yyyy_without_node(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                   const char* text, uint32_t len, uint32_t* pos, int32_t* year);

/* ---- Final step (xqtime_todate_set.cpp), in the order dfm_date_adjust_and_check runs them ---- */

int dfm_date_adjust_year(const xqtime_info* info, dfm_date_fields* f);
int dfm_date_adjust_hour(const dfm* model, dfm_date_fields* f, const xqtime_info* info);
int dfm_day_of_year_adjust_month_day(const dfm* model, dfm_date_fields* f, const xqtime_info* info);
int dfm_get_date_by_vx(dfm_date_fields* f, const xqtime_info* info, int32_t sunday);
int dfm_day_of_week_check(const dfm_date_fields* f, const xqtime_info* info);
int dfm_sec_of_day_adjust_time(dfm_date_fields* f);

/* ---- Separators (xqtime_todate_split.cpp); *pos moves past what matched ---- */

/* 1 when the PostgreSQL lax separator adjustment holds for the conversion. */
int dfm_split_lax_for_pg_adjust_with_info(const xqtime_info* info);
/* SYYYY and TZH may take a '-' the separator swallowed; before TZM a '-' is skipped. */
int dfm_date_sign_neg_not_ignore(uint16_t code);
int dfm_date_sign_neg_ignore(uint16_t code);
/* 1 when the separator after n starts with a quoted segment (that begins with a
 * digit when need_digit is set). */
int dfm_node_split_use_quote_for_digit(const dfm_node* n, int32_t need_digit);
int dfm_date_check_split_same_for_mysql(const dfm_split_info* s, const char* text, uint32_t len,
                                        uint32_t* pos);
int dfm_date_check_split_for_pg(const xqtime_info* info, xqtime_parse_info* pi,
                                const dfm_split_info* s, int32_t fx, const char* text, uint32_t len,
                                uint32_t* pos);
int dfm_date_check_split_one_seg_for_pg(const xqtime_info* info, xqtime_parse_info* pi,
                                        const dfm_split_info* s, uint32_t seg, const char* text,
                                        uint32_t len, uint32_t* pos);
/* Skips as many input characters as the segment has, comparing nothing. */
int dfm_date_check_split_same_for_pg(const dfm* model, const char* text, uint32_t len,
                                     uint32_t bytes, uint32_t chars, uint32_t* pos);
int dfm_date_check_split_lax_for_pg(const xqtime_info* info, const dfm* model, const char* text,
                                    uint32_t len, uint32_t n, uint32_t* pos);
int dfm_date_check_split_for_ora(const xqtime_info* info, xqtime_parse_info* pi,
                                 const dfm_split_info* s, int32_t fx, const char* text,
                                 uint32_t len, uint32_t* pos);
int dfm_date_check_split_one_seg_for_ora(const xqtime_info* info, xqtime_parse_info* pi,
                                         const dfm_split_info* s, uint32_t seg, const char* text,
                                         uint32_t len, uint32_t* pos);
/* The n bytes of seg exactly, without regard to case: 0, -6184 or -6130. */
int dfm_date_check_split_same_for_ora(const char* text, uint32_t len, uint32_t* pos,
                                      const char* seg, uint32_t n);
/* Up to n separator characters, none needed and none compared with the model. */
int dfm_date_check_split_lax_for_ora(const char* text, uint32_t len, uint32_t n, uint32_t* pos);
/* The separator in front of FF (radix character or X): a missing radix character
 * marks the fraction absent instead of failing. */
int dfm_date_check_split_jump_ff_for_ora(const xqtime_info* info, xqtime_parse_info* pi,
                                         const dfm_split_info* s, const char* text, uint32_t len,
                                         uint32_t* pos);
/* pos after the blanks the Oracle rules skip in front of a separator. */
uint32_t dfm_date_str_split_jump_prefix_ignore_for_ora(const xqtime_info* info, int16_t fun,
                                                       const dfm_split_info* s, const char* text,
                                                       uint32_t len, uint32_t pos);
int dfm_split_one_seg_need_same_for_ora(int16_t fun, const dfm_split_info* s, uint32_t seg);
int dfm_split_one_seg_normal_need_cmp_for_ora(int16_t fun, const dfm_split_info* s, uint32_t seg);
/* The sign a separator hands to the next element; start: the position before the
 * match; *taken set when a sign character was consumed for it. */
void dfm_date_check_split_before_next_node(const xqtime_info* info, xqtime_parse_info* pi,
                                           const dfm_split_info* s, int32_t fx, const char* text,
                                           uint32_t len, const dfm_node* next, uint32_t start,
                                           uint32_t* pos, int32_t* taken);
/* Text left after the fast readers, and after the general path's last element
 * (left alone for op_inv 3 and in modes 4 and 7). */
int xqtime_char_to_date_fast_check_split_tail(const xqtime_parse_info* pi, const char* text,
                                              uint32_t len, uint32_t* pos);
int xqtime_char_to_date_not_fast_check_split_tail(const xqtime_info* info, const dfm* model,
                                                  const char* text, uint32_t len, uint32_t* pos);

/* ---- Year width look-ahead of mode 2 (xqtime_todate_split.cpp) ---- */

/* 1 when the YYYY (YY) element at pi->cur may try two (four) digits. */
int dfm_check_yyyy_to_yy(const xqtime_info* info, const xqtime_parse_info* pi, const char* text,
                         uint32_t len, uint32_t pos);
int dfm_check_yy_to_yyyy(const xqtime_info* info, const xqtime_parse_info* pi, const char* text,
                         uint32_t len, uint32_t pos);
/* Judges the digit run of n (run digits, expect wanted) with its separator on the
 * look-ahead's copy: 1 fits, 0 not; a quoted separator may give back digits. */
int dfm_parse_str_check_split(xqenv* env, const xqtime_info* info, xqtime_parse_info* copy,
                              const dfm_node* n, int32_t expect, int16_t wkind, const char* text,
                              uint32_t len, uint32_t* pos, int32_t* run);
int dfm_parse_str_check_split_quote(xqenv* env, const xqtime_info* info, xqtime_parse_info* copy,
                                    const dfm_node* n, int32_t expect, int16_t wkind,
                                    const char* text, uint32_t len, uint32_t* pos, int32_t* run);
int dfm_parse_str_check_split_quote_with_prefix_digit(xqenv* env, const xqtime_info* info,
                                                      xqtime_parse_info* copy, const dfm_node* n,
                                                      const char* text, uint32_t len, uint32_t* pos,
                                                      int32_t* run);
/* Year look-ahead that may also turn a YYYY read with two digits into YY (*code
 * in/out; null leaves the code alone). */
int32_t dfm_get_yyyy_max_len_with_code(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                       const char* text, uint32_t len, uint32_t pos, int32_t count,
                                       uint16_t* code);
/* Digits the year at pi->cur reads: on the fast path over the elements its fast
 * kind puts after it, on the general path over the elements the record leaves open. */
int32_t dfm_get_yyyy_max_len_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                  const char* text, uint32_t len, uint32_t pos, uint16_t* code);
int32_t dfm_get_yyyy_max_len_not_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                      const char* text, uint32_t len, uint32_t pos,
                                      const dfm_date_fields* f, uint16_t* code);
int32_t dfm_get_yy_max_len_not_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                    const char* text, uint32_t len, uint32_t pos,
                                    const dfm_date_fields* f);
/* Elements the look-ahead of a YYYY or YY element spans on the general path,
 * with the month and day already set taken into account. */
int32_t dfm_get_yyyy_max_len_not_fast_n_node(const dfm_node* n, const dfm_date_fields* f);
int32_t dfm_get_yy_max_len_not_fast_n_node(const xqtime_info* info, const dfm* model,
                                           const dfm_node* n, const dfm_date_fields* f);
/* The direct reader of a fast model (pi->model->fast_kind > 0) made of fixed-width
 * numeric elements with single-character separators: 1 with out[0..6] (year ..
 * fraction) when the text has exactly that form with plain values, else 0 and
 * nothing read (the fast readers then take the text). For every text it reads,
 * char_to_date_fast gives the same fields. */
/* Sets the direct plan of a model whose fast_kind is set (direct_n 0 when its
 * elements or separators have another form). */
void xqtime_todate_direct_plan(dfm* model);
int xqtime_todate_direct(xqenv* env, const char* in, uint32_t len, const xqtime_info* info,
                         xqtime_parse_info* pi, int32_t* out);
/* The fast readers with the general separator machinery: 0 and out[0..6], or a code. */
int char_to_date_fast(xqenv* env, const char* in, uint32_t len, const xqtime_info* info,
                      xqtime_parse_info* pi, int32_t* out);
}

#endif
