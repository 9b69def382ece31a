/* The per-connection I/O object: the socket of a port, its peer's address and the
 * eleven transport operations of its kind. The layers above never touch a socket
 * directly; they call the operation slots, which hold the functions of the kind
 * that xq_vio_reset installed.
 *
 * A vio belongs to one port and is used by the thread that holds the port's
 * exchange; the operations take no locks. The interface helpers at the end use
 * only local sockets and buffers and may run in any thread. */
#ifndef XQ_VIO_H
#define XQ_VIO_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* Transport kinds. VIO_KIND_CLOSED is not a transport: it marks a closed vio, and
 * every close operation returns at once when it finds it. */
#define VIO_KIND_TCP 0
#define VIO_KIND_SSL 1
#define VIO_KIND_IPC 2
#define VIO_KIND_CLOSED 3
#define VIO_KIND_UDP 4
#define VIO_KIND_RDMA 5
#define VIO_KIND_UNIX 6
#define VIO_KIND_GMSSL 7

#define VIO_SOCKADDR_LEN 128
#define VIO_IP_LEN 193 /* peer address text with its terminator */
#define VIO_MAC_LEN 67
#define VIO_ZID_NAME_LEN 129 /* one interface name of xq_vio_get_zid */

/* Indexes of timeout_ms and the which argument of settimeout. */
#define VIO_TIMEOUT_READ 0
#define VIO_TIMEOUT_WRITE 1

typedef struct vio vio;

typedef int32_t (*vio_errno_fn)(void);
typedef int32_t (*vio_io_fn)(vio* v, void* buf, uint32_t len);
typedef int32_t (*vio_keepalive_fn)(vio* v, int32_t on);
typedef int32_t (*vio_sock_fn)(vio* v);
typedef int32_t (*vio_peer_addr_fn)(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac);
typedef void (*vio_settimeout_fn)(vio* v, int32_t which, uint32_t ms);
typedef void (*vio_free_fn)(vio* v);

struct vio {
    int64_t sock; /* 0 means none */
    int64_t sock_copy; /* written with sock by xq_vio_setsocket */
    uint8_t peer_sockaddr[VIO_SOCKADDR_LEN];
    void* udp; /* reliable-UDP state, null for other transports */
    char peer_ip[VIO_IP_LEN];
    char peer_mac[VIO_MAC_LEN];
    int32_t local_flag; /* 1 when the peer is on this host */
    int32_t kind; /* VIO_KIND_* */
    void* rdma_conn_res; /* RDMA connection resources (rdma_conn) */
    void* rdma_send_mr; /* region covering what is sent next; null: register per send */
    void* rdma_send_obj; /* released once the last piece of the send has completed */
    uint8_t rdma_send_obj_type;
    void* rdma_send_env; /* environment of that release */

    /* The operation table, in slot order. */
    vio_errno_fn op_errno;
    vio_io_fn op_recv;
    vio_io_fn op_peek;
    vio_io_fn op_send;
    vio_keepalive_fn op_setkeepalive;
    vio_sock_fn op_setnodelay;
    vio_peer_addr_fn op_peer_addr;
    vio_sock_fn op_close;
    vio_settimeout_fn op_settimeout;
    vio_free_fn op_free;
    vio_sock_fn op_reset_linger;

    void* ssl; /* TLS connection object while the port runs over TLS */
    void* gmssl_conn; /* TLCP connection state */
    int32_t proxy_flag; /* 0 none, 1 PROXY header expected, 2 examined */
    char* proxy_addr; /* VIO_IP_LEN bytes: the client the PROXY header announced */
    uint32_t timeout_ms[2]; /* read, write: as last set by settimeout */
};

/* Stores kind and installs its operation table. Kinds other than 1, 5 and 7 get
 * the socket operations; kind 6 leaves the keep-alive, no-delay and linger slots
 * as they were (empty after a port initialisation: never call them on a
 * unix-domain port). */
XQ_API void xq_vio_reset(vio* v, int32_t kind);
/* Binds a descriptor: sock and sock_copy. */
XQ_API void xq_vio_setsocket(vio* v, int64_t sock);

