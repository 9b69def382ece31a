/*
 * Checks the steps that prepare a load: decoding separators, comparing them, choosing and
 * converting character codes, and reading the control file. The separator tests fill a record
 * through hex_sep, decode it with fldr_preprocess_sep_info_single and only then compare load and
 * column. The control-file tests write real files into a directory of their own and read them back
 * with and without an instance, since the conversion takes its codes from the instance's
 * arguments. The rest covers the printed failure reports and the creation of a block.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

using fldr_test::Inst;

// Makes a record whose given parts are hexadecimal text still to be decoded. A null argument
// leaves its part zeroed, flag included, which differs from an empty text: that one sets the flag
// and is refused later.
fldr_sep_info
hex_sep(const char* term, const char* encl, const char* esc)
{
    fldr_sep_info s;
    memset(&s, 0, sizeof(s));
    // The table holds pointers into s, so filling a slot in the loop fills the record itself.
    const std::pair<const char*, std::pair<char*, int32_t*>> groups[] = {
        {term, {s.fld_term_hex, &s.fld_term_is_hex}},
        {encl, {s.enclose_hex, &s.enclose_is_hex}},
        {esc, {s.escape_hex, &s.escape_is_hex}}};
    for (const auto& [text, slot] : groups) {
        if (text != nullptr) {
            strcpy(slot.first, text);
            *slot.second = 1;
        }
    }
    return s;
}

TEST(FldrSep, HexSeparatorsDecodeToTheirBytes)
{
    struct Case {
        const char* name;
        const char* term;
        const char* esc;
        int32_t rc;
        std::string term_bytes;
        std::string esc_bytes;
    };
    // Two digits make one byte, in either case of letter: 0D0a becomes 13 and 10. A zero byte is
    // refused wherever it stands. The last row keeps its decoded terminator although the call
    // fails, because the terminator is done before the escape.
    const Case cases[] = {
        {"one byte", "7C", nullptr, 0, "|", ""},
        {"two bytes", "0D0a", nullptr, 0, "\r\n", ""},
        {"escape alone", nullptr, "5C", 0, "", "\\"},
        {"zero byte", "00", nullptr, -65039, "", ""},
        {"zero byte inside", "7C007C", nullptr, -65039, "", ""},
        {"bad digit", "7G", nullptr, -65039, "", ""},
        {"no digits", "", nullptr, -65039, "", ""},
        {"bad escape after a good terminator", "7C", "ZZ", -65039, "|", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_sep_info s = hex_sep(c.term, nullptr, c.esc);
        EXPECT_EQ(fldr_preprocess_sep_info_single(&s), c.rc);
        // Built from the stored length, so a refused separator must have length 0 to match the
        // empty text.
        EXPECT_EQ(std::string(s.fld_term, s.fld_term_len), c.term_bytes);
        EXPECT_EQ(std::string(s.escape, s.escape_len), c.esc_bytes);
        if (c.rc == 0) {
            // The flag stays: a second pass gives the same bytes.
            EXPECT_EQ(fldr_preprocess_sep_info_single(&s), 0);
            EXPECT_EQ(std::string(s.fld_term, s.fld_term_len), c.term_bytes);
        }
    }
}

TEST(FldrSep, ColumnTerminatorMustDifferFromItsEnclosure)
{
    fldr_sep_info load = hex_sep("7C", nullptr, nullptr);
    ASSERT_EQ(fldr_preprocess_sep_info_single(&load), 0);
    struct Case {
        const char* name;
        const char* term;
        const char* encl;
        int32_t rc;
    };
    // A column without a terminator of its own is held against the load's, 7C here. The first row
    // therefore clashes, and 2C as the column's own terminator settles it. 7C7C begins with the
    // terminator but is not equal to it, so it passes.
    const Case cases[] = {
        {"enclosure equal to the load's terminator", nullptr, "7C", -65058},
        {"own terminator, same enclosure", "2C", "7C", 0},
        {"own terminator equal to own enclosure", "2C", "2C", -65058},
        {"longer enclosure", nullptr, "7C7C", 0},
        {"nothing of its own", nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_sep_info col = hex_sep(c.term, c.encl, nullptr);
        ASSERT_EQ(fldr_preprocess_sep_info_single(&col), 0);
        EXPECT_EQ(fldr_sep_info_check(&load, &col), c.rc);

        // The same through a load with that one column.
        fldr_sep_info load_copy = hex_sep("7C", nullptr, nullptr);
        fldr_col fc;
        memset(&fc, 0, sizeof(fc));
        fc.sep = &col;
        fldr_load l;
        memset(&l, 0, sizeof(l));
        l.sep = &load_copy;
        // One column is both ends of the list; its zeroed next pointer ends the walk.
        l.first_col = l.last_col = &fc;
        EXPECT_EQ(fldr_preprocess_load_sep_info(&l), c.rc);
    }
}

TEST(FldrSep, DataCodesThatNeedConverting)
{
    struct Case {
        int32_t data;
        int32_t work;
        int32_t need;
    };
    // The answer depends on the direction: 2 to 10 needs converting, 10 to 2 does not. Equal codes
    // need nothing.
    const Case cases[] = {{2, 10, 1}, {10, 2, 0}, {9, 1, 0}, {2, 1, 1},
                          {1, 2, 1},  {2, 6, 0},  {1, 1, 0}, {6, 6, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(fldr_data_need_cvt(c.data, c.work), c.need) << c.data << " " << c.work;
    }
}

TEST(FldrSep, RepeatedColumnNamesAndDataFileList)
{
    const char* names[] = {"a", "B", "A"};
    fldr_col cols[3];
    memset(cols, 0, sizeof(cols));
    for (int i = 0; i < 3; i++) {
        strcpy(cols[i].name, names[i]);
        cols[i].next = i < 2 ? &cols[i + 1] : nullptr;
    }
    // The check covers the list from the given column onwards and ignores case. From the first
    // column, a and A clash; from the second, only B and A are left.
    EXPECT_EQ(fldr_lst_col_check(&cols[0]), -65026);
    EXPECT_EQ(fldr_lst_col_check(&cols[1]), 0);
    EXPECT_EQ(fldr_lst_col_check(&cols[2]), 0);

    fldr_data_file files[2];
    memset(files, 0, sizeof(files));
    strcpy(files[0].file.path, "/data/a.txt");
    strcpy(files[1].file.path, "/data/b.txt");
    files[0].next = &files[1];
    fldr_load l;
    memset(&l, 0, sizeof(l));
    l.first_file = &files[0];
    char out[64] = {};
    fldr_cat_data_file(&l, out, sizeof(out));
    EXPECT_STREQ(out, "/data/a.txt\n/data/b.txt\n");
    // Each path takes 12 bytes with its newline. The first and a closing NUL fit into 16, the
    // second would need 25 in all.
    char small[16] = {};
    fldr_cat_data_file(&l, small, sizeof(small));
    EXPECT_STREQ(small, "/data/a.txt\n");  // the next path does not fit: nothing of it
}

class FldrCtlContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_ctl_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::string path = dir_ + "/" + name;
        // The stream is a temporary, so the file is written out and closed by the end of this
        // statement, before a caller opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir_;
};

TEST_F(FldrCtlContent, SizesAndMissingFiles)
{
    struct Case {
        const char* name;
        size_t size;
        bool create;
        int32_t rc;
    };
    // The limit of 1,048,576 bytes is itself allowed. One byte more gives the same code as an
    // empty file, while a path that does not exist has its own.
    const Case cases[] = {
        {"one byte", 1, true, 0},
        {"exactly 1 MiB", 1048576, true, 0},
        {"one byte more", 1048577, true, -65021},
        {"empty", 0, true, -65021},
        {"missing", 0, false, -65020},
    };
    xqenv* env = fldr_get_env();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.create ? write("ctl", std::string(c.size, 'L')) : dir_ + "/none";
        char* text = nullptr;
        uint32_t len = 0;
        // Without an instance there are no codes to convert between, so the bytes come back as
        // read.
        EXPECT_EQ(fldr_get_ctl_content(env, nullptr, path.c_str(), &text, &len), c.rc);
        if (c.rc == 0) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(len, c.size);
            // The text is closed with a NUL that the length leaves out. The caller owns the text
            // and frees it.
            EXPECT_EQ(text[len], '\0');
            fldr_mem_free(env, nullptr, text);
        }
    }
    char* text = nullptr;
    // A directory opens but holds no text to read. The null length pointer shows that the length
    // is optional.
    EXPECT_EQ(fldr_get_ctl_content(env, nullptr, dir_.c_str(), &text, nullptr), -65021);
}

TEST_F(FldrCtlContent, ConvertedFromTheDataCode)
{
    xqenv* env = fldr_get_env();
    // "表" in UTF-8, then in GBK.
    std::string path = write("ctl", "LOAD \xe8\xa1\xa8");
    Inst inst;
    inst->opts.silent = 1;
    fldr_args args;
    fldr_init_args(&args);
    inst->gbl_args = &args;
    struct Case {
        const char* name;
        int32_t character_code;
        int32_t rc;
        std::string text;
    };
    // Only the first row changes the bytes: the three of the UTF-8 character become two. With
    // equal codes the text is copied unchecked, so bytes that are not GBK pass through.
    const Case cases[] = {
        {"UTF-8 to GBK", 1, 0, "LOAD \xb1\xed"},
        {"not given: as read", -1, 0, "LOAD \xe8\xa1\xa8"},
        {"GBK to GBK: copied", 2, 0, "LOAD \xe8\xa1\xa8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        args.character_code = c.character_code;
        args.local_code = 2;
        char* text = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(fldr_get_ctl_content(env, inst.get(), path.c_str(), &text, &len), c.rc);
        EXPECT_EQ(std::string(text, len), c.text);
        fldr_mem_free(env, nullptr, text);
    }
    // A text that is not UTF-8 refuses the conversion.
    std::string bad = write("bad", "LOAD \xe8\xa1");
    args.character_code = 1;
    // A value that is not null, so the check below proves that a failed call clears the pointer.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(fldr_get_ctl_content(env, inst.get(), bad.c_str(), &text, nullptr), -1);
    EXPECT_EQ(text, nullptr);
    // The call returns just -1; the exact reason is left in the instance's diagnostics.
    EXPECT_EQ(inst->diag.first.recs[0].code, -65043);
    // A length of 0 is refused with the code an empty file gets.
    EXPECT_EQ(fldr_cnvt_file_content(env, inst.get(), 2, 1, "x", 0, &text, nullptr), -65021);
    // args is declared after inst and so is destroyed before it. Clearing the pointer keeps the
    // instance from holding a dead address while it is torn down.
    inst->gbl_args = nullptr;
}

TEST(FldrReports, FailuresBeforeTheLoadStarts)
{
    // Printing has to be on for the reports to reach the captured output. It is switched off again
    // below, so later tests stay quiet.
    aq_print_set_enable(1);
    testing::internal::CaptureStdout();
    fldr_print_after_load_err("S", "T", "no such table");
    // An empty schema name drops the dot as well: the line reads T, not .T.
    fldr_print_after_load_err("", "T", "again");
    EXPECT_EQ(fldr_print_after_export_err("no file"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    aq_print_set_enable(0);
    for (const char* piece : {"\nDest table: S.T\nload fail.\nno such table\n",
                              "\nDest table: T\nload fail.\nagain\n", "0 rows loaded success.\n",
                              "0.000(ms) time used.\n", "export fail.\nno file\n0 rows exported"}) {
        EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n--\n" << out;
    }
}

TEST(FldrBlocks, BlocksForALoadsColumns)
{
    xqenv* env = fldr_get_env();
    rt_memobj* mem = rt_memobj_mem2_pool_create_low(env, "test", nullptr, 1 << 20, 1 << 20, 0, 0, 0,
                                                    nullptr, __FILE__, __LINE__);
    const uint16_t types[] = {7, 2, 8};
    bdta3* b = fldr_bdta_create(env, mem, 100, 3, types);
    ASSERT_NE(b, nullptr);
    bdta3_free2(env, mem, b);
    // The block came from this pool, so it is freed first and the pool after it.
    rt_memobj_destroy(env, mem);
}

}  // namespace
