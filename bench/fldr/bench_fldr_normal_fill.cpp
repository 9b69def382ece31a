// The normal load's fill of 1,000-row batches of 10 fields (5 INT, 5 VARCHAR)
// into its parameter arrays, without a server round trip, beside libcsv's
// csv_parse with strtol for the numbers and memcpy for the texts of the same
// rows. Reported as rows per second.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "fldr/fldr_normal.h"

namespace {

// A generated batch of delimited text is turned into typed cells in two ways. The loader side
// prepares its context, column table and row offsets once, then has the same buffer filled into
// the parameter arrays in every iteration. The other side parses the text with callbacks that keep
// a row and field position and write to flat arrays. Both check that the full number of rows came
// out, so a run that loses rows reports an error instead of a rate.
constexpr uint32_t kRows = 1000;
constexpr int kFields = 10;

// 1,000 rows: even fields are integers, odd fields 3 to 14 letters.
std::string
batch_text()
{
    // The fixed seed gives both benchmarks the same text, as mt19937 produces the same sequence
    // everywhere.
    std::mt19937 gen(7);
    std::string out;
    for (uint32_t r = 0; r < kRows; r++) {
        for (int f = 0; f < kFields; f++) {
            if (f % 2 == 0) {
                out += std::to_string(gen() % 1000000);
            } else {
                // 3 + (0 to 11) gives 3 to 14 letters, within the 32 set as the precision of the
                // text columns.
                const size_t n = 3 + gen() % 12;
                for (size_t i = 0; i < n; i++) {
                    out.push_back(static_cast<char>('a' + gen() % 26));
                }
            }
            out += f < kFields - 1 ? ',' : '\n';
        }
    }
    return out;
}

// An instance and a context over a table of 10 columns, the load without a
// column list, and a row buffer holding the batch.
struct FillSetup {
    FillSetup()
    {
        fldr_comm_init();
        fldr_alloc(&h);
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        inst->opts.direct = 0;
        // The allocations below draw on inst->mem and inst->heap, so this call has to come first.
        fldr_inst_create_mem(inst);
        xqenv* env = fldr_get_env();
        fldr_init_ctl(env, inst->heap, &load);
        strcpy(load.sep->fld_term, ",");
        load.sep->fld_term_len = 1;
        fldr_init_data_file(&file, "bench.txt");
        inst->cur_load = &load;
        fldr_init_normal(&ctx);
        ctx.table.n_cols = kFields;
        ctx.table.cols = static_cast<fldr_table_col*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_table_col) * kFields, __FILE__, __LINE__));
        ctx.identity = static_cast<int32_t*>(
            fldr_mem_alloc(env, inst->mem, sizeof(int32_t) * kFields, __FILE__, __LINE__));
        ctx.bind_flags =
            static_cast<uint8_t*>(fldr_mem_alloc(env, inst->mem, kFields, __FILE__, __LINE__));
        // Column members that the loop doesn't set stay zero.
        memset(ctx.table.cols, 0, sizeof(fldr_table_col) * kFields);
        for (int i = 0; i < kFields; i++) {
            fldr_table_col* c = &ctx.table.cols[i];
            snprintf(c->name, sizeof(c->name), "C%d", i);
            c->col_id = static_cast<uint16_t>(i);
            c->type = i % 2 == 0 ? VSQL_INT : VSQL_VARCHAR;
            c->prec = i % 2 == 0 ? 10 : 32;
            c->nullable = 1;
            ctx.identity[i] = 0;
        }
        fldr_normal_map_col(inst, &ctx);
        fldr_gen_data_buf(inst, &ctx);
        ctx.work = static_cast<char*>(
            fldr_mem_alloc(env, inst->mem, FLDR_NORMAL_WORK_SIZE + 1, __FILE__, __LINE__));
        fldr_init_row_buf(env, inst->mem, &rb);
        text = batch_text();
        // A row takes at most 5 * 6 digits, 5 * 14 letters and 10 separators, 110 bytes, so
        // rb.text needs room for no more than 110,000 bytes.
        memcpy(rb.text, text.data(), text.size());
        rb.used = static_cast<uint32_t>(text.size());
        uint32_t at = 0;
        for (uint32_t r = 0; r < kRows; r++) {
            rb.offs[r] = at;
            // The next row starts one past this row's newline: if the first row is 80 bytes long
            // with its newline, offs[1] is 80. Every row ends in a newline, so the search always
            // finds one.
            at = static_cast<uint32_t>(text.find('\n', at) + 1);
        }
        rb.n_rows = kRows;
        good.resize(kRows);
    }
    ~FillSetup()
    {
        // Both calls need inst, so they run before the handle is freed.
        fldr_deinit_row_buf(fldr_get_env(), inst->mem, &rb);
        fldr_normal_free(inst, &ctx);
        fldr_free(h);
    }
    fldr_handle h = nullptr;
    fldr_inst* inst = nullptr;
    fldr_load load;
    fldr_data_file file;
    fldr_normal_ctx ctx;
    fldr_normal_rowbuf rb;
    std::string text;
    // Output array of the fill, sized for a batch in which every row is accepted.
    std::vector<uint32_t> good;
};

