/*
 * Checks the rules that choose one common type for two operands: ntype_of_case for the branches of
 * a CASE and ntype_of_cmp for a comparison, along with small helpers for digits, assignment and
 * time precision. Operands are built with T() from a type code, length and precision, and the
 * tables hold the expected return code and result. Several rules depend on server parameters, so
 * the fixture carries a SettingsGuard and prepares the type priorities before each test. A test
 * that changes a parameter the priorities depend on calls ntype_priority_adjust again afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

// A code of -1 marks a row whose call must fail; the loops then check the return code alone,
// because the output is not meaningful.
struct TypeCase {
    const char* what;
    ntype a, b;
    int rc, code, len, prec;
};

class Rules : public ::testing::Test {
protected:
    // A new fixture, with a new guard, is built per test, so the priorities are first computed
    // before the test writes any parameter of its own.
    void SetUp() override { ntype_priority_adjust(nullptr); }
    void TearDown() override { ntype_priority_adjust(nullptr); }
    SettingsGuard g_;
};

TEST_F(Rules, CaseTypes)
{
    g_.para(INI_PARA_CASE_TYPE_MODE, 1); /* the delivered CASE table */
    // SetUp's call ran before the parameter was written, so the priorities are computed again.
    ntype_priority_adjust(nullptr);
    // Two character types take the longer length, capped at 32767, which is why 40000 does not
    // appear in a result. VARBINARY(10) counts as hex text, two digits per byte, so 20 beats the 5
    // of the VARCHAR. INT with DEC(10,2) drops the precision to 0,0, and an empty CHAR pulls the
    // CHAR result to length 0.
    const TypeCase cases[] = {
        {"CHAR(10), VARCHAR(20)", T(0, 10), T(2, 20), 0, 2, 20, 0},
        {"INT, DEC(10,2)", T(7), T(9, 10, 2), 0, 9, 0, 0},
        {"DATE, TIMESTAMP(3)", T(14), T(16, 8, 3), 0, 16, 8, 3},
        {"DAY(2), HOUR(3)", T(21, 0, 0x0326), T(21, 0, 0x0736), 0, 21, 24, 0x0636},
        {"TEXT, CHAR", T(19), T(0, 10), 0, 19, 0x8000, 0},
        {"CHAR(5), CHAR(5)", T(0, 5), T(0, 5), 0, 0, 5, 0},
        {"CHAR(5), CHAR(7)", T(0, 5), T(0, 7), 0, 0, 7, 0},
        {"CHAR, empty CHAR", T(0, 5), T(0, 0), 0, 0, 0, 0},
        {"VARCHAR, VARBINARY(10) as hex", T(2, 5), T(18, 10), 0, 2, 20, 0},
        {"VARCHAR(32767), VARCHAR(40000)", T(2, 32767), T(2, 40000), 0, 2, 32767, 0},
        {"BINARY(4), VARBINARY(9)", T(17, 4), T(18, 9), 0, 18, 9, 0},
        {"NULL, INT", T(29), T(7, 4), 0, 7, 4, 0},
        {"DATE, INT", T(14), T(7), -6119, -1, 0, 0},
        {"BLOB, BLOB", T(12, 1), T(12, 2), -6119, -1, 0, 0},
        {"TIME(2), TIME TZ(5)", T(15, 5, 2), T(22, 7, 5), 0, 22, 7, 5},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ntype out;
        EXPECT_EQ(ntype_of_case(nullptr, &c.a, &c.b, 0, &out), c.rc);
        if (c.code < 0) {
            continue;
        }
        EXPECT_EQ(out.type, c.code);
        EXPECT_EQ(out.len, c.len);
        EXPECT_EQ(out.prec, c.prec);
    }
    ntype a = T(0, 3), b = T(0, 4), out;
    // The fourth argument is 1 here: two CHAR operands give VARCHAR, while with 0 in the table
    // above they stay CHAR.
    ASSERT_EQ(ntype_of_case(nullptr, &a, &b, 1, &out), 0);
    EXPECT_EQ(out.type, NTYPE_VARCHAR);
}

TEST_F(Rules, CaseTextWithCharAfterConfiguration)
{
    // The same TEXT and CHAR pair gives TEXT when the mode is 1.
    g_.para(INI_PARA_CASE_TYPE_MODE, 0);
    ntype_priority_adjust(nullptr);
    ntype a = T(19), b = T(0, 10), out;
    ASSERT_EQ(ntype_of_case(nullptr, &a, &b, 0, &out), 0);
    EXPECT_EQ(out.type, NTYPE_VARCHAR);
}

