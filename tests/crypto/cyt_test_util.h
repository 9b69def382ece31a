// Helpers shared by the crypto tests: the real libcrypto loaded once for the
// process, a guard that forces a mode, key sets of either form, hex text.
#ifndef XQ_TESTS_CRYPTO_CYT_TEST_UTIL_H
#define XQ_TESTS_CRYPTO_CYT_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xq/cyt.h"

namespace cyt_test {

using Bytes = std::vector<uint8_t>;

inline Bytes
hex(const char* text)
{
    Bytes out;
    for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    }
    return out;
}

// Loads the real libcrypto (EVP mode on this machine).
inline void
load_real()
{
    cyt_ssl_lib_destroy();
    ASSERT_EQ(cyt_load_ssl_lib(), 1);
    ASSERT_EQ(cyt_get_enc_type(), CYT_ENC_EVP);
}

inline void
ensure_loaded()
{
    if (cyt_get_ssl_lib()->handle == nullptr) {
        load_real();
    }
}

class ModeGuard {
public:
    explicit ModeGuard(int32_t mode) : saved_(cyt_get_enc_type()) { cyt_set_enc_type(mode); }
    ~ModeGuard() { cyt_set_enc_type(saved_); }
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;

private:
    int32_t saved_;
};

// The key set the encryption layer would prepare for id in the current mode: the
// raw key in EVP form, or the legacy schedules.
inline bool
make_key_set(cyt_cipher_id id, const Bytes& key, int32_t direction, cyt_key_set* ks,
             int32_t rc4_len_flag = 0)
{
    memset(ks, 0, sizeof(*ks));
    if (cyt_get_enc_type() == CYT_ENC_EVP && cyt_cipher_is_evp(id)) {
        const cyt_cipher* row = cyt_find_cipher_by_id(id);
        if (row == nullptr) {
            return false;
        }
        size_t n = std::min<size_t>(key.size(), row->kh_size);
        memcpy(ks->evp.key, key.data(), n);
        ks->evp.key_len = static_cast<uint16_t>(n);
        return true;
    }
    return cyt_gen_key_set(nullptr, id, key.data(), static_cast<uint32_t>(key.size()), ks,
                           direction, rc4_len_flag) == 1;
}

// The ids of the built-in cipher rows (digests left out).
inline std::vector<cyt_cipher_id>
cipher_ids()
{
    std::vector<cyt_cipher_id> ids;
    for (const cyt_cipher& row : xq_syscips) {
        if (cyt_cipher_is_encrypt(&row)) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

inline Bytes
pattern(size_t n, uint8_t seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; i++) {
        out[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return out;
}

}  // namespace cyt_test

#endif
