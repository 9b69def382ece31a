/*
 * Checks the casts between time and date-time values, with and without a zone: rounding to the
 * target's digits, keeping, dropping or applying a zone, and filling in a date for a bare time.
 * Table cases build a value with at(), store it in a source column, run the cast and compare the
 * printed result from text(). The zone reaches the cast through its memory-object argument, so
 * each test passes the address of a local int16_t there. Several results depend on
 * global_calc_var.compatible_mode, which the fixture saves and restores.
 */
#include "bcast_test_util.h"

#include <stdio.h>
#include <time.h>

#include "../support/local_now.h"
#include "xq/calc.h"
#include "xq/xqtime.h"

namespace {

// BcastTest does not restore global_calc_var, so this fixture does. Without it, a mode set by one
// test would change the expected results of the next.
class BcastPreciseTime : public BcastTest {
protected:
    void SetUp() override
    {
        BcastTest::SetUp();
        calc_mode_ = global_calc_var.compatible_mode;
    }
    void TearDown() override
    {
        global_calc_var.compatible_mode = calc_mode_;
        BcastTest::TearDown();
    }
    // The zone is an offset in minutes: 120 prints as +02:00 and -300 as -05:00. The default 1000
    // is used for values that carry no zone. A failed encode is reported, but the value is still
    // returned.
    xqtime at(int y, int mo, int d, int h, int mi, int s, int ns = 0, int zone = 1000)
    {
        xqtime v{};
        EXPECT_EQ(xqtime_encode(&env_, &v, y, mo, d, h, mi, s, ns, zone), 0);
        return v;
    }
    // The type code decides which parts are printed: the same value gives "1900-01-01 10:20:30" as
    // type 16 and "10:20:30" as type 15. A fraction of zero is not printed.
    static std::string text(const xqtime& v, int32_t dtype)
    {
        char buf[64] = {};
        xqtime_to_char(nullptr, &v, dtype, -1, buf);
        return buf;
    }
    int32_t calc_mode_ = 0;
};

using Precise = decltype(&bcast_precise_time_to_time);

// Rounding up may carry through every field: .999999500 at 6 digits becomes a full second and
// turns 2024-12-31 23:59:59 into 2025-01-01 00:00:00. A time has no date to carry into and wraps
// to 00:00:00.
TEST_F(BcastPreciseTime, Rounding)
{
    // Past 9999-12-31 the carry has no valid date, so the row fails with -6132 and becomes NULL.
    // In mode 3 the carry into 2025 still happens, but on the last day, and for a time about to
    // pass midnight, the extra digits are cut instead.
    const struct {
        const char* what;
        Precise cast;
        uint16_t st, dt;
        xqtime v;
        // s and t are the source and target precision words. The low digits count fractional
        // digits and higher bits are flags: 0x1006 still rounds to 6 digits, while 0x2003 drops
        // the whole fraction, so 03.923456789 becomes 03 and neither 03.923 nor 04. A target with
        // more digits than the source leaves the value as it is, even if it holds further digits.
        uint16_t s, t;
        int32_t mode;
        int32_t rc;
        const char* out;
    } cases[] = {
        {"carry into the year", bcast_precise_datetime_to_datetime, 16, 16,
         at(2024, 12, 31, 23, 59, 59, 999999500), 9, 6, 0, 0, "2025-01-01 00:00:00"},
        {"carry in mode 3", bcast_precise_datetime_to_datetime, 16, 16,
         at(2024, 12, 31, 23, 59, 59, 999999500), 9, 6, 3, 0, "2025-01-01 00:00:00"},
        {"last day", bcast_precise_datetime_to_datetime, 16, 16,
         at(9999, 12, 31, 23, 59, 59, 999999500), 9, 6, 0, -6132, nullptr},
        {"last day, nine nines", bcast_precise_datetime_to_datetime, 16, 16,
         at(9999, 12, 31, 23, 59, 59, 999999999), 9, 6, 0, -6132, nullptr},
        {"last day with zone", bcast_precise_datetime_tz_to_datetime_tz, 23, 23,
         at(9999, 12, 31, 23, 59, 59, 999999999, 60), 9, 6, 0, -6132, nullptr},
        {"last day to a zone", bcast_precise_datetime_to_datetime_tz, 16, 23,
         at(9999, 12, 31, 23, 59, 59, 999999999), 9, 6, 0, -6132, nullptr},
        {"last day in mode 3 cuts", bcast_precise_datetime_to_datetime, 16, 16,
         at(9999, 12, 31, 23, 59, 59, 999999500), 9, 6, 3, 0, "9999-12-31 23:59:59.999999"},
        {"time carries", bcast_precise_time_to_time, 15, 15, at(1900, 1, 1, 23, 59, 59, 999500000),
         9, 3, 0, 0, "00:00:00"},
        {"time cut in mode 3", bcast_precise_time_to_time, 15, 15,
         at(1900, 1, 1, 23, 59, 59, 999500000), 9, 3, 3, 0, "23:59:59.999"},
        {"no rounding to more digits", bcast_precise_time_to_time, 15, 15,
         at(1900, 1, 1, 1, 2, 3, 123456789), 3, 6, 0, 0, "01:02:03.123456789"},
        {"local-zone flag: the digits decide", bcast_precise_datetime_to_datetime, 16, 16,
         at(2024, 1, 1, 1, 2, 3, 123456789), 9, 0x1006, 0, 0, "2024-01-01 01:02:03.123457"},
        {"drop the fraction", bcast_precise_datetime_to_datetime, 16, 16,
         at(2024, 1, 1, 1, 2, 3, 923456789), 9, 0x2003, 0, 0, "2024-01-01 01:02:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        global_calc_var.compatible_mode = c.mode;
        // The mode is kept both in global_calc_var and in the cast settings; both are set so that
        // they agree for the case.
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = values<xqtime>(c.st, std::vector<std::optional<xqtime>>{c.v});
        bdta3_col* dst = column(c.dt, 1);
        // The cast reads its zone through the memory-object parameter, so the pointer passed there
        // leads to this int16_t and not to an rt_memobj. The variable must outlive the call.
        int16_t zone = 480;
        int32_t err = 0;
        int32_t rc =
            c.cast(&env_, (rt_memobj*)(void*)&zone, src, dst, 1, 0, c.s, 0, c.t, &err, nullptr);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(err, c.rc < 0 ? c.rc : 0);
        // A null out marks a case that must fail: the row is NULL and its cell is not read.
        if (c.out == nullptr) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(text(val<xqtime>(dst, 0), c.dt), c.out);
    }
}

// Dropping or attaching a zone leaves the clock time alone; only the casts to local time move it.
// 10:00 +02:00 is 08:00 UTC, so with zone 480 it becomes 16:00, while the cast that drops the zone
// keeps 10:00. Likewise 10:20:30 +01:00 becomes 11:20:30 for zone 120.
TEST_F(BcastPreciseTime, ZonesAndDates)
{
    const xqtime tz = at(2024, 3, 1, 10, 0, 0, 0, 120);
    const xqtime plain = at(2024, 3, 1, 10, 0, 0);
    const xqtime tod = at(1900, 1, 1, 10, 20, 30);
    const xqtime tod_tz = at(1900, 1, 1, 10, 20, 30, 0, 60);
    const struct {
        const char* what;
        Precise cast;
        uint16_t st, dt;
        xqtime v;
        // The zone given to the cast matters only where the value has none of its own or is turned
        // into local time: in "zone kept", -300 is passed and the result still says +02:00.
        int16_t zone;
        const char* out;
    } cases[] = {
        {"zone dropped", bcast_precise_datetime_tz_to_datetime, 23, 16, tz, 480,
         "2024-03-01 10:00:00"},
        {"zone dropped to time", bcast_precise_datetime_tz_to_time, 23, 15, tz, 480, "10:00:00"},
        {"local time zone", bcast_precise_datetime_tz_to_tltz, 23, 16, tz, 480,
         "2024-03-01 16:00:00"},
        {"zone attached", bcast_precise_datetime_to_datetime_tz, 16, 23, plain, -300,
         "2024-03-01 10:00:00 -05:00"},
        {"zone attached to time", bcast_precise_datetime_to_time_tz, 16, 22, plain, -300,
         "10:00:00 -05:00"},
        {"zone kept", bcast_precise_datetime_tz_to_datetime_tz, 23, 23, tz, -300,
         "2024-03-01 10:00:00 +02:00"},
        {"time kept", bcast_precise_time_tz_to_time_tz, 22, 22, tod_tz, 0, "10:20:30 +01:00"},
        {"time gets the first date", bcast_precise_time_to_datetime, 15, 16, tod, 0,
         "1900-01-01 10:20:30"},
        {"time with zone gets a date", bcast_precise_time_tz_to_datetime, 22, 16, tod_tz, 0,
         "1900-01-01 10:20:30"},
        {"time with zone keeps it", bcast_precise_time_tz_to_datetime_tz, 22, 23, tod_tz, 0,
         "1900-01-01 10:20:30 +01:00"},
        {"time into zone", bcast_precise_time_to_datetime_tz, 15, 23, tod, 60,
         "1900-01-01 10:20:30 +01:00"},
        {"time to time with zone", bcast_precise_time_to_time_tz, 15, 22, tod, 60,
         "10:20:30 +01:00"},
        {"time with zone to local", bcast_precise_time_tz_to_tltz, 22, 16, tod_tz, 120,
         "1900-01-01 11:20:30"},
        {"time with zone to time", bcast_precise_time_tz_to_time, 22, 15, tod_tz, 0, "10:20:30"},
        {"timestamp to time", bcast_precise_datetime_to_time, 16, 15, plain, 0, "10:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second row is NULL and must stay so, clearing the target's all_not_null without an
        // error.
        bdta3_col* src =
            values<xqtime>(c.st, std::vector<std::optional<xqtime>>{c.v, std::nullopt});
        bdta3_col* dst = column(c.dt, 2);
        int16_t zone = c.zone;
        ASSERT_EQ(
            c.cast(&env_, (rt_memobj*)(void*)&zone, src, dst, 2, 0, 6, 0, 6, nullptr, nullptr), 0);
        EXPECT_EQ(text(val<xqtime>(dst, 0), c.dt), c.out);
        EXPECT_EQ(state(dst, 1), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

// In modes 2 and 4 a bare time gets the current date, not the 1900-01-01 expected in
// ZonesAndDates.
TEST_F(BcastPreciseTime, DateFillUsesTodayInOracleAndMySqlModes)
{
    for (int32_t mode : {2, 4}) {
        SCOPED_TRACE(mode);
        global_calc_var.compatible_mode = mode;
        bdta3_col* src =
            values<xqtime>(15, std::vector<std::optional<xqtime>>{at(1900, 1, 1, 10, 20, 30)});
        bdta3_col* dst = column(16, 1);
        int16_t zone = 0;
        // Today as xqtime_now reads it, from the wall clock: the bounds read it too.
        const time_t t0 = wall_now_seconds();
        ASSERT_EQ(bcast_precise_time_to_datetime(&env_, (rt_memobj*)(void*)&zone, src, dst, 1, 0, 0,
                                                 0, 0, nullptr, nullptr),
                  0);
        // The clock is read before and after the cast. If midnight passes in between, the filled
        // date still matches one of the two readings.
        const time_t t1 = wall_now_seconds();
        const xqtime& v = ((const xqtime*)dst->data->values)[0];
        char day[16];
        snprintf(day, sizeof day, "%04d-%02d-%02d", xqtime_get_year(&v), xqtime_get_month(&v),
                 xqtime_get_day(&v));
        // Only the first ten characters, the date part, of the local time text are compared.
        EXPECT_TRUE(local_text_of(t0).compare(0, 10, day) == 0 ||
                    local_text_of(t1).compare(0, 10, day) == 0)
            << day;
        // Only the date is replaced; the hour of the source value must survive.
        EXPECT_EQ(xqtime_get_hour(&v), 10);
    }
}

}  // namespace
