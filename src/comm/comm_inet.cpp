// TCP and unix-domain client transport: connecting a port, byte loops with the
// layer's retry rule, and receiving whole length-framed messages.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "comm_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Unit for the waiting time of large messages in comm_inet_msg_recv_more.
constexpr uint32_t kMiB = 1024u * 1024u;

uint32_t
ticks_now()
{
    return static_cast<uint32_t>(xq_get_tick_count());
}

uint32_t
ticks_since(uint32_t start)
{
    return xq_get_tick_count_interval(start, ticks_now());
}

// A transport that supplies op_errno reports through it, otherwise errno counts. Call it right
// after the failed operation, before another call can change errno.
int32_t
vio_errno_of(comm_port* port)
{
    return port->vio.op_errno != nullptr ? port->vio.op_errno() : errno;
}

// Decides by the receive function, not by kind. The peek functions use the same answer, so a
// transport with another receive function gives up at its first failed read or peek.
bool
recv_op_is_socket(const comm_port* port)
{
    // Only the plain-socket and the TLCP receives may be retried here.
    return port->vio.op_recv == viosocket_recv || port->vio.op_recv == vio_gmssl_recv;
}

void
stat_add_usec(comm_port* port, uint64_t start, uint64_t* field)
{
    if (port->stat_timing == 1) {
        *field += xq_get_usec_tick_count_interval(start, xq_get_usec_tick_count());
    }
}

void
log_startup_refused(comm_port* port)
{
    char ip[VIO_IP_LEN] = "";
    uint16_t pn = 0;
    if (port->vio.op_peer_addr != nullptr && port->vio.op_peer_addr(&port->vio, ip, &pn, 0) == 0) {
        elog_report_ex(ELOG_INFO, "receive XQ6 connection from %s", ip);
    } else {
        elog_report_ex(ELOG_INFO, "receive XQ6 connection from UNKNOWN ip");
    }
}

}  // namespace

