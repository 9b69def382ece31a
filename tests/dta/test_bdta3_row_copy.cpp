/* Column copy, appends and scatters between blocks: range arithmetic, row counts,
 * the target's all_not_null rule and the string space of the target. */
#include "test_bdta3_row_fixture.h"

#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using rowtest::RowFixture;

class BdtaRows : public RowFixture {};

/* Fills column 0 of a 6-row block of the type with distinct values; row 3 NULL. */
void
fill_source(RowFixture* f, bdta3* b, uint16_t type, bool with_null)
{
    bdta3_col* c = &b->cols[0];
    for (uint32_t r = 0; r < 6; r++) {
        if (type == 2) {
            c->data->states[r] = 1;
            // The length grows by 10 with each row, from 2 to 52 bytes, 162 in all. That fits the
            // local space of an 8-row block, which is why the null environment and memory object
            // passed below are enough.
            std::string s = "v" + std::to_string(r) + std::string(r * 10, 'x');
            ASSERT_EQ(bdta3_col_assign_str_for_unpack(nullptr, nullptr, c, r, s.data(),
                                                      (int32_t)s.size(), (int32_t)r),
                      0)
                << "string space";
        } else {
            uint32_t w = c->data->funs->width;
            uint8_t* cell = (uint8_t*)c->data->values + (size_t)r * w;
            for (uint32_t k = 0; k < w; k++) {
                // Neighbouring rows differ by 31 in each byte, so a copy from the wrong row or
                // with the wrong width is noticed. The bytes need not form a valid value of the
                // type, as they are only compared as bytes.
                cell[k] = (uint8_t)(r * 31 + k + 1);
            }
            c->data->states[r] = 1;
        }
    }
    if (with_null) {
        // Only the state changes; the bytes of row 3 stay in place.
        c->data->states[3] = 0;
    }
    b->n_rows = 6;
    (void)f;
}

// Both columns must be of the same type, since the kind and width are taken from a. Strings must
// match in length, blanks and bytes but lie at different addresses, so a copy that merely shares
// the source's text fails. Empty strings are exempt from the address check.
bool
same_cell(const bdta3_col* a, uint32_t ra, const bdta3_col* b, uint32_t rb)
{
    if (a->data->funs == &g_coldata_funs[2]) {
        const bdta3_colstr* x = (const bdta3_colstr*)a->data->values + ra;
        const bdta3_colstr* y = (const bdta3_colstr*)b->data->values + rb;
        return x->len == y->len && x->n_blanks == y->n_blanks &&
               memcmp(x->data, y->data, (size_t)x->len) == 0 && (x->len == 0 || x->data != y->data);
    }
    uint32_t w = a->data->funs->width;
    return memcmp((const uint8_t*)a->data->values + (size_t)ra * w,
                  (const uint8_t*)b->data->values + (size_t)rb * w, w) == 0;
}

struct ScatterCase {
    uint16_t type;
    bool with_null;
    bool with_sel;
};

const ScatterCase kScatterCases[] = {
    {7, true, false},  {7, false, true},  {8, true, true},    {2, true, false},
    {2, false, true},  {9, true, false},  {11, false, false}, {14, true, true},
    {20, true, false}, {21, false, true}, {28, true, false},  {10, true, false},
};

