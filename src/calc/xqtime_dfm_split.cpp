/* Separator texts of a format model: splitting into segments, the FX and X
 * switches, the fast to_date shapes and the to_date admissibility check. */
#include <string.h>

#include "xq/dfm.h"
#include "xq/mbs.h"
#include "xqtime_priv.h"
#include "xqtime_todate_priv.h"

namespace {

inline bool
is_blank(char c)
{
    return dfm_split_ignore((unsigned char)c) != 0;
}

inline bool
is_f(char c)
{
    return c == 'F' || c == 'f';
}

/* Oracle-style to_date: the to_date kinds of a model outside mode 7. */
bool
oracle_style(const dfm* m)
{
    // DFM_FUN_MY_TO_DATE is not in this list, so the parser tests for it separately wherever
    // blanks are skipped.
    int16_t f = m->fun_type;
    bool to_date = f == DFM_FUN_TO_DATE || f == DFM_FUN_TIMESTAMP || f == DFM_FUN_TIMESTAMP_TZ ||
                   f == DFM_FUN_TIME || f == DFM_FUN_TIME_TZ;
    return to_date && m->comp_mode != CALC_MODE_PG;
}

/* Both texts are bounded by the model text; the checks keep a malformed record
 * from overrunning anyway. */
bool
put_whole(dfm_split_info* s, const char* p, uint32_t n)
{
    // The sum is formed in 32 bits, because the stored length is cut to eight. A text of exactly
    // DFM_TEXT_MAX bytes passes, so the buffer needs one more byte for the terminator that the
    // parser writes.
    if ((uint32_t)s->whole_len + n > DFM_TEXT_MAX) {
        return false;
    }
    memcpy(s->whole + s->whole_len, p, n);
    s->whole_len = (uint8_t)(s->whole_len + n);
    return true;
}

// Appends bytes to the segment text and grows seg_len, but records no entry. The bytes belong to a
// segment only once close_pending or dfm_split_info_set_seg has covered them.
bool
put_seg(dfm_split_info* s, const char* p, uint32_t n)
{
    if ((uint32_t)s->seg_len + n > DFM_TEXT_MAX) {
        return false;
    }
    memcpy(s->seg + s->seg_len, p, n);
    s->seg_len = (uint8_t)(s->seg_len + n);
    return true;
}

// Counts what put_seg has appended since the last closed segment. The two counts differ only for
// multi-byte text: one three-byte character adds 3 to bytes and 1 to chars.
struct Pending {
    uint32_t bytes = 0;
    uint32_t chars = 0;
};

// Turns the pending bytes into one segment of the given kind and clears the counts. With nothing
// pending it does nothing, so an empty quoted text leaves no segment.
void
close_pending(dfm_split_info* s, Pending* pend, uint8_t kind)
{
    if (pend->bytes == 0) {
        return;
    }
    /* set_seg grows the segment length by the closed bytes: take them back first. */
    s->seg_len = (uint8_t)(s->seg_len - pend->bytes);
    // With seg_len 5 and 2 bytes pending, the length goes back to 3, the entry gets offset 3 and
    // length 2, and this call brings the length to 5 again.
    dfm_split_info_set_seg(s, kind, (uint8_t)pend->bytes, (uint8_t)pend->chars);
    pend->bytes = 0;
    pend->chars = 0;
}

}  // namespace

