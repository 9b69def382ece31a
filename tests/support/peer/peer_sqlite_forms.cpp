// The server's SQL forms that SQLite does not know, as the driver writes them for
// the ODBC escapes: date-time literals (DATE '...', TIME '...', DATETIME '...',
// TIMESTAMP '...'), CONVERT(type, value), SYSDATE, and the server's scalar
// functions (NVL, LEFTSTR, DAYNAME, ...). The literals and CONVERT are rewritten
// into calls of functions registered here; the other names are functions of
// their own. Date-time values are the texts this mode stores for date-time
// columns, and carry a subtype that types a query's column by them.
#include <ctype.h>
#include <math.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "peer_sqlite.h"
#include "xq/xqtime.h"

namespace xqpeer {

namespace {

// The longest text a function here builds (REPEAT, SPACE, INSERT): beyond it the
// function fails as SQLite's own do past their length limit.
constexpr size_t kMaxText = size_t{1} << 30;

// The cast matters because isalnum is undefined for a negative char other than EOF. With $ and #
// taken as parts of a name, a word such as DATE# is read whole and is not mistaken for DATE.
bool
word_char(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Returns s.size() when only blanks are left, so a caller must test the index before it reads a
// character there.
size_t
blanks(const std::string& s, size_t i)
{
    while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) {
        i++;
    }
    return i;
}

// The length of the quoted run at i ('...' or "..." with doubled quotes, `...`,
// [...]); an unclosed one runs to the end.
size_t
quoted_run(const std::string& s, size_t i)
{
    const char close = s[i] == '[' ? ']' : s[i];
    size_t e = i + 1;
    while (e < s.size()) {
        if (s[e] == close) {
            // Only the two SQL quotes can be doubled. For 'it''s' the scan meets the quote at
            // offset 3, sees another at 4, goes on from 5 and closes at 6, which gives a length of
            // 7.
            if ((close == '\'' || close == '"') && e + 1 < s.size() && s[e + 1] == close) {
                e += 2;
                continue;
            }
            return e + 1 - i;
        }
        e++;
    }
    return s.size() - i;
}

// The length of a comment at i (-- to the line's end, /* to */), or 0.
size_t
comment_run(const std::string& s, size_t i)
{
    // The newline stays outside the run, so the caller copies it as an ordinary character. A block
    // comment's end is searched from i + 2, so the star of the opening mark cannot serve as the
    // star of the closing one.
    if (s.compare(i, 2, "--") == 0) {
        const size_t e = s.find('\n', i);
        return (e == std::string::npos ? s.size() : e) - i;
    }
    if (s.compare(i, 2, "/*") == 0) {
        const size_t e = s.find("*/", i + 2);
        return (e == std::string::npos ? s.size() : e + 2) - i;
    }
    return 0;
}

// The length of a quoted run or a comment at i, text no rewrite looks into, or 0.
size_t
opaque_run(const std::string& s, size_t i)
{
    // A match is at least one character long, so 0 can stand for no match and a loop that adds the
    // result to its index moves forward.
    const char ch = s[i];
    if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
        return quoted_run(s, i);
    }
    return comment_run(s, i);
}

// CONVERT's type as the driver writes it: words, digits, blanks and one (p,s).
bool
type_text(const std::string& t)
{
    // The accepted text is put between single quotes in the rewritten call, so a quote in it would
    // end that literal early. The characters allowed here leave none in.
    if (t.empty() || !isalpha(static_cast<unsigned char>(t[0]))) {
        return false;
    }
    for (char c : t) {
        if (!word_char(c) && c != ' ' && c != '(' && c != ')' && c != ',') {
            return false;
        }
    }
    return true;
}

bool
same(const std::string& w, const char* name)
{
    return strcasecmp(w.c_str(), name) == 0;
}

}  // namespace

