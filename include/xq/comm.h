/* The communication layer: the connection endpoint comm_port with its I/O object,
 * connecting over TCP or a unix-domain socket, byte and message transfer with the
 * layer's retry and time-out rules, and the message envelope (compression,
 * encryption with a digest, check byte or CRC32 tail) of the client protocol.
 *
 * A port is used by one thread at a time; its work buffers are its own. The
 * layer's globals are written at start-up only, without a lock.
 *
 * Transport functions answer 1 or 0 and leave the reason in the port (err_code:
 * the OS error number or a client code 2000-2023; err_msg: its text). Envelope
 * functions answer 0 or a negative code (-6007 transport or integrity, -6008
 * receive buffer or uncompress, -6009 compress, -6148 encrypt, -6153 decrypt).
 * Nothing here pushes on an error stack. */
#ifndef XQ_COMM_H
#define XQ_COMM_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/os.h"
#include "xq/vio.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct rt_memobj rt_memobj;
typedef struct comm_zid_adapt comm_zid_adapt; /* IPv6 zone-id adaptation list */
typedef struct comm_zid_node comm_zid_node; /* one remembered zone id of that list */

#define COMM_PORT_TAG 80
#define COMM_DEFAULT_PORT 5236
#define COMM_DEFAULT_HOST "127.0.0.1"
#define COMM_CONN_TIMEOUT_DEFAULT 5000
#define COMM_ERR_MSG_LEN 512
#define COMM_HOST_LEN 130
#define COMM_KEY_AREA_LEN 256
#define COMM_SESSION_KEY_OFF 128 /* the session key: second half of key_area */
#define COMM_SESSION_KEY_LEN 64 /* bytes of it the envelope uses */

#define COMM_MSG_HDR_LEN 64
#define COMM_MSG_LEN_OFF 6
#define COMM_MSG_MAX_LEN 0x20000000u /* a whole message, header included */
#define COMM_MSG_BUF_MIN 32640u /* smallest work buffer */
#define COMM_MSG_BUF_KEEP 65280u /* larger work buffers go back after a receive */
#define COMM_MSG_TAIL_LEN 4 /* CRC32 tail */

/* Compression (cpr_mode, cpr_alg). */
#define COMM_CPR_OFF 0
#define COMM_CPR_ALL 1 /* every message longer than its header */
#define COMM_CPR_REMOTE 2 /* messages above 8192 bytes to peers not on this host */
#define COMM_CPR_ZLIB 0
#define COMM_CPR_SNAPPY 1
#define COMM_CPR_NONE 255

/* crc_flag. */
#define COMM_CRC_OFF 0
#define COMM_CRC_ON 1
#define COMM_CRC_NEXT 2 /* one more message with the check byte, then the tail */

/* Client error codes (err_code) with texts in xq_client_errors. */
#define CR_MIN_ERROR 2000
#define CR_MAX_ERROR 2023
#define CR_UNKNOWN_ERROR 2000
#define CR_SOCKET_CREATE_ERROR 2001
#define CR_CONNECTION_ERROR 2002
#define CR_CONN_HOST_ERROR 2003
#define CR_IPSOCK_ERROR 2004
#define CR_OUT_OF_MEMORY 2008
#define CR_MSG_TOO_LONG 2019

/* A System V semaphore set of one semaphore (number 0), used as a semaphore or
 * as a mutex; -1 in a field means none. */
typedef struct ipc_sema {
    int32_t key;
    int32_t id;
} ipc_sema;

/* Same-host IPC state of a kind-2 port (and of the listener segment during a
 * connect); only set up for that kind. */
typedef struct ipc_info {
    char marker; /* 'S' this process made the objects and removes them; 'C' a
                      * client's record, whose release only detaches */
    int32_t shm_id; /* -1 none */
    int32_t key; /* -1 none */
    int32_t size; /* -1 none */
    int32_t conn_no; /* given by the listener; -1 none */
    void* addr; /* attached segment, null when detached */
    ipc_sema read_sema; /* the server side signals after writing for the client */
    ipc_sema write_sema; /* the client signals after writing for the server side */
} ipc_info;

typedef struct comm_port {
    uint8_t tag;
    struct vio vio;
    uint32_t conn_timeout; /* ms; 0 a plain blocking connect */
    uint32_t send_timeout; /* ms, single-shot send */
    uint32_t recv_timeout; /* ms, single-shot and long-message receive */
    char err_msg[COMM_ERR_MSG_LEN];
    uint32_t err_code;
    char host[COMM_HOST_LEN];
    uint16_t port_no;
    uint32_t ack_timeout;
    int32_t cipher_id; /* -1 none */
    int32_t hash_id; /* -1 none */
    uint32_t digest_len;
    uint32_t reserved1;
    uint8_t key_area[COMM_KEY_AREA_LEN];
    void* psess; /* cipher plug-in session, null with the built-in ciphers */
    uint32_t kx_only;
    uint32_t user_unencrypt;
    uint8_t* cipher_buf;
    uint32_t cipher_buf_len;
    ipc_info ipc;
    uint8_t crc_flag;
    uint16_t cpr_mode;
    uint8_t cpr_alg;
    uint8_t* cpr_buf;
    uint32_t cpr_buf_len;
    void* ssl_sess;
    void* gmssl_sess;
    void* svr_buf;
    void* svr_buf_default;
    uint32_t reserved2;
    uint64_t send_cnt; /* a failed send adds 100 */
    uint64_t send_bytes;
    uint64_t recv_cnt;
    uint64_t recv_bytes;
    uint32_t stat_timing; /* 1: time each send and receive */
    uint64_t send_usec;
    uint64_t recv_usec;
    uint8_t switch_flag; /* read by the call interface only */
    uint8_t hb_timeout; /* non-zero: receives drop heart-beat answers */
    uint32_t reserved3;
    uint32_t err_report; /* 1: connect failures to stderr and the event log */
    uint64_t svr_value;
    uint32_t reserved4;
    struct cpr_zstream* cpr_stream; /* zlib states kept between messages; null until used */
} comm_port;

/* Handle of server programs: two words, the second the port. */
typedef struct comm_hdl {
    void* reserved;
    comm_port* port;
} comm_hdl;

/* Fifteen host callbacks of a server program; slot 10 (index 9) is data. */
typedef void (*comm_hook_fn)(void);
typedef int32_t (*comm_hook_ep2ap_fn)(xqenv* env, void* data, uint32_t len, comm_port* port,
                                      const char* file, int32_t line);
typedef struct comm_hook {
    comm_hook_fn h1, h2, h3, h4, h5, h6, h7, h8;
    comm_hook_ep2ap_fn h9;
    void* h10;
    comm_hook_fn h11, h12, h13, h14, h15;
} comm_hook;

/* ---------------------------------------------------------------- layer */

XQ_API extern int32_t global_comm_encrypt_id; /* -1 */
XQ_API extern int32_t global_ipv6_lsnr; /* 1 */
XQ_API extern comm_zid_adapt* global_comm_zid_adapt;
XQ_API extern void* gbl_localhost;
XQ_API extern comm_hook global_comm_hook;
/* Texts of the client codes, indexed by code - 2000; "%" conversions are filled by
 * the code that picks the row. */
XQ_API extern const char* const xq_client_errors[CR_MAX_ERROR - CR_MIN_ERROR + 1];

/* Layer start-up: stores ipv6_lsnr; 0, or -503 when the local address list cannot
 * be made. */
XQ_API int32_t comm_init(xqenv* env, int32_t zid_check, const char* zid_names, int32_t ipv6_lsnr,
                         uint32_t rdma1, uint32_t rdma2, uint32_t rdma3, uint32_t rdma4,
                         uint32_t rdma5);
XQ_API void comm_destroy(xqenv* env);
XQ_API int32_t comm_sys_init(xqenv* env, int32_t rdma_on, int32_t zid_check, const char* zid_names,
                             uint32_t rdma1, uint32_t rdma2, uint32_t rdma3, uint32_t rdma4,
                             uint32_t rdma5);
