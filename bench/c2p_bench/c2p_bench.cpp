// The constant rewrite of an INSERT with ten constants beside lexing the same text
// alone (the rewrite lexes it once and builds the text, descriptions and values);
// keyword quoting of a long select list beside a memcpy of the same bytes. Each
// reports bytes per second; the ratio is the rewrite's rate over the anchor's.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "vexa/vexa_c2p_int.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/clex.h"
#include "xq/err.h"
#include "xqvexa.h"

namespace {

const char kInsert[] =
    "INSERT INTO ORDERS (ID, CUSTOMER, AMOUNT, RATE, CODE, NOTE, QTY, REGION, FLAG, TOTAL) "
    "VALUES (1024, 'ACME Corporation', 1234.56, 1.5e3, 0x1F2E, 'first order of the year', 42, "
    "'north-east', 7, 98765.4321)";

vhcon_t*
session()
{
    static vhcon_t* con = [] {
        vhenv env = nullptr;
        vhcon hcon = nullptr;
        if (vexa_alloc_env(&env) != 0 || vexa_alloc_con(env, &hcon) != 0) {
            abort();
        }
        return static_cast<vhcon_t*>(hcon);
    }();
    return con;
}

void
BM_C2pInsert10(benchmark::State& state)
{
    vhcon_t* con = session();
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    vexa_c2p_info c;
    memset(&c, 0, sizeof(c));
    c.con = con;
    c.rebuild_mode = -1;
    for (auto _ : state) {
        int32_t rc = vexa_gen_c2p_sql(&c, kInsert, &zi);
        if (rc != 0 || c.n_params != 10) {
            state.SkipWithError("rewrite failed");
            break;
        }
        benchmark::DoNotOptimize(c.sql);
        vexa_free_c2p_ptrs(&c);
        memset(&c, 0, sizeof(c));
        c.con = con;
        c.rebuild_mode = -1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (sizeof(kInsert) - 1));
}
BENCHMARK(BM_C2pInsert10);

// Anchor: the same lex the rewrite runs, over the same stack block, with an error
// context made once (the rewrite does not make one per text either).
void
BM_LexInsert10(benchmark::State& state)
{
    xqenv env;
    xqenv_init(&env);
    for (auto _ : state) {
        alignas(16) char block[8192];
        xqerr_stk_clear(&env);
        mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(block), block);
        sqlword_lst* lst = nullptr;
        int32_t n = 0;
        if (clex_get_word_lst_without_escape_mark(&env, heap, kInsert, 0, 0, 0, &lst, &n) != 1) {
            state.SkipWithError("lex failed");
            break;
        }
        benchmark::DoNotOptimize(lst);
        clex_mem_heap_free(&env, heap);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (sizeof(kInsert) - 1));
}
BENCHMARK(BM_LexInsert10);

std::string
select_list()
{
    std::string s = "SELECT ";
    for (int i = 0; i < 200; i++) {
        s += i % 10 == 0 ? "level, 'a quoted level', " : "column_" + std::to_string(i) + ", ";
    }
    return s + "size FROM some_table WHERE x = 1";
}

void
BM_KeywordQuoting(benchmark::State& state)
{
    vhcon_t* con = session();
    vhstmt_t* stmt = vexa_alloc_stmt_low(con);
    hash_table* words = vexa_key_words_hash_create();
    vexa_mdl_set_key_words_low(words, "LEVEL,SIZE");
    const std::string sql = select_list();
    for (auto _ : state) {
        if (vexa_key_word_replace(words, sql.c_str(), stmt) != VEXA_W_SUCCESS) {
            state.SkipWithError("quoting failed");
            break;
        }
        benchmark::DoNotOptimize(stmt->sql);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sql.size()));
    vexa_mdl_free_key_words_hash_low(words);
}
BENCHMARK(BM_KeywordQuoting);

// Anchor: copying the same bytes.
void
BM_KeywordMemcpy(benchmark::State& state)
{
    const std::string sql = select_list();
    std::vector<char> out(sql.size() * 2 + 1);
    for (auto _ : state) {
        memcpy(out.data(), sql.data(), sql.size() + 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_KeywordMemcpy);

// Keeps each run's real time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration) {
                ns[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};

}  // namespace

int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    struct Pair {
        const char* routine;
        const char* anchor;
        const char* aim;
    };
    const Pair pairs[] = {{"BM_C2pInsert10", "BM_LexInsert10", "aim: at most 2x"},
                          {"BM_KeywordQuoting", "BM_KeywordMemcpy", "reported only"}};
    for (const Pair& p : pairs) {
        auto a = rep.ns.find(p.routine), b = rep.ns.find(p.anchor);
        if (a != rep.ns.end() && b != rep.ns.end() && b->second > 0) {
            printf("%s takes %.2fx the time of %s (%s)\n", p.routine, a->second / b->second,
                   p.anchor, p.aim);
        }
    }
    benchmark::Shutdown();
    return 0;
}
