#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_ctl.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"

namespace {

using fldr_test::ReadyInst;

// A VARCHAR, B INT, C CHAR, D DATE, P VARCHAR partition key.
struct Table : ReadyInst {
    Table() : ReadyInst({{"A", 2}, {"B", 7}, {"C", 0}, {"D", 14}, {"P", 2}})
    {
        get()->table.cols[4].part_key = 1;
    }
};

struct Heap {
    Heap()
    {
        h = mem_heap_create_low(fldr_get_env(), nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__,
                                0);
    }
    ~Heap() { mem_heap_free(fldr_get_env(), h); }
    mem_heap* h;
};

TEST(FldrColFun, TextsAreParsedAndBoundToTheTable)
{
    struct Case {
        const char* text;
        const char* col;  // the load column's own name
        int32_t direct;
        uint32_t dpc;
        int32_t rc;
        uint16_t kind;
    };
    const Case cases[] = {
        {"TRIM", "A", 1, 0, 0, FLDR_FUN_TRIM},
        {"ltrim()", "A", 1, 0, 0, FLDR_FUN_LTRIM},
        {"REPLACE(:a, 'x', 'y')", "A", 1, 0, 0, FLDR_FUN_REPLACE},
        {"REPLACE(:zz, 'x', 'y')", "A", 1, 0, -65029, FLDR_FUN_REPLACE},
        {"SUBSTR(:a, -2, 3)", "B", 0, 0, 0, FLDR_FUN_SUBSTR},
        {"SUBSTRB(:a, 1, -1)", "B", 0, 0, -65032, FLDR_FUN_SUBSTRB},
        {"SUBSTR(:b, 1, 2)", "A", 0, 0, -65029, FLDR_FUN_SUBSTR},
        // Start and length are 32-bit: a wider number is refused, not cut.
        {"SUBSTR(:a, -2147483648, 2147483647)", "B", 0, 0, 0, FLDR_FUN_SUBSTR},
        {"SUBSTR(:a, 1, 4294967297)", "B", 0, 0, -65022, FLDR_FUN_NONE},
        {"SUBSTR(:a, 2147483648, 1)", "B", 0, 0, -65022, FLDR_FUN_NONE},
        {"SUBSTRB(:a, -2147483649, 1)", "B", 0, 0, -65022, FLDR_FUN_NONE},
        {"SUBSTR(:a, 1, 9223372036854775807)", "B", 0, 0, -65022, FLDR_FUN_NONE},
        {"SYSDATE", "C", 0, 0, -65029, FLDR_FUN_SYSDATE},
        {"SYSDATE", "A", 0, 0, 0, FLDR_FUN_SYSDATE},
        {"SYSDATE FORMAT 'YYYY-MM-DD'", "D", 0, 0, 0, FLDR_FUN_SYSDATE},
        {"SYSDATE", "NOPE", 0, 0, -65029, FLDR_FUN_SYSDATE},
        {"seq.nextval", "A", 1, 0, 0, FLDR_FUN_SEQ},
        {"s.seq.NEXTVAL", "A", 1, 0, 0, FLDR_FUN_SEQ},
        {"seq.currval", "A", 1, 0, -65022, FLDR_FUN_NONE},
        {"seq.nextval", "A", 1, 1, -65064, FLDR_FUN_SEQ},
        {"f(:a, 'x', g(:b))", "A", 0, 0, 0, FLDR_FUN_CALL},
        {"f(:zz)", "A", 0, 0, -65032, FLDR_FUN_CALL},
        {"f(:a, g(:zz))", "A", 0, 0, -65032, FLDR_FUN_CALL},
        {"f(:a)", "A", 1, 0, -65047, FLDR_FUN_CALL},
        {"DEFAULT", "P", 1, 0, -65047, FLDR_FUN_DEFAULT},
        {"DEFAULT", "P", 0, 0, 0, FLDR_FUN_DEFAULT},
        {"SYSDATE", "P", 1, 0, -65047, FLDR_FUN_SYSDATE},
        {"REPLACE(:a, 'x', 'y')", "P", 1, 0, 0, FLDR_FUN_REPLACE},
        {"REPLACE(", "A", 1, 0, -65022, FLDR_FUN_NONE},
    };
    Table t;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.col);
        Heap heap;
        fldr_col col;
        ASSERT_EQ(fldr_init_col(fldr_get_env(), heap.h, &col), 0);
        strcpy(col.name, c.col);
        col.exp_text = const_cast<char*>(c.text);
        for (uint16_t i = 0; i < t->table.n_cols; i++) {
            if (strcmp(t->table.cols[i].name, c.col) == 0) {
                col.tab_col = &t->table.cols[i];
            }
        }
        t->opts.direct = c.direct;
        t->dpc_mode = c.dpc;
        EXPECT_EQ(fldr_map_fun_str(fldr_get_env(), t.get(), &t->table, &col, heap.h), c.rc);
        if (c.kind != FLDR_FUN_NONE) {
            EXPECT_EQ(col.fun_kind, c.kind);
        }
        if (c.rc == 0 && (c.kind == FLDR_FUN_REPLACE || c.kind == FLDR_FUN_SUBSTR)) {
            EXPECT_EQ(col.fun.src_col, 0);
        }
        if (c.rc == 0 && c.kind == FLDR_FUN_CALL) {
            auto* list = static_cast<fldr_fun_arg_list*>(col.fun.args);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->head->col_index, 0);
            EXPECT_EQ(list->tail->args->head->col_index, 1);
        }
    }
    t->dpc_mode = 0;
    fldr_col none;
    memset(&none, 0, sizeof(none));
    EXPECT_EQ(fldr_map_fun_str(fldr_get_env(), t.get(), &t->table, &none, nullptr), 0);
}

