/* Helpers shared by the date-time sources. */
#ifndef XQ_CALC_XQTIME_PRIV_H
#define XQ_CALC_XQTIME_PRIV_H

#include <stdint.h>

#include "xq/calc.h"
#include "xq/cpu.h"
#include "xq/xqtime.h"

/* Byte offsets of the 13-byte value. */
enum {
    XQT_YEAR = 0,
    XQT_MONTH = 2,
    XQT_DAY = 3,
    XQT_HOUR = 4,
    XQT_MIN = 5,
    XQT_SEC = 6,
    XQT_FRAC_LO = 7,
    XQT_TZ = 10,
    XQT_FRAC_HI = 12
};

static inline int32_t
xqt_mode(xqenv* env)
{
    return calc_var_get_compatible_mode(env);
}

/* Modes whose calendar is proleptic Gregorian (no October 1582 gap). */
static inline bool
xqt_proleptic(int32_t mode)
{
    return mode == CALC_MODE_MSSQL || mode == CALC_MODE_MYSQL || mode == CALC_MODE_PG;
}

static inline uint32_t
xqt_rd16(const uint8_t* p)
{
    return cpu_read_2bytes(p);
}

static inline void
xqt_wr16(uint8_t* p, uint32_t v)
{
    cpu_write_2bytes(p, v);
}

static inline int32_t
xqt_year(const xqtime* v)
{
    return (int16_t)xqt_rd16(v->b + XQT_YEAR);
}

static inline int32_t
xqt_zone(const xqtime* v)
{
    return (int16_t)xqt_rd16(v->b + XQT_TZ);
}

static inline uint32_t
xqt_frac(const xqtime* v)
{
    const uint8_t* b = v->b;
    return (uint32_t)b[7] | ((uint32_t)b[8] << 8) | ((uint32_t)b[9] << 16) |
           ((uint32_t)b[12] << 24);
}

static inline void
xqt_set_frac(xqtime* v, uint32_t f)
{
    v->b[7] = (uint8_t)f;
    v->b[8] = (uint8_t)(f >> 8);
    v->b[9] = (uint8_t)(f >> 16);
    v->b[12] = (uint8_t)(f >> 24);
}

extern "C" {
/* Today's local date; -6118 when the clock cannot be read. */
int xqtime_get_local_today(int32_t* year, int32_t* month, int32_t* day);
/* Length of a year in days by the mode. */
int32_t xqtime_year_days(int32_t mode, int32_t year);
/* Seconds and microseconds of the real-time clock; -6118 when it cannot be read. */
int xqtime_read_clock(int64_t* seconds, int64_t* microseconds);
/* format_time over 64-bit fields: floor carries, the day carry returned. */
int64_t xqtime_format_time64(int64_t* hour, int64_t* minute, int64_t* second, int64_t* fraction);
}

#endif
