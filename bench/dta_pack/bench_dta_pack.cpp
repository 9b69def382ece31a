// Packing and unpacking a 10,000-row block of INT, BIGINT, DOUBLE, TIMESTAMP and
// short VARCHAR columns, beside memcpy of the same body bytes and, for compressed
// packages, zlib's compress2/uncompress on the same body; and a block of the
// fixed-width INT, BIGINT and DOUBLE columns alone, every row present, beside
// memcpy of its body. Figure: body bytes per second; the ratios to memcpy are
// printed at the end beside their aim (mixed columns: no aim, 0). Each package and
// block made in a timed loop is checked once after it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "xq/bdta3.h"
#include "xq/cpr.h"
#include "xq/err.h"
#include "xq/xqtime.h"

namespace {

constexpr uint32_t kRows = 10000;

void*
heap_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    return malloc(n);
}

void
heap_free(xqenv*, void*, void* p)
{
    free(p);
}

struct Fixture {
    xqenv env{};
    rt_memobj mo{};
    bdta3* b = nullptr;
    explicit Fixture(bool fixed_only = false)
    {
        if (fixed_only) {
            make_fixed();
            return;
        }
        xqenv_init(&env);
        cpr_dll_init(CPR_DLL_ZLIB);
        mo.alloc_fn = heap_alloc;
        mo.free_fn = heap_free;
        mo.ctx = &mo;
        const uint16_t types[5] = {7, 8, 11, 16, 2};
        b = bdta3_create_with_col_data_ex(&env, &mo, 5, types, kRows, __FILE__, __LINE__);
        b->n_rows = kRows;
        uint32_t x = 2463534242u;
        for (uint32_t r = 0; r < kRows; r++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            int32_t i = (int32_t)(x % 100000);
            int64_t l = (int64_t)x * 7919;
            double d = (double)x / 3.0;
            memcpy((uint8_t*)b->cols[0].data->values + 4 * r, &i, 4);
            memcpy((uint8_t*)b->cols[1].data->values + 8 * r, &l, 8);
            memcpy((uint8_t*)b->cols[2].data->values + 8 * r, &d, 8);
            uint8_t* t = (uint8_t*)b->cols[3].data->values + 13 * r;
            memset(t, 0, 13);
            t[0] = 0xE8, t[1] = 0x07, t[2] = 1 + r % 12, t[3] = 1 + r % 28, t[4] = r % 24;
            t[7] = (uint8_t)x, t[8] = (uint8_t)(x >> 8);
            char text[12];
            int n = snprintf(text, sizeof text, "name%u", x % 100000);
            bdta3_col_assign_str(&env, &mo, &b->cols[4], r, text, n, 0);
            for (int c = 0; c < 5; c++) {
                b->cols[c].data->states[r] = r % 50 == 0 && c > 0 ? 0 : 1;
            }
        }
        b->cols[0].all_not_null = 1;
    }
    /* INT, BIGINT and DOUBLE, every row present. */
    void make_fixed()
    {
        xqenv_init(&env);
        mo.alloc_fn = heap_alloc;
        mo.free_fn = heap_free;
        mo.ctx = &mo;
        const uint16_t types[3] = {7, 8, 11};
        b = bdta3_create_with_col_data_ex(&env, &mo, 3, types, kRows, __FILE__, __LINE__);
        b->n_rows = kRows;
        uint32_t x = 88172645u;
        for (uint32_t r = 0; r < kRows; r++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            int32_t i = (int32_t)x;
            int64_t l = (int64_t)x * 104729;
            double d = (double)x / 7.0;
            memcpy((uint8_t*)b->cols[0].data->values + 4 * r, &i, 4);
            memcpy((uint8_t*)b->cols[1].data->values + 8 * r, &l, 8);
            memcpy((uint8_t*)b->cols[2].data->values + 8 * r, &d, 8);
            for (int c = 0; c < 3; c++) {
                b->cols[c].data->states[r] = 1;
            }
        }
        for (int c = 0; c < 3; c++) {
            b->cols[c].all_not_null = 1;
        }
    }
    ~Fixture() { bdta3_free2(&env, &mo, b); }
    std::vector<uint8_t> pack(int32_t compress, uint32_t* len)
    {
        std::vector<uint8_t> out(bdta3_get_byte_len(b));
        *len = (uint32_t)out.size();
        bdta3_package_with_space(&env, &mo, b, 0, kRows, out.data(), len, compress, nullptr);
        return out;
    }
};

Fixture&
fixture()
{
    static Fixture f;
    return f;
}

Fixture&
fixed_fixture()
{
    static Fixture f(true);
    return f;
}

