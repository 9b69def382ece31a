// The arithmetic entry points (binary coefficients, limbs, and whatever fast
// path they take) against the digit path, byte for byte and code for code: the
// digit path's sum, its trial division, and a schoolbook product on its base-100
// digits rounded by its packer. Edge cases first, then seeded random forms.
#include <random>
#include <string>

#include "calc/xdec_priv.h"
#include "xdec_test_util.h"

using namespace xdec_test;

namespace {

// The digit path's product, rounded by its packer.
int
DigitMul(const xdec* a, int keep_sign, const xdec* b, xdec* out)
{
    xdec_mag ma, mb, r;
    int aneg = xdec_mag_unpack(a, &ma);
    int bneg = xdec_mag_unpack(b, &mb);
    xdec_mag_normalise(&ma);
    xdec_mag_normalise(&mb);
    if (ma.n == 0 || mb.n == 0) {
        xdec_fill_zero(out);
        return 0;
    }
    int acc[2 * XDEC_MAX_NREC_LEN + 2] = {};
    for (int i = 0; i < ma.n; i++) {
        for (int j = 0; j < mb.n; j++) {
            acc[i + j + 1] += ma.d[i] * mb.d[j];
        }
    }
    r.n = ma.n + mb.n;
    int c = 0;
    for (int k = r.n - 1; k >= 0; k--) {
        int v = acc[k] + c;
        r.d[k] = (uint8_t)(v % 100);
        c = v / 100;
    }
    r.w = ma.w + mb.w + 1;
    return xdec_mag_pack(&r, keep_sign ? aneg != bneg : 0, out);
}

struct Outcome {
    int rc;
    Bytes bytes;
    int ndigits;
    int rscale;
};

Outcome
Run(int (*f)(const xdec*, const xdec*, xdec*), const xdec& a, const xdec& b)
{
    xdec out;
    memset(&out, 0xA5, sizeof(out));
    Outcome o;
    o.rc = f(&a, &b, &out);
    if (o.rc == 0) {
        o.bytes = BytesOf(out);
        o.ndigits = out.ndigits;
        o.rscale = out.rscale;
    } else {
        o.ndigits = o.rscale = 0;
    }
    return o;
}

struct Pair {
    const char* name;
    int (*fast)(const xdec*, const xdec*, xdec*);
    int (*ref)(const xdec*, const xdec*, xdec*);
};

const Pair kPairs[] = {
    {"add", xdec_add,
     [](const xdec* a, const xdec* b, xdec* o) { return xdec_mag_add_op(a, b, 0, o); }},
    {"sub", xdec_sub,
     [](const xdec* a, const xdec* b, xdec* o) { return xdec_mag_add_op(a, b, XDEC_ADD_SUB, o); }},
    {"add_abs", xdec_add_abs,
     [](const xdec* a, const xdec* b, xdec* o) { return xdec_mag_add_op(a, b, XDEC_ADD_ABS, o); }},
    {"sub_abs", xdec_sub_abs,
     [](const xdec* a, const xdec* b, xdec* o) {
         return xdec_mag_add_op(a, b, XDEC_ADD_ABS | XDEC_ADD_SUB, o);
     }},
    {"mul", xdec_mul, [](const xdec* a, const xdec* b, xdec* o) { return DigitMul(a, 1, b, o); }},
    {"mul_abs", xdec_mul_abs,
     [](const xdec* a, const xdec* b, xdec* o) { return DigitMul(a, 0, b, o); }},
    {"div", xdec_div, xdec_div_get_quotient_ex},
};

void
ExpectSame(const xdec& a, const xdec& b, const char* what)
{
    for (const Pair& p : kPairs) {
        Outcome f = Run(p.fast, a, b);
        Outcome r = Run(p.ref, a, b);
        ASSERT_EQ(f.rc, r.rc) << what << " " << p.name << ": " << Plain(a) << " , " << Plain(b);
        ASSERT_EQ(f.bytes, r.bytes)
            << what << " " << p.name << ": " << Plain(a) << " , " << Plain(b);
        ASSERT_EQ(f.ndigits, r.ndigits) << what << " " << p.name;
        ASSERT_EQ(f.rscale, r.rscale) << what << " " << p.name;
    }
}

// A valid form of n digit bytes d (0..99) whose first has pair weight w.
xdec
Form(bool neg, int w, const std::vector<int>& d)
{
    Bytes b;
    b.push_back(neg ? 62 - w : w + 193);
    for (int v : d) {
        b.push_back(neg ? 101 - v : v + 1);
    }
    if (neg && b.size() < 21) {
        b.push_back(102);
    }
    return FromBytes(b);
}

std::vector<int>
Nines(int n)
{
    return std::vector<int>((size_t)n, 99);
}

// Carries and borrows across limb and word boundaries, the longest forms, the
// ends of the exponent range, zero results of either sign, and overflow.
std::vector<xdec>
EdgeForms()
{
    std::vector<xdec> v;
    const char* texts[] = {
        "0",
        "-0.000",
        "1",
        "-1",
        "0.01",
        "99999999",
        "99999999.99999999",
        "0.00000001",
        "-0.00000001",
        "9999999999999999",
        "10000000000000000",
        "99999999999999999999999999999999999999",
        "-99999999999999999999999999999999999999",
        "12345678901234567890.123456789012345678",
        "9876543210987654321.0987654321098765432",
        "0.99999999999999999999999999999999999999",
        "5",
        "0.5",
        "-0.5",
        "50000000000000000000000000000000000000",
        "0.0000000000000000000000000000000000005",
        "3",
        "7",
        "0.3333333333333333333333333333333333333",
    };
    for (const char* t : texts) {
        v.push_back(Parse(t));
    }
    for (int n : {1, 2, 4, 5, 8, 9, 12, 16, 17, 19, 20}) {
        for (int w : {-64, -63, -20, -1, 0, 3, 4, 7, 8, 19, 20, 60, 61, 62}) {
            v.push_back(Form(false, w, Nines(n)));
            if (w <= 61) {
                v.push_back(Form(true, w, Nines(n)));
            }
        }
    }
    std::vector<int> one_then_zeros(20, 0);
    one_then_zeros[0] = 1;
    one_then_zeros[19] = 1;
    v.push_back(Form(false, 9, one_then_zeros));
    v.push_back(Form(true, 9, one_then_zeros));
    v.push_back(Form(false, -64, {1}));
    v.push_back(Form(true, -64, {1}));
    v.push_back(Form(false, 62, {99}));
    v.push_back(Form(true, 61, {99}));
    return v;
}

// A random valid form: lengths 1..20, weights across the range, now and then a
// run of nines or zeros so that carries travel.
xdec
RandomForm(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> pick(0, 15);
    if (pick(rng) == 0) {
        xdec z;
        xdec_fill_zero(&z);
        return z;
    }
    const bool neg = pick(rng) >= 8;
    const int n = std::uniform_int_distribution<int>(1, 20)(rng);
    const int style = pick(rng);
    int w;
    if (style < 10) {
        w = std::uniform_int_distribution<int>(-12, 12)(rng);
    } else {
        w = std::uniform_int_distribution<int>(-64, neg ? 61 : 62)(rng);
    }
    std::vector<int> d((size_t)n);
    for (int i = 0; i < n; i++) {
        if (style == 14) {
            d[(size_t)i] = 99;
        } else if (style == 15) {
            d[(size_t)i] = i % 7 == 0 ? 0 : 99;
        } else {
            d[(size_t)i] = std::uniform_int_distribution<int>(0, 99)(rng);
        }
    }
    if (d[0] == 0) {
        d[0] = 1 + (int)(rng() % 99);
    }
    if (d[(size_t)n - 1] == 0) {
        d[(size_t)n - 1] = 1 + (int)(rng() % 99);
    }
    return Form(neg, w, d);
}

class XdecPaths : public ::testing::TestWithParam<int> {};

TEST_P(XdecPaths, EdgeCasesMatchTheDigitPath)
{
    Settings s(GetParam());
    const std::vector<xdec> forms = EdgeForms();
    for (const xdec& a : forms) {
        for (const xdec& b : forms) {
            ExpectSame(a, b, "edge");
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST_P(XdecPaths, RandomFormsMatchTheDigitPath)
{
    Settings s(GetParam());
    std::mt19937_64 rng(153 + (uint64_t)GetParam());
    for (int iter = 0; iter < 150000; iter++) {
        xdec a = RandomForm(rng);
        xdec b = RandomForm(rng);
        // Operands close in weight meet in the same limbs; shift b next to a now
        // and then so that sums and differences cancel or carry.
        if (iter % 4 == 0 && a.value[0] != 128 && b.value[0] != 128) {
            b = a;
            int at = 1 + (int)(rng() % (uint64_t)(a.len - 1));
            if (b.value[at] != 102) {
                b.value[at] = (uint8_t)(2 + rng() % 99);
            }
            xdec_set_len_prec(&b);
            if (iter % 8 == 0) {
                xdec_neg(&b, &b);
            }
        }
        ExpectSame(a, b, "random");
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, XdecPaths, ::testing::Values(0, 1));

}  // namespace
