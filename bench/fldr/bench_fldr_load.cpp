// A CSV file of the road benchmark's rows loaded by a control file: into the demo
// server (a child xqpeer in SQLite mode, end to end), and into a peer that drops
// the loader's row blocks (the client's own speed) with 1, 2, 4 and 8 task
// threads; a load of the same rows every one of which is refused (1 and 4 task
// threads); beside PostgreSQL 15's COPY FROM STDIN (FORMAT csv) of the same file
// through libpq. Rows are checked by value outside the timed part: after each run
// into the demo server, a digest of the rows SQLite stored (read back); for the
// dropping peer, once per thread count by a checked load beside the timed ones, a
// digest of the rows it received against the same digest of the file's rows. Each
// timed run checks the rows the server took beside the rows the loader says it
// sent; for COPY the rows it took. The
// ratios come from the medians of the repetitions (5 by default, interleaved).
// The loader's log and bad file go to the benchmark's temporary directory.
// The loader program's peak resident memory for 1,000,000 and 4,000,000 rows of
// the same rows. XQ_ROAD_ROWS=N for a quick run; XQ_FLDR_BUFFER_MB=N for row
// buffers of N MiB (10 by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_reps.h"
#include "demo_server.h"
#include "road_rows.h"
#include "xq_peer.h"
#include "xqfldr.h"
#include "xqvexa.h"
#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

namespace {

struct Files {
    std::string dir;
    std::string csv;
    uint32_t rows = 0;
    ~Files()
    {
        std::error_code ec;
        if (!dir.empty()) {
            std::filesystem::remove_all(dir, ec);
        }
    }
};

Files&
files()
{
    static Files f;
    if (f.dir.empty()) {
        char tmpl[] = "/tmp/bench_fldr_load_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return f;
        }
        f.dir = tmpl;
        f.csv = f.dir + "/rows.csv";
        f.rows = road::row_count();
        std::ofstream out(f.csv);
        for (uint32_t i = 0; i < f.rows; i++) {
            road::TextRow r = road::text_row(i);
            out << r.id << ',' << r.big << ",\"" << r.name << "\"," << r.amount << ',' << r.stamp
                << '\n';
        }
    }
    return f;
}

// The digests of the file's rows: as the peer's fldr_rows_digest counts a row block,
// and as road::checksum counts rows read back.
uint64_t
file_block_digest()
{
    static const uint64_t d = [] {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < files().rows; i++) {
            road::TextRow r = road::text_row(i);
            const std::string id = std::to_string(r.id), big = std::to_string(r.big),
                              amount = xqpeer::fldr_number_text(r.amount);
            sum += xqpeer::fldr_row_digest({&id, &big, &r.name, &amount, &r.stamp});
        }
        return sum;
    }();
    return d;
}

uint64_t
file_row_checksum()
{
    static const uint64_t d = road::expected_checksum(files().rows);
    return d;
}

// rows/s of every repetition by run name.
std::map<std::string, std::vector<double>> g_rate;

bool
create_table(uint16_t port, const std::string& pwd, const std::string& table, std::string* why)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    bool ok = xqdemo::call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "env", why);
    ok = ok && xqdemo::call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "con", why);
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    const bool in = ok && xqdemo::call_ok(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()),
                                          VSQL_HANDLE_DBC, con, "login", why);
    ok = in && xqdemo::call_ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "stmt", why);
    const std::string ddl = "CREATE TABLE " + table +
                            "(ID INT, BIG BIGINT, NAME VARCHAR(32), AMOUNT DEC(18,4), "
                            "STAMP TIMESTAMP)";
    ok = ok && xqdemo::call_ok(vexa_exec_direct(stmt, ddl.c_str()), VSQL_HANDLE_STMT, stmt,
                               "CREATE TABLE", why);
    ok = ok && xqdemo::call_ok(vexa_commit(con), VSQL_HANDLE_DBC, con, "COMMIT", why);
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, in);
    return ok;
}

