// The SQLite mode of the protocol peer: PREPARE describes a statement from
// SQLite's own description, EXECUTE binds the received parameter rows and runs
// it, queries answer in the server's stored forms as row records or packed blocks,
// as the client asked, FETCH continues the result in the same form, COMMIT and
// ROLLBACK end SQLite's transaction.
//
// One database file serves every connection of the peer; each session has its own
// SQLite connection and transaction, served by the session's own thread, so a
// write that meets another session's open write transaction waits for its end.
// A query's rows are read whole when it runs and handed out by FETCH from there,
// so no SQLite statement stays open across requests. Another session of the same
// user may cancel what a session runs (SP_CANCEL_SESSION_OPERATION).
#include <ctype.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "peer_sqlite.h"
#include "vexa/vexa_msg_int.h"
#include "xq/cpu.h"

namespace xqpeer {

namespace {

constexpr uint64_t kProbePos = 0x7FFFFFFFFFFFFFFFull;
constexpr int32_t kEndOfResult = -7036;
constexpr size_t kFirstAnswerBytes = 16 * 1024;  // rows carried by the EXECUTE answer itself
constexpr size_t kMaxAnswerBytes = 4 * 1024 * 1024;  // a FETCH without its own bound
constexpr size_t kMaxResultBytes = size_t{1} << 30;  // one result kept for FETCH
// A write waits for another session's open transaction as a server's lock wait
// does: long enough for a load on another table to end, bounded so that a
// transaction left open gives an error rather than a hang.
constexpr int kBusyWaitMs = 60000;

// An answer whose rows were not all stored carries one record per refused row:
// its row in the request, its code and its text (1 to 512 bytes).
constexpr int32_t kRowRefusalsCode = 121;
constexpr size_t kRowRefusalTextMax = 512;

struct RowRefusal {
    uint32_t row;
    int32_t code;
    std::string text;
};

void
write_row_refusals(MsgWriter& w, const std::vector<RowRefusal>& refused)
{
    w.u32(static_cast<uint32_t>(refused.size()));
    w.u32(static_cast<uint32_t>(refused.size()));
    for (const RowRefusal& f : refused) {
        std::string t = f.text.empty() ? "row refused" : f.text;
        if (t.size() > kRowRefusalTextMax) {
            // Cut before a character's continuation bytes, not inside the character.
            size_t n = kRowRefusalTextMax;
            while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) {
                n--;
            }
            t.resize(n);
        }
        w.u32(f.row);
        w.u32(static_cast<uint32_t>(f.code));
        w.text16(t);
    }
}

struct StmtDeleter {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct SqlStmt {
    StmtPtr st;
    uint16_t ret_type = 129;
    std::vector<SqlType> params;
    std::vector<uint32_t> limits;  // per parameter: a described column's length, or 0
    std::vector<SqlType> cols;
    std::vector<std::string> names;
    // Per result column, where its values come from in the schema: table, schema,
    // base column, nullability and the auto-unique flag of an INTEGER PRIMARY KEY.
    struct Origin {
        std::string table;
        std::string schema;
        std::string base;
        uint32_t nullable = 1;
        bool auto_unique = false;
    };
    std::vector<Origin> origins;
    // The form the client asked its rows in (kFormRecords, kFormBlocks or
    // kFormWhole): PREPARE
    // says it; EXECUTE and FETCH keep it.
    uint8_t form = kFormRecords;
    // Rows per package the PREPARE asked for (0: no limit); EXECUTE and FETCH
    // answers cut their rows there.
    uint32_t block_rows = 0;
    // The open result: row records back to back, offs[i] the start of row i. Blocks
    // are packed from them when an answer goes out.
    bool open = false;
    Bytes rows;
    std::vector<size_t> offs;
    // Positioned work. rid: column 0 of st is the SQLite rowid of a one-table
    // query, carried as each row's row id and kept per row in rids. cur_name: the
    // statement ended in "WHERE CURRENT OF cur_name", run as pos_head followed by
    // "WHERE rowid = r". Parameters and result columns of the ROWID type (28)
    // carry 12-byte row ids: the table id and the row number.
    bool rid = false;
    std::vector<int64_t> rids;
    // Rows of the open result handed out so far: a positioned statement that
    // carries no cursor position of its own means the last of them, the row a
    // server's cursor stands on.
    size_t sent = 0;
    std::string cur_name;
    std::string pos_head;
    TableUse tables;
};

// A session's SQLite connection and its statements, used by the session's thread
// only, but for the cancel state, which another session's cancel reads and sets.
struct SqlConn {
    sqlite3* db = nullptr;
    TableClock* clock = nullptr;  // the database's
    bool ini = false;  // V$XQ_INI filled
    std::string schema;  // sql_login_schema of the session
    std::string user;  // the session's login, whose sessions it may cancel
    std::map<uint32_t, SqlStmt> stmts;  // by statement id
    // running is set while the session's thread answers a request on db; a cancel
    // that finds it set raises cancel and interrupts db. The progress handler and
    // the lock wait read cancel too, so a cancel that comes between two steps, or
    // while the statement waits for another session's lock, still ends it.
    std::mutex run_mu;
    bool running = false;
    std::atomic<bool> cancel{false};
    uint64_t busy_since = 0;  // when the current lock wait began
    // The time limit of the statement the session's thread runs: the now_ms() at
    // which it ends (0: none), its length for the answer's text, and whether it
    // ended a step. Only the session's own thread reads and writes them.
    uint64_t deadline = 0;
    uint32_t limit_s = 0;
    bool timed_out = false;
    bool read_only = false;  // SP_SET_SESSION_READONLY(1): changes are refused
    ~SqlConn()
    {
        stmts.clear();
        sqlite3_close(db);
    }
};

}  // namespace

// One database file; every session has its own SQLite connection to it, with its own
// transaction, so sessions are isolated as on a server (WAL: a reader sees the last
// committed state while another session writes). Without a path the file is a
// temporary one of this peer, removed when it closes.
struct SqliteDb {
    std::string path;
    bool temporary = false;
    sqlite3* first = nullptr;  // keeps the file in WAL mode while the peer runs
    // By connection number; mu guards the map, not the records it holds.
    std::map<uint32_t, std::unique_ptr<SqlConn>> conns;
    std::mutex mu;
    TableClock clock;
    FldrTaken fldr;  // see sqlite_fldr_rows, sqlite_fldr_digest
};

namespace {

// The cancel flag of the connection this thread answers on: a session's requests
// are answered by its own thread.
thread_local const std::atomic<bool>* t_cancel = nullptr;
// The connection this thread answers on, for the time limit of what it runs.
thread_local const SqlConn* t_conn = nullptr;

bool
starts_with(const char* m, const char* head)
{
    return strncmp(m, head, strlen(head)) == 0;
}

int32_t
code_of(sqlite3* db)
{
    int ext = sqlite3_extended_errcode(db);
    const bool ended = (ext & 0xFF) == SQLITE_INTERRUPT || (ext & 0xFF) == SQLITE_BUSY;
    if (ended && t_conn != nullptr && t_conn->timed_out) {
        return kSqlTimeLimitCode;
    }
    // An interrupted statement, or a lock wait given up, for a cancel.
    if ((ext & 0xFF) == SQLITE_INTERRUPT ||
        ((ext & 0xFF) == SQLITE_BUSY && t_cancel != nullptr && t_cancel->load())) {
        return kSqlCancelledCode;
    }
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        return kSqlUniqueCode;
    }
    if (ext == SQLITE_CONSTRAINT_NOTNULL) {
        return kSqlNotNullCode;
    }
    if (ext == SQLITE_CONSTRAINT_CHECK) {
        return kSqlCheckCode;
    }
    const char* m = sqlite3_errmsg(db);
    if ((ext & 0xFF) == SQLITE_ERROR) {
        if (strstr(m, "syntax error") != nullptr || strstr(m, "incomplete input") != nullptr) {
            return kSqlSyntaxCode;
        }
        // The server functions' own refusals.
        if (starts_with(m, "Invalid datetime value")) {
            return kSqlBadDateCode;
        }
        if (starts_with(m, "Data overflow")) {
            return kSqlOverflowCode;
        }
        if (starts_with(m, "no such table:")) {
            return kSqlNoTableCode;
        }
        if (starts_with(m, "no such column:") || strstr(m, " has no column named ") != nullptr) {
            return kSqlNoColumnCode;
        }
    }
    return kSqlOtherCode;
}

// The text of the failure code_of names.
std::string
text_of(sqlite3* db)
{
    const int32_t code = code_of(db);
    if (code == kSqlTimeLimitCode) {
        return "Statement ended at its time limit of " + std::to_string(t_conn->limit_s) + " s";
    }
    if (code == kSqlCancelledCode) {
        return "Statement cancelled by SP_CANCEL_SESSION_OPERATION";
    }
    return sqlite3_errmsg(db);
}

constexpr uint32_t kRowidTable = 1;  // table id of the row ids this peer hands out

// "... WHERE CURRENT OF name": the text before the condition and the name.
bool
split_current_of(const std::string& sql, std::string* head, std::string* name)
{
    static const char kWord[] = " WHERE CURRENT OF ";
    const size_t n = sizeof(kWord) - 1;
    for (size_t i = 0; i + n <= sql.size(); i++) {
        if (strncasecmp(sql.c_str() + i, kWord, n) == 0) {
            size_t b = i + n;
            size_t e = b;
            while (e < sql.size() && (isalnum(static_cast<unsigned char>(sql[e])) ||
                                      sql[e] == '_' || sql[e] == '$' || sql[e] == '#')) {
                e++;
            }
            if (e == b || sql.find_first_not_of(" \t\r\n;", e) != std::string::npos) {
                return false;
            }
            *head = sql.substr(0, i);
            *name = sql.substr(b, e - b);
            return true;
        }
    }
    return false;
}

Reply
sqlite_error(const Config& cfg, uint16_t cmd, uint32_t id, sqlite3* db)
{
    return error_reply(cfg, cmd, id, code_of(db), text_of(db));
}

bool
run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

uint16_t
ret_type_of(sqlite3_stmt* st)
{
    if (sqlite3_column_count(st) > 0) {
        return 160;
    }
    const char* p = sqlite3_sql(st);
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '(') {
        p++;
    }
    struct Kind {
        const char* word;
        uint16_t ret;
    };
    static const Kind kKinds[] = {{"INSERT", 157},  {"REPLACE", 157}, {"UPDATE", 159},
                                  {"DELETE", 158},  {"COMMIT", 147},  {"END", 147},
                                  {"ROLLBACK", 148}};
    for (const Kind& k : kKinds) {
        size_t n = strlen(k.word);
        if (strncasecmp(p, k.word, n) == 0 && !isalnum(static_cast<unsigned char>(p[n]))) {
            return k.ret;
        }
    }
    return 129;  // definitions and everything else without a result
}

