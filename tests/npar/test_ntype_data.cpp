#include <gtest/gtest.h>

#include <string.h>

#include "npar/ntype_data.h"
#include "xq/xdec.h"

namespace {

/* How the operand is filled before the call. */
enum class Held { None, Null, Null2, Low, Dec, Ym, Dt };

struct DataCase {
    int32_t code;
    Held held;
    int16_t type;
    uint16_t len;
    uint16_t prec;
};

const DataCase kCases[] = {
    /* Decimals take the value's precision and scale; with no value (NULL of either
     * kind, or no operand) an unsized DEC. */
    {9, Held::Dec, 9, 5, 2},
    {24, Held::Dec, 24, 5, 2},
    {25, Held::Dec, 25, 5, 2},
    {9, Held::Null, 9, 0, 0},
    {24, Held::Null2, 9, 0, 0},
    {25, Held::None, 9, 0, 0},
    /* A no-value marker other than NULL still counts as a held value. */
    {9, Held::Low, 9, 5, 2},
    /* Intervals take the value's prec word, else the default qualifier words. */
    {20, Held::Ym, 20, 12, 0x235},
    {20, Held::Null, 20, 12, 0x126},
    {20, Held::None, 20, 12, 0x126},
    {21, Held::Dt, 21, 24, 0x847},
    {21, Held::Null2, 21, 24, 0x626},
    /* Date-time codes: TIME 0, the timestamps 6, with or without a value. */
    {14, Held::None, 14, 3, 0},
    {15, Held::None, 15, 5, 0},
    {16, Held::Null, 16, 8, 6},
    {26, Held::None, 26, 12, 6},
    {22, Held::None, 22, 7, 0},
    /* Default lengths for the rest of the table, nothing beyond it. */
    {0, Held::None, 0, 32767, 0},
    {2, Held::None, 2, 32767, 0},
    {5, Held::None, 5, 1, 0},
    {8, Held::None, 8, 8, 0},
    {11, Held::None, 11, 8, 0},
    {28, Held::None, 28, 0, 0},
    {29, Held::None, 29, 0, 0},
    {119, Held::None, 119, 0, 0},
};

TEST(NtypeData, DescriptorFromOperand)
{
    for (const DataCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " held " << (int)c.held);
        dop_data dop;
        memset(&dop, 0, sizeof dop);
        switch (c.held) {
        case Held::None:
        case Held::Null:
            dop.state = DOP_STATE_NULL;
            break;
        case Held::Null2:
            dop.state = DOP_STATE_NULL2;
            break;
        case Held::Low:
        case Held::Dec:
            ASSERT_EQ(xdec_from_char(&dop.dec.value, "123.45", 6), 0);
            ASSERT_EQ(dop.dec.value.ndigits, 5);
            ASSERT_EQ(dop.dec.value.rscale, 2);
            dop.state = c.held == Held::Low ? DOP_STATE_LOW : DOP_STATE_VALUE;
            break;
        case Held::Ym:
            dop.state = DOP_STATE_VALUE;
            dop.ym.value.year = 1;
            dop.ym.value.qua = 0x235;
            break;
        case Held::Dt:
            dop.state = DOP_STATE_VALUE;
            dop.ds.value.day = 1;
            dop.ds.value.qua = 0x847;
            break;
        }
        /* Every byte of out is written: stale contents never leak through. */
        ntype out;
        memset(&out, 0xA5, sizeof out);
        ntype_get_data_ntype(c.code, c.held == Held::None ? nullptr : &dop, &out);
        EXPECT_EQ(out.type, c.type);
        EXPECT_EQ(out.len, c.len);
        EXPECT_EQ(out.prec, c.prec);
        EXPECT_EQ(out.char_len, 0);
        EXPECT_EQ(out.complex, nullptr);
        EXPECT_EQ(out.cursor, nullptr);
        EXPECT_EQ(out.cls_word, 0u);
    }
}

}  // namespace
