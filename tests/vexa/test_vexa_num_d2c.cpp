// Server values into C FLOAT, DOUBLE, BIT and NUMERIC, one value and column-wise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_d2c_util.h"
#include "vexa/vexa_num_cvt_int.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

constexpr int32_t kOk = VEXA_CODE_SUCCESS, kBad = VEXA_D2C_CVT_STR, kRange = VEXA_CODE_OUT_OF_RANGE,
                  kFail = VEXA_CODE_CONVERT, kNot = VEXA_D2C_NOT_CONVERTIBLE;

vexa_zone_info
ctx(char dec = '.')
{
    vexa_zone_info z = d2c_ctx();
    z.num_chars[0] = dec;
    z.num_chars[1] = dec == ',' ? '.' : ',';
    return z;
}

struct Out {
    int32_t rc;
    std::vector<uint8_t> dst;
};

// One single-value converter into a destination of exactly width bytes; on
// failure the destination must be untouched.
// word: the precision, or an interval's qualifier word (its scale).
Out
one(vexa_d2c_fn fn, int32_t dtype, const std::string& src, int64_t width, int32_t word = 0,
    vexa_zone_info z = ctx())
{
    std::vector<uint8_t> dst(static_cast<size_t>(width), 0x7f);
    const bool iv = dtype == 20 || dtype == 21;
    vexa_type_desc td{dtype, iv ? 0 : word, iv ? word : 0, nullptr};
    int32_t c = -1;
    int64_t w = -1, f = -1;
    int32_t rc =
        fn(src.data(), static_cast<int32_t>(src.size()), &td, dst.data(), width, &z, &c, &w, &f);
    if (rc < 0) {
        for (uint8_t b : dst) {
            EXPECT_EQ(b, 0x7f) << "written on failure";
        }
        EXPECT_EQ(w, -1);
    } else {
        EXPECT_EQ(c, static_cast<int32_t>(src.size()));
        EXPECT_EQ(w, width);
        EXPECT_EQ(f, width);
    }
    return {rc, dst};
}

double
as_f(const Out& o)
{
    float f;
    memcpy(&f, o.dst.data(), 4);
    return f;
}
double
as_d(const Out& o)
{
    double d;
    memcpy(&d, o.dst.data(), 8);
    return d;
}

std::string
dec(const char* text)
{
    xdec x;
    EXPECT_EQ(xdec_from_char_with_len_prec(nullptr, text, static_cast<uint32_t>(strlen(text)), 0, 0,
                                           '.', &x),
              0)
        << text;
    uint8_t rec[XDEC_VALUE_SIZE];
    uint16_t n = 0;
    xdec_write_to_rec(nullptr, &x, rec, &n);
    return {reinterpret_cast<const char*>(rec), n};
}

xdec
dec_cell(const char* text)
{
    xdec x;
    EXPECT_EQ(xdec_from_char_with_len_prec(nullptr, text, static_cast<uint32_t>(strlen(text)), 0, 0,
                                           '.', &x),
              0);
    return x;
}

std::string
ym(int32_t year, int32_t month, int32_t qua)
{
    ivym v{year, month, qua};
    uint8_t rec[16] = {};
    xq_interval_ym_write_to_rec(&v, rec);
    return {reinterpret_cast<const char*>(rec), 12};
}

std::string
dt(int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t frac, int32_t qua)
{
    ivdt v{day, hour, minute, second, frac, qua};
    uint8_t rec[32] = {};
    xq_interval_dt_write_to_rec(&v, rec);
    return {reinterpret_cast<const char*>(rec), 24};
}

int32_t
qua_word(int32_t qua)
{
    return qua << 8;
}

// ---------------------------------------------------------------- the matrices

struct Cells {
    vexa_d2c_fn one[4];  // C FLOAT, DOUBLE, BIT, NUMERIC
    vexa_d2c_ex_fn column[4];  // null: the row has no column-wise member
};
#define ONE(s)                                                                                     \
    {                                                                                              \
        vexa_d##s##2cfloat, vexa_d##s##2cdoub, vexa_d##s##2cbit, vexa_d##s##2cnum                  \
    }
#define COL(s)                                                                                     \
    {                                                                                              \
        vexa_d##s##2cfloat_ex, vexa_d##s##2cdoub_ex, vexa_d##s##2cbit_ex, vexa_d##s##2cnum_ex      \
    }
