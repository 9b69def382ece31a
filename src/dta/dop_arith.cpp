/* Operand arithmetic in place (the loader computes interval partition numbers with
 * the subtraction and the integer division), the state-less intermediate form of a
 * value, and a value's text for messages and traces. */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "xq/dta.h"
#include "xq/dfm.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

constexpr int32_t kOverflow = -6102;
constexpr int32_t kDivZero = -6103;
constexpr int32_t kTooLong = -6108;
constexpr int32_t kUnsupported = -2004;
constexpr int32_t kInternal = -543;
// Concatenated bytes must fit the inline buffer of the left operand, while kConcatMax bounds those
// bytes together with the trailing blanks.
constexpr uint32_t kConcatInline = 48;
constexpr uint32_t kConcatMax = 32767;
// Texts shorter than kTextCut are printed whole. Longer ones show kTextHead bytes and two dots,
// which with the terminator takes 125 + 2 + 1 = 128 bytes.
constexpr uint32_t kTextCut = 129;
constexpr uint32_t kTextHead = 125;

bool
is_int32_kind(uint16_t t)
{
    return t == 5 || t == 6 || t == 7 || t == 13;
}

bool
is_dec(uint16_t t)
{
    return t == 9 || t == 24 || t == 25;
}

// Type 27 is not in this group; dop_data_sub adds it by a test of its own.
bool
is_dt_left(uint16_t t)
{
    return t == 14 || t == 15 || t == 16 || t == 26;
}

bool
is_char(uint16_t t)
{
    return t <= 2 || t == 19;
}

bool
float_mode_on(xqenv* env)
{
    return ini_get_value2(env, INI_PARA_FLOAT_MODE) != 0;
}

// Merges the states into the left operand and tells the caller whether to compute at all. A left
// state of 1 with a right state of 0 or 8 becomes 0, so the result is null and the value bytes are
// not touched.
int32_t
state_and(dop_data* l, const dop_data* r)
{
    l->state = l->state & r->state;
    return l->state;
}

int32_t
finite_or_mode(xqenv* env, double v)
{
    // Only infinity is refused, and float mode lifts even that. NaN passes through, so it can be
    // stored as a result of addition or subtraction.
    return isinf(v) && !float_mode_on(env) ? kOverflow : 0;
}

/* A floor quotient stored as INT; -6102 outside 32 bits or for NaN. */
int32_t
store_floor(double q, dop_data* out)
{
    double f = floor(q);
    // NaN needs its own test because both range comparisons are false for it. The bounds are exact
    // in a double, so 2147483647.9 is floored to 2147483647 and accepted, while 2147483648.0 is
    // refused.
    if (isnan(f) || f < (double)INT32_MIN || f > (double)INT32_MAX) {
        return kOverflow;
    }
    out->i.value = (int32_t)f;
    return 0;
}

