/* The login key exchange: Diffie-Hellman over one fixed 512-bit group with
 * generator 5, and the login cipher suites.
 *
 * The group is unauthenticated and small, and suite 0 is DES; it is what the
 * server speaks, so both stay as they are. The prime and the seed are protocol
 * settings: client and server must hold the same prime. */
#include <string.h>

#include "xq/cyt.h"

namespace {

/* A 512-bit safe prime, big-endian, top bit set. */
const uint8_t xq_DH_DEF_N[CYT_DH_LEN] = {
    0xEC, 0x1F, 0xC5, 0x52, 0x54, 0xC7, 0x4B, 0x67, 0xC6, 0xD0, 0xF4, 0x61, 0x51, 0x73, 0x9D, 0x11,
    0x50, 0x4D, 0x58, 0x7E, 0x04, 0x95, 0x68, 0xDD, 0x6F, 0x36, 0x49, 0xB1, 0x40, 0xF1, 0xE0, 0xAC,
    0xE8, 0xDE, 0xEE, 0x69, 0x7E, 0x61, 0x33, 0xCD, 0x39, 0x34, 0x2D, 0x3B, 0x77, 0x95, 0xF2, 0x04,
    0x19, 0x0A, 0xC8, 0x75, 0xA6, 0x44, 0xFF, 0x73, 0x45, 0xD0, 0x7A, 0x2B, 0xE9, 0xE8, 0xBD, 0x27,
};
constexpr unsigned long kGenerator = 5;

/* Mixed into libcrypto's generator before each key pair. */
const uint8_t xq_rnd_seed[19] = {0x5A, 0x13, 0xC7, 0x08, 0x9E, 0x61, 0xB4, 0x2F, 0xD0, 0x77,
                                 0x3C, 0xE5, 0x1A, 0x86, 0x4B, 0xF9, 0x02, 0x6D, 0xA8};

const cyt_cipher_id xq_login_cipher_suite_arr[CYT_LOGIN_SUITE_COUNT] = {132, 2052};

/* The key object of a libcrypto before 1.1, whose fields were set directly. */
struct dh_fields_old {
    int pad;
    int version;
    void* p;
    void* g;
    long length;
    void* pub_key;
    void* priv_key;
};

bool
loaded(const cyt_lib* lib)
{
    return lib->handle != nullptr && lib->status >= 0 && lib->DH_new != nullptr &&
           lib->BN_bin2bn != nullptr;
}

bool
new_api(const cyt_lib* lib)
{
    return lib->DH_set0_pqg != nullptr && lib->DH_set0_key != nullptr &&
           lib->DH_get0_key != nullptr;
}

int32_t
num_bytes(const cyt_lib* lib, const void* bn)
{
    return (lib->BN_num_bits(bn) + 7) / 8;
}

/* The prime and the generator into dh (which then owns them). */
bool
set_group(const cyt_lib* lib, void* dh)
{
    void* p = lib->BN_bin2bn(xq_DH_DEF_N, CYT_DH_LEN, nullptr);
    void* g = lib->BN_new();
    if (p == nullptr || g == nullptr || lib->BN_set_word(g, kGenerator) != 1) {
        lib->BN_free(p);
        lib->BN_free(g);
        return false;
    }
    if (new_api(lib)) {
        if (lib->DH_set0_pqg(dh, p, nullptr, g) != 1) {
            lib->BN_free(p);
            lib->BN_free(g);
            return false;
        }
        return true;
    }
    dh_fields_old* f = static_cast<dh_fields_old*>(dh);
    f->p = p;
    f->g = g;
    return true;
}

}  // namespace

int32_t
cyt_BN_bn2binpad(const void* bn, uint8_t* out, int32_t width)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (bn == nullptr || out == nullptr || lib->BN_num_bits == nullptr ||
        lib->BN_bn2bin == nullptr) {
        return 0;
    }
    int32_t n = num_bytes(lib, bn);
    if (width < 1) {
        width = n;
    }
    /* A number wider than the room is never written past it. */
    if (n > width) {
        return 0;
    }
    memset(out, 0, static_cast<size_t>(width - n));
    lib->BN_bn2bin(bn, out + (width - n));
    return width;
}