// A name as a description carries it: at most kMaxNameBytes bytes, cut before
// a UTF-8 sequence that would not fit whole. SQLite names an expression column by
// its text, of any length.
constexpr size_t kMaxNameBytes = 128;

std::string
desc_name(const std::string& name)
{
    if (name.size() <= kMaxNameBytes) {
        return name;
    }
    size_t n = kMaxNameBytes;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        n--;
    }
    return name.substr(0, n);
}

Column
column_of(const SqlType& t, const std::string& name, uint16_t dir)
{
    Column c;
    c.name = name;
    c.type = t.type;
    c.len = t.len;
    c.scale = t.scale;
    c.type_name = t.name;
    c.dir = dir;
    c.type_desc = t.type_desc;
    return c;
}

// Result column i of st with its origin in the schema.
Column
result_column(const SqlStmt& st, size_t i)
{
    Column c = column_of(st.cols[i], st.names[i], 1);
    if (i < st.origins.size()) {
        const SqlStmt::Origin& o = st.origins[i];
        c.table = desc_name(o.table);
        c.schema = o.table.empty() ? std::string() : desc_name(o.schema);
        c.base = desc_name(o.base);
        c.nullable = o.nullable;
        c.flags = static_cast<uint16_t>(c.flags | (o.auto_unique ? MSG_DESC_AUTO_UNIQUE : 0));
    }
    return c;
}

// Where column i of raw comes from: its table and column as SQLite knows them, the
// column's NOT NULL from pragma_table_info, and a rowid alias as auto-unique.
SqlStmt::Origin
origin_of(sqlite3* db, const std::string& schema, sqlite3_stmt* raw, int i)
{
    SqlStmt::Origin o;
    const char* tab = sqlite3_column_table_name(raw, i);
    const char* col = sqlite3_column_origin_name(raw, i);
    const char* dbn = sqlite3_column_database_name(raw, i);
    if (tab == nullptr || col == nullptr) {
        return o;
    }
    o.table = tab;
    o.base = col;
    o.schema = dbn != nullptr ? dbn : "";
    const std::string db_name = o.schema;
    if (o.schema == "main") {
        o.schema = schema;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT \"notnull\", pk, type FROM pragma_table_info(?1, ?2) "
                           "WHERE name = ?3 COLLATE NOCASE",
                           -1, &q, nullptr) != SQLITE_OK) {
        return o;
    }
    sqlite3_bind_text(q, 1, tab, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 2, db_name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 3, col, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(q) == SQLITE_ROW) {
        const unsigned char* ty = sqlite3_column_text(q, 2);
        bool rowid = sqlite3_column_int(q, 1) == 1 && ty != nullptr &&
                     strcasecmp(reinterpret_cast<const char*>(ty), "INTEGER") == 0;
        o.auto_unique = rowid;
        o.nullable = sqlite3_column_int(q, 0) != 0 || rowid ? 0 : 1;
    }
    sqlite3_finalize(q);
    return o;
}

// The types of the result columns SQLite declares none for (expressions,
// aggregates, the catalogue's computed numbers): those of the first non-NULL value
// in the first kTypeProbeRows rows the query gives with its parameters unset, an
// integer as BIGINT and a real as DOUBLE, as a server types its expressions before
// it runs them. A column NULL there, or a query without rows, stays VARCHAR.
constexpr int kTypeProbeRows = 64;

