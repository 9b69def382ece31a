// Rows per second of SQLExecute with 1,000-row column-wise parameter arrays
// (INT, BIGINT, VARCHAR(32), DOUBLE, TIMESTAMP): into the demo server by fast
// insert through the loader (aim: at least 1.5 times the normal execute), through this
// driver's normal execute, and through psqlODBC into a PostgreSQL 15 the benchmark
// starts (aim: fast insert at least as fast). Each iteration inserts 10^4, 10^5 or
// 10^6 rows; fast insert should be at least 1.5 times the normal execute at 10^5
// and 10^6 rows and never slower. Every iteration starts on an empty table; the rows
// the server stored are counted and summed after each iteration's clock stops and
// checked once after the timed loop, and every row the last iteration stored is
// read back and compared by its values (the road's order-free checksum). Ratios come from the medians of the
// repetitions (5 by default, interleaved).
//
// Two more cases on the demo server, fast insert beside the normal execute: a table
// that grows between executes (10 rounds of 10^5 rows into a table that is never
// emptied, so the last round goes into 900,000 rows: the cost per row should stay
// flat, the last round's rate over the first's near 1), and many small executes
// (1,000 executes of 10 rows: the client's CPU per execute, this process's with
// the loader's threads, at most 5 times the normal execute's).
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_pg.h"
#include "odbc_bench_setup.h"
#include "bench_reps.h"
#include "demo_server.h"
#include "road_rows.h"

namespace {

constexpr uint32_t kArray = 1000;

constexpr int64_t kSizes[] = {10000, 100000, 1000000};
// psqlODBC inserts some 10^4 rows a second: it is not run at 10^6.
constexpr int64_t kPgSizes[] = {10000, 100000};

// Column-wise arrays of one batch, filled once from the road's rows.
struct Arrays {
    SQLINTEGER id[kArray];
    SQLBIGINT big[kArray];
    char name[kArray][road::kNameCap];
    double amount[kArray];
    SQL_TIMESTAMP_STRUCT stamp[kArray];
    SQLLEN id_ind[kArray], big_ind[kArray], name_ind[kArray], amount_ind[kArray], stamp_ind[kArray];
    Arrays()
    {
        for (uint32_t i = 0; i < kArray; i++) {
            road::TextRow r = road::text_row(i);
            id[i] = r.id;
            big[i] = r.big;
            snprintf(name[i], sizeof(name[i]), "%s", r.name.c_str());
            amount[i] = strtod(r.amount.c_str(), nullptr);
            vexa_timestamp_struct ts{};
            road::parse_stamp(r.stamp.data(), r.stamp.size(), &ts);
            memcpy(&stamp[i], &ts, sizeof(stamp[i]));
            id_ind[i] = big_ind[i] = amount_ind[i] = 0;
            name_ind[i] = SQL_NTS;
            stamp_ind[i] = sizeof(stamp[i]);
        }
    }
};

using odbc_bench::odbc_why;

// The loader behind fast insert writes its log and bad file into the working
// directory; they stay in the benchmark's own folder.
odbc_bench::Setup&
setup()
{
    return odbc_bench::setup(
        "fi",
        "CREATE TABLE T(ID INT, BIG BIGINT, NAME VARCHAR(32), AMOUNT DOUBLE, STAMP TIMESTAMP)",
        true);
}

// What table T holds: rows, and the sums of ID and BIG.
struct Stored {
    int64_t rows = -1, ids = 0, bigs = 0;
};

Stored
stored(SQLHDBC con)
{
    Stored r;
    SQLHSTMT q = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con, &q))) {
        return r;
    }
    SQLBIGINT v[3] = {0, 0, 0};
    SQLLEN ind[3] = {0, 0, 0};
    bool ok = SQL_SUCCEEDED(
        SQLExecDirect(q,
                      reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                          "SELECT COUNT(*), COALESCE(SUM(ID), 0), COALESCE(SUM(BIG), 0) FROM T")),
                      SQL_NTS));
    ok = ok && SQL_SUCCEEDED(SQLFetch(q));
    for (SQLUSMALLINT c = 1; ok && c <= 3; c++) {
        ok = SQL_SUCCEEDED(SQLGetData(q, c, SQL_C_SBIGINT, &v[c - 1], 0, &ind[c - 1]));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, q);
    SQLEndTran(SQL_HANDLE_DBC, con, SQL_COMMIT);
    if (ok) {
        r = {v[0], v[1], v[2]};
    }
    return r;
}