TEST_F(BdtaRows, ScatterFormsGatherListedRowsByKind)
{
    for (const ScatterCase& c : kScatterCases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " null " << c.with_null << " sel " << c.with_sel);
        bdta3* src = block({c.type}, 8);
        fill_source(this, src, c.type, c.with_null);
        // The flag may only be 1 if no row is NULL, so it is the opposite of with_null.
        src->cols[0].all_not_null = c.with_null ? 0 : 1;
        // The selector reverses the six rows: logical row r is physical row 5 - r.
        uint16_t sel[6] = {5, 4, 3, 2, 1, 0};
        if (c.with_sel) {
            src->cols[0].row_sel = sel;
        }
        const uint32_t idx[3] = {1, 2, 0};
        /* Logical row 2 is physical 3 with the selector, row 2 without. */
        auto phys = [&](uint32_t r) { return c.with_sel ? sel[r] : r; };

        bdta3* dst = block({c.type}, 8);
        // The flag is preset to 1 so that a source with NULLs has to bring it down to 0; the copy
        // form takes over the source's flag.
        dst->cols[0].all_not_null = 1;
        ASSERT_EQ(bdta3_col_scatter_copy(&env_, m(), &dst->cols[0], &src->cols[0], idx, 3, c.type),
                  0);
        EXPECT_EQ(dst->cols[0].all_not_null, src->cols[0].all_not_null);
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t p = phys(idx[i]);
            bool null = c.with_null && p == 3;
            EXPECT_EQ(state(dst, 0, i), null ? 0 : 1) << i;
            if (!null) {
                EXPECT_TRUE(same_cell(&src->cols[0], p, &dst->cols[0], i)) << i;
            }
        }

        /* The append form writes from pos and ANDs the flags. */
        dst->cols[0].all_not_null = 1;
        ASSERT_EQ(
            bdta3_col_scatter_append(&env_, m(), &dst->cols[0], 4, &src->cols[0], idx, 3, c.type),
            0);
        EXPECT_EQ(dst->cols[0].all_not_null, c.with_null ? 0u : 1u);
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t p = phys(idx[i]);
            if (!(c.with_null && p == 3)) {
                EXPECT_TRUE(same_cell(&src->cols[0], p, &dst->cols[0], 4 + i)) << i;
            }
        }

        /* Base-relative rows. */
        const uint32_t abs_idx[2] = {1000, 1002};
        ASSERT_EQ(bdta3_col_scatter_append_ex3(&env_, m(), &dst->cols[0], 0, &src->cols[0], abs_idx,
                                               1000, 2, c.type),
                  0);
        // Row 0 is physical row 0 or 5 and never the NULL row 3, so it needs no condition. Row 2
        // becomes row 3 under the selector and does.
        EXPECT_TRUE(same_cell(&src->cols[0], phys(0), &dst->cols[0], 0));
        if (!(c.with_null && phys(2) == 3)) {
            EXPECT_TRUE(same_cell(&src->cols[0], phys(2), &dst->cols[0], 1));
        }
    }
}

TEST_F(BdtaRows, ScatterOfKindsWithoutMemberCopiesNothing)
{
    bdta3* src = block({52}, 4);
    bdta3* dst = block({52}, 4);
    src->cols[0].all_not_null = 1;
    // 4 rows of 6 bytes get a known pattern, so any write by the call would show.
    memset(dst->cols[0].data->values, 0x5A, 4 * 6);
    const uint32_t idx[2] = {0, 1};
    EXPECT_EQ(bdta3_col_scatter_copy(&env_, m(), &dst->cols[0], &src->cols[0], idx, 2, 52), 0);
    // The flag is still taken over from the source, even though no cell is copied for this type.
    EXPECT_EQ(dst->cols[0].all_not_null, 1u);
    EXPECT_EQ(((uint8_t*)dst->cols[0].data->values)[0], 0x5A);
    EXPECT_EQ(bdta3_col_scatter_copy(&env_, m(), &dst->cols[0], &src->cols[0], idx, 0, 7), 0);
}

