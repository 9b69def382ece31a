// Vector text speed, in elements per second: parsing 768-dimension float32 texts
// beside a fast_float from_chars loop over the same elements and simdjson reading
// the same text as a JSON array; printing beside an snprintf("%1.8E") loop and
// {fmt}.
#include <benchmark/benchmark.h>

#include <fast_float/fast_float.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/vec.h"

namespace {

// Times six loops over one shared set of 768 floats, three turning text into numbers and three
// turning numbers into text. Setup runs once, before the first loop that needs it, and builds both
// the values and their bracketed text. Each benchmark prepares its inputs ahead of its timed loop
// and reports iterations times 768 as items, so the rates compare directly.
constexpr int kDims = 768;

void*
plain_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    return malloc(size);
}

void
plain_free(xqenv*, void*, void* block)
{
    free(block);
}

// Must stay where it was built: mo.ctx points at the object's own mo, so a copy would still refer
// to the original.
struct Fixture {
    xqenv env{};
    rt_memobj mo{};
    std::vector<float> values;
    std::string text;

    Fixture()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        mo.alloc_fn = plain_alloc;
        mo.free_fn = plain_free;
        mo.ctx = &mo;
        std::mt19937 rng(768);
        std::normal_distribution<float> dist(0.0f, 0.05f);
        text = "[";
        char buf[32];
        for (int i = 0; i < kDims; i++) {
            values.push_back(dist(rng));
            // Nine significant digits are enough to bring a float32 back exactly. The longest
            // form, such as -1.23456789e-05 with its comma, takes 16 characters and fits buf.
            snprintf(buf, sizeof(buf), "%.9g,", static_cast<double>(values.back()));
            text += buf;
        }
        // The last element also left a comma; it becomes the closing bracket, so "[a,b," ends as
        // "[a,b]".
        text.back() = ']';
    }
};

Fixture&
fixture()
{
    static Fixture f;
    return f;
}

void
BM_VecParse(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        uint8_t* v = nullptr;
        if (vec_from_string(&f.env, &f.mo, f.text.data(), static_cast<uint32_t>(f.text.size()), 0,
                            VEC_FMT_FLOAT32, 0, &v) != 0) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(v);
        // Pairs with the malloc in plain_alloc; change the two together.
        free(v);
    }
    state.SetItemsProcessed(state.iterations() * kDims);
}

void
BM_FastFloatLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<float> out(kDims);
    for (auto _ : state) {
        // Starts past the opening bracket.
        const char* p = f.text.data() + 1;
        const char* end = f.text.data() + f.text.size();
        for (int i = 0; i < kDims; i++) {
            auto r = fast_float::from_chars(p, end, out[static_cast<size_t>(i)]);
            // Steps over the one separator after each number; after the last it steps over the
            // bracket and p equals end.
            p = r.ptr + 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDims);
}

void
BM_SimdjsonArray(benchmark::State& state)
{
    Fixture& f = fixture();
    // simdjson needs readable padding after the text, so the padded copy is made once, untimed.
    simdjson::padded_string json(f.text);
    simdjson::ondemand::parser parser;
    std::vector<float> out(kDims);
    for (auto _ : state) {
        // An on-demand document is read forward once, so each pass starts a new one, while the
        // parser is reused.
        auto doc = parser.iterate(json);
        size_t i = 0;
        for (auto x : doc.get_array()) {
            out[i++] = static_cast<float>(double(x.get_double()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDims);
}

void
BM_VecPrint(benchmark::State& state)
{
    Fixture& f = fixture();
    uint8_t* v = nullptr;
    vec_from_string(&f.env, &f.mo, f.text.data(), static_cast<uint32_t>(f.text.size()), 0,
                    VEC_FMT_FLOAT32, 0, &v);
    // Buffer and capacity outlive each pass, so what one call leaves is handed to the next; the
    // buffer is freed once, after the loop.
    char* text = nullptr;
    uint32_t cap = 0;
    for (auto _ : state) {
        int32_t len = 0;
        if (vec_to_string(&f.env, &f.mo, v, &text, &len, &cap, 0) != 0) {
            state.SkipWithError("print failed");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
    free(text);
    free(v);
    state.SetItemsProcessed(state.iterations() * kDims);
}

void
BM_SnprintfLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<char> out(static_cast<size_t>(kDims) * 20 + 2);
    for (auto _ : state) {
        char* p = out.data();
        *p++ = '[';
        for (float x : f.values) {
            // At most 16 characters plus the terminator, within the 20 reserved per element. The
            // return value leaves out the terminator, so the next element overwrites it.
            p += snprintf(p, 20, "%1.8E,", static_cast<double>(x));
        }
        p[-1] = ']';
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDims);
}

void
BM_FmtLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    fmt::memory_buffer out;
    for (auto _ : state) {
        // Drops the contents but keeps the capacity, so later passes need not grow the buffer
        // again.
        out.clear();
        out.push_back('[');
        for (float x : f.values) {
            fmt::format_to(std::back_inserter(out), "{:.8E},", x);
        }
        out[out.size() - 1] = ']';
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDims);
}

}  // namespace

BENCHMARK(BM_VecParse);
BENCHMARK(BM_FastFloatLoop);
BENCHMARK(BM_SimdjsonArray);
BENCHMARK(BM_VecPrint);
BENCHMARK(BM_SnprintfLoop);
BENCHMARK(BM_FmtLoop);
