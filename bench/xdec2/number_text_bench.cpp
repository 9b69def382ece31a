// Floating-point and integer text, ns per value: the shortest double text beside
// std::to_chars, fmt and double-conversion's ToShortest; text to double beside
// strtod, std::from_chars and fast_float; text to int64 beside std::from_chars;
// decimals from and to doubles. The aims, printed last: text to double at least
// 0.8x fast_float, the shortest text at least 0.9x std::to_chars. Each routine's
// answers for every value are checked once after its timed loop: the shortest text
// has std::to_chars' digits and exponent, a parsed text or integer is the one
// std::from_chars gives, a decimal made from a double holds the digits the
// DOUBLE_TO_DEC_MASK rule prints, and a decimal's double is strtod of its text.
#include <benchmark/benchmark.h>

#include <double-conversion/double-conversion.h>
#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "xq/calc.h"
#include "xq/xdec.h"

namespace {

// Times number conversions over fixed pseudo-random inputs and compares the library's answers with
// reference ones. Doubles and IntTexts draw from fixed seeds and DoubleTexts prints the doubles,
// so rival routines meet the same values in the same order on every run. A benchmark fetches its
// inputs first, hands one conversion to PerValue for timing and, where the library is under test,
// passes the outcome of FirstDiffering to Check. The expected answers come from ReadSci, DecText
// and MaskText, which turn texts into forms that compare regardless of layout.
constexpr size_t kValues = 4096;

// The vector is built on the first call and shared from then on. Callers take the reference before
// their timed loop, so the generation is not in any figure.
const std::vector<double>&
Doubles()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(42);
        std::vector<double> out;
        while (out.size() < kValues) {
            // Random bits rather than a random real spread the binary exponent evenly, so tiny and
            // huge magnitudes are as common as those near 1. The filter drops NaN, infinities,
            // zero and subnormals; it keeps about 797 of the 2048 exponents, so some 10,500 draws
            // fill the 4096 places.
            uint64_t bits = rng();
            double d;
            memcpy(&d, &bits, sizeof d);
            if (std::isfinite(d) && std::fabs(d) > 1e-120 && std::fabs(d) < 1e120) {
                out.push_back(d);
            }
        }
        return out;
    }();
    return v;
}

const std::vector<std::string>&
DoubleTexts()
{
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        for (double d : Doubles()) {
            char buf[32];
            // With no format given, to_chars picks the shorter of fixed and exponent form, so the
            // parsers meet both. It writes no terminator, hence the string is built up to r.ptr.
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            out.emplace_back(buf, r.ptr);
        }
        return out;
    }();
    return v;
}

const std::vector<std::string>&
IntTexts()
{
    static const std::vector<std::string> v = [] {
        std::mt19937_64 rng(7);
        std::vector<std::string> out;
        for (size_t i = 0; i < kValues; i++) {
            // The shift of 0 to 62 varies the length of the numbers: 62 leaves 0 to 3, a single
            // digit, while 0 keeps all 64 bits. Only a shift of 0 can leave the top bit set, so
            // that is the only source of negative values.
            out.push_back(std::to_string((int64_t)(rng() >> (rng() % 63))));
        }
        return out;
    }();
    return v;
}

// The significant digits and the decimal exponent of a scientific text, "1.25e-3"
// or "1.25E-03" alike ("125", -3); empty digits when it does not read.
struct Sci {
    // Holds no sign; a caller that cares must compare it separately.
    std::string digits;
    int exp = 0;
    bool operator==(const Sci& o) const { return digits == o.digits && exp == o.exp; }
};

