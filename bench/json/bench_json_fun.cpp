// JSON_VALUE, JSON_QUERY and JSON_SET over 100,000 stored rows, in rows per second,
// beside SQLite's json_extract and json_set over the same documents kept as text in
// a table. Ours read binary JSON, which needs no parse; the set rebuilds the tree
// from the stored bytes and writes them again, as the server does. The ratio of each
// pair is printed at the end (ours / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Runs three JSON functions over the same 100,000 documents, held as binary JSON for one side and
// as a SQLite text table for the other. A single Rows object, built on first use, holds both
// copies and the heap, context and database that the benchmarks share. On the heap side a run
// compiles its path, marks the heap top, and then releases everything above the mark at intervals.
// RatioReporter collects the rates, and main prints the ratios once all runs are over.
constexpr int kRows = 100000;

// Row 1 gives id 1, name item_1, price 7919 % 1000 = 919, tags [1,1,"t"] and a.b x1. The largest
// product, 99,999 * 7919 = 791,892,081, still fits an int.
std::string
row_text(int i)
{
    char buf[256];
    snprintf(buf, sizeof buf,
             "{\"id\":%d,\"name\":\"item_%d\",\"price\":%d,\"tags\":[%d,%d,\"t\"],"
             "\"a\":{\"b\":\"x%d\",\"c\":null}}",
             i, i, (i * 7919) % 1000, i % 7, i % 11, i % 13);
    return buf;
}

struct Rows {
    xqenv env;
    mem_heap* heap;
    rt_memobj obj;
    std::unique_ptr<jlpca> ctx;
    std::vector<std::string> stored;
    std::vector<std::string> text;
    sqlite3* db = nullptr;

    Rows()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
        heap = mem_heap_create_low(&env, nullptr, nullptr, 1 << 16, nullptr, __FILE__, __LINE__, 0);
        rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
        ctx.reset(new jlpca);
        jlpca_init_simple(&env, ctx.get(), heap, &obj, JSON_OUT_JSONB, 0, 0);
        ctx->array_spare = 1;
        sqlite3_open(":memory:", &db);
        // One transaction spans all the inserts, so there is no commit per row.
        sqlite3_exec(db, "CREATE TABLE t(doc TEXT); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?1)", -1, &ins, nullptr);
        for (int i = 0; i < kRows; i++) {
            text.push_back(row_text(i));
            char* out = nullptr;
            uint32_t len = 0;
            str_to_json_jsonb(ctx.get(), text.back().data(), (uint32_t)text.back().size(), 0, 0,
                              &out, &len);
            // Copied out of the context's memory, so the stored bytes do not depend on the heap.
            stored.emplace_back(out, len);
            // SQLITE_STATIC makes SQLite use the string in place. The step below runs before the
            // next push_back, which may move the strings.
            sqlite3_bind_text(ins, 1, text.back().data(), (int)text.back().size(), SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // top_set is still false, so this first call releases nothing and only takes the mark.
        reset();
    }
    ~Rows()
    {
        // sqlite3_close refuses while a statement is unfinalized, so users of db must finalize
        // theirs first. The context goes before the heap it was set up with.
        sqlite3_close(db);
        jlpca_deinit(ctx.get());
        mem_heap_free(&env, heap);
    }
    // Releases what was allocated above the mark and takes the mark again. Anything that must
    // outlive a call has to be allocated before top is set.
    void reset()
    {
        if (top_set) {
            mem_heap_free_heap_top(&env, heap, top);
        }
        top = mem_heap_get_heap_top(heap);
        top_set = true;
    }
    bool compile(const char* text_path, uint32_t option, jpath_expr* path)
    {
        // The text is kept here so its bytes outlive the call. The pointer is taken after the
        // insertion, because growing the vector can move the strings.
        path_texts.emplace_back(text_path);
        jpath_init(path, option, 32767, 0, 2);
        jlpca_reinit(ctx.get(), path_texts.back().data(), (uint32_t)path_texts.back().size());
        return jpath_flex(ctx.get(), path) == 0;
    }
    mem_heap_top top{};
    bool top_set = false;
    std::vector<std::string> path_texts;
};

Rows&
rows()
{
    static Rows r;
    return r;
}

void
xq_fun(benchmark::State& st, const char* path_text, uint32_t query_form)
{
    Rows& r = rows();
    jpath_expr path;
    if (!r.compile(path_text, jpath_encode_flag(3, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0), &path)) {
        st.SkipWithError("path");
        return;
    }
    // Replaces the older mark, which lies below the path; with that one, the first reset would
    // release the path while the loop still uses it.
    r.top = mem_heap_get_heap_top(r.heap);  // the path stays
    r.ctx->text_kind = query_form;
    size_t bytes = 0;
    for (auto _ : st) {
        for (int i = 0; i < kRows; i++) {
            char* out = nullptr;
            uint32_t len = 0;
            const std::string& d = r.stored[i];
            jsonb_fun_varchar(r.ctx.get(), d.data(), (uint32_t)d.size(), &path, &out, &len);
            bytes += len;
            // True after every 1,024 rows, which bounds the heap's growth. In 100,000 rows it
            // fires 97 times, and the reset after the loop releases the last 672 rows' memory.
            if ((i & 1023) == 1023) {
                r.reset();
            }
        }
        r.reset();
    }
    // The context is shared with the other benchmarks, so the form is put back to 0.
    r.ctx->text_kind = 0;
    benchmark::DoNotOptimize(bytes);
    st.SetItemsProcessed((int64_t)st.iterations() * kRows);
}

void
xq_set(benchmark::State& st)
{
    Rows& r = rows();
    jpath_expr path;
    // One node serves as the new value for all rows, so it is created before the mark is taken.
    json_node* value = json_mem_create(r.ctx.get(), JSON_KIND_INT64);
    if (!r.compile("$.price", jpath_encode_flag(3, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0), &path) ||
        value == nullptr) {
        st.SkipWithError("path");
        return;
    }
    value->v.i64 = 77;
    r.top = mem_heap_get_heap_top(r.heap);  // the path and the value stay
    r.ctx->set_mode = 2;
    size_t bytes = 0;
    for (auto _ : st) {
        for (int i = 0; i < kRows; i++) {
            const std::string& d = r.stored[i];
            json_node* doc = nullptr;
            char* out = nullptr;
            uint32_t len = 0;
            // The tree is built anew for each row and the result is dropped, so the stored
            // documents stay the same between iterations. If building fails, len stays 0 and the
            // row adds no bytes.
            if (json_create_from_jsonb_data(r.ctx.get(), d.data(), (uint32_t)d.size(), &doc) == 0) {
                jsonb_set_with_path(&r.env, doc, value, &path, r.ctx.get(), &out, &len);
            }
            bytes += len;
            if ((i & 1023) == 1023) {
                r.reset();
            }
        }
        r.reset();
    }
    benchmark::DoNotOptimize(bytes);
    st.SetItemsProcessed((int64_t)st.iterations() * kRows);
}

// Prepares the statement outside the timed loop and steps through the whole table in each
// iteration. Reading the column's length makes use of the result without copying it.
void
sqlite_fun(benchmark::State& st, const char* sql)
{
    Rows& r = rows();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(r.db, sql, -1, &s, nullptr) != SQLITE_OK) {
        st.SkipWithError("prepare");
        return;
    }
    size_t bytes = 0;
    for (auto _ : st) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            bytes += (size_t)sqlite3_column_bytes(s, 0);
        }
        // Rewinds the statement so that the next iteration starts again at the first row.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(bytes);
    st.SetItemsProcessed((int64_t)st.iterations() * kRows);
}

