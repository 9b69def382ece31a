// Index keys and stored records: the record-side comparison agrees with the key
// comparison of the key built from the same record over random records and keys;
// bounds, NULLs, the key-columns-only flag and the table id of a global index; row
// ids of every record kind; inner tuples and inner records; stored forms through host
// slot 13 and the failures on the way.
#include <gtest/gtest.h>

#include <string.h>

#include <random>

#include "test_key_rec_fixture.h"

namespace {

using keyrec::Bytes;
using keyrec::Kind;
using keyrec::make_type;
using keyrec::Table;

using keyrec::Stored;

class KeyRec : public keyrec::Fixture {
protected:
    void SetUp() override
    {
        keyrec::Fixture::SetUp();
        Stored::install();
    }
    /* A secondary-index descriptor: INT, VARCHAR(20), VARCHAR(20); keys on all three,
     * in the given column order. */
    Table& index(std::vector<uint16_t> keys, Kind kind = Kind::secondary)
    {
        return table({make_type(7), make_type(2, 20), make_type(2, 20)}, kind, std::move(keys));
    }
    Bytes record(Table& tab, std::optional<int32_t> i, std::optional<std::string> a,
                 std::optional<std::string> b, uint64_t row)
    {
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, i);
        put_text(t, 1, a);
        put_text(t, 2, b);
        tuple4_set_rowid(t, row);
        Bytes rec = write(t, &tab.d());
        EXPECT_FALSE(rec.empty());
        return rec;
    }
    /* A search key of tab with the items' values in key order. */
    tuple4_key* key(Table& tab, std::vector<std::optional<std::string>> texts,
                    std::optional<int32_t> i, uint64_t row)
    {
        tuple4_key* k =
            tuple4_key_space_create_with_flinfo(&env_, m(), &tab.d(), __FILE__, __LINE__);
        EXPECT_NE(k, nullptr);
        size_t ti = 0;
        for (uint16_t j = 0; j < tab.d().n_keys; j++) {
            dop_data* d = k->items[j].data;
            if (tab.d().keys[j].column == 0) {
                d->i.state = i ? DOP_STATE_VALUE : DOP_STATE_NULL;
                d->i.value = i.value_or(0);
            } else {
                put_text(d, texts[ti++]);
            }
        }
        tuple4_key_set_rowid(row, k);
        return k;
    }
    static int sign(int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
};

/* Random records and keys over small domains (equal values and NULLs are common):
 * the record-side result has the sign of tuple4_key_cmp against the key built from
 * the record, and the stop is the first key column that differs. */
TEST_F(KeyRec, RecordComparisonAgreesWithKeyComparison)
{
    Table& tab = index({1, 0, 2});
    std::mt19937 rng(115);
    auto text = [&]() -> std::optional<std::string> {
        int v = (int)(rng() % 4);
        if (v == 0) {
            return std::nullopt;
        }
        return std::string(1 + rng() % 2, (char)('a' + v));
    };
    auto num = [&]() -> std::optional<int32_t> {
        int v = (int)(rng() % 4);
        return v == 0 ? std::nullopt : std::optional<int32_t>(v - 2);
    };
    for (int n = 0; n < 400; n++) {
        SCOPED_TRACE(n);
        Bytes rec = record(tab, num(), text(), text(), rng() % 3);
        tuple4_key* from = tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d());
        ASSERT_NE(from, nullptr);
        tuple4_key* k = key(tab, {text(), text()}, num(), rng() % 3);
        int32_t want = tuple4_key_cmp(&env_, k, from);
        int32_t got = 3;
        uint16_t stop = 0xFFFF;
        ASSERT_EQ(
            tuple4_key_cmp_rec_with_prefix(&env_, m(), rec.data(), &tab.d(), k, 0, 0, &got, &stop),
            0);
        EXPECT_EQ(sign(got), sign(want));
        int32_t plain = 3;
        ASSERT_EQ(tuple4_key_cmp_with_rec(&env_, m(), rec.data(), &tab.d(), k, &plain), 0);
        EXPECT_EQ(plain, got);
        uint16_t first_diff = 3;
        for (uint16_t j = 0; j < 3; j++) {
            if (tuple4_prefix_key_cmp(&env_, k, from, (uint16_t)(j + 1)) != 0) {
                first_diff = j;
                break;
            }
        }
        EXPECT_EQ(stop, first_diff);
        tuple4_key_free(&env_, m(), k, &tab.d());
        tuple4_key_free(&env_, m(), from, &tab.d());
    }
}

