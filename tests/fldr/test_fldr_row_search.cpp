#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;
using fldr_test::RowLoad;

// The row ends of a whole text, one search after the other, as offsets of the
// terminators.
std::vector<int64_t>
row_ends(const fldr_inst* inst, const std::string& text, const std::string& term)
{
    std::vector<int64_t> out;
    int64_t pos = 0;
    const int64_t n = static_cast<int64_t>(text.size());
    while (pos < n) {
        const char* e = fldr_find_row_new(inst, text.data() + pos, n - pos,
                                          static_cast<uint16_t>(term.size()), term.data());
        if (e == nullptr) {
            break;
        }
        out.push_back(e - text.data());
        pos = (e - text.data()) + static_cast<int64_t>(term.size());
    }
    return out;
}

// The rows of a text read in pieces of at most piece bytes, each piece starting
// at the first row not yet found, the way row buffers are filled.
std::vector<std::string>
rows_by_pieces(const fldr_inst* inst, const std::string& text, const std::string& term,
               int64_t piece)
{
    std::vector<std::string> rows;
    int64_t pos = 0;
    const int64_t n = static_cast<int64_t>(text.size());
    const auto tl = static_cast<int64_t>(term.size());
    while (pos < n) {
        const int64_t len = n - pos < piece ? n - pos : piece;
        const bool last = pos + len == n;
        std::string buf = text.substr(static_cast<size_t>(pos), static_cast<size_t>(len));
        int64_t p = 0;
        int found = 0;
        while (p < len) {
            const char* e = fldr_find_row_new(inst, buf.data() + p, len - p,
                                              static_cast<uint16_t>(tl), term.data());
            if (e == nullptr) {
                if (last) {
                    rows.push_back(buf.substr(static_cast<size_t>(p)));
                    p = len;
                }
                break;
            }
            const int64_t end = (e - buf.data()) + tl;
            rows.push_back(buf.substr(static_cast<size_t>(p), static_cast<size_t>(end - p)));
            p = end;
            found++;
        }
        if (found == 0 && !last) {
            ADD_FAILURE() << "a piece of " << piece << " bytes holds no row";
            break;
        }
        pos += p;
    }
    return rows;
}

struct SearchCase {
    const char* name;
    int32_t mode;
    int32_t priority;
    std::string text;
    std::string term;
    std::vector<int64_t> ends;
};

const SearchCase kSearchCases[] = {
    {"plain newline", 0, 0, "ab\ncd\nef", "\n", {2, 5}},
    {"plain CR LF with zero bytes", 0, 0, std::string("a\0b\r\nc\r\n", 8), "\r\n", {3, 6}},
    {"plain ignores enclosures", 0, 0, "\"a\nb\"\n", "\n", {2, 5}},
    {"db2 newline inside enclosure", 1, 1, "\"a\nb\"\nc\n", "\n", {5, 7}},
    {"db2 without priority is plain", 1, 0, "\"a\nb\"\n", "\n", {2, 5}},
    {"db2 unclosed enclosure", 1, 1, "x\n\"a\nb\n", "\n", {1}},
    {"db2 resumes after the closing byte", 1, 1, "\"\"\n", "\n", {2}},
    {"mysql escaped terminator", 2, 0, "a\\|b|", "|", {4}},
    {"mysql doubled escape", 2, 0, "a\\\\|b|", "|", {3, 5}},
    {"mysql buffer ends after escaped terminator", 2, 0, "a\\|", "|", {}},
    {"mysql terminator at the start", 2, 0, "|a|", "|", {0, 2}},
    {"mysql escape case ignored", 2, 0, "aE|b|", "|", {4}},
};

TEST(FldrRowSearch, ThreeModes)
{
    for (const auto& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        const bool upper = std::string(c.name) == "mysql escape case ignored";
        RowLoad rl("|", "", upper ? "e" : "\\");
        inst->opts.compatible_mode = c.mode;
        inst->opts.priority_enclose = c.priority;
        inst->cur_load = &rl.load;
        EXPECT_EQ(row_ends(inst.get(), c.text, c.term), c.ends);
        inst->cur_load = nullptr;
    }
}