std::string
sql_server_forms(const std::string& sql)
{
    // These three substrings cover each word rewritten below: SYSDATE, CURRENT_DATE and DATETIME
    // contain DATE, and TIMESTAMP contains TIME. Other statements come back unchanged without a
    // scan.
    if (strcasestr(sql.c_str(), "DATE") == nullptr && strcasestr(sql.c_str(), "TIME") == nullptr &&
        strcasestr(sql.c_str(), "CONVERT") == nullptr) {
        return sql;
    }
    std::string out;
    out.reserve(sql.size() + 16);
    size_t i = 0;
    while (i < sql.size()) {
        const char ch = sql[i];
        if (const size_t n = opaque_run(sql, i)) {
            out.append(sql, i, n);
            i += n;
            continue;
        }
        // A word starts with a letter or an underscore. Digits, blanks and operators are copied
        // one at a time.
        if (!isalpha(static_cast<unsigned char>(ch)) && ch != '_') {
            out += ch;
            i++;
            continue;
        }
        size_t e = i;
        while (e < sql.size() && word_char(sql[e])) {
            e++;
        }
        const std::string word = sql.substr(i, e - i);
        // A word right after a dot is a qualified name, as in t.DATE, and is kept as it is. The
        // test can look at the output because the dot was copied there unchanged.
        const bool after_dot = !out.empty() && out.back() == '.';
        // Blanks may stand between the word and what follows it, so DATE '...' and CONVERT (...)
        // are recognised too. A comment in between is not skipped and stops the rewrite.
        const size_t p = blanks(sql, e);
        const char next = p < sql.size() ? sql[p] : '\0';
        if (!after_dot && next == '\'' &&
            (same(word, "DATE") || same(word, "TIME") || same(word, "DATETIME") ||
             same(word, "TIMESTAMP"))) {
            // The quoted text is carried over with its quotes, so DATE '2024-01-02' becomes
            // xq_date('2024-01-02'). Whether it is a real date is checked only when the function
            // runs.
            const size_t n = quoted_run(sql, p);
            const char* fn = same(word, "DATE")   ? "xq_date("
                             : same(word, "TIME") ? "xq_time("
                                                  : "xq_datetime(";
            out += fn;
            out.append(sql, p, n);
            out += ')';
            i = p + n;
            continue;
        }
        if (!after_dot && next == '(' && same(word, "CONVERT")) {
            // CONVERT ( type , value ): the type up to the first comma outside
            // its own parentheses.
            size_t depth = 0;
            // In CONVERT(DECIMAL(10,2), x) the comma between 10 and 2 is met at depth 1 and passed
            // over, and the one after the closing parenthesis ends the type.
            size_t c = p + 1;
            for (; c < sql.size(); c++) {
                if (sql[c] == '(') {
                    depth++;
                } else if (sql[c] == ')') {
                    if (depth == 0) {
                        break;
                    }
                    depth--;
                } else if (sql[c] == ',' && depth == 0) {
                    break;
                }
            }
            // When the scan stopped at a closing parenthesis or at the end of the text there is no
            // type and value pair, and the word is copied unchanged further down.
            if (c < sql.size() && sql[c] == ',') {
                std::string t = sql.substr(p + 1, c - p - 1);
                const size_t a = t.find_first_not_of(" \t\r\n");
                const size_t z = t.find_last_not_of(" \t\r\n");
                t = a == std::string::npos ? std::string() : t.substr(a, z - a + 1);
                if (type_text(t)) {
                    out += "xq_convert('" + t + "',";
                    // Scanning resumes just after the comma, so the value goes through the main
                    // loop like other text. A literal or another CONVERT inside it is rewritten as
                    // well, and the original closing parenthesis ends the new call.
                    i = c + 1;
                    continue;
                }
            }
        }
        // Only the bare word needs parentheses added. SYSDATE followed by a parenthesis already
        // calls the registered function, and followed by a dot it is a qualifier.
        if (!after_dot && next != '(' && next != '.' && same(word, "SYSDATE")) {
            out += "sysdate()";
            i = e;
            continue;
        }
        // SQLite knows CURRENT_DATE as a bare keyword but not as a call, so only the form with
        // empty parentheses is replaced.
        if (!after_dot && next == '(' && same(word, "CURRENT_DATE")) {
            const size_t close = blanks(sql, p + 1);
            if (close < sql.size() && sql[close] == ')') {
                out += "curdate()";
                i = close + 1;
                continue;
            }
        }
        // The word is copied whole, so a keyword inside a longer name, such as DATE in UPDATE, is
        // not matched on its own.
        out += word;
        i = e;
    }
    return out;
}

std::string
sql_value_text(sqlite3_value* v)
{
    // The text is fetched before the byte count because the fetch may convert the value, and the
    // count must be that of the converted UTF-8 form. A NULL value comes out as an empty string,
    // so callers that must tell the two apart test the type themselves.
    const unsigned char* t = sqlite3_value_text(v);
    return std::string(t != nullptr ? reinterpret_cast<const char*>(t) : "",
                       static_cast<size_t>(sqlite3_value_bytes(v)));
}

namespace {

bool
any_null(int argc, sqlite3_value** argv)
{
    for (int k = 0; k < argc; k++) {
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
            return true;
        }
    }
    return false;
}

