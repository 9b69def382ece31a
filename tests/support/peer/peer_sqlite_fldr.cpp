// The loader's side of the SQLite mode: the table, site and index descriptions
// (53, 112, 122) from SQLite's declared columns, the table set-ups (111, 124, 125)
// binding a set id to a table per connection, the row blocks (55, 119) unpacked and
// inserted in the open transaction (a refused block or LOB message taking back all
// the load wrote since its last commit), the identity refresh and interval requests
// (113) accepted, the clear request (56) ending the load (committing what it
// sent, or with flag 0 dropping it) and leaving the loaded tables' secondary
// indexes unbuilt until the index rebuild (123) makes them again, and the nodes of
// a cluster named by a sites file (112). Also the SQL the
// loader sends around a load: the parameter queries over V$XQ_INI, the session
// audit calls, and names qualified by the login schema.
#include <ctype.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "peer_sqlite.h"
#include "peer_sqlite_scan.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace xqpeer {

namespace {

constexpr int32_t kNoTableCode = -2106;  // "Invalid table or view name"
constexpr int32_t kNoSetCode = -9989;  // a row block naming a set id never set up
constexpr uint32_t kFirstTableId = 1000;

struct StmtFree {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// A column the server fills by the column function of the set-up: DEFAULT (its
// declared default) or SYSDATE (the server's date and time, in the FORMAT's text
// when one came).
struct ServerFill {
    bool from_default = false;
    bool sysdate = false;
    std::string format;
};

// One table set-up: the table and its INSERT, prepared at the first block.
struct LoadSet {
    std::string table;
    // How its LOB values travel: 0 as in-row LOB values (head and data), 1 as
    // the plain bytes (LOB files, bound rows); others are not served.
    uint32_t lob_kind = 0;
    std::unique_ptr<sqlite3_stmt, StmtFree> insert;
    // The same INSERT of many_rows rows at once (null when a row has no marker or
    // only one row fits SQLite's count of markers): the rows of a block go in
    // groups, each one statement to run.
    std::unique_ptr<sqlite3_stmt, StmtFree> insert_many;
    uint32_t many_rows = 0;
    std::vector<SqlType> cols;
    // Per table column: what the server fills it with, when the set-up said so.
    std::vector<ServerFill> fills;
};

bool
exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool
exec(sqlite3* db, const std::string& sql)
{
    return exec(db, sql.c_str());
}

// The savepoint that holds the rows of a block until their LOB values arrived.
constexpr const char* kLobHold = "xq_lob_rows";
// The savepoint at the start of what the load wrote since its last commit (after
// a REPLACE's emptying of the table): a refused block takes all of it back, as
// the loader counts none of those rows loaded once a block is refused.
constexpr const char* kBatch = "xq_batch";
// Rows of a block one INSERT takes at most.
constexpr int kRowsPerInsert = 50;

// A text between two marks, each mark inside it doubled: a quoted name ('"') or
// an SQL literal ('\'').
std::string
quoted(const std::string& t, char mark)
{
    std::string q(1, mark);
    for (char c : t) {
        q += c;
        if (c == mark) {
            q += mark;
        }
    }
    return q + mark;
}

std::string
quote_ident(const std::string& n)
{
    return quoted(n, '"');
}

std::string
quote_literal(const std::string& t)
{
    return quoted(t, '\'');
}

std::string
login_schema(const Config& cfg, const Session& s)
{
    return sql_login_schema(cfg, s.user);
}

// The declared columns of table in SQLite, in order; false when it has none.
bool
table_columns(sqlite3* db, const std::string& table, std::vector<std::string>* names,
              std::vector<SqlType>* types, std::vector<bool>* not_null)
{
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\" FROM main.pragma_table_info(?1)", -1,
                           &q, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW) {
        const unsigned char* n = sqlite3_column_text(q, 0);
        const unsigned char* t = sqlite3_column_text(q, 1);
        names->emplace_back(n != nullptr ? reinterpret_cast<const char*>(n) : "");
        types->push_back(sql_type_of_decl(reinterpret_cast<const char*>(t)));
        not_null->push_back(sqlite3_column_int(q, 2) != 0);
    }
    sqlite3_finalize(q);
    return !names->empty();
}

// The table a loader request names: the schema must be the login schema or
// SQLite's own, and the table one of SQLite's. Empty when it is not.
std::string
resolve(sqlite3* db, const Config& cfg, const Session& s, const std::string& schema,
        const std::string& table)
{
    if (!schema.empty() && strcasecmp(schema.c_str(), login_schema(cfg, s).c_str()) != 0 &&
        strcasecmp(schema.c_str(), "main") != 0) {
        return std::string();
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND "
                           "name = ?1 COLLATE NOCASE",
                           -1, &q, nullptr) != SQLITE_OK) {
        return std::string();
    }
    sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::string name;
    if (sqlite3_step(q) == SQLITE_ROW) {
        name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
    return name;
}

uint32_t
table_id(sqlite3* db, const std::string& table)
{
    sqlite3_stmt* q = nullptr;
    uint32_t id = kFirstTableId;
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM main.sqlite_schema WHERE name = ?1", -1, &q,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW) {
            id += static_cast<uint32_t>(sqlite3_column_int64(q, 0));
        }
    }
    sqlite3_finalize(q);
    return id;
}

void
put_name(MsgWriter& w, const std::string& n)
{
    w.u16(static_cast<uint16_t>(n.size()));
    w.bytes(n.data(), n.size());
}

// 53: the table description of a table without partitions or identity.
Reply
table_info(sqlite3* db, const Config& cfg, Session& s, const Request& req)
{
    const std::string table = resolve(db, cfg, s, req.s.at("schema"), req.s.at("table"));
    std::vector<std::string> names;
    std::vector<SqlType> types;
    std::vector<bool> not_null;
    if (table.empty() || !table_columns(db, table, &names, &types, &not_null)) {
        return error_reply(cfg, req.cmd, req.stmt_id, kNoTableCode,
                           "Invalid table or view name [" + req.s.at("table") + "]");
    }
    Reply r = answer_head(cfg, req.cmd, 0, req.stmt_id);
    r.w.h16(20, static_cast<uint16_t>(names.size()));
    r.w.h16(22, 0);
    r.w.h16(24, 0);
    r.w.h8(26, 0);
    r.w.h8(27, 0);
    r.w.h8(28, 0);
    r.w.h16(29, 11);
    for (size_t i = 0; i < names.size(); i++) {
        put_name(r.w, names[i]);
        r.w.u16(static_cast<uint16_t>(i));
        // With LOB parameters on, CLOB and BLOB columns are the loader's LOB columns.
        const uint32_t type =
            cfg.sqlite_lob_params && types[i].lob != 0 ? types[i].lob : types[i].type;
        r.w.u16(static_cast<uint16_t>(type));
        r.w.u8(not_null[i] ? 0 : 1);
        r.w.u16(static_cast<uint16_t>(types[i].len));
        r.w.u16(static_cast<uint16_t>(types[i].scale));
    }
    r.w.u16(0xFFFF);  // no identity column
    r.w.u16(0xFFFF);  // no interval partitions
    put_name(r.w, login_schema(cfg, s));
    put_name(r.w, table);
    r.w.u32(table_id(db, table));
    r.w.u32(0);
    uint8_t stamp[13] = {};
    r.w.bytes(stamp, sizeof(stamp));
    return r;
}

// The export's column information (120): the table's flag (1, a plain table), its
// schema and name, then per column its name and the word, type, length and scale.
Reply
col_info(sqlite3* db, const Config& cfg, Session& s, const Request& req)
{
    const std::string table = resolve(db, cfg, s, req.s.at("schema"), req.s.at("table"));
    std::vector<std::string> names;
    std::vector<SqlType> types;
    std::vector<bool> not_null;
    if (table.empty() || !table_columns(db, table, &names, &types, &not_null)) {
        return error_reply(cfg, req.cmd, req.stmt_id, kNoTableCode,
                           "Invalid table or view name [" + req.s.at("table") + "]");
    }
    Reply r = answer_head(cfg, req.cmd, 0, req.stmt_id);
    r.w.h16(20, static_cast<uint16_t>(names.size()));
    r.w.h8(28, 0);  // no distribution over sites
    r.w.u8(1);
    put_name(r.w, login_schema(cfg, s));
    put_name(r.w, table);
    for (size_t i = 0; i < names.size(); i++) {
        put_name(r.w, names[i]);
        const uint32_t type =
            cfg.sqlite_lob_params && types[i].lob != 0 ? types[i].lob : types[i].type;
        r.w.u16(0);
        r.w.u16(static_cast<uint16_t>(type));
        r.w.u16(static_cast<uint16_t>(types[i].len));
        r.w.u16(static_cast<uint16_t>(types[i].scale));
    }
    return r;
}

