// Range-scan bounds from wider constants: the equality conversions keep only exact
// values; the inequality bounds keep exactly the integers that satisfy the condition
// as written, checked against a brute-force count around each constant.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/xdec.h"

namespace {

// Makes a decimal constant from text, exponents included. A function that returns a value cannot
// use the fatal ASSERT macros, so a bad text is reported and the test goes on.
dop_data
dec(const std::string& text)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    EXPECT_EQ(xdec_from_char(&d.dec.value, text.data(), (uint32_t)text.size()), 0) << text;
    d.state = DOP_STATE_VALUE;
    return d;
}

TEST(DopCvt, Equality)
{
    // Needed further down by the decimal to REAL conversion; the other conversions here take no
    // environment.
    xqenv env;
    xqenv_init(&env);
    const struct {
        const char* name;
        // Fills the member the conversion reads and passes the output on. The return value is not
        // looked at, because the answer is in the output's state: 1 for an exact value, 0 for
        // none. Most sources leave their own state at 0, and a value is still expected from them.
        std::function<int32_t(dop_data*)> run;
        int32_t state;
        int64_t value;
    } cases[] = {
        {"REAL 3.0 to INT",
         [](dop_data* o) {
             dop_data s{};
             s.f.value = 3.0f;
             return dop_cvt_for_e_float_to_e_int(&s, o);
         },
         1, 3},
        {"REAL 3.5 to INT",
         [](dop_data* o) {
             dop_data s{};
             s.f.value = 3.5f;
             return dop_cvt_for_e_float_to_e_int(&s, o);
         },
         0, 0},
        {"REAL 1e10 to INT",
         [](dop_data* o) {
             dop_data s{};
             // REAL holds 1e10 exactly and it is a whole number, so the refusal is about the range
             // of INT alone.
             s.f.value = 1e10f;
             return dop_cvt_for_e_float_to_e_int(&s, o);
         },
         0, 0},
        {"DOUBLE -7 to INT",
         [](dop_data* o) {
             dop_data s{};
             s.d.value = -7.0;
             return dop_cvt_for_e_double_to_e_int(&s, o);
         },
         1, -7},
        {"DOUBLE NaN to INT",
         [](dop_data* o) {
             dop_data s{};
             s.d.value = NAN;
             return dop_cvt_for_e_double_to_e_int(&s, o);
         },
         0, 0},
        {"BIGINT 2^31 to INT",
         [](dop_data* o) {
             dop_data s{};
             // 2147483648 is one more than INT can hold, while its negative in the next case is
             // the lowest INT and must be kept.
             s.l.value = 1ll << 31;
             return dop_cvt_for_e_int64_to_e_int(&s, o);
         },
         0, 0},
        {"BIGINT -2^31 to INT",
         [](dop_data* o) {
             dop_data s{};
             s.l.value = -(1ll << 31);
             return dop_cvt_for_e_int64_to_e_int(&s, o);
         },
         1, INT32_MIN},
        {"DEC 42 to INT",
         [](dop_data* o) {
             dop_data s = dec("42");
             return dop_cvt_for_e_dec_to_e_int(&s, o);
         },
         1, 42},
        {"DEC 42.5 to INT",
         [](dop_data* o) {
             dop_data s = dec("42.5");
             return dop_cvt_for_e_dec_to_e_int(&s, o);
         },
         0, 0},
        {"DEC 3000000000 to INT",
         [](dop_data* o) {
             dop_data s = dec("3000000000");
             return dop_cvt_for_e_dec_to_e_int(&s, o);
         },
         0, 0},
        {"DEC 3000000000 to BIGINT",
         [](dop_data* o) {
             // The same constant has no INT value in the case before, but fits easily in 64 bits.
             dop_data s = dec("3000000000");
             return dop_cvt_for_e_dec_to_e_int64(&s, o);
         },
         1, 3000000000ll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dop_data out;
        // Filled with junk so that a conversion has to write the state itself; a zeroed output
        // would pass for "no value" without any work.
        memset(&out, 0xAB, sizeof out);
        c.run(&out);
        EXPECT_EQ(out.state, c.state);
        if (c.state == 1) {
            // The member to read is chosen from the case name, so a case with a 64-bit target must
            // contain "to BIGINT". A name such as "BIGINT 2^31 to INT" does not match.
            bool wide = strstr(c.name, "to BIGINT") != nullptr;
            int64_t got = wide ? out.l.value : out.i.value;
            EXPECT_EQ(got, c.value);
        }
    }
    /* REAL targets: exact when widening back gives the same double. */
    const struct {
        const char* text;
        double d;
        // 0.5 and -2.25 are sums of powers of two and survive the trip through REAL. 0.1 comes
        // back as a different double, and 1e39 is above REAL's limit of about 3.4e38.
        int32_t state;
    } reals[] = {{"0.5", 0.5, 1}, {"0.1", 0.1, 0}, {"1e39", 1e39, 0}, {"-2.25", -2.25, 1}};
    for (const auto& r : reals) {
        SCOPED_TRACE(r.text);
        dop_data s = dec(r.text), o{};
        dop_cvt_for_e_dec_to_e_float(&env, &s, &o);
        EXPECT_EQ(o.state, r.state);
        dop_data x{}, p{};
        x.d.value = r.d;
        // The same number is tried from a DOUBLE as well, and both sources must agree on whether
        // it is exact.
        dop_cvt_for_e_double_to_e_float(&x, &p);
        EXPECT_EQ(p.state, r.state);
        if (r.state == 1) {
            EXPECT_EQ(o.f.value, (float)r.d);
        }
    }
    /* DOUBLE constants: an infinity is a REAL value too; a NaN and a finite value
     * beyond REAL's range are none. */
    const struct {
        double d;
        int32_t state;
        // Compared when state is 1; the zeros in the other rows are fillers.
        float f;
    } dbls[] = {{INFINITY, 1, INFINITY},
                {-INFINITY, 1, -INFINITY},
                {NAN, 0, 0},
                {1e39, 0, 0},
                {-1e39, 0, 0},
                {0.5, 1, 0.5f},
                {0.1, 0, 0}};
    for (const auto& r : dbls) {
        SCOPED_TRACE(r.d);
        dop_data x{}, p{};
        x.d.value = r.d;
        dop_cvt_for_e_double_to_e_float(&x, &p);
        EXPECT_EQ(p.state, r.state);
        if (r.state == 1) {
            EXPECT_EQ(p.f.value, r.f);
        }
    }
}

using Fn = int32_t (*)(const dop_data*, dop_data*);

/* Bounds of x OP v for INT targets, the documented examples and non-integers on both
 * sides of zero; the 64-bit forms on the same constants. */
TEST(DopCvt, InequalityBounds)
{
    // A strict comparison becomes an inclusive bound, so x < 4 is kept as x <= 3 and x > 4 as x >=
    // 5. For a fraction both forms meet: x < 3.7 and x <= 3.7 give 3, and for -3.7 they give -4,
    // since rounding goes down and not toward zero.
    const struct {
        const char* v;
        const char* op;
        // The 64-bit function is null where its answer would differ from the INT one, for example
        // at the ends of the INT range.
        Fn f32, f64;
        // State 0 means no INT can satisfy the condition, as with x >= 2147483647.5, which would
        // need 2147483648. A condition that holds for the whole range gives its end instead: x <
        // 1e20 becomes INT32_MAX.
        int32_t state;
        int64_t bound32;
    } cases[] = {
        {"4", "<", dop_cvt_for_l_dec_to_le_int, dop_cvt_for_l_dec_to_le_int64, 1, 3},
        {"4", ">", dop_cvt_for_g_dec_to_ge_int, dop_cvt_for_g_dec_to_ge_int64, 1, 5},
        {"4", ">=", dop_cvt_for_ge_dec_to_ge_int, dop_cvt_for_ge_dec_to_ge_int64, 1, 4},
        {"4", "<=", dop_cvt_for_le_dec_to_le_int, dop_cvt_for_le_dec_to_le_int64, 1, 4},
        {"3.7", "<", dop_cvt_for_l_dec_to_le_int, dop_cvt_for_l_dec_to_le_int64, 1, 3},
        {"3.7", "<=", dop_cvt_for_le_dec_to_le_int, dop_cvt_for_le_dec_to_le_int64, 1, 3},
        {"3.7", ">", dop_cvt_for_g_dec_to_ge_int, dop_cvt_for_g_dec_to_ge_int64, 1, 4},
        {"3.7", ">=", dop_cvt_for_ge_dec_to_ge_int, dop_cvt_for_ge_dec_to_ge_int64, 1, 4},
        {"-3.7", "<", dop_cvt_for_l_dec_to_le_int, dop_cvt_for_l_dec_to_le_int64, 1, -4},
        {"-3.7", "<=", dop_cvt_for_le_dec_to_le_int, dop_cvt_for_le_dec_to_le_int64, 1, -4},
        {"-3.7", ">", dop_cvt_for_g_dec_to_ge_int, dop_cvt_for_g_dec_to_ge_int64, 1, -3},
        {"-3.7", ">=", dop_cvt_for_ge_dec_to_ge_int, dop_cvt_for_ge_dec_to_ge_int64, 1, -3},
        {"0.2", "<", dop_cvt_for_l_dec_to_le_int, dop_cvt_for_l_dec_to_le_int64, 1, 0},
        {"-0.2", ">", dop_cvt_for_g_dec_to_ge_int, dop_cvt_for_g_dec_to_ge_int64, 1, 0},
        {"0", "<", dop_cvt_for_l_dec_to_le_int, dop_cvt_for_l_dec_to_le_int64, 1, -1},
        {"-2147483648", "<", dop_cvt_for_l_dec_to_le_int, nullptr, 0, 0},
        {"2147483647", ">", dop_cvt_for_g_dec_to_ge_int, nullptr, 0, 0},
        {"2147483647.5", ">=", dop_cvt_for_ge_dec_to_ge_int, nullptr, 0, 0},
        {"-2147483648.5", "<=", dop_cvt_for_le_dec_to_le_int, nullptr, 0, 0},
        {"1e20", "<", dop_cvt_for_l_dec_to_le_int, nullptr, 1, INT32_MAX},
        {"1e20", ">", dop_cvt_for_g_dec_to_ge_int, nullptr, 0, 0},
        {"-1e20", ">", dop_cvt_for_g_dec_to_ge_int, nullptr, 1, INT32_MIN},
        {"-1e20", "<=", dop_cvt_for_le_dec_to_le_int, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("x ") + c.op + " " + c.v);
        dop_data v = dec(c.v), o{};
        c.f32(&v, &o);
        EXPECT_EQ(o.state, c.state);
        if (c.state == 1) {
            EXPECT_EQ(o.i.value, c.bound32);
        }
        if (c.f64 != nullptr) {
            dop_data w{};
            c.f64(&v, &w);
            EXPECT_EQ(w.state, 1);
            // Both widths share one expected number, so a row with a 64-bit function must have a
            // bound that is right for both.
            EXPECT_EQ(w.l.value, c.bound32);
        }
    }
    /* The 64-bit edges: -10^20 below every BIGINT, 10^20 above. */
    dop_data lo = dec("-1e20"), hi = dec("1e20"), o{};
    dop_cvt_for_g_dec_to_ge_int64(&lo, &o);
    EXPECT_EQ(o.state, 1);
    EXPECT_EQ(o.l.value, INT64_MIN);
    dop_cvt_for_l_dec_to_le_int64(&hi, &o);
    EXPECT_EQ(o.state, 1);
    EXPECT_EQ(o.l.value, INT64_MAX);
    // The output still has state 1 from the call before, so the conversion has to set it to 0
    // itself.
    dop_cvt_for_ge_dec_to_ge_int64(&hi, &o);
    EXPECT_EQ(o.state, 0);
}

/* Over a grid of constants, the bound keeps exactly the integers of [-20, 20] that
 * satisfy the condition. */
TEST(DopCvt, BoundsAgreeWithTheCondition)
{
    const struct {
        const char* op;
        Fn f;
        // True when the bound is the highest x to keep, false when it is the lowest.
        bool upper;
        // The condition as written, worked out in double and used as the reference for the
        // converted bound.
        bool (*holds)(double x, double v);
    } ops[] = {
        {"<", dop_cvt_for_l_dec_to_le_int, true, [](double x, double v) { return x < v; }},
        {"<=", dop_cvt_for_le_dec_to_le_int, true, [](double x, double v) { return x <= v; }},
        {">", dop_cvt_for_g_dec_to_ge_int, false, [](double x, double v) { return x > v; }},
        {">=", dop_cvt_for_ge_dec_to_ge_int, false, [](double x, double v) { return x >= v; }},
    };
    // Runs from -12.0 to 12.0 in steps of 0.3, which meets whole numbers at each multiple of 3 and
    // fractions between them. The bounds stay within 13 of zero, inside the range of x tested
    // below.
    for (int tenths = -120; tenths <= 120; tenths += 3) {
        char text[32];
        // The sign is printed apart, because -3 / 10 is 0 in integer division and would lose it.
        // Tenths of -3 must give "-0.3".
        snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", abs(tenths) / 10,
                 abs(tenths) % 10);
        // Whole constants come out exact here, so comparing them with an integer x is reliable for
        // the cases of equality.
        double v = tenths / 10.0;
        for (const auto& op : ops) {
            SCOPED_TRACE(std::string("x ") + op.op + " " + text);
            dop_data d = dec(text), o{};
            op.f(&d, &o);
            // Constants this small leave some INT on either side, so a bound must exist; without
            // one the loop below would compare against nothing useful.
            ASSERT_EQ(o.state, 1);
            for (int x = -20; x <= 20; x++) {
                // For x > -0.3 the bound is 0, so 0 to 20 are kept and -20 to -1 dropped, just as
                // the condition says.
                bool kept = op.upper ? x <= o.i.value : x >= o.i.value;
                EXPECT_EQ(kept, op.holds(x, v)) << x;
            }
        }
    }
}

}  // namespace
