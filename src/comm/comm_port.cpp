// The layer's start-up and globals, the port with its defaults, statistics and work
// buffers, the transport choice on connect and disconnect, and the handle of
// server programs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "comm_priv.h"
#include "xq/cpr.h"
#include "xq/cyt.h"
#include "xq/mem.h"
#include "xq/utl.h"

extern "C" {

int32_t global_comm_encrypt_id = -1;
// comm_init replaces this default; comm_sys_init leaves it as it is.
int32_t global_ipv6_lsnr = 1;
// The list used by comm_server_connect_port_low when the caller passes none.
comm_zid_adapt* global_comm_zid_adapt = nullptr;
void* gbl_localhost = nullptr;
// All members start as null, which comm_xmal_ep2ap_conn_process_low relies on to see that no hook
// was set.
comm_hook global_comm_hook = {};

// The position is the error code less CR_MIN_ERROR, so the order must follow the codes. Some texts
// are formats that expect arguments. Too many entries fail to compile, but a missing one would
// leave a null pointer at the end.
const char* const xq_client_errors[CR_MAX_ERROR - CR_MIN_ERROR + 1] = {
    "Unknown Client error",
    CR_TEXT_SOCKET_CREATE,
    CR_TEXT_CONNECTION,
    CR_TEXT_CONN_HOST,
    CR_TEXT_IPSOCK,
    "Unknown XQ server host '%-.100s' (%d)",
    "XQ server has gone away",
    "Protocol mismatch; server version = %d, client version = %d",
    "XQ client ran out of memory",
    "Wrong host info",
    "Localhost via UNIX socket",
    "%-.100s via TCP/IP",
    "Error in server handshake",
    "SSL connection error",
    "Exceed The number(%d) of simultaneous clients allowed.",
    "CR_BAD_HOST_ERROR",
    "CR_OUT_OF_RESOURCES",
    "CR_HOST_IS_BLOCKED",
    "CR_SIMPLE_CONNECTION_ERROR",
    "CR_RDMA_CREATE_EVENT_CHNL_ERROR",
    "CR_RDMA_CREATE_EP_ERROR",
    "CR_RDMA_BUILD_CONNECTION_ERROR",
    "CR_RDMA_CONNECT_ERROR",
    "CR_RDMA_WC_FAILED",
};

// fmt is a printf format, so foreign text belongs in an argument behind %s. A message longer than
// err_msg is cut.
void
comm_port_set_error(comm_port* port, uint32_t code, const char* fmt, ...)
{
    port->err_code = code;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(port->err_msg, sizeof(port->err_msg), fmt, ap);
    va_end(ap);
}

// With a memobj the block goes back through its free_fn or, lacking that or a context, is left
// alone; mem_free is not tried. Pass the same memobj that was used for the allocation.
void
comm_block_free(xqenv* env, rt_memobj* memobj, void* block)
{
    if (block == nullptr) {
        return;
    }
    if (memobj != nullptr) {
        if (memobj->ctx != nullptr && memobj->free_fn != nullptr) {
            memobj->free_fn(env, memobj->ctx, block);
        }
        return;
    }
    mem_free(env, block);
}

/* The socket layer needs no start-up on this system: 1, nothing to undo. */
int32_t
comm_inet_init(void)
{
    return 1;
}

void
comm_inet_destroy(void)
{}

// The result is that of comm_localhost_init alone. The remaining steps run regardless, and
// ipv6_lsnr is stored even when that call fails.
int32_t
comm_init(xqenv* env, int32_t zid_check, const char* zid_names, int32_t ipv6_lsnr, uint32_t rdma1,
          uint32_t rdma2, uint32_t rdma3, uint32_t rdma4, uint32_t rdma5)
{
    comm_inet_init();
    comm_rdma_init(env, rdma1, rdma2, rdma3, rdma4, rdma5);
    comm_global_zid_adapt_init(env, zid_check, zid_names);
    int32_t r = comm_localhost_init();
    global_ipv6_lsnr = ipv6_lsnr;
    return r;
}

void
comm_destroy(xqenv* env)
{
    comm_inet_destroy();
    comm_rdma_destroy(env);
    comm_global_zid_adapt_free(env);
    comm_localhost_destroy();
}

// A smaller start than comm_init: RDMA just when rdma_on is exactly 1, no local host set-up, and
// the IPv6 setting untouched. The result is 0 in any case.
int32_t
comm_sys_init(xqenv* env, int32_t rdma_on, int32_t zid_check, const char* zid_names, uint32_t rdma1,
              uint32_t rdma2, uint32_t rdma3, uint32_t rdma4, uint32_t rdma5)
{
    if (rdma_on == 1) {
        comm_rdma_init(env, rdma1, rdma2, rdma3, rdma4, rdma5);
    }
    comm_global_zid_adapt_init(env, zid_check, zid_names);
    return 0;
}

// Replaces the whole set at once, so a null argument clears the hook of that position.
void
comm_dll_hook_init(comm_hook_fn h1, comm_hook_fn h2, comm_hook_fn h3, comm_hook_fn h4,
                   comm_hook_fn h5, comm_hook_fn h6, comm_hook_fn h7, comm_hook_fn h8,
                   comm_hook_ep2ap_fn h9, void* h10, comm_hook_fn h11, comm_hook_fn h12,
                   comm_hook_fn h13, comm_hook_fn h14, comm_hook_fn h15)
{
    global_comm_hook = comm_hook{h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11, h12, h13, h14, h15};
}

int32_t
comm_xmal_ep2ap_conn_process_low(xqenv* env, void* data, uint32_t len, comm_port* port,
                                 const char* file, int32_t line)
{
    // -1 stands for no hook; a hook may also return that value itself.
    if (global_comm_hook.h9 == nullptr) {
        return -1;
    }
    return global_comm_hook.h9(env, data, len, port, file, line);
}

int32_t
comm_get_global_comm_encrypt_id(void)
{
    return global_comm_encrypt_id;
}

void
comm_set_global_comm_encrypt_id(int32_t id)
{
    global_comm_encrypt_id = id;
}

// Overwrites pointers without freeing what they held, so it is meant for a new port or one that
// has been through comm_port_deinit. The defaults give plain messages: no compression, no cipher,
// and the check byte instead of a CRC tail.
comm_port*
comm_port_init_low(comm_port* port, int32_t kind)
{
    // The zeroing has to come before xq_vio_reset, which would otherwise lose what it sets for
    // this kind.
    memset(&port->vio, 0, sizeof(port->vio));
    xq_vio_reset(&port->vio, kind);
    port->vio.rdma_conn_res = nullptr;
    port->vio.rdma_send_mr = nullptr;
    port->vio.rdma_send_obj = nullptr;
    port->vio.rdma_send_obj_type = 0;
    port->vio.rdma_send_env = nullptr;
    port->vio.proxy_flag = 0;
    port->vio.proxy_addr = nullptr;

    port->tag = COMM_PORT_TAG;
    port->host[0] = '\0';
    port->port_no = 0;
    port->conn_timeout = COMM_CONN_TIMEOUT_DEFAULT;
    port->send_timeout = 0;
    port->recv_timeout = 0;
    port->ack_timeout = 0;
    port->cpr_mode = COMM_CPR_OFF;
    port->cpr_alg = COMM_CPR_NONE;
    port->cpr_buf = nullptr;
    port->cpr_buf_len = 0;
    port->cpr_stream = nullptr;
    port->ssl_sess = nullptr;
    port->gmssl_sess = nullptr;
    // Two equal pointers tell comm_port_deinit that there is no separate server buffer to free.
    port->svr_buf = nullptr;
    port->svr_buf_default = nullptr;
    port->err_code = 0;
    port->err_msg[0] = '\0';
    // -1 makes the message layer skip encryption and digest. digest_len must stay 0 along with it,
    // since it is added to encrypted messages without a look at hash_id.
    port->cipher_id = -1;
    port->hash_id = -1;
    port->digest_len = 0;
    port->reserved1 = 0;
    memset(port->key_area, 0, sizeof(port->key_area));
    port->kx_only = 0;
    port->user_unencrypt = 0;
    port->cipher_buf = nullptr;
    port->cipher_buf_len = 0;
    port->psess = nullptr;
    port->crc_flag = COMM_CRC_OFF;
    memset(&port->ipc, 0, sizeof(port->ipc));
    if (kind == VIO_KIND_IPC) {
        ipc_info_init(&port->ipc);
    }
    port->err_report = 1;
    comm_port_init_statistics(port);
    port->switch_flag = 0;
    port->hb_timeout = 0;
    port->reserved2 = 0;
    port->reserved3 = 0;
    port->reserved4 = 0;
    port->svr_value = 0;
    return port;
}

comm_port*
comm_port_init(comm_port* port)
{
    return comm_port_init_low(port, VIO_KIND_TCP);
}

comm_port*
comm_port_init2(comm_port* port, int32_t kind, uint32_t timing)
{
    comm_port_init_low(port, kind);
    // Set after the initialisation, which puts stat_timing to 0.
    port->stat_timing = timing;
    return port;
}

comm_port*
comm_port_init_with_ack_timeout(comm_port* port, uint32_t ack)
{
    comm_port_init_low(port, VIO_KIND_TCP);
    port->ack_timeout = ack;
    return port;
}

// Besides the counters this clears stat_timing, so a caller that resets a running port has to set
// it again.
void
comm_port_init_statistics(comm_port* port)
{
    port->send_cnt = 0;
    port->send_bytes = 0;
    port->recv_cnt = 0;
    port->recv_bytes = 0;
    port->stat_timing = 0;
    port->send_usec = 0;
    port->recv_usec = 0;
}

// The values are not checked here. A mode that compresses combined with an unknown algorithm shows
// up later, as COMM_ERR_CPR from the send.
void
comm_port_set_msg_cpr(comm_port* port, uint16_t mode, uint8_t alg)
{
    port->cpr_mode = mode;
    port->cpr_alg = alg;
}

uint8_t
comm_port_get_crc_flag(comm_port* port)
{
    return port->crc_flag;
}

// Finds out whether the peer is on this machine and returns 0 if so. Other results mean remote or
// failed. The peer's address and port number are stored in the port on the way. COMM_CPR_REMOTE
// depends on the flag, as it compresses for peers that are not local.
int32_t
comm_port_set_local_flag(comm_port* port)
{
    vio* v = &port->vio;
    if (v->op_peer_addr == nullptr) {
        return 1;
    }
    int32_t r = v->op_peer_addr(v, v->peer_ip, &port->port_no, 0);
    if (r != 0) {
        return r;
    }
    // Loopback can appear as IPv4, as IPv6 or as IPv4 mapped into IPv6, so all three spellings are
    // tried before the socket is asked.
    if (xq_stricmp(v->peer_ip, "127.0.0.1") == 0 || xq_stricmp(v->peer_ip, "::1") == 0 ||
        xq_stricmp(v->peer_ip, "::ffff:127.0.0.1") == 0) {
        v->local_flag = 1;
        return 0;
    }
    alignas(struct sockaddr_storage) uint8_t own[128];
    memset(own, 0, sizeof(own));
    socklen_t olen = sizeof(own);
    // A peer address equal to the socket's own address also means the same machine, even when it
    // is not loopback.
    if (getsockname(static_cast<int>(v->sock), reinterpret_cast<struct sockaddr*>(own), &olen) !=
        0) {
        return -1;
    }
    // For another address family the text stays empty and matches no real peer address.
    char text[1025] = "";
    sa_family_t family;
    memcpy(&family, own + offsetof(struct sockaddr, sa_family), sizeof(family));
    if (family == AF_INET) {
        struct sockaddr_in in4;
        memcpy(&in4, own, sizeof(in4));
        inet_ntop(AF_INET, &in4.sin_addr, text, sizeof(text));
    } else if (family == AF_INET6) {
        struct sockaddr_in6 in6;
        memcpy(&in6, own, sizeof(in6));
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof(text));
    }
    r = xq_stricmp(text, v->peer_ip);
    // The flag is raised here but not lowered, so a remote peer keeps the value set before.
    if (r == 0) {
        v->local_flag = 1;
    }
    return r;
}

