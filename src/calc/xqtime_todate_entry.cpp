/* The to_date engine: entries over a model text or a parsed model, the fixed
 * readers of the fast model shapes, the general element loop, and the encoding
 * of the result by target type. */
#include <string.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xqtime_priv.h"
#include "xqtime_todate_priv.h"

using namespace xqtd;

namespace {

// Turns text into year, month, day, hour, minute, second and fraction by a parsed model, then
// encodes these as a value of the target type. The outer entries parse the model text into a pool
// on their own stack; the encoders below them work from a parsed model and meet in
// char_to_date_simple_low, which chooses between the direct reader, the fixed readers and the
// general element loop. The steps of one read share a position in the text and the parse info,
// whose current element tells the next step where it is in the model. A negative code is an error,
// and the caller's fields are written after the reading has succeeded.
constexpr int kErrHour12 = -6168;
constexpr int kPoolFirst = 8096;

// Peeks at the element to be read next without moving to it. A null current element means that
// none has been read yet, so the model's first element is the answer.
const dfm_node*
next_node(const reader* r)
{
    return r->pi->cur != nullptr ? r->pi->cur->next : r->pi->model->first;
}

/* Each field reader moves to its element first. */
const dfm_node*
advance(reader* r)
{
    const dfm_node* n = next_node(r);
    // The current element has to be set before the digits are read, since the separator check that
    // follows gets the parse info and not the element.
    r->pi->cur = n;
    return n;
}

// Checks what stands between the element just read and the next one. Call it after the element's
// digits, with the position just behind them.
int
mid(reader* r)
{
    return xqtime_char_to_date_check_split_mid(r->env, r->info, r->pi, r->text, r->len, r->pos,
                                               nullptr);
}

// Fills the three date slots from the defaults, for shapes whose model holds a time alone. The
// time slots are not touched and keep the zeros set in char_to_date_fast.
int
default_date(reader* r, int32_t* f)
{
    dfm_date_fields def;
    int rc = xqtime_dfm_default(r->env, &def, r->info);
    if (rc != 0) {
        return rc;
    }
    f[0] = def.year;
    f[1] = (int32_t)def.month;
    f[2] = (int32_t)def.day;
    return 0;
}

/* Hour, minute and second into the slots in the model's order, each only while
 * input remains. */
int
fast_time3(reader* r, int32_t* const slots[3])
{
    for (int i = 0; i < 3; i++) {
        // Text that ends early is accepted unless the elements still unread demand input. The
        // slots not reached keep their zeros, so a read that ends after hour 12 and minute 30
        // leaves the second at 0.
        if (*r->pos >= r->len) {
            return dfm_date_str_not_enough_for_digit(r);
        }
        // The error code and the hour's range check follow from the element's code, not from the
        // loop index, because one shape starts with the hour and another with the second. The
        // caller's slots must be in the same order as the model's elements.
        uint16_t c = next_node(r)->code;
        int rc;
        if (c == DFM_HH || c == DFM_HH12 || c == DFM_HH24) {
            rc = dfm_date_fast_get_hour(r, slots[i]);
        } else {
            rc = dfm_date_fast_get_digit(r, 2, c == DFM_MI ? XQTIME_ERR_MINUTE : XQTIME_ERR_SECOND,
                                         slots[i]);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// The target types that carry a zone. Other types never get a zone stored from the text or from
// the settings.
bool
zone_type(int32_t t)
{
    return t == XQ_TYPE_TIME_TZ || t == XQ_TYPE_DATETIME_TZ || t == XQ_TYPE_DATETIME2_TZ;
}

/* A per-call pool whose first block is on the caller's stack. */
struct call_pool {
    // The heap gets this area as its first block, so a small model needs no further block. The
    // area must outlive the heap, which holds because the destructor frees the heap before the
    // object's storage goes away.
    alignas(16) char area[kPoolFirst];
    mem_heap* heap;
    xqenv* env;
    explicit call_pool(xqenv* e) : env(e)
    {
        // Creation can fail, and a constructor has no return code, so each entry tests heap for
        // null before it parses a model.
        heap = mem_heap_create_low2(e, nullptr, nullptr, sizeof area, area, __FILE__, __LINE__, 0,
                                    MEM_HEAP_FLAG_DEFAULT);
    }
    ~call_pool()
    {
        if (heap != nullptr) {
            mem_heap_free(env, heap);
        }
    }
    // A copy would hold a heap whose first block lies inside the other object, and both
    // destructors would free the same heap.
    call_pool(const call_pool&) = delete;
    call_pool& operator=(const call_pool&) = delete;
};

// Puts a negative code on the error stack under the entry's name and hands the code back
// unchanged, so an entry can end with one return for success and failure.
int
pushed(xqenv* env, int rc, const char* name)
{
    if (rc < 0) {
        xqerr_stk_push(env, rc, name, XQ_SRC_TAG);
    }
    return rc;
}

}  // namespace

extern "C" {

// Counts the digits ahead without consuming them, and stops at max. A caller that passes its width
// plus one can tell "too many" from "just enough": with width 2 and max 3, "1234" gives 3.
int32_t
xqtime_char_to_date_get_digit_cnt(const char* text, uint32_t len, uint32_t pos, int32_t max)
{
    int32_t n = 0;
    while (pos < len && n < max && digit(text[pos])) {
        pos++;
        n++;
    }
    return n;
}

// Reads at most max digits and returns the position behind them; with no digit there, value and
// count are 0 and the position is unchanged. The caller must keep max at 9 or less, since
// 999999999 still fits 32 bits and ten digits may not.
uint32_t
xqtime_char_to_date_get_int_low(const char* text, uint32_t len, uint32_t pos, int32_t max,
                                int32_t* value, int32_t* count)
{
    int32_t v = 0, cnt = 0;
    while (pos < len && cnt < max && digit(text[pos])) {
        v = v * 10 + (text[pos] - '0');
        cnt++;
        pos++;
    }
    *value = v;
    *count = cnt;
    return pos;
}

// The number reader under both the fast and the general path. The position moves only on success,
// so after an error it still points to the start of the number, while value and count have been
// reset to zero.
int
xqtime_char_to_date_get_int(const char* text, uint32_t len, uint32_t* pos, int32_t max,
                            int32_t exact, int32_t end_sep, int32_t empty_ok, int32_t err,
                            int32_t* value, int32_t* count)
{
    *value = 0;
    if (count != nullptr) {
        *count = 0;
    }
    // Text already at its end is reported as too short even if empty_ok is set; that flag covers a
    // missing number with other text behind it.
    if (*pos >= len) {
        return DFM_ERR_NOT_LONG;
    }
    // Nine digits are the most that 32 bits surely hold. With exact set, the count is compared
    // with this capped maximum.
    if (max > 9) {
        max = 9;
    }
    int32_t v = 0, cnt = 0;
    uint32_t p = xqtime_char_to_date_get_int_low(text, len, *pos, max, &v, &cnt);
    // With end_sep the number must end at a separator, at the end of the text or at a further
    // digit. "12x" fails, while "20240115" read with width 4 stops before "0115" and passes, which
    // lets elements stand side by side.
    if (p < len && !digit(text[p]) && end_sep && !sep_char(text[p])) {
        if (!exact && empty_ok && cnt == 0) {
            return 100;
        }
        return DFM_ERR_ITEM_LEN;
    }
    // Under exact a short number is an error: width 2 with "7-" counts one digit and fails, while
    // "07-" passes.
    if (exact && cnt != max) {
        return DFM_ERR_ITEM_LEN;
    }
    // No digit at all gives the caller's own code, so the message names the field that is missing.
    if (!exact && cnt == 0 && !empty_ok) {
        return err;
    }
    *pos = p;
    *value = v;
    if (count != nullptr) {
        *count = cnt;
    }
    return 0;
}

/* ---- Field readers of the fast shapes ---- */

int
dfm_date_str_not_enough_for_digit(const reader* r)
{
    if (r->mode() != CALC_MODE_ORACLE) {
        return 0;
    }
    // Starts at the first element not yet read. In Oracle mode one such element under the FX rule
    // is enough to make the text too short; without one, the missing rest is accepted.
    for (const dfm_node* n = next_node(r); n != nullptr; n = n->next) {
        if (n->fx_in_force) {
            return DFM_ERR_NOT_LONG;
        }
    }
    return 0;
}

// Reads the digits of an element that is already current. Under FX the width is exact; otherwise
// fewer digits can do, subject to the Oracle rules below.
int
dfm_date_fast_get_digit_low(reader* r, const dfm_node* n, int32_t width, int err, int32_t* v)
{
    int32_t cnt = 0;
    int rc = xqtime_char_to_date_get_int(r->text, r->len, r->pos, width, n->fx_in_force ? 1 : 0, 1,
                                         0, err, v, &cnt);
    if (rc != 0) {
        return rc;
    }
    // A short number gets here only without FX. It can still be refused, either because the
    // separator record asks for the full width or because the text ended where more was due.
    if (cnt < width) {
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
dfm_date_fast_get_digit(reader* r, int32_t width, int err, int32_t* v)
{
    const dfm_node* n = advance(r);
    int rc = dfm_date_fast_get_digit_low(r, n, width, err, v);
    // The separator check runs only after a good number, so an error in the digits is the one
    // reported.
    return rc != 0 ? rc : mid(r);
}

int
dfm_date_fast_get_hour(reader* r, int32_t* v)
{
    // Moves to the element first, because its code decides both the range and the error code.
    const dfm_node* n = advance(r);
    bool h24 = n->code == DFM_HH24;
    int rc = dfm_date_fast_get_digit_low(r, n, 2, h24 ? XQTIME_ERR_HOUR : kErrHour12, v);
    if (rc != 0) {
        return rc;
    }
    if (h24 && *v >= 24) {
        return XQTIME_ERR_HOUR;
    }
    // A 12-hour value above 12 is refused, and zero is refused only when the strict flag is 1. The
    // value is stored as read, so 12 stays 12.
    if (!h24 && (*v > 12 || (*v == 0 && r->info->strict_flag == 1))) {
        return kErrHour12;
    }
    return mid(r);
}

int
dfm_date_fast_get_mm_no(reader* r, int32_t* v)
{
    // The month goes through its own low-level reader, so a change to the two-digit reader does
    // not change how months are read here.
    const dfm_node* n = advance(r);
    int rc = xqtime_dfm_get_mm_no_low(r, n, 1, v);
    return rc != 0 ? rc : mid(r);
}

int
dfm_date_fast_yyyy_get_year(reader* r, int32_t* year)
{
    const dfm_node* n = advance(r);
    // The sign is consumed before the width is worked out, because the width is looked up from the
    // current position and must start at the first digit.
    bool neg = false;
    if (n->code == DFM_SYYYY) {
        int rc = dfm_date_syyyy_check_sign(r, n, &neg);
        if (rc != 0) {
            return rc;
        }
    }
    // A local copy goes in by address, so the width look-up can put another code in its place. The
    // conversion below must use this copy and not the element's code.
    uint16_t code = n->code;
    int32_t width =
        dfm_get_yyyy_max_len_fast(r->env, r->info, r->pi, r->text, r->len, *r->pos, &code);
    int32_t v = 0, cnt = 0;
    int rc = xqtime_char_to_date_get_int(r->text, r->len, r->pos, width, n->fx_in_force ? 1 : 0, 1,
                                         0, XQTIME_ERR_YEAR, &v, &cnt);
    if (rc != 0) {
        return rc;
    }
    // The sign is applied before the conversion, since the year rules leave negative years out of
    // the century completion. The count covers digits alone, so "-44" is passed on as -44 with 2
    // digits.
    if (neg) {
        v = -v;
    }
    rc = dfm_date_set_year_fast(r->env, r->info, r->pi, code, &v, cnt);
    if (rc != 0) {
        return rc;
    }
    *year = v;
    return mid(r);
}

/* ---- The fixed readers; f: year, month, day, hour, minute, second, fraction ---- */

/* A time after a fast date: checked, then dropped. */
int
char_to_date_fast_07_with_alen_no_restrict(reader* r)
{
    // The model has no elements for this time, so there is no current element from here on. A
    // caller that still needs the day's element must fetch it before the call.
    r->pi->cur = nullptr;
    int rc = xqtime_char_to_date_check_split_mid_without_node(r->text, r->len, r->pos, nullptr);
    if (rc != 0 || *r->pos >= r->len) {
        return rc;
    }
    int32_t t[3] = {0, 0, 0};
    static const int errs[3] = {XQTIME_ERR_HOUR, XQTIME_ERR_MINUTE, XQTIME_ERR_SECOND};
    uint32_t gap = 0;
    for (int i = 0; i < 3 && *r->pos < r->len; i++) {
        rc = xqtime_char_to_date_get_int(r->text, r->len, r->pos, 2, 0, 1, 0, errs[i], &t[i],
                                         nullptr);
        if (rc != 0) {
            return rc;
        }
        // The hour is checked at once, before the minute is read. Minute and second wait for the
        // joint check after the loop, where parts that were not in the text count as zero.
        if (i == 0 && t[0] >= 24) {
            return XQTIME_ERR_HOUR;
        }
        rc = xqtime_char_to_date_check_split_mid_without_node(r->text, r->len, r->pos, &gap);
        if (rc != 0) {
            return rc;
        }
    }
    rc = xqtime_time_validate(t[0], t[1], t[2], 0);
    if (rc != 0) {
        return rc;
    }
    // Text can be left here only if all three parts were read, as the loop otherwise runs to the
    // end of the text. What is left must be a fraction set off from the second, hence the test of
    // the last gap.
    if (*r->pos < r->len) {
        if (gap == 0) {
            return DFM_ERR_MISMATCH;
        }
        int32_t frac = 0;
        // Up to nine digits are read to verify the form and to move the position past them; the
        // value goes no further than this block.
        rc = xqtime_char_to_date_get_int(r->text, r->len, r->pos, 9, 0, 1, 0, XQTIME_ERR_FRACTION,
                                         &frac, nullptr);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

int
char_to_date_fast_01_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_yyyy_get_year(r, &f[0]);
    if (rc == 0) {
        rc = dfm_date_fast_get_mm_no(r, &f[1]);
    }
    if (rc == 0) {
        rc = dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
    }
    /* kind 11 stops at the day; kind 1 lets a time follow unless told not to */
    const dfm_node* day = r->pi->cur;
    // The day's element is looked at only when rc is zero, which means three elements were read
    // and it is not null. For "2024-01-15 10:30" with kind 1 the time is checked, but the hour and
    // minute slots stay 0.
    if (rc == 0 && r->pi->model->fast_kind == 1 && *r->pos < r->len &&
        r->info->fast_restrict == 0 && !day->fx_in_force) {
        rc = char_to_date_fast_07_with_alen_no_restrict(r);
    }
    return rc;
}

// The text order is year, day, month, while the slots keep their fixed order, so slot 2 is filled
// before slot 1. The order of the calls must match the model, because each reader moves on by one
// element.
int
char_to_date_fast_02_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_yyyy_get_year(r, &f[0]);
    if (rc == 0) {
        rc = dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
    }
    return rc != 0 ? rc : dfm_date_fast_get_mm_no(r, &f[1]);
}

// Month, day, year. The year comes last here, so its width is looked up at the tail of the text.
int
char_to_date_fast_03_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_get_mm_no(r, &f[1]);
    if (rc == 0) {
        rc = dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
    }
    return rc != 0 ? rc : dfm_date_fast_yyyy_get_year(r, &f[0]);
}

// Month, year, day, with the year between two short numbers.
int
char_to_date_fast_04_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_get_mm_no(r, &f[1]);
    if (rc == 0) {
        rc = dfm_date_fast_yyyy_get_year(r, &f[0]);
    }
    return rc != 0 ? rc : dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
}

// Day, month, year: "15/01/2024" stores 15 in slot 2, then 1 in slot 1, then 2024 in slot 0.
int
char_to_date_fast_05_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
    if (rc == 0) {
        rc = dfm_date_fast_get_mm_no(r, &f[1]);
    }
    return rc != 0 ? rc : dfm_date_fast_yyyy_get_year(r, &f[0]);
}

// Day, year, month; a failed step leaves the later ones unread.
int
char_to_date_fast_06_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
    if (rc == 0) {
        rc = dfm_date_fast_yyyy_get_year(r, &f[0]);
    }
    return rc != 0 ? rc : dfm_date_fast_get_mm_no(r, &f[1]);
}

// The default date is set first, so a time that ends early still has a full date with it.
int
char_to_date_fast_07_with_alen(reader* r, int32_t* f)
{
    int rc = default_date(r, f);
    int32_t* const slots[3] = {&f[3], &f[4], &f[5]};
    return rc != 0 ? rc : fast_time3(r, slots);
}

int
char_to_date_fast_08_with_alen(reader* r, int32_t* f)
{
    int rc = default_date(r, f);
    // The slots run backwards because this shape starts with the second: "30:15:09" gives second
    // 30, minute 15 and hour 9.
    int32_t* const slots[3] = {&f[5], &f[4], &f[3]};
    return rc != 0 ? rc : fast_time3(r, slots);
}

/* Kinds 9, 10 and 12: date and time; 10 reads its fraction element, 9 and 12
 * read a fraction after the seconds and drop it unless the strict flag is set. */
int
char_to_date_fast_09_with_alen(reader* r, int32_t* f)
{
    int rc = dfm_date_fast_yyyy_get_year(r, &f[0]);
    if (rc == 0) {
        rc = dfm_date_fast_get_mm_no(r, &f[1]);
    }
    if (rc == 0) {
        rc = dfm_date_fast_get_digit(r, 2, XQTIME_ERR_DAY, &f[2]);
    }
    for (int i = 0; rc == 0 && i < 3; i++) {
        // A date without its time is accepted here unless an unread element is under FX; the time
        // slots then stay 0.
        if (*r->pos >= r->len) {
            return dfm_date_str_not_enough_for_digit(r);
        }
        if (i == 0) {
            rc = dfm_date_fast_get_hour(r, &f[3]);
        } else {
            rc = dfm_date_fast_get_digit(r, 2, i == 1 ? XQTIME_ERR_MINUTE : XQTIME_ERR_SECOND,
                                         &f[3 + i]);
        }
    }
    if (rc != 0 || *r->pos >= r->len) {
        return rc;
    }
    uint32_t frac = 0;
    if (r->pi->model->fast_kind == 10) {
        const dfm_node* n = advance(r);
        // When the parse info marks the fraction as skipped, no digits are read and the slot gets
        // 0, but the separator check still runs for the element.
        if (!r->pi->ff_skipped) {
            rc = dfm_date_not_fast_set_msec(r, n, &frac);
        }
        if (rc == 0) {
            rc = mid(r);
        }
        // Only this kind keeps its fraction. In the other branch the value stays in the local
        // variable, and slot 6 remains 0.
        f[6] = (int32_t)frac;
    } else if (r->info->strict_flag == 0) {
        // One separator may stand before the fraction. With the strict flag set this branch is not
        // entered, and the rest of the text is left to the tail check.
        if (sep_char(r->text[*r->pos])) {
            (*r->pos)++;
        }
        if (*r->pos < r->len) {
            rc = dfm_date_not_fast_set_msec(r, nullptr, &frac);
        }
    }
    return rc;
}

int
char_to_date_fast(xqenv* env, const char* in, uint32_t len, const xqtime_info* info,
                  xqtime_parse_info* pi, int32_t* out)
{
    // Fields are gathered in a local array, so the caller's array stays as it was when a late step
    // fails. The zeros also serve as the values of parts that the text leaves out.
    int32_t f[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t pos = 0;
    // The reader holds the address of pos, so the prefix check, the field readers and the tail
    // check all move the same position.
    reader r{env, info, pi, in, len, &pos};
    int rc = xqtime_char_to_date_fast_check_split_prefix(env, info, pi, in, len, &pos);
    if (rc != 0) {
        return rc;
    }
    switch (pi->model->fast_kind) {
    case 1:
    case 11:
        rc = char_to_date_fast_01_with_alen(&r, f);
        break;
    case 2:
        rc = char_to_date_fast_02_with_alen(&r, f);
        break;
    case 3:
        rc = char_to_date_fast_03_with_alen(&r, f);
        break;
    case 4:
        rc = char_to_date_fast_04_with_alen(&r, f);
        break;
    case 5:
        rc = char_to_date_fast_05_with_alen(&r, f);
        break;
    case 6:
        rc = char_to_date_fast_06_with_alen(&r, f);
        break;
    case 7:
        rc = char_to_date_fast_07_with_alen(&r, f);
        break;
    case 8:
        rc = char_to_date_fast_08_with_alen(&r, f);
        break;
    default:
        rc = char_to_date_fast_09_with_alen(&r, f);
        break;
    }
    if (rc == 0) {
        // The tail check comes last because it judges what the field readers left over.
        rc = xqtime_char_to_date_fast_check_split_tail(pi, in, len, &pos);
    }
    if (rc != 0) {
        return rc;
    }
    memcpy(out, f, sizeof f);
    return 0;
}

int
char_to_date_adjust_msec_by_comp_mode(xqenv* env, const xqtime_info* info, int32_t* f)
{
    if (info->comp_mode != CALC_MODE_MYSQL && info->comp_mode != CALC_MODE_PG) {
        return 0;
    }
    int32_t ns = xqtime_trunc_msec(f[6], 6);
    // The fraction is in nanoseconds and is brought to six places. If that yields 1000000000, a
    // full second, the fraction becomes 0 and one second is added; the fields go in by address, so
    // the carry can run on through minute, hour and date.
    if (ns < 1000000000) {
        f[6] = ns;
        return 0;
    }
    f[6] = 0;
    return xqtime_add_by_fmt_inl(env, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                                 XQTIME_UNIT_SECOND, 1);
}

int
dfm_date_get_with_alen(xqenv* env, const xqtime_info* info, xqtime_parse_info* pi, const char* in,
                       uint32_t len, dfm_date_fields* f)
{
    const dfm* m = pi->model;
    uint32_t pos = 0;
    // The prefix is checked before the first element and may move the position, so the loop starts
    // behind it.
    int rc = dfm_date_check_split(env, info, pi, &m->prefix, m->prefix_fx ? 1 : 0, in, len,
                                  m->first, &pos, nullptr);
    if (rc != 0) {
        return rc;
    }
    const dfm_node* n = m->first;
    for (; n != nullptr && pos < len; n = n->next) {
        // dfm_date_set gets the parse info but no element, so the current one must be set before
        // each call.
        xqtime_parse_info_set_dfm_node(pi, n);
        rc = dfm_date_set(env, info, pi, in, len, &pos, f);
        if (rc != 0) {
            return rc;
        }
    }
    // The loop ends for one of two reasons. With the model used up, the remaining text must pass
    // as a tail; with the text used up first, the remaining elements must be ones that may be
    // missing. If both end together, the tail check runs on no text.
    if (n == nullptr) {
        rc = xqtime_char_to_date_not_fast_check_split_tail(info, m, in, len, &pos);
    } else {
        rc = dfm_date_check_remain_node(n, info);
    }
    if (rc != 0) {
        return rc;
    }
    // Values that depend on several elements are settled here, after the last one has been read,
    // as the elements can come in different orders.
    return dfm_date_adjust_and_check(env, m, f, info);
}

int
char_to_date_not_fast(xqenv* env, const char* in, uint32_t len, const xqtime_info* info,
                      xqtime_parse_info* pi, int32_t* out, int16_t* tz)
{
    dfm_date_fields f;
    // Defaults go in first and the elements overwrite them, so a field that the model does not
    // mention keeps its default.
    int rc = xqtime_dfm_default(env, &f, info);
    if (rc != 0) {
        return rc;
    }
    rc = dfm_date_get_with_alen(env, info, pi, in, len, &f);
    if (rc != 0) {
        return rc;
    }
    // The zone is worked out from the finished fields, and only for types that can store it;
    // otherwise the caller's zone value is left alone.
    if (zone_type(info->dtype)) {
        rc = dfm_date_set_tz(info, tz, &f);
        if (rc != 0) {
            return rc;
        }
    }
    out[0] = f.year;
    out[1] = (int32_t)f.month;
    out[2] = (int32_t)f.day;
    out[3] = (int32_t)f.hour;
    out[4] = (int32_t)f.minute;
    out[5] = (int32_t)f.second;
    out[6] = (int32_t)f.fraction;
    return 0;
}

// The common core of the encoders. On input tz holds the zone known so far or the no-zone mark; it
// may be null if the caller wants no zone.
int
char_to_date_simple_low(xqenv* env, const char* in, uint32_t len, const dfm* model,
                        const xqtime_info* info, int32_t fields[7], int16_t* tz)
{
    xqtime_parse_info pi;
    xqtime_parse_info_init(&pi, model);
    int32_t f[7];
    int16_t z = tz != nullptr ? *tz : (int16_t)XQTIME_NO_ZONE;
    int rc;
    // The direct reader writes the caller's fields itself: a copy through a local
    // would read them back wider than they were stored.
    if (model->fast_kind > 0 && xqtime_todate_direct(env, in, len, info, &pi, fields)) {
        // The session's zone is a fallback: it applies only if the caller came without a zone and
        // the type needs one. The fixed readers below follow the same rule.
        if (tz != nullptr && z == XQTIME_NO_ZONE && zone_type(info->dtype)) {
            *tz = info->tz;
        }
        return 0;
    }
    if (model->fast_kind > 0) {
        // The direct reader was given this parse info and may have used it before it gave up, so
        // the fixed readers start from a fresh one.
        xqtime_parse_info_init(&pi, model);
        rc = char_to_date_fast(env, in, len, info, &pi, f);
        if (rc == 0 && tz != nullptr && z == XQTIME_NO_ZONE && zone_type(info->dtype)) {
            z = info->tz;
        }
    } else {
        rc = char_to_date_not_fast(env, in, len, info, &pi, f, &z);
        if (rc == 0) {
            // Only the general path rounds its fraction here, and only after the zone has been
            // taken from the fields.
            rc = char_to_date_adjust_msec_by_comp_mode(env, info, f);
        }
    }
    if (rc > 0) {
        rc = 0;
    }
    if (rc != 0) {
        return rc;
    }
    memcpy(fields, f, sizeof f);
    if (tz != nullptr) {
        *tz = z;
    }
    return 0;
}

int
char_to_date_simple_with_alen(xqenv* env, const char* in, uint32_t len, const dfm* model,
                              const xqtime_info* info, xqtime* out)
{
    int32_t f[7];
    int16_t tz = XQTIME_NO_ZONE;
    int rc = char_to_date_simple_low(env, in, len, model, info, f, &tz);
    if (rc != 0) {
        return rc;
    }
    int32_t mode = info->comp_mode;
    xqtime v;
    switch (info->dtype) {
    case XQ_TYPE_DATE:
        // The day is passed by address and may be changed to suit the mode before it is encoded. A
        // plain time has no such step, since its date fields are not encoded.
        xqtime_glgl_adjust_day(mode, f[0], f[1], &f[2]);
        rc = xqtime_encode_date(mode, &v, f[0], f[1], f[2]);
        break;
    case XQ_TYPE_TIME:
        rc = xqtime_encode_time(&v, f[3], f[4], f[5], f[6], XQTIME_NO_ZONE);
        break;
    case XQ_TYPE_DATETIME:
    case XQ_TYPE_DATETIME2:
        xqtime_glgl_adjust_day(mode, f[0], f[1], &f[2]);
        if (info->op_inv == 2 && info->op_inv_arg == 1) {
            f[6] = 0;
        }
        rc = xqtime_encode_by_comp_mode(mode, &v, f[0], f[1], f[2], f[3], f[4], f[5], f[6],
                                        XQTIME_NO_ZONE);
        break;
    // The types with a zone are not encoded here but in char_to_datetime_tz_simple_with_alen. For
    // a type not listed, out is left untouched.
    default:
        return 0;
    }
    if (rc == 0) {
        *out = v;
    }
    return rc;
}

int
char_to_datetime_tz_simple_with_alen(xqenv* env, const char* in, uint32_t len, const dfm* model,
                                     const xqtime_info* info, xqtime* out)
{
    int32_t f[7];
    // The zone starts as the one from the settings, and a zone found by the general path can
    // replace it.
    int16_t tz = info->tz;
    int rc = char_to_date_simple_low(env, in, len, model, info, f, &tz);
    if (rc != 0) {
        return rc;
    }
    int32_t mode = info->comp_mode;
    xqtime v;
    if (info->dtype == XQ_TYPE_TIME_TZ) {
        rc = xqtime_encode_time(&v, f[3], f[4], f[5], f[6], tz);
    } else {
        xqtime_glgl_adjust_day(mode, f[0], f[1], &f[2]);
        rc = xqtime_encode_by_comp_mode(mode, &v, f[0], f[1], f[2], f[3], f[4], f[5], f[6], tz);
    }
    if (rc == 0) {
        // This step needs the encoded value with its zone, so it cannot run on the separate
        // fields.
        rc = xqtime_adjust_tz_for_pg(env, info, &v);
    }
    if (rc == 0) {
        xqtime_assign(out, &v);
    }
    return rc;
}

int
xqtime_ltz_from_char_with_fmt(xqenv* env, const char* in, uint32_t len, const dfm* model,
                              const xqtime_info* info, xqtime* out, uint32_t prec_word)
{
    // The flag bit is taken out so that the later calls see the precision alone.
    prec_word &= ~XQTIME_PREC_LTZ;
    xqtime v;
    int rc = char_to_datetime_tz_simple_with_alen(env, in, len, model, info, &v);
    if (rc != 0) {
        return rc;
    }
    int32_t z = xqt_zone(&v);
    if (info->tz != XQTIME_NO_ZONE && z != XQTIME_NO_ZONE) {
        // Moves the clock time by the difference of the zones in minutes. With 480 in the settings
        // and 60 in the value the shift is 420, so 10:00 becomes 17:00. If either zone is unset,
        // nothing is moved.
        rc = xqtime_add_by_fmt(env, &v, XQTIME_UNIT_MINUTE, (int64_t)info->tz - z, &v);
        if (rc != 0) {
            return rc;
        }
    }
    // Rounding follows the shift, and it is skipped at nine places, the full precision of the
    // fraction.
    if ((prec_word & XQTIME_PREC_MASK) != 9) {
        rc = xqtime_round_by_dtype_prec(env, &v, XQ_TYPE_DATETIME_TZ, prec_word, &v);
        if (rc != 0) {
            return rc;
        }
    }
    xqtime_assign(out, &v);
    return 0;
}

int
char_to_date(xqenv* env, const char* in, uint32_t in_len, const char* fmt, int32_t dtype,
             xqtime* out)
{
    xqtime_info info;
    xqtime_info_set(env, &info, dtype);
    // The model lives in this pool and is gone when the entry returns, so the result must not
    // refer to it.
    call_pool pool(env);
    if (pool.heap == nullptr) {
        return pushed(env, MEM_ERR_OUT_OF_MEMORY, "char_to_date");
    }
    dfm* model = nullptr;
    int rc = parse_date_fmt(env, fmt, pool.heap, dtype, 9, DFM_MODEL_SQL, &model);
    if (rc == 0) {
        rc = char_to_date_simple_with_alen(env, in, in_len, model, &info, out);
    }
    return pushed(env, rc, "char_to_date");
}

// Differs from char_to_date in that the caller supplies the type information, the language and the
// lengths, so neither text is measured here.
int
char_to_date_with_alen(xqenv* env, uint32_t lang, uint32_t charset, const char* in, uint32_t in_len,
                       const char* fmt, uint32_t fmt_len, const xqtime_info* info, char radix,
                       xqtime* out, uint32_t kinds)
{
    call_pool pool(env);
    if (pool.heap == nullptr) {
        return pushed(env, MEM_ERR_OUT_OF_MEMORY, "char_to_date_with_alen");
    }
    dfm* model = nullptr;
    int rc = parse_date_fmt_lang_with_len(env, fmt, fmt_len, pool.heap, lang, charset, 9, radix,
                                          kinds, &model);
    if (rc == 0) {
        rc = char_to_date_simple_with_alen(env, in, in_len, model, info, out);
    }
    return pushed(env, rc, "char_to_date_with_alen");
}

int
char_to_datetime_tz_with_alen(xqenv* env, uint32_t lang, uint32_t charset, const char* in,
                              uint32_t in_len, const char* fmt, uint32_t fmt_len,
                              const xqtime_info* info, uint32_t packed_radix, xqtime* out)
{
    call_pool pool(env);
    if (pool.heap == nullptr) {
        return pushed(env, MEM_ERR_OUT_OF_MEMORY, "char_to_datetime_tz_with_alen");
    }
    dfm* model = nullptr;
    // The low byte of packed_radix is the radix character and the next byte goes into the kinds:
    // 0x012e gives '.' and 1. Higher bits are ignored.
    uint32_t kinds = DFM_KINDS(DFM_FUN_TIMESTAMP_TZ, (packed_radix >> 8) & 0xffu);
    int rc = parse_date_fmt_lang_with_len(env, fmt, fmt_len, pool.heap, lang, charset, 9,
                                          (char)(packed_radix & 0xffu), kinds, &model);
    if (rc == 0) {
        rc = char_to_datetime_tz_simple_with_alen(env, in, in_len, model, info, out);
    }
    return pushed(env, rc, "char_to_datetime_tz_with_alen");
}

}  // extern "C"
