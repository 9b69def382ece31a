/* Separator matching while text is read against a format model: the Oracle,
 * PostgreSQL and MySQL rule sets, the radix jump in front of a fraction, the sign
 * a separator hands to the next element, and the checks at the end of the input. */
#include <string.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/mbs.h"
#include "xq/utl.h"
#include "xqtime_todate_priv.h"

using namespace xqtd;

namespace {

struct match_ctx {
    const xqtime_info* info;
    xqtime_parse_info* pi;
    const dfm_split_info* s;
    const char* text;
    uint32_t len;
    int16_t fun;
};

uint32_t
skip_blanks(const char* text, uint32_t len, uint32_t pos)
{
    return dfm_split_jump_ignore(text, len, pos);
}

bool
pg_lax_adjust(const xqtime_info* info)
{
    return info->op_inv == 2 && info->op_inv_arg == 1 && info->comp_mode == CALC_MODE_PG &&
           info->strict_flag == 0;
}

/* The exact match of n bytes, without regard to case. */
int
match_same(const char* text, uint32_t len, uint32_t* pos, const char* seg, uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    if (*pos >= len) {
        return DFM_ERR_NOT_LONG;
    }
    if (len - *pos < n || xq_strnicmp(text + *pos, seg, n) != 0) {
        return DFM_ERR_MISMATCH;
    }
    *pos += n;
    return 0;
}

/* Up to n separator characters, none needed and none compared with the model;
 * the multi-byte form of the PostgreSQL adjustment skips whole characters up to
 * a digit instead. */
int
match_lax(const match_ctx& c, uint32_t n, uint32_t* pos)
{
    uint32_t p = *pos;
    if (c.pi->model->multi_byte && pg_lax_adjust(c.info)) {
        uint32_t k = 0;
        while (p < c.len && k < n && !digit(c.text[p])) {
            int32_t l = xq_mb_char_get_len_ex(c.text + p, c.len - p);
            if (l <= 0) {
                return DFM_ERR_MISMATCH;
            }
            p += (uint32_t)l;
            k++;
        }
        if (k == n) {
            while (p < c.len && c.text[p] == ' ') {
                p++;
            }
        }
        *pos = p;
        return 0;
    }
    for (uint32_t k = 0; k < n && p < c.len && sep_char(c.text[p]); k++) {
        p++;
    }
    *pos = p;
    return 0;
}

/* ---- Oracle rules ---- */

bool
ora_skip_prefix_blanks(const match_ctx& c)
{
    return !(c.fun == DFM_FUN_TO_DATE && c.info->comp_mode == CALC_MODE_ORACLE &&
             c.s->whole_len > 0 && !blank(c.s->whole[0]));
}

bool
ora_seg_exact(const match_ctx& c, uint32_t i)
{
    if (c.fun == DFM_FUN_TO_DATE) {
        return c.s->has_quoted != 0;
    }
    return c.s->segs[i].kind == 2;
}

int
ora_one_seg(const match_ctx& c, uint32_t i, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    const dfm_split_seg& g = s.segs[i];
    if (!(c.fun == DFM_FUN_TO_DATE && s.has_quoted)) {
        *pos = skip_blanks(c.text, c.len, *pos);
    }
    if (ora_seg_exact(c, i)) {
        return match_same(c.text, c.len, pos, s.seg + g.off, g.len);
    }
    if (c.fun == DFM_FUN_TO_DATE || i + 1 == s.seg_cnt || s.segs[i + 1].kind == 1) {
        return match_lax(c, g.len, pos);
    }
    return 0;
}

int
ora_jump_ff(const match_ctx& c, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    uint32_t n = s.seg_cnt;
    if (n == 0) {
        return 0;
    }
    if (n > 1) {
        if (ora_skip_prefix_blanks(c)) {
            *pos = skip_blanks(c.text, c.len, *pos);
        }
        for (uint32_t i = 0; i + 1 < n; i++) {
            int rc = ora_one_seg(c, i, pos);
            if (rc != 0) {
                return rc;
            }
        }
    }
    uint32_t mark = *pos;
    uint32_t p = skip_blanks(c.text, c.len, *pos);
    const dfm_split_seg& g = s.segs[n - 1];
    uint32_t q = p;
    if (match_same(c.text, c.len, &q, s.seg + g.off, g.len) == 0) {
        *pos = skip_blanks(c.text, c.len, q);
        return 0;
    }
    c.pi->ff_skipped = 1;
    *pos = p;
    if (s.jump_x) {
        bool blank_before = n == 1 ? (s.whole_len > 0 && blank(s.whole[0]))
                                   : (s.x_pos > 0 && blank(s.whole[s.x_pos - 1]));
        if (!blank_before) {
            *pos = mark;
        }
    }
    return 0;
}

int
check_for_ora(const match_ctx& c, int32_t fx, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    if (fx) {
        return match_same(c.text, c.len, pos, s.seg, s.seg_len);
    }
    if (s.seg_len == 0) {
        *pos = skip_blanks(c.text, c.len, *pos);
        return 0;
    }
    if (s.jump_ff || s.jump_x) {
        return ora_jump_ff(c, pos);
    }
    if (ora_skip_prefix_blanks(c)) {
        *pos = skip_blanks(c.text, c.len, *pos);
    }
    for (uint32_t i = 0; i < s.seg_cnt; i++) {
        int rc = ora_one_seg(c, i, pos);
        if (rc != 0) {
            return rc;
        }
    }
    *pos = skip_blanks(c.text, c.len, *pos);
    return 0;
}

/* ---- PostgreSQL rules ---- */

/* Skips as many input characters as the segment has, comparing nothing. */
int
pg_same(const match_ctx& c, uint32_t bytes, uint32_t chars, uint32_t* pos)
{
    if (c.len - *pos < chars) {
        *pos = c.len;
        return 0;
    }
    if (!c.pi->model->multi_byte) {
        *pos += bytes;
        return 0;
    }
    uint32_t p = *pos;
    for (uint32_t k = 0; k < chars && p < c.len; k++) {
        int32_t l = xq_mb_char_get_len_ex(c.text + p, c.len - p);
        if (l <= 0) {
            return DFM_ERR_MISMATCH;
        }
        p += (uint32_t)l;
    }
    *pos = p;
    return 0;
}

int
check_for_pg(const match_ctx& c, int32_t fx, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    if (fx) {
        return s.seg_len == 0 ? 0 : pg_same(c, s.seg_len, s.seg_chars, pos);
    }
    bool lax_adj = pg_lax_adjust(c.info);
    if (s.seg_len > 0) {
        if (!(s.has_quoted || lax_adj)) {
            *pos = skip_blanks(c.text, c.len, *pos);
        }
        for (uint32_t i = 0; i < s.seg_cnt; i++) {
            const dfm_split_seg& g = s.segs[i];
            int rc;
            if (g.kind == 1 || (lax_adj && !(g.len > 0 && digit(s.seg[g.off])))) {
                rc = match_lax(c, g.len, pos);
            } else {
                rc = pg_same(c, g.len, g.chars, pos);
            }
            if (rc != 0) {
                return rc;
            }
        }
    }
    *pos = skip_blanks(c.text, c.len, *pos);
    return 0;
}

/* ---- MySQL rule ---- */

int
check_for_mysql(const match_ctx& c, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    uint32_t p = *pos;
    for (uint32_t i = 0; i < s.seg_len; i++) {
        if (blank(s.seg[i])) {
            continue;
        }
        p = skip_blanks(c.text, c.len, p);
        if (p >= c.len || c.text[p] != s.seg[i]) {
            return DFM_ERR_MISMATCH;
        }
        p++;
    }
    *pos = skip_blanks(c.text, c.len, p);
    return 0;
}

/* The last segment must be met exactly (the sign stays with the separator). */
bool
last_seg_exact(const match_ctx& c)
{
    const dfm_split_info& s = *c.s;
    if (s.seg_cnt == 0) {
        return false;
    }
    if (c.info->comp_mode == CALC_MODE_PG) {
        return s.segs[s.seg_cnt - 1].kind == 2;
    }
    return ora_seg_exact(c, s.seg_cnt - 1u);
}

/* A '+' or '-' next to the separator, or the '-' the separator swallowed, goes to
 * a signed element. */
void
before_next_node(const match_ctx& c, int32_t fx, const dfm_node* next, uint32_t start,
                 uint32_t* pos, int32_t* taken)
{
    const dfm_split_info& s = *c.s;
    bool skipped = c.pi->ff_skipped != 0;
    const dfm_node* signed_node = skipped ? next->next : next;
    if (signed_node == nullptr) {
        return;
    }
    uint32_t consumed = *pos - start;
    if (*pos < c.len && sep_char(c.text[*pos])) {
        char ch = c.text[*pos];
        bool may = !next->fx_in_force && !skipped;
        if (ch == '+' && may && dfm_elem_is_need_digit_param(next->code)) {
            (*pos)++;
            *taken = 1;
        } else if (ch == '-' && may && next->code == DFM_TZM) {
            (*pos)++;
            *taken = 1;
        }
        return;
    }
    uint16_t sc = signed_node->code;
    if (fx || s.seg_len == 0 || consumed < s.seg_len || *pos == 0 || c.text[*pos - 1] != '-' ||
        (sc != DFM_SYYYY && sc != DFM_TZH)) {
        return;
    }
    if (last_seg_exact(c)) {
        return;
    }
    if (consumed > s.seg_len) {
        (*pos)--;
        return;
    }
    bool has_non_blank = false;
    for (uint32_t i = 0; i < s.seg_len; i++) {
        if (!blank(s.seg[i])) {
            has_non_blank = true;
        }
    }
    if (c.pi->cur == nullptr && (c.info->comp_mode != CALC_MODE_PG || sc != DFM_TZH) &&
        blank(s.seg[s.seg_len - 1]) && has_non_blank &&
        (c.fun == DFM_FUN_TIMESTAMP || c.fun == DFM_FUN_TIMESTAMP_TZ)) {
        (*pos)--;
    }
}

}  // namespace

