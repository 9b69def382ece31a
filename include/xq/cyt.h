/* Cryptography core: libcrypto opened at run time and its entry-point table, the
 * cipher table with its ids, key sets with their process-wide cache, and the
 * block-cipher modes that run the built-in ciphers.
 *
 * libcrypto is never linked. cyt_load_ssl_lib opens it by file name and resolves
 * its public functions into one process-wide record, cyt_lib; every user of
 * libcrypto in the system calls it through that record. The record is written only
 * by loading and unloading, which the layer's start-up and shut-down run under
 * their callers' serialisation; afterwards it is only read.
 *
 * Two ways of calling libcrypto are fixed once per load: EVP mode (libcrypto 3.x,
 * ciphers and digests through EVP contexts) and legacy mode (the low-level DES,
 * AES, RC4, MD5 and SHA functions, with this layer's own block-cipher modes on
 * top). Both give the same bytes for the same key, IV and data.
 *
 * Cryptographic operations answer 1 or 0 (or a length) and log nothing; only the
 * load answers catalogue codes, in the status word (-115, -116). */
#ifndef XQ_CYT_H
#define XQ_CYT_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Status word codes of the load. */
#define CYT_ERR_LOAD_LIB (-115) /* no libcrypto file could be opened */
#define CYT_ERR_INIT_LIB (-116) /* a required entry point is missing */

/* ================================================================ entry points
 *
 * One slot per libcrypto name, named as the function it holds; null when the
 * library lacks it. libcrypto objects are passed as untyped pointers. The slots a
 * load does not require (see cyt_load_ssl_lib) must be tested before use. */

typedef int (*cyt_pem_password_cb)(char* buf, int size, int rwflag, void* user);

