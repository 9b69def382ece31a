// Client CPU per row of the road rows (INT, BIGINT, VARCHAR(32), DEC(18,4),
// TIMESTAMP) from the demo server, the first 10^4, 10^5 and 10^6 rows: one row per
// fetch and one column-data call per column, and bound columns in row sets of
// 1,000, each through the call interface directly (the anchor) and through
// unixODBC with this driver (aim: at most 1.15 times the anchor), and through the
// driver loaded by the benchmark itself, without a manager (the driver's own
// share); and at 10^5 rows
// pyodbc's fetchall() under the same data source (aim: at most 2.5 times the
// column-data anchor, Python objects included). Beside them the same C client and
// pyodbc through psqlODBC, fetching the same rows from a PostgreSQL 15 the
// benchmark starts (this driver's client CPU per row at most psqlODBC's). Every
// road proves its rows by a checksum. The ratios printed at the end come from the
// medians of the repetitions (5 by default, interleaved). XQ_ROAD_ROWS=N changes
// the table's row count (default 1,000,000; sizes above it are skipped).
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_pg.h"
#include "bench_reps.h"
#include "demo_server.h"
#include "road_peer.h"
#include "road_rows.h"
#include "xqvexa.h"

namespace {

// The first n rows of the table.
std::string
query(int64_t n)
{
    // The checksums assume this picks exactly the rows text_row makes for indexes 0 to n - 1, so
    // the loaded IDs have to count up from 1 without gaps. There is no ORDER BY: rows may come in
    // another order, which the sums have to tolerate.
    return "SELECT ID, BIG, NAME, AMOUNT, STAMP FROM T WHERE ID <= " + std::to_string(n);
}

// These values register the runs and also build the names print_ratios looks up, such as
// "/rows:100000", so a size added here shows up in both places.
constexpr int64_t kSizes[] = {10000, 100000, 1000000};
// It has to be one of kSizes, or print_ratios never asks for these runs. It also caps the rows
// loaded into PostgreSQL, so a psqlODBC road can't read more than this.
constexpr int64_t kPySize = 100000;  // the pyodbc and psqlODBC roads read this many

// The same road::RowSet buffers are filled through the call interface and through ODBC. If either
// size differed, the second and later elements of a bound row set would land at the wrong offsets.
// Only sizes are compared here, not the order of fields.
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == sizeof(vexa_timestamp_struct));
static_assert(sizeof(SQLLEN) == sizeof(slength));

// The sum odbc_fetch.py prints over the first n rows as loaded.
uint64_t
py_sum(int64_t n)
{
    // Plain unsigned addition, so the order of the rows doesn't matter and a negative term cast to
    // uint64_t just wraps.
    uint64_t total = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); i++) {
        road::TextRow r = road::text_row(i);
        vexa_timestamp_struct t{};
        road::parse_stamp(r.stamp.data(), r.stamp.size(), &t);
        const int64_t day = road::days_of_civil(t.year, t.month, t.day) + 719163;
        // Microseconds since midnight: the fraction is in nanoseconds and is cut to whole
        // microseconds. For 01:02:03 with fraction 500000 this gives 3723 * 1000000 + 500 =
        // 3723000500. The ull factor widens the product, which would overflow 32 bits.
        const uint64_t us =
            ((t.hour * 60u + t.minute) * 60u + t.second) * 1000000ull + t.fraction / 1000u;
        // The amount enters as a whole number of ten-thousandths, matching the four decimals of
        // DEC(18,4): "12.3456" adds 123456. Rounding matters because the product of a binary
        // double may fall just below the whole number. Of the name, only the length counts.
        total += static_cast<uint64_t>(r.id) + static_cast<uint64_t>(r.big) + r.name.size() +
                 static_cast<uint64_t>(std::llround(std::strtod(r.amount.c_str(), nullptr) * 1e4)) +
                 static_cast<uint64_t>(day) + us;
    }
    return total;
}

// The SQLite file the demo server reads, the server, and a data source naming the
// built driver; made once for every road.
struct Setup {
    std::string dir;
    std::string db;
    std::string pwd;
    // Zero is the mark of a failed setup, with the reason in why. The benchmarks test it before
    // they use the server or the password.
    uint32_t rows = 0;
    // Expected checksums by row count. The fetch roads ask for theirs before the timed loop, so
    // working one out never counts as client time.
    std::map<int64_t, uint64_t> sums;
    std::string why;
    // The checksum of the first n rows.
    uint64_t sum(int64_t n)
    {
        auto it = sums.find(n);
        if (it == sums.end()) {
            it = sums.emplace(n, road::expected_checksum(static_cast<uint32_t>(n))).first;
        }
        return it->second;
    }
    xqdemo::DemoServer server;
    // The server is stopped explicitly because a member's own destructor runs only after this
    // body, when the database file it reads would already be deleted. An empty dir means no
    // directory was made, so nothing is removed.
    ~Setup()
    {
        server.stop();
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
    }
};

