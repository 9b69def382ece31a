// Master-key files of column encryption and the column keys encrypted under them.
// Byte 0: bit 0 writes the key as "<name>_sm2_private.pem" instead of the RSA file,
// bit 1 writes both files (which the reader must refuse), bit 2 goes through the
// named decryption with a name taken from the input (up to a zero byte, after the
// length), bit 3 says the encrypted key is the column key of the seeds (bytes 0xA0,
// 0xA1, ... 0xBF, as the tests make it), which a decryption must then give. Bytes 1-2 are the length of the file's text, then the text, then the
// encrypted column key. Whatever the bytes, the reader gives a key or
// VEXA_E_FE_FEMK, a decryption the key (within VEXA_FE_KEY_MAX bytes) or
// VEXA_E_FE_FECK, and a name that would leave "./femks" is refused.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "vexa/vexa_fenc_int.h"
#include "vexa/vexa_init.h"
#include "xq/cyt.h"

#include "../scratch_dir.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

/* The reader takes "./femks" from the working folder: the scratch folder. */
bool
set_up()
{
    static int state = 0;
    if (state == 0) {
        state = 2;
        vexa_init();
        const std::string& dir = scratch_dir("fenc_femk");
        if (!dir.empty() && chdir(dir.c_str()) == 0 && mkdir("femks", 0700) == 0) {
            state = 1;
        }
    }
    return state == 1;
}

bool
name_leaves(const std::string& n)
{
    if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
        n.find("..") != std::string::npos) {
        return true;
    }
    for (unsigned char c : n) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 16384 || !set_up()) {
        return 0;
    }
    const uint8_t flags = data[0];
    size_t pem_len = (size_t)data[1] << 8 | data[2];
    if (pem_len > size - 3) {
        pem_len = size - 3;
    }
    const uint8_t* pem = data + 3;
    const uint8_t* rest = pem + pem_len;
    size_t rest_len = size - 3 - pem_len;
    uint8_t seed_key[32];
    for (size_t i = 0; i < sizeof seed_key; i++) {
        seed_key[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const uint8_t* plain = (flags & 8) != 0 ? seed_key : nullptr;
    const bool sm2 = (flags & 1) != 0, both = (flags & 2) != 0;
    unlink("femks/K_rsa_private.pem");
    unlink("femks/K_sm2_private.pem");
    if ((both || !sm2) && !scratch_put("femks/K_rsa_private.pem", pem, pem_len)) {
        return 0;
    }
    if ((both || sm2) && !scratch_put("femks/K_sm2_private.pem", pem, pem_len)) {
        return 0;
    }
    uint8_t key[VEXA_FE_KEY_MAX];
    uint32_t key_len = 0;
    if ((flags & 4) != 0) {
        const char* p = (const char*)rest;
        size_t nl = strnlen(p, rest_len < 64 ? rest_len : 64);
        std::string name(p, nl);
        const uint8_t* enc = rest + (nl < rest_len ? nl + 1 : nl);
        const uint32_t enc_len = (uint32_t)(rest_len - (size_t)(enc - rest));
        int32_t rc = vexa_decrypt_feck(name.c_str(), enc, enc_len, key, &key_len);
        check(rc == VEXA_W_SUCCESS || rc == VEXA_E_FE_FECK);
        if (name.empty() || name_leaves(name)) {
            check(rc == VEXA_E_FE_FECK);
        }
        check(rc != VEXA_W_SUCCESS || key_len <= VEXA_FE_KEY_MAX);
        return 0;
    }
    void* pkey = nullptr;
    int32_t kind = -1;
    int32_t rc = vexa_fenc_get_femk(&pkey, "K", &kind);
    check(rc == VEXA_W_SUCCESS || rc == VEXA_E_FE_FEMK);
    if (both) {
        check(rc == VEXA_E_FE_FEMK);
    }
    if (rc != VEXA_W_SUCCESS) {
        return 0;
    }
    check(pkey != nullptr && kind == (sm2 ? VEXA_FE_MK_SM2 : VEXA_FE_MK_RSA));
    rc = decrypt_feck(pkey, kind == VEXA_FE_MK_RSA, rest, (uint32_t)rest_len, key, VEXA_FE_KEY_MAX,
                      &key_len);
    check(rc == VEXA_W_SUCCESS || rc == VEXA_E_FE_FECK);
    if (rc == VEXA_W_SUCCESS) {
        check(key_len <= VEXA_FE_KEY_MAX);
        if (plain != nullptr) {
            check(key_len == 32 && memcmp(key, plain, 32) == 0);
        }
    }
    cyt_get_ssl_lib()->EVP_PKEY_free(pkey);
    return 0;
}