void
result_text(sqlite3_context* ctx, const std::string& t)
{
    if (t.size() > kMaxText) {
        sqlite3_result_error_toobig(ctx);
        return;
    }
    // The size check above keeps the cast to int in range. SQLite is told to make its own copy
    // because t is often a temporary that is gone after the call.
    sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// The byte offset of character n (from 0) of UTF-8 text t, or its size.
size_t
char_offset(const std::string& t, int64_t n)
{
    // Each step passes one lead byte and the continuation bytes (10xxxxxx) behind it. An n of 0 or
    // less gives 0. For text made of é and b, n = 1 gives offset 2, since é takes two bytes.
    size_t i = 0;
    while (i < t.size() && n > 0) {
        i++;
        while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) {
            i++;
        }
        n--;
    }
    return i;
}

int64_t
char_count(const std::string& t)
{
    int64_t n = 0;
    for (char c : t) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string
utf8_of(uint32_t cp)
{
    // The caller has to rule out surrogates and values above 0x10FFFF, as they are not tested
    // here. For 0xE9 the two-byte branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// ---- Date and time ----

unsigned
subtype_of(uint32_t dtype)
{
    // Any type other than 14 and 15 is marked as a date-time; the callers here pass 16 for it.
    return dtype == 14 ? kSubtypeDate : dtype == 15 ? kSubtypeTime : kSubtypeDatetime;
}

void
result_dt(sqlite3_context* ctx, const xqtime& v, uint32_t dtype)
{
    char buf[kSqlDtTextCap];
    const size_t n = sql_dt_text(v, dtype, buf);
    sqlite3_result_text(ctx, buf, static_cast<int>(n), SQLITE_TRANSIENT);
    // The subtype is attached after the text because it marks the result that is already set.
    sqlite3_result_subtype(ctx, subtype_of(dtype));
}

// Value v read as type dtype; false with the error set on ctx.
bool
dt_arg(sqlite3_context* ctx, sqlite3_value* v, uint32_t dtype, xqtime* out)
{
    // Only values stored as text are read; a number is refused even if its digits look like a
    // date. NULL would be refused too, so callers answer NULL first. After false they must leave
    // ctx alone, as the error is their result.
    const std::string t = sql_value_text(v);
    if (sqlite3_value_type(v) == SQLITE_TEXT && sql_parse_dt_text(t.c_str(), dtype, out)) {
        return true;
    }
    const std::string why = "Invalid datetime value: '" + t + "'";
    sqlite3_result_error(ctx, why.c_str(), -1);
    return false;
}

// The literal functions: xq_date, xq_time and xq_datetime.
template <uint32_t Dtype>
void
literal_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    xqtime v{};
    if (dt_arg(ctx, argv[0], Dtype, &v)) {
        result_dt(ctx, v, Dtype);
    }
}

// The server's clock, local time to the second: SYSDATE, CURDATE, CURTIME.
template <uint32_t Dtype>
void
now_fn(sqlite3_context* ctx, int, sqlite3_value**)
{
    result_dt(ctx, xqtime_now(nullptr, 0), Dtype);
}

// Days from 1970-01-01 of a civil date.
int64_t
days_of(int64_t y, int64_t m, int64_t d)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and doe 135080;
    // 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    // Division in C++ rounds toward zero, so a negative year is shifted by 399 first to get the
    // era below it. That keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// 0 Sunday to 6 Saturday.
int
weekday_of(int64_t y, int64_t m, int64_t d)
{
    // Day 0 was a Thursday, which is 4 in this numbering. The remainder of a negative number is
    // negative, so 1969-12-27, day -5, gives -1 and is lifted to 6, a Saturday.
    const int64_t w = (days_of(y, m, d) + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// Each value selects one instance of part_fn, and each instance is registered under its own SQL
// name.
enum class Part {
    kYear,
    kMonth,
    kDay,
    kDayOfYear,
    kDayOfWeek,
    kQuarter,
    kWeek,
    kHour,
    kMinute,
    kSecond,
    kDayName,
    kMonthName
};

// The order must match weekday_of, which returns 0 for Sunday.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

template <Part P>
void
part_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Hour, minute and second read the argument as type 15, the other parts as type 16. Text that
    // cannot be read as the chosen type ends in an error, not in NULL.
    const bool clock = P == Part::kHour || P == Part::kMinute || P == Part::kSecond;
    xqtime v{};
    if (!dt_arg(ctx, argv[0], clock ? 15 : 16, &v)) {
        return;
    }
    int32_t y = 0, mo = 0, d = 0;
    xqtime_decode_date(&v, &y, &mo, &d);
    // Subtracting the day number of January 1 takes leap years into account by itself: 2024-03-01
    // is 60 days after January 1, so it is day 61.
    const int64_t doy = days_of(y, mo, d) - days_of(y, 1, 1) + 1;
    switch (P) {
    case Part::kYear:
        sqlite3_result_int(ctx, y);
        return;
    case Part::kMonth:
        sqlite3_result_int(ctx, mo);
        return;
    case Part::kDay:
        sqlite3_result_int(ctx, d);
        return;
    case Part::kDayOfYear:
        sqlite3_result_int64(ctx, doy);
        return;
    case Part::kDayOfWeek:
        // The result runs from 1 for Sunday to 7 for Saturday, one above the index used for the
        // day names.
        sqlite3_result_int(ctx, weekday_of(y, mo, d) + 1);
        return;
    case Part::kQuarter:
        sqlite3_result_int(ctx, (mo - 1) / 3 + 1);
        return;
    // January 1, 2024 is a Monday, so weekday_of gives 1. January 6 then gives (5 + 1) / 7 + 1 =
    // 1, and Sunday, January 7 gives (6 + 1) / 7 + 1 = 2.
    case Part::kWeek:
        // Weeks begin on Sunday; the week of January 1 is week 1.
        sqlite3_result_int64(ctx, (doy - 1 + weekday_of(y, 1, 1)) / 7 + 1);
        return;
    case Part::kHour:
        sqlite3_result_int(ctx, xqtime_get_hour(&v));
        return;
    case Part::kMinute:
        sqlite3_result_int(ctx, xqtime_get_min(&v));
        return;
    case Part::kSecond:
        sqlite3_result_int(ctx, xqtime_get_sec(&v));
        return;
    case Part::kDayName:
        // The names live as long as the program, so SQLite may keep the pointer without a copy.
        sqlite3_result_text(ctx, kDayNames[weekday_of(y, mo, d)], -1, SQLITE_STATIC);
        return;
    case Part::kMonthName:
        sqlite3_result_text(ctx, kMonthNames[mo >= 1 && mo <= 12 ? mo - 1 : 0], -1, SQLITE_STATIC);
        return;
    }
}

// ---- CONVERT ----

bool
type_is(const std::string& t, const char* word)
{
    // The word must end where the match ends, or be followed by a character that cannot belong to
    // a name. DECIMAL(10,2) therefore matches DECIMAL but not DEC, and INTERVAL does not match
    // INT.
    const size_t n = strlen(word);
    return strncasecmp(t.c_str(), word, n) == 0 && (t.size() == n || !word_char(t[n]));
}

// xq_convert(type, value): CONVERT(type, value) with the type names the driver
// writes (integers, REAL, DOUBLE, DECIMAL(p,s), BIT, the character, binary and
// date-time types).
void
convert_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::string t = sql_value_text(argv[0]);
    sqlite3_value* v = argv[1];
    // This test stands before the one for NULL, so an interval type is an error whatever the value
    // is. Other unknown type names are reported only for a value that is not NULL.
    if (type_is(t, "INTERVAL")) {
        const std::string why = "peer: CONVERT to " + t + " is not served";
        sqlite3_result_error(ctx, why.c_str(), -1);
        return;
    }
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Both bounds belong to the range. The order of the rows does not matter, because type_is
    // compares whole words.
    struct Int {
        const char* word;
        int64_t lo;
        int64_t hi;
    };
    static const Int kInts[] = {{"TINYINT", -128, 127},
                                {"SMALLINT", -32768, 32767},
                                {"INT", INT32_MIN, INT32_MAX},
                                {"BIGINT", INT64_MIN, INT64_MAX}};
    for (const Int& k : kInts) {
        if (!type_is(t, k.word)) {
            continue;
        }
        const double d = sqlite3_value_double(v);
        const int64_t n = sqlite3_value_int64(v);
        // SQLite clamps a REAL that is too large when it is read as an integer, so for BIGINT the
        // bounds alone would let it pass; the double is checked for that. Converting 300 to
        // TINYINT fails because it is above 127, while 3.9 loses its fraction and gives 3.
        if ((sqlite3_value_numeric_type(v) == SQLITE_FLOAT && (d < -9.2e18 || d > 9.2e18)) ||
            n < k.lo || n > k.hi) {
            sqlite3_result_error(ctx, "Data overflow", -1);
            return;
        }
        sqlite3_result_int64(ctx, n);
        return;
    }
    if (type_is(t, "BIT")) {
        // The value is compared as a double so that a fraction counts as set: 0.5 gives 1, where
        // reading it as an integer would give 0.
        sqlite3_result_int(ctx, sqlite3_value_double(v) != 0 ? 1 : 0);
        return;
    }
    if (type_is(t, "REAL") || type_is(t, "DOUBLE") || type_is(t, "FLOAT")) {
        sqlite3_result_double(ctx, sqlite3_value_double(v));
        return;
    }
    if (type_is(t, "DECIMAL") || type_is(t, "DEC") || type_is(t, "NUMERIC")) {
        int scale = 0;
        const size_t comma = t.find(',');
        // For DECIMAL(10,2) atoi reads the 2 and stops at the parenthesis. A type without a comma
        // has scale 0.
        if (comma != std::string::npos) {
            scale = atoi(t.c_str() + comma + 1);
        }
        scale = scale < 0 ? 0 : scale > 38 ? 38 : scale;
        // The longest result is that of the largest double: a sign, 309 digits, a point and at
        // most 38 decimals, 349 characters in all, so nothing is cut off.
        char buf[400];
        // An integer is printed directly because a double cannot hold every integer above 2^53. It
        // gets no decimals, so 5 as DECIMAL(10,2) gives 5.
        if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
            snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(sqlite3_value_int64(v)));
        } else {
            snprintf(buf, sizeof(buf), "%.*f", scale, sqlite3_value_double(v));
        }
        sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
        sqlite3_result_subtype(ctx, kSubtypeDecimal);
        return;
    }
    if (type_is(t, "CHAR") || type_is(t, "VARCHAR") || type_is(t, "TEXT")) {
        result_text(ctx, sql_value_text(v));
        return;
    }
    if (type_is(t, "BINARY") || type_is(t, "VARBINARY") || type_is(t, "IMAGE")) {
        // The pointer is taken before the size, since reading the value as a blob may convert it
        // and the size must belong to that form.
        const void* b = sqlite3_value_blob(v);
        sqlite3_result_blob(ctx, b, sqlite3_value_bytes(v), SQLITE_TRANSIENT);
        return;
    }
    // These are the type numbers the literal functions use, and 0 means that no type name matched.
    // Because of the whole-word match, DATE does not catch DATETIME and TIME does not catch
    // TIMESTAMP.
    const uint32_t dtype = type_is(t, "DATE")                                  ? 14
                           : type_is(t, "TIME")                                ? 15
                           : type_is(t, "TIMESTAMP") || type_is(t, "DATETIME") ? 16
                                                                               : 0;
    if (dtype == 0) {
        const std::string why = "peer: CONVERT to " + t + " is not served";
        sqlite3_result_error(ctx, why.c_str(), -1);
        return;
    }
    xqtime d{};
    if (dt_arg(ctx, v, dtype, &d)) {
        result_dt(ctx, d, dtype);
    }
}

