// The peer's SQLite mode: statements are run by an embedded SQLite database
// instead of being answered from a script. A stand-in for the product's server on
// loopback, alive only while the peer runs; not a server product.
#ifndef XQ_TESTS_SUPPORT_PEER_PEER_SQLITE_H
#define XQ_TESTS_SUPPORT_PEER_PEER_SQLITE_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "peer_priv.h"
#include "xq/xqtime.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace xqpeer {

// Codes of the answers the SQLite mode gives for SQLite's own failures.
constexpr int32_t kSqlSyntaxCode = -2007;  // "Syntax error"
constexpr int32_t kSqlUniqueCode = -6612;  // "Violate unique constraint"
constexpr int32_t kSqlTooLongCode = -6108;  // "String truncated": a value longer than VARCHAR(n)
constexpr int32_t kSqlOverflowCode = -6102;  // "Data overflow": a stored value outside its type
constexpr int32_t kSqlBadDateCode = -6118;  // a stored date-time text that does not parse
constexpr int32_t kSqlOtherCode = -9990;  // every other SQLite failure, with its text
// Integrity and name failures with the server's codes of their classes.
constexpr int32_t kSqlNotNullCode = -6609;  // NULL into a NOT NULL column
constexpr int32_t kSqlCheckCode = -6604;  // a row a CHECK constraint refuses
constexpr int32_t kSqlNoTableCode = -2104;  // "Invalid table name"
constexpr int32_t kSqlNoColumnCode = -2111;  // a column the table does not have
// A statement that ran past its time limit (the request's exectm_lmt, in seconds).
constexpr int32_t kSqlTimeLimitCode = -9980;
// The answers of SP_CANCEL_SESSION_OPERATION(sid) and of the statement it ends.
constexpr int32_t kSqlCancelledCode = -9988;  // a statement another session cancelled
constexpr int32_t kSqlCancelPrivCode = -9987;  // a session of another user
constexpr int32_t kSqlNoSessionCode = -9986;  // a session id no live session has
// A change a read-only session (SP_SET_SESSION_READONLY(1)) asks for.
constexpr int32_t kSqlReadOnlyCode = -710;

// The server's code for the failure SQLite last reported on db: a statement and a
// load's block that fail for one cause answer with one code.
int32_t sqlite_failure_code(sqlite3* db);
// The text of a function's argument (empty for NULL), its bytes as SQLite holds them.
std::string sql_value_text(sqlite3_value* v);

// A declared column type as the server describes it.
struct SqlType {
    uint32_t type = 2;  // server type code
    uint32_t len = 8188;
    uint32_t scale = 0;
    std::string name = "VARCHAR";
    uint32_t lob = 0;  // 19 or 12 for a column declared CLOB or BLOB
    std::string word;  // the declared type's first word when it names no type here
    Bytes type_desc;  // a class type's server form (type 119)
    // A parameter beside an expression rather than a column: kNumber, one beside a
    // number, is bound as a number; kUnknown, one whose partner's type cannot be
    // told, is bound as the literal of its text would be (a number when it reads
    // as one).
    enum Partner { kColumn, kNumber, kUnknown } partner = kColumn;
};

// The column type a decimal column is created with: its word holds "TEXT", so
// SQLite keeps the values as the exact texts bound (its numeric affinity would turn
// them into doubles past 15 digits), and its precision and scale follow it.
constexpr const char* kDecTextType = "DEC_TEXT";
// The collation of those columns: by decimal value (registered by sql_add_dec_order
// on every connection).
constexpr const char* kDecOrder = "DEC_ORDER";
bool sql_add_dec_order(sqlite3* db);

// sql with the DEC, DECIMAL, NUMERIC and NUMBER columns of a CREATE TABLE declared
// as kDecTextType with kDecOrder and its CHAR columns compared without their
// trailing blanks; every other statement unchanged.
std::string sql_decimals_as_text(const std::string& sql);

// t between two marks (' for a literal, " for a name), each mark inside doubled.
std::string sql_quoted(const std::string& t, char mark);

