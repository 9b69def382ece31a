/* Index keys: layout, comparer assignment, construction, release, and the key
 * comparison rules with the key-range markers and blank differences. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dta/tuple4_int.h"
#include "test_rec_fixture.h"
#include "xq/bdta3.h"

namespace {

using rec_test::Desc;
using rec_test::Kind;
using rec_test::make_type;

/* An index descriptor over the given columns with key columns (order, column). */
struct Index : Desc {
    // The key columns are copied into the object before d.keys is pointed at them, so the
    // descriptor stays valid only as long as this Index lives. Each entry is an order letter and a
    // column number; the column number indexes the list of types, not the list of keys.
    Index(const std::vector<ntype>& types, const std::vector<ndct_keycol>& k, bool global = false)
        : Desc(types, Kind::secondary)
    {
        keys = k;
        d.keys = keys.data();
        d.n_keys = (uint16_t)keys.size();
        d.global = global ? 1 : 0;
        // One set of operand slots: 24 bytes for the row id, 8 more for the table id of a global
        // index, then one slot per key column sized by its type. A key holds two such sets, so the
        // library's size calculation counts this number twice.
        int32_t size = 24 + (global ? 8 : 0);
        for (const auto& kc : keys) {
            size += (int32_t)Desc::slot(cols[kc.column].type.type);
        }
        d.key_data_size = size;
    }
};

class Key : public ::testing::Test {
protected:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    // Several tests switch the process-wide blank flag on. It is saved when the fixture object is
    // built, before any test body runs, and restored in TearDown even when an assertion ended the
    // test early.
    uint32_t saved_blank = global_dta_var.blank_cmp_flag;

    void SetUp() override { xqerr_sys_init(0, 1); }
    void TearDown() override
    {
        global_dta_var.blank_cmp_flag = saved_blank;
        EXPECT_EQ(mem.live, 0);
    }

    // The state can be a marker such as DOP_STATE_MIN as well as a plain value, so the same helper
    // builds range ends. Zeroing first keeps the rest of the cell defined.
    static dop_data int_val(int32_t v, int32_t state = DOP_STATE_VALUE)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.i.state = state;
        d.i.value = v;
        return d;
    }
    dop_data str_val(const std::string& s, int32_t blanks = 0)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        nstr_assign_fast_with_blank(&d.s, (uint32_t)s.size(), blanks, s.data());
        return d;
    }
};

