// The text-to-double reader against std::from_chars: random doubles in several
// written forms (shortest, 17, 20 and 40 digits), random short mantissas over the
// whole exponent range, texts near the halfway points between doubles, and digit
// runs with leading zeros and points at every place (the eight-digit groups).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "xq/xdec.h"

namespace {

// 0 when ours and the library agree on the text (ours may say out of range where
// the library does, with an infinity or a zero), else a message.
std::string
Disagreement(const std::string& t, char dec = '.')
{
    std::string lib_text = t;
    if (dec != '.') {
        std::replace(lib_text.begin(), lib_text.end(), dec, '.');
    }
    double want = 0;
    auto r = std::from_chars(lib_text.data(), lib_text.data() + lib_text.size(), want);
    if (r.ptr != lib_text.data() + lib_text.size()) {
        return "";  // not a text both grammars share
    }
    double got = 0;
    const int rc =
        xq_double_from_char_with_nls(t.data(), (uint32_t)t.size(), &got, 0, (uint8_t)dec);
    if (rc != 0) {
        return t + ": code " + std::to_string(rc);
    }
    if (r.ec == std::errc::result_out_of_range) {
        return (got == 0 || std::isinf(got)) ? "" : t + ": a finite non-zero value";
    }
    if (memcmp(&got, &want, sizeof got) != 0) {
        char buf[64];
        snprintf(buf, sizeof buf, ": ours %.17g, library %.17g", got, want);
        return t + buf;
    }
    return "";
}

double
RandomDouble(std::mt19937_64& rng)
{
    for (;;) {
        const uint64_t bits = rng();
        double x;
        memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x)) {
            return x;
        }
    }
}

TEST(DoubleReader, MatchesLibraryOnRandomDoubles)
{
    std::mt19937_64 rng(70);
    int bad = 0;
    for (int i = 0; i < 300000 && bad < 5; i++) {
        const double x = RandomDouble(rng);
        char buf[128];
        std::string forms[4];
        auto r = std::to_chars(buf, buf + sizeof buf, x);
        forms[0].assign(buf, r.ptr);
        for (int k = 1; k < 4; k++) {
            snprintf(buf, sizeof buf, "%.*e", k == 1 ? 16 : k == 2 ? 19 : 39, x);
            forms[k] = buf;
        }
        for (const std::string& t : forms) {
            std::string why = Disagreement(t);
            if (!why.empty()) {
                ADD_FAILURE() << why;
                bad++;
            }
        }
    }
}

TEST(DoubleReader, MatchesLibraryOnShortMantissas)
{
    std::mt19937_64 rng(71);
    int bad = 0;
    for (int i = 0; i < 300000 && bad < 5; i++) {
        const int digits = 1 + (int)(rng() % 19);
        uint64_t m = rng() % 10000000000000000000ull;
        std::string t = std::to_string(m).substr(0, (size_t)digits);
        const int e = (int)(rng() % 700) - 360;
        t += "e" + std::to_string(e);
        std::string why = Disagreement(t);
        if (!why.empty()) {
            ADD_FAILURE() << why;
            bad++;
        }
    }
}

// Texts at, just below and just above the midpoint of two neighbouring doubles,
// where one wrong bit of the product changes the result.
TEST(DoubleReader, MatchesLibraryNearHalfway)
{
    std::mt19937_64 rng(72);
    int bad = 0;
    for (int i = 0; i < 100000 && bad < 5; i++) {
        const double x = std::fabs(RandomDouble(rng));
        const double next = std::nextafter(x, INFINITY);
        if (std::isinf(next)) {
            continue;
        }
        // The midpoint is exact in the x87 format (64-bit significand).
        const long double mid = ((long double)x + (long double)next) / 2;
        char buf[160];
        snprintf(buf, sizeof buf, "%.60Le", mid);
        const std::string full = buf;
        const size_t e = full.find('e');
        const std::string digits = full.substr(0, e), exp = full.substr(e);
        for (size_t keep : {18u, 19u, 20u, 21u, 25u, 40u, 62u}) {
            std::string t = digits.substr(0, std::min(keep, digits.size())) + exp;
            std::string why = Disagreement(t);
            if (!why.empty()) {
                ADD_FAILURE() << why;
                bad++;
            }
        }
    }
    // Exact ties of small integers and of halves, to even either way.
    for (const char* t :
         {"9007199254740993", "9007199254740995", "9007199254740993.0", "4503599627370496.5",
          "4503599627370497.5", "1.8014398509481985e16", "1.8014398509481987e16",
          "2.2250738585072011e-308", "2.2250738585072012e-308", "1.7976931348623157e308",
          "1.7976931348623158e308", "1.7976931348623159e308", "4.9e-324", "2.4703282292062327e-324",
          "2.4703282292062328e-324"}) {
        EXPECT_EQ(Disagreement(t), "");
    }
}

// Digit runs of every length with leading zeros, points anywhere and both
// decimal characters.
TEST(DoubleReader, MatchesLibraryOnDigitRuns)
{
    std::mt19937_64 rng(73);
    int bad = 0;
    for (int i = 0; i < 200000 && bad < 5; i++) {
        std::string t(rng() % 4 == 0 ? rng() % 12 : 0, '0');
        const int n = 1 + (int)(rng() % 40);
        for (int k = 0; k < n; k++) {
            t += (char)('0' + rng() % 10);
        }
        const char dec = rng() % 3 == 0 ? ',' : '.';
        if (rng() % 4 != 0) {
            t.insert(rng() % (t.size() + 1), 1, dec);
        }
        if (rng() % 2 == 0) {
            t += "e" + std::to_string((int)(rng() % 80) - 40);
        }
        std::string why = Disagreement(t, dec);
        if (!why.empty()) {
            ADD_FAILURE() << why;
            bad++;
        }
    }
}

}  // namespace
