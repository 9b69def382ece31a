/* Column and record encryption of the stored-records layer: the encryption record
 * that layer keeps for an encrypted column or table and hands to the encryption
 * API (cyt_do_encrypt_ex, cyt_do_decrypt_ex, cyt_clear_cache_info). The
 * stored-records layer owns the record and its key sets. */
#ifndef XQ_DTA_CYT_H
#define XQ_DTA_CYT_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/cyt.h"

XQ_EXTERN_C_BEGIN

/* Key mode of a column whose key comes from the session. */
#define CYT_KEY_MODE_MANUAL 'M'

struct cyt_cache_info {
    cyt_cipher_id id;
    char mode; /* CYT_KEY_MODE_MANUAL, or another mode */
    uint8_t key[CYT_KEY_MAX]; /* the raw key */
    uint16_t key_len;
    int32_t hash_id; /* the column's integrity digest, -1 none */
    uint32_t value; /* appended to 'M' values */
    cyt_key_set* enc_key_set; /* cached, or null */
    cyt_key_set* dec_key_set; /* cached, or null; may be enc_key_set */
};

/* The field-encryption record of an encrypted column (ndct_column.fld_encinfo
 * points at one): the cache record (cipher id, key mode, key, hash id -1 none, key
 * id in `value`, cached key sets) and what the stored form needs beside it. */
typedef struct cyt_fld_encinfo {
    cyt_cache_info cache;
    uint16_t digest_len; /* digest bytes stored behind the cipher text */
    uint8_t key_loaded; /* mode 'U': the key may be used only when set */
} cyt_fld_encinfo;

#define CYT_KEY_MODE_LOADED 'U'

/* Host slot 6: the session record of a session id, or null. The record holds at
 * DTA_SESS_MANUAL_KEY_OFF a pointer to its manual key record (or null), which holds
 * the key bytes at DTA_MKEY_KEY_OFF, the u16 key length at DTA_MKEY_LEN_OFF and the
 * u32 key id at DTA_MKEY_ID_OFF. */
#define DTA_HOOK_SESS_BY_ID 6
typedef void* (*dta_hook_sess_by_id_fn)(int64_t sessid);
#define DTA_SESS_MANUAL_KEY_OFF 2824u
#define DTA_MKEY_KEY_OFF 1696u
#define DTA_MKEY_LEN_OFF 1952u
#define DTA_MKEY_ID_OFF 196u

typedef struct ntype ntype;

/* Bytes an encrypted field may add to its plain value (padding, digest, key id). */
#define NREC_ENC_EXTRA 324u

/* One record field value encrypted into out: cipher text, the digest when the hash
 * id is not -1, the key id in mode 'M' (an in-row LOB keeps its 13-byte head plain;
 * other LOB forms stay as they are). *out_len is the stored length, 0xFFFF on any
 * failure. Nothing is pushed. REQUIRES: out holds len + NREC_ENC_EXTRA bytes. */
XQ_API void nrec_encrypt_it(xqenv* env, cyt_fld_encinfo* info, const ntype* t, const uint8_t* in,
                            uint16_t len, uint8_t* out, uint16_t* out_len);
/* The stored value of n bytes decrypted into out: *len is the capacity on entry and
 * the plain length on success (0xFFFE on failure). 0 or -6153 (pushed under
 * "nrec_decrypt_it_with_length"): wrong key id, no key, mode 'U' without its key,
 * cipher error, a result over the capacity, a digest mismatch, an unknown cipher for
 * an out-of-row LOB, or (mode 'M' with a type) an implausible value. A stored value
 * of length 0 is an empty plain value. */
XQ_API int32_t nrec_decrypt_it_with_length(xqenv* env, cyt_fld_encinfo* info, const ntype* t,
                                           const uint8_t* in, uint16_t n, uint16_t* len,
                                           uint8_t* out);
/* The same with n as the capacity; returns out, *len 0xFFFE on failure. */
XQ_API uint8_t* nrec_decrypt_it(xqenv* env, cyt_fld_encinfo* info, const ntype* t,
                                const uint8_t* in, uint16_t n, uint16_t* len, uint8_t* out);
/* The column-value form: cipher text, digest, the u32 check word hash_get_fold_ex of
 * the plain value, the key id in mode 'M' (always the session's key). *out_len -1 on
 * failure. REQUIRES: out holds len + NREC_ENC_EXTRA bytes. */
XQ_API void cyt_col_data_encrypt_it(xqenv* env, cyt_fld_encinfo* info, void* spare,
                                    const uint8_t* in, uint32_t len, uint8_t* out,
                                    int32_t* out_len);
/* *out_len the plain length, -1 on failure, 0xFFFE for mode 'U' without its key.
 * REQUIRES: out holds n bytes. */
XQ_API void cyt_col_data_decrypt_it(xqenv* env, cyt_fld_encinfo* info, void* spare,
                                    const uint8_t* in, uint32_t n, int32_t* out_len, uint8_t* out);
/* 1 when the n bytes are a well-formed stored value of t (decimals, dates, times,
 * intervals, row ids are checked; other types always pass), else 0. With result,
 * the decoded operand (a dop_data) is copied there with its state 1. */
XQ_API int32_t cyt_data_validate(xqenv* env, const ntype* t, const uint8_t* bytes, uint16_t n,
                                 void* result);

XQ_EXTERN_C_END

#endif
