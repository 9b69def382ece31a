// The SQLite mode's parameter descriptions. SQLite knows how many parameters a
// statement has but not their types, so the peer reads them off the statement's
// text the way a server's binder would for the simple forms: the n-th value of
// INSERT ... VALUES (...) takes the n-th column's type, and "col <op> ?" (or
// "? <op> col") takes col's type. A parameter in arithmetic or compared with an
// expression of a number (LENGTH(b) = ?, a + 0 = ?) is a DEC and is bound as a
// number. Every other parameter is described as VARCHAR, which SQLite's column
// affinity turns into the column's value; beside an expression of no known type
// its text is bound as the same literal would be.
#include <ctype.h>
#include <sqlite3.h>
#include <strings.h>

#include <vector>

#include "peer_sqlite.h"

namespace xqpeer {

namespace {

struct Tok {
    enum Kind { kWord, kParam, kPunct, kOther } kind = kOther;
    std::string text;
};

bool
word_char(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// false for texts whose parameters are not plain '?' (numbered or named).
bool
tokenize(const std::string& s, std::vector<Tok>* out)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        char c = s[i];
        if (isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') {
                i++;
            }
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
        } else if (c == '\'') {
            i++;
            while (i < n && !(s[i] == '\'' && (i + 1 >= n || s[i + 1] != '\''))) {
                i += s[i] == '\'' ? 2 : 1;
            }
            i++;
            out->push_back({Tok::kOther, "'"});
        } else if (c == '"' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t e = s.find(close, i + 1);
            if (e == std::string::npos) {
                return false;
            }
            out->push_back({Tok::kWord, s.substr(i + 1, e - i - 1)});
            i = e + 1;
        } else if (word_char(c)) {
            size_t b = i;
            while (i < n && word_char(s[i])) {
                i++;
            }
            out->push_back({Tok::kWord, s.substr(b, i - b)});
        } else if (c == '?') {
            if (i + 1 < n && isdigit(static_cast<unsigned char>(s[i + 1]))) {
                return false;
            }
            out->push_back({Tok::kParam, "?"});
            i++;
        } else if (c == ':' || c == '@') {
            return false;
        } else {
            static const char* const kTwo[] = {"<=", ">=", "<>", "!=", "=="};
            std::string t(1, c);
            for (const char* two : kTwo) {
                if (s.compare(i, 2, two) == 0) {
                    t = two;
                }
            }
            out->push_back({Tok::kPunct, t});
            i += t.size();
        }
    }
    return true;
}

bool
is_kw(const Tok& t, const char* kw)
{
    return t.kind == Tok::kWord && strcasecmp(t.text.c_str(), kw) == 0;
}

bool
is_cmp(const Tok& t)
{
    static const char* const kOps[] = {"=", "==", "<", ">", "<=", ">=", "<>", "!="};
    if (t.kind == Tok::kWord) {
        return strcasecmp(t.text.c_str(), "LIKE") == 0;
    }
    for (const char* op : kOps) {
        if (t.kind == Tok::kPunct && t.text == op) {
            return true;
        }
    }
    return false;
}

struct TableCols {
    std::string table;
    std::vector<std::pair<std::string, std::string>> cols;  // name, declared type
};

TableCols
table_cols(sqlite3* db, const std::string& table)
{
    TableCols tc;
    tc.table = table;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) !=
        SQLITE_OK) {
        return tc;
    }
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* nm = sqlite3_column_text(st, 0);
        const unsigned char* ty = sqlite3_column_text(st, 1);
        tc.cols.emplace_back(nm != nullptr ? reinterpret_cast<const char*>(nm) : "",
                             ty != nullptr ? reinterpret_cast<const char*>(ty) : "");
    }
    sqlite3_finalize(st);
    return tc;
}

// The table named at token i (schema.table gives table); i moves past it.
std::string
table_at(const std::vector<Tok>& t, size_t* i)
{
    if (*i >= t.size() || t[*i].kind != Tok::kWord) {
        return std::string();
    }
    std::string name = t[*i].text;
    while (*i + 2 < t.size() && t[*i + 1].text == "." && t[*i + 2].kind == Tok::kWord) {
        *i += 2;
        name = t[*i].text;
    }
    (*i)++;
    return name;
}

bool
find_col(const std::vector<TableCols>& tables, const std::string& col, SqlType* out)
{
    for (const TableCols& tc : tables) {
        for (const auto& c : tc.cols) {
            if (strcasecmp(c.first.c_str(), col.c_str()) == 0) {
                *out = sql_type_of_decl(c.second.c_str());
                return true;
            }
        }
    }
    return false;
}

