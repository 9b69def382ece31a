/*
 * Checks how declared numbers such as DEC(10,2) or TIMESTAMP(7) are turned into a type code, a
 * length and a precision, and which error code refuses them. The main test walks kPrec, passing a
 * private copy of a row's descriptor and name to ntype_set_and_check_prec and comparing the return
 * code, then the descriptor. The other tests probe overflow limits at the last accepted and first
 * refused value, and small predicates over type codes. Some of those predicates read settings, so
 * a setting is written before the call that depends on it.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

// One call of ntype_set_and_check_prec: the descriptor and name going in, the declared numbers,
// then what must come back. The initializers in kPrec are positional, so a new field has to be
// added at the same place in the rows.
struct PrecCase {
    const char* what;
    ntype in;
    const char* name;
    // count tells how many of p1 and p2 were declared; with 0 the two 99s change nothing.
    // use_default replaces the first number, so NUMBER with 0 and 4 becomes 38 and 4. With lob_len
    // 1, BLOB(10) takes length 10, while TEXT(10) with lob_len 0 keeps its 77.
    int lob_len, p1, p2, count, use_default;
    int rc;
    int code; /* -1: not checked */
    int len, prec;
};

// Neighbouring rows sit on both sides of a limit. TIMESTAMP(6) stays code 16 with length 8,
// TIMESTAMP(7) moves to 26 with length 9, and TIMESTAMP(10) is refused. A refusal does not imply
// an untouched descriptor: DEC(39,2) returns -6121 with 39 and 2 already stored, whereas DEC(3,-1)
// leaves 0 and 0. For VECTOR the second number goes into the high byte of prec, above the type's
// own 21 (0x15), so VECTOR(3,2) gives 0x215.
const PrecCase kPrec[] = {
    {"no numbers", T(9, 7, 3), "DEC", 0, 99, 99, 0, 0, 0, 9, 7, 3},
    {"DEC(38,38)", T(9), "DEC", 0, 38, 38, 2, 0, 0, 9, 38, 38},
    {"DEC(10,2)", T(9), "DECIMAL", 0, 10, 2, 2, 0, 0, 9, 10, 2},
    {"DEC(39,2) stores then refuses", T(9), "DEC", 0, 39, 2, 2, 0, -6121, 9, 39, 2},
    {"DEC(5,6)", T(9), "DEC", 0, 5, 6, 2, 0, -6144, 9, 5, 6},
    {"DEC(0,0)", T(9), "DEC", 0, 0, 0, 2, 0, -6143, 9, 0, 0},
    {"DEC(3,-1)", T(9), "DEC", 0, 3, -1, 2, 0, -6143, 9, 0, 0},
    {"DEC default two numbers", T(9), "NUMBER", 0, 0, 4, 2, 1, 0, 9, 38, 4},
    {"DEC default one number", T(9), "NUMBER", 0, 0, 0, 1, 1, 0, 9, 38, 0},
    {"FLOAT name default", T(9), "FLOAT", 0, 0, 0, 1, 1, -6119, -1, 0, 0},
    {"INT default", T(7), "INT", 0, 0, 0, 1, 1, -6119, -1, 0, 0},
    {"FLOAT(3,1) on DEC", T(9), "FLOAT", 0, 3, 1, 2, 0, -6119, -1, 0, 0},
    {"DEC(39)", T(9), "DEC", 0, 39, 0, 1, 0, -6121, 9, 39, 0},
    {"DEC(38) clears scale", T(9, 0, 5), "DEC", 0, 38, 0, 1, 0, 0, 9, 38, 0},
    {"INTERVAL with two", T(21, 4, 0x0606), "INTERVAL DAY TO SECOND", 0, 3, 3, 2, 0, 0, 21, 4,
     0x0606},
    {"INT with two", T(7), "INT", 0, 3, 3, 2, 0, -6119, -1, 0, 0},
    {"INT with one", T(7), "INT", 0, 3, 0, 1, 0, -6119, -1, 0, 0},
    {"DOUBLE FLOAT(24)", T(11), "FLOAT", 0, 24, 0, 1, 0, 0, 10, 4, 0},
    {"DOUBLE float(1) any case", T(11), "float", 0, 1, 0, 1, 0, 0, 10, 4, 0},
    {"DOUBLE FLOAT(25)", T(11), "FLOAT", 0, 25, 0, 1, 0, 0, 11, 8, 0},
    {"DOUBLE FLOAT(126)", T(11), "FLOAT", 0, 126, 0, 1, 0, 0, 11, 8, 0},
    {"DOUBLE FLOAT(127)", T(11), "FLOAT", 0, 127, 0, 1, 0, -6121, -1, 0, 0},
    {"DOUBLE PRECISION(10) stays", T(11), "DOUBLE PRECISION", 0, 10, 0, 1, 0, 0, 11, 8, 0},
    {"DOUBLE(0)", T(11), "DOUBLE", 0, 0, 0, 1, 0, -6143, -1, 0, 0},
    {"DEC FLOAT(10)", T(9), "FLOAT", 0, 10, 0, 1, 0, 0, 9, 10, 129},
    {"DEC FLOAT(126)", T(9), "FLOAT", 0, 126, 0, 1, 0, 0, 9, 126, 129},
    {"DEC FLOAT(127)", T(9), "FLOAT", 0, 127, 0, 1, 0, -6121, -1, 0, 0},
    {"DEC REAL(10)", T(9), "REAL", 0, 10, 0, 1, 0, -6119, -1, 0, 0},
    {"TIMESTAMP(6)", T(16), "TIMESTAMP", 0, 6, 0, 1, 0, 0, 16, 8, 6},
    {"TIMESTAMP(0)", T(16), "TIMESTAMP", 0, 0, 0, 1, 0, 0, 16, 8, 0},
    {"TIMESTAMP(7)", T(16), "TIMESTAMP", 0, 7, 0, 1, 0, 0, 26, 9, 7},
    {"TIMESTAMP(9)", T(16), "TIMESTAMP", 0, 9, 0, 1, 0, 0, 26, 9, 9},
    {"TIMESTAMP(10)", T(16), "TIMESTAMP", 0, 10, 0, 1, 0, -6121, -1, 0, 0},
    {"TIME(0)", T(15), "TIME", 0, 0, 0, 1, 0, 0, 15, 5, 0},
    {"TIME(6)", T(15), "TIME", 0, 6, 0, 1, 0, 0, 15, 5, 6},
    {"TIME(7)", T(15), "TIME", 0, 7, 0, 1, 0, -6121, -1, 0, 0},
    {"CHAR(0)", T(0), "CHAR", 0, 0, 0, 1, 0, -6143, -1, 0, 0},
    {"CHAR(-1)", T(0), "CHAR", 0, -1, 0, 1, 0, -6143, -1, 0, 0},
    {"CHAR(5)", T(0), "CHAR", 0, 5, 0, 1, 0, 0, 0, 5, 0},
    {"CHAR(20) marked variable", T(0), "CHAR", 0, 20, 0, 1, 0, 0, 1, 20, 0},
    {"VARCHAR(32767)", T(2), "VARCHAR", 0, 32767, 0, 1, 0, 0, 2, 32767, 0},
    {"VARCHAR(32768)", T(2), "VARCHAR", 0, 32768, 0, 1, 0, -6121, -1, 0, 0},
    {"VARBINARY(100)", T(18), "VARBINARY", 0, 100, 0, 1, 0, 0, 18, 100, 0},
    {"BINARY(32768)", T(17), "BINARY", 0, 32768, 0, 1, 0, -6121, -1, 0, 0},
    {"BLOB(10) with length", T(12), "BLOB", 1, 10, 0, 1, 0, 0, 12, 10, 0},
    {"TEXT(10) without length", T(19, 77), "TEXT", 0, 10, 0, 1, 0, 0, 19, 77, 0},
    {"VECTOR(0)", T(12, 0, 21), "VECTOR", 0, 0, 0, 1, 0, -14302, -1, 0, 0},
    {"VECTOR(65536)", T(12, 0, 21), "VECTOR", 0, 65536, 0, 1, 0, -14302, -1, 0, 0},
    {"VECTOR(65535)", T(12, 0, 21), "VECTOR", 0, 65535, 0, 1, 0, 0, 12, 65535, 21},
    {"VECTOR(3,2)", T(12, 0, 21), "VECTOR", 0, 3, 2, 2, 0, 0, 12, 3, 0x215},
    {"VECTOR(0,1)", T(12, 0, 21), "VECTOR", 0, 0, 1, 2, 0, -14302, -1, 0, 0},
    {"VECTOR default two", T(12, 0, 21), "VECTOR", 0, 9, 1, 2, 1, 0, 12, 0, 0x115},
    {"VECTOR default one", T(12, 0, 21), "VECTOR", 0, 9, 0, 1, 1, -14302, -1, 0, 0},
};

