/* Column adjustment of 65,534 VARCHAR(20) cells with surplus blanks beside a plain
 * loop over string views doing the same length check and blank cut; cells set from
 * 65,534 stored INT and VARCHAR(20) fields beside memcpy of the same bytes into a
 * vector. Figures are per column (ns per cell: divide by 65,534). */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "rec_bench_memobj.h"
#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

constexpr uint32_t kRows = 65534;
constexpr uint32_t kDeclared = 20;
constexpr int32_t kBlanks = 15;
const char kText[] = "abcdefghij"; /* 10 bytes + 15 blanks: 5 blanks too many */

struct Env {
    xqenv env;
    rt_memobj m = recbench::malloc_memobj();
    Env()
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
    }
};

bdta3*
varchar_block(Env& e)
{
    uint16_t type = 2;
    bdta3* b = bdta3_create_with_col_data_ex(&e.env, &e.m, 1, &type, kRows, __FILE__, __LINE__);
    for (uint32_t r = 0; r < kRows; r++) {
        b->cols[0].data->states[r] = 1;
        bdta3_col_assign_str_for_unpack(&e.env, &e.m, &b->cols[0], r, kText, 10, kBlanks);
    }
    b->n_rows = kRows;
    return b;
}

void
BM_bdta3_col_adjust_values(benchmark::State& st)
{
    Env e;
    bdta3* b = varchar_block(e);
    ntype t{};
    t.type = 2;
    t.len = kDeclared;
    bdta3_colstr* cells = (bdta3_colstr*)b->cols[0].data->values;
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            cells[r].n_blanks = kBlanks;
        }
        int32_t rc = bdta3_col_adjust_values(&e.env, &b->cols[0], kRows, &t);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    if (cells[7].n_blanks != 10) {
        st.SkipWithError("blanks not cut");
    }
    bdta3_free2(&e.env, &e.m, b);
}
BENCHMARK(BM_bdta3_col_adjust_values);

/* The anchor: the same check and cut over string views. */
struct ViewCell {
    std::string_view text;
    int32_t blanks;
};

void
BM_string_view_adjust(benchmark::State& st)
{
    std::vector<std::string> store(kRows, std::string(kText, 10));
    std::vector<ViewCell> cells(kRows);
    std::vector<uint8_t> states(kRows, 1);
    for (uint32_t r = 0; r < kRows; r++) {
        cells[r] = {store[r], kBlanks};
    }
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            cells[r].blanks = kBlanks;
        }
        int32_t rc = 0;
        for (uint32_t r = 0; r < kRows; r++) {
            if (states[r] == 0) {
                continue;
            }
            ViewCell& c = cells[r];
            uint32_t n = (uint32_t)c.text.size();
            if (n + (uint32_t)c.blanks <= kDeclared) {
                continue;
            }
            if (n > kDeclared) {
                rc = -6108;
                break;
            }
            c.blanks = (int32_t)(kDeclared - n);
        }
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_string_view_adjust);

/* Stored fields: INT (4 bytes) or VARCHAR(20) (20 bytes) one after another. */
std::vector<uint8_t>
fields_of(uint16_t type)
{
    uint32_t w = type == 7 ? 4 : kDeclared;
    std::vector<uint8_t> f((size_t)kRows * w);
    for (uint32_t r = 0; r < kRows; r++) {
        if (type == 7) {
            int32_t v = (int32_t)(r * 7 - 1000);
            memcpy(&f[(size_t)r * 4], &v, 4);
        } else {
            memcpy(&f[(size_t)r * w], "ABCDEFGHIJKLMNOPQRST", w);
        }
    }
    return f;
}

void
BM_bdta3_from_msg(benchmark::State& st)
{
    Env e;
    uint16_t type = (uint16_t)st.range(0);
    uint32_t w = type == 7 ? 4 : kDeclared;
    std::vector<uint8_t> f = fields_of(type);
    bdta3* b = bdta3_create_with_col_data_ex(&e.env, &e.m, 1, &type, kRows, __FILE__, __LINE__);
    ntype t{};
    t.type = (int16_t)type;
    t.len = type == 7 ? 4 : kDeclared;
    bdta3_coldata* d = b->cols[0].data;
    for (auto _ : st) {
        /* Each pass writes the column anew into its local string space. */
        d->space_used = d->space_start;
        for (uint32_t r = 0; r < kRows; r++) {
            bdta3_from_msg(&e.env, &e.m, &f[(size_t)r * w], (uint16_t)w, b, r, 0, &t, 0);
        }
        benchmark::ClobberMemory();
    }
    b->n_rows = kRows;
    bdta3_free2(&e.env, &e.m, b);
}
BENCHMARK(BM_bdta3_from_msg)->Arg(7)->Arg(2);

/* The anchor: the same field bytes copied into a vector. */
void
BM_memcpy_fields(benchmark::State& st)
{
    uint16_t type = (uint16_t)st.range(0);
    uint32_t w = type == 7 ? 4 : kDeclared;
    std::vector<uint8_t> f = fields_of(type);
    std::vector<uint8_t> out(f.size());
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            memcpy(&out[(size_t)r * w], &f[(size_t)r * w], w);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_fields)->Arg(7)->Arg(2);

}  // namespace