#define NONE                                                                                       \
    {                                                                                              \
        nullptr, nullptr, nullptr, nullptr                                                         \
    }

// Each cell of these targets is either not wired yet (null) or exactly the
// converter of its row; no other row of these columns is filled.
TEST(VexaNumD2c, CellsAgreeWithTheMatrices)
{
    std::vector<Cells> rows(VEXA_D2C_ROWS, Cells{NONE, NONE});
    for (int r : {0, 1, 2}) {
        rows[r] = {ONE(chr), COL(chr)};
    }
    rows[19] = {ONE(chr), NONE};
    rows[3] = {ONE(bit), COL(int)};
    rows[5] = {ONE(tint), COL(int)};
    rows[13] = {ONE(tint), NONE};
    rows[6] = {ONE(sint), COL(int)};
    rows[7] = {ONE(int), COL(int)};
    rows[8] = {ONE(bint), COL(bint)};
    rows[9] = {ONE(dec), COL(dec)};
    rows[10] = {ONE(float), COL(float)};
    rows[11] = {ONE(doub), COL(doub)};
    rows[20] = {ONE(ivYM), COL(ivYM)};
    rows[21] = {ONE(ivDT), COL(ivDT)};
    const int cols[4] = {VSQL_C_FLOAT, VSQL_C_DOUBLE, VSQL_C_BIT, VSQL_C_NUMERIC};
    for (int r = 0; r < VEXA_D2C_ROWS; ++r) {
        for (int k = 0; k < 4; ++k) {
            vexa_d2c_fn one = d2c_map[r * VEXA_D2C_COLS + cols[k]];
            vexa_d2c_ex_fn col = d2c_map_ex[r * VEXA_D2C_COLS + cols[k]];
            EXPECT_TRUE(one == nullptr || one == rows[r].one[k]) << "row " << r << " C " << cols[k];
            EXPECT_TRUE(col == nullptr || col == rows[r].column[k])
                << "row " << r << " C " << cols[k];
            if (rows[r].one[k] == nullptr) {
                EXPECT_EQ(one, nullptr) << "row " << r << " C " << cols[k];
            }
            if (rows[r].column[k] == nullptr) {
                EXPECT_EQ(col, nullptr) << "row " << r << " C " << cols[k];
            }
        }
    }
    // DEC fetched column-wise into C BINARY receives the NUMERIC structure.
    vexa_d2c_ex_fn bin = d2c_map_ex[9 * VEXA_D2C_COLS + VSQL_C_BINARY];
    EXPECT_TRUE(bin == nullptr || bin == vexa_ddec2cnum_ex);
}
#undef ONE
#undef COL
#undef NONE

// ---------------------------------------------------------------- FLOAT, DOUBLE

TEST(VexaNumD2c, FloatRangeTest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct C {
        double v;
        int32_t rc;
    };
    const C cases[] = {
        {1e39, kRange},
        {-1e39, kRange},
        {1e-39, kRange},
        {-1e-39, kRange},
        {0.0, kOk},
        {-0.0, kOk},
        {nan, kOk},
        {INFINITY, kRange},
        {3.4028234663852886e38, kOk},
        {1.1754943508222875e-38, kOk},
        {1.5, kOk},
    };
    for (const auto& c : cases) {
        Out o = one(vexa_ddoub2cfloat, 11, d2c_bytes(c.v), 4);
        EXPECT_EQ(o.rc, c.rc) << c.v;
        if (o.rc == kOk && !std::isnan(c.v)) {
            EXPECT_EQ(as_f(o), static_cast<float>(c.v));
        }
    }
    EXPECT_EQ(one(vexa_ddec2cfloat, 9, dec("1E-40"), 4).rc, kRange);
    EXPECT_EQ(as_d(one(vexa_ddec2cdoub, 9, dec("1E-40"), 8)), 1e-40);
    EXPECT_EQ(one(vexa_ddec2cfloat, 9, dec("5E+38"), 4).rc, kRange);
    EXPECT_EQ(as_f(one(vexa_ddec2cfloat, 9, dec("-2.5"), 4)), -2.5);
    // A broken record is refused, not read as 0.
    EXPECT_EQ(one(vexa_ddec2cdoub, 9, "", 8).rc, kFail);
    EXPECT_EQ(one(vexa_ddec2cdoub, 9, std::string(22, '\xc1'), 8).rc, kFail);
}