TEST(NtypeSetAndCheckPrec, Table)
{
    for (const PrecCase& c : kPrec) {
        SCOPED_TRACE(c.what);
        // The call writes through the pointer and the table is const, so it works on a copy of the
        // row's descriptor.
        ntype t = c.in;
        // The name must be writable too, because FLOAT can be overwritten with REAL. The longest
        // name in the table, INTERVAL DAY TO SECOND, takes 22 characters and a terminator; strcpy
        // does not check the size, so names must stay below 40 characters.
        char name[40];
        strcpy(name, c.name);
        EXPECT_EQ(ntype_set_and_check_prec(nullptr, &t, name, c.lob_len, c.p1, c.p2, c.count,
                                           c.use_default),
                  c.rc);
        // Rows with code -1 check the return code alone. Refused rows that carry a real code go
        // on, which is how the values stored before a refusal are pinned down.
        if (c.code < 0) {
            continue;
        }
        EXPECT_EQ(t.type, c.code);
        EXPECT_EQ(t.len, c.len);
        EXPECT_EQ(t.prec, c.prec);
    }
}

TEST(NtypeSetAndCheckPrec, FloatOnDoubleRenamesOnlyWhenNarrowed)
{
    // FLOAT(24) on code 11 narrows to the 4-byte code 10, and the caller's name has to follow.
    // FLOAT(25) keeps 8 bytes, so its name stays as it was.
    ntype t = T(11);
    char name[8] = "FLOAT";
    ASSERT_EQ(ntype_set_and_check_prec(nullptr, &t, name, 0, 24, 0, 1, 0), 0);
    EXPECT_STREQ(name, "REAL");
    ntype u = T(11);
    char name2[8] = "FLOAT";
    ASSERT_EQ(ntype_set_and_check_prec(nullptr, &u, name2, 0, 25, 0, 1, 0), 0);
    EXPECT_STREQ(name2, "FLOAT");
}

