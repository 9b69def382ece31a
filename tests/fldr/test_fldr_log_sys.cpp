#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/other_user.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::slurp;

using fldr_test::Inst;

class FldrLogSys : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_log_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // An instance for table S.T with its bad and log files in the directory.
    void aim(fldr_inst* inst, int32_t mode, int32_t level)
    {
        inst->opts.silent = 1;
        inst->opts.bad_file_mode = mode;
        inst->opts.log_level = level;
        strcpy(inst->table.schema, "S");
        strcpy(inst->table.name, "T");
        fldr_file_init(&inst->opts.badfile, (dir_ + "/t.bad").c_str());
        fldr_file_init(&inst->opts.log, (dir_ + "/t.log").c_str());
    }
    std::string dir_;
};

// Splits a mode-0 file into records after their line heads.
std::vector<std::string>
bodies(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    const std::string mark = "S->T ";
    while (at < text.size()) {
        EXPECT_EQ(text.compare(at, 8, "xqfldr: "), 0) << text.substr(at, 40);
        size_t head = text.find(mark, at);
        if (head == std::string::npos) {
            break;
        }
        size_t start = head + mark.size();
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        // The header record's body ends with its own newline and zero byte.
        if (text.compare(start, 16, "XQFLDR BAD FILE\n") == 0) {
            end = start + 17;
        }
        out.push_back(text.substr(start, end - start));
        at = end + 1;
    }
    return out;
}

TEST_F(FldrLogSys, BadFileFormatsByMode)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove(dir_ + "/t.bad");
        Inst inst;
        aim(inst.get(), mode, 3);
        ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
        EXPECT_EQ(fldr_fill_bad_data(inst.get(), "r1,a", 4), 0);
        EXPECT_EQ(fldr_fill_bad_data(inst.get(), "r2", 2), 0);
        fldr_log_sys_destory(&inst->log_sys);
        const std::string text = slurp(dir_ + "/t.bad");
        if (mode == 1) {
            EXPECT_EQ(text, "r1,ar2");
        } else {
            // The header record once, then each row with its own line head.
            const std::vector<std::string> want = {std::string("XQFLDR BAD FILE\n\0", 17), "r1,a",
                                                   "r2"};
            EXPECT_EQ(bodies(text), want) << text;
        }
    }
}

TEST_F(FldrLogSys, OrderKeptAroundARowLargerThanABuffer)
{
    Inst inst;
    aim(inst.get(), 1, 3);
    inst->opts.log_size = 1 << 20;
    ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
    const std::string big(2 << 20, 'B');
    EXPECT_EQ(fldr_fill_bad_data(inst.get(), "first|", 6), 0);
    EXPECT_EQ(fldr_fill_bad_data(inst.get(), big.data(), static_cast<int32_t>(big.size())), 0);
    EXPECT_EQ(fldr_fill_bad_data(inst.get(), "|last", 5), 0);
    fldr_log_sys_destory(&inst->log_sys);
    EXPECT_EQ(slurp(dir_ + "/t.bad"), "first|" + big + "|last");
}

TEST_F(FldrLogSys, LogLevelChoosesWhatIsWritten)
{
    struct Case {
        int32_t level;
        bool running;
        bool bad_written;
        bool line_logged;
    };
    const Case cases[] = {
        {1, true, false, true}, {2, true, true, false},  {2, false, true, true},
        {3, true, true, true},  {0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.running ? " running" : " direct"));
        std::filesystem::remove(dir_ + "/t.bad");
        std::filesystem::remove(dir_ + "/t.log");
        Inst inst;
        aim(inst.get(), 1, c.level);
        // The run makes both files before anything is written to them.
        std::ofstream(dir_ + "/t.bad").close();
        std::ofstream(dir_ + "/t.log").close();
        if (c.running) {
            ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
        }
        fldr_fill_bad_data(inst.get(), "row", 3);
        EXPECT_EQ(fldr_print_err(inst.get(), -65004, nullptr, 0), -65004);
        if (c.running) {
            fldr_log_sys_destory(&inst->log_sys);
        }
        EXPECT_EQ(slurp(dir_ + "/t.bad") == "row", c.bad_written);
        const std::string log = slurp(dir_ + "/t.log");
        EXPECT_EQ(log.find("S->T ") != std::string::npos, c.line_logged) << log;
        // SILENT keeps standard error quiet; the last message still has the text.
        EXPECT_NE(inst->last_msg[0], '\0');
    }
}