// The column a '?' at i is compared with inside "col IN (..., ?, ...)", or null.
const Tok*
in_list_col(const std::vector<Tok>& t, size_t i)
{
    size_t j = i;
    while (j >= 2 && (t[j - 1].text == "," && t[j - 2].kind == Tok::kParam)) {
        j -= 2;
    }
    if (j >= 3 && t[j - 1].text == "(" && is_kw(t[j - 2], "IN") && t[j - 3].kind == Tok::kWord) {
        return &t[j - 3];
    }
    return nullptr;
}

bool
is_arith(const Tok& t)
{
    return t.kind == Tok::kPunct &&
           (t.text == "+" || t.text == "-" || t.text == "*" || t.text == "/" || t.text == "%");
}

bool
is_number(const Tok& t)
{
    return t.kind == Tok::kWord && !t.text.empty() &&
           isdigit(static_cast<unsigned char>(t.text[0]));
}

// Functions whose value is a number, and those whose value is a text.
const char* const kNumberFuns[] = {"LENGTH",       "CHAR_LENGTH", "CHARACTER_LENGTH",
                                   "OCTET_LENGTH", "ABS",         "ROUND",
                                   "FLOOR",        "CEIL",        "CEILING",
                                   "MOD",          "COUNT",       "SUM",
                                   "AVG",          "TOTAL",       "SIGN",
                                   "POWER",        "SQRT",        "INSTR",
                                   "UNICODE",      "TRUNC"};
const char* const kTextFuns[] = {"UPPER", "LOWER",   "SUBSTR", "SUBSTRING", "TRIM",  "LTRIM",
                                 "RTRIM", "REPLACE", "CONCAT", "LPAD",      "RPAD",  "TO_CHAR",
                                 "HEX",   "QUOTE",   "CHAR",   "TYPEOF",    "PRINTF"};

bool
named_in(const std::string& name, const char* const* set, size_t n)
{
    for (size_t k = 0; k < n; k++) {
        if (strcasecmp(name.c_str(), set[k]) == 0) {
            return true;
        }
    }
    return false;
}

enum class Kind { kNone, kNumber, kText };

Kind
fun_kind(const std::string& name)
{
    if (named_in(name, kNumberFuns, sizeof(kNumberFuns) / sizeof(kNumberFuns[0]))) {
        return Kind::kNumber;
    }
    if (named_in(name, kTextFuns, sizeof(kTextFuns) / sizeof(kTextFuns[0]))) {
        return Kind::kText;
    }
    return Kind::kNone;
}

// The kind of the operand that ends at token e (a comparison's left side).
Kind
kind_ending_at(const std::vector<Tok>& t, size_t e)
{
    if (is_number(t[e]) || (t[e].kind == Tok::kWord && e >= 1 && is_arith(t[e - 1]))) {
        return Kind::kNumber;
    }
    if (t[e].text == "'" && e >= 2 && t[e - 1].text == "|") {
        return Kind::kText;
    }
    if (t[e].text != ")") {
        return Kind::kNone;
    }
    int depth = 0;
    for (size_t j = e + 1; j-- > 0;) {
        if (t[j].text == ")") {
            depth++;
        } else if (t[j].text == "(" && --depth == 0) {
            if (j >= 1 && is_arith(t[j - 1])) {
                return Kind::kNumber;
            }
            return j >= 1 && t[j - 1].kind == Tok::kWord ? fun_kind(t[j - 1].text) : Kind::kNone;
        }
    }
    return Kind::kNone;
}

// The kind of the operand that begins at token b (a comparison's right side).
Kind
kind_starting_at(const std::vector<Tok>& t, size_t b)
{
    if (is_number(t[b])) {
        return Kind::kNumber;
    }
    if (t[b].kind == Tok::kWord && b + 1 < t.size() && is_arith(t[b + 1])) {
        return Kind::kNumber;
    }
    if (t[b].kind == Tok::kWord && b + 1 < t.size() && t[b + 1].text == "(") {
        return fun_kind(t[b].text);
    }
    return Kind::kNone;
}

// A '?' at i beside no column: kNumber in arithmetic or compared with a number,
// kText compared with a text, kNone when its partner's type cannot be told.
Kind
partner_kind(const std::vector<Tok>& t, size_t i)
{
    if ((i >= 1 && is_arith(t[i - 1])) || (i + 1 < t.size() && is_arith(t[i + 1]))) {
        return Kind::kNumber;
    }
    if (i >= 2 && is_cmp(t[i - 1])) {
        return kind_ending_at(t, i - 2);
    }
    if (i + 2 < t.size() && is_cmp(t[i + 1])) {
        return kind_starting_at(t, i + 2);
    }
    return Kind::kNone;
}

}  // namespace

bool
sql_is_rowid_name(const std::string& name)
{
    return strcasecmp(name.c_str(), "ROWID") == 0 || strcasecmp(name.c_str(), "_ROWID_") == 0 ||
           strcasecmp(name.c_str(), "OID") == 0;
}

