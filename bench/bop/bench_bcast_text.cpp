// The loader's import casts over full 65,534-row text columns, in rows per second,
// each beside the routine a program would otherwise call per value:
//   BIGINT beside std::from_chars; DOUBLE beside fast_float and strtod; DEC beside
//   strtod; TIMESTAMP by 'YYYY-MM-DD HH24:MI:SS' beside date::parse; CHAR beside
//   memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <date/date.h>
#include <fast_float/fast_float.h>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Generates a column of texts of one kind and times two ways of parsing or copying it: a column
// cast called once per iteration, or a library routine called once per row. Columns holds the
// source and target for the casts, and make_texts gives both sides the same input from a fixed
// seed. cast_column and parse_texts carry the common timing loops. The date and CHAR casts write
// out their own loops, since one needs a parsed format and the other a rewound target. Input is
// built before the timed loops start.
constexpr uint16_t kRows = 65534;

// The source cells point into texts, so that vector must not be resized or its strings changed
// while the columns are in use. Both columns live in m and go away with it.
struct Columns {
    xqenv env{};
    rt_memobj* m = nullptr;
    std::vector<std::string> texts;
    bdta3_col* src = nullptr;
    bdta3_col* dst = nullptr;

    // texts is filled by the move before the body runs, so the pointers taken below refer to the
    // member and not to the parameter.
    Columns(uint16_t dst_type, std::vector<std::string> t) : texts(std::move(t))
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 22, __FILE__, __LINE__);
        uint16_t st = 2;
        src = &bdta3_create_with_col_data_ex(&env, m, 1, &st, kRows, __FILE__, __LINE__)->cols[0];
        dst = &bdta3_create_with_col_data_ex(&env, m, 1, &dst_type, kRows, __FILE__, __LINE__)
                   ->cols[0];
        // This promise has to agree with the row states, which the loop sets to 1 for each row.
        src->all_not_null = 1;
        for (uint32_t i = 0; i < kRows; i++) {
            src->data->states[i] = 1;
            bdta3_colstr* c = (bdta3_colstr*)src->data->values + i;
            c->len = (int32_t)texts[i].size();
            c->n_blanks = 0;
            // A short string may keep its characters inside the string object itself, so even
            // moving a single string could leave this pointer dangling.
            c->data = texts[i].data();
        }
    }
    ~Columns() { rt_memobj_destroy(&env, m); }
};

// kind selects the text: 0 64-bit integers, 1 doubles, 2 numbers with two fraction digits, 3
// timestamps, anything else a run of one letter. A cast and its counterpart must pass the same
// kind to be comparable.
std::vector<std::string>
make_texts(int kind)
{
    std::mt19937_64 rng(57);
    std::vector<std::string> out(kRows);
    char buf[64];
    for (auto& s : out) {
        switch (kind) {
        case 0:
            s = std::to_string((int64_t)rng());
            break;
        case 1:
            // Values run from 0 to 199999.9999. Seventeen significant digits identify a double
            // exactly, so many of these texts are long.
            snprintf(buf, sizeof buf, "%.17g", (double)(int64_t)(rng() % 2000000000) / 1e4);
            s = buf;
            break;
        case 2:
            // At most eight digits before the point and exactly two after it: 5 and 7 give 5.07.
            snprintf(buf, sizeof buf, "%lld.%02d", (long long)(rng() % 100000000),
                     (int)(rng() % 100));
            s = buf;
            break;
        case 3:
            // Fixed width of 19 characters. Days stop at 28, so the date is valid in any month.
            snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1970 + (int)(rng() % 60),
                     1 + (int)(rng() % 12), 1 + (int)(rng() % 28), (int)(rng() % 24),
                     (int)(rng() % 60), (int)(rng() % 60));
            s = buf;
            break;
        default:
            // Length 1 to 30, so no text is empty and each fits the 32 passed to the CHAR cast.
            s = std::string(1 + rng() % 30, (char)('a' + rng() % 26));
            break;
        }
    }
    return out;
}

void
rows_per_second(benchmark::State& state)
{
    // Each iteration handles the full column, so the rate is iterations times 65,534 over the
    // measured time.
    state.SetItemsProcessed((int64_t)state.iterations() * kRows);
}

/* cast(columns, error array) over the whole column of one kind per iteration. */
template <typename Cast>
void
cast_column(benchmark::State& state, uint16_t dst_type, int kind, Cast cast)
{
    Columns c(dst_type, make_texts(kind));
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        // The lambda adapts each cast's own argument list to this loop. Its result goes to
        // DoNotOptimize so that the value counts as used.
        benchmark::DoNotOptimize(cast(c, errs.data()));
    }
    rows_per_second(state);
}

