/* Date-time values: the 13-byte xqtime, the two interval values, the calendar of
 * each compatibility mode, day numbers and date arithmetic, comparisons and hash
 * folds, the clock and the current-time cache, and the stored record forms.
 *
 * The functions return 0 or a negative code of the error catalogue and push
 * nothing on the error stack. An environment argument (may be null) is used only
 * to read COMPATIBLE_MODE (xq/calc.h); a mode argument is a COMPATIBLE_MODE value
 * given directly. All functions are reentrant over caller-owned values except the
 * current-time cache, which has one writer and lock-free readers. */
#ifndef XQ_XQTIME_H
#define XQ_XQTIME_H

#include "xq/export.h"

#include <stdint.h>
#include <time.h>

#include "xq/calc.h"

XQ_EXTERN_C_BEGIN

/* Server type codes of the date-time and interval values. */
enum {
    XQ_TYPE_DATE = 14,
    XQ_TYPE_TIME = 15,
    XQ_TYPE_DATETIME = 16,
    XQ_TYPE_INTERVAL_YM = 20,
    XQ_TYPE_INTERVAL_DT = 21,
    XQ_TYPE_TIME_TZ = 22,
    XQ_TYPE_DATETIME_TZ = 23,
    XQ_TYPE_DATETIME2 = 26,
    XQ_TYPE_DATETIME2_TZ = 27
};

/* Status codes. */
#define XQTIME_ERR_INVALID_WEEK_MODE (-3503)
#define XQTIME_ERR_OVERFLOW (-6102)
#define XQTIME_ERR_DT_OVERFLOW (-6112)
#define XQTIME_ERR_IV_QUALIFIER (-6117)
#define XQTIME_ERR_INVALID_DT (-6118)
#define XQTIME_ERR_INT_TO_DATE (-6120)
#define XQTIME_ERR_FMT_DAY (-6131)
#define XQTIME_ERR_YEAR (-6132)
#define XQTIME_ERR_MONTH (-6133)
#define XQTIME_ERR_DAY (-6134)
#define XQTIME_ERR_HOUR (-6135)
#define XQTIME_ERR_MINUTE (-6136)
#define XQTIME_ERR_SECOND (-6137)
#define XQTIME_ERR_FRACTION (-6138)
#define XQTIME_ERR_ZONE (-6146)
#define XQTIME_ERR_PARAM (-6803)

#define XQTIME_NO_ZONE 1000
#define XQTIME_DEFAULT_ZONE 480 /* a value without zone placed in time counts as +08:00 */
#define XQTIME_SIZE 13
#define XQTIME_ORG_SIZE 12

/* 13 bytes, multi-byte fields little-endian:
 *   0-1 year (signed), 2 month, 3 day, 4 hour, 5 minute, 6 second,
 *   7-9 fraction bits 0-23, 10-11 zone (signed minutes east, 1000 none),
 *   12 fraction bits 24-31.  The fraction counts nanoseconds. */
typedef struct xqtime {
    uint8_t b[XQTIME_SIZE];
} xqtime;

/* Year-month interval; qua = qualifier * 256 + leading precision * 16 + fraction
 * precision. */
typedef struct ivym {
    int32_t year;
    int32_t month;
    int32_t qua;
} ivym;

/* Day-time interval; the fraction counts microseconds. */
typedef struct ivdt {
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t fraction;
    int32_t qua;
} ivdt;

/* Interval qualifiers. */
enum {
    IV_YEAR = 0,
    IV_YEAR_TO_MONTH = 1,
    IV_MONTH = 2,
    IV_DAY = 3,
    IV_DAY_TO_HOUR = 4,
    IV_DAY_TO_MINUTE = 5,
    IV_DAY_TO_SECOND = 6,
    IV_HOUR = 7,
    IV_HOUR_TO_MINUTE = 8,
    IV_HOUR_TO_SECOND = 9,
    IV_MINUTE = 10,
    IV_MINUTE_TO_SECOND = 11,
    IV_SECOND = 12
};

/* Date-part units of DATEADD, DATEDIFF and the extraction functions (signed 32-bit). */
typedef enum xqtime_add_unit {
    XQTIME_UNIT_YEAR = 1,
    XQTIME_UNIT_MONTH = 2,
    XQTIME_UNIT_DAY = 3,
    XQTIME_UNIT_HOUR = 4,
    XQTIME_UNIT_MINUTE = 5,
    XQTIME_UNIT_SECOND = 6,
    XQTIME_UNIT_MILLISECOND = 7,
    XQTIME_UNIT_QUARTER = 8,
    XQTIME_UNIT_DAYOFYEAR = 9,
    XQTIME_UNIT_WEEK = 10,
    XQTIME_UNIT_WEEKDAY = 11,
    XQTIME_UNIT_MICROSECOND = 14
} xqtime_add_unit;

/* Calendar tables: month lengths of a common year (entry 0 repeats December), days
 * before each month, and the day number of 1582-10-15 in the switching calendar. */
extern const int32_t global_day_by_month[13];
extern const int32_t global_days_befor_month[12];
#define n_days_of_1582_10_15 578114

/* The 1900-01-01 00:00:00 constant (zone none), built once at start-up. */
typedef struct xqtime_calc_const {
    int32_t inited;
    xqtime dt_19000101;
} xqtime_calc_const;
extern xqtime_calc_const global_xqtime_calc;