/* Every cell of the comparer table. */
TEST_F(Key, ComparerTable)
{
    // One row gives the comparers for a type: ascending, ascending when the key cannot be NULL,
    // and descending. There is one descending entry because both forms share it. The precision
    // matters for type 18, where 4096 selects the _fe comparers.
    struct Row {
        int16_t type;
        uint16_t prec;
        dta_cmp_fun asc, asc_nn, desc;
    };
    const Row normal[] = {
        {0, 0, dta_cmp_str, tuple4_key_nstr_cmp, dta_cmp_str_desc},
        {1, 0, dta_cmp_str, tuple4_key_nstr_cmp, dta_cmp_str_desc},
        {2, 0, dta_cmp_str, tuple4_key_nstr_cmp, dta_cmp_str_desc},
        {3, 0, dta_cmp_int, dta_cmp_int_not_null, dta_cmp_int_desc},
        {5, 0, dta_cmp_int, dta_cmp_int_not_null, dta_cmp_int_desc},
        {6, 0, dta_cmp_int, dta_cmp_int_not_null, dta_cmp_int_desc},
        {7, 0, dta_cmp_int, dta_cmp_int_not_null, dta_cmp_int_desc},
        {13, 0, dta_cmp_int, dta_cmp_int_not_null, dta_cmp_int_desc},
        {8, 0, dta_cmp_int64, dta_cmp_int64_not_null, dta_cmp_int64_desc},
        {9, 0, dta_cmp_dec, dta_cmp_dec, dta_cmp_dec_desc},
        {24, 0, dta_cmp_dec, dta_cmp_dec, dta_cmp_dec_desc},
        {25, 0, dta_cmp_dec, dta_cmp_dec, dta_cmp_dec_desc},
        {10, 0, dta_cmp_float, dta_cmp_float, dta_cmp_float_desc},
        {11, 0, dta_cmp_double, dta_cmp_double, dta_cmp_double_desc},
        {12, 0, nullptr, nullptr, nullptr},
        {14, 0, dta_cmp_date, dta_cmp_date, dta_cmp_date_desc},
        {15, 0, dta_cmp_time, dta_cmp_time, dta_cmp_time_desc},
        {16, 0, dta_cmp_timestamp, dta_cmp_timestamp, dta_cmp_timestamp_desc},
        {26, 0, dta_cmp_timestamp, dta_cmp_timestamp, dta_cmp_timestamp_desc},
        {17, 0, dta_cmp_bin, tuple4_key_nbin_cmp, dta_cmp_bin_desc},
        {18, 0, dta_cmp_bin, tuple4_key_nbin_cmp, dta_cmp_bin_desc},
        {18, 4096, dta_cmp_fe, tuple4_key_nbin_cmp_fe, dta_cmp_fe_desc},
        {20, 0, dta_cmp_ivym, dta_cmp_ivym, dta_cmp_ivym_desc},
        {21, 0, dta_cmp_ivdt, dta_cmp_ivdt, dta_cmp_ivdt_desc},
        {22, 0, dta_cmp_time_tz, dta_cmp_time_tz, dta_cmp_time_tz_desc},
        {23, 0, dta_cmp_datetime_tz, dta_cmp_datetime_tz, dta_cmp_datetime_tz_desc},
        {27, 0, dta_cmp_datetime_tz, dta_cmp_datetime_tz, dta_cmp_datetime_tz_desc},
        {28, 0, dta_cmp_rowid, dta_cmp_rowid, dta_cmp_rowid_desc},
        {52, 0, dta_cmp_str, dta_cmp_str, dta_cmp_str_desc},
        {53, 0, nullptr, nullptr, nullptr},
    };
    alignas(8) uint8_t area[80];
    for (const Row& r : normal) {
        ntype t = make_type(r.type, 10, r.prec);
        for (uint8_t order : {'A', 'L', 'a', 'D', 'd', 'x'}) {
            // 'A', 'L' and 'a' sort ascending. Everything else tried here, including the
            // meaningless 'x', falls through to descending.
            bool asc = order == 'A' || order == 'L' || order == 'a';
            tuple4_keyitem item{nullptr, nullptr};
            tuple4_key_data_and_func_asgn(&t, order, &item, area, 0);
            EXPECT_EQ(item.cmp, asc ? r.asc : r.desc) << r.type << " " << order;
            EXPECT_EQ((void*)item.data, (void*)area);
            tuple4_key_data_and_func_asgn_not_null(&t, order, &item, area, 0);
            /* The not-null form takes the plain binary comparers (encrypted 0). */
            dta_cmp_fun nn = r.prec == 4096 ? tuple4_key_nbin_cmp : r.asc_nn;
            dta_cmp_fun dn = r.prec == 4096 ? dta_cmp_bin_desc : r.desc;
            EXPECT_EQ(item.cmp, asc ? nn : dn) << r.type << " nn " << order;
            tuple4_keyitem bare{(dop_data*)area, nullptr};
            // Unlike the call before it, this form does honour precision 4096 and gives the _fe
            // comparer. It also assigns functions only: the data pointer that was set on purpose
            // must come back as null.
            tuple4_key_func_asgn_low(&t, order, &bare, 1, 0);
            EXPECT_EQ(bare.cmp, asc ? r.asc_nn : r.desc) << r.type;
            EXPECT_EQ(bare.data, nullptr);
        }
    }
    /* Real row ids and blank-significant VARCHAR. */
    tuple4_keyitem item{};
    // The last but one argument chooses real row ids: type 28 then gets dta_cmp_real_rowid instead
    // of the dta_cmp_rowid found in the table.
    tuple4_key_data_and_func_asgn_low(28, 'A', &item, area, 0, 1, 0);
    EXPECT_EQ(item.cmp, dta_cmp_real_rowid);
    tuple4_key_data_and_func_asgn_low(28, 'D', &item, area, 0, 1, 0);
    EXPECT_EQ(item.cmp, dta_cmp_real_rowid_desc);
    global_dta_var.blank_cmp_flag = 1;
    tuple4_key_data_and_func_asgn_low(2, 'A', &item, area, 0, 0, 0);
    EXPECT_EQ(item.cmp, dta_cmp_str_with_blank);
    // The argument after the area is the not-null choice. It changes the ascending comparer; the
    // descending one below is the same kind of function with or without it.
    tuple4_key_data_and_func_asgn_low(2, 'A', &item, area, 1, 0, 0);
    EXPECT_EQ(item.cmp, tuple4_key_nstr_cmp_with_blank);
    tuple4_key_data_and_func_asgn_low(2, 'D', &item, area, 1, 0, 0);
    EXPECT_EQ(item.cmp, dta_cmp_str_desc_with_blank);
    // The blank flag is still on, but type 0 keeps its ordinary comparer; only type 2 was switched
    // over.
    tuple4_key_data_and_func_asgn_low(0, 'A', &item, area, 0, 0, 0);
    EXPECT_EQ(item.cmp, dta_cmp_str);
    /* Types outside the table leave the item alone. */
    tuple4_keyitem untouched{(dop_data*)&item, dta_cmp_int};
    for (int16_t t : {4, 19, 29, 51, 54}) {
        tuple4_key_data_and_func_asgn_low(t, 'A', &untouched, area, 0, 0, 0);
        EXPECT_EQ(untouched.cmp, dta_cmp_int);
        EXPECT_EQ((void*)untouched.data, (void*)&item);
    }
}

