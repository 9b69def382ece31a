/*
 * Checks casts whose source is a date, time or timestamp: to text, to each other, to boolean, to
 * NULL, and to a date bound for a comparison. Values are encoded by at(), put in a column by
 * times(), cast, and then read back directly or printed by text(). Some results depend on the
 * global compatible_mode, which the fixture saves before each test and puts back afterwards. The
 * type numbers used for columns also select the print format in text().
 */
#include "bcast_test_util.h"

#include "xq/calc.h"
#include "xq/xqtime.h"

namespace {

class BcastDatetimeSrc : public BcastTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the saved mode is restored while
        // the rest of the fixture still exists.
        BcastTest::SetUp();
        calc_mode_ = global_calc_var.compatible_mode;
    }
    void TearDown() override
    {
        global_calc_var.compatible_mode = calc_mode_;
        BcastTest::TearDown();
    }
    // A zone is given in minutes, so -330 prints as -05:30. The default of 1000 stands for no
    // zone, which is also what a value cast to a date reports. A failed encoding is recorded as a
    // test failure, but the value is still returned.
    xqtime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ns = 0, int zone = 1000)
    {
        xqtime v{};
        EXPECT_EQ(xqtime_encode(&env_, &v, y, mo, d, h, mi, s, ns, zone), 0);
        return v;
    }
    bdta3_col* times(uint16_t type, const std::vector<std::optional<xqtime>>& v)
    {
        return values<xqtime>(type, v);
    }
    // The type picks the parts that are printed: 14 gives the date alone, 16 adds the time and 23
    // adds the zone. Printing a date as 16 therefore shows whether its time was really cleared.
    static std::string text(const xqtime& v, int32_t dtype)
    {
        char buf[64] = {};
        xqtime_to_char(nullptr, &v, dtype, -1, buf);
        return buf;
    }
    int32_t calc_mode_ = 0;
};