TEST_F(FldrLogSys, ConcurrentWritersKeepRecordsWhole)
{
    Inst inst;
    aim(inst.get(), 1, 3);
    ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
    constexpr int kThreads = 8;
    constexpr int kRecords = 400;
    constexpr int kLen = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; t++) {
        writers.emplace_back([&, t] {
            const std::string rec(kLen, static_cast<char>('a' + t));
            for (int r = 0; r < kRecords; r++) {
                fldr_fill_bad_data(inst.get(), rec.data(), kLen);
                if (r % 50 == 0) {
                    fldr_fill_err_info_low(inst.get(), "line", 4);
                }
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    fldr_log_sys_destory(&inst->log_sys);
    const std::string text = slurp(dir_ + "/t.bad");
    ASSERT_EQ(text.size(), static_cast<size_t>(kThreads) * kRecords * kLen);
    int per[kThreads] = {};
    for (size_t at = 0; at < text.size(); at += kLen) {
        const char c = text[at];
        ASSERT_EQ(text.compare(at, kLen, std::string(kLen, c)), 0) << "record at " << at;
        per[c - 'a']++;
    }
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(per[t], kRecords);
    }
    EXPECT_EQ(bodies(slurp(dir_ + "/t.log")).size(), static_cast<size_t>(kThreads) * 8);
}

TEST_F(FldrLogSys, BadFileMayNotBeADataFile)
{
    Inst inst;
    aim(inst.get(), 0, 3);
    fldr_data_file df;
    fldr_init_data_file(&df, (dir_ + "/T.BAD").c_str());
    fldr_load load;
    memset(&load, 0, sizeof(load));
    load.first_file = load.last_file = &df;
    inst->cur_load = &load;
    EXPECT_EQ(fldr_log_sys_init(inst.get()), -65020);
    EXPECT_EQ(inst->log_sys.running, 0);
    inst->cur_load = nullptr;
}

// A disk that takes only so many more bytes of the bad file (others unlimited).
std::atomic<int64_t> g_room{0};
std::string g_full_path;

uint32_t
full_disk(const fldr_file* file, uint32_t n)
{
    if (g_full_path != file->path) {
        return n;
    }
    int64_t room = g_room.load();
    const uint32_t taken = room >= n ? n : static_cast<uint32_t>(room < 0 ? 0 : room);
    g_room.fetch_sub(taken);
    return taken;
}

// A bad file that the disk cannot take whole holds whole rows only; the rows it
// lacks are counted, said in a diagnostic and in the after-load report, and a
// load that succeeded does so with a warning.
TEST_F(FldrLogSys, ABadFileThatCannotBeWrittenCountsTheRowsItLacks)
{
    struct Case {
        const char* name;
        int64_t room;  // bytes the disk takes
        bool big_row;  // one more row larger than a buffer, written directly
    };
    const Case kCases[] = {
        {"a full disk", 0, false},
        {"full in the second buffer", 4096 + 1000, false},
        {"full before a row larger than a buffer", 3000 * 6, true},
        {"room for all", 1 << 30, true},
    };
    constexpr int kRows = 3000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/t.bad");
        Inst inst;
        aim(inst.get(), 1, 3);
        inst->opts.log_size = 4096;
        inst->status = 0;
        g_full_path = dir_ + "/t.bad";
        g_room = c.room;
        fldr_file_set_write_fault(full_disk);
        ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
        char row[8];
        for (int r = 0; r < kRows; r++) {
            snprintf(row, sizeof(row), "r%04d\n", r);
            fldr_fill_bad_data(inst.get(), row, 6);
        }
        const std::string big(8192, 'B');
        if (c.big_row) {
            fldr_fill_bad_data(inst.get(), big.data(), static_cast<int32_t>(big.size()));
        }
        fldr_log_sys_destory(&inst->log_sys);
        fldr_file_set_write_fault(nullptr);
        const std::string text = slurp(dir_ + "/t.bad");
        const int64_t rows = kRows + (c.big_row ? 1 : 0);
        // Whole rows, in order, and the big row only whole and last.
        int64_t whole = 0;
        size_t at = 0;
        for (; at + 6 <= text.size() && text[at] == 'r'; at += 6, whole++) {
            snprintf(row, sizeof(row), "r%04d\n", static_cast<int>(whole));
            ASSERT_EQ(text.compare(at, 6, row), 0) << "row " << whole;
        }
        if (at < text.size()) {
            EXPECT_EQ(text.substr(at), big);
            whole++;
        }
        EXPECT_EQ(inst->load_rs.bad_lost, rows - whole);
        testing::internal::CaptureStdout();
        fldr_print_end(inst.get(), "T", "S", rows, 0, 0, 0, 0, rows, 0, 0, 0);
        const std::string report = testing::internal::GetCapturedStdout();
        if (rows == whole) {
            EXPECT_EQ(inst->diag.count, 0u);
            EXPECT_EQ(report.find("Record bad data fail"), std::string::npos) << report;
            EXPECT_EQ(inst->status, 0);
            continue;
        }
        const std::string want = "Write file failed: " + dir_ + "/t.bad lacks " +
                                 std::to_string(rows - whole) +
                                 " rejected rows (No space left on device)";
        ASSERT_EQ(inst->diag.count, 1u);
        EXPECT_EQ(fldr_get_nth_diag_rec(&inst->diag.first, 1)->code, -65025);
        EXPECT_EQ(std::string(fldr_get_nth_diag_rec(&inst->diag.first, 1)->text), want);
        EXPECT_NE(report.find("load success with warning.\nfailing reason: " + want + "\n"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("data error.\n\nRecord bad data fail...\n" + want + "\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(inst->status, 1);
    }
}

// A disk with g_room bytes free for the file at g_full_path: an append that does
// not fit writes what fits and fails (fldr_write_file takes the cut record off
// again, so the room stays); one that fits takes its room.
uint32_t
small_disk(const fldr_file* file, uint32_t n)
{
    if (g_full_path != file->path) {
        return n;
    }
    const int64_t room = g_room.load();
    if (room >= n) {
        g_room.fetch_sub(n);
        return n;
    }
    return static_cast<uint32_t>(room < 0 ? 0 : room);
}

// A bad file or a log that the disk cannot take whole keeps its first records in
// order, as many as fit: a buffer that does not fit gives the records that do,
// and no later record is written, also where a smaller buffer would fit. What the
// file lacks is counted (a rejected row, a message line) or marked (a report
// buffered by the log thread), never the header.
TEST_F(FldrLogSys, AFileOnAFullDiskKeepsItsFirstRecordsInOrder)
{
    struct Case {
        const char* name;
        bool log;  // lines to the log, else rows to the bad file
        int64_t room;
    };
    const Case kCases[] = {
        {"bad file, full at once", false, 0},
        {"bad file, full in the third buffer", false, 4096 * 2 + 1500},
        {"bad file, room for all", false, 1 << 30},
        {"log, full at once", true, 0},
        {"log, full in the third buffer", true, 4096 * 2 + 1500},
        {"log, room for all", true, 1 << 30},
    };
    constexpr int kRecords = 3000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/t.bad");
        std::filesystem::remove(dir_ + "/t.log");
        Inst inst;
        aim(inst.get(), 0, 3);
        inst->opts.log_size = 4096;
        g_full_path = dir_ + (c.log ? "/t.log" : "/t.bad");
        g_room = c.room;
        fldr_file_set_write_fault(small_disk);
        ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
        // The during-load report goes through the log's first buffer.
        fldr_fill_log_record(inst.get(), "report", 6, FLDR_REC_REPORT(FLDR_REPORT_DURING));
        char text[16];
        for (int r = 0; r < kRecords; r++) {
            snprintf(text, sizeof(text), "r%04d", r);
            if (c.log) {
                fldr_fill_err_info_low(inst.get(), text, 5);
            } else {
                fldr_fill_bad_data(inst.get(), text, 5);
            }
        }
        fldr_log_sys_destory(&inst->log_sys);
        fldr_file_set_write_fault(nullptr);
        std::vector<std::string> got = bodies(slurp(g_full_path));
        size_t at = 0;
        if (c.log && !got.empty()) {
            EXPECT_EQ(got[0], "report");
            at = 1;
        } else if (!c.log && !got.empty()) {
            EXPECT_EQ(got[0], std::string("XQFLDR BAD FILE\n\0", 17));
            at = 1;
        }
        const int64_t kept = static_cast<int64_t>(got.size() - at);
        for (int64_t r = 0; r < kept; r++) {
            snprintf(text, sizeof(text), "r%04d", static_cast<int>(r));
            ASSERT_EQ(got[at + r], text) << "record " << r;
        }
        const int64_t lost = c.log ? inst->load_rs.log_lost : inst->load_rs.bad_lost;
        EXPECT_EQ(kept + lost, kRecords);
        EXPECT_EQ(lost == 0, c.room == (1 << 30));
        EXPECT_EQ(c.log ? inst->load_rs.bad_lost : inst->load_rs.log_lost, 0);
        if (c.room == 0) {
            EXPECT_TRUE(got.empty());
        } else if (lost > 0) {
            EXPECT_GT(kept, 0);
        }
        // The report is lost only when the log's first buffer was.
        EXPECT_EQ(inst->reports_lost, c.log && c.room == 0 ? FLDR_REPORT_DURING : 0u);
    }
}

// A log whose writing is held up: the log thread stays in its write of the log's
// first buffer until the test lets it go on (a slow disk, or a log on a busy one).
std::atomic<bool> g_log_held{false};
std::atomic<bool> g_log_met{false};

uint32_t
held_log(const fldr_file* file, uint32_t n)
{
    if (g_full_path == file->path) {
        g_log_met = true;
        while (g_log_held.load()) {
            usleep(1000);
        }
    }
    return n;
}

// While the log thread writes a full buffer of the log, the lines go on into a
// spare buffer: a task thread that logs a line for every refused row does not
// wait for the disk (it waited for the written buffer, in steps of 10 ms). The
// lines keep their order, and the bad file keeps a buffer of its own.
TEST_F(FldrLogSys, LogLinesGoOnWhileAFullBufferIsWritten)
{
    Inst inst;
    aim(inst.get(), 0, 3);
    inst->opts.log_size = 4096;
    g_full_path = dir_ + "/t.log";
    g_log_held = true;
    g_log_met = false;
    fldr_file_set_write_fault(held_log);
    ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
    // About 50 lines a buffer: three buffers' worth of lines, and a bad row after.
    constexpr int kLines = 150;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        char text[16];
        for (int r = 0; r < kLines; r++) {
            snprintf(text, sizeof(text), "line %04d", r);
            fldr_fill_err_info_low(inst.get(), text, static_cast<int32_t>(strlen(text)));
        }
        fldr_fill_bad_data(inst.get(), "row", 3);
        done = true;
    });
    // The log thread may reach its write only after the lines are all in: wait
    // for both, the write still held.
    for (int i = 0; i < 5000 && !(done.load() && g_log_met.load()); i++) {
        usleep(1000);
    }
    const bool done_while_held = done.load();
    const bool met = g_log_met.load();
    g_log_held = false;
    writer.join();
    fldr_log_sys_destory(&inst->log_sys);
    fldr_file_set_write_fault(nullptr);
    EXPECT_TRUE(met);
    EXPECT_TRUE(done_while_held);
    const std::vector<std::string> got = bodies(slurp(dir_ + "/t.log"));
    ASSERT_EQ(got.size(), static_cast<size_t>(kLines));
    char text[16];
    for (int r = 0; r < kLines; r++) {
        snprintf(text, sizeof(text), "line %04d", r);
        ASSERT_EQ(got[r], text) << "line " << r;
    }
    const std::vector<std::string> bad = bodies(slurp(dir_ + "/t.bad"));
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[1], "row");
}

