// Column binding, fetch and fetch-scroll refusals, close, row count, more
// results with output-parameter sets, and locating values in the output-parameter
// block.
#include <gtest/gtest.h>

#include "test_fill_util.h"
#include "vexa/vexa_init.h"

using namespace fill_test;

namespace {

// Checks the calls around a fetch: binding, scrolling, closing, row counts and moving on to
// further results or output-parameter sets. The Nav tests open three rows and then write statement
// fields such as cursor_type or no_more_results directly to reach the state they need. OutSets
// places an output-parameter block in the statement, which vexa_get_data reads and
// vexa_more_results steps through set by set. The OutBlock tests hand byte arrays straight to the
// functions that locate an entry, with no statement involved.
const std::vector<Row> kThree = {{1, "a"}, {2, "b"}, {3, "c"}};

using Nav = FillPeer;

TEST_F(Nav, BindColRules)
{
    open_rows(0, kThree, 1);
    int32_t v = 0;
    int64_t ind = 0;
    vhdesc_t* ard = stmt_->cur_ard;
    // 2048 is the highest column number accepted. The descriptor count follows the highest record
    // bound, so this one call raises it to 2048.
    EXPECT_EQ(vexa_bind_col(stmt_, 2048, VSQL_C_SLONG, &v, 4, &ind), 0);
    EXPECT_EQ(vexa_get_desc_count(ard), 2048);
    EXPECT_EQ(vexa_bind_col(stmt_, 2049, VSQL_C_SLONG, &v, 4, &ind), -1);
    EXPECT_EQ(diag().code, -70033);
    EXPECT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, &v, -1, &ind), -1);
    EXPECT_EQ(diag().code, -70047);
    // Brings the count back to 0, so the 5 expected below can only come from the next bind.
    ASSERT_EQ(vexa_unbind_columns(stmt_), 0);
    EXPECT_EQ(vexa_get_desc_count(ard), 0);

    EXPECT_EQ(vexa_bind_col(stmt_, 5, VSQL_C_SLONG, &v, 4, &ind), 0);
    EXPECT_EQ(vexa_get_desc_count(ard), 5);
    // A null address releases the binding but keeps its record, so the count stays at 5.
    EXPECT_EQ(vexa_bind_col(stmt_, 5, VSQL_C_SLONG, nullptr, 4, &ind), 0);
    EXPECT_EQ(vexa_get_desc_count(ard), 5);
    auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, 5));
    EXPECT_EQ(ar->bound, 0);
    EXPECT_EQ(ar->data_ptr, nullptr);

    // CHAR and WCHAR fold into NCHAR with their terminator and code page.
    char text[8];
    ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_CHAR, text, 8, &ind), 0);
    // The pointer is fetched again because ar still refers to record 5. After the WCHAR bind below
    // it is reused, as that call changes the same record 2.
    ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, 2));
    EXPECT_EQ(ar->type.concise_type, VSQL_C_NCHAR);
    EXPECT_EQ(ar->zone.terminate, 0);
    ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_WCHAR, text, 8, &ind), 0);
    EXPECT_EQ(ar->type.concise_type, VSQL_C_NCHAR);
    EXPECT_EQ(ar->zone.terminate, 1);
    EXPECT_EQ(ar->zone.app_code, 12);

    uint8_t bm[12];
    EXPECT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_NCHAR, bm, 12, &ind), -1);
    EXPECT_EQ(diag().code, -70004);
    EXPECT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, bm, 12, &ind), 0);
    // The bookmark has its own place in the descriptor, outside the numbered records, and a null
    // address releases it as well.
    EXPECT_EQ(ard->bookmark.bound, 1);
    EXPECT_EQ(vexa_bind_col(stmt_, 0, VSQL_C_BINARY, nullptr, 12, &ind), 0);
    EXPECT_EQ(ard->bookmark.bound, 0);
    EXPECT_EQ(vexa_bind_col(nullptr, 1, VSQL_C_SLONG, &v, 4, &ind), -2);
}