#define CYT_LIB_ENTRIES(X)                                                                         \
    /* legacy block ciphers */                                                                     \
    X(void, DES_set_key_unchecked, (const void* key, void* schedule))                              \
    X(void, DES_ecb_encrypt, (const void* in, void* out, void* schedule, int enc))                 \
    X(int, AES_set_encrypt_key, (const unsigned char* key, int bits, void* aes_key))               \
    X(int, AES_set_decrypt_key, (const unsigned char* key, int bits, void* aes_key))               \
    X(void, AES_ecb_encrypt,                                                                       \
      (const unsigned char* in, unsigned char* out, const void* aes_key, int enc))                 \
    /* legacy digests */                                                                           \
    X(int, MD5_Init, (void* c))                                                                    \
    X(int, MD5_Update, (void* c, const void* data, size_t len))                                    \
    X(int, MD5_Final, (unsigned char* md, void* c))                                                \
    X(int, SHA1_Init, (void* c))                                                                   \
    X(int, SHA1_Update, (void* c, const void* data, size_t len))                                   \
    X(int, SHA1_Final, (unsigned char* md, void* c))                                               \
    X(int, SHA224_Init, (void* c))                                                                 \
    X(int, SHA224_Update, (void* c, const void* data, size_t len))                                 \
    X(int, SHA224_Final, (unsigned char* md, void* c))                                             \
    X(int, SHA256_Init, (void* c))                                                                 \
    X(int, SHA256_Update, (void* c, const void* data, size_t len))                                 \
    X(int, SHA256_Final, (unsigned char* md, void* c))                                             \
    X(int, SHA384_Init, (void* c))                                                                 \
    X(int, SHA384_Update, (void* c, const void* data, size_t len))                                 \
    X(int, SHA384_Final, (unsigned char* md, void* c))                                             \
    X(int, SHA512_Init, (void* c))                                                                 \
    X(int, SHA512_Update, (void* c, const void* data, size_t len))                                 \
    X(int, SHA512_Final, (unsigned char* md, void* c))                                             \
    /* stream cipher */                                                                            \
    X(void, RC4_set_key, (void* rc4_key, int len, const unsigned char* data))                      \
    X(void, RC4, (void* rc4_key, size_t len, const unsigned char* in, unsigned char* out))         \
    /* RSA */                                                                                      \
    X(void*, RSA_new, (void))                                                                      \
    X(void*, RSA_generate_key,                                                                     \
      (int bits, unsigned long e, void (*cb)(int, int, void*), void* cb_arg))                      \
    X(int, RSA_public_encrypt,                                                                     \
      (int flen, const unsigned char* from, unsigned char* to, void* rsa, int padding))            \
    X(int, RSA_private_decrypt,                                                                    \
      (int flen, const unsigned char* from, unsigned char* to, void* rsa, int padding))            \
    X(void, RSA_free, (void* rsa))                                                                 \
    X(void*, RSAPublicKey_dup, (const void* rsa))                                                  \
    X(int, RSA_set0_key, (void* rsa, void* n, void* e, void* d))                                   \
    X(int, RSA_set0_factors, (void* rsa, void* p, void* q))                                        \
    X(int, RSA_set0_crt_params, (void* rsa, void* dmp1, void* dmq1, void* iqmp))                   \
    X(void, RSA_get0_key, (const void* rsa, const void** n, const void** e, const void** d))       \
    X(void, RSA_get0_factors, (const void* rsa, const void** p, const void** q))                   \
    X(void, RSA_get0_crt_params,                                                                   \
      (const void* rsa, const void** dmp1, const void** dmq1, const void** iqmp))                  \
    X(int, RSA_pkey_ctx_ctrl, (void* ctx, int optype, int cmd, int p1, void* p2))                  \
    X(int, i2d_RSAPublicKey, (const void* rsa, unsigned char** out))                               \
    /* BIO and PEM */                                                                              \
    X(void*, BIO_new, (const void* method))                                                        \
    X(const void*, BIO_s_file, (void))                                                             \
    X(long, BIO_ctrl, (void* bio, int cmd, long larg, void* parg))                                 \
    X(const void*, BIO_s_mem, (void))                                                              \
    X(int, BIO_read, (void* bio, void* data, int len))                                             \
    X(int, BIO_free, (void* bio))                                                                  \
    X(void, BIO_free_all, (void* bio))                                                             \
    X(void*, BIO_new_file, (const char* filename, const char* mode))                               \
    X(void*, BIO_new_mem_buf, (const void* buf, int len))                                          \
    X(int, PEM_write_bio_RSA_PUBKEY, (void* bio, const void* rsa))                                 \
    X(void*, PEM_read_bio_RSA_PUBKEY, (void* bio, void** out, cyt_pem_password_cb cb, void* user)) \
    X(int, PEM_write_bio_RSAPrivateKey,                                                            \
      (void* bio, const void* rsa, const void* cipher, const unsigned char* kstr, int klen,        \
       cyt_pem_password_cb cb, void* user))                                                        \
    X(void*, PEM_read_bio_RSAPrivateKey,                                                           \
      (void* bio, void** out, cyt_pem_password_cb cb, void* user))                                 \
    X(void*, PEM_read_bio_PrivateKey, (void* bio, void** out, cyt_pem_password_cb cb, void* user)) \
    X(int, PEM_write_bio_PKCS8PrivateKey,                                                          \
      (void* bio, const void* pkey, const void* cipher, const char* kstr, int klen,                \
       cyt_pem_password_cb cb, void* user))                                                        \
    X(void*, PEM_read_bio_PUBKEY, (void* bio, void** out, cyt_pem_password_cb cb, void* user))     \
    X(int, PEM_write_bio_PUBKEY, (void* bio, const void* pkey))                                    \
    X(void*, PEM_read_bio_X509, (void* bio, void** out, cyt_pem_password_cb cb, void* user))       \
    /* X.509 and ASN.1 */                                                                          \
    X(int, X509_NAME_get_text_by_NID, (const void* name, int nid, char* buf, int len))             \
    X(void*, X509_get_subject_name, (const void* x509))                                            \
    X(void*, d2i_X509, (void** out, const unsigned char** in, long len))                           \
    X(void*, d2i_X509_bio, (void* bio, void** out))                                                \
    X(void, X509_free, (void* x509))                                                               \
    X(void*, X509_get0_pubkey, (const void* x509))                                                 \
    X(void*, X509_get_pubkey, (void* x509))                                                        \
    X(void*, X509_get0_pubkey_bitstr, (const void* x509))                                          \
    X(int, X509_verify_cert, (void* store_ctx))                                                    \
    X(const char*, X509_verify_cert_error_string, (long n))                                        \
    X(int, X509_STORE_CTX_get_error, (const void* store_ctx))                                      \
    X(void*, X509_STORE_new, (void))                                                               \
    X(void*, X509_STORE_CTX_new, (void))                                                           \
    X(int, X509_STORE_add_cert, (void* store, void* x509))                                         \
    X(int, X509_STORE_CTX_init, (void* store_ctx, void* store, void* x509, void* chain))           \
    X(void, X509_STORE_CTX_cleanup, (void* store_ctx))                                             \
    X(void, X509_STORE_CTX_free, (void* store_ctx))                                                \
    X(void, X509_STORE_free, (void* store))                                                        \
    X(void*, X509_STORE_add_lookup, (void* store, void* method))                                   \
    X(int, X509_LOOKUP_ctrl, (void* lookup, int cmd, const char* argc, long argl, char** ret))     \
    X(void*, X509_LOOKUP_file, (void))                                                             \
    X(void*, X509_LOOKUP_hash_dir, (void))                                                         \
    X(const unsigned char*, ASN1_STRING_get0_data, (const void* str))                              \
    X(int, ASN1_STRING_length, (const void* str))                                                  \
    /* keys in EVP form and EC (EVP_PKEY_id holds EVP_PKEY_get_id when the library     */          \
    /* names it so)                                                                    */          \
    X(int, EVP_PKEY_id, (const void* pkey))                                                        \
    X(void*, EVP_PKEY_get0_RSA, (const void* pkey))                                                \
    X(void*, EVP_PKEY_get1_RSA, (void* pkey))                                                      \
    X(void, EVP_PKEY_free, (void* pkey))                                                           \
    X(void*, EVP_PKEY_get1_EC_KEY, (void* pkey))                                                   \
    X(int, EVP_PKEY_is_a, (const void* pkey, const char* name))                                    \
    X(int, EVP_PKEY_CTX_set1_id, (void* pkey_ctx, const void* id, int len))                        \
    X(const void*, EC_KEY_get0_public_key, (const void* ec_key))                                   \
    X(const void*, EC_KEY_get0_group, (const void* ec_key))                                        \
    X(char*, EC_POINT_point2hex, (const void* group, const void* point, int form, void* bn_ctx))   \
    X(void, EC_KEY_free, (void* ec_key))                                                           \
    X(void*, EVP_PKEY_CTX_new, (void* pkey, void* engine))                                         \
    X(void, EVP_PKEY_CTX_free, (void* pkey_ctx))                                                   \
    X(int, EVP_PKEY_encrypt_init, (void* pkey_ctx))                                                \
    X(int, EVP_PKEY_decrypt_init, (void* pkey_ctx))                                                \
    X(int, EVP_PKEY_encrypt,                                                                       \
      (void* pkey_ctx, unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen)) \
    X(int, EVP_PKEY_decrypt,                                                                       \
      (void* pkey_ctx, unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen)) \
    X(void*, EVP_PKEY_CTX_new_id, (int id, void* engine))                                          \
    X(int, EVP_PKEY_keygen_init, (void* pkey_ctx))                                                 \
    X(int, EVP_PKEY_CTX_set_rsa_padding, (void* pkey_ctx, int pad))                                \
    X(int, EVP_PKEY_keygen, (void* pkey_ctx, void** pkey))                                         \
    /* big numbers and Diffie-Hellman */                                                           \
    X(void*, BN_bin2bn, (const unsigned char* s, int len, void* ret))                              \
    X(int, BN_bn2bin, (const void* bn, unsigned char* to))                                         \
    X(int, BN_num_bits, (const void* bn))                                                          \
    X(void*, BN_new, (void))                                                                       \
    X(void, BN_free, (void* bn))                                                                   \
    X(int, BN_set_word, (void* bn, unsigned long w))                                               \
    X(int, DH_generate_key, (void* dh))                                                            \
    X(int, DH_compute_key, (unsigned char* key, const void* pub_key, void* dh))                    \
    X(int, DH_check, (const void* dh, int* codes))                                                 \
    X(void*, DH_new, (void))                                                                       \
    X(void, DH_free, (void* dh))                                                                   \
    X(int, DH_set0_pqg, (void* dh, void* p, void* q, void* g))                                     \
    X(int, DH_set0_key, (void* dh, void* pub_key, void* priv_key))                                 \
    X(void, DH_get0_key, (const void* dh, const void** pub_key, const void** priv_key))            \
    /* random numbers */                                                                           \
    X(void, RAND_seed, (const void* buf, int num))                                                 \
    X(void, RAND_add, (const void* buf, int num, double entropy))                                  \
    X(int, RAND_bytes, (unsigned char* buf, int num))                                              \
    X(void, RAND_cleanup, (void))                                                                  \
    /* thread support and memory (libcrypto before 1.1) */                                         \
    X(void, CRYPTO_set_id_callback, (unsigned long (*fn)(void)))                                   \
    X(void, CRYPTO_set_locking_callback,                                                           \
      (void (*fn)(int mode, int n, const char* file, int line)))                                   \
    X(int, CRYPTO_num_locks, (void))                                                               \
    X(int, CRYPTO_THREADID_set_callback, (void (*fn)(void* id)))                                   \
    X(void, CRYPTO_THREADID_set_numeric, (void* id, unsigned long value))                          \
    X(void, CRYPTO_free, (void* ptr, const char* file, int line))                                  \
    /* EVP contexts */                                                                             \
    X(void*, EVP_MD_CTX_new, (void))                                                               \
    X(int, EVP_DigestInit_ex, (void* md_ctx, const void* md, void* engine))                        \
    X(int, EVP_DigestUpdate, (void* md_ctx, const void* data, size_t len))                         \
    X(int, EVP_DigestFinal_ex, (void* md_ctx, unsigned char* md, unsigned int* len))               \
    X(int, EVP_DigestVerifyInit,                                                                   \
      (void* md_ctx, void** pkey_ctx, const void* md, void* engine, void* pkey))                   \
    X(int, EVP_DigestVerifyUpdate, (void* md_ctx, const void* data, size_t len))                   \
    X(int, EVP_DigestVerifyFinal, (void* md_ctx, const unsigned char* sig, size_t siglen))         \
    X(void, EVP_MD_CTX_free, (void* md_ctx))                                                       \
    X(void, EVP_MD_CTX_set_pkey_ctx, (void* md_ctx, void* pkey_ctx))                               \
    X(void*, EVP_CIPHER_CTX_new, (void))                                                           \
    X(int, EVP_EncryptInit_ex,                                                                     \
      (void* ctx, const void* cipher, void* engine, const unsigned char* key,                      \
       const unsigned char* iv))                                                                   \
    X(int, EVP_EncryptUpdate,                                                                      \
      (void* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl))                \
    X(int, EVP_EncryptFinal_ex, (void* ctx, unsigned char* out, int* outl))                        \
    X(int, EVP_DecryptInit_ex,                                                                     \
      (void* ctx, const void* cipher, void* engine, const unsigned char* key,                      \
       const unsigned char* iv))                                                                   \
    X(int, EVP_DecryptUpdate,                                                                      \
      (void* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl))                \
    X(int, EVP_DecryptFinal_ex, (void* ctx, unsigned char* out, int* outl))                        \
    X(int, EVP_CIPHER_CTX_set_padding, (void* ctx, int pad))                                       \
    X(void, EVP_CIPHER_CTX_free, (void* ctx))                                                      \
    /* EVP algorithm constructors */                                                               \
    X(const void*, EVP_sm3, (void))                                                                \
    X(const void*, EVP_sm4_ecb, (void))                                                            \
    X(const void*, EVP_sm4_cbc, (void))                                                            \
    X(const void*, EVP_sm4_cfb128, (void))                                                         \
    X(const void*, EVP_sm4_ofb, (void))                                                            \
    X(const void*, EVP_aes_256_ecb, (void))                                                        \
    X(const void*, EVP_aes_256_cbc, (void))                                                        \
    X(const void*, EVP_aes_256_cfb1, (void))                                                       \
    X(const void*, EVP_aes_256_cfb8, (void))                                                       \
    X(const void*, EVP_aes_256_cfb128, (void))                                                     \
    X(const void*, EVP_aes_256_ofb, (void))                                                        \
    X(const void*, EVP_aes_192_ecb, (void))                                                        \
    X(const void*, EVP_aes_192_cbc, (void))                                                        \
    X(const void*, EVP_aes_192_cfb1, (void))                                                       \
    X(const void*, EVP_aes_192_cfb8, (void))                                                       \
    X(const void*, EVP_aes_192_cfb128, (void))                                                     \
    X(const void*, EVP_aes_192_ofb, (void))                                                        \
    X(const void*, EVP_aes_128_ecb, (void))                                                        \
    X(const void*, EVP_aes_128_cbc, (void))                                                        \
    X(const void*, EVP_aes_128_cfb1, (void))                                                       \
    X(const void*, EVP_aes_128_cfb8, (void))                                                       \
    X(const void*, EVP_aes_128_cfb128, (void))                                                     \
    X(const void*, EVP_aes_128_ofb, (void))                                                        \
    X(const void*, EVP_des_ede, (void))                                                            \
    X(const void*, EVP_des_ede_ecb, (void))                                                        \
    X(const void*, EVP_des_ede_cbc, (void))                                                        \
    X(const void*, EVP_des_ede_cfb64, (void))                                                      \
    X(const void*, EVP_des_ede_ofb, (void))                                                        \
    X(const void*, EVP_des_ede3, (void))                                                           \
    X(const void*, EVP_des_ede3_ecb, (void))                                                       \
    X(const void*, EVP_des_ede3_cfb64, (void))                                                     \
    X(const void*, EVP_des_ede3_ofb, (void))                                                       \
    X(const void*, EVP_des_ede3_cbc, (void))                                                       \
    X(const void*, EVP_md5, (void))                                                                \
    X(const void*, EVP_md5_sha1, (void))                                                           \
    X(const void*, EVP_sha1, (void))                                                               \
    X(const void*, EVP_sha224, (void))                                                             \
    X(const void*, EVP_sha256, (void))                                                             \
    X(const void*, EVP_sha384, (void))                                                             \
    X(const void*, EVP_sha512, (void))                                                             \
    X(const void*, EVP_sha512_224, (void))                                                         \
    X(const void*, EVP_sha512_256, (void))                                                         \
    /* libcrypto 3.x fetching */                                                                   \
    X(void*, EVP_CIPHER_fetch, (void* libctx, const char* algorithm, const char* properties))      \
    X(void, EVP_CIPHER_free, (void* cipher))                                                       \
    X(void*, EVP_MD_fetch, (void* libctx, const char* algorithm, const char* properties))          \
    X(void, EVP_MD_free, (void* md))                                                               \
    /* start-up (libcrypto 1.1 and later) */                                                       \
    X(int, OPENSSL_init_crypto, (uint64_t opts, const void* settings))                             \
    /* diagnostics */                                                                              \
    X(unsigned long, ERR_get_error, (void))                                                        \
    X(void, ERR_clear_error, (void))                                                               \
    X(void, ERR_print_errors, (void* bio))

