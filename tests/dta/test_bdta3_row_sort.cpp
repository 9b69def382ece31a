/* One-column sorts: method choice, the heap sorts against std::stable_sort (key
 * order) and std::partial_sort (plus ties), the counting and radix sorts (exact
 * stable order), their declines under SORT_OPT_SIZE, the sort budget and the memory
 * object, and the budget back at zero after every sort. */
#include "test_bdta3_row_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

using rowtest::RowFixture;

// Counts the calls of counting_int_cmp. A test sets it to 0 before a sort; still 0 afterwards
// means that the keys were ordered without the comparer.
int g_calls = 0;

// Orders exactly as sort2_cmp_simple_int does but has an address of its own, so the sort has to
// call it and the calls can be counted.
int32_t
counting_int_cmp(xqenv* env, const void* l, const void* r, uint16_t f)
{
    g_calls++;
    return sort2_cmp_simple_int(env, l, r, f);
}

// Holds the sort settings steady around each test and builds the item arrays. A sort moves the
// items and not the cells, so the row number in each item tells afterwards where its value came
// from.
class BdtaSortCol : public RowFixture {
protected:
    void SetUp() override
    {
        RowFixture::SetUp();
        // The setting belongs to the whole process, so the old value is kept for TearDown.
        saved_opt_ = ini_get_value2(nullptr, INI_PARA_SORT_OPT_SIZE);
        ini_set_value(INI_PARA_SORT_OPT_SIZE, 16);
        // The budget is in megabytes. Tests that need another one call this again, and the single
        // deinit in TearDown ends whichever is in force.
        sort_init_global_sort_buf(1024);
    }
    void TearDown() override
    {
        ini_set_value(INI_PARA_SORT_OPT_SIZE, saved_opt_);
        sort_deinit_global_sort_buf();
        RowFixture::TearDown();
    }
    // Megabytes reserved at this moment; anything but 0 after a sort means that it kept a
    // reservation.
    static uint32_t budget_used()
    {
        uint32_t total = 0, used = 0;
        sort_get_global_sort_buf_used_info(&total, &used);
        return used;
    }

    /* A one-column block of the values and its items in row order. */
    template <class T> std::vector<bdta3_sort_item> items_of(uint16_t type, const std::vector<T>& v)
    {
        // At least one row of room, so an empty vector still gives a block with column data.
        bdta3* b = block({type}, (uint32_t)std::max<size_t>(v.size(), 1));
        std::vector<bdta3_sort_item> it(v.size());
        for (uint32_t r = 0; r < v.size(); r++) {
            // Cells are sizeof(T) apart, so T has to be as wide as the column's values: the tests
            // use int32_t for types 3, 5, 6, 7 and 13, and int64_t for 8.
            uint8_t* cell = (uint8_t*)b->cols[0].data->values + (size_t)r * sizeof(T);
            memcpy(cell, &v[r], sizeof(T));
            it[r] = bdta3_sort_item{cell, r, 1};
        }
        b->n_rows = (uint32_t)v.size();
        // Points at the newest block's column. A sort that is given col_ therefore has to run
        // before items are built for another one.
        col_ = &b->cols[0];
        return it;
    }
    std::vector<bdta3_sort_item> items_of_str(const std::vector<std::string>& v)
    {
        bdta3* b = block({2}, (uint32_t)std::max<size_t>(v.size(), 1));
        std::vector<bdta3_sort_item> it(v.size());
        for (uint32_t r = 0; r < v.size(); r++) {
            set_str(b, 0, r, v[r]);
            // The item's cell is the string record, not the text bytes, which is what the text
            // comparers are given.
            it[r] = bdta3_sort_item{(bdta3_colstr*)b->cols[0].data->values + r, r, 1};
        }
        col_ = &b->cols[0];
        return it;
    }
    // The row numbers in their present order; a test compares them directly where the order of
    // ties is fixed.
    static std::vector<uint32_t> rows_of(const std::vector<bdta3_sort_item>& it)
    {
        std::vector<uint32_t> r;
        for (const auto& i : it) {
            r.push_back(i.row);
        }
        return r;
    }
    /* The rows in the stable order of the values. */
    template <class T> static std::vector<uint32_t> stable_rows(const std::vector<T>& v, bool desc)
    {
        std::vector<uint32_t> r(v.size());
        for (uint32_t i = 0; i < v.size(); i++) {
            r[i] = i;
        }
        // Descending order swaps the operands and does not reverse the result, so equal values
        // keep rising row numbers both ways: 4, 7, 4 gives rows 1, 0, 2 when descending.
        std::stable_sort(r.begin(), r.end(),
                         [&](uint32_t a, uint32_t b) { return desc ? v[b] < v[a] : v[a] < v[b]; });
        return r;
    }
    // Turns an order of rows into an order of values. Sorts that may place ties freely are checked
    // through this, since equal values then compare equal whichever row came first.
    template <class T>
    static std::vector<T> values_in(const std::vector<T>& v, const std::vector<uint32_t>& rows)
    {
        std::vector<T> out;
        for (uint32_t r : rows) {
            out.push_back(v[r]);
        }
        return out;
    }