// Fills the SQLite file with s->rows generated rows in one transaction. On failure it returns
// false with the reason in s->why, and the connection is closed on every path.
bool
load(Setup* s)
{
    sqlite3* db = nullptr;
    // SQLite may hand back a connection even when opening fails, so it is closed here too; closing
    // a null one does nothing.
    if (sqlite3_open(s->db.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        s->why = "cannot create the SQLite file";
        return false;
    }
    sqlite3_stmt* ins = nullptr;
    // The BEGIN at the end of this script stays open until the COMMIT after the loop. Without it
    // each INSERT would be a transaction of its own, which makes a million rows very slow to load.
    bool ok = sqlite3_exec(db,
                           "CREATE TABLE T(ID INT, BIG BIGINT, NAME VARCHAR(32), AMOUNT DEC(18,4), "
                           "STAMP TIMESTAMP); BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO T VALUES(?, ?, ?, ?, ?)", -1, &ins, nullptr) ==
                  SQLITE_OK;
    for (uint32_t i = 0; ok && i < s->rows; i++) {
        road::TextRow r = road::text_row(i);
        sqlite3_bind_int(ins, 1, r.id);
        sqlite3_bind_int64(ins, 2, r.big);
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so r has to
        // live until sqlite3_step has run. The next pass binds all five parameters again before it
        // steps, so the stale pointers are never read.
        sqlite3_bind_text(ins, 3, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, r.amount.data(), static_cast<int>(r.amount.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, r.stamp.data(), static_cast<int>(r.stamp.size()), SQLITE_STATIC);
        ok = sqlite3_step(ins) == SQLITE_DONE && sqlite3_reset(ins) == SQLITE_OK;
    }
    // The statement has to go before sqlite3_close, which refuses to close a connection with
    // unfinalized statements. Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(ins);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // The message belongs to the connection, so it is read before the close.
        s->why = std::string("loading the SQLite file: ") + sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return ok;
}

Setup&
setup()
{
    static Setup s;
    static bool made = false;
    if (made) {
        return s;
    }
    // Set before any work is done, so a failed setup isn't tried again: later callers get the same
    // object with rows 0 and the first reason.
    made = true;
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char tmpl[] = "/tmp/xq_odbc_fetch_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        s.why = "no temporary directory";
        return s;
    }
    // Stored as soon as the directory exists, so the destructor removes it even when a later step
    // fails.
    s.dir = tmpl;
    s.db = s.dir + "/road.db";
    s.rows = road::row_count();
    s.pwd = xqdemo::one_time_password();
    if (s.pwd.empty()) {
        s.why = "no random bytes for the password";
        s.rows = 0;
        return s;
    }
    // The server starts only once the file is loaded and committed. If load failed, why is already
    // set; if it is still empty, the fault was the server's and its reason is taken over.
    if (!load(&s) ||
        !s.server.start(XQ_ROAD_PEER, s.db, s.pwd, "3600000", "/tmp/xq_odbc_peer_XXXXXX")) {
        if (s.why.empty()) {
            s.why = s.server.why();
        }
        s.rows = 0;
        return s;
    }
    // Each ofstream is a temporary that closes at the end of its statement, so both files are
    // complete before any connect reads them. The password isn't written here; each road adds PWD
    // to its connection string.
    std::ofstream(s.dir + "/odbcinst.ini") << "[xq]\nDriver=" << XQODBC_SO << "\n";
    std::ofstream(s.dir + "/odbc.ini")
        << "[road]\nDriver=xq\nSERVER=127.0.0.1:" << s.server.port() << "\nUID=SYSDBA\n";
    // unixODBC finds odbcinst.ini through ODBCSYSINI and the data sources through ODBCINI, so both
    // have to be set before the first connect. The Python programs started later inherit them,
    // which is how they see the same data sources.
    setenv("ODBCSYSINI", s.dir.c_str(), 1);
    setenv("ODBCINI", (s.dir + "/odbc.ini").c_str(), 1);
    return s;
}

// Client CPU seconds and rows added up over the iterations of one run; report turns them into one
// figure.
struct Tally {
    double client = 0;
    uint64_t rows = 0;
};
void
report(benchmark::State& state, const Tally& t)
{
    // A run that failed before it fetched anything sets no counter, which also avoids dividing by
    // zero.
    if (t.rows == 0) {
        return;
    }
    // Seconds to nanoseconds per row: 0.05 s over 100,000 rows gives 500.
    state.counters["client_ns_row"] = t.client * 1e9 / static_cast<double>(t.rows);
}

// The size this run reads, or 0 (skipped) when the table is smaller.
int64_t
size_of(benchmark::State& state, const Setup& s)
{
    const int64_t n = state.range(0);
    // XQ_ROAD_ROWS can make the table smaller than a registered size. Such a run is skipped, since
    // its row count could never match.
    if (n > static_cast<int64_t>(s.rows)) {
        state.SkipWithError("the table holds fewer rows");
        return 0;
    }
    return n;
}

// ---------------------------------------------------------------- the anchor

// The call interface over the first n rows: one fetch per row and a column-data
// call per column, or (bound) bound columns in row sets of 1,000.
void
fetch_vexa(benchmark::State& state, bool bound)
{
    Setup& s = setup();
    if (s.rows == 0) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    const int64_t size = size_of(state, s);
    if (size == 0) {
        return;
    }
    const uint64_t want = s.sum(size);
    const std::string sql = query(size);
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    std::string why;
    const std::string addr = "127.0.0.1:" + std::to_string(s.server.port());
    // Each step runs only if the one before succeeded, and why keeps the reason of the step that
    // failed. A failed allocation is asked about on the parent handle, as the new one doesn't
    // exist.
    bool ok =
        xqdemo::call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "environment", &why) &&
        xqdemo::call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "connection", &why);
    // Kept apart from ok because a later failure, such as a binding, still leaves a session logged
    // in; end_session is told at the end whether there is one.
    const bool in = ok && xqdemo::call_ok(vexa_login(con, addr.c_str(), "SYSDBA", s.pwd.c_str()),
                                          VSQL_HANDLE_DBC, con, "login", &why);
    ok =
        in && xqdemo::call_ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "statement", &why);
    // The bindings store addresses inside this block, so it has to outlive the statement: it is
    // released at the end of the function, after vexa_free_stmt.
    auto rs = std::make_unique<road::RowSet>();
    if (ok && bound) {
        // The attribute's value travels in the pointer argument itself, not behind it. Size and
        // bindings are set once, so the loop relies on them surviving vexa_close_cursor from one
        // iteration to the next.
        ok = xqdemo::call_ok(vexa_set_stmt_attr(
                                 stmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(road::kRowSet)), 0),
                             VSQL_HANDLE_STMT, stmt, "row-set size", &why) &&
             xqdemo::call_ok(vexa_bind_col(stmt, 1, VSQL_C_SLONG, rs->id, 4, rs->id_ind),
                             VSQL_HANDLE_STMT, stmt, "binding ID", &why) &&
             xqdemo::call_ok(vexa_bind_col(stmt, 2, VSQL_C_SBIGINT, rs->big, 8, rs->big_ind),
                             VSQL_HANDLE_STMT, stmt, "binding BIG", &why) &&
             xqdemo::call_ok(
                 vexa_bind_col(stmt, 3, VSQL_C_NCHAR, rs->name, road::kNameCap, rs->name_ind),
                 VSQL_HANDLE_STMT, stmt, "binding NAME", &why) &&
             xqdemo::call_ok(vexa_bind_col(stmt, 4, VSQL_C_DOUBLE, rs->amount, 8, rs->amount_ind),
                             VSQL_HANDLE_STMT, stmt, "binding AMOUNT", &why) &&
             xqdemo::call_ok(vexa_bind_col(stmt, 5, VSQL_C_TIMESTAMP, rs->stamp,
                                           sizeof(vexa_timestamp_struct), rs->stamp_ind),
                             VSQL_HANDLE_STMT, stmt, "binding STAMP", &why);
    }
    Tally t;
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        // The measured span runs from execute to the closed cursor and includes the checksum.
        // fetch_odbc measures the same span, so the shared checksum work is in both sides of a
        // ratio and pulls it a little towards 1.
        double c0 = road::self_cpu_seconds();
        uint64_t sum = 0, n = 0;
        if (!xqdemo::call_ok(vexa_exec_direct(stmt, sql.c_str()), VSQL_HANDLE_STMT, stmt, "execute",
                             &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        if (bound) {
            uint64_t got = 0;
            // The last row set may be partly filled, so only the first got rows are summed; the
            // rest of the arrays still hold the previous set. An error ends the loop just as the
            // end of data does, and the row count check below tells them apart.
            while (vexa_fetch(stmt, &got) == VSQL_SUCCESS) {
                road::checksum(*rs, static_cast<uint32_t>(got), &sum);
                n += got;
            }
        } else {
            // One row at a time into element 0 of each array. The results of vexa_get_data aren't
            // tested per call, which would add work to the timed path; a column that failed shows
            // up in the checksum instead.
            while (vexa_fetch(stmt, nullptr) == VSQL_SUCCESS) {
                vexa_get_data(stmt, 1, VSQL_C_SLONG, &rs->id[0], 4, &rs->id_ind[0]);
                vexa_get_data(stmt, 2, VSQL_C_SBIGINT, &rs->big[0], 8, &rs->big_ind[0]);
                vexa_get_data(stmt, 3, VSQL_C_NCHAR, rs->name[0], road::kNameCap, &rs->name_ind[0]);
                vexa_get_data(stmt, 4, VSQL_C_DOUBLE, &rs->amount[0], 8, &rs->amount_ind[0]);
                vexa_get_data(stmt, 5, VSQL_C_TIMESTAMP, &rs->stamp[0], sizeof(rs->stamp[0]),
                              &rs->stamp_ind[0]);
                road::checksum(*rs, 1, &sum);
                n++;
            }
        }
        vexa_close_cursor(stmt);
        t.client += road::self_cpu_seconds() - c0;
        t.rows += n;
        if (n != static_cast<uint64_t>(size) || sum != want) {
            state.SkipWithError("the call interface delivered other rows");
            break;
        }
    }
    report(state, t);
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, in);
}

