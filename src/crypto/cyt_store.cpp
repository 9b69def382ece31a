// Keys of the storage engine's page and log encryption: external and stored key
// descriptors, key ids issued by plug-ins, storage-position (VORNMM) keys, the
// object kind of a page, random key text, the acceptance test of a cipher for page
// encryption, and the user check of plug-in protected objects. Server-side: nothing
// in the client calls these.
#include <stdio.h>
#include <string.h>

#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/err.h"

namespace {

// Turns key descriptors, page headers and plug-in answers into the key bytes a cipher row needs,
// and decides whether a row may encrypt pages at all. The work mode of the row steers nearly
// everything: it selects between a packed descriptor, an id issued by a plug-in, a key computed
// from the page position, and plain key bytes. The acceptance test applies the static limits first
// and then encrypts and decrypts a sample with the kind of key that mode expects. Key ids are
// owned by the plug-in, so whoever generates one has to hand it back through the matching free
// call.
constexpr int32_t kErrUser = -200;
constexpr int32_t kErrPageCipher = -2165;
constexpr int32_t kErrCipherName = -2183;
constexpr int32_t kErrNoPadding = -2276;
constexpr int32_t kErrExtCipher = -2277;
constexpr int32_t kErrExtHash = -2278;
constexpr int32_t kErrFreeKey = -2294;
constexpr int32_t kErrGenKey = -2295;
// Bounds the stack buffers of the round trip. The longest sample is 512 bytes, so a cipher may at
// most double it before the size check refuses it.
constexpr uint32_t kTestMax = 1024;

// Mode comparisons in this file go through this mask, so bits of work_mode outside CYT_MODE_MASK
// never influence which key form or limit is chosen.
uint32_t
mode_of(const cyt_cipher* row)
{
    return row->work_mode & CYT_MODE_MASK;
}

// The external-key mode counts as unpadded here along with the two NOPAD modes; the acceptance
// test uses this to pick its tail limits and its sample length.
bool
no_padding(uint32_t mode)
{
    return mode == CYT_MODE_CBC_NOPAD || mode == CYT_MODE_ECB_NOPAD || mode == CYT_MODE_EXTKEY;
}

// Cipher-text size of len bytes: a plug-in row asks its plug-in (rows under test
// may not be registered yet).
int32_t
ct_size(const cyt_cipher* row, uint32_t len)
{
    if (row->crypto != nullptr && row->crypto->cipher_get_cipher_text_size != nullptr) {
        return row->crypto->cipher_get_cipher_text_size(row->id, nullptr, len);
    }
    return cyt_get_cipher_text_size(row->id, len);
}

// The 512-byte round trip of the acceptance test.
int32_t
round_trip(xqenv* env, const cyt_cipher* row, const uint8_t* key, uint32_t key_len, uint32_t t)
{
    // The size is checked before anything is encrypted because enc has a fixed length; a negative
    // answer from the size query is refused as well.
    int32_t size = ct_size(row, t);
    if (size < 0 || size > (int32_t)kTestMax) {
        return kErrPageCipher;
    }
    uint8_t block[kTestMax];
    uint8_t enc[kTestMax];
    for (uint32_t i = 0; i < t; i++) {
        block[i] = (uint8_t)i;
    }
    // The modes that take a descriptor or position key are tested with zero bytes, since no real
    // page or object exists at this point; only the default case uses the caller's key.
    uint8_t test_key[kTestMax];
    memset(test_key, 0, sizeof test_key);
    uint8_t kid[128];
    uint32_t kid_len = 0;
    const uint8_t* k = test_key;
    uint32_t klen;
    switch (mode_of(row)) {
    // The lengths match what cyt_write_key lays out: eight bytes of descriptor, and a ninth for
    // the slice id in the update-key mode.
    case CYT_MODE_EXTKEY:
        klen = 8;
        break;
    case CYT_MODE_UPDATE_KEY:
        klen = 9;
        break;
    // The plug-in issues a real id for the test. Returning at once on failure leaves nothing to
    // free, because cyt_generate_kid hands back an id it rejects.
    case CYT_MODE_KEY_ID: {
        int32_t rc = cyt_generate_kid(row, kid, sizeof kid, &kid_len);
        if (rc != 0) {
            return rc;
        }
        k = kid;
        klen = kid_len;
        break;
    }
    case CYT_MODE_VORNMM:
        klen = key_len < kTestMax ? key_len : kTestMax;
        break;
    default:
        k = key;
        klen = key_len;
        break;
    }
    int32_t rc = 0;
    int32_t n = cyt_do_encrypt(env, row->id, k, klen, block, t, enc, sizeof enc);
    if (n < 0) {
        rc = kErrPageCipher;
    } else {
        // Overwriting the plain text first means a decryption that reports the right length but
        // writes nothing cannot pass on the old contents.
        memset(block, 0xEE, sizeof block);
        int32_t m = cyt_do_decrypt(env, row->id, k, klen, enc, (uint32_t)n, block, sizeof block);
        if (m != (int32_t)t) {
            rc = kErrPageCipher;
        }
        for (uint32_t i = 0; rc == 0 && i < t; i++) {
            if (block[i] != (uint8_t)i) {
                rc = kErrPageCipher;
            }
        }
    }
    // Runs after a failed encryption or decryption too, otherwise the plug-in would keep the test
    // id. An error from the release replaces the result of the test.
    if (mode_of(row) == CYT_MODE_KEY_ID) {
        int32_t frc = cyt_free_kid(row, kid, kid_len);
        if (frc != 0) {
            return frc;
        }
    }
    return rc;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- key descriptors

void
cyt_write_key(uint16_t a, uint16_t b, uint32_t c, uint8_t* out)
{
    // Nine bytes are written in all: a at 0, b at 2, c at 4 and a zero slice id at 8. The buffer
    // must hold nine even when the cipher reads just the first eight.
    cpu_write_2bytes(out, a);
    cpu_write_2bytes(out + 2, b);
    cpu_write_4bytes(out + 4, c);
    out[8] = 0;
}

// Changes only the ninth byte, so it has to follow cyt_write_key, which resets that byte to 0.
void
cyt_update_store_slice_id(uint8_t slice_id, uint8_t* key)
{
    key[8] = slice_id;
}

// Returns 1 with the descriptor written, or 0 with out untouched when the id is unknown or its
// mode takes no descriptor. Here 0 is not a success code, unlike in most functions below.
int32_t
cyt_get_extkey(cyt_cipher_id id, uint16_t a, uint16_t b, uint32_t c, uint8_t* out)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr ||
        (mode_of(row) != CYT_MODE_EXTKEY && mode_of(row) != CYT_MODE_UPDATE_KEY)) {
        return 0;
    }
    cyt_write_key(a, b, c, out);
    return 1;
}