    int32_t saved_opt_ = 0;
    const bdta3_col* col_ = nullptr;
};

// The seed is fixed by the caller, so a failing case meets the same numbers on the next run.
std::vector<int32_t>
random_ints(uint32_t n, int32_t lo, int32_t hi, uint32_t seed)
{
    std::mt19937 g(seed);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    std::vector<int32_t> v(n);
    for (auto& x : v) {
        x = d(g);
    }
    return v;
}

// One setting of row count, key type, size option and budget, with the kind of sort it has to lead
// to.
struct ChoiceCase {
    uint32_t n;
    uint16_t type;
    int32_t opt;
    uint32_t budget;
    bool counting; /* no comparer call, exact stable order */
};

// Each refusal changes one thing against a case that counts: 99 rows instead of 100, size option
// 0, types 3 and 13 instead of 5, 6 or 7, and a budget of 0.
const ChoiceCase kChoice[] = {
    {99, 7, 16, 1024, false}, {100, 7, 16, 1024, true},   {100, 7, 0, 1024, false},
    {500, 5, 16, 1024, true}, {500, 6, 16, 1024, true},   {500, 3, 16, 1024, false},
    {500, 7, 16, 0, false},   {500, 13, 16, 1024, false},
};

TEST_F(BdtaSortCol, MethodChoice)
{
    for (const ChoiceCase& c : kChoice) {
        for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " type " << c.type << " opt " << c.opt
                                            << " budget " << c.budget << " dir " << dir);
            ini_set_value(INI_PARA_SORT_OPT_SIZE, c.opt);
            sort_init_global_sort_buf(c.budget);
            // Only 41 different values, so from 100 rows on there must be ties and a sort that is
            // not stable can be told from one that is.
            std::vector<int32_t> v = random_ints(c.n, -20, 20, c.n);
            auto it = items_of<int32_t>(c.type, v);
            g_calls = 0;
            bdta3_sort_col(&env_, m(), c.type, c.n, it.data(), col_, counting_int_cmp, dir, 0);
            auto want = stable_rows(v, dir == 'D');
            if (c.counting) {
                EXPECT_EQ(g_calls, 0);
                // The counting sort has to give the exact stable order; the comparing one below is
                // held only to the order of the values.
                EXPECT_EQ(rows_of(it), want);
            } else {
                EXPECT_GT(g_calls, 0);
                EXPECT_EQ(values_in(v, rows_of(it)), values_in(v, want));
            }
            EXPECT_EQ(budget_used(), 0u);
        }
    }
    std::vector<bdta3_sort_item> none;
    // No rows: the null column may not be touched.
    bdta3_sort_col(&env_, m(), 7, 0, none.data(), nullptr, counting_int_cmp, 'A', 0);
}

