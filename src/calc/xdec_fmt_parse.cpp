// Number format models: the lexer that looks a token up after every byte, the
// state machine over prefix, body and postfix, and the restriction tables that
// refuse element combinations.
#include <cstring>

#include "xq/mem.h"
#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

namespace {

// One model element: its upper-case spelling, its flag bit, and the mask of places (prefix, body,
// postfix) where it may stand.
struct fmt_elem_def {
    const char* name;
    uint32_t flag;
    uint32_t pos;
};

// Lookup order matters only for the first letter's case of RN.
const fmt_elem_def k_elems[] = {
    {"0", FMT_0, FMT_POS_BODY},
    {"9", FMT_9, FMT_POS_BODY},
    {"X", FMT_X, FMT_POS_BODY},
    {"V", FMT_V, FMT_POS_BODY},
    {",", FMT_COMMA, FMT_POS_BODY},
    {".", FMT_PERIOD, FMT_POS_BODY},
    {"G", FMT_G, FMT_POS_BODY},
    {"D", FMT_D, FMT_POS_BODY},
    {"RN", FMT_RN, FMT_POS_PREFIX},
    {"FM", FMT_FM, FMT_POS_PREFIX},
    {"$", FMT_DOLLAR, FMT_POS_PREFIX | FMT_POS_POSTFIX},
    {"B", FMT_B, FMT_POS_PREFIX | FMT_POS_POSTFIX},
    {"TM9", FMT_TM9, FMT_POS_PREFIX},
    {"TME", FMT_TME, FMT_POS_PREFIX},
    {"C", FMT_C, FMT_POS_PREFIX | FMT_POS_POSTFIX},
    {"L", FMT_L, FMT_POS_PREFIX | FMT_POS_POSTFIX},
    {"EEEE", FMT_EEEE, FMT_POS_POSTFIX},
    {"MI", FMT_MI, FMT_POS_POSTFIX},
    {"PR", FMT_PR, FMT_POS_POSTFIX},
    {"S", FMT_S, FMT_POS_PREFIX | FMT_POS_POSTFIX},
};

// An element is refused when any bit of forbidden is already among the flags it is checked
// against.
struct restrict_row {
    uint32_t elem;
    uint32_t forbidden;
};

// Checks an element standing before or inside the body against the prefix flags gathered so far.
const restrict_row k_prefix_restrict[] = {
    {FMT_DOLLAR, 0x180200}, {FMT_B, 0x400},     {FMT_S, 0x180e00}, {FMT_TM9, 0x180600},
    {FMT_TME, 0x180600},    {FMT_FM, 0x183600}, {FMT_C, 0x180200}, {FMT_L, 0x180200},
};

// Checks a trailing element against the prefix flags; a row with mask 0 refuses nothing.
const restrict_row k_postfix_prefix_restrict[] = {
    {FMT_EEEE, 0},     {FMT_L, 0x180200}, {FMT_C, 0x180200}, {FMT_DOLLAR, 0x198200}, {FMT_RN, 0},
    {FMT_RN_LOWER, 0}, {FMT_S, 0x800},    {FMT_PR, 0x800},   {FMT_MI, 0x800},        {FMT_B, 0x400},
};

// Checks a trailing element against the postfix flags already seen, which governs both repeats and
// combinations.
const restrict_row k_postfix_postfix_restrict[] = {
    {FMT_EEEE, 0x1c800}, {FMT_S, 0x18800},  {FMT_PR, 0x18800},      {FMT_MI, 0x18800},
    {FMT_C, 0x19ca00},   {FMT_L, 0x19ca00}, {FMT_DOLLAR, 0x19ca00}, {FMT_B, 0x4000},
};

int
restrict_check(const restrict_row* rows, size_t n, uint32_t elem, uint32_t flags)
{
    // The first row for the element decides. An element without a row is allowed, so a new element
    // stays unrestricted until a row is added.
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].elem == elem) {
            return (rows[i].forbidden & flags) != 0 ? XDEC_ERR_FMT : 0;
        }
    }
    return 0;
}