// The rows table holds on the server at port, read back a row set at a time, with
// their road::checksum in *sum; or -1 with *why.
int64_t
read_rows(uint16_t port, const std::string& pwd, const std::string& table, uint64_t* sum,
          std::string* why)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    bool ok = xqdemo::call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "env", why);
    ok = ok && xqdemo::call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "con", why);
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    const bool in = ok && xqdemo::call_ok(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()),
                                          VSQL_HANDLE_DBC, con, "login", why);
    ok = in && xqdemo::call_ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "stmt", why);
    auto rs = std::make_unique<road::RowSet>();
    ok = ok &&
         xqdemo::call_ok(
             vexa_set_stmt_attr(stmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                                reinterpret_cast<void*>(static_cast<intptr_t>(road::kRowSet)), 0),
             VSQL_HANDLE_STMT, stmt, "row-set size", why) &&
         xqdemo::call_ok(vexa_bind_col(stmt, 1, VSQL_C_SLONG, rs->id, 4, rs->id_ind),
                         VSQL_HANDLE_STMT, stmt, "binding ID", why) &&
         xqdemo::call_ok(vexa_bind_col(stmt, 2, VSQL_C_SBIGINT, rs->big, 8, rs->big_ind),
                         VSQL_HANDLE_STMT, stmt, "binding BIG", why) &&
         xqdemo::call_ok(
             vexa_bind_col(stmt, 3, VSQL_C_NCHAR, rs->name, road::kNameCap, rs->name_ind),
             VSQL_HANDLE_STMT, stmt, "binding NAME", why) &&
         xqdemo::call_ok(vexa_bind_col(stmt, 4, VSQL_C_DOUBLE, rs->amount, 8, rs->amount_ind),
                         VSQL_HANDLE_STMT, stmt, "binding AMOUNT", why) &&
         xqdemo::call_ok(vexa_bind_col(stmt, 5, VSQL_C_TIMESTAMP, rs->stamp,
                                       sizeof(vexa_timestamp_struct), rs->stamp_ind),
                         VSQL_HANDLE_STMT, stmt, "binding STAMP", why);
    const std::string sql = "SELECT ID, BIG, NAME, AMOUNT, STAMP FROM " + table;
    ok = ok && xqdemo::call_ok(vexa_exec_direct(stmt, sql.c_str()), VSQL_HANDLE_STMT, stmt,
                               "SELECT", why);
    int64_t n = 0;
    *sum = 0;
    while (ok) {
        uint64_t got = 0;
        const int32_t rc = vexa_fetch(stmt, &got);
        if (rc == VSQL_NO_DATA) {
            break;
        }
        ok = xqdemo::call_ok(rc, VSQL_HANDLE_STMT, stmt, "fetch", why);
        if (ok) {
            road::checksum(*rs, static_cast<uint32_t>(got), sum);
            n += static_cast<int64_t>(got);
        }
    }
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, in);
    return ok ? n : -1;
}

