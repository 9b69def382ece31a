// Compiled paths evaluated over stored binary JSON, in lookups per second: $.items[k]
// and $.a.b over a 10,000-element document and a 1 MB document, beside RapidJSON's
// Pointer on a parsed DOM and simdjson's at_pointer (both parse once, outside the
// loop, as a stored document is read once); and a filter over 10,000 objects beside
// the same test written as a loop over each DOM.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <simdjson.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "json/jpath_int.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Builds one synthetic document text and times the same lookups on it through three engines. Xq
// encodes the text once and compiles paths against its context; each eval() then walks the stored
// bytes and gives its node records back. The RapidJSON and simdjson benchmarks parse before their
// loops and time only the access. For indexed lookups all three draw the same key sequence from
// keys(), whose range comes from count_of(), so they visit the same elements.
const int kKeys = 64;  // distinct indexes looked up in turn

// {"items":[...], "a":{"b":...}}: small records up to the element count or size.
std::string
document(size_t elements, size_t size)
{
    std::string s = "{\"items\":[";
    // With (10000, 0) the count ends the loop; with (0, 1 << 20) it runs until the text has
    // reached that size, so the result ends slightly above it. If both are given, the break below
    // lets the count win.
    for (size_t i = 0; i < elements || s.size() < size; i++) {
        char rec[160];
        // 7919 % 20 is 19, so prices run 0, 19, 18, 17 and so on through all twenty values. A
        // price above 10 therefore holds for 9 records in 20, or 4500 of 10,000.
        snprintf(rec, sizeof rec,
                 "%s{\"id\":%zu,\"price\":%zu,\"name\":\"item_%zu\",\"tags\":[1,2]}", i ? "," : "",
                 i, (i * 7919) % 20, i);
        s += rec;
        if (elements != 0 && i + 1 >= elements) {
            break;
        }
    }
    // The object a follows the whole items array in the text, so a member lookup has the large
    // array ahead of its target.
    return s + "],\"a\":{\"x\":0,\"b\":{\"c\":\"found\"},\"z\":[1]}}";
}

// For a document sized by bytes the number of records is not known beforehand, so the same text is
// generated again and its items are counted. This works because document() is deterministic.
size_t
count_of(size_t elements, size_t size)
{
    if (elements != 0) {
        return elements;
    }
    rapidjson::Document d;
    d.Parse(document(0, size).c_str());
    return d["items"].Size();
}

// One encoded document with the environment, heap and context needed to evaluate paths on it. Each
// benchmark makes its own, so nothing is shared between runs.
struct Xq {
    xqenv env;
    mem_heap* heap;
    rt_memobj obj;
    std::unique_ptr<jlpca> ctx;
    std::string stored;
    Xq(const std::string& text, uint32_t mode)
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        heap = mem_heap_create_low(&env, nullptr, nullptr, 1 << 16, nullptr, __FILE__, __LINE__, 0);
        rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
        ctx.reset(new jlpca);
        jlpca_init_simple(&env, ctx.get(), heap, &obj, JSON_OUT_JSONB, mode, 0);
        char* out = nullptr;
        uint32_t len = 0;
        // If encoding fails, stored stays empty.
        if (str_to_json_jsonb(ctx.get(), text.data(), (uint32_t)text.size(), 0, 0, &out, &len) ==
            0) {
            stored.assign(out, len);
        }
    }
    ~Xq()
    {
        // The context was initialised on the heap, so it is closed before the heap is freed.
        jlpca_deinit(ctx.get());
        mem_heap_free(&env, heap);
    }
    // Prepares the path record, points the shared context at the new path text, then parses it.
    // The order matters: jpath_flex() is given no text of its own and works from the context.
    // Returns true when the path compiled.
    bool compile(const std::string& text, jpath_expr* path)
    {
        jpath_init_simple(path, 2);
        jlpca_reinit(ctx.get(), text.data(), (uint32_t)text.size());
        return jpath_flex(ctx.get(), path) == 0;
    }
    // One evaluation; the node records come from the heap, released to the mark.
    int32_t eval(jpath_expr* path, int32_t* count)
    {
        // Whatever compile() took from this heap lies below the mark, so it survives the rollback
        // and the path can be evaluated again.
        mem_heap_top mark = mem_heap_get_heap_top(heap);
        jsonb_node* top = nullptr;
        int32_t rc = jsonb_node_create_top(ctx.get(), stored.data(), (uint32_t)stored.size(), &top);
        if (rc == 0) {
            // The input is a list of one node, the document root, given as both first and last.
            // The filter works on the list in place, so its count afterwards is the number of
            // selected nodes.
            jsonb_node_lst list = {1, top, top};
            rc = jsonb_path_filter(ctx.get(), path, &list);
            *count = list.count;
        }
        // Runs on failure too, so repeated evaluations do not grow the heap. No node may be used
        // after this, which is why only the count is handed out.
        mem_heap_free_heap_top(&env, heap, mark);
        return rc;
    }
};

