// Application date-time and interval values into their stored forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_vexa_dt_util.h"
#include "xqvexa.h"

namespace {

struct C2dOut {
    int32_t rc;
    std::vector<uint8_t> rec;
    uint64_t consumed;
};

// Matrix columns of the server types.
constexpr int32_t kColDate = 14, kColTime = 15, kColTs = 16, kColYm = 20, kColDt = 21, kColTtz = 22,
                  kColTstz = 23;

int32_t
col_of(int32_t dtype)
{
    return dtype == 26 ? 16 : dtype == 27 ? 23 : dtype;
}

C2dOut
run(int32_t c_type, const void* src, int64_t len, int32_t dtype, int32_t scale,
    vexa_zone_info zi = dt_ctx())
{
    vexa_c2d_fn fn = vexa_dt_c2d_get(c_type, col_of(dtype));
    EXPECT_NE(fn, nullptr);
    if (fn == nullptr) {
        return {-1, {}, 0};
    }
    vexa_type_desc td{dtype, 0, scale, nullptr};
    std::vector<uint8_t> dst(32, 0xEE);
    uint64_t w = 0, c = 0, t = 0;
    int32_t rc = fn(src, len, dst.data(), dst.size(), &td, &zi, &w, &c, &t);
    if (rc != 70000) {
        // Nothing is written on failure.
        EXPECT_EQ(dst, std::vector<uint8_t>(32, 0xEE));
        EXPECT_EQ(w, 0u);
        return {rc, {}, c};
    }
    EXPECT_EQ(t, static_cast<uint64_t>(len));
    dst.resize(w);
    return {rc, dst, c};
}

std::string
text_into(int32_t dtype, const std::string& text, int32_t scale, vexa_zone_info zi = dt_ctx(),
          int32_t* rc_out = nullptr)
{
    C2dOut o = run(VSQL_C_NCHAR, text.data(), static_cast<int64_t>(text.size()), dtype, scale, zi);
    if (rc_out != nullptr) {
        *rc_out = o.rc;
    }
    if (o.rc != 70000) {
        return std::to_string(o.rc);
    }
    return rec_text(o.rec.data(), dtype);
}

struct TextCase {
    int32_t dtype;
    int32_t scale;
    const char* text;
    const char* want;  // the stored value, or the code
};

const TextCase kTextCases[] = {
    {14, 0, "{d '2024-02-29'}", "2024-02-29 00:00:00.000000000"},
    {14, 0, "{D '2024-02-29'}", "2024-02-29 00:00:00.000000000"},
    {14, 0, "{x '2024-02-29'}", "-70015"},
    {14, 0, "{d '2024-02-29'} ", "-70015"},
    {14, 0, "{d'2024-02-29'}", "-70015"},
    {14, 0, "2024-02-29", "2024-02-29 00:00:00.000000000"},
    {14, 0, "     ", "-70015"},
    {14, 0, "2023-02-29", "-70015"},
    {14, 0, "10:20:30", "-70015"},
    {15, 0, "{t '10:20:30'}", "1900-01-01 10:20:30.000000000"},
    {15, 2, "10:20:30.125", "1900-01-01 10:20:30.130000000"},
    {16, 6, "{ts '2024-01-31 10:20:30.1234567'}", "2024-01-31 10:20:30.123457000"},
    {16, 6, "{TS '2024-01-31 10:20:30'}", "2024-01-31 10:20:30.000000000"},
    {26, 9, "2024-01-31 10:20:30.123456789", "2024-01-31 10:20:30.123456789"},
    {16, 0x2000 | 6, "2024-01-31 10:20:30.5", "2024-01-31 10:20:30.000000000"},
    {16, 0x1000 | 6, "2024-01-31 10:00:00 +00:00", "2024-01-31 18:00:00.000000000"},
    {22, 0, "10:20:30", "1900-01-01 10:20:30.000000000 480"},
    {22, 0, "10:20:30 +05:30", "1900-01-01 10:20:30.000000000 330"},
    {22, 0, "   ", "-70011"},
    {22, 0, "{t '10:20:30'}", "-70011"},
    {23, 3, "2024-01-31 10:20:30.1235 -02:00", "2024-01-31 10:20:30.124000000 -120"},
};

TEST(DtC2d, TextTable)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_into(c.dtype, c.text, c.scale), c.want);
    }
}