extern "C" {

void
xqtime_parse_info_init(xqtime_parse_info* pi, const dfm* model)
{
    pi->model = model;
    pi->cur = nullptr;
    pi->n_split = 0;
    pi->year_width = 0;
    pi->ff_skipped = 0;
    pi->cur_year = 0x7fffffff;
}

void
xqtime_parse_info_clear_n_split(xqtime_parse_info* pi)
{
    pi->n_split = 0;
}

void
xqtime_parse_info_set_dfm_node(xqtime_parse_info* pi, const dfm_node* node)
{
    pi->cur = node;
}

void
xqtime_parse_info_set_split_check_type(xqtime_parse_info* pi, uint8_t kind, uint8_t sign)
{
    /* the counter is 8 bits wide: beyond the slots the last record is reused */
    uint8_t i = pi->n_split < DFM_CHECKS_MAX ? pi->n_split : (uint8_t)(DFM_CHECKS_MAX - 1);
    pi->split_kind[i] = kind;
    pi->split_sign[i] = sign;
    if (pi->n_split < DFM_CHECKS_MAX) {
        pi->n_split++;
    }
}

int
dfm_elem_is_need_digit_param(uint16_t c)
{
    switch (c) {
    case DFM_D:
    case DFM_DD:
    case DFM_DDD:
    case DFM_HH:
    case DFM_HH24:
    case DFM_HH12:
    case DFM_MI:
    case DFM_MM:
    case DFM_RR:
    case DFM_RRRR:
    case DFM_SS:
    case DFM_SSSSS:
    case DFM_Y_YYY:
    case DFM_YYYY:
    case DFM_SYYYY:
    case DFM_YYY:
    case DFM_YY:
    case DFM_Y:
    case DFM_DL:
    case DFM_TZH:
    case DFM_TZM:
    case DFM_FF0:
    case DFM_FF:
    case DFM_DDTH:
    case DFM_J:
        return 1;
    default:
        return c >= DFM_FF1 && c <= DFM_FF9;
    }
}

int
dfm_node_can_ignore(const dfm_node* n)
{
    switch (n->code) {
    case DFM_AD:
    case DFM_A_D:
    case DFM_BC:
    case DFM_B_C:
    case DFM_D:
    case DFM_DAY:
    case DFM_DD:
    case DFM_DDD:
    case DFM_DY:
    case DFM_MM:
    case DFM_MONTH:
    case DFM_MON:
    case DFM_RR:
    case DFM_RRRR:
    case DFM_Y_YYY:
    case DFM_YYYY:
    case DFM_SYYYY:
    case DFM_YYY:
    case DFM_YY:
    case DFM_Y:
    case DFM_DS:
    case DFM_DL:
    case DFM_DDTH:
    case DFM_J:
    case DFM_MM2:
    case DFM_DD3:
    case DFM_DD4:
        return 0;
    case DFM_HH:
    case DFM_HH24:
    case DFM_HH12:
    case DFM_MI:
    case DFM_AM:
    case DFM_A_M:
    case DFM_PM:
    case DFM_P_M:
    case DFM_SS:
    case DFM_SSSSS:
    case DFM_TZH:
    case DFM_TZM:
        return n->fx_in_force ? 0 : 1;
    default:
        if (n->code >= DFM_FF1 && n->code <= DFM_FF9) {
            return n->fx_in_force ? 0 : 1;
        }
        return 1;
    }
}

int
dfm_date_check_split(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                     const dfm_split_info* s, int32_t fx, const char* text, uint32_t len,
                     const dfm_node* next, uint32_t* pos, int32_t* sign_taken)
{
    (void)env;
    match_ctx c{info, pi, s, text, len, pi->model->fun_type};
    uint32_t p = *pos;
    int32_t taken = 0;
    int rc;
    if (c.fun == DFM_FUN_MY_TO_DATE) {
        rc = check_for_mysql(c, &p);
    } else if (info->comp_mode == CALC_MODE_PG) {
        rc = check_for_pg(c, fx, &p);
    } else {
        rc = check_for_ora(c, fx, &p);
    }
    if (rc != 0) {
        return rc;
    }
    if (next != nullptr && c.fun != DFM_FUN_MY_TO_DATE) {
        before_next_node(c, fx, next, *pos, &p, &taken);
    }
    *pos = p;
    if (sign_taken != nullptr) {
        *sign_taken = taken;
    }
    return 0;
}

int
xqtime_char_to_date_check_split_mid(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                    const char* text, uint32_t len, uint32_t* pos,
                                    uint32_t* consumed)
{
    uint32_t was_skipped = pi->ff_skipped;
    pi->ff_skipped = 0;
    const dfm_node* cur = pi->cur;
    if (consumed != nullptr) {
        *consumed = 0;
    }
    if (cur == nullptr) {
        return 0;
    }
    if (*pos >= len) {
        if (info->comp_mode == CALC_MODE_ORACLE && node_fx(cur) && cur->split.seg_len > 0) {
            return DFM_ERR_NOT_LONG;
        }
        return 0;
    }
    uint32_t start = *pos;
    int32_t taken = 0;
    int rc = dfm_date_check_split(env, info, pi, &cur->split, node_fx(cur) ? 1 : 0, text, len,
                                  cur->next, pos, &taken);
    if (rc != 0) {
        *pos = start;
        return rc;
    }
    uint8_t kind = 2;
    if (*pos != start) {
        kind = 1;
    } else if (was_skipped && cur->split.jump_x) {
        kind = pi->n_split > 0 ? pi->split_kind[pi->n_split - 1] : 2;
    }
    xqtime_parse_info_set_split_check_type(pi, kind, taken ? 1 : 0);
    if (consumed != nullptr) {
        *consumed = *pos - start;
    }
    return 0;
}

int
xqtime_char_to_date_check_split_mid_without_node(const char* text, uint32_t len, uint32_t* pos,
                                                 uint32_t* consumed)
{
    uint32_t p = *pos;
    int32_t non_blank = 0;
    char last = 0;
    while (p < len && sep_char(text[p])) {
        if (!blank(text[p])) {
            non_blank++;
        }
        last = text[p];
        p++;
    }
    if (last == '+') {
        non_blank--;
    }
    if (non_blank > 1) {
        return DFM_ERR_MISMATCH;
    }
    if (consumed != nullptr) {
        *consumed = p - *pos;
    }
    *pos = p;
    return 0;
}

int
xqtime_char_to_date_fast_check_split_prefix(xqenv* env, const xqtime_info* info,
                                            xqtime_parse_info* pi, const char* text, uint32_t len,
                                            uint32_t* pos)
{
    const dfm* m = pi->model;
    int rc = dfm_date_check_split(env, info, pi, &m->prefix, m->prefix_fx ? 1 : 0, text, len,
                                  m->first, pos, nullptr);
    if (rc != 0) {
        return rc;
    }
    return *pos < len ? 0 : DFM_ERR_NOT_LONG;
}

int
xqtime_char_to_date_check_split_tail(const dfm_node* node, const char* text, uint32_t len,
                                     uint32_t* pos)
{
    if (*pos < len && node_fx(node)) {
        return DFM_ERR_PICTURE_END;
    }
    uint32_t p = skip_blanks(text, len, *pos);
    if (p < len) {
        return DFM_ERR_PICTURE_END;
    }
    *pos = p;
    return 0;
}

int
dfm_date_check_remain_node(const dfm_node* n, const xqtime_info* info)
{
    if (info->comp_mode != CALC_MODE_ORACLE || (info->op_inv != 1 && info->op_inv != 2) ||
        info->dtype == XQ_TYPE_TIME || info->dtype == XQ_TYPE_TIME_TZ) {
        return 0;
    }
    for (; n != nullptr; n = n->next) {
        if (!dfm_node_can_ignore(n)) {
            return DFM_ERR_NOT_LONG;
        }
    }
    return 0;
}

int32_t
dfm_type_get_digit_len_for_year(uint16_t c)
{
    switch (c) {
    case DFM_DD:
    case DFM_HH:
    case DFM_HH24:
    case DFM_HH12:
    case DFM_MI:
    case DFM_MM:
    case DFM_SS:
    case DFM_TZH:
    case DFM_TZM:
        return 2;
    case DFM_SSSSS:
        return 5;
    case DFM_FF:
        return 9;
    default:
        return c >= DFM_FF1 && c <= DFM_FF9 ? c - 11 : 0;
    }
}

int32_t
dfm_get_str_digit_len_for_year(const char* text, uint32_t len, uint32_t pos, int32_t max)
{
    return xqtime_char_to_date_get_digit_cnt(text, len, pos, max);
}

}  // extern "C"