/* The process-wide libcrypto record (zero at process start). */
typedef struct cyt_lib {
    void* handle; /* the opened libcrypto; null while not loaded */
    int32_t status; /* 0, or CYT_ERR_LOAD_LIB / CYT_ERR_INIT_LIB after a failed load */
#define CYT_LIB_SLOT(ret, name, args) ret(*name) args;
    CYT_LIB_ENTRIES(CYT_LIB_SLOT)
#undef CYT_LIB_SLOT
} cyt_lib;

/* Opens libcrypto and resolves the table. Files tried, first success wins: the
 * bundled "lib/libcrypto.so" beside this library, then "libcrypto.so.3", then
 * "libcrypto.so" through the system's loader. Returns 1 loaded (or already loaded:
 * nothing is re-resolved), 0 failed with the reason in the status word: -115 when
 * no file opens (one WARNING event-log line), -116 when a required entry point is
 * missing (the library is closed again and the table cleared). A successful load
 * clears the status word and fixes the mode (cyt_get_enc_type). */
XQ_API int32_t cyt_load_ssl_lib(void);

/* 1 when every required entry point is present (and then fixes the mode), else 0. */
XQ_API int32_t cyt_load_ssl_lib_check_funaddr(void);

/* cyt_load_ssl_lib over the given candidate file names (absolute paths or bare
 * names for the system's loader) in order; log_name names the library in the
 * event-log line of a failure. */
XQ_API int32_t cyt_load_ssl_lib_from(const char* const* names, uint32_t n_names,
                                     const char* log_name);

/* Closes the library when open and clears the whole table, status word included.
 * The mode is kept. */
XQ_API void cyt_ssl_lib_destroy(void);

/* Address of the process-wide record. Users outside this layer read the status
 * word first: a negative status means no entry point may be called. */
XQ_API cyt_lib* cyt_get_ssl_lib(void);

/* Mode flag: 1 EVP mode, 0 legacy mode. Process-wide; set by a successful load;
 * the setter exists for the host and for tests that force a mode. */
#define CYT_ENC_LEGACY 0
#define CYT_ENC_EVP 1
XQ_API void cyt_set_enc_type(int32_t type);
XQ_API int32_t cyt_get_enc_type(void);

/* ================================================================ cipher table */

/* A cipher or digest id. Built-in ids are an algorithm base plus a mode number;
 * ids from CYT_EXT_ID_MIN belong to plug-in ciphers. Ids are a stored format
 * (files and wire). */
typedef uint32_t cyt_cipher_id;

#define CYT_ID_NONE ((cyt_cipher_id)0xFFFFFFFFu)
#define CYT_ALGO_MASK 0x1FFFFF80u
#define CYT_MODE_MASK 0x7Fu
#define CYT_EXT_ID_MIN 5000u

static inline uint32_t
cyt_algo_part(cyt_cipher_id id)
{
    return id & CYT_ALGO_MASK;
}

static inline uint32_t
cyt_mode_part(cyt_cipher_id id)
{
    return id & CYT_MODE_MASK;
}

/* Algorithm parts. SM4's base (64) lies in the mode bits, so its part is 0. */
#define CYT_ALGO_SM4 0u
#define CYT_ALGO_DES 128u
#define CYT_ALGO_DESEDE 256u
#define CYT_ALGO_AES128 512u
#define CYT_ALGO_AES192 1024u
#define CYT_ALGO_AES256 2048u
#define CYT_ALGO_DESEDE3 4864u
#define CYT_ALGO_RC4 4096u
#define CYT_ALGO_MD5 4352u
#define CYT_ALGO_SHA1 4608u
#define CYT_ALGO_SHA224 2176u
#define CYT_ALGO_SHA256 2304u
#define CYT_ALGO_SHA384 2432u
#define CYT_ALGO_SHA512 2560u
#define CYT_ALGO_SM3 2688u

/* Work modes (low byte of work_mode). 64..70 are plug-in modes. */
#define CYT_MODE_ECB 1u
#define CYT_MODE_CBC 2u
#define CYT_MODE_CFB 4u
#define CYT_MODE_CFB1 5u
#define CYT_MODE_CFB8 6u
#define CYT_MODE_OFB 8u
#define CYT_MODE_CBC_NOPAD 16u
#define CYT_MODE_ECB_NOPAD 32u
#define CYT_MODE_EXTKEY 64u
#define CYT_MODE_UPDATE_KEY 65u
#define CYT_MODE_TRANS 66u
#define CYT_MODE_KEY_ID 67u
#define CYT_MODE_PWD_HASH 68u
#define CYT_MODE_UPDATE_KEY2 69u
#define CYT_MODE_VORNMM 70u

/* Kinds (low byte of kind). */
#define CYT_KIND_BLOCK 1u
#define CYT_KIND_STREAM 2u
#define CYT_KIND_ASYM 3u
#define CYT_KIND_HASH 4u
#define CYT_KIND_HMAC 5u

typedef struct cyt_crypto cyt_crypto; /* a loaded plug-in library */

/* One algorithm. Only the low byte of kind and work_mode carries meaning. */
typedef struct cyt_cipher {
    cyt_cipher_id id;
    const char* name; /* unique over built-in and plug-in rows, ignoring case */
    uint32_t kind; /* CYT_KIND_* */
    uint32_t blk_size; /* block size; 0 for RC4 and digests */
    uint32_t kh_size; /* key size, digest size, or an asymmetric row's public key */
    uint32_t asym_key_size; /* an asymmetric plug-in row's private key length, else 0 */
    uint32_t extend_size; /* most bytes a cipher text exceeds its plain text */
    uint32_t work_mode; /* CYT_MODE_*, 0 for RC4 and digests */
    const char* evp_name; /* libcrypto's name of the algorithm (built-in rows) */
    void* evp_obj; /* fetched object (cyt_global_evp_cache_init), or null */
    cyt_crypto* crypto; /* supplying plug-in; null for built-in rows */
} cyt_cipher;

#define CYT_SYSCIPS_COUNT 56

/* The built-in rows in table order. Constant apart from evp_obj. */
extern cyt_cipher xq_syscips[CYT_SYSCIPS_COUNT];

/* The row of id, or null: a built-in row only when the loaded mode can run it (SM4
 * and SM3 need EVP mode); ids from 5000 among the accepted plug-in rows once a
 * plug-in library is loaded. Reads only; no lock. */
XQ_API cyt_cipher* cyt_find_cipher_by_id(cyt_cipher_id id);

/* 56. */
XQ_API uint32_t cyt_get_syscips_length(void);

/* 1 when the loaded mode can run id: every id in EVP mode; in legacy mode every id
 * but SM4 (algorithm part 0) and SM3. */
XQ_API int32_t cyt_cipher_is_supported(cyt_cipher_id id);

/* libcrypto's constructor object for a built-in id (SM4, triple DES, AES rows), or
 * null for any other id (single DES and RC4 included) or when not loaded. */
XQ_API const void* cyt_evp_get_cipher(cyt_cipher_id id);

/* Block size of an algorithm part (not a full id): 8 for DES, 3DES; 16 for AES;
 * 0 for anything else. */
XQ_API uint32_t cyt_get_block_size(uint32_t algo_part);

/* Key size of an id by its algorithm part: DES 8; two-key 3DES, AES-128, RC4 16;
 * AES-192, three-key 3DES 24; AES-256 32; else 0. */
XQ_API uint32_t cyt_get_key_size(cyt_cipher_id id);

/* Predicates on a row. */
XQ_API int32_t cyt_cipher_is_hash(const cyt_cipher* cipher); /* kind 4, mode not 68 */
XQ_API int32_t cyt_cipher_is_encrypt(const cyt_cipher* cipher); /* kind 1, 2 or 3 */
XQ_API int32_t cyt_cipher_is_hmac(const cyt_cipher* cipher); /* kind 5 */
XQ_API int32_t cyt_cipher_is_trans(const cyt_cipher* cipher); /* mode 66 */
XQ_API int32_t cyt_check_update_key(const cyt_cipher* cipher); /* mode 65 or 69 */

/* 0 for single DES and RC4 (always run through the legacy functions), else 1. */
XQ_API int32_t cyt_cipher_is_evp(cyt_cipher_id id);

/* Fetch ("provider=default") and free the evp_obj of every built-in row; EVP mode
 * only. For the host process (start-up and shut-down, single-threaded). */
XQ_API void cyt_global_evp_cache_init(void);
XQ_API void cyt_global_evp_cache_deinit(void);

/* ================================================================ plug-in registry
 *
 * Filled by the plug-in load of the layer's first start-up and emptied by its last
 * shut-down; read without locks in between. Lists are doubly linked through nodes
 * of their own, in load order. */

typedef struct cyt_list_node {
    void* item;
    uint64_t reserved;
    struct cyt_list_node* prev;
    struct cyt_list_node* next;
} cyt_list_node;

typedef struct cyt_list {
    cyt_list_node* first;
    cyt_list_node* last;
} cyt_list;

/* The layer's state record. */
typedef struct cyt_state {
    os_mutex2 mutex;
    int32_t state;
    int32_t reserved1;
    int32_t reserved2;
} cyt_state;

typedef struct cyt_ext_ciphers {
    int32_t n_cryptos;
    cyt_list cryptos; /* of cyt_crypto */
    int32_t loaded; /* 1 once a start-up registered a library */
    int32_t n_ciphers;
    cyt_list ciphers; /* accepted rows, of cyt_cipher */
    int32_t n_rejected;
    cyt_list rejected; /* rejected rows, never found by lookups */
    cyt_state state;
} cyt_ext_ciphers;

