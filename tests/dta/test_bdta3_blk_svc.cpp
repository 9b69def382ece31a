// Whole-block services: copies and clones over real memory objects (every piece
// given back), LOB column tests, size estimates and type classes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"

namespace {

using rowtest::RowFixture;

// Supplies the block that the copy and clone tests share. Its 150-byte text is longer than the 144
// bytes of local space a three-row text column has, so copying it needs memory of its own.
class BlockSvc : public RowFixture {
protected:
    /* INT (all present), VARCHAR with a NULL and a long text, DOUBLE. */
    bdta3* source()
    {
        bdta3* s = block({7, 2, 11}, 3);
        for (uint32_t r = 0; r < 3; r++) {
            set_int(s, 0, r, (int32_t)(r * 10));
            set_double(s, 2, r, r + 0.5);
        }
        // Set by hand for the INT column alone, so a copy has one flag that is set and one that is
        // not to carry over.
        s->cols[0].all_not_null = 1;
        set_str(s, 1, 0, "abc", 2);
        set_str(s, 1, 1, std::nullopt);
        set_str(s, 1, 2, std::string(150, 'z'));
        s->n_rows = 3;
        return s;
    }
};

TEST_F(BlockSvc, CopyIntoUsedBlock)
{
    bdta3* s = source();
    bdta3* d = block({7, 2, 11}, 3);
    // The target already holds a longer text in this cell, so the copy has to replace a used value
    // and not just fill an empty one.
    set_str(d, 1, 0, std::string(200, 'y'));
    d->n_rows = 1;
    ASSERT_EQ(bdta3_copy(&env_, m(), s, d), 0);
    EXPECT_EQ(d->n_rows, 3u);
    EXPECT_EQ(d->cols[0].all_not_null, 1u);
    EXPECT_EQ(d->cols[1].all_not_null, 0u);
    for (uint32_t r = 0; r < 3; r++) {
        EXPECT_EQ(get_int(d, 0, r), (int32_t)(r * 10));
    }
    EXPECT_EQ(text(d, 1, 0), "abc");
    EXPECT_EQ(cell(d, 1, 0)->n_blanks, 2);
    EXPECT_EQ(state(d, 1, 1), 0);
    EXPECT_EQ(text(d, 1, 2), std::string(150, 'z'));
    /* The copy's texts are its own. */
    EXPECT_NE(cell(d, 1, 2)->data, cell(s, 1, 2)->data);
    memset(cell(s, 1, 0)->data, 'Q', 3);
    EXPECT_EQ(text(d, 1, 0), "abc");
}

// With no rows there are no values to move, yet the target's 2 rows must go to 0 and the column
// flags must still be taken over.
TEST_F(BlockSvc, CopyOfNoRowsKeepsFlags)
{
    bdta3* s = block({7, 2}, 2);
    s->cols[0].all_not_null = 1;
    bdta3* d = block({7, 2}, 2);
    d->n_rows = 2;
    ASSERT_EQ(bdta3_copy(&env_, m(), s, d), 0);
    EXPECT_EQ(d->n_rows, 0u);
    EXPECT_EQ(d->cols[0].all_not_null, 1u);
    EXPECT_EQ(d->cols[1].all_not_null, 0u);
}

TEST_F(BlockSvc, FailedCopyLeavesTargetEmpty)
{
    bdta3* s = source();
    bdta3* d = block({7, 2, 11}, 3);
    // Makes the first allocation fail, which the copy cannot avoid because of the long text. It is
    // set back to -1 straight after, so that later allocations succeed.
    counted_.fail_after = 0;
    EXPECT_EQ(bdta3_copy(&env_, m(), s, d), -503);
    counted_.fail_after = -1;
    EXPECT_EQ(d->n_rows, 0u);
    EXPECT_EQ(top_func(), "bdta3_copy");
    EXPECT_EQ(top_code(), -503);
}

TEST_F(BlockSvc, Clone)
{
    bdta3* s = source();
    bdta3* c = nullptr;
    ASSERT_EQ(bdta3_clone(&env_, m(), s, &c, 10), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->n_rows, 3u);
    EXPECT_EQ(c->cols[1].data->capacity, 10u);
    EXPECT_EQ(text(c, 1, 2), std::string(150, 'z'));
    EXPECT_EQ(get_int(c, 0, 2), 20);
    // The clone belongs to the caller, who gives it back through the same memory object.
    bdta3_free2(&env_, m(), c);

    /* A capacity below the rows is raised to them rather than overrun. */
    c = nullptr;
    ASSERT_EQ(bdta3_clone(&env_, m(), s, &c, 1), 0);
    EXPECT_EQ(c->cols[0].data->capacity, 3u);
    EXPECT_EQ(get_int(c, 0, 2), 20);
    bdta3_free2(&env_, m(), c);
}

TEST_F(BlockSvc, FailedCloneIsFreed)
{
    size_t base = live();
    bdta3* s = source();
    size_t with_src = live();
    (void)base;
    // A marker that is never dereferenced: if out still equals it, the failed clone did not write
    // its result pointer.
    bdta3* sentinel = (bdta3*)0x1;
    bdta3* out = sentinel;

    /* A class column cannot be held in a block. */
    uint16_t types[2] = {7, 119};
    bdta3* k = bdta3_create_ex(&env_, m(), 2, types, __FILE__, __LINE__);
    ASSERT_NE(k, nullptr);
    // Just the INT column gets storage. The count taken after this includes k itself, so any
    // excess after the failed clone would be a piece of the clone left behind.
    ASSERT_EQ(bdta3_col_data_create_low(&env_, m(), &k->cols[0], 7, 2), 0);
    size_t with_k = live();
    EXPECT_EQ(bdta3_clone(&env_, m(), k, &out, 2), -7150);
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(top_func(), "bdta3_clone");
    EXPECT_EQ(live(), with_k);
    bdta3_free2(&env_, m(), k);
    EXPECT_EQ(live(), with_src);

    // Moves the failure one allocation further each round, so that cleanup is tried from different
    // stages of a half-built clone. Rounds in which the clone needs fewer allocations succeed;
    // their result is freed and the marker restored for the next round.
    for (int after = 0; after < 8; after++) {
        SCOPED_TRACE(after);
        counted_.fail_after = after;
        int32_t rc = bdta3_clone(&env_, m(), s, &out, 3);
        counted_.fail_after = -1;
        if (rc == 0) {
            bdta3_free2(&env_, m(), out);
            out = sentinel;
            continue;
        }
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(out, sentinel);
        EXPECT_EQ(live(), with_src);
    }
}

// Types 12 and 19 count as LOB. A null list asks about all columns, whereas a real list with count
// 0 asks about none, so the same block answers 1 and 0. An index past the last column is ignored.
TEST_F(BlockSvc, ContainsBlob)
{
    bdta3* b = block({7, 12, 2, 19}, 1);
    bdta3* plain = block({7, 2}, 1);
    const uint16_t a[] = {0, 2};
    const uint16_t lob[] = {1};
    const uint16_t text_col[] = {3};
    const uint16_t out_of_range[] = {9};
    EXPECT_EQ(bdta3_fields_contain_blob(b, a, 2), 0);
    EXPECT_EQ(bdta3_fields_contain_blob(b, lob, 1), 1);
    EXPECT_EQ(bdta3_fields_contain_blob(b, text_col, 1), 1);
    EXPECT_EQ(bdta3_fields_contain_blob(b, lob, 0), 0);
    EXPECT_EQ(bdta3_fields_contain_blob(b, nullptr, 0), 1);
    EXPECT_EQ(bdta3_fields_contain_blob(plain, nullptr, 0), 0);
    EXPECT_EQ(bdta3_fields_contain_blob(b, out_of_range, 1), 0);
}

/* A LOB value: a 47-byte head with the length in the short or the long form. */
std::string
lob_head(uint8_t kind, uint64_t len)
{
    std::string h(47, '\0');
    h[0] = (char)kind;
    // Kind 4 uses the long form: 8 bytes at offset 39, which end exactly at byte 47, with all ones
    // in the short field at offset 9. Other kinds keep a 32-bit length at offset 9.
    if (kind == 4) {
        cpu_write_lint64((uint8_t*)h.data() + 39, len);
        cpu_write_4bytes((uint8_t*)h.data() + 9, 0xFFFFFFFFu);
    } else {
        cpu_write_4bytes((uint8_t*)h.data() + 9, (uint32_t)len);
    }
    return h;
}

TEST_F(BlockSvc, AverageRowSize)
{
    EXPECT_EQ(bdta3_calc_avg_row_size(nullptr), 0u);

    bdta3* num = block({7, 11}, 2);
    EXPECT_EQ(bdta3_calc_avg_row_size(num), 0u);
    num->n_rows = 2;
    // Fixed-width columns add their value size: 4 + 8.
    EXPECT_EQ(bdta3_calc_avg_row_size(num), 12u);

    bdta3* small = block({2, 17, 18, 6}, 4);
    set_str(small, 0, 0, "x");
    small->n_rows = 4;
    // The three string types count their whole local space, 48 bytes per row, however little is in
    // use: one "x" in four rows changes nothing. Type 6 adds 2.
    EXPECT_EQ(bdta3_calc_avg_row_size(small), 48u + 48 + 48 + 2);

    /* Local space of 96 bytes: 60 local, then 60 that spills over. */
    bdta3* over = block({2}, 2);
    set_str(over, 0, 0, std::string(60, 'a'));
    set_str(over, 0, 1, std::string(60, 'b'));
    over->n_rows = 2;
    // Checks the precondition of the sum below: after the first 60 bytes 36 are left, too few for
    // the second text, and the local space is then marked as full.
    ASSERT_EQ(over->cols[0].data->space_used, over->cols[0].data->space_end);
    // The spilled text is charged its 60 bytes plus 56 of overhead: 212 over 2 rows is 106.
    EXPECT_EQ(bdta3_calc_avg_row_size(over), (96u + 60 + 56) / 2);

    /* A NULL row is skipped; the walk ends inside the local space. */
    bdta3* over2 = block({2}, 3);
    set_str(over2, 0, 0, std::string(200, 'a'));
    set_str(over2, 0, 1, std::nullopt);
    set_str(over2, 0, 2, std::string(10, 'b'));
    over2->n_rows = 3;
    // 466 over 3 rows gives 155 in whole numbers. The NULL row adds no bytes but still counts as a
    // row.
    EXPECT_EQ(bdta3_calc_avg_row_size(over2), (144u + 200 + 56 + 10 + 56) / 3);

    bdta3* lob = block({12}, 2);
    set_str(lob, 0, 0, lob_head(1, 1000));
    set_str(lob, 0, 1, std::nullopt);
    lob->n_rows = 2;
    // The length recorded in the head is what counts, not the 47 bytes stored: 1000 over 2 rows.
    EXPECT_EQ(bdta3_calc_avg_row_size(lob), 500u);

    bdta3* huge = block({7, 19}, 1);
    set_str(huge, 1, 0, lob_head(4, 5000000000ull));
    huge->n_rows = 1;
    // 5000000000 does not fit in 32 bits, so the result stops at 0xFFFFFFFE instead of wrapping.
    EXPECT_EQ(bdta3_calc_avg_row_size(huge), 0xFFFFFFFEu);
}

struct RowsCase {
    uint16_t n;
    uint32_t row_size;
    uint64_t total;
    uint32_t kind;
    uint32_t rows;
};

TEST_F(BlockSvc, RowsBySize)
{
    // Kinds 5, 11 and 12 get three quarters of the rows, 612 of 816. Very small totals still give
    // 1 row, no columns give 0, and a row size of 0 with a huge total stops at the 32-bit maximum.
    const RowsCase cases[] = {
        {2, 10, 10000, 0, 816},  {2, 10, 10000, 5, 612},
        {2, 10, 10000, 11, 612}, {2, 10, 10000, 12, 612},
        {2, 10, 10000, 4, 816},  {2, 10, 150, 0, 1},
        {2, 10, 200, 0, 1},      {2, 10, 205, 0, 1},
        {0, 10, 10000, 0, 0},    {1, 0, 1ull << 40, 0, 0xFFFFFFFFu},
    };
    // Only its address is used, as a non-null first argument; with null the result is 0.
    int ctx = 0;
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(bdta3_calc_rows_by_size(&ctx, c.n, c.row_size, c.total, c.kind), c.rows);
    }
    EXPECT_EQ(bdta3_calc_rows_by_size(nullptr, 2, 10, 10000, 0), 0u);
}