// One load of the file into table on the server at port: true with the rows the
// loader took in *loaded, or false with its first diagnostic in *why.
// csv: the file loaded (the rows' file when empty); errors: the ERRORS option, or
// the loader's default when negative.
bool
load(uint16_t port, const std::string& pwd, const std::string& table, bool direct, uint32_t threads,
     std::string* why, int64_t* loaded, const std::string& csv = std::string(), int64_t errors = -1)
{
    Files& f = files();
    const std::string ctl = f.dir + "/" + table + ".ctl";
    std::ofstream(ctl) << "OPTIONS(DIRECT=" << (direct ? "TRUE" : "FALSE")
                       << " SILENT=TRUE TASK_THREAD_NUMBER=" << threads
                       << (errors >= 0 ? " ERRORS=" + std::to_string(errors) : std::string())
                       << " LOG='" << f.dir << "/" << table << ".log' BADFILE='" << f.dir << "/"
                       << table << ".bad')\nLOAD DATA INFILE '" << (csv.empty() ? f.csv : csv)
                       << "' INTO TABLE " << table
                       << " FIELDS ',' OPTIONALLY ENCLOSE BY '\"' (ID, BIG, NAME, AMOUNT, "
                          "STAMP)\n";
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        *why = "no loader instance";
        return false;
    }
    fldr_set_attr(h, FLDR_ATTR_SERVER, const_cast<char*>("127.0.0.1"), 9);
    fldr_set_attr(h, FLDR_ATTR_USER, const_cast<char*>("SYSDBA"), 6);
    fldr_set_attr(h, FLDR_ATTR_PASSWORD, const_cast<char*>(pwd.c_str()),
                  static_cast<int32_t>(pwd.size()));
    fldr_set_attr(h, FLDR_ATTR_PORT, reinterpret_cast<void*>(static_cast<intptr_t>(port)), 0);
    // Without an attached argument record the instance's settings win over the
    // control file's OPTIONS: the run's settings go on the instance too.
    fldr_set_attr(h, FLDR_ATTR_DIRECT, reinterpret_cast<void*>(static_cast<intptr_t>(direct)), 0);
    fldr_set_attr(h, FLDR_ATTR_SILENT, reinterpret_cast<void*>(1), 0);
    fldr_set_attr(h, FLDR_ATTR_TASK_THREAD_NUMBER,
                  reinterpret_cast<void*>(static_cast<intptr_t>(threads)), 0);
    if (errors >= 0) {
        fldr_set_attr(h, FLDR_ATTR_ERRORS, reinterpret_cast<void*>(static_cast<intptr_t>(errors)),
                      0);
    }
    // One task per row buffer: a file smaller than one buffer is one task, which
    // one task thread takes whatever their number. XQ_FLDR_BUFFER_MB sets the
    // buffer size (MiB) to see the threads share a small file.
    if (const char* mb = getenv("XQ_FLDR_BUFFER_MB"); mb != nullptr && atoi(mb) > 0) {
        fldr_set_attr(h, FLDR_ATTR_BUFFER_NODE_SIZE,
                      reinterpret_cast<void*>(static_cast<intptr_t>(atoi(mb))), 0);
    }
    const std::string log = f.dir + "/" + table + ".log", bad = f.dir + "/" + table + ".bad";
    fldr_set_attr(h, FLDR_ATTR_LOG, const_cast<char*>(log.c_str()),
                  static_cast<int32_t>(log.size()));
    fldr_set_attr(h, FLDR_ATTR_BADFILE, const_cast<char*>(bad.c_str()),
                  static_cast<int32_t>(bad.size()));
    const int32_t rc = fldr_exec_ctl(h, ctl.c_str());
    *loaded = -1;
    if (rc == 0) {
        fldr_get_attr(h, FLDR_ATTR_ROWS_LOADED, loaded, sizeof(*loaded), nullptr);
    } else {
        int32_t code = 0;
        char text[512] = {};
        fldr_get_diag(h, 1, &code, text, sizeof(text), nullptr);
        *why = "load failed: [" + std::to_string(code) + "] " + text;
    }
    fldr_free(h);
    return rc == 0;
}

int g_table = 0;

