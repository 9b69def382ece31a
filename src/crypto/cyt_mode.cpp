/* The system's own ECB, CBC, CFB and OFB over libcrypto's single-block DES and
 * AES, RC4, and the EVP path. Both paths give the same bytes for the same key, IV
 * and data. */
#include <limits.h>
#include <string.h>

#include "xq/cyt.h"

namespace {

constexpr uint32_t kMaxBlock = 16;

bool
is_block_algo(uint32_t algo)
{
    return cyt_get_block_size(algo) != 0;
}

/* Bytes written by a padded encryption of n bytes: 1 to b bytes of padding. */
uint64_t
padded_len(uint32_t n, uint32_t b)
{
    return static_cast<uint64_t>(n) + (b - n % b);
}

/* The full PKCS #7 check: 1 <= c <= b and every padding byte equal to c. */
bool
strip_padding(const uint8_t* plain, uint32_t n, uint32_t b, uint32_t* plain_len)
{
    uint8_t c = plain[n - 1];
    if (c == 0 || c > b) {
        return false;
    }
    for (uint32_t i = n - c; i < n; i++) {
        if (plain[i] != c) {
            return false;
        }
    }
    *plain_len = n - c;
    return true;
}

void
xor_block(uint8_t* dst, const uint8_t* a, const uint8_t* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        dst[i] = a[i] ^ b[i];
    }
}

/* Padded encryption's last block: the n mod b tail, then pad bytes of value pad. */
void
last_padded_block(const uint8_t* in, uint32_t in_len, uint32_t b, uint8_t* block)
{
    uint32_t tail = in_len % b;
    uint8_t pad = static_cast<uint8_t>(b - tail);
    if (tail > 0) {
        memcpy(block, in + (in_len - tail), tail);
    }
    memset(block + tail, pad, pad);
}

int32_t
ecb_encrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
            const cyt_key_set* ks, bool pad)
{
    uint32_t b = cyt_get_block_size(algo);
    if ((in == nullptr && in_len > 0) || out == nullptr || ks == nullptr || out_len == nullptr ||
        b == 0) {
        return 0;
    }
    if (!pad && in_len % b != 0) {
        return 0;
    }
    uint64_t total = pad ? padded_len(in_len, b) : in_len;
    if (total > *out_len) {
        return 0;
    }
    uint32_t whole = in_len - in_len % b;
    for (uint32_t off = 0; off < whole; off += b) {
        cyt_encrypt_single_block(algo, in + off, out + off, ks);
    }
    if (pad) {
        uint8_t block[kMaxBlock];
        last_padded_block(in, in_len, b, block);
        cyt_encrypt_single_block(algo, block, out + whole, ks);
    }
    *out_len = static_cast<uint32_t>(total);
    return 1;
}

int32_t
ecb_decrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
            const cyt_key_set* ks, bool pad)
{
    uint32_t b = cyt_get_block_size(algo);
    if ((in == nullptr && in_len > 0) || out == nullptr || ks == nullptr || b == 0 ||
        in_len % b != 0 || (pad && in_len == 0)) {
        return 0;
    }
    for (uint32_t off = 0; off < in_len; off += b) {
        cyt_decrypt_single_block(algo, in + off, out + off, ks);
    }
    uint32_t plain_len = in_len;
    if (pad && !strip_padding(out, in_len, b, &plain_len)) {
        return 0;
    }
    if (out_len != nullptr) {
        *out_len = plain_len;
    }
    return 1;
}

int32_t
cbc_encrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
            const cyt_key_set* ks, const uint8_t* iv, bool pad)
{
    uint32_t b = cyt_get_block_size(algo);
    if ((in == nullptr && in_len > 0) || out == nullptr || ks == nullptr || out_len == nullptr ||
        iv == nullptr || b == 0) {
        return 0;
    }
    if (!pad && in_len % b != 0) {
        return 0;
    }
    uint64_t total = pad ? padded_len(in_len, b) : in_len;
    if (total > *out_len) {
        return 0;
    }
    uint8_t chain[kMaxBlock];
    uint8_t block[kMaxBlock];
    memcpy(chain, iv, b);
    uint32_t whole = in_len - in_len % b;
    for (uint32_t off = 0; off < whole; off += b) {
        xor_block(block, in + off, chain, b);
        cyt_encrypt_single_block(algo, block, out + off, ks);
        memcpy(chain, out + off, b);
    }
    if (pad) {
        uint8_t last[kMaxBlock];
        last_padded_block(in, in_len, b, last);
        xor_block(block, last, chain, b);
        cyt_encrypt_single_block(algo, block, out + whole, ks);
    }
    *out_len = static_cast<uint32_t>(total);
    return 1;
}