// Triggers on every table of db with CHAR(n) columns that pad the values written
// into them with blanks to n bytes, however they are written; made again after
// each CREATE or ALTER TABLE, so added columns are kept too.
void sql_keep_char_padding(sqlite3* db);
// "SELECT TOP n, m ..." and "SELECT TOP m ..." as LIMIT m OFFSET n (peer_sqlite_top.cpp).
std::string sql_top_as_limit(const std::string& sql);

// True for the names SQLite gives a table's row number (ROWID, _ROWID_, OID),
// in any case: the server's ROWID.
bool sql_is_rowid_name(const std::string& name);

// Maps a declared type ("DEC(18,4)", "VARCHAR(32)", null or unknown: VARCHAR).
SqlType sql_type_of_decl(const char* decl);

// Column col of the current row of st in the stored form of t: bytes, or *null.
// 0 or a negative code with *why.
int32_t sql_value_to_server(sqlite3_stmt* st, int col, const SqlType& t, Bytes* out, bool* null,
                            std::string* why);

// The text of a date-time value of type dtype (14 the date, 15 the time, 16 both)
// as this mode stores it: "YYYY-MM-DD", "HH:MM:SS[.f]" or both with a space, the
// fraction without its trailing zeros. Written into buf (kSqlDtTextCap bytes, no
// terminating zero); its length.
constexpr size_t kSqlDtTextCap = 64;
size_t sql_dt_text(const xqtime& v, uint32_t dtype, char* buf);
// The value of a date-time text ("YYYY-MM-DD", "HH:MM:SS[.f]", both with a blank
// or a T between) read as type dtype: false when it is no such value.
bool sql_parse_dt_text(const char* text, uint32_t dtype, xqtime* out);

// The server's forms that the driver writes for the ODBC escapes, in SQLite's
// terms (peer_sqlite_forms.cpp): DATE, TIME, DATETIME and TIMESTAMP literals,
// CONVERT(type, value), a bare SYSDATE and CURRENT_DATE() become calls of the
// server functions sql_add_server_functions registers; the rest stays as written.
std::string sql_server_forms(const std::string& sql);
// Number literals with more digits than SQLite's INTEGER or REAL keeps exactly
// (beyond 18 digits whole, 15 with a fraction) as text literals, so that a
// DECIMAL column stores every digit of the literal, as it does a parameter's;
// in an expression SQLite reads the text as the number again.
std::string sql_exact_numbers_as_text(const std::string& sql);
// Registers the server's scalar functions on db (NVL, SYSDATE, LEFTSTR, DAYNAME
// and the others of the escapes); user is the session's login, which USER gives,
// and must outlive db. false when one could not be registered.
bool sql_add_server_functions(sqlite3* db, const std::string* user);
// The subtypes of the date-time values those functions give: a query's column
// whose values carry one is described with that type (14, 15, 16), and 'N' with
// the decimal type CONVERT names.
constexpr unsigned kSubtypeDate = 'D';
constexpr unsigned kSubtypeTime = 'T';
constexpr unsigned kSubtypeDatetime = 'S';
constexpr unsigned kSubtypeDecimal = 'N';

// Binds parameter idx (from 1) from one received value of a parameter described
// as d; limit is the character type's length the peer described (0: none);
// partner tells how a parameter beside no column is bound (SqlType::partner).
// 0 or a negative code with *why.
int32_t sql_bind_server(sqlite3_stmt* st, int idx, const ParamDesc& d, const Value& v,
                        uint32_t limit, std::string* why,
                        SqlType::Partner partner = SqlType::kColumn);

// Types of the count parameters of sql (see peer_sqlite_desc.cpp); (*from_col)[i]
// is set where parameter i took a column's declared type. A parameter compared
// with ROWID (=, <, IN (...) and the like) is of the ROWID type.
std::vector<SqlType> sql_param_types(sqlite3* db, const std::string& sql, int count,
                                     std::vector<bool>* from_col);