TEST(FldrColFun, QuotesAreTripledBeforeParsing)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case c :
         {Case{"a\"b", "a\"\"\"b"}, Case{"\"\"", "\"\"\"\"\"\""}, Case{"ab", "ab"}, Case{"", ""}}) {
        char out[32];
        EXPECT_EQ(fldr_reparse_col_fun_str(c.in, out, '"'), strlen(c.out)) << c.in;
        EXPECT_STREQ(out, c.out);
    }
}

// One VARCHAR column in and one out, rows of the given texts (null: NULL).
struct ReplaceRun {
    // blanks: the trailing-blank count of every row, kept beside its bytes as
    // the fill keeps a field's.
    ReplaceRun(const char* search, const char* repl, const std::vector<const char*>& rows,
               int32_t blanks = 0)
    {
        env = fldr_get_env();
        mem = rt_memobj_mem2_pool_create_low(env, "test", nullptr, 1 << 20, 1 << 20, 0, 0, 0,
                                             nullptr, __FILE__, __LINE__);
        const uint16_t types[] = {2, 2};
        b = fldr_bdta_create(env, mem, static_cast<uint32_t>(rows.size()), 2, types);
        memset(&col, 0, sizeof(col));
        strcpy(col.fun.search, search);
        strcpy(col.fun.replace, repl);
        for (uint32_t r = 0; r < rows.size(); r++) {
            if (rows[r] == nullptr) {
                b->cols[0].data->states[r] = 0;
                b->cols[0].all_not_null = 0;
            } else {
                bdta3_col_assign_str(env, mem, &b->cols[0], r, rows[r],
                                     static_cast<int32_t>(strlen(rows[r])), blanks);
                b->cols[0].data->states[r] = 1;
            }
        }
        rc = fldr_replace_fun(env, mem, &col, &b->cols[0], &b->cols[1],
                              static_cast<uint32_t>(rows.size()));
    }
    ~ReplaceRun()
    {
        bdta3_free2(env, mem, b);
        rt_memobj_destroy(env, mem);
    }
    // The target row's text with its trailing blanks, or "NULL".
    std::string out(uint32_t row) const
    {
        const auto* cell =
            static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(&b->cols[1], row));
        return cell == nullptr ? "NULL"
                               : std::string(cell->data, static_cast<size_t>(cell->len)) +
                                     std::string(static_cast<size_t>(cell->n_blanks), ' ');
    }
    xqenv* env;
    rt_memobj* mem;
    bdta3* b;
    fldr_col col;
    int32_t rc;
};

TEST(FldrReplace, LeftmostOfOverlappingMatches)
{
    struct Case {
        const char* search;
        const char* repl;
        std::vector<const char*> rows;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"aa", "b", {"aaaa", "aaa", "a", nullptr, "xaay"}, {"bb", "ba", "a", "NULL", "xby"}},
        {"ab", "xyz", {"ab", "abab", "zzz"}, {"xyz", "xyzxyz", "zzz"}},
        {"", "q", {"keep", nullptr}, {"keep", "NULL"}},
        {"abc", "", {"abcabc", "xabcx"}, {"", "xx"}},
        {"a", "bbbb", {"aaa"}, {"bbbbbbbbbbbb"}},
        // A replaced value loses its trailing blanks; an unchanged one keeps them.
        {"x", "", {"a x  ", "b  ", "x "}, {"a ", "b  ", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " -> " + c.repl);
        ReplaceRun run(c.search, c.repl, c.rows);
        ASSERT_NE(run.b, nullptr);
        EXPECT_GE(run.rc, 0);
        for (uint32_t r = 0; r < c.out.size(); r++) {
            EXPECT_EQ(run.out(r), c.out[r]) << "row " << r;
        }
    }
}

// A replaced value is stored without its trailing blanks; a value without a
// match, or shorter than the search text, is stored as it came, blanks and all.
TEST(FldrReplace, AReplacedValueLosesItsTrailingBlanks)
{
    struct Case {
        const char* search;
        const char* repl;
        const char* row;
        std::string out;
    };
    const Case cases[] = {
        {"a", "x", "ab", "xb"},   {"ab", "", "ab", ""},       {"b", "yy", "abab", "ayyayy"},
        {"q", "x", "ab", "ab  "}, {"abc", "x", "ab", "ab  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + ": " + c.search + " -> " + c.repl);
        ReplaceRun run(c.search, c.repl, {c.row}, 2);
        ASSERT_NE(run.b, nullptr);
        EXPECT_GE(run.rc, 0);
        EXPECT_EQ(run.out(0), c.out);
    }
}

}  // namespace
