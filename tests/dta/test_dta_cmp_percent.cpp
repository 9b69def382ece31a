// Value positions between two bounds for every type of the table: the examples of
// each type, the fall-backs (zero span, overflowing or NaN differences), the string
// prefix rules with and without case folding, and the table's empty slots.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "cfg/ini_info.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

struct Ops {
    dop_data lo{}, v{}, hi{};
};

// Unlike the number builders below, this one also sets the state. The bytes come from the caller's
// string, so a long one has to stay alive while the operand is used.
dop_data
text(const std::string& s)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    nstr_assign_fast_with_blank(&d.s, (uint32_t)s.size(), 0, s.data());
    d.s.state = DOP_STATE_VALUE;
    return d;
}

dop_data
dec(const char* t)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns an operand. A text that fails to parse is reported, and the test goes on.
    EXPECT_EQ(xdec_from_char(&d.dec.value, t, (uint32_t)strlen(t)), 0);
    return d;
}

dop_data
stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    dop_data x;
    memset(&x, 0, sizeof x);
    xqtime_encode_low(&x.dt.value, y, mo, d, h, mi, s, 0, 1000);
    return x;
}

// The case setting is process-wide and not part of env, so SetUp reads it and TearDown writes it
// back. env must be initialised before the setting is read through it.
class Percent : public testing::Test {
protected:
    xqenv env{};
    int32_t saved_ = 0;
    void SetUp() override
    {
        xqenv_init(&env);
        saved_ = ini_get_value2(&env, INI_PARA_GLOBAL_STR_CASE_SENSITIVE);
    }
    void TearDown() override { set_case(saved_); }
    void set_case(int32_t v) { ini_set_value(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, v); }
    double at(uint16_t type, const dop_data& lo, const dop_data& v, const dop_data& hi)
    {
        dta_cmp_percent_fun f = dta_cmp_percent_fun_search(type);
        EXPECT_NE(f, nullptr);
        // A missing function yields NaN instead of a call through null. NaN equals nothing and is
        // not below 0, so the caller's own check fails as well.
        return f != nullptr ? f(&env, &lo, &v, &hi) : NAN;
    }
};