TEST_F(BlockSvc, PlsqlTypeClasses)
{
    struct Case {
        uint16_t a, b;
        int32_t same;
    };
    // Some pairs appear in both orders, since the answer must not depend on which type comes
    // first. Different numbers may share a class, as 0 and 2 do, while 7 and 8 do not.
    const Case cases[] = {
        {9, 25, 1},  {25, 9, 1}, {7, 8, 0},   {14, 14, 1}, {14, 16, 0}, {0, 2, 1},   {1, 17, 0},
        {17, 18, 1}, {3, 6, 1},  {16, 26, 1}, {23, 27, 1}, {16, 23, 0}, {10, 11, 0}, {8, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bdta3_plsql_type_is_same(c.a, c.b), c.same) << c.a << "," << c.b;
    }
}

TEST_F(BlockSvc, FillFromTupleForwards)
{
    bdta3* b = block({7}, 1);
    // The null tuple makes the call end in an error, so the forwarder can be compared with its
    // target by return code and by the name on the stack, without building a real tuple.
    EXPECT_EQ(bdta3_fill_from_tuple(&env_, m(), nullptr, b, 0),
              bdta3_assign_one_row_by_tuple(&env_, m(), nullptr, b, 0));
    EXPECT_EQ(top_func(), "bdta3_assign_one_row_by_tuple");
    EXPECT_EQ(bdta3_fill_from_tuple_ex(&env_, m(), nullptr, nullptr, b, 0, 0),
              bdta3_assign_one_row_by_tuple_ex(&env_, m(), nullptr, nullptr, b, 0, 0));
    EXPECT_EQ(top_func(), "bdta3_assign_one_row_by_tuple_ex");
}

}  // namespace