int32_t
xq_dh_gen_respective_key(uint8_t* priv, uint8_t* pub, uint32_t* pub_len)
{
    if (priv == nullptr || pub == nullptr) {
        return 0;
    }
    if (pub_len != nullptr) {
        *pub_len = 0;
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (!loaded(lib)) {
        return 0;
    }
    cyt_rand_seed(xq_rnd_seed, sizeof(xq_rnd_seed));
    void* dh = lib->DH_new();
    if (dh == nullptr) {
        return 0;
    }
    int32_t ok = 0;
    if (set_group(lib, dh) && lib->DH_generate_key(dh) == 1) {
        const void* pub_bn = nullptr;
        const void* priv_bn = nullptr;
        if (new_api(lib)) {
            lib->DH_get0_key(dh, &pub_bn, &priv_bn);
        } else {
            const dh_fields_old* f = static_cast<const dh_fields_old*>(dh);
            pub_bn = f->pub_key;
            priv_bn = f->priv_key;
        }
        if (pub_bn != nullptr && priv_bn != nullptr &&
            cyt_BN_bn2binpad(priv_bn, priv, CYT_DH_LEN) == CYT_DH_LEN &&
            cyt_BN_bn2binpad(pub_bn, pub, CYT_DH_LEN) == CYT_DH_LEN) {
            if (pub_len != nullptr) {
                *pub_len = CYT_DH_LEN;
            }
            ok = 1;
        }
    }
    lib->DH_free(dh);
    return ok;
}

int32_t
xq_dh_gen_common_key(const uint8_t* pub, const uint8_t* priv, const uint8_t* peer_pub, uint8_t* out)
{
    if (pub == nullptr || priv == nullptr || peer_pub == nullptr || out == nullptr) {
        return 0;
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (!loaded(lib)) {
        return 0;
    }
    /* A peer value at or above the prime is no group element a sound peer sends;
     * libcrypto 3.0 reduces it (p + 1 would force the secret 1), so refuse it. */
    if (memcmp(peer_pub, xq_DH_DEF_N, CYT_DH_LEN) >= 0) {
        return 0;
    }
    void* dh = lib->DH_new();
    if (dh == nullptr) {
        return 0;
    }
    void* own_pub = lib->BN_bin2bn(pub, CYT_DH_LEN, nullptr);
    void* own_priv = lib->BN_bin2bn(priv, CYT_DH_LEN, nullptr);
    void* peer = lib->BN_bin2bn(peer_pub, CYT_DH_LEN, nullptr);
    if (own_pub == nullptr || own_priv == nullptr || peer == nullptr || !set_group(lib, dh)) {
        lib->BN_free(own_pub);
        lib->BN_free(own_priv);
        lib->BN_free(peer);
        lib->DH_free(dh);
        return 0;
    }
    if (new_api(lib)) {
        if (lib->DH_set0_key(dh, own_pub, own_priv) != 1) {
            lib->BN_free(own_pub);
            lib->BN_free(own_priv);
            lib->BN_free(peer);
            lib->DH_free(dh);
            return 0;
        }
    } else {
        dh_fields_old* f = static_cast<dh_fields_old*>(dh);
        f->pub_key = own_pub;
        f->priv_key = own_priv;
    }
    /* The secret is below the prime, so 64 bytes always hold it. */
    int rc = lib->DH_compute_key(out, peer, dh);
    lib->BN_free(peer);
    lib->DH_free(dh);
    return rc >= 0 ? 1 : 0;
}

cyt_cipher_id
cyt_get_login_cipher_suite_id(uint32_t index)
{
    return index < CYT_LOGIN_SUITE_COUNT ? xq_login_cipher_suite_arr[index] : 0;
}