void
log_internal(const char* func, int32_t line)
{
    elog_report_ex(4, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", func, line);
}

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- per-type steps */

int32_t
dop_data_add_int(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    int32_t v;
    // The sum goes to a local first, so 2147483647 + 1 returns -6102 with the left value intact
    // instead of wrapping. The other integer steps follow the same pattern.
    if (__builtin_add_overflow(l->i.value, r->i.value, &v)) {
        return kOverflow;
    }
    l->i.value = v;
    return 0;
}

int32_t
dop_data_add_int64(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    int64_t v;
    if (__builtin_add_overflow(l->l.value, r->l.value, &v)) {
        return kOverflow;
    }
    l->l.value = v;
    return 0;
}

// Mixed widths: the right side is widened before the addition. Neither state is read or merged, so
// the caller must have dealt with nulls beforehand.
int32_t
dop_data_add_int64_int(dop_data* l, const dop_data* r)
{
    int64_t v;
    if (__builtin_add_overflow(l->l.value, (int64_t)r->i.value, &v)) {
        return kOverflow;
    }
    l->l.value = v;
    return 0;
}

int32_t
dop_data_add_float(xqenv* env, dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    // The sum is rounded to float before the check, so a result that would still fit a double but
    // not a float is caught as an overflow.
    float v = l->f.value + r->f.value;
    int32_t rc = finite_or_mode(env, v);
    if (rc == 0) {
        l->f.value = v;
    }
    return rc;
}

int32_t
dop_data_add_double(xqenv* env, dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    double v = l->d.value + r->d.value;
    int32_t rc = finite_or_mode(env, v);
    if (rc == 0) {
        l->d.value = v;
    }
    return rc;
}

int32_t
dop_data_add_dec(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    // The library writes into a local and l is replaced after success, so a failed addition keeps
    // the old left value. The interval steps work in the same way.
    xdec x;
    int rc = xdec_add(&l->dec.value, &r->dec.value, &x);
    if (rc < 0) {
        return rc;
    }
    l->dec.value = x;
    return 0;
}

int32_t
dop_data_add_ivym(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    ivym v;
    int rc = interval_ym_add(&l->ym.value, &r->ym.value, &v);
    if (rc < 0) {
        return rc;
    }
    l->ym.value = v;
    return 0;
}

int32_t
dop_data_add_ivdt(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    ivdt v;
    int rc = interval_dt_add(&l->ds.value, &r->ds.value, &v);
    if (rc < 0) {
        return rc;
    }
    l->ds.value = v;
    return 0;
}

int32_t
dop_data_add_str(dop_data* l, const dop_data* r)
{
    // The string null test comes first and forces state 0 on the left, so a null operand yields
    // null and not the other string.
    if (nstr_is_null(&l->s) || nstr_is_null(&r->s)) {
        l->state = 0;
        return 0;
    }
    if (state_and(l, r) == 0) {
        return 0;
    }
    // Blanks at the end of the left string land in the middle of the result and must become real
    // bytes, while those of the right string stay a count. "ab" with 2 blanks plus "cd" with 3
    // gives 6 bytes and 3 blanks.
    uint32_t lb = l->s.n_blanks > 0 ? (uint32_t)l->s.n_blanks : 0;
    uint32_t rb = r->s.n_blanks > 0 ? (uint32_t)r->s.n_blanks : 0;
    uint64_t len = (uint64_t)l->s.len + lb + r->s.len;
    /* The result lives in the inline buffer. */
    if (len > kConcatInline || len + rb > kConcatMax) {
        return kTooLong;
    }
    // The result is built aside, since either source may already lie in the buffer that receives
    // it, for example when an operand is appended to itself.
    char tmp[kConcatInline];
    memcpy(tmp, nstr_get_bytes(&l->s), l->s.len);
    memset(tmp + l->s.len, ' ', lb);
    memcpy(tmp + l->s.len + lb, nstr_get_bytes(&r->s), r->s.len);
    memcpy(l->s.buf, tmp, (size_t)len);
    l->s.len = (uint32_t)len;
    l->s.data = l->s.buf;
    // Set after the lengths were used, because the left blanks have become bytes and must not be
    // counted again.
    l->s.n_blanks = (int32_t)rb;
    return 0;
}

// The left operand is the minuend and receives the result. As in the addition, an overflow leaves
// its value unchanged.
int32_t
dop_data_sub_int(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    int32_t v;
    if (__builtin_sub_overflow(l->i.value, r->i.value, &v)) {
        return kOverflow;
    }
    l->i.value = v;
    return 0;
}

int32_t
dop_data_sub_int64(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    int64_t v;
    if (__builtin_sub_overflow(l->l.value, r->l.value, &v)) {
        return kOverflow;
    }
    l->l.value = v;
    return 0;
}

int32_t
dop_data_sub_float(xqenv* env, dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    float v = l->f.value - r->f.value;
    // Two infinities of the same sign give NaN, which passes this check, while an infinite result
    // needs float mode.
    int32_t rc = finite_or_mode(env, v);
    if (rc == 0) {
        l->f.value = v;
    }
    return rc;
}

int32_t
dop_data_sub_double(xqenv* env, dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    double v = l->d.value - r->d.value;
    int32_t rc = finite_or_mode(env, v);
    if (rc == 0) {
        l->d.value = v;
    }
    return rc;
}

int32_t
dop_data_sub_dec(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    xdec x;
    int rc = xdec_sub(&l->dec.value, &r->dec.value, &x);
    if (rc < 0) {
        return rc;
    }
    l->dec.value = x;
    return 0;
}

int32_t
dop_data_sub_ivym(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    ivym v;
    int rc = interval_ym_sub(&l->ym.value, &r->ym.value, &v);
    if (rc < 0) {
        return rc;
    }
    l->ym.value = v;
    return 0;
}

int32_t
dop_data_sub_ivdt(dop_data* l, const dop_data* r)
{
    if (state_and(l, r) == 0) {
        return 0;
    }
    ivdt v;
    int rc = interval_dt_sub(&l->ds.value, &r->ds.value, &v);
    if (rc < 0) {
        return rc;
    }
    l->ds.value = v;
    return 0;
}

/* Division steps: the quotient into the INT operand out. */

int32_t
dop_data_div_int(const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    if (r->i.value == 0) {
        return kDivZero;
    }
    // The true quotient is 2147483648, one above the INT range, and the division itself would be
    // undefined in C++.
    if (l->i.value == INT32_MIN && r->i.value == -1) {
        return kOverflow;
    }
    out->i.value = l->i.value / r->i.value;
    return 0;
}

int32_t
dop_data_div_int64(const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    if (r->l.value == 0) {
        return kDivZero;
    }
    /* A quotient that leaves 32 bits is refused rather than cut. */
    if (l->l.value == INT64_MIN && r->l.value == -1) {
        return kOverflow;
    }
    int64_t q = l->l.value / r->l.value;
    // Operands may be large as long as the quotient is small: 1000000000000 / 1000 is accepted,
    // but divided by 10 it is -6102.
    if (q < INT32_MIN || q > INT32_MAX) {
        return kOverflow;
    }
    out->i.value = (int32_t)q;
    return 0;
}

int32_t
dop_data_div_float(xqenv* env, const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    // A NaN divisor is reported as a division by zero. The comparison with 0.0f also matches
    // negative zero.
    if (isnan(r->f.value) || r->f.value == 0.0f) {
        return kDivZero;
    }
    float q = l->f.value / r->f.value;
    if (finite_or_mode(env, q) < 0) {
        return kOverflow;
    }
    // An infinity let through by float mode is still refused here, since an INT cannot hold it. A
    // NaN from the left operand ends the same way.
    return store_floor(q, out);
}

int32_t
dop_data_div_double(xqenv* env, const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    if (isnan(r->d.value) || r->d.value == 0.0) {
        return kDivZero;
    }
    double q = l->d.value / r->d.value;
    if (finite_or_mode(env, q) < 0) {
        return kOverflow;
    }
    return store_floor(q, out);
}

int32_t
dop_data_div_dec(xqenv* env, const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    // A zero divisor is not tested here; whatever xdec_div returns as an error is passed on. The
    // quotient then becomes a double so that it can share the floor and range check of the
    // floating steps.
    xdec q;
    int rc = xdec_div(&l->dec.value, &r->dec.value, &q);
    if (rc < 0) {
        return rc;
    }
    int err = 0;
    double v = xdec_get_double(env, &q, &err, 0);
    if (err < 0) {
        return err;
    }
    return store_floor(v, out);
}

int32_t
dop_data_div_ivym(const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    // The library delivers the quotient as a 32-bit integer, so no further range check is needed
    // before it is stored.
    int32_t q = 0;
    int rc = interval_ym_division(&l->ym.value, &r->ym.value, &q);
    if (rc < 0) {
        return rc;
    }
    out->i.value = q;
    return 0;
}

int32_t
dop_data_div_ivdt(const dop_data* l, const dop_data* r, dop_data* out)
{
    out->state = l->state & r->state;
    if (out->state == 0) {
        return 0;
    }
    int32_t q = 0;
    int rc = interval_dt_division(&l->ds.value, &r->ds.value, &q);
    if (rc < 0) {
        return rc;
    }
    out->i.value = q;
    return 0;
}

/* ---------------------------------------------------------------- dispatch */

namespace {

/* Date-time plus or minus a number or an interval, into out. */
int32_t
dt_step(xqenv* env, const xqtime* v, uint16_t dt_type, const dop_data* r, uint16_t rt, bool add,
        xqtime* out)
{
    // Reads r by its type: 11 as a double, 20 and 21 as intervals. The date-time type matters only
    // for the type 21 interval calls. The input and output are separate, so a caller can keep its
    // operand when the step fails.
    switch (rt) {
    case 11:
        return add ? datetime_add_number(env, v, out, r->d.value)
                   : datetime_sub_number(env, v, out, r->d.value);
    case 20:
        return add ? datetime_add_interval_ym(env, v, &r->ym.value, out)
                   : datetime_sub_interval_ym(env, v, &r->ym.value, out);
    case 21:
        return add ? xqtime_add_interval_dt(env, v, &r->ds.value, out, dt_type)
                   : xqtime_sub_interval_dt(env, v, &r->ds.value, out, dt_type);
    default:
        return kUnsupported;
    }
}

}  // namespace

// Selects the step by the left type and converts nothing: both sides must already be of the same
// kind, so types 6 and 7 add up but 7 and 8 give -2004. The type check precedes the state check,
// so a null of an unfitting type is also refused.
int32_t
dop_data_add(xqenv* env, dop_data* l, const ntype* lt, const dop_data* r, const ntype* rt)
{
    uint16_t a = (uint16_t)lt->type;
    uint16_t b = (uint16_t)rt->type;
    if (is_char(a)) {
        // The right side may be a binary or large-object string as well, and its bytes are
        // appended unconverted.
        return is_char(b) || b == 17 || b == 18 || b == 12 ? dop_data_add_str(l, r) : kUnsupported;
    }
    if (is_int32_kind(a)) {
        return is_int32_kind(b) ? dop_data_add_int(l, r) : kUnsupported;
    }
    if (a == 8) {
        return b == 8 ? dop_data_add_int64(l, r) : kUnsupported;
    }
    if (is_dec(a)) {
        return is_dec(b) ? dop_data_add_dec(l, r) : kUnsupported;
    }
    if (a == 10) {
        return b == 10 ? dop_data_add_float(env, l, r) : kUnsupported;
    }
    if (a == 11) {
        return b == 11 ? dop_data_add_double(env, l, r) : kUnsupported;
    }
    if (is_dt_left(a)) {
        // Checked before state_and, so that an unsupported pair is refused without the left state
        // being changed.
        if (b != 11 && b != 20 && b != 21) {
            return kUnsupported;
        }
        if (state_and(l, r) == 0) {
            return 0;
        }
        xqtime out;
        int32_t rc = dt_step(env, &l->dt.value, a, r, b, true, &out);
        if (rc < 0) {
            return rc;
        }
        l->dt.value = out;
        return 0;
    }
    if ((a == 20 && b == 20)) {
        return dop_data_add_ivym(l, r);
    }
    if ((a == 21 && b == 21)) {
        return dop_data_add_ivdt(l, r);
    }
    // Addition also works with the interval on the left, so the operands are swapped for dt_step.
    // The states are merged into a local because l still has to supply the interval.
    if ((a == 20 || a == 21) && is_dt_left(b)) {
        int32_t st = l->state & r->state;
        if (st == 0) {
            l->state = 0;
            return 0;
        }
        /* The date-time result replaces the interval operand, which has room for a
         * 20-byte date-time node. */
        dop_data iv = *l;
        xqtime out;
        int32_t rc = dt_step(env, &r->dt.value, b, &iv, a, true, &out);
        if (rc < 0) {
            return rc;
        }
        // Written only after the step has succeeded, which leaves the interval intact on failure.
        // l now holds a date-time of type b although lt still describes an interval, so the caller
        // has to continue with the new type.
        l->dt.state = st;
        l->dt.value = out;
        return 0;
    }
    return kUnsupported;
}

// Like dop_data_add, it needs both sides to be of matching kinds. Strings are not supported, and
// an interval cannot be the left side of a date-time.
int32_t
dop_data_sub(xqenv* env, dop_data* l, const ntype* lt, const dop_data* r, const ntype* rt)
{
    uint16_t a = (uint16_t)lt->type;
    uint16_t b = (uint16_t)rt->type;
    if (is_int32_kind(a)) {
        return is_int32_kind(b) ? dop_data_sub_int(l, r) : kUnsupported;
    }
    if (a == 8) {
        return b == 8 ? dop_data_sub_int64(l, r) : kUnsupported;
    }
    if (is_dec(a)) {
        return is_dec(b) ? dop_data_sub_dec(l, r) : kUnsupported;
    }
    if (a == 10) {
        return b == 10 ? dop_data_sub_float(env, l, r) : kUnsupported;
    }
    if (a == 11) {
        return b == 11 ? dop_data_sub_double(env, l, r) : kUnsupported;
    }
    if (is_dt_left(a) || a == 27) {
        if (b != 11 && b != 20 && b != 21) {
            return kUnsupported;
        }
        if (state_and(l, r) == 0) {
            return 0;
        }
        xqtime out;
        int32_t rc = dt_step(env, &l->dt.value, a, r, b, false, &out);
        if (rc < 0) {
            return rc;
        }
        l->dt.value = out;
        return 0;
    }
    if (a == 20) {
        return b == 20 ? dop_data_sub_ivym(l, r) : kUnsupported;
    }
    if (a == 21) {
        return b == 21 ? dop_data_sub_ivdt(l, r) : kUnsupported;
    }
    if (a == 29) {
        // For this type the result is null with success, whatever the right operand is.
        l->state = 0;
        return 0;
    }
    return kUnsupported;
}

// The operands stay unchanged and out receives an INT for every supported pair, so its type does
// not follow lt. Date-times cannot be divided, while two intervals of the same kind can.
int32_t
dop_data_div(xqenv* env, const dop_data* l, const ntype* lt, const dop_data* r, const ntype* rt,
             dop_data* out)
{
    uint16_t a = (uint16_t)lt->type;
    uint16_t b = (uint16_t)rt->type;
    if (is_int32_kind(a)) {
        return is_int32_kind(b) ? dop_data_div_int(l, r, out) : kUnsupported;
    }
    if (a == 8) {
        return b == 8 ? dop_data_div_int64(l, r, out) : kUnsupported;
    }
    if (is_dec(a)) {
        return is_dec(b) ? dop_data_div_dec(env, l, r, out) : kUnsupported;
    }
    if (a == 10) {
        return b == 10 ? dop_data_div_float(env, l, r, out) : kUnsupported;
    }
    if (a == 11) {
        return b == 11 ? dop_data_div_double(env, l, r, out) : kUnsupported;
    }
    if (a == 20 && b == 20) {
        return dop_data_div_ivym(l, r, out);
    }
    if (a == 21 && b == 21) {
        return dop_data_div_ivdt(l, r, out);
    }
    if (a == 29) {
        out->state = 0;
        return 0;
    }
    return kUnsupported;
}

int32_t
float_eq(float a, float b)
{
    // Two NaN values count as equal, unlike with the plain operator, so a NaN can be matched with
    // itself. Positive and negative zero are equal too.
    return (isnan(a) && isnan(b)) || a == b ? 1 : 0;
}

int32_t
double_eq(double a, double b)
{
    return (isnan(a) && isnan(b)) || a == b ? 1 : 0;
}

int32_t
dop_lea_need_rt_cls(int16_t code)
{
    return code >= 441 && code <= 444 ? 1 : 0;
}

/* ---------------------------------------------------------------- intermediate form */

namespace {

bool
is_str_type(uint16_t t)
{
    return t <= 2 || t == 12 || t == 17 || t == 18 || t == 19;
}

void
empty_node(nstr* s)
{
    memset((void*)s, 0, sizeof *s);
    // The pointer has to refer to the buffer of this very node. Storage the node held before is
    // forgotten, not freed, so callers must pass nodes that own nothing.
    s->data = s->buf;
}

/* dst (an empty node) = src, bytes copied, blank count kept. */
int32_t
copy_str(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src)
{
    int32_t rc =
        binary_assign_const_ex_fl(env, m, dst, src->len, nstr_get_bytes(src), __FILE__, __LINE__);
    if (rc < 0) {
        return rc;
    }
    // The assignment is given only bytes and a length, so the blank count and the state are set
    // here.
    dst->n_blanks = src->n_blanks;
    dst->state = 1;
    return 0;
}

uint32_t
fixed_imd_len(uint16_t t)
{
    // Width of the bare value without its state word: a type 7 node of 8 bytes has 4 value bytes.
    // A result of 0 marks a type that is not fixed-width.
    switch (t) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 10:
    case 13:
        return 4;
    case 8:
    case 11:
        return 8;
    case 9:
    case 24:
    case 25:
        return sizeof(xdec);
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return sizeof(xqtime);
    case 20:
        return sizeof(ivym);
    case 21:
        return sizeof(ivdt);
    case 28:
        return sizeof(xqrd);
    default:
        return 0;
    }
}

/* The value words of a fixed-width node: behind the state word, 8-aligned for the
 * 8-byte values and the row id. */
size_t
value_off(uint16_t t)
{
    switch (t) {
    case 8:
    case 11:
    case 28:
        return 8;
    default:
        return 4;
    }
}

void
empty_obj(uint8_t* buf)
{
    nblob_obj* o = (nblob_obj*)(void*)buf;
    memset((void*)o, 0, sizeof *o);
    o->value.data = o->value.buf;
}

}  // namespace

