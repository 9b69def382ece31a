// Export files written by the writing thread: numbered files by rows and size,
// the heading of every started file, the load modes, and files cut to length.
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fexp_fixture.h"

namespace {

using fexp_test::ExportPeer;

// Counts line feeds only, so text after the last one adds nothing and a row cut off before its end
// shows up as a missing line.
int
lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class WriteFiles : public ExportPeer {
protected:
    // Table T of rows 1..n whose B holds width bytes.
    void start_table(int rows, int width = 3)
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        start(cfg);
        sql("CREATE TABLE T(A INT, B VARCHAR(8000))");
        // The recursive query starts from SELECT 1 and would give one row even for a limit of 0,
        // so an empty table has to skip the INSERT.
        if (rows > 0) {
            // hex(zeroblob(width)) gives twice width '0' characters and substr keeps the first
            // width: for 3, "000000" becomes "000", so a row reads "1|000".
            sql("INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N "
                "WHERE X < " +
                std::to_string(rows) + ") SELECT X, substr(hex(zeroblob(" + std::to_string(width) +
                ")), 1, " + std::to_string(width) + ") FROM N");
        }
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string text;
};

TEST_F(WriteFiles, RowLimitNumbersTheFiles)
{
    start_table(10);
    // Ten rows at three a file make 3 + 3 + 3 + 1, numbered from 1, and the plain out.txt must not
    // appear beside them.
    inst()->opts.out_file_rows = 3;
    ASSERT_EQ(run(&text), 0);
    EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
    const int want[] = {3, 3, 3, 1};
    int total = 0;
    for (int i = 0; i < 4; i++) {
        const std::string f = read(path(("out_" + std::to_string(i + 1) + ".txt").c_str()));
        EXPECT_EQ(lines(f), want[i]) << i + 1;
        total += lines(f);
    }
    EXPECT_EQ(total, 10);
    EXPECT_FALSE(std::filesystem::exists(path("out_5.txt")));
    EXPECT_EQ(written_, 10);
}

TEST_F(WriteFiles, SizeLimitSplitsByRows)
{
    start_table(40, 100);
    // The limit counts in units of 1024 bytes. A row takes 103 or 104 bytes with its number,
    // separator and line feed, so nine rows fit and a tenth would pass the limit: rows 1 to 10
    // need 1031.
    inst()->opts.out_file_size = 1;
    ASSERT_EQ(run(&text), 0);
    int total = 0;
    for (int i = 1;; i++) {
        const std::string name = path(("out_" + std::to_string(i) + ".txt").c_str());
        // The first missing number ends the loop, so a gap in the numbering would drop the later
        // rows from total and fail the final count of 40.
        if (!std::filesystem::exists(name)) {
            break;
        }
        const std::string f = read(name);
        // Whole rows only, none past the limit, and the file cut to its text.
        EXPECT_LE(f.size(), 1024u) << name;
        EXPECT_EQ(f.back(), '\n') << name;
        EXPECT_EQ(std::filesystem::file_size(name), f.size());
        total += lines(f);
    }
    EXPECT_EQ(total, 40);
}

TEST_F(WriteFiles, RowsLargerThanTheSizeLimitGetAFileEach)
{
    start_table(3, 2000);
    // Each row has 2000 characters against a limit of 1024 bytes. It is still written whole, in a
    // file of its own, and the message reports it.
    inst()->opts.out_file_size = 1;
    testing::internal::CaptureStderr();
    inst()->opts.silent = 0;
    ASSERT_EQ(run(&text), 0);
    inst()->opts.silent = 1;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Data is too long to write file"), std::string::npos);
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(lines(read(path(("out_" + std::to_string(i) + ".txt").c_str()))), 1) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(path("out_4.txt")));
}