TEST_F(KeyRec, BoundsNullsAndTheKeyColumnsOnlyFlag)
{
    Table& tab = index({1, 2});
    Bytes rec = record(tab, 1, "m", "n", 50);
    const struct {
        const char* name;
        int32_t first_state; /* of key column 0; 1: the value below */
        std::optional<std::string> a, b;
        uint64_t row;
        int32_t only;
        int32_t result;
        uint16_t stop;
        int searches; /* variable fields located */
    } cases[] = {
        {"low bound", DOP_STATE_LOW, "z", "z", 50, 0, -1, 0, 1},
        {"high bound", DOP_STATE_HIGH, "a", "a", 50, 0, 1, 0, 1},
        {"first column decides", 1, "a", "z", 50, 0, -1, 0, 1},
        {"second column decides", 1, "m", "z", 50, 0, 1, 1, 2},
        {"all equal, the row id decides", 1, "m", "n", 60, 0, 1, 2, 2},
        {"all equal, key columns only", 1, "m", "n", 60, 1, 0, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tuple4_key* k = key(tab, {c.a, c.b}, std::nullopt, c.row);
        if (c.first_state != 1) {
            k->items[0].data->state = c.first_state;
        }
        rec_walker::g_counts = rec_walker::Counts{};
        int32_t result = 0;
        uint16_t stop = 0;
        ASSERT_EQ(tuple4_key_cmp_rec_with_prefix(&env_, m(), rec.data(), &tab.d(), k, 0, c.only,
                                                 &result, &stop),
                  0);
        EXPECT_EQ(sign(result), c.result);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(rec_walker::g_counts.from_start + rec_walker::g_counts.from_cache, c.searches);
        tuple4_key_free(&env_, m(), k, &tab.d());
    }

    /* NULL against NULL is equal; a NULL key against a value goes to the comparer. */
    Bytes nulls = record(tab, 1, std::nullopt, "n", 50);
    tuple4_key* k = key(tab, {std::nullopt, "n"}, std::nullopt, 50);
    int32_t result = 3;
    uint16_t stop = 0;
    ASSERT_EQ(
        tuple4_key_cmp_rec_with_prefix(&env_, m(), nulls.data(), &tab.d(), k, 0, 0, &result, &stop),
        0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stop, 2);
    ASSERT_EQ(tuple4_key_cmp_with_rec(&env_, m(), rec.data(), &tab.d(), k, &result), 0);
    EXPECT_EQ(sign(result), -1);
    tuple4_key_free(&env_, m(), k, &tab.d());
}

TEST_F(KeyRec, GlobalIndexComparesTheTableIdFirst)
{
    Table& tab = index({1});
    tab.d().global = 1;
    Bytes rec = record(tab, 1, "m", "n", 50);
    tuple4_key* from = tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d());
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(from->n_items, 3);
    EXPECT_EQ(from->items[1].data->i.value, 7); /* slot 18 */
    EXPECT_EQ(from->items[2].data->rd.value.row, 50u);
    for (int32_t tab_id : {5, 7, 9}) {
        SCOPED_TRACE(tab_id);
        /* Row 90 is above the record's 50: only an equal table id lets it decide. */
        tuple4_key* k = key(tab, {"m"}, std::nullopt, 90);
        tuple4_key_set_tabid(tab_id, k);
        int32_t result = 3;
        ASSERT_EQ(tuple4_key_cmp_with_rec(&env_, m(), rec.data(), &tab.d(), k, &result), 0);
        EXPECT_EQ(sign(result), tab_id == 7 ? 1 : (tab_id < 7 ? -1 : 1));
        EXPECT_EQ(sign(result), sign(tuple4_key_cmp(&env_, k, from)));
        tuple4_key_free(&env_, m(), k, &tab.d());
    }
    tuple4_key_free(&env_, m(), from, &tab.d());
}

