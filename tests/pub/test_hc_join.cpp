// Hash operators on real blocks with the real column folds: key comparisons, block
// and child folds (combination, NULL spreading and marking, FNV-1a with selection,
// bloom-filter feeding through recording host slots), key blocks that borrow
// columns, the build-side buffer, the hash-buffer plan and the process-wide accounts
// under real threads.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "../dta/test_bdta3_row_fixture.h"
#include "xq/bfd.h"
#include "xq/hc.h"
#include "xq/mem.h"
#include "xq/os.h"

namespace {

/* ---------------------------------------------------------------- accounts */

TEST(HcAccount, GrantsAndFrees)
{
    // Both accounts draw on this one limit of 100 MB.
    hc_init_hj_buf(100);
    ASSERT_EQ(hc_alloc_global_hj_buf(0, 60), 1);
    ASSERT_EQ(hc_alloc_global_hj_buf(1, 30), 1);
    const struct {
        double size;
        int32_t granted;
    } asks[] = {{10, 0}, {9.5, 1}, {0.5, 0}};
    // A grant needs the sum of both accounts to stay below the limit, not reach it. With 90 in
    // use, 10 is refused, 9.5 brings the sum to 99.5, and a further 0.5 would make exactly 100.
    for (const auto& a : asks) {
        SCOPED_TRACE(a.size);
        EXPECT_EQ(hc_alloc_global_hj_buf(7, a.size), a.granted); /* any non-zero: account 1 */
    }
    double u0 = 0, u1 = 0;
    hc_get_global_hj_used_size(&u0, &u1);
    EXPECT_EQ(u0, 60);
    EXPECT_EQ(u1, 39.5);
    // Giving back 50 of 39.5 stops at 0 and doesn't go negative or touch account 0.
    hc_free_global_hj_buf(1, 50);
    hc_get_global_hj_used_size(&u0, &u1);
    EXPECT_EQ(u1, 0);
    uint32_t limit = 0, used = 0;
    // The limit can change while memory is out; the 60 MB in use stay counted against the new 62.
    hc_update_hj_buf(62);
    hc_get_global_hj_info(&limit, &used);
    EXPECT_EQ(limit, 62u);
    EXPECT_EQ(used, 60u);
    /* The slot forms: 16 and 8 bytes a slot on account 0. */
    EXPECT_EQ(hc_alloc_global_hj_buf_for_hash_table(65536), 1); /* 1 MB */
    EXPECT_EQ(hc_alloc_global_hj_buf_for_hash_table(65536), 0); /* 62 is not below 62 */
    hc_get_global_hj_used_size(&u0, &u1);
    EXPECT_EQ(u0, 61);
    // 131072 slots of 8 bytes are 1 MB, which undoes the 65536 slots of 16 bytes taken above.
    hc_free_global_hj_buf_for_hash_table5(131072);
    hc_get_global_hj_used_size(&u0, &u1);
    EXPECT_EQ(u0, 60);
    hc_destroy_hj_buf();

    // Aggregation has its own limit and counter, but the same strict rule: 9.5 + 0.5 would reach
    // 10 and is refused.
    hc_init_hagr_buf(10);
    EXPECT_EQ(hc_alloc_global_hagr_buf(9.5), 1);
    EXPECT_EQ(hc_alloc_global_hagr_buf(0.5), 0);
    EXPECT_EQ(hc_alloc_global_hagr_buf(0), 1); /* granted even at the limit */
    EXPECT_EQ(hc_alloc_global_hagr_buf_for_hash_table6(131072), 0); /* 0.5 MB */
    // This form counts 4 bytes a slot, so 262144 slots take 9.5 down to 8.5.
    hc_free_global_hagr_buf_for_hash_table6(262144); /* 1 MB */
    EXPECT_EQ(hc_get_global_hagr_used_size(), 8.5);
    hc_free_global_hagr_buf(20);
    EXPECT_EQ(hc_get_global_hagr_used_size(), 0);
    hc_get_global_hagr_info(&limit, &used);
    EXPECT_EQ(limit, 10u);
    hc_destroy_hagr_buf();

    // Each predicate tests one bit of the mode: 1, 4 and 8. 0xD is their sum, so all three hold.
    const struct {
        uint32_t mode;
        int32_t gd, g, d;
    } modes[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {4, 0, 1, 0}, {8, 0, 0, 1}, {0xD, 1, 1, 1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        EXPECT_EQ(hc_cmp_is_opt_for_grp_disintct(m.mode), m.gd);
        EXPECT_EQ(hc_cmp_is_opt_for_grp(m.mode), m.g);
        EXPECT_EQ(hc_cmp_is_opt_for_disintct(m.mode), m.d);
    }
}

/* Eight threads take and give back hash memory on both accounts while a reader
 * watches: the used amounts never pass the limit and end at 0. */
TEST(HcAccount, ThreadsNeverPassTheLimit)
{
    hc_init_hj_buf(64);
    hc_init_hagr_buf(64);
    std::atomic<bool> stop{false};
    std::atomic<int> over{0};
    std::thread watch([&] {
        while (!stop.load()) {
            double a = 0, b = 0;
            hc_get_global_hj_used_size(&a, &b);
            // A grant may never bring the sum to the limit itself, so seeing exactly 64 already
            // counts as a breach.
            if (a + b >= 64 || a < 0 || b < 0 || hc_get_global_hagr_used_size() >= 64) {
                over++;
            }
        }
    });
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; t++) {
        ts.emplace_back([t] {
            std::mt19937 rng(t);
            for (int i = 0; i < 20000; i++) {
                // Whole numbers from 1 to 16 add and subtract exactly in a double, which lets the
                // test end on an exact 0. Eight threads can ask for 128 in total, so requests can
                // be refused.
                double size = 1 + rng() % 16;
                int32_t account = (int32_t)(rng() % 2);
                // Memory is given back only after a grant; doing so after a refusal would lower
                // the amount held by the other threads.
                if (hc_alloc_global_hj_buf(account, size)) {
                    hc_free_global_hj_buf(account, size);
                }
                if (hc_alloc_global_hagr_buf(size)) {
                    hc_free_global_hagr_buf(size);
                }
            }
        });
    }
    for (auto& t : ts) {
        t.join();
    }
    // The watcher is stopped after the workers have been joined, so it looks on for as long as
    // they run.
    stop = true;
    watch.join();
    EXPECT_EQ(over.load(), 0);
    double a = 1, b = 1;
    hc_get_global_hj_used_size(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(hc_get_global_hagr_used_size(), 0);
    hc_destroy_hj_buf();
    hc_destroy_hagr_buf();
}

/* ---------------------------------------------------------------- comparisons */

dop_data
ival(std::optional<int32_t> v)
{
    dop_data d;
    // The whole operand is cleared because its first 8 bytes are later copied raw into item rows.
    memset(&d, 0, sizeof d);
    d.i.state = v ? DOP_STATE_VALUE : DOP_STATE_NULL;
    d.i.value = v.value_or(0);
    return d;
}

// Runs the same key pairs through operand arrays and through item rows. The plain comparison
// answers 2 as soon as a key is NULL on either side; the null_equ form takes a NULL pair as equal
// and goes on, so in the last case it reaches 4 against 1 and answers 1.
TEST(HcCmp, KeysAndItems)
{
    xqenv env;
    xqenv_init(&env);
    const dta_cmp_fun cmps[2] = {dta_cmp_int, dta_cmp_int};
    const struct {
        const char* name;
        std::optional<int32_t> l0, l1, r0, r1;
        int32_t plain, null_equ;
    } cases[] = {
        {"equal", 1, 2, 1, 2, 0, 0},
        {"second differs", 1, 2, 1, 3, -1, -1},
        {"NULL pair", std::nullopt, 1, std::nullopt, 1, 2, 0},
        {"one NULL", std::nullopt, 1, 5, 1, 2, 2},
        {"NULL pair then a difference", std::nullopt, 4, std::nullopt, 1, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dop_data l[2] = {ival(c.l0), ival(c.l1)}, r[2] = {ival(c.r0), ival(c.r1)};
        dop_data* lp[2] = {&l[0], &l[1]};
        dop_data* rp[2] = {&r[0], &r[1]};
        EXPECT_EQ(hc_data_cmp(&env, 2, lp, rp, cmps), c.plain);
        EXPECT_EQ(hc_data_cmp_null_equ(&env, 2, lp, rp, cmps), c.null_equ);
        /* The same keys in item rows at offsets 8 and 24, skipping offset table entry 0. */
        alignas(8) uint8_t row_a[48] = {}, row_b[48] = {};
        // Eight bytes carry the state and the INTEGER value of an operand, which is what a
        // comparer reads from the row.
        memcpy(row_a + 8, &l[0], 8);
        memcpy(row_a + 24, &l[1], 8);
        memcpy(row_b + 8, &r[0], 8);
        memcpy(row_b + 24, &r[1], 8);
        const uint16_t offs[3] = {40, 8, 24};
        // The top bit of the first field marks an item as probed: it is set in 0xF0 and clear in
        // 0x70.
        hc_item a{0xF0, row_a}, b{0x70, row_b};
        EXPECT_EQ(hc_item_item_cmp_for_key(&env, &a, &b, 2, 1, offs, cmps), c.plain);
        // The key count and the first table entry come in the opposite order from the call above:
        // here entry 1 first, then 2 keys.
        EXPECT_EQ(hc_mini_item_cmp_for_key(&env, &a, 1, 2, offs, rp, cmps), c.plain);
        const uint16_t direct[2] = {8, 24};
        if (c.plain != 2) {
            /* No NULL test: the comparers decide. */
            EXPECT_EQ(hc_item_mini_cmp_mini(&env, &a, &b, 2, direct, cmps), c.plain);
        }
        EXPECT_EQ(hc_item_is_probed(&a), 1);
        EXPECT_EQ(hc_item_is_probed(&b), 0);
    }
}

/* ---------------------------------------------------------------- folds */

/* Column folds that write a constant, or fail. */
int32_t
fold5(xqenv*, bdta3_col*, uint32_t n, uint32_t* out)
{
    for (uint32_t i = 0; i < n; i++) {
        out[i] = 5;
    }
    return 0;
}
int32_t
fold7(xqenv*, bdta3_col*, uint32_t n, uint32_t* out)
{
    for (uint32_t i = 0; i < n; i++) {
        out[i] = 7;
    }
    return 0;
}
int32_t
fold_fail(xqenv*, bdta3_col*, uint32_t, uint32_t*)
{
    // Leaves the output array unwritten, so a caller must not use the folds after an error.
    return -6105;
}

// Joins a context, a descriptor and an operator to the memory that the base fixture supplies. A
// test fills in the descriptor and the child blocks before it calls an operator function. The
// descriptor keeps raw pointers, so the folds vector must not be reassigned or grown after
// folds.data() is taken.
class HcJoin : public rowtest::RowFixture {
protected:
    hc_exec_ctx ctx{};
    hc_op_desc desc{};
    hc_op op{};
    std::vector<bfd_fold_fun> folds;
    void SetUp() override
    {
        // The base set-up comes first, because the context below takes its environment and memory
        // object from it.
        RowFixture::SetUp();
        ctx.env = &env_;
        ctx.mem = m();
        ctx.rows_per_blk = 1000;
        op.ctx = &ctx;
        op.desc = &desc;
    }
    bfd_fold_fun int_fold() { return bfd_get_fold_fun(&env_, 7, 0); }
    /* A block of INT columns; values v(c, r), NULL where null(c, r). */
    bdta3* ints(uint16_t cols, uint32_t rows, std::function<int32_t(uint16_t, uint32_t)> v,
                std::function<bool(uint16_t, uint32_t)> null = nullptr)
    {
        bdta3* b = block(std::vector<uint16_t>(cols, 7), rows < 1 ? 1 : rows);
        for (uint16_t c = 0; c < cols; c++) {
            bool any = false;
            for (uint32_t r = 0; r < rows; r++) {
                bool n = null != nullptr && null(c, r);
                any |= n;
                set_int(b, c, r, n ? std::nullopt : std::optional<int32_t>(v(c, r)));
            }
            // The column flag must match the states just written: a single NULL clears it.
            b->cols[c].all_not_null = any ? 0 : 1;
        }
        b->n_rows = rows;
        return b;
    }
    /* The expected classic combination of real folds over columns cols of b. */
    std::vector<uint32_t> expect(bdta3* b, std::vector<uint16_t> cols)
    {
        std::vector<uint32_t> out(b->n_rows), next(b->n_rows);
        for (size_t k = 0; k < cols.size(); k++) {
            // The first key's folds go straight into the result, so a single key isn't mixed at
            // all.
            EXPECT_EQ(
                int_fold()(&env_, &b->cols[cols[k]], b->n_rows, k == 0 ? out.data() : next.data()),
                0);
            for (uint32_t r = 0; k > 0 && r < b->n_rows; r++) {
                // Later keys multiply first and then XOR, so the order of the keys matters. The
                // product wraps at 32 bits.
                out[r] = (out[r] * 16777619u) ^ next[r];
            }
        }
        return out;
    }
};

TEST_F(HcJoin, BlockFolds)
{
    bdta3* b = ints(2, 3, [](uint16_t c, uint32_t r) { return (int32_t)(c * 10 + r); });
    uint32_t out[3] = {};
    int32_t code = 1;
    const bfd_fold_fun consts[2] = {fold5, fold7};
    hc_batch_calc_fold(&env_, m(), b, 2, nullptr, consts, out, &code);
    EXPECT_EQ(code, 0);
    // 5 * 16777619 is 0x050007DF, and XOR with 7 gives 0x050007D8.
    EXPECT_EQ(out[0], 0x050007D8u);
    hc_batch_calc_fold_xor(&env_, m(), b, 2, nullptr, consts, out, &code);
    EXPECT_EQ(out[1], 3u);
    /* One key: the column's own folds in both forms. */
    const bfd_fold_fun real[2] = {int_fold(), int_fold()};
    const uint16_t second[1] = {1};
    hc_batch_calc_fold(&env_, m(), b, 1, second, real, out, &code);
    // The list picks the column while the fold still comes from position 0 of the fold array:
    // folds go by key, not by column.
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), expect(b, {1}));
    hc_batch_calc_fold(&env_, m(), b, 2, nullptr, real, out, &code);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), expect(b, {0, 1}));
    /* A failing first fold ends both forms with its code. */
    const bfd_fold_fun bad[2] = {fold_fail, fold7};
    for (auto f : {hc_batch_calc_fold, hc_batch_calc_fold_xor}) {
        code = 0;
        f(&env_, m(), b, 2, nullptr, bad, out, &code);
        EXPECT_EQ(code, -6105);
    }
    /* A key count that is not the column count without a list, a column past it. */
    hc_batch_calc_fold(&env_, m(), b, 1, nullptr, real, out, &code);
    // Without a list the keys are the block's columns in order, so 1 key against 2 columns is
    // refused.
    EXPECT_EQ(code, -6119);
    const uint16_t past[1] = {2};
    hc_batch_calc_fold(&env_, m(), b, 1, past, real, out, &code);
    // Column 2 is the first number past the end of a block with columns 0 and 1.
    EXPECT_EQ(code, -6119);
}

