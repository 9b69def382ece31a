// Block rows to export text on one handling thread: 1,000 rows of INT, BIGINT,
// DEC, DOUBLE, VARCHAR, DATE and TIMESTAMP cast into a text block and formatted
// into a write node, beside {fmt}'s format_to writing the same text from the
// values; and the same rows as the bound rowsets of an export with a LOB column
// receive them (each value already text in its cell). Reported as bytes of text
// per second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fexp_int.h"
#include "xq/bdta3.h"
#include "xq/xdec.h"

namespace {

// Measures how fast export rows become text, without writing them to a file. Run sets up a
// one-endpoint export task with a filled source block; its once() takes a write node, casts the
// block to text, formats it into the node and gives the node back as free. Bound holds the rows
// already as text cells and is plugged into a Run's task for the bound-mode formatter. All three
// benchmarks draw their values from make_values, so they work on the same rows.
constexpr uint32_t kRows = 1000;
constexpr uint16_t kCols = 7;
// Column types in order: INT, BIGINT, DEC, DOUBLE, VARCHAR, DATE, TIMESTAMP. The table description
// and the source block both use this list, and the code that fills the cells relies on its order.
const uint16_t kTypes[kCols] = {7, 8, 9, 11, 2, 14, 16};

struct Values {
    std::vector<int32_t> ints;
    std::vector<int64_t> bigs;
    std::vector<std::string> decs;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    std::vector<int> days;
};

Values
make_values()
{
    Values v;
    for (uint32_t r = 0; r < kRows; r++) {
        // The cast comes before the subtraction, which would wrap in unsigned arithmetic. Row 1
        // gives 7919 - 500000 = -492081 and row 999 gives 411060, so both signs occur.
        v.ints.push_back(static_cast<int32_t>(r * 7919 % 1000003) - 500000);
        // Widened before multiplying: row 999 gives 999000006993, which does not fit 32 bits.
        v.bigs.push_back(static_cast<int64_t>(r) * 1000000007LL);
        // Adding 10 keeps the fraction at two digits, from 10 to 99. Row 5 gives "185.15".
        v.decs.push_back(std::to_string(r * 37) + "." + std::to_string(10 + r % 90));
        v.doubles.push_back(static_cast<double>(r) * 0.25 + 1.5);
        v.texts.push_back("customer name " + std::to_string(r));
        // Days run from 1 to 28, so they exist in every month.
        v.days.push_back(static_cast<int>(1 + r % 28));
    }
    return v;
}

// Fills the packed time by bytes: year in b[0] and b[1] with the low byte first, then month, day,
// hour, minute and second. 2024 is 0x07E8, so b[0] is 0xE8 and b[1] is 0x07. Without a time the
// hour, minute and second stay zero.
xqtime
when(int day, bool with_time)
{
    xqtime t = {};
    t.b[0] = 2024 & 0xFF;
    t.b[1] = 2024 >> 8;
    t.b[2] = 6;
    t.b[3] = static_cast<uint8_t>(day);
    if (with_time) {
        t.b[4] = 13;
        t.b[5] = 45;
        t.b[6] = 30;
    }
    t.b[10] = 1000 & 0xFF;
    t.b[11] = 1000 >> 8;
    return t;
}

struct Run {
    xqenv* env = nullptr;
    rt_memobj* mem = nullptr;
    fldr_handle h = nullptr;
    fldr_load load = {};
    fldr_data_file out = {};
    fexp_tsk_sys ts = {};
    bdta3* src = nullptr;
    bdta3* text = nullptr;
    std::vector<char> scratch;
    std::vector<uint16_t> text_types;