int32_t
cyt_free_kid(const cyt_cipher* row, uint8_t* kid, uint32_t len)
{
    const cyt_crypto* p = row->crypto;
    if (p == nullptr || p->cipher_free_key_id == nullptr ||
        p->cipher_free_key_id(row->id, kid, len) < 0) {
        return kErrFreeKey;
    }
    return 0;
}

// Succeeds only when the plug-in reports exactly kh_size bytes and they fit cap; on every failure
// *len ends as 0, so no partial id is left looking valid.
int32_t
cyt_generate_kid(const cyt_cipher* row, uint8_t* out, uint32_t cap, uint32_t* len)
{
    *len = 0;
    const cyt_crypto* p = row->crypto;
    if (p == nullptr || p->cipher_get_key_id == nullptr ||
        p->cipher_get_key_id(row->id, out, cap, len) < 0) {
        return kErrGenKey;
    }
    if (*len == row->kh_size && *len <= cap) {
        return 0;
    }
    // The rejected id goes back to the plug-in with its length clipped to the buffer: with cap 128
    // and a reported length of 200, 128 is passed, which keeps the release within out. A failed
    // release takes precedence over the generation error.
    int32_t rc = cyt_free_kid(row, out, *len < cap ? *len : cap);
    *len = 0;
    return rc != 0 ? rc : kErrGenKey;
}

// ---------------------------------------------------------------- pages

int32_t
cyt_enc_obj_is_sysindex(uint32_t index_id)
{
    // The top byte of the id is its class, and only classes 0 and 2 have a system range, the first
    // 1000 ids. So 999 and 0x020003E7 are system indexes, while 1000 and 0x020003E8 are not.
    uint32_t cls = index_id >> 24;
    if (cls == 0) {
        return index_id < 1000 ? 1 : 0;
    }
    if (cls == 2) {
        return index_id < 0x02000000u + 1000 ? 1 : 0;
    }
    return 0;
}

