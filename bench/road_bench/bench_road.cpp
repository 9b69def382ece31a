// The first road's read side at scale: every row of T(ID INT, BIG BIGINT,
// NAME VARCHAR(32), AMOUNT DEC(18,4), TIMESTAMP) fetched into bound buffers in row
// sets of 1,000 through the public call-interface functions, from the demo server
// running as a child process (xqpeer over a SQLite file), so that the client's
// CPU is counted apart from the server's. Beside it, the same query through
// SQLite's own C API in this process over the same file (the floor: all of the
// server's reading and none of the wire), and libpq reading the same rows with a
// binary cursor from a PostgreSQL 15 the benchmark starts. Each road fills the
// same C buffers and proves the values by a checksum.
//
// Each road reads the first 10^4, 10^5 and 10^6 rows (WHERE ID <= n; sizes above
// the table's rows are skipped), 2,000,000 rows a repetition at every size, after
// one untimed run whose rows and checksum are checked. Counters: rows_per_s (wall
// clock), client_ns_row (CPU of this process per row), server_ns_row (CPU of the
// server process per row), waits_krow and faults_krow (the client's voluntary
// context switches and page faults per 1,000 rows: what shows how often the
// client waited on its server and how much fresh memory it touched).
// Every road runs twice at each size: placed, the client and its server each on
// one CPU of those the benchmark may use (Placement), and as the scheduler places
// their threads, which is how applications run and what the aim is judged on.
// XQ_ROAD_ROWS sets the table's row count
// (default 1,000,000) for a quick run. Ratios are printed at the end, per size, beside their aim: from the medians of
// the repetitions (5 by default, interleaved; bench_reps.h), with the spread of
// the client's CPU per row over them.
#include <dirent.h>
#include <endian.h>
#include <malloc.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

#include "bench_reps.h"
#include "demo_server.h"
#include "road_peer.h"
#include "road_rows.h"
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_login_int.h"
#include "xqvexa.h"

