// LOB columns of block results: cells kept in the row converted into bound
// buffers and cells into locators.
#include <gtest/gtest.h>
#include <string.h>

#include "test_fill_util.h"
#include "vexa/vexa_handle.h"
#include "xq/cpu.h"

using namespace fill_test;

namespace {

// Sends three CLOB cells through a column block and fetches them, first into bound locators and
// then as text into a bound buffer. in_row and out_of_row build cells with a common 47-byte head:
// a kind byte, an 8-byte number at offset 1 and a 4-byte length at offset 9; in-row text follows
// the head. open_lobs puts both cells and a NULL into a block, has the peer serve it as the result
// and opens the statement with a rowset of three.
std::vector<uint8_t>
in_row(const std::string& v)
{
    std::vector<uint8_t> h(47, 0);
    h[0] = 1;
    cpu_write_lint64(h.data() + 1, 6);
    cpu_write_4bytes(h.data() + 9, static_cast<uint32_t>(v.size()));
    h.insert(h.end(), v.begin(), v.end());
    return h;
}

// Head only: no text follows, so the length field is the only word on the size of the value.
std::vector<uint8_t>
out_of_row(uint64_t id, uint32_t len)
{
    std::vector<uint8_t> h(47, 0);
    h[0] = 2;
    cpu_write_lint64(h.data() + 1, id);
    cpu_write_4bytes(h.data() + 9, len);
    return h;
}

class LobBlocks : public FillPeer {
protected:
    // Three rows of one CLOB column in one block: in row, on the server, NULL.
    void open_lobs(uint32_t stored)
    {
        const uint16_t types[] = {19};
        src_ = bdta3_create_with_col_data_ex(env_, m_, 1, types, 3, __FILE__, __LINE__);
        ASSERT_NE(src_, nullptr);
        const std::vector<uint8_t> cells[2] = {in_row("abc"), out_of_row(5, stored)};
        for (uint32_t i = 0; i < 2; i++) {
            ASSERT_EQ(bdta3_col_assign_str(env_, m_, &src_->cols[0], i,
                                           reinterpret_cast<const char*>(cells[i].data()),
                                           static_cast<int32_t>(cells[i].size()), 0),
                      0);
            src_->cols[0].data->states[i] = 1;
        }
        // Row 2 gets no cell at all; state 0 alone makes it NULL, where the two filled rows carry
        // state 1.
        src_->cols[0].data->states[2] = 0;
        src_->n_rows = 3;
        xqpeer::Result r;
        r.columns = {column("C", 19, 0x7fffffff, "CLOB")};
        r.first_rows = 3;
        r.rs_form = 2;
        r.rows = xqpeer::block_chunks(env_, m_, src_, 3);
        ASSERT_FALSE(r.rows.empty());
        open(kSql, r, 3, 32);
    }
};

}  // namespace

namespace {

TEST_F(LobBlocks, CellsIntoLocatorsAndBuffers)
{
    open_lobs(20000);
    ASSERT_EQ(stmt_->rs_form, 2);
    slength ind[3] = {};
    uint64_t rows = 0;
    // Locators: the in-row one answers from its copy.
    void* lobs[3] = {};
    for (void*& l : lobs) {
        ASSERT_EQ(vexa_alloc_lob_locator2(con_, &l), 0);
    }
    // The bound buffer is an array of handles, so each locator has to be allocated before the
    // fetch fills it.
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_LOB_HANDLE, lobs, sizeof(void*), ind), 0);
    ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << diag().code;
    // For a locator the indicator is the size of the handle, not the three characters of the text.
    EXPECT_EQ(ind[0], 8);
    EXPECT_EQ(ind[2], VSQL_NULL_DATA);
    char buf[8];
    slength n = 0;
    // Positions count from 1: reading "abc" from 2 gives "bc".
    ASSERT_EQ(vexa_lob_read(lobs[0], 2, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n), 0);
    EXPECT_STREQ(buf, "bc");
    EXPECT_EQ(static_cast<vhloblctr_t*>(lobs[1])->info.total_len, 20000);
    EXPECT_EQ(static_cast<vhloblctr_t*>(lobs[2])->info.state, 1);
    for (void* l : lobs) {
        EXPECT_EQ(vexa_free_lob_locator(l), 0);
    }

    // Text: the in-row cell converted, NULL as -1.
    reset();
    open_lobs(20000);
    char text[3][8];
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_NCHAR, text, 8, ind), 0);
    // A rowset of one keeps this fetch to the in-row cell; the value on the server is not
    // converted here.
    stmt_->imp_ard.array_size = 1;
    ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << diag().code;
    EXPECT_STREQ(text[0], "abc");
    EXPECT_EQ(ind[0], 3);
}

}  // namespace