// The names at the head of a 124 block: the set id and the schema and table.
bool
nset_names(const std::string& block, uint16_t* set_id, std::string* schema, std::string* table)
{
    const auto* p = reinterpret_cast<const uint8_t*>(block.data());
    const size_t n = block.size();
    if (n < 22) {
        return false;
    }
    *set_id = static_cast<uint16_t>(cpu_read_2bytes(p + 12));
    size_t at = 22;
    std::string* out[2] = {schema, table};
    for (std::string* o : out) {
        if (n - at < 2 || n - at - 2 < cpu_read_2bytes(p + at)) {
            return false;
        }
        const size_t l = cpu_read_2bytes(p + at);
        o->assign(block, at + 2, l);
        at += 2 + l;
    }
    return true;
}

// Where the column-function blob of a 124 block lies: after the three names and
// the index list. *len 0 when the block ends before it.
bool
nset_col_blob(const std::string& block, size_t* at, size_t* len)
{
    const auto* p = reinterpret_cast<const uint8_t*>(block.data());
    const size_t n = block.size();
    size_t pos = 22;
    for (int i = 0; i < 3; i++) {
        if (n - pos < 2 || n - pos - 2 < cpu_read_2bytes(p + pos)) {
            return false;
        }
        pos += 2 + cpu_read_2bytes(p + pos);
    }
    if (n - pos < 4 || (n - pos - 4) / 9 < cpu_read_4bytes(p + pos)) {
        return false;
    }
    pos += 4 + 9 * static_cast<size_t>(cpu_read_4bytes(p + pos));
    *at = pos;
    *len = 0;
    if (pos == n) {
        return true;
    }
    if (n - pos < 6 || cpu_read_4bytes(p + pos) < 6 || cpu_read_4bytes(p + pos) > n - pos) {
        return false;
    }
    *len = cpu_read_4bytes(p + pos);
    return true;
}

// The date-time text this mode keeps for a column of type dtype (14 the date, 15
// the time, 16 both), to the second as SYSDATE is.
std::string
dt_text_of(const xqtime& v, uint32_t dtype)
{
    int32_t y = 0, mo = 0, d = 0;
    xqtime_decode_date(&v, &y, &mo, &d);
    const int32_t h = xqtime_get_hour(&v), mi = xqtime_get_min(&v), sec = xqtime_get_sec(&v);
    char buf[48];
    if (dtype == 14) {
        snprintf(buf, sizeof(buf), "%04d-%02d-%02d", y, mo, d);
    } else if (dtype == 15) {
        snprintf(buf, sizeof(buf), "%02d:%02d:%02d", h, mi, sec);
    } else {
        snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    }
    return buf;
}

// SYSDATE of the server for a column of type dtype: the local date and time to
// the second; with a format, the text TO_CHAR gives of it, which a date-time
// column takes back through the same format. 0, or the date-format code with why.
int32_t
sql_sysdate_text(const std::string& format, uint32_t dtype, std::string* out, std::string* why)
{
    const xqtime now = xqtime_now(nullptr, 0);
    const bool dated = dtype == 14 || dtype == 15 || dtype == 16;
    if (format.empty()) {
        *out = dt_text_of(now, dated ? dtype : 16);
        return 0;
    }
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME);
    char buf[DFM_OUT_MAX];
    int rc = date_to_char(nullptr, &info, 1, 1, &now, format.c_str(), -1, DFM_MODEL_SQL, buf);
    if (rc != 0) {
        *why = "peer: SYSDATE FORMAT '" + format + "' is not a date format";
        return rc < 0 ? rc : kSqlBadDateCode;
    }
    if (!dated) {
        *out = buf;
        return 0;
    }
    xqtime v{};
    rc = char_to_date(nullptr, buf, static_cast<uint32_t>(strlen(buf)), format.c_str(),
                      static_cast<int32_t>(dtype), &v);
    if (rc != 0) {
        *why = "peer: SYSDATE FORMAT '" + format + "' gives '" + buf + "', not a value of type " +
               std::to_string(dtype);
        return rc < 0 ? rc : kSqlBadDateCode;
    }
    *out = dt_text_of(v, dtype);
    return 0;
}

// The server type of a column as SQLite declares it; 0 when there is no such column.
uint32_t
declared_type(sqlite3* db, const std::string& table, const std::string& col)
{
    sqlite3_stmt* q = nullptr;
    uint32_t type = 0;
    if (sqlite3_prepare_v2(db,
                           "SELECT type FROM main.pragma_table_info(?1) WHERE name = ?2 "
                           "COLLATE NOCASE",
                           -1, &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, col.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW) {
            type = sql_type_of_decl(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))).type;
        }
    }
    sqlite3_finalize(q);
    return type;
}

// xq_sysdate([format [, type | table, column]]): SYSDATE in SQL, a value at every
// call (every row), for the direct path's SYSDATE columns (with the column's type)
// and the normal road's SYSDATE (with the column the value goes to).
void
sysdate_fn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string format;
    if (argc >= 1 && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        format = sql_value_text(argv[0]);
    }
    uint32_t dtype = 0;
    if (argc == 2) {
        dtype = static_cast<uint32_t>(sqlite3_value_int(argv[1]));
    } else if (argc >= 3) {
        dtype = declared_type(sqlite3_context_db_handle(ctx), sql_value_text(argv[1]),
                              sql_value_text(argv[2]));
    }
    std::string out, why;
    if (sql_sysdate_text(format, dtype, &out, &why) != 0) {
        sqlite3_result_error(ctx, why.c_str(), -1);
        return;
    }
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

const char*
col_fun_name(uint16_t kind)
{
    switch (kind) {
    case 3:
        return "SYSDATE";
    case 4:
        return "sequence NEXTVAL";
    case 6:
        return "SUBSTR";
    case 7:
        return "SUBSTRB";
    case 8:
        return "function call";
    default:
        return nullptr;
    }
}

// The column functions of a load's set-up (total length, count, then per entry
// the column, the kind and the kind's fields), for a table of the given column
// types: *fills marks the DEFAULT and SYSDATE columns, which this server fills.
// The loader applies the trims (1, 9, 10) and REPLACE (2) to the rows it sends,
// so those need nothing here; the kinds whose values the server makes otherwise
// are refused by name. msg_ver decides whether SYSDATE carries its format; a
// format that makes no text of the date is refused here, before any row.
int32_t
col_functions(const uint8_t* p, size_t len, uint16_t msg_ver, const std::vector<SqlType>& types,
              std::vector<ServerFill>* fills, std::string* why)
{
    const size_t n_cols = types.size();
    fills->assign(n_cols, ServerFill());
    if (len == 0) {
        return 0;
    }
    if (len < 6 || cpu_read_4bytes(p) != len) {
        *why = "column functions do not fit their length";
        return kMalformedCode;
    }
    const uint16_t count = static_cast<uint16_t>(cpu_read_2bytes(p + 4));
    size_t at = 6;
    auto skip = [&](size_t k) {
        if (len - at < k) {
            return false;
        }
        at += k;
        return true;
    };
    auto skip_text = [&]() { return len - at >= 2 && skip(2 + cpu_read_2bytes(p + at)); };
    for (uint16_t i = 0; i < count; i++) {
        if (len - at < 4) {
            *why = "column functions do not fit their length";
            return kMalformedCode;
        }
        const uint16_t col = static_cast<uint16_t>(cpu_read_2bytes(p + at));
        const uint16_t kind = static_cast<uint16_t>(cpu_read_2bytes(p + at + 2));
        at += 4;
        bool ok = true;
        std::string format;
        if (kind == 3 && msg_ver >= 10) {
            ok = skip(1) && len - at >= 2;
            if (ok) {
                const size_t from = at + 2;
                ok = skip_text();
                if (ok) {
                    format.assign(reinterpret_cast<const char*>(p) + from, at - from);
                }
            }
        } else if (kind == 4) {
            ok = skip(1) && skip_text() && skip_text();
        } else if (kind == 6 || kind == 7) {
            ok = skip(12);
        }
        if (!ok || col >= n_cols) {
            *why = !ok ? "column functions do not fit their length"
                       : "column function for column " + std::to_string(col + 1) +
                             " of a table of " + std::to_string(n_cols);
            return kMalformedCode;
        }
        if (kind == 5) {
            (*fills)[col].from_default = true;
        } else if (kind == 3) {
            if (format.find('\0') != std::string::npos) {
                *why = "SYSDATE format of column " + std::to_string(col + 1) + " holds a zero byte";
                return kMalformedCode;
            }
            std::string text;
            const int32_t e = sql_sysdate_text(format, types[col].type, &text, why);
            if (e != 0) {
                *why += " (column " + std::to_string(col + 1) + ")";
                return e;
            }
            (*fills)[col].sysdate = true;
            (*fills)[col].format = std::move(format);
        } else if (kind != 1 && kind != 2 && kind != 9 && kind != 10) {
            const char* name = col_fun_name(kind);
            *why = "peer: column function " +
                   (name != nullptr ? std::string(name) : "of kind " + std::to_string(kind)) +
                   " (column " + std::to_string(col + 1) + ") is not served";
            return kSqlOtherCode;
        }
    }
    if (at != len) {
        *why = "column functions longer than their entries";
        return kMalformedCode;
    }
    return 0;
}