// ---- Text ----

void
nvl_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

void
chr_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int64_t cp = sqlite3_value_int64(argv[0]);
    // Surrogates and numbers above 0x10FFFF have no UTF-8 form, so they give NULL, as a negative
    // number does. A NULL argument reads as 0 in the line above and is caught here.
    if (any_null(1, argv) || cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        sqlite3_result_null(ctx);
        return;
    }
    result_text(ctx, utf8_of(static_cast<uint32_t>(cp)));
}

void
ascii_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::string t = sql_value_text(argv[0]);
    if (any_null(1, argv) || t.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(t.data());
    uint32_t cp = u[0];
    // The first byte tells how many bytes follow, and the mask below strips its marker bits. For
    // é, bytes C3 A9, one byte follows, and 3 shifted by 6 with 0x29 added gives 233. The loop
    // also stops at the end of the text if the sequence is cut short.
    size_t more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    cp &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    for (size_t k = 1; k <= more && k < t.size(); k++) {
        cp = (cp << 6) | (u[k] & 0x3F);
    }
    sqlite3_result_int64(ctx, cp);
}

void
bit_length_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(1, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
    // A blob is measured as stored, other values by their UTF-8 text, so the number 123 has 24
    // bits. The count is widened before the multiplication, which could overflow an int.
    const int n =
        blob ? sqlite3_value_bytes(argv[0]) : static_cast<int>(sql_value_text(argv[0]).size());
    sqlite3_result_int64(ctx, int64_t{n} * 8);
}

