// The I/O object: operation tables by transport kind and the plain TCP and
// unix-domain socket operations.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/utl.h"

namespace {

// Sends a warning to both the console and the event log. The texts go through "%s", so a percent
// sign in them is not read as a format.
void
vio_warn(const char* console_text, const char* log_text)
{
    aq_fprintf_inner(stderr, "warning: %s", console_text);
    elog_report_ex(ELOG_WARNING, "%s", log_text);
}

// The vio keeps its socket as a 64-bit number, while the system calls take an int.
int
vio_fd(const vio* v)
{
    return static_cast<int>(v->sock);
}

}  // namespace

extern "C" {

// Sets the kind and points the operation slots at the functions for it; the socket number is not
// touched. The first three kinds fill every slot and return, and any other value falls through to
// the plain socket functions. Callers that change the kind of a live vio go through here, because
// kind and slots must agree.
void
xq_vio_reset(vio* v, int32_t kind)
{
    v->kind = kind;
    switch (kind) {
    case VIO_KIND_SSL:
        v->op_errno = vio_ssl_errno;
        v->op_recv = vio_ssl_recv;
        v->op_peek = vio_ssl_peek;
        v->op_send = vio_ssl_send;
        v->op_setkeepalive = vio_ssl_setkeepalive;
        v->op_setnodelay = vio_ssl_setnodelay;
        v->op_peer_addr = vio_ssl_peer_addr;
        v->op_close = vio_ssl_close;
        v->op_settimeout = vio_ssl_settimeout;
        v->op_free = vio_ssl_free;
        v->op_reset_linger = vio_ssl_reset_linger;
        return;
    case VIO_KIND_GMSSL:
        v->op_errno = vio_gmssl_errno;
        v->op_recv = vio_gmssl_recv;
        v->op_peek = vio_gmssl_peek;
        v->op_send = vio_gmssl_send;
        v->op_setkeepalive = vio_gmssl_setkeepalive;
        v->op_setnodelay = vio_gmssl_setnodelay;
        v->op_peer_addr = vio_gmssl_peer_addr;
        v->op_close = vio_gmssl_close;
        v->op_settimeout = vio_gmssl_settimeout;
        v->op_free = vio_gmssl_free;
        v->op_reset_linger = vio_gmssl_reset_linger;
        return;
    case VIO_KIND_RDMA:
        v->op_errno = viordma_error;
        v->op_recv = viordma_recv;
        v->op_peek = viordma_peek;
        v->op_send = viordma_send;
        v->op_setkeepalive = viordma_setkeepalive;
        v->op_setnodelay = viordma_setnodelay;
        v->op_peer_addr = viordma_peer_addr;
        v->op_close = viordma_close;
        v->op_settimeout = viordma_settimeout;
        v->op_free = viordma_free;
        v->op_reset_linger = viordma_reset_linger;
        return;
    default:
        break;
    }
    v->op_errno = viosocket_errno;
    v->op_recv = viosocket_recv;
    v->op_peek = viosocket_peek;
    v->op_send = viosocket_send;
    v->op_close = viosocket_close;
    v->op_free = viosocket_free;
    if (kind == VIO_KIND_UNIX) {
        // The option slots stay as they were.
        v->op_peer_addr = viounixsocket_peer_addr;
        v->op_settimeout = viounixsocket_settimeout;
        return;
    }
    v->op_peer_addr = viosocket_peer_addr;
    v->op_settimeout = viosocket_settimeout;
    // UDP shares receive, peek, send and close with TCP but has its own option functions.
    // viosocket_close_low tells the two apart again by kind.
    if (kind == VIO_KIND_UDP) {
        v->op_setkeepalive = vioudp_setkeepalive;
        v->op_setnodelay = vioudp_setnodelay;
        v->op_reset_linger = vioudp_reset_linger;
    } else {
        v->op_setkeepalive = viosocket_setkeepalive;
        v->op_setnodelay = viosocket_setnodelay;
        v->op_reset_linger = viosocket_reset_linger;
    }
}

// Both fields get the same number here, but viosocket_close_low zeroes only sock, so sock_copy
// still holds the old number after a close.
void
xq_vio_setsocket(vio* v, int64_t sock)
{
    v->sock = sock;
    v->sock_copy = sock;
}

// Reads the calling thread's errno, so it has to be called right after the failed operation,
// before another library call can change the value.
int32_t
viosocket_errno(void)
{
    return errno;
}

int32_t
viosocket_recv(vio* v, void* buf, uint32_t len)
{
    // Zero stands for no socket in this file. The -1 given back here comes without a new errno, so
    // viosocket_errno then shows an older value.
    if (v->sock == 0) {
        return -1;
    }
    ssize_t n;
    // A signal that arrives before any data must not look like a broken connection, so the read is
    // repeated. Other failures end the loop, among them EAGAIN when a receive timeout runs out. A
    // result of 0 means that the peer has closed its side.
    do {
        n = read(vio_fd(v), buf, len);
    } while (n < 0 && errno == EINTR);
    return static_cast<int32_t>(n);
}

// Looks at waiting bytes without taking them from the queue, so a later viosocket_recv gets them
// again. It does not wait: with nothing queued the result is -1 with EAGAIN, whatever timeout is
// set.
int32_t
viosocket_peek(vio* v, void* buf, uint32_t len)
{
    if (v->sock == 0) {
        return -1;
    }
    return static_cast<int32_t>(recv(vio_fd(v), buf, len, MSG_PEEK | MSG_DONTWAIT));
}

// Makes a single write, so the count returned can be smaller than len; the caller has to send the
// rest.
int32_t
viosocket_send(vio* v, void* data, uint32_t len)
{
    if (v->sock == 0) {
        return -1;
    }
    return static_cast<int32_t>(write(vio_fd(v), data, len));
}

// Sets two options: no delay for small packets, and a linger time of zero. Failure of the first
// only warns, so the return value tells just whether the linger option was set.
int32_t
viosocket_setnodelay(vio* v)
{
    if (v->sock == 0) {
        return -1;
    }
    int on = 1;
    if (setsockopt(vio_fd(v), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
        vio_warn("Couldn't set socket option for set nodelay.\n",
                 "Couldn't set socket option for set nodelay.\n");
    }
    // Linger switched on with zero seconds makes close drop unsent data and reset the connection.
    // viosocket_reset_linger undoes this when queued data should still go out.
    struct linger lg = {1, 0};
    if (setsockopt(vio_fd(v), SOL_SOCKET, SO_LINGER, &lg, sizeof(lg)) != 0) {
        vio_warn("Couldn't set socket option for SO_LINGER.\n",
                 "Couldn't set socket option for SO_LINGER.\n");
        return -1;
    }
    return 0;
}

int32_t
viosocket_reset_linger(vio* v)
{
    if (v->sock == 0) {
        return -1;
    }
    // With linger off, close returns at once and the kernel still tries to deliver what is queued.
    struct linger lg = {0, 0};
    if (setsockopt(vio_fd(v), SOL_SOCKET, SO_LINGER, &lg, sizeof(lg)) != 0) {
        vio_warn("Couldn't reset socket option for SO_LINGER.\n",
                 "Couldn't reset socket option for SO_LINGER.\n");
        return -1;
    }
    return 0;
}

int32_t
viosocket_setkeepalive(vio* v, int32_t on)
{
    if (v->sock == 0) {
        return -1;
    }
    // Any non-zero value switches the option on; for example 7 is passed on as 1.
    int val = on != 0 ? 1 : 0;
    if (setsockopt(vio_fd(v), SOL_SOCKET, SO_KEEPALIVE, &val, sizeof(val)) != 0) {
        vio_warn("Couldn't set socket option for set keeplive.\n",
                 "Couldn't set socket option for set keeplive.\n");
        return -1;
    }
    return 0;
}

int32_t
viosocket_set_tcp_ack_timeout(vio* v, uint32_t timeout)
{
    (void)timeout;
    return v->sock == 0 ? -1 : 0;
}

// Sets the receive timeout for VIO_TIMEOUT_READ and the send timeout for any other value of which.
// Zero milliseconds means that the operation may block without limit.
void
viosocket_settimeout(vio* v, int32_t which, uint32_t ms)
{
    if (v->kind == VIO_KIND_IPC || v->sock <= 0) {
        return;
    }
    struct timeval tv;
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 seconds and (2500 % 1000) *
    // 1000 = 500000 microseconds. The second part thus stays below one million, as the system
    // requires.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    int opt = which == VIO_TIMEOUT_READ ? SO_RCVTIMEO : SO_SNDTIMEO;
    int r = setsockopt(vio_fd(v), SOL_SOCKET, opt, &tv, sizeof(tv));
    if (r != 0) {
        // Saved first, because the output calls below may change errno.
        int e = errno;
        aq_fprintf_inner(stderr,
                         "warning: Couldn't set socket option for set timeout: %u, err_code: %d.\n",
                         ms, e);
        elog_report_ex(ELOG_WARNING,
                       "warning: Couldn't set socket option for set timeout: %u, err_code: %d, "
                       "which:%d, r:%d.\n",
                       ms, e, which, r);
        return;
    }
    // Recorded only after the kernel accepted the value, so the array shows timeouts that are in
    // force: index 0 for reading, index 1 for sending.
    v->timeout_ms[which == VIO_TIMEOUT_READ ? 0 : 1] = ms;
}

int32_t
viosocket_close(vio* v)
{
    return viosocket_close_low(v, 1);
}

// Can be called repeatedly: the first call marks the vio closed, and later ones return 0 without
// touching a descriptor. The flag matters only for UDP, where it is handed to vioudp_udp_destroy.
int32_t
viosocket_close_low(vio* v, int32_t flag)
{
    if (v->kind == VIO_KIND_CLOSED) {
        return 0;
    }
    // The UDP state is torn down while kind and sock still have their values, since the function
    // called receives the vio itself.
    if (v->kind == VIO_KIND_UDP && v->udp != nullptr) {
        vioudp_udp_destroy(v, flag);
    }
    v->kind = VIO_KIND_CLOSED;
    if (v->sock > 0) {
        int64_t s = v->sock;
        // Cleared before the close, so the vio does not keep a number that the system may soon
        // give to another file. The operations above then see zero and return -1.
        v->sock = 0;
        return vio_close_sock(s);
    }
    return 0;
}

int32_t
vio_close_sock(int64_t sock)
{
    // Ends the connection even if another descriptor still refers to the same socket, which close
    // alone would not do. The result is ignored, because shutdown fails on a socket that is not
    // connected, such as the query sockets used further down.
    shutdown(static_cast<int>(sock), SHUT_RDWR);
    return close(static_cast<int>(sock)) == 0 ? 0 : -1;
}

// Closing a unix-domain socket leaves its name in the file system, and a later bind to that name
// would fail, so the path is removed too. When a path is given, the result is that of unlink;
// without one it is that of the close.
int32_t
vio_close_unix_sock(int64_t sock, const char* path)
{
    int32_t r = vio_close_sock(sock);
    if (path != nullptr && path[0] != '\0') {
        return unlink(path) == 0 ? 0 : -1;
    }
    return r;
}

// Releases nothing; the descriptor is given back by viosocket_close.
void
viosocket_free(vio* v)
{
    (void)v;
}

// Returns 0 on success and 1 on failure, not -1 as the option functions do. Besides filling the
// outputs it leaves the raw address in v->peer_sockaddr. Either output pointer may be null.
int32_t
viosocket_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac)
{
    if (v->sock == 0) {
        return 1;
    }
    socklen_t alen = VIO_SOCKADDR_LEN;
    memset(v->peer_sockaddr, 0, sizeof(v->peer_sockaddr));
    auto* sa = reinterpret_cast<struct sockaddr*>(v->peer_sockaddr);
    if (getpeername(vio_fd(v), sa, &alen) != 0) {
        int e = errno;
        aq_fprintf_inner(stderr, "viosocket_peer_addr getpeername error: %d\n", e);
        elog_report_ex(ELOG_WARNING, "viosocket_peer_addr getpeername error: %d\n", e);
        return 1;
    }
    char text[1025] = "";
    uint16_t port = 0;
    sa_family_t family;
    // The address sits in a plain byte buffer, so its parts are copied out with memcpy instead of
    // being read through a cast pointer, which could break alignment and aliasing rules.
    memcpy(&family, v->peer_sockaddr + offsetof(struct sockaddr, sa_family), sizeof(family));
    if (family == AF_INET) {
        struct sockaddr_in in4;
        memcpy(&in4, v->peer_sockaddr, sizeof(in4));
        // Ports travel with the high byte first: the bytes 0x1F 0x90 become 8080 on any machine.
        port = ntohs(in4.sin_port);
        inet_ntop(AF_INET, &in4.sin_addr, text, sizeof(text));
    } else if (family == AF_INET6) {
        struct sockaddr_in6 in6;
        memcpy(&in6, v->peer_sockaddr, sizeof(in6));
        port = ntohs(in6.sin6_port);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof(text));
    }
    // For a family other than IPv4 or IPv6 the call still succeeds, with an empty text and port 0.
    if (port_out != nullptr) {
        *port_out = port;
    }
    if (ip_out != nullptr) {
        // The limit means that ip_out needs room for VIO_IP_LEN bytes.
        xq_strncpy(ip_out, text, VIO_IP_LEN - 1);
    }
    if (with_mac) {
        xq_vio_get_mac(v);
    }
    return 0;
}

