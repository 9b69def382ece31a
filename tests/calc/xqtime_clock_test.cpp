/* The clock functions (each test sets TZ itself) and the current-time cache. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_now.h"
#include "xq/utl.h"
#include "xqtime_test_util.h"

using xqt_test::Str;
using xqt_test::TzGuard;
using xqt_test::V;

namespace {

/* Seconds since 1970 of a value's wall fields read as UTC. */
int64_t
wall_seconds(const xqtime& v)
{
    // Both day counts use the same mode, so its starting day cancels out and leaves the days since
    // 1970.
    int32_t n = xqtime_calc_n_days_from_zero(3, xqtime_get_year(&v), xqtime_get_month(&v),
                                             xqtime_get_day(&v)) -
                xqtime_calc_n_days_from_zero(3, 1970, 1, 1);
    // The cast has to come before the multiplication: from 24856 days on, in January 2038, the
    // product no longer fits 32 bits.
    return (int64_t)n * 86400 + xqtime_get_hour(&v) * 3600 + xqtime_get_min(&v) * 60 +
           xqtime_get_sec(&v);
}

// The offset is positive east of Greenwich, 19800 for "XXT-5:30", so local time minus the offset
// gives UTC.
long
local_offset_seconds(time_t t)
{
    struct tm tmv;
    localtime_r(&t, &tmv);
    return tmv.tm_gmtoff;
}

TEST(XqtimeClock, PrecisionCut)
{
    struct Case {
        int32_t p;
        uint32_t us, ns;
    };
    // Digits beyond the precision are cut, not rounded: 999999 microseconds at one digit give
    // 900000000 nanoseconds. Both 9 and -1 keep all six digits.
    const Case cases[] = {{0, 123456, 0},         {3, 123456, 123000000}, {5, 123456, 123450000},
                          {6, 123456, 123456000}, {9, 123456, 123456000}, {-1, 123456, 123456000},
                          {1, 999999, 900000000}};
    for (const auto& c : cases) {
        EXPECT_EQ(xqtime_get_prec_nanosec2(c.p, c.us), c.ns) << c.p;
    }
    EXPECT_EQ(xqtime_get_prec_nanosec1(0, 987), 0u);
    EXPECT_EQ(xqtime_get_prec_nanosec1(2, 987), 980000000u);
    EXPECT_EQ(xqtime_get_prec_nanosec1(3, 987), 987000000u);
    EXPECT_EQ(xqtime_get_prec_nanosec1(-5, 987), 987000000u);
}

TEST(XqtimeClock, CurrentTime)
{
    // POSIX zone strings count west as positive, so "XXT-5:30" lies 5:30 east of Greenwich and
    // "YYT+8" eight hours west.
    for (const char* tz : {"UTC0", "XXT-5:30", "YYT+8"}) {
        SCOPED_TRACE(tz);
        TzGuard guard(tz);
        // The clock is read before and after the calls, and each result must lie between the two
        // readings. That needs no fixed time and no tolerance for a slow run.
        time_t t0 = wall_now_seconds();
        xqtime now = xqtime_now(nullptr, 6);
        xqtime now0 = xqtime_now(nullptr, 0);
        xqtime os = xqtime_now_os_tz(nullptr, 3);
        xqtime utc = xqtime_now_ltz(nullptr, 12, 0);
        xqtime east = xqtime_now_ltz(nullptr, -2, 480);
        int64_t lt = xq_local_time();
        time_t t1 = wall_now_seconds();
        // The zones used have no daylight-saving rule, so one offset holds for the whole interval.
        long off = local_offset_seconds(t0);

        for (const xqtime* v : {&now, &now0, &os}) {
            SCOPED_TRACE(Str(*v));
            EXPECT_GE(wall_seconds(*v) - off, t0);
            EXPECT_LE(wall_seconds(*v) - off, t1);
        }
        // xqtime_now leaves 1000 in the zone field whatever TZ says, while xqtime_now_os_tz stores
        // the offset in minutes, such as 330 for "XXT-5:30".
        EXPECT_EQ(xqtime_get_tz(&now), 1000);
        // Despite its name, xqtime_get_msec returns nanoseconds. Precision 6 therefore leaves a
        // multiple of 1000 and precision 3 a multiple of 1000000.
        EXPECT_EQ(xqtime_get_msec(&now) % 1000, 0);
        EXPECT_EQ(xqtime_get_msec(&now0), 0);
        EXPECT_EQ(xqtime_get_msec(&os) % 1000000, 0);
        EXPECT_EQ(xqtime_get_tz(&os), off / 60);
        EXPECT_EQ(xqtime_get_tz(&os), utl_get_local_tz());

        EXPECT_GE(wall_seconds(utc), t0);
        EXPECT_LE(wall_seconds(utc), t1);
        EXPECT_EQ(xqtime_get_tz(&utc), 0);
        EXPECT_EQ(xqtime_get_msec(&utc) % 1000, 0);
        EXPECT_GE(wall_seconds(east) - 480 * 60, t0);
        EXPECT_LE(wall_seconds(east) - 480 * 60, t1);
        EXPECT_EQ(xqtime_get_tz(&east), 480);
        // A precision of -2 gives whole seconds here, unlike the -1 passed to
        // xqtime_get_prec_nanosec2, which keeps all digits.
        EXPECT_EQ(xqtime_get_msec(&east), 0);
        EXPECT_GE(lt + 1, t0); /* time() may lag the fine clock by a tick */
        EXPECT_LE(lt, t1);
    }
}

