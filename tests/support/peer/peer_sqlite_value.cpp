// The SQLite mode's types and values: declared column types onto server type
// codes, SQLite values into the server's stored forms and received parameter
// values into SQLite bindings, through the project's own decimal and date-time
// encoders.
#include <ctype.h>
#include <inttypes.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "peer_sqlite.h"
#include "xq/cpu.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace xqpeer {

namespace {

// Serves both as the length of TEXT, CLOB and BLOB and as the largest declared (n) that
// sql_type_of_decl accepts.
constexpr uint32_t kLongLen = 0x7FFF;

// One row of the lookup table behind sql_type_of_decl, which takes the first row whose word begins
// the upper-cased declaration and copies type, len and name from it.
struct TypeName {
    // Must be in upper case, because the declaration is upper-cased before the comparison.
    const char* word;
    uint32_t type;
    uint32_t len;  // fixed length, or the default length of a sized type
    bool sized;  // (n) or (p, s) may follow
    // The name reported for the type, which several words can share: INTEGER and INT both report
    // INT.
    const char* name;
};

// The longest words first where one begins another.
const TypeName kTypes[] = {
    {kDecTextType, 9, 0, true, "DEC"},
    {"INTEGER", 7, 4, false, "INT"},
    {"INT", 7, 4, false, "INT"},
    {"BIGINT", 8, 8, false, "BIGINT"},
    {"SMALLINT", 6, 2, false, "SMALLINT"},
    {"TINYINT", 5, 1, false, "TINYINT"},
    {"BIT", 3, 1, false, "BIT"},
    {"BOOLEAN", 3, 1, false, "BIT"},
    {"DECIMAL", 9, 0, true, "DEC"},
    {"DEC", 9, 0, true, "DEC"},
    {"NUMERIC", 9, 0, true, "DEC"},
    {"NUMBER", 9, 0, true, "DEC"},
    {"REAL", 10, 4, false, "REAL"},
    {"FLOAT", 11, 8, true, "DOUBLE"},
    {"DOUBLE PRECISION", 11, 8, false, "DOUBLE"},
    {"DOUBLE", 11, 8, false, "DOUBLE"},
    {"CHARACTER VARYING", 2, 8188, true, "VARCHAR"},
    {"CHARACTER", 1, 1, true, "CHAR"},
    {"CHAR", 1, 1, true, "CHAR"},
    {"VARCHAR2", 2, 8188, true, "VARCHAR"},
    {"VARCHAR", 2, 8188, true, "VARCHAR"},
    {"NVARCHAR", 2, 8188, true, "VARCHAR"},
    {"TEXT", 2, kLongLen, false, "VARCHAR"},
    {"CLOB", 2, kLongLen, false, "VARCHAR"},
    {"DATE", 14, 3, false, "DATE"},
    {"TIMESTAMP", 16, 8, true, "TIMESTAMP"},
    {"DATETIME", 16, 8, true, "TIMESTAMP"},
    {"TIME", 15, 5, true, "TIME"},
    {"VARBINARY", 18, 8188, true, "VARBINARY"},
    {"BINARY", 17, 1, true, "BINARY"},
    {"BLOB", 18, kLongLen, false, "VARBINARY"},
    // "DIR:FILE" texts: the server's BFILE is a VARCHAR(512) of scale 6.
    {"BFILE", 2, 512, false, "BFILE"},
};

bool
is_int_type(uint32_t t)
{
    return t == 3 || (t >= 5 && t <= 8);
}

// The width in bytes of a stored integer. Call it only after is_int_type: a code it does not know
// falls through to 1.
uint32_t
int_width(uint32_t t)
{
    return t == 8 ? 8 : t == 7 ? 4 : t == 6 ? 2 : 1;
}

// Type 19 is no row of kTypes; it is the lob code that sql_type_of_decl sets for CLOB and TEXT.
bool
is_char_type(uint32_t t)
{
    return t == 1 || t == 2 || t == 19;
}

bool
is_bin_type(uint32_t t)
{
    // 119: a class value in the form the call interface packs, kept as it came.
    return t == 12 || t == 17 || t == 18 || t == 119;
}

bool
is_dt_type(uint32_t t)
{
    return t == 14 || t == 15 || t == 16;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.f]]" (or with a 'T'), "HH:MM[:SS[.f]]".