extern "C" {

// Decides for the byte loops whether a failed call is tried again; the caller must have put the
// error into port->err_code first. EINTR and EAGAIN are retried until elapsed_ms reaches the limit
// of that direction, and without end if the limit is 0. Direction 1 is reading, any other value
// writing. A result of 0, a closed peer on a read, gets no retry.
int32_t
socket_err_should_retry(int32_t result, comm_port* port, uint32_t retries, int32_t direction,
                        uint32_t elapsed_ms)
{
    if (port->vio.kind == VIO_KIND_CLOSED || result >= 0) {
        return 0;
    }
    uint32_t limit = port->vio.timeout_ms[direction == 1 ? VIO_TIMEOUT_READ : VIO_TIMEOUT_WRITE];
    int32_t code = static_cast<int32_t>(port->err_code);
    if (code == EINTR || code == EAGAIN) {
        // From here on the callers see a plain timeout, which data_send_inet_ex2 and
        // data_recv_inet_ex2 turn into COMM_ERR_TIMEOUT. With a limit of 5000, a failure at 4999
        // is still retried and one at 5000 is not.
        if (limit != 0 && elapsed_ms >= limit) {
            elog_report_ex(ELOG_INFO, "socket_err_should_retry false errno:%d, adjust to %d", code,
                           ETIMEDOUT);
            port->err_code = ETIMEDOUT;
            return 0;
        }
        return 1;
    }
    if (code == ETIMEDOUT) {
        if (limit != 0) {
            return 0;
        }
        // Callers pass the number of retries already made, so 0 to 4 get through and a read is
        // repeated five times. A write that timed out is not repeated.
        if (direction == 1 && retries < 5) {
            elog_report_ex(ELOG_INFO, "socket_err_should_retry true errno:%d", code);
            return 1;
        }
    }
    if (code != 0 && code != ENOENT) {
        elog_report_ex(ELOG_INFO, "socket_err_should_retry false errno:%d", code);
    }
    return 0;
}

// A timeout of 0 calls connect directly, again after each interrupted call, and ignores flags; any
// other value goes through xq_connect_async. The result is that of connect, 0 for success.
int32_t
xq_connect(vio* v, const void* addr, uint32_t addr_len, uint32_t timeout, uint32_t flags)
{
    if (timeout == 0) {
        int r;
        do {
            r = connect(static_cast<int>(v->sock), static_cast<const struct sockaddr*>(addr),
                        addr_len);
        } while (r != 0 && errno == EINTR);
        return r;
    }
    return xq_connect_async(v, addr, addr_len, timeout, flags);
}

int32_t
xq_connect_async(vio* v, const void* addr, uint32_t addr_len, uint32_t timeout, uint32_t flags)
{
    // Set before connect and not put back here, so the write timeout remains on the port after the
    // connection is made.
    viosocket_settimeout(v, VIO_TIMEOUT_WRITE, timeout);
    uint32_t retries = 0;
    int r;
    for (;;) {
        r = connect(static_cast<int>(v->sock), static_cast<const struct sockaddr*>(addr), addr_len);
        if (r == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        // With bit 0 of flags set, an unfinished connect is called again at once, up to five
        // times; the sixth EINPROGRESS ends the attempt. Without the bit the first one does.
        // Interrupted calls are not counted.
        if (errno == EINPROGRESS && (flags & 1u) != 0) {
            if (retries >= 5) {
                xq_conn_process_einprogss(v, r, retries);
                return r;
            }
            retries++;
            continue;
        }
        break;
    }
    if (r == 0 && retries > 0) {
        xq_conn_process_einprogss(v, r, retries);
    }
    return r;
}

// Logs the outcome and changes neither the socket nor the result. xq_connect_async calls it for a
// success just when at least one EINPROGRESS came before.
void
xq_conn_process_einprogss(vio* v, int32_t result, uint32_t retries)
{
    int fl = fcntl(static_cast<int>(v->sock), F_GETFL, 0);
    if (result != 0) {
        elog_report_ex(ELOG_INFO,
                       "xq_connect_async connection fail because EINPROGRESS. hndl[%d] flag[%d] "
                       "n_retry[%d].",
                       static_cast<int>(v->sock), fl, static_cast<int>(retries));
    } else {
        elog_report_ex(ELOG_INFO,
                       "xq_connect_async connection success with EINPROGRESS. hndl[%d] flag[%d] "
                       "n_retry[%d].",
                       static_cast<int>(v->sock), fl, static_cast<int>(retries));
    }
}

namespace {

// Makes a socket for the entry, keeping descriptors 0-2 off a connection so that a
// process with closed standard streams never writes protocol bytes to them.
int
inet_socket_for(const struct addrinfo* a)
{
    // The system hands out the lowest free descriptor, so a low one is kept open while the next is
    // requested. With 0 and 1 free, both end up in held and the third socket, say 5, is returned.
    // Three slots are enough for 0 to 2.
    int held[3];
    int n_held = 0;
    int s = -1;
    for (;;) {
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s < 0 || s > 2 || n_held == 3) {
            break;
        }
        held[n_held++] = s;
    }
    // Taken before the closes below, which may change errno; the caller reports this value.
    int e = errno;
    for (int i = 0; i < n_held; i++) {
        close(held[i]);
    }
    if (s >= 0 && s <= 2) {
        close(s);
        s = -1;
        e = EMFILE;
    }
    errno = e;
    return s;
}

// The port could not reach host: the error names it with err, the port keeps no
// session. Also used for a host text longer than a port's host field, refused whole
// (ENAMETOOLONG): resolving a cut text would reach another host or interface.
int32_t
host_not_reached(comm_port* port, const char* host, uint16_t port_no, int err, int32_t report)
{
    comm_port_set_error(port, CR_CONN_HOST_ERROR, CR_TEXT_CONN_HOST, host,
                        static_cast<int>(port_no), err);
    if (report == 1) {
        elog_report_ex(ELOG_ERROR, "%s", port->err_msg);
    }
    port->ssl_sess = nullptr;
    port->gmssl_sess = nullptr;
    return 0;
}

}  // namespace

// A link-local IPv6 host without a zone id is tried through the zone id remembered
// for it, else through each interface of the list in turn; the one that worked is
// remembered.
int32_t
comm_inet_server_connect_port(xqenv* env, comm_port* port, const char* host, uint16_t port_no,
                              int32_t report, int32_t async, comm_zid_adapt* zid_list)
{
    // A null or empty host means the default host and port 0 the default port. The port number is
    // stored even if the connect fails later.
    if (host == nullptr || host[0] == '\0') {
        host = COMM_DEFAULT_HOST;
    }
    if (port_no == 0) {
        port_no = COMM_DEFAULT_PORT;
    }
    port->port_no = port_no;
    char zones[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
    uint32_t n_zones = 0;
    char host_text[COMM_ZID_NAME_LEN];
    if (!comm_host_text(host_text, sizeof(host_text), host, nullptr)) {
        return host_not_reached(port, host, port_no, ENAMETOOLONG, report);
    }
    // Zones come into play when the list has names and the host is link-local without "%". If the
    // search finds a remembered zone, n_zones stays 0 and the loop below runs once with the
    // host_text it left; otherwise the loop works through its own copy of the names.
    if (zid_list != nullptr && xq_vio_is_ipv6_link_local(host) != 0 &&
        strchr(host, '%') == nullptr && zid_list->n_names > 0) {
        if (comm_search_zid_from_lst(zid_list, host_text, host) == 0) {
            n_zones = comm_zid_adapt_copy_names(zid_list, zones);
        }
    }
    char port_text[16];
    snprintf(port_text, sizeof(port_text), "%u", static_cast<unsigned>(port_no));

    // Without zones the body runs once, since each path then returns. With zones, a name that does
    // not fit or a failed connect moves on to the next; a resolver or socket error ends the whole
    // attempt.
    for (uint32_t zi = 0;; zi++) {
        // An interface whose name makes the text too long is passed over like one
        // that cannot connect.
        if (n_zones > 0 && !comm_host_text(host_text, sizeof(host_text), host, zones[zi])) {
            if (zi + 1 < n_zones) {
                continue;
            }
            return host_not_reached(port, host, port_no, ENAMETOOLONG, report);
        }
        xq_strncpy(port->host, host_text, sizeof(port->host) - 1);
        struct addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        // Either address family will do, and the port text is always a number, so no service name
        // is looked up. Of the result list the first entry alone is tried.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        struct addrinfo* res = nullptr;
        const int gai = getaddrinfo(host_text, port_text, &hints, &res);
        if (gai == EAI_MEMORY || (gai == EAI_SYSTEM && errno == ENOMEM)) {
            // The resolver was short of memory: no statement about the host.
            comm_port_set_error(port, CR_OUT_OF_MEMORY, "%s", "out of memory");
            return 0;
        }
        if (gai != 0 || res == nullptr) {
            aq_fprintf_inner(stderr,
                             "comm_inet_server_connect_port cannot get the address information, "
                             "servername is %s, port is %s.\n",
                             host_text, port_text);
            if (report == 1) {
                elog_report_ex(ELOG_WARNING,
                               "comm_inet_server_connect_port cannot get the address information, "
                               "servername is %s, port is %s.\n",
                               host_text, port_text);
            }
            // No address at all is a failed connect to that host.
            comm_port_set_error(port, CR_CONN_HOST_ERROR, CR_TEXT_CONN_HOST, host_text,
                                static_cast<int>(port_no), errno);
            return 0;
        }
        int s = inet_socket_for(res);
        if (s < 0) {
            comm_port_set_error(port, CR_IPSOCK_ERROR, CR_TEXT_IPSOCK, errno);
            if (report == 1) {
                elog_report_ex(ELOG_WARNING, "%s", port->err_msg);
            }
            freeaddrinfo(res);
            port->ssl_sess = nullptr;
            port->gmssl_sess = nullptr;
            return 0;
        }
        // xq_connect works on v->sock, so the descriptor has to be in the port before the call.
        // async is passed as flags, whose bit 0 permits the EINPROGRESS retries.
        xq_vio_setsocket(&port->vio, s);
        int r = xq_connect(&port->vio, res->ai_addr, static_cast<uint32_t>(res->ai_addrlen),
                           port->conn_timeout, static_cast<uint32_t>(async));
        // Saved before freeaddrinfo, which may change it; host_not_reached reports this value.
        int e = errno;
        freeaddrinfo(res);
        if (r == 0) {
            if (n_zones > 0) {
                comm_add_ipv6_zid_lst(env, host, zones[zi], zid_list);
            }
            xq_net_init(port);
            if (port->vio.op_setkeepalive != nullptr) {
                port->vio.op_setkeepalive(&port->vio, 1);
            }
            if (port->ack_timeout != 0) {
                viosocket_set_tcp_ack_timeout(&port->vio, port->ack_timeout);
            }
            return 1;
        }
        vio_close_sock(s);
        // The port must not keep a closed descriptor. 0 can stand for none because inet_socket_for
        // does not hand out 0 for a connection.
        port->vio.sock = 0;
        port->vio.sock_copy = 0;
        if (n_zones > 0 && zi + 1 < n_zones) {
            continue;
        }
        return host_not_reached(port, host_text, port_no, e, report);
    }
}

// The socket is put into the port after the connect succeeded; on failure it is closed here and
// port->vio stays as it was. A null path is treated as an empty one.
int32_t
comm_unix_socket_server_connect(comm_port* port, const char* path, int32_t report)
{
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) {
        comm_port_set_error(port, CR_SOCKET_CREATE_ERROR, CR_TEXT_SOCKET_CREATE, errno);
        if (report == 1) {
            elog_report_ex(ELOG_WARNING, "%s", port->err_msg);
        }
        return 0;
    }
    if (path == nullptr) {
        path = "";
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    size_t plen = strlen(path);
    int r = -1;
    int e = ENAMETOOLONG;
    // A path that does not fit the address is refused rather than cut: a cut path
    // could name another socket.
    if (plen < sizeof(addr.sun_path)) {
        memcpy(addr.sun_path, path, plen + 1);
        // The length covers the path and its terminator, not the whole structure: for 10
        // characters, the offset of sun_path plus 11.
        r = connect(s, reinterpret_cast<struct sockaddr*>(&addr),
                    static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + plen + 1));
        e = errno;
    }
    if (r != 0) {
        comm_port_set_error(port, CR_CONNECTION_ERROR, CR_TEXT_CONNECTION, path, e);
        if (report == 1 && port->err_report == 1) {
            aq_fprintf_inner(stderr, "%s\n", port->err_msg);
            elog_report_ex(ELOG_ERROR, "%s", port->err_msg);
        }
        close(s);
        return 0;
    }
    xq_vio_setsocket(&port->vio, s);
    return 1;
}

// Prepares a fresh connection: the peer's address and port go into the port, so port_no is the
// peer's afterwards. If the address cannot be obtained the answer is 0 and no option is set. The
// ack timeout applies to TCP alone, and 0 leaves it untouched.
int32_t
check_new_connection(comm_port* port, uint32_t ack_timeout, int32_t flag)
{
    vio* v = &port->vio;
    if (v->op_peer_addr == nullptr || v->op_peer_addr(v, v->peer_ip, &port->port_no, flag) != 0) {
        return 0;
    }
    if (v->op_setkeepalive != nullptr) {
        v->op_setkeepalive(v, 1);
    }
    if (v->kind == VIO_KIND_TCP && ack_timeout != 0) {
        viosocket_set_tcp_ack_timeout(v, ack_timeout);
    }
    return 1;
}

uint32_t
comm_get_host_addr(const char* name)
{
    if (name == nullptr) {
        return 0xFFFFFFFFu;
    }
    struct in_addr a;
    if (inet_pton(AF_INET, name, &a) == 1 && a.s_addr != 0xFFFFFFFFu) {
        return a.s_addr;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) {
        return 0xFFFFFFFFu;
    }
    struct sockaddr_in in4;
    memcpy(&in4, res->ai_addr, sizeof(in4));
    freeaddrinfo(res);
    return in4.sin_addr.s_addr;
}

void
comm_inet_set_errno(comm_port* port)
{
    port->err_code = static_cast<uint32_t>(errno);
}

// ------------------------------------------------------------------ byte loops

int32_t
data_send_inet(comm_port* port, const void* data, uint32_t len)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t retries = 0;
    uint32_t fail_start = 0;
    // The time limit runs from the first failed call, not from the start of the send, and neither
    // it nor retries is reset when a later call makes progress.
    bool failing = false;
    while (len > 0) {
        if (port->vio.op_send == nullptr) {
            return 0;
        }
        // Cleared so that a transport failing without setting errno does not leave an old code to
        // be reported.
        errno = 0;
        int32_t n = port->vio.op_send(&port->vio, const_cast<uint8_t*>(p), len);
        if (n >= 0) {
            p += n;
            len -= static_cast<uint32_t>(n);
            continue;
        }
        if (!failing) {
            failing = true;
            fail_start = ticks_now();
        }
        // Stored before the retry test, because socket_err_should_retry reads the code from the
        // port and may turn it into ETIMEDOUT.
        port->err_code = static_cast<uint32_t>(vio_errno_of(port));
        comm_port_set_error(port, port->err_code, "Error occurs in data_send_inet, code %d",
                            static_cast<int>(port->err_code));
        if (port->vio.kind == VIO_KIND_RDMA ||
            socket_err_should_retry(n, port, retries, 0, ticks_since(fail_start)) == 0) {
            return 0;
        }
        os_thread_sleep(10);
        retries++;
        if (retries % 8 == 0) {
            elog_report_ex(ELOG_WARNING, "data_send_inet retry %d time, data_len:%d, code:%d",
                           static_cast<int>(retries), static_cast<int>(len),
                           static_cast<int>(port->err_code));
        }
    }
    return 1;
}

