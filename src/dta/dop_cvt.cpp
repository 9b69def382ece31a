/* Range-scan bounds of an integer or REAL column from a constant of a wider type: the
 * constant converted into the column's type, and for inequalities moved so that the
 * integer range keeps exactly the values that satisfy the condition as written. State
 * 1: the bound is in the value word; state 0: no value of the type qualifies. */
#include <float.h>
#include <math.h>
#include <stdint.h>

#include "xq/dta.h"
#include "xq/ntype.h"
#include "xq/xdec.h"

namespace {

constexpr uint8_t kNegative = 62;
constexpr uint8_t kPositive = 193;
constexpr int32_t kOverflow = -6102;

void
none(dop_data* dst)
{
    dst->state = DOP_STATE_NULL;
}

void
bound32(dop_data* dst, int64_t v)
{
    dst->i.state = DOP_STATE_VALUE;
    dst->i.value = (int32_t)v;
}

void
bound64(dop_data* dst, int64_t v)
{
    dst->l.state = DOP_STATE_VALUE;
    dst->l.value = v;
}

/* v truncated toward zero into n within [lo, hi]: the +-1 moves below are exact only
 * for a truncated n (x < 3.7 is x <= 3, not x <= 4). 0, -6102 or the decimal code. */
int
trunc_int(const xdec* v, bool wide, int64_t* n)
{
    xdec t;
    int rc = xdec_trunc_scale_with_pos(v, 0, &t);
    if (rc < 0) {
        return rc;
    }
    if (wide) {
        return xdec_get_int64(&t, n);
    }
    int32_t i = 0;
    rc = xdec_get_int(&t, &i);
    *n = i;
    return rc;
}

enum class Cond { l, le, g, ge };

int32_t
dec_bound(const dop_data* src, dop_data* dst, Cond c, bool wide)
{
    const xdec* v = &src->dec.value;
    int64_t lo = wide ? INT64_MIN : INT32_MIN;
    int64_t hi = wide ? INT64_MAX : INT32_MAX;
    auto set = [&](int64_t b) { wide ? bound64(dst, b) : bound32(dst, b); };
    bool neg = v->sign == kNegative;
    bool pos = v->sign == kPositive;
    int64_t n = 0;
    int rc = trunc_int(v, wide, &n);
    if (rc == kOverflow) {
        bool low_side = c == Cond::l || c == Cond::le;
        if (low_side ? pos : neg) {
            set(low_side ? hi : lo);
        } else {
            none(dst);
        }
        return rc;
    }
    if (rc < 0) {
        none(dst);
        return rc;
    }
    bool integer = xdec_is_integer(v) != 0;
    switch (c) {
    case Cond::l:
        if (n == lo) {
            none(dst);
        } else {
            set(neg || integer ? n - 1 : n);
        }
        break;
    case Cond::le:
        if (neg && !integer) {
            if (n == lo) {
                none(dst);
            } else {
                set(n - 1);
            }
        } else {
            set(n);
        }
        break;
    case Cond::g:
        if (n == hi) {
            none(dst);
        } else {
            set(!neg || integer ? n + 1 : n);
        }
        break;
    case Cond::ge:
        if (pos && !integer) {
            if (n == hi) {
                none(dst);
            } else {
                set(n + 1);
            }
        } else {
            set(n);
        }
        break;
    }
    return rc;
}

/* A floating value to INT when it is exactly an integer of 32 bits. */
int32_t
exact_int(double x, dop_data* dst)
{
    if (!(x >= -2147483648.0 && x < 2147483648.0)) {
        none(dst);
        return 0;
    }
    int32_t v = (int32_t)x;
    dst->i.value = v;
    dst->i.state = (double)v == x ? DOP_STATE_VALUE : DOP_STATE_NULL;
    return 0;
}

/* A double to REAL when widening the REAL back gives the same double; an
 * infinity is a REAL value too. */
void
exact_float(double x, dop_data* dst)
{
    if (isnan(x) || (isfinite(x) && fabs(x) > (double)FLT_MAX)) {
        none(dst);
        return;
    }
    float f = (float)x;
    dst->f.value = f;
    dst->f.state = (double)f == x ? DOP_STATE_VALUE : DOP_STATE_NULL;
}

}  // namespace

extern "C" {

int32_t
dop_cvt_for_e_float_to_e_int(const dop_data* src, dop_data* dst)
{
    return exact_int((double)src->f.value, dst);
}

int32_t
dop_cvt_for_e_double_to_e_int(const dop_data* src, dop_data* dst)
{
    return exact_int(src->d.value, dst);
}

int32_t
dop_cvt_for_e_dec_to_e_int(const dop_data* src, dop_data* dst)
{
    int32_t v = 0;
    if (!xdec_is_integer(&src->dec.value)) {
        none(dst);
        return 0;
    }
    int rc = xdec_get_int(&src->dec.value, &v);
    if (rc < 0) {
        none(dst);
        return rc;
    }
    bound32(dst, v);
    return rc;
}

int32_t
dop_cvt_for_e_dec_to_e_int64(const dop_data* src, dop_data* dst)
{
    int64_t v = 0;
    if (!xdec_is_integer(&src->dec.value)) {
        none(dst);
        return 0;
    }
    int rc = xdec_get_int64(&src->dec.value, &v);
    if (rc < 0) {
        none(dst);
        return rc;
    }
    bound64(dst, v);
    return rc;
}

int32_t
dop_cvt_for_e_int64_to_e_int(const dop_data* src, dop_data* dst)
{
    int32_t rc = ntype_is_lint_overflow(src->l.value);
    if (rc < 0) {
        none(dst);
        return rc;
    }
    bound32(dst, src->l.value);
    return 0;
}

int32_t
dop_cvt_for_e_dec_to_e_float(xqenv* env, const dop_data* src, dop_data* dst)
{
    int err = 0;
    double x = xdec_get_double(env, &src->dec.value, &err, 1);
    if (err != 0) {
        none(dst);
        return err;
    }
    exact_float(x, dst);
    return 0;
}

int32_t
dop_cvt_for_e_double_to_e_float(const dop_data* src, dop_data* dst)
{
    exact_float(src->d.value, dst);
    return 0;
}

int32_t
dop_cvt_for_l_dec_to_le_int(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::l, false);
}

int32_t
dop_cvt_for_l_dec_to_le_int64(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::l, true);
}

int32_t
dop_cvt_for_le_dec_to_le_int(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::le, false);
}

int32_t
dop_cvt_for_le_dec_to_le_int64(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::le, true);
}

int32_t
dop_cvt_for_g_dec_to_ge_int(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::g, false);
}

int32_t
dop_cvt_for_g_dec_to_ge_int64(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::g, true);
}

int32_t
dop_cvt_for_ge_dec_to_ge_int(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::ge, false);
}

int32_t
dop_cvt_for_ge_dec_to_ge_int64(const dop_data* src, dop_data* dst)
{
    return dec_bound(src, dst, Cond::ge, true);
}

}  // extern "C"