TEST_F(KeyRec, RowIdsOfEveryRecordKind)
{
    for (Kind kind : {Kind::cluster, Kind::secondary, Kind::secondary_addr}) {
        SCOPED_TRACE((int)kind);
        Table& tab = index({1}, kind);
        Bytes rec = record(tab, 1, "m", "n", 0x0000A1B2C3D4ull);
        tuple4_key* k = tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d());
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->items[k->n_items - 1].data->rd.value.row, 0x0000A1B2C3D4ull);
        EXPECT_EQ(text(k->items[0].data), "m");
        tuple4_key_free(&env_, m(), k, &tab.d());
    }
}

/* A key's inner tuple written as an inner record and read back into an equal key; the
 * inner length of the secondary record bounds that record. */
TEST_F(KeyRec, InnerTuplesAndRecords)
{
    for (uint32_t global : {0u, 1u}) {
        SCOPED_TRACE(global);
        Table& tab = index({0, 1, 2});
        tab.d().global = global;
        Bytes rec = record(tab, -3, std::string(30, 'v').substr(0, 20), std::nullopt, 77);
        tuple4_key* k = tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d());
        ASSERT_NE(k, nullptr);
        tuple4* inner = tuple4_inner_from_key(&env_, k, m());
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(inner->n_flds, k->n_items + 1);
        EXPECT_EQ(inner->flds[0], k->items[0].data);
        EXPECT_EQ(inner->flds[inner->n_flds - 1], k->items[k->n_items - 1].data);
        memcpy(inner->flds[inner->n_flds - 2], "\x01\x02\x03\x04\x05\x06", 6);
        if (global) {
            EXPECT_EQ(tuple4_get_tabid(&tab.d(), inner), 7);
        }

        Table& in = index({0, 1, 2});
        in.d().global = global;
        in.d().inner = 1;
        Bytes irec(512, 0);
        ASSERT_EQ(tuple4_convert_to_inner_nrec(&env_, m(), inner, &in.d(), irec.data()),
                  irec.data());
        uint16_t ilen = nrec_get_len_low(irec.data());
        /* Header 3, INT 4, "v" x 20 with its prefix, NULL, table id, page pointer, row. */
        EXPECT_EQ(ilen, 3 + 4 + 21 + (global ? 4 : 0) + 6 + 6);
        EXPECT_EQ(Bytes(irec.data() + ilen - 12, irec.data() + ilen - 6),
                  (Bytes{1, 2, 3, 4, 5, 6}));
        EXPECT_GE(tuple4_inner_rec_len_by_nrec(&env_, rec.data(), &tab.d()), ilen);

        /* A key field that does not fit its column fails the record, not the process. */
        dop_data saved = *inner->flds[1];
        put_text(inner->flds[1], std::string(30, 'w'));
        Bytes spoilt(512, 0);
        EXPECT_EQ(tuple4_convert_to_inner_nrec(&env_, m(), inner, &in.d(), spoilt.data()), nullptr);
        EXPECT_EQ(top_code(), -6108);
        EXPECT_EQ(top_func(), "tuple4_convert_to_inner_nrec");
        nstr_clear(&env_, m(), &inner->flds[1]->s);
        *inner->flds[1] = saved;

        tuple4_key* back = tuple4_key_from_nrec(&env_, m(), irec.data(), &in.d());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(tuple4_key_cmp(&env_, k, back), 0);
        EXPECT_EQ(back->items[k->n_items - 1].data->rd.value.row, 77u);

        /* Keys over the inner tuple and over a row tuple borrow their fields. */
        tuple4_key* over = tuple4_key_from_inner_tuple(&env_, m(), inner, &in.d());
        ASSERT_NE(over, nullptr);
        EXPECT_EQ(over->items[1].data, inner->flds[1]);
        EXPECT_EQ(tuple4_key_cmp(&env_, over, k), 0);
        tuple4_key_free(&env_, m(), over, &in.d());
        tuple4_free_inner_from_key(&env_, m(), inner);
        tuple4_key_free(&env_, m(), back, &in.d());
        tuple4_key_free(&env_, m(), k, &tab.d());
    }
}

