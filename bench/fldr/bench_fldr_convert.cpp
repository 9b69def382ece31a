// Row conversion on one thread, each beside its anchor:
// - a GBK task converted into UTF-8 (MB/s) beside glibc iconv and ICU ucnv_convert
//   on the same bytes (aim 0.8x of each);
// - filling and converting a 10-column INT/DEC/VARCHAR/DATE task (rows/s) beside
//   std::from_chars and strtod on the same fields (aim 0.3x);
// - text into a JSON column (rows/s) beside RapidJSON parsing and writing the same
//   texts (aim 0.2x).
// The ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unicode/ucnv.h>

#include <charconv>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fldr/fldr_cast.h"
#include "fldr/fldr_convert.h"
#include "fldr/fldr_rows.h"
#include "xq/bdta3.h"

namespace {

// Measures three loader conversions and the library routines they are held against, then prints
// how they compare. Seeded generators build the input, so a loader run and its anchor work on the
// same bytes. The loader runs call the conversion functions directly on hand-built tasks and
// columns, with no server or control file. Rates travel from the benchmarks to the reporter as
// counters and are kept by benchmark name; main looks the pairs up by those names once the runs
// are over, so a renamed benchmark must be renamed in its table too.
constexpr uint32_t kRows = 5000;

// GBK rows of about 100 bytes: ASCII words and two-byte characters.
const std::string&
gbk_text()
{
    // Built on the first call and shared afterwards; the fixed seed makes the text the same in
    // each process.
    static std::string t;
    if (t.empty()) {
        std::mt19937 gen(7);
        // The size is tested between rows, so the text runs slightly past 8 MiB and ends with a
        // full row and its newline.
        while (t.size() < (8u << 20)) {
            const int n = 20 + static_cast<int>(gen() % 60);
            for (int i = 0; i < n; i++) {
                if (gen() % 3 == 0) {
                    // Lead bytes run from 0xB0 to 0xD6 and trail bytes from 0xA1 to 0xFE. Neither
                    // can equal a newline, which lets row_offsets split the text by a plain byte
                    // scan.
                    t.push_back(static_cast<char>(0xB0 + gen() % 0x27));
                    t.push_back(static_cast<char>(0xA1 + gen() % 0x5E));
                } else {
                    t.push_back(static_cast<char>('a' + gen() % 26));
                }
            }
            t += "\n";
        }
    }
    return t;
}

// Gives the start of each row plus the end of the last one, so n rows yield n + 1 entries:
// "ab\ncd\n" gives 0, 3, 6. The text must end with a newline, or its tail is not counted as a row.
std::vector<uint32_t>
row_offsets(const std::string& t)
{
    std::vector<uint32_t> offs{0};
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\n') {
            offs.push_back(static_cast<uint32_t>(i + 1));
        }
    }
    return offs;
}

// A loader instance with its own memory and a table of the given column types.
struct BenchInst {
    fldr_handle h = nullptr;
    fldr_inst* inst = nullptr;

    explicit BenchInst(const std::vector<std::pair<uint16_t, uint16_t>>& cols)
    {
        fldr_comm_init();
        fldr_alloc(&h);
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        // About a billion, far above the row counts used here, so the error limit is out of the
        // way.
        inst->opts.errors = 1 << 30;
        // The pool has to exist before the column array is taken from it just below.
        inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "bench", nullptr, 1 << 24,
                                                   1 << 24, 0, 0, 0, nullptr, __FILE__, __LINE__);
        fldr_table* t = &inst->table;
        t->n_cols = static_cast<uint16_t>(cols.size());
        t->cols = static_cast<fldr_table_col*>(fldr_mem_alloc(
            fldr_get_env(), inst->mem, sizeof(fldr_table_col) * cols.size(), __FILE__, __LINE__));
        memset(t->cols, 0, sizeof(fldr_table_col) * cols.size());
        for (size_t i = 0; i < cols.size(); i++) {
            snprintf(t->cols[i].name, sizeof t->cols[i].name, "C%zu", i + 1);
            t->cols[i].type = cols[i].first;
            t->cols[i].prec = cols[i].second;
            t->cols[i].nullable = 1;
        }
        t->identity_col = -1;
        // Set by hand, since the instance is put together field by field here.
        inst->initialized = 1;
    }
    ~BenchInst() { fldr_free(h); }
};

