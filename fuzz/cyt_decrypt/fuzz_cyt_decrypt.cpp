// Decrypts outside bytes with every built-in id, and one id taken from the input,
// in EVP mode (with and without fetched algorithm objects) and in legacy mode. Layout: 4 bytes id, 32 bytes key, 16 bytes IV, then the
// cipher text (missing bytes count as zero).
#include <stdint.h>
#include <string.h>

#include <vector>

#include "xq/cyt.h"

namespace {

/* The fetched algorithm objects of every row, taken once; a run swaps them in and
 * out so that both EVP roads see the input. */
void* g_fetched[CYT_SYSCIPS_COUNT];

bool
loaded()
{
    static const bool ok = [] {
        if (cyt_load_ssl_lib() != 1) {
            return false;
        }
        cyt_global_evp_cache_init();
        for (uint32_t i = 0; i < CYT_SYSCIPS_COUNT; i++) {
            g_fetched[i] = xq_syscips[i].evp_obj;
        }
        return true;
    }();
    return ok;
}

void
use_fetched(bool on)
{
    for (uint32_t i = 0; i < CYT_SYSCIPS_COUNT; i++) {
        xq_syscips[i].evp_obj = on ? g_fetched[i] : nullptr;
    }
}

void
decrypt_one(cyt_cipher_id id, const uint8_t* key, const uint8_t* iv, const uint8_t* data,
            uint32_t len)
{
    cyt_key_set ks;
    memset(&ks, 0, sizeof(ks));
    if (cyt_get_enc_type() == CYT_ENC_EVP && cyt_cipher_is_evp(id)) {
        memcpy(ks.evp.key, key, 32);
        ks.evp.key_len = 32;
    } else if (cyt_gen_key_set(nullptr, id, key, 32, &ks, CYT_DIR_DECRYPT, key[0] & 1) != 1) {
        // Without a legacy key set the pass must still refuse cleanly.
        memset(&ks, 0, sizeof(ks));
    }
    // Exactly the room the input needs: a pass writing beyond it is a fault.
    std::vector<uint8_t> out(len);
    uint32_t out_len = len;
    if (cyt_decrypt_low(id, data, len, out.data(), &out_len, &ks, iv) == 1 && out_len > len) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!loaded() || size > (1u << 20)) {
        return 0;
    }
    uint8_t head[52];
    memset(head, 0, sizeof(head));
    if (size > 0) {
        memcpy(head, data, size < sizeof(head) ? size : sizeof(head));
    }
    cyt_cipher_id extra;
    memcpy(&extra, head, 4);
    const uint8_t* key = head + 4;
    const uint8_t* iv = head + 36;
    const uint8_t* text = size > sizeof(head) ? data + sizeof(head) : nullptr;
    uint32_t len = size > sizeof(head) ? static_cast<uint32_t>(size - sizeof(head)) : 0;

    const int32_t saved = cyt_get_enc_type();
    struct Road {
        int32_t mode;
        bool fetched;
    };
    for (const Road& road :
         {Road{CYT_ENC_EVP, true}, Road{CYT_ENC_EVP, false}, Road{CYT_ENC_LEGACY, false}}) {
        cyt_set_enc_type(road.mode);
        use_fetched(road.fetched);
        for (const cyt_cipher& row : xq_syscips) {
            decrypt_one(row.id, key, iv, text, len);
        }
        decrypt_one(extra, key, iv, text, len);
    }
    use_fetched(true);
    cyt_set_enc_type(saved);
    return 0;
}
