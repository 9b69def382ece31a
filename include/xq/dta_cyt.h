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
    char mode;                /* CYT_KEY_MODE_MANUAL, or another mode */
    uint8_t key[CYT_KEY_MAX]; /* the raw key */
    uint16_t key_len;
    int32_t hash_id;          /* the column's integrity digest, -1 none */
    uint32_t value;           /* appended to 'M' values */
    cyt_key_set* enc_key_set; /* cached, or null */
    cyt_key_set* dec_key_set; /* cached, or null; may be enc_key_set */
};

XQ_EXTERN_C_END

#endif
