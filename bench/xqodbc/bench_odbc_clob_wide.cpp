// One CLOB of 250,001 characters read back as SQL_C_WCHAR with SQLGetData, a
// small buffer (7 bytes: two UTF-16 units a call) and a page-sized one, through
// this driver from the demo server and through psqlODBC from a PostgreSQL 15 the
// benchmark starts (a TEXT column). The text is ASCII or CJK (three bytes a
// character in the servers' UTF-8); both have the same number of characters, so
// both take the same number of calls. The figure is the client's time a call:
// the aim is a CJK piece within twice an ASCII piece's cost, whatever the buffer.
// psqlODBC has the whole value in its row; this driver reads it from the server
// in pieces of some 31 KB through its locator.
// Each iteration reads the whole value; the text assembled from the pieces is
// checked against the one inserted after the timed loop.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_aims.h"
#include "odbc_bench_setup.h"

namespace {

constexpr size_t kChars = 250001;

// The value of row k: 0 ASCII, 1 CJK, as UTF-16 units (all in the BMP).
const std::u16string&
text(int k)
{
    static const std::u16string values[2] = {
        [] {
            std::u16string a;
            for (size_t i = 0; i < kChars; i++) {
                a.push_back(static_cast<char16_t>(u'a' + i % 26));
            }
            return a;
        }(),
        [] {
            std::u16string c;
            for (size_t i = 0; i < kChars; i++) {
                c.push_back(static_cast<char16_t>(0x65E5 + i % 64));
            }
            return c;
        }()};
    return values[k];
}

using odbc_bench::odbc_why;

odbc_bench::Setup&
setup()
{
    return odbc_bench::setup("cw", nullptr, false);
}

// A connection with table C holding both values, kept for the program's run.
struct Session {
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    std::string why;
    bool ok = false;
    ~Session()
    {
        if (con != nullptr) {
            SQLDisconnect(con);
            SQLFreeHandle(SQL_HANDLE_DBC, con);
        }
        if (env != nullptr) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
    }
};

bool
exec(SQLHDBC con, const char* sql, std::string* why)
{
    SQLHSTMT q = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, con, &q);
    const bool ok = SQL_SUCCEEDED(
        SQLExecDirect(q, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
    if (!ok) {
        *why = odbc_why(SQL_HANDLE_STMT, q, sql);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, q);
    return ok;
}

Session&
session(bool pg)
{
    static std::unique_ptr<Session> ses[2];
    std::unique_ptr<Session>& s = ses[pg ? 1 : 0];
    if (s != nullptr) {
        return *s;
    }
    s = std::make_unique<Session>();
    odbc_bench::Setup& up = setup();
    if (!up.up || (pg && !up.pg->up())) {
        s->why = up.up ? "no PostgreSQL 15 server" : up.why;
        return *s;
    }
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s->env);
    SQLSetEnvAttr(s->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, s->env, &s->con);
    std::string in = pg ? std::string("DSN=pgroad") : "DSN=road;PWD=" + up.pwd;
    if (!SQL_SUCCEEDED(SQLDriverConnect(s->con, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        s->why = odbc_why(SQL_HANDLE_DBC, s->con, "connect");
        return *s;
    }
    SQLSetConnectAttr(s->con, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
    exec(s->con, "DROP TABLE IF EXISTS C", &s->why);
    if (!exec(s->con, pg ? "CREATE TABLE C (K INT, V TEXT)" : "CREATE TABLE C (K INT, V CLOB)",
              &s->why)) {
        return *s;
    }
    for (int k = 0; k < 2; k++) {
        SQLHSTMT q = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, s->con, &q);
        SQLINTEGER key = k;
        std::u16string v = text(k);
        SQLLEN vlen = static_cast<SQLLEN>(v.size() * 2);
        const bool ok =
            SQL_SUCCEEDED(SQLBindParameter(q, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                           &key, 0, nullptr)) &&
            SQL_SUCCEEDED(SQLBindParameter(q, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                                           kChars, 0, v.data(), vlen, &vlen)) &&
            SQL_SUCCEEDED(SQLExecDirect(
                q, reinterpret_cast<SQLCHAR*>(const_cast<char*>("INSERT INTO C VALUES (?, ?)")),
                SQL_NTS));
        if (!ok) {
            s->why = odbc_why(SQL_HANDLE_STMT, q, "insert");
        }
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        if (!ok) {
            return *s;
        }
    }
    s->ok = true;
    return *s;
}

// Reads row k's value in pieces of buf bytes into out; the calls made, or -1
// with why.
int64_t
read_value(SQLHDBC con, int k, SQLLEN buf, std::u16string* out, std::string* why)
{
    out->clear();
    SQLHSTMT q = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, con, &q);
    const std::string sql = "SELECT V FROM C WHERE K = " + std::to_string(k);
    if (!SQL_SUCCEEDED(SQLExecDirect(q, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                     SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(q))) {
        *why = odbc_why(SQL_HANDLE_STMT, q, "query");
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        return -1;
    }
    std::vector<char16_t> piece(static_cast<size_t>(buf) / 2 + 1);
    int64_t calls = 0;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(q, 1, SQL_C_WCHAR, piece.data(), buf, &ind);
        calls++;
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            *why = odbc_why(SQL_HANDLE_STMT, q, "get data");
            calls = -1;
            break;
        }
        // A cut piece fills the buffer but for its terminator.
        const SQLLEN room = (buf - 2) / 2 * 2;
        const SQLLEN got =
            rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
        out->append(piece.data(), static_cast<size_t>(got / 2));
        if (rc == SQL_SUCCESS) {
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, q);
    return calls;
}

void
BM_ClobWide(benchmark::State& state, bool pg)
{
    const int k = static_cast<int>(state.range(0));
    const SQLLEN buf = static_cast<SQLLEN>(state.range(1));
    Session& s = session(pg);
    if (!s.ok) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    std::u16string got;
    std::string why;
    int64_t calls = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int64_t n = read_value(s.con, k, buf, &got, &why);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n < 0) {
            state.SkipWithError(why.c_str());
            return;
        }
        calls += n;
    }
    if (got != text(k)) {
        state.SkipWithError("the pieces do not give the value inserted");
        return;
    }
    state.counters["us_per_call"] = calls > 0 ? wall * 1e6 / static_cast<double>(calls) : 0;
}

