// EXTRACT and DATE_PART over values, intervals, literals and AGE texts.
#include <string.h>

#include "xq/nstr.h"
#include "xq/xqtime2.h"

namespace {

bool
mysql_mode(xqenv* env)
{
    return calc_var_get_compatible_mode(env) == CALC_MODE_MYSQL;
}

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char
upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// The fields an AGE text may carry.
struct AgeFields {
    // Every field starts at zero, so a unit the text does not name extracts as 0. Each field
    // carries its own sign.
    int32_t years = 0, months = 0, days = 0;
    int32_t hours = 0, minutes = 0, seconds = 0, usec = 0;
};

// Checked after each digit, the limit also keeps num * 10 far from int32_t overflow; hours pass
// through the same check.
constexpr int32_t kAgeCountMax = 19999;

// Reads two digits at text[*i] into *out.
bool
two_digits(const char* text, uint32_t len, uint32_t* i, int32_t* out)
{
    if (*i + 2 > len || !is_digit(text[*i]) || !is_digit(text[*i + 1])) {
        return false;
    }
    *out = (text[*i] - '0') * 10 + (text[*i + 1] - '0');
    *i += 2;
    return true;
}

// The time part after "hours:"; it must end the text.
bool
age_time_part(const char* text, uint32_t len, uint32_t i, bool neg, AgeFields* f)
{
    int32_t mi = 0, s = 0, us = 0;
    if (!two_digits(text, len, &i, &mi)) {
        return false;
    }
    if (i >= len || text[i] != ':') {
        return false;
    }
    i++;
    if (!two_digits(text, len, &i, &s)) {
        return false;
    }
    if (i < len && text[i] == '.') {
        i++;
        // The first digit is worth 100000 microseconds, so ".5" becomes 500000. A seventh position
        // leaves i short of len, and the text is refused.
        int32_t scale = 100000;
        // Six positions belong to the fraction; only digits among them count.
        for (int k = 0; k < 6 && i < len; k++, i++) {
            if (is_digit(text[i])) {
                us += (text[i] - '0') * scale;
            }
            scale /= 10;
        }
    }
    if (i != len) {
        return false;
    }
    // The sign before the hours covers the whole time part: "-02:30:00.5" gives -2 hours, -30
    // minutes and -500000 usec.
    int32_t sg = neg ? -1 : 1;
    f->hours *= sg;
    f->minutes = sg * mi;
    f->seconds = sg * s;
    f->usec = sg * us;
    return true;
}

// A unit word at text[*i] whose first letter is lower case and the rest in any
// case, then an optional lower-case 's'.
bool
age_unit_word(const char* text, uint32_t len, uint32_t* i, const char* word)
{
    size_t n = strlen(word);
    if (*i + n > len) {
        return false;
    }
    for (size_t k = 1; k < n; k++) {
        if (upper(text[*i + k]) != upper(word[k])) {
            return false;
        }
    }
    *i += (uint32_t)n;
    if (*i < len && text[*i] == 's') {
        (*i)++;
    }
    return true;
}

// Reads the text in one pass: the space after a number turns it into a count, and the next unit
// word uses that count up. "1 mon -3 days 04:05:06" sets months to 1 and days to -3, then the
// colon hands hours 4 to age_time_part, which must finish the text.
bool
age_parse(const char* text, uint32_t len, AgeFields* f)
{
    int32_t num = 0;
    bool digits = false, minus = false;
    bool count_ready = false;
    int32_t count = 0;
    bool seen_y = false, seen_m = false, seen_d = false, any_unit = false;
    uint32_t i = 0;
    while (i < len) {
        char c = text[i];
        if (is_digit(c)) {
            num = num * 10 + (c - '0');
            if (num > kAgeCountMax) {
                return false;
            }
            digits = true;
            i++;
            continue;
        }
        if (c == '-') {
            if (minus || digits) {
                return false;
            }
            minus = true;
            i++;
            continue;
        }
        if (minus && !digits) {
            return false;  // anything but a digit after a lone '-'
        }
        if (c == ' ') {
            // A second space in a row finds no digits and clears the count, so a unit must follow
            // its number after exactly one space.
            count_ready = digits;
            count = digits ? (minus ? -num : num) : 0;
            num = 0;
            digits = false;
            minus = false;
            i++;
            continue;
        }
        if (c == 'd' || c == 'm' || c == 'y') {
            // Refuses a unit without a count, a zero count, and a unit glued to its digits such as
            // "3days".
            if (!count_ready || count == 0 || digits) {
                return false;
            }
            const char* word = c == 'd' ? "day" : (c == 'm' ? "mon" : "year");
            bool* seen = c == 'd' ? &seen_d : (c == 'm' ? &seen_m : &seen_y);
            // Units may come in any order, but each at most once.
            if (*seen || !age_unit_word(text, len, &i, word)) {
                return false;
            }
            *seen = true;
            any_unit = true;
            (c == 'd' ? f->days : (c == 'm' ? f->months : f->years)) = count;
            count_ready = false;
            continue;
        }
        if (c == ':') {
            f->hours = num;
            return age_time_part(text, len, i + 1, minus, f);
        }
        return false;
    }
    // A pending sign or a count that names no unit is not AGE text.
    if (minus || digits) {
        return false;
    }
    // Reached only when there is no time part, so at least one unit is needed; empty text is
    // refused.
    return any_unit;
}

}  // namespace

