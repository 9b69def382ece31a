// TLS on a connected port: the handshakes that switch the vio to the TLS
// operations, the certificate checks after a login, and the kind-1 operations.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "vio_ssl_int.h"
#include "xq/err.h"
#include "xq/os.h"

namespace {

// Marks a client context whose expected server name was set by the caller.
char host_marker;

// Results of SSL_get_error that this code tells apart. They are also stored in errno by the
// handshake and transfer loops, so a caller can see them there.
constexpr int kErrSsl = 1;
constexpr int kErrWantRead = 2;
constexpr int kErrWantWrite = 3;
constexpr int kErrSyscall = 5;

// Both handshake and connect put the connection in client state and differ in the library call and
// the failure text. Only accept retries on want-read and want-write.
enum class road { accept, handshake, connect };

// For modes outside this set the handshake leaves the vio's kind alone, and the plain operations
// go on carrying the data after it.
bool
switches_kind(int32_t mode)
{
    return mode == 1 || mode == 4 || mode == 5 || mode == 6;
}

int
sock_of(const vio* v)
{
    return static_cast<int>(v->sock);
}

// The socket's receive and send time-outs, kept across a bounded handshake.
struct saved_timeouts {
    // While set is false the two values mean nothing and restore_socket leaves the socket alone.
    timeval rcv{};
    timeval snd{};
    bool set = false;
};

void
bound_socket(int fd, uint32_t ms, saved_timeouts* saved)
{
    // A time-out of 0 means no bound, so the socket keeps whatever time-outs it already has.
    if (ms == 0 || fd <= 0) {
        return;
    }
    // Both old values are read before either is changed, so an early return leaves the socket as
    // it was and set stays false.
    socklen_t len = sizeof(timeval);
    if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &saved->rcv, &len) != 0) {
        return;
    }
    len = sizeof(timeval);
    if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &saved->snd, &len) != 0) {
        return;
    }
    timeval tv{};
    // Milliseconds are split into seconds and microseconds: 2500 becomes 2 s and 500000 us.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    saved->set = true;
}

void
restore_socket(int fd, const saved_timeouts& saved)
{
    if (saved.set) {
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &saved.rcv, sizeof(saved.rcv));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &saved.snd, sizeof(saved.snd));
    }
}

// The numeric address of the connected peer (IPv4 for a mapped IPv6 one).
bool
peer_numeric(int fd, char* out, size_t cap)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        return false;
    }
    if (ss.ss_family == AF_INET6) {
        const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        // A mapped address holds its IPv4 part in the last 4 of its 16 bytes. It is printed in
        // dotted form so that set_expected takes it for IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&s6->sin6_addr)) {
            return inet_ntop(AF_INET, &s6->sin6_addr.s6_addr[12], out,
                             static_cast<socklen_t>(cap)) != nullptr;
        }
        return inet_ntop(AF_INET6, &s6->sin6_addr, out, static_cast<socklen_t>(cap)) != nullptr;
    }
    if (ss.ss_family == AF_INET) {
        const auto* s4 = reinterpret_cast<const sockaddr_in*>(&ss);
        return inet_ntop(AF_INET, &s4->sin_addr, out, static_cast<socklen_t>(cap)) != nullptr;
    }
    return false;
}

// Sets the name or address the certificate must carry on param: 1 or 0.
int32_t
set_expected(void* param, const char* host)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    // The two setters are optional entries of the library table and may be null. In that case the
    // result is 0, so the caller learns that no expectation was set.
    if (param == nullptr || host == nullptr || host[0] == '\0' ||
        f.X509_VERIFY_PARAM_set1_host == nullptr || f.X509_VERIFY_PARAM_set1_ip_asc == nullptr) {
        return 0;
    }
    unsigned char addr[sizeof(in6_addr)];
    // The parse only decides whether host is a literal address; the bytes in addr are not used. A
    // literal is matched against the certificate's IP entries, anything else against its host
    // names.
    if (inet_pton(AF_INET, host, addr) == 1 || inet_pton(AF_INET6, host, addr) == 1) {
        return f.X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1 ? 1 : 0;
    }
    return f.X509_VERIFY_PARAM_set1_host(param, host, 0) == 1 ? 1 : 0;
}