    Run()
    {
        fldr_comm_init();
        env = fldr_get_env();
        fldr_alloc(&h);
        auto* inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        fldr_inst_create_mem(inst);
        mem = rt_memobj_mem2_pool_create_low(env, "bench", RT_MEMOBJ_NO_PARENT, 64 << 20, 64 << 20,
                                             0, 0, 0, nullptr, __FILE__, __LINE__);
        fldr_init_ctl(env, inst->heap, &load);
        fldr_init_data_file(&out, "/tmp/bench.txt");
        // A list of one file. Both load and ts point to the member out, so a Run must not be
        // copied or moved once built.
        load.first_file = load.last_file = &out;
        fexp_init_tsk_sys(&ts, inst, &load);
        ts.out_file = &out;
        ts.table.n_cols = kCols;
        ts.table.cols = static_cast<fldr_table_col*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_table_col) * kCols, __FILE__, __LINE__));
        // Only the type is filled in below; clearing leaves every other field of the column at
        // zero.
        memset(ts.table.cols, 0, sizeof(fldr_table_col) * kCols);
        ts.out_cols = static_cast<fldr_col**>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_col*) * kCols, __FILE__, __LINE__));
        for (uint16_t c = 0; c < kCols; c++) {
            ts.table.cols[c].type = kTypes[c];
            auto* col = static_cast<fldr_col*>(
                mem_heap_alloc_low(env, inst->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
            fldr_init_col(env, inst->heap, col);
            snprintf(col->name, sizeof(col->name), "C%u", c);
            col->tab_col = &ts.table.cols[c];
            // n_out serves as the index and ends up as the number of exported columns, here 7.
            ts.out_cols[ts.n_out++] = col;
        }
        ts.n_eps = 1;
        ts.eps = static_cast<fexp_ep*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fexp_ep), __FILE__, __LINE__));
        memset(ts.eps, 0, sizeof(fexp_ep));
        ts.row_text_size = 1 << 20;
        fexp_ep_init(&ts, &ts.eps[0]);
        fexp_crt_write_sys(&ts, 1);
        const Values v = make_values();
        src = bdta3_create_with_col_data_ex(env, mem, kCols, kTypes, kRows, __FILE__, __LINE__);
        for (uint32_t r = 0; r < kRows; r++) {
            for (uint16_t c = 0; c < kCols; c++) {
                // Marks every cell, since most values are copied straight into their slots below.
                src->cols[c].data->states[r] = 1;
            }
            *static_cast<int32_t*>(bdta3_col_get_fld_ptr(&src->cols[0], r)) = v.ints[r];
            *static_cast<int64_t*>(bdta3_col_get_fld_ptr(&src->cols[1], r)) = v.bigs[r];
            xdec d;
            // The decimal is parsed from its text and then stored as the raw bytes of an xdec.
            xdec_from_char(&d, v.decs[r].data(), static_cast<uint32_t>(v.decs[r].size()));
            memcpy(bdta3_col_get_fld_ptr(&src->cols[2], r), &d, sizeof(d));
            *static_cast<double*>(bdta3_col_get_fld_ptr(&src->cols[3], r)) = v.doubles[r];
            bdta3_col_assign_str(env, mem, &src->cols[4], r, v.texts[r].data(),
                                 static_cast<int32_t>(v.texts[r].size()), 0);
            const xqtime day = when(v.days[r], false);
            const xqtime stamp = when(v.days[r], true);
            memcpy(bdta3_col_get_fld_ptr(&src->cols[5], r), &day, sizeof(day));
            memcpy(bdta3_col_get_fld_ptr(&src->cols[6], r), &stamp, sizeof(stamp));
        }
        src->n_rows = kRows;
        // Every column of the target block is type 2, VARCHAR, because each value is cast to text
        // before formatting.
        text_types.assign(kCols, 2);
        text = fldr_bdta_create(env, mem, kRows, kCols, text_types.data());
        scratch.resize(1 << 16);
    }
    ~Run()
    {
        // Both blocks go before the pool they were made from, and the task is taken down before
        // the handle, whose memory holds its column and endpoint arrays.
        bdta3_free2(env, mem, text);
        bdta3_free2(env, mem, src);
        fexp_deinit_tsk_sys(&ts);
        rt_memobj_destroy(env, mem);
        fldr_free(h);
    }
    // One block to text: the bytes written.
    uint64_t once()
    {
        fexp_write_node* wn = fexp_get_ep_cur_write_node(ts.write_sys, &ts.eps[0]);
        // An empty row over the 64 KiB scratch buffer, set up anew for each block.
        fexp_row row = {scratch.data(), 0, static_cast<uint32_t>(scratch.size()), 0};
        fexp_buf cnvt = {};
        fexp_bdta_cnvt(mem, src, text, ts.table.cols);
        // Formats the cast text but also takes the source types, as the text block itself knows
        // only VARCHAR. The node is passed by address, so wn is read again afterwards and not
        // remembered from before.
        fexp_format_bdta_data(&ts, text, src->types, &ts.eps[0], &wn, &row, &cnvt);
        // Empties the text block so that the next call casts into a clean target.
        bdta3_clear(env, mem, text);
        // Read before the node is given back, after which its contents no longer belong to this
        // call.
        const uint64_t n = wn->used;
        fexp_set_write_node_free(ts.write_sys, wn);
        return n;
    }
};

