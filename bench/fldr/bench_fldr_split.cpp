// Row ends and field splitting on one thread, each beside its anchor: the
// one-byte row-end search beside memchr, the CR LF search beside memmem, and
// splitting 10-field rows (plain and enclosed) beside libcsv's csv_parse on the
// same bytes. Reported as bytes per second.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "fldr/fldr_rows.h"

namespace {

constexpr size_t kSize = 32u << 20;

const std::string&
text_rows(const char* term)
{
    static std::string lf;
    static std::string crlf;
    std::string& out = term[1] == '\0' ? lf : crlf;
    if (out.empty()) {
        std::mt19937 gen(11);
        while (out.size() < kSize) {
            const size_t n = 60 + gen() % 141;
            for (size_t i = 0; i < n; i++) {
                out.push_back(static_cast<char>('a' + gen() % 26));
            }
            out += term;
        }
    }
    return out;
}

// 10 fields of 3 to 14 characters, separated by ',' (libcsv's default), each
// enclosed in '"' when enclosed is set.
std::string
field_rows(bool enclosed)
{
    std::mt19937 gen(enclosed ? 5 : 3);
    std::string out;
    while (out.size() < kSize) {
        for (int f = 0; f < 10; f++) {
            if (enclosed) {
                out += '"';
            }
            const size_t n = 3 + gen() % 12;
            for (size_t i = 0; i < n; i++) {
                out.push_back(static_cast<char>('a' + gen() % 26));
            }
            if (enclosed) {
                out += '"';
            }
            out += f < 9 ? ',' : '\n';
        }
    }
    return out;
}

void
BM_FindRowLf(benchmark::State& state)
{
    const std::string& t = text_rows("\n");
    for (auto _ : state) {
        int64_t rows = 0;
        const char* p = t.data();
        const char* end = p + t.size();
        while (const char* e = fldr_find_row_ex(p, end - p, 1, "\n")) {
            p = e + 1;
            rows++;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void
BM_MemchrLf(benchmark::State& state)
{
    const std::string& t = text_rows("\n");
    for (auto _ : state) {
        int64_t rows = 0;
        const char* p = t.data();
        const char* end = p + t.size();
        while (const void* e = memchr(p, '\n', static_cast<size_t>(end - p))) {
            p = static_cast<const char*>(e) + 1;
            rows++;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void
BM_FindRowCrLf(benchmark::State& state)
{
    const std::string& t = text_rows("\r\n");
    for (auto _ : state) {
        int64_t rows = 0;
        const char* p = t.data();
        const char* end = p + t.size();
        while (const char* e = fldr_find_row_ex(p, end - p, 2, "\r\n")) {
            p = e + 2;
            rows++;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void
BM_MemmemCrLf(benchmark::State& state)
{
    const std::string& t = text_rows("\r\n");
    for (auto _ : state) {
        int64_t rows = 0;
        const char* p = t.data();
        const char* end = p + t.size();
        while (const void* e = memmem(p, static_cast<size_t>(end - p), "\r\n", 2)) {
            p = static_cast<const char*>(e) + 2;
            rows++;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

// Splits every row into its 10 fields the way the task threads walk a row.
void
BM_SplitFields(benchmark::State& state)
{
    const bool enclosed = state.range(0) != 0;
    const std::string src = field_rows(enclosed);
    fldr_sep_info sep{};
    sep.fld_term[0] = ',';
    sep.fld_term_len = 1;
    if (enclosed) {
        sep.enclose[0] = '"';
        sep.enclose_len = 1;
    }
    fldr_load load{};
    load.sep = &sep;
    std::vector<fldr_col> cols(10);
    std::vector<fldr_sep_info> seps(10);
    for (size_t i = 0; i < cols.size(); i++) {
        cols[i].sep = &seps[i];
        cols[i].pos_start = -1;
        cols[i].pos_end = -1;
    }
    std::vector<char> work(32767);
    std::string row_text = src;
    // The reader has found the rows already: a task holds their offsets.
    std::vector<uint32_t> offs;
    for (size_t at = 0; at < row_text.size();) {
        offs.push_back(static_cast<uint32_t>(at));
        const size_t e = row_text.find('\n', at);
        at = e == std::string::npos ? row_text.size() : e + 1;
    }
    offs.push_back(static_cast<uint32_t>(row_text.size()));
    for (auto _ : state) {
        int64_t bytes = 0;
        for (size_t r = 0; r + 1 < offs.size(); r++) {
            char* p = row_text.data() + offs[r];
            const int32_t len = static_cast<int32_t>(offs[r + 1] - offs[r]);
            char* cur = p;
            int32_t left = len;
            int32_t st = 1;
            for (int c = 0; c < 10; c++) {
                char* v = nullptr;
                int32_t vl = 0;
                int32_t used = 0;
                fldr_get_nth_val_len_low(&load, &cols[static_cast<size_t>(c)], c == 9 ? 1 : 0, "\n",
                                         1, cur, left, 9, 0, 0, &v, &vl, &used, work.data(),
                                         static_cast<int32_t>(work.size()), &st);
                bytes += vl;
                cur += used;
                left -= used;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void
csv_field(void*, size_t n, void* data)
{
    *static_cast<int64_t*>(data) += static_cast<int64_t>(n);
}

void
csv_row(int, void*)
{}

void
BM_CsvParse(benchmark::State& state)
{
    const bool enclosed = state.range(0) != 0;
    const std::string src = field_rows(enclosed);
    struct csv_parser parser;
    csv_init(&parser, CSV_APPEND_NULL);
    for (auto _ : state) {
        int64_t bytes = 0;
        csv_parse(&parser, src.data(), src.size(), csv_field, csv_row, &bytes);
        csv_fini(&parser, csv_field, csv_row, &bytes);
        benchmark::DoNotOptimize(bytes);
    }
    csv_free(&parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

}  // namespace

BENCHMARK(BM_FindRowLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRowCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitFields)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
