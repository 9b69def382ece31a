/* The encryption and decryption API by cipher id, and the sizes of cipher texts,
 * encrypted column values and LOB values. */
#include <limits.h>
#include <string.h>

#include "xq/cyt.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"

namespace {

/* Guarded outputs when non-zero; a plain word, never set inside the client. */
int32_t cyt_check_flag = 0;

// Leading bytes of a LOB value that cyt_get_lob_size counts outside the cipher text.
constexpr uint32_t kLobHeader = 13;
// Added once to a stored length, under CYT_KEY_MODE_MANUAL.
constexpr uint32_t kManualExtra = 4;
/* Padded decryptions up to this size need no heap scratch. */
constexpr uint32_t kSmallScratch = 2048;

// Tests the range of the id alone. Whether a plug-in really serves it is for plugin_row to say,
// which must be asked before crypto is used.
bool
is_plugin_id(cyt_cipher_id id)
{
    return id >= CYT_EXT_ID_MIN;
}

/* The plug-in row of id when plug-ins are loaded, else null. */
const cyt_cipher*
plugin_row(cyt_cipher_id id)
{
    if (!cyp_get_external_ciphers()->loaded) {
        return nullptr;
    }
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    return row != nullptr && row->crypto != nullptr ? row : nullptr;
}

// Both must hold: the loaded library runs in EVP mode and the cipher has an EVP form. Key sets
// made on this road hold the raw key instead of a schedule.
bool
evp_road(cyt_cipher_id id)
{
    return cyt_get_enc_type() == CYT_ENC_EVP && cyt_cipher_is_evp(id);
}

/* cyt_cleanup frees digest contexts only: a key set under a digest id (a caller's
 * mistake) must never reach it. */
void
key_set_cleanup(cyt_cipher_id id, cyt_key_set* ks)
{
    if (cyt_get_hash_size(id) == 0) {
        cyt_cleanup(id, ks);
    }
}

// Returns non-zero on success and 0 on refusal, unlike the crypt calls, which return a length or
// -1. A null key is replaced by the global default key off the EVP road; on it,
// cyt_encrypt_init_evp stores a length of 0 instead.
int32_t
key_set_init(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len, cyt_key_set* ks,
             int32_t direction, int32_t rc4_full_key)
{
    /* Only the built-in ciphers the loaded mode can run have key sets. */
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (ks == nullptr || row == nullptr || row->crypto != nullptr || !cyt_cipher_is_encrypt(row)) {
        return 0;
    }
    if (evp_road(id)) {
        return cyt_encrypt_init_evp(id, key, key_len, ks);
    }
    if (key == nullptr) {
        key = cyt_get_global_default_key();
        key_len = CYT_DEFAULT_KEY_LEN;
    }
    /* The schedules read up to the key size from the front of the key, so the key
     * is handed over from a zero-filled area of the largest key. */
    uint8_t area[CYT_KEY_MAX];
    memset(area, 0, sizeof(area));
    // The length is cut before the copy, which would otherwise run past area.
    if (key_len > CYT_KEY_MAX) {
        key_len = CYT_KEY_MAX;
    }
    memcpy(area, key, key_len);
    int32_t ok = cyt_gen_key_set(env, id, area, key_len, ks, direction, rc4_full_key);
    memset(area, 0, sizeof(area));
    return ok;
}

// Shared by the built-in paths: returns the number of bytes written, or -1. cap limits the output
// and a null iv is handed on as it is. Plug-in rows and rows without a block size skip the checks
// and go straight to the low-level call at the end.
int32_t
one_pass(cyt_cipher_id id, cyt_key_set* ks, const uint8_t* in, uint32_t in_len, uint8_t* out,
         uint32_t cap, const uint8_t* iv, bool encrypt)
{
    /* Refusals leave the output as it was: a no-padding length that is no whole
     * number of blocks is refused up front, and a padded decryption runs in a
     * scratch area, since its padding is only checked after the blocks are out. */
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row != nullptr && row->crypto == nullptr && row->blk_size != 0) {
        // The mode sits in the low byte of work_mode; the bits above it must be masked off before
        // comparing.
        uint32_t mode = row->work_mode & 0xFF;
        // With 16-byte blocks, 20 input bytes leave a remainder of 4 and are refused, while 32
        // pass.
        if ((mode == CYT_MODE_CBC_NOPAD || mode == CYT_MODE_ECB_NOPAD) &&
            in_len % row->blk_size != 0) {
            return -1;
        }
        // Null pointers and empty input are not handled here; they fall through to cyt_decrypt_low
        // below, which also keeps the scratch size above zero.
        if (!encrypt && (mode == CYT_MODE_ECB || mode == CYT_MODE_CBC) && in_len > 0 &&
            in != nullptr && out != nullptr) {
            uint8_t small[kSmallScratch];
            uint8_t* scratch =
                in_len <= sizeof(small) ? small : static_cast<uint8_t*>(os_malloc(in_len));
            if (scratch == nullptr) {
                return -1;
            }
            // Removing padding can only shorten the text, so in_len is enough room for the scratch
            // output.
            uint32_t n = in_len;
            int32_t ok = cyt_decrypt_low(id, in, in_len, scratch, &n, ks, iv);
            int32_t rc = -1;
            // The capacity is compared with the real plain length, not with in_len: 16 cipher
            // bytes that hold 10 plain bytes succeed with cap 10 and fail with cap 9.
            if (ok && n <= cap) {
                memcpy(out, scratch, n);
                rc = static_cast<int32_t>(n);
            }
            memset(scratch, 0, in_len);
            if (scratch != small) {
                os_free(scratch);
            }
            return rc;
        }
    }
    // Goes in as the capacity and comes back as the written length.
    uint32_t out_len = cap;
    int32_t ok = encrypt ? cyt_encrypt_low(id, in, in_len, out, &out_len, ks, iv)
                         : cyt_decrypt_low(id, in, in_len, out, &out_len, ks, iv);
    // The result is signed and negative means failure, so a length above INT32_MAX cannot be
    // reported.
    if (!ok || out_len > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(out_len);
}

/* One plug-in pass: the IV init (given iv and iv_len) when use_iv_init, else the
 * plain init; a context that was opened is always closed. */
int32_t
plugin_crypt(const cyt_cipher* row, const uint8_t* key, uint32_t key_len, const uint8_t* iv,
             uint32_t iv_len, bool use_iv_init, const uint8_t* in, uint32_t in_len, uint8_t* out,
             uint32_t cap, bool encrypt)
{
    const cyt_crypto* c = row->crypto;
    cyt_cipher_id id = row->id;
    void* ctx = nullptr;
    int ok;
    // The chosen init pointer is called without a null test. Callers must derive use_iv_init from
    // the functions the plug-in offers.
    if (encrypt) {
        ok = use_iv_init ? c->cipher_encrypt_init_with_iv(id, key, key_len, iv, iv_len, &ctx)
                         : c->cipher_encrypt_init(id, key, key_len, &ctx);
    } else {
        ok = use_iv_init ? c->cipher_decrypt_init_with_iv(id, key, key_len, iv, iv_len, &ctx)
                         : c->cipher_decrypt_init(id, key, key_len, &ctx);
    }
    if (!ok) {
        return -1;
    }
    // The plug-in's result is passed on unchanged, so it must follow the same rule: a length, or a
    // negative value for failure.
    int32_t rc = encrypt ? c->cipher_encrypt(id, ctx, in, in_len, out, cap)
                         : c->cipher_decrypt(id, ctx, in, in_len, out, cap);
    c->cipher_cleanup(id, ctx);
    return rc;
}

/* A scratch output with the guard word behind its capacity. */
class guarded_output {
public:
    // When on is false no buffer is made: target then returns the caller's own output and finish
    // does nothing, so callers need no second branch. out_ is borrowed and must outlive the
    // object.
    guarded_output(uint8_t* out, uint32_t cap, bool on) : out_(out), cap_(cap)
    {
        if (!on) {
            return;
        }
        // For cap 100 this is 104 bytes, with the guard in bytes 100 to 103. The cast comes before
        // the addition, since a 32-bit sum would wrap for a cap close to UINT32_MAX.
        buf_ = static_cast<uint8_t*>(os_malloc(static_cast<size_t>(cap) + sizeof(uint32_t)));
        if (buf_ == nullptr) {
            xq_sys_halt("Out of memory!", -1);
        }
        memset(buf_, 0, static_cast<size_t>(cap) + sizeof(uint32_t));
        const uint32_t guard = CYT_GUARD_WORD;
        // cap need not be a multiple of four, so the guard is copied bytewise instead of stored
        // through a uint32_t pointer.
        memcpy(buf_ + cap, &guard, sizeof(guard));
    }
    ~guarded_output() { os_free(buf_); }
    // A copy would share buf_, and both destructors would free it.
    guarded_output(const guarded_output&) = delete;
    guarded_output& operator=(const guarded_output&) = delete;

