/*
 * Checks float and double casts to integers and decimals under the directed codes: 60 and 1014
 * round up, 62 and 1013 down, 61 and 1016 accept only exact values. Most cases call a per-value
 * routine, which reports a state and a value, and the batch members are then checked for the row
 * states they derive from it. NaN, infinity and codes outside the six differ between integer and
 * decimal targets, between float and double, and between per-value and batch, so they have their
 * own rows. The last test compares random doubles with long double rounding.
 */
#include "bcast_test_util.h"

#include <math.h>

#include <functional>
#include <limits>
#include <string>
#include <random>

#include "xq/xdec.h"

namespace {

// Keeps parameter 886 unchanged from one test to the next, since FloatDecimals sets it to 0.
class BcastDirectedFloat : public BcastTest {
protected:
    void SetUp() override
    {
        BcastTest::SetUp();
        // Read after the base SetUp has run and written back before the base TearDown, so both
        // accesses happen while the base fixture is set up.
        saved_mask_ = ini_get_value2(nullptr, 886);
    }
    void TearDown() override
    {
        ini_set_value(886, saved_mask_);
        BcastTest::TearDown();
    }
    int32_t saved_mask_ = 0;
};

// State of the INT, BIGINT and decimal routines when no out-of-range or inexact state applies. A
// failing decimal call leaves it too, so the return code must be looked at first.
constexpr int32_t kNone = INT32_MIN;
const double kNan = std::numeric_limits<double>::quiet_NaN();

xdec
dec(const char* text)
{
    xdec x{};
    EXPECT_GE(xdec_from_char(&x, text, (uint32_t)strlen(text)), 0) << text;
    return x;
}

TEST_F(BcastDirectedFloat, Integers)
{
    // The limit is compared with the value before rounding, so 2147483647.5 gives 6 even downward,
    // where the floor would fit. Infinity follows the same rule as a finite value beyond the
    // limit. Code 43 gives the marker but writes no value, which the -99 in the last row shows.
    const struct {
        const char* what;
        double x;
        uint16_t code;
        int32_t state;
        int32_t v;
    } cases[] = {
        {"up", 2.5, 60, kNone, 3},
        {"up negative", -2.5, 60, kNone, -2},
        {"up exact", 3.0, 1014, kNone, 3},
        {"down", 2.5, 62, kNone, 2},
        {"down negative", -2.5, 1013, kNone, -3},
        {"exact", 2.5, 61, 6, 0},
        {"exact value", 3.0, 1016, kNone, 3},
        {"above before rounding", 2147483647.5, 62, 6, 0},
        {"above exact", 2147483647.5, 61, 6, 0},
        {"below", -2147483648.5, 60, 5, 0},
        {"below exact", -2147483648.5, 61, 6, 0},
        {"minimum", -2147483648.0, 62, kNone, INT32_MIN},
        {"nan up", kNan, 60, kNone, 0},
        {"nan down", kNan, 62, kNone, 0},
        {"nan up, other up code", kNan, 1014, kNone, 0},
        {"nan down, other down code", kNan, 1013, kNone, 0},
        {"nan exact", kNan, 61, 6, 0},
        {"infinity", HUGE_VAL, 62, 6, 0},
        {"negative infinity", -HUGE_VAL, 61, 6, 0},
        {"other code", 2.5, 43, kNone, -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // -99 is no rounding result in the table, so it marks an output that was left alone.
        int32_t st = 0, v = -99;
        EXPECT_EQ(bcast_double_to_int_directly_low(&env_, c.code, &st, &v, c.x), 0);
        EXPECT_EQ(st, c.state);
        if (c.state == kNone) {
            EXPECT_EQ(v, c.v);
        }
    }
    int32_t st = 0, v = 0;
    // 2147483648.0f is 2 to the power 31, one above INT32_MAX. INT32_MAX itself has no exact
    // float, so a limit converted to float would become this same number and a test for "greater
    // than" would let it through.
    EXPECT_EQ(bcast_float_to_int_directly_low(&env_, 60, &st, &v, 2147483648.0f), 0);
    EXPECT_EQ(st, 6);
    // The floor 127 would fit, but 127.5 is already above the TINYINT limit.
    EXPECT_EQ(bcast_float_to_tinyint_directly_low(&env_, 62, &st, &v, 127.5f), 0);
    EXPECT_EQ(st, 6);
    EXPECT_EQ(bcast_float_to_smallint_directly_low(&env_, 62, &st, &v, -1.5f), 0);
    EXPECT_EQ(st, -32768);
    EXPECT_EQ(v, -2);
    EXPECT_EQ(bcast_double_to_tinyint_directly_low(&env_, 61, &st, &v, -128.0), 0);
    EXPECT_EQ(st, -128);
    EXPECT_EQ(bcast_double_to_smallint_directly_low(&env_, 60, &st, &v, 32767.5), 0);
    EXPECT_EQ(st, 6);
    int64_t w = 0;
    // INT64_MAX has no exact double; the nearest is 2 to the power 63, the value passed here,
    // which must count as above.
    EXPECT_EQ(bcast_double_to_int64_directly_low(&env_, 60, &st, &w, 9223372036854775808.0), 0);
    EXPECT_EQ(st, 6);
    // The lower limit is a power of two and so an exact double, and it must be accepted.
    EXPECT_EQ(bcast_double_to_int64_directly_low(&env_, 62, &st, &w, -9223372036854775808.0), 0);
    EXPECT_EQ(st, kNone);
    EXPECT_EQ(w, INT64_MIN);
    EXPECT_EQ(bcast_float_to_int64_directly_low(&env_, 60, &st, &w, 1.5f), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(bcast_float_to_int64_directly_low(&env_, 62, &st, &w, 1.5f), 0);
    EXPECT_EQ(w, 1);
}

TEST_F(BcastDirectedFloat, IntegerBatches)
{
    using Fun = decltype(&bcast_double_to_int_directly);
    // One row with a fraction, one beyond all the integer types and one whole negative value, so a
    // batch meets both value rows and a state row.
    bdta3_col* src = values<double>(11, F64{2.5, 1e300, -7.0});
    for (Fun cast : {bcast_double_to_tinyint_directly, bcast_double_to_smallint_directly,
                     bcast_double_to_int_directly}) {
        bdta3_col* dst = column(7, 3);
        // The per-value INT routine writes nothing for code 43, but these batch members still give
        // 3 for 2.5.
        EXPECT_EQ(cast(&env_, m(), 43, src, 0, dst, 3, nullptr, nullptr),
                  0); /* 43 acts as upward */
        EXPECT_EQ(state(dst, 0), 1);
        EXPECT_EQ(val<int32_t>(dst, 0), 3);
        EXPECT_EQ(state(dst, 1), 6);
        EXPECT_EQ(val<int32_t>(dst, 2), -7);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
    bdta3_col* fsrc = values<float>(10, F32{-2.5f, std::nullopt});
    for (Fun cast : {bcast_float_to_tinyint_directly, bcast_float_to_smallint_directly,
                     bcast_float_to_int_directly}) {
        bdta3_col* dst = column(7, 2);
        EXPECT_EQ(cast(&env_, m(), 62, fsrc, 0, dst, 2, nullptr, nullptr), 0);
        EXPECT_EQ(val<int32_t>(dst, 0), -3);
        EXPECT_EQ(state(dst, 1), 0);
    }
    /* BIGINT: codes outside the six follow the side rule. */
    bdta3_col* d64 = column(8, 3);
    EXPECT_EQ(bcast_double_to_int64_directly(&env_, m(), 43, src, 0, d64, 3, nullptr, nullptr), 0);
    // The same 2.5 under the same code 43 gives 3 in the narrower batches above but state 6 for
    // BIGINT.
    EXPECT_EQ(state(d64, 0), 6);
    EXPECT_EQ(state(d64, 1), 6);
    EXPECT_EQ(val<int64_t>(d64, 2), -7);
    bdta3_col* f64 = column(8, 2);
    EXPECT_EQ(bcast_float_to_int64_directly(&env_, m(), 60, fsrc, 0, f64, 2, nullptr, nullptr), 0);
    EXPECT_EQ(val<int64_t>(f64, 0), -2);
    /* In range with the flag set: all states 1, flag kept. */
    bdta3_col* ok = values<double>(11, F64{1.0, 2.0});
    bdta3_col* d2 = column(7, 2);
    EXPECT_EQ(bcast_double_to_int_directly(&env_, m(), 61, ok, 0, d2, 2, nullptr, nullptr), 0);
    EXPECT_EQ(d2->all_not_null, 1u);
}

TEST_F(BcastDirectedFloat, Decimals)
{
    // Precision sits above the low byte and scale in it, so this is 0x502. The column holds
    // -999.99 to 999.99.
    const int32_t p5s2 = 5 << 8 | 2;
    // A value that must be cut and whose cut form lies on the limit counts as beyond it: 999.991
    // downward gives 6 although its floor 999.99 would fit, while 999.99 itself passes. A
    // magnitude of 1e-200 gives 6 or 5 instead of a rounded value, but 1e-128 is accepted and
    // rounds up to 0.01. NaN and infinity are errors here, with -6128 and -6102, not states.
    const struct {
        const char* what;
        double x;
        uint16_t code;
        int32_t word;
        int32_t rc;
        int32_t state;
        const char* v;
    } cases[] = {
        {"up", 1.234, 60, p5s2, 0, kNone, "1.24"},
        {"up negative", -1.234, 60, p5s2, 0, kNone, "-1.23"},
        {"down", 1.234, 62, p5s2, 0, kNone, "1.23"},
        {"down negative", -1.234, 62, p5s2, 0, kNone, "-1.24"},
        {"exact", 1.234, 61, p5s2, 0, 6, nullptr},
        {"exact value", 1.25, 61, p5s2, 0, kNone, "1.25"},
        {"up at the top", 999.999, 60, p5s2, 0, 6, nullptr},
        {"down at the top", 999.999, 62, p5s2, 0, 6, nullptr},
        {"up at the bottom", -999.999, 60, p5s2, 0, 5, nullptr},
        {"up just above the bottom", -999.991, 60, p5s2, 0, 5, nullptr},
        {"down just below the top", 999.991, 62, p5s2, 0, 6, nullptr},
        {"exact at the top", 999.99, 61, p5s2, 0, kNone, "999.99"},
        {"down at the bottom", -999.999, 62, p5s2, 0, 5, nullptr},
        {"above", 1000.0, 60, p5s2, 0, 6, nullptr},
        {"below", -1000.0, 62, p5s2, 0, 5, nullptr},
        {"below exact", -1000.0, 61, p5s2, 0, 6, nullptr},
        {"tiny up", 1e-200, 60, 10 << 8 | 2, 0, 6, nullptr},
        {"tiny down", 1e-200, 62, 10 << 8 | 2, 0, 6, nullptr},
        {"tiny negative up", -1e-200, 60, 10 << 8 | 2, 0, 5, nullptr},
        {"tiny negative down", -1e-200, 62, 10 << 8 | 2, 0, 5, nullptr},
        {"tiny exact", 1e-200, 61, 10 << 8 | 2, 0, 6, nullptr},
        {"tiny negative exact", -1e-200, 61, 10 << 8 | 2, 0, 6, nullptr},
        {"smallest in range up", 1e-128, 60, 10 << 8 | 2, 0, kNone, "0.01"},
        {"smallest in range down", -1e-128, 62, 10 << 8 | 2, 0, kNone, "-0.01"},
        {"nan", kNan, 60, p5s2, -6128, kNone, nullptr},
        {"infinity", HUGE_VAL, 62, p5s2, -6102, kNone, nullptr},
        {"other code inexact", 1.234, 43, p5s2, 0, 6, nullptr},
        {"other code above", 1000.0, 43, p5s2, 0, 6, nullptr},
        {"other code below", -1000.0, 43, p5s2, 0, 5, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the top_func check could see an error pushed by an earlier case.
        xqerr_stk_clear(&env_);
        xdec out = dec("777");
        // Starting from 0 shows that the NaN and infinity rows write the marker although the call
        // fails.
        int32_t st = 0;
        // Splits the packed word for the per-value routine, which takes precision and scale
        // separately; the batch member below takes the word whole.
        int32_t rc = bcast_double_to_dec_directly_low(&env_, c.code, c.word >> 8, c.word & 0xFF,
                                                      &st, &out, c.x);
        if (c.code == 43 && c.state != kNone) {
            /* The per-value routine leaves codes outside the six to its batch member. */
            EXPECT_EQ(rc, 0);
        } else {
            EXPECT_EQ(rc, c.rc);
            EXPECT_EQ(st, c.state);
        }
        if (c.v != nullptr) {
            xdec w = dec(c.v);
            EXPECT_EQ(xdec_cmp(&out, &w), 0);
        }
        if (c.rc < 0) {
            EXPECT_EQ(top_func(), "bcast_double_to_dec_directly_low");
        }
        /* The batch member: value, state, or a failing row. */
        bdta3_col* src = values<double>(11, F64{c.x});
        bdta3_col* dst = column(9, 1);
        int32_t err = 0;
        EXPECT_EQ(
            bcast_double_to_dec_directly(&env_, m(), c.code, src, c.word, dst, 1, &err, nullptr),
            c.rc);
        // A failing row is reported twice, in the return code and in its entry of the error array,
        // and its state stays 0.
        if (c.rc < 0) {
            EXPECT_EQ(state(dst, 0), 0);
            EXPECT_EQ(err, c.rc);
        } else if (c.state != kNone) {
            EXPECT_EQ(state(dst, 0), c.state);
            EXPECT_EQ(dst->all_not_null, 0u);
        } else {
            EXPECT_EQ(state(dst, 0), 1);
            // A table row with return code 0 and the kNone state must have a text, since dec reads
            // it here.
            xdec w = dec(c.v);
            EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[0], &w), 0);
        }
    }
    /* The float twin stores 0 for NaN. */
    bdta3_col* fsrc = values<float>(10, F32{1.25f, std::numeric_limits<float>::quiet_NaN()});
    bdta3_col* fdst = column(9, 2);
    // Starts clean so that the NaN row can be shown to report nothing, where the double batch
    // reports -6128.
    std::vector<int32_t> errs(2, 0);
    EXPECT_EQ(
        bcast_float_to_dec_directly(&env_, m(), 62, fsrc, p5s2, fdst, 2, errs.data(), nullptr), 0);
    xdec w = dec("1.25"), zero = dec("0");
    EXPECT_EQ(xdec_cmp(&((const xdec*)fdst->data->values)[0], &w), 0);
    EXPECT_EQ(xdec_cmp(&((const xdec*)fdst->data->values)[1], &zero), 0);
    EXPECT_EQ(state(fdst, 1), 1);
    EXPECT_EQ(errs[1], 0);
    int32_t st = 0;
    xdec out{};
    // Per-value float routine with the same rule as the double one: 1.234 upward at scale 2 is
    // 1.24.
    EXPECT_EQ(bcast_float_to_dec_directly_low(&env_, 60, 5, 2, &st, &out, 1.234f), 0);
    xdec up = dec("1.24");
    EXPECT_EQ(xdec_cmp(&out, &up), 0);
}

/* NaN truncates to 0: the ceiling and the floor are 0 in every integer form, the
 * exact class finds no value. */
TEST_F(BcastDirectedFloat, NanInEveryIntegerForm)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    using Low32 = std::function<int32_t(uint16_t, int32_t*, int32_t*)>;
    // The lambdas give eight routines one shape, so a single loop can run them all. The marker
    // column is needed because TINYINT and SMALLINT report a value with their own minimum.
    const struct {
        const char* what;
        int32_t marker;
        Low32 low;
    } forms[] = {
        {"double tinyint", -128,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             return bcast_double_to_tinyint_directly_low(&env_, c, st, v, kNan);
         }},
        {"double smallint", -32768,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             return bcast_double_to_smallint_directly_low(&env_, c, st, v, kNan);
         }},
        {"double int", kNone,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             return bcast_double_to_int_directly_low(&env_, c, st, v, kNan);
         }},
        {"float tinyint", -128,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             return bcast_float_to_tinyint_directly_low(&env_, c, st, v, fnan);
         }},
        {"float smallint", -32768,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             return bcast_float_to_smallint_directly_low(&env_, c, st, v, fnan);
         }},
        {"float int", kNone,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             return bcast_float_to_int_directly_low(&env_, c, st, v, fnan);
         }},
        {"double bigint", kNone,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             // The BIGINT routines need a 64-bit output. Starting it at -99 and narrowing it
             // afterwards keeps the check for an untouched output working, since both -99 and 0
             // survive the conversion.
             int64_t w = -99;
             int32_t rc = bcast_double_to_int64_directly_low(&env_, c, st, &w, kNan);
             *v = (int32_t)w;
             return rc;
         }},
        {"float bigint", kNone,
         [&](uint16_t c, int32_t* st, int32_t* v) {
             int64_t w = -99;
             int32_t rc = bcast_float_to_int64_directly_low(&env_, c, st, &w, fnan);
             *v = (int32_t)w;
             return rc;
         }},
    };
    // value tells whether the class finds a value for NaN: the four rounding codes do, the two
    // exact ones do not.
    const struct {
        uint16_t code;
        bool value;
    } codes[] = {{60, true}, {1014, true}, {62, true}, {1013, true}, {61, false}, {1016, false}};
    for (const auto& f : forms) {
        for (const auto& c : codes) {
            SCOPED_TRACE(std::string(f.what) + " code " + std::to_string(c.code));
            int32_t st = 0, v = -99;
            EXPECT_EQ(f.low(c.code, &st, &v), 0);
            EXPECT_EQ(st, c.value ? f.marker : 6);
            // With an exact code the output must not be touched, so it still holds -99.
            EXPECT_EQ(v, c.value ? 0 : -99);
        }
    }
    /* The batch members: a NaN row holds 0 with state 1 upward and downward. */
    using Fun = decltype(&bcast_double_to_int_directly);
    bdta3_col* src = values<double>(11, F64{kNan});
    bdta3_col* fsrc = values<float>(10, F32{fnan});
    const struct {
        const char* what;
        Fun cast;
        // Chooses the float source column over the double one; a wrong flag would hand the cast
        // cells of the wrong width.
        bool single;
        uint16_t type;
    } batches[] = {
        {"double tinyint", bcast_double_to_tinyint_directly, false, 7},
        {"double smallint", bcast_double_to_smallint_directly, false, 7},
        {"double int", bcast_double_to_int_directly, false, 7},
        {"double bigint", bcast_double_to_int64_directly, false, 8},
        {"float tinyint", bcast_float_to_tinyint_directly, true, 7},
        {"float smallint", bcast_float_to_smallint_directly, true, 7},
        {"float int", bcast_float_to_int_directly, true, 7},
        {"float bigint", bcast_float_to_int64_directly, true, 8},
    };
    for (const auto& b : batches) {
        for (const auto& c : codes) {
            SCOPED_TRACE(std::string(b.what) + " batch, code " + std::to_string(c.code));
            bdta3_col* dst = column(b.type, 1);
            EXPECT_EQ(
                b.cast(&env_, m(), c.code, b.single ? fsrc : src, 0, dst, 1, nullptr, nullptr), 0);
            EXPECT_EQ(state(dst, 0), c.value ? 1 : 6);
            if (c.value) {
                // The cell is read at the width of the target type, and the INT branch is widened
                // so that both give an int64_t.
                EXPECT_EQ(b.type == 8 ? val<int64_t>(dst, 0) : (int64_t)val<int32_t>(dst, 0), 0);
            }
        }
    }
}