std::vector<size_t>
keys(size_t n)
{
    std::vector<size_t> k;
    for (int i = 0; i < kKeys; i++) {
        // Scatters the indexes instead of walking the array in order: for n = 10000 the first
        // three are 0, 5761 and 1522. n must not be zero.
        k.push_back((size_t)i * 2654435761u % n);
    }
    return k;
}

// range(0): element count (0: sized by range(1) bytes).
void
BM_xq_index(benchmark::State& st)
{
    size_t elements = (size_t)st.range(0);
    size_t size = (size_t)st.range(1);
    Xq xq(document(elements, size), 0);
    std::vector<size_t> k = keys(count_of(elements, size));
    // All paths are compiled ahead of the loop, so only evaluation is timed.
    std::vector<jpath_expr> paths(kKeys);
    for (int i = 0; i < kKeys; i++) {
        if (!xq.compile("$.items[" + std::to_string(k[i]) + "]", &paths[i])) {
            st.SkipWithError("compile failed");
            return;
        }
    }
    int i = 0;
    for (auto _ : st) {
        int32_t n = 0;
        if (xq.eval(&paths[i], &n) != 0) {
            st.SkipWithError("lookup failed");
            // The library requires the loop to be left once an error has been reported inside it.
            break;
        }
        benchmark::DoNotOptimize(n);
        // Steps through the keys and wraps from 63 to 0, so successive lookups hit different
        // elements.
        i = (i + 1) % kKeys;
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_rapidjson_index(benchmark::State& st)
{
    size_t elements = (size_t)st.range(0);
    size_t size = (size_t)st.range(1);
    rapidjson::Document d;
    // Parsing from a const string copies what it keeps, so the temporary text may go away after
    // this statement.
    d.Parse(document(elements, size).c_str());
    std::vector<size_t> k = keys(count_of(elements, size));
    std::vector<rapidjson::Pointer> ptrs;
    for (size_t v : k) {
        // Pointers are parsed here once, matching the compiled paths of the xq benchmark; index
        // 5761 becomes /items/5761.
        ptrs.emplace_back(("/items/" + std::to_string(v)).c_str());
    }
    int i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(ptrs[i].Get(d));
        i = (i + 1) % kKeys;
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_simdjson_index(benchmark::State& st)
{
    size_t elements = (size_t)st.range(0);
    size_t size = (size_t)st.range(1);
    // simdjson reads beyond the end of the text, so it needs the padded copy.
    simdjson::padded_string padded(document(elements, size));
    // The parser owns the parsed tree and doc only refers into it, so the parser must live as long
    // as the lookups.
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) {
        st.SkipWithError("parse failed");
        return;
    }
    std::vector<size_t> k = keys(count_of(elements, size));
    std::vector<std::string> ptrs;
    for (size_t v : k) {
        ptrs.push_back("/items/" + std::to_string(v));
    }
    int i = 0;
    for (auto _ : st) {
        simdjson::dom::element e;
        // The pointer string is interpreted on every call, so that work is inside the timing here,
        // unlike in the two benchmarks above.
        benchmark::DoNotOptimize(doc.at_pointer(ptrs[i]).get(e));
        i = (i + 1) % kKeys;
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

// One fixed path for every iteration, so the two document sizes show how far the cost depends on
// the data stored before the target.
void
BM_xq_member(benchmark::State& st)
{
    Xq xq(document((size_t)st.range(0), (size_t)st.range(1)), 0);
    jpath_expr path;
    if (!xq.compile("$.a.b", &path)) {
        st.SkipWithError("compile failed");
        return;
    }
    for (auto _ : st) {
        int32_t n = 0;
        if (xq.eval(&path, &n) != 0) {
            st.SkipWithError("lookup failed");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_rapidjson_member(benchmark::State& st)
{
    rapidjson::Document d;
    d.Parse(document((size_t)st.range(0), (size_t)st.range(1)).c_str());
    rapidjson::Pointer p("/a/b");
    for (auto _ : st) {
        benchmark::DoNotOptimize(p.Get(d));
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_simdjson_member(benchmark::State& st)
{
    simdjson::padded_string padded(document((size_t)st.range(0), (size_t)st.range(1)));
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) {
        st.SkipWithError("parse failed");
        return;
    }
    for (auto _ : st) {
        simdjson::dom::element e;
        benchmark::DoNotOptimize(doc.at_pointer("/a/b").get(e));
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

// The filter over 10,000 objects: one evaluation is one lookup. range(0): 0 for the
// path as the server writes it over the array ($.a?(...), tested as one item in
// Oracle mode), 1 for every object tested ($.a[*]?(...)).
void
BM_xq_filter(benchmark::State& st)
{
    std::string text = document(10000, 0);
    // The filtered array is named a here.
    text.replace(2, 5, "a");
    // Searching from the end finds the original a object, not the array just renamed to a. It
    // becomes q, so the document has no duplicate key.
    text.replace(text.rfind("\"a\":"), 4, "\"q\":");
    Xq xq(text, 0);
    jpath_expr path;
    const char* p = st.range(0) == 0 ? "$.a?(@.price > 10)" : "$.a[*]?(@.price > 10)";
    if (!xq.compile(p, &path)) {
        st.SkipWithError("compile failed");
        return;
    }
    // Declared outside the loop so that the count from the last evaluation can be reported as
    // "selected".
    int32_t n = 0;
    for (auto _ : st) {
        if (xq.eval(&path, &n) != 0) {
            st.SkipWithError("filter failed");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
    st.counters["selected"] = n;
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_rapidjson_filter(benchmark::State& st)
{
    rapidjson::Document d;
    d.Parse(document(10000, 0).c_str());
    const rapidjson::Value& items = d["items"];
    int32_t n = 0;
    for (auto _ : st) {
        n = 0;
        for (const auto& v : items.GetArray()) {
            auto it = v.FindMember("price");
            // The type test comes before GetDouble(), which may be called only on a number. A
            // price of exactly 10 is not counted.
            if (it != v.MemberEnd() && it->value.IsNumber() && it->value.GetDouble() > 10) {
                n++;
            }
        }
        benchmark::DoNotOptimize(n);
    }
    // With the generated prices this is 4500, a check that the engines testing each object agree.
    st.counters["selected"] = n;
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_simdjson_filter(benchmark::State& st)
{
    simdjson::padded_string padded(document(10000, 0));
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) {
        st.SkipWithError("parse failed");
        return;
    }
    simdjson::dom::array items;
    if (doc["items"].get(items) != simdjson::SUCCESS) {
        st.SkipWithError("no items");
        return;
    }
    int32_t n = 0;
    for (auto _ : st) {
        n = 0;
        for (simdjson::dom::element v : items) {
            int64_t price = 0;
            // A record without an integer price returns an error code and is passed over.
            if (v["price"].get(price) == simdjson::SUCCESS && price > 10) {
                n++;
            }
        }
        benchmark::DoNotOptimize(n);
    }
    st.counters["selected"] = n;
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
sizes(benchmark::internal::Benchmark* b)
{
    // Each pair becomes range(0) and range(1): 10,000 records with no size target, then records up
    // to 1,048,576 bytes.
    b->Args({10000, 0})->Args({0, 1 << 20});
}

}  // namespace

BENCHMARK(BM_xq_index)->Apply(sizes);
BENCHMARK(BM_rapidjson_index)->Apply(sizes);
BENCHMARK(BM_simdjson_index)->Apply(sizes);
BENCHMARK(BM_xq_member)->Apply(sizes);
BENCHMARK(BM_rapidjson_member)->Apply(sizes);
BENCHMARK(BM_simdjson_member)->Apply(sizes);
BENCHMARK(BM_xq_filter)->Arg(0)->Arg(1);
BENCHMARK(BM_rapidjson_filter);
BENCHMARK(BM_simdjson_filter);