void
register_all()
{
    for (int pg = 0; pg < 2; pg++) {
        for (int k = 0; k < 2; k++) {
            for (int64_t buf : {7, 4096}) {
                benchmark::RegisterBenchmark(pg ? "BM_ClobWide/psqlodbc" : "BM_ClobWide/xq",
                                             [pg](benchmark::State& st) { BM_ClobWide(st, pg); })
                    ->Args({k, buf})
                    ->ArgNames({"cjk", "buf"})
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

[[maybe_unused]] const bool kRegistered = (register_all(), true);

}  // namespace

XQ_BENCH_AIMS_MAIN({
    {"BM_ClobWide/xq/cjk:1/buf:7/iterations:1/real_time",
     "BM_ClobWide/xq/cjk:0/buf:7/iterations:1/real_time", 0.5, "CJK piece over ASCII piece"},
    {"BM_ClobWide/xq/cjk:1/buf:4096/iterations:1/real_time",
     "BM_ClobWide/xq/cjk:0/buf:4096/iterations:1/real_time", 0.5, "CJK piece over ASCII piece"},
    {"BM_ClobWide/xq/cjk:1/buf:7/iterations:1/real_time",
     "BM_ClobWide/psqlodbc/cjk:1/buf:7/iterations:1/real_time", 0.1,
     "psqlODBC holds the whole value in the row"},
    {"BM_ClobWide/xq/cjk:0/buf:7/iterations:1/real_time",
     "BM_ClobWide/psqlodbc/cjk:0/buf:7/iterations:1/real_time", 0.1,
     "psqlODBC holds the whole value in the row"},
})