// The answer forms of a query's rows: row records, or packed blocks.
constexpr uint8_t kFormRecords = 0;
constexpr uint8_t kFormBlocks = 2;
// The loader's form: packed blocks that the client keeps whole, as received.
constexpr uint8_t kFormWhole = 1;

// Packs n row records, back to back at recs (len bytes) as a session of message
// version msg_ver carries them, into one package of the packed-block form in the
// result layout, each column a block cell of its type in cols (see
// peer_sqlite_block.cpp); with_rowid adds each record's 12-byte row id as a last,
// hidden ROWID column. 0 or a negative code with *why.
int32_t sql_records_to_block(const std::vector<SqlType>& cols, uint16_t msg_ver,
                             const uint8_t* recs, size_t len, uint32_t n, Bytes* out,
                             std::string* why, bool with_rowid = false);

// The one schema of the SQLite mode: the configured schema, else the login user
// upper-cased, as the client takes it. The LOGIN answer names it, the catalogue
// files every table under it and names qualified by it are SQLite's main database.
std::string sql_login_schema(const Config& cfg, const std::string& user);

// Before an inner statement: attaches and fills the SYS database the catalogue
// queries read, registers the server functions they call and rewrites the
// server-only constructs of *sql (see peer_sqlite_sys.cpp); *schema names the
// tables and must outlive the connection db; lob_types files CLOB and BLOB columns
// under those types, as a query describes them. false with *why.
bool sql_sys_prepare(sqlite3* db, const std::string* schema, bool lob_types, std::string* sql,
                     std::string* why);

// The object-type statements (peer_sqlite_class.cpp): true when sql is CREATE [OR
// REPLACE] CLASS|TYPE or DROP CLASS|TYPE, with *out the statement on the peer's
// class catalogue that does it, or *out empty and *why for a malformed one.
bool sql_class_statement(sqlite3* db, const std::string& sql, std::string* out, std::string* why);
// A type whose word names a class of that catalogue becomes the class (119, with
// its server form): true when it does.
bool sql_class_type(sqlite3* db, SqlType* t);
// Registers SF_DESCRIBE_TYPE, the server form of a class of that catalogue.
bool sql_add_class_functions(sqlite3* db);

// What the loader's row blocks brought, on every connection of one database.
// A secondary index a direct load's clear (56) left for the rebuild (123): its
// table and the statement that makes it again.
struct UnbuiltIndex {
    std::string table;
    uint32_t table_id = 0;
    std::string sql;
};

struct FldrTaken {
    std::atomic<uint64_t> rows{0};
    // Copies of the blocks taken, with Config::sqlite_fldr_digest.
    std::mutex mu;
    std::vector<std::string> blocks;
    // The database's indexes waiting for their rebuild, by index id, whichever
    // session asks for it (under mu).
    std::map<uint32_t, UnbuiltIndex> unbuilt;
};

// The loader's commands in the SQLite mode (peer_sqlite_fldr.cpp): true for 53,
// 55, 56, 61, 111-113, 119, 120, 122-125.
bool sql_fldr_is_command(uint16_t cmd);
// The answer to one of them on the session's connection db; the rows of every row
// block it takes are added to taken (and the block kept, see FldrTaken).
Reply sql_fldr_answer(sqlite3* db, const Config& cfg, Session& s, const Request& req,
                      FldrTaken* taken);
// The distribution information (112) from Config::fldr_nodes_file
// (peer_sqlite_nodes.cpp).
Reply sql_fldr_nodes_answer(const Config& cfg, const Request& req);
// The sum of fldr_row_digest over the rows of packed row blocks.
uint64_t sql_fldr_blocks_digest(const std::vector<std::string>& blocks);
// sql with the session audit call made a no-op, TRUNCATE TABLE as a DELETE of
// every row, the columns an INSERT gives the value DEFAULT left out, and names
// qualified by the login schema qualified by SQLite's main database instead.
std::string sql_fldr_rewrite(const std::string& sql, const std::string& schema);
// Fills the connection's V$XQ_INI, the server parameters the loader reads.
bool sql_fldr_conn_init(sqlite3* db, uint32_t svr_encoding);