/* Fills the constant when its flag is clear, then sets the flag. */
XQ_API void xqtime_init_global_calc_const(void);
/* Start-up step of the calculation settings: until the date name tables exist it
 * only builds the 1900-01-01 constant. */
XQ_API void xqtime_init_date_str(void);

/* ---- Field access ---- */
XQ_API int32_t xqtime_get_year(const xqtime* v);
XQ_API int32_t xqtime_get_month(const xqtime* v);
XQ_API int32_t xqtime_get_day(const xqtime* v);
XQ_API int32_t xqtime_get_hour(const xqtime* v);
XQ_API int32_t xqtime_get_min(const xqtime* v);
XQ_API int32_t xqtime_get_sec(const xqtime* v);
XQ_API int32_t xqtime_get_msec(const xqtime* v); /* nanoseconds */
XQ_API int32_t xqtime_get_tz(const xqtime* v); /* 1000: no zone */
/* zone / 60 and zone % 60, both carrying the zone's sign. */
XQ_API int32_t xqtime_get_zone_hour(const xqtime* v);
XQ_API int32_t xqtime_get_zone_min(const xqtime* v);
XQ_API int32_t xqtime_get_zone_hour_low(int32_t zone);
XQ_API int32_t xqtime_get_zone_min_low(int32_t zone);

/* Checked setters: 0, or the field's code with the value unchanged. */
XQ_API int xqtime_set_year(xqtime* v, int32_t year);
XQ_API int xqtime_set_month(xqtime* v, int32_t month);
XQ_API int xqtime_set_day(xqenv* env, xqtime* v, int32_t day);
XQ_API int xqtime_set_day_by_comp_mode(int32_t mode, xqtime* v, int32_t day);
XQ_API int xqtime_set_hour(xqtime* v, int32_t hour);
XQ_API int xqtime_set_min(xqtime* v, int32_t minute);
XQ_API int xqtime_set_sec(xqtime* v, int32_t second);
XQ_API int xqtime_set_msec(xqtime* v, int32_t nanoseconds);
/* Unchecked setters. */
XQ_API void xqtime_set_day_fast(xqtime* v, int32_t day);
XQ_API void xqtime_set_tz(xqtime* v, int32_t zone);

XQ_API void xqtime_decode_date(const xqtime* v, int32_t* year, int32_t* month, int32_t* day);
XQ_API void xqtime_decode_time(const xqtime* v, int32_t* hour, int32_t* minute, int32_t* second,
                               int32_t* fraction);
XQ_API void xqtime_decode(const xqtime* v, int32_t* year, int32_t* month, int32_t* day,
                          int32_t* hour, int32_t* minute, int32_t* second, int32_t* fraction,
                          int32_t* zone);
XQ_API void xqtime_assign(xqtime* dst, const xqtime* src);

/* ---- Encoding: full validation first; nothing is written on failure. A date of
 * year, month and day all 0 means today's local date. ---- */
XQ_API int xqtime_encode(xqenv* env, xqtime* out, int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second, int32_t fraction,
                         int32_t zone);
XQ_API int xqtime_encode_by_comp_mode(int32_t mode, xqtime* out, int32_t year, int32_t month,
                                      int32_t day, int32_t hour, int32_t minute, int32_t second,
                                      int32_t fraction, int32_t zone);
/* Chooses the fields by type code; an unknown type writes nothing and returns 0. */
XQ_API int xqtime_encode_with_dtype(xqenv* env, xqtime* out, int32_t year, int32_t month,
                                    int32_t day, int32_t hour, int32_t minute, int32_t second,
                                    int32_t fraction, int32_t zone, int32_t dtype);
XQ_API int xqtime_encode_date(int32_t mode, xqtime* out, int32_t year, int32_t month, int32_t day);
XQ_API int xqtime_encode_time(xqtime* out, int32_t hour, int32_t minute, int32_t second,
                              int32_t fraction, int32_t zone);
/* Stores the fields as given. */
XQ_API void xqtime_encode_without_check(xqtime* out, int32_t year, int32_t month, int32_t day,
                                        int32_t hour, int32_t minute, int32_t second,
                                        int32_t fraction, int32_t zone);
XQ_API void xqtime_encode_low(xqtime* out, int32_t year, int32_t month, int32_t day, int32_t hour,
                              int32_t minute, int32_t second, int32_t fraction, int32_t zone);
/* Value builders: the date with time 0 and zone none; the time with date 1900-01-01. */
XQ_API void xqtime_encode_date_low(xqtime* v, int32_t year, int32_t month, int32_t day);
XQ_API void xqtime_encode_time_low(xqtime* v, int32_t hour, int32_t minute, int32_t second,
                                   int32_t fraction, int32_t zone);
/* The date part of a reset TIME value: today's date (flag 1 in modes 2 and 4) or
 * 1900-01-01; time and zone untouched. */
XQ_API void xqtime_reset_time_ymd_by_comp_mode(int32_t mode, xqtime* v, int32_t flag);

/* Puts the fields a type does not use back to their defaults; always 0. */
XQ_API int xqtime_reset(xqenv* env, xqtime* v, int32_t dtype);
XQ_API int xqtime_reset_ex(xqenv* env, xqtime* v, int32_t dtype);
XQ_API int xqtime_reset_low(int32_t mode, xqtime* v, int32_t dtype, int32_t flag);

