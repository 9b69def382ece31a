// Binary JSON edited without a tree, in values per second: an element appended to
// each of 100,000 small stored arrays and a member appended to each of 100,000 small
// stored objects, beside RapidJSON parsing the same documents as text, making the
// same edit on its DOM and writing the text again. The ratio of each pair is printed
// at the end (ours / RapidJSON).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Times four edits over one shared fixture, which keeps every document both in stored form and as
// text. The xq benchmarks edit the stored bytes and draw on an arena heap that they roll back at
// intervals; the RapidJSON ones start again from the text for each value. Each benchmark reports
// values per second under its own name. The reporter collects those rates while the runs are
// printed, and main asks it for the ratios once all runs are over.
constexpr int kValues = 100000;

// The context is initialised with the heap and obj, so both must outlive it. The four document
// vectors are parallel: index i is the same value in its stored and its text form.
struct Values {
    xqenv env;
    mem_heap* heap;
    rt_memobj obj;
    std::unique_ptr<jlpca> ctx;
    std::vector<std::string> arrays, objects;  // stored
    std::vector<std::string> array_text, object_text;  // as text
    std::string elem, member;  // stored
    // Heap position that reset() returns to; everything allocated before it was taken stays.
    mem_heap_top top{};

    // Copies the encoded bytes into a string of its own, so a stored document does not depend on
    // the output pointer.
    std::string store(const std::string& text)
    {
        char* out = nullptr;
        uint32_t len = 0;
        str_to_json_jsonb(ctx.get(), text.data(), (uint32_t)text.size(), 0, 0, &out, &len);
        return std::string(out, len);
    }
    Values()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        heap = mem_heap_create_low(&env, nullptr, nullptr, 1 << 16, nullptr, __FILE__, __LINE__, 0);
        rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
        ctx.reset(new jlpca);
        jlpca_init_simple(&env, ctx.get(), heap, &obj, JSON_OUT_JSONB, 0, 0);
        for (int i = 0; i < kValues; i++) {
            char a[128], o[160];
            // For i = 107 this gives [107,"v107",7.5,null,[2]], since 107 % 100 is 7 and 107 % 7
            // is 2. With i below 100,000 both texts fit their buffers with room to spare.
            snprintf(a, sizeof a, "[%d,\"v%d\",%d.5,null,[%d]]", i, i, i % 100, i % 7);
            snprintf(o, sizeof o, "{\"id\":%d,\"name\":\"n%d\",\"tags\":[1,2],\"ok\":true}", i, i);
            array_text.push_back(a);
            object_text.push_back(o);
            arrays.push_back(store(a));
            objects.push_back(store(o));
        }
        elem = store("{\"x\":1}");
        member = store("{\"added\":[1,\"a\"]}");
        // Taken last, so that rolling back never releases anything the set-up above took from the
        // heap.
        top = mem_heap_get_heap_top(heap);
    }
    ~Values()
    {
        // The context goes first because it was set up on this heap.
        jlpca_deinit(ctx.get());
        mem_heap_free(&env, heap);
    }
    // Drops all that was allocated since the mark and keeps the heap for reuse. Output pointers
    // from earlier edits must not be read afterwards.
    void reset()
    {
        mem_heap_free_heap_top(&env, heap, top);
        top = mem_heap_get_heap_top(heap);
    }
};

Values&
values()
{
    // Built by whichever benchmark calls first. The call comes before the timing loop, so the
    // set-up is not measured.
    static Values v;
    return v;
}

void
BM_ArrayAppend_xq(benchmark::State& st)
{
    Values& v = values();
    size_t bytes = 0;
    for (auto _ : st) {
        for (int i = 0; i < kValues; i++) {
            char* out = nullptr;
            uint32_t len = 0;
            jsonb_array_append_value(v.ctx.get(), v.arrays[i].data(), (uint32_t)v.arrays[i].size(),
                                     v.elem.data(), (uint32_t)v.elem.size(), &out, &len);
            bytes += len;
            // True at i = 1023, 2047 and so on: 97 rollbacks per pass, which bounds the heap to
            // about 1024 results. The last 672 values are released by the reset after the loop.
            if ((i & 1023) == 1023) {
                v.reset();
            }
        }
        v.reset();
    }
    benchmark::DoNotOptimize(bytes);
    // Counts documents, not passes, so items_per_second is the values-per-second figure that
    // RatioReporter picks up.
    st.SetItemsProcessed((int64_t)st.iterations() * kValues);
}