char
upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Returns the code it pushes, so callers can report and return in one statement. Callers up the
// chain push again under their own names, which leaves the path of the failure on the error stack.
int
fail(xqenv* env, int code, const char* func)
{
    xdec_env_push(env, code, func);
    return code;
}

// Hands a closed group to the pending chain.
void
pend_append(num_to_char_fmt_ctx* ctx, num_to_char_fmt_grp* g)
{
    // Without an open group there is nothing to chain, which lets close_cur be called at any
    // point.
    if (g == nullptr) {
        return;
    }
    g->next = nullptr;
    g->prev = ctx->pend_last;
    if (ctx->pend_last != nullptr) {
        ctx->pend_last->next = g;
    } else {
        ctx->pend_first = g;
    }
    ctx->pend_last = g;
    ctx->pend_num++;
}

void
close_cur(num_to_char_fmt_ctx* ctx)
{
    pend_append(ctx, ctx->cur_grp);
    ctx->cur_grp = nullptr;
}

// Moves the pending chain behind the model's integer chain.
void
pend_to_int(num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    // Returning early matters: with an empty pending chain the code below would set int_grp_last
    // to null and lose the tail of the integer chain.
    if (ctx->pend_first == nullptr) {
        return;
    }
    ctx->pend_first->prev = fmt->int_grp_last;
    if (fmt->int_grp_last != nullptr) {
        fmt->int_grp_last->next = ctx->pend_first;
    } else {
        fmt->int_grp_first = ctx->pend_first;
    }
    fmt->int_grp_last = ctx->pend_last;
    fmt->int_grp_num += ctx->pend_num;
    // The nodes now belong to the integer chain; keeping the pending pointers would link them a
    // second time at the next move.
    ctx->pend_first = ctx->pend_last = nullptr;
    ctx->pend_num = 0;
}

int
grp_append(xqenv* env, num_to_char_fmt_ctx* ctx, uint32_t elem)
{
    // A group is opened by its first element, so closing one and appending again is all it takes
    // to start the next.
    if (ctx->cur_grp == nullptr) {
        ctx->cur_grp = num_to_char_new_fmt_grp(env, ctx->heap);
        if (ctx->cur_grp == nullptr) {
            return MEM_ERR_OUT_OF_MEMORY;
        }
    }
    num_to_char_fmt_grp* g = ctx->cur_grp;
    if (g->elem_num >= NUM_FMT_MAX_ELEMS) {
        return XDEC_ERR_FMT;
    }
    g->elems[g->elem_num++] = elem;
    return 0;
}

bool
is_last_elem(const num_to_char_fmt_ctx* ctx)
{
    // The lexer moves pos past a token before the token is parsed, so pos at the end means that
    // the current element is the last one.
    return ctx->pos >= ctx->fmt_len;
}

}  // namespace

extern "C" int
fun_get_fmt_element_flag(const char* token, uint32_t* out_flag, uint32_t* out_pos)
{
    // Room for the longest name, four letters such as EEEE, and the closing zero that the loop
    // below copies too.
    char up[5];
    size_t n = strlen(token);
    if (n == 0 || n > 4) {
        *out_flag = 0;
        *out_pos = 0;
        return 1;
    }
    for (size_t i = 0; i <= n; ++i) {
        up[i] = upper(token[i]);
    }
    for (const fmt_elem_def& e : k_elems) {
        if (strcmp(up, e.name) == 0) {
            *out_flag = e.flag;
            // The first letter alone picks the case of Roman output: rn and rN give the lower
            // form, RN and Rn the upper one.
            if (e.flag == FMT_RN && token[0] == 'r') {
                *out_flag = FMT_RN_LOWER;
            }
            *out_pos = e.pos;
            return 0;
        }
    }
    *out_flag = 0;
    *out_pos = 0;
    return 1;
}