TEST(DtC2d, TextLimitsAndLengths)
{
    std::string long_text(1025, '1');
    for (int32_t dtype : {14, 15, 16, 22, 23}) {
        SCOPED_TRACE(dtype);
        EXPECT_EQ(text_into(dtype, long_text, 0), "-70011");
    }
    // Blanks excluded, more than the free-form parser reads.
    EXPECT_EQ(text_into(14, std::string(200, '2'), 0), "-70015");
    // Stored lengths by target.
    const struct {
        int32_t dtype;
        const char* text;
        size_t len;
    } kLens[] = {
        {14, "2024-01-31", 3},          {15, "10:20:30", 5}, {16, "2024-01-31 10:20:30", 8},
        {26, "2024-01-31 10:20:30", 9}, {22, "10:20:30", 7}, {23, "2024-01-31 10:20:30", 10},
        {27, "2024-01-31 10:20:30", 11}};
    for (const auto& l : kLens) {
        SCOPED_TRACE(l.dtype);
        C2dOut o = run(VSQL_C_NCHAR, l.text, static_cast<int64_t>(strlen(l.text)), l.dtype, 6);
        EXPECT_EQ(o.rc, 70000);
        EXPECT_EQ(o.rec.size(), l.len);
    }
}

TEST(DtC2d, Utf16Text)
{
    std::u16string t = u"{d '2024-02-29'}";
    vexa_zone_info zi = dt_ctx();
    zi.app_code = 12;
    C2dOut o = run(VSQL_C_NCHAR, t.data(), static_cast<int64_t>(t.size() * 2), 14, 0, zi);
    ASSERT_EQ(o.rc, 70000);
    EXPECT_EQ(rec_text(o.rec.data(), 14), "2024-02-29 00:00:00.000000000");
    EXPECT_EQ(o.consumed, t.size());
    // An odd byte count ends inside a character.
    o = run(VSQL_C_NCHAR, t.data(), 5, 14, 0, zi);
    EXPECT_EQ(o.rc, -70011);
}

TEST(DtC2d, FormatSlots)
{
    DtFmt date("DD.MM.YYYY", VEXA_DTFMT_DATE);
    DtFmt ts("DD.MM.YYYY HH24:MI:SS.FF", VEXA_DTFMT_TIMESTAMP);
    ASSERT_TRUE(date.ok);
    ASSERT_TRUE(ts.ok);
    vexa_zone_info zi = dt_ctx();
    date.put(&zi, VEXA_ZONE_DATE);
    ts.put(&zi, VEXA_ZONE_TIMESTAMP);
    EXPECT_EQ(text_into(14, "29.02.2024", 0, zi), "2024-02-29 00:00:00.000000000");
    EXPECT_EQ(text_into(14, "2024-02-29", 0, zi), "-70015");
    EXPECT_EQ(text_into(16, "31.01.2024 10:20:30.123456", 3, zi), "2024-01-31 10:20:30.123000000");
    DtFmt ttz("HH24:MI TZH:TZM", VEXA_DTFMT_TTZ);
    ASSERT_TRUE(ttz.ok);
    ttz.put(&zi, VEXA_ZONE_TTZ);
    EXPECT_EQ(text_into(22, "10:20 +05:30", 0, zi), "1900-01-01 10:20:00.000000000 330");
    EXPECT_EQ(text_into(22, "10:20:30", 0, zi), "-70011");
    // The DATE-like timestamp follows the date format.
    EXPECT_EQ(text_into(16, "31.01.2024", 0x2000, zi), "2024-01-31 00:00:00.000000000");
}

struct TsCase {
    vexa_timestamp_struct ts;
    int32_t scale;
    const char* want;
};

