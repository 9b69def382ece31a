#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <string.h>

#include <vector>

#include "xq/cyt.h"

namespace {

bool
started()
{
    static const bool ok = cyt_sys_init(nullptr) == 0 && cyt_get_enc_type() == CYT_ENC_EVP;
    return ok;
}

const uint8_t g_key[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

/* cyt_do_encrypt / cyt_do_decrypt as the message path calls them: the 64-byte
 * session key area, one call per message. */
void
BM_cyt_do_crypt(benchmark::State& state, cyt_cipher_id id, bool encrypt, bool fetched)
{
    if (!started()) {
        state.SkipWithError("libcrypto 3 not loaded");
        return;
    }
    if (fetched) {
        cyt_global_evp_cache_init();
    }
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> plain(n, 0x5A);
    std::vector<uint8_t> enc(n + 16);
    std::vector<uint8_t> out(n + 16);
    int32_t enc_len = cyt_do_encrypt(nullptr, id, g_key, 64, plain.data(), n, enc.data(),
                                     static_cast<uint32_t>(enc.size()));
    if (enc_len < 0) {
        state.SkipWithError("encryption failed");
        return;
    }
    for (auto _ : state) {
        int32_t rc = encrypt ? cyt_do_encrypt(nullptr, id, g_key, 64, plain.data(), n, out.data(),
                                              static_cast<uint32_t>(out.size()))
                             : cyt_do_decrypt(nullptr, id, g_key, 64, enc.data(),
                                              static_cast<uint32_t>(enc_len), out.data(),
                                              static_cast<uint32_t>(out.size()));
        if (rc < 0) {
            state.SkipWithError("pass failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    if (fetched) {
        cyt_global_evp_cache_deinit();
    }
}

#define CRYPT_BENCH(tag, id, enc, fetched)                                                         \
    BENCHMARK_CAPTURE(BM_cyt_do_crypt, tag, id, enc, fetched)->Arg(64)->Arg(1024)->Arg(16384)
CRYPT_BENCH(encrypt_aes256_cfb, 2052u, true, false);
CRYPT_BENCH(decrypt_aes256_cfb, 2052u, false, false);
CRYPT_BENCH(encrypt_sm4_cbc, 66u, true, false);
CRYPT_BENCH(decrypt_sm4_cbc, 66u, false, false);
CRYPT_BENCH(encrypt_aes256_cfb_fetched, 2052u, true, true);
CRYPT_BENCH(decrypt_aes256_cfb_fetched, 2052u, false, true);
CRYPT_BENCH(encrypt_sm4_cbc_fetched, 66u, true, true);
CRYPT_BENCH(decrypt_sm4_cbc_fetched, 66u, false, true);

/* Anchor: OpenSSL EVP with the cipher fetched once and one context reused. */
void
BM_openssl_evp(benchmark::State& state, const char* name, bool encrypt)
{
    if (!started()) {
        state.SkipWithError("libcrypto 3 not loaded");
        return;
    }
    const cyt_lib* l = cyt_get_ssl_lib();
    const int n = static_cast<int>(state.range(0));
    const uint8_t* iv = cyt_get_global_default_iv();
    std::vector<uint8_t> plain(n, 0x5A);
    std::vector<uint8_t> enc(n + 16);
    std::vector<uint8_t> out(n + 16);
    void* cipher = l->EVP_CIPHER_fetch(nullptr, name, "provider=default");
    void* ctx = l->EVP_CIPHER_CTX_new();
    int n1 = 0;
    int n2 = 0;
    l->EVP_EncryptInit_ex(ctx, cipher, nullptr, g_key, iv);
    l->EVP_EncryptUpdate(ctx, enc.data(), &n1, plain.data(), n);
    l->EVP_EncryptFinal_ex(ctx, enc.data() + n1, &n2);
    const int enc_len = n1 + n2;
    if (!encrypt) {
        l->EVP_DecryptInit_ex(ctx, cipher, nullptr, g_key, iv);
    }
    for (auto _ : state) {
        if (encrypt) {
            l->EVP_EncryptInit_ex(ctx, nullptr, nullptr, g_key, iv);
            l->EVP_EncryptUpdate(ctx, out.data(), &n1, plain.data(), n);
            l->EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
        } else {
            l->EVP_DecryptInit_ex(ctx, nullptr, nullptr, g_key, iv);
            l->EVP_DecryptUpdate(ctx, out.data(), &n1, enc.data(), enc_len);
            l->EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    l->EVP_CIPHER_CTX_free(ctx);
    l->EVP_CIPHER_free(cipher);
}

#define EVP_BENCH(tag, name, enc)                                                                  \
    BENCHMARK_CAPTURE(BM_openssl_evp, tag, name, enc)->Arg(64)->Arg(1024)->Arg(16384)
EVP_BENCH(encrypt_aes256_cfb, "AES-256-CFB", true);
EVP_BENCH(decrypt_aes256_cfb, "AES-256-CFB", false);
EVP_BENCH(encrypt_sm4_cbc, "SM4-CBC", true);
EVP_BENCH(decrypt_sm4_cbc, "SM4-CBC", false);

void
BM_cyt_hash_gen_digest_sha256(benchmark::State& state, bool fetched)
{
    if (!started()) {
        state.SkipWithError("libcrypto 3 not loaded");
        return;
    }
    if (fetched) {
        cyt_global_evp_cache_init();
    }
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(n, 0x5A);
    uint8_t md[32];
    for (auto _ : state) {
        if (cyt_hash_gen_digest(2304, data.data(), n, md, sizeof(md)) != 32) {
            state.SkipWithError("digest failed");
            break;
        }
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    if (fetched) {
        cyt_global_evp_cache_deinit();
    }
}
BENCHMARK_CAPTURE(BM_cyt_hash_gen_digest_sha256, plain, false)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(BM_cyt_hash_gen_digest_sha256, fetched, true)->Arg(64)->Arg(1024)->Arg(16384);

/* Anchor: EVP_Digest with the digest fetched once. */
void
BM_openssl_evp_digest_sha256(benchmark::State& state)
{
    if (!started()) {
        state.SkipWithError("libcrypto 3 not loaded");
        return;
    }
    using evp_digest_fn =
        int (*)(const void*, size_t, unsigned char*, unsigned int*, const void*, void*);
    const cyt_lib* l = cyt_get_ssl_lib();
    evp_digest_fn digest = reinterpret_cast<evp_digest_fn>(dlsym(l->handle, "EVP_Digest"));
    void* md_obj = l->EVP_MD_fetch(nullptr, "SHA256", "provider=default");
    if (digest == nullptr || md_obj == nullptr) {
        state.SkipWithError("EVP_Digest not available");
        return;
    }
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> data(n, 0x5A);
    uint8_t md[32];
    unsigned int len = 0;
    for (auto _ : state) {
        digest(data.data(), n, md, &len, md_obj, nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    l->EVP_MD_free(md_obj);
}
BENCHMARK(BM_openssl_evp_digest_sha256)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