// A unix-domain peer has no IP address or port, so this reports failure as viosocket_peer_addr
// does and leaves the outputs untouched.
int32_t
viounixsocket_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac)
{
    (void)v;
    (void)ip_out;
    (void)port_out;
    (void)with_mac;
    return 1;
}

// Has no effect, so for this kind timeout_ms does not change either.
void
viounixsocket_settimeout(vio* v, int32_t which, uint32_t ms)
{
    (void)v;
    (void)which;
    (void)ms;
}

// Waits until the socket can be read. Returns 0 when it can, 100 when the time runs out and
// COMM_ERR_CONNECTION when the socket is absent or broken. The two time arguments are added
// together.
int32_t
viosocket_poll(vio* v, uint32_t seconds, uint32_t ms)
{
    if (v->sock == 0) {
        return COMM_ERR_CONNECTION;
    }
    struct pollfd pfd;
    pfd.fd = vio_fd(v);
    pfd.events = POLLIN | POLLERR;
    pfd.revents = 0;
    // Computed in 64 bits and then capped at the largest int. For example 2 seconds and 500 ms
    // give 2500, while 3000000 seconds give 3000000000, which is cut to 2147483647; a negative
    // value would make poll wait forever.
    uint64_t wait = static_cast<uint64_t>(seconds) * 1000u + ms;
    int r = poll(&pfd, 1, wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(wait));
    if (r < 0) {
        return COMM_ERR_CONNECTION;
    }
    if (r == 0) {
        return 100;
    }
    if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) {
        return COMM_ERR_CONNECTION;
    }
    // A hang-up counts as readable, so that the next read can fetch remaining data and then see
    // the end of the stream.
    return (pfd.revents & (POLLIN | POLLHUP)) != 0 ? 0 : 100;
}