namespace {

using road::kRowSet;
using road::RowSet;
using xqdemo::call_ok;

// The first n rows of the table.
std::string
query(int64_t n)
{
    return "SELECT ID, BIG, NAME, AMOUNT, STAMP FROM T WHERE ID <= " + std::to_string(n);
}

constexpr int64_t kSizes[] = {10000, 100000, 1000000};

// Rows each repetition reads at every size: 200 iterations at 10^4, 20 at 10^5,
// 2 at 10^6.
constexpr int64_t kBudget = 2000000;

// Each road at each size, placed (placed:1) and as the scheduler places it
// (placed:0).
bool
register_road(const char* name, void (*fn)(benchmark::State&))
{
    for (int64_t n : kSizes) {
        for (int64_t placed : {1, 0}) {
            benchmark::RegisterBenchmark(name, fn)
                ->Args({n, placed})
                ->ArgNames({"rows", "placed"})
                ->Iterations(std::max<int64_t>(1, kBudget / n))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}

// The SQLite file both the demo server and the in-process anchor read, made once.
struct Data {
    std::string dir;
    std::string path;
    uint32_t rows = 0;
    std::string why;
    mutable std::map<int64_t, uint64_t> sums;
    // The checksum of the first n rows.
    uint64_t sum(int64_t n) const
    {
        auto it = sums.find(n);
        if (it == sums.end()) {
            it = sums.emplace(n, road::expected_checksum(static_cast<uint32_t>(n))).first;
        }
        return it->second;
    }
    // The whole folder goes: SQLite and the server may leave files beside the table
    // (journals, a stopped server's shared-memory index).
    ~Data()
    {
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};

bool
load_sqlite(Data* d)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(d->path.c_str(), &db) != SQLITE_OK) {
        d->why = "cannot create the SQLite file";
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* ins = nullptr;
    bool ok = sqlite3_exec(db,
                           "CREATE TABLE T(ID INT, BIG BIGINT, NAME VARCHAR(32), AMOUNT DEC(18,4), "
                           "STAMP TIMESTAMP); BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO T VALUES(?, ?, ?, ?, ?)", -1, &ins, nullptr) ==
                  SQLITE_OK;
    for (uint32_t i = 0; ok && i < d->rows; i++) {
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
        d->why = std::string("loading the SQLite file: ") + sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return ok;
}

const Data&
data()
{
    static Data d;
    static bool made = false;
    if (!made) {
        made = true;
        d.rows = road::row_count();
        char tmpl[] = "/tmp/xq_road_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            d.why = "no temporary directory";
            return d;
        }
        d.dir = tmpl;
        d.path = d.dir + "/road.db";
        if (!load_sqlite(&d)) {
            d.rows = 0;
        }
    }
    return d;
}

// What one road measured over all its iterations.
struct Tally {
    double wall = 0;
    double client = 0;
    double server = 0;  // negative: not known
    uint64_t rows = 0;
    long waits = 0;
    long faults = 0;
};

class Span {
public:
    Span(Tally* t, pid_t server) : t_(t), server_(server)
    {
        s0_ = server_ > 0 ? road::process_cpu_seconds(server_) : -1;
        n0_ = road::self_counts();
        c0_ = road::self_cpu_seconds();
        w0_ = std::chrono::steady_clock::now();
    }
    void end(uint64_t rows)
    {
        auto w1 = std::chrono::steady_clock::now();
        t_->client += road::self_cpu_seconds() - c0_;
        const road::SelfCounts n1 = road::self_counts();
        t_->waits += n1.waits - n0_.waits;
        t_->faults += n1.faults - n0_.faults;
        t_->wall += std::chrono::duration<double>(w1 - w0_).count();
        double s1 = server_ > 0 ? road::process_cpu_seconds(server_) : -1;
        if (s0_ >= 0 && s1 >= 0 && t_->server >= 0) {
            t_->server += s1 - s0_;
        } else {
            t_->server = -1;
        }
        t_->rows += rows;
    }

private:
    Tally* t_;
    pid_t server_;
    double s0_, c0_;
    road::SelfCounts n0_;
    std::chrono::steady_clock::time_point w0_;
};

// The client on the first CPU this process may use and its server (every thread
// of it) on the second, for one road's runs, and back as they were after them.
// Left to the scheduler, where the two run changes from one repetition to the
// next, and with it how often the client waits and wakes per row: the client's
// CPU per row then moved by up to a quarter between runs of this benchmark on a
// quiet machine, more than the roads differ. With fewer than two CPUs, or a
// server this process may not place, nothing is moved.
class Placement {
public:
    explicit Placement(pid_t server)
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        if (server <= 0 || sched_getaffinity(0, sizeof(all), &all) != 0 || CPU_COUNT(&all) < 2) {
            return;
        }
        int cpus[2] = {-1, -1};
        for (int c = 0, k = 0; c < CPU_SETSIZE && k < 2; c++) {
            if (CPU_ISSET(c, &all)) {
                cpus[k++] = c;
            }
        }
        const pid_t self = getpid();
        if (!save(self, &self_) || !save(server, &server_)) {
            return;
        }
        place(self_, cpus[0]);
        place(server_, cpus[1]);
    }
    ~Placement()
    {
        restore(self_);
        restore(server_);
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    struct Task {
        pid_t tid;
        cpu_set_t was;
    };
    // Every thread of process pid with the CPUs it may use now.
    static bool save(pid_t pid, std::vector<Task>* tasks)
    {
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            return false;
        }
        while (const dirent* e = readdir(d)) {
            char* end = nullptr;
            const long tid = std::strtol(e->d_name, &end, 10);
            Task t{static_cast<pid_t>(tid), {}};
            if (end != e->d_name && *end == '\0' && tid > 0 &&
                sched_getaffinity(t.tid, sizeof(t.was), &t.was) == 0) {
                tasks->push_back(t);
            }
        }
        closedir(d);
        return !tasks->empty();
    }
    static void place(const std::vector<Task>& tasks, int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        for (const Task& t : tasks) {
            sched_setaffinity(t.tid, sizeof(one), &one);
        }
    }
    static void restore(const std::vector<Task>& tasks)
    {
        for (const Task& t : tasks) {
            sched_setaffinity(t.tid, sizeof(t.was), &t.was);
        }
    }

    std::vector<Task> self_, server_;
};

void
report(benchmark::State& state, const Tally& t)
{
    if (t.rows == 0 || t.wall <= 0) {
        return;
    }
    const double rows = static_cast<double>(t.rows);
    state.counters["rows_per_s"] = rows / t.wall;
    state.counters["client_ns_row"] = t.client * 1e9 / rows;
    state.counters["waits_krow"] = static_cast<double>(t.waits) * 1e3 / rows;
    state.counters["faults_krow"] = static_cast<double>(t.faults) * 1e3 / rows;
    if (t.server >= 0) {
        state.counters["server_ns_row"] = t.server * 1e9 / rows;
    }
}

// The size this run reads, or 0 (the run skipped) when the table is smaller.
int64_t
size_of(benchmark::State& state, const Data& d)
{
    const int64_t n = state.range(0);
    if (n > static_cast<int64_t>(d.rows)) {
        state.SkipWithError("the table holds fewer rows");
        return 0;
    }
    return n;
}

// Runs one road's query: one untimed run first, whose rows and checksum are
// checked (and which leaves the road's buffers and the server's caches as every
// timed run finds them), then the timed runs, each of which must read size rows.
// run(sum, why) reads the whole answer: its rows, or -1 with why. false when the
// benchmark was stopped with its reason.
template <typename Run>
bool
timed_runs(benchmark::State& state, Tally* t, pid_t server, int64_t size, uint64_t want,
           const char* road, Run run)
{
    std::optional<Placement> placed;
    if (state.range(1) != 0) {
        placed.emplace(server);
    }
    std::string why;
    uint64_t sum = 0;
    const int64_t n = run(&sum, &why);
    if (n != size || sum != want) {
        if (n >= 0) {
            why = std::string(road) + " fetched " + std::to_string(n) + " rows, checksum " +
                  (sum == want ? "right" : "wrong");
        }
        state.SkipWithError(why.c_str());
        return false;
    }
    for (auto _ : state) {
        uint64_t s = 0;
        Span span(t, server);
        const int64_t got = run(&s, &why);
        span.end(got > 0 ? static_cast<uint64_t>(got) : 0);
        if (got != size) {
            if (got >= 0) {
                why = std::string(road) + " fetched " + std::to_string(got) + " rows";
            }
            state.SkipWithError(why.c_str());
            return false;
        }
        benchmark::DoNotOptimize(s);
    }
    return true;
}

// ------------------------------------------------------------------ vexa road

// Executes the prepared query and fetches it to its end into rs: rows, or -1.
int64_t
vexa_run(vhstmt stmt, RowSet* rs, uint64_t* sum, std::string* why)
{
    if (!call_ok(vexa_exec(stmt), VSQL_HANDLE_STMT, stmt, "execute", why)) {
        return -1;
    }
    int64_t total = 0;
    for (;;) {
        uint64_t n = 0;
        int32_t rc = vexa_fetch(stmt, &n);
        if (rc == VSQL_NO_DATA) {
            break;
        }
        if (!call_ok(rc, VSQL_HANDLE_STMT, stmt, "fetch", why)) {
            return -1;
        }
        road::checksum(*rs, static_cast<uint32_t>(n), sum);
        total += static_cast<int64_t>(n);
    }
    vexa_close_cursor(stmt);
    return total;
}

void
BM_RoadVexa(benchmark::State& state)
{
    const Data& d = data();
    if (d.rows == 0) {
        state.SkipWithError(d.why.c_str());
        return;
    }
    const int64_t size = size_of(state, d);
    if (size == 0) {
        return;
    }
    const uint64_t want = d.sum(size);
    const std::string pwd = xqdemo::one_time_password();
    if (pwd.empty()) {
        state.SkipWithError("no random bytes for the password");
        return;
    }
    xqdemo::DemoServer peer;
    if (!peer.start(XQ_ROAD_PEER, d.path, pwd, "3600000", "/tmp/xq_road_peer_XXXXXX")) {
        std::string why = peer.why();
        if (peer.spawn_error() != 0) {
            why += std::string(": ") + std::strerror(peer.spawn_error());
        }
        state.SkipWithError(why.c_str());
        return;
    }
    auto rs = std::make_unique<RowSet>();
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    std::string why;
    const std::string addr = "127.0.0.1:" + std::to_string(peer.port());
    bool ok =
        call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "allocating the environment",
                &why) &&
        call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "allocating a connection", &why);
    const bool logged_in = ok && call_ok(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()),
                                         VSQL_HANDLE_DBC, con, "login", &why);
    ok = logged_in &&
         call_ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "allocating a statement",
                 &why) &&
         call_ok(vexa_set_stmt_attr(stmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(kRowSet)), 0),
                 VSQL_HANDLE_STMT, stmt, "setting the row-set size", &why) &&
         call_ok(vexa_bind_col(stmt, 1, VSQL_C_SLONG, rs->id, 4, rs->id_ind), VSQL_HANDLE_STMT,
                 stmt, "binding ID", &why) &&
         call_ok(vexa_bind_col(stmt, 2, VSQL_C_SBIGINT, rs->big, 8, rs->big_ind), VSQL_HANDLE_STMT,
                 stmt, "binding BIG", &why) &&
         call_ok(vexa_bind_col(stmt, 3, VSQL_C_NCHAR, rs->name, road::kNameCap, rs->name_ind),
                 VSQL_HANDLE_STMT, stmt, "binding NAME", &why) &&
         call_ok(vexa_bind_col(stmt, 4, VSQL_C_DOUBLE, rs->amount, 8, rs->amount_ind),
                 VSQL_HANDLE_STMT, stmt, "binding AMOUNT", &why) &&
         call_ok(vexa_bind_col(stmt, 5, VSQL_C_TIMESTAMP, rs->stamp, sizeof(vexa_timestamp_struct),
                               rs->stamp_ind),
                 VSQL_HANDLE_STMT, stmt, "binding STAMP", &why) &&
         call_ok(vexa_prepare(stmt, query(size).c_str()), VSQL_HANDLE_STMT, stmt, "prepare", &why);
    Tally t;
    if (!ok) {
        state.SkipWithError(why.c_str());
    } else if (timed_runs(state, &t, peer.pid(), size, want, "vexa",
                          [&](uint64_t* sum, std::string* w) {
                              return vexa_run(stmt, rs.get(), sum, w);
                          })) {
        report(state, t);
    }
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, logged_in);
    peer.stop();
}

