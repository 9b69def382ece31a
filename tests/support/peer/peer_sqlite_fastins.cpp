// Command 23 of the SQLite mode: whether a prepared statement is an INSERT the
// loader can take instead (flag 1): a plain table, every value a parameter, no
// column with a declared default left out. The answer names the login schema,
// the table and, per parameter, the zero-based table column it fills. Anything
// else gets flag 0, and the driver executes it as it stands.
#include <ctype.h>
#include <sqlite3.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "peer_sqlite.h"
#include "peer_sqlite_scan.h"

namespace xqpeer {

namespace {

bool
plain_table(sqlite3* db, const std::string& name, std::string* real)
{
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 "
                           "COLLATE NOCASE",
                           -1, &q, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(q) == SQLITE_ROW;
    if (found) {
        *real = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
    return found;
}

// The table's column names, and per column whether it declares a default other
// than NULL.
std::vector<std::string>
column_names(sqlite3* db, const std::string& table, std::vector<bool>* has_default)
{
    std::vector<std::string> out;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, dflt_value FROM main.pragma_table_info(?1)", -1, &q,
                           nullptr) != SQLITE_OK) {
        return out;
    }
    sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW) {
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
        has_default->push_back(d != nullptr && strcasecmp(d, "NULL") != 0);
    }
    sqlite3_finalize(q);
    return out;
}

// The table and the column of each parameter of a qualifying INSERT.
bool
qualifies(sqlite3* db, const std::string& sql, std::string* table, std::vector<uint16_t>* cols)
{
    Scan sc(sql);
    std::string name;
    if (!sc.word("INSERT") || !sc.word("INTO") || !sc.ident(&name)) {
        return false;
    }
    if (sc.punct('.')) {
        // Texts come here with the login schema already turned into SQLite's own.
        if (strcasecmp(name.c_str(), "main") != 0 || !sc.ident(&name)) {
            return false;
        }
    }
    if (!plain_table(db, name, table)) {
        return false;
    }
    std::vector<bool> has_default;
    const std::vector<std::string> all = column_names(db, *table, &has_default);
    std::vector<std::string> listed;
    if (sc.punct('(')) {
        do {
            std::string c;
            if (!sc.ident(&c)) {
                return false;
            }
            listed.push_back(c);
        } while (sc.punct(','));
        if (!sc.punct(')')) {
            return false;
        }
    } else {
        listed = all;
    }
    if (!sc.word("VALUES") || !sc.punct('(')) {
        return false;
    }
    size_t params = 0;
    do {
        if (!sc.punct('?')) {
            return false;
        }
        params++;
    } while (sc.punct(','));
    if (!sc.punct(')') || !sc.at_end() || params != listed.size() || params == 0) {
        return false;
    }
    for (const std::string& c : listed) {
        size_t k = 0;
        while (k < all.size() && strcasecmp(all[k].c_str(), c.c_str()) != 0) {
            k++;
        }
        if (k == all.size()) {
            return false;
        }
        cols->push_back(static_cast<uint16_t>(k));
    }
    // The loader sends every column the statement leaves out as NULL: a column
    // with a declared default would lose it, so such a statement takes the
    // normal execute, where the default applies.
    std::vector<bool> given(all.size(), false);
    for (uint16_t k : *cols) {
        given[k] = true;
    }
    for (size_t k = 0; k < all.size(); k++) {
        if (!given[k] && has_default[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

Reply
sql_fast_insert_info(sqlite3* db, const Config& cfg, const Session& s, const Request& req,
                     const char* sql)
{
    std::string table;
    std::vector<uint16_t> cols;
    Reply r = answer_head(cfg, 23, 0, req.stmt_id);
    if (sql == nullptr || !qualifies(db, sql, &table, &cols)) {
        r.w.u32(0);
        return r;
    }
    const std::string schema = sql_login_schema(cfg, s.user);
    r.w.u32(1);
    r.w.u32(static_cast<uint32_t>(schema.size()));
    r.w.bytes(schema.data(), schema.size());
    r.w.u32(static_cast<uint32_t>(table.size()));
    r.w.bytes(table.data(), table.size());
    r.w.u16(static_cast<uint16_t>(cols.size()));
    for (uint16_t c : cols) {
        r.w.u16(c);
    }
    return r;
}

}  // namespace xqpeer