bool
parse_dt(const char* t, uint32_t dtype, xqtime* out)
{
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, sec = 0;
    int32_t ns = 0;
    const char* p = t;
    int n = 0;
    // %n is not counted in the result, so 3 means a full date was read, and n then holds its
    // length: for "2024-01-05 10:00" it is 10 and p lands on the blank.
    if (sscanf(p, "%d-%d-%d%n", &y, &mo, &d, &n) == 3) {
        p += n;
        // One separator is stepped over. If nothing follows it, the time part below is skipped and
        // the time stays at midnight.
        if (*p == ' ' || *p == 'T') {
            p++;
        } else if (*p != '\0') {
            return false;
        }
    } else if (dtype != 15) {
        // Text that does not start with a full date is accepted for a TIME alone; a DATE or
        // TIMESTAMP needs the date.
        return false;
    }
    if (*p != '\0') {
        n = 0;
        if (sscanf(p, "%d:%d%n", &h, &mi, &n) != 2) {
            return false;
        }
        p += n;
        if (*p == ':') {
            n = 0;
            if (sscanf(p + 1, "%d%n", &sec, &n) != 1) {
                return false;
            }
            p += 1 + n;
            if (*p == '.') {
                p++;
                int digits = 0;
                while (isdigit(static_cast<unsigned char>(*p))) {
                    // Digits past the ninth are read but dropped, without rounding, so ns cannot
                    // overflow.
                    if (digits < 9) {
                        ns = ns * 10 + (*p - '0');
                        digits++;
                    }
                    p++;
                }
                // Scales a short fraction to nanoseconds: ".25" leaves ns at 25 with two digits,
                // and seven more multiplications make it 250000000.
                for (; digits < 9; digits++) {
                    ns *= 10;
                }
            }
        }
        if (*p != '\0') {
            return false;
        }
    }
    // A DATE drops the time of day only after it was parsed, so a malformed time still makes the
    // whole text fail.
    if (dtype == 14) {
        h = mi = sec = 0;
        ns = 0;
    }
    // The scans above check only the shape of the text, not the range of a month or an hour; a
    // non-zero result from the encoder is what makes the parse fail here.
    return xqtime_encode(nullptr, out, y, mo, d, h, mi, sec, ns, XQTIME_NO_ZONE) == 0;
}

// The text SQLite's date functions read back.
std::string
dt_text(const xqtime& v, uint32_t dtype)
{
    // The string is built from the returned length because sql_dt_text does not always write a
    // terminating zero.
    char buf[kSqlDtTextCap];
    return std::string(buf, sql_dt_text(v, dtype, buf));
}

bool
is_word_char(char c)
{
    // The cast matters: a byte above 127 could otherwise reach isalnum as a negative number, which
    // is undefined.
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The end of the name or word at i (a quoted name taken whole), or i.
size_t
token_end(const std::string& sql, size_t i)
{
    if (i >= sql.size()) {
        return i;
    }
    // q becomes the closing mark, which differs from the opening one only for a [name].
    char q = sql[i] == '[' ? ']' : sql[i];
    if (q == '"' || q == '`' || q == ']') {
        size_t e = sql.find(q, i + 1);
        // A quoted name that is never closed runs to the end of the statement.
        return e == std::string::npos ? sql.size() : e + 1;
    }
    while (i < sql.size() && is_word_char(sql[i])) {
        i++;
    }
    return i;
}

size_t
skip_space(const std::string& sql, size_t i)
{
    while (i < sql.size() && isspace(static_cast<unsigned char>(sql[i]))) {
        i++;
    }
    return i;
}

// Stores the message and hands the code back, so that an error path is a single return statement.
int32_t
fail(std::string* why, int32_t code, const std::string& text)
{
    *why = text;
    return code;
}

}  // namespace

bool
sql_parse_dt_text(const char* text, uint32_t dtype, xqtime* out)
{
    return parse_dt(text, dtype, out);
}