// Makes a single attempt under send_timeout: a short write counts as a failure although part of
// the data has been handed over. The write timeout stays set afterwards.
int32_t
data_send_inet_ex(comm_port* port, const void* data, uint32_t len)
{
    if (port->vio.op_settimeout != nullptr) {
        port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_WRITE, port->send_timeout);
    }
    errno = 0;
    int32_t n = port->vio.op_send != nullptr
                    ? port->vio.op_send(&port->vio, const_cast<void*>(data), len)
                    : -1;
    if (n < 0 || static_cast<uint32_t>(n) != len) {
        int32_t e = vio_errno_of(port);
        comm_port_set_error(port, static_cast<uint32_t>(e),
                            "Error occurs in data_send_inet_ex, code %d", e);
        return 0;
    }
    return 1;
}

// The same loop as data_send_inet, but 0 means success here and a COMM_ERR_ code failure, and the
// time limit runs from the start of the call. RDMA failures are final in both.
int32_t
data_send_inet_ex2(xqenv* env, comm_port* port, const void* data, uint32_t len)
{
    (void)env;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t retries = 0;
    uint32_t start = ticks_now();
    while (len > 0) {
        errno = 0;
        int32_t n = port->vio.op_send != nullptr
                        ? port->vio.op_send(&port->vio, const_cast<uint8_t*>(p), len)
                        : -1;
        if (n >= 0) {
            p += n;
            len -= static_cast<uint32_t>(n);
            continue;
        }
        port->err_code = static_cast<uint32_t>(vio_errno_of(port));
        comm_port_set_error(port, port->err_code, "Error occurs in data_send_inet_ex2, code %d",
                            static_cast<int>(port->err_code));
        if (port->vio.kind == VIO_KIND_RDMA ||
            socket_err_should_retry(n, port, retries, 0, ticks_since(start)) == 0) {
            return port->err_code == ETIMEDOUT ? COMM_ERR_TIMEOUT : COMM_ERR_CONNECTION;
        }
        os_thread_sleep(10);
        retries++;
        if (retries % 8 == 0) {
            elog_report_ex(ELOG_WARNING, "data_send_inet_ex2 retry %d time, data_len:%d, code:%d",
                           static_cast<int>(retries), static_cast<int>(len),
                           static_cast<int>(port->err_code));
        }
    }
    return 0;
}