// Combining two keys needs room for the second key's folds. Up to 1,000 rows this works while
// allocation is made to fail; one row more needs an allocation and reports -503 when it can't have
// it.
TEST_F(HcJoin, ScratchOfTheCallerUpToAThousandRows)
{
    const bfd_fold_fun real[2] = {int_fold(), int_fold()};
    for (uint32_t rows : {1000u, 1001u}) {
        SCOPED_TRACE(rows);
        bdta3* b = ints(2, rows, [](uint16_t c, uint32_t r) { return (int32_t)(r * 3 + c); });
        std::vector<uint32_t> out(rows);
        int32_t code = 1;
        counted_.fail_after = 0; /* any allocation now fails */
        hc_batch_calc_fold(&env_, m(), b, 2, nullptr, real, out.data(), &code);
        // Allocation works again before the second call, which must then succeed for both sizes.
        counted_.fail_after = -1;
        EXPECT_EQ(code, rows == 1000 ? 0 : -503);
        hc_batch_calc_fold(&env_, m(), b, 2, nullptr, real, out.data(), &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out, expect(b, {0, 1}));
    }
}

/* Which block and list each kind folds for each side. */
TEST_F(HcJoin, ChildFoldsByKindAndSide)
{
    // The three blocks hold values from separate ranges, so the folds reveal which block was read.
    bdta3* left = ints(3, 4, [](uint16_t c, uint32_t r) { return (int32_t)(100 + c * 7 + r); });
    bdta3* right = ints(3, 4, [](uint16_t c, uint32_t r) { return (int32_t)(500 + c * 5 + r); });
    bdta3* own = ints(3, 4, [](uint16_t c, uint32_t r) { return (int32_t)(900 + c * 3 + r); });
    op.left.blk = left;
    op.right.blk = right;
    op.own_left = own;
    // The first list names columns 0 and 1, the second columns 2 and 1, so a fold made with the
    // wrong list shows up as well.
    const hc_key_ent a[2] = {{0, 0}, {0, 1}};
    const hc_key_ent bl[2] = {{0, 2}, {0, 1}};
    folds = {int_fold(), int_fold()};
    desc.n_keys = 2;
    desc.keys_a = a;
    desc.keys_b = bl;
    desc.folds = folds.data();
    // Kind 199 folds each side's own child, the left with the first list and the right with the
    // second. Kind 230 swaps children and lists together. Kind 252 reads own_left with the second
    // list for the left side, and the right child with the first list for the right. The side
    // letter works in either case.
    const struct {
        uint16_t kind;
        char side;
        bdta3* blk;
        std::vector<uint16_t> cols;
    } cases[] = {
        {199, 'L', left, {0, 1}},  {199, 'R', right, {2, 1}}, {230, 'L', right, {2, 1}},
        {230, 'r', left, {0, 1}},  {252, 'l', own, {2, 1}},   {252, 'R', right, {0, 1}},
        {251, 'R', right, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + c.side);
        op.kind = c.kind;
        uint32_t out[4] = {};
        ASSERT_EQ(hc_batch_calc_child_fold(&op, out, c.side), 0);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 4), expect(c.blk, c.cols));
        uint8_t flags[10000];
        int32_t any = 5;
        // The marking form refuses kind 251, although the plain form accepts it.
        ASSERT_EQ(hc_batch_calc_child_fold_and_mark_key_null_flag(&op, out, c.side, &any, flags),
                  c.kind == 251 ? -6119 : 0);
        if (c.kind != 251) {
            EXPECT_EQ(std::vector<uint32_t>(out, out + 4),
                      expect(c.kind == 252 && c.side == 'R' ? right : c.blk, c.cols));
            EXPECT_EQ(any, 0);
        }
    }
    op.kind = 1;
    uint32_t out[4];
    EXPECT_EQ(hc_batch_calc_child_fold(&op, out, 'L'), -6119);
    EXPECT_EQ(top_func(), "hc_batch_calc_child_fold");
    /* The computed-key block supplies keys with the source flag. */
    op.kind = 199;
    // A first member of 1 takes the column from the computed block, 0 from the child, so one key
    // list can mix both.
    const hc_key_ent mixed[2] = {{1, 0}, {0, 1}};
    desc.keys_a = mixed;
    op.computed = right;
    ASSERT_EQ(hc_batch_calc_child_fold(&op, out, 'L'), 0);
    std::vector<uint32_t> k0 = expect(right, {0}), k1 = expect(left, {1});
    for (uint32_t r = 0; r < 4; r++) {
        EXPECT_EQ(out[r], (k0[r] * 16777619u) ^ k1[r]);
    }
}

