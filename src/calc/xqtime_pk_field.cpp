// Packed date and time words read and written in place: bit fields, validation,
// encoding, weekday, comparison and differences, without unpacking to xqtime.
#include <string.h>

#include "xq/xqtime2.h"

namespace {

// Reads and writes the fields of packed date and time words directly in their bytes, so a value
// can be checked, compared or subtracted without being unpacked first. Field access goes through
// two bit routines, which use the positions in this enum. A timestamp is a date word followed at
// XQDT_DATE_SIZE by a time word. Its fraction is microseconds or nanoseconds, chosen by the nano
// flag, and the bytes do not record which, so reader and writer must agree. Encoders store what
// they are given; checking ranges is a separate validate call.
enum : uint32_t {
    // The three date fields fill 24 bits exactly (15 + 4 + 5), so a date word has no spare bits.
    kYearBit = 0,
    kYearBits = 15,
    kMonthBit = 15,
    kMonthBits = 4,
    kDayBit = 19,
    kDayBits = 5,
    kHourBit = 0,
    kHourBits = 5,
    kMinBit = 5,
    kMinBits = 6,
    kSecBit = 11,
    kSecBits = 6,
    // The fraction starts after hour, minute and second (5 + 6 + 6 = 17) and ends at bit 37 or 47,
    // which makes the time word 5 bytes with microseconds and 6 with nanoseconds.
    kFracBit = 17,
    kUsecBits = 20,
    kNsecBits = 30
};

// Month lengths of a common year, index 0 unused.
constexpr int32_t day_of_manth_array[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint32_t
frac_bits(int32_t nano)
{
    return nano ? kNsecBits : kUsecBits;
}

// Days of the year that lie before the first of the month. March 2024 gives 31 + 28 + 1 = 60;
// month 0 or 1 gives 0.
int32_t
days_before_month(xqenv* env, int32_t year, int32_t month)
{
    int32_t n = 0;
    // A month read from its 4 bits can be as high as 15, so the second condition keeps the index
    // inside the table.
    for (int32_t m = 1; m < month && m <= 12; m++) {
        n += day_of_manth_array[m];
    }
    // The table holds 28 for February, so the leap day is added once February is wholly past, from
    // March on.
    if (month > 2 && xqtime_is_leap_year(env, year)) {
        n++;
    }
    return n;
}

int
cmp3(int64_t a, int64_t b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// Floor division for the weekday of years before 1.
int64_t
floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // C++ division truncates toward zero, so an inexact quotient of mixed signs is one too high:
    // -1 / 4 gives 0 and is lowered to -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        q--;
    }
    return q;
}

int32_t
sat32(int64_t v)
{
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return (int32_t)v;
}

}  // namespace

