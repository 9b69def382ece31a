#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "xq/cyt.h"
#include "xq/err.h"

namespace {

const cyt_lib*
lib()
{
    static const bool ok = cyt_load_ssl_lib() == 1;
    return ok ? cyt_get_ssl_lib() : nullptr;
}

uint8_t g_key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
uint8_t g_iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

/* A key set found in the cache (legacy road, AES-256 CBC). */
void
BM_keyset_cache_hit(benchmark::State& state)
{
    if (lib() == nullptr) {
        state.SkipWithError("libcrypto not loaded");
        return;
    }
    xqenv env;
    xqenv_init(&env);
    cyt_cache_init(&env);
    cyt_key_set ks;
    cyt_gen_key_set(&env, 2050, g_key, 32, &ks, CYT_DIR_ENCRYPT, 0);
    for (auto _ : state) {
        cyt_gen_key_set(&env, 2050, g_key, 32, &ks, CYT_DIR_ENCRYPT, 0);
        benchmark::DoNotOptimize(ks.bytes[0]);
    }
    cyt_cache_deinit(&env);
}
BENCHMARK(BM_keyset_cache_hit);

/* Anchor: the schedule computed by libcrypto each time. */
void
BM_openssl_aes_set_encrypt_key(benchmark::State& state)
{
    const cyt_lib* l = lib();
    if (l == nullptr) {
        state.SkipWithError("libcrypto not loaded");
        return;
    }
    cyt_key_set ks;
    for (auto _ : state) {
        l->AES_set_encrypt_key(g_key, 256, ks.aes);
        benchmark::DoNotOptimize(ks.bytes[0]);
    }
}
BENCHMARK(BM_openssl_aes_set_encrypt_key);

/* cyt_encrypt_low in EVP mode: one context per call, as the system runs it. */
void
BM_cyt_encrypt_low(benchmark::State& state, cyt_cipher_id id)
{
    if (lib() == nullptr || cyt_get_enc_type() != CYT_ENC_EVP) {
        state.SkipWithError("libcrypto 3 not loaded");
        return;
    }
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> in(n, 0x5A);
    std::vector<uint8_t> out(n + 16);
    cyt_key_set ks;
    memset(&ks, 0, sizeof(ks));
    memcpy(ks.evp.key, g_key, 32);
    ks.evp.key_len = 32;
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(out.size());
        if (cyt_encrypt_low(id, in.data(), n, out.data(), &len, &ks, g_iv) != 1) {
            state.SkipWithError("encryption failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK_CAPTURE(BM_cyt_encrypt_low, aes256_cbc, 2050u)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(BM_cyt_encrypt_low, aes256_cfb, 2052u)->Arg(64)->Arg(1024)->Arg(16384);

/* The same after the host fetched the algorithm objects (cyt_global_evp_cache_init):
 * libcrypto 3's constructors fetch again at every context initialisation. */
void
BM_cyt_encrypt_low_fetched(benchmark::State& state, cyt_cipher_id id)
{
    if (lib() == nullptr) {
        state.SkipWithError("libcrypto not loaded");
        return;
    }
    cyt_global_evp_cache_init();
    BM_cyt_encrypt_low(state, id);
    cyt_global_evp_cache_deinit();
}
BENCHMARK_CAPTURE(BM_cyt_encrypt_low_fetched, aes256_cbc, 2050u)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(BM_cyt_encrypt_low_fetched, aes256_cfb, 2052u)->Arg(64)->Arg(1024)->Arg(16384);

/* Anchor: OpenSSL EVP with the cipher fetched once and one context reused. */
void
BM_openssl_evp(benchmark::State& state, const char* name)
{
    const cyt_lib* l = lib();
    if (l == nullptr || l->EVP_CIPHER_fetch == nullptr) {
        state.SkipWithError("libcrypto 3 not loaded");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<uint8_t> in(n, 0x5A);
    std::vector<uint8_t> out(n + 16);
    void* cipher = l->EVP_CIPHER_fetch(nullptr, name, "provider=default");
    void* ctx = l->EVP_CIPHER_CTX_new();
    l->EVP_EncryptInit_ex(ctx, cipher, nullptr, g_key, g_iv);
    for (auto _ : state) {
        int n1 = 0;
        int n2 = 0;
        l->EVP_EncryptInit_ex(ctx, nullptr, nullptr, g_key, g_iv);
        l->EVP_EncryptUpdate(ctx, out.data(), &n1, in.data(), n);
        l->EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    l->EVP_CIPHER_CTX_free(ctx);
    l->EVP_CIPHER_free(cipher);
}
BENCHMARK_CAPTURE(BM_openssl_evp, aes256_cbc, "AES-256-CBC")->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(BM_openssl_evp, aes256_cfb, "AES-256-CFB")->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