// 125: schema and table of a sub-table of the table set up last.
bool
sub_names(const std::string& block, std::string* schema, std::string* table)
{
    const auto* p = reinterpret_cast<const uint8_t*>(block.data());
    size_t at = 0;
    std::string* out[2] = {schema, table};
    for (std::string* o : out) {
        if (block.size() - at < 2 || block.size() - at - 2 < cpu_read_2bytes(p + at)) {
            return false;
        }
        const size_t l = cpu_read_2bytes(p + at);
        o->assign(block, at + 2, l);
        at += 2 + l;
    }
    return true;
}

// Binds row k of column c of block b to marker idx of st, for a table column
// of type t: the cell's value taken straight from the block (a text or byte run
// bound where it lies, valid until the row's step), in the stored form of its
// type; an error names the cell's parameter param of its row.
int32_t
bind_cell(sqlite3_stmt* st, int idx, int param, const bdta3* b, uint16_t c, uint32_t k,
          const SqlType& t, std::string* why)
{
    const bdta3_col* col = &b->cols[c];
    const uint32_t type = static_cast<uint16_t>(b->types[c]);
    const void* cell = col->data != nullptr && col->data->funs != nullptr
                           ? bdta3_col_get_fld_ptr(col, k)
                           : nullptr;
    auto bound = [&](int rc) {
        if (rc == SQLITE_OK) {
            return 0;
        }
        *why = "bind failed (parameter " + std::to_string(param) + ")";
        return kSqlOtherCode;
    };
    if (cell == nullptr) {
        return bound(sqlite3_bind_null(st, idx));
    }
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7: {
        int32_t x = 0;
        memcpy(&x, cell, 4);
        const int64_t y = type == 7   ? x
                          : type == 6 ? static_cast<int16_t>(x)
                          : type == 5 ? static_cast<int8_t>(x)
                                      : static_cast<uint8_t>(x);
        return bound(sqlite3_bind_int64(st, idx, y));
    }
    case 8: {
        int64_t x = 0;
        memcpy(&x, cell, 8);
        return bound(sqlite3_bind_int64(st, idx, x));
    }
    case 10: {
        float x = 0;
        memcpy(&x, cell, 4);
        return bound(sqlite3_bind_double(st, idx, static_cast<double>(x)));
    }
    case 11: {
        double x = 0;
        memcpy(&x, cell, 8);
        return bound(sqlite3_bind_double(st, idx, x));
    }
    case 14:
    case 15:
    case 16: {
        xqtime x{};
        memcpy(&x, cell, 13);
        uint8_t rec[16];
        const int32_t n = xqtime_write_to_rec4(nullptr, &x, static_cast<int32_t>(type), rec, 0, 0);
        if (n <= 0 || n != xqtime_rec_len(static_cast<int32_t>(type))) {
            *why = "bad date-time cell in row " + std::to_string(k + 1);
            return kSqlBadDateCode;
        }
        int status = 0;
        const xqtime back =
            xqtime_from_rec4(nullptr, rec, static_cast<int32_t>(type), 0, 0, &status);
        char text[kSqlDtTextCap];
        const size_t len = sql_dt_text(back, type, text);
        return bound(sqlite3_bind_text(st, idx, text, static_cast<int>(len), SQLITE_TRANSIENT));
    }
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19: {
        const auto* str = static_cast<const bdta3_colstr*>(cell);
        if (str->len < 0 || str->n_blanks < 0 || (str->len > 0 && str->data == nullptr)) {
            *why = "bad string cell in row " + std::to_string(k + 1);
            return kSqlOtherCode;
        }
        const uint32_t dtype = type == 19 ? 2 : type == 12 ? 18 : type;
        const bool sized = t.type == 1 || t.type == 2 || t.type == 17 || t.type == 18;
        const uint64_t total =
            static_cast<uint64_t>(str->len) + static_cast<uint64_t>(str->n_blanks);
        if (sized && dtype == t.type && t.len != 0 && total > t.len) {
            *why = "String truncated (parameter " + std::to_string(param) + ")";
            return kSqlTooLongCode;
        }
        if (total > 0x7FFFFFFF) {
            return bound(SQLITE_TOOBIG);
        }
        const bool bin = dtype == 17 || dtype == 18;
        if (total == 0) {
            return bound(bin ? sqlite3_bind_zeroblob(st, idx, 0)
                             : sqlite3_bind_text(st, idx, "", 0, SQLITE_STATIC));
        }
        const char* data = reinterpret_cast<const char*>(str->data);
        if (str->n_blanks == 0) {
            // The block outlives the row's step: bound where it lies.
            return bound(bin ? sqlite3_bind_blob(st, idx, data, str->len, SQLITE_STATIC)
                             : sqlite3_bind_text(st, idx, data, str->len, SQLITE_STATIC));
        }
        std::string padded(data, static_cast<size_t>(str->len));
        padded.append(static_cast<size_t>(str->n_blanks), ' ');
        const int n = static_cast<int>(padded.size());
        return bound(bin ? sqlite3_bind_blob(st, idx, padded.data(), n, SQLITE_TRANSIENT)
                         : sqlite3_bind_text(st, idx, padded.data(), n, SQLITE_TRANSIENT));
    }
    case 9: {
        // Decimal columns keep their text: bound as such.
        xdec x{};
        memcpy(&x, cell, sizeof(x) < 30 ? sizeof(x) : 30);
        char text[160];
        uint32_t n = 0;
        if (xdec_to_char2(&x, text, sizeof(text) - 1, &n) != 0) {
            *why = "bad decimal cell in row " + std::to_string(k + 1);
            return kSqlOtherCode;
        }
        if (t.type == 2 && t.len != 0 && n > t.len) {
            *why = "String truncated (parameter " + std::to_string(param) + ")";
            return kSqlTooLongCode;
        }
        return bound(sqlite3_bind_text(st, idx, text, static_cast<int>(n), SQLITE_TRANSIENT));
    }
    default:
        *why = "column type " + std::to_string(type) + " is not served by this peer";
        return kSqlOtherCode;
    }
}

struct BlockOwner {
    xqenv env;
    rt_memobj* m = nullptr;
    bdta3* b = nullptr;
    BlockOwner() { xqenv_init(&env); }
    ~BlockOwner()
    {
        if (b != nullptr) {
            bdta3_free2(&env, m, b);
        }
        if (m != nullptr) {
            rt_memobj_destroy(&env, m);
        }
    }
};