/* A fold of 0 for NULLs (this scripted fold) spreads them over their row numbers. */
int32_t
fold_null_zero(xqenv*, bdta3_col* col, uint32_t n, uint32_t* out)
{
    for (uint32_t i = 0; i < n; i++) {
        out[i] = col->data->states[i] == 0 ? 0 : 77;
    }
    return 0;
}

// Column 0 is NULL in rows 0, 4 and 9. Spreading replaces the shared NULL fold by the row number,
// so such rows don't all meet in one chain; marking sets a flag for each row with a NULL key.
TEST_F(HcJoin, NullSpreadingAndMarking)
{
    bdta3* left = ints(
        2, 12, [](uint16_t, uint32_t r) { return (int32_t)r; },
        [](uint16_t c, uint32_t r) { return c == 0 && (r == 0 || r == 4 || r == 9); });
    op.left.blk = left;
    op.right.blk = left;
    const hc_key_ent one[1] = {{0, 0}};
    folds = {fold_null_zero, int_fold()};
    desc.n_keys = 1;
    desc.keys_a = one;
    desc.keys_b = one;
    desc.folds = folds.data();
    desc.spread_null = 1;
    op.kind = 251;
    uint32_t out[12] = {};
    ASSERT_EQ(hc_batch_calc_child_fold(&op, out, 'L'), 0);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[4], 4u);
    EXPECT_EQ(out[9], 9u);
    EXPECT_EQ(out[1], 77u);

    // The kind changes because the marking form doesn't take 251.
    op.kind = 199;
    uint8_t flags[10000];
    // The fill of 9 tells flags that were written as 0 from flags that were never touched.
    memset(flags, 9, sizeof flags);
    int32_t any = 0;
    ASSERT_EQ(hc_batch_calc_child_fold_and_mark_key_null_flag(&op, out, 'L', &any, flags), 0);
    EXPECT_EQ(any, 1);
    for (uint32_t r = 0; r < 12; r++) {
        EXPECT_EQ(flags[r], (r == 0 || r == 4 || r == 9) ? 1 : 0) << r;
    }
    // Twelve rows still clear the whole array, so the caller must always supply 10,000 flags,
    // however small the block is.
    EXPECT_EQ(flags[9999], 0);

    /* A block over the 10,000 flags is refused before any flag is written. */
    bdta3* big = ints(1, 10001, [](uint16_t, uint32_t r) { return (int32_t)r; });
    op.left.blk = big;
    memset(flags, 9, sizeof flags);
    std::vector<uint32_t> wide(10001);
    EXPECT_EQ(hc_batch_calc_child_fold_and_mark_key_null_flag(&op, wide.data(), 'L', &any, flags),
              -6102);
    EXPECT_EQ(flags[0], 9);
}