namespace {

bool
is_mm_dd(const dfm_node* n)
{
    return n != nullptr && (n->code == DFM_MM || n->code == DFM_DD);
}

/* A quoted separator may begin with digits that the run took for the element:
 * the separator is matched that many bytes earlier and the run gives them back. */
bool
quote_with_prefix_digit(xqenv* env, const xqtime_info* info, xqtime_parse_info* copy,
                        const dfm_node* n, const char* text, uint32_t len, uint32_t* pos,
                        int32_t* run)
{
    const dfm_split_info& s = n->split;
    int32_t k = 0;
    while (k < (int32_t)s.seg_len && k <= *run && digit(s.seg[k])) {
        k++;
    }
    if (k >= *run) {
        return false;
    }
    uint32_t p = *pos - (uint32_t)k;
    int32_t taken = 0;
    if (dfm_date_check_split(env, info, copy, &s, node_fx(n) ? 1 : 0, text, len, n->next, &p,
                             &taken) != 0) {
        return false;
    }
    xqtime_parse_info_set_split_check_type(copy, 1, taken ? 1 : 0);
    *run -= k;
    *pos = p;
    return true;
}

bool
is_fraction(uint16_t c)
{
    return c == DFM_FF || (c >= DFM_FF1 && c <= DFM_FF9);
}

}  // namespace