int32_t
viosocket_set_nonblock(vio* v, int32_t on)
{
    // The current flags are read first so that only O_NONBLOCK changes and the others survive.
    int fl = fcntl(vio_fd(v), F_GETFL, 0);
    if (fl < 0) {
        return -1;
    }
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return fcntl(vio_fd(v), F_SETFL, fl) == 0 ? 0 : -1;
}

// Lists the interfaces that have an IPv4 address and returns how many entries were written, or 0
// on failure. The buffer below holds 20 entries, so names needs room for 20 slots of
// VIO_ZID_NAME_LEN bytes.
int32_t
xq_vio_get_zid(char* names)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return 0;
    }
    alignas(struct ifreq) char area[20 * sizeof(struct ifreq)];
    struct ifconf ifc;
    // Goes in as the size of the buffer and comes back as the number of bytes filled, from which
    // the entry count is worked out.
    ifc.ifc_len = sizeof(area);
    ifc.ifc_buf = area;
    if (ioctl(s, SIOCGIFCONF, &ifc) != 0) {
        vio_close_sock(s);
        return 0;
    }
    int32_t n = ifc.ifc_len / static_cast<int>(sizeof(struct ifreq));
    for (int32_t i = 0; i < n; i++) {
        struct ifreq r;
        memcpy(&r, area + i * sizeof(struct ifreq), sizeof(r));
        char nm[IFNAMSIZ + 1];
        // The name field is copied in full and given its own terminator, so the string copy below
        // cannot run past it.
        memcpy(nm, r.ifr_name, IFNAMSIZ);
        nm[IFNAMSIZ] = '\0';
        xq_strncpy(names + i * VIO_ZID_NAME_LEN, nm, VIO_ZID_NAME_LEN - 1);
    }
    vio_close_sock(s);
    return n;
}