// Deletes every row of T, committed.
void
empty_table(SQLHDBC con)
{
    SQLHSTMT q = nullptr;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con, &q))) {
        SQLExecDirect(q, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DELETE FROM T")), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        SQLEndTran(SQL_HANDLE_DBC, con, SQL_COMMIT);
    }
}

// The order-free checksum of every row of T (road::checksum), and their count; rows
// -1 when the table cannot be read.
Stored
all_rows(SQLHDBC con, uint64_t* sum)
{
    Stored r;
    *sum = 0;
    auto rs = std::make_unique<road::RowSet>();
    SQLHSTMT q = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con, &q))) {
        return r;
    }
    SQLULEN fetched = 0;
    bool ok = SQL_SUCCEEDED(SQLSetStmtAttr(q, SQL_ATTR_ROW_ARRAY_SIZE,
                                           reinterpret_cast<SQLPOINTER>(road::kRowSet), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(q, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
              SQL_SUCCEEDED(SQLBindCol(q, 1, SQL_C_SLONG, rs->id, 0, rs->id_ind)) &&
              SQL_SUCCEEDED(SQLBindCol(q, 2, SQL_C_SBIGINT, rs->big, 0, rs->big_ind)) &&
              SQL_SUCCEEDED(SQLBindCol(q, 3, SQL_C_CHAR, rs->name, road::kNameCap, rs->name_ind)) &&
              SQL_SUCCEEDED(SQLBindCol(q, 4, SQL_C_DOUBLE, rs->amount, 0, rs->amount_ind)) &&
              SQL_SUCCEEDED(SQLBindCol(q, 5, SQL_C_TYPE_TIMESTAMP, rs->stamp, sizeof(rs->stamp[0]),
                                       rs->stamp_ind)) &&
              SQL_SUCCEEDED(SQLExecDirect(q,
                                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                              "SELECT ID, BIG, NAME, AMOUNT, STAMP FROM T")),
                                          SQL_NTS));
    int64_t n = 0;
    while (ok) {
        SQLRETURN rc = SQLFetch(q);
        if (rc == SQL_NO_DATA) {
            break;
        }
        ok = SQL_SUCCEEDED(rc);
        if (ok) {
            road::checksum(*rs, static_cast<uint32_t>(fetched), sum);
            n += static_cast<int64_t>(fetched);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, q);
    SQLEndTran(SQL_HANDLE_DBC, con, SQL_COMMIT);
    if (ok) {
        r.rows = n;
    }
    return r;
}

// Prepares the INSERT into T on st with arrays of size rows of a bound.
bool
prepare_insert(SQLHSTMT st, Arrays& a, SQLULEN size)
{
    return SQL_SUCCEEDED(
               SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(size), 0)) &&
           SQL_SUCCEEDED(SQLPrepare(
               st,
               reinterpret_cast<SQLCHAR*>(const_cast<char*>("INSERT INTO T VALUES(?, ?, ?, ?, ?)")),
               SQL_NTS)) &&
           SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                          a.id, 0, a.id_ind)) &&
           SQL_SUCCEEDED(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                          a.big, 0, a.big_ind)) &&
           SQL_SUCCEEDED(SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0,
                                          a.name, road::kNameCap, a.name_ind)) &&
           SQL_SUCCEEDED(SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                          a.amount, 0, a.amount_ind)) &&
           SQL_SUCCEEDED(SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                          SQL_TYPE_TIMESTAMP, 26, 6, a.stamp, 0, a.stamp_ind));
}

// Connects con (of a new env) with the connection string; false with why.
bool
connect(const std::string& conn, SQLHENV* env, SQLHDBC* con, std::string* why)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
    SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, *env, con);
    std::string in = conn;
    const bool ok =
        SQL_SUCCEEDED(SQLDriverConnect(*con, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    if (!ok) {
        *why = odbc_why(SQL_HANDLE_DBC, *con, "connect");
    }
    return ok;
}

// One road's connection and its prepared INSERT into an emptied T, with arrays
// of size rows bound; closed at its end. ok false with why when any step failed.
struct Road {
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    bool ok = false;
    std::string why;
    // pg: the table is made first when the server does not hold it yet.
    Road(const std::string& conn, Arrays& a, SQLULEN size, bool pg = false)
    {
        ok = connect(conn, &env, &con, &why);
        ok = ok && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con, &st));
        if (ok && pg) {
            SQLExecDirect(st,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                              "CREATE TABLE IF NOT EXISTS T(ID INT, BIG BIGINT, NAME VARCHAR(32), "
                              "AMOUNT DOUBLE PRECISION, STAMP TIMESTAMP)")),
                          SQL_NTS);
        }
        if (ok) {
            empty_table(con);
        }
        ok = ok && prepare_insert(st, a, size);
        if (!ok && why.empty()) {
            why = odbc_why(SQL_HANDLE_STMT, st, "prepare and bind");
        }
    }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;
    ~Road()
    {
        if (st != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        if (con != nullptr) {
            empty_table(con);
            SQLDisconnect(con);
            SQLFreeHandle(SQL_HANDLE_DBC, con);
        }
        if (env != nullptr) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
    }
};

