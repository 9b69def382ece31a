// Secondary-index keys: NULL and marker tests, the index type tests, keys borrowed
// and copied from row tuples (the object id by its two positions), keys from stored
// secondary records (a stored form that does not decrypt is an error, not a NULL),
// fill information both ways, and the index entry as a tuple with the table id of a
// global index.
#include <gtest/gtest.h>

#include <string.h>

#include "test_key_rec_fixture.h"

namespace {

using keyrec::Bytes;
using keyrec::Kind;
using keyrec::make_type;
using keyrec::Stored;
using keyrec::Table;

class KeySec : public keyrec::Fixture {
protected:
    void SetUp() override
    {
        keyrec::Fixture::SetUp();
        Stored::install();
    }
    std::vector<std::unique_ptr<std::vector<ndct_index_col>>> lists_;
    /* The index object over the given columns, in key order. */
    ndct_index index(std::vector<int16_t> cols, uint32_t table_id = 33, uint32_t flags = 0)
    {
        lists_.push_back(std::make_unique<std::vector<ndct_index_col>>(cols.size()));
        std::vector<ndct_index_col>& l = *lists_.back();
        for (size_t i = 0; i < cols.size(); i++) {
            l[i].column = cols[i];
            l[i].next = i + 1 < cols.size() ? &l[i + 1] : nullptr;
        }
        return ndct_index{table_id, flags, l.empty() ? nullptr : l.data()};
    }
};

TEST_F(KeySec, NullAndMarkerTests)
{
    Table& e = table({make_type(7), make_type(7)}, Kind::secondary, {0, 1});
    const struct {
        int32_t s0, s1;
        int32_t is_null, has_null_or_maxmin;
    } cases[] = {
        {DOP_STATE_NULL, DOP_STATE_NULL2, 0, 1}, /* the row id holds a value */
        {DOP_STATE_MIN, DOP_STATE_NULL, 0, 1},   {DOP_STATE_VALUE, DOP_STATE_HIGH, 0, 1},
        {DOP_STATE_VALUE, DOP_STATE_LOW, 0, 1},  {DOP_STATE_VALUE, DOP_STATE_VALUE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s0 * 10 + c.s1);
        tuple4_key* k = tuple4_key_space_create_with_flinfo(&env_, m(), &e.d(), __FILE__, __LINE__);
        ASSERT_NE(k, nullptr);
        k->items[0].data->state = c.s0;
        k->items[1].data->state = c.s1;
        tuple4_key_set_rowid(1, k);
        EXPECT_EQ(tuple4_key_is_null(k), c.is_null);
        EXPECT_EQ(tuple4_key_has_null_or_maxmin(k), c.has_null_or_maxmin);
        /* Every item NULL or the minimum marker, the row id too. */
        k->items[2].data->state = DOP_STATE_MIN;
        EXPECT_EQ(tuple4_key_is_null(k), c.s0 != DOP_STATE_VALUE ? 1 : 0);
        tuple4_key_free(&env_, m(), k, &e.d());
    }
    const struct {
        uint32_t flags;
        int32_t global_local, global;
    } flags[] = {{0, 0, 0}, {0x4, 1, 0}, {0x8, 0, 1}, {0xC, 1, 1}, {0x3, 0, 0}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flags);
        EXPECT_EQ(ndct_index_type_is_global_local(f.flags), f.global_local);
        EXPECT_EQ(ndct_index_type_is_global(f.flags), f.global);
    }
}

/* An object table (INT, VARCHAR): fields 0, 1, the object id 2 (= n = count - 4),
 * the row information, the control field and the row id. A secondary table's tuple
 * has the object id only by count - 4. */