/* parse(text, value) over the texts of one kind, one value each. */
template <typename T, typename Parse>
void
parse_texts(benchmark::State& state, int kind, Parse parse)
{
    auto t = make_texts(kind);
    std::vector<T> out(kRows);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            // parse receives the output element by reference and stores the value there itself.
            parse(t[i], out[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows_per_second(state);
}

void
BM_bcast_varchar_to_int64(benchmark::State& state)
{
    cast_column(state, 8, 0, [](Columns& c, int32_t* errs) {
        return bcast_varchar_to_int64(&c.env, c.m, c.src, c.dst, kRows, errs, nullptr);
    });
}
BENCHMARK(BM_bcast_varchar_to_int64);

void
BM_from_chars_int64(benchmark::State& state)
{
    parse_texts<int64_t>(state, 0, [](const std::string& s, int64_t& v) {
        // Digits come from std::to_string of an int64_t, so the whole text parses and the value is
        // in range.
        std::from_chars(s.data(), s.data() + s.size(), v);
    });
}
BENCHMARK(BM_from_chars_int64);

void
BM_bcast_varchar_to_double(benchmark::State& state)
{
    cast_column(state, 11, 1, [](Columns& c, int32_t* errs) {
        return bcast_varchar_to_double(&c.env, c.m, c.src, c.dst, kRows, errs, nullptr);
    });
}
BENCHMARK(BM_bcast_varchar_to_double);

void
BM_fast_float_double(benchmark::State& state)
{
    parse_texts<double>(state, 1, [](const std::string& s, double& v) {
        fast_float::from_chars(s.data(), s.data() + s.size(), v);
    });
}
BENCHMARK(BM_fast_float_double);

/* strtod over the texts of one kind. */
void
strtod_texts(benchmark::State& state, int kind)
{
    // strtod takes no length and stops at the terminator, which is why it gets c_str().
    parse_texts<double>(state, kind,
                        [](const std::string& s, double& v) { v = strtod(s.c_str(), nullptr); });
}

void
BM_strtod_double(benchmark::State& state)
{
    strtod_texts(state, 1);
}
BENCHMARK(BM_strtod_double);

void
BM_bcast_varchar_to_dec(benchmark::State& state)
{
    cast_column(state, 9, 2, [](Columns& c, int32_t* errs) {
        // 12 << 8 | 2 is 3074: precision 12 in the upper byte, scale 2 in the lower. The texts
        // have at most ten digits, so they fit.
        return bcast_varchar_to_dec(&c.env, c.m, c.src, 12 << 8 | 2, c.dst, kRows, errs, nullptr);
    });
}
BENCHMARK(BM_bcast_varchar_to_dec);

void
BM_strtod_dec_texts(benchmark::State& state)
{
    strtod_texts(state, 2);
}
BENCHMARK(BM_strtod_dec_texts);

void
BM_bcast_char_to_date_fast(benchmark::State& state)
{
    Columns c(16, make_texts(3));
    mem_heap* h =
        mem_heap_create_low(nullptr, nullptr, nullptr, 8096, nullptr, __FILE__, __LINE__, 0);
    dfm* fmt = nullptr;
    // The format is parsed once, before the loop, so the timing covers applying it to the rows and
    // not reading it.
    if (parse_date_fmt(&c.env, "YYYY-MM-DD HH24:MI:SS", h, 16, 0, DFM_MODEL_SQL, &fmt) != 0) {
        state.SkipWithError("model");
        mem_heap_free(nullptr, h);
        return;
    }
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bcast_char_to_date_fast(&c.env, c.m, c.src, c.dst, 16, 0, fmt,
                                                         kRows, errs.data(), nullptr));
    }
    rows_per_second(state);
    // fmt was parsed with this heap and is used by each cast, so the heap is released after the
    // loop; the error path above releases it separately.
    mem_heap_free(nullptr, h);
}
BENCHMARK(BM_bcast_char_to_date_fast);

void
BM_date_parse_timestamp(benchmark::State& state)
{
    auto t = make_texts(3);
    std::vector<date::sys_seconds> out(kRows);
    std::istringstream in;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) {
            // Reading up to the end of a text can set the stream's end flag, and str() does not
            // reset it. Without clear() the next extraction would fail at once.
            in.clear();
            in.str(t[i]);
            in >> date::parse("%Y-%m-%d %H:%M:%S", out[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows_per_second(state);
}
BENCHMARK(BM_date_parse_timestamp);

void
BM_bcast_varchar_to_char(benchmark::State& state)
{
    Columns c(0, make_texts(4));
    std::vector<int32_t> errs(kRows);
    for (auto _ : state) {
        /* Each call refills the target's string space from the start. */
        c.dst->data->space_used = c.dst->data->space_start;
        benchmark::DoNotOptimize(
            bcast_varchar_to_char(&c.env, c.m, c.src, 32, c.dst, kRows, errs.data(), nullptr));
    }
    rows_per_second(state);
}
BENCHMARK(BM_bcast_varchar_to_char);

void
BM_memcpy_char(benchmark::State& state)
{
    auto t = make_texts(4);
    // 48 bytes per row exceed the longest text of 30, so the packed copies stay within the buffer.
    std::vector<char> space((size_t)kRows * 48);
    for (auto _ : state) {
        size_t at = 0;
        for (uint32_t i = 0; i < kRows; i++) {
            memcpy(space.data() + at, t[i].data(), t[i].size());
            // Texts are laid end to end, so the offset grows by each text's own length and starts
            // at 0 again on the next iteration.
            at += t[i].size();
        }
        benchmark::DoNotOptimize(space.data());
    }
    rows_per_second(state);
}
BENCHMARK(BM_memcpy_char);

}  // namespace