extern "C" {

/* Whether a digit run of an element in the year look-ahead can stand: the run
 * of the expected width always can; otherwise FX, the two-or-four rule of YY
 * and the exact-width rule decide. */
int
dfm_parse_str_check_digit(const xqtime_info* info, const xqtime_parse_info* pi, const dfm_node* n,
                          int32_t run, int32_t expect, int16_t wkind, const char* text,
                          uint32_t len, uint32_t pos)
{
    if (run == 0) {
        return 0;
    }
    if (run == expect) {
        return 1;
    }
    if (node_fx(n)) {
        return 0;
    }
    if (n->code == DFM_YY) {
        if (run == 2 || run == 4) {
            return 1;
        }
        bool refuse = pi->model->fun_type == DFM_FUN_TO_DATE ? split_starts_quoted_digit(n->split)
                                                             : n->next != nullptr;
        return refuse ? 0 : 1;
    }
    if (n->code == DFM_YYYY || n->code == DFM_SYYYY) {
        return 1;
    }
    uint32_t p = pos;
    reader r{nullptr, info, const_cast<xqtime_parse_info*>(pi), text, len, &p};
    if (rule_exact_width(r, n)) {
        if (!is_fraction(n->code)) {
            return 0;
        }
        if (wkind == 2 && expect - run >= 2) {
            return 0;
        }
    }
    return 1;
}

}  // extern "C"

