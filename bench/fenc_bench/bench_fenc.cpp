// Column encryption of INT values through the cache: one mutex round for the
// cached key, then the value cipher. The anchor is the same AES-256-CFB pass over
// each value with libcrypto's EVP interface and a context kept across values.
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_fenc_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_login_int.h"
#include "vexa/vexa_prep_int.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

constexpr uint32_t kAes256Cfb = 2052;
// A fixed count for each benchmark, so the cache road and the anchor handle the same number of
// values.
constexpr int64_t kValues = 1000000;
constexpr int32_t kTypeInt = 7;

// Used on both sides: World hands it to the peer in wrapped form, and evp_pass uses it directly,
// so both roads run the cipher with the same key.
const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// A logged-in statement whose column key 1 is in the cache.
struct World {
    // Stays empty until the directory exists and has been entered; the destructor removes it only
    // if it is set.
    std::string dir;
    std::unique_ptr<xqpeer::Peer> peer;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    vexa_desc_fenc info{};
    // Becomes true only when the constructor reaches its end and the trial encryption succeeds. An
    // early return leaves it false, and the benchmarks then skip.
    bool ok = false;

    World()
    {
        char tmpl[] = "/tmp/xq_fenc_bench_XXXXXX";
        // The process moves into the new directory because the paths below, including those in the
        // openssl commands, are relative.
        if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) {
            return;
        }
        dir = tmpl;
        std::filesystem::create_directory("femks");
        std::ofstream("ck.bin", std::ios::binary).write(reinterpret_cast<const char*>(kKey), 32);
        // Makes an RSA key pair, then encrypts the 32 bytes of ck.bin with the public key into
        // ck.enc. The steps are joined by &&, so a failure of one gives a nonzero result and ends
        // the set-up.
        const char* cmd =
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 "
            "-out femks/MK_rsa_private.pem 2>/dev/null && "
            "openssl pkey -in femks/MK_rsa_private.pem -pubout -out mk.pub 2>/dev/null && "
            "openssl pkeyutl -encrypt -pubin -inkey mk.pub -pkeyopt rsa_padding_mode:oaep "
            "-in ck.bin -out ck.enc";
        if (std::system(cmd) != 0) {
            return;
        }
        std::ifstream in("ck.enc", std::ios::binary);
        xqpeer::Config cfg;
        // The peer gets the column key only in its encrypted form, under id 1, the id that
        // info.key_id asks for below. This entry must be in place before the Peer is made from
        // cfg.
        cfg.fe_keys[1] = {kAes256Cfb, xqpeer::Bytes(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>())};
        peer = std::make_unique<xqpeer::Peer>(cfg);
        if (!peer->start()) {
            return;
        }
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0) {
            return;
        }
        const std::string server = "127.0.0.1:" + std::to_string(peer->port());
        if (vexa_login(con, server.c_str(), "SYSDBA", "SYSDBA") != 0 ||
            vexa_alloc_stmt_inner(con, &stmt) != 0) {
            return;
        }
        info.key_id = 1;
        // The name matches the MK at the front of the private key's file name, and name_len is its
        // length without the terminator.
        snprintf(info.key_name, sizeof info.key_name, "MK");
        info.name_len = 2;
        uint8_t out[64];
        uint32_t len = 0;
        const int32_t v = 1;
        // A trial encryption that brings the column key into the cache, so the timed loops do not
        // pay for getting it.
        ok = vexa_fenc_encrypt(stmt, reinterpret_cast<const uint8_t*>(&v), 4, &info, kTypeInt, out,
                               &len) == VEXA_W_SUCCESS;
    }
    // The null checks let this undo a constructor that stopped half-way. Statement, connection and
    // environment go first and the peer after them, so the logout still has a server to talk to.
    ~World()
    {
        if (stmt != nullptr) {
            vexa_free_stmt_inner(stmt, 0);
        }
        if (con != nullptr) {
            vexa_logout(con);
            vexa_free_con_inner(con);
        }
        if (env != nullptr) {
            vexa_free_env_inner(env);
        }
        if (peer) {
            peer->stop();
        }
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
    }
};

// Built by whichever benchmark asks first, before its timed loop, and shared by the later ones; it
// is torn down at process exit.
World&
world()
{
    static World w;
    return w;
}

void
BM_FencEncryptInt(benchmark::State& state)
{
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("no cached column key");
        return;
    }
    uint8_t out[64];
    uint32_t len = 0;
    int32_t v = 0;
    for (auto _ : state) {
        // A new value on each pass, 1 to 1,000,000 over the fixed run, as in the anchor.
        v++;
        if (vexa_fenc_encrypt(w.stmt, reinterpret_cast<const uint8_t*>(&v), 4, &w.info, kTypeInt,
                              out, &len) != VEXA_W_SUCCESS) {
            state.SkipWithError("encryption failed");
            break;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void
BM_FencDecryptInt(benchmark::State& state)
{
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("no cached column key");
        return;
    }
    uint8_t enc[64];
    uint32_t enc_len = 0;
    const int32_t v = 12345;
    // Encrypted once outside the loop; each pass then decrypts this same ciphertext.
    vexa_fenc_encrypt(w.stmt, reinterpret_cast<const uint8_t*>(&v), 4, &w.info, kTypeInt, enc,
                      &enc_len);
    uint8_t out[64];
    uint32_t len = 0;
    for (auto _ : state) {
        if (vexa_fenc_decrypt(w.stmt, enc, enc_len, &w.info, kTypeInt, out, &len) !=
            VEXA_W_SUCCESS) {
            state.SkipWithError("decryption failed");
            break;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

// The anchor: one EVP pass per value with the key and IV set again each time.
void
evp_pass(benchmark::State& state, int enc)
{
    // One context for all passes keeps its allocation out of the loop.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const uint8_t iv[16] = {};
    uint8_t out[64];
    int32_t v = 0;
    for (auto _ : state) {
        v++;
        int n = 0, m = 0;
        // CFB chains each block to the bytes before it, so the IV must be set again for each value
        // to start afresh. As a stream mode it adds no padding: 4 bytes in give 4 bytes out, and
        // the final call adds none. For the same reason the decrypting run can take the raw bytes
        // of v as its ciphertext.
        if (EVP_CipherInit_ex(ctx, EVP_aes_256_cfb128(), nullptr, kKey, iv, enc) != 1 ||
            EVP_CipherUpdate(ctx, out, &n, reinterpret_cast<const uint8_t*>(&v), 4) != 1 ||
            EVP_CipherFinal_ex(ctx, out + n, &m) != 1) {
            state.SkipWithError("EVP failed");
            break;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetItemsProcessed(state.iterations());
}

void
BM_EvpAes256CfbEncryptInt(benchmark::State& state)
{
    evp_pass(state, 1);
}

void
BM_EvpAes256CfbDecryptInt(benchmark::State& state)
{
    evp_pass(state, 0);
}

BENCHMARK(BM_FencEncryptInt)->Iterations(kValues);
BENCHMARK(BM_EvpAes256CfbEncryptInt)->Iterations(kValues);
BENCHMARK(BM_FencDecryptInt)->Iterations(kValues);
BENCHMARK(BM_EvpAes256CfbDecryptInt)->Iterations(kValues);

}  // namespace

BENCHMARK_MAIN();