TEST_F(BdtaRows, ScatterStringOutOfSpaceLeavesNullTail)
{
    bdta3* src = block({2}, 4);
    std::string big(100, 'q');
    for (uint32_t r = 0; r < 3; r++) {
        set_str(src, 0, r, big);
    }
    src->n_rows = 3;
    src->cols[0].all_not_null = 1;
    /* A target of capacity 3 has 144 local bytes: the first 100-byte text stays
     * local, the second needs its own piece, which is refused. */
    bdta3* dst = block({2}, 3);
    // Requests above 99 bytes are refused from here on, so a 100-byte piece fails while smaller
    // requests still pass.
    counted_.fail_over = 99;
    const uint32_t idx[3] = {2, 1, 0};
    set_str(dst, 0, 0, std::string("keep"));
    EXPECT_EQ(bdta3_col_scatter_copy(&env_, m(), &dst->cols[0], &src->cols[0], idx, 3, 2), -503);
    EXPECT_EQ(top_code(), -503);
    EXPECT_EQ(top_func(), "bdta3_col_scatter_copy_str");
    EXPECT_EQ(state(dst, 0, 0), 1);
    // The row copied before the failure stays valid; it replaced the "keep" that was there.
    EXPECT_EQ(text(dst, 0, 0), big);
    for (uint32_t r = 1; r < 3; r++) {
        EXPECT_EQ(state(dst, 0, r), 0) << r;
    }
    // The source's flag is 1, but the target now ends in NULL rows, so its own flag must be 0.
    EXPECT_EQ(dst->cols[0].all_not_null, 0u);

    // The error stack is cleared, so that the next function name read from it belongs to the
    // append and not to the copy.
    xqerr_stk_clear(&env_);
    src->cols[0].all_not_null = 0;
    EXPECT_EQ(bdta3_col_scatter_append(&env_, m(), &dst->cols[0], 1, &src->cols[0], idx, 2, 2),
              -503);
    EXPECT_EQ(top_func(), "bdta3_col_scatter_append_str");
    EXPECT_EQ(state(dst, 0, 1), 0);
    counted_.fail_over = SIZE_MAX;
}

TEST_F(BdtaRows, ColumnAppendFlagRule)
{
    struct Case {
        uint32_t dst_start;
        uint32_t dst_flag, src_flag, want;
    };
    // At start row 0 nothing of the target is kept, so the source's flag replaces the old one: 0
    // and 1 give 1. From row 5 on the earlier rows still count, so the flags are ANDed: 0 and 1
    // give 0.
    const Case cases[] = {{0, 0, 1, 1}, {0, 1, 0, 0}, {5, 1, 0, 0}, {5, 0, 1, 0}, {5, 1, 1, 1}};
    bdta3* src = block({7}, 8);
    for (uint32_t r = 0; r < 3; r++) {
        set_int(src, 0, r, (int32_t)r + 10);
    }
    bdta3* dst = block({7}, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dst_start);
        dst->cols[0].all_not_null = c.dst_flag;
        src->cols[0].all_not_null = c.src_flag;
        ASSERT_EQ(bdta3_col_append(&env_, m(), &dst->cols[0], &src->cols[0], 3, c.dst_start), 0);
        EXPECT_EQ(dst->cols[0].all_not_null, c.want);
        // The source holds 10, 11 and 12, so the last of the three copied rows must be 12.
        EXPECT_EQ(get_int(dst, 0, c.dst_start + 2), 12);
    }
    /* One row into n rows, and rows through a sequence array. */
    src->cols[0].all_not_null = 0;
    // Source row 1, with value 11, is repeated three times from target row 2 on.
    ASSERT_EQ(bdta3_col_append_from_one_row(&env_, m(), &dst->cols[0], &src->cols[0], 3, 1, 2), 0);
    for (uint32_t r = 2; r < 5; r++) {
        EXPECT_EQ(get_int(dst, 0, r), 11);
    }
    // Reading starts at entry 1, so the rows taken are 2, 0 and 1. The leading 9 lies beyond the 8
    // rows of the source and must not be used.
    const uint32_t seq[4] = {9, 2, 0, 1};
    ASSERT_EQ(bdta3_col_append_with_seqarr(&env_, m(), &dst->cols[0], &src->cols[0], seq, 3, 1, 0),
              0);
    EXPECT_EQ(get_int(dst, 0, 0), 12);
    EXPECT_EQ(get_int(dst, 0, 1), 10);
    EXPECT_EQ(get_int(dst, 0, 2), 11);
}

