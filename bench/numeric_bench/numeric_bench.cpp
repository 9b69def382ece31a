// ns per value: text parameters into BIGINT and DOUBLE, a DEC column into C DOUBLE
// and DEC values into NUMERIC, each beside the anchor that does the same reading.
#include <benchmark/benchmark.h>
#include <double-conversion/double-conversion.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vexa/vexa_num_cvt_int.h"
#include "xq/xdec.h"

namespace {

// Times numeric conversions by running the library's converters and their anchors over the same
// generated values. Two generators with fixed seeds supply integer and floating-point texts, and
// DecColumn turns the latter into decimals in cell, record and text form. EachItem drives the
// conversions that take one value per call, while the column benchmark converts all its rows in a
// single call. Inputs are built before timing starts.
constexpr size_t kN = 1024;

vexa_zone_info
context()
{
    // Three bytes are copied so that the terminating null follows the two number characters.
    vexa_zone_info z{};
    memcpy(z.num_chars, ".,", 3);
    z.code.local_code = 1;
    z.code.svr_code = 1;
    z.app_code = 1;
    return z;
}

std::vector<std::string>
integer_texts()
{
    // The fixed seed gives the converter and its anchor identical texts.
    std::mt19937_64 rng(7);
    std::vector<std::string> v;
    for (size_t i = 0; i < kN; ++i) {
        // The shift of 0 to 59 bits varies the number of digits: a shift of 0 keeps up to 19
        // digits, one of 59 leaves a value from -16 to 15.
        v.push_back(std::to_string(static_cast<int64_t>(rng()) >> (rng() % 60)));
    }
    return v;
}

std::vector<std::string>
double_texts()
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<std::string> v;
    char buf[64];
    for (size_t i = 0; i < kN; ++i) {
        // to_chars writes the shortest text that reads back as the same double and adds no null,
        // so the end comes from r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, d(rng));
        v.emplace_back(buf, r.ptr);
    }
    return v;
}

// Without flags the whole text has to be a number; empty or malformed text would give 0.0 instead
// of an error.
const double_conversion::StringToDoubleConverter kConverter(
    double_conversion::StringToDoubleConverter::NO_FLAGS, 0.0, 0.0, "inf", "nan");

// read(item) for each of the kN items per iteration; what it gives is kept from the
// optimiser.
template <class Item, class Read>
void
EachItem(benchmark::State& st, const std::vector<Item>& items, Read read)
{
    // The items may be a temporary made in the caller's argument list, as it lives until this call
    // returns. They must number kN, because the item count below is computed from kN and not from
    // the vector's size.
    for (auto _ : st) {
        for (const auto& s : items) {
            benchmark::DoNotOptimize(read(s));
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kN));
}

// The double-conversion reading of each text.
void
EachTextByDoubleConversion(benchmark::State& st, const std::vector<std::string>& texts)
{
    // StringToDouble requires somewhere to store the number of characters it consumed; the value
    // is not used.
    int used = 0;
    EachItem(st, texts, [&](const std::string& s) {
        return kConverter.StringToDouble(s.data(), static_cast<int>(s.size()), &used);
    });
}

// Each text through the NCHAR converter into server type dtype, T its cell.
template <class T>
void
TextInto(benchmark::State& st, const std::vector<std::string>& texts, int32_t dtype)
{
    // The converter is looked up once, outside the timed loop, so only the call through the
    // pointer is measured. T has to be 8 bytes wide, since that is the cell size passed, and has
    // to suit dtype: int64_t goes with 8, double with 11. Returning the cell by reference makes
    // the optimiser keep the stored result.
    vexa_zone_info z = context();
    vexa_type_desc td{dtype, 0, 0, nullptr};
    vexa_c2d_fn fn = vexa_num_c2d_get(VSQL_C_NCHAR, dtype);
    T out = 0;
    uint64_t w, c, t;
    EachItem(st, texts, [&](const std::string& s) -> T& {
        fn(s.data(), static_cast<int64_t>(s.size()), &out, 8, &td, &z, &w, &c, &t);
        return out;
    });
}

void
BM_TextIntoBigint(benchmark::State& st)
{
    TextInto<int64_t>(st, integer_texts(), 8);
}

