/* Process-wide calculation settings, their getters and setters, and the host hooks. */
#include "xq/calc.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"
#include "xq/mbs.h"

extern "C" {

// Keeps one process-wide set of settings and one table of host callbacks. Each generated getter
// hands its process value and a parameter number to a common rule, which returns the host's value
// when the callbacks are installed and agree, and the process value otherwise. The init functions
// store the settings and then run the decimal, date and character setup, while the setters
// overwrite single fields. The initialiser is positional, so its entries must stay in the order of
// the struct's fields.
calc_dll_var global_calc_var = {
    0, /* code_page */
    0, /* str_case_sensitive */
    0, /* compatible_mode */
    0, /* xq6_todate_fmt */
    1000, /* time_zone: not set */
    0,    0, /* data_validate */
    0, /* datetime_fast_restrict */
    1, /* ifun_datetime_mode */
    1, /* decimal_enhanced */
    1, /* double_to_dec_mask */
    1, /* case_conversion_enhanced */
    0, /* time_mode */
    1, /* ora_reverse_mode */
    1, /* xdec2double_mode */
    0, /* ora_date_fmt */
    0, /* datetime_strict_flag */
};

// Starts zeroed, so until the host installs its callbacks every getter returns the process value.
calc_dll_hook global_calc_hook = {};

int32_t
calc_var_get_by_rule(xqenv* env, uint32_t para_no, int32_t process_value)
{
    const calc_dll_hook& h = global_calc_hook;
    // The tests short-circuit from left to right: no callback runs unless env and all three
    // pointers are set, and pred2 is asked only after pred1 answers non-zero. With pred1 giving 1
    // and pred2 giving 0, a stored compatible_mode of 2 comes back as 2 and para_get is not
    // called.
    if (env != nullptr && h.pred1 != nullptr && h.pred2 != nullptr && h.para_get != nullptr &&
        h.pred1() != 0 && h.pred2() != 0) {
        return h.para_get(env, para_no);
    }
    return process_value;
}

// The field is read at each call, before the rule runs, so a getter follows later changes to the
// process value.
#define CALC_GETTER(name, field, para)                                                             \
    int32_t name(xqenv* env)                                                                       \
    {                                                                                              \
        return calc_var_get_by_rule(env, para, global_calc_var.field);                             \
    }

CALC_GETTER(calc_var_get_compatible_mode, compatible_mode, CALC_PARA_COMPATIBLE_MODE)
CALC_GETTER(calc_var_get_oracle_date_fmt, ora_date_fmt, CALC_PARA_ORA_DATE_FMT)
CALC_GETTER(calc_var_get_xq6_todate_fmt, xq6_todate_fmt, CALC_PARA_XQ6_TODATE_FMT)
CALC_GETTER(calc_var_get_datetime_fast_restrict, datetime_fast_restrict,
            CALC_PARA_DATETIME_FAST_RESTRICT)
CALC_GETTER(calc_var_get_ifun_datetime_mode, ifun_datetime_mode, CALC_PARA_IFUN_DATETIME_MODE)
CALC_GETTER(calc_var_get_xdec_enhanced, decimal_enhanced, CALC_PARA_DECIMAL_ENHANCED)
CALC_GETTER(calc_var_get_double_to_dec_mask, double_to_dec_mask, CALC_PARA_DOUBLE_TO_DEC_MASK)
CALC_GETTER(calc_var_get_case_conversion_enhanced, case_conversion_enhanced,
            CALC_PARA_CASE_CONVERSION_ENHANCED)
CALC_GETTER(calc_var_get_time_mode, time_mode, CALC_PARA_TIME_MODE)
CALC_GETTER(calc_var_get_oracle_reverse_mode, ora_reverse_mode, CALC_PARA_ORA_REVERSE_MODE)
CALC_GETTER(calc_var_get_xdec2double_mode, xdec2double_mode, CALC_PARA_XDEC2DOUBLE_MODE)
CALC_GETTER(calc_var_get_datetime_strict_flag, datetime_strict_flag, CALC_PARA_DATETIME_STRICT_FLAG)
CALC_GETTER(calc_var_get_data_validate, data_validate, CALC_PARA_DATA_VALIDATE)

#undef CALC_GETTER

void
calc_dll_set_data_validate(int32_t value)
{
    // Like the other setters, this changes the process value only; while the rule picks the host's
    // value, the getter goes on returning that one.
    global_calc_var.data_validate = value;
}
void
calc_dll_set_datetime_fast_restricts(int32_t value)
{
    global_calc_var.datetime_fast_restrict = value;
}
void
calc_dll_set_xdec2double_mode(int32_t value)
{
    global_calc_var.xdec2double_mode = value;
}
void
calc_dll_set_double_to_dec_mask(int32_t value)
{
    global_calc_var.double_to_dec_mask = value;
}

// Both init functions call this last, so the setup routines run with the new settings already
// stored.
static void
calc_dll_common_init(xqenv* env)
{
    xdec_sys_init(env);
    xqtime_init_date_str();
    xq_init_mb_char_fun(env);
    xq_init_mb_char_fun_ex();
}

// Settings outside the parameter list keep what they held: on a first call with no setter before
// it, time_zone stays 1000 and decimal_enhanced stays 1.
void
calc_dll_var_init(xqenv* env, int32_t code_page, int32_t str_case_sensitive,
                  int32_t compatible_mode, int32_t xq6_todate_fmt)
{
    global_calc_var.code_page = code_page;
    global_calc_var.str_case_sensitive = str_case_sensitive;
    global_calc_var.compatible_mode = compatible_mode;
    global_calc_var.xq6_todate_fmt = xq6_todate_fmt;
    calc_dll_common_init(env);
}

// data_validate and xdec2double_mode are not among the parameters, so a value given to their
// setters beforehand survives this call.
void
calc_dll_var_init_for_exe(xqenv* env, int32_t code_page, int32_t str_case_sensitive,
                          int32_t compatible_mode, int32_t xq6_todate_fmt, int16_t time_zone,
                          int32_t datetime_fast_restrict, int32_t ifun_datetime_mode,
                          int32_t decimal_enhanced, int32_t double_to_dec_mask,
                          int32_t case_conversion_enhanced, int32_t time_mode,
                          int32_t ora_reverse_mode, int32_t ora_date_fmt,
                          int32_t datetime_strict_flag)
{
    calc_dll_var& v = global_calc_var;
    v.code_page = code_page;
    v.str_case_sensitive = str_case_sensitive;
    v.compatible_mode = compatible_mode;
    v.xq6_todate_fmt = xq6_todate_fmt;
    v.time_zone = time_zone;
    v.datetime_fast_restrict = datetime_fast_restrict;
    v.ifun_datetime_mode = ifun_datetime_mode;
    v.decimal_enhanced = decimal_enhanced;
    v.double_to_dec_mask = double_to_dec_mask;
    v.case_conversion_enhanced = case_conversion_enhanced;
    v.time_mode = time_mode;
    v.ora_reverse_mode = ora_reverse_mode;
    v.ora_date_fmt = ora_date_fmt;
    v.datetime_strict_flag = datetime_strict_flag;
    calc_dll_common_init(env);
}

// Replaces all eight entries together, so an argument passed as null clears its entry. A null
// para_get, pred1 or pred2 returns every getter to the process values; the hash callbacks and
// untyped slots play no part in that rule.
void
calc_dll_hook_init(void* slot0, void* slot1, calc_hash_create_fn hash_create,
                   calc_hash_free_fn hash_free, calc_para_get_fn para_get, calc_pred_fn pred1,
                   calc_pred_fn pred2, void* slot7)
{
    calc_dll_hook& h = global_calc_hook;
    h.slot0 = slot0;
    h.slot1 = slot1;
    h.hash_create = hash_create;
    h.hash_free = hash_free;
    h.para_get = para_get;
    h.pred1 = pred1;
    h.pred2 = pred2;
    h.slot7 = slot7;
}
}