TEST_F(BdtaRows, WholeStringColumnCopyMovesLocalSpace)
{
    const uint32_t cap = 4; /* 192 bytes of local space */
    bdta3* src = block({2}, cap);
    set_str(src, 0, 0, std::string(40, 'a'), 2);
    set_str(src, 0, 1, std::nullopt);
    set_str(src, 0, 2, std::string(100, 'b'));
    set_str(src, 0, 3, std::string(70, 'c')); /* 140 + 70 reaches the end: separate */
    src->n_rows = cap;
    ASSERT_FALSE(bdta3_str_is_in_local(src->cols[0].data, cell(src, 0, 3)->data));

    bdta3* dst = block({2}, cap);
    const size_t before = live();
    // The count equals the capacity, which is the case where the local space is taken over as a
    // whole instead of text by text.
    ASSERT_EQ(bdta3_col_copy(&env_, m(), &dst->cols[0], &src->cols[0], cap), 0);
    EXPECT_EQ(live(), before + 1); /* only the separate text costs a piece */
    dst->n_rows = cap;
    const bdta3_coldata* s = src->cols[0].data;
    const bdta3_coldata* d = dst->cols[0].data;
    EXPECT_EQ(d->space_used, s->space_used);
    // The local texts keep their distance from the start of the values, so their pointers were
    // rebased onto the target's own memory.
    for (uint32_t r : {0u, 2u}) {
        EXPECT_EQ(cell(dst, 0, r)->data - (char*)d->values,
                  cell(src, 0, r)->data - (char*)s->values);
    }
    EXPECT_NE(cell(dst, 0, 3)->data, cell(src, 0, 3)->data);
    EXPECT_EQ(cell(dst, 0, 0)->n_blanks, 2);
    EXPECT_EQ(state(dst, 0, 1), 0);

    /* The target stands alone once the source is gone. */
    bdta3_free2(&env_, m(), src);
    // The source was freed by hand, so the fixture is told to drop it and not free it a second
    // time.
    forget(src);
    EXPECT_EQ(text(dst, 0, 0), std::string(40, 'a'));
    EXPECT_EQ(text(dst, 0, 2), std::string(100, 'b'));
    EXPECT_EQ(text(dst, 0, 3), std::string(70, 'c'));
}

TEST_F(BdtaRows, StringColumnCopyPathsAndOutOfMemory)
{
    bdta3* src = block({2}, 4);
    set_str(src, 0, 0, std::string("abc"));
    set_str(src, 0, 1, std::string(200, 'z')); /* separate piece */
    set_str(src, 0, 2, std::string("tail"));
    src->n_rows = 3;

    /* Fewer rows than the capacity: each text is copied into the target's space. */
    bdta3* part = block({2}, 4);
    // Row 1 has 200 bytes, more than the 192 local bytes of a 4-row block, so it gets a separate
    // piece in the target too.
    ASSERT_EQ(bdta3_col_copy(&env_, m(), &part->cols[0], &src->cols[0], 2), 0);
    EXPECT_TRUE(bdta3_str_is_in_local(part->cols[0].data, cell(part, 0, 0)->data));
    EXPECT_EQ(text(part, 0, 1), std::string(200, 'z'));
    part->n_rows = 2;

    /* A whole column whose separate text cannot be copied: that row and the rest
     * become NULL. */
    src->n_rows = 4;
    set_str(src, 0, 3, std::string("x"));
    bdta3* dst = block({2}, 4);
    src->cols[0].all_not_null = 1;
    counted_.fail_over = 100;
    EXPECT_EQ(bdta3_col_copy(&env_, m(), &dst->cols[0], &src->cols[0], 4), -503);
    counted_.fail_over = SIZE_MAX;
    EXPECT_EQ(top_func(), "bdta3_col_copy");
    EXPECT_EQ(state(dst, 0, 0), 1);
    EXPECT_EQ(text(dst, 0, 0), "abc");
    // Rows 2 and 3 are short and would fit locally, but they come after the failed row and are
    // given up with it.
    for (uint32_t r = 1; r < 4; r++) {
        EXPECT_EQ(state(dst, 0, r), 0) << r;
    }
    EXPECT_EQ(dst->cols[0].all_not_null, 0u);
}