/* ---- Validation ---- */
XQ_API int xqtime_date_validate(xqenv* env, int32_t year, int32_t month, int32_t day);
XQ_API int xqtime_date_validate_by_comp_mode(int32_t mode, int32_t year, int32_t month,
                                             int32_t day);
XQ_API int xqtime_time_validate(int32_t hour, int32_t minute, int32_t second, int32_t fraction);
XQ_API int xqtime_tz_validate(int32_t zone);
XQ_API int xqtime_datetime_validate(xqenv* env, const xqtime* v);

/* ---- Empty value 1900-01-01 00:00:00, fraction 0, zone none ---- */
XQ_API void xqtime_fill_empty(xqenv* env, xqtime* out);
XQ_API void xqtime_fill_default_19000101(xqtime* out);
XQ_API int xqtime_is_empty(const xqtime* v);
/* Year, month and day become 1900-01-01. */
XQ_API void xqtime_set_default_ymd_19000101(xqtime* v);
/* 1 when the bytes the type uses are equal (any other type: 1). */
XQ_API int xqtime_is_equ_low(const xqtime* a, const xqtime* b, int32_t dtype);

/* ---- Calendar ---- */
XQ_API int xqtime_is_leap_year_by_comp_mode(int32_t mode, int32_t year);
XQ_API int xqtime_is_leap_year(xqenv* env, int32_t year);
XQ_API int32_t xqtime_get_february_days_by_year(int32_t mode, int32_t year);
/* -1 before 1582-10-05, 0 inside the gap, 1 from 1582-10-15. */
XQ_API int xqtime_cmp_with_glgl(int32_t year, int32_t month, int32_t day);
XQ_API int xqtime_cmp_with_glgl_month(int32_t year, int32_t month);
XQ_API int xqtime_cmp_with_glgl_day(int32_t day);
/* A gap date gets day 15 (outside modes 3, 4, 7); 1 when the day moved. */
XQ_API int xqtime_glgl_adjust_day(int32_t mode, int32_t year, int32_t month, int32_t* day);
XQ_API int xqtime_glgl_adjust(xqtime* v);
XQ_API void xqtime_glgl_adjust_ignore(int32_t mode, xqtime* v);
/* Moves a date by n days (the October 1582 gap skipped outside modes 3, 4, 7). */
XQ_API int xqtime_date_add(xqenv* env, int32_t* year, int32_t* month, int32_t* day, int64_t n);
XQ_API int xqtime_date_add_by_comp_mode(int32_t mode, int32_t* year, int32_t* month, int32_t* day,
                                        int64_t n);

/* ---- Intervals ---- */
XQ_API int interval_ym_validate(const ivym* v, uint32_t qua_word);
XQ_API int interval_dt_validate(const ivdt* v, uint32_t qua_word);
XQ_API int32_t get_lead_qua(int32_t qua);
XQ_API void interval_set_useless_field_zero(int32_t qua, void* interval);
XQ_API int32_t xqtime_iv_ym_sum(const ivym* v);
XQ_API int64_t xqtime_iv_dt_sum(const ivdt* v);
XQ_API void xqtime_format_date_sign(ivym* v, int32_t* month);
XQ_API void xqtime_format_date(ivym* v, int32_t* month, int32_t flag);
XQ_API void xqtime_format_time_sign(ivdt* v);
XQ_API void xqtime_format_time_ex(ivdt* v);
/* Floor normalisation of a time of day; returns the carry in days. */
XQ_API int32_t format_time(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fraction);

/* ---- Character classes of format models ---- */
XQ_API int dfm_split_ignore(int c);
XQ_API int dfm_is_split_char(int c);
XQ_API int dfm_day_check_by_month(int32_t mode, int32_t year, int32_t month, int32_t day);

/* ---- Day numbers (0000-01-01 is day 1) and date arithmetic ---- */
XQ_API int32_t xqtime_calc_leap_days(int32_t mode, int32_t year);
/* 0 when the month is outside 1..12 or the day outside 1..31. */
XQ_API int32_t xqtime_calc_n_days_from_zero(int32_t mode, int32_t year, int32_t month, int32_t day);
/* Outside -1721058..3652437: -6112 with year, month and day set to 99. */
XQ_API int xqtime_get_date_by_ndays_from_zero_by_comp_mode(int32_t mode, int32_t n, int32_t* year,
                                                           int32_t* month, int32_t* day);
XQ_API int xqtime_get_date_by_ndays_from_zero(xqenv* env, int32_t n, int32_t* year, int32_t* month,
                                              int32_t* day);
XQ_API int32_t xqtime_month_end_day(xqenv* env, int32_t year, int32_t month);
/* 1 when the dates lie on different sides of the switch; kind 1 start before,
 * 2 end before, else 0. */
XQ_API int xqtime_glgl_need_adjust_for_diff(const xqtime* start, const xqtime* end, int32_t* kind);

/* a - b in days. The gap moves of a and b are made on copies. */
XQ_API int32_t xqtime_diff_day_low(int32_t mode, const xqtime* a, const xqtime* b);
XQ_API int32_t xqtime_diff_day(xqenv* env, const xqtime* a, const xqtime* b);
XQ_API int32_t xqtime_diff_day_without_glgl_adjust(xqenv* env, const xqtime* a, const xqtime* b);
XQ_API double xqtime_diff_day_double_low(int32_t mode, const xqtime* a, const xqtime* b);
XQ_API double xqtime_diff_day_double(xqenv* env, const xqtime* a, const xqtime* b);