namespace {

// The receive loop shared by data_recv_inet and data_recv_inet_ex2: 1 when len
// bytes arrived, else 0 with *got the partial count.
int32_t
recv_loop(comm_port* port, uint8_t* p, uint32_t len, uint32_t* got, const char* text)
{
    uint32_t retries = 0;
    // The limit is measured from entry, so time spent receiving earlier pieces counts too.
    uint32_t start = ticks_now();
    *got = 0;
    while (*got < len) {
        errno = 0;
        int32_t n =
            port->vio.op_recv != nullptr ? port->vio.op_recv(&port->vio, p + *got, len - *got) : -1;
        if (n > 0) {
            *got += static_cast<uint32_t>(n);
            continue;
        }
        // 0 bytes means the peer closed. It is recorded as code 0, by which data_recv_inet_ex2
        // tells a close from an error, and the retry rule refuses it because the result is not
        // negative.
        port->err_code = n == 0 ? 0u : static_cast<uint32_t>(vio_errno_of(port));
        if (recv_op_is_socket(port) &&
            socket_err_should_retry(n, port, retries, 1, ticks_since(start)) == 1) {
            retries++;
            os_thread_sleep(1);
            continue;
        }
        comm_port_set_error(port, port->err_code, "%s, code %d", text,
                            static_cast<int>(port->err_code));
        return 0;
    }
    return 1;
}

// One successful call of op (receive or peek), retrying failed calls.
int32_t
once_loop(comm_port* port, vio_io_fn op, bool may_retry, uint8_t* buf, uint32_t* got, uint32_t len,
          const char* text)
{
    uint32_t retries = 0;
    // Here the limit runs from the first failed call. Success means whatever one call delivered,
    // at least 1 byte, so callers that need an exact amount loop around it. A close fails with
    // code 0.
    uint32_t fail_start = 0;
    bool failing = false;
    *got = 0;
    for (;;) {
        errno = 0;
        int32_t n = op != nullptr ? op(&port->vio, buf, len) : -1;
        if (n > 0) {
            *got = static_cast<uint32_t>(n);
            return 1;
        }
        if (!failing) {
            failing = true;
            fail_start = ticks_now();
        }
        port->err_code = n == 0 ? 0u : static_cast<uint32_t>(vio_errno_of(port));
        if (may_retry &&
            socket_err_should_retry(n, port, retries, 1, ticks_since(fail_start)) == 1) {
            retries++;
            os_thread_sleep(1);
            continue;
        }
        comm_port_set_error(port, port->err_code, "%s, code(%d) len(%d, %d)", text,
                            static_cast<int>(port->err_code), static_cast<int>(len),
                            static_cast<int>(n));
        return 0;
    }
}

}  // namespace

// On failure the partial count is lost to the caller, though the bytes have been consumed and lie
// in buf.
int32_t
data_recv_inet(comm_port* port, void* buf, uint32_t len)
{
    uint32_t got = 0;
    return recv_loop(port, static_cast<uint8_t*>(buf), len, &got, "Error occurs in data_recv_inet");
}