TEST_F(Key, LayoutOfLocalAndGlobalIndexes)
{
    for (bool global : {false, true}) {
        // The key order differs from the column order: item 0 is the VARCHAR in column 1,
        // ascending, and item 1 the integer in column 0, descending. A global index then adds a
        // table id, and the row id comes last in both kinds, giving 4 items or 3.
        Index ix({make_type(7), make_type(2, 100), make_type(8)}, {{'A', 1}, {'D', 0}}, global);
        tuple4_key* k =
            tuple4_key_space_create_with_flinfo(env, &mem.mo, &ix.d, __FILE__, __LINE__);
        ASSERT_NE(k, nullptr);
        uint16_t m = global ? 4 : 3;
        EXPECT_EQ(k->n_items, m);
        EXPECT_EQ(k->has_table_id, global ? 1 : 0);
        EXPECT_EQ(k->owns_data, 1);
        EXPECT_EQ(k->blank_diff, 0);
        uint8_t* base = (uint8_t*)k;
        EXPECT_EQ((uint8_t*)k->items, base + 40);
        // The key is one block: a 40-byte head, two arrays of 16-byte items, one kind byte per
        // item, then the operand slots. The temporary items therefore start after 16 * m bytes of
        // items and the kinds after 32 * m.
        EXPECT_EQ((uint8_t*)k->tmp_items, base + 40 + 16 * m);
        EXPECT_EQ((uint8_t*)k->str_kinds, base + 40 + 32 * m);
        // The kind bytes are rounded up to a multiple of 8 so that the operand slots are aligned.
        // With 3 items the area starts at 40 + 96 + 8 = 144, with 4 items at 40 + 128 + 8 = 176.
        uint8_t* area = base + 40 + 32 * m + ((m + 7) & ~7);
        /* Temporary operand first, the item's directly after it. */
        EXPECT_EQ((uint8_t*)k->tmp_items[0].data, area);
        EXPECT_EQ((uint8_t*)k->items[0].data, area + 80);
        // The slots lie in pairs, so the second item's pair begins after two string slots of 80
        // bytes each.
        EXPECT_EQ((uint8_t*)k->tmp_items[1].data, area + 160);
        // A string item records its type as its kind, here 2 for VARCHAR; the integer item has 0.
        EXPECT_EQ(k->str_kinds[0], 2);
        EXPECT_EQ(k->str_kinds[1], 0);
        EXPECT_EQ(k->items[0].cmp, dta_cmp_str);
        EXPECT_EQ(k->items[1].cmp, dta_cmp_int_desc);
        EXPECT_EQ(k->items[m - 1].cmp, dta_cmp_real_rowid);
        if (global) {
            EXPECT_EQ(k->items[2].cmp, dta_cmp_int);
        }
        // A new key starts with all its items NULL, including table id and row id. Comparisons of
        // keys that were filled only in part rely on this.
        for (uint16_t i = 0; i < m; i++) {
            EXPECT_EQ(k->items[i].data->state, DOP_STATE_NULL);
        }
        uint8_t long_str = 0;
        EXPECT_EQ(tuple4_key_space_calc(&ix.d, &long_str), 40u + 32u * m + 2u * ix.d.key_data_size);
        EXPECT_EQ(long_str, 1);
        EXPECT_EQ(tuple4_key_has_nstr_type(&ix.d), 1);
        tuple4_key_free_no_desc(env, &mem.mo, k);

        // In this form the key columns have no operand slots of their own: their data pointers
        // stay null until the caller points them at values. The temporary operands and the
        // trailing row id still get storage inside the key.
        tuple4_key* b = tuple4_key_space_without_data_create(env, &mem.mo, &ix.d);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->owns_data, 0);
        EXPECT_EQ(b->items[0].data, nullptr);
        EXPECT_EQ(b->items[1].data, nullptr);
        EXPECT_NE(b->tmp_items[0].data, nullptr);
        EXPECT_NE(b->items[m - 1].data, nullptr);
        EXPECT_NE(b->items[m - 1].data, b->tmp_items[m - 1].data);
        EXPECT_EQ(b->items[0].cmp, dta_cmp_str);
        if (global) {
            // The table id gets the not-null comparer here, whereas the key with its own data uses
            // the general one.
            EXPECT_EQ(b->items[2].cmp, dta_cmp_int_not_null);
        }
        tuple4_key_free_no_desc(env, &mem.mo, b);
    }
}

