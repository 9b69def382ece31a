/*
 * Checks a registry that maps thread ids to names, through its register, look-up, count and
 * unregister calls. The tests compare against a count taken at the start, so entries already
 * present do not disturb them, and they take out what they put in. One test covers single-thread
 * behaviour such as cut names and missing entries; the other has several threads register, read
 * and unregister at once on ids that do not overlap.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "xq/os.h"

TEST(ThreadRegistry, EntriesAppearAndVanish)
{
    uint32_t before = mgr_thread_count();
    const std::string long_name(100, 'n');
    ASSERT_EQ(mgr_thread_reg(1001, "alpha"), 0);
    ASSERT_EQ(mgr_thread_reg(1002, long_name.c_str()), 0);
    ASSERT_EQ(mgr_thread_reg(1003, nullptr), 0);
    EXPECT_EQ(mgr_thread_count(), before + 3);

    char name[MGR_THREAD_NAME_SIZE];
    ASSERT_EQ(mgr_thread_get_name(1001, name, sizeof name), 1);
    EXPECT_STREQ(name, "alpha");
    ASSERT_EQ(mgr_thread_get_name(1002, name, sizeof name), 1);
    // An overlong name is cut on registration or reading, not refused, and one byte stays for the
    // terminator.
    EXPECT_EQ(std::string(name), long_name.substr(0, MGR_THREAD_NAME_SIZE - 1));
    char small[3];
    ASSERT_EQ(mgr_thread_get_name(1001, small, sizeof small), 1);
    EXPECT_STREQ(small, "al");
    ASSERT_EQ(mgr_thread_get_name(1003, name, sizeof name), 1);
    EXPECT_STREQ(name, "");

    mgr_thread_unreg(1002);
    EXPECT_EQ(mgr_thread_get_name(1002, name, sizeof name), 0);
    EXPECT_EQ(mgr_thread_get_name(1001, name, sizeof name), 1); /* others stay */
    mgr_thread_unreg(1002); /* no entry: ignored */
    mgr_thread_unreg(1001);
    mgr_thread_unreg(1003);
    EXPECT_EQ(mgr_thread_count(), before);
}

TEST(ThreadRegistry, ConcurrentThreadsKeepTheirOwnEntries)
{
    constexpr int kThreads = 8, kRounds = 500;
    uint32_t before = mgr_thread_count();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; i++) {
                // Id ranges are disjoint: with 500 rounds, thread 1 owns 5000500 to 5000999.
                os_thread_id id = 5000000 + (os_thread_id)(t * kRounds + i);
                std::string mine = "t" + std::to_string(t) + "_" + std::to_string(i);
                ASSERT_EQ(mgr_thread_reg(id, mine.c_str()), 0);
                char name[MGR_THREAD_NAME_SIZE];
                ASSERT_EQ(mgr_thread_get_name(id, name, sizeof name), 1);
                ASSERT_EQ(mine, name);
                if (i % 2 == 0) {
                    mgr_thread_unreg(id);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Even rounds unregister themselves, so 250 entries per thread, 2000 in all, remain.
    EXPECT_EQ(mgr_thread_count(), before + kThreads * kRounds / 2);
    // Half of these ids are already gone; the sweep relies on unregistering an absent id being
    // harmless.
    for (int k = 0; k < kThreads * kRounds; k++) {
        mgr_thread_unreg(5000000 + (os_thread_id)k);
    }
    EXPECT_EQ(mgr_thread_count(), before);
}
