// Changes through the rowset of an open result against the peer's SQLite mode:
// positioned statements on the cursor's row, statements by the rows' bookmarks,
// inserts of the bound rows, fetch by bookmark, and a row that asks for its data
// at execution.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "test_execute_util.h"
#include "vexa/vexa_bulk_sql.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_diag.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

constexpr int64_t kNts = -3;

class BulkPeer : public ExecuteLib {
protected:
    // The answer form of the query rows: row records, or packed blocks.
    virtual uint8_t form() const { return 0; }
    void SetUp() override
    {
        ExecuteLib::SetUp();
        con_->local_code = PG_UTF8;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.rs_bdta_flag = form();
        cfg.sqlite_block_rowids = true;
        cfg.users = {{"SYSDBA", "secret"}};
        open(cfg);
        ASSERT_NE(stmt_, nullptr);
        for (const char* sql : {"CREATE TABLE T (ID INT PRIMARY KEY, NAME VARCHAR(20))",
                                "INSERT INTO T VALUES (1, 'a')", "INSERT INTO T VALUES (2, 'b')",
                                "INSERT INTO T VALUES (3, 'c')"}) {
            ASSERT_EQ(vexa_exec_direct(stmt_, sql), 0) << text();
        }
    }
    std::string text(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, n);
        return r != nullptr && stmt_->diag.count >= n ? std::string(r->text) : std::string();
    }
    void attr(int32_t id, intptr_t v)
    {
        ASSERT_EQ(vexa_set_stmt_attr(stmt_, id, reinterpret_cast<void*>(v), 0), 0) << text();
    }
    // A scrollable, updatable cursor over T with its three rows fetched into the
    // bound arrays (and the bookmarks when asked: 1 and 2 both turn them on).
    void open_rowset(int bookmarks, const char* sql = "SELECT ID, NAME FROM T ORDER BY ID")
    {
        attr(VSQL_ATTR_CURSOR_TYPE, 3);
        attr(VSQL_ATTR_CONCURRENCY, 2);
        attr(VSQL_ATTR_ROW_ARRAY_SIZE, 3);
        attr(VSQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<intptr_t>(status_));
        if (bookmarks) {
            attr(VSQL_ATTR_USE_BOOKMARKS, bookmarks);
            ASSERT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, marks_, 12, mark_len_), 0);
        }
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids_, 4, nullptr), 0);
        ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_NCHAR, names_, 20, name_len_), 0);
        ASSERT_EQ(vexa_exec_direct(stmt_, sql), 0) << text();
        uint64_t rows = 0;
        ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << text();
        ASSERT_EQ(rows, 3u);
    }
    void set_row(int i, int32_t id, const char* name)
    {
        ids_[i] = id;
        strcpy(names_[i], name);
        name_len_[i] = kNts;
    }
    // ID and NAME of every row of T in ID order, read on a statement of its own.
    std::vector<std::pair<int32_t, std::string>> table()
    {
        std::vector<std::pair<int32_t, std::string>> out;
        vhstmt_t* s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt_inner(con_, &s), 0);
        int32_t id = 0;
        char name[20] = {};
        int64_t len = 0;
        EXPECT_EQ(vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, nullptr), 0);
        EXPECT_EQ(vexa_bind_col(s, 2, VSQL_C_NCHAR, name, 20, &len), 0);
        EXPECT_EQ(vexa_exec_direct(s, "SELECT ID, NAME FROM T ORDER BY ID"), 0);
        while (vexa_fetch(s, nullptr) == 0) {
            out.emplace_back(id, name);
        }
        vexa_free_stmt_inner(s, 0);
        return out;
    }
    std::vector<uint16_t> statuses() const { return {status_[0], status_[1], status_[2]}; }
    int64_t row_count()
    {
        int64_t n = -1;
        EXPECT_EQ(vexa_row_count(stmt_, &n), 0);
        return n;
    }

    // Fetch by bookmark with the first row ignored: rows 2 and 3 take the rows
    // their bookmarks name, and the first row keeps its buffers and its status.
    void fetch_by_bookmark_past_an_ignored_first_row(int bookmarks = 1)
    {
        open_rowset(bookmarks);
        uint8_t first[12], third[12];
        memcpy(first, marks_[0], 12);
        memcpy(third, marks_[2], 12);
        memcpy(marks_[1], third, 12);
        memcpy(marks_[2], first, 12);
        memset(ids_, 0, sizeof(ids_));
        ops_[0] = VSQL_ROW_IGNORE;
        attr(VSQL_ATTR_ROW_OPERATION_PTR, reinterpret_cast<intptr_t>(ops_));
        uint64_t processed = 99;
        attr(VSQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<intptr_t>(&processed));
        ASSERT_EQ(vexa_bulk_operation(stmt_, VSQL_FETCH_BY_BOOKMARK), 0) << text();
        EXPECT_EQ(statuses(), (std::vector<uint16_t>{VSQL_ROW_IGNORE, 0, 0}));
        EXPECT_EQ(ids_[0], 0);
        EXPECT_EQ(ids_[1], 3);
        EXPECT_EQ(ids_[2], 1);
        EXPECT_EQ(processed, 2u);
    }

    using Rows = std::vector<std::pair<int32_t, std::string>>;
    uint16_t status_[3] = {};
    uint16_t ops_[3] = {};
    uint8_t marks_[3][12] = {};
    int64_t mark_len_[3] = {};
    int32_t ids_[3] = {};
    char names_[3][20] = {};
    int64_t name_len_[3] = {};
};