TEST(FldrRowSearch, RowsAreTheSameForAnyCutIntoPieces)
{
    struct Mode {
        int32_t mode;
        int32_t priority;
        std::string term;
    };
    std::string base;
    for (int i = 0; i < 40; i++) {
        base += "r" + std::to_string(i) + (i % 3 == 0 ? "\"x\ny\"" : "") +
                (i % 4 == 0 ? "\\" : "") + (i % 5 == 0 ? "\r" : "") + "|f";
        base += (i % 2 == 0) ? "\r\n" : "\n";
    }
    base += "tail";
    for (const Mode& m : {Mode{0, 0, "\n"}, Mode{0, 0, "\r\n"}, Mode{1, 1, "\n"}, Mode{2, 0, "\n"},
                          Mode{2, 0, "\r\n"}}) {
        SCOPED_TRACE(std::to_string(m.mode) + " " + std::to_string(m.term.size()));
        Inst inst;
        RowLoad rl("|", "", "\\");
        inst->opts.compatible_mode = m.mode;
        inst->opts.priority_enclose = m.priority;
        inst->cur_load = &rl.load;
        const auto whole = rows_by_pieces(inst.get(), base, m.term, 1 << 20);
        ASSERT_GT(whole.size(), 20u);
        for (int64_t piece = 24; piece <= 97; piece++) {
            SCOPED_TRACE(piece);
            ASSERT_EQ(rows_by_pieces(inst.get(), base, m.term, piece), whole);
        }
        inst->cur_load = nullptr;
    }
}

// A file of a character code whose row ends are searched with a backslash
// escape, in the mode the case's instance is set to.
struct CodeCase {
    const char* name;
    int32_t code;
    std::string text;
    std::string term;
    std::vector<int64_t> ends;
};

std::vector<int64_t>
code_row_ends(Inst& inst, const CodeCase& c)
{
    RowLoad rl(",", "", "\\");
    inst->opts.character_code = c.code;
    inst->cur_load = &rl.load;
    std::vector<int64_t> ends = row_ends(inst.get(), c.text, c.term);
    inst->cur_load = nullptr;
    return ends;
}

// In COMPATIBLE_MODE 2 a file of several bytes per character is searched by
// characters: a trail byte 0x5C (GBK's 乗 is 81 5C) or a trail byte equal to the
// terminator is part of its character, while a real escape still escapes the row
// end and a broken character does not hide the newline after it.
TEST(FldrRowSearch, EscapeAwareSearchReadsCharacters)
{
    const CodeCase kCases[] = {
        {"GBK trail byte 0x5C ends a row", 2, "1,x,\x81\x5C\n2,y,z\n", "\n", {6, 12}},
        {"GBK escape of the newline", 2, "a\\\nb\n", "\n", {4}},
        {"GBK escape after a trail byte 0x5C", 2, "\x81\x5C\\\nb\n", "\n", {5}},
        {"GBK doubled escape after a trail byte 0x5C", 2, "\x81\x5C\\\\\nb\n", "\n", {4, 6}},
        {"GBK lone lead byte before the newline", 2, "a\x81\nb\n", "\n", {2, 4}},
        {"GBK trail byte equal to the terminator", 2, "\x83\x7C|a|", "|", {2, 4}},
        {"GB18030 four bytes, then a trail byte 0x5C",
         10,
         "\x81\x30\x81\x30\n\x81\x5C\n",
         "\n",
         {4, 7}},
        {"GB18030 escape after four bytes", 10, "\x81\x30\x81\x30\\\nb\n", "\n", {7}},
        {"UTF-8 escape after a character", 1, "\xE4\xB8\xAD\\\nx\n", "\n", {6}},
        {"EUC-KR escape of the newline", 6, "\xB0\xA1\\\nx\n", "\n", {5}},
        {"EUC-KR extended trail byte 0x5C", 6, "\xB0\x5C\nx\n", "\n", {2, 4}},
        {"a single-byte file compares bytes", 9, "\x81\\\nb\n", "\n", {4}},
        // An escaped terminator is data; its last byte, an escape, escapes the
        // terminator after it, by characters as by bytes.
        {"GBK escape inside an escaped terminator", 2, "\\|\\|\\a|\\", "|\\", {6}},
        {"single-byte escape inside an escaped terminator", 9, "\\|\\|\\a|\\", "|\\", {6}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        inst->opts.compatible_mode = 2;
        EXPECT_EQ(code_row_ends(inst, c), c.ends);
    }
}

// Every COMPATIBLE_MODE reads a file of a multi-byte code by characters when it
// looks for row ends: a trail byte equal to the terminator (GBK's 億 is 83 7C) or
// to the enclosure's row-search byte is part of its character, while a file of
// single bytes is searched by bytes.
TEST(FldrRowSearch, EveryModeReadsCharacters)
{
    struct Mode {
        const char* name;
        int32_t mode;
        int32_t priority;
    };
    const Mode kModes[] = {
        {"mode 0", 0, 0}, {"mode 1", 1, 0}, {"mode 1 PRIORITY_ENCLOSE", 1, 1}, {"mode 2", 2, 0}};
    const CodeCase kCases[] = {
        {"GBK trail byte equal to the terminator",
         2,
         "1,\x83\x7C"
         "3,c|",
         "|",
         {7}},
        {"GBK newline after a lone lead byte", 2, "a\x81\nb\n", "\n", {2, 4}},
        {"GBK two-byte terminator of a trail byte", 2, "\x83\x7C\x7C|a\x7C|", "\x7C|", {2, 5}},
        {"GB18030 trail digit equal to the terminator",
         10,
         "\x81\x35\x81\x35"
         "5a5",
         "5",
         {4, 6}},
        {"UTF-8 trail byte equal to the terminator", 1, "\xE4\xB8\xA1\xA1x\xA1", "\xA1", {3, 5}},
        {"EUC-KR trail byte equal to the terminator", 6, "\xB0\x7C|x|", "|", {2, 4}},
        {"a single-byte file compares bytes",
         9,
         "1,\x83\x7C"
         "3,c|",
         "|",
         {3, 7}},
    };
    for (const auto& m : kModes) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(m.name) + ", " + c.name);
            Inst inst;
            inst->opts.compatible_mode = m.mode;
            inst->opts.priority_enclose = m.priority;
            EXPECT_EQ(code_row_ends(inst, c), c.ends);
        }
    }
    // An enclosure keeps a terminator inside it as data, and the enclosure itself
    // counts only where a character starts.
    Inst inst;
    RowLoad rl(",", "", "\\");
    rl.load.row_quote[0] = '\x7C';
    inst->opts.compatible_mode = 1;
    inst->opts.priority_enclose = 1;
    inst->opts.character_code = 2;
    inst->cur_load = &rl.load;
    EXPECT_EQ(row_ends(inst.get(), "\x83\x7C\n|a\nb|\nc\n", "\n"),
              (std::vector<int64_t>{2, 8, 10}));
    inst->opts.character_code = 9;
    EXPECT_EQ(row_ends(inst.get(), "\x83\x7C\n|a\nb|\nc\n", "\n"), (std::vector<int64_t>{5}));
    inst->cur_load = nullptr;
}