/* The process-wide registry. */
XQ_API cyt_ext_ciphers* cyp_get_external_ciphers(void);

/* ================================================================ key sets */

/* Expanded key schedules of one cipher, or, in EVP mode, the raw key. 1,032 bytes,
 * the size of libcrypto's RC4 state. */
#define CYT_KEY_SET_SIZE 1032u
#define CYT_DES_SCHEDULE_SIZE 128u
#define CYT_KEY_MAX 256u

typedef union cyt_key_set {
    uint8_t bytes[CYT_KEY_SET_SIZE];
    uint64_t align;
    /* DES and triple DES: K1, K2, K3 */
    uint8_t des[3][CYT_DES_SCHEDULE_SIZE];
    /* AES: one schedule (libcrypto's AES key record) */
    uint32_t aes[61];
    /* RC4: libcrypto's state */
    uint32_t rc4[258];
    /* EVP form (filled by the encryption API): never cached */
    struct {
        uint64_t lead; /* 0 */
        uint8_t key[CYT_KEY_MAX]; /* zero-filled, at most the key size copied */
        uint16_t key_len;
    } evp;
} cyt_key_set;

/* Directions. */
#define CYT_DIR_DECRYPT 0
#define CYT_DIR_ENCRYPT 1

/* Makes the legacy key set of id from key_len key bytes (keys above 256 bytes are
 * cut to 256), from the cache when it holds it, and caches a new one. RC4: with
 * rc4_len_flag the key is key_len bytes (taken as 16 bits), else exactly 16 (the key
 * zero-filled). REQUIRES: key holds as many bytes as the schedule reads (the key
 * size of the id, or key_len for RC4 with the flag). Returns 1, or 0 for an
 * algorithm without a legacy key set (SM4, digests, plug-in ids) or when libcrypto
 * is not loaded. */
XQ_API int32_t cyt_gen_key_set(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                               cyt_key_set* key_set, int32_t direction, int32_t rc4_len_flag);

/* The process-wide key-set cache: a hash of 10,000 expected entries in the pool
 * "CYT_CACHE" (64 KiB, grown in 64 KiB steps toward 10 MiB), least recently used
 * entries recycled once the pool is full. It exists only when created with an
 * environment (a server process); clients run without. One mutex guards it. */
XQ_API void cyt_cache_init(xqenv* env);
XQ_API void cyt_cache_deinit(xqenv* env);

/* 1 with the cached key set copied to key_set (and the entry made the newest), or
 * 0 (no cache, no entry, key_len above 256). */
XQ_API int32_t cyt_cache_get_keyset(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                    int32_t direction, cyt_key_set* key_set);

/* Adds an entry unless an equal one exists (which then keeps its place). Nothing
 * without a cache or when the pool gives no memory. */
XQ_API void cyt_cache_insert_keyset(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                    uint32_t key_len, const cyt_key_set* key_set,
                                    int32_t direction);

typedef struct cyt_cache_entry cyt_cache_entry;

/* The newest entry whose key set has equal content, id and direction, or null.
 * Takes no lock: callers beside other cache users hold cyt_enter. */
XQ_API cyt_cache_entry* cyt_search_key_set(const cyt_key_set* key_set, cyt_cipher_id id,
                                           int32_t direction);

/* Take and release the cache mutex (nothing without a cache). */
XQ_API void cyt_enter(void);
XQ_API void cyt_leave(void);

/* The built-in default key (32 bytes), used when a caller gives none: a setting of
 * the installation, equal in every process that reads what another wrote under
 * it. Never logged. */
#define CYT_DEFAULT_KEY_LEN 32u
XQ_API const uint8_t* cyt_get_global_default_key(void);

/* The built-in default IV (32 printable characters), used when a caller gives
 * none; a mode takes its leading 8 or 16 bytes. A setting like the key. */
#define CYT_DEFAULT_IV_LEN 32u
XQ_API const uint8_t* cyt_get_global_default_iv(void);

/* Install the installation's values (start-up only, before other threads use the
 * layer): exactly 32 bytes each. */
XQ_API void cyt_set_global_default_key(const uint8_t* key);
XQ_API void cyt_set_global_default_iv(const uint8_t* iv);

/* ================================================================ modes
 *
 * Every function answers 1 on success and 0 on failure and logs nothing. Output
 * length arguments (*out_len) hold the output capacity on entry and receive the
 * bytes written on success. Input and output may be the same buffer. */

/* One block of algorithm part algo (DES, 3DES: 8 bytes; AES: 16) through libcrypto;
 * any other part does nothing. */
XQ_API void cyt_encrypt_single_block(uint32_t algo, const uint8_t* in, uint8_t* out,
                                     const cyt_key_set* key_set);
XQ_API void cyt_decrypt_single_block(uint32_t algo, const uint8_t* in, uint8_t* out,
                                     const cyt_key_set* key_set);

/* ECB and CBC: with padding (PKCS #7 on encryption, checked in full on
 * decryption), or without (length a multiple of the block). Encryption fails when
 * the capacity is below what it would write. */
XQ_API int32_t cyt_ecb_encrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                               uint32_t* out_len, const cyt_key_set* key_set);
XQ_API int32_t cyt_ecb_encrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len,
                                     uint8_t* out, uint32_t* out_len, const cyt_key_set* key_set);
XQ_API int32_t cyt_ecb_decrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                               uint32_t* out_len, const cyt_key_set* key_set);
XQ_API int32_t cyt_ecb_decrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len,
                                     uint8_t* out, uint32_t* out_len, const cyt_key_set* key_set);
XQ_API int32_t cyt_cbc_encrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                               uint32_t* out_len, const cyt_key_set* key_set, const uint8_t* iv);
XQ_API int32_t cyt_cbc_encrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len,
                                     uint8_t* out, uint32_t* out_len, const cyt_key_set* key_set,
                                     const uint8_t* iv);
XQ_API int32_t cyt_cbc_decrypt(uint32_t algo, const uint8_t* in, uint32_t in_len, uint8_t* out,
                               uint32_t* out_len, const cyt_key_set* key_set, const uint8_t* iv);
XQ_API int32_t cyt_cbc_decrypt_nopad(uint32_t algo, const uint8_t* in, uint32_t in_len,
                                     uint8_t* out, uint32_t* out_len, const cyt_key_set* key_set,
                                     const uint8_t* iv);

/* CFB (full-block feedback) and OFB: any length, exactly len bytes written; each
 * call starts again from the IV. */
XQ_API int32_t cyt_cfb_encrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                               const cyt_key_set* key_set, const uint8_t* iv);
XQ_API int32_t cyt_cfb_decrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                               const cyt_key_set* key_set, const uint8_t* iv);
XQ_API int32_t cyt_ofb_encrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                               const cyt_key_set* key_set, const uint8_t* iv);
XQ_API int32_t cyt_ofb_decrypt(uint32_t algo, const uint8_t* in, uint32_t len, uint8_t* out,
                               const cyt_key_set* key_set, const uint8_t* iv);

/* One buffer under a built-in id: in EVP mode through an EVP context (key_set in
 * EVP form), except single DES and RC4, which, like every id in legacy mode, run
 * the modes above over a legacy key set. iv null takes the default IV. Fails when
 * the capacity is below what the call writes (RC4: without writing). RC4's stream
 * state advances in key_set, so a caller that reuses one key set copies it first. */
XQ_API int32_t cyt_encrypt_low(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out,
                               uint32_t* out_len, cyt_key_set* key_set, const uint8_t* iv);
XQ_API int32_t cyt_decrypt_low(cyt_cipher_id id, const uint8_t* in, uint32_t in_len, uint8_t* out,
                               uint32_t* out_len, cyt_key_set* key_set, const uint8_t* iv);

/* The EVP bodies of the two above. */
XQ_API int32_t cyt_encrypt_low_evp(cyt_cipher_id id, const uint8_t* in, uint32_t in_len,
                                   uint8_t* out, uint32_t* out_len, cyt_key_set* key_set,
                                   const uint8_t* iv);
XQ_API int32_t cyt_decrypt_low_evp(cyt_cipher_id id, const uint8_t* in, uint32_t in_len,
                                   uint8_t* out, uint32_t* out_len, cyt_key_set* key_set,
                                   const uint8_t* iv);

/* Diagnostic hook of the decryption paths; does nothing. */
XQ_API void cyt_elog_report(const uint8_t* in, uint32_t in_len, const uint8_t* out,
                            uint32_t out_len);

/* ================================================================ plug-ins
 *
 * A plug-in is a shared library exporting entry points named cipher_* and crypto_*.
 * Every ".so" of the plug-in directory is opened at the layer's first start-up;
 * each cipher it offers is checked and joins the lookups under its own id (from
 * 5000). Names handed out by a plug-in stay owned by it. */

/* The 48 entry points, in record order: X(return type, name, arguments). Only
 * cipher_get_count, one of the two info calls, one init call of each direction,
 * the three digest calls, cipher_encrypt, cipher_decrypt,
 * cipher_get_cipher_text_size and cipher_cleanup are required. Results are
 * non-zero for success unless a length is answered. */