void
BM_LoaderGbkTask(benchmark::State& state)
{
    BenchInst bi({{2, 100}});
    bi.inst->opts.character_code = 2;
    bi.inst->server_code = 1;
    // A private copy, because the task takes a writable pointer and the shared text must stay as
    // it is for the other runs.
    std::string text = gbk_text();
    const std::vector<uint32_t> offs0 = row_offsets(text);
    std::vector<uint32_t> offs;
    for (auto _ : state) {
        // The conversion gets the offsets through a writable pointer, and offsets into GBK text do
        // not fit the UTF-8 result: ten two-byte characters take 20 bytes before and 30 after.
        // Each round therefore starts from the original offsets; this copy is part of the measured
        // time.
        offs = offs0;
        fldr_task task{};
        task.text = text.data();
        task.text_len = static_cast<uint32_t>(text.size());
        // One less than the entries, as the last offset is the end of the text and starts no row.
        task.n_rows = static_cast<uint32_t>(offs.size() - 1);
        task.row_offs = offs.data();
        task.row_term = "\n";
        task.row_term_len = 1;
        fldr_charset_cvt_if_necessary(nullptr, bi.inst, nullptr, &task);
        benchmark::DoNotOptimize(task.text);
        // Frees the round's converted text, which would otherwise pile up over the iterations.
        fldr_mem_free(fldr_get_env(), nullptr, task.cvt_text);
    }
    // Counts the GBK input bytes, as both anchors do, and not the longer UTF-8 output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void
BM_IconvGbk(benchmark::State& state)
{
    std::string text = gbk_text();
    std::vector<char> out(text.size() * 4);
    iconv_t cd = iconv_open("UTF-8", "GBK");
    for (auto _ : state) {
        // iconv advances both pointers and counts both sizes down, so the four are set anew each
        // round; otherwise the second round would find no input left.
        char* ip = text.data();
        size_t il = text.size();
        char* op = out.data();
        size_t ol = out.size();
        iconv(cd, &ip, &il, &op, &ol);
        benchmark::DoNotOptimize(op);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void
BM_IcuGbk(benchmark::State& state)
{
    const std::string& text = gbk_text();
    std::vector<char> out(text.size() * 4);
    for (auto _ : state) {
        // Reset each round, because ICU functions return at once when handed an error code that
        // already holds a failure.
        UErrorCode err = U_ZERO_ERROR;
        // This one-call form opens and closes its converters on each call, so that cost is in the
        // figure; the iconv run opens its descriptor once, outside the loop.
        const int32_t n = ucnv_convert("UTF-8", "GBK", out.data(), static_cast<int32_t>(out.size()),
                                       text.data(), static_cast<int32_t>(text.size()), &err);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// 10 fields per row: INT, DEC(12,2), VARCHAR(20), DATE, and again, then INT, DEC.
const std::vector<std::pair<uint16_t, uint16_t>> kTenCols = {
    {7, 4}, {9, 12}, {2, 20}, {14, 0}, {7, 4}, {9, 12}, {2, 20}, {14, 0}, {7, 4}, {9, 12}};

std::string
ten_field_rows()
{
    std::mt19937 gen(3);
    std::string t;
    for (uint32_t r = 0; r < kRows; r++) {
        for (int k = 0; k < 10; k++) {
            // The cycle of four gives integers at k = 0, 4, 8, decimals at 1, 5, 9, names at 2, 6
            // and dates at 3, 7, which must agree with the column list above.
            switch (k % 4) {
            case 0:
                // The cast makes the value signed before the subtraction, for a range of -1000000
                // to 999999.
                t += std::to_string(static_cast<int32_t>(gen() % 2000000) - 1000000);
                break;
            case 1:
                // Starting the fraction at 10 keeps it at two digits; the largest value, 99999.99,
                // fits DEC(12,2).
                t += std::to_string(gen() % 100000) + "." + std::to_string(10 + gen() % 90);
                break;
            case 2:
                t += "name" + std::to_string(gen() % 100000);
                break;
            default:
                // Months run from 01 to 09 and days from 10 to 18, so the dates are valid in any
                // year and have a fixed width.
                t += std::to_string(1990 + gen() % 30) + "-0" + std::to_string(1 + gen() % 9) +
                     "-1" + std::to_string(gen() % 9);
            }
            t += k < 9 ? "|" : "\n";
        }
    }
    return t;
}

// Runs the two steps of a text load: the fill splits the rows into a block of ten text columns,
// then the conversion turns that block into typed columns. The blocks are made once, outside the
// timed loop, and reused.
void
BM_LoaderFillConvert(benchmark::State& state)
{
    BenchInst bi(kTenCols);
    fldr_inst* inst = bi.inst;
    inst->opts.character_code = 1;
    inst->server_code = 1;
    xqenv* env = fldr_get_env();
    fldr_sep_info sep{};
    // Two bytes, to take the terminating zero along; the length set next leaves it out.
    memcpy(sep.fld_term, "|", 2);
    sep.fld_term_len = 1;
    fldr_load load{};
    load.sep = &sep;
    std::string text = ten_field_rows();
    const std::vector<uint32_t> offs = row_offsets(text);
    std::vector<uint32_t> origin(kRows);
    std::vector<uint16_t> text_types(10, 2);
    std::vector<uint16_t> types;
    for (const auto& c : kTenCols) {
        types.push_back(c.first);
    }
    bdta3* src = bdta3_create_ex(env, inst->mem, 10, text_types.data(), __FILE__, __LINE__);
    for (uint16_t i = 0; i < 10; i++) {
        bdta3_col_data_create_for_fldr(env, inst->mem, &src->cols[i], 2, kRows);
    }
    bdta3* dst =
        bdta3_create_with_col_data_ex(env, inst->mem, 10, types.data(), kRows, __FILE__, __LINE__);
    bdta3* sel = bdta3_create_ex(env, inst->mem, 10, types.data(), __FILE__, __LINE__);
    std::vector<uint32_t> good(kRows);
    std::vector<int32_t> errs(kRows);
    std::vector<uint8_t> bad(kRows);
    for (auto _ : state) {
        fldr_task task{};
        task.text = text.data();
        task.text_len = static_cast<uint32_t>(text.size());
        task.n_rows = kRows;
        // Unlike the GBK run, the same offsets serve all iterations, which holds only as long as
        // neither call below writes to them.
        task.row_offs = const_cast<uint32_t*>(offs.data());
        task.row_term = "\n";
        task.row_term_len = 1;
        task.work1 = origin.data();
        task.capacity = kRows;
        bdta3_clear(env, inst->mem, src);
        fldr_fill_source_bdta(inst, &load, &task, src, inst->mem);
        fldr_convert_source_bdta(inst, &task, src, dst, sel, good.data(), errs.data(), bad.data(),
                                 inst->mem);
        // A rejected row would skip work and distort the rate, so the run is given up unless all
        // 5,000 rows are selected.
        if (sel->n_rows != kRows) {
            state.SkipWithError("rows were rejected");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
    // The blocks came from the instance's pool, so they are released while bi still exists.
    bdta3_free(env, inst->mem, sel);
    bdta3_free(env, inst->mem, dst);
    bdta3_free(env, inst->mem, src);
}

void
BM_FromCharsFields(benchmark::State& state)
{
    const std::string text = ten_field_rows();
    for (auto _ : state) {
        int64_t sum = 0;
        double dsum = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        int k = 0;
        while (p < end) {
            // The tenth field ends at the newline, the others at a bar. The generated text closes
            // each field this way, so the search finds its mark.
            const char* e = static_cast<const char*>(memchr(p, k < 9 ? '|' : '\n', end - p));
            switch (k % 4) {
            case 0: {
                int32_t v = 0;
                std::from_chars(p, e, v);
                sum += v;
                break;
            }
            case 1: {
                char buf[32];
                // strtod takes no end pointer, so the field is copied and terminated; the cap of
                // 31 leaves room for the zero.
                const size_t n = static_cast<size_t>(e - p) < 31 ? e - p : 31;
                memcpy(buf, p, n);
                buf[n] = '\0';
                dsum += strtod(buf, nullptr);
                break;
            }
            case 2:
                sum += e - p;
                break;
            default: {
                int32_t y = 0;
                int32_t m = 0;
                int32_t d = 0;
                auto r = std::from_chars(p, e, y);
                // from_chars stops at the dash, and ptr + 1 steps over it: 2003-07-15 gives 2003,
                // then 7, then 15.
                r = std::from_chars(r.ptr + 1, e, m);
                std::from_chars(r.ptr + 1, e, d);
                // 372 is 12 * 31, so the three parts fold into one number, here 745348, and none
                // of the parsing can be dropped as unused.
                sum += y * 372 + m * 31 + d;
            }
            }
            p = e + 1;
            k = k == 9 ? 0 : k + 1;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(dsum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

std::vector<std::string>
json_texts()
{
    std::mt19937 gen(9);
    std::vector<std::string> out;
    for (uint32_t r = 0; r < kRows; r++) {
        // Mixes an integer, strings, an array, a fraction and a boolean, so that parsing meets
        // several kinds of value.
        out.push_back("{\"id\": " + std::to_string(gen() % 1000000) + ", \"name\": \"item" +
                      std::to_string(gen() % 1000) + "\", \"tags\": [\"a\", \"b\", " +
                      std::to_string(gen() % 100) +
                      "], \"price\": " + std::to_string(gen() % 1000) + ".25, \"ok\": true}");
    }
    return out;
}

void
BM_LoaderJsonCast(benchmark::State& state)
{
    xqenv* env = fldr_get_env();
    rt_memobj* mem = rt_memobj_mem2_pool_create_low(env, "bench", nullptr, 1 << 24, 1 << 24, 0, 0,
                                                    0, nullptr, __FILE__, __LINE__);
    std::vector<std::string> texts = json_texts();
    bdta3_col src{};
    bdta3_col_data_create_for_fldr(env, mem, &src, 2, kRows);
    auto* cells = static_cast<bdta3_colstr*>(src.data->values);
    for (uint32_t i = 0; i < kRows; i++) {
        src.data->states[i] = 1;
        // The cells point into the strings of texts without copying them, so texts must stay alive
        // and unchanged while the column is in use.
        cells[i] = bdta3_colstr{static_cast<int32_t>(texts[i].size()), 0, texts[i].data()};
    }
    src.all_not_null = 1;
    const uint16_t type = 12;
    bdta3* dst = bdta3_create_with_col_data_ex(env, mem, 1, &type, kRows, __FILE__, __LINE__);
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        int16_t cnt = 0;
        const int32_t rc = fldr_bcast_varchar_to_json_jsonb(env, mem, &src, 0x2000, &dst->cols[0],
                                                            kRows, errs.data(), &cnt);
        // Releases the values the cast stored before rc is looked at, so a failed round is cleaned
        // up as well. The release is inside the timed loop.
        bdta3_coldata_str_free(env, mem, dst->cols[0].data, kRows);
        if (rc != 0) {
            state.SkipWithError("a row failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
    bdta3_free(env, mem, dst);
    bdta3_coldata_free(env, mem, src.data, kRows);
    // The pool goes last, since the block and column data freed above were allocated from it.
    rt_memobj_destroy(env, mem);
}

void
BM_RapidJson(benchmark::State& state)
{
    const std::vector<std::string> texts = json_texts();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& t : texts) {
            // Document and buffer are new for each text, so their allocations count in the
            // anchor's time.
            rapidjson::Document doc;
            doc.Parse(t.data(), t.size());
            rapidjson::StringBuffer buf;
            rapidjson::Writer<rapidjson::StringBuffer> w(buf);
            doc.Accept(w);
            bytes += buf.GetSize();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// Keeps each run's rate so that the ratios can be printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual console lines through the base class, then stores the rate.
    // SetBytesProcessed and SetItemsProcessed produce the two counters; the benchmarks here set
    // one of them each, and a later run of the same name replaces the earlier rate.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            for (const char* key : {"bytes_per_second", "items_per_second"}) {
                auto it = r.counters.find(key);
                if (it != r.counters.end()) {
                    rates[r.benchmark_name()] = it->second.value;
                }
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(BM_LoaderGbkTask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderFillConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderJsonCast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson)->Unit(benchmark::kMillisecond);

int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    const struct {
        const char* ours;
        const char* anchor;
        double aim;
    } pairs[] = {
        {"BM_LoaderGbkTask", "BM_IconvGbk", 0.8},
        {"BM_LoaderGbkTask", "BM_IcuGbk", 0.8},
        {"BM_LoaderFillConvert", "BM_FromCharsFields", 0.3},
        {"BM_LoaderJsonCast", "BM_RapidJson", 0.2},
    };
    for (const auto& p : pairs) {
        auto a = rep.rates.find(p.ours);
        auto b = rep.rates.find(p.anchor);
        // A pair is passed over when a filter left out one of its runs, or when the anchor's rate
        // cannot serve as a divisor.
        if (a == rep.rates.end() || b == rep.rates.end() || b->second <= 0) {
            continue;
        }
        // Both rates of a pair have the same unit, so 400 MB/s beside 500 MB/s prints 0.80x. The
        // aim is for reading only: missing it does not change the exit code.
        printf("%-22s / %-20s %6.2fx (aim >= %.1fx)\n", p.ours, p.anchor, a->second / b->second,
               p.aim);
    }
    benchmark::Shutdown();
    return 0;
}
