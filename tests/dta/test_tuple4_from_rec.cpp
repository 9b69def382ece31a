// Stored records written from block rows read back into tuples through the support
// field walker behind host slots 10, 11 and 12: every field and the
// trailer's hidden fields equal what was written, and the position cache searches
// each variable field from the previous one.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "support/rec_walker.h"
#include "test_bdta3_row_fixture.h"
#include "test_rec_fixture.h"
#include "xq/bdta3.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

// Writes block rows out as stored records, reads them back into tuples or fill information, and
// compares fields, row id and transaction id with what went in. The fixture fixes the global page
// size and installs the support walker as the host's field hooks; some tests then replace or
// remove single hooks to steer a fetch. A test first builds a descriptor, then the record, then
// the tuple, and frees the tuple with that same descriptor. Other tests make the record by hand to
// check which lengths are refused.
class FromRec : public rowtest::RowFixture {
protected:
    dta_test::HookGuard guard;
    int32_t saved_page_ = 0;
    void SetUp() override
    {
        RowFixture::SetUp();
        // The page size is process-wide, so the old value is kept here and put back in TearDown;
        // otherwise tests that run later would see 8192.
        saved_page_ = ini_global_ini_info_get()->global_page_size;
        ini_global_ini_info_get()->global_page_size = 8192;
        rec_walker::install();
    }
    void TearDown() override
    {
        ini_global_ini_info_get()->global_page_size = saved_page_;
        RowFixture::TearDown();
    }
};

TEST_F(FromRec, ClusterRowRoundTrip)
{
    // The offsets must agree with the types: the 4-byte integer at 0 ends where the 64-bit one
    // starts, at 4. An offset of -1 marks a column without a fixed place, and first_var_pos is the
    // index of the first such column, here 2.
    rec_test::Desc desc({rec_test::make_type(7), rec_test::make_type(8), rec_test::make_type(2, 20),
                         rec_test::make_type(2, 30)},
                        rec_test::Kind::cluster);
    desc.cols[0].fixed_offset = 0;
    desc.cols[1].fixed_offset = 4;
    desc.cols[2].fixed_offset = -1;
    desc.cols[3].fixed_offset = -1;
    desc.d.first_var_pos = 2;
    bdta3* b = block({7, 8, 2, 2}, 2);
    set_int(b, 0, 0, -42);
    // 2 to the power of 40 does not fit in 32 bits, so a read that took half of the field would
    // not compare equal.
    set_int64(b, 1, 0, 1ll << 40);
    set_str(b, 2, 0, "first text", 2);
    set_str(b, 3, 0, std::nullopt);
    // Row 1 has its NULLs where row 0 has values and the other way round, except for columns 1 and
    // 3: column 1 is set in both rows, column 3 is NULL only in row 0.
    set_int(b, 0, 1, std::nullopt);
    set_int64(b, 1, 1, 7);
    set_str(b, 2, 1, std::nullopt);
    set_str(b, 3, 1, std::string("second text value"));
    for (uint32_t row = 0; row < 2; row++) {
        SCOPED_TRACE(row);
        // The counters are global, so they are cleared for each row; the expected searches below
        // are per row.
        rec_walker::g_counts = rec_walker::Counts{};
        std::vector<uint8_t> rec(4096);
        int32_t status = 1;
        ASSERT_NE(bdta3_convert_to_nrec(&env_, m(), b, row, 0, &desc.d, rec.data(), nullptr,
                                        100 + row, &status, 900 + row, 0, 1, 0, nullptr),
                  nullptr);
        // Starts at 1 so that the 0 expected later proves the call wrote the code on success too.
        int32_t code = 1;
        tuple4* t = tuple4_from_nrec(&env_, m(), rec.data(), &desc.d, &code);
        ASSERT_NE(t, nullptr) << code;
        EXPECT_EQ(code, 0);
        for (uint16_t c = 0; c < 4; c++) {
            SCOPED_TRACE(c);
            dop_data cell;
            memset(&cell, 0, sizeof cell);
            // A string cell needs its data pointer on its own inline buffer before the block read
            // fills it. This is done for every column, whatever its type, since the read then sets
            // up the member it needs.
            cell.s.data = cell.s.buf;
            ASSERT_EQ(bdta3_get_fld_data(&env_, b, m(), &cell, row, c), 0);
            EXPECT_EQ(dop_is_same(&env_, (uint16_t)desc.cols[c].type.type, &cell, t->flds[c]), 1);
        }
        // Row id and transaction id come from the numbers given to the conversion: row 1 was
        // written with 101 and 901.
        EXPECT_EQ(tuple4_ptr_xqrd(t)->row, 100u + row);
        EXPECT_EQ(tuple4_get_trxid(t, &desc.d), 900u + row);
        /* Row 0: one search from the start, the next from the cache. Row 1: its first
         * variable field is NULL and gives no offset, so the cache stays empty. */
        EXPECT_EQ(rec_walker::g_counts.from_start, row == 0 ? 1 : 2);
        EXPECT_EQ(rec_walker::g_counts.from_cache, row == 0 ? 1 : 0);
        tuple4_free(&env_, m(), t, &desc.d);
    }
}