// CONCAT(a, b, ...): a NULL adds nothing; all NULL give NULL.
void
concat_fn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string out;
    // Needed to tell an empty result from no value at all: CONCAT(NULL, '') is an empty text,
    // while CONCAT(NULL, NULL) is NULL.
    bool any = false;
    for (int k = 0; k < argc; k++) {
        if (sqlite3_value_type(argv[k]) != SQLITE_NULL) {
            any = true;
            out += sql_value_text(argv[k]);
            if (out.size() > kMaxText) {
                sqlite3_result_error_toobig(ctx);
                return;
            }
        }
    }
    if (!any) {
        sqlite3_result_null(ctx);
        return;
    }
    result_text(ctx, out);
}

// LEFTSTR(s, n) and RIGHTSTR(s, n): the first or last n characters.
template <bool Left>
void
side_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string t = sql_value_text(argv[0]);
    int64_t n = sqlite3_value_int64(argv[1]);
    // A negative count is treated as 0 and gives an empty text on either side.
    n = n < 0 ? 0 : n;
    const int64_t total = char_count(t);
    if (Left) {
        result_text(ctx, t.substr(0, char_offset(t, n)));
    } else {
        // The characters to skip are counted from the front: for 'abcde' and 2 the offset is that
        // of character 3, which leaves 'de'. A count of total or more starts at 0 and returns the
        // whole text.
        result_text(ctx, t.substr(char_offset(t, n >= total ? 0 : total - n)));
    }
}