TEST_F(Rules, CaseClassAndItsBlob)
{
    ntype_cls_desc d{0x200, 0, "C", "C", nullptr, nullptr, nullptr, 0};
    ntype cls = T(NTYPE_CLASS), blob = T(12, 0, NTYPE_PREC_CLASS_BLOB), out;
    cls.complex = &d;
    // The word in the BLOB has to equal the id in the class descriptor. At 0x200 the pair resolves
    // to the BLOB; at 0x201 it is refused.
    blob.cls_word = 0x200;
    ASSERT_EQ(ntype_of_case(nullptr, &cls, &blob, 0, &out), 0);
    EXPECT_EQ(out.type, NTYPE_BLOB);
    blob.cls_word = 0x201;
    EXPECT_EQ(ntype_of_case(nullptr, &cls, &blob, 0, &out), -6119);
}

TEST_F(Rules, ComparisonTypes)
{
    const ntype vec = T(12, 3, 0x215);
    // For two DECs the larger integer part and the larger scale are added: DEC(10,2) and DEC(5,4)
    // need 8 + 4 = 12 digits with scale 4. DEC(38,0) and DEC(10,5) would need 38 + 5 = 43, so the
    // result falls back to 0,0. A VARCHAR length of 0 against NULL, or a VARCHAR against an empty
    // CHAR, widens to 32767. Incomparable pairs return -6105, where ntype_of_case returns -6119.
    const TypeCase cases[] = {
        {"NULL, NULL", T(29), T(29), 0, 7, 0, 0},
        {"NULL, VARCHAR(0)", T(29), T(2, 0), 0, 2, 32767, 0},
        {"NULL, class BLOB", T(29), T(12, 0, 5), -6105, -1, 0, 0},
        {"INT, VARCHAR", T(7), T(2, 10), 0, 7, 4, 0},
        {"DEC(10,2), DEC(5,4)", T(9, 10, 2), T(9, 5, 4), 0, 9, 12, 4},
        {"DEC(38,0), DEC(10,5)", T(9, 38, 0), T(9, 10, 5), 0, 9, 0, 0},
        {"DEC(0,0), DEC(5,1)", T(9, 0, 0), T(9, 5, 1), 0, 9, 0, 0},
        {"VARCHAR, DEC", T(2, 5), T(9, 5, 1), 0, 9, 0, 0},
        {"CHAR(5), CHAR(7)", T(0, 5), T(0, 7), 0, 0, 7, 0},
        {"CHAR(5), CHAR(9) held variable", T(0, 5), T(0, 9), 0, 1, 9, 0},
        {"CHAR(5), empty CHAR", T(0, 5), T(0, 0), 0, 0, 0, 0},
        {"VARCHAR(5), empty CHAR", T(2, 5), T(0, 0), 0, 2, 32767, 0},
        {"VARBINARY, BINARY", T(18, 5), T(17, 40000), 0, 18, 32767, 0},
        {"marked VARBINARY", T(18, 5, 4096), T(18, 8, 4096), 0, 18, 8, 4096},
        {"two intervals", T(21, 0, 0x0326), T(21, 0, 0x0736), 0, 21, 24, 0x696},
        {"TIMESTAMP(3), TIMESTAMP(6)", T(16, 8, 3), T(16, 8, 6), 0, 16, 8, 6},
        {"two BLOBs", T(12, 10), T(12, 20), 0, 12, 32768, 0},
        {"BFILE", T(2, 512, 6), T(2, 5), -6105, -1, 0, 0},
        {"ARR", T(NTYPE_ARR), T(7), -6105, -1, 0, 0},
        {"unknown", T(54), T(7), 0, 54, 0, 0},
        {"DATE, INT", T(14), T(7), -6105, -1, 0, 0},
        {"vector, VARCHAR", vec, T(2, 10), 0, 12, 32768, 0x215},
        {"JSONB, vector", T(12, 0, 0x4000), vec, -6105, -1, 0, 0},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ntype out;
        EXPECT_EQ(ntype_of_cmp(nullptr, &c.a, &c.b, &out), c.rc);
        if (c.code < 0) {
            continue;
        }
        EXPECT_EQ(out.type, c.code);
        EXPECT_EQ(out.len, c.len);
        EXPECT_EQ(out.prec, c.prec);
    }
}