TEST_F(BdtaSortCol, CountingSortStableAndItsDeclines)
{
    /* A wide range reserves several megabytes and gives them back. */
    std::vector<int32_t> v = random_ints(3000, -1000000, 1000000, 7);
    // Three equal keys far apart make sure that there are ties to keep in order, which so wide a
    // range need not give.
    v[10] = v[20] = v[30] = 5;
    for (uint8_t dir : {(uint8_t)'A', (uint8_t)'a', (uint8_t)'D'}) {
        auto it = items_of<int32_t>(7, v);
        // Taken after the items are built, because the block's own pieces are live too.
        size_t base = live();
        // The answer 1 means that the items are sorted, 0 that the sort declined and the caller
        // has to use another method.
        ASSERT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, (uint32_t)v.size(), it.data(), dir), 1);
        EXPECT_EQ(rows_of(it), stable_rows(v, dir == 'D'));
        EXPECT_EQ(budget_used(), 0u);
        EXPECT_EQ(live(), base);
    }
    /* BIGINT keys, including the extremes that overflow the range. */
    std::vector<int64_t> w = {5, -3, 5, 1LL << 40, -2, 5};
    std::vector<int64_t> w_small = {5, -3, 5, 9, -2, 5};
    auto it = items_of<int64_t>(8, w_small);
    ASSERT_EQ(bdta3_count_sort_col_int(&env_, m(), 8, 6, it.data(), 'D'), 1);
    EXPECT_EQ(rows_of(it), stable_rows(w_small, true));
    // The distance from the smallest to the largest value does not fit a signed 64-bit number, so
    // the range has to be refused and not wrap round to a small one.
    std::vector<int64_t> extremes = {std::numeric_limits<int64_t>::max(), 0,
                                     std::numeric_limits<int64_t>::min()};
    it = items_of<int64_t>(8, extremes);
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 8, 3, it.data(), 'A'), 0);
    /* Range beyond SORT_OPT_SIZE x 262144 counts. */
    it = items_of<int64_t>(8, w);
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 8, 6, it.data(), 'A'), 0);
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 1);
    // With the option at 1 the limit is 262144 counts. Keys 0 to 262143 need exactly that many and
    // pass; 0 to 262144 need one more and are declined.
    std::vector<int32_t> span = {0, 262143, 7};
    auto si = items_of<int32_t>(7, span);
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, 3, si.data(), 'A'), 1);
    span[1] = 262144;
    si = items_of<int32_t>(7, span);
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, 3, si.data(), 'A'), 0);
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 16);
    /* A used-up budget refuses even a reservation of 0 megabytes. */
    sort_init_global_sort_buf(4);
    // Takes 3.5 of the 4 megabytes. The small sort that follows reserves 0 and still goes through.
    ASSERT_EQ(sort_alloc_global_sort_buf(3.5), 1);
    si = items_of<int32_t>(7, {3, 1, 2});
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, 3, si.data(), 'A'), 1);
    // Lowers the total to 3, below the 3.5 in use, so nothing is free and the same small sort is
    // refused. The total is raised again before the 3.5 is given back, leaving 4.0 free.
    sort_update_global_sort_buf(3);
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, 3, si.data(), 'D'), 0);
    sort_update_global_sort_buf(4);
    sort_free_global_sort_buf(3.5);
    EXPECT_EQ(sort_get_global_sort_buf_free_size(), 4.0);
    /* No memory: declined, nothing kept, budget back. */
    si = items_of<int32_t>(7, {3, 1, 2});
    size_t before = live();
    // The first piece is handed out and the second refused, so the sort has something to give back
    // when it declines.
    counted_.fail_after = 1;
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, 3, si.data(), 'A'), 0);
    counted_.fail_after = -1;
    EXPECT_EQ(sort_get_global_sort_buf_free_size(), 4.0);
    EXPECT_EQ(live(), before);
    /* All keys equal: sorted without memory. */
    si = items_of<int32_t>(7, {4, 4, 4});
    EXPECT_EQ(bdta3_count_sort_col_int(&env_, m(), 7, 3, si.data(), 'A'), 1);
    EXPECT_EQ(rows_of(si), (std::vector<uint32_t>{0, 1, 2}));
}

/* Keys spread over ranges whose widths need one, two and three digit passes (11 bits
 * each at most), and keys whose low digits are all equal (a pass every key skips):
 * the counting sort's order stays exactly the stable one. */
struct SpreadCase {
    uint16_t type;
    uint32_t n;
    int64_t lo, hi;
    int64_t step; /* keys are lo + step * k */
};

// Keys 0 to 2047 fit 11 bits and one pass; 2048 needs a twelfth bit and a second pass. The 8000001
// values around zero need 23 bits and three passes. A step of 2048 leaves the low 11 bits equal,
// and keys from 1 << 40 on have a small range although the keys themselves are large.
const SpreadCase kSpread[] = {
    {5, 300, -128, 127, 1},
    {6, 1000, -32768, 32767, 1},
    {7, 100, 0, 2047, 1},
    {7, 100, 0, 2048, 1},
    {7, 5000, -5, 5, 1},
    {7, 3000, -4000000, 4000000, 1},
    {7, 2000, 0, 4194304 * 4, 2048},
    {8, 2000, -(1LL << 26), (1LL << 26) - 1, 1},
    {8, 1000, (1LL << 40), (1LL << 40) + 65535, 1},
};

TEST_F(BdtaSortCol, CountingSortOverSpreadRanges)
{
    // The widest range here is 1 << 27 counts. An option of 16 allows 4194304, so the sort would
    // decline; 1024 allows 1 << 28.
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 1024);
    for (const SpreadCase& c : kSpread) {
        for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " n " << c.n << " range "
                                            << c.lo << ".." << c.hi << " dir " << dir);
            std::mt19937 g(c.n + c.type);
            std::uniform_int_distribution<int64_t> d(0, (c.hi - c.lo) / c.step);
            std::vector<int64_t> v(c.n);
            for (auto& x : v) {
                x = c.lo + c.step * d(g);
            }
            v[0] = c.lo;
            // The last key of the step pattern that is not above hi; the division drops any
            // remainder.
            v[1] = c.lo + (c.hi - c.lo) / c.step * c.step;
            // Forces at least one tie group, even where the range is much wider than the row
            // count.
            v[2] = v[3] = v[c.n / 2];
            std::vector<bdta3_sort_item> it;
            if (c.type == 8) {
                it = items_of<int64_t>(8, v);
            } else {
                it = items_of<int32_t>(c.type, std::vector<int32_t>(v.begin(), v.end()));
            }
            size_t base = live();
            ASSERT_EQ(bdta3_count_sort_col_int(&env_, m(), c.type, c.n, it.data(), dir), 1);
            EXPECT_EQ(rows_of(it), stable_rows(v, dir == 'D'));
            EXPECT_EQ(budget_used(), 0u);
            EXPECT_EQ(live(), base);
        }
    }
}