TEST_F(Key, ScanKeyForms)
{
    // The items follow the key list: integer, 64-bit integer, VARCHAR. The comparers expected
    // below are in that order, not in column order.
    Index ix({make_type(7), make_type(2, 10), make_type(8)}, {{'A', 0}, {'A', 2}, {'A', 1}});
    ix.d.key_not_null = 1;
    tuple4_key* k = tuple4_key_space_create_for_csek2(env, &mem.mo, &ix.d, 2, 0);
    ASSERT_NE(k, nullptr);
    // The first two items take the not-null comparers, as many as the 2 passed in, while the third
    // keeps the general string comparer although the index is marked as not null.
    EXPECT_EQ(k->items[0].cmp, dta_cmp_int_not_null);
    EXPECT_EQ(k->items[1].cmp, dta_cmp_int64_not_null);
    EXPECT_EQ(k->items[2].cmp, dta_cmp_str);
    EXPECT_EQ(k->str_kinds[2], 0); /* no kinds asked for */
    tuple4_key_free_no_desc(env, &mem.mo, k);

    /* Comparison types from the scan description; 54 keeps the column's own. */
    const uint16_t types[] = {8, 54, 2, 9, 9};
    tuple4_scan_key scan{5, 1, 5, types};
    k = tuple4_key_space_create_for_csek2_adjust(env, &mem.mo, &ix.d, &scan, 0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[0].cmp, dta_cmp_int64_not_null);
    /* Past the equal columns: entry (5 - 1) / 2 + i. */
    EXPECT_EQ(k->items[1].cmp, dta_cmp_dec);
    EXPECT_EQ(k->items[2].cmp, dta_cmp_dec);
    tuple4_key_free_no_desc(env, &mem.mo, k);
    k = tuple4_key_space_create_for_csek2_adjust(env, &mem.mo, &ix.d, &scan, 1);
    ASSERT_NE(k, nullptr);
    // With 1 as the last argument the entry is simply the item's number. Item 1 reads 54 and so
    // stays a 64-bit integer with the general comparer; item 2 reads type 2.
    EXPECT_EQ(k->items[1].cmp, dta_cmp_int64);
    EXPECT_EQ(k->items[2].cmp, dta_cmp_str);
    // The string operand must already point at its own inline buffer when the key is handed out.
    EXPECT_EQ(k->items[2].data->s.data, k->items[2].data->s.buf);
    tuple4_key_free_no_desc(env, &mem.mo, k);
    /* _ex picks the adjusting form only when blanks are significant. */
    k = tuple4_key_space_create_for_csek2_ex(env, &mem.mo, &ix.d, &scan, 0, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[0].cmp, dta_cmp_int_not_null);
    tuple4_key_free_no_desc(env, &mem.mo, k);
    global_dta_var.blank_cmp_flag = 1;
    k = tuple4_key_space_create_for_csek2_ex(env, &mem.mo, &ix.d, &scan, 0, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[0].cmp, dta_cmp_int64_not_null);
    tuple4_key_free_no_desc(env, &mem.mo, k);
}