XQ_API void comm_dll_hook_init(comm_hook_fn h1, comm_hook_fn h2, comm_hook_fn h3, comm_hook_fn h4,
                               comm_hook_fn h5, comm_hook_fn h6, comm_hook_fn h7, comm_hook_fn h8,
                               comm_hook_ep2ap_fn h9, void* h10, comm_hook_fn h11, comm_hook_fn h12,
                               comm_hook_fn h13, comm_hook_fn h14, comm_hook_fn h15);
/* Hook slot 9 with the same arguments; -1 when it is not installed. */
XQ_API int32_t comm_xmal_ep2ap_conn_process_low(xqenv* env, void* data, uint32_t len,
                                                comm_port* port, const char* file, int32_t line);
XQ_API int32_t comm_get_global_comm_encrypt_id(void);
XQ_API void comm_set_global_comm_encrypt_id(int32_t id);

/* ---------------------------------------------------------------- ports */

/* Resets every field for a transport kind (connect time-out 5000, no compression,
 * no cipher, err_report 1, statistics zero) and returns port. */
XQ_API comm_port* comm_port_init_low(comm_port* port, int32_t kind);
XQ_API comm_port* comm_port_init(comm_port* port);
XQ_API comm_port* comm_port_init2(comm_port* port, int32_t kind, uint32_t timing);
XQ_API comm_port* comm_port_init_with_ack_timeout(comm_port* port, uint32_t ack);
XQ_API void comm_port_init_statistics(comm_port* port);
XQ_API void comm_port_set_msg_cpr(comm_port* port, uint16_t mode, uint8_t alg);
XQ_API uint8_t comm_port_get_crc_flag(comm_port* port);
/* 0 when the peer is on this host (local flag set), else non-zero. */
XQ_API int32_t comm_port_set_local_flag(comm_port* port);
XQ_API int32_t comm_port_get_local_flag(comm_port* port);
XQ_API int32_t comm_port_is_rdma(comm_port* port);
/* Releases the plug-in session through the named plug-in's release function. */
XQ_API void comm_port_free_psess(comm_port* port, const char* plugin_name);
/* Releases what the port holds and wipes the exchanged keys; the socket is not
 * closed (disconnect first). */
XQ_API void comm_port_deinit(xqenv* env, comm_port* port);
/* After a connect or accept: clears the single-shot time-outs and the error, and
 * switches no-delay on. 1. */
XQ_API int32_t xq_net_init(comm_port* port);
XQ_API void xq_net_local_init(comm_port* port);
/* Makes *buf a work buffer of at least size + 4 bytes (at least 32640 + 4),
 * recording size in *cap; a request above 0x20000000 frees it. On failure *buf is
 * null and *cap 0. */
XQ_API void comm_alloc_msg_buf(xqenv* env, uint8_t** buf, uint32_t* cap, uint32_t size);
XQ_API int32_t comm_hdl_create(xqenv* env, rt_memobj* memobj, comm_hdl** hdl);
XQ_API int32_t comm_hdl_destory(xqenv* env, rt_memobj* memobj, comm_hdl* hdl);

/* Connecting: 1 connected, 0 failed (err_code and err_msg set for TCP and unix
 * sockets). An empty host is "127.0.0.1", port 0 is 5236. For kind 6 the host is
 * the socket path. */
XQ_API int32_t comm_server_connect_port(xqenv* env, comm_port* port, const char* host,
                                        uint16_t port_no);
XQ_API int32_t comm_server_connect_port_inner(xqenv* env, comm_port* port, const char* host,
                                              uint16_t port_no, comm_zid_adapt* zid_list);
XQ_API int32_t comm_server_connect_port_low(xqenv* env, comm_port* port, const char* host,
                                            uint16_t port_no, int32_t report, void* rdma_arg,
                                            void* rdma_buf, int32_t async,
                                            comm_zid_adapt* zid_list);
/* 1 when closed (kinds 2 and 3: nothing to close). */
XQ_API int32_t comm_server_disconnect_port(comm_port* port);

/* ---------------------------------------------------------------- transport */

/* The retry rule: 1 retry, 0 give up; direction 1 receive, 0 send. */
XQ_API int32_t socket_err_should_retry(int32_t result, comm_port* port, uint32_t retries,
                                       int32_t direction, uint32_t elapsed_ms);

XQ_API int32_t comm_inet_server_connect_port(xqenv* env, comm_port* port, const char* host,
                                             uint16_t port_no, int32_t report, int32_t async,
                                             comm_zid_adapt* zid_list);
/* connect(2) result (0 connected): plain when timeout is 0, else bounded by the
 * socket's send time-out. flags bit 0 repeats an EINPROGRESS (at most 5 times). */
XQ_API int32_t xq_connect(vio* v, const void* addr, uint32_t addr_len, uint32_t timeout,
                          uint32_t flags);
XQ_API int32_t xq_connect_async(vio* v, const void* addr, uint32_t addr_len, uint32_t timeout,
                                uint32_t flags);
XQ_API void xq_conn_process_einprogss(vio* v, int32_t result, uint32_t retries);
/* A path that does not fit the address fails with ENAMETOOLONG (2002). */
XQ_API int32_t comm_unix_socket_server_connect(comm_port* port, const char* path, int32_t report);
XQ_API int32_t check_new_connection(comm_port* port, uint32_t ack_timeout, int32_t flag);
/* IPv4 address in network order, or -1 (0xFFFFFFFF). */
XQ_API uint32_t comm_get_host_addr(const char* name);

XQ_API int32_t data_send_inet(comm_port* port, const void* data, uint32_t len);
XQ_API int32_t data_send_inet_ex(comm_port* port, const void* data, uint32_t len);
/* 0, -6029 on a time-out, -6007 otherwise. */
XQ_API int32_t data_send_inet_ex2(xqenv* env, comm_port* port, const void* data, uint32_t len);
XQ_API int32_t data_recv_inet(comm_port* port, void* buf, uint32_t len);
/* 0 (also when the peer closed: *got holds the partial count), -6029, -6007. */
XQ_API int32_t data_recv_inet_ex2(xqenv* env, comm_port* port, void* buf, uint32_t len,
                                  uint32_t* got);
XQ_API int32_t data_recv_inet_once(comm_port* port, void* buf, uint32_t* got, uint32_t len);
/* 1 data, 100 nothing now, 0 failure. */
XQ_API int32_t data_recv_inet_once_try(comm_port* port, void* buf, uint32_t* got, uint32_t len);
/* REQUIRES: buf holds len + 1 bytes (the received bytes are terminated). */
XQ_API int32_t data_recv_inet_ex(comm_port* port, void* buf, uint32_t len);
XQ_API int32_t data_peek_inet_once(comm_port* port, void* buf, uint32_t* got, uint32_t len);
XQ_API int32_t comm_inet_msg_peek_retry(comm_port* port, uint32_t* n, uint8_t** buf, uint32_t len);
XQ_API int32_t comm_inet_msg_peek(comm_port* port, uint32_t* n, uint8_t** buf, uint32_t len);
XQ_API void comm_inet_set_errno(comm_port* port);

XQ_API int32_t comm_inet_msg_send(comm_port* port, const void* msg, uint32_t len);
/* One message, or several that arrived together, into *buf (buf_size bytes, at
 * least twice hdr_len). A longer message goes into a new block from memobj (or
 * mem_malloc_ex) handed back in *buf; the caller's block is never freed here. */
XQ_API int32_t comm_inet_msg_recv(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len,
                                  uint8_t** buf, uint32_t buf_size, uint32_t len_offset,
                                  uint32_t hdr_len);
XQ_API int32_t comm_inet_msg_recv_low(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len,
                                      uint8_t** buf, uint32_t buf_size, uint32_t len_offset,
                                      uint32_t hdr_len);
XQ_API int32_t comm_inet_msg_recv_more(xqenv* env, rt_memobj* memobj, comm_port* port,
                                       uint8_t** buf, uint32_t buf_size, uint32_t got,
                                       uint32_t total);