// Command 23 (peer_sqlite_fastins.cpp): flag 1 with the login schema, the table and
// each parameter's zero-based column when sql, a prepared statement's text, is an
// INSERT of parameters only into a plain table that leaves out no column with a
// declared default; else flag 0.
Reply sql_fast_insert_info(sqlite3* db, const Config& cfg, const Session& s, const Request& req,
                           const char* sql);

// The tables of the main database one statement reads and writes (upper-cased),
// as SQLite reported them while compiling it.
struct TableUse {
    std::vector<std::string> reads;
    std::vector<std::string> writes;
};
// Records what statements compiled on db until sql_unwatch_tables use.
void sql_watch_tables(sqlite3* db, TableUse* use);
void sql_unwatch_tables(sqlite3* db);

// Ids and timestamps of the tables, shared by every connection of the database
// (peer_sqlite_ts.cpp); a table gets both when a statement first names it.
struct TableClock {
    struct Entry {
        uint32_t id = 0;
        uint64_t ts = 0;
    };
    // Moves the timestamps of the tables use writes.
    void moved(const TableUse& use);
    // The cache information of a query answer: its offset at header 55, then the
    // table count and per table read its id and timestamp.
    void write_cache_info(const TableUse& use, MsgWriter& w);
    // The timestamp of table id: false for an id this database never gave.
    bool ts_of(uint32_t id, uint64_t* ts);

private:
    Entry& entry(const std::string& name);
    std::mutex mu;
    uint64_t tick = 0;
    std::map<std::string, Entry> by_name;
    std::map<uint32_t, std::string> by_id;
};

struct SqliteDb;
// The timestamp TABLE_TS answers for table id: false when the database never gave it.
bool sqlite_table_ts(SqliteDb* db, uint32_t id, uint64_t* ts);

// Opens the database (path empty: a private in-memory one). null with *why.
SqliteDb* sqlite_open(const std::string& path, std::string* why);
// Unlinks the files of a temporary database (its own name and SQLite's -wal, -shm
// and -journal files); a database the command line named stays.
void sqlite_remove_temporary(const SqliteDb* d);
void sqlite_close(SqliteDb* db);
// Rows of the loader's row blocks taken so far, on every connection (dropped ones
// too in Config::sqlite_fldr_discard).
uint64_t sqlite_fldr_rows(const SqliteDb* db);
// See Peer::fldr_rows_digest.
uint64_t sqlite_fldr_digest(SqliteDb* db);
// Answers the statement commands (PREPARE, the EXECUTE family, FETCH, close,
// free, COMMIT, ROLLBACK); false for every other command, which the scripted
// answers serve.
bool sqlite_answer(SqliteDb* db, const Config& cfg, Session& s, const Request& req, Reply* out);
// Drops the statements of a connection that ended.
void sqlite_forget(SqliteDb* db, uint32_t conn);
// A session that logged in: from now on its session id names it to a cancel,
// before its first statement too.
void sqlite_login(SqliteDb* db, const Session& s);
// Session conn answers a request from its receipt to its answer, on its own
// thread: a cancel that comes meanwhile ends what the request runs, and none
// outlasts it. No-ops for a session not logged in.
void sqlite_request_begin(SqliteDb* db, uint32_t conn);
void sqlite_request_end(SqliteDb* db, uint32_t conn);

// True when sql is a call SP_CANCEL_SESSION_OPERATION(n), with *sid = n; *sid is
// unchanged when the text is that call with an argument that is no integer
// (*well_formed false) (peer_sqlite_cancel.cpp).
bool sql_cancel_call(const std::string& sql, int64_t* sid, bool* well_formed);
// SP_SET_SESSION_READONLY(n) (CALL before it taken too): true when sql is that
// call; *on is n != 0, and *well_formed false when n is not one integer.
bool sql_readonly_call(const std::string& sql, bool* on, bool* well_formed);

}  // namespace xqpeer

#endif
