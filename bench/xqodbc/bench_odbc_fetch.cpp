// Client CPU per row of 100,000 road rows (INT, BIGINT, VARCHAR(32), DEC(18,4),
// TIMESTAMP) from the demo server, one row per fetch and one column-data call per
// column: through the call interface directly (the anchor), through unixODBC with
// this driver (aim: at most 1.3 times the anchor), and through pyodbc's fetchall()
// under the same data source (aim: at most 3 times, Python objects included). Beside
// them the same C client and pyodbc through psqlODBC, fetching the same rows from a
// PostgreSQL 15 the benchmark starts (this driver's client CPU per row at most
// psqlODBC's). XQ_ROAD_ROWS=N changes the row count.
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_pg.h"
#include "demo_server.h"
#include "road_peer.h"
#include "road_rows.h"
#include "xqvexa.h"

namespace {

const char kQuery[] = "SELECT ID, BIG, NAME, AMOUNT, STAMP FROM T";

static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == sizeof(vexa_timestamp_struct));

uint32_t
rows_wanted()
{
    return getenv("XQ_ROAD_ROWS") != nullptr ? road::row_count() : 100000;
}

// The SQLite file the demo server reads, the server, and a data source naming the
// built driver; made once for every road.
struct Setup {
    std::string dir;
    std::string db;
    std::string pwd;
    uint32_t rows = 0;
    uint64_t sum = 0;
    std::string why;
    xqdemo::DemoServer server;
    ~Setup()
    {
        server.stop();
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
    }
};

bool
load(Setup* s)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(s->db.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        s->why = "cannot create the SQLite file";
        return false;
    }
    sqlite3_stmt* ins = nullptr;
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
        sqlite3_bind_text(ins, 3, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, r.amount.data(), static_cast<int>(r.amount.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, r.stamp.data(), static_cast<int>(r.stamp.size()), SQLITE_STATIC);
        ok = sqlite3_step(ins) == SQLITE_DONE && sqlite3_reset(ins) == SQLITE_OK;
    }
    sqlite3_finalize(ins);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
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
    made = true;
    char tmpl[] = "/tmp/xq_odbc_fetch_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        s.why = "no temporary directory";
        return s;
    }
    s.dir = tmpl;
    s.db = s.dir + "/road.db";
    s.rows = rows_wanted();
    s.sum = road::expected_checksum(s.rows);
    s.pwd = xqdemo::one_time_password();
    if (s.pwd.empty()) {
        s.why = "no random bytes for the password";
        s.rows = 0;
        return s;
    }
    if (!load(&s) ||
        !s.server.start(XQ_ROAD_PEER, s.db, s.pwd, "3600000", "/tmp/xq_odbc_peer_XXXXXX")) {
        if (s.why.empty()) {
            s.why = s.server.why();
        }
        s.rows = 0;
        return s;
    }
    std::ofstream(s.dir + "/odbcinst.ini") << "[xq]\nDriver=" << XQODBC_SO << "\n";
    std::ofstream(s.dir + "/odbc.ini")
        << "[road]\nDriver=xq\nSERVER=127.0.0.1:" << s.server.port() << "\nUID=SYSDBA\n";
    setenv("ODBCSYSINI", s.dir.c_str(), 1);
    setenv("ODBCINI", (s.dir + "/odbc.ini").c_str(), 1);
    return s;
}

struct Tally {
    double client = 0;
    uint64_t rows = 0;
};
std::map<std::string, Tally>&
results()
{
    // Kept past the static objects: the ratios are printed at exit.
    static auto* r = new std::map<std::string, Tally>();
    return *r;
}

void
report(benchmark::State& state, const char* name, const Tally& t)
{
    if (t.rows == 0) {
        return;
    }
    state.counters["client_ns_row"] = t.client * 1e9 / static_cast<double>(t.rows);
    results()[name] = t;
}

// ---------------------------------------------------------------- the anchor

void
BM_FetchVexa(benchmark::State& state)
{
    Setup& s = setup();
    if (s.rows == 0) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    std::string why;
    const std::string addr = "127.0.0.1:" + std::to_string(s.server.port());
    bool ok =
        xqdemo::call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "environment", &why) &&
        xqdemo::call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "connection", &why);
    const bool in = ok && xqdemo::call_ok(vexa_login(con, addr.c_str(), "SYSDBA", s.pwd.c_str()),
                                          VSQL_HANDLE_DBC, con, "login", &why);
    ok =
        in && xqdemo::call_ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "statement", &why);
    auto rs = std::make_unique<road::RowSet>();
    Tally t;
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        double c0 = road::self_cpu_seconds();
        uint64_t sum = 0, n = 0;
        if (!xqdemo::call_ok(vexa_exec_direct(stmt, kQuery), VSQL_HANDLE_STMT, stmt, "execute",
                             &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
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
        vexa_close_cursor(stmt);
        t.client += road::self_cpu_seconds() - c0;
        t.rows += n;
        if (n != s.rows || sum != s.sum) {
            state.SkipWithError("the call interface delivered other rows");
            break;
        }
    }
    report(state, "vexa", t);
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, in);
}
BENCHMARK(BM_FetchVexa)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ------------------------------------------------------- unixODBC, C client

