/* Encrypted record fields and column values: the cipher text, an optional digest of
 * the plain value, the key id of a manually keyed column, and the plausibility check
 * of decrypted values. Keys and plain values are never logged or shown. */
#include <string.h>

#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/dta.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"
#include "xq/rec.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Turns plain field and column values into stored bytes and back, and judges whether decrypted
// bytes look like a value of their type. A stored value is cipher text, then an optional digest,
// then trailers: the encrypt calls append in that order and the decrypt calls strip from the end.
// Both directions pick a key with choose_key and then go through seal or open_sealed. Failure
// shows in the output length, as 0xFFFF, 0xFFFE or -1 depending on the call, so callers must check
// it before using the output.
constexpr uint16_t kEncFail = 0xFFFF;
constexpr uint16_t kDecFail = 0xFFFE;
constexpr int32_t kDecErr = -6153;
// An in-row large value keeps this many leading bytes in the clear, ahead of its cipher text.
constexpr uint32_t kLobHead = 13;
constexpr uint32_t kDigestMax = 64;
// The session's key bytes end where its length field starts, so the gap between the two offsets
// bounds the key length.
constexpr uint32_t kSessKeyMax = DTA_MKEY_LEN_OFF - DTA_MKEY_KEY_OFF;

// A borrowed view of a key: bytes points into the record's cache or the session's memory, so it
// must not outlive them and is not freed here. The id is what manually keyed values carry as their
// last four bytes.
struct Key {
    const uint8_t* bytes = nullptr;
    uint32_t len = 0;
    uint32_t id = 0;
};

// Finds the current thread's session through the installed hook and reads its manual key block at
// fixed offsets. Without a hook, a session or a key block it returns false and leaves k as it was.
bool
session_key(Key* k)
{
    auto fn = (dta_hook_sess_by_id_fn)global_dta_hook[DTA_HOOK_SESS_BY_ID];
    if (fn == nullptr) {
        return false;
    }
    const uint8_t* sess = (const uint8_t*)fn(thrd_get_sessid());
    if (sess == nullptr) {
        return false;
    }
    const uint8_t* mk = nullptr;
    // Copying with memcpy, here and for the integers below, avoids assuming that these offsets are
    // aligned.
    memcpy(&mk, sess + DTA_SESS_MANUAL_KEY_OFF, sizeof mk);
    if (mk == nullptr) {
        return false;
    }
    uint16_t len;
    memcpy(&len, mk + DTA_MKEY_LEN_OFF, 2);
    k->bytes = mk + DTA_MKEY_KEY_OFF;
    // A recorded length larger than the key area is cut down, so using the key cannot read on into
    // the length field.
    k->len = len < kSessKeyMax ? len : kSessKeyMax;
    memcpy(&k->id, mk + DTA_MKEY_ID_OFF, 4);
    return true;
}

bool
manual(const cyt_fld_encinfo* info)
{
    return info->cache.mode == CYT_KEY_MODE_MANUAL;
}

/* The record's own key, or the session's for a manual column without one (always
 * the session's with force). */
bool
choose_key(const cyt_fld_encinfo* info, bool force, Key* k)
{
    // This is the one path that can fail. For other modes the function returns true, which is why
    // the decrypt calls ignore its result there.
    if (manual(info) && (force || info->cache.key_len == 0)) {
        return session_key(k);
    }
    k->bytes = info->cache.key;
    k->len = info->cache.key_len;
    k->id = info->cache.value;
    return true;
}

bool
show_encrypt(xqenv* env)
{
    return ini_get_value2(env, INI_PARA_SHOW_ENCRYPT) == 1;
}

// Types 12 and 19 are stored with a readable head before their data. A null type counts as an
// ordinary value.
bool
is_lob(const ntype* t)
{
    return t != nullptr && (t->type == 12 || t->type == 19);
}