extern "C" {

// The week is served in MySQL mode only; in other modes, as for any unlisted field, the result is
// XQTIME_ERR_PARAM with *out untouched.
int
xqtime_parse_extract_date(xqenv* env, int32_t field, const xqtime* v, int32_t week_mode,
                          int32_t* out)
{
    switch (field) {
    case XQTIME_UNIT_YEAR:
        *out = xqtime_get_year(v);
        return 0;
    case XQTIME_UNIT_MONTH:
        *out = xqtime_get_month(v);
        return 0;
    case XQTIME_UNIT_DAY:
        *out = xqtime_get_day(v);
        return 0;
    case XQTIME_UNIT_WEEK:
        if (!mysql_mode(env)) {
            break;
        }
        *out = xqtime_get_week_mysql(env, v, week_mode);
        return 0;
    default:
        break;
    }
    return XQTIME_ERR_PARAM;
}

int
xqtime_parse_extract_time(xqenv* env, int32_t field, const xqtime* v, int32_t week_mode,
                          int32_t* out)
{
    switch (field) {
    case XQTIME_UNIT_HOUR:
        *out = xqtime_get_hour(v);
        return 0;
    case XQTIME_UNIT_MINUTE:
        *out = xqtime_get_min(v);
        return 0;
    case XQTIME_UNIT_WEEK: {
        if (!mysql_mode(env)) {
            break;
        }
        // The week is computed on a copy, because xqtime_reset_ex works on the value in place and
        // the caller's value must stay as it was.
        xqtime c = *v;
        xqtime_reset_ex(env, &c, XQ_TYPE_TIME);
        *out = xqtime_get_week_mysql(env, &c, week_mode);
        return 0;
    }
    default:
        break;
    }
    return XQTIME_ERR_PARAM;
}

// Seconds are not served here: XQTIME_UNIT_SECOND goes on to xqtime_parse_extract_date and ends in
// XQTIME_ERR_PARAM. xqtime_parse_extract_msec returns them with their fraction.
int
xqtime_parse_extract_datetime(xqenv* env, int32_t field, const xqtime* v, int32_t week_mode,
                              int32_t* out)
{
    switch (field) {
    case XQTIME_UNIT_HOUR:
        *out = xqtime_get_hour(v);
        return 0;
    case XQTIME_UNIT_MINUTE:
        *out = xqtime_get_min(v);
        return 0;
    case XQTIME_UNIT_MICROSECOND:
        if (!mysql_mode(env)) {
            break;
        }
        *out = xqtime_get_msec(v) / 1000;
        return 0;
    default:
        /* The date's own fields, its MySQL week among them. */
        return xqtime_parse_extract_date(env, field, v, week_mode, out);
    }
    return XQTIME_ERR_PARAM;
}

int
xqtime_parse_extract_str(xqenv* env, int32_t field, const char* text, uint32_t len,
                         int32_t week_mode, int32_t* out)
{
    xqtime v;
    int rc = xqtime_from_char_ex(env, text, len, &v);
    // Text that does not parse as a date-time gets a second try as AGE text. Passing nullptr for
    // the double output means that only the integer fields can succeed there.
    if (rc < 0) {
        return xqtime_parse_extract_age_str(field, text, len, out, nullptr);
    }
    if (rc == XQTIME_WARN_EMPTY) {
        return XQTIME_WARN_EMPTY;
    }
    // In Oracle mode the year to minute fields of a zoned literal are those of its UTC time: 10:00
    // at zone 480 gives hour 2. The range test relies on the order of the unit constants.
    if (calc_var_get_compatible_mode(env) == CALC_MODE_ORACLE && field >= XQTIME_UNIT_YEAR &&
        field <= XQTIME_UNIT_MINUTE && xqtime_get_tz(&v) != XQTIME_NO_ZONE) {
        rc = xqtime_to_utc(env, &v);
        if (rc != 0) {
            return rc;
        }
    }
    return xqtime_parse_extract_datetime(env, field, &v, week_mode, out);
}

int
xqtime_parse_extract_age_str(int32_t field, const char* text, uint32_t len, int32_t* out,
                             double* dout)
{
    bool want_int = (field >= XQTIME_UNIT_YEAR && field <= XQTIME_UNIT_MINUTE) ||
                    field == XQTIME_UNIT_MICROSECOND;
    // Integer fields need out and seconds need dout; the other pointer may be null. The check
    // comes before the parse, so a wrong field reports XQTIME_ERR_PARAM even for bad text.
    if (want_int ? out == nullptr : (field != XQTIME_UNIT_SECOND || dout == nullptr)) {
        return XQTIME_ERR_PARAM;
    }
    AgeFields f;
    if (text == nullptr || !age_parse(text, len, &f)) {
        return XQTIME_ERR_INVALID_DT;
    }
    switch (field) {
    case XQTIME_UNIT_YEAR:
        *out = f.years;
        break;
    case XQTIME_UNIT_MONTH:
        *out = f.months;
        break;
    case XQTIME_UNIT_DAY:
        *out = f.days;
        break;
    case XQTIME_UNIT_HOUR:
        *out = f.hours;
        break;
    case XQTIME_UNIT_MINUTE:
        *out = f.minutes;
        break;
    // Whole seconds are included, so 6.5 seconds give 6500000. Two digits limit the seconds to 99,
    // which keeps the product within int32_t.
    case XQTIME_UNIT_MICROSECOND:
        *out = f.seconds * 1000000 + f.usec;
        break;
    default:
        *dout = (double)f.seconds + (double)f.usec / 1e6;
        break;
    }
    return 0;
}

int
xqtime_parse_extract_iv_ym(int32_t field, const ivym* v, int32_t* out)
{
    switch (field) {
    case XQTIME_UNIT_YEAR:
        *out = v->year;
        return 0;
    case XQTIME_UNIT_MONTH:
        *out = v->month;
        return 0;
    default:
        return XQTIME_ERR_PARAM;
    }
}

int
xqtime_parse_extract_iv_dt(int32_t field, const ivdt* v, int32_t* out)
{
    switch (field) {
    case XQTIME_UNIT_DAY:
        *out = v->day;
        return 0;
    case XQTIME_UNIT_HOUR:
        *out = v->hour;
        return 0;
    case XQTIME_UNIT_MINUTE:
        *out = v->minute;
        return 0;
    case XQTIME_UNIT_SECOND:
        *out = v->second;
        return 0;
    case XQTIME_UNIT_MILLISECOND:
        *out = v->fraction;
        return 0;
    default:
        return XQTIME_ERR_PARAM;
    }
}

// The fraction of a date-time counts nanoseconds, hence 1e9: 12 seconds and 345000000 give 12.345.
int
xqtime_parse_extract_msec(int32_t field, const xqtime* v, double* out)
{
    if (field != XQTIME_UNIT_SECOND) {
        return XQTIME_ERR_PARAM;
    }
    *out = (double)xqtime_get_sec(v) + (double)xqtime_get_msec(v) / 1e9;
    return 0;
}

// An interval's fraction counts microseconds, so the divisor is 1e6 here: 12 seconds and 345000
// give 12.345.
int
xqtime_parse_extract_ivdt_msec(int32_t field, const ivdt* v, double* out)
{
    if (field != XQTIME_UNIT_SECOND) {
        return XQTIME_ERR_PARAM;
    }
    *out = (double)v->second + (double)v->fraction / 1e6;
    return 0;
}

// Maps a field name to its code without regard to case; 0 stands for a null, empty, overlong or
// unknown name. M and MM share code 5 with MINUTE, while the month needs its full word.
uint8_t
xqtime_parse_date_part_field_for_pg(const nstr* name)
{
    if (name == nullptr) {
        return 0;
    }
    uint32_t len = name->len;
    // Short strings live inside the nstr itself and longer ones behind data, so the length decides
    // which member to read.
    const char* p = len <= NSTR_INLINE_LEN ? name->buf : name->data;
    // The longest names, MILLISECOND and MICROSECOND, have 11 letters, so this limit also bounds
    // the copy into up.
    if (p == nullptr || len == 0 || len > 11) {
        return 0;
    }
    struct Row {
        const char* text;
        uint8_t code;
    };
    static const Row kRows[] = {
        {"Y", 1},      {"D", 3},      {"M", 5},       {"S", 6},           {"W", 10},
        {"MM", 5},     {"MS", 7},     {"US", 14},     {"DAY", 3},         {"DOY", 9},
        {"DOW", 11},   {"YEAR", 1},   {"HOUR", 4},    {"WEEK", 10},       {"MONTH", 2},
        {"MINUTE", 5}, {"SECOND", 6}, {"QUARTER", 8}, {"MILLISECOND", 7}, {"MICROSECOND", 14},
    };
    char up[12];
    for (uint32_t i = 0; i < len; i++) {
        up[i] = upper(p[i]);
    }
    for (const Row& r : kRows) {
        if (strlen(r.text) == len && memcmp(r.text, up, len) == 0) {
            return r.code;
        }
    }
    return 0;
}

}  // extern "C"
