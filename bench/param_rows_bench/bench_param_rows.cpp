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
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "xq/vexa_prep.h"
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
            if (vexa_req_exec(stmt, buf.get(), 0) != 0 || vexa_req_exec_final(stmt, buf.get()) != 0) {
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
            sqlite3_exec(db, "CREATE TABLE t(a INT, b VARCHAR(20), c DOUBLE)", nullptr,
                         nullptr, nullptr) != SQLITE_OK ||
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
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBigRows),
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

}  // namespace

BENCHMARK_MAIN();