/* Texts in the orders that break quick sorts (sorted, reversed, all equal, few
 * distinct, organ pipe) and random ones, through the method choice of a VARCHAR
 * key: the key order of a stable sort, every row once. */
TEST_F(BdtaSortCol, VarcharSortKeyOrder)
{
    // The shapes are all made from one random array: sorted, turned round, or turned round in its
    // second half so that the keys rise and then fall.
    enum Shape { kRandom, kSorted, kReversed, kEqual, kFew, kPipe };
    for (uint32_t n : {2u, 17u, 100u, 5000u}) {
        for (Shape shape : {kRandom, kSorted, kReversed, kEqual, kFew, kPipe}) {
            for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
                SCOPED_TRACE(testing::Message()
                             << "n " << n << " shape " << shape << " dir " << dir);
                std::vector<int32_t> k = random_ints(n, 0, 1000000, n + shape);
                if (shape == kSorted || shape == kReversed || shape == kPipe) {
                    std::sort(k.begin(), k.end());
                }
                if (shape == kReversed) {
                    std::reverse(k.begin(), k.end());
                }
                if (shape == kPipe) {
                    std::reverse(k.begin() + n / 2, k.end());
                }
                std::vector<std::string> s(n);
                for (uint32_t i = 0; i < n; i++) {
                    // kFew leaves three different texts. The numbers are compared as text, so
                    // name-10 comes before name-9, and the expected order is taken from the
                    // strings and not from k.
                    int32_t x = shape == kEqual ? 7 : shape == kFew ? k[i] % 3 : k[i];
                    s[i] = "name-" + std::to_string(x);
                }
                auto st = items_of_str(s);
                bdta3_sort_col(&env_, m(), 2, n, st.data(), col_, sort2_cmp_simple_str, dir, 0);
                auto rows = rows_of(st);
                EXPECT_EQ(values_in(s, rows), values_in(s, stable_rows(s, dir == 'D')));
                std::sort(rows.begin(), rows.end());
                // The stable order of equal values is 0, 1, 2 and so on, so this holds only if no
                // row was lost or doubled.
                EXPECT_EQ(rows, stable_rows(std::vector<int>(n, 0), false));
            }
        }
    }
    /* The key flags reach the comparer: case-insensitive text. */
    auto st = items_of_str({"b", "A", "c", "a", "B", "C"});
    bdta3_sort_col(&env_, m(), 2, 6, st.data(), col_, sort2_cmp_simple_str, 'A', 0x200);
    std::string got;
    for (auto& i : st) {
        // Only the letters are compared, since a and A tie and may come either way. Were case to
        // count, the capitals would come first and this would read abcabc.
        got += (char)tolower(((bdta3_colstr*)i.cell)->data[0]);
    }
    EXPECT_EQ(got, "aabbcc");
}

/* The plain integer comparers, whose answers the sort reads in line, order as the
 * comparers do, extremes and the unsigned reading of the high bit included. */
TEST_F(BdtaSortCol, IntegerComparersInLine)
{
    // Turns the counting sort off, which would otherwise take these keys without a comparer.
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 0);
    std::vector<int32_t> i32 = random_ints(3000, -9, 9, 1);
    i32[0] = std::numeric_limits<int32_t>::min();
    i32[1] = std::numeric_limits<int32_t>::max();
    i32[2] = -1;
    // The same bits read without a sign: -1 becomes 4294967295 and the smallest int32_t becomes
    // 2147483648, so both move from the low end to the high end.
    std::vector<uint32_t> u32(i32.begin(), i32.end());
    std::vector<int64_t> i64(i32.begin(), i32.end());
    i64[3] = std::numeric_limits<int64_t>::min();
    i64[4] = std::numeric_limits<int64_t>::max();
    for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
        SCOPED_TRACE(dir);
        bool desc = dir == 'D';
        auto a = items_of<int32_t>(7, i32);
        bdta3_sort_col(&env_, m(), 7, 3000, a.data(), col_, sort2_cmp_simple_int, dir, 0);
        EXPECT_EQ(values_in(i32, rows_of(a)), values_in(i32, stable_rows(i32, desc)));
        auto b = items_of<uint32_t>(7, u32);
        // The column type is still 7; the unsigned order comes from the comparer alone.
        bdta3_sort_col(&env_, m(), 7, 3000, b.data(), col_, sort2_cmp_simple_ulint, dir, 0);
        EXPECT_EQ(values_in(u32, rows_of(b)), values_in(u32, stable_rows(u32, desc)));
        auto c = items_of<int64_t>(8, i64);
        bdta3_sort_col(&env_, m(), 8, 3000, c.data(), col_, sort2_cmp_simple_int64, dir, 0);
        EXPECT_EQ(values_in(i64, rows_of(c)), values_in(i64, stable_rows(i64, desc)));
    }
}

