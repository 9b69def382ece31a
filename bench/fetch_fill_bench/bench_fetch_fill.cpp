// vexa_fetch_cursor over 1e6 cached rows of (INT, DOUBLE, VARCHAR(32)) in rowsets
// of 1000, filling column-wise arrays: once from row records (result form 0) and
// once from one column block bound by column (form 2). Items are rows, so the
// rate is rows/s. Anchors: sqlite3_step with sqlite3_column_int/double/text
// copied into the same arrays from a :memory: table, and memcpy of the bytes the
// arrays receive.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

// Times fetching cached rows into an application's column arrays, with no server involved. A World
// built once holds two statements with the same rows: one cache is filled by parsing encoded
// records, the other gets a ready column block put straight into its cursor. fetch_all binds the
// shared arrays, rewinds the cursor for each iteration, fetches until the end code and checks the
// row count and the last values. The SQLite and memcpy anchors fill arrays of the same shape, so
// all rates count the same rows.
constexpr uint32_t kRows = 1000000;
constexpr uint32_t kRowset = 1000;
// Room for the 32 characters of the VARCHAR column and a terminating zero.
constexpr int64_t kTextCap = 33;

// The format yields 31 characters for row numbers of up to seven digits, and the first 30 are
// kept. Row 42 gives "name-0000042-abcdefghijklmnopq", so every name has the same length and the
// row number alone tells them apart.
std::string
text_of(uint32_t i)
{
    char b[40];
    snprintf(b, sizeof(b), "name-%07u-abcdefghijklmnopqr", i);
    return std::string(b, 30);
}

// Multiples of a quarter are exact in binary, so no rounding enters the values: row 999999 gives
// 249999.75.
double
dbl_of(uint32_t i)
{
    return i * 0.25;
}

// Whether the DOUBLE-to-DOUBLE converters are linked; until that family lands the
// DOUBLE column is delivered as text (NCHAR) and the run says so in its label.
bool
doub_cells_present()
{
    constexpr int32_t kDoubRow = 11;
    // Both maps are flat tables indexed by source type times VEXA_D2C_COLS plus the C type. An
    // entry is needed in each of them before the column can be bound as DOUBLE.
    return d2c_map[kDoubRow * VEXA_D2C_COLS + VSQL_C_DOUBLE] != nullptr &&
           d2c_map_ex[kDoubRow * VEXA_D2C_COLS + VSQL_C_DOUBLE] != nullptr;
}

// The application's column-wise arrays of one rowset.
struct Arrays {
    // One rowset only, so each fetch overwrites the one before. Text cells lie end to end, 33
    // bytes each: the name in slot 999 starts at byte 32967. The array dbl_texts is bound only
    // when the DOUBLE converter is absent.
    std::vector<int32_t> ids = std::vector<int32_t>(kRowset);
    std::vector<double> dbls = std::vector<double>(kRowset);
    std::vector<char> dbl_texts = std::vector<char>(kRowset * kTextCap);
    std::vector<char> names = std::vector<char>(kRowset * kTextCap);
    std::vector<int64_t> name_ind = std::vector<int64_t>(kRowset);
};

vhstmt_t*
make_stmt(vhcon_t* con)
{
    vhstmt_t* stmt = vexa_alloc_stmt_low(con);
    if (stmt == nullptr) {
        abort();
    }
    vexa_set_desc_count(&stmt->imp_ird, 3);
    // Type and precision of each result column, in select order: INT, DOUBLE, VARCHAR(32). The
    // order must agree with the fields in load_rows, the block in load_block and the column
    // numbers in bind.
    const int32_t types[3][2] = {{7, 4}, {11, 8}, {2, 32}};
    for (uint16_t k = 0; k < 3; k++) {
        // Descriptor records of columns count from 1, hence k + 1.
        auto* ir = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, k + 1u));
        ir->col.type.dtype = types[k][0];
        ir->col.type.prec = types[k][1];
    }
    stmt->cur_ard = &stmt->imp_ard;
    // The array size makes each fetch deliver up to 1000 rows, which is the length of every vector
    // in Arrays.
    stmt->imp_ard.array_size = kRowset;
    return stmt;
}

void
bind(vhstmt_t* stmt, Arrays& a)
{
    // The statement keeps writing through these addresses on later fetches, so the vectors must
    // not be resized or destroyed while bound. Only the name column gets an indicator array. The
    // || chain stops at the first bind that fails.
    if (vexa_bind_col_inner(stmt, 1, VSQL_C_SLONG, a.ids.data(), 4, nullptr, nullptr) != 0 ||
        (doub_cells_present()
             ? vexa_bind_col_inner(stmt, 2, VSQL_C_DOUBLE, a.dbls.data(), 8, nullptr, nullptr)
             : vexa_bind_col_inner(stmt, 2, VSQL_C_NCHAR, a.dbl_texts.data(), kTextCap, nullptr,
                                   nullptr)) != 0 ||
        vexa_bind_col_inner(stmt, 3, VSQL_C_NCHAR, a.names.data(), kTextCap, a.name_ind.data(),
                            nullptr) != 0) {
        abort();
    }
}