// Writes the value without a usable null mark: fixed types drop the state word, and strings come
// out with state 1. A null operand must therefore be recorded by the caller. For strings and type
// 119, out must be large enough for the whole structure and own no storage.
int32_t
dop_to_imd(xqenv* env, rt_memobj* m, const dop_data* d, uint16_t type, void* out)
{
    uint8_t* buf = (uint8_t*)out;
    int32_t rc = 0;
    if (is_str_type(type)) {
        nstr* s = (nstr*)out;
        empty_node(s);
        rc = copy_str(env, m, s, &d->s);
    } else if (type == 119) {
        empty_obj(buf);
        rc = nblob_obj_assign(env, m, (nblob_obj*)out, (const nblob_obj*)(const void*)d);
    } else {
        uint32_t n = fixed_imd_len(type);
        if (n != 0) {
            // For type 7 this takes bytes 4 to 7 of the node, for type 8 bytes 8 to 15. The wrong
            // offset would pick up the state or padding.
            memcpy(buf, (const uint8_t*)d + value_off(type), n);
        }
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "dop_to_imd", XQ_SRC_TAG);
    }
    return rc < 0 ? rc : 0;
}

// The reverse of dop_to_imd for values that are not null; nulls go through dop_null_from_imd.
// Strings are copied into a freshly emptied node, so d must not own storage when it is passed in.
int32_t
dop_from_imd(xqenv* env, rt_memobj* m, dop_data* d, uint16_t type, const void* in)
{
    int32_t rc = 0;
    if (is_str_type(type)) {
        empty_node(&d->s);
        rc = copy_str(env, m, &d->s, (const nstr*)in);
    } else if (type == 119) {
        empty_obj((uint8_t*)d);
        rc = nblob_obj_assign(env, m, (nblob_obj*)(void*)d, (const nblob_obj*)in);
    } else {
        uint32_t n = fixed_imd_len(type);
        if (n == 0) {
            log_internal("dop_from_imd", __LINE__);
            rc = kInternal;
        } else {
            memcpy((uint8_t*)d + value_off(type), in, n);
        }
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "dop_from_imd", XQ_SRC_TAG);
        return rc;
    }
    // The intermediate form has no state for fixed types, so it is supplied here, once the value
    // has been stored without error.
    d->state = 1;
    return 0;
}