/* Plain-socket operations. recv, peek and send answer the bytes moved or -1 (also,
 * without a system call, when sock is 0); recv repeats a read interrupted by a
 * signal, send makes one write, peek never blocks and leaves the bytes queued. */
XQ_API int32_t viosocket_errno(void);
XQ_API int32_t viosocket_recv(vio* v, void* buf, uint32_t len);
XQ_API int32_t viosocket_peek(vio* v, void* buf, uint32_t len);
XQ_API int32_t viosocket_send(vio* v, void* data, uint32_t len);
/* TCP_NODELAY on, then SO_LINGER {1, 0} (a later close resets the connection);
 * answers the linger option's result (0 or -1); -1 without a socket. */
XQ_API int32_t viosocket_setnodelay(vio* v);
/* SO_LINGER {0, 0}: 0, or -1 on failure or without a socket. */
XQ_API int32_t viosocket_reset_linger(vio* v);
/* SO_KEEPALIVE on or off: 0, or -1 on failure or without a socket. */
XQ_API int32_t viosocket_setkeepalive(vio* v, int32_t on);
/* Accepts the TCP acknowledgement time-out of the port; no socket option is set
 * from it. 0, or -1 without a socket. */
XQ_API int32_t viosocket_set_tcp_ack_timeout(vio* v, uint32_t timeout);
/* SO_RCVTIMEO (which 0) or SO_SNDTIMEO (else) to ms (0: none); ms is stored in
 * timeout_ms[which] only when the option was set. Nothing for kind 2 or without a
 * socket (sock 0 or below). */
XQ_API void viosocket_settimeout(vio* v, int32_t which, uint32_t ms);
/* Closes once: 0 at once on a closed vio; else kind becomes 3 and an open socket is
 * shut down and closed (0, or -1 when close failed). */
XQ_API int32_t viosocket_close(vio* v);
XQ_API int32_t viosocket_close_low(vio* v, int32_t flag);
XQ_API void viosocket_free(vio* v);
/* The peer's address text (into ip_out, VIO_IP_LEN bytes) and port: 0, or 1
 * without a socket or when getpeername fails. with_mac clears peer_mac. */
XQ_API int32_t viosocket_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac);
/* A unix-domain peer has no address: 1. */
XQ_API int32_t viounixsocket_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac);
/* Unix-domain sockets keep no time-outs: nothing. */
XQ_API void viounixsocket_settimeout(vio* v, int32_t which, uint32_t ms);
/* 0 readable, 100 nothing within seconds * 1000 + ms, -6007 without a socket, on a
 * poll failure or an error condition (which wins over readable). */
XQ_API int32_t viosocket_poll(vio* v, uint32_t seconds, uint32_t ms);
/* O_NONBLOCK on or off: 0 or -1. */
XQ_API int32_t viosocket_set_nonblock(vio* v, int32_t on);

/* shutdown of both directions, then close: 0, or -1 when close fails. */
XQ_API int32_t vio_close_sock(int64_t sock);
/* As vio_close_sock; a non-empty path is then unlinked and that result returned. */
XQ_API int32_t vio_close_unix_sock(int64_t sock, const char* path);

/* Interface names (at most 20) into names, VIO_ZID_NAME_LEN bytes each: the count,
 * 0 when they cannot be listed. REQUIRES: names holds 20 entries. */
XQ_API int32_t xq_vio_get_zid(char* names);
/* 1 when the text holds a colon and begins with "fe80:" ignoring case, else 0. */
XQ_API int32_t xq_vio_is_ipv6_link_local(const char* ip);
/* Dotted text of an IPv4 address in network order. REQUIRES: out holds 16 bytes. */
XQ_API void xq_vio_inet_ntoa(uint32_t addr, char* out);
/* The interface whose IPv4 address equals ip (exact 1) or, failing that, the first
 * whose address contains ip cut at its last dot (exact 0): 0 with name set (empty
 * when none matched), -1 when the interfaces cannot be read. REQUIRES: name holds
 * VIO_ZID_NAME_LEN bytes. */
XQ_API int32_t xq_vio_get_eth_name_by_ip(const char* ip, char* name, int32_t* exact);
/* Clears peer_mac. */
XQ_API void xq_vio_get_mac(vio* v);