XQ_API int32_t comm_deal_msg_recv(comm_port* port, uint32_t* len, const uint8_t* buf, uint32_t got,
                                  uint32_t len_offset, uint32_t hdr_len);
XQ_API void comm_inet_set_oversize_error(comm_port* port, uint32_t size);
XQ_API int32_t comm_inet_msg_recv_for_ecs(xqenv* env, rt_memobj* memobj, comm_port* port,
                                          uint32_t min_len, uint32_t* len, uint8_t** buf,
                                          uint32_t buf_size);
XQ_API int32_t comm_inet_msg_recv_for_ecs_low(xqenv* env, rt_memobj* memobj, comm_port* port,
                                              uint32_t min_len, uint32_t* len, uint8_t** buf,
                                              uint32_t buf_size);
XQ_API int32_t comm_deal_complete_msg_for_ecs(comm_port* port, uint32_t* len, const uint8_t* buf,
                                              uint32_t got);
XQ_API int32_t comm_inet_msg_recv_one_mlet(comm_port* port, uint8_t* buf, uint32_t max_len,
                                           uint32_t first_len, int32_t first_try, uint32_t* len);
XQ_API int32_t comm_inet_msg_recv_fixed(comm_port* port, void* buf, uint32_t len);
XQ_API int32_t comm_rdma_msg_recv_once(comm_port* port, void* buf, uint32_t len);

/* ---------------------------------------------------------------- envelope */

/* Sends one message of len bytes (whole when len is the header's body length +
 * 64; only a whole message gets the CRC tail). REQUIRES: 4 spare bytes after the
 * message. The compress flag, check byte and tail may be written into msg. */
XQ_API int32_t comm_msg_send(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len);
XQ_API int32_t comm_msg_send_low(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len,
                                 int32_t whole);
/* 0 (send *out), 100 (send plain) or a negative code. */
XQ_API int32_t comm_msg_try_cpr(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len,
                                uint8_t** out, uint32_t* out_len);
XQ_API int32_t comm_msg_send_cpr(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len,
                                 uint8_t** out, uint32_t* out_len);
XQ_API void comm_msg_set_crc(uint8_t* msg, uint32_t* len);
XQ_API int32_t comm_msg_send_rio(xqenv* env, comm_port* port, uint8_t* hdr, uint32_t hdr_len,
                                 const uint8_t* data, uint32_t data_len);
XQ_API int32_t comm_msg_send_simple(comm_port* port, uint8_t* msg, uint32_t len);
/* Receives one plain message into *buf (buf_size bytes; it may be replaced by a
 * larger block from mem_malloc_ex, which stays with the caller also on failure).
 * skip_hb drops heart-beat answers when the port's hb_timeout is set. */
XQ_API int32_t comm_msg_recv(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                             uint32_t buf_size);
XQ_API int32_t comm_msg_recv_low(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                                 uint32_t buf_size, int32_t skip_hb);
XQ_API int32_t comm_msg_recv_with_memobj(xqenv* env, rt_memobj* memobj, comm_port* port,
                                         uint32_t* len, uint8_t** buf, uint32_t buf_size,
                                         uint32_t* count);
XQ_API int32_t comm_msg_mutil_recv(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                                   uint32_t buf_size);
/* Checks every message of the len bytes: 1, or 0 (logged, dumped) on a mismatch
 * or a length that runs past the bytes. */
XQ_API int32_t comm_msg_recv_check_crc(uint8_t* buf, uint32_t len, int32_t crc_mode,
                                       comm_port* port, uint32_t* count);
XQ_API int32_t comm_msg_decrypt_and_uncpr(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                                          uint32_t buf_size, uint8_t* orig_buf);
XQ_API int32_t comm_msg_peek(comm_port* port, uint32_t* n, uint8_t** buf, uint32_t len,
                             int32_t retry);
XQ_API uint32_t comm_msg_tail_len_get(comm_port* port);
/* The check byte of a 64-byte header and its body. REQUIRES: the body length at
 * offset 6 is within the buffer for codes 379-398. */
XQ_API uint8_t nmsg_head_calc_crc(const uint8_t* msg);
XQ_API int32_t nmsg_res_is_heart_beat(const uint8_t* msg, uint32_t len);
/* "../log/comm_msg_<time>.dmp", created owner-only and exclusively: 0, -7039 bad
 * name, -4546 cannot be opened. */
XQ_API int32_t comm_msg_dump(const uint8_t* msg, uint32_t len);

/* ---------------------------------------------------------------- same-host IPC
 *
 * Messages between a client and a server on one host through System V objects.
 * Every key is ftok(token directory, project id); the token directory is XQ_HOME
 * as given (shorter than 257 characters), else the working directory with "/", so
 * both sides must agree on it. A listener owns a mutex (project id 4), a
 * 32,768-byte segment (1) and two semaphores (2: the client signals, 3: the
 * listener answers); a connecting client writes its process id at offset 0 and
 * reads back, little-endian, the connection number at 0 (0xFFFFFFFF refuses) and
 * the project ids of its private 2 MiB segment (4), of the semaphore it signals
 * after writing (8) and of the one it waits on (12). The private segment holds
 * one message at a time, header at 0; a body length of 0xFFFFFFFF says the
 * sender's message did not fit.
 *
 * The listener mutex is taken with SEM_UNDO, so a holder that dies releases it.
 * The signalling semaphores are not: undo records are bounded per process, and a
 * channel signals one way far more often than that bound. All operations restart
 * after EINTR. Functions answer 1 success / 0 failure unless said otherwise. */
#define IPC_LSNR_MUTEX_ID 4
#define IPC_LSNR_SEG_ID 1
#define IPC_LSNR_WRITE_ID 2
#define IPC_LSNR_READ_ID 3
#define IPC_LSNR_SEG_SIZE 32768u
#define IPC_PRIV_SEG_SIZE 2097152u
#define IPC_REFUSED 0xFFFFFFFFu

/* Permission bits of every segment, semaphore and mutex created here (default
 * 0660: owner and group). Process-wide; set it before creating objects. */
XQ_API void ipc_set_create_mode(uint32_t mode);
XQ_API uint32_t ipc_get_create_mode(void);
/* The token directory into buf (257 bytes): 1, or 0 when there is none. */
XQ_API int32_t ipc_get_tok_dir(char* buf);

/* Creates the set exclusively with value 0; when it exists and force is set, the
 * old set is removed and the set made again. */
XQ_API int32_t ipc_sema_create(ipc_sema* s, int32_t proj_id, int32_t force);
XQ_API int32_t ipc_sema_open(ipc_sema* s, int32_t proj_id);
/* Removes the set (key and id become -1); a failed removal is logged: 0. */
XQ_API int32_t ipc_sema_free(ipc_sema* s);
XQ_API int32_t ipc_sema_set_val(ipc_sema* s, int32_t value);
/* The value, or -1. */
XQ_API int32_t ipc_sema_get_val(ipc_sema* s);
/* Wait (-1) and signal (+1). */
XQ_API int32_t ipc_sema_p(ipc_sema* s);
XQ_API int32_t ipc_sema_v(ipc_sema* s);
XQ_API int32_t ipc_sema_dec(ipc_sema* s);
XQ_API int32_t ipc_sema_inc(ipc_sema* s);
/* As ipc_sema_create, then raised to 1 (free); removed again when that fails. */
XQ_API int32_t ipc_mutex_create(ipc_sema* m, int32_t proj_id, int32_t force);
XQ_API int32_t ipc_mutex_open(ipc_sema* m, int32_t proj_id);
XQ_API int32_t ipc_mutex_free(ipc_sema* m);
/* Nothing to release for an opened mutex: 1. */
XQ_API int32_t ipc_mutex_close(ipc_sema* m);
XQ_API int32_t ipc_mutex_enter(ipc_sema* m);
XQ_API int32_t ipc_mutex_exit(ipc_sema* m);
XQ_API int32_t ipc_mutex_dec(ipc_sema* m);
XQ_API int32_t ipc_mutex_inc(ipc_sema* m);