int32_t
comm_port_get_local_flag(comm_port* port)
{
    return port->vio.local_flag;
}

int32_t
comm_port_is_rdma(comm_port* port)
{
    return port->vio.kind == VIO_KIND_RDMA ? 1 : 0;
}

// Needs the name of the plug-in whose handle the port holds. If the name is empty, or the plug-in
// or its destroy function is not found, the handle stays. comm_port_deinit does not release it, so
// this call has to come separately.
void
comm_port_free_psess(comm_port* port, const char* plugin_name)
{
    if (port->psess == nullptr || plugin_name == nullptr || plugin_name[0] == '\0') {
        return;
    }
    cyt_crypto* c = cyt_find_crypto(plugin_name, CYT_CRYPTO_TYPE_SERVICE);
    if (c == nullptr || c->cipher_trans_destroy_key == nullptr) {
        return;
    }
    c->cipher_trans_destroy_key(port->psess);
    // With the handle gone, msg_key goes back to the session key in key_area.
    port->psess = nullptr;
}

// Releases what the port holds but not the port's own memory, which stays with the caller.
// Pointers are cleared as their blocks go.
void
comm_port_deinit(xqenv* env, comm_port* port)
{
    vio_ssl_client_close(port->ssl_sess);
    port->ssl_sess = nullptr;
    vio_gmssl_client_close(port->gmssl_sess);
    port->gmssl_sess = nullptr;
    if (port->vio.op_free != nullptr) {
        port->vio.op_free(&port->vio);
    }
    if (port->vio.udp != nullptr) {
        // Has to run while the udp block still exists, as that is freed next.
        vioudp_remove_detect(&port->vio, 1);
        mem_free(env, port->vio.udp);
        port->vio.udp = nullptr;
    }
    if (port->vio.rdma_conn_res != nullptr) {
        comm_rdma_free_conn_res(env, static_cast<rdma_conn*>(port->vio.rdma_conn_res));
        port->vio.rdma_conn_res = nullptr;
    }
    if (port->vio.kind == VIO_KIND_IPC) {
        // The marker 'S' selects the full teardown of the IPC data; any other end just closes its
        // handles.
        if (port->ipc.marker == 'S') {
            ipc_info_deinit(&port->ipc);
        } else {
            ipc_info_close_handle(&port->ipc);
        }
    } else if (port->svr_buf != port->svr_buf_default) {
        // The default buffer is not freed here. Pointing svr_buf back at it keeps the freed block
        // from being released twice.
        mem_free(env, port->svr_buf);
        port->svr_buf = port->svr_buf_default;
    }
    if (port->vio.proxy_addr != nullptr) {
        mem_free(env, port->vio.proxy_addr);
        port->vio.proxy_addr = nullptr;
    }
    mem_free(env, port->cpr_buf);
    port->cpr_buf = nullptr;
    port->cpr_buf_len = 0;
    cpr_zstream_destroy(port->cpr_stream);
    port->cpr_stream = nullptr;
    mem_free(env, port->cipher_buf);
    port->cipher_buf = nullptr;
    port->cipher_buf_len = 0;
    // The exchanged keys must not outlive the connection in memory.
    explicit_bzero(port->key_area, sizeof(port->key_area));
}

