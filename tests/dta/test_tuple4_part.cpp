/* Partition lookup over bound blocks built with the block functions: the range and
 * list examples, the list-only search, malformed blocks, and a reference search over
 * random bound sets. */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_rec_fixture.h"
#include "xq/bdta3.h"

namespace {

// The code the lookups return when no row takes the key or the block is refused. Tests build
// three-column blocks (key, result, flag) with make(), pass a key to one of the lookups and
// compare row numbers, with row() folding this code to -1. Tests that call a lookup directly
// compare against the constant itself.
constexpr int32_t kNoPart = -2731;

/* One bound row: a key value (or a catch-all or NULL), the result and the flag. */
struct Bound {
    // A value row carries a key in i or s, depending on the block's key type. An all row takes the
    // keys that no earlier row took, and a null row matches the NULL key of a list.
    enum Kind { value, all, null } kind = value;
    int32_t i = 0;
    std::string s;
    // Stored in column 1. NodeOfARow reads it back as the node number of the row that was found.
    int32_t result = 0;
    // Stored in column 2. With 1 a range bound also takes the key equal to it, so bound 20 keeps
    // key 20; with 0 key 20 goes on to the next row.
    int32_t inclusive = 0;
};

// Fixture that owns each block a test creates. Blocks go into one list and are freed in TearDown
// through the same counting memory object they were allocated from, so a block missing from the
// list shows up as a failed live count.
class Part : public ::testing::Test {
protected:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    // Taken from ses, so ses has to stay declared above it: members are initialized in declaration
    // order.
    xqenv* env = ses.env.get();
    std::vector<bdta3*> blocks;

    void SetUp() override { xqerr_sys_init(0, 1); }
    void TearDown() override
    {
        for (bdta3* b : blocks) {
            bdta3_free2(env, &mem.mo, b);
        }
        EXPECT_EQ(mem.live, 0);
    }

    bdta3* make(int16_t key_type, const std::vector<Bound>& rows)
    {
        // The lookups expect exactly this shape: the key column first, then two INTEGER columns
        // (type 7) for result and flag. Other shapes are built by hand in
        // MalformedBlocksAreRefused.
        uint16_t types[3] = {(uint16_t)key_type, 7, 7};
        // Capacity is at least one row, so make(7, {}) still gives a real block, and a refusal of
        // it comes from its zero row count.
        bdta3* b = bdta3_create_with_col_data_ex(
            env, &mem.mo, 3, types, (uint32_t)std::max<size_t>(rows.size(), 1), __FILE__, __LINE__);
        EXPECT_NE(b, nullptr);
        for (uint32_t r = 0; r < rows.size(); r++) {
            dop_data v;
            memset(&v, 0, sizeof v);
            v.s.data = v.s.buf;
            const Bound& bd = rows[r];
            // Catch-all and NULL rows differ from values by state alone; their i stays 0 and their
            // string is not assigned.
            v.state = bd.kind == Bound::all    ? DOP_STATE_ALL
                      : bd.kind == Bound::null ? DOP_STATE_NULL
                                               : DOP_STATE_VALUE;
            if (key_type == 7) {
                v.i.value = bd.i;
            } else if (bd.kind == Bound::value) {
                nstr_assign_fast_with_blank(&v.s, (uint32_t)bd.s.size(), 0, bd.s.data());
            }
            EXPECT_EQ(bdta3_put_fld_data(env, b, &v, &mem.mo, r, 0), 0);
            dop_data x;
            memset(&x, 0, sizeof x);
            x.i.state = DOP_STATE_VALUE;
            x.i.value = bd.result;
            EXPECT_EQ(bdta3_put_fld_data(env, b, &x, &mem.mo, r, 1), 0);
            x.i.value = bd.inclusive;
            EXPECT_EQ(bdta3_put_fld_data(env, b, &x, &mem.mo, r, 2), 0);
        }
        // Set by hand after the rows are filled, which lets a test later claim a different count
        // on the same block.
        b->n_rows = (uint32_t)rows.size();
        // Registered before the block is handed out, so it is freed even when the test stops early
        // at a failed ASSERT.
        blocks.push_back(b);
        return b;
    }

