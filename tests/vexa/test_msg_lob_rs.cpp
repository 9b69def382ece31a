// The cursor's LOB result set: references read from fetched LOB headers and the
// bookkeeping of the prefetched range.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_rs_int.h"
#include "xq/cpu.h"

namespace {

// Builds a LOB header with fixed small values at fixed offsets, so that a field read from the
// wrong place shows up as the wrong number. Only the flag, the two lengths, the position of the
// long one and the final size vary.
std::vector<uint8_t>
header(uint8_t flag, uint32_t len, uint64_t long_len, uint32_t long_at, size_t size)
{
    // The full 47 bytes exist until the final resize, so each write stays in bounds even when the
    // case wants a shorter header. The long length at 39 ends exactly at 47.
    std::vector<uint8_t> h(47, 0);
    h[0] = flag;
    cpu_write_lint64(h.data() + 1, 99);
    cpu_write_4bytes(h.data() + 9, len);
    cpu_write_2bytes(h.data() + 13, 3);
    cpu_write_2bytes(h.data() + 15, 4);
    cpu_write_4bytes(h.data() + 17, 5);
    cpu_write_4bytes(h.data() + 21, 6);
    cpu_write_2bytes(h.data() + 25, 7);
    cpu_write_lint64(h.data() + long_at, long_len);
    h.resize(size);
    return h;
}

TEST(LobRs, ReferenceFromHeader)
{
    struct Case {
        const char* what;
        uint16_t msg_ver;
        std::vector<uint8_t> head;
        int32_t rc;
        int64_t total;
        uint32_t table_id;
    };
    // The page number fills bytes 17 to 20 and the table id 21 to 24. A 21-byte header therefore
    // still gives a page but no table id, reported as 0xFFFFFFFF, while 20 bytes cut the page and
    // fail. For flag 4 the 8-byte length must fit: 39 + 8 = 47, or 35 + 8 = 43 with message
    // version 8.
    const Case cases[] = {
        {"out of row takes the short length", 9, header(2, 1000, 5, 39, 47), VEXA_W_SUCCESS, 1000,
         6},
        {"unknown short length", 9, header(2, 0xFFFFFFFFu, 5, 39, 47), VEXA_W_SUCCESS, -1, 6},
        {"long at 39", 9, header(4, 1, 1ll << 33, 39, 47), VEXA_W_SUCCESS, 1ll << 33, 6},
        {"long at 35 for old servers", 8, header(4, 1, 77, 35, 43), VEXA_W_SUCCESS, 77, 6},
        {"long header cut", 9, header(4, 1, 77, 39, 46), VEXA_E_COMM_MSG, 0, 0},
        {"without ids", 9, header(2, 10, 0, 39, 21), VEXA_W_SUCCESS, 10, 0xFFFFFFFFu},
        {"cut before the page", 9, header(2, 10, 0, 39, 20), VEXA_E_COMM_MSG, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vhcon_t con{};
        con.msg_ver = k.msg_ver;
        vexa_simple_outrow_lob_info ref{};
        ASSERT_EQ(vexa_get_simple_outrow_lob_info(&con, k.head.data(),
                                                  static_cast<uint32_t>(k.head.size()), &ref),
                  k.rc);
        // After a refusal the reference is not looked at.
        if (k.rc != VEXA_W_SUCCESS) {
            continue;
        }
        EXPECT_EQ(ref.total_len, k.total);
        EXPECT_EQ(ref.blob_id, 99u);
        EXPECT_EQ(ref.group_id, 3);
        EXPECT_EQ(ref.file_id, 4);
        EXPECT_EQ(ref.page_no, 5u);
        EXPECT_EQ(ref.table_id, k.table_id);
    }
}

TEST(LobRs, RangeAndElements)
{
    vexa_lob_rs set;
    vexa_init_lob_rs(&set);
    uint16_t cols[3] = {2, 5, 9};
    set.columns = cols;
    set.column_count = 3;
    // A freshly initialised set holds no range, so even row 0 is outside it.
    EXPECT_EQ(vexa_lob_in_cache(&set, 0, 2), 0);
    EXPECT_EQ(vexa_colidx_in_lob_rs(&set, 5), 1);
    EXPECT_EQ(vexa_colidx_in_lob_rs(&set, 4), 0xFFFF);

    // From row 3 column 5 up to row 6 before column 9.
    set.first_row = 3;
    // The indexes are positions in cols, not column numbers: 1 means column 5 and 2 means column
    // 9.
    set.first_index = 1;
    set.last_row = 6;
    set.last_index = 2;
    struct Case {
        int64_t row;
        uint16_t col;
        int32_t in;
    };
    // The start is inclusive and the end exclusive: row 3 column 5 is in, row 6 column 9 is out.
    // Rows between match on every column.
    const Case cases[] = {
        {2, 9, 0}, {3, 2, 0}, {3, 5, 1}, {3, 9, 1}, {4, 2, 1},
        {6, 2, 1}, {6, 5, 1}, {6, 9, 0}, {7, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.row << "," << k.col);
        EXPECT_EQ(vexa_lob_in_cache(&set, k.row, k.col), k.in);
    }

    ASSERT_EQ(vexa_create_lob_rs_elmts(&set, 3), VEXA_W_SUCCESS);
    // Unused elements carry row -1 and column 0xFFFF.
    EXPECT_EQ(set.elements[2].row, -1);
    EXPECT_EQ(set.elements[2].col, 0xFFFF);
    vexa_clear_lob_rs_data(&set);
    EXPECT_EQ(set.element_count, 0u);
    EXPECT_EQ(set.elements, nullptr);
    // Clearing drops the range too: row 4 column 2 was inside it above.
    EXPECT_EQ(vexa_lob_in_cache(&set, 4, 2), 0);
}

}  // namespace