// Packs the first eight bytes of the page into one number, two 16-bit words above a 32-bit one:
// words 1 and 2 followed by 3 give 0x0001000200000003.
uint64_t
cyt_get_enc_blkno(const uint8_t* page)
{
    return ((uint64_t)cpu_read_2bytes(page) << 48) | ((uint64_t)cpu_read_2bytes(page + 2) << 32) |
           cpu_read_4bytes(page + 4);
}

// Classifies a page by the type byte at offset 20 and returns that byte. The kind is between 1 and
// 5, and the object id stays 0 except for kinds 4 and 5. Both feed the position key, so changing a
// mapping changes the key derived for existing pages.
int32_t
cyt_get_enc_obj(const uint8_t* page, uint32_t* kind, uint32_t* obj_id)
{
    uint8_t type = page[20];
    *obj_id = 0;
    switch (type) {
    case 17:
    case 33:
        *kind = 2;
        break;
    case 20:
    case 21:
    case 22:
    case 23:
    case 26: {
        uint32_t index_id = cpu_read_4bytes(page + 58);
        // Ids 0x0200006F and 5 fall in the system ranges but are singled out: their pages get kind
        // 4 and their own index id, like those of user indexes.
        if (cyt_enc_obj_is_sysindex(index_id) && index_id != 0x0200006Fu && index_id != 5) {
            *kind = 1;
        } else {
            *kind = 4;
            *obj_id = index_id;
        }
        break;
    }
    case 29:
    case 30:
    case 31:
    case 36:
        *kind = 3;
        break;
    // These pages are identified by the two leading 16-bit words of the page, the same ones that
    // form the top half of cyt_get_enc_blkno: words 1 and 2 give 0x00010002.
    case 32:
    case 34:
    case 35:
        *kind = 5;
        *obj_id = ((uint32_t)cpu_read_2bytes(page) << 16) | cpu_read_2bytes(page + 2);
        break;
    default:
        *kind = 1;
        break;
    }
    return type;
}

// Lays out 16 bytes: kind at 0, object id at 4, page position at 8. Two pages of the same object
// therefore differ in the last eight bytes.
int32_t
cyt_generate_vornmm_key(const cyt_cipher* row, const uint8_t* page, uint8_t* key,
                        uint32_t* plain_object)
{
    // Without a page the key is kh_size zero bytes, and plain_object is not written, so the caller
    // must initialise it.
    if (page == nullptr) {
        memset(key, 0, row->kh_size);
        return 0;
    }
    uint32_t kind = 0, obj_id = 0;
    cyt_get_enc_obj(page, &kind, &obj_id);
    if (plain_object != nullptr) {
        *plain_object = kind == 1 ? 1 : 0;
        // For kind 1 a caller that passed plain_object gets the flag and an untouched key, so it
        // must test the flag before using the key. A caller that passed null gets a key for kind 1
        // as well.
        if (kind == 1) {
            return 0;
        }
    }
    cpu_write_4bytes(key, kind);
    cpu_write_4bytes(key + 4, obj_id);
    cpu_write_lint64(key + 8, cyt_get_enc_blkno(page));
    return 0;
}

// Puts zeros where a page key holds its kind and object id. Page kinds start at 1, so a log key
// cannot equal a key built from a page.
int32_t
cyt_generate_vornmm_rlogkey(uint8_t* key, uint64_t value)
{
    memset(key, 0, 8);
    cpu_write_lint64(key + 8, value);
    return 0;
}

// ---------------------------------------------------------------- key generation

int32_t
cyt_gen_rand_str(const char* lib, uint8_t* out, uint32_t n)
{
    // An empty name is treated like null, which makes cyt_rand_bytes go straight to libcrypto.
    const char* provider = lib != nullptr && lib[0] != '\0' ? lib : nullptr;
    uint8_t rnd[256];
    for (uint32_t done = 0; done < n;) {
        // Each character uses two random bytes, so a 256-byte draw yields at most 128 characters;
        // n = 300 is made in steps of 128, 128 and 44.
        uint32_t chunk = n - done < sizeof rnd / 2 ? n - done : (uint32_t)sizeof rnd / 2;
        if (cyt_rand_bytes(provider, rnd, (int32_t)(2 * chunk)) <= 0) {
            // Text made without a generator is predictable: no part of it may stand
            // as a key.
            memset(out, 0, n);
            return kErrGenKey;
        }
        for (uint32_t i = 0; i < chunk; i++) {
            // The first byte picks the character class and the second the character: 7 and 30 give
            // 7 % 3 = 1 and 30 % 26 = 4, an 'E'. No terminating zero is added.
            uint8_t r = rnd[2 * i], s = rnd[2 * i + 1];
            switch (r % 3) {
            case 0:
                out[done + i] = (uint8_t)('0' + s % 10);
                break;
            case 1:
                out[done + i] = (uint8_t)('A' + s % 26);
                break;
            default:
                out[done + i] = (uint8_t)('a' + s % 26);
                break;
            }
        }
        done += chunk;
    }
    return 0;
}