/* Bytes of a value of a fixed-width column of the fixtures; 0 for VARCHAR and
 * TIMESTAMP. */
size_t
value_width(int16_t type)
{
    switch (type) {
    case 7:
        return 4;
    case 8:
    case 11:
        return 8;
    default:
        return 0;
    }
}

/* Timestamps compare by their fields: the package holds them in the 12-byte form,
 * whose fraction counts microseconds, so the value read back is the fixture's cut
 * to whole microseconds. */
bool
same_time(const xqtime* a, const xqtime* b)
{
    return xqtime_get_year(a) == xqtime_get_year(b) && xqtime_get_month(a) == xqtime_get_month(b) &&
           xqtime_get_day(a) == xqtime_get_day(b) && xqtime_get_hour(a) == xqtime_get_hour(b) &&
           xqtime_get_min(a) == xqtime_get_min(b) && xqtime_get_sec(a) == xqtime_get_sec(b) &&
           xqtime_get_msec(a) / 1000 * 1000 == xqtime_get_msec(b) &&
           xqtime_get_tz(a) == xqtime_get_tz(b);
}

/* Whether r holds the fixture's whole block: every column's types, states and, for
 * the rows with a value, the value (the text with its blanks for VARCHAR). */
bool
same_block(const bdta3* want, const bdta3* r)
{
    if (r == nullptr || r->n_rows != want->n_rows || r->n_cols != want->n_cols) {
        return false;
    }
    for (uint16_t c = 0; c < want->n_cols; c++) {
        if (r->types[c] != want->types[c]) {
            return false;
        }
        const bdta3_coldata* a = want->cols[c].data;
        const bdta3_coldata* b = r->cols[c].data;
        const size_t w = value_width(want->types[c]);
        for (uint32_t i = 0; i < want->n_rows; i++) {
            if ((a->states[i] != 0) != (b->states[i] != 0)) {
                return false;
            }
            if (a->states[i] == 0) {
                continue;
            }
            if (want->types[c] == 16) {
                if (!same_time((const xqtime*)a->values + i, (const xqtime*)b->values + i)) {
                    return false;
                }
                continue;
            }
            if (w != 0) {
                if (memcmp((const uint8_t*)a->values + w * i, (const uint8_t*)b->values + w * i,
                           w) != 0) {
                    return false;
                }
                continue;
            }
            const bdta3_colstr& x = ((const bdta3_colstr*)a->values)[i];
            const bdta3_colstr& y = ((const bdta3_colstr*)b->values)[i];
            if (x.len != y.len || x.n_blanks != y.n_blanks ||
                (x.len > 0 && memcmp(x.data, y.data, (size_t)x.len) != 0)) {
                return false;
            }
        }
    }
    return true;
}

/* A block read back from a package must be the fixture's whole block. */
void
check_block(benchmark::State& state, Fixture& f, bdta3* r)
{
    if (!same_block(f.b, r)) {
        state.SkipWithError("block read back differs");
    }
    bdta3_free2(&f.env, &f.mo, r);
}

/* A package made in a timed loop must read back to the fixture's block. */
void
check_package(benchmark::State& state, Fixture& f, const uint8_t* pkg)
{
    int32_t code;
    check_block(state, f, bdta3_unpack(&f.env, &f.mo, pkg, 0, &code, nullptr));
}