#define CYT_CRYPTO_ENTRIES(X)                                                                      \
    X(uint32_t, cipher_get_count, (void))                                                          \
    X(int, cipher_get_info,                                                                        \
      (uint32_t index, cyt_cipher_id * id, char** name, uint8_t* kind, uint32_t* blk_size,         \
       uint32_t* kh_size))                                                                         \
    X(int, cipher_get_info_ex,                                                                     \
      (uint32_t index, cyt_cipher_id * id, char** name, uint8_t* kind, uint32_t* blk_size,         \
       uint32_t* kh_size, uint8_t* work_mode))                                                     \
    X(int, cipher_get_para, (cyt_cipher_id id, uint32_t para, void* value))                        \
    X(int, cipher_get_key_id, (cyt_cipher_id id, uint8_t * out, uint32_t cap, uint32_t * len))     \
    X(int, cipher_free_key_id, (cyt_cipher_id id, uint8_t * key_id, uint32_t len))                 \
    X(int, cipher_encrypt_init,                                                                    \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, void** ctx))                        \
    X(int, cipher_encrypt_init_with_iv,                                                            \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* iv, uint32_t iv_len, \
       void** ctx))                                                                                \
    X(int32_t, cipher_get_cipher_text_size, (cyt_cipher_id id, void* reserved, uint32_t len))      \
    X(int32_t, cipher_encrypt,                                                                     \
      (cyt_cipher_id id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,              \
       uint32_t cap))                                                                              \
    X(int, cipher_decrypt_init,                                                                    \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, void** ctx))                        \
    X(int, cipher_decrypt_init_with_iv,                                                            \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* iv, uint32_t iv_len, \
       void** ctx))                                                                                \
    X(int32_t, cipher_decrypt,                                                                     \
      (cyt_cipher_id id, void* ctx, const uint8_t* in, uint32_t in_len, uint8_t* out,              \
       uint32_t cap))                                                                              \
    X(int, cipher_hash_init, (cyt_cipher_id id, void** ctx))                                       \
    X(int, cipher_hash_update, (cyt_cipher_id id, void* ctx, const uint8_t* data, uint32_t len))   \
    X(int32_t, cipher_hash_final, (cyt_cipher_id id, void* ctx, uint8_t* out, uint32_t cap))       \
    X(void, cipher_cleanup, (cyt_cipher_id id, void* ctx))                                         \
    X(int, cipher_asym_create_key_pair,                                                            \
      (cyt_cipher_id id, uint8_t * pub, uint32_t * pub_len, uint8_t * priv, uint32_t * priv_len))  \
    X(int, cipher_asym_sign,                                                                       \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data,                \
       uint32_t data_len, uint8_t* sig, uint32_t* sig_len))                                        \
    X(int, cipher_asym_verify,                                                                     \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data,                \
       uint32_t data_len, const uint8_t* sig, uint32_t sig_len))                                   \
    X(int, cipher_asym_sign_ex,                                                                    \
      (void* session, cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data, \
       uint32_t data_len, uint8_t* sig, uint32_t* sig_len))                                        \
    X(int, cipher_asym_verify_ex,                                                                  \
      (void* session, cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data, \
       uint32_t data_len, const uint8_t* sig, uint32_t sig_len))                                   \
    X(int, crypto_login, (void** device, const char* pin, uint32_t pin_len))                       \
    X(int, crypto_logout, (void* device))                                                          \
    X(int, crypto_read_cert, (void* device, uint8_t* cert, uint32_t* cert_len))                    \
    X(int, crypto_get_cert_type, (void* device, int32_t* type))                                    \
    X(int, cipher_gen_random, (uint8_t * buf, uint32_t len))                                       \
    X(int, crypto_get_name, (char** name, uint32_t* name_len))                                     \
    X(int, crypto_get_type, (int32_t * type))                                                      \
    X(int, crypto_encrypt,                                                                         \
      (void* device, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len))         \
    X(int, crypto_decrypt,                                                                         \
      (void* device, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len))         \
    X(int, cipher_gen_respective_key,                                                              \
      (void** session_key, uint8_t* out, uint32_t* out_len, void* reserved))                       \
    X(int, cipher_gen_common_key,                                                                  \
      (void** session_key, const uint8_t* peer, uint32_t peer_len, void* reserved1,                \
       void* reserved2, void* reserved3))                                                          \
    X(void, cipher_trans_destroy_key, (void* session_key))                                         \
    X(int, cipher_encrypt_update_init,                                                             \
      (cyt_cipher_id id, void** ctx, const uint8_t* key1, uint32_t key1_len, const uint8_t* key2,  \
       uint32_t key2_len))                                                                         \
    X(int, cipher_encrypt_update,                                                                  \
      (cyt_cipher_id id, void* ctx, const uint8_t* data, uint32_t len, uint8_t* out))              \
    X(int, cipher_user_auth_gen_key,                                                               \
      (void* reserved, void** key, uint8_t* buf, uint32_t* len, const char* user,                  \
       uint32_t user_len))                                                                         \
    X(void, cipher_user_auth_destroy_key, (void* reserved, void* key))                             \
    X(int, cipher_user_auth_sign,                                                                  \
      (void* reserved, void* key, const uint8_t* pwd, uint32_t pwd_len, const uint8_t* chal,       \
       uint32_t chal_len, uint8_t* sig, uint32_t* sig_len))                                        \
    X(int, cipher_user_auth_verify,                                                                \
      (void* reserved, void* key, const char* user, uint32_t user_len, const char* pwd,            \
       uint32_t pwd_len, void* extra))                                                             \
    X(int, cipher_user_auth_gen_digest,                                                            \
      (void* reserved, void* key, const uint8_t* data, uint32_t len, uint8_t* out,                 \
       uint32_t* out_len))                                                                         \
    X(int, cipher_user_auth_check_digest,                                                          \
      (void* reserved, void* key, const uint8_t* body, uint32_t len, uint8_t* out,                 \
       uint32_t* out_len))                                                                         \
    X(int, cipher_user_auth_update,                                                                \
      (void* reserved, void* key, const uint8_t* pwd, uint32_t len, uint8_t* out,                  \
       uint32_t* out_len))                                                                         \
    X(int, cipher_user_auth_final, (void* reserved, void* key, uint8_t* out, uint32_t* out_len))   \
    X(int, cipher_get_auth_type, (void))                                                           \
    X(int, cipher_hash_mac_init,                                                                   \
      (cyt_cipher_id id, const uint8_t* key, uint32_t key_len, void** ctx))                        \
    X(int, cipher_hash_mac_update,                                                                 \
      (cyt_cipher_id id, const uint8_t* data, uint32_t len, void* ctx))                            \
    X(int32_t, cipher_hash_mac_final, (cyt_cipher_id id, void* ctx, uint8_t* out, uint32_t cap))

#define CYT_CRYPTO_NAME_MAX 128u
#define CYT_CRYPTO_FILE_MAX 256u

/* Plug-in library kinds the system looks up by name. */
#define CYT_CRYPTO_TYPE_SERVICE 1 /* random numbers, transport session keys */
#define CYT_CRYPTO_TYPE_UKEY 2 /* user-key device of the login */

/* One loaded plug-in library. */
struct cyt_crypto {
    void* handle; /* null once unloaded */
    const char* name; /* from crypto_get_name (the plug-in's), or null */
    int32_t type; /* from crypto_get_type, or 0 */
    char file_name[CYT_CRYPTO_FILE_MAX + 1];
#define CYT_CRYPTO_SLOT(ret, name, args) ret(*name) args;
    CYT_CRYPTO_ENTRIES(CYT_CRYPTO_SLOT)
#undef CYT_CRYPTO_SLOT
};

/* The plug-in directory: CIPHER_PATH (cipher_path, may be null) with one trailing
 * '/' or '\' cut and '/' added, else "external_crypto_libs"; a relative directory
 * lies under $XQ_HOME (never the working directory, which whoever starts the
 * process chooses); when it does not exist, "<XQ_HOME>/bin/external_crypto_libs".
 * Returns 1 with the directory in out (cap bytes), or 0 when none can be named. */
XQ_API int32_t cyt_get_external_lib_dir(const char* cipher_path, char* out, uint32_t cap);

/* Loads every "*.so" of dir whose path fits in 256 characters (directory order)
 * and sets the registry's loaded flag once a library is registered. */
XQ_API void cyt_load_external_lib_dir(const char* dir);

/* Loads "<dir>/<file>" with its ciphers into the registry; refusals are logged
 * and skipped (no result). */
XQ_API void cyt_load_one_external_lib(const char* dir, const char* file);

/* 1 with crypto's handle and entry points set when path ends in ".so", opens and
 * offers every required entry point; else 0 with no handle. */
XQ_API int32_t external_ciphers_load(cyt_crypto* crypto, const char* path);

/* 0 when a registered library has name (ignoring case) and type, else 1 (also for
 * a null name). */
XQ_API int32_t cyt_check_external_crypto_info(const char* name, int32_t type);

/* 1 when a plug-in row passes the id, name, extend-size and entry-point checks
 * (each refusal logged), else 0. */
XQ_API int32_t cyt_check_external_cipher_info(const cyt_cipher* cipher, const char* file_name);

/* 0 for work mode 64 with a block size of 0 or not a power of two, else 1. */
XQ_API int32_t cyt_check_external_work_mode(const cyt_cipher* cipher);

/* 0 when kh_size is above 256 for a cipher (kinds 1-3) or above 64 for a digest or
 * keyed digest, else 1. */
XQ_API int32_t cyt_check_external_kh_size(const cyt_cipher* cipher);

/* The first registered library in load order with name (ignoring case) and type;
 * null for an empty name, no library or no match. */
XQ_API cyt_crypto* cyt_find_crypto(const char* name, int32_t type);

/* Closes the library when open and clears its handle. */
XQ_API void crypto_engine_unload(cyt_crypto* crypto);

/* Frees every row and library record of the registry and clears it (plug-in
 * memory is not touched). */
XQ_API void cyt_free_external_libs(void);

