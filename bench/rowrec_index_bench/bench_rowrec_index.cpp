// vexa_fill_cursor over 10,000 row records of 10 columns (five INT, five
// VARCHAR of 8 bytes), with the record length and offset array given and with
// the record length 0 (every field walked); ns/row is the time divided by 10,000.
// Anchors: sqlite3_step over a :memory: table of the same shape, reading every
// column of every row (SQLite's own per-row record decode), and memcpy of the raw
// record bytes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../fuzz/vexa_world.h"
#include "xq/cpu.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq_peer.h"

namespace {

constexpr uint32_t kRows = 10000;
constexpr uint16_t kCols = 10;

// One letter, three digits of column and four of row make exactly 8 characters: row 12, column 5
// is "v0050012". Both the records and the SQLite table take their text from here, so the two sides
// hold the same values.
std::string
text_of(uint32_t i, uint16_t j)
{
    char b[16];
    snprintf(b, sizeof(b), "v%03u%04u", j, i % 10000);
    return std::string(b, 8);
}

// Lays the records end to end with nothing between them; with_len goes to row_record and decides
// which of the two measured forms comes out.
std::vector<uint8_t>
records(bool with_len)
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < kRows; i++) {
        std::vector<xqpeer::Field> f(kCols);
        for (uint16_t j = 0; j < kCols; j++) {
            if (j < 5) {
                f[j].bytes.resize(4);
                // Row 3, column 2 holds 32; the SQLite table binds the same number.
                cpu_write_4bytes(f[j].bytes.data(), i * 10 + j);
            } else {
                std::string t = text_of(i, j);
                f[j].bytes.assign(t.begin(), t.end());
            }
        }
        xqpeer::Bytes r = xqpeer::row_record(22, f, with_len);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

struct World : VexaWorld {
    World()
    {
        // records() passes the same 22 to row_record, so change the two together.
        con->msg_ver = 22;
        // No statement is prepared here, so the column count is set by hand; it has to equal the
        // fields per record.
        vexa_set_desc_count(&stmt->imp_ird, kCols);
        if (vexa_resp_open_cursor(stmt, 0, 0) != 0) {
            abort();
        }
    }
};

void
fill(benchmark::State& state, bool with_len)
{
    World& w = vexa_world<World>();
    // Built ahead of the loop, so that only the fill is timed; every pass then decodes the same
    // bytes.
    const std::vector<uint8_t> raw = records(with_len);
    for (auto _ : state) {
        if (vexa_fill_cursor(w.stmt, 0, kRows, raw.data(), static_cast<uint32_t>(raw.size())) !=
            0) {
            state.SkipWithError("fill failed");
            break;
        }
        // Reads the last length the fill should have written, so the compiler must treat the
        // result as used.
        benchmark::DoNotOptimize(w.stmt->cursor->cache.row.lengths[kRows - 1][kCols - 1]);
    }
    // Items are rows, so the items rate reads as rows per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

void
BM_FillCursorWithRecordLength(benchmark::State& state)
{
    fill(state, true);
}
void
BM_FillCursorWalked(benchmark::State& state)
{
    fill(state, false);
}
BENCHMARK(BM_FillCursorWithRecordLength);
BENCHMARK(BM_FillCursorWalked);

void
BM_SqliteStep(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE t(a INT, b INT, c INT, d INT, e INT, f VARCHAR(8), g VARCHAR(8),"
                 " h VARCHAR(8), i VARCHAR(8), j VARCHAR(8))",
                 nullptr, nullptr, nullptr);
    // One transaction around the inserts spares a commit for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    for (uint32_t i = 0; i < kRows; i++) {
        for (uint16_t j = 0; j < kCols; j++) {
            if (j < 5) {
                // Bind positions count from 1, while the column reads below count from 0.
                sqlite3_bind_int(ins, j + 1, static_cast<int>(i * 10 + j));
            } else {
                std::string t = text_of(i, j);
                // SQLITE_TRANSIENT makes SQLite copy the text: t is gone before sqlite3_step runs.
                sqlite3_bind_text(ins, j + 1, t.data(), 8, SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(ins);
        // A stepped statement must be reset before it takes new bindings.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &sel, nullptr);
    for (auto _ : state) {
        int64_t sum = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            for (int j = 0; j < kCols; j++) {
                sum += sqlite3_column_bytes(sel, j);
            }
        }
        // Rewinds the query, so the next pass starts at the first row without preparing again.
        sqlite3_reset(sel);
        benchmark::DoNotOptimize(sum);
    }
    // Statements go before the connection, as sqlite3_close refuses to close while one is left.
    sqlite3_finalize(sel);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SqliteStep);

// A floor for the decode: the bytes of the form with record lengths, copied without looking at
// them.
void
BM_MemcpyRecords(benchmark::State& state)
{
    const std::vector<uint8_t> raw = records(true);
    std::vector<uint8_t> dst(raw.size());
    for (auto _ : state) {
        memcpy(dst.data(), raw.data(), raw.size());
        // Makes the copied bytes count as read, or the compiler could drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_MemcpyRecords);

}  // namespace