void
expression_types(sqlite3_stmt* raw, SqlStmt* st)
{
    const int nc = sqlite3_column_count(raw);
    std::vector<bool> open(static_cast<size_t>(nc));
    int left = 0;
    for (int i = 0; i < nc; i++) {
        open[static_cast<size_t>(i)] = sqlite3_column_decltype(raw, i) == nullptr;
        left += open[static_cast<size_t>(i)] ? 1 : 0;
    }
    for (int row = 0; left > 0 && row < kTypeProbeRows && sqlite3_step(raw) == SQLITE_ROW; row++) {
        for (int i = 0; i < nc; i++) {
            const int kind = sqlite3_column_type(raw, i);
            if (!open[static_cast<size_t>(i)] || kind == SQLITE_NULL) {
                continue;
            }
            open[static_cast<size_t>(i)] = false;
            left--;
            SqlType& t = st->cols[static_cast<size_t>(i)];
            // The server functions' date-time and decimal values say their type.
            const unsigned sub = sqlite3_value_subtype(sqlite3_column_value(raw, i));
            if (kind == SQLITE_TEXT && sub != 0) {
                const char* decl = sub == kSubtypeDate       ? "DATE"
                                   : sub == kSubtypeTime     ? "TIME"
                                   : sub == kSubtypeDatetime ? "TIMESTAMP"
                                   : sub == kSubtypeDecimal  ? "DECIMAL(38,4)"
                                                             : nullptr;
                if (decl != nullptr) {
                    t = sql_type_of_decl(decl);
                    continue;
                }
            }
            if (kind == SQLITE_INTEGER) {
                t = SqlType{8, 8, 0, "BIGINT", 0, {}, {}, SqlType::kColumn};
            } else if (kind == SQLITE_FLOAT) {
                t = SqlType{11, 8, 0, "DOUBLE", 0, {}, {}, SqlType::kColumn};
            } else if (kind == SQLITE_BLOB) {
                t = SqlType{18, 8188, 0, "VARBINARY", 0, {}, {}, SqlType::kColumn};
            }
        }
    }
    sqlite3_reset(raw);
}

