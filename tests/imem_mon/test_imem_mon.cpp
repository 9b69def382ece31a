/*
 * Checks a registry that records heap blocks and mutexes between di_mem_init and di_mem_deinit
 * and, at deinit, writes whatever is still recorded to a log in the working directory. The fixture
 * gives a test an empty directory, so the log, or its absence, can be judged from the directory
 * alone. Deinit drops the records but not the objects, so tests release the leftovers themselves
 * afterwards. One test arms a heap hook through two globals, which have to be set before the hook
 * is installed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/os_heap.h"
#include "xq/imem.h"
#include "../support/planted_files.h"

namespace {

namespace fs = std::filesystem;

// Runs the test inside a fresh temporary working directory, since the leak log
// is written relative to it.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything can fail: gtest runs TearDown even when SetUp ends in a fatal
        // failure.
        old_ = fs::current_path();
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/xq_imem_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        // Leave the directory before deleting it, or the process would be left with a working
        // directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Returns the lines sorted, so expected lists must be in sorted order too, whatever order the
    // registry writes in. A missing file gives an empty list, because getline fails at once.
    static std::vector<std::string> read_lines(const fs::path& p)
    {
        std::vector<std::string> lines;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    fs::path old_;
    fs::path dir_;
};

TEST_F(InTempDir, LeakLogListsWhatRemains)
{
    di_mem_mgmt mgmt;
    ASSERT_EQ(di_mem_init(1, &mgmt, "vexa_leak.log"), 0);
    EXPECT_EQ(mgmt.track, 1);

    void* kept = di_malloc(&mgmt, 100, "keep.cpp", 7);
    void* freed = di_malloc(&mgmt, 50, "gone.cpp", 9);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    // Takes the 50-byte block off the record, so no gone.cpp line may appear below.
    di_free(&mgmt, freed);

    os_mutex2 kept_mutex;
    os_mutex2 freed_mutex;
    char err[OS_ERR_DESC_SIZE] = "";
    ASSERT_EQ(di_create_mutex_with_desc(&mgmt, &kept_mutex, err, "lock.cpp", 3), 1);
    ASSERT_EQ(di_create_mutex_with_desc(&mgmt, &freed_mutex, err, "lock.cpp", 4), 1);
    // The two mutexes differ only in their line number, 3 and 4, so the log shows whether the
    // right record was removed.
    EXPECT_EQ(di_free_mutex_with_desc(&mgmt, &freed_mutex, err), 1);

    os_shared_mutex kept_shared;
    ASSERT_EQ(di_create_shared_mutex(&mgmt, &kept_shared, err, "shm.cpp", 11), 1);

    di_mem_deinit(&mgmt);
    // The struct stays usable after deinit: the releases at the end of the test pass the same
    // mgmt, now with track 0 and no table.
    EXPECT_EQ(mgmt.track, 0);
    EXPECT_EQ(mgmt.table, nullptr);

    EXPECT_EQ(read_lines(dir_ / "vexa_leak.log"),
              (std::vector<std::string>{"100 bytes keep.cpp:7", "mutex lock.cpp:3",
                                        "shared mutex shm.cpp:11"}));

    // What was left stays usable as plain OS objects after the registry is gone.
    di_free(&mgmt, kept);
    EXPECT_EQ(di_free_mutex_with_desc(&mgmt, &kept_mutex, nullptr), 1);
    EXPECT_EQ(di_free_shared_mutex_with_desc(&mgmt, &kept_shared, nullptr), 1);
}

TEST_F(InTempDir, NoFileWhenNothingRemainsOrTrackingIsOff)
{
    di_mem_mgmt tracked;
    ASSERT_EQ(di_mem_init(1, &tracked, "vexa_leak.log"), 0);
    // Freed at once, so this registry is tracking but empty when it is closed.
    di_free(&tracked, di_malloc(&tracked, 10, __FILE__, __LINE__));
    di_mem_deinit(&tracked);

    // The driver's own copy starts like this: untracked, the name not kept.
    di_mem_mgmt untracked;
    ASSERT_EQ(di_mem_init(0, &untracked, "xqodbc_leak.log"), 0);
    EXPECT_EQ(untracked.track, 0);
    EXPECT_STREQ(untracked.leak_log, "");
    void* left = di_malloc(&untracked, 10, __FILE__, __LINE__);
    ASSERT_NE(left, nullptr);
    os_mutex2 m;
    ASSERT_EQ(di_create_mutex_with_desc(&untracked, &m, nullptr, __FILE__, __LINE__), 1);
    // A block and a mutex are still alive here, but with track 0 there is no record of them and
    // nothing to write.
    di_mem_deinit(&untracked);
    di_free(&untracked, left);
    EXPECT_EQ(di_free_mutex_with_desc(&untracked, &m, nullptr), 1);

    // Covers both halves: a log under either name would make the directory non-empty.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(InTempDir, LeakLogDoesNotFollowALink)
{
    // The link dangles on purpose. Writing through it would create the target, which the last
    // check would find.
    fs::create_symlink(dir_ / "target", dir_ / "vexa_leak.log");
    di_mem_mgmt mgmt;
    ASSERT_EQ(di_mem_init(1, &mgmt, "vexa_leak.log"), 0);
    void* kept = di_malloc(&mgmt, 1, __FILE__, __LINE__);
    di_mem_deinit(&mgmt);
    // The registry is closed, and plain free is enough to release a block from di_malloc.
    free(kept);
    EXPECT_FALSE(fs::exists(dir_ / "target"));
}

// The leak list goes to the working directory at unload: whatever another user
// planted at the log's name (a FIFO would hold the exit) receives nothing.
TEST_F(InTempDir, LeakLogRefusesWhatOthersPlanted)
{
    const fs::path at = dir_ / "xqodbc_leak.log", victim = dir_ / "victim",
                   absent = dir_ / "absent";
    for (const planted::Case& c : planted::kPlants) {
        SCOPED_TRACE(c.name);
        // Returns an empty string when the case was set up, otherwise the reason it could not be,
        // and the case is then skipped rather than failed.
        const std::string skip = planted::plant(c.kind, at, victim, absent);
        if (!skip.empty()) {
            GTEST_LOG_(INFO) << "not planted: " << skip;
            continue;
        }
        di_mem_mgmt mgmt;
        ASSERT_EQ(di_mem_init(1, &mgmt, "xqodbc_leak.log"), 0);
        // One byte left over gives deinit something to report; with nothing recorded it would not
        // write a log and the case would prove nothing.
        void* kept = di_malloc(&mgmt, 1, __FILE__, __LINE__);
        di_mem_deinit(&mgmt);
        free(kept);
        EXPECT_TRUE(planted::untouched(c.kind, at, victim, absent));
        // Frees the name for the next case. If a link was planted, this removes the link and not
        // what it points to.
        fs::remove(at);
    }
}

// The OS heap refuses its Nth allocation after the mark, once.
std::atomic<int> g_heap_calls{0};
int g_refuse_at = 0;

int32_t
refuse_nth(size_t)
{
    // fetch_add returns the old count, so adding 1 numbers the calls from 1. With g_refuse_at 3,
    // calls 1 and 2 pass, call 3 is refused, and call 4 onwards passes again because the count has
    // moved on.
    return g_heap_calls.fetch_add(1) + 1 == g_refuse_at ? 1 : 0;
}

constexpr const char* kLostOne = "records lost: 1 (objects the registry could not record are not "
                                 "listed)";
constexpr const char* kLostThree = "records lost: 3 (objects the registry could not record are "
                                   "not listed)";

// Whichever of the registry's own allocations is refused, the objects stand and the
// leak log says how many records it lost, so an incomplete list is never taken for
// the whole one.
struct RefusalCase {
    const char* name;
    int refuse_at;  // 1: the buckets (at start), 3: the first record array of a bucket
    std::vector<std::string> log;
};
// Three objects are created per case. Without buckets none can be recorded, hence three lost. With
// the record array refused only the first block, gone.cpp, loses its record, and the two later
// objects are listed as usual.
const RefusalCase kRefusals[] = {
    {"buckets", 1, {kLostThree}},
    {"record array", 3, {"48 bytes kept.cpp:2", "mutex lock.cpp:3", kLostOne}},
};

TEST_F(InTempDir, RefusedRegistryAllocationIsCountedInTheLeakLog)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        // Reset before the hook goes in, so counting starts with the allocations of di_mem_init in
        // each case.
        g_heap_calls = 0;
        g_refuse_at = c.refuse_at;
        os_heap_set_fault(refuse_nth);
        di_mem_mgmt mgmt;
        // Start-up succeeds and tracking stays on even when the buckets were refused.
        ASSERT_EQ(di_mem_init(1, &mgmt, "vexa_leak.log"), 0);
        EXPECT_EQ(mgmt.track, 1);
        void* gone = di_malloc(&mgmt, 64, "gone.cpp", 1);
        void* kept = di_malloc(&mgmt, 48, "kept.cpp", 2);
        os_mutex2 lock;
        ASSERT_EQ(di_create_mutex_with_desc(&mgmt, &lock, nullptr, "lock.cpp", 3), 1);
        os_heap_set_fault(nullptr);
        ASSERT_NE(gone, nullptr);
        ASSERT_NE(kept, nullptr);
        // Writes the full 64 bytes to show that the block is whole although its record was lost.
        memset(gone, 0x5a, 64);
        // Freeing a block that has no record does not lower the lost count: the log still says 1
        // or 3.
        di_free(&mgmt, gone);
        di_mem_deinit(&mgmt);
        // Deinit clears the counter, so the figure can only be read from the log afterwards.
        EXPECT_EQ(mgmt.lost, 0u);
        EXPECT_EQ(read_lines(dir_ / "vexa_leak.log"), c.log);
        free(kept);
        EXPECT_EQ(di_free_mutex_with_desc(&mgmt, &lock, nullptr), 1);
        fs::remove(dir_ / "vexa_leak.log");
    }
}

// Runs outside the temporary directory; what it creates is released before deinit, so no log is
// due.
TEST(ImemMon, EdgeArguments)
{
    EXPECT_EQ(di_mem_init(1, nullptr, "x"), -1);
    di_mem_deinit(nullptr);

    di_mem_mgmt mgmt;
    // A name of 400 characters is cut to the limit, not refused.
    ASSERT_EQ(di_mem_init(1, &mgmt, std::string(400, 'n').c_str()), 0);
    EXPECT_EQ(strlen(mgmt.leak_log), static_cast<size_t>(DI_LEAK_LOG_NAME_MAX));
    EXPECT_EQ(di_malloc(&mgmt, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(di_malloc(nullptr, 0, __FILE__, __LINE__), nullptr);
    di_free(&mgmt, nullptr);
    // A block from before tracking (or another registry) is freed without a record.
    void* foreign = malloc(8);
    di_free(&mgmt, foreign);

    char err[OS_ERR_DESC_SIZE] = "";
    // Failure is 0 here, unlike di_mem_init, which returns 0 for success. The description buffer
    // is filled on failure and may be null, as the calls below show.
    EXPECT_EQ(di_create_mutex_with_desc(&mgmt, nullptr, err, __FILE__, __LINE__), 0);
    EXPECT_NE(err[0], '\0');
    EXPECT_EQ(di_free_mutex_with_desc(&mgmt, nullptr, nullptr), 0);
    EXPECT_EQ(di_create_shared_mutex(&mgmt, nullptr, nullptr, __FILE__, __LINE__), 0);
    EXPECT_EQ(di_free_shared_mutex_with_desc(&mgmt, nullptr, nullptr), 0);
    di_mem_deinit(&mgmt);
}

TEST_F(InTempDir, EightThreadsShareOneRegistry)
{
    di_mem_mgmt mgmt;
    ASSERT_EQ(di_mem_init(1, &mgmt, "leak.log"), 0);
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // Sized before the threads start. Each thread touches only its own element, so no lock is
    // needed.
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&mgmt, &kept, t] {
            std::vector<void*> live;
            for (int i = 0; i < kRounds; i++) {
                // Size t + 1 and line t make each thread's leftover distinct: thread 0 leaves "1
                // bytes t.cpp:0", thread 7 "8 bytes t.cpp:7".
                live.push_back(di_malloc(&mgmt, static_cast<size_t>(t + 1), "t.cpp", t));
                // Rounds 0, 3, ... 1998 keep their block, which leaves 667 per thread; the loop
                // below frees 666 of them.
                if (i % 3 != 0) {
                    di_free(&mgmt, live.back());
                    live.pop_back();
                }
            }
            // Free all but the last one, oldest first (the slow end of a bucket).
            for (size_t i = 0; i + 1 < live.size(); i++) {
                di_free(&mgmt, live[i]);
            }
            kept[t].push_back(live.back());
        });
    }
    // Every thread must have finished with the registry before it is torn down.
    for (auto& th : threads) {
        th.join();
    }
    di_mem_deinit(&mgmt);

    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; t++) {
        expected.push_back(std::to_string(t + 1) + " bytes t.cpp:" + std::to_string(t));
        free(kept[t][0]);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read_lines(dir_ / "leak.log"), expected);
}

}  // namespace
