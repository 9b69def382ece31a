/* Client-side column encryption: the column-key request (command 80), the master
 * keys read from "./femks", the two process-wide caches and the value ciphers.
 *
 * Process-wide state: the column-key cache (keys by key id and login user) and the
 * master-key cache (private keys by name), each a chained hash table with its own
 * mutex, entry count and least-recently-used list, made by vexa_fenc_init at
 * library start-up and freed by vexa_fenc_deinit at tear-down. A mutex is held only
 * around lookups, insertions, list moves and evictions, never across an exchange,
 * a file read or a cipher call, and never both at once. Entries carry interlocked
 * reference counts; an entry in use is never evicted. Plain column keys are wiped
 * when their entry is freed. */
#ifndef XQ_VEXA_FENC_INT_H
#define XQ_VEXA_FENC_INT_H

#include <stdint.h>

#include "vexa_msg_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;

#define NMSG_CMD_FE_GET_FECK 80
/* The encrypted column key of an answer, and the plain one a cache entry holds. */
#define VEXA_FE_FECK_MAX 1024u
#define VEXA_FE_KEY_MAX 128u
#define VEXA_FE_NAME_MAX 128u
#define VEXA_FE_VALUE_MAX 0x7FFFu
#define VEXA_FE_PART_MAX 0x3FFFu
/* Cache sizes past which an insertion evicts the least recently used entry. */
#define VEXA_FE_CK_CELLS 1000u
#define VEXA_FE_MK_CELLS 100u
/* Searchable ciphers by the column's type. */
#define VEXA_FE_CIPHER_INT 5100u
#define VEXA_FE_CIPHER_CHAR 5101u
#define VEXA_FE_CIPHER_FLOAT 5102u
/* Master-key kinds, by the file that holds the key. */
#define VEXA_FE_MK_RSA 0
#define VEXA_FE_MK_SM2 1

int32_t vexa_req_fe_get_feck(msgbuf* buf, uint32_t key_id);
/* VEXA_W_SUCCESS with the cipher id, the key length and the encrypted key in key
 * (VEXA_FE_FECK_MAX bytes); the server's negative code with its text in text
 * (NMSG_ERR_OUT_MAX bytes); VEXA_E_COMM_MSG for a body that does not hold them. */
int32_t vexa_resp_fe_get_feck(msgbuf* buf, const vexa_cnvt_info* cnvt, char* text,
                              uint32_t* cipher_id, uint32_t* key_len, uint8_t* key);
int32_t vexa_validate_fe_get_feck(msgbuf* buf);

/* One exchange of command 80 on the statement's connection: VEXA_W_SUCCESS, or
 * a negative code after one record on the statement's diagnostics. */
int32_t vexa_fe_get_feck(struct vhstmt_t* stmt, uint32_t key_id, uint8_t* key, uint32_t* key_len,
                         uint32_t* cipher_id);
/* The column key encrypted under master key name, decrypted into key
 * (VEXA_FE_KEY_MAX bytes): VEXA_W_SUCCESS or VEXA_E_FE_FECK. A name holding "/",
 * "\", "..", or control bytes is refused: it becomes part of a file path. */
int32_t vexa_decrypt_feck(const char* name, const uint8_t* enc, uint32_t enc_len, uint8_t* key,
                          uint32_t* key_len);
/* Reads "./femks/<name>_rsa_private.pem" or "..._sm2_private.pem" (exactly one
 * must exist): VEXA_W_SUCCESS with the key object and its kind, or VEXA_E_FE_FEMK. */
int32_t vexa_fenc_get_femk(void** pkey, const char* name, int32_t* kind);
/* One private-key decryption (RSA with OAEP when rsa, else SM2) into out (cap
 * bytes): VEXA_W_SUCCESS or VEXA_E_FE_FECK. */
int32_t decrypt_feck(void* pkey, int32_t rsa, const uint8_t* in, uint32_t in_len, uint8_t* out,
                     uint32_t cap, uint32_t* out_len);
/* VEXA_E_FE_OVERFLOW for a REAL (4-byte) or DOUBLE (8-byte) value that is infinite
 * or not a number, else VEXA_W_SUCCESS. */
int32_t vexa_gore_overflow_check(const uint8_t* value, int32_t dtype);

/* Entries the caches hold now (for tests and benchmarks). */
uint32_t vexa_fenc_ck_count(void);
uint32_t vexa_fenc_mk_count(void);

XQ_EXTERN_C_END

#endif
