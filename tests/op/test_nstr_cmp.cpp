/*
 * Checks comparison and concatenation of character and binary nstr values, including how null
 * operands, trailing blanks and the compatibility mode change the result. The fixture builds
 * operands with a chosen blank count and state, keeps a record of each and releases them after the
 * test, while results of an addition are dropped by the test itself when they hold a block. Modes
 * are written straight into the global settings, and the fixture's settings guard puts them back.
 */
#include "nstr_test_util.h"
#include "xq/cyt.h"

// The weak declaration lets the program link without this function; its address is then null,
// which the incomplete-character test checks before relying on it.
extern "C" int32_t ini_mbstr_get_incmp_flag(xqenv* env) __attribute__((weak));

namespace {

// Fixture that owns the operands. A test must not drop a value from make(), since the record in
// held refers to the same block and would release it again.
class Cmp : public NstrTest {
protected:
    nstr make(const std::string& bytes, int32_t blanks = 0, int32_t state = 1)
    {
        // Binary assignment keeps trailing blanks as bytes, so n_blanks is exactly what the caller
        // asks for.
        nstr v = fresh();
        EXPECT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, (uint32_t)bytes.size(), bytes.data(),
                                            __FILE__, __LINE__),
                  0);
        v.n_blanks = blanks;
        v.state = state;
        held.push_back(v);
        return v;
    }
    void TearDown() override
    {
        for (nstr& v : held) {
            // nstr_clear releases a block in state 1 only, so a value given another state would
            // otherwise leave its block behind.
            v.state = 1;
            drop(v);
        }
        // Comes last because the base class checks that no block is left.
        NstrTest::TearDown();
    }
    std::vector<nstr> held;
};

// Plain comparison ignores differing counts of trailing blanks but marks them in an environment
// flag; the with-blank form orders by them. So "ab" with 1 blank against "ab" with 3 gives 0 and
// -1. With significant set, "ab" and 2 blanks ranks above "ab\t", because a blank (32) is greater
// than a tab (9).
TEST_F(Cmp, CharacterValues)
{
    const struct {
        std::string a;
        int32_t a_blanks;
        std::string b;
        int32_t b_blanks;
        uint32_t significant;
        int32_t cmp, with_blank;
    } cases[] = {
        {"ab", 1, "ab", 3, 0, 0, -1},
        {"ab", 3, "ab", 1, 0, 0, 1},
        {"ab", 2, "ab", 2, 0, 0, 0},
        {"ab", 0, "abc", 0, 0, -1, -1},
        {"abd", 0, "abc", 0, 0, 1, 1},
        {"ab", 2, "ab\t", 0, 1, 1, 1},
        {"ab", 2, "ab\t", 0, 0, -1, -1},
        {"", 0, "", 0, 0, 0, 0},
        {"a", 0, "", 0, 0, 1, 1},
        {std::string(70, 'x'), 0, std::string(70, 'x') + "y", 0, 0, -1, -1},
        {std::string(70, 'x') + "a", 0, std::string(70, 'x') + "b", 0, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\"+" << c.a_blanks << " vs \"" << c.b
                                        << "\"+" << c.b_blanks << " significant " << c.significant);
        global_dta_var.space_compare_mode = c.significant;
        nstr a = make(c.a, c.a_blanks), b = make(c.b, c.b_blanks);
        // The flag stays set in the environment, so one from an earlier comparison must not be
        // taken for this row's.
        xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
        EXPECT_EQ(nstr_cmp(env, &a, &b, 0x100), c.cmp);
        bool marked = c.cmp == 0 && c.a_blanks != c.b_blanks;
        EXPECT_EQ(xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF) != 0, marked);
        xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
        EXPECT_EQ(nstr_cmp_no_nullflag(env, &a, &b, 0x100), c.cmp);
        EXPECT_EQ(nstr_cmp_with_blank(env, &a, &b, 0x100), c.with_blank);
        EXPECT_EQ(nstr_cmp_with_blank_no_nullflag(env, &a, &b, 0x100), c.with_blank);
        EXPECT_FALSE(xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF));
    }
    nstr a = make("ab", 1), b = make("ab", 3);
    // Without an environment there is nowhere to put the blank flag, yet the comparison still
    // works.
    EXPECT_EQ(nstr_cmp(nullptr, &a, &b, 0x100), 0);
    EXPECT_EQ(nstr_cmp(env, &a, &b, 0x200), 0);
    nstr up = make("AB"), low = make("ab");
    // 0x200 ignores letter case here; with 0x100 "AB" sorts first, as A (65) is less than a (97).
    EXPECT_EQ(nstr_cmp(env, &up, &low, 0x200), 0);
    EXPECT_EQ(nstr_cmp(env, &up, &low, 0x100), -1);
}