    uint8_t* target() const { return buf_ != nullptr ? buf_ : out_; }

    /* Checks the guard after a non-negative result and hands the bytes over. */
    void finish(int32_t rc, const char* halt_text)
    {
        // After a failed pass the caller's output stays untouched, because the scratch is not
        // copied.
        if (buf_ == nullptr || rc < 0) {
            return;
        }
        uint32_t guard = 0;
        memcpy(&guard, buf_ + cap_, sizeof(guard));
        // A changed guard means something wrote past the capacity. A length above cap_ is caught
        // as well, before it can drive the copy below.
        if (guard != CYT_GUARD_WORD || static_cast<uint32_t>(rc) > cap_) {
            xq_sys_halt(halt_text, -1);
        }
        if (rc > 0) {
            memcpy(out_, buf_, static_cast<size_t>(rc));
        }
    }

private:
    uint8_t* out_;
    uint32_t cap_;
    uint8_t* buf_ = nullptr;
};

// One-shot form: a built-in cipher gets a key set that lives for this call alone, a plug-in gets
// its own context. Both write to g.target(), so the guard check covers either road.
int32_t
do_crypt(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* in,
         uint32_t in_len, uint8_t* out, uint32_t cap, bool encrypt)
{
    guarded_output g(out, cap, cyt_check_flag != 0);
    int32_t rc;
    if (!is_plugin_id(id)) {
        cyt_key_set ks;
        int32_t dir = encrypt ? CYT_DIR_ENCRYPT : CYT_DIR_DECRYPT;
        if (!key_set_init(env, id, key, key_len, &ks, dir, 0)) {
            rc = -1;
        } else {
            rc = one_pass(id, &ks, in, in_len, g.target(), cap, nullptr, encrypt);
            key_set_cleanup(id, &ks);
        }
        memset(&ks, 0, sizeof(ks));
    } else {
        const cyt_cipher* row = plugin_row(id);
        if (row == nullptr) {
            rc = -1;
        } else {
            const cyt_crypto* c = row->crypto;
            // The IV init is taken whenever the plug-in has one, and it is then given the global
            // default IV.
            bool iv_init = encrypt ? c->cipher_encrypt_init_with_iv != nullptr
                                   : c->cipher_decrypt_init_with_iv != nullptr;
            rc = plugin_crypt(row, key, key_len, cyt_get_global_default_iv(), CYT_DEFAULT_IV_LEN,
                              iv_init, in, in_len, g.target(), cap, encrypt);
        }
    }
    // Must come after the pass and before the return: with the guard on, this is the step that
    // moves the bytes into out.
    g.finish(rc, encrypt ? "ENCRYPT ERROR!" : "DECRYPT ERROR!");
    return rc;
}

// Lenient about the IV and closed to plug-in ids. It passes 1 for rc4_full_key, where do_crypt and
// do_crypt_with_iv2 pass 0, and it does not use the guarded output.
int32_t
do_crypt_with_iv(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                 const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap, const uint8_t* iv,
                 uint32_t iv_len, bool encrypt)
{
    if (is_plugin_id(id)) {
        return -1;
    }
    cyt_key_set ks;
    int32_t dir = encrypt ? CYT_DIR_ENCRYPT : CYT_DIR_DECRYPT;
    if (!key_set_init(env, id, key, key_len, &ks, dir, 1)) {
        return -1;
    }
    uint8_t iv_buf[CYT_DEFAULT_IV_LEN];
    const uint8_t* use_iv = cyt_get_global_default_iv();
    if (iv != nullptr) {
        memset(iv_buf, 0, sizeof(iv_buf));
        // A short IV keeps zeros behind its bytes and a long one is cut, so the cipher sees a full
        // CYT_DEFAULT_IV_LEN bytes. A null iv selects the global default instead.
        memcpy(iv_buf, iv, iv_len < sizeof(iv_buf) ? iv_len : sizeof(iv_buf));
        use_iv = iv_buf;
    }
    int32_t rc = one_pass(id, &ks, in, in_len, out, cap, use_iv, encrypt);
    key_set_cleanup(id, &ks);
    memset(&ks, 0, sizeof(ks));
    return rc;
}

// The strict form: the key length must equal the row's kh_size, and an IV that is too short is
// refused instead of filled up. It serves plug-ins as well as built-in ciphers.
int32_t
do_crypt_with_iv2(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                  const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap, const uint8_t* iv,
                  uint32_t iv_len, bool encrypt)
{
    const cyt_cipher* row = is_plugin_id(id) ? plugin_row(id) : cyt_find_cipher_by_id(id);
    if (row == nullptr || key_len != row->kh_size) {
        return -1;
    }
    // With a 16-byte block in CBC mode an iv_len of 12 is short and 16 or more is accepted. In ECB
    // mode the length does not matter.
    bool iv_short = cyt_cipher_need_iv(row) && iv_len < row->blk_size;
    bool iv_init = false;
    if (!is_plugin_id(id)) {
        if (iv_short) {
            return -1;
        }
    } else {
        const cyt_crypto* c = row->crypto;
        // Decided once, so that the length check here and the init used by plugin_crypt agree. A
        // plug-in without an IV init does not receive the IV, so a short one is no reason to
        // refuse.
        iv_init = encrypt ? c->cipher_encrypt_init_with_iv != nullptr
                          : c->cipher_decrypt_init_with_iv != nullptr;
        if (iv_init && iv_short) {
            return -1;
        }
    }
    guarded_output g(out, cap, cyt_check_flag != 0);
    int32_t rc;
    if (!is_plugin_id(id)) {
        cyt_key_set ks;
        int32_t dir = encrypt ? CYT_DIR_ENCRYPT : CYT_DIR_DECRYPT;
        if (!key_set_init(env, id, key, key_len, &ks, dir, 0)) {
            rc = -1;
        } else {
            rc = one_pass(id, &ks, in, in_len, g.target(), cap, iv, encrypt);
            key_set_cleanup(id, &ks);
        }
        memset(&ks, 0, sizeof(ks));
    } else {
        rc = plugin_crypt(row, key, key_len, iv, iv_len, iv_init, in, in_len, g.target(), cap,
                          encrypt);
    }
    g.finish(rc, encrypt ? "ENCRYPT ERROR!" : "DECRYPT ERROR!");
    return rc;
}

// Works from a cached info: built-in ciphers reuse the schedule prepared for the direction and
// fail with -1 if it is absent, while plug-ins are opened again from info->key on each call. The
// guard flag has no effect here.
int32_t
do_crypt_ex(cyt_cache_info* info, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap,
            bool encrypt)
{
    if (info == nullptr) {
        return -1;
    }
    cyt_cipher_id id = info->id;
    if (!is_plugin_id(id)) {
        cyt_key_set* cached = encrypt ? info->enc_key_set : info->dec_key_set;
        if (cached == nullptr) {
            return -1;
        }
        if (cyt_algo_part(id) != CYT_ALGO_RC4) {
            int32_t rc = one_pass(id, cached, in, in_len, out, cap, nullptr, encrypt);
            key_set_cleanup(id, cached);
            return rc;
        }
        /* RC4's stream state advances in the key set it runs on: the cached one
         * must stay at its start for the next value. */
        cyt_key_set copy;
        memcpy(&copy, cached, sizeof(copy));
        int32_t rc = one_pass(id, &copy, in, in_len, out, cap, nullptr, encrypt);
        key_set_cleanup(id, &copy);
        memset(&copy, 0, sizeof(copy));
        return rc;
    }
    const cyt_cipher* row = plugin_row(id);
    if (row == nullptr) {
        return -1;
    }
    uint32_t key_len = info->key_len <= CYT_KEY_MAX ? info->key_len : CYT_KEY_MAX;
    /* A plug-in may offer only the IV init: it then gets the default IV. */
    const cyt_crypto* c = row->crypto;
    // The plain init comes first here, while do_crypt prefers the IV init. A plug-in that offers
    // both is therefore opened differently on the two paths.
    bool plain_init =
        encrypt ? c->cipher_encrypt_init != nullptr : c->cipher_decrypt_init != nullptr;
    return plugin_crypt(row, info->key, key_len, cyt_get_global_default_iv(), CYT_DEFAULT_IV_LEN,
                        !plain_init, in, in_len, out, cap, encrypt);
}

// Drives libcrypto directly, without a key set, for built-in ciphers only. Output goes straight to
// out, so after -1 its contents have no meaning.
int32_t
do_crypt_evp(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* in,
             uint32_t in_len, uint8_t* out, uint32_t cap, bool encrypt)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    // The EVP calls take int lengths. The margin of 32 leaves room for a padding block, so that n1
    // + n2 stays within int.
    if (row == nullptr || row->crypto != nullptr || !cyt_cipher_is_encrypt(row) ||
        lib->handle == nullptr || lib->EVP_CIPHER_CTX_new == nullptr || out == nullptr ||
        (in == nullptr && in_len > 0) || in_len > INT_MAX - 32) {
        return -1;
    }
    /* The capacity must hold what libcrypto writes, or it would write past it. */
    int64_t need = encrypt ? cyt_get_cipher_text_size(id, in_len) : static_cast<int64_t>(in_len);
    if (need < 0 || static_cast<uint64_t>(need) > cap) {
        return -1;
    }
    const void* cipher = row->evp_obj != nullptr ? row->evp_obj : cyt_evp_get_cipher(id);
    if (cipher == nullptr) {
        return -1;
    }
    /* libcrypto reads the cipher's whole key length from the key given. */
    uint8_t key_area[CYT_KEY_MAX];
    memset(key_area, 0, sizeof(key_area));
    // A key shorter than kh_size keeps zeros behind it, and a longer one is cut there.
    if (key != nullptr) {
        memcpy(key_area, key, key_len < row->kh_size ? key_len : row->kh_size);
    }
    void* ctx = lib->EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return -1;
    }
    // Gives libcrypto a real address when in is null, which the test above allows for length 0
    // only.
    static const uint8_t kEmpty[1] = {0};
    const uint8_t* src = in != nullptr ? in : kEmpty;
    const uint8_t* iv = cyt_get_global_default_iv();
    uint32_t mode = row->work_mode & 0xFF;
    // EVP pads by default, so these modes have to switch it off after the init and before any data
    // goes in.
    bool nopad = mode == CYT_MODE_CBC_NOPAD || mode == CYT_MODE_ECB_NOPAD;
    int n1 = 0;
    int n2 = 0;
    int ok;
    // && stops at the first step that fails. The final call writes behind the n1 bytes already
    // out: 20 bytes under padded CBC with 16-byte blocks give n1 = 16 and n2 = 16, so 32 is
    // returned.
    if (encrypt) {
        ok = lib->EVP_EncryptInit_ex(ctx, cipher, nullptr, key_area, iv) == 1 &&
             (!nopad || lib->EVP_CIPHER_CTX_set_padding(ctx, 0) == 1) &&
             lib->EVP_EncryptUpdate(ctx, out, &n1, src, static_cast<int>(in_len)) == 1 &&
             lib->EVP_EncryptFinal_ex(ctx, out + n1, &n2) == 1;
    } else {
        ok = lib->EVP_DecryptInit_ex(ctx, cipher, nullptr, key_area, iv) == 1 &&
             (!nopad || lib->EVP_CIPHER_CTX_set_padding(ctx, 0) == 1) &&
             lib->EVP_DecryptUpdate(ctx, out, &n1, src, static_cast<int>(in_len)) == 1 &&
             lib->EVP_DecryptFinal_ex(ctx, out + n1, &n2) == 1;
    }
    lib->EVP_CIPHER_CTX_free(ctx);
    memset(key_area, 0, sizeof(key_area));
    return ok ? n1 + n2 : -1;
}

