// The two matrices against the cell tables of the text and integer targets, and
// the dispatchers' own refusals before any converter runs.
#include <gtest/gtest.h>

#include <map>

#include "test_d2c_util.h"
#include "vexa/vexa_d2c_int.h"

namespace {

constexpr int kInts[8] = {1, 2, 3, 4, 8, 9, 10, 11};

#define INTS(S)                                                                                    \
    std::vector<vexa_d2c_fn>                                                                       \
    {                                                                                              \
        vexa_d##S##2cssint, vexa_d##S##2cusint, vexa_d##S##2csint, vexa_d##S##2cuint,              \
            vexa_d##S##2cstint, vexa_d##S##2cutint, vexa_d##S##2csbint, vexa_d##S##2cubint         \
    }
#define INTS_EX(S)                                                                                 \
    std::vector<vexa_d2c_ex_fn>                                                                    \
    {                                                                                              \
        vexa_d##S##2cssint_ex, vexa_d##S##2cusint_ex, vexa_d##S##2csint_ex, vexa_d##S##2cuint_ex,  \
            vexa_d##S##2cstint_ex, vexa_d##S##2cutint_ex, vexa_d##S##2csbint_ex,                   \
            vexa_d##S##2cubint_ex                                                                  \
    }

// Per server-type row: the NCHAR member, the eight integer members (null: none)
// and the DEFAULT member when it is a text or integer one.
struct SingleRow {
    vexa_d2c_fn nchr;
    std::vector<vexa_d2c_fn> ints;
    vexa_d2c_fn def;
};

std::map<int, SingleRow>
single_table()
{
    std::vector<vexa_d2c_fn> none(8, nullptr);
    std::vector<vexa_d2c_fn> bin = none;
    bin[6] = vexa_dbin2csbint;
    bin[7] = vexa_dbin2cubint;
    std::vector<vexa_d2c_fn> rd = none;
    rd[2] = vexa_drd2csint;
    rd[3] = vexa_drd2cuint;
    rd[6] = vexa_drd2csbint;
    rd[7] = vexa_drd2cubint;
    return {
        {0, {vexa_dchr2cnchr, INTS(chr), vexa_dchr2cnchr}},
        {1, {vexa_dchr2cnchr, INTS(chr), vexa_dchr2cnchr}},
        {2, {vexa_dchr2cnchr, INTS(chr), vexa_dchr2cnchr}},
        {19, {vexa_dchr2cnchr, INTS(chr), vexa_dchr2cnchr}},
        {3, {vexa_dbit2cnchr, INTS(bit), nullptr}},
        {4, {nullptr, none, nullptr}},
        {5, {vexa_dtint2cnchr, INTS(tint), vexa_dtint2cstint}},
        {6, {vexa_dsint2cnchr, INTS(sint), vexa_dsint2cssint}},
        {7, {vexa_dint2cnchr, INTS(int), vexa_dint2csint}},
        {8, {vexa_dbint2cnchr, INTS(bint), vexa_dbint2csbint}},
        {9, {vexa_ddec2cnchr, INTS(dec), vexa_ddec2cnchr}},
        {10, {vexa_dfloat2cnchr, INTS(float), nullptr}},
        {11, {vexa_ddoub2cnchr, INTS(doub), nullptr}},
        {12, {vexa_dbin2cnchr, none, nullptr}},
        {13, {vexa_dbool2cnchr, INTS(tint), vexa_dtint2csint}},
        {14, {vexa_ddate2cnchr, none, nullptr}},
        {15, {vexa_dtm2cnchr, none, nullptr}},
        {16, {vexa_ddt2cnchr, none, nullptr}},
        {17, {vexa_dbin2cnchr, bin, nullptr}},
        {18, {vexa_dbin2cnchr, none, nullptr}},
        {20, {vexa_divYM2cnchr, INTS(ivYM), nullptr}},
        {21, {vexa_divDT2cnchr, INTS(ivDT), nullptr}},
        {22, {vexa_dtmtz2cnchr, none, vexa_dtmtz2cnchr}},
        {23, {vexa_dtstz2cnchr, none, vexa_dtstz2cnchr}},
        {24, {nullptr, none, nullptr}},
        {25, {nullptr, none, nullptr}},
        {26, {nullptr, none, nullptr}},
        {27, {nullptr, none, nullptr}},
        {28, {vexa_drd2cnchr, rd, nullptr}},
    };
}

struct ColumnRow {
    vexa_d2c_ex_fn nchr;
    std::vector<vexa_d2c_ex_fn> ints;
    vexa_d2c_ex_fn def;
};

std::map<int, ColumnRow>
column_table()
{
    std::vector<vexa_d2c_ex_fn> none(8, nullptr);
    auto bit = INTS_EX(int);
    bit[4] = vexa_dtint2cstint_ex;
    bit[5] = vexa_dtint2cutint_ex;
    auto tint = INTS_EX(int);
    tint[0] = vexa_dsint2cssint_ex;
    tint[4] = vexa_dtint2cstint_ex;
    tint[5] = vexa_dtint2cutint_ex;
    auto sint = INTS_EX(int);
    sint[0] = vexa_dsint2cssint_ex;
    auto bin = none;
    bin[6] = vexa_dbin2csbint_ex;
    bin[7] = vexa_dbin2cubint_ex;
    auto rd = none;
    rd[2] = vexa_drd2csint_ex;
    rd[3] = vexa_drd2cuint_ex;
    rd[6] = vexa_drd2csbint_ex;
    rd[7] = vexa_drd2cubint_ex;
    std::map<int, ColumnRow> t = {
        {0, {vexa_dchr2cnchr_ex, INTS_EX(chr), vexa_dchr2cnchr_ex}},
        {1, {vexa_dchr2cnchr_ex, INTS_EX(chr), vexa_dchr2cnchr_ex}},
        {2, {vexa_dchr2cnchr_ex, INTS_EX(chr), vexa_dchr2cnchr_ex}},
        {3, {vexa_dint2cnchr_ex, bit, nullptr}},
        {5, {vexa_dint2cnchr_ex, tint, vexa_dtint2cstint_ex}},
        {6, {vexa_dint2cnchr_ex, sint, vexa_dsint2cssint_ex}},
        {7, {vexa_dint2cnchr_ex, INTS_EX(int), vexa_dint2csint_ex}},
        {8, {vexa_dbint2cnchr_ex, INTS_EX(bint), vexa_dbint2csbint_ex}},
        {9, {vexa_ddec2cnchr_ex, INTS_EX(dec), vexa_ddec2cnchr_ex}},
        {10, {vexa_dfloat2cnchr_ex, INTS_EX(float), nullptr}},
        {11, {vexa_ddoub2cnchr_ex, INTS_EX(doub), nullptr}},
        {14, {vexa_ddate2cnchr_ex, none, nullptr}},
        {15, {vexa_ddate2cnchr_ex, none, nullptr}},
        {16, {vexa_ddate2cnchr_ex, none, nullptr}},
        {17, {vexa_dbin2cnchr_ex, bin, nullptr}},
        {18, {vexa_dbin2cnchr_ex, none, nullptr}},
        {20, {vexa_divYM2cnchr_ex, INTS_EX(ivYM), nullptr}},
        {21, {vexa_divDT2cnchr_ex, INTS_EX(ivDT), nullptr}},
        {22, {vexa_ddate2cnchr_ex, none, vexa_ddate2cnchr_ex}},
        {23, {vexa_ddate2cnchr_ex, none, vexa_ddate2cnchr_ex}},
        {28, {vexa_drd2cnchr_ex, rd, nullptr}},
    };
    // BLOB, BOOLEAN, CLOB and the composites have no column-wise member.
    for (int r : {4, 12, 13, 19, 24, 25, 26, 27}) {
        t[r] = {nullptr, none, nullptr};
    }
    return t;
}

TEST(D2cMap, TextAndIntegerCellsMatchTheTables)
{
    auto single = single_table();
    auto column = column_table();
    ASSERT_EQ(single.size(), 29u);
    ASSERT_EQ(column.size(), 29u);
    for (int r = 0; r < VEXA_D2C_ROWS; ++r) {
        SCOPED_TRACE(r);
        const SingleRow& s = single.at(r);
        const ColumnRow& c = column.at(r);
        EXPECT_EQ(d2c_map[r * 35 + 0], s.nchr);
        EXPECT_EQ(d2c_map_ex[r * 35 + 0], c.nchr);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(kInts[k]);
            EXPECT_EQ(d2c_map[r * 35 + kInts[k]], s.ints[k]);
            EXPECT_EQ(d2c_map_ex[r * 35 + kInts[k]], c.ints[k]);
        }
        if (s.def != nullptr) {
            EXPECT_EQ(d2c_map[r * 35 + 30], s.def);
        }
        if (c.def != nullptr) {
            EXPECT_EQ(d2c_map_ex[r * 35 + 30], c.def);
        }
    }
    // The rows the column-wise matrix leaves empty stay empty in every column.
    for (int r : {4, 12, 13, 19, 24, 25, 26, 27}) {
        for (int ct = 0; ct < VEXA_D2C_COLS; ++ct) {
            EXPECT_EQ(d2c_map_ex[r * 35 + ct], nullptr) << r << " " << ct;
        }
    }
}

