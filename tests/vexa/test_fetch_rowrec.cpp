// Row records loaded into the row cache: the index of offsets and lengths for
// both record kinds and both row-id widths, and records from the server that do
// not hold together.
#include <gtest/gtest.h>

#include "test_fetch_util.h"
#include "test_prep_util.h"

using namespace fetch_test;

namespace {

// Feeds raw record bytes straight to the cursor's loader, with no peer involved, so a test
// controls each byte.
class RowCache : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        // The first zero is the block flag, so the cursor opens in the row form; loading needs an
        // open cursor.
        ASSERT_EQ(vexa_resp_open_cursor(stmt_, 0, 0), 0);
    }
    // The loader takes the number of fields per record from this descriptor, so it has to be set
    // before load and match the records.
    void columns(uint16_t n) { ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ird, n), 70000); }
    int32_t load(const xqpeer::Bytes& raw, uint64_t rows)
    {
        return vexa_fill_cursor(stmt_, 0, rows, raw.data(), static_cast<uint32_t>(raw.size()));
    }
};

// The records lie back to back without padding. With with_len false they carry no record length,
// and the loader must walk the fields to find where the next one starts.
xqpeer::Bytes
records(uint16_t ver, const std::vector<std::vector<xqpeer::Field>>& rows, bool with_len)
{
    xqpeer::Bytes out;
    for (const auto& r : rows) {
        xqpeer::Bytes b = xqpeer::row_record(ver, r, with_len);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST_F(RowCache, BothRecordKindsIndexAlike)
{
    // 70000 does not fit in 16 bits, so this value needs the long length form. It is paired only
    // with records without a length, as the record length is itself a 16-bit field.
    const std::string long_text(70000, 'x');
    struct Case {
        uint16_t ver;
        bool with_len;
        bool long_value;
    };
    const Case cases[] = {{22, true, false}, {22, false, false}, {8, true, false},
                          {8, false, false}, {22, false, true},  {8, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.ver << " with length " << c.with_len
                                        << " long " << c.long_value);
        con_->msg_ver = c.ver;
        columns(3);
        const std::vector<std::vector<xqpeer::Field>> rows = {
            {i32(7), txt("ab"), null_field()},
            {i32(-1), txt(""), txt(c.long_value ? long_text : "z")},
        };
        xqpeer::Bytes raw = records(c.ver, rows, c.with_len);
        ASSERT_EQ(load(raw, 2), 0);
        const vexa_cursor* cur = stmt_->cursor;
        ASSERT_EQ(cur->cache_rows, 2u);
        const vexa_rowbuf& rb = cur->cache.row;
        // The header is a 2-byte length and a row id of 12 or 8 bytes, followed by a 2-byte offset
        // for each of three columns: 14 + 6 = 20 for version 22, 10 + 6 = 16 for version 8.
        const uint32_t fields = (c.ver > 8 ? 14u : 10u) + 2u * 3;
        EXPECT_EQ(rb.recs[0], rb.raw);
        // The index points at the data behind the field's 2-byte length, at 22 or 18 here.
        EXPECT_EQ(rb.offsets[0][0], static_cast<int32_t>(fields + 2));
        EXPECT_EQ(cached_int(cur, 0, 0), 7);
        EXPECT_EQ(cached_int(cur, 1, 0), -1);
        EXPECT_EQ(rb.lengths[0][1], 2);
        EXPECT_EQ(memcmp(rb.recs[0] + rb.offsets[0][1], "ab", 2), 0);
        EXPECT_EQ(rb.lengths[0][2], -2);  // NULL takes its two bytes only
        EXPECT_EQ(rb.lengths[1][1], 0);  // empty, not NULL
        const int32_t last = c.long_value ? 70000 : 1;
        EXPECT_EQ(rb.lengths[1][2], last);
        EXPECT_EQ(rb.recs[1][rb.offsets[1][2]], c.long_value ? 'x' : 'z');
        // The last value must end exactly where the loaded bytes end, which shows that no length
        // was misread on the way.
        EXPECT_EQ(rb.recs[1] + rb.offsets[1][2] + last, rb.raw + raw.size());
        // The separate length check has to agree with the distance between the two indexed
        // records, also when the record states no length.
        EXPECT_EQ(vexa_rowrec_checked_len(c.ver, rb.recs[0], rb.raw + rb.length, 3),
                  static_cast<uint32_t>(rb.recs[1] - rb.recs[0]));
    }
}

// A smaller second load reuses the arrays, so the capacity stays 5 while the entries are
// rewritten. The record bytes passed in are temporaries, gone when the last line reads a value, so
// the cache must hold its own copy.
TEST_F(RowCache, IndexArraysAreKeptForFewerRows)
{
    columns(2);
    ASSERT_EQ(load(records(22, int_text_rows(5), true), 5), 0);
    const uint8_t** recs = stmt_->cursor->cache.row.recs;
    ASSERT_EQ(load(records(22, int_text_rows(3), false), 3), 0);
    EXPECT_EQ(stmt_->cursor->cache.row.recs, recs);
    EXPECT_EQ(stmt_->cursor->cache.row.recs_capacity, 5);
    EXPECT_EQ(cached_int(stmt_->cursor, 2, 0), 2);
}

// Each case damages a good two-row load of (INT, VARCHAR) records.
struct Bad {
    const char* what;
    bool with_len;
    // The row count told to the loader, which may differ from the two records present.
    uint64_t rows;
    size_t cut;  // bytes dropped from the end
    // An offset into record 0, which is 18 bytes of header and offsets, 6 of INT and 4 of text, 28
    // in total; the whole load is 56 bytes.
    size_t at;  // byte to overwrite (SIZE_MAX: none)
    uint16_t value;  // u16 written there
};

constexpr size_t kNone = SIZE_MAX;
// Record 0 of ver 22 with two columns: length 0, row id 2..13, offsets 14 and 16,
// INT field at 18 (length, 4 bytes), text field at 24.
const Bad kBad[] = {
    {"last record cut short", true, 2, 1, kNone, 0},
    {"walked record cut short", false, 2, 1, kNone, 0},
    {"more rows than records", true, 3, 0, kNone, 0},
    {"row count no bytes could hold", false, 0xFFFFFFFFull, 0, kNone, 0},
    {"record length below its header", true, 2, 0, 0, 12},
    {"record length past the data", true, 2, 0, 0, 0x7FFF},
    {"offset into the header", true, 2, 0, 14, 4},
    {"offset past the record", true, 2, 0, 16, 200},
    {"field length past the record", true, 2, 0, 18, 300},
    {"long length past the data", false, 2, 0, 24, 0xFFFF},
    {"walked field past the data", false, 2, 0, 24, 0xF000},
};

TEST_F(RowCache, MalformedRecordsEmptyTheCache)
{
    columns(2);
    // The same statement takes the cases one after another, so a refused load must leave it fit
    // for the next.
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.what);
        xqpeer::Bytes raw = records(22, int_text_rows(2), b.with_len);
        raw.resize(raw.size() - b.cut);
        if (b.at != kNone) {
            // The damage is done after the cut; the offsets used lie in record 0, far from the
            // dropped byte.
            cpu_write_2bytes(raw.data() + b.at, b.value);
        }
        vexa_diag_clear(&stmt_->diag);
        EXPECT_EQ(load(raw, b.rows), -1);
        EXPECT_EQ(first_code(), -70101);
        EXPECT_EQ(stmt_->cursor->cache_rows, 0u);
        // Record 0 is whole in some cases, such as a cut at the end, yet it must not be served
        // either: a load counts entirely or not at all.
        EXPECT_EQ(vexa_row_in_rowbuf(stmt_->cursor, 0), -1);
    }
    vexa_diag_clear(&stmt_->diag);
    // No bytes at all with two rows claimed is refused like damaged data.
    EXPECT_EQ(load({}, 2), -1);
    EXPECT_EQ(first_code(), -70101);
}

}  // namespace
