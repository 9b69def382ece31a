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
#define VIO_IP_LEN 193       /* peer address text with its terminator */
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
    int64_t sock;      /* 0 means none */
    int64_t sock_copy; /* written with sock by xq_vio_setsocket */
    uint8_t peer_sockaddr[VIO_SOCKADDR_LEN];
    void* udp; /* reliable-UDP state, null for other transports */
    char peer_ip[VIO_IP_LEN];
    char peer_mac[VIO_MAC_LEN];
    int32_t local_flag; /* 1 when the peer is on this host */
    int32_t kind;       /* VIO_KIND_* */
    void* rdma_conn;    /* RDMA connection state and buffers */
    void* rdma_buf;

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

    void* ssl;        /* TLS connection object while the port runs over TLS */
    void* gmssl_conn; /* TLCP connection state */
    int32_t proxy_flag; /* 0 none, 1 PROXY header expected, 2 examined */
    char* proxy_addr;   /* VIO_IP_LEN bytes: the client the PROXY header announced */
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
XQ_API int32_t viounixsocket_peer_addr(vio* v, char* ip_out, uint16_t* port_out,
                                       int32_t with_mac);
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

/* ================================================================ TLCP clients
 *
 * Error codes of the client contexts (the err output). */
#define VIO_TLS_ERR_NOT_PREPARED 2021 /* client not prepared or entry points missing */

/* The GmSSL library for TLCP clients, loaded once per process: 1, or 0 when it
 * cannot be loaded (TLCP over GmSSL is then unavailable). Start-up and tear-down
 * of the call interface call the pair under their own serialisation. */
XQ_API int32_t vio_gmssl_client_init(void);
XQ_API void vio_gmssl_client_destroy(void);
/* A GmSSL client context for the user's certificates in ssl_path (empty: the
 * default directory of the user), the key opened with key_pwd; null with *err set
 * when none can be made (2021 while the client is not prepared). case_flag is not
 * used. The port that ran the handshake owns the context (vio_gmssl_client_close). */
XQ_API void* vio_gmssl_client_startup(const char* user, int32_t case_flag, int32_t* err,
                               const char* ssl_path, const char* key_pwd);
/* Runs the TLCP handshake on the connected socket of v within timeout_ms and
 * switches v to VIO_KIND_GMSSL: 1; 0 on failure with v's kind unchanged. */
XQ_API int32_t vio_gmssl_client_connect(void* ctx, vio* v, uint32_t timeout_ms);
/* Releases a context of vio_gmssl_client_startup; null is ignored. */
XQ_API void vio_gmssl_client_close(void* ctx);

/* A TLCP client context over the TLS library with the sign and encryption pairs
 * of dir; null with *err set when none can be made (2021 while the TLS client is
 * not prepared or the library lacks the TLCP entry points). The caller frees it as
 * a TLS client context. */
XQ_API void* vio_ssl_tlcp_client_startup(int32_t* err, const char* dir);

XQ_EXTERN_C_END

#endif