// A DEC record into C DOUBLE reads the record bytes straight; into C FLOAT it goes
// the general way through the decimal. On random records, well formed or not,
// both give the same code, the FLOAT is the DOUBLE narrowed, and the DOUBLE is the
// one the decimal's text reads back as.
TEST(VexaNumD2c, DecRecordsIntoDoubleAgreeWithTheGeneralRoad)
{
    std::mt19937_64 rng(6969);
    for (int k = 0; k < 20000; k++) {
        std::string rec;
        if (k % 4 == 0) {
            rec.resize(rng() % 24);
            for (char& c : rec) {
                c = static_cast<char>(rng());
            }
        } else {
            std::string t = (rng() & 1) ? "-" : "";
            const int nd = 1 + static_cast<int>(rng() % 38);
            for (int i = 0; i < nd; i++) {
                t += static_cast<char>('0' + rng() % 10);
            }
            t += "e" + std::to_string(static_cast<int>(rng() % 200) - 100);
            xdec x;
            if (xdec_from_char(&x, t.data(), static_cast<uint32_t>(t.size())) != 0) {
                continue;
            }
            uint8_t bytes[XDEC_VALUE_SIZE];
            uint16_t n = 0;
            xdec_write_to_rec(nullptr, &x, bytes, &n);
            rec.assign(reinterpret_cast<const char*>(bytes), n);
        }
        SCOPED_TRACE(k);
        Out d = one(vexa_ddec2cdoub, 9, rec, 8);
        Out f = one(vexa_ddec2cfloat, 9, rec, 4);
        if (d.rc != kOk) {
            EXPECT_EQ(f.rc, d.rc);
            continue;
        }
        const double v = as_d(d);
        if (f.rc == kOk) {
            const float fv = static_cast<float>(v);
            EXPECT_EQ(memcmp(f.dst.data(), &fv, 4), 0);
        } else {
            EXPECT_EQ(f.rc, kRange);
        }
        xdec x;
        ASSERT_EQ(xdec_move_from_nrec(nullptr, &x, reinterpret_cast<const uint8_t*>(rec.data()),
                                      static_cast<uint16_t>(rec.size())),
                  0);
        int err = 1;
        const double t = x.value[0] == XDEC_SIGN_ZERO ? 0.0 : xdec_get_double_org(&x, &err, 0);
        EXPECT_EQ(memcmp(&v, &t, sizeof v), 0);
    }
}

// Decimals of up to 20 digits at exponents around the range a double holds
// exactly, at both signs, and the edges of that range: each DOUBLE is the text
// road's to the bit.
TEST(VexaNumD2c, ShortDecRecordsIntoDoubleMatchTheTextRoad)
{
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "-9007199254740992",
                                      "9007199254740991e22",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "1e-23",
                                      "123456789012345678",
                                      "-123456789012345678",
                                      "0.0001",
                                      "99999999999999.9999",
                                      "-0.5",
                                      "1",
                                      "100",
                                      "12345678901234567890e-30"};
    std::mt19937_64 rng(153);
    for (int k = 0; k < 20000; k++) {
        std::string t = (rng() & 1) ? "-" : "";
        const int nd = 1 + static_cast<int>(rng() % 20);
        t += static_cast<char>('1' + rng() % 9);
        for (int i = 1; i < nd; i++) {
            t += static_cast<char>('0' + rng() % 10);
        }
        t += "e" + std::to_string(static_cast<int>(rng() % 60) - 40);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        xdec x;
        if (xdec_from_char(&x, t.data(), static_cast<uint32_t>(t.size())) != 0) {
            continue;
        }
        uint8_t bytes[XDEC_VALUE_SIZE];
        uint16_t n = 0;
        xdec_write_to_rec(nullptr, &x, bytes, &n);
        const std::string rec(reinterpret_cast<const char*>(bytes), n);
        Out d = one(vexa_ddec2cdoub, 9, rec, 8);
        ASSERT_EQ(d.rc, kOk);
        int err = 1;
        const double want = xdec_get_double_org(&x, &err, 0);
        ASSERT_EQ(err, 0);
        const double v = as_d(d);
        EXPECT_EQ(memcmp(&v, &want, sizeof v), 0) << v << " " << want;
    }
}