/* ================================================================ TLS over OpenSSL
 *
 * libcrypto and libssl are loaded at run time (never linked): by name through
 * xq_dlopen2, "libcrypto.so.3" then "libcrypto.so", "libssl.so.3" then "libssl.so",
 * or from a directory given by the caller. The libraries, the preparation flag of
 * the client, the server context and the HTTPS client context are process-wide;
 * loading, preparation, server start and every destroy run in the thread that
 * starts or stops the library or the server, not concurrently with handshakes.
 *
 * TLS modes (the kind argument of the context and handshake functions):
 *   1 certificates on both sides; the port switches to the TLS operations (kind 1).
 *   2 the same handshake, then the port keeps its plain-socket operations: both
 *     sides are authenticated, but the messages that follow travel unprotected.
 *   4 encryption only: no certificate is loaded or checked on either side, so the
 *     peer is not authenticated (a man in the middle is not detected). Kind 1.
 *   5 server authentication only; the client presents no certificate. Kind 1.
 *   6 TLCP over a TLCP-capable libssl with sign and encryption pairs. Kind 1.
 * In modes 1 and 5 the client checks the server's certificate against the host it
 * connected to (vio_ssl_client_set_host, else the peer's address).
 *
 * Error codes of the client contexts (the err output). */
#define VIO_TLS_ERR_NOT_PREPARED 2021 /* client not prepared or entry points missing */
#define VIO_TLS_ERR_NO_CA 2022 /* "ca-cert.pem" missing */
#define VIO_TLS_ERR_NO_CERT 2023 /* client certificate (TLCP: any of the four) */
#define VIO_TLS_ERR_USER 2024 /* common name differs from the user name */
#define VIO_TLS_ERR_NO_KEY 2025 /* "client-key.pem" missing */
#define VIO_TLS_ERR_CTX 2026 /* the context cannot be created */
#define VIO_TLS_ERR_VERIFY_PATHS 2027 /* neither the CA file nor the default paths */
#define VIO_TLS_ERR_CHAIN 2028 /* the certificate chain does not load */
#define VIO_TLS_ERR_KEY 2029 /* the key (TLCP: a pair or the cipher list) */
#define VIO_TLS_ERR_KEY_MISMATCH 2030 /* key and certificate do not match */

/* Login verification results. */
#define VIO_TLS_CERT_EXPIRED -990
#define VIO_TLS_CERT_NOT_YET_VALID -991

/* Opens both libraries and resolves the entry points: 1, or 0 with both handles
 * null (a missing required entry point closes what was opened; the failure is in
 * the event log). 1 at once when loaded. dir null or empty: the default names;
 * else vio_load_ssl_lib_with_path. */
XQ_API int32_t vio_load_ssl_lib_low(const char* dir);
/* dir[/] + "libcrypto.so.3", then + "libcrypto.so", and the same for libssl, each
 * opened exactly as named; a name whose path passes 256 characters is skipped, as
 * is a directory longer than 256. 1 or 0. */
XQ_API int32_t vio_load_ssl_lib_with_path(const char* dir);
XQ_API int32_t vio_load_ssl_lib(void);
XQ_API int32_t vio_load_ssl_lib_client(const char* dir);
/* Closes both libraries and clears the table. */
XQ_API void vio_close_ssl_lib(void);
/* Library start and its error strings: the library's result (1 success). */
XQ_API int32_t vio_ssl_libray_init(void);
XQ_API int32_t vio_ssl_load_error_strings(void);

/* Prepares the client side once: libraries (from dir, null for the default
 * names), library start, error strings, locking callbacks where needed. 1 or 0. */
XQ_API int32_t vio_ssl_client_init(const char* dir);
/* A bare client context (the version-flexible method, else TLSv1 with TLS 1.2 as
 * the least version), no certificates or verification set; the caller owns it
 * (vio_ssl_client_close). Null with *err 2021 or 2026. */
