/* The GmSSL library as the TLCP transport calls it: the entry points it resolves at
 * load time, with the signatures it calls them by. Every function but the two
 * clean-ups answers 1 on success and 0 or a negative value on failure. Context and
 * connection records are opaque blocks that the caller allocates with the sizes
 * below and the library fills; certificate lists are DER certificates one after
 * another, allocated by the library with malloc. */
#ifndef XQ_COMM_VIO_GMSSL_INT_H
#define XQ_COMM_VIO_GMSSL_INT_H

#include <stddef.h>
#include <stdint.h>

#include "xq/vio.h"

extern "C" {

#define VIO_GMSSL_CTX_SIZE 504 /* the library's context record */
#define VIO_GMSSL_CONN_SIZE 61288 /* the library's connection record */
#define VIO_GMSSL_SM2_KEY_SIZE 97 /* an SM2 key block */
#define VIO_GMSSL_PROTO_TLCP 257 /* TLCP 1.1 */
#define VIO_GMSSL_SUITE_SM4_CBC_SM3 57363 /* ECC-SM4-CBC-SM3 */
#define VIO_GMSSL_CA_DEPTH 4
#define VIO_GMSSL_SEND_PIECE 16352 /* at most this many bytes per tls_send */
#define VIO_GMSSL_CERT_CHAIN_USER 1 /* x509_certs_verify: a user's certificate */
#define VIO_GMSSL_VERIFY_DEPTH 5
#define VIO_GMSSL_SUBJECT_MAX 4096
#define VIO_GMSSL_KEY_DER_MAX 1024

/* name, required, return type, parameters; in table order. */
#define VIO_GMSSL_ENTRIES(X)                                                                       \
    X(1, int, tls_recv, (void* conn, uint8_t* out, size_t out_len, size_t* got))                   \
    X(1, int, tls_send, (void* conn, const uint8_t* in, size_t in_len, size_t* sent))              \
    X(1, int, tls_ctx_init, (void* ctx, int protocol, int is_client))                              \
    X(1, int, tls_shutdown, (void* conn))                                                          \
    X(1, int, tls_init, (void* conn, const void* ctx))                                             \
    X(1, int, tls_set_socket, (void* conn, int sock))                                              \
    X(1, int, tls_do_handshake, (void* conn))                                                      \
    X(1, int, tls_ctx_set_cipher_suites, (void* ctx, const int* suites, size_t n))                 \
    X(1, int, tls_ctx_set_tlcp_server_certificate_and_keys,                                        \
      (void* ctx, const char* chain_file, const char* sign_key_file, const char* sign_key_pass,    \
       const char* enc_key_file, const char* enc_key_pass))                                        \
    X(1, int, tls_ctx_set_ca_certificates, (void* ctx, const char* ca_file, int depth))            \
    X(1, int, tls_ctx_set_certificate_and_key,                                                     \
      (void* ctx, const char* chain_file, const char* key_file, const char* key_pass))             \
    X(1, int, gmssl_version_num, (void))                                                           \
    X(1, void, tls_ctx_cleanup, (void* ctx))                                                       \
    X(1, void, tls_cleanup, (void* conn))                                                          \
    X(1, int, x509_cert_from_der,                                                                  \
      (const uint8_t** cert, size_t* cert_len, const uint8_t** in, size_t* in_len))                \
    X(1, int, x509_cert_get_subject,                                                               \
      (const uint8_t* cert, size_t cert_len, const uint8_t** name, size_t* name_len))              \
    X(1, int, x509_cert_get_subject_public_key,                                                    \
      (const uint8_t* cert, size_t cert_len, void* sm2_key))                                       \
    X(0, int, sm2_public_key_to_der, (const void* sm2_key, uint8_t** out, size_t* out_len))        \
    X(1, int, x509_certs_new_from_file, (uint8_t * *certs, size_t * certs_len, const char* file))  \
    X(1, int, x509_certs_verify,                                                                   \
      (const uint8_t* certs, size_t certs_len, int chain_type, const uint8_t* roots,               \
       size_t roots_len, int depth, int* verify_result))                                           \
    X(1, int, x509_name_get_common_name,                                                           \
      (const uint8_t* name, size_t name_len, char* cn, size_t cn_size, size_t* cn_len))

#define VIO_GMSSL_FIELD(req, ret, name, params) ret(*name) params;

typedef struct vio_gmssl_func_lib {
    void* lib; /* the library's handle, null when not loaded */
    VIO_GMSSL_ENTRIES(VIO_GMSSL_FIELD)
} vio_gmssl_func_lib;

#undef VIO_GMSSL_FIELD

/* The loaded table (all null while the library is not loaded). */
extern vio_gmssl_func_lib gmssl_func_lib;

/* 1 when every required entry point of the table resolved, else 0. */
int32_t vio_load_gmssl_lib_check_funaddr(void);

}  // extern "C"

#endif
