/* Stored record forms of dates, times, timestamps and intervals, the 12-byte
 * xqtime_org form, and integers turned into date-time values. The forms are
 * exchanged with the server unchanged, so every bit position here is fixed. */
#include <string.h>

#include "xq/cpu.h"
#include "xqtime_priv.h"

namespace {

// Converts xqtime values to and from their fixed stored records, a 12-byte form and plain
// integers. Records are built from a 3-byte date word, a 5- or 6-byte time word and a 2-byte zone,
// in that order, leaving out the parts a type lacks. The type code picks the layout in the write
// and read dispatchers, which can also move zoneless timestamps by a number of minutes. Decoders
// fill the whole xqtime with defaults first and then overwrite what the record holds. The bit
// positions must match the in-place field accessors for packed values.
void
write_date_word(const xqtime* v, uint8_t* out)
{
    // Keeping 15 bits stores a negative year as its value plus 32768, so -1 becomes 32767;
    // date_word_fields reverses this.
    uint32_t y = (uint32_t)xqt_year(v) & 0x7FFF;
    uint32_t m = v->b[XQT_MONTH] & 0xF;
    uint32_t d = v->b[XQT_DAY] & 0x1F;
    // For 2024-07-01 this is 2024 + 7 * 32768 + 524288 = 755688, or 0x0B87E8, stored low byte
    // first as E8 87 0B.
    uint32_t w = y | (m << 15) | (d << 19);
    out[0] = (uint8_t)w;
    out[1] = (uint8_t)(w >> 8);
    out[2] = (uint8_t)(w >> 16);
}

/* The time word: hour, minute, second, then the fraction from bit 17 to the end
 * of the 5- or 6-byte word. */
void
write_time_word(const xqtime* v, bool nano, uint8_t* out)
{
    // An xqtime holds nanoseconds. The short form keeps whole microseconds by truncation, so
    // 123456789 is stored as 123456 and rounding can never carry into the seconds.
    uint64_t frac = nano ? xqt_frac(v) : xqt_frac(v) / 1000;
    // The fraction is shifted in without a mask, so it has to be below one second to fit its 20 or
    // 30 bits.
    uint64_t w = (uint64_t)(v->b[XQT_HOUR] & 0x1F) | ((uint64_t)(v->b[XQT_MIN] & 0x3F) << 5) |
                 ((uint64_t)(v->b[XQT_SEC] & 0x3F) << 11) | (frac << 17);
    int n = nano ? 6 : 5;
    for (int i = 0; i < n; i++) {
        out[i] = (uint8_t)(w >> (8 * i));
    }
}

/* The date word's year, month and day. */
inline void
date_word_fields(const uint8_t* rec, int32_t* year, int32_t* month, int32_t* day)
{
    uint32_t w = (uint32_t)rec[0] | ((uint32_t)rec[1] << 8) | ((uint32_t)rec[2] << 16);
    int32_t y = (int32_t)(w & 0x7FFF);
    // No valid year exceeds 9999, so larger raw values are negative years: 28056 becomes -4712.
    if (y > 9999) {
        y -= 32768;
    }
    *year = y;
    *month = (int32_t)((w >> 15) & 0xF);
    *day = (int32_t)((w >> 19) & 0x1F);
}

/* The time word's hour, minute, second and nanoseconds. */
inline void
time_word_fields(const uint8_t* rec, bool nano, int32_t* hour, int32_t* minute, int32_t* second,
                 uint32_t* frac)
{
    // Only the bytes belonging to the form are read; a sixth byte in the short form would belong
    // to the zone or to whatever follows the record.
    int n = nano ? 6 : 5;
    uint64_t w = 0;
    for (int i = 0; i < n; i++) {
        w |= (uint64_t)rec[i] << (8 * i);
    }
    *hour = (int32_t)(w & 0x1F);
    *minute = (int32_t)((w >> 5) & 0x3F);
    *second = (int32_t)((w >> 11) & 0x3F);
    *frac = nano ? (uint32_t)((w >> 17) & 0x3FFFFFFF) : (uint32_t)((w >> 17) & 0xFFFFF) * 1000u;
}

// Sets year, month and day alone. The caller must have initialised the remaining fields of out.
void
read_date_word(const uint8_t* rec, xqtime* out)
{
    int32_t y, m, d;
    date_word_fields(rec, &y, &m, &d);
    xqt_wr16(out->b + XQT_YEAR, (uint32_t)y);
    out->b[XQT_MONTH] = (uint8_t)m;
    out->b[XQT_DAY] = (uint8_t)d;
}

// Leaves date and zone as they are. The fraction is in nanoseconds for both forms, because
// time_word_fields multiplies microseconds by 1000.
void
read_time_word(const uint8_t* rec, bool nano, xqtime* out)
{
    int32_t h, mi, s;
    uint32_t frac;
    time_word_fields(rec, nano, &h, &mi, &s, &frac);
    out->b[XQT_HOUR] = (uint8_t)h;
    out->b[XQT_MIN] = (uint8_t)mi;
    out->b[XQT_SEC] = (uint8_t)s;
    xqt_set_frac(out, frac);
}

// Copies the 16 bits unchanged, so a negative offset and the no-zone marker both survive the round
// trip.
inline void
write_zone(const xqtime* v, uint8_t* out)
{
    cpu_write_2bytes(out, xqt_rd16(v->b + XQT_TZ));
}

inline void
read_zone(const uint8_t* rec, xqtime* out)
{
    xqt_wr16(out->b + XQT_TZ, cpu_read_2bytes(rec));
}

// Picks out the two timestamp types without a zone, the ones a minute shift applies to.
inline bool
is_timestamp(int32_t dtype)
{
    return dtype == XQ_TYPE_DATETIME || dtype == XQ_TYPE_DATETIME2;
}

}  // namespace