    // An absent value becomes a NULL-state key with value 0, so the lookup has to go by the state
    // and not mistake it for key 0.
    static dop_data int_key(std::optional<int32_t> v)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.i.state = v ? DOP_STATE_VALUE : DOP_STATE_NULL;
        d.i.value = v.value_or(0);
        return d;
    }
    static dop_data str_key(std::optional<std::string> v)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        if (v) {
            nstr_assign_fast_with_blank(&d.s, (uint32_t)v->size(), 0, v->data());
        } else {
            d.s.state = DOP_STATE_NULL;
        }
        return d;
    }

    /* Row index of the lookup, or -1 for -2731. */
    int64_t row(const bdta3* b, dop_data key, int32_t list, uint16_t kind = 0xFFFF,
                int32_t null_order = 5)
    {
        dop_data* keys[1] = {&key};
        // A start value that no expected result uses, so a lookup that returns without writing its
        // output is noticed in both the found and the not-found case.
        uint32_t out = 12345;
        int32_t rc = tuple4_calc_sub_r_l_tab(env, keys, b, list, &out, kind, null_order);
        if (rc < 0) {
            // A miss has to give this exact code and also set the output to 0xFFFF; another
            // negative code fails the test rather than passing as a plain miss.
            EXPECT_EQ(rc, kNoPart);
            EXPECT_EQ(out, 0xFFFFu);
            return -1;
        }
        EXPECT_EQ(rc, 0);
        return out;
    }
    // Same idea as row() for the list-only search, but any negative return becomes -1 without
    // checking the code or the output.
    int64_t list_row(const bdta3* b, dop_data key, uint16_t kind)
    {
        dop_data* keys[1] = {&key};
        uint32_t out = 12345;
        int32_t rc = tuple4_calc_sub_r_l_tab_for_list_partition(env, keys, b, &out, kind);
        return rc < 0 ? -1 : (int64_t)out;
    }
};

// The flag comes before the result: ib(20, 1) is an inclusive bound, while ib(20, 0, 7) is an
// exclusive one with result 7.
Bound
ib(int32_t v, int32_t incl = 0, int32_t result = 0)
{
    Bound b;
    b.i = v;
    b.inclusive = incl;
    b.result = result;
    return b;
}

// Has to be the last row of a block, as the tests place it, since it stands for whatever the rows
// before it leave over.
Bound
all_b(int32_t result = 0)
{
    Bound b;
    b.kind = Bound::all;
    b.result = result;
    return b;
}

Bound
sb(const char* s, int32_t result = 0)
{
    Bound b;
    b.s = s;
    b.result = result;
    return b;
}

// Placed first in the lists here, matching null order 5, which row() uses by default and which
// sorts NULL below the values.
Bound
null_b()
{
    Bound b;
    b.kind = Bound::null;
    return b;
}

TEST_F(Part, RangeBounds)
{
    // Three layouts of the same bounds. In full, row 0 takes keys below 10, row 1 takes 10 to 19
    // and row 2 the rest. Without the catch-all, open has no row for 20 and up. The flag in incl
    // moves key 20 back into row 1.
    const bdta3* full = make(7, {ib(10), ib(20), all_b()});
    const bdta3* open = make(7, {ib(10), ib(20)});
    const bdta3* incl = make(7, {ib(10), ib(20, 1), all_b()});
    const struct {
        const bdta3* b;
        std::optional<int32_t> key;
        int64_t row;
    } cases[] = {
        {full, 15, 1}, {full, 20, 2}, {full, 25, 2},  {full, std::nullopt, 0},
        {full, 5, 0},  {full, 10, 1}, {open, 20, -1}, {open, 25, -1},
        {open, 19, 1}, {incl, 20, 1}, {incl, 10, 1},  {incl, 21, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row(c.b, int_key(c.key), 0), c.row) << c.key.value_or(-999);
    }
    /* The failure is pushed with the lookup's name. */
    row(open, int_key(25), 0);
    // Has to stop the test when the stack is empty, because the next lines index the entry at
    // n_ents - 1.
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_EQ(env->err_stk.ents[env->err_stk.n_ents - 1].code, kNoPart);
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "tuple4_calc_sub_r_l_tab");
    /* NULL order 6 puts a NULL key above the bounds: past the last row for kind 1,
     * the last row for kind 8. */
    EXPECT_EQ(row(full, int_key(std::nullopt), 0, 1, 6), -1);
    EXPECT_EQ(row(full, int_key(std::nullopt), 0, 8, 6), 2);
    /* Range questions: the last row before 20 and at or before the end. */
    EXPECT_EQ(row(open, int_key(25), 0, 8), 1);
    EXPECT_EQ(row(open, int_key(25), 0, 10), 1);
    // The same key under two kinds: kind 8 gives row 1, whose keys 10 to 19 lie before 20, and
    // kind 7 gives row 2, where keys from 20 on are kept.
    EXPECT_EQ(row(full, int_key(20), 0, 8), 1);
    EXPECT_EQ(row(full, int_key(20), 0, 7), 2);
}