/* Value arithmetic; out may be the input. */
XQ_API int xqtime_date_add_number(xqenv* env, const xqtime* v, xqtime* out, double n);
XQ_API int datetime_add_number(xqenv* env, const xqtime* v, xqtime* out, double n);
XQ_API int datetime_sub_number(xqenv* env, const xqtime* v, xqtime* out, double n);
XQ_API int datetime_add_interval_ym(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out);
XQ_API int datetime_sub_interval_ym(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out);
XQ_API int xqtime_date_add_iv_ym(xqenv* env, const xqtime* v, const ivym* iv, xqtime* out);
XQ_API int xqtime_add_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out,
                                  int32_t dtype);
XQ_API int xqtime_sub_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out,
                                  int32_t dtype);
XQ_API int datetime_add_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out);
XQ_API int datetime_sub_interval_dt(xqenv* env, const xqtime* v, const ivdt* iv, xqtime* out);
/* DATEADD; nothing is written on failure. */
XQ_API int xqtime_add_by_fmt(xqenv* env, const xqtime* v, int32_t unit, int64_t amount,
                             xqtime* out);
XQ_API int xqtime_add_by_fmt_inl(xqenv* env, int32_t* year, int32_t* month, int32_t* day,
                                 int32_t* hour, int32_t* minute, int32_t* second,
                                 int32_t* nanoseconds, int32_t unit, int64_t amount);

/* Rounded difference end - start (units 1-7, 10; other units 4294967295). */
XQ_API int64_t xqtime_datediff_low(xqenv* env, int32_t unit, const xqtime* start, const xqtime* end,
                                   int32_t round_flag);
XQ_API int64_t xqtime_datediff(xqenv* env, int32_t unit, const xqtime* start, const xqtime* end);
/* DATEDIFF by boundaries, or with adjust whole elapsed units. */
XQ_API int xqtime_parse_bigdatediff(xqenv* env, int32_t mode, int32_t unit, const xqtime* start,
                                    const xqtime* end, int32_t adjust, int64_t* out);
XQ_API int xqtime_parse_datediff(xqenv* env, int32_t mode, int32_t unit, const xqtime* start,
                                 const xqtime* end, int32_t* out);
XQ_API void xqtime_datediff_adjust(const xqtime* start, const xqtime* end, int32_t level,
                                   int64_t* count);
XQ_API int xqtime_compare(const xqtime* start, const xqtime* end, int32_t level);

/* ---- Weekday (0 Sunday), day of year, weeks ---- */
XQ_API int32_t xqtime_day_of_week_by_comp_mode(int32_t mode, const xqtime* v);
XQ_API int32_t xqtime_day_of_week(xqenv* env, const xqtime* v);
XQ_API int32_t xqtime_day_of_year_by_comp_mode(int32_t mode, const xqtime* v);
XQ_API int32_t xqtime_day_of_year(xqenv* env, const xqtime* v);
XQ_API void xqtime_calc_begin_end_weekday_lastyear(xqenv* env, const xqtime* v, int32_t* first,
                                                   int32_t* last, int32_t* leap,
                                                   int32_t* prev_leap);
XQ_API int32_t xqtime_week(xqenv* env, const xqtime* v);
XQ_API int32_t xqtime_week_year(xqenv* env, const xqtime* v);
XQ_API int32_t xqtime_inverted_week(xqenv* env, const xqtime* v);
/* Week modes 0..7, else -3503 with nothing written. The gap move is made on a copy. */
XQ_API int xqtime_week_mysql_low(xqenv* env, const xqtime* v, int32_t week_mode, int16_t* week);
XQ_API int32_t xqtime_get_week_mysql(xqenv* env, const xqtime* v, int32_t week_mode);
XQ_API int32_t xqtime_week_U(xqenv* env, const xqtime* v, int32_t flag);
XQ_API int32_t xqtime_week_v(xqenv* env, const xqtime* v, int32_t flag);
XQ_API int32_t xqtime_week_x(xqenv* env, const xqtime* v, int32_t flag);
XQ_API int32_t xqtime_week_for_datepart(xqenv* env, const xqtime* v);

/* ---- Comparisons (-1, 0, 1) and hash folds ---- */
XQ_API int xqtime_cmp(const xqtime* a, const xqtime* b);
XQ_API int xqtime_date_cmp(const xqtime* a, const xqtime* b);
XQ_API int xqtime_time_cmp(const xqtime* a, const xqtime* b);
XQ_API int xqtime_time_tz_cmp(const xqtime* a, const xqtime* b, int32_t default_zone);
/* mode -1: the process-wide compatible_mode. */
XQ_API int xqtime_datetime_tz_cmp(const xqtime* a, const xqtime* b, int32_t mode);
XQ_API uint32_t xqtime_datetime_tz_get_hash_fold(const xqtime* v, int32_t mode);
XQ_API uint32_t xqtime_datetime_tz_get_hash_fold_fnv1a(const xqtime* v, int32_t mode);
XQ_API uint32_t xqtime_time_tz_get_hash_fold(const xqtime* v);
XQ_API uint32_t xqtime_time_tz_get_hash_fold_fnv1a(const xqtime* v);

