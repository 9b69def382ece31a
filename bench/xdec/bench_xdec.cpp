// Decimal arithmetic, comparison and text, each beside GCC's decimal128 and
// Boost.Multiprecision's cpp_dec_float_50 (strtod / std::to_chars as the floor for
// text). libstdc++'s decimal types have no text conversion, so text runs beside
// Boost and the double routines only. decimal128 is GCC's, through libgcc's binary
// integer decimal routines (libmpdec, the other IEEE decimal128 at hand elsewhere, is
// no Debian 12 package). The aims, printed last: add and divide at least 0.8x
// decimal128, multiply at least 1x, at 10 and 38 digits; then what bounds the
// 10-digit multiply, from the one-digit operands beside the 10-digit ones.
//
// Every routine gets the same operands. decimal128 holds 34 digits, so the
// 38-digit operands reach it rounded to 34 and its results carry 34 digits where
// xdec's carry 38. Before any timing, each result is checked once: xdec's against
// cpp_dec_float_50 to 38 digits, decimal128's against xdec's to 34 (exactly where
// the result is exact in both).
#include <benchmark/benchmark.h>

#include <decimal/decimal>

#include <boost/multiprecision/cpp_dec_float.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/bench_aims.h"
#include "xq/xdec.h"

namespace {

using boost::multiprecision::cpp_dec_float_50;
using std::decimal::decimal128;

struct Operands {
    const char* a;
    const char* b;
};
// 10 and 38 significant digits, and one digit: beside the 10-digit figures, the
// one-digit ones show what the digits themselves cost.
const Operands kOps[] = {
    {"12345.67890", "98.76543211"},
    {"12345678901234567890.123456789012345678", "9876543210987654321.0987654321098765432"},
    {"2", "3"},
};

xdec
Xq(const char* t)
{
    xdec x;
    xdec_from_char(&x, t, (uint32_t)strlen(t));
    return x;
}

// decimal128 from the digits of t (point removed) and its scale.
decimal128
D128(const char* t)
{
    std::string digits;
    int scale = 0;
    bool point = false;
    for (const char* p = t; *p; p++) {
        if (*p == '.') {
            point = true;
            continue;
        }
        digits += *p;
        scale += point;
    }
    decimal128 v(0);
    for (char c : digits) {
        v = v * decimal128(10) + decimal128(c - '0');
    }
    for (int i = 0; i < scale; i++) {
        v = v / decimal128(10);
    }
    return v;
}

void
SetUpXq()
{
    static bool done = false;
    if (!done) {
        xdec_sys_init(nullptr);
        done = true;
    }
}

template <int Op>
void
BM_Xdec(benchmark::State& st)
{
    SetUpXq();
    const Operands& o = kOps[st.range(0)];
    xdec a = Xq(o.a), b = Xq(o.b), r;
    for (auto _ : st) {
        int rc;
        switch (Op) {
        case 0:
            rc = xdec_add(&a, &b, &r);
            break;
        case 1:
            rc = xdec_mul(&a, &b, &r);
            break;
        case 2:
            rc = xdec_div(&a, &b, &r);
            break;
        default:
            rc = xdec_cmp(&a, &b);
            break;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(r);
    }
}

template <int Op>
void
BM_Decimal128(benchmark::State& st)
{
    const Operands& o = kOps[st.range(0)];
    decimal128 a = D128(o.a), b = D128(o.b), r;
    for (auto _ : st) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        switch (Op) {
        case 0:
            r = a + b;
            break;
        case 1:
            r = a * b;
            break;
        case 2:
            r = a / b;
            break;
        default: {
            bool lt = a < b;
            benchmark::DoNotOptimize(lt);
            break;
        }
        }
        benchmark::DoNotOptimize(r);
    }
}

template <int Op>
void
BM_CppDecFloat50(benchmark::State& st)
{
    const Operands& o = kOps[st.range(0)];
    cpp_dec_float_50 a(o.a), b(o.b), r;
    for (auto _ : st) {
        switch (Op) {
        case 0:
            r = a + b;
            break;
        case 1:
            r = a * b;
            break;
        case 2:
            r = a / b;
            break;
        default: {
            bool lt = a < b;
            benchmark::DoNotOptimize(lt);
            break;
        }
        }
        benchmark::DoNotOptimize(r);
    }
}

#define XQ_BENCH_OP(op, name)                                                                      \
    BENCHMARK(BM_Xdec<op>)->Name("xdec_" name)->Arg(0)->Arg(1)->Arg(2);                            \
    BENCHMARK(BM_Decimal128<op>)->Name("decimal128_" name)->Arg(0)->Arg(1)->Arg(2);                \
    BENCHMARK(BM_CppDecFloat50<op>)->Name("cpp_dec_float_50_" name)->Arg(0)->Arg(1);

XQ_BENCH_OP(0, "add")
XQ_BENCH_OP(1, "mul")
XQ_BENCH_OP(2, "div")
XQ_BENCH_OP(3, "cmp")

void
BM_XdecParse(benchmark::State& st)
{
    SetUpXq();
    const char* t = kOps[st.range(0)].a;
    uint32_t n = (uint32_t)strlen(t);
    xdec x;
    for (auto _ : st) {
        int rc = xdec_from_char(&x, t, n);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_XdecParse)->Name("xdec_parse")->Arg(0)->Arg(1);

void
BM_CppDecFloat50Parse(benchmark::State& st)
{
    const char* t = kOps[st.range(0)].a;
    for (auto _ : st) {
        cpp_dec_float_50 v(t);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_CppDecFloat50Parse)->Name("cpp_dec_float_50_parse")->Arg(0)->Arg(1);

void
BM_StrtodParse(benchmark::State& st)
{
    const char* t = kOps[st.range(0)].a;
    for (auto _ : st) {
        double v = strtod(t, nullptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_StrtodParse)->Name("strtod_parse")->Arg(0)->Arg(1);

void
BM_XdecText(benchmark::State& st)
{
    SetUpXq();
    xdec x = Xq(kOps[st.range(0)].a);
    char buf[64];
    uint32_t n = 0;
    for (auto _ : st) {
        int rc = xdec_to_char2(&x, buf, 63, &n);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_XdecText)->Name("xdec_plain_text")->Arg(0)->Arg(1);

void
BM_CppDecFloat50Text(benchmark::State& st)
{
    cpp_dec_float_50 v(kOps[st.range(0)].a);
    for (auto _ : st) {
        std::string s = v.str(40, std::ios_base::fixed);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CppDecFloat50Text)->Name("cpp_dec_float_50_text")->Arg(0)->Arg(1);

void
BM_ToCharsText(benchmark::State& st)
{
    double v = strtod(kOps[st.range(0)].a, nullptr);
    char buf[64];
    for (auto _ : st) {
        auto res = std::to_chars(buf, buf + sizeof(buf), v);
        benchmark::DoNotOptimize(res);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_ToCharsText)->Name("to_chars_text")->Arg(0)->Arg(1);

// xdec's result of op on operand set k as text.
std::string
XqResult(int op, int k)
{
    xdec a = Xq(kOps[k].a), b = Xq(kOps[k].b), r;
    int rc = op == 0 ? xdec_add(&a, &b, &r) : op == 1 ? xdec_mul(&a, &b, &r) : xdec_div(&a, &b, &r);
    char buf[96];
    uint32_t n = 0;
    if (rc != 0 || xdec_to_char2(&r, buf, sizeof(buf) - 1, &n) != 0) {
        return "";
    }
    return std::string(buf, n);
}

bool
CheckResults()
{
    SetUpXq();
    bool ok = true;
    for (int op = 0; op < 3; op++) {
        for (int k = 0; k < 3; k++) {
            const std::string x = XqResult(op, k);
            cpp_dec_float_50 ca(kOps[k].a), cb(kOps[k].b);
            cpp_dec_float_50 c;
            if (op == 0) {
                c = ca + cb;
            } else if (op == 1) {
                c = ca * cb;
            } else {
                c = ca / cb;
            }
            decimal128 da = D128(kOps[k].a), db = D128(kOps[k].b);
            decimal128 d = op == 0 ? da + db : op == 1 ? da * db : da / db;
            bool good = !x.empty();
            if (good) {
                // Half a unit of the 38th digit from the exact result.
                cpp_dec_float_50 err = cpp_dec_float_50(abs(cpp_dec_float_50(x) - c));
                good = err <= abs(c) * cpp_dec_float_50("5e-38");
                // The 10- and 1-digit sums and products are exact in both;
                // otherwise decimal128 agrees within a few units of its 34th digit.
                decimal128 dx = D128(x.c_str());
                decimal128 diff = d > dx ? d - dx : dx - d;
                if (k != 1 && op < 2) {
                    good = good && d == dx;
                } else {
                    good = good &&
                           diff <= dx * decimal128(1) / D128("100000000000000000000000000000000");
                }
            }
            if (!good) {
                std::fprintf(stderr, "result check failed: op %d, operands %d, xdec %s\n", op, k,
                             x.c_str());
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace

namespace {

std::vector<xq_bench::Aim>
Aims()
{
    std::vector<xq_bench::Aim> aims;
    for (const char* op : {"add", "mul", "div"}) {
        const double aim = std::string(op) == "mul" ? 1.0 : 0.8;
        for (const char* arg : {"/0", "/1"}) {
            aims.push_back(
                {std::string("xdec_") + op + arg, std::string("decimal128_") + op + arg, aim});
        }
    }
    return aims;
}

/* What bounds the 10-digit multiply beside decimal128's. decimal128 keeps a
 * binary coefficient: its product of two 10-digit coefficients is one binary
 * multiply and an exponent sum. xdec's operands and result are the storage form,
 * base-100 digit bytes behind a sign and weight byte, with precision and scale
 * beside them: every multiply reads both forms into binary coefficients and writes
 * the product back as digit bytes. The one-digit operands show the part of that
 * which does not grow with the digits (reading the heads, writing the head, the
 * length, precision and scale); the rest is the digits' conversion. */
void
print_bound(const xq_bench::AimReporter& rep)
{
    const double x1 = rep.Time("xdec_mul/2"), d1 = rep.Time("decimal128_mul/2");
    const double x10 = rep.Time("xdec_mul/0"), d10 = rep.Time("decimal128_mul/0");
    if (x1 <= 0 || d1 <= 0 || x10 <= 0 || d10 <= 0) {
        return;
    }
    std::printf("\nmultiply at 10 digits, what bounds it (medians):\n");
    std::printf("  %-10s xdec %6.1f ns  decimal128 %6.1f ns  %5.2fx\n", "one digit", x1, d1,
                d1 / x1);
    std::printf("  %-10s xdec %6.1f ns  decimal128 %6.1f ns  %5.2fx\n", "10 digits", x10, d10,
                d10 / x10);
    std::printf("  of xdec's %.1f ns over decimal128 at 10 digits, %.1f ns come with the storage\n"
                "  form at any digit count (reading two forms, writing one: one digit shows it)\n"
                "  and %.1f ns with converting 10 digit bytes in and 10 out; decimal128 keeps its\n"
                "  coefficient binary and converts nothing. Bound by the storage form's\n"
                "  conversion, which every operation on the form pays.\n",
                x10 - d10, x1 - d1, (x10 - d10) - (x1 - d1));
}

}  // namespace

int
main(int argc, char** argv)
{
    if (!CheckResults()) {
        return 1;
    }
    return xq_bench::RunWithAims(argc, argv, Aims(), print_bound);
}