TEST_F(BulkPeer, PositionedDeleteOfTheWholeRowset)
{
    open_rowset(false);
    ASSERT_EQ(vexa_set_pos(stmt_, 0, VSQL_DELETE, VSQL_LOCK_NO_CHANGE), 0) << text();
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(row_count(), 3);
    EXPECT_EQ(stmt_->diag.dfc, 43);
    EXPECT_TRUE(table().empty());
}

// The positioned UPDATE of one row names the row the cursor stands on; the
// cursor's rowset offset is as it was before.
TEST_F(BulkPeer, PositionedUpdateOfOneRow)
{
    open_rowset(false);
    ASSERT_EQ(vexa_set_pos(stmt_, 3, VSQL_POSITION, VSQL_LOCK_NO_CHANGE), 0);
    EXPECT_EQ(vexa_get_cursor_rowset_off(stmt_->cursor), 2u);
    set_row(1, 2, "B2");
    ASSERT_EQ(vexa_set_pos(stmt_, 2, VSQL_UPDATE, VSQL_LOCK_NO_CHANGE), 0) << text();
    EXPECT_EQ(status_[1], VSQL_ROW_UPDATED);
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(stmt_->diag.dfc, 44);
    EXPECT_EQ(vexa_get_cursor_rowset_off(stmt_->cursor), 2u);
    EXPECT_EQ(table(), (Rows{{1, "a"}, {2, "B2"}, {3, "c"}}));
}

TEST_F(BulkPeer, UpdateByBookmarkSkipsAnIgnoredRow)
{
    open_rowset(true);
    const uint8_t first[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(marks_[0], first, 12), 0);
    EXPECT_EQ(mark_len_[0], 12);
    set_row(0, 1, "x");
    set_row(1, 2, "y");
    set_row(2, 3, "z");
    ops_[1] = VSQL_ROW_IGNORE;
    attr(VSQL_ATTR_ROW_OPERATION_PTR, reinterpret_cast<intptr_t>(ops_));
    ASSERT_EQ(vexa_bulk_operation(stmt_, VSQL_UPDATE_BY_BOOKMARK), 0) << text();
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{2, 1, 2}));
    EXPECT_EQ(row_count(), 2);
    EXPECT_EQ(stmt_->diag.dfc, 4);
    EXPECT_EQ(table(), (Rows{{1, "x"}, {2, "b"}, {3, "z"}}));
    ASSERT_EQ(vexa_bulk_operation(stmt_, VSQL_DELETE_BY_BOOKMARK), 0) << text();
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(stmt_->diag.dfc, 3);
    EXPECT_EQ(table(), (Rows{{2, "b"}}));
}

TEST_F(BulkPeer, FetchByBookmarkPastAnIgnoredFirstRow)
{
    fetch_by_bookmark_past_an_ignored_first_row();
}