void
xq_net_local_init(comm_port* port)
{
    port->send_timeout = 0;
    port->recv_timeout = 0;
}

// Clears timeouts and the last error, and leaves buffers and keys alone. The result is 1 whatever
// the no-delay call returns.
int32_t
xq_net_init(comm_port* port)
{
    xq_net_local_init(port);
    port->err_msg[0] = '\0';
    port->err_code = 0;
    if (port->vio.op_setnodelay != nullptr) {
        port->vio.op_setnodelay(&port->vio);
    }
    return 1;
}

// Makes sure that *buf has room for size bytes. Old contents are not carried over to a new block.
// COMM_MSG_TAIL_LEN bytes more than *cap are allocated, which is where comm_msg_set_crc can write.
// On failure *buf is null and *cap is 0, so callers test the pointer.
void
comm_alloc_msg_buf(xqenv* env, uint8_t** buf, uint32_t* cap, uint32_t size)
{
    // An oversized request also gives up the buffer the port already had.
    if (size > COMM_MSG_MAX_LEN) {
        mem_free(env, *buf);
        *buf = nullptr;
        *cap = 0;
        return;
    }
    if (*buf == nullptr) {
        // The minimum applies to a first allocation; a replacement gets the size asked for.
        if (size < COMM_MSG_BUF_MIN) {
            size = COMM_MSG_BUF_MIN;
        }
    } else if (*cap < size + COMM_MSG_TAIL_LEN) {
        // Reached when *cap does not cover size plus the tail, so even a request for exactly *cap
        // bytes allocates afresh.
        mem_free(env, *buf);
        *buf = nullptr;
    } else {
        return;
    }
    *buf = static_cast<uint8_t*>(
        mem_malloc_ex(env, static_cast<size_t>(size) + COMM_MSG_TAIL_LEN, __FILE__, __LINE__));
    *cap = *buf != nullptr ? size : 0;
}