// Inserts the rows of one packed block into the set's table: all of them or none.
// With rowids the rows stay under the savepoint kLobHold, to be taken back when
// the LOB values that follow them are refused, and their row ids are kept in order.
int32_t
insert_block(sqlite3* db, LoadSet& set, const uint8_t* pkg, size_t len, bool discard,
             bool* batch_open, std::string* why, uint32_t* taken,
             std::vector<int64_t>* rowids = nullptr)
{
    *taken = 0;
    if (len < BDTA3_PKG_HEAD_LEN || bdta3_unpack_len(pkg) > len) {
        *why = "row block does not fit its message";
        return kMalformedCode;
    }
    BlockOwner o;
    o.m = rt_memobj_mem2_pool_create_low(&o.env, "peer loader block", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                         1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
    if (o.m == nullptr) {
        *why = "no memory for a row block";
        return kSqlOtherCode;
    }
    int32_t code = 0;
    o.b = bdta3_unpack(&o.env, o.m, pkg, 0, &code, nullptr);
    if (o.b == nullptr) {
        if (code == 0) {
            return 0;  // an empty block
        }
        *why = "row block does not unpack (" + std::to_string(code) + ")";
        return kMalformedCode;
    }
    if (discard) {
        *taken = o.b->n_rows;
        return 0;
    }
    if (set.insert == nullptr) {
        std::vector<std::string> names;
        std::vector<bool> nn;
        set.cols.clear();
        if (!table_columns(db, set.table, &names, &set.cols, &nn)) {
            *why = "table " + set.table + " is gone";
            return kNoTableCode;
        }
        // Columns the set-up gave the function DEFAULT are left out: they take
        // their declared default, NULL when they have none. A SYSDATE column takes
        // the server's date and time of the row's insert.
        std::string list, marks;
        for (size_t i = 0; i < names.size(); i++) {
            const ServerFill* f = i < set.fills.size() ? &set.fills[i] : nullptr;
            if (f != nullptr && f->from_default) {
                continue;
            }
            list += (list.empty() ? "" : ", ") + quote_ident(names[i]);
            marks += marks.empty() ? "" : ", ";
            if (f != nullptr && f->sysdate) {
                marks += "xq_sysdate(" +
                         (f->format.empty() ? std::string("NULL") : quote_literal(f->format)) +
                         ", " + std::to_string(set.cols[i].type) + ")";
            } else {
                marks += "?";
            }
        }
        const std::string head = "INSERT INTO main." + quote_ident(set.table);
        std::string sql =
            head + (list.empty() ? " DEFAULT VALUES" : " (" + list + ") VALUES (" + marks + ")");
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            *why = sqlite3_errmsg(db);
            return sqlite_failure_code(db);
        }
        set.insert.reset(st);
        set.insert_many.reset();
        set.many_rows = 0;
        const int per_row = sqlite3_bind_parameter_count(st);
        if (per_row > 0) {
            const int most = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / per_row;
            const auto rows = static_cast<uint32_t>(std::min(most, kRowsPerInsert));
            if (rows > 1) {
                sql = head + " (" + list + ") VALUES ";
                for (uint32_t r = 0; r < rows; r++) {
                    sql += (r == 0 ? "(" : ", (") + marks + ")";
                }
                // Without it the block goes row by row, as it would anyway.
                if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                    set.insert_many.reset(st);
                    set.many_rows = rows;
                }
            }
        }
    }
    if (o.b->n_cols != set.cols.size()) {
        *why = "row block of " + std::to_string(o.b->n_cols) + " columns for a table of " +
               std::to_string(set.cols.size());
        return kMalformedCode;
    }
    if (sqlite3_get_autocommit(db) != 0) {
        *batch_open = false;
        if (!exec(db, "BEGIN")) {
            *why = sqlite3_errmsg(db);
            return kSqlOtherCode;
        }
    }
    if (!*batch_open) {
        if (!exec(db, "SAVEPOINT " + std::string(kBatch))) {
            *why = sqlite3_errmsg(db);
            return kSqlOtherCode;
        }
        *batch_open = true;
    }
    if ((rowids != nullptr && !exec(db, "SAVEPOINT " + std::string(kLobHold))) ||
        !exec(db, "SAVEPOINT xq_block")) {
        *why = sqlite3_errmsg(db);
        return kSqlOtherCode;
    }
    int32_t e = 0;
    // Binds row k from marker first on; a failing cell is named by its place in
    // the row.
    auto bind_row = [&](sqlite3_stmt* to, uint32_t k, int first) {
        int param = 0;
        for (uint16_t c = 0; c < o.b->n_cols && e == 0; c++) {
            if (c < set.fills.size() && (set.fills[c].from_default || set.fills[c].sysdate)) {
                continue;  // the loader sends NULL there: the server fills the column
            }
            ++param;
            e = bind_cell(to, first + param, param, o.b, c, k, set.cols[c], why);
        }
        return param;
    };
    auto step_failed = [&]() {
        *why = sqlite3_errmsg(db);
        e = sqlite_failure_code(db);
    };
    // Every parameter is bound again for each row, so no row needs its bindings
    // cleared; they are cleared once at the end, as they point into the block.
    // The rows whose ids the LOB values need go one by one.
    uint32_t k = 0;
    sqlite3_stmt* many = rowids == nullptr ? set.insert_many.get() : nullptr;
    for (; many != nullptr && k + set.many_rows <= o.b->n_rows && e == 0; k += set.many_rows) {
        sqlite3_reset(many);
        int first = 0;
        for (uint32_t r = 0; r < set.many_rows && e == 0; r++) {
            first += bind_row(many, k + r, first);
        }
        if (e == 0 && sqlite3_step(many) != SQLITE_DONE) {
            step_failed();
        }
    }
    if (many != nullptr) {
        sqlite3_reset(many);
        sqlite3_clear_bindings(many);
    }
    sqlite3_stmt* st = set.insert.get();
    for (; k < o.b->n_rows && e == 0; k++) {
        sqlite3_reset(st);
        bind_row(st, k, 0);
        if (e == 0 && sqlite3_step(st) != SQLITE_DONE) {
            step_failed();
        } else if (e == 0 && rowids != nullptr) {
            rowids->push_back(sqlite3_last_insert_rowid(db));
        }
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (e != 0) {
        exec(db, "ROLLBACK TO xq_block");
    } else {
        *taken = o.b->n_rows;
    }
    exec(db, "RELEASE xq_block");
    return e;
}

// The rows of the last block of a table with LOB columns, held under kLobHold
// until the LOB piece messages (61) that follow their insert have all arrived.
struct LobWait {
    bool open = false;
    uint16_t set_id = 0;
    std::vector<int64_t> rowids;  // by row within the block
    std::vector<Request> msgs;  // the node's piece messages so far
    size_t bytes = 0;
};

// What one block's LOB messages may hold in all: past it they are refused.
constexpr size_t kLobWaitMax = size_t{512} << 20;
constexpr int32_t kBadLobCode = -9114;  // "Invalid lob data format"
constexpr size_t kLobHead = 47;  // the in-row LOB value's head before its data

bool
has_lobs(sqlite3* db, const LoadSet& set)
{
    std::vector<std::string> names;
    std::vector<SqlType> types = set.cols;
    std::vector<bool> nn;
    if (types.empty()) {
        table_columns(db, set.table, &names, &types, &nn);
    }
    for (const SqlType& t : types) {
        if (t.lob != 0) {
            return true;
        }
    }
    return false;
}

// Ends the wait: keep leaves the rows in the load's transaction, else they go.
void
end_wait(sqlite3* db, LobWait& w, bool keep)
{
    if (w.open) {
        if (!keep) {
            exec(db, "ROLLBACK TO " + std::string(kLobHold));
        }
        exec(db, "RELEASE " + std::string(kLobHold));
    }
    w = LobWait();
}

// The data of one received LOB value: the in-row value's head (kind 1 with a
// 32-bit length, or kind 4 with a 64-bit one) must give the length that follows it.
bool
lob_data(const Bytes& v, const uint8_t** data, size_t* len)
{
    if (v.size() < kLobHead) {
        return false;
    }
    const uint64_t n = v.size() - kLobHead;
    const uint32_t short_len = cpu_read_4bytes(v.data() + 9);
    const bool ok = (v[0] == 1 && short_len == n) ||
                    (v[0] == 4 && short_len == 0xFFFFFFFFu && cpu_read_lint64(v.data() + 39) == n);
    *data = v.data() + kLobHead;
    *len = static_cast<size_t>(n);
    return ok;
}

