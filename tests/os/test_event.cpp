/*
 * Exercises a manual-reset event and a counting semaphore with real threads. The event tests show
 * that one set releases all waiters and holds until a reset, and that two events can pass a turn
 * between two threads. The semaphore test balances producers against consumers and then checks
 * that nothing is left. A timed wait answers 1 when it was satisfied and 0 when it ran out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "xq/os.h"

TEST(Event2, SetReleasesEveryWaiterAndStaysSet)
{
    os_event2 ev;
    char err[OS_ERR_DESC_SIZE];
    ASSERT_EQ(os_event2_create_with_desc(&ev, err), 1);
    EXPECT_EQ(os_event2_wait_timeout(&ev, 1), 0); /* created not set */

    constexpr int kWaiters = 5;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; i++) {
        // A waiter may start only after the set below and still passes, because the event stays
        // set. Copying i keeps each waiter's choice of call fixed while the loop goes on.
        waiters.emplace_back([&, i] {
            if (i % 2 == 0) {
                os_event2_wait(&ev);
            } else {
                EXPECT_EQ(os_event2_wait_timeout(&ev, 3600 * 1000), 1);
            }
            released.fetch_add(1);
        });
    }
    os_event2_set(&ev);
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released.load(), kWaiters);

    /* Still set: later waits return at once, a second set changes nothing. */
    os_event2_wait(&ev);
    os_event2_set(&ev);
    EXPECT_EQ(os_event2_wait_timeout(&ev, 0), 1);

    os_event2_reset(&ev);
    EXPECT_EQ(os_event2_wait_timeout(&ev, 0), 0);
    EXPECT_EQ(os_event2_wait_timeout(&ev, 20), 0);
    EXPECT_EQ(os_event2_free_with_desc(&ev, err), 1);
}

/* Two threads hand a turn back and forth with a pair of events; the plain counter
 * is only ever touched by the thread whose turn it is. */
TEST(Event2, PingPongKeepsTurns)
{
    os_event2 ping, pong;
    os_event2_create(&ping);
    os_event2_create(&pong);
    constexpr int kRounds = 2000;
    long counter = 0;
    std::thread peer([&] {
        for (int i = 0; i < kRounds; i++) {
            os_event2_wait(&ping);
            // The reset must come before pong is set. After that the main thread may set ping
            // again, and a later reset would wipe out that signal and leave both threads waiting.
            os_event2_reset(&ping);
            EXPECT_EQ(counter, 2L * i + 1);
            counter++;
            os_event2_set(&pong);
        }
    });
    for (int i = 0; i < kRounds; i++) {
        EXPECT_EQ(counter, 2L * i);
        counter++;
        os_event2_set(&ping);
        os_event2_wait(&pong);
        os_event2_reset(&pong);
    }
    peer.join();
    EXPECT_EQ(counter, 2L * kRounds);
    os_event2_free(&ping);
    os_event2_free(&pong);
}

TEST(Semaphore, CountsAcrossProducersAndConsumers)
{
    os_semaphore sem;
    os_semaphore_create2(&sem, 2);
    EXPECT_EQ(os_semaphore_p(&sem, 0), 1);
    EXPECT_EQ(os_semaphore_p(&sem, 1000), 1);
    EXPECT_EQ(os_semaphore_p(&sem, 10), 0); /* empty: times out */

    constexpr int kProducers = 3, kConsumers = 4, kPerProducer = 4000;
    // 3 * 4000 / 4 = 3000 takes per consumer; the division must be exact or the takes would not
    // match the releases.
    constexpr int kPerConsumer = kProducers * kPerProducer / kConsumers;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; c++) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < kPerConsumer; i++) {
                // Timeout 0 waits without limit here, unlike the event's 0: if it only polled, an
                // empty semaphore would add 0 and the total would fall short.
                taken.fetch_add(os_semaphore_p(&sem, c % 2 == 0 ? 0 : 3600 * 1000));
            }
        });
    }
    for (int p = 0; p < kProducers; p++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerProducer; i++) {
                os_semaphore_v(&sem);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(taken.load(), kProducers * kPerProducer);
    EXPECT_EQ(os_semaphore_p(&sem, 1), 0); /* nothing left over */
    os_semaphore_v(&sem);
    EXPECT_EQ(os_semaphore_p(&sem, 1), 1);
    os_semaphore_free(&sem);
}