// End to end: the demo server as a child process, the rows stored by SQLite.
void
BM_xqfldr_sqlite(benchmark::State& state)
{
    Files& f = files();
    const bool direct = state.range(0) == 1;
    const std::string pwd = xqdemo::one_time_password();
    xqdemo::DemoServer server;
    if (f.dir.empty() ||
        !server.start(XQ_LOAD_PEER, f.dir + "/demo.db", pwd, "3600000", "/tmp/bench_srv_XXXXXX")) {
        state.SkipWithError(("demo server: " + server.why()).c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = "T" + std::to_string(++g_table);
        std::string why;
        if (!create_table(server.port(), pwd, table, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.ResumeTiming();
        int64_t loaded = 0;
        if (!load(server.port(), pwd, table, direct, 4, &why, &loaded)) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.PauseTiming();
        uint64_t sum = 0;
        const int64_t have = read_rows(server.port(), pwd, table, &sum, &why);
        const bool same = sum == file_row_checksum();
        state.ResumeTiming();
        if (have != f.rows || loaded != f.rows || !same) {
            state.SkipWithError(
                ("the server holds " + std::to_string(have) + " of " + std::to_string(f.rows) +
                 " rows" + (have == f.rows && !same ? ", with other values than the file's" : "") +
                 " " + why)
                    .c_str());
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f.rows);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(f.rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// A peer that drops the loader's row blocks, keeping copies of them for their
// digest when digest is set.
std::unique_ptr<xqpeer::Peer>
dropping_peer(bool digest)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.sqlite_fldr_discard = true;
    cfg.keep_requests = false;
    cfg.sqlite_fldr_digest = digest;
    return std::make_unique<xqpeer::Peer>(cfg);
}

// A started dropping peer for the timed runs of state (the values' checks are
// values_checked's), or null with the runs skipped.
std::unique_ptr<xqpeer::Peer>
started_dropping_peer(benchmark::State& state)
{
    auto peer = dropping_peer(false);
    if (files().dir.empty() || !peer->start()) {
        state.SkipWithError(("peer: " + peer->why()).c_str());
        return nullptr;
    }
    return peer;
}

// A table of its own for one run, made on the peer; "" with the runs skipped.
std::string
new_table(benchmark::State& state, const xqpeer::Peer& peer)
{
    const std::string table = "T" + std::to_string(++g_table);
    std::string why;
    if (!create_table(peer.port(), "secret", table, &why)) {
        state.SkipWithError(why.c_str());
        return "";
    }
    return table;
}

// The check beside the timed runs, once per task thread count: a load into a
// dropping peer that keeps copies of the blocks, whose rows' digest must be the
// file's. Copying every block costs the load some 10 % (the copies fault in as
// many pages as the file has rows), so the timed runs keep none and check counts.
bool
values_checked(uint32_t threads, std::string* why)
{
    static std::map<uint32_t, std::string> verdicts;  // "" when the values held
    auto it = verdicts.find(threads);
    if (it == verdicts.end()) {
        Files& f = files();
        std::string v;
        auto peer = dropping_peer(true);
        int64_t loaded = 0;
        const std::string table = "T" + std::to_string(++g_table);
        if (f.dir.empty() || !peer->start()) {
            v = "peer: " + peer->why();
        } else if (!create_table(peer->port(), "secret", table, &v) ||
                   !load(peer->port(), "secret", table, true, threads, &v, &loaded)) {
            v = v.empty() ? "checked load failed" : v;
        } else if (peer->fldr_rows_taken() != f.rows || loaded != f.rows ||
                   peer->fldr_rows_digest() != file_block_digest()) {
            v = "the checked load gave the peer " + std::to_string(peer->fldr_rows_taken()) +
                " rows, other values than the file's, or the loader says it sent " +
                std::to_string(loaded) + " of " + std::to_string(f.rows);
        }
        it = verdicts.emplace(threads, v).first;
    }
    *why = it->second;
    return why->empty();
}

// The client's own speed: the peer drops the loader's row blocks. Its values are
// checked by a load beside the timed ones (values_checked); a timed run checks the
// rows the peer took and the loader's count, which costs the load nothing.
void
BM_xqfldr_discard(benchmark::State& state)
{
    Files& f = files();
    const auto threads = static_cast<uint32_t>(state.range(0));
    std::string why;
    if (!values_checked(threads, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto peer = started_dropping_peer(state);
    if (peer == nullptr) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = new_table(state, *peer);
        if (table.empty()) {
            return;
        }
        const uint64_t before = peer->fldr_rows_taken();
        state.ResumeTiming();
        int64_t loaded = 0;
        if (!load(peer->port(), "secret", table, true, threads, &why, &loaded)) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.PauseTiming();
        // The peer's own count, not only the loader's: a loader that sent fewer
        // rows and counted them right is refused.
        const uint64_t received = peer->fldr_rows_taken() - before;
        state.ResumeTiming();
        if (received != f.rows || loaded != f.rows) {
            state.SkipWithError(("the peer received " + std::to_string(received) +
                                 " and the loader says it sent " + std::to_string(loaded) + " of " +
                                 std::to_string(f.rows) + " rows")
                                    .c_str());
            return;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(f.rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// Every row refused by its conversion (an ID that is no number), ERRORS past the
// row count: the load's cost of its refusals, each row's log line and its bad-file
// line, with the peer dropping nothing since nothing is sent. Each run checks that
// every row was counted as rejected and none loaded; its log and bad file are
// removed after it.
void
BM_xqfldr_all_refused(benchmark::State& state)
{
    Files& f = files();
    const auto threads = static_cast<uint32_t>(state.range(0));
    const std::string csv = f.dir + "/refused.csv";
    if (!std::filesystem::exists(csv)) {
        std::ofstream out(csv);
        for (uint32_t i = 0; i < f.rows; i++) {
            road::TextRow r = road::text_row(i);
            out << 'x' << r.id << ',' << r.big << ",\"" << r.name << "\"," << r.amount << ','
                << r.stamp << '\n';
        }
    }
    auto peer = started_dropping_peer(state);
    if (peer == nullptr) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = new_table(state, *peer);
        if (table.empty()) {
            return;
        }
        std::string why;
        state.ResumeTiming();
        int64_t loaded = 0;
        if (!load(peer->port(), "secret", table, true, threads, &why, &loaded, csv,
                  static_cast<int64_t>(f.rows) + 1)) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.PauseTiming();
        const std::string bad = f.dir + "/" + table + ".bad";
        const std::string log = f.dir + "/" + table + ".log";
        std::ifstream in(bad);
        const int64_t lines =
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
        std::error_code ec;
        std::filesystem::remove(bad, ec);
        std::filesystem::remove(log, ec);
        state.ResumeTiming();
        // The bad file's header records apart, one line a row.
        if (loaded != 0 || lines < static_cast<int64_t>(f.rows)) {
            state.SkipWithError(("the loader says it sent " + std::to_string(loaded) +
                                 " rows and its bad file holds " + std::to_string(lines) +
                                 " lines for " + std::to_string(f.rows) + " refused rows")
                                    .c_str());
            return;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(f.rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_xqfldr_all_refused)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef XQ_LOAD_CLI
// The peak resident memory of the loader's own process: xqfldr loads a CSV file
// of n rows (the same rows, the first n) into the demo server, and its peak
// comes back from wait4. The server is another process and is not counted. The
// second argument is TASK_THREAD_NUMBER (0: the default, one per CPU): the
// memory is that of the task threads' blocks, the row buffers and the send
// nodes, bounded by the thread count and not by the file; a short load ends
// before every thread has filled its blocks once.
void
BM_xqfldr_peak_rss(benchmark::State& state)
{
    Files& f = files();
    const auto n = static_cast<uint32_t>(state.range(0));
    const auto threads = static_cast<uint32_t>(state.range(1));
    const std::string csv = f.dir + "/rss_" + std::to_string(n) + ".csv";
    {
        std::ofstream out(csv);
        for (uint32_t i = 0; i < n; i++) {
            road::TextRow r = road::text_row(i);
            out << r.id << ',' << r.big << ",\"" << r.name << "\"," << r.amount << ',' << r.stamp
                << '\n';
        }
    }
    const std::string pwd = xqdemo::one_time_password();
    xqdemo::DemoServer server;
    if (f.dir.empty() ||
        !server.start(XQ_LOAD_PEER, f.dir + "/rss.db", pwd, "3600000", "/tmp/bench_srv_XXXXXX")) {
        state.SkipWithError(("demo server: " + server.why()).c_str());
        return;
    }
    const std::string pfile = f.dir + "/rss.password";
    std::ofstream(pfile) << pwd << "\n";
    chmod(pfile.c_str(), 0600);
    long peak_kb = 0;
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = "T" + std::to_string(++g_table);
        std::string why;
        if (!create_table(server.port(), pwd, table, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const std::string ctl = f.dir + "/" + table + ".ctl";
        std::ofstream(ctl) << "LOAD DATA INFILE '" << csv << "' INTO TABLE " << table
                           << " FIELDS ',' OPTIONALLY ENCLOSE BY '\"' (ID, BIG, NAME, AMOUNT, "
                              "STAMP)\n";
        std::vector<std::string> args = {
            XQ_LOAD_CLI,
            "USERID=SYSDBA@127.0.0.1:" + std::to_string(server.port()),
            "CONTROL=" + ctl,
            "PASSWORD_FILE=" + pfile,
            "SILENT=TRUE",
            "LOG=" + f.dir + "/" + table + ".log",
            "BADFILE=" + f.dir + "/" + table + ".bad",
        };
        if (threads != 0) {
            args.push_back("TASK_THREAD_NUMBER=" + std::to_string(threads));
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        state.ResumeTiming();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        rusage ru{};
        if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) {
            state.SkipWithError("xqfldr did not run");
            return;
        }
        peak_kb = std::max(peak_kb, ru.ru_maxrss);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("xqfldr failed");
        return;
    }
    std::filesystem::remove(csv);
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_xqfldr_peak_rss)
    ->Args({1000000, 0})
    ->Args({4000000, 0})
    ->Args({1000000, 4})
    ->Args({4000000, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

#ifdef XQ_BENCH_LIBPQ
void
BM_pg_copy_csv(benchmark::State& state)
{
    Files& f = files();
    static std::unique_ptr<xqbench::PgServer> pg;
    if (pg == nullptr) {
        pg = std::make_unique<xqbench::PgServer>();
    }
    if (!pg->up()) {
        state.SkipWithError("no local PostgreSQL 15");
        return;
    }
    PGconn* c = PQconnectdb(pg->conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(c));
        PQfinish(c);
        return;
    }
    std::ifstream in(f.csv, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = "t" + std::to_string(++g_table);
        PQclear(PQexec(c, ("CREATE TABLE " + table +
                           "(id int, big bigint, name varchar(32), amount numeric(18,4), "
                           "stamp timestamp)")
                              .c_str()));
        state.ResumeTiming();
        PGresult* r = PQexec(c, ("COPY " + table + " FROM STDIN (FORMAT csv)").c_str());
        const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        bool ok = copying;
        for (size_t at = 0; ok && at < body.size(); at += 1u << 20) {
            const size_t n = std::min<size_t>(1u << 20, body.size() - at);
            ok = PQputCopyData(c, body.data() + at, static_cast<int>(n)) == 1;
        }
        ok = copying && PQputCopyEnd(c, ok ? nullptr : "failed") == 1;
        r = PQgetResult(c);
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK &&
             std::string(PQcmdTuples(r)) == std::to_string(f.rows);
        PQclear(r);
        if (!ok) {
            state.SkipWithError(PQerrorMessage(c));
            break;
        }
    }
    PQfinish(c);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(f.rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_pg_copy_csv)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_xqfldr_sqlite)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_xqfldr_discard)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(static_cast<int64_t>(std::thread::hardware_concurrency()))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The rows/s of every run, then the ratios over COPY beside the aims.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // Aggregates carry the same run name: only the repetitions count.
            auto it = r.counters.find("rows/s");
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && it != r.counters.end()) {
                g_rate[r.run_name.str()].push_back(it->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void
print_ratios()
{
    std::map<std::string, double> rate;
    std::printf("\nrows/s (median of the repetitions):\n");
    for (const auto& kv : g_rate) {
        rate[kv.first] = xq_bench::Median(kv.second);
        std::printf("  %-50s %12.0f  (%zu repetitions)\n", kv.first.c_str(), rate[kv.first],
                    kv.second.size());
    }
    const auto copy = rate.find("BM_pg_copy_csv/iterations:1/real_time");
    if (copy == rate.end() || copy->second <= 0) {
        std::printf("no COPY figure: ratios not computed\n");
        return;
    }
    const std::string cores = std::to_string(std::thread::hardware_concurrency());
    const struct {
        std::string run;
        double aim;
    } aims[] = {
        {"BM_xqfldr_discard/" + cores + "/iterations:1/real_time", 5.0},
        {"BM_xqfldr_discard/4/iterations:1/real_time", 5.0},
        {"BM_xqfldr_discard/1/iterations:1/real_time", 2.0},
        {"BM_xqfldr_sqlite/1/iterations:1/real_time", 0.3},
        {"BM_xqfldr_sqlite/0/iterations:1/real_time", 0.3},
    };
    std::printf("\nratio over COPY (FORMAT csv), aim:\n");
    for (const auto& a : aims) {
        const auto it = rate.find(a.run);
        if (it == rate.end()) {
            std::printf("  %-50s   (not run)      aim %.1f\n", a.run.c_str(), a.aim);
        } else {
            std::printf("  %-50s %8.2f      aim %.1f\n", a.run.c_str(), it->second / copy->second,
                        a.aim);
        }
    }
}

}  // namespace

int
main(int argc, char** argv)
{
    xq_bench::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    setenv("LANG", "en_US.UTF-8", 0);
    fldr_comm_init();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios();
    benchmark::Shutdown();
    fldr_comm_deinit(nullptr);
    return 0;
}
