/* The TLS libraries as this layer binds them: libcrypto and libssl, opened at run
 * time, and every entry point the transport calls, resolved once per load. The
 * types of the libraries stay opaque (void*); only the calling conventions of the
 * 1.1 and 3 interfaces are assumed.
 *
 * The table and the contexts are process-wide. Loading, preparation and
 * destruction run in the thread that starts or stops the library or the server,
 * never concurrently with a handshake; transfers only read the table. */
#ifndef XQ_COMM_VIO_SSL_INT_H
#define XQ_COMM_VIO_SSL_INT_H

#include <stddef.h>
#include <stdint.h>

#include "xq/vio.h"

extern "C" {

typedef int (*vio_ssl_verify_cb)(int ok, void* store_ctx);
typedef int (*vio_ssl_passwd_cb)(char* buf, int size, int rwflag, void* user);
typedef int (*vio_ssl_resumable_cb)(void* ssl, int is_forward_secure);

/* X(library, required, return type, name, parameter list): library 0 libcrypto,
 * 1 libssl; required 1 must resolve, 0 may be missing, 2 belongs to the start-up
 * group (OPENSSL_init_ssl, or both SSL_library_init and SSL_load_error_strings). */
#define VIO_SSL_ENTRIES(X)                                                                         \
    X(0, 1, unsigned long, ERR_get_error_line_data,                                                \
      (const char** file, int* line, const char** data, int* flags))                               \
    X(0, 1, void, ERR_error_string_n, (unsigned long e, char* buf, size_t len))                    \
    X(0, 1, void, ERR_remove_state, (unsigned long pid))                                           \
    X(0, 1, void*, BIO_new_file, (const char* name, const char* mode))                             \
    X(0, 1, int, BIO_free, (void* bio))                                                            \
    X(0, 1, void*, PEM_read_bio_X509, (void* bio, void** x, void* cb, void* u))                    \
    X(0, 1, void*, PEM_read_bio_PrivateKey, (void* bio, void** x, void* cb, void* u))              \
    X(0, 1, void, EVP_PKEY_free, (void* pkey))                                                     \
    X(0, 1, void*, X509_STORE_CTX_get_current_cert, (void* store_ctx))                             \
    X(0, 1, int, X509_STORE_CTX_get_error, (void* store_ctx))                                      \
    X(0, 1, int, X509_STORE_CTX_get_error_depth, (void* store_ctx))                                \
    X(0, 1, void*, X509_get_subject_name, (const void* x))                                         \
    X(0, 1, void*, X509_get_issuer_name, (const void* x))                                          \
    X(0, 1, char*, X509_NAME_oneline, (const void* name, char* buf, int size))                     \
    X(0, 1, int, X509_NAME_get_text_by_NID, (void* name, int nid, char* buf, int len))             \
    X(0, 1, const char*, X509_verify_cert_error_string, (long n))                                  \
    X(0, 1, void, X509_free, (void* x))                                                            \
    X(0, 0, void, CRYPTO_set_id_callback, (unsigned long (*fn)(void)))                             \
    X(0, 0, void, CRYPTO_set_locking_callback,                                                     \
      (void (*fn)(int mode, int n, const char* file, int line)))                                   \
    X(0, 0, int, CRYPTO_num_locks, (void))                                                         \
    X(0, 0, int, X509_VERIFY_PARAM_set1_host, (void* param, const char* name, size_t len))         \
    X(0, 0, int, X509_VERIFY_PARAM_set1_ip_asc, (void* param, const char* ip))                     \
    X(1, 1, const void*, TLSv1_server_method, (void))                                              \
    X(1, 1, const void*, TLSv1_client_method, (void))                                              \
    X(1, 1, void*, SSL_CTX_new, (const void* method))                                              \
    X(1, 1, long, SSL_CTX_ctrl, (void* ctx, int cmd, long larg, void* parg))                       \
    X(1, 1, void, SSL_CTX_set_verify, (void* ctx, int mode, vio_ssl_verify_cb cb))                 \
    X(1, 1, int, SSL_CTX_load_verify_locations, (void* ctx, const char* file, const char* dir))    \
    X(1, 1, int, SSL_CTX_set_default_verify_paths, (void* ctx))                                    \
    X(1, 1, void, SSL_CTX_free, (void* ctx))                                                       \
    X(1, 1, int, SSL_CTX_use_certificate_chain_file, (void* ctx, const char* file))                \
    X(1, 1, int, SSL_CTX_use_PrivateKey_file, (void* ctx, const char* file, int type))             \
    X(1, 1, int, SSL_CTX_use_PrivateKey, (void* ctx, void* pkey))                                  \
    X(1, 1, int, SSL_CTX_check_private_key, (const void* ctx))                                     \
    X(1, 1, void, SSL_CTX_set_default_passwd_cb, (void* ctx, vio_ssl_passwd_cb cb))                \
    X(1, 1, void, SSL_CTX_set_security_level, (void* ctx, int level))                              \
    X(1, 1, void*, SSL_new, (void* ctx))                                                           \
    X(1, 1, int, SSL_clear, (void* ssl))                                                           \
    X(1, 1, void*, SSL_get_session, (const void* ssl))                                             \
    X(1, 1, long, SSL_SESSION_set_timeout, (void* sess, long t))                                   \
    X(1, 1, int, SSL_set_fd, (void* ssl, int fd))                                                  \
    X(1, 1, void, SSL_set_accept_state, (void* ssl))                                               \
    X(1, 1, void, SSL_set_connect_state, (void* ssl))                                              \
    X(1, 1, int, SSL_do_handshake, (void* ssl))                                                    \
    X(1, 1, int, SSL_connect, (void* ssl))                                                         \
    X(1, 1, void, SSL_free, (void* ssl))                                                           \
    X(1, 1, int, SSL_read, (void* ssl, void* buf, int num))                                        \
    X(1, 1, int, SSL_peek, (void* ssl, void* buf, int num))                                        \
    X(1, 1, int, SSL_write, (void* ssl, const void* buf, int num))                                 \
    X(1, 1, void, SSL_set_shutdown, (void* ssl, int mode))                                         \
    X(1, 1, int, SSL_shutdown, (void* ssl))                                                        \
    X(1, 1, int, SSL_get_error, (const void* ssl, int ret))                                        \
    X(1, 1, long, SSL_get_verify_result, (const void* ssl))                                        \
    X(1, 2, int, OPENSSL_init_ssl, (uint64_t opts, const void* settings))                          \
    X(1, 2, int, SSL_library_init, (void))                                                         \
    X(1, 2, void, SSL_load_error_strings, (void))                                                  \
    X(1, 0, const void*, TLS_server_method, (void))                                                \
    X(1, 0, const void*, TLS_client_method, (void))                                                \
    X(1, 0, void, SSL_set_not_resumable_session_callback, (void* ssl, vio_ssl_resumable_cb cb))    \
    X(1, 0, const void*, TLCP_server_method, (void))                                               \
    X(1, 0, const void*, TLCP_client_method, (void))                                               \
    X(1, 0, int, SSL_CTX_use_gm_certificate_file,                                                  \
      (void* ctx, const char* file, int type, int usage))                                          \
    X(1, 0, int, SSL_CTX_use_gm_PrivateKey_file,                                                   \
      (void* ctx, const char* file, int type, int usage))                                          \
    X(1, 0, uint64_t, SSL_CTX_set_options, (void* ctx, uint64_t op))                               \
    X(1, 0, int, SSL_CTX_set_cipher_list, (void* ctx, const char* list))                           \
    X(1, 0, int, SSL_CTX_get_security_level, (const void* ctx))                                    \
    X(1, 0, void*, SSL_CTX_get0_param, (void* ctx))                                                \
    X(1, 0, void*, SSL_get0_param, (void* ssl))                                                    \
    X(1, 0, int, SSL_CTX_set_ex_data, (void* ctx, int idx, void* data))                            \
    X(1, 0, void*, SSL_CTX_get_ex_data, (const void* ctx, int idx))

#define VIO_SSL_FIELD(lib, req, ret, name, params) ret(*name) params;

typedef struct vio_ssl_func_lib {
    void* crypto; /* libcrypto handle, null when not loaded */
    void* ssl; /* libssl handle, null when not loaded */
    VIO_SSL_ENTRIES(VIO_SSL_FIELD)
} vio_ssl_func_lib;

#undef VIO_SSL_FIELD

/* The table of the loaded libraries (all null while none is loaded). */
extern vio_ssl_func_lib ssl_func_lib;
/* The server context, the HTTPS client context; null until made. */
extern void* ssl_server_ctx;
extern void* sslctx_http;

/* SSL_CTX_ctrl commands, verify modes and file types of the library interface. */
#define VIO_SSL_CTRL_SET_SESS_CACHE_SIZE 42
#define VIO_SSL_CTRL_SET_MIN_PROTO_VERSION 123
#define VIO_SSL_CTRL_GET_MIN_PROTO_VERSION 130
#define VIO_SSL_VERIFY_NONE 0
#define VIO_SSL_VERIFY_PEER 1
#define VIO_SSL_VERIFY_FAIL_IF_NO_PEER_CERT 2
#define VIO_SSL_VERIFY_CLIENT_ONCE 4
#define VIO_SSL_FILETYPE_PEM 1
#define VIO_SSL_TLS1_2_VERSION 0x0303
#define VIO_SSL_NID_COMMON_NAME 13
/* The security level of a library without SSL_CTX_get_security_level. */
#define VIO_SSL_DEFAULT_SECURITY_LEVEL 1

/* 1 while the client side is prepared (vio_ssl_client_init). */
int32_t vio_ssl_client_prepared(void);
/* 1 when every TLCP entry point of the loaded libssl resolved. */
int32_t vio_ssl_has_tlcp(void);

/* The library's error queue to the event log (event 233), one line per entry. */
void vio_ssl_report_errors(void);
/* The library's verdict unchanged. */
int vio_ssl_verify_callback(int ok, void* store_ctx);
/* The locking callbacks and their mutexes, for libraries that still take them;
 * nothing with 1.1 and 3. */
void vio_ssl_create_locks(void);
void vio_ssl_destroy_locks(void);
/* Finds dir "/" name (at most 256 characters) as named or, failing that, in the
 * bin folder under XQ_HOME; the found path goes to out (257 bytes): 1, else 0. */
int32_t vio_ssl_find_file(const char* dir, const char* name, char* out);
/* The server's certificate directory: "server_ssl" in the bin folder under XQ_HOME,
 * else beside the running program; 1 with the path in out (257 bytes), else 0. */
int32_t vio_ssl_server_dir(char* out);
/* The directory sub (a relative path) in the bin folder under XQ_HOME, else beside
 * the running program; 1 with the path in out (257 bytes), else 0. */
int32_t vio_ssl_product_dir(const char* sub, char* out);

}  // extern "C"

#endif