void
BM_FetchVexa(benchmark::State& state)
{
    fetch_vexa(state, false);
}
// The registration runs while this constant is initialized, before main, and its value is never
// read, hence maybe_unused. The name string has to match the one print_ratios looks up.
[[maybe_unused]] const bool kFetchVexaRegistered =
    xq_bench::RegisterSizes("BM_FetchVexa", BM_FetchVexa, kSizes, 500000);

void
BM_FetchVexaBound(benchmark::State& state)
{
    fetch_vexa(state, true);
}
[[maybe_unused]] const bool kFetchVexaBoundRegistered =
    xq_bench::RegisterSizes("BM_FetchVexaBound", BM_FetchVexaBound, kSizes, 500000);

// ------------------------------------------------------- unixODBC, C client

std::string
odbc_why(SQLSMALLINT kind, SQLHANDLE h, const char* what,
         decltype(&SQLGetDiagRec) diag = SQLGetDiagRec)
{
    // Zeroed buffers keep the text well formed when there is no diagnostic record: the result is
    // then the step's name with an empty state and message. The state is five characters and a
    // terminator.
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // Only the first record is read. The function has to come from the same side as the handle,
    // because the manager doesn't know handles the driver gave out directly, nor the driver the
    // manager's.
    diag(kind, h, 1, state, &native, msg, sizeof(msg), &len);
    return std::string(what) + ": [" + reinterpret_cast<char*>(state) + "] " +
           reinterpret_cast<char*>(msg);
}

