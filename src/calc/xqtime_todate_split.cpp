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

uint32_t
skip_blanks(const char* text, uint32_t len, uint32_t pos)
{
    return dfm_split_jump_ignore(text, len, pos);
}

/* The last segment must be met exactly (the sign stays with the separator). */
bool
last_seg_exact(const xqtime_info* info, int16_t fun, const dfm_split_info* s)
{
    // With no segments there is nothing to meet exactly, and seg_cnt - 1 below would wrap to a
    // huge index.
    if (s->seg_cnt == 0) {
        return false;
    }
    if (info->comp_mode == CALC_MODE_PG) {
        return s->segs[s->seg_cnt - 1].kind == 2;
    }
    return dfm_split_one_seg_need_same_for_ora(fun, s, s->seg_cnt - 1u) != 0;
}

}  // namespace

extern "C" {

int
dfm_split_lax_for_pg_adjust_with_info(const xqtime_info* info)
{
    // When this holds, a quoted segment that does not start with a digit is matched loosely like
    // an ordinary separator, and leading blanks in the text are left to the segment match.
    return info->op_inv == 2 && info->op_inv_arg == 1 && info->comp_mode == CALC_MODE_PG &&
           info->strict_flag == 0;
}

// For these codes a '-' in the text is part of the value, so a separator match that swallowed it
// may have to step back and leave it for the element.
int
dfm_date_sign_neg_not_ignore(uint16_t code)
{
    return code == DFM_SYYYY || code == DFM_TZH;
}

// For this code a '-' in front of the element is consumed with the separator and reported through
// the taken flag, instead of being left in the text.
int
dfm_date_sign_neg_ignore(uint16_t code)
{
    return code == DFM_TZM;
}

// Tells whether the separator after the element opens with a segment of kind 2. With need_digit
// set, that segment must also start with a digit, the case in which its text could be read as part
// of the preceding number.
int
dfm_node_split_use_quote_for_digit(const dfm_node* n, int32_t need_digit)
{
    const dfm_split_info& s = n->split;
    if (s.seg_cnt == 0 || s.segs[0].kind != 2) {
        return 0;
    }
    return !need_digit || (s.segs[0].len > 0 && digit(s.seg[s.segs[0].off]));
}

/* ---- Oracle rules ---- */

int
dfm_date_check_split_same_for_ora(const char* text, uint32_t len, uint32_t* pos, const char* seg,
                                  uint32_t n)
{
    // An empty separator matches even at the end of the input, so this test has to come before the
    // length test.
    if (n == 0) {
        return 0;
    }
    // Running out of text before the separator starts gets its own code; a separator that is
    // merely cut short, such as "ab" against "abc", is a mismatch. Testing this first also keeps
    // len - *pos from wrapping. In both failures *pos stays where it was.
    if (*pos >= len) {
        return DFM_ERR_NOT_LONG;
    }
    if (len - *pos < n || xq_strnicmp(text + *pos, seg, n) != 0) {
        return DFM_ERR_MISMATCH;
    }
    *pos += n;
    return 0;
}

// Here n is an upper limit and not a demand: up to n separator characters are passed, whichever
// they are, and fewer or none is still a success. With n = 2 and the text "-05", one character is
// taken and the digits are left for the next element.
int
dfm_date_check_split_lax_for_ora(const char* text, uint32_t len, uint32_t n, uint32_t* pos)
{
    uint32_t p = *pos;
    for (uint32_t k = 0; k < n && p < len && sep_char(text[p]); k++) {
        p++;
    }
    *pos = p;
    return 0;
}

// Drops blanks in front of the separator, except for TO_DATE in Oracle mode when the model's
// separator starts with a non-blank; then the position is returned unchanged and the segment match
// decides about them.
uint32_t
dfm_date_str_split_jump_prefix_ignore_for_ora(const xqtime_info* info, int16_t fun,
                                              const dfm_split_info* s, const char* text,
                                              uint32_t len, uint32_t pos)
{
    if (fun == DFM_FUN_TO_DATE && info->comp_mode == CALC_MODE_ORACLE && s->whole_len > 0 &&
        !blank(s->whole[0])) {
        return pos;
    }
    return skip_blanks(text, len, pos);
}

int
dfm_split_one_seg_need_same_for_ora(int16_t fun, const dfm_split_info* s, uint32_t seg)
{
    // For TO_DATE a single quoted segment makes the whole separator exact, ordinary segments
    // included. For the other functions each segment is judged by its own kind.
    if (fun == DFM_FUN_TO_DATE) {
        return s->has_quoted != 0;
    }
    return s->segs[seg].kind == 2;
}

int
dfm_split_one_seg_normal_need_cmp_for_ora(int16_t fun, const dfm_split_info* s, uint32_t seg)
{
    // Outside TO_DATE, an ordinary segment directly followed by one that is not of kind 1 is not
    // compared; just the blanks in front of it are passed. The test for the last segment comes
    // before the look at seg + 1, which would otherwise index past the used segments.
    return fun == DFM_FUN_TO_DATE || seg + 1 == s->seg_cnt || s->segs[seg + 1].kind == 1;
}

int
dfm_date_check_split_one_seg_for_ora(const xqtime_info* info, xqtime_parse_info* pi,
                                     const dfm_split_info* s, uint32_t seg, const char* text,
                                     uint32_t len, uint32_t* pos)
{
    (void)info;
    int16_t fun = pi->model->fun_type;
    const dfm_split_seg& g = s->segs[seg];
    // In a TO_DATE separator with quoted text, blanks count as characters to be matched, so they
    // must not be skipped before the exact comparison.
    if (!(fun == DFM_FUN_TO_DATE && s->has_quoted)) {
        *pos = skip_blanks(text, len, *pos);
    }
    if (dfm_split_one_seg_need_same_for_ora(fun, s, seg)) {
        return dfm_date_check_split_same_for_ora(text, len, pos, s->seg + g.off, g.len);
    }
    if (dfm_split_one_seg_normal_need_cmp_for_ora(fun, s, seg)) {
        return dfm_date_check_split_lax_for_ora(text, len, g.len, pos);
    }
    return 0;
}

// Matches a separator whose last segment is the radix character in front of a fraction. The
// earlier segments follow the usual rules and can fail; a missing radix is no error but sets
// ff_skipped, which tells the later steps that the fraction element has no digits in the text.
int
dfm_date_check_split_jump_ff_for_ora(const xqtime_info* info, xqtime_parse_info* pi,
                                     const dfm_split_info* s, const char* text, uint32_t len,
                                     uint32_t* pos)
{
    uint32_t n = s->seg_cnt;
    if (n == 0) {
        return 0;
    }
    if (n > 1) {
        *pos = dfm_date_str_split_jump_prefix_ignore_for_ora(info, pi->model->fun_type, s, text,
                                                             len, *pos);
        for (uint32_t i = 0; i + 1 < n; i++) {
            int rc = dfm_date_check_split_one_seg_for_ora(info, pi, s, i, text, len, pos);
            if (rc != 0) {
                return rc;
            }
        }
    }
    // Two positions are kept: mark is before the blanks and p after them. Which one becomes the
    // result when the radix is missing depends on the model's own blanks.
    uint32_t mark = *pos;
    uint32_t p = skip_blanks(text, len, *pos);
    const dfm_split_seg& g = s->segs[n - 1];
    uint32_t q = p;
    // The comparison works on q, so p still holds the position in front of the radix if it does
    // not match.
    if (dfm_date_check_split_same_for_ora(text, len, &q, s->seg + g.off, g.len) == 0) {
        *pos = skip_blanks(text, len, q);
        return 0;
    }
    pi->ff_skipped = 1;
    *pos = p;
    // For a jump_x separator the skipped blanks are kept consumed just when the model has a blank
    // in front of the radix. With text "45 +08" after the seconds, the result is the '+' if the
    // model has that blank, and the blank itself if it has not.
    if (s->jump_x) {
        bool blank_before = n == 1 ? (s->whole_len > 0 && blank(s->whole[0]))
                                   : (s->x_pos > 0 && blank(s->whole[s->x_pos - 1]));
        if (!blank_before) {
            *pos = mark;
        }
    }
    return 0;
}

int
dfm_date_check_split_for_ora(const xqtime_info* info, xqtime_parse_info* pi,
                             const dfm_split_info* s, int32_t fx, const char* text, uint32_t len,
                             uint32_t* pos)
{
    // Under FX the separator text is compared as one piece; segments, radix jump and blank
    // skipping play no part.
    if (fx) {
        return dfm_date_check_split_same_for_ora(text, len, pos, s->seg, s->seg_len);
    }
    // Elements that touch in the model may still be parted by blanks in the text.
    if (s->seg_len == 0) {
        *pos = skip_blanks(text, len, *pos);
        return 0;
    }
    if (s->jump_ff || s->jump_x) {
        return dfm_date_check_split_jump_ff_for_ora(info, pi, s, text, len, pos);
    }
    *pos = dfm_date_str_split_jump_prefix_ignore_for_ora(info, pi->model->fun_type, s, text, len,
                                                         *pos);
    for (uint32_t i = 0; i < s->seg_cnt; i++) {
        int rc = dfm_date_check_split_one_seg_for_ora(info, pi, s, i, text, len, pos);
        if (rc != 0) {
            return rc;
        }
    }
    *pos = skip_blanks(text, len, *pos);
    return 0;
}

/* ---- PostgreSQL rules ---- */

int
dfm_date_check_split_same_for_pg(const dfm* model, const char* text, uint32_t len, uint32_t bytes,
                                 uint32_t chars, uint32_t* pos)
{
    // The PostgreSQL form steps over as many characters as the model has and does not compare
    // them. A character takes at least one byte, so fewer bytes than chars means the text ends
    // inside the separator; that counts as a match up to the end.
    if (len - *pos < chars) {
        *pos = len;
        return 0;
    }
    if (!model->multi_byte) {
        *pos += bytes;
        return 0;
    }
    // The walk counts characters of the text, whose byte widths may differ from those in the
    // model: a literal of three characters passes three text characters however many bytes they
    // fill. *pos is stored after the loop, so a broken character leaves it unchanged.
    uint32_t p = *pos;
    for (uint32_t k = 0; k < chars && p < len; k++) {
        int32_t l = xq_mb_char_get_len_ex(text + p, len - p);
        if (l <= 0) {
            return DFM_ERR_MISMATCH;
        }
        p += (uint32_t)l;
    }
    *pos = p;
    return 0;
}

int
dfm_date_check_split_lax_for_pg(const xqtime_info* info, const dfm* model, const char* text,
                                uint32_t len, uint32_t n, uint32_t* pos)
{
    // Without both a multi-byte model and the adjusted mode, the Oracle rule of "up to n separator
    // characters" applies unchanged.
    if (!(model->multi_byte && dfm_split_lax_for_pg_adjust_with_info(info))) {
        return dfm_date_check_split_lax_for_ora(text, len, n, pos);
    }
    uint32_t p = *pos;
    uint32_t k = 0;
    // Any character except a digit may stand for a separator here, up to n of them. Stopping at a
    // digit protects the next element's value when the text has fewer separators than the model.
    while (p < len && k < n && !digit(text[p])) {
        int32_t l = xq_mb_char_get_len_ex(text + p, len - p);
        if (l <= 0) {
            return DFM_ERR_MISMATCH;
        }
        p += (uint32_t)l;
        k++;
    }
    // After a full count, extra spaces are passed as well. A walk that ended early stands on a
    // digit or at the end, where there is nothing more to pass.
    if (k == n) {
        while (p < len && text[p] == ' ') {
            p++;
        }
    }
    *pos = p;
    return 0;
}

int
dfm_date_check_split_one_seg_for_pg(const xqtime_info* info, xqtime_parse_info* pi,
                                    const dfm_split_info* s, uint32_t seg, const char* text,
                                    uint32_t len, uint32_t* pos)
{
    const dfm_split_seg& g = s->segs[seg];
    bool lax_adj = dfm_split_lax_for_pg_adjust_with_info(info) != 0;
    // In the adjusted mode a literal goes the loose way too, unless it starts with a digit. Such a
    // literal needs the counted step, because the multi-byte loose walk stops at digits and would
    // leave the literal's own digits to the next element.
    if (g.kind == 1 || (lax_adj && !(g.len > 0 && digit(s->seg[g.off])))) {
        return dfm_date_check_split_lax_for_pg(info, pi->model, text, len, g.len, pos);
    }
    return dfm_date_check_split_same_for_pg(pi->model, text, len, g.len, g.chars, pos);
}

int
dfm_date_check_split_for_pg(const xqtime_info* info, xqtime_parse_info* pi, const dfm_split_info* s,
                            int32_t fx, const char* text, uint32_t len, uint32_t* pos)
{
    // Under FX the separator is stepped over by its total length, and an empty one passes without
    // skipping blanks.
    if (fx) {
        return s->seg_len == 0 ? 0
                               : dfm_date_check_split_same_for_pg(pi->model, text, len, s->seg_len,
                                                                  s->seg_chars, pos);
    }
    if (s->seg_len > 0) {
        // Leading blanks are dropped for plain separators alone. With quoted text or in the
        // adjusted mode each blank counts as one of the characters to step over, and dropping it
        // would shift the count into the next element.
        if (!(s->has_quoted || dfm_split_lax_for_pg_adjust_with_info(info))) {
            *pos = skip_blanks(text, len, *pos);
        }
        for (uint32_t i = 0; i < s->seg_cnt; i++) {
            int rc = dfm_date_check_split_one_seg_for_pg(info, pi, s, i, text, len, pos);
            if (rc != 0) {
                return rc;
            }
        }
    }
    *pos = skip_blanks(text, len, *pos);
    return 0;
}

/* ---- MySQL rule ---- */

int
dfm_date_check_split_same_for_mysql(const dfm_split_info* s, const char* text, uint32_t len,
                                    uint32_t* pos)
{
    // Blanks in the model are ignored and blanks in the text are passed freely, while each other
    // model character must be met byte for byte. The separator " - " therefore accepts "-" as well
    // as "  -  ". The walk uses p, so a mismatch leaves *pos alone.
    uint32_t p = *pos;
    for (uint32_t i = 0; i < s->seg_len; i++) {
        if (blank(s->seg[i])) {
            continue;
        }
        p = skip_blanks(text, len, p);
        if (p >= len || text[p] != s->seg[i]) {
            return DFM_ERR_MISMATCH;
        }
        p++;
    }
    *pos = skip_blanks(text, len, p);
    return 0;
}

// Runs after a successful separator match, with start in front of the separator and *pos behind
// it. It either consumes a sign that still stands in the text and sets *taken, or moves *pos back
// by one so that a '-' swallowed as a separator reaches the element it belongs to.
void
dfm_date_check_split_before_next_node(const xqtime_info* info, xqtime_parse_info* pi,
                                      const dfm_split_info* s, int32_t fx, const char* text,
                                      uint32_t len, const dfm_node* next, uint32_t start,
                                      uint32_t* pos, int32_t* taken)
{
    int16_t fun = pi->model->fun_type;
    bool skipped = pi->ff_skipped != 0;
    // After a skipped fraction, next is the element without digits, so the sign can belong just to
    // the one behind it. With no such element there is nothing to do.
    const dfm_node* signed_node = skipped ? next->next : next;
    if (signed_node == nullptr) {
        return;
    }
    uint32_t consumed = *pos - start;
    if (*pos < len && sep_char(text[*pos])) {
        char ch = text[*pos];
        // A sign is consumed here neither under FX nor after a skipped fraction.
        bool may = !next->fx_in_force && !skipped;
        if (ch == '+' && may && dfm_elem_is_need_digit_param(next->code)) {
            (*pos)++;
            *taken = 1;
        } else if (ch == '-' && may && dfm_date_sign_neg_ignore(next->code)) {
            (*pos)++;
            *taken = 1;
        }
        return;
    }
    uint16_t sc = signed_node->code;
    // The step back needs a fully met, non-FX separator whose last consumed text character is '-',
    // in front of an element that reads its own sign. The *pos == 0 test guards the read of the
    // character before it.
    if (fx || s->seg_len == 0 || consumed < s->seg_len || *pos == 0 || text[*pos - 1] != '-' ||
        !dfm_date_sign_neg_not_ignore(sc)) {
        return;
    }
    // When the last segment had to be met exactly, the '-' is the model's own literal and not a
    // sign.
    if (last_seg_exact(info, fun, s)) {
        return;
    }
    // More text was consumed than the model's separator holds, so the final '-' is surplus. For a
    // one-blank separator and the text " -05", the blank skip takes the blank and the loose match
    // takes '-': two characters against one, so *pos returns to the '-' and TZH can read "-05".
    if (consumed > s->seg_len) {
        (*pos)--;
        return;
    }
    bool has_non_blank = false;
    for (uint32_t i = 0; i < s->seg_len; i++) {
        if (!blank(s->seg[i])) {
            has_non_blank = true;
        }
    }
    // With equal lengths the '-' may have stood in for a blank of the model. It is given back just
    // before the first element, while pi->cur is still null, and for the timestamp functions: a
    // prefix "/ " that consumed "/-" leaves the '-' to the year.
    if (pi->cur == nullptr && (info->comp_mode != CALC_MODE_PG || sc != DFM_TZH) &&
        blank(s->seg[s->seg_len - 1]) && has_non_blank &&
        (fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ)) {
        (*pos)--;
    }
}

// Must run before the parse info is used. The split_kind and split_sign slots are not cleared; a
// slot has a meaning only below n_split.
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

// The separator check in the middle of the text uses this node's split and its next element, so
// the node has to be set before that check is called.
void
xqtime_parse_info_set_dfm_node(xqtime_parse_info* pi, const dfm_node* node)
{
    pi->cur = node;
}

// Adds a record of one separator check. Kind 1 stands for a separator that consumed text and kind
// 2 for one that consumed nothing; sign tells whether a sign was taken along with it.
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

// Elements that are read as digits. The answer decides whether a '+' in front may be consumed and
// how far the YY look-ahead runs, so adding an element here changes both.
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

// Tells whether an element may go unread when the input ends early. Date parts may not, time and
// zone parts may unless FX is in force, and an element not listed may even under FX.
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

// Picks the rule set, then settles the sign for the next element. All work is done on a local
// position, so on an error neither *pos nor *sign_taken changes.
int
dfm_date_check_split(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                     const dfm_split_info* s, int32_t fx, const char* text, uint32_t len,
                     const dfm_node* next, uint32_t* pos, int32_t* sign_taken)
{
    (void)env;
    int16_t fun = pi->model->fun_type;
    uint32_t p = *pos;
    int32_t taken = 0;
    int rc;
    // The MySQL rule is chosen by the model's function type and is tested before the mode, so it
    // wins over the PostgreSQL mode.
    if (fun == DFM_FUN_MY_TO_DATE) {
        rc = dfm_date_check_split_same_for_mysql(s, text, len, &p);
    } else if (info->comp_mode == CALC_MODE_PG) {
        rc = dfm_date_check_split_for_pg(info, pi, s, fx, text, len, &p);
    } else {
        rc = dfm_date_check_split_for_ora(info, pi, s, fx, text, len, &p);
    }
    if (rc != 0) {
        return rc;
    }
    // The start handed on is *pos, which still holds the position before the separator; it must
    // not be updated until the call is done.
    if (next != nullptr && fun != DFM_FUN_MY_TO_DATE) {
        dfm_date_check_split_before_next_node(info, pi, s, fx, text, len, next, *pos, &p, &taken);
    }
    *pos = p;
    if (sign_taken != nullptr) {
        *sign_taken = taken;
    }
    return 0;
}

// Checks the separator behind pi->cur and records the result. Without a current element, or at the
// end of the input, it records nothing, so n_split counts checks made against actual text.
int
xqtime_char_to_date_check_split_mid(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                                    const char* text, uint32_t len, uint32_t* pos,
                                    uint32_t* consumed)
{
    // The flag describes the previous separator and is cleared first, because the check below may
    // set it again for this one.
    uint32_t was_skipped = pi->ff_skipped;
    pi->ff_skipped = 0;
    const dfm_node* cur = pi->cur;
    if (consumed != nullptr) {
        *consumed = 0;
    }
    if (cur == nullptr) {
        return 0;
    }
    // Input that ends before the separator is fine, except in Oracle mode under FX with a
    // separator that is not empty.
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
        // After a skipped fraction the separator in front of it may already have consumed the text
        // between the two elements. If this one then consumes nothing, the earlier record is
        // repeated, so later rules do not take the elements for adjoining ones.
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

// Passes a run of separators with no model to compare with. At most one non-blank is allowed, and
// a '+' at the very end is not counted since it can be a sign: "- +" passes, "--" does not. *pos
// stays put on a mismatch.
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
    // A prefix that uses up the whole input leaves nothing for the first element, so a match alone
    // is not enough.
    return *pos < len ? 0 : DFM_ERR_NOT_LONG;
}

int
xqtime_char_to_date_check_split_tail(const dfm_node* node, const char* text, uint32_t len,
                                     uint32_t* pos)
{
    // Under FX even trailing blanks are an error; otherwise blanks are accepted and anything else
    // is refused.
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
xqtime_char_to_date_fast_check_split_tail(const xqtime_parse_info* pi, const char* text,
                                          uint32_t len, uint32_t* pos)
{
    // Returning here first means that pi->cur is not looked at when no text is left.
    if (*pos >= len) {
        return 0;
    }
    return xqtime_char_to_date_check_split_tail(pi->cur, text, len, pos);
}

int
xqtime_char_to_date_not_fast_check_split_tail(const xqtime_info* info, const dfm* model,
                                              const char* text, uint32_t len, uint32_t* pos)
{
    /* the MySQL and PostgreSQL forms, and the caller that asks it, leave text after
     * the last element unread */
    if (*pos >= len || info->op_inv == 3 || info->comp_mode == CALC_MODE_MYSQL ||
        info->comp_mode == CALC_MODE_PG) {
        return 0;
    }
    return xqtime_char_to_date_check_split_tail(model->last, text, len, pos);
}

// Called with the first element that got no input; a null list passes. For YYYY-MM-DD HH24:MI,
// text ending after the month fails at DD, while text ending after the day passes unless FX holds
// for the time elements. Time types and the other modes are not checked.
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

// Gives the largest number of digits an element reads in the year look-ahead. Zero means no fixed
// width and ends the walk; year elements also get zero, since the year's width is supplied by the
// caller.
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
        // The subtraction relies on the numeric values of the DFM_FF codes, so renumbering them
        // would change these widths.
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

bool
is_fraction(uint16_t c)
{
    return c == DFM_FF || (c >= DFM_FF1 && c <= DFM_FF9);
}

/* The digit rule judges a run against the check recorded in front of the
 * element (checks_before), not against the one its own separator just added. */
bool
digits_stand(const xqtime_info* info, xqtime_parse_info* copy, const dfm_node* n,
             uint8_t checks_before, int32_t run, int32_t expect, int16_t wkind, const char* text,
             uint32_t len, uint32_t pos)
{
    // The records themselves stay in place; just the count is lowered for the call and put back,
    // so nothing recorded by the separator is lost.
    uint8_t now = copy->n_split;
    copy->n_split = checks_before;
    int ok = dfm_parse_str_check_digit(info, copy, n, run, expect, wkind, text, len, pos);
    copy->n_split = now;
    return ok != 0;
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
    // A run of one or three digits is left for YY here. TO_DATE refuses it when the separator
    // opens with a quoted digit, since the split between number and literal is then unclear; the
    // other functions refuse it when another element follows.
    if (n->code == DFM_YY) {
        if (run == 2 || run == 4) {
            return 1;
        }
        bool refuse = pi->model->fun_type == DFM_FUN_TO_DATE
                          ? dfm_node_split_use_quote_for_digit(n, 1) != 0
                          : n->next != nullptr;
        return refuse ? 0 : 1;
    }
    if (n->code == DFM_YYYY || n->code == DFM_SYYYY) {
        return 1;
    }
    // The reader works on a copy of the position, so the question asked below cannot move the
    // caller's.
    uint32_t p = pos;
    reader r{nullptr, info, const_cast<xqtime_parse_info*>(pi), text, len, &p};
    // Where the exact width is required, a short run fails, except for fractions. Those are
    // refused just while YY is tried with four digits and at least two digits are missing: with
    // nine expected, eight stand and seven do not.
    if (dfm_node_digit_cnt_need_same_for_ora(&r, n)) {
        if (!is_fraction(n->code)) {
            return 0;
        }
        if (wkind == 2 && expect - run >= 2) {
            return 0;
        }
    }
    return 1;
}

// Handles a quoted separator whose leading digits were already counted into the element's run.
// With the separator "0x" and the text "1230x", a run of four ends behind the '0'; k is 1, the
// match is repeated from position 3, and on success run becomes 3 and pos 5.
int
dfm_parse_str_check_split_quote_with_prefix_digit(xqenv* env, const xqtime_info* info,
                                                  xqtime_parse_info* copy, const dfm_node* n,
                                                  const char* text, uint32_t len, uint32_t* pos,
                                                  int32_t* run)
{
    const dfm_split_info& s = n->split;
    int32_t k = 0;
    while (k < (int32_t)s.seg_len && k <= *run && digit(s.seg[k])) {
        k++;
    }
    // At least one digit has to remain for the element itself.
    if (k >= *run) {
        return 0;
    }
    uint32_t p = *pos - (uint32_t)k;
    int32_t taken = 0;
    if (dfm_date_check_split(env, info, copy, &s, node_fx(n) ? 1 : 0, text, len, n->next, &p,
                             &taken) != 0) {
        return 0;
    }
    xqtime_parse_info_set_split_check_type(copy, 1, taken ? 1 : 0);
    *run -= k;
    *pos = p;
    return 1;
}

int
dfm_parse_str_check_split_quote(xqenv* env, const xqtime_info* info, xqtime_parse_info* copy,
                                const dfm_node* n, int32_t expect, int16_t wkind, const char* text,
                                uint32_t len, uint32_t* pos, int32_t* run)
{
    // In Oracle mode without FX, input that ends right after the digits is accepted before the
    // separator or the digit rule is looked at.
    if (*pos >= len && info->comp_mode == CALC_MODE_ORACLE && !node_fx(n)) {
        return 1;
    }
    // Has to be read before the separator check, which adds its own record.
    uint8_t checks_before = copy->n_split;
    bool ok = false;
    if (len - *pos >= n->split.seg_len) {
        uint32_t p = *pos;
        if (xqtime_char_to_date_check_split_mid(env, info, copy, text, len, &p, nullptr) == 0) {
            ok = true;
            *pos = p;
        }
    }
    // If the separator does not match behind the digits, it may begin inside them. That attempt
    // can shorten *run, which is why the digit rule comes last in this function.
    if (!ok && !dfm_parse_str_check_split_quote_with_prefix_digit(env, info, copy, n, text, len,
                                                                  pos, run)) {
        return 0;
    }
    return digits_stand(info, copy, n, checks_before, *run, expect, wkind, text, len, *pos) ? 1 : 0;
}

int
dfm_parse_str_check_split(xqenv* env, const xqtime_info* info, xqtime_parse_info* copy,
                          const dfm_node* n, int32_t expect, int16_t wkind, const char* text,
                          uint32_t len, uint32_t* pos, int32_t* run)
{
    if (n->split.has_quoted) {
        return dfm_parse_str_check_split_quote(env, info, copy, n, expect, wkind, text, len, pos,
                                               run);
    }
    if (!digits_stand(info, copy, n, copy->n_split, *run, expect, wkind, text, len, *pos)) {
        return 0;
    }
    uint32_t before = *pos;
    if (xqtime_char_to_date_check_split_mid(env, info, copy, text, len, pos, nullptr) != 0) {
        return 0;
    }
    // A run shorter than expected must be closed by separator text or the end of the input. One
    // month digit followed directly by a letter is refused, because no separator explains where
    // the number stops.
    if (*run != expect && *pos == before && *pos < len) {
        return 0;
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
    // The trial works on a copy, so a failed reading leaves no trace in the real parse state.
    // Clearing the records makes slot 0 the check right behind the year, which the YY decision
    // below depends on.
    xqtime_parse_info copy = *pi;
    xqtime_parse_info_clear_n_split(&copy);
    copy.year_width = wkind;
    *width = digits;
    const dfm_node* last = nullptr;
    const dfm_node* n = pi->cur;
    int32_t walked = 0;
    for (int32_t i = 0; i < count && n != nullptr; i++, n = n->next) {
        // The first element is the year and takes the width under trial; the others take their
        // natural width.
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
        if (!dfm_parse_str_check_split(env, info, &copy, n, expect, wkind, text, len, &pos, &run)) {
            return 0;
        }
        // The width is read back after the separator check, which may have returned some digits to
        // a quoted literal.
        if (i == 0) {
            *width = run;
        }
        last = n;
        walked++;
        // Text that ends while elements are still due means this reading used too many digits
        // early on.
        if (pos >= len && i + 1 < count) {
            return 0;
        }
    }
    if (walked < count) {
        return 0; /* fewer elements read than the reading needs */
    }
    // A YYYY read with two digits must also explain the rest of the text: if the walk reached the
    // model's last element, just blanks that pass the tail check may follow. The other readings
    // are not held to this.
    if (wkind == 4) {
        if (last != nullptr && last->next == nullptr) {
            uint32_t p = pos;
            if (xqtime_char_to_date_check_split_tail(last, text, len, &p) != 0) {
                return 0;
            }
        }
        // For the zoned timestamp function, a year whose separator consumed nothing, as in
        // "240506", is handed back as YY.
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
    // The width kinds used throughout the look-ahead: 1 is YY with two digits, 2 is YY with four,
    // 3 is YYYY with four and 4 is YYYY with two.
    int16_t wkind = full ? (digits == 2 ? 4 : 3) : (digits == 4 ? 2 : 1);
    return year_fits(env, info, pi, digits, wkind, text, len, pos, count, width, nullptr);
}

// Tells whether a YYYY should be tried with two digits at all. With two digits or fewer in the
// text there is nothing to decide, and a separator opening with a quoted digit rules the shorter
// reading out.
int
dfm_check_yyyy_to_yy(const xqtime_info* info, const xqtime_parse_info* pi, const char* text,
                     uint32_t len, uint32_t pos)
{
    const dfm_node* n = pi->cur;
    int16_t fun = pi->model->fun_type;
    return info->comp_mode == CALC_MODE_ORACLE && !n->fx_in_force &&
           (fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ) &&
           !dfm_node_split_use_quote_for_digit(n, 1) &&
           dfm_get_str_digit_len_for_year(text, len, pos, 4) > 2;
}

int
dfm_check_yy_to_yyyy(const xqtime_info* info, const xqtime_parse_info* pi, const char* text,
                     uint32_t len, uint32_t pos)
{
    const dfm_node* n = pi->cur;
    int16_t fun = pi->model->fun_type;
    // TO_DATE allows the four-digit trial whatever the separator; for the timestamp functions a
    // quoted segment at its start prevents it, digit or not.
    bool kind_ok =
        fun == DFM_FUN_TO_DATE || ((fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ) &&
                                   !dfm_node_split_use_quote_for_digit(n, 0));
    return info->comp_mode == CALC_MODE_ORACLE && !n->fx_in_force && kind_ok &&
           dfm_get_str_digit_len_for_year(text, len, pos, 4) > 2;
}

int32_t
dfm_get_yyyy_max_len_with_code(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                               const char* text, uint32_t len, uint32_t pos, int32_t count,
                               uint16_t* code)
{
    // The kind for four digits is set first, so each path that keeps four digits leaves it
    // correct.
    pi->year_width = 3;
    if (!dfm_check_yyyy_to_yy(info, pi, text, len, pos)) {
        return 4;
    }
    int32_t w = 0;
    // Four digits are preferred, and two are tried after four have failed. For YYYYMMDD and
    // "240506", four digits give 2405 and 06 with nothing left for the day; two give 24, 05 and
    // 06, which fits.
    if (year_fits(env, info, pi, 4, 3, text, len, pos, count, &w, nullptr)) {
        return 4;
    }
    // The code is changed on a local copy and passed on just when the two-digit reading fits.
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
    pi->year_width = 1;
    if (!dfm_check_yy_to_yyyy(info, pi, text, len, pos)) {
        return 2;
    }
    int32_t w = 0;
    // Two digits are the default and are not tested. The walk also accepts a shorter year run, so
    // w must be 4: "202-05" under TO_DATE can fit with three digits, and the element then stays at
    // two.
    if (year_fits(env, info, pi, 4, 2, text, len, pos, count, &w, nullptr) && w == 4) {
        pi->year_width = 2;
        return 4;
    }
    return 2;
}

int32_t
dfm_get_yyyy_max_len_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                          const char* text, uint32_t len, uint32_t pos, uint16_t* code)
{
    int32_t kind = pi->model->fast_kind;
    // These cases return four digits without any look-ahead and leave pi->year_width as it was.
    if (*code != DFM_YYYY || kind == 3 || kind == 5 || kind == 7 || kind == 8) {
        return 4;
    }
    return dfm_get_yyyy_max_len_with_code(env, info, pi, text, len, pos,
                                          kind == 4 || kind == 6 ? 2 : 3, code);
}

int32_t
dfm_get_yyyy_max_len_not_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                              const char* text, uint32_t len, uint32_t pos,
                              const dfm_date_fields* f, uint16_t* code)
{
    int32_t span = dfm_get_yyyy_max_len_not_fast_n_node(pi->cur, f);
    return dfm_get_yyyy_max_len_with_code(env, info, pi, text, len, pos, span, code);
}

int32_t
dfm_get_yy_max_len_not_fast(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi,
                            const char* text, uint32_t len, uint32_t pos, const dfm_date_fields* f)
{
    int32_t span = dfm_get_yy_max_len_not_fast_n_node(info, pi->model, pi->cur, f);
    return dfm_get_yy_max_len(env, info, pi, text, len, pos, span);
}

// Counts the elements, the year included, that the YYYY look-ahead has to walk. A null f means
// that neither month nor day is known yet.
int32_t
dfm_get_yyyy_max_len_not_fast_n_node(const dfm_node* n, const dfm_date_fields* f)
{
    const dfm_node* nx = n->next;
    bool m = f != nullptr && f->month_set != 0;
    bool d = f != nullptr && f->day_set != 0;
    // A quoted separator behind the year, both date parts known, or no further element leaves just
    // the year to check.
    if (n->split.has_quoted || (m && d) || nx == nullptr) {
        return 1;
    }
    // With one part known, the walk takes in the next element just when it is the missing one.
    if (m || d) {
        return nx->code == (m ? DFM_DD : DFM_MM) ? 2 : 1;
    }
    if (!is_mm_dd(nx)) {
        return 1;
    }
    if (nx->split.has_quoted) {
        return 2;
    }
    // YYYYMMDD gives 3, YYYYMM followed by an hour gives 2. A quoted separator after the second
    // element already ended the count above, as it fixes where the digits stop.
    return is_mm_dd(nx->next) ? 3 : 2;
}

int32_t
dfm_get_yy_max_len_not_fast_n_node(const xqtime_info* info, const dfm* model, const dfm_node* n,
                                   const dfm_date_fields* f)
{
    // A quoted separator that does not start with a digit marks the end of the year clearly, so no
    // further element is needed.
    if (n->split.has_quoted && !dfm_node_split_use_quote_for_digit(n, 1)) {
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
    // The count runs over consecutive digit elements. Under the pair rule YYMMDD HH24MI stops at
    // 3, at the separator behind the day, while YYMMDDHH24MI runs on to 5. A separator before the
    // pair point, as in YY-MM-DD, does not stop it. Without the pair rule, a quoted separator or
    // an element not read as digits ends the run.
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