TEST(NtypeSetAndCheckPrec, ZonePrecisionZeroNeedsNoCompatMode)
{
    /* A zone type is never refused for a zero precision, whatever the datetime family
     * says in the current compatibility mode; it then takes no numbers. */
    ntype t = T(NTYPE_DATETIME_TZ);
    char name[] = "TIMESTAMP WITH TIME ZONE";
    EXPECT_EQ(ntype_set_and_check_prec(nullptr, &t, name, 0, 0, 0, 1, 0), -6119);
}

TEST(NtypeOverflow, Bounds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ntype_is_tint_overflow(127), 0);
    EXPECT_EQ(ntype_is_tint_overflow(-128), 0);
    EXPECT_EQ(ntype_is_tint_overflow(128), -6102);
    EXPECT_EQ(ntype_is_tint_overflow(-129), -6102);
    EXPECT_EQ(ntype_is_sint_overflow(32767), 0);
    EXPECT_EQ(ntype_is_sint_overflow(-32768), 0);
    EXPECT_EQ(ntype_is_sint_overflow(32768), -6102);
    EXPECT_EQ(ntype_is_sint_overflow(-32769), -6102);
    EXPECT_EQ(ntype_is_lint_overflow(INT32_MAX), 0);
    EXPECT_EQ(ntype_is_lint_overflow(INT32_MIN), 0);
    // The cast widens before the addition; INT32_MAX + 1 in 32 bits would be signed overflow,
    // which is undefined.
    EXPECT_EQ(ntype_is_lint_overflow((int64_t)INT32_MAX + 1), -6102);
    EXPECT_EQ(ntype_is_lint_overflow((int64_t)INT32_MIN - 1), -6102);
    // The low 32 bits of INT64_MIN are all zero, so a check that first cut the value to 32 bits
    // would see 0 and accept it.
    EXPECT_EQ(ntype_is_lint_overflow(INT64_MIN), -6102);

    EXPECT_EQ(ntype_is_lint64_overflow(9223372036854775807.0), -6102); /* rounds to 2^63 */
    EXPECT_EQ(ntype_is_lint64_overflow(-9223372036854775808.0), 0);
    // Doubles just below -2^63 are 2048 apart and those just under 2^63 are 1024 apart, so these
    // two calls use the closest representable neighbours of the limits.
    EXPECT_EQ(ntype_is_lint64_overflow(nextafter(-9223372036854775808.0, -inf)), -6102);
    EXPECT_EQ(ntype_is_lint64_overflow(nextafter(9223372036854775808.0, 0)), 0);
    EXPECT_EQ(ntype_is_lint64_overflow(nan), -6102);
    EXPECT_EQ(ntype_is_lint64_overflow(-inf), -6102);

    EXPECT_EQ(ntype_is_double_overflow(inf), -6102);
    EXPECT_EQ(ntype_is_double_overflow(-inf), -6102);
    // NaN is no overflow for the double and float checks, but it is one for the 64-bit integer
    // check, since no integer can stand for it.
    EXPECT_EQ(ntype_is_double_overflow(nan), 0);
    EXPECT_EQ(ntype_is_double_overflow(1e308), 0);

    const double flt_max = std::numeric_limits<float>::max();
    EXPECT_EQ(ntype_is_float_overflow(flt_max), 0);
    EXPECT_EQ(ntype_is_float_overflow(-flt_max), 0);
    /* Below half a unit above the largest float the value still rounds down. */
    EXPECT_EQ(ntype_is_float_overflow(nextafter(0x1.ffffffp127, 0)), 0);
    // This value lies exactly halfway between the largest float and 2^128. Ties round to even,
    // which here means up to infinity, so the halfway point itself is already refused.
    EXPECT_EQ(ntype_is_float_overflow(0x1.ffffffp127), -6102);
    EXPECT_EQ(ntype_is_float_overflow(-1e39), -6102);
    EXPECT_EQ(ntype_is_float_overflow(inf), -6102);
    EXPECT_EQ(ntype_is_float_overflow(nan), 0);
    // A value too small for a float becomes zero, which does not count as overflow.
    EXPECT_EQ(ntype_is_float_overflow(1e-50), 0);
}