// The node's last piece message arrived: every value is written into its row.
int32_t
store_lobs(sqlite3* db, const LoadSet& set, const LobWait& w, std::string* why)
{
    const LobPieces got = lob_pieces(w.msgs);
    if (!got.error.empty()) {
        *why = "peer: LOB pieces refused: " + got.error;
        return kMalformedCode;
    }
    std::vector<std::string> names;
    std::vector<SqlType> types;
    std::vector<bool> nn;
    if (!table_columns(db, set.table, &names, &types, &nn) || types.size() != set.cols.size()) {
        *why = "table " + set.table + " is gone";
        return kNoTableCode;
    }
    for (const auto& [key, bytes] : got.values) {
        const auto [set_id, col, row] = key;
        if (set_id != w.set_id || col >= types.size() || types[col].lob == 0 ||
            row >= w.rowids.size()) {
            *why = "peer: a LOB value for no LOB cell (set " + std::to_string(set_id) +
                   ", column " + std::to_string(col) + ", row " + std::to_string(row) + ")";
            return kMalformedCode;
        }
        const uint8_t* data = bytes.data();
        size_t len = bytes.size();
        if (got.special.count(key) != 0) {
            len = 0;
        } else if (set.lob_kind > 1) {
            *why = "peer: LOB values of source kind " + std::to_string(set.lob_kind) +
                   " are not served";
            return kSqlOtherCode;
        } else if ((set.lob_kind == 0 && !lob_data(bytes, &data, &len)) || len > 0x7FFFFFFF) {
            *why = "Invalid lob data format (column " + names[col] + ", row " +
                   std::to_string(row + 1) + ")";
            return kBadLobCode;
        }
        sqlite3_stmt* st = nullptr;
        const std::string sql = "UPDATE main." + quote_ident(set.table) + " SET " +
                                quote_ident(names[col]) + " = ?1 WHERE rowid = ?2";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            *why = sqlite3_errmsg(db);
            return kSqlOtherCode;
        }
        std::unique_ptr<sqlite3_stmt, StmtFree> own(st);
        const int n = static_cast<int>(len);
        const int rc =
            types[col].lob == 19
                ? sqlite3_bind_text(st, 1, len == 0 ? "" : reinterpret_cast<const char*>(data), n,
                                    SQLITE_TRANSIENT)
            : len == 0 ? sqlite3_bind_zeroblob(st, 1, 0)
                       : sqlite3_bind_blob(st, 1, data, n, SQLITE_TRANSIENT);
        if (rc != SQLITE_OK || sqlite3_bind_int64(st, 2, w.rowids[row]) != SQLITE_OK ||
            sqlite3_step(st) != SQLITE_DONE) {
            *why = sqlite3_errmsg(db);
            return kSqlOtherCode;
        }
    }
    return 0;
}

}  // namespace

// The loader state of one session.
struct FldrLoad {
    std::map<uint16_t, LoadSet> sets;
    uint16_t last_set = 0;
    // Tables a load in REPLACE mode described (53): emptied at their set-up.
    std::set<std::string> replace;
    LobWait lobs;
    // kBatch is open in the session's transaction.
    bool batch_open = false;
};

namespace {

// The server refused a row block or its LOB values: what the load wrote since
// its last commit leaves the table. A REPLACE's emptying stays (it came before
// kBatch), so the table holds what the loader reports loaded.
void
refuse_batch(sqlite3* db, FldrLoad& load)
{
    end_wait(db, load.lobs, false);
    if (!load.batch_open || sqlite3_get_autocommit(db) != 0) {
        load.batch_open = false;
        return;
    }
    // The savepoint went with a transaction ended by other means since: what is
    // open now holds only writes made after that.
    if (!exec(db, "ROLLBACK TO " + std::string(kBatch))) {
        exec(db, "ROLLBACK");
        load.batch_open = false;
    }
}

// 112: the nodes of Config::sqlite_sites_file, or none. Site numbers follow the
// file's order; the login site is left to the client (by address and port).
Reply
site_info(const Config& cfg, const Request& req)
{
    std::vector<std::pair<std::string, uint32_t>> nodes;
    uint32_t kind = 0;
    int32_t key = 0;
    if (!cfg.sqlite_sites_file.empty()) {
        std::ifstream in(cfg.sqlite_sites_file);
        std::string host;
        uint32_t port = 0;
        if (in >> kind) {
            if (kind == 2) {
                in >> key;
            }
            while (in >> host >> port) {
                nodes.emplace_back(host, port);
            }
        }
    }
    if (nodes.empty() || (kind != 1 && kind != 2 && kind != 5)) {
        nodes.clear();
    }
    Reply r = answer_head(cfg, 112, 0, req.stmt_id);
    r.w.h16(20, 0xFFFF);
    r.w.u16(static_cast<uint16_t>(nodes.size()));
    if (nodes.empty()) {
        return r;
    }
    for (size_t i = 0; i < nodes.size(); i++) {
        r.w.u16(static_cast<uint16_t>(i));
        put_name(r.w, nodes[i].first);
        r.w.u32(nodes[i].second);
    }
    r.w.u16(static_cast<uint16_t>(kind));
    const bool hashed = kind == 2;
    r.w.u16(hashed ? 1 : 0);
    if (hashed) {
        r.w.u16(static_cast<uint16_t>(key));
    }
    r.w.u32(0);  // no range block
    // Sixteen hash slots dealt round the nodes.
    const uint32_t slots = hashed ? 16 : 0;
    r.w.u32(slots);
    for (uint32_t k = 0; k < slots; k++) {
        r.w.u16(static_cast<uint16_t>(k % nodes.size()));
    }
    return r;
}

// A stable id of an index by its name: the same before its drop and after its
// rebuild, as the loader's list keys entries by it.
uint32_t
index_id(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name) {
        h = (h ^ static_cast<uint8_t>(tolower(static_cast<unsigned char>(c)))) * 16777619u;
    }
    return (h & 0x7FFFFFFFu) | 1u;
}

struct IndexOf {
    std::string name;
    std::string sql;
};

// The secondary indexes of a table that a statement made (not the ones SQLite
// makes for its keys).
std::vector<IndexOf>
secondary_indexes(sqlite3* db, const std::string& table)
{
    std::vector<IndexOf> out;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, sql FROM main.sqlite_schema WHERE type = 'index' AND "
                           "tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL ORDER BY name",
                           -1, &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(q) == SQLITE_ROW) {
            out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                           reinterpret_cast<const char*>(sqlite3_column_text(q, 1))});
        }
    }
    sqlite3_finalize(q);
    return out;
}

void
put_index_entry(MsgWriter& w, uint32_t id, uint32_t table_id, uint8_t state)
{
    w.u32(id);
    w.u32(table_id);
    w.u8(state);
}

// 122: the table's indexes a load touches, state 1 for a whole index and 0 for
// one still waiting for its rebuild.
Reply
index_info(sqlite3* db, const Config& cfg, Session& s, const Request& req, FldrTaken* all)
{
    const std::string name = resolve(db, cfg, s, req.s.at("schema"), req.s.at("table"));
    Reply r = answer_head(cfg, 122, 0, req.stmt_id);
    uint32_t n = 0;
    if (!name.empty()) {
        const uint32_t tid = table_id(db, name);
        for (const IndexOf& ix : secondary_indexes(db, name)) {
            put_index_entry(r.w, index_id(ix.name), tid, 1);
            n++;
        }
        std::lock_guard<std::mutex> g(all->mu);
        for (const auto& [id, u] : all->unbuilt) {
            if (strcasecmp(u.table.c_str(), name.c_str()) == 0) {
                put_index_entry(r.w, id, u.table_id, 0);
                n++;
            }
        }
    }
    r.w.h32(20, n);
    return r;
}

// After a clear that kept the rows: each loaded table's secondary indexes are
// dropped and wait for the rebuild, as a direct load leaves them; the answer's
// entries name them (state 0), then the load's state byte.
void
leave_unbuilt(sqlite3* db, const std::set<std::string>& tables, FldrTaken* all, Reply* r)
{
    uint32_t n = 0;
    for (const std::string& t : tables) {
        const uint32_t tid = table_id(db, t);
        for (const IndexOf& ix : secondary_indexes(db, t)) {
            if (!exec(db, "DROP INDEX main." + quote_ident(ix.name))) {
                continue;
            }
            const uint32_t id = index_id(ix.name);
            {
                std::lock_guard<std::mutex> g(all->mu);
                all->unbuilt[id] = UnbuiltIndex{t, tid, ix.sql};
            }
            put_index_entry(r->w, id, tid, 0);
            n++;
        }
    }
    r->w.u8(1);
    r->w.h32(20, n);
}

// 123: every listed index that waits for its rebuild is made again; one that
// cannot be (a unique index over duplicate rows) stays unbuilt and refuses the
// request with SQLite's reason.
Reply
rebuild_indexes(sqlite3* db, const Config& cfg, const Request& req, FldrTaken* all)
{
    const std::string& blob = req.s.at("index");
    const auto* p = reinterpret_cast<const uint8_t*>(blob.data());
    if (blob.size() < 4 || (blob.size() - 4) / 9 < cpu_read_4bytes(p)) {
        return error_reply(cfg, 123, req.stmt_id, kMalformedCode,
                           "peer: index list shorter than its count");
    }
    const uint32_t n = cpu_read_4bytes(p);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t id = cpu_read_4bytes(p + 4 + 9 * static_cast<size_t>(i));
        UnbuiltIndex u;
        {
            std::lock_guard<std::mutex> g(all->mu);
            auto it = all->unbuilt.find(id);
            if (it == all->unbuilt.end()) {
                continue;
            }
            u = it->second;
        }
        if (!exec(db, u.sql)) {
            return error_reply(cfg, 123, req.stmt_id, kSqlOtherCode, sqlite3_errmsg(db));
        }
        std::lock_guard<std::mutex> g(all->mu);
        all->unbuilt.erase(id);
    }
    return answer_head(cfg, 123, 0, req.stmt_id);
}

}  // namespace