// 2 lies outside the ordering results -1, 0 and 1, so callers must test for it before using the
// sign.
TEST_F(Cmp, NullGivesTwo)
{
    for (int32_t state : {0, 8}) {
        nstr n = make("x", 0, state), v = make("x");
        EXPECT_EQ(nstr_cmp(env, &n, &v, 0x100), 2);
        EXPECT_EQ(nstr_cmp(env, &v, &n, 0x100), 2);
        EXPECT_EQ(nstr_cmp_with_blank(env, &v, &n, 0x100), 2);
        EXPECT_EQ(nbin_cmp(env, &n, &v), 2);
        EXPECT_EQ(nbin_cmp_fe(env, &v, &n), 2);
    }
}

// Bytes compare as unsigned, and mode 3 ignores trailing zero bytes. The long rows guard the
// length handling: 65536 cut to 16 bits would be 0 and rank below "x", and 65537 would become 1
// and miss the difference in the last byte.
TEST_F(Cmp, BinaryValues)
{
    const struct {
        std::string a, b;
        uint32_t mode;
        int32_t cmp;
    } cases[] = {
        {std::string("A\0", 2), "A", 0, 1},
        {std::string("A\0", 2), "A", 3, 0},
        {std::string("A\0", 2), "A", 2, 1},
        {"", "A", 0, -1},
        {"A", "", 3, 1},
        {"", "", 0, 0},
        {std::string("\0\0", 2), std::string("\0", 1), 3, 0},
        {"\x80", "\x7f", 0, 1},
        {"ab", "abc", 0, -1},
        {std::string(65536, 'x'), "x", 0, 1},
        {std::string(65537, 'x'), std::string(65536, 'x') + "y", 0, -1},
        {std::string(70000, 'x'), std::string(70000, 'x'), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.a.size() << " vs " << c.b.size() << " mode " << c.mode);
        global_dta_var.compatible_mode = c.mode;
        nstr a = make(c.a), b = make(c.b);
        EXPECT_EQ(nbin_cmp(env, &a, &b), c.cmp);
        EXPECT_EQ(nbin_cmp(env, &b, &a), -c.cmp);
    }
}

TEST_F(Cmp, EncryptedBinaryWithoutPlugIn)
{
    // The result below holds only while no plug-in has registered cipher 5100, so the test stops
    // here if one has.
    ASSERT_EQ(cyt_find_cipher_by_id(5100), nullptr);
    nstr a = make("a"), b = make("b");
    EXPECT_EQ(nbin_cmp_fe(env, &a, &b), 2);
}

using Add = Cmp;

// With null_flag 0 a single null operand acts as empty text, with 1 it makes the result null; two
// nulls give null either way. In mode 2 an empty result becomes null, but " " joined with "" does
// not, since its blank still counts. Blanks of the left operand turn into data: "ab " and "cd  "
// give len 5 and 2 counted blanks.
TEST_F(Add, CharacterConcatenation)
{
    const struct {
        const char* a;
        int32_t a_state;
        const char* b;
        int32_t b_state;
        int32_t null_flag;
        uint32_t mode;
        const char* result; /* "<null>" for NULL */
        uint32_t len;
        int32_t blanks;
    } cases[] = {
        {"", 0, "x", 1, 0, 0, "x", 1, 0},
        {"", 8, "x", 1, 1, 0, "<null>", 0, 0},
        {"x", 1, "", 0, 0, 0, "x", 1, 0},
        {"", 0, "", 8, 0, 0, "<null>", 0, 0},
        {"", 1, "", 1, 0, 2, "<null>", 0, 0},
        {"", 1, "", 1, 0, 0, "", 0, 0},
        {" ", 1, "", 1, 0, 2, " ", 0, 1},
        {"ab ", 1, "cd  ", 1, 0, 0, "ab cd  ", 5, 2},
        {"ab ", 1, "cd  ", 1, 1, 2, "ab cd  ", 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\"/" << c.a_state << " || \"" << c.b
                                        << "\"/" << c.b_state << " null_flag " << c.null_flag);
        global_dta_var.compatible_mode = c.mode;
        nstr a = fresh(), b = fresh(), r = fresh();
        ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &a, c.a, __FILE__, __LINE__), 0);
        ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &b, c.b, __FILE__, __LINE__), 0);
        a.state = c.a_state;
        b.state = c.b_state;
        ASSERT_EQ(nstr_add(env, &mem.mo, &r, &a, &b, c.null_flag), 0);
        EXPECT_EQ(text(r), c.result);
        if (!nstr_is_null(&r)) {
            EXPECT_EQ(r.len, c.len);
            EXPECT_EQ(r.n_blanks, c.blanks);
        }
        drop(r);
    }
}