/* Marker 'S', every number -1, no address, both semaphores (-1, -1). */
XQ_API void ipc_info_init(ipc_info* info);
/* Creates the segment exclusively (force: an existing one is removed first):
 * 0, or -9728 "Create file failed". */
XQ_API int32_t ipc_info_create(ipc_info* info, int32_t proj_id, uint32_t size, int32_t force);
/* Opens an existing segment of at least size bytes: 0, or -4546. */
XQ_API int32_t ipc_info_open(ipc_info* info, int32_t proj_id, uint32_t size);
/* Attaches the segment: 0, or -4546. */
XQ_API int32_t ipc_info_attach(ipc_info* info);
XQ_API void ipc_info_detach(ipc_info* info);
/* Removes the segment; the key becomes -1. */
XQ_API void ipc_info_remove(ipc_info* info);
/* Detaches when attached. */
XQ_API void ipc_info_close_handle(ipc_info* info);
/* Detaches, removes the segment and frees the semaphores that exist, then
 * initialises the record again. */
XQ_API void ipc_info_deinit(ipc_info* info);

/* Connects the kind-2 port through the listener of the token directory; the wait
 * for the listener's answer is bounded by the port's connect time-out (0: none),
 * and every way out leaves the listener mutex. */
XQ_API int32_t comm_ipc_server_connect(comm_port* port);
/* Copies the message (header and body) into the private segment and signals it.
 * A message above IPC_PRIV_SEG_SIZE sends only its header, with the length
 * 0xFFFFFFFF, and answers 0; one without a whole header is not sent (0). */
XQ_API int32_t comm_ipc_msg_send(comm_port* port, const uint8_t* msg, uint32_t len);
/* Waits for the peer's message and copies it into *buf, or into a new block from
 * memobj (else the environment's pool) that replaces *buf when it is larger than
 * buf_size; *len is the whole length. 0 when the wait fails, the port was closed
 * meanwhile (its kind goes back to 2), the peer's message did not fit, its length
 * passes the segment, or no memory (err_code 2008). */
XQ_API int32_t comm_ipc_msg_recv(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len,
                                 uint8_t** buf, uint32_t buf_size);

/* ---------------------------------------------------------------- reliable UDP
 *
 * Kind 4 carries the protocol's messages in datagrams of at most 512 bytes: a
 * 13-byte header (type at 0, seq at 1, tc at 5, and for DATA the message length at
 * 9; little-endian) and a block of up to 499 bytes. Mode 1 is stop-and-wait, any
 * other mode windowed with up to btu_count blocks in flight and loss-list
 * acknowledgements. One sequence counter per port serves both directions. A
 * process keeps one vioudp_sys with the detect list of idle ports and a thread
 * that probes them and closes a port whose peer stays silent for max_idle
 * seconds. A port is used by one thread at a time; the detect list and the detect
 * fields of listed ports are guarded by the record's lock. */
#define VIOUDP_HDR_LEN 13
#define VIOUDP_HEAD_LEN 9
#define VIOUDP_BLOCK 499
#define VIOUDP_DGRAM_MAX 512
#define VIOUDP_DATA 0
#define VIOUDP_ACK 1
#define VIOUDP_DETECT 2
#define VIOUDP_ACK_DETECT 3
#define VIOUDP_DISCONN 4
#define VIOUDP_RESET 5
#define VIOUDP_ACK_RESET 6
#define VIOUDP_CONN_MAGIC 0x07010547u
#define VIOUDP_SEQ_LIMIT 4293891391u
#define VIOUDP_REQ_LEN 64
#define VIOUDP_RES_LEN 67

typedef struct vioudp_rtt {
    double rtt; /* seconds */
    double srtt;
    double rttvar;
    double rto; /* kept within 3 to 10 */
} vioudp_rtt;

typedef struct vioudp_udp vioudp_udp;

typedef struct vioudp_sys {
    uint8_t client; /* 1 in a client process */
    uint8_t thread_state; /* 0 none, 1 running, 2 stop asked, 3 stopped; atomic */
    os_mutex2 lock;
    os_event2 event;
    int32_t detect_count;
    vioudp_udp* detect_head;
    vioudp_udp* detect_tail;
} vioudp_sys;

struct vioudp_udp {
    vioudp_sys* sys;
    char log_name[129];
    int32_t log_fd; /* -1 none */
    uint32_t trace; /* low byte kept; 0 no trace file */
    struct vio* vio;
    uint8_t in_detect;
    uint32_t send_tc; /* tick of the last DETECT sent */
    uint32_t ack_tc; /* highest tick an ACK_DETECT echoed */
    uint8_t mode;
    uint8_t max_idle; /* seconds */
    uint8_t btu_count;
    uint32_t seq;
    vioudp_rtt rtt_info;
    uint32_t stash_len; /* a datagram of the peer's next message, 0 none */
    uint8_t stash[516];
    vioudp_udp* detect_prev;
    vioudp_udp* detect_next;
};

/* The port's state from env memory, linked both ways with v: the trace-file
 * result (0; 2008 when no memory, with nothing linked). */
XQ_API int32_t vioudp_udp_create(xqenv* env, vio* v, vioudp_sys* sys, uint32_t trace, uint8_t mode,
                                 uint8_t max_idle, uint8_t btu_count);
/* Sends DISCONN, leaves the detect list (lock_flag 1 takes the record's lock, 0:
 * the caller holds it) and closes the trace file. The memory goes with the port. */
XQ_API void vioudp_udp_destroy(vio* v, int32_t lock_flag);
/* Connects the port's socket to the server that answers the handshake; only an
 * answer from the resolved address (any port) is taken. 1 or 0 (error in port). */
XQ_API int32_t vioudp_connect_server(xqenv* env, comm_port* port, const char* host,
                                     uint16_t port_no, comm_zid_adapt* zid_list);
XQ_API int32_t vioudp_addr_info(vio* v);
XQ_API uint16_t vioudp_get_port(const void* sockaddr);
/* The 64-byte request: 64. Parse: 0, or -1 for a wrong magic or a value out of
 * range (mode 0, idle outside 5-60, count outside 4-32). */
XQ_API uint32_t vioudp_build_req_conn(uint8_t* buf, uint32_t size, uint8_t mode, uint8_t max_idle,
                                      uint8_t btu_count);
XQ_API int32_t vioudp_parse_req_conn(const uint8_t* buf, uint32_t len, uint8_t* mode,
                                     uint8_t* max_idle, uint8_t* btu_count);
/* The 67-byte response: 67. Parse: the code when negative, -1 out of range, 0. */
XQ_API uint32_t vioudp_build_res_conn(uint8_t* buf, uint32_t size, uint8_t mode, uint8_t max_idle,
                                      uint8_t btu_count, int32_t code);
XQ_API int32_t vioudp_parse_res_conn(const uint8_t* buf, uint32_t len, uint8_t* mode,
                                     uint8_t* max_idle, uint8_t* btu_count);
XQ_API uint32_t vioudp_init_hdr(uint8_t* buf, uint8_t type, uint32_t seq, uint32_t tc);
XQ_API uint32_t vioudp_init_send(const uint8_t* payload, uint32_t len, uint32_t seq,
                                 uint8_t* dgram);
