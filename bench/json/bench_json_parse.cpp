// JSON text to binary JSON and to normalised text (the loader's per-cell road)
// beside RapidJSON Parse + Writer, simdjson's DOM parser (the ceiling) and
// nlohmann::json::parse (the floor), in MB/s over a generated corpus of 1 KiB,
// 64 KiB, 1 MiB and 16 MiB; and binary JSON printed as text beside RapidJSON's Writer
// over its DOM; the text road through the tree, which the streaming writer replaced,
// for comparison. The aims, printed last: both parses at least 0.5x RapidJSON at every
// size, and, from one parse outside the timed loop, the peak resident memory of a
// 16 MiB parse at most twice RapidJSON's (for RapidJSON its document, parse stack and
// the text written). The peak is the process's high-water mark, restarted after the
// C library's free memory went back to the system; blocks the arena heaps keep for
// their thread's next parse (at most 8 MB) are not in it.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>

#include "../support/bench_aims.h"
#include "json/json_int.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Records of mixed members (numbers, strings with escapes, nested arrays), as a
// loader's JSON column cells look, repeated up to the size.
std::string
corpus(size_t size)
{
    std::string s = "[";
    unsigned seed = 7;
    for (int i = 0; s.size() < size; i++) {
        seed = seed * 1103515245u + 12345u;
        char rec[256];
        snprintf(
            rec, sizeof rec,
            "%s{\"id\":%d,\"name\":\"user_%u\",\"score\":%u.%02u,\"tags\":[\"a\",\"b\\n\",\"c\"],"
            "\"active\":%s,\"parent\":null,\"nested\":{\"x\":%d,\"y\":-%u}}",
            i ? "," : "", i, seed % 10000, seed % 1000, seed % 100, (seed & 1) ? "true" : "false",
            i * 3, seed % 77);
        s += rec;
    }
    return s + "]";
}

// Both allocators are arena heaps, released to a mark after every text as the
// loader releases its row heap.
struct Xq {
    xqenv env;
    mem_heap* heap;
    mem_heap* out_heap;
    rt_memobj out_obj;
    rt_memobj* memobj;
    std::unique_ptr<jlpca> ctx;
    Xq(uint32_t kind)
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        heap = mem_heap_create_low(&env, nullptr, nullptr, 1 << 16, nullptr, __FILE__, __LINE__, 0);
        out_heap =
            mem_heap_create_low(&env, nullptr, nullptr, 1 << 16, nullptr, __FILE__, __LINE__, 0);
        rt_memobj_init(&out_obj, RT_MEMOBJ_HEAP, out_heap);
        memobj = &out_obj;
        ctx.reset(new jlpca);
        jlpca_init_simple(&env, ctx.get(), heap, memobj, kind, 1, 1);
    }
    ~Xq()
    {
        jlpca_deinit(ctx.get());
        mem_heap_free(&env, out_heap);
        mem_heap_free(&env, heap);
    }
};

/* A field of /proc/self/status in bytes. */
size_t
status_bytes(const char* field)
{
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    size_t kb = 0, n = strlen(field);
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, field, n) == 0) {
            kb = strtoull(line + n, nullptr, 10);
        }
    }
    if (f != nullptr) {
        fclose(f);
    }
    return kb * 1024;
}

/* The peak resident memory is measured from here: free heap memory goes back to the
 * system and the high-water mark restarts at the current size. */
size_t
peak_start()
{
    malloc_trim(0);
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f != nullptr) {
        fputs("5", f);
        fclose(f);
    }
    return status_bytes("VmRSS:");
}

size_t
peak_since(size_t base)
{
    size_t hwm = status_bytes("VmHWM:");
    return hwm > base ? hwm - base : 0;
}

/* Peak resident growth of one parse of each routine, by run name. */
std::map<std::string, size_t>&
grown()
{
    static std::map<std::string, size_t> g;
    return g;
}

/* Two JSON texts of the same value (RapidJSON's deep comparison of their trees). */
bool
same_json(const char* a, size_t a_len, const std::string& b)
{
    rapidjson::Document x, y;
    x.Parse(a, a_len);
    y.Parse(b.data(), b.size());
    return !x.HasParseError() && !y.HasParseError() && x == y;
}

void
set_bytes(benchmark::State& st, size_t n)
{
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)n);
}