// Read in windows of any size, a split inside a character included, a GBK or
// GB18030 file in any COMPATIBLE_MODE gives the rows of the whole text.
TEST(FldrRowSearch, MultiByteRowsAreTheSameForAnyCutIntoPieces)
{
    std::string base;
    for (int i = 0; i < 40; i++) {
        base += std::to_string(i) + ",\x81\x5C" + (i % 3 == 0 ? "\\\n\xD6\xD0" : "") +
                (i % 4 == 0 ? "\x81\x30\x81\x30" : "") + (i % 5 == 0 ? "\\\\" : "") + ",\x81\x5C";
        base += (i % 2 == 0) ? "\r\n" : "\n";
    }
    base += "tail\x81\x5C";
    for (int32_t code : {2, 10}) {
        for (const std::string term : {"\n", "\r\n"}) {
            for (int32_t mode : {0, 1, 2}) {
                SCOPED_TRACE(std::to_string(code) + " " + std::to_string(term.size()) + " mode " +
                             std::to_string(mode));
                Inst inst;
                RowLoad rl(",", "", "\\");
                inst->opts.compatible_mode = mode;
                inst->opts.priority_enclose = 1;
                inst->opts.character_code = code;
                inst->cur_load = &rl.load;
                const auto whole = rows_by_pieces(inst.get(), base, term, 1 << 20);
                ASSERT_GT(whole.size(), 15u);
                size_t longest = 0;
                for (const std::string& r : whole) {
                    longest = std::max(longest, r.size());
                }
                for (int64_t piece = static_cast<int64_t>(longest); piece <= 97; piece++) {
                    SCOPED_TRACE(piece);
                    ASSERT_EQ(rows_by_pieces(inst.get(), base, term, piece), whole);
                }
                inst->cur_load = nullptr;
            }
        }
    }
}

TEST(FldrRowSearch, ReadRowsCountsAndConsumes)
{
    struct Case {
        std::string text;
        int32_t last;
        int64_t max_rows;
        int64_t rows;
        int64_t bytes;
    };
    const Case cases[] = {
        {"a\nb\nc", 1, 10, 3, 5}, {"a\nb\nc", 0, 10, 2, 5}, {"a\nb\nc", 1, 2, 2, 4},
        {"", 1, 10, 0, 0},        {"abc", 0, 10, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::to_string(c.last));
        int64_t rows = -1;
        int64_t bytes = -1;
        uint32_t starts[16];
        EXPECT_EQ(fldr_read_rows(nullptr, c.text.data(), static_cast<int64_t>(c.text.size()),
                                 c.last, 1, "\n", c.max_rows, starts, &rows, &bytes),
                  0);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(bytes, c.bytes);
    }
}

}  // namespace