// Allocates the handle and its port as two blocks. *hdl is null unless both succeed. The same
// memobj must be given to comm_hdl_destory.
int32_t
comm_hdl_create(xqenv* env, rt_memobj* memobj, comm_hdl** hdl)
{
    auto alloc = [&](size_t n) -> void* {
        if (memobj != nullptr && memobj->alloc_fn != nullptr) {
            return memobj->alloc_fn(env, memobj->ctx, n, __FILE__, __LINE__);
        }
        return mem_malloc_ex(env, n, __FILE__, __LINE__);
    };
    *hdl = nullptr;
    auto* h = static_cast<comm_hdl*>(alloc(sizeof(comm_hdl)));
    if (h == nullptr) {
        return COMM_ERR_NO_MEMORY;
    }
    auto* p = static_cast<comm_port*>(alloc(sizeof(comm_port)));
    if (p == nullptr) {
        // The first block would be lost if it were not returned here.
        comm_block_free(env, memobj, h);
        return COMM_ERR_NO_MEMORY;
    }
    // Gives a defined value to fields that the initialisation may not set.
    memset(p, 0, sizeof(*p));
    comm_port_init(p);
    h->reserved = nullptr;
    h->port = p;
    *hdl = h;
    return 0;
}

int32_t
comm_hdl_destory(xqenv* env, rt_memobj* memobj, comm_hdl* hdl)
{
    if (hdl == nullptr) {
        return 0;
    }
    comm_port* p = hdl->port;
    if (p != nullptr) {
        // The connection is closed first, because the deinit that follows releases the transport's
        // data.
        comm_server_disconnect_port(p);
        p->ssl_sess = nullptr;
        comm_port_deinit(env, p);
        comm_block_free(env, memobj, p);
    }
    comm_block_free(env, memobj, hdl);
    return 0;
}