std::string
odbc_why(SQLSMALLINT kind, SQLHANDLE h, const char* what)
{
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof(msg), &len);
    return std::string(what) + ": [" + reinterpret_cast<char*>(state) + "] " +
           reinterpret_cast<char*>(msg);
}

// SQLFetch and one SQLGetData per column over the whole query, as often as the
// benchmark asks, on an ODBC 3 connection made from conn.
void
fetch_odbc(benchmark::State& state, const std::string& conn, const char* name, bool check_sum)
{
    Setup& s = setup();
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    std::string why;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &con);
    std::string in = conn;
    bool ok = SQL_SUCCEEDED(SQLDriverConnect(con, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                             SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    if (!ok) {
        why = odbc_why(SQL_HANDLE_DBC, con, "connect");
    }
    ok = ok && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con, &st));
    auto rs = std::make_unique<road::RowSet>();
    Tally t;
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        double c0 = road::self_cpu_seconds();
        uint64_t sum = 0, n = 0;
        if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)),
                                         SQL_NTS))) {
            why = odbc_why(SQL_HANDLE_STMT, st, "execute");
            state.SkipWithError(why.c_str());
            break;
        }
        while (SQLFetch(st) == SQL_SUCCESS) {
            SQLGetData(st, 1, SQL_C_SLONG, &rs->id[0], 4, &rs->id_ind[0]);
            SQLGetData(st, 2, SQL_C_SBIGINT, &rs->big[0], 8, &rs->big_ind[0]);
            SQLGetData(st, 3, SQL_C_CHAR, rs->name[0], road::kNameCap, &rs->name_ind[0]);
            SQLGetData(st, 4, SQL_C_DOUBLE, &rs->amount[0], 8, &rs->amount_ind[0]);
            SQLGetData(st, 5, SQL_C_TYPE_TIMESTAMP, &rs->stamp[0], sizeof(rs->stamp[0]),
                       &rs->stamp_ind[0]);
            road::checksum(*rs, 1, &sum);
            n++;
        }
        SQLFreeStmt(st, SQL_CLOSE);
        t.client += road::self_cpu_seconds() - c0;
        t.rows += n;
        if (n != s.rows || (check_sum && sum != s.sum)) {
            state.SkipWithError("the driver delivered other rows");
            break;
        }
    }
    report(state, name, t);
    if (st != nullptr) {
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    SQLDisconnect(con);
    SQLFreeHandle(SQL_HANDLE_DBC, con);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void
BM_FetchOdbc(benchmark::State& state)
{
    Setup& s = setup();
    if (s.rows == 0) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    fetch_odbc(state, "DSN=road;PWD=" + s.pwd, "odbc", true);
}
BENCHMARK(BM_FetchOdbc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ------------------------------------------------------------------- pyodbc

void
fetch_pyodbc(benchmark::State& state, const std::string& conn, const char* name)
{
    Setup& s = setup();
    Tally t;
    for (auto _ : state) {
        std::string cmd = std::string("/usr/bin/python3 ") + XQ_FETCH_PY + " '" + conn + "' '" +
                          kQuery + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p != nullptr && fgets(buf, sizeof(buf), p) != nullptr) {
            out += buf;
        }
        int status = p != nullptr ? pclose(p) : -1;
        unsigned long long n = 0;
        double cpu = 0;
        if (status != 0 || sscanf(out.c_str(), "%llu %lf", &n, &cpu) != 2 || n != s.rows) {
            // The last line of the program's output says why.
            while (!out.empty() && out.back() == '\n') {
                out.pop_back();
            }
            std::string why = std::string(name) + ": " + out.substr(out.rfind('\n') + 1);
            state.SkipWithError(why.c_str());
            break;
        }
        t.client += cpu;
        t.rows += n;
    }
    report(state, name, t);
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
BENCHMARK(BM_FetchPyodbc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    r = std::make_unique<PgRoad>();
    if (!r->server.up()) {
        r->why = "no PostgreSQL 15 server";
        return *r;
    }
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
    for (uint32_t i = 0; ok && i < s.rows; i += 1000) {
        std::string sql = "INSERT INTO T VALUES ";
        for (uint32_t k = i; k < i + 1000 && k < s.rows; k++) {
            road::TextRow row = road::text_row(k);
            sql += (k == i ? "(" : ",(") + std::to_string(row.id) + "," + std::to_string(row.big) +
                   ",'" + row.name + "'," + row.amount + ",'" + row.stamp + "')";
        }
        ok = exec(sql);
    }
    if (!ok) {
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
    if (s.rows == 0 || !pg_road().ready) {
        state.SkipWithError(s.rows == 0 ? s.why.c_str() : pg_road().why.c_str());
        return;
    }
    fetch_odbc(state, "DSN=pgroad", "psqlodbc", true);
}
BENCHMARK(BM_FetchPsqlOdbc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
BENCHMARK(BM_FetchPyodbcPsqlOdbc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The ratios against the anchor, after the roads ran.
struct Ratios {
    ~Ratios()
    {
        auto& r = results();
        auto a = r.find("vexa");
        if (a == r.end()) {
            return;
        }
        double anchor = a->second.client / static_cast<double>(a->second.rows);
        for (const auto& [name, t] : r) {
            if (name != "vexa") {
                printf("%s: %.2fx the call interface's client CPU per row\n", name.c_str(),
                       t.client / static_cast<double>(t.rows) / anchor);
            }
        }
    }
} g_ratios;

}  // namespace