TEST_F(Key, CreateFromValues)
{
    Index ix({make_type(7), make_type(2, 200), make_type(8), make_type(12)},
             {{'A', 0}, {'A', 1}, {'A', 2}, {'A', 3}});
    dop_data a = int_val(42, DOP_STATE_MIN);
    // Since b only refers to this text, the string has to outlive b and each key creation that
    // reads it.
    const std::string long_text(100, 'q'); /* the fast form refers to these bytes */
    dop_data b = str_val(long_text);
    dop_data c;
    memset(&c, 0, sizeof c);
    c.l.state = DOP_STATE_HIGH;
    c.l.value = 99;
    dop_data lob = str_val("x");
    tuple4_key* k =
        tuple4_key_create(env, &mem.mo, &ix.d, 777, __FILE__, __LINE__, &a, &b, &c, &lob);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[0].data->state, DOP_STATE_VALUE); /* state 3 copies as a value */
    EXPECT_EQ(k->items[0].data->i.value, 42);
    EXPECT_EQ(k->items[1].data->s.len, 100u);
    // 100 characters are copied to memory of the key's own, so the key does not depend on the
    // caller's text. That copy is what has to be released later, besides the key itself.
    EXPECT_NE(k->items[1].data->s.data, b.s.data);
    EXPECT_EQ(k->items[2].data->state, DOP_STATE_HIGH);
    // For a marker only the state is taken over; the number beside it has no meaning and must not
    // travel along.
    EXPECT_NE(k->items[2].data->l.value, 99);
    EXPECT_EQ(k->items[3].data->s.state, DOP_STATE_NULL); /* LOBs are left as created */
    EXPECT_EQ(k->items[3].cmp, nullptr);
    // The row id sits behind the four key columns, so it is item 4.
    EXPECT_EQ(k->items[4].data->rd.value.row, 777u);
    EXPECT_EQ(k->items[4].data->rd.state, DOP_STATE_VALUE);
    // This form releases what the items hold but not the key block, which is why the key can still
    // be inspected afterwards and needs its own free_fn call.
    tuple4_key_free_ex(env, &mem.mo, k, &ix.d);
    EXPECT_EQ(k->items[1].data->s.state, DOP_STATE_NULL);
    mem.mo.free_fn(env, mem.mo.ctx, k);

    xqrd rid{3, 4, 5};
    dop_data* vals[4] = {&a, &b, &c, &lob};
    k = tuple4_key_create_with_xqrd(env, &mem.mo, &ix.d, &rid, &a, &b, &c, &lob);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[4].data->rd.value.node, 3);
    // Clearing drops the long string's copy and leaves a usable key behind. It has to come before
    // the release without a descriptor, since that one has no column types to find such strings
    // by.
    tuple4_key_clear_data(env, &mem.mo, k, &ix.d);
    EXPECT_EQ(k->items[1].data->s.state, DOP_STATE_NULL);
    tuple4_key_free_no_desc(env, &mem.mo, k);

    // The last argument is the number of values given: two are copied, and the remaining key
    // columns stay NULL as they were created.
    k = tuple4_key_create2(env, &mem.mo, &ix.d, 1, vals, 2);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[2].data->state, DOP_STATE_NULL); /* not given */
    tuple4_key_free_no_desc(env, &mem.mo, k);

    /* The long string's copy fails: nothing stays behind. */
    mem.fail_after = 1;
    EXPECT_EQ(tuple4_key_create2(env, &mem.mo, &ix.d, 1, vals, 4), nullptr);
    mem.fail_after = -1;
}

/* Key columns of types the comparer table leaves out get a slot and no comparer. */
TEST_F(Key, UnsupportedKeyTypesGetASlot)
{
    Index ix({make_type(19), make_type(4)}, {{'A', 0}, {'A', 1}});
    tuple4_key* k = tuple4_key_space_create_with_flinfo(env, &mem.mo, &ix.d, __FILE__, __LINE__);
    ASSERT_NE(k, nullptr);
    for (int i = 0; i < 2; i++) {
        EXPECT_NE(k->items[i].data, nullptr);
        // The comparer assignment leaves items of such types untouched, so the null seen here
        // comes from the creation of the key.
        EXPECT_EQ(k->items[i].cmp, nullptr);
    }
    tuple4_key* o = tuple4_key_space_create_with_flinfo(env, &mem.mo, &ix.d, __FILE__, __LINE__);
    tuple4_key_set_rowid(1, k);
    tuple4_key_set_rowid(1, o);
    // The comparison must pass over items without a comparer instead of calling through null. Only
    // the row ids are left to compare, and both are 1.
    EXPECT_EQ(tuple4_key_cmp(env, k, o), 0);
    tuple4_key_free_no_desc(env, &mem.mo, k);
    tuple4_key_free_no_desc(env, &mem.mo, o);
}

/* ---- comparison ---- */

