/*
 * Tests the mutex and the read-write lock: exclusion under load, the reports for misuse and, for
 * the halting forms, the end of the process. Exclusion is shown with plain variables that come out
 * wrong if two holders overlap. One helper rebuilds the error text from the operation name and the
 * errno value, and it serves both the returned messages and the output expected from the death
 * tests.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "xq/os.h"

namespace {

std::string
failure_text(const char* what, int code)
{
    return std::string(what) + " failure, code = " + std::to_string(code);
}

}  // namespace

TEST(Mutex2, ExcludesUnderContention)
{
    os_mutex2 m;
    ASSERT_EQ(os_mutex2_create(&m), 1);
    os_mutex2_set_level(&m, 7);
    EXPECT_EQ(m.level, 7);
    long counter = 0; /* plain on purpose: only the mutex keeps it exact */
    constexpr int kThreads = 6, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; i++) {
                EXPECT_EQ(os_mutex2_enter(&m), 1);
                // The owner field reads -1 even while the mutex is held, so it cannot be used to
                // find the holder.
                EXPECT_EQ(m.owner, -1);
                // Reading, sometimes yielding and only then writing back widens the gap in which a
                // second holder would cause a lost update.
                long v = counter;
                if ((i & 63) == 0) {
                    std::this_thread::yield();
                }
                counter = v + 1;
                EXPECT_EQ(os_mutex2_exit(&m), 1);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, (long)kThreads * kRounds);
    EXPECT_EQ(os_mutex2_free(&m), 1);
}

/* Without the halt flag a misuse is reported to the caller and the lock stays
 * intact: relocking in the holding thread, releasing a mutex not held. */
TEST(Mutex2, LowFormsReportMisuseWithoutHalting)
{
    os_mutex2 m;
    os_mutex2_create(&m);
    char err[OS_ERR_DESC_SIZE] = "";

    EXPECT_EQ(os_mutex2_exit_low(&m, err, 0), 0);
    // The appended colon ends the number, so code 1 cannot match the start of a longer code; rfind
    // at position 0 tests for a prefix.
    EXPECT_EQ(std::string(err).rfind(failure_text("os_mutex_exit", EPERM) + ":", 0), 0u) << err;

    ASSERT_EQ(os_mutex2_enter_low(&m, err, 0), 1);
    // The refused relock adds no second hold: the single exit near the end has to succeed.
    EXPECT_EQ(os_mutex2_enter_low(&m, err, 0), 0);
    std::string text(err);
    EXPECT_EQ(text.rfind(failure_text("os_mutex_enter", EDEADLK) + ":", 0), 0u) << text;
    EXPECT_GT(text.size(), failure_text("os_mutex_enter", EDEADLK).size() + 1);

    /* Another thread may not release it either. */
    int other = -1;
    // Starting from -1, other becomes 0 only if the thread's call returned it. The null buffer is
    // accepted when no text is wanted.
    std::thread([&] { other = os_mutex2_exit_low(&m, nullptr, 0); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(os_mutex2_exit_low(&m, err, 0), 1);
    os_mutex2_free(&m);
}

using Mutex2DeathTest = testing::Test;

TEST_F(Mutex2DeathTest, RelockInSameThreadEndsTheProcess)
{
    // This style starts the test program anew for the child instead of only forking, which suits
    // code that uses threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            os_mutex2 m;
            os_mutex2_create(&m);
            os_mutex2_enter(&m);
            os_mutex2_enter(&m);
        },
        failure_text("os_mutex_enter", EDEADLK));
}

TEST_F(Mutex2DeathTest, UnlockOfUnownedMutexEndsTheProcess)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            os_mutex2 m;
            os_mutex2_create(&m);
            os_mutex2_exit(&m);
        },
        failure_text("os_mutex_exit", EPERM));
    // Being locked is not enough: the mutex is held here, but by a different thread than the one
    // that releases it.
    EXPECT_DEATH(
        {
            os_mutex2 m;
            os_mutex2_create(&m);
            os_mutex2_enter(&m);
            std::thread([&] { os_mutex2_exit(&m); }).join();
        },
        failure_text("os_mutex_exit", EPERM));
}

TEST(RwLock, ReadersOverlapWritersExclude)
{
    os_rwlock lock;
    ASSERT_EQ(os_rwlock_create(&lock), 0);

    /* Every reader holds the lock until all readers are inside at once: this only
     * finishes when shared holders really overlap. */
    constexpr int kReaders = 4;
    std::atomic<int> inside{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; i++) {
        readers.emplace_back([&] {
            EXPECT_EQ(os_rwlock_s_lock(&lock), 0);
            inside.fetch_add(1);
            while (inside.load() < kReaders) {
                std::this_thread::yield();
            }
            EXPECT_EQ(os_rwlock_s_unlock(&lock), 0);
        });
    }
    for (auto& t : readers) {
        t.join();
    }

    /* Writers move a plain pair from (n, n) to (n+1, n+1) in two steps; a reader
     * that ever sees the halves differ saw a writer inside. */
    long a = 0, b = 0;
    // Several readers may set this at once, so the flag is atomic while a and b stay plain.
    std::atomic<bool> torn{false};
    constexpr int kWriters = 3, kReaderThreads = 3, kRounds = 5000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; w++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; i++) {
                os_rwlock_x_lock(&lock);
                a++;
                // Yielding between the halves in every 32nd round invites a reader in while a is
                // one ahead of b.
                if ((i & 31) == 0) {
                    std::this_thread::yield();
                }
                b++;
                os_rwlock_x_unlock(&lock);
            }
        });
    }
    for (int r = 0; r < kReaderThreads; r++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; i++) {
                os_rwlock_s_lock(&lock);
                if (a != b) {
                    torn = true;
                }
                os_rwlock_s_unlock(&lock);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_FALSE(torn.load());
    EXPECT_EQ(a, (long)kWriters * kRounds);
    EXPECT_EQ(b, a);
    EXPECT_EQ(os_rwlock_free(&lock), 0);
}