TEST(DtC2d, TimestampStructures)
{
    const TsCase kCases[] = {
        {{2024, 1, 31, 10, 20, 30, 999999999}, 3, "2024-01-31 10:20:31.000000000"},
        {{9999, 12, 31, 23, 59, 59, 999900000}, 3, "-70016"},
        {{2024, 1, 31, 10, 20, 30, 1000000000}, 9, "-70016"},
        {{2024, 1, 31, 10, 20, 30, 123456789}, 6, "2024-01-31 10:20:30.123457000"},
        {{2023, 2, 29, 0, 0, 0, 0}, 6, "-70016"},
        {{2024, 0, 1, 0, 0, 0, 0}, 6, "-70016"},
        {{2024, 13, 1, 0, 0, 0, 0}, 6, "-70016"},
        {{-4713, 1, 1, 0, 0, 0, 0}, 6, "-70016"},
        {{2024, 1, 1, 24, 0, 0, 0}, 6, "-70016"},
        {{2024, 1, 1, 0, 60, 0, 0}, 6, "-70016"},
        {{2024, 1, 1, 0, 0, 60, 0}, 6, "-70016"},
    };
    for (const TsCase& c : kCases) {
        SCOPED_TRACE(c.want);
        C2dOut o = run(VSQL_C_TIMESTAMP, &c.ts, sizeof(c.ts), 16, c.scale);
        std::string got = o.rc == 70000 ? rec_text(o.rec.data(), 16) : std::to_string(o.rc);
        EXPECT_EQ(got, c.want);
    }
}

TEST(DtC2d, OtherStructures)
{
    vexa_date_struct d{2024, 2, 29};
    vexa_date_struct bad{2023, 2, 29};
    vexa_time_struct t{10, 11, 12};
    vexa_timestamp_struct ts{2024, 5, 1, 23, 59, 59, 999999};
    auto got = [](C2dOut o, int32_t dtype) {
        return o.rc == 70000 ? rec_text(o.rec.data(), dtype) : std::to_string(o.rc);
    };
    EXPECT_EQ(got(run(VSQL_C_DATE, &d, 6, 14, 0), 14), "2024-02-29 00:00:00.000000000");
    EXPECT_EQ(got(run(VSQL_C_DATE, &bad, 6, 14, 0), 14), "-70016");
    EXPECT_EQ(got(run(VSQL_C_DATE, &d, 6, 16, 6), 16), "2024-02-29 00:00:00.000000000");
    EXPECT_EQ(got(run(VSQL_C_TIME, &t, 6, 16, 6), 16), "1900-01-01 10:11:12.000000000");
    EXPECT_EQ(got(run(VSQL_C_TIME, &t, 6, 15, 0), 15), "1900-01-01 10:11:12.000000000");
    EXPECT_EQ(got(run(VSQL_C_TIMESTAMP, &ts, 16, 14, 0), 14), "2024-05-01 00:00:00.000000000");
    EXPECT_EQ(got(run(VSQL_C_TIMESTAMP, &ts, 16, 15, 3), 15), "1900-01-01 23:59:59.001000000");
    // The zone kinds take the session zone.
    EXPECT_EQ(got(run(VSQL_C_TIME, &t, 6, 22, 0), 22), "1900-01-01 10:11:12.000000000 480");
    EXPECT_EQ(got(run(VSQL_C_TIME, &t, 6, 23, 0), 23), "1900-01-01 10:11:12.000000000 480");
    EXPECT_EQ(got(run(VSQL_C_TIMESTAMP, &ts, 16, 23, 6), 23), "2024-05-01 23:59:59.001000000 480");
    // Structure bytes bound as BINARY.
    EXPECT_EQ(got(run(VSQL_C_BINARY, &d, 6, 16, 6), 16), "-70012");
    EXPECT_EQ(got(run(VSQL_C_BINARY, &ts, 16, 16, 6), 16), "2024-05-01 23:59:59.001000000");
    EXPECT_EQ(got(run(VSQL_C_BINARY, &d, 6, 14, 0), 14), "2024-02-29 00:00:00.000000000");
    EXPECT_EQ(got(run(VSQL_C_BINARY, &t, 7, 15, 0), 15), "-70012");
}

// ------------------------------------------------------------------ intervals

int32_t
qua(int32_t kind, int32_t lead, int32_t frac)
{
    return kind * 256 + lead * 16 + frac;
}

std::string
iv_text(const C2dOut& o)
{
    if (o.rc != 70000) {
        return std::to_string(o.rc);
    }
    char buf[96];
    if (o.rec.size() == 12) {
        ivym v = xq_interval_ym_read_from_rec(o.rec.data());
        snprintf(buf, sizeof(buf), "%d %d q%d", v.year, v.month, v.qua);
    } else {
        ivdt v = xq_interval_dt_read_from_rec(o.rec.data());
        snprintf(buf, sizeof(buf), "%d %d %d %d %d q%d", v.day, v.hour, v.minute, v.second,
                 v.fraction, v.qua);
    }
    return buf;
}

