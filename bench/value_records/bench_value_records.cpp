/*
 * Times assigning and comparing nstr values beside std::string and memcmp, and turning 12 binary
 * bytes into 18 characters and back beside OpenSSL's block base64 routines. The nstr benchmarks
 * each build a Fixture, which pairs an environment with a memory object whose callbacks go
 * straight to malloc and free, and clear their values through it before it goes. The OpenSSL
 * functions come from a libcrypto opened at run time; where it is absent, those two rows report an
 * error and the rest still run.
 */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"

namespace {

// Uses nothing but the size, so an nstr allocation costs a plain malloc plus whatever the library
// adds around it.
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
    std::unique_ptr<xqenv> env = std::make_unique<xqenv>();
    rt_memobj mo{};
    Fixture()
    {
        xqenv_init(env.get());
        mo.alloc_fn = heap_alloc;
        mo.free_fn = heap_free;
        // mo points to itself here, so a Fixture must stay where it was built: in a copy, ctx
        // would still name the old object.
        mo.ctx = &mo;
    }
};

nstr
empty_value()
{
    nstr v;
    memset(&v, 0, sizeof v);
    v.data = v.buf;
    return v;
}

void
BM_nstr_assign(benchmark::State& state)
{
    Fixture f;
    std::string text((size_t)state.range(0), 'v');
    nstr v = empty_value();
    // The same value is assigned over and over and cleared once after the loop, while the anchor
    // below makes and destroys a string in each iteration.
    for (auto _ : state) {
        nstr_assign_const_ex_fl(f.env.get(), &f.mo, &v, (uint32_t)text.size(), text.data(),
                                __FILE__, __LINE__);
        benchmark::DoNotOptimize(v.len);
    }
    nstr_clear(f.env.get(), &f.mo, &v);
}
// The anchor runs the same four lengths, so the rows pair up by argument.
BENCHMARK(BM_nstr_assign)->Arg(16)->Arg(48)->Arg(49)->Arg(1000);

void
BM_std_string_assign(benchmark::State& state)
{
    std::string text((size_t)state.range(0), 'v');
    for (auto _ : state) {
        // Construction and destruction are timed too. libstdc++ keeps up to 15 characters inside
        // the object, so there even the 16-byte case allocates.
        std::string s;
        s.assign(text.data(), text.size());
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_std_string_assign)->Arg(16)->Arg(48)->Arg(49)->Arg(1000);

void
BM_nstr_cmp(benchmark::State& state)
{
    Fixture f;
    std::string a((size_t)state.range(0), 'c'), b = a;
    // The texts differ in the last byte alone, so a comparison cannot stop early: at 16 bytes, 15
    // match before 'c' meets 'd'. The length must be at least 1 for back() to be valid.
    b.back() = 'd';
    nstr va = empty_value(), vb = empty_value();
    nstr_assign_const_ex_fl(f.env.get(), &f.mo, &va, (uint32_t)a.size(), a.data(), __FILE__,
                            __LINE__);
    nstr_assign_const_ex_fl(f.env.get(), &f.mo, &vb, (uint32_t)b.size(), b.data(), __FILE__,
                            __LINE__);
    for (auto _ : state) {
        benchmark::DoNotOptimize(nstr_cmp(f.env.get(), &va, &vb, 0x100));
    }
    nstr_clear(f.env.get(), &f.mo, &va);
    nstr_clear(f.env.get(), &f.mo, &vb);
}
BENCHMARK(BM_nstr_cmp)->Arg(16)->Arg(1000);

void
BM_memcmp(benchmark::State& state)
{
    std::string a((size_t)state.range(0), 'c'), b = a;
    b.back() = 'd';
    for (auto _ : state) {
        // The buffers do not change between iterations; passing the pointer out each time works
        // against the compiler computing memcmp once for the whole loop.
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(memcmp(a.data(), b.data(), a.size()));
    }
}
BENCHMARK(BM_memcmp)->Arg(16)->Arg(1000);

// Input of both encoders, so their rows start from equal bytes.
const uint8_t kBin[12] = {0x00, 0x0C, 0x00, 0x00, 0x04, 0xD2, 0x00, 0x00, 0x00, 0x00, 0x16, 0x2E};

void
BM_rowid_encode(benchmark::State& state)
{
    // Exactly the 18 characters of the text form, with no place for a terminator, so it must not
    // be read as a C string.
    char text[18];
    for (auto _ : state) {
        xqrd_base64_from_xqrd_bin(kBin, 12, text, sizeof text);
        benchmark::DoNotOptimize(text[17]);
    }
}
BENCHMARK(BM_rowid_encode);

void
BM_rowid_decode(benchmark::State& state)
{
    uint8_t bin[12];
    for (auto _ : state) {
        benchmark::DoNotOptimize(xqrd_base64_to_xqrd_bin("AAAMAAAATSAAAAABYu", 18, bin, 12));
    }
}
BENCHMARK(BM_rowid_decode);

using base64_fn = int (*)(unsigned char*, const unsigned char*, int);

// Returns null when the library or the symbol is missing, which callers must test. The handle is
// opened on the first call, shared by later ones and not closed, so the returned pointers stay
// valid. One function type serves both lookups because EVP_EncodeBlock and EVP_DecodeBlock have
// the same signature.
base64_fn
crypto_fn(const char* name)
{
    static void* lib = [] {
        void* h = dlopen("libcrypto.so", RTLD_NOW);
        return h != nullptr ? h : dlopen("libcrypto.so.3", RTLD_NOW);
    }();
    return lib == nullptr ? nullptr : (base64_fn)dlsym(lib, name);
}

/* The anchor encodes the same 12 bytes (16 characters and a terminator). */
void
BM_openssl_encode_block(benchmark::State& state)
{
    base64_fn enc = crypto_fn("EVP_EncodeBlock");
    if (enc == nullptr) {
        state.SkipWithError("libcrypto not found");
        return;
    }
    unsigned char text[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(enc(text, kBin, 12));
    }
}
BENCHMARK(BM_openssl_encode_block);

void
BM_openssl_decode_block(benchmark::State& state)
{
    base64_fn dec = crypto_fn("EVP_DecodeBlock");
    if (dec == nullptr) {
        state.SkipWithError("libcrypto not found");
        return;
    }
    // Every 4 characters decode to 3 bytes, so 16 give 12, well within the 24.
    unsigned char bin[24];
    const unsigned char text[] = "AAwAAATSAAAAABYu";
    for (auto _ : state) {
        // The length is 16, without the array's terminator: EVP_DecodeBlock wants a multiple of
        // four.
        benchmark::DoNotOptimize(dec(bin, text, 16));
    }
}
BENCHMARK(BM_openssl_decode_block);

}  // namespace
