/*
 * Reads small generated text files through fldr_get_rows_new and checks the code, the row count
 * and the row texts after each call. The fixture links its files into the load in the order they
 * are added. The read state stays between calls, so each get goes on where the last one stopped,
 * while the row buffer is reset and holds the latest call's rows alone.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::ReadyInst;
using fldr_test::RowLoad;

class FldrNormalRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_normal_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        inst_->opts.silent = 1;
        ASSERT_EQ(fldr_init_read(env_, nullptr, &ri_), 0);
        ASSERT_EQ(fldr_init_row_buf(env_, nullptr, &rb_), 0);
    }
    void TearDown() override
    {
        fldr_deinit_read(env_, nullptr, &ri_);
        fldr_deinit_row_buf(env_, nullptr, &rb_);
        std::filesystem::remove_all(dir_);
    }
    void add_file(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before anything reads it.
        std::ofstream(path, std::ios::binary) << text;
        files_.emplace_back();
        fldr_data_file* f = &files_.back();
        fldr_init_data_file(f, path.c_str());
        if (load_.load.last_file != nullptr) {
            load_.load.last_file->next = f;
            f->prev = load_.load.last_file;
        } else {
            load_.load.first_file = f;
        }
        load_.load.last_file = f;
        load_.load.n_files++;
    }
    int32_t get(uint32_t rows)
    {
        fldr_reset_row_buf(&rb_);
        return fldr_get_rows_new(env_, inst_.get(), 2, 1, &load_.load, &ri_, &rb_, rows);
    }
    std::string row(uint32_t i) const
    {
        // Offsets mark starts only, so the last row ends at the used length. The text keeps its
        // line end, and i must be below n_rows.
        const uint32_t end = i + 1 < rb_.n_rows ? rb_.offs[i + 1] : rb_.used;
        return std::string(rb_.text + rb_.offs[i], end - rb_.offs[i]);
    }
    static std::string numbered(int from, int to)
    {
        std::string t;
        for (int i = from; i <= to; i++) {
            t += std::to_string(i) + "|v\n";
        }
        return t;
    }

    xqenv* env_ = fldr_get_env();
    ReadyInst inst_{{{"A", 2}, {"B", 2}}};
    RowLoad load_{"|", "", "\\"};
    // A deque does not move its elements when it grows at the end, so the pointers linked in next
    // and prev stay valid.
    std::deque<fldr_data_file> files_;
    fldr_read_info ri_{};
    fldr_normal_rowbuf rb_{};
    std::string dir_;
};

TEST_F(FldrNormalRows, ThousandRowCopiesAcrossFiles)
{
    add_file("a.txt", numbered(1, 1500));
    add_file("b.txt", numbered(1501, 2100) + "last");
    struct Step {
        int32_t rc;
        uint32_t rows;
        const char* first;
        const char* last;
    };
    // 1500 + 601 rows make batches of 1000, 1000 and 101; the second crosses into b.txt after row
    // 1500. 65001 comes with the last rows, 65002 with none, also when asked again.
    const Step steps[] = {
        {0, 1000, "1|v\n", "1000|v\n"},   {0, 1000, "1001|v\n", "2000|v\n"},
        {65001, 101, "2001|v\n", "last"}, {65002, 0, nullptr, nullptr},
        {65002, 0, nullptr, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.rows);
        EXPECT_EQ(get(1000), s.rc);
        ASSERT_EQ(rb_.n_rows, s.rows);
        if (s.rows > 0) {
            EXPECT_EQ(row(0), s.first);
            EXPECT_EQ(row(s.rows - 1), s.last);
        }
    }
}

TEST_F(FldrNormalRows, MissingFileIsPassedOverAndRowCountOfTheRest)
{
    add_file("a.txt", numbered(1, 3));
    // a.txt stays on disk, but its entry is made to name a file that does not exist.
    files_.back().file.path[0] = '\0';
    snprintf(files_.back().file.path, sizeof files_.back().file.path, "%s/none.txt", dir_.c_str());
    add_file("b.txt", numbered(1, 5) + "x");
    EXPECT_EQ(get(2), 0);
    EXPECT_EQ(row(0), "1|v\n");
    int64_t count = 0;
    EXPECT_EQ(fldr_get_rowcount(&ri_, nullptr, &count), 65001);
    // b.txt has six rows and get took two. Row 1 reads the same in both files, so this count is
    // what shows that a.txt was passed over: its three rows would make it seven.
    EXPECT_EQ(count, 4);
}

TEST_F(FldrNormalRows, RowsLongerThanTheBuffers)
{
    struct Case {
        const char* name;
        size_t len;
        const char* end;
        int32_t rc;
    };
    const Case cases[] = {
        {"fits the read window, not the row buffer", FLDR_NORMAL_ROWBUF_SIZE + 10, "\n", -65035},
        {"longer than the read window", FLDR_READ_CAPACITY + 10, "\n", -65016},
        {"last row without terminator too long", FLDR_NORMAL_ROWBUF_SIZE, "", -65035},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_deinit_read(env_, nullptr, &ri_);
        ASSERT_EQ(fldr_init_read(env_, nullptr, &ri_), 0);
        // Clearing destroys the nodes, so both list ends must be null before add_file, which would
        // otherwise write through the old last_file.
        files_.clear();
        load_.load.first_file = load_.load.last_file = nullptr;
        add_file("long.txt", std::string(c.len, 'q') + c.end);
        EXPECT_EQ(get(1000), c.rc);
        EXPECT_EQ(rb_.n_rows, 0u);
    }
}

}  // namespace