TEST_F(BdtaRows, FixedColumnCopyThroughSelector)
{
    bdta3* src = block({8}, 4);
    for (uint32_t r = 0; r < 4; r++) {
        set_int64(src, 0, r, 100 + r);
    }
    uint16_t sel[4] = {3, 2, 1, 0};
    src->cols[0].row_sel = sel;
    src->cols[0].all_not_null = 1;
    bdta3* dst = block({8}, 4);
    ASSERT_EQ(bdta3_col_copy(&env_, m(), &dst->cols[0], &src->cols[0], 3), 0);
    EXPECT_EQ(dst->cols[0].all_not_null, 1u);
    int64_t v;
    // Byte offset 8 is row 1 of the target. The selector maps logical row 1 to physical row 2,
    // which holds 102.
    memcpy(&v, (uint8_t*)dst->cols[0].data->values + 8, 8);
    EXPECT_EQ(v, 102);
}

TEST_F(BdtaRows, BlockAppendCutsToRoomAndSourceRows)
{
    bdta3* src = block({7, 2}, 8);
    for (uint32_t r = 0; r < 6; r++) {
        set_int(src, 0, r, (int32_t)r);
        set_str(src, 1, r, "s" + std::to_string(r));
    }
    src->n_rows = 6;
    bdta3* dst = block({7, 2}, 8);
    dst->n_rows = 3;
    uint32_t out = 77;
    /* At the source's end: nothing, the count untouched. */
    EXPECT_EQ(bdta3_append(&env_, m(), dst, 5, src, 6, 4, &out), 0);
    EXPECT_EQ(out, 77u);
    /* 3 rows, limit 5, asked for 4: 2. */
    EXPECT_EQ(bdta3_append(&env_, m(), dst, 5, src, 1, 4, &out), 0);
    // The count is the smallest of the 4 rows asked for, the 2 rows of room up to the limit (5 -
    // 3) and the 5 rows left in the source (6 - 1).
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(dst->n_rows, 5u);
    EXPECT_EQ(get_int(dst, 0, 3), 1);
    EXPECT_EQ(text(dst, 1, 4), "s2");
    /* More than the source holds from its start row: only what is there. */
    dst->n_rows = 0;
    EXPECT_EQ(bdta3_append(&env_, m(), dst, 8, src, 4, 100, &out), 0);
    // The source has 6 - 4 = 2 rows from the start row on, which is less than the 100 asked for
    // and the room of 8.
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(dst->n_rows, 2u);
    /* A column map swaps nothing here but picks the source column by number. */
    bdta3* one = block({2}, 8);
    // Entry i of the map names the source column for target column i, so the single target column
    // is filled from source column 1.
    const uint16_t map[1] = {1};
    EXPECT_EQ(bdta3_append_low(&env_, m(), one, 8, src, map, 0, 2, &out), 0);
    EXPECT_EQ(text(one, 0, 1), "s1");
    // The source has only two columns, so number 9 is refused with -543 and the target keeps its 2
    // rows.
    const uint16_t bad_map[1] = {9};
    EXPECT_EQ(bdta3_append_low(&env_, m(), one, 8, src, bad_map, 0, 2, &out), -543);
    EXPECT_EQ(one->n_rows, 2u);
}

TEST_F(BdtaRows, BlockAppendFailureKeepsRowCount)
{
    bdta3* src = block({7, 2}, 4);
    for (uint32_t r = 0; r < 2; r++) {
        set_int(src, 0, r, 1);
        set_str(src, 1, r, std::string(60, 'w'));
    }
    src->n_rows = 2;
    bdta3* dst = block({7, 2}, 1); /* 48 local bytes: a 60-byte text needs a piece */
    // Requests of 60 bytes and more are refused, which hits the piece that the text needs.
    counted_.fail_over = 59;
    uint32_t out = 0;
    EXPECT_EQ(bdta3_append(&env_, m(), dst, 1, src, 0, 1, &out), -503);
    counted_.fail_over = SIZE_MAX;
    EXPECT_EQ(top_func(), "bdta3_append_low");
    // The row count stays at 0 after a failure, so cells that may already have been written lie
    // outside the block's rows.
    EXPECT_EQ(dst->n_rows, 0u);
}