TEST_F(FromRec, WithoutTheHostSlotsNothingIsRead)
{
    rec_test::Desc desc({rec_test::make_type(7)}, rec_test::Kind::cluster);
    // Only this hook is taken away. The single column is of fixed size, so reading it depends on
    // this hook.
    global_dta_hook[DTA_HOOK_FLD_FIXED] = nullptr;
    // The zeroed buffer has a length word of 0, although the buffer itself has 64 bytes: it is the
    // word that counts, not the room behind it.
    std::vector<uint8_t> rec(64, 0);
    int32_t code = 0;
    /* A length word that does not cover header and trailer is refused first. */
    EXPECT_EQ(tuple4_from_nrec(&env_, m(), rec.data(), &desc.d, &code), nullptr);
    EXPECT_EQ(code, -6105);
    EXPECT_EQ(tuple4_from_nrec_with_rowid(&env_, m(), rec.data(), &desc.d, 1), nullptr);
    // A length of 40 passes the length check, so the read now gets as far as the missing hook and
    // fails with -543 instead of -6105.
    nrec_set_len(rec.data(), 40);
    EXPECT_EQ(tuple4_from_nrec(&env_, m(), rec.data(), &desc.d, &code), nullptr);
    EXPECT_EQ(code, -543);
    /* The failed tuples were given back. */
    EXPECT_EQ(live(), 0u);
}

}  // namespace

namespace {

TEST_F(FromRec, FillInformationWithPseudoColumns)
{
    rec_test::Desc desc({rec_test::make_type(7), rec_test::make_type(8), rec_test::make_type(2, 20),
                         rec_test::make_type(2, 30)},
                        rec_test::Kind::cluster);
    desc.cols[0].fixed_offset = 0;
    desc.cols[1].fixed_offset = 4;
    desc.cols[2].fixed_offset = -1;
    desc.cols[3].fixed_offset = -1;
    desc.d.first_var_pos = 2;
    bdta3* b = block({7, 8, 2, 2}, 1);
    set_int(b, 0, 0, 11);
    set_int64(b, 1, 0, 22);
    set_str(b, 2, 0, "third");
    set_str(b, 3, 0, "fourth");
    std::vector<uint8_t> rec(4096);
    int32_t status = 1;
    ASSERT_NE(bdta3_convert_to_nrec(&env_, m(), b, 0, 0, &desc.d, rec.data(), nullptr, 77, &status,
                                    88, 0, 1, 0, nullptr),
              nullptr);
    /* Columns 3 and 2 (descending: the second is searched from the start again), the
     * row id, the transaction id and a constant pseudo column. */
    uint16_t ids[5] = {3, 2, (uint16_t)(int16_t)-1, (uint16_t)(int16_t)-2, (uint16_t)(int16_t)-20};
    tuple4_fillinfo* f = tuple4_fillinfo_space_create_low(&env_, m(), &desc.d, ids, 5, 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tuple4_fill_data(&env_, nullptr, f, rec.data(), rec.data(), m(), &desc.d), 0);
    EXPECT_EQ(std::string(nstr_get_bytes(&f->slots[0]->s), f->slots[0]->s.len), "fourth");
    EXPECT_EQ(std::string(nstr_get_bytes(&f->slots[1]->s), f->slots[1]->s.len), "third");
    // The slots follow the order of the ids, not of the columns, so entry 2 holds the row id 77
    // given to the conversion and entry 3 the transaction id 88.
    EXPECT_EQ(f->slots[2]->rd.value.row, 77u);
    EXPECT_EQ((uint64_t)f->slots[3]->l.value, 88u);
    EXPECT_EQ(f->slots[4]->i.value, 30);
    EXPECT_EQ(f->slots[4]->state, 1);
    /* A skip list leaves its entries alone. */
    f->slots[0]->s.len = 0;
    // The list names column ids, not entry positions: 3 is the id of entry 0, whose length was
    // just set to 0 and has to stay so.
    const int16_t skip[1] = {3};
    ASSERT_EQ(
        tuple4_fill_data_by_slct(&env_, nullptr, f, rec.data(), rec.data(), m(), &desc.d, skip, 1),
        0);
    EXPECT_EQ(f->slots[0]->s.len, 0u);
    EXPECT_EQ(std::string(nstr_get_bytes(&f->slots[1]->s), f->slots[1]->s.len), "third");
    tuple4_fillinfo_free(&env_, m(), f, &desc.d);
}

}  // namespace

