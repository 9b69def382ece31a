// Bookmarks over loopback: the fills write each row's 12-byte row id into the
// bookmark binding, and a fetch relative to a bookmark finds its row again.
#include <gtest/gtest.h>
#include <string.h>

#include "test_fill_util.h"
#include "vexa/vexa_bulk_sql.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_prep_int.h"

namespace fill_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 12 bytes a row carries: two fixed bytes, the table number in four bytes and the row
// number in six, both with the high byte first. rowid(2, 12) gives 0 1, 0 0 0 2, 0 0 0 0 0 12.
Bytes
rowid(uint32_t table, uint64_t row)
{
    Bytes b = {0,
               1,
               static_cast<uint8_t>(table >> 24),
               static_cast<uint8_t>(table >> 16),
               static_cast<uint8_t>(table >> 8),
               static_cast<uint8_t>(table)};
    // Shifts run from 40 down to 0, so only the low 48 bits of row are kept.
    for (int i = 5; i >= 0; i--) {
        b.push_back(static_cast<uint8_t>(row >> (8 * i)));
    }
    return b;
}

// Ties ID and row id together: ID k has row number 10 + k, so a test can name a row by its
// bookmark and recognise it by its ID.
class Bookmark : public FillPeer {
protected:
    // Row records of ids 1..n, row k carrying row id (table 2, row 10 + k).
    void open_marked(uint32_t n, uint64_t array_size)
    {
        xqpeer::Result r;
        r.columns = {column("ID", 7, 4, "INT"), column("NAME", 2, 20, "VARCHAR")};
        // The whole result comes with the first answer, so the rows and their ids are cached
        // before the first fetch.
        r.first_rows = n;
        for (uint32_t k = 1; k <= n; k++) {
            r.rows.push_back({1, xqpeer::row_record(22,
                                                    {fetch_test::i32(static_cast<int32_t>(k)),
                                                     fetch_test::txt("r" + std::to_string(k))},
                                                    true, rowid(2, 10 + k))});
        }
        r.row_count = n;
        open(kSql, r, array_size, 60);
        // These are set after open because open allocates the statement.
        stmt_->cursor_type = 1;
        stmt_->scrollable = 1;
    }
};

TEST_F(Bookmark, FillsWriteTheRowIds)
{
    open_marked(3, 3);
    stmt_->use_bookmarks = 1;
    uint8_t marks[3][12] = {};
    int64_t ind[3] = {};
    // Column 0 is the bookmark column; the result's own columns start at 1. Elements are 12 bytes
    // apart, the size of one row id.
    ASSERT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, marks, 12, ind), 0);
    int32_t ids[3] = {};
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids, 4, nullptr), 0);
    uint64_t got = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0) << diag().code;
    ASSERT_EQ(got, 3u);
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        // k counts from 0 here and from 1 in open_marked, so the first row has row number 11.
        EXPECT_EQ(Bytes(marks[k], marks[k] + 12), rowid(2, 11 + k));
        EXPECT_EQ(ind[k], 12);
        EXPECT_EQ(ids[k], static_cast<int32_t>(k + 1));
    }
}

// The buffer is one byte short of the 12 a row id takes. A bookmark is not cut to fit: the row
// fails with status 5, and the fetch returns 1 even though both rows failed.
TEST_F(Bookmark, ShortBufferFailsTheRow)
{
    open_marked(2, 2);
    stmt_->use_bookmarks = 1;
    uint8_t marks[2][11] = {};
    int64_t ind[2] = {};
    // The 99 shows that the fetch writes both entries.
    std::vector<uint16_t> status(2, 99);
    stmt_->imp_ird.array_status_ptr = status.data();
    ASSERT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, marks, 11, ind), 0);
    int32_t ids[2] = {};
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids, 4, nullptr), 0);
    uint64_t got = 0;
    EXPECT_EQ(vexa_fetch(stmt_, &got), 1);
    EXPECT_EQ(status, (std::vector<uint16_t>{5, 5}));
    EXPECT_EQ(diag().code, VEXA_E_DATA_BUFFER);
    // The diagnostic names the bookmark column as 0 and counts rows from 1.
    EXPECT_EQ(diag().col, 0);
    EXPECT_EQ(diag().row, 1);
}

TEST_F(Bookmark, FetchRelativeToABookmark)
{
    open_marked(4, 1);
    int32_t id = 0;
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, &id, 4, nullptr), 0);
    Bytes mark = rowid(2, 12);  // the second row
    uint64_t got = 0;
    // With bookmarks off the orientation itself is refused, although the pointer already leads to
    // a valid row id.
    stmt_->use_bookmarks = 0;
    // The statement keeps only the address, so mark has to outlive the fetches below.
    stmt_->fetch_bookmark_ptr = reinterpret_cast<uintptr_t>(mark.data());
    EXPECT_EQ(vexa_fetch_scroll(stmt_, VSQL_FETCH_BOOKMARK, 0, &got), -1);
    EXPECT_EQ(diag().code, VEXA_E_FETCH_TYPE);
    stmt_->use_bookmarks = 1;
    // The offset counts from the bookmarked second row, not from where the cursor stands: 2 + 2 =
    // 4 and, right after it, 2 - 1 = 1. 2 + 5 = 7 and 2 - 5 = -3 fall outside the four rows and
    // give 100.
    struct Case {
        const char* what;
        int64_t offset;
        int32_t rc;
        int32_t id;
    };
    const Case cases[] = {
        {"on the row", 0, 0, 2},     {"two after it", 2, 0, 4},        {"one before it", -1, 0, 1},
        {"past the end", 5, 100, 0}, {"before the start", -5, 100, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Reset so that a fetch returning 100 can be seen to leave the bound variable alone.
        id = 0;
        EXPECT_EQ(vexa_fetch_scroll(stmt_, VSQL_FETCH_BOOKMARK, k.offset, &got), k.rc)
            << diag().code;
        EXPECT_EQ(id, k.id);
    }
    // Row number 12 exists, but under table 2; the table part must match as well.
    Bytes other = rowid(3, 12);
    stmt_->fetch_bookmark_ptr = reinterpret_cast<uintptr_t>(other.data());
    EXPECT_EQ(vexa_fetch_scroll(stmt_, VSQL_FETCH_BOOKMARK, 0, &got), -1);
    EXPECT_EQ(diag().code, VEXA_E_BOOKMARK_VALUE);
    // A null bookmark pointer is reported with the same code as a bookmark that matches no row.
    stmt_->fetch_bookmark_ptr = 0;
    EXPECT_EQ(vexa_fetch_scroll(stmt_, VSQL_FETCH_BOOKMARK, 0, &got), -1);
    EXPECT_EQ(diag().code, VEXA_E_BOOKMARK_VALUE);
}