TEST_F(BdtaRows, AppendWithSiteCopiesOrAppendsByTargetRows)
{
    bdta3* src = block({7, 2}, 8);
    for (uint32_t r = 0; r < 8; r++) {
        set_int(src, 0, r, (int32_t)r * 10);
        set_str(src, 1, r, "t" + std::to_string(r));
    }
    src->n_rows = 8;
    src->cols[0].all_not_null = 1;
    const uint32_t seq[4] = {7, 5, 3, 1};

    bdta3* empty = block({7, 2}, 16);
    empty->cols[0].all_not_null = 0;
    uint32_t next = 0;
    ASSERT_EQ(bdta3_append_with_site_ex(&env_, m(), src, 16, 1, 3, seq, empty, &next), 0);
    // The position handed back is the entry after the last one used: start 1 plus 3 rows. A caller
    // can go on from there.
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(empty->n_rows, 3u);
    EXPECT_EQ(empty->cols[0].all_not_null, 1u); /* scatter copy: the source's flag */
    // Entries 1 to 3 name the rows 5, 3 and 1, so the first value is 50 and the last text is t1.
    EXPECT_EQ(get_int(empty, 0, 0), 50);
    EXPECT_EQ(text(empty, 1, 2), "t1");

    bdta3* seven = block({7, 2}, 16);
    seven->n_rows = 7;
    seven->cols[0].all_not_null = 0;
    ASSERT_EQ(bdta3_append_with_site_ex(&env_, m(), src, 9, 0, 4, seq, seven, &next), 0);
    // The target has 7 rows and a limit of 9, so only 2 of the 4 entries are used, rows 7 and 5.
    // The remaining entries are left for another call.
    EXPECT_EQ(next, 2u); /* cut to the limit */
    EXPECT_EQ(seven->n_rows, 9u);
    EXPECT_EQ(seven->cols[0].all_not_null, 0u); /* scatter append: AND */
    EXPECT_EQ(get_int(seven, 0, 7), 70);
    EXPECT_EQ(text(seven, 1, 8), "t5");

    /* A target already past its limit. */
    ASSERT_EQ(bdta3_append_with_site_ex(&env_, m(), src, 8, 0, 1, seq, seven, &next), -543);
    EXPECT_EQ(top_code(), -543);
    EXPECT_EQ(top_func(), "bdta3_append_with_site_ex");
    EXPECT_EQ(seven->n_rows, 9u);
}

TEST_F(BdtaRows, ScatterAppendOfBlocks)
{
    bdta3* src = block({7, 7}, 8);
    for (uint32_t r = 0; r < 5; r++) {
        set_int(src, 0, r, (int32_t)r);
        set_int(src, 1, r, (int32_t)r + 100);
    }
    src->n_rows = 5;
    const uint32_t seq[5] = {4, 3, 2, 1, 0};
    bdta3* dst = block({7, 7}, 8);
    uint32_t out = 99;
    // The start position 5 equals the length of the sequence, so nothing is left to append and the
    // output count is not written.
    EXPECT_EQ(bdta3_scatter_append(&env_, m(), src, 5, dst, 0, 8, seq, 5, &out), 0);
    EXPECT_EQ(out, 99u);
    EXPECT_EQ(bdta3_scatter_append(&env_, m(), src, 1, dst, 0, 3, seq, 5, &out), 0);
    // Four entries remain from position 1, but the target has room for 3. Rows 3, 2 and 1 are
    // taken, so column 1 ends with 101.
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(dst->n_rows, 3u);
    EXPECT_EQ(get_int(dst, 0, 0), 3);
    EXPECT_EQ(get_int(dst, 1, 2), 101);

    /* Only the listed columns. */
    bdta3* model = block({7, 7}, 8);
    // A marker in the column that is not listed; it must still be there after the call.
    set_int(model, 0, 0, -1);
    const uint16_t list[1] = {1};
    EXPECT_EQ(
        bdta3_scatter_append_for_model(&env_, m(), src, 0, model, 0, 8, seq, 2, &out, 1, list), 0);
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(model->n_rows, 2u);
    EXPECT_EQ(get_int(model, 0, 0), -1);
    // The sequence starts with rows 4 and 3, so the second row of the listed column holds 103.
    EXPECT_EQ(get_int(model, 1, 1), 103);
}

}  // namespace
