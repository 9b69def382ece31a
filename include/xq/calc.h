/* Process-wide calculation settings read by the date-time, interval, decimal and
 * multibyte string layers, and the host hooks through which a server host supplies
 * per-session parameter values.
 *
 * The settings record is written at start-up (initialisers, setters) and read
 * without locks afterwards; each setter stores one aligned 32-bit word, so a
 * concurrent reader sees the old or the new value. */
#ifndef XQ_CALC_H
#define XQ_CALC_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

#ifndef XQ_XQENV_DECLARED
#define XQ_XQENV_DECLARED
typedef struct xqenv xqenv;
#endif

/* Compatibility modes (COMPATIBLE_MODE). */
enum {
    CALC_MODE_NONE = 0,
    CALC_MODE_SQL92 = 1,
    CALC_MODE_ORACLE = 2,
    CALC_MODE_MSSQL = 3,
    CALC_MODE_MYSQL = 4,
    CALC_MODE_XQ6 = 5,
    CALC_MODE_TERADATA = 6,
    CALC_MODE_PG = 7,
    CALC_MODE_DB2 = 8
};

/* Server parameter numbers the getters hand to the session parameter hook. */
enum {
    CALC_PARA_DATA_VALIDATE = 500,
    CALC_PARA_COMPATIBLE_MODE = 508,
    CALC_PARA_ORA_DATE_FMT = 509,
    CALC_PARA_XQ6_TODATE_FMT = 528,
    CALC_PARA_DATETIME_FAST_RESTRICT = 541,
    CALC_PARA_IFUN_DATETIME_MODE = 772,
    CALC_PARA_DECIMAL_ENHANCED = 885,
    CALC_PARA_DOUBLE_TO_DEC_MASK = 886,
    CALC_PARA_CASE_CONVERSION_ENHANCED = 914,
    CALC_PARA_TIME_MODE = 924,
    CALC_PARA_ORA_REVERSE_MODE = 957,
    CALC_PARA_XDEC2DOUBLE_MODE = 1008,
    CALC_PARA_DATETIME_STRICT_FLAG = 1117
};

/* The settings record: sixteen 32-bit fields in this order (time_zone is a signed
 * 16-bit value in its own 32-bit slot). */
typedef struct calc_dll_var {
    int32_t code_page; /* 1 UTF-8, 0 GB18030 family, other EUC-KR family */
    int32_t str_case_sensitive; /* non-zero: case-insensitive compare is a byte compare */
    int32_t compatible_mode; /* CALC_MODE_* */
    int32_t xq6_todate_fmt; /* HH element: 0 12-hour, 1 24-hour */
    int16_t time_zone; /* minutes east of UTC; 1000 not set */
    int16_t time_zone_pad;
    int32_t data_validate;
    int32_t datetime_fast_restrict;
    int32_t ifun_datetime_mode;
    int32_t decimal_enhanced;
    int32_t double_to_dec_mask;
    int32_t case_conversion_enhanced;
    int32_t time_mode;
    int32_t ora_reverse_mode;
    int32_t xdec2double_mode;
    int32_t ora_date_fmt;
    int32_t datetime_strict_flag;
} calc_dll_var;

/* Host hook slots, in the order of calc_dll_hook_init's parameters. */
typedef void* (*calc_hash_create_fn)(xqenv* env, uint32_t n_cells, const char* file, int line);
typedef void (*calc_hash_free_fn)(xqenv* env, void* table);
typedef int32_t (*calc_para_get_fn)(xqenv* env, uint32_t para_no);
typedef int (*calc_pred_fn)(void);

typedef struct calc_dll_hook {
    void* slot0; /* stored, never called */
    void* slot1; /* stored, never called */
    calc_hash_create_fn hash_create; /* time-zone region index */
    calc_hash_free_fn hash_free;
    calc_para_get_fn para_get; /* session parameter value */
    calc_pred_fn pred1;
    calc_pred_fn pred2;
    void* slot7; /* non-zero: decimal negation results are validated */
} calc_dll_hook;

/* Process-wide; see the locking note at the top. Code page, case sensitivity and
 * time zone have no getter: their readers read the field. */
extern calc_dll_var global_calc_var;
extern calc_dll_hook global_calc_hook;

/* Client initialiser (the loader after connecting): stores the four fields, then
 * initialises the decimal layer, the date name tables with the 1900-01-01 constant
 * and the multibyte character functions. Fields 5..16 are left as they are. */
XQ_API void calc_dll_var_init(xqenv* env, int32_t code_page, int32_t str_case_sensitive,
                              int32_t compatible_mode, int32_t xq6_todate_fmt);

/* Host initialiser: stores fourteen fields, then the same steps as calc_dll_var_init.
 * data_validate and xdec2double_mode are set only by their setters. */
XQ_API void calc_dll_var_init_for_exe(xqenv* env, int32_t code_page, int32_t str_case_sensitive,
                                      int32_t compatible_mode, int32_t xq6_todate_fmt,
                                      int16_t time_zone, int32_t datetime_fast_restrict,
                                      int32_t ifun_datetime_mode, int32_t decimal_enhanced,
                                      int32_t double_to_dec_mask, int32_t case_conversion_enhanced,
                                      int32_t time_mode, int32_t ora_reverse_mode,
                                      int32_t ora_date_fmt, int32_t datetime_strict_flag);

/* Installs the eight host slots; they are never cleared. */
XQ_API void calc_dll_hook_init(void* slot0, void* slot1, calc_hash_create_fn hash_create,
                               calc_hash_free_fn hash_free, calc_para_get_fn para_get,
                               calc_pred_fn pred1, calc_pred_fn pred2, void* slot7);

/* Getters. env may be null. When env is set and hook slots 5, 6 and 4 are all
 * installed and both predicates answer non-zero, the session value from slot 4 is
 * returned; otherwise the process field. */
XQ_API int32_t calc_var_get_compatible_mode(xqenv* env);
XQ_API int32_t calc_var_get_oracle_date_fmt(xqenv* env);
XQ_API int32_t calc_var_get_xq6_todate_fmt(xqenv* env);
XQ_API int32_t calc_var_get_datetime_fast_restrict(xqenv* env);
XQ_API int32_t calc_var_get_ifun_datetime_mode(xqenv* env);
XQ_API int32_t calc_var_get_xdec_enhanced(xqenv* env);
XQ_API int32_t calc_var_get_double_to_dec_mask(xqenv* env);
XQ_API int32_t calc_var_get_case_conversion_enhanced(xqenv* env);
XQ_API int32_t calc_var_get_time_mode(xqenv* env);
XQ_API int32_t calc_var_get_oracle_reverse_mode(xqenv* env);
XQ_API int32_t calc_var_get_xdec2double_mode(xqenv* env);
XQ_API int32_t calc_var_get_datetime_strict_flag(xqenv* env);
XQ_API int32_t calc_var_get_data_validate(xqenv* env);

/* The session-or-process rule of the getters for any parameter number, with the
 * process value to fall back on. */
XQ_API int32_t calc_var_get_by_rule(xqenv* env, uint32_t para_no, int32_t process_value);

/* Setters: store the value without any check. */
XQ_API void calc_dll_set_data_validate(int32_t value);
XQ_API void calc_dll_set_datetime_fast_restricts(int32_t value);
XQ_API void calc_dll_set_xdec2double_mode(int32_t value);
XQ_API void calc_dll_set_double_to_dec_mask(int32_t value);

XQ_EXTERN_C_END

#endif