/* ================================================================ digests
 *
 * By digest id: built-in digests through libcrypto (low-level functions in legacy
 * mode, EVP contexts in EVP mode), ids from 5000 through their plug-in. Results
 * only; nothing is logged. Any number of threads may digest at once. */

/* Size of the caller's work area for a legacy-mode context (libcrypto's largest
 * low-level digest context fits). */
#define CYT_HASH_CTX_SIZE 256u

/* The digest size of a built-in digest id (by algorithm part), else 0. */
XQ_API uint32_t cyt_get_hash_size(cyt_cipher_id id);

/* *ctx: in legacy mode the address of a CYT_HASH_CTX_SIZE-byte, 8-byte aligned work
 * area that init fills; in EVP mode init replaces it by a new EVP context that
 * cyt_cleanup frees. 1 ready, 0 not possible. */
XQ_API int32_t cyt_hash_init(cyt_cipher_id id, void** ctx);
XQ_API void cyt_hash_update(cyt_cipher_id id, void* ctx, const uint8_t* data, uint32_t len);
/* The digest length; on failure 0 in legacy mode and -1 in EVP mode. */
XQ_API int32_t cyt_hash_final(cyt_cipher_id id, void* ctx, uint8_t* out, uint32_t cap);
/* Frees an EVP digest context (EVP mode, digest ids); nothing otherwise. */
XQ_API void cyt_cleanup(cyt_cipher_id id, void* ctx);

/* The digest of data into out (cap bytes): its length, or -1 (a legacy final that
 * fails for a small capacity gives 0). */
XQ_API int32_t cyt_hash_gen_digest(cyt_cipher_id id, const uint8_t* data, uint32_t len,
                                   uint8_t* out, uint32_t cap);
/* A plug-in keyed digest: its length, or -1. */
XQ_API int32_t cyt_hash_mac_gen_digest(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                       const uint8_t* data, uint32_t len, uint8_t* out,
                                       uint32_t cap);
/* By the row's kind: 5 the keyed digest, 4 the plain digest (key ignored), else -1. */
XQ_API int32_t cyt_hash_gen_digest_ex(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                      const uint8_t* data, uint32_t len, uint8_t* out,
                                      uint32_t cap);
/* 1 when the recomputed digest has exactly expected_len bytes equal to expected
 * (at most 1024), else 0. */
XQ_API int32_t cyt_hash_check_digest(cyt_cipher_id id, const uint8_t* data, uint32_t len,
                                     const uint8_t* expected, uint32_t expected_len);
XQ_API int32_t cyt_hash_check_digest_ex(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                        const uint8_t* data, uint32_t len, const uint8_t* expected,
                                        uint32_t expected_len);

/* EVP digest steps: init hands out a new context (1) or gives 0; final answers the
 * length or -1 (capacity below the digest size, or a failed final). */
XQ_API int32_t cyt_hash_init_evp(cyt_cipher_id id, void** ctx);
XQ_API void cyt_hash_update_evp(void* ctx, const uint8_t* data, uint32_t len);
XQ_API int32_t cyt_hash_final_evp(cyt_cipher_id id, void* ctx, uint8_t* out, uint32_t cap);

/* ================================================================ start-up
 *
 * Counted: the first cyt_sys_init loads libcrypto, warms the random generator,
 * installs libcrypto's thread callbacks when it asks for them (before 1.1), clears
 * the state record and loads the plug-ins; the last cyt_sys_destroy undoes it.
 * Callers serialise start-up and shut-down (the call interface under its own
 * initialisation lock). env is null in a client (no key-set cache). */

/* 0 started (or already started), -115 / -116 when libcrypto cannot be loaded, or
 * -503 when an allocation was refused (what had come up is taken back); the count
 * stays 0, so the next start-up tries again. */
XQ_API int32_t cyt_sys_init(xqenv* env);
XQ_API void cyt_sys_destroy(xqenv* env);
XQ_API int32_t cyt_load_external_libs(void);
XQ_API void cyt_unload_external_libs(void);
/* The start-up count. */
XQ_API int32_t cyt_get_g_cyt_inited(void);

/* Random bytes: 0 for a length below 1; with a provider name, the generator of the
 * service plug-in of that name when it has one (its result); else libcrypto's
 * (1 on success; 0 without libcrypto). */
XQ_API int32_t cyt_rand_bytes(const char* provider, uint8_t* buf, int32_t len);
XQ_API void cyt_rand_add(const void* buf, int32_t len, double entropy);
/* Adds buf with len as the entropy estimate. */
XQ_API void cyt_rand_seed(const void* buf, int32_t len);
/* Starts libcrypto and its generator here, so that a refused allocation on the way
 * is met at start-up and not inside the first key pair of a login (a libcrypto that
 * failed to start stays failed for the process). The seed never depends on the clock. */
XQ_API void cyt_rand_init(void);
/* Around a libcrypto call: cyt_failure_clear forgets this thread's earlier failures;
 * after a failed call cyt_failure_is_memory is 1 when libcrypto ran out of memory
 * (a refused allocation) and 0 for any other reason. */
XQ_API void cyt_failure_clear(void);
XQ_API int32_t cyt_failure_is_memory(void);
XQ_API void cyt_rand_destroy(void);

/* libcrypto before 1.1 asks for one lock per index and a thread id: setup installs
 * them (0, or -503 when the lock array cannot be allocated; nothing for 1.1 and
 * later), cleanup removes them. */
XQ_API int32_t cyt_multi_thread_setup(void);
XQ_API int32_t cyt_multi_thread_cleanup(void);
XQ_API void cyt_set_locking_fun_callback(int mode, int n, const char* file, int line);
XQ_API void cyt_threadid_fun_callback(void* id);
XQ_API unsigned long cyt_threadid_fun_callback_deprecated(void);

XQ_API void cyt_update_init(cyt_state* state);
XQ_API void cyt_update_deinit(cyt_state* state);
/* The state word, read and compared-and-set under the state mutex; set answers 1
 * when it changed the word, 0 when the word already held state. */
XQ_API int32_t cyt_get_state(void);
XQ_API int32_t cyt_set_state(int32_t state);

/* ================================================================ encryption API
 *
 * One door for symmetric encryption by cipher id: built-in ids through libcrypto,
 * ids from 5000 through their plug-in. Lengths are 32-bit; -1 is failure, given
 * before any output is written for an unknown id, a missing plug-in, a failed key
 * set, a wrong key length or a short IV. env is used for allocations only. A key
 * longer than the cipher's key size is normal: only the key size of it is used.
 * Re-entrant: key sets and contexts live for one call. */

/* The record of an encrypted column (dta_cyt.h), owned by the stored-records
 * layer. */
typedef struct cyt_cache_info cyt_cache_info;

/* The guard word behind a checked output. */
#define CYT_GUARD_WORD 123123123u