int32_t
cyt_generate_rand_key(const char* lib, const cyt_cipher* row, uint8_t* out, uint32_t cap,
                      uint32_t* len)
{
    *len = 0;
    // Refuses a short buffer before drawing anything, since the text is always kh_size characters
    // long.
    if (cap < row->kh_size) {
        return kErrGenKey;
    }
    int32_t rc = cyt_gen_rand_str(lib, out, row->kh_size);
    if (rc < 0) {
        return rc;
    }
    *len = row->kh_size;
    return 0;
}

// A key-id cipher gets its id from its own plug-in and ignores lib; the other modes get random
// text. Only ids from the first path need cyt_free_kid afterwards.
int32_t
cyt_generate_key(const char* lib, const cyt_cipher* row, uint8_t* out, uint32_t cap, uint32_t* len)
{
    if (mode_of(row) == CYT_MODE_KEY_ID) {
        return cyt_generate_kid(row, out, cap, len);
    }
    return cyt_generate_rand_key(lib, row, out, cap, len);
}

// ---------------------------------------------------------------- acceptance

int32_t
cyt_check_block_algrorithm(xqenv* env, const uint8_t* key, uint32_t key_len, cyt_cipher_id id,
                           uint32_t slice_size, uint32_t no_extension, uint32_t check_len)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr || !cyt_cipher_is_encrypt(row)) {
        return kErrCipherName;
    }
    uint32_t mode = mode_of(row);
    uint32_t blk = row->blk_size;
    uint32_t ext = row->extend_size;
    const char* name = row->name;
    uint32_t t;
    // A non-zero slice size means the page is encrypted slice by slice; zero selects the separate
    // limits of the other branch.
    if (slice_size > 0) {
        // With no room for an extension the cipher text must be exactly as long as the plain text.
        // The padded ECB and CBC modes are refused outright, and others must map one block to one
        // block.
        if (ext == 0 || no_extension == 1) {
            if (mode == CYT_MODE_ECB || mode == CYT_MODE_CBC || ct_size(row, blk) != (int32_t)blk ||
                ext != 0) {
                aq_fprintf_inner(stderr,
                                 "Because the cipher text length is not equal to plain text "
                                 "length and the extension length of the algorithm is 0,the "
                                 "encryption algorithm %s cannot be used.\n",
                                 name);
                return kErrNoPadding;
            }
        }
        if (blk > 16 && mode != CYT_MODE_EXTKEY && mode != CYT_MODE_UPDATE_KEY &&
            mode != CYT_MODE_VORNMM) {
            aq_fprintf_inner(stderr,
                             "%s can not be used, because corresponding algorithm max block size "
                             "is %d.\n",
                             name, 16);
            return kErrPageCipher;
        }
        if (mode == CYT_MODE_EXTKEY && blk > 64) {
            aq_fprintf_inner(
                stderr, "%s can not be used, because block size must be less than %d\n", name, 64);
            return kErrPageCipher;
        }
        if (mode == CYT_MODE_TRANS) {
            aq_fprintf_inner(stderr, "%s can not be used\n", name);
            return kErrPageCipher;
        }
        // An extension as large as the slice would leave no bytes for data, so equality is refused
        // too.
        if (ext >= slice_size) {
            aq_fprintf_inner(stderr,
                             "Because the extension length(%d) of the algorithm is greater than "
                             "the page slice size, the encryption algorithm %s can not be used.\n",
                             (int)ext, name);
            return kErrPageCipher;
        }
        t = 512;
    } else {
        bool nopad = no_padding(mode);
        // The limits protect the end of the page: unpadded modes tolerate a check field of up to
        // 16 bytes, the others up to 8 together with an extension of at most 4.
        if ((nopad && check_len > 16) || (!nopad && (check_len > 8 || ext > 4))) {
            aq_fprintf_inner(stderr,
                             "%s can not be used, page tail will be modified by mistake for page "
                             "check or encryption extension.\n",
                             name);
            return kErrPageCipher;
        }
        if (ct_size(row, blk) != (int32_t)blk && blk > 16) {
            aq_fprintf_inner(stderr,
                             "%s can not be used, corresponding algorithm max block size is %d.\n",
                             name, 16);
            return kErrPageCipher;
        }
        // A cipher without a block size may add 4 bytes, one with a block size at most one block:
        // with blk 8 an extension of 16 is refused, with blk 16 it passes.
        if ((ext > 4 && blk == 0) || (blk != 0 && ext > blk)) {
            aq_fprintf_inner(stderr,
                             "%s can not be used, corresponding algorithm max extend size is %d.\n",
                             name, blk == 0 ? 4 : (int)blk);
            return kErrPageCipher;
        }
        if (mode == CYT_MODE_EXTKEY) {
            aq_fprintf_inner(stderr,
                             "%s can not be used for its work_mode is WORK_MODE_EXTKEY and "
                             "slice_size is 0.\n",
                             name);
            return kErrPageCipher;
        }
        // The samples stop short of 512 bytes by 16 or by 4. The unpadded length has to be a whole
        // number of blocks, and 496 is 31 blocks of 16.
        t = nopad ? 496 : 508;
    }
    return round_trip(env, row, key, key_len, t);
}