struct World {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* rows = nullptr;
    vhstmt_t* blocks = nullptr;
    rt_memobj* m = nullptr;
    Arrays a;
    World()
    {
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0) {
            abort();
        }
        // Must agree with the 22 passed to row_record in load_rows, since the cursor parses those
        // records under this connection.
        con->msg_ver = 22;
        // What a STARTUP answer of a UTF-8 server on a UTF-8 client leaves.
        con->svr_code = 1;
        con->local_code = 1;
        rows = make_stmt(con);
        blocks = make_stmt(con);
        load_rows();
        load_block();
    }
    // Encodes all rows into one buffer and has the cursor index it, as it would a FETCH answer.
    // The fill call takes a 32-bit length, so raw must stay below 4 GiB; the values alone take 42
    // bytes a row, about 42 MB.
    void load_rows()
    {
        std::vector<uint8_t> raw;
        for (uint32_t i = 0; i < kRows; i++) {
            std::vector<xqpeer::Field> f(3);
            f[0].bytes.resize(4);
            cpu_write_4bytes(f[0].bytes.data(), i);
            const double d = dbl_of(i);
            f[1].bytes.resize(8);
            memcpy(f[1].bytes.data(), &d, 8);
            const std::string t = text_of(i);
            f[2].bytes.assign(t.begin(), t.end());
            xqpeer::Bytes r = xqpeer::row_record(22, f, true);
            raw.insert(raw.end(), r.begin(), r.end());
        }
        if (vexa_resp_open_cursor(rows, 0, 0) != 0 ||
            vexa_fill_cursor(rows, 0, kRows, raw.data(), static_cast<uint32_t>(raw.size())) != 0) {
            abort();
        }
        // Set by hand to the number of rows loaded, so that the cursor's total matches its cache.
        rows->cursor->total_rows = kRows;
    }
    // Builds the columns in memory and hangs the block into the cursor, skipping the unpacking
    // that a block answer would go through. The cursor has to be opened in form 2 first, because
    // that step provides the cache being filled here.
    void load_block()
    {
        xqenv* xe = vexa_get_env();
        m = rt_memobj_mem2_pool_create_low(xe, "fill bench", RT_MEMOBJ_NO_PARENT, 1 << 20, 1 << 20,
                                           0, 0, 0, nullptr, __FILE__, __LINE__);
        const uint16_t types[] = {7, 11, 2};
        bdta3* b = bdta3_create_with_col_data_ex(xe, m, 3, types, kRows, __FILE__, __LINE__);
        if (m == nullptr || b == nullptr) {
            abort();
        }
        for (uint32_t i = 0; i < kRows; i++) {
            const double d = dbl_of(i);
            // Copies the 4 bytes of the unsigned row number; every value below one million reads
            // the same as a signed INT.
            memcpy(static_cast<uint8_t*>(b->cols[0].data->values) + 4 * i, &i, 4);
            memcpy(static_cast<uint8_t*>(b->cols[1].data->values) + 8 * i, &d, 8);
            const std::string t = text_of(i);
            if (bdta3_col_assign_str(xe, m, &b->cols[2], i, t.data(),
                                     static_cast<int32_t>(t.size()), 0) != 0) {
                abort();
            }
            for (uint16_t k = 0; k < 3; k++) {
                b->cols[k].data->states[i] = 1;
            }
        }
        b->n_rows = kRows;
        if (vexa_resp_open_cursor(blocks, 2, 0) != 0) {
            abort();
        }
        vexa_cursor* c = blocks->cursor;
        vexa_bdta_rs* rs = &c->cache.bdta;
        rs->block = b;
        // The block holds just the three data columns and no row id among them.
        rs->rowid_column = -1;
        rs->server_total = kRows;
        rs->rows_received = kRows;
        // The cache starts at row 0 and spans the whole result, with all totals equal to kRows, so
        // every fetch can be answered from memory.
        c->cache_first = 0;
        c->cache_rows = kRows;
        c->total_rows = kRows;
    }
};

World&
world()
{
    static World w;
    return w;
}