TEST_F(KeyRec, KeyOverARowTuple)
{
    Table& tab = table({make_type(7), make_type(2, 20), make_type(2, 20)}, Kind::cluster, {2, 0});
    tuple4* t = tuple(&tab.d());
    put_int(t, 0, 4);
    put_text(t, 1, "one");
    put_text(t, 2, "two");
    tuple4_set_rowid(t, 12);
    tuple4_key* k = tuple4_key_from_tuple(&env_, m(), t, &tab.d());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->items[0].data, t->flds[2]);
    EXPECT_EQ(k->items[1].data, t->flds[0]);
    EXPECT_EQ(k->items[2].data->rd.value.row, 12u);
    tuple4_key_free(&env_, m(), k, &tab.d());
}

/* Stored forms through slot 13; the failures of the readers on the way. */
TEST_F(KeyRec, StoredFormsAndFailures)
{
    Table& tab = index({1, 2});
    Bytes rec = record(tab, 1, "m", "n", 50);
    Stored::stored_col = 2;
    tuple4_key* k = tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Stored::calls, 1);
    EXPECT_EQ(text(k->items[1].data), "n");
    uint16_t len = tuple4_inner_rec_len_by_nrec(&env_, rec.data(), &tab.d());
    EXPECT_NE(len, 0xFFFF);

    Stored::status = -6153;
    EXPECT_EQ(tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d()), nullptr);
    EXPECT_EQ(top_code(), -6153);
    EXPECT_EQ(top_func(), "tuple4_keyitem_fill_from_nrec");
    /* A record whose stored form cannot be turned into field bytes has no inner length. */
    EXPECT_EQ(tuple4_inner_rec_len_by_nrec(&env_, rec.data(), &tab.d()), 0xFFFF);
    int32_t result = 0;
    uint16_t stop = 9;
    EXPECT_EQ(
        tuple4_key_cmp_rec_with_prefix(&env_, m(), rec.data(), &tab.d(), k, 0, 0, &result, &stop),
        -6153);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(top_func(), "tuple4_key_cmp_rec_with_prefix");
    EXPECT_EQ(tuple4_key_cmp_rec_with_prefix_fast(&env_, m(), rec.data(), &tab.d(), k, 0, 0,
                                                  &result, &stop),
              -6153);
    EXPECT_EQ(top_func(), "tuple4_key_cmp_rec_with_prefix_fast");
    Stored::status = 0;

    /* A length word that does not cover header and trailer. */
    Bytes cut = rec;
    nrec_set_len(cut.data(), 8);
    EXPECT_EQ(tuple4_key_from_nrec(&env_, m(), cut.data(), &tab.d()), nullptr);
    EXPECT_EQ(top_code(), -6105);
    EXPECT_EQ(tuple4_inner_rec_len_by_nrec(&env_, cut.data(), &tab.d()), 0xFFFF);

    /* Without the field slots nothing is read. */
    global_dta_hook[DTA_HOOK_FLD_AFTER] = nullptr;
    EXPECT_EQ(tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d()), nullptr);
    EXPECT_EQ(top_code(), -543);
    Stored::install();

    /* Memory refused at each allocation: null, nothing left behind. */
    tuple4_key_free(&env_, m(), k, &tab.d());
    size_t before = live();
    for (int n = 0; n < 3; n++) {
        counted_.fail_after = n;
        tuple4_key* f = tuple4_key_from_nrec(&env_, m(), rec.data(), &tab.d());
        counted_.fail_after = -1;
        if (f != nullptr) {
            tuple4_key_free(&env_, m(), f, &tab.d());
        }
        EXPECT_EQ(live(), before);
    }
}

TEST_F(KeyRec, ScanKeyComparisonTypes)
{
    const uint16_t types[6] = {10, 11, 12, 13, 14, 15};
    const tuple4_scan_key s{6, 2, 6, types};
    const struct {
        uint16_t i;
        int32_t flag;
        uint16_t type;
    } cases[] = {
        {3, 0, 15}, /* 3 + (6 - 2) / 2 */
        {3, 1, 13},
        {1, 0, 11},
        {5, 0, TUPLE4_SCAN_OWN_TYPE}, /* past the entries */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(tuple4_for_csek2_get_cmp_sqltype(&s, c.i, c.flag), c.type);
    }
}

}  // namespace
