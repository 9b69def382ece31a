/* Values fitted to their column's declared type. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_rec_fixture.h"

namespace {

using rec_test::make_type;

// The fixture keeps the error system, the module settings and the counting memory object together.
// Strings built by `str` and `bin` allocate from `mem`, so a test has to hand long values back
// with `nstr_clear` before `TearDown` expects a live count of 0.
class Adjust : public ::testing::Test {
protected:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    // A copy of the whole settings struct, taken before the test body runs. `TearDown` puts it
    // back, so a test may change `compatible_mode` or the tolerance switch without leaking into
    // the next test.
    dta_var saved = global_dta_var;

    void SetUp() override { xqerr_sys_init(0, 1); }
    void TearDown() override
    {
        global_dta_var = saved;
        EXPECT_EQ(mem.live, 0);
    }

    // Blanks are added as a count and not as stored bytes: `str("ab", 2)` has a length of 2 and
    // `n_blanks` of 2, which `text` expands to four characters.
    dop_data str(const std::string& s, int32_t blanks = 0)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        EXPECT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &d.s, (uint32_t)s.size(), s.data(),
                                          __FILE__, __LINE__),
                  0);
        d.s.n_blanks += blanks;
        return d;
    }
    dop_data bin(const std::vector<uint8_t>& b)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        EXPECT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &d.s, (uint32_t)b.size(),
                                            (const char*)b.data(), __FILE__, __LINE__),
                  0);
        return d;
    }
    static std::string text(const dop_data& d)
    {
        return std::string(nstr_get_bytes(&d.s), d.s.len) + std::string((size_t)d.s.n_blanks, ' ');
    }
    void tolerant(bool on)
    {
        global_dta_var.my_fault_tolerant = on ? 1 : 0;
        /* Without a running statement the module switch decides. */
        xqenv_attr_reset(env, XQENV_ATTR_VM);
    }
};

TEST_F(Adjust, Varchar)
{
    const ntype v3 = make_type(2, 3);
    dop_data d = str("abcd");
    // Four bytes do not fit in three. The refusal leaves the operand as it was, which the tolerant
    // call below relies on when it cuts the same value to "abc".
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &v3, &d), -6108);
    tolerant(true);
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &v3, &d), 0);
    EXPECT_EQ(text(d), "abc");
    /* A session's statement flag forbids the tolerance. */
    ses.sess.base.stmt_no_my_fault_tolerant = 1;
    // The statement flag wins although the module switch is still on, and clearing it brings the
    // tolerance back.
    EXPECT_EQ(dop_adjust_can_my_fault_tolerant(env), 0);
    ses.sess.base.stmt_no_my_fault_tolerant = 0;
    EXPECT_EQ(dop_adjust_can_my_fault_tolerant(env), 1);
    tolerant(false);
    nstr_clear(env, &mem.mo, &d.s);

    // Two bytes and two blanks make 4, one over the limit. Since just a blank has to go, the value
    // is accepted without any tolerance and keeps one blank.
    d = str("ab", 2);
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &v3, &d), 0);
    EXPECT_EQ(text(d), "ab ");
    // The call above lowered the count to 1, so it is set back to 2 to exceed the limit again.
    // Under compatible mode 2 even surplus blanks are an error.
    d.s.n_blanks = 2;
    global_dta_var.compatible_mode = 2;
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &v3, &d), -6108);
    global_dta_var.compatible_mode = 0;
    nstr_clear(env, &mem.mo, &d.s);

    /* BFILE locators keep their file id only. */
    const ntype bfile = make_type(2, 512, 6);
    // These 23 bytes are far below the declared 512, so the cut is not one of length: the last
    // colon and the ten digits after it are dropped.
    d = str("DIR:file.txt:0000000042");
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &bfile, &d), 0);
    EXPECT_EQ(text(d), "DIR:file.txt");
    nstr_clear(env, &mem.mo, &d.s);

    /* Character-length semantics: 2 characters, blanks fill to them. */
    ntype clen = make_type(2, 10, 7);
    // The byte length of 10 would admit "abc"; it is the character length of 2 that refuses it.
    clen.char_len = 2;
    d = str("abc");
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &clen, &d), -6108);
    tolerant(true);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &clen, &d), 0);
    EXPECT_EQ(text(d), "ab");
    tolerant(false);
    nstr_clear(env, &mem.mo, &d.s);
    // One letter and three blanks count as four characters. Two are allowed, so one blank stays
    // and no error is raised.
    d = str("a", 3);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &clen, &d), 0);
    EXPECT_EQ(text(d), "a ");
    nstr_clear(env, &mem.mo, &d.s);
}

