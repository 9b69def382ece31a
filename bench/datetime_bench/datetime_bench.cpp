// Rows per second of a TIMESTAMP block column fetched column-wise into C TIMESTAMP
// structures and into NCHAR text without a format, beside strftime + snprintf of
// the fraction and {fmt} chrono formatting of the same values; ns per value of
// text into a TIMESTAMP parameter beside strptime.
#include <benchmark/benchmark.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "xq/xqtime.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr uint32_t kRows = 100000;
constexpr int32_t kTimestamp = 16;
constexpr int64_t kTextElem = 40;

vexa_zone_info
ctx()
{
    vexa_zone_info zi{};
    memcpy(zi.num_chars, ".,", 3);
    zi.compat = 1;
    zi.code.local_code = PG_UTF8;
    zi.code.svr_code = PG_UTF8;
    zi.app_code = PG_UTF8;
    zi.svr_side = -1;
    zi.chr_chk = 1;
    zi.terminate = 1;
    return zi;
}

// The same instants three ways: block cells, broken-down times and nanoseconds.
struct Values {
    std::vector<xqtime> cells;
    std::vector<struct tm> tms;
    std::vector<uint32_t> nanos;
    std::vector<std::string> texts;

    Values() : cells(kRows), tms(kRows), nanos(kRows), texts(kRows)
    {
        for (uint32_t i = 0; i < kRows; ++i) {
            int year = 1970 + static_cast<int>(i % 80);
            int month = 1 + static_cast<int>(i % 12);
            int day = 1 + static_cast<int>(i % 28);
            int hour = static_cast<int>(i % 24), minute = static_cast<int>(i % 60);
            int second = static_cast<int>((i * 7) % 60);
            uint32_t ns = (i * 1237u) % 1000000u * 1000u;
            uint8_t* b = cells[i].b;
            b[0] = static_cast<uint8_t>(year & 0xff);
            b[1] = static_cast<uint8_t>(year >> 8);
            b[2] = static_cast<uint8_t>(month);
            b[3] = static_cast<uint8_t>(day);
            b[4] = static_cast<uint8_t>(hour);
            b[5] = static_cast<uint8_t>(minute);
            b[6] = static_cast<uint8_t>(second);
            b[7] = static_cast<uint8_t>(ns & 0xff);
            b[8] = static_cast<uint8_t>((ns >> 8) & 0xff);
            b[9] = static_cast<uint8_t>((ns >> 16) & 0xff);
            b[10] = static_cast<uint8_t>(XQTIME_NO_ZONE & 0xff);
            b[11] = static_cast<uint8_t>(XQTIME_NO_ZONE >> 8);
            b[12] = static_cast<uint8_t>(ns >> 24);
            struct tm t {};
            t.tm_year = year - 1900;
            t.tm_mon = month - 1;
            t.tm_mday = day;
            t.tm_hour = hour;
            t.tm_min = minute;
            t.tm_sec = second;
            tms[i] = t;
            nanos[i] = ns;
            char buf[64];
            snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06u", year, month, day, hour,
                     minute, second, ns / 1000u);
            texts[i] = buf;
        }
    }
};

const Values&
values()
{
    static const Values v;
    return v;
}

// A TIMESTAMP(6) column of the values and the application arrays of one call.
struct Fetch {
    std::vector<uint8_t> states;
    bdta3_coldata data{};
    bdta3_col col{};
    std::vector<char> out;
    std::vector<int64_t> ind;
    std::vector<uint8_t> flags;
    std::vector<int16_t> status;
    vexa_fill_info fill{};
    vexa_row_err_info err{};

    explicit Fetch(int64_t elem)
        : states(kRows, 1), out(static_cast<size_t>(kRows * elem)), ind(kRows), flags(kRows),
          status(kRows)
    {
        data.states = states.data();
        data.values = const_cast<xqtime*>(values().cells.data());
        col.data = &data;
        fill = {out.data(), elem, ind.data(), ind.data(), nullptr};
        err.row_failed = flags.data();
        err.row_failed_capacity = kRows;
        err.status = status.data();
        err.column = 1;
    }