namespace {

/* Walks count elements from the year at pos with the year taking `digits`
 * digits (width kind wkind); 1 when the input fits that reading. For a YYYY read
 * with two digits, *code may turn into YY. */
int
year_fits(xqenv* env, const xqtime_info* info, const xqtime_parse_info* pi, int32_t digits,
          int16_t wkind, const char* text, uint32_t len, uint32_t pos, int32_t count,
          int32_t* width, uint16_t* code)
{
    xqtime_parse_info copy = *pi;
    xqtime_parse_info_clear_n_split(&copy);
    copy.year_width = wkind;
    *width = digits;
    bool mode2 = info->comp_mode == CALC_MODE_ORACLE;
    const dfm_node* last = nullptr;
    const dfm_node* n = pi->cur;
    int32_t walked = 0;
    for (int32_t i = 0; i < count && n != nullptr; i++, n = n->next) {
        int32_t expect = i == 0 ? digits : dfm_type_get_digit_len_for_year(n->code);
        if (expect == 0) {
            break; /* an element without a natural width: the walk cannot go on */
        }
        int32_t run = 0;
        while (pos < len && digit(text[pos]) && run < expect) {
            pos++;
            run++;
        }
        if (run == 0) {
            return 0;
        }
        copy.cur = n;
        /* the digit rule looks at the check in front of the element */
        uint8_t checks_before = copy.n_split;
        auto digits_ok = [&](int32_t r) {
            uint8_t now = copy.n_split;
            copy.n_split = checks_before;
            int ok = dfm_parse_str_check_digit(info, &copy, n, r, expect, wkind, text, len, pos);
            copy.n_split = now;
            return ok != 0;
        };
        if (n->split.has_quoted) {
            if (pos < len || !mode2 || node_fx(n)) {
                bool ok = false;
                if (len - pos >= n->split.seg_len) {
                    uint32_t p = pos;
                    if (xqtime_char_to_date_check_split_mid(env, info, &copy, text, len, &p,
                                                            nullptr) == 0) {
                        ok = true;
                        pos = p;
                    }
                }
                if (!ok && !quote_with_prefix_digit(env, info, &copy, n, text, len, &pos, &run)) {
                    return 0;
                }
                if (!digits_ok(run)) {
                    return 0;
                }
            }
        } else {
            if (!digits_ok(run)) {
                return 0;
            }
            uint32_t before = pos;
            if (xqtime_char_to_date_check_split_mid(env, info, &copy, text, len, &pos, nullptr) !=
                0) {
                return 0;
            }
            if (run != expect && pos == before && pos < len) {
                return 0;
            }
        }
        if (i == 0) {
            *width = run;
        }
        last = n;
        walked++;
        if (pos >= len && i + 1 < count) {
            return 0;
        }
    }
    if (walked < count) {
        return 0; /* fewer elements read than the reading needs */
    }
    if (wkind == 4) {
        if (last != nullptr && last->next == nullptr) {
            uint32_t p = pos;
            if (xqtime_char_to_date_check_split_tail(last, text, len, &p) != 0) {
                return 0;
            }
        }
        if (code != nullptr && pi->model->fun_type == DFM_FUN_TIMESTAMP_TZ && copy.n_split > 0 &&
            copy.split_kind[0] == 2) {
            *code = DFM_YY;
        }
    }
    return 1;
}

}  // namespace