void
BM_NormalFill(benchmark::State& state)
{
    // Built on the first call and kept for later ones, so allocation and text generation are never
    // timed.
    static FillSetup s;
    for (auto _ : state) {
        uint32_t n = 0;
        fldr_normal_fill(s.inst, &s.ctx, &s.file, &s.rb, &n, s.good.data());
        if (n != kRows) {
            state.SkipWithError("rows were rejected");
            break;
        }
        benchmark::DoNotOptimize(s.ctx.data_area);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// The anchor: the same fields into the same kind of cells.
struct CsvCells {
    int field = 0;
    uint32_t row = 0;
    std::vector<long> ints;
    std::vector<char> texts;
    std::vector<int64_t> lens;
};

// libcsv calls this once per field. The cell index is row * 10 + field: row 2, field 3 is cell 23,
// and its text starts at byte 23 * 128 = 2,944.
void
on_field(void* s, size_t len, void* data)
{
    auto* c = static_cast<CsvCells*>(data);
    const char* v = static_cast<const char*>(s);
    const size_t cell = static_cast<size_t>(c->row) * kFields + c->field;
    if (c->field % 2 == 0) {
        // The parser is set up without the option that ends fields with a null byte, so the digits
        // are copied and terminated before strtol reads them.
        char buf[32];
        const size_t n = len < sizeof(buf) - 1 ? len : sizeof(buf) - 1;
        memcpy(buf, v, n);
        buf[n] = '\0';
        c->ints[cell] = strtol(buf, nullptr, 10);
    } else {
        memcpy(c->texts.data() + cell * 128, v, len < 128 ? len : 128);
    }
    // The full field length is kept, even where the copy above stops at 128 bytes.
    c->lens[cell] = static_cast<int64_t>(len);
    c->field++;
}

void
on_row(int, void* data)
{
    auto* c = static_cast<CsvCells*>(data);
    c->field = 0;
    c->row++;
}

void
BM_CsvStrtolMemcpy(benchmark::State& state)
{
    const std::string text = batch_text();
    CsvCells cells;
    cells.ints.resize(static_cast<size_t>(kRows) * kFields);
    // Every cell has a slot in all three arrays, whatever its type, so one index serves them all.
    // The texts take 10,000 * 128 = 1,280,000 bytes.
    cells.texts.resize(static_cast<size_t>(kRows) * kFields * 128);
    cells.lens.resize(static_cast<size_t>(kRows) * kFields);
    struct csv_parser p;
    csv_init(&p, 0);
    for (auto _ : state) {
        // The callbacks only count upwards, so without this reset the second pass would index past
        // the arrays.
        cells.row = 0;
        cells.field = 0;
        csv_parse(&p, text.data(), text.size(), on_field, on_row, &cells);
        // Ends the input and returns the parser to its starting state for the next iteration. The
        // text ends in a newline, so the last row has already been counted by then.
        csv_fini(&p, on_field, on_row, &cells);
        if (cells.row != kRows) {
            state.SkipWithError("rows were lost");
            break;
        }
        benchmark::DoNotOptimize(cells.ints.data());
    }
    csv_free(&p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

}  // namespace

BENCHMARK(BM_NormalFill);
BENCHMARK(BM_CsvStrtolMemcpy);
BENCHMARK_MAIN();
