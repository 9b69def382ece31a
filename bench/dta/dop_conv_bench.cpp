/* Operand conversions in ns per value: INT and DOUBLE into VARCHAR beside
 * std::to_chars, VARCHAR into DOUBLE beside std::from_chars, VARCHAR into DEC beside
 * strtod, and the plain packed form of INT, VARCHAR(20) and TIMESTAMP written and
 * read beside memcpy of the same bytes. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <vector>

#include "rec_bench_memobj.h"
#include "xq/dta.h"
#include "xq/err.h"

namespace {

// Each benchmark builds operands from zeroed descriptions and values, then times one conversion on
// them. The type code chosen by Arg selects both the description from ty() and the union member
// that is filled: 7 uses i, 11 uses d, 2 uses s, 9 is the decimal target and 16 uses dt. The
// library benchmarks construct an Env first, because the casts and the unpacking take its
// environment and memory object; the standard library anchors need none. blank() and sample()
// supply the operands, so a pack benchmark and its memcpy anchor work on the same value.
ntype
ty(int16_t code, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t;
    memset(&t, 0, sizeof t);
    t.type = code;
    t.len = len;
    t.prec = prec;
    return t;
}

struct Env {
    xqenv env;
    rt_memobj m = recbench::malloc_memobj();
    Env()
    {
        // Every benchmark run builds its own Env, but the error system is process-wide, so only
        // the first one starts it.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
    }
};

// All bytes start at zero, so the state stays 0 until a caller marks the operand as holding a
// value.
dop_data
blank()
{
    dop_data d;
    memset(&d, 0, sizeof d);
    d.s.data = d.s.buf;
    return d;
}

void
BM_cast_to_varchar(benchmark::State& st)
{
    Env e;
    bool dbl = st.range(0) == 11;
    dop_data src = blank();
    src.state = 1;
    if (dbl) {
        src.d.value = -12345.678;
    } else {
        src.i.value = -1234567;
    }
    ntype s = ty(dbl ? 11 : 7), t = ty(2, 60);
    for (auto _ : st) {
        // A new destination on each pass keeps an earlier result out of the cast; zeroing it is
        // part of the measured time.
        dop_data dst = blank();
        int32_t rc = dop_data_cast_ex(&e.env, &e.m, &s, &t, &src, &dst);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_cast_to_varchar)->Arg(7)->Arg(11);

void
BM_to_chars(benchmark::State& st)
{
    bool dbl = st.range(0) == 11;
    char buf[64];
    double dv = -12345.678;
    int iv = -1234567;
    for (auto _ : st) {
        // Makes the compiler treat the inputs as unknown, otherwise the conversion of a constant
        // could be done ahead of the loop.
        benchmark::DoNotOptimize(dv);
        benchmark::DoNotOptimize(iv);
        // Fixed notation with 6 decimals turns the double into "-12345.678000", 13 characters,
        // well inside buf.
        std::to_chars_result r =
            dbl ? std::to_chars(buf, buf + sizeof buf, dv, std::chars_format::fixed, 6)
                : std::to_chars(buf, buf + sizeof buf, iv);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_to_chars)->Arg(7)->Arg(11);

// sizeof counts the terminating zero, so users take sizeof kNum - 1 = 10 characters. strtod gets
// no length and relies on that zero.
const char kNum[] = "-12345.678";

void
BM_cast_varchar_to(benchmark::State& st)
{
    Env e;
    int16_t target = (int16_t)st.range(0);
    dop_data src = blank();
    src.state = 1;
    memcpy(src.s.buf, kNum, sizeof kNum - 1);
    src.s.len = sizeof kNum - 1;
    // Only code 9 yields a decimal target; any other Arg falls through to DOUBLE.
    ntype s = ty(2, 60), t = target == 9 ? ty(9, 20, 4) : ty(11);
    for (auto _ : st) {
        dop_data dst = blank();
        int32_t rc = dop_data_cast_ex(&e.env, &e.m, &s, &t, &src, &dst);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_cast_varchar_to)->Arg(11)->Arg(9);

void
BM_from_chars(benchmark::State& st)
{
    const char* text = kNum;
    for (auto _ : st) {
        benchmark::DoNotOptimize(text);
        double v = 0;
        auto r = std::from_chars(text, text + sizeof kNum - 1, v);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_from_chars);

void
BM_strtod(benchmark::State& st)
{
    const char* text = kNum;
    for (auto _ : st) {
        benchmark::DoNotOptimize(text);
        double v = strtod(text, nullptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_strtod);

// Codes other than 7 and 2 end in the timestamp branch, so a further type in the Arg lists needs a
// branch of its own here.
dop_data
sample(int16_t type)
{
    dop_data d = blank();
    d.state = 1;
    if (type == 7) {
        d.i.value = 123456;
    } else if (type == 2) {
        memcpy(d.s.buf, "abcdefghijklmnopqrst", 20);
        d.s.len = 20;
    } else {
        xqtime_encode_low(&d.dt.value, 2024, 5, 17, 10, 11, 12, 345678000, 1000);
    }
    return d;
}

void
BM_pack_unpack(benchmark::State& st)
{
    Env e;
    int16_t type = (int16_t)st.range(0);
    dop_data d = sample(type);
    uint8_t buf[64];
    for (auto _ : st) {
        uint32_t n = dop_data_pack(buf, sizeof buf, &d, (uint16_t)type);
        dop_data* out = nullptr;
        int32_t code = 0;
        uint32_t used = dop_data_unpack(&e.env, &e.m, buf, &out, &code, __FILE__, __LINE__);
        benchmark::DoNotOptimize(n + used);
        // The unpacked operand is allocated through e.m, which is plain malloc, so free matches
        // it. out starts as null on each pass, which free accepts.
        free(out);
    }
}
BENCHMARK(BM_pack_unpack)->Arg(7)->Arg(2)->Arg(16);

/* The anchor: the same bytes copied out and back. */
void
BM_memcpy_pack(benchmark::State& st)
{
    int16_t type = (int16_t)st.range(0);
    dop_data d = sample(type);
    uint8_t buf[64];
    // The packed length is taken once, so the loop copies just the bytes that packing produced and
    // not the whole of buf.
    uint32_t n = dop_data_pack_get_len(&d, (uint16_t)type);
    dop_data_pack(buf, sizeof buf, &d, (uint16_t)type);
    uint8_t out[64];
    for (auto _ : st) {
        memcpy(out, buf, n);
        benchmark::DoNotOptimize(out);
        memcpy(buf, out, n);
        // Without this the compiler could see that the copies change nothing and drop them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_pack)->Arg(7)->Arg(2)->Arg(16);

}  // namespace