void
BM_xq_str_to_jsonb(benchmark::State& st, uint32_t kind, uint32_t tree_road = 0)
{
    std::string text = corpus((size_t)st.range(0));
    Xq xq(kind);
    xq.ctx->tree_road = tree_road;
    for (auto _ : st) {
        mem_heap_top top = mem_heap_get_heap_top(xq.heap);
        mem_heap_top out_top = mem_heap_get_heap_top(xq.out_heap);
        char* out = nullptr;
        uint32_t len = 0;
        if (str_to_json_jsonb(xq.ctx.get(), text.data(), (uint32_t)text.size(), 0, 0, &out, &len) !=
            0) {
            st.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        mem_heap_free_heap_top(&xq.env, xq.out_heap, out_top);
        mem_heap_free_heap_top(&xq.env, xq.heap, top);
    }
    /* One more parse, in a fresh context, for the check and the memory. */
    size_t base = peak_start();
    Xq fresh(kind);
    fresh.ctx->tree_road = tree_road;
    char* out = nullptr;
    uint32_t len = 0;
    bool ok = str_to_json_jsonb(fresh.ctx.get(), text.data(), (uint32_t)text.size(), 0, 0, &out,
                                &len) == 0 &&
              len != 0;
    size_t peak = peak_since(base);
    if (ok && kind == JSON_OUT_JSONB) {
        char* back = nullptr;
        uint32_t back_len = 0;
        jsonb_to_string(&fresh.env, fresh.memobj, out, len, 0, 2, &back, &back_len);
        ok = back != nullptr && same_json(back, back_len, text);
    } else if (ok) {
        ok = same_json(out, len, text);
    }
    if (!ok) {
        st.SkipWithError("parse output wrong");
    }
    grown()[std::string(kind == JSON_OUT_JSONB ? "BM_xq_jsonb"
                        : tree_road            ? "BM_xq_text_tree"
                                               : "BM_xq_text") +
            "/" + std::to_string(st.range(0))] = peak;
    set_bytes(st, text.size());
}

void
BM_xq_jsonb(benchmark::State& st)
{
    BM_xq_str_to_jsonb(st, JSON_OUT_JSONB);
}

void
BM_xq_text(benchmark::State& st)
{
    BM_xq_str_to_jsonb(st, JSON_OUT_TEXT);
}

// The text road through the tree, as it was before the streaming writer: for
// comparison only, it has no aim.
void
BM_xq_text_tree(benchmark::State& st)
{
    BM_xq_str_to_jsonb(st, JSON_OUT_TEXT, 1);
}

void
BM_rapidjson_parse_write(benchmark::State& st)
{
    std::string text = corpus((size_t)st.range(0));
    for (auto _ : st) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        d.Accept(w);
        benchmark::DoNotOptimize(sb.GetString());
    }
    size_t base = peak_start();
    {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        d.Accept(w);
        size_t peak = peak_since(base);
        if (d.HasParseError() || !same_json(sb.GetString(), sb.GetSize(), text)) {
            st.SkipWithError("parse output wrong");
        }
        grown()["BM_rapidjson_parse_write/" + std::to_string(st.range(0))] = peak;
    }
    set_bytes(st, text.size());
}

void
BM_simdjson_dom(benchmark::State& st)
{
    std::string text = corpus((size_t)st.range(0));
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    for (auto _ : st) {
        auto doc = parser.parse(padded);
        benchmark::DoNotOptimize(doc.error());
    }
    set_bytes(st, text.size());
}

void
BM_nlohmann_parse(benchmark::State& st)
{
    std::string text = corpus((size_t)st.range(0));
    for (auto _ : st) {
        auto j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j.size());
    }
    set_bytes(st, text.size());
}

void
BM_xq_jsonb_to_string(benchmark::State& st)
{
    std::string text = corpus((size_t)st.range(0));
    Xq xq(JSON_OUT_JSONB);
    char* bin = nullptr;
    uint32_t blen = 0;
    if (str_to_json_jsonb(xq.ctx.get(), text.data(), (uint32_t)text.size(), 0, 0, &bin, &blen) !=
        0) {
        st.SkipWithError("parse failed");
        return;
    }
    mem_heap_top out_top = mem_heap_get_heap_top(xq.out_heap);
    for (auto _ : st) {
        char* out = nullptr;
        uint32_t len = 0;
        jsonb_to_string(&xq.env, xq.memobj, bin, blen, 0, 2, &out, &len);
        benchmark::DoNotOptimize(out);
        mem_heap_free_heap_top(&xq.env, xq.out_heap, out_top);
    }
    set_bytes(st, text.size());
}

void
BM_rapidjson_writer_dom(benchmark::State& st)
{
    std::string text = corpus((size_t)st.range(0));
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    for (auto _ : st) {
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        d.Accept(w);
        benchmark::DoNotOptimize(sb.GetString());
    }
    set_bytes(st, text.size());
}

#define SIZES Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24)

BENCHMARK(BM_xq_jsonb)->SIZES;
BENCHMARK(BM_xq_text)->SIZES;
BENCHMARK(BM_xq_text_tree)->SIZES;
BENCHMARK(BM_rapidjson_parse_write)->SIZES;
BENCHMARK(BM_simdjson_dom)->SIZES;
BENCHMARK(BM_nlohmann_parse)->SIZES;
BENCHMARK(BM_xq_jsonb_to_string)->SIZES;
BENCHMARK(BM_rapidjson_writer_dom)->SIZES;

}  // namespace

namespace {

std::vector<xq_bench::Aim>
Aims()
{
    std::vector<xq_bench::Aim> aims;
    for (const char* size : {"/1024", "/65536", "/1048576", "/16777216"}) {
        for (const char* xq : {"BM_xq_jsonb", "BM_xq_text"}) {
            aims.push_back(
                {std::string(xq) + size, std::string("BM_rapidjson_parse_write") + size, 0.5});
        }
    }
    return aims;
}

}  // namespace

int
main(int argc, char** argv)
{
    int rc = xq_bench::RunWithAims(argc, argv, Aims());
    const std::string anchor = "BM_rapidjson_parse_write/16777216";
    auto a = grown().find(anchor);
    if (a == grown().end() || a->second == 0) {
        return rc;
    }
    std::printf("\n%-44s %-44s %8s %6s\n", "peak resident memory of one parse", "anchor", "ratio",
                "aim");
    for (const char* xq :
         {"BM_xq_jsonb/16777216", "BM_xq_text/16777216", "BM_xq_text_tree/16777216"}) {
        auto g = grown().find(xq);
        if (g != grown().end()) {
            double ratio = (double)g->second / (double)a->second;
            const bool reference = strstr(xq, "_tree") != nullptr;
            std::printf("%-32s %9.1f MB %-32s %9.1f MB %6.2fx %s\n", xq, g->second / 1e6,
                        anchor.c_str(), a->second / 1e6, ratio,
                        reference      ? "(no aim: the road it replaced)"
                        : ratio <= 2.0 ? "<=2.00x met"
                                       : "<=2.00x NOT MET");
        }
    }
    return rc;
}
