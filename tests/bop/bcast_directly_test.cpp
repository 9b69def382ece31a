/*
 * Checks the casts that turn a varchar operand into a number for one given comparison operator.
 * The low routines are tried first: each returns a bound rounded so that the comparison keeps its
 * result, or a state saying that no bound fits. The column casts then apply this row by row and
 * store the state beside the value. A closing random test ties the two outcomes together by
 * comparing "v op text" in exact integers with "v op bound", or with what the state implies.
 */
#include "bcast_test_util.h"

#include <random>

#include "xq/xdec.h"

namespace {

using BcastDirectly = BcastTest;

// The low routines write INT32_MIN into the state when the bound is usable. The tests start the
// state at 0, so a routine that leaves it alone fails the check.
constexpr int32_t kNone = INT32_MIN;
// As holds() below evaluates them, 60 is <, 61 is =, 62 is >, 1013 is <=, 1014 is >= and 1016 is
// <>.
const uint16_t kOps[] = {60, 61, 62, 1013, 1014, 1016};

struct IntCase {
    const char* text;
    uint16_t op;
    // 5 puts the operand below the target's range and 6 above it. The equality operators 61 and
    // 1016 give 6 for either sign, since there it only says that no value can be equal.
    int32_t state; /* kNone: a value */
    int64_t value;
};

// The operator picks the rounding. For integers v < 12.5 means v < 13, so 60 and 1014 round up,
// while v > 12.5 means v > 12, so 62 and 1013 round down. The range check follows the rounding:
// 2147483647.5 under 60 becomes 2147483648 and yields state 6.
const IntCase kIntCases[] = {
    {"12", 60, kNone, 12},       {"12", 61, kNone, 12},     {"12", 1016, kNone, 12},
    {"12.5", 60, kNone, 13},     {"12.5", 1014, kNone, 13}, {"12.5", 62, kNone, 12},
    {"12.5", 1013, kNone, 12},   {"12.5", 61, 6, 0},        {"12.5", 1016, 6, 0},
    {"-12.5", 60, kNone, -12},   {"-12.5", 62, kNone, -13}, {"-0.5", 60, kNone, 0},
    {"-0.5", 62, kNone, -1},     {"0.5", 60, kNone, 1},     {"0.5", 62, kNone, 0},
    {"12.0", 61, kNone, 12},     {"12.000", 62, kNone, 12}, {"2147483647.5", 60, 6, 0},
    {"-2147483648.5", 62, 5, 0}, {"3000000000", 60, 6, 0},  {"3000000000", 62, 6, 0},
    {"3000000000", 61, 6, 0},    {"-3000000000", 60, 5, 0}, {"-3000000000", 62, 5, 0},
    {"-3000000000", 61, 6, 0},   {"1.5e1", 60, kNone, 15},  {"1.5e1", 61, kNone, 15},
    {"1.55e1", 60, kNone, 16},   {"1.55e1", 62, kNone, 15},
};

TEST_F(BcastDirectly, IntOperands)
{
    for (const auto& c : kIntCases) {
        SCOPED_TRACE(std::string(c.text) + " op " + std::to_string(c.op));
        int32_t st = 0, v = -99;
        // An operand out of range is no error here: the return code stays 0 and the state carries
        // the outcome.
        ASSERT_EQ(bcast_varchar_to_int_directly_low(&env_, c.text, (uint16_t)strlen(c.text), c.op,
                                                    '.', &st, &v),
                  0);
        EXPECT_EQ(st, c.state);
        if (c.state == kNone) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// The same rules at the 64-bit edges. Under 60, 9223372036854775806.5 rounds up to exactly
// INT64_MAX and still fits, while one more would be 2^63 and gives state 6.
TEST_F(BcastDirectly, BigintOperands)
{
    // Twenty nines exceed even an unsigned 64-bit integer, so digits must not be accumulated
    // without an overflow check.
    const std::string nines(20, '9');
    const struct {
        std::string text;
        uint16_t op;
        int32_t state;
        int64_t value;
    } cases[] = {
        {"9223372036854775807.5", 60, 6, 0},
        {"9223372036854775806.5", 60, kNone, INT64_MAX},
        {nines, 62, 6, 0},
        {"-" + nines, 60, 5, 0},
        {"-9223372036854775808.5", 62, 5, 0},
        {"-9223372036854775808", 61, kNone, INT64_MIN},
        {"-7.25", 62, kNone, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t st = 0;
        int64_t v = -99;
        ASSERT_EQ(bcast_varchar_to_int64_directly_low(&env_, c.text.data(), (uint16_t)c.text.size(),
                                                      c.op, &st, &v),
                  0);
        EXPECT_EQ(st, c.state);
        if (c.state == kNone) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST_F(BcastDirectly, IntCasts)
{
    bdta3_col* src = texts({"12.5", std::nullopt, "", "3000000000", "abc", "7"});
    bdta3_col* dst = column(7, 6);
    // With no error array the walk stops at "abc" in row 4 and returns its code. Rows 0 to 3 keep
    // their results.
    EXPECT_EQ(bcast_varchar_to_int_directly(&env_, m(), 60, src, 0, dst, 6, nullptr, nullptr),
              -6128);
    EXPECT_EQ(n_pushed(), 0u);
    EXPECT_EQ(val<int32_t>(dst, 0), 13);
    EXPECT_EQ(state(dst, 1), 0);
    EXPECT_EQ(state(dst, 2), 0); /* empty: NULL */
    EXPECT_EQ(state(dst, 3), 6);
    EXPECT_EQ(val<int32_t>(dst, 3), 0);
    EXPECT_EQ(state(dst, 4), 0); /* the failing row is not left as a value */
    EXPECT_EQ(dst->all_not_null, 0u);

    bcast_dll_var_init(3, 0, 1, 1);
    bdta3_col* d64 = column(8, 6);
    // The states are preset to 9 so that a row the walk does not reach can be told from one set to
    // NULL.
    memset(d64->data->states, 9, 6);
    EXPECT_EQ(bcast_varchar_to_int64_directly(&env_, m(), 62, src, 0, d64, 6, nullptr, nullptr),
              -6128);
    EXPECT_EQ(val<int64_t>(d64, 0), 12);
    EXPECT_EQ(state(d64, 2), 1); /* empty: 0 in mode 3 */
    EXPECT_EQ(val<int64_t>(d64, 2), 0);
    EXPECT_EQ(state(d64, 3), 1);
    EXPECT_EQ(val<int64_t>(d64, 3), 3000000000);
    EXPECT_EQ(state(d64, 4), 0);
    EXPECT_EQ(state(d64, 5), 9); /* not reached */
}

TEST_F(BcastDirectly, DecimalCast)
{
    // Precision 5 with scale 2 leaves three integer digits, so 1234.5 does not fit. The sign
    // selects state 5 or 6 for the ordering operators only: -1234.5 gives 5 under 62 but 6 under
    // 1016.
    const struct {
        const char* text;
        uint16_t prec, scale, op;
        int32_t rc;
        uint8_t st;
        const char* value;
    } cases[] = {
        {"123.45", 5, 2, 61, 0, 1, "123.45"},   {"1234.5", 5, 2, 60, 0, 6, nullptr},
        {"1234.5", 5, 2, 61, 0, 6, nullptr},    {"-1234.5", 5, 2, 62, 0, 5, nullptr},
        {"-1234.5", 5, 2, 1016, 0, 6, nullptr}, {"abc", 5, 2, 60, -6128, 0, nullptr},
        {"12.5", 3, 2, 60, -6102, 0, nullptr},  {"1234.5", 4, 2, 60, 0, 6, nullptr},
        {"", 5, 2, 60, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xqerr_stk_clear(&env_);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(9, 1);
        EXPECT_EQ(bcast_varchar_to_dec_directly(&env_, m(), c.op, src, c.prec, c.scale, dst, 1,
                                                nullptr, nullptr),
                  c.rc);
        EXPECT_EQ(state(dst, 0), c.st);
        if (c.rc != 0) {
            EXPECT_EQ(top_func(), "bcast_varchar_to_dec_directly");
        }
        xdec want{};
        if (c.value != nullptr) {
            ASSERT_EQ(xdec_from_char(&want, c.value, (uint32_t)strlen(c.value)), 0);
        } else {
            xdec_fill_zero(&want);
        }
        // States 5 and 6 must leave a zero decimal in the row. For NULL and failed rows the value
        // is not looked at.
        if (c.st >= 5 || c.value != nullptr) {
            EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[0], &want), 0);
        }
    }
}

/* v op t evaluated exactly equals v op bound, or the meaning of the state. */
bool
holds(__int128 a, uint16_t op, __int128 b)
{
    switch (op) {
    case 60:
        return a < b;
    case 62:
        return a > b;
    case 1013:
        return a <= b;
    case 1014:
        return a >= b;
    case 61:
        return a == b;
    default:
        return a != b;
    }
}

bool
holds_state(uint16_t op, int32_t st)
{
    // State 6 puts the operand above every int32, so < and <= hold for each v. State 5 does the
    // same for > and >=. Equality fails and <> holds under both.
    const bool above = st == 6;
    switch (op) {
    case 60:
    case 1013:
        return above;
    case 62:
    case 1014:
        return !above;
    case 61:
        return false;
    default:
        return true;
    }
}

TEST_F(BcastDirectly, BoundsKeepTheComparison)
{
    std::mt19937_64 rng(108);
    for (int k = 0; k < 4000; k++) {
        /* t = sign ip.frac with up to 11 integer and 3 fraction digits. */
        const bool neg = rng() % 2;
        // Every third round draws up to 11 digits, mostly far outside int32. The others stay below
        // 3000000000, so both sides of the limit 2147483647 are met.
        const int64_t ip = (int64_t)(rng() % (k % 3 == 0 ? 100000000000ull : 3000000000ull));
        const int fd = (int)(rng() % 4);
        int64_t frac = fd ? (int64_t)(rng() % 1000) % (fd == 1 ? 10 : fd == 2 ? 100 : 1000) : 0;
        char text[40];
        if (fd) {
            // The fraction is zero-padded to fd digits: 7 with fd 3 prints as .007, which matches
            // ip * 1000 + 7 below.
            snprintf(text, sizeof text, "%s%lld.%0*lld", neg ? "-" : "", (long long)ip, fd,
                     (long long)frac);
        } else {
            snprintf(text, sizeof text, "%s%lld", neg ? "-" : "", (long long)ip);
        }
        __int128 scale = 1;
        for (int d = 0; d < fd; d++) {
            scale *= 10;
        }
        __int128 t = ((__int128)ip * scale + frac) * (neg ? -1 : 1);
        // The cast binds before %, so v can be negative. Odd rounds give -9 to 9, even ones nearly
        // the full int32 range.
        const int32_t v = (int32_t)rng() % (k % 2 ? 10 : INT32_MAX);
        for (uint16_t op : kOps) {
            int32_t st = 0, bound = 0;
            ASSERT_EQ(bcast_varchar_to_int_directly_low(&env_, text, (uint16_t)strlen(text), op,
                                                        '.', &st, &bound),
                      0);
            // Scaling v instead of dividing the operand keeps the reference exact: 13 against 12.5
            // is compared as 130 against 125.
            const bool exact = holds((__int128)v * scale, op, t);
            const bool got = st == kNone ? holds(v, op, bound) : holds_state(op, st);
            ASSERT_EQ(got, exact) << text << " op " << op << " v " << v << " state " << st;
        }
    }
}

}  // namespace