XQ_API void* vio_ssl_client_init_ex(int32_t* err);
/* A client context for mode from the files of dir: "ca-cert.pem" (modes other than
 * 4), "client-cert.pem" whose common name equals user ignoring case and
 * "client-key.pem" (modes 1, 2, 6), the key opened with key_pwd when it is not
 * empty; security level as given. Null with *err set to a VIO_TLS_ERR_* code and
 * the code's text on standard error. case_flag, out and unused are not read. The
 * caller owns the context (the port: vio_ssl_client_close at its release). */
XQ_API void* vio_ssl_client_startup(const char* user, int32_t case_flag, int32_t* err,
                                    const char* dir, char* out, void* unused, const char* key_pwd,
                                    int32_t level, int32_t mode);
/* A client context with nothing set; null with *err 2026. */
XQ_API void* vio_ssl_client_startup_only_encryption(int32_t* err);
/* Installs the PEM key of path, opened with password, in ctx: 0 or -1. */
XQ_API int32_t vio_ssl_ctx_use_privatekey_file_pass(void* ctx, const char* path,
                                                    const char* password);
/* The name (or, for an address text, the address) the server's certificate must
 * carry, for the handshakes of modes 1 and 5 over ctx: 1, or 0 when it cannot be
 * set (the handshake then fails). */
XQ_API int32_t vio_ssl_client_set_host(void* ctx, const char* host);
/* Frees a client context; null is ignored. */
XQ_API void vio_ssl_client_close(void* ctx);
/* Undoes vio_ssl_client_init: callbacks, locks, both libraries. */
XQ_API void vio_ssl_client_destroy(void);

/* The process's server context from the files of "server_ssl" in the product's
 * bin folder (XQ_HOME, else beside the running program): 0 (also when it exists),
 * -1. min_proto nonzero sets the minimum protocol version (a refusal is only
 * logged). Modes 1 and 2 require a client certificate, 4 and 5 ask for none, 6
 * builds the TLCP context. */
XQ_API int32_t vio_ssl_server_init(int32_t min_proto, int32_t level, int32_t mode);
XQ_API int32_t vio_ssl_tlcp_server_init(void);
XQ_API void vio_ssl_server_destroy(void);
/* 1 when the server context exists. */
XQ_API int32_t vio_check_tls(void);

/* The HTTPS client context (peer verification against the default paths): 1 or 0;
 * destroy frees it (and the libraries when no server context exists). */
XQ_API int32_t vio_ssl_http_init(void);
XQ_API void vio_ssl_http_destroy(void);

/* Handshakes on the connected socket of v. timeout (ms, 0 none) bounds the
 * handshake through the socket's time-outs, which are restored afterwards, and is
 * also given to the session. Modes 1, 4, 5, 6 switch v to kind 1; mode 2 keeps its
 * kind. 1 done; 0 on failure with v's former kind restored, no connection object
 * and the socket left open for the caller. The accept retries want-read and
 * want-write until the bound; the connect makes one attempt. */
XQ_API int32_t vio_ssl_server_accept(vio* v, uint32_t timeout, int32_t mode);
XQ_API int32_t vio_ssl_client_connect(void* ctx, vio* v, uint32_t timeout, int32_t mode);
/* As the connect through SSL_connect, always kind 1. */
XQ_API int32_t vio_ssl_client_connect_ex(void* ctx, vio* v, uint32_t timeout);
XQ_API int32_t vio_ssl_http_connect(vio* v, uint32_t timeout);
/* Modes 1, 4, 5: the peer-certificate verify result 9 or 13 gives -991, 10 or 14
 * -990; otherwise 0. The server variant answers 0 without a server context. */
XQ_API int32_t vio_ssl_server_login_verify(vio* v, int32_t mode);
XQ_API int32_t vio_ssl_client_login_verify(vio* v, int32_t mode);
XQ_API int32_t vio_ssl_type(vio* v);
XQ_API int64_t vio_ssl_fd(vio* v);

/* Kind-1 operations. recv, peek and send answer the library's result; after a
 * negative one errno holds the SSL error code (2 want read, 3 want write, 1, 5,
 * ...). Want-read and want-write are retried after yielding while that direction
 * has no time-out (timeout_ms); with one, they end the call at its expiry. */
