/* Blocks from table and index descriptors and rows from tuples, over stand-in
 * descriptor records and tuples built field by field. */
#include "test_bdta3_row_fixture.h"

#include "xq/tuple4.h"

namespace {

using rowtest::RowFixture;

// Keeps a table descriptor together with the vectors its raw pointers refer to. The descriptor is
// good only while this object lives and stays in place: the d of a copy would still point into the
// first object's vectors.
struct Table {
    ndct_table d{};
    std::vector<ndct_column> cols;
    std::vector<ndct_keycol> keys;
    explicit Table(std::vector<int16_t> types)
    {
        cols.resize(types.size());
        for (size_t i = 0; i < types.size(); i++) {
            // The whole record is cleared first, since the type is the one member set here and the
            // functions under test get the record as it stands.
            memset(&cols[i], 0, sizeof cols[i]);
            cols[i].type.type = types[i];
        }
        d.n_cols = (uint16_t)types.size();
        d.cols = cols.data();
    }
    // Replaces the key parts; each number is a zero-based index into cols, in key order. The key
    // pointer is taken after the last push_back because growth can move the vector's storage.
    void key(std::vector<uint16_t> parts)
    {
        keys.clear();
        for (uint16_t p : parts) {
            keys.push_back(ndct_keycol{'A', p});
        }
        d.n_keys = (uint16_t)keys.size();
        d.keys = keys.data();
    }
};

std::vector<int16_t>
types_of(const bdta3* b)
{
    return std::vector<int16_t>(b->types, b->types + b->n_cols);
}

/* A tuple: an INTEGER, a VARCHAR, then the control field and the row id. */
struct Tuple {
    // f[2] stays zero and unreferenced; slot 2 of ptrs leads to mvcc instead.
    dop_data f[4];
    tuple4_mvcc mvcc{};
    dop_data* ptrs[4];
    tuple4 t{};
    Tuple(int32_t i, const char* s, uint64_t trx, uint64_t row)
    {
        memset(f, 0, sizeof f);
        f[0].i.state = 1;
        f[0].i.value = i;
        f[1].s.state = 1;
        f[1].s.len = (uint32_t)strlen(s);
        // Copies without a length check, so a text has to fit the operand's buffer; the longest
        // one used here is 46 bytes.
        memcpy(f[1].s.buf, s, f[1].s.len);
        // Points into the object itself, as ptrs and t.flds do, so a Tuple is used in place and
        // not copied.
        f[1].s.data = f[1].s.buf;
        mvcc.state = 1;
        // The two words differ by one so that a test can tell which was read: 2000 gives 2000 or
        // 2001.
        mvcc.word1 = trx; /* a secondary record's transaction id */
        mvcc.word2 = trx + 1; /* a cluster record's */
        f[3].rd.state = 1;
        f[3].rd.value.row = row;
        f[3].rd.value.table_id = 77;
        ptrs[0] = &f[0];
        ptrs[1] = &f[1];
        ptrs[2] = (dop_data*)&mvcc;
        ptrs[3] = &f[3];
        t.has_data = 1;
        t.n_flds = 4;
        t.flds = ptrs;
    }
};

class BdtaDesc : public RowFixture {
protected:
    // Blocks made from a descriptor come without column data, so this gives each column room for
    // cap rows and leaves the freeing to the fixture. Unlike block(), it does not clear the state
    // bytes.
    bdta3* with_data(bdta3* b, uint32_t cap)
    {
        EXPECT_NE(b, nullptr);
        for (uint16_t c = 0; c < b->n_cols; c++) {
            EXPECT_EQ(
                bdta3_col_data_create_low(&env_, m(), &b->cols[c], (uint16_t)b->types[c], cap), 0);
        }
        blocks_.push_back(b);
        return b;
    }
    // Row ids lie 16 bytes apart; copying one out asks nothing of the alignment of the value
    // array.
    static xqrd rowid_at(const bdta3* b, uint16_t c, uint32_t r)
    {
        xqrd v;
        memcpy(&v, (const uint8_t*)b->cols[c].data->values + (size_t)r * 16, 16);
        return v;
    }
};

TEST_F(BdtaDesc, BlockColumnsFollowDescriptors)
{
    Table t({7, 2, 9});
    struct Case {
        uint8_t cluster, row_info, single_oid;
        std::vector<int16_t> plain;
    };
    // The extra columns appear only when cluster and row_info are both set; single_oid then drops
    // the 18 and keeps the 12.
    const Case cases[] = {
        {0, 0, 0, {7, 2, 9}},         {1, 0, 0, {7, 2, 9}},     {0, 1, 0, {7, 2, 9}},
        {1, 1, 0, {7, 2, 9, 18, 12}}, {1, 1, 1, {7, 2, 9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.cluster << (int)c.row_info << (int)c.single_oid);
        t.d.cluster = c.cluster;
        t.d.row_info = c.row_info;
        t.d.single_oid = c.single_oid;
        bdta3* b = bdta3_create_by_desc_ex(&env_, m(), &t.d, __FILE__, __LINE__);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(types_of(b), c.plain);
        EXPECT_EQ(b->n_rows, 0u);
        EXPECT_EQ(b->cols[0].data, nullptr);
    }
    // Clears the flags the last case left at 1, so that what follows 7, 2, 9 below comes from the
    // creation function alone.
    t.d.cluster = t.d.row_info = t.d.single_oid = 0;
    bdta3* b = bdta3_create_by_desc_with_trxid_rowid_ex(&env_, m(), &t.d, __FILE__, __LINE__);
    EXPECT_EQ(types_of(b), (std::vector<int16_t>{7, 2, 9, 8, 28}));
    b = bdta3_create_by_desc_with_rowid_ex(&env_, m(), &t.d, 0, __FILE__, __LINE__);
    EXPECT_EQ(types_of(b), (std::vector<int16_t>{7, 2, 9, 28}));
    b = bdta3_create_by_desc_with_rowid_ex(&env_, m(), &t.d, 1, __FILE__, __LINE__);
    EXPECT_EQ(types_of(b), (std::vector<int16_t>{7, 2, 9, 8, 28}));
    b = bdta3_create_by_desc_with_raftid_ex(&env_, m(), &t.d, __FILE__, __LINE__);
    EXPECT_EQ(types_of(b), (std::vector<int16_t>{7, 2, 9, 7}));

    // Parts 2 and 0 pick types 9 and 7, in key order and not table order, with the row id's 28
    // last. Setting global puts one more 7 ahead of the row id.
    t.key({2, 0});
    b = bdta3_create_by_desc_key_ex(&env_, m(), &t.d, __FILE__, __LINE__);
    EXPECT_EQ(types_of(b), (std::vector<int16_t>{9, 7, 28}));
    t.d.global = 1;
    b = bdta3_create_by_desc_key_ex(&env_, m(), &t.d, __FILE__, __LINE__);
    EXPECT_EQ(types_of(b), (std::vector<int16_t>{9, 7, 7, 28}));
    /* A key part naming no column, a missing descriptor, no memory: no block. */
    t.key({5});
    EXPECT_EQ(bdta3_create_by_desc_key_ex(&env_, m(), &t.d, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(bdta3_create_by_desc_ex(&env_, m(), nullptr, __FILE__, __LINE__), nullptr);
    // Refuses the very first piece. The limit has to be lifted again with -1 or the wide block
    // below could not be made.
    counted_.fail_after = 0;
    EXPECT_EQ(bdta3_create_by_desc_ex(&env_, m(), &t.d, __FILE__, __LINE__), nullptr);
    counted_.fail_after = -1;
    /* A wide table. */
    std::vector<int16_t> wide(300, 8);
    // 300 columns and two added ones make 302, so the count and the last index, 301, need more
    // than eight bits.
    Table w(wide);
    b = bdta3_create_by_desc_with_trxid_rowid_ex(&env_, m(), &w.d, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->n_cols, 302);
    EXPECT_EQ(b->types[301], 28);
}

TEST_F(BdtaDesc, RowsFromTuples)
{
    Table t({7, 2});
    Tuple one(5, "abc", 1000, 42);
    Tuple two(6, "de", 2000, 43);

    // The tuple has four fields and the block two columns: this form leaves out the control field
    // and the row id, and they do not count toward the fit.
    bdta3* plain = with_data(bdta3_create_by_desc_ex(&env_, m(), &t.d, __FILE__, __LINE__), 4);
    ASSERT_EQ(bdta3_assign_one_row_by_tuple(&env_, m(), &one.t, plain, 0), 0);
    ASSERT_EQ(bdta3_assign_one_row_by_tuple(&env_, m(), &two.t, plain, 1), 0);
    EXPECT_EQ(plain->n_rows, 2u);
    EXPECT_EQ(get_int(plain, 0, 1), 6);
    EXPECT_EQ(text(plain, 1, 0), "abc");

    /* The row id lands in column n - 2; the row count rises once. */
    bdta3* rid =
        with_data(bdta3_create_by_desc_with_rowid_ex(&env_, m(), &t.d, 0, __FILE__, __LINE__), 4);
    ASSERT_EQ(bdta3_assign_one_row_by_tuple_with_rowid(&env_, m(), &one.t, rid, 0), 0);
    EXPECT_EQ(rid->n_rows, 1u);
    EXPECT_EQ(state(rid, 2, 0), 1);
    EXPECT_EQ(rowid_at(rid, 2, 0).row, 42u);
    EXPECT_EQ(rowid_at(rid, 2, 0).table_id, 77u);

    /* From a column offset, with the descriptor's transaction id; no row count. */
    std::vector<uint16_t> types = {11, 7, 2, 8, 28};
    // The last argument of the call, 1, skips column 0: the integer goes to column 1, the text to
    // 2, the transaction id to 3 and the row id to 4.
    bdta3* ex = block(types, 4);
    // cluster doubles as the row number, so both results stay in the block: row 0 gets word1,
    // 2000, and row 1 gets word2, 2001.
    for (uint8_t cluster : {0, 1}) {
        t.d.cluster = cluster;
        ASSERT_EQ(bdta3_assign_one_row_by_tuple_ex(&env_, m(), &two.t, &t.d, ex, cluster, 1), 0);
        int64_t trx;
        memcpy(&trx, (uint8_t*)ex->cols[3].data->values + 8 * cluster, 8);
        EXPECT_EQ(trx, cluster ? 2001 : 2000);
        EXPECT_EQ(rowid_at(ex, 4, cluster).row, 43u);
        EXPECT_EQ(get_int(ex, 1, cluster), 6);
        EXPECT_EQ(text(ex, 2, cluster), "de");
    }
    EXPECT_EQ(ex->n_rows, 0u);
    t.d.cluster = 0;

    /* Every field, the last two included, into a block of as many columns. */
    bdta3* all = block({7, 2, 53, 28}, 2);
    ASSERT_EQ(bdta3_assign_one_row_by_tuple_with_trxid_rowid(&env_, m(), &one.t, all, 0), 0);
    EXPECT_EQ(all->n_rows, 1u);
    EXPECT_EQ(rowid_at(all, 3, 0).row, 42u);

    /* A tuple wider than the block. */
    bdta3* narrow = block({7}, 2);
    EXPECT_EQ(bdta3_assign_one_row_by_tuple(&env_, m(), &one.t, narrow, 0), -543);
    EXPECT_EQ(top_func(), "bdta3_assign_one_row_by_tuple");
    EXPECT_EQ(narrow->n_rows, 0u);
    // Offset 4 leaves one of the five columns, too few for the tuple.
    EXPECT_EQ(bdta3_assign_one_row_by_tuple_ex(&env_, m(), &one.t, &t.d, ex, 0, 4), -543);

    /* A string that cannot be placed is pushed under the function's name. */
    Tuple longer(1, "0123456789012345678901234567890123456789012345", 1, 1);
    bdta3* tiny = block({7, 2}, 1);
    // The cell holds 40 bytes before every new piece is refused, so the 46-byte text has nowhere
    // to go and the row count has to stay 0.
    set_str(tiny, 1, 0, std::string(40, 's'));
    counted_.fail_over = 0;
    EXPECT_EQ(bdta3_assign_one_row_by_tuple(&env_, m(), &longer.t, tiny, 0), -503);
    counted_.fail_over = SIZE_MAX;
    EXPECT_EQ(top_func(), "bdta3_assign_one_row_by_tuple");
    EXPECT_EQ(tiny->n_rows, 0u);
}

TEST_F(BdtaDesc, RowFromKeyTuple)
{
    Tuple one(9, "key", 1, 7);
    tuple4_keyitem items[3] = {{&one.f[1], nullptr}, {&one.f[0], nullptr}, {&one.f[3], nullptr}};
    tuple4_key key{};
    key.n_items = 3;
    key.items = items;
    bdta3* b = block({2, 7, 28}, 2);
    ASSERT_EQ(bdta3_assign_one_row_by_tuple_key(&env_, m(), &key, b, 1), 0);
    // Writing row 1 first brings n_rows to 1, not 2: the count rises by one and does not follow
    // the row number.
    EXPECT_EQ(b->n_rows, 1u);
    EXPECT_EQ(text(b, 0, 1), "key");
    EXPECT_EQ(get_int(b, 1, 1), 9);
    EXPECT_EQ(rowid_at(b, 2, 1).row, 7u);
    // Four items against three columns. The items array has only three entries, so the refusal has
    // to come before a fourth is read.
    key.n_items = 4;
    EXPECT_EQ(bdta3_assign_one_row_by_tuple_key(&env_, m(), &key, b, 0), -543);
}

}  // namespace
