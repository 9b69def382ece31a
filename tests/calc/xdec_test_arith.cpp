// Arithmetic: the named edge cases of sums, products, quotients, rounding,
// truncation, negation and fitting to a declared precision and scale.
#include <string>

#include "xdec_test_util.h"

using namespace xdec_test;

namespace {

// A row runs one operation through Apply. The result is plain text and is compared only where it
// is not null; rows with a null result check the return code, and for a division by zero also that
// the output kept its old value.
struct OpCase {
    Op op;
    const char* a;
    const char* b;
    int rc;
    const char* result;
};

// The expected texts hold for the 38-digit mode that the test sets. 2/3 stops after 38 digits with
// its last 6 rounded up to 7. The last product is exactly 200000000000000000000000000000000000001,
// which has 39 digits, so the closing 1 is rounded away. 9e125 + 9e125 is 1.8e126, which needs
// weight 63, one past the largest that can be stored.
const OpCase kOps[] = {
    {DIV, "1", "3", 0, "0.33333333333333333333333333333333333333"},
    {DIV, "2", "3", 0, "0.66666666666666666666666666666666666667"},
    {DIV, "-2", "3", 0, "-0.66666666666666666666666666666666666667"},
    {DIV, "10", "4", 0, "2.5"},
    {DIV, "1", "8", 0, "0.125"},
    {DIV, "-7", "-0.5", 0, "14"},
    {DIV, "123456789012345678", "0.000000001", 0, "123456789012345678000000000"},
    {DIV, "1", "0", XDEC_ERR_DIV_ZERO, nullptr},
    {DIV, "0", "7", 0, "0"},
    {DIV, "1e-128", "1e10", XDEC_ERR_OVERFLOW, nullptr},
    {ADD, "99999999999999999999999999999999999999", "1", 0,
     "100000000000000000000000000000000000000"},
    {ADD, "1", "1e-40", 0, "1"},
    {ADD, "1", "-1", 0, "0"},
    {ADD, "-1.5", "0.25", 0, "-1.25"},
    {ADD, "0", "-3", 0, "-3"},
    {ADD, "9e125", "9e125", XDEC_ERR_OVERFLOW, nullptr},
    {ADD, "-5e123", "-5e123", XDEC_ERR_OVERFLOW, nullptr},  // -1e124: weight 62 is positive-only
    {SUB, "1", "1e-40", 0, "1"},
    {SUB, "1", "1e-38", 0, "0.99999999999999999999999999999999999999"},
    {SUB, "0", "2.5", 0, "-2.5"},
    {SUB, "2.5", "0", 0, "2.5"},
    {SUB, "-2", "-5", 0, "3"},
    {SUB, "3", "-5", 0, "8"},
    {SUB, "-3", "5", 0, "-8"},
    {SUB, "1.000000000000000000000000000000000000001", "1", 0, "0"},
    {SUB, "2e-128", "1.5e-128", XDEC_ERR_OVERFLOW, nullptr},  // difference below the range
    // Borrows from digits below the kept precision still count.
    {SUB, "1", "0.000000000000000000000000000000000000004999", 0, "1"},
    {SUB, "1", "0.00000000000000000000000000000000000005", 0,
     "0.99999999999999999999999999999999999995"},
    {SUB, "1", "0.000000000000000000000000000000000000051", 0,
     "0.99999999999999999999999999999999999995"},
    {SUB, "12", "0.0000000000000000000000000000000000005000000001", 0,
     "11.999999999999999999999999999999999999"},
    {MUL, "99", "99", 0, "9801"},
    {MUL, "-1.5", "2", 0, "-3"},
    {MUL, "-1.5", "-1.5", 0, "2.25"},
    {MUL, "0", "-7", 0, "0"},
    {MUL, "9e125", "10", XDEC_ERR_OVERFLOW, nullptr},
    {MUL, "1e-100", "1e-100", XDEC_ERR_OVERFLOW, nullptr},
    {MUL, "11111111111111111111111111111111111111", "9", 0,
     "99999999999999999999999999999999999999"},
    {MUL, "33333333333333333333333333333333333333", "3", 0,
     "99999999999999999999999999999999999999"},
    {MUL, "66666666666666666666666666666666666667", "3", 0,
     "200000000000000000000000000000000000000"},
};

TEST(XdecArith, NamedCases)
{
    // Fixes the mode before any text is parsed. With decimal enhancement on, quotients keep 39 or
    // 40 digits and the rows for 1/3 and 2/3 would no longer match.
    Settings s(0);
    for (const auto& c : kOps) {
        SCOPED_TRACE(std::string(c.a) + " op" + std::to_string(c.op) + " " + c.b);
        // The output starts as 42, a value no row produces, so a division by zero that wrote
        // anything to it would show.
        xdec a = Parse(c.a), b = Parse(c.b), out = Parse("42");
        EXPECT_EQ(Apply(c.op, &a, &b, &out), c.rc);
        if (c.result) {
            EXPECT_EQ(Plain(out), c.result);
        }
        if (c.rc == XDEC_ERR_DIV_ZERO) {
            EXPECT_EQ(Plain(out), "42");  // untouched
        }
        // The result may be written over an input.
        if (c.rc == 0) {
            // Works on a copy, since the call overwrites its first operand. An operation that
            // stored result digits before it had read all of its input would differ here from the
            // result written to a separate record.
            xdec a2 = a;
            EXPECT_EQ(Apply(c.op, &a2, &b, &a2), 0);
            EXPECT_EQ(xdec_cmp(&a2, &out), 0);
        }
    }
    xdec q;
    xdec one = Parse("1"), three = Parse("3");
    ASSERT_EQ(xdec_div(&one, &three, &q), 0);
    // 1/3 is 0.33..., so its first digit pair stands at 100^-1 and the weight is -1. The leading
    // byte is then 193 - 1 = 192, followed by 19 bytes of 33 + 1 = 34, which makes the 38 digits.
    EXPECT_EQ(q.weight, -1);
    Bytes third{192};
    third.insert(third.end(), 19, 34);
    EXPECT_EQ(BytesOf(q), third);
    // The sum is 1e124, whose weight is 62, and its leading byte would be 193 + 62 = 255, the top
    // of a byte. The same sum with negative operands is refused in the table, because 62 - 62
    // gives 0, which is no valid first byte.
    xdec h1 = Parse("5e123"), h2;
    ASSERT_EQ(xdec_add(&h1, &h1, &h2), 0);
    EXPECT_EQ(Plain(h2), "1" + std::string(124, '0'));
    xdec big = Parse("99999999999999999999999999999999999999"), sum;
    ASSERT_EQ(xdec_add(&big, &one, &sum), 0);
    // The carry runs through all 19 digit bytes and leaves 1e38: weight 19 gives 193 + 19 = 212,
    // and the single digit 1 is stored as 2. The zero pairs behind it are not stored.
    EXPECT_EQ(BytesOf(sum), (Bytes{212, 2}));
    xdec a = Parse("99"), p;
    ASSERT_EQ(xdec_mul(&a, &a, &p), 0);
    EXPECT_EQ(BytesOf(p), (Bytes{194, 99, 2}));
}

TEST(XdecArith, EnhancedModeKeepsTwentyDigitBytes)
{
    // In this mode a result has up to 20 digit bytes plus the leading byte, hence the length of
    // 21. The first digit of 1/3 fills the high half of its pair, so all 40 places carry digits
    // and 2/3 is rounded at the 40th.
    Settings s(1);
    xdec one = Parse("1"), three = Parse("3"), q;
    ASSERT_EQ(xdec_div(&one, &three, &q), 0);
    EXPECT_EQ(q.len, 21);
    EXPECT_EQ(Plain(q), "0." + std::string(40, '3'));
    xdec two = Parse("2");
    ASSERT_EQ(xdec_div(&two, &three, &q), 0);
    EXPECT_EQ(Plain(q), "0." + std::string(39, '6') + "7");
}

TEST(XdecArith, CompareNegateAbs)
{
    const struct {
        const char* a;
        const char* b;
        int cmp;
    } cases[] = {
        {"-1", "-1.5", 1}, {"0", "-0.001", 1}, {"0", "0", 0},      {"1.5", "1.5", 0},
        {"1", "1.5", -1},  {"-1", "1", -1},    {"100", "99.9", 1}, {"-0.5", "-0.05", -1},
    };
    for (const auto& c : cases) {
        xdec a = Parse(c.a), b = Parse(c.b);
        EXPECT_EQ(xdec_cmp(&a, &b), c.cmp) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign of the answer and nothing else, so each pair is
        // tested in both orders. The results are compared as exactly -1, 0 or 1.
        EXPECT_EQ(xdec_cmp(&b, &a), -c.cmp) << c.a << " vs " << c.b;
    }
    for (const char* t : {"1", "-1", "0.05", "-123.456", "0"}) {
        xdec x = Parse(t), n, back, a;
        ASSERT_EQ(xdec_neg(&x, &n), 0);
        ASSERT_EQ(xdec_neg(&n, &back), 0);
        // Negation turns a digit d from d + 1 into 101 - d and handles the terminator byte, so two
        // negations must give back the same bytes and not just an equal value. Zero has to survive
        // this as well.
        EXPECT_EQ(BytesOf(back), BytesOf(x)) << t;
        EXPECT_EQ(back.ndigits, x.ndigits);
        ASSERT_EQ(xdec_abs(&x, &a), 0);
        EXPECT_EQ(Plain(a), t[0] == '-' ? std::string(t + 1) : std::string(t));
    }
    // Negating a 20-digit-byte value: no terminator on the 21-byte negative form.
    xdec wide = Parse("1234567890123456789012345678901234567.8"), n;
    // The 37 integer digits take 19 bytes and the .8 one more, so the positive form is already 21
    // bytes long. A terminator would make 22, and the negative form therefore has the same length
    // as the positive one.
    ASSERT_EQ(xdec_neg(&wide, &n), 0);
    EXPECT_EQ(n.len, wide.len);
    std::vector<uint8_t> raw(n.value, n.value + n.len);
    EXPECT_EQ(xdec_validate(raw.data(), n.len), 0);
    xdec top = Parse("9e125");
    // 9e125 has weight 62, which fits a positive value only. Its negation is thus an error
    // although the operand itself is valid.
    EXPECT_EQ(xdec_neg(&top, &n), XDEC_ERR_OVERFLOW);
    EXPECT_EQ(xdec_is_integer(&top), 1);
    xdec half = Parse("0.5");
    EXPECT_EQ(xdec_is_integer(&half), 0);
}

TEST(XdecArith, RoundToScale)
{
    Settings s(0);
    const struct {
        const char* x;
        // A prec of 0 sets no limit on the digits, and a negative scale rounds to the left of the
        // point: 150 at -2 becomes 200. Otherwise the rounded value may have prec - scale integer
        // digits, so 999.5 under (3, 0) becomes 1000 and overflows.
        int prec, scale, rc;
        const char* out;
    } cases[] = {
        {"2.5", 0, 0, 0, "3"},
        {"-2.5", 0, 0, 0, "-3"},
        {"1.2345", 0, 2, 0, "1.23"},
        {"1.235", 0, 2, 0, "1.24"},
        {"149", 0, -2, 0, "100"},
        {"150", 0, -2, 0, "200"},
        {"0.5", 0, 0, 0, "1"},
        {"0.0049", 0, 2, 0, "0"},
        {"999.5", 0, 0, 0, "1000"},
        {"999.5", 3, 0, XDEC_ERR_OVERFLOW, nullptr},
        {"-0.5", 0, 0, 0, "-1"},
        {"0.45", 0, 1, 0, "0.5"},
        {"0.049", 0, 1, 0, "0"},
        {"0.05", 0, 1, 0, "0.1"},
        {"12345.678", 0, -3, 0, "12000"},
        {"12345.678", 0, -5, 0, "0"},
        {"52345.678", 0, -5, 0, "100000"},
        {"5", 0, -1, 0, "10"},
        {"4.99", 0, -1, 0, "0"},
        {"99.96", 0, 1, 0, "100"},
        {"123.456", 5, 2, 0, "123.46"},
        {"123.456", 4, 2, XDEC_ERR_OVERFLOW, nullptr},
        {"1.5", 0, 3, 0, "1.5"},
        {"0", 5, 2, 0, "0"},
        {"0.000123456", 0, 5, 0, "0.00012"},
        {"0.000125", 0, 5, 0, "0.00013"},
        {"9.9e125", 0, -125, XDEC_ERR_OVERFLOW, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " p" + std::to_string(c.prec) + " s" +
                     std::to_string(c.scale));
        xdec x = Parse(c.x), out;
        EXPECT_EQ(xdec_round(&x, c.prec, c.scale, &out), c.rc);
        if (c.out) {
            EXPECT_EQ(Plain(out), c.out);
        }
    }
}

TEST(XdecArith, RoundToFloatPrecision)
{
    Settings s(0);
    const struct {
        const char* x;
        // The binary precision becomes a count of significant decimal digits, the whole part of
        // binprec * 0.30103 plus one. For 10 that is 3.01, so 4 digits, and 123456789 becomes
        // 123500000. For 53 it is 16 digits, and for 1 a single digit, which turns 15 into 20.
        int binprec;
        const char* out;
    } cases[] = {
        {"123456789", 10, "123500000"},
        {"99.996", 10, "100"},
        {"-123456789", 10, "-123500000"},
        {"1.23456789012345678901", 53, "1.234567890123457"},
        {"0.000123456789", 24, "0.00012345679"},
        {"15", 1, "20"},
        {"0", 53, "0"},
    };
    for (const auto& c : cases) {
        xdec x = Parse(c.x), out;
        ASSERT_EQ(xdec_to_float_xdec(&x, c.binprec, &out), 0) << c.x;
        EXPECT_EQ(Plain(out), c.out) << c.x << " FLOAT(" << c.binprec << ")";
    }
}

TEST(XdecArith, Truncate)
{
    const struct {
        const char* x;
        int pos;
        const char* out;
        // Both counts describe the value after the cut, without trailing zeros of the fraction.
        // 1.05 cut at one decimal is 1 with rscale 0, while 10000 still counts five digits though
        // its zeros are not stored.
        int ndigits, rscale;
    } cases[] = {
        {"123.456", 2, "123.45", 5, 2},   {"123.456", 1, "123.4", 4, 1},
        {"123.456", 0, "123", 3, 0},      {"123.456", -1, "120", 3, 0},
        {"123.456", -3, "0", 0, 0},       {"10005", -2, "10000", 5, 0},
        {"-123.456", 2, "-123.45", 5, 2}, {"-123.456", -2, "-100", 3, 0},
        {"0.0049", 2, "0", 0, 0},         {"0.0049", 3, "0.004", 3, 3},
        {"0.123", 5, "0.123", 3, 3},      {"1.05", 1, "1", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " at " + std::to_string(c.pos));
        xdec x = Parse(c.x), out;
        ASSERT_EQ(xdec_trunc_scale_with_pos(&x, c.pos, &out), 0);
        EXPECT_EQ(Plain(out), c.out);
        EXPECT_EQ(out.ndigits, c.ndigits);
        EXPECT_EQ(out.rscale, c.rscale);
    }
    xdec ten = Parse("10005"), t;
    ASSERT_EQ(xdec_trunc_scale_with_pos(&ten, -2, &t), 0);
    // 10005 is held as 1|00|05. The cut removes 05, and the 00 before it must go too, because a
    // form may not end in a zero digit byte. The weight stays 2, so the bytes are 195 and 2.
    EXPECT_EQ(BytesOf(t), (Bytes{195, 2}));
    xdec x = Parse("-99.99");
    xdec_trunc_scale(&x);
    // Here the value is cut in place: 99|99 loses its second pair, 99 is stored as 101 - 99 = 2,
    // and the terminator has to move up behind it. In the next case no digit is left, and the form
    // must become the single byte 128.
    EXPECT_EQ(BytesOf(x), (Bytes{62, 2, 102}));
    x = Parse("0.75");
    xdec_trunc_scale(&x);
    EXPECT_EQ(BytesOf(x), (Bytes{128}));
}

TEST(XdecArith, FitToDeclaredPrecisionAndScale)
{
    Settings s(0);
    const struct {
        const char* x;
        uint32_t prec, scale;
        int rc;
        const char* out;
    } cases[] = {
        {"123.456", 5, 2, 0, "123.46"},
        {"123.456", 4, 2, XDEC_ERR_OVERFLOW, "123.456"},
        {"99.995", 4, 2, XDEC_ERR_OVERFLOW, "99.995"},  // the rounding carries past the precision
        {"123.456", 10, 129, 0, "123.5"},
        {"1.5", 2, 1, 0, "1.5"},
        {"-0.005", 3, 2, 0, "-0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " (" + std::to_string(c.prec) + "," +
                     std::to_string(c.scale) + ")");
        xdec x = Parse(c.x);
        EXPECT_EQ(xdec_format(nullptr, &x, c.prec, c.scale), c.rc);
        // After a failure the value must still be the unrounded one: 99.995 under (4, 2) rounds to
        // 100.00, which needs five digits, and x has to stay 99.995. A scale of 129 marks a binary
        // precision, so (10, 129) keeps four digits.
        EXPECT_EQ(Plain(x), c.out);
        // xdec_format has rounded x in place, so the text is parsed again to give the record
        // writer the same unrounded input.
        x = Parse(c.x);
        uint8_t field[21] = {0};
        uint16_t n = 0;
        EXPECT_EQ(xdec_move_to_nrec_fld(nullptr, field, &x, c.prec, c.scale, &n), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(Bytes(field, field + n), BytesOf(Parse(c.out)));
        } else {
            // No valid form starts with 0, so a zero first byte proves that the field was left
            // alone.
            EXPECT_EQ(field[0], 0);  // nothing written
        }
    }
}

TEST(XdecArith, Workers)
{
    Settings s(0);
    xdec x = Parse("1000"), q;
    // A remainder is never -1, so the value must come from the call: 1000 = 62 * 16 + 8.
    int rem = -1;
    ASSERT_EQ(xdec_div_get_quotient_int_by_16(&x, &q, &rem), 0);
    EXPECT_EQ(Plain(q), "62");
    EXPECT_EQ(rem, 8);
    x = Parse("18446744073709551615");
    ASSERT_EQ(xdec_div_get_quotient_int_by_16(&x, &q, &rem), 0);
    EXPECT_EQ(Plain(q), "1152921504606846975");
    EXPECT_EQ(rem, 15);

    // Rounding a 20-digit-byte string: the 39th digit (first dropped) decides.
    xdec w = Parse("1");
    w.weight = 0;
    uint8_t v[22];
    v[0] = 193;
    for (int i = 1; i <= 20; i++) {
        v[i] = 100;  // 99
    }
    v[21] = 0;
    // All 40 digits are 9, so rounding at the 39th carries out of the first byte. What remains is
    // a single 1 one place higher: length 2, digit byte 2, weight 1.
    int len = xdec_abs_calc_over(&w, v);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(w.weight, 1);
    v[0] = 193;
    v[1] = 2;
    for (int i = 2; i <= 20; i++) {
        v[i] = 1;
    }
    // The first pair is 01, so the number has 39 significant digits and just the last one is
    // dropped. A 4 rounds down, the remaining zero pairs are stripped, and the weight stays 0.
    v[20] = 5;  // 04: the units digit 4 goes, the tens digit 0 stays
    w.weight = 0;
    EXPECT_EQ(xdec_abs_calc_over(&w, v), 2);
    EXPECT_EQ(w.weight, 0);

    uint8_t digits[3] = {2, 51, 1};
    xdec r;
    r.sign = 193;
    r.weight = 3;
    ASSERT_EQ(xdec_set_result(&r, digits, 3, 1), 0);
    // The digit bytes read 01|50|00. In 15000 the leading 01 stands at weight 2, one below the
    // weight of 3 set above, and the 00 at the end adds no digits to the value.
    EXPECT_EQ(Plain(r), "15000");

    xdec a = Parse("3.5"), b = Parse("1.25"), o;
    ASSERT_EQ(xdec_add_abs(&a, &b, &o), 0);
    EXPECT_EQ(Plain(o), "4.75");
    ASSERT_EQ(xdec_sub_abs(&b, &a, &o), 0);
    // The smaller operand comes first, so the worker has to subtract the other way round and set
    // the negative sign itself.
    EXPECT_EQ(Plain(o), "-2.25");
    ASSERT_EQ(xdec_mul_abs(&a, &b, &o), 0);
    EXPECT_EQ(Plain(o), "4.375");
    ASSERT_EQ(xdec_div_abs(&a, &b, &o), 0);
    EXPECT_EQ(Plain(o), "2.8");

    // Tails dropped by a cut: after byte 2 of 12.3456 (12|34|56) and inside byte 3.
    xdec r6 = Parse("-12.3456"), tail;
    ASSERT_EQ(xdec_round_subtmp(&r6, 2, 0, &tail), 0);
    EXPECT_EQ(Plain(tail), "0.0056");
    // The last argument is the part of byte 2 that falls away with the tail: 4 out of 34 gives
    // 0.04 + 0.0056 = 0.0456. The tail is a magnitude, without the sign of the operand.
    ASSERT_EQ(xdec_round_subtmp(&r6, 2, 4, &tail), 0);
    EXPECT_EQ(Plain(tail), "0.0456");
    ASSERT_EQ(xdec_round_subtmp(&r6, 3, 0, &tail), 0);
    EXPECT_EQ(Plain(tail), "0");

    xdec long_x = Parse("1.2345678901234567890123456789012345678"), cut;
    // The operand has 20 digit bytes and 15 of them are dropped, which leaves 01|23|45|67|89. The
    // bytes are cut without rounding.
    xdec_abs_move_over(&long_x, 15, &cut);
    EXPECT_EQ(Plain(cut), "1.23456789");
}

}  // namespace