// A link of the user's own at the bad or log file's name is followed, as the user
// named it: its target receives the lines, made when it is not there yet (a bad
// file of mode 1 that is there is begun anew: the link goes, its target stays). A
// file the loader makes is the user's alone.
TEST_F(FldrLogSys, TheUsersOwnLinksAreFollowed)
{
    const std::string target = dir_ + "/target.txt";
    for (int32_t mode : {0, 1}) {
        for (const char* name : {"t.bad", "t.log"}) {
            for (bool there : {true, false}) {
                SCOPED_TRACE(std::to_string(mode) + " " + name + (there ? " -> file" : " -> none"));
                std::filesystem::remove(target);
                if (there) {
                    std::ofstream(target) << "keep\n";
                }
                std::filesystem::remove(dir_ + "/t.bad");
                std::filesystem::remove(dir_ + "/t.log");
                std::filesystem::create_symlink(target, dir_ + "/" + name);
                Inst inst;
                aim(inst.get(), mode, 3);
                ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
                EXPECT_EQ(fldr_fill_bad_data(inst.get(), "r1,a", 4), 0);
                fldr_log_sys_destory(&inst->log_sys);
                const bool begun_anew = mode == 1 && strcmp(name, "t.bad") == 0 && there;
                const auto st = std::filesystem::symlink_status(dir_ + "/" + name);
                EXPECT_EQ(std::filesystem::is_symlink(st), !begun_anew);
                if (begun_anew) {
                    EXPECT_EQ(slurp(dir_ + "/t.bad"), "r1,a");
                    EXPECT_EQ(slurp(target), "keep\n");
                    continue;
                }
                EXPECT_EQ(fldr_log_write_to_file((dir_ + "/" + name).c_str(), "line\n", 5), 0);
                const std::string got = slurp(target);
                if (strcmp(name, "t.bad") == 0) {
                    EXPECT_NE(got.find("r1,a"), std::string::npos) << got;
                }
                EXPECT_EQ(got.substr(got.size() - 5), "line\n") << got;
            }
        }
    }
    std::filesystem::remove(dir_ + "/t.bad");
    std::filesystem::remove(dir_ + "/t.log");
    Inst inst;
    aim(inst.get(), 0, 3);
    ASSERT_EQ(fldr_log_sys_init(inst.get()), 0);
    EXPECT_EQ(fldr_fill_bad_data(inst.get(), "r1,a", 4), 0);
    fldr_log_sys_destory(&inst->log_sys);
    EXPECT_EQ(fldr_log_write_to_file((dir_ + "/t2.log").c_str(), "line\n", 5), 0);
    for (const char* name : {"t.bad", "t.log", "t2.log"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::filesystem::status(dir_ + "/" + name).permissions(),
                  std::filesystem::perms(0600));
    }
}