TEST(VexaNumD2c, NumbersIntoFloatAndDouble)
{
    EXPECT_EQ(as_f(one(vexa_dtint2cfloat, 5, "\xff", 4)), -1.0);
    EXPECT_EQ(as_d(one(vexa_dtint2cdoub, 13, "\x01", 8)), 1.0);
    EXPECT_EQ(as_f(one(vexa_dbit2cfloat, 3, "\x05", 4)), 1.0);
    EXPECT_EQ(as_d(one(vexa_dsint2cdoub, 6, d2c_bytes<int16_t>(-300), 8)), -300.0);
    EXPECT_EQ(as_f(one(vexa_dint2cfloat, 7, d2c_bytes<int32_t>(16777217), 4)), 16777216.0f);
    EXPECT_EQ(as_d(one(vexa_dbint2cdoub, 8, d2c_bytes<int64_t>(INT64_MAX), 8)),
              9223372036854775808.0);
    EXPECT_EQ(as_f(one(vexa_dbint2cfloat, 8, d2c_bytes<int64_t>(INT64_MIN), 4)),
              -9223372036854775808.0f);
    EXPECT_EQ(as_d(one(vexa_dfloat2cdoub, 10, d2c_bytes(0.1f), 8)), static_cast<double>(0.1f));
    EXPECT_TRUE(std::isinf(as_f(one(vexa_dfloat2cfloat, 10, d2c_bytes(INFINITY), 4))));
    EXPECT_EQ(as_d(one(vexa_ddoub2cdoub, 11, d2c_bytes(-0.25), 8)), -0.25);
    // A source shorter than its stored form is refused.
    EXPECT_EQ(one(vexa_dint2cdoub, 7, "\x01\x02", 8).rc, kFail);
}

TEST(VexaNumD2c, TextIntoFloatAndDouble)
{
    EXPECT_EQ(as_d(one(vexa_dchr2cdoub, 2, "1,5", 8, 0, ctx(','))), 1.5);
    EXPECT_EQ(one(vexa_dchr2cdoub, 2, "1,5", 8).rc, kBad);
    EXPECT_EQ(as_f(one(vexa_dchr2cfloat, 1, " -2.5e1 ", 4)), -25.0);
    // A text beyond the target's range is read as an infinity, not refused.
    Out f = one(vexa_dchr2cfloat, 2, "1e39", 4);
    EXPECT_EQ(f.rc, kOk);
    EXPECT_EQ(as_f(f), std::numeric_limits<float>::infinity());
    f = one(vexa_dchr2cfloat, 2, "-1e39", 4);
    EXPECT_EQ(f.rc, kOk);
    EXPECT_EQ(as_f(f), -std::numeric_limits<float>::infinity());
    Out d = one(vexa_dchr2cdoub, 2, "1e309", 8);
    EXPECT_EQ(d.rc, kOk);
    EXPECT_EQ(as_d(d), std::numeric_limits<double>::infinity());
    d = one(vexa_dchr2cdoub, 19, "-1e400", 8);
    EXPECT_EQ(d.rc, kOk);
    EXPECT_EQ(as_d(d), -std::numeric_limits<double>::infinity());
    // The range test is the numbers' own: a DOUBLE 1e39 into FLOAT is still refused.
    EXPECT_EQ(one(vexa_ddoub2cfloat, 11, d2c_bytes(1e39), 4).rc, kRange);
    EXPECT_EQ(one(vexa_dchr2cdoub, 2, "abc", 8).rc, kBad);
    EXPECT_EQ(one(vexa_dchr2cdoub, 2, "   ", 8).rc, kBad);
    EXPECT_EQ(one(vexa_dchr2cfloat, 2, "", 4).rc, kBad);
}