TEST_F(BulkPeer, UseBookmarksTwoFillsAndFindsBookmarks)
{
    const uint8_t first[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    open_rowset(2);
    EXPECT_EQ(memcmp(marks_[0], first, 12), 0);
    EXPECT_EQ(mark_len_[0], 12);
    vexa_close_cursor(stmt_);
    fetch_by_bookmark_past_an_ignored_first_row(2);
}

// Rows in packed blocks carry their row ids in the block's row-id column.
class BulkBlocks : public BulkPeer {
protected:
    uint8_t form() const override { return 2; }
};

TEST_F(BulkBlocks, FetchByBookmarkPastAnIgnoredFirstRow)
{
    fetch_by_bookmark_past_an_ignored_first_row();
}

TEST_F(BulkBlocks, UseBookmarksTwoFillsAndFindsBookmarks)
{
    fetch_by_bookmark_past_an_ignored_first_row(2);
    ASSERT_EQ(stmt_->rs_form, 2);
}

TEST_F(BulkBlocks, UpdateAndFetchByBookmark)
{
    open_rowset(true);
    ASSERT_EQ(stmt_->rs_form, 2);
    const uint8_t third[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3};
    EXPECT_EQ(memcmp(marks_[2], third, 12), 0);
    set_row(0, 1, "x");
    set_row(1, 2, "y");
    set_row(2, 3, "z");
    ASSERT_EQ(vexa_bulk_operation(stmt_, VSQL_UPDATE_BY_BOOKMARK), 0) << text();
    EXPECT_EQ(table(), (Rows{{1, "x"}, {2, "y"}, {3, "z"}}));
    memcpy(marks_[0], third, 12);
    memset(ids_, 0, sizeof(ids_));
    ASSERT_EQ(vexa_bulk_operation(stmt_, VSQL_FETCH_BY_BOOKMARK), 0) << text();
    EXPECT_EQ(ids_[0], 3);
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{0, 0, 0}));
}

TEST_F(BulkPeer, InsertedRowsThatFail)
{
    struct Case {
        const char* what;
        int32_t ids[3];
        int32_t rc;
        std::vector<uint16_t> statuses;
        int64_t count;
    };
    const Case cases[] = {
        {"the middle row is a duplicate", {4, 1, 5}, 1, {4, 5, 4}, 2},
        {"every row is a duplicate", {1, 2, 3}, -1, {5, 5, 5}, 0},
    };
    open_rowset(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; i++) {
            set_row(i, c.ids[i], "n");
        }
        EXPECT_EQ(vexa_bulk_operation(stmt_, VSQL_ADD), c.rc);
        EXPECT_EQ(code(1), -70080);
        EXPECT_EQ(statuses(), c.statuses);
        EXPECT_EQ(row_count(), c.count);
        EXPECT_EQ(stmt_->diag.dfc, 2);
    }
    EXPECT_EQ(table(), (Rows{{1, "a"}, {2, "b"}, {3, "c"}, {4, "n"}, {5, "n"}}));
}