// Returns 0 for success and also when the peer closed early, since err_code is 0 then. The caller
// must compare *got with len to tell the two apart.
int32_t
data_recv_inet_ex2(xqenv* env, comm_port* port, void* buf, uint32_t len, uint32_t* got)
{
    (void)env;
    if (recv_loop(port, static_cast<uint8_t*>(buf), len, got, "Error occurs in data_recv_inet") ==
        1) {
        return 0;
    }
    if (port->err_code == 0) {
        return 0;
    }
    return port->err_code == ETIMEDOUT ? COMM_ERR_TIMEOUT : COMM_ERR_CONNECTION;
}

int32_t
data_recv_inet_once(comm_port* port, void* buf, uint32_t* got, uint32_t len)
{
    return once_loop(port, port->vio.op_recv, recv_op_is_socket(port), static_cast<uint8_t*>(buf),
                     got, len, "Failure occurs in data_recv_inet_once");
}

// Makes one call and gives three answers: 1 for data, 100 for nothing there yet and 0 for failure.
int32_t
data_recv_inet_once_try(comm_port* port, void* buf, uint32_t* got, uint32_t len)
{
    *got = 0;
    errno = 0;
    int32_t n = port->vio.op_recv != nullptr ? port->vio.op_recv(&port->vio, buf, len) : -1;
    if (n > 0) {
        *got = static_cast<uint32_t>(n);
        return 1;
    }
    // A call that returns 0 bytes means the peer has closed: that is no "nothing now",
    // or a first try would take a closed connection for an empty one. It fails as a
    // reset does.
    port->err_code =
        n == 0 ? static_cast<uint32_t>(ECONNRESET) : static_cast<uint32_t>(vio_errno_of(port));
    // With 0 retries and 0 elapsed the rule merely says whether the error is a passing one, so
    // EINTR and EAGAIN give 100 whatever the limit is. ETIMEDOUT gives 100 on every transport.
    if (n != 0 && ((recv_op_is_socket(port) && socket_err_should_retry(n, port, 0, 1, 0) == 1) ||
                   port->err_code == ETIMEDOUT)) {
        return 100;
    }
    comm_port_set_error(
        port, port->err_code, "Failure occurs in data_recv_inet_once, code(%d) len(%d, %d)",
        static_cast<int>(port->err_code), static_cast<int>(len), static_cast<int>(n));
    return 0;
}

// buf must have len + 1 bytes: one receive may fill all of len, and a zero is written behind the
// data. The caller is not told the count. The read timeout is set to recv_timeout and stays.
int32_t
data_recv_inet_ex(comm_port* port, void* buf, uint32_t len)
{
    if (len < 1) {
        return 0;
    }
    if (port->vio.op_settimeout != nullptr) {
        port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, port->recv_timeout);
    }
    uint32_t got = 0;
    if (once_loop(port, port->vio.op_recv, recv_op_is_socket(port), static_cast<uint8_t*>(buf),
                  &got, len, "Error occurs in data_recv_inet_ex") == 0) {
        return 0;
    }
    static_cast<uint8_t*>(buf)[got] = 0;
    return 1;
}

int32_t
data_peek_inet_once(comm_port* port, void* buf, uint32_t* got, uint32_t len)
{
    return once_loop(port, port->vio.op_peek, recv_op_is_socket(port), static_cast<uint8_t*>(buf),
                     got, len, "Failure occurs in data_peek_inet_once");
}

int32_t
comm_inet_msg_peek_retry(comm_port* port, uint32_t* n, uint8_t** buf, uint32_t len)
{
    uint32_t got = 0;
    if (once_loop(port, port->vio.op_peek, recv_op_is_socket(port), *buf, &got, len,
                  "Error occurs when msg peek") == 0) {
        comm_port_set_error(port, port->err_code, "Error occurs when msg peek, code %d",
                            static_cast<int>(port->err_code));
        *n = 0;
        return 0;
    }
    *n = got;
    return 1;
}

// A single peek without retry. 1 with *n at 0 means nothing has arrived yet (EAGAIN or EINTR), so
// callers must look at *n; the port's error is set even then. A close leaves code 0 and answers 0.
int32_t
comm_inet_msg_peek(comm_port* port, uint32_t* n, uint8_t** buf, uint32_t len)
{
    errno = 0;
    int32_t r = port->vio.op_peek != nullptr ? port->vio.op_peek(&port->vio, *buf, len) : -1;
    if (r > 0) {
        *n = static_cast<uint32_t>(r);
        return 1;
    }
    port->err_code = r == 0 ? 0u : static_cast<uint32_t>(vio_errno_of(port));
    comm_port_set_error(port, port->err_code, "Error occurs when msg peek, code %d",
                        static_cast<int>(port->err_code));
    *n = 0;
    return port->err_code == EAGAIN || port->err_code == EINTR ? 1 : 0;
}

// ------------------------------------------------------------------ messages

int32_t
comm_inet_msg_send(comm_port* port, const void* msg, uint32_t len)
{
    uint64_t start = port->stat_timing == 1 ? xq_get_usec_tick_count() : 0;
    int32_t r = data_send_inet(port, msg, len);
    if (r == 1) {
        port->send_cnt += 1;
        port->send_bytes += len;
    } else {
        // send_cnt is therefore not a plain count of messages: three good sends and one failure
        // give 103.
        port->send_cnt += 100;
    }
    stat_add_usec(port, start, &port->send_usec);
    return r;
}

// Adds statistics to comm_inet_msg_recv_low. recv_cnt goes up by 1 per successful call, even when
// the call returned several messages in one buffer; recv_bytes takes all their bytes.
int32_t
comm_inet_msg_recv(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len, uint8_t** buf,
                   uint32_t buf_size, uint32_t len_offset, uint32_t hdr_len)
{
    uint64_t start = port->stat_timing == 1 ? xq_get_usec_tick_count() : 0;
    int32_t r = comm_inet_msg_recv_low(env, memobj, port, len, buf, buf_size, len_offset, hdr_len);
    if (r == 1) {
        port->recv_cnt += 1;
        port->recv_bytes += *len;
    }
    stat_add_usec(port, start, &port->recv_usec);
    return r;
}