// Prepares sql into st: nullptr reply on success, else the error answer.
bool
prepare_stmt(SqlConn* d, const Config& cfg, uint16_t cmd, uint32_t id, const std::string& text,
             SqlStmt* st, Reply* err)
{
    std::string sql =
        sql_exact_numbers_as_text(sql_server_forms(sql_top_as_limit(sql_decimals_as_text(text))));
    std::string class_sql;
    std::string why;
    const bool class_stmt = sql_class_statement(d->db, sql, &class_sql, &why);
    if (class_stmt && class_sql.empty()) {
        *err = error_reply(cfg, cmd, id, kSqlSyntaxCode, why);
        return false;
    }
    if (class_stmt) {
        sql = class_sql;
    }
    st->cur_name.clear();
    st->pos_head.clear();
    if (split_current_of(sql, &st->pos_head, &st->cur_name)) {
        sql = st->pos_head + " WHERE rowid = 0";
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    sql_watch_tables(d->db, &st->tables);
    const int prc =
        sqlite3_prepare_v2(d->db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    sql_unwatch_tables(d->db);
    if (prc != SQLITE_OK) {
        *err = sqlite_error(cfg, cmd, id, d->db);
        return false;
    }
    StmtPtr p(raw);
    if (raw == nullptr) {
        *err = error_reply(cfg, cmd, id, kSqlSyntaxCode, "empty statement");
        return false;
    }
    for (; tail != nullptr && *tail != '\0'; tail++) {
        if (strchr(" \t\r\n;", *tail) == nullptr) {
            *err = error_reply(cfg, cmd, id, kSqlSyntaxCode, "one statement at a time");
            return false;
        }
    }
    st->params.clear();
    st->limits.clear();
    st->cols.clear();
    st->names.clear();
    st->origins.clear();
    int np = sqlite3_bind_parameter_count(raw);
    std::vector<bool> from_col;
    st->params = sql_param_types(d->db, sql, np, &from_col);
    for (SqlType& t : st->params) {
        sql_class_type(d->db, &t);
    }
    if (cfg.sqlite_lob_params) {
        for (SqlType& t : st->params) {
            if (t.lob != 0) {
                t.type = t.lob;
            }
        }
    }
    for (int i = 0; i < np; i++) {
        const SqlType& t = st->params[static_cast<size_t>(i)];
        bool sized = t.type == 1 || t.type == 2 || t.type == 17 || t.type == 18;
        st->limits.push_back(from_col[static_cast<size_t>(i)] && sized ? t.len : 0);
    }
    int nc = sqlite3_column_count(raw);
    bool undeclared = false;
    for (int i = 0; i < nc; i++) {
        const char* decl = sqlite3_column_decltype(raw, i);
        undeclared = undeclared || decl == nullptr;
        st->cols.push_back(sql_type_of_decl(decl));
        sql_class_type(d->db, &st->cols.back());
        const char* nm = sqlite3_column_name(raw, i);
        st->names.push_back(desc_name(nm != nullptr ? nm : ""));
        st->origins.push_back(origin_of(d->db, d->schema, raw, i));
    }
    if (undeclared && sqlite3_stmt_readonly(raw) != 0) {
        // A parameter that is a number gives its expression a number's type.
        for (size_t i = 0; i < st->params.size(); i++) {
            if (st->params[i].partner == SqlType::kNumber) {
                sqlite3_bind_int64(raw, static_cast<int>(i + 1), 0);
            }
        }
        expression_types(raw, st);
        sqlite3_clear_bindings(raw);
    }
    // A table's ROWID read as a column is its row id.
    for (int i = 0; i < nc; i++) {
        if (sqlite3_column_table_name(raw, i) != nullptr &&
            sql_is_rowid_name(st->names[static_cast<size_t>(i)])) {
            st->cols[static_cast<size_t>(i)] =
                SqlType{28, 12, 0, "ROWID", 0, {}, {}, SqlType::kColumn};
        }
    }
    st->ret_type = class_stmt ? 129 : ret_type_of(raw);
    // A query of one table carries each row's rowid as its row id: the same
    // query with the rowid in front.
    st->rid = false;
    bool one_table = nc > 0 && strncasecmp(sql.c_str(), "SELECT ", 7) == 0;
    for (int i = 0; one_table && i < nc; i++) {
        const SqlStmt::Origin& o = st->origins[static_cast<size_t>(i)];
        one_table = !o.table.empty() && o.table == st->origins[0].table;
    }
    if (one_table) {
        const std::string with_rid = "SELECT _rowid_, " + sql.substr(7);
        sqlite3_stmt* r2 = nullptr;
        if (sqlite3_prepare_v2(d->db, with_rid.c_str(), -1, &r2, nullptr) == SQLITE_OK &&
            r2 != nullptr && sqlite3_column_count(r2) == nc + 1 &&
            sqlite3_bind_parameter_count(r2) == np) {
            p.reset(r2);
            st->rid = true;
        } else {
            sqlite3_finalize(r2);
        }
    }
    st->st = std::move(p);
    st->open = false;
    st->rows.clear();
    st->offs.clear();
    return true;
}

void
put_field(Bytes& rec, const Bytes& v, bool null)
{
    uint8_t h[6];
    if (null) {
        cpu_write_2bytes(h, 0xFFFE);
        rec.insert(rec.end(), h, h + 2);
        return;
    }
    if (v.size() >= 0xFFFD) {
        cpu_write_2bytes(h, 0xFFFF);
        cpu_write_4bytes(h + 2, static_cast<uint32_t>(v.size()));
        rec.insert(rec.end(), h, h + 6);
    } else {
        cpu_write_2bytes(h, static_cast<uint32_t>(v.size()));
        rec.insert(rec.end(), h, h + 2);
    }
    rec.insert(rec.end(), v.begin(), v.end());
}

// The id of the one BFILE directory, the one the peer reads files from: a
// client reads only BFILE values that carry a directory id.
constexpr int32_t kBfileDirId = 1;

// "DIR:FILE" as a BFILE value is sent: with ":" and the directory id in ten
// characters.
Bytes
bfile_out(const Bytes& stored)
{
    auto first = std::find(stored.begin(), stored.end(), ':');
    auto second = first == stored.end() ? stored.end() : std::find(first + 1, stored.end(), ':');
    Bytes v(stored.begin(), second);
    char id[16];
    snprintf(id, sizeof(id), ":%10d", kBfileDirId);
    v.insert(v.end(), id, id + 11);
    return v;
}

// The header a row carries for a LOB value kept in the store: flag 2, the value's
// id and length, no page, then (when the session's LOB requests name them) the
// table id, the column, the row id and the length once more in 8 bytes.
Bytes
lob_head(uint64_t id, size_t len, bool with_ids, const uint8_t* rowid, size_t rid, uint16_t col)
{
    Bytes h(with_ids ? 27 + rid + 8 : 21, 0);
    h[0] = 2;
    cpu_write_lint64(h.data() + 1, id);
    cpu_write_4bytes(h.data() + 9, len > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(len));
    if (with_ids) {
        cpu_write_4bytes(h.data() + 21, kRowidTable);
        cpu_write_2bytes(h.data() + 25, col);
        memcpy(h.data() + 27, rowid, rid);
        cpu_write_lint64(h.data() + 27 + rid, len);
    }
    return h;
}

// Steps the bound query to its end (or max_rows), appending one row record per
// row: length, zero row id, column offsets, then the columns.
int32_t
read_rows(const Config& cfg, SqlStmt& st, Session& sess, uint64_t max_rows, sqlite3* db,
          std::string* why)
{
    const uint16_t msg_ver = sess.msg_ver;
    const size_t rid = msg_ver > 8 ? 12 : 8;
    const size_t nc = st.cols.size();
    const int first = st.rid ? 1 : 0;
    st.rows.clear();
    st.offs.clear();
    st.rids.clear();
    Bytes rec;
    Bytes v;
    while (max_rows == 0 || st.offs.size() < max_rows) {
        int rc = sqlite3_step(st.st.get());
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            *why = text_of(db);
            return code_of(db);
        }
        rec.assign(2 + rid + 2 * nc, 0);
        if (st.rid) {
            const int64_t r = sqlite3_column_int64(st.st.get(), 0);
            st.rids.push_back(r);
            if (rid == 12) {
                cpu_write_4bytes_bEndian(rec.data() + 4, kRowidTable);
                cpu_write_rowid_bEndian(rec.data() + 8, static_cast<uint64_t>(r));
            }
        }
        for (size_t c = 0; c < nc; c++) {
            bool null = false;
            int32_t e = sql_value_to_server(st.st.get(), static_cast<int>(c) + first, st.cols[c],
                                            &v, &null, why);
            if (e != 0) {
                return e;
            }
            const uint32_t type = st.cols[c].type;
            if (!null && type == 28) {
                v.assign(12, 0);
                cpu_write_4bytes_bEndian(v.data() + 2, kRowidTable);
                cpu_write_rowid_bEndian(v.data() + 6,
                                        static_cast<uint64_t>(sqlite3_column_int64(
                                            st.st.get(), static_cast<int>(c) + first)));
            }
            if (!null && st.cols[c].name == "BFILE") {
                v = bfile_out(v);
            }
            if (!null && (type == 12 || type == 19)) {
                // The value stays in the session's store after this result is gone:
                // a locator filled from it may still read it.
                if (!lob_store_resize(cfg, sess, 0, v.size())) {
                    *why = lob_store_full(cfg);
                    return kLobStoreFullCode;
                }
                const uint64_t id = sess.next_blob++;
                Config::LobValue& lob = sess.lobs[id];
                lob.clob = type == 19;
                lob.bytes.swap(v);
                v = lob_head(id, lob.bytes.size(), sess.ctx.new_lob != 0, rec.data() + 2, rid,
                             static_cast<uint16_t>(c));
            }
            // A record longer than its length field is walked field by field.
            size_t off = rec.size();
            cpu_write_2bytes(rec.data() + 2 + rid + 2 * c,
                             off <= 0xFFFF ? static_cast<uint32_t>(off) : 0);
            put_field(rec, v, null);
        }
        cpu_write_2bytes(rec.data(), rec.size() <= 0xFFFF ? static_cast<uint32_t>(rec.size()) : 0);
        if (st.rows.size() + rec.size() > kMaxResultBytes) {
            *why = "result too large for the demo server";
            return kSqlOtherCode;
        }
        st.offs.push_back(st.rows.size());
        st.rows.insert(st.rows.end(), rec.begin(), rec.end());
    }
    return 0;
}

size_t
row_end(const SqlStmt& st, size_t i)
{
    return i + 1 < st.offs.size() ? st.offs[i + 1] : st.rows.size();
}

// Rows from pos on: at least one, at most count, no more than max_bytes of row
// records once one is in; written as the records or as one package of them in
// the statement's form. 0 with *n rows written, or a code with why.
int32_t
take_rows(const SqlStmt& st, uint16_t msg_ver, size_t pos, uint64_t count, size_t max_bytes,
          MsgWriter& w, uint32_t* n, std::string* why, bool block_rowids)
{
    *n = 0;
    size_t from = pos < st.offs.size() ? st.offs[pos] : st.rows.size();
    size_t to = from;
    if (st.block_rows != 0 && count > st.block_rows) {
        count = st.block_rows;
    }
    for (size_t i = pos; i < st.offs.size() && *n < std::max<uint64_t>(count, 1); i++) {
        size_t e = row_end(st, i);
        if (*n != 0 && e - from > max_bytes) {
            break;
        }
        to = e;
        (*n)++;
    }
    if (st.form == kFormRecords || *n == 0) {
        w.bytes(st.rows.data() + from, to - from);
        return 0;
    }
    Bytes pkg;
    int32_t e = sql_records_to_block(st.cols, msg_ver, st.rows.data() + from, to - from, *n, &pkg,
                                     why, st.rid && st.form == kFormBlocks && block_rowids);
    if (e == 0) {
        w.bytes(pkg.data(), pkg.size());
    }
    return e;
}

// A LOB parameter put apart becomes its whole value: the 0xFFF9 entry names its
// value in the store; below message version 10 the entry is empty and the
// statement's PUT_DATA pieces of that parameter are the value.
bool
lob_value(Session& s, const Request& req, uint32_t type, size_t i, const Value& v, Value* out,
          std::string* why)
{
    if (type != 12 && type != 19) {
        return false;
    }
    if (v.kind == Value::kLobHead && v.bytes.size() >= 9) {
        auto it = s.lobs.find(cpu_read_lint64(v.bytes.data() + 1));
        if (it == s.lobs.end()) {
            *why = "no such LOB";
            return true;
        }
        out->kind = Value::kData;
        out->bytes = it->second.bytes;
        return true;
    }
    const size_t ref = s.msg_ver <= 8 ? 43 : 47;
    if (v.kind == Value::kLobRef && v.bytes.size() >= ref && v.bytes[0] == 1) {
        out->kind = Value::kData;
        out->bytes.assign(v.bytes.begin() + static_cast<std::ptrdiff_t>(ref), v.bytes.end());
        return true;
    }
    if ((v.kind == Value::kData && v.bytes.empty()) || v.kind == Value::kLobEmpty) {
        auto p = s.put_data.find(std::make_pair(req.stmt_id, static_cast<uint16_t>(i)));
        if (p == s.put_data.end()) {
            return false;
        }
        out->kind = Value::kData;
        out->bytes = s.lobs[p->second].bytes;
        lob_store_erase(s, p->second);
        s.put_data.erase(p);
        return true;
    }
    return false;
}

// Binds row k of the request. 0 or a code with why.
int32_t
bind_row(SqlStmt& st, Session& sess, const Request& req, size_t k, std::string* why)
{
    sqlite3_stmt* s = st.st.get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    const size_t np = st.params.size();
    if (np == 0) {
        return 0;
    }
    if (req.params.size() != np || k >= req.rows.size() || req.rows[k].size() != np) {
        *why = "parameters: " + std::to_string(np) + " described, " +
               std::to_string(req.params.size()) + " sent";
        return kSqlOtherCode;
    }
    for (size_t i = 0; i < np; i++) {
        const ParamDesc& d = req.params[i];
        if (st.params[i].type == 28) {
            const Value& v = req.rows[k][i];
            if (v.kind != Value::kData || v.bytes.size() != 12) {
                *why = "row id parameter: not 12 bytes";
                return kSqlOtherCode;
            }
            sqlite3_bind_int64(
                s, static_cast<int>(i + 1),
                static_cast<sqlite3_int64>(cpu_read_rowid_bEndian(v.bytes.data() + 6)));
            continue;
        }
        const bool same_kind =
            (d.type == 1 || d.type == 2) == (st.params[i].type == 1 || st.params[i].type == 2);
        Value whole;
        if (lob_value(sess, req, d.type, i, req.rows[k][i], &whole, why)) {
            if (whole.kind != Value::kData) {
                return kSqlOtherCode;
            }
            int32_t e = sql_bind_server(s, static_cast<int>(i + 1), d, whole, 0, why);
            if (e != 0) {
                return e;
            }
            continue;
        }
        const Value* v = &req.rows[k][i];
        Value name_only;
        if (st.params[i].name == "BFILE" && v->kind == Value::kData) {
            // Kept as "DIR:FILE": the id a handle adds is the directory's, given on output.
            name_only = *v;
            auto first = std::find(name_only.bytes.begin(), name_only.bytes.end(), ':');
            if (first != name_only.bytes.end()) {
                name_only.bytes.erase(std::find(first + 1, name_only.bytes.end(), ':'),
                                      name_only.bytes.end());
            }
            v = &name_only;
        }
        int32_t e = sql_bind_server(s, static_cast<int>(i + 1), d, *v, same_kind ? st.limits[i] : 0,
                                    why, st.params[i].partner);
        if (e != 0) {
            return e;
        }
    }
    return 0;
}

// CREATE TABLE and ALTER TABLE: statements after which a table's columns differ.
bool
changes_schema(const char* sql)
{
    if (sql == nullptr) {
        return false;
    }
    while (isspace(static_cast<unsigned char>(*sql))) {
        sql++;
    }
    return strncasecmp(sql, "CREATE", 6) == 0 || strncasecmp(sql, "ALTER", 5) == 0;
}

// Steps a bound statement that gives no rows to its end: 0 with the rows it
// changed added to *changes, or the code with why.
int32_t
step_row(sqlite3* db, SqlStmt& st, uint64_t* changes, std::string* why)
{
    int rc;
    while ((rc = sqlite3_step(st.st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        *why = text_of(db);
        return code_of(db);
    }
    *changes += static_cast<uint64_t>(sqlite3_changes(db));
    return 0;
}

// Runs the rows of an array one by one, each under its own savepoint: a row that
// fails is undone alone and named in *refused, the others stay. The request's
// maximum of batch errors (0: none) ends the array at that many refused rows. 0,
// or the code that ends the whole array (a cancel, a savepoint refused) with why.
int32_t
run_rows_each(SqlStmt& st, Session& s, const Request& req, sqlite3* db, size_t nrows,
              uint64_t* changes, std::vector<RowRefusal>* refused, std::string* why)
{
    const uint64_t max_errors = req.get("max_errors");
    for (size_t k = 0; k < nrows; k++) {
        if (!run(db, "SAVEPOINT xq_row")) {
            *why = text_of(db);
            return code_of(db);
        }
        std::string row_why;
        int32_t e = bind_row(st, s, req, k, &row_why);
        if (e == 0) {
            e = step_row(db, st, changes, &row_why);
        }
        sqlite3_reset(st.st.get());
        if (e != 0) {
            run(db, "ROLLBACK TO xq_row");
        }
        run(db, "RELEASE xq_row");
        if (e == kSqlCancelledCode) {
            *why = row_why;
            return e;
        }
        if (e != 0) {
            refused->push_back({static_cast<uint32_t>(k), e, row_why});
            if (max_errors != 0 && refused->size() >= max_errors) {
                break;
            }
        }
    }
    return 0;
}

// The rowid of the row the cursor named name stands on at pos (~0: the last row
// handed out): the row of that statement's open result. false with *why.
bool
current_row(SqlConn* d, const Session& s, const std::string& name, uint64_t pos, int64_t* r,
            std::string* why)
{
    for (const auto& [sid, ss] : s.stmts) {
        const std::string own =
            ss.cursor_name.empty() ? "XQ7CUR" + std::to_string(sid) : ss.cursor_name;
        if (strcasecmp(own.c_str(), name.c_str()) != 0) {
            continue;
        }
        auto it = d->stmts.find(sid);
        if (it == d->stmts.end() || !it->second.open || !it->second.rid) {
            *why = "cursor " + name + " has no open result of one table";
            return false;
        }
        if (pos == ~0ull) {
            pos = it->second.sent > 0 ? it->second.sent - 1 : it->second.rids.size();
        }
        if (pos >= it->second.rids.size()) {
            *why = "cursor " + name + " stands on no row";
            return false;
        }
        *r = it->second.rids[pos];
        return true;
    }
    *why = "no cursor " + name;
    return false;
}

Reply
exec_stmt(SqlConn* d, const Config& cfg, Session& s, const Request& req, uint16_t cmd, SqlStmt& st)
{
    sqlite3* db = d->db;
    const uint32_t id = req.stmt_id;
    if (d->read_only && (!st.cur_name.empty() || !sqlite3_stmt_readonly(st.st.get()))) {
        Reply r = error_reply(cfg, cmd, id, kSqlReadOnlyCode,
                              "Changes are not allowed in a read-only session");
        r.w.h16(20, st.ret_type);
        return r;
    }
    if (!st.cur_name.empty()) {
        int64_t row = 0;
        std::string why;
        if (!current_row(d, s, st.cur_name, req.get("cur_pos"), &row, &why)) {
            Reply r = error_reply(cfg, cmd, id, kSqlOtherCode, why);
            r.w.h16(20, st.ret_type);
            return r;
        }
        const std::string sql = st.pos_head + " WHERE rowid = " + std::to_string(row);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
            sqlite3_finalize(raw);
            return sqlite_error(cfg, cmd, id, db);
        }
        st.st.reset(raw);
    }
    const uint64_t auto_cmt = req.get("auto_cmt");
    const bool query = st.ret_type == 160;
    const bool trx_ctl = st.ret_type == 147 || st.ret_type == 148;
    if (trx_ctl && sqlite3_get_autocommit(db) != 0) {
        // Nothing to end: the server answers a COMMIT outside a transaction too.
        Reply r = answer_head(cfg, cmd, 0, id);
        r.w.h16(20, st.ret_type);
        return r;
    }
    // Read committed, as the client's login asks: a statement that only reads
    // runs on a snapshot of its own until the session first writes, and the
    // session's transaction takes the write lock at its start, so no other
    // session commits while it is open and what it reads is the last committed
    // state. A deferred transaction would keep the snapshot of its first read
    // instead, and its first write after another session's commit could only fail.
    if (auto_cmt == 0 && !trx_ctl && sqlite3_get_autocommit(db) != 0 &&
        sqlite3_stmt_readonly(st.st.get()) == 0 && !run(db, "BEGIN IMMEDIATE")) {
        return sqlite_error(cfg, cmd, id, db);
    }
    std::string why;
    int32_t e = 0;
    uint64_t changes = 0;
    size_t nrows = st.params.empty() ? 1 : std::max<size_t>(req.rows.size(), 1);
    if (query) {
        nrows = 1;
    }
    // An array of rows is one statement: all its rows or none, unless the request
    // asks to go on past failing rows: then each row stands alone, and the rows
    // refused are named in the answer's per-row records.
    const bool each = nrows > 1 && !query && req.get("ign_bp_err_flag") == 1 &&
                      (st.ret_type == 157 || st.ret_type == 158 || st.ret_type == 159);
    std::vector<RowRefusal> refused;
    const bool sp = nrows > 1 && run(db, "SAVEPOINT xq_rows");
    if (each) {
        e = run_rows_each(st, s, req, db, nrows, &changes, &refused, &why);
        if (e == 0 && refused.size() == nrows) {
            // Nothing stored: the array failed as a whole, with its first row's error.
            e = refused[0].code;
            why = refused[0].text;
        }
    }
    for (size_t k = 0; !each && k < nrows && e == 0; k++) {
        e = bind_row(st, s, req, k, &why);
        if (e == 0 && query) {
            uint64_t max_rows = req.get("max_rows");
            e = read_rows(cfg, st, s, max_rows == ~0ull ? 0 : max_rows, db, &why);
        } else if (e == 0) {
            e = step_row(db, st, &changes, &why);
        }
    }
    sqlite3_reset(st.st.get());
    if (sp) {
        if (e != 0) {
            run(db, "ROLLBACK TO xq_rows");
        }
        run(db, "RELEASE xq_rows");
    }
    if (e != 0) {
        st.open = false;
        st.rows.clear();
        st.offs.clear();
        Reply r = error_reply(cfg, cmd, id, e, why);
        r.w.h16(20, st.ret_type);
        return r;
    }
    if (!query && changes_schema(sqlite3_sql(st.st.get()))) {
        sql_keep_char_padding(db);
    }
    Reply r = answer_head(cfg, cmd, refused.empty() ? 0 : kRowRefusalsCode, id);
    r.w.h16(20, st.ret_type);
    r.w.h16(32, 0);
    r.w.h32(39, 0);
    r.w.h32(60, 0);
    if (query) {
        r.w.h16(22, static_cast<uint16_t>(st.cols.size()));
        r.w.h64(24, st.offs.size());
        r.w.h8(34, st.rid ? 1 : 0);  // rows of one table can be changed through the cursor
        r.w.h8(43, st.form);
        if (st.form == kFormBlocks) {
            // The row ids of a one-table query follow the columns.
            const bool ids = st.rid && s.msg_ver > 8 && cfg.sqlite_block_rowids;
            r.w.h16(44, ids ? static_cast<uint16_t>(st.cols.size()) : 0xFFFF);
        }
        const bool base = s.stmts[id].base_names;
        // The loader's form carries its packed block alone: the loader knows the
        // columns from its own description request.
        for (size_t c = 0; st.form != kFormWhole && c < st.cols.size(); c++) {
            write_desc(r.w, result_column(st, c), base);
        }
        for (size_t c = 0; st.form != kFormWhole && c < st.cols.size(); c++) {
            r.w.bytes(st.cols[c].type_desc.data(), st.cols[c].type_desc.size());
        }
        uint32_t n = 0;
        if (!st.offs.empty()) {
            e = take_rows(st, s.msg_ver, 0, ~0ull, kFirstAnswerBytes, r.w, &n, &why,
                          cfg.sqlite_block_rowids);
        }
        if (e != 0) {
            st.open = false;
            st.rows.clear();
            st.offs.clear();
            Reply er = error_reply(cfg, cmd, id, e, why);
            er.w.h16(20, st.ret_type);
            return er;
        }
        r.w.h32(35, n);
        if (cfg.sqlite_rows_untold && n < st.offs.size()) {
            r.w.h64(24, 0x7FFFFFFFFFFFFFFFull);
        }
        st.sent = n;
        if (cfg.sqlite_cache_info && !st.tables.reads.empty() && d->clock != nullptr) {
            d->clock->write_cache_info(st.tables, r.w);
        }
        st.open = true;
        s.stmts[id].open = true;
    } else {
        if (d->clock != nullptr) {
            d->clock->moved(st.tables);
        }
        r.w.h64(24, changes);
        if ((st.ret_type == 157 || st.ret_type == 159) && s.msg_ver > 8) {
            uint8_t rowid[12] = {};
            r.w.bytes(rowid, sizeof(rowid));
        }
        if (!refused.empty()) {
            write_row_refusals(r.w, refused);
        }
    }
    s.trx = 0;
    return r;
}

// The CLOB and BLOB columns of a result in row records as the server's LOB types.
void
lob_columns(const Config& cfg, SqlStmt& st)
{
    if (!cfg.sqlite_lob_cols || st.form != kFormRecords) {
        return;
    }
    for (SqlType& t : st.cols) {
        if (t.lob != 0) {
            t.type = t.lob;
            t.name = t.lob == 12 ? "BLOB" : "CLOB";
        }
    }
}

Reply
prepare(SqlConn* d, const Config& cfg, Session& s, const Request& req)
{
    const uint32_t id = req.stmt_id;
    SqlStmt& st = d->stmts[id];
    Reply err;
    std::string text = sql_fldr_rewrite(req.s.at("sql"), sql_login_schema(cfg, s.user));
    // Catalogue queries: inner statements, and in the view form texts over SYS.
    if (req.get("inner_dv_flag") == 1 || text.find(" SYS.") != std::string::npos) {
        std::string why;
        if (!sql_sys_prepare(d->db, &d->schema, cfg.sqlite_lob_cols, &text, &why)) {
            return error_reply(cfg, 5, id, kSqlOtherCode, why);
        }
    }
    if (!prepare_stmt(d, cfg, 5, id, text, &st, &err)) {
        return err;
    }
    const uint64_t asked = req.get("rs_bdta_flag");
    st.form =
        asked == kFormBlocks || asked == kFormWhole ? static_cast<uint8_t>(asked) : kFormRecords;
    st.block_rows = static_cast<uint32_t>(req.get("bdta_sz") & 0xFFFF);
    lob_columns(cfg, st);
    if (req.get("exec_direct") == 1) {
        return exec_stmt(d, cfg, s, req, 5, st);
    }
    Reply r = answer_head(cfg, 5, 0, id);
    r.w.h16(20, st.ret_type);
    r.w.h16(22, static_cast<uint16_t>(st.params.size()));
    r.w.h16(24, static_cast<uint16_t>(st.cols.size()));
    r.w.h32(34, 0);
    // The server forms of class types follow the records of their kind.
    for (size_t i = 0; i < st.params.size(); i++) {
        write_desc(r.w, column_of(st.params[i], "", 0), false);
    }
    for (const SqlType& t : st.params) {
        r.w.bytes(t.type_desc.data(), t.type_desc.size());
    }
    const bool base = s.stmts[id].base_names;
    for (size_t c = 0; c < st.cols.size(); c++) {
        write_desc(r.w, result_column(st, c), base);
    }
    for (const SqlType& t : st.cols) {
        r.w.bytes(t.type_desc.data(), t.type_desc.size());
    }
    return r;
}

Reply
fetch(SqlConn* d, const Config& cfg, Session& s, const Request& req)
{
    auto it = d->stmts.find(req.stmt_id);
    if (it == d->stmts.end() || !it->second.open) {
        return error_reply(cfg, 7, req.stmt_id, kNoStmtCode, "peer: no open cursor");
    }
    const SqlStmt& st = it->second;
    const uint64_t total = st.offs.size();
    const uint64_t pos = req.get("cur_pos");
    Reply r = answer_head(cfg, 7, 0, req.stmt_id);
    r.w.h64(20, total);
    if (pos == kProbePos || pos >= total) {
        r.w.h32(10, static_cast<uint32_t>(kEndOfResult));
        return r;
    }
    uint64_t max = req.get("max_msg_size");
    size_t bound = max == 0 || max > kMaxAnswerBytes ? kMaxAnswerBytes : static_cast<size_t>(max);
    uint32_t n = 0;
    std::string why;
    int32_t e = take_rows(st, s.msg_ver, static_cast<size_t>(pos), req.get("row_count"), bound, r.w,
                          &n, &why, cfg.sqlite_block_rowids);
    if (e != 0) {
        return error_reply(cfg, 7, req.stmt_id, e, why);
    }
    it->second.sent = static_cast<size_t>(pos) + n;
    r.w.h32(28, n);
    return r;
}

}  // namespace

int32_t
sqlite_failure_code(sqlite3* db)
{
    return code_of(db);
}

namespace {

sqlite3*
open_conn(const std::string& path, std::string* why)
{
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *why = std::string("sqlite: ") + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    if (!sql_add_dec_order(db) || !sql_add_class_functions(db) ||
        !sql_add_server_functions(db, nullptr)) {
        *why = "sqlite: server functions not registered";
        sqlite3_close(db);
        return nullptr;
    }
    // A write that meets another session's open write transaction waits for its
    // commit or rollback, as a server's lock wait does, before "database is locked".
    sqlite3_busy_timeout(db, kBusyWaitMs);
    return db;
}

// SQLite's progress handler: a non-zero answer ends the running statement as
// interrupted.
int
cancel_progress(void* p)
{
    auto* c = static_cast<SqlConn*>(p);
    if (c->cancel.load()) {
        return 1;
    }
    if (c->deadline != 0 && now_ms() >= c->deadline) {
        c->timed_out = true;
        return 1;
    }
    return 0;
}

// A write that meets another session's open write transaction waits for its
// commit or rollback, as a server's lock wait does, up to kBusyWaitMs; a cancel
// ends the wait.
int
busy_wait(void* p, int n)
{
    auto* c = static_cast<SqlConn*>(p);
    if (n == 0) {
        c->busy_since = now_ms();
    }
    if (c->cancel.load() || now_ms() - c->busy_since >= static_cast<uint64_t>(kBusyWaitMs)) {
        return 0;
    }
    if (c->deadline != 0 && now_ms() >= c->deadline) {
        c->timed_out = true;
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(n < 10 ? 1 : 5));
    return 1;
}

// The session's own connection, opened at its login or first statement; null
// with *why.
SqlConn*
session_conn(SqliteDb* d, const Session& s, std::string* why)
{
    std::lock_guard<std::mutex> g(d->mu);
    auto it = d->conns.find(s.no);
    if (it != d->conns.end()) {
        return it->second.get();
    }
    auto c = std::make_unique<SqlConn>();
    c->db = open_conn(d->path, why);
    if (c->db == nullptr) {
        return nullptr;
    }
    c->clock = &d->clock;
    c->user = s.user;
    // USER names the session's login from now on.
    if (!sql_add_server_functions(c->db, &c->user)) {
        *why = "sqlite: server functions not registered";
        return nullptr;
    }
    sqlite3_progress_handler(c->db, 1000, cancel_progress, c.get());
    sqlite3_busy_handler(c->db, busy_wait, c.get());
    const uint32_t conn = s.no;
    SqlConn* raw = c.get();
    d->conns[conn] = std::move(c);
    return raw;
}

// The answer of a call without a result.
Reply
call_answer(const Config& cfg, uint16_t cmd, uint32_t id)
{
    Reply r = answer_head(cfg, cmd, 0, id);
    r.w.h16(20, 129);
    r.w.h16(32, 0);
    r.w.h32(39, 0);
    r.w.h32(60, 0);
    r.w.h64(24, 0);
    return r;
}

// SP_CANCEL_SESSION_OPERATION(sid): interrupts what session sid runs. A login
// cancels only sessions of its own user; a session running nothing is left as
// it is; the answer is that of a call without a result.
Reply
cancel_answer(SqliteDb* d, const Config& cfg, const Session& s, const Request& req, int64_t sid,
              bool well_formed)
{
    const uint16_t cmd = req.cmd;
    const uint32_t id = req.stmt_id;
    if (!well_formed) {
        return error_reply(cfg, cmd, id, kSqlSyntaxCode,
                           "SP_CANCEL_SESSION_OPERATION takes one session id");
    }
    const uint64_t first = session_id_of(cfg, 1);
    const uint64_t u = static_cast<uint64_t>(sid);
    const uint64_t no = u >= first ? u - first + 1 : 0;
    {
        std::lock_guard<std::mutex> g(d->mu);
        auto it = no == 0 || no > 0xFFFFFFFFull ? d->conns.end()
                                                : d->conns.find(static_cast<uint32_t>(no));
        if (it == d->conns.end()) {
            return error_reply(cfg, cmd, id, kSqlNoSessionCode,
                               "No session with id " + std::to_string(sid));
        }
        SqlConn* target = it->second.get();
        // The same user as the login knows it: names compare exactly, as there.
        if (target->user != s.user) {
            return error_reply(cfg, cmd, id, kSqlCancelPrivCode,
                               "No privilege to cancel session " + std::to_string(sid) +
                                   " of another user");
        }
        // The map's lock keeps the target's connection open while it is interrupted.
        if (static_cast<uint32_t>(no) != s.no) {
            std::lock_guard<std::mutex> r(target->run_mu);
            if (target->running) {
                target->cancel = true;
                sqlite3_interrupt(target->db);
            }
        }
    }
    return call_answer(cfg, cmd, id);
}

}  // namespace

bool
sqlite_table_ts(SqliteDb* db, uint32_t id, uint64_t* ts)
{
    return db->clock.ts_of(id, ts);
}

SqliteDb*
sqlite_open(const std::string& path, std::string* why)
{
    auto d = std::make_unique<SqliteDb>();
    d->path = path;
    if (path.empty() || path == ":memory:") {
        const char* tmp = getenv("TMPDIR");
        std::string tmpl =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/xqpeer_XXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            *why = "sqlite: no temporary database file";
            return nullptr;
        }
        close(fd);
        d->path = tmpl;
        d->temporary = true;
    }
    // The first connection sets the file to WAL (kept by the file) and shows the
    // database opens.
    sqlite3* db = open_conn(d->path, why);
    if (db == nullptr || !run(db, "PRAGMA journal_mode=WAL")) {
        if (db != nullptr) {
            *why = std::string("sqlite: ") + sqlite3_errmsg(db);
        }
        sqlite3_close(db);
        if (d->temporary) {
            unlink(d->path.c_str());
        }
        return nullptr;
    }
    d->first = db;
    return d.release();
}