int32_t
comm_server_connect_port(xqenv* env, comm_port* port, const char* host, uint16_t port_no)
{
    return comm_server_connect_port_inner(env, port, host, port_no, nullptr);
}

int32_t
comm_server_connect_port_inner(xqenv* env, comm_port* port, const char* host, uint16_t port_no,
                               comm_zid_adapt* zid_list)
{
    return comm_server_connect_port_low(env, port, host, port_no, 1, nullptr, nullptr, 0, zid_list);
}

// For RDMA, rdma_buf is the address to connect from (null: any) and rdma_arg the
// connection type.
int32_t
comm_server_connect_port_low(xqenv* env, comm_port* port, const char* host, uint16_t port_no,
                             int32_t report, void* rdma_arg, void* rdma_buf, int32_t async,
                             comm_zid_adapt* zid_list)
{
    if (port == nullptr) {
        return 0;
    }
    // A null list means the global one, which is how comm_server_connect_port gets it.
    comm_zid_adapt* list = zid_list != nullptr ? zid_list : global_comm_zid_adapt;
    switch (port->vio.kind) {
    case VIO_KIND_TCP:
    case VIO_KIND_SSL:
    case VIO_KIND_GMSSL:
        return comm_inet_server_connect_port(env, port, host, port_no, report, async, list);
    case VIO_KIND_UNIX:
        return comm_unix_socket_server_connect(port, host, report);
    case VIO_KIND_IPC:
        return comm_ipc_server_connect(port);
    case VIO_KIND_UDP:
        return vioudp_connect_server(env, port, host, port_no, list);
    case VIO_KIND_RDMA:
        // rdma_arg is a number carried in a pointer: its low 32 bits are taken and it is not
        // dereferenced.
        return comm_rdma_server_connect_port(
            env, port, static_cast<const char*>(rdma_buf), host, port_no, report,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rdma_arg)));
    default:
        return 0;
    }
}

// Returns 1 when closed and 0 on failure, the reverse of op_close. IPC has nothing to close here,
// as its handles go in comm_port_deinit.
int32_t
comm_server_disconnect_port(comm_port* port)
{
    switch (port->vio.kind) {
    case VIO_KIND_IPC:
    case VIO_KIND_CLOSED:
        return 1;
    default:
        if (port->vio.op_close == nullptr) {
            return 0;
        }
        return port->vio.op_close(&port->vio) == 0 ? 1 : 0;
    }
}

}  // extern "C"
