// Bound rows copied into the block of a bound-row task: 5,000-row batches of
// INT, BIGINT, DOUBLE and VARCHAR(32) columns through the batch fill, beside a
// memcpy of the same bound bytes. Reported as rows per second.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_bound.h"
#include "xq/bdta3.h"

namespace {

// Compares the loader's batch fill with plain copying of the same host arrays. One set of column
// arrays is filled with fixed values; one benchmark binds them to a hand-built four-column
// instance and has the fill write them into a task's block, the other copies them into a flat
// buffer. The loader side is set up once and kept, so its timed loop holds the clearing of the
// block, the fill and a check of the row count.
constexpr uint32_t kRows = 5000;
constexpr int32_t kText = 32;

struct Bound {
    std::vector<int32_t> iv = std::vector<int32_t>(kRows);
    std::vector<int64_t> lv = std::vector<int64_t>(kRows);
    std::vector<double> dv = std::vector<double>(kRows);
    std::vector<char> cv = std::vector<char>(static_cast<size_t>(kRows) * kText);
    // Lengths bound beside the values: a constant 4 or 8 for the numbers, the true text length in
    // ic.
    std::vector<int32_t> i4 = std::vector<int32_t>(kRows, 4);
    std::vector<int32_t> i8 = std::vector<int32_t>(kRows, 8);
    std::vector<int32_t> ic = std::vector<int32_t>(kRows);
    Bound()
    {
        for (uint32_t r = 0; r < kRows; r++) {
            iv[r] = static_cast<int32_t>(r);
            // The cast comes before the shift: from row 4096 on the value needs more than 32 bits
            // (4096 << 20 is 2^32).
            lv[r] = static_cast<int64_t>(r) << 20;
            dv[r] = r * 0.5;
            const std::string t = "name " + std::to_string(r * 7919);
            // Copies no terminator, so ic carries the length. The longest text, "name 39587081",
            // takes 13 of the slot's 32 bytes.
            memcpy(cv.data() + static_cast<size_t>(r) * kText, t.data(), t.size());
            ic[r] = static_cast<int32_t>(t.size());
        }
    }
};

struct BindSetup {
    BindSetup()
    {
        fldr_comm_init();
        fldr_alloc(&h);
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        fldr_inst_create_mem(inst);
        xqenv* env = fldr_get_env();
        fldr_table* t = &inst->table;
        t->n_cols = 4;
        t->cols = static_cast<fldr_table_col*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_table_col) * 4, __FILE__, __LINE__));
        memset(t->cols, 0, sizeof(fldr_table_col) * 4);
        const uint16_t types[4] = {7, 8, 11, 2};
        for (uint16_t i = 0; i < 4; i++) {
            t->cols[i].col_id = i;
            t->cols[i].type = types[i];
            snprintf(t->cols[i].name, sizeof(t->cols[i].name), "C%u", static_cast<unsigned>(i));
        }
        inst->initialized = 1;
        inst->server_code = static_cast<uint32_t>(inst->opts.character_code);
        fldr_bind(h, 1, FLDR_C_INT, nullptr, b.iv.data(), 4, b.i4.data());
        fldr_bind(h, 2, FLDR_C_BIGINT, nullptr, b.lv.data(), 8, b.i8.data());
        fldr_bind(h, 3, FLDR_C_DOUBLE, nullptr, b.dv.data(), 8, b.i8.data());
        fldr_bind(h, 4, FLDR_C_CHAR, nullptr, b.cv.data(), kText, b.ic.data());
        // Zeroed before mem is set, or the memset would wipe the pool pointer.
        memset(&task, 0, sizeof(task));
        task.mem = inst->mem;
        fldr_task_bdta_create(inst, &task, kRows, 0);
    }
    // Gives the block and the bind codes back to the instance's pool before the handle goes. The
    // bound arrays in b are destroyed after this body.
    ~BindSetup()
    {
        bdta3_free(fldr_get_env(), task.mem, static_cast<bdta3*>(task.bdta));
        fldr_mem_free(fldr_get_env(), task.mem, task.bind_codes);
        fldr_free(h);
    }
    Bound b;
    fldr_handle h = nullptr;
    fldr_inst* inst = nullptr;
    fldr_task task;
};

void
BM_BoundBatchFill(benchmark::State& state)
{
    static BindSetup s;
    auto* blk = static_cast<bdta3*>(s.task.bdta);
    for (auto _ : state) {
        bdta3_clear(fldr_get_env(), s.task.mem, blk);
        // With the last round's 5,000 left here, a fill that wrote nothing would pass the check
        // below.
        blk->n_rows = 0;
        uint32_t bad = 0;
        fldr_bind_rows_process_2(s.inst, &s.task, kRows, 0, &bad);
        if (bad != 0 || blk->n_rows != kRows) {
            state.SkipWithError("rows were rejected");
            break;
        }
        benchmark::DoNotOptimize(blk->cols);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void
BM_MemcpyBoundBytes(benchmark::State& state)
{
    Bound b;
    // 52 bytes a row, 260,000 in all; the length arrays are not copied.
    std::vector<char> out(static_cast<size_t>(kRows) * (4 + 8 + 8 + kText));
    for (auto _ : state) {
        char* p = out.data();
        memcpy(p, b.iv.data(), 4 * kRows);
        p += 4 * kRows;
        memcpy(p, b.lv.data(), 8 * kRows);
        p += 8 * kRows;
        memcpy(p, b.dv.data(), 8 * kRows);
        p += 8 * kRows;
        // Copies whole 32-byte slots, padding included, not just the text.
        memcpy(p, b.cv.data(), static_cast<size_t>(kText) * kRows);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

}  // namespace

BENCHMARK(BM_BoundBatchFill);
BENCHMARK(BM_MemcpyBoundBytes);
BENCHMARK_MAIN();