TEST(VexaNumD2c, IntervalKinds)
{
    struct C {
        vexa_d2c_fn fn;
        int32_t dtype;
        std::string src;
        int32_t qua;
        int64_t width;
        int32_t rc;
        double value;
    };
    const C cases[] = {
        {vexa_divYM2cfloat, 20, ym(3, 0, IV_YEAR), IV_YEAR, 4, kOk, 3},
        {vexa_divYM2cdoub, 20, ym(0, -11, IV_MONTH), IV_MONTH, 8, kOk, -11},
        {vexa_divYM2cdoub, 20, ym(1, 2, IV_YEAR_TO_MONTH), IV_YEAR_TO_MONTH, 8, kNot, 0},
        {vexa_divYM2cbit, 20, ym(1, 2, IV_YEAR_TO_MONTH), IV_YEAR_TO_MONTH, 1, kNot, 0},
        {vexa_divYM2cfloat, 20, ym(1, 2, IV_DAY), IV_DAY, 4, VEXA_CODE_GENERAL, 0},
        {vexa_divDT2cdoub, 21, dt(0, 0, 0, 5, 750000, IV_SECOND), IV_SECOND, 8, kOk, 5},
        {vexa_divDT2cbit, 21, dt(0, 0, 0, 0, 500000, IV_SECOND), IV_SECOND, 1, kOk, 0},
        {vexa_divDT2cfloat, 21, dt(0, 7, 0, 0, 0, IV_HOUR), IV_HOUR, 4, kOk, 7},
        {vexa_divDT2cfloat, 21, dt(1, 2, 0, 0, 0, IV_DAY_TO_HOUR), IV_DAY_TO_HOUR, 4, kNot, 0},
        {vexa_divDT2cdoub, 21, dt(1, 0, 0, 0, 0, IV_YEAR), IV_YEAR, 8, VEXA_CODE_GENERAL, 0},
        {vexa_divDT2cnum, 21, dt(1, 2, 3, 4, 0, IV_DAY_TO_SECOND), IV_DAY_TO_SECOND, 19, kNot, 0},
        {vexa_divYM2cnum, 20, ym(1, 2, IV_YEAR_TO_MONTH), IV_YEAR_TO_MONTH, 19, kNot, 0},
    };
    for (const auto& c : cases) {
        Out o = one(c.fn, c.dtype, c.src, c.width, qua_word(c.qua));
        EXPECT_EQ(o.rc, c.rc) << "qualifier " << c.qua << " width " << c.width;
        if (o.rc == kOk) {
            double got = c.width == 4 ? as_f(o) : c.width == 8 ? as_d(o) : o.dst[0];
            EXPECT_EQ(got, c.value) << "qualifier " << c.qua;
        }
    }
}

// ---------------------------------------------------------------- BIT

TEST(VexaNumD2c, IntoBit)
{
    struct C {
        vexa_d2c_fn fn;
        int32_t dtype;
        std::string src;
        int32_t rc;
        int value;
    };
    const C cases[] = {
        {vexa_dchr2cbit, 2, " 2 ", kOk, 1},
        {vexa_dchr2cbit, 2, "0.4", kOk, 0},
        {vexa_dchr2cbit, 2, "0.5", kOk, 1},
        {vexa_dchr2cbit, 2, "abc", kBad, 0},
        {vexa_dchr2cbit, 2, "  ", kBad, 0},
        {vexa_ddec2cbit, 9, dec("0.4"), kOk, 0},
        {vexa_ddec2cbit, 9, dec("0.5"), kOk, 1},
        {vexa_ddec2cbit, 9, dec("-7"), kOk, 1},
        {vexa_ddec2cbit, 9, dec("1E+30"), kFail, 0},
        {vexa_dfloat2cbit, 10, d2c_bytes(-0.0f), kOk, 0},
        {vexa_ddoub2cbit, 11, d2c_bytes(std::nan("")), kOk, 1},
        {vexa_ddoub2cbit, 11, d2c_bytes(0.001), kOk, 1},
        {vexa_dtint2cbit, 5, "\x80", kOk, 1},
        {vexa_dsint2cbit, 6, d2c_bytes<int16_t>(0), kOk, 0},
        {vexa_dint2cbit, 7, d2c_bytes<int32_t>(INT32_MIN), kOk, 1},
        {vexa_dbint2cbit, 8, d2c_bytes<int64_t>(1LL << 40), kOk, 1},
        {vexa_dbit2cbit, 3, std::string(1, '\0'), kOk, 0},
    };
    for (const auto& c : cases) {
        Out o = one(c.fn, c.dtype, c.src, 1);
        EXPECT_EQ(o.rc, c.rc) << "type " << c.dtype << " \"" << c.src << '"';
        if (o.rc == kOk) {
            EXPECT_EQ(o.dst[0], c.value) << "type " << c.dtype << " \"" << c.src << '"';
        }
    }
}

// ---------------------------------------------------------------- NUMERIC

