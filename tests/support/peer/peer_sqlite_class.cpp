// The SQLite mode's object types: CREATE [OR REPLACE] CLASS (or TYPE) name
// [AS [OBJECT]] (field type, ...) and DROP CLASS (or TYPE) name keep a type's
// fields in the peer's own catalogue table XQ$CLASSES, and SF_DESCRIBE_TYPE('"name"')
// answers the type's server form from there, as the call interface's object
// descriptors ask for it.
#include <ctype.h>
#include <sqlite3.h>
#include <string.h>
#include <strings.h>

#include "peer_sqlite.h"

namespace xqpeer {

namespace {

constexpr uint32_t kClassSchemaId = 150994945;  // the one schema's id in the catalogue
// A class's id is its catalogue row above this base: user classes sit above the
// built-in ids and the spatial families.
constexpr uint32_t kClassIdBase = 0x0E100000;
constexpr const char* kCatalogue =
    "CREATE TABLE IF NOT EXISTS main.\"XQ$CLASSES\" (NAME TEXT PRIMARY KEY, FIELDS TEXT)";

std::string
upper(const std::string& s)
{
    std::string u = s;
    for (char& ch : u) {
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
    return u;
}

// Words and punctuation of a statement head, names upper-cased unless quoted.
struct Lexer {
    const std::string& s;
    size_t i = 0;
    void skip()
    {
        while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) {
            i++;
        }
    }
    // The next name or word; empty at a punctuation mark or the end.
    std::string word()
    {
        skip();
        if (i < s.size() && s[i] == '"') {
            size_t e = s.find('"', i + 1);
            if (e == std::string::npos) {
                return std::string();
            }
            std::string w = s.substr(i + 1, e - i - 1);
            i = e + 1;
            return w;
        }
        size_t b = i;
        while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                                s[i] == '$' || s[i] == '#')) {
            i++;
        }
        return upper(s.substr(b, i - b));
    }
    bool take(char ch)
    {
        skip();
        if (i < s.size() && s[i] == ch) {
            i++;
            return true;
        }
        return false;
    }
};

// "name type, name type(p, s), ..." up to the closing parenthesis, as "NAME TYPE"
// lines; false when a field has no name or type.
bool
field_list(Lexer& lx, std::string* out)
{
    out->clear();
    for (;;) {
        std::string name = lx.word();
        lx.skip();
        size_t b = lx.i;
        int depth = 0;
        while (lx.i < lx.s.size() && (depth > 0 || (lx.s[lx.i] != ',' && lx.s[lx.i] != ')'))) {
            depth += lx.s[lx.i] == '(' ? 1 : lx.s[lx.i] == ')' ? -1 : 0;
            lx.i++;
        }
        std::string type = lx.s.substr(b, lx.i - b);
        while (!type.empty() && isspace(static_cast<unsigned char>(type.back()))) {
            type.pop_back();
        }
        if (name.empty() || type.empty() || lx.i >= lx.s.size()) {
            return false;
        }
        *out += (out->empty() ? "" : "\n") + name + " " + upper(type);
        if (lx.s[lx.i++] == ')') {
            return true;
        }
    }
}

// The class name of the catalogue as its server form: false when there is none.
bool
class_node(sqlite3* db, const std::string& name, TypeNode* t)
{
    sqlite3_stmt* q = nullptr;
    std::string fields;
    bool found = false;
    uint32_t row = 0;
    if (sqlite3_prepare_v2(db, "SELECT FIELDS, rowid FROM main.\"XQ$CLASSES\" WHERE NAME = ?1", -1,
                           &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW) {
            const unsigned char* f = sqlite3_column_text(q, 0);
            fields = f != nullptr ? reinterpret_cast<const char*>(f) : "";
            row = static_cast<uint32_t>(sqlite3_column_int64(q, 1));
            found = true;
        }
    }
    sqlite3_finalize(q);
    if (!found) {
        return false;
    }
    t->code = 119;
    t->name = name;
    t->schema_id = kClassSchemaId;
    t->cls_kind = kClassIdBase + row;
    t->kids.clear();
    size_t at = 0;
    while (at < fields.size()) {
        size_t nl = fields.find('\n', at);
        std::string line = fields.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? fields.size() : nl + 1;
        size_t sp = line.find(' ');
        SqlType ft = sql_type_of_decl(sp == std::string::npos ? "" : line.c_str() + sp + 1);
        TypeNode k;
        k.code = ft.lob != 0 ? ft.lob : ft.type;
        k.prec = ft.len;
        k.scale = ft.scale;
        t->kids.push_back(k);
    }
    return true;
}