/* ---- Clock ---- */
/* The current local date-time with precision fraction digits (0..9), zone none. */
XQ_API xqtime xqtime_now(xqenv* env, int32_t precision);
XQ_API xqtime xqtime_now_by_comp_mode(int32_t mode, int32_t precision);
XQ_API xqtime xqtime_now_os_tz(xqenv* env, int32_t precision);
XQ_API xqtime xqtime_now_ltz(xqenv* env, int32_t precision, int16_t zone);
XQ_API xqtime xqtime_from_unix_time_2(xqenv* env, int64_t seconds, int64_t microseconds,
                                      int32_t precision);
/* Unix seconds; a negative clock stops the process ("Invalid local time"). */
XQ_API int64_t xq_local_time(void);
XQ_API uint32_t xqtime_get_prec_nanosec2(int32_t precision, uint32_t microseconds);
XQ_API uint32_t xqtime_get_prec_nanosec1(int32_t precision, uint32_t milliseconds);
/* Second, minute, hour, day, month (0..11), years since 1900 of Unix seconds at
 * a zone in minutes east; returns 0. */
XQ_API int xqtime_fast_second_to_date(int64_t seconds, struct tm* out, int32_t zone);

/* Current-time cache: one writer (a host's clock thread), any number of readers. */
extern xqtime global_current_xqtime;
extern volatile int32_t global_cur_xqtime_start_word;
extern volatile int32_t global_cur_xqtime_end_word;
extern char global_cur_dt_str[32];
extern uint32_t global_cur_tick_count;
extern int64_t global_cur_local_time;
XQ_API xqtime xq_set_current_time(xqenv* env, int64_t local_time);
/* A copy never mixes two refreshes. */
XQ_API xqtime xq_get_current_time_with_check(void);
/* The cached value itself, without consistency. */
XQ_API const xqtime* xq_get_current_time(void);
XQ_API int64_t xq_get_current_local_time(void);

/* ---- Record forms by type code ---- */
/* Writes the form of the type (14, 15, 16, 22, 23, 26, 27) and returns its length;
 * for 16 and 26 a set flag with a non-zero shift writes the value moved by that
 * many minutes. Another type, or a shift leaving the calendar, writes nothing and
 * returns 0. out needs room for 11 bytes. */
XQ_API int32_t xqtime_write_to_rec4(xqenv* env, const xqtime* v, int32_t dtype, uint8_t* out,
                                    int32_t shift_flag, int16_t shift);
/* Reads the form of the type (its full length must be readable). For 16 and 26 the
 * shift is applied and its result put in *status (0 first). Another type gives
 * the empty value and reads nothing. */
XQ_API xqtime xqtime_from_rec4(xqenv* env, const uint8_t* rec, int32_t dtype, int32_t shift_flag,
                               int16_t shift, int* status);
/* Length of the form of a type, 0 for another type. */
XQ_API int32_t xqtime_rec_len(int32_t dtype);

XQ_API void xqdt_date_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt_time_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt_time_tz_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt2_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt_encode_fast_low(const xqtime* v, int32_t dtype, uint8_t* out);
XQ_API void xqdt_tz_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt2_tz_encode_fast(const xqtime* v, uint8_t* out);
XQ_API void xqdt_tz_encode_fast_low(const xqtime* v, int32_t dtype, uint8_t* out);
XQ_API void xq_date_decode_fast(const uint8_t* rec, xqtime* out);
XQ_API void xq_time_decode_fast(const uint8_t* rec, xqtime* out);
XQ_API void xq_time_tz_decode_fast(const uint8_t* rec, xqtime* out);
XQ_API void xqdt_decode_fast(const uint8_t* rec, xqtime* out);
XQ_API void xqdt2_decode_fast(const uint8_t* rec, xqtime* out);
XQ_API void xqdt_decode_fast_low(const uint8_t* rec, int32_t nano, xqtime* out);
/* The same record's fields as xqdt_decode_fast_low and xqtime_decode give them
 * (f: year, month, day, hour, minute, second, nanoseconds), without the xqtime
 * between: the fetch of a timestamp into its C structure. */
XQ_API void xqdt_decode_fields(const uint8_t* rec, int32_t nano, int32_t f[7]);
XQ_API void xqdt_tz_decode_fast(const uint8_t* rec, xqtime* out);
XQ_API void xqdt2_tz_decode_fast(const uint8_t* rec, xqtime* out);

/* Interval forms: the fields as signed 32-bit little-endian, qualifier word last
 * (12 and 24 bytes). */
XQ_API void xq_interval_ym_write_to_rec(const ivym* v, uint8_t* out);
XQ_API void xq_interval_dt_write_to_rec(const ivdt* v, uint8_t* out);
XQ_API ivym xq_interval_ym_read_from_rec(const uint8_t* rec);
XQ_API ivdt xq_interval_dt_read_from_rec(const uint8_t* rec);

/* 12-byte form xqtime_org: the value without byte 12, fraction in microseconds. */
XQ_API int32_t xqtime_to_org_fmt(const xqtime* v, uint8_t* out);
XQ_API int32_t xqtime_from_org_fmt(const uint8_t* in, xqtime* out);
XQ_API void xqtime_org_construct(uint8_t* out, int32_t year, int32_t month, int32_t day,
                                 int32_t hour, int32_t minute, int32_t second, int32_t usec,
                                 int32_t zone);
