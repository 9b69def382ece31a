// The SQLite mode's system tables: before each inner statement (the catalogue
// queries) an in-memory database named SYS is attached and filled from SQLite's
// own schema, in the shape the catalogue queries read (SYSOBJECTS with schemas,
// tables, views and indexes; SYSCOLUMNS; the VSYS views over them; SYSDUAL and the
// dynamic tables), the server functions the queries call are registered over the
// mode's type mapping, and the few server-only constructs of the texts are
// replaced by fixed substitutions. Not a server product: only what the catalogue
// queries read is there.
#include <ctype.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "peer_sqlite.h"

namespace xqpeer {

namespace {

// Each object row fill_sys, put_index and put_cons write carries this id as SCHID, apart from the
// schema's own row, and sf_schema_name gives a name for this id alone, so all of them must use
// this one constant.
constexpr int64_t kSchemaId = 150994945;  // the one schema (sql_login_schema)
// Ids are taken by incrementing first, so the first table or view becomes 1001. fill_keys then
// goes on from the last id used, which keeps ids unique across tables, indexes and constraints.
constexpr int64_t kFirstObjectId = 1000;

// Runs the SQL without collecting rows. On failure the message names the failing text as well,
// because create_sys sends a long series of statements through here. SQLite allocates err and this
// function must free it; it can be null, hence the "failed" fallback.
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

// The server type of a TYPE$ text.
SqlType
type_of(sqlite3_value* v)
{
    SqlType t = sql_type_of_decl(sql_value_text(v).c_str());
    // A LOB column the catalogue files as CLOB or BLOB is of that type.
    const std::string name = sql_value_text(v);
    // With lob_types set, fill_sys writes exactly these two names into TYPE$, so this test turns a
    // stored name back into the LOB code. The match is by case; any other text keeps the type its
    // declaration gave.
    if (t.lob != 0 && (name == "CLOB" || name == "BLOB")) {
        t.type = t.lob;
    }
    return t;
}

// Codes 0, 1, 2 and 19 are the character types: std_data_type maps them to 1, 1, 12 and -1, the
// numbers kTypeInfos gives CHAR, VARCHAR and TEXT or CLOB.
bool
is_char(uint32_t t)
{
    return t <= 2 || t == 19;
}

// The codes run from TINYINT (5) through SMALLINT, INT, BIGINT and DEC (9) to REAL and DOUBLE
// (11). BIT, code 3, is outside the range, so it has no radix and no decimal digits.
bool
is_numeric(uint32_t t)
{
    return t >= 5 && t <= 11;
}

// Standard-style type numbers of the first variants.
int64_t
std_data_type(uint32_t t)
{
    // The index is this mode's own type code, so entries must stay in code order. Code 7, for
    // example, gives 4, the DATA_TYPE of the INT row in kTypeInfos. The unused codes 4 and 13, and
    // everything past 19, give 0.
    static const int64_t kMap[] = {1, 1, 12, -7, 0,  -6, 5,  4,  -5, 3,
                                   7, 8, -4, 0,  91, 92, 93, -2, -3, -1};
    return t < sizeof(kMap) / sizeof(kMap[0]) ? kMap[t] : 0;
}

void
sf_schema_name(sqlite3_context* c, int, sqlite3_value** v)
{
    // This is the raw pointer add_functions registered, not a copy, so the caller's string has to
    // outlive every statement that calls the function.
    const std::string* schema = static_cast<const std::string*>(sqlite3_user_data(c));
    if (sqlite3_value_int64(v[0]) == kSchemaId) {
        sqlite3_result_text(c, schema->c_str(), -1, SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(c);
    }
}

void
sf_tables_type(sqlite3_context* c, int, sqlite3_value** v)
{
    // Takes the SUBTYPE$ values main_objects sets. Any other subtype, INDEX for example, becomes
    // an empty text and not NULL.
    std::string s = sql_value_text(v[0]);
    const char* t = s == "UTAB"   ? "TABLE"
                    : s == "STAB" ? "SYSTEM TABLE"
                    : s == "VIEW" ? "VIEW"
                                  : "";
    sqlite3_result_text(c, t, -1, SQLITE_STATIC);
}

void
sf_data_type(sqlite3_context* c, int, sqlite3_value** v)
{
    // Registered with three arguments, of which only the type text matters; the others are there
    // because SQLite matches a call by name and argument count.
    sqlite3_result_int64(c, std_data_type(type_of(v[0]).type));
}

// The date-time types share the verbose code 9 and tell themselves apart by subcode.
void
sf_sql_data_type(sqlite3_context* c, int, sqlite3_value** v)
{
    const uint32_t t = type_of(v[0]).type;
    sqlite3_result_int64(c, t >= 14 && t <= 16 ? 9 : std_data_type(t));
}

void
sf_date_time_sub(sqlite3_context* c, int, sqlite3_value** v)
{
    const uint32_t t = type_of(v[0]).type;
    if (t >= 14 && t <= 16) {
        // Gives 1 for DATE (14), 2 for TIME (15) and 3 for TIMESTAMP (16), the same subcodes as in
        // the O3 rows of kTypeInfos. Types without a subcode answer -2, as the digits, radix and
        // octet functions do for types they don't apply to.
        sqlite3_result_int64(c, t - 13);
    } else {
        sqlite3_result_int64(c, -2);
    }
}

void
sf_own_data_type(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_int64(c, type_of(v[0]).type);
}

void
sf_same_text(sqlite3_context* c, int, sqlite3_value** v)
{
    // Hands the argument back as it came, so a NULL stays NULL and no conversion takes place.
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
    // DEC (9) is left out because its size is the declared precision already in len, so its 0 in
    // kDigits is never read. INT, code 7, reads entry 2 and gets 10. Character, binary and LOB
    // types also keep the length passed in.
    if (t.type >= 5 && t.type <= 11 && t.type != 9) {
        len = kDigits[t.type - 5];
    }
    // Date-time texts: the date, then the time with its fraction digits.
    const int64_t scale = sqlite3_value_int64(v[2]);
    // The extra one is the decimal point, which exists only when there are fraction digits. Scale
    // 6 gives 7, so a TIME is 8 + 7 = 15 long and a TIMESTAMP 19 + 7 = 26, matching kTypeInfos;
    // scale 0 leaves 8 and 19.
    const int64_t frac = scale > 0 ? scale + 1 : 0;
    if (t.type == 14) {
        len = 10;
    } else if (t.type == 15) {
        len = 8 + frac;
    } else if (t.type == 16) {
        len = 19 + frac;
    }
    sqlite3_result_int64(c, len);
}

void
sf_decimal_digits(sqlite3_context* c, int, sqlite3_value** v)
{
    SqlType t = type_of(v[0]);
    // DEC, TIME and TIMESTAMP report the scale passed as the second argument. The other numeric
    // types answer 0 and everything else -2.
    const bool scaled = t.type == 9 || t.type == 15 || t.type == 16;
    sqlite3_result_int64(c, scaled ? sqlite3_value_int64(v[1]) : is_numeric(t.type) ? 0 : -2);
}

void
sf_radix(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_int64(c, is_numeric(type_of(v[0]).type) ? 10 : -2);
}

void
sf_oct_length(sqlite3_context* c, int, sqlite3_value** v)
{
    SqlType t = type_of(v[0]);
    // Only the character types report the length argument, unchanged; binary types answer -2 like
    // the rest.
    sqlite3_result_int64(c, is_char(t.type) ? sqlite3_value_int64(v[1]) : -2);
}

// INSTR(text, sub, start, n): the position of the n-th sub from start (from 1).
void
instr4(sqlite3_context* c, int, sqlite3_value** v)
{
    std::string s = sql_value_text(v[0]);
    std::string sub = sql_value_text(v[1]);
    int64_t start = sqlite3_value_int64(v[2]);
    int64_t nth = sqlite3_value_int64(v[3]);
    // SQL positions count from 1 and find counts from 0. A start of zero or less is taken as the
    // beginning, and one past the end finds nothing and gives 0.
    size_t pos = start > 0 ? static_cast<size_t>(start - 1) : 0;
    // An empty sub or an nth below 1 skips the loop and gives 0. For ('a.b.c', '.', 1, 2) the
    // first hit is at offset 1, the search resumes at 2, the second hit is at offset 3 and the
    // answer is 4. Offsets are bytes, not characters.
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
        // Moving on by one byte, not by the length of sub, lets matches overlap: the second 'aa'
        // in 'aaa' is at position 2.
        pos = at + 1;
    }
    sqlite3_result_int64(c, 0);
}

// Index keys: KEYINFO holds the key's column ids, comma-separated, in key order.
std::vector<int64_t>
key_cols(sqlite3_value* info)
{
    std::vector<int64_t> out;
    std::string t = sql_value_text(info);
    size_t i = 0;
    while (i < t.size()) {
        // strtoll stops at the comma by itself, so no piece has to be cut out. "3,0,2" gives 3, 0
        // and 2, and an empty text gives no keys.
        out.push_back(strtoll(t.c_str() + i, nullptr, 10));
        size_t comma = t.find(',', i);
        i = comma == std::string::npos ? t.size() : comma + 1;
    }
    return out;
}

void
sf_col_is_idx_key(sqlite3_context* c, int, sqlite3_value** v)
{
    int64_t colid = sqlite3_value_int64(v[2]);
    for (int64_t k : key_cols(v[1])) {
        if (k == colid) {
            sqlite3_result_int64(c, 1);
            return;
        }
    }
    sqlite3_result_int64(c, 0);
}

void
sf_index_key_seq(sqlite3_context* c, int, sqlite3_value** v)
{
    int64_t colid = sqlite3_value_int64(v[2]);
    std::vector<int64_t> keys = key_cols(v[1]);
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] == colid) {
            // The sequence counts from 1, which leaves 0 free to mean that the column is not in
            // the key. With KEYINFO "3,0,2", column 0 has sequence 2.
            sqlite3_result_int64(c, static_cast<int64_t>(i + 1));
            return;
        }
    }
    sqlite3_result_int64(c, 0);
}