// Modes 1 and 5 check the server's certificate against the host: the one the
// caller named on the context, else the address the socket is connected to.
// The protocol asks only for a certificate its CA signed; the name check is
// kept on purpose, since without it any server holding a certificate of that CA
// would pass for the one the client meant to reach.
bool
expect_server(void* ctx, void* ssl, const vio* v)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    // The marker is recognised by its address, not its content. A connection object inherits the
    // verify parameters of its context, so the caller's name already applies and must not be
    // replaced by the peer address.
    if (f.SSL_CTX_get_ex_data != nullptr && f.SSL_CTX_get_ex_data(ctx, 0) == &host_marker) {
        return true;
    }
    char ip[INET6_ADDRSTRLEN];
    return f.SSL_get0_param != nullptr && peer_numeric(sock_of(v), ip, sizeof(ip)) &&
           set_expected(f.SSL_get0_param(ssl), ip) == 1;
}

// Returning 1 tells the library that the session must not be resumed, so a later login has to run
// a full handshake.
int
not_resumable_cb(void*, int)
{
    return 1;
}

uint64_t
now_ms()
{
    // The monotonic clock keeps a change of the system time from moving the handshake deadline.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Returns 1 with v->ssl holding the finished connection, or 0. Once past the first check, a
// failure leaves v->ssl null and a switched vio reset to its former kind. A null context or an
// unloaded library returns before v is touched.
int32_t
handshake(void* ctx, vio* v, uint32_t timeout, int32_t mode, road how, bool always_switch)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    if (ctx == nullptr || f.SSL_new == nullptr) {
        return 0;
    }
    // Remembered before the reset below overwrites it, because the failure path needs it to go
    // back.
    int32_t former = v->kind;
    bool switched = always_switch || switches_kind(mode);
    if (switched) {
        xq_vio_reset(v, VIO_KIND_SSL);
    }
    const char* fail_text =
        how == road::connect ? "SSL_connect failure\n" : "SSL_do_handshake failure\n";
    void* ssl = f.SSL_new(ctx);
    bool ok = ssl != nullptr;
    if (!ok) {
        fail_text = "SSL_new failure\n";
    } else {
        if (how == road::accept && mode == 2 &&
            f.SSL_set_not_resumable_session_callback != nullptr) {
            f.SSL_set_not_resumable_session_callback(ssl, not_resumable_cb);
        }
        f.SSL_clear(ssl);
        if (void* sess = f.SSL_get_session(ssl); sess != nullptr) {
            f.SSL_SESSION_set_timeout(sess, static_cast<long>(timeout));
        }
        ok = f.SSL_set_fd(ssl, sock_of(v)) == 1;
        if (how == road::accept) {
            f.SSL_set_accept_state(ssl);
        } else {
            f.SSL_set_connect_state(ssl);
            // The expected name must be in place before the handshake starts, since the
            // certificate is verified during it. If it cannot be set, the handshake is not
            // attempted.
            if (ok && (mode == 1 || mode == 5) && !expect_server(ctx, ssl, v)) {
                ok = false;
            }
        }
    }
    if (ok) {
        // A silent peer must not hold the handshake longer than the time-out.
        saved_timeouts saved;
        bound_socket(sock_of(v), timeout, &saved);
        uint64_t deadline = now_ms() + timeout;
        for (;;) {
            int r = how == road::connect ? f.SSL_connect(ssl) : f.SSL_do_handshake(ssl);
            if (r == 1) {
                break;
            }
            // SSL_get_error has to follow the failed call directly, because it looks at the
            // thread's error queue and at the state that call left. Its result then replaces
            // errno.
            int e = f.SSL_get_error(ssl, r);
            errno = e;
            // With a timeout of 0 the deadline is already past when computed, so it is ignored and
            // the accept side retries without limit.
            if (how == road::accept && (e == kErrWantRead || e == kErrWantWrite) &&
                (timeout == 0 || now_ms() < deadline)) {
                os_thread_sleep(0);
                continue;
            }
            ok = false;
            break;
        }
        // Runs after success and failure alike, so the handshake's bound does not stay on the
        // socket for later transfers.
        restore_socket(sock_of(v), saved);
    }
    if (ok) {
        v->ssl = ssl;
        if (!switched) {
            // The plain operations carry the messages; the connection object still
            // goes with the port.
            v->op_free = vio_ssl_free;
        }
        return 1;
    }
    aq_fprintf_inner(stderr, "%s", fail_text);
    vio_ssl_report_errors();
    if (ssl != nullptr) {
        f.SSL_free(ssl);
    }
    v->ssl = nullptr;
    if (switched) {
        xq_vio_reset(v, former);
    }
    return 0;
}

int
io_len(uint32_t len)
{
    // The library takes a signed int length. A request of 3000000000 bytes is cut to 2147483647,
    // and the caller must go by the returned count.
    return len > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
}

