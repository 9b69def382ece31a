// The trace log against real files in a temporary directory.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xq/cfg_fam.h"
#include "xq/os.h"
#include "xq/tlog.h"

namespace {

// Gives each test a settings record it can edit directly and a private directory for the trace
// files. The defaults are buffered writing by a flush thread, no switching and no limit on files;
// a test changes cfg_ before tlog_sys_open when the setting matters at opening. The library owns
// the record, so cfg_ must not be used after tlog_cfg_deinit.
class TlogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tlog_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(tlog_cfg_init(nullptr), 0);
        cfg_ = tlog_get_cfg();
        ASSERT_NE(cfg_, nullptr);
        snprintf(cfg_->path, sizeof cfg_->path, "%s/", dir_.c_str());
        cfg_->trc_flag = 1;
        cfg_->asyn_flag = 1;
        cfg_->switch_mode = 0;
        cfg_->max_files = -1;
        cfg_->buf_size_kb = 64;
        cfg_->n_buf = 2;
    }
    void TearDown() override
    {
        // Closing comes first so that buffered lines are written while the settings still exist.
        // It does no harm when a test never opened the log or has closed it already. The files go
        // next, because rmdir removes only an empty directory.
        tlog_sys_close(nullptr);
        tlog_cfg_deinit(nullptr);
        for (const auto& f : Files()) {
            unlink((dir_ + "/" + f).c_str());
        }
        rmdir(dir_.c_str());
    }
    // Trace file names in name order, which is opening order.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        DIR* d = opendir(dir_.c_str());
        if (d == nullptr) {
            return out;
        }
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".trc") == 0) {
                out.push_back(n);
            }
        }
        closedir(d);
        // "<program>_<stamp>[_<n>].trc": by stamp, then by number.
        auto key = [](const std::string& n) {
            size_t at = n.find('_') + 1;
            std::string stamp = n.substr(at, 14);
            // After the 14 characters of the stamp comes '_' in a numbered file and '.' in one
            // without a number, which counts as 0. Comparing numbers puts _10 after _2, where
            // plain text order would put it before.
            int num = n[at + 14] == '_' ? atoi(n.c_str() + at + 15) : 0;
            return std::make_pair(stamp, num);
        };
        std::sort(out.begin(), out.end(),
                  [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
        return out;
    }
    std::vector<std::string> Lines(const std::string& name) const
    {
        std::vector<std::string> out;
        std::ifstream in(dir_ + "/" + name);
        for (std::string l; std::getline(in, l);) {
            out.push_back(l);
        }
        return out;
    }
    // Joins the files in opening order, so lines come back in the order they were written even
    // across a switch.
    std::vector<std::string> AllLines() const
    {
        std::vector<std::string> out;
        for (const auto& f : Files()) {
            for (auto& l : Lines(f)) {
                out.push_back(l);
            }
        }
        return out;
    }

    std::string dir_;
    tlog_cfg* cfg_ = nullptr;
};