// Rewrites the column definitions of a CREATE TABLE and returns other statements unchanged. In
// "CREATE TABLE T (A DEC(5, 2), B INT)" the word DEC becomes kDecTextType, "(5, 2)" stays, and the
// kDecOrder collation follows it; B is copied as it stands. The declared type thus still tells
// sql_type_of_decl the precision and scale, as kTypes has a row for kDecTextType.
std::string
sql_decimals_as_text(const std::string& sql)
{
    // The first parenthesis is taken as the start of the column list, and the text before it
    // decides whether this is a CREATE TABLE at all.
    size_t open = sql.find('(');
    if (open == std::string::npos) {
        return sql;
    }
    std::string head;
    for (size_t i = 0; i < open; i++) {
        head += static_cast<char>(toupper(static_cast<unsigned char>(sql[i])));
    }
    // The added blanks, with other white space turned into blanks below, let whole words be found
    // by searching for " TABLE " and " AS ", even at the edges or across line breaks.
    head = " " + head + " ";
    for (char& ch : head) {
        ch = isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
    }
    // " AS " rules out a table made from a query: in "CREATE TABLE T AS SELECT COUNT(*) ..." the
    // first parenthesis opens no column list.
    if (head.compare(skip_space(head, 0), 7, "CREATE ") != 0 ||
        head.find(" TABLE ") == std::string::npos || head.find(" AS ") != std::string::npos) {
        return sql;
    }
    // Each column definition at the first level: a name, then its type word.
    std::string out = sql.substr(0, open + 1);
    size_t i = open + 1;
    int depth = 1;
    // True when i stands at the start of a definition: after the opening parenthesis and after
    // each comma at depth 1. The comma inside a (p, s) never sets it.
    bool def_start = true;
    while (i < sql.size()) {
        if (def_start && depth == 1) {
            def_start = false;
            // n0 to n1 spans the column name and t0 to t1 the word after it. Nothing is copied
            // yet, so i must stay put unless one of the branches below takes the definition.
            size_t n0 = skip_space(sql, i);
            size_t n1 = token_end(sql, n0);
            size_t t0 = skip_space(sql, n1);
            size_t t1 = t0;
            while (t1 < sql.size() && is_word_char(sql[t1])) {
                t1++;
            }
            std::string word;
            for (size_t k = t0; k < t1; k++) {
                word += static_cast<char>(toupper(static_cast<unsigned char>(sql[k])));
            }
            // The end of the type with its (n) or (p, s), if it has one.
            auto sized_end = [&](size_t e) {
                // Allows blanks before the parenthesis, as in "DEC (5, 2)". Without a size the end
                // stays right behind the word, so those blanks are left to the main loop.
                size_t p = skip_space(sql, e);
                if (p < sql.size() && sql[p] == '(') {
                    size_t close = sql.find(')', p);
                    return close == std::string::npos ? sql.size() : close + 1;
                }
                return e;
            };
            // Needs a name and white space between it and the type. A table constraint such as
            // "PRIMARY KEY (A)" gets this far with KEY as its word, matches nothing and is copied
            // unchanged.
            if (n1 > n0 && t0 > n1 &&
                (word == "DEC" || word == "DECIMAL" || word == "NUMERIC" || word == "NUMBER")) {
                // Copies the name with its original spacing. Only the type and its size are
                // consumed here; NOT NULL, DEFAULT and the like follow through the main loop.
                out += sql.substr(i, t0 - i);
                out += kDecTextType;
                i = sized_end(t1);
                out += sql.substr(t1, i - t1);
                // Comparisons, ORDER BY and indexes of the texts go by value.
                out += std::string(" COLLATE ") + kDecOrder;
                continue;
            }
            size_t v0 = skip_space(sql, t1);
            size_t v1 = v0;
            while (v1 < sql.size() && is_word_char(sql[v1])) {
                v1++;
            }
            // CHARACTER VARYING is a variable-length type, so it must not get the collation that
            // ignores trailing blanks.
            const bool varying = v1 - v0 == 7 && strncasecmp(sql.c_str() + v0, "VARYING", 7) == 0;
            if (n1 > n0 && t0 > n1 && (word == "CHAR" || word == "CHARACTER") && !varying) {
                const size_t from = i;
                i = sized_end(t1);
                out += sql.substr(from, i - from);
                // A CHAR value is its text padded with blanks to the declared length:
                // two values that differ only by trailing blanks are equal.
                out += " COLLATE RTRIM";
                continue;
            }
        }
        char ch = sql[i];
        if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
            // Quoted text is copied whole, so a comma or parenthesis inside it changes neither
            // depth nor def_start. A doubled quote as in 'a''b' is simply read as two literals
            // side by side, which copies the same characters.
            size_t e = ch == '\'' ? sql.find('\'', i + 1) : token_end(sql, i) - 1;
            e = e == std::string::npos ? sql.size() - 1 : e;
            out += sql.substr(i, e + 1 - i);
            i = e + 1;
            continue;
        }
        if (ch == '(') {
            depth++;
        } else if (ch == ')') {
            // Once the list closes depth is 0, so a comma among the table options after it starts
            // no definition.
            depth--;
        } else if (ch == ',' && depth == 1) {
            def_start = true;
        }
        out += ch;
        i++;
    }
    return out;
}

// Wraps t in the mark and doubles each mark inside it: with a double quote as mark, a"b becomes
// "a""b", which SQLite reads back as a"b.
std::string
sql_quoted(const std::string& t, char mark)
{
    std::string q(1, mark);
    for (char ch : t) {
        q += ch;
        if (ch == mark) {
            q += mark;
        }
    }
    return q + mark;
}