[[maybe_unused]] const bool kRoadVexaRegistered = register_road("BM_RoadVexa", BM_RoadVexa);

// --------------------------------------------------------- SQLite in process

// Steps the query to its end, filling rs a row set at a time: rows, or -1.
int64_t
sqlite_run(sqlite3_stmt* st, RowSet* rs, uint64_t* sum)
{
    int64_t total = 0;
    uint32_t k = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        rs->id_ind[k] = sqlite3_column_type(st, 0) == SQLITE_NULL ? VSQL_NULL_DATA : 4;
        rs->id[k] = sqlite3_column_int(st, 0);
        rs->big_ind[k] = sqlite3_column_type(st, 1) == SQLITE_NULL ? VSQL_NULL_DATA : 8;
        rs->big[k] = sqlite3_column_int64(st, 1);
        const unsigned char* name = sqlite3_column_text(st, 2);
        size_t len = static_cast<size_t>(sqlite3_column_bytes(st, 2));
        rs->name_ind[k] = name == nullptr ? slength{VSQL_NULL_DATA} : static_cast<slength>(len);
        len = std::min(len, road::kNameCap - 1);
        if (name != nullptr) {
            std::memcpy(rs->name[k], name, len);
        }
        rs->name[k][len] = '\0';
        rs->amount_ind[k] = sqlite3_column_type(st, 3) == SQLITE_NULL ? VSQL_NULL_DATA : 8;
        rs->amount[k] = sqlite3_column_double(st, 3);
        const char* stamp = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        rs->stamp_ind[k] = sizeof(vexa_timestamp_struct);
        if (stamp == nullptr ||
            !road::parse_stamp(stamp, static_cast<size_t>(sqlite3_column_bytes(st, 4)),
                               &rs->stamp[k])) {
            rs->stamp_ind[k] = VSQL_NULL_DATA;
        }
        if (++k == kRowSet) {
            road::checksum(*rs, k, sum);
            total += k;
            k = 0;
        }
    }
    road::checksum(*rs, k, sum);
    total += k;
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? total : -1;
}