XQ_API void xqtime_org_deconstruct(const uint8_t* in, int32_t* year, int32_t* month, int32_t* day,
                                   int32_t* hour, int32_t* minute, int32_t* second, int32_t* usec,
                                   int32_t* zone);

/* Integers to values, counted from 1900-01-01 (days; datetime_from_long seconds,
 * or days in mode 3). */
XQ_API int date_from_long(xqenv* env, int64_t n, xqtime* out);
XQ_API int datetime_from_long(xqenv* env, int64_t n, xqtime* out);
XQ_API int time_from_long(xqenv* env, int64_t n, xqtime* out);

/* ================================================================ literals
 *
 * Text to date-time without a format model. The entries return 0, 109 for an
 * empty or blank text, or -6118 when the text is not a literal of the mode, unless
 * said otherwise; they never read past the given length. */

#define XQTIME_WARN_EMPTY 109
#define XQTIME_TYPE_ANY 54 /* any date-time: no type-specific finishing */

/* Literal flags returned by the parser. */
#define XQTIME_LIT_TIME 0x1u /* parsed from the hour */
#define XQTIME_LIT_DATE 0x2u /* date only (MySQL mode); on entry: no colon test */
#define XQTIME_LIT_EMPTY 0x4u /* empty text */
#define XQTIME_LIT_TZ 0x8u /* the text carried a zone */

/* Bits of a precision word beside the digit count in its low 12 bits. */
#define XQTIME_PREC_LTZ 0x1000u /* local time zone */
#define XQTIME_PREC_NO_FRAC 0x2000u /* the fraction becomes 0 */
#define XQTIME_PREC_MASK 0xFFFu

/* Parse-info record: filled once by xqtime_info_set*, then handed to every
 * text-to-date function. Lives on the caller's stack and owns nothing. */
typedef struct xqtime_info {
    int32_t comp_mode; /* COMPATIBLE_MODE */
    int32_t fast_restrict; /* DATETIME_FAST_RESTRICT */
    int32_t ifun_dt_mode; /* IFUN_DATETIME_MODE: 0 six fraction digits, 1 nine */
    int32_t ora_date_fmt; /* ORA_DATE_FMT */
    int32_t strict_flag; /* DATETIME_STRICT_FLAG */
    uint16_t dtype; /* target type code (14, 15, 16, 22, 23, 26, 27, 54) */
    int16_t tz; /* minutes east; 1000 unset */
    uint8_t op_inv; /* kind of the calling operation (format-model engine) */
    int16_t op_inv_arg; /* its detail */
    int32_t cur_year; /* current-year cache, 2147483647 until read */
} xqtime_info;

/* Fill the record for a target type. Zone 1000 is replaced for types 22, 23 and 27
 * by the session's zone (xqtime_get_timezone). */
XQ_API void xqtime_info_set(xqenv* env, xqtime_info* info, int32_t dtype);
XQ_API void xqtime_info_set_with_tz(xqenv* env, xqtime_info* info, int32_t dtype, int32_t tz);
XQ_API void xqtime_info_set_low(xqenv* env, xqtime_info* info, int32_t dtype, int32_t tz);
XQ_API void xqtime_info_adjust_comp_mode(xqtime_info* info, int32_t mode);
XQ_API void xqtime_info_set_op_inv(xqtime_info* info, int32_t op, int32_t arg);

/* The parser. flags in: 1 parse from the hour, 2 no colon test; out: the literal
 * flags. prec out: 0, 6 or 9 fraction digits found; state may be null (the final
 * parse state 1..10). Returns 1 on success, 0 on failure (no code). On failure out
 * may hold partly parsed fields. */
XQ_API int xqtime_from_char_ex_new2_with_nls(xqenv* env, const char* text, uint32_t len,
                                             xqtime_info* info, xqtime* out, uint32_t* flags,
                                             char frac_sep, int32_t* prec, int32_t* state);
XQ_API int xqtime_from_char_ex_new2(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                    xqtime* out, uint32_t* flags, int32_t* prec, int32_t* state);

/* Entries (see the rules above). prec may be null where it is an output. */
XQ_API int xqtime_from_char_ex2_with_info(xqenv* env, const char* text, uint32_t len,
                                          xqtime_info* info, xqtime* out, int32_t* prec);
XQ_API int xqtime_from_char_ex2_with_adjust(xqenv* env, const char* text, uint32_t len,
                                            xqtime_info* info, xqtime* out, int32_t* prec);
XQ_API int xqtime_from_char_ex2(xqenv* env, const char* text, uint32_t len, int32_t dtype,
                                xqtime* out, int32_t* prec);
XQ_API int xqtime_from_char_ex3(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                xqtime* out, int32_t* prec);
XQ_API int xqtime_from_char_ex_info(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                    xqtime* out);
XQ_API int xqtime_from_char_ex(xqenv* env, const char* text, uint32_t len, xqtime* out);
/* 1 or 0. */
XQ_API int xqtime_from_char(xqenv* env, const char* text, uint32_t len, xqtime* out);
/* The type follows the text (zone written or not, fraction digits); the new type
 * code and precision are returned. */
XQ_API int xqtime_from_char_with_chg_dtype(xqenv* env, const char* text, uint32_t len,
                                           xqtime_info* info, xqtime* out, int32_t* dtype,
                                           int32_t* prec);
XQ_API int xqtime_from_char_with_chg_dtype_with_adjust(xqenv* env, const char* text, uint32_t len,
                                                       xqtime_info* info, xqtime* out,
                                                       int32_t* dtype, int32_t* prec);
