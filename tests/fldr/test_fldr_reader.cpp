/*
 * Checks how rows are cut from data files and handed to task threads. Each test writes small texts
 * into a temporary directory, and run() takes them through skipping and reading in the order of a
 * direct load. A recording body keeps what the task threads received, and the tests compare those
 * rows, their tasks, the counters and the status with the text written. The fixture's settings,
 * above all the 32,768-byte buffer, decide the sizes the tests choose, so changing one means
 * working the sizes out again.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"
#include "fldr_worker_fixture.h"

namespace {

using fldr_test::ReadyInst;
using fldr_test::RecordingBody;
using fldr_test::RowLoad;

class FldrReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/xq_fldr_reader_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        inst_->opts.silent = 1;
        // With two threads the tasks may be recorded in any order, which is why the helpers below
        // sort them by batch.
        inst_->opts.task_thread_number = 2;
        inst_->row_buffer_count = 2;
        inst_->opts.buffer_node_size = 32768;
        inst_->opts.bdta_size = 8;
        inst_->opts.log_size = 65536;
        // No row limit unless a test lowers it; run() compares rows_read with this value after
        // each file.
        inst_->opts.load = INT64_MAX;
        inst_->opts.errors = 100;
        inst_->opts.character_code = 1;
        inst_->cur_load = &load_.load;
        fldr_file_init(&inst_->opts.log, (dir_ + "/t.log").c_str());
        fldr_file_init(&inst_->opts.badfile, (dir_ + "/t.bad").c_str());
    }
    void TearDown() override
    {
        // load_ is declared after inst_ and so is destroyed before it; clearing the pointer here
        // keeps the instance from holding a dead address during its own destruction.
        inst_->cur_load = nullptr;
        std::filesystem::remove_all(dir_);
    }
    std::string file(const std::string& name, const std::string& text)
    {
        std::string path = dir_ + "/" + name;
        // Binary mode keeps CR LF and LF as given. The unnamed stream is closed at the end of this
        // statement, so the text is in the file before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads the files in order as a direct load does, SKIP first: the status of
    // the last step and every row the task threads received, task by task.
    int32_t run(const std::vector<std::string>& paths, int64_t skip, const std::string& term = "\n")
    {
        // Sized before the loop, so the address of an element stays valid while the later files
        // are read.
        files_.assign(paths.size(), fldr_data_file{});
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(fldr_sys_init(inst_.get()), 0);
        int32_t rc = 0;
        int64_t to_skip = skip;
        for (size_t i = 0; i < paths.size() && rc == 0; i++) {
            fldr_data_file* f = &files_[i];
            fldr_init_data_file(f, paths[i].c_str());
            fldr_test::set_sep_text(f->row_term, &f->row_term_len, term);
            f->read_word = static_cast<int32_t>(i);
            EXPECT_EQ(fldr_open_file_ex(f), 0);
            // Set after opening, to make the reader believe in a size the file does not have.
            if (size_override_ >= 0) {
                f->file.size = size_override_;
            }
            if (to_skip > 0) {
                int64_t skipped = 0;
                rc = fldr_skip_rows_in_file(inst_.get(), f, to_skip, &skipped);
                to_skip -= skipped;
            }
            // A file used up by the skip leaves to_skip above 0 and is not read; the rest of the
            // skip carries over to the next file.
            if (rc == 0 && to_skip == 0) {
                rc = fldr_read_rows_and_build_task(inst_.get(), f);
            }
            fldr_file_close(&f->file);
            // Checked after the close, so the file that reaches the limit is closed too, and no
            // further file is opened.
            if (inst_->load_rs.rows_read >= inst_->opts.load) {
                break;
            }
        }
        fldr_sys_deinit(inst_.get());
        return rc;
    }
    // The rows tasks in batch order (task threads see them in any order).
    static std::vector<fldr_test::SeenTask> in_batch_order(RecordingBody& body)
    {
        std::vector<fldr_test::SeenTask> out;
        for (const auto& s : body.seen()) {
            if (s.kind == FLDR_TASK_ROWS) {
                out.push_back(s);
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.batch_id < b.batch_id; });
        return out;
    }
    static std::vector<std::string> rows_of(RecordingBody& body)
    {
        std::vector<std::string> out;
        for (const auto& s : in_batch_order(body)) {
            out.insert(out.end(), s.rows.begin(), s.rows.end());
        }
        return out;
    }
    std::vector<std::string> rows() const { return rows_of(body_); }
    std::vector<fldr_test::SeenTask> tasks() const { return in_batch_order(body_); }
    // Rows from..to, both included: numbered(1, 2) gives "row1|x\nrow2|x\n".
    static std::string numbered(int from, int to, const std::string& term = "\n")
    {
        std::string t;
        for (int i = from; i <= to; i++) {
            t += "row" + std::to_string(i) + "|x" + term;
        }
        return t;
    }

    // Mutable because the const helpers rows() and tasks() pass it on as a non-const reference.
    mutable RecordingBody body_;
    ReadyInst inst_{{{"A", 2}, {"B", 2}}};
    RowLoad load_{"|", "", "\\"};
    std::vector<fldr_data_file> files_;
    // Negative: keep the size found at opening.
    int64_t size_override_ = -1;
    std::string dir_;
};

// The skip of 10 takes all 5 rows of a.txt, then rows 6 to 10 of b.txt, which leaves 11 to 13.
TEST_F(FldrReader, SkipGoesOnAcrossFiles)
{
    const auto a = file("a.txt", numbered(1, 5));
    const auto b = file("b.txt", numbered(6, 13));
    EXPECT_EQ(run({a, b}, 10), 0);
    EXPECT_EQ(rows(), std::vector<std::string>({"row11|x\n", "row12|x\n", "row13|x\n"}));
    // Skipped rows are not read rows.
    EXPECT_EQ(inst_->load_rs.rows_read, 3);
}

// After a.txt 3 rows are read, still below 4, so b.txt is opened and gives just its first row.
TEST_F(FldrReader, LoadStopsAtItsRowCount)
{
    inst_->opts.load = 4;
    const auto a = file("a.txt", numbered(1, 3));
    const auto b = file("b.txt", numbered(4, 9));
    EXPECT_EQ(run({a, b}, 0), 0);
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows().back(), "row4|x\n");
    EXPECT_EQ(inst_->load_rs.rows_read, 4);
}

// Batches are numbered from 1, but first_row counts from 0.
TEST_F(FldrReader, ReadRowsOneGivesOneRowPerTask)
{
    inst_->opts.read_rows = 1;
    const auto a = file("a.txt", numbered(1, 5));
    EXPECT_EQ(run({a}, 0), 0);
    const auto t = tasks();
    ASSERT_EQ(t.size(), 5u);
    for (size_t i = 0; i < t.size(); i++) {
        EXPECT_EQ(t[i].rows.size(), 1u);
        EXPECT_EQ(t[i].batch_id, static_cast<int64_t>(i + 1));
        EXPECT_EQ(t[i].first_row, static_cast<int64_t>(i));
    }
}

// The empty file is no error and yields no task. The last row arrives as it stands in the file,
// with no terminator added.
TEST_F(FldrReader, EmptyFileAndLastRowWithoutTerminator)
{
    const auto empty = file("e.txt", "");
    const auto a = file("a.txt", "r1|x\nr2|y");
    EXPECT_EQ(run({empty, a}, 0), 0);
    EXPECT_EQ(rows(), std::vector<std::string>({"r1|x\n", "r2|y"}));
    EXPECT_EQ(tasks().size(), 1u);
}

TEST_F(FldrReader, RowsAcrossBuffersKeepTheirTerminators)
{
    struct Case {
        std::string term;
        int rows;
    };
    for (const Case& c : {Case{"\r\n", 12000}, Case{"\n", 12000}}) {
        SCOPED_TRACE(c.term.size());
        // Each pass takes its rows from a body of its own, so the second does not count those of
        // the first.
        RecordingBody body;
        const std::string text = numbered(1, c.rows, c.term);
        // With LF the 12,000 rows make 120,894 bytes, more than three buffers, so rows are bound
        // to be cut at buffer ends.
        ASSERT_GT(text.size(), 3u * 32768u);
        const auto a = file("a.txt", text);
        EXPECT_EQ(run({a}, 0, c.term), 0);
        const auto got = rows_of(body);
        ASSERT_EQ(got.size(), static_cast<size_t>(c.rows));
        std::string joined;
        for (const auto& r : got) {
            joined += r;
        }
        // A plain comparison, since EXPECT_EQ would print both long texts on a failure.
        EXPECT_TRUE(joined == text);
        inst_->load_rs.rows_read = 0;
    }
}

TEST_F(FldrReader, CrLfCutByTheBufferIsFoundInTheNext)
{
    // The first buffer ends between the CR and the LF of its second row, with
    // more than 16 KiB left after the first row: the cut row is read again.
    const std::string first = std::string(15000, 'a') + "\r\n";
    // The first row takes 15,002 bytes, so 17,765 b's put the CR at offset 32,767, the buffer's
    // last byte, and the LF at the start of the next.
    const std::string second = std::string(32768 - first.size() - 1, 'b') + "\r\n";
    const auto a = file("a.txt", first + second + "last\r\n");
    EXPECT_EQ(run({a}, 0, "\r\n"), 0);
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0] == first);
    EXPECT_TRUE(r[1] == second);
    EXPECT_EQ(r[2], "last\r\n");
    EXPECT_EQ(tasks().size(), 2u);
}

// The row before the long one is still delivered; the load ends there, and r3 is never reached.
TEST_F(FldrReader, RowLongerThanTheBuffer)
{
    const auto a = file("a.txt", "r1|x\n" + std::string(70000, 'z') + "\nr3|x\n");
    EXPECT_EQ(run({a}, 0), -65062);
    EXPECT_EQ(rows(), std::vector<std::string>({"r1|x\n"}));
}

// The text has 58,893 bytes, so a whole buffer passes without a CR LF and gives the same code as a
// row that is too long. A shorter text would not do: an unterminated end of file counts as a last
// row.
TEST_F(FldrReader, WrongTerminatorFindsNoRow)
{
    const auto a = file("a.txt", numbered(1, 6000));
    EXPECT_EQ(run({a}, 0, "\r\n"), -65062);
    EXPECT_TRUE(rows().empty());
}

TEST_F(FldrReader, ReadErrorFailsTheFile)
{
    const auto a = file("a.txt", numbered(1, 3));
    // The file holds 21 bytes, so the reader runs out of data long before the size it was told.
    size_override_ = 100000;
    EXPECT_EQ(run({a}, 0), -65021);
}

TEST_F(FldrReader, WhenKeepsOnlyMatchingRows)
{
    xqenv* env = fldr_get_env();
    // Holds the nodes of the WHEN expression, so it must outlive the run.
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    load_.add("A");
    load_.add("B");
    load_.load.when =
        fldr_bexp_ops_exp_create(env, heap, fldr_exp_colname_create(env, heap, "B"), FLDR_OP_EQ,
                                 fldr_exp_lt_create(env, heap, FLDR_LT_TEXT, "k"));
    // More kept rows than the task's first offset table holds (BDTA_SIZE 8).
    std::string text;
    std::vector<std::string> kept;
    for (int i = 1; i <= 40; i++) {
        const std::string row = std::to_string(i) + (i % 2 == 1 ? "|k\n" : "|n\n");
        text += row;
        if (i % 2 == 1) {
            kept.push_back(row);
        }
    }
    const auto a = file("a.txt", text);
    EXPECT_EQ(run({a}, 0), 0);
    const auto t = tasks();
    ASSERT_EQ(t.size(), 1u);
    // Each row is its own bytes, without the dropped row after it.
    EXPECT_EQ(t[0].rows, kept);
    // Dropped rows count as read: 40 read, 20 kept.
    EXPECT_EQ(inst_->load_rs.rows_read, 40);
    // The expression lives in the heap, so the load lets go of it before the heap is freed.
    load_.load.when = nullptr;
    mem_heap_free(env, heap);
}

}  // namespace

namespace {

// One pass over the file serves two loads: the set pairs loads[k] with insts[k], and each load's
// WHEN picks the rows whose B equals its key.
TEST_F(FldrReader, GroupLoadsTakeTheRowsTheirWhenKeeps)
{
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    ReadyInst other{{{"A", 2}, {"B", 2}}};
    other->opts = inst_->opts;
    other->row_buffer_count = 2;
    // The copied options name the first instance's log and bad file, so these two must be set
    // after the copy.
    fldr_file_init(&other->opts.log, (dir_ + "/o.log").c_str());
    fldr_file_init(&other->opts.badfile, (dir_ + "/o.bad").c_str());
    RowLoad second{"|", "", "\\"};
    fldr_load* loads[2] = {&load_.load, &second.load};
    fldr_inst* insts[2] = {inst_.get(), other.get()};
    const char* keys[2] = {"1", "2"};
    for (int k = 0; k < 2; k++) {
        RowLoad& rl = k == 0 ? load_ : second;
        rl.add("A");
        rl.add("B");
        rl.load.when =
            fldr_bexp_ops_exp_create(env, heap, fldr_exp_colname_create(env, heap, "B"), FLDR_OP_EQ,
                                     fldr_exp_lt_create(env, heap, FLDR_LT_TEXT, keys[k]));
    }
    fldr_multi_load_set set{};
    set.capacity = 2;
    set.count = 2;
    set.loads = loads;
    set.insts = insts;
    inst_->multi_load = 1;
    inst_->multi_set = &set;
    // run() starts and ends only inst_; the second instance needs its own start before the rows
    // are dealt out and its own end after.
    ASSERT_EQ(fldr_sys_init(other.get()), 0);
    const auto a = file("a.txt", "x|1\ny|2\nz|1\n");
    EXPECT_EQ(run({a}, 0), 0);
    fldr_sys_deinit(other.get());
    std::vector<std::string> got;
    for (const auto& t : tasks()) {
        for (const auto& r : t.rows) {
            got.push_back(r);
        }
    }
    // Sorted, so the comparison does not depend on the order of the two loads' tasks.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, std::vector<std::string>({"x|1\n", "y|2\n", "z|1\n"}));
    EXPECT_EQ(tasks().size(), 2u);
    // Rows are counted on the instance that reads the file, whichever load takes them.
    EXPECT_EQ(inst_->load_rs.rows_read, 3);
    EXPECT_EQ(other->load_rs.rows_read, 0);
    // The set and its arrays are locals of this test, so the fixture's instance must drop the
    // pointer before they go away.
    inst_->multi_set = nullptr;
    inst_->multi_load = 0;
    load_.load.when = nullptr;
    second.load.when = nullptr;
    mem_heap_free(env, heap);
}

}  // namespace
