/*
 * Tests the atomic counter operations and the count of mutex users. A helper starts several
 * threads on one body and joins them, so totals are read only after the concurrent part is over.
 * The tests check that no increment is lost, what each operation returns, and that an exchange
 * hands on each old value once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/os_priv.h"
#include "xq/os.h"

namespace {

constexpr int kThreads = 8;
constexpr int kIncrements = 20000;

// The body is copied into each thread and gets the thread's index; what it captures by reference
// stays alive because the join comes before the return.
template <typename Body>
void
run_threads(int n, Body body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < n; i++) {
        threads.emplace_back(body, i);
    }
    for (auto& t : threads) {
        t.join();
    }
}

}  // namespace

TEST(Interlock, ConcurrentIncrementsAreNotLost)
{
    volatile int32_t c32 = 0;
    // The low word starts at 0xFFFFFFF0, so the 16th increment carries into the high word.
    volatile int64_t c64 = 0x7FFFFFFF0LL; /* crosses the 32-bit boundary */
    volatile int32_t up_down = 0;
    run_threads(kThreads, [&](int) {
        for (int i = 0; i < kIncrements; i++) {
            os_interlock_inc(&c32);
            os_interlock_inc64(&c64);
            os_interlock_add(&up_down, 3);
            os_interlock_dec(&up_down);
        }
    });
    EXPECT_EQ(os_interlock_read(&c32), kThreads * kIncrements);
    EXPECT_EQ(os_interlock_read64(&c64), 0x7FFFFFFF0LL + kThreads * kIncrements);
    EXPECT_EQ(os_interlock_read(&up_down), 2 * kThreads * kIncrements);
}

TEST(Interlock, ResultsAndPreviousValue)
{
    // inc, dec and add return the new value, write returns the previous one.
    volatile int32_t c = 5;
    EXPECT_EQ(os_interlock_inc(&c), 6);
    EXPECT_EQ(os_interlock_dec(&c), 5);
    EXPECT_EQ(os_interlock_add(&c, -7), -2);
    EXPECT_EQ(os_interlock_write(&c, 40), -2);
    EXPECT_EQ(os_interlock_write(&c, INT32_MIN), 40);
    os_interlock_set(&c, 9);
    EXPECT_EQ(os_interlock_read(&c), 9);
    volatile int64_t c64 = -1;
    EXPECT_EQ(os_interlock_inc64(&c64), 0);
}

/* Concurrent writes hand each previous value out exactly once: every thread
 * stores its own tokens, and the chain of returned values covers them all. */
TEST(Interlock, WriteHandsOutEveryPreviousValueOnce)
{
    volatile int32_t slot = -1;
    std::vector<std::vector<int32_t>> seen(kThreads);
    constexpr int kPerThread = 5000;
    run_threads(kThreads, [&](int t) {
        for (int i = 0; i < kPerThread; i++) {
            seen[t].push_back(os_interlock_write(&slot, t * kPerThread + i));
        }
    });
    // Index 0 counts the initial -1, hence the shift by one. The value left in the slot at the end
    // was returned to no thread and is added separately.
    std::vector<int> count(kThreads * kPerThread + 1, 0);
    for (const auto& v : seen) {
        for (int32_t x : v) {
            count[x + 1]++;
        }
    }
    count[os_interlock_read(&slot) + 1]++;
    for (size_t i = 0; i < count.size(); i++) {
        ASSERT_EQ(count[i], 1) << "value " << (int)i - 1;
    }
}

TEST(Interlock, MutexUserCount)
{
    int32_t before = os_mutex2_users();
    os_mutex2_init();
    os_mutex2_init();
    EXPECT_EQ(os_mutex2_users(), before + 2);
    os_mutex2_deinit();
    os_mutex2_deinit();
    EXPECT_EQ(os_mutex2_users(), before);
}
