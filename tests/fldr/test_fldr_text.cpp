/*
 * Runs the loader's text helpers over small tables of inputs and expected results. Most tests loop
 * over their rows, call one helper per row and compare both its answer and what it left in its out
 * arguments, so a failing call is checked as closely as a good one. SCOPED_TRACE names the row in
 * a failure message. The tests share no state and can run in any order; the replacement test needs
 * a loader instance, and the date format test creates and frees a heap per format.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq/dfm.h"
#include "xq/mem.h"

namespace {

using fldr_test::Inst;

// A nullptr field with length -1 is a field already marked as NULL by its source, which differs
// from an empty field of length 0.
struct NullCase {
    int32_t null_mode;
    const char* field;
    int32_t len;
    const char* null_str;
    int32_t mode;
    int32_t want;
};

// With null_mode 1 and an empty null string, the word NULL counts in mixed letter case but at its
// exact length: "null " with 5 bytes is data. A given null string takes the word's place and is
// compared by case, so "\n" does not match "\N". An empty field is NULL in mode 0 with an empty
// null string, but not in modes 1 and 2; a marked field is the reverse, NULL in modes 1 and 2 and
// not in mode 0.
const NullCase kNulls[] = {
    {0, "", 0, "", 0, 1},        {0, "NULL", 4, "", 0, 0},      {1, "NULL", 4, "", 0, 1},
    {1, "Null", 4, "", 0, 1},    {1, "nUlL", 4, "", 1, 1},      {1, "null ", 5, "", 0, 0},
    {1, "nul", 3, "", 0, 0},     {0, "", 0, "", 2, 0},          {0, "", 0, "\\N", 2, 0},
    {0, nullptr, -1, "", 2, 1},  {0, nullptr, -1, "\\N", 1, 1}, {0, "", 0, "", 1, 0},
    {0, "\\N", 2, "\\N", 0, 1},  {0, "\\n", 2, "\\N", 0, 0},    {0, "", 0, "\\N", 0, 0},
    {1, "null", 4, "\\N", 0, 0}, {0, nullptr, -1, "", 0, 0},
};

TEST(FldrText, NullRuleInItsOrder)
{
    for (const auto& c : kNulls) {
        // Building a std::string from a null pointer is undefined, so marked rows get a substitute
        // name.
        SCOPED_TRACE(std::string(c.field ? c.field : "(marked)") + " mode " +
                     std::to_string(c.mode) + " str " + c.null_str);
        EXPECT_EQ(fldr_is_nullvalue(c.null_mode, c.field, c.len, c.null_str,
                                    static_cast<uint32_t>(strlen(c.null_str)), c.mode),
                  c.want);
    }
}

struct TrimCase {
    const char* text;
    const char* both;
    const char* left;
    const char* right;
};

const TrimCase kTrims[] = {
    {"  ab  ", "ab", "ab  ", "  ab"},
    {"    ", "", "", ""},
    {"\tab\t", "\tab\t", "\tab\t", "\tab\t"},
    {"a b", "a b", "a b", "a b"},
    {"", "", "", ""},
};

TEST(FldrText, TrimsCutOnlySpaces)
{
    using TrimFn = void (*)(char**, uint32_t*);
    for (const auto& c : kTrims) {
        SCOPED_TRACE(c.text);
        const std::pair<TrimFn, const char*> fns[] = {
            {fldr_trim_str, c.both}, {fldr_ltrim_str, c.left}, {fldr_rtrim_str, c.right}};
        for (const auto& [fn, want] : fns) {
            // The field lies inside a larger buffer with blanks around it, so a
            // trim that reads outside it would be seen.
            std::string buf = std::string("  ") + c.text + "  ";
            // The trim answers through both arguments, so the result is read from start for len
            // bytes and no terminator is relied on.
            char* start = buf.data() + 2;
            uint32_t len = static_cast<uint32_t>(strlen(c.text));
            fn(&start, &len);
            EXPECT_EQ(std::string(start, len), want);
        }
    }
}

// The length can be shorter than the text: "xxabc" with length 4 ends before the c.
struct FindCase {
    const char* buf;
    int32_t len;
    const char* pat;
    int32_t at;  // -1 none
};

// In "aaab" the match at 1 overlaps the failed try at 0, so a search that went on after the bytes
// already compared would miss it.
const FindCase kFinds[] = {
    {"abcabd", 6, "abd", 3}, {"aaab", 4, "aab", 1}, {"abcab", 5, "abc", 0},
    {"xxab", 4, "abc", -1},  // would run past the end
    {"xxabc", 4, "abc", -1},  // the match lies beyond len
    {"xx", 2, "x", 0},       {"", 0, "x", -1},      {"ab", 2, "abc", -1},
};

TEST(FldrText, StrstrReportsOnlyWholeOccurrences)
{
    for (const auto& c : kFinds) {
        SCOPED_TRACE(std::string(c.buf) + "/" + c.pat);
        // The buffer is copied to the heap so that reading past len is caught.
        std::vector<char> heap(c.buf, c.buf + c.len);
        // An empty vector may hand out a null pointer, so the zero-length case searches the
        // literal instead.
        const char* base = heap.empty() ? c.buf : heap.data();
        const char* got = fldr_strstr(base, c.len, c.pat, static_cast<uint32_t>(strlen(c.pat)));
        if (c.at < 0) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_EQ(got, base + c.at);
        }
    }
}

TEST(FldrText, FindRowUsesTheDataFileTerminator)
{
    fldr_data_file file{};
    struct Case {
        const char* term;
        const char* buf;
        int32_t at;
    };
    // The answer is the terminator's first byte, not the start of the next row. A lone first byte
    // ends nothing: in "ab\rc\r\nd" the \r at 2 is passed over and 4 is reported.
    const Case cases[] = {
        {"\n", "ab\ncd\n", 2}, {"\r\n", "ab\rc\r\nd", 4}, {"\r\n", "ab\r", -1},
        {"||", "a|b||", 3},    {"\n", "abc", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buf);
        file.row_term_len = static_cast<uint16_t>(strlen(c.term));
        memcpy(file.row_term, c.term, file.row_term_len + 1);
        int32_t len = static_cast<int32_t>(strlen(c.buf));
        const char* got = fldr_find_row(c.buf, len, &file);
        if (c.at < 0) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_EQ(got, c.buf + c.at);
        }
    }
}

TEST(FldrText, IntegerTextCutsTrailingBlanks)
{
    struct Case {
        const char* text;
        int32_t want;
        const char* after;
    };
    // Trailing blanks are cut from the caller's buffer even when the answer is 0, as "   "
    // becoming empty shows. A sign, a leading blank or an inner blank makes the text no integer.
    const Case cases[] = {
        {"123  ", 1, "123"}, {"-1", 0, "-1"}, {" 12", 0, " 12"}, {"", 0, ""},
        {"1 2", 0, "1 2"},   {"   ", 0, ""},  {"0", 1, "0"},     {"12a", 0, "12a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buf = c.text;
        EXPECT_EQ(fldr_str_is_integer(buf.data()), c.want);
        EXPECT_STREQ(buf.c_str(), c.after);
    }
}

TEST(FldrText, ReplaceCharMapsThroughSedfAndSedt)
{
    Inst inst;
    ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SEDF, const_cast<char*>("abca"), 4), 0);
    ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SEDT, const_cast<char*>("XY"), 2), 0);
    // The two lists pair by position. The c at position 2 has no partner in the shorter "XY" and
    // stays itself, and the second a at position 3 does not undo the mapping of the first.
    const std::pair<uint8_t, uint8_t> cases[] = {
        {'a', 'X'}, {'b', 'Y'}, {'c', 'c'}, {'z', 'z'}, {0, 0}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(fldr_get_replace_char(inst.h, in), out) << in;
    }
}

struct HexCase {
    std::string in;
    int32_t rc;
    std::string out;
};

// An escape takes exactly two digits: "0x414" gives 'A' and then a plain '4'. One digit or a bad
// digit fails and keeps what was converted before it, while a bare "0x" at the end is ordinary
// text.
const HexCase kHex[] = {
    {"0x41,0x42", 0, "A,B"}, {"ab0X09", 0, "ab\t"}, {"plain", 0, "plain"},  {"0x4", -6147, ""},
    {"ab0x4", -6147, "ab"},  {"0xZZ", -6147, ""},   {"a0x4Gb", -6147, "a"}, {"0x", 0, "0x"},
    {"0x414", 0, "A4"},      {"", 0, ""},
};

TEST(FldrText, HexEscapesBecomeBytes)
{
    for (const auto& c : kHex) {
        SCOPED_TRACE(c.in);
        // Four bytes shrink to one and other bytes stay, so the input size plus a terminator is
        // enough room. The '#' filling makes a missing terminator visible.
        std::vector<char> out(c.in.size() + 1, '#');
        int32_t len = -1;
        EXPECT_EQ(fldr_convert_hex_if_necessary(c.in.data(), static_cast<int32_t>(c.in.size()),
                                                out.data(), &len),
                  c.rc);
        // Terminated on every road, failure included.
        EXPECT_EQ(std::string(out.data()), c.out);
        if (c.rc == 0) {
            EXPECT_EQ(len, static_cast<int32_t>(c.out.size()));
        }
    }
}

TEST(FldrText, PathsOfRemoteStoresAndBadPathsAreRefused)
{
    const std::string long_path(257, 'p');
    // The length limit is inclusive: 256 bytes pass and 257 do not.
    const std::pair<std::string, bool> cases[] = {
        {"/tmp/data.txt", true},
        {"+DATA/file", false},
        {"$/dfs/file", false},
        {"a;b", false},
        {"", false},
        {long_path, false},
        {std::string(256, 'p'), true},
    };
    for (const auto& [path, ok] : cases) {
        SCOPED_TRACE(path.substr(0, 20));
        EXPECT_EQ(fldr_is_valid_pathname(path.c_str(), 1) != 0, ok);
    }
    EXPECT_EQ(fldr_is_valid_pathname(nullptr, 1), 0);
}

TEST(FldrText, DateFormatWidths)
{
    struct Case {
        const char* fmt;
        int32_t rc;
        int32_t width;
    };
    // The width is that of the formatted value, not of the format: "YYYY-MM-DD HH24:MI:SS" has 21
    // characters but gives 19, as HH24 prints two digits. The -7 is the value planted before the
    // call, so a refused format must leave the width untouched.
    const Case cases[] = {
        {"YYYY-MM-DD HH24:MI:SS", 0, 19},
        {"YYYY-MM-DD HH24:MI:SS.FF6", 0, 26},
        {"YYYY-MM-DD", 0, 10},
        {"HH12:MI", 0, 5},
        {"YY/MM/DD HH:MI:SS.FF3", 0, 21},
        {"DD MONTH YYYY", FLDR_E_INVALID_DATE_FMT, -7},
        {"YYYY-MM-DD AM", FLDR_E_INVALID_DATE_FMT, -7},
    };
    xqenv* env = fldr_get_env();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        mem_heap* heap =
            mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
        ASSERT_NE(heap, nullptr);
        int32_t width = -7;
        EXPECT_EQ(fldr_calc_date_fmt_len(env, heap, c.fmt, &width), c.rc);
        EXPECT_EQ(width, c.width);
        mem_heap_free(env, heap);
    }
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    int32_t width = -7;
    EXPECT_LT(fldr_calc_date_fmt_len(env, heap, "QQQ-not-a-format", &width), 0);
    EXPECT_EQ(width, -7);
    mem_heap_free(env, heap);
}

}  // namespace