int32_t
cbc_decrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
            const cyt_key_set* ks, const uint8_t* iv, bool pad)
{
    uint32_t b = cyt_get_block_size(algo);
    if ((in == nullptr && in_len > 0) || out == nullptr || ks == nullptr || iv == nullptr ||
        b == 0 || in_len % b != 0 || (pad && in_len == 0)) {
        return 0;
    }
    uint8_t prev[kMaxBlock];
    uint8_t saved[kMaxBlock];
    uint8_t block[kMaxBlock];
    memcpy(prev, iv, b);
    for (uint32_t off = 0; off < in_len; off += b) {
        /* Saved first: input and output may be the same buffer. */
        memcpy(saved, in + off, b);
        cyt_decrypt_single_block(algo, saved, block, ks);
        xor_block(out + off, block, prev, b);
        memcpy(prev, saved, b);
    }
    uint32_t plain_len = in_len;
    if (pad && !strip_padding(out, in_len, b, &plain_len)) {
        return 0;
    }
    if (out_len != nullptr) {
        *out_len = plain_len;
    }
    return 1;
}

int32_t
feedback(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out, const cyt_key_set* ks,
         const uint8_t* iv, bool cfb, bool encrypt)
{
    uint32_t b = cyt_get_block_size(algo);
    if ((in == nullptr && len > 0) || out == nullptr || ks == nullptr || iv == nullptr || b == 0) {
        return 0;
    }
    uint8_t reg[kMaxBlock];
    memcpy(reg, iv, b);
    uint32_t p = 0;
    for (uint32_t i = 0; i < len; i++) {
        if (p == 0) {
            cyt_encrypt_single_block(algo, reg, reg, ks);
        }
        uint8_t c_in = in[i];
        uint8_t c_out = static_cast<uint8_t>(c_in ^ reg[p]);
        out[i] = c_out;
        if (cfb) {
            reg[p] = encrypt ? c_out : c_in;
        }
        p = (p + 1) % b;
    }
    return 1;
}

/* Capacity a pass needs: the padded length for padded ECB and CBC, else the input
 * length. The row's work mode counts: SM4's ids carry their base in the mode bits. */
uint64_t
needed_capacity(const cyt_cipher* row, uint32_t in_len, bool encrypt)
{
    uint32_t mode = row->work_mode & 0xFF;
    if (encrypt && row->blk_size != 0 && (mode == CYT_MODE_ECB || mode == CYT_MODE_CBC)) {
        return padded_len(in_len, row->blk_size);
    }
    return in_len;
}

int32_t
low_evp(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
        const cyt_key_set* ks, const uint8_t* iv, bool encrypt)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr || lib->handle == nullptr || ks == nullptr || out == nullptr ||
        out_len == nullptr || (in == nullptr && in_len > 0) || in_len > INT_MAX - 32 ||
        needed_capacity(row, in_len, encrypt) > *out_len || lib->EVP_CIPHER_CTX_new == nullptr) {
        return 0;
    }
    /* A digest row's fetched object is no cipher; plug-in rows never run here. */
    if (!cyt_cipher_is_encrypt(row) || row->crypto != nullptr) {
        return 0;
    }
    const void* cipher = row->evp_obj != nullptr ? row->evp_obj : cyt_evp_get_cipher(id);
    if (cipher == nullptr) {
        return 0;
    }
    if (iv == nullptr) {
        iv = cyt_get_global_default_iv();
    }
    void* ctx = lib->EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return 0;
    }
    /* libcrypto wants a valid pointer even for an empty input. */
    static const uint8_t kEmpty[1] = {0};
    const uint8_t* src = in != nullptr ? in : kEmpty;
    int n1 = 0;
    int n2 = 0;
    uint32_t mode = row->work_mode & 0xFF;
    bool nopad = mode == CYT_MODE_CBC_NOPAD || mode == CYT_MODE_ECB_NOPAD;
    int ok;
    if (encrypt) {
        ok = lib->EVP_EncryptInit_ex(ctx, cipher, nullptr, ks->evp.key, iv) == 1 &&
             (!nopad || lib->EVP_CIPHER_CTX_set_padding(ctx, 0) == 1) &&
             lib->EVP_EncryptUpdate(ctx, out, &n1, src, static_cast<int>(in_len)) == 1 &&
             lib->EVP_EncryptFinal_ex(ctx, out + n1, &n2) == 1;
    } else {
        ok = lib->EVP_DecryptInit_ex(ctx, cipher, nullptr, ks->evp.key, iv) == 1 &&
             (!nopad || lib->EVP_CIPHER_CTX_set_padding(ctx, 0) == 1) &&
             lib->EVP_DecryptUpdate(ctx, out, &n1, src, static_cast<int>(in_len)) == 1 &&
             lib->EVP_DecryptFinal_ex(ctx, out + n1, &n2) == 1;
    }
    lib->EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return 0;
    }
    *out_len = static_cast<uint32_t>(n1 + n2);
    return 1;
}