bool
sql_fldr_is_command(uint16_t cmd)
{
    switch (cmd) {
    case 53:
    case 55:
    case 56:
    case 61:
    case 111:
    case 112:
    case 113:
    case 119:
    case 120:
    case 122:
    case 123:
    case 124:
    case 125:
        return true;
    default:
        return false;
    }
}

Reply
sql_fldr_answer(sqlite3* db, const Config& cfg, Session& s, const Request& req,
                FldrTaken* taken_by_all)
{
    if (!req.error.empty()) {
        return error_reply(cfg, req.cmd, req.stmt_id, kMalformedCode,
                           "peer: malformed request: " + req.error);
    }
    if (s.fldr == nullptr) {
        s.fldr = std::make_shared<FldrLoad>();
    }
    FldrLoad& load = *s.fldr;
    if (sqlite3_get_autocommit(db) != 0) {
        load.batch_open = false;  // committed or rolled back since
    }
    switch (req.cmd) {
    case 53:
        // Flag B asks for REPLACE: the old rows go when the table is set up.
        if (req.get("flag_b") == 1) {
            const std::string name = resolve(db, cfg, s, req.s.at("schema"), req.s.at("table"));
            if (!name.empty()) {
                load.replace.insert(name);
            }
        }
        return table_info(db, cfg, s, req);
    case 120:
        return col_info(db, cfg, s, req);
    case 112:
        if (!cfg.fldr_nodes_file.empty()) {
            return sql_fldr_nodes_answer(cfg, req);
        }
        return site_info(cfg, req);
    case 122:
        return index_info(db, cfg, s, req, taken_by_all);
    case 123:
        return rebuild_indexes(db, cfg, req, taken_by_all);
    case 111:
    case 124:
    case 125: {
        std::string schema, table;
        uint16_t set_id = 0;
        uint32_t lob_kind = 0;
        bool ok = true;
        if (req.cmd == 111) {
            schema = req.s.at("schema");
            table = req.s.at("table");
            set_id = static_cast<uint16_t>(req.get("set_id"));
            lob_kind = static_cast<uint32_t>(req.get("blob_from_msg"));
        } else if (req.cmd == 124) {
            ok = nset_names(req.s.at("block"), &set_id, &schema, &table);
            lob_kind = ok ? static_cast<uint8_t>(req.s.at("block")[3]) : 0;
        } else {
            ok = sub_names(req.s.at("block"), &schema, &table);
            set_id = load.last_set;
            lob_kind = load.sets[set_id].lob_kind;
        }
        if (!ok) {
            return error_reply(cfg, req.cmd, req.stmt_id, kMalformedCode,
                               "peer: set-up block does not hold its names");
        }
        const std::string name = resolve(db, cfg, s, schema, table);
        if (name.empty()) {
            return error_reply(cfg, req.cmd, req.stmt_id, kNoTableCode,
                               "Invalid table or view name [" + table + "]");
        }
        // REPLACE empties the table in the load's transaction, once per load: a
        // failed load gives the old rows back.
        if (load.replace.erase(name) != 0 && !cfg.sqlite_fldr_discard) {
            if ((sqlite3_get_autocommit(db) != 0 && !exec(db, "BEGIN")) ||
                !exec(db, "DELETE FROM main." + quote_ident(name))) {
                return error_reply(cfg, req.cmd, req.stmt_id, kSqlOtherCode, sqlite3_errmsg(db));
            }
        }
        // The column functions come with the table's set-up; a sub-table keeps them.
        std::vector<ServerFill> fills;
        if (req.cmd != 125) {
            std::vector<std::string> names;
            std::vector<SqlType> types;
            std::vector<bool> nn;
            table_columns(db, name, &names, &types, &nn);
            static const std::string kNone;
            auto found = req.s.find(req.cmd == 124 ? "block" : "cols");
            const std::string& block = found != req.s.end() ? found->second : kNone;
            size_t at = 0, len = block.size();
            if (req.cmd == 124 && !nset_col_blob(block, &at, &len)) {
                return error_reply(cfg, req.cmd, req.stmt_id, kMalformedCode,
                                   "peer: set-up block does not hold its column functions");
            }
            std::string why;
            const int32_t e = col_functions(
                reinterpret_cast<const uint8_t*>(block.data()) + at, len,
                req.cmd == 124 ? static_cast<uint16_t>(req.get("msg_ver")) : s.msg_ver, types,
                &fills, &why);
            if (e != 0) {
                return error_reply(cfg, req.cmd, req.stmt_id, e, why);
            }
        }
        end_wait(db, load.lobs, true);
        LoadSet& set = load.sets[set_id];
        if (req.cmd != 125) {
            set.fills = std::move(fills);
        }
        set.table = name;
        set.lob_kind = lob_kind;
        set.insert.reset();
        set.cols.clear();
        load.last_set = set_id;
        Reply r = answer_head(cfg, req.cmd, 0, req.stmt_id);
        r.w.h32(20, table_id(db, name));
        return r;
    }
    case 55:
    case 119: {
        const uint16_t id = static_cast<uint16_t>(cpu_read_4bytes(req.msg.data() + 20));
        auto it = load.sets.find(req.cmd == 55 ? id : load.last_set);
        if (it == load.sets.end()) {
            refuse_batch(db, load);
            return error_reply(cfg, req.cmd, req.stmt_id, kNoSetCode,
                               "peer: no table set up under set id " + std::to_string(id));
        }
        std::string why;
        const std::string& data = req.s.at("data");
        // A block whose LOB values never came (the loader sends none for a node
        // without LOB cells) keeps its rows as they are.
        LobWait& w = load.lobs;
        end_wait(db, w, true);
        // A table with LOB columns gets its LOB values after the rows (61).
        std::vector<int64_t> rowids;
        const bool hold = !cfg.sqlite_fldr_discard && has_lobs(db, it->second);
        uint32_t taken = 0;
        int32_t e = insert_block(db, it->second, reinterpret_cast<const uint8_t*>(data.data()),
                                 data.size(), cfg.sqlite_fldr_discard, &load.batch_open, &why,
                                 &taken, hold ? &rowids : nullptr);
        if (hold && e == 0 && !rowids.empty()) {
            w.open = true;
            w.set_id = it->first;
            w.rowids = std::move(rowids);
        } else if (hold) {
            w.open = true;
            end_wait(db, w, e == 0);
        }
        if (e != 0) {
            refuse_batch(db, load);
            return error_reply(cfg, req.cmd, req.stmt_id, e, why);
        }
        // Counted (and kept) before the answer leaves, so a client that has its
        // answer sees it.
        if (cfg.sqlite_fldr_digest && taken > 0) {
            std::lock_guard<std::mutex> g(taken_by_all->mu);
            taken_by_all->blocks.push_back(data);
        }
        taken_by_all->rows.fetch_add(taken);
        return answer_head(cfg, req.cmd, 0, req.stmt_id);
    }
    case 61: {
        // The LOB values of the rows of the last block: all of them reach their
        // rows, or the block's rows leave the table with the refusal.
        LobWait& w = load.lobs;
        if (cfg.sqlite_fldr_discard) {
            return answer_head(cfg, 61, 0, req.stmt_id);
        }
        if (!w.open) {
            refuse_batch(db, load);
            return error_reply(cfg, 61, req.stmt_id, kNoSetCode,
                               "peer: LOB pieces for no rows waiting for them");
        }
        w.bytes += req.msg.size();
        if (w.bytes > kLobWaitMax) {
            refuse_batch(db, load);
            return error_reply(cfg, 61, req.stmt_id, kSqlOtherCode,
                               "peer: the LOB values of one block pass " +
                                   std::to_string(kLobWaitMax >> 20) + " MiB");
        }
        w.msgs.push_back(req);
        // A message too short for its flags ends the node too: the check refuses it.
        if (req.msg.size() >= 64 && cpu_read_4bytes(req.msg.data() + 52) != 1) {
            return answer_head(cfg, 61, 0, req.stmt_id);
        }
        std::string why;
        auto it = load.sets.find(w.set_id);
        const int32_t e = it == load.sets.end() ? kNoSetCode : store_lobs(db, it->second, w, &why);
        if (e != 0) {
            refuse_batch(db, load);
            return error_reply(cfg, 61, req.stmt_id, e, why);
        }
        end_wait(db, w, true);
        return answer_head(cfg, 61, 0, req.stmt_id);
    }
    case 56: {
        // The end of the load on this node: flag 1 keeps what it sent (a load
        // without commits of its own, COMMIT_OPTION 1), flag 0 ends a load that
        // failed and drops what was not committed.
        const bool keep = req.get("cmd") != 0;
        end_wait(db, load.lobs, keep);
        if (sqlite3_get_autocommit(db) == 0) {
            exec(db, keep ? "COMMIT" : "ROLLBACK");
        }
        std::set<std::string> tables;
        for (const auto& [id, set] : load.sets) {
            if (!set.table.empty()) {
                tables.insert(set.table);
            }
        }
        load.sets.clear();
        load.replace.clear();
        load.batch_open = false;
        Reply r = answer_head(cfg, 56, 0, req.stmt_id);
        if (keep && !cfg.sqlite_fldr_discard && sqlite3_get_autocommit(db) != 0) {
            leave_unbuilt(db, tables, taken_by_all, &r);
        } else {
            r.w.h32(20, 0);
        }
        return r;
    }
    default:  // 113
        return answer_head(cfg, req.cmd, 0, req.stmt_id);
    }
}