void
comm_inet_set_oversize_error(comm_port* port, uint32_t size)
{
    comm_port_set_error(port, CR_MSG_TOO_LONG, "msg too long to %u", size);
}

// Fetches bytes got to total of data whose start is in *buf; total must not be below got. If total
// exceeds buf_size, a block of exactly total bytes, from memobj if it has an allocator, takes the
// place of *buf and is the caller's from then on; the old buffer is not freed here. On failure the
// new block is freed and *buf points to the old one again.
int32_t
comm_inet_msg_recv_more(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t** buf,
                        uint32_t buf_size, uint32_t got, uint32_t total)
{
    uint8_t* orig = *buf;
    uint8_t* fresh = nullptr;
    if (total > buf_size) {
        if (total > COMM_MSG_MAX_LEN) {
            comm_inet_set_oversize_error(port, total);
            return 0;
        }
        if (memobj != nullptr && memobj->alloc_fn != nullptr) {
            fresh = static_cast<uint8_t*>(
                memobj->alloc_fn(env, memobj->ctx, total, __FILE__, __LINE__));
        } else {
            fresh = static_cast<uint8_t*>(mem_malloc_ex(env, total, __FILE__, __LINE__));
        }
        if (fresh == nullptr) {
            comm_port_set_error(port, CR_OUT_OF_MEMORY,
                                "comm_inet_msg_recv_more msg mem alloc failed to %d",
                                static_cast<int>(total));
            return 0;
        }
        memcpy(fresh, orig, got);
        *buf = fresh;
    }
    // At least 10000, and from 10 MiB on 1000 for each whole MiB: 64 MiB gives 64000.
    uint32_t wait = total >= 10 * kMiB ? (total / kMiB) * 1000u : 10000u;
    // Raises the timeout but does not shorten it; 0 means no limit and is left alone. The old
    // value is put back after success and failure alike.
    bool raised =
        port->recv_timeout != 0 && port->recv_timeout < wait && port->vio.op_settimeout != nullptr;
    if (raised) {
        port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, wait);
    }
    int32_t r = data_recv_inet(port, *buf + got, total - got);
    if (raised) {
        port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, port->recv_timeout);
    }
    if (r != 1) {
        if (fresh != nullptr) {
            comm_block_free(env, memobj, fresh);
            *buf = orig;
        }
        return 0;
    }
    return 1;
}

// Salvages the complete messages of an interrupted receive by walking the headers. With hdr_len
// 64, got 200 and bodies of 36 and 80, the first message ends at 100 and the second would need 144
// of the remaining 100, so pos stays 100 and n is 1. Success also takes a nonzero recv_timeout:
// without one the answer is 0 although *len counts complete messages.
int32_t
comm_deal_msg_recv(comm_port* port, uint32_t* len, const uint8_t* buf, uint32_t got,
                   uint32_t len_offset, uint32_t hdr_len)
{
    elog_report_ex(ELOG_WARNING, "comm_deal_msg_recv: the receive is incomplete, got len(%u)", got);
    uint32_t pos = 0;
    uint32_t n = 0;
    while (got - pos >= hdr_len) {
        uint32_t body = cpu_read_4bytes(buf + pos + len_offset);
        // Written as a subtraction because hdr_len + body could wrap; the loop condition keeps the
        // right side from going below zero.
        if (body > got - pos - hdr_len) {
            elog_report_ex(
                ELOG_WARNING,
                "comm_deal_msg_recv: the last msg is incomplete, valid len(%d), actual "
                "len(%d)\n",
                static_cast<int>(body > COMM_MSG_MAX_LEN ? COMM_MSG_MAX_LEN : hdr_len + body),
                static_cast<int>(got - pos));
            break;
        }
        pos += hdr_len + body;
        n++;
    }
    if (got - pos > 0 && got - pos < hdr_len) {
        elog_report_ex(
            ELOG_WARNING,
            "comm_deal_msg_recv: the last msg is incomplete, last msg received len(%d)\n",
            static_cast<int>(got - pos));
    }
    elog_report_ex(ELOG_WARNING,
                   "comm_deal_msg_recv: receive (%d) complete msg, total valid msg len (%d)\n",
                   static_cast<int>(n), static_cast<int>(pos));
    *len = pos;
    // Nothing complete is no message: the receive fails.
    if (port->recv_timeout != 0 && n > 0) {
        return 1;
    }
    elog_report_ex(ELOG_ERROR, "comm_inet_msg_recv_low->comm_inet_msg_recv_more got error");
    return 0;
}

