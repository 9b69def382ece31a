/*
 * Checks which result type ntype_match derives for two operand descriptors and an operator, with
 * expected return code, type code, length and precision word held in tables. The tables of pairs
 * go through run, which compares the first output descriptor; the second output, null arguments
 * and the error stack are checked by direct calls. Settings are global state, so a table that
 * depends on one runs after the change is made. The last two tests call the smaller helpers
 * directly: decimal sizing, default lengths, interval precision and the operator check.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

// The element kind goes in from bit 8 and the format from bit 12, on top of the vector flag. A
// kind of 16 or more would spill into the format bits.
ntype
vec(unsigned kind, unsigned format = 0)
{
    return T(NTYPE_BLOB, 3, NTYPE_PREC_VECTOR | (kind << 8) | (format << 12));
}

// The last four fields are what the call must return and write. In a row with a non-zero rc the
// code, len and prec zeros are filler, as run skips them.
struct MatchCase {
    const char* what;
    ntype l, r;
    uint16_t op;
    int precise;
    int rc, code, len, prec;
};

void
run(const MatchCase* cases, size_t n)
{
    for (size_t k = 0; k < n; k++) {
        const MatchCase& c = cases[k];
        SCOPED_TRACE(c.what);
        ntype out, out2;
        EXPECT_EQ(ntype_match(nullptr, &c.l, &c.r, c.op, &out, &out2, nullptr, 0, c.precise), c.rc);
        if (c.rc != 0) {
            continue;
        }
        EXPECT_EQ(out.type, c.code);
        EXPECT_EQ(out.len, c.len);
        EXPECT_EQ(out.prec, c.prec);
    }
}

constexpr uint16_t ADD = NTYPE_OP_ADD, SUB = NTYPE_OP_SUB, MUL = NTYPE_OP_MUL, DIV = NTYPE_OP_DIV,
                   MOD = NTYPE_OP_MOD, AND = NTYPE_OP_AND, CAT = NTYPE_OP_CONCAT;

// Interval precision word: qualifier 6 (DAY TO SECOND) in the high byte, then 9 leading digits and
// 6 fraction digits.
constexpr int DT96 = 0x696;

class Match : public ::testing::Test {
protected:
    SettingsGuard g_;
};

// NULL takes its type from the other operand, so INT + NULL is INT, but ROWID is refused even
// then. BOOLEAN counts as INT in arithmetic. Adding BINARY operands joins them: lengths 4 and 9
// give VARBINARY(13).
TEST_F(Match, NullStringAndBitOperands)
{
    const MatchCase cases[] = {
        {"INT + NULL", T(7, 4), T(29), ADD, 0, 0, 7, 4, 0},
        {"ROWID + NULL", T(28, 12), T(29), ADD, 0, -6105, 0, 0, 0},
        {"BOOLEAN - NULL", T(13, 1), T(29), SUB, 0, 0, 7, 4, 0},
        {"NULL || INT", T(29), T(7, 4), CAT, 0, 0, 2, 11, 0},
        {"NULL || BLOB", T(29), T(12, 100), CAT, 0, 0, 2, 32767, 0},
        {"NULL & VARCHAR", T(29), T(2, 5), AND, 0, -6105, 0, 0, 0},
        {"BIT & BIT", T(3, 1), T(3, 1), AND, 0, 0, 3, 1, 0},
        {"BIT + INT", T(3, 1), T(7, 4), ADD, 0, -6105, 0, 0, 0},
        {"ROWID * INT", T(28, 12), T(7, 4), MUL, 0, -6105, 0, 0, 0},
        {"unknown + INT", T(54), T(7, 4), ADD, 0, 0, 54, 0, 0},
        {"'a' + 'b' mode 0", T(2, 1), T(2, 1), ADD, 0, 0, 9, 0, 0},
        {"'a' * 'b'", T(2, 1), T(2, 1), MUL, 0, 0, 9, 0, 0},
        {"'a' & 'b'", T(2, 1), T(2, 1), AND, 0, -6105, 0, 0, 0},
        {"VARCHAR + TEXT", T(2, 5), T(19), ADD, 0, 0, 19, 32630, 0},
        {"TEXT + TEXT", T(19), T(19), ADD, 0, 0, 19, 32630, 0},
        {"BINARY(4) + VARBINARY(9)", T(17, 4), T(18, 9), ADD, 0, 0, 18, 13, 0},
        {"BINARY * BINARY", T(17, 4), T(18, 9), MUL, 0, -6105, 0, 0, 0},
        {"BOOLEAN + BOOLEAN", T(13, 1), T(13, 1), ADD, 0, 0, 7, 4, 0},
        {"JSONB + INT", T(12, 0, NTYPE_PREC_JSONB), T(7, 4), ADD, 0, 0, 11, 8, 0},
        {"JSONB & VARCHAR", T(12, 0, NTYPE_PREC_JSONB), T(2, 4), AND, 0, 0, 8, 8, 0},
    };
    run(cases, std::size(cases));

    // The mode decides what plus means for two strings: 'a' + 'b' gave an unsized DEC before, and
    // now joins into a VARCHAR of length 1 + 1 = 2.
    g_.para(INI_PARA_COMPATIBLE_MODE, 3);
    const MatchCase mode3[] = {
        {"'a' + 'b' mode 3", T(2, 1), T(2, 1), ADD, 0, 0, 2, 2, 0},
    };
    run(mode3, std::size(mode3));
}

// Lengths add up but stop at 32767, so 30000 + 30000 does not give 60000. An INT counts as 11
// characters, enough for -2147483648, which makes VARCHAR(3) || INT 14 long. A CHAR of length 0
// does not count as zero characters: beside CHAR(3) the result is 32767, not 3.
TEST_F(Match, Concatenation)
{
    const MatchCase cases[] = {
        {"CHAR(3) || VARCHAR(4)", T(0, 3), T(2, 4), CAT, 0, 0, 2, 7, 0},
        {"VARCHAR(30000) || VARCHAR(30000)", T(2, 30000), T(2, 30000), CAT, 0, 0, 2, 32767, 0},
        {"VARCHAR || BLOB", T(2, 3), T(12, 10), CAT, 0, 0, 2, 32767, 0},
        {"VARCHAR || TEXT", T(2, 3), T(19), CAT, 0, 0, 19, 32630, 0},
        {"VARCHAR(3) || INT", T(2, 3), T(7, 4), CAT, 0, 0, 2, 14, 0},
        {"INT || VARCHAR(3)", T(7, 4), T(2, 3), CAT, 0, 0, 2, 14, 0},
        {"TEXT || INT", T(19, 10), T(7, 4), CAT, 0, 0, 2, 21, 0},
        {"INT || INT", T(7, 4), T(7, 4), CAT, 0, 0, 2, 22, 0},
        {"BINARY || BINARY (mode 0)", T(17, 4), T(17, 2), CAT, 0, 0, 2, 16, 0},
        {"empty CHAR || CHAR(3)", T(0, 0), T(0, 3), CAT, 0, 0, 2, 32767, 0},
        {"class || CHAR", T(119), T(0, 3), CAT, 0, -6105, 0, 0, 0},
    };
    run(cases, std::size(cases));

    // With blank padding on, two CHARs no longer turn into VARCHAR. A sum of 7 keeps type 0, 3 + 7
    // = 10 moves to type 1, and a zero length on the left yields 0 instead of 32767.
    g_.para(INI_PARA_BLANK_PAD_MODE, 1);
    const MatchCase padded[] = {
        {"CHAR(3) || CHAR(4) padded", T(0, 3), T(0, 4), CAT, 0, 0, 0, 7, 0},
        {"CHAR(3) || CHAR(7) padded: longer than 7 keeps variable storage", T(0, 3), T(0, 7), CAT,
         0, 0, 1, 10, 0},
        {"empty CHAR || CHAR(3) padded", T(0, 0), T(0, 3), CAT, 0, 0, 0, 0, 0},
    };
    run(padded, std::size(padded));
}

// With precise set, a DEC result is sized from both operands, INT counting as 10 digits: DEC(10,2)
// + INT takes 10 integer digits, 2 decimals and 1 for the carry, hence DEC(13,2). With precise 0
// the same pair gives an unsized DEC.
TEST_F(Match, Numbers)
{
    // Operand order matters: REAL + DEC stays REAL, but DEC + REAL widens to DOUBLE. Bit operators
    // depend on the scale, so DEC(10,0) & INT gives BIGINT while DEC(10,2) & INT is refused.
    const MatchCase cases[] = {
        {"TINYINT + TINYINT", T(5, 1), T(5, 1), ADD, 0, 0, 7, 4, 0},
        {"INT + BIGINT", T(7, 4), T(8, 8), ADD, 0, 0, 8, 8, 0},
        {"INT + REAL", T(7, 4), T(10, 4), ADD, 0, 0, 11, 8, 0},
        {"INT % REAL", T(7, 4), T(10, 4), MOD, 0, 0, 10, 4, 0},
        {"REAL + DEC", T(10, 4), T(9, 10, 2), ADD, 0, 0, 10, 4, 0},
        {"DEC + REAL", T(9, 10, 2), T(10, 4), ADD, 0, 0, 11, 8, 0},
        {"DEC(10,2) + INT", T(9, 10, 2), T(7, 4), ADD, 1, 0, 9, 13, 2},
        {"DEC(38,0) + DEC(38,10)", T(9, 38, 0), T(9, 38, 10), ADD, 1, 0, 9, 38, 0},
        {"DEC(5,2) * DEC(5,2)", T(9, 5, 2), T(9, 5, 2), MUL, 1, 0, 9, 10, 4},
        {"DEC(38,0) / INT", T(9, 38, 0), T(7, 4), DIV, 1, 0, 9, 38, 6},
        {"INT / DEC(5,2)", T(7, 4), T(9, 5, 2), DIV, 1, 0, 9, 18, 6},
        {"DEC(5,2) % DEC(7,3)", T(9, 5, 2), T(9, 7, 3), MOD, 1, 0, 9, 8, 3},
        {"DEC(10,2) + INT unsized", T(9, 10, 2), T(7, 4), ADD, 0, 0, 9, 0, 0},
        {"FLOAT + INT", T(9, 20, NTYPE_PREC_FLOAT), T(7, 4), ADD, 1, 0, 9, 0, 0},
        {"DEC(10,2) & INT", T(9, 10, 2), T(7, 4), AND, 0, -6105, 0, 0, 0},
        {"DEC(10,0) & INT", T(9, 10, 0), T(7, 4), AND, 0, 0, 8, 8, 0},
        {"DOUBLE & INT", T(11, 8), T(7, 4), AND, 0, -6105, 0, 0, 0},
        {"DEC(10,2) * BINARY(4)", T(9, 10, 2), T(17, 4), MUL, 0, 0, 9, 20, 2},
        {"BINARY(4) * DEC(10,2)", T(17, 4), T(9, 10, 2), MUL, 0, 0, 9, 12, 2},
        {"DEC(10,2) + zero-length BINARY", T(9, 10, 2), T(17, 0), ADD, 0, 0, 9, 10, 2},
        {"INT % VARCHAR", T(7, 4), T(2, 5), MOD, 0, 0, 8, 8, 0},
        {"INT + VARCHAR(12)", T(7, 4), T(2, 12), ADD, 0, 0, 8, 8, 0},
        {"SMALLINT + VARCHAR(1)", T(6, 2), T(2, 1), ADD, 0, 0, 6, 2, 0},
        {"DEC + VARCHAR", T(9, 10, 2), T(2, 1), ADD, 0, 0, 9, 0, 0},
        {"INT + TEXT", T(7, 4), T(19), ADD, 0, -6105, 0, 0, 0},
        {"INT & VARCHAR", T(7, 4), T(2, 3), AND, 0, 0, 7, 4, 0},
    };
    run(cases, std::size(cases));

    g_.para(INI_PARA_NUMBER_MODE, 1);
    const MatchCase mode1[] = {
        {"DEC + REAL, NUMBER_MODE 1", T(9, 10, 2), T(10, 4), ADD, 0, 0, 9, 0, 0},
    };
    run(mode1, std::size(mode1));
}

// DATE accepts an interval of days and TIME one of hours, not the reverse. DATE - DATE is an INT,
// DATE - TIMESTAMP a DOUBLE, and TIME - TIME a day-to-second interval. Multiplying an interval
// widens its leading field from 2 to 9 digits, so 0x126 becomes 0x196.
TEST_F(Match, DatesAndIntervals)
{
    const ntype ym = T(20, 12, 0x0126);
    const ntype day = T(21, 24, (NTYPE_QUA_DAY << 8) | 0x26);
    const ntype hour = T(21, 24, (NTYPE_QUA_HOUR << 8) | 0x26);
    const MatchCase cases[] = {
        {"DATE - DATE", T(14, 3), T(14, 3), SUB, 0, 0, 7, 4, 0},
        {"DATE + INTERVAL HOUR", T(14, 3), hour, ADD, 0, -6105, 0, 0, 0},
        {"DATE + INTERVAL DAY", T(14, 3), day, ADD, 0, 0, 14, 3, 0},
        {"INTERVAL YEAR TO MONTH + DATE", ym, T(14, 3), ADD, 0, 0, 14, 3, 0},
        {"TIME + INTERVAL HOUR", T(15, 5), hour, ADD, 0, 0, 15, 5, 0},
        {"TIME + INTERVAL DAY", T(15, 5), day, ADD, 0, -6105, 0, 0, 0},
        {"DATE + INT", T(14, 3), T(7, 4), ADD, 0, 0, 14, 3, 0},
        {"TIMESTAMP + INT", T(16, 8, 3), T(7, 4), ADD, 0, 0, 16, 8, 3},
        {"DATE - TIMESTAMP", T(14, 3), T(16, 8, 3), SUB, 0, 0, 11, 8, 0},
        {"DATE - DATETIME TZ", T(14, 3), T(23, 10), SUB, 0, 0, 21, 24, DT96},
        {"TIME - TIME", T(15, 5), T(15, 5), SUB, 0, 0, 21, 24, DT96},
        {"TIMESTAMP - DATE", T(16, 8, 3), T(14, 3), SUB, 0, 0, 11, 8, 0},
        {"DATETIME TZ - TIMESTAMP", T(23, 10), T(16, 8), SUB, 0, 0, 21, 24, DT96},
        {"INT - DATE", T(7, 4), T(14, 3), SUB, 0, -6105, 0, 0, 0},
        {"DATE * INT", T(14, 3), T(7, 4), MUL, 0, -6105, 0, 0, 0},
        {"INTERVAL YEAR(2) TO MONTH * 3", ym, T(7, 4), MUL, 0, 0, 20, 12, 0x196},
        {"3 * INTERVAL YEAR(2) TO MONTH", T(7, 4), ym, MUL, 0, 0, 20, 12, 0x196},
        {"INT / INTERVAL", T(7, 4), ym, DIV, 0, -6105, 0, 0, 0},
        {"YM + DT", ym, hour, ADD, 0, -6105, 0, 0, 0},
    };
    run(cases, std::size(cases));

    ntype out, out2;
    ASSERT_EQ(ntype_match(nullptr, &ym, &ym, ADD, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(out.type, 20);
    // A sum can outgrow 2 leading digits (99 + 1 = 100), so the result must allow 9; the low byte
    // holds that 9 and the 6 fraction digits.
    EXPECT_EQ(out.prec & 0xFF, 0x96);
    ntype d = T(14, 3);
    ASSERT_EQ(ntype_match(nullptr, &day, &d, ADD, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(out2.type, 21); /* the interval is the increment */
    // The second descriptor is optional: a null pointer for it must not make the match fail.
    EXPECT_EQ(ntype_match(nullptr, &d, &day, ADD, &out, nullptr, nullptr, 0, 0), 0);
}