XQ_API uint32_t vioudp_init_disconn(uint8_t* buf);
XQ_API void vioudp_hdr_set_type(uint8_t* h, uint8_t type);
XQ_API uint8_t vioudp_hdr_get_type(const uint8_t* h);
XQ_API void vioudp_hdr_set_seq(uint8_t* h, uint32_t seq);
XQ_API uint32_t vioudp_hdr_get_seq(const uint8_t* h);
XQ_API void vioudp_hdr_set_tc(uint8_t* h, uint32_t tc);
XQ_API uint32_t vioudp_hdr_get_tc(const uint8_t* h);
XQ_API void vioudp_hdr_set_len(uint8_t* h, uint32_t len);
XQ_API uint32_t vioudp_hdr_get_len(const uint8_t* h);
XQ_API int32_t vioudp_resp_detect(comm_port* port, uint32_t seq, uint32_t tc);
/* Trace name of a type ("#DATA" ...), "#UNKNOWN" for others (low byte counts). */
XQ_API const char* vioudp_get_msg_type(uint32_t type);
XQ_API int32_t vioudp_set_last_err(comm_port* port, const char* file, int32_t line, int32_t code);
XQ_API void vioudp_print(int32_t log_fd, const char* fmt, ...) XQ_PRINTF(2, 3);
XQ_API void vioudp_logfile_create(vioudp_udp* udp);
XQ_API void vioudp_logfile_close(vioudp_udp* udp);
XQ_API void vioudp_logfile_flush(vioudp_udp* udp, int32_t sending);
/* Kind-4 socket options: nothing, 0. */
XQ_API int32_t vioudp_setnodelay(vio* v);
XQ_API int32_t vioudp_setkeepalive(vio* v, int32_t on);
XQ_API int32_t vioudp_reset_linger(vio* v);

/* One message (header and body) out, acknowledged: 1, or 0 (error in port). */
XQ_API int32_t vioudp_msg_send(comm_port* port, const uint8_t* data, uint32_t len);
/* The peer's next message into *buf, or into a new env block replacing *buf when
 * it is longer than size (2019 above 0x20000000 bytes, 2008 no memory): 1 or 0. */
XQ_API int32_t vioudp_msg_recv(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                               uint32_t size);
XQ_API int32_t vioudp_alloc_recvbuf(xqenv* env, comm_port* port, uint8_t** buf, uint32_t size,
                                    uint32_t len);
/* 0 a datagram (len set), 1 nothing in time, -1 read failed, -2 poll failed or
 * zero bytes. REQUIRES: buf holds VIOUDP_DGRAM_MAX bytes. */
XQ_API int32_t vioudp_do_poll(vio* v, uint32_t seconds, uint32_t ms, uint8_t* buf, uint32_t* len);
XQ_API int32_t vioudp_err_need_retry(vioudp_udp* udp, uint32_t tries, uint32_t detect_tick);
XQ_API void rtt_init(vioudp_rtt* r);
XQ_API uint32_t rtt_start(vioudp_rtt* r);
XQ_API void rtt_stop(vioudp_rtt* r, uint32_t tick);
XQ_API void rtt_backup(vioudp_rtt* r);
XQ_API double rtt_minmax(double x);

XQ_API void vioudp_init_sys(vioudp_sys* sys, uint8_t client);
/* Asks the thread to stop; waits (bounded) until it reported state 3, then frees
 * the lock and the event. */
XQ_API void vioudp_deinit_sys(vioudp_sys* sys);
/* Starts the detect thread: 1, or 0 when it cannot be created. */
XQ_API int32_t vioudp_detect_thread_create(vioudp_sys* sys);
XQ_API void vioudp_enter(vioudp_sys* sys);
XQ_API void vioudp_leave(vioudp_sys* sys);
XQ_API void vioudp_add_detect(vio* v);
XQ_API void vioudp_remove_detect(vio* v, int32_t lock_flag);

/* ---------------------------------------------------------------- server-program messaging
 *
 * Small transports of the product's server programs; nothing in the libraries
 * calls them. Plain UDP ports: the three init functions answer 0 for success and
 * 1 for failure, hosts are numeric, send and receive time-outs are 1 second. */
typedef struct comm_udp_port {
    int64_t sock; /* -1 when the creation failed */
    uint8_t addr[128]; /* remote address (send port) or bound address (receive) */
    uint16_t multicast; /* 1 set up for multicast */
    uint8_t mreq[8]; /* IPv4 membership: group, then the any-interface address */
} comm_udp_port;

XQ_API int32_t comm_udp_send_port_init(comm_udp_port* port, const char* host, int32_t port_no,
                                       uint16_t multicast, uint8_t ttl);
XQ_API int32_t comm_udp_recv_port_init_not_null(comm_udp_port* port, const char* host,
                                                int32_t port_no, uint16_t flag);
/* On any address; multicast 1 joins the IPv4 group (255.255.255.255 refused). */
XQ_API int32_t comm_udp_recv_port_init_null(comm_udp_port* port, const char* group, int32_t port_no,
                                            uint16_t multicast, uint8_t ttl);
/* sendto's result; -1 for a null port. */
XQ_API int32_t comm_udp_sendto(comm_udp_port* port, const void* data, uint32_t len);
/* The length received (also in *len; -1 on error or time-out); 1 for a null port. */
XQ_API int32_t comm_udp_recvfrom(comm_udp_port* port, int32_t* len, void* buf, int32_t size);
/* As recvfrom; *ip the sender's IPv4 address in host order (0 first). */
XQ_API int32_t comm_udp_recvfrom_ret_ip(comm_udp_port* port, int32_t* len, uint32_t* ip, void* buf,
                                        int32_t size);
/* SO_BROADCAST on (without multicast), then sendto; -1 for a null port. */
XQ_API int32_t comm_udp_broadcast(comm_udp_port* port, const void* data, int32_t len);
/* Leaves the group, closes the socket: 0 or -1; 0 for a null port. */
XQ_API int32_t comm_udp_port_destory(comm_udp_port* port);

/* Control messages over a pipe: an 18-byte header (return code at 2, parameter
 * count 6, return type 8, length 10, precision 12, data length 14; little-endian)
 * and the data. */
#define CMSG_HDR_LEN 18u
struct os_pipe;
XQ_API void cmsg_set_retcode(uint8_t* m, int32_t v);
XQ_API int32_t cmsg_get_retcode(const uint8_t* m);
XQ_API void cmsg_set_param_num(uint8_t* m, uint16_t v);
XQ_API uint16_t cmsg_get_param_num(const uint8_t* m);
XQ_API void cmsg_set_ret_type(uint8_t* m, int16_t v);
XQ_API int16_t cmsg_get_ret_type(const uint8_t* m);
XQ_API void cmsg_set_ret_len(uint8_t* m, int16_t v);
XQ_API int16_t cmsg_get_ret_len(const uint8_t* m);
XQ_API void cmsg_set_ret_prec(uint8_t* m, int16_t v);
XQ_API int16_t cmsg_get_ret_prec(const uint8_t* m);
XQ_API void cmsg_set_data_len(uint8_t* m, uint32_t v);
XQ_API uint32_t cmsg_get_data_len(const uint8_t* m);
/* Data length 0 and the code, then the 18-byte header: 1 when written whole. */
XQ_API int32_t cmsg_send_err_msg(struct os_pipe* pipe, uint8_t* msg, int32_t code);
/* One whole message into *buf. The first read takes at most 4096 bytes; a longer
 * message (at most 0x20000000 bytes) gets a new env block that replaces *buf and
 * *buf_len; only a block above 4096 bytes is this module's and freed when a still
 * larger one replaces it. 1, or 0 with *buf and *buf_len still valid.
 * REQUIRES: *buf_len >= 18. */
XQ_API int32_t cmsg_recv_buf(xqenv* env, struct os_pipe* pipe, uint8_t** buf, uint32_t* buf_len,
                             int32_t timeout_ms);

/* Serial lines: raw mode, 9600 baud, newline-ended lines (not stored, no
 * terminator written). */
XQ_API int32_t comm_serial_port_init(const char* path, int32_t* fd);
XQ_API int32_t comm_serial_port_send(int32_t* fd, const void* data, uint32_t len);
/* 1 a line or a full buffer (the byte past max is dropped), 0 end or error. */
XQ_API int32_t comm_serial_port_recv(int32_t* fd, uint8_t* buf, uint32_t max, uint32_t* got);
XQ_API void comm_serial_port_close(int32_t* fd);

/* Cluster-registry messages: total length at 0, version 1 at 4, CRC32 at 10 over
 * the message with that field 0. */
