// The decimal layer's doors to the calc settings, the event log, the error stack
// and the fatal stop. Settings are read on every call: a host may change them.
#include "xq/calc.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xdec_priv.h"

#define XDEC_PARA_DEC_CAST_FORMAT 1128

extern "C" int
xdec_env_data_validate(xqenv* env)
{
    return calc_var_get_data_validate(env);
}

extern "C" int
xdec_env_xdec_enhanced(xqenv* env)
{
    return calc_var_get_xdec_enhanced(env);
}

extern "C" int
xdec_env_global_charset(void)
{
    return global_calc_var.code_page;
}

extern "C" int
xdec_env_compatible_mode(xqenv* env)
{
    return calc_var_get_compatible_mode(env);
}

extern "C" int
xdec_env_dec_cast_format(xqenv* env)
{
    if (global_calc_hook.para_get == nullptr) {
        return -1;
    }
    return global_calc_hook.para_get(env, XDEC_PARA_DEC_CAST_FORMAT);
}

extern "C" int
xdec_env_neg_check_hook(void)
{
    return global_calc_hook.slot7 != nullptr ? 1 : 0;
}

extern "C" void
xdec_env_log_error(const char* what, const char* dump)
{
    elog_report_ex(ELOG_ERROR, "%s error. %s", what, dump);
}

extern "C" void
xdec_env_push(xqenv* env, int code, const char* func)
{
    if (env != nullptr) {
        xqerr_stk_push(env, code, func, XQ_SRC_TAG);
    }
}

extern "C" void
xdec_env_halt(const char* msg)
{
    xq_sys_halt(msg, -1);
}