/* The float decimal target: NaN is 0; a cut value on the type's bounds lies beyond it
 * in both directed classes. */
TEST_F(BcastDirectedFloat, FloatDecimals)
{
    // With precision 1 and scale 1 the limits are -0.9 and 0.9. -0.92 is cut to -0.9, which is on
    // the limit, so it gives 5 in both directions, while -0.82 upward gives -0.8. NaN is 0 even
    // under the exact code, unlike in the integer casts. Infinity gives a plain 6 or 5 for this
    // small precision.
    const struct {
        const char* what;
        float x;
        uint16_t code;
        int32_t p, s;
        int32_t state;
        const char* v;
    } cases[] = {
        {"nan up", std::numeric_limits<float>::quiet_NaN(), 60, 5, 2, kNone, "0"},
        {"nan down", std::numeric_limits<float>::quiet_NaN(), 62, 5, 2, kNone, "0"},
        {"nan exact", std::numeric_limits<float>::quiet_NaN(), 61, 5, 2, kNone, "0"},
        {"up at the bottom", -0.92f, 60, 1, 1, 5, nullptr},
        {"down at the bottom", -0.92f, 62, 1, 1, 5, nullptr},
        {"down at the top", 0.92f, 62, 1, 1, 6, nullptr},
        {"up inside", -0.82f, 60, 1, 1, kNone, "-0.8"},
        {"down inside", 0.82f, 62, 1, 1, kNone, "0.8"},
        {"infinity, small column", HUGE_VALF, 60, 2, 0, 6, nullptr},
        {"negative infinity, small column", -HUGE_VALF, 60, 2, 0, 5, nullptr},
    };
    // Fixes the parameter for the whole test; TearDown puts the saved value back.
    ini_set_value(886, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t st = 0;
        xdec out = dec("777");
        EXPECT_EQ(bcast_float_to_dec_directly_low(&env_, c.code, c.p, c.s, &st, &out, c.x), 0);
        EXPECT_EQ(st, c.state);
        // Rows without a text expect 777 back, which proves that a state result leaves the output
        // alone.
        xdec w = dec(c.v != nullptr ? c.v : "777");
        EXPECT_EQ(xdec_cmp(&out, &w), 0);
    }
    int32_t st = 0;
    xdec out = dec("777");
    // With format (10, 2) infinity is an error instead of the state that precision 2 gives above.
    EXPECT_EQ(bcast_float_to_dec_directly_low(&env_, 60, 10, 2, &st, &out, HUGE_VALF), -6128);
    EXPECT_EQ(top_func(), "bcast_float_to_dec_directly_low");
}