TEST(DtC2d, IntegersIntoIntervals)
{
    int32_t v100 = 100, v99 = 99, vm100 = -100, v5 = 5, v1000 = 1000, v7 = 7;
    uint32_t big = 2147483648u;
    int64_t b64 = -2147483648LL, b64over = 2147483648LL;
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v100, 4, 21, qua(IV_DAY, 2, 0))), "-70012");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v99, 4, 21, qua(IV_DAY, 2, 0))), "99 0 0 0 0 q0");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &vm100, 4, 21, qua(IV_DAY, 2, 0))), "-70012");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v99, 4, 21, qua(IV_DAY_TO_HOUR, 3, 0))), "-70008");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &vm100, 4, 21, qua(IV_SECOND, 3, 6))), "0 0 0 -100 0 q0");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v5, 4, 20, qua(IV_YEAR_TO_MONTH, 2, 0))), "-70008");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v5, 4, 20, qua(IV_MONTH, 2, 0))), "0 5 q0");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v1000, 4, 20, qua(IV_YEAR, 2, 0))), "1000 0 q0");
    EXPECT_EQ(iv_text(run(VSQL_C_ULONG, &big, 4, 20, qua(IV_YEAR, 9, 0))), "-70012");
    EXPECT_EQ(iv_text(run(VSQL_C_SBIGINT, &b64, 8, 20, qua(IV_YEAR, 9, 0))), "-2147483648 0 q0");
    EXPECT_EQ(iv_text(run(VSQL_C_SBIGINT, &b64over, 8, 20, qua(IV_YEAR, 9, 0))), "-70012");
    EXPECT_EQ(iv_text(run(VSQL_C_SLONG, &v7, 4, 21, qua(IV_DAY, 2, 0))), "7 0 0 0 0 q0");
}

vexa_interval_struct
ds(int16_t sign, uint32_t d, uint32_t h, uint32_t mi, uint32_t s, uint32_t f)
{
    vexa_interval_struct v{};
    v.interval_sign = sign;
    v.intval.day_second = {d, h, mi, s, f};
    return v;
}

struct IvCase {
    int16_t c_type;
    vexa_interval_struct src;
    int32_t scale;
    const char* want;
};