void
BM_TextIntoBigint_FromChars(benchmark::State& st)
{
    int64_t out = 0;
    EachItem(st, integer_texts(), [&](const std::string& s) -> int64_t& {
        std::from_chars(s.data(), s.data() + s.size(), out);
        return out;
    });
}

void
BM_TextIntoDouble(benchmark::State& st)
{
    TextInto<double>(st, double_texts(), 11);
}

void
BM_TextIntoDouble_DoubleConversion(benchmark::State& st)
{
    EachTextByDoubleConversion(st, double_texts());
}

// A DEC column of the same values as decimals, and their digits as text.
struct DecColumn {
    // col points to data, and data points into states and cells. The object therefore must not be
    // copied or moved, nor these vectors resized, once it is built.
    std::vector<xdec> cells;
    std::vector<uint8_t> states;
    std::vector<std::string> texts;
    std::vector<std::string> recs;
    bdta3_coldata data{};
    bdta3_col col{};

    DecColumn()
    {
        for (const auto& s : double_texts()) {
            // Cutting to 12 characters limits the digits: "-123456.78901234" becomes
            // "-123456.7890". The cut text is what gets parsed and also what is kept in texts, so
            // the anchor reads the same characters.
            std::string t = s.substr(0, 12);
            xdec x;
            xdec_from_char_with_len_prec(nullptr, t.data(), static_cast<uint32_t>(t.size()), 0, 0,
                                         '.', &x);
            cells.push_back(x);
            uint8_t rec[XDEC_VALUE_SIZE];
            uint16_t n = 0;
            xdec_write_to_rec(nullptr, &x, rec, &n);
            // The record form is binary and may contain zero bytes, so its length n is passed
            // explicitly.
            recs.emplace_back(reinterpret_cast<const char*>(rec), n);
            texts.push_back(t);
        }
        // Pointers are taken only after the loop, because push_back can move the vector's storage
        // while it grows.
        states.assign(cells.size(), 1);
        data.states = states.data();
        data.values = cells.data();
        col.data = &data;
    }
};

void
BM_DecColumnIntoDouble(benchmark::State& st)
{
    DecColumn dc;
    std::vector<double> out(kN);
    std::vector<int64_t> ind(kN);
    std::vector<uint8_t> flags(kN);
    vexa_fill_info fill{out.data(), 8, ind.data(), ind.data(), nullptr};
    vexa_row_err_info err{};
    err.row_failed = flags.data();
    err.row_failed_capacity = kN;
    vexa_type_desc td{9, 0, 0, nullptr};
    vexa_zone_info z = context();
    for (auto _ : st) {
        // One call converts rows 0 to 1,023 into out, which is why this loop does not go through
        // EachItem but still counts kN items per iteration.
        vexa_ddec2cdoub_ex(&dc.col, 0, kN, &td, &z, nullptr, nullptr, &fill, &err);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kN));
}

void
BM_DecColumnIntoDouble_DoubleConversion(benchmark::State& st)
{
    DecColumn dc;
    EachTextByDoubleConversion(st, dc.texts);
}

// Reads the variable-length record form, one value per call, unlike the column benchmark, which
// reads the xdec cells.
void
BM_DecIntoNumeric(benchmark::State& st)
{
    DecColumn dc;
    vexa_type_desc td{9, 0, 0, nullptr};
    vexa_zone_info z = context();
    vexa_numeric_struct n;
    int32_t c;
    int64_t w, f;
    EachItem(st, dc.recs, [&](const std::string& r) -> vexa_numeric_struct& {
        vexa_ddec2cnum(r.data(), static_cast<int32_t>(r.size()), &td, &n, 19, &z, &c, &w, &f);
        return n;
    });
}

}  // namespace

BENCHMARK(BM_TextIntoBigint);
BENCHMARK(BM_TextIntoBigint_FromChars);
BENCHMARK(BM_TextIntoDouble);
BENCHMARK(BM_TextIntoDouble_DoubleConversion);
BENCHMARK(BM_DecColumnIntoDouble);
BENCHMARK(BM_DecColumnIntoDouble_DoubleConversion);
BENCHMARK(BM_DecIntoNumeric);