XQ_API int32_t cyt_do_encrypt(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                              const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_do_decrypt(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                              const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap);
/* Built-in ids only; the whole key counts for RC4; an IV is cut to 32 bytes (null:
 * the default IV). */
XQ_API int32_t cyt_do_encrypt_with_iv(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                      uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                      uint8_t* out, uint32_t cap, const uint8_t* iv,
                                      uint32_t iv_len);
XQ_API int32_t cyt_do_decrypt_with_iv(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                      uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                      uint8_t* out, uint32_t cap, const uint8_t* iv,
                                      uint32_t iv_len);
/* The key length must equal the cipher's key size, and an IV-using cipher needs at
 * least a block of IV. Built-in and plug-in ids. */
XQ_API int32_t cyt_do_encrypt_with_iv2(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                       uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                       uint8_t* out, uint32_t cap, const uint8_t* iv,
                                       uint32_t iv_len);
XQ_API int32_t cyt_do_decrypt_with_iv2(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                       uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                       uint8_t* out, uint32_t cap, const uint8_t* iv,
                                       uint32_t iv_len);
/* With the record's cached key sets (built-in ids; RC4 runs on a copy so the cached
 * state never moves) or its key (plug-in ids). */
XQ_API int32_t cyt_do_encrypt_ex(cyt_cache_info* info, const uint8_t* in, uint32_t in_len,
                                 uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_do_decrypt_ex(cyt_cache_info* info, const uint8_t* in, uint32_t in_len,
                                 uint8_t* out, uint32_t cap);
/* One EVP context from start to end with the default IV; -1 when cap is below the
 * cipher-text size (encryption) or the input length (decryption). */
XQ_API int32_t cyt_do_encrypt_evp(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                  uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                  uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_do_decrypt_evp(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                  uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                  uint8_t* out, uint32_t cap);

/* Key set preparation: EVP form (the key cut to the key size) for EVP-road ids in
 * EVP mode, else the legacy schedules (null key: the default key). 1 or 0. */
XQ_API int32_t cyt_encrypt_init(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                cyt_key_set* key_set, int32_t rc4_full_key);
XQ_API int32_t cyt_decrypt_init(xqenv* env, cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                cyt_key_set* key_set, int32_t rc4_full_key);
/* 1, or 0 when key_set is null or the id unknown. */
XQ_API int32_t cyt_encrypt_init_evp(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                    cyt_key_set* key_set);
/* Always 1: the EVP form on the EVP road, else a single-DES schedule of the first 8
 * key bytes. */
XQ_API int32_t cyt_gen_des_key(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                               cyt_key_set* key_set);
/* One pass over a prepared key set: the length, or -1. */
XQ_API int32_t cyt_encrypt(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in,
                           uint32_t in_len, uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_decrypt(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in,
                           uint32_t in_len, uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_encrypt_with_iv(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in,
                                   uint32_t in_len, uint8_t* out, uint32_t cap, const uint8_t* iv);
XQ_API int32_t cyt_decrypt_with_iv(cyt_cipher_id id, cyt_key_set* key_set, const uint8_t* in,
                                   uint32_t in_len, uint8_t* out, uint32_t cap, const uint8_t* iv);
/* 1 for work modes 2, 4, 5, 6, 8 and 16. */
XQ_API int32_t cyt_cipher_need_iv(const cyt_cipher* cipher);

/* Cipher-text length of len plain bytes, or -1 (unknown ids, digests). */
XQ_API int32_t cyt_get_cipher_text_size(cyt_cipher_id id, uint32_t len);
/* Stored length of an encrypted column value: the cipher text, the digest of
 * hash_id (-1 none), and 4 more in mode 'M'; 0 for a cipher without a size. */
XQ_API int32_t cyt_get_cipher_hash_col_size(cyt_cipher_id id, int32_t hash_id, uint32_t len,
                                            char mode);
/* Stored length of a LOB value: data whose first byte is 1 keeps its 13-byte header
 * in the clear before a column value of the rest. REQUIRES: data holds len bytes. */
XQ_API int32_t cyt_get_lob_size(cyt_cipher_id id, int32_t hash_id, uint32_t len,
                                const uint8_t* data, char mode);

typedef struct mem_heap mem_heap;
/* A CYT_KEY_SET_SIZE-byte key set from heap, or null. */
XQ_API cyt_key_set* cyt_malloc_key_sch(xqenv* env, mem_heap* heap);
/* Cleans up and forgets the record's key sets; an 'M' record forgets its key. */
XQ_API void cyt_clear_cache_info(cyt_cache_info* info);

/* Guarded outputs for the plain and _with_iv2 forms when non-zero (process-wide,
 * unlocked; off unless set). */
XQ_API void cyt_set_check_flag(int32_t flag);

/* ================================================================ login key exchange
 *
 * Diffie-Hellman over one fixed 512-bit group with generator 5, shared with the
 * server; every value is 64 big-endian bytes. Results 1 or 0, nothing logged;
 * re-entrant. */

#define CYT_DH_LEN 64u

/* A key pair: priv and pub hold 64 bytes each; *pub_len receives 0, then 64. */
XQ_API int32_t xq_dh_gen_respective_key(uint8_t* priv, uint8_t* pub, uint32_t* pub_len);
/* The shared secret of own (pub, priv) and the peer's value, written in its
 * shortest big-endian form from the start of out (64 bytes at most); 0 when
 * libcrypto refuses the peer value. */
XQ_API int32_t xq_dh_gen_common_key(const uint8_t* pub, const uint8_t* priv,
                                    const uint8_t* peer_pub, uint8_t* out);
/* Login cipher suites: 0 DES CFB (132), 1 AES-256 CFB (2052); 0 for any other
 * index. */
XQ_API cyt_cipher_id cyt_get_login_cipher_suite_id(uint32_t index);
#define CYT_LOGIN_SUITE_COUNT 2u
/* bn big-endian in exactly width bytes, zero bytes first (width below 1: its own
 * length); returns the width written. REQUIRES: the number fits the width. */
XQ_API int32_t cyt_BN_bn2binpad(const void* bn, uint8_t* out, int32_t width);

/* ================================================================ names
 *
 * Lookups and checks over the built-in table and the plug-in registry; no lock
 * (both change only at start-up and shut-down). */

/* The row named name (ignoring case): built-in rows first (none when the loaded
 * mode cannot run the match), then plug-in rows (none for a cipher above 256
 * key bytes). */
XQ_API cyt_cipher* cyt_find_cipher_by_name(const char* name);
/* 1 with the id when name (blanks cut, 1 to 128 characters) is an encryption cipher
 * with padding of at most max_key_size key bytes; else 0. */
XQ_API int32_t cyt_check_encrypt_name(const char* name, uint32_t max_key_size, cyt_cipher_id* id);
XQ_API int32_t cyt_check_encrypt_name_low(const char* name, uint32_t max_key_size,
                                          cyt_cipher_id* id, uint32_t* extend_size,
                                          int32_t nopad_allowed);
/* As cyt_check_encrypt_name, and not a plug-in mode 65, 66, 69 or 70 cipher. */
XQ_API int32_t cyt_check_external_encrypt_name(const char* name, uint32_t max_key_size,
                                               cyt_cipher_id* id);
/* 1 with id and digest size for a digest or keyed digest of at most max_size bytes. */
XQ_API int32_t cyt_check_hash_name(const char* name, uint32_t max_size, cyt_cipher_id* id,
                                   uint32_t* size);
/* The digest id for stored user passwords: a plug-in password hash named by name,
 * else def_id, else SHA-512 (2560); refusals go to the event log. */
XQ_API cyt_cipher_id cyt_get_user_passwd_def_hash_id(const char* name, cyt_cipher_id def_id);
/* 1 for "INNER" in any letter case. */
XQ_API int32_t cyt_is_hash_inner(const char* name);
/* The AES id of "aes-<128|192|256>-<ecb|cbc|cfb|cfb1|cfb8|cfb128|ofb>" (any case),
 * or -1. */
XQ_API int32_t cyt_get_aes_cipher(const char* text);
/* Constant name of a work mode (its low 8 bits count). */
XQ_API const char* cyt_get_work_mode(uint32_t mode);
/* The built-in table with its row count in *count (count may be null). */
XQ_API cyt_cipher* cyt_get_syscips(uint32_t* count);
XQ_API cyt_ext_ciphers* cyt_get_external_ciphers(void);

/* Predicates on a row (1 or 0). */
XQ_API int32_t cyt_cipher_is_nopad(const cyt_cipher* cipher); /* mode 16, 32, 64 */
XQ_API int32_t cyt_cipher_is_ECB(const cyt_cipher* cipher); /* mode 1, 32 */
XQ_API int32_t cyt_cipher_is_sym_block_encrypt(const cyt_cipher* cipher); /* kind 1 */
XQ_API int32_t cyt_cipher_is_hash_auth(const cyt_cipher* cipher); /* kind 4 */
XQ_API int32_t cyt_cipher_is_extkey(const cyt_cipher* cipher); /* mode 64 */
XQ_API int32_t cyt_cipher_is_storekey(const cyt_cipher* cipher); /* mode 65 */
XQ_API int32_t cyt_cipher_is_vornmm(const cyt_cipher* cipher); /* mode 70 */
XQ_API int32_t cyt_cipherid_is_vornmm(cyt_cipher_id id);

/* Listing flags: low 16 bits the source (0 built-in, 1 plug-in, 2 both), high 16
 * bits the padding filter (1 padded ciphers only, 2 no-padding ciphers only). */
#define CYT_LIST_SYS 0u
#define CYT_LIST_EXT 1u
#define CYT_LIST_ALL 2u
#define CYT_PAD_ONLY 1u
#define CYT_NOPAD_ONLY 2u
#define CYT_LIST_NAME_SIZE 129u /* bytes of each name buffer */
XQ_API uint32_t cyt_get_list_flag(uint32_t flags);
XQ_API uint32_t cyt_get_pad_flag(uint32_t flags);
XQ_API int32_t cyt_is_valid_on_pad(const cyt_cipher* cipher, uint32_t pad_flag);
XQ_API uint32_t dll_cyt_lst_len(uint32_t flags);
XQ_API uint32_t dll_cyt_get_crypto_len(void);
/* Names copied into names[0..] (CYT_LIST_NAME_SIZE bytes each); *count receives
 * how many. REQUIRES: names has room for every listed row (dll_cyt_lst_len). */
XQ_API void dll_cyt_get_cipher_name(uint32_t* count, char** names, uint32_t flags);
XQ_API void dll_cyt_get_hash_name(uint32_t* count, char** names, uint32_t source);
XQ_API void dll_cyt_get_crypto_name(uint32_t* count, char** names);
/* 1 when the service plug-in named name offers random numbers. */
XQ_API int32_t cyt_check_random_crypto(const char* name);

/* Zero-free 7-bit packing: 7 data bits per output byte (bits 7..1), bit 0 always
 * set; n bytes pack to (8n + 6) / 7. 1 done, 0 when the capacity is too small
 * (nothing written). In and out may be the same buffer. */
XQ_API int32_t cyt_str_need_encode(const uint8_t* data, uint32_t len);
XQ_API uint32_t cyt_calc_encode_size(uint32_t len);
XQ_API int32_t cyt_encode_str(xqenv* env, const uint8_t* data, uint32_t len, uint8_t* out,
                              uint32_t cap, uint32_t* out_len);
/* n packed bytes unpack to n * 7 / 8. */
XQ_API int32_t cyt_decode_str(xqenv* env, const uint8_t* data, uint32_t len, uint8_t* out,
                              uint32_t cap, uint32_t* out_len);
/* A fixed bit permutation of every byte, then a zero byte: a display form, never
 * protection. REQUIRES: out holds strlen(text) + 1 bytes. */
XQ_API void cyt_encryption_for_txt(const char* text, char* out);
XQ_API uint8_t cyt_encryption_char(uint8_t c);

/* ================================================================ asymmetric plug-ins
 *
 * Asymmetric ciphers are plug-in rows of kind 3 (kh_size: the public key length,
 * asym_key_size: the private key length). Every call needs an id from 5000, loaded
 * plug-ins and a known id, and answers -1 for anything unusable (a wrong key
 * length, a missing entry point, a failed plug-in call); nothing is logged. */

/* 0 when the plug-in made the pair (the four outputs are the plug-in's), else -1. */
XQ_API int32_t cyt_asym_create_key_pair(cyt_cipher_id id, uint8_t* pub, uint32_t* pub_len,
                                        uint8_t* priv, uint32_t* priv_len);
/* Output length, or -1. ctx is not used. */
XQ_API int32_t cyt_asym_encrypt(void* ctx, cyt_cipher_id id, const uint8_t* pub, uint32_t pub_len,
                                const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_asym_decrypt(void* ctx, cyt_cipher_id id, const uint8_t* priv, uint32_t priv_len,
                                const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t cap);
/* Signature length (at most sig_cap), or -1. */
XQ_API int32_t cyt_asym_sign(void* ctx, cyt_cipher_id id, const uint8_t* priv, uint32_t priv_len,
                             const uint8_t* data, uint32_t data_len, uint8_t* sig,
                             uint32_t sig_cap);
/* The plug-in's answer, or -1. */
XQ_API int32_t cyt_asym_verify(void* ctx, cyt_cipher_id id, const uint8_t* pub, uint32_t pub_len,
                               const uint8_t* data, uint32_t data_len, const uint8_t* sig,
                               uint32_t sig_len);
/* The re-encryption step of an update-capable plug-in from key1 to key2: 0 or 1 as
 * the plug-in answers, else -1 (the context is released either way). */
XQ_API int32_t cyt_do_update(void* ctx, cyt_cipher_id id, const uint8_t* key1, uint32_t key1_len,
                             const uint8_t* key2, uint32_t key2_len, const uint8_t* data,
                             uint32_t len, uint8_t* out);

/* Display variants, used when encrypted data is to be shown: as cyt_do_encrypt and
 * cyt_hash_gen_digest_ex, and on success they print (standard output, one locked
 * group of lines, only while printing is enabled) the input length and the cipher
 * text or keyed digest as hexadecimal text. Plain text is never shown. */
XQ_API int32_t cyt_do_encrypt_for_eval(xqenv* env, cyt_cipher_id id, const uint8_t* key,
                                       uint32_t key_len, const uint8_t* in, uint32_t in_len,
                                       uint8_t* out, uint32_t cap);
XQ_API int32_t cyt_hash_gen_digest_ex_for_eval(cyt_cipher_id id, const uint8_t* key,
                                               uint32_t key_len, const uint8_t* data, uint32_t len,
                                               uint8_t* out, uint32_t cap);
/* display 1: cyt_hash_gen_digest_ex_for_eval, else cyt_hash_gen_digest_ex. */
XQ_API int32_t cyt_hash_gen_digest_ex2(cyt_cipher_id id, const uint8_t* key, uint32_t key_len,
                                       const uint8_t* data, uint32_t len, uint8_t* out,
                                       uint32_t cap, uint32_t display);

/* ================================================================ storage encryption keys
 *
 * Keys of the storage engine's page and log encryption (server-side machinery).
 * Descriptors and page keys are host byte order (little-endian). Messages of the
 * page-encryption test go to standard error. */

/* The 9-byte key descriptor: a, b (u16), c (u32), slice id 0. */
XQ_API void cyt_write_key(uint16_t a, uint16_t b, uint32_t c, uint8_t* out);
XQ_API void cyt_update_store_slice_id(uint8_t slice_id, uint8_t* key);
/* 1 with the descriptor in out (9 bytes) for a cipher of work mode 64 or 65; else 0
 * and nothing written. */
XQ_API int32_t cyt_get_extkey(cyt_cipher_id id, uint16_t a, uint16_t b, uint32_t c, uint8_t* out);
/* A key id from the row's plug-in (its length must be the key size): 0, -2295, or
 * the code of giving a wrong-sized id back; cyt_free_kid: 0 or -2294. */
XQ_API int32_t cyt_generate_kid(const cyt_cipher* row, uint8_t* out, uint32_t cap, uint32_t* len);
XQ_API int32_t cyt_free_kid(const cyt_cipher* row, uint8_t* kid, uint32_t len);
/* The 16-byte storage-position key of page (object kind, object id, block number);
 * no page: the row's key size of zeros. With plain_object, it receives 1 for an
 * object of kind 1 (no key is written then), else 0. Always 0. */
XQ_API int32_t cyt_generate_vornmm_key(const cyt_cipher* row, const uint8_t* page, uint8_t* key,
                                       uint32_t* plain_object);
/* 8 zero bytes, then value (16 bytes). Always 0. */
XQ_API int32_t cyt_generate_vornmm_rlogkey(uint8_t* key, uint64_t value);
/* The object kind (1..5) and id of a page by its type (the answer). */
XQ_API int32_t cyt_get_enc_obj(const uint8_t* page, uint32_t* kind, uint32_t* obj_id);
XQ_API uint64_t cyt_get_enc_blkno(const uint8_t* page);
XQ_API int32_t cyt_enc_obj_is_sysindex(uint32_t index_id);
/* A key for row: a key id for work mode 67, else random key text of the key size.
 * -2295 when cap is below the key size or the random generator fails (*len 0 then).
 * lib names the plug-in library whose random generator to use (null or empty:
 * libcrypto's). */
XQ_API int32_t cyt_generate_key(const char* lib, const cyt_cipher* row, uint8_t* out, uint32_t cap,
                                uint32_t* len);
XQ_API int32_t cyt_generate_rand_key(const char* lib, const cyt_cipher* row, uint8_t* out,
                                     uint32_t cap, uint32_t* len);
/* n characters of digits and ASCII letters (no terminator): 0, or -2295 when the
 * random generator fails, with out's n bytes cleared. */
XQ_API int32_t cyt_gen_rand_str(const char* lib, uint8_t* out, uint32_t n);
/* 0 when id may encrypt pages of slice_size (0: none) with check_len bytes of page
 * check, after a round trip of a test block; else -2183, -2276, -2165 or a key-id
 * code. */
XQ_API int32_t cyt_check_block_algrorithm(xqenv* env, const uint8_t* key, uint32_t key_len,
                                          cyt_cipher_id id, uint32_t slice_size,
                                          uint32_t no_extension, uint32_t check_len);
/* The start-up form: a refused cipher stops the process (key text not empty). */
XQ_API void cyt_check_encrypt_card(xqenv* env, const uint8_t* key, uint32_t key_len,
                                   cyt_cipher_id id, uint32_t slice_size, uint32_t check_len);
/* Limits of plug-in rows: 0, -2277 (cipher) or -2278 (digest). */
XQ_API int32_t cyt_check_external_encryption_algrorithm(void* unused, const cyt_cipher* row);
XQ_API int32_t cyt_check_external_hash_algrorithm(void* unused, const cyt_cipher* row);
/* The plug-in's user check of a protected object: 0 accepted, -200 refused. */
XQ_API int32_t cyt_enc_obj_user_check(cyt_cipher_id id, const char* user, const char* password,
                                      void* key);
/* Gives the plug-in's key handle back. Always 0. */
XQ_API int32_t cyt_enc_obj_user_free(cyt_cipher_id id, void* key);

/* ================================================================ RSA private-key form
 *
 * The compact binary form of an RSA private key (the key store keeps its key so): a
 * version word 0 and eight numbers, each a u32 little-endian length and big-endian
 * bytes. Both answer 1 or 0 and log nothing. */

/* Writes rsa's form into out (cap bytes); nothing is written past cap. */
XQ_API int32_t cyt_rsa_write_private_key(const void* rsa, uint8_t* out, uint32_t cap,
                                         uint32_t* out_len);
/* Fills a fresh RSA object from the form; a malformed form (shorter than 36 bytes, a
 * version other than 0, a length past the end or not leaving room for the length
 * words still to come) gives 0. */
XQ_API int32_t cyt_rsa_read_private_key(void* rsa, const uint8_t* data, uint32_t len);

/* ================================================================ certificates and SM2
 *
 * A user certificate (PEM or DER) is verified against "ca-cert.pem" in the first of
 * "$XQ_HOME/server_ukey/openssl", "$XQ_HOME/server_ukey", "$XQ_HOME/server_ssl" that
 * holds one; only that CA vouches. Keys come back in the caller's buffer (*key,
 * capacity *key_len) or, when longer, in a new block of mem_malloc_ex that the
 * caller frees with mem_free; *key_len receives the key's length. RSA keys are the
 * DER RSAPublicKey, SM2 and EC keys the uncompressed point. */

/* 1 when data opens with the PEM boundary of a certificate (any letter case). */
XQ_API int32_t cyt_cert_is_pem(const uint8_t* data, uint32_t len);
/* The common name (cn holds 129 bytes) and public key of a verified certificate.
 * 0, -503, -2426, -2427 (no certificate, subject, key or usable key type), -2429 or
 * -7094. */
XQ_API int32_t cyt_cert_get_info(xqenv* env, const uint8_t* data, uint32_t len, char* cn,
                                 uint8_t** key, uint32_t* key_len);
/* 0 verified, -2429 (no CA file, or it does not load) or -2426. */
XQ_API int32_t cyt_verify_cert(xqenv* env, void* cert);
XQ_API int32_t cyt_sm2_cert_get_pubkey(xqenv* env, void* pkey, uint8_t** key, uint32_t* key_len);
XQ_API int32_t cyt_sm2_cert_get_pubkey_for_KEYMGMT(xqenv* env, void* cert, uint8_t** key,
                                                   uint32_t* key_len);
/* 1 when sig is a valid SM2 signature over SM3 of data with the system's signer
 * identity under the PEM public key, else 0 (also for every failure). */
XQ_API int32_t cyt_sm2_verify(const char* pem, uint32_t pem_len, const uint8_t* data,
                              uint32_t data_len, const uint8_t* sig, uint32_t sig_len);

XQ_EXTERN_C_END

#endif