// Answers -1, 0 or 1 at random, so the same pair may get different answers within one sort. The
// generator is static and runs on from call to call.
int32_t
coin_cmp(xqenv*, const void*, const void*, uint16_t)
{
    static std::mt19937 g(99);
    return (int32_t)(g() % 3) - 1;
}

// Claims that the left side is smaller even for an item compared with itself, which would carry a
// scan past the array if it relied on meeting an equal key.
int32_t
always_less_cmp(xqenv*, const void*, const void*, uint16_t)
{
    return -1;
}

/* A comparer that is no order at all may give any order, but every row stays once
 * and no item outside the array is read (the sanitizer build watches). */
TEST_F(BdtaSortCol, InconsistentComparerKeepsTheRows)
{
    for (sort2_cmp_fun cmp : {coin_cmp, always_less_cmp}) {
        for (uint32_t n : {3u, 40u, 3000u}) {
            for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
                std::vector<int32_t> v = random_ints(n, 0, 9, n);
                // Type 3 is not taken by the counting sort, so the comparer is really used, also
                // for 3000 rows.
                auto it = items_of<int32_t>(3, v);
                bdta3_sort_col(&env_, m(), 3, n, it.data(), col_, cmp, dir, 0);
                auto rows = rows_of(it);
                std::sort(rows.begin(), rows.end());
                EXPECT_EQ(rows, stable_rows(std::vector<int>(n, 0), false)) << n << dir;
            }
        }
    }
}

TEST_F(BdtaSortCol, HeapSortKeyOrder)
{
    for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 500u}) {
        for (uint8_t dir : {(uint8_t)'A', (uint8_t)'L', (uint8_t)'D', (uint8_t)'l'}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " dir " << dir);
            // The letter L changes direction with its case: L sorts ascending and l descending.
            bool desc = dir == 'D' || dir == 'l';
            std::vector<int32_t> v = random_ints(n, -50, 50, n + dir);
            auto it = items_of<int32_t>(7, v);
            bdta3_heap_sort_col(&env_, n, it.data(), col_, sort2_cmp_simple_int, dir, 0);
            EXPECT_EQ(values_in(v, rows_of(it)), values_in(v, stable_rows(v, desc)));

            std::vector<double> d(n);
            for (uint32_t i = 0; i < n; i++) {
                // Dividing by 7 gives fractions in the same order as the integers, so a double cut
                // to a whole number would be noticed.
                d[i] = (double)v[i] / 7.0;
            }
            auto dt = items_of<double>(11, d);
            bdta3_heap_sort_col(&env_, n, dt.data(), col_, sort2_cmp_simple_double, dir, 0);
            EXPECT_EQ(values_in(d, rows_of(dt)), values_in(d, stable_rows(d, desc)));

            std::vector<std::string> s(n);
            for (uint32_t i = 0; i < n; i++) {
                // Gives k50 to k150, where the text order differs from the number order: k100
                // comes before k50.
                s[i] = "k" + std::to_string(v[i] + 100);
            }
            auto st = items_of_str(s);
            bdta3_heap_sort_col(&env_, n, st.data(), col_, sort2_cmp_simple_str, dir, 0);
            EXPECT_EQ(values_in(s, rows_of(st)), values_in(s, stable_rows(s, desc)));
        }
    }
    /* The key flags reach the comparer: case-insensitive text. */
    auto st = items_of_str({"b", "A", "a", "B"});
    bdta3_heap_sort_col(&env_, 4, st.data(), col_, sort2_cmp_simple_str, 'A', 0x200);
    std::vector<std::string> got;
    for (auto& i : st) {
        got.push_back(std::string(((bdta3_colstr*)i.cell)->data, 1));
    }
    // Only the first two of the four items are checked: they have to be the two forms of a, in
    // either order. With case counted they would be A and B.
    EXPECT_TRUE((got[0] == "a" || got[0] == "A") && (got[1] == "a" || got[1] == "A"))
        << got[0] << got[1];
}