class KeyCmp : public Key {
protected:
    // Items 0 to 2 are integer, fixed-type string and integer, all ascending; item 3 is the row
    // id. The tests address the slots by these numbers.
    Index ix{{make_type(7), make_type(0, 10), make_type(7)}, {{'A', 0}, {'A', 1}, {'A', 2}}};
    tuple4_key* a = nullptr;
    tuple4_key* b = nullptr;

    void SetUp() override
    {
        Key::SetUp();
        a = tuple4_key_space_create_with_flinfo(env, &mem.mo, &ix.d, __FILE__, __LINE__);
        b = tuple4_key_space_create_with_flinfo(env, &mem.mo, &ix.d, __FILE__, __LINE__);
        ASSERT_TRUE(a && b);
    }
    // The keys go first because Key::TearDown checks that nothing is left allocated.
    void TearDown() override
    {
        tuple4_key_free_no_desc(env, &mem.mo, a);
        tuple4_key_free_no_desc(env, &mem.mo, b);
        Key::TearDown();
    }
    static void put(tuple4_key* k, int i, int32_t v, int32_t state = DOP_STATE_VALUE)
    {
        k->items[i].data->i.state = state;
        k->items[i].data->i.value = v;
    }
    void put_str(tuple4_key* k, int i, const std::string& s, int32_t blanks)
    {
        k->items[i].data->s = str_val(s, blanks).s;
        // The assignment copied a data pointer that belongs to the temporary cell, so it is set to
        // the slot's own buffer. This works for text short enough to be held inline, which is all
        // these tests use.
        k->items[i].data->s.data = k->items[i].data->s.buf;
    }
};

TEST_F(KeyCmp, MarkerStates)
{
    const struct {
        int32_t ls, rs;
        int32_t result;
    } cases[] = {
        {DOP_STATE_NULL, DOP_STATE_LOW, 1},    {DOP_STATE_LOW, DOP_STATE_NULL, -1},
        {DOP_STATE_LOW, DOP_STATE_LOW, -1},    {DOP_STATE_HIGH, DOP_STATE_HIGH, 1},
        {DOP_STATE_NULL, DOP_STATE_HIGH, -1},  {DOP_STATE_HIGH, DOP_STATE_VALUE, 1},
        {DOP_STATE_VALUE, DOP_STATE_HIGH, -1}, {DOP_STATE_NULL, DOP_STATE_NULL2, 0},
        {DOP_STATE_NULL, DOP_STATE_VALUE, -1}, {DOP_STATE_VALUE, DOP_STATE_LOW, 1},
    };
    for (const auto& c : cases) {
        // Both sides hold the value 1 and the other items are still NULL as created, so the states
        // of item 0 alone decide.
        put(a, 0, 1, c.ls);
        put(b, 0, 1, c.rs);
        EXPECT_EQ(tuple4_key_cmp(env, a, b), c.result) << c.ls << " vs " << c.rs;
    }
}

TEST_F(KeyCmp, ItemOrderAndRowid)
{
    put(a, 0, 1);
    put(b, 0, 1);
    put(a, 2, 5);
    put(b, 2, 6);
    tuple4_key_set_rowid(10, a);
    tuple4_key_set_rowid(9, b);
    // Item 2 (5 against 6) decides before the row ids 10 and 9 are reached, which would give the
    // opposite answer.
    EXPECT_EQ(tuple4_key_cmp(env, a, b), -1);
    EXPECT_EQ(tuple4_key_cmp(env, b, a), 1);
    put(b, 2, 5);
    EXPECT_EQ(tuple4_key_cmp(env, a, b), 1); /* the row id decides */
    EXPECT_EQ(tuple4_key_cmp_without_rowid(env, a, b), 0);
    // Looks at the first item only.
    EXPECT_EQ(tuple4_prefix_key_cmp(env, a, b, 1), 0);
    /* Row ids compare by row number only. */
    a->items[3].data->rd.value = xqrd{7, 7, 9};
    EXPECT_EQ(tuple4_key_cmp(env, a, b), 0);
    EXPECT_EQ(tuple4_key_full_same(env, a, b), 1);
    EXPECT_EQ(tuple4_key_cmp_ex(env, a, b), 0);
    EXPECT_EQ(tuple4_key_cmp_without_rowid_ex(env, a, b), 0);

    /* Statistics: equal leading items counted. */
    put(b, 2, 8);
    // Starts at 5 to show that the call sets the count itself: 1 while item 2 differs, 2 once the
    // keys agree.
    int16_t eq = 5;
    EXPECT_NE(tuple4_key_cmp_for_stat(env, a, b, &eq), 0);
    EXPECT_EQ(eq, 1);
    put(b, 2, 5);
    EXPECT_EQ(tuple4_key_cmp_for_stat(env, a, b, &eq), 0);
    EXPECT_EQ(eq, 2);
    EXPECT_EQ(tuple4_key_cmp_for_assert(env, a, b, 0), 1);
}

