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
    if (n == 0)
        return 0;
    if (*pos >= len)
        return DFM_ERR_NOT_LONG;
    if (len - *pos < n || xq_strnicmp(text + *pos, seg, n) != 0)
        return DFM_ERR_MISMATCH;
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
            if (l <= 0)
                return DFM_ERR_MISMATCH;
            p += (uint32_t)l;
            k++;
        }
        if (k == n)
            while (p < c.len && c.text[p] == ' ')
                p++;
        *pos = p;
        return 0;
    }
    for (uint32_t k = 0; k < n && p < c.len && sep_char(c.text[p]); k++)
        p++;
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
    if (c.fun == DFM_FUN_TO_DATE)
        return c.s->has_quoted != 0;
    return c.s->segs[i].kind == 2;
}

int
ora_one_seg(const match_ctx& c, uint32_t i, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    const dfm_split_seg& g = s.segs[i];
    if (!(c.fun == DFM_FUN_TO_DATE && s.has_quoted))
        *pos = skip_blanks(c.text, c.len, *pos);
    if (ora_seg_exact(c, i))
        return match_same(c.text, c.len, pos, s.seg + g.off, g.len);
    if (c.fun == DFM_FUN_TO_DATE || i + 1 == s.seg_cnt || s.segs[i + 1].kind == 1)
        return match_lax(c, g.len, pos);
    return 0;
}

int
ora_jump_ff(const match_ctx& c, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    uint32_t n = s.seg_cnt;
    if (n == 0)
        return 0;
    if (n > 1) {
        if (ora_skip_prefix_blanks(c))
            *pos = skip_blanks(c.text, c.len, *pos);
        for (uint32_t i = 0; i + 1 < n; i++) {
            int rc = ora_one_seg(c, i, pos);
            if (rc != 0)
                return rc;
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
        if (!blank_before)
            *pos = mark;
    }
    return 0;
}

int
check_for_ora(const match_ctx& c, int32_t fx, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    if (fx)
        return match_same(c.text, c.len, pos, s.seg, s.seg_len);
    if (s.seg_len == 0) {
        *pos = skip_blanks(c.text, c.len, *pos);
        return 0;
    }
    if (s.jump_ff || s.jump_x)
        return ora_jump_ff(c, pos);
    if (ora_skip_prefix_blanks(c))
        *pos = skip_blanks(c.text, c.len, *pos);
    for (uint32_t i = 0; i < s.seg_cnt; i++) {
        int rc = ora_one_seg(c, i, pos);
        if (rc != 0)
            return rc;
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
        if (l <= 0)
            return DFM_ERR_MISMATCH;
        p += (uint32_t)l;
    }
    *pos = p;
    return 0;
}

int
check_for_pg(const match_ctx& c, int32_t fx, uint32_t* pos)
{
    const dfm_split_info& s = *c.s;
    if (fx)
        return s.seg_len == 0 ? 0 : pg_same(c, s.seg_len, s.seg_chars, pos);
    bool lax_adj = pg_lax_adjust(c.info);
    if (s.seg_len > 0) {
        if (!(s.has_quoted || lax_adj))
            *pos = skip_blanks(c.text, c.len, *pos);
        for (uint32_t i = 0; i < s.seg_cnt; i++) {
            const dfm_split_seg& g = s.segs[i];
            int rc;
            if (g.kind == 1 || (lax_adj && !(g.len > 0 && digit(s.seg[g.off]))))
                rc = match_lax(c, g.len, pos);
            else
                rc = pg_same(c, g.len, g.chars, pos);
            if (rc != 0)
                return rc;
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
        if (blank(s.seg[i]))
            continue;
        p = skip_blanks(c.text, c.len, p);
        if (p >= c.len || c.text[p] != s.seg[i])
            return DFM_ERR_MISMATCH;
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
    if (s.seg_cnt == 0)
        return false;
    if (c.info->comp_mode == CALC_MODE_PG)
        return s.segs[s.seg_cnt - 1].kind == 2;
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
    if (signed_node == nullptr)
        return;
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
        (sc != DFM_SYYYY && sc != DFM_TZH))
        return;
    if (last_seg_exact(c))
        return;
    if (consumed > s.seg_len) {
        (*pos)--;
        return;
    }
    bool has_non_blank = false;
    for (uint32_t i = 0; i < s.seg_len; i++)
        if (!blank(s.seg[i]))
            has_non_blank = true;
    if (c.pi->cur == nullptr && (c.info->comp_mode != CALC_MODE_PG || sc != DFM_TZH) &&
        blank(s.seg[s.seg_len - 1]) && has_non_blank &&
        (c.fun == DFM_FUN_TIMESTAMP || c.fun == DFM_FUN_TIMESTAMP_TZ))
        (*pos)--;
}

} // namespace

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
    if (pi->n_split < DFM_CHECKS_MAX)
        pi->n_split++;
}

