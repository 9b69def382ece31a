// A SELECT of 100 rows run through prepare, execute and fetch: answered from the
// result-set cache (the server marked the result cacheable once), beside the same
// query answered each time by the loopback peer's SQLite mode.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "xq/cpu.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

constexpr uint32_t kRows = 100;
const char* const kSql = "SELECT A, B FROM T";
// Both peers give the same server identity, so the SQLite run uses a text of its
// own and never meets the first run's cached result.
const char* const kSqliteSql = "SELECT A, B FROM T WHERE A >= 0";

// The library starts once, with the global cache on and never revalidated.
void
start_library()
{
    // A static initialiser runs once, however many sessions call this.
    static bool done = [] {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/xq_bench_rs_cache_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            abort();
        }
        // The temporary stream is closed at the end of this statement, so the file is complete,
        // and the variable below set, before vexa_init runs.
        std::ofstream(std::string(tmpl) + "/xq_svc.conf")
            << "ENABLE_RS_CACHE=(1)\nRS_REFRESH_FREQ=(0)\n";
        setenv("XQ_SVC_PATH", tmpl, 1);
        vexa_init();
        return true;
    }();
    (void)done;
}

xqpeer::Column
column(const char* name, uint16_t type, uint32_t len, const char* type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.type_name = type_name;
    c.dir = 1;
    return c;
}

// One peer and one logged-in client. The constructor returns at the first step that fails, leaving
// ok false and later handles null; the destructor still runs then, which is why it tests each
// handle. select() may be called only when ok is true.
struct Session {
    std::unique_ptr<xqpeer::Peer> peer;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    bool ok = false;
    const char* sql = kSql;

    explicit Session(xqpeer::Config cfg)
    {
        start_library();
        // Ten minutes, replacing whatever the caller's cfg holds.
        cfg.deadline_ms = 600000;
        peer = std::make_unique<xqpeer::Peer>(cfg);
        if (!peer->start() || vexa_alloc_env_inner(&env) != 0 ||
            vexa_alloc_con_inner(env, &con) != 0) {
            return;
        }
        std::string text = "127.0.0.1:" + std::to_string(peer->port());
        int32_t rc = vexa_login(con, text.c_str(), "SYSDBA", "secret");
        // Login may return 0 or 1; any other code leaves ok false and no statement is allocated.
        ok = (rc == 0 || rc == 1) && vexa_alloc_stmt_inner(con, &stmt) == 0;
    }
    // Releases in reverse order of creation. peer is a member, so it is destroyed only after this
    // body, and the logout still has a server to talk to.
    ~Session()
    {
        if (stmt != nullptr) {
            vexa_free_stmt_inner(stmt, 0);
        }
        if (con != nullptr) {
            if (con->login) {
                vexa_logout(con);
            }
            vexa_free_con_inner(con);
        }
        if (env != nullptr) {
            vexa_free_env_inner(env);
        }
    }
    // Prepare, execute and fetch every row; the rows read, or 0 on a failure.
    uint32_t select()
    {
        // Preparing again on each call is deliberate in the measure: the timed unit is prepare,
        // execute and fetch together.
        if (vexa_prepare(stmt, sql) != 0 || vexa_exec(stmt) != 0) {
            return 0;
        }
        uint32_t n = 0;
        int32_t a = 0;
        slength ind = 0;
        // Any nonzero code ends the loop, an error as well as the end of the rows, so the caller
        // has to compare the count.
        while (vexa_fetch(stmt, nullptr) == 0) {
            vexa_get_data(stmt, 1, VSQL_C_SLONG, &a, 4, &ind);
            n++;
        }
        // Leaves the statement ready for the next call's prepare.
        vexa_close_cursor(stmt);
        return n;
    }
};

void
run(benchmark::State& state, Session& s)
{
    // This first, untimed select checks the row count; in the cached run it is also the one the
    // peer answers, so the loop starts with the result already stored.
    if (!s.ok || s.select() != kRows) {
        state.SkipWithError("the query did not return its rows");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.select());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void
BM_CachedSelect100(benchmark::State& state)
{
    xqpeer::Config cfg;
    xqpeer::Result r;
    r.columns = {column("A", 7, 4, "INT"), column("B", 2, 20, "VARCHAR")};
    std::vector<std::vector<xqpeer::Field>> rows(kRows);
    for (uint32_t i = 0; i < kRows; i++) {
        xqpeer::Field a, b;
        a.bytes.resize(4);
        cpu_write_4bytes(a.bytes.data(), i);
        std::string t = "row " + std::to_string(i);
        b.bytes.assign(t.begin(), t.end());
        rows[i] = {a, b};
    }
    // Encoded for cfg.msg_ver, so the version must not change between here and the Session.
    r.rows = xqpeer::row_chunks(cfg.msg_ver, rows, kRows, true);
    r.row_count = kRows;
    // 14 bytes: a 2-byte value at offset 0, a 4-byte one at 2 and an 8-byte one at 6, each set to
    // 1.
    r.cache_info.assign(2 + 12, 0);
    cpu_write_2bytes(r.cache_info.data(), 1);
    cpu_write_4bytes(r.cache_info.data() + 2, 1);
    cpu_write_lint64(r.cache_info.data() + 6, 1);
    // The script is keyed by the query text, so it has to match Session::sql, which defaults to
    // kSql.
    cfg.script[kSql] = r;
    Session s(cfg);
    run(state, s);
}
BENCHMARK(BM_CachedSelect100);

void
BM_SqliteSelect100(benchmark::State& state)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.users = {{"SYSDBA", "secret"}};
    Session s(cfg);
    s.sql = kSqliteSql;
    // Holds the same 100 rows as the scripted result, 0 to 99 with "row 0" to "row 99". The first
    // failed statement clears filled, which ends the loop and skips the run.
    bool filled = s.ok && vexa_exec_direct(s.stmt, "CREATE TABLE T(A INT, B VARCHAR(20))") == 0;
    for (uint32_t i = 0; filled && i < kRows; i++) {
        std::string ins =
            "INSERT INTO T VALUES(" + std::to_string(i) + ", 'row " + std::to_string(i) + "')";
        filled = vexa_exec_direct(s.stmt, ins.c_str()) == 0;
    }
    if (!filled) {
        state.SkipWithError("the table could not be filled");
        return;
    }
    run(state, s);
}
BENCHMARK(BM_SqliteSelect100);

// Keeps each run's real time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            // Aggregates such as a mean are left out; with repetitions the last one stays.
            if (r.run_type == Run::RT_Iteration) {
                ns[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};

}  // namespace

int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto cached = rep.ns.find("BM_CachedSelect100"), peer = rep.ns.find("BM_SqliteSelect100");
    // A filter on the command line may leave out either benchmark, and then no ratio is printed.
    // Both use the default time unit, so the times divide directly: 300 against 20 prints 15.0x.
    if (cached != rep.ns.end() && peer != rep.ns.end() && cached->second > 0) {
        printf("the cached SELECT is %.1fx as fast as the SQLite peer's answer (aim: at least "
               "10x)\n",
               peer->second / cached->second);
    }
    benchmark::Shutdown();
    return 0;
}
