/*
 * Casts decimals to day-time and year-month intervals, to binary strings, to boolean and bit, and
 * to NULL. Inputs are written as text and parsed by dec(), so the tests work on exact decimal
 * digits. For the interval casts, qua() packs the unit and its precisions into the one word that
 * the cast expects. The interval tests read the result structs straight from the column's value
 * array.
 */
#include "bcast_test_util.h"

#include "xq/dta.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using BcastDecMisc = BcastTest;

// A negative return from the parser means that the text was not accepted. The failure is recorded
// with the text, and the test carries on with whatever x holds.
xdec
dec(const char* text)
{
    xdec x{};
    EXPECT_GE(xdec_from_char(&x, text, (uint32_t)strlen(text)), 0) << text;
    return x;
}

// The unit sits above bit 8, the leading precision in bits 4 to 7 and the fraction precision in
// bits 0 to 3. Precisions 6 and 6 give a low byte of 0x66. A precision above 15 would spill into
// the field above it.
constexpr uint16_t
qua(uint32_t q, uint32_t lead, uint32_t frac)
{
    return (uint16_t)(q << 8 | lead << 4 | frac);
}

/* Each day-time field takes the decimal itself, truncated toward zero, so no
 * microsecond is lost to a binary fraction on the way. */
TEST_F(BcastDecMisc, DayTimeIntervalsExactToTheMicrosecond)
{
    // These values would go wrong by way of a double: 4.35 is stored slightly too low and would
    // yield 349999 microseconds, and 2.99999999999999999 would become 3. Surplus digits are cut,
    // so 12.3456789 keeps 345678. The sign goes to both parts, so -1.001 is -1 second and -1000
    // microseconds.
    const struct {
        const char* text;
        uint32_t kind;
        int32_t lead, fraction;
    } cases[] = {
        {"1.001", IV_SECOND, 1, 1000},
        {"0.000249", IV_SECOND, 0, 249},
        {"-0.000249", IV_SECOND, 0, -249},
        {"-1.001", IV_SECOND, -1, -1000},
        {"2.99999999999999999", IV_SECOND, 2, 999999},
        {"-2.99999999999999999", IV_SECOND, -2, -999999},
        {"0.0000009", IV_SECOND, 0, 0},
        {"12.3456789", IV_SECOND, 12, 345678},
        {"999999.999999", IV_SECOND, 999999, 999999},
        {"4.35", IV_SECOND, 4, 350000},
        {"2.99999999999999999", IV_DAY, 2, 0},
        {"2.99999999999999999", IV_HOUR, 2, 0},
        {"2.99999999999999999", IV_MINUTE, 2, 0},
        {"-2.99999999999999999", IV_MINUTE, -2, 0},
        {"99.9999999999999999", IV_DAY, 99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        bdta3_col* src = values<xdec>(9, std::vector<std::optional<xdec>>{dec(c.text)});
        bdta3_col* dst = column(21, 1);
        int32_t err = 0;
        ASSERT_EQ(
            bcast_dec_to_ivdt(&env_, m(), src, dst, 1, 0, 0, 0, qua(c.kind, 6, 6), &err, nullptr),
            0);
        const ivdt& v = ((const ivdt*)dst->data->values)[0];
        // A single-unit interval fills one of the four fields, so the sum gives that field without
        // a branch for each unit.
        EXPECT_EQ(v.day + v.hour + v.minute + v.second, c.lead);
        EXPECT_EQ(v.fraction, c.fraction);
    }
    /* Every thousandth from 0.001 to 99.999 seconds. */
    int wrong = 0;
    // The cast takes its row count as a 16-bit number, so 99999 values can't go through in one
    // call. They are split into batches of 10000, the last holding 9999.
    for (int first = 1; first < 100000; first += 10000) {
        std::vector<std::optional<xdec>> in;
        for (int i = first; i < first + 10000 && i < 100000; i++) {
            char text[16];
            snprintf(text, sizeof text, "%d.%03d", i / 1000, i % 1000);
            in.push_back(dec(text));
        }
        bdta3_col* src = values<xdec>(9, in);
        bdta3_col* dst = column(21, (uint32_t)in.size());
        int32_t err = 0;
        ASSERT_EQ(bcast_dec_to_ivdt(&env_, m(), src, dst, (uint16_t)in.size(), 0, 0, 0,
                                    qua(IV_SECOND, 2, 6), &err, nullptr),
                  0);
        const ivdt* v = (const ivdt*)dst->data->values;
        for (size_t k = 0; k < in.size(); k++) {
            int i = first + (int)k;
            // For i = 12345 the input is "12.345", which must give 12 seconds and 345000
            // microseconds. Mismatches are only counted, so a broken cast reports one failure and
            // not thousands.
            if (v[k].second != i / 1000 || v[k].fraction != (i % 1000) * 1000) {
                wrong++;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The result is the decimal's own byte form, not its digits as text. The padded type is filled
// with zero bytes up to the length, while the varying type keeps only the bytes used. A length too
// small for the value fails with -6108 in both.
TEST_F(BcastDecMisc, Binary)
{
    const struct {
        const char* text;
        bool pad;
        int32_t len;
        int32_t rc;
        // The expected bytes are built with explicit lengths, because a plain C string would end
        // at the first zero byte.
        std::string bytes;
    } cases[] = {
        {"1.5", true, 4, 0, std::string("\xC1\x02\x33\x00", 4)},
        {"1.5", false, 4, 0, std::string("\xC1\x02\x33", 3)},
        {"0", false, 4, 0, std::string("\x80", 1)},
        {"1.5", true, 2, -6108, {}},
        {"1.5", false, 0, -6108, {}},
        {"1.5", true, 0x10004, 0, std::string("\xC1\x02\x33\x00", 4)}, /* high bits not read */
        {"1.5", true, 600, 0, std::string("\xC1\x02\x33", 3) + std::string(597, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.len));
        bdta3_col* src = values<xdec>(9, std::vector<std::optional<xdec>>{dec(c.text)});
        bdta3_col* dst = column(c.pad ? 17 : 18, 1);
        int32_t err = 0;
        EXPECT_EQ((c.pad ? bcast_dec_to_binary : bcast_dec_to_varbinary)(&env_, m(), src, c.len,
                                                                         dst, 1, &err, nullptr),
                  c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            // A failed row has no stored bytes to compare.
            continue;
        }
        EXPECT_EQ(stored(dst, 0), c.bytes);
    }
}

TEST_F(BcastDecMisc, Intervals)
{
    const struct {
        const char* text;
        uint16_t q;
        int32_t rc;
        int32_t lead, fraction;
    } dts[] = {
        {"2.5", qua(IV_DAY, 2, 0), 0, 2, 0},
        {"99.9", qua(IV_DAY, 2, 0), 0, 99, 0},
        {"100", qua(IV_DAY, 2, 0), -6117, 0, 0},
        {"-3.7", qua(IV_DAY, 2, 0), 0, -3, 0},
        {"1.5", qua(IV_SECOND, 6, 6), 0, 1, 500000},
        {"-1.5", qua(IV_SECOND, 6, 6), 0, -1, -500000},
        {"3000.25", qua(IV_SECOND, 6, 6), 0, 3000, 250000},
        {"7.9", qua(IV_HOUR, 2, 0), 0, 7, 0},
        {"-59.1", qua(IV_MINUTE, 2, 0), 0, -59, 0},
        {"1", qua(IV_DAY_TO_HOUR, 2, 0), -6105, 0, 0},
        {"2147483648", qua(IV_DAY, 9, 0), -6102, 0, 0},
    };
    for (const auto& c : dts) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = values<xdec>(9, std::vector<std::optional<xdec>>{dec(c.text)});
        bdta3_col* dst = column(21, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_dec_to_ivdt(&env_, m(), src, dst, 1, 0, 0, 0, c.q, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        const ivdt& v = ((const ivdt*)dst->data->values)[0];
        EXPECT_EQ(v.day + v.hour + v.minute + v.second, c.lead);
        EXPECT_EQ(v.fraction, c.fraction);
    }
    const struct {
        const char* text;
        uint16_t q;
        int32_t rc;
        int32_t field;
    } yms[] = {
        {"2.5", qua(IV_YEAR, 2, 0), 0, 3},
        {"-2.5", qua(IV_YEAR, 2, 0), 0, -3},
        {"2147483648", qua(IV_YEAR, 9, 0), -6102, 0},
        {"13.4", qua(IV_MONTH, 2, 0), 0, 13},
        {"100", qua(IV_MONTH, 2, 0), -6117, 0},
        {"1", qua(IV_YEAR_TO_MONTH, 2, 0), -6105, 0},
    };
    for (const auto& c : yms) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = values<xdec>(9, std::vector<std::optional<xdec>>{dec(c.text)});
        bdta3_col* dst = column(20, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_dec_to_ivym(&env_, m(), src, dst, 1, 0, 0, 0, c.q, &err, nullptr), c.rc);
        if (c.rc == 0) {
            const ivym& v = ((const ivym*)dst->data->values)[0];
            // Months are not carried into years. If 13 months were stored as one year and one
            // month, this sum would be 2.
            EXPECT_EQ(v.year + v.month, c.field);
        }
    }
}

// Any value other than zero is true, even 0.001, so the decimal must not be rounded to an integer
// before the test. The bit cast shares the boolean's column type and 32-bit values.
TEST_F(BcastDecMisc, TruthAndNull)
{
    bdta3_col* src = values<xdec>(
        9, std::vector<std::optional<xdec>>{dec("0"), dec("0.001"), dec("-5"), std::nullopt});
    for (auto cast : {bcast_dec_to_boolean, bcast_dec_to_bit}) {
        bdta3_col* dst = column(13, 4);
        EXPECT_EQ(cast(&env_, m(), src, dst, 4, nullptr, nullptr), 0);
        EXPECT_EQ(val<int32_t>(dst, 0), 0);
        EXPECT_EQ(val<int32_t>(dst, 1), 1);
        EXPECT_EQ(val<int32_t>(dst, 2), 1);
        EXPECT_EQ(state(dst, 3), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
    bdta3_col* full = values<xdec>(9, std::vector<std::optional<xdec>>{dec("1"), dec("2")});
    bdta3_col* nul = column(29, 2);
    // Preset states of 1 make sure that the zeros checked below were written by the cast.
    memset(nul->data->states, 1, 2);
    EXPECT_EQ(bcast_dec_to_null(&env_, m(), full, nul, 2, nullptr, nullptr), 0);
    EXPECT_EQ(state(nul, 0) + state(nul, 1), 0);
    EXPECT_EQ(nul->all_not_null, 0u);
}

}  // namespace