TEST_F(HcJoin, Fnv1aFoldWithSelection)
{
    bdta3* left = ints(
        2, 6, [](uint16_t c, uint32_t r) { return (int32_t)(c * 100 + r); },
        [](uint16_t c, uint32_t r) { return (c == 0 && r == 1) || (c == 1 && r == 4); });
    op.left.blk = left;
    op.right.blk = left;
    op.kind = 199;
    const hc_key_ent keys[2] = {{0, 0}, {0, 1}};
    bfd_fold_fun fnv = bfd_get_fold_fun3(&env_, 7, 0);
    ASSERT_NE(fnv, nullptr);
    folds = {fnv, fnv};
    desc.n_keys = 2;
    desc.keys_a = keys;
    desc.keys_b = keys;
    desc.folds = folds.data();
    uint32_t out[6], k0[6], k1[6];
    uint32_t sel[6], n = 0;
    // Folds are written for all six rows, while sel lists only the rows whose keys can match. The
    // count n says how much of sel is valid.
    ASSERT_EQ(hc_batch_calc_child_fnv1a_fold(&op, out, 'L', sel, &n), 0);
    ASSERT_EQ(fnv(&env_, &left->cols[0], 6, k0), 0);
    ASSERT_EQ(fnv(&env_, &left->cols[1], 6, k1), 0);
    for (uint32_t r = 0; r < 6; r++) {
        uint32_t h = k0[r];
        for (int b = 0; b < 4; b++) {
            // The second key's fold is mixed in byte by byte, lowest byte first, with the XOR
            // before the multiplication. The block folds above multiply first and mix whole words,
            // so the two results can't be compared.
            h = (h ^ ((k1[r] >> (8 * b)) & 0xFF)) * 16777619u;
        }
        EXPECT_EQ(out[r], h) << r;
    }
    // Row 1 drops out for its NULL in key 0 and row 4 for its NULL in key 1.
    EXPECT_EQ(std::vector<uint32_t>(sel, sel + n), (std::vector<uint32_t>{0, 2, 3, 5}));
    /* NULLs of the second key match each other: only the first key's NULL row goes. */
    const int16_t null_equ[2] = {0, 1};
    // The flags are set per key. With 0 for key 0, row 1 stays out; with 1 for key 1, row 4 comes
    // back.
    desc.null_equ = null_equ;
    ASSERT_EQ(hc_batch_calc_child_fnv1a_fold(&op, out, 'L', sel, &n), 0);
    EXPECT_EQ(std::vector<uint32_t>(sel, sel + n), (std::vector<uint32_t>{0, 2, 3, 4, 5}));
    /* One key: the rows whose state is not NULL, or every row when NULLs match. */
    desc.n_keys = 1;
    desc.null_equ = nullptr;
    // With one key, column 1 no longer counts, so its NULL in row 4 doesn't exclude that row.
    ASSERT_EQ(hc_batch_calc_child_fnv1a_fold(&op, out, 'L', sel, &n), 0);
    EXPECT_EQ(std::vector<uint32_t>(sel, sel + n), (std::vector<uint32_t>{0, 2, 3, 4, 5}));
    const int16_t all[1] = {1};
    desc.null_equ = all;
    ASSERT_EQ(hc_batch_calc_child_fnv1a_fold(&op, out, 'L', sel, &n), 0);
    EXPECT_EQ(n, 6u);
}