/* Digest length a column adds for hash_id. */
uint32_t
column_hash_size(int32_t hash_id)
{
    switch (hash_id) {
    case 2176:
        return 28;
    case 2304:
    case 2688:
        return 32;
    case 2432:
        return 48;
    case 2560:
        return 64;
    case 4352:
        return 16;
    case 4608:
        return 20;
    default:
        break;
    }
    // Higher ids are looked up only while plug-ins are loaded. An unknown id yields 0, so it adds
    // nothing to the column size.
    if (hash_id > 4999 && cyp_get_external_ciphers()->loaded) {
        const cyt_cipher* row = cyt_find_cipher_by_id(static_cast<cyt_cipher_id>(hash_id));
        return row != nullptr ? row->kh_size : 0;
    }
    return 0;
}

}  // namespace

// Builds no schedule, just a stored key and its length. With kh_size 16, a 24-byte key is cut to
// 16, and a 10-byte key is stored with length 10 and zeros behind it. A null key is accepted and
// recorded with length 0.
int32_t
cyt_encrypt_init_evp(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, cyt_key_set* key_set)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (key_set == nullptr || row == nullptr) {
        return 0;
    }
    // Clearing first keeps bytes of a longer, earlier key from remaining behind a shorter one.
    memset(key_set->evp.key, 0, sizeof(key_set->evp.key));
    uint32_t n = key_len < row->kh_size ? key_len : row->kh_size;
    if (n > CYT_KEY_MAX) {
        n = CYT_KEY_MAX;
    }
    key_set->evp.lead = 0;
    if (key != nullptr && n > 0) {
        memcpy(key_set->evp.key, key, n);
    }
    key_set->evp.key_len = static_cast<uint16_t>(key != nullptr ? n : 0);
    return 1;
}

