// Get data from row records and column blocks: pieces, positions, NULLs, the
// bookmark column, lengths without a buffer and the refusals.
#include <gtest/gtest.h>

#include "test_fill_util.h"

using namespace fill_test;

namespace {

// Reads single values of the current row with vexa_get_data and vexa_get_data2 while no column is
// bound, most cases once over row records (form 0) and once over column blocks (form 2). first_row
// opens the shared result and fetches its first row, and next_row moves on. A column's read
// position carries over between calls, so the order of calls within a test is part of what it
// checks. A call answers 1 while text is left or no buffer was given, 0 once the value is complete
// and 100 when asked again.
const std::vector<Row> kRows = {{7, "abcdefghij"}, {8, std::nullopt}, {9, "xy"}};

class GetData : public FillPeer {
protected:
    // Opens the result and fetches the first row (rowset 1, no bound column).
    void first_row(uint8_t form)
    {
        open_rows(form, kRows, 1);
        // Refusals shows cursor type 0 turned away with -70046, so the type is set before any
        // value is read.
        stmt_->cursor_type = 1;
        uint64_t got = 0;
        ASSERT_EQ(vexa_fetch(stmt_, &got), 0);
    }
    void next_row()
    {
        uint64_t got = 0;
        ASSERT_EQ(vexa_fetch(stmt_, &got), 0);
    }
};

TEST_F(GetData, TextComesInPiecesThenNoData)
{
    struct Piece {
        int32_t rc;
        const char* text;
        int64_t ind;
    };
    // A 10-byte value into a 4-byte buffer: 3 characters and a NUL a piece.
    const Piece kPieces[] = {
        {1, "abc", 10}, {1, "def", 7}, {1, "ghi", 4}, {0, "j", 1}, {100, "", 0}};
    for (uint8_t form : {0, 2}) {
        for (bool with_ind : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << form_name(form) << (with_ind ? "" : " no indicator"));
            first_row(form);
            // The indicator tells the bytes still unread before the call, not those delivered: 10,
            // then 7, 4 and 1 as each piece takes three.
            for (const Piece& p : kPieces) {
                // Filled with a non-zero character, so the NUL that EXPECT_STREQ stops at has to
                // come from the call.
                char buf[4] = {'*', '*', '*', '*'};
                int64_t ind = 0;
                int32_t rc = vexa_get_data(stmt_, 2, VSQL_C_NCHAR, buf, sizeof buf,
                                           with_ind ? &ind : nullptr);
                ASSERT_EQ(rc, p.rc) << diag().code;
                if (rc == 100) {
                    continue;
                }
                EXPECT_STREQ(buf, p.text);
                if (with_ind) {
                    EXPECT_EQ(ind, p.ind);
                }
                if (rc == 1) {
                    EXPECT_EQ(diag().code, 70004);
                    EXPECT_EQ(diag().col, 2);
                    EXPECT_EQ(diag().row, 1);
                }
            }
            reset();
        }
    }
}