// The rows as bound text cells of 64 bytes with their lengths, as a bound-mode
// rowset holds them.
struct Bound {
    // The copy into a cell has no length check, so every text must fit. The longest one is the
    // timestamp with 19 characters.
    static constexpr uint32_t kWidth = 64;
    std::vector<std::vector<char>> cells;
    std::vector<std::vector<int64_t>> lens;
    std::vector<char*> data;
    std::vector<int64_t*> ind;
    std::vector<uint32_t> widths;
    fexp_nmode_sys sys = {};
    fexp_bind_node node = {};

    explicit Bound(fexp_ep* ep)
    {
        const Values v = make_values();
        // Each column is one zero-filled strip; row r starts at r * 64, so row 10 is at byte 640.
        // The length comes from lens, not from a terminator.
        cells.assign(kCols, std::vector<char>(static_cast<size_t>(kRows) * kWidth, '\0'));
        lens.assign(kCols, std::vector<int64_t>(kRows + 1, 0));
        for (uint32_t r = 0; r < kRows; r++) {
            const std::string text[kCols] = {std::to_string(v.ints[r]),
                                             std::to_string(v.bigs[r]),
                                             v.decs[r],
                                             fmt::format("{}", v.doubles[r]),
                                             v.texts[r],
                                             fmt::format("2024-06-{:02}", v.days[r]),
                                             fmt::format("2024-06-{:02} 13:45:30", v.days[r])};
            for (uint16_t c = 0; c < kCols; c++) {
                memcpy(&cells[c][static_cast<size_t>(r) * kWidth], text[c].data(), text[c].size());
                lens[c][r] = static_cast<int64_t>(text[c].size());
            }
        }
        for (uint16_t c = 0; c < kCols; c++) {
            // These pointers go into the vectors' own storage, so cells and lens must not be
            // resized from here on.
            data.push_back(cells[c].data());
            ind.push_back(lens[c].data());
        }
        widths.assign(kCols, kWidth);
        sys.widths = widths.data();
        // Taken after the loop, because push_back may move the pointer arrays while they grow.
        node.data = data.data();
        node.ind = ind.data();
        node.n_rows = kRows;
        node.ep = ep;
    }
};

void
BM_fexp_bound_to_text(benchmark::State& state)
{
    Run run;
    // Declared after run, whose endpoint it points to, and therefore destroyed before it.
    Bound bound(&run.ts.eps[0]);
    run.ts.nmode = &bound.sys;
    uint64_t bytes = 0;
    for (auto _ : state) {
        fexp_write_node* wn = fexp_get_ep_cur_write_node(run.ts.write_sys, &run.ts.eps[0]);
        fexp_row row = {run.scratch.data(), 0, static_cast<uint32_t>(run.scratch.size()), 0};
        fldr_format_normal_data(&run.ts, &bound.node, &wn, &row);
        bytes += wn->used;
        fexp_set_write_node_free(run.ts.write_sys, wn);
    }
    // Detached before the function ends: bound is destroyed first, and run's destructor still
    // works on ts.
    run.ts.nmode = nullptr;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void
BM_fexp_block_to_text(benchmark::State& state)
{
    Run run;
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes += run.once();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The anchor: the same text written by {fmt} from the values themselves.
void
BM_fmt_format_to(benchmark::State& state)
{
    const Values v = make_values();
    fmt::memory_buffer out;
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Drops the text but keeps the capacity, so after the first pass the buffer no longer has
        // to grow.
        out.clear();
        for (uint32_t r = 0; r < kRows; r++) {
            fmt::format_to(std::back_inserter(out),
                           "{}|{}|{}|{}|{}|2024-06-{:02}|2024-06-{:02} 13:45:30\n", v.ints[r],
                           v.bigs[r], v.decs[r], v.doubles[r], v.texts[r], v.days[r], v.days[r]);
        }
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Each benchmark builds its data before its loop, so only the conversion to text is timed.
BENCHMARK(BM_fexp_block_to_text);
BENCHMARK(BM_fexp_bound_to_text);
BENCHMARK(BM_fmt_format_to);

}  // namespace