// Inserts state.range(0) rows per iteration in arrays of 1,000 through conn and
// reports rows per second. With fast, each execute must have gone to the loader
// (SQLRowCount gives the rows it took), and the time includes the loader's finish,
// which a new prepare of the same text makes.
void
insert_arrays(benchmark::State& state, const std::string& conn, bool pg, bool fast = false,
              bool grow = false)
{
    odbc_bench::Setup& s = setup();
    if (!s.up || (pg && !s.pg->up())) {
        state.SkipWithError(s.up ? "no PostgreSQL 15 server" : s.why.c_str());
        return;
    }
    auto a = std::make_unique<Arrays>();
    Road road(conn, *a, kArray, pg);
    SQLHDBC con = road.con;
    SQLHSTMT st = road.st;
    bool& ok = road.ok;
    std::string& why = road.why;
    const auto rows = static_cast<uint32_t>(state.range(0));
    const Stored before = ok ? stored(con) : Stored();
    if (ok && before.rows < 0) {
        ok = false;
        why = "cannot count the table's rows";
    }
    int64_t batch_ids = 0, batch_bigs = 0;
    for (uint32_t i = 0; i < kArray; i++) {
        batch_ids += a->id[i];
        batch_bigs += a->big[i];
    }
    uint64_t done = 0;
    double wall = 0;
    // What the server stored, summed over the iterations: every iteration starts
    // on an empty table, so a load's start-up (which counts the table's rows) and
    // the server's inserts cost the same in each iteration and on both roads.
    Stored got;
    got.rows = 0;
    Stored base = before;
    bool first = true;
    // A growing table keeps every round's rows: the rate of each round.
    std::vector<double> round_rates;
    Stored last;
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        if (!first && grow) {
            base = last;
        } else if (!first) {
            // The last iteration's rows stay for the check after the loop.
            state.PauseTiming();
            empty_table(con);
            base = stored(con);
            state.ResumeTiming();
            if (base.rows < 0) {
                state.SkipWithError("cannot count the table's rows");
                ok = false;
                break;
            }
        }
        first = false;
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < rows; i += kArray) {
            if (!SQL_SUCCEEDED(SQLExecute(st))) {
                why = odbc_why(SQL_HANDLE_STMT, st, "execute");
                ok = false;
                break;
            }
            if (fast) {
                SQLLEN n = 0;
                SQLRowCount(st, &n);
                if (n != static_cast<SQLLEN>(kArray)) {
                    why = "execute: " + std::to_string(n) + " rows went to the loader";
                    ok = false;
                    break;
                }
            }
            done += kArray;
        }
        if (ok && fast &&
            !SQL_SUCCEEDED(SQLPrepare(st,
                                      reinterpret_cast<SQLCHAR*>(
                                          const_cast<char*>("INSERT INTO T VALUES(?, ?, ?, ?, ?)")),
                                      SQL_NTS))) {
            why = odbc_why(SQL_HANDLE_STMT, st, "loader finish");
            ok = false;
        }
        SQLEndTran(SQL_HANDLE_DBC, con, SQL_COMMIT);
        const double round =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        wall += round;
        if (round > 0) {
            round_rates.push_back(static_cast<double>(rows) / round);
        }
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.PauseTiming();
        const Stored now = stored(con);
        got.rows += now.rows - base.rows;
        got.ids += now.ids - base.ids;
        got.bigs += now.bigs - base.bigs;
        last = now;
        state.ResumeTiming();
        if (now.rows < 0) {
            state.SkipWithError("cannot count the table's rows");
            ok = false;
            break;
        }
    }
    if (ok && done > 0) {
        // Checked once, after the timed loop: every batch arrived whole.
        const auto batches = static_cast<int64_t>(done / kArray);
        if (got.rows != static_cast<int64_t>(done) || got.ids != batches * batch_ids ||
            got.bigs != batches * batch_bigs) {
            why = "the server stored " + std::to_string(got.rows) + " of " + std::to_string(done) +
                  " rows, or other values";
            state.SkipWithError(why.c_str());
            ok = false;
        }
    }
    if (ok && done > 0) {
        // Every row of the last iteration (of all, when the table grew), value by
        // value: the table holds batches of the same 1,000 rows.
        uint64_t sum = 0;
        const Stored all = all_rows(con, &sum);
        const uint64_t held = grow ? done : rows;
        const uint64_t batches = held / kArray;
        if (all.rows != static_cast<int64_t>(held) ||
            sum != batches * road::expected_checksum(kArray)) {
            why = "the last iteration's rows read back as " + std::to_string(all.rows) +
                  " rows, or with other values";
            state.SkipWithError(why.c_str());
            ok = false;
        }
    }
    if (ok && wall > 0) {
        state.counters["rows_per_s"] = static_cast<double>(done) / wall;
    }
    if (ok && grow && round_rates.size() > 1) {
        state.counters["first_round_rows_per_s"] = round_rates.front();
        state.counters["last_round_rows_per_s"] = round_rates.back();
        state.counters["last_over_first"] = round_rates.back() / round_rates.front();
    }
}

