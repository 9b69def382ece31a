// Seeded random checks against exact rationals: the four operations rounded half
// away from zero to the calculation precision, rounding and truncation at a scale,
// the byte order of storage forms, and text round trips.
#include <gmp.h>

#include <random>
#include <string>

#include "xdec_test_util.h"

using namespace xdec_test;

namespace {

// An exact rational with RAII.
class Q {
public:
    Q() { mpq_init(v_); }
    ~Q() { mpq_clear(v_); }
    // An mpq_t holds pointers to its digits. A member by member copy would share them, and both
    // destructors would then free the same memory.
    Q(const Q&) = delete;
    Q& operator=(const Q&) = delete;
    mpq_ptr get() { return v_; }
    mpq_srcptr get() const { return v_; }
    std::string str() const
    {
        char* s = mpq_get_str(nullptr, 10, v_);
        std::string r(s);
        void (*freefunc)(void*, size_t);
        // GMP allocated the string with its own allocator, so it must be released with the
        // matching function and not with a fixed free. That function also takes the size, which is
        // the text length plus one for the terminator. The text is copied into r before this.
        mp_get_memory_functions(nullptr, nullptr, &freefunc);
        freefunc(s, r.size() + 1);
        return r;
    }

private:
    mpq_t v_;
};

void
pow10(mpq_ptr out, int e)
{
    mpz_t p;
    mpz_init(p);
    // Takes the power of the absolute value and inverts it afterwards for a negative exponent: for
    // -3 it builds 1000 and turns it into 1/1000.
    mpz_ui_pow_ui(p, 10, (unsigned long)(e < 0 ? -e : e));
    mpq_set_z(out, p);
    if (e < 0) {
        mpq_inv(out, out);
    }
    mpz_clear(p);
}

// Reads a storage form independently of the library: sign, weight, digits.
void
ToQ(const xdec& x, Q& out)
{
    mpq_set_ui(out.get(), 0, 1);
    uint8_t e = x.value[0];
    if (e == 128) {
        return;
    }
    bool neg = e < 128;
    // Undoes the leading byte: 195 gives weight 2, and so does 60 for a negative value. Zero has
    // returned above, as 128 carries no weight.
    int w = neg ? 62 - e : e - 193;
    int n = x.len - 1;
    // The terminator is no digit and must not enter the sum. It is tested for and not assumed,
    // because a negative form of 21 bytes has none; a valid digit byte cannot be 102.
    if (neg && x.value[x.len - 1] == 102) {
        n--;
    }
    mpz_t acc;
    mpz_init_set_ui(acc, 0);
    for (int i = 0; i < n; i++) {
        int d = neg ? 101 - x.value[i + 1] : x.value[i + 1] - 1;
        mpz_mul_ui(acc, acc, 100);
        mpz_add_ui(acc, acc, (unsigned long)d);
    }
    Q scale;
    // The digits were gathered as one integer in base 100, so the last pair has to be moved to its
    // place. For 123.456 the pairs 1|23|45|60 give 1234560, with w = 1 and n = 4; the scale is
    // 10^(2 * (1 - 4 + 1)) = 10^-4, and the value is 123.4560.
    pow10(scale.get(), 2 * (w - n + 1));
    mpq_set_z(out.get(), acc);
    mpq_mul(out.get(), out.get(), scale.get());
    if (neg) {
        mpq_neg(out.get(), out.get());
    }
    mpz_clear(acc);
}

// Decimal exponent of the leading digit of |q| (q not zero).
int
LeadExp(mpq_srcptr q)
{
    Q a, p;
    mpq_abs(a.get(), q);
    // A first guess from the digit counts of numerator and denominator. It can be slightly off,
    // and the loop below corrects it.
    int k =
        (int)mpz_sizeinbase(mpq_numref(a.get()), 10) - (int)mpz_sizeinbase(mpq_denref(a.get()), 10);
    // Moves k by one until 10^k <= |q| < 10^(k+1). For 1/3 the guess is 0, and since 1 is above
    // 1/3, k becomes -1 and both tests pass. Zero lies below every power of ten and would never
    // end the loop, which is why the callers test for it first.
    for (;;) {
        pow10(p.get(), k);
        if (mpq_cmp(a.get(), p.get()) < 0) {
            k--;
            continue;
        }
        pow10(p.get(), k + 1);
        if (mpq_cmp(a.get(), p.get()) >= 0) {
            k++;
            continue;
        }
        return k;
    }
}

// q rounded half away from zero so that no digit below 10^e_keep remains.
void
RoundAt(mpq_srcptr q, int e_keep, bool round, Q& out)
{
    Q a, s;
    // Works on the magnitude, so that adding a half and taking the floor rounds away from zero on
    // both sides: -2.5 becomes 2.5, then 3, and the sign is put back at the end. Without the half
    // the same steps truncate toward zero.
    mpq_abs(a.get(), q);
    pow10(s.get(), -e_keep);
    mpq_mul(a.get(), a.get(), s.get());
    if (round) {
        Q half;
        mpq_set_ui(half.get(), 1, 2);
        mpq_add(a.get(), a.get(), half.get());
    }
    mpz_t f;
    mpz_init(f);
    mpz_fdiv_q(f, mpq_numref(a.get()), mpq_denref(a.get()));
    mpq_set_z(out.get(), f);
    mpz_clear(f);
    // Turns the scale around to bring the integer back to its place. With e_keep = -2, 1.235 is
    // first multiplied by 100, becomes 124 after the half and the floor, and is then divided by
    // 100 to 1.24.
    mpq_inv(s.get(), s.get());
    mpq_mul(out.get(), out.get(), s.get());
    if (mpq_sgn(q) < 0) {
        mpq_neg(out.get(), out.get());
    }
}

// The calculation precision: 38 digits, or 20 digit bytes (39 or 40 digits by the
// alignment of the leading digit) with decimal enhancement.
void
RoundToCalc(mpq_srcptr q, bool enhanced, Q& out)
{
    if (mpq_sgn(q) == 0) {
        mpq_set_ui(out.get(), 0, 1);
        return;
    }
    int k = LeadExp(q);
    // Twenty digit bytes hold 40 places. With an odd exponent the first digit fills the high half
    // of its pair and all 40 count; with an even one the first pair starts with a zero, leaving
    // 39. 1/3 has exponent -1 and so keeps 40 digits.
    int digits = enhanced ? ((k & 1) ? 40 : 39) : 38;
    RoundAt(q, k - digits + 1, true, out);
}

// A random valid storage form: weight in [wlo, whi], 1 to max_n digit bytes.
xdec
RandomForm(std::mt19937_64& rng, int wlo, int whi, int max_n)
{
    std::uniform_int_distribution<int> kind(0, 9);
    int k = kind(rng);
    xdec x;
    if (k == 0) {
        xdec_fill_zero(&x);
        return x;
    }
    // One value in ten is zero. Of the others, 1 to 5 give positive and 6 to 9 negative values.
    bool neg = k >= 6;
    int w = std::uniform_int_distribution<int>(wlo, whi)(rng);
    int n = std::uniform_int_distribution<int>(1, max_n)(rng);
    uint8_t d[20];
    bool nines = kind(rng) == 0;  // long runs of 99 make carries and borrows travel
    for (int i = 0; i < n; i++) {
        d[i] = nines ? 99 : (uint8_t)std::uniform_int_distribution<int>(0, 99)(rng);
    }
    // A zero pair at either end would make the form invalid, so it is replaced. Zero pairs in the
    // middle are legal and are kept.
    if (d[0] == 0) {
        d[0] = 1;
    }
    if (d[n - 1] == 0) {
        d[n - 1] = 7;
    }
    uint8_t b[21];
    int len = 0;
    b[len++] = (uint8_t)(neg ? 62 - w : w + 193);
    for (int i = 0; i < n; i++) {
        b[len++] = (uint8_t)(neg ? 101 - d[i] : d[i] + 1);
    }
    // At 20 digit bytes the form is already 21 long and must go without the terminator.
    if (neg && len < 21) {
        b[len++] = 102;
    }
    // Checks the generator itself, so that a mistake in building the bytes is not taken for a
    // wrong result of the arithmetic.
    EXPECT_EQ(xdec_validate(b, (uint16_t)len), 0);
    EXPECT_EQ(xdec_move_from_nrec(nullptr, &x, b, (uint16_t)len), 0);
    return x;
}

// The exact rational result of op (b not zero for DIV).
void
Exact(Op op, mpq_srcptr a, mpq_srcptr b, mpq_ptr out)
{
    switch (op) {
    case ADD:
        mpq_add(out, a, b);
        break;
    case SUB:
        mpq_sub(out, a, b);
        break;
    case MUL:
        mpq_mul(out, a, b);
        break;
    default:
        mpq_div(out, a, b);
        break;
    }
}

void
ExpectWellFormed(const xdec& x)
{
    std::vector<uint8_t> raw(x.value, x.value + x.len);
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_EQ(xdec_validate(raw.data(), x.len), 0);
    EXPECT_EQ(x.value[x.len], 0);
    xdec y = x;
    // Derives the digit counts again from the bytes alone. The operation has set them on its own
    // path, and the two must agree.
    xdec_set_len_prec(&y);
    EXPECT_EQ(y.ndigits, x.ndigits);
    EXPECT_EQ(y.rscale, x.rscale);
    EXPECT_EQ(x.sign, x.value[0] == 128 ? 128 : (x.value[0] > 128 ? 193 : 62));
}

class XdecOracle : public ::testing::TestWithParam<int> {};

TEST_P(XdecOracle, FourOperationsRoundHalfAwayFromZero)
{
    const bool enhanced = GetParam() != 0;
    Settings s(enhanced ? 1 : 0);
    // The seeds are fixed, so a failure comes back with the same operands on the next run.
    std::mt19937_64 rng(20261221 + GetParam());
    for (int iter = 0; iter < 1500; iter++) {
        // Short operands now and then, so every division method is used.
        int max_a = iter % 3 == 0 ? 4 : 20;
        int max_b = iter % 4 == 0 ? 3 : (iter % 4 == 1 ? 8 : 20);
        // Weights of at most 20 either way keep the results inside the storable range, a product
        // having weight 41 at most. That is why the return code must be 0 for anything but a zero
        // divisor.
        xdec a = RandomForm(rng, -20, 20, max_a);
        xdec b = RandomForm(rng, -20, 20, max_b);
        Q qa, qb, exact, want, got;
        ToQ(a, qa);
        ToQ(b, qb);
        for (Op op : {ADD, SUB, MUL, DIV}) {
            xdec out;
            int rc = Apply(op, &a, &b, &out);
            if (op == DIV && mpq_sgn(qb.get()) == 0) {
                EXPECT_EQ(rc, XDEC_ERR_DIV_ZERO);
                continue;
            }
            Exact(op, qa.get(), qb.get(), exact.get());
            // The exact result is rounded once, and the library must match it exactly. There is no
            // tolerance, so an error in the last digit fails the test.
            RoundToCalc(exact.get(), enhanced, want);
            ASSERT_EQ(rc, 0);
            ExpectWellFormed(out);
            ToQ(out, got);
            ASSERT_TRUE(mpq_equal(got.get(), want.get()))
                << "op " << op << ": " << Plain(a) << " , " << Plain(b) << "\n got  " << Plain(out)
                << "\n want " << want.str();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, XdecOracle, ::testing::Values(0, 1));

// Operands of every length around the eight-digit-byte boundary of the short
// paths, weights up to the ends of the range (sums of weights far apart, results
// that overflow or underflow), in both calculation modes.
TEST(XdecOracleSweep, EveryLengthAndWeightAgainstExactRationals)
{
    std::mt19937_64 rng(20261227);
    const int lengths[] = {1, 2, 4, 7, 8, 9, 12, 19, 20};
    for (int enhanced = 0; enhanced < 2; enhanced++) {
        Settings s(enhanced);
        for (int iter = 0; iter < 4000; iter++) {
            int la = lengths[std::uniform_int_distribution<int>(0, 8)(rng)];
            int lb = lengths[std::uniform_int_distribution<int>(0, 8)(rng)];
            // One iteration in five draws both weights from the whole range, to reach overflow,
            // underflow and operands far apart. The others keep b within spread of a, where sums
            // overlap and cancel. The upper end is 61, since a negative form cannot have weight
            // 62.
            bool wide = iter % 5 == 0;
            int wa = std::uniform_int_distribution<int>(-10, 10)(rng);
            int spread = std::uniform_int_distribution<int>(0, 12)(rng);
            xdec a = RandomForm(rng, wide ? -64 : wa, wide ? 61 : wa, la);
            xdec b = RandomForm(rng, wide ? -64 : wa - spread, wide ? 61 : wa + spread, lb);
            Q qa, qb, exact, want, got;
            ToQ(a, qa);
            ToQ(b, qb);
            for (Op op : {ADD, SUB, MUL, DIV}) {
                xdec out;
                int rc = Apply(op, &a, &b, &out);
                if (op == DIV && mpq_sgn(qb.get()) == 0) {
                    EXPECT_EQ(rc, XDEC_ERR_DIV_ZERO);
                    continue;
                }
                Exact(op, qa.get(), qb.get(), exact.get());
                RoundToCalc(exact.get(), enhanced != 0, want);
                int want_rc = 0;
                if (mpq_sgn(want.get()) != 0) {
                    int k = LeadExp(want.get());
                    // Turns the decimal exponent into a weight by halving it downward. Integer
                    // division rounds toward zero, so negative exponents need their own branch: -1
                    // and -2 both give -1, and -3 gives -2.
                    int w = k >= 0 ? k / 2 : -((1 - k) / 2);
                    // The test uses the rounded value, because rounding can carry into a higher
                    // weight. Results that are too small give the same code as those that are too
                    // large.
                    if (w < -64 || w > (mpq_sgn(want.get()) < 0 ? 61 : 62)) {
                        want_rc = XDEC_ERR_OVERFLOW;
                    }
                }
                ASSERT_EQ(rc, want_rc) << "op " << op << ": " << Plain(a) << " , " << Plain(b);
                if (rc != 0) {
                    continue;
                }
                ExpectWellFormed(out);
                ToQ(out, got);
                ASSERT_TRUE(mpq_equal(got.get(), want.get()))
                    << "op " << op << ": " << Plain(a) << " , " << Plain(b) << "\n got  "
                    << Plain(out) << "\n want " << want.str();
            }
            // The trial division of the digit path gives the same bytes.
            if (mpq_sgn(qb.get()) != 0) {
                xdec q_fast, q_trial;
                int rf = xdec_div(&a, &b, &q_fast);
                int rt = xdec_div_get_quotient_ex(&a, &b, &q_trial);
                // The codes are compared before the bytes, so both divisions must also agree on
                // when the quotient is out of range.
                ASSERT_EQ(rf, rt) << Plain(a) << " / " << Plain(b);
                if (rf == 0) {
                    ASSERT_EQ(BytesOf(q_fast), BytesOf(q_trial)) << Plain(a) << " / " << Plain(b);
                }
            }
        }
    }
}

// Forms damaged in memory (a length past the value bytes, digit bytes out of their
// range) are read with their digits clamped, by the limb paths as by the digit path:
// the division agrees byte for byte with the digit path's trial division, and no
// operation reads past the form.
TEST(XdecOracleSweep, DamagedFormsReadAsTheDigitPathReadsThem)
{
    Settings s(0);
    std::mt19937_64 rng(99);
    for (int iter = 0; iter < 3000; iter++) {
        xdec a = RandomForm(rng, -10, 10, iter % 2 ? 6 : 20);
        xdec b = RandomForm(rng, -10, 10, iter % 3 ? 5 : 20);
        // The divisor of 2 here and of 3 in the switch are independent, so each kind of damage
        // reaches both the first and the second operand. Zero is skipped, as it has no digit bytes
        // to damage.
        xdec* victim = iter % 2 ? &a : &b;
        if (victim->value[0] == 128) {
            continue;
        }
        switch (iter % 3) {
        case 0:
            // The value array has 23 bytes, so a length of 23 or more claims bytes beyond the end
            // of the record.
            victim->len = (uint8_t)std::uniform_int_distribution<int>(23, 255)(rng);
            break;
        case 1: {
            int at = std::uniform_int_distribution<int>(1, victim->len - 1)(rng);
            // 0, 150 and 255 are no digit for either sign. 1 is a zero digit in a positive form
            // and 101 in a negative one, each out of range for the other sign, and 102 is a
            // terminator in the wrong place.
            const uint8_t bad[] = {0, 1, 101, 102, 150, 255};
            victim->value[at] = bad[std::uniform_int_distribution<int>(0, 5)(rng)];
            break;
        }
        default:
            victim->value[1] = victim->value[0] > 128 ? 1 : 101;  // a leading zero digit
            break;
        }
        xdec out;
        for (Op op : {ADD, SUB, MUL}) {
            int rc = Apply(op, &a, &b, &out);
            // A damaged operand has no exact value to compare with, so these operations are held
            // to their return codes. The division below has the trial division as its reference.
            EXPECT_TRUE(rc == 0 || rc == XDEC_ERR_OVERFLOW) << "op " << op << " rc " << rc;
        }
        xdec q_fast, q_trial;
        int rf = xdec_div(&a, &b, &q_fast);
        int rt = xdec_div_get_quotient_ex(&a, &b, &q_trial);
        ASSERT_EQ(rf, rt) << "iteration " << iter;
        if (rf == 0) {
            ASSERT_EQ(BytesOf(q_fast), BytesOf(q_trial)) << "iteration " << iter;
        }
    }
}

TEST(XdecOracleDiv, ShortAndTrialDivisionAgree)
{
    Settings s(0);
    std::mt19937_64 rng(7);
    for (int iter = 0; iter < 2000; iter++) {
        xdec a = RandomForm(rng, -10, 10, 20);
        // Divisors stop at 8 digit bytes, so the short divisions called below get no longer ones.
        // A zero divisor is skipped because the three calls are expected to succeed.
        xdec b = RandomForm(rng, -10, 10, 8);
        if (b.value[0] == 128) {
            continue;
        }
        xdec q_trial, q64, q32;
        ASSERT_EQ(xdec_div_get_quotient_ex(&a, &b, &q_trial), 0);
        ASSERT_EQ(xdec_div_get_quotient_int64(&a, &b, &q64), 0);
        ASSERT_EQ(BytesOf(q_trial), BytesOf(q64)) << Plain(a) << " / " << Plain(b);
        ASSERT_EQ(xdec_div_get_quotient_int(&a, &b, &q32), 0);
        ASSERT_EQ(BytesOf(q32), BytesOf(q64)) << Plain(a) << " / " << Plain(b);
    }
}

TEST(XdecOracleOrder, ByteOrderIsNumericOrder)
{
    std::mt19937_64 rng(11);
    for (int iter = 0; iter < 3000; iter++) {
        // Near values share weights and leading digits often.
        xdec a = RandomForm(rng, -64, 61, 20);
        // Half of the pairs start as equal values, and b then loses its last digits. Independent
        // values would seldom share a long prefix, which is the case where the order hangs on the
        // length or the terminator.
        xdec b = iter % 2 ? RandomForm(rng, -64, 61, 20) : a;
        if (iter % 2 == 0 && b.len > 2) {
            b.len--;  // a digit prefix of a (a negative form keeps its terminator)
            if (b.value[0] < 128) {
                // Puts the terminator over the last byte left: -1.5 is 62, 100, 51, 102 and
                // becomes 62, 100, 102, which is -1.
                b.value[b.len - 1] = 102;
            }
            b.value[b.len] = 0;
            std::vector<uint8_t> raw(b.value, b.value + b.len);
            // The shortened form may now end in a zero digit or have no digit left. Such forms are
            // not valid values, so the pair is skipped.
            if (xdec_validate(raw.data(), b.len) != 0) {
                continue;
            }
        }
        Q qa, qb;
        ToQ(a, qa);
        ToQ(b, qb);
        int want = mpq_cmp(qa.get(), qb.get());
        // mpq_cmp promises just the sign of its result, so it is brought to -1, 0 or 1 before the
        // exact comparison.
        want = (want > 0) - (want < 0);
        ASSERT_EQ(xdec_cmp(&a, &b), want) << Plain(a) << " vs " << Plain(b);
        // The plain byte comparison of the storage forms agrees.
        int n = a.len < b.len ? a.len : b.len;
        int c = memcmp(a.value, b.value, (size_t)n);
        // Where one form is a prefix of the other, the shorter is the smaller, as with 1 and 1.5.
        // Negative values are settled earlier: the terminator 102 is above any digit byte, so -1
        // sorts above -1.5.
        int bytes = c != 0 ? (c > 0 ? 1 : -1) : (a.len > b.len) - (a.len < b.len);
        ASSERT_EQ(bytes, want) << Plain(a) << " vs " << Plain(b);
    }
}

TEST(XdecOracleRound, RoundTruncateAndFloatPrecision)
{
    Settings s(0);
    std::mt19937_64 rng(13);
    for (int iter = 0; iter < 2000; iter++) {
        // Nineteen digit bytes are at most 38 digits, which the calculation precision holds in
        // full, so the rounding at the scale is the one that counts. Scales up to 44 either way
        // also reach places above the first digit, whose exponent is at most 41.
        xdec x = RandomForm(rng, -20, 20, 19);
        int scale = std::uniform_int_distribution<int>(-44, 44)(rng);
        Q qx, want, got;
        ToQ(x, qx);
        xdec out;
        ASSERT_EQ(xdec_round(&x, 0, scale, &out), 0);
        ExpectWellFormed(out);
        RoundAt(qx.get(), -scale, true, want);
        ToQ(out, got);
        ASSERT_TRUE(mpq_equal(got.get(), want.get()))
            << "round " << Plain(x) << " at " << scale << ": " << Plain(out);

        ASSERT_EQ(xdec_trunc_scale_with_pos(&x, scale, &out), 0);
        ExpectWellFormed(out);
        RoundAt(qx.get(), -scale, false, want);
        ToQ(out, got);
        ASSERT_TRUE(mpq_equal(got.get(), want.get()))
            << "trunc " << Plain(x) << " at " << scale << ": " << Plain(out);

        int binprec = std::uniform_int_distribution<int>(1, 126)(rng);
        ASSERT_EQ(xdec_to_float_xdec(&x, binprec, &out), 0);
        ExpectWellFormed(out);
        if (mpq_sgn(qx.get()) != 0) {
            // The same digit count as the library must use: 53 gives 16 digits and 126 gives 38.
            // The rounded value is then passed to the format check, which must accept what the
            // rounding has produced.
            int digits = (int)(binprec * 0.30103) + 1;
            RoundAt(qx.get(), LeadExp(qx.get()) - digits + 1, true, want);
            ToQ(out, got);
            ASSERT_TRUE(mpq_equal(got.get(), want.get()))
                << "FLOAT(" << binprec << ") " << Plain(x) << ": " << Plain(out);
            EXPECT_EQ(xdec_check_float_format(&out, (uint32_t)binprec), 1);
        }
    }
}

TEST(XdecOracleText, TextRoundTrips)
{
    Settings s(0);
    std::mt19937_64 rng(17);
    for (int iter = 0; iter < 2000; iter++) {
        // At most 38 digits, so parsing the text in this mode has nothing to round and the bytes
        // must come back unchanged.
        xdec x = RandomForm(rng, -64, 61, 19);
        char buf[300];
        uint32_t n = 0;
        ASSERT_EQ(xdec_to_char2(&x, buf, 299, &n), 0);
        ASSERT_EQ(n, std::strlen(buf));
        xdec y;
        ASSERT_EQ(xdec_from_char(&y, buf, n), 0) << buf;
        ASSERT_EQ(BytesOf(y), BytesOf(x)) << buf;
        // The same value must also come back from at most 47 characters, so the shorter text may
        // not drop a digit, whatever the size of the exponent.
        ASSERT_EQ(xdec_to_char(&x, buf, 47, &n), 0);
        ASSERT_LE(n, 47u);
        ASSERT_EQ(xdec_from_char(&y, buf, n), 0) << buf;
        ASSERT_EQ(BytesOf(y), BytesOf(x)) << buf;
    }
}

}  // namespace
