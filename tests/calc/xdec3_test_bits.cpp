// Numbers to intervals by unit, 160-bit hexadecimal digits and the bit aggregates,
// the aggregates checked against 128-bit integer arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "calc/xdec_priv.h"
#include "xq/xqtime.h"
#include "xdec3_test_util.h"

using xdec3_test::Dec;
using xdec3_test::Plain;

namespace {

// Drives interval conversions, bit aggregates, division by 2^56 and hexadecimal digits from tables
// of decimal texts with literal results. A text becomes a decimal through Dec, passes through the
// call under test and mostly comes back as text through Plain, so a mismatch prints readable
// numbers. Fold runs an aggregate in its required order, init, one calc per value, then the
// result, and serves both the fixed table and the random test. I128Text writes the 128-bit
// reference value in the same plain form, so that the two can be compared as strings.
TEST(NumInterval, DayTime)
{
    // The value is spread over the smaller fields: 90061.5 seconds is 86400 + 3600 + 60 + 1.5, so
    // 1 day, 1 hour, 1 minute, 1 second and a fraction of 500000. A negative value makes each
    // nonzero field negative, as -90 minutes gives -1 hour and -30 minutes. Unit names ignore case
    // but must match whole, so DAYS gives -6803. The -6117 limit applies to the number in its own
    // unit: 2147483647.5 hours is refused although its day count would be far smaller.
    const struct {
        const char* value;
        const char* unit;
        int rc;
        int day, hour, minute, second, fraction;
    } cases[] = {
        {"1.5", "DAY", 0, 1, 12, 0, 0, 0},
        {"25", "HOUR", 0, 1, 1, 0, 0, 0},
        {"-90", "MINUTE", 0, 0, -1, -30, 0, 0},
        {"90061.5", "SECOND", 0, 1, 1, 1, 1, 500000},
        {"3", "day", 0, 3, 0, 0, 0, 0},
        {"61", "Second", 0, 0, 0, 1, 1, 0},
        {"0", "HOUR", 0, 0, 0, 0, 0, 0},
        {"-1.25", "HOUR", 0, 0, -1, -15, 0, 0},
        {"1", "DAYS", -6803, 0, 0, 0, 0, 0},
        {"1", "", -6803, 0, 0, 0, 0, 0},
        {"2147483648", "DAY", -6117, 0, 0, 0, 0, 0},
        {"2147483647.5", "HOUR", -6117, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        xdec x = Dec(c.value);
        // Not initialised here, so the fields are read only after a return of 0.
        ivdt iv;
        int rc = xdec_to_ivdt(nullptr, &x, c.unit, (uint32_t)strlen(c.unit), &iv);
        ASSERT_EQ(rc, c.rc) << c.value << " " << c.unit;
        if (rc == 0) {
            EXPECT_EQ(iv.qua, 1686);
            EXPECT_EQ(iv.day, c.day) << c.value << " " << c.unit;
            EXPECT_EQ(iv.hour, c.hour) << c.value << " " << c.unit;
            EXPECT_EQ(iv.minute, c.minute) << c.value << " " << c.unit;
            EXPECT_EQ(iv.second, c.second) << c.value << " " << c.unit;
            EXPECT_EQ(iv.fraction, c.fraction) << c.value << " " << c.unit;
        }
    }
}

TEST(NumInterval, YearMonth)
{
    // The value becomes a rounded count of months: 1.5 years is 1 year 6 months, and 13.6 months
    // rounds to 14, so 1 year 2 months. The row 1.99 YEAR expects -6117 and no carry into 2 years:
    // 0.99 * 12 = 11.88 rounds to 12, one more than a month field holds.
    const struct {
        const char* value;
        const char* unit;
        int rc;
        int year, month;
    } cases[] = {
        {"1.5", "YEAR", 0, 1, 6},      {"14", "MONTH", 0, 1, 2},    {"13.6", "MONTH", 0, 1, 2},
        {"-1.25", "YEAR", 0, -1, -3},  {"-14", "month", 0, -1, -2}, {"1", "DAY", -6803, 0, 0},
        {"1.99", "YEAR", -6117, 0, 0},
    };
    for (const auto& c : cases) {
        xdec x = Dec(c.value);
        ivym iv;
        int rc = xdec_to_ivym(nullptr, &x, c.unit, (uint32_t)strlen(c.unit), &iv);
        ASSERT_EQ(rc, c.rc) << c.value << " " << c.unit;
        if (rc == 0) {
            EXPECT_EQ(iv.qua, 406);
            EXPECT_EQ(iv.year, c.year) << c.value;
            EXPECT_EQ(iv.month, c.month) << c.value;
        }
    }
}

// The standard library has no to_string for __int128, so the decimal digits are taken off one by
// one.
std::string
I128Text(__int128 v)
{
    // The digit loop below would leave zero as an empty string.
    if (v == 0) {
        return "0";
    }
    bool neg = v < 0;
    // Negating the smallest __int128 directly would overflow. Adding 1 first keeps the negation in
    // range, and the 1 is given back in unsigned arithmetic: -5 becomes -4, then 4, then 5.
    unsigned __int128 u = neg ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    std::string s;
    while (u != 0) {
        // The remainder yields the lowest digit first, so each new one goes to the front: 123
        // gives 3, then 23, then 123.
        s.insert(s.begin(), (char)('0' + (int)(u % 10)));
        u /= 10;
    }
    return neg ? "-" + s : s;
}

// Returns the aggregate's result as text, or the code in angle brackets at the first value that is
// refused, so a table can expect a failure as a string. After a refusal the result is not fetched,
// and rc_out is written only in that case.
std::string
Fold(char op, const std::vector<std::string>& values, int* rc_out = nullptr)
{
    xdec_bit_agg agg;
    xdec_bit_agg_init(&agg, op);
    for (const std::string& v : values) {
        xdec x = Dec(v);
        int rc = xdec_bit_calc(&agg, &x);
        if (rc != 0) {
            if (rc_out != nullptr) {
                *rc_out = rc;
            }
            return "<" + std::to_string(rc) + ">";
        }
    }
    xdec r;
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and cannot stand
    // in a function that returns a string.
    EXPECT_EQ(xdec_bit_agg_get_res(&agg, &r), 0);
    return Plain(r);
}

TEST(NumBits, AggregateCases)
{
    // Negative operands behave as two's complement of unlimited width: -1 & 5 is 5 and -1 ^ 5 is
    // -6. Fractions are cut toward zero before the operation: 7.9 & 3 is 7 & 3 = 3, where rounding
    // to 8 would give 0. The rows around 18446744073709551615 cross the 64-bit limit, and those
    // with one value show that it comes back unchanged.
    const struct {
        char op;
        std::vector<std::string> values;
        const char* result;
    } cases[] = {
        {'&', {"12", "10"}, "8"},
        {'|', {"12", "10"}, "14"},
        {'^', {"12", "10"}, "6"},
        {'&', {"-1", "5"}, "5"},
        {'|', {"-1", "5"}, "-1"},
        {'^', {"-1", "5"}, "-6"},
        {'&', {"-8", "-3"}, "-8"},
        {'|', {"18446744073709551615", "1"}, "18446744073709551615"},
        {'|', {"18446744073709551616", "1"}, "18446744073709551617"},
        {'&', {"7.9", "3"}, "3"},
        {'&', {"-7.9", "-1"}, "-7"},
        {'&', {"5", "0", "-1", "18446744073709551616"}, "0"},
        {'|', {"5"}, "5"},
        {'^', {"-5"}, "-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fold(c.op, c.values), c.result) << c.op << " " << c.values[0];
    }
    // An unknown operator goes unnoticed with one value, as nothing is combined yet; the second
    // value brings the refusal.
    EXPECT_EQ(Fold('+', {"5"}), "5");
    EXPECT_EQ(Fold('+', {"5", "6"}), "<-543>");
    EXPECT_EQ(Fold('+', {"5", "-6"}), "<-543>");
    // An aggregate that received nothing gives zero.
    xdec_bit_agg agg;
    xdec_bit_agg_init(&agg, '|');
    xdec r;
    ASSERT_EQ(xdec_bit_agg_get_res(&agg, &r), 0);
    EXPECT_EQ(Plain(r), "0");
}

TEST(NumBits, AggregatesMatch128BitArithmetic)
{
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937_64 rng(4747);
    for (char op : {'&', '|', '^'}) {
        for (int round = 0; round < 300; ++round) {
            int n = 1 + (int)(rng() % 5);
            std::vector<std::string> values;
            __int128 acc = 0;
            for (int i = 0; i < n; ++i) {
                // Magnitudes from a few bits to about 2^120, both signs.
                int bits = 1 + (int)(rng() % 120);
                unsigned __int128 u = ((unsigned __int128)rng() << 64) | rng();
                // Keeps the top bits of the 128 random ones: 1 bit gives 0 or 1, and 120 bits
                // shift by 8. The value stays below 2^120, so the cast and the negation below
                // cannot overflow.
                __int128 v = (__int128)(u >> (128 - bits));
                if (rng() & 1) {
                    v = -v;
                }
                values.push_back(I128Text(v));
                // The first value seeds the reference. Starting '&' from 0 would force each result
                // to 0.
                if (i == 0) {
                    acc = v;
                } else {
                    acc = op == '&' ? (acc & v) : op == '|' ? (acc | v) : (acc ^ v);
                }
            }
            // Results beyond 40 significant digits are rounded by the decimal type.
            if (acc > ((__int128)1 << 126) || acc < -((__int128)1 << 126)) {
                continue;
            }
            ASSERT_EQ(Fold(op, values), I128Text(acc)) << op << " first " << values[0];
        }
    }
}

TEST(NumBits, DivisionBy2Power56)
{
    // The quotient and remainder ignore the sign and the fraction: -216172782113783815 is -(3 *
    // 2^56 + 7) and gives 3 and 7, while 0.75 gives 0 and 0.
    const struct {
        const char* value;
        const char* quotient;
        uint64_t rem;
    } cases[] = {
        {"0", "0", 0},
        {"0.75", "0", 0},
        {"72057594037927935", "0", 72057594037927935ULL},
        {"72057594037927936", "1", 0},
        // 2^56 met before the last integer position: the zero digits behind it
        // only raise the quotient's weight.
        {"7205759403792793600", "100", 0},
        {"144115188075855877", "2", 5},
        {"-216172782113783815", "3", 7},
        {"123456789012345678901234567890123456.9", "1713307121347452650", 66500050017893056ULL},
        {"1E+50", "1387778780781445675529539585113525", 28147497671065600ULL},
        {"7000000000000000000000000000000000012345", "97144514654701197287067",
         55553374749208633ULL},
    };
    for (const auto& c : cases) {
        xdec x = Dec(c.value);
        xdec q;
        // A start value that no row expects, so a remainder of 0 must have been written by the
        // call.
        uint64_t rem = 99;
        ASSERT_EQ(xdec_div_get_quotient_int64_by_2_power_56(&x, &q, &rem), 0) << c.value;
        EXPECT_EQ(Plain(q), c.quotient) << c.value;
        EXPECT_EQ(rem, c.rem) << c.value;
    }
}

TEST(NumBits, DivisionStepsBy2Power56)
{
    // 7205759403792793600 is stored as the nine digits 7 20 57 59 40 37 92 79 36 of
    // weight 9: eight leading zero quotient digits, then 1 with nothing left over.
    xdec x = Dec("7205759403792793600");
    uint64_t rem = 0;
    int idx = 1;
    int done = 0;
    std::vector<int> q;
    std::vector<uint64_t> rems;
    // The bound on idx ends the loop even if done is never set.
    while (!done && idx <= 10) {
        // Each call takes one stored base-100 digit into rem * 100 + digit. After eight digits
        // that is 720575940379279, still below 2^56; the ninth makes 72057594037927936, which is
        // 2^56 itself, so the quotient digit is 1 and the remainder 0.
        q.push_back(xdec_div_get_quotient_bytes_int64_by_2_power_56(&x, &rem, &idx, &done));
        rems.push_back(rem);
    }
    EXPECT_EQ(q, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(rems.front(), 7u);
    EXPECT_EQ(rems[7], 720575940379279ULL);
    EXPECT_EQ(rem, 0u);
    EXPECT_EQ(idx, 10);

    // Above 2^56 the digit is b >> 56 and the remainder b's low 56 bits; a zero
    // remainder ends the division only when no stored digit follows.
    x = Dec("1441151880758558720001");  // 2^57 * 10^4 + 1: digits 14 41 15 18 ... 01
    // The division's state lives in these three variables between calls, so a new number has to
    // start from them afresh.
    rem = 0;
    idx = 1;
    done = 0;
    q.clear();
    for (int i = 0; i < 11; ++i) {
        q.push_back(xdec_div_get_quotient_bytes_int64_by_2_power_56(&x, &rem, &idx, &done));
        EXPECT_EQ(done, 0) << i;
    }
    // The first nine digits form 2^57, giving 2 with remainder 0. The digits 00 and 01 still
    // follow, so two more zero quotient digits come out and the last one leaves 1.
    EXPECT_EQ(q, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(rem, 1u);
}

TEST(NumBits, HexDigitsAndRangePredicates)
{
    // Digits are stored lowest first, and negatives are in 160-bit two's complement, so -1 is
    // forty times 15 and 255 fills d[0] and d[1] only.
    uint8_t d[XDEC_HEX_DIGITS];
    xdec x = Dec("-1");
    ASSERT_EQ(xdec_get_hex(&x, d, sizeof(d)), 0);
    for (uint8_t v : d) {
        EXPECT_EQ(v, 15);
    }
    x = Dec("255");
    ASSERT_EQ(xdec_get_hex(&x, d, sizeof(d)), 0);
    EXPECT_EQ(d[0], 15);
    EXPECT_EQ(d[1], 15);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[39], 0);
    const char* values[] = {"0",
                            "1",
                            "-2",
                            "18446744073709551616",
                            "-340282366920938463463374607431768211456",
                            "72057594037927936",
                            "123456789012345678901234567890123456"};
    // The way back has to restore the sign from the digits alone, which the rows -2 and -2^128
    // exercise.
    for (const char* v : values) {
        xdec a = Dec(v);
        ASSERT_EQ(xdec_get_hex(&a, d, sizeof(d)), 0);
        xdec b;
        ASSERT_EQ(xdec_from_hex(d, sizeof(d), &b), 0);
        EXPECT_EQ(Plain(b), v);
    }
    // 10^50 lies beyond 160 bits: its low 160 bits, exactly.
    x = Dec("1E+50");
    ASSERT_EQ(xdec_get_hex(&x, d, sizeof(d)), 0);
    // The lowest digit comes first here too. 10^50 is 2^50 * 5^50, so its low 50 bits are zero:
    // twelve zero digits cover 48 of them, and the next digit, 4, has its two low bits clear.
    const uint8_t want[XDEC_HEX_DIGITS] = {0, 0,  0,  0,  0, 0,  0, 0, 0,  0,  0,  0,  4, 6,
                                           5, 11, 13, 15, 4, 3,  5, 0, 4,  12, 2,  13, 7, 8,
                                           6, 6,  2,  9,  9, 15, 5, 1, 11, 3,  12, 6};
    for (int i = 0; i < XDEC_HEX_DIGITS; ++i) {
        EXPECT_EQ(d[i], want[i]) << i;
    }

    // The assignment yields x itself, so its address can be taken and one variable serves all
    // these checks.
    EXPECT_EQ(xdec_in_ulint64(&(x = Dec("18446744073709551615"))), 1);
    EXPECT_EQ(xdec_in_ulint64(&(x = Dec("18446744073709551616"))), 0);
    EXPECT_EQ(xdec_in_ulint64(&(x = Dec("-1"))), 0);
    EXPECT_EQ(xdec_in_ulint64(&(x = Dec("0"))), 1);
    // Only positive 2^63 matches; the same magnitude with a minus sign does not.
    EXPECT_EQ(xdec_is_8000000000000000(&(x = Dec("9223372036854775808"))), 1);
    EXPECT_EQ(xdec_is_8000000000000000(&(x = Dec("-9223372036854775808"))), 0);
    EXPECT_EQ(xdec_is_8000000000000000(&(x = Dec("9223372036854775807"))), 0);
}

}  // namespace
