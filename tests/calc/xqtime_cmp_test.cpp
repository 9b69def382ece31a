/* Comparisons per type family and the hash folds of the zoned types. */
#include <gtest/gtest.h>

#include <random>

#include "xqtime_test_util.h"

using xqt_test::ModeGuard;
using xqt_test::Str;
using xqt_test::V;

namespace {

// Three comparisons run over the same pairs because they look at different parts of a value:
// 2020-01-02 01:00 against 2020-01-01 23:00 is 1 as a timestamp and as a date, but -1 as a time of
// day. None of them looks at the zone, so 10:00 at +08:00 equals 10:00 at UTC here, while
// ZonedOrders expects -1 for that same pair.
TEST(XqtimeCmp, PlainOrders)
{
    struct Case {
        xqtime a, b;
        int ts, date, time;
    };
    // The nanoseconds 0x01000000 and 0x00FFFFFF differ by one, yet the three low bytes of the
    // larger are zero. Comparing the bytes in memory order on a little-endian machine would give
    // the wrong sign. The rows with negative years need a signed comparison: -5 sorts before -3.
    const Case cases[] = {
        {V(2020, 1, 1, 10, 0, 0, 0, 480), V(2020, 1, 1, 10, 0, 0, 0, 0), 0, 0, 0},
        {V(-5, 1, 1), V(-3, 1, 1), -1, -1, 0},
        {V(-1, 12, 31), V(0, 1, 1), -1, -1, 0},
        {V(2020, 1, 2, 1), V(2020, 1, 1, 23), 1, 1, -1},
        {V(2020, 1, 1, 0, 0, 0, 2), V(2020, 1, 1, 0, 0, 0, 1), 1, 0, 1},
        {V(2020, 1, 1, 0, 0, 0, 0x01000000), V(2020, 1, 1, 0, 0, 0, 0x00FFFFFF), 1, 0, 1},
        {V(2020, 12, 1), V(2020, 2, 28), 1, 1, 0},
        {V(2020, 1, 1, 0, 59), V(2020, 1, 1, 1, 0), -1, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.a) + " vs " + Str(c.b));
        EXPECT_EQ(xqtime_cmp(&c.a, &c.b), c.ts);
        EXPECT_EQ(xqtime_cmp(&c.b, &c.a), -c.ts);
        EXPECT_EQ(xqtime_date_cmp(&c.a, &c.b), c.date);
        EXPECT_EQ(xqtime_time_cmp(&c.a, &c.b), c.time);
    }
}