// The set made here is for encryption; cyt_decrypt_init passes the other direction. Test the
// result for non-zero before using the set.
int32_t
cyt_encrypt_init(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                 cyt_key_set* key_set, int32_t rc4_full_key)
{
    return key_set_init(env, id, key, key_len, key_set, CYT_DIR_ENCRYPT, rc4_full_key);
}

int32_t
cyt_decrypt_init(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                 cyt_key_set* key_set, int32_t rc4_full_key)
{
    return key_set_init(env, id, key, key_len, key_set, CYT_DIR_DECRYPT, rc4_full_key);
}

int32_t
cyt_gen_des_key(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, cyt_key_set* key_set)
{
    if (key_set == nullptr) {
        return 1;
    }
    if (evp_road(id)) {
        cyt_encrypt_init_evp(id, key, key_len, key_set);
        return 1;
    }
    // DES takes eight key bytes: a shorter key is filled with zeros and of a longer one the first
    // eight count.
    uint8_t key8[8];
    memset(key8, 0, sizeof(key8));
    if (key != nullptr) {
        memcpy(key8, key, key_len < 8 ? key_len : 8);
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    // The unchecked variant tests neither parity nor weak keys, so arbitrary key bytes are
    // accepted. The function is resolved at run time and may be null.
    if (lib->DES_set_key_unchecked != nullptr) {
        lib->DES_set_key_unchecked(key8, key_set->des[0]);
    }
    memset(key8, 0, sizeof(key8));
    return 1;
}

// Runs on a set the caller prepared and still owns; no cleanup happens here. An RC4 set advances
// with each call, so to start a new value from the beginning the caller needs a fresh set or a
// copy, as do_crypt_ex makes.
int32_t
cyt_encrypt(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in, uint32_t in_len,
            uint8_t* out, uint32_t cap)
{
    return one_pass(id, key_set, in, in_len, out, cap, nullptr, true);
}

int32_t
cyt_decrypt(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in, uint32_t in_len,
            uint8_t* out, uint32_t cap)
{
    return one_pass(id, key_set, in, in_len, out, cap, nullptr, false);
}

// The IV comes without a length, so nothing here can check it: the caller must supply as many
// bytes as the cipher reads.
int32_t
cyt_encrypt_with_iv(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in, uint32_t in_len,
                    uint8_t* out, uint32_t cap, const uint8_t* iv)
{
    return one_pass(id, key_set, in, in_len, out, cap, iv, true);
}

int32_t
cyt_decrypt_with_iv(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in, uint32_t in_len,
                    uint8_t* out, uint32_t cap, const uint8_t* iv)
{
    return one_pass(id, key_set, in, in_len, out, cap, iv, false);
}

// The chaining and feedback modes answer 1; ECB with or without padding, and other values, answer
// 0. do_crypt_with_iv2 uses this to decide whether a short IV matters.
int32_t
cyt_cipher_need_iv(const cyt_cipher* cipher)
{
    if (cipher == nullptr) {
        return 0;
    }
    switch (cipher->work_mode & 0xFF) {
    case CYT_MODE_CBC:
    case CYT_MODE_CFB:
    case CYT_MODE_CFB1:
    case CYT_MODE_CFB8:
    case CYT_MODE_OFB:
    case CYT_MODE_CBC_NOPAD:
        return 1;
    default:
        return 0;
    }
}

int32_t
cyt_do_encrypt(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
               const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    return do_crypt(env, id, key, key_len, in, in_len, out, cap, true);
}

int32_t
cyt_do_decrypt(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
               const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    return do_crypt(env, id, key, key_len, in, in_len, out, cap, false);
}

int32_t
cyt_do_encrypt_with_iv(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                       const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap,
                       const uint8_t* iv, uint32_t iv_len)
{
    return do_crypt_with_iv(env, id, key, key_len, in, in_len, out, cap, iv, iv_len, true);
}

int32_t
cyt_do_decrypt_with_iv(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                       const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap,
                       const uint8_t* iv, uint32_t iv_len)
{
    return do_crypt_with_iv(env, id, key, key_len, in, in_len, out, cap, iv, iv_len, false);
}

// Meant for callers whose key and IV lengths are exact: a wrong key length gives -1 here, where
// cyt_do_encrypt_with_iv would cut or fill the key.
int32_t
cyt_do_encrypt_with_iv2(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                        const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap,
                        const uint8_t* iv, uint32_t iv_len)
{
    return do_crypt_with_iv2(env, id, key, key_len, in, in_len, out, cap, iv, iv_len, true);
}

int32_t
cyt_do_decrypt_with_iv2(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                        const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap,
                        const uint8_t* iv, uint32_t iv_len)
{
    return do_crypt_with_iv2(env, id, key, key_len, in, in_len, out, cap, iv, iv_len, false);
}

// info must already hold the encryption key set for a built-in cipher, or the key itself for a
// plug-in; neither is created here.
int32_t
cyt_do_encrypt_ex(cyt_cache_info* info, const uint8_t* in, uint32_t in_len, uint8_t* out,
                  uint32_t cap)
{
    return do_crypt_ex(info, in, in_len, out, cap, true);
}

int32_t
cyt_do_decrypt_ex(cyt_cache_info* info, const uint8_t* in, uint32_t in_len, uint8_t* out,
                  uint32_t cap)
{
    return do_crypt_ex(info, in, in_len, out, cap, false);
}

int32_t
cyt_do_encrypt_evp(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                   const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    (void)env;
    return do_crypt_evp(id, key, key_len, in, in_len, out, cap, true);
}

int32_t
cyt_do_decrypt_evp(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                   const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap)
{
    (void)env;
    return do_crypt_evp(id, key, key_len, in, in_len, out, cap, false);
}

// Maps a plain length to its cipher text length, or -1 when the id or its mode is not known. A
// plug-in computes its own size and is asked without an open context, hence the null.
int32_t
cyt_get_cipher_text_size(cyt_cipher_id id, uint32_t len)
{
    if (is_plugin_id(id)) {
        const cyt_cipher* row = plugin_row(id);
        return row != nullptr ? row->crypto->cipher_get_cipher_text_size(id, nullptr, len) : -1;
    }
    // Sizes are worked out in 64 bits: 4294967295 bytes in 16-byte blocks round up to 4294967296,
    // which would wrap to 0 in 32 bits.
    uint64_t n = len;
    uint64_t size;
    uint32_t base = cyt_algo_part(id);
    uint32_t mode = cyt_mode_part(id);
    if (id < 128) {
        switch (id) {
        case 65:
        case 66:
            // Padding is added even to whole blocks: 15 bytes become 16, and 16 become 32.
            size = 16 * (n / 16 + 1);
            break;
        case 68:
        case 72:
        case 80:
        case 96:
            size = n;
            break;
        default:
            return -1;
        }
    } else if (base == CYT_ALGO_RC4) {
        // RC4 is accepted without mode bits only; as a stream cipher it keeps the length.
        if (mode != 0) {
            return -1;
        }
        size = n;
    } else {
        uint32_t b = cyt_get_block_size(base);
        if (b == 0) {
            return -1;
        }
        switch (mode) {
        case CYT_MODE_ECB:
        case CYT_MODE_CBC:
            // The same rule with the cipher's own block: for 8-byte blocks, 7 bytes become 8 and 8
            // become 16.
            size = b * (n / b + 1);
            break;
        // The length is kept for the no-padding modes too, even if it is no whole number of
        // blocks; refusing such input is left to one_pass.
        case CYT_MODE_CFB:
        case CYT_MODE_CFB1:
        case CYT_MODE_CFB8:
        case CYT_MODE_OFB:
        case CYT_MODE_CBC_NOPAD:
        case CYT_MODE_ECB_NOPAD:
            size = n;
            break;
        default:
            return -1;
        }
    }
    /* A length whose cipher text would not fit the result has none. */
    return size <= INT32_MAX ? static_cast<int32_t>(size) : -1;
}

int32_t
cyt_get_cipher_hash_col_size(cyt_cipher_id id, int32_t hash_id, uint32_t len, char mode)
{
    int32_t s = cyt_get_cipher_text_size(id, len);
    if (s < 0) {
        /* Stored-record lengths are summed from this without a test: an invalid
         * cipher id adds nothing rather than a negative length. */
        return 0;
    }
    // For a padded cipher with 16-byte blocks, 20 plain bytes give 32; hash id 4608 adds 20 and
    // the manual mode 4, so 56 in all. The 64-bit sum lets the range test below see an overflow.
    uint64_t total = static_cast<uint64_t>(s) + column_hash_size(hash_id);
    if (mode == CYT_KEY_MODE_MANUAL) {
        total += kManualExtra;
    }
    return total <= INT32_MAX ? static_cast<int32_t>(total) : 0;
}

int32_t
cyt_get_lob_size(cyt_cipher_id id, int32_t hash_id, uint32_t len, const uint8_t* data, char mode)
{
    // A first byte of 1 marks a value whose header is counted apart from its body. With 33 bytes
    // the body is 20, which 16-byte padded blocks turn into 32; without digest or manual extra the
    // result is 32 + 13 = 45. The length test keeps the subtraction from wrapping.
    if (data != nullptr && len >= kLobHeader && data[0] == 1) {
        int32_t col = cyt_get_cipher_hash_col_size(id, hash_id, len - kLobHeader, mode);
        if (col == 0) {
            return 0;
        }
        uint64_t total = static_cast<uint64_t>(col) + kLobHeader;
        return total <= INT32_MAX ? static_cast<int32_t>(total) : 0;
    }
    // Values without that mark, or shorter than the header, are counted at their own length: no
    // padding and no digest, just the manual extra.
    uint64_t total = static_cast<uint64_t>(len) + (mode == CYT_KEY_MODE_MANUAL ? kManualExtra : 0);
    return total <= INT32_MAX ? static_cast<int32_t>(total) : 0;
}

// The set belongs to heap and is not filled in here, so an init call must run on it before it is
// used.
cyt_key_set*
cyt_malloc_key_sch(xqenv* env, mem_heap* heap)
{
    return static_cast<cyt_key_set*>(
        mem_heap_alloc_low(env, heap, sizeof(cyt_key_set), 0, __FILE__, __LINE__));
}

// Drops the key sets without freeing their memory; that remains with whoever allocated them. The
// cleanup has to come before the pointers are cleared.
void
cyt_clear_cache_info(cyt_cache_info* info)
{
    if (info == nullptr) {
        return;
    }
    if (info->enc_key_set != nullptr) {
        key_set_cleanup(info->id, info->enc_key_set);
    }
    // Both fields may point to one set, which must be cleaned up once only.
    if (info->dec_key_set != nullptr && info->dec_key_set != info->enc_key_set) {
        key_set_cleanup(info->id, info->dec_key_set);
    }
    info->enc_key_set = nullptr;
    info->dec_key_set = nullptr;
    info->value = 0;
    if (info->mode == CYT_KEY_MODE_MANUAL) {
        info->key_len = 0;
        info->key[0] = 0;
    }
}

// Non-zero makes do_crypt and do_crypt_with_iv2 work in a guarded scratch buffer, at the cost of
// an allocation and a copy per call. The word is not atomic, so set it before other threads start
// to encrypt.
void
cyt_set_check_flag(int32_t flag)
{
    cyt_check_flag = flag;
}