int32_t
xq_vio_is_ipv6_link_local(const char* ip)
{
    if (ip == nullptr || strchr(ip, ':') == nullptr) {
        return 0;
    }
    return xq_strnicmp(ip, "fe80:", 5) == 0 ? 1 : 0;
}

void
xq_vio_inet_ntoa(uint32_t addr, char* out)
{
    struct in_addr a;
    a.s_addr = addr;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    memcpy(out, text, strlen(text) + 1);
}

// Returns -1 only when the interfaces cannot be listed. A search without a match returns 0 with an
// empty name, so callers must look at name as well as at the result.
int32_t
xq_vio_get_eth_name_by_ip(const char* ip, char* name, int32_t* exact)
{
    name[0] = '\0';
    *exact = 0;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return -1;
    }
    alignas(struct ifreq) char area[16 * sizeof(struct ifreq)];
    struct ifconf ifc;
    ifc.ifc_len = sizeof(area);
    ifc.ifc_buf = area;
    if (ioctl(s, SIOCGIFCONF, &ifc) != 0) {
        vio_close_sock(s);
        return -1;
    }
    char prefix[64];
    xq_strncpy(prefix, ip != nullptr ? ip : "", sizeof(prefix) - 1);
    // A text without a dot has no network part: only an exact match counts.
    char* dot = strrchr(prefix, '.');
    bool has_prefix = dot != nullptr;
    if (dot != nullptr) {
        *dot = '\0';
    }
    int n = ifc.ifc_len / static_cast<int>(sizeof(struct ifreq));
    // The scan ends at the first interface that matches in either way, so the order of the
    // system's list decides between several candidates.
    for (int i = 0; i < n; i++) {
        struct ifreq r;
        memcpy(&r, area + i * sizeof(struct ifreq), sizeof(r));
        struct sockaddr_in in4;
        memcpy(&in4, &r.ifr_addr, sizeof(in4));
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &in4.sin_addr, text, sizeof(text));
        char nm[IFNAMSIZ + 1];
        memcpy(nm, r.ifr_name, IFNAMSIZ);
        nm[IFNAMSIZ] = '\0';
        if (ip != nullptr && strcmp(text, ip) == 0) {
            *exact = 1;
            xq_strncpy(name, nm, VIO_ZID_NAME_LEN - 1);
            break;
        }
        if (has_prefix && strstr(text, prefix) != nullptr) {
            xq_strncpy(name, nm, VIO_ZID_NAME_LEN - 1);
            break;
        }
    }
    vio_close_sock(s);
    return 0;
}

void
xq_vio_get_mac(vio* v)
{
    v->peer_mac[0] = '\0';
}

}  // extern "C"
