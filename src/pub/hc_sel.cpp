/* Which operand fold and which key comparer serve a type, decided on every call from
 * the type code and the current settings. */
#include "xq/hc.h"

namespace {

inline bool
cs()
{
    return global_dta_var.str_case_sensitive != 0;
}

inline bool
kind1()
{
    return global_dta_var.hash_kind == 1;
}

inline bool
mode3(xqenv* env)
{
    return dta_var_get_compatible_mode(env) == 3;
}

hc_fold_fun
classic_fold(xqenv* env, uint16_t type, bool ninv)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        if (kind1()) {
            return cs() ? hc_get_varlen_cs_fold_fnv1a : hc_get_varlen_ncs_fold_fnv1a;
        }
        return cs() ? hc_get_varlen_cs_fold : hc_get_varlen_ncs_fold;
    case 3:
    case 5:
    case 6:
    case 13:
    case 29:
        return hc_get_l4_fold;
    case 7:
    case 10:
        return hc_get_int_fold;
    case 8:
        return hc_get_int64_fold;
    case 9:
    case 24:
    case 25:
        return hc_get_dec_fold;
    case 11:
        return hc_get_double_fold;
    case 12:
        if (ninv) {
            if (kind1()) {
                return cs() ? hc_get_ninv_blob_cs_fold_fnv1a : hc_get_ninv_blob_ncs_fold_fnv1a;
            }
            return cs() ? hc_get_ninv_blob_cs_fold : hc_get_ninv_blob_ncs_fold;
        }
        if (kind1()) {
            return cs() ? hc_get_blob_cs_fold_fnv1a : hc_get_blob_ncs_fold_fnv1a;
        }
        return cs() ? hc_get_blob_cs_fold : hc_get_blob_ncs_fold;
    case 14:
    case 16:
    case 26:
        return hc_get_datetime_fold;
    case 15:
        return hc_get_time_fold;
    case 17:
    case 18:
        if (mode3(env)) {
            return hc_get_binary_fold_in_sqlserver_mode;
        }
        return kind1() ? hc_get_varlen_cs_fold_fnv1a : hc_get_varlen_cs_fold;
    case 19:
        if (ninv) {
            if (kind1()) {
                return cs() ? hc_get_ninv_clob_cs_fold_fnv1a : hc_get_ninv_clob_ncs_fold_fnv1a;
            }
            return cs() ? hc_get_ninv_clob_cs_fold : hc_get_ninv_clob_ncs_fold;
        }
        if (kind1()) {
            return cs() ? hc_get_clob_cs_fold_fnv1a : hc_get_clob_ncs_fold_fnv1a;
        }
        return cs() ? hc_get_clob_cs_fold : hc_get_clob_ncs_fold;
    case 20:
        return hc_get_ivym_fold;
    case 21:
        return hc_get_ivdt_fold;
    case 22:
        return hc_get_time_with_tz_fold;
    case 23:
    case 27:
        return hc_get_datetime_with_tz_fold;
    case 28:
        return hc_get_rowid_fold;
    default:
        return nullptr;
    }
}

}  // namespace

extern "C" {

hc_fold_fun
hc_get_fold_fun(xqenv* env, uint16_t type)
{
    return classic_fold(env, type, false);
}

hc_fold_fun
hc_get_ninv_fold_fun(xqenv* env, uint16_t type)
{
    return classic_fold(env, type, true);
}

hc_fold_fun
hc_get_fold_fnv1_fun(xqenv* env, uint16_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        return cs() ? hc_get_varlen_cs_fold_fnv1a : hc_get_varlen_ncs_fold_fnv1a;
    case 3:
    case 5:
    case 6:
    case 7:
    case 10:
    case 13:
    case 29:
        return hc_get_int_fnv1_fold;
    case 8:
        return hc_get_int64_fnv1_fold;
    case 9:
    case 24:
    case 25:
        return hc_get_dec_fnv1_fold;
    case 11:
        return hc_get_double_fnv1_fold;
    case 12:
        return cs() ? hc_get_blob_cs_fold_fnv1a : hc_get_blob_ncs_fold_fnv1a;
    case 14:
    case 16:
    case 26:
        return hc_get_datetime_fnv1_fold;
    case 15:
        return hc_get_time_fnv1_fold;
    case 17:
    case 18:
        return mode3(env) ? hc_get_binary_fold_in_sqlserver_mode : hc_get_varlen_cs_fold_fnv1a;
    case 19:
        return cs() ? hc_get_clob_cs_fold_fnv1a : hc_get_clob_ncs_fold_fnv1a;
    case 20:
        return hc_get_ivym_fnv1_fold;
    case 21:
        return hc_get_ivdt_fnv1_fold;
    case 22:
        return hc_get_time_with_tz_fnv1_fold;
    case 23:
    case 27:
        return hc_get_datetime_with_tz_fnv1_fold;
    case 28:
        return hc_get_rowid_fnv1_fold;
    default:
        return nullptr;
    }
}

dta_cmp_fun
hc_get_cmp_fun(xqenv* env, uint16_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 17:
    case 18:
    case 52:
        return dta_cmp_str;
    case 2:
        if (global_dta_var.blank_cmp_flag == 1 || dta_var_get_space_compare_mode(env) == 1) {
            return dta_cmp_str_with_blank;
        }
        return dta_cmp_str;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        return dta_cmp_int;
    case 8:
        return dta_cmp_int64;
    case 9:
    case 24:
    case 25:
        return dta_cmp_dec;
    case 10:
        return dta_cmp_float;
    case 11:
        return dta_cmp_double;
    case 12:
        return dta_cmp_blob;
    case 14:
        return dta_cmp_date;
    case 15:
        return dta_cmp_time;
    case 16:
    case 26:
        return dta_cmp_timestamp;
    case 19:
        return dta_cmp_clob;
    case 20:
        return dta_cmp_ivym;
    case 21:
        return dta_cmp_ivdt;
    case 22:
        return dta_cmp_time_tz;
    case 23:
    case 27:
        return dta_cmp_datetime_tz;
    case 28:
        return dta_cmp_rowid;
    default:
        return nullptr;
    }
}

}  // extern "C"