TEST(XqtimeCmp, ZonedOrders)
{
    struct Case {
        xqtime a, b;
        int want;
    };
    // The expected signs follow from the UTC times: 00:30 on 2020-01-02 at +08:00 is 16:30 UTC on
    // the day before, and 23:00 at -05:00 is 04:00 UTC on the next day, one minute past 03:59. A
    // value without a zone counts as +08:00 on either side.
    const Case dt[] = {
        {V(2020, 1, 1, 10, 0, 0, 0, 480), V(2020, 1, 1, 10, 0, 0, 0, 0), -1},
        {V(2020, 1, 2, 0, 30, 0, 0, 480), V(2020, 1, 1, 16, 30, 0, 0, 0), 0},
        {V(2020, 1, 1, 23, 0, 0, 0, -300), V(2020, 1, 2, 3, 59, 0, 0, 0), 1},
        {V(2020, 1, 1, 10), V(2020, 1, 1, 10, 0, 0, 0, 480), 0},
        {V(2020, 1, 1, 10, 0, 0, 0, 480), V(2020, 1, 1, 10), 0},
        {V(2020, 1, 1, 10, 0, 1, 0, 480), V(2020, 1, 1, 2, 0, 0, 0, 0), 1},
        {V(2020, 1, 1, 2, 0, 0, 5, 0), V(2020, 1, 1, 10, 0, 0, 4, 480), 1},
        {V(-5, 1, 1), V(-3, 1, 1), -1},
        {V(-5, 1, 1, 0, 0, 0, 0, 60), V(-3, 1, 1), -1},
    };
    for (const auto& c : dt) {
        SCOPED_TRACE(Str(c.a) + " vs " + Str(c.b));
        EXPECT_EQ(xqtime_datetime_tz_cmp(&c.a, &c.b, 0), c.want);
        EXPECT_EQ(xqtime_datetime_tz_cmp(&c.b, &c.a, 0), -c.want);
    }
    /* Mode -1 reads the process mode. 1500-02-29 23:00 -01:00 is 1500-03-01 00:00
     * UTC where 1500 is a leap year (the switch modes), a day later in mode 3. */
    const xqtime a = V(1500, 3, 1, 0, 0, 0, 0, 0), b = V(1500, 2, 29, 23, 0, 0, 0, -60);
    EXPECT_EQ(xqtime_datetime_tz_cmp(&a, &b, 0), 0);
    EXPECT_EQ(xqtime_datetime_tz_cmp(&a, &b, 3), -1);
    {
        ModeGuard guard(3);
        EXPECT_EQ(xqtime_datetime_tz_cmp(&a, &b, -1), -1);
    }
    {
        ModeGuard guard(0);
        EXPECT_EQ(xqtime_datetime_tz_cmp(&a, &b, -1), 0);
    }

    // Times of day moved to UTC are not wrapped into one day: 01:00 at +08:00 is minute -420 and
    // sorts before 17:00 UTC, although wrapping would make the two equal. A zone of 1000 minutes
    // lies beyond the +14:00 limit of 840 and is treated as missing, so that row equals 480, and a
    // default of 1000 must give the same results as 480.
    const Case tt[] = {
        {V(1900, 1, 1, 1, 0, 0, 0, 480), V(1900, 1, 1, 17, 0, 0, 0, 0), -1},
        {V(1900, 1, 1, 23, 0, 0, 0, 0), V(1900, 1, 1, 1, 0, 0, 0, 0), 1},
        {V(1900, 1, 1, 9, 0, 0, 0, 1000), V(1900, 1, 1, 9, 0, 0, 0, 480), 0},
        {V(1900, 1, 1, 9, 0, 0, 1, 60), V(1900, 1, 1, 8, 0, 0, 0, 0), 1},
        {V(1900, 1, 1, 9, 0, 1, 0, 60), V(1900, 1, 1, 8, 0, 2, 0, 0), -1},
    };
    for (const auto& c : tt) {
        SCOPED_TRACE(Str(c.a) + " vs " + Str(c.b));
        EXPECT_EQ(xqtime_time_tz_cmp(&c.a, &c.b, 480), c.want);
        EXPECT_EQ(xqtime_time_tz_cmp(&c.a, &c.b, 1000), c.want);
        EXPECT_EQ(xqtime_time_tz_cmp(&c.b, &c.a, 480), -c.want);
    }
    /* The caller's default zone stands in for a missing one. */
    const xqtime nz = V(1900, 1, 1, 9), utc = V(1900, 1, 1, 9, 0, 0, 0, 0);
    EXPECT_EQ(xqtime_time_tz_cmp(&nz, &utc, 0), 0);
    EXPECT_EQ(xqtime_time_tz_cmp(&nz, &utc, 480), -1);
}

/* Zones run from -12:59 to +14:00, so two values' minutes of the day in UTC can
 * lie more than two days apart: the instants decide, and values at the same
 * instant fold alike. */