void
BM_RoadSqliteInProcess(benchmark::State& state)
{
    const Data& d = data();
    if (d.rows == 0) {
        state.SkipWithError(d.why.c_str());
        return;
    }
    const int64_t size = size_of(state, d);
    if (size == 0) {
        return;
    }
    const uint64_t want = d.sum(size);
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(d.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, query(size).c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the SQLite file");
        sqlite3_close(db);
        return;
    }
    auto rs = std::make_unique<RowSet>();
    Tally t;
    t.server = -1;
    if (timed_runs(state, &t, 0, size, want, "SQLite", [&](uint64_t* sum, std::string* w) {
            const int64_t n = sqlite_run(st, rs.get(), sum);
            if (n < 0) {
                *w = "SQLite read failed";
            }
            return n;
        })) {
        report(state, t);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
[[maybe_unused]] const bool kRoadSqliteInProcessRegistered =
    register_road("BM_RoadSqliteInProcess", BM_RoadSqliteInProcess);

#ifdef XQ_BENCH_LIBPQ
// ------------------------------------------------------------------ libpq road

constexpr int64_t kPgEpochDays = 10957;  // 2000-01-01 in days since 1970-01-01

// The same rows in PostgreSQL, loaded once with COPY.
struct PgData {
    std::unique_ptr<xqbench::PgServer> server;
    std::string why;
    bool ready = false;
};

bool
pg_ok(PGresult* r, ExecStatusType want, std::string* why, const char* what)
{
    bool ok = PQresultStatus(r) == want;
    if (!ok) {
        *why = std::string(what) + ": " + PQresultErrorMessage(r);
    }
    PQclear(r);
    return ok;
}

bool
pg_load(PGconn* c, uint32_t rows, std::string* why)
{
    if (!pg_ok(PQexec(c,
                      "CREATE TABLE t(id int, big bigint, name varchar(32), amount numeric(18,4), "
                      "stamp timestamp)"),
               PGRES_COMMAND_OK, why, "CREATE TABLE") ||
        !pg_ok(PQexec(c, "COPY t FROM STDIN"), PGRES_COPY_IN, why, "COPY")) {
        return false;
    }
    std::string chunk;
    bool ok = true;
    for (uint32_t i = 0; ok && i < rows; i++) {
        road::TextRow r = road::text_row(i);
        chunk += std::to_string(r.id) + '\t' + std::to_string(r.big) + '\t' + r.name + '\t' +
                 r.amount + '\t' + r.stamp + '\n';
        if (chunk.size() > (1u << 20) || i + 1 == rows) {
            ok = PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size())) == 1;
            chunk.clear();
        }
    }
    if (PQputCopyEnd(c, ok ? nullptr : "load failed") != 1 ||
        !pg_ok(PQgetResult(c), PGRES_COMMAND_OK, why, "COPY data")) {
        return false;
    }
    // The first scan sets the rows' hint bits; a timed scan should not pay for that.
    return pg_ok(PQexec(c, "VACUUM ANALYZE t"), PGRES_COMMAND_OK, why, "VACUUM");
}

