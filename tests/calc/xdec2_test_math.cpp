// POWER, EXP, LN and MOD: the special operands and codes, exact integer powers
// (GMP), and the series results against MPFR to 35 significant digits.
#include <gtest/gtest.h>

#include <gmp.h>
#include <mpfr.h>

#include <cstring>
#include <random>
#include <string>

#include "xdec2_test_util.h"

namespace {

using xdec2_test::Dec;
using xdec2_test::P;
using xdec2_test::Plain;

// Each row holds one call and its expected outcome. Rows that expect a failure leave result empty,
// and that text is never compared.
struct PowCase {
    const char* x;
    const char* y;
    int rc;
    const char* result;  // exact plain text when rc is 0
};

TEST(DecimalPower, SpecialOperandsAndCodes)
{
    // Overflow and underflow are treated differently: 3^291 is near 10^138 and expects -6102,
    // while 3^-300 is near 10^-143 and expects a plain 0 with code 0. 2^62 and 2^63 sit on either
    // side of the signed 64-bit limit, so the second shows that the exact result is not confined
    // to an int64_t.
    const PowCase kCases[] = {
        {"0", "0", 0, "1"},
        {"0", "2", 0, "0"},
        {"0", "-1", -6102, ""},
        {"0", "0.5", 0, "0"},
        {"1", "12345.678", 0, "1"},
        {"-1", "3", 0, "-1"},
        {"-1", "2", 0, "1"},
        {"-1", "0.5", -6803, ""},
        {"-1", "10000000000", -6803, ""},
        {"2", "10", 0, "1024"},
        {"2", "-2", 0, "0.25"},
        {"-2", "3", 0, "-8"},
        {"-2", "-3", 0, "-0.125"},
        {"2", "62", 0, "4611686018427387904"},
        {"2", "63", 0, "9223372036854775808"},
        {"3", "40", 0, "12157665459056928801"},
        {"10", "-5", 0, "0.00001"},
        {"1.5", "3", 0, "3.375"},
        {"7.25", "1", 0, "7.25"},
        {"3", "291", -6102, ""},
        {"3", "-300", 0, "0"},
        {"0.5", "10000000000", 0, "0"},
        {"2", "10000000000", -6803, ""},
        {"-2", "10000000000", -6803, ""},
        {"0.1", "200", 0, "0"},  // underflow tends to zero
        {"10", "-200", 0, "0"},
        {"1.1", "4000", -6102, ""},
        {"-4", "0.5", -6803, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " ^ " << c.y);
        xdec out;
        int rc = xdec_power_dec_new(P(Dec(c.x)), P(Dec(c.y)), &out);
        EXPECT_EQ(rc, c.rc);
        // EXPECT_EQ does not stop the test, so both codes are checked here. The content of out is
        // compared only when the call succeeded and the row expects success.
        if (rc == 0 && c.rc == 0) {
            EXPECT_EQ(Plain(out), c.result);
        }
    }
}

// Compares the integer entry point and the general decimal entry point with the same GMP value, so
// both have to give every digit and not just a close result.
TEST(DecimalPower, IntegerPowersAreExact)
{
    // Bases below 2^27 stay exact while the result has at most 38 digits.
    std::mt19937_64 rng(8124);
    for (int i = 0; i < 2000; i++) {
        // Odd rounds draw bases from 2 to 134217727, which is 2^27 - 1, and even rounds draw from
        // 2 to 1001. Small bases allow long exponents: 1000^12 has 37 digits and is tested, while
        // 1000^13 has 40 and is skipped.
        const uint64_t base = 2 + rng() % ((i % 2) ? 134217726 : 1000);
        const unsigned n = 1 + (unsigned)(rng() % 40);
        mpz_t z;
        mpz_init(z);
        mpz_ui_pow_ui(z, base, n);
        // With a null buffer GMP allocates the string itself, so the caller has to release it
        // after the comparisons.
        char* want = mpz_get_str(nullptr, 10, z);
        if (strlen(want) <= 38) {
            xdec out;
            ASSERT_EQ(xdec_pow_int64((int64_t)base, (int32_t)n, &out), 0);
            ASSERT_EQ(Plain(out), want) << base << "^" << n;
            ASSERT_EQ(
                xdec_power_dec_new(P(Dec(std::to_string(base))), P(Dec(std::to_string(n))), &out),
                0);
            ASSERT_EQ(Plain(out), want) << base << "^" << n;
        }
        free(want);
        mpz_clear(z);
    }
    xdec out;
    // The recursive helpers are also called directly: exponent 0 must give 1 whatever the base,
    // and 3^5 covers an odd exponent above 1.
    ASSERT_EQ(xdec_pow_abs_recursive(P(Dec("1.5")), 0, &out), 0);
    EXPECT_EQ(Plain(out), "1");
    ASSERT_EQ(xdec_pow_int64_recursive(3, 5, &out), 0);
    EXPECT_EQ(Plain(out), "243");
}

// Relative distance between a decimal and an MPFR value, as a power of ten.
class Mpfr {
public:
    // 400 bits are about 120 decimal digits, so rounding in the reference value is far below the
    // 1e-35 tolerance. The value is NaN until set() or an MPFR call stores something in it.
    Mpfr() { mpfr_init2(v_, 400); }
    ~Mpfr() { mpfr_clear(v_); }
    // A copied mpfr_t would share the same digit storage and both destructors would clear it, so
    // copying is disabled.
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    // The pointer is borrowed: it is valid only while this object lives, and callers must not
    // clear it.
    mpfr_ptr get() { return v_; }
    void set(const std::string& s) { mpfr_set_str(v_, s.c_str(), 10, MPFR_RNDN); }

private:
    mpfr_t v_;
};

// True when got agrees with want to 35 significant digits.
bool
Close(const xdec& got, mpfr_ptr want)
{
    Mpfr g, d;
    g.set(Plain(got));
    // A relative error cannot be formed against zero, so a zero reference accepts only an exact
    // zero.
    if (mpfr_zero_p(want)) {
        return mpfr_zero_p(g.get()) != 0;
    }
    mpfr_sub(d.get(), g.get(), want, MPFR_RNDN);
    // Dividing by want makes the tolerance independent of magnitude. For want 2, a result off by
    // 1e-35 has relative error 5e-36 and passes, while one off by 3e-35 gives 1.5e-35 and fails.
    mpfr_div(d.get(), d.get(), want, MPFR_RNDN);
    mpfr_abs(d.get(), d.get(), MPFR_RNDN);
    return mpfr_cmp_d(d.get(), 1e-35) <= 0;
}

std::string
Text(mpfr_ptr v)
{
    // Scientific form with 40 fraction digits needs a sign, a point, 41 digits and an exponent,
    // which fits well within 200 characters.
    char buf[200];
    mpfr_snprintf(buf, sizeof buf, "%.40Re", v);
    return buf;
}

// Each round checks exp, then ln, then a power that reuses the ln argument as its base, so dx and
// x must still hold the same number when the power is computed. The fixed seed makes a failing
// text reproducible.
TEST(DecimalPower, ExpLnPowMatchMpfr)
{
    std::mt19937_64 rng(35);
    std::uniform_real_distribution<double> small(-20, 20);
    Mpfr x, y, want;
    for (int i = 0; i < 400; i++) {
        // Arguments with up to 12 fraction digits, so both sides start exact.
        char t[64];
        // The random double only supplies digits. Both libraries parse the printed text, so the
        // double's own binary error does not enter the comparison.
        snprintf(t, sizeof t, "%.12f", small(rng));
        xdec dx = Dec(t);
        x.set(t);
        xdec out;
        ASSERT_EQ(xdec_exp_power_dec(&dx, &out), 0) << t;
        mpfr_exp(want.get(), x.get(), MPFR_RNDN);
        EXPECT_TRUE(Close(out, want.get()))
            << "exp " << t << " = " << Plain(out) << " want " << Text(want.get());

        // The exponential spreads the arguments over many magnitudes, from about 2e-9 to 4.9e11,
        // and keeps them above zero, where ln is defined.
        snprintf(t, sizeof t, "%.12g", std::exp(small(rng)) * (double)(1 + rng() % 1000));
        dx = Dec(t);
        x.set(t);
        ASSERT_EQ(xdec_exp_ln_dec(&dx, &out), 0) << t;
        mpfr_log(want.get(), x.get(), MPFR_RNDN);
        EXPECT_TRUE(Close(out, want.get()))
            << "ln " << t << " = " << Plain(out) << " want " << Text(want.get());

        char u[64];
        // Halving keeps the exponent within -10 to 10. The largest base, near 4.9e11, then gives
        // at most about 7e116, so these rows do not depend on the overflow codes.
        snprintf(u, sizeof u, "%.6f", small(rng) / 2);
        // Whole exponents are left to the exact tests above; this part is for fractional ones. The
        // power is the last check in the loop, so continue skips nothing else.
        if (xdec_is_integer(P(Dec(u)))) {
            continue;
        }
        y.set(u);
        ASSERT_EQ(xdec_power_dec_new(&dx, P(Dec(u)), &out), 0) << t << " ^ " << u;
        mpfr_pow(want.get(), x.get(), y.get(), MPFR_RNDN);
        EXPECT_TRUE(Close(out, want.get()))
            << t << " ^ " << u << " = " << Plain(out) << " want " << Text(want.get());
    }
}

// Pins exact texts where the result is known digit for digit, and uses the MPFR tolerance where
// the last digits may differ.
TEST(DecimalExpLn, EdgeCases)
{
    xdec out;
    ASSERT_EQ(xdec_exp_power_dec(P(Dec("0")), &out), 0);
    EXPECT_EQ(Plain(out), "1");
    ASSERT_EQ(xdec_exp_power_dec(P(Dec("1")), &out), 0);
    EXPECT_EQ(Plain(out), "2.71828182845904523536028747135266249776");
    // e^291 is about 10^126 and must report overflow. e^-300 is about 10^-130 and must become 0
    // with code 0, for whole and fractional exponents alike.
    EXPECT_EQ(xdec_exp_power_dec(P(Dec("291")), &out), -6102);
    ASSERT_EQ(xdec_exp_power_dec(P(Dec("-300")), &out), 0);
    EXPECT_EQ(Plain(out), "0");
    ASSERT_EQ(xdec_exp_power_dec(P(Dec("-300.5")), &out), 0);
    EXPECT_EQ(Plain(out), "0");

    ASSERT_EQ(xdec_exp_ln_dec(P(Dec("1")), &out), 0);
    EXPECT_EQ(Plain(out), "0");
    ASSERT_EQ(xdec_exp_ln_dec(P(Dec("2")), &out), 0);
    EXPECT_EQ(Plain(out), "0.6931471805599453094172321214581765680755");
    // The argument is e rounded to 39 digits, the same text exp(1) gives above, and its logarithm
    // must come back as exactly 1.
    ASSERT_EQ(xdec_exp_ln_dec(P(Dec("2.71828182845904523536028747135266249776")), &out), 0);
    EXPECT_EQ(Plain(out), "1");
    EXPECT_EQ(xdec_exp_ln_dec(P(Dec("0")), &out), -6803);
    EXPECT_EQ(xdec_exp_ln_dec(P(Dec("-1")), &out), -6803);
    ASSERT_EQ(xdec_exp_ln_dec(P(Dec("10")), &out), 0);
    // Only the first 20 characters are compared, sign and point included, so the trailing digits
    // of the series are left open here.
    EXPECT_EQ(Plain(out).substr(0, 20), "2.302585092994045684");
    ASSERT_EQ(xdec_exp_ln_dec(P(Dec("0.001")), &out), 0);
    EXPECT_EQ(Plain(out).substr(0, 20), "-6.90775527898213705");
    // e^-1 is the reciprocal of e to the working precision.
    ASSERT_EQ(xdec_exp_power_dec(P(Dec("-1")), &out), 0);
    Mpfr want;
    mpfr_set_si(want.get(), -1, MPFR_RNDN);
    // MPFR allows the result to overwrite its operand, so want goes from -1 to e^-1 in place.
    mpfr_exp(want.get(), want.get(), MPFR_RNDN);
    EXPECT_TRUE(Close(out, want.get())) << Plain(out);
    // 4^0.5 is 2 to the working precision.
    ASSERT_EQ(xdec_power_dec_new(P(Dec("4")), P(Dec("0.5")), &out), 0);
    mpfr_set_ui(want.get(), 2, MPFR_RNDN);
    EXPECT_TRUE(Close(out, want.get())) << Plain(out);
}

TEST(DecimalMod, Cases)
{
    struct Case {
        const char* x;
        const char* y;
        int rc;
        const char* r;
    };
    // The quotient is cut toward zero, so the remainder takes the sign of x and the sign of y has
    // no effect: -7 mod 3 is -7 - (-2 * 3) = -1, and 7 mod -3 is 1. Fractions follow the same
    // rule: 1 - 3 * 0.3 = 0.1.
    const Case kCases[] = {
        {"7", "3", 0, "1"},
        {"-7", "3", 0, "-1"},
        {"7", "-3", 0, "1"},
        {"-7", "-3", 0, "-1"},
        {"2", "5", 0, "2"},
        {"-2", "-5", 0, "-2"},
        {"-2", "5", 0, "-2"},
        {"2", "-5", 0, "2"},
        {"5", "5", 0, "0"},
        {"-5", "5", 0, "0"},
        {"5", "0", -6103, ""},
        {"0", "3", 0, "0"},
        {"7.5", "2", 0, "1.5"},
        {"-7.5", "2", 0, "-1.5"},
        {"1", "0.3", 0, "0.1"},
        {"123456789012345678901234567891", "7", 0, "1"},
        // The quotient 2.99..96 rounds to 3 at the working precision; the
        // remainder still keeps the sign of x.
        {"0.99999999999999999999999999999999999999", "0.33333333333333333333333333333333333334", 0,
         "0.33333333333333333333333333333333333331"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " mod " << c.y);
        xdec out;
        EXPECT_EQ(xdec_mod(P(Dec(c.x)), P(Dec(c.y)), &out), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(Plain(out), c.r);
        }
    }
}

TEST(DecimalMod, RandomAgainstGmp)
{
    std::mt19937_64 rng(5);
    for (int i = 0; i < 5000; i++) {
        // The two low bits of i choose the signs, so four consecutive rounds go through all sign
        // pairings of the drawn magnitudes. The shift keeps a below 2^62.
        const int64_t a = (int64_t)(rng() >> 2) * ((i & 1) ? -1 : 1);
        // The variable shift gives divisors from 62 bits down to 3 bits, so quotients range from
        // tiny to very large.
        const int64_t b = (int64_t)(rng() >> (2 + rng() % 60)) * ((i & 2) ? -1 : 1) + 1;
        // Adding 1 turns a drawn -1 into 0. That divisor has its own row in the table above, with
        // code -6103, and would fail the assertion here.
        if (b == 0) {
            continue;
        }
        xdec out;
        ASSERT_EQ(xdec_mod(P(Dec(std::to_string(a))), P(Dec(std::to_string(b))), &out), 0);
        mpz_t za, zb, zr;
        mpz_init_set_si(za, a);
        mpz_init_set_si(zb, b);
        mpz_init(zr);
        // tdiv truncates toward zero like the rows above; a floor division would give 2 for -7 mod
        // 3 instead of -1.
        mpz_tdiv_r(zr, za, zb);
        char* want = mpz_get_str(nullptr, 10, zr);
        ASSERT_EQ(Plain(out), want) << a << " mod " << b;
        free(want);
        mpz_clears(za, zb, zr, nullptr);
    }
}

}  // namespace