// A log or bad file the load cannot take is named in the record and the message,
// with the reason: the user learns which of the two files to look at. A link
// another user planted at the name in a folder others can write is such a file,
// whether it leads to a file of the user's or to none.
TEST_F(FldrLogSys, ARefusedLogOrBadFileIsNamed)
{
    struct Case {
        const char* name;  // the file planted at
        const char* what;  // "link", "dangling" (another user's, in a shared folder) or "dir"
        int32_t code;
        const char* text;  // before the path
        const char* reason;
    };
    const char* kTheirs = "is a link of uid 65534 in a folder others can write";
    const Case kCases[] = {
        {"t.log", "link", -65024, "Open file failed", kTheirs},
        {"t.bad", "link", -65024, "Open file failed", kTheirs},
        {"t.log", "dangling", -65018, "Create file failed", kTheirs},
        {"t.bad", "dangling", -65018, "Create file failed", kTheirs},
        {"t.log", "dir", -65024, "Open file failed", "cannot be opened: Is a directory"},
        {"t.bad", "dir", -65024, "Open file failed", "cannot be opened: Is a directory"},
    };
    const std::string target = dir_ + "/target.txt";
    const std::string absent = dir_ + "/absent.txt";
    const std::string pub = dir_ + "/pub";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // the other user reaches pub through it
    std::filesystem::create_directory(pub);
    ASSERT_EQ(chmod(pub.c_str(), 01777), 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.what);
        const bool planted = strcmp(c.what, "dir") != 0;
        if (planted && !other_user::cannot_act().empty()) {
            GTEST_LOG_(INFO) << other_user::cannot_act();
            continue;
        }
        const std::string in = planted ? pub : dir_;
        for (const char* n : {"t.bad", "t.log"}) {
            std::filesystem::remove_all(in + "/" + n);
        }
        std::filesystem::remove(absent);
        std::ofstream(target) << "keep\n";
        const std::string path = in + "/" + c.name;
        if (!planted) {
            std::filesystem::create_directory(path);
        } else {
            ASSERT_TRUE(
                other_user::link_as_other(strcmp(c.what, "link") == 0 ? target : absent, path));
        }
        Inst inst;
        aim(inst.get(), 0, 3);
        fldr_file_init(&inst->opts.badfile, (in + "/t.bad").c_str());
        fldr_file_init(&inst->opts.log, (in + "/t.log").c_str());
        ASSERT_EQ(fldr_log_sys_init(inst.get()), c.code);
        const std::string want = std::string(c.text) + ": " + path + " (" + c.reason + ")";
        ASSERT_EQ(inst->diag.count, 1u);
        EXPECT_EQ(fldr_get_nth_diag_rec(&inst->diag.first, 1)->code, c.code);
        EXPECT_EQ(std::string(fldr_get_nth_diag_rec(&inst->diag.first, 1)->text), want);
        EXPECT_EQ(std::string(inst->last_msg), want);
        EXPECT_EQ(slurp(target), "keep\n");
        EXPECT_FALSE(std::filesystem::exists(absent));
    }
}