TEST(XqtimeCmp, ZonesAtTheirLimits)
{
    struct Case {
        xqtime a, b;
        int want;
    };
    // In the first row the UTC minutes, counted from the date written on each side, are 1439 + 779
    // = 2218 and 0 - 840 = -840, a gap of 3058. The dates are two days apart the other way, so the
    // result is 3058 - 2880 = 178 minutes in favour of the first value, and the sign is 1.
    const Case cases[] = {
        /* 2020-01-02 12:58 UTC against 10:00 UTC. */
        {V(2020, 1, 1, 23, 59, 0, 0, -779), V(2020, 1, 3, 0, 0, 0, 0, 840), 1},
        /* Both 2020-01-02 12:00 UTC. */
        {V(2020, 1, 1, 23, 1, 0, 0, -779), V(2020, 1, 3, 0, 0, 0, 0, 720), 0},
        /* Both 2020-01-01 12:59 UTC, the widest gap of wall times. */
        {V(2020, 1, 2, 2, 59, 0, 0, 840), V(2020, 1, 1, 0, 0, 0, 0, -779), 0},
        /* 2020-01-01 10:00 UTC against 12:58 UTC. */
        {V(2020, 1, 2, 0, 0, 0, 0, 840), V(2019, 12, 31, 23, 59, 0, 0, -779), -1},
        /* A minute either side of the same instant. */
        {V(2020, 1, 2, 2, 58, 0, 0, 840), V(2020, 1, 1, 0, 0, 0, 0, -779), -1},
        {V(2020, 1, 2, 3, 0, 0, 0, 840), V(2020, 1, 1, 0, 0, 0, 0, -779), 1},
        /* The same instant: the seconds, then the nanoseconds decide. */
        {V(2020, 1, 2, 2, 59, 1, 0, 840), V(2020, 1, 1, 0, 0, 2, 0, -779), -1},
        {V(2020, 1, 2, 2, 59, 1, 7, 840), V(2020, 1, 1, 0, 0, 1, 6, -779), 1},
        /* Across a year and a leap day. */
        {V(2021, 1, 1, 0, 30, 0, 0, 840), V(2020, 12, 30, 21, 29, 0, 0, -779), 1},
        {V(2020, 3, 1, 10, 0, 0, 0, 840), V(2020, 2, 29, 8, 0, 0, 0, -779), -1},
        {V(2020, 3, 1, 2, 0, 0, 0, 840), V(2020, 2, 28, 23, 1, 0, 0, -779), 0},
        /* No zone counts as +08:00. */
        {V(2020, 1, 2, 2, 59), V(2020, 1, 1, 6, 1, 0, 0, -779), -1},
        {V(2020, 1, 1, 0, 0), V(2020, 1, 1, 6, 0, 0, 0, 840), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.a) + " vs " + Str(c.b));
        for (int32_t mode : {0, 3}) {
            EXPECT_EQ(xqtime_datetime_tz_cmp(&c.a, &c.b, mode), c.want);
            EXPECT_EQ(xqtime_datetime_tz_cmp(&c.b, &c.a, mode), -c.want);
            if (c.want == 0) {
                EXPECT_EQ(xqtime_datetime_tz_get_hash_fold(&c.a, mode),
                          xqtime_datetime_tz_get_hash_fold(&c.b, mode));
                EXPECT_EQ(xqtime_datetime_tz_get_hash_fold_fnv1a(&c.a, mode),
                          xqtime_datetime_tz_get_hash_fold_fnv1a(&c.b, mode));
            }
        }
    }
}

