// Server values into C BINARY buffers read in pieces: a reader moves through the
// source by what each call consumed, so in the hexadecimal compatibility mode the
// pieces together give the bytes the hex text stands for, each exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_d2c_util.h"

namespace {

using namespace std::string_literals;

vexa_zone_info
hex_ctx()
{
    vexa_zone_info zi = d2c_ctx();
    zi.compat_flag = 1;
    return zi;
}

struct Piece {
    int32_t rc;
    std::string bytes;
    int64_t full;  // what the indicator receives
};

struct HexPieces {
    const char* text;
    int64_t size;
    std::vector<Piece> pieces;
};

const HexPieces kHexPieces[] = {
    {"00010203040506", 4, {{70004, "\x00\x01\x02\x03"s, 7}, {70000, "\x04\x05\x06"s, 3}}},
    {"00010203040506",
     3,
     {{70004, "\x00\x01\x02"s, 7}, {70004, "\x03\x04\x05"s, 4}, {70000, "\x06"s, 1}}},
    {"00010203040506", 7, {{70000, "\x00\x01\x02\x03\x04\x05\x06"s, 7}}},
    // An odd count of digits: the first byte stands for the leading digit alone.
    {"A0102", 2, {{70004, "\x0A\x01"s, 3}, {70000, "\x02"s, 1}}},
    {"0A1", 1, {{70004, "\x00"s, 2}, {70000, "\xA1"s, 1}}},
    {"ABC", 1, {{70004, "\x0A"s, 2}, {70000, "\xBC"s, 1}}},
};

// Reads the value as get data does: each call from where the last one stopped.
std::vector<Piece>
read_pieces(int32_t dtype, const std::string& text, int64_t size)
{
    std::vector<Piece> out;
    size_t pos = 0;
    while (pos < text.size() && out.size() < 16) {
        D2cOut o = d2c_run(dtype, text.substr(pos), VSQL_C_BINARY, size, hex_ctx());
        out.push_back({o.rc, o.bytes, o.full});
        if (o.rc < 0 || o.consumed <= 0) {
            break;
        }
        pos += static_cast<size_t>(o.consumed);
    }
    return out;
}

TEST(D2cBinHex, PiecesGiveEachByteOnce)
{
    for (int32_t dtype : {VSQL_VARCHAR, VSQL_CHAR, VSQL_CLOB}) {
        for (const HexPieces& c : kHexPieces) {
            SCOPED_TRACE(std::string(c.text) + " by " + std::to_string(c.size) + ", type " +
                         std::to_string(dtype));
            const std::vector<Piece> got = read_pieces(dtype, c.text, c.size);
            ASSERT_EQ(got.size(), c.pieces.size());
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(got[i].rc, c.pieces[i].rc);
                EXPECT_EQ(got[i].bytes, c.pieces[i].bytes);
                EXPECT_EQ(got[i].full, c.pieces[i].full);
            }
        }
    }
}

TEST(D2cBinHex, ConsumedCountsTheDigitsBehindTheBytes)
{
    struct Case {
        const char* text;
        int64_t size;
        int32_t consumed;
        int64_t written;
    };
    const Case cases[] = {
        {"00010203040506", 4, 8, 4}, {"00010203040506", 14, 14, 7},
        {"A0102", 2, 3, 2},          {"A0102", 1, 1, 1},
        {"A0102", 0, 0, 0},          {"0A1", 8, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.size));
        D2cOut o = d2c_run(VSQL_VARCHAR, c.text, VSQL_C_BINARY, c.size, hex_ctx());
        EXPECT_EQ(o.consumed, c.consumed);
        EXPECT_EQ(o.written, c.written);
    }
    // Without the hex mode the bytes are the text's own.
    D2cOut plain = d2c_run(VSQL_VARCHAR, "00010203", VSQL_C_BINARY, 4, d2c_ctx());
    EXPECT_EQ(plain.bytes, "0001");
    EXPECT_EQ(plain.consumed, 4);
}

// Column-wise, get data from a result block continues after the digits consumed.
TEST(D2cBinHex, ColumnWiseConsumedCountsDigits)
{
    D2cColumn col;
    col.strings({"00010203040506", "A0102", "0A1"});
    D2cRun run(3, 2);
    ASSERT_EQ(run.go(VSQL_VARCHAR, col, 0, 3, VSQL_C_BINARY, hex_ctx()), 70000);
    EXPECT_EQ(run.row(0, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(run.consumed[0], 4);
    EXPECT_EQ(run.ind[0], 7);
    EXPECT_EQ(run.row(1, 2), std::string("\x0A\x01", 2));
    EXPECT_EQ(run.consumed[1], 3);
    EXPECT_EQ(run.ind[1], 3);
    EXPECT_EQ(run.row(2, 2), std::string("\x00\xA1", 2));
    EXPECT_EQ(run.consumed[2], 3);
    EXPECT_EQ(run.ind[2], 2);
    EXPECT_EQ(run.written[2], 2);

    // The rest of the first row, as the next get-data call sees it.
    D2cColumn rest;
    rest.strings({"040506"});
    D2cRun next(1, 4);
    ASSERT_EQ(next.go(VSQL_VARCHAR, rest, 0, 1, VSQL_C_BINARY, hex_ctx()), 70000);
    EXPECT_EQ(next.row(0, 3), std::string("\x04\x05\x06", 3));
    EXPECT_EQ(next.consumed[0], 6);
    EXPECT_EQ(next.ind[0], 3);
}

}  // namespace