// The entry points a road calls: the manager's, or the driver's own when the
// benchmark loads it itself.
struct Api {
    // A default-built Api goes through the manager; driver_api overwrites every slot. A handle has
    // to be used and freed through the table that allocated it, so fetch_odbc takes one table and
    // uses it throughout.
    decltype(&SQLAllocHandle) alloc = SQLAllocHandle;
    decltype(&SQLSetEnvAttr) set_env = SQLSetEnvAttr;
    decltype(&SQLDriverConnect) connect = SQLDriverConnect;
    decltype(&SQLSetStmtAttr) set_stmt = SQLSetStmtAttr;
    decltype(&SQLBindCol) bind = SQLBindCol;
    decltype(&SQLExecDirect) exec = SQLExecDirect;
    decltype(&SQLFetch) fetch = SQLFetch;
    decltype(&SQLGetData) get = SQLGetData;
    decltype(&SQLFreeStmt) free_stmt = SQLFreeStmt;
    decltype(&SQLFreeHandle) free = SQLFreeHandle;
    decltype(&SQLDisconnect) disconnect = SQLDisconnect;
    decltype(&SQLGetDiagRec) diag = SQLGetDiagRec;
};

// The driver's own entry points, looked up in the built driver once; empty (and
// why set) when it can't be loaded.
const Api*
driver_api(std::string* why)
{
    // The table and the fault are kept for the whole process, so a driver that failed to load
    // gives the same reason to every later run. The library is never closed, which keeps the
    // pointers valid.
    static Api api;
    static std::string fault;
    static bool made = false;
    if (!made) {
        made = true;
        // The driver exports the same SQL names as the manager linked into this program.
        // RTLD_LOCAL keeps them out of the global scope, so they are reached only by dlsym on this
        // handle. RTLD_NOW resolves the driver's own references at load rather than on first use
        // in a timed loop.
        void* so = dlopen(XQODBC_SO, RTLD_NOW | RTLD_LOCAL);
        // Looks up one name and casts it to the type of its slot. Only the first missing name is
        // kept as the fault; without a library the slots become null.
        auto take = [&](auto* slot, const char* name) {
            void* f = so != nullptr ? dlsym(so, name) : nullptr;
            if (f == nullptr && fault.empty()) {
                fault = std::string("the driver has no ") + name;
            }
            *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(f);
        };
        if (so == nullptr) {
            // Set before the lookups, so the load error isn't replaced by a message about a
            // missing function.
            fault = std::string("cannot load the driver: ") + dlerror();
        }
        take(&api.alloc, "SQLAllocHandle");
        take(&api.set_env, "SQLSetEnvAttr");
        take(&api.connect, "SQLDriverConnect");
        take(&api.set_stmt, "SQLSetStmtAttr");
        take(&api.bind, "SQLBindCol");
        take(&api.exec, "SQLExecDirect");
        take(&api.fetch, "SQLFetch");
        take(&api.get, "SQLGetData");
        take(&api.free_stmt, "SQLFreeStmt");
        take(&api.free, "SQLFreeHandle");
        take(&api.disconnect, "SQLDisconnect");
        take(&api.diag, "SQLGetDiagRec");
    }
    *why = fault;
    // One missing function withholds the whole table, so a caller never meets a null slot.
    return fault.empty() ? &api : nullptr;
}