// Kind k: class (k / 1000) & 1, bit k % 64; 7000..7002 are class 1, bits 24..26.
TEST_F(TlogFixture, KindTest)
{
    cfg_->all_flag = 0;
    cfg_->mdl_mask[0] = 0;
    // 7000 % 64 is 24 and 7002 % 64 is 26, so bit 25, for 7001, stays clear.
    cfg_->mdl_mask[1] = (1ull << 24) | (1ull << 26);
    cfg_->mdl_mask_all = cfg_->mdl_mask[1];
    struct Case {
        int32_t kind;
        int32_t on;
    };
    // 1048 is on because it shares class 1 and bit 24 with 7000. Kind 24 has the same bit but
    // class 0, 2024 falls in class 0 too as 2 & 1 is 0, and a negative kind is off.
    const Case cases[] = {{7000, 1}, {7001, 0}, {7002, 1}, {24, 0}, {1048, 1}, {2024, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(tlog_need_trc_ex(c.kind) != 0, c.on != 0);
    }
    // all_flag overrides the masks, and trc_flag at 0 in turn overrides all_flag.
    cfg_->all_flag = 1;
    EXPECT_NE(tlog_need_trc_ex(7001), 0);
    cfg_->trc_flag = 0;
    EXPECT_EQ(tlog_need_trc_ex(7000), 0);
    tlog_cfg_deinit(nullptr);
    EXPECT_EQ(tlog_need_trc_ex(7000), 0);  // no record: off
    tlog_trace_ex(nullptr, __FILE__, __LINE__, __func__, 0, 0, 7000, "nowhere");
}

TEST_F(TlogFixture, LineLayout)
{
    cfg_->asyn_flag = 0;
    cfg_->tag_flag = 1;
    ASSERT_EQ(tlog_sys_open(nullptr, "lay"), 0);
    // A second open while the log is open returns 1 and changes no file; one file is found at the
    // end.
    EXPECT_EQ(tlog_sys_open(nullptr, "lay"), 1);
    // The line break inside the message is written as a space, which keeps one record on one line.
    tlog_trace_ex(nullptr, "a.cpp", 12, "fn", 0, 0, 7000, "x=%d\ny", 5);
    // Both flags are changed with the log open and take effect on the next line, so they are read
    // for each line and not just at opening.
    cfg_->pos_flag = 0;
    cfg_->tag_flag = 0;
    tlog_trace_ex(nullptr, "a.cpp", 13, "fn", 0, 0, 7000, "plain");
    auto lines = AllLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" [fn] x=5 y [a.cpp:12]"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].back(), ']');
    EXPECT_EQ(lines[1].substr(lines[1].size() - 6), " plain");
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("lay_", 0), 0u);
    EXPECT_EQ(files[0].size(), strlen("lay_YYYYMMDDhhmmss.trc"));
}

TEST_F(TlogFixture, ThreadsKeepTheirOrder)
{
    ASSERT_EQ(tlog_sys_open(nullptr, "ord"), 0);
    constexpr int kThreads = 6, kLines = 400;
    std::vector<std::thread> th;
    for (int t = 0; t < kThreads; t++) {
        th.emplace_back([t] {
            for (int i = 0; i < kLines; i++) {
                tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "t%d n%d", t, i);
            }
        });
    }
    for (auto& x : th) {
        x.join();
    }
    // Dropping is allowed when buffers are full, so the exact count below holds only if nothing
    // was dropped. The close that follows writes out what is still buffered before the files are
    // read.
    EXPECT_EQ(tlog_sys_n_dropped(), 0u);
    tlog_sys_close(nullptr);
    std::vector<int> next(kThreads, 0);
    int total = 0;
    for (const auto& l : AllLines()) {
        int t = -1, n = -1;
        const char* p = strstr(l.c_str(), " t");
        ASSERT_NE(p, nullptr) << l;
        ASSERT_EQ(sscanf(p, " t%d n%d", &t, &n), 2) << l;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // next[t] is the number due from thread t. A lost, repeated or swapped line fails here,
        // while lines of different threads may mix freely.
        EXPECT_EQ(n, next[t]) << l;
        next[t] = n + 1;
        total++;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(TlogFixture, SynchronousLineIsOnDiskAtReturn)
{
    cfg_->asyn_flag = 0;
    ASSERT_EQ(tlog_sys_open(nullptr, "syn"), 0);
    for (int i = 0; i < 3; i++) {
        tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "line %d", i);
        // The file is read with the log still open and no flush, so the line must have been
        // written before the call returned.
        auto lines = AllLines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(i + 1));
        EXPECT_NE(lines.back().find("line " + std::to_string(i)), std::string::npos);
    }
}

TEST_F(TlogFixture, SwitchByCountKeepsMaxFiles)
{
    cfg_->switch_mode = 1;
    // Mode 1 counts lines: r0 to r54 at ten a file make six files. The three that stay hold r30 to
    // r39, r40 to r49 and r50 to r54.
    cfg_->switch_limit = 10;
    cfg_->max_files = 3;
    ASSERT_EQ(tlog_sys_open(nullptr, "cnt"), 0);
    for (int i = 0; i < 55; i++) {
        tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "r%d", i);
    }
    tlog_sys_close(nullptr);
    auto files = Files();
    ASSERT_EQ(files.size(), 3u);  // six files made, the three oldest removed
    std::vector<size_t> sizes;
    for (const auto& f : files) {
        sizes.push_back(Lines(f).size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 10, 5}));
    auto lines = AllLines();
    EXPECT_NE(lines.front().find(" r30"), std::string::npos);
    EXPECT_NE(lines.back().find(" r54"), std::string::npos);
}

