// Escape translation of a statement with several escapes, beside lexing the same
// text alone (clex_get_word_lst), the floor every translation pays. Figure: bytes
// per second; the aim is translation at half the lexer's rate or better.
#include <benchmark/benchmark.h>

#include <string>

#include "xq/clex.h"
#include "xqodbc/xqodbc_escape.h"

namespace {

const std::string&
statement()
{
    static const std::string s =
        "SELECT o.id, {fn UCASE(o.name)}, {fn CONVERT(o.total, SQL_INTEGER)}, {fn now()} "
        "FROM {oj orders o LEFT OUTER JOIN lines l ON l.order_id = o.id} "
        "WHERE o.created >= {d '2024-01-01'} AND o.note LIKE 'x\\%' {escape '\\'} "
        "AND o.ts < {ts '2024-12-31 23:59:59'} -- {not an escape}\n"
        "AND o.status IN ('open', '{held}') ORDER BY 1";
    return s;
}

struct Up {
    Up() { xqodbc_init(); }
    ~Up() { xqodbc_deinit(); }
};

Up&
up()
{
    static Up u;
    return u;
}

void
BM_EscapeTranslate(benchmark::State& state)
{
    up();
    char own[16384];
    for (auto _ : state) {
        char* buf = own;
        size_t cap = sizeof(own);
        int32_t rc = xqodbc_escape_sql(statement().c_str(), &buf, &cap);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buf[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * statement().size()));
}
BENCHMARK(BM_EscapeTranslate);

void
BM_LexOnly(benchmark::State& state)
{
    up();
    for (auto _ : state) {
        mem_heap* heap = clex_mem_heap_create(xqodbc_env);
        sqlword_lst* lst = nullptr;
        int32_t rc = clex_get_word_lst(xqodbc_env, heap, statement().c_str(), &lst);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(lst);
        clex_mem_heap_free(xqodbc_env, heap);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * statement().size()));
}
BENCHMARK(BM_LexOnly);

}  // namespace
