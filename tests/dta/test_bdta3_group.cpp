// Sorted blocks: the statistics registers fed from key columns, the last key's
// duplicate processing (unique and MODEL checks, DISTINCT, with the comparer and
// with the same-flag bitmap) and the group ends of one and several keys.
#include <gtest/gtest.h>

#include <pthread.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "bdta3_hll_priv.h"
#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"
#include "xq/utl.h"

namespace {

using rowtest::RowFixture;
using Ints = std::vector<std::optional<int32_t>>;

// Checks how sorted rows are cut into groups and cleared of duplicates, and how a column feeds the
// statistics registers. Blocks of nullable integers are built from literal vectors, handed to the
// library calls and compared with results worked out by hand. A group end is the number of the
// group's last row; the block-wide calls normally close the list with 0xFFFFFFFF, the range calls
// with the real last row. Where two routines do the same job, one case table drives both.
class Group : public RowFixture {
protected:
    // Each inner vector is a column of type 7, and nullopt becomes NULL. The first column sets the
    // row count, so the others need at least as many entries, or the fill loop reads past their
    // end.
    bdta3* ints(std::vector<Ints> cols)
    {
        uint32_t rows = (uint32_t)cols[0].size();
        bdta3* b = block(std::vector<uint16_t>(cols.size(), 7), rows);
        for (uint16_t c = 0; c < cols.size(); c++) {
            for (uint32_t r = 0; r < rows; r++) {
                set_int(b, c, r, cols[c][r]);
            }
        }
        b->n_rows = rows;
        return b;
    }
    static std::vector<uint32_t> v(const uint32_t* p, uint32_t n) { return {p, p + n}; }
    // Index 7 is the type code that ints() gives its columns; the two must change together.
    sort2_equ_fun equ() const { return sort2_equ_cmp_fun_cluster[7]; }
};

// The rank is the position of the lowest set bit counted from bit 8, starting at 1, because the
// low 8 bits choose the register. 0x200 has bit 9 set and gives 2, bit 63 gives 63 - 8 + 1 = 56,
// and with none of the 56 upper bits set the rank is 57.
TEST_F(Group, RegisterRanks)
{
    const struct {
        uint64_t hash;
        uint8_t rank;
    } cases[] = {
        {0x00000000000000ABull, 57}, /* bits 8-63 zero */
        {0x0000000000000100ull, 1},  {0x0000000000000200ull, 2},
        {0x8000000000000000ull, 56}, {0xFFFFFFFFFFFFF000ull, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(bdta3_hll_rank(c.hash), c.rank);
    }
}

TEST_F(Group, StatisticsRegisters)
{
    bdta3* b = ints({{5, std::nullopt, -3, 5, 1 << 20}});
    std::vector<uint8_t> regs(256, 0);
    // Slot 0 has no registers, so the call has to find its set through vm.stat_slot, which is 1
    // below.
    uint8_t* sets[2] = {nullptr, regs.data()};
    uint64_t counts[2] = {0, 0};
    xqvm_stat_ctx st{2, sets, counts, 0};
    xqvm_op_head head{XQVM_OP_STAT, &st};
    xqvm vm{};
    vm.stat_slot = 1;
    vm.cur_op = &head;
    ASSERT_EQ(bdta3_calc_stat_hll_register_if_necessary(&vm, &b->cols[0], b, 7), 0);
    // The expected registers are rebuilt by hand: the low 8 bits of the hash pick a register,
    // which keeps the highest rank seen. The repeated 5 hashes alike and changes nothing, and the
    // NULL is left out.
    std::vector<uint8_t> want(256, 0);
    for (int32_t x : {5, -3, 5, 1 << 20}) {
        uint64_t h = utl_murmurhash64a(&x, 4, 5381);
        want[h & 0xFF] = std::max(want[h & 0xFF], bdta3_hll_rank(h));
    }
    EXPECT_EQ(regs, want);
    EXPECT_EQ(counts[1], 5u);
    EXPECT_EQ(st.updated, 1);
    /* The same block again: the registers stay, the counter grows. */
    ASSERT_EQ(bdta3_calc_stat_hll_register_if_necessary(&vm, &b->cols[0], b, 7), 0);
    EXPECT_EQ(regs, want);
    EXPECT_EQ(counts[1], 10u);
    /* Outside state 2 or another operator: nothing. */
    st.state = 1;
    st.updated = 0;
    ASSERT_EQ(bdta3_calc_stat_hll_register_if_necessary(&vm, &b->cols[0], b, 7), 0);
    EXPECT_EQ(st.updated, 0);
    st.state = 2;
    head.kind = 12;
    ASSERT_EQ(bdta3_calc_stat_hll_register_if_necessary(&vm, &b->cols[0], b, 7), 0);
    EXPECT_EQ(counts[1], 10u);
    // Back to the operator that counts, or the NULL block below would leave the counter at 10.
    head.kind = XQVM_OP_STAT;

    /* All NULL: registers unchanged, rows counted. */
    bdta3* nulls = ints({{std::nullopt, std::nullopt}});
    std::vector<uint8_t> before = regs;
    ASSERT_EQ(bdta3_calc_stat_hll_register_if_necessary(&vm, &nulls->cols[0], nulls, 7), 0);
    EXPECT_EQ(regs, before);
    EXPECT_EQ(counts[1], 12u);

    /* CHAR: trailing blanks do not count, case does. */
    bdta3* s = block({2}, 3);
    set_str(s, 0, 0, std::string("abc"), 0);
    set_str(s, 0, 1, std::string("abc"), 4);
    set_str(s, 0, 2, std::string("ABC"), 0);
    s->n_rows = 3;
    std::vector<uint8_t> a(256, 0), bb(256, 0), c(256, 0);
    // Each register set takes one string: the last argument lets in one more row every time, while
    // the rows before it have been put to state 0 and add nothing.
    ASSERT_EQ(bdta3_calc_stat_hll_register_low(nullptr, nullptr, a.data(), &s->cols[0], 2, 1), 0);
    s->cols[0].data->states[0] = 0;
    ASSERT_EQ(bdta3_calc_stat_hll_register_low(nullptr, nullptr, bb.data(), &s->cols[0], 2, 2), 0);
    EXPECT_EQ(a, bb);
    s->cols[0].data->states[1] = 0;
    ASSERT_EQ(bdta3_calc_stat_hll_register_low(nullptr, nullptr, c.data(), &s->cols[0], 2, 3), 0);
    EXPECT_NE(a, c);
}

// Groups are runs of equal neighbours, not sets of equal values: the NULLs in rows 0 and 1 compare
// as equal and form one group, while the NULL in row 5 forms another.
TEST_F(Group, GroupEnds)
{
    uint32_t ends[64];
    uint32_t n = 0;
    bdta3* b = ints({{std::nullopt, std::nullopt, 1, 1, 2, std::nullopt}});
    ASSERT_EQ(bdta3_col_gen_group(&env_, &b->cols[0], equ(), 0, 5, ends, &n), 0);
    EXPECT_EQ(v(ends, n), (std::vector<uint32_t>{1, 3, 4, 5}));
    const uint16_t c0[1] = {0};
    const sort2_equ_fun e1[1] = {equ()};
    ASSERT_EQ(bdta3_gen_group_fast(&env_, b, e1, c0, 1, ends, &n), 0);
    EXPECT_EQ(v(ends, n), (std::vector<uint32_t>{1, 3, 4, 0xFFFFFFFFu}));

    // Each inner list is a key column, read downwards. With three keys the rows are (1,2,5),
    // (1,2,6), (1,2,6), (1,3,6), so groups end at rows 0 and 2 and the last takes the closing
    // mark. With two keys, rows 1 and 2 share the second key but still differ in the first.
    const struct {
        const char* name;
        std::vector<Ints> cols;
        std::vector<uint32_t> ends;
    } cases[] = {
        {"every row differs", {{1, 2, 3}}, {0, 1, 0xFFFFFFFFu}},
        {"all NULL", {{std::nullopt, std::nullopt}}, {0xFFFFFFFFu}},
        {"one row", {{4}}, {0xFFFFFFFFu}},
        {"two keys", {{1, 1, 2}, {1, 2, 2}}, {0, 1, 0xFFFFFFFFu}},
        {"two keys, one group", {{1, 1, 1}, {2, 2, 2}}, {0xFFFFFFFFu}},
        {"three keys", {{1, 1, 1, 1}, {2, 2, 2, 3}, {5, 6, 6, 6}}, {0, 2, 0xFFFFFFFFu}},
        {"five keys", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 2}}, {0, 0xFFFFFFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdta3* x = ints(c.cols);
        std::vector<uint16_t> cols;
        std::vector<sort2_equ_fun> equs;
        for (uint16_t k = 0; k < c.cols.size(); k++) {
            cols.push_back(k);
            equs.push_back(equ());
        }
        ASSERT_EQ(bdta3_gen_group_fast(&env_, x, equs.data(), cols.data(), (uint16_t)cols.size(),
                                       ends, &n),
                  0);
        EXPECT_EQ(v(ends, n), c.ends);
        ASSERT_EQ(bdta3_gen_group(&env_, x, equs.data(), cols.data(), (uint16_t)cols.size(), 0,
                                  ends, &n, 0),
                  0);
        EXPECT_EQ(v(ends, n), c.ends);
    }

    /* From the last row: one group, the equality functions never called. */
    ASSERT_EQ(bdta3_gen_group(&env_, b, nullptr, c0, 1, 5, ends, &n, 0), 0);
    EXPECT_EQ(v(ends, n), (std::vector<uint32_t>{0xFFFFFFFFu}));
    // A last argument of 1 makes each row its own group without comparing, hence the null equality
    // list. The final end is then the real row 5, not the closing mark.
    ASSERT_EQ(bdta3_gen_group(&env_, b, nullptr, c0, 1, 0, ends, &n, 1), 0);
    EXPECT_EQ(v(ends, n), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    /* A key column past the block, one key as well as several. */
    const uint16_t past[2] = {3, 0};
    const sort2_equ_fun e2[2] = {equ(), equ()};
    EXPECT_EQ(bdta3_gen_group(&env_, b, e2, past, 1, 0, ends, &n, 0), -543);
    EXPECT_EQ(top_func(), "bdta3_gen_group");
    EXPECT_EQ(bdta3_gen_group_fast(&env_, b, e2, past, 2, ends, &n), -543);
    EXPECT_EQ(bdta3_gen_group_low_fast(&env_, b, e2, 0, 5, past, 2, ends, &n), -543);
}

/* Ranges over the fast form's 10,000 entries are grouped without running past them. */
TEST_F(Group, LongRangesOfSeveralKeys)
{
    const uint32_t rows = 12001;
    Ints a(rows), b(rows);
    // The first key is equal on all rows, so the second has to split one range of 12,001 rows. r /
    // 3 runs from 0 to 4000, which gives 4001 groups, the last holding only row 12,000.
    for (uint32_t r = 0; r < rows; r++) {
        a[r] = 1;
        b[r] = (int32_t)(r / 3);
    }
    bdta3* x = ints({a, b});
    std::vector<uint32_t> ends(rows);
    uint32_t n = 0;
    const uint16_t cols[2] = {0, 1};
    const sort2_equ_fun equs[2] = {equ(), equ()};
    ASSERT_EQ(bdta3_gen_group_low_fast(&env_, x, equs, 0, rows - 1, cols, 2, ends.data(), &n), 0);
    ASSERT_EQ(n, 4001u);
    EXPECT_EQ(ends[0], 2u);
    EXPECT_EQ(ends[4000], rows - 1);
}

/* Grouping by many keys recurses once a key: each level must fit a small thread
 * stack (256 KiB here). Every key but the last is equal on all rows, so the
 * recursion runs through all of them. Each run is a child of its own, where a
 * stack overflow shows as a crash instead of ending the test program. */
TEST_F(Group, ManyKeysWithinASmallStack)
{
    for (uint16_t keys : {40, 250}) {
        SCOPED_TRACE(keys);
        std::vector<Ints> cols(keys, Ints{7, 7, 7, 7});
        cols.back() = Ints{1, 1, 2, 3};
        bdta3* x = ints(cols);
        std::vector<uint16_t> kc(keys);
        for (uint16_t k = 0; k < keys; k++) {
            kc[k] = k;
        }
        std::vector<sort2_equ_fun> equs(keys, equ());
        // Carries the arguments in and the results out, as a thread body takes a single pointer.
        // ends has a place for each of the four rows, and rc starts at -1 so that an unset result
        // cannot pass.
        struct Run {
            xqenv* env;
            bdta3* b;
            const sort2_equ_fun* equs;
            const uint16_t* cols;
            uint16_t n;
            uint32_t ends[4];
            uint32_t out;
            int32_t rc;
        } run{&env_, x, equs.data(), kc.data(), keys, {}, 0, -1};
        // The child has its own copy of memory, so the pointers in run stay valid there, and its
        // result reaches the parent only as an exit code: 0 for the right groups, 2 for wrong
        // ones, 3 for no thread.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 256 * 1024);
            pthread_t th;
            auto body = [](void* p) -> void* {
                Run* r = static_cast<Run*>(p);
                r->rc =
                    bdta3_gen_group_fast(r->env, r->b, r->equs, r->cols, r->n, r->ends, &r->out);
                return nullptr;
            };
            if (pthread_create(&th, &attr, body, &run) != 0) {
                _exit(3);
            }
            pthread_join(th, nullptr);
            const bool ok = run.rc == 0 && run.out == 3 && run.ends[0] == 1 && run.ends[1] == 2 &&
                            run.ends[2] == 0xFFFFFFFFu;
            // _exit ends the child here without running the exit handlers it inherited from the
            // test program.
            _exit(ok ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Both routines get rows already in order and differ in how they learn of equal neighbours: one
// calls the comparer on the cells, the other reads a bitmap. Mode 2 drops duplicates, 1 refuses
// them with -6612, 3 refuses them with -2369, and 0 leaves them in.
TEST_F(Group, LastKeyDuplicates)
{
    sort2_cmp_fun cmp = sort2_simple_fun_search(&env_, 7);
    ASSERT_NE(cmp, nullptr);
    // Compatibility modes 4 and 7 waive the unique check only together with prefix_null; the MODEL
    // case has mode 4 and prefix_null and is still refused. With NULLs last, both NULL rows are
    // kept and move up behind the distinct values: rows 0 and 2, then 3 and 4. An empty kept list
    // skips the row check.
    const struct {
        const char* name;
        Ints vals; /* in sorted order, NULLs at the placement's end */
        bool nulls_last;
        int32_t mode, compat, prefix_null;
        int32_t rc;
        uint32_t out;
        std::vector<uint32_t> kept; /* the first out rows */
    } cases[] = {
        {"distinct", {1, 1, 2, 2, 2, 3}, false, 2, 0, 0, 0, 3, {0, 2, 5}},
        {"distinct after NULLs", {std::nullopt, 4, 4, 9}, false, 2, 0, 0, 0, 3, {0, 1, 3}},
        {"distinct before NULLs",
         {4, 4, 9, std::nullopt, std::nullopt},
         true,
         2,
         0,
         0,
         0,
         4,
         {0, 2, 3, 4}},
        {"nothing to remove", {1, 2, 3}, false, 2, 0, 0, 0, 3, {0, 1, 2}},
        {"unique", {5, 5}, false, 1, 2, 1, -6612, 2, {}},
        {"unique waived (4)", {5, 5}, false, 1, 4, 1, 0, 2, {}},
        {"unique waived (7)", {5, 5}, false, 1, 7, 1, 0, 2, {}},
        {"unique without an earlier NULL", {5, 5}, false, 1, 4, 0, -6612, 2, {}},
        {"unique holds", {5, 6}, false, 1, 0, 0, 0, 2, {}},
        {"MODEL cell", {std::nullopt, 3, 3}, false, 3, 4, 1, -2369, 3, {}},
        {"plain order", {1, 1}, false, 0, 0, 0, 0, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        global_dta_var.compatible_mode = (uint32_t)c.compat;
        bdta3* b = ints({c.vals});
        uint32_t n = (uint32_t)c.vals.size();
        uint32_t nn = 0;
        for (const auto& x : c.vals) {
            nn += x ? 0 : 1;
        }
        std::vector<bdta3_sort_item> items(n);
        std::vector<uint32_t> rows(n);
        std::vector<uint8_t> map((n + 7) / 8, 0);
        uint32_t v0 = c.nulls_last ? 0 : nn;
        for (uint32_t r = 0; r < n; r++) {
            items[r].row = rows[r] = r;
            items[r].cell = (int32_t*)b->cols[0].data->values + r;
            // A bit marks a value equal to the one before it, counted from the first value row v0,
            // which never has its bit set. For 1, 1, 2, 2, 2, 3 bits 1, 3 and 4 are set, which
            // makes the byte 0x1A.
            if (r > v0 && r < v0 + n - nn && c.vals[r] == c.vals[r - 1]) {
                map[(r - v0) / 8] |= (uint8_t)(1u << ((r - v0) % 8));
            }
        }
        // Copied before the first call, since both routines compact their row array in place.
        std::vector<uint32_t> rows2 = rows;
        uint32_t out = 0, out2 = 0;
        auto f = c.nulls_last ? bdta3_last_col_distinct_process_null_last
                              : bdta3_last_col_distinct_process;
        auto g = c.nulls_last ? bdta3_last_col_distinct_process_null_last_with_same_flag
                              : bdta3_last_col_distinct_process_with_same_flag;
        EXPECT_EQ(f(&env_, m(), rows.data(), 0, n, nn, n - nn, items.data(), nullptr, cmp, c.mode,
                    &out, c.prefix_null, 0),
                  c.rc);
        EXPECT_EQ(
            g(&env_, m(), rows2.data(), 0, n, nn, n - nn, c.mode, &out2, c.prefix_null, map.data()),
            c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(out, c.out);
            EXPECT_EQ(out2, c.out);
            if (!c.kept.empty()) {
                EXPECT_EQ(std::vector<uint32_t>(rows.begin(), rows.begin() + out), c.kept);
                EXPECT_EQ(std::vector<uint32_t>(rows2.begin(), rows2.begin() + out2), c.kept);
                for (uint32_t i = 0; i < out; i++) {
                    EXPECT_EQ(items[i].row, rows[i]);
                }
            }
        }
    }
}

}  // namespace