TEST(XqtimeCmp, HashFolds)
{
    const xqtime a = V(2020, 1, 1, 0, 30, 0, 0, 480), b = V(2019, 12, 31, 16, 30, 0, 0, 0);
    EXPECT_EQ(xqtime_datetime_tz_get_hash_fold(&a, 0), xqtime_datetime_tz_get_hash_fold(&b, 0));
    EXPECT_EQ(xqtime_datetime_tz_get_hash_fold_fnv1a(&a, 0),
              xqtime_datetime_tz_get_hash_fold_fnv1a(&b, 0));
    const xqtime midnight = V(1900, 1, 1, 0, 0, 0, 0, 0);
    // With all parts zero, only the final - 1 of this fold is left, and it wraps to 4294967295 in
    // 32 unsigned bits.
    EXPECT_EQ(xqtime_time_tz_get_hash_fold_fnv1a(&midnight), 4294967295u);
    EXPECT_EQ(xqtime_time_tz_get_hash_fold(&midnight), 0u);
    const xqtime t = V(1900, 1, 1, 1, 2, 3, 4005000, 60);
    // 01:02 at +01:00 is minute 2 in UTC and 4005000 ns count as 4005 microseconds, so the sum is
    // 2 + 4005 + 3. The fnv1a fold gives the same minutes and seconds other weights, 6 and 177,
    // and then takes one off.
    EXPECT_EQ(xqtime_time_tz_get_hash_fold(&t), 2u + 4005u + 3u);
    EXPECT_EQ(xqtime_time_tz_get_hash_fold_fnv1a(&t), 6u + 4005u + 177u - 1u);
    const xqtime late = V(1900, 1, 1, 23, 0, 0, 0, -120);
    // 23:00 at -02:00 is minute 1380 + 120 = 1500, which is not wrapped at 1440.
    EXPECT_EQ(xqtime_time_tz_get_hash_fold(&late), 1500u);
    const xqtime d = V(0, 1, 1, 8, 0, 7, 0, 480);
    EXPECT_EQ(xqtime_datetime_tz_get_hash_fold(&d, 0), 1u + 0u + 7u);

    /* Values that compare equal fold equal, in both kinds and under each mode. */
    std::mt19937 rng(42);
    for (int32_t mode : {0, 3, 4}) {
        for (int i = 0; i < 2000; i++) {
            // Years 1600 to 9599 keep the values clear of the 1582 gap and of the end of the
            // range, and days up to 28 exist in any month. The nanoseconds are whole microseconds,
            // the step in which the folds count.
            int32_t y = (int32_t)(rng() % 8000) + 1600, m = (int32_t)(rng() % 12) + 1,
                    d2 = (int32_t)(rng() % 28) + 1, h = (int32_t)(rng() % 24),
                    mi = (int32_t)(rng() % 60), s = (int32_t)(rng() % 60),
                    ns = (int32_t)(rng() % 1000) * 1000;
            /* Zones over their whole range, -12:59 to +14:00. */
            int32_t z1 = (int32_t)(rng() % 1620) - 779, z2 = (int32_t)(rng() % 1620) - 779;
            xqtime x = V(y, m, d2, h, mi, s, ns, z1);
            xqtime moved;
            // The same wall time is encoded in zone z2 and then gets z2 - z1 minutes added (unit
            // 5), which makes it the same instant as x. With z1 = 60 and z2 = 480, 10:00 becomes
            // 17:00, and both are 09:00 UTC.
            ASSERT_EQ(xqtime_encode_by_comp_mode(mode, &moved, y, m, d2, h, mi, s, ns, z2), 0);
            ModeGuard guard(mode);
            ASSERT_EQ(xqtime_add_by_fmt(nullptr, &moved, 5, z2 - z1, &moved), 0);
            xqtime_set_tz(&moved, z2);
            ASSERT_EQ(xqtime_datetime_tz_cmp(&x, &moved, mode), 0) << Str(x) << " " << Str(moved);
            EXPECT_EQ(xqtime_datetime_tz_get_hash_fold(&x, mode),
                      xqtime_datetime_tz_get_hash_fold(&moved, mode));
            EXPECT_EQ(xqtime_datetime_tz_get_hash_fold_fnv1a(&x, mode),
                      xqtime_datetime_tz_get_hash_fold_fnv1a(&moved, mode));
        }
    }
    const xqtime nz = V(2020, 5, 5, 5, 5, 5), at8 = V(2020, 5, 5, 5, 5, 5, 0, 480);
    EXPECT_EQ(xqtime_datetime_tz_get_hash_fold(&nz, 0), xqtime_datetime_tz_get_hash_fold(&at8, 0));
    EXPECT_EQ(xqtime_time_tz_get_hash_fold(&nz), xqtime_time_tz_get_hash_fold(&at8));
}

}  // namespace