std::vector<SqlType>
sql_param_types(sqlite3* db, const std::string& sql, int count, std::vector<bool>* from_col)
{
    std::vector<SqlType> types(static_cast<size_t>(count));
    from_col->assign(static_cast<size_t>(count), false);
    std::vector<Tok> t;
    if (count == 0 || !tokenize(sql, &t)) {
        return types;
    }
    std::vector<TableCols> tables;
    for (size_t i = 0; i < t.size(); i++) {
        if (is_kw(t[i], "FROM") || is_kw(t[i], "JOIN") || is_kw(t[i], "UPDATE") ||
            is_kw(t[i], "INTO")) {
            size_t j = i + 1;
            std::string name = table_at(t, &j);
            if (!name.empty()) {
                tables.push_back(table_cols(db, name));
            }
        }
    }
    // Positions of the '?' tokens, in SQLite's numbering order.
    std::vector<size_t> qpos;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].kind == Tok::kParam) {
            qpos.push_back(i);
        }
    }
    if (qpos.size() != static_cast<size_t>(count)) {
        return types;
    }
    std::vector<bool> done(qpos.size(), false);
    // INSERT INTO t [(c, ...)] VALUES (e, ...)[, (...)]: a bare '?' as the k-th
    // value is the k-th column.
    if (!t.empty() && (is_kw(t[0], "INSERT") || is_kw(t[0], "REPLACE"))) {
        size_t i = 0;
        while (i < t.size() && !is_kw(t[i], "INTO")) {
            i++;
        }
        i++;
        std::string table = table_at(t, &i);
        TableCols tc = table_cols(db, table);
        std::vector<std::string> cols;
        if (i < t.size() && t[i].text == "(") {
            for (i++; i < t.size() && t[i].text != ")"; i++) {
                if (t[i].kind == Tok::kWord) {
                    cols.push_back(t[i].text);
                }
            }
            i++;
        } else {
            for (const auto& c : tc.cols) {
                cols.push_back(c.first);
            }
        }
        if (i < t.size() && is_kw(t[i], "VALUES")) {
            int depth = 0;
            size_t elem = 0;
            for (i++; i < t.size(); i++) {
                const std::string& x = t[i].text;
                if (x == "(") {
                    if (depth++ == 0) {
                        elem = 0;
                    }
                } else if (x == ")") {
                    depth--;
                } else if (x == "," && depth == 1) {
                    elem++;
                } else if (t[i].kind == Tok::kParam && depth == 1 && elem < cols.size() &&
                           (t[i - 1].text == "(" || t[i - 1].text == ",") && i + 1 < t.size() &&
                           (t[i + 1].text == ")" || t[i + 1].text == ",")) {
                    for (size_t q = 0; q < qpos.size(); q++) {
                        if (qpos[q] == i) {
                            done[q] = find_col({tc}, cols[elem], &types[q]);
                            (*from_col)[q] = done[q];
                        }
                    }
                } else if (depth == 0 && t[i].kind == Tok::kWord) {
                    break;
                }
            }
        }
    }
    for (size_t q = 0; q < qpos.size(); q++) {
        if (done[q]) {
            continue;
        }
        size_t i = qpos[q];
        const Tok* col = nullptr;
        if (i >= 2 && is_cmp(t[i - 1]) && t[i - 2].kind == Tok::kWord) {
            col = &t[i - 2];
        } else if (i + 2 < t.size() && is_cmp(t[i + 1]) && t[i + 2].kind == Tok::kWord) {
            col = &t[i + 2];
            // table.col: the column is the last word.
            size_t j = i + 2;
            while (j + 2 < t.size() && t[j + 1].text == "." && t[j + 2].kind == Tok::kWord) {
                j += 2;
            }
            col = &t[j];
        }
        // ROWID also in an IN list; a table's own column of that name stays itself.
        const Tok* in_col = col == nullptr ? in_list_col(t, i) : nullptr;
        const Tok* rid = col != nullptr ? col : in_col;
        SqlType own;
        if (rid != nullptr && sql_is_rowid_name(rid->text) && !find_col(tables, rid->text, &own)) {
            types[q] = SqlType{28, 12, 0, "ROWID", 0, {}, {}, SqlType::kColumn};
        } else if (col != nullptr && find_col(tables, col->text, &types[q])) {
            (*from_col)[q] = true;
        } else if (in_col == nullptr) {
            // Beside an expression: described as it, so a number compares as one.
            const Kind k = partner_kind(t, i);
            if (k == Kind::kNumber) {
                types[q] = SqlType{9, 0, 0, "DEC", 0, {}, {}, SqlType::kNumber};
            } else if (k == Kind::kNone) {
                types[q].partner = SqlType::kUnknown;
            }
        }
    }
    return types;
}

}  // namespace xqpeer
