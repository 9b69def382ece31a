/* Column folds in ns per row over 10,000-row columns, beside xxHash's XXH32 and a bare
 * FNV-1a loop over the same value bytes, and the combined fold of an (INT,
 * VARCHAR(20)) key. */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <string.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "xq/bdta3.h"
#include "xq/bfd.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/hc.h"
#include "xq/mem.h"

namespace {

// Times the hashing of rows into 32-bit folds. One Columns object, built on the first call of
// columns(), holds the rows twice: as column cells for the bfd_ fold functions and as plain byte
// strings for the XXH32 and FNV-1a anchors, so the runs on one column hash the same values. An
// index from 0 to 5 ties a column to its byte strings, its name and its two fold functions. The
// rows are fetched before each timed loop, so building them is not part of the figure.
constexpr uint32_t kRows = 10000;

using xxh32_fn = unsigned (*)(const void*, size_t, unsigned);

// The static lambda runs on the first call only, and its handle is never closed, so the pointer
// stays usable afterwards. Null means that neither library name loaded or that the symbol was not
// found; run_xxh32 then skips its run.
xxh32_fn
xxh32()
{
    static xxh32_fn f = [] {
        void* h = dlopen("libxxhash.so", RTLD_NOW);
        if (h == nullptr) {
            h = dlopen("libxxhash.so.0", RTLD_NOW);
        }
        return h != nullptr ? (xxh32_fn)dlsym(h, "XXH32") : nullptr;
    }();
    return f;
}

/* One column of each benchmarked kind, built once. */
struct Columns {
    xqenv env;
    rt_memobj* mo = nullptr;
    // A deque, because push_back leaves its elements where they are. The cells keep raw pointers
    // into these strings, and a growing vector would move short strings whose characters lie
    // inside the string object itself.
    std::deque<std::string> texts;
    bdta3_col cols[6]{};
    /* The value bytes of each row, for the anchors. */
    std::vector<std::string> bytes[6];

