// The multi-key sort against an oracle (std::stable_sort with the same NULL placement
// and directions) over random blocks, and the cases of NULL order, DISTINCT,
// unique and MODEL checks and the flag-aware sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "test_bdta3_row_fixture.h"
#include "xq/ini.h"
#include "xq/bdta3.h"

namespace {

using rowtest::RowFixture;
using Ints = std::vector<std::optional<int32_t>>;

// Runs the multi-key sort and checks row order, row count and error codes. A test builds a block
// of nullable integers and passes an array of row numbers; the sort rearranges that array and
// reports in out how many entries count. Random blocks are held against a standard library sort,
// while small fixed blocks pin down what the random test leaves open, such as the order among NULL
// rows. The compatibility mode and the stack limit are global, so the tests that change them set
// them back.
class MSort : public RowFixture {
protected:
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
    static std::vector<uint32_t> iota(uint32_t n)
    {
        std::vector<uint32_t> v(n);
        for (uint32_t i = 0; i < n; i++) {
            v[i] = i;
        }
        return v;
    }
};

TEST_F(MSort, AgreesWithTheOracle)
{
    std::mt19937 rng(117);
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        uint32_t n = 1 + rng() % 300;
        uint16_t nk = (uint16_t)(1 + rng() % 3);
        std::vector<Ints> vals(nk, Ints(n));
        for (auto& col : vals) {
            for (auto& x : col) {
                // Six outcomes: 0 becomes NULL and 1 to 5 become -2 to 2. So few values give many
                // ties in the larger blocks, which brings the later keys and DISTINCT into play.
                int v = (int)(rng() % 6);
                x = v == 0 ? std::nullopt : std::optional<int32_t>(v - 3);
            }
        }
        bdta3* b = ints(vals);
        std::vector<uint16_t> cols;
        std::vector<uint8_t> dirs, places;
        for (uint16_t k = 0; k < nk; k++) {
            cols.push_back(k);
            dirs.push_back(rng() % 2 ? 'A' : 'D');
            places.push_back((uint8_t)(rng() % 2));
        }
        // In rounds without a placement list, NULLs must come first in every key, the descending
        // ones included.
        bool with_places = rng() % 2 == 0;
        std::vector<uint32_t> rows = iota(n);
        uint32_t out = 0;
        ASSERT_EQ(bdta3_sort(&env_, m(), b, n, rows.data(), 0, (int16_t)nk, cols.data(),
                             dirs.data(), with_places ? places.data() : nullptr, nullptr, 0,
                             nullptr, &out, 0),
                  0);
        ASSERT_EQ(out, n);
        std::vector<uint32_t> want = iota(n);
        // Two NULLs count as equal and leave the decision to the next key. A single NULL is placed
        // by nulls_last alone: the key's direction turns the values round but does not move the
        // NULLs.
        auto less = [&](uint32_t a, uint32_t c) {
            for (uint16_t k = 0; k < nk; k++) {
                const auto& x = vals[k][a];
                const auto& y = vals[k][c];
                if (x == y) {
                    continue;
                }
                bool nulls_last = with_places && places[k] != 0;
                if (!x || !y) {
                    return nulls_last ? (bool)x : !x;
                }
                return dirs[k] == 'A' ? *x < *y : *x > *y;
            }
            return false;
        };
        std::stable_sort(want.begin(), want.end(), less);
        std::vector<uint32_t> sorted = rows;
        for (uint32_t i = 0; i < n; i++) {
            // Key values are compared, not row numbers, because rows with equal keys may come out
            // in another order than the oracle's.
            for (uint16_t k = 0; k < nk; k++) {
                ASSERT_EQ(vals[k][sorted[i]], vals[k][want[i]]) << i << " key " << k;
            }
        }
        // Matching keys would not show that one row had taken the place of its equal, so the row
        // numbers must also be 0 to n - 1 again.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, iota(n));

        /* DISTINCT keeps exactly the distinct key tuples, in the same order. */
        std::vector<uint32_t> drows = iota(n);
        uint32_t dout = 0;
        ASSERT_EQ(bdta3_sort(&env_, m(), b, n, drows.data(), 0, (int16_t)nk, cols.data(),
                             dirs.data(), with_places ? places.data() : nullptr, nullptr, 2,
                             nullptr, &dout, 0),
                  0);
        auto key_of = [&](uint32_t r) {
            std::vector<std::optional<int32_t>> t;
            for (uint16_t k = 0; k < nk; k++) {
                t.push_back(vals[k][r]);
            }
            return t;
        };
        // want is in key order, so equal tuples are neighbours and comparing with the last one
        // kept is enough.
        std::vector<std::vector<std::optional<int32_t>>> uniq;
        for (uint32_t r : want) {
            if (uniq.empty() || uniq.back() != key_of(r)) {
                uniq.push_back(key_of(r));
            }
        }
        ASSERT_EQ(dout, uniq.size());
        for (uint32_t i = 0; i < dout; i++) {
            EXPECT_EQ(key_of(drows[i]), uniq[i]) << i;
        }
    }
}

