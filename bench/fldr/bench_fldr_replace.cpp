// REPLACE over a column: fldr_replace_fun on 65,534 rows of 40 bytes with one to
// three matches each, beside a replace on std::string with
// std::boyer_moore_horspool_searcher. Reported as rows per second.
#include <benchmark/benchmark.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fldr/fldr_int.h"
#include "xq/bdta3.h"

namespace {

// Times a text replacement over a block column against a plain string version of the same job.
// Both benchmarks take their input from make_rows, whose fixed seed gives them identical rows. The
// block version rebuilds its two-column block with the clock stopped before each pass, while the
// string version reuses one output vector.
constexpr uint32_t kRows = 65534;
const char kSearch[] = "needle";
const char kRepl[] = "pin";

std::vector<std::string>
make_rows()
{
    std::mt19937 gen(3);
    std::vector<std::string> rows;
    rows.reserve(kRows);
    for (uint32_t r = 0; r < kRows; r++) {
        std::string row(40, 'x');
        for (char& c : row) {
            c = static_cast<char>('a' + gen() % 20);  // never spells the search text
        }
        const uint32_t hits = 1 + gen() % 3;
        for (uint32_t h = 0; h < hits; h++) {
            // Copies start at 0, 13 and 26, so they cannot overlap and the last ends at 32, inside
            // the row. Six bytes replace six, which keeps the length at the 40 passed on later.
            row.replace(h * 13, 6, kSearch);
        }
        rows.push_back(row);
    }
    return rows;
}

void
BM_fldr_replace_fun(benchmark::State& state)
{
    fldr_comm_init();
    xqenv* env = fldr_get_env();
    rt_memobj* mem = rt_memobj_mem2_pool_create_low(env, "bench", nullptr, 64 << 20, 64 << 20, 0, 0,
                                                    0, nullptr, __FILE__, __LINE__);
    const std::vector<std::string> rows = make_rows();
    const uint16_t types[] = {2, 2};
    bdta3* b = fldr_bdta_create(env, mem, kRows, 2, types);
    for (uint32_t r = 0; r < kRows; r++) {
        bdta3_col_assign_str(env, mem, &b->cols[0], r, rows[r].data(), 40, 0);
        b->cols[0].data->states[r] = 1;
    }
    fldr_col col;
    memset(&col, 0, sizeof(col));
    strcpy(col.fun.search, kSearch);
    strcpy(col.fun.replace, kRepl);
    for (auto _ : state) {
        // Each timed call gets a new block with column 0 filled and column 1 unused, so nothing
        // from the last pass carries over. Freeing and refilling stay outside the measured time.
        state.PauseTiming();
        bdta3_free2(env, mem, b);
        b = fldr_bdta_create(env, mem, kRows, 2, types);
        for (uint32_t r = 0; r < kRows; r++) {
            bdta3_col_assign_str(env, mem, &b->cols[0], r, rows[r].data(), 40, 0);
            b->cols[0].data->states[r] = 1;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(fldr_replace_fun(env, mem, &col, &b->cols[0], &b->cols[1], kRows));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The block came from the pool, so it is freed before the pool is destroyed.
    bdta3_free2(env, mem, b);
    rt_memobj_destroy(env, mem);
}

// The anchor: each row searched with the standard Horspool searcher and rebuilt.
void
BM_std_horspool_replace(benchmark::State& state)
{
    const std::vector<std::string> rows = make_rows();
    const std::string search = kSearch;
    const std::string repl = kRepl;
    // The searcher keeps iterators into search, so that string must outlive it unchanged. Building
    // it here leaves its table setup untimed.
    const std::boyer_moore_horspool_searcher finder(search.begin(), search.end());
    std::vector<std::string> out(kRows);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kRows; r++) {
            const std::string& v = rows[r];
            std::string& o = out[r];
            o.clear();
            auto at = v.begin();
            for (;;) {
                auto hit = std::search(at, v.end(), finder);
                // Copies the text before the hit, or the whole tail when search returns end. With
                // hits at 0 and 13 the pieces are 0, 7 and 21 bytes, plus two 3-byte replacements:
                // 34 in all.
                o.append(at, hit);
                if (hit == v.end()) {
                    break;
                }
                o += repl;
                at = hit + static_cast<std::ptrdiff_t>(search.size());
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_fldr_replace_fun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_horspool_replace)->Unit(benchmark::kMillisecond);

}  // namespace