// Rows the application's arrays hold are added; a row past them is refused
// before any of its array entries (buffers, operation, status) is touched. The
// arrays are heap blocks of exactly the rowset, so a touch past them is caught.
TEST_F(BulkPeer, AddedRowStaysInsideTheArrays)
{
    struct Case {
        uint64_t rowset;
        uint64_t row;
        uint16_t op;
        int32_t rc;  // 0 adds the row, -1 refuses it with -70081
    };
    const Case cases[] = {
        {1, 2, VSQL_ADD, -1},    {1, 5, VSQL_ADD, -1}, {1, 2, VSQL_UPDATE, -1},
        {1, 1, VSQL_ADD, 0},     {3, 4, VSQL_ADD, -1}, {3, 5, VSQL_ADD, -1},
        {3, 4, VSQL_DELETE, -1}, {3, 3, VSQL_ADD, 0},  {3, 1, VSQL_ADD, 0},
    };
    int32_t next_id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE("rowset " + std::to_string(c.rowset) + ", row " + std::to_string(c.row) +
                     ", operation " + std::to_string(c.op));
        const size_t n = c.rowset;
        std::unique_ptr<int32_t[]> ids(new int32_t[n]());
        std::unique_ptr<char[]> names(new char[n * 20]());
        std::unique_ptr<int64_t[]> lens(new int64_t[n]());
        std::unique_ptr<uint16_t[]> ops(new uint16_t[n]());
        std::unique_ptr<uint16_t[]> status(new uint16_t[n]());
        attr(VSQL_ATTR_CURSOR_TYPE, 3);
        attr(VSQL_ATTR_CONCURRENCY, 2);
        attr(VSQL_ATTR_ROW_ARRAY_SIZE, static_cast<intptr_t>(n));
        attr(VSQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<intptr_t>(status.get()));
        attr(VSQL_ATTR_ROW_OPERATION_PTR, reinterpret_cast<intptr_t>(ops.get()));
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids.get(), 4, nullptr), 0);
        ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_NCHAR, names.get(), 20, lens.get()), 0);
        ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT ID, NAME FROM T ORDER BY ID"), 0) << text();
        ASSERT_EQ(vexa_fetch(stmt_, nullptr), 0) << text();
        const size_t before = table().size();
        const size_t i = c.row <= n ? c.row - 1 : 0;
        ids[i] = next_id;
        strcpy(names.get() + 20 * i, "added");
        lens[i] = kNts;
        EXPECT_EQ(vexa_set_pos(stmt_, c.row, c.op, VSQL_LOCK_NO_CHANGE), c.rc) << text();
        if (c.rc == 0) {
            EXPECT_EQ(status[i], VSQL_ROW_ADDED);
            EXPECT_EQ(table().size(), before + 1);
            next_id++;
        } else {
            EXPECT_EQ(code(1), -70081);
            EXPECT_EQ(table().size(), before);
        }
        ASSERT_EQ(vexa_close_cursor(stmt_), 0);
        attr(VSQL_ATTR_ROW_STATUS_PTR, 0);
        attr(VSQL_ATTR_ROW_OPERATION_PTR, 0);
        ASSERT_EQ(vexa_unbind_columns(stmt_), 0);
    }
}

// A row whose NAME comes at execution stops the operation; the rows after it
// follow the puts, and the cursor's rowset offset is back where it was.
TEST_F(BulkPeer, RowWithDataAtExecution)
{
    open_rowset(false);
    ASSERT_EQ(vexa_set_pos(stmt_, 2, VSQL_POSITION, VSQL_LOCK_NO_CHANGE), 0);
    set_row(0, 1, "p");
    set_row(1, 2, "");
    set_row(2, 3, "r");
    name_len_[1] = -2;
    ASSERT_EQ(vexa_set_pos(stmt_, 0, VSQL_UPDATE, VSQL_LOCK_NO_CHANGE), 99) << text();
    void* p = nullptr;
    ASSERT_EQ(vexa_param_data(stmt_, &p), 99) << text();
    EXPECT_EQ(p, names_[1]);
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("late"), 4), 0) << text();
    EXPECT_EQ(vexa_param_data(stmt_, &p), 0) << text();
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{2, 2, 2}));
    EXPECT_EQ(row_count(), 3);
    EXPECT_EQ(vexa_get_cursor_rowset_off(stmt_->cursor), 1u);
    EXPECT_FALSE(stmt_->bulk.in_use);
    EXPECT_EQ(table(), (Rows{{1, "p"}, {2, "late"}, {3, "r"}}));
    // Out of turn the calls are refused.
    EXPECT_EQ(vexa_put_data(stmt_, const_cast<char*>("x"), 1), -1);
    EXPECT_EQ(code(1), -70026);

    // The row that took its data fails on the server; the rows after it go on.
    set_row(0, 9, "i");
    set_row(1, 1, "");
    set_row(2, 10, "k");
    name_len_[1] = -2;
    ASSERT_EQ(vexa_bulk_operation(stmt_, VSQL_ADD), 99) << text();
    ASSERT_EQ(vexa_param_data(stmt_, &p), 99) << text();
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("dup"), 3), 0) << text();
    EXPECT_EQ(vexa_param_data(stmt_, &p), 1) << text();
    EXPECT_EQ(code(1), -70080);
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{4, 5, 4}));
    EXPECT_EQ(row_count(), 2);
    EXPECT_FALSE(stmt_->bulk.in_use);
    EXPECT_EQ(table().size(), 5u);
}