TEST_F(MSort, NullOrderDistinctAndChecks)
{
    const uint16_t c0[2] = {0, 1};
    const uint8_t asc[3] = {'A', 'A', 'A'};
    /* NULL, 5, NULL, 3 ascending: NULL rows in reverse input order first. */
    bdta3* b = ints({{std::nullopt, 5, std::nullopt, 3}});
    std::vector<uint32_t> rows = iota(4);
    uint32_t out = 0;
    ASSERT_EQ(bdta3_sort(&env_, m(), b, 4, rows.data(), 0, 1, c0, asc, nullptr, nullptr, 0, nullptr,
                         &out, 0),
              0);
    // Rows 2 and 0 are the NULLs; then come the value 3 from row 3 and 5 from row 1.
    EXPECT_EQ(rows, (std::vector<uint32_t>{2, 0, 3, 1}));
    /* Key count 0: nothing moves. */
    rows = {3, 1, 2, 0};
    ASSERT_EQ(bdta3_sort(&env_, m(), b, 4, rows.data(), 0, 0, c0, asc, nullptr, nullptr, 0, nullptr,
                         &out, 0),
              0);
    EXPECT_EQ(rows, (std::vector<uint32_t>{3, 1, 2, 0}));
    EXPECT_EQ(out, 4u);

    /* DISTINCT over NULL, NULL, 7, 7: the NULL row met first (row 1), then one 7. */
    bdta3* d = ints({{std::nullopt, std::nullopt, 7, 7}});
    rows = iota(4);
    ASSERT_EQ(bdta3_sort(&env_, m(), d, 4, rows.data(), 0, 1, c0, asc, nullptr, nullptr, 2, nullptr,
                         &out, 0),
              0);
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(rows[0], 1u);
    EXPECT_TRUE(rows[1] == 2 || rows[1] == 3);
    /* NULLs last: one NULL row right after the distinct values. */
    const uint8_t last[1] = {1};
    rows = iota(4);
    ASSERT_EQ(bdta3_sort(&env_, m(), d, 4, rows.data(), 0, 1, c0, asc, last, nullptr, 2, nullptr,
                         &out, 0),
              0);
    EXPECT_EQ(out, 2u);
    EXPECT_TRUE(rows[0] == 2 || rows[0] == 3);
    EXPECT_TRUE(rows[1] == 0 || rows[1] == 1);

    /* Unique check of (a, b) over (1, NULL) twice, by COMPATIBLE_MODE. */
    bdta3* u = ints({{1, 1}, {std::nullopt, std::nullopt}});
    bdta3* nn = ints({{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}});
    // In u, a is equal and b is NULL in both rows. Modes 0 and 2 call that a duplicate, 4 and 7 do
    // not. The rows of nn, with NULL in both keys, pass in every mode listed.
    const struct {
        uint32_t compat;
        int32_t rc;
    } modes[] = {{0, -6612}, {2, -6612}, {4, 0}, {7, 0}};
    for (const auto& mc : modes) {
        SCOPED_TRACE(mc.compat);
        global_dta_var.compatible_mode = mc.compat;
        rows = iota(2);
        EXPECT_EQ(bdta3_sort_low(&env_, m(), u, 2, rows.data(), 0, 1, 0, 2, c0, asc, nullptr, 1,
                                 nullptr, &out, 0),
                  mc.rc);
        rows = iota(2);
        EXPECT_EQ(bdta3_sort_low(&env_, m(), nn, 2, rows.data(), 0, 1, 0, 2, c0, asc, nullptr, 1,
                                 nullptr, &out, 0),
                  0);
    }
    // The loop ends on mode 7, while the checks below expect the refusals of mode 0.
    global_dta_var.compatible_mode = 0;
    /* Two NULLs in the last key beside two values are duplicates as well. */
    bdta3* mixed = ints({{std::nullopt, std::nullopt, 1, 2}});
    rows = iota(4);
    EXPECT_EQ(bdta3_sort_low(&env_, m(), mixed, 4, rows.data(), 0, 0, 0, 1, c0, asc, nullptr, 1,
                             nullptr, &out, 0),
              -6612);
    /* MODEL: two NULLs in the last key. */
    rows = iota(4);
    EXPECT_EQ(bdta3_sort(&env_, m(), mixed, 4, rows.data(), 0, 1, c0, asc, nullptr, nullptr, 3,
                         nullptr, &out, 0),
              -2369);
    /* bdta3_sort in mode 1 checks the keys but the last: (a) here, then orders (a, b). */
    bdta3* ab = ints({{1, 2, 1}, {9, 8, 7}});
    rows = iota(3);
    // Rows 0 and 2 share a = 1, so the check fails although (1, 9) and (1, 7) differ as pairs.
    EXPECT_EQ(bdta3_sort(&env_, m(), ab, 3, rows.data(), 0, 2, c0, asc, nullptr, nullptr, 1,
                         nullptr, &out, 0),
              -6612);
    EXPECT_EQ(top_func(), "bdta3_sort");
    bdta3* ok = ints({{1, 2, 3}, {9, 8, 7}});
    rows = iota(3);
    ASSERT_EQ(bdta3_sort(&env_, m(), ok, 3, rows.data(), 0, 2, c0, asc, nullptr, nullptr, 1,
                         nullptr, &out, 0),
              0);
    // The values of a all differ, so b never decides and its falling 9, 8, 7 has no effect.
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 1, 2}));
    /* A key column past the block. */
    const uint16_t past[1] = {5};
    EXPECT_EQ(bdta3_sort(&env_, m(), ok, 3, rows.data(), 0, 1, past, asc, nullptr, nullptr, 0,
                         nullptr, &out, 0),
              -543);
}