struct Num {
    uint8_t prec;
    int8_t scale;
    uint8_t sign;
    std::vector<uint8_t> val;  // leading value bytes; the rest must be 0
};

void
expect_num(const Out& o, const Num& n, const std::string& what)
{
    ASSERT_EQ(o.rc, kOk) << what;
    EXPECT_EQ(o.dst[0], n.prec) << what;
    EXPECT_EQ(static_cast<int8_t>(o.dst[1]), n.scale) << what;
    EXPECT_EQ(o.dst[2], n.sign) << what;
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(o.dst[3 + i], i < n.val.size() ? n.val[i] : 0) << what << " byte " << i;
    }
}

TEST(VexaNumD2c, NumericStructures)
{
    struct C {
        vexa_d2c_fn fn;
        int32_t dtype;
        std::string src;
        Num want;
    };
    const C cases[] = {
        {vexa_ddec2cnum, 9, dec("123.45"), {5, 2, 1, {0x39, 0x30}}},
        {vexa_ddec2cnum, 9, dec("0.5"), {2, 1, 1, {5}}},
        {vexa_ddec2cnum, 9, dec("0"), {1, 0, 1, {}}},
        {vexa_ddec2cnum, 9, dec("-0.05"), {3, 2, 0, {5}}},
        {vexa_ddec2cnum,
         9,
         dec("1E+20"),
         {21, 0, 1, {0, 0, 0x10, 0x63, 0x2d, 0x5e, 0xc7, 0x6b, 5}}},
        {vexa_dbint2cnum,
         8,
         d2c_bytes<int64_t>(INT64_MIN),
         {19, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x80}}},
        {vexa_dint2cnum, 7, d2c_bytes<int32_t>(-5), {10, 0, 0, {5}}},
        {vexa_dsint2cnum, 6, d2c_bytes<int16_t>(300), {5, 0, 1, {0x2c, 1}}},
        {vexa_dtint2cnum, 5, "\xff", {3, 0, 0, {1}}},
        {vexa_dbit2cnum, 3, "\x09", {1, 0, 1, {1}}},
        {vexa_dchr2cnum, 2, "-0", {38, 0, 0, {}}},
        {vexa_dchr2cnum, 2, " 12.9 ", {38, 0, 1, {12}}},
        {vexa_ddoub2cnum, 11, d2c_bytes(12.7), {38, 0, 1, {12}}},
        {vexa_ddoub2cnum, 11, d2c_bytes(0.9), {38, 0, 1, {}}},
        {vexa_ddoub2cnum, 11, d2c_bytes(-0.9), {38, 0, 0, {}}},
        // Exact integer parts, not a six-digit text form.
        {vexa_ddoub2cnum, 11, d2c_bytes(123456.7), {38, 0, 1, {0x40, 0xe2, 0x01}}},
        {vexa_ddoub2cnum, 11, d2c_bytes(1234567.0), {38, 0, 1, {0x87, 0xd6, 0x12}}},
        {vexa_ddoub2cnum, 11, d2c_bytes(1e6), {38, 0, 1, {0x40, 0x42, 0x0f}}},
        {vexa_dfloat2cnum, 10, d2c_bytes(-2.5e-5f), {38, 0, 0, {}}},
        {vexa_dfloat2cnum, 10, d2c_bytes(16777216.0f), {38, 0, 1, {0, 0, 0, 1}}},
        {vexa_divYM2cnum, 20, ym(0, 14, IV_MONTH), {10, 0, 1, {14}}},
    };
    for (const auto& c : cases) {
        int32_t prec = c.dtype == 20 ? qua_word(IV_MONTH) : 0;
        expect_num(one(c.fn, c.dtype, c.src, 19, prec), c.want, "type " + std::to_string(c.dtype));
    }
}

