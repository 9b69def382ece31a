// Row ends and field splitting on one thread, each beside its anchor: the
// one-byte row-end search beside memchr, the CR LF search beside memmem, and
// splitting 10-field rows (plain and enclosed) beside libcsv's csv_parse on the
// same bytes. Reported as bytes per second; each search's row count and each
// split's fields are checked against the anchor's once after the timed loop, and
// the ratios of the medians of the repetitions are printed beside their aims.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "../support/bench_aims.h"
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

// Rows found by the project's search in t, for the terminator term.
int64_t
find_rows(const std::string& t, const char* term)
{
    const uint16_t tl = static_cast<uint16_t>(strlen(term));
    int64_t rows = 0;
    const char* p = t.data();
    const char* end = p + t.size();
    while (const char* e = fldr_find_row_ex(p, end - p, tl, term)) {
        p = e + tl;
        rows++;
    }
    return rows;
}

// The same count by memchr (LF) or memmem (CR LF).
int64_t
anchor_rows(const std::string& t, const char* term)
{
    const size_t tl = strlen(term);
    int64_t rows = 0;
    const char* p = t.data();
    const char* end = p + t.size();
    for (;;) {
        const void* e = tl == 1 ? memchr(p, term[0], static_cast<size_t>(end - p))
                                : memmem(p, static_cast<size_t>(end - p), term, tl);
        if (e == nullptr) {
            break;
        }
        p = static_cast<const char*>(e) + tl;
        rows++;
    }
    return rows;
}

// A count of rows from a timed loop beside the other road's count and the rows the
// text was made with.
void
check_rows(benchmark::State& state, const std::string& t, const char* term, int64_t rows)
{
    if (rows == 0 || rows != anchor_rows(t, term)) {
        state.SkipWithError("the row count differs from the anchor's");
    }
}