// REPEATSTR(s, n) and SPACE(n).
void
repeat_text(sqlite3_context* ctx, const std::string& t, int64_t n)
{
    if (n <= 0 || t.empty()) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    // The limit is divided by the text's size because multiplying by a huge n could overflow
    // before the comparison. The empty text was answered above, so the divisor is not zero.
    if (static_cast<uint64_t>(n) > kMaxText / t.size()) {
        sqlite3_result_error_toobig(ctx);
        return;
    }
    std::string out;
    out.reserve(t.size() * static_cast<size_t>(n));
    for (int64_t k = 0; k < n; k++) {
        out += t;
    }
    result_text(ctx, out);
}

void
repeat_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    repeat_text(ctx, sql_value_text(argv[0]), sqlite3_value_int64(argv[1]));
}

void
space_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(1, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    repeat_text(ctx, " ", sqlite3_value_int64(argv[0]));
}

// INSSTR(s, start, length, t): s with length characters from start (from 1)
// replaced by t.
void
insstr_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(4, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string s = sql_value_text(argv[0]);
    int64_t start = sqlite3_value_int64(argv[1]);
    int64_t len = sqlite3_value_int64(argv[2]);
    start = start < 1 ? 1 : start;
    len = len < 0 ? 0 : len;
    const size_t a = char_offset(s, start - 1);
    // The sum is tested before it is formed, since it could overflow; INT64_MAX simply leads to
    // the end of the text. With 'abcdef', start 2, length 3 and 'X', a is 1 and b is 4, which
    // gives 'aXef'. A start past the end appends t.
    const size_t b = char_offset(s, start - 1 > INT64_MAX - len ? INT64_MAX : start - 1 + len);
    result_text(ctx, s.substr(0, a) + sql_value_text(argv[3]) + s.substr(b));
}

// LOCATE(find, in [, start]): the character position of find in in from start
// (from 1), 0 when it is not there.
void
locate_fn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (any_null(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string find = sql_value_text(argv[0]);
    const std::string in = sql_value_text(argv[1]);
    int64_t start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    start = start < 1 ? 1 : start;
    const size_t from = char_offset(in, start - 1);
    // char_offset stops at the end of the text, so a start beyond it has to be caught here.
    // Without this an empty find would be reported as found there. One past the last character is
    // still allowed.
    if (start - 1 > char_count(in)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const size_t at = in.find(find, from);
    // The search works on bytes, so the characters before the match are counted to get the
    // position. Finding b in é followed by b gives byte offset 2, one character before it, and so
    // position 2.
    sqlite3_result_int64(ctx, at == std::string::npos ? 0 : char_count(in.substr(0, at)) + 1);
}

// ---- Numbers ----

void
cot_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(1, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, 1.0 / tan(sqlite3_value_double(argv[0])));
}

// TRUNCATE(x, d): x cut (toward zero) to d decimals; an integer stays one.
void
truncate_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int64_t d = sqlite3_value_int64(argv[1]);
    // Integers take this path so that large ones do not lose digits in a double. A negative d goes
    // on below and gives a REAL: 1234 with -2 becomes 12.34, is cut to 12 and gives 1200.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && d >= 0) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    // The limits keep the power a finite number other than zero, so the division by p is defined.
    const double p = pow(10.0, static_cast<double>(d < -308 ? -308 : d > 308 ? 308 : d));
    sqlite3_result_double(ctx, trunc(sqlite3_value_double(argv[0]) * p) / p);
}