extern "C" num_to_char_fmt*
num_to_char_fmt_create(xqenv* env, mem_heap* heap)
{
    auto* f = (num_to_char_fmt*)mem_heap_alloc_low(env, heap, sizeof(num_to_char_fmt), 0, __FILE__,
                                                   __LINE__);
    if (f == nullptr) {
        return nullptr;
    }
    // Zeroing sets the group chains, flags and kinds to empty, and also leaves the closing zero
    // that strncpy may not write into currency.
    memset(f, 0, sizeof(*f));
    f->kind = NUM_FMT_KIND_NONE;
    f->grp_char = ',';
    f->dec_char = '.';
    strncpy(f->currency, local_currency, sizeof(f->currency) - 1);
    strcpy(f->iso_currency, "CNY");
    return f;
}

extern "C" num_to_char_fmt_ctx*
num_to_char_fmt_ctx_create(xqenv* env, mem_heap* heap)
{
    auto* c = (num_to_char_fmt_ctx*)mem_heap_alloc_low(env, heap, sizeof(num_to_char_fmt_ctx), 0,
                                                       __FILE__, __LINE__);
    if (c == nullptr) {
        return nullptr;
    }
    memset(c, 0, sizeof(*c));
    c->state = 1;
    // The heap is remembered because groups are allocated from it later, while the model is
    // parsed.
    c->heap = heap;
    return c;
}

extern "C" num_to_char_fmt_grp*
num_to_char_new_fmt_grp(xqenv* env, mem_heap* heap)
{
    auto* g = (num_to_char_fmt_grp*)mem_heap_alloc_low(env, heap, sizeof(num_to_char_fmt_grp), 0,
                                                       __FILE__, __LINE__);
    if (g != nullptr) {
        memset(g, 0, sizeof(*g));
    }
    return g;
}

// Separators count as well, since each sits in a group of its own: 9,999 has the groups 9 and ,
// and 999 and yields 5.
extern "C" int
num_fmt_grp_chain_len(const num_to_char_fmt_grp* first)
{
    int n = 0;
    for (const num_to_char_fmt_grp* g = first; g != nullptr; g = g->next) {
        n += g->elem_num;
    }
    return n;
}

extern "C" int
num_to_char_prefix_fmt_restrict_check(uint32_t elem, uint32_t prefix_flags)
{
    return restrict_check(k_prefix_restrict,
                          sizeof(k_prefix_restrict) / sizeof(k_prefix_restrict[0]), elem,
                          prefix_flags);
}

extern "C" int
num_to_char_postfix_fmt_prefix_restrict_check(uint32_t elem, uint32_t prefix_flags)
{
    return restrict_check(k_postfix_prefix_restrict,
                          sizeof(k_postfix_prefix_restrict) / sizeof(k_postfix_prefix_restrict[0]),
                          elem, prefix_flags);
}

extern "C" int
num_to_char_postfix_fmt_postfix_restrict_check(uint32_t elem, uint32_t postfix_flags)
{
    return restrict_check(k_postfix_postfix_restrict,
                          sizeof(k_postfix_postfix_restrict) /
                              sizeof(k_postfix_postfix_restrict[0]),
                          elem, postfix_flags);
}

extern "C" int
num_to_char_postfix_fmt_body_restrict_check(const num_to_char_fmt* fmt)
{
    // An X model takes no trailing elements at all.
    return fmt->kind == NUM_FMT_KIND_X ? XDEC_ERR_FMT : 0;
}

extern "C" int
num_to_char_fmt_prefix_parse(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    uint32_t e = (uint32_t)ctx->elem_flag;
    // Roman models tolerate only FM and S before them; this rule is coded here because the prefix
    // table has no row for RN.
    if ((e == FMT_RN || e == FMT_RN_LOWER) && (fmt->prefix_flags & ~(FMT_FM | FMT_S)) != 0) {
        return fail(env, XDEC_ERR_FMT, "num_to_char_fmt_prefix_parse");
    }
    if (num_to_char_prefix_fmt_restrict_check(e, fmt->prefix_flags) != 0) {
        return fail(env, XDEC_ERR_FMT, "num_to_char_fmt_prefix_parse");
    }
    if (e == FMT_TM9 || e == FMT_TME || e == FMT_RN || e == FMT_RN_LOWER) {
        // These elements describe the whole output, so any element after them makes the model
        // invalid.
        if (!is_last_elem(ctx)) {
            return fail(env, XDEC_ERR_FMT, "num_to_char_fmt_prefix_parse");
        }
        fmt->kind = (e == FMT_RN)         ? NUM_FMT_KIND_RN
                    : (e == FMT_RN_LOWER) ? NUM_FMT_KIND_RN_LOWER
                                          : NUM_FMT_KIND_TM;
    }
    // The flag is added after the checks, so an element is compared with those before it and not
    // with itself.
    fmt->prefix_flags |= e;
    return 0;
}