void
sqlite_close(SqliteDb* d)
{
    if (d == nullptr) {
        return;
    }
    d->conns.clear();
    sqlite3_close(d->first);
    sqlite_remove_temporary(d);
    delete d;
}

void
sqlite_remove_temporary(const SqliteDb* d)
{
    if (d->temporary) {
        for (const char* ext : {"", "-wal", "-shm", "-journal"}) {
            unlink((d->path + ext).c_str());
        }
    }
}

namespace {

// Session conn's connection, which only its own thread closes; null before its login.
SqlConn*
conn_of(SqliteDb* d, uint32_t conn)
{
    std::lock_guard<std::mutex> g(d->mu);
    auto it = d->conns.find(conn);
    return it != d->conns.end() ? it->second.get() : nullptr;
}

void
set_running(SqliteDb* d, uint32_t conn, bool running)
{
    SqlConn* c = conn_of(d, conn);
    t_cancel = running && c != nullptr ? &c->cancel : nullptr;
    t_conn = running ? c : nullptr;
    if (c != nullptr) {
        c->deadline = 0;
        c->timed_out = false;
        std::lock_guard<std::mutex> g(c->run_mu);
        c->running = running;
        c->cancel = false;
    }
}

}  // namespace

void
sqlite_request_begin(SqliteDb* d, uint32_t conn)
{
    set_running(d, conn, true);
}