Sci
ReadSci(const char* p, size_t n)
{
    Sci s;
    size_t i = 0;
    if (i < n && p[i] == '-') {
        i++;
    }
    for (; i < n && p[i] != 'e' && p[i] != 'E'; i++) {
        if (p[i] >= '0' && p[i] <= '9') {
            s.digits.push_back(p[i]);
        } else if (p[i] != '.') {
            return {};
        }
    }
    // Without an exponent letter i has reached n, and with a letter at the very end i + 1 equals
    // n. Both give the empty result, and past this point at least one character follows the
    // letter.
    if (i + 1 >= n) {
        return {};
    }
    // The copy supplies the terminator atoi needs, since p is bounded only by n.
    s.exp = std::atoi(std::string(p + i + 1, n - i - 1).c_str());
    // The exponent belongs to the first digit, so trailing zeros carry no value: "1.500e2" and
    // "1.5e2" both become ("15", 2). One digit is kept so that "0.0e0" gives "0" and not the empty
    // digits that mean failure.
    while (s.digits.size() > 1 && s.digits.back() == '0') {
        s.digits.pop_back();
    }
    return s;
}

// The first value whose answer differs, or -1 when every one agrees.
template <typename Same>
long
FirstDiffering(size_t n, Same same)
{
    for (size_t i = 0; i < n; i++) {
        if (!same(i)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// A result of -1 leaves the run as it is; an index marks it as failed. The inputs are the same on
// every run, so the reported index leads back to the same value.
void
Check(benchmark::State& st, long differing, const char* what)
{
    if (differing >= 0) {
        const std::string why =
            std::string(what) + " differs at value " + std::to_string(differing);
        st.SkipWithError(why.c_str());
    }
}

// The double strtod reads from a decimal's text.
double
DecText(const xdec& x)
{
    char buf[64];
    uint32_t n = 0;
    xdec_to_char(&x, buf, sizeof buf - 1, &n);
    return strtod(buf, nullptr);
}

// The double strtod reads from the text DOUBLE_TO_DEC_MASK prints d with: 15
// significant digits at mask 0, 16 outside 1e-4..1e15 at mask 1, else the shortest.
double
MaskText(double d)
{
    char buf[64];
    const int mask = calc_var_get_double_to_dec_mask(nullptr);
    // Both ends of the plain range differ: 1e15 itself takes the exponent branch, 1e-4 itself does
    // not. At mask 0 the double 0.30000000000000004 prints as 0.3, so the result here may differ
    // from d.
    if (mask == 0 || (mask == 1 && !(d >= 1e15 || d <= -1e15 || (d > -1e-4 && d < 1e-4)))) {
        snprintf(buf, sizeof buf, "%.15g", d);
    } else if (mask == 1) {
        snprintf(buf, sizeof buf, "%.15e", d);
    } else {
        // One byte is held back for the terminator, which to_chars does not write and strtod
        // needs.
        auto r = std::to_chars(buf, buf + sizeof buf - 1, d);
        *r.ptr = '\0';
    }
    return strtod(buf, nullptr);
}

// Each iteration converts one value, so the time per iteration is the time per value. The index
// wraps from n - 1 to 0, which requires n to be above zero. The call and the wrap are part of
// every figure, the rivals' included.
template <typename F>
void
PerValue(benchmark::State& st, size_t n, F f)
{
    size_t i = 0;
    for (auto _ : st) {
        f(i);
        i = (i + 1) % n;
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

void
BM_Shortest_Xq(benchmark::State& st)
{
    const auto& d = Doubles();
    char buf[32];
    PerValue(st, d.size(), [&](size_t i) {
        benchmark::DoNotOptimize(xq_double_to_shortest_decimal_buf('.', buf, d[i]));
        // Makes the compiler assume buf is read, so the writes to it cannot be dropped.
        benchmark::ClobberMemory();
    });
    Check(st,
          FirstDiffering(d.size(),
                         [&](size_t i) {
                             const int n = xq_double_to_shortest_decimal_buf('.', buf, d[i]);
                             char want[32];
                             auto r = std::to_chars(want, want + sizeof want, d[i],
                                                    std::chars_format::scientific);
                             const Sci got = ReadSci(buf, static_cast<size_t>(n));
                             // Two failed reads would compare equal, so empty digits are refused
                             // first. The sign is compared here because ReadSci skips it.
                             return !got.digits.empty() && (buf[0] == '-') == std::signbit(d[i]) &&
                                    got == ReadSci(want, static_cast<size_t>(r.ptr - want));
                         }),
          "the shortest text");
}

void
BM_Shortest_ToChars(benchmark::State& st)
{
    const auto& d = Doubles();
    char buf[32];
    PerValue(st, d.size(), [&](size_t i) {
        // Asks for exponent form explicitly, unlike DoubleTexts, so no time goes into choosing
        // between layouts.
        benchmark::DoNotOptimize(
            std::to_chars(buf, buf + sizeof buf, d[i], std::chars_format::scientific));
        benchmark::ClobberMemory();
    });
}

void
BM_Shortest_Fmt(benchmark::State& st)
{
    const auto& d = Doubles();
    char buf[32];
    PerValue(st, d.size(), [&](size_t i) {
        benchmark::DoNotOptimize(fmt::format_to(buf, "{}", d[i]));
        benchmark::ClobberMemory();
    });
}

void
BM_Shortest_DoubleConversion(benchmark::State& st)
{
    // This converter is a shared instance, so building one is not timed.
    const auto& conv = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
    const auto& d = Doubles();
    char buf[64];
    PerValue(st, d.size(), [&](size_t i) {
        // A builder appends and cannot be written to after Finalize, so each value needs a new
        // one; its set-up and terminator are part of the figure.
        double_conversion::StringBuilder sb(buf, sizeof buf);
        benchmark::DoNotOptimize(conv.ToShortest(d[i], &sb));
        benchmark::DoNotOptimize(sb.Finalize());
    });
}

void
BM_Parse_Xq(benchmark::State& st)
{
    const auto& t = DoubleTexts();
    PerValue(st, t.size(), [&](size_t i) {
        double v;
        benchmark::DoNotOptimize(xq_double_from_char(t[i].data(), (uint32_t)t[i].size(), &v, 0));
        benchmark::DoNotOptimize(v);
    });
    Check(st,
          FirstDiffering(t.size(),
                         [&](size_t i) {
                             // The two start values differ, so a parse that fails and leaves its
                             // output alone cannot pass as a match. The memcmp compares bits,
                             // which also tells -0 from 0.
                             double v = 0, want = 1;
                             std::from_chars(t[i].data(), t[i].data() + t[i].size(), want);
                             return xq_double_from_char(t[i].data(), (uint32_t)t[i].size(), &v,
                                                        0) == 0 &&
                                    memcmp(&v, &want, sizeof v) == 0;
                         }),
          "the parsed double");
}

void
BM_Parse_Strtod(benchmark::State& st)
{
    const auto& t = DoubleTexts();
    // strtod takes no length, so it finds the end of the text itself and relies on the terminator
    // from c_str().
    PerValue(st, t.size(),
             [&](size_t i) { benchmark::DoNotOptimize(strtod(t[i].c_str(), nullptr)); });
}

void
BM_Parse_FromChars(benchmark::State& st)
{
    const auto& t = DoubleTexts();
    PerValue(st, t.size(), [&](size_t i) {
        double v;
        benchmark::DoNotOptimize(std::from_chars(t[i].data(), t[i].data() + t[i].size(), v));
        benchmark::DoNotOptimize(v);
    });
}

void
BM_Parse_FastFloat(benchmark::State& st)
{
    const auto& t = DoubleTexts();
    PerValue(st, t.size(), [&](size_t i) {
        double v;
        benchmark::DoNotOptimize(fast_float::from_chars(t[i].data(), t[i].data() + t[i].size(), v));
        benchmark::DoNotOptimize(v);
    });
}

void
BM_Str2int64_Xq(benchmark::State& st)
{
    const auto& t = IntTexts();
    PerValue(st, t.size(), [&](size_t i) {
        int64_t v = 0;
        benchmark::DoNotOptimize(str2int64(nullptr, t[i].data(), (uint32_t)t[i].size(), &v));
        benchmark::DoNotOptimize(v);
    });
    Check(st,
          FirstDiffering(t.size(),
                         [&](size_t i) {
                             // As in BM_Parse_Xq, unequal start values keep two untouched outputs
                             // from agreeing.
                             int64_t v = 0, want = 1;
                             std::from_chars(t[i].data(), t[i].data() + t[i].size(), want);
                             return str2int64(nullptr, t[i].data(), (uint32_t)t[i].size(), &v) ==
                                        0 &&
                                    v == want;
                         }),
          "the parsed integer");
}

void
BM_Str2int64_FromChars(benchmark::State& st)
{
    const auto& t = IntTexts();
    PerValue(st, t.size(), [&](size_t i) {
        int64_t v = 0;
        benchmark::DoNotOptimize(std::from_chars(t[i].data(), t[i].data() + t[i].size(), v));
        benchmark::DoNotOptimize(v);
    });
}

void
BM_XdecFromDouble(benchmark::State& st)
{
    const auto& d = Doubles();
    PerValue(st, d.size(), [&](size_t i) {
        xdec x;
        benchmark::DoNotOptimize(xdec_from_double(nullptr, &x, d[i]));
        // Keeps the whole decimal alive, not just the status the call returns.
        benchmark::DoNotOptimize(x);
    });
    Check(st,
          FirstDiffering(d.size(),
                         [&](size_t i) {
                             xdec x;
                             // Both sides are read back as doubles, so a decimal printed as 100
                             // and a text in exponent form still agree.
                             return xdec_from_double(nullptr, &x, d[i]) == 0 &&
                                    DecText(x) == MaskText(d[i]);
                         }),
          "the decimal of a double");
}

void
BM_XdecGetDouble(benchmark::State& st)
{
    // Converted once, ahead of the loop, so only the way back to double is timed.
    // BM_XdecFromDouble checks these same conversions.
    static const std::vector<xdec> decs = [] {
        std::vector<xdec> out;
        for (double d : Doubles()) {
            xdec x;
            xdec_from_double(nullptr, &x, d);
            out.push_back(x);
        }
        return out;
    }();
    PerValue(st, decs.size(), [&](size_t i) {
        int err;
        benchmark::DoNotOptimize(xdec_get_double(nullptr, &decs[i], &err, 0));
    });
    Check(st,
          FirstDiffering(decs.size(),
                         [&](size_t i) {
                             // Starts nonzero, so a call that never sets it fails the check.
                             int err = 1;
                             const double v = xdec_get_double(nullptr, &decs[i], &err, 0);
                             // The reference is the decimal's own text and not the double it came
                             // from, since the mask may have rounded that one away:
                             // 0.30000000000000004 can be held as 0.3.
                             return err == 0 && v == DecText(decs[i]);
                         }),
          "the double of a decimal");
}

}  // namespace

BENCHMARK(BM_Shortest_Xq);
BENCHMARK(BM_Shortest_ToChars);
BENCHMARK(BM_Shortest_Fmt);
BENCHMARK(BM_Shortest_DoubleConversion);
BENCHMARK(BM_Parse_Xq);
BENCHMARK(BM_Parse_Strtod);
BENCHMARK(BM_Parse_FromChars);
BENCHMARK(BM_Parse_FastFloat);
BENCHMARK(BM_Str2int64_Xq);
BENCHMARK(BM_Str2int64_FromChars);
BENCHMARK(BM_XdecFromDouble);
BENCHMARK(BM_XdecGetDouble);

// The pairs refer to benchmarks by name, so renaming a function means changing its string here
// too. At 0.8, a rival taking 10 ns allows 12.5 ns; at 0.9, about 11.1 ns.
XQ_BENCH_AIMS_MAIN({{"BM_Parse_Xq", "BM_Parse_FastFloat", 0.8},
                    {"BM_Shortest_Xq", "BM_Shortest_ToChars", 0.9}})