    int32_t run(int16_t ctype)
    {
        vexa_type_desc td{kTimestamp, 6, 6, nullptr};
        vexa_zone_info zi = ctx();
        int32_t rc =
            vexa_dtype2ctype_ex(&td, &col, 0, kRows, ctype, &zi, nullptr, nullptr, &fill, &err);
        // A row that failed alone would make the figure meaningless.
        return flags[0] == 0 && flags[kRows - 1] == 0 ? rc : -1;
    }
};

void
rows_per_second(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void
BM_ColumnIntoTimestampStruct(benchmark::State& state)
{
    Fetch f(sizeof(vexa_timestamp_struct));
    for (auto _ : state) {
        if (f.run(VSQL_C_TIMESTAMP) != VEXA_W_SUCCESS) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(f.out.data());
    }
    rows_per_second(state);
}
BENCHMARK(BM_ColumnIntoTimestampStruct);

void
BM_ColumnIntoText(benchmark::State& state)
{
    Fetch f(kTextElem);
    for (auto _ : state) {
        if (f.run(VSQL_C_NCHAR) != VEXA_W_SUCCESS) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(f.out.data());
    }
    rows_per_second(state);
}
BENCHMARK(BM_ColumnIntoText);

// Anchor: the C library's formatting into the same elements.
void
BM_StrftimeSnprintf(benchmark::State& state)
{
    const Values& v = values();
    std::vector<char> out(static_cast<size_t>(kRows * kTextElem));
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; ++i) {
            char* p = out.data() + i * kTextElem;
            size_t n = strftime(p, kTextElem, "%Y-%m-%d %H:%M:%S", &v.tms[i]);
            snprintf(p + n, static_cast<size_t>(kTextElem) - n, ".%06u", v.nanos[i] / 1000u);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows_per_second(state);
}
BENCHMARK(BM_StrftimeSnprintf);

// Anchor: {fmt} chrono formatting of the broken-down time and the fraction.
void
BM_FmtChrono(benchmark::State& state)
{
    const Values& v = values();
    std::vector<char> out(static_cast<size_t>(kRows * kTextElem));
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; ++i) {
            char* p = out.data() + i * kTextElem;
            auto r = fmt::format_to_n(p, kTextElem - 1, "{:%Y-%m-%d %H:%M:%S}.{:06}", v.tms[i],
                                      v.nanos[i] / 1000u);
            *r.out = '\0';
        }
        benchmark::DoNotOptimize(out.data());
    }
    rows_per_second(state);
}
BENCHMARK(BM_FmtChrono);

// Text into a TIMESTAMP(6) parameter, one value per call.
void
BM_TextIntoTimestampParam(benchmark::State& state)
{
    const Values& v = values();
    vexa_type_desc td{kTimestamp, 0, 6, nullptr};
    uint8_t rec[16];
    uint32_t i = 0;
    for (auto _ : state) {
        vexa_zone_info zi = ctx();
        const std::string& t = v.texts[i];
        uint64_t written = 0, consumed = 0, total = 0;
        int32_t rc = vexa_ctype2dtype(t.data(), static_cast<int64_t>(t.size()), VSQL_C_NCHAR, rec,
                                      sizeof rec, &td, &zi, &written, &consumed, &total);
        if (rc != VEXA_W_SUCCESS) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(rec);
        i = i + 1 == kRows ? 0 : i + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TextIntoTimestampParam);

// Anchor: strptime of the same texts plus the fraction digits.
void
BM_Strptime(benchmark::State& state)
{
    const Values& v = values();
    uint32_t i = 0;
    for (auto _ : state) {
        struct tm t {};
        const char* rest = strptime(v.texts[i].c_str(), "%Y-%m-%d %H:%M:%S", &t);
        uint32_t frac = 0;
        if (rest != nullptr && *rest == '.') {
            for (++rest; *rest >= '0' && *rest <= '9'; ++rest) {
                frac = frac * 10 + static_cast<uint32_t>(*rest - '0');
            }
        }
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(frac);
        i = i + 1 == kRows ? 0 : i + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Strptime);

}  // namespace
