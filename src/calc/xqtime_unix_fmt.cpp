// MySQL DATE_FORMAT patterns as date format models, weekday names, month ends, the
// October 1582 gap tests, file times and the local time as text.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/xqtime2.h"

namespace {

// Model text of a MySQL specifier character; null: the character as it stands.
const char*
mysql_specifier(char c)
{
    // Letter case matters: M is the month name while m is its number, and H is the 24-hour clock
    // while h is the 12-hour one. T and r expand to several elements at once. The results are
    // string literals, so nobody frees them.
    switch (c) {
    case '%':
        return "%";
    case 'a':
        return "DY2";
    case 'D':
        return "DD4";
    case 'b':
        return "MON2";
    case 'H':
        return "HH24";
    case 'c':
        return "MM2";
    case 'I':
    case 'h':
        return "HH12";
    case 'd':
        return "DD";
    case 'M':
        return "MONTH2";
    case 'e':
        return "DD3";
    case 'S':
    case 's':
        return "SS";
    case 'f':
        return "FF6";
    case 'T':
        return "hh24:mi:ss";
    case 'i':
        return "MI";
    case 'U':
        return "W1";
    case 'j':
        return "DDD";
    case 'V':
        return "W3";
    case 'k':
        return "HHK";
    case 'W':
        return "DAY2";
    case 'l':
        return "HHL";
    case 'X':
        return "Y2";
    case 'm':
        return "MM";
    case 'Y':
        return "YYYY";
    case 'p':
        return "AM";
    case 'r':
        return "hh12:mi:ss AM";
    case 'u':
        return "W2";
    case 'v':
        return "W4";
    case 'w':
        return "D2";
    case 'x':
        return "Y3";
    case 'y':
        return "YY";
    default:
        return nullptr;
    }
}

// Appends n bytes when the model stays within DFM_TEXT_MAX characters.
bool
put(char* out, uint32_t* len, const char* text, uint32_t n)
{
    // The limit leaves out the terminator, so the buffer needs DFM_TEXT_MAX + 1 bytes. A refused
    // append changes neither text nor length.
    if (*len + n > DFM_TEXT_MAX) {
        return false;
    }
    memcpy(out + *len, text, n);
    *len += n;
    out[*len] = '\0';
    return true;
}

// The position in these arrays is the weekday number returned to callers, with Sunday as 0, so
// both arrays must keep this order.
const char* const kDayFull[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                 "THURSDAY", "FRIDAY", "SATURDAY"};
// Tuesday and Thursday answer to these longer forms, not to three letters.
const char* const kDayShort[7] = {"SUN", "MON", "Tues", "WED", "Thurs", "FRI", "SAT"};

// Decimal integer with optional blanks and sign around it; false when it is not one
// or leaves the range that matters here.
bool
read_small_int(const char* t, int64_t* out)
{
    while (*t == ' ' || *t == '\t') {
        t++;
    }
    bool neg = false;
    if (*t == '+' || *t == '-') {
        neg = *t++ == '-';
    }
    // A digit must follow the sign directly: "+3" is read, "+ 3" is not.
    if (*t < '0' || *t > '9') {
        return false;
    }
    int64_t v = 0;
    while (*t >= '0' && *t <= '9') {
        // Once the value reaches 1000000 further digits are skipped, not added, so a digit string
        // of any length cannot overflow. "12345678" ends as 1234567, still far outside the weekday
        // range.
        if (v < 1000000) {
            v = v * 10 + (*t - '0');
        }
        t++;
    }
    while (*t == ' ' || *t == '\t') {
        t++;
    }
    if (*t != '\0') {
        return false;
    }
    *out = neg ? -v : v;
    return true;
}

// The output must hold XQTIME_LTIME_TEXT_MAX bytes. A time that cannot be converted gives an empty
// string, and msec is used only when with_msec is set.
void
local_text(int64_t seconds, char* out, int32_t msec, bool with_msec)
{
    time_t t = (time_t)seconds;
    struct tm tm = {};
    if (localtime_r(&t, &tm) == nullptr) {
        out[0] = '\0';
        return;
    }
    // Fields of a real local time fit the capacity; the wide scratch only keeps
    // the compiler's worst case (every int at full width) out of the caller's buffer.
    char wide[96];
    if (with_msec) {
        snprintf(wide, sizeof wide, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, msec);
    } else {
        snprintf(wide, sizeof wide, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    size_t n = strnlen(wide, XQTIME_LTIME_TEXT_MAX - 1);
    memcpy(out, wide, n);
    out[n] = '\0';
}

}  // namespace

extern "C" {

// Appends the characters from "from" up to but not including "to" as a quoted literal of the
// model. Room for the text and both quotes is checked first, so the three appends below cannot
// fail and leave a quote open.
int
xqtime_copy_split(const char* text, char* out, uint32_t* out_len, uint32_t from, uint32_t to)
{
    if (to < from || *out_len + (to - from) + 2 > DFM_TEXT_MAX) {
        return -1;
    }
    put(out, out_len, "\"", 1);
    put(out, out_len, text + from, to - from);
    put(out, out_len, "\"", 1);
    return 0;
}

// Returns the length of the model, or -1 with an empty output for a null or overlong pattern. For
// "%Y-%m" the loop writes YYYY, then the pending "-" in quotes, then MM, which gives YYYY"-"MM and
// the length 9.
int32_t
xqtime_convert_fmt(const char* fmt, char* out)
{
    out[0] = '\0';
    if (fmt == nullptr) {
        return -1;
    }
    uint32_t len = 0;
    uint32_t seg = 0, i = 0;
    bool ok = true;
    // The length of the model is checked before every write, so an overlong
    // pattern never runs past the output.
    while (ok && fmt[i] != '\0') {
        // A percent sign at the very end has no specifier and stays literal text, so "50%" becomes
        // one quoted piece. This also keeps the index from stepping over the terminator.
        if (fmt[i] != '%' || fmt[i + 1] == '\0') {
            i++;
            continue;
        }
        // The literal text collected since seg must go out before the model to keep the order.
        // Adjacent specifiers leave i equal to seg, and no empty pair of quotes is written.
        if (i > seg) {
            ok = xqtime_copy_split(fmt, out, &len, seg, i) == 0;
        }
        if (!ok) {
            break;
        }
        const char* model = mysql_specifier(fmt[i + 1]);
        ok = model != nullptr ? put(out, &len, model, (uint32_t)strlen(model))
                              : put(out, &len, fmt + i + 1, 1);
        i += 2;
        seg = i;
    }
    // Text after the last specifier is still pending when the loop ends.
    if (ok && i > seg) {
        ok = xqtime_copy_split(fmt, out, &len, seg, i) == 0;
    }
    if (!ok) {
        out[0] = '\0';
        return -1;
    }
    return (int32_t)len;
}

// Gives 0 for Sunday to 6 for Saturday and 8 for anything else, null included. English names are
// tried first, then the name for the charset, then a number from 1 to 7, so "Tues" gives 2 and "7"
// gives 6.
int32_t
xqtime_convert_weekday(uint32_t charset, const char* text)
{
    if (text == nullptr) {
        return 8;
    }
    const dfm_local_chars* local = xqtime_get_global_dtfmt_chars(charset);
    for (int32_t d = 0; d < 7; d++) {
        if (xq_stricmp(text, kDayFull[d]) == 0 || xq_stricmp(text, kDayShort[d]) == 0) {
            return d;
        }
        if (local != nullptr && local->day[d][0] != '\0') {
            // The copy has one byte more than the stored name, so the comparison finds a
            // terminator even when the name fills its field.
            char name[sizeof local->day[d] + 1];
            memcpy(name, local->day[d], sizeof local->day[d]);
            name[sizeof local->day[d]] = '\0';
            if (xq_stricmp(text, name) == 0) {
                return d;
            }
        }
    }
    if (text[0] >= '1' && text[0] <= '7' && text[1] == '\0') {
        return text[0] - '1';
    }
    // Takes the forms the single-digit test above misses, such as " 3 ", "+3" or "003", all of
    // which give 2.
    int64_t n = 0;
    if (read_small_int(text, &n) && n >= 1 && n <= 7) {
        return (int32_t)n - 1;
    }
    return 8;
}

int
xqtime_is_month_end_day(xqenv* env, const xqtime* v)
{
    return xqtime_get_day(v) == xqtime_month_end_day(env, xqtime_get_year(v), xqtime_get_month(v))
               ? 1
               : 0;
}

// Decodes all fields and encodes them again with only the day replaced, so time, fraction and zone
// survive: 2024-02-10 08:30 becomes 2024-02-29 08:30. The return value is that of the encoding.
int
xqtime_set_month_end_day(xqenv* env, xqtime* v)
{
    int32_t y, m, d, h, mi, s, f, z;
    xqtime_decode(v, &y, &m, &d, &h, &mi, &s, &f, &z);
    return xqtime_encode(env, v, y, m, xqtime_month_end_day(env, y, m), h, mi, s, f, z);
}

// The calendar went from 4 October 1582 straight to 15 October, so exactly the days 5 to 14 give
// 1.
int
xqtime_glgl_need_adjust_by_zero(const xqtime* v)
{
    int32_t d = xqtime_get_day(v);
    return xqtime_get_year(v) == 1582 && xqtime_get_month(v) == 10 && d >= 5 && d <= 14 ? 1 : 0;
}

// Same month as the gap test above but a wider span: 2 to 30 October, which takes in existing days
// on both sides of the gap. The 1st and the 31st give 0.
int
xqtime_glgl_need_adjust_for_w(const xqtime* v)
{
    int32_t d = xqtime_get_day(v);
    return xqtime_get_year(v) == 1582 && xqtime_get_month(v) == 10 && d >= 2 && d <= 30 ? 1 : 0;
}

void
xqtime_ltime_to_char(int64_t seconds, char* out)
{
    local_text(seconds, out, 0, false);
}

void
time_now_to_str(char* out)
{
    struct timeval tv = {};
    utl_gettimeofday(&tv, nullptr);
    // The division cuts the microseconds, so 999999 prints as .999 and never carries into the next
    // second.
    local_text((int64_t)tv.tv_sec, out, (int32_t)(tv.tv_usec / 1000), true);
}

void
time_now_to_str_sec(char* out)
{
    struct timeval tv = {};
    utl_gettimeofday(&tv, nullptr);
    local_text((int64_t)tv.tv_sec, out, 0, false);
}

// A value of 0 for which selects the first time and 1 the second; for an ordinary file these are
// st_ctime, the last status change under POSIX, and st_mtime. The selector is checked before the
// path, so a wrong one is reported even when the path is null.
int
xqtime_get_file_create_time(xqenv* env, const char* path, xqtime* out, int32_t which)
{
    if (which != 0 && which != 1) {
        return XQTIME_ERR_PARAM;
    }
    if (path == nullptr) {
        return XQTIME_ERR_NO_FILE;
    }
    int64_t created = 0, modified = 0;
    if (os_file_path_is_asm(path)) {
        // Without an answer from the storage server there are no times to give.
        if (os_asm_get_file_create_time(path, &created, &modified) != 1) {
            return XQTIME_ERR_NO_FILE;
        }
    } else {
        struct stat st;
        if (stat(path, &st) != 0) {
            return XQTIME_ERR_NO_FILE;
        }
        created = (int64_t)st.st_ctime;
        modified = (int64_t)st.st_mtime;
    }
    char text[XQTIME_LTIME_TEXT_MAX];
    // The time passes through local-time text in whole seconds, so any fraction the file system
    // keeps is dropped.
    xqtime_ltime_to_char(which == 0 ? created : modified, text);
    (void)xqtime_from_char_ex(env, text, (uint32_t)strlen(text), out);
    return 0;
}

int
xqtime_dt_fmt_is_for_xdec_and_date(const xqtime_fmt_elem* elem)
{
    if (elem == nullptr) {
        return 0;
    }
    return elem->kind == 1 || elem->kind == 2 ? 1 : 0;
}

}  // extern "C"