// Strings and type 119 still need a well-formed empty node, because later code may clear or assign
// it. For the remaining fixed types the state is enough, and their value bytes keep what they
// held.
int32_t
dop_null_from_imd(xqenv* env, void*, dop_data* d, uint16_t type)
{
    if (is_str_type(type)) {
        empty_node(&d->s);
    } else if (type == 119) {
        empty_obj((uint8_t*)d);
    } else if (type == 28) {
        // A null row id also receives the undefined value, so its bytes are defined even if the
        // state is ignored.
        d->rd.value = xqrd_undef_create();
    } else if (fixed_imd_len(type) == 0) {
        log_internal("dop_null_from_imd", __LINE__);
        xqerr_stk_push(env, kInternal, "dop_null_from_imd", XQ_SRC_TAG);
        return kInternal;
    }
    d->state = 0;
    return 0;
}

/* ---------------------------------------------------------------- text */

int32_t
dop_value_to_str(xqenv* env, uint16_t type, const dop_data* d, char* out, int32_t len_hint)
{
    // Gives types without a case below an empty text instead of leaving out unset.
    out[0] = '\0';
    // The function is not told the size of out, so the caller must provide room for the longest
    // text of the type. A complete string needs up to 128 bytes and a terminator. Null has two
    // state values here, 0 and 8.
    if (d->state == 0 || d->state == 8) {
        memcpy(out, "NULL", 5);
        return 0;
    }
    int32_t rc = 0;
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 19: {
        uint32_t n = d->s.len;
        const char* b = nstr_get_bytes(&d->s);
        // Lengths up to 128 are shown whole, from 129 on they are cut by bytes. Trailing blanks
        // held as a count do not appear.
        if (n < kTextCut) {
            memcpy(out, b, n);
            out[n] = '\0';
        } else {
            memcpy(out, b, kTextHead);
            // Copies three bytes, so the terminator comes along with the two dots.
            memcpy(out + kTextHead, "..", 3);
        }
        break;
    }
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        // The bound is exact: -2147483648 has 11 characters and needs one more for the terminator.
        snprintf(out, 12, "%d", d->i.value);
        break;
    case 8:
        // The smallest 64-bit value has 20 characters with its sign, hence 21.
        snprintf(out, 21, "%lld", (long long)d->l.value);
        break;
    case 9:
    case 24:
    case 25: {
        uint32_t n = 0;
        // Decimals are the only type that uses len_hint. Zero or a negative hint falls back to the
        // limit used for strings.
        uint32_t cap = len_hint > 0 ? (uint32_t)len_hint : kTextCut;
        rc = xdec_to_char2(&d->dec.value, out, cap, &n);
        break;
    }
    case 10:
        snprintf(out, 32, "%1.7E", (double)d->f.value);
        break;
    case 11:
        snprintf(out, 32, "%1.15E", d->d.value);
        break;
    case 12:
    case 17:
    case 18: {
        // At most 48 bytes are converted, which keeps the text of a large object short. The
        // converter returns the text length, and the terminator is added from it.
        uint32_t n = d->s.len < 48 ? d->s.len : 48;
        uint32_t k = nbin_to_char_ex((const uint8_t*)nstr_get_bytes(&d->s), n, out, 0);
        out[k] = '\0';
        break;
    }
    case 20:
        xq_interval_ym_to_char(&d->ym.value, out, (uint32_t)d->ym.value.qua);
        break;
    case 21:
        xq_interval_dt_to_char(&d->ds.value, out, (uint32_t)d->ds.value.qua);
        break;
    case 28: {
        char t[24];
        // A valid row id encodes to 18 characters. Another result means that the text in t cannot
        // be used, so a fixed message takes its place.
        if (xqrd_base64_from_xqrd(&d->rd.value, t, sizeof t) != 18) {
            memcpy(out, "ROWID data error", 17);
        } else {
            memcpy(out, t, 18);
            out[18] = '\0';
        }
        break;
    }
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        xqtime_to_char(env, &d->dt.value, type, -1, out);
        break;
    default:
        break;
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "dop_value_to_str", XQ_SRC_TAG);
        return rc;
    }
    return 0;
}

}  // extern "C"