TEST(FldrLogHead, HeadsAndRowLengths)
{
    char head[300];
    fldr_log_set_head_info("", "T", head);
    EXPECT_EQ(strncmp(head, "xqfldr: ", 8), 0);
    EXPECT_EQ(strstr(head, "->"), nullptr);
    EXPECT_EQ(strlen(head), strlen("xqfldr: 2024-03-05 14:07:09 T "));
    fldr_log_set_head_info("S", "T", head);
    EXPECT_STREQ(head + strlen(head) - 5, "S->T ");

    struct Case {
        const char* bytes;
        const char* term;
        int32_t len;
    };
    for (const Case& c : {Case{"ab|cd|", "|", 3}, Case{"abcd", "|", 4}, Case{"ab\r\ncd", "\r\n", 4},
                          Case{"abc", "", 3}}) {
        EXPECT_EQ(fldr_get_bad_data_len(c.bytes, static_cast<int32_t>(strlen(c.bytes)), c.term,
                                        static_cast<int32_t>(strlen(c.term))),
                  c.len)
            << c.bytes;
    }
}

}  // namespace

namespace {

// Texts as the loader shows them: controls escaped, everything else as it was,
// a long text whole across the escaper's parts, and a cut that keeps no part of
// an escape or of a character.
TEST(FldrShowText, ControlsAreEscapedAndCutsKeepWholeEscapes)
{
    const std::string e_acute = "\xc3\xa9";
    struct Case {
        std::string text;
        size_t cap;
        std::string shown;
    };
    const Case kCases[] = {
        {"plain /a/b.bad", 64, "plain /a/b.bad"},
        {"a\x1b]0;X\x07\nB", 64, "a\\x1b]0;X\\x07\\x0aB"},
        {"a\\x1b", 64, "a\\x1b"},  // a shown text stays as it is
        {"ab\x1b", 6, "ab"},  // "\x1b" does not fit after "ab": none of it
        {std::string(255, 'x') + e_acute + "\x07", 1024, std::string(255, 'x') + e_acute + "\\x07"},
        {std::string(255, 'x') + "\xc2\x9b" + "y", 1024, std::string(255, 'x') + "\\xc2\\x9by"},
        {std::string(600, 'x') + "\n", 1024, std::string(600, 'x') + "\\x0a"},
        {std::string(600, 'x'), 100, std::string(99, 'x')},
        // A text outside UTF-8 is in a legacy multi-byte code: its characters stay,
        // its C0 controls and DEL are escaped, a cut keeps characters whole.
        {"\xd6\xd0\x1b]0;X\x07", 64, "\xd6\xd0\\x1b]0;X\\x07"},
        {"\xb9\x9b\n\x7f", 64, "\xb9\x9b\\x0a\\x7f"},
        {"\x81\x30\x81\x30\x0d", 64, "\x81\x30\x81\x30\\x0d"},
        {"\xd6\xd0\xd6\xd0", 4, "\xd6\xd0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shown.substr(0, 40));
        std::vector<char> out(c.cap, '#');
        EXPECT_EQ(fldr_show_text(c.text.c_str(), out.data(), out.size()), c.shown);
    }
    char head[300];
    fldr_log_set_head_info("S\n", std::string(200, 'T').append("\x1b").c_str(), head);
    EXPECT_NE(strstr(head, "S\\x0a->TTT"), nullptr) << head;
    EXPECT_EQ(strchr(head, '\n'), nullptr);
    EXPECT_LE(strlen(head), 299u);
}

}  // namespace