TEST_F(KeySec, KeysFromRowTuples)
{
    Table& d = table({make_type(7), make_type(2, 20)}, Kind::cluster_rowinfo);
    tuple4* t = tuple(&d.d());
    put_int(t, 0, 5);
    put_text(t, 1, "row");
    ASSERT_EQ(tuple4_set_oid_val(t, (const uint8_t*)"0123456789abcdef"), 0);
    tuple4_set_rowid(t, 21);
    Table& e = table({make_type(18, 16), make_type(2, 20)}, Kind::secondary, {0, 1});
    e.d().global = 1;
    e.d().table_id = 33;
    ndct_index idx = index({TUPLE4_ID_OID, 1});

    tuple4_key* k = tuple4_key_space_without_data_create(&env_, m(), &e.d());
    ASSERT_NE(k, nullptr);
    dop_data tab{};
    ASSERT_EQ(tuple4_key_sec_from_tuple_fast(t, &d.d(), &idx, k, &tab), k);
    EXPECT_EQ(k->items[0].data, t->flds[2]);
    EXPECT_EQ(k->items[1].data, t->flds[1]);
    EXPECT_EQ(k->items[2].data, &tab);
    EXPECT_EQ(tab.i.state, DOP_STATE_VALUE);
    EXPECT_EQ(tab.i.value, 33);
    EXPECT_EQ(k->items[3].data->rd.value.row, 21u);

    /* The copying form takes the object id at count - 4 and owns its values. */
    tuple4_key* own = tuple4_key_space_create_with_flinfo(&env_, m(), &e.d(), __FILE__, __LINE__);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(tuple4_key_sec_from_tuple(&env_, m(), t, &e.d(), &idx, own), 0);
    EXPECT_NE(own->items[0].data, t->flds[2]);
    EXPECT_EQ(tuple4_key_cmp(&env_, own, k), 0);
    EXPECT_EQ(text(own->items[1].data), "row");

    /* A secondary table: the second fast form takes count - 4 there. */
    Table& s = table({make_type(7), make_type(2, 20), make_type(2, 20)}, Kind::secondary);
    tuple4* u = tuple(&s.d());
    dop_data tab2{};
    tab2.i.state = DOP_STATE_NULL;
    tuple4_key_sec_from_tuple_fast2(u, &s.d(), &idx, k, &tab2);
    EXPECT_EQ(k->items[0].data, u->flds[u->n_flds - 4]);
    EXPECT_EQ(k->items[2].data, &tab2);
    EXPECT_EQ(tab2.i.state, DOP_STATE_NULL);
    tuple4_key_sec_from_tuple_fast2(t, &d.d(), &idx, k, &tab2);
    EXPECT_EQ(k->items[0].data, t->flds[2]);

    /* By the index descriptor's own key columns. */
    Table& by = table({make_type(7), make_type(2, 20)}, Kind::cluster, {1, 0});
    tuple4_key* fast = tuple4_key_space_without_data_create(&env_, m(), &by.d());
    ASSERT_NE(fast, nullptr);
    tuple4_key_from_tuple_fast(t, &by.d(), fast);
    EXPECT_EQ(fast->items[0].data, t->flds[1]);
    EXPECT_EQ(fast->items[1].data, t->flds[0]);
    EXPECT_EQ(fast->items[2].data->rd.value.row, 21u);

    /* A missing source field is refused, not read. */
    ndct_index bad = index({9});
    EXPECT_EQ(tuple4_key_sec_from_tuple(&env_, m(), t, &e.d(), &bad, own), -6119);

    tuple4_key_free(&env_, m(), fast, &by.d());
    tuple4_key_free(&env_, m(), own, &e.d());
    tuple4_key_free(&env_, m(), k, &e.d());
}

