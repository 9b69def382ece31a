/*
 * Checks the casts from integer columns to dates, times, intervals, truth values and the NULL
 * type. Tables hold one value per case; the loops put it into a 64-bit or a 32-bit source column,
 * as the cast requires, and compare a formatted text or the fields of the interval. The date and
 * time casts depend on the process-wide compatible mode in global_calc_var, which the fixture
 * saves before each test and puts back afterwards.
 */
#include "bcast_test_util.h"

#include "xq/calc.h"
#include "xq/xqtime.h"

namespace {

class BcastIntDatetime : public BcastTest {
protected:
    void SetUp() override
    {
        BcastTest::SetUp();
        calc_mode_ = global_calc_var.compatible_mode;
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the mode goes back first, then the base class cleans up.
        global_calc_var.compatible_mode = calc_mode_;
        BcastTest::TearDown();
    }
    static std::string text(const xqtime& v)
    {
        // The buffer starts zeroed and is read as a C string, so the text ends where the formatted
        // characters end.
        char buf[64] = {};
        xqtime_to_char(nullptr, &v, 16, -1, buf);
        return buf;
    }
    int32_t calc_mode_ = 0;
};

using Fun = decltype(&bcast_int_to_date);
using Typ = decltype(&bcast_int_to_ivdt);

// Packs an interval qualifier: the kind from bit 8 up, the leading precision in bits 4 to 7 and
// the fraction digits in bits 0 to 3. Both precisions must stay below 16 or they run into the
// neighbouring field. As an example, qua(IV_DAY, 2, 0) is IV_DAY << 8 | 0x20.
constexpr uint16_t
qua(uint32_t q, uint32_t lead, uint32_t frac)
{
    return (uint16_t)(q << 8 | lead << 4 | frac);
}

TEST_F(BcastIntDatetime, DateTimes)
{
    // In mode 0 an integer counts days from 1900-01-01 for a date and seconds for a datetime or
    // time: 365 as a date is 1901-01-01, and 86399 as a datetime is 23:59:59 on the first day. In
    // mode 3 the INT casts to datetime and time count days, so 1 gives 1900-01-02, while the date
    // cast and the SMALLINT time cast refuse with -6120. A BIGINT first has to fit 32 bits:
    // 2147483648 gives -6102, whereas 5373484 fits and fails on the day range with -6112.
    const struct {
        const char* what;
        Fun cast;
        bool wide;
        int64_t v;
        int32_t mode;
        int32_t rc;
        const char* out;
    } cases[] = {
        {"day 0", bcast_int_to_date, false, 0, 0, 0, "1900-01-01 00:00:00"},
        {"day -1", bcast_smallint_to_date, false, -1, 0, 0, "1899-12-31 00:00:00"},
        {"day 365", bcast_tinyint_to_date, false, 365, 0, 0, "1901-01-01 00:00:00"},
        {"date in mode 3", bcast_int_to_date, false, 1, 3, -6120, nullptr},
        {"date beyond 32 bits", bcast_int64_to_date, true, 2147483648, 0, -6102, nullptr},
        {"date beyond the day range", bcast_int64_to_date, true, 5373484, 0, -6112, nullptr},
        {"seconds", bcast_int_to_datetime, false, 86399, 0, 0, "1900-01-01 23:59:59"},
        {"days in mode 3", bcast_int_to_datetime, false, 1, 3, 0, "1900-01-02 00:00:00"},
        {"timestamp beyond 32 bits", bcast_int64_to_datetime, true, -2147483649, 0, -6102, nullptr},
        {"time beyond 32 bits", bcast_int64_to_time, true, 2147483648, 0, -6102, nullptr},
        {"time from int in mode 3", bcast_int_to_time, false, 1, 3, 0, "1900-01-02 00:00:00"},
        {"time from smallint in mode 3", bcast_smallint_to_time, false, 1, 3, -6120, nullptr},
        {"time from tinyint", bcast_tinyint_to_time, false, 61, 0, 0, "1900-01-01 00:01:01"},
        {"timestamp from smallint", bcast_smallint_to_datetime, false, -1, 0, 0,
         "1899-12-31 23:59:59"},
        {"timestamp from tinyint", bcast_tinyint_to_datetime, false, 60, 0, 0,
         "1900-01-01 00:01:00"},
        {"time from bigint", bcast_int64_to_time, true, 3600, 0, 0, "1900-01-01 01:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case, so a mode 0 case does not inherit mode 3 from the one before.
        global_calc_var.compatible_mode = c.mode;
        // The INT, SMALLINT and TINYINT casts all read 32-bit cells, so one kind of source column
        // serves the three. The NULL in row 1 is reached even after row 0 fails, because an error
        // array is passed.
        bdta3_col* src = c.wide ? values<int64_t>(8, I64{c.v, std::nullopt})
                                : values<int32_t>(7, I32{(int32_t)c.v, std::nullopt});
        bdta3_col* dst = column(16, 2);
        std::vector<int32_t> errs(2, 0);
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 2, errs.data(), nullptr), c.rc);
        EXPECT_EQ(state(dst, 1), 0);
        if (c.out == nullptr) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(text(val<xqtime>(dst, 0)), c.out);
    }
}

