// The SQLite mode's system tables: before each inner statement (the catalogue
// queries) an in-memory database named SYS is attached and filled from SQLite's
// own schema, in the shape the catalogue queries read (SYSOBJECTS with schemas,
// tables, views and indexes; SYSCOLUMNS; the VSYS views over them; SYSDUAL and the
// dynamic tables), the server functions the queries call are registered over the
// mode's type mapping, and the few server-only constructs of the texts are
// replaced by fixed substitutions. Not a server product: only what the catalogue
// queries read is there.
#include <sqlite3.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "peer_sqlite.h"

namespace xqpeer {

namespace {

constexpr int64_t kSchemaId = 150994945;  // the one schema, "main"
constexpr int64_t kFirstObjectId = 1000;

bool
exec(sqlite3* db, const char* sql, std::string* why)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        *why = std::string("sqlite: ") + (err != nullptr ? err : "failed") + " in " + sql;
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::string
text_arg(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t != nullptr ? reinterpret_cast<const char*>(t) : std::string();
}

// The server type of a TYPE$ text.
SqlType
type_of(sqlite3_value* v)
{
    return sql_type_of_decl(text_arg(v).c_str());
}

bool
is_char(uint32_t t)
{
    return t <= 2 || t == 19;
}

bool
is_numeric(uint32_t t)
{
    return t >= 5 && t <= 11;
}

// Standard-style type numbers of the first variants.
int64_t
std_data_type(uint32_t t)
{
    static const int64_t kMap[] = {1, 1, 12, -7, 0,  -6, 5,  4,  -5, 3,
                                   7, 8, -4, 0,  91, 92, 93, -2, -3, -1};
    return t < sizeof(kMap) / sizeof(kMap[0]) ? kMap[t] : 0;
}

void
sf_schema_name(sqlite3_context* c, int, sqlite3_value** v)
{
    if (sqlite3_value_int64(v[0]) == kSchemaId) {
        sqlite3_result_text(c, "main", -1, SQLITE_STATIC);
    } else {
        sqlite3_result_null(c);
    }
}

void
sf_tables_type(sqlite3_context* c, int, sqlite3_value** v)
{
    std::string s = text_arg(v[0]);
    const char* t = s == "UTAB"   ? "TABLE"
                    : s == "STAB" ? "SYSTEM TABLE"
                    : s == "VIEW" ? "VIEW"
                                  : "";
    sqlite3_result_text(c, t, -1, SQLITE_STATIC);
}

void
sf_data_type(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_int64(c, std_data_type(type_of(v[0]).type));
}

void
sf_own_data_type(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_int64(c, type_of(v[0]).type);
}

void
sf_same_text(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_value(c, v[0]);
}

// (type, length, scale): the length of sized types, the precision of DEC, the
// natural size of the others.
void
sf_column_size(sqlite3_context* c, int, sqlite3_value** v)
{
    SqlType t = type_of(v[0]);
    int64_t len = sqlite3_value_int64(v[1]);
    // Digits of the integer and floating types, by code 5 to 11.
    static const int64_t kDigits[] = {3, 5, 10, 19, 0, 7, 15};
    if (t.type >= 5 && t.type <= 11 && t.type != 9) {
        len = kDigits[t.type - 5];
    }
    sqlite3_result_int64(c, len);
}

void
sf_decimal_digits(sqlite3_context* c, int, sqlite3_value** v)
{
    SqlType t = type_of(v[0]);
    sqlite3_result_int64(c, t.type == 9 ? sqlite3_value_int64(v[1]) : is_numeric(t.type) ? 0 : -2);
}

void
sf_radix(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_int64(c, is_numeric(type_of(v[0]).type) ? 10 : -2);
}

void
sf_not_applicable(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_int64(c, -2);
}

void
sf_oct_length(sqlite3_context* c, int, sqlite3_value** v)
{
    SqlType t = type_of(v[0]);
    sqlite3_result_int64(c, is_char(t.type) ? sqlite3_value_int64(v[1]) : -2);
}

// INSTR(text, sub, start, n): the position of the n-th sub from start (from 1).
void
instr4(sqlite3_context* c, int, sqlite3_value** v)
{
    std::string s = text_arg(v[0]);
    std::string sub = text_arg(v[1]);
    int64_t start = sqlite3_value_int64(v[2]);
    int64_t nth = sqlite3_value_int64(v[3]);
    size_t pos = start > 0 ? static_cast<size_t>(start - 1) : 0;
    for (int64_t k = 0; k < nth && !sub.empty(); k++) {
        size_t at = s.find(sub, pos);
        if (at == std::string::npos) {
            sqlite3_result_int64(c, 0);
            return;
        }
        if (k + 1 == nth) {
            sqlite3_result_int64(c, static_cast<int64_t>(at + 1));
            return;
        }
        pos = at + 1;
    }
    sqlite3_result_int64(c, 0);
}

bool
add_functions(sqlite3* db)
{
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static const Fn kFns[] = {
        {"SF_GET_SCHEMA_NAME_BY_ID", 1, sf_schema_name},
        {"SF_GET_TABLES_TYPE", 1, sf_tables_type},
        {"SF_GET_DATA_TYPE", 3, sf_data_type},
        {"SF_GET_VEXA_DATA_TYPE", 2, sf_own_data_type},
        {"SF_GET_SQL_DATA_TYPE", 1, sf_data_type},
        {"SF_GET_VEXA_SQL_DATA_TYPE", 1, sf_own_data_type},
        {"SF_GET_CLASS_NAME", 1, sf_same_text},
        {"SF_GET_COLUMN_SIZE", 3, sf_column_size},
        {"SF_GET_BUFFER_LEN", 3, sf_column_size},
        {"SF_GET_DECIMAL_DIGITS", 2, sf_decimal_digits},
        {"SF_GET_RADIX", 1, sf_radix},
        {"SF_GET_DATE_TIME_SUB", 2, sf_not_applicable},
        {"SF_GET_OCT_LENGTH", 3, sf_oct_length},
        {"INSTR", 4, instr4},
    };
    for (const Fn& f : kFns) {
        if (sqlite3_create_function(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    f.fn, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

bool
attached(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_database_list WHERE name = 'SYS'", -1, &st,
                           nullptr) == SQLITE_OK) {
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

const char* const kSysSchema[] = {
    "CREATE TABLE SYS.SYSOBJECTS (ID INTEGER, SCHID INTEGER, NAME TEXT, TYPE$ TEXT, "
    "SUBTYPE$ TEXT, PID INTEGER, INFO1 INTEGER, INFO2 INTEGER)",
    "CREATE TABLE SYS.SYSCOLUMNS (ID INTEGER, COLID INTEGER, NAME TEXT, TYPE$ TEXT, "
    "LENGTH$ INTEGER, SCALE INTEGER, NULLABLE$ TEXT, DEFVAL TEXT, INFO1 INTEGER, INFO2 INTEGER)",
    "CREATE TABLE SYS.SYSCOLINFOS (ID INTEGER, COLID INTEGER, INFO1 INTEGER, INFO2 INTEGER)",
    "CREATE TABLE SYS.SYSDUAL (ID INTEGER)",
    "INSERT INTO SYS.SYSDUAL VALUES (1)",
    "CREATE TABLE SYS.V$DYNAMIC_TABLES (SCHNAME TEXT, NAME TEXT)",
    "CREATE TABLE SYS.V$DYNAMIC_TABLE_COLUMNS (TABNAME TEXT, COLNAME TEXT, COLID INTEGER, "
    "TYPE$ TEXT, LENGTH$ INTEGER, SCALE INTEGER, NULLABLE$ TEXT, DEFVAL TEXT)",
    "CREATE VIEW SYS.VSYSOBJECTS AS SELECT * FROM SYSOBJECTS",
    "CREATE VIEW SYS.VSYSOBJSCHEMAS AS SELECT * FROM SYSOBJECTS WHERE TYPE$ = 'SCH'",
    "CREATE VIEW SYS.VSYSOBJTABLES AS SELECT * FROM SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND "
    "SUBTYPE$ IN ('UTAB', 'STAB')",
    "CREATE VIEW SYS.VSYSOBJVIEWS AS SELECT * FROM SYSOBJECTS WHERE SUBTYPE$ = 'VIEW'",
    "CREATE VIEW SYS.VSYSCOLUMNS AS SELECT * FROM SYSCOLUMNS",
    "CREATE VIEW SYS.VSYSCOLINFOS AS SELECT * FROM SYSCOLINFOS",
};

bool
create_sys(sqlite3* db, std::string* why)
{
    if (!exec(db, "ATTACH DATABASE ':memory:' AS SYS", why)) {
        return false;
    }
    for (const char* sql : kSysSchema) {
        if (!exec(db, sql, why)) {
            return false;
        }
    }
    return true;
}

struct Obj {
    std::string name;
    std::string type;
    std::string subtype;
    std::string table;  // of an index
};

std::vector<Obj>
main_objects(sqlite3* db)
{
    std::vector<Obj> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name, tbl_name FROM main.sqlite_schema WHERE type IN "
                           "('table', 'view', 'index') ORDER BY rowid",
                           -1, &st, nullptr) != SQLITE_OK) {
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        Obj o;
        o.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        o.table = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        if (type == "index") {
            o.type = "TABOBJ";
            o.subtype = "INDEX";
        } else {
            o.type = "SCHOBJ";
            o.subtype = type == "view" ? "VIEW" : o.name.rfind("sqlite_", 0) == 0 ? "STAB" : "UTAB";
        }
        out.push_back(o);
    }
    sqlite3_finalize(st);
    return out;
}

bool
fill_sys(sqlite3* db, std::string* why)
{
    for (const char* t : {"SYSOBJECTS", "SYSCOLUMNS", "SYSCOLINFOS"}) {
        if (!exec(db, (std::string("DELETE FROM SYS.") + t).c_str(), why)) {
            return false;
        }
    }
    sqlite3_stmt* obj = nullptr;
    sqlite3_stmt* col = nullptr;
    sqlite3_stmt* info = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO SYS.SYSOBJECTS VALUES (?1, ?2, ?3, ?4, ?5, NULL, "
                                 "0, 0)",
                                 -1, &obj, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO SYS.SYSCOLUMNS VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                 "?7, ?8, 0, 0)",
                                 -1, &col, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "SELECT cid, name, type, \"notnull\", dflt_value FROM "
                                 "pragma_table_info(?1)",
                                 -1, &info, nullptr) == SQLITE_OK;
    auto insert_obj = [&](int64_t id, int64_t schid, const std::string& name, const char* type,
                          const char* subtype) {
        sqlite3_reset(obj);
        sqlite3_bind_int64(obj, 1, id);
        if (schid != 0) {
            sqlite3_bind_int64(obj, 2, schid);
        } else {
            sqlite3_bind_null(obj, 2);
        }
        sqlite3_bind_text(obj, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(obj, 4, type, -1, SQLITE_STATIC);
        sqlite3_bind_text(obj, 5, subtype, -1, SQLITE_STATIC);
        return sqlite3_step(obj) == SQLITE_DONE;
    };
    ok = ok && insert_obj(kSchemaId, 0, "main", "SCH", "");
    int64_t id = kFirstObjectId;
    for (const Obj& o : ok ? main_objects(db) : std::vector<Obj>()) {
        id++;
        ok = ok && insert_obj(id, kSchemaId, o.name, o.type.c_str(), o.subtype.c_str());
        if (!ok || o.subtype == "INDEX") {
            continue;
        }
        sqlite3_reset(info);
        sqlite3_bind_text(info, 1, o.name.c_str(), -1, SQLITE_TRANSIENT);
        while (ok && sqlite3_step(info) == SQLITE_ROW) {
            const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
            SqlType t = sql_type_of_decl(decl);
            sqlite3_reset(col);
            sqlite3_bind_int64(col, 1, id);
            sqlite3_bind_int64(col, 2, sqlite3_column_int64(info, 0));
            sqlite3_bind_text(col, 3, reinterpret_cast<const char*>(sqlite3_column_text(info, 1)),
                              -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(col, 4, t.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(col, 5, t.len);
            sqlite3_bind_int64(col, 6, t.scale);
            sqlite3_bind_text(col, 7, sqlite3_column_int(info, 3) != 0 ? "N" : "Y", -1,
                              SQLITE_STATIC);
            if (sqlite3_column_type(info, 4) == SQLITE_NULL) {
                sqlite3_bind_null(col, 8);
            } else {
                sqlite3_bind_text(col, 8,
                                  reinterpret_cast<const char*>(sqlite3_column_text(info, 4)), -1,
                                  SQLITE_TRANSIENT);
            }
            ok = sqlite3_step(col) == SQLITE_DONE;
        }
    }
    if (!ok) {
        *why = std::string("sqlite: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(obj);
    sqlite3_finalize(col);
    sqlite3_finalize(info);
    return ok;
}

void
replace_all(std::string* s, const std::string& from, const std::string& to)
{
    for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size())) {
        s->replace(at, from.size(), to);
    }
}

}  // namespace

bool
sql_sys_prepare(sqlite3* db, std::string* sql, std::string* why)
{
    if (!add_functions(db)) {
        *why = "sqlite: server functions not registered";
        return false;
    }
    if (!attached(db) && !create_sys(db, why)) {
        return false;
    }
    // The server compares LIKE patterns by case, as it does "=".
    if (!exec(db, "PRAGMA case_sensitive_like = ON", why) || !fill_sys(db, why)) {
        return false;
    }
    // Fixed substitutions of what SQLite has no form for: the hierarchy walk of the
    // user-table branch becomes the table itself (no table here has a parent), and
    // parenthesised members of a UNION become subqueries.
    replace_all(sql, "SELECT TOP 1 ", "SELECT ");
    replace_all(sql, " START WITH ID=A.ID CONNECT BY PRIOR B.PID=B.ID ORDER BY B.PID ASC)",
                " AND B.ID=A.ID ORDER BY B.PID ASC LIMIT 1)");
    replace_all(sql, "( (SELECT", "(SELECT * FROM (SELECT");
    replace_all(sql, ") UNION ALL (SELECT", ") UNION ALL SELECT * FROM (SELECT");
    return true;
}

}  // namespace xqpeer