TEST_F(Rules, ComparisonSettings)
{
    ntype out, i = T(7), vc = T(2, 10), big = T(8), vc19 = T(2, 19), vc18 = T(2, 18);
    g_.para(INI_PARA_CMP_AS_DECIMAL, 2);
    ASSERT_EQ(ntype_of_cmp(nullptr, &i, &vc, &out), 0);
    EXPECT_EQ(out.type, NTYPE_DEC);
    g_.para(INI_PARA_CMP_AS_DECIMAL, 1);
    ASSERT_EQ(ntype_of_cmp(nullptr, &i, &vc, &out), 0);
    EXPECT_EQ(out.type, NTYPE_INT);
    // Under setting 1 the text length decides. BIGINT ends at 9223372036854775807, which has 19
    // digits, so a 19-character text may not fit and gives DEC, while 18 characters stay with
    // BIGINT. The second call also swaps the operands.
    ASSERT_EQ(ntype_of_cmp(nullptr, &big, &vc19, &out), 0);
    EXPECT_EQ(out.type, NTYPE_DEC);
    ASSERT_EQ(ntype_of_cmp(nullptr, &vc18, &big, &out), 0);
    EXPECT_EQ(out.type, NTYPE_BIGINT);

    ntype t1 = T(19), t2 = T(19);
    // The parameter counts units of 1024: 32 gives 32768, which is capped at 32767, and 8 gives
    // 8192.
    g_.para(INI_PARA_CLOB_MAX_CALC_LEN, 32);
    ASSERT_EQ(ntype_of_cmp(nullptr, &t1, &t2, &out), 0);
    EXPECT_EQ(out.type, NTYPE_TEXT);
    EXPECT_EQ(out.len, 32767);
    g_.para(INI_PARA_CLOB_MAX_CALC_LEN, 8);
    ASSERT_EQ(ntype_of_cmp(nullptr, &t1, &t2, &out), 0);
    EXPECT_EQ(out.len, 8192);

    g_.para(INI_PARA_COMPATIBLE_MODE, 4);
    // The mode takes effect on the priorities, so they are computed again before type 13 is
    // compared.
    ntype_priority_adjust(nullptr);
    ntype b = T(13);
    ASSERT_EQ(ntype_of_cmp(nullptr, &b, &vc, &out), 0);
    EXPECT_EQ(out.type, NTYPE_VARCHAR);
    ASSERT_EQ(ntype_of_cmp(nullptr, &b, &i, &out), 0);
    EXPECT_EQ(out.type, NTYPE_INT);
}

TEST_F(Rules, JsonModes)
{
    ntype jb = T(12, 0, NTYPE_PREC_JSONB), js = T(12, 0, NTYPE_PREC_JSON), vc = T(2, 10), out;
    ASSERT_EQ(ntype_of_cmp(nullptr, &jb, &vc, &out), -6105); /* mode 0: BLOB rules */
    // Mode 2 lets JSONB meet a VARCHAR and keeps the JSONB mark in the result. Mode 1 refuses that
    // pair and even JSON with JSON, with -6116 instead of -6105, but still accepts JSONB with
    // JSONB.
    g_.para(INI_PARA_JSON_MODE, 2);
    ASSERT_EQ(ntype_of_cmp(nullptr, &jb, &vc, &out), 0);
    EXPECT_EQ(out.type, NTYPE_BLOB);
    EXPECT_EQ(out.prec, NTYPE_PREC_JSONB);
    g_.para(INI_PARA_JSON_MODE, 1);
    EXPECT_EQ(ntype_of_cmp(nullptr, &jb, &vc, &out), -6116);
    EXPECT_EQ(ntype_of_cmp(nullptr, &js, &js, &out), -6116);
    ASSERT_EQ(ntype_of_cmp(nullptr, &jb, &jb, &out), 0);
    EXPECT_EQ(out.prec, NTYPE_PREC_JSONB);
}

// Ranking function installed as the host hook: kind 2 ranks 5, other kinds 1, and kind 9 fails,
// which lets the test follow an error code through the caller.
int32_t
Rank(xqenv*, uint16_t kind, uint16_t* out)
{
    if (kind == 9) {
        return -6999;
    }
    *out = kind == 2 ? 5 : 1;
    return 0;
}