extern "C" int
num_to_char_x_fmt_check_body_and_prefix(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    // The byte just consumed shows the case of this X, which the element flag no longer tells.
    bool upper_x = ctx->pos > 0 && ctx->fmt_text[ctx->pos - 1] == 'X';
    if (fmt->kind == NUM_FMT_KIND_X) {
        // A single lower-case x anywhere in the run turns x_upper off, and nothing turns it on
        // again: XxX ends with 0.
        if (!upper_x) {
            fmt->x_upper = 0;
        }
        return 0;
    }
    num_to_char_fmt_grp* g = ctx->cur_grp;
    // Digits before the first X may be zeros only. In 00XX the open group 0, 0 becomes zero_grp,
    // and cur_grp is cleared so that the X elements start a new group instead of joining the
    // zeros.
    if (g != nullptr) {
        for (int i = 0; i < g->elem_num; ++i) {
            if (g->elems[i] != FMT_0) {
                return fail(env, XDEC_ERR_FMT, "num_to_char_x_fmt_check_body_and_prefix");
            }
        }
        fmt->zero_grp = g;
        ctx->cur_grp = nullptr;
    }
    fmt->x_upper = upper_x ? 1 : 0;
    if (fmt->prefix_flags != 0 && fmt->prefix_flags != FMT_FM) {
        // The current element is recorded only after it has been parsed, so the last entry is the
        // one before this X. $X is refused because that entry is $.
        int32_t before = ctx->elem_count > 0 ? ctx->elems[ctx->elem_count - 1] : 0;
        if (before != (int32_t)FMT_0 && before != (int32_t)FMT_FM) {
            return fail(env, XDEC_ERR_FMT, "num_to_char_x_fmt_check_body_and_prefix");
        }
    }
    return 0;
}