// SQLFetch and one SQLGetData per column over the first n rows, or (bound) bound
// columns in row sets of 1,000, as often as the benchmark asks, on an ODBC 3
// connection made from conn through the entry points of api.
void
fetch_odbc(benchmark::State& state, const std::string& conn, bool bound, const Api& api = Api())
{
    Setup& s = setup();
    // The callers test for a failed setup first. With rows at 0 this would only say that the table
    // is too small and hide the real reason.
    const int64_t size = size_of(state, s);
    if (size == 0) {
        return;
    }
    const uint64_t want = s.sum(size);
    std::string sql = query(size);
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    std::string why;
    api.alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection is allocated from the environment;
    // otherwise the allocation fails with a sequence error.
    api.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    api.alloc(SQL_HANDLE_DBC, env, &con);
    std::string in = conn;
    bool ok = SQL_SUCCEEDED(api.connect(con, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    if (!ok) {
        // Read at once, since the next call on the same handle clears its diagnostics.
        why = odbc_why(SQL_HANDLE_DBC, con, "connect", api.diag);
    }
    ok = ok && SQL_SUCCEEDED(api.alloc(SQL_HANDLE_STMT, con, &st));
    auto rs = std::make_unique<road::RowSet>();
    // The driver writes the size of each row set here through the pointer set below, so this
    // variable has to stay in place until the statement is freed.
    SQLULEN got = 0;
    if (ok && bound) {
        ok = SQL_SUCCEEDED(api.set_stmt(st, SQL_ATTR_ROW_ARRAY_SIZE,
                                        reinterpret_cast<SQLPOINTER>(road::kRowSet), 0)) &&
             SQL_SUCCEEDED(api.set_stmt(st, SQL_ATTR_ROWS_FETCHED_PTR, &got, 0)) &&
             SQL_SUCCEEDED(api.bind(st, 1, SQL_C_SLONG, rs->id, 4, rs->id_ind)) &&
             SQL_SUCCEEDED(api.bind(st, 2, SQL_C_SBIGINT, rs->big, 8, rs->big_ind)) &&
             SQL_SUCCEEDED(api.bind(st, 3, SQL_C_CHAR, rs->name, road::kNameCap, rs->name_ind)) &&
             SQL_SUCCEEDED(api.bind(st, 4, SQL_C_DOUBLE, rs->amount, 8, rs->amount_ind)) &&
             SQL_SUCCEEDED(api.bind(st, 5, SQL_C_TYPE_TIMESTAMP, rs->stamp, sizeof(rs->stamp[0]),
                                    rs->stamp_ind));
        if (!ok) {
            why = odbc_why(SQL_HANDLE_STMT, st, "binding", api.diag);
        }
    }
    Tally t;
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        double c0 = road::self_cpu_seconds();
        uint64_t sum = 0, n = 0;
        if (!SQL_SUCCEEDED(api.exec(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            why = odbc_why(SQL_HANDLE_STMT, st, "execute", api.diag);
            state.SkipWithError(why.c_str());
            break;
        }
        if (bound) {
            SQLRETURN rc;
            // A row set that comes with a warning still holds rows, so it is summed too; stopping
            // there would lose it and fail the count check.
            while ((rc = api.fetch(st)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                road::checksum(*rs, static_cast<uint32_t>(got), &sum);
                n += got;
            }
        } else {
            while (api.fetch(st) == SQL_SUCCESS) {
                api.get(st, 1, SQL_C_SLONG, &rs->id[0], 4, &rs->id_ind[0]);
                api.get(st, 2, SQL_C_SBIGINT, &rs->big[0], 8, &rs->big_ind[0]);
                api.get(st, 3, SQL_C_CHAR, rs->name[0], road::kNameCap, &rs->name_ind[0]);
                api.get(st, 4, SQL_C_DOUBLE, &rs->amount[0], 8, &rs->amount_ind[0]);
                api.get(st, 5, SQL_C_TYPE_TIMESTAMP, &rs->stamp[0], sizeof(rs->stamp[0]),
                        &rs->stamp_ind[0]);
                road::checksum(*rs, 1, &sum);
                n++;
            }
        }
        // Closes the cursor but keeps the statement, its bindings and its attributes. With the
        // cursor still open, the next iteration's execute would be refused.
        api.free_stmt(st, SQL_CLOSE);
        t.client += road::self_cpu_seconds() - c0;
        t.rows += n;
        if (n != static_cast<uint64_t>(size) || sum != want) {
            state.SkipWithError("the driver delivered other rows");
            break;
        }
    }
    report(state, t);
    // Children go before parents: statement, disconnect, connection, environment. ODBC refuses to
    // free a connection that is still connected. After a failed connect the disconnect only
    // returns an error, which is ignored.
    if (st != nullptr) {
        api.free(SQL_HANDLE_STMT, st);
    }
    api.disconnect(con);
    api.free(SQL_HANDLE_DBC, con);
    api.free(SQL_HANDLE_ENV, env);
}

void
BM_FetchOdbc(benchmark::State& state)
{
    Setup& s = setup();
    if (s.rows == 0) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    fetch_odbc(state, "DSN=road;PWD=" + s.pwd, false);
}
[[maybe_unused]] const bool kFetchOdbcRegistered =
    xq_bench::RegisterSizes("BM_FetchOdbc", BM_FetchOdbc, kSizes, 500000);

void
BM_FetchOdbcBound(benchmark::State& state)
{
    Setup& s = setup();
    if (s.rows == 0) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    fetch_odbc(state, "DSN=road;PWD=" + s.pwd, true);
}
[[maybe_unused]] const bool kFetchOdbcBoundRegistered =
    xq_bench::RegisterSizes("BM_FetchOdbcBound", BM_FetchOdbcBound, kSizes, 500000);

// The same two roads on the driver alone: what the driver costs without the
// manager's own work per call.
void
fetch_driver(benchmark::State& state, bool bound)
{
    Setup& s = setup();
    std::string why;
    // The driver is loaded only when the setup worked, so the skip message names whichever of the
    // two failed.
    const Api* api = s.rows == 0 ? nullptr : driver_api(&why);
    if (api == nullptr) {
        state.SkipWithError(s.rows == 0 ? s.why.c_str() : why.c_str());
        return;
    }
    // No manager means no lookup in odbc.ini, so the string spells out the server and user that
    // the "road" data source otherwise supplies.
    fetch_odbc(state,
               "SERVER=127.0.0.1:" + std::to_string(s.server.port()) + ";UID=SYSDBA;PWD=" + s.pwd,
               bound, *api);
}

void
BM_FetchDriver(benchmark::State& state)
{
    fetch_driver(state, false);
}
[[maybe_unused]] const bool kFetchDriverRegistered =
    xq_bench::RegisterSizes("BM_FetchDriver", BM_FetchDriver, kSizes, 500000);

void
BM_FetchDriverBound(benchmark::State& state)
{
    fetch_driver(state, true);
}
[[maybe_unused]] const bool kFetchDriverBoundRegistered =
    xq_bench::RegisterSizes("BM_FetchDriverBound", BM_FetchDriverBound, kSizes, 500000);

// ------------------------------------------------------------------- pyodbc

void
fetch_pyodbc(benchmark::State& state, const std::string& conn, const char* name)
{
    Setup& s = setup();
    const int64_t size = size_of(state, s);
    if (size == 0) {
        return;
    }
    // py_sum walks every row, so its result is kept per size and shared by both pyodbc roads.
    static std::map<int64_t, uint64_t> sums;
    if (sums.count(size) == 0) {
        sums[size] = py_sum(size);
    }
    const uint64_t want = sums[size];
    Tally t;
    for (auto _ : state) {
        // The quotes matter to the shell: a connection string may hold semicolons, which would end
        // the command, and the query holds "<=", which would be read as a redirection. Error
        // output is merged in so that a failure can be reported.
        std::string cmd = std::string("/usr/bin/python3 ") + XQ_FETCH_PY + " '" + conn + "' '" +
                          query(size) + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        // The output is read to its end before pclose, so the program can't block on a full pipe
        // while this side waits for it to exit.
        while (p != nullptr && fgets(buf, sizeof(buf), p) != nullptr) {
            out += buf;
        }
        int status = p != nullptr ? pclose(p) : -1;
        unsigned long long n = 0, sum = 0;
        double cpu = 0;
        // Success takes a zero exit status and exactly the three figures expected: rows, CPU
        // seconds and sum. The CPU time is the program's own report, because this process's clock
        // doesn't cover a child.
        if (status != 0 || sscanf(out.c_str(), "%llu %lf %llu", &n, &cpu, &sum) != 3 ||
            n != static_cast<uint64_t>(size) || sum != want) {
            // The last line of the program's output says why.
            while (!out.empty() && out.back() == '\n') {
                out.pop_back();
            }
            // With a single line rfind returns npos, and npos + 1 wraps to 0, so the whole text is
            // used. The newlines stripped above would otherwise leave an empty last line.
            std::string why = std::string(name) + ": " + out.substr(out.rfind('\n') + 1);
            state.SkipWithError(why.c_str());
            break;
        }
        t.client += cpu;
        t.rows += n;
    }
    report(state, t);
}

void
BM_FetchPyodbc(benchmark::State& state)
{
    Setup& s = setup();
    if (s.rows == 0) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    fetch_pyodbc(state, "DSN=road;PWD=" + s.pwd, "pyodbc");
}
// ArgName puts "/rows:100000" into the run's name, the form print_ratios searches for. The
// iteration count is fixed because each iteration starts a Python process and fetches every row.
BENCHMARK(BM_FetchPyodbc)
    ->Arg(kPySize)
    ->ArgName("rows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// ------------------------------------------------------------- psqlODBC

// The same rows in table T of a PostgreSQL 15 started for the benchmark, reached
// through Debian's psqlODBC under the data source "pgroad".
struct PgRoad {
    xqbench::PgServer server;
    std::string why;
    bool ready = false;
};

PgRoad&
pg_road()
{
    // Made after the setup, so the server stops before the setup's files go.
    Setup& s = setup();
    static std::unique_ptr<PgRoad> r;
    if (r != nullptr) {
        return *r;
    }
    // Stored before the server is checked, so a failed start or load is remembered and not
    // repeated by the second psqlODBC road.
    r = std::make_unique<PgRoad>();
    if (!r->server.up()) {
        r->why = "no PostgreSQL 15 server";
        return *r;
    }
    // Appending keeps the driver and data source sections that setup wrote; opening without app
    // would erase them and break the other roads.
    std::ofstream(s.dir + "/odbcinst.ini", std::ios::app) << "[pg]\nDriver=" << XQ_PSQLODBC << "\n";
    std::ofstream(s.dir + "/odbc.ini", std::ios::app)
        << "[pgroad]\nDriver=pg\nServername=127.0.0.1\nPort=" << r->server.port()
        << "\nDatabase=postgres\nUsername=bench\n";
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &con);
    bool ok = SQL_SUCCEEDED(
        SQLDriverConnect(con, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DSN=pgroad")),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    ok = ok && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con, &st));
    auto exec = [&](const std::string& sql) {
        return SQL_SUCCEEDED(
            SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
    };
    ok = ok && exec("CREATE TABLE T(ID INT, BIG BIGINT, NAME VARCHAR(32), AMOUNT DEC(18,4), "
                    "STAMP TIMESTAMP)");
    // A table made smaller by XQ_ROAD_ROWS is copied whole; with the default of 1,000,000 rows
    // only the first 100,000 go over.
    const uint32_t pg_rows = std::min<uint32_t>(s.rows, kPySize);
    // Statements of up to 1,000 rows save round trips: 2,500 rows would go as 1,000, 1,000 and
    // 500. ODBC commits each statement by default, so the rows are visible to the connections the
    // benchmarks open later.
    for (uint32_t i = 0; ok && i < pg_rows; i += 1000) {
        std::string sql = "INSERT INTO T VALUES ";
        for (uint32_t k = i; k < i + 1000 && k < pg_rows; k++) {
            road::TextRow row = road::text_row(k);
            // The values are pasted in as literals, so this relies on generated names without a
            // single quote. Only the first row of a statement goes without a leading comma.
            sql += (k == i ? "(" : ",(") + std::to_string(row.id) + "," + std::to_string(row.big) +
                   ",'" + row.name + "'," + row.amount + ",'" + row.stamp + "')";
        }
        ok = exec(sql);
    }
    if (!ok) {
        // The diagnostics sit on the handle whose call failed: the statement if it was allocated,
        // otherwise the connection.
        r->why = odbc_why(st != nullptr ? SQL_HANDLE_STMT : SQL_HANDLE_DBC,
                          st != nullptr ? static_cast<SQLHANDLE>(st) : con, "loading PostgreSQL");
    }
    r->ready = ok;
    if (st != nullptr) {
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    SQLDisconnect(con);
    SQLFreeHandle(SQL_HANDLE_DBC, con);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return *r;
}

void
BM_FetchPsqlOdbc(benchmark::State& state)
{
    Setup& s = setup();
    // The order of the test matters: after a failed setup PostgreSQL is never started, as its data
    // source files would have no directory to go into.
    if (s.rows == 0 || !pg_road().ready) {
        state.SkipWithError(s.rows == 0 ? s.why.c_str() : pg_road().why.c_str());
        return;
    }
    fetch_odbc(state, "DSN=pgroad", false);
}
BENCHMARK(BM_FetchPsqlOdbc)
    ->Arg(kPySize)
    ->ArgName("rows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void
BM_FetchPyodbcPsqlOdbc(benchmark::State& state)
{
    Setup& s = setup();
    if (s.rows == 0 || !pg_road().ready) {
        state.SkipWithError(s.rows == 0 ? s.why.c_str() : pg_road().why.c_str());
        return;
    }
    fetch_pyodbc(state, "DSN=pgroad", "pyodbc psqlodbc");
}
BENCHMARK(BM_FetchPyodbcPsqlOdbc)
    ->Arg(kPySize)
    ->ArgName("rows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The ratios of the medians against the anchors, per size.
void
print_ratios(const xq_bench::CounterReporter& rep)
{
    auto median = [&rep](const std::string& run) { return rep.Median(run, "client_ns_row"); };
    std::printf("\nclient CPU per row over the call interface's (medians of the repetitions):\n");
    // An aim of 0 means the road has no limit against this anchor: its ratio is printed without a
    // verdict.
    const struct {
        const char* road;
        const char* anchor;
        double aim;
    } pairs[] = {
        {"BM_FetchOdbc", "BM_FetchVexa", 1.15},
        {"BM_FetchOdbcBound", "BM_FetchVexaBound", 1.15},
        {"BM_FetchDriver", "BM_FetchVexa", 1.15},
        {"BM_FetchDriverBound", "BM_FetchVexaBound", 1.15},
        {"BM_FetchPyodbc", "BM_FetchVexa", 2.5},
        {"BM_FetchPsqlOdbc", "BM_FetchVexa", 0},
        {"BM_FetchPyodbcPsqlOdbc", "BM_FetchVexa", 0},
    };
    for (int64_t n : kSizes) {
        const std::string at = "/rows:" + std::to_string(n);
        for (const auto& p : pairs) {
            const double t = median(p.road + at), a = median(p.anchor + at);
            // Roads that weren't run at this size, or failed, give no positive median and are left
            // out. That is why the pyodbc and psqlODBC lines appear only at 100,000 rows.
            if (t <= 0 || a <= 0) {
                continue;
            }
            // With medians of 550 ns and 500 ns the line shows 1.10x, which meets an aim of 1.15.
            // The verdict uses the unrounded ratio, so a printed 1.15x can still be NOT MET.
            std::printf("  %7lld rows %-22s %.2fx %-17s (%.0f ns / %.0f ns)",
                        static_cast<long long>(n), p.road, t / a, p.anchor, t, a);
            if (p.aim > 0) {
                std::printf(" aim <= %.2f %s", p.aim, t / a <= p.aim ? "met" : "NOT MET");
            }
            std::printf("\n");
        }
        const double ours = median("BM_FetchOdbc" + at), theirs = median("BM_FetchPsqlOdbc" + at);
        if (ours > 0 && theirs > 0) {
            std::printf("  %7lld rows BM_FetchOdbc over BM_FetchPsqlOdbc: %.2fx\n",
                        static_cast<long long>(n), ours / theirs);
        }
    }
}

}  // namespace

int
main(int argc, char** argv)
{
    return xq_bench::RunWithRatios(argc, argv, print_ratios);
}