// One transfer with the retry rule of the kind-1 operations.
template <typename Op>
int32_t
transfer(vio* v, int32_t which, Op op)
{
    // Without a connection object the call fails as an SSL error, and errno is 1.
    if (v->ssl == nullptr) {
        errno = kErrSsl;
        return -1;
    }
    for (;;) {
        // A retry repeats the call with the same buffer and length, which the library requires
        // when a write is resumed. A result of 0 is returned as it is, with errno untouched.
        int n = op();
        if (n >= 0) {
            return n;
        }
        int e = ssl_func_lib.SSL_get_error(v->ssl, n);
        errno = e;
        // With a time-out on the socket, want-read or want-write means it expired.
        if ((e == kErrWantRead || e == kErrWantWrite) && v->timeout_ms[which] == 0) {
            os_thread_sleep(0);
            continue;
        }
        return n;
    }
}

int32_t
login_verify(vio* v, int32_t mode)
{
    // Modes without this check, a missing connection and an unloaded library all give 0.
    if ((mode != 1 && mode != 4 && mode != 5) || v->ssl == nullptr ||
        ssl_func_lib.SSL_get_verify_result == nullptr) {
        return 0;
    }
    switch (ssl_func_lib.SSL_get_verify_result(v->ssl)) {
    case 9:
    case 13:
        return VIO_TLS_CERT_NOT_YET_VALID;
    case 10:
    case 14:
        return VIO_TLS_CERT_EXPIRED;
    // Other verdicts also end here, so 0 means that no validity-date problem was found, not that
    // the certificate verified.
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

// Call this before connecting: the name goes on the context and reaches the connections created
// from it afterwards. The marker is stored only once the name has been accepted, and expect_server
// relies on that order.
int32_t
vio_ssl_client_set_host(void* ctx, const char* host)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    if (ctx == nullptr || f.SSL_CTX_get0_param == nullptr || f.SSL_CTX_set_ex_data == nullptr ||
        set_expected(f.SSL_CTX_get0_param(ctx), host) != 1) {
        return 0;
    }
    return f.SSL_CTX_set_ex_data(ctx, 0, &host_marker) == 1 ? 1 : 0;
}

int32_t
vio_ssl_server_accept(vio* v, uint32_t timeout, int32_t mode)
{
    // Without a server context the accept fails quietly, before the vio is changed or anything is
    // printed.
    if (ssl_server_ctx == nullptr) {
        return 0;
    }
    return handshake(ssl_server_ctx, v, timeout, mode, road::accept, false);
}

int32_t
vio_ssl_client_connect(void* ctx, vio* v, uint32_t timeout, int32_t mode)
{
    return handshake(ctx, v, timeout, mode, road::handshake, false);
}

int32_t
vio_ssl_client_connect_ex(void* ctx, vio* v, uint32_t timeout)
{
    // Mode 0 would not switch the vio by itself, so the last argument forces the TLS operations.
    return handshake(ctx, v, timeout, 0, road::connect, true);
}

int32_t
vio_ssl_http_connect(vio* v, uint32_t timeout)
{
    if (sslctx_http == nullptr) {
        return 0;
    }
    return handshake(sslctx_http, v, timeout, 0, road::connect, true);
}

int32_t
vio_ssl_server_login_verify(vio* v, int32_t mode)
{
    return ssl_server_ctx == nullptr ? 0 : login_verify(v, mode);
}

int32_t
vio_ssl_client_login_verify(vio* v, int32_t mode)
{
    return login_verify(v, mode);
}

int32_t
vio_ssl_type(vio* v)
{
    return v->kind;
}

int64_t
vio_ssl_fd(vio* v)
{
    return v->sock;
}

int32_t
vio_ssl_errno(void)
{
    // After a failed transfer this is an SSL_get_error code rather than a system error: 5 means
    // the syscall class, not the errno value 5. Read it in the same thread before another call
    // overwrites it.
    return errno;
}

int32_t
vio_ssl_recv(vio* v, void* buf, uint32_t len)
{
    return transfer(v, VIO_TIMEOUT_READ,
                    [&] { return ssl_func_lib.SSL_read(v->ssl, buf, io_len(len)); });
}

int32_t
vio_ssl_peek(vio* v, void* buf, uint32_t len)
{
    // Peeked bytes stay in the library, so the next vio_ssl_recv returns them again.
    return transfer(v, VIO_TIMEOUT_READ,
                    [&] { return ssl_func_lib.SSL_peek(v->ssl, buf, io_len(len)); });
}

int32_t
vio_ssl_send(vio* v, void* data, uint32_t len)
{
    return transfer(v, VIO_TIMEOUT_WRITE,
                    [&] { return ssl_func_lib.SSL_write(v->ssl, data, io_len(len)); });
}

int32_t
vio_ssl_setnodelay(vio* v)
{
    int on = 1;
    if (setsockopt(sock_of(v), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
        aq_fprintf_inner(stderr, "warning: Couldn't set socket option for set nodelay.\n");
        return -1;
    }
    return 0;
}

int32_t
vio_ssl_setkeepalive(vio* v, int32_t on)
{
    int val = on != 0 ? 1 : 0;
    if (setsockopt(sock_of(v), SOL_SOCKET, SO_KEEPALIVE, &val, sizeof(val)) != 0) {
        aq_fprintf_inner(stderr, "warning: Couldn't set socket option for set keeplive.\n");
        return -1;
    }
    return 0;
}

// Nothing to do for this kind; it reports success.
int32_t
vio_ssl_reset_linger(vio* v)
{
    (void)v;
    return 0;
}

void
vio_ssl_settimeout(vio* v, int32_t which, uint32_t ms)
{
    // Any value other than the read selector counts as write, which keeps the index within the two
    // known slots.
    int idx = which == VIO_TIMEOUT_READ ? VIO_TIMEOUT_READ : VIO_TIMEOUT_WRITE;
    // The value is kept as well as set on the socket, because transfer consults it: 0 makes it
    // retry on want-read and want-write, anything else makes it give up.
    v->timeout_ms[idx] = ms;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    setsockopt(sock_of(v), SOL_SOCKET, idx == VIO_TIMEOUT_READ ? SO_RCVTIMEO : SO_SNDTIMEO, &tv,
               sizeof(tv));
}

// Returns 0 on success and 1 on failure, the reverse of the handshake functions. ip_out must have
// room for VIO_IP_LEN bytes. A mapped IPv4 peer is written in IPv6 form here, unlike in
// peer_numeric.
int32_t
vio_ssl_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac)
{
    (void)with_mac;
    socklen_t len = VIO_SOCKADDR_LEN;
    memset(v->peer_sockaddr, 0, sizeof(v->peer_sockaddr));
    if (getpeername(sock_of(v), reinterpret_cast<sockaddr*>(v->peer_sockaddr), &len) != 0) {
        aq_fprintf_inner(stderr, "getpeername, error: %d", errno);
        return 1;
    }
    const auto* sa = reinterpret_cast<const sockaddr*>(v->peer_sockaddr);
    // A peer of another address family leaves an empty string and still counts as success.
    ip_out[0] = '\0';
    if (sa->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, ip_out,
                  VIO_IP_LEN);
    } else if (sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, ip_out, VIO_IP_LEN);
    }
    if (port_out != nullptr) {
        *port_out = 0;
    }
    return 0;
}