// Under these settings TIMESTAMP(3) + INT gets the Oracle date mark in place of scale 3.
// Subtraction looks at the mark too: two marked values give a DOUBLE, two plain timestamps a
// day-to-second interval.
TEST_F(Match, OracleDateTimestamps)
{
    g_.para(INI_PARA_COMPATIBLE_MODE, 2);
    g_.para(INI_PARA_ORA_DATE_FMT, 1);
    const MatchCase cases[] = {
        {"TIMESTAMP + INT", T(16, 8, 3), T(7, 4), ADD, 0, 0, 16, 8, NTYPE_PREC_ORA_DATE},
        {"TIMESTAMP(3) - TIMESTAMP(6)", T(16, 8, 3), T(16, 8, 6), SUB, 0, 0, 21, 24, 0x696},
        {"marked - marked", T(16, 8, 0x2000), T(16, 8, 0x2000), SUB, 0, 0, 11, 8, 0},
    };
    run(cases, std::size(cases));
}

// Ranks an element kind by its own number, so kind 2 outranks kind 1. Kind 9 fails without writing
// rank, to drive the error path.
int32_t
rank_by_kind(xqenv*, uint16_t kind, uint16_t* rank)
{
    if (kind == 9) {
        return -6801;
    }
    *rank = kind;
    return 0;
}

