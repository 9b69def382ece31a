// 100,000 rows of (INT, VARCHAR(20), DOUBLE) fetched to their end in row sets of
// 1,000 into bound column arrays, as an application does: through the public
// call-interface functions of libxqvexa from the demo server running as a child
// process (the xqpeer program over a SQLite file, answering with row records), so
// that the client's CPU is counted apart from the server's; beside libpq reading
// the same rows with a binary cursor from a PostgreSQL 15 the benchmark starts,
// decoded into the same arrays. Counters: client_ns_row (CPU of this process per
// row) and rows_per_s; the client CPU ratio is printed at the end.
#include <endian.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

#include "demo_server.h"
#include "xqvexa.h"

namespace {

using xqdemo::call_ok;

// With row sets of 1,000 this makes exactly 100 full ones. The PostgreSQL set-up repeats the count
// as generate_series(0, 99999), so the two must change together.
constexpr uint32_t kRows = 100000;
constexpr uint32_t kRowset = 1000;
// The 20 characters of the column plus a terminating zero.
constexpr size_t kTextCap = 21;
const char kSql[] = "SELECT A, B, C FROM T";

// The text of column B for row i, such as row-7. The longest in use, row-99999, has 9 characters.
// The PostgreSQL set-up builds the same text in SQL, and expected_sum relies on its length.
std::string
text_of(uint32_t i)
{
    char b[24];
    int n = snprintf(b, sizeof(b), "row-%u", i);
    return std::string(b, static_cast<size_t>(n));
}

// The application's arrays of one row set, the same on both roads.
struct Arrays {
    // Each column has its own array, with slot k of all of them forming one row. The texts lie
    // kTextCap bytes apart, which is also the buffer size given when column B is bound.
    int32_t a[kRowset];
    char b[kRowset][kTextCap];
    double c[kRowset];
    // Length indicators, one per value; the one for B goes into the checksum.
    slength a_ind[kRowset], b_ind[kRowset], c_ind[kRowset];
};

// Order-free sum over the first n rows of the arrays, to prove the values.
uint64_t
sum_of(const Arrays& r, uint32_t n)
{
    uint64_t s = 0;
    for (uint32_t k = 0; k < n; k++) {
        // Doubling C gives back the row number exactly, as C is half of it. Row 7 has A 7, C 3.5
        // and the text row-7 of 5 characters, which adds 217 + 7 + 5 + 5 = 234.
        s += static_cast<uint64_t>(r.a[k]) * 31 + static_cast<uint64_t>(r.c[k] * 2) +
             strlen(r.b[k]) + static_cast<uint64_t>(r.b_ind[k]);
    }
    return s;
}

// The sum that the whole table must give, worked out without any fetched data. The length is added
// twice, once for the text and once for its indicator. Any change to the terms in sum_of must be
// made here too.
uint64_t
expected_sum()
{
    uint64_t s = 0;
    for (uint32_t i = 0; i < kRows; i++) {
        const size_t len = text_of(i).size();
        s += static_cast<uint64_t>(i) * 31 + static_cast<uint64_t>(i) + len + len;
    }
    return s;
}

// User plus system time of all threads in this process. RUSAGE_SELF leaves out child processes,
// which keeps a server running as a child out of the figure.
double
self_cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The SQLite file the demo server reads, made once.
struct Data {
    std::string dir;
    std::string path;
    std::string why;
    bool ready = false;
    // The file goes first, because rmdir removes only an empty directory. Both names are empty if
    // the directory was never made.
    ~Data()
    {
        if (!path.empty()) {
            unlink(path.c_str());
        }
        if (!dir.empty()) {
            rmdir(dir.c_str());
        }
    }
};

const Data&
data()
{
    static Data d;
    static bool made = false;
    if (made) {
        return d;
    }
    // Set before the work starts, so a failed load is not tried again: later callers get the same
    // object with ready false and the reason in why.
    made = true;
    char tmpl[] = "/tmp/xq_fetch_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        d.why = "no temporary directory";
        return d;
    }
    d.dir = tmpl;
    d.path = d.dir + "/fetch.db";
    sqlite3* db = nullptr;
    sqlite3_stmt* ins = nullptr;
    // The BEGIN puts all the inserts into one transaction; otherwise SQLite would commit each of
    // the 100,000 on its own. The chain stops at the first failure, and the loop below then does
    // not run.
    bool ok =
        sqlite3_open(d.path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "CREATE TABLE T(A INT, B VARCHAR(20), C DOUBLE); BEGIN", nullptr, nullptr,
                     nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "INSERT INTO T VALUES(?, ?, ?)", -1, &ins, nullptr) == SQLITE_OK;
    for (uint32_t i = 0; ok && i < kRows; i++) {
        const std::string t = text_of(i);
        sqlite3_bind_int(ins, 1, static_cast<int>(i));
        sqlite3_bind_text(ins, 2, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i * 0.5);
        // The reset is needed before the next pass, since SQLite refuses to bind to a statement
        // that has been stepped and not reset.
        ok = sqlite3_step(ins) == SQLITE_DONE && sqlite3_reset(ins) == SQLITE_OK;
    }
    // Finalised before the close, because sqlite3_close refuses a connection that still has
    // statements. A null statement is accepted.
    sqlite3_finalize(ins);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // The message belongs to the connection, so it is copied before the close.
        d.why = std::string("loading the SQLite file: ") + sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    d.ready = ok;
    return d;
}