TEST_F(Adjust, CharBinaryAndNumbers)
{
    const ntype c5 = make_type(0, 5);
    dop_data d = str("ab");
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &c5, &d), 0);
    EXPECT_EQ(text(d), "ab   ");
    nstr_clear(env, &mem.mo, &d.s);

    const ntype b4 = make_type(17, 4);
    // Fixed binary values are filled with zero bytes up to the declared length, where character
    // values get blanks.
    d = bin({1});
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &b4, &d), 0);
    EXPECT_EQ(std::vector<uint8_t>(nstr_get_bytes(&d.s), nstr_get_bytes(&d.s) + d.s.len),
              (std::vector<uint8_t>{1, 0, 0, 0}));
    nstr_clear(env, &mem.mo, &d.s);
    const ntype b100 = make_type(17, 100);
    // Growing from 60 to 100 bytes must carry the old content along: byte 59 is the last original
    // one, and bytes 60 to 99 must be zero.
    d = bin(std::vector<uint8_t>(60, 7));
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &b100, &d), 0);
    ASSERT_EQ(d.s.len, 100u);
    EXPECT_EQ(nstr_get_bytes(&d.s)[59], 7);
    for (int i = 60; i < 100; i++) {
        EXPECT_EQ(nstr_get_bytes(&d.s)[i], 0) << i;
    }
    nstr_clear(env, &mem.mo, &d.s);
    d = bin(std::vector<uint8_t>(6, 1));
    // Both the fixed and the varying type refuse 6 bytes in 4. The operand stays at 6 bytes, so
    // the tolerant call has something to cut.
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &b4, &d), -6108);
    const ntype vb4 = make_type(18, 4);
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &vb4, &d), -6108);
    tolerant(true);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &vb4, &d), 0);
    EXPECT_EQ(d.s.len, 4u);
    tolerant(false);
    nstr_clear(env, &mem.mo, &d.s);

    dop_data n;
    memset(&n, 0, sizeof n);
    n.i.state = DOP_STATE_VALUE;
    n.i.value = 7;
    const ntype bit = make_type(3);
    // Any non-zero number is not kept as it is for this type: 7 is stored as 1.
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &bit, &n), 0);
    EXPECT_EQ(n.i.value, 1);
    // The type holds one signed byte, so 200 is above its maximum of 127.
    n.i.value = 200;
    const ntype tiny = make_type(5);
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &tiny, &n), -6102);
    // The entry count is asserted first because the next line indexes with `n_ents - 1`, which
    // would wrap around on an empty stack.
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "dop_adjust_value");
    /* The minimum marker and the NULL-like states are never changed. */
    for (int32_t st : {DOP_STATE_MIN, DOP_STATE_NULL, DOP_STATE_LOW, DOP_STATE_HIGH}) {
        // The value 200 is still out of range for `tiny`, so a result of 0 shows that the state
        // was looked at before the value.
        n.i.state = st;
        EXPECT_EQ(dop_adjust_value(env, &mem.mo, &tiny, &n), 0);
        EXPECT_EQ(n.i.value, 200);
    }

    dop_data x;
    memset(&x, 0, sizeof x);
    x.dec.state = DOP_STATE_VALUE;
    ASSERT_EQ(xdec_from_char_with_len_prec(env, "12.345", 6, 10, 3, '.', &x.dec.value), 0);
    // Precision 5 with scale 1 leaves four integer digits. 12.345 becomes 12.3, while 12345.6
    // below needs five integer digits and fails.
    const ntype dec = make_type(9, 5, 1);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &dec, &x), 0);
    xdec want;
    ASSERT_EQ(xdec_from_char_with_len_prec(env, "12.3", 4, 10, 1, '.', &want), 0);
    EXPECT_EQ(xdec_cmp(&x.dec.value, &want), 0);
    ASSERT_EQ(xdec_from_char_with_len_prec(env, "12345.6", 7, 10, 1, '.', &x.dec.value), 0);
    EXPECT_LT(dop_adjust_value(env, &mem.mo, &dec, &x), 0); /* too many integer digits */
}

