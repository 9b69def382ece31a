// A wallet writer for the tests only (the product's wallet programs are not part of
// this system): "xqwallet.prikey" with its 120-byte header, the clear password-digest
// prefix and the body enciphered with the key made from the file, through real
// libcrypto (RSA-2048 made by the openssl command, PKCS #1 v1.5 passwords).
#ifndef XQ_TEST_WALLET_WRITER_H
#define XQ_TEST_WALLET_WRITER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/utl.h"
#include "xq/xqf.h"
#include "xq/xqtime.h"

namespace wallet_test {

using Bytes = std::vector<uint8_t>;

struct Credential {
    std::string service;
    std::string user;
    std::string password;
};

// What the writer makes, and the damage a case asks for.
struct WalletSpec {
    uint32_t version = 2;
    uint32_t encoding = 1;  // UTF-8; 10 GB18030
    uint32_t cipher_id = 2050;  // AES256_CBC
    uint32_t hash_id = 2304;  // SHA256
    std::vector<Credential> creds;
    std::string wallet_password = "Wallet#Pass1";
    // Damage applied after the parts are made (each exercises one check).
    bool bad_password_digest = false;  // a credential's digest does not match
    bool extra_plain_byte = false;  // a byte after the last part
    bool short_plain = false;  // the plain length says one byte less
    bool bad_prefix_len = false;  // the prefix length is not the digest size
    uint32_t huge_name_len = 0;  // a service-name length past what remains
};

inline void
put32(Bytes* b, uint32_t v)
{
    uint8_t w[4];
    cpu_write_4bytes(w, v);
    b->insert(b->end(), w, w + 4);
}

inline void
put(Bytes* b, const void* p, size_t n)
{
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b->insert(b->end(), q, q + n);
}

// An RSA-2048 key made by the openssl command in dir, with its PEM text.
inline void*
make_rsa(const std::filesystem::path& dir, std::string* pem)
{
    std::string path = (dir / "wallet_key.pem").string();
    std::string cmd = "openssl genrsa -out " + path + " 2048 2>/dev/null";
    if (system(cmd.c_str()) != 0) {
        return nullptr;
    }
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    *pem = ss.str();
    cyt_lib* lib = cyt_get_ssl_lib();
    void* bio = lib->BIO_new_mem_buf(pem->data(), (int)pem->size());
    void* rsa = lib->PEM_read_bio_RSAPrivateKey(bio, nullptr, nullptr, nullptr);
    lib->BIO_free(bio);
    return rsa;
}

inline Bytes
digest(uint32_t hash_id, const std::string& text)
{
    Bytes d(128);
    int32_t n = cyt_hash_gen_digest(hash_id, (const uint8_t*)text.data(), (uint32_t)text.size(),
                                    d.data(), (uint32_t)d.size());
    d.resize(n > 0 ? (size_t)n : 0);
    return d;
}

inline void
time_stamp(uint8_t* out, int32_t second)
{
    xqtime t;
    memset(&t, 0, sizeof t);
    xqtime_encode_low(&t, 2026, 12, 27, 10, 11, second, 0, 1000);
    memcpy(out, t.b, 12);
}

// The whole file.
inline Bytes
build_wallet(const WalletSpec& s, void* rsa, const std::string& pem)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    Bytes pwd_digest = digest(s.hash_id, s.wallet_password);
    uint32_t dlen = (uint32_t)pwd_digest.size();
    Bytes plain;
    put32(&plain, s.bad_prefix_len ? dlen + 1 : dlen);
    put(&plain, pwd_digest.data(), dlen);
    Bytes form(4096);
    uint32_t form_len = 0;
    cyt_rsa_write_private_key(rsa, form.data(), (uint32_t)form.size(), &form_len);
    put32(&plain, form_len);
    put(&plain, form.data(), form_len);
    put32(&plain, (uint32_t)s.creds.size());
    for (size_t i = 0; i < s.creds.size(); i++) {
        const Credential& c = s.creds[i];
        put32(&plain, 7 + (uint32_t)i);
        if (s.huge_name_len != 0 && i == 0) {
            put32(&plain, s.huge_name_len);
            continue;  // the rest runs short on purpose
        }
        put32(&plain, (uint32_t)c.service.size());
        put(&plain, c.service.data(), c.service.size());
        put32(&plain, (uint32_t)c.user.size());
        put(&plain, c.user.data(), c.user.size());
        put32(&plain, 256 + dlen);
        uint8_t enc[256];
        lib->RSA_public_encrypt((int)c.password.size(), (const unsigned char*)c.password.data(),
                                enc, rsa, 1);
        put(&plain, enc, 256);
        Bytes d = digest(s.hash_id, s.bad_password_digest ? c.password + "x" : c.password);
        put(&plain, d.data(), d.size());
    }
    if (s.version == 2) {
        put32(&plain, (uint32_t)pem.size());
        put(&plain, pem.data(), pem.size());
    }
    if (s.extra_plain_byte) {
        plain.push_back(0);
    }
    uint8_t key_ts[12], ts[12];
    time_stamp(ts, 1);
    time_stamp(key_ts, 2);
    uint8_t material[12 + 128];
    memcpy(material, key_ts, 12);
    memcpy(material + 12, pwd_digest.data(), dlen);
    uint8_t key[32];
    cyt_hash_gen_digest(2304, material, 12 + dlen, key, sizeof key);
    Bytes stored(plain.begin(), plain.begin() + 4 + dlen);
    Bytes enc(plain.size() + 64);
    int32_t n =
        cyt_do_encrypt(nullptr, s.cipher_id, key, 32, plain.data() + 4 + dlen,
                       (uint32_t)(plain.size() - 4 - dlen), enc.data(), (uint32_t)enc.size());
    if (n > 0) {
        put(&stored, enc.data(), (size_t)n);
    }
    Bytes file(120, 0);
    xqf_build_head(file.data(), XQF_TYPE_KEYSTORE);
    uint32_t plain_len = (uint32_t)plain.size() - (s.short_plain ? 1 : 0);
    cpu_write_4bytes(file.data() + 64, s.version);
    cpu_write_4bytes(file.data() + 68, plain_len);
    memcpy(file.data() + 72, ts, 12);
    memcpy(file.data() + 84, key_ts, 12);
    cpu_write_4bytes(file.data() + 96, s.cipher_id);
    cpu_write_4bytes(file.data() + 100, s.hash_id);
    cpu_write_4bytes(file.data() + 104, utl_calc_crc32(plain.data(), plain_len));
    cpu_write_4bytes(file.data() + 108, (uint32_t)stored.size());
    cpu_write_4bytes(file.data() + 112, utl_calc_crc32(stored.data(), stored.size()));
    cpu_write_4bytes(file.data() + 116, s.encoding);
    put(&file, stored.data(), stored.size());
    return file;
}

inline void
write_file(const std::filesystem::path& path, const Bytes& b)
{
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write((const char*)b.data(), (std::streamsize)b.size());
    }
    // As a wallet is kept: readable and writable by its owner alone.
    std::filesystem::permissions(path, std::filesystem::perms(0600));
}

}  // namespace wallet_test

#endif