TEST_F(Percent, Numbers)
{
    auto i32 = [](int32_t x) {
        dop_data d{};
        d.i.value = x;
        return d;
    };
    auto i64 = [](int64_t x) {
        dop_data d{};
        d.l.value = x;
        return d;
    };
    auto f64 = [](double x) {
        dop_data d{};
        d.d.value = x;
        return d;
    };
    auto f32 = [](float x) {
        dop_data d{};
        d.f.value = x;
        return d;
    };
    // The position is (v - lo) / (hi - lo): 15 between 10 and 20 gives 5 / 10 = 0.5. Numbers are
    // not clamped, so 25 gives 1.5 and 5 gives -0.5. Equal bounds give 1.0 whatever v is. The
    // DOUBLE span 2e308 overflows and also gives 1.0, and the REAL span 6e38 does so although a
    // double could hold it. The operands keep state 0, so the functions do not depend on it.
    const struct {
        const char* name;
        uint16_t type;
        dop_data lo, v, hi;
        double want;
    } cases[] = {
        {"INT middle", 7, i32(10), i32(15), i32(20), 0.5},
        {"INT above", 7, i32(10), i32(25), i32(20), 1.5},
        {"INT below", 7, i32(10), i32(5), i32(20), -0.5},
        {"INT equal bounds", 7, i32(7), i32(100), i32(7), 1.0},
        {"SMALLINT by the INT rule", 6, i32(0), i32(1), i32(4), 0.25},
        {"BIGINT", 8, i64(-(1ll << 40)), i64(0), i64(1ll << 40), 0.5},
        {"DOUBLE finite difference", 11, f64(0), f64(-1e308), f64(1e308), -1.0},
        {"DOUBLE span overflows", 11, f64(-1e308), f64(0), f64(1e308), 1.0},
        {"DOUBLE NaN", 11, f64(0), f64(NAN), f64(1), 1.0},
        {"REAL", 10, f32(1), f32(2), f32(5), 0.25},
        {"REAL span past the float range", 10, f32(-3e38f), f32(0), f32(3e38f), 1.0},
        {"DEC", 9, dec("1.5"), dec("2.25"), dec("3"), 0.5},
        {"DEC equal bounds", 9, dec("2"), dec("9"), dec("2"), 1.0},
        {"DEC fixed form", 24, dec("0"), dec("1"), dec("3"), 1.0 / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(at(c.type, c.lo, c.v, c.hi), c.want);
    }
}

TEST_F(Percent, DatesTimesAndIntervals)
{
    auto ym = [](int y, int m) {
        dop_data d{};
        d.ym.value.year = y;
        d.ym.value.month = m;
        d.ym.value.qua = (IV_YEAR_TO_MONTH << 8) | 0x90;
        return d;
    };
    auto dt = [](int day, int h) {
        dop_data d{};
        d.ds.value.day = day;
        d.ds.value.hour = h;
        d.ds.value.qua = 0x690;
        return d;
    };
    // Dates count in days, not by fields: 2023-12-31 to 2024-01-02 spans 2 days, and January 1
    // lies at 1 / 2. The timestamp case is 1.5 days of 3. Year-month intervals count in months,
    // (18 - 12) / (24 - 12) = 0.5, and 6 hours out of one day give 0.25.
    const struct {
        const char* name;
        uint16_t type;
        dop_data lo, v, hi;
        double want;
    } cases[] = {
        {"DATE", 14, stamp(2024, 1, 1), stamp(2024, 1, 6), stamp(2024, 1, 11), 0.5},
        {"DATE across a year", 14, stamp(2023, 12, 31), stamp(2024, 1, 1), stamp(2024, 1, 2), 0.5},
        {"TIME", 15, stamp(1900, 1, 1, 10), stamp(1900, 1, 1, 11), stamp(1900, 1, 1, 14), 0.25},
        {"TIMESTAMP", 16, stamp(2024, 3, 1), stamp(2024, 3, 2, 12), stamp(2024, 3, 4), 0.5},
        {"TIMESTAMP equal bounds", 16, stamp(2024, 3, 1), stamp(2025, 1, 1), stamp(2024, 3, 1),
         1.0},
        {"YEAR TO MONTH", 20, ym(1, 0), ym(1, 6), ym(2, 0), 0.5},
        {"YEAR TO MONTH equal bounds", 20, ym(1, 0), ym(3, 0), ym(1, 0), 1.0},
        {"DAY TO SECOND", 21, dt(0, 0), dt(0, 6), dt(1, 0), 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(at(c.type, c.lo, c.v, c.hi), c.want);
    }
}

TEST_F(Percent, StringsAndBinaries)
{
    // After the common prefix "ab", "abb" and "abdd" leave 'b' (98) and 'd' (100), hence 98 / 100;
    // with a bound as long as the value the result is 1.0 instead. In the 20-byte case the strings
    // differ only in their last byte, which is not looked at, so they count as equal. Strings stop
    // at 1 while binaries do not: (5 - 1) / (3 - 1) = 2.
    const struct {
        const char* name;
        uint16_t type;
        int32_t case_sensitive;
        const char *lo, *v, *hi;
        double want; /* NAN: below 0 */
    } cases[] = {
        {"middle", 2, 1, "a", "b", "c", 0.5},
        {"above stops at 1", 2, 1, "a", "z", "c", 1.0},
        {"upper case folded", 2, 0, "a", "B", "c", 0.5},
        {"upper case kept", 2, 1, "a", "B", "c", NAN},
        {"equal bounds and value", 2, 1, "ab", "ab", "ab", 1.0},
        {"value ends with the prefix", 2, 1, "ab", "ab", "abc", 0.0},
        {"value and bound of one length", 2, 1, "ab", "abb", "abd", 1.0},
        {"value and bound of two lengths", 2, 1, "ab", "abb", "abdd", 98.0 / 100.0},
        {"only the first 20 bytes", 2, 1, "aaaaaaaaaaaaaaaaaaaaA", "aaaaaaaaaaaaaaaaaaaaZ",
         "aaaaaaaaaaaaaaaaaaaab", 1.0},
        {"binary above 1", 17, 1, "\x01", "\x05", "\x03", 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_case(c.case_sensitive);
        // The temporary strings behind the three operands live until the end of this full
        // expression, so at() can still read them. The case setting has to be in place before the
        // call.
        double got = at(c.type, text(c.lo), text(c.v), text(c.hi));
        if (isnan(c.want)) {
            EXPECT_LT(got, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(got, c.want);
        }
    }
}

// Some codes that have comparers, such as 12, 19, 28 and 30, have no position function, so a
// caller must test for null even when the type can be compared. Codes past the table give null as
// well. The last four checks show related codes sharing one function.
TEST_F(Percent, TableSlots)
{
    for (uint16_t type : {4, 12, 19, 28, 29, 30, 200, 0xFFFF}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(dta_cmp_percent_fun_search(type), nullptr);
    }
    EXPECT_EQ(dta_cmp_percent_fun_search(22), dta_cmp_percent_time);
    EXPECT_EQ(dta_cmp_percent_fun_search(27), dta_cmp_percent_timestamp);
    EXPECT_EQ(dta_cmp_percent_fun_search(25), dta_cmp_percent_dec);
    EXPECT_EQ(dta_cmp_percent_fun_search(13), dta_cmp_percent_int);
}

}  // namespace