void
BM_InsertFast(benchmark::State& state)
{
    insert_arrays(state, "DSN=road;FAST_INSERT=TRUE;PWD=" + setup().pwd, false, true);
}

[[maybe_unused]] const bool kInsertFastRegistered =
    xq_bench::RegisterSizes("BM_InsertFast", BM_InsertFast, kSizes, 200000);

void
BM_InsertNormal(benchmark::State& state)
{
    insert_arrays(state, "DSN=road;PWD=" + setup().pwd, false);
}
[[maybe_unused]] const bool kInsertNormalRegistered =
    xq_bench::RegisterSizes("BM_InsertNormal", BM_InsertNormal, kSizes, 200000);

// 10 rounds of 10^5 rows into a table that keeps them all.
constexpr int64_t kGrowRound = 100000;
constexpr int64_t kGrowRounds = 10;

void
BM_GrowingFast(benchmark::State& state)
{
    insert_arrays(state, "DSN=road;FAST_INSERT=TRUE;PWD=" + setup().pwd, false, true, true);
}

void
BM_GrowingNormal(benchmark::State& state)
{
    insert_arrays(state, "DSN=road;PWD=" + setup().pwd, false, false, true);
}

[[maybe_unused]] const bool kGrowingRegistered = [] {
    for (auto* fn : {&BM_GrowingFast, &BM_GrowingNormal}) {
        benchmark::RegisterBenchmark(fn == &BM_GrowingFast ? "BM_GrowingFast" : "BM_GrowingNormal",
                                     fn)
            ->Arg(kGrowRound)
            ->ArgName("rows")
            ->Iterations(kGrowRounds)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

constexpr uint32_t kSmallRows = 10;
constexpr int kSmallExecutes = 1000;

double
process_cpu_s()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// 1,000 executes of 10 rows per iteration on one prepared statement: the wall time
// and this process's CPU time (the loader's threads with it) per execute. The
// rows stored are counted once after the timed loop.
void
small_executes(benchmark::State& state, const std::string& conn)
{
    odbc_bench::Setup& s = setup();
    if (!s.up) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    auto a = std::make_unique<Arrays>();
    Road road(conn, *a, kSmallRows);
    SQLHDBC con = road.con;
    SQLHSTMT st = road.st;
    bool& ok = road.ok;
    std::string& why = road.why;
    int64_t executes = 0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        const double c0 = process_cpu_s();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSmallExecutes; i++) {
            if (!SQL_SUCCEEDED(SQLExecute(st))) {
                why = odbc_why(SQL_HANDLE_STMT, st, "execute");
                ok = false;
                break;
            }
            executes++;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += process_cpu_s() - c0;
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    if (ok && executes > 0) {
        // Checked once, after the timed loop: every execute's rows are there.
        const Stored now = stored(con);
        if (now.rows != executes * static_cast<int64_t>(kSmallRows)) {
            why = "the server stored " + std::to_string(now.rows) + " of " +
                  std::to_string(executes * kSmallRows) + " rows";
            state.SkipWithError(why.c_str());
            ok = false;
        }
    }
    if (ok && executes > 0) {
        state.counters["wall_us_per_execute"] = wall * 1e6 / static_cast<double>(executes);
        state.counters["cpu_us_per_execute"] = cpu * 1e6 / static_cast<double>(executes);
    }
}

void
BM_SmallExecutesFast(benchmark::State& state)
{
    small_executes(state, "DSN=road;FAST_INSERT=TRUE;PWD=" + setup().pwd);
}

void
BM_SmallExecutesNormal(benchmark::State& state)
{
    small_executes(state, "DSN=road;PWD=" + setup().pwd);
}

[[maybe_unused]] const bool kSmallRegistered = [] {
    for (auto* fn : {&BM_SmallExecutesFast, &BM_SmallExecutesNormal}) {
        benchmark::RegisterBenchmark(
            fn == &BM_SmallExecutesFast ? "BM_SmallExecutesFast" : "BM_SmallExecutesNormal", fn)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

void
BM_InsertPsqlOdbc(benchmark::State& state)
{
    insert_arrays(state, "DSN=pgroad", true);
}
[[maybe_unused]] const bool kInsertPsqlOdbcRegistered =
    xq_bench::RegisterSizes("BM_InsertPsqlOdbc", BM_InsertPsqlOdbc, kPgSizes, 20000);

void
print_ratios(const xq_bench::CounterReporter& rep)
{
    auto median = [&rep](const std::string& run) { return rep.Median(run, "rows_per_s"); };
    std::printf("\nrows per second over the anchor's (medians of the repetitions):\n");
    for (int64_t n : kSizes) {
        const std::string at = "/rows:" + std::to_string(n);
        const double f = median("BM_InsertFast" + at), nm = median("BM_InsertNormal" + at),
                     pg = median("BM_InsertPsqlOdbc" + at);
        const double aim = n >= 100000 ? 1.5 : 1.0;
        if (f > 0 && nm > 0) {
            std::printf("  %7lld rows fast / normal execute: %.2fx aim >= %.1f %s\n",
                        static_cast<long long>(n), f / nm, aim, f / nm >= aim ? "met" : "NOT MET");
        }
        if (f > 0 && pg > 0) {
            std::printf("  %7lld rows fast / psqlODBC:       %.2fx aim >= 1.0 %s\n",
                        static_cast<long long>(n), f / pg, f / pg >= 1.0 ? "met" : "NOT MET");
        }
    }
    const std::string grow = "/rows:" + std::to_string(kGrowRound);
    for (const std::string road : {"BM_GrowingFast", "BM_GrowingNormal"}) {
        const double first = rep.Median(road + grow, "first_round_rows_per_s");
        const double last = rep.Median(road + grow, "last_round_rows_per_s");
        if (first > 0 && last > 0) {
            std::printf("  growing table, %s: %.0f rows/s into 0 rows, %.0f into 900,000: "
                        "%.2fx (flat: near 1)\n",
                        road.c_str(), first, last, last / first);
        }
    }
    const double gf = rep.Median("BM_GrowingFast" + grow, "rows_per_s");
    const double gn = rep.Median("BM_GrowingNormal" + grow, "rows_per_s");
    if (gf > 0 && gn > 0) {
        std::printf("  growing table fast / normal execute: %.2fx\n", gf / gn);
    }
    const std::string small;
    const double fc = rep.Median("BM_SmallExecutesFast" + small, "cpu_us_per_execute");
    const double nc = rep.Median("BM_SmallExecutesNormal" + small, "cpu_us_per_execute");
    const double fw = rep.Median("BM_SmallExecutesFast" + small, "wall_us_per_execute");
    const double nw = rep.Median("BM_SmallExecutesNormal" + small, "wall_us_per_execute");
    if (fc > 0 && nc > 0) {
        std::printf("  10-row executes, client CPU fast / normal: %.0f / %.0f us = %.2fx "
                    "aim <= 5 %s\n",
                    fc, nc, fc / nc, fc / nc <= 5.0 ? "met" : "NOT MET");
    }
    if (fw > 0 && nw > 0) {
        std::printf("  10-row executes, wall fast / normal: %.0f / %.0f us = %.2fx\n", fw, nw,
                    fw / nw);
    }
}

}  // namespace

int
main(int argc, char** argv)
{
    return xq_bench::RunWithRatios(argc, argv, print_ratios);
}
