/* Packed date and time values, named time-zone regions, the default NLS date
 * formats, the date functions of the compatibility modes, Unix time and SCN, and
 * the double-word value.
 *
 * Status codes are 0 or a negative code of the error catalogue; nothing here
 * pushes on the error stack. An environment argument (may be null) is read only for
 * COMPATIBLE_MODE. Texts that come from SQL are read only up to their given length
 * (or their terminator where no length is taken). Writers into caller buffers state
 * the capacity they need below (REQUIRES) and never write beyond it. */
#ifndef XQ_XQTIME2_H
#define XQ_XQTIME2_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

struct xdec;
struct nstr;

#define XQTIME_ERR_INVALID_DATE (-6123)
#define XQTIME_ERR_DATA_LOSE (-6149)
#define XQTIME_ERR_INVALID_ARG (-4702)
#define XQTIME_ERR_NO_FILE (-2405)

/* ================================================================ packed values
 *
 * Date word: 3 bytes, year bits 0-14 (a value above 9999 reads as value - 32768),
 * month bits 15-18, day bits 19-23. Time word: hour bits 0-4, minute 5-10, second
 * 11-16, fraction from bit 17 (20 bits of microseconds, or 30 of nanoseconds).
 * xqdt = date word + microsecond time word (8 bytes, record form of type 16);
 * xqdt2 = date word + nanosecond time word (9 bytes, type 26). The functions take
 * the bytes; no field access checks ranges. */

#define XQDT_SIZE 8
#define XQDT2_SIZE 9
#define XQDT_DATE_SIZE 3

typedef struct xqdt {
    uint8_t b[XQDT_SIZE];
} xqdt;

typedef struct xqdt2 {
    uint8_t b[XQDT2_SIZE];
} xqdt2;

/* Longest text of the packed writers and of time_to_char, NUL included.
 * REQUIRES: their buffer holds this many bytes. */
#define XQDT_TEXT_MAX 40

/* Field of count bits (1..32) at bit first, little-endian over the bytes it spans. */
XQ_API uint32_t xqdt_getbit(const uint8_t* bytes, uint32_t first, uint32_t count);
/* Replaces exactly the field's bits. */
XQ_API void xqdt_setbit(uint8_t* bytes, uint32_t first, uint32_t count, uint32_t value);

XQ_API int32_t xq_date_get_year(const uint8_t* date);
XQ_API int32_t xqdt_getyear(const uint8_t* date);
XQ_API int32_t xq_date_get_month(const uint8_t* date);
XQ_API int32_t xq_date_get_day(const uint8_t* date);
XQ_API void xq_date_set_year(uint8_t* date, int32_t year);
XQ_API void xq_date_set_month(uint8_t* date, int32_t month);
XQ_API void xq_date_set_day(uint8_t* date, int32_t day);

XQ_API int32_t xq_time_get_hour(const uint8_t* time);
XQ_API int32_t xq_time_get_min(const uint8_t* time);
XQ_API int32_t xq_time_get_sec(const uint8_t* time);
XQ_API int32_t xq_time_get_msec(const uint8_t* time); /* microseconds */
XQ_API int32_t xq_time_get_msec_low(const uint8_t* time, int32_t nano);
XQ_API void xq_time_set_hour(uint8_t* time, int32_t hour);
XQ_API void xq_time_set_min(uint8_t* time, int32_t minute);
XQ_API void xq_time_set_sec(uint8_t* time, int32_t second);
XQ_API void xq_time_set_msec(uint8_t* time, int32_t usec);
XQ_API void xq_time_set_msec_low(uint8_t* time, int32_t value, int32_t nano);