TEST(VexaNumD2c, NumericFailures)
{
    const std::string d39 = dec("123456789012345678901234567890123456789");
    struct C {
        vexa_d2c_fn fn;
        int32_t dtype;
        std::string src;
    };
    const C cases[] = {
        {vexa_ddec2cnum, 9, d39},
        {vexa_dchr2cnum, 2, "1e5"},
        {vexa_dchr2cnum, 2, "12a"},
        {vexa_dchr2cnum, 2, ""},
        {vexa_dchr2cnum, 2, "1" + std::string(38, '0')},
        {vexa_dchr2cnum, 2, "1" + std::string(60, '0')},
        {vexa_ddoub2cnum, 11, d2c_bytes(std::nan(""))},
        {vexa_ddoub2cnum, 11, d2c_bytes(INFINITY)},
        {vexa_ddoub2cnum, 11, d2c_bytes(1e39)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(c.fn, c.dtype, c.src, 19).rc, kFail)
            << "type " << c.dtype << " " << c.src.size();
    }
    // Leading zeros do not count against the precision.
    expect_num(one(vexa_dchr2cnum, 2, std::string(60, '0') + "1." + std::string(40, '9'), 19),
               {38, 0, 1, {1}}, "leading zeros");
}

// ---------------------------------------------------------------- column-wise

TEST(VexaNumD2c, ColumnWiseRowsFailAlone)
{
    D2cColumn c;
    c.fixed<double>({1.5, 1e39, 0.0, -2.0}, {1, 1, 0, 1});
    D2cRun r(4, 4);
    vexa_type_desc td{11, 0, 0, nullptr};
    vexa_zone_info z = ctx();
    ASSERT_EQ(vexa_ddoub2cfloat_ex(&c.col, 0, 4, &td, &z, r.consumed.data(), r.written.data(),
                                   &r.fill, &r.err),
              kOk);
    EXPECT_EQ(r.row(0, 4), d2c_bytes(1.5f));
    EXPECT_EQ(r.flags[1], 1);  // out of range
    EXPECT_EQ(r.row(1, 4), std::string(4, '\x7f'));
    EXPECT_EQ(r.ind[2], -1);  // NULL
    EXPECT_EQ(r.row(3, 4), d2c_bytes(-2.0f));
    EXPECT_EQ(r.ind[3], 4);
    EXPECT_EQ(r.consumed[3], 8);
    EXPECT_EQ(r.written[3], 4);
}