#define DCRS_MSG_HDR_LEN 14u
#define DCRS_MSG_VERSION 1
XQ_API uint32_t dcrs_msg_get_len(const uint8_t* m);
XQ_API uint16_t dcrs_msg_get_msg_ver(const uint8_t* m);
XQ_API uint32_t dcrs_msg_get_crc(const uint8_t* m);
XQ_API void dcrs_msg_set_crc(uint8_t* m, uint32_t crc);
XQ_API int32_t dcrs_msg_is_valid_version(uint16_t version);
XQ_API uint32_t dcrs_msg_calc_crc(const uint8_t* msg, uint32_t len);
XQ_API int32_t dcrs_msg_is_valid(uint8_t* msg, uint32_t len);
/* Sets the CRC and sends: 1 / 0. */
XQ_API int32_t dcrs_msg_send(comm_port* port, uint8_t* msg, uint32_t len);
/* One message (a longer one replaces *buf with a heap block): 1 valid / 0. */
XQ_API int32_t dcrs_msg_recv(xqenv* env, comm_port* port, uint8_t** buf, uint32_t buf_size,
                             uint32_t* len);

/* ---------------------------------------------------------------- addresses */

/* Address texts and patterns (a plain address, address/prefix, IPv4 with trailing
 * "*" parts, IPv6 ending in ":*"). Reentrant; each answers 1 (yes) or 0. A missing
 * prefix is reported as IP_NO_PREFIX. Binary addresses are 4 or 16 bytes in network
 * order; families are AF_INET / AF_INET6. */
#define IP_NO_PREFIX 0xFFFFFFFFu
#define IP_ADDR_TEXT_LEN 65 /* ip_addr2str output */
#define IP_NORM_TEXT_LEN 129 /* normalised pattern text */

/* Dotted IPv4 with parts 0..254 (255 refused), trailing "*" parts allowed. */
XQ_API uint32_t ip_validate_ex(const char* text);
/* Normalises (zone id dropped, leading zeros of groups dropped) into out
 * (IP_NORM_TEXT_LEN bytes) and splits off the prefix. Texts above 128 characters,
 * a non-numeric or overflowing prefix, or a star with a prefix give 0. */
XQ_API uint32_t ip_cidr_split(const char* text, char* out, uint32_t* prefix);
/* 1 for a valid address or pattern whose host bits under the prefix are zero; out
 * (IP_NORM_TEXT_LEN bytes) and prefix may be null. */
XQ_API uint32_t ip_validate_cidr(const char* text, char* out, uint32_t* prefix);
/* As ip_validate_cidr; stars become "0" and shorten the prefix (8 bits per IPv4
 * star, 16 per IPv6 star). REQUIRES: out holds IP_NORM_TEXT_LEN bytes. */
XQ_API uint32_t ip_cidr_star_split(const char* text, char* out, uint32_t* prefix, int32_t* family);
/* The network address of a pattern in binary (16 bytes room), family and prefix. */
XQ_API uint32_t ip_raw_str2addr(const char* text, uint8_t* addr, int32_t* family, uint32_t* prefix);
/* REQUIRES: addr holds 16 bytes. */
XQ_API uint32_t ip_str2addr(const char* text, uint8_t* addr, int32_t* family);
/* REQUIRES: out holds IP_ADDR_TEXT_LEN bytes (all of them are written). */
XQ_API uint32_t ip_addr2str(const uint8_t* addr, char* out, int32_t family);
/* 1 when the first prefix bits of addr equal net (whose host bits must be zero). */
XQ_API uint32_t ip_is_in_cidr_with_zero(const uint8_t* addr, const uint8_t* net, uint32_t prefix,
                                        int32_t family);
XQ_API uint32_t is_ipv4_mapped_ipv6(const uint8_t* addr);
/* A dotted IPv4 tail as two hexadecimal groups ("*" for a "*.*" tail).
 * REQUIRES: out holds strlen(text) + 3 bytes. */
XQ_API uint32_t ip46_to_ip6(const char* text, char* out);
/* "::" expanded to its zero groups; 0 when it stands for no group.
 * REQUIRES: out holds strlen(text) + 16 bytes. */
XQ_API uint32_t simple_format_ipv6_str(const char* text, char* out, uint32_t* out_len);
/* Inclusion of an address (first) in a configured pattern (second). */
XQ_API uint32_t ipv4_is_included(const char* addr, const char* pattern);
XQ_API uint32_t ipv6_is_included(const char* addr, const char* pattern);
XQ_API uint32_t ip_is_included(const char* addr, const char* pattern);
/* The four parts as bytes; 0 with fewer than three dots. */
XQ_API uint32_t ipv4_addr_split(const char* text, uint8_t* bytes);
/* REQUIRES: out holds 16 bytes. */
XQ_API uint32_t ipv4_get_broadcast_address(const char* addr, const char* mask, char* out);

/* ---------------------------------------------------------------- zone ids */

/* Interface names of a zone-id list and the zone id that worked per link-local
 * address. A list is guarded by its own mutex; the global list lives from comm_init
 * (or comm_sys_init) to comm_destroy (or comm_global_zid_adapt_free). */
#define COMM_ZID_MAX 20
#define COMM_ZID_NAME_LEN 129

/* Splits text at sep into names (COMM_ZID_MAX x COMM_ZID_NAME_LEN), trimming blanks;
 * empty pieces and pieces above 128 characters are skipped. The count. */
XQ_API uint32_t comm_decode_str_by_seperator(const char* text, char names[][COMM_ZID_NAME_LEN],
                                             char sep);
XQ_API uint32_t comm_zid_adapt_get_arr(int32_t check, const char* names_text,
                                       char out[][COMM_ZID_NAME_LEN]);
/* NULL when no interface name results or without memory. */
XQ_API comm_zid_adapt* comm_zid_adapt_create(xqenv* env, int32_t check, const char* names_text);
XQ_API comm_zid_adapt* comm_zid_adapt_para_change(xqenv* env, int32_t check, const char* names_text,
                                                  comm_zid_adapt* list);
XQ_API int32_t comm_zid_adapt_free(xqenv* env, comm_zid_adapt* list);
XQ_API void comm_global_zid_adapt_init(xqenv* env, int32_t check, const char* names_text);
XQ_API comm_zid_adapt* comm_global_zid_adapt_para_change(xqenv* env, int32_t check,
                                                         const char* names_text);
XQ_API comm_zid_adapt* comm_get_zid_adapt(void);
XQ_API void comm_global_zid_adapt_free(xqenv* env);
XQ_API uint32_t comm_zid_in_arr(char names[][COMM_ZID_NAME_LEN], uint32_t count, const char* name);
/* The caller holds the list's mutex: walks the remembered zone ids from the first
 * comparing address, ignoring case; 1 with *node the entry found, else 0 and NULL. */
XQ_API uint32_t comm_search_zid_from_lst_low(comm_zid_adapt* list, const char* address,
                                             comm_zid_node** node);
/* Under the list's mutex: when a zone id is remembered for the address in key_and_out
 * (COMM_ZID_NAME_LEN bytes) and "address%zone" fits there, writes it and answers 1;
 * else 0, key_and_out untouched. */
XQ_API uint32_t comm_search_zid_from_lst(comm_zid_adapt* list, char* key_and_out,
                                         const char* address);
/* Remembers zone for address when address is new and zone is one of the names. */
XQ_API void comm_add_ipv6_zid_lst(xqenv* env, const char* address, const char* zone,
                                  comm_zid_adapt* list);
/* The interface names under the list's mutex; the count. */
XQ_API uint32_t comm_zid_adapt_copy_names(comm_zid_adapt* list, char out[][COMM_ZID_NAME_LEN]);

/* ---------------------------------------------------------------- local host */

/* The process's list of this host's addresses (gbl_localhost), shared by nested
 * start-ups through a reference count; readers take its mutex. 0 or -503. */