/* Cipher text and digest of p into out; the bytes written, or -1. */
int32_t
seal(xqenv* env, cyt_fld_encinfo* info, const Key& k, const uint8_t* p, uint32_t n, uint8_t* out,
     bool cached_ok)
{
    // No capacity is passed for out: the caller must leave room for the cipher text, up to 64
    // digest bytes and the trailers it appends afterwards.
    cyt_cipher_id id = info->cache.id;
    int32_t e = cyt_get_cipher_text_size(id, n);
    if (e < 0 || e > 65535) {
        return -1;
    }
    bool eval = show_encrypt(env);
    int32_t r;
    // The prepared key set comes from the record's cache and bypasses k. The column calls pass
    // cached_ok as false, since their k may be the session's key forced over the cached one.
    if (cached_ok && info->cache.enc_key_set != nullptr) {
        r = cyt_do_encrypt_ex(&info->cache, p, n, out, (uint32_t)e);
    } else if (eval) {
        r = cyt_do_encrypt_for_eval(env, id, k.bytes, k.len, p, n, out, (uint32_t)e);
    } else {
        r = cyt_do_encrypt(env, id, k.bytes, k.len, p, n, out, (uint32_t)e);
    }
    // The length must match exactly, because the digest is placed at e and decryption finds the
    // cipher text's end by subtracting the digest length.
    if (r < 0 || r != e) {
        return -1;
    }
    uint32_t pos = (uint32_t)e;
    if (info->cache.hash_id != -1) {
        uint8_t dg[kDigestMax];
        // The digest covers the plain bytes and is keyed with k as well, so checking it later also
        // exposes a wrong key.
        int32_t d = cyt_hash_gen_digest_ex2((cyt_cipher_id)info->cache.hash_id, k.bytes, k.len, p,
                                            n, dg, sizeof dg, eval ? 1 : 0);
        if (d < 0) {
            return -1;
        }
        memcpy(out + pos, dg, (size_t)d);
        pos += (uint32_t)d;
    }
    return (int32_t)pos;
}

/* Decrypts n stored bytes (cipher text and digest) into out of cap bytes; the plain
 * length, or -1. */
int32_t
open_sealed(xqenv* env, cyt_fld_encinfo* info, const Key& k, const uint8_t* in, uint32_t n,
            uint8_t* out, uint32_t cap, bool cached_ok)
{
    // The digest sits at the end: with 48 stored bytes and a digest_len of 32, the first 16 are
    // cipher text.
    uint32_t dlen = info->cache.hash_id != -1 ? info->digest_len : 0;
    if (n < dlen) {
        return -1;
    }
    uint32_t c = n - dlen;
    /* The cipher may want room for its padding: decrypt into a buffer of the cipher
     * text's size, then take what fits. */
    uint8_t small[1024];
    uint8_t* tmp = c <= sizeof small ? small : (uint8_t*)os_malloc(c == 0 ? 1 : c);
    if (tmp == nullptr) {
        return -1;
    }
    int32_t r;
    if (cached_ok && info->cache.dec_key_set != nullptr) {
        r = cyt_do_decrypt_ex(&info->cache, in, c, tmp, c);
    } else {
        r = cyt_do_decrypt(env, info->cache.id, k.bytes, k.len, in, c, tmp, c);
    }
    // A plain value longer than cap fails as a whole; it is not truncated.
    bool ok = r >= 0 && (uint32_t)r <= cap;
    // The digest is compared while the plain bytes are still in the temporary buffer, so out stays
    // untouched when the check fails.
    if (ok && dlen != 0) {
        ok = cyt_hash_check_digest_ex((cyt_cipher_id)info->cache.hash_id, k.bytes, k.len, tmp,
                                      (uint32_t)r, in + c, dlen) == 1;
    }
    if (ok && r > 0) {
        memcpy(out, tmp, (size_t)r);
    }
    // Cipher text above 1024 bytes was decrypted on the heap; this point is reached on success and
    // failure alike, so the buffer is given back either way.
    if (tmp != small) {
        os_free(tmp);
    }
    return ok ? r : -1;
}

// Gives the field decryption failures one shape: the length mark 0xFFFE, an entry on the error
// stack and the code -6153.
int32_t
dec_fail(xqenv* env, uint16_t* len)
{
    *len = kDecFail;
    xqerr_stk_push(env, kDecErr, "nrec_decrypt_it_with_length", XQ_SRC_TAG);
    return kDecErr;
}

}  // namespace