void
sf_index_key_order(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_text(c, "A", -1, SQLITE_STATIC);
}

// FACTION: the update rule's digit, then the delete rule's (3 NO ACTION, 0 CASCADE,
// 2 SET NULL).
void
sf_rule(sqlite3_context* c, sqlite3_value* v, size_t at)
{
    std::string f = sql_value_text(v);
    // A text too short to hold the digit counts as 3, NO ACTION. In "02" position 0 gives 0
    // (CASCADE on update) and position 1 gives 2 (SET NULL on delete).
    sqlite3_result_int64(c, at < f.size() ? f[at] - '0' : 3);
}

void
sf_upd_rule(sqlite3_context* c, int, sqlite3_value** v)
{
    sf_rule(c, v[0], 0);
}

void
sf_del_rule(sqlite3_context* c, int, sqlite3_value** v)
{
    sf_rule(c, v[0], 1);
}

void
sf_sys_priv(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_text(c, sqlite3_value_int64(v[0]) == 1 ? "SELECT" : "UPDATE", -1, SQLITE_STATIC);
}

// Runs before each prepared statement; registering the same name and argument count again replaces
// the earlier entry and its schema pointer. SQLite refuses such a replacement while a statement of
// the connection is still running, so earlier statements must be reset or finalized by then.
bool
add_functions(sqlite3* db, const std::string* schema)
{
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    // The count is part of a function's identity in SQLite, so it has to equal the number of
    // arguments in the queries' calls. That is also why the four-argument INSTR can stand beside
    // SQLite's built-in two-argument one.
    static const Fn kFns[] = {
        {"SF_GET_SCHEMA_NAME_BY_ID", 1, sf_schema_name},
        {"SF_GET_TABLES_TYPE", 1, sf_tables_type},
        {"SF_GET_DATA_TYPE", 3, sf_data_type},
        {"SF_GET_VEXA_DATA_TYPE", 2, sf_own_data_type},
        {"SF_GET_SQL_DATA_TYPE", 1, sf_sql_data_type},
        {"SF_GET_VEXA_SQL_DATA_TYPE", 1, sf_own_data_type},
        {"SF_GET_CLASS_NAME", 1, sf_same_text},
        {"SF_GET_COLUMN_SIZE", 3, sf_column_size},
        {"SF_GET_BUFFER_LEN", 3, sf_column_size},
        {"SF_GET_DECIMAL_DIGITS", 2, sf_decimal_digits},
        {"SF_GET_RADIX", 1, sf_radix},
        {"SF_GET_DATE_TIME_SUB", 2, sf_date_time_sub},
        {"SF_GET_OCT_LENGTH", 3, sf_oct_length},
        {"INSTR", 4, instr4},
        {"SF_COL_IS_IDX_KEY", 3, sf_col_is_idx_key},
        {"SF_GET_INDEX_KEY_SEQ", 3, sf_index_key_seq},
        {"SF_GET_INDEX_KEY_ORDER", 3, sf_index_key_order},
        {"SF_GET_UPD_RULE", 1, sf_upd_rule},
        {"SF_GET_DEL_RULE", 1, sf_del_rule},
        {"SF_GET_SYS_PRIV", 1, sf_sys_priv},
    };
    for (const Fn& f : kFns) {
        // SQLite takes a non-const pointer as user data. sf_schema_name is the only function that
        // reads it, and it doesn't change the string.
        void* data = const_cast<std::string*>(schema);
        // SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite reuse
        // a result. For the schema function this holds only while the string behind the pointer
        // doesn't change.
        if (sqlite3_create_function(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, data,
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
    // The comparison is by case, so the name must be spelled as in create_sys's ATTACH. If this
    // prepare fails the answer is "not attached" and create_sys runs next.
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_database_list WHERE name = 'SYS'", -1, &st,
                           nullptr) == SQLITE_OK) {
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// create_sys runs these in order. The inserts elsewhere give their values by position without
// column names, so adding or moving a column means changing put_index, put_cons, fill_sys or
// fill_type_infos too. The views name their tables without a schema, which SQLite resolves inside
// the view's own database, and being views they show each refill without being rebuilt.
const char* const kSysSchema[] = {
    "CREATE TABLE SYS.SYSOBJECTS (ID INTEGER, SCHID INTEGER, NAME VARCHAR(32767), TYPE$ VARCHAR(32767), "
    "SUBTYPE$ VARCHAR(32767), PID INTEGER, INFO1 INTEGER, INFO2 INTEGER, VALID VARCHAR(32767))",
    "CREATE TABLE SYS.SYSCOLUMNS (ID INTEGER, COLID INTEGER, NAME VARCHAR(32767), TYPE$ VARCHAR(32767), "
    "LENGTH$ INTEGER, SCALE INTEGER, NULLABLE$ VARCHAR(32767), DEFVAL VARCHAR(32767), INFO1 INTEGER, INFO2 INTEGER)",
    "CREATE TABLE SYS.SYSCOLINFOS (ID INTEGER, COLID INTEGER, INFO1 INTEGER, INFO2 INTEGER)",
    "CREATE TABLE SYS.SYSINDEXES (ID INTEGER, ISUNIQUE VARCHAR(32767), TYPE$ VARCHAR(32767), KEYNUM INTEGER, "
    "KEYINFO VARCHAR(32767))",
    "CREATE TABLE SYS.SYSCONS (ID INTEGER, TYPE$ VARCHAR(32767), INDEXID INTEGER, FINDEXID INTEGER, "
    "FACTION VARCHAR(32767))",
    "CREATE TABLE SYS.SYSGRANTS (URID INTEGER, OBJID INTEGER, COLID INTEGER, PRIVID INTEGER, "
    "GRANTOR INTEGER, GRANTABLE VARCHAR(32767))",
    "CREATE TABLE SYS.SYSDUAL (ID INTEGER)",
    // The rebuilds in progress the loader watches: none, a rebuild here is over
    // when its request is answered.
    "CREATE TABLE SYS.V$FLDR_INFO (MSG TEXT, TABLE_ID INTEGER, INDEX_ID INTEGER)",
    "INSERT INTO SYS.SYSDUAL VALUES (1)",
    "CREATE TABLE SYS.V$DYNAMIC_TABLES (SCHNAME VARCHAR(32767), NAME VARCHAR(32767))",
    "CREATE TABLE SYS.V$DYNAMIC_TABLE_COLUMNS (TABNAME VARCHAR(32767), COLNAME VARCHAR(32767), COLID INTEGER, "
    "TYPE$ VARCHAR(32767), LENGTH$ INTEGER, SCALE INTEGER, NULLABLE$ VARCHAR(32767), DEFVAL VARCHAR(32767))",
    "CREATE TABLE SYS.SYSTYPEINFOS (TYPE_NAME VARCHAR(128), DATA_TYPE SMALLINT, COLUMN_SIZE INT, "
    "LITERAL_PREFIX VARCHAR(128), LITERAL_SUFFIX VARCHAR(128), CREATE_PARAMS VARCHAR(128), "
    "NULLABLE$ SMALLINT, CASE_SENSITIVE SMALLINT, SEARCHABLE SMALLINT, UNSIGNED_ATTRIBUTE "
    "SMALLINT, FIXED_PREC_SCALE SMALLINT, AUTO_UNIQUE_VALUE SMALLINT, LOCAL_TYPE_NAME "
    "VARCHAR(128), MINIMUM_SCALE SMALLINT, MAXIMUM_SCALE SMALLINT, SQL_DATA_TYPE SMALLINT, "
    "SQL_DATETIME_SUB SMALLINT, NUM_PREC_RADIX INT, INTERVAL_PRECISION SMALLINT, TYPE_VERSION "
    "VARCHAR(2))",
    "CREATE VIEW SYS.VSYSOBJECTS AS SELECT * FROM SYSOBJECTS",
    "CREATE VIEW SYS.VSYSOBJSCHEMAS AS SELECT * FROM SYSOBJECTS WHERE TYPE$ = 'SCH'",
    "CREATE VIEW SYS.VSYSOBJTABLES AS SELECT * FROM SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND "
    "SUBTYPE$ IN ('UTAB', 'STAB')",
    "CREATE VIEW SYS.VSYSOBJVIEWS AS SELECT * FROM SYSOBJECTS WHERE SUBTYPE$ = 'VIEW'",
    "CREATE VIEW SYS.VSYSCOLUMNS AS SELECT * FROM SYSCOLUMNS",
    "CREATE VIEW SYS.VSYSCOLINFOS AS SELECT * FROM SYSCOLINFOS",
    "CREATE VIEW SYS.VSYSOBJINDEXES AS SELECT * FROM SYSOBJECTS WHERE SUBTYPE$ = 'INDEX'",
    "CREATE VIEW SYS.VSYSOBJCONS AS SELECT * FROM SYSOBJECTS WHERE TYPE$ = 'TABOBJ' AND "
    "SUBTYPE$ = 'CONS'",
    "CREATE VIEW SYS.VSYSOBJPROCS AS SELECT * FROM SYSOBJECTS WHERE SUBTYPE$ IN ('PROC', "
    "'FUNC')",
    "CREATE VIEW SYS.VSYSINDEXES AS SELECT * FROM SYSINDEXES",
    "CREATE VIEW SYS.VSYSCONS AS SELECT * FROM SYSCONS",
    "CREATE VIEW SYS.VSYSGRANTS AS SELECT * FROM SYSGRANTS",
};

// Takes over a text from sqlite3_mprintf and frees it whether or not the statement worked, so
// callers must not use it afterwards. A null, which sqlite3_mprintf returns when memory runs out,
// counts as failure.
bool
put(sqlite3* db, char* sql)
{
    bool ok = sql != nullptr && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_free(sql);
    return ok;
}

// The type-information view: one row per type this mode stores, once with the
// standard's version-3 numbers ("O3") and once with the version-2 ones ("O2", the
// date-time types 9, 10 and 11).
struct TypeInfo {
    const char* name;
    // The version-3 number; fill_type_infos derives the version-2 one from it for the date-time
    // types.
    int data_type;
    int64_t size;
    const char* prefix;  // null: NULL, as the suffix
    const char* suffix;
    const char* params;
    int case_sensitive;
    int searchable;
    int is_unsigned;  // -1: NULL
    int fixed;
    int min_scale;  // -1: NULL, as max_scale and radix
    int max_scale;
    // For DATE, TIME and TIMESTAMP this is the shared code 9, with sub telling them apart. Their
    // O2 rows store the version-2 code here instead.
    int sql_type;
    int sub;  // -1: NULL
    int radix;
};

// The numbers have to agree with the functions above: data_type with std_data_type, and the
// date-time sizes with sf_column_size at scale 6. Prefix and suffix enclose a literal, as in
// DATE'...', while binary literals have just the 0x in front.
const TypeInfo kTypeInfos[] = {
    {"CHAR", 1, 8188, "'", "'", "length", 1, 3, -1, 0, -1, -1, 1, -1, -1},
    {"VARCHAR", 12, 8188, "'", "'", "length", 1, 3, -1, 0, -1, -1, 12, -1, -1},
    {"TEXT", -1, 2147483647, "'", "'", nullptr, 1, 0, -1, 0, -1, -1, -1, -1, -1},
    {"CLOB", -1, 2147483647, "'", "'", nullptr, 1, 0, -1, 0, -1, -1, -1, -1, -1},
    {"BIT", -7, 1, nullptr, nullptr, nullptr, 0, 2, -1, 0, 0, 0, -7, -1, -1},
    {"TINYINT", -6, 3, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, -6, -1, 10},
    {"SMALLINT", 5, 5, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, 5, -1, 10},
    {"INT", 4, 10, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, 4, -1, 10},
    {"BIGINT", -5, 19, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, -5, -1, 10},
    {"DEC", 3, 38, nullptr, nullptr, "precision,scale", 0, 2, 0, 0, 0, 38, 3, -1, 10},
    {"REAL", 7, 24, nullptr, nullptr, nullptr, 0, 2, 0, 0, -1, -1, 7, -1, 2},
    {"DOUBLE", 8, 53, nullptr, nullptr, nullptr, 0, 2, 0, 0, -1, -1, 8, -1, 2},
    {"DATE", 91, 10, "DATE'", "'", nullptr, 0, 2, -1, 0, -1, -1, 9, 1, -1},
    {"TIME", 92, 15, "TIME'", "'", "scale", 0, 2, -1, 0, 0, 6, 9, 2, -1},
    {"TIMESTAMP", 93, 26, "TIMESTAMP'", "'", "scale", 0, 2, -1, 0, 0, 6, 9, 3, -1},
    {"BINARY", -2, 8188, "0x", nullptr, "length", 0, 2, -1, 0, -1, -1, -2, -1, -1},
    {"VARBINARY", -3, 8188, "0x", nullptr, "length", 0, 2, -1, 0, -1, -1, -3, -1, -1},
    {"BLOB", -4, 2147483647, "0x", nullptr, nullptr, 0, 0, -1, 0, -1, -1, -4, -1, -1},
};

// Writes 36 rows, the 18 types once per version. create_sys calls it once for the attached
// database, and fill_sys leaves this table alone.
bool
fill_type_infos(sqlite3* db)
{
    bool ok = true;
    for (const char* version : {"O3", "O2"}) {
        for (const TypeInfo& t : kTypeInfos) {
            const bool old_dt =
                strcmp(version, "O2") == 0 && t.data_type >= 91 && t.data_type <= 93;
            // Subtracting 82 turns 91, 92 and 93 into 9, 10 and 11.
            const int code = old_dt ? t.data_type - 82 : t.data_type;
            // Produces SQL text, either a number or the bare word NULL, and so goes in through an
            // unquoted %s. The type codes are printed with %d instead, because there a negative
            // value such as -5 for BIGINT is real.
            auto num = [](int v) { return v < 0 ? std::string("NULL") : std::to_string(v); };
            // %Q quotes a string and doubles quotes inside it, which the prefix "DATE'" needs, and
            // it writes an unquoted NULL for a null pointer, which is how absent prefixes,
            // suffixes and parameters arrive.
            char* sql = sqlite3_mprintf(
                "INSERT INTO SYS.SYSTYPEINFOS VALUES (%Q, %d, %lld, %Q, %Q, %Q, 1, %d, %d, %s, "
                "%d, NULL, %Q, %s, %s, %d, %s, %s, NULL, %Q)",
                t.name, code, static_cast<long long>(t.size), t.prefix, t.suffix, t.params,
                t.case_sensitive, t.searchable, num(t.is_unsigned).c_str(), t.fixed, t.name,
                num(t.min_scale).c_str(), num(t.max_scale).c_str(), old_dt ? code : t.sql_type,
                num(t.sub).c_str(), num(t.radix).c_str(), version);
            ok = ok && put(db, sql);
        }
    }
    return ok;
}

bool
create_sys(sqlite3* db, std::string* why)
{
    // The in-memory database lasts as long as the connection keeps it attached, so this runs once
    // and later calls only refill the tables that depend on the schema.
    if (!exec(db, "ATTACH DATABASE ':memory:' AS SYS", why)) {
        return false;
    }
    for (const char* sql : kSysSchema) {
        if (!exec(db, sql, why)) {
            return false;
        }
    }
    if (!fill_type_infos(db)) {
        *why = std::string("sqlite: ") + sqlite3_errmsg(db);
        return false;
    }
    return true;
}

struct Obj {
    std::string name;
    std::string type;
    std::string subtype;
    std::string table;  // of an index
};

// Returns the list complete, so no cursor on the schema is open while fill_sys writes. Ordering by
// rowid makes the numbering repeatable as long as the schema doesn't change.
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
        // tbl_name is the owning table for an index and the object's own name otherwise, so this
        // one test also drops the indexes of that table.
        if (o.table == "XQ$CLASSES") {
            continue;  // the class catalogue is the server's own, no user table
        }
        if (type == "index") {
            o.type = "TABOBJ";
            o.subtype = "INDEX";
        } else {
            o.type = "SCHOBJ";
            // SQLite reserves the sqlite_ prefix for its own tables, such as sqlite_sequence, so
            // these are listed as system tables. They get column rows but no key rows.
            o.subtype = type == "view" ? "VIEW" : o.name.rfind("sqlite_", 0) == 0 ? "STAB" : "UTAB";
        }
        out.push_back(o);
    }
    sqlite3_finalize(st);
    return out;
}

// Rows of a query with one text argument, as texts.
std::vector<std::vector<std::string>>
query(sqlite3* db, const char* sql, const std::string& arg)
{
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        return out;
    }
    sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); i++) {
            const unsigned char* t = sqlite3_column_text(st, i);
            row.emplace_back(t != nullptr ? reinterpret_cast<const char*>(t) : "");
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

// An index object of table tid over the key columns, with its details.
bool
put_index(sqlite3* db, int64_t id, int64_t tid, const std::string& name, bool unique,
          const std::string& keys)
{
    // There is one key more than there are commas: "3,0,2" has 3. The empty text needs its own
    // case, since it would otherwise count as 1.
    size_t n =
        keys.empty() ? 0 : 1 + static_cast<size_t>(std::count(keys.begin(), keys.end(), ','));
    // The two rows share one id. The object row holds the name and, as PID, the owning table; the
    // SYSINDEXES row holds uniqueness and key columns.
    return put(db, sqlite3_mprintf("INSERT INTO SYS.SYSOBJECTS VALUES (%lld, %lld, %Q, 'TABOBJ', "
                                   "'INDEX', %lld, 0, 0, 'Y')",
                                   static_cast<long long>(id), static_cast<long long>(kSchemaId),
                                   name.c_str(), static_cast<long long>(tid))) &&
           put(db, sqlite3_mprintf("INSERT INTO SYS.SYSINDEXES VALUES (%lld, %Q, 'BT', %lld, %Q)",
                                   static_cast<long long>(id), unique ? "Y" : "N",
                                   static_cast<long long>(n), keys.c_str()));
}

// index is the id of the constraint's own index, so put_index comes first in each caller. findex
// is the referenced table's key index, or 0, and a null faction is stored as NULL.
bool
put_cons(sqlite3* db, int64_t id, int64_t tid, const std::string& name, const char* type,
         int64_t index, int64_t findex, const char* faction)
{
    return put(db, sqlite3_mprintf("INSERT INTO SYS.SYSOBJECTS VALUES (%lld, %lld, %Q, 'TABOBJ', "
                                   "'CONS', %lld, 0, 0, 'Y')",
                                   static_cast<long long>(id), static_cast<long long>(kSchemaId),
                                   name.c_str(), static_cast<long long>(tid))) &&
           put(db, sqlite3_mprintf("INSERT INTO SYS.SYSCONS VALUES (%lld, %Q, %lld, %lld, %Q)",
                                   static_cast<long long>(id), type, static_cast<long long>(index),
                                   static_cast<long long>(findex), faction));
}

char
rule_digit(const std::string& rule)
{
    if (rule == "CASCADE") {
        return '0';
    }
    // SQLite's remaining rules, RESTRICT and SET DEFAULT, are filed as NO ACTION.
    return rule == "SET NULL" ? '2' : '3';
}

// Indexes, primary and unique keys and foreign keys of the user tables, from
// pragma_index_list, pragma_index_info, pragma_table_info and
// pragma_foreign_key_list; id is the last object id given out.
bool
fill_keys(sqlite3* db, const std::vector<std::pair<std::string, int64_t>>& tables, int64_t id)
{
    // Filled for every table in the first pass and read in the second. The passes can't be merged,
    // because a foreign key may refer to a table that comes later in the list.
    std::map<std::string, int64_t> pk_index;
    bool ok = true;
    for (const auto& [table, tid] : tables) {
        std::string pk;
        // The pk column holds the position within the key, from 1, and 0 for other columns. For
        // t(a, b) with PRIMARY KEY (b, a) the order by pk gives "1,0", the key order and not the
        // column order.
        for (const auto& r :
             query(db, "SELECT cid FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", table)) {
            pk += (pk.empty() ? "" : ",") + r[0];
        }
        // The index row is made here from the table's columns because an INTEGER PRIMARY KEY is
        // the rowid itself and has no index in SQLite to list.
        if (!pk.empty()) {
            int64_t idx = ++id;
            ok = ok && put_index(db, idx, tid, "INDEX_PK_" + table, true, pk) &&
                 put_cons(db, ++id, tid, "PK_" + table, "P", idx, 0, nullptr);
            pk_index[table] = idx;
        }
        for (const auto& r :
             query(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?1)", table)) {
            // The first block has already made this key's index; taking it again would list the
            // primary key twice.
            if (r[2] == "pk") {
                continue;
            }
            std::string keys;
            for (const auto& k :
                 query(db, "SELECT cid FROM pragma_index_info(?1) ORDER BY seqno", r[0])) {
                keys += (keys.empty() ? "" : ",") + k[0];
            }
            int64_t idx = ++id;
            ok = ok && put_index(db, idx, tid, r[0], r[1] == "1", keys);
            // Origin "u" is a UNIQUE constraint and gets a constraint row under the index's name.
            // An index from CREATE UNIQUE INDEX has origin "c" and stays a plain unique index.
            if (r[2] == "u") {
                ok = ok && put_cons(db, ++id, tid, r[0], "U", idx, 0, nullptr);
            }
        }
    }
    for (const auto& [table, tid] : tables) {
        std::map<std::string, std::pair<std::string, std::string>> fks;  // id: keys, faction
        std::map<std::string, std::string> ref;
        // Gives one row per key column, so a key over two columns takes two rows with the same
        // f.id. The join turns the column's name into its cid, and both uses of ?1 are served by
        // the single bound argument.
        for (const auto& r : query(db,
                                   "SELECT f.id, f.\"table\", t.cid, f.on_update, f.on_delete "
                                   "FROM pragma_foreign_key_list(?1) f JOIN "
                                   "pragma_table_info(?1) t ON t.name = f.\"from\" ORDER BY "
                                   "f.id, f.seq",
                                   table)) {
            auto& fk = fks[r[0]];
            // Rows arrive in f.seq order, so a key over columns 2 and 0 grows from "2" to "2,0".
            fk.first += (fk.first.empty() ? "" : ",") + r[2];
            // The first digit is wrapped in a string because adding two chars would add their
            // numbers. ON UPDATE CASCADE with ON DELETE SET NULL gives "02", the order sf_rule's
            // positions rely on.
            fk.second = std::string(1, rule_digit(r[3])) + rule_digit(r[4]);
            ref[r[0]] = r[1];
        }
        for (const auto& [fid, fk] : fks) {
            auto target = pk_index.find(ref[fid]);
            int64_t idx = ++id;
            // SQLite makes no index for a foreign key, but the constraint row needs an id for
            // INDEXID, so a non-unique one is listed. When the referenced table has no primary key
            // entry, FINDEXID is 0.
            ok = ok && put_index(db, idx, tid, "INDEX_FK_" + table + "_" + fid, false, fk.first) &&
                 put_cons(db, ++id, tid, "FK_" + table + "_" + fid, "F", idx,
                          target != pk_index.end() ? target->second : 0, fk.second.c_str());
        }
    }
    return ok;
}

bool
fill_sys(sqlite3* db, const std::string& schema, bool lob_types, std::string* why)
{
    // Emptying and refilling on each call is how tables created, altered or dropped since the last
    // statement show up. Object ids can therefore differ from one call to the next.
    for (const char* t : {"SYSOBJECTS", "SYSCOLUMNS", "SYSCOLINFOS", "SYSINDEXES", "SYSCONS"}) {
        if (!exec(db, (std::string("DELETE FROM SYS.") + t).c_str(), why)) {
            return false;
        }
    }
    sqlite3_stmt* obj = nullptr;
    sqlite3_stmt* col = nullptr;
    sqlite3_stmt* info = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO SYS.SYSOBJECTS VALUES (?1, ?2, ?3, ?4, ?5, NULL, "
                                 "0, 0, 'Y')",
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
        // A statement that has been stepped must be reset before SQLite accepts new bindings, so
        // the reset comes first here and in the loops below.
        sqlite3_reset(obj);
        sqlite3_bind_int64(obj, 1, id);
        // Only the schema's own row passes 0; it belongs to no schema, so its SCHID is NULL.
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
    ok = ok && insert_obj(kSchemaId, 0, schema, "SCH", "");
    int64_t id = kFirstObjectId;
    std::vector<std::pair<std::string, int64_t>> tables;
    for (const Obj& o : ok ? main_objects(db) : std::vector<Obj>()) {
        if (o.subtype == "INDEX") {
            continue;  // the key pass makes the index objects
        }
        id++;
        ok = ok && insert_obj(id, kSchemaId, o.name, o.type.c_str(), o.subtype.c_str());
        // Only user tables go on to the key pass; views and SQLite's own tables stop at their
        // columns.
        if (o.subtype == "UTAB") {
            tables.emplace_back(o.name, id);
        }
        if (!ok || o.subtype == "INDEX") {
            continue;
        }
        sqlite3_reset(info);
        sqlite3_bind_text(info, 1, o.name.c_str(), -1, SQLITE_TRANSIENT);
        while (ok && sqlite3_step(info) == SQLITE_ROW) {
            const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
            SqlType t = sql_type_of_decl(decl);
            if (lob_types && t.lob != 0) {
                // As a query describes the column: the LOB type of its full length.
                t.name = t.lob == 12 ? "BLOB" : "CLOB";
                t.len = 2147483647;
            }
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
            // SQLite gives a default as the text of its expression. A column without one stays
            // NULL, which differs from DEFAULT '', whose text is the two quotes.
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
    sqlite3_finalize(obj);
    sqlite3_finalize(col);
    sqlite3_finalize(info);
    // Passes on the last id used, so indexes and constraints are numbered after the tables and
    // views.
    ok = ok && fill_keys(db, tables, id);
    // A message from exec already names its statement and is kept.
    if (!ok && why->empty()) {
        *why = std::string("sqlite: ") + sqlite3_errmsg(db);
    }
    return ok;
}

void
replace_all(std::string* s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty.
    for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size())) {
        s->replace(at, from.size(), to);
    }
}

}  // namespace

std::string
sql_login_schema(const Config& cfg, const std::string& user)
{
    // A configured schema is used as written. Only the fallback changes case, so user "app" gets
    // schema "APP".
    if (!cfg.schema.empty()) {
        return cfg.schema;
    }
    std::string up = user;
    for (char& ch : up) {
        // toupper is undefined for negative values other than EOF, which a plain char above 127
        // can be, hence the cast.
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
    return up;
}

bool
sql_sys_prepare(sqlite3* db, const std::string* schema, bool lob_types, std::string* sql,
                std::string* why)
{
    // The schema pointer is registered before anything else and stays with the connection's
    // functions after this returns. The query text is rewritten last, so on a false return it is
    // unchanged.
    if (!add_functions(db, schema)) {
        *why = "sqlite: server functions not registered";
        return false;
    }
    if (!attached(db) && !create_sys(db, why)) {
        return false;
    }
    // The server compares LIKE patterns by case, as it does "=".
    if (!exec(db, "PRAGMA case_sensitive_like = ON", why) ||
        !fill_sys(db, *schema, lob_types, why)) {
        return false;
    }
    // Fixed substitutions of what SQLite has no form for: the hierarchy walk of the
    // user-table branch becomes the table itself (no table here has a parent), and
    // parenthesised members of a UNION become subqueries.
    replace_all(sql, "SELECT TOP 1 ", "SELECT ");
    // The step above has removed TOP 1, and LIMIT 1 puts the one-row bound back at the end of this
    // subquery. Matching is exact in case and blanks, so a text spaced differently passes through
    // unchanged.
    replace_all(sql, " START WITH ID=A.ID CONNECT BY PRIOR B.PID=B.ID ORDER BY B.PID ASC)",
                " AND B.ID=A.ID ORDER BY B.PID ASC LIMIT 1)");
    // Together with the next step, "( (SELECT x) UNION ALL (SELECT y))" becomes "(SELECT * FROM
    // (SELECT x) UNION ALL SELECT * FROM (SELECT y))". Each step adds no net parenthesis, so the
    // text stays balanced.
    replace_all(sql, "( (SELECT", "(SELECT * FROM (SELECT");
    replace_all(sql, ") UNION ALL (SELECT", ") UNION ALL SELECT * FROM (SELECT");
    return true;
}

}  // namespace xqpeer
