// Operand arithmetic, the intermediate form and value texts: one table per
// operation with the state rule, the range limits and the unsupported pairs.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/rec.h"
#include "xq/xqtime.h"

namespace {

// Holds one value with its string pointer aimed at its own inline buffer, the way txt() and the
// string cases expect to find it. An implicit copy would still point at the source's buffer, so
// build operands in place. There is no destructor: a string that allocated must be released with
// nstr_clear.
struct Operand {
    dop_data d;
    Operand()
    {
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
    }
};

// Only the type code is set; all other fields of the descriptor stay zero.
ntype
ty(int16_t code)
{
    ntype t{};
    t.type = code;
    return t;
}

using Fill = std::function<void(dop_data&)>;
using Check = std::function<void(const dop_data&)>;

// The state is separate from the value, so a row can pair a NULL state (0 or 8) with a real number
// and show which of the two the operation obeys.
Fill
i32(int32_t v, int32_t state = 1)
{
    return [v, state](dop_data& d) {
        d.state = state;
        d.i.value = v;
    };
}
Fill
i64(int64_t v)
{
    return [v](dop_data& d) {
        d.state = 1;
        d.l.value = v;
    };
}
Fill
f32(float v)
{
    return [v](dop_data& d) {
        d.state = 1;
        d.f.value = v;
    };
}
Fill
f64(double v)
{
    return [v](dop_data& d) {
        d.state = 1;
        d.d.value = v;
    };
}
// Copies into the inline buffer without a length check, so s must fit there; the longer strings in
// this file go through nstr_assign_const_ex_fl. The blanks are only counted in n_blanks, not
// written as characters.
Fill
txt(std::string s, int32_t blanks)
{
    return [s, blanks](dop_data& d) {
        d.state = 1;
        memcpy(d.s.buf, s.data(), s.size());
        d.s.len = (uint32_t)s.size();
        d.s.n_blanks = blanks;
        d.s.data = d.s.buf;
    };
}
// Builds a decimal by dividing an integer by ten scale times, so dec(75, 1) is 7.5 and dec(-125,
// 1) is -12.5.
Fill
dec(int64_t v, uint8_t scale)
{
    return [v, scale](dop_data& d) {
        d.state = 1;
        xdec_from_int64_with_len_prec(v, 20, 0, &d.dec.value);
        if (scale != 0) {
            xdec ten;
            xdec_from_int64_with_len_prec(10, 20, 0, &ten);
            for (int k = 0; k < scale; k++) {
                xdec_div(&d.dec.value, &ten, &d.dec.value);
            }
        }
    };
}
Fill
date(int32_t y, int32_t m, int32_t dd)
{
    return [=](dop_data& d) {
        d.state = 1;
        xqtime_encode_low(&d.dt.value, y, m, dd, 0, 0, 0, 0, 1000);
    };
}
Fill
ym(int32_t y, int32_t m)
{
    return [=](dop_data& d) {
        d.state = 1;
        d.ym.value = ivym{y, m, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
    };
}

// Reads the 32-bit slot, which is also where division leaves its quotient for bigint, double,
// decimal and interval operands.
Check
int_is(int32_t v)
{
    return [v](const dop_data& d) {
        EXPECT_EQ(d.state, 1);
        EXPECT_EQ(d.i.value, v);
    };
}

enum Op { kAdd, kSub, kDiv };

struct ArithCase {
    // Shown in failure traces and also compared in the loop to pick out one special row.
    const char* name;
    Op op;
    int16_t lt, rt;
    Fill left, right;
    int32_t float_mode;
    int32_t rc;
    // Left empty on rows where the return code alone is checked.
    Check check;
};

class DopArith : public ::testing::Test {
public:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    // Borrowed from ses, so it has to be declared after it.
    xqenv* env = ses.env.get();
    // Read when the fixture is constructed, before a row can change the setting, so TearDown can
    // put the old mode back.
    int32_t saved_float = ini_get_value2(nullptr, INI_PARA_FLOAT_MODE);

    void SetUp() override
    {
        // SetUp runs before each test, but the error system needs setting up only once per
        // process.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
    }
    void TearDown() override
    {
        ini_set_value_low(INI_PARA_FLOAT_MODE, saved_float, 0);
        // Runs before the members are destroyed, so a test must release whatever it took from mem
        // within its own body.
        EXPECT_EQ(mem.live, 0);
    }
};

TEST_F(DopArith, Operations)
{
    // The expected dates come from calling the datetime functions directly; the rows then require
    // the generic operators to produce byte-identical results. Both locals are captured by
    // reference and must outlive the loop.
    xqtime d15{};
    {
        xqtime base{};
        xqtime_encode_low(&base, 2024, 2, 28, 0, 0, 0, 0, 1000);
        ASSERT_EQ(datetime_add_number(env, &base, &d15, 1.5), 0);
    }
    xqtime back{};
    {
        xqtime base{};
        xqtime_encode_low(&base, 2024, 3, 31, 0, 0, 0, 0, 1000);
        ivym one{0, 1, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
        ASSERT_EQ(datetime_sub_interval_ym(env, &base, &one, &back), 0);
    }
    // Quotients round differently by type: int and bigint truncate, so -7 / 2 gives -3, while
    // double and decimal floor, so -3.5 gives -4 and 7.5 / 2 = 3.75 gives 3. Intervals divide as
    // months, 12 / 3 = 4. A quotient that does not fit 32 bits is -6102 even for bigint operands,
    // and a NaN divisor reports -6103 just as zero does. A NULL dividend wins over a zero divisor
    // and returns 0.
    const ArithCase cases[] = {
        {"int overflow", kAdd, 7, 7, i32(INT32_MAX), i32(1), 0, -6102, nullptr},
        {"int kinds mix", kAdd, 7, 6, i32(5), i32(7), 0, 0, int_is(12)},
        {"NULL plus five", kAdd, 7, 7, i32(42, 0), i32(5), 0, 0,
         [](const dop_data& d) {
             EXPECT_EQ(d.state, 0);
             // The left operand receives the result, and a NULL there leaves its old value
             // untouched.
             EXPECT_EQ(d.i.value, 42);
         }},
        {"bigint overflow", kAdd, 8, 8, i64(INT64_MAX), i64(1), 0, -6102, nullptr},
        {"bigint sum", kAdd, 8, 8, i64(-5), i64(3), 0, 0,
         [](const dop_data& d) { EXPECT_EQ(d.l.value, -2); }},
        {"concatenation", kAdd, 2, 2, txt("ab", 1), txt("cd", 2), 0, 0,
         [](const dop_data& d) {
             // The left side's counted blank becomes a real character between the parts, while the
             // right side's two blanks stay a count.
             EXPECT_EQ(std::string(d.s.buf, d.s.len), "ab cd");
             EXPECT_EQ(d.s.n_blanks, 2);
         }},
        {"concatenation over 48", kAdd, 2, 2, txt(std::string(40, 'x'), 0), txt("123456789", 0), 0,
         -6108, nullptr},
        {"concatenation with a NULL", kAdd, 2, 2, txt("ab", 0), txt("", 0), 0, 0, nullptr},
        {"double overflow", kAdd, 11, 11, f64(1e308), f64(1e308), 0, -6102, nullptr},
        {"double overflow in float mode", kAdd, 11, 11, f64(1e308), f64(1e308), 1, 0,
         [](const dop_data& d) { EXPECT_TRUE(isinf(d.d.value)); }},
        {"real sum", kAdd, 10, 10, f32(1.5f), f32(2.0f), 0, 0,
         [](const dop_data& d) { EXPECT_EQ(d.f.value, 3.5f); }},
        {"date plus days", kAdd, 14, 11, date(2024, 2, 28), f64(1.5), 0, 0,
         [&](const dop_data& d) { EXPECT_EQ(memcmp(&d.dt.value, &d15, sizeof d15), 0); }},
        {"date plus int unsupported", kAdd, 14, 7, date(2024, 2, 28), i32(1), 0, -2004, nullptr},
        {"interval plus date", kAdd, 20, 14, ym(0, 1), date(2024, 2, 29), 0, 0,
         [&](const dop_data& d) {
             // The interval is the left operand, yet the result is a date, so the left slot
             // changes kind from ym to dt.
             int32_t y, m, dd, h, mi, s, f, z;
             xqtime_decode(&d.dt.value, &y, &m, &dd, &h, &mi, &s, &f, &z);
             EXPECT_EQ(y, 2024);
             EXPECT_EQ(m, 3);
             EXPECT_EQ(dd, 29);
         }},
        {"int underflow", kSub, 7, 7, i32(INT32_MIN), i32(1), 0, -6102, nullptr},
        {"bigint difference overflow", kSub, 8, 8, i64(INT64_MIN), i64(1), 0, -6102, nullptr},
        {"date minus interval", kSub, 14, 20, date(2024, 3, 31), ym(0, 1), 0, 0,
         [&](const dop_data& d) { EXPECT_EQ(memcmp(&d.dt.value, &back, sizeof back), 0); }},
        {"null type", kSub, 29, 7, i32(1), i32(1), 0, 0,
         [](const dop_data& d) { EXPECT_EQ(d.state, 0); }},
        {"varchar minus unsupported", kSub, 2, 2, txt("a", 0), txt("b", 0), 0, -2004, nullptr},
        {"int min by minus one", kDiv, 7, 7, i32(INT32_MIN), i32(-1), 0, -6102, nullptr},
        {"int by zero", kDiv, 7, 7, i32(7), i32(0), 0, -6103, nullptr},
        {"int truncates", kDiv, 7, 7, i32(-7), i32(2), 0, 0, int_is(-3)},
        {"bigint truncates", kDiv, 8, 8, i64(-7), i64(2), 0, 0, int_is(-3)},
        {"bigint quotient past 32 bits", kDiv, 8, 8, i64(1000000000000ll), i64(1), 0, -6102,
         nullptr},
        {"double floors", kDiv, 11, 11, f64(-7.0), f64(2.0), 0, 0, int_is(-4)},
        {"double quotient past 32 bits", kDiv, 11, 11, f64(1e20), f64(1.0), 0, -6102, nullptr},
        {"double NaN divisor", kDiv, 11, 11, f64(1.0), f64(NAN), 0, -6103, nullptr},
        {"real by zero", kDiv, 10, 10, f32(7), f32(0), 0, -6103, nullptr},
        {"decimal floors", kDiv, 9, 9, dec(-7, 0), dec(2, 0), 0, 0, int_is(-4)},
        {"decimal quotient", kDiv, 9, 9, dec(75, 1), dec(2, 0), 0, 0, int_is(3)},
        {"interval quotient", kDiv, 20, 20, ym(1, 0), ym(0, 3), 0, 0, int_is(4)},
        {"null by anything", kDiv, 7, 7, i32(1, 0), i32(0), 0, 0,
         [](const dop_data& d) { EXPECT_EQ(d.state, 0); }},
        {"unsupported division", kDiv, 14, 14, date(2024, 1, 1), date(2024, 1, 1), 0, -2004,
         nullptr},
    };
    for (const ArithCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every row, so the float mode of one row cannot carry over into the next.
        ini_set_value_low(INI_PARA_FLOAT_MODE, c.float_mode, 0);
        // Fresh operands per row, because add and subtract overwrite l.
        Operand l, r, out;
        c.left(l.d);
        c.right(r.d);
        // txt() always sets state 1, so the NULL is forced here. The match is on the row's name;
        // renaming the row means changing this string too.
        if (std::string(c.name) == "concatenation with a NULL") {
            r.d.state = 8;
        }
        ntype lt = ty(c.lt), rt = ty(c.rt);
        int32_t rc;
        if (c.op == kAdd) {
            rc = dop_data_add(env, &l.d, &lt, &r.d, &rt);
        } else if (c.op == kSub) {
            rc = dop_data_sub(env, &l.d, &lt, &r.d, &rt);
        } else {
            rc = dop_data_div(env, &l.d, &lt, &r.d, &rt, &out.d);
        }
        EXPECT_EQ(rc, c.rc);
        if (c.check) {
            // Division writes to a separate output, while add and subtract leave the result in the
            // left operand.
            c.check(c.op == kDiv ? out.d : l.d);
        }
    }
}

TEST_F(DopArith, Int64PlusInt)
{
    Operand l, r;
    // An unusual state shows that the call keeps the left state as it was. The right operand's
    // state is still 0 from the constructor, and its value is added regardless.
    l.d.state = 5;
    l.d.l.value = INT64_MAX - 1;
    r.d.i.value = 1;
    EXPECT_EQ(dop_data_add_int64_int(&l.d, &r.d), 0);
    EXPECT_EQ(l.d.l.value, INT64_MAX);
    EXPECT_EQ(l.d.state, 5);
    // The left value is now INT64_MAX, so the same addition overflows.
    EXPECT_EQ(dop_data_add_int64_int(&l.d, &r.d), -6102);
    // Unlike the == operator, this comparison treats two NaNs as equal.
    EXPECT_EQ(float_eq(NAN, NAN), 1);
    EXPECT_EQ(double_eq(0.0, -0.0), 1);
    EXPECT_EQ(double_eq(1.0, NAN), 0);
    EXPECT_EQ(dop_lea_need_rt_cls(441), 1);
    EXPECT_EQ(dop_lea_need_rt_cls(445), 0);
}

struct TextCase {
    uint16_t type;
    Fill fill;
    std::string text;
};

TEST_F(DopArith, ValueText)
{
    std::string long_text(200, 'k');
    // State 8 prints as NULL whatever the value, counted trailing blanks are not printed, and type
    // 17 comes out as upper-case hex. Real shows 7 digits after the point, double 15.
    const TextCase cases[] = {
        {7, i32(-12), "-12"},
        {8, i64(-9000000000ll), "-9000000000"},
        {10, f32(1.0f), "1.0000000E+00"},
        {11, f64(-2.5), "-2.500000000000000E+00"},
        {7, i32(1, 8), "NULL"},
        {2, txt("hello", 3), "hello"},
        {17, txt("\x01\xAB", 0), "01AB"},
        {9, dec(-125, 1), "-12.5"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        Operand o;
        c.fill(o.d);
        char buf[160];
        EXPECT_EQ(dop_value_to_str(env, c.type, &o.d, buf, 130), 0);
        EXPECT_EQ(std::string(buf), c.text);
    }
    Operand big;
    big.d.state = 1;
    ASSERT_EQ(
        nstr_assign_const_ex_fl(env, &mem.mo, &big.d.s, 200, long_text.data(), __FILE__, __LINE__),
        0);
    char buf[160];
    // With a length argument of 0 the 200 characters are cut to 125 plus two dots, 127 in total,
    // which fits buf.
    EXPECT_EQ(dop_value_to_str(env, 2, &big.d, buf, 0), 0);
    EXPECT_EQ(std::string(buf), std::string(125, 'k') + "..");
    Operand rid;
    rid.d.state = 1;
    rid.d.rd.value = xqrd{1, 2, 3};
    EXPECT_EQ(dop_value_to_str(env, 28, &rid.d, buf, 0), 0);
    EXPECT_EQ(strlen(buf), 18u);
    // The 200-byte string belongs to mem and must go back before TearDown checks the balance.
    nstr_clear(env, &mem.mo, &big.d.s);
}

TEST_F(DopArith, IntermediateForm)
{
    struct Case {
        uint16_t type;
        Fill fill;
    };
    const Case cases[] = {
        {7, i32(-5)},       {8, i64(INT64_MIN)},     {11, f64(3.25)},
        {9, dec(12345, 2)}, {14, date(2020, 1, 31)}, {20, ym(3, 4)},
        {2, txt("abc", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Operand a, b;
        c.fill(a.d);
        alignas(8) uint8_t imd[96];
        // Filled with a nonzero pattern so that bytes left unwritten by dop_to_imd cannot pass for
        // valid zeros when read back.
        memset(imd, 0xAB, sizeof imd);
        ASSERT_EQ(dop_to_imd(env, &mem.mo, &a.d, c.type, imd), 0);
        ASSERT_EQ(dop_from_imd(env, &mem.mo, &b.d, c.type, imd), 0);
        EXPECT_EQ(b.d.state, 1);
        EXPECT_EQ(dop_is_same(env, c.type, &a.d, &b.d), 1);
        // For strings the buffer holds an nstr of its own, so both it and the restored value are
        // cleared. The source a uses its inline buffer and needs no release.
        if (c.type == 2) {
            nstr_clear(env, &mem.mo, (nstr*)imd);
            nstr_clear(env, &mem.mo, &b.d.s);
        }
    }
    /* A long string is deep-copied into the form. */
    Operand s, t;
    s.d.state = 1;
    std::string text(70, 'q');
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &s.d.s, 70, text.data(), __FILE__, __LINE__),
              0);
    // Aligned because the bytes are accessed as an nstr through a cast.
    alignas(8) uint8_t imd[96];
    ASSERT_EQ(dop_to_imd(env, &mem.mo, &s.d, 2, imd), 0);
    EXPECT_NE(((nstr*)imd)->data, s.d.s.data);
    ASSERT_EQ(dop_from_imd(env, &mem.mo, &t.d, 2, imd), 0);
    EXPECT_EQ(std::string(nstr_get_bytes(&t.d.s), t.d.s.len), text);
    // Source, form and restored copy are each cleared separately.
    nstr_clear(env, &mem.mo, &s.d.s);
    nstr_clear(env, &mem.mo, (nstr*)imd);
    nstr_clear(env, &mem.mo, &t.d.s);

    Operand n;
    EXPECT_EQ(dop_null_from_imd(env, nullptr, &n.d, 28), 0);
    EXPECT_EQ(n.d.state, 0);
    // All ones cannot come from the zeroed operand, so this proves the call wrote a row value even
    // though the result is NULL.
    EXPECT_EQ(n.d.rd.value.row, ~0ull);
    EXPECT_EQ(dop_null_from_imd(env, nullptr, &n.d, 4), -543);
    EXPECT_EQ(dop_from_imd(env, &mem.mo, &n.d, 4, imd), -543);
    // Looks at the newest error entry, so it has to follow the failing dop_from_imd call directly.
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "dop_from_imd");
}

}  // namespace
