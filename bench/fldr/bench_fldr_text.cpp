// The loader's row-terminator and pattern searches over 64 MiB of row text, each
// beside the glibc routine it stands against (memchr for a one-byte terminator,
// memmem for CR LF and for a 4-byte pattern). Reported as bytes per second.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <string>

#include "fldr/fldr_int.h"

namespace {

// Scans a fixed 64 MiB text from hit to hit, three times through the loader's searches and three
// times through glibc. rows builds the text on first use, outside the timed loop, and gives the
// same bytes to both sides of a pair, so only the find call differs. walk repeats that call until
// it returns null and counts the whole text as processed in each iteration.
constexpr size_t kSize = 64u << 20;

// Rows of 60 to 200 printable bytes, ended by the terminator; the pattern "|#@|"
// appears once every few rows.
const std::string&
rows(const char* term)
{
    static std::string lf;
    static std::string crlf;
    // Only the second character picks the cache, so a one-byte terminator shares lf and a longer
    // one shares crlf.
    std::string& out = term[1] == '\0' ? lf : crlf;
    if (out.empty()) {
        std::mt19937 gen(7);
        // The last row starts below kSize and adds at most 200 + 4 + 2 = 206 bytes, so 256 spare
        // bytes avoid a reallocation.
        out.reserve(kSize + 256);
        while (out.size() < kSize) {
            size_t n = 60 + gen() % 141;
            for (size_t i = 0; i < n; i++) {
                out.push_back(static_cast<char>('a' + gen() % 26));
            }
            if (gen() % 4 == 0) {
                out += "|#@|";
            } else {
                // Differs from the pattern in its third byte only, so rows without a match still
                // hold a near miss.
                out += "|#x|";
            }
            out += term;
        }
        // The cut can fall inside the last row, so the text may end without a terminator; walk
        // then stops on null.
        out.resize(kSize);
    }
    return out;
}

template <typename Find>
void
walk(benchmark::State& state, const std::string& text, size_t step, Find find)
{
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        size_t hits = 0;
        while (p < end) {
            const char* hit = find(p, static_cast<size_t>(end - p));
            if (hit == nullptr) {
                break;
            }
            hits++;
            // step must be the length of the matched bytes: 2 for CR LF puts p on the next row's
            // first byte.
            p = hit + step;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

fldr_data_file
data_file(const char* term)
{
    fldr_data_file f{};
    f.row_term_len = static_cast<uint16_t>(strlen(term));
    memcpy(f.row_term, term, f.row_term_len);
    return f;
}

void
BM_FindRowLf(benchmark::State& state)
{
    static const fldr_data_file f = data_file("\n");
    // f is static, so the lambda can use it without a capture. The remaining length is at most
    // 67,108,864, which fits int32_t.
    walk(state, rows("\n"), 1,
         [](const char* p, size_t n) { return fldr_find_row(p, static_cast<int32_t>(n), &f); });
}

void
BM_MemchrLf(benchmark::State& state)
{
    walk(state, rows("\n"), 1,
         [](const char* p, size_t n) { return static_cast<const char*>(memchr(p, '\n', n)); });
}

void
BM_FindRowCrLf(benchmark::State& state)
{
    static const fldr_data_file f = data_file("\r\n");
    walk(state, rows("\r\n"), 2,
         [](const char* p, size_t n) { return fldr_find_row(p, static_cast<int32_t>(n), &f); });
}

void
BM_MemmemCrLf(benchmark::State& state)
{
    walk(state, rows("\r\n"), 2,
         [](const char* p, size_t n) { return static_cast<const char*>(memmem(p, n, "\r\n", 2)); });
}

void
BM_StrstrPattern4(benchmark::State& state)
{
    walk(state, rows("\n"), 4, [](const char* p, size_t n) {
        return fldr_strstr(p, static_cast<int32_t>(n), "|#@|", 4);
    });
}

void
BM_MemmemPattern4(benchmark::State& state)
{
    walk(state, rows("\n"), 4,
         [](const char* p, size_t n) { return static_cast<const char*>(memmem(p, n, "|#@|", 4)); });
}

BENCHMARK(BM_FindRowLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRowCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrstrPattern4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemPattern4)->Unit(benchmark::kMillisecond);

}  // namespace