XQ_API int32_t vio_ssl_errno(void);
XQ_API int32_t vio_ssl_recv(vio* v, void* buf, uint32_t len);
XQ_API int32_t vio_ssl_peek(vio* v, void* buf, uint32_t len);
XQ_API int32_t vio_ssl_send(vio* v, void* data, uint32_t len);
XQ_API int32_t vio_ssl_setkeepalive(vio* v, int32_t on);
XQ_API int32_t vio_ssl_setnodelay(vio* v);
XQ_API int32_t vio_ssl_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac);
/* Shuts the TLS session down unless it failed, closes the socket, kind 3: 0 or -1;
 * 0 at once on a closed vio. */
XQ_API int32_t vio_ssl_close(vio* v);
XQ_API void vio_ssl_settimeout(vio* v, int32_t which, uint32_t ms);
/* Frees the connection object. */
XQ_API void vio_ssl_free(vio* v);
XQ_API int32_t vio_ssl_reset_linger(vio* v);

/* ================================================================ TLCP over GmSSL
 *
 * TLCP 1.1 (SM2 sign and encryption certificates, suite ECC-SM4-CBC-SM3) through
 * the GmSSL library, loaded at run time through xq_dlopen2: "libgmssl.so.3", then
 * "libgmssl.so" (the product's bin folder first, never the working directory).
 * The library, the client's preparation flag and the server context are
 * process-wide: loading, preparation, server start and every destroy run in the
 * thread that starts or stops the library or the server, not concurrently with
 * handshakes. Handshakes and the kind-7 operations run in the thread that owns
 * the port. Texts of failures go to standard error. */

/* Loads the library and resolves its entry points (all but the DER encoder of SM2
 * keys are required): 1 (at once when loaded), or 0 with nothing loaded. */
XQ_API int32_t vio_load_gmssl_lib(void);
XQ_API void vio_close_gmssl_lib(void);

/* The library for TLCP clients, loaded once per process: 1, or 0 when it cannot
 * be loaded (TLCP over GmSSL is then unavailable). Start-up and tear-down of the
 * call interface call the pair under their own serialisation. */
XQ_API int32_t vio_gmssl_client_init(void);
XQ_API void vio_gmssl_client_destroy(void);
/* A client context for the user's certificates "rootcacert.pem", "clientcert.pem"
 * and "clientkey.pem" (key opened with key_pwd) in ssl_path, or, when it is empty,
 * in "client_gmssl/<user>" (one leading "/" of a user name of two or more
 * characters whose second is no "/" is dropped); each file as named or in the bin
 * folder under XQ_HOME. Null with *err: 2021 client not prepared, 2029 no key
 * password, 2022 / 2023 / 2025 a file missing, 2026 the context cannot be made.
 * case_flag is not used. The port that ran the handshake owns the context
 * (vio_gmssl_client_close). */
XQ_API void* vio_gmssl_client_startup(const char* user, int32_t case_flag, int32_t* err,
                                      const char* ssl_path, const char* key_pwd);
/* Releases a context of vio_gmssl_client_startup; null is ignored. */
XQ_API void vio_gmssl_client_close(void* ctx);

/* The process's server context from "server_gmssl" in the bin folder under XQ_HOME
 * (else beside the running program): "double_certs.pem", "signkey.pem" and
 * "enckey.pem" opened with the two passwords (both required), and, when present,
 * "cacert.pem", which makes the server verify its clients (without it no client
 * is verified, and a warning says so). 0 (also when it exists) or -1. */
XQ_API int32_t vio_gmssl_server_init(const char* sign_key_pwd, const char* enc_key_pwd);
XQ_API void vio_gmssl_server_destroy(void);

/* The TLCP handshake on the connected socket of v within timeout_ms (through the
 * port's time-outs, set back to none afterwards): 1 with v switched to
 * VIO_KIND_GMSSL; 0 on failure with v's former kind restored and the socket left
 * open for the caller. The accept needs the server context. */
XQ_API int32_t vio_gmssl_client_connect(void* ctx, vio* v, uint32_t timeout_ms);
XQ_API int32_t vio_gmssl_server_accept(vio* v, uint32_t timeout_ms);

