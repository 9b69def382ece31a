// The cursor's reading of FETCH answers alone, in this process and without a
// peer: 100,000 rows of (INT, VARCHAR(20), DOUBLE) as row records indexed into the
// row cache, and as packed blocks unpacked into the block cache, each beside
// memcpy of the same bytes.
#include <stdlib.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_login_int.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_exec_int.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq_peer.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

// Times the cursor's answer parsers by calling them directly on a statement that never talks to a
// server. One shared Data object holds the same rows as encoded row records and as packed blocks,
// each flattened into a single byte vector. Each parsing benchmark opens a Local cursor in the
// matching result form, then feeds it the same bytes on every iteration. Rates count input bytes,
// so they compare directly with the memcpy run over the same vectors.
constexpr uint32_t kRows = 100000;

// snprintf returns the length without the terminator, so the string holds just the text. Row 0
// gives "row-0" (5 bytes) and row 99999 gives "row-99999" (9 bytes), so lengths vary within the
// column.
std::string
text_of(uint32_t i)
{
    char b[24];
    int n = snprintf(b, sizeof(b), "row-%u", i);
    return std::string(b, static_cast<size_t>(n));
}

// The same rows in both forms: row-record chunks of 100 rows and one block.
struct Data {
    std::vector<xqpeer::Result::Chunk> rec_chunks;
    std::vector<uint8_t> records;
    xqenv* env = nullptr;
    rt_memobj* m = nullptr;
    bdta3* block = nullptr;
    std::vector<xqpeer::Result::Chunk> blk_chunks;
    std::vector<uint8_t> chain;

    Data()
    {
        vexa_init();
        std::vector<std::vector<xqpeer::Field>> rows(kRows);
        for (uint32_t i = 0; i < kRows; i++) {
            xqpeer::Field a, b, c;
            a.bytes.resize(4);
            cpu_write_4bytes(a.bytes.data(), i);
            std::string t = text_of(i);
            b.bytes.assign(t.begin(), t.end());
            double d = i * 0.5;
            c.bytes.resize(8);
            memcpy(c.bytes.data(), &d, 8);
            rows[i] = {a, b, c};
        }
        // The 22 equals the msg_ver that Local sets on its connection; the encoding and the
        // reading side have to be changed together.
        rec_chunks = xqpeer::row_chunks(22, rows, 100, true);
        for (const auto& ch : rec_chunks) {
            records.insert(records.end(), ch.bytes.begin(), ch.bytes.end());
        }
        env = vexa_get_env();
        m = rt_memobj_vpool_create_ex(env, nullptr, 0, 1 << 16, __FILE__, __LINE__, 0);
        const uint16_t types[] = {7, 2, 11};
        block = bdta3_create_with_col_data_ex(env, m, 3, types, kRows, __FILE__, __LINE__);
        if (block == nullptr) {
            abort();
        }
        for (uint32_t i = 0; i < kRows; i++) {
            int32_t a = static_cast<int32_t>(i);
            double d = i * 0.5;
            // Fixed-width values are copied straight into the column's array, so their state is
            // set by hand. Row 3 of the INT column lies at byte 12, row 3 of the DOUBLE column at
            // byte 24.
            block->cols[0].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(block->cols[0].data->values) + 4 * i, &a, 4);
            std::string t = text_of(i);
            if (bdta3_col_assign_str(env, m, &block->cols[1], i, t.data(),
                                     static_cast<int32_t>(t.size()), 0) < 0) {
                abort();
            }
            block->cols[2].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(block->cols[2].data->values) + 8 * i, &d, 8);
        }
        // The row count is set by hand once all cells are filled, before the block is handed over
        // for packing.
        block->n_rows = kRows;
        blk_chunks = xqpeer::block_chunks(env, m, block, 1000);
        for (const auto& ch : blk_chunks) {
            chain.insert(chain.end(), ch.bytes.begin(), ch.bytes.end());
        }
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timed loops, so
// the construction cost stays out of the results.
Data&
data()
{
    static Data d;
    return d;
}

// ---------------------------------------------------------------- parsing alone

struct Local {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    explicit Local(uint8_t form)
    {
        // The order matters: the connection needs the environment and the statement needs the
        // connection. The || chain stops at the first failure.
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0 ||
            (stmt = vexa_alloc_stmt_low(con)) == nullptr) {
            abort();
        }
        con->msg_ver = 22;
        // Three descriptor records, one for each column of the test rows.
        vexa_set_desc_count(&stmt->imp_ird, 3);
        // The form picks the cache the cursor fills: 0 for row records, 2 for column blocks.
        if (vexa_resp_open_cursor(stmt, form, 0) != 0) {
            abort();
        }
    }
    ~Local()
    {
        // Released in the reverse order of creation, since each handle was made from the one
        // before it.
        vexa_free_stmt_low(stmt);
        vexa_free_con_inner(con);
        vexa_free_env_inner(env);
    }
};

void
BM_ParseRowRecords(benchmark::State& state)
{
    Data& d = data();
    Local l(0);
    for (auto _ : state) {
        if (vexa_fill_cursor(l.stmt, 0, kRows, d.records.data(),
                             static_cast<uint32_t>(d.records.size())) != 0) {
            state.SkipWithError("fill failed");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.records.size()));
}
BENCHMARK(BM_ParseRowRecords);

void
BM_UnpackBlocks(benchmark::State& state)
{
    Data& d = data();
    Local l(2);
    for (auto _ : state) {
        if (vexa_resp_rs_bdta_data(l.stmt, kRows, kRows, d.chain.data(),
                                   static_cast<uint32_t>(d.chain.size())) != 0) {
            state.SkipWithError("unpack failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.chain.size()));
}
BENCHMARK(BM_UnpackBlocks);

void
BM_MemcpySameBytes(benchmark::State& state)
{
    Data& d = data();
    // The benchmark argument reuses the result form numbers: 0 copies the row records, 2 the
    // packed blocks.
    const std::vector<uint8_t>& src = state.range(0) == 0 ? d.records : d.chain;
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        // Makes the compiler treat the copy as observed; otherwise it could drop it, as dst is
        // never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(0)->Arg(2);

}  // namespace