TEST_F(Part, ListValues)
{
    // Type 0 keys are strings. Row 0 is NULL, 1 is A, 2 is C and 3 the catch-all, so B and Z are
    // unlisted, B between two values and Z above them.
    const bdta3* full = make(0, {null_b(), sb("A"), sb("C"), all_b()});
    const bdta3* open = make(0, {null_b(), sb("A"), sb("C")});
    const struct {
        const bdta3* b;
        std::optional<std::string> key;
        int64_t row;
    } cases[] = {
        {full, "C", 2}, {full, "B", 3},  {full, std::nullopt, 0}, {full, "A", 1},
        {full, "Z", 3}, {open, "B", -1}, {open, "C", 2},          {open, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // With the list argument at 1 a key must equal a value: B gets row 3 from the catch-all in
        // full and nothing in open, where a range lookup would have settled on C.
        EXPECT_EQ(row(c.b, str_key(c.key), 1), c.row) << c.key.value_or("NULL");
    }

    /* The range-question kinds over list values. */
    const struct {
        // The catch-all changes the answer for an unlisted key: B with kind 8 gives row 3 in full,
        // but row 1, the last value below B, in open. A listed C with kind 8 steps back to row 1
        // even in full.
        const bdta3* b;
        std::string key;
        uint16_t kind;
        int64_t row;
    } kinds[] = {
        {full, "B", 8, 3},  {full, "C", 8, 1},  {full, "C", 7, 3}, {full, "A", 10, 1},
        {full, "B", 9, 2},  {full, "Z", 7, 3},  {full, "0", 9, 1}, {open, "B", 8, 1},
        {open, "B", 10, 1}, {open, "C", 7, -1}, {open, "Z", 8, 2}, {open, "Z", 1, -1},
    };
    for (const auto& c : kinds) {
        EXPECT_EQ(row(c.b, str_key(c.key), 1, c.kind), c.row) << c.key << " kind " << c.kind;
    }

    // The list-only search leaves out the catch-all and the NULL row although full has both. B
    // with kind 1 finds nothing, B with kind 8 gives row 1 instead of 3, and "0" with kind 8 gives
    // -1 rather than the NULL row in front of A.
    const struct {
        std::string key;
        uint16_t kind;
        int64_t row;
    } list_cases[] = {
        {"B", 9, 2},  {"B", 8, 1},      {"Z", 10, 2}, {"Z", 7, -1},  {"C", 1, 2},
        {"B", 1, -1}, {"A", 0xFFFF, 1}, {"0", 7, 1},  {"0", 10, -1}, {"0", 9, 1},
        {"0", 8, -1}, {"A", 2, -1},     {"A", 3, -1},
    };
    for (const auto& c : list_cases) {
        EXPECT_EQ(list_row(full, str_key(c.key), c.kind), c.row) << c.key << " kind " << c.kind;
    }
}

TEST_F(Part, NodeOfARow)
{
    // 0x10003 is 65539, too large for the int16_t node; its low 16 bits are 3, which is what key 5
    // expects below.
    const bdta3* b = make(7, {ib(10, 0, 0x10003), ib(20, 0, 7), all_b(9)});
    const bdta3* open = make(7, {ib(10, 0, 1), ib(20, 0, 2)});
    const struct {
        const bdta3* b;
        int32_t key;
        int32_t list;
        uint16_t kind;
        int32_t rc;
        int16_t node;
    } cases[] = {
        {b, 5, 0, 1, 0, 3}, /* the INTEGER cut to 16 bits */
        {b, 15, 0, 1, 0, 7},    {b, 99, 0, 1, 0, 9}, {open, 99, 0, 1, kNoPart, -1},
        {open, 99, 0, 8, 0, 2},
    };
    for (const auto& c : cases) {
        dop_data key = int_key(c.key);
        dop_data* keys[1] = {&key};
        // Neither a result in the blocks nor the failure value, so the miss on open proves that -1
        // is written to the node and not just returned as a code.
        int16_t node = 77;
        EXPECT_EQ(tuple4_calc_list_and_range_ep_seqno(env, 1, keys, c.b, &node, c.list, c.kind),
                  c.rc)
            << c.key;
        EXPECT_EQ(node, c.node) << c.key;
    }
    // B is unlisted and takes result 6 from the catch-all; C takes its own 5. The keys array
    // points at k, so assigning k anew changes the key for the second call.
    const bdta3* list = make(0, {sb("A", 4), sb("C", 5), all_b(6)});
    dop_data k = str_key(std::string("B"));
    dop_data* keys[1] = {&k};
    int16_t node = 0;
    ASSERT_EQ(tuple4_calc_list_and_range_ep_seqno(env, 1, keys, list, &node, 1, 1), 0);
    EXPECT_EQ(node, 6);
    k = str_key(std::string("C"));
    ASSERT_EQ(tuple4_calc_list_and_range_ep_seqno(env, 1, keys, list, &node, 1, 1), 0);
    EXPECT_EQ(node, 5);
}

/* The loader's tuple shell hands its own operands to the lookup. */
TEST_F(Part, LookupThroughTheLoadersShell)
{
    const bdta3* b = make(7, {ib(10), ib(20), all_b()});
    tuple4* t = tuple4_space_without_data_create(env, &mem.mo, 1, 0);
    ASSERT_NE(t, nullptr);
    dop_data own = int_key(17);
    // The field points at a local operand, so own must outlive the lookup. Key 17 lies between 10
    // and 20 and gives row 1.
    t->flds[0] = &own;
    uint32_t out = 0;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, t->flds, b, 0, &out, 0xFFFF, 5), 0);
    EXPECT_EQ(out, 1u);
    // The shell comes from mem but is not in the blocks list, so it has to be freed here for the
    // live count in TearDown to reach 0.
    tuple4_free(env, &mem.mo, t, nullptr);
}