/* -6146 when the record's zone is outside -779..840. */
XQ_API int xqtime_from_char_with_tz2(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                     xqtime* out);
/* 1 or 0. */
XQ_API int xqtime_from_char_with_tz(xqenv* env, const char* text, uint32_t len, int32_t tz,
                                    xqtime* out);
XQ_API int xqtime_from_char_with_tz_info(xqenv* env, const char* text, uint32_t len,
                                         xqtime_info* info, xqtime* out);
XQ_API int xqtime_tz_from_char_with_dtype_adjust(xqenv* env, const char* text, uint32_t len,
                                                 xqtime_info* info, xqtime* out, int32_t* prec);
/* TIMESTAMP WITH LOCAL TIME ZONE: a written zone moves the clock time into the
 * record's zone; the zone field is left for the caller to drop. */
XQ_API int xqtime_ltz_from_char(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                xqtime* out, uint32_t prec_word);

/* PostgreSQL mode, record types 22, 23, 27: the value moves into the record's zone. */
XQ_API int xqtime_adjust_tz_for_pg(xqenv* env, const xqtime_info* info, xqtime* v);
/* Rounds the fraction to the precision word's digit count (bit 0x2000: to 0) and
 * encodes the value again for the type; out may be in. */
XQ_API int xqtime_round_by_dtype_prec(xqenv* env, const xqtime* in, int32_t dtype,
                                      uint32_t prec_word, xqtime* out);
/* Nanoseconds rounded half up to digits (1000000000 can result); _rm truncates. */
XQ_API int32_t xqtime_trunc_msec(int32_t nanoseconds, int32_t digits);
XQ_API int32_t xqtime_trunc_msec_rm(int32_t nanoseconds, int32_t digits);
/* An offset "+08:00" read as HOUR TO MINUTE; -6146 when unreadable or outside
 * -779..840 minutes. */
XQ_API int xqtime_check_time_zone(const char* text, int32_t* zone);

/* ================================================================ differences */

/* a - b as an interval of the qualifier word (xqtime_datediff with start b). */
XQ_API int datetime_sub_datetime_into_interval_ym(xqenv* env, const xqtime* a, const xqtime* b,
                                                  ivym* out, uint32_t qua);
XQ_API int datetime_sub_datetime_into_interval_dt(xqenv* env, const xqtime* a, const xqtime* b,
                                                  ivdt* out, uint32_t qua);
/* DAY TO SECOND; the fraction precision is read from out->qua. */
XQ_API int datetime_sub_datetime_into_ivdt(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out);
XQ_API int datetime_sub_datetime_into_interval_dttz(xqenv* env, const xqtime* a, const xqtime* b,
                                                    ivdt* out, uint32_t qua);
XQ_API int time_sub_time_into_interval_dttz(xqenv* env, const xqtime* a, const xqtime* b, ivdt* out,
                                            uint32_t qua);
/* The session's zone; without a session the process zone, 480 when unset. */
XQ_API int16_t xqtime_get_timezone(xqenv* env);

/* ================================================================ interval arithmetic */

#define XQTIME_ERR_IV_INVALID (-6115)
#define XQTIME_ERR_DIV_ZERO (-6103)
#define XQTIME_ERR_IV_LEAD (-6126)
#define XQTIME_ERR_IV_MONTH (-6171)
#define XQTIME_ERR_CONVERT (-6101)

/* Result qualifier of an operation between a row and a column qualifier. */
extern const int32_t xqtime_interval_op_map[13][13];
/* Largest leading value by leading precision 0..9. */
extern const int32_t max_lead[10];

XQ_API int get_interval_op_prec(uint32_t a, uint32_t b, uint32_t* out);
XQ_API void interval_expand_prec(uint32_t* qua);
XQ_API void xqdt_clear_interval_ym_info(ivym* v);
XQ_API void xqdt_clear_interval_dt_info(ivdt* v);
XQ_API int interval_ym_add(const ivym* a, const ivym* b, ivym* out);
XQ_API int interval_ym_sub(const ivym* a, const ivym* b, ivym* out);
XQ_API int interval_dt_add(const ivdt* a, const ivdt* b, ivdt* out);
XQ_API int interval_dt_sub(const ivdt* a, const ivdt* b, ivdt* out);
/* NaN factors (0/0 included) give -6117. */
XQ_API int interval_ym_mul(const ivym* a, ivym* out, double k);
XQ_API int interval_ym_div(const ivym* a, ivym* out, double k);
XQ_API int interval_dt_mul(const ivdt* a, ivdt* out, double k);
XQ_API int interval_dt_div(const ivdt* a, ivdt* out, double k);
/* How many times b fits in a, truncated; -6103 for b of total 0. */
XQ_API int interval_ym_division(const ivym* a, const ivym* b, int32_t* out);
XQ_API int interval_dt_division(const ivdt* a, const ivdt* b, int32_t* out);
/* target->qua names the target qualifier word; round 1 rounds the cut fields. */
XQ_API int cast_interval_ym(ivym* target, const ivym* src, int32_t round);
XQ_API int cast_interval_dt(ivdt* target, const ivdt* src, int32_t round);
/* Nothing is written back on failure (-6126). */
XQ_API int xq_interval_round(int32_t* day, int32_t* hour, int32_t* minute, int32_t* second,
                             int32_t* fraction, int32_t src_digits, int32_t next_digit,
                             int32_t dst_digits, int32_t lead_max, int32_t qua);
