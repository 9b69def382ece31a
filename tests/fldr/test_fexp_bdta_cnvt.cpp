// Block columns of an export into text: the cast each type takes, NULLs, the
// interval qualifiers without column entries, and the types without a cast.
#include <string.h>

#include <string>
#include <vector>

#include "fexp_unit_fixture.h"
#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

// Each test works in a memory pool of its own. block() notes what it creates in blocks_, so a test
// frees nothing itself, even when an assertion ends it early.
class BdtaCnvt : public ::testing::Test {
protected:
    void SetUp() override
    {
        mem_ =
            rt_memobj_mem2_pool_create_low(fldr_get_env(), "cnvt test", RT_MEMOBJ_NO_PARENT,
                                           1 << 20, 1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(mem_, nullptr);
    }
    void TearDown() override
    {
        // Blocks go before the pool, since they were allocated from it and their release still
        // needs it.
        for (bdta3* b : blocks_) {
            bdta3_free2(fldr_get_env(), mem_, b);
        }
        rt_memobj_destroy(fldr_get_env(), mem_);
    }
    bdta3* block(std::vector<uint16_t> types, uint32_t rows)
    {
        bdta3* b =
            bdta3_create_with_col_data_ex(fldr_get_env(), mem_, static_cast<uint16_t>(types.size()),
                                          types.data(), rows, __FILE__, __LINE__);
        EXPECT_NE(b, nullptr);
        // The row count is set at once, so a source block counts as filled. A test that checks the
        // count set by a conversion puts its destination back to 0 first.
        b->n_rows = rows;
        blocks_.push_back(b);
        return b;
    }
    // Row r of column c holds the bytes (state 1), or NULL.
    void* cell(bdta3* b, uint16_t c, uint32_t r)
    {
        // The state comes first, because the pointer lookup gives null for a NULL row, which is
        // what text() relies on.
        b->cols[c].data->states[r] = 1;
        return bdta3_col_get_fld_ptr(&b->cols[c], r);
    }
    static std::string text(const bdta3* b, uint16_t c, uint32_t r)
    {
        const auto* s = static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(&b->cols[c], r));
        // The marker keeps a NULL apart from an empty string.
        return s == nullptr ? "<null>" : std::string(s->data, static_cast<size_t>(s->len));
    }
    rt_memobj* mem_ = nullptr;
    std::vector<bdta3*> blocks_;
};

// Packs the fields byte by byte, low byte first: year 2024 is 0x07E8, so b[0] is 0xE8 and b[1] is
// 0x07. Bytes 7 to 9 stay zero.
xqtime
dt(int y, int mo, int d, int h, int mi, int s, int zone)
{
    xqtime v = {};
    v.b[0] = static_cast<uint8_t>(y);
    v.b[1] = static_cast<uint8_t>(y >> 8);
    v.b[2] = static_cast<uint8_t>(mo);
    v.b[3] = static_cast<uint8_t>(d);
    v.b[4] = static_cast<uint8_t>(h);
    v.b[5] = static_cast<uint8_t>(mi);
    v.b[6] = static_cast<uint8_t>(s);
    v.b[10] = static_cast<uint8_t>(zone);
    v.b[11] = static_cast<uint8_t>(zone >> 8);
    return v;
}