TEST_F(Part, MalformedBlocksAreRefused)
{
    // An ordinary key that full-shaped blocks accept, so the refusals below are due to the block
    // and not to the key.
    dop_data key = int_key(1);
    dop_data* keys[1] = {&key};
    uint32_t out = 0;
    int16_t node = 0;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, nullptr, 0, &out, 1, 5), kNoPart);
    bdta3* empty = make(7, {});
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, empty, 0, &out, 1, 5), kNoPart);
    EXPECT_EQ(tuple4_calc_list_and_range_ep_seqno(env, 1, keys, empty, &node, 0, 1), kNoPart);
    EXPECT_EQ(tuple4_calc_sub_r_l_tab_for_list_partition(env, keys, empty, &out, 1), kNoPart);

    uint16_t two[2] = {7, 7};
    bdta3* narrow = bdta3_create_with_col_data_ex(env, &mem.mo, 2, two, 2, __FILE__, __LINE__);
    blocks.push_back(narrow);
    // Claims a row, so that the block is refused for its two columns and not for being empty.
    narrow->n_rows = 1;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, narrow, 0, &out, 1, 5), kNoPart);

    /* More rows claimed than the columns hold. */
    bdta3* over = make(7, {ib(10), all_b()});
    // The block has room for two rows. Each kind of damage to it is undone before the next is
    // applied, so every refusal has a single cause.
    over->n_rows = 100000;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, over, 0, &out, 1, 5), kNoPart);
    over->n_rows = 2;
    /* A result column that is not INTEGER. */
    over->types[1] = 8;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, over, 0, &out, 1, 5), kNoPart);
    over->types[1] = 7;
    /* A key column whose data is not of its type. */
    over->types[0] = 2;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, over, 0, &out, 1, 5), kNoPart);
    over->types[0] = 7;
    // With all damage undone the same block works again: key 1 is below 10 and is found. This
    // shows that the refusals came from the changed fields.
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, over, 0, &out, 1, 5), 0);

    /* LOB keys cannot be ordered. */
    uint16_t lob[3] = {12, 7, 7};
    bdta3* lb = bdta3_create_with_col_data_ex(env, &mem.mo, 3, lob, 1, __FILE__, __LINE__);
    blocks.push_back(lb);
    lb->n_rows = 1;
    EXPECT_EQ(tuple4_calc_sub_r_l_tab(env, keys, lb, 0, &out, 1, 5), kNoPart);
}