TEST_F(KeySec, KeysFromSecondaryRecords)
{
    /* Index records of (INT, VARCHAR): the key takes them in the order VARCHAR, INT. */
    Table& d = table({make_type(7), make_type(2, 20)}, Kind::secondary, {0});
    Table& e = table({make_type(7), make_type(2, 20)}, Kind::secondary, {1, 0});
    tuple4* t = tuple(&d.d());
    put_int(t, 0, -8);
    put_text(t, 1, "entry");
    tuple4_set_rowid(t, 44);
    Bytes rec = write(t, &d.d());
    ASSERT_FALSE(rec.empty());
    ndct_index idx = index({1, 0});
    tuple4_key* k = tuple4_key_space_create_with_flinfo(&env_, m(), &e.d(), __FILE__, __LINE__);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(tuple4_key_sec_from_nrec(&env_, m(), k, rec.data(), &d.d(), &idx), 0);
    EXPECT_EQ(text(k->items[0].data), "entry");
    EXPECT_EQ(k->items[1].data->i.value, -8);
    EXPECT_EQ(k->items[2].data->rd.value.row, 44u);
    ASSERT_EQ(tuple4_key_sec_from_nrec_with_rowid(&env_, m(), k, rec.data(), &d.d(), &idx, 99), 0);
    EXPECT_EQ(k->items[2].data->rd.value.row, 99u);

    /* The columns after the table's own key: field 1 by e's first key type. */
    Table& one = table({make_type(2, 20)}, Kind::secondary, {0});
    tuple4_key* tail =
        tuple4_key_space_create_with_flinfo(&env_, m(), &one.d(), __FILE__, __LINE__);
    ASSERT_NE(tail, nullptr);
    ASSERT_EQ(tuple4_key_from_sec_nrec(&env_, m(), tail, rec.data(), &d.d(), &one.d()), 0);
    EXPECT_EQ(text(tail->items[0].data), "entry");
    EXPECT_EQ(tail->items[1].data->rd.value.row, 44u);

    /* A stored form the host cannot decrypt: its code, not a NULL key value. */
    Stored::stored_col = 1;
    Stored::status = -6153;
    EXPECT_EQ(tuple4_key_sec_from_nrec(&env_, m(), k, rec.data(), &d.d(), &idx), -6153);
    EXPECT_EQ(top_func(), "tuple4_key_sec_from_nrec");
    Stored::status = 0;
    ASSERT_EQ(tuple4_key_sec_from_nrec(&env_, m(), k, rec.data(), &d.d(), &idx), 0);
    EXPECT_EQ(Stored::calls, 2);
    EXPECT_EQ(text(k->items[0].data), "entry");

    tuple4_key_free(&env_, m(), tail, &one.d());
    tuple4_key_free(&env_, m(), k, &e.d());
}