TEST(NtypeDeclaredTests, NumberModeAndConversions)
{
    // Both descriptors are code 9 with length 10; the precision marker alone makes the first one a
    // float-style decimal.
    ntype float_dec = T(9, 10, NTYPE_PREC_FLOAT);
    ntype dec = T(9, 10, 2);
    {
        SettingsGuard g;
        g.para(INI_PARA_NUMBER_MODE, 0);
        // In mode 0 the name FLOAT does not match a float-style decimal but does match DEC(10,2).
        // Mode 1 turns both answers round, ignores the case of the name, and lets DEC or a null
        // name match.
        EXPECT_EQ(ntype_number_mode_match(nullptr, &float_dec, "FLOAT"), 0);
        EXPECT_EQ(ntype_number_mode_match(nullptr, &dec, "FLOAT"), 1);
    }
    {
        SettingsGuard g;
        g.para(INI_PARA_NUMBER_MODE, 1);
        EXPECT_EQ(ntype_number_mode_match(nullptr, &float_dec, "FLOAT"), 1);
        EXPECT_EQ(ntype_number_mode_match(nullptr, &dec, "real"), 0);
        EXPECT_EQ(ntype_number_mode_match(nullptr, &dec, "DEC"), 1);
        EXPECT_EQ(ntype_number_mode_match(nullptr, &dec, nullptr), 1);
    }
    EXPECT_EQ(ntype_param_can_cvt_double_to_dec(10, 0x100), 1);
    EXPECT_EQ(ntype_param_can_cvt_double_to_dec(11, 0), 1);
    EXPECT_EQ(ntype_param_can_cvt_double_to_dec(11, 1), 0);
    EXPECT_EQ(ntype_param_can_cvt_double_to_dec(9, 0), 0);
    // The target comes first. Only 9 qualifies here as the decimal side: the same source 11 gives
    // 0 against target 24.
    EXPECT_EQ(ntype_param_is_double_to_dec(9, 10), 1);
    EXPECT_EQ(ntype_param_is_double_to_dec(9, 11), 1);
    EXPECT_EQ(ntype_param_is_double_to_dec(9, 9), 0);
    EXPECT_EQ(ntype_param_is_double_to_dec(24, 11), 0);
}

TEST(NtypeDeclaredTests, OracleDate)
{
    // The order of the arguments matters: 14 with 16 is accepted, 16 with 14 is not, and 26 does
    // not stand in for 16.
    EXPECT_EQ(ntype_check_date_to_oracle_date(nullptr, 14, 16), 1);
    EXPECT_EQ(ntype_check_date_to_oracle_date(nullptr, 14, 26), 0);
    EXPECT_EQ(ntype_check_date_to_oracle_date(nullptr, 16, 14), 0);
    EXPECT_EQ(ntype_check_date_to_oracle_date_for_desc(nullptr, 14), 0);
    SettingsGuard g;
    // Compatible mode 2 alone is not enough. The answer for 14 turns to 1 once the date format
    // setting is 1 as well, and 16 still gets 0.
    g.para(INI_PARA_COMPATIBLE_MODE, 2);
    g.para(INI_PARA_ORA_DATE_FMT, 0);
    EXPECT_EQ(ntype_check_date_to_oracle_date_for_desc(nullptr, 14), 0);
    g.para(INI_PARA_ORA_DATE_FMT, 1);
    EXPECT_EQ(ntype_check_date_to_oracle_date_for_desc(nullptr, 14), 1);
    EXPECT_EQ(ntype_check_date_to_oracle_date_for_desc(nullptr, 16), 0);
}

}  // namespace