TEST_F(BcastIntDatetime, Intervals)
{
    // A qualifier with a single field takes the integer as that field. A range such as
    // IV_DAY_TO_HOUR is refused with -6105, and so is a day kind for a year-month target. The
    // leading precision limits the digits: with 2, a value of 99 passes and 100 gives -6117.
    const struct {
        const char* what;
        Typ cast;
        bool wide, ym;
        // The low 32 bits of 1ll << 32 are all zero, so a cast that cut the value before checking
        // it would store a valid interval of 0 and not fail.
        int64_t v;
        uint16_t q;
        int32_t rc;
        int32_t field; /* the one field set */
    } cases[] = {
        {"days", bcast_int_to_ivdt, false, false, 99, qua(IV_DAY, 2, 0), 0, 99},
        {"days overflow", bcast_smallint_to_ivdt, false, false, 100, qua(IV_DAY, 2, 0), -6117, 0},
        {"day to hour", bcast_tinyint_to_ivdt, false, false, 1, qua(IV_DAY_TO_HOUR, 2, 0), -6105,
         0},
        {"seconds", bcast_int_to_ivdt, false, false, 5, qua(IV_SECOND, 2, 6), 0, 5},
        {"hours", bcast_int_to_ivdt, false, false, -7, qua(IV_HOUR, 2, 0), 0, -7},
        {"minutes", bcast_int64_to_ivdt, true, false, 59, qua(IV_MINUTE, 2, 0), 0, 59},
        {"bigint beyond 32 bits", bcast_int64_to_ivdt, true, false, 1ll << 32, qua(IV_DAY, 9, 0),
         -6102, 0},
        {"years", bcast_int_to_ivym, false, true, 12, qua(IV_YEAR, 2, 0), 0, 12},
        {"year to month", bcast_smallint_to_ivym, false, true, 12, qua(IV_YEAR_TO_MONTH, 2, 0),
         -6105, 0},
        {"months", bcast_tinyint_to_ivym, false, true, -30, qua(IV_MONTH, 2, 0), 0, -30},
        {"years overflow", bcast_int64_to_ivym, true, true, 100, qua(IV_YEAR, 2, 0), -6117, 0},
        {"bigint years beyond 32 bits", bcast_int64_to_ivym, true, true, -(1ll << 32),
         qua(IV_YEAR, 9, 0), -6102, 0},
        {"day-time kind into year-month", bcast_int_to_ivym, false, true, 1, qua(IV_DAY, 2, 0),
         -6105, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src =
            c.wide ? values<int64_t>(8, I64{c.v}) : values<int32_t>(7, I32{(int32_t)c.v});
        bdta3_col* dst = column(c.ym ? 20 : 21, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 1, 0, 0, 0, c.q, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        if (c.ym) {
            const ivym& v = ((const ivym*)dst->data->values)[0];
            // The sum equals the input only if the value sits in one field. -30 months stay as
            // they are; split into -2 years and -6 months they would add up to -8.
            EXPECT_EQ(v.year + v.month, c.field);
            EXPECT_EQ((uint32_t)v.qua, c.q);
        } else {
            const ivdt& v = ((const ivdt*)dst->data->values)[0];
            EXPECT_EQ(v.day + v.hour + v.minute + v.second, c.field);
            EXPECT_EQ(v.fraction, 0);
            // The result carries the qualifier it was made with, in the packed form that qua
            // builds.
            EXPECT_EQ((uint32_t)v.qua, c.q);
        }
    }
    /* A wrapper pushes under its worker's name. */
    bdta3_col* src = values<int32_t>(6, I32{1});
    bdta3_col* dst = column(21, 1);
    EXPECT_EQ(bcast_smallint_to_ivdt(&env_, m(), src, dst, 1, 0, 0, 0, qua(IV_DAY_TO_SECOND, 2, 6),
                                     nullptr, nullptr),
              -6105);
    EXPECT_EQ(top_func(), "bcast_int_to_ivdt");
}

TEST_F(BcastIntDatetime, TruthAndNull)
{
    using F = decltype(&bcast_int_to_bit);
    const struct {
        F cast;
        bool wide;
    } casts[] = {{bcast_int64_to_boolean, true},     {bcast_int_to_boolean, false},
                 {bcast_smallint_to_boolean, false}, {bcast_tinyint_to_boolean, false},
                 {bcast_int64_to_bit, true},         {bcast_int_to_bit, false},
                 {bcast_int_to_varbit, false},       {bcast_smallint_to_bit, false},
                 {bcast_tinyint_to_bit, false}};
    for (const auto& c : casts) {
        // Values of either sign become 1 and only 0 stays 0. The results are read as 32-bit
        // integers for the boolean, bit and varbit casts alike.
        bdta3_col* src = c.wide ? values<int64_t>(8, I64{5, -5, 0, std::nullopt})
                                : values<int32_t>(7, I32{5, -5, 0, std::nullopt});
        bdta3_col* dst = column(13, 4);
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 4, nullptr, nullptr), 0);
        EXPECT_EQ(val<int32_t>(dst, 0), 1);
        EXPECT_EQ(val<int32_t>(dst, 1), 1);
        EXPECT_EQ(val<int32_t>(dst, 2), 0);
        EXPECT_EQ(state(dst, 3), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
    for (F cast :
         {bcast_int64_to_null, bcast_int_to_null, bcast_smallint_to_null, bcast_tinyint_to_null}) {
        // Two source rows for ten output rows, and 32-bit cells even for the BIGINT cast: the test
        // relies on these casts not reading the source's values.
        bdta3_col* src = values<int32_t>(7, I32{1, 2});
        bdta3_col* dst = column(29, 10);
        // The states and the flag start at 1, so the zeros below must have been written by the
        // cast.
        memset(dst->data->states, 1, 10);
        dst->all_not_null = 1;
        EXPECT_EQ(cast(&env_, m(), src, dst, 10, nullptr, nullptr), 0);
        for (uint32_t i = 0; i < 10; i++) {
            EXPECT_EQ(state(dst, i), 0);
        }
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

}  // namespace