int
dfm_elem_is_need_digit_param(uint16_t c)
{
    switch (c) {
    case DFM_D: case DFM_DD: case DFM_DDD: case DFM_HH: case DFM_HH24: case DFM_HH12:
    case DFM_MI: case DFM_MM: case DFM_RR: case DFM_RRRR: case DFM_SS: case DFM_SSSSS:
    case DFM_Y_YYY: case DFM_YYYY: case DFM_SYYYY: case DFM_YYY: case DFM_YY: case DFM_Y:
    case DFM_DL: case DFM_TZH: case DFM_TZM: case DFM_FF0: case DFM_FF: case DFM_DDTH:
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
    case DFM_AD: case DFM_A_D: case DFM_BC: case DFM_B_C: case DFM_D: case DFM_DAY:
    case DFM_DD: case DFM_DDD: case DFM_DY: case DFM_MM: case DFM_MONTH: case DFM_MON:
    case DFM_RR: case DFM_RRRR: case DFM_Y_YYY: case DFM_YYYY: case DFM_SYYYY: case DFM_YYY:
    case DFM_YY: case DFM_Y: case DFM_DS: case DFM_DL: case DFM_DDTH: case DFM_J:
    case DFM_MM2: case DFM_DD3: case DFM_DD4:
        return 0;
    case DFM_HH: case DFM_HH24: case DFM_HH12: case DFM_MI: case DFM_AM: case DFM_A_M:
    case DFM_PM: case DFM_P_M: case DFM_SS: case DFM_SSSSS: case DFM_TZH: case DFM_TZM:
        return n->fx_in_force ? 0 : 1;
    default:
        if (n->code >= DFM_FF1 && n->code <= DFM_FF9)
            return n->fx_in_force ? 0 : 1;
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
    if (c.fun == DFM_FUN_MY_TO_DATE)
        rc = check_for_mysql(c, &p);
    else if (info->comp_mode == CALC_MODE_PG)
        rc = check_for_pg(c, fx, &p);
    else
        rc = check_for_ora(c, fx, &p);
    if (rc != 0)
        return rc;
    if (next != nullptr && c.fun != DFM_FUN_MY_TO_DATE)
        before_next_node(c, fx, next, *pos, &p, &taken);
    *pos = p;
    if (sign_taken != nullptr)
        *sign_taken = taken;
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
    if (consumed != nullptr)
        *consumed = 0;
    if (cur == nullptr)
        return 0;
    if (*pos >= len) {
        if (info->comp_mode == CALC_MODE_ORACLE && node_fx(cur) && cur->split.seg_len > 0)
            return DFM_ERR_NOT_LONG;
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
    if (*pos != start)
        kind = 1;
    else if (was_skipped && cur->split.jump_x)
        kind = pi->n_split > 0 ? pi->split_kind[pi->n_split - 1] : 2;
    xqtime_parse_info_set_split_check_type(pi, kind, taken ? 1 : 0);
    if (consumed != nullptr)
        *consumed = *pos - start;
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
        if (!blank(text[p]))
            non_blank++;
        last = text[p];
        p++;
    }
    if (last == '+')
        non_blank--;
    if (non_blank > 1)
        return DFM_ERR_MISMATCH;
    if (consumed != nullptr)
        *consumed = p - *pos;
    *pos = p;
    return 0;
}

int
xqtime_char_to_date_fast_check_split_prefix(xqenv* env, const xqtime_info* info,
                                            xqtime_parse_info* pi, const char* text,
                                            uint32_t len, uint32_t* pos)
{
    const dfm* m = pi->model;
    int rc = dfm_date_check_split(env, info, pi, &m->prefix, m->prefix_fx ? 1 : 0, text, len,
                                  m->first, pos, nullptr);
    if (rc != 0)
        return rc;
    return *pos < len ? 0 : DFM_ERR_NOT_LONG;
}

int
xqtime_char_to_date_check_split_tail(const dfm_node* node, const char* text, uint32_t len,
                                     uint32_t* pos)
{
    if (*pos < len && node_fx(node))
        return DFM_ERR_PICTURE_END;
    uint32_t p = skip_blanks(text, len, *pos);
    if (p < len)
        return DFM_ERR_PICTURE_END;
    *pos = p;
    return 0;
}

int
dfm_date_check_remain_node(const dfm_node* n, const xqtime_info* info)
{
    if (info->comp_mode != CALC_MODE_ORACLE || (info->op_inv != 1 && info->op_inv != 2) ||
        info->dtype == XQ_TYPE_TIME || info->dtype == XQ_TYPE_TIME_TZ)
        return 0;
    for (; n != nullptr; n = n->next)
        if (!dfm_node_can_ignore(n))
            return DFM_ERR_NOT_LONG;
    return 0;
}

} // extern "C"