// Returns one or more whole messages in *buf, with *len their joint length. It reads until the
// first header is complete, then finishes that message or, if the read ran on into later ones,
// walks them and finishes the last. The length field counts the body without the header. *buf may
// have been replaced on return, so the caller must compare it with its own buffer.
int32_t
comm_inet_msg_recv_low(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len, uint8_t** buf,
                       uint32_t buf_size, uint32_t len_offset, uint32_t hdr_len)
{
    *len = 0;
    if (buf_size == 0) {
        if (port->vio.op_recv != nullptr) {
            port->vio.op_recv(&port->vio, *buf, 0);
        }
        return 1;
    }
    // The first reads leave room for one more header, so a header cut at the end
    // of the read can be completed in place.
    if (hdr_len < len_offset + 4 || buf_size < 2 * hdr_len) {
        comm_port_set_error(port, EINVAL, "receive buffer of %u bytes too small for header %u",
                            buf_size, hdr_len);
        return 0;
    }
    // A body within this bound can be added to hdr_len without exceeding COMM_MSG_MAX_LEN or
    // wrapping.
    const uint32_t max_body = COMM_MSG_MAX_LEN - hdr_len;
    uint32_t cap = buf_size - hdr_len;
    uint32_t got = 0;
    uint32_t total = 0;
    for (;;) {
        uint32_t n = 0;
        if (data_recv_inet_once(port, *buf + got, &n, cap - got) == 0) {
            return 0;
        }
        got += n;
        if (port->vio.proxy_flag == 1) {
            // May change got. -1 ends the receive, 1 asks for another read, and any other answer
            // lets the buffer be parsed as a message.
            int32_t pr = comm_proxy_protocol_ex(env, memobj, port, *buf, &got, cap);
            if (pr == -1) {
                return 0;
            }
            if (pr == 1) {
                continue;
            }
        }
        if (got < hdr_len) {
            continue;
        }
        uint32_t body = cpu_read_4bytes(*buf + len_offset);
        if (body > max_body) {
            comm_inet_set_oversize_error(port, body);
            return 0;
        }
        total = hdr_len + body;
        break;
    }
    if (got == total) {
        *len = total;
        return 1;
    }
    if (got < total) {
        if (comm_inet_msg_recv_more(env, memobj, port, buf, buf_size, got, total) == 0) {
            elog_report_ex(ELOG_ERROR, "comm_inet_msg_recv_low got error, msg_len:%u, real_len:%u",
                           total, got);
            return 0;
        }
        *len = total;
        return 1;
    }
    // A startup message must come alone: bytes behind it make the receive fail, and the peer is
    // logged.
    if (len_offset == COMM_MSG_LEN_OFF && comm_hdr_code(*buf) == COMM_CMD_STARTUP) {
        log_startup_refused(port);
        return 0;
    }
    // pos is the start of a message whose predecessors are all complete. With hdr_len 64, total
    // 100 and got 300, a second body of 236 ends at 400, so 100 more bytes are fetched and *len
    // becomes 400.
    uint32_t pos = total;
    while (pos < got) {
        if (got - pos < hdr_len) {
            // cap leaves hdr_len bytes of room after every read.
            uint32_t need = hdr_len - (got - pos);
            // Happens at most once: got then ends right behind this header, so the message is
            // either empty and the last one, or goes to comm_inet_msg_recv_more below.
            if (data_recv_inet(port, *buf + got, need) == 0) {
                return comm_deal_msg_recv(port, len, *buf, got, len_offset, hdr_len);
            }
            got += need;
        }
        uint32_t body = cpu_read_4bytes(*buf + pos + len_offset);
        if (body > max_body || pos + hdr_len + body > COMM_MSG_MAX_LEN) {
            comm_inet_set_oversize_error(port, body);
            return 0;
        }
        uint32_t end = pos + hdr_len + body;
        if (end <= got) {
            pos = end;
            continue;
        }
        // After a failure *buf is the old buffer again, so the complete messages in front can
        // still be counted and returned.
        if (comm_inet_msg_recv_more(env, memobj, port, buf, buf_size, got, end) == 0) {
            return comm_deal_msg_recv(port, len, *buf, got, len_offset, hdr_len);
        }
        *len = end;
        return 1;
    }
    *len = got;
    return 1;
}

// Whatever the buffer holds, *len is 0 and the answer is failure, so complete messages in front of
// a broken one are not delivered.
int32_t
comm_deal_complete_msg_for_ecs(comm_port* port, uint32_t* len, const uint8_t* buf, uint32_t got)
{
    (void)port;
    (void)buf;
    (void)got;
    *len = 0;
    return 0;
}

int32_t
comm_inet_msg_recv_for_ecs(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t min_len,
                           uint32_t* len, uint8_t** buf, uint32_t buf_size)
{
    uint64_t start = port->stat_timing == 1 ? xq_get_usec_tick_count() : 0;
    int32_t r = comm_inet_msg_recv_for_ecs_low(env, memobj, port, min_len, len, buf, buf_size);
    if (r == 1) {
        port->recv_cnt += 1;
        port->recv_bytes += *len;
    }
    stat_add_usec(port, start, &port->recv_usec);
    return r;
}