int32_t
low_legacy(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
           cyt_key_set* ks, const uint8_t* iv, bool encrypt)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (out_len == nullptr || lib->handle == nullptr) {
        return 0;
    }
    uint32_t algo = cyt_algo_part(id);
    if (algo == CYT_ALGO_RC4) {
        if ((in == nullptr && in_len > 0) || out == nullptr || lib->RC4 == nullptr ||
            *out_len < in_len) {
            return 0;
        }
        /* The stream state advances in the caller's key set. */
        lib->RC4(ks->rc4, in_len, in, out);
        *out_len = in_len;
        return 1;
    }
    if (!is_block_algo(algo)) {
        return 0;
    }
    if (iv == nullptr) {
        iv = cyt_get_global_default_iv();
    }
    /* Every mode writes at least the input length (padded ones one block more,
     * which they test themselves). */
    if (*out_len < in_len) {
        return 0;
    }
    switch (cyt_mode_part(id)) {
    case CYT_MODE_ECB:
        return encrypt ? cyt_ecb_encrypt(algo, in, in_len, out, out_len, ks)
                       : cyt_ecb_decrypt(algo, in, in_len, out, out_len, ks);
    case CYT_MODE_CBC:
        return encrypt ? cyt_cbc_encrypt(algo, in, in_len, out, out_len, ks, iv)
                       : cyt_cbc_decrypt(algo, in, in_len, out, out_len, ks, iv);
    case CYT_MODE_CBC_NOPAD:
        return encrypt ? cyt_cbc_encrypt_nopad(algo, in, in_len, out, out_len, ks, iv)
                       : cyt_cbc_decrypt_nopad(algo, in, in_len, out, out_len, ks, iv);
    case CYT_MODE_ECB_NOPAD:
        return encrypt ? cyt_ecb_encrypt_nopad(algo, in, in_len, out, out_len, ks)
                       : cyt_ecb_decrypt_nopad(algo, in, in_len, out, out_len, ks);
    case CYT_MODE_CFB: {
        int32_t ok = encrypt ? cyt_cfb_encrypt(algo, in, in_len, out, ks, iv)
                             : cyt_cfb_decrypt(algo, in, in_len, out, ks, iv);
        if (ok) {
            *out_len = in_len;
        }
        return ok;
    }
    case CYT_MODE_OFB: {
        int32_t ok = encrypt ? cyt_ofb_encrypt(algo, in, in_len, out, ks, iv)
                             : cyt_ofb_decrypt(algo, in, in_len, out, ks, iv);
        if (ok) {
            *out_len = in_len;
        }
        return ok;
    }
    default:
        return 0;
    }
}

int32_t
low(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
    cyt_key_set* ks, const uint8_t* iv, bool encrypt)
{
    if (ks == nullptr) {
        return 0;
    }
    int32_t ok = cyt_get_enc_type() == CYT_ENC_EVP && cyt_cipher_is_evp(id)
                     ? low_evp(id, in, in_len, out, out_len, ks, iv, encrypt)
                     : low_legacy(id, in, in_len, out, out_len, ks, iv, encrypt);
    if (!encrypt) {
        cyt_elog_report(in, in_len, out, ok && out_len != nullptr ? *out_len : 0);
    }
    return ok;
}

}  // namespace

void
cyt_encrypt_single_block(uint32_t algo, const uint8_t* in, uint8_t* out, const cyt_key_set* ks)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->DES_ecb_encrypt == nullptr || lib->AES_ecb_encrypt == nullptr) {
        return;
    }
    /* libcrypto's DES schedule argument is not const, though it is only read. */
    void* k1 = const_cast<uint8_t*>(ks->des[0]);
    void* k2 = const_cast<uint8_t*>(ks->des[1]);
    void* k3 = const_cast<uint8_t*>(ks->des[2]);
    switch (algo) {
    case CYT_ALGO_DES:
        lib->DES_ecb_encrypt(in, out, k1, 1);
        break;
    case CYT_ALGO_DESEDE:
    case CYT_ALGO_DESEDE3:
        lib->DES_ecb_encrypt(in, out, k1, 1);
        lib->DES_ecb_encrypt(out, out, k2, 0);
        lib->DES_ecb_encrypt(out, out, k3, 1);
        break;
    case CYT_ALGO_AES128:
    case CYT_ALGO_AES192:
    case CYT_ALGO_AES256:
        lib->AES_ecb_encrypt(in, out, ks->aes, 1);
        break;
    default:
        break;
    }
}

