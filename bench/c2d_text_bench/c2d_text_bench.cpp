// ns per value of SLONG and DOUBLE (shortest form) into VARCHAR through the
// dispatcher, beside std::to_chars and fmt::format_to; MB/s of UTF-8 text into
// a CHAR column of a GBK server, beside ICU ucnv_convertEx.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <string.h>
#include <unicode/ucnv.h>

#include <charconv>
#include <string>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_cvt_int.h"

namespace {

// Measures conversions through vexa_ctype2dtype beside library routines doing similar work. The
// number runs make their 4096 inputs first, then EachValue converts one per iteration, so the time
// per iteration is the time per value; IntoVarchar wraps the dispatcher call for it. The text runs
// convert one whole text per iteration and report source bytes per second. Ctx fills the settings
// that the dispatcher runs have in common and takes the server code and modes as parameters.
vexa_zone_info
Ctx(int32_t server, int32_t mode, uint8_t fnum_mode)
{
    vexa_zone_info zi{};
    memcpy(zi.num_chars, ".,", 3);
    zi.code.local_code = PG_UTF8;
    zi.code.svr_code = server;
    zi.code.cnvt_mode = mode;
    zi.app_code = PG_UTF8;
    zi.chr_trunc = 1;
    zi.space_trunc = 1;
    zi.fnum2char_mode = fnum_mode;
    return zi;
}

std::vector<int32_t>
Ints()
{
    std::vector<int32_t> v(4096);
    uint32_t x = 12345;
    for (int32_t& e : v) {
        x = x * 1103515245u + 12345u;
        // The signed shift by 0 to 23 bits keeps the sign and spreads the magnitudes, so the digit
        // counts vary: a shift of 23 leaves -256 to 255, a shift of 0 the full 32-bit range.
        e = static_cast<int32_t>(x) >> (x % 24);
    }
    return v;
}

std::vector<double>
Doubles()
{
    std::vector<double> v(4096);
    uint64_t x = 99;
    for (double& e : v) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // x >> 11 is a 53-bit integer, which a double holds exactly, and dividing by a power of
        // two from 2^0 to 2^49 loses nothing. The results are never negative.
        e = static_cast<double>(x >> 11) / static_cast<double>(1ull << (x % 50));
    }
    return v;
}

// put(dst, value) once per iteration, cycling through the 4096 inputs; its result
// and the buffer are kept from the optimiser.
template <size_t kDst, class T, class Put>
void
EachValue(benchmark::State& st, const std::vector<T>& in, Put put)
{
    char dst[kDst];
    size_t i = 0;
    for (auto _ : st) {
        // The mask wraps the index from 4095 to 0, so in must hold at least 4096 elements.
        benchmark::DoNotOptimize(put(dst, in[i++ & 4095]));
        benchmark::DoNotOptimize(dst);
    }
}

// The dispatcher into VARCHAR(width) of a UTF-8 server.
template <size_t kDst, class T>
void
IntoVarchar(benchmark::State& st, const std::vector<T>& in, int16_t c_type, int32_t width)
{
    vexa_zone_info zi = Ctx(PG_UTF8, 0, 2);
    vexa_type_desc td{VSQL_VARCHAR, width, 0, nullptr};
    EachValue<kDst>(st, in, [&](char* dst, const T& v) {
        uint64_t w, c, t;
        return vexa_ctype2dtype(&v, static_cast<int64_t>(sizeof(T)), c_type, dst, kDst, &td, &zi,
                                &w, &c, &t);
    });
}

void
SlongVexa(benchmark::State& st)
{
    // The longest value, -2147483648, takes 11 characters, so it fits both VARCHAR(20) and the
    // 32-byte buffer.
    IntoVarchar<32>(st, Ints(), VSQL_C_SLONG, 20);
}
BENCHMARK(SlongVexa);

void
SlongToChars(benchmark::State& st)
{
    EachValue<32>(st, Ints(),
                  [](char* dst, int32_t v) { return std::to_chars(dst, dst + 32, v).ptr; });
}
BENCHMARK(SlongToChars);