// The first 4 bytes give the length of the whole message including themselves, unlike the body
// length in comm_inet_msg_recv_low; otherwise the course is much the same. With a first message of
// 30, got 50 and a second message of 40, the end is 70 and 20 more bytes are fetched.
int32_t
comm_inet_msg_recv_for_ecs_low(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t min_len,
                               uint32_t* len, uint8_t** buf, uint32_t buf_size)
{
    *len = 0;
    const uint32_t pre = 4;
    // Leaves at least 6 bytes for the first reads and 4 spare ones for completing a cut length
    // prefix.
    if (buf_size < 2 * pre + 2) {
        comm_port_set_error(port, EINVAL, "receive buffer of %u bytes too small", buf_size);
        return 0;
    }
    // A message shorter than its own length prefix cannot be walked past.
    if (min_len < pre) {
        min_len = pre;
    }
    uint32_t cap = buf_size - pre;
    uint32_t got = 0;
    // Logs a failed read by its cause: a reset as a warning, ENOENT not at all while err_report is
    // 0, anything else as an error. It returns 0 so that it can serve as the function's result.
    auto read_failed = [&]() {
        if (port->err_code == ECONNRESET) {
            elog_report_ex(ELOG_WARNING, "comm_inet_msg_recv_for_ecs got error, port(%d)[%s:%d] %s",
                           static_cast<int>(port->vio.sock), port->vio.peer_ip,
                           static_cast<int>(port->port_no), port->err_msg);
        } else if (!(port->err_report == 0 && port->err_code == ENOENT)) {
            elog_report_ex(ELOG_ERROR, "comm_inet_msg_recv_for_ecs got error, port(%d)[%s:%d] %s",
                           static_cast<int>(port->vio.sock), port->vio.peer_ip,
                           static_cast<int>(port->port_no), port->err_msg);
        }
        return 0;
    };
    while (got < pre) {
        uint32_t n = 0;
        if (data_recv_inet_once(port, *buf + got, &n, cap - got) == 0) {
            return read_failed();
        }
        got += n;
    }
    uint32_t total = cpu_read_4bytes(*buf);
    if (total < min_len || total > COMM_MSG_MAX_LEN) {
        if (total > COMM_MSG_MAX_LEN) {
            comm_inet_set_oversize_error(port, total);
        }
        elog_report_ex(ELOG_ERROR,
                       "comm_inet_msg_recv_for_ecs get msg with abnormal length. msg_len:%d, "
                       "cmd:%d, real_len:%d",
                       static_cast<int>(total), got >= 6 ? cpu_read_2bytes(*buf + 4) : 65535,
                       static_cast<int>(got));
        return 0;
    }
    if (got <= total) {
        if (got < total &&
            comm_inet_msg_recv_more(env, memobj, port, buf, buf_size, got, total) == 0) {
            elog_report_ex(ELOG_ERROR,
                           "comm_inet_msg_recv_for_ecs got error, msg_len:%u, real_len:%u", total,
                           got);
            return 0;
        }
        *len = total;
        return 1;
    }
    uint32_t pos = total;
    while (pos < got) {
        if (got - pos < pre) {
            uint32_t need = pre - (got - pos);
            // If the rest of the prefix does not come, the messages before it are still delivered
            // as a success.
            if (data_recv_inet(port, *buf + got, need) == 0) {
                *len = pos;
                return 1;
            }
            got += need;
        }
        uint32_t mlen = cpu_read_4bytes(*buf + pos);
        // Subtracting pos bounds the joint length of all messages, and the sum pos + mlen below
        // cannot wrap.
        if (mlen < min_len || mlen > COMM_MSG_MAX_LEN - pos) {
            // What follows is not a message: keep the complete part.
            *len = pos;
            return 1;
        }
        uint32_t end = pos + mlen;
        if (end <= got) {
            pos = end;
            continue;
        }
        if (comm_inet_msg_recv_more(env, memobj, port, buf, buf_size, got, end) == 0) {
            elog_report_ex(ELOG_ERROR,
                           "comm_inet_msg_recv_for_ecs got error, msg_len:%u, real_len:%u", end,
                           got);
            return comm_deal_complete_msg_for_ecs(port, len, *buf, got);
        }
        *len = end;
        return 1;
    }
    *len = got;
    return 1;
}

// Reads one message, whose first 4 bytes are its full length, into a buffer that is not grown. 1
// with *len at 0 means the first try found nothing. Off RDMA, first_len must not exceed the
// shortest message expected: bytes read past the end cannot be given back and make the call fail.
int32_t
comm_inet_msg_recv_one_mlet(comm_port* port, uint8_t* buf, uint32_t max_len, uint32_t first_len,
                            int32_t first_try, uint32_t* len)
{
    *len = 0;
    if (max_len < 4) {
        comm_inet_set_oversize_error(port, max_len);
        return 0;
    }
    // The first reads must hold the length prefix and stay within the buffer.
    if (first_len < 4) {
        first_len = 4;
    }
    if (first_len > max_len) {
        first_len = max_len;
    }
    uint32_t got = 0;
    // Limits the wait of the first try. Off RDMA, both the transport's timeout and recv_timeout
    // are set to 0 after that try, not to their earlier values.
    if (first_try && port->vio.op_settimeout != nullptr) {
        port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 1000);
        port->recv_timeout = 1000;
    }
    bool first = true;
    while (got < first_len) {
        uint32_t n = 0;
        // An RDMA read is offered the whole rest of the buffer; other transports are asked for no
        // more than first_len, so that they do not run into the next message.
        if (port->vio.kind == VIO_KIND_RDMA) {
            if (data_recv_inet_once(port, buf + got, &n, max_len - got) == 0) {
                return 0;
            }
        } else if (first && first_try) {
            int32_t r = data_recv_inet_once_try(port, buf + got, &n, first_len - got);
            if (port->vio.op_settimeout != nullptr) {
                port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 0);
            }
            port->recv_timeout = 0;
            if (r == 100) {
                return 1;
            }
            if (r == 0) {
                return 0;
            }
        } else if (data_recv_inet_once(port, buf + got, &n, first_len - got) == 0) {
            return 0;
        }
        first = false;
        got += n;
    }
    uint32_t mlen = cpu_read_4bytes(buf);
    if (mlen > max_len) {
        comm_inet_set_oversize_error(port, mlen);
        return 0;
    }
    // Also refuses a length below 4, as got is at least 4 here.
    if (mlen < got) {
        return 0;
    }
    while (got < mlen) {
        uint32_t n = 0;
        if (data_recv_inet_once(port, buf + got, &n, mlen - got) == 0) {
            return 0;
        }
        got += n;
    }
    *len = mlen;
    return 1;
}

// Collects exactly len bytes through as many receives as it takes. A len of 0 still makes one
// receive call and returns its answer.
int32_t
comm_inet_msg_recv_fixed(comm_port* port, void* buf, uint32_t len)
{
    auto* p = static_cast<uint8_t*>(buf);
    uint32_t got = 0;
    if (len == 0) {
        uint32_t n = 0;
        return data_recv_inet_once(port, p, &n, 0);
    }
    while (got < len) {
        uint32_t n = 0;
        if (data_recv_inet_once(port, p + got, &n, len - got) == 0) {
            return 0;
        }
        got += n;
    }
    return 1;
}

// 1 means some data arrived, possibly less than len; the count is not passed on.
int32_t
comm_rdma_msg_recv_once(comm_port* port, void* buf, uint32_t len)
{
    uint32_t n = 0;
    return data_recv_inet_once(port, buf, &n, len);
}

}  // extern "C"
