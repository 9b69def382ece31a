// Asymmetric ciphers (plug-in rows of kind 3): key pairs, public and private key
// encryption, signatures; the re-encryption step of the update-capable plug-ins;
// and the display variants the stored-records layer uses when encrypted data is to
// be shown. Every failure answers -1 and logs nothing.
#include <stdio.h>

#include "xq/cyt.h"
#include "xq/err.h"

namespace {

// Ids below this bound are refused before any table lookup: 4999 yields no row, while 5000 goes on
// to the check for loaded plug-ins.
constexpr cyt_cipher_id kFirstPluginId = 5000;

// The plug-in row of id when id can be a plug-in's and plug-ins are loaded.
const cyt_cipher*
plugin_row(cyt_cipher_id id)
{
    if (id < kFirstPluginId || cyp_get_external_ciphers()->loaded != 1) {
        return nullptr;
    }
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    // A row without a function table counts as no row, so callers may use row->crypto without a
    // null test of their own. Each single function in the table still needs one.
    return row != nullptr && row->crypto != nullptr ? row : nullptr;
}

// Narrows plugin_row to kind CYT_KIND_ASYM. The key pair, crypt, sign and verify functions go
// through here; cyt_do_update calls plugin_row directly and so accepts a row of another kind.
const cyt_cipher*
asym_row(cyt_cipher_id id)
{
    const cyt_cipher* row = plugin_row(id);
    return row != nullptr && row->kind == CYT_KIND_ASYM ? row : nullptr;
}

// Opens a context with the IV-taking init when it works, else with the plain one.
bool
open_ctx(const cyt_crypto* p, bool encrypt, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
         void** ctx)
{
    *ctx = nullptr;
    auto with_iv = encrypt ? p->cipher_encrypt_init_with_iv : p->cipher_decrypt_init_with_iv;
    auto plain = encrypt ? p->cipher_encrypt_init : p->cipher_decrypt_init;
    // These init functions report success as non-zero. The IV is passed as null with length 0, and
    // a failure here is not final, because the plain init still gets its turn.
    if (with_iv != nullptr && with_iv(id, key, key_len, nullptr, 0, ctx) != 0) {
        return true;
    }
    *ctx = nullptr;
    // The context was cleared again just before, so nothing a failed first attempt left in it
    // reaches the plain init.
    return plain != nullptr && plain(id, key, key_len, ctx) != 0;
}

// Shared body of public key encryption and private key decryption. The direction selects the
// expected key length, the init pair and the run function. The result is the output length
// reported by the plug-in, or -1.
int32_t
asym_crypt(bool encrypt, cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* in,
           uint32_t in_len, uint8_t* out, uint32_t cap)
{
    const cyt_cipher* row = asym_row(id);
    // The length must match exactly: kh_size holds the public key's size and asym_key_size the
    // private key's. If a row has 65 and 32, encryption accepts only 65 bytes and decryption only
    // 32.
    if (row == nullptr || key_len != (encrypt ? row->kh_size : row->asym_key_size)) {
        return -1;
    }
    const cyt_crypto* p = row->crypto;
    auto run = encrypt ? p->cipher_encrypt : p->cipher_decrypt;
    void* ctx = nullptr;
    // The run function is tested before a context is opened, so this early return has no open
    // context to release.
    if (run == nullptr || !open_ctx(p, encrypt, id, key, key_len, &ctx)) {
        return -1;
    }
    int32_t rc = run(id, ctx, in, in_len, out, cap);
    // Cleanup runs whether or not the operation succeeded, and its result was saved beforehand. A
    // plug-in may leave the cleanup function out.
    if (p->cipher_cleanup != nullptr) {
        p->cipher_cleanup(id, ctx);
    }
    return rc < 0 ? -1 : rc;
}

// Writes two upper-case digits per byte and then a line end, so the bytes 10 and 255 appear as
// 0AFF. With a length of 0 only the line end is written.
void
print_hex(const uint8_t* data, int32_t len)
{
    for (int32_t i = 0; i < len; i++) {
        aq_printf_inner("%02X", data[i]);
    }
    aq_printf_inner("\n");
}

}  // namespace