XQ_API int xq_interval_add_by_fmt_inl(int32_t* day, int32_t* hour, int32_t* minute, int32_t* second,
                                      int32_t* fraction, int32_t unit, int64_t amount,
                                      int32_t lead_max, int32_t qua);
/* Field-wise: -1, 0, 1. */
XQ_API int interval_ym_cmp(const ivym* a, const ivym* b);
XQ_API int interval_dt_cmp(const ivdt* a, const ivdt* b);

/* Year-month arithmetic carrying a fraction of a month (the point part). */
struct xdec;
XQ_API int interval_ym_add_with_pointpart(const ivym* a, const struct xdec* pa, const ivym* b,
                                          const struct xdec* pb, ivym* out, struct xdec* pout);
XQ_API int interval_ym_sub_with_pointpart(const ivym* a, const struct xdec* pa, const ivym* b,
                                          const struct xdec* pb, ivym* out, struct xdec* pout);
XQ_API int interval_ym_mul_with_pointpart(xqenv* env, const ivym* a, const struct xdec* p,
                                          ivym* out, struct xdec* pout, double k);
XQ_API int interval_ym_div_with_pointpart(xqenv* env, const ivym* a, const struct xdec* p,
                                          ivym* out, struct xdec* pout, double k);

/* ================================================================ interval text */

/* Longest interval text written by the *_to_char functions, terminator included.
 * REQUIRES: their buffer holds this many bytes. */
#define XQ_INTERVAL_TEXT_MAX 128

struct mem_heap;

/* A literal (INTERVAL '...' qualifier) or, failing that, a bare value read by the
 * target qualifier word. Failures are pushed under the function's name. */
XQ_API int xq_interval_ym_from_char(xqenv* env, const char* text, ivym* out, uint32_t qua);
XQ_API int xq_interval_dt_from_char(xqenv* env, const char* text, ivdt* out, uint32_t qua);
/* The literal form alone, converted to qua; 1 or 0. restrict_hm: a day-time literal
 * only as HOUR or HOUR TO MINUTE. */
XQ_API int xq_interval_cast_string(xqenv* env, const char* text, uint32_t qua, ivym* ym, ivdt* dt,
                                   int32_t restrict_hm);
XQ_API int xq_interval_cast_ym_string(xqenv* env, const char* text, uint32_t* qua, ivym* out,
                                      struct mem_heap* heap);
XQ_API int xq_interval_cast_dt_string(xqenv* env, const char* text, uint32_t* qua, ivdt* out,
                                      struct mem_heap* heap);
/* The front of a literal: an upper-cased heap copy, the value text between the
 * quotes (zero-terminated in the copy), the cursor after the quote, the copy's end
 * and the sign before the quote. 1 when a qualifier follows. */
XQ_API int xq_interval_cast_str_low(xqenv* env, const char* text, char** copy, char** value,
                                    char** cursor, char** end, int32_t* sign,
                                    struct mem_heap* heap);
/* Keyword and precision readers of the literal (internal, not exported). */
XQ_API int xq_process_sub_cast_string(const char* text, const char* keyword, char** cursor);
XQ_API int xq_process_precison_cast_string(xqenv* env, const char* text, char** cursor,
                                           int32_t* prec, int32_t def, int32_t max,
                                           struct mem_heap* heap);
XQ_API int xq_process_precison_second_cast_string(xqenv* env, const char* text, char** cursor,
                                                  int32_t* lead, int32_t lead_def, int32_t lead_max,
                                                  int32_t* frac, int32_t frac_def, int32_t frac_max,
                                                  struct mem_heap* heap);
/* Bare values by qualifier word (internal, not exported); sign in/out. 0 or a code. */
XQ_API int xq_get_ym_from_str(const char* text, uint32_t qua, ivym* out, int32_t* sign);
XQ_API int xq_get_dt_from_str(const char* text, uint32_t qua, ivdt* out, int32_t* sign);
XQ_API int xq_ym_from_char_ex(const char* text, ivym* out, uint32_t qua);
XQ_API int xq_dt_from_char_ex(const char* text, ivdt* out, uint32_t qua);
XQ_API int optok(const char* text, int32_t* sign);
XQ_API int separate_one_from_dtstr(const char* text, int32_t* number, char stop);
XQ_API int separate_fraction_from_dtstr(const char* text, int32_t* fraction, char stop,
                                        int32_t* seventh);
/* Text out; qua 0: the value's own word. Each returns 1. */
XQ_API int xq_interval_ym_to_char(const ivym* v, char* buf, uint32_t qua);
XQ_API int xq_interval_dt_to_char(const ivdt* v, char* buf, uint32_t qua);
XQ_API int xq_interval_ym_to_char_ora_fmt(const ivym* v, char* buf, uint32_t qua);
XQ_API int xq_interval_dt_to_char_ora_fmt(const ivdt* v, char* buf, uint32_t qua);
XQ_API int xq_interval_dt_to_char_oracle(const ivdt* v, char* buf, uint32_t qua);
/* The type name, e.g. "INTERVAL DAY(2) TO SECOND(6)"; other qualifiers write "". */
XQ_API void interval_ntype_to_name(uint32_t qua, char* buf);

XQ_EXTERN_C_END

#endif