void
describe_type(sqlite3_context* c, int, sqlite3_value** v)
{
    const unsigned char* arg = sqlite3_value_text(v[0]);
    std::string text = arg != nullptr ? reinterpret_cast<const char*>(arg) : "";
    // '"SCH"."NAME"' or '"NAME"': the last quoted part names the type.
    size_t e = text.rfind('"');
    size_t b = e == std::string::npos || e == 0 ? std::string::npos : text.rfind('"', e - 1);
    std::string name = b == std::string::npos ? upper(text) : text.substr(b + 1, e - b - 1);
    TypeNode t;
    if (!class_node(sqlite3_context_db_handle(c), name, &t)) {
        std::string why = "no such class " + name;
        sqlite3_result_error(c, why.c_str(), -1);
        return;
    }
    Bytes form = type_form(t);
    sqlite3_result_blob(c, form.data(), static_cast<int>(form.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool
sql_class_statement(sqlite3* db, const std::string& sql, std::string* out, std::string* why)
{
    Lexer lx{sql};
    const std::string first = lx.word();
    if (first != "CREATE" && first != "DROP") {
        return false;
    }
    bool replace = false;
    std::string kind = lx.word();
    if (first == "CREATE" && kind == "OR") {
        if (lx.word() != "REPLACE") {
            return false;
        }
        replace = true;
        kind = lx.word();
    }
    if (kind != "CLASS" && kind != "TYPE") {
        return false;
    }
    std::string name = lx.word();
    if (lx.take('.')) {
        name = lx.word();  // the one schema's name before it
    }
    if (name.empty()) {
        *why = "class name missing";
        *out = std::string();
        return true;
    }
    if (sqlite3_exec(db, kCatalogue, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *why = std::string("sqlite: ") + sqlite3_errmsg(db);
        *out = std::string();
        return true;
    }
    if (first == "DROP") {
        *out = "DELETE FROM main.\"XQ$CLASSES\" WHERE NAME = " + sql_quoted(name, '\'');
        return true;
    }
    const size_t mark = lx.i;
    std::string w = lx.word();
    if (w == "AS" || w == "IS") {
        if (lx.word() != "OBJECT") {
            lx.i = mark;
            lx.word();
        }
    } else {
        lx.i = mark;
    }
    std::string fields;
    if (!lx.take('(') || !field_list(lx, &fields)) {
        *why = "class " + name + ": a field list (name type, ...) is expected";
        *out = std::string();
        return true;
    }
    *out = std::string(replace ? "INSERT OR REPLACE" : "INSERT") +
           " INTO main.\"XQ$CLASSES\" VALUES (" + sql_quoted(name, '\'') + ", " +
           sql_quoted(fields, '\'') + ")";
    return true;
}

bool
sql_class_type(sqlite3* db, SqlType* t)
{
    TypeNode node;
    if (t->word.empty() || !class_node(db, t->word, &node)) {
        return false;
    }
    t->type = 119;
    t->len = 0;
    t->scale = 0;
    t->name = t->word;
    t->type_desc = type_form(node);
    return true;
}

bool
sql_add_class_functions(sqlite3* db)
{
    return sqlite3_create_function(db, "SF_DESCRIBE_TYPE", 1, SQLITE_UTF8, nullptr, describe_type,
                                   nullptr, nullptr) == SQLITE_OK;
}

}  // namespace xqpeer
