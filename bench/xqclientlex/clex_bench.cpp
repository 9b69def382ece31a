// Lexing throughput over 1 MB of typical SQL, beside SQLite's statement scanner
// (sqlite3_complete) over the same text. Figure: MB/s (bytes_per_second); the
// aim, printed last: at least 0.2x sqlite3_complete.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "xq/clex.h"
#include "xq/err.h"

namespace {

// Statements of the kinds the lexer sees: queries with literals and comments,
// quoted names, DML, procedural blocks.
const char* const kStatements[] = {
    "SELECT o.id, o.\"Customer Name\", SUM(l.qty * l.price) AS total -- per order\n"
    "  FROM sales.orders o JOIN sales.lines l ON l.order_id = o.id\n"
    " WHERE o.created >= DATE '2024-01-01' AND o.status IN ('open', 'it''s held')\n"
    " GROUP BY o.id, o.\"Customer Name\" HAVING SUM(l.qty) > 10 ORDER BY 3 DESC;\n",
    "INSERT INTO t_log(id, msg, amount, ratio) VALUES (1024, 'started /* not a comment */',"
    " 12345.678, 1.5e-3);\n",
    "/* nightly clean-up: remove rows older than the retention window */\n"
    "DELETE FROM audit.events WHERE ts < SYSDATE - 90 AND kind <> 'KEEP';\n",
    "UPDATE [inventory].[items] SET stock = stock - 1, note = q'[it's sold]' "
    "WHERE sku = 'AB-77' AND stock > 0;\n",
    "CREATE OR REPLACE PROCEDURE p_bump(p_id IN INT, p_by IN INT DEFAULT 1) AS\n"
    "  v_cnt INT := 0;\n"
    "BEGIN\n"
    "  SELECT COUNT(*) INTO v_cnt FROM t WHERE id = p_id;\n"
    "  IF v_cnt = 0 THEN\n"
    "    RAISE_APPLICATION_ERROR(-20001, 'no row ' || p_id);\n"
    "  END IF;\n"
    "  UPDATE t SET n = n + p_by WHERE id = p_id; -- bump\n"
    "  IF SQL%ROWCOUNT <> 1 THEN ROLLBACK; END IF;\n"
    "END;\n/\n",
    "SELECT TOP 10 name, 0x1F AS mask FROM sys.objects WHERE name LIKE 'X%' "
    "ORDER BY name FETCH FIRST 5 ROWS ONLY;\n",
};

const std::string&
text()
{
    static const std::string t = [] {
        std::string s;
        while (s.size() < (1u << 20)) {
            for (const char* st : kStatements) {
                s += st;
            }
        }
        return s;
    }();
    return t;
}

// One lex of the text into a heap over first_block (its size in bytes).
void
lex_loop(benchmark::State& state, char* first_block, size_t size)
{
    const std::string& sql = text();
    xqenv env;
    xqenv_init(&env);
    int64_t words = 0;
    for (auto _ : state) {
        mem_heap* heap = clex_mem_heap_create_fast(&env, size, first_block);
        sqlword_lst* lst = nullptr;
        if (clex_get_word_lst(&env, heap, sql.c_str(), &lst) != 1) {
            state.SkipWithError("lex failed");
        } else {
            words = lst->count;
        }
        clex_mem_heap_free(&env, heap);
    }
    state.counters["words"] = static_cast<double>(words);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sql.size()));
}

// The statement layer's way: an 8 KB first block, the rest of the heap from the
// system (fresh pages every time, so the OS page faults are part of the figure).
void
BM_clex_get_word_lst(benchmark::State& state)
{
    static char block[8192];
    lex_loop(state, block, sizeof(block));
}
BENCHMARK(BM_clex_get_word_lst)->Unit(benchmark::kMillisecond);

// The lexer alone: the caller's first block holds every word (touched once before).
void
BM_clex_get_word_lst_warm_heap(benchmark::State& state)
{
    static std::vector<char> block(size_t{64} << 20, 1);
    lex_loop(state, block.data(), block.size());
}
BENCHMARK(BM_clex_get_word_lst_warm_heap)->Unit(benchmark::kMillisecond);

// Anchor: SQLite's tokenizer pass over the same text.
void
BM_sqlite3_complete(benchmark::State& state)
{
    const std::string& sql = text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sqlite3_complete(sql.c_str()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_sqlite3_complete)->Unit(benchmark::kMillisecond);

}  // namespace

XQ_BENCH_AIMS_MAIN({{"BM_clex_get_word_lst", "BM_sqlite3_complete", 0.2},
                    {"BM_clex_get_word_lst_warm_heap", "BM_sqlite3_complete", 0.2}})
