// Decimals and doubles or floats, through text: a double becomes the decimal its
// printed form shows (DOUBLE_TO_DEC_MASK picks the form), and a decimal becomes
// the double nearest to its compact scientific text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xq/calc.h"
#include "xdec_cvt_priv.h"

namespace {

int
from_binary(xqenv* env, xdec* x, double d, bool is_float, const char* func)
{
    const int mask = calc_var_get_double_to_dec_mask(env);
    if (std::isnan(d)) {
        xdec_env_push(env, XDEC_ERR_INVALID_NUM, func);
        return XDEC_ERR_INVALID_NUM;
    }
    if (std::isinf(d)) {
        xdec_env_push(env, XDEC_ERR_OVERFLOW, func);
        return XDEC_ERR_OVERFLOW;
    }
    char buf[360];
    int n;
    if (mask == 0) {
        n = snprintf(buf, sizeof buf, is_float ? "%.6g" : "%.15g", d);
    } else if (mask == 1) {
        if (is_float) {
            n = snprintf(buf, sizeof buf, "%.8e", d);
        } else if (d >= 1e15 || d <= -1e15 || (d > -1e-4 && d < 1e-4)) {
            n = snprintf(buf, sizeof buf, "%.15e", d);
        } else {
            n = snprintf(buf, sizeof buf, "%.15g", d);
        }
    } else if (is_float) {
        n = xq_float_to_shortest_decimal_buf('.', buf, (float)d);
    } else {
        n = xq_double_to_shortest_decimal_buf('.', buf, d);
    }
    return xdec_from_char(x, buf, (uint32_t)n);
}

}  // namespace

extern "C" int
xdec_from_double(xqenv* env, xdec* x, double d)
{
    return from_binary(env, x, d, false, "xdec_from_double");
}

extern "C" int
xdec_from_float(xqenv* env, xdec* x, float f)
{
    return from_binary(env, x, (double)f, true, "xdec_from_float");
}

extern "C" double
xdec_get_double_org(const xdec* x, int* err, int inf_check)
{
    char buf[100];
    uint32_t len = 0;
    xdec_to_char(x, buf, sizeof buf - 1, &len);
    char* end = nullptr;
    double v = strtod(buf, &end);
    if (end != buf + len) {
        // A C locale with another decimal character stops strtod at the '.'.
        int rc = xq_double_from_char(buf, len, &v, 0);
        if (rc < 0) {
            *err = rc;
            return 0.0;
        }
    }
    if (inf_check == 1 && std::isinf(v)) {
        *err = XDEC_ERR_OVERFLOW;
        return 0.0;
    }
    *err = 0;
    return v;
}

extern "C" double
xdec_get_double(xqenv* env, const xdec* x, int* err, int inf_check)
{
    // Both XDEC2DOUBLE_MODE values take the text route; the setting is read so a
    // host sees the same lookups as before.
    (void)calc_var_get_xdec2double_mode(env);
    if (x->value[0] == XDEC_SIGN_ZERO) {
        *err = 0;
        return 0.0;
    }
    return xdec_get_double_org(x, err, inf_check);
}