void
sqlite_request_end(SqliteDb* d, uint32_t conn)
{
    set_running(d, conn, false);
}

void
sqlite_login(SqliteDb* d, const Session& s)
{
    std::string why;
    session_conn(d, s, &why);  // without it the first statement tells why
}

uint64_t
sqlite_fldr_rows(const SqliteDb* d)
{
    return d != nullptr ? d->fldr.rows.load() : 0;
}

uint64_t
sqlite_fldr_digest(SqliteDb* d)
{
    if (d == nullptr) {
        return 0;
    }
    std::vector<std::string> blocks;
    {
        std::lock_guard<std::mutex> g(d->fldr.mu);
        blocks.swap(d->fldr.blocks);
    }
    return sql_fldr_blocks_digest(blocks);
}

void
sqlite_forget(SqliteDb* d, uint32_t conn)
{
    std::unique_ptr<SqlConn> c;
    {
        std::lock_guard<std::mutex> g(d->mu);
        auto it = d->conns.find(conn);
        if (it == d->conns.end()) {
            return;
        }
        c = std::move(it->second);
        d->conns.erase(it);
    }
    // A session that ends takes its open transaction with it.
    c->stmts.clear();
    if (sqlite3_get_autocommit(c->db) == 0) {
        run(c->db, "ROLLBACK");
    }
}