// MOD(a, b): an integer for integers, as the server's is; NULL for a zero divisor.
void
mod_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (any_null(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The numeric type is asked, not the stored one, so a text such as '7' counts as an integer
    // here.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER &&
        sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER) {
        const int64_t a = sqlite3_value_int64(argv[0]);
        const int64_t b = sqlite3_value_int64(argv[1]);
        if (b == 0) {
            sqlite3_result_null(ctx);
        } else {
            // INT64_MIN % -1 overflows in C++, although the remainder of any division by -1 is 0,
            // so that divisor is answered without dividing.
            sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);
        }
        return;
    }
    const double b = sqlite3_value_double(argv[1]);
    if (b == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, fmod(sqlite3_value_double(argv[0]), b));
}

// RAND([seed]): a number from 0 up to 1; the seed is taken and not used.
void
rand_fn(sqlite3_context* ctx, int, sqlite3_value**)
{
    uint64_t r = 0;
    // Of the 64 random bits 53 are kept, as many as a double holds exactly, and divided by 2^53.
    // The largest result is therefore just below 1.
    sqlite3_randomness(sizeof(r), &r);
    sqlite3_result_double(ctx, static_cast<double>(r >> 11) / 9007199254740992.0);
}

// ---- The session ----

void
user_fn(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The pointer is the one given at registration. The string is not copied, so it must live as
    // long as functions of this connection can be called.
    const auto* user = static_cast<const std::string*>(sqlite3_user_data(ctx));
    result_text(ctx, user != nullptr ? *user : std::string());
}

void
database_fn(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_text(ctx, "main", -1, SQLITE_STATIC);
}

}  // namespace