// Each text cell starts with 47 bytes that are not part of the text. Trailing zeros of the
// fraction are dropped, so 120000000 nanoseconds print as .12. Mode 4 pads the year to four digits
// and keeps 1582-10-10, which mode 0 prints as 1582-10-15.
TEST_F(BcastDatetimeSrc, Text)
{
    using Cast = decltype(&bcast_date_to_text);
    const struct {
        const char* what;
        Cast cast;
        uint16_t type;
        xqtime v;
        int32_t mode;
        const char* text;
    } cases[] = {
        {"date", bcast_date_to_text, 14, at(5, 3, 1), 0, "5-03-01"},
        {"date in MySQL mode", bcast_date_to_text, 14, at(5, 3, 1), 4, "0005-03-01"},
        {"negative year", bcast_date_to_text, 14, at(-44, 3, 15), 0, "-44-03-15"},
        {"Gregorian gap", bcast_date_to_text, 14, at(1582, 10, 10), 0, "1582-10-15"},
        {"gap kept in MySQL mode", bcast_date_to_text, 14, at(1582, 10, 10), 4, "1582-10-10"},
        {"time", bcast_time_to_text, 15, at(1900, 1, 1, 3, 4, 5, 120000000), 0, "03:04:05.12"},
        {"time with zone", bcast_time_tz_to_text, 22, at(1900, 1, 1, 10, 0, 0, 0, -330), 0,
         "10:00:00 -05:30"},
        {"timestamp", bcast_datetime_to_text, 16, at(2024, 1, 2, 3, 4, 5, 120000000), 0,
         "2024-01-02 03:04:05.12"},
        {"timestamp with zone", bcast_datetime_tz_to_text, 23, at(2024, 1, 2, 3, 4, 5, 0, 480), 0,
         "2024-01-02 03:04:05 +08:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode is set only now, after the whole table was encoded, so it affects the cast and
        // not the input values.
        global_calc_var.compatible_mode = c.mode;
        bdta3_col* src = times(c.type, {c.v, std::nullopt});
        bdta3_col* dst = column(19, 2);
        ASSERT_EQ(c.cast(&env_, m(), src, dst, 2, nullptr, nullptr), 0);
        // This has to stop the test on a mismatch, because substr(47) throws if the cell is
        // shorter than 47 bytes.
        ASSERT_EQ(cell(dst, 0).len, (int32_t)(47 + strlen(c.text)));
        EXPECT_EQ(stored(dst, 0).substr(47), c.text);
        EXPECT_EQ(state(dst, 1), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

// The length is a hard limit. Without a fraction the text has exactly 19 characters and fits. One
// nanosecond adds ten more, making 29, and the cast then fails with -6149 instead of dropping
// digits.
TEST_F(BcastDatetimeSrc, TimestampToVarchar)
{
    const struct {
        xqtime v;
        int32_t len;
        int32_t rc;
        const char* text;
    } cases[] = {
        {at(2024, 1, 2, 3, 4, 5, 120000000), 32767, 0, "2024-01-02 03:04:05.12"},
        {at(2024, 1, 2, 3, 4, 5), 19, 0, "2024-01-02 03:04:05"},
        {at(2024, 1, 2, 3, 4, 5, 1), 19, -6149, nullptr},
        {at(2024, 1, 2, 3, 4, 5, 1), 32767, 0, "2024-01-02 03:04:05.000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        xqerr_stk_clear(&env_);
        bdta3_col* src = times(16, {c.v});
        bdta3_col* dst = column(2, 1);
        EXPECT_EQ(bcast_datetime_to_varchar_ex(&env_, m(), src, c.len, dst, 1, nullptr, nullptr),
                  c.rc);
        if (c.text != nullptr) {
            EXPECT_EQ(stored(dst, 0), c.text);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
            EXPECT_EQ(top_func(), "bcast_datetime_to_varchar_ex");
        }
    }
}

// The date column made by the first cast is the source for the next two, so these steps depend on
// their order.
TEST_F(BcastDatetimeSrc, CopiesBooleansAndNull)
{
    const xqtime tz = at(2024, 3, 1, 23, 30, 0, 0, 120);
    bdta3_col* src = times(23, {tz, std::nullopt});
    bdta3_col* date = column(14, 2);
    // The flag starts at 1, so finding 0 afterwards proves that the cast cleared it because of the
    // NULL row.
    date->all_not_null = 1;
    ASSERT_EQ(bcast_datetime_tz_to_date(&env_, m(), src, date, 2, nullptr, nullptr), 0);
    EXPECT_EQ(text(val<xqtime>(date, 0), 16), "2024-03-01 00:00:00");
    EXPECT_EQ(xqtime_get_tz(&((const xqtime*)date->data->values)[0]), 1000);
    EXPECT_EQ(date->all_not_null, 0u);

    bdta3_col* ts = column(16, 2);
    ASSERT_EQ(bcast_date_to_datetime(&env_, m(), date, ts, 2, nullptr, nullptr), 0);
    EXPECT_EQ(text(val<xqtime>(ts, 0), 16), "2024-03-01 00:00:00");
    EXPECT_EQ(state(ts, 1), 0);

    // This cast takes the zone through its second argument, where the others get a memory object.
    // The -300 minutes must reappear as -05:00 in the result.
    int16_t zone = -300;
    bdta3_col* wtz = column(23, 2);
    ASSERT_EQ(
        bcast_date_to_datetime_tz(&env_, (rt_memobj*)(void*)&zone, date, wtz, 2, nullptr, nullptr),
        0);
    EXPECT_EQ(text(val<xqtime>(wtz, 0), 23), "2024-03-01 00:00:00 -05:00");

    bdta3_col* plain = times(16, {at(2024, 3, 1, 5, 6, 7)});
    bdta3_col* d2 = column(14, 1);
    ASSERT_EQ(bcast_datetime_to_date(&env_, m(), plain, d2, 1, nullptr, nullptr), 0);
    EXPECT_EQ(text(val<xqtime>(d2, 0), 16), "2024-03-01 00:00:00");
    EXPECT_EQ(d2->all_not_null, 1u);

    // A value that is not NULL counts as true whatever its date or time, and NULL stays NULL. All
    // three casts accept the same source column.
    for (auto cast : {bcast_date_to_boolean, bcast_time_to_boolean, bcast_datetime_to_boolean}) {
        bdta3_col* b = column(13, 2);
        ASSERT_EQ(cast(&env_, m(), src, b, 2, nullptr, nullptr), 0);
        EXPECT_EQ(val<int32_t>(b, 0), 1);
        EXPECT_EQ(state(b, 1), 0);
    }
    for (auto cast : {bcast_date_to_null, bcast_time_to_null, bcast_time_tz_to_null,
                      bcast_datetime_to_null, bcast_datetime_tz_to_null}) {
        bdta3_col* full = times(16, {tz, tz, tz});
        bdta3_col* nul = column(29, 3);
        // The states are set to 1 beforehand, so zeros afterwards show that the cast wrote each
        // row even though no source value is NULL.
        memset(nul->data->states, 1, 3);
        nul->all_not_null = 1;
        ASSERT_EQ(cast(&env_, m(), full, nul, 3, nullptr, nullptr), 0);
        EXPECT_EQ(state(nul, 0) + state(nul, 1) + state(nul, 2), 0);
        EXPECT_EQ(nul->all_not_null, 0u);
    }
}

// A date is midnight of its day, so a comparison with a timestamp can be replaced by one with a
// whole date. Take 2024-05-06 10:00: a date is below it exactly when it is below 05-07, and above
// it exactly when it is above 05-06. Hence < and >= (60, 1014) round up, while > and <= (62, 1013)
// round down. No date equals such a timestamp, so = and <> (61, 1016) give state 6 and no bound.
// Midnight needs no rounding.
TEST_F(BcastDatetimeSrc, DateBounds)
{
    const xqtime day = at(2024, 5, 6, 10);
    // For a year below zero, rounding up must still move to the later day, here from 05-06 to
    // 05-07.
    const xqtime neg = at(-100, 5, 6, 10);
    const struct {
        const char* what;
        xqtime v;
        uint16_t op;
        uint8_t st;
        const char* bound;
    } cases[] = {
        {"< rounds up", day, 60, 1, "2024-05-07"},
        {">= rounds up", day, 1014, 1, "2024-05-07"},
        {"> rounds down", day, 62, 1, "2024-05-06"},
        {"<= rounds down", day, 1013, 1, "2024-05-06"},
        {"= equals no date", day, 61, 6, nullptr},
        {"<> equals no date", day, 1016, 6, nullptr},
        {"midnight is its date", at(2024, 5, 6), 61, 1, "2024-05-06"},
        {"midnight under <", at(2024, 5, 6), 60, 1, "2024-05-06"},
        {"last day", at(9999, 12, 31, 12), 1013, 6, nullptr},
        {"first day", at(-4712, 1, 1, 12), 62, 5, nullptr},
        {"negative year rounds up", neg, 60, 1, "-100-05-07"},
        {"negative year rounds down", neg, 62, 1, "-100-05-06"},
        {"negative year under >=", neg, 1014, 1, "-100-05-07"},
        {"negative year under <=", neg, 1013, 1, "-100-05-06"},
        {"month end carries", at(2024, 2, 29, 1), 60, 1, "2024-03-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src = times(16, {c.v});
        bdta3_col* dst = column(14, 1);
        ASSERT_EQ(
            bcast_datetime_to_date_directly(&env_, nullptr, c.op, src, 0, dst, 1, nullptr, nullptr),
            0);
        EXPECT_EQ(state(dst, 0), c.st);
        // States 5 and 6 clear the flag just as a NULL does, so code that reads the column must
        // look at the states.
        EXPECT_EQ(dst->all_not_null, c.st == 1 ? 1u : 0u);
        if (c.bound != nullptr) {
            const xqtime& b = ((const xqtime*)dst->data->values)[0];
            EXPECT_EQ(text(b, 14), c.bound);
            EXPECT_EQ(xqtime_get_hour(&b), 0);
            /* The bound keeps the comparison's outcome for the dates around it. */
            if ((c.op == 60 || c.op == 1014) && xqtime_get_hour(&c.v) != 0) {
                EXPECT_EQ(xqtime_date_cmp(&b, &c.v), 1);
            }
            /* Rounded down, the bound is the value's own day, whose midnight comes
             * before the value in negative years too. */
            if ((c.op == 62 || c.op == 1013) && xqtime_get_hour(&c.v) != 0) {
                EXPECT_EQ(xqtime_date_cmp(&b, &c.v), 0);
                EXPECT_LT(xqtime_cmp(&b, &c.v), 0);
            }
        }
    }
}

}  // namespace