PgData&
pg_data(uint32_t rows)
{
    static PgData p;
    if (p.server == nullptr) {
        p.server = std::make_unique<xqbench::PgServer>();
        if (!p.server->up()) {
            p.why = "no local PostgreSQL 15";
            return p;
        }
        PGconn* c = PQconnectdb(p.server->conninfo().c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            p.why = std::string("libpq connect: ") + PQerrorMessage(c);
        } else {
            p.ready = pg_load(c, rows, &p.why);
        }
        PQfinish(c);
    }
    return p;
}

uint32_t
be16(const char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return be16toh(v);
}

// Binary numeric (digit count, weight, sign, display scale, base-10000 digits) as a
// double via its value in units of 10^-4, exact for DEC(18,4). false when malformed
// or out of range.
bool
pg_numeric(const char* p, int len, double* out)
{
    if (len < 8) {
        return false;
    }
    const uint32_t ndigits = be16(p);
    const int32_t weight = static_cast<int16_t>(be16(p + 2));
    const uint32_t sign = be16(p + 4);
    if (static_cast<uint32_t>(len) != 8 + 2 * ndigits || (sign != 0 && sign != 0x4000)) {
        return false;
    }
    static const int64_t kScale[] = {10000, 100000000, 1000000000000ll, 10000000000000000ll};
    int64_t units = 0;
    for (uint32_t k = 0; k < ndigits; k++) {
        const int64_t digit = be16(p + 8 + 2 * k);
        const int32_t e = weight - static_cast<int32_t>(k);
        if (e > 3) {
            return false;
        }
        if (e >= 0) {
            units += digit * kScale[e];
        } else if (e == -1) {
            units += digit;
        }
    }
    *out = static_cast<double>(sign == 0x4000 ? -units : units) / 1e4;
    return true;
}