int32_t
vio_ssl_close(vio* v)
{
    // A second close does nothing and returns 0.
    if (v->kind == VIO_KIND_CLOSED) {
        return 0;
    }
    const vio_ssl_func_lib& f = ssl_func_lib;
    if (v->ssl != nullptr && f.SSL_get_error != nullptr) {
        int e = f.SSL_get_error(v->ssl, 0);
        // After a fatal SSL or syscall error the library does not allow a shutdown call on the
        // connection, so both cases skip it.
        if (e != kErrSyscall && e != kErrSsl) {
            f.SSL_set_shutdown(v->ssl, 3);
            f.SSL_shutdown(v->ssl);
        }
    }
    int32_t r = 0;
    if (v->sock > 0) {
        int64_t s = v->sock;
        // Cleared before the close, so that the descriptor cannot be closed again through this vio
        // after its number has been reused.
        v->sock = 0;
        r = vio_close_sock(s);
        if (r < 0) {
            aq_fprintf_inner(stderr, "close() failed, error: %d\n", errno);
            vio_ssl_report_errors();
        }
    }
    // The vio counts as closed even when closing the socket failed. The connection object remains
    // until vio_ssl_free.
    v->kind = VIO_KIND_CLOSED;
    return r;
}

// Also installed as op_free on a vio that kept its plain operations after a handshake. Clearing
// the pointer makes a repeated call harmless.
void
vio_ssl_free(vio* v)
{
    if (v->ssl != nullptr && ssl_func_lib.SSL_free != nullptr) {
        ssl_func_lib.SSL_free(v->ssl);
        ssl_func_lib.ERR_remove_state(0);
    }
    v->ssl = nullptr;
}

}  // extern "C"
