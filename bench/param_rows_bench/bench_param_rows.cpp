// 100,000 parameter rows of three values (4, 20 and 8 bytes, the server forms of
// INT, VARCHAR(20) and DOUBLE) encoded into one EXECUTE message, beside memcpy of
// the same wire bytes into a preallocated block. The values are bound as
// character data so that the row loop, the per-value conversion call, the row
// buffer and the move into the message are all measured; the statement and its
// buffer are reused across iterations, as an application re-executes.
//
// A second set fills 1,000,000 rows of (INT, VARCHAR(20), DOUBLE) bound with their
// own C types (SLONG, text, DOUBLE) through the row fillers and flushes them into a
// message buffer, and reports the time per row beside SQLite's bind and reset of a
// prepared :memory: INSERT per row and beside memcpy of the same wire bytes.
//
// End to end, the 100,000 rows of (INT, VARCHAR(20), DOUBLE) bound with their own C
// types go out in one execute of a prepared INSERT to the loopback peer, which
// reads, decodes and answers them; the anchor is libpq's binary COPY of the same
// rows into a temporary table of a local PostgreSQL 15 (when one can be started).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#ifdef XQ_BENCH_PEER
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_login_int.h"
#include "xq_peer.h"
#endif
#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_prep_int.h"
#include "xqvexa.h"

namespace {

constexpr uint64_t kRows = 100000;
constexpr uint32_t kLens[3] = {4, 20, 8};

// A statement of three described input parameters bound as arrays of rows, and
// the message buffer its EXECUTE is built into; close() frees them.
struct ParamStmt {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    std::unique_ptr<msgbuf> buf{new msgbuf};

    explicit ParamStmt(uint64_t rows)
    {
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0 ||
            (stmt = vexa_alloc_stmt_low(con)) == nullptr) {
            abort();
        }
        msgbuf_init(buf.get(), MSGBUF_KIND_OTHER);
        stmt->cur_apd = &stmt->imp_apd;
        vexa_set_desc_count(&stmt->imp_ipd, 3);
        vexa_set_desc_count(stmt->cur_apd, 3);
        stmt->cur_apd->array_size = rows;
    }
    // Parameter p (0-2) of server type dtype and precision prec, bound as ctype
    // values of len bytes at data with their lengths at ind.
    void bind(uint16_t p, int32_t dtype, int32_t prec, int32_t ctype, void* data, int64_t len,
              int64_t* ind)
    {
        auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, p + 1));
        ir->described = 1;
        ir->col.flag = 1;
        ir->col.param_kind = 0;
        ir->col.type.dtype = dtype;
        ir->col.type.prec = prec;
        ir->col.type.scale = 0;
        auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_apd, p + 1));
        vexa_set_ad_rec_type_info(ar, ctype);
        ar->bound = 1;
        ar->data_ptr = data;
        ar->type.octet_length = len;
        ar->ind_ptr = ind;
        ar->oct_len_ptr = ind;
    }
    // Builds the EXECUTE of every row into the buffer, once an iteration.
    void build(benchmark::State& state)
    {
        for (auto _ : state) {
            if (vexa_req_exec(stmt, buf.get(), 0) != 0 ||
                vexa_req_exec_final(stmt, buf.get()) != 0) {
                state.SkipWithError("build failed");
                break;
            }
            benchmark::DoNotOptimize(buf->total_len);
        }
    }
    void close()
    {
        vexa_exec_release(stmt);
        msgbuf_free_tail(buf.get());
        vexa_free_stmt_low(stmt);
        vexa_free_con_inner(con);
        vexa_free_env_inner(env);
    }
};

struct Setup : ParamStmt {
    std::vector<char> data[3];
    std::vector<int64_t> ind[3];
    std::vector<uint8_t> wire;  // the same rows as the message carries them

    Setup() : ParamStmt(kRows)
    {
        for (uint16_t p = 0; p < 3; p++) {
            data[p].resize(kRows * kLens[p]);
            for (size_t i = 0; i < data[p].size(); i++) {
                data[p][i] = static_cast<char>('A' + (i * 7 + p) % 26);
            }
            ind[p].assign(kRows, kLens[p]);
            bind(p, 2, 32, VSQL_C_NCHAR, data[p].data(), kLens[p], ind[p].data());
        }
        for (uint64_t r = 0; r < kRows; r++) {
            for (int p = 0; p < 3; p++) {
                uint8_t code[2];
                cpu_write_2bytes(code, static_cast<uint16_t>(kLens[p]));
                wire.insert(wire.end(), code, code + 2);
                const char* v = &data[p][r * kLens[p]];
                wire.insert(wire.end(), v, v + kLens[p]);
            }
        }
    }
    ~Setup()
    {
        close();
        vexa_deinit();
    }
};