XQ_API int32_t comm_localhost_init(void);
XQ_API int32_t comm_localhost_destroy(void);
XQ_API int32_t comm_get_local_ip_list(void);
XQ_API int32_t comm_get_local_ip_by_getaddrinfo(void);
XQ_API int32_t comm_get_local_ip_by_getifaddrs(void);
XQ_API int32_t comm_localhost_add_ip(int32_t is_ipv4, const char* text);
XQ_API int32_t comm_localhost_extend_buf(void);
XQ_API int32_t comm_set_localhost(void);
/* 1 when the last part is 1..254 and the first is not 127. */
XQ_API int32_t comm_check_local_ipv4(const char* text);
/* REQUIRES: out holds IP_ADDR_TEXT_LEN bytes; empty when name does not resolve. */
XQ_API int32_t comm_get_ip_addr_by_hostname(const char* name, char* out);
XQ_API int32_t comm_is_special_local_ip(const char* text);
XQ_API int32_t comm_is_local_ip(const char* text);
XQ_API int32_t local_ip_is_in_comm(const uint8_t* addr, int32_t family, uint32_t prefix_len);

/* ---------------------------------------------------------------- checks */

/* 1 when the interface exists, is up and running; err_out (when given, 512 bytes)
 * receives the reason of a failed check. */
XQ_API int32_t comm_net_check(const char* ifname, char* err_out);
/* Ethernet MAC texts (17 characters) of at most max interfaces; the count. */
XQ_API int32_t comm_get_mac(int32_t max, char out[][IP_ADDR_TEXT_LEN]);
XQ_API int32_t comm_get_nic_ip(int32_t collect, void* unused1, void* unused2, int32_t max,
                               char refs[][IP_ADDR_TEXT_LEN], int32_t ref_count,
                               char out[][IP_ADDR_TEXT_LEN], int32_t* count);
/* 1 when the port's connection is closed (its vio is closed then), 0 when open. */
XQ_API int32_t comm_check_port_closed(comm_port* port);
XQ_API uint16_t comm_icmp_checksum(const void* data, uint32_t len);
/* ICMP echo to this host's address: 1 passed (also when it cannot probe), 0 failed. */
XQ_API int32_t comm_self_link_check(uint32_t timeout_ms, const char* host);

/* ---------------------------------------------------------------- listeners */

#define COMM_LSNR_ERR (-2129)
#define COMM_LSNR_BACKLOG 128
#define COMM_FDSET_LEN 24 /* poll set of comm_fdset_listen_socks */

/* NULL (all addresses) or the text to listen on. */
XQ_API const char* comm_lsnr_check_ip(const char* ip);
/* Creates and binds one listening socket: at most one of *sock4 / *sock6 is made,
 * the other is -1. 0, or -2129 (after 7 attempts 2 s apart on EADDRINUSE). */
XQ_API int32_t comm_create_lsnr_sockets_low(const char* ip, uint16_t port, int32_t* sock4,
                                            int32_t* sock6, uint32_t* len4, uint32_t* len6,
                                            int32_t socktype);
XQ_API int32_t comm_create_lsnr_sockets_low_ex(const char* ip, uint16_t port, int32_t* sock4,
                                               int32_t* sock6, uint32_t* len4, uint32_t* len6,
                                               int32_t socktype, int32_t ipv6_switch,
                                               int32_t cloexec);
/* addr_entry is a struct addrinfo. 1, or 0 with *sock -1. */
XQ_API int32_t comm_lsnr_create_sock(int32_t* sock, const void* addr_entry, uint16_t port,
                                     const char* ip, int32_t cloexec);
/* fds is an fd_set or NULL. */
XQ_API int32_t comm_listen_one_sock(void* fds, int32_t sock);
/* set: COMM_FDSET_LEN bytes. */
XQ_API int32_t comm_fdset_listen_socks(uint8_t* set, int32_t sock4, int32_t sock6, int32_t value4,
                                       int32_t value6);
XQ_API int32_t comm_fdset_select(uint8_t* set);
XQ_API int32_t comm_fdset_is_set(uint8_t* set, int32_t* sock, int32_t* value);
/* Accepts one connection into port (initialised as TCP). 1, or 0. */
XQ_API int32_t comm_lsnr_accept_sock(xqenv* env, int32_t* listen_sock, uint32_t addr_len,
                                     comm_port* port);
/* A free TCP port of at least 1000 in *port (-1 first). 0 or -2129. */
XQ_API int32_t comm_get_rand_tcp_port(xqenv* env, int32_t* port);
XQ_API int32_t nsvr_popen(void);
XQ_API void nsvr_log_port_cflt(uint16_t port);

/* ---------------------------------------------------------------- PROXY header */

/* Peers allowed to announce a client through a PROXY header: a comma list of
 * address patterns (ip_is_included), empty by default (no peer). A header from any
 * other peer fails the receive. Set at start-up, without a lock. */
XQ_API void comm_proxy_set_trusted(const char* patterns);
/* Examines and strips a PROXY header at the start of the len bytes of buf: 0 done
 * (state 2; the client text in proxy_addr), 1 more bytes needed, -1 malformed or
 * refused. */
XQ_API int32_t comm_proxy_protocol(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf,
                                   uint32_t* len);
/* 0 none, 1 too short to tell, 2 version 1, 3 version 2. */
XQ_API int32_t comm_proxy_get_version(const uint8_t* buf, uint32_t len);
XQ_API int32_t comm_proxy_version1(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf,
                                   uint32_t* len);
XQ_API int32_t comm_proxy_version2(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf,
                                   uint32_t* len);

/* ================================================================ RDMA (kind 5)
 *
 * Messages travel as SEND-with-immediate on a reliable-connected queue pair of
 * the RDMA connection manager. libibverbs and librdmacm are loaded at run time
 * through xq_dlopen2 ("libibverbs.so.1" and "librdmacm.so.1", then the
 * unversioned names); without them, or without a device, every RDMA connect and
 * listener fails at its first step. The process context (comm_rdma_init) holds
 * the device context, its protection domain, the connection-manager channel of
 * client connects and the sizes; its settings are written at start-up only.
 * A connection is used by the thread that owns its port. Failures answer 0 (the
 * vio operations -1) and print the failing library call with the OS error to the
 * standard error stream, and to the event log when asked (report 1). */

struct ibv_context;
struct ibv_device;
struct ibv_mr;
struct ibv_qp;
struct rdma_cm_id;
struct rdma_cm_event;
struct rdma_conn_param;
typedef struct comm_rdma_funs comm_rdma_funs; /* the 37 entry points, in table order */
typedef struct rdma_conn rdma_conn; /* the resources of one connection */
typedef struct rdma_lsnr rdma_lsnr; /* a listener of a server program */
/* The memory pool of an application-process role (host hook 8 gives it). */
typedef struct comm_rdma_pool {
    void* (*alloc)(xqenv* env, void* handle, size_t size, const char* file, int32_t line);
    void (*release)(xqenv* env, void* handle, comm_port* port);
    void* handle;
} comm_rdma_pool;

/* Connection types: 0 client, 1 server, 2 MAL, 3-7 application processes, 8 network
 * server, 9 link test. Types 2, 8 and 9 take the context's sizes; the others a send
 * queue of 1, every send signalled, 16 receive blocks and no inline sends. */
#define COMM_RDMA_TYPE_CLIENT 0
#define COMM_RDMA_TYPE_SERVER 1
#define COMM_RDMA_TYPE_MAL 2
#define COMM_RDMA_TYPE_NETSVR 8
#define COMM_RDMA_TYPE_MLNK_TEST 9

/* The context and its sizes; when any of the first four is 0 all four take 128,
 * 512, 100 and 29,696; max_inline as given. 1, or 0 without memory. Called again
 * it keeps the context and stores the sizes. */
XQ_API int32_t comm_rdma_init(xqenv* env, uint32_t max_send_wr, uint32_t max_recv_wr,
                              uint32_t cq_mod, uint32_t block_size, uint32_t max_inline);