namespace {

// Row k of column c as the digest's text; false for a NULL cell.
bool
cell_text(const bdta3* b, uint16_t c, uint32_t k, std::string* out)
{
    const bdta3_col* col = &b->cols[c];
    const uint32_t type = static_cast<uint16_t>(b->types[c]);
    const void* cell = col->data != nullptr && col->data->funs != nullptr
                           ? bdta3_col_get_fld_ptr(col, k)
                           : nullptr;
    if (cell == nullptr) {
        return false;
    }
    char t[160];
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7: {
        int32_t x = 0;
        memcpy(&x, cell, 4);
        snprintf(t, sizeof(t), "%d", x);
        break;
    }
    case 8: {
        int64_t x = 0;
        memcpy(&x, cell, 8);
        snprintf(t, sizeof(t), "%lld", static_cast<long long>(x));
        break;
    }
    case 10: {
        float x = 0;
        memcpy(&x, cell, 4);
        snprintf(t, sizeof(t), "%.9g", static_cast<double>(x));
        break;
    }
    case 11: {
        double x = 0;
        memcpy(&x, cell, 8);
        snprintf(t, sizeof(t), "%.17g", x);
        break;
    }
    case 9: {
        xdec x{};
        memcpy(&x, cell, sizeof(x) < 30 ? sizeof(x) : 30);
        uint32_t n = 0;
        if (xdec_to_char2(&x, t, sizeof(t) - 1, &n) != 0) {
            n = 0;
        }
        *out = fldr_number_text(std::string(t, n));
        return true;
    }
    case 14:
    case 15:
    case 16: {
        const auto* p = static_cast<const uint8_t*>(cell);
        const int32_t year = static_cast<int16_t>(p[0] | p[1] << 8);
        const uint32_t nanos = p[7] | p[8] << 8 | p[9] << 16 | static_cast<uint32_t>(p[12]) << 24;
        snprintf(t, sizeof(t), "%04d-%02u-%02u %02u:%02u:%02u.%06u", year, p[2], p[3], p[4], p[5],
                 p[6], nanos / 1000);
        break;
    }
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19: {
        const auto* v = static_cast<const bdta3_colstr*>(cell);
        out->clear();
        if (v->len > 0 && v->data != nullptr) {
            out->assign(v->data, static_cast<size_t>(v->len));
        }
        out->append(static_cast<size_t>(v->n_blanks > 0 ? v->n_blanks : 0), ' ');
        return true;
    }
    default:
        snprintf(t, sizeof(t), "(type %u)", type);
        break;
    }
    *out = t;
    return true;
}

uint64_t
mix64(uint64_t v)
{
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

}  // namespace

uint64_t
fldr_row_digest(const std::vector<const std::string*>& cells)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const std::string* c : cells) {
        // The length (or the NULL mark) first: cells cannot trade bytes.
        h = mix64(h ^ (c == nullptr ? ~0ull : c->size()));
        for (size_t i = 0; c != nullptr && i < c->size(); i++) {
            h = (h ^ static_cast<unsigned char>((*c)[i])) * 0x100000001B3ull;
        }
    }
    return mix64(h);
}

std::string
fldr_number_text(const std::string& text)
{
    size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t point = text.find('.');
    const size_t end_int = point == std::string::npos ? text.size() : point;
    if (i == text.size() || (end_int == i && point + 1 == text.size())) {
        return text;
    }
    for (size_t k = i; k < text.size(); k++) {
        if (k != point && (text[k] < '0' || text[k] > '9')) {
            return text;
        }
    }
    std::string whole = text.substr(i, end_int - i);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    std::string frac = point == std::string::npos ? "" : text.substr(point + 1);
    frac.erase(frac.find_last_not_of('0') + 1);
    std::string out = text[0] == '-' ? "-" : "";
    out += whole.empty() ? "0" : whole;
    if (!frac.empty()) {
        out += "." + frac;
    }
    return out;
}