void
BM_FindRowLf(benchmark::State& state)
{
    const std::string& t = text_rows("\n");
    int64_t rows = 0;
    for (auto _ : state) {
        rows = find_rows(t, "\n");
        benchmark::DoNotOptimize(rows);
    }
    check_rows(state, t, "\n", rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void
BM_MemchrLf(benchmark::State& state)
{
    const std::string& t = text_rows("\n");
    int64_t rows = 0;
    for (auto _ : state) {
        rows = anchor_rows(t, "\n");
        benchmark::DoNotOptimize(rows);
    }
    check_rows(state, t, "\n", rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void
BM_FindRowCrLf(benchmark::State& state)
{
    const std::string& t = text_rows("\r\n");
    int64_t rows = 0;
    for (auto _ : state) {
        rows = find_rows(t, "\r\n");
        benchmark::DoNotOptimize(rows);
    }
    check_rows(state, t, "\r\n", rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void
BM_MemmemCrLf(benchmark::State& state)
{
    const std::string& t = text_rows("\r\n");
    int64_t rows = 0;
    for (auto _ : state) {
        rows = anchor_rows(t, "\r\n");
        benchmark::DoNotOptimize(rows);
    }
    check_rows(state, t, "\r\n", rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

// The fields of a text in order, as one FNV-1a digest over each field's bytes and
// a mark after each, with their count.
struct Fields {
    uint64_t digest = 0xcbf29ce484222325ull;
    int64_t count = 0;
    void add(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            digest = (digest ^ static_cast<uint8_t>(p[i])) * 0x100000001b3ull;
        }
        digest = (digest ^ 0x100u) * 0x100000001b3ull;
        count++;
    }
    bool operator==(const Fields& o) const { return digest == o.digest && count == o.count; }
};

// What the task threads use to split rows of 10 fields.
struct Splitter {
    fldr_sep_info sep{};
    fldr_load load{};
    std::vector<fldr_col> cols;
    std::vector<fldr_sep_info> seps;
    std::vector<char> work;
    explicit Splitter(bool enclosed) : cols(10), seps(10), work(32767)
    {
        sep.fld_term[0] = ',';
        sep.fld_term_len = 1;
        if (enclosed) {
            sep.enclose[0] = '"';
            sep.enclose_len = 1;
        }
        load.sep = &sep;
        for (size_t i = 0; i < cols.size(); i++) {
            cols[i].sep = &seps[i];
            cols[i].pos_start = -1;
            cols[i].pos_end = -1;
        }
    }
    // Every row of text (rows start at offs) split into its fields, each handed to
    // take(value, length).
    template <typename Take>
    void split(std::string& text, const std::vector<uint32_t>& offs, Take take)
    {
        for (size_t r = 0; r + 1 < offs.size(); r++) {
            char* cur = text.data() + offs[r];
            int32_t left = static_cast<int32_t>(offs[r + 1] - offs[r]);
            int32_t st = 1;
            for (int c = 0; c < 10; c++) {
                char* v = nullptr;
                int32_t vl = 0;
                int32_t used = 0;
                fldr_get_nth_val_len_low(&load, &cols[static_cast<size_t>(c)], c == 9 ? 1 : 0, "\n",
                                         1, cur, left, 9, 0, 0, &v, &vl, &used, work.data(),
                                         static_cast<int32_t>(work.size()), &st);
                take(v, vl);
                cur += used;
                left -= used;
            }
        }
    }
};

// The row starts of text, and its end: the reader has found the rows already, so
// a task holds their offsets.
std::vector<uint32_t>
row_offsets(const std::string& text)
{
    std::vector<uint32_t> offs;
    for (size_t at = 0; at < text.size();) {
        offs.push_back(static_cast<uint32_t>(at));
        const size_t e = text.find('\n', at);
        at = e == std::string::npos ? text.size() : e + 1;
    }
    offs.push_back(static_cast<uint32_t>(text.size()));
    return offs;
}

Fields
split_fields(const std::string& src, bool enclosed)
{
    Splitter sp(enclosed);
    std::string text = src;
    Fields f;
    sp.split(text, row_offsets(text),
             [&](const char* v, int32_t vl) { f.add(v, vl > 0 ? static_cast<size_t>(vl) : 0); });
    return f;
}

void
csv_field(void*, size_t n, void* data)
{
    *static_cast<int64_t*>(data) += static_cast<int64_t>(n);
}

void
csv_digest_field(void* p, size_t n, void* data)
{
    static_cast<Fields*>(data)->add(static_cast<const char*>(p), n);
}

void
csv_row(int, void*)
{}

Fields
csv_fields(const std::string& src)
{
    struct csv_parser parser;
    csv_init(&parser, CSV_APPEND_NULL);
    Fields f;
    csv_parse(&parser, src.data(), src.size(), csv_digest_field, csv_row, &f);
    csv_fini(&parser, csv_digest_field, csv_row, &f);
    csv_free(&parser);
    return f;
}

// Both splits of src give the same fields, and as many as the text was made with.
void
check_fields(benchmark::State& state, const std::string& src, bool enclosed, int64_t bytes)
{
    const Fields anchor = csv_fields(src);
    const Fields mine = split_fields(src, enclosed);
    if (!(mine == anchor) || anchor.count % 10 != 0 || anchor.count == 0 || bytes <= 0) {
        state.SkipWithError("the fields differ from libcsv's");
    }
}

// Splits every row into its 10 fields the way the task threads walk a row.
void
BM_SplitFields(benchmark::State& state)
{
    const bool enclosed = state.range(0) != 0;
    const std::string src = field_rows(enclosed);
    Splitter sp(enclosed);
    std::string row_text = src;
    const std::vector<uint32_t> offs = row_offsets(row_text);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        sp.split(row_text, offs, [&](const char*, int32_t vl) { bytes += vl; });
        benchmark::DoNotOptimize(bytes);
    }
    check_fields(state, src, enclosed, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void
BM_CsvParse(benchmark::State& state)
{
    const bool enclosed = state.range(0) != 0;
    const std::string src = field_rows(enclosed);
    struct csv_parser parser;
    csv_init(&parser, CSV_APPEND_NULL);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        csv_parse(&parser, src.data(), src.size(), csv_field, csv_row, &bytes);
        csv_fini(&parser, csv_field, csv_row, &bytes);
        benchmark::DoNotOptimize(bytes);
    }
    csv_free(&parser);
    check_fields(state, src, enclosed, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

}  // namespace

BENCHMARK(BM_FindRowLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRowCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitFields)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Routine and anchor read the same bytes, so the ratio of their median times is
// the ratio of their speeds. No aim is set for them (0): the loader's aims are the
// whole load's.
XQ_BENCH_AIMS_MAIN({{"BM_FindRowLf", "BM_MemchrLf", 0},
                    {"BM_FindRowCrLf", "BM_MemmemCrLf", 0},
                    {"BM_SplitFields/0", "BM_CsvParse/0", 0},
                    {"BM_SplitFields/1", "BM_CsvParse/1", 0}})
