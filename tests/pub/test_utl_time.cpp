/*
 * Tests the tick, wall-clock, time-zone and random-number helpers. Fixed inputs cover the interval
 * arithmetic, while live clocks are checked by bounds taken around the call, since their exact
 * values cannot be known. The zone test changes TZ for the whole process and calls tzset after
 * each change. The random test covers ranges, repeatable seeding and uniqueness across threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "env_guard.h"
#include "xq/utl.h"

namespace {

TEST(UtlTime, TickIntervalAcrossWrap)
{
    struct Case {
        uint32_t start;
        uint32_t end;
        uint32_t interval;
    };
    // When end is below start, the 32-bit interval is 0xFFFFFFFF - start + end, so the third row
    // gives 0xFF + 0x10 = 0x10F, one less than a wrapping subtraction.
    const Case cases[] = {
        {100, 250, 150},
        {5, 5, 0},
        {0xFFFFFF00u, 0x10u, 0xFFFFFFFFu - 0xFFFFFF00u + 0x10u},
        {0xFFFFFFFFu, 0, 0},
        {1, 0, 0xFFFFFFFEu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(xq_get_tick_count_interval(c.start, c.end), c.interval);
    }
    // The 64-bit version counts the step through zero: 5 to reach 0 and 5 more give 10.
    EXPECT_EQ(xq_get_usec_tick_count_interval(UINT64_MAX - 4, 5), 10u);
    EXPECT_EQ(xq_get_usec_tick_count_interval(7, 10), 3u);
}

TEST(UtlTime, ClocksMoveForward)
{
    int64_t t0 = xq_get_tick_count();
    uint64_t u0 = xq_get_usec_tick_count();
    EXPECT_GT(t0, 0);
    EXPECT_GE(xq_get_tick_count(), t0);
    EXPECT_GE(xq_get_usec_tick_count(), u0);
    /* Both read the same monotonic clock. */
    EXPECT_LE(u0 / 1000, (uint64_t)xq_get_tick_count());

    // time() reads the coarse clock, which can lag a second boundary by a tick:
    // the precise one, read before and after, bounds the call.
    struct timespec before;
    struct timespec after;
    struct timeval tv;
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
    ASSERT_EQ(utl_gettimeofday(&tv, nullptr), 0);
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);
    EXPECT_GE(tv.tv_sec, before.tv_sec);
    EXPECT_LE(tv.tv_sec, after.tv_sec);
    EXPECT_LT(tv.tv_usec, 1000000);
    EXPECT_EQ(utl_gettimeofday(nullptr, nullptr), -1);
}

TEST(UtlTime, LocalZoneFollowsTz)
{
    // POSIX zone strings count hours west as positive, so CST-8 lies east of UTC and yields +480
    // minutes.
    const char* zones[] = {"UTC0",     "EST5EDT,M3.2.0,M11.1.0", "CST-8",
                           "NPT-5:45", "Europe/Berlin",          "Australia/Lord_Howe"};
    for (const char* tz : zones) {
        SCOPED_TRACE(tz);
        EnvGuard guard("TZ", tz);
        tzset();
        time_t now = time(nullptr);
        struct tm local;
        ASSERT_NE(localtime_r(&now, &local), nullptr);
        // tm_gmtoff is in seconds east of UTC and includes daylight saving time in force now.
        EXPECT_EQ(utl_get_local_tz(), (int32_t)(local.tm_gmtoff / 60));
    }
    {
        EnvGuard guard("TZ", "CST-8");
        tzset();
        EXPECT_EQ(utl_get_local_tz(), 480);
        EnvGuard guard2("TZ", "NPT-5:45");
        tzset();
        EXPECT_EQ(utl_get_local_tz(), 345);
    }
    // Runs after the guards' scope, so the C library rereads TZ as it stands then.
    tzset();
}

TEST(UtlRand, RangesAndSeeding)
{
    for (int i = 0; i < 10000; i++) {
        double r = utl_rand();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    double a = utl_rand_seed(12345.0);
    double b = utl_rand_seed(12345.0);
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, 1.0);
    /* Values a cast could not hold are folded, not undefined. */
    (void)utl_rand_seed(-1e300);
    (void)utl_rand_seed(1.0 / 0.0);

    /* Threads sharing the 64-bit generator never get the same number. */
    std::vector<std::vector<uint64_t>> got(4);
    std::vector<std::thread> threads;
    for (auto& v : got) {
        // Each thread fills its own vector, so only the generator is shared; got is not resized
        // while they run, which keeps the references valid.
        threads.emplace_back([&v] {
            for (int i = 0; i < 1000; i++) {
                v.push_back(utl_rand_ulint64());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::vector<uint64_t> all;
    for (auto& v : got) {
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    // Sorting puts equal values side by side, so one pass over neighbours finds a repeat among all
    // 4000.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace
