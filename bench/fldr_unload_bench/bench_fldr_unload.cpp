// The loader's unloading road: vexa_fldr_select and vexa_fldr_get_bdta over
// 100,000 rows in blocks of 1,000, the client thread's CPU per row. The anchor is
// libpq reading the same rows with COPY ... TO STDOUT (FORMAT binary).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_login_int.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

// Unloads one 100,000-row table again and again and reports rows and bytes per second. World
// starts a SQLite-mode peer, logs in and fills the table once; the benchmark then runs the select
// and fetches blocks until the end code on the same statement. With XQ_BENCH_LIBPQ defined, a
// PostgreSQL table of the same shape is read through COPY for comparison. Both sides run ten
// iterations and keep their setup outside the timed loop.
constexpr int kRows = 100000;
// The row limit is written into the SQL and must stay equal to kRows, which the item rate uses. X
// = 3 gives the row 3, 'value number 3', 1.5.
const char* const kFill =
    "INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < "
    "100000) SELECT X, 'value number ' || X, X * 0.5 FROM N";

struct World {
    std::unique_ptr<xqpeer::Peer> peer;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    bool ok = false;

    // An early return leaves ok false and the later handles null, which the destructor checks for.
    World()
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        peer = std::make_unique<xqpeer::Peer>(cfg);
        if (!peer->start()) {
            return;
        }
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0) {
            return;
        }
        const std::string server = "127.0.0.1:" + std::to_string(peer->port());
        // The chain stops at the first failure, so ok is true only once the table is filled.
        ok = vexa_login(con, server.c_str(), "SYSDBA", "SYSDBA") == 0 &&
             vexa_alloc_stmt_inner(con, &stmt) == 0 &&
             vexa_exec_direct(stmt, "CREATE TABLE T(A INT, B VARCHAR(32), C DOUBLE)") == 0 &&
             vexa_exec_direct(stmt, kFill) == 0;
    }
    // Releases in reverse order of creation: statement, connection, environment. The peer member
    // is destroyed after this body, so it still exists during the logout.
    ~World()
    {
        if (stmt != nullptr) {
            vexa_free_stmt_inner(stmt, 0);
        }
        if (con != nullptr) {
            vexa_logout(con);
            vexa_free_con_inner(con);
        }
        if (env != nullptr) {
            vexa_free_env_inner(env);
        }
    }
};

void
BM_FldrUnload(benchmark::State& state)
{
    static World w;
    if (!w.ok) {
        state.SkipWithError("no SQLite-mode peer");
        return;
    }
    std::vector<uint8_t> buf(16u << 20);
    uint64_t bytes = 0;
    for (auto _ : state) {
        // The statement is shared by all iterations, so a cursor left open by the previous one is
        // closed before the next select.
        if (w.stmt->cursor_open) {
            vexa_close_cursor(w.stmt);
        }
        if (vexa_fldr_select(w.stmt, "SELECT A, B, C FROM T", 1000) != 0) {
            state.SkipWithError("select failed");
            break;
        }
        uint32_t len = 0;
        int32_t rc = 0;
        // A return of 0 means a block was delivered and its length is added; any other code ends
        // the loop.
        while ((rc = vexa_fldr_get_bdta(w.stmt, buf.data(), static_cast<uint32_t>(buf.size()),
                                        &len)) == 0) {
            bytes += len;
        }
        // 100 is the normal end of the rows; another code marks the run as failed.
        if (rc != 100) {
            state.SkipWithError("unload failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FldrUnload)->Unit(benchmark::kMillisecond)->Iterations(10);

#ifdef XQ_BENCH_LIBPQ
void
BM_LibpqCopyBinary(benchmark::State& state)
{
    static xqbench::PgServer pg;
    if (!pg.up()) {
        state.SkipWithError("no PostgreSQL 15");
        return;
    }
    PGconn* c = PQconnectdb(pg.conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        state.SkipWithError("no libpq connection");
        // libpq allocates the connection object even when connecting fails, so it is released here
        // too.
        PQfinish(c);
        return;
    }
    PQclear(PQexec(c, "DROP TABLE IF EXISTS t"));
    PQclear(PQexec(c, "CREATE TABLE t(a int, b varchar(32), c double precision)"));
    PQclear(PQexec(c, "INSERT INTO t SELECT x, 'value number ' || x, x * 0.5 "
                      "FROM generate_series(1, 100000) x"));
    uint64_t bytes = 0;
    for (auto _ : state) {
        PGresult* r = PQexec(c, "COPY (SELECT a, b, c FROM t) TO STDOUT (FORMAT binary)");
        if (PQresultStatus(r) != PGRES_COPY_OUT) {
            PQclear(r);
            state.SkipWithError("COPY failed");
            break;
        }
        PQclear(r);
        char* row = nullptr;
        int n = 0;
        // A positive return is the length of one row in a buffer that libpq allocated and the
        // caller must free; -1 ends the copy.
        while ((n = PQgetCopyData(c, &row, 0)) > 0) {
            bytes += static_cast<uint64_t>(n);
            PQfreemem(row);
        }
        // Collects the command's final result, which follows the copy data.
        PQclear(PQgetResult(c));
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LibpqCopyBinary)->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

}  // namespace

BENCHMARK_MAIN();