// The longest result is 32767 bytes: 16384 + 16383 passes, and one byte more is refused with
// -6108.
TEST_F(Add, CharacterConcatenationLimits)
{
    std::string half(16384, 'h'), rest(16383, 'r');
    nstr a = make(half), b = make(rest), r = fresh();
    ASSERT_EQ(nstr_add(env, &mem.mo, &r, &a, &b, 0), 0);
    EXPECT_EQ(r.len, 32767u);
    EXPECT_EQ(text(r), half + rest);
    drop(r);

    nstr b2 = make(rest + "r");
    xqerr_stk_clear(env);
    EXPECT_EQ(nstr_add(env, &mem.mo, &r, &a, &b2, 0), -6108);
    EXPECT_EQ(r.len, 0u);
    EXPECT_EQ(top(), std::make_pair(-6108, std::string("nstr_add")));

    /* Operands too long for the work area are refused before any copy. */
    nstr huge = make("x", 0x7FFFFFF0), one = make("y");
    EXPECT_EQ(nstr_add(env, &mem.mo, &r, &huge, &one, 0), -6108);
    huge.n_blanks = 0;
    nstr wide = make(std::string(40000, 'w'));
    EXPECT_EQ(nstr_add(env, &mem.mo, &r, &one, &wide, 0), -6108);

    mem.fail_next = 1;
    // Two 30-byte operands fit inline and do not use up the armed failure; their 60-byte result is
    // what needs the block.
    nstr l1 = make(std::string(30, 'a')), l2 = make(std::string(30, 'b'));
    EXPECT_EQ(nstr_add(env, &mem.mo, &r, &l1, &l2, 0), -503);
    EXPECT_EQ(r.state, 0);
}

TEST_F(Add, IncompleteCharacters)
{
    if (ini_mbstr_get_incmp_flag == nullptr) {
        GTEST_SKIP() << "the configuration component does not carry the incomplete-character flag";
    }
    /* GB18030: 0x81 opens a two-byte character. */
    const struct {
        int32_t check, mode, rc;
        // The first expected text is split after \x81 because a hex escape would otherwise take
        // the following c and d as further digits. With the check off the lone byte is kept, with
        // it on the byte is dropped in mode 0 and refused in mode 7.
        const char* result;
    } cases[] = {
        {0, 0, 0,
         "ab\x81"
         "cd"},
        {1, 0, 0, "abcd"},
        {1, 7, -6819, "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.check << "/" << c.mode);
        SettingsGuard g;
        g.para(INI_PARA_CHAR_CHECK_INTEGRATED, c.check);
        g.para(INI_PARA_COMPATIBLE_MODE, c.mode);
        nstr a = make("ab\x81"), b = make("cd"), r = fresh();
        EXPECT_EQ(nstr_add(env, &mem.mo, &r, &a, &b, 0), c.rc);
        EXPECT_EQ(text(r), c.result);
        drop(r);
    }
}

// Binary addition joins the stored bytes and leaves n_blanks out, so "a " with 3 counted blanks
// and "ab" give "a ab".
TEST_F(Add, BinaryConcatenation)
{
    nstr a = make("ab"), b = make(std::string(50, 'c')), r = fresh();
    ASSERT_EQ(nbin_add(env, &mem.mo, &r, &a, &b, 0), 0);
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.len, 52u);
    EXPECT_EQ(std::string(nstr_get_bytes(&r), r.len), "ab" + std::string(50, 'c'));
    drop(r);

    nstr sp = make("a ", 3);
    ASSERT_EQ(nbin_add(env, &mem.mo, &r, &sp, &a, 0), 0);
    EXPECT_EQ(std::string(nstr_get_bytes(&r), r.len), "a ab");
    EXPECT_EQ(r.n_blanks, 0);

    nstr n = make("zz", 0, 0);
    ASSERT_EQ(nbin_add(env, &mem.mo, &r, &n, &a, 0), 0);
    EXPECT_EQ(std::string(nstr_get_bytes(&r), r.len), "ab");
    EXPECT_EQ(n.len, 0u);
    // The previous call set the null operand's len to 0, so it is put back to show that null_flag
    // 1 gives null whatever the length.
    n.len = 2;
    ASSERT_EQ(nbin_add(env, &mem.mo, &r, &n, &a, 1), 0);
    EXPECT_EQ(r.state, 0);

    nstr e1 = make(""), e2 = make("", 4);
    global_dta_var.compatible_mode = 2;
    ASSERT_EQ(nbin_add(env, &mem.mo, &r, &e1, &e2, 0), 0);
    EXPECT_EQ(r.state, 0);
    global_dta_var.compatible_mode = 0;
    ASSERT_EQ(nbin_add(env, &mem.mo, &r, &e1, &e2, 0), 0);
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.len, 0u);

    nstr big1 = make(std::string(16384, 'x')), big2 = make(std::string(16384, 'y'));
    xqerr_stk_clear(env);
    EXPECT_EQ(nbin_add(env, &mem.mo, &r, &big1, &big2, 0), -6108);
    // Unlike nstr_add, going over the limit here pushes no error entry, and the result is an empty
    // value in state 1, so the return code is the one sign of failure.
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.len, 0u);
    EXPECT_EQ(env->err_stk.n_ents, 0u);

    mem.fail_next = 1;
    EXPECT_EQ(nbin_add(env, &mem.mo, &r, &a, &b, 0), -503);
    EXPECT_EQ(r.state, 0);
}

}  // namespace
