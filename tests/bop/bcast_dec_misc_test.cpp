#include "bcast_test_util.h"

#include "xq/dta.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using BcastDecMisc = BcastTest;

xdec
dec(const char* text)
{
    xdec x{};
    EXPECT_GE(xdec_from_char(&x, text, (uint32_t)strlen(text)), 0) << text;
    return x;
}

constexpr uint16_t
qua(uint32_t q, uint32_t lead, uint32_t frac)
{
    return (uint16_t)(q << 8 | lead << 4 | frac);
}

TEST_F(BcastDecMisc, Binary)
{
    const struct {
        const char* text;
        bool pad;
        int32_t len;
        int32_t rc;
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
            EXPECT_EQ(v.year + v.month, c.field);
        }
    }
}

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
    memset(nul->data->states, 1, 2);
    EXPECT_EQ(bcast_dec_to_null(&env_, m(), full, nul, 2, nullptr, nullptr), 0);
    EXPECT_EQ(state(nul, 0) + state(nul, 1), 0);
    EXPECT_EQ(nul->all_not_null, 0u);
}

}  // namespace