void
pg_stamp(int64_t us, vexa_timestamp_struct* ts)
{
    int64_t days = us / 86400000000ll;
    int64_t rem = us % 86400000000ll;
    if (rem < 0) {
        rem += 86400000000ll;
        days--;
    }
    int32_t y = 0;
    uint32_t m = 0, d = 0;
    road::civil_of_days(days + kPgEpochDays, &y, &m, &d);
    const int64_t secs = rem / 1000000;
    *ts = {static_cast<int16_t>(y),
           static_cast<uint16_t>(m),
           static_cast<uint16_t>(d),
           static_cast<uint16_t>(secs / 3600),
           static_cast<uint16_t>(secs % 3600 / 60),
           static_cast<uint16_t>(secs % 60),
           static_cast<uint32_t>(rem % 1000000) * 1000u};
}

// Row i of a binary FETCH answer into slot k of rs; false when a value is malformed.
bool
pg_row(const PGresult* r, int i, RowSet* rs, uint32_t k)
{
    const char* v[5];
    int len[5];
    for (int c = 0; c < 5; c++) {
        v[c] = PQgetisnull(r, i, c) ? nullptr : PQgetvalue(r, i, c);
        len[c] = PQgetlength(r, i, c);
    }
    rs->id_ind[k] = rs->big_ind[k] = rs->name_ind[k] = rs->amount_ind[k] = rs->stamp_ind[k] =
        VSQL_NULL_DATA;
    if (v[0] != nullptr) {
        if (len[0] != 4) {
            return false;
        }
        uint32_t x;
        std::memcpy(&x, v[0], 4);
        rs->id[k] = static_cast<int32_t>(be32toh(x));
        rs->id_ind[k] = 4;
    }
    if (v[1] != nullptr) {
        if (len[1] != 8) {
            return false;
        }
        uint64_t x;
        std::memcpy(&x, v[1], 8);
        rs->big[k] = static_cast<int64_t>(be64toh(x));
        rs->big_ind[k] = 8;
    }
    if (v[2] != nullptr) {
        const size_t n = std::min(static_cast<size_t>(len[2]), road::kNameCap - 1);
        std::memcpy(rs->name[k], v[2], n);
        rs->name[k][n] = '\0';
        rs->name_ind[k] = len[2];
    }
    if (v[3] != nullptr) {
        if (!pg_numeric(v[3], len[3], &rs->amount[k])) {
            return false;
        }
        rs->amount_ind[k] = 8;
    }
    if (v[4] != nullptr) {
        if (len[4] != 8) {
            return false;
        }
        uint64_t x;
        std::memcpy(&x, v[4], 8);
        pg_stamp(static_cast<int64_t>(be64toh(x)), &rs->stamp[k]);
        rs->stamp_ind[k] = sizeof(vexa_timestamp_struct);
    }
    return true;
}