TEST_F(KeyCmp, BlankDifferenceMarksBothKeys)
{
    put(a, 0, 1);
    put(b, 0, 1);
    put_str(a, 1, "ab", 1);
    put_str(b, 1, "ab", 3);
    // One and three trailing blanks do not affect the order, so the result is 0. The difference is
    // reported through blank_diff on both keys instead, and the environment flag is clear again
    // afterwards.
    EXPECT_EQ(tuple4_key_cmp(env, a, b), 0);
    EXPECT_EQ(a->blank_diff, 1);
    EXPECT_EQ(b->blank_diff, 1);
    EXPECT_FALSE(xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF));
    // Full equality is stricter than a comparison result of 0: a blank difference is enough to
    // refuse it.
    EXPECT_EQ(tuple4_key_full_same(env, a, b), 0);
    put_str(b, 1, "ab", 1);
    EXPECT_EQ(tuple4_key_cmp(env, a, b), 0);
    // Each comparison sets the marks anew, so they describe the latest one and have to be read
    // before the next.
    EXPECT_EQ(a->blank_diff, 0);
    EXPECT_EQ(tuple4_key_full_same(env, a, b), 1);
    /* The assertion form leaves marks and the environment as they were. */
    put_str(b, 1, "ab", 4);
    a->blank_diff = 0;
    // The flag is set beforehand to prove that the call restores it. The blanks differ, 1 against
    // 4, so an ordinary comparison would have set the marks.
    xqenv_attr_flag_set_ex(env, XQENV_FLAG_BLANK_DIFF);
    EXPECT_EQ(tuple4_key_cmp_for_assert(env, a, b, 0), 1);
    EXPECT_EQ(a->blank_diff, 0);
    EXPECT_TRUE(xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF));
    xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
}

TEST_F(KeyCmp, TemporaryKeyAndRanges)
{
    put(a, 0, 3);
    a->tmp_items[0].data->i.state = DOP_STATE_VALUE;
    a->tmp_items[0].data->i.value = 4;
    // The key's own items are the left side and its temporary operands the right: 3 against 4
    // gives -1.
    EXPECT_EQ(tuple4_key_cmp_tmp_key(env, a), -1);
    EXPECT_EQ(tuple4_key_cmp_tmp_key_without_rowid(env, a), -1);
    a->tmp_items[0].data->i.value = 3;
    EXPECT_EQ(tuple4_key_cmp_tmp_key_without_rowid(env, a), 0);

    /* n_key_cmp: a NULL right item with skip byte 2 is skipped, else 1. */
    put(a, 0, 1);
    put(b, 0, 1);
    put(a, 2, 2);
    put(b, 2, 0, DOP_STATE_NULL);
    uint8_t skip[3] = {0, 0, 2};
    EXPECT_EQ(tuple4_n_key_cmp(env, a, b, 0, 3, skip), 0);
    skip[2] = 0;
    // Item 1 is NULL on both sides with a skip byte of 0 and still counts as equal, as the call
    // before showed, so this 1 comes from item 2.
    EXPECT_EQ(tuple4_n_key_cmp(env, a, b, 0, 3, skip), 1);
    EXPECT_EQ(tuple4_n_key_cmp(env, a, b, 0, 3, nullptr), 1); /* a value after NULL */

    /* n_key_cmp_ex: a NULL before the first difference gives -1, position untouched. */
    put(a, 0, 0, DOP_STATE_NULL);
    put(a, 2, 2);
    put(b, 2, 9);
    // The preset 77 tells a position that was never written from one that was.
    uint16_t pos = 77;
    EXPECT_EQ(tuple4_n_key_cmp_ex(env, a, b, 3, 1, &pos), -1);
    EXPECT_EQ(pos, 77);
    put(a, 0, 1);
    // Item 1 is NULL in both keys and does not stop the search, which goes on to item 2 (2 against
    // 9) and reports its position.
    EXPECT_EQ(tuple4_n_key_cmp_ex(env, a, b, 3, 1, &pos), -1);
    EXPECT_EQ(pos, 2);
    // The same keys with 2 instead of 1 as the fourth number give 0, although item 2 still
    // differs.
    EXPECT_EQ(tuple4_n_key_cmp_ex(env, a, b, 3, 2, &pos), 0);
}

