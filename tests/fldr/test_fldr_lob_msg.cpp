/*
 * Writes LOB message headers through the field setters, compares the ten raw bytes, then reads the
 * fields back through the getters. A value wider than its field keeps its low bytes.
 */
#include <gtest/gtest.h>

#include <array>

#include "xqfldr.h"

namespace {

TEST(FldrLobMsg, HeaderBytesAreLittleEndianAtFixedOffsets)
{
    struct Case {
        uint32_t type, col, start, rows, over;
        std::array<uint8_t, 10> bytes;
        uint16_t col_back;
    };
    // The second row cuts type 0x1FF to 0xFF and column 0x10002 to 2, hence col_back. In the
    // third, an over of 256 ends as byte 0.
    const Case cases[] = {
        {2, 3, 7, 100, 1, {0x02, 0x03, 0x00, 0x07, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01}, 3},
        {0x1FF,
         0x10002,
         0x1234,
         0x01020304,
         0,
         {0xFF, 0x02, 0x00, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0x00},
         2},
        {0,
         65535,
         65535,
         0xFFFFFFFF,
         256,
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
         65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        std::array<uint8_t, 12> buf;
        // The header fills buf[1] to buf[10], so a write that strays past either end shows as a
        // changed 0xEE.
        buf.fill(0xEE);
        // One byte in: the fields are not aligned.
        uint8_t* msg = buf.data() + 1;
        fldr_lob_msg_set_type(msg, c.type);
        fldr_lob_msg_set_col_nth(msg, c.col);
        fldr_lob_msg_set_start_row(msg, c.start);
        fldr_lob_msg_set_nrows(msg, c.rows);
        fldr_lob_msg_set_lob_over(msg, c.over);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), msg));
        EXPECT_EQ(buf[0], 0xEE);
        EXPECT_EQ(buf[11], 0xEE);
        EXPECT_EQ(fldr_lob_msg_get_type(msg), static_cast<uint8_t>(c.type));
        EXPECT_EQ(fldr_lob_msg_get_col_nth(msg), c.col_back);
        EXPECT_EQ(fldr_lob_msg_get_row_nth(msg), static_cast<uint16_t>(c.start));
        EXPECT_EQ(fldr_lob_msg_get_nrows(msg), c.rows);
    }
}

}  // namespace
