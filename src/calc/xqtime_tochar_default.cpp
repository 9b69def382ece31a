/* Default text of a date-time value by its type (no format model), the zone text
 * and rounding to a precision. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xq/dfm.h"
#include "xqtime_priv.h"

namespace {

// Builds the default text of a date-time value from its type code, the compatibility mode and a
// precision word. The exported variants differ in the day adjustment and the decimal character and
// share one routine, which decodes the value, formats the date and time, then appends the fraction
// and, for zoned types, the offset. The text grows in a local array and only a bounded,
// NUL-terminated part reaches the caller. Rounding is passed on to another routine, and an offset
// can also be printed alone.
const int32_t kPow10[10] = {1,      10,      100,      1000,      10000,
                            100000, 1000000, 10000000, 100000000, 1000000000};

/* Appends the fraction by a digit count: -1 nine digits without trailing zeros
 * (nothing for 0), 1..9 truncated to that many digits, 0 nothing. */
int
put_fraction(char* p, size_t room, uint32_t frac, int32_t digits, char dec)
{
    // A negative fraction cast to unsigned becomes huge and is capped here too, so nine digits are
    // always enough.
    if (frac > 999999999u) {
        frac = 999999999u;
    }
    if (digits < 0) {
        if (frac == 0) {
            return 0;
        }
        char nine[16];
        snprintf(nine, sizeof nine, "%09u", frac);
        int n = 9;
        // frac is not 0 here, so at least one digit stays: 120000000 gives ".12".
        while (n > 0 && nine[n - 1] == '0') {
            n--;
        }
        return snprintf(p, room, "%c%.*s", dec, n, nine);
    }
    if (digits == 0) {
        return 0;
    }
    if (digits > 9) {
        digits = 9;
    }
    // The division truncates and the width keeps leading zeros: 5000000 with 3 digits is 5000000 /
    // 1000000 = 5, printed as ".005".
    return snprintf(p, room, "%c%0*u", dec, digits, frac / (uint32_t)kPow10[9 - digits]);
}

/* The digit count of a precision word: -1 (or its masked form) means none given. */
int32_t
frac_digits(int32_t prec_word, bool masked)
{
    if (prec_word == -1 || (uint32_t)prec_word == 0xffffu) {
        return -1;
    }
    int32_t p = masked ? (int32_t)((uint32_t)prec_word & XQTIME_PREC_MASK) : prec_word;
    if (p == (int32_t)XQTIME_PREC_MASK) {
        return -1;
    }
    // Other negative precisions print no fraction, while -1 prints the digits that are there.
    if (p < -1) {
        return 0;
    }
    return p;
}

}  // namespace

extern "C" {

// A type outside the switch returns with buf untouched, so a caller that may pass one must set buf
// first. The adjustment applies to types with a date part and changes the local day, not the
// value.
void
xqtime_to_char_low(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word, int32_t adjust,
                   char dec, char* buf)
{
    int32_t mode = xqt_mode(env);
    int32_t y, m, d, h, mi, s, f, z;
    xqtime_decode(v, &y, &m, &d, &h, &mi, &s, &f, &z);
    const bool four = mode == CALC_MODE_MYSQL;
    /* Fields outside the calendar may make a longer text: it is cut, never written
     * past the documented size. */
    char t[96];
    const size_t cap = sizeof t;
    int n;
    switch (dtype) {
    case XQ_TYPE_DATE:
        if (adjust) {
            xqtime_glgl_adjust_day(mode, y, m, &d);
        }
        // MySQL mode pads the year to four digits: year 99 prints as 0099 there and as 99 in other
        // modes.
        n = snprintf(t, cap, four ? "%04d-%02d-%02d" : "%d-%02d-%02d", y, m, d);
        break;
    case XQ_TYPE_TIME:
    case XQ_TYPE_TIME_TZ:
        n = snprintf(t, cap, "%02d:%02d:%02d", h, mi, s);
        n += put_fraction(t + n, cap - (size_t)n, (uint32_t)f, frac_digits(prec_word, false), dec);
        break;
    case XQ_TYPE_DATETIME:
    case XQ_TYPE_DATETIME_TZ:
    case XQ_TYPE_DATETIME2:
    case XQ_TYPE_DATETIME2_TZ:
        if (adjust) {
            xqtime_glgl_adjust_day(mode, y, m, &d);
        }
        n = snprintf(t, cap, four ? "%04d-%02d-%02d %02d:%02d:%02d" : "%d-%02d-%02d %02d:%02d:%02d",
                     y, m, d, h, mi, s);
        n += put_fraction(t + n, cap - (size_t)n, (uint32_t)f, frac_digits(prec_word, true), dec);
        break;
    default:
        return;
    }
    if (dtype == XQ_TYPE_TIME_TZ || dtype == XQ_TYPE_DATETIME_TZ || dtype == XQ_TYPE_DATETIME2_TZ) {
        // The sign comes from z itself, because -30 / 60 is 0 and would lose it: -30 prints as "
        // -00:30".
        n += snprintf(t + n, cap - (size_t)n, " %c%02d:%02d", z < 0 ? '-' : '+', abs(z) / 60,
                      abs(z) % 60);
    }
    size_t len = (size_t)n < XQTIME_TEXT_MAX - 1 ? (size_t)n : XQTIME_TEXT_MAX - 1;
    memcpy(buf, t, len);
    buf[len] = '\0';
}

void
xqtime_to_char(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word, char* buf)
{
    xqtime_to_char_low(env, v, dtype, prec_word, 1, '.', buf);
}

void
xqtime_to_char_without_adjust(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word,
                              char* buf)
{
    xqtime_to_char_low(env, v, dtype, prec_word, 0, '.', buf);
}

void
xqtime_to_char_with_nls(xqenv* env, const xqtime* v, int32_t dtype, int32_t prec_word, char dec,
                        char* buf)
{
    xqtime_to_char_low(env, v, dtype, prec_word, 1, dec, buf);
}

int
datetime_to_char(xqenv* env, const xqtime* v, char* buf)
{
    char text[XQTIME_TEXT_MAX];
    text[0] = '\0';
    xqtime_to_char(env, v, XQ_TYPE_DATETIME, -1, text);
    // The wrapping adds ten characters before the text and one quote after it, so buf must hold
    // XQTIME_TEXT_MAX + 11 bytes.
    snprintf(buf, XQTIME_TEXT_MAX + 11, "DATETIME '%s'", text);
    return 1;
}

int
xqtime_round_by_prec(xqenv* env, const xqtime* v, int32_t prec_word, xqtime* out)
{
    return xqtime_round_by_dtype_prec(env, v, XQTIME_TYPE_ANY, (uint32_t)prec_word, out);
}

// When validation fails, its code is returned and buf is not written.
int
xqtime_tz_to_str(int32_t zone, char* buf)
{
    if (zone == XQTIME_NO_ZONE) {
        /* An unset zone has no offset to print. */
        buf[0] = '\0';
        return 0;
    }
    int rc = xqtime_tz_validate(zone);
    if (rc != 0) {
        return rc;
    }
    char t[16];
    int n =
        snprintf(t, sizeof t, "%c%02d:%02d", zone < 0 ? '-' : '+', abs(zone) / 60, abs(zone) % 60);
    // The extra byte carries the NUL.
    memcpy(buf, t, (size_t)n + 1);
    return 0;
}

}  // extern "C"
