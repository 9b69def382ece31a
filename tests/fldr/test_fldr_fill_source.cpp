/*
 * Pushes rows of text through fldr_fill_source_bdta and checks the cells it stores, the rows it
 * rejects and the bytes it writes to the bad file. fill() lays the rows out as one task, runs the
 * call and renders the block as a string; bad() then returns the rejected text and starts an empty
 * bad file. The instance, load and block are shared by all calls within a test, so counters and
 * options changed for one case have to be reset before the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr/fldr_rows.h"
#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"

namespace {

using fldr_test::slurp;

using fldr_test::ReadyInst;
using fldr_test::RowLoad;

constexpr uint16_t kVarchar = 2;
constexpr uint16_t kInt = 7;
constexpr uint16_t kClob = 19;

class FldrFillSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_fill_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        inst_->opts.silent = 1;
        inst_->opts.errors = 100;
        inst_->opts.log_level = 3;
        inst_->opts.bad_file_mode = 1;
        inst_->opts.character_code = 1;
        inst_->server_code = 1;
        inst_->table.identity_col = -1;
        // With nullable columns an empty or absent field becomes a null cell; a test that wants a
        // rejection clears the flag for its column.
        for (uint16_t i = 0; i < inst_->table.n_cols; i++) {
            inst_->table.cols[i].nullable = 1;
        }
        fldr_file_init(&inst_->opts.badfile, (dir_ + "/t.bad").c_str());
        ASSERT_EQ(fldr_create_file(&inst_->opts.badfile), 0);
        // The block takes the fields as text, so all three columns are character columns although
        // B is declared as an integer and C as a CLOB.
        const uint16_t types[3] = {kVarchar, kVarchar, kVarchar};
        blk_ = bdta3_create_ex(env_, inst_->mem, 3, types, __FILE__, __LINE__);
        ASSERT_NE(blk_, nullptr);
        for (uint16_t i = 0; i < 3; i++) {
            ASSERT_EQ(
                bdta3_col_data_create_for_fldr(env_, inst_->mem, &blk_->cols[i], kVarchar, 64), 0);
        }
    }
    void TearDown() override
    {
        fldr_file_close(&inst_->opts.badfile);
        bdta3_free(env_, inst_->mem, blk_);
        std::filesystem::remove_all(dir_);
    }
    // Fills the rows as one task: "[value]" or "<N>" per column, rows joined by
    // ";", the blank count after a '+' when there is one. dropped[i], when given,
    // lies between row i and the next, as the rows WHEN dropped do.
    std::string fill(const std::vector<std::string>& rows,
                     const std::vector<std::string>& dropped = {})
    {
        std::string text;
        std::vector<uint32_t> offs;
        std::vector<uint32_t> ends;
        for (size_t i = 0; i < rows.size(); i++) {
            // Rows "a|b\n" and "f|7|h\n" with ten dropped bytes between them give starts 0 and 14,
            // ends 4 and 20, and a closing offset of 20.
            offs.push_back(static_cast<uint32_t>(text.size()));
            text += rows[i];
            ends.push_back(static_cast<uint32_t>(text.size()));
            text += i < dropped.size() ? dropped[i] : "";
        }
        // One offset more than there are rows: without row_ends, row i reaches up to the start of
        // row i + 1, and the last row needs that bound too.
        offs.push_back(static_cast<uint32_t>(text.size()));
        fldr_task task{};
        // The task only borrows these buffers, so their addresses are taken after the last append,
        // which could still have moved them.
        task.text = text.data();
        task.n_rows = static_cast<uint32_t>(rows.size());
        task.row_offs = offs.data();
        task.row_ends = dropped.empty() ? nullptr : ends.data();
        task.row_term = "\n";
        task.row_term_len = 1;
        // The filler differs from every real row number, so an entry that was not written cannot
        // pass for task row 0.
        origin_.assign(rows.size(), 0xFFFFFFFFu);
        task.work1 = origin_.data();
        task.capacity = static_cast<uint32_t>(rows.size());
        // The same block serves each call, and rows of an earlier fill would otherwise show up in
        // this result.
        bdta3_clear(env_, inst_->mem, blk_);
        // A rejected row does not fail the call: 0 is expected throughout, and rejections show in
        // rows_error and the bad file.
        EXPECT_EQ(fldr_fill_source_bdta(inst_.get(), &load_.load, &task, blk_, inst_->mem), 0);
        std::string out;
        for (uint32_t r = 0; r < blk_->n_rows; r++) {
            if (r > 0) {
                out += ";";
            }
            for (uint16_t c = 0; c < 3; c++) {
                const bdta3_coldata* d = blk_->cols[c].data;
                // Cells lie BDTA3_STR_CELL bytes apart, so the address is worked out in bytes
                // before the cast.
                const auto* cell = reinterpret_cast<const bdta3_colstr*>(
                    static_cast<const char*>(d->values) + r * BDTA3_STR_CELL);
                // State 0 marks a null, and the cell is then not read.
                if (d->states[r] == 0) {
                    out += "<N>";
                    continue;
                }
                out += "[" + std::string(cell->data, static_cast<size_t>(cell->len)) + "]";
                // Trailing blanks are counted apart from the length: "abc   " has length 3 and 3
                // blanks and is shown as "[abc]+3".
                if (cell->n_blanks > 0) {
                    out += "+" + std::to_string(cell->n_blanks);
                }
            }
        }
        return out;
    }
    std::string bad()
    {
        // Closing, reading, deleting and creating anew means each call returns only what was
        // rejected since the one before.
        fldr_file_close(&inst_->opts.badfile);
        std::string b = slurp(dir_ + "/t.bad");
        std::filesystem::remove(dir_ + "/t.bad");
        EXPECT_EQ(fldr_create_file(&inst_->opts.badfile), 0);
        return b;
    }

    xqenv* env_ = fldr_get_env();
    ReadyInst inst_{{{"A", kVarchar}, {"B", kInt}, {"C", kClob}}};
    RowLoad load_{"|", "", "\\"};
    bdta3* blk_ = nullptr;
    std::vector<uint32_t> origin_;
    std::string dir_;
};

TEST_F(FldrFillSource, TableColumnsWithoutAList)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // Null where the value is too long to spell out; then only the number of stored rows is
        // checked.
        const char* want;
        int64_t rejected;
        std::string bad;
    };
    const std::string f32767(32767, 'v');
    // An empty span has equal start and end and is passed over uncounted, while "\n" is a real
    // line and is rejected. The bytes E3 80 80 are the full-width space in UTF-8. A field of
    // 32,767 bytes is taken, and one byte more rejects the whole row.
    const Case cases[] = {
        {"blanks counted except in a CLOB", {"abc   |12|x   \n"}, "[abc]+3[12][x   ]", 0, ""},
        {"numeric trims tabs and full-width spaces",
         {"a| \t12\xE3\x80\x80|c\n"},
         "[a][12][c]",
         0,
         ""},
        {"empty span skipped, empty line refused",
         {"a|1|c\n", "", "\n", "b|2|d\n"},
         "[a][1][c];[b][2][d]",
         1,
         "\n"},
        {"too few fields", {"a|1\n"}, "", 1, "a|1\n"},
        {"field of 32,767 bytes", {f32767 + "|1|c\n"}, nullptr, 0, ""},
        {"field of 32,768 bytes", {f32767 + "v|1|c\n"}, "", 1, f32767 + "v|1|c\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count adds up over calls on the same instance, so each case starts it from 0.
        inst_->load_rs.rows_error = 0;
        const std::string got = fill(c.rows);
        if (c.want != nullptr) {
            EXPECT_EQ(got, c.want);
        } else {
            EXPECT_EQ(blk_->n_rows, 1u);
        }
        EXPECT_EQ(inst_->load_rs.rows_error, c.rejected);
        // Comparing inside EXPECT_TRUE keeps a row of 32 KB out of the failure message.
        EXPECT_TRUE(bad() == c.bad);
    }
}

// A row ends at its own terminator, not at the next row's start: what reads past
// its last field finds the end of the row, never the rows dropped after it.
TEST_F(FldrFillSource, ARowEndsAtItsOwnTerminator)
{
    struct Case {
        const char* name;
        int32_t trailing;
        std::vector<std::string> rows;
        const char* want;
        int64_t rejected;
        std::string bad;
    };
    // In the first case C must be null; reading on past the row would give it text from the
    // dropped "z|d|e". TRAILING NULLCOLS fills missing last fields but does not save an empty
    // line, which is still rejected.
    const Case cases[] = {
        {"TRAILING NULLCOLS", 1, {"a|b\n", "f|7|h\n"}, "[a][b]<N>;[f][7][h]", 0, ""},
        {"too few fields", 0, {"a|1\n", "f|7|h\n"}, "[f][7][h]", 1, "a|1\n"},
        {"an empty line", 1, {"\n", "f|7|h\n"}, "[f][7][h]", 1, "\n"},
        {"a last row without terminator", 1, {"a|b\n", "f|7"}, "[a][b]<N>;[f][7]<N>", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load_.load.trailing_nullcols = c.trailing;
        inst_->load_rs.rows_error = 0;
        // The dropped rows lie after the first row only. The empty second element adds no text,
        // but the list as a whole makes fill() pass row_ends.
        EXPECT_EQ(fill(c.rows, {"z|d|e\nz|q\n", ""}), c.want);
        EXPECT_EQ(inst_->load_rs.rows_error, c.rejected);
        EXPECT_EQ(bad(), c.bad);
    }
    load_.load.trailing_nullcols = 0;
}

TEST_F(FldrFillSource, EachBlockRowKnowsItsTaskRow)
{
    // Task row 1 is rejected and task row 2 is an empty span, so the second block row comes from
    // task row 3.
    EXPECT_EQ(fill({"a|1|c\n", "\n", "", "b|2|d\n"}), "[a][1][c];[b][2][d]");
    ASSERT_EQ(blk_->n_rows, 2u);
    EXPECT_EQ(origin_[0], 0u);
    EXPECT_EQ(origin_[1], 3u);
}

TEST_F(FldrFillSource, LongClobWithLobAsVarcharAndNotNullColumns)
{
    inst_->opts.lob_as_varchar = 1;
    // The CLOB exceeds the 32,767 bytes allowed in the plain case and is still taken. The size is
    // 3 for "[a]", 3 for "[1]" and 40,002 for the bracketed CLOB, 40,008 in all.
    EXPECT_EQ(fill({"a|1|" + std::string(40000, 'w') + "\n"}).size(), 40008u);
    // With B not nullable, its empty field rejects the first row. The count of 1 below spans both
    // fills, so the long CLOB added nothing to it.
    inst_->table.cols[1].nullable = 0;
    EXPECT_EQ(fill({"a||c\n", "a|3|c\n"}), "[a][3][c]");
    EXPECT_EQ(inst_->load_rs.rows_error, 1);
}

TEST_F(FldrFillSource, EscapeAndTranslation)
{
    inst_->opts.escape = '#';
    // In A a doubled escape shrinks to one, while in C the single '#' before an ordinary letter
    // stays.
    EXPECT_EQ(fill({"a##b|1|a#b\n"}), "[a#b][1][a#b]");
    inst_->opts.escape = 0;
    // Bytes are replaced position by position: 'a' becomes 'x', and 'b' has no partner and stays,
    // giving "xbc". Replacing "ab" as a string would give "xc".
    uint8_t sedf[] = {'a', 'b'};
    uint8_t sedt[] = {'x'};
    inst_->opts.sedf = sedf;
    inst_->opts.sedf_len = 2;
    inst_->opts.sedt = sedt;
    inst_->opts.sedt_len = 1;
    EXPECT_EQ(fill({"abc|1|c\n"}), "[xbc][1][c]");
    // The arrays are local to this test while the instance lives on into TearDown, so the pointers
    // are cleared here.
    inst_->opts.sedf = nullptr;
    inst_->opts.sedf_len = 0;
    inst_->opts.sedt = nullptr;
    inst_->opts.sedt_len = 0;
}

// A task converted from the file's code holds the connection's code, and its
// fields are walked in that code: three-byte UTF-8 characters are not taken in
// GBK pairs that swallow the separator. A task left in the file's code (GBK
// into GBK) is walked in GBK, whose second bytes may be a backslash.
TEST_F(FldrFillSource, FieldsAreSplitInTheCodeOfTheTask)
{
    struct Case {
        const char* name;
        int32_t file;
        uint32_t conn;
        const char* encl;
        std::string row;
        const char* want;
    };
    // Taken as GBK, E4 B9 97 7C would form the pairs E4 B9 and 97 7C, and the second would swallow
    // the '|'. In the last case 81 5C is one GBK character whose second byte equals a backslash.
    const Case cases[] = {
        {"gbk file, utf8 connection", 2, 1, "", "\xE4\xB9\x97|1|\xE4\xB8\xAD\n",
         "[\xE4\xB9\x97][1][\xE4\xB8\xAD]"},
        {"gbk file, utf8 connection, enclosed", 2, 1, "\"",
         "\"\xE4\xB9\x97\"|1|\"\xE4\xB8\xAD\xE6\x96\x87\"\n",
         "[\xE4\xB9\x97][1][\xE4\xB8\xAD\xE6\x96\x87]"},
        {"gb18030 file, utf8 connection", 10, 1, "", "\xE2\x82\xAC|2|\xE2\x82\xAC\n",
         "[\xE2\x82\xAC][2][\xE2\x82\xAC]"},
        {"gbk file, gbk connection", 2, 2, "", "\x81\x5C|3|\xD6\xD0\n", "[\x81\x5C][3][\xD6\xD0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst_->opts.character_code = c.file;
        inst_->server_code = c.conn;
        load_.sep.enclose_len = static_cast<uint16_t>(strlen(c.encl));
        // The copy includes the ending NUL, so an empty enclosure also clears the one left by the
        // case before.
        memcpy(load_.sep.enclose, c.encl, strlen(c.encl) + 1);
        inst_->load_rs.rows_error = 0;
        EXPECT_EQ(fill({c.row}), c.want);
        EXPECT_EQ(inst_->load_rs.rows_error, 0);
        EXPECT_EQ(bad(), "");
    }
    load_.sep.enclose_len = 0;
    load_.sep.enclose[0] = '\0';
    inst_->opts.character_code = 1;
    inst_->server_code = 1;
}

TEST_F(FldrFillSource, ColumnListWithConstantAndSysdate)
{
    fldr_col& a = load_.add("A");
    fldr_col& b = load_.add("B");
    char seven[] = "7";
    b.constant = seven;
    b.constant_len = 1;
    fldr_col& c = load_.add("C");
    c.fun_kind = FLDR_FUN_SYSDATE;
    a.tab_col = &inst_->table.cols[0];
    uint16_t map[3] = {0, 1, 2};
    int16_t mapped[3] = {1, 1, 1};
    inst_->rt_maps[0] = map;
    inst_->rt_maps[1] = mapped;
    inst_->last_data_col = 1;
    struct Case {
        int32_t nodata;
        std::string row;
        const char* want;
    };
    // The SYSDATE entry counts as a field for the last-field index either way.
    for (const Case& k : {Case{0, "x|zz\n", "[x][7]<N>"}, Case{1, "x|zz\n", "[x][7]<N>"}}) {
        SCOPED_TRACE(k.nodata);
        inst_->opts.nodata_col_flag = k.nodata;
        EXPECT_EQ(fill({k.row}), k.want);
    }
    // A constant is stored as written: translation never rewrites the shared text.
    inst_->opts.escape = '7';
    b.constant = const_cast<char*>("77");
    b.constant_len = 2;
    inst_->opts.nodata_col_flag = 0;
    EXPECT_EQ(fill({"x|\n"}), "[x][77]<N>");
    inst_->opts.escape = 0;
    // map and mapped are local arrays, so the instance must let go of them before the test
    // returns.
    inst_->rt_maps[0] = nullptr;
    inst_->rt_maps[1] = nullptr;
}

}  // namespace