void
pack_plain_loop(benchmark::State& state, Fixture& f)
{
    std::vector<uint8_t> out(bdta3_get_byte_len(f.b));
    uint32_t len = 0;
    for (auto _ : state) {
        len = (uint32_t)out.size();
        bdta3_package_with_space(&f.env, &f.mo, f.b, 0, kRows, out.data(), &len, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    check_package(state, f, out.data());
    state.SetBytesProcessed((int64_t)state.iterations() * len);
}

void
BM_pack_plain(benchmark::State& state)
{
    pack_plain_loop(state, fixture());
}

void
BM_pack_plain_fixed(benchmark::State& state)
{
    pack_plain_loop(state, fixed_fixture());
}

/* Reads pkg back into a new block per iteration; body is the plain body length. */
void
unpack_loop(benchmark::State& state, Fixture& f, const std::vector<uint8_t>& pkg, uint32_t body)
{
    bdta3* r = nullptr;
    int32_t code;
    for (auto _ : state) {
        bdta3_free2(&f.env, &f.mo, r);
        r = bdta3_unpack(&f.env, &f.mo, pkg.data(), 0, &code, nullptr);
        benchmark::DoNotOptimize(r);
    }
    check_block(state, f, r);
    state.SetBytesProcessed((int64_t)state.iterations() * body);
}

void
BM_unpack_plain(benchmark::State& state)
{
    Fixture& f = fixture();
    uint32_t len;
    std::vector<uint8_t> pkg = f.pack(0, &len);
    unpack_loop(state, f, pkg, len);
}

void
BM_unpack_plain_fixed(benchmark::State& state)
{
    Fixture& f = fixed_fixture();
    uint32_t len;
    std::vector<uint8_t> pkg = f.pack(0, &len);
    unpack_loop(state, f, pkg, len);
}

void
memcpy_loop(benchmark::State& state, Fixture& f)
{
    uint32_t len;
    std::vector<uint8_t> pkg = f.pack(0, &len);
    std::vector<uint8_t> dst(len);
    for (auto _ : state) {
        memcpy(dst.data(), pkg.data(), len);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * len);
}

void
BM_memcpy_body(benchmark::State& state)
{
    memcpy_loop(state, fixture());
}

void
BM_memcpy_body_fixed(benchmark::State& state)
{
    memcpy_loop(state, fixed_fixture());
}

void
BM_pack_auto(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<uint8_t> out(bdta3_get_byte_len(f.b));
    uint32_t body = 0;
    {
        uint32_t len;
        f.pack(0, &len);
        body = len;
    }
    bdta3_pkg_ctx ctx{};
    for (auto _ : state) {
        uint32_t len = (uint32_t)out.size();
        bdta3_package_with_buf(&f.env, &f.mo, f.b, 0, kRows, out.data(), &len, kRows, 2, &ctx);
        benchmark::DoNotOptimize(out.data());
    }
    free(ctx.buf);
    free(ctx.col_bits);
    check_package(state, f, out.data());
    state.SetBytesProcessed((int64_t)state.iterations() * body);
}

void
BM_pack_compressed(benchmark::State& state)
{
    Fixture& f = fixture();
    uint32_t body;
    f.pack(0, &body);
    std::vector<uint8_t> out(body);
    for (auto _ : state) {
        uint32_t len = (uint32_t)out.size();
        bdta3_package_with_space(&f.env, &f.mo, f.b, 0, kRows, out.data(), &len, 1, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    check_package(state, f, out.data());
    state.SetBytesProcessed((int64_t)state.iterations() * body);
}

void
BM_unpack_compressed(benchmark::State& state)
{
    Fixture& f = fixture();
    uint32_t body, len;
    f.pack(0, &body);
    std::vector<uint8_t> pkg = f.pack(1, &len);
    unpack_loop(state, f, pkg, body);
}

void
BM_zlib_compress2_body(benchmark::State& state)
{
    Fixture& f = fixture();
    uint32_t len;
    std::vector<uint8_t> pkg = f.pack(0, &len);
    std::vector<uint8_t> dst(compressBound(len));
    for (auto _ : state) {
        uLongf n = dst.size();
        benchmark::DoNotOptimize(
            compress2(dst.data(), &n, pkg.data() + 15, len - 15, Z_DEFAULT_COMPRESSION));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * len);
}

void
BM_zlib_uncompress_body(benchmark::State& state)
{
    Fixture& f = fixture();
    uint32_t len;
    std::vector<uint8_t> pkg = f.pack(0, &len);
    std::vector<uint8_t> z(compressBound(len));
    uLongf zn = z.size();
    compress2(z.data(), &zn, pkg.data() + 15, len - 15, Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> dst(len);
    for (auto _ : state) {
        uLongf n = dst.size();
        benchmark::DoNotOptimize(uncompress(dst.data(), &n, z.data(), zn));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * len);
}

}  // namespace

BENCHMARK(BM_pack_plain);
BENCHMARK(BM_unpack_plain);
BENCHMARK(BM_memcpy_body);
BENCHMARK(BM_pack_plain_fixed);
BENCHMARK(BM_unpack_plain_fixed);
BENCHMARK(BM_memcpy_body_fixed);
BENCHMARK(BM_pack_auto);
BENCHMARK(BM_pack_compressed);
BENCHMARK(BM_unpack_compressed);
BENCHMARK(BM_zlib_compress2_body);
BENCHMARK(BM_zlib_uncompress_body);

namespace {

/* Each routine and its memcpy anchor move the same body bytes, so the ratio of
 * their median times is the ratio of their speeds. */
std::vector<xq_bench::Aim>
Aims()
{
    return {
        {"BM_pack_plain_fixed", "BM_memcpy_body_fixed", 0.33},
        {"BM_unpack_plain_fixed", "BM_memcpy_body_fixed", 0.33},
        {"BM_pack_plain", "BM_memcpy_body", 0},
        {"BM_unpack_plain", "BM_memcpy_body", 0},
    };
}

}  // namespace

XQ_BENCH_AIMS_MAIN(Aims())