extern "C" {

int
dfm_parse_str_for_year_max_len(xqenv* env, const xqtime_info* info, const xqtime_parse_info* pi,
                               int32_t digits, const char* text, uint32_t len, uint32_t pos,
                               int32_t count, int32_t* width)
{
    bool full = pi->cur != nullptr && pi->cur->code == DFM_YYYY;
    int16_t wkind = full ? (digits == 2 ? 4 : 3) : (digits == 4 ? 2 : 1);
    return year_fits(env, info, pi, digits, wkind, text, len, pos, count, width, nullptr);
}

int32_t
dfm_get_yyyy_max_len_with_code(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               const char* text, uint32_t len, uint32_t pos, int32_t count,
                               uint16_t* code)
{
    const dfm_node* n = pi->cur;
    int16_t fun = pi->model->fun_type;
    pi->year_width = 3;
    if (info->comp_mode != CALC_MODE_ORACLE || n->fx_in_force ||
        (fun != DFM_FUN_TIMESTAMP && fun != DFM_FUN_TIMESTAMP_TZ) ||
        split_starts_quoted_digit(n->split) ||
        dfm_get_str_digit_len_for_year(text, len, pos, 4) <= 2) {
        return 4;
    }
    int32_t w = 0;
    if (year_fits(env, info, pi, 4, 3, text, len, pos, count, &w, nullptr)) {
        return 4;
    }
    uint16_t c = code != nullptr ? *code : (uint16_t)DFM_YYYY;
    if (year_fits(env, info, pi, 2, 4, text, len, pos, count, &w, &c)) {
        pi->year_width = 4;
        if (code != nullptr) {
            *code = c;
        }
        return 2;
    }
    return 4;
}

/* Digits a YYYY element at pi->cur reads in mode 2 (4, or 2 when only that fits
 * the rest of the input); year_width records the choice. */
int32_t
dfm_get_yyyy_max_len(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
                     uint32_t len, uint32_t pos, int32_t count)
{
    return dfm_get_yyyy_max_len_with_code(env, info, pi, text, len, pos, count, nullptr);
}

/* Digits a YY element reads in mode 2 (2, or 4 when only that fits). */
int32_t
dfm_get_yy_max_len(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* text,
                   uint32_t len, uint32_t pos, int32_t count)
{
    const dfm_node* n = pi->cur;
    int16_t fun = pi->model->fun_type;
    pi->year_width = 1;
    bool kind_ok =
        fun == DFM_FUN_TO_DATE || ((fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ) &&
                                   !split_starts_quoted(n->split));
    if (info->comp_mode != CALC_MODE_ORACLE || n->fx_in_force || !kind_ok ||
        dfm_get_str_digit_len_for_year(text, len, pos, 4) <= 2) {
        return 2;
    }
    int32_t w = 0;
    if (year_fits(env, info, pi, 4, 2, text, len, pos, count, &w, nullptr) && w == 4) {
        pi->year_width = 2;
        return 4;
    }
    return 2;
}

int32_t
dfm_get_yyyy_max_len_not_fast_n_node(const dfm_node* n, const dfm_date_fields* f)
{
    const dfm_node* nx = n->next;
    bool m = f != nullptr && f->month_set != 0;
    bool d = f != nullptr && f->day_set != 0;
    if (n->split.has_quoted || (m && d) || nx == nullptr) {
        return 1;
    }
    if (m || d) {
        return nx->code == (m ? DFM_DD : DFM_MM) ? 2 : 1;
    }
    if (!is_mm_dd(nx)) {
        return 1;
    }
    if (nx->split.has_quoted) {
        return 2;
    }
    return is_mm_dd(nx->next) ? 3 : 2;
}

int32_t
dfm_get_yy_max_len_not_fast_n_node(const xqtime_info* info, const dfm* model, const dfm_node* n,
                                   const dfm_date_fields* f)
{
    if (n->split.has_quoted && !split_starts_quoted_digit(n->split)) {
        return 1;
    }
    bool known_m = f != nullptr && f->month_set != 0;
    bool known_d = f != nullptr && f->day_set != 0;
    bool pair_rule = info->comp_mode == CALC_MODE_ORACLE && model->fun_type == DFM_FUN_TO_DATE;
    if (pair_rule && known_m && known_d) {
        return 1;
    }
    /* the pair point: the month or day element at which both are known, else the
     * last month or day element; the run stops at the first separator from there */
    const dfm_node* pair = nullptr;
    if (pair_rule) {
        for (const dfm_node* p = n->next; p != nullptr; p = p->next) {
            if (!is_mm_dd(p)) {
                continue;
            }
            pair = p;
            if (p->code == DFM_MM) {
                known_m = true;
            } else {
                known_d = true;
            }
            if (known_m && known_d) {
                break;
            }
        }
    }
    int32_t span = 1;
    bool reached = false;
    for (const dfm_node* nx = n->next; nx != nullptr && dfm_elem_is_need_digit_param(nx->code);
         nx = nx->next) {
        span++;
        if (nx == pair) {
            reached = true;
        }
        if (nx->split.has_quoted || (reached && nx->split.seg_cnt > 0)) {
            break;
        }
    }
    return span;
}

}  // extern "C"