extern "C" {

void
xqdt_date_encode_fast(const xqtime* v, uint8_t* out)
{
    write_date_word(v, out);
}
void
xqdt_time_encode_fast(const xqtime* v, uint8_t* out)
{
    write_time_word(v, false, out);
}

// The zone follows the 5-byte time word, giving 7 bytes in all.
void
xqdt_time_tz_encode_fast(const xqtime* v, uint8_t* out)
{
    write_time_word(v, false, out);
    write_zone(v, out + 5);
}

// Any dtype other than XQ_TYPE_DATETIME2 is written with microseconds. out needs 8 bytes, or 9 for
// the nanosecond form.
void
xqdt_encode_fast_low(const xqtime* v, int32_t dtype, uint8_t* out)
{
    write_date_word(v, out);
    write_time_word(v, dtype == XQ_TYPE_DATETIME2, out + 3);
}

void
xqdt_encode_fast(const xqtime* v, uint8_t* out)
{
    xqdt_encode_fast_low(v, XQ_TYPE_DATETIME, out);
}
void
xqdt2_encode_fast(const xqtime* v, uint8_t* out)
{
    xqdt_encode_fast_low(v, XQ_TYPE_DATETIME2, out);
}

void
xqdt_tz_encode_fast_low(const xqtime* v, int32_t dtype, uint8_t* out)
{
    bool nano = dtype == XQ_TYPE_DATETIME2_TZ;
    write_date_word(v, out);
    write_time_word(v, nano, out + 3);
    // The zone starts after 3 date bytes plus 5 or 6 time bytes, hence offset 8 or 9.
    write_zone(v, out + (nano ? 9 : 8));
}

void
xqdt_tz_encode_fast(const xqtime* v, uint8_t* out)
{
    xqdt_tz_encode_fast_low(v, XQ_TYPE_DATETIME_TZ, out);
}
void
xqdt2_tz_encode_fast(const xqtime* v, uint8_t* out)
{
    xqdt_tz_encode_fast_low(v, XQ_TYPE_DATETIME2_TZ, out);
}

void
xq_date_decode_fast(const uint8_t* rec, xqtime* out)
{
    // A date record has no time or zone, so these defaults are what the caller sees for them:
    // midnight and no zone.
    xqtime_encode_low(out, 0, 0, 0, 0, 0, 0, 0, XQTIME_NO_ZONE);
    read_date_word(rec, out);
}

void
xq_time_decode_fast(const uint8_t* rec, xqtime* out)
{
    xqtime_encode_low(out, 0, 0, 0, 0, 0, 0, 0, XQTIME_NO_ZONE);
    // Must come after the zero fill, which would otherwise wipe the default date given to a bare
    // time.
    xqtime_set_default_ymd_19000101(out);
    read_time_word(rec, false, out);
}

void
xq_time_tz_decode_fast(const uint8_t* rec, xqtime* out)
{
    xq_time_decode_fast(rec, out);
    // The zone is read last because the time decoder has just set the field to XQTIME_NO_ZONE.
    read_zone(rec + 5, out);
}

void
xqdt_decode_fast_low(const uint8_t* rec, int32_t nano, xqtime* out)
{
    xqtime_encode_low(out, 0, 0, 0, 0, 0, 0, 0, XQTIME_NO_ZONE);
    read_date_word(rec, out);
    read_time_word(rec + 3, nano != 0, out);
}

// Unpacks a timestamp without building an xqtime. f receives year, month, day, hour, minute,
// second and nanoseconds, in that order; the last is nanoseconds even when the record holds
// microseconds.
void
xqdt_decode_fields(const uint8_t* rec, int32_t nano, int32_t f[7])
{
    uint32_t frac;
    date_word_fields(rec, &f[0], &f[1], &f[2]);
    time_word_fields(rec + 3, nano != 0, &f[3], &f[4], &f[5], &frac);
    f[6] = (int32_t)frac;
}

void
xqdt_decode_fast(const uint8_t* rec, xqtime* out)
{
    xqdt_decode_fast_low(rec, 0, out);
}
void
xqdt2_decode_fast(const uint8_t* rec, xqtime* out)
{
    xqdt_decode_fast_low(rec, 1, out);
}

void
xqdt_tz_decode_fast(const uint8_t* rec, xqtime* out)
{
    xqdt_decode_fast_low(rec, 0, out);
    read_zone(rec + 8, out);
}

void
xqdt2_tz_decode_fast(const uint8_t* rec, xqtime* out)
{
    xqdt_decode_fast_low(rec, 1, out);
    read_zone(rec + 9, out);
}

// Record length in bytes, 0 for an unknown type. For dates and times the numbers must stay equal
// to what xqtime_write_to_rec4 returns, and the interval lengths are 3 and 6 four-byte fields.
int32_t
xqtime_rec_len(int32_t dtype)
{
    switch (dtype) {
    case XQ_TYPE_DATE:
        return 3;
    case XQ_TYPE_TIME:
        return 5;
    case XQ_TYPE_DATETIME:
        return 8;
    case XQ_TYPE_DATETIME2:
        return 9;
    case XQ_TYPE_TIME_TZ:
        return 7;
    case XQ_TYPE_DATETIME_TZ:
        return 10;
    case XQ_TYPE_DATETIME2_TZ:
        return 11;
    case XQ_TYPE_INTERVAL_YM:
        return 12;
    case XQ_TYPE_INTERVAL_DT:
        return 24;
    default:
        return 0;
    }
}

// Returns the number of bytes written, or 0 when nothing was. Interval types also give 0 here, as
// they have their own writers. The shift is in minutes and is ignored for dates, bare times and
// zoned types.
int32_t
xqtime_write_to_rec4(xqenv* env, const xqtime* v, int32_t dtype, uint8_t* out, int32_t shift_flag,
                     int16_t shift)
{
    switch (dtype) {
    case XQ_TYPE_DATETIME:
    case XQ_TYPE_DATETIME2: {
        // The shift works on a copy, so the caller's value stays unchanged.
        xqtime moved = *v;
        /* A shift that leaves the calendar cannot be reported here: nothing is
         * written and the length 0 tells the caller. */
        if (shift_flag != 0 && shift != 0 &&
            xqtime_add_by_fmt(env, v, XQTIME_UNIT_MINUTE, shift, &moved) != 0) {
            return 0;
        }
        xqdt_encode_fast_low(&moved, dtype, out);
        return dtype == XQ_TYPE_DATETIME ? 8 : 9;
    }
    case XQ_TYPE_DATE:
        xqdt_date_encode_fast(v, out);
        return 3;
    case XQ_TYPE_TIME:
        xqdt_time_encode_fast(v, out);
        return 5;
    case XQ_TYPE_TIME_TZ:
        xqdt_time_tz_encode_fast(v, out);
        return 7;
    case XQ_TYPE_DATETIME_TZ:
    case XQ_TYPE_DATETIME2_TZ:
        xqdt_tz_encode_fast_low(v, dtype, out);
        return dtype == XQ_TYPE_DATETIME_TZ ? 10 : 11;
    default:
        return 0;
    }
}

// Adds the shift exactly as the writer does, so undoing a shift applied on writing takes the
// opposite sign: written with 60, read with -60.
xqtime
xqtime_from_rec4(xqenv* env, const uint8_t* rec, int32_t dtype, int32_t shift_flag, int16_t shift,
                 int* status)
{
    xqtime v;
    if (status != nullptr) {
        *status = 0;
    }
    switch (dtype) {
    case XQ_TYPE_DATETIME:
        xqdt_decode_fast(rec, &v);
        break;
    case XQ_TYPE_DATETIME2:
        xqdt2_decode_fast(rec, &v);
        break;
    case XQ_TYPE_DATE:
        xq_date_decode_fast(rec, &v);
        break;
    case XQ_TYPE_TIME:
        xq_time_decode_fast(rec, &v);
        break;
    case XQ_TYPE_TIME_TZ:
        xq_time_tz_decode_fast(rec, &v);
        break;
    case XQ_TYPE_DATETIME_TZ:
        xqdt_tz_decode_fast(rec, &v);
        break;
    case XQ_TYPE_DATETIME2_TZ:
        xqdt2_tz_decode_fast(rec, &v);
        break;
    default:
        // An unknown type gives the default value, and status stays 0.
        xqtime_fill_default_19000101(&v);
        return v;
    }
    if (is_timestamp(dtype) && shift_flag != 0 && shift != 0) {
        // A failed shift is reported through status alone, so a caller passing null cannot learn
        // of it.
        int rc = xqtime_add_by_fmt(env, &v, XQTIME_UNIT_MINUTE, shift, &v);
        if (status != nullptr) {
            *status = rc;
        }
    }
    return v;
}

/* ---- Interval forms ---- */

void
xq_interval_ym_write_to_rec(const ivym* v, uint8_t* out)
{
    cpu_write_4bytes(out, (uint32_t)v->year);
    cpu_write_4bytes(out + 4, (uint32_t)v->month);
    cpu_write_4bytes(out + 8, (uint32_t)v->qua);
}

void
xq_interval_dt_write_to_rec(const ivdt* v, uint8_t* out)
{
    // The order of this array is the stored order, which xq_interval_dt_read_from_rec repeats with
    // offsets 0 to 20.
    const int32_t f[6] = {v->day, v->hour, v->minute, v->second, v->fraction, v->qua};
    for (int i = 0; i < 6; i++) {
        cpu_write_4bytes(out + 4 * i, (uint32_t)f[i]);
    }
}

ivym
xq_interval_ym_read_from_rec(const uint8_t* rec)
{
    ivym v;
    v.year = (int32_t)cpu_read_4bytes(rec);
    v.month = (int32_t)cpu_read_4bytes(rec + 4);
    v.qua = (int32_t)cpu_read_4bytes(rec + 8);
    return v;
}

ivdt
xq_interval_dt_read_from_rec(const uint8_t* rec)
{
    ivdt v;
    v.day = (int32_t)cpu_read_4bytes(rec);
    v.hour = (int32_t)cpu_read_4bytes(rec + 4);
    v.minute = (int32_t)cpu_read_4bytes(rec + 8);
    v.second = (int32_t)cpu_read_4bytes(rec + 12);
    v.fraction = (int32_t)cpu_read_4bytes(rec + 16);
    v.qua = (int32_t)cpu_read_4bytes(rec + 20);
    return v;
}

/* ---- 12-byte form ---- */

int32_t
xqtime_to_org_fmt(const xqtime* v, uint8_t* out)
{
    // The 12-byte form is the start of the 13-byte value, without its last byte, the top 8 bits of
    // the nanoseconds.
    memcpy(out, v->b, XQTIME_ORG_SIZE);
    // Microseconds need 20 bits at most, so they fit the three bytes left for the fraction. A
    // fraction of 123456789 is kept as 123456 and the last three digits are lost.
    uint32_t us = xqt_frac(v) / 1000;
    out[7] = (uint8_t)us;
    out[8] = (uint8_t)(us >> 8);
    out[9] = (uint8_t)(us >> 16);
    return XQTIME_ORG_SIZE;
}

int32_t
xqtime_from_org_fmt(const uint8_t* in, xqtime* out)
{
    memcpy(out->b, in, XQTIME_ORG_SIZE);
    uint32_t us = (uint32_t)in[7] | ((uint32_t)in[8] << 8) | ((uint32_t)in[9] << 16);
    // The copy above does not reach byte 12. Setting the fraction fills it, together with bytes 7
    // to 9, which still hold microseconds at this point.
    xqt_set_frac(out, (uint32_t)((uint64_t)us * 1000u));
    return XQTIME_ORG_SIZE;
}

// Stores the fields without validation: single-byte fields keep their low 8 bits, usec its low 24,
// year and zone their low 16.
void
xqtime_org_construct(uint8_t* out, int32_t year, int32_t month, int32_t day, int32_t hour,
                     int32_t minute, int32_t second, int32_t usec, int32_t zone)
{
    cpu_write_2bytes(out, (uint32_t)year);
    out[2] = (uint8_t)month;
    out[3] = (uint8_t)day;
    out[4] = (uint8_t)hour;
    out[5] = (uint8_t)minute;
    out[6] = (uint8_t)second;
    out[7] = (uint8_t)usec;
    out[8] = (uint8_t)((uint32_t)usec >> 8);
    out[9] = (uint8_t)((uint32_t)usec >> 16);
    cpu_write_2bytes(out + 10, (uint32_t)zone);
}

// Year and zone are sign-extended from 16 bits, so negative years and offsets come back as they
// were. All output pointers must be valid.
void
xqtime_org_deconstruct(const uint8_t* in, int32_t* year, int32_t* month, int32_t* day,
                       int32_t* hour, int32_t* minute, int32_t* second, int32_t* usec,
                       int32_t* zone)
{
    *year = (int16_t)cpu_read_2bytes(in);
    *month = in[2];
    *day = in[3];
    *hour = in[4];
    *minute = in[5];
    *second = in[6];
    *usec = (int32_t)((uint32_t)in[7] | ((uint32_t)in[8] << 8) | ((uint32_t)in[9] << 16));
    *zone = (int16_t)cpu_read_2bytes(in + 10);
}

/* ---- Integers to values ---- */

int
date_from_long(xqenv* env, int64_t n, xqtime* out)
{
    // The mode is tested before the range, so in this mode every integer gets the same error,
    // however large.
    if (xqt_mode(env) == CALC_MODE_MSSQL) {
        return XQTIME_ERR_INT_TO_DATE;
    }
    if (n < INT32_MIN || n > INT32_MAX) {
        return XQTIME_ERR_OVERFLOW;
    }
    // The integer is an offset from 1900-01-01, and negative numbers are allowed.
    int32_t y = 1900, m = 1, d = 1;
    int rc = xqtime_date_add(env, &y, &m, &d, n);
    if (rc != 0) {
        return rc;
    }
    return xqtime_encode(env, out, y, m, d, 0, 0, 0, 0, XQTIME_NO_ZONE);
}

int
datetime_from_long(xqenv* env, int64_t n, xqtime* out)
{
    if (n < INT32_MIN || n > INT32_MAX) {
        return XQTIME_ERR_OVERFLOW;
    }
    xqtime base;
    xqtime_fill_default_19000101(&base);
    // The same integer means different things by mode: 86400 is 86400 days under CALC_MODE_MSSQL
    // and 86400 seconds, one day, under the others.
    int32_t unit = xqt_mode(env) == CALC_MODE_MSSQL ? XQTIME_UNIT_DAY : XQTIME_UNIT_SECOND;
    return xqtime_add_by_fmt(env, &base, unit, n, out);
}

int
time_from_long(xqenv* env, int64_t n, xqtime* out)
{
    if (xqt_mode(env) == CALC_MODE_MSSQL) {
        return XQTIME_ERR_INT_TO_DATE;
    }
    // The mode refused above is the one that counts in days, so n is in seconds here: 3661 is 1
    // hour, 1 minute and 1 second past the base. The date part is not reset, so larger numbers
    // also move the day.
    return datetime_from_long(env, n, out);
}
}
