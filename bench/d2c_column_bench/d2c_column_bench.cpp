// Rows per second of column-wise delivery over 1,000,000-row columns.
#include <benchmark/benchmark.h>
#include <string.h>
#include <unicode/ustring.h>

#include <charconv>
#include <string>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_d2c_int.h"

namespace {

constexpr uint32_t kRows = 1000000;

vexa_zone_info
ctx(int32_t app_code)
{
    vexa_zone_info zi{};
    memcpy(zi.num_chars, ".,", 3);
    zi.compat = 1;
    zi.code.local_code = PG_UTF8;
    zi.code.svr_code = PG_UTF8;
    zi.app_code = app_code;
    zi.chr_chk = 1;
    zi.terminate = 1;
    zi.fnum2char_mode = 2;
    return zi;
}

// One fixed-cell column and the application arrays of one call.
template <typename T> struct Fixture {
    std::vector<T> cells;
    std::vector<uint8_t> states;
    bdta3_coldata data{};
    bdta3_col col{};
    std::vector<char> out;
    std::vector<int64_t> ind;
    std::vector<uint8_t> flags;
    vexa_fill_info fill{};
    vexa_row_err_info err{};

    Fixture(int64_t elem, void (*make)(std::vector<T>&))
        : cells(kRows), states(kRows, 1), out(static_cast<size_t>(kRows * elem)), ind(kRows),
          flags(kRows)
    {
        make(cells);
        data.states = states.data();
        data.values = cells.data();
        col.all_not_null = 1;
        col.data = &data;
        fill = {out.data(), elem, ind.data(), ind.data(), nullptr};
        err.row_failed = flags.data();
        err.row_failed_capacity = kRows;
    }

    void run(benchmark::State& st, int32_t dtype, int16_t ctype, int32_t app_code)
    {
        vexa_type_desc td{dtype, 0, 0, nullptr};
        vexa_zone_info zi = ctx(app_code);
        for (auto _ : st) {
            int32_t rc =
                vexa_dtype2ctype_ex(&td, &col, 0, kRows, ctype, &zi, nullptr, nullptr, &fill, &err);
            benchmark::DoNotOptimize(rc);
        }
        st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRows);
    }
};

void
ints(std::vector<int32_t>& v)
{
    for (uint32_t i = 0; i < kRows; ++i) {
        v[i] = static_cast<int32_t>(i * 2654435761u);
    }
}

void
bigints(std::vector<int64_t>& v)
{
    for (uint32_t i = 0; i < kRows; ++i) {
        v[i] = static_cast<int64_t>(i) * 0x9E3779B97F4A7C15LL;
    }
}

void
doubles(std::vector<double>& v)
{
    for (uint32_t i = 0; i < kRows; ++i) {
        v[i] = i * 1.25 - 7000.5;
    }
}

void
IntToSlong(benchmark::State& st)
{
    Fixture<int32_t> f(4, ints);
    f.run(st, VSQL_INT, VSQL_C_SLONG, PG_UTF8);
}

void
BigintToSbigint(benchmark::State& st)
{
    Fixture<int64_t> f(8, bigints);
    f.run(st, VSQL_BIGINT, VSQL_C_SBIGINT, PG_UTF8);
}

template <typename T>
void
MemcpyAnchor(benchmark::State& st)
{
    std::vector<T> cells(kRows);
    std::vector<T> out(kRows);
    std::vector<int64_t> ind(kRows);
    for (auto _ : st) {
        memcpy(out.data(), cells.data(), kRows * sizeof(T));
        for (uint32_t i = 0; i < kRows; ++i) {
            ind[i] = sizeof(T);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(ind.data());
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRows);
}

void
IntToNchar(benchmark::State& st)
{
    Fixture<int32_t> f(16, ints);
    f.run(st, VSQL_INT, VSQL_C_NCHAR, PG_UTF8);
}

void
DoubleToNchar(benchmark::State& st)
{
    Fixture<double> f(32, doubles);
    f.run(st, VSQL_DOUBLE, VSQL_C_NCHAR, PG_UTF8);
}

template <typename T, int Elem>
void
ToCharsAnchor(benchmark::State& st)
{
    std::vector<T> cells(kRows);
    for (uint32_t i = 0; i < kRows; ++i) {
        cells[i] = static_cast<T>(i * 1.25 - 7000.5);
    }
    std::vector<char> out(static_cast<size_t>(kRows) * Elem);
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; ++i) {
            char* p = out.data() + static_cast<size_t>(i) * Elem;
            auto r = std::to_chars(p, p + Elem - 1, cells[i]);
            *r.ptr = '\0';
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRows);
}

// VARCHAR cells of UTF-8 text into UTF-16 elements.
struct TextColumn {
    std::vector<std::string> texts;
    std::vector<bdta3_colstr> cells;
    std::vector<uint8_t> states;
    bdta3_coldata data{};
    bdta3_col col{};

    TextColumn() : texts(kRows), cells(kRows), states(kRows, 1)
    {
        for (uint32_t i = 0; i < kRows; ++i) {
            texts[i] = "caf\xc3\xa9 n\xc2\xb0" + std::to_string(i);
            cells[i] = {static_cast<int32_t>(texts[i].size()), 0, texts[i].data()};
        }
        data.states = states.data();
        data.values = cells.data();
        col.all_not_null = 1;
        col.data = &data;
    }
};

constexpr int64_t kWideElem = 64;

void
VarcharToWchar(benchmark::State& st)
{
    TextColumn tc;
    std::vector<char> out(static_cast<size_t>(kRows) * kWideElem);
    std::vector<int64_t> ind(kRows);
    std::vector<uint8_t> flags(kRows);
    vexa_fill_info fill{out.data(), kWideElem, ind.data(), ind.data(), nullptr};
    vexa_row_err_info err{};
    err.row_failed = flags.data();
    err.row_failed_capacity = kRows;
    vexa_type_desc td{VSQL_VARCHAR, 100, 0, nullptr};
    vexa_zone_info zi = ctx(12);
    for (auto _ : st) {
        int32_t rc = vexa_dtype2ctype_ex(&td, &tc.col, 0, kRows, VSQL_C_NCHAR, &zi, nullptr,
                                         nullptr, &fill, &err);
        benchmark::DoNotOptimize(rc);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRows);
}

void
IcuAnchor(benchmark::State& st)
{
    TextColumn tc;
    std::vector<UChar> out(static_cast<size_t>(kRows) * (kWideElem / 2));
    for (auto _ : st) {
        for (uint32_t i = 0; i < kRows; ++i) {
            UErrorCode ec = U_ZERO_ERROR;
            int32_t n = 0;
            u_strFromUTF8(out.data() + static_cast<size_t>(i) * (kWideElem / 2), kWideElem / 2, &n,
                          tc.cells[i].data, tc.cells[i].len, &ec);
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kRows);
}

BENCHMARK(IntToSlong)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyAnchor<int32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BigintToSbigint)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyAnchor<int64_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(IntToNchar)->Unit(benchmark::kMillisecond);
BENCHMARK(ToCharsAnchor<int32_t, 16>)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleToNchar)->Unit(benchmark::kMillisecond);
BENCHMARK(ToCharsAnchor<double, 32>)->Unit(benchmark::kMillisecond);
BENCHMARK(VarcharToWchar)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