void
fetch_all(benchmark::State& state, vhstmt_t* stmt)
{
    World& w = world();
    bind(stmt, w.a);
    for (auto _ : state) {
        // The last iteration left the cursor at the end; without this rewind the next one would
        // fetch nothing and fail the check below.
        stmt->cursor->position = VEXA_POS_BEFORE;
        stmt->cursor->rowset_size = 0;
        uint64_t n = 0;
        uint64_t total = 0;
        int32_t rc;
        // A full pass is 1000 successful calls of 1000 rows each, then one call returning 100 for
        // no more data. Any other code also ends the loop and is reported as an error.
        while ((rc = vexa_fetch_cursor(stmt, VSQL_FETCH_NEXT, 0, &n)) == 0) {
            total += n;
        }
        if (rc != 100 || total != kRows) {
            const std::string why =
                "fetch gave " + std::to_string(rc) + " after " + std::to_string(total) +
                " rows, diagnostic " +
                std::to_string(stmt->diag.count > 0 ? stmt->diag.rec1.code : 0) + " column " +
                std::to_string(stmt->diag.rec1.col);
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(w.a.ids[kRowset - 1]);
    }
    // The last rowset covers rows 999000 to 999999, so slot 999 must hold row 999999. This holds
    // only while kRows is a multiple of kRowset.
    if (w.a.ids[kRowset - 1] != static_cast<int32_t>(kRows - 1) ||
        std::string(&w.a.names[(kRowset - 1) * kTextCap]) != text_of(kRows - 1)) {
        const std::string why = "wrong values: " + std::to_string(w.a.ids[kRowset - 1]) + " " +
                                std::string(&w.a.names[(kRowset - 1) * kTextCap]) + " ind " +
                                std::to_string(w.a.name_ind[kRowset - 1]) + " dbl " +
                                std::string(&w.a.dbl_texts[(kRowset - 1) * kTextCap]) + " first " +
                                std::string(&w.a.names[0]);
        state.SkipWithError(why.c_str());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    if (!doub_cells_present()) {
        state.SetLabel("DOUBLE delivered as text: no DOUBLE converter linked");
    }
}

void
BM_FetchFromRowRecords(benchmark::State& state)
{
    fetch_all(state, world().rows);
}
void
BM_FetchFromBlockByColumn(benchmark::State& state)
{
    fetch_all(state, world().blocks);
}
BENCHMARK(BM_FetchFromRowRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchFromBlockByColumn)->Unit(benchmark::kMillisecond);

void
BM_SqliteStepColumns(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(a INT, b DOUBLE, c VARCHAR(32))", nullptr, nullptr, nullptr);
    // One transaction around all inserts saves a commit for each row. Loading happens before the
    // timed loop in any case.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?)", -1, &ins, nullptr);
    for (uint32_t i = 0; i < kRows; i++) {
        const std::string t = text_of(i);
        sqlite3_bind_int(ins, 1, static_cast<int>(i));
        sqlite3_bind_double(ins, 2, dbl_of(i));
        // SQLITE_TRANSIENT makes SQLite take its own copy, since t is destroyed at the end of each
        // pass while the binding stays.
        sqlite3_bind_text(ins, 3, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // A statement must be reset before new values can be bound to it.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT a, b, c FROM t", -1, &sel, nullptr);
    Arrays a;
    for (auto _ : state) {
        uint32_t i = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            // Slots wrap at the rowset size, so row 1234 lands in slot 234, the place a rowset
            // fetch would give it.
            const uint32_t k = i % kRowset;
            a.ids[k] = sqlite3_column_int(sel, 0);
            a.dbls[k] = sqlite3_column_double(sel, 1);
            // The text is asked for first, so the byte count that follows refers to that same
            // representation. The pointer holds only until the next step or reset, hence the copy.
            const unsigned char* t = sqlite3_column_text(sel, 2);
            const int n = sqlite3_column_bytes(sel, 2);
            // Cuts to 32 bytes to leave room for the terminator. The names here have 30 bytes, so
            // nothing is cut, and the indicator gets the full length n.
            const int w = n < kTextCap - 1 ? n : static_cast<int>(kTextCap - 1);
            memcpy(&a.names[k * kTextCap], t, static_cast<size_t>(w));
            a.names[k * kTextCap + w] = '\0';
            a.name_ind[k] = n;
            i++;
        }
        // Rewinds the SELECT so that the next iteration reads the table from the start.
        sqlite3_reset(sel);
        benchmark::DoNotOptimize(a.ids[kRowset - 1]);
    }
    // Finalized before closing, because sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(sel);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SqliteStepColumns)->Unit(benchmark::kMillisecond);

void
BM_MemcpyArrays(benchmark::State& state)
{
    std::vector<int32_t> ids(kRows);
    std::vector<double> dbls(kRows);
    std::vector<char> names(static_cast<size_t>(kRows) * kTextCap);
    for (uint32_t i = 0; i < kRows; i++) {
        ids[i] = static_cast<int32_t>(i);
        dbls[i] = dbl_of(i);
        const std::string t = text_of(i);
        // The extra byte copies the terminator: 31 bytes go into each 33-byte cell.
        memcpy(&names[i * kTextCap], t.c_str(), t.size() + 1);
    }
    Arrays a;
    for (auto _ : state) {
        // Each step copies a full rowset, so kRows has to be a multiple of kRowset or the last
        // copy would read past the end of the sources.
        for (uint32_t r = 0; r < kRows; r += kRowset) {
            memcpy(a.ids.data(), &ids[r], kRowset * sizeof(int32_t));
            memcpy(a.dbls.data(), &dbls[r], kRowset * sizeof(double));
            memcpy(a.names.data(), &names[r * kTextCap], kRowset * kTextCap);
            // Placed inside the inner loop so that each rowset's copy is kept, although the next
            // one overwrites it.
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_MemcpyArrays)->Unit(benchmark::kMillisecond);

}  // namespace