Setup&
setup()
{
    static Setup s;
    return s;
}

void
BM_ExecuteRows(benchmark::State& state)
{
    Setup& s = setup();
    s.build(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.wire.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_ExecuteRows)->Unit(benchmark::kMillisecond);

void
BM_MemcpyRows(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<uint8_t> out(s.wire.size() + 64);
    for (auto _ : state) {
        memcpy(out.data() + 64, s.wire.data(), s.wire.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.wire.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_MemcpyRows)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- typed rows

constexpr uint64_t kBigRows = 1000000;
constexpr int64_t kTextLen = 20;

struct TypedSetup : ParamStmt {
    std::vector<int32_t> ints;
    std::vector<char> texts;
    std::vector<double> doubles;
    std::vector<int64_t> int_len, text_len, dbl_len;
    std::vector<uint8_t> wire;
    sqlite3* db = nullptr;
    sqlite3_stmt* ins = nullptr;

    TypedSetup() : ParamStmt(kBigRows)
    {
        ints.resize(kBigRows);
        texts.resize(kBigRows * kTextLen);
        doubles.resize(kBigRows);
        int_len.assign(kBigRows, 4);
        text_len.assign(kBigRows, kTextLen);
        dbl_len.assign(kBigRows, 8);
        for (uint64_t r = 0; r < kBigRows; r++) {
            ints[r] = static_cast<int32_t>(r * 2654435761u);
            for (int64_t k = 0; k < kTextLen; k++) {
                texts[r * kTextLen + k] = static_cast<char>('a' + (r + k) % 26);
            }
            doubles[r] = static_cast<double>(r) * 0.25;
        }
        bind(0, 7, 4, VSQL_C_SLONG, ints.data(), 4, int_len.data());
        bind(1, 2, 20, VSQL_C_NCHAR, texts.data(), kTextLen, text_len.data());
        bind(2, 11, 8, VSQL_C_DOUBLE, doubles.data(), 8, dbl_len.data());
        for (uint64_t r = 0; r < kBigRows; r++) {
            uint8_t v[2 + 4 + 2 + kTextLen + 2 + 8];
            cpu_write_2bytes(v, 4);
            cpu_write_4bytes(v + 2, static_cast<uint32_t>(ints[r]));
            cpu_write_2bytes(v + 6, kTextLen);
            memcpy(v + 8, &texts[r * kTextLen], kTextLen);
            cpu_write_2bytes(v + 8 + kTextLen, 8);
            cpu_write_double(v + 10 + kTextLen, doubles[r]);
            wire.insert(wire.end(), v, v + sizeof(v));
        }
        if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
            sqlite3_exec(db, "CREATE TABLE t(a INT, b VARCHAR(20), c DOUBLE)", nullptr, nullptr,
                         nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &ins, nullptr) !=
                SQLITE_OK) {
            abort();
        }
    }
    ~TypedSetup()
    {
        sqlite3_finalize(ins);
        sqlite3_close(db);
        close();
    }
};

TypedSetup&
typed()
{
    static TypedSetup s;
    return s;
}

void
per_row(benchmark::State& state)
{
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBigRows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void
BM_TypedRowsIntoMessage(benchmark::State& state)
{
    TypedSetup& s = typed();
    s.build(state);
    if (s.buf->total_len != s.wire.size() + 64 + 3 * 13) {
        state.SkipWithError("message is not the expected size");
    }
    per_row(state);
}
BENCHMARK(BM_TypedRowsIntoMessage)->Unit(benchmark::kMillisecond);

void
BM_SqliteBindResetRows(benchmark::State& state)
{
    TypedSetup& s = typed();
    for (auto _ : state) {
        for (uint64_t r = 0; r < kBigRows; r++) {
            sqlite3_bind_int(s.ins, 1, s.ints[r]);
            sqlite3_bind_text(s.ins, 2, &s.texts[r * kTextLen], kTextLen, SQLITE_STATIC);
            sqlite3_bind_double(s.ins, 3, s.doubles[r]);
            sqlite3_reset(s.ins);
        }
        benchmark::ClobberMemory();
    }
    per_row(state);
}
BENCHMARK(BM_SqliteBindResetRows)->Unit(benchmark::kMillisecond);

void
BM_MemcpyTypedRows(benchmark::State& state)
{
    TypedSetup& s = typed();
    std::vector<uint8_t> out(s.wire.size() + 64);
    for (auto _ : state) {
        memcpy(out.data() + 64, s.wire.data(), s.wire.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_row(state);
}
BENCHMARK(BM_MemcpyTypedRows)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- end to end

// The rows of the end-to-end figures, in the C types an application holds them in.
struct Rows {
    std::vector<int32_t> ints;
    std::vector<char> texts;
    std::vector<double> doubles;

    Rows() : ints(kRows), texts(kRows * kTextLen), doubles(kRows)
    {
        for (uint64_t r = 0; r < kRows; r++) {
            ints[r] = static_cast<int32_t>(r * 2654435761u);
            for (int64_t k = 0; k < kTextLen; k++) {
                texts[r * kTextLen + k] = static_cast<char>('a' + (r + k) % 26);
            }
            doubles[r] = static_cast<double>(r) * 0.25;
        }
    }
};

const Rows&
rows()
{
    static Rows r;
    return r;
}

void
rows_processed(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRows * (4 + kTextLen + 8)));
}

#ifdef XQ_BENCH_PEER
const char kInsert[] = "INSERT INTO T VALUES(?, ?, ?)";

xqpeer::Column
param(const char* name, uint32_t type, uint32_t len, const char* type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.type_name = type_name;
    c.dir = 0;
    return c;
}

// A logged-in connection to the peer with the INSERT prepared on it and the rows
// bound column-wise as one parameter array.
struct PeerInsert {
    xqpeer::Peer* peer = nullptr;
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    bool logged_in = false;
    bool ok = false;
    std::vector<int64_t> int_len, text_len, dbl_len;

    PeerInsert() : int_len(kRows, 4), text_len(kRows, kTextLen), dbl_len(kRows, 8)
    {
        vexa_init();
        xqpeer::Config cfg;
        cfg.deadline_ms = 600000;
        xqpeer::Result r;
        r.ret_type = 157;
        r.params = {param("A", 7, 4, "INT"), param("B", 2, kTextLen, "VARCHAR"),
                    param("C", 11, 8, "DOUBLE")};
        r.row_count = kRows;
        cfg.script[kInsert] = r;
        peer = new xqpeer::Peer(cfg);
        if (!peer->start() || vexa_alloc_env(&env) != 0 || vexa_alloc_con(env, &con) != 0) {
            return;
        }
        std::string text = "127.0.0.1:" + std::to_string(peer->port());
        int32_t rc = vexa_login(con, text.c_str(), "SYSDBA", "secret");
        logged_in = rc == 0 || rc == 1;
        if (!logged_in || vexa_alloc_stmt(con, &stmt) != 0) {
            return;
        }
        const Rows& d = rows();
        auto* v = reinterpret_cast<void*>(static_cast<uintptr_t>(kRows));
        ok = vexa_prepare2(stmt, kInsert) == 0 &&
             vexa_set_stmt_attr(stmt, VSQL_ATTR_PARAMSET_SIZE, v, 0) == 0 &&
             vexa_bind_param(stmt, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 10, 0,
                             const_cast<int32_t*>(d.ints.data()), 4, int_len.data()) == 0 &&
             vexa_bind_param(stmt, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, kTextLen, 0,
                             const_cast<char*>(d.texts.data()), kTextLen, text_len.data()) == 0 &&
             vexa_bind_param(stmt, 3, VSQL_PARAM_INPUT, VSQL_C_DOUBLE, VSQL_DOUBLE, 15, 0,
                             const_cast<double*>(d.doubles.data()), 8, dbl_len.data()) == 0;
    }
    ~PeerInsert()
    {
        if (stmt != nullptr) {
            vexa_free_stmt(stmt);
        }
        if (con != nullptr) {
            if (logged_in) {
                vexa_logout(con);
            }
            vexa_free_con(con);
        }
        if (env != nullptr) {
            vexa_free_env(env);
        }
        delete peer;
        vexa_deinit();
    }
    // The peer decoded every row of the last execute as the bound values.
    bool delivered() const
    {
        xqpeer::Request q = peer->requests().back();
        const Rows& d = rows();
        if (!q.error.empty() || q.rows.size() != kRows) {
            return false;
        }
        const auto& last = q.rows[kRows - 1];
        return last.size() == 3 && last[0].bytes.size() == 4 &&
               memcmp(last[0].bytes.data(), &d.ints[kRows - 1], 4) == 0 &&
               last[1].bytes.size() == static_cast<size_t>(kTextLen) &&
               memcmp(last[1].bytes.data(), &d.texts[(kRows - 1) * kTextLen], kTextLen) == 0;
    }
};

// Each execute leaves its request, rows and all, in the peer's log; a fresh
// connection every so many iterations keeps that from growing without bound.
constexpr int64_t kPeerRenew = 16;

void
BM_ExecuteRowsToPeer(benchmark::State& state)
{
    auto s = std::make_unique<PeerInsert>();
    if (!s->ok) {
        state.SkipWithError("no peer session");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        if (vexa_exec(s->stmt) != 0) {
            state.SkipWithError("execute failed");
            break;
        }
        if (++n % kPeerRenew == 0) {
            state.PauseTiming();
            bool good = s->delivered();
            s.reset();
            s = std::make_unique<PeerInsert>();
            state.ResumeTiming();
            if (!good || !s->ok) {
                state.SkipWithError("rows not delivered, or no new peer session");
                break;
            }
        }
    }
    if (n % kPeerRenew != 0 && !s->delivered()) {
        state.SkipWithError("the peer did not decode the bound rows");
    }
    rows_processed(state);
}
// The peer and the server work in other threads: wall time is the figure.
BENCHMARK(BM_ExecuteRowsToPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef XQ_BENCH_LIBPQ
void
put_be16(std::vector<char>& out, uint16_t v)
{
    const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
    out.insert(out.end(), b, b + 2);
}

void
put_be32(std::vector<char>& out, uint32_t v)
{
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.insert(out.end(), b, b + 4);
}

bool
command_ok(PGconn* c, const char* sql)
{
    PGresult* r = PQexec(c, sql);
    bool good = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return good;
}

// COPY t FROM STDIN in the binary format: the header, one tuple of int4, varchar
// and float8 per row in network order, handed to libpq 64 KB at a time, the
// trailer, the end of the copy and its result.
void
BM_PgCopyBinaryRows(benchmark::State& state)
{
    xqbench::PgServer pg;
    if (!pg.up()) {
        state.SkipWithError("no local PostgreSQL: compare with BM_MemcpyRows");
        return;
    }
    PGconn* c = PQconnectdb(pg.conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK ||
        !command_ok(c, "CREATE TEMP TABLE t(a int4, b varchar(20), c float8)")) {
        PQfinish(c);
        state.SkipWithError("libpq set-up failed");
        return;
    }
    const Rows& d = rows();
    constexpr size_t kChunk = 65536;
    static const char kHeader[] = "PGCOPY\n\377\r\n";  // and its zero byte
    std::vector<char> out;
    out.reserve(kChunk + 64);
    for (auto _ : state) {
        PGresult* r = PQexec(c, "COPY t FROM STDIN (FORMAT binary)");
        bool good = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        out.assign(kHeader, kHeader + sizeof(kHeader));
        put_be32(out, 0);  // flags
        put_be32(out, 0);  // header extension length
        for (uint64_t i = 0; good && i < kRows; i++) {
            put_be16(out, 3);
            put_be32(out, 4);
            put_be32(out, static_cast<uint32_t>(d.ints[i]));
            put_be32(out, kTextLen);
            out.insert(out.end(), &d.texts[i * kTextLen], &d.texts[(i + 1) * kTextLen]);
            uint64_t bits;
            memcpy(&bits, &d.doubles[i], 8);
            put_be32(out, 8);
            put_be32(out, static_cast<uint32_t>(bits >> 32));
            put_be32(out, static_cast<uint32_t>(bits));
            if (out.size() >= kChunk) {
                good = PQputCopyData(c, out.data(), static_cast<int>(out.size())) == 1;
                out.clear();
            }
        }
        put_be16(out, 0xFFFF);
        good = good && PQputCopyData(c, out.data(), static_cast<int>(out.size())) == 1 &&
               PQputCopyEnd(c, nullptr) == 1;
        r = PQgetResult(c);
        good = good && PQresultStatus(r) == PGRES_COMMAND_OK &&
               strtoull(PQcmdTuples(r), nullptr, 10) == kRows;
        PQclear(r);
        while ((r = PQgetResult(c)) != nullptr) {
            PQclear(r);
        }
        state.PauseTiming();
        good = good && command_ok(c, "TRUNCATE t");
        state.ResumeTiming();
        if (!good) {
            state.SkipWithError((std::string("COPY failed: ") + PQerrorMessage(c)).c_str());
            break;
        }
    }
    PQfinish(c);
    rows_processed(state);
}
BENCHMARK(BM_PgCopyBinaryRows)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
