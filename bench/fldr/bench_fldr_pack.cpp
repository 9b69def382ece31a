// Packing 5,000-row send nodes of (INT, BIGINT, VARCHAR(32), DEC(18,4), TIMESTAMP)
// through a row list, beside the block writer packing the same rows alone into a
// new buffer. Reported as MB/s of packed bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_send.h"
#include "xq/bdta3.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// One block of generated rows is built on first use and shared by the three benchmarks, which only
// pack it. Two of them pass a row list and reuse a single send node, one with all rows and one
// with half of them. The third asks the block writer for a new buffer each time and frees it
// again. Each adds up the packed size that the call reports, so the rates stay comparable although
// the row counts differ.
constexpr uint32_t kRows = 5000;

struct Fixture {
    Fixture()
    {
        fldr_comm_init();
        fldr_alloc(&h);
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "bench", nullptr, 64 << 20,
                                                   64 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        xqenv* env = fldr_get_env();
        const uint16_t types[] = {7, 8, 2, 9, 16};
        block = bdta3_create_with_col_data_ex(env, inst->mem, 5, types, kRows, __FILE__, __LINE__);
        for (uint32_t r = 0; r < kRows; r++) {
            for (uint16_t c = 0; c < 5; c++) {
                // Every cell is given state 1, so the five columns take the same path for each
                // row.
                block->cols[c].data->states[r] = 1;
            }
            const int32_t i = static_cast<int32_t>(r) * 7;
            // Widened before the multiplication: the last row gives 4999 * 1000003 =
            // 4,999,014,997, which doesn't fit in 32 bits.
            const int64_t b = int64_t{r} * 1000003;
            // Fixed-width values lie back to back, so row r starts at r times the width: 4, 8, 30
            // and 13 bytes for the columns copied this way. The text column goes through its
            // assign function instead.
            memcpy(static_cast<uint8_t*>(block->cols[0].data->values) + 4 * r, &i, 4);
            memcpy(static_cast<uint8_t*>(block->cols[1].data->values) + 8 * r, &b, 8);
            char text[40];
            int n = snprintf(text, sizeof(text), "customer name %u", r);
            bdta3_col_assign_str(env, inst->mem, &block->cols[2], r, text, n, 0);
            // The zero padding keeps four decimal places: row 7 gives 91.0007, where an unpadded 7
            // would read as 91.7.
            n = snprintf(text, sizeof(text), "%u.%04u", r * 13, r % 10000);
            xdec x;
            xdec_from_char(&x, text, static_cast<uint32_t>(n));
            memcpy(static_cast<uint8_t*>(block->cols[3].data->values) + 30 * r, &x, 30);
            // The remainders keep every part in range, and a day of at most 28 exists in every
            // month. Row 100 becomes 2024-05-17 04:40:41.
            xqtime t;
            xqtime_encode(nullptr, &t, 2024, 1 + r % 12, 1 + r % 28, r % 24, r % 60, r % 59, 0,
                          XQTIME_NO_ZONE);
            memcpy(static_cast<uint8_t*>(block->cols[4].data->values) + 13 * r, &t, 13);
            // The list names every row in order, which makes the plain pack cover the same rows as
            // the anchor.
            rows.push_back(r);
        }
        block->n_rows = kRows;
        node = fldr_new_send_node(0, inst);
    }
    ~Fixture()
    {
        // The node was created from the instance, so it goes before the handle.
        fldr_destroy_send_node(node);
        fldr_free(h);
    }
    fldr_handle h = nullptr;
    fldr_inst* inst = nullptr;
    bdta3* block = nullptr;
    fldr_send_node* node = nullptr;
    std::vector<uint32_t> rows;
};

Fixture&
fixture()
{
    static Fixture f;
    return f;
}

void
BM_pack_send_node(benchmark::State& state)
{
    Fixture& f = fixture();
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (fldr_pack_data_to_send_node(f.inst, f.block, kRows, f.rows.data(), f.node) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
        // The node is packed again in each iteration, so its used size is added before the next
        // pack replaces it.
        bytes += f.node->used;
        benchmark::DoNotOptimize(f.node->msg);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void
BM_bdta3_package_anchor(benchmark::State& state)
{
    Fixture& f = fixture();
    xqenv* env = fldr_get_env();
    uint64_t bytes = 0;
    for (auto _ : state) {
        uint32_t len = 0;
        uint8_t* pkg = bdta3_package(env, f.inst->mem, f.block, &len, 0, kRows, 0);
        if (pkg == nullptr) {
            state.SkipWithError("package failed");
            break;
        }
        bytes += len;
        benchmark::DoNotOptimize(pkg);
        // Freed inside the loop, so the anchor's time includes one allocation and one release per
        // package, and the pool doesn't grow with the iteration count.
        fldr_mem_free(env, f.inst->mem, pkg);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Every other row: the row list goes to the writer as its site array.
void
BM_pack_send_node_scattered(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<uint32_t> rows;
    // Rows 0, 2, 4 up to 4998, 2,500 in all. The list is built before the loop and isn't timed.
    for (uint32_t r = 0; r < kRows; r += 2) {
        rows.push_back(r);
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (fldr_pack_data_to_send_node(f.inst, f.block, static_cast<uint32_t>(rows.size()),
                                        rows.data(), f.node) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
        bytes += f.node->used;
        benchmark::DoNotOptimize(f.node->msg);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_pack_send_node);
BENCHMARK(BM_pack_send_node_scattered);
BENCHMARK(BM_bdta3_package_anchor);

}  // namespace