TEST_F(KeySec, FillInformationBothWays)
{
    Table& d = table({make_type(7), make_type(2, 80)}, Kind::secondary);
    Table& e = table({make_type(2, 80), make_type(7)}, Kind::secondary, {0, 1});
    tuple4_key* k = tuple4_key_space_create_with_flinfo(&env_, m(), &e.d(), __FILE__, __LINE__);
    ASSERT_NE(k, nullptr);
    put_text(k->items[0].data, std::string(60, 'L'));
    k->items[1].data->i.state = DOP_STATE_VALUE;
    k->items[1].data->i.value = 12;
    tuple4_key_set_rowid(3, k);
    /* One index entry per key item, the row id's last. */
    ndct_index idx = index({1, 0, TUPLE4_ID_ROWID});
    tuple4_fillinfo* f = tuple4_fillinfo_from_sec_key(&env_, m(), k, &idx, &d.d());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->n_ids, 3);
    EXPECT_EQ(f->ids[0], 1);
    EXPECT_EQ(f->ids[1], 0);
    EXPECT_EQ(text(f->slots[0]), std::string(60, 'L'));
    EXPECT_NE(f->slots[0]->s.data, k->items[0].data->s.data);
    EXPECT_EQ(f->slots[1]->i.value, 12);
    EXPECT_EQ(f->slots[2]->rd.value.row, 3u);

    /* Back into a fresh key: only the columns the fill information holds. */
    tuple4_key* back = tuple4_key_space_create_with_flinfo(&env_, m(), &e.d(), __FILE__, __LINE__);
    ASSERT_NE(back, nullptr);
    f->n_ids = 1; /* column 1 only */
    ndct_index two = index({1, 0});
    int32_t found = 0;
    ASSERT_EQ(tuple4_key_sec_from_fillinfo(&env_, m(), &two, &e.d(), back, f, 8, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(text(back->items[0].data), std::string(60, 'L'));
    EXPECT_EQ(back->items[1].data->state, DOP_STATE_NULL);
    EXPECT_EQ(back->items[2].data->rd.value.row, 8u);
    found = 0;
    ndct_index none = index({5});
    ASSERT_EQ(tuple4_key_sec_from_fillinfo(&env_, m(), &none, &e.d(), back, f, 8, &found), 0);
    EXPECT_EQ(found, 0);
    f->n_ids = 3;

    /* Fewer index entries than key items, or no memory: no fill information. */
    ndct_index short_list = index({1});
    EXPECT_EQ(tuple4_fillinfo_from_sec_key(&env_, m(), k, &short_list, &d.d()), nullptr);
    size_t before = live();
    for (int n = 0; n < 6; n++) {
        counted_.fail_after = n;
        tuple4_fillinfo* g = tuple4_fillinfo_from_sec_key(&env_, m(), k, &idx, &d.d());
        counted_.fail_after = -1;
        if (g != nullptr) {
            tuple4_fillinfo_free(&env_, m(), g, &d.d());
        }
        EXPECT_EQ(live(), before);
    }

    tuple4_fillinfo_free(&env_, m(), f, &d.d());
    tuple4_key_free(&env_, m(), back, &e.d());
    tuple4_key_free(&env_, m(), k, &e.d());
}

/* The index entry as a tuple: index columns, the table's key, then the table id when
 * the index is global by its flags or by the host and its owner is global. */
const ndct_table* g_owner = nullptr;
int32_t g_flags_answer = 0;
const ndct_table*
owner_of(const ndct_index*)
{
    return g_owner;
}
int32_t
flags_global(uint32_t)
{
    return g_flags_answer;
}

TEST_F(KeySec, IndexEntryAsATuple)
{
    Table& d = table({make_type(7), make_type(2, 20), make_type(7)}, Kind::cluster, {2});
    tuple4* t = tuple(&d.d());
    put_int(t, 0, 1);
    put_text(t, 1, "x");
    put_int(t, 2, 3);
    tuple4_set_rowid(t, 17);
    Table& owner = table({make_type(7)}, Kind::cluster);
    global_dta_hook[DTA_HOOK_INDEX_OWNER] = (dta_hook_fn)owner_of;
    global_dta_hook[DTA_HOOK_INDEX_FLAGS] = (dta_hook_fn)flags_global;
    g_owner = &owner.d();
    const struct {
        const char* name;
        uint32_t flags;
        int32_t host;
        uint32_t owner_global;
        bool appended;
    } cases[] = {
        {"global by flags, global owner", 0x8, 0, 1, true},
        {"global-local by flags", 0x4, 0, 1, true},
        {"global by the host", 0, 1, 1, true},
        {"owner not global", 0x8, 0, 0, false},
        {"local index", 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_flags_answer = c.host;
        owner.d().global = c.owner_global;
        ndct_index idx = index({1, 0}, 61, c.flags);
        dop_data* flds[5] = {};
        dop_data rowid{};
        flds[4] = &rowid;
        tuple4 u{};
        u.n_flds = 5;
        u.flds = flds;
        dop_data tab{};
        ASSERT_EQ(tuple4_tuple_sec_from_tuple_fast(t, &d.d(), &idx, &u, &tab), &u);
        EXPECT_EQ(flds[0], t->flds[1]);
        EXPECT_EQ(flds[1], t->flds[0]);
        EXPECT_EQ(flds[2], t->flds[2]);
        EXPECT_EQ(flds[3], c.appended ? &tab : nullptr);
        if (c.appended) {
            EXPECT_EQ(tab.i.value, 61);
            EXPECT_EQ(tab.i.state, DOP_STATE_VALUE);
        }
        EXPECT_EQ(rowid.rd.value.row, 17u);
        EXPECT_EQ(rowid.rd.state, DOP_STATE_VALUE);
    }
}

}  // namespace