extern "C" {

int32_t
cyt_asym_create_key_pair(cyt_cipher_id id, uint8_t* pub, uint32_t* pub_len, uint8_t* priv,
                         uint32_t* priv_len)
{
    const cyt_cipher* row = asym_row(id);
    if (row == nullptr || row->crypto->cipher_asym_create_key_pair == nullptr) {
        return -1;
    }
    // The plug-in reports success as non-zero, which is turned into 0 for the caller. Both length
    // pointers go to the plug-in untouched.
    return row->crypto->cipher_asym_create_key_pair(id, pub, pub_len, priv, priv_len) != 0 ? 0 : -1;
}

int32_t
cyt_asym_encrypt(void* ctx, cyt_cipher_id id, const uint8_t* pub, uint32_t pub_len,
                 const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    (void)ctx;
    return asym_crypt(true, id, pub, pub_len, in, in_len, out, cap);
}

int32_t
cyt_asym_decrypt(void* ctx, cyt_cipher_id id, const uint8_t* priv, uint32_t priv_len,
                 const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    (void)ctx;
    return asym_crypt(false, id, priv, priv_len, in, in_len, out, cap);
}

int32_t
cyt_asym_sign(void* ctx, cyt_cipher_id id, const uint8_t* priv, uint32_t priv_len,
              const uint8_t* data, uint32_t data_len, uint8_t* sig, uint32_t sig_cap)
{
    (void)ctx;
    const cyt_cipher* row = asym_row(id);
    if (row == nullptr || priv_len != row->asym_key_size ||
        row->crypto->cipher_asym_sign == nullptr) {
        return -1;
    }
    // On the way in, len tells the plug-in how much room sig has; on the way out, it holds the
    // signature's length.
    uint32_t len = sig_cap;
    // A reported length above the capacity is refused, as is one that would turn negative in the
    // signed result. With sig_cap 64, a reported 64 is returned and 65 gives -1.
    if (row->crypto->cipher_asym_sign(id, priv, priv_len, data, data_len, sig, &len) == 0 ||
        len > sig_cap || len > INT32_MAX) {
        return -1;
    }
    return (int32_t)len;
}

int32_t
cyt_asym_verify(void* ctx, cyt_cipher_id id, const uint8_t* pub, uint32_t pub_len,
                const uint8_t* data, uint32_t data_len, const uint8_t* sig, uint32_t sig_len)
{
    (void)ctx;
    const cyt_cipher* row = asym_row(id);
    if (row == nullptr || pub_len != row->kh_size || row->crypto->cipher_asym_verify == nullptr) {
        return -1;
    }
    // The plug-in's answer is passed on unchanged, whereas signing converts its result to a length
    // or -1.
    return row->crypto->cipher_asym_verify(id, pub, pub_len, data, data_len, sig, sig_len);
}

// Opens an update context with both keys, runs one update over the data and closes the context. No
// output capacity is passed, so out must already have room for what the plug-in writes.
int32_t
cyt_do_update(void* ctx, cyt_cipher_id id, const uint8_t* key1, uint32_t key1_len,
              const uint8_t* key2, uint32_t key2_len, const uint8_t* data, uint32_t len,
              uint8_t* out)
{
    (void)ctx;
    const cyt_cipher* row = plugin_row(id);
    if (row == nullptr) {
        return -1;
    }
    const cyt_crypto* p = row->crypto;
    if (p->cipher_encrypt_update_init == nullptr || p->cipher_encrypt_update == nullptr) {
        return -1;
    }
    void* uctx = nullptr;
    // Here failure is a negative result, unlike the cipher init functions above, where it is 0.
    if (p->cipher_encrypt_update_init(id, &uctx, key1, key1_len, key2, key2_len) < 0) {
        return -1;
    }
    int rc = p->cipher_encrypt_update(id, uctx, data, len, out);
    if (p->cipher_cleanup != nullptr) {
        p->cipher_cleanup(id, uctx);
    }
    // Only 0 and 1 reach the caller as they are; any other value, such as 2 or -7, becomes -1.
    return rc == 0 || rc == 1 ? rc : -1;
}

int32_t
cyt_do_encrypt_for_eval(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                        const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    int32_t rc = cyt_do_encrypt(env, id, key, key_len, in, in_len, out, cap);
    if (rc >= 0) {
        // The display shows no plain text: its length and the cipher text only.
        flockfile(stdout);
        // The stdout lock is held from here until the hex line is done, so output from other
        // threads through stdout cannot split the display. It is taken only after the encryption
        // has succeeded.
        aq_printf_inner("plain text: length: %d\n", (int)in_len);
        aq_printf_inner("cipher text: length: %d, data: ", (int)rc);
        print_hex(out, rc);
        funlockfile(stdout);
    }
    return rc;
}

// Plain hashes are computed without any display and ignore the key; keyed digests are computed and
// then shown. A row of another kind is refused.
int32_t
cyt_hash_gen_digest_ex_for_eval(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                const uint8_t* data, uint32_t len, uint8_t* out, uint32_t cap)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr) {
        return -1;
    }
    if (row->kind == CYT_KIND_HASH) {
        return cyt_hash_gen_digest(id, data, len, out, cap);
    }
    if (row->kind != CYT_KIND_HMAC) {
        return -1;
    }
    int32_t rc = cyt_hash_mac_gen_digest(id, key, key_len, data, len, out, cap);
    if (rc >= 0) {
        // The keyed digest's input is the column's plain text: its length only.
        flockfile(stdout);
        aq_printf_inner("HMAC plain text: length: %d\n", (int)len);
        aq_printf_inner("HMAC : length: %d, data: ", (int)rc);
        print_hex(out, rc);
        funlockfile(stdout);
    }
    return rc;
}

int32_t
cyt_hash_gen_digest_ex2(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data,
                        uint32_t len, uint8_t* out, uint32_t cap, uint32_t display)
{
    // Any non-zero display value selects the showing variant. Both branches take the same
    // arguments and return the digest function's result directly.
    if (display) {
        return cyt_hash_gen_digest_ex_for_eval(id, key, key_len, data, len, out, cap);
    }
    return cyt_hash_gen_digest_ex(id, key, key_len, data, len, out, cap);
}

}  // extern "C"