struct Refusal {
    const char* what;
    int32_t dtype;
    int32_t prec;
    int32_t scale;
    std::string src;
    int16_t ctype;
    int64_t dst_size;
    int32_t rc;
};

TEST(D2cDispatch, RefusesBeforeAnyConverter)
{
    const Refusal cases[] = {
        {"wide C type", VSQL_INT, 0, 0, d2c_bytes<int32_t>(1), 1001, 8, -70008},
        {"unterminated C type", VSQL_INT, 0, 0, d2c_bytes<int32_t>(1), 1003, 8, -70008},
        {"lob handle", VSQL_INT, 0, 0, d2c_bytes<int32_t>(1), 999, 8, -70008},
        {"beyond the matrix", VSQL_INT, 0, 0, d2c_bytes<int32_t>(1), 35, 8, -70008},
        {"negative buffer", VSQL_INT, 0, 0, d2c_bytes<int32_t>(1), 3, -1, -70047},
        {"bfile into SLONG", VSQL_VARCHAR, 512, 6, "d:f", 3, 8, -70008},
        {"empty varchar into SLONG", VSQL_VARCHAR, 10, 0, "", 3, 8, -70014},
        {"blank char into DOUBLE", VSQL_CHAR, 3, 0, "   ", 6, 8, -70014},
        {"interval as DEFAULT", 21, 0x0300, 0, std::string(24, '\0'), 30, 28, -70008},
        {"rowid as DEFAULT", 28, 0, 0, std::string(12, '\0'), 30, 28, -70008},
        {"row beyond 28", 54, 0, 0, "x", 0, 8, -70008},
        {"varbinary into SLONG", VSQL_VARBINARY, 0, 0, "\x01", 3, 8, -70008},
    };
    vexa_zone_info zi = d2c_ctx();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        D2cOut o = d2c_run(c.dtype, c.src, c.ctype, c.dst_size, zi, c.prec, c.scale);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.written, 0);
        EXPECT_EQ(o.full, 0);
        for (char b : o.buf) {
            EXPECT_EQ(b, '\x7f');
        }
    }
}