// Gives each table that has CHAR columns two triggers that pad short values with blanks after an
// insert or update. It can be run again after a schema change, because the triggers are dropped
// and rebuilt from the current columns.
void
sql_keep_char_padding(sqlite3* db)
{
    // The names are collected and the query finalized first, so that no read of sqlite_schema is
    // still open while the loop below changes the schema.
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    // The underscore is a wildcard in LIKE and is therefore escaped; unescaped, the pattern would
    // also leave out a user table named sqliteX1.
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite\\_%' ESCAPE '\\'",
                           -1, &st, nullptr) != SQLITE_OK) {
        return;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    for (const std::string& t : tables) {
        std::string set, cols, when;
        if (sqlite3_prepare_v2(db, "SELECT name, type FROM main.pragma_table_info(?1)", -1, &st,
                               nullptr) != SQLITE_OK) {
            continue;
        }
        sqlite3_bind_text(st, 1, t.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const SqlType ct =
                sql_type_of_decl(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            // Only fixed-length CHAR columns are padded. If a table has none, set stays empty and
            // no trigger is created.
            if (name == nullptr || ct.type != 1) {
                continue;
            }
            const std::string c = sql_quoted(name, '"');
            const std::string n = std::to_string(ct.len);
            // The cast to BLOB makes length() count bytes instead of characters, matching a
            // declared length in bytes. The typeof test leaves NULL, numbers and blobs alone.
            const std::string shorter =
                "typeof(" + c + ") = 'text' AND length(CAST(" + c + " AS BLOB)) < " + n;
            // For 'ab' in a CHAR(5) column printf yields 5 - 2 = 3 blanks. One UPDATE sets all the
            // CHAR columns of the row, so the ELSE branch must write a column that is long enough
            // back unchanged.
            set += std::string(set.empty() ? "" : ", ") + c + " = CASE WHEN " + shorter + " THEN " +
                   c + " || printf('%*s', " + n + " - length(CAST(" + c + " AS BLOB)), '') ELSE " +
                   c + " END";
            cols += std::string(cols.empty() ? "" : ", ") + c;
            // The row is rewritten only if at least one column is short. The padding UPDATE of the
            // insert trigger can fire the update trigger, which then finds nothing short and stops
            // there.
            when += std::string(when.empty() ? "" : " OR ") + "(" + shorter + ")";
        }
        sqlite3_finalize(st);
        const std::string ins = sql_quoted("XQ$PAD$" + t, '"');
        const std::string upd = sql_quoted("XQ$PADU$" + t, '"');
        // The drops run even when the table has no CHAR column, so triggers left from an earlier
        // definition do not survive.
        std::string sql = "DROP TRIGGER IF EXISTS " + ins + "; DROP TRIGGER IF EXISTS " + upd + ";";
        if (!set.empty()) {
            const std::string body = " BEGIN UPDATE " + sql_quoted(t, '"') + " SET " + set +
                                     " WHERE rowid = NEW.rowid AND (" + when + "); END;";
            // Naming the columns in UPDATE OF keeps updates of other columns from firing the
            // trigger.
            sql += "CREATE TRIGGER " + ins + " AFTER INSERT ON " + sql_quoted(t, '"') + body +
                   "CREATE TRIGGER " + upd + " AFTER UPDATE OF " + cols + " ON " +
                   sql_quoted(t, '"') + body;
        }
        // A table without row ids takes no trigger; its values are padded when read.
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
}

namespace {

// Texts that are numbers by value, before every other text, those by their bytes.
int
dec_order(void*, int la, const void* a, int lb, const void* b)
{
    xdec xa, xb;
    int ra = xdec_from_char(&xa, static_cast<const char*>(a), static_cast<uint32_t>(la));
    int rb = xdec_from_char(&xb, static_cast<const char*>(b), static_cast<uint32_t>(lb));
    // The same test of the conversion result that sql_value_to_server uses to refuse a DEC value,
    // so a text that sorts as a number here is also one that can be sent.
    bool na = ra >= 0 && ra != 109;
    bool nb = rb >= 0 && rb != 109;
    if (na && nb) {
        // Comparing by value puts 9 before 10 and makes 1.5 equal to 1.50, which a comparison of
        // bytes would not.
        int c = xdec_cmp(&xa, &xb);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (na != nb) {
        // Numbers and other texts need a fixed order between them; without one, sorts and index
        // lookups over mixed values would be inconsistent.
        return na ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter one comes first.
    int c = memcmp(a, b, static_cast<size_t>(la < lb ? la : lb));
    return c != 0 ? c : la < lb ? -1 : la > lb ? 1 : 0;
}

}  // namespace

// Call this on each connection before it uses a table created through sql_decimals_as_text: SQLite
// keeps collations per connection and fails a statement that needs an unknown one.
bool
sql_add_dec_order(sqlite3* db)
{
    return sqlite3_create_collation(db, kDecOrder, SQLITE_UTF8, nullptr, dec_order) == SQLITE_OK;
}

// Turns a declared type into a server type. "DECIMAL(10, 2)" gives type 9, len 10, scale 2 and the
// name DEC. A null or blank declaration returns a default SqlType, and an unknown one returns it
// with only word filled in.
SqlType
sql_type_of_decl(const char* decl)
{
    SqlType t;
    if (decl == nullptr) {
        return t;
    }
    std::string u;
    for (const char* p = decl; *p != '\0'; p++) {
        u += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    }
    size_t b = u.find_first_not_of(' ');
    if (b == std::string::npos) {
        return t;
    }
    for (const TypeName& tn : kTypes) {
        size_t wl = strlen(tn.word);
        if (u.compare(b, wl, tn.word) != 0) {
            continue;
        }
        // The word must end at a blank, a parenthesis or the end of the text; otherwise DATE would
        // also match DATETIME.
        char next = b + wl < u.size() ? u[b + wl] : '\0';
        if (next != '\0' && next != ' ' && next != '(') {
            continue;
        }
        t.type = tn.type;
        t.len = tn.len;
        t.name = tn.name;
        // The lob code is kept beside the ordinary type: a CLOB has type 2 and lob 19, a BLOB type
        // 18 and lob 12.
        t.lob = strcmp(tn.word, "CLOB") == 0 || strcmp(tn.word, "TEXT") == 0 ? 19
                : strcmp(tn.word, "BLOB") == 0                               ? 12
                                                                             : 0;
        // -1 stands for a size that was not given, which differs from a given 0: TIMESTAMP gets
        // scale 6, TIMESTAMP(0) gets scale 0.
        long a1 = -1, a2 = 0;
        size_t open = u.find('(', b + wl);
        if (tn.sized && open != std::string::npos) {
            char* end = nullptr;
            a1 = strtol(u.c_str() + open + 1, &end, 10);
            while (*end == ' ') {
                end++;
            }
            if (*end == ',') {
                a2 = strtol(end + 1, nullptr, 10);
            }
        }
        if (t.type == 9) {
            // DEC without a precision stores what it is given.
            t.len = a1 > 0 && a1 <= 38 ? static_cast<uint32_t>(a1) : 0;
            // A scale outside 0 to the precision counts as 0, so DEC(5, 7) becomes len 5, scale 0.
            // DEC(40, 2) has no usable precision and ends with both at 0.
            t.scale = t.len != 0 && a2 >= 0 && a2 <= a1 ? static_cast<uint32_t>(a2) : 0;
        } else if (t.type == 15 || t.type == 16) {
            t.len = static_cast<uint32_t>(xqtime_rec_len(static_cast<int32_t>(t.type)));
            t.scale = a1 >= 0 && a1 <= 9 ? static_cast<uint32_t>(a1) : (t.type == 16 ? 6 : 0);
        } else if (t.type == 14) {
            t.len = static_cast<uint32_t>(xqtime_rec_len(14));
        } else if (strcmp(tn.word, "FLOAT") == 0) {
            // FLOAT(p) is a REAL up to 24 binary digits of precision, else a DOUBLE.
            if (a1 > 0 && a1 <= 24) {
                t.type = 10;
                t.len = 4;
                t.name = "REAL";
            }
        } else if (tn.sized && a1 > 0 && a1 <= static_cast<long>(kLongLen)) {
            // VARCHAR(20) gets 20 here, while VARCHAR(40000) exceeds kLongLen (32767), skips this
            // branch and keeps the default 8188.
            t.len = static_cast<uint32_t>(a1);
        } else if (strcmp(tn.word, "BFILE") == 0) {
            t.scale = 6;
        }
        return t;
    }
    size_t e = b;
    while (e < u.size() &&
           (isalnum(static_cast<unsigned char>(u[e])) || u[e] == '_' || u[e] == '$')) {
        e++;
    }
    // Only the leading word is kept, in upper case and without its size: "mytype(3)" gives MYTYPE.
    t.word = u.substr(b, e - b);
    return t;
}

// Writes the date for type 14, the time for 15 and both for 16, and returns the length. buf must
// hold kSqlDtTextCap bytes. Use the returned length, as the usual path adds no terminating zero.
size_t
sql_dt_text(const xqtime& v, uint32_t dtype, char* buf)
{
    int32_t y, mo, d;
    xqtime_decode_date(&v, &y, &mo, &d);
    const int32_t h = xqtime_get_hour(&v), mi = xqtime_get_min(&v), s = xqtime_get_sec(&v);
    const int32_t ns = xqtime_get_msec(&v);
    // Digits written by hand: this runs for every date-time cell a load or an
    // array binds. A field outside its usual width takes the general form.
    auto fits = [](int32_t x, int32_t top) { return x >= 0 && x <= top; };
    if (!fits(y, 9999) || !fits(mo, 99) || !fits(d, 99) || !fits(h, 99) || !fits(mi, 99) ||
        !fits(s, 99) || !fits(ns, 999999999)) {
        int n = 0;
        if (dtype != 15) {
            n = snprintf(buf, kSqlDtTextCap, "%04d-%02d-%02d", y, mo, d);
        }
        if (dtype != 14) {
            n += snprintf(buf + n, kSqlDtTextCap - static_cast<size_t>(n), "%s%02d:%02d:%02d",
                          dtype == 16 ? " " : "", h, mi, s);
            if (ns != 0) {
                char f[16];
                snprintf(f, sizeof(f), "%09d", ns);
                size_t k = strlen(f);
                // Trims the trailing zeros: 120000000 becomes ".12". ns is not 0 here, so at least
                // one digit remains.
                while (k > 0 && f[k - 1] == '0') {
                    f[--k] = '\0';
                }
                n += snprintf(buf + n, kSqlDtTextCap - static_cast<size_t>(n), ".%s", f);
            }
        }
        return static_cast<size_t>(n);
    }
    char* p = buf;
    // Fills the digits from right to left, so put(5, 2) writes "05". A number too big for its
    // width would lose its leading digits and a negative one would give wrong characters, hence
    // the range check before this path.
    auto put = [&p](int32_t x, int width) {
        for (int i = width - 1; i >= 0; i--) {
            p[i] = static_cast<char>('0' + x % 10);
            x /= 10;
        }
        p += width;
    };
    if (dtype != 15) {
        put(y, 4);
        *p++ = '-';
        put(mo, 2);
        *p++ = '-';
        put(d, 2);
    }
    if (dtype != 14) {
        if (dtype == 16) {
            *p++ = ' ';
        }
        put(h, 2);
        *p++ = ':';
        put(mi, 2);
        *p++ = ':';
        put(s, 2);
        if (ns != 0) {
            *p++ = '.';
            int32_t f = ns, digits = 9;
            // Ends only because ns is not 0. For 50000000 seven divisions leave f at 5 and digits
            // at 2, and put writes "05", giving ".05".
            while (f % 10 == 0) {
                f /= 10;
                digits--;
            }
            put(f, digits);
        }
    }
    return static_cast<size_t>(p - buf);
}

// Converts one column of the current row into the stored bytes of type t. Returns 0, or an error
// code with the message in *why. A NULL succeeds with *null set and *out empty, so callers must
// look at *null to tell it from an empty value.
int32_t
sql_value_to_server(sqlite3_stmt* st, int col, const SqlType& t, Bytes* out, bool* null,
                    std::string* why)
{
    out->clear();
    // The storage class is read before any column value is fetched, since SQLite leaves it
    // undefined after a type conversion.
    int kind = sqlite3_column_type(st, col);
    *null = kind == SQLITE_NULL;
    if (*null) {
        return 0;
    }
    const char* cname = sqlite3_column_name(st, col);
    std::string where = std::string(" (column ") + (cname != nullptr ? cname : "?") + ")";
    if (is_int_type(t.type)) {
        if (kind != SQLITE_INTEGER) {
            // Text or a real in an integer column: the value SQLite keeps is not an
            // integer of the type, and no integer stands for it.
            double dv = sqlite3_column_double(st, col);
            int64_t iv = sqlite3_column_int64(st, col);
            // A real passes only if it is a whole number: 3.0 is stored as 3, 3.5 is refused, and
            // so is text, even '3'.
            if (kind != SQLITE_FLOAT || static_cast<double>(iv) != dv) {
                return fail(why, kSqlOverflowCode, "Data overflow" + where);
            }
        }
        int64_t v = sqlite3_column_int64(st, col);
        uint32_t w = int_width(t.type);
        // A SMALLINT has w = 2, so the shift is 15 and the range -32768 to 32767. BIGINT uses the
        // constants because shifting 1 by 63 would overflow, and BIT allows only 0 and 1 although
        // it fills a byte.
        int64_t lo = t.type == 3 ? 0 : w == 8 ? INT64_MIN : -(int64_t{1} << (8 * w - 1));
        int64_t hi = t.type == 3 ? 1 : w == 8 ? INT64_MAX : (int64_t{1} << (8 * w - 1)) - 1;
        if (v < lo || v > hi) {
            return fail(why, kSqlOverflowCode, "Data overflow" + where);
        }
        out->resize(w);
        switch (w) {
        case 1:
            cpu_write_1byte(out->data(), static_cast<uint32_t>(v));
            break;
        case 2:
            cpu_write_2bytes(out->data(), static_cast<uint32_t>(v));
            break;
        case 4:
            cpu_write_4bytes(out->data(), static_cast<uint32_t>(v));
            break;
        default:
            cpu_write_lint64(out->data(), static_cast<uint64_t>(v));
            break;
        }
        return 0;
    }
    if (t.type == 10 || t.type == 11) {
        double v = sqlite3_column_double(st, col);
        out->resize(t.type == 10 ? 4 : 8);
        if (t.type == 10) {
            cpu_write_float(out->data(), static_cast<float>(v));
        } else {
            cpu_write_double(out->data(), v);
        }
        return 0;
    }
    if (t.type == 9) {
        char num[64];
        std::string text;
        if (kind == SQLITE_INTEGER) {
            snprintf(num, sizeof(num), "%" PRId64,
                     static_cast<int64_t>(sqlite3_column_int64(st, col)));
            text = num;
        } else if (kind == SQLITE_FLOAT) {
            // Seventeen significant digits are enough to tell any two doubles apart.
            snprintf(num, sizeof(num), "%.17g", sqlite3_column_double(st, col));
            text = num;
        } else {
            // The text is fetched before its size is asked for, because the conversion to text can
            // change the byte count.
            const unsigned char* p = sqlite3_column_text(st, col);
            text.assign(p != nullptr ? reinterpret_cast<const char*>(p) : "",
                        static_cast<size_t>(sqlite3_column_bytes(st, col)));
        }
        xdec x;
        int rc = xdec_from_char(&x, text.data(), static_cast<uint32_t>(text.size()));
        if (rc < 0 || rc == 109) {
            return fail(why, XDEC_ERR_INVALID_NUM, "Invalid number" + where);
        }
        uint8_t rec[32];
        uint16_t n = 0;
        // A declared precision fits the number to len and scale; a len of 0 marks a DEC without
        // precision, which is written as it is.
        rc = t.len != 0 ? xdec_move_to_nrec_fld(nullptr, rec, &x, t.len, t.scale, &n)
                        : xdec_write_to_rec(nullptr, &x, rec, &n);
        if (rc < 0) {
            return fail(why, rc, "Data overflow" + where);
        }
        out->assign(rec, rec + n);
        return 0;
    }
    if (is_dt_type(t.type)) {
        const unsigned char* p = sqlite3_column_text(st, col);
        xqtime v;
        if (p == nullptr || !parse_dt(reinterpret_cast<const char*>(p), t.type, &v)) {
            return fail(why, kSqlBadDateCode, "Invalid date time value" + where);
        }
        uint8_t rec[16];
        int32_t n = xqtime_write_to_rec4(nullptr, &v, static_cast<int32_t>(t.type), rec, 0, 0);
        if (n <= 0) {
            return fail(why, kSqlBadDateCode, "Invalid date time value" + where);
        }
        out->assign(rec, rec + n);
        return 0;
    }
    if (is_bin_type(t.type)) {
        // SQLite returns a null pointer for a blob of zero length; the count is then 0 as well,
        // and the result is simply empty.
        const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, col));
        out->assign(p, p + sqlite3_column_bytes(st, col));
        return 0;
    }
    // Character types and types not handled above end here and are sent as the text SQLite makes
    // of them. A value longer than t.len is not cut.
    const uint8_t* p = sqlite3_column_text(st, col);
    out->assign(p, p + sqlite3_column_bytes(st, col));
    if (t.type == 1 && out->size() < t.len) {
        // A CHAR(n) value holds n bytes however it was written.
        out->resize(t.len, ' ');
    }
    return 0;
}

namespace {

// Binds text as the number it spells when it spells one the way a literal does
// (no blanks, sign only in front, no leading zeros, no trailing fraction zeros):
// true when bound.
bool
bind_number_text(sqlite3_stmt* st, int idx, const char* p, size_t n, int* rc)
{
    size_t i = n > 0 && p[0] == '-' ? 1 : 0;
    const size_t int0 = i;
    while (i < n && isdigit(static_cast<unsigned char>(p[i]))) {
        i++;
    }
    const size_t int_len = i - int0;
    // Eighteen digits always fit 64 bits, nineteen may not. "007" is refused because a number
    // would lose its zeros; "0" and "0.5" pass.
    if (int_len == 0 || int_len > 18 || (int_len > 1 && p[int0] == '0')) {
        return false;
    }
    // The bytes need not end in a zero, so they go through a std::string before strtoll reads
    // them.
    if (i == n) {
        *rc = sqlite3_bind_int64(st, idx, strtoll(std::string(p, n).c_str(), nullptr, 10));
        return true;
    }
    // Refuses "1." and "1.50" but lets "1.5" through. On false *rc is untouched and the caller
    // binds the text instead.
    if (p[i] != '.' || i + 1 == n || p[n - 1] == '0') {
        return false;
    }
    for (size_t k = i + 1; k < n; k++) {
        if (!isdigit(static_cast<unsigned char>(p[k]))) {
            return false;
        }
    }
    *rc = sqlite3_bind_double(st, idx, strtod(std::string(p, n).c_str(), nullptr));
    return true;
}

}  // namespace

// The reverse of sql_value_to_server: stored bytes of type d.type become a SQLite binding at the
// 1-based index idx. limit caps the byte length of character and binary values, with 0 for no cap.
// partner tells whether the value stands beside a column, which decides if number-like text stays
// text.
int32_t
sql_bind_server(sqlite3_stmt* st, int idx, const ParamDesc& d, const Value& v, uint32_t limit,
                std::string* why, SqlType::Partner partner)
{
    std::string where = " (parameter " + std::to_string(idx) + ")";
    if (v.kind == Value::kNull) {
        return sqlite3_bind_null(st, idx) == SQLITE_OK ? 0
                                                       : fail(why, kSqlOtherCode, "bind failed");
    }
    if (v.kind != Value::kData && v.kind != Value::kLong) {
        return fail(why, kSqlOtherCode, "LOB parameters are not served by this peer" + where);
    }
    const Bytes& b = v.bytes;
    int rc = SQLITE_OK;
    if (d.type == 13) {
        // A BOOLEAN value is one byte, stored as the BIT column keeps it.
        if (b.size() != 1) {
            return fail(why, kMalformedCode, "boolean parameter of a wrong length" + where);
        }
        rc = sqlite3_bind_int64(st, idx, cpu_read_1byte(b.data()) != 0 ? 1 : 0);
    } else if (is_int_type(d.type)) {
        uint32_t w = int_width(d.type);
        // The size must be checked before the read, which takes w bytes from the buffer and is not
        // told how many there are.
        if (b.size() != w) {
            return fail(why, kMalformedCode, "integer parameter of a wrong length" + where);
        }
        int64_t x = 0;
        switch (w) {
        case 1:
            // BIT is read unsigned and TINYINT signed, so the byte 0xFF is 255 for the one and -1
            // for the other. The wider types are sign-extended by their casts in the same way.
            x = d.type == 3 ? cpu_read_1byte(b.data())
                            : static_cast<int8_t>(cpu_read_1byte(b.data()));
            break;
        case 2:
            x = static_cast<int16_t>(cpu_read_2bytes(b.data()));
            break;
        case 4:
            x = static_cast<int32_t>(cpu_read_4bytes(b.data()));
            break;
        default:
            x = static_cast<int64_t>(cpu_read_lint64(b.data()));
            break;
        }
        rc = sqlite3_bind_int64(st, idx, x);
    } else if (d.type == 10 || d.type == 11) {
        if (b.size() != (d.type == 10 ? 4u : 8u)) {
            return fail(why, kMalformedCode, "float parameter of a wrong length" + where);
        }
        double x = d.type == 10 ? static_cast<double>(cpu_read_float(b.data()))
                                : cpu_read_double(b.data());
        rc = sqlite3_bind_double(st, idx, x);
    } else if (d.type == 9) {
        xdec x;
        // The order counts: the length is checked first, then the record is validated, and only
        // then is it converted.
        if (b.empty() || b.size() > 21 ||
            xdec_validate(b.data(), static_cast<uint16_t>(b.size())) != 0 ||
            xdec_move_from_nrec(nullptr, &x, b.data(), static_cast<uint16_t>(b.size())) != 0) {
            return fail(why, XDEC_ERR_INVALID, "Invalid decimal" + where);
        }
        char text[160];
        uint32_t n = 0;
        if (xdec_to_char2(&x, text, sizeof(text) - 1, &n) != 0) {
            return fail(why, XDEC_ERR_INVALID, "Invalid decimal" + where);
        }
        // Beside an expression the value is a number; a DEC column keeps the text.
        if (partner == SqlType::kColumn || !bind_number_text(st, idx, text, n, &rc)) {
            // SQLITE_TRANSIENT makes SQLite copy the text, which it must, as this local buffer is
            // gone before the statement runs.
            rc = sqlite3_bind_text(st, idx, text, static_cast<int>(n), SQLITE_TRANSIENT);
        }
    } else if (is_dt_type(d.type)) {
        int32_t need = xqtime_rec_len(static_cast<int32_t>(d.type));
        if (need <= 0 || b.size() != static_cast<size_t>(need)) {
            return fail(why, kMalformedCode, "date-time parameter of a wrong length" + where);
        }
        int status = 0;
        xqtime t = xqtime_from_rec4(nullptr, b.data(), static_cast<int32_t>(d.type), 0, 0, &status);
        std::string text = dt_text(t, d.type);
        rc = sqlite3_bind_text(st, idx, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    } else if (is_bin_type(d.type)) {
        if (limit != 0 && b.size() > limit) {
            return fail(why, kSqlTooLongCode, "String truncated" + where);
        }
        // An empty value is not NULL: SQLite takes a null pointer for NULL.
        rc = b.empty() ? sqlite3_bind_zeroblob(st, idx, 0)
                       : sqlite3_bind_blob(st, idx, b.data(), static_cast<int>(b.size()),
                                           SQLITE_TRANSIENT);
    } else if (is_char_type(d.type)) {
        if (limit != 0 && b.size() > limit) {
            return fail(why, kSqlTooLongCode, "String truncated" + where);
        }
        // An empty vector may return a null pointer, which SQLite would bind as NULL instead of an
        // empty string.
        const char* text = b.empty() ? "" : reinterpret_cast<const char*>(b.data());
        // SQLite does not treat the text '42' as equal to the number 42 when no column affinity
        // applies, so beside an expression a number-like text is bound as a number.
        if (partner == SqlType::kColumn || !bind_number_text(st, idx, text, b.size(), &rc)) {
            rc = sqlite3_bind_text(st, idx, text, static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
    } else {
        return fail(why, kSqlOtherCode,
                    "parameter type " + std::to_string(d.type) + " is not served by this peer" +
                        where);
    }
    return rc == SQLITE_OK ? 0 : fail(why, kSqlOtherCode, "bind failed" + where);
}

}  // namespace xqpeer