TEST_F(Nav, FetchScrollAndClose)
{
    open_rows(0, kThree, 1);
    uint64_t got = 0;
    struct Scroll {
        int16_t orientation;
        uint64_t cursor_type;
        uint64_t scrollable;
        int32_t rc;
        int32_t code;
    };
    // The cases share one cursor, so their order matters. FIRST and LAST need both a non-zero
    // cursor type and the scrollable flag; the first two cases lack one each. The four refusals do
    // not move the cursor: NEXT then takes row 1, LAST goes to row 3, and the final NEXT finds
    // nothing.
    const Scroll kScrolls[] = {
        {VSQL_FETCH_FIRST, 0, 1, -1, -70055},
        {VSQL_FETCH_LAST, 1, 0, -1, -70055},
        {VSQL_FETCH_BY_BOOKMARK, 1, 1, -1, -70021},
        {99, 1, 1, -1, -70021},
        {VSQL_FETCH_NEXT, 0, 0, 0, 0},
        {VSQL_FETCH_LAST, 1, 1, 0, 0},
        {VSQL_FETCH_NEXT, 1, 1, 100, 0},
    };
    for (const Scroll& s : kScrolls) {
        SCOPED_TRACE(testing::Message() << s.orientation << " type " << s.cursor_type);
        stmt_->cursor_type = s.cursor_type;
        stmt_->scrollable = s.scrollable;
        EXPECT_EQ(vexa_fetch_scroll(stmt_, s.orientation, 0, &got), s.rc);
        // The expected 0 also covers the cases after a refusal: a call that succeeds or finds no
        // data leaves no old diagnostic behind.
        EXPECT_EQ(diag().code, s.code);
    }
    ASSERT_EQ(vexa_close_cursor(stmt_), 0);
    EXPECT_EQ(stmt_->cursor_open, 0);
    EXPECT_EQ(vexa_fetch(stmt_, &got), -1);
    EXPECT_EQ(diag().code, -70027);
    // A second close is an error, with the same code as a fetch on the closed cursor.
    EXPECT_EQ(vexa_close_cursor(stmt_), -1);
    EXPECT_EQ(diag().code, -70027);
}

TEST_F(Nav, EmptyResultFetchesNothing)
{
    open_rows(0, {}, 2);
    // Starts at 9, so the 0 checked below has to be written by the call.
    uint64_t got = 9;
    EXPECT_EQ(vexa_fetch(stmt_, &got), 100);
    EXPECT_EQ(got, 0u);
}

TEST_F(Nav, RowCountByFunctionCode)
{
    open_rows(0, kThree, 1);
    int64_t n = 0;
    // The test opened the cursor without an EXECUTE answer: no statement ran yet.
    EXPECT_EQ(vexa_row_count(stmt_, &n), -1);
    EXPECT_EQ(diag().code, -70026);
    // With a count in the diagnostic area the call no longer answers that nothing ran.
    stmt_->diag.row_count = 3;
    // A forward-only query before its first row cannot tell; a scrollable one can.
    EXPECT_EQ(vexa_row_count(stmt_, &n), 0);
    EXPECT_EQ(n, -1);
    stmt_->cursor_type = 1;
    EXPECT_EQ(vexa_row_count(stmt_, &n), 0);
    EXPECT_EQ(n, 3);
    struct Code {
        uint16_t fc;
        int64_t n;
    };
    // The cursor type is still 1 here, so only the function code decides: the first seven hand out
    // the stored 12, while 18 and 0 answer -1 for a count that is not known.
    const Code kCodes[] = {{2, 12},  {3, 12},  {4, 12},  {28, 12}, {43, 12},
                           {44, 12}, {69, 12}, {18, -1}, {0, -1}};
    for (const Code& c : kCodes) {
        SCOPED_TRACE(c.fc);
        stmt_->diag.dfc = c.fc;
        stmt_->diag.row_count = 12;
        EXPECT_EQ(vexa_row_count(stmt_, &n), 0);
        EXPECT_EQ(n, c.n);
    }
    EXPECT_EQ(vexa_row_count(stmt_, nullptr), 0);
}

TEST_F(Nav, MoreResultsOverTheWire)
{
    open_rows(0, kThree, 1);
    // The peer has no answer of its own for MORE_RESULT: its error comes back.
    stmt_->no_more_results = 0;
    // With no_more_results at 0 the question goes to the peer as command 44, which the check on
    // its last message confirms.
    EXPECT_EQ(vexa_more_results(stmt_), -1);
    EXPECT_EQ(diag().code, xqpeer::kUnknownCmdCode);
    EXPECT_EQ(peer_->last(44).cmd, 44);
    // SQL code 111: no further result, and the statement's side is unset again;
    // with streamed values the first set is next, read from the side that held
    // the results.
    peer_->set_faults({{44, 0, xqpeer::Fault::kError, 111, "no more"}});
    stmt_->no_more_results = 0;
    stmt_->rs_side = 0;
    EXPECT_EQ(vexa_more_results(stmt_), 100);
    EXPECT_EQ(stmt_->no_more_results, 1);
    EXPECT_EQ(stmt_->rs_side, -1);
    // The call before this one set the flag and cleared the side, so both are put back before the
    // streamed case.
    stmt_->no_more_results = 0;
    stmt_->rs_side = 0;
    stmt_->out_stream = 1;
    EXPECT_EQ(vexa_more_results(stmt_), 101);
    EXPECT_EQ(stmt_->no_more_results, 1);
    EXPECT_EQ(stmt_->cur_out_set, 1u);
    EXPECT_EQ(stmt_->reading_out, 1);
    EXPECT_EQ(stmt_->rs_side, 0);
}