TEST(DtC2d, StructuresIntoDayTime)
{
    const int32_t dh = qua(IV_DAY_TO_HOUR, 2, 0), dsq = qua(IV_DAY_TO_SECOND, 2, 6);
    const IvCase kCases[] = {
        {VSQL_C_INTERVAL_HOUR, ds(0, 0, 49, 0, 0, 0), dh, "2 1 0 0 0 q1056"},
        {VSQL_C_INTERVAL_HOUR, ds(0, 0, 49, 0, 0, 0), qua(IV_MINUTE, 3, 0), "-70012"},
        {VSQL_C_INTERVAL_DAY, ds(0, 11575, 0, 0, 0, 0), qua(IV_SECOND, 9, 0), "-70012"},
        {VSQL_C_INTERVAL_DAY, ds(0, 11574, 0, 0, 0, 0), qua(IV_SECOND, 9, 0),
         "0 0 0 999993600 0 q3216"},
        {VSQL_C_INTERVAL_DAY_TO_SECOND, ds(0, 1, 23, 59, 59, 999999600), dsq, "2 0 0 0 0 q1574"},
        {VSQL_C_INTERVAL_SECOND, ds(0, 0, 0, 0, 59, 999999999), qua(IV_SECOND, 2, 3),
         "0 0 0 60 0 q3107"},
        {VSQL_C_INTERVAL_SECOND, ds(0, 0, 0, 0, 59, 999999999), qua(IV_SECOND, 1, 3), "-70012"},
        {VSQL_C_INTERVAL_DAY_TO_SECOND, ds(0, 1, 2, 3, 4, 1000000000), dsq, "-70012"},
        {VSQL_C_INTERVAL_DAY_TO_SECOND, ds(0, 1, 2, 3, 4, 1000000000), qua(IV_DAY, 2, 0),
         "1 2 3 5 0 q800"},
        {VSQL_C_INTERVAL_DAY_TO_HOUR, ds(0, 1, 30, 0, 0, 0), dh, "1 30 0 0 0 q1056"},
        // A carry through a zero minute reaches the hour.
        {VSQL_C_INTERVAL_MINUTE_TO_SECOND, ds(0, 0, 0, 59, 59, 999999999),
         qua(IV_HOUR_TO_SECOND, 2, 6), "0 1 0 0 0 q2342"},
        {VSQL_C_INTERVAL_SECOND, ds(0, 0, 0, 0, 3599, 999999999), qua(IV_HOUR_TO_SECOND, 2, 6),
         "0 1 0 0 0 q2342"},
        {VSQL_C_INTERVAL_DAY_TO_HOUR, ds(1, 1, 2, 0, 0, 0), dh, "-1 -2 0 0 0 q1056"},
        {VSQL_C_INTERVAL_DAY_TO_HOUR, ds(2, 1, 2, 0, 0, 0), dh, "1 2 0 0 0 q1056"},
        {VSQL_C_INTERVAL_MINUTE_TO_SECOND, ds(0, 0, 0, 1500, 7, 0), dsq, "1 1 0 7 0 q1574"},
        {VSQL_C_INTERVAL_HOUR_TO_SECOND, ds(1, 0, 26, 3, 4, 500000000),
         qua(IV_MINUTE_TO_SECOND, 4, 6), "0 0 -1563 -4 -500000 q2886"},
        {VSQL_C_INTERVAL_DAY_TO_MINUTE, ds(0, 1, 2, 3, 0, 0), qua(IV_SECOND, 9, 0),
         "0 0 0 93780 0 q3216"},
        {VSQL_C_INTERVAL_DAY, ds(0, 1, 0, 0, 0, 0), qua(IV_YEAR, 2, 0), "-70008"},
        {VSQL_C_INTERVAL_DAY, ds(0, 3000000000u, 0, 0, 0, 0), qua(IV_DAY, 9, 0), "-70012"},
    };
    for (const IvCase& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(iv_text(run(c.c_type, &c.src, sizeof(c.src), 21, c.scale)), c.want);
    }
}

TEST(DtC2d, StructuresIntoYearMonth)
{
    vexa_interval_struct v{};
    v.interval_sign = 1;
    v.intval.year_month = {3, 7};
    const int32_t q = qua(IV_YEAR, 2, 0);
    EXPECT_EQ(iv_text(run(VSQL_C_INTERVAL_YEAR, &v, 28, 20, q)), "-3 0 q32");
    EXPECT_EQ(iv_text(run(VSQL_C_INTERVAL_MONTH, &v, 28, 20, q)), "0 -7 q32");
    EXPECT_EQ(iv_text(run(VSQL_C_INTERVAL_YEAR_TO_MONTH, &v, 28, 20, q)), "-3 -7 q32");
    EXPECT_EQ(iv_text(run(VSQL_C_DEFAULT, &v, 28, 20, q)), "-3 -7 q32");
    v.intval.year_month.year = 2147483648u;
    EXPECT_EQ(iv_text(run(VSQL_C_INTERVAL_YEAR, &v, 28, 20, q)), "-70012");
}

TEST(DtC2d, TextIntoIntervals)
{
    auto go = [](const char* text, int32_t dtype, int32_t scale) {
        return iv_text(run(VSQL_C_NCHAR, text, static_cast<int64_t>(strlen(text)), dtype, scale));
    };
    const int32_t ym = qua(IV_YEAR_TO_MONTH, 2, 0), dsq = qua(IV_DAY_TO_SECOND, 2, 6);
    EXPECT_EQ(go("1-6", 20, ym), "1 6 q" + std::to_string(ym));
    EXPECT_EQ(go("INTERVAL '2-3' YEAR TO MONTH", 20, ym), "2 3 q" + std::to_string(ym));
    EXPECT_EQ(go("abc", 20, ym), "-70011");
    EXPECT_EQ(go("1 02:03:04.5", 21, dsq), "1 2 3 4 500000 q" + std::to_string(dsq));
    EXPECT_EQ(go("abc", 21, dsq), "-70011");
    EXPECT_EQ(go(std::string(1025, '1').c_str(), 21, dsq), "-70011");
}

