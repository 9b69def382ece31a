// Values of encrypted columns as received, decrypted with column keys the cache
// holds. Once per process: RSA and SM2 master keys are made in "./femks" of a
// scratch folder, a loopback peer hands out the seeds' column key (bytes 0xA0 ..
// 0xBF) encrypted under them, and one login is kept, so the cache fills through the
// key request (command 80) as a statement's first value fills it. The master-key
// reader takes "./femks" from the working folder, so each input runs in the scratch
// folder and goes back to where it was started (relative input paths stay good).
// Byte 0: bits 0-2 pick the column's key (its master key and value cipher, or a key
// the cache can never hold), bit 3 the searchable form (two lengths, the main
// ciphertext, the searchable one), bit 4 a round trip: the rest of the input is a
// plain value, encrypted with the column's key, then decrypted. Byte 1 picks the
// column's type. Whatever the bytes: VEXA_W_SUCCESS with no more bytes than the
// value had (written into a buffer of exactly that size), or VEXA_E_FE_DECRYPT /
// VEXA_E_FE_FECK; a round trip gives the plain value back.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "vexa/vexa_fenc_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_prep_int.h"
#include "xq/cpu.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// Writes the private key as "femks/<name>_<kind>_private.pem" and encrypts the
// column key under its public half (RSA with OAEP, or SM2).
bool
master_key(EVP_PKEY* pkey, const std::string& name, const char* kind, bool rsa, const uint8_t* ck,
           size_t ck_len, xqpeer::Bytes* enc)
{
    const std::string path = "femks/" + name + "_" + kind + "_private.pem";
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    bool ok = PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    ok = fclose(f) == 0 && ok;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    size_t n = 0;
    ok = ok && ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
         (!rsa || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1) &&
         EVP_PKEY_encrypt(ctx, nullptr, &n, ck, ck_len) == 1;
    if (ok) {
        enc->resize(n);
        ok = EVP_PKEY_encrypt(ctx, enc->data(), &n, ck, ck_len) == 1;
        enc->resize(n);
    }
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// The column keys by key id: cipher and master key. Key 6 is not under any master
// key, key 7 unknown to the server.
struct Key {
    uint32_t id;
    uint32_t cipher;  // 0: none listed
    const char* name;
};
constexpr uint32_t kAes256Cfb = 2052, kAes256Cbc = 2050, kAes128Ecb = 513, kSm4Cbc = 66;
const Key kKeys[8] = {
    {1, kAes256Cfb, "MK_RSA"}, {2, kAes256Cfb, "MK_SM2"}, {3, kAes256Cbc, "MK_RSA"},
    {4, kSm4Cbc, "MK_SM2"},    {5, kAes128Ecb, "MK_RSA"}, {1, kAes256Cfb, "MK_RSA"},
    {6, kAes256Cfb, "MK_RSA"}, {7, 0, "MK_RSA"},
};

struct World {
    std::unique_ptr<xqpeer::Peer> peer;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    bool ok = false;

    World()
    {
        const std::string& dir = scratch_dir("fenc_decrypt");
        if (dir.empty() || mkdir((dir + "/femks").c_str(), 0700) != 0 ||
            !scratch_put(dir + "/xq_svc.conf", "# empty\n", 8)) {
            return;
        }
        ScratchHere here(dir);
        if (!here.ok) {
            return;
        }
        setenv("XQ_SVC_PATH", dir.c_str(), 1);
        uint8_t ck[32];
        for (size_t i = 0; i < sizeof ck; i++) {
            ck[i] = static_cast<uint8_t>(0xA0 + i);
        }
        EVP_PKEY* rsa = EVP_RSA_gen(2048);
        EVP_PKEY* sm2 = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
        xqpeer::Bytes rsa_enc, sm2_enc;
        const bool keys = rsa != nullptr && sm2 != nullptr &&
                          master_key(rsa, "MK_RSA", "rsa", true, ck, sizeof ck, &rsa_enc) &&
                          master_key(sm2, "MK_SM2", "sm2", false, ck, sizeof ck, &sm2_enc);
        EVP_PKEY_free(rsa);
        EVP_PKEY_free(sm2);
        if (!keys) {
            return;
        }
        xqpeer::Config cfg;
        cfg.deadline_ms = 24u * 3600u * 1000u;
        for (const Key& k : kKeys) {
            if (k.cipher != 0) {
                cfg.fe_keys[k.id] = {k.cipher, strcmp(k.name, "MK_SM2") == 0 ? sm2_enc : rsa_enc};
            }
        }
        cfg.fe_keys[6] = {kAes256Cfb, xqpeer::Bytes(256, 0x11)};
        peer = std::make_unique<xqpeer::Peer>(cfg);
        if (!peer->start()) {
            return;
        }
        vexa_init();
        const std::string server = "127.0.0.1:" + std::to_string(peer->port());
        ok = vexa_alloc_env_inner(&env) == 0 && vexa_alloc_con_inner(env, &con) == 0 &&
             vexa_login(con, server.c_str(), "SYSDBA", "secret") == 0 &&
             vexa_alloc_stmt_inner(con, &stmt) == 0;
    }
    ~World()
    {
        if (stmt != nullptr) {
            vexa_free_stmt_inner(stmt, 0);
        }
        if (con != nullptr) {
            if (con->login) {
                vexa_logout(con);
            }
            vexa_free_con_inner(con);
        }
        if (env != nullptr) {
            vexa_free_env_inner(env);
        }
        if (peer != nullptr) {
            peer->stop();
        }
    }
};

// Column types a value may be: the searchable form's ciphers go by them.
const int32_t kTypes[] = {2, 1, 7, 8, 6, 10, 11, 9, 12, 17, 19};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World w;
    if (!w.ok) {
        abort();  // no input could be judged without the peer and the login
    }
    if (size < 2 || size - 2 > VEXA_FE_PART_MAX) {
        return 0;
    }
    const Key& key = kKeys[data[0] & 7];
    const bool searchable = (data[0] & 8) != 0;
    const bool round_trip = (data[0] & 16) != 0;
    const int32_t dtype = kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])];
    const uint8_t* value = data + 2;
    const uint32_t len = static_cast<uint32_t>(size - 2);
    vexa_desc_fenc fi{};
    fi.key_id = key.id;
    snprintf(fi.key_name, sizeof fi.key_name, "%s", key.name);
    fi.name_len = static_cast<uint16_t>(strlen(fi.key_name));
    fi.has_key_flag = 1;
    fi.key_flag = searchable ? 1 : 0;
    vexa_diag_clear(&w.stmt->diag);
    ScratchHere here(scratch_path());
    check(here.ok);

    std::vector<uint8_t> in(value, value + len);
    if (round_trip) {
        // The main ciphertext under the column's key, put in the searchable form
        // with the input as the searchable part when asked (reading ignores it).
        vexa_desc_fenc plain = fi;
        plain.key_flag = 0;
        std::vector<uint8_t> enc(VEXA_FE_VALUE_MAX);
        uint32_t enc_len = 0;
        int32_t rc = vexa_fenc_encrypt(w.stmt, value, len, &plain, dtype, enc.data(), &enc_len);
        check(rc == VEXA_W_SUCCESS || rc == VEXA_E_FE_FECK || rc == VEXA_E_FE_ENCRYPT);
        if (rc != VEXA_W_SUCCESS) {
            check(key.id >= 6 || rc == VEXA_E_FE_ENCRYPT);
            return 0;
        }
        check(enc_len <= VEXA_FE_VALUE_MAX);
        enc.resize(enc_len);
        in = enc;
        if (searchable) {
            if (enc_len > VEXA_FE_PART_MAX) {
                return 0;
            }
            in.assign(4, 0);
            cpu_write_2bytes(in.data(), static_cast<uint16_t>(enc_len));
            cpu_write_2bytes(in.data() + 2, static_cast<uint16_t>(len));
            in.insert(in.end(), enc.begin(), enc.end());
            in.insert(in.end(), value, value + len);
        }
    }
    // Exactly the value's size, so that writing past it is a fault.
    std::unique_ptr<uint8_t[]> out(new uint8_t[in.size() + (in.empty() ? 1 : 0)]);
    uint32_t out_len = 7;
    int32_t rc = vexa_fenc_decrypt(w.stmt, in.data(), static_cast<uint32_t>(in.size()), &fi, dtype,
                                   out.get(), &out_len);
    check(rc == VEXA_W_SUCCESS || rc == VEXA_E_FE_DECRYPT || rc == VEXA_E_FE_FECK);
    check(rc == VEXA_W_SUCCESS ? out_len <= in.size() : out_len == 0);
    check(key.id < 6 || rc == VEXA_E_FE_FECK);
    check(rc != VEXA_E_FE_FECK || key.id >= 6);
    if (round_trip) {
        check(rc == VEXA_W_SUCCESS && out_len == len && memcmp(out.get(), value, len) == 0);
    }
    return 0;
}