TEST_F(Key, GlobalIndexKeysIgnoreTableIdWithoutRowid)
{
    // Here item 2 is the table id and item 3 the row id; the comparison without the row id leaves
    // out both.
    Index ix({make_type(7), make_type(7)}, {{'A', 0}, {'A', 1}}, true);
    dop_data x = int_val(1), y = int_val(2);
    tuple4_key* a = tuple4_key_create(env, &mem.mo, &ix.d, 5, __FILE__, __LINE__, &x, &y);
    tuple4_key* b = tuple4_key_create(env, &mem.mo, &ix.d, 6, __FILE__, __LINE__, &x, &y);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->items[2].data->state, DOP_STATE_NULL); /* the table id is not set here */
    tuple4_key_set_tabid(100, a);
    tuple4_key_set_tabid(200, b);
    EXPECT_EQ(tuple4_key_cmp_without_rowid(env, a, b), 0);
    // Table ids (100 against 200) and row ids (5 against 6) both put a first, so the result is -1
    // whichever is reached first.
    EXPECT_EQ(tuple4_key_cmp(env, a, b), -1);
    tuple4_key_free_no_desc(env, &mem.mo, a);
    tuple4_key_free_no_desc(env, &mem.mo, b);
}

TEST_F(Key, FromBlockAndAdjust)
{
    Index ix({make_type(7), make_type(2, 4)}, {{'A', 0}, {'A', 1}}, true);
    // The block has the key columns first, then table id and row id, matching the order of the
    // key's items one to one.
    uint16_t types[4] = {7, 2, 7, 28};
    bdta3* blk = bdta3_create_with_col_data_ex(env, &mem.mo, 4, types, 2, __FILE__, __LINE__);
    ASSERT_NE(blk, nullptr);
    dop_data none;
    memset(&none, 0, sizeof none);
    for (uint16_t c = 0; c < 4; c++) {
        // Row 0 is all NULL, so a key built from the wrong row would not show the values expected
        // below.
        ASSERT_EQ(bdta3_put_fld_data(env, blk, &none, &mem.mo, 0, c), 0);
    }
    dop_data v = int_val(11);
    ASSERT_EQ(bdta3_put_fld_data(env, blk, &v, &mem.mo, 1, 0), 0);
    dop_data s = str_val("abcdef");
    ASSERT_EQ(bdta3_put_fld_data(env, blk, &s, &mem.mo, 1, 1), 0);
    // The same variable is used again while column 0 must still read 11, so the block has to hold
    // its own copy of the value.
    v = int_val(321);
    ASSERT_EQ(bdta3_put_fld_data(env, blk, &v, &mem.mo, 1, 2), 0);
    dop_data r;
    memset(&r, 0, sizeof r);
    r.rd.state = DOP_STATE_VALUE;
    r.rd.value = xqrd{1, 2, 3};
    ASSERT_EQ(bdta3_put_fld_data(env, blk, &r, &mem.mo, 1, 3), 0);
    // Putting fields does not supply the row count here; the test sets it once both rows are
    // filled.
    blk->n_rows = 2;
    tuple4_key* k = tuple4_key_space_create_with_flinfo(env, &mem.mo, &ix.d, __FILE__, __LINE__);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(tuple4_key_from_bdta(env, &mem.mo, k, &ix.d, 0, blk, 1), 0);
    EXPECT_EQ(k->items[0].data->i.value, 11);
    // Reading from the block takes all six letters although the column allows 4; the length is
    // checked only by the adjusting step that follows.
    EXPECT_EQ(k->items[1].data->s.len, 6u);
    EXPECT_EQ(k->items[2].data->i.value, 321);
    EXPECT_EQ(k->items[3].data->rd.value.row, 3u);
    /* Computed keys are fitted to their column: VARCHAR(4) refuses six letters. */
    EXPECT_EQ(tuple4_key_adjust_fbi(env, &mem.mo, k, &ix.d), -6108);
    // Guards the next line: with an empty stack, n_ents - 1 would index outside the entries.
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "tuple4_key_adjust_fbi");
    tuple4_key_free_no_desc(env, &mem.mo, k);
    bdta3_free2(env, &mem.mo, blk);
}

}  // namespace