// Each row from the row its bookmark names; a fetched row is a success, an
// unknown bookmark fails its row only.
TEST_F(BulkPeer, FetchByBookmark)
{
    open_rowset(true);
    uint8_t third[12];
    uint8_t first[12];
    memcpy(third, marks_[2], 12);
    memcpy(first, marks_[0], 12);
    memcpy(marks_[0], third, 12);
    memcpy(marks_[1], first, 12);
    memset(marks_[2], 0x7F, 12);
    memset(ids_, 0, sizeof(ids_));
    EXPECT_EQ(vexa_bulk_operation(stmt_, VSQL_FETCH_BY_BOOKMARK), 1);
    EXPECT_EQ(ids_[0], 3);
    EXPECT_EQ(ids_[1], 1);
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{0, 0, 5}));
    EXPECT_EQ(code(1), -70061);
    EXPECT_EQ(stmt_->cur_ard->array_size, 3u);
}

TEST_F(BulkPeer, Refusals)
{
    struct Case {
        const char* what;
        bool set_pos;
        uint64_t row;
        uint16_t op;
        int32_t code;
    };
    const Case updatable[] = {
        {"row above the rowset", true, 5, VSQL_UPDATE, -70081},
        {"position on row 0", true, 0, VSQL_POSITION, -70021},
        {"refresh", true, 1, VSQL_REFRESH, -70044},
        {"fetch by bookmark in set position", true, 1, VSQL_FETCH_BY_BOOKMARK, -70021},
        {"bulk operation 3", false, 0, 3, -70021},
        {"update by bookmark without a bookmark", false, 0, VSQL_UPDATE_BY_BOOKMARK, -70059},
    };
    EXPECT_EQ(vexa_set_pos(stmt_, 1, VSQL_DELETE, 0), -1);
    EXPECT_EQ(code(1), -70027);
    open_rowset(false);
    for (const Case& c : updatable) {
        SCOPED_TRACE(c.what);
        int32_t rc =
            c.set_pos ? vexa_set_pos(stmt_, c.row, c.op, 0) : vexa_bulk_operation(stmt_, c.op);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(code(1), c.code);
    }
    EXPECT_EQ(statuses(), (std::vector<uint16_t>{5, 5, 5}));
    EXPECT_EQ(table().size(), 3u);
    // A bookmark buffer shorter than a bookmark is never read.
    uint8_t small[3][4] = {};
    ASSERT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, small, 4, nullptr), 0);
    for (uint16_t op : {VSQL_DELETE_BY_BOOKMARK, VSQL_FETCH_BY_BOOKMARK}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(vexa_bulk_operation(stmt_, op), -1);
        EXPECT_EQ(code(1), -70001);
    }
    EXPECT_EQ(table().size(), 3u);
    ASSERT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, nullptr, 0, nullptr), 0);
    ASSERT_EQ(vexa_close_cursor(stmt_), 0);

    // A result of no table cannot be changed through.
    open_rowset(false, "SELECT 1, 'x' UNION ALL SELECT 2, 'y' UNION ALL SELECT 3, 'z'");
    EXPECT_FALSE(stmt_->rs_updatable);
    EXPECT_EQ(vexa_set_pos(stmt_, 1, VSQL_DELETE, 0), -1);
    EXPECT_EQ(code(1), -70058);
    EXPECT_EQ(vexa_bulk_operation(stmt_, VSQL_DELETE_BY_BOOKMARK), -1);
    EXPECT_EQ(code(1), -70058);
    ASSERT_EQ(vexa_close_cursor(stmt_), 0);

    // Read-only concurrency refuses updates and deletes, a forward-only cursor
    // every set position.
    attr(VSQL_ATTR_CURSOR_TYPE, 3);
    attr(VSQL_ATTR_CONCURRENCY, 1);
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT ID, NAME FROM T"), 0) << text();
    ASSERT_EQ(vexa_fetch(stmt_, nullptr), 0);
    EXPECT_EQ(vexa_set_pos(stmt_, 1, VSQL_UPDATE, 0), -1);
    EXPECT_EQ(code(1), -70079);
    ASSERT_EQ(vexa_close_cursor(stmt_), 0);
    attr(VSQL_ATTR_CURSOR_TYPE, 0);
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT ID, NAME FROM T"), 0) << text();
    ASSERT_EQ(vexa_fetch(stmt_, nullptr), 0);
    EXPECT_EQ(vexa_set_pos(stmt_, 1, VSQL_POSITION, 0), -1);
    EXPECT_EQ(code(1), -70052);
    EXPECT_EQ(vexa_set_pos(nullptr, 1, VSQL_POSITION, 0), -2);
}

}  // namespace