extern "C" int
num_to_char_fmt_body_parse(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    static const char* const fn = "num_to_char_fmt_body_parse";
    uint32_t e = (uint32_t)ctx->elem_flag;
    bool kind_x = fmt->kind == NUM_FMT_KIND_X;
    // A chosen decimal point or V means that the integer part is closed; the checks below use both
    // to refuse a second one and any later group separator.
    bool after_dec = fmt->dec_kind != 0;
    bool after_v = fmt->kind == NUM_FMT_KIND_V;
    int rc = 0;
    switch (e) {
    case FMT_0:
    case FMT_9:
        if (kind_x) {
            return fail(env, XDEC_ERR_FMT, fn);
        }
        rc = grp_append(env, ctx, e);
        break;
    case FMT_X:
        // X can begin a model or continue an X run, but cannot follow a separator, a decimal point
        // or V.
        if (fmt->kind != NUM_FMT_KIND_NONE && !kind_x) {
            return fail(env, XDEC_ERR_FMT, fn);
        }
        rc = num_to_char_x_fmt_check_body_and_prefix(env, ctx, fmt);
        if (rc != 0) {
            return fail(env, rc, fn);
        }
        fmt->kind = NUM_FMT_KIND_X;
        rc = grp_append(env, ctx, e);
        break;
    case FMT_V:
        if (kind_x || after_dec || after_v) {
            return fail(env, XDEC_ERR_FMT, fn);
        }
        // The open group must be closed before the pending chain moves, or the digits just before
        // V would miss the integer chain. In 99V9 the group 99 moves there and the last 9 opens a
        // new group.
        close_cur(ctx);
        fmt->kind = NUM_FMT_KIND_V;
        pend_to_int(ctx, fmt);
        break;
    case FMT_COMMA:
    case FMT_G: {
        // grp_kind 1 stands for the literal comma and 2 for G, and a model may not mix them. The
        // test below also refuses a separator with no digit before it, such as ,999.
        bool other = (e == FMT_COMMA) ? fmt->grp_kind == 2 : fmt->grp_kind == 1;
        if (kind_x || other || after_dec || after_v ||
            (ctx->cur_grp == nullptr && fmt->grp_kind == 0)) {
            return fail(env, XDEC_ERR_FMT, fn);
        }
        if (e == FMT_COMMA) {
            fmt->grp_kind = 1;
            fmt->grp_char = ',';
        } else {
            // G leaves grp_char as set up, so the NLS character applies, whereas a literal comma
            // overrides it.
            fmt->grp_kind = 2;
        }
        fmt->kind = NUM_FMT_KIND_COMMON;
        // The digits are closed first, then the separator gets a group of its own that is closed
        // at once, so the next digits begin a fresh group.
        close_cur(ctx);
        rc = grp_append(env, ctx, e);
        if (rc == 0) {
            close_cur(ctx);
        }
        break;
    }
    case FMT_PERIOD:
    case FMT_D: {
        // The literal and the NLS styles may not mix across the two marks either: 9G999.99 and
        // 9,999D99 are refused.
        bool other = (e == FMT_PERIOD) ? fmt->grp_kind == 2 : fmt->grp_kind == 1;
        if (kind_x || other || after_dec || after_v) {
            return fail(env, XDEC_ERR_FMT, fn);
        }
        if (e == FMT_PERIOD) {
            fmt->dec_kind = 1;
            fmt->dec_char = '.';
        } else {
            fmt->dec_kind = 2;
        }
        fmt->kind = NUM_FMT_KIND_COMMON;
        // With no open group this does nothing, so .99 is accepted and has an empty integer chain.
        close_cur(ctx);
        pend_to_int(ctx, fmt);
        break;
    }
    default:
        return fail(env, XDEC_ERR_FMT, fn);
    }
    if (rc != 0) {
        return fail(env, rc, fn);
    }
    return 0;
}

// Gives the group left open at the end of the body its place in the model. It runs once the body
// is over, either at the first trailing element or at the last element of the text.
extern "C" int
num_to_char_fmt_after_body_parse(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    switch (fmt->kind) {
    case NUM_FMT_KIND_COMMON:
        // After a decimal point the open group is the fraction, and it is null for a model such as
        // 99. that ends there. Without a point it is the last integer group.
        if (fmt->dec_kind != 0) {
            fmt->dec_grp = ctx->cur_grp;
        } else {
            close_cur(ctx);
            pend_to_int(ctx, fmt);
        }
        break;
    case NUM_FMT_KIND_V:
        fmt->dec_grp = ctx->cur_grp;
        break;
    case NUM_FMT_KIND_X:
        fmt->x_grp = ctx->cur_grp;
        if (!is_last_elem(ctx)) {
            ctx->cur_grp = nullptr;
            return fail(env, XDEC_ERR_FMT, "num_to_char_fmt_after_body_parse");
        }
        // State 5 has no case in the state machine, so an element after a finished X model would
        // be refused.
        ctx->state = 5;
        break;
    // Digits alone never set a kind, so a model such as 999 becomes a common one here.
    case NUM_FMT_KIND_NONE:
        fmt->kind = NUM_FMT_KIND_COMMON;
        close_cur(ctx);
        pend_to_int(ctx, fmt);
        break;
    default:
        break;
    }
    // The group now hangs in the model; a pointer left in the context would let later elements be
    // appended to it.
    ctx->cur_grp = nullptr;
    return 0;
}