extern "C" {

// Stores a field as an optional clear head, the sealed bytes and, for manual keys, the key id. The
// length is set to 0xFFFF first and replaced at the very end, so an early return reports failure
// even if out is already partly written.
void
nrec_encrypt_it(xqenv* env, cyt_fld_encinfo* info, const ntype* t, const uint8_t* in, uint16_t len,
                uint8_t* out, uint16_t* out_len)
{
    *out_len = kEncFail;
    Key k;
    if (!choose_key(info, false, &k)) {
        return;
    }
    uint32_t pos = 0;
    const uint8_t* p = in;
    uint32_t n = len;
    bool sealed = true;
    if (is_lob(t)) {
        // The kind byte in[0] is read next, so an empty large value has to be refused first.
        if (n == 0) {
            return;
        }
        if (in[0] == NBLOB_KIND_IN_ROW) {
            if (n < kLobHead) {
                return;
            }
            memcpy(out, in, kLobHead);
            pos = kLobHead;
            p += kLobHead;
            n -= kLobHead;
        } else {
            // For these kinds the head is copied as it is and nothing is encrypted; a manual key
            // id is still appended below.
            uint32_t head = in[0] == NBLOB_KIND_OUT_ROW ? NBLOB_REC_OUTROW_LEN : NBLOB_REC_LONG_LEN;
            if (n < head) {
                return;
            }
            memcpy(out, in, head);
            pos = head;
            sealed = false;
        }
    }
    if (sealed) {
        int32_t w = seal(env, info, k, p, n, out + pos, true);
        if (w < 0) {
            return;
        }
        pos += (uint32_t)w;
    }
    if (manual(info)) {
        cpu_write_4bytes(out + pos, k.id);
        pos += 4;
    }
    // The sum can exceed 16 bits, and 65536 would be cast to 0. Stopping at 0xFFFF also keeps a
    // real length from equalling the failure mark.
    if (pos >= kEncFail) {
        return;
    }
    *out_len = (uint16_t)pos;
}

// On entry *len is the capacity of out, on return the plain length or 0xFFFE. The capacity is
// saved at once because failures overwrite *len.
int32_t
nrec_decrypt_it_with_length(xqenv* env, cyt_fld_encinfo* info, const ntype* t, const uint8_t* in,
                            uint16_t n, uint16_t* len, uint8_t* out)
{
    uint32_t cap = *len;
    /* An empty stored value is an empty plain value (a stream cipher without digest
     * or key id stores nothing). */
    if (n == 0) {
        *len = 0;
        return 0;
    }
    /* No room for a stored value is the caller's slip, not a reason to end the
     * host process: it fails like any other decryption, with the code and the
     * length mark every caller checks. */
    if (cap == 0) {
        return dec_fail(env, len);
    }
    Key k;
    uint32_t stored = n;
    if (manual(info)) {
        // The key id is compared before decrypting, so a session holding a different key fails
        // here without running the cipher.
        if (!choose_key(info, false, &k) || stored < 4 ||
            cpu_read_4bytes(in + stored - 4) != k.id) {
            return dec_fail(env, len);
        }
        stored -= 4;
    } else {
        if (info->cache.mode == CYT_KEY_MODE_LOADED && !info->key_loaded) {
            return dec_fail(env, len);
        }
        choose_key(info, false, &k);
    }
    uint32_t plain;
    if (!is_lob(t)) {
        int32_t r = open_sealed(env, info, k, in, stored, out, cap, true);
        if (r < 0) {
            return dec_fail(env, len);
        }
        plain = (uint32_t)r;
    } else if (in[0] == NBLOB_KIND_IN_ROW) {
        if (stored < kLobHead || cap < kLobHead) {
            return dec_fail(env, len);
        }
        memcpy(out, in, kLobHead);
        int32_t r = open_sealed(env, info, k, in + kLobHead, stored - kLobHead, out + kLobHead,
                                cap - kLobHead, true);
        if (r < 0) {
            return dec_fail(env, len);
        }
        plain = (uint32_t)r + kLobHead;
    } else {
        uint32_t head = in[0] == NBLOB_KIND_OUT_ROW ? NBLOB_REC_OUTROW_LEN : NBLOB_REC_LONG_LEN;
        // Nothing is decrypted for these kinds, so an unknown cipher or digest id would otherwise
        // go unnoticed; it is looked up to fail as it would for sealed data.
        bool known = cyt_find_cipher_by_id(info->cache.id) != nullptr &&
                     (info->cache.hash_id == -1 ||
                      cyt_find_cipher_by_id((cyt_cipher_id)info->cache.hash_id) != nullptr);
        if (stored < head || cap < head || !known) {
            return dec_fail(env, len);
        }
        memcpy(out, in, head);
        plain = head;
    }
    /* A wrong manual key without a digest shows as an implausible value. */
    if (manual(info) && t != nullptr &&
        cyt_data_validate(env, t, out, (uint16_t)plain, nullptr) != 1) {
        return dec_fail(env, len);
    }
    *len = (uint16_t)plain;
    return 0;
}

// Uses the stored length n as the capacity, so out needs room for n bytes. The pointer comes back
// even on failure, which only *len reveals.
uint8_t*
nrec_decrypt_it(xqenv* env, cyt_fld_encinfo* info, const ntype* t, const uint8_t* in, uint16_t n,
                uint16_t* len, uint8_t* out)
{
    *len = n;
    nrec_decrypt_it_with_length(env, info, t, in, n, len, out);
    return out;
}

// Column values add a four-byte fold of the plain bytes after the digest, then the key id for
// manual keys. A manual column uses the session's key here even if the record has its own.
void
cyt_col_data_encrypt_it(xqenv* env, cyt_fld_encinfo* info, void*, const uint8_t* in, uint32_t len,
                        uint8_t* out, int32_t* out_len)
{
    *out_len = -1;
    Key k;
    if (!choose_key(info, true, &k)) {
        return;
    }
    int32_t w = seal(env, info, k, in, len, out, false);
    if (w < 0) {
        return;
    }
    uint32_t pos = (uint32_t)w;
    cpu_write_4bytes(out + pos, hash_get_fold_ex((const char*)in, len));
    pos += 4;
    if (manual(info)) {
        cpu_write_4bytes(out + pos, k.id);
        pos += 4;
    }
    *out_len = (int32_t)pos;
}

void
cyt_col_data_decrypt_it(xqenv* env, cyt_fld_encinfo* info, void*, const uint8_t* in, uint32_t n,
                        int32_t* out_len, uint8_t* out)
{
    *out_len = -1;
    Key k;
    uint32_t stored = n;
    if (manual(info)) {
        // Trailers come off in reverse order: of 24 manual bytes without a digest, 20 remain after
        // the key id and 16 of cipher text after the fold.
        if (!choose_key(info, true, &k) || stored < 4 || cpu_read_4bytes(in + stored - 4) != k.id) {
            return;
        }
        stored -= 4;
    } else {
        if (info->cache.mode == CYT_KEY_MODE_LOADED && !info->key_loaded) {
            *out_len = kDecFail;
            return;
        }
        choose_key(info, false, &k);
    }
    if (stored < 4) {
        return;
    }
    uint32_t check = cpu_read_4bytes(in + stored - 4);
    stored -= 4;
    // The remaining stored size serves as the capacity, so out must hold that many bytes. When the
    // fold then differs, out has been written but *out_len stays -1.
    int32_t r = open_sealed(env, info, k, in, stored, out, stored, false);
    if (r < 0 || hash_get_fold_ex((const char*)out, (uint32_t)r) != check) {
        return;
    }
    *out_len = r;
}

// Returns 1 for a plausible value and 0 otherwise; t must not be null. A non-null result must
// point to a dop_data, and is filled for type 9 and the types with a fixed width in want, not for
// the others.
int32_t
cyt_data_validate(xqenv* env, const ntype* t, const uint8_t* bytes, uint16_t n, void* result)
{
    uint16_t want = 0;
    switch (t->type) {
    case 9:
    case 24:
    case 25: {
        if (t->type == 9) {
            if (xdec_validate(bytes, n) != 0) {
                xqerr_stk_push(env, -6151, "cyt_data_validate", XQ_SRC_TAG);
                return 0;
            }
            if (result != nullptr) {
                dop_data* d = (dop_data*)result;
                if (xdec_move_from_nrec(env, &d->dec.value, bytes, n) < 0) {
                    return 0;
                }
                d->state = 1;
            }
        }
        return 1;
    }
    case 14:
        want = 3;
        break;
    case 15:
        want = 5;
        break;
    case 16:
        want = 8;
        break;
    case 26:
        want = 9;
        break;
    case 20:
        want = 12;
        break;
    case 21:
        want = 24;
        break;
    case 28:
        return n == 12 ? 1 : 0;
    default:
        return 1;
    }
    // The exact width is checked before the bytes are converted: a type 14 value of 4 bytes fails
    // at once, since 3 are expected.
    if (n != want) {
        return 0;
    }
    dop_data d;
    memset(&d, 0, sizeof d);
    // The string view is pointed at the operand's own buffer before the conversion receives it.
    d.s.data = d.s.buf;
    if (dop_from_rec_fld(env, nullptr, bytes, n, &d, t) < 0) {
        return 0;
    }
    int rc = 0;
    int32_t y, mo, dd, h, mi, s, f, z;
    switch (t->type) {
    case 14:
        xqtime_decode(&d.dt.value, &y, &mo, &dd, &h, &mi, &s, &f, &z);
        rc = xqtime_date_validate(env, y, mo, dd);
        break;
    case 15:
        xqtime_decode(&d.dt.value, &y, &mo, &dd, &h, &mi, &s, &f, &z);
        rc = xqtime_time_validate(h, mi, s, f);
        break;
    case 16:
    case 26:
        rc = xqtime_datetime_validate(env, &d.dt.value);
        break;
    case 20:
        rc = interval_ym_validate(&d.ym.value, t->prec);
        break;
    default:
        rc = interval_dt_validate(&d.ds.value, t->prec);
        break;
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "cyt_data_validate", XQ_SRC_TAG);
        return 0;
    }
    if (result != nullptr) {
        memcpy(result, &d, sizeof d);
        ((dop_data*)result)->state = 1;
    }
    return 1;
}

}  // extern "C"