TEST_F(Rules, VectorRanking)
{
    // The kind is the third hex digit from the right of the precision: 2, 3 and 9 here. A
    // difference in the digit above it, as in 0x1215 against 0x0315, is refused with -6116 without
    // a hook being installed.
    ntype a = T(12, 3, 0x215), b = T(12, 3, 0x315), bad = T(12, 3, 0x915), out;
    EXPECT_EQ(ntype_of_cmp(nullptr, &a, &b, &out), -6105); /* no host hook */
    ntype other_format = T(12, 3, 0x1215), plain = T(12, 3, 0x0315);
    EXPECT_EQ(ntype_of_cmp(nullptr, &other_format, &plain, &out), -6116);

    xqerr_sys_init(0, 1);
    auto holder = std::make_unique<xqenv>();
    xqenv* env = xqenv_init(holder.get());
    dta_hook_fn saved = global_dta_hook[DTA_HOOK_VEC_RANK];
    // The cast switches off type checking, so the parameters of Rank must stay those that the
    // ranking code uses for its call.
    global_dta_hook[DTA_HOOK_VEC_RANK] = reinterpret_cast<dta_hook_fn>(&Rank);
    ASSERT_EQ(ntype_of_cmp(env, &a, &b, &out), 0);
    EXPECT_EQ(out.prec, 0x215); /* kind 2 ranks higher */
    ASSERT_EQ(ntype_of_cmp(env, &b, &a, &out), 0);
    EXPECT_EQ(out.prec, 0x215);
    EXPECT_EQ(ntype_of_cmp(env, &a, &bad, &out), -6999);
    // Makes sure the stack holds an entry, since n_ents - 1 would index outside it at 0. The
    // hook's own code must be both returned and recorded.
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_EQ(env->err_stk.ents[env->err_stk.n_ents - 1].code, -6999);
    global_dta_hook[DTA_HOOK_VEC_RANK] = saved;
}

TEST(SmallRules, DigitsAndAssignment)
{
    ntype i = T(7, 4), d = T(9, 10, 2), out{};
    int32_t flag = 0;
    EXPECT_EQ(ntype_of_digit_cmp(&i, &d, &out, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(out.type, NTYPE_INT);
    // Both outputs are reset so that the swapped call, DEC before INT, can be seen to leave them
    // untouched.
    out = ntype{};
    flag = 0;
    EXPECT_EQ(ntype_of_digit_cmp(&d, &i, &out, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(out.type, 0);
    EXPECT_EQ(ntype_digit_need_cast3(5, 6), 1);
    EXPECT_EQ(ntype_digit_need_cast3(6, 5), 0);
    EXPECT_EQ(ntype_need_cast2(NTYPE_BIGINT, NTYPE_VARCHAR), 1);
    EXPECT_EQ(ntype_need_cast2(NTYPE_SMALLINT, NTYPE_VARCHAR), 0);
    ntype c10 = T(0, 10), c5 = T(0, 5), dbl = T(11);
    // Length matters in one direction: a CHAR(5) value fits CHAR(10) unchanged, but not the
    // reverse.
    EXPECT_EQ(ntype_cast_is_equ(&c10, &c5), 1);
    EXPECT_EQ(ntype_cast_is_equ(&c5, &c10), 0);
    EXPECT_EQ(ntype_cast_is_equ(&dbl, &c5), 1);
    EXPECT_EQ(ntype_need_cast_char_for_assign(&c10, &c5), 1);
    EXPECT_EQ(ntype_need_cast_char_for_assign(&c10, &c10), 0);
    EXPECT_EQ(ntype_can_compare_vector(nullptr, nullptr, 1014), 1);
    EXPECT_EQ(ntype_can_compare_vector(nullptr, nullptr, 63), 0);
    EXPECT_EQ(ntype_adjust_interval_prec(0x696, 0x696, 1), 0x696u);
    ntype ts_local = T(16, 8, 0x1003), ts6 = T(16, 8, 6), o = T(16);
    // The larger last digit wins and the 0x1000 bit of the first operand stays: 0x1003 with 6
    // gives 0x1006. For NTYPE_DATETIME_TZ in the next call the bit is dropped, leaving 3.
    EXPECT_EQ(ntype_adjust_datetime_prec(&ts_local, &ts6, &o), 0x1006u);
    EXPECT_EQ(ntype_get_cmp_dt_prec(nullptr, NTYPE_DATETIME_TZ, 0x1003, 2), 3u);
    EXPECT_EQ(ntype_get_cmp_dt_prec(nullptr, NTYPE_TIMESTAMP, 0x2003, 0x2001), 0x2003u);
}

}  // namespace
