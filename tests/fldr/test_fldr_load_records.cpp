/*
 * Checks the starting state of the records a control file is parsed into: the load, its
 * separators, its columns and its data files, plus the conversion of a character code to bytes.
 * Records are mostly filled with junk before the init call, so a field that the call fails to set
 * shows up as a wrong value. Loads and columns take their separator records from a heap, which has
 * to outlive them.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "fldr/fldr_int.h"
#include "fldr_test_env.h"

namespace {

// Owns one heap for the length of a test. env is declared before heap because members are
// initialised in declaration order and the heap's initialiser reads env.
struct HeapGuard {
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    ~HeapGuard() { mem_heap_free(env, heap); }
};

TEST(FldrLoadRecords, NewLoadHasTheDefaultSeparators)
{
    HeapGuard g;
    fldr_load load;
    memset(&load, 0x5A, sizeof(load));
    ASSERT_EQ(fldr_init_ctl(g.env, g.heap, &load), 0);
    ASSERT_NE(load.sep, nullptr);
    EXPECT_STREQ(load.sep->fld_term, "|");
    EXPECT_EQ(load.sep->fld_term_len, 1);
    // The default "|" is in place but not marked as given, so it can be told apart from a
    // terminator the user wrote.
    EXPECT_EQ(load.sep->fld_term_given, 0);
    EXPECT_STREQ(load.sep->escape, "\\");
    EXPECT_EQ(load.sep->escape_len, 1);
    EXPECT_EQ(load.sep->enclose_len, 0);
    EXPECT_STREQ(load.sep->enclose, "");
    EXPECT_STREQ(load.row_quote, "\"");
    EXPECT_EQ(load.row_quote_len, 1);
    EXPECT_EQ(load.row_quote_is_hex, 0);
    EXPECT_EQ(load.method, 'N');
    EXPECT_EQ(load.n_files, 0u);
    EXPECT_EQ(load.first_file, nullptr);
    EXPECT_EQ(load.n_cols, 0u);
    EXPECT_EQ(load.when, nullptr);
    EXPECT_EQ(load.tab_info, nullptr);
    EXPECT_EQ(load.cont, 0);
    EXPECT_STREQ(load.bad_file.path, "");
    EXPECT_EQ(load.bad_file.fd, -1);
    EXPECT_STREQ(load.tab_name, "");
}

TEST(FldrLoadRecords, SeparatorResetLeavesTheEscapeSlot)
{
    fldr_sep_info sep;
    memset(&sep, 0, sizeof(sep));
    strcpy(sep.fld_term, ",");
    sep.fld_term_len = 1;
    // The given mark is set to 1 here to show that the reset keeps it, while the terminator's
    // text, length and hex mark are cleared.
    sep.fld_term_given = 1;
    sep.fld_term_is_hex = 1;
    strcpy(sep.enclose, "'");
    sep.enclose_len = 1;
    strcpy(sep.escape, "\\");
    sep.escape_len = 1;
    EXPECT_EQ(fldr_init_seperator_info(&sep), &sep);
    EXPECT_EQ(sep.fld_term_len, 0);
    EXPECT_EQ(sep.fld_term_is_hex, 0);
    EXPECT_STREQ(sep.fld_term, "");
    EXPECT_EQ(sep.enclose_len, 0);
    EXPECT_EQ(sep.fld_term_given, 1);
    EXPECT_EQ(sep.escape_len, 1);
    EXPECT_STREQ(sep.escape, "\\");
}

TEST(FldrLoadRecords, NewColumnIsEmptyWithItsOwnSeparators)
{
    HeapGuard g;
    fldr_col a;
    fldr_col b;
    memset(&a, 0x5A, sizeof(a));
    ASSERT_EQ(fldr_init_col(g.env, g.heap, &a), 0);
    ASSERT_EQ(fldr_init_col(g.env, g.heap, &b), 0);
    // Each column needs a separator record of its own, or a terminator set on one column would
    // change the other.
    EXPECT_NE(a.sep, b.sep);
    // Unlike a load, a column starts with no terminator and no escape, both of length 0.
    EXPECT_EQ(a.sep->fld_term_len, 0);
    EXPECT_EQ(a.sep->escape_len, 0);
    EXPECT_EQ(a.sep->fld_term_given, 0);
    EXPECT_EQ(a.pos_kind, FLDR_POS_NONE);
    EXPECT_EQ(a.pos_start, -1);
    EXPECT_EQ(a.pos_end, -1);
    EXPECT_EQ(a.type, FLDR_COL_TYPE_NONE);
    EXPECT_EQ(a.fun_kind, FLDR_FUN_NONE);
    EXPECT_EQ(a.len, 0);
    EXPECT_EQ(a.constant, nullptr);
    EXPECT_EQ(a.exp_text, nullptr);
    EXPECT_EQ(a.fun.src_col, 0);
    EXPECT_EQ(a.fun.n_args, 0u);
    EXPECT_STREQ(a.name, "");
}

TEST(FldrLoadRecords, FilesStartClosedWithOneLineFeed)
{
    struct Case {
        const char* path;
        std::string want;
    };
    // 300 characters are more than the path field takes, so the expected result is cut to
    // FLDR_PATH_MAX characters. A null path gives an empty one.
    const std::string long_path(300, 'p');
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"/tmp/a.txt", "/tmp/a.txt"},
        {long_path.c_str(), std::string(FLDR_PATH_MAX, 'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.size());
        fldr_data_file f;
        memset(&f, 0x5A, sizeof(f));
        fldr_init_data_file(&f, c.path);
        EXPECT_EQ(std::string(f.file.path), c.want);
        EXPECT_EQ(f.file.fd, -1);
        EXPECT_EQ(f.file.size, 0);
        EXPECT_EQ(f.file.offset, 0);
        EXPECT_STREQ(f.row_term, "\n");
        EXPECT_EQ(f.row_term_len, 1);
        EXPECT_EQ(f.row_term_given, 0);
        EXPECT_STREQ(f.row_term_hex, "");
        EXPECT_EQ(f.prefix_len, 0);
        EXPECT_EQ(f.prefix_given, 0);
        EXPECT_EQ(f.prev, nullptr);
        EXPECT_EQ(f.next, nullptr);
        char buf[FLDR_PATH_FIELD];
        // The z fill makes a missing terminator visible, since the string read back would run on
        // past the path.
        memset(buf, 'z', sizeof(buf));
        fldr_path_copy_file(buf, c.path);
        EXPECT_EQ(std::string(buf), c.want);
    }
}

TEST(FldrLoadRecords, ChrWritesBigEndianBytesWithoutLeadingZeros)
{
    struct Case {
        uint32_t code;
        std::string bytes;
    };
    // 20013 is 0x4E2D and gives the bytes 4E 2D; 65536 is 0x010000 and gives 01 00 00. Texts with
    // zero bytes are built with an explicit length, because a plain literal would end at the first
    // one.
    const Case cases[] = {
        {0, std::string()},
        {9, "\t"},
        {255, "\xFF"},
        {256, std::string("\x01\x00", 2)},
        {20013, "\x4E\x2D"},
        {65535, "\xFF\xFF"},
        {65536, std::string("\x01\x00\x00", 3)},
        {16777215, "\xFF\xFF\xFF"},
        {16777216, std::string("\x01\x00\x00\x00", 4)},
        {0xFFFFFFFFu, "\xFF\xFF\xFF\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Four bytes for the largest code plus one for the terminator.
        char out[5];
        memset(out, 'z', sizeof(out));
        EXPECT_EQ(fldr_chr(c.code, out), 0);
        // Code 0 still writes one zero byte, so its length is 1 although the table holds an empty
        // string; the terminator is then looked for at out[1].
        size_t n = c.code == 0 ? 1 : c.bytes.size();
        EXPECT_EQ(std::string(out, n), c.code == 0 ? std::string(1, '\0') : c.bytes);
        EXPECT_EQ(out[n], '\0');
    }
}

}  // namespace