// The query through a binary cursor, FETCH 1000 at a time: rows, or -1.
int64_t
pg_run(PGconn* c, int64_t size, RowSet* rs, uint64_t* sum, std::string* why)
{
    const std::string declare =
        "DECLARE road BINARY CURSOR FOR SELECT id, big, name, amount, stamp FROM t WHERE id <= " +
        std::to_string(size);
    if (!pg_ok(PQexec(c, "BEGIN"), PGRES_COMMAND_OK, why, "BEGIN") ||
        !pg_ok(PQexec(c, declare.c_str()), PGRES_COMMAND_OK, why, "DECLARE")) {
        return -1;
    }
    const std::string fetch = "FETCH " + std::to_string(kRowSet) + " FROM road";
    int64_t total = 0;
    for (;;) {
        PGresult* r = PQexec(c, fetch.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQnfields(r) != 5) {
            pg_ok(r, PGRES_TUPLES_OK, why, "FETCH");
            return -1;
        }
        const int n = PQntuples(r);
        for (int i = 0; i < n; i++) {
            if (!pg_row(r, i, rs, static_cast<uint32_t>(i))) {
                PQclear(r);
                *why = "malformed binary value";
                return -1;
            }
        }
        PQclear(r);
        road::checksum(*rs, static_cast<uint32_t>(n), sum);
        total += n;
        if (n < static_cast<int>(kRowSet)) {
            break;
        }
    }
    if (!pg_ok(PQexec(c, "CLOSE road"), PGRES_COMMAND_OK, why, "CLOSE") ||
        !pg_ok(PQexec(c, "COMMIT"), PGRES_COMMAND_OK, why, "COMMIT")) {
        return -1;
    }
    return total;
}

void
BM_RoadLibpqBinaryCursor(benchmark::State& state)
{
    const Data& d = data();
    const int64_t size = size_of(state, d);
    if (size == 0) {
        return;
    }
    const uint64_t want = d.sum(size);
    PgData& pg = pg_data(road::row_count());
    if (!pg.ready) {
        state.SkipWithError(pg.why.c_str());
        return;
    }
    PGconn* c = PQconnectdb(pg.server->conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        state.SkipWithError("libpq connect failed");
        PQfinish(c);
        return;
    }
    auto rs = std::make_unique<RowSet>();
    const pid_t backend = PQbackendPID(c);
    Tally t;
    if (timed_runs(state, &t, backend, size, want, "libpq", [&](uint64_t* sum, std::string* w) {
            return pg_run(c, size, rs.get(), sum, w);
        })) {
        report(state, t);
    }
    PQfinish(c);
}
[[maybe_unused]] const bool kRoadLibpqBinaryCursorRegistered =
    register_road("BM_RoadLibpqBinaryCursor", BM_RoadLibpqBinaryCursor);