// The row of one bookmark lands in the application row asked for; the array size
// comes back as it was, also for a bookmark no row carries.
TEST_F(Bookmark, FetchOneBookmark)
{
    open_marked(4, 3);
    stmt_->use_bookmarks = 1;
    int32_t ids[3] = {};
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids, 4, nullptr), 0);
    // Row number 13 belongs to the row with ID 3.
    const Bytes third = rowid(2, 13);
    // The application row is counted from 0, so the value lands in ids[1] while its neighbours
    // keep their zeros.
    ASSERT_EQ(vexa_fetch_bookmark(stmt_, third.data(), 1, 1), 0) << diag().code;
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(stmt_->cur_ard->array_size, 3u);
    const Bytes none = rowid(9, 1);
    EXPECT_EQ(vexa_fetch_bookmark(stmt_, none.data(), 0, 1), -1);
    EXPECT_EQ(diag().code, VEXA_E_DATA_NOT_IN_BUF);
    EXPECT_EQ(stmt_->cur_ard->array_size, 3u);
}

// The statement texts of the row operations over the result's columns and the
// row's bound buffers.
TEST_F(Bookmark, BulkStatementTexts)
{
    open_marked(2, 2);
    int32_t ids[2] = {};
    char names[2][20] = {};
    // The indicator is looked at per row, so the same bindings give statements with different
    // column lists.
    int64_t name_len[2] = {0, -6};  // row 2 leaves NAME out
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids, 4, nullptr), 0);
    ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_NCHAR, names, 20, name_len), 0);
    // The positioned statements take the name after CURRENT OF from here.
    strcpy(stmt_->cursor_name, "C1");
    uint16_t cols[4] = {};
    uint16_t n = 0;
    struct Case {
        const char* what;
        int kind;  // 0 insert, 1 update, 2 delete
        int32_t mode;
        // Counted from 0, so 1 picks the row whose NAME is left out. The delete builder takes no
        // row, as its text has no column list.
        uint64_t row;
        // Goes into the text as a quoted identifier with inner quotes doubled. In the last case
        // the quote after T becomes two, so the words behind it stay part of the table name and
        // the real condition still follows.
        const char* table;
        const char* text;
    };
    const Case cases[] = {
        {"insert", 0, 0, 0, "T", "INSERT INTO \"S\".\"T\" (\"ID\" ,\"NAME\") VALUES(?, ?)"},
        {"insert without NAME", 0, 0, 1, "T", "INSERT INTO \"S\".\"T\" (\"ID\") VALUES(?)"},
        {"update by row id", 1, VEXA_BULK_BY_BOOKMARK, 0, "T",
         "UPDATE \"S\".\"T\" SET \"ID\" = ?, \"NAME\" = ? WHERE ROWID=?"},
        {"positioned update", 1, VEXA_BULK_POSITIONED, 1, "T",
         "UPDATE \"S\".\"T\" SET \"ID\" = ? WHERE CURRENT OF C1"},
        {"positioned delete", 2, VEXA_BULK_POSITIONED, 0, "T",
         "DELETE FROM \"S\".\"T\" WHERE CURRENT OF C1"},
        {"a quote in the name", 2, VEXA_BULK_BY_BOOKMARK, 0, "T\" WHERE 1=1 --",
         "DELETE FROM \"S\".\"T\"\" WHERE 1=1 --\" WHERE ROWID=?"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starts zeroed for each case, because the builder allocates the text and the free below
        // ends its use.
        vexa_bulk_sql sql{};
        int32_t rc =
            k.kind == 0 ? vexa_build_bulk_insert_sql(stmt_, "S", k.table, k.row, &sql, cols, &n)
            : k.kind == 1
                ? vexa_build_bulk_upd_sql(stmt_, k.mode, "S", k.table, k.row, &sql, cols, &n)
                : vexa_build_bulk_delete_sql(stmt_, k.mode, "S", k.table, &sql);
        ASSERT_EQ(rc, VEXA_W_SUCCESS);
        EXPECT_STREQ(sql.text, k.text);
        vexa_bulk_sql_free(&sql);
    }
    // A long identifier list grows the text instead of running past it.
    const std::string long_table(3000, 'x');
    vexa_bulk_sql sql{};
    ASSERT_EQ(
        vexa_build_bulk_delete_sql(stmt_, VEXA_BULK_BY_BOOKMARK, "S", long_table.c_str(), &sql),
        VEXA_W_SUCCESS);
    // The stored length must still match the text after it has grown; 3000 characters of table
    // name alone put it above that number.
    EXPECT_EQ(sql.len, strlen(sql.text));
    EXPECT_GT(sql.len, 3000u);
    vexa_bulk_sql_free(&sql);
}

}  // namespace
}  // namespace fill_test