TEST_F(Match, Vectors)
{
    ntype v1 = vec(1), v2 = vec(2), v0 = vec(0), out, out2;
    /* without a host to rank element kinds the operands are mismatched */
    dta_hook_fn saved = global_dta_hook[DTA_HOOK_VEC_RANK];
    global_dta_hook[DTA_HOOK_VEC_RANK] = nullptr;
    EXPECT_EQ(ntype_match(nullptr, &v1, &v2, ADD, &out, &out2, nullptr, 0, 0), -6105);
    global_dta_hook[DTA_HOOK_VEC_RANK] = reinterpret_cast<dta_hook_fn>(&rank_by_kind);
    ASSERT_EQ(ntype_match(nullptr, &v1, &v2, ADD, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(out.prec, v2.prec);
    EXPECT_EQ(out2.prec, v2.prec);
    ASSERT_EQ(ntype_match(nullptr, &v0, &v2, SUB, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(out.prec, v2.prec);
    ntype v9 = vec(9);
    xqerr_sys_init(0, 1);
    auto holder = std::make_unique<xqenv>();
    xqenv* env = xqenv_init(holder.get());
    EXPECT_EQ(ntype_match(env, &v1, &v9, ADD, &out, &out2, nullptr, 0, 0), -6801);
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_EQ(env->err_stk.ents[env->err_stk.n_ents - 1].code, -6801);
    // The hook table outlives the test, so the previous pointer has to go back or later tests
    // would rank with rank_by_kind.
    global_dta_hook[DTA_HOOK_VEC_RANK] = saved;

    // A vector may stand left of minus or divide with a number, but with the number on the left
    // only the multiplication is accepted. Kind 3 minus INT yields kind 1 (0x115), and out2 stays
    // INT.
    ntype i = T(7, 4), v3 = vec(3);
    ASSERT_EQ(ntype_match(nullptr, &v3, &i, SUB, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(out.prec, 0x115);
    EXPECT_EQ(out2.type, NTYPE_INT);
    EXPECT_EQ(ntype_match(nullptr, &i, &v1, SUB, &out, &out2, nullptr, 0, 0), -6105);
    EXPECT_EQ(ntype_match(nullptr, &i, &v1, MUL, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(ntype_match(nullptr, &v1, &i, DIV, &out, &out2, nullptr, 0, 0), 0);
    EXPECT_EQ(ntype_match(nullptr, &i, &v1, DIV, &out, &out2, nullptr, 0, 0), -6105);
}

TEST(MatchHelpers, DecimalDefinitionsAndAdjustment)
{
    struct DefCase {
        uint32_t a, c;
        int keep6;
        uint32_t len, scale;
    };
    // The first two inputs add up to the precision while the sum fits 38: 10 and 4 give (14, 4).
    // Past that the scale shrinks to the room left, so 36 and 4 give 38 - 36 = 2; if the first
    // input alone exceeds 38, the scale is capped at 6. With keep6 an overflowing sum gets scale
    // 6, even where 3 was asked for.
    const DefCase defs[] = {
        {10, 4, 0, 14, 4}, {38, 0, 1, 38, 0}, {38, 6, 1, 38, 6},
        {38, 6, 0, 38, 0}, {36, 4, 0, 38, 2}, {36, 4, 1, 38, 6},
        {40, 3, 0, 38, 3}, {40, 8, 0, 38, 6}, {40, 3, 1, 38, 6},
    };
    for (const DefCase& d : defs) {
        uint32_t len = 0, scale = 0;
        ntype_adjust_dec_define(d.a, d.c, &len, &scale, d.keep6);
        EXPECT_EQ(len, d.len) << d.a << "," << d.c;
        EXPECT_EQ(scale, d.scale) << d.a << "," << d.c;
    }
    struct AdjCase {
        ntype in;
        int len, prec;
    };
    // A zero length is replaced by the type's default, such as 4 for INT. A precision on INT is
    // cleared, while that of TIMESTAMP, DEC and intervals and the CLEN flag on VARCHAR survive.
    const AdjCase adj[] = {
        {T(7, 0, 3), 4, 0},
        {T(2, 0), 1, 0},
        {T(16, 0, 6), 8, 6},
        {T(9, 10, 2), 10, 2},
        {T(2, 10, NTYPE_PREC_CLEN), 10, NTYPE_PREC_CLEN},
        {T(14, 0), 3, 0},
        {T(28, 0), 12, 0},
        {T(21, 0, 0x636), 24, 0x636},
    };
    for (const AdjCase& a : adj) {
        ntype t = a.in;
        ntype_adjust(nullptr, &t);
        EXPECT_EQ(t.len, a.len) << a.in.type;
        EXPECT_EQ(t.prec, a.prec) << a.in.type;
    }
    // The nibble for leading digits is raised to 9 and its neighbours stay. A value already above
    // 9, as in 0x3A6, is not cut down.
    EXPECT_EQ(ntype_interval_expand_prec(0x326), 0x396u);
    EXPECT_EQ(ntype_interval_expand_prec(0x3A6), 0x3A6u);
}

// One operand is judged without its partner, so answers can differ from ntype_match: VARCHAR fails
// MOD here, although INT % VARCHAR matches there. The unknown type 54 passes, and operator 500 is
// refused even for INT.
TEST(MatchHelpers, OperatorTest)
{
    struct OpCase {
        ntype t;
        uint16_t op;
        int rc;
    };
    const OpCase cases[] = {
        {T(54), 1011, 0},      {T(9, 5), MOD, 0},          {T(2, 5), MOD, -6105},
        {T(9, 5), AND, -6105}, {T(7, 4), NTYPE_OP_BIT, 0}, {T(2, 5), ADD, 0},
        {T(14, 3), ADD, 0},    {T(14, 3), SUB, 0},         {T(14, 3), MUL, -6105},
        {T(11, 8), DIV, 0},    {T(2, 5), DIV, -6105},      {vec(1), DIV, 0},
        {T(2, 5), CAT, 0},     {T(17, 4), CAT, -6105},     {T(7, 4), 500, -6105},
    };
    for (const OpCase& c : cases) {
        EXPECT_EQ(ntype_match_check_with_op(nullptr, &c.t, c.op), c.rc)
            << c.t.type << " op " << c.op;
    }
}

}  // namespace