class OutSets : public FillPeer {
protected:
    // Parameter 1 an output VARCHAR with the kept block; nothing else open.
    void out_params(const std::vector<uint8_t>& block, uint32_t values, uint32_t sets)
    {
        open_rows(0, kThree, 1);
        // The cursor is closed so that vexa_get_data turns to the output parameters instead of the
        // result rows.
        ASSERT_EQ(vexa_close_cursor(stmt_), 0);
        ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 1), 70000);
        auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
        r->described = 1;
        r->col.param_kind = 1;
        r->col.type.dtype = 2;
        r->col.type.prec = 10;
        r->out_val_cnt = values;
        // The statement keeps this pointer after the function returns, while the block argument is
        // a temporary in the tests. The bytes are therefore copied into memory from the library's
        // allocator.
        stmt_->out_params =
            static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, block.size() + 1, __FILE__, __LINE__));
        memcpy(stmt_->out_params, block.data(), block.size());
        stmt_->out_params_len = static_cast<uint32_t>(block.size());
        stmt_->out_stream = 1;
        // Together with out_stream this lets vexa_more_results step through the sets held in the
        // block.
        stmt_->no_more_results = 1;
        stmt_->n_out_sets = sets;
        stmt_->cur_out_set = 1;
        stmt_->reading_out = 1;
        stmt_->stream_param = 1;
    }
    std::string read(int32_t want)
    {
        // Zeroed, so a call that delivers nothing makes the function return an empty string.
        char buf[16] = {};
        int64_t ind = 0;
        EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, sizeof buf, &ind), want)
            << diag().code;
        return buf;
    }
};

TEST_F(OutSets, StreamedSetsThenNoData)
{
    // The block starts with a 4-byte count of 2, then each value has a 2-byte length in front: 3
    // and "abc", 2 and "de". The sets take one value each.
    out_params({2, 0, 0, 0, 3, 0, 'a', 'b', 'c', 2, 0, 'd', 'e'}, 2, 2);
    EXPECT_EQ(read(0), "abc");
    read(100);
    EXPECT_EQ(vexa_more_results(stmt_), 101);
    EXPECT_EQ(stmt_->cur_out_set, 2u);
    // Until data at execution announces the parameter again it is not readable.
    read(-1);
    EXPECT_EQ(diag().code, -70045);
    // Takes the place of the announcement; vexa_more_results had left the parameter unreadable.
    stmt_->stream_param = 1;
    EXPECT_EQ(read(0), "de");
    read(100);
    EXPECT_EQ(vexa_more_results(stmt_), 100);
    EXPECT_EQ(vexa_more_results(stmt_), 100);
}

TEST_F(OutSets, MalformedBlockIsRefused)
{
    // Two values announced, the second runs past the block.
    out_params({2, 0, 0, 0, 3, 0, 'a', 'b', 'c', 9, 0, 'd'}, 2, 2);
    // The damage shows only when the bad entry is read: set 1 is delivered and the step to set 2
    // succeeds, then reading its length of 9 with one byte left fails.
    EXPECT_EQ(read(0), "abc");
    EXPECT_EQ(vexa_more_results(stmt_), 101);
    stmt_->stream_param = 1;
    EXPECT_EQ(read(-1), "");
    EXPECT_EQ(diag().code, -70101);
}

// Locating value entries: the parameter-major layout of message versions 12 and
// 18 (DML statements skip the empty entries) and the row-major one.
struct Locate {
    const char* what;
    uint16_t ver;
    int32_t dml;
    // Parameters and sets both count from 1.
    uint16_t ord;
    uint32_t set;
    int32_t rc;
    // Compared only when rc is 0, and the text only when the length is positive.
    int64_t len;  // -1 NULL
    const char* text;
};