// The bounds tests put around a stored SYSDATE come from local_now_text: read
// after a stamp, it never shows an earlier second than the stamp, also in the
// tick after a second boundary, where time() still shows the second before. The
// reads go on until two boundaries have passed.
TEST(XqtimeClock, BoundAfterAStampIsNeverEarlier)
{
    TzGuard guard("UTC0");
    const time_t start = wall_now_seconds();
    long short_bounds = 0;
    long reads = 0;
    while (wall_now_seconds() < start + 2) {
        const xqtime v = xqtime_now(nullptr, 0);
        // The bound has to be read after the stamp. In the other order a second boundary between
        // the two reads would count as an error.
        const std::string to = local_now_text();
        char stamp[32];
        snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", xqtime_get_year(&v),
                 xqtime_get_month(&v), xqtime_get_day(&v), xqtime_get_hour(&v), xqtime_get_min(&v),
                 xqtime_get_sec(&v));
        reads++;
        // Both texts have the same zero-padded layout from year to second, so comparing them as
        // strings compares the times.
        if (to < stamp) {
            short_bounds++;
        }
    }
    EXPECT_EQ(short_bounds, 0) << "of " << reads << " reads";
}

TEST(XqtimeClock, FromUnixTime)
{
    struct Case {
        const char* tz;
        int64_t sec, usec;
        int32_t precision;
        xqtime want;
    };
    // Second 951782400 is midnight UTC on 29 February 2000. "YYT-8" moves it to 08:00 on the same
    // day, and "ZZT+5" to 19:00 on the 28th.
    const Case cases[] = {
        {"UTC0", 951782400, 123456, 3, V(2000, 2, 29, 0, 0, 0, 123000000)},
        {"UTC0", 951782400, 123456, 0, V(2000, 2, 29)},
        {"UTC0", 951782400, 123456, 9, V(2000, 2, 29, 0, 0, 0, 123456000)},
        {"YYT-8", 951782400, 0, 6, V(2000, 2, 29, 8)},
        {"ZZT+5", 951782400, 0, 6, V(2000, 2, 28, 19)},
        {"UTC0", 0, 0, 6, V(1970, 1, 1)},
        {"UTC0", -86400, 0, 6, V(1969, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.sec));
        TzGuard guard(c.tz);
        xqtime v = xqtime_from_unix_time_2(nullptr, c.sec, c.usec, c.precision);
        EXPECT_EQ(Str(v), Str(c.want));
    }
}

TEST(XqtimeClock, FastSecondToDate)
{
    struct Case {
        int64_t sec;
        int32_t zone;
        int year, mon, mday, hour, min, s;
    };
    // The fields follow struct tm, with years from 1900 and months from 0, so 100, 1, 29 is 29
    // February 2000. A zone of -345 minutes takes the epoch back 5:45 to 18:15 on the day before.
    // The last row is the final second of year 9999.
    const Case cases[] = {
        {0, 0, 70, 0, 1, 0, 0, 0},
        {951782400, 0, 100, 1, 29, 0, 0, 0},
        {0, 330, 70, 0, 1, 5, 30, 0},
        {0, -60, 69, 11, 31, 23, 0, 0},
        {0, -345, 69, 11, 31, 18, 15, 0},
        {951782400 + 86399, 0, 100, 1, 29, 23, 59, 59},
        {253402300799, 0, 8099, 11, 31, 23, 59, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sec) + " zone " + std::to_string(c.zone));
        struct tm t;
        memset(&t, 0, sizeof t);
        EXPECT_EQ(xqtime_fast_second_to_date(c.sec, &t, c.zone), 0);
        EXPECT_EQ(t.tm_year, c.year);
        EXPECT_EQ(t.tm_mon, c.mon);
        EXPECT_EQ(t.tm_mday, c.mday);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.min);
        EXPECT_EQ(t.tm_sec, c.s);
    }
    /* Against the system library's UTC split of the shifted time. */
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; i++) {
        int64_t s = (int64_t)(rng() % 253402300800ULL);
        // Zones run from -779 to 840 minutes, that is from -12:59 to +14:00. The cast comes before
        // the subtraction, which would otherwise wrap in unsigned arithmetic.
        int32_t zone = (int32_t)(rng() % 1620) - 779;
        struct tm got, want;
        memset(&got, 0, sizeof got);
        xqtime_fast_second_to_date(s, &got, zone);
        time_t shifted = (time_t)(s + zone * 60);
        gmtime_r(&shifted, &want);
        ASSERT_TRUE(got.tm_year == want.tm_year && got.tm_mon == want.tm_mon &&
                    got.tm_mday == want.tm_mday && got.tm_hour == want.tm_hour &&
                    got.tm_min == want.tm_min && got.tm_sec == want.tm_sec)
            << s << " zone " << zone;
    }
}