// The partial sort leaves the first k rows in order at the end of the array, the very first one
// last, and adds the rows that tie with the k-th.
TEST_F(BdtaSortCol, PartialSortWithTies)
{
    std::vector<int32_t> v = {5, 1, 3, 1, 1};
    auto it = items_of<int32_t>(7, v);
    uint32_t count = 0;
    // Asks for two rows, but three hold the value 1, so the count comes back as 3 and those rows
    // take the last three places.
    bdta3_heap_part_sort_col(&env_, 5, 2, it.data(), nullptr, sort2_cmp_simple_int, 'A', &count);
    EXPECT_EQ(count, 3u);
    for (uint32_t i = 5 - count; i < 5; i++) {
        EXPECT_EQ(v[it[i].row], 1);
    }

    struct Case {
        uint32_t n, k;
        uint8_t dir;
    };
    // Besides ordinary cuts, these take all rows but one, exactly all, more than there are, and
    // none.
    const Case cases[] = {{50, 1, 'A'},  {50, 10, 'A'}, {50, 10, 'D'}, {50, 49, 'A'}, {50, 50, 'D'},
                          {50, 80, 'A'}, {1, 1, 'A'},   {4, 0, 'A'},   {2, 1, 'D'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " dir " << c.dir);
        bool desc = c.dir == 'D';
        // Ten different values keep ties at the cut likely.
        std::vector<int32_t> x = random_ints(c.n, 0, 9, c.n * 31 + c.k);
        auto xi = items_of<int32_t>(7, x);
        bdta3_heap_part_sort_col(&env_, c.n, c.k, xi.data(), nullptr, sort2_cmp_simple_int, c.dir,
                                 &count);
        std::vector<int32_t> ref = x;
        uint32_t k = std::min(c.k, c.n);
        std::partial_sort(ref.begin(), ref.begin() + k, ref.end(),
                          [&](int32_t a, int32_t b) { return desc ? b < a : a < b; });
        uint32_t want = k;
        // With k at 0 there is no last chosen value to tie with, and ref[k - 1] would lie outside
        // the array.
        if (k > 0) {
            want += (uint32_t)std::count(ref.begin() + k, ref.end(), ref[k - 1]);
        }
        // partial_sort leaves the part after k in no fixed order, so the places of the ties are
        // filled with the boundary value they must hold.
        for (uint32_t i = k; i < want; i++) {
            ref[i] = ref[k - 1];
        }
        EXPECT_EQ(count, want);
        /* The chosen rows from the very end backwards are the first ones in order. */
        for (uint32_t i = 0; i < count && i < c.n; i++) {
            EXPECT_EQ(x[xi[c.n - 1 - i].row], ref[i]) << i;
        }
    }
}

TEST_F(BdtaSortCol, FlagAwareHeapSort)
{
    std::vector<int32_t> v = {4, 0, 9, 0, 1, 7, 0, 3};
    // State 0 marks a NULL, 2 the ALL row and 1 a plain value. The cells of the marked rows hold
    // 0, so a sort by value alone would put ALL ahead of 1 and not at the end.
    const uint8_t states[8] = {1, 0, 1, 2, 1, 1, 0, 1};
    for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
        auto it = items_of<int32_t>(7, v);
        for (uint32_t i = 0; i < 8; i++) {
            it[i].state = states[i];
        }
        bdta3_heap_sort_col_with_null_flag(&env_, 8, it.data(), sort2_cmp_simple_int, dir);
        std::vector<std::string> got;
        for (auto& i : it) {
            got.push_back(i.state == 0 ? "N" : i.state == 2 ? "ALL" : std::to_string(v[i.row]));
        }
        std::vector<std::string> want = {"N", "N", "1", "3", "4", "7", "9", "ALL"};
        if (dir == 'D') {
            // The whole order turns round, marked rows included: ALL comes first and the NULLs
            // last. The plain values are all different, so no tie is affected.
            std::reverse(want.begin(), want.end());
        }
        EXPECT_EQ(got, want);
    }
}

// Spreads keys of both signs over a million each way, since the sign bit needs its own treatment
// when real numbers are ordered by their bits.
template <class T>
std::vector<T>
random_reals(uint32_t n, uint32_t seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<T> v(n);
    for (auto& x : v) {
        x = (T)d(g);
    }
    return v;
}

TEST_F(BdtaSortCol, RadixSortOfRealKeys)
{
    for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
        SCOPED_TRACE(dir);
        bool desc = dir == 'D';
        std::vector<float> f = random_reals<float>(2000, 3);
        // Negative and positive zero compare equal but differ in their bits. The value check below
        // cannot tell them apart, hence the separate look at their places.
        f[5] = -0.0f;
        f[6] = 0.0f;
        f[7] = f[8] = 12.5f;
        // The smallest value above zero; it has to land after both zeros and not between them.
        f[9] = std::numeric_limits<float>::denorm_min();
        f[10] = -std::numeric_limits<float>::max();
        auto fi = items_of<float>(10, f);
        ASSERT_EQ(bdta3_count_sort_col_float(&env_, m(), 10, 2000, fi.data(), dir), 1);
        EXPECT_EQ(values_in(f, rows_of(fi)), values_in(f, stable_rows(f, desc)));
        /* -0.0 and 0.0 sit side by side at the sign border. */
        auto rows = rows_of(fi);
        auto p5 = std::find(rows.begin(), rows.end(), 5u) - rows.begin();
        auto p6 = std::find(rows.begin(), rows.end(), 6u) - rows.begin();
        // Either zero may come first, so only the distance is checked.
        EXPECT_EQ(std::abs(p5 - p6), 1);
        EXPECT_EQ(budget_used(), 0u);

        std::vector<double> d = random_reals<double>(3000, 4);
        d[0] = -0.0;
        d[1] = 0.0;
        d[2] = d[3] = -7.25;
        d[4] = std::numeric_limits<double>::max();
        auto di = items_of<double>(11, d);
        ASSERT_EQ(bdta3_count_sort_col_double(&env_, m(), 11, 3000, di.data(), dir), 1);
        EXPECT_EQ(values_in(d, rows_of(di)), values_in(d, stable_rows(d, desc)));
        EXPECT_EQ(budget_used(), 0u);
    }
    /* Declines: a refused reservation, SORT_OPT_SIZE 0, no memory. */
    std::vector<double> d = random_reals<double>(10, 5);
    auto di = items_of<double>(11, d);
    // One cause is set at a time and put back before the next, so each refusal has a single
    // reason.
    sort_init_global_sort_buf(0);
    EXPECT_EQ(bdta3_count_sort_col_double(&env_, m(), 11, 10, di.data(), 'A'), 0);
    sort_init_global_sort_buf(1024);
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 0);
    EXPECT_EQ(bdta3_count_sort_col_double(&env_, m(), 11, 10, di.data(), 'A'), 0);
    ini_set_value(INI_PARA_SORT_OPT_SIZE, 16);
    size_t before = live();
    // Two pieces are handed out and the third is refused; both have to be back when the sort
    // declines.
    counted_.fail_after = 2;
    EXPECT_EQ(bdta3_count_sort_col_double(&env_, m(), 11, 10, di.data(), 'A'), 0);
    counted_.fail_after = -1;
    EXPECT_EQ(live(), before);
    EXPECT_EQ(budget_used(), 0u);
    // A single item is in order already and counts as done.
    EXPECT_EQ(bdta3_count_sort_col_float(&env_, m(), 10, 1, di.data(), 'A'), 1);
}

TEST_F(BdtaSortCol, DataArrayByType)
{
    bdta3* b = block({7}, 2);
    for (int t = 0; t < 60; t++) {
        // Types 4, 30 to 51 and 54 upward have no value array. The block stays of type 7
        // throughout, so the answer depends on the type that is passed and not on the column.
        bool holds = (t <= 3 || (t >= 5 && t <= 29) || t == 52 || t == 53);
        EXPECT_EQ(bdta3_get_data_arr_by_type(&b->cols[0], (uint16_t)t),
                  holds ? b->cols[0].data->values : nullptr)
            << t;
    }
    // For D and A the case makes no difference; for L it picks the direction.
    EXPECT_TRUE(xsort2_is_desc('d') && xsort2_is_desc('l') && !xsort2_is_desc('L'));
    EXPECT_TRUE(xsort2_is_asc('a') && xsort2_is_asc('L') && !xsort2_is_asc('l'));
}

/* The text comparers behind a call the sort cannot see through: the order the sort
 * gave before it read texts itself. */
int32_t
str_by_call(xqenv* env, const void* l, const void* r, uint16_t f)
{
    return sort2_cmp_simple_str(env, l, r, f);
}

// Does for the blank-aware comparer what str_by_call does for the plain one.
int32_t
str_with_blank_by_call(xqenv* env, const void* l, const void* r, uint16_t f)
{
    return sort2_cmp_simple_str_with_blank(env, l, r, f);
}

/* Text sorts compare texts in line and settle most comparisons on a few leading
 * bytes of every text read once (SORT_OPT_SIZE 0 leaves those out); either way the
 * rows come out in exactly the order of the comparer called for every pair, ties
 * included. The texts share long leading runs, end inside one another, carry
 * counted trailing blanks, zero and high bytes, and repeat. */