void
cyt_check_encrypt_card(xqenv* env, const uint8_t* key, uint32_t key_len, cyt_cipher_id id,
                       uint32_t slice_size, uint32_t check_len)
{
    // A null key, or one whose first byte is zero, counts as no key configured, and the check is
    // skipped.
    if (key == nullptr || key[0] == 0) {
        return;
    }
    if (cyt_check_block_algrorithm(env, key, key_len, id, slice_size, 0, check_len) < 0) {
        aq_fprintf_inner(stderr, "Server block encrypt error!!\n");
        aq_fprintf_inner(stderr, "Server exit!!\n");
        xq_sys_halt("Server block encrypt error!", -1);
    }
}

// Allows at most 16 bytes of growth: one 16-byte block may become 32 bytes, and a stream cipher is
// probed with 16 bytes. Rows of any other kind pass unprobed.
int32_t
cyt_check_external_encryption_algrorithm(void* unused, const cyt_cipher* row)
{
    (void)unused;
    bool refused = false;
    if (row->kind == CYT_KIND_BLOCK) {
        refused = row->blk_size > 16 || ct_size(row, row->blk_size) > (int32_t)row->blk_size + 16;
    } else if (row->kind == CYT_KIND_STREAM) {
        refused = ct_size(row, 16) > 32;
    }
    if (refused) {
        aq_fprintf_inner(stderr,
                         "%s can not be used, corresponding algorithm max extended length is %d.\n",
                         row->name, 16);
        return kErrExtCipher;
    }
    return 0;
}

int32_t
cyt_check_external_hash_algrorithm(void* unused, const cyt_cipher* row)
{
    (void)unused;
    if (row->kh_size > 64) {
        aq_fprintf_inner(stderr,
                         "%s can not be used, corresponding algorithm max hash size is %d.\n",
                         row->name, 64);
        return kErrExtHash;
    }
    return 0;
}

// ---------------------------------------------------------------- protected objects

int32_t
cyt_enc_obj_user_check(cyt_cipher_id id, const char* user, const char* password, void* key)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr || row->crypto == nullptr ||
        row->crypto->cipher_user_auth_verify == nullptr || user == nullptr || password == nullptr) {
        return kErrUser;
    }
    // The plug-in's verdict is non-zero for success and is turned into this layer's convention of
    // 0 for success. Both strings must be zero-terminated, as their lengths come from strlen.
    int ok = row->crypto->cipher_user_auth_verify(nullptr, key, user, (uint32_t)strlen(user),
                                                  password, (uint32_t)strlen(password), nullptr);
    return ok != 0 ? 0 : kErrUser;
}

// Counterpart of cyt_enc_obj_user_check for the same id and key. An unknown id or a plug-in
// without the destroy hook is not an error: nothing is called and the result is still 0.
int32_t
cyt_enc_obj_user_free(cyt_cipher_id id, void* key)
{
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row != nullptr && row->crypto != nullptr &&
        row->crypto->cipher_user_auth_destroy_key != nullptr) {
        row->crypto->cipher_user_auth_destroy_key(nullptr, key);
    }
    return 0;
}

}  // extern "C"