/* A recording bloom filter behind host slots 31-34. */
struct Filter {
    // The hooks are plain functions without an object to work on, so the record is static and
    // outlives a test; it has to be cleared before use.
    static inline std::vector<std::string> calls;
    static inline std::vector<uint32_t> folds;
    static inline hc_bf bf{};
    static inline os_mutex2 mutex;
    static void insert(void* first, uint32_t fold)
    {
        // Only folds sent to this filter are recorded. The pointer that arrives is the filter's
        // own first field, which the test sets to the filter's address.
        if (first == &bf) {
            folds.push_back(fold);
        }
    }
    static hc_bf* find(hc_exec_ctx*, uint32_t id1, uint32_t id2)
    {
        calls.push_back("find " + std::to_string(id1) + "/" + std::to_string(id2));
        // Only first id 1 is known, so the other descriptor exercises the path for a filter that
        // isn't found.
        return id1 == 1 ? &bf : nullptr;
    }
    static void done(hc_bf*, uint64_t tick) { calls.push_back(tick != 0 ? "done" : "done 0"); }
    static void elapsed(hc_bf*, uint64_t us) { calls.push_back(us >= 1 ? "elapsed" : "elapsed 0"); }
};

TEST_F(HcJoin, BloomFiltersGetTheirColumnsFolds)
{
    dta_hook_fn saved[4];
    // Four neighbouring slots are saved here and put back at the end; otherwise later tests would
    // call into this recorder.
    memcpy(saved, &global_dta_hook[DTA_HOOK_BF_INSERT], sizeof saved);
    bdta3* left = ints(2, 5, [](uint16_t c, uint32_t r) { return (int32_t)(c * 31 + r); });
    op.left.blk = left;
    op.right.blk = left;
    op.kind = 227;
    const hc_key_ent keys[2] = {{0, 0}, {0, 1}};
    folds = {int_fold(), int_fold()};
    // The first number is the key a filter belongs to. The descriptors stand in reverse key order,
    // yet the lookups below come in key order, 3/4 before 1/2.
    const hc_bf_desc bfs[2] = {{1, 1, 2}, {0, 3, 4}};
    desc.n_keys = 2;
    // keys_b stays null: for this kind both the 'R' and the 'L' call are folded through keys_a.
    desc.keys_a = keys;
    desc.folds = folds.data();
    desc.n_bf = 2;
    desc.bfs = bfs;
    os_mutex2_create(&Filter::mutex);
    Filter::bf = hc_bf{&Filter::bf, 1, &Filter::mutex};
    Filter::calls.clear();
    Filter::folds.clear();
    global_dta_hook[DTA_HOOK_BF_INSERT] = (dta_hook_fn)Filter::insert;
    global_dta_hook[DTA_HOOK_BF_FIND] = (dta_hook_fn)Filter::find;
    global_dta_hook[DTA_HOOK_BF_DONE] = (dta_hook_fn)Filter::done;
    global_dta_hook[DTA_HOOK_BF_ELAPSED] = (dta_hook_fn)Filter::elapsed;
    uint32_t out[5];
    ASSERT_EQ(hc_batch_calc_child_fold_and_bf(&op, out, 'R'), 0);
    /* Key 0's filter (ids 3/4) is not found; key 1's (ids 1/2) takes key 1's folds. */
    EXPECT_EQ(Filter::calls,
              (std::vector<std::string>{"find 3/4", "find 1/2", "elapsed", "elapsed", "done"}));
    // The filter receives key 1's own folds, before they are combined with key 0's.
    EXPECT_EQ(Filter::folds, expect(left, {1}));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), expect(left, {0, 1}));
    /* A filter not in use is left alone. */
    Filter::bf.in_use = 0;
    Filter::calls.clear();
    ASSERT_EQ(hc_batch_calc_child_fold_and_bf(&op, out, 'L'), 0);
    // The lookup still happens, but neither inserts nor timings follow it.
    EXPECT_EQ(Filter::calls, (std::vector<std::string>{"find 3/4", "find 1/2"}));
    os_mutex2_free(&Filter::mutex);
    memcpy(&global_dta_hook[DTA_HOOK_BF_INSERT], saved, sizeof saved);
}