TEST(D2cDispatch, EmptyTextIntoTextTargetsAndDefaults)
{
    vexa_zone_info zi = d2c_ctx();
    D2cOut o = d2c_run(VSQL_VARCHAR, "", 0, 8, zi, 10);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.full, 0);
    EXPECT_EQ(o.buf[0], '\0');
    // BOOLEAN as DEFAULT is a 4-byte SLONG.
    o = d2c_run(VSQL_BOOLEAN, "\x01", 30, 8, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.bytes, d2c_bytes<int32_t>(1));
    // TINYINT as DEFAULT is one signed byte.
    o = d2c_run(VSQL_TINYINT, "\xff", 30, 8, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.bytes, std::string("\xff", 1));
    // A DEC without precision and scale stays text unless dec2doub is set.
    o = d2c_run(VSQL_DEC, std::string("\xc1\x02", 2), 30, 16, zi, 0, 0);
    EXPECT_GT(o.rc, 0);
    EXPECT_EQ(std::string(o.buf.data()), "1");
}

// A read bound as DEFAULT is delivered as the matrices' DEFAULT cell says, not
// as the default C type a parameter of that type takes: a DEC as text, the
// intervals and ROWID not at all.
TEST(D2cDispatch, DefaultReadsFollowTheMatrix)
{
    struct Case {
        int32_t dtype;
        int32_t prec;
        int32_t scale;
        int16_t ctype;
    };
    const Case cases[] = {
        {VSQL_DEC, 18, 4, VSQL_C_NCHAR},    {VSQL_DEC, 0, 0, VSQL_C_NCHAR},
        {VSQL_CHAR, 10, 0, VSQL_C_NCHAR},   {VSQL_CLOB, 0, 0, VSQL_C_NCHAR},
        {VSQL_INT, 4, 0, VSQL_C_SLONG},     {VSQL_TINYINT, 1, 0, VSQL_C_STINYINT},
        {VSQL_BOOLEAN, 1, 0, VSQL_C_SLONG}, {VSQL_DOUBLE, 8, 0, VSQL_C_DOUBLE},
        {VSQL_BINARY, 4, 0, VSQL_C_BINARY}, {VSQL_DATE, 3, 0, VSQL_C_DATE},
        {20, 0, 0, VSQL_C_DEFAULT},         {21, 0, 0, VSQL_C_DEFAULT},
        {28, 12, 0, VSQL_C_DEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtype);
        vexa_type_desc t{};
        t.dtype = c.dtype;
        t.prec = c.prec;
        t.scale = c.scale;
        EXPECT_EQ(vexa_d2c_default_ctype(&t), c.ctype);
    }
}

TEST(D2cDispatch, ColumnWiseRefusals)
{
    vexa_zone_info zi = d2c_ctx();
    D2cColumn c;
    c.fixed<int32_t>({1, 0});
    D2cRun run(2, 8);
    EXPECT_EQ(run.go(VSQL_BOOLEAN, c, 0, 2, 30, zi), -70008);
    EXPECT_EQ(run.go(VSQL_BOOLEAN, c, 0, 2, 3, zi), -70008);
    D2cColumn s;
    s.strings({"abc"});
    EXPECT_EQ(run.go(VSQL_CLOB, s, 0, 1, 3, zi), -70008);
    // Nothing was touched.
    EXPECT_EQ(run.ind[0], 99);
    EXPECT_EQ(run.err.errors, 0);
}

}  // namespace