uint64_t
sql_fldr_blocks_digest(const std::vector<std::string>& blocks)
{
    uint64_t sum = 0;
    for (const std::string& data : blocks) {
        BlockOwner o;
        o.m =
            rt_memobj_mem2_pool_create_low(&o.env, "peer digest block", RT_MEMOBJ_NO_PARENT,
                                           1 << 16, 1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        int32_t code = 0;
        o.b = o.m != nullptr
                  ? bdta3_unpack(&o.env, o.m, reinterpret_cast<const uint8_t*>(data.data()), 0,
                                 &code, nullptr)
                  : nullptr;
        if (o.b == nullptr) {
            sum += mix64(static_cast<uint64_t>(code));  // a block that no longer unpacks
            continue;
        }
        std::vector<std::string> texts(o.b->n_cols);
        std::vector<const std::string*> cells(o.b->n_cols);
        for (uint32_t k = 0; k < o.b->n_rows; k++) {
            for (uint16_t c = 0; c < o.b->n_cols; c++) {
                cells[c] = cell_text(o.b, c, k, &texts[c]) ? &texts[c] : nullptr;
            }
            sum += fldr_row_digest(cells);
        }
    }
    return sum;
}

namespace {

// The loader's REPLACE on the normal road: TRUNCATE TABLE [schema.]table, SQLite
// having no TRUNCATE, as a DELETE of every row. The names are taken as names and
// written again quoted, so nothing of the text but the two names reaches SQLite;
// any other text is left to SQLite to refuse.
bool
truncate_as_delete(const std::string& sql, std::string* out)
{
    Scan sc(sql);
    std::string a, b;
    if (!sc.word("TRUNCATE") || !sc.word("TABLE") || !sc.ident(&a) ||
        (sc.punct('.') && !sc.ident(&b)) || !sc.at_end()) {
        return false;
    }
    *out = "DELETE FROM " + (b.empty() ? quote_ident(a) : quote_ident(a) + "." + quote_ident(b));
    return true;
}

// INSERT INTO name(columns) VALUES(values) with a value DEFAULT, which SQLite
// does not take in VALUES: the column is left out of the statement, so it takes
// its declared default. Markers keep their order; the other values stand as sent.
bool
insert_without_defaults(const std::string& sql, std::string* out)
{
    Scan sc(sql);
    std::string n;
    if (!sc.word("INSERT") || !sc.word("INTO") || !sc.ident(&n) ||
        (sc.punct('.') && !sc.ident(&n))) {
        return false;
    }
    const size_t head = sc.pos();
    std::vector<std::string> cols, vals;
    if (!sc.list(&cols) || !sc.word("VALUES") || !sc.list(&vals) || !sc.at_end() ||
        cols.size() != vals.size()) {
        return false;
    }
    std::string c, v;
    bool dropped = false;
    for (size_t k = 0; k < cols.size(); k++) {
        if (strcasecmp(vals[k].c_str(), "DEFAULT") == 0) {
            dropped = true;
            continue;
        }
        c += (c.empty() ? "" : ", ") + cols[k];
        v += (v.empty() ? "" : ", ") + vals[k];
    }
    if (!dropped) {
        return false;
    }
    *out =
        sql.substr(0, head) + (c.empty() ? " DEFAULT VALUES" : " (" + c + ") VALUES (" + v + ")");
    return true;
}

// The length of the quoted run ('...' or "...", doubled quotes inside) at i.
size_t
quoted_len(const std::string& sql, size_t i)
{
    const char q = sql[i];
    size_t e = i + 1;
    while (e < sql.size()) {
        if (sql[e] == q) {
            if (e + 1 < sql.size() && sql[e + 1] == q) {
                e += 2;
                continue;
            }
            return e + 1 - i;
        }
        e++;
    }
    return sql.size() - i;
}

// A name as written (plain, or double-quoted with doubled quotes) as the name.
std::string
unquoted(const std::string& n)
{
    if (n.size() < 2 || n.front() != '"' || n.back() != '"') {
        return n;
    }
    std::string out;
    for (size_t i = 1; i + 1 < n.size(); i++) {
        out += n[i];
        if (n[i] == '"' && i + 2 < n.size() && n[i + 1] == '"') {
            i++;
        }
    }
    return out;
}

// The loader's normal road writes a SYSDATE column as SYSDATE or as
// TO_CHAR(SYSDATE, 'format'), which SQLite would take for a column: both become
// xq_sysdate calls; a value of INSERT INTO t(columns) VALUES(values) names its
// column, so that a date column takes a FORMAT's text back as a date, as the
// direct path's does. Only the bare word outside literals and quoted names
// changes; a format is taken as the literal it is, so nothing else of the text
// moves.
std::string sysdate_as_function(const std::string& sql, const std::string& table = std::string(),
                                const std::string& column = std::string());

std::string
sysdate_in_insert(const std::string& sql)
{
    Scan sc(sql);
    std::string n;
    if (!sc.word("INSERT") || !sc.word("INTO") || !sc.ident(&n) ||
        (sc.punct('.') && !sc.ident(&n))) {
        return sysdate_as_function(sql);
    }
    const size_t head = sc.pos();
    std::vector<std::string> cols, vals;
    if (!sc.list(&cols) || !sc.word("VALUES") || !sc.list(&vals) || !sc.at_end() ||
        cols.size() != vals.size()) {
        return sysdate_as_function(sql);
    }
    std::string c, v;
    bool changed = false;
    for (size_t k = 0; k < cols.size(); k++) {
        const std::string value = sysdate_as_function(vals[k], n, unquoted(cols[k]));
        changed = changed || value != vals[k];
        c += (k == 0 ? "" : ", ") + cols[k];
        v += (k == 0 ? "" : ", ") + value;
    }
    return changed ? sql.substr(0, head) + " (" + c + ") VALUES (" + v + ")" : sql;
}

std::string
sysdate_as_function(const std::string& sql, const std::string& table, const std::string& column)
{
    const std::string target =
        table.empty() ? std::string() : ", " + quote_literal(table) + ", " + quote_literal(column);
    auto word_at = [&](size_t i) {
        size_t e = i;
        while (e < sql.size() && (isalnum(static_cast<unsigned char>(sql[e])) || sql[e] == '_' ||
                                  sql[e] == '$' || sql[e] == '#')) {
            e++;
        }
        return e;
    };
    auto blank = [&](size_t i) {
        while (i < sql.size() && isspace(static_cast<unsigned char>(sql[i]))) {
            i++;
        }
        return i;
    };
    std::string out;
    size_t i = 0;
    while (i < sql.size()) {
        const char ch = sql[i];
        if (ch == '\'' || ch == '"') {
            const size_t n = quoted_len(sql, i);
            out.append(sql, i, n);
            i += n;
            continue;
        }
        if (!isalpha(static_cast<unsigned char>(ch)) && ch != '_') {
            out += ch;
            i++;
            continue;
        }
        const size_t e = word_at(i);
        const std::string word = sql.substr(i, e - i);
        const bool after_dot = !out.empty() && out.back() == '.';
        if (!after_dot && strcasecmp(word.c_str(), "TO_CHAR") == 0) {
            // TO_CHAR ( SYSDATE , 'format' )
            size_t p = blank(e);
            size_t w = p < sql.size() && sql[p] == '(' ? blank(p + 1) : sql.size();
            const size_t we = w < sql.size() ? word_at(w) : w;
            if (we > w && strcasecmp(sql.substr(w, we - w).c_str(), "SYSDATE") == 0) {
                p = blank(we);
                if (p < sql.size() && sql[p] == ',') {
                    const size_t lit = blank(p + 1);
                    if (lit < sql.size() && sql[lit] == '\'') {
                        const size_t n = quoted_len(sql, lit);
                        const size_t close = blank(lit + n);
                        if (close < sql.size() && sql[close] == ')' && n >= 2 &&
                            sql[lit + n - 1] == '\'') {
                            out += "xq_sysdate(" + sql.substr(lit, n) + target + ")";
                            i = close + 1;
                            continue;
                        }
                    }
                }
            }
        }
        if (!after_dot && strcasecmp(word.c_str(), "SYSDATE") == 0) {
            const size_t p = blank(e);
            if (p >= sql.size() || (sql[p] != '(' && sql[p] != '.')) {
                out += target.empty() ? "xq_sysdate()" : "xq_sysdate(NULL" + target + ")";
                i = e;
                continue;
            }
        }
        out += word;
        i = e;
    }
    return out;
}

}  // namespace

std::string
sql_fldr_rewrite(const std::string& text, const std::string& schema)
{
    std::string sql;
    if (!truncate_as_delete(text, &sql) && !insert_without_defaults(text, &sql)) {
        sql = text;
    }
    if (Scan(sql).word("INSERT") && strcasestr(sql.c_str(), "SYSDATE") != nullptr) {
        sql = sysdate_in_insert(sql);
    }
    // The session audit of a load run: nothing to record here.
    static const char kAudit[] = "SP_SET_SESS_AUD_INFO(";
    size_t b = sql.find_first_not_of(" \t\r\n");
    if (b != std::string::npos && strncasecmp(sql.c_str() + b, kAudit, sizeof(kAudit) - 1) == 0) {
        return "PRAGMA xq_session_audit";
    }
    // A normal load switches identity insert on: SQLite takes given keys anyway.
    static const char kIdentity[] = "SET IDENTITY_INSERT ";
    if (b != std::string::npos &&
        strncasecmp(sql.c_str() + b, kIdentity, sizeof(kIdentity) - 1) == 0) {
        return "PRAGMA xq_identity_insert";
    }
    if (schema.empty()) {
        return sql;
    }
    // SCHEMA. and "SCHEMA". outside literals name SQLite's main database.
    std::string out;
    size_t i = 0;
    while (i < sql.size()) {
        const char ch = sql[i];
        if (ch == '\'') {
            size_t e = i + 1;
            while (e < sql.size()) {
                if (sql[e] == '\'' && (e + 1 >= sql.size() || sql[e + 1] != '\'')) {
                    break;
                }
                e += sql[e] == '\'' ? 2 : 1;
            }
            e = e < sql.size() ? e + 1 : sql.size();
            out.append(sql, i, e - i);
            i = e;
            continue;
        }
        size_t e = i;
        std::string word;
        if (ch == '"') {
            e = i + 1;
            while (e < sql.size()) {
                if (sql[e] == '"' && (e + 1 >= sql.size() || sql[e + 1] != '"')) {
                    break;
                }
                word += sql[e];
                e += sql[e] == '"' ? 2 : 1;
            }
            e = e < sql.size() ? e + 1 : sql.size();
        } else if (isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            while (e < sql.size() && (isalnum(static_cast<unsigned char>(sql[e])) ||
                                      sql[e] == '_' || sql[e] == '$' || sql[e] == '#')) {
                e++;
            }
            word = sql.substr(i, e - i);
        } else {
            out += ch;
            i++;
            continue;
        }
        const bool after_dot = !out.empty() && out.back() == '.';
        if (!after_dot && e < sql.size() && sql[e] == '.' &&
            strcasecmp(word.c_str(), schema.c_str()) == 0) {
            out += "main";
        } else {
            out.append(sql, i, e - i);
        }
        i = e;
    }
    return out;
}

bool
sql_fldr_conn_init(sqlite3* db, uint32_t svr_encoding)
{
    // The server parameters the loader and the login read, per connection, in a
    // database of their own: a V$XQ_INI a test makes in main is found first.
    char sql[640];
    snprintf(sql, sizeof(sql),
             "ATTACH DATABASE ':memory:' AS xq_ini;"
             "CREATE TABLE xq_ini.\"V$XQ_INI\" (PARA_NAME VARCHAR(128), PARA_VALUE INT);"
             "INSERT INTO xq_ini.\"V$XQ_INI\" VALUES ('COMPATIBLE_MODE', 0), "
             "('GLOBAL_STR_CASE_SENSITIVE', 1), ('GLOBAL_CHARSET', %u), ('USE_NEW_HASH', 1), "
             "('MPP_INI', 0), ('MAX_EP_SITES', 1024), ('DPC_MODE', 0)",
             svr_encoding);
    return exec(db, sql) &&
           sqlite3_create_function_v2(db, "xq_sysdate", -1, SQLITE_UTF8, nullptr, sysdate_fn,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace xqpeer