TEST_F(TlogFixture, SwitchBySize)
{
    cfg_->switch_mode = 2;
    cfg_->switch_limit = 1;  // megabytes
    ASSERT_EQ(tlog_sys_open(nullptr, "siz"), 0);
    std::string pad(400, 's');
    // 4000 lines of a little over 400 bytes come to more than one megabyte and less than two, so
    // exactly one switch is due.
    for (int i = 0; i < 4000; i++) {
        tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "%s", pad.c_str());
    }
    tlog_sys_close(nullptr);
    auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    size_t first = 0;
    for (const auto& l : Lines(files[0])) {
        // The added 1 is the line break that getline takes off; without it the sum would fall
        // short of the size on disk.
        first += l.size() + 1;
    }
    EXPECT_GE(first, 1024u * 1024u);
    EXPECT_LT(first, 1024u * 1024u + 500u);  // switched at the first line past the limit
    EXPECT_EQ(Lines(files[0]).size() + Lines(files[1]).size(), 4000u);
}

TEST_F(TlogFixture, ReloadTurningTracingOffStopsLines)
{
    cfg_->asyn_flag = 0;
    ASSERT_EQ(tlog_sys_open(nullptr, "rld"), 0);
    tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "before");
    tlog_sys_reload(nullptr);  // a client's TRC_LOG is 0
    EXPECT_EQ(cfg_->trc_flag, 0u);
    EXPECT_EQ(tlog_need_trc_ex(1), 0);
    tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "after");
    // Pushes out anything still buffered, so a missing "after" means the line was never accepted.
    tlog_sys_flush();
    auto lines = AllLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("before"), std::string::npos);
}

TEST_F(TlogFixture, FullBuffersDropAndCount)
{
    // One buffer of 1 KB holds fewer than five of these lines, so the writer can outrun the flush
    // thread. How many are lost depends on timing; the test asks only that written and dropped
    // lines add up to 2000.
    cfg_->buf_size_kb = 1;
    cfg_->buf_limit_kb = 1;
    cfg_->n_buf = 1;
    ASSERT_EQ(tlog_sys_open(nullptr, "drp"), 0);
    constexpr int kLines = 2000;
    std::string pad(200, 'p');
    for (int i = 0; i < kLines; i++) {
        tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "d%d %s", i, pad.c_str());
    }
    uint64_t dropped = tlog_sys_n_dropped();
    tlog_sys_close(nullptr);
    auto lines = AllLines();
    EXPECT_EQ(lines.size() + dropped, static_cast<size_t>(kLines));
    int last = -1;
    for (const auto& l : lines) {
        int n = -1;
        ASSERT_EQ(sscanf(strstr(l.c_str(), " d"), " d%d", &n), 1);
        // Gaps in the numbers are expected where lines were dropped, but no line may repeat or
        // come out of order.
        EXPECT_GT(n, last);
        last = n;
    }
}

TEST_F(TlogFixture, FlushThreadEndsAtClose)
{
    uint32_t before = mgr_thread_count();
    ASSERT_EQ(tlog_sys_open(nullptr, "thr"), 0);
    // The fixture's asyn_flag of 1 makes opening start one flush thread, and closing must wait
    // until it has ended for the count to be back at once.
    EXPECT_EQ(mgr_thread_count(), before + 1);
    tlog_sys_close(nullptr);
    EXPECT_EQ(mgr_thread_count(), before);
    tlog_sys_close(nullptr);  // closed: nothing
    tlog_trace_ex(nullptr, nullptr, 0, nullptr, 0, 0, 1, "closed");
    // Opening and closing without a line leaves no file behind, and a trace after the close does
    // not create one.
    EXPECT_TRUE(Files().empty());
}

}  // namespace