#endif

// The lowest and highest client CPU per row over the repetitions of run, and how
// far each lies from their median.
void
print_spread(const xq_bench::CounterReporter& rep, const std::string& run, const char* road)
{
    std::vector<double> v = rep.Values(run, "client_ns_row");
    if (v.empty()) {
        return;
    }
    const double med = xq_bench::Median(v);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("   %-6s client CPU per row over the repetitions: %.0f to %.0f ns (%+.1f%% to "
                "%+.1f%% of the median)\n",
                road, *lo, *hi, 100.0 * (*lo - med) / med, 100.0 * (*hi - med) / med);
}

// The ratios of the medians of the repetitions, per size: placed, and as the
// scheduler places the threads, on which the aim is judged.
void
print_ratios(const xq_bench::CounterReporter& rep)
{
    std::printf("\nroad ratios (row sets of %u; medians of the repetitions):\n", kRowSet);
    for (int64_t n : kSizes) {
        bool said = false;
        for (int placed : {1, 0}) {
            const std::string at =
                "/rows:" + std::to_string(n) + "/placed:" + std::to_string(placed);
            const char* how = placed != 0 ? "placed (client and server each on a CPU of its own)"
                                          : "as the scheduler places the threads";
            const std::string vexa = "BM_RoadVexa" + at;
            const double v_ns = rep.Median(vexa, "client_ns_row");
            if (v_ns <= 0) {
                continue;
            }
            if (!said) {
                std::printf(" %lld rows (%zu repetitions):\n", static_cast<long long>(n),
                            rep.Values(vexa, "client_ns_row").size());
                said = true;
            }
            std::printf("  %s:\n", how);
            const double s_ns = rep.Median(vexa, "server_ns_row");
            if (s_ns > 0) {
                std::printf("   vexa client share of client+server CPU: %.1f%%\n",
                            100.0 * v_ns / (v_ns + s_ns));
            }
            const double v_rate = rep.Median(vexa, "rows_per_s");
            print_spread(rep, vexa, "vexa");
            for (const char* other : {"sqlite", "libpq"}) {
                const std::string run =
                    (std::string(other) == "sqlite" ? "BM_RoadSqliteInProcess"
                                                    : "BM_RoadLibpqBinaryCursor") +
                    at;
                const double o_ns = rep.Median(run, "client_ns_row");
                const double o_rate = rep.Median(run, "rows_per_s");
                if (o_ns <= 0 || o_rate <= 0) {
                    continue;
                }
                print_spread(rep, run, other);
                const bool aim = placed == 0 && std::string(other) == "libpq";
                std::printf(
                    "   vexa / %-6s client CPU per row, %s: %.2f (%.0f ns / %.0f ns)%s, "
                    "rows per second: %.2f\n",
                    other, placed != 0 ? "placed" : "scheduler-placed", v_ns / o_ns, v_ns, o_ns,
                    aim ? (v_ns / o_ns <= 0.6 ? " (aim <= 0.60 met)" : " (aim <= 0.60 NOT MET)")
                        : "",
                    v_rate / o_rate);
            }
        }
    }
}

}  // namespace

int
main(int argc, char** argv)
{
    // glibc moves its mmap and trim thresholds with the blocks the process freed
    // before: the call interface's answer buffers (some 10 MB at 10^5 rows, freed
    // at each execution) then came back as fresh pages at every execution in some
    // runs (25 to 40 page faults per 1,000 rows, +60 to +150 ns of client CPU per
    // row) and from the heap in others, by the order the repetitions happened to
    // run in. Fixed here, every road finds the allocator in one state.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return xq_bench::RunWithRatios(argc, argv, print_ratios);
}