/* Kind-7 operations. recv answers the bytes received, or the library's result (0
 * or negative); peek only tells whether encrypted bytes wait on the socket (never
 * blocks; -1 without a socket); send goes out in pieces of at most 16,352 bytes
 * and answers the whole length, or the first result of the library other than 1.
 * close shuts the session down (not in a process that runs the server without
 * having prepared the client), clears the connection state and closes the socket:
 * 0, or -1 when close failed; kind 3 afterwards. free releases the state. */
XQ_API int32_t vio_gmssl_errno(void);
XQ_API int32_t vio_gmssl_recv(vio* v, void* buf, uint32_t len);
XQ_API int32_t vio_gmssl_peek(vio* v, void* buf, uint32_t len);
XQ_API int32_t vio_gmssl_send(vio* v, void* data, uint32_t len);
XQ_API int32_t vio_gmssl_setkeepalive(vio* v, int32_t on);
XQ_API int32_t vio_gmssl_setnodelay(vio* v);
XQ_API int32_t vio_gmssl_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac);
XQ_API int32_t vio_gmssl_close(vio* v);
XQ_API void vio_gmssl_settimeout(vio* v, int32_t which, uint32_t ms);
XQ_API void vio_gmssl_free(vio* v);
XQ_API int32_t vio_gmssl_reset_linger(vio* v);

/* Checks a user's DER certificate (hardware-key logins) against the CA of the
 * product's "server_ukey/gmssl" or "server_ukey" ("ca-cert.pem"), else
 * "server_gmssl" ("cacert.pem"), and takes its common name (with terminator, into
 * cn of cn_size bytes) and the DER form of its SM2 public key: a key shorter than
 * 257 bytes is copied into the buffer *pubkey points to (REQUIRES: 256 bytes); a
 * longer one into a block from env's memory that replaces *pubkey (the caller
 * frees it with mem_free). 0, or -7094 library not loadable, -503 no memory,
 * -2429 no CA, -2426 not verified, -2427 not a valid certificate, a common name
 * longer than cn holds included. */
typedef struct xqenv xqenv;
XQ_API int32_t vio_cert_get_info(xqenv* env, const uint8_t* cert, uint32_t cert_len, char* cn,
                                 uint32_t cn_size, uint8_t** pubkey, uint32_t* pubkey_len);

/* A TLCP client context over the TLS library with the sign and encryption pairs
 * of dir; null with *err set when none can be made (2021 while the TLS client is
 * not prepared or the library lacks the TLCP entry points, 2023 a file missing,
 * 2026, 2029). The caller frees it as a TLS client context. */
XQ_API void* vio_ssl_tlcp_client_startup(int32_t* err, const char* dir);

/* ================================================================ LDAP binds
 *
 * A server checks a user's distinguished name and password against a directory
 * with simple binds on one process-wide session to host:389, protocol version 3,
 * protected by StartTLS (no bind runs on a session without TLS). libldap is
 * loaded at run time through xq_dlopen2: "libldap-2.5.so.0", then "libldap.so.2",
 * then "libldap.so". The three calls below are serialised by a process-wide
 * mutex; binds change the identity of the one session in turn. The certificate
 * check of StartTLS follows libldap's own settings (LDAPTLS_CACERT,
 * LDAPTLS_REQCERT, ldap.conf). Texts go to standard output when console printing
 * is on. */
#define VIO_LDAP_ERR_AUTH (-2513) /* "LDAP authentication failed" */

/* Loads the library and the eight entry points it needs: 1, or 0 (nothing stays
 * loaded; the event log names the library when none opened). */
XQ_API int32_t vio_load_ldap_lib(void);
/* Opens the session to host with StartTLS: 0, or VIO_LDAP_ERR_AUTH. An empty host
 * returns 0 and loads nothing. A session open before is unbound first. */
XQ_API int32_t vio_ldap_init(const char* host);
/* A simple bind of dn with pwd on the session: 0 accepted, else
 * VIO_LDAP_ERR_AUTH (also without a session, and for an empty password, which
 * never reaches the directory). */
XQ_API int32_t xq_ldap_auth_ssl(const char* dn, const char* pwd);
/* Unbinds the session, closes the library and frees its record; nothing when it
 * was never loaded. */
XQ_API void vio_ldap_destroy(void);

XQ_EXTERN_C_END

#endif