    Columns()
    {
        xqenv_init(&env);
        mem_heap* heap =
            mem_heap_create_low(&env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
        mo = rt_memobj_create_ex(&env, 0, heap, __FILE__, __LINE__);
        const uint16_t types[6] = {7, 8, 11, 14, 2, 2};
        std::mt19937 rng(7);
        for (int c = 0; c < 6; c++) {
            bdta3_col& col = cols[c];
            bdta3_col_data_create_low(&env, mo, &col, types[c], kRows);
            memset(col.data->states, 1, kRows);
            col.all_not_null = 1;
            uint32_t width = col.data->funs->width;
            for (uint32_t r = 0; r < kRows; r++) {
                uint8_t* cell = (uint8_t*)col.data->values + (size_t)r * width;
                if (c < 4) {
                    memset(cell, 0, width);
                    // A DATE fills only the first 4 bytes of its cell and leaves the rest zero;
                    // the other fixed kinds take random bits over the full width, so a DOUBLE may
                    // even be a NaN.
                    for (uint32_t i = 0; i < (c == 3 ? 4u : width); i++) {
                        cell[i] = (uint8_t)rng();
                    }
                    if (c == 3) { /* a plausible date */
                        cpu_write_2bytes(cell, 1900 + rng() % 200);
                        cell[2] = (uint8_t)(1 + rng() % 12);
                        // Stopping at day 28 keeps the date valid in any month, leap year or not.
                        cell[3] = (uint8_t)(1 + rng() % 28);
                    }
                    bytes[c].emplace_back((const char*)cell, c == 3 ? 4u : width);
                } else {
                    uint32_t max = c == 4 ? 20u : 200u;
                    std::string s;
                    // Lengths run from max / 2 to max - 1: 10 to 19 for max 20, 100 to 199 for max
                    // 200.
                    uint32_t len = max / 2 + rng() % (max / 2);
                    for (uint32_t i = 0; i < len; i++) {
                        s.push_back((char)('a' + rng() % 26));
                    }
                    texts.push_back(s);
                    bdta3_colstr* cs = (bdta3_colstr*)cell;
                    cs->len = (int32_t)len;
                    cs->n_blanks = 0;
                    cs->data = texts.back().data();
                    bytes[c].push_back(s);
                }
            }
        }
    }
    ~Columns() { rt_memobj_destroy(&env, mo); }
};

Columns&
columns()
{
    static Columns c;
    return c;
}

const char* const kNames[6] = {"INT", "BIGINT", "DOUBLE", "DATE", "VARCHAR(20)", "VARCHAR(200)"};
const bfd_fold_fun kClassic[6] = {bfd_ge4,  bfd_int64,     bfd_double,
                                  bfd_date, bfd_varlen_cs, bfd_varlen_cs};
const bfd_fold_fun kFnv[6] = {bfd_ge4_fnv1a,  bfd_int64_fnv1a,     bfd_double_fnv1a,
                              bfd_date_fnv1a, bfd_varlen_cs_fnv1a, bfd_varlen_cs_fnv1a};

void
run_fold(benchmark::State& st, bfd_fold_fun f, int c)
{
    Columns& cs = columns();
    std::vector<uint32_t> out(kRows);
    for (auto _ : st) {
        f(&cs.env, &cs.cols[c], kRows, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides by the elapsed seconds and kInvert flips that into seconds per row: 1000
    // iterations in 0.05 s are 10,000,000 rows, giving 5e-9, printed as 5n.
    st.counters["ns/row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void
run_xxh32(benchmark::State& st, int c)
{
    xxh32_fn f = xxh32();
    if (f == nullptr) {
        st.SkipWithError("libxxhash not loadable");
        return;
    }
    Columns& cs = columns();
    std::vector<uint32_t> out(kRows);
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            out[r] = f(cs.bytes[c][r].data(), cs.bytes[c][r].size(), 0);
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["ns/row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void
run_bare_fnv(benchmark::State& st, int c)
{
    Columns& cs = columns();
    std::vector<uint32_t> out(kRows);
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            const std::string& s = cs.bytes[c][r];
            uint32_t h = 0;
            for (unsigned char b : s) {
                // Xor first, then multiply by the 32-bit FNV prime, wrapping modulo 2^32. As h
                // starts at 0, the single byte 'a' gives 97 * 16777619 = 1627429043, and leading
                // zero bytes leave h at 0.
                h = (h ^ b) * 16777619u;
            }
            out[r] = h;
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["ns/row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void
bm_calc_fold_value(benchmark::State& st)
{
    Columns& cs = columns();
    std::vector<dop_data> ints(kRows), strs(kRows);
    for (uint32_t r = 0; r < kRows; r++) {
        ints[r].i.state = 1;
        ints[r].i.value = (int32_t)cpu_read_4bytes(cs.bytes[0][r].data());
        const std::string& s = cs.bytes[4][r];
        strs[r].s.state = 1;
        strs[r].s.len = (uint32_t)s.size();
        memcpy(strs[r].s.buf, s.data(), s.size());
        // Points into the element itself, which holds because strs got its full size up front and
        // is not resized later.
        strs[r].s.data = strs[r].s.buf;
    }
    // The type codes are those of columns 0 and 4, which supplied the operands, in the same order
    // as ops below.
    const hc_fold_fun folds[2] = {hc_get_fold_fun(nullptr, 7), hc_get_fold_fun(nullptr, 2)};
    std::vector<uint32_t> out(kRows);
    for (auto _ : st) {
        for (uint32_t r = 0; r < kRows; r++) {
            const dop_data* ops[2] = {&ints[r], &strs[r]};
            int32_t code = 0;
            out[r] = hc_calc_fold_value(nullptr, 2, ops, folds, &code);
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["ns/row"] = benchmark::Counter(
        (double)kRows * st.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Initialising this constant registers 4 runs for each of the 6 columns plus the combined one, 25
// in total. No rows are built here; that waits until a run calls columns().
const int kRegistered = [] {
    for (int c = 0; c < 6; c++) {
        std::string n = kNames[c];
        benchmark::RegisterBenchmark(("bfd_classic/" + n).c_str(), run_fold, kClassic[c], c);
        benchmark::RegisterBenchmark(("bfd_fnv1a/" + n).c_str(), run_fold, kFnv[c], c);
        benchmark::RegisterBenchmark(("anchor_XXH32/" + n).c_str(), run_xxh32, c);
        benchmark::RegisterBenchmark(("anchor_bare_fnv1a/" + n).c_str(), run_bare_fnv, c);
    }
    benchmark::RegisterBenchmark("hc_calc_fold_value/INT,VARCHAR(20)", bm_calc_fold_value);
    return 0;
}();

}  // namespace