/* Ends the connection-manager thread, frees the context and unloads the libraries. */
XQ_API void comm_rdma_destroy(xqenv* env);
XQ_API int32_t comm_rdma_load_libs(void);
XQ_API int32_t comm_rdma_unload_libs(void);
XQ_API comm_rdma_funs* comm_rdma_funs_get(void);
/* Keeps the first device context of the process and allocates its protection
 * domain: 1; 0 when that fails or when another context is already kept. */
XQ_API int32_t comm_rdma_build_context(struct ibv_context* verbs, int32_t report);
XQ_API int32_t comm_rdma_context_inited(void);
XQ_API struct ibv_device* comm_rdma_get_default_dev(void);

/* Connection resources: allocated for a CM id (whose context then points at them),
 * built once the device is known (channels, queues, queue pair, the registered
 * 512-aligned receive buffer with every block posted), freed with the port. */
XQ_API rdma_conn* comm_rdma_alloc_conn_res(xqenv* env, struct rdma_cm_id* cm_id, uint32_t type);
XQ_API int32_t comm_rdma_build_conn_res(rdma_conn* conn, int32_t report);
XQ_API int32_t comm_rdma_build_conn(struct rdma_cm_id* cm_id, rdma_conn* conn, int32_t report);
XQ_API void comm_rdma_free_conn_res(xqenv* env, rdma_conn* conn);
XQ_API void comm_rdma_destroy_conn(xqenv* env, rdma_conn* conn);
XQ_API int32_t comm_rdma_reg_mr(void* addr, uint32_t len, struct ibv_mr** out);
XQ_API void comm_rdma_dereg_mr(struct ibv_mr* mr);

/* Posting. A send of len bytes (at most the block size) from addr in region mr;
 * obj (type 1: a server's message object, hook 6; 2: a memory block, hook 11) is
 * released once the send has completed. 1 or 0. */
XQ_API int32_t comm_rdma_post_recv(struct ibv_qp* qp, struct ibv_mr* mr, void* addr, uint32_t len,
                                   uint64_t wr_id);
XQ_API int32_t comm_rdma_post_send(xqenv* env, rdma_conn* conn, struct ibv_mr* mr, void* addr,
                                   uint32_t len, void* obj, uint8_t type);
XQ_API int32_t comm_rdma_post_send_low(rdma_conn* conn, struct ibv_mr* mr, void* addr, uint32_t len,
                                       int32_t signaled);
XQ_API int32_t comm_rdma_calc_signal_flag(rdma_conn* conn);
XQ_API void comm_rdma_ack_wait_if_necessary(xqenv* env, rdma_conn* conn);
/* Waits for one send completion within the port layer's bound (a few seconds):
 * 1, or 0 on an error status, a failed wait or no completion. */
XQ_API int32_t comm_rdma_ack_wait(rdma_conn* conn);
XQ_API void comm_rdma_msg_obj_reg(rdma_conn* conn, void* obj, uint8_t type);
XQ_API void comm_rdma_msg_obj_unreg(xqenv* env, rdma_conn* conn);
/* Waits up to one second for receive completions and fills their slots: 1 (also
 * when none came), 0 on a failure or an error status. */
XQ_API int32_t comm_rdma_post_recv_wait(rdma_conn* conn);
/* poll for input on fd for one second (-1 for a negative fd). */
XQ_API int32_t comm_rdma_event_chnl_poll(int fd);

/* Binds a connected CM id to the port (kind 5): 1 or 0. */
XQ_API int32_t comm_rdma_comm_port_init(struct rdma_cm_id* cm_id, comm_port* port);
/* Connects the kind-5 port to host:port_no ("127.0.0.1" and 5236 for empty and 0),
 * from self_ip when given, within the port's connect time-out: 1, or 0 with the
 * port's vio closed. */
XQ_API int32_t comm_rdma_server_connect_port(xqenv* env, comm_port* port, const char* self_ip,
                                             const char* host, uint16_t port_no, int32_t report,
                                             uint32_t type);
/* The region that covers what the port sends next, and the object to release after
 * the last send; reset clears the four. */
XQ_API void comm_rdma_send_mr_set(xqenv* env, comm_port* port, struct ibv_mr* mr, void* obj,
                                  uint8_t type);
XQ_API void comm_rdma_send_mr_reset(comm_port* port);

/* Kind-5 operations. recv hands out a received block (in parts when the buffer is
 * smaller); send goes out in pieces of at most the block size. */
XQ_API int32_t viordma_error(void);
XQ_API int32_t viordma_recv(vio* v, void* buf, uint32_t len);
XQ_API int32_t viordma_recv_with_offset(vio* v, void* buf, uint32_t len);
XQ_API int32_t viordma_peek(vio* v, void* buf, uint32_t len);
XQ_API int32_t viordma_send(vio* v, void* data, uint32_t len);
XQ_API int32_t viordma_setkeepalive(vio* v, int32_t on);
XQ_API int32_t viordma_setnodelay(vio* v);
XQ_API int32_t viordma_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac);
XQ_API int32_t viordma_close(vio* v);
XQ_API void viordma_settimeout(vio* v, int32_t which, uint32_t ms);
XQ_API void viordma_free(vio* v);
XQ_API int32_t viordma_reset_linger(vio* v);

/* The connection manager (one thread for every client connect of the process) and
 * the listeners of server programs, each with its own channel and thread; accepted
 * connections reach the server through host hooks 2-8 and 13-14. */
XQ_API void comm_rdma_build_params(struct rdma_conn_param* params);
XQ_API int32_t comm_rdma_build_conn_mgr(int32_t report);
XQ_API void* comm_rdma_server_connect_thread(void* arg);
XQ_API int32_t comm_rdma_server_connect_process(struct rdma_cm_event* event);
XQ_API void comm_rdma_real_disconnect(struct rdma_cm_id* cm_id);
XQ_API void comm_rdma_netsvr_reg_mr(void);
/* A listener of type on host:port_no (every IPv4 interface without a host): 1 with
 * *out set, or 0. */
XQ_API int32_t comm_rdma_create_listener(xqenv* env, const char* host, uint16_t port_no,
                                         uint32_t type, rdma_lsnr** out);
XQ_API int64_t comm_rdma_create_listener_thread(rdma_lsnr* lsnr);
XQ_API int64_t comm_rdma_create_mal_listener_thread(rdma_lsnr* lsnr);
XQ_API void* comm_rdma_listener_thread(void* arg);
XQ_API void* comm_rdma_mal_listener_thread(void* arg);
XQ_API int32_t comm_rdma_listener_event_process(xqenv* env, struct rdma_cm_event* event,
                                                uint32_t type);
XQ_API int32_t comm_rdma_mal_listener_event_process(xqenv* env, struct rdma_cm_event* event);
XQ_API int32_t comm_rdma_listener_connect_request(struct rdma_cm_id* cm_id);
XQ_API int32_t comm_rdma_lsnr_port_create(xqenv* env, struct rdma_cm_id* cm_id);
XQ_API int32_t comm_rdma_lsnr_port_create_for_mal(xqenv* env, struct rdma_cm_id* cm_id);
XQ_API int32_t comm_rdma_lsnr_port_create_for_ap(xqenv* env, struct rdma_cm_id* cm_id,
                                                 uint32_t type);
XQ_API int32_t comm_rdma_lsnr_port_create_for_netsvr(xqenv* env, struct rdma_cm_id* cm_id);
XQ_API int32_t comm_rdma_lsnr_port_create_for_mlnk_test(xqenv* env, struct rdma_cm_id* cm_id);
/* Asks the listener's thread to end and waits while it runs (within about one
 * second); null is ignored. */
XQ_API void comm_rdma_exit_lsnr_thread(rdma_lsnr* lsnr);
/* Destroys the listener's id and channel and frees it; null is ignored. */
XQ_API void comm_rdma_close_listener(xqenv* env, rdma_lsnr* lsnr);

XQ_EXTERN_C_END

#endif