/* ---------------------------------------------------------------- key blocks */

TEST_F(HcJoin, KeyBlocksBorrowColumns)
{
    bdta3* left = ints(3, 4, [](uint16_t c, uint32_t r) { return (int32_t)(c + r); });
    bdta3* right = ints(3, 4, [](uint16_t c, uint32_t r) { return (int32_t)(c * r); });
    bdta3* computed = ints(1, 4, [](uint16_t, uint32_t r) { return (int32_t)(r * r); });
    op.left.blk = left;
    op.right.blk = right;
    op.computed = computed;
    op.kind = 199;
    // For the left side, key 0 is column 2 of the child and key 1 is column 0 of the computed
    // block.
    const hc_key_ent a[2] = {{0, 2}, {1, 0}};
    const hc_key_ent b[2] = {{0, 1}, {0, 0}};
    const int16_t types[2] = {7, 7};
    desc.n_keys = 2;
    desc.keys_a = a;
    desc.keys_b = b;
    desc.key_types = types;
    bdta3* kl = hc_create_key(&op, 'L');
    ASSERT_NE(kl, nullptr);
    // Equal data pointers mean that the column is borrowed: the key block is valid only as long as
    // the block that lends it.
    EXPECT_EQ(kl->cols[0].data, left->cols[2].data);
    EXPECT_EQ(kl->cols[1].data, computed->cols[0].data);
    EXPECT_EQ(kl->cols[0].attached, 1u);
    bdta3* kr = hc_create_key(&op, 'R');
    ASSERT_NE(kr, nullptr);
    EXPECT_EQ(kr->cols[0].data, right->cols[1].data);
    /* A new right batch is attached again. */
    bdta3* next = ints(3, 2, [](uint16_t, uint32_t r) { return (int32_t)r; });
    op.right.blk = next;
    // The same key block is pointed at the new batch and takes its row count, so no new block is
    // needed for each batch.
    hc_right_key_reattach_right_child(&op, kr);
    EXPECT_EQ(kr->cols[0].data, next->cols[1].data);
    EXPECT_EQ(kr->n_rows, 2u);
    op.right.blk = right;

    /* The key block of a build: the computed key copied (cap 8), the rest borrowed;
     * the second call appends. */
    bdta3* blk = nullptr;
    // A null block pointer makes the call create the block; later calls pass it in again and
    // append.
    ASSERT_EQ(hc_create_blk_key(m(), &op, 8, left, &blk), 0);
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(blk->cols[0].data, left->cols[2].data);
    EXPECT_NE(blk->cols[1].data, computed->cols[0].data);
    EXPECT_EQ(blk->n_rows, 4u);
    ASSERT_EQ(hc_create_blk_key(m(), &op, 8, left, &blk), 0);
    EXPECT_EQ(blk->n_rows, 8u);
    // Row 7 is row 3 of the second append, and the computed key holds 3 * 3 = 9 there.
    EXPECT_EQ(get_int(blk, 1, 7), 9);
    /* A third batch would pass the capacity. */
    EXPECT_EQ(hc_create_blk_key(m(), &op, 8, left, &blk), -6102);
    EXPECT_EQ(top_func(), "hc_create_blk_key");

    /* Kind 199 over a block holding the child's columns and then the computed keys. */
    bdta3* both = ints(4, 4, [](uint16_t c, uint32_t r) { return (int32_t)(c * 1000 + r); });
    bdta3* dh = hc_create_key_with_dhhj(&op, 'L', both);
    ASSERT_NE(dh, nullptr);
    EXPECT_EQ(dh->cols[0].data, both->cols[2].data);
    EXPECT_EQ(dh->cols[1].data, both->cols[3].data); /* left has 3 columns */

    /* Enveloped: the columns plus two fresh INTEGER columns. */
    bdta3* env_blk = hc_envelop_child_bdta_for_opt(&env_, m(), left, 16);
    ASSERT_NE(env_blk, nullptr);
    EXPECT_EQ(env_blk->n_cols, 5);
    EXPECT_EQ(env_blk->cols[1].data, left->cols[1].data);
    // The last of the two added columns, at index 3 + 1 = 4, starts out flagged as free of NULLs.
    EXPECT_EQ(env_blk->cols[4].all_not_null, 1u);
    EXPECT_EQ(env_blk->n_rows, 4u);

    for (bdta3* k : {kl, kr, blk, dh, env_blk}) {
        bdta3_free2(&env_, m(), k);
    }
    // A null block is accepted, so clean-up code needs no test of its own.
    bdta3_free2(&env_, m(), nullptr);
}