// Client CPU per row in nanoseconds, keyed by road. Tally::report fills it and main reads it for
// the ratio.
std::map<std::string, double>&
client_ns()
{
    static std::map<std::string, double> m;
    return m;
}

// Client CPU and wall time over every iteration of one road.
struct Tally {
    // Both times are in seconds, summed over the iterations.
    double client = 0;
    double wall = 0;
    uint64_t rows = 0;
    // With no rows there is nothing to divide by, so no counter is set and main finds no entry.
    // For example, 0.05 s of CPU over 1,000,000 rows gives 50 ns per row.
    void report(benchmark::State& state, const char* name) const
    {
        if (rows == 0 || wall <= 0) {
            return;
        }
        const double ns = client * 1e9 / static_cast<double>(rows);
        state.counters["client_ns_row"] = ns;
        state.counters["rows_per_s"] = static_cast<double>(rows) / wall;
        // The library may call a benchmark function several times while it looks for an iteration
        // count; each call overwrites the entry, so the last one stands.
        client_ns()[name] = ns;
    }
};

void
BM_FetchBoundRowRecords(benchmark::State& state)
{
    const Data& d = data();
    if (!d.ready) {
        state.SkipWithError(d.why.c_str());
        return;
    }
    // The same password is given to the server at its start and to the login below.
    const std::string pwd = xqdemo::one_time_password();
    xqdemo::DemoServer peer;
    if (pwd.empty() ||
        !peer.start(XQ_FETCH_PEER, d.path, pwd, "3600000", "/tmp/xq_fetch_peer_XXXXXX")) {
        state.SkipWithError(pwd.empty() ? "no random bytes" : peer.why().c_str());
        return;
    }
    auto rs = std::make_unique<Arrays>();
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    std::string why;
    const std::string addr = "127.0.0.1:" + std::to_string(peer.port());
    // The chain stops at the first failure, leaving later handles null and the reason in why. Each
    // call names the handle to ask for its error: a failed connection allocation is looked up on
    // the environment, a failed statement allocation on the connection.
    bool ok = call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "env", &why) &&
              call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "con", &why);
    // Kept apart from ok, because end_session must know about the login even when a later step has
    // failed.
    const bool logged_in = ok && call_ok(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()),
                                         VSQL_HANDLE_DBC, con, "login", &why);
    // The row-set size is an integer passed in the pointer argument. The columns are bound and the
    // statement prepared once, so each fetch of each iteration writes into the same arrays.
    ok = logged_in && call_ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "stmt", &why) &&
         call_ok(vexa_set_stmt_attr(stmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(kRowset)), 0),
                 VSQL_HANDLE_STMT, stmt, "row-set size", &why) &&
         call_ok(vexa_bind_col(stmt, 1, VSQL_C_SLONG, rs->a, 4, rs->a_ind), VSQL_HANDLE_STMT, stmt,
                 "bind A", &why) &&
         call_ok(vexa_bind_col(stmt, 2, VSQL_C_NCHAR, rs->b, kTextCap, rs->b_ind), VSQL_HANDLE_STMT,
                 stmt, "bind B", &why) &&
         call_ok(vexa_bind_col(stmt, 3, VSQL_C_DOUBLE, rs->c, 8, rs->c_ind), VSQL_HANDLE_STMT, stmt,
                 "bind C", &why) &&
         call_ok(vexa_prepare(stmt, kSql), VSQL_HANDLE_STMT, stmt, "prepare", &why);
    const uint64_t want = expected_sum();
    Tally t;
    for (auto _ : state) {
        // A failed set-up is reported from inside the loop, so control still reaches the clean-up
        // below.
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        // The measured span covers executing, fetching, summing and closing the cursor. The libpq
        // road also sums inside its span, so that cost falls on both.
        const double c0 = self_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        uint64_t sum = 0;
        uint64_t total = 0;
        ok = call_ok(vexa_exec(stmt), VSQL_HANDLE_STMT, stmt, "execute", &why);
        for (;;) {
            uint64_t n = 0;
            // After a failed execute the code for no data is put in place of a fetch, which ends
            // the loop with ok still false.
            int32_t rc = ok ? vexa_fetch(stmt, &n) : VSQL_NO_DATA;
            if (rc == VSQL_NO_DATA) {
                break;
            }
            if (!call_ok(rc, VSQL_HANDLE_STMT, stmt, "fetch", &why)) {
                ok = false;
                break;
            }
            // The rows must be summed now, because the next fetch overwrites the arrays.
            sum += sum_of(*rs, static_cast<uint32_t>(n));
            total += n;
        }
        // Done on failure as well. The prepared statement is executed again on the next pass, so
        // its cursor must not stay open.
        vexa_close_cursor(stmt);
        t.client += self_cpu_seconds() - c0;
        t.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        t.rows += total;
        // The count catches missing or extra rows, and the sum catches wrong values among the
        // right number of rows.
        if (ok && (total != kRows || sum != want)) {
            why = "wrong rows";
            ok = false;
        }
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    t.report(state, "vexa");
    state.SetItemsProcessed(static_cast<int64_t>(t.rows));
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, logged_in);
    peer.stop();
}
// Part of the work happens in the server process, so the run length and rates go by wall time and
// not by this process's CPU time.
BENCHMARK(BM_FetchBoundRowRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

#ifdef XQ_BENCH_LIBPQ
// Takes over the result and clears it whatever the status, so a PQexec call can be passed in
// directly.
bool
pg_ok(PGresult* r, ExecStatusType want)
{
    bool ok = PQresultStatus(r) == want;
    PQclear(r);
    return ok;
}

// One binary row into slot k; false when a value is malformed.
bool
pg_row(const PGresult* r, int i, Arrays* rs, uint32_t k)
{
    // The lengths are checked before the fixed-size copies below. A NULL in either column has
    // length 0 and is refused too.
    if (PQgetlength(r, i, 0) != 4 || PQgetlength(r, i, 2) != 8) {
        return false;
    }
    uint32_t a;
    memcpy(&a, PQgetvalue(r, i, 0), 4);
    // Binary values arrive in network byte order, so they are swapped on a little-endian host.
    rs->a[k] = static_cast<int32_t>(be32toh(a));
    rs->a_ind[k] = 4;
    const int len = PQgetlength(r, i, 1);
    // At most 20 bytes are copied, leaving room for the zero. The indicator keeps the full length,
    // so a cut text would spoil the checksum: a length of 25 would add 20 + 25 where a whole text
    // adds its length twice.
    const size_t n = std::min(static_cast<size_t>(len), kTextCap - 1);
    memcpy(rs->b[k], PQgetvalue(r, i, 1), n);
    rs->b[k][n] = '\0';
    rs->b_ind[k] = len;
    uint64_t c;
    // The swap is done on an integer, and only the finished bits are copied into the double.
    memcpy(&c, PQgetvalue(r, i, 2), 8);
    c = be64toh(c);
    memcpy(&rs->c[k], &c, 8);
    rs->c_ind[k] = 8;
    return true;
}

void
BM_PqFetchBinaryCursor(benchmark::State& state)
{
    xqbench::PgServer pg;
    if (!pg.up()) {
        state.SkipWithError("no local PostgreSQL");
        return;
    }
    PGconn* c = PQconnectdb(pg.conninfo().c_str());
    // PQexec returns the result of the last statement in the string, here the INSERT. VACUUM has a
    // call of its own because it cannot run inside a transaction, and several statements in one
    // string form one.
    if (PQstatus(c) != CONNECTION_OK ||
        !pg_ok(PQexec(c, "CREATE TABLE t(a int, b varchar(20), c double precision);"
                         "INSERT INTO t SELECT i, 'row-' || i, i * 0.5 "
                         "FROM generate_series(0, 99999) i"),
               PGRES_COMMAND_OK) ||
        // The first scan would set the rows' hint bits; a timed scan should not pay for that.
        !pg_ok(PQexec(c, "VACUUM ANALYZE t"), PGRES_COMMAND_OK)) {
        state.SkipWithError("libpq set-up failed");
        PQfinish(c);
        return;
    }
    auto rs = std::make_unique<Arrays>();
    const uint64_t want = expected_sum();
    const std::string fetch = "FETCH " + std::to_string(kRowset) + " FROM f";
    Tally t;
    for (auto _ : state) {
        const double c0 = self_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        // The cursor exists only within a transaction, hence the BEGIN. Both calls are inside the
        // measured span, as the execute is on the other road.
        bool ok =
            pg_ok(PQexec(c, "BEGIN"), PGRES_COMMAND_OK) &&
            pg_ok(PQexec(c, "DECLARE f BINARY CURSOR FOR SELECT a, b, c FROM t"), PGRES_COMMAND_OK);
        uint64_t sum = 0;
        uint64_t total = 0;
        while (ok) {
            PGresult* r = PQexec(c, fetch.c_str());
            if (PQresultStatus(r) != PGRES_TUPLES_OK || PQnfields(r) != 3) {
                PQclear(r);
                ok = false;
                break;
            }
            const int n = PQntuples(r);
            // FETCH asks for at most kRowset rows, which keeps i within the arrays. A malformed
            // row clears ok, and the result is then rejected below whatever the sum.
            for (int i = 0; ok && i < n; i++) {
                ok = pg_row(r, i, rs.get(), static_cast<uint32_t>(i));
            }
            PQclear(r);
            sum += sum_of(*rs, static_cast<uint32_t>(n));
            total += static_cast<uint64_t>(n);
            // A short set marks the end. The 100,000 rows fill 100 sets exactly, so it takes a
            // further FETCH returning 0 rows to get here.
            if (n < static_cast<int>(kRowset)) {
                break;
            }
        }
        // After a failure these are left out; the run ends below and PQfinish drops the open
        // transaction with the connection.
        ok = ok && pg_ok(PQexec(c, "CLOSE f"), PGRES_COMMAND_OK) &&
             pg_ok(PQexec(c, "COMMIT"), PGRES_COMMAND_OK);
        t.client += self_cpu_seconds() - c0;
        t.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        t.rows += total;
        if (!ok || total != kRows || sum != want) {
            state.SkipWithError("libpq fetched wrong rows");
            break;
        }
    }
    t.report(state, "libpq");
    state.SetItemsProcessed(static_cast<int64_t>(t.rows));
    PQfinish(c);
}
BENCHMARK(BM_PqFetchBinaryCursor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

}  // namespace

int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    const auto& m = client_ns();
    auto v = m.find("vexa");
    auto p = m.find("libpq");
    // The ratio needs both roads. If libpq was not built in, was filtered out or fetched no rows,
    // its entry is absent and no line is printed. With 30 ns against 60 ns it prints 0.50, so a
    // value below 1 means that the vexa client uses less CPU.
    if (v != m.end() && p != m.end() && p->second > 0) {
        std::printf("\nfetch ratio: vexa / libpq client CPU per row: %.2f (%.0f ns / %.0f ns)\n",
                    v->second / p->second, v->second, p->second);
    }
    benchmark::Shutdown();
    return 0;
}