TEST(XqtimeClock, CacheRefreshAndRead)
{
    TzGuard guard("UTC0");
    time_t t0 = wall_now_seconds();
    xqtime v = xq_set_current_time(nullptr, 123456789012LL);
    time_t t1 = wall_now_seconds();
    EXPECT_GE(wall_seconds(v), t0);
    EXPECT_LE(wall_seconds(v), t1);
    // The cached time holds whole seconds only.
    EXPECT_EQ(xqtime_get_msec(&v), 0);
    xqtime copy = xq_get_current_time_with_check();
    EXPECT_EQ(memcmp(&copy, &v, sizeof v), 0);
    EXPECT_EQ(memcmp(xq_get_current_time(), &v, sizeof v), 0);
    // The number given to the refresh is stored beside the time and comes back unchanged.
    EXPECT_EQ(xq_get_current_local_time(), 123456789012LL);
    // The two words frame the cached value, and they must be equal again once no refresh is
    // running.
    EXPECT_EQ(global_cur_xqtime_start_word, global_cur_xqtime_end_word);
}

/* One writer and several readers. The writer's zone jumps by 26 hours between
 * refreshes, so consecutive values differ in day and hour: a copy mixing two
 * refreshes is a value the writer never stored. */
TEST(XqtimeClock, CacheReadersNeverSeeMixedValues)
{
    TzGuard guard("AAA+12");
    // Readers can run before the first refresh, so the value already in the cache belongs to the
    // valid ones.
    const xqtime before = xq_get_current_time_with_check();
    std::vector<xqtime> written;
    written.reserve(20000);
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    constexpr int kReaders = 3;
    // Each reader appends only to its own list, and the main thread looks at the lists after
    // joining, so they need no lock.
    std::vector<std::vector<xqtime>> seen(kReaders);

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; r++) {
        readers.emplace_back([&, r] {
            bool first = true;
            while (!done.load(std::memory_order_acquire)) {
                xqtime v = xq_get_current_time_with_check();
                // Only a changed value is stored. Otherwise the list would grow with each pass of
                // the loop.
                if (seen[r].empty() || memcmp(&seen[r].back(), &v, sizeof v) != 0) {
                    seen[r].push_back(v);
                }
                // A reader reports in after its first read, and the writer waits for all three, so
                // refreshes do not begin before the readers are running.
                if (first) {
                    started.fetch_add(1);
                    first = false;
                }
            }
        });
    }
    std::thread writer([&] {
        while (started.load() < kReaders) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 20000; i++) {
            // The first refresh goes from twelve hours west to fourteen hours east, a jump of 12 +
            // 14 = 26 hours, and the later ones swing back and forth. tzset makes the new TZ value
            // take effect.
            setenv("TZ", i % 2 == 0 ? "BBB-14" : "AAA+12", 1);
            tzset();
            written.push_back(xq_set_current_time(nullptr, i));
        }
        done.store(true, std::memory_order_release);
    });
    writer.join();
    for (auto& t : readers) {
        t.join();
    }

    // The key is the raw bytes with an explicit length, so zero bytes inside a value do not cut it
    // short.
    auto key = [](const xqtime& v) { return std::string((const char*)v.b, sizeof v.b); };
    std::set<std::string> valid;
    valid.insert(key(before));
    for (const auto& v : written) {
        valid.insert(key(v));
    }
    // With fewer than two distinct values a mixed copy could not be told from a good one, and the
    // test would prove nothing.
    ASSERT_GE(valid.size(), 2u);
    size_t reads = 0;
    for (const auto& list : seen) {
        reads += list.size();
        for (const auto& v : list) {
            EXPECT_TRUE(valid.count(key(v)) == 1) << "mixed copy " << Str(v);
        }
    }
    EXPECT_GT(reads, 0u);
}

}  // namespace