namespace {

TEST_F(FromRec, WholeTupleVariants)
{
    rec_test::Desc desc(
        {rec_test::make_type(7), rec_test::make_type(2, 20), rec_test::make_type(2, 30)},
        rec_test::Kind::cluster);
    desc.cols[0].fixed_offset = 0;
    desc.cols[1].fixed_offset = -1;
    desc.cols[2].fixed_offset = -1;
    desc.d.first_var_pos = 1;
    bdta3* b = block({7, 2, 2}, 1);
    set_int(b, 0, 0, 5);
    set_str(b, 1, 0, "abc");
    set_str(b, 2, 0, "defgh");
    std::vector<uint8_t> rec(4096);
    int32_t status = 1;
    ASSERT_NE(bdta3_convert_to_nrec(&env_, m(), b, 0, 0, &desc.d, rec.data(), nullptr, 31, &status,
                                    41, 0, 1, 0, nullptr),
              nullptr);
    // The row id passed in wins over the one in the record: 999 is expected although the record
    // was written with 31.
    tuple4* t = tuple4_from_nrec_with_rowid(&env_, m(), rec.data(), &desc.d, 999);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tuple4_ptr_xqrd(t)->row, 999u);
    EXPECT_EQ(t->flds[0]->i.value, 5);
    EXPECT_EQ(std::string(nstr_get_bytes(&t->flds[2]->s), t->flds[2]->s.len), "defgh");
    /* Into the same tuple again: the row id now from the record. */
    ASSERT_EQ(tuple4_from_nrec_with_space(&env_, m(), rec.data(), &desc.d, t, 0), 0);
    EXPECT_EQ(tuple4_ptr_xqrd(t)->row, 31u);
    EXPECT_EQ(tuple4_get_trxid(t, &desc.d), 41u);
    // Both lengths are cleared so that the partial read shows what it touched: column 2 gets its
    // text back and column 1, not in the list, stays empty.
    t->flds[1]->s.len = 0;
    t->flds[2]->s.len = 0;
    const uint16_t only[1] = {2};
    ASSERT_EQ(tuple4_part_from_nrec_with_space(&env_, m(), rec.data(), &desc.d, t, 1, only), 0);
    EXPECT_EQ(t->flds[1]->s.len, 0u);
    EXPECT_EQ(std::string(nstr_get_bytes(&t->flds[2]->s), t->flds[2]->s.len), "defgh");
    tuple4_free(&env_, m(), t, &desc.d);

    /* The unloader's read: the running length adds every field's stored size; a
     * record over the descriptor's maximum is refused. */
    desc.d.max_rec_len = nrec_get_len_low(rec.data());
    int16_t run = 0;
    int32_t code = 1;
    tuple4* u = tuple4_from_nrec_for_xqdul(&env_, m(), rec.data(), &desc.d, &run, &code);
    ASSERT_NE(u, nullptr) << code;
    // The integer takes 4 bytes and each string one length byte plus its text: 4 + 4 + 6 = 14.
    EXPECT_EQ(run, 4 + (1 + 3) + (1 + 5));
    EXPECT_EQ(std::string(nstr_get_bytes(&u->flds[1]->s), u->flds[1]->s.len), "abc");
    tuple4_free(&env_, m(), u, &desc.d);
    desc.d.max_rec_len = (uint16_t)(nrec_get_len_low(rec.data()) - 1);
    EXPECT_EQ(tuple4_from_nrec_for_xqdul(&env_, m(), rec.data(), &desc.d, &run, &code), nullptr);
    EXPECT_EQ(code, -6105);
}

}  // namespace

