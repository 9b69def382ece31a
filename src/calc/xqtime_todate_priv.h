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
split_starts_quoted_digit(const dfm_split_info& s)
{
    return s.seg_cnt > 0 && s.segs[0].kind == 2 && s.segs[0].len > 0 && digit(s.seg[s.segs[0].off]);
}

inline bool
split_starts_quoted(const dfm_split_info& s)
{
    return s.seg_cnt > 0 && s.segs[0].kind == 2;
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

inline bool
is_ff_code(uint16_t c)
{
    return (c >= DFM_FF1 && c <= DFM_FF9) || c == DFM_STAR || c == DFM_FF0 || c == DFM_FF;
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

int check_digit_cnt_before(const reader& r, const dfm_node* n, int32_t width, int32_t* limit,
                           int err, bool* fx);
bool rule_exact_width(const reader& r, const dfm_node* n);
bool rule_end_of_input(const reader& r, const dfm_node* n);
/* General digit read of the current element with the mode rules. */
int get_digit(reader& r, int32_t width, int err, int32_t* value, int32_t* count);
int get_year_digits(reader& r, int32_t width, int32_t* value, int32_t* count);
int year_sign(reader& r, const dfm_node* n, bool* neg);
/* Fraction of node (null: the fraction after the seconds without an element). */
int set_msec(reader& r, const dfm_node* n, uint32_t* out);
/* Month digits or, in mode 2, a month name. */
int get_mm_no(reader& r, const dfm_node* n, bool strict, int32_t* month);

}  // namespace xqtd

extern "C" {
/* Year width look-ahead of mode 2 that may also turn a YYYY read with two digits
 * into YY (*code in/out; null leaves the code alone). */
int32_t dfm_get_yyyy_max_len_with_code(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                       const char* text, uint32_t len, uint32_t pos, int32_t count,
                                       uint16_t* code);
/* Elements the look-ahead of a YYYY or YY element spans on the general path,
 * with the month and day already set taken into account. */
int32_t dfm_get_yyyy_max_len_not_fast_n_node(const dfm_node* n, const dfm_date_fields* f);
int32_t dfm_get_yy_max_len_not_fast_n_node(const xqtime_info* info, const dfm* model,
                                           const dfm_node* n, const dfm_date_fields* f);
}

#endif