TEST_F(GetData, ValuesNullsAndLengths)
{
    for (uint8_t form : {0, 2}) {
        SCOPED_TRACE(form_name(form));
        first_row(form);
        int32_t id = 0;
        int64_t ind = 0;
        int64_t wr = -5;
        // No buffer: the length a DOUBLE takes, with the truncation warning; the
        // value stays to be read.
        EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_DOUBLE, nullptr, 8, &ind), 1);
        EXPECT_EQ(ind, 8);
        EXPECT_EQ(diag().code, 70004);
        // The same column is now asked for in another C type, so the length query before it
        // neither consumed the value nor fixed its type.
        EXPECT_EQ(vexa_get_data2(stmt_, 1, VSQL_C_SLONG, &id, 4, &ind, &wr), 0);
        EXPECT_EQ(id, 7);
        EXPECT_EQ(ind, 4);
        // A fixed-length value is delivered in one call.
        EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &id, 4, &ind), 100);
        // Text without a buffer: its length with the warning, nothing consumed.
        EXPECT_EQ(vexa_get_data(stmt_, 2, VSQL_C_NCHAR, nullptr, 16, &ind), 1);
        EXPECT_EQ(ind, 10);
        EXPECT_EQ(diag().code, 70004);
        // CHAR delivers the text without its NUL.
        char text[16];
        memset(text, '#', sizeof text);
        EXPECT_EQ(vexa_get_data2(stmt_, 2, VSQL_C_CHAR, text, sizeof text, &ind, &wr), 0);
        // Eleven bytes are compared for a ten-character value: the '#' behind them must survive,
        // which shows that no NUL was written.
        EXPECT_EQ(std::string(text, 11), "abcdefghij#");
        EXPECT_EQ(wr, 10);

        next_row();
        // A NULL cannot be reported without an indicator. The failed call does not consume it: the
        // next one, with an indicator, still delivers -1, and only the one after that finds no
        // data.
        EXPECT_EQ(vexa_get_data(stmt_, 2, VSQL_C_NCHAR, text, sizeof text, nullptr), -1);
        EXPECT_EQ(diag().code, -70032);
        ind = 0;
        EXPECT_EQ(vexa_get_data2(stmt_, 2, VSQL_C_NCHAR, text, sizeof text, &ind, &wr), 0);
        EXPECT_EQ(ind, -1);
        EXPECT_EQ(wr, 0);
        EXPECT_EQ(vexa_get_data(stmt_, 2, VSQL_C_NCHAR, text, sizeof text, &ind), 100);

        // UTF-16 through WCHAR.
        next_row();
        uint16_t wide[4] = {9, 9, 9, 9};
        EXPECT_EQ(vexa_get_data(stmt_, 2, VSQL_C_WCHAR, wide, sizeof wide, &ind), 0);
        EXPECT_EQ(wide[0], 'x');
        EXPECT_EQ(wide[1], 'y');
        EXPECT_EQ(wide[2], 0);
        // Two UTF-16 units of two bytes each; the terminating unit is written but not counted.
        EXPECT_EQ(ind, 4);
        reset();
    }
}

TEST_F(GetData, BookmarkColumn)
{
    for (uint8_t form : {0, 2}) {
        SCOPED_TRACE(form_name(form));
        first_row(form);
        uint8_t bm[12];
        int64_t ind = 0;
        EXPECT_EQ(vexa_get_data(stmt_, 0, VSQL_C_BINARY, bm, 12, &ind), -1);
        EXPECT_EQ(diag().code, -70033);
        // Column 0 exists only with bookmarks on. The two refusals that follow, for a buffer of 11
        // bytes and for a text type, leave the bookmark unread, so the correct call after them
        // still gets all 12 bytes.
        stmt_->use_bookmarks = 1;
        EXPECT_EQ(vexa_get_data(stmt_, 0, VSQL_C_BINARY, bm, 11, &ind), -1);
        EXPECT_EQ(diag().code, -70001);
        EXPECT_EQ(vexa_get_data(stmt_, 0, VSQL_C_NCHAR, bm, 12, &ind), -1);
        EXPECT_EQ(diag().code, -70004);
        EXPECT_EQ(vexa_get_data(stmt_, 0, VSQL_C_BINARY, bm, 12, &ind), 0);
        EXPECT_EQ(ind, 12);
        EXPECT_EQ(vexa_get_data(stmt_, 0, VSQL_C_BINARY, bm, 12, &ind), 100);
        reset();
    }
}

TEST_F(GetData, Refusals)
{
    open_rows(0, kRows, 10);
    char buf[8];
    int64_t ind = 0;
    // Before the first fetch no row is current.
    EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, 8, &ind), -1);
    EXPECT_EQ(diag().code, -70027);
    uint64_t got = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0);
    ASSERT_EQ(got, 3u);
    struct Refusal {
        uint16_t col;
        uint64_t cursor_type;
        int32_t code;
    };
    // Column 3 lies past the two result columns, and column 0 is asked for without bookmarks. The
    // last case names a valid column and is refused only because the cursor type is 0.
    const Refusal kRefusals[] = {{3, 1, -70033}, {0, 1, -70033}, {1, 0, -70046}};
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.code);
        stmt_->cursor_type = r.cursor_type;
        EXPECT_EQ(vexa_get_data(stmt_, r.col, VSQL_C_NCHAR, buf, 8, &ind), -1);
        EXPECT_EQ(diag().code, r.code);
    }
    ASSERT_EQ(vexa_close_cursor(stmt_), 0);
    // A closed cursor answers -70026, unlike the open but unfetched one above with -70027.
    EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, 8, &ind), -1);
    EXPECT_EQ(diag().code, -70026);
    // Without a statement there is no diagnostic to read, so the return code is the whole answer.
    EXPECT_EQ(vexa_get_data(nullptr, 1, VSQL_C_NCHAR, buf, 8, &ind), -2);
}

}  // namespace