namespace {

const uint8_t kVarBytes[3] = {'x', 'y', 'z'};

const uint8_t*
slot28(xqenv*, const ndct_table*, const uint8_t*, uint16_t, uint16_t var_off, uint8_t*,
       uint16_t* len, uint32_t* flag)
{
    *flag = 0;
    *len = var_off == 7 ? 3 : 0xFFFE;
    return kVarBytes;
}

TEST_F(FromRec, AppendedAndVariablePartFetches)
{
    rec_test::Desc desc(
        {rec_test::make_type(7), rec_test::make_type(2, 20), rec_test::make_type(2, 30)},
        rec_test::Kind::cluster);
    desc.cols[0].fixed_offset = 0;
    desc.cols[1].fixed_offset = -1;
    desc.cols[2].fixed_offset = -1;
    desc.d.first_var_pos = 1;
    bdta3* b = block({7, 2, 2}, 1);
    set_int(b, 0, 0, 5);
    set_str(b, 1, 0, "abc");
    set_str(b, 2, 0, "defgh");
    std::vector<uint8_t> rec(4096);
    int32_t status = 1;
    ASSERT_NE(bdta3_convert_to_nrec(&env_, m(), b, 0, 0, &desc.d, rec.data(), nullptr, 1, &status,
                                    2, 0, 1, 0, nullptr),
              nullptr);
    int32_t code = 0;
    tuple4* t = tuple4_from_nrec(&env_, m(), rec.data(), &desc.d, &code);
    ASSERT_NE(t, nullptr);
    // The first read already filled this field, so it is emptied to make the separate fetch
    // visible.
    t->flds[2]->s.len = 0;
    uint16_t off = 0, stored = 0;
    ASSERT_EQ(tuple4_fill_app_fld_data(&env_, 2, 2, t->flds, t->cpr_flds, 2, rec.data(), rec.data(),
                                       m(), &desc.d, -1, 0xFFFF, 0xFFFF, 0xFFFF, &off, &stored),
              0);
    EXPECT_EQ(std::string(nstr_get_bytes(&t->flds[2]->s), t->flds[2]->s.len), "defgh");
    // The size reported is the stored one, with its length byte: 1 + 5 for "defgh".
    EXPECT_EQ(stored, 6);
    // The hook is swapped only after the walker has served the reads above; from here the bytes
    // come from slot28 and no longer from the record, hence "xyz" where the record holds "abc".
    global_dta_hook[DTA_HOOK_FLD_VAR_OFF] = (dta_hook_fn)slot28;
    ASSERT_EQ(tuple4_fill_fld_data_by_rec_var_offset(&env_, 1, 1, t->flds, t->cpr_flds, 1,
                                                     rec.data(), rec.data(), m(), &desc.d, -1, 7),
              0);
    EXPECT_EQ(std::string(nstr_get_bytes(&t->flds[1]->s), t->flds[1]->s.len), "xyz");
    // Offset 8 makes slot28 report 0xFFFE, so the field that held "xyz" a moment ago has to go to
    // state 0.
    ASSERT_EQ(tuple4_fill_fld_data_by_rec_var_offset(&env_, 1, 1, t->flds, t->cpr_flds, 1,
                                                     rec.data(), rec.data(), m(), &desc.d, -1, 8),
              0);
    EXPECT_EQ(t->flds[1]->state, 0);
    tuple4_free(&env_, m(), t, &desc.d);
}

}  // namespace