TEST_F(Adjust, FractionalSeconds)
{
    dop_data t;
    memset(&t, 0, sizeof t);
    t.dt.state = DOP_STATE_VALUE;
    xqtime_encode_low(&t.dt.value, 2024, 1, 1, 1, 2, 3, 123456789, 1000);
    dop_data keep = t;
    // Nine fractional digits keep every nanosecond, so the bytes must not change at all.
    const ntype ts9 = make_type(26, 0, 9);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &ts9, &t), 0);
    EXPECT_EQ(memcmp(&t.dt.value, &keep.dt.value, sizeof t.dt.value), 0);
    const ntype ts2 = make_type(16, 0, 2);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &ts2, &t), 0);
    EXPECT_EQ(xqtime_get_msec(&t.dt.value) / 10000000, 12);

    // The answer depends on the declared limits and not just on the type code. Type 16 needs no
    // pass at 6 digits but does at 3, and type 9 needs one once it has a precision.
    const struct {
        ntype t;
        int32_t want;
    } should[] = {
        {make_type(2), 1},        {make_type(9, 0, 0), 0},  {make_type(9, 10, 0), 1},
        {make_type(16, 0, 6), 0}, {make_type(16, 0, 3), 1}, {make_type(26, 0, 9), 0},
        {make_type(27, 0, 7), 1}, {make_type(7), 0},
    };
    for (const auto& c : should) {
        EXPECT_EQ(dop_should_adjust_value_for_fbtr(&c.t), c.want) << c.t.type;
    }
    EXPECT_EQ(dop_is_supstore(419), 1);
    EXPECT_EQ(dop_is_supstore(421), 0);
}

}  // namespace

namespace {

// Hooks are plain function pointers and cannot carry state, so the stub reports through these
// globals. The test resets the call count before using it.
int g_vec_calls = 0;
uint32_t g_vec_params = 0;

int32_t
vec_adjust(xqenv*, dop_data*, uint32_t params, const ntype*)
{
    g_vec_calls++;
    g_vec_params = params;
    // This code differs from the -9114 used for slot 24 below, so a result tells which hook
    // refused.
    return -6102;
}

/* LOB values go through slot 24; vector columns then through slot 36. */
TEST_F(Adjust, LobsThroughTheHost)
{
    rec_test::RecHost host;
    global_dta_hook[DTA_HOOK_VEC_ADJUST] = (dta_hook_fn)vec_adjust;
    g_vec_calls = 0;
    dop_data d = bin(std::vector<uint8_t>(47, 0));
    const ntype blob = make_type(12);
    ASSERT_EQ(dop_adjust_value(env, &mem.mo, &blob, &d), 0);
    EXPECT_EQ(rec_test::RecHost::lob_calls, 1);
    EXPECT_EQ(g_vec_calls, 0);
    // The type code is the same 12 as for the plain LOB above; the precision field alone turns the
    // column into a vector.
    const ntype vec = make_type(12, 0, (uint16_t)(0x3000 | 0x0200 | 21));
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &vec, &d), -6102);
    EXPECT_EQ(g_vec_calls, 1);
    EXPECT_EQ(g_vec_params, 3u);
    rec_test::RecHost::lob_status = -9114;
    EXPECT_EQ(dop_adjust_value(env, &mem.mo, &vec, &d), -9114);
    // The count stays at 1 because a refusal from slot 24 ends the call before slot 36 is reached.
    EXPECT_EQ(g_vec_calls, 1);
    nstr_clear(env, &mem.mo, &d.s);
}

}  // namespace