TEST(VexaNumD2c, ColumnWiseTextAndDecimalRules)
{
    // Text into FLOAT and DOUBLE is read with the full stop whatever the context
    // says; text into BIT with the context's decimal character.
    D2cColumn t;
    t.strings({"1,5", "2   ", "1.5", "1e39"});
    vexa_type_desc tt{2, 10, 0, nullptr};
    vexa_zone_info comma = ctx(',');
    D2cRun rt(4, 8);
    ASSERT_EQ(vexa_dchr2cdoub_ex(&t.col, 0, 4, &tt, &comma, rt.consumed.data(), rt.written.data(),
                                 &rt.fill, &rt.err),
              kOk);
    EXPECT_EQ(rt.flags[0], 1);
    EXPECT_EQ(rt.status[0], 5);
    EXPECT_EQ(rt.row(0, 8), std::string(8, ''));
    EXPECT_EQ(rt.row(1, 8), d2c_bytes(2.0));
    EXPECT_EQ(rt.consumed[1], 4);  // the cell and its blanks
    EXPECT_EQ(rt.row(2, 8), d2c_bytes(1.5));
    EXPECT_EQ(rt.row(3, 8), d2c_bytes(1e39));
    EXPECT_EQ(rt.err.errors, 1);
    D2cRun rf(4, 4);
    ASSERT_EQ(vexa_dchr2cfloat_ex(&t.col, 0, 4, &tt, &comma, rf.consumed.data(), rf.written.data(),
                                  &rf.fill, &rf.err),
              kOk);
    EXPECT_EQ(rf.flags[0], 1);
    EXPECT_EQ(rf.row(2, 4), d2c_bytes(1.5f));
    EXPECT_EQ(rf.row(3, 4), d2c_bytes(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(rf.status[3], 0);
    D2cColumn b;
    b.strings({"0,5", "0"});
    D2cRun rb(2, 1);
    ASSERT_EQ(vexa_dchr2cbit_ex(&b.col, 0, 2, &tt, &comma, rb.consumed.data(), rb.written.data(),
                                &rb.fill, &rb.err),
              kOk);
    EXPECT_EQ(rb.row(0, 1), std::string(1, '\1'));
    EXPECT_EQ(rb.row(1, 1), std::string(1, '\0'));

    // DEC into BIT column-wise is 1 for every non-zero value, unrounded, and a
    // value beyond 64 bits does not fail its row.
    D2cColumn d;
    std::vector<xdec> cells = {dec_cell("0.4"), dec_cell("0.5"), dec_cell("0"), dec_cell("-0.0001"),
                               dec_cell("1E30")};
    d.fixed(cells);
    D2cRun rd(5, 1);
    vexa_type_desc td{9, 0, 0, nullptr};
    vexa_zone_info z = ctx();
    ASSERT_EQ(vexa_ddec2cbit_ex(&d.col, 0, 5, &td, &z, rd.consumed.data(), rd.written.data(),
                                &rd.fill, &rd.err),
              kOk);
    EXPECT_EQ(rd.row(0, 1), std::string(1, '\1'));
    EXPECT_EQ(rd.row(1, 1), std::string(1, '\1'));
    EXPECT_EQ(rd.row(2, 1), std::string(1, '\0'));
    EXPECT_EQ(rd.row(3, 1), std::string(1, '\1'));
    EXPECT_EQ(rd.row(4, 1), std::string(1, '\1'));
    EXPECT_EQ(rd.err.errors, 0);
    EXPECT_EQ(rd.consumed[0], 30);
    // The single value still rounds: 0.4 is 0.
    EXPECT_EQ(one(vexa_ddec2cbit, 9, dec("0.4"), 1).dst[0], 0);

    D2cColumn n;
    n.fixed<int32_t>({1, -5});
    D2cRun rn(2, 19);
    vexa_type_desc tn{6, 2, 0, nullptr};
    ASSERT_EQ(vexa_dint2cnum_ex(&n.col, 0, 2, &tn, &z, rn.consumed.data(), rn.written.data(),
                                &rn.fill, &rn.err),
              kOk);
    EXPECT_EQ(rn.row(1, 4), std::string("\x05\x00\x00\x05", 4));  // SMALLINT: precision 5
    EXPECT_EQ(rn.consumed[1], 2);  // the type's precision
    EXPECT_EQ(rn.written[1], 19);
}

TEST(VexaNumD2c, ColumnWiseWholeCallChecks)
{
    vexa_zone_info z = ctx();
    D2cColumn d;
    std::vector<xdec> cells = {dec_cell("1")};
    d.fixed(cells);
    D2cRun small(1, 16);
    vexa_type_desc td{9, 0, 0, nullptr};
    EXPECT_EQ(vexa_ddec2cnum_ex(&d.col, 0, 1, &td, &z, nullptr, nullptr, &small.fill, &small.err),
              VEXA_D2C_BUF_NOT_ENOUGH);
    EXPECT_EQ(small.data, std::vector<char>(16, '\x7f'));
    D2cRun fits(1, 19);
    EXPECT_EQ(vexa_ddec2cnum_ex(&d.col, 0, 1, &td, &z, nullptr, nullptr, &fits.fill, &fits.err),
              kOk);
    EXPECT_EQ(fits.row(0, 4), std::string("\x01\x00\x01\x01", 4));

    D2cColumn iv;
    std::vector<ivym> ycells = {{1, 2, IV_YEAR_TO_MONTH}};
    iv.fixed(ycells);
    vexa_type_desc tym{20, 0, qua_word(IV_YEAR_TO_MONTH), nullptr};
    for (vexa_d2c_ex_fn fn :
         {vexa_divYM2cfloat_ex, vexa_divYM2cdoub_ex, vexa_divYM2cbit_ex, vexa_divYM2cnum_ex}) {
        D2cRun r(1, 19);
        EXPECT_EQ(fn(&iv.col, 0, 1, &tym, &z, nullptr, nullptr, &r.fill, &r.err), kNot);
        EXPECT_EQ(r.ind[0], 99);
    }
    D2cColumn sec;
    std::vector<ivdt> dcells = {{0, 0, 0, 5, 750000, IV_SECOND}};
    sec.fixed(dcells);
    vexa_type_desc tsec{21, 0, qua_word(IV_SECOND), nullptr};
    D2cRun rs(1, 8);
    ASSERT_EQ(vexa_divDT2cdoub_ex(&sec.col, 0, 1, &tsec, &z, rs.consumed.data(), rs.written.data(),
                                  &rs.fill, &rs.err),
              kOk);
    EXPECT_EQ(rs.row(0, 8), d2c_bytes(5.0));
    EXPECT_EQ(rs.consumed[0], 24);
}

}  // namespace