void
cyt_decrypt_single_block(uint32_t algo, const uint8_t* in, uint8_t* out, const cyt_key_set* ks)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->DES_ecb_encrypt == nullptr || lib->AES_ecb_encrypt == nullptr) {
        return;
    }
    void* k1 = const_cast<uint8_t*>(ks->des[0]);
    void* k2 = const_cast<uint8_t*>(ks->des[1]);
    void* k3 = const_cast<uint8_t*>(ks->des[2]);
    switch (algo) {
    case CYT_ALGO_DES:
        lib->DES_ecb_encrypt(in, out, k1, 0);
        break;
    case CYT_ALGO_DESEDE:
    case CYT_ALGO_DESEDE3:
        lib->DES_ecb_encrypt(in, out, k3, 0);
        lib->DES_ecb_encrypt(out, out, k2, 1);
        lib->DES_ecb_encrypt(out, out, k1, 0);
        break;
    case CYT_ALGO_AES128:
    case CYT_ALGO_AES192:
    case CYT_ALGO_AES256:
        lib->AES_ecb_encrypt(in, out, ks->aes, 0);
        break;
    default:
        break;
    }
}

int32_t
cyt_ecb_encrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
                const cyt_key_set* key_set)
{
    return ecb_encrypt(algo, in, in_len, out, out_len, key_set, true);
}

int32_t
cyt_ecb_encrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                      uint32_t* out_len, const cyt_key_set* key_set)
{
    return ecb_encrypt(algo, in, in_len, out, out_len, key_set, false);
}

int32_t
cyt_ecb_decrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
                const cyt_key_set* key_set)
{
    return ecb_decrypt(algo, in, in_len, out, out_len, key_set, true);
}

int32_t
cyt_ecb_decrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                      uint32_t* out_len, const cyt_key_set* key_set)
{
    return ecb_decrypt(algo, in, in_len, out, out_len, key_set, false);
}

int32_t
cyt_cbc_encrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
                const cyt_key_set* key_set, const uint8_t* iv)
{
    return cbc_encrypt(algo, in, in_len, out, out_len, key_set, iv, true);
}

int32_t
cyt_cbc_encrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                      uint32_t* out_len, const cyt_key_set* key_set, const uint8_t* iv)
{
    return cbc_encrypt(algo, in, in_len, out, out_len, key_set, iv, false);
}

int32_t
cyt_cbc_decrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len,
                const cyt_key_set* key_set, const uint8_t* iv)
{
    return cbc_decrypt(algo, in, in_len, out, out_len, key_set, iv, true);
}

int32_t
cyt_cbc_decrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                      uint32_t* out_len, const cyt_key_set* key_set, const uint8_t* iv)
{
    return cbc_decrypt(algo, in, in_len, out, out_len, key_set, iv, false);
}

int32_t
cyt_cfb_encrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                const cyt_key_set* key_set, const uint8_t* iv)
{
    return feedback(algo, in, len, out, key_set, iv, true, true);
}

int32_t
cyt_cfb_decrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                const cyt_key_set* key_set, const uint8_t* iv)
{
    return feedback(algo, in, len, out, key_set, iv, true, false);
}

int32_t
cyt_ofb_encrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                const cyt_key_set* key_set, const uint8_t* iv)
{
    return feedback(algo, in, len, out, key_set, iv, false, true);
}

int32_t
cyt_ofb_decrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                const cyt_key_set* key_set, const uint8_t* iv)
{
    return cyt_ofb_encrypt(algo, in, len, out, key_set, iv);
}

int32_t
cyt_encrypt_low(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out,
                uint32_t* out_len, cyt_key_set* key_set, const uint8_t* iv)
{
    return low(id, in, in_len, out, out_len, key_set, iv, true);
}

int32_t
cyt_decrypt_low(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out,
                uint32_t* out_len, cyt_key_set* key_set, const uint8_t* iv)
{
    return low(id, in, in_len, out, out_len, key_set, iv, false);
}

int32_t
cyt_encrypt_low_evp(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out,
                    uint32_t* out_len, cyt_key_set* key_set, const uint8_t* iv)
{
    return low_evp(id, in, in_len, out, out_len, key_set, iv, true);
}

int32_t
cyt_decrypt_low_evp(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out,
                    uint32_t* out_len, cyt_key_set* key_set, const uint8_t* iv)
{
    return low_evp(id, in, in_len, out, out_len, key_set, iv, false);
}

void
cyt_elog_report(const uint8_t* in, uint32_t in_len, const uint8_t* out, uint32_t out_len)
{
    (void)in;
    (void)in_len;
    (void)out;
    (void)out_len;
}
