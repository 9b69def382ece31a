// Row-provider setters on a table of 50 columns: int32 values by column id and by
// column name, 20-byte values by column id, beside a plain store of the same
// values into the same arrays. Reported as values per second.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_int.h"

namespace {

// Measures how fast cells of a 1,000 by 50 provider can be written, through the setters and by
// direct memory writes. Each benchmark builds its own Fixture before the timed loop, then
// overwrites the same 50,000 cells on every pass, so setup cost stays out of the result. The
// setters count rows and columns from 1, while the direct stores index the provider's arrays from
// 0.
constexpr int kCols = 50;
constexpr int kRows = 1000;

// Holds the handle and provider of one benchmark run. The table description is written by hand
// into the instance behind the handle, so it is filled in before fldr_provider_alloc is called.
struct Fixture {
    explicit Fixture(int32_t field_type, int32_t max_len)
    {
        fldr_comm_init();
        fldr_alloc(&h);
        auto* inst = static_cast<fldr_inst*>(h);
        inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "bench", nullptr, 16 << 20,
                                                   16 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        fldr_table* t = &inst->table;
        t->n_cols = kCols;
        t->cols = static_cast<fldr_table_col*>(fldr_mem_alloc(
            fldr_get_env(), inst->mem, sizeof(fldr_table_col) * kCols, __FILE__, __LINE__));
        t->lob_cols = static_cast<uint16_t*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, 2 * kCols, __FILE__, __LINE__));
        // Only name and type are set below, so the rest of each column must be zeroed here instead
        // of keeping whatever bytes the pool returned.
        memset(t->cols, 0, sizeof(fldr_table_col) * kCols);
        for (int i = 0; i < kCols; i++) {
            snprintf(t->cols[i].name, sizeof(t->cols[i].name), "COLUMN_%02d", i + 1);
            t->cols[i].type = 7;
            // Keeps its own copy of each name, COLUMN_01 to COLUMN_50, so the by-name loop does no
            // formatting while timed.
            names.push_back(t->cols[i].name);
        }
        inst->initialized = 1;
        fldr_provider_alloc(h, &p, kRows);
        for (int i = 1; i <= kCols; i++) {
            fldr_set_col_max_len(p, i, field_type, max_len);
        }
        fldr_provider_alloc_info(p);
    }
    ~Fixture()
    {
        // The provider was allocated from the handle, so it goes first.
        fldr_provider_free(p);
        fldr_free(h);
    }
    fldr_handle h = nullptr;
    fldr_provider* p = nullptr;
    std::vector<std::string> names;
};

void
BM_provider_int32_by_id(benchmark::State& state)
{
    Fixture f(9, 4);
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRows; r++) {
            for (int32_t c = 1; c <= kCols; c++) {
                fldr_set_value_by_colid_int32(f.p, r, c, r + c, 4);
            }
        }
        // Forces the pass's writes to count as visible, so the compiler cannot drop stores that
        // the next pass overwrites.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void
BM_provider_int32_by_name(benchmark::State& state)
{
    Fixture f(9, 4);
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRows; r++) {
            for (int32_t c = 0; c < kCols; c++) {
                fldr_set_value_by_name_int32(f.p, r, f.names[c].c_str(), r + c, 4);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void
BM_provider_bytes20_by_id(benchmark::State& state)
{
    Fixture f(19, 20);
    // Twenty letters plus the terminator; the length of 20 passed below leaves the terminator out.
    const char value[21] = "ABCDEFGHIJKLMNOPQRST";
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRows; r++) {
            for (int32_t c = 1; c <= kCols; c++) {
                fldr_set_value_by_colid_bytes(f.p, r, c, value, 20);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

// The anchor: the same values stored straight into the provider's arrays.
void
BM_plain_store_int32(benchmark::State& state)
{
    Fixture f(9, 4);
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRows; r++) {
            for (int32_t c = 0; c < kCols; c++) {
                int32_t v = r + c;
                // Rows lie back to back at 4 bytes each, so row 3 starts at byte 8. The stride
                // must match the max_len given to Fixture.
                memcpy(f.p->bufs[c]->data + static_cast<size_t>(r - 1) * 4, &v, 4);
                f.p->bufs[c]->lens[r - 1] = 4;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void
BM_plain_store_bytes20(benchmark::State& state)
{
    Fixture f(19, 20);
    const char value[21] = "ABCDEFGHIJKLMNOPQRST";
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRows; r++) {
            for (int32_t c = 0; c < kCols; c++) {
                // Same layout with a 20-byte stride: row 1000 starts at byte 19,980.
                memcpy(f.p->bufs[c]->data + static_cast<size_t>(r - 1) * 20, value, 20);
                f.p->bufs[c]->lens[r - 1] = 20;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

BENCHMARK(BM_provider_int32_by_id);
BENCHMARK(BM_provider_int32_by_name);
BENCHMARK(BM_provider_bytes20_by_id);
BENCHMARK(BM_plain_store_int32);
BENCHMARK(BM_plain_store_bytes20);

}  // namespace