// The two added columns count towards a limit of 4,096: 4095 + 2 is refused and 4094 + 2 just
// fits.
TEST_F(HcJoin, EnvelopRefusesTooManyColumns)
{
    bdta3* wide = block(std::vector<uint16_t>(4095, 7), 1);
    EXPECT_EQ(hc_envelop_child_bdta_for_opt(&env_, m(), wide, 4), nullptr);
    bdta3* most = block(std::vector<uint16_t>(4094, 7), 1);
    bdta3* e = hc_envelop_child_bdta_for_opt(&env_, m(), most, 4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->n_cols, 4096);
    bdta3_free2(&env_, m(), e);
}

// With no buffer passed, hc_left_bdta_get makes one with the given capacity and copies the block
// in; with a buffer passed, it appends and returns the same pointer.
TEST_F(HcJoin, BuildSideBuffer)
{
    bdta3* a = ints(
        2, 3, [](uint16_t c, uint32_t r) { return (int32_t)(c * 10 + r); },
        [](uint16_t c, uint32_t r) { return c == 1 && r == 2; });
    bdta3* b = ints(2, 2, [](uint16_t c, uint32_t r) { return (int32_t)(c * 10 + r + 50); });
    bdta3* buf = hc_left_bdta_get(&env_, m(), 6, b, nullptr);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->cols[1].all_not_null, 1u);
    ASSERT_EQ(hc_left_bdta_get(&env_, m(), 6, a, buf), buf);
    EXPECT_EQ(buf->n_rows, 5u);
    // Appending one NULL clears the column's flag for the whole buffer, though the first block had
    // none.
    EXPECT_EQ(buf->cols[1].all_not_null, 0u);
    // Row 2 is the first appended row, after the two rows of b.
    EXPECT_EQ(get_int(buf, 0, 2), 0);
    EXPECT_EQ(state(buf, 1, 4), DOP_STATE_NULL);
    /* No room for another three rows. */
    EXPECT_EQ(hc_left_bdta_get(&env_, m(), 6, a, buf), nullptr);
    EXPECT_EQ(buf->n_rows, 5u);
    uint32_t cap = 6;
    // 5 + 2 rows pass the capacity of 6, so there is no room; in the next call 2 + 3 fit.
    EXPECT_EQ(hc_blk_is_not_full(&cap, buf, b), 0);
    EXPECT_EQ(hc_blk_is_not_full(&cap, b, a), 1);
    bdta3_free2(&env_, m(), buf);

    /* With the two extra columns, from listed rows. */
    const int32_t e1[3] = {7, 8, 9}, e2[3] = {-7, -8, -9};
    const uint32_t rows[2] = {2, 0};
    bdta3* opt = hc_left_bdta_get_for_opt(&env_, m(), 8, a, nullptr, e1, e2, rows, 2);
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->n_cols, 4);
    EXPECT_EQ(opt->n_rows, 2u);
    EXPECT_EQ(get_int(opt, 0, 0), 2);
    // The extra values are looked up by source row, not by output position: output row 0 comes
    // from row 2 and so gets e1[2] = 9.
    EXPECT_EQ(get_int(opt, 2, 0), 9);
    EXPECT_EQ(get_int(opt, 3, 1), -7);
    // Without a row list the first three rows are taken in order, which brings the buffer to 2 + 3
    // = 5 rows.
    ASSERT_EQ(hc_left_bdta_get_for_opt(&env_, m(), 8, a, opt, e1, e2, nullptr, 3), opt);
    EXPECT_EQ(opt->n_rows, 5u);
    EXPECT_EQ(get_int(opt, 2, 4), 9);
    const uint32_t bad[1] = {3};
    // Row 3 doesn't exist in a block of three rows, so the list is refused.
    EXPECT_EQ(hc_left_bdta_get_for_opt(&env_, m(), 8, a, opt, e1, e2, bad, 1), nullptr);
    bdta3_free2(&env_, m(), opt);
}

