// A stand-in crypto plug-in for the login tests: one library, copied twice into
// a plug-in directory, that the crypto layer registers as "TESTKEY" of kind 1
// (key exchange) and of kind 2 (hardware key). Nothing here protects anything: the
// "key exchange" XORs fixed bytes, the "hardware key" signs by reversing the
// challenge and checks digests by copying.
#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace {

// The kind comes from the file name the copy was given: "...kind2..." is the
// hardware key, any other the key exchange. A library loaded through its
// descriptor carries the name "/proc/self/fd/N", which leads to the file.
int
plugin_type()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&plugin_type), &info) == 0 || info.dli_fname == nullptr) {
        return 1;
    }
    char real[PATH_MAX];
    const char* name = info.dli_fname;
    ssize_t n = readlink(name, real, sizeof(real) - 1);
    if (n > 0) {
        real[n] = '\0';
        name = real;
    }
    return strstr(name, "kind2") != nullptr ? 2 : 1;
}

int
auth_type()
{
    const char* t = getenv("TEST_MSG_UKEY_AUTH");
    return t != nullptr ? atoi(t) : 1;
}

}  // namespace

// ---- the cipher entry points every plug-in must offer (no ciphers) ----
PLUGIN_API uint32_t
cipher_get_count(void)
{
    return 0;
}
PLUGIN_API int
cipher_get_info(uint32_t, uint32_t*, char**, uint8_t*, uint32_t*, uint32_t*)
{
    return 0;
}
PLUGIN_API int
cipher_encrypt_init(uint32_t, const uint8_t*, uint32_t, void**)
{
    return 0;
}
PLUGIN_API int
cipher_decrypt_init(uint32_t, const uint8_t*, uint32_t, void**)
{
    return 0;
}
PLUGIN_API int32_t
cipher_get_cipher_text_size(uint32_t, void*, uint32_t len)
{
    return static_cast<int32_t>(len);
}
PLUGIN_API int32_t
cipher_encrypt(uint32_t, void*, const uint8_t*, uint32_t, uint8_t*, uint32_t)
{
    return -1;
}
PLUGIN_API int32_t
cipher_decrypt(uint32_t, void*, const uint8_t*, uint32_t, uint8_t*, uint32_t)
{
    return -1;
}
PLUGIN_API int
cipher_hash_init(uint32_t, void**)
{
    return 0;
}
PLUGIN_API int
cipher_hash_update(uint32_t, void*, const uint8_t*, uint32_t)
{
    return 0;
}
PLUGIN_API int32_t
cipher_hash_final(uint32_t, void*, uint8_t*, uint32_t)
{
    return -1;
}
PLUGIN_API void
cipher_cleanup(uint32_t, void*)
{}
PLUGIN_API int
crypto_get_name(char** name, uint32_t* len)
{
    static char kName[] = "TESTKEY";
    *name = kName;
    *len = 7;
    return 1;
}
PLUGIN_API int
crypto_get_type(int32_t* type)
{
    *type = plugin_type();
    return 1;
}

// ---- kind 1: key exchange ----
static uint8_t g_session_marker;

PLUGIN_API int
cipher_gen_respective_key(void** session_key, uint8_t* out, uint32_t* out_len, void*)
{
    *session_key = &g_session_marker;
    for (uint32_t i = 0; i < 32; i++) {
        out[i] = static_cast<uint8_t>(0xC0 + i);
    }
    *out_len = 32;
    return 1;
}

PLUGIN_API int
cipher_gen_common_key(void** session_key, const uint8_t* peer, uint32_t peer_len, void*, void*,
                      void*)
{
    return (*session_key == &g_session_marker && peer_len == 16 && peer[0] == 0x5A) ? 1 : 0;
}

// ---- kind 2: hardware key ----
static uint8_t g_device;
static uint8_t g_auth_key;

PLUGIN_API int
crypto_login(void** device, const char* pin, uint32_t pin_len)
{
    if (pin_len != 4 || memcmp(pin, "1234", 4) != 0) {
        return 0;
    }
    *device = &g_device;
    return 1;
}

PLUGIN_API int
crypto_read_cert(void* device, uint8_t* cert, uint32_t* len)
{
    if (device != &g_device || *len < 5) {
        return 0;
    }
    memcpy(cert, "CERT1", 5);
    *len = 5;
    return 3;  // the certificate type
}

PLUGIN_API int
cipher_get_auth_type(void)
{
    return auth_type();
}

PLUGIN_API int
cipher_asym_sign_ex(void* session, uint32_t, const uint8_t*, uint32_t, const uint8_t* data,
                    uint32_t len, uint8_t* sig, uint32_t* sig_len)
{
    if (session != &g_device || *sig_len < len) {
        return 0;
    }
    for (uint32_t i = 0; i < len; i++) {
        sig[i] = data[len - 1 - i];
    }
    *sig_len = len;
    return 1;
}

PLUGIN_API int
cipher_user_auth_gen_key(void*, void** key, uint8_t* buf, uint32_t* len, const char* user,
                         uint32_t user_len)
{
    if (*len < user_len + 4) {
        return 0;
    }
    *key = &g_auth_key;
    memcpy(buf, "AK:", 3);
    memcpy(buf + 3, user, user_len);
    *len = user_len + 3;
    return 1;
}

PLUGIN_API int
cipher_user_auth_sign(void*, void* key, const uint8_t* pwd, uint32_t pwd_len, const uint8_t* chal,
                      uint32_t chal_len, uint8_t* sig, uint32_t* sig_len)
{
    if (key != &g_auth_key || *sig_len < pwd_len + chal_len) {
        return 0;
    }
    memcpy(sig, pwd, pwd_len);
    memcpy(sig + pwd_len, chal, chal_len);
    *sig_len = pwd_len + chal_len;
    return 1;
}

// The "protected" body is the content itself; a body starting with 0xEE fails.
PLUGIN_API int
cipher_user_auth_check_digest(void*, void* key, const uint8_t* body, uint32_t len, uint8_t* out,
                              uint32_t* out_len)
{
    if (key != &g_auth_key || (len > 0 && body[0] == 0xEE) || *out_len < len) {
        return 0;
    }
    memcpy(out, body, len);
    *out_len = len;
    return 1;
}