extern "C" {

void dfm_split_add_seg_space_with_jump(dfm_split_info* s, const char* text, uint32_t from,
                                       uint32_t to);
int xqtime_dfm_fast_check_split(const dfm_node* node, int32_t idx, int32_t n, int32_t* present);

// Drops the segment side only. The full text and x_pos stay, because the X switch calls this in
// the middle of a text whose full copy must go on growing.
void
dfm_split_info_reset_seg(dfm_split_info* s)
{
    s->seg[0] = '\0';
    s->seg_len = 0;
    s->seg_chars = 0;
    s->has_quoted = 0;
    s->seg_cnt = 0;
    s->jump_ff = 0;
    s->jump_x = 0;
}

void
dfm_split_info_init(dfm_split_info* s)
{
    s->whole[0] = '\0';
    s->whole_len = 0;
    s->x_pos = 0;
    dfm_split_info_reset_seg(s);
}

// Adds an entry that starts at the current seg_len and then moves seg_len past it, so the length
// must not yet include these bytes. It writes no text itself. Once DFM_TEXT_MAX entries exist, the
// call is ignored.
void
dfm_split_info_set_seg(dfm_split_info* s, uint8_t kind, uint8_t bytes, uint8_t chars)
{
    if (s->seg_cnt >= DFM_TEXT_MAX) {
        return;
    }
    dfm_split_seg* e = &s->segs[s->seg_cnt];
    e->off = s->seg_len;
    e->len = bytes;
    e->chars = chars;
    e->kind = kind;
    // Kind 2 is given to quoted text and also to a radix followed by FF, so has_quoted can be set
    // without a quote in the model.
    if (kind == 2) {
        s->has_quoted = 1;
    }
    s->seg_cnt++;
    s->seg_len = (uint8_t)(s->seg_len + bytes);
    s->seg_chars = (uint8_t)(s->seg_chars + chars);
}

// Counts the blanks in text[from, to) and appends that many spaces as a single plain segment.
// Other characters in the range are passed over. With no blanks or no room the record stays as it
// was, and no error is reported.
void
dfm_split_add_seg_space_with_jump(dfm_split_info* s, const char* text, uint32_t from, uint32_t to)
{
    uint32_t n = 0;
    for (uint32_t i = from; i < to; i++) {
        if (is_blank(text[i])) {
            n++;
        }
    }
    if (n == 0 || (uint32_t)s->seg_len + n > DFM_TEXT_MAX) {
        return;
    }
    memset(s->seg + s->seg_len, ' ', n);
    dfm_split_info_set_seg(s, 1, (uint8_t)n, (uint8_t)n);
}

// Returns the first position from pos on that is not blank, or len if blanks run to the end. A pos
// already at or past len comes back unchanged.
uint32_t
dfm_split_jump_ignore(const char* text, uint32_t len, uint32_t pos)
{
    while (pos < len && is_blank(text[pos])) {
        pos++;
    }
    return pos;
}

// Reads separator text from ctx->pos up to the next element into two copies. One is whole, with
// quotes and FX left out and X replaced by the radix; the other is seg, cut into segments and
// without some of the blanks. ctx->pos moves only on success, but *fx and model->x_seen may
// already be set when an error is returned.
int
dfm_split_parse_low(xqenv* env, dfm_ctx* ctx, dfm* model, dfm_split_info* s, uint32_t* fx,
                    char radix)
{
    (void)env;
    dfm_split_info_init(s);
    const char* t = ctx->text;
    const uint32_t len = ctx->len;
    const uint32_t start = ctx->pos;
    const uint32_t mode = model->comp_mode;
    const int16_t fun = model->fun_type;
    const bool ora = oracle_style(model);
    uint32_t pos = start;
    int rc = 0;

    // Leading blanks go to whole only. If *fx comes in already set, the oracle-style kinds skip
    // nothing here.
    if (fun == DFM_FUN_MY_TO_DATE || (ora && !*fx)) {
        while (pos < len && is_blank(t[pos])) {
            put_whole(s, t + pos++, 1);
        }
    }
    bool in_quote = false;
    bool quote_seen = false;
    uint8_t kind = 1;
    // Start of the stretch after the last quote or X. Blanks skipped from there on can be put back
    // as a segment at the end.
    uint32_t mark = start;
    Pending pend;

    while (pos < len) {
        char c = t[pos];
        if (model->multi_byte) {
            int32_t clen = xq_mb_char_get_len_ex(t + pos, len - pos);
            // A length that is not positive or runs past the text would stall or overrun the scan.
            if (clen <= 0 || (uint32_t)clen > len - pos) {
                return DFM_ERR_FORMAT;
            }
            // Multi-byte characters are accepted only inside quotes, and they are copied whole, so
            // none of their bytes is compared with a quote, an X or a blank.
            if (clen > 1) {
                if (!in_quote) {
                    return DFM_ERR_FORMAT;
                }
                if (!put_whole(s, t + pos, (uint32_t)clen) ||
                    !put_seg(s, t + pos, (uint32_t)clen)) {
                    return DFM_ERR_FORMAT;
                }
                pend.bytes += (uint32_t)clen;
                pend.chars++;
                pos += (uint32_t)clen;
                continue;
            }
        }
        // MY_TO_DATE keeps blanks out of seg even inside quotes. The oracle-style kinds do so only
        // while no piece is open: a blank before a dash is skipped, one after it goes on to the
        // tests below. FX turns the skipping off, and so does an earlier quoted segment for
        // TO_DATE.
        if (is_blank(c) &&
            (fun == DFM_FUN_MY_TO_DATE ||
             (ora && pend.bytes == 0 && !*fx && !(fun == DFM_FUN_TO_DATE && s->has_quoted)))) {
            put_whole(s, t + pos++, 1);
            continue;
        }
        // The piece before the quote must be closed under the old kind, before kind changes. The
        // quote itself enters neither copy, and quoted text has no escape for it.
        if (c == '"') {
            close_pending(s, &pend, kind);
            in_quote = !in_quote;
            kind = in_quote ? 2 : 1;
            quote_seen = true;
            mark = ++pos;
            continue;
        }
        if (!in_quote && !dfm_is_split_char((unsigned char)c)) {
            if (is_f(c) && pos + 1 < len && (t[pos + 1] == 'X' || t[pos + 1] == 'x')) {
                *fx = 1;
                pos += 2;
                continue;
            }
            if (c == 'X' || c == 'x') {
                if (fun == DFM_FUN_TO_DATE || fun == DFM_FUN_MY_TO_DATE) {
                    return DFM_ERR_FORMAT;
                }
                // In Oracle mode a second X is refused, except for TO_CHAR. x_seen lives in the
                // model, so the rule spans separate texts.
                if (mode == CALC_MODE_ORACLE && model->x_seen && fun != DFM_FUN_TO_CHAR) {
                    return DFM_ERR_FORMAT;
                }
                model->x_seen = 1;
                // What stood before the X leaves seg but stays in whole. pend must be cleared
                // along with the reset, or its count would later be subtracted from a length that
                // no longer holds those bytes.
                if (ora && !*fx && !s->has_quoted) {
                    dfm_split_info_reset_seg(s);
                    pend = Pending();
                } else {
                    close_pending(s, &pend, kind);
                }
                bool ff_next = pos + 2 < len && is_f(t[pos + 1]) && is_f(t[pos + 2]);
                if (!put_whole(s, &radix, 1) || !put_seg(s, &radix, 1)) {
                    return DFM_ERR_FORMAT;
                }
                // put_seg has already counted the radix byte, and the next call counts it again.
                s->seg_len--;
                dfm_split_info_set_seg(s, ff_next ? 2 : 1, 1, 1);
                uint8_t x_index = (uint8_t)(s->whole_len - 1);
                mark = ++pos;
                // For XFF3 the scan stops on the first F, so ctx->pos ends on the FF element.
                // x_pos is an index into whole, not into the model text.
                if (ff_next) {
                    if (mode == CALC_MODE_ORACLE) {
                        s->jump_x = 1;
                        s->x_pos = x_index;
                    }
                    break;
                }
                continue;
            }
            // Any other character that is no separator starts an element, so it is left unread.
            break;
        }
        // After a dot the star is left unread and the dot stays in this text.
        if (!in_quote && c == '*' && pos > 0 && t[pos - 1] == '.') {
            break;
        }
        if (!put_whole(s, t + pos, 1) || !put_seg(s, t + pos, 1)) {
            return DFM_ERR_FORMAT;
        }
        pend.bytes++;
        pend.chars++;
        pos++;
    }
    if (in_quote) {
        return DFM_ERR_FORMAT;
    }

    if (pend.bytes != 0) {
        close_pending(s, &pend, kind);
    } else if (mode != CALC_MODE_PG) {
        // With no piece open, blanks after the last quote or X may have been skipped. In Oracle
        // mode only the timestamp kinds put them back; the other modes do so if seg already has
        // text. A quoted T followed by two skipped blanks then gives a second segment of two
        // spaces.
        bool apply = mode == CALC_MODE_ORACLE
                         ? (fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ)
                         : s->seg_len != 0;
        if (apply) {
            dfm_split_add_seg_space_with_jump(s, t, mark, pos);
        }
    }
    if (mode != CALC_MODE_PG) {
        // Covers a quote that left no segment of its own, such as an empty one, when other text
        // did leave one.
        if (s->seg_len != 0 && fun == DFM_FUN_TO_DATE && quote_seen) {
            s->has_quoted = 1;
        }
        // A text of nothing but skipped blanks would leave seg empty, so it is represented by
        // spaces. The Oracle timestamp kinds had their turn in the step above.
        if (s->seg_len == 0 && !(mode == CALC_MODE_ORACLE &&
                                 (fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ))) {
            dfm_split_add_seg_space_with_jump(s, t, start, pos);
        }
    }
    s->whole[s->whole_len] = '\0';
    s->seg[s->seg_len] = '\0';
    // A last segment that is a lone dot directly before FF sets jump_ff. It is skipped when jump_x
    // is set, so the two flags are never set together.
    if (mode == CALC_MODE_ORACLE && !s->jump_x && s->seg_cnt > 0) {
        const dfm_split_seg* last = &s->segs[s->seg_cnt - 1];
        if (last->len == 1 && s->seg[last->off] == '.' && pos + 1 < len && is_f(t[pos]) &&
            is_f(t[pos + 1])) {
            s->jump_ff = 1;
        }
    }
    ctx->pos = pos;
    return rc;
}

/* ---- fast shapes ---- */

int
xqtime_dfm_fast_check_split(const dfm_node* node, int32_t idx, int32_t n, int32_t* present)
{
    const dfm_split_info* s = &node->split;
    *present = 0;
    // Any text held by the last element rules the fast shapes out.
    if (idx == n - 1) {
        return s->whole_len == 0;
    }
    // An empty gap passes for 3 and 6 elements, as in YYYYMMDD; the shape tests later settle which
    // gaps may be empty. Seven elements need a separator in each gap.
    if (s->whole_len == 0) {
        return n != 7;
    }
    // A longer run is accepted only if it is all blank, so the test of its first character below
    // holds for the whole run.
    if (s->whole_len > 1) {
        for (uint32_t i = 0; i < s->whole_len; i++) {
            if (!is_blank(s->whole[i])) {
                return 0;
            }
        }
    }
    char c = s->whole[0];
    bool ok = c == '-' || c == '/' || c == '.' || c == ':';
    // Blanks serve in any gap of seven elements, but with six only at index 2, between day and
    // hour. With three they are refused.
    if (!ok && is_blank(c)) {
        ok = n == 7 || (n == 6 && idx == 2);
    }
    if (ok) {
        *present = 1;
    }
    return ok;
}

static bool
is_year(uint16_t c)
{
    return c == DFM_YYYY || c == DFM_SYYYY;
}

static bool
is_hour(uint16_t c)
{
    return c == DFM_HH || c == DFM_HH12 || c == DFM_HH24;
}

// Reduces each of the three codes to a letter and looks the triple up: DD, MM, YYYY becomes d, m,
// y and gives kind 5. A code of no known class becomes a question mark, which no row contains.
int
dfm_is_fast_3_ele_low(dfm* model, const uint16_t* c)
{
    static const struct {
        int16_t kind;
        char a, b, d;
    } shapes[] = {
        {1, 'y', 'm', 'd'}, {2, 'y', 'd', 'm'}, {3, 'm', 'd', 'y'},
        {4, 'm', 'y', 'd'}, {5, 'd', 'm', 'y'}, {6, 'd', 'y', 'm'},
    };
    auto cls = [](uint16_t x) -> char {
        return is_year(x) ? 'y' : x == DFM_MM ? 'm' : x == DFM_DD ? 'd' : '?';
    };
    char k[3] = {cls(c[0]), cls(c[1]), cls(c[2])};
    for (const auto& s : shapes) {
        if (k[0] == s.a && k[1] == s.b && k[2] == s.d) {
            model->fast_kind = s.kind;
            return 1;
        }
    }
    if (is_hour(c[0]) && c[1] == DFM_MI && c[2] == DFM_SS) {
        model->fast_kind = 7;
        return 1;
    }
    if (c[0] == DFM_SS && c[1] == DFM_MI && is_hour(c[2])) {
        model->fast_kind = 8;
        return 1;
    }
    return 0;
}

static bool
ymd_hms(const uint16_t* c)
{
    return is_year(c[0]) && c[1] == DFM_MM && c[2] == DFM_DD && is_hour(c[3]) && c[4] == DFM_MI &&
           c[5] == DFM_SS;
}

// With both separators each order in the table is possible. With none, only year, month, day is
// taken, as kind 11. One separator alone gives no fast shape.
int
dfm_is_fast_3_ele(dfm* model, const uint16_t* c, const int32_t* present)
{
    if (present[0] && present[1]) {
        return dfm_is_fast_3_ele_low(model, c);
    }
    if (!present[0] && !present[1] && is_year(c[0]) && c[1] == DFM_MM && c[2] == DFM_DD) {
        model->fast_kind = 11;
        return 1;
    }
    return 0;
}

// The two date separators must both be present or both be missing: YYYY-MM-DD HH24:MI:SS gives
// kind 9, YYYYMMDD HH24:MI:SS gives kind 12. The other three gaps must be filled.
int
dfm_is_fast_6_ele(dfm* model, const uint16_t* c, const int32_t* present)
{
    if (present[0] != present[1] || !present[2] || !present[3] || !present[4] || !ymd_hms(c)) {
        return 0;
    }
    model->fast_kind = present[0] ? 9 : 12;
    return 1;
}

int
dfm_is_fast_7_ele(dfm* model, const uint16_t* c, const int32_t* present)
{
    for (int i = 0; i < 6; i++) {
        if (!present[i]) {
            return 0;
        }
    }
    // The range test relies on the codes from DFM_FF1 to DFM_FF9 being contiguous.
    if (!ymd_hms(c) || !((c[6] >= DFM_FF1 && c[6] <= DFM_FF9) || c[6] == DFM_STAR)) {
        return 0;
    }
    model->fast_kind = 10;
    return 1;
}

// fast_kind is not cleared here, so it must be zero on entry; an old value would start the direct
// plan even if no shape matched.
void
dfm_check_fast(dfm* model)
{
    int32_t n = model->n_elems;
    if (n != 3 && n != 6 && n != 7) {
        return;
    }
    // The loop follows the node list, not n, so n_elems must equal the length of that list for
    // these arrays to suffice.
    uint16_t codes[7];
    int32_t present[7];
    int32_t i = 0;
    for (const dfm_node* node = model->first; node != nullptr; node = node->next, i++) {
        if (!xqtime_dfm_fast_check_split(node, i, n, &present[i])) {
            return;
        }
        codes[i] = node->code;
    }
    if (n == 3) {
        dfm_is_fast_3_ele(model, codes, present);
    } else if (n == 6) {
        dfm_is_fast_6_ele(model, codes, present);
    } else {
        dfm_is_fast_7_ele(model, codes, present);
    }
    if (model->fast_kind > 0) {
        xqtime_todate_direct_plan(model);
    }
}

/* ---- to_date admissibility ---- */

int
dfm_to_date_check_node_format(const dfm_node* node, int16_t fun, int32_t strict)
{
    uint16_t c = node->code;
    // Zone elements are decided first, so the time-only test below never sees them.
    if (c == DFM_TZH || c == DFM_TZM) {
        return fun == DFM_FUN_TIMESTAMP_TZ || fun == DFM_FUN_TIME_TZ;
    }
    if ((fun == DFM_FUN_TIME || fun == DFM_FUN_TIME_TZ) && !dfm_type_is_time(c)) {
        return 0;
    }
    if (strict && ((c >= DFM_FF1 && c <= DFM_FF9) || c == DFM_FF)) {
        return 0;
    }
    return 1;
}

int
dfm_to_date_check_format(xqenv* env, const dfm* model)
{
    int16_t fun = model->fun_type;
    if (fun == DFM_FUN_TO_CHAR || fun == DFM_FUN_MY_TO_CHAR) {
        return 1;
    }
    int32_t strict = 0;
    // Strictness exists only in Oracle mode, for TO_DATE with the date format setting at 1. In
    // other modes a DFM_MODEL_SQL model is accepted without looking at its nodes; in Oracle mode
    // the nodes are checked whatever the model kind.
    if (model->comp_mode == CALC_MODE_ORACLE) {
        strict = (fun == DFM_FUN_TO_DATE && calc_var_get_oracle_date_fmt(env) == 1) ? 1 : 0;
    } else if (model->model_kind == DFM_MODEL_SQL) {
        return 1;
    }
    for (const dfm_node* n = model->first; n != nullptr; n = n->next) {
        if (!dfm_to_date_check_node_format(n, fun, strict)) {
            return 0;
        }
    }
    return 1;
}

}  // extern "C"