extern "C" int
num_to_char_fmt_postfix_parse(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    uint32_t e = (uint32_t)ctx->elem_flag;
    if (num_to_char_postfix_fmt_prefix_restrict_check(e, fmt->prefix_flags) != 0 ||
        num_to_char_postfix_fmt_postfix_restrict_check(e, fmt->postfix_flags) != 0 ||
        num_to_char_postfix_fmt_body_restrict_check(fmt) != 0) {
        return fail(env, XDEC_ERR_FMT, "num_to_char_fmt_postfix_parse");
    }
    // A trailing $ or B is kept with the prefix flags, so later prefix checks find it wherever it
    // stood in the model.
    if (e == FMT_DOLLAR || e == FMT_B) {
        fmt->prefix_flags |= e;
    } else {
        fmt->postfix_flags |= e;
    }
    return 0;
}

// One step of the state machine: 1 and 2 are before the body, 3 is inside it, 4 is after it, and 5
// follows a finished X model. States never go back, so a digit after a trailing element is
// refused.
extern "C" int
num_to_char_fmt_str_parse_low(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    static const char* const fn = "num_to_char_fmt_str_parse_low";
    uint32_t pos = (uint32_t)ctx->elem_pos;
    uint32_t e = (uint32_t)ctx->elem_flag;
    int rc = 0;
    bool body_step = false;
    switch (ctx->state) {
    case 1:
    case 2:
        // Elements allowed at both ends, such as $, B, C, L and S, count as prefixes as long as no
        // body element has been seen.
        if (pos & FMT_POS_PREFIX) {
            ctx->state = 2;
            rc = num_to_char_fmt_prefix_parse(env, ctx, fmt);
        } else if (pos & FMT_POS_BODY) {
            ctx->state = 3;
            rc = num_to_char_fmt_body_parse(env, ctx, fmt);
            body_step = true;
        } else {
            rc = XDEC_ERR_FMT;
        }
        break;
    case 3:
        if ((pos & FMT_POS_POSTFIX) == 0) {
            // Elements that can only be prefixes, such as FM or RN, are refused once the body has
            // begun.
            if (pos == FMT_POS_PREFIX) {
                rc = XDEC_ERR_FMT;
            } else {
                rc = num_to_char_fmt_body_parse(env, ctx, fmt);
                body_step = true;
            }
        } else if ((e == FMT_DOLLAR || e == FMT_B) && !is_last_elem(ctx)) {
            // A $ or B between digits, as in 99$99, is recorded as a prefix flag without ending
            // the body. As the last element it takes the postfix path below.
            rc = num_to_char_prefix_fmt_restrict_check(e, fmt->prefix_flags);
            if (rc == 0) {
                fmt->prefix_flags |= e;
            }
        } else {
            // The body is finished first, because that stores the open group and settles the kind
            // that the postfix check reads.
            rc = num_to_char_fmt_after_body_parse(env, ctx, fmt);
            if (rc == 0) {
                ctx->state = 4;
                rc = num_to_char_fmt_postfix_parse(env, ctx, fmt);
            }
        }
        break;
    case 4:
        rc = (pos & FMT_POS_POSTFIX) ? num_to_char_fmt_postfix_parse(env, ctx, fmt) : XDEC_ERR_FMT;
        break;
    default:
        rc = XDEC_ERR_FMT;
        break;
    }
    // A model ending in a body element never meets a postfix step, so its last group has to be
    // stored here or it would be lost.
    if (rc == 0 && body_step && is_last_elem(ctx)) {
        rc = num_to_char_fmt_after_body_parse(env, ctx, fmt);
    }
    if (rc != 0) {
        return fail(env, rc, fn);
    }
    return 0;
}

