// Decrypts outside bytes through the encryption API with every built-in id and one
// id taken from the input, in EVP and legacy mode. Layout: 4 bytes id, 1 byte key
// length, 32 bytes key, 16 bytes IV, then the cipher text (missing bytes count as
// zero). No result may exceed the capacity or touch the bytes behind it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "xq/cyt.h"

namespace {

bool
started()
{
    static const bool ok = cyt_sys_init(nullptr) == 0;
    return ok;
}

void
check(int32_t rc, const std::vector<uint8_t>& out, uint32_t cap)
{
    if (rc > static_cast<int32_t>(cap)) {
        __builtin_trap();
    }
    for (size_t i = cap; i < out.size(); i++) {
        if (out[i] != 0xEE) {
            __builtin_trap();
        }
    }
}

void
decrypt_all(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* iv,
            const uint8_t* text, uint32_t len)
{
    const uint32_t cap = len;
    std::vector<uint8_t> out(static_cast<size_t>(cap) + 16, 0xEE);
    check(cyt_do_decrypt(nullptr, id, key, key_len, text, len, out.data(), cap), out, cap);
    check(cyt_do_decrypt_with_iv(nullptr, id, key, key_len, text, len, out.data(), cap, iv, 16),
          out, cap);
    check(cyt_do_decrypt_with_iv2(nullptr, id, key, key_len, text, len, out.data(), cap, iv, 16),
          out, cap);
    check(cyt_do_decrypt_evp(nullptr, id, key, key_len, text, len, out.data(), cap), out, cap);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!started() || size > (1u << 20)) {
        return 0;
    }
    uint8_t head[53];
    memset(head, 0, sizeof(head));
    if (size > 0) {
        memcpy(head, data, size < sizeof(head) ? size : sizeof(head));
    }
    cyt_cipher_id extra;
    memcpy(&extra, head, 4);
    uint32_t key_len = head[4] % 33;
    const uint8_t* key = head + 5;
    const uint8_t* iv = head + 37;
    const uint8_t* text = size > sizeof(head) ? data + sizeof(head) : nullptr;
    uint32_t len = size > sizeof(head) ? static_cast<uint32_t>(size - sizeof(head)) : 0;

    const int32_t saved = cyt_get_enc_type();
    for (int32_t mode : {CYT_ENC_EVP, CYT_ENC_LEGACY}) {
        cyt_set_enc_type(mode);
        for (const cyt_cipher& row : xq_syscips) {
            decrypt_all(row.id, key, key_len, iv, text, len);
        }
        decrypt_all(extra, key, key_len, iv, text, len);
    }
    cyt_set_enc_type(saved);
    return 0;
}