void
BM_ObjectConcat_xq(benchmark::State& st)
{
    Values& v = values();
    size_t bytes = 0;
    for (auto _ : st) {
        for (int i = 0; i < kValues; i++) {
            char* out = nullptr;
            uint32_t len = 0;
            // The second operand is a whole stored object with the single member "added", so the
            // append is done as a concatenation of two objects.
            jsonb_object_concat(v.ctx.get(), v.objects[i].data(), (uint32_t)v.objects[i].size(),
                                v.member.data(), (uint32_t)v.member.size(), &out, &len);
            bytes += len;
            if ((i & 1023) == 1023) {
                v.reset();
            }
        }
        v.reset();
    }
    benchmark::DoNotOptimize(bytes);
    st.SetItemsProcessed((int64_t)st.iterations() * kValues);
}

void
BM_ArrayAppend_rapidjson(benchmark::State& st)
{
    Values& v = values();
    size_t bytes = 0;
    for (auto _ : st) {
        for (int i = 0; i < kValues; i++) {
            // A new document for each value, so allocator set-up and release are part of the
            // measured time.
            rapidjson::Document d;
            d.Parse(v.array_text[i].data(), v.array_text[i].size());
            rapidjson::Value e(rapidjson::kObjectType);
            e.AddMember("x", 1, d.GetAllocator());
            // Moves e into the array, which is why its member was allocated from the document's
            // own allocator.
            d.PushBack(e, d.GetAllocator());
            rapidjson::StringBuffer sb;
            rapidjson::Writer<rapidjson::StringBuffer> w(sb);
            d.Accept(w);
            bytes += sb.GetSize();
        }
    }
    benchmark::DoNotOptimize(bytes);
    st.SetItemsProcessed((int64_t)st.iterations() * kValues);
}

void
BM_ObjectConcat_rapidjson(benchmark::State& st)
{
    Values& v = values();
    size_t bytes = 0;
    for (auto _ : st) {
        for (int i = 0; i < kValues; i++) {
            rapidjson::Document d;
            d.Parse(v.object_text[i].data(), v.object_text[i].size());
            rapidjson::Value a(rapidjson::kArrayType);
            a.PushBack(1, d.GetAllocator());
            // The literal is referenced, not copied, which is valid because it outlives the
            // document.
            a.PushBack("a", d.GetAllocator());
            d.AddMember("added", a, d.GetAllocator());
            rapidjson::StringBuffer sb;
            rapidjson::Writer<rapidjson::StringBuffer> w(sb);
            d.Accept(w);
            bytes += sb.GetSize();
        }
    }
    benchmark::DoNotOptimize(bytes);
    st.SetItemsProcessed((int64_t)st.iterations() * kValues);
}

// print_ratios() rebuilds these function names from strings, so renaming one, or adding an
// argument that changes the reported name, loses its ratio line.
BENCHMARK(BM_ArrayAppend_xq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAppend_rapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectConcat_xq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectConcat_rapidjson)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // May be called several times in a run, so the map gathers rates across calls; a repeated name
    // keeps the last rate.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) {
                rate_[run.benchmark_name()] = it->second.value;
            }
        }
    }
    void print_ratios()
    {
        for (const char* f : {"ArrayAppend", "ObjectConcat"}) {
            // A name that never ran, for example one filtered out on the command line, yields 0
            // here, and the check below then leaves that pair out.
            double ours = rate_[std::string("BM_") + f + "_xq"];
            double theirs = rate_[std::string("BM_") + f + "_rapidjson"];
            if (ours > 0 && theirs > 0) {
                printf("ratio %-12s %.2fx RapidJSON (%.0f vs %.0f values/s)\n", f, ours / theirs,
                       ours, theirs);
            }
        }
    }

private:
    std::map<std::string, double> rate_;
};

}  // namespace

int
main(int argc, char** argv)
{
    // Takes the library's own flags out of argv before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