TEST_F(BdtaSortCol, TextKeysKeepTheComparersOrder)
{
    std::mt19937 g(5);
    const char* const heads[] = {"", "customer-", "customer-00", "a", "ab\xff"};
    // Characters below and above the blank, a zero byte and bytes with the high bit set, so signed
    // comparison or stopping at a zero would change the order. As a plain array it has no
    // terminator, and sizeof gives just these ten.
    const char alphabet[] = {'0', '1', '9', ' ', 'a', 'A', '\0', '\x7f', '\x80', '\xff'};
    const int32_t saved_blanks = global_dta_var.blank_cmp_flag;
    for (uint32_t n : {5u, 40u, 64u, 300u, 4000u}) {
        std::vector<std::string> text(n);
        std::vector<bdta3_colstr> cells(n);
        for (uint32_t i = 0; i < n; i++) {
            std::string t = heads[g() % 5];
            // Every seventh row repeats an earlier one; row 0 has none before it and always gets a
            // fresh text.
            if (i % 7 != 0 || i == 0) {
                for (uint32_t k = g() % 12; k > 0; k--) {
                    t += alphabet[g() % sizeof alphabet];
                }
            } else {
                t = text[g() % i];  // a repeat, or one cut short
                // Drops the last byte about half the time, which makes a text that ends inside
                // another; an empty one has nothing to drop.
                t.resize(t.size() - (t.empty() ? 0 : g() % 2));
            }
            text[i] = t;
        }
        // A second loop, because the cells keep pointers into the strings: all texts have to be
        // final before their addresses are taken.
        for (uint32_t i = 0; i < n; i++) {
            cells[i].len = (int32_t)text[i].size();
            // About a quarter of the cells draw a count from 0 to 2; the blanks are only counted
            // and are not in the bytes.
            cells[i].n_blanks = (int32_t)(g() % 4 == 0 ? g() % 3 : 0);
            cells[i].data = text[i].data();
        }
        struct Road {
            sort2_cmp_fun cmp;
            sort2_cmp_fun by_call;
        };
        const Road roads[] = {{sort2_cmp_simple_str, str_by_call},
                              {sort2_cmp_simple_str_with_blank, str_with_blank_by_call}};
        // With counted blanks compared, a text that ends inside another may sort after
        // it: the keys must leave that to the comparer.
        for (int32_t blanks : {0, 1}) {
            global_dta_var.blank_cmp_flag = blanks;
            for (const Road& road : roads) {
                for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
                    for (uint16_t flags : {(uint16_t)0, (uint16_t)0x100}) {
                        SCOPED_TRACE(testing::Message()
                                     << n << " " << dir << " " << flags << " "
                                     << (road.cmp == sort2_cmp_simple_str) << " " << blanks);
                        std::vector<bdta3_sort_item> keyed(n), in_line(n), called(n);
                        for (uint32_t i = 0; i < n; i++) {
                            // Three equal copies in row order, since the order of ties depends on
                            // where the items start.
                            keyed[i] = in_line[i] = called[i] = bdta3_sort_item{&cells[i], i, 1};
                        }
                        ini_set_value(INI_PARA_SORT_OPT_SIZE, 16);
                        bdta3_sort_col(&env_, m(), 2, n, keyed.data(), nullptr, road.cmp, dir,
                                       flags);
                        EXPECT_EQ(budget_used(), 0u);
                        bdta3_sort_col(&env_, m(), 2, n, called.data(), nullptr, road.by_call, dir,
                                       flags);
                        ini_set_value(INI_PARA_SORT_OPT_SIZE, 0);
                        bdta3_sort_col(&env_, m(), 2, n, in_line.data(), nullptr, road.cmp, dir,
                                       flags);
                        // Compares the row numbers themselves: leading bytes and in-line comparing
                        // may save calls but may not move even a tie.
                        EXPECT_EQ(rows_of(keyed), rows_of(called));
                        EXPECT_EQ(rows_of(in_line), rows_of(called));
                        // Counted blanks against bytes below a blank make no total
                        // order; without them the rows are in key order.
                        for (uint32_t i = 1; i < n && blanks == 0; i++) {
                            int32_t c = road.cmp(&env_, keyed[i - 1].cell, keyed[i].cell, flags);
                            // Neighbours have to be in order or equal. For a descending sort the
                            // sign is turned, so one check serves both directions.
                            ASSERT_LE(dir == 'D' ? -c : c, 0) << i;
                        }
                    }
                }
            }
        }
    }
    global_dta_var.blank_cmp_flag = saved_blanks;
}

}  // namespace
