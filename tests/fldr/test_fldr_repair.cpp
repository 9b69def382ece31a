/*
 * Runs byte strings through the character repair and compares the buffer afterwards. The repair
 * works in place and keeps the length: bytes that form no whole character become '*', the others
 * stay as they are.
 */
#include <gtest/gtest.h>

#include <string>

#include "fldr/fldr_rows.h"

namespace {

struct RepairCase {
    const char* name;
    int32_t code;
    // Both strings are built from literals up to the first zero byte, so a case can't contain one.
    std::string in;
    std::string out;
};

// A failed sequence loses its lead byte only, and checking goes on at the next byte. With code 10,
// 81 30 81 41 has no valid fourth byte, so 81 becomes '*', 30 stays as the digit 0, and 81 41 is
// kept as a two-byte pair.
const RepairCase kRepairCases[] = {
    {"gbk pair kept", 2, "a\xC4\xE3z\n", "a\xC4\xE3z\n"},
    {"gbk lead before newline", 2, "ab\x81\n", "ab*\n"},
    {"gbk trail 7F refused", 2, "\x81\x7F", "*\x7F"},
    {"gbk 80 is one byte, FF refused", 2, "\x80\xFF", "\x80*"},
    {"gbk trail 40 and FE", 2, "\x81\x40\xFE\xFE", "\x81\x40\xFE\xFE"},
    {"gb18030 four bytes kept", 10, "\x81\x30\x81\x30", "\x81\x30\x81\x30"},
    {"gb18030 bad fourth byte", 10, "\x81\x30\x81\x41", "*0\x81\x41"},
    {"gb18030 four bytes cut", 10, "\x81\x30\x81", "*0*"},
    {"utf8 stray trail then char", 1, "\x80\xE4\xB8\xAD", "*\xE4\xB8\xAD"},
    {"utf8 cut before newline", 1, "\xE4\xB8\n", "**\n"},
    {"utf8 four bytes kept", 1, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"utf8 overlong two bytes", 1, "\xC0\xAF", "**"},
    {"utf8 overlong three bytes", 1, "\xE0\x80\xAF", "***"},
    {"utf8 surrogate", 1, "\xED\xA0\x80", "***"},
    {"utf8 past U+10FFFF", 1, "\xF4\x90\x80\x80", "****"},
    {"utf8 five-byte form", 1, "\xF8\x88\x80\x80\x80", "*****"},
    {"utf8 FE FF", 1, "\xFE\xFF", "**"},
    {"single byte untouched", 9, "\x81\xFF", "\x81\xFF"},
};

TEST(FldrRepair, ByteTables)
{
    for (const auto& c : kRepairCases) {
        SCOPED_TRACE(c.name);
        std::string row = c.in;
        // The result is 0 even when bytes were replaced, so only the buffer shows a repair.
        EXPECT_EQ(
            fldr_row_repair_integrated_char(c.code, row.data(), static_cast<uint32_t>(row.size())),
            0);
        EXPECT_EQ(row, c.out);
    }
}

}  // namespace