namespace {

const uint8_t kStored[4] = {'r', 'e', 'f', '!'};

/* A field whose bytes are a stored (outtext) form: slot 13 turns them into the value. */
const uint8_t*
stored_field(xqenv*, const ndct_table*, const uint8_t*, uint16_t, uint8_t*, uint16_t* len,
             uint32_t* flag)
{
    *len = 4;
    *flag = 1;
    return kStored;
}

int32_t
convert(xqenv*, uint8_t* out, uint32_t cap, const uint8_t* bytes, uint16_t len, uint16_t* out_len,
        const void*)
{
    // Refuses an output with room for fewer than the 8 bytes written below, and any stored form
    // that is not the 4 bytes of kStored. The text is written without a terminator; its length
    // goes back through out_len.
    if (cap < 8 || len != 4) {
        return -1;
    }
    memcpy(out, "resolved", 8);
    *out_len = 8;
    (void)bytes;
    return 0;
}

TEST_F(FromRec, StoredFormsThroughTheHost)
{
    rec_test::Desc desc({rec_test::make_type(2, 20)}, rec_test::Kind::cluster, true);
    global_dta_hook[DTA_HOOK_FLD_FIXED] = (dta_hook_fn)stored_field;
    global_dta_hook[DTA_HOOK_FLD_CONVERT] = (dta_hook_fn)convert;
    tuple4* t = tuple4_space_create(&env_, m(), &desc.d);
    ASSERT_NE(t, nullptr);
    // The kept stored forms live in cpr_flds, so the rounds below need a tuple that has this
    // array.
    ASSERT_NE(t->cpr_flds, nullptr);
    uint8_t rec[64] = {};
    // The second round fills slots that the first one has already used, which is the case of
    // reading row after row into one tuple.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(tuple4_fill_fld_data(&env_, 0, 0, t->flds, t->cpr_flds, nullptr, 0, rec, rec, m(),
                                       &desc.d, -1, 0),
                  0);
        EXPECT_EQ(std::string(nstr_get_bytes(&t->flds[0]->s), t->flds[0]->s.len), "resolved");
        /* The stored form is kept apart, and the next row's replaces it. */
        ASSERT_NE(t->cpr_flds[0], t->flds[0]);
    }
    /* Under the unloader attribute without kept forms the value is skipped. */
    int marker = 1;
    // The attribute is set around this one call only. With cpr_flds passed as null there is
    // nowhere to keep the stored form, and the result is -1 instead of a converted value.
    xqenv_attr_set_ex(&env_, 45, &marker);
    EXPECT_EQ(tuple4_fill_fld_data(&env_, 0, 0, t->flds, nullptr, nullptr, 0, rec, rec, m(),
                                   &desc.d, -1, 0),
              -1);
    xqenv_attr_reset(&env_, 45);
    tuple4_free(&env_, m(), t, &desc.d);
}

}  // namespace

namespace {

// Fill information is read from the record as its length word gives it: a word that
// does not cover the header and the trailer of the descriptor's kind is refused
// before any field or trailer byte is read (the record sits in a buffer of just its
// bytes).
TEST_F(FromRec, FillInformationRefusesARecordShorterThanItsTrailer)
{
    rec_test::Desc desc({rec_test::make_type(7), rec_test::make_type(2, 20)},
                        rec_test::Kind::cluster);
    desc.cols[0].fixed_offset = 0;
    desc.cols[1].fixed_offset = -1;
    desc.d.first_var_pos = 1;
    // Asks for both columns and for the two trailer fields, row id and transaction id, so a short
    // record would matter for each kind of entry.
    uint16_t ids[4] = {0, 1, (uint16_t)(int16_t)-1, (uint16_t)(int16_t)-2};
    tuple4_fillinfo* f = tuple4_fillinfo_space_create_low(&env_, m(), &desc.d, ids, 4, 1);
    ASSERT_NE(f, nullptr);
    for (uint16_t len : {0, 2, 9, 20}) {
        SCOPED_TRACE(len);
        // The length word itself takes two bytes, so a length of 0 still needs a buffer of 2; the
        // other lengths get exactly their own size.
        std::vector<uint8_t> rec(len < 2 ? 2 : len, 0);
        nrec_set_len(rec.data(), len);
        // The walker is told the real buffer size. It is a global, so it goes back to its widest
        // value after the loop, or records in later tests would be measured against 20 bytes.
        rec_walker::g_rec_size = (uint32_t)rec.size();
        EXPECT_EQ(tuple4_fill_data(&env_, nullptr, f, rec.data(), rec.data(), m(), &desc.d), -6105);
        const int16_t skip[1] = {0};
        EXPECT_EQ(tuple4_fill_data_by_slct(&env_, nullptr, f, rec.data(), rec.data(), m(), &desc.d,
                                           skip, 1),
                  -6105);
        // Both refusals leave their errors in the environment; clearing them lets the next length
        // start from an empty stack.
        xqerr_stk_clear(&env_);
    }
    rec_walker::g_rec_size = 0xFFFFFFFFu;
    tuple4_fillinfo_free(&env_, m(), f, &desc.d);
}

}  // namespace