bool
sqlite_answer(SqliteDb* d, const Config& cfg, Session& s, const Request& req, Reply* out)
{
    if (!s.logged_in) {
        return false;  // the scripted answers refuse it
    }
    std::string why;
    SqlConn* c = session_conn(d, s, &why);
    if (c == nullptr) {
        *out = error_reply(cfg, req.cmd, req.stmt_id, kSqlOtherCode, why);
        return true;
    }
    if ((req.cmd == 5 && req.get("exec_direct") == 1) || req.cmd == 91 || req.cmd == 93) {
        int64_t sid = 0;
        bool well_formed = false;
        if (s.stmts.count(req.stmt_id) != 0 && req.s.count("sql") != 0 &&
            sql_cancel_call(req.s.at("sql"), &sid, &well_formed)) {
            *out = cancel_answer(d, cfg, s, req, sid, well_formed);
            return true;
        }
        bool on = false;
        if (s.stmts.count(req.stmt_id) != 0 && req.s.count("sql") != 0 &&
            sql_readonly_call(req.s.at("sql"), &on, &well_formed)) {
            if (!well_formed) {
                *out = error_reply(cfg, req.cmd, req.stmt_id, kSqlSyntaxCode,
                                   "SP_SET_SESSION_READONLY takes one integer");
                return true;
            }
            c->read_only = on;
            *out = call_answer(cfg, req.cmd, req.stmt_id);
            return true;
        }
    }
    if (!c->ini) {
        c->ini = sql_fldr_conn_init(c->db, cfg.svr_encoding);
    }
    if (c->schema.empty()) {
        c->schema = sql_login_schema(cfg, s.user);
    }
    const uint32_t key = req.stmt_id;
    switch (req.cmd) {
    case 5:
    case 6:
    case 13:
    case 91:
    case 93:
        if (s.stmts.count(req.stmt_id) == 0) {
            *out = error_reply(cfg, req.cmd, req.stmt_id, kNoStmtCode, "peer: unknown statement");
            return true;
        }
        // The statement's time limit runs from the request's receipt: a statement
        // still running at its end stops there, and the session goes on.
        c->limit_s = static_cast<uint32_t>(req.get("exectm_lmt") & 0x7FFFFFFF);
        c->deadline = c->limit_s != 0 ? now_ms() + uint64_t{c->limit_s} * 1000 : 0;
        c->timed_out = false;
        break;
    case 7:
        *out = fetch(c, cfg, s, req);
        return true;
    case 4:
    case 17:
        // The scripted side forgets the statement or its cursor and answers;
        // the LOB values of its results stay for the session's locators.
        if (req.cmd == 4) {
            c->stmts.erase(key);
        } else if (c->stmts.count(key) != 0) {
            SqlStmt& st = c->stmts[key];
            st.open = false;
            st.rows.clear();
            st.offs.clear();
        }
        return false;
    case 27:
        // The name is the statement's from now on: WHERE CURRENT OF finds it.
        if (cfg.commands.count(27) != 0 || cfg.command_turns.count(27) != 0) {
            return false;
        }
        if (s.stmts.count(key) == 0) {
            *out = error_reply(cfg, 27, key, kNoStmtCode, "peer: unknown statement");
            return true;
        }
        s.stmts[key].cursor_name = req.s.count("name") != 0 ? req.s.at("name") : std::string();
        *out = answer_head(cfg, 27, 0, key);
        return true;
    case 8:
    case 9:
        if (sqlite3_get_autocommit(c->db) == 0 &&
            !run(c->db, req.cmd == 8 ? "COMMIT" : "ROLLBACK")) {
            *out = sqlite_error(cfg, req.cmd, req.stmt_id, c->db);
            return true;
        }
        return false;
    case 23:
        if (cfg.commands.count(23) != 0 || cfg.command_turns.count(23) != 0) {
            return false;
        }
        *out = sql_fast_insert_info(c->db, cfg, s, req,
                                    c->stmts.count(key) != 0 && c->stmts[key].st
                                        ? sqlite3_sql(c->stmts[key].st.get())
                                        : nullptr);
        return true;
    default:
        // The loader's commands, unless the script answers them.
        if (sql_fldr_is_command(req.cmd) && cfg.commands.count(req.cmd) == 0 &&
            cfg.command_turns.count(req.cmd) == 0) {
            *out = sql_fldr_answer(c->db, cfg, s, req, &d->fldr);
            return true;
        }
        return false;
    }
    if (req.cmd == 5) {
        *out = prepare(c, cfg, s, req);
        return true;
    }
    SqlStmt& st = c->stmts[key];
    if (req.cmd == 91 || req.cmd == 93) {
        Reply err;
        const std::string text = sql_fldr_rewrite(req.s.at("sql"), sql_login_schema(cfg, s.user));
        if (!prepare_stmt(c, cfg, req.cmd, req.stmt_id, text, &st, &err)) {
            *out = err;
            return true;
        }
        // These requests carry no form of their own: the client's statement took
        // the one the STARTUP answer offered.
        st.form = cfg.rs_bdta_flag == kFormBlocks ? kFormBlocks : kFormRecords;
        lob_columns(cfg, st);
    }
    if (st.st == nullptr) {
        *out = error_reply(cfg, req.cmd, req.stmt_id, kNoStmtCode, "peer: statement not prepared");
        return true;
    }
    *out = exec_stmt(c, cfg, s, req, req.cmd, st);
    return true;
}

}  // namespace xqpeer
