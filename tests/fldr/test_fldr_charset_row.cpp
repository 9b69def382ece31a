/*
 * Checks how rows held in memory are converted from the data file's character code to the
 * server's. HandTask lays rows out in one buffer as a task, the conversion works on that task, and
 * rows() reads the result back for comparison. The fixture's instance is shared by all cases of a
 * test, so each loop sets codes and substitution mode anew and creates a fresh bad file first. The
 * last test holds the task conversion against fldr_row_places, which also maps byte offsets.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr/fldr_rows.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::slurp;

using fldr_test::ReadyInst;

// A task over the rows given, its text in a buffer of the test; dropped[i], when
// given, lies between row i and the next, as the rows WHEN dropped do.
struct HandTask {
    std::string text;
    std::vector<uint32_t> offs;
    std::vector<uint32_t> ends;
    // Points into the members above, and the destructor frees what the conversion hung on it. A
    // copied HandTask would point at the first one's buffers and free the same memory twice.
    fldr_task task{};

    explicit HandTask(const std::vector<std::string>& rows,
                      const std::vector<std::string>& dropped = {})
    {
        // Rows {"a\xC4\xE3\n", "b\n"} with dropped {"z\x81\n", "y\x81"} make 11 bytes: row 0 at 0
        // to 4, its dropped bytes to 7, row 1 to 9, its dropped bytes to 11. So offs is {0, 7, 11}
        // and ends is {4, 9}.
        for (size_t i = 0; i < rows.size(); i++) {
            offs.push_back(static_cast<uint32_t>(text.size()));
            text += rows[i];
            ends.push_back(static_cast<uint32_t>(text.size()));
            text += i < dropped.size() ? dropped[i] : "";
        }
        offs.push_back(static_cast<uint32_t>(text.size()));
        // Taken after the last append, since an append may move the buffer.
        task.text = text.data();
        task.text_len = static_cast<uint32_t>(text.size());
        task.n_rows = static_cast<uint32_t>(rows.size());
        task.row_offs = offs.data();
        // Without dropped rows each row ends where the next offset begins, so no separate ends are
        // needed.
        task.row_ends = dropped.empty() ? nullptr : ends.data();
        task.row_term = "\n";
        task.row_term_len = 1;
    }
    ~HandTask()
    {
        fldr_mem_free(fldr_get_env(), nullptr, task.cvt_text);
        fldr_mem_free(fldr_get_env(), nullptr, task.src_spans);
    }
    // Reads the task and not the vectors, because the conversion may change the task's text,
    // offsets and row count; a task cut at the error limit yields fewer rows.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < task.n_rows; i++) {
            out.emplace_back(task.text + task.row_offs[i],
                             fldr_task_row_end(&task, i) - task.row_offs[i]);
        }
        return out;
    }
};

class FldrCharsetRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_cvt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        inst_->opts.silent = 1;
        inst_->opts.errors = 100;
        // In this mode the tests expect the refused row's bytes alone in the bad file, so bad()
        // compares directly with the row.
        inst_->opts.bad_file_mode = 1;
        inst_->opts.log_level = 3;
        fldr_file_init(&inst_->opts.badfile, (dir_ + "/t.bad").c_str());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string bad() const { return slurp(dir_ + "/t.bad"); }

    ReadyInst inst_{{{"A", 2}}};
    std::string dir_;
};

TEST_F(FldrCharsetRow, ConversionCases)
{
    struct Case {
        const char* name;
        int32_t from;
        int32_t to;
        int32_t unrep;
        std::vector<std::string> in;
        std::vector<std::string> out;
        int64_t rejected;
        std::string bad;
    };
    // With room under the error limit a refused row leaves an empty span, so later rows keep their
    // indexes. The UTF-8 mark goes when the code changes and stays when UTF-8 is only repaired;
    // that repair puts one asterisk for each broken byte, E4 B8 becoming **.
    const Case cases[] = {
        // A character cut by the end of its row cannot be converted; an unmapped
        // one becomes the substitute.
        {"gbk to utf8, bad row rejected",
         2,
         1,
         0,
         {"a\xC4\xE3\n", "x\x81", "b\n"},
         {"a\xE4\xBD\xA0\n", "", "b\n"},
         1,
         "x\x81"},
        {"gbk to utf8, star for the bad byte", 2, 1, 1, {"x\x81", "b\n"}, {"x*", "b\n"}, 0, ""},
        {"gbk unmapped pair", 2, 1, 0, {"\x81\x20\n"}, {"\xEF\xBC\x9F\n"}, 0, ""},
        {"utf8 to gbk skips the mark",
         1,
         2,
         0,
         {"\xEF\xBB\xBF"
          "a\xE4\xBD\xA0\n",
          "c\n"},
         {"a\xC4\xE3\n", "c\n"},
         0,
         ""},
        {"utf8 to utf8 keeps the mark",
         1,
         1,
         1,
         {"\xEF\xBB\xBF"
          "a\n"},
         {"\xEF\xBB\xBF"
          "a\n"},
         0,
         ""},
        {"utf8 to utf8 repairs", 1, 1, 1, {"a\xE4\xB8\n"}, {"a**\n"}, 0, ""},
        {"gbk to gb18030", 2, 10, 0, {"\xC4\xE3\n", "\n"}, {"\xC4\xE3\n", "\n"}, 0, ""},
        {"empty rows keep empty spans", 2, 1, 0, {"", "a\n", ""}, {"", "a\n", ""}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/t.bad");
        ASSERT_EQ(fldr_create_file(&inst_->opts.badfile), 0);
        // The instance outlives the case, so refusals of the case before would be counted again
        // here.
        inst_->load_rs.rows_error = 0;
        inst_->opts.character_code = c.from;
        inst_->server_code = static_cast<uint32_t>(c.to);
        inst_->opts.unrep_char_mode = c.unrep;
        HandTask t(c.in);
        // A refused row is no failure of the call, which still returns 0.
        EXPECT_EQ(fldr_charset_cvt_if_necessary(nullptr, inst_.get(), nullptr, &t.task), 0);
        EXPECT_EQ(t.rows(), c.out);
        EXPECT_EQ(inst_->load_rs.rows_error, c.rejected);
        fldr_file_close(&inst_->opts.badfile);
        EXPECT_EQ(bad(), c.bad);
    }
}

TEST_F(FldrCharsetRow, ErrorLimitEndsTheTaskAtTheRejectedRow)
{
    // With a limit of 0 the first refusal ends the task: only the row before it remains, and "c\n"
    // is given up although it could be converted.
    inst_->opts.errors = 0;
    inst_->opts.character_code = 2;
    inst_->server_code = 1;
    HandTask t({"a\n", "x\x81", "c\n"});
    EXPECT_EQ(fldr_charset_cvt_if_necessary(nullptr, inst_.get(), nullptr, &t.task), 0);
    EXPECT_EQ(t.rows(), std::vector<std::string>({"a\n"}));
    EXPECT_EQ(fldr_gbl_err_reache_max(inst_.get()), 1);
}

// Only a row's own bytes are converted or repaired: a character cut in a row
// WHEN dropped after it neither refuses the kept row nor reaches its text.
TEST_F(FldrCharsetRow, EachRowIsConvertedFromItsOwnBytes)
{
    struct Case {
        const char* name;
        int32_t to;
        int32_t unrep;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"gbk to utf8", 1, 0, {"a\xE4\xBD\xA0\n", "b\n"}},
        {"gbk to utf8, star mode", 1, 1, {"a\xE4\xBD\xA0\n", "b\n"}},
        {"gbk repaired in place", 2, 1, {"a\xC4\xE3\n", "b\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/t.bad");
        ASSERT_EQ(fldr_create_file(&inst_->opts.badfile), 0);
        inst_->load_rs.rows_error = 0;
        inst_->opts.character_code = 2;
        inst_->server_code = static_cast<uint32_t>(c.to);
        inst_->opts.unrep_char_mode = c.unrep;
        HandTask t({"a\xC4\xE3\n", "b\n"}, {"z\x81\n", "y\x81"});
        EXPECT_EQ(fldr_charset_cvt_if_necessary(nullptr, inst_.get(), nullptr, &t.task), 0);
        EXPECT_EQ(t.rows(), c.out);
        EXPECT_EQ(inst_->load_rs.rows_error, 0);
        // Bytes 4 to 7 are the row dropped after the first; its lone 0x81 must stay as it was,
        // even when the kept rows are repaired in place.
        EXPECT_EQ(t.text.substr(4, 3), "z\x81\n");
        fldr_file_close(&inst_->opts.badfile);
        EXPECT_EQ(bad(), "");
    }
}

// Where each byte offset of a file's row lands in its converted row, found one
// character at a time: the converted row is the task's conversion of the same
// row, and an offset inside a character has no place. The task keeps each row's
// span of the file's bytes, for the bad file.
TEST_F(FldrCharsetRow, PlacesOfAConvertedRow)
{
    constexpr uint32_t kNo = FLDR_NO_PLACE;
    struct Case {
        const char* name;
        int32_t from;
        int32_t to;
        int32_t unrep;
        std::string row;
        int64_t len;  // the converted length, -1 when the row is refused
        // One entry for each byte offset and one for the row's end. In D6 D0 a b LF the two-byte
        // character becomes three bytes: 0 maps to 0, 1 lies inside it, 2 maps to 3 and the end,
        // 5, to 6.
        std::vector<uint32_t> places;
    };
    const Case cases[] = {
        {"gbk to utf8",
         2,
         1,
         0,
         "\xD6\xD0"
         "ab\n",
         6,
         {0, kNo, 3, 4, 5, 6}},
        {"gbk unmapped pair",
         2,
         1,
         0,
         "\x81\x20"
         "a",
         4,
         {0, kNo, 3, 4}},
        {"gbk cut at the end, star mode", 2, 1, 1, "x\x81", 2, {0, 1, 2}},
        {"gbk cut at the end", 2, 1, 0, "x\x81", -1, {}},
        {"utf8 to gbk",
         1,
         2,
         0,
         "a\xE4\xBD\xA0"
         "b",
         4,
         {0, 1, kNo, kNo, 3, 4}},
        {"gbk to gb18030",
         2,
         10,
         0,
         "\xC4\xE3"
         "x",
         3,
         {0, kNo, 2, 3}},
        {"a full-width blank as the terminator", 2, 1, 0, "A1\xA1\xA1", 5, {0, 1, 2, kNo, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/t.bad");
        ASSERT_EQ(fldr_create_file(&inst_->opts.badfile), 0);
        inst_->opts.character_code = c.from;
        inst_->server_code = static_cast<uint32_t>(c.to);
        inst_->opts.unrep_char_mode = c.unrep;
        std::string out(c.row.size() * 4 + 4, '\0');
        // No case expects a place of 7, so an entry left unwritten fails the comparison below.
        std::vector<uint32_t> places(c.row.size() + 1, 7);
        const int64_t got =
            fldr_row_places(inst_.get(), c.row.data(), static_cast<uint32_t>(c.row.size()),
                            out.data(), out.size(), places.data());
        EXPECT_EQ(got, c.len);
        HandTask t({c.row});
        EXPECT_EQ(fldr_charset_cvt_if_necessary(nullptr, inst_.get(), nullptr, &t.task), 0);
        fldr_file_close(&inst_->opts.badfile);
        // A refused row has no places or converted text to compare.
        if (got < 0) {
            continue;
        }
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(out.substr(0, static_cast<size_t>(got)), t.rows()[0]);
        ASSERT_NE(t.task.src_spans, nullptr);
        EXPECT_EQ(std::string(t.task.src_text + t.task.src_spans[0],
                              t.task.src_spans[1] - t.task.src_spans[0]),
                  c.row);
    }
}

}  // namespace