/* Timestamp fields; env is not read. */
XQ_API int32_t xqdt_get_year(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt_get_month(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt_get_day(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt_get_hour(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt_get_min(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt_get_sec(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt_get_msec(xqenv* env, const uint8_t* dt); /* microseconds */
XQ_API int32_t xqdt2_get_year(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt2_get_month(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt2_get_day(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt2_get_hour(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt2_get_min(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt2_get_sec(xqenv* env, const uint8_t* dt);
XQ_API int32_t xqdt2_get_msec(xqenv* env, const uint8_t* dt); /* nanoseconds */
XQ_API void xqdt_set_year(uint8_t* dt, int32_t year);
XQ_API void xqdt_set_month(uint8_t* dt, int32_t month);
XQ_API void xqdt_set_day(uint8_t* dt, int32_t day);
XQ_API void xqdt_set_hour(uint8_t* dt, int32_t hour);
XQ_API void xqdt_set_min(uint8_t* dt, int32_t minute);
XQ_API void xqdt_set_sec(uint8_t* dt, int32_t second);
XQ_API void xqdt_set_msec(uint8_t* dt, int32_t usec);
XQ_API void xqdt2_set_msec(uint8_t* dt, int32_t nsec);
XQ_API void xqdt_set_msec_low(uint8_t* dt, int32_t value, int32_t nano);
XQ_API uint8_t* xqdt_get_date_from_datetime(uint8_t* dt);
XQ_API uint8_t* xqdt_get_time_from_datetime(uint8_t* dt);

/* Validation: 0 or -6123. The all-zero date is valid; there is no gap check. */
XQ_API int xqdt_date_validate(xqenv* env, const uint8_t* date);
XQ_API int xqdt_date_validate_ex(xqenv* env, int32_t year, int32_t month, int32_t day);
XQ_API int xqdt_time_validate(const uint8_t* time);
XQ_API int xqdt2_time_validate(const uint8_t* time);
XQ_API int xqdt_time_validate_low(const uint8_t* time, int32_t nano);
XQ_API int xqdt_datetime_validate(xqenv* env, const uint8_t* dt);
XQ_API int xqdt2_datetime_validate(xqenv* env, const uint8_t* dt);
XQ_API int xqdt_datetime_validate_low(xqenv* env, const uint8_t* dt, int32_t nano);

/* Encoding without validation. */
XQ_API void xqdt_encode(xqenv* env, uint8_t* out, int32_t year, int32_t month, int32_t day,
                        int32_t hour, int32_t minute, int32_t second, int32_t usec);
XQ_API void xqdt2_encode(xqenv* env, uint8_t* out, int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second, int32_t nsec);
XQ_API void xqdt_encode_low(xqenv* env, uint8_t* out, int32_t nano, int32_t year, int32_t month,
                            int32_t day, int32_t hour, int32_t minute, int32_t second,
                            int32_t fraction);
XQ_API void xqdt_date_encode(uint8_t* out, int32_t year, int32_t month, int32_t day);
XQ_API void xqdt_clear_dt_info(uint8_t* out, int32_t nano);
XQ_API void xqdt_clear_date_info(uint8_t* out);
XQ_API void xqdt_decode(xqenv* env, const uint8_t* dt, int32_t* year, int32_t* month, int32_t* day,
                        int32_t* hour, int32_t* minute, int32_t* second, int32_t* usec);
XQ_API void xqdt2_decode(xqenv* env, const uint8_t* dt, int32_t* year, int32_t* month, int32_t* day,
                         int32_t* hour, int32_t* minute, int32_t* second, int32_t* nsec);
XQ_API void xq_date_decode(xqenv* env, const uint8_t* date, int32_t* year, int32_t* month,
                           int32_t* day);
XQ_API void xq_time_decode(const uint8_t* time, int32_t* hour, int32_t* minute, int32_t* second,
                           int32_t* usec);
XQ_API void xq_time_decode_low(const uint8_t* time, int32_t nano, int32_t* hour, int32_t* minute,
                               int32_t* second, int32_t* fraction);

/* Clock: local date-time (whole seconds, or with microseconds). */
XQ_API xqdt xqdt_now(xqenv* env);
XQ_API xqdt xqdt_now_ex(xqenv* env);
XQ_API void xqdt_from_time(xqenv* env, int64_t seconds, uint8_t* out);
XQ_API void xqdt_from_time_ex(xqenv* env, int64_t seconds, int32_t usec, uint8_t* out);
/* Unix seconds of the value read as local time (daylight saving decided by the
 * OS rules); the fraction is ignored. */
XQ_API int64_t xqdt_to_time(xqenv* env, const uint8_t* dt);
/* The clock's seconds into *seconds (may be null); returns its microseconds, or
 * its milliseconds. */
XQ_API int64_t xq_get_micro_sec(int64_t* seconds);
XQ_API int64_t xq_get_millisec(int64_t* seconds);
/* Packed clock value: seconds * 2^20 | microseconds. */
XQ_API int64_t xq_get_time_with_micro(void);
XQ_API void xq_time_with_micro_split(int64_t packed, int64_t* seconds, int32_t* usec);

/* Weekday 0 Sunday .. 6 Saturday (proleptic Gregorian). */
XQ_API int32_t xq_date_day_of_week(xqenv* env, const uint8_t* date);
XQ_API int32_t xqdt_day_of_week(xqenv* env, const uint8_t* dt);
/* -1, 0, 1. */
XQ_API int xqdt_date_cmp(xqenv* env, const uint8_t* a, const uint8_t* b);
XQ_API int xqdt_time_cmp(const uint8_t* a, const uint8_t* b);
XQ_API int xqdt2_time_cmp(const uint8_t* a, const uint8_t* b);
XQ_API int xqdt_time_cmp_low(const uint8_t* a, const uint8_t* b, int32_t nano);
XQ_API int xqdt_cmp(xqenv* env, const uint8_t* a, const uint8_t* b);
/* a - b in days, no gap; days from 1 January of year to the date (-1 before it). */
XQ_API int32_t xqdt_diff_day(xqenv* env, const uint8_t* a, const uint8_t* b);
XQ_API int32_t xq_date_diff_day(xqenv* env, const uint8_t* a, const uint8_t* b);
XQ_API int32_t xq_date_n_days_from_year(xqenv* env, const uint8_t* date, int32_t year);
/* a - b in seconds, saturated to the 32-bit range; fractions ignored. */
XQ_API int32_t xqdt_diff_sec(xqenv* env, const uint8_t* a, const uint8_t* b);
XQ_API int32_t xq_time_diff_sec(const uint8_t* a, const uint8_t* b);
XQ_API int32_t xq_time_nsecs_from_midnight(const uint8_t* time);

/* Text. xqdt_from_char reads a zero-terminated literal; nothing is written on
 * failure. The writers return 1, or 0 for an invalid date or time form.
 * REQUIRES: buf holds XQDT_TEXT_MAX bytes. */
XQ_API int xqdt_from_char(xqenv* env, const char* text, uint8_t* out);
XQ_API int xqdt_to_char(xqenv* env, const uint8_t* dt, char* buf, int32_t unused);
XQ_API int xqdt2_to_char(xqenv* env, const uint8_t* dt, char* buf, int32_t unused);
XQ_API int xq_date_to_char(xqenv* env, const uint8_t* date, char* buf);
XQ_API int xq_time_to_char(const uint8_t* time, char* buf);
XQ_API int char_to_time(xqenv* env, const char* text, int64_t* out);
XQ_API int time_to_char(xqenv* env, int64_t packed, char* buf);

/* Date format model of a CONVERT style; kind 3 (a zoned value) picks the zoned
 * model. Null for an unknown style. */
XQ_API const char* xqdt_fmt_str_by_style(int32_t style, int32_t kind);

/* ================================================================ regions and NLS formats */

#define XQTIME_TZ_REGION_COUNT 533
#define XQTIME_TZ_NAME_MAX 128 /* longer names are never found */
#define XQTIME_TZ_HASH_CELLS 1000
#define XQTIME_TZ_OFFSET_SIZE 7 /* "+08:00" and its NUL */

typedef struct xqtime_tz_region {
    const char* name;
    const char* offset;
} xqtime_tz_region;

/* The fixed region table (generated, read-only). */
extern const xqtime_tz_region global_time_zone[XQTIME_TZ_REGION_COUNT];

typedef struct xqtime_tz_node xqtime_tz_node;
struct xqtime_tz_node {
    const xqtime_tz_region* row;
    uint32_t fold; /* fold of the upper-cased name */
    xqtime_tz_node* prev;
    xqtime_tz_node* next;
    xqtime_tz_node* chain; /* next node of the same cell */
};

/* Region index, process-wide: written by init/deinit at start-up and shut-down
 * only, read without a lock. */
typedef struct xqtime_tz_index {
    int32_t built;
    uint32_t n_nodes;
    xqtime_tz_node* first;
    xqtime_tz_node* last;
    void* table; /* hash_table of the calculation hooks */
} xqtime_tz_index;
extern xqtime_tz_index global_time_zone_info;

/* Builds the index through the hash-table hooks; without them, or when memory runs
 * out, the index stays unbuilt and lookups scan the table. */
XQ_API void xqtime_time_zone_init(xqenv* env);
XQ_API void xqtime_time_zone_deinit(xqenv* env);
XQ_API void xqtime_time_zone_deinit_low(xqenv* env);
/* 1 and the offset text copied into offset (may be null) when name is a region,
 * compared without regard to case; else 0. name is zero-terminated.
 * REQUIRES: offset holds XQTIME_TZ_OFFSET_SIZE bytes. */
XQ_API int xqtime_time_zone_is_valid(const char* name, char* offset);

/* Default NLS formats, process-wide: slots 0..4 date language 0, 5..9 language 1,
 * by index 0 DATE, 1 TIME, 2 TIMESTAMP, 3 TIMESTAMP WITH TIME ZONE, 4 TIME WITH
 * TIME ZONE. Built once at start-up, read without a lock. */
#define XQTIME_NLS_FMT_COUNT 5
typedef struct xqtime_nls_fmts {
    struct mem_heap* heap;
    dfm* fmts[2 * XQTIME_NLS_FMT_COUNT];
} xqtime_nls_fmts;
extern xqtime_nls_fmts global_ora_dfms;

/* An empty or null text takes the default model of its index; the first character
 * of radix (null or empty: '.') is the models' radix character. Returns 0 or the
 * first parse failure; a text that fails leaves its slots empty. -503 when the
 * heap cannot be made. */
XQ_API int xqtime_fmts_init(xqenv* env, const char* date_fmt, const char* time_fmt,
                            const char* ts_fmt, const char* tstz_fmt, const char* ttz_fmt,
                            const char* radix);
/* Parses text for idx in both languages; the second parse's result. */
XQ_API int xqtime_fmt_init(xqenv* env, const char* text, int32_t idx, char radix);
XQ_API void xqtime_fmts_deinit(xqenv* env);
/* The language-1 model for languages 1 and 3, else the language-0 one; null before
 * xqtime_fmts_init or for an index outside 0..4. */
XQ_API const dfm* xqtime_fmt_get(int32_t idx, int32_t lang);
/* The default model text of an index (null outside 0..4). */
XQ_API const char* xqtime_fmt_default_text(int32_t idx);

/* ================================================================ compatibility-mode functions */

/* Capacities of the writers below, NUL included. */
#define XQTIME_NAME_TEXT_MAX 16
#define XQTIME_AGE_TEXT_MAX 64

/* The value (with a zone) moved to UTC in place. */
XQ_API int xqtime_to_utc(xqenv* env, xqtime* v);
/* "%04d-%02d-%02d"; returns the length. REQUIRES: buf holds XQTIME_NAME_TEXT_MAX. */
XQ_API int32_t xqtime_parse_date_to_char(const xqtime* v, char* buf, int32_t* out_len);
/* English weekday or month name. REQUIRES: buf holds XQTIME_NAME_TEXT_MAX bytes. */
XQ_API int xqtime_parse_dayname(xqenv* env, const xqtime* v, char* buf, int32_t* out_len);
XQ_API int xqtime_parse_monthname(const xqtime* v, char* buf, int32_t* out_len);

/* EXTRACT (field codes of xqtime_add_unit); -6803 for a field not accepted. */
XQ_API int xqtime_parse_extract_date(xqenv* env, int32_t field, const xqtime* v, int32_t week_mode,
                                     int32_t* out);
XQ_API int xqtime_parse_extract_time(xqenv* env, int32_t field, const xqtime* v, int32_t week_mode,
                                     int32_t* out);
XQ_API int xqtime_parse_extract_datetime(xqenv* env, int32_t field, const xqtime* v,
                                         int32_t week_mode, int32_t* out);
/* From len bytes of text: a literal, else an AGE text; 109 for an empty text. */
XQ_API int xqtime_parse_extract_str(xqenv* env, int32_t field, const char* text, uint32_t len,
                                    int32_t week_mode, int32_t* out);
/* From len bytes of AGE text; fields 1..5 and 14 need out, 6 needs dout. -6118 for
 * a text outside the grammar, -6803 for a field or a missing output. */
XQ_API int xqtime_parse_extract_age_str(int32_t field, const char* text, uint32_t len, int32_t* out,
                                        double* dout);
XQ_API int xqtime_parse_extract_iv_ym(int32_t field, const ivym* v, int32_t* out);
XQ_API int xqtime_parse_extract_iv_dt(int32_t field, const ivdt* v, int32_t* out);
XQ_API int xqtime_parse_extract_msec(int32_t field, const xqtime* v, double* out);
XQ_API int xqtime_parse_extract_ivdt_msec(int32_t field, const ivdt* v, double* out);

XQ_API int xqtime_parse_last_day(xqenv* env, const xqtime* v, xqtime* out);
XQ_API int xqtime_parse_weeks_between(xqenv* env, const xqtime* a, const xqtime* b, int32_t* out);
/* Weekday number by week start (0 Sunday 0, 1 Sunday 1, 2 Monday 0). A date in the
 * October 1582 gap is moved in the caller's value. */
XQ_API int xqtime_weekday_in(xqenv* env, xqtime* v, int32_t week_start, int32_t* out);
XQ_API int xqtime_weekday_in_for_glgl_special_old(xqenv* env, xqtime* v, int32_t* out);
XQ_API int xqtime_weekday_in_for_glgl_special(xqenv* env, int32_t mode, xqtime* v, int32_t* out);
XQ_API int xqtime_parse_months_between(xqenv* env, const xqtime* a, const xqtime* b,
                                       struct xdec* out);
/* DATE_PART field name of a string operand; 0 when unknown. */
XQ_API uint8_t xqtime_parse_date_part_field_for_pg(const struct nstr* name);
/* Date language of an NLS_DATE_LANGUAGE value of len bytes: 0, 1, 3, or -1 (1 with
 * default_flag 1). */
XQ_API int32_t xqtime_get_date_langid_by_nls_val(int32_t mode, const char* name, uint32_t len,
                                                 int32_t default_flag);
/* AGE text of a - b. REQUIRES: out holds XQTIME_AGE_TEXT_MAX bytes. */
XQ_API int xqtime_get_age_str_pg(xqenv* env, const xqtime* a, const xqtime* b, char* out,
                                 int32_t* out_len);

/* ================================================================ Unix time, SCN, conversions */

#define XQTIME_SCN_BASE 1531872000LL /* 2018-07-18 00:00:00 UTC */
#define XQTIME_LTIME_TEXT_MAX 32

XQ_API void xqtime_unix_build_begin_dt(xqenv* env, xqtime* out, int32_t zone);
XQ_API int xqtime_from_unix_time(xqenv* env, int32_t zone, int32_t seconds, xqtime* out);
/* The time is rounded to microseconds half away from zero (-0.0000005 is
 * -0.000001, as 0.0000005 is 0.000001), then floored to whole seconds with the
 * rest as the fraction: -1.25 is 1969-12-31 23:59:58.75. */
XQ_API int xqtime_from_unix_time_dec_to_dt(xqenv* env, const struct xdec* d, int32_t zone,
                                           xqtime* out);
XQ_API int xqtime_unix_timestamp(xqenv* env, const xqtime* v, int64_t* out, int32_t round);
XQ_API int xqtime_unix_timestamp_num_to_dec(xqenv* env, const xqtime* v, int64_t seconds,
                                            struct xdec* out);
/* MySQL numbers yymmdd, yyyymmdd, yymmddhhmmss, yyyymmddhhmmss. */
XQ_API int xqtime_unix_timestamp_low(xqenv* env, int64_t number, xqtime* out);
XQ_API int get_ymd_by_digit(xqenv* env, int64_t number, xqtime* v);
XQ_API int get_hms_by_digit(int64_t number, xqtime* v);
/* TO_DAYS (0000-01-01 is day 1); the value is not changed. */
XQ_API int xqtime_to_days(int32_t mode, const xqtime* v, int64_t* out, uint8_t* valid);
XQ_API xqdt xqtime_to_xqdt(xqenv* env, const xqtime* v);
/* Packed record time (seconds << 20 | microseconds) as a local value. */
XQ_API xqtime xqtime_cvt_rrec_time(xqenv* env, int64_t packed);

XQ_API int64_t xqtime_get_orascn(void);
XQ_API void xqtime_orascn_decode(int64_t scn, int64_t* seconds, int32_t* msec);
XQ_API int64_t xqtime_get_orascn_by_unix_msec(int64_t msec);

/* MySQL DATE_FORMAT pattern (zero-terminated) to a date format model; the model's
 * length, or -1 when it would exceed DFM_TEXT_MAX (out then holds "").
 * REQUIRES: out holds DFM_TEXT_MAX + 1 bytes. */
XQ_API int32_t xqtime_convert_fmt(const char* fmt, char* out);
/* Appends text[from..to) in double quotes at out + *out_len; 0, or -1 (nothing
 * written) when out would exceed DFM_TEXT_MAX characters. */
XQ_API int xqtime_copy_split(const char* text, char* out, uint32_t* out_len, uint32_t from,
                             uint32_t to);
/* Weekday name or number (zero-terminated): 0 Sunday .. 6, or 8. */
XQ_API int32_t xqtime_convert_weekday(uint32_t charset, const char* text);

XQ_API int xqtime_is_month_end_day(xqenv* env, const xqtime* v);
XQ_API int xqtime_set_month_end_day(xqenv* env, xqtime* v);
XQ_API int xqtime_glgl_need_adjust_by_zero(const xqtime* v);
XQ_API int xqtime_glgl_need_adjust_for_w(const xqtime* v);
/* REQUIRES: out holds XQTIME_LTIME_TEXT_MAX bytes. */
XQ_API void xqtime_ltime_to_char(int64_t seconds, char* out);
XQ_API void time_now_to_str(char* out);
XQ_API void time_now_to_str_sec(char* out);
/* which 0: creation (status change), 1: modification. 0, -2405, or -6803 for another
 * choice. */
XQ_API int xqtime_get_file_create_time(xqenv* env, const char* path, xqtime* out, int32_t which);

/* A format element: its kind and its text. 1 for kinds 1 and 2, else 0. */
typedef struct xqtime_fmt_elem {
    int32_t kind;
    const char* text;
} xqtime_fmt_elem;
XQ_API int xqtime_dt_fmt_is_for_xdec_and_date(const xqtime_fmt_elem* elem);

/* ================================================================ double-word value */

/* Unsigned 64-bit value as two halves, low first; ddword_max and ddword_min are
 * the plus and minus infinity of comparisons. */
typedef struct ddword {
    uint32_t low;
    uint32_t high;
} ddword;

XQ_API ddword ddword_create(uint32_t high, uint32_t low);
XQ_API ddword ddword_zero_create(void);
XQ_API ddword ddword_max_create(void);
XQ_API ddword ddword_min_create(void);
XQ_API uint32_t ddword_get_high(ddword v);
XQ_API uint32_t ddword_get_low(ddword v);
XQ_API int ddword_is_max(ddword v);
XQ_API int ddword_is_min(ddword v);
XQ_API int ddword_cmp(ddword a, ddword b);
/* Wraps modulo 2^64 (the sentinels too). */
XQ_API ddword ddword_add(ddword v, uint32_t addend);

XQ_EXTERN_C_END

#endif