TEST_F(BdtaCnvt, EachTypeBecomesItsText)
{
    // The position in this list is the column number used below and the index into want, so a new
    // type needs its value and its text at the same place.
    const std::vector<uint16_t> types = {7, 8, 6, 5, 2, 14, 15, 16, 22, 23};
    bdta3* src = block(types, 2);
    *static_cast<int32_t*>(cell(src, 0, 0)) = -42;
    *static_cast<int64_t*>(cell(src, 1, 0)) = 9000000000LL;
    *static_cast<int32_t*>(cell(src, 2, 0)) = 300;
    *static_cast<int32_t*>(cell(src, 3, 0)) = -7;
    // The text column is filled through the assign call, as its cell is a string structure and not
    // plain bytes; the state is set by hand here.
    src->cols[4].data->states[0] = 1;
    ASSERT_EQ(bdta3_col_assign_str(fldr_get_env(), mem_, &src->cols[4], 0, "text", 4, 0), 0);
    const xqtime when = dt(2024, 3, 5, 10, 20, 30, 1000);
    // The zone counts minutes: 480 / 60 = 8 gives +08:00 in columns 8 and 9. Columns 5 to 7 show
    // no zone in their text.
    const xqtime zoned = dt(2024, 3, 5, 10, 20, 30, 480);
    for (uint16_t c : {5, 6, 7}) {
        memcpy(cell(src, c, 0), &when, sizeof(when));
    }
    for (uint16_t c : {8, 9}) {
        memcpy(cell(src, c, 0), &zoned, sizeof(zoned));
    }
    // Row 1 is NULL everywhere.
    for (uint16_t c = 0; c < types.size(); c++) {
        src->cols[c].data->states[1] = 0;
    }
    bdta3* dst = block(std::vector<uint16_t>(types.size(), 2), 2);
    // Starting from 0 shows that the conversion itself sets the count to the source's two rows.
    dst->n_rows = 0;
    ASSERT_EQ(fexp_bdta_cnvt(mem_, src, dst, nullptr), 0);
    EXPECT_EQ(dst->n_rows, 2u);
    const char* want[] = {"-42",
                          "9000000000",
                          "300",
                          "-7",
                          "text",
                          "2024-03-05",
                          "10:20:30",
                          "2024-03-05 10:20:30",
                          "10:20:30 +08:00",
                          "2024-03-05 10:20:30 +08:00"};
    for (uint16_t c = 0; c < types.size(); c++) {
        SCOPED_TRACE(types[c]);
        EXPECT_EQ(text(dst, c, 0), want[c]);
        EXPECT_EQ(text(dst, c, 1), "<null>");
    }
}

TEST_F(BdtaCnvt, IntervalsTakeTheEntryOrTheDefaultQualifier)
{
    bdta3* src = block({20, 21}, 1);
    // One year and two months should read 1-2, and three days with 4, 5 and 6 below them 3 4:5:6.
    ivym ym = {1, 2, 0};
    ivdt dtv = {3, 4, 5, 6, 0, 0};
    memcpy(cell(src, 0, 0), &ym, sizeof(ym));
    memcpy(cell(src, 1, 0), &dtv, sizeof(dtv));
    bdta3* dst = block({2, 2}, 1);
    ASSERT_EQ(fexp_bdta_cnvt(mem_, src, dst, nullptr), 0);
    const std::string year_month = text(dst, 0, 0);
    const std::string day_time = text(dst, 1, 0);
    // Prefix and value are checked apart, which leaves the wording of the qualifier open.
    EXPECT_EQ(year_month.rfind("INTERVAL '", 0), 0u) << year_month;
    EXPECT_NE(year_month.find("1-2"), std::string::npos) << year_month;
    EXPECT_EQ(day_time.rfind("INTERVAL '", 0), 0u) << day_time;
    EXPECT_NE(day_time.find("3 4:5:6"), std::string::npos) << day_time;
    // The column entry's precision word is taken when entries are given.
    fldr_table_col entries[2] = {};
    // With these words the texts must equal those made without entries, so the first conversion
    // serves as the expected result.
    entries[0].scale = 406;
    entries[1].scale = 1686;
    bdta3* again = block({2, 2}, 1);
    ASSERT_EQ(fexp_bdta_cnvt(mem_, src, again, entries), 0);
    EXPECT_EQ(text(again, 0, 0), year_month);
    EXPECT_EQ(text(again, 1, 0), day_time);
}

TEST_F(BdtaCnvt, TypesWithoutACastStopTheBlock)
{
    for (uint16_t bad : {4, 12, 19, 24, 25, 29}) {
        SCOPED_TRACE(bad);
        // The type without a cast stands between two integer columns, so the test can see how far
        // the conversion came.
        bdta3* src = block({7, bad, 7}, 1);
        *static_cast<int32_t*>(cell(src, 0, 0)) = 5;
        // The one cell of this column is NULL and the block is still refused: the type decides,
        // not the value.
        src->cols[1].data->states[0] = 0;
        *static_cast<int32_t*>(cell(src, 2, 0)) = 6;
        bdta3* dst = block({2, 2, 2}, 1);
        dst->n_rows = 0;
        EXPECT_EQ(fexp_bdta_cnvt(mem_, src, dst, nullptr), -6119);
        // The columns before it are converted; the block gets no rows.
        EXPECT_EQ(text(dst, 0, 0), "5");
        EXPECT_EQ(dst->n_rows, 0u);
    }
}

