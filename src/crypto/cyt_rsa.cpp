// The compact binary form of an RSA private key that the key store keeps: a version
// word 0, then n, e, d, p, q, d mod (p-1), d mod (q-1) and q^-1 mod p, each a 32-bit
// little-endian length and the big-endian magnitude (length 0: absent). Only the
// accessor functions of libcrypto 1.1 and later are used.
#include <string.h>

#include "xq/cpu.h"
#include "cyt_priv.h"
#include "xq/cyt.h"

namespace {

constexpr uint32_t kNumbers = 8;
constexpr uint32_t kMinForm = 4 + 4 * kNumbers;

}  // namespace

extern "C" {

int32_t
cyt_BN_num_bytes(const void* bn)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    return (lib->BN_num_bits(bn) + 7) / 8;
}

int64_t
cyt_write_bn2bin(const void* bn, uint8_t* buf, uint64_t off, uint64_t cap)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    uint32_t len = bn != nullptr ? (uint32_t)cyt_BN_num_bytes(bn) : 0;
    if (off + 4 + len > cap) {
        return -1;
    }
    cpu_write_4bytes(buf + off, len);
    if (len > 0) {
        lib->BN_bn2bin(bn, buf + off + 4);
    }
    return (int64_t)(off + 4 + len);
}

int64_t
cyt_read_bin2bin(const uint8_t* buf, uint64_t off, uint64_t total, void** slot)
{
    if (off + 4 > total) {
        return -1;
    }
    uint32_t len = cpu_read_4bytes(buf + off);
    off += 4;
    if (len == 0) {
        return (int64_t)off;
    }
    if (off + len > total || len > INT32_MAX) {
        return -1;
    }
    void* bn = cyt_get_ssl_lib()->BN_bin2bn(buf + off, (int)len, *slot);
    if (bn == nullptr) {
        return -1;
    }
    *slot = bn;
    return (int64_t)(off + len);
}

int32_t
cyt_rsa_write_private_key_low(uint32_t version, const void* const* numbers, uint8_t* out,
                              uint32_t cap, uint32_t* out_len)
{
    if (cap < 4) {
        return 0;
    }
    cpu_write_4bytes(out, version);
    int64_t off = 4;
    for (uint32_t i = 0; i < kNumbers; i++) {
        off = cyt_write_bn2bin(numbers[i], out, (uint64_t)off, cap);
        if (off < 0) {
            return 0;
        }
    }
    *out_len = (uint32_t)off;
    return 1;
}

int32_t
cyt_rsa_read_private_key_low(void** numbers, const uint8_t* data, uint32_t len)
{
    if (len < kMinForm || cpu_read_4bytes(data) != 0) {
        return 0;
    }
    int64_t off = 4;
    for (uint32_t k = 1; k <= kNumbers; k++) {
        off = cyt_read_bin2bin(data, (uint64_t)off, len, &numbers[k - 1]);
        if (off < 0) {
            return 0;
        }
        // The length words of the numbers still to come must fit what is left.
        if ((uint64_t)off + 4 * (uint64_t)(kNumbers - k) > len) {
            return 0;
        }
    }
    return 1;
}

/* The accessor-function road: the numbers through RSA_get0_*, version word 0. */
int32_t
cyt_rsa_write_private_key_high(const void* rsa, uint8_t* out, uint32_t cap, uint32_t* out_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    const void* v[kNumbers] = {nullptr};
    lib->RSA_get0_key(rsa, &v[0], &v[1], &v[2]);
    lib->RSA_get0_factors(rsa, &v[3], &v[4]);
    lib->RSA_get0_crt_params(rsa, &v[5], &v[6], &v[7]);
    return cyt_rsa_write_private_key_low(0, v, out, cap, out_len);
}

/* The accessor-function road: fresh numbers handed to RSA_set0_*. */
int32_t
cyt_rsa_read_private_key_high(void* rsa, const uint8_t* data, uint32_t len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    void* v[kNumbers] = {nullptr};
    int32_t ok = cyt_rsa_read_private_key_low(v, data, len);
    // The key object takes each group only as a whole; what it did not take is freed.
    if (ok && lib->RSA_set0_key(rsa, v[0], v[1], v[2]) == 1) {
        v[0] = v[1] = v[2] = nullptr;
    } else {
        ok = 0;
    }
    if (ok && lib->RSA_set0_factors(rsa, v[3], v[4]) == 1) {
        v[3] = v[4] = nullptr;
    } else {
        ok = 0;
    }
    if (ok && lib->RSA_set0_crt_params(rsa, v[5], v[6], v[7]) == 1) {
        v[5] = v[6] = v[7] = nullptr;
    } else {
        ok = 0;
    }
    for (void* bn : v) {
        if (bn != nullptr) {
            lib->BN_free(bn);
        }
    }
    return ok;
}

/* A library without the accessor functions is refused when it is loaded; the checks
 * below only keep a call before any load from reaching an empty slot. */
int32_t
cyt_rsa_write_private_key(const void* rsa, uint8_t* out, uint32_t cap, uint32_t* out_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    if (rsa == nullptr || lib->RSA_get0_key == nullptr || lib->RSA_get0_factors == nullptr ||
        lib->RSA_get0_crt_params == nullptr) {
        return 0;
    }
    return cyt_rsa_write_private_key_high(rsa, out, cap, out_len);
}

int32_t
cyt_rsa_read_private_key(void* rsa, const uint8_t* data, uint32_t len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    if (rsa == nullptr || data == nullptr || lib->RSA_set0_key == nullptr ||
        lib->RSA_set0_factors == nullptr || lib->RSA_set0_crt_params == nullptr) {
        return 0;
    }
    return cyt_rsa_read_private_key_high(rsa, data, len);
}

}  // extern "C"