TEST_F(WriteFiles, LoadModesAndTheHeading)
{
    start_table(2);
    inst()->opts.colname_heading = 1;
    // The temporary stream closes at the end of this statement, so the old row is on disk before
    // run appends to it.
    std::ofstream(path("out.txt")) << "old row\n";
    load_.method = 'A';
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(text.rfind("old row\nA|B\n", 0), 0u) << text;
    EXPECT_EQ(lines(text), 4);

    load_.method = 'R';
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(text.rfind("A|B\n", 0), 0u) << text;
    EXPECT_EQ(lines(text), 3);
    // The appended file had 24 bytes and the replaced one needs 16; equal sizes show that no tail
    // of the longer text is left.
    EXPECT_EQ(std::filesystem::file_size(path("out.txt")), text.size());
}

TEST_F(WriteFiles, NoRowsLeaveOnlyTheHeading)
{
    start_table(0);
    inst()->opts.colname_heading = 1;
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(text, "A|B\n");
    // This run finds the heading written by the first one and has to leave an existing file of no
    // bytes.
    inst()->opts.colname_heading = 0;
    ASSERT_EQ(run(&text), 0);
    EXPECT_TRUE(std::filesystem::exists(path("out.txt")));
    EXPECT_EQ(text, "");
}

// A row terminator written in hexadecimal (STR X'...', ROW_SEPERATOR=X'...') ends
// every exported row; digits that make no terminator write no file.
TEST_F(WriteFiles, HexadecimalRowTerminators)
{
    start_table(2);
    struct Case {
        const char* hex;
        int32_t rc;
        const char* text;
    };
    // Digits count in either case. A digit outside hexadecimal is refused, and so is a zero byte,
    // alone or after a good byte as in "0D00".
    const Case kCases[] = {
        {"0D0A", 0, "1|000\r\n2|000\r\n"},
        {"3B", 0, "1|000;2|000;"},
        {"0d0a", 0, "1|000\r\n2|000\r\n"},
        {"7C7C0A", 0, "1|000||\n2|000||\n"},
        {"0G", -65039, ""},
        {"00", -65039, ""},
        {"0D00", -65039, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.hex);
        // Without this, a file from the case before would hide that a refused terminator writes
        // none.
        std::filesystem::remove(path("out.txt"));
        snprintf(out_.row_term_hex, sizeof(out_.row_term_hex), "%s", c.hex);
        out_.row_term_len = 0;
        testing::internal::CaptureStderr();
        inst()->opts.silent = 0;
        EXPECT_EQ(run(&text), c.rc);
        inst()->opts.silent = 1;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(std::filesystem::exists(path("out.txt")), c.rc == 0);
        EXPECT_EQ(err.find("Invalid row terminate") != std::string::npos, c.rc != 0) << err;
    }
}

TEST(WriteFileNames, SuffixGoesBeforeTheExtension)
{
    struct Case {
        std::string path;
        const char* suffix;
        int32_t rc;
        std::string out;
    };
    // 250 characters long: a suffix of 10 makes 260 and is refused with the path unchanged, while
    // 240 + 10 = 250 is accepted. The dot in "a.b/out" belongs to the directory and starts no
    // extension.
    const std::string long_path = "/" + std::string(249, 'p');
    const Case cases[] = {
        {"out.txt", "_3", 0, "out_3.txt"},
        {"/d/out", "_3", 0, "/d/out_3"},
        {"a.b/out", "_12", 0, "a.b/out_12"},
        {"a.b/out.x.txt", "_1", 0, "a.b/out.x_1.txt"},
        {long_path, "_123456789", -65020, long_path},
        {long_path.substr(0, 240), "_123456789", 0, long_path.substr(0, 240) + "_123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char buf[FLDR_PATH_FIELD] = {};
        snprintf(buf, sizeof(buf), "%s", c.path.c_str());
        EXPECT_EQ(fexp_file_add_suffix(buf, c.suffix), c.rc);
        EXPECT_EQ(std::string(buf), c.out);
    }
}

}  // namespace