void
BM_JsonValue_xq(benchmark::State& st)
{
    xq_fun(st, "$.name", 0);
}
void
BM_JsonValue_sqlite(benchmark::State& st)
{
    sqlite_fun(st, "SELECT json_extract(doc, '$.name') FROM t");
}
void
BM_JsonQuery_xq(benchmark::State& st)
{
    xq_fun(st, "$.tags", 1);
}
void
BM_JsonQuery_sqlite(benchmark::State& st)
{
    sqlite_fun(st, "SELECT json_extract(doc, '$.tags') FROM t");
}
void
BM_JsonSet_xq(benchmark::State& st)
{
    xq_set(st);
}
void
BM_JsonSet_sqlite(benchmark::State& st)
{
    sqlite_fun(st, "SELECT json_set(doc, '$.price', 77) FROM t");
}

BENCHMARK(BM_JsonValue_xq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonValue_sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonQuery_xq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonQuery_sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSet_xq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSet_sqlite)->Unit(benchmark::kMillisecond);

// Keeps the rows per second of each run for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The counter exists only for runs that called SetItemsProcessed, so a run skipped
            // earlier leaves no rate. A later run of the same name overwrites the earlier rate.
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) {
                rate_[run.benchmark_name()] = it->second.value;
            }
        }
    }
    void print_ratios()
    {
        for (const char* f : {"JsonValue", "JsonQuery", "JsonSet"}) {
            // A name without a rate yields 0 here, and the check below then leaves out that line,
            // as when a filter ran only one of the pair. Rates of 2,000,000 and 1,000,000 print
            // 2.00x.
            double ours = rate_[std::string("BM_") + f + "_xq"];
            double theirs = rate_[std::string("BM_") + f + "_sqlite"];
            if (ours > 0 && theirs > 0) {
                printf("ratio %-10s %.2fx SQLite (%.0f vs %.0f rows/s)\n", f, ours / theirs, ours,
                       theirs);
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
    benchmark::Initialize(&argc, argv);
    // The reporter is passed in explicitly, since the ratios need the rates it gathered during the
    // run.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