/* Searches that could never move end instead of looping. */
TEST_F(Part, UndecidableSearchesEnd)
{
    // The flag 5 is neither 0 nor 1, so a key equal to a bound is sent neither into that row nor
    // past it. Key 10 hits this case and must come back as a miss.
    const bdta3* odd = make(7, {ib(10, 5), ib(20, 5)});
    EXPECT_EQ(row(odd, int_key(10), 0, 1), -1);
    const bdta3* b = make(7, {ib(10), ib(20)});
    EXPECT_EQ(row(b, int_key(10), 0, 2), -1); /* kind 2 never decides an equality */
}

/* Random bound sets against a plain search over the sorted values. */
TEST_F(Part, MatchesAReferenceSearch)
{
    // The fixed seed and the use of plain remainders instead of library distributions give the
    // same bound sets on every run and platform.
    std::mt19937 rng(20261221);
    for (int round = 0; round < 200; round++) {
        int n = 1 + (int)(rng() % 12);
        std::vector<int32_t> vals;
        while ((int)vals.size() < n) {
            // The cast comes before the subtraction because rng() is unsigned and small remainders
            // would wrap. Values run from -10 to 49; repeats are drawn again, and 60 choices for
            // at most 12 values let the loop end.
            int32_t v = (int32_t)(rng() % 60) - 10;
            if (std::find(vals.begin(), vals.end(), v) == vals.end()) {
                vals.push_back(v);
            }
        }
        std::sort(vals.begin(), vals.end());
        bool catch_all = rng() % 2;
        std::vector<Bound> range, list;
        std::vector<int32_t> incl;
        for (int32_t v : vals) {
            // Only the range block gets the random flag. The list block keeps 0, as its lookups go
            // by equality.
            int32_t f = (int32_t)(rng() % 2);
            incl.push_back(f);
            range.push_back(ib(v, f));
            list.push_back(ib(v));
        }
        if (catch_all) {
            range.push_back(all_b());
            list.push_back(all_b());
        }
        const bdta3* rb = make(7, range);
        const bdta3* lb = make(7, list);
        // Runs from below the smallest possible value to above the largest, so both ends of each
        // block are tried; the random step varies which keys hit a bound exactly.
        for (int32_t key = -15; key <= 55; key += 1 + (int32_t)(rng() % 4)) {
            /* Range: the first bound above the key, or equal and inclusive. */
            int64_t want = -1;
            // For values 3 and 8 with flags 0 and 1, key 3 passes row 0 and gives 1, key 8 also
            // gives 1, and key 9 finds no bound, leaving the catch-all at row n = 2 or a miss.
            for (int i = 0; i < n; i++) {
                if (key < vals[i] || (key == vals[i] && incl[i] == 1)) {
                    want = i;
                    break;
                }
            }
            if (want < 0 && catch_all) {
                want = n;
            }
            EXPECT_EQ(row(rb, int_key(key), 0), want) << "range round " << round << " key " << key;
            /* List: the equal value, else the catch-all. */
            auto it = std::find(vals.begin(), vals.end(), key);
            int64_t lwant = it != vals.end() ? it - vals.begin() : (catch_all ? n : -1);
            EXPECT_EQ(row(lb, int_key(key), 1), lwant) << "list round " << round << " key " << key;
            // The catch-all is ignored by this search, so an unlisted key is a miss even when
            // row() gives n for it.
            EXPECT_EQ(list_row(lb, int_key(key), 1), it != vals.end() ? lwant : -1);
            /* First value at or after the key among the listed ones. */
            auto lo = std::lower_bound(vals.begin(), vals.end(), key);
            int64_t first_at = lo == vals.end() ? -1 : lo - vals.begin();
            EXPECT_EQ(list_row(lb, int_key(key), 9), first_at) << round << " " << key;
        }
        for (bdta3* b : blocks) {
            bdta3_free2(env, &mem.mo, b);
        }
        // Needed after the frees, or TearDown would free the same blocks again. Freeing per round
        // keeps two blocks alive instead of some four hundred.
        blocks.clear();
    }
}

}  // namespace
