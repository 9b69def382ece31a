// Cursor positioning, learning the total, FETCH in the row and block forms and
// closing, against the loopback peer.
#include <gtest/gtest.h>

#include "test_fetch_util.h"

using namespace fetch_test;

namespace {

// The loopback peer's script is keyed by this text, so the prepared statement has to match it
// exactly to get the scripted result.
const char kSql[] = "SELECT ID, NAME FROM T";
constexpr int64_t kUnknown = VEXA_ROWS_UNKNOWN;

// Row i, counted from 0, carries ID = i, which lets the tests check a cached value against its row
// number. The rows are packed per to a chunk, and first_rows of them come with the execute answer;
// a value below n leaves the rest to FETCH.
xqpeer::Result
row_result(int n, uint32_t per, uint32_t first_rows, bool with_len = true)
{
    xqpeer::Result r;
    r.columns = {column("ID", 7, 4, "INT"), column("NAME", 2, 20, "VARCHAR")};
    r.rows = xqpeer::row_chunks(22, int_text_rows(n), per, with_len);
    r.first_rows = first_rows;
    return r;
}

// The expected outcome of one fetch. position is the 1-based first row of the rowset, -1 before
// the start or -2 after the end; rc is 0, 100 for no rows, or 1 when PRIOR had to be pulled up to
// row 1.
struct Step {
    int16_t orientation;
    int64_t offset;
    int32_t rc;
    int64_t position;
    uint64_t rowset;
};

// Ten rows, three to a rowset: every rule of the table walked once.
const Step kKnownTotal[] = {
    {VSQL_FETCH_NEXT, 0, 0, 1, 3},          {VSQL_FETCH_NEXT, 0, 0, 4, 3},
    {VSQL_FETCH_NEXT, 0, 0, 7, 3},          {VSQL_FETCH_NEXT, 0, 0, 10, 1},
    {VSQL_FETCH_NEXT, 0, 100, -2, 0},       {VSQL_FETCH_NEXT, 0, 100, -2, 0},
    {VSQL_FETCH_PRIOR, 0, 0, 8, 3},         {VSQL_FETCH_PRIOR, 0, 0, 5, 3},
    {VSQL_FETCH_PRIOR, 0, 0, 2, 3},         {VSQL_FETCH_PRIOR, 0, 1, 1, 3},
    {VSQL_FETCH_PRIOR, 0, 100, -1, 0},      {VSQL_FETCH_PRIOR, 0, 100, -1, 0},
    {VSQL_FETCH_RELATIVE, -2, 100, -1, 0},  {VSQL_FETCH_ABSOLUTE, -1, 0, 10, 1},
    {VSQL_FETCH_ABSOLUTE, 0, 100, -1, 0},   {VSQL_FETCH_ABSOLUTE, 11, 100, -2, 0},
    {VSQL_FETCH_RELATIVE, 5, 100, -2, 0},   {VSQL_FETCH_RELATIVE, -3, 0, 8, 3},
    {VSQL_FETCH_ABSOLUTE, -11, 100, -1, 0}, {VSQL_FETCH_RELATIVE, 2, 0, 2, 3},
    {VSQL_FETCH_FIRST, 0, 0, 1, 3},         {VSQL_FETCH_RELATIVE, 4, 0, 5, 3},
    {VSQL_FETCH_RELATIVE, -10, 100, -1, 0}, {VSQL_FETCH_ABSOLUTE, 2, 0, 2, 3},
    {VSQL_FETCH_RELATIVE, -2, 0, 1, 3},     {VSQL_FETCH_RELATIVE, -1, 100, -1, 0},
    {VSQL_FETCH_LAST, 0, 0, 8, 3},          {VSQL_FETCH_RELATIVE, 20, 100, -2, 0},
};

class Cursor : public CursorPeer {
protected:
    // One fetch: its result, and the last row of the rowset served from the cache.
    void step(const Step& s, size_t i)
    {
        SCOPED_TRACE(testing::Message()
                     << "step " << i << " orientation " << s.orientation << " offset " << s.offset);
        // The 99 proves that the call writes the count itself, including the 0 expected when it
        // returns 100.
        uint64_t got = 99;
        // Without this a 70013 left by an earlier step would be read as this step's code.
        vexa_diag_clear(&stmt_->diag);
        EXPECT_EQ(vexa_fetch_cursor(stmt_, s.orientation, s.offset, &got), s.rc);
        // The code 70013 goes with result 1 only; running off either end returns 100 and leaves no
        // diagnostic.
        EXPECT_EQ(stmt_code(), s.rc == 1 ? 70013 : 0);
        vexa_cursor* c = stmt_->cursor;
        EXPECT_EQ(c->position, s.position);
        EXPECT_EQ(c->rowset_size, s.rowset);
        EXPECT_EQ(got, s.rc == 100 ? 0 : s.rowset);
        if (s.rc != 100) {
            // Rows are counted from 0 here but positions from 1: position 8 with three rows gives
            // 8 - 1 + 3 - 1 = 9, the tenth row, whose ID is 9.
            int64_t last = s.position - 1 + static_cast<int64_t>(s.rowset) - 1;
            // The cache may hold only part of the result, so a row number has to be turned into a
            // cache index first; a negative index means the row is not cached.
            int64_t idx = vexa_row_in_rowbuf(c, last);
            // This guards the unsigned cast below. A failed ASSERT leaves step only, and the
            // calling test goes on with its next step.
            ASSERT_GE(idx, 0);
            EXPECT_EQ(cached_int(c, static_cast<uint64_t>(idx), 0), last);
        }
    }
};

// With ten rows and rowsets of three, PRIOR from after the end starts at 10 - 3 + 1 = 8. From
// position 2 PRIOR would start at -1, so it gives row 1 with result 1. RELATIVE -2 from position 2
// also lands on row 1, but with result 0, because the offset is no larger than the rowset;
// RELATIVE -10 from 5 is larger and ends before the start.
TEST_F(Cursor, PositioningOnKnownTotal)
{
    // Two rows to a FETCH answer: rowsets cross answers.
    open(kSql, row_result(10, 1, 4), 3, 60);
    ASSERT_EQ(stmt_->cursor->total_rows, 10);
    // The steps run on one cursor and start where the one before ended, so inserting or moving an
    // entry changes what the later ones should give.
    for (size_t i = 0; i < sizeof(kKnownTotal) / sizeof(kKnownTotal[0]); i++) {
        step(kKnownTotal[i], i);
    }
    uint64_t got = 0;
    // The cursor level refuses this orientation with an error instead of treating it as a move.
    EXPECT_EQ(vexa_fetch_cursor(stmt_, VSQL_FETCH_BY_BOOKMARK, 0, &got), -1);
    EXPECT_EQ(stmt_code(), -70021);
    // Every FETCH asked for the rest of the result.
    for (const auto& r : peer_->requests()) {
        if (r.cmd == 7) {
            // cur_pos counts from 0, so with the total known a FETCH from 4 asks for 10 - 4 = 6
            // rows, more than the message limit lets one answer carry.
            EXPECT_EQ(r.get("row_count"), 10 - r.get("cur_pos"));
            EXPECT_EQ(r.get("max_msg_size"), 60u);
        }
    }
}

// The result is smaller than the rowset: PRIOR from the end would start at 2 - 3 + 1 = 0 and is
// pulled up to row 1 with result 1. ABSOLUTE -3 also reaches before row 1, but gives row 1 with
// result 0. Both rows came with the first answer, so nothing is fetched.
TEST_F(Cursor, PriorFromTheEndOfAShortResult)
{
    open(kSql, row_result(2, 2, 2), 3);
    step({VSQL_FETCH_NEXT, 0, 0, 1, 2}, 0);
    step({VSQL_FETCH_NEXT, 0, 100, -2, 0}, 1);
    step({VSQL_FETCH_PRIOR, 0, 1, 1, 2}, 2);
    step({VSQL_FETCH_ABSOLUTE, -3, 0, 1, 2}, 3);
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(Cursor, EmptyResultIsAfterTheEnd)
{
    open(kSql, row_result(0, 1, 0), 3);
    uint64_t got = 5;
    // Even FIRST ends at -2 and not at -1 when there are no rows, and the known total of 0 makes
    // asking the server needless.
    EXPECT_EQ(vexa_fetch_cursor(stmt_, VSQL_FETCH_FIRST, 0, &got), 100);
    EXPECT_EQ(stmt_->cursor->position, -2);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(Cursor, LastOnUnknownTotalProbesOnce)
{
    xqpeer::Result r = row_result(7, 1, 2);
    r.total_unknown = true;
    open(kSql, r, 3);
    ASSERT_EQ(stmt_->cursor->total_rows, kUnknown);
    // LAST needs the total before it can place the rowset: 7 - 3 + 1 = 5.
    step({VSQL_FETCH_LAST, 0, 0, 5, 3}, 0);
    auto reqs = peer_->requests();
    std::vector<xqpeer::Request> f;
    for (const auto& q : reqs) {
        if (q.cmd == 7) {
            f.push_back(q);
        }
    }
    ASSERT_EQ(f.size(), 2u);
    // A FETCH positioned at the unknown-total value is the probe that brings back the real count;
    // it asks for a single row.
    EXPECT_EQ(f[0].get("cur_pos"), static_cast<uint64_t>(kUnknown));
    EXPECT_EQ(f[0].get("row_count"), 1u);
    // Position 5 is row 4 counted from 0, and exactly the three rows of the rowset are requested.
    EXPECT_EQ(f[1].get("cur_pos"), 4u);
    EXPECT_EQ(f[1].get("row_count"), 3u);
    EXPECT_EQ(stmt_->cursor->total_rows, 7);
}

// An unknown total is learned here by reading up to the end, without a probe. The first answer
// brings rows 1 and 2, and the small message limit makes the later ones arrive singly.
TEST_F(Cursor, NextFindsTheEndOfAnUnknownTotal)
{
    xqpeer::Result r = row_result(5, 1, 2);
    r.total_unknown = true;
    open(kSql, r, 2, 16);
    step({VSQL_FETCH_NEXT, 0, 0, 1, 2}, 0);
    EXPECT_EQ(fetches(), 0u);
    step({VSQL_FETCH_NEXT, 0, 0, 3, 2}, 1);
    // The second rowset takes two FETCHes, from 2 and from 3; this is the latter, which asks for
    // whatever may remain.
    EXPECT_EQ(peer_->last(7).get("row_count"), static_cast<uint64_t>(kUnknown) - 3);
    EXPECT_EQ(stmt_->cursor->total_rows, kUnknown);
    // Row 5 fills half of the rowset, and the search for a sixth row is what settles the total at
    // 5.
    step({VSQL_FETCH_NEXT, 0, 0, 5, 1}, 2);
    EXPECT_EQ(stmt_->cursor->total_rows, 5);
    step({VSQL_FETCH_NEXT, 0, 100, -2, 0}, 3);
    // RELATIVE and ABSOLUTE now work on the learned total without asking.
    size_t before = fetches();
    step({VSQL_FETCH_ABSOLUTE, -2, 0, 4, 2}, 4);
    // ABSOLUTE -2 gives 5 - 2 + 1 = 4. The two requests bring rows 4 and 5 one at a time, with no
    // probe between them; the last one starts at 4 and so asks for 5 - 4 = 1.
    EXPECT_EQ(fetches(), before + 2);
    EXPECT_EQ(peer_->last(7).get("row_count"), 1u);
}

TEST_F(Cursor, RelativeLearnsTheTotal)
{
    xqpeer::Result r = row_result(6, 6, 6);
    r.total_unknown = true;
    open(kSql, r, 2);
    step({VSQL_FETCH_NEXT, 0, 0, 1, 2}, 0);
    // The target 1 + 9 = 10 can't be judged against an unknown total, so the probe goes out
    // although the six rows are already cached.
    step({VSQL_FETCH_RELATIVE, 9, 100, -2, 0}, 1);
    EXPECT_EQ(stmt_->cursor->total_rows, 6);
    EXPECT_EQ(peer_->last(7).get("cur_pos"), static_cast<uint64_t>(kUnknown));
}

// When the total is known and the rows have arrived, closing is purely local: command 17 is not
// sent.
TEST_F(Cursor, CloseOfAWholeResultSendsNothing)
{
    open(kSql, row_result(3, 3, 3), 3);
    EXPECT_EQ(vexa_close_cursor_low(stmt_), 0);
    EXPECT_EQ(count_cmd(*peer_, 17), 0u);
    EXPECT_EQ(stmt_->cursor_open, 0);
}

// Only one of three rows has arrived and the total is unknown, so the close has to reach the
// server, naming the statement it is for.
TEST_F(Cursor, CloseWhileTheServerHoldsRows)
{
    xqpeer::Result r = row_result(3, 1, 1);
    r.total_unknown = true;
    open(kSql, r, 3);
    EXPECT_EQ(vexa_close_cursor_low(stmt_), 0) << stmt_code();
    ASSERT_EQ(count_cmd(*peer_, 17), 1u);
    EXPECT_EQ(peer_->last(17).stmt_id, vexa_stmt_get_stmtid(stmt_, 0));
    EXPECT_EQ(stmt_->cursor->valid, 0);
}

// ---------------------------------------------------------------- block form

class BlockCursor : public BlockPeer {
protected:
    // The block the rows are packed from lives in the pool BlockPeer makes under this name.
    BlockCursor() : BlockPeer("fetch blocks") {}
    // n rows of INT i * 10 and BIGINT i, packed per rows to a package.
    xqpeer::Result result(uint32_t n, uint32_t per, uint32_t first_rows)
    {
        const uint16_t types[] = {7, 8};
        src_ = bdta3_create_with_col_data_ex(env_, m_, 2, types, n, __FILE__, __LINE__);
        // EXPECT is used because an ASSERT returns without a value and can't stand in a function
        // that returns one.
        EXPECT_NE(src_, nullptr);
        for (uint32_t i = 0; i < n; i++) {
            // ID is ten times the row number, so a row index taken for a value shows up in
            // block_int.
            int32_t v = static_cast<int32_t>(i * 10);
            int64_t w = i;
            src_->cols[0].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(src_->cols[0].data->values) + 4 * i, &v, 4);
            src_->cols[1].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(src_->cols[1].data->values) + 8 * i, &w, 8);
        }
        // The count is set once the cells are filled and before the block is handed over for
        // packing.
        src_->n_rows = n;
        xqpeer::Result r;
        r.columns = {column("ID", 7, 4, "INT"), column("N", 8, 8, "BIGINT")};
        r.rs_form = 2;
        r.rows = xqpeer::block_chunks(env_, m_, src_, per);
        r.first_rows = first_rows;
        return r;
    }
    int32_t block_int(uint64_t idx)
    {
        int32_t v = 0;
        memcpy(&v,
               static_cast<uint8_t*>(stmt_->cursor->cache.bdta.block->cols[0].data->values) +
                   4 * idx,
               4);
        return v;
    }
};

TEST_F(BlockCursor, RowsetsAcrossFetchedBlocks)
{
    open(kSql, result(7, 2, 4), 3, 32);
    vexa_cursor* c = stmt_->cursor;
    ASSERT_NE(c->cache.bdta.block, nullptr);
    // The first answer brings two packages of two rows, which have to end up in one cached block.
    EXPECT_EQ(c->cache.bdta.block->n_rows, 4u);
    EXPECT_EQ(c->cache.bdta.rows_received, 4);
    const Step steps[] = {{VSQL_FETCH_NEXT, 0, 0, 1, 3},
                          {VSQL_FETCH_NEXT, 0, 0, 4, 3},
                          {VSQL_FETCH_NEXT, 0, 0, 7, 1},
                          {VSQL_FETCH_NEXT, 0, 100, -2, 0}};
    // The shared step helper reads the row cache, so this loop checks the block cache itself. The
    // second rowset, rows 3 to 5 from 0, begins in the first answer and ends in a fetched one.
    for (const Step& s : steps) {
        uint64_t got = 0;
        ASSERT_EQ(vexa_fetch_cursor(stmt_, s.orientation, s.offset, &got), s.rc);
        EXPECT_EQ(c->position, s.position);
        EXPECT_EQ(got, s.rowset);
        if (s.rc == 0) {
            uint64_t last = static_cast<uint64_t>(s.position - 1) + s.rowset - 1;
            uint64_t avail = 0;
            uint64_t idx = 0;
            ASSERT_EQ(
                vexa_get_rs_bdta_by_row_pos(stmt_, static_cast<int64_t>(last), 1, &avail, &idx), 0);
            EXPECT_EQ(avail, 1u);
            EXPECT_EQ(block_int(idx), static_cast<int32_t>(last * 10));
        }
    }
    EXPECT_EQ(c->cache.bdta.rows_received, 7);
    size_t n = fetches();
    // Everything arrived: looking past the end asks nothing.
    EXPECT_EQ(vexa_get_rs_bdta_by_row_pos(stmt_, 7, UINT64_MAX, nullptr, nullptr), 100);
    EXPECT_EQ(fetches(), n);
}

TEST_F(BlockCursor, LastOnUnknownTotalKeepsTheBlock)
{
    xqpeer::Result r = result(5, 5, 5);
    r.total_unknown = true;
    open(kSql, r, 2);
    vexa_cursor* c = stmt_->cursor;
    bdta3* held = c->cache.bdta.block;
    int64_t total = 0;
    ASSERT_EQ(vexa_get_resultset_row_num(stmt_, &total), 0);
    EXPECT_EQ(total, 5);
    // The probe's answer must not replace the block, as its rows are still needed by the LAST
    // below.
    EXPECT_EQ(c->cache.bdta.block, held);
    uint64_t got = 0;
    EXPECT_EQ(vexa_fetch_cursor(stmt_, VSQL_FETCH_LAST, 0, &got), 0);
    EXPECT_EQ(c->position, 4);
    EXPECT_EQ(got, 2u);
    // The one FETCH is the probe; LAST then starts at 5 - 2 + 1 = 4 using the remembered total and
    // the block already held.
    EXPECT_EQ(fetches(), 1u);
}

}  // namespace