/* The plan's row counts for capacities of 12, 4.6, 4.4 and 0.5 blocks. */
TEST_F(HcJoin, HashBufferPlan)
{
    bdta3* row = ints(1, 1, [](uint16_t, uint32_t) { return 0; });
    desc.n_keys = 0;
    ctx.init_buf_mb = 10;
    ctx.max_buf_mb = 20;
    op.kind = 199;
    hc_hash_buf_info plan{};
    hc_hash_buf_info_init(&op, row, &plan, 0);
    ASSERT_GT(plan.row_bytes, 48u);
    // The expected count is the budget in bytes divided by the row size that the first call worked
    // out.
    uint64_t rows = 10ull * 1048576 / plan.row_bytes;
    EXPECT_EQ(plan.init_rows, rows);
    EXPECT_EQ(plan.max_rows, 20ull * 1048576 / plan.row_bytes);
    const struct {
        double blocks;
        double want_blocks; /* 0: unchanged */
    } cases[] = {{12.0, 0}, {4.6, 5}, {4.4, 0}, {0.5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        // The block size is derived from the row count, so the budget holds the wanted number of
        // blocks whatever a row weighs. 4.6 blocks are raised to 5 and 0.5 to 1, while 4.4 and 12
        // stay as they are.
        ctx.rows_per_blk = (uint32_t)((double)rows / c.blocks);
        hc_hash_buf_info_init(&op, row, &plan, 0);
        uint64_t want = c.want_blocks == 0 ? rows : (uint64_t)c.want_blocks * ctx.rows_per_blk;
        EXPECT_EQ(plan.init_rows, want);
        EXPECT_GE(plan.size_mb, 10.0);
    }
    /* Kind 252 and the cap flag stop at 65,534 rows; the estimate form of 46/53. */
    ctx.rows_per_blk = 1000;
    ctx.init_buf_mb = 100;
    hc_hash_buf_info_init(&op, row, &plan, 1);
    // With the flag set the row count is cut but the 100 MB stay in the plan; kind 252 below cuts
    // the rows and lowers the size too.
    EXPECT_EQ(plan.init_rows, 65534u);
    EXPECT_EQ(plan.size_mb, 100.0);
    op.kind = 252;
    hc_hash_buf_info_init(&op, row, &plan, 0);
    EXPECT_EQ(plan.init_rows, 65534u);
    EXPECT_LT(plan.size_mb, 100.0);
    const int16_t t53[1] = {53};
    desc.kind_word = 46;
    desc.n_types = 1;
    desc.types = t53;
    op.left.est_rows = 41;
    hc_hash_buf_info_init(&op, row, &plan, 0);
    // The plan here follows the child's estimate plus one, 41 + 1, and not the memory budget.
    EXPECT_EQ(plan.init_rows, 42u);
    /* Full when the rows left are fewer than the block's. */
    plan.max_rows = 10;
    plan.used_rows = 9;
    // One row is left and the block has one, so it still fits; with 10 used none is left.
    EXPECT_EQ(hc_left_buf_is_full(&plan, row), 0);
    plan.used_rows = 10;
    EXPECT_EQ(hc_left_buf_is_full(&plan, row), 1);
}

TEST_F(HcJoin, NullColumnsGiveTheirMemoryBack)
{
    hc_init_hj_buf(100);
    // 1 MB is taken first, so that the account has something from which the freed column can be
    // subtracted.
    ASSERT_EQ(hc_alloc_global_hj_buf(0, 1), 1);
    bdta3* b = ints(
        2, 1024, [](uint16_t, uint32_t r) { return (int32_t)r; },
        [](uint16_t c, uint32_t) { return c == 1; });
    hc_hash_buf_info plan{};
    plan.row_bytes = 64;
    plan.max_rows = 10;
    ASSERT_EQ(m()->kind, RT_MEMOBJ_POOL);
    ASSERT_EQ(hc_free_null_coldata_if_necessary(&env_, m(), &plan, b), 0);
    EXPECT_NE(b->cols[0].data->values, nullptr);
    // A column that is NULL throughout loses its value array, so its states must be checked before
    // values is followed.
    EXPECT_EQ(b->cols[1].data->values, nullptr);
    // 1,024 values of 4 bytes are 4,096 bytes, room for 64 more rows of 64 bytes: the maximum goes
    // from 10 to 74.
    EXPECT_EQ(plan.max_rows, 10u + 1024 * 4 / 64);
    double u0 = 0, u1 = 0;
    hc_get_global_hj_used_size(&u0, &u1);
    // The same 4,096 bytes leave account 0, which falls from 1 to 0.99609375 MB.
    EXPECT_DOUBLE_EQ(u0, 1.0 - 4096.0 / 1048576);
    hc_destroy_hj_buf();

    int16_t* copy = nullptr;
    int16_t any = 9;
    // Without flags there is nothing to copy, so a null heap is fine; the output flag is still
    // written, from 9 to 0.
    ASSERT_EQ(hc_set_key_null_equ_flag(&env_, nullptr, nullptr, 0, &copy, &any), 0);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(any, 0);
    mem_heap* heap =
        mem_heap_create_low(&env_, nullptr, nullptr, 256, nullptr, __FILE__, __LINE__, 0);
    ASSERT_NE(heap, nullptr);
    const int16_t flags[3] = {0, 0, 1};
    ASSERT_EQ(hc_set_key_null_equ_flag(&env_, heap, flags, 3, &copy, &any), 0);
    // One flag set anywhere is enough, here the last of three.
    EXPECT_EQ(any, 1);
    EXPECT_EQ(copy[2], 1);
    mem_heap_free(&env_, heap);
}

}  // namespace
