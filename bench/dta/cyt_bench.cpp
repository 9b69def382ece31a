/* Record field encryption and decryption (AES-128-CBC with a SHA-256 digest, own
 * key) at 16 B, 1 KB and 32 KB beside direct EVP calls of the same cipher and digest;
 * bytes per second of plain value. */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string.h>

#include <vector>

#include "xq/cyt.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"

namespace {

// Both benchmarks push a value of n 'p' bytes through encryption and back under kKey: one through
// the record field functions, the other through bare EVP calls. The record side builds its field
// description with info(), and needs the crypto library, the error system and an environment set
// up before its first call. Buffers are allocated outside the timed loops, so the figures cover
// the cipher and digest work and, on the EVP side, the cipher contexts too.
const uint8_t kKey[16] = {'f', 'e', 'd', 'c', 'b', 'a', '9', '8',
                          '7', '6', '5', '4', '3', '2', '1', '0'};

cyt_fld_encinfo
info()
{
    cyt_fld_encinfo f;
    memset(&f, 0, sizeof f);
    f.cache.id = 514;
    f.cache.mode = 'A';
    f.cache.hash_id = 2304;
    // 32 bytes is the length of a SHA-256 digest.
    f.digest_len = 32;
    memcpy(f.cache.key, kKey, 16);
    f.cache.key_len = 16;
    return f;
}

void
BM_nrec_encrypt_decrypt(benchmark::State& st)
{
    // Static, so the library is loaded on the first run only; the benchmark library enters this
    // function again for each size.
    static bool loaded = cyt_load_ssl_lib() == 1;
    if (!loaded) {
        st.SkipWithError("no libcrypto");
        return;
    }
    if (!xqerr_sys_is_inited()) {
        xqerr_sys_init(0, 1);
    }
    xqenv env;
    xqenv_init(&env);
    size_t n = (size_t)st.range(0);
    // The length travels as uint16_t below, so n has to stay under 65536 even with the extra room
    // added.
    if (n > 32000) {
        n = 32000;
    }
    std::vector<uint8_t> plain(n, 'p'), stored(n + NREC_ENC_EXTRA), back(n + 64);
    cyt_fld_encinfo f = info();
    for (auto _ : st) {
        uint16_t len = 0;
        nrec_encrypt_it(&env, &f, nullptr, plain.data(), (uint16_t)n, stored.data(), &len);
        // Passed by pointer, so it is set afresh on every pass. The largest case gives 32000 + 64
        // = 32064, which still fits 16 bits.
        uint16_t cap = (uint16_t)back.size();
        nrec_decrypt_it_with_length(&env, &f, nullptr, stored.data(), len, &cap, back.data());
        benchmark::DoNotOptimize(back.data());
    }
    st.SetBytesProcessed((int64_t)(st.iterations() * n));
}
BENCHMARK(BM_nrec_encrypt_decrypt)->Arg(16)->Arg(1024)->Arg(32000);

/* The anchor: one EVP encryption, digest, decryption and digest check. */
void
BM_evp_direct(benchmark::State& st)
{
    size_t n = (size_t)st.range(0);
    if (n > 32000) {
        n = 32000;
    }
    // CBC padding adds 1 to 16 bytes: 16 plain bytes become 32, and 1024 become 1040.
    std::vector<uint8_t> plain(n, 'p'), ct(n + 64), back(n + 64);
    const uint8_t iv[16] = {};
    for (auto _ : st) {
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        int a = 0, b = 0;
        EVP_EncryptInit_ex(c, EVP_aes_128_cbc(), nullptr, kKey, iv);
        EVP_EncryptUpdate(c, ct.data(), &a, plain.data(), (int)n);
        // The final call appends the padded last block after the a bytes already written. For n =
        // 16, a and b are both 16, so the decryption below reads 32 bytes.
        EVP_EncryptFinal_ex(c, ct.data() + a, &b);
        EVP_CIPHER_CTX_free(c);
        unsigned char md[32];
        unsigned int mdl = 0;
        EVP_Digest(plain.data(), n, md, &mdl, EVP_sha256(), nullptr);
        c = EVP_CIPHER_CTX_new();
        int d = 0, e = 0;
        EVP_DecryptInit_ex(c, EVP_aes_128_cbc(), nullptr, kKey, iv);
        EVP_DecryptUpdate(c, back.data(), &d, ct.data(), a + b);
        EVP_DecryptFinal_ex(c, back.data() + d, &e);
        EVP_CIPHER_CTX_free(c);
        EVP_Digest(back.data(), (size_t)(d + e), md, &mdl, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    st.SetBytesProcessed((int64_t)(st.iterations() * n));
}
BENCHMARK(BM_evp_direct)->Arg(16)->Arg(1024)->Arg(32000);

}  // namespace