void
SlongFmt(benchmark::State& st)
{
    EachValue<32>(st, Ints(),
                  [](char* dst, int32_t v) { return fmt::format_to_n(dst, 32, "{}", v).out; });
}
BENCHMARK(SlongFmt);

void
DoubleVexa(benchmark::State& st)
{
    IntoVarchar<64>(st, Doubles(), VSQL_C_DOUBLE, 40);
}
BENCHMARK(DoubleVexa);

void
DoubleToChars(benchmark::State& st)
{
    EachValue<64>(st, Doubles(), [](char* dst, double v) {
        // Without a precision argument, to_chars writes the shortest digits that read back as the
        // same double.
        return std::to_chars(dst, dst + 64, v, std::chars_format::scientific).ptr;
    });
}
BENCHMARK(DoubleToChars);

void
DoubleFmt(benchmark::State& st)
{
    EachValue<64>(st, Doubles(),
                  [](char* dst, double v) { return fmt::format_to_n(dst, 64, "{:e}", v).out; });
}
BENCHMARK(DoubleFmt);

// About 8 KiB of mixed SQL and Han text, within one CHAR value.
std::string
Utf8Text()
{
    const std::string line =
        "SELECT name FROM customers WHERE city = '北京' AND note LIKE '%数据库客户端%';\n";
    std::string t;
    // Adds whole lines only, so no multi-byte character is cut. A line is 87 bytes in UTF-8, so
    // the loop ends at 91 lines, 7917 bytes; one more would make 8004.
    while (t.size() + line.size() < 8000) {
        t += line;
    }
    return t;
}

void
Utf8ToGbkVexa(benchmark::State& st)
{
    std::string text = Utf8Text();
    vexa_zone_info zi = Ctx(PG_GBK, 1, 1);
    vexa_type_desc td{VSQL_CHAR, 8000, 0, nullptr};
    std::vector<char> dst(8192);
    for (auto _ : st) {
        uint64_t w, c, t;
        int32_t rc = vexa_ctype2dtype(text.data(), static_cast<int64_t>(text.size()), VSQL_C_NCHAR,
                                      dst.data(), dst.size(), &td, &zi, &w, &c, &t);
        if (rc != VEXA_CODE_SUCCESS) {
            st.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(Utf8ToGbkVexa);

void
Utf8ToGbkIcu(benchmark::State& st)
{
    std::string text = Utf8Text();
    UErrorCode err = U_ZERO_ERROR;
    UConverter* from = ucnv_open("UTF-8", &err);
    UConverter* to = ucnv_open("GBK", &err);
    // ICU calls return at once when err already holds a failure, so one test covers both opens.
    if (U_FAILURE(err)) {
        st.SkipWithError("no ICU converter");
        return;
    }
    std::vector<char> dst(8192);
    std::vector<UChar> pivot(1024);
    for (auto _ : st) {
        // ucnv_convertEx advances these pointers, so each pass sets them afresh; equal ps and pt
        // mean an empty pivot.
        char* target = dst.data();
        const char* source = text.data();
        UChar* ps = pivot.data();
        UChar* pt = pivot.data();
        err = U_ZERO_ERROR;
        // The two true flags reset the converters, so they can be reused in each pass, and mark
        // the end of the input.
        ucnv_convertEx(to, from, &target, dst.data() + dst.size(), &source,
                       text.data() + text.size(), pivot.data(), &ps, &pt,
                       pivot.data() + pivot.size(), true, true, &err);
        if (U_FAILURE(err)) {
            st.SkipWithError("ICU conversion failed");
            break;
        }
        // The column is CHAR(8000): pad like the converter does.
        size_t n = static_cast<size_t>(target - dst.data());
        // The 8 Han characters of a line shrink from 3 bytes to 2, so 7917 source bytes become
        // 7189 and 811 blanks follow.
        if (n < 8000) {
            memset(dst.data() + n, ' ', 8000 - n);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
    ucnv_close(from);
    ucnv_close(to);
}
BENCHMARK(Utf8ToGbkIcu);

}  // namespace