bool
sql_add_server_functions(sqlite3* db, const std::string* user)
{
    // args is the number of arguments, with -1 for any number. pure tells SQLite that equal
    // arguments give equal results, which lets it reuse a result within a statement.
    struct Fn {
        const char* name;
        int args;
        bool pure;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    // SQLite tells functions apart by name and number of arguments, so locate and rand have a row
    // for each form. The clock functions and rand must not be marked pure, as their results change
    // between calls.
    static const Fn kFns[] = {
        {"xq_date", 1, true, literal_fn<14>},
        {"xq_time", 1, true, literal_fn<15>},
        {"xq_datetime", 1, true, literal_fn<16>},
        {"xq_convert", 2, true, convert_fn},
        {"sysdate", 0, false, now_fn<16>},
        {"curdate", 0, false, now_fn<14>},
        {"localtime", 0, false, now_fn<15>},
        {"nvl", 2, true, nvl_fn},
        {"chr", 1, true, chr_fn},
        {"ascii", 1, true, ascii_fn},
        {"bit_length", 1, true, bit_length_fn},
        {"concat", -1, true, concat_fn},
        {"leftstr", 2, true, side_fn<true>},
        {"rightstr", 2, true, side_fn<false>},
        {"repeatstr", 2, true, repeat_fn},
        {"space", 1, true, space_fn},
        {"insstr", 4, true, insstr_fn},
        {"locate", 2, true, locate_fn},
        {"locate", 3, true, locate_fn},
        {"cot", 1, true, cot_fn},
        {"truncate", 2, true, truncate_fn},
        {"mod", 2, true, mod_fn},
        {"rand", 0, false, rand_fn},
        {"rand", 1, false, rand_fn},
        {"year", 1, true, part_fn<Part::kYear>},
        {"month", 1, true, part_fn<Part::kMonth>},
        {"dayofmonth", 1, true, part_fn<Part::kDay>},
        {"dayofyear", 1, true, part_fn<Part::kDayOfYear>},
        {"weekday", 1, true, part_fn<Part::kDayOfWeek>},
        {"quarter", 1, true, part_fn<Part::kQuarter>},
        {"week", 1, true, part_fn<Part::kWeek>},
        {"hour", 1, true, part_fn<Part::kHour>},
        {"minute", 1, true, part_fn<Part::kMinute>},
        {"second", 1, true, part_fn<Part::kSecond>},
        {"dayname", 1, true, part_fn<Part::kDayName>},
        {"monthname", 1, true, part_fn<Part::kMonthName>},
        {"user", 0, true, user_fn},
        {"cur_database", 0, true, database_fn},
    };
    for (const Fn& f : kFns) {
        const int flags = SQLITE_UTF8 | (f.pure ? SQLITE_DETERMINISTIC : 0);
        // Every function receives user as its data, though only user_fn reads it. No destructor is
        // passed, so the string stays the caller's. At the first failure the functions already
        // added remain registered.
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, const_cast<std::string*>(user),
                                       f.fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// Copies the statement and puts quotes around the number literals whose digits a REAL could not
// hold. For example, 12345678901234567.89 has 19 significant digits and becomes a text, while
// 1234567890.5 stays a number.
std::string
sql_exact_numbers_as_text(const std::string& sql)
{
    std::string out;
    out.reserve(sql.size() + 8);
    size_t i = 0;
    while (i < sql.size()) {
        const char ch = sql[i];
        if (const size_t n = opaque_run(sql, i)) {
            out.append(sql, i, n);
            i += n;
            continue;
        }
        // Names are copied whole, so a long run of digits inside one is not taken for a literal.
        if (word_char(ch) && !isdigit(static_cast<unsigned char>(ch))) {
            // A name, digits in it included.
            size_t e = i;
            while (e < sql.size() && word_char(sql[e])) {
                e++;
            }
            out.append(sql, i, e - i);
            i = e;
            continue;
        }
        const bool starts =
            isdigit(static_cast<unsigned char>(ch)) ||
            (ch == '.' && i + 1 < sql.size() && isdigit(static_cast<unsigned char>(sql[i + 1])));
        if (!starts || (!out.empty() && out.back() == '.')) {
            out += ch;
            i++;
            continue;
        }
        size_t e = i;
        size_t digits = 0;  // significant: from the first non-zero to the last non-zero
        size_t lead = 0;
        bool nonzero = false;
        size_t zeros = 0;  // zeros since the last non-zero digit
        bool point = false;
        for (; e < sql.size(); e++) {
            const char c = sql[e];
            if (c == '.' && !point) {
                point = true;
                continue;
            }
            if (!isdigit(static_cast<unsigned char>(c))) {
                break;
            }
            // Zeros before the first other digit do not count. Later ones are only held in zeros,
            // because it is not yet known whether another digit will follow.
            if (c == '0') {
                zeros += nonzero ? 1 : 0;
                lead += nonzero ? 0 : 1;
                continue;
            }
            // A non-zero digit also brings in the zeros held before it. In 100200.50 the count
            // goes 1, then 4 at the 2 and 7 at the 5; the last zero stays out.
            digits += nonzero ? zeros + 1 : 1;
            zeros = 0;
            nonzero = true;
        }
        // The integer zeros before the point count when the number is whole.
        if (!point) {
            digits += zeros;
        }
        const std::string lit = sql.substr(i, e - i);
        // The position moves past the literal here, so each of the paths below can simply
        // continue.
        i = e;
        // An exponent, or a word glued to the digits, is not a literal to keep.
        if (e < sql.size() && (word_char(sql[e]) || sql[e] == '.')) {
            out += lit;
            continue;
        }
        // A whole number of at most 18 digits is an exact INTEGER, and 15 digits
        // survive a REAL: beyond them SQLite's REAL would lose the literal's
        // digits, which a DECIMAL column keeps as a parameter's text does.
        if ((!point && digits <= 18) || digits <= 15) {
            out += lit;
            continue;
        }
        // A minus in front of a value belongs to the literal.
        std::string sign;
        size_t b = out.size();
        // The sign was already copied, so it is looked for backwards in the output, past any
        // blanks between it and the number.
        while (b > 0 && isspace(static_cast<unsigned char>(out[b - 1]))) {
            b--;
        }
        if (b > 0 && out[b - 1] == '-') {
            size_t a = b - 1;
            while (a > 0 && isspace(static_cast<unsigned char>(out[a - 1]))) {
                a--;
            }
            // At the start of the text or after one of these characters the minus can only be a
            // sign. After anything else, as in a - 5, it may be a subtraction and stays outside
            // the quotes.
            if (a == 0 || out[a - 1] == '(' || out[a - 1] == ',' || out[a - 1] == '=') {
                // This removes the minus together with the blanks behind it, so (-
                // 1234567890.12345678 becomes ('-1234567890.12345678'.
                out.resize(b - 1);
                sign = "-";
            }
        }
        out += "'" + sign + lit + "'";
    }
    return out;
}

}  // namespace xqpeer