TEST(DtC2d, FractionRound)
{
    uint32_t d = 0, h = 23, mi = 59, s = 59, f = 999999999, unit = 0;
    EXPECT_EQ(vexa_fraction_round(&d, &h, &mi, &s, &f, &unit, 6, IV_DAY_TO_SECOND, 99), 0);
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(h + mi + s + f, 0u);
    EXPECT_EQ(unit, 1u);
    f = 123456789;
    EXPECT_EQ(vexa_fraction_round(&d, &h, &mi, &s, &f, &unit, 3, IV_DAY_TO_SECOND, 99), 0);
    EXPECT_EQ(f, 123000000u);
    EXPECT_EQ(unit, 1000000u);
    // The carry stops at the leading field, which must stay within its maximum.
    d = 0, h = 0, mi = 0, s = 9, f = 999999999;
    EXPECT_EQ(vexa_fraction_round(&d, &h, &mi, &s, &f, &unit, 0, IV_SECOND, 9), -1);
    EXPECT_EQ(vexa_ymdt_get_max_prec(IV_DAY_TO_SECOND), 6 * 256 + 150);
}

}  // namespace

namespace {

// The family fills exactly the non-empty cells of the matrix in its columns.
TEST(DtC2d, CellsMatchMatrix)
{
    for (int32_t col : {kColDate, kColTime, kColTs, kColYm, kColDt, kColTtz, kColTstz}) {
        for (int32_t row = 0; row < VEXA_C2D_ROWS; ++row) {
            SCOPED_TRACE(testing::Message() << row << " " << col);
            EXPECT_EQ(vexa_dt_c2d_get(row, col) != nullptr, c2d_map[row][col] != nullptr);
        }
    }
}

}  // namespace

namespace {

// Every cell with odd scale words and hostile bytes: a code from the family, and
// never a write past the stored form.
TEST(DtC2d, OddInputsSweep)
{
    const int32_t kScales[] = {0,
                               9,
                               15,
                               0x1000 | 6,
                               0x2000,
                               0x3000 | 3,
                               0xffff,
                               -1,
                               qua(IV_DAY_TO_SECOND, 9, 9),
                               qua(IV_SECOND, 0, 0),
                               qua(13, 3, 3),
                               qua(255, 15, 15)};
    std::vector<std::string> texts = {"",
                                      "{",
                                      "{}",
                                      "{d }",
                                      "{ts 2024-01-31}",
                                      "\xff\xfe\x00",
                                      "9999-12-31 23:59:59.999999999 +14:00",
                                      "-0-0",
                                      "INTERVAL '99999999999' DAY",
                                      std::string(1024, '9')};
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(0xF7 * i + 0x31);
    }
    for (int32_t col : {kColDate, kColTime, kColTs, kColYm, kColDt, kColTtz, kColTstz}) {
        for (int32_t row = 0; row < VEXA_C2D_ROWS; ++row) {
            vexa_c2d_fn fn = vexa_dt_c2d_get(row, col);
            if (fn == nullptr) {
                continue;
            }
            for (int32_t scale : kScales) {
                for (int32_t dtype : {col, col == 16 ? 26 : col == 23 ? 27 : col}) {
                    vexa_type_desc td{dtype, 0, scale, nullptr};
                    auto one = [&](const void* src, int64_t len) {
                        std::vector<uint8_t> dst(40, 0xEE);
                        vexa_zone_info zi = dt_ctx();
                        uint64_t w = 0, c = 0, t = 0;
                        int32_t rc = fn(src, len, dst.data(), 24, &td, &zi, &w, &c, &t);
                        EXPECT_TRUE(rc == 70000 || (rc <= -70000 && rc > -70119)) << rc;
                        EXPECT_LE(w, 24u);
                        EXPECT_EQ(dst[24], 0xEE);
                    };
                    // DEFAULT is text only for the two zone kinds.
                    if (row == 0 || (row == 30 && (col == kColTtz || col == kColTstz))) {
                        for (const std::string& s : texts) {
                            one(s.data(), static_cast<int64_t>(s.size()));
                        }
                    }
                    if (row != 0) {
                        one(bytes.data(), row == 12 ? 16 : 28);
                    }
                }
            }
        }
    }
}

}  // namespace