// A value whose text passes the 32,767 bytes of a field (a VARBINARY of 16,384
// bytes) fails the block with the cast's code; the failing column and row are
// found, and the columns after it are not converted.
TEST_F(BdtaCnvt, AValueTooLongForItsTextFailsTheBlockAtItsRow)
{
    bdta3* src = block({7, 18, 7}, 3);
    const std::string small(2, '\x0a');
    // Each byte becomes two hex digits: 16,384 bytes need 32,768 characters, one over the limit,
    // while the 16,383 bytes further down need 32,766 and fit.
    const std::string large(16384, '\x0b');
    for (uint32_t r = 0; r < 3; r++) {
        *static_cast<int32_t*>(cell(src, 0, r)) = static_cast<int32_t>(r);
        *static_cast<int32_t*>(cell(src, 2, r)) = static_cast<int32_t>(r);
        src->cols[1].data->states[r] = 1;
        // The long value sits in the middle row, so row 0 shows what was converted before the
        // failure.
        const std::string& v = r == 1 ? large : small;
        ASSERT_EQ(bdta3_col_assign_str(fldr_get_env(), mem_, &src->cols[1], r, v.data(),
                                       static_cast<int32_t>(v.size()), 0),
                  0);
    }
    bdta3* dst = block({2, 2, 2}, 3);
    // No column has number 99, so the check below proves that the call stored the failing one.
    uint16_t col = 99;
    EXPECT_EQ(fexp_bdta_cnvt_ex(mem_, src, dst, nullptr, &col), -6108);
    EXPECT_EQ(col, 1);
    // The row is worked out afterwards from the two blocks and the column number; the conversion
    // reports the column alone.
    EXPECT_EQ(fexp_bdta_failed_row(src, dst, 1), 1);
    EXPECT_EQ(text(dst, 1, 0), "0A0A");
    // The source has a value here, so NULL means that this column was not reached.
    EXPECT_EQ(text(dst, 2, 0), "<null>");
    bdta3* again = block({2, 2, 2}, 3);
    EXPECT_EQ(fexp_bdta_cnvt(mem_, src, again, nullptr), -6108);
    // 16,383 bytes come out whole.
    bdta3* fits = block({18}, 1);
    fits->cols[0].data->states[0] = 1;
    const std::string most(16383, '\xff');
    ASSERT_EQ(bdta3_col_assign_str(fldr_get_env(), mem_, &fits->cols[0], 0, most.data(),
                                   static_cast<int32_t>(most.size()), 0),
              0);
    bdta3* text_of = block({2}, 1);
    ASSERT_EQ(fexp_bdta_cnvt(mem_, fits, text_of, nullptr), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(text(text_of, 0, 0) == std::string(32766, 'F'));
    // The answer is -1 when no row of the column failed.
    EXPECT_EQ(fexp_bdta_failed_row(fits, text_of, 0), -1);
}

TEST_F(BdtaCnvt, OwnDateCastsRefuseTextsOverTheLimit)
{
    bdta3* src = block({16}, 2);
    const xqtime when = dt(2024, 3, 5, 10, 20, 30, 1000);
    memcpy(cell(src, 0, 0), &when, sizeof(when));
    memcpy(cell(src, 0, 1), &when, sizeof(when));
    bdta3* dst = block({2}, 2);
    // The text 2024-03-05 has ten characters, so a limit of 5 refuses it and the limit of 10 below
    // just fits. This cast writes the date part alone, though the same column type gets its time
    // too in a block conversion.
    EXPECT_EQ(fldr_bcast_date_to_varchar(mem_, &src->cols[0], 5, &dst->cols[0], 2, 0, 0), -6149);
    // The failing row becomes NULL and the rest is not converted.
    EXPECT_EQ(dst->cols[0].data->states[0], 0);
    // The same destination is used again, so a failed call must not spoil a later one.
    EXPECT_EQ(fldr_bcast_date_to_varchar(mem_, &src->cols[0], 10, &dst->cols[0], 2, 0, 0), 0);
    EXPECT_EQ(text(dst, 0, 1), "2024-03-05");
}

}  // namespace