// Besides NULL and a value, a cell here may have the state ALL. NULL ranks below the values and
// ALL above them, and a descending key reverses the whole order: 2, 1, 0, 3 becomes 3, 0, 1, 2.
// This differs from bdta3_sort, where the direction alone does not move the NULLs.
TEST_F(MSort, FlagAwareSort)
{
    bdta3* b = ints({{4, 1, std::nullopt, 9}});
    set_state(b, 0, 3, DOP_STATE_ALL);
    EXPECT_EQ(bdta3_has_special_null_flag(b), 1);
    sort2_cmp_fun cmp = sort2_simple_fun_search(&env_, 7);
    sort2_cmp_fun cmps[1] = {cmp};
    const uint16_t c0[1] = {0};
    for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
        SCOPED_TRACE(dir);
        std::vector<uint32_t> rows = iota(4);
        uint32_t out = 0;
        ASSERT_EQ(
            bdta3_sort_for_hp(&env_, m(), b, 4, rows.data(), 1, c0, &dir, nullptr, cmps, &out), 0);
        EXPECT_EQ(rows, dir == 'A' ? (std::vector<uint32_t>{2, 1, 0, 3})
                                   : (std::vector<uint32_t>{3, 0, 1, 2}));
    }
    set_state(b, 0, 3, DOP_STATE_VALUE);
    b->cols[0].data->states[2] = DOP_STATE_NULL;
    // NULL by itself is not a special flag; it was the ALL in row 3 that gave 1 before.
    EXPECT_EQ(bdta3_has_special_null_flag(b), 0);

    /* Moving a range behind the rest of its region keeps both orders. */
    std::vector<uint32_t> rows = {0, 1, 2, 3, 4};
    // Rows 1 and 2 go behind 3 and 4, each pair keeping its inner order, while row 0 stays in
    // front. The other arrays are null, so only row numbers move.
    ASSERT_EQ(bdta3_cell_move(&env_, m(), 5, nullptr, nullptr, rows.data(), nullptr, 3, 1), 0);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 3, 4, 1, 2}));
}

/* A key step with the thread's stack at its limit stops with -3528. */
TEST_F(MSort, StackNearItsLimit)
{
    // These settings outlive the test, so the old limit must come back at the end. The checks here
    // are EXPECTs, which do not return early; a failing ASSERT would skip that last line.
    ini_info* set = ini_global_ini_info_get();
    int32_t saved = set->work_thrd_stack_limit;
    set->work_thrd_stack_limit = 1;
    EXPECT_EQ(ini_check_work_thrd_stack_overflow(&env_), 1);
    bdta3* b = ints({{3, 1, 2}});
    std::vector<uint32_t> rows = iota(3);
    uint32_t out = 0;
    const uint16_t c0[1] = {0};
    const uint8_t asc[1] = {'A'};
    EXPECT_EQ(bdta3_sort(&env_, m(), b, 3, rows.data(), 0, 1, c0, asc, nullptr, nullptr, 0, nullptr,
                         &out, 0),
              -3528);
    // The key step records the error itself, not the bdta3_sort that was called.
    EXPECT_EQ(top_func(), "bdta3_sort_low");
    set->work_thrd_stack_limit = 0x7FFFFFFF;
    EXPECT_EQ(ini_check_work_thrd_stack_overflow(&env_), 0);
    // rows is not refilled after the refused call: the three values differ, so any starting order
    // sorts to 1, 2, 0.
    EXPECT_EQ(bdta3_sort(&env_, m(), b, 3, rows.data(), 0, 1, c0, asc, nullptr, nullptr, 0, nullptr,
                         &out, 0),
              0);
    EXPECT_EQ(rows, (std::vector<uint32_t>{1, 2, 0}));
    set->work_thrd_stack_limit = saved;
}

}  // namespace