/* Ceiling and floor of random doubles against long double. */
TEST_F(BcastDirectedFloat, Property)
{
    std::mt19937_64 rng(214);
    for (int k = 0; k < 20000; k++) {
        // The first factor lies between -1 and 1 and the second is a power of two up to 2 to the
        // power 35, so the magnitudes run from fractions to well past the INT limit at 2 to the
        // power 31.
        double x = ((double)(int64_t)rng() / 9.2233720368547758e18) * ldexp(1.0, (int)(rng() % 36));
        // Random doubles of this size are seldom whole, so every seventh is truncated to give the
        // exact code values to accept.
        if (k % 7 == 0) {
            x = trunc(x);
        }
        for (uint16_t code : {60, 62, 61}) {
            int32_t st = 0, v = 0;
            bcast_double_to_int_directly_low(&env_, code, &st, &v, x);
            const long double r = code == 60 ? ceill(x) : code == 62 ? floorl(x) : x;
            const bool exact = (long double)trunc(x) == (long double)x;
            // Range comes first and uses the unrounded x, the same order the routine is held to:
            // 2147483647.5 is expected to give 6, never its floor.
            if (x > 2147483647.0 || x < -2147483648.0) {
                ASSERT_EQ(st, code == 61 || x > 0 ? 6 : 5) << x;
            } else if (code == 61 && !exact) {
                ASSERT_EQ(st, 6) << x;
            } else {
                ASSERT_EQ(st, kNone) << x;
                ASSERT_EQ((long double)v, r) << x;
            }
        }
    }
}

}  // namespace