extern "C" {

// Returns count bits starting at bit first, where bit 0 is the lowest bit of byte 0. The bytes are
// assembled low byte first, so the result does not depend on the host's byte order or on
// alignment.
uint32_t
xqdt_getbit(const uint8_t* bytes, uint32_t first, uint32_t count)
{
    // A count of 0 or above 32 reads nothing and gives 0, which looks the same as a stored zero.
    if (count == 0 || count > 32) {
        return 0;
    }
    uint32_t byte0 = first / 8, shift = first % 8;
    // Just the bytes the field touches are read, so a field at the end of a word does not run past
    // it. The month starts at bit 15: byte 1, shift 7, and (7 + 4 + 7) / 8 = 2 bytes.
    uint32_t nbytes = (shift + count + 7) / 8;
    uint64_t acc = 0;
    for (uint32_t i = 0; i < nbytes; i++) {
        acc |= (uint64_t)bytes[byte0 + i] << (8 * i);
    }
    acc >>= shift;
    return (uint32_t)(acc & ((count == 32) ? 0xFFFFFFFFull : ((1ull << count) - 1)));
}

// Read-modify-write of one field: the touched bytes are loaded, the field is replaced and the same
// bytes are stored back. Neighbouring fields keep their bits, so the buffer must already hold
// defined contents.
void
xqdt_setbit(uint8_t* bytes, uint32_t first, uint32_t count, uint32_t value)
{
    if (count == 0 || count > 32) {
        return;
    }
    uint32_t byte0 = first / 8, shift = first % 8;
    uint32_t nbytes = (shift + count + 7) / 8;
    uint64_t acc = 0;
    for (uint32_t i = 0; i < nbytes; i++) {
        acc |= (uint64_t)bytes[byte0 + i] << (8 * i);
    }
    // The mask also cuts the value to the field width, so an oversized value loses its high bits
    // instead of spilling into the next field: month 17 would be stored as 1.
    uint64_t mask = ((count == 32) ? 0xFFFFFFFFull : ((1ull << count) - 1)) << shift;
    acc = (acc & ~mask) | (((uint64_t)value << shift) & mask);
    for (uint32_t i = 0; i < nbytes; i++) {
        bytes[byte0 + i] = (uint8_t)(acc >> (8 * i));
    }
}

/* ---- date word ---- */

int32_t
xq_date_get_year(const uint8_t* date)
{
    int32_t y = (int32_t)xqdt_getbit(date, kYearBit, kYearBits);
    // Negative years are stored modulo 32768. Years reach 9999 at most, so a larger raw number is
    // a negative one: 28056 reads as -4712 and 32767 as -1.
    return y > 9999 ? y - 32768 : y;
}

int32_t
xqdt_getyear(const uint8_t* date)
{
    return xq_date_get_year(date);
}
int32_t
xq_date_get_month(const uint8_t* date)
{
    return (int32_t)xqdt_getbit(date, kMonthBit, kMonthBits);
}
int32_t
xq_date_get_day(const uint8_t* date)
{
    return (int32_t)xqdt_getbit(date, kDayBit, kDayBits);
}
// A negative year needs no special handling, since the low 15 bits of its two's complement are the
// form the getter undoes.
void
xq_date_set_year(uint8_t* date, int32_t year)
{
    xqdt_setbit(date, kYearBit, kYearBits, (uint32_t)year);
}
void
xq_date_set_month(uint8_t* date, int32_t month)
{
    xqdt_setbit(date, kMonthBit, kMonthBits, (uint32_t)month);
}
void
xq_date_set_day(uint8_t* date, int32_t day)
{
    xqdt_setbit(date, kDayBit, kDayBits, (uint32_t)day);
}

/* ---- time word ---- */

int32_t
xq_time_get_hour(const uint8_t* t)
{
    return (int32_t)xqdt_getbit(t, kHourBit, kHourBits);
}
int32_t
xq_time_get_min(const uint8_t* t)
{
    return (int32_t)xqdt_getbit(t, kMinBit, kMinBits);
}
int32_t
xq_time_get_sec(const uint8_t* t)
{
    return (int32_t)xqdt_getbit(t, kSecBit, kSecBits);
}
int32_t
xq_time_get_msec_low(const uint8_t* t, int32_t nano)
{
    return (int32_t)xqdt_getbit(t, kFracBit, frac_bits(nano));
}
// Despite the name this is the 20-bit microsecond count, not milliseconds.
int32_t
xq_time_get_msec(const uint8_t* t)
{
    return xq_time_get_msec_low(t, 0);
}
void
xq_time_set_hour(uint8_t* t, int32_t v)
{
    xqdt_setbit(t, kHourBit, kHourBits, (uint32_t)v);
}
void
xq_time_set_min(uint8_t* t, int32_t v)
{
    xqdt_setbit(t, kMinBit, kMinBits, (uint32_t)v);
}
void
xq_time_set_sec(uint8_t* t, int32_t v)
{
    xqdt_setbit(t, kSecBit, kSecBits, (uint32_t)v);
}
void
xq_time_set_msec_low(uint8_t* t, int32_t v, int32_t nano)
{
    xqdt_setbit(t, kFracBit, frac_bits(nano), (uint32_t)v);
}
void
xq_time_set_msec(uint8_t* t, int32_t v)
{
    xq_time_set_msec_low(t, v, 0);
}

/* ---- timestamps ---- */

uint8_t*
xqdt_get_date_from_datetime(uint8_t* dt)
{
    return dt;
}
uint8_t*
xqdt_get_time_from_datetime(uint8_t* dt)
{
    return dt + XQDT_DATE_SIZE;
}

int32_t
xqdt_get_year(xqenv*, const uint8_t* dt)
{
    return xq_date_get_year(dt);
}
int32_t
xqdt_get_month(xqenv*, const uint8_t* dt)
{
    return xq_date_get_month(dt);
}
int32_t
xqdt_get_day(xqenv*, const uint8_t* dt)
{
    return xq_date_get_day(dt);
}
int32_t
xqdt_get_hour(xqenv*, const uint8_t* dt)
{
    return xq_time_get_hour(dt + XQDT_DATE_SIZE);
}
int32_t
xqdt_get_min(xqenv*, const uint8_t* dt)
{
    return xq_time_get_min(dt + XQDT_DATE_SIZE);
}
int32_t
xqdt_get_sec(xqenv*, const uint8_t* dt)
{
    return xq_time_get_sec(dt + XQDT_DATE_SIZE);
}
int32_t
xqdt_get_msec(xqenv*, const uint8_t* dt)
{
    return xq_time_get_msec_low(dt + XQDT_DATE_SIZE, 0);
}
int32_t
xqdt2_get_year(xqenv* env, const uint8_t* dt)
{
    return xqdt_get_year(env, dt);
}
int32_t
xqdt2_get_month(xqenv* env, const uint8_t* dt)
{
    return xqdt_get_month(env, dt);
}
int32_t
xqdt2_get_day(xqenv* env, const uint8_t* dt)
{
    return xqdt_get_day(env, dt);
}
int32_t
xqdt2_get_hour(xqenv* env, const uint8_t* dt)
{
    return xqdt_get_hour(env, dt);
}
int32_t
xqdt2_get_min(xqenv* env, const uint8_t* dt)
{
    return xqdt_get_min(env, dt);
}
int32_t
xqdt2_get_sec(xqenv* env, const uint8_t* dt)
{
    return xqdt_get_sec(env, dt);
}
// Nanoseconds, read from the 30-bit fraction. Used on a value with a 20-bit fraction it would read
// a byte beyond the 5-byte time word.
int32_t
xqdt2_get_msec(xqenv*, const uint8_t* dt)
{
    return xq_time_get_msec_low(dt + XQDT_DATE_SIZE, 1);
}

void
xqdt_set_year(uint8_t* dt, int32_t v)
{
    xq_date_set_year(dt, v);
}
void
xqdt_set_month(uint8_t* dt, int32_t v)
{
    xq_date_set_month(dt, v);
}
void
xqdt_set_day(uint8_t* dt, int32_t v)
{
    xq_date_set_day(dt, v);
}
void
xqdt_set_hour(uint8_t* dt, int32_t v)
{
    xq_time_set_hour(dt + XQDT_DATE_SIZE, v);
}
void
xqdt_set_min(uint8_t* dt, int32_t v)
{
    xq_time_set_min(dt + XQDT_DATE_SIZE, v);
}
void
xqdt_set_sec(uint8_t* dt, int32_t v)
{
    xq_time_set_sec(dt + XQDT_DATE_SIZE, v);
}
void
xqdt_set_msec_low(uint8_t* dt, int32_t v, int32_t nano)
{
    xq_time_set_msec_low(dt + XQDT_DATE_SIZE, v, nano);
}
void
xqdt_set_msec(uint8_t* dt, int32_t v)
{
    xqdt_set_msec_low(dt, v, 0);
}
void
xqdt2_set_msec(uint8_t* dt, int32_t v)
{
    xqdt_set_msec_low(dt, v, 1);
}

/* ---- validation ---- */

int
xqdt_date_validate_ex(xqenv* env, int32_t year, int32_t month, int32_t day)
{
    // The all-zero date is accepted as a special value, although month 0 and day 0 are refused in
    // any other combination.
    if (year == 0 && month == 0 && day == 0) {
        return 0;
    }
    // The month has to be checked before it indexes the table below.
    if (year < -4712 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return XQTIME_ERR_INVALID_DATE;
    }
    int32_t len = day_of_manth_array[month];
    if (month == 2 && xqtime_is_leap_year(env, year)) {
        len = 29;
    }
    return day > len ? XQTIME_ERR_INVALID_DATE : 0;
}

int
xqdt_date_validate(xqenv* env, const uint8_t* date)
{
    return xqdt_date_validate_ex(env, xq_date_get_year(date), xq_date_get_month(date),
                                 xq_date_get_day(date));
}

int
xqdt_time_validate_low(const uint8_t* t, int32_t nano)
{
    // The bit fields hold more than the legal range: 20 bits reach 1048575 and 30 bits reach
    // 1073741823, so the upper limit needs its own test. Fields are read as unsigned, so no lower
    // limit is needed.
    int32_t max_frac = nano ? 999999999 : 999999;
    if (xq_time_get_hour(t) > 23 || xq_time_get_min(t) > 59 || xq_time_get_sec(t) > 59 ||
        xq_time_get_msec_low(t, nano) > max_frac) {
        return XQTIME_ERR_INVALID_DATE;
    }
    return 0;
}

int
xqdt_time_validate(const uint8_t* t)
{
    return xqdt_time_validate_low(t, 0);
}
int
xqdt2_time_validate(const uint8_t* t)
{
    return xqdt_time_validate_low(t, 1);
}

int
xqdt_datetime_validate_low(xqenv* env, const uint8_t* dt, int32_t nano)
{
    // The date's error is returned before the time is looked at. An all-zero date passes, so it
    // may be combined with any valid time.
    int rc = xqdt_date_validate(env, dt);
    if (rc != 0) {
        return rc;
    }
    return xqdt_time_validate_low(dt + XQDT_DATE_SIZE, nano);
}

int
xqdt_datetime_validate(xqenv* env, const uint8_t* dt)
{
    return xqdt_datetime_validate_low(env, dt, 0);
}
int
xqdt2_datetime_validate(xqenv* env, const uint8_t* dt)
{
    return xqdt_datetime_validate_low(env, dt, 1);
}

/* ---- encoding ---- */

void
xqdt_clear_dt_info(uint8_t* out, int32_t nano)
{
    memset(out, 0, nano ? XQDT2_SIZE : XQDT_SIZE);
}

void
xqdt_clear_date_info(uint8_t* out)
{
    memset(out, 0, XQDT_DATE_SIZE);
}

// Stores the fields without checking them; values too wide for their field are cut. Call the date
// validation first when the input is not known to be in range.
void
xqdt_date_encode(uint8_t* out, int32_t year, int32_t month, int32_t day)
{
    xqdt_clear_date_info(out);
    xq_date_set_year(out, year);
    xq_date_set_month(out, month);
    xq_date_set_day(out, day);
}

void
xqdt_encode_low(xqenv*, uint8_t* out, int32_t nano, int32_t year, int32_t month, int32_t day,
                int32_t hour, int32_t minute, int32_t second, int32_t fraction)
{
    // The setters preserve bits outside their field. Without this clearing, the 3 unused top bits
    // of the microsecond time word would keep whatever the buffer held, and equal values could
    // differ in their bytes.
    xqdt_clear_dt_info(out, nano);
    xq_date_set_year(out, year);
    xq_date_set_month(out, month);
    xq_date_set_day(out, day);
    uint8_t* t = out + XQDT_DATE_SIZE;
    xq_time_set_hour(t, hour);
    xq_time_set_min(t, minute);
    xq_time_set_sec(t, second);
    xq_time_set_msec_low(t, fraction, nano);
}

void
xqdt_encode(xqenv* env, uint8_t* out, int32_t year, int32_t month, int32_t day, int32_t hour,
            int32_t minute, int32_t second, int32_t usec)
{
    xqdt_encode_low(env, out, 0, year, month, day, hour, minute, second, usec);
}

void
xqdt2_encode(xqenv* env, uint8_t* out, int32_t year, int32_t month, int32_t day, int32_t hour,
             int32_t minute, int32_t second, int32_t nsec)
{
    xqdt_encode_low(env, out, 1, year, month, day, hour, minute, second, nsec);
}

// The three output pointers are written unconditionally and must not be null. The fields come back
// unvalidated.
void
xq_date_decode(xqenv*, const uint8_t* date, int32_t* year, int32_t* month, int32_t* day)
{
    *year = xq_date_get_year(date);
    *month = xq_date_get_month(date);
    *day = xq_date_get_day(date);
}

void
xq_time_decode_low(const uint8_t* t, int32_t nano, int32_t* hour, int32_t* minute, int32_t* second,
                   int32_t* fraction)
{
    *hour = xq_time_get_hour(t);
    *minute = xq_time_get_min(t);
    *second = xq_time_get_sec(t);
    *fraction = xq_time_get_msec_low(t, nano);
}

void
xq_time_decode(const uint8_t* t, int32_t* hour, int32_t* minute, int32_t* second, int32_t* usec)
{
    xq_time_decode_low(t, 0, hour, minute, second, usec);
}

void
xqdt_decode(xqenv* env, const uint8_t* dt, int32_t* year, int32_t* month, int32_t* day,
            int32_t* hour, int32_t* minute, int32_t* second, int32_t* usec)
{
    xq_date_decode(env, dt, year, month, day);
    xq_time_decode_low(dt + XQDT_DATE_SIZE, 0, hour, minute, second, usec);
}

void
xqdt2_decode(xqenv* env, const uint8_t* dt, int32_t* year, int32_t* month, int32_t* day,
             int32_t* hour, int32_t* minute, int32_t* second, int32_t* nsec)
{
    xq_date_decode(env, dt, year, month, day);
    xq_time_decode_low(dt + XQDT_DATE_SIZE, 1, hour, minute, second, nsec);
}

/* ---- calendar and comparison ---- */

int32_t
xq_date_day_of_week(xqenv* env, const uint8_t* date)
{
    int32_t year = xq_date_get_year(date);
    int64_t n = xq_date_get_day(date) + days_before_month(env, year, xq_date_get_month(date));
    int64_t k = (int64_t)year - 1;
    // Counts days from the start of year 1 by Gregorian leap rules, using the fact that a year of
    // 365 days moves the weekday by one. For 2024-07-01, n is 183 and k is 2023, so 183 + 2023 +
    // 505 + 5 - 20 = 2696, and 2696 % 7 = 1, a Monday; 0 is Sunday.
    int64_t w = n + k + floor_div(k, 4) + floor_div(k, 400) - floor_div(k, 100);
    w %= 7;
    // The remainder takes the sign of w, so dates before year 1 can give -6 to -1, which are moved
    // into 0 to 6.
    return (int32_t)(w < 0 ? w + 7 : w);
}

int32_t
xqdt_day_of_week(xqenv* env, const uint8_t* dt)
{
    return xq_date_day_of_week(env, dt);
}

// Compares field by field because the raw words do not sort by date: the year sits in the low
// bits, and negative years have larger raw numbers than positive ones.
int
xqdt_date_cmp(xqenv*, const uint8_t* a, const uint8_t* b)
{
    int c = cmp3(xq_date_get_year(a), xq_date_get_year(b));
    if (c == 0) {
        c = cmp3(xq_date_get_month(a), xq_date_get_month(b));
    }
    if (c == 0) {
        c = cmp3(xq_date_get_day(a), xq_date_get_day(b));
    }
    return c;
}

int
xqdt_time_cmp_low(const uint8_t* a, const uint8_t* b, int32_t nano)
{
    int c = cmp3(xq_time_get_hour(a), xq_time_get_hour(b));
    if (c == 0) {
        c = cmp3(xq_time_get_min(a), xq_time_get_min(b));
    }
    if (c == 0) {
        c = cmp3(xq_time_get_sec(a), xq_time_get_sec(b));
    }
    if (c == 0) {
        c = cmp3(xq_time_get_msec_low(a, nano), xq_time_get_msec_low(b, nano));
    }
    return c;
}

int
xqdt_time_cmp(const uint8_t* a, const uint8_t* b)
{
    return xqdt_time_cmp_low(a, b, 0);
}
int
xqdt2_time_cmp(const uint8_t* a, const uint8_t* b)
{
    return xqdt_time_cmp_low(a, b, 1);
}

// Reads both fractions as microseconds, so both arguments must be in the 20-bit form.
int
xqdt_cmp(xqenv* env, const uint8_t* a, const uint8_t* b)
{
    int c = xqdt_date_cmp(env, a, b);
    if (c != 0) {
        return c;
    }
    return xqdt_time_cmp_low(a + XQDT_DATE_SIZE, b + XQDT_DATE_SIZE, 0);
}

// Days from 1 January of the given year to the date. 2024-03-01 counted from 2023 gives 365 + 60 +
// 1 - 1 = 425.
int32_t
xq_date_n_days_from_year(xqenv* env, const uint8_t* date, int32_t year)
{
    int32_t y = xq_date_get_year(date), m = xq_date_get_month(date), d = xq_date_get_day(date);
    int c = cmp3(y, year);
    if (c == 0) {
        c = cmp3(m, 1);
    }
    if (c == 0) {
        c = cmp3(d, 1);
    }
    // A date before the base gives -1 however far back it lies, so this is a marker and not a
    // distance.
    if (c < 0) {
        return -1;
    }
    if (c == 0) {
        return 0;
    }
    int64_t n = (int64_t)(y - year) * 365;
    // Adds the leap days of the complete years. The date's own year is left out here because
    // days_before_month accounts for its leap day.
    for (int32_t i = year; i < y; i++) {
        n += xqtime_is_leap_year(env, i) ? 1 : 0;
    }
    n += days_before_month(env, y, m) + d - 1;
    return (int32_t)n;
}

int32_t
xq_date_diff_day(xqenv* env, const uint8_t* a, const uint8_t* b)
{
    int32_t ya = xq_date_get_year(a), yb = xq_date_get_year(b);
    // Counting both dates from the earlier year keeps the loops short and the base no later than
    // either year. 2024-03-01 minus 2023-12-31 is 425 - 364 = 61.
    int32_t m = ya < yb ? ya : yb;
    return xq_date_n_days_from_year(env, a, m) - xq_date_n_days_from_year(env, b, m);
}

int32_t
xqdt_diff_day(xqenv* env, const uint8_t* a, const uint8_t* b)
{
    return xq_date_diff_day(env, a, b);
}

// The result is in whole seconds, whatever the name suggests, and the fraction is ignored:
// 23:59:59.9 gives 86399.
int32_t
xq_time_nsecs_from_midnight(const uint8_t* t)
{
    return xq_time_get_hour(t) * 3600 + xq_time_get_min(t) * 60 + xq_time_get_sec(t);
}

int32_t
xq_time_diff_sec(const uint8_t* a, const uint8_t* b)
{
    return xq_time_nsecs_from_midnight(a) - xq_time_nsecs_from_midnight(b);
}

int32_t
xqdt_diff_sec(xqenv* env, const uint8_t* a, const uint8_t* b)
{
    int32_t days = xqdt_diff_day(env, a, b);
    if (days > 24855) {
        return INT32_MAX;
    }
    if (days < -24855) {
        return INT32_MIN;
    }
    // The product is taken in 64 bits. At 24855 days it is 2147472000, so a time difference above
    // 11647 seconds passes INT32_MAX and is clamped by sat32.
    int64_t s = (int64_t)days * 86400;
    int64_t t = xq_time_diff_sec(a + XQDT_DATE_SIZE, b + XQDT_DATE_SIZE);
    return sat32(s + t);
}

}  // extern "C"