extern "C" int
num_to_char_fmt_str_parse(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    static const char* const fn = "num_to_char_fmt_str_parse";
    if (ctx->fmt_len < 0 || ctx->fmt_len > NUM_FMT_MAX_ELEMS) {
        return fail(env, XDEC_ERR_FMT, fn);
    }
    // Starts as true so that an empty text passes the loop without an error.
    bool last_ok = true;
    ctx->token_len = 0;
    ctx->token[0] = 0;
    while (ctx->pos < ctx->fmt_len) {
        ctx->token[ctx->token_len++] = ctx->fmt_text[ctx->pos++];
        ctx->token[ctx->token_len] = 0;
        uint32_t flag = 0;
        uint32_t pos = 0;
        // The token is looked up after each byte and the shortest match wins: T and TM find
        // nothing, then TM9 matches.
        if (fun_get_fmt_element_flag(ctx->token, &flag, &pos) == 0) {
            ctx->elem_flag = (int32_t)flag;
            ctx->elem_pos = (int32_t)pos;
            int rc = num_to_char_fmt_str_parse_low(env, ctx, fmt);
            if (rc != 0) {
                return fail(env, rc, fn);
            }
            // Recording after the step lets the X check above see the previous element as the last
            // entry.
            if (ctx->elem_count < NUM_FMT_MAX_ELEMS) {
                ctx->elems[ctx->elem_count++] = (int32_t)flag;
            }
            ctx->token_len = 0;
            ctx->token[0] = 0;
            last_ok = true;
        } else {
            // No name is longer than four letters, so four unmatched bytes can never become an
            // element; stopping here also bounds the token buffer.
            if (ctx->token_len >= 4) {
                return fail(env, XDEC_ERR_FMT, fn);
            }
            last_ok = false;
        }
    }
    // Text that ends inside a token, such as 99E, is refused rather than ignored.
    if (!last_ok) {
        return fail(env, XDEC_ERR_FMT, fn);
    }
    return 0;
}

extern "C" int
num_fmt_setup(xqenv* env, const char* fmt_text, uint32_t fmt_len, mem_heap* heap,
              const char* nls_chars, num_to_char_fmt** out_fmt, num_to_char_fmt_ctx** out_ctx)
{
    // The length is checked before the copy into the fixed buffer of the context; a null text is
    // accepted only with length 0.
    if (fmt_len > NUM_FMT_MAX_ELEMS || (fmt_len > 0 && fmt_text == nullptr)) {
        return XDEC_ERR_FMT;
    }
    num_to_char_fmt_ctx* ctx = num_to_char_fmt_ctx_create(env, heap);
    // A failed context leaves fmt null as well, so the single test below covers both allocations.
    num_to_char_fmt* fmt = ctx != nullptr ? num_to_char_fmt_create(env, heap) : nullptr;
    if (fmt == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    if (fmt_len > 0) {
        memcpy(ctx->fmt_text, fmt_text, fmt_len);
    }
    ctx->fmt_len = (int32_t)fmt_len;
    // The first NLS character is the decimal mark and the second the group mark. They replace the
    // defaults, but a literal . or , in the model sets its own character back during parsing.
    if (nls_chars != nullptr && nls_chars[0] != 0) {
        fmt->dec_char = nls_chars[0];
        fmt->grp_char = nls_chars[1];
    }
    *out_fmt = fmt;
    *out_ctx = ctx;
    return 0;
}

extern "C" int
num_fmt_parse_checked(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt)
{
    int rc = num_to_char_fmt_str_parse(env, ctx, fmt);
    if (rc != 0) {
        return rc;
    }
    // Prefixes alone, such as FM, parse without an error yet never choose a kind, so success of
    // the parser is not enough and the kind is checked too.
    if (fmt->kind < NUM_FMT_KIND_COMMON || fmt->kind > NUM_FMT_KIND_RN_LOWER) {
        return XDEC_ERR_FMT;
    }
    return 0;
}

extern "C" int
xdec_to_char_fmt_parse(xqenv* env, const char* fmt_text, uint32_t fmt_len,
                       num_to_char_fmt** out_fmt, num_to_char_fmt_ctx** out_ctx, mem_heap* heap,
                       const char* nls_chars)
{
    static const char* const fn = "xdec_to_char_fmt_parse";
    int rc = num_fmt_setup(env, fmt_text, fmt_len, heap, nls_chars, out_fmt, out_ctx);
    if (rc == 0) {
        // Both outputs are already set at this point, so a parse error leaves them pointing at a
        // partly filled model on the heap; callers must go by the return code.
        rc = num_fmt_parse_checked(env, *out_ctx, *out_fmt);
    }
    if (rc != 0) {
        return fail(env, rc, fn);
    }
    return 0;
}