// Words are little-endian, so FD FF is 0xFFFD, no value, and FE FF is 0xFFFE, NULL. Each parameter
// opens with a 4-byte count. Parameter 2 has no fixed place: it is reached by walking over
// parameter 1, 4 bytes of count, 5 for "abc" and 2 for the empty entry, and so starts at offset
// 11.
const std::vector<uint8_t> kBlock = {
    2, 0, 0, 0, 3,    0,    'a', 'b', 'c', 0xFD, 0xFF,  // parameter 1: "abc", none
    3, 0, 0, 0, 0xFD, 0xFF, 2,   0,   'x', 'y',  0xFE, 0xFF,  // parameter 2: none, "xy", NULL
};
// In parameter 2 without the DML flag, set 2 is "xy". With it, the empty entry is not counted, so
// "xy" becomes set 1, NULL becomes set 2 and set 3 is past the end.
const Locate kLocates[] = {
    {"first set", 22, 0, 1, 1, 0, 3, "abc"},
    {"no value reads as NULL", 22, 0, 1, 2, 0, -1, ""},
    {"past the values", 22, 0, 1, 3, 100, 0, ""},
    {"second parameter", 22, 0, 2, 2, 0, 2, "xy"},
    {"DML skips the empty entry", 22, 1, 2, 1, 0, 2, "xy"},
    {"DML set 2 after the skip", 22, 1, 2, 2, 0, -1, ""},
    {"DML past the values", 22, 1, 2, 3, 100, 0, ""},
    {"DML empty last entry", 22, 1, 1, 2, 100, 0, ""},
};

TEST(OutBlock, LocatesEntries)
{
    for (const Locate& c : kLocates) {
        SCOPED_TRACE(c.what);
        const uint8_t* val = nullptr;
        int64_t len = 0;
        EXPECT_EQ(vexa_get_nth_param_val2(kBlock.data(), static_cast<uint32_t>(kBlock.size()),
                                          c.ver, c.dml, c.ord, c.set, &val, &len),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(len, c.len);
            if (len > 0) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(val), len), c.text);
            }
        }
    }
    // The row-major form: one entry after the other.
    const std::vector<uint8_t> rows = {2, 0, 'a', 'b', 0xFE, 0xFF, 0xFF, 0xFF,
                                       3, 0, 0,   0,   'x',  'y',  'z'};
    const int64_t want[] = {2, -1, 3};
    // The index counts from 0 here. There is no count in front: the end of the block ends the
    // list. The third entry has the length word 0xFFFF, which says that the real length, 3,
    // follows in four bytes.
    for (uint32_t k = 0; k < 4; k++) {
        const uint8_t* val = nullptr;
        int64_t len = 0;
        EXPECT_EQ(
            vexa_get_nth_param_val(rows.data(), static_cast<uint32_t>(rows.size()), k, &val, &len),
            k < 3 ? 0 : 100);
        if (k < 3) {
            EXPECT_EQ(len, want[k]);
        }
    }
}

TEST(OutBlock, MalformedBlocks)
{
    struct Bad {
        const char* what;
        std::vector<uint8_t> block;
        uint16_t ver;
    };
    // Each case asks for set 1. In the first one that entry is complete, yet the count of 5 cannot
    // fit the remaining bytes and the block is refused.
    const Bad kBad[] = {
        {"count past the block", {5, 0, 0, 0, 1, 0, 'a'}, 22},
        {"long length past the block", {1, 0, 0, 0, 0xFF, 0xFF, 9, 0, 0, 0, 'a'}, 22},
        {"cut count word", {1, 0}, 22},
        {"flag bit is a count below 18", {1, 0, 0, 0x80, 1, 0, 'a'}, 12},
        {"bytes past the block", {1, 0, 0, 0, 4, 0, 'a'}, 22},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.what);
        const uint8_t* val = nullptr;
        int64_t len = 0;
        EXPECT_EQ(vexa_get_nth_param_val2(b.block.data(), static_cast<uint32_t>(b.block.size()),
                                          b.ver, 0, 1, 1, &val, &len),
                  -70101);
    }
    const uint8_t* val = nullptr;
    int64_t len = 0;
    // The same bytes as the version 12 case above. From version 18 the top bit of the count word
    // is a flag, so the count is 1 and the value is found; below that the word reads as 0x80000001
    // values.
    const uint8_t flagged[] = {1, 0, 0, 0x80, 1, 0, 'a'};
    EXPECT_EQ(vexa_get_nth_param_val2(flagged, sizeof flagged, 18, 0, 1, 1, &val, &len), 0);
    EXPECT_EQ(len, 1);
}

}  // namespace
