// Listening sockets of server programs: the listen address, creating and binding
// one listening socket per port, the two-entry poll set, accepting into a port and
// finding a free random port.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/tlog.h"
#include "xq/utl.h"

namespace {

constexpr int kBindRepeats = 6;
constexpr uint32_t kBindPauseMs = 2000;
constexpr int kRandPortTries = 10;

// Converts the listen address into the entry's address, in the entry's family.
bool
entry_set_ip(struct addrinfo* a, const char* ip)
{
    if (a->ai_family == AF_INET) {
        auto* in4 = reinterpret_cast<struct sockaddr_in*>(a->ai_addr);
        return inet_pton(AF_INET, ip, &in4->sin_addr) == 1;
    }
    if (a->ai_family == AF_INET6) {
        auto* in6 = reinterpret_cast<struct sockaddr_in6*>(a->ai_addr);
        return inet_pton(AF_INET6, ip, &in6->sin6_addr) == 1;
    }
    return false;
}

}  // namespace

extern "C" {

const char*
comm_lsnr_check_ip(const char* ip)
{
    if (ip == nullptr || ip[0] == '\0' || xq_stricmp(ip, "localhost") == 0 ||
        xq_stricmp(ip, "127.0.0.1") == 0) {
        return nullptr;
    }
    if (ip_validate(ip) != 0) {
        struct addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_INET;
        struct addrinfo* res = nullptr;
        int r = getaddrinfo(ip, nullptr, &hints, &res);
        if (r != 0) {
            aq_fprintf_inner(stderr,
                             "comm_lsnr_check_ip gethostbyname failed,error desc[%s], return "
                             "empty ip.\n",
                             gai_strerror(r));
            return nullptr;
        }
        bool same = false;
        for (struct addrinfo* a = res; a != nullptr && !same; a = a->ai_next) {
            char text[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(a->ai_addr)->sin_addr, text,
                      sizeof(text));
            same = xq_stricmp(text, ip) == 0;
        }
        freeaddrinfo(res);
        if (same) {
            return ip;
        }
    } else if (ipv6_validate(ip) != 0) {
        return ip;
    }
    elog_report_ex(ELOG_ERROR, "comm_lsnr_check_ip invalid ip [%s]", ip);
    return nullptr;
}

int32_t
comm_lsnr_create_sock(int32_t* sock, const void* addr_entry, uint16_t port, const char* ip,
                      int32_t cloexec)
{
    (void)port;
    const auto* a = static_cast<const struct addrinfo*>(addr_entry);
    *sock = -1;
    int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0) {
        return 0;
    }
    int one = 1;
    bool ok = setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
    if (ok && a->ai_family == AF_INET6 && ip != nullptr) {
        ok = setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one)) == 0;
    }
    if (!ok) {
        aq_fprintf_inner(stderr, "XQ Listener can not set the options of the socket:%d\n", errno);
        close(s);
        return 0;
    }
    if (cloexec) {
        int fl = fcntl(s, F_GETFD, 0);
        if (fl >= 0) {
            fcntl(s, F_SETFD, fl | FD_CLOEXEC);
        }
    }
    if (bind(s, a->ai_addr, a->ai_addrlen) != 0) {
        int e = errno;
        close(s);
        errno = e;
        return 0;
    }
    *sock = s;
    return 1;
}

int32_t
comm_create_lsnr_sockets_low_ex(const char* ip, uint16_t port, int32_t* sock4, int32_t* sock6,
                                uint32_t* len4, uint32_t* len6, int32_t socktype,
                                int32_t ipv6_switch, int32_t cloexec)
{
    *sock4 = -1;
    *sock6 = -1;
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socktype;
    const char* lip = comm_lsnr_check_ip(ip);
    char service[16];
    snprintf(service, sizeof(service), "%u", static_cast<unsigned>(port));
    int repeats = 0;
    for (;;) {
        struct addrinfo* res = nullptr;
        if (getaddrinfo(nullptr, service, &hints, &res) != 0) {
            int e = errno;
            aq_fprintf_inner(stderr, "Listener can not get the address information: %d\n", e);
            elog_st_report(325, 2, "Listener get address information (getaddrinfo)", e);
            return COMM_LSNR_ERR;
        }
        struct addrinfo* e4 = nullptr;
        struct addrinfo* e6 = nullptr;
        for (struct addrinfo* a = res; a != nullptr; a = a->ai_next) {
            if (lip != nullptr && !entry_set_ip(a, lip)) {
                continue;
            }
            if (a->ai_family == AF_INET) {
                e4 = a;
            } else if (a->ai_family == AF_INET6 && ipv6_switch != 0) {
                e6 = a;
            }
        }
        if (e4 == nullptr && e6 == nullptr) {
            freeaddrinfo(res);
            if (lip == nullptr) {
                // Not even the wildcard resolves to a usable entry.
                return COMM_LSNR_ERR;
            }
            aq_fprintf_inner(stderr,
                             "nsvr_create_lsnr_sockets_low, Invalid ip addr:[%s] or create socket "
                             "failed, errno:%d\n",
                             lip, errno);
            elog_report_ex(ELOG_ERROR,
                           "nsvr_create_lsnr_sockets_low, Invalid ip addr:[%s] or create socket "
                           "failed, errno:%d",
                           lip, errno);
            lip = nullptr;
            continue;
        }
        // The bind's errno decides the retry below: it is kept before the event log,
        // which stats and opens its folder and so sets errno of its own.
        int32_t r = 0;
        int e = 0;
        if (e6 != nullptr) {
            r = comm_lsnr_create_sock(sock6, e6, port, lip, cloexec);
            e = errno;
            elog_report_ex(ELOG_INFO,
                           "comm_create_lsnr_sockets_low, create ipv6 sock for port[%d] ret:%d, "
                           "sock:%d",
                           port, r, *sock6);
            if (r != 0) {
                *len6 = static_cast<uint32_t>(e6->ai_addrlen);
            }
        }
        if (*sock6 == -1 && e4 != nullptr) {
            r = comm_lsnr_create_sock(sock4, e4, port, lip, cloexec);
            e = errno;
            elog_report_ex(ELOG_INFO,
                           "comm_create_lsnr_sockets_low, create ipv4 sock for port[%d] ret:%d, "
                           "sock:%d",
                           port, r, *sock4);
            if (r != 0) {
                *len4 = static_cast<uint32_t>(e4->ai_addrlen);
            }
        }
        freeaddrinfo(res);
        if (*sock4 != -1 || *sock6 != -1) {
            if (repeats > 0) {
                elog_report_ex(ELOG_WARNING,
                               "comm_create_lsnr_sockets_low used to conflict with others "
                               "port:%d, times:%d",
                               port, repeats);
            }
            return 0;
        }
        if (e == EADDRINUSE && repeats < kBindRepeats) {
            repeats++;
            os_thread_sleep(kBindPauseMs);
            continue;
        }
        aq_fprintf_inner(stderr,
                         "comm_create_lsnr_sockets_low failed to create socket or listen port:%d, "
                         "errno:%d.\n",
                         port, e);
        elog_st_report(324, 2, static_cast<int>(port), e);
        if (e == EADDRINUSE) {
            nsvr_log_port_cflt(port);
        }
        errno = e;
        return COMM_LSNR_ERR;
    }
}

int32_t
comm_create_lsnr_sockets_low(const char* ip, uint16_t port, int32_t* sock4, int32_t* sock6,
                             uint32_t* len4, uint32_t* len6, int32_t socktype)
{
    return comm_create_lsnr_sockets_low_ex(ip, port, sock4, sock6, len4, len6, socktype,
                                           global_ipv6_lsnr, 0);
}

int32_t
comm_listen_one_sock(void* fds, int32_t sock)
{
    if (listen(sock, COMM_LSNR_BACKLOG) != 0) {
        int e = errno;
        aq_fprintf_inner(stderr, "XQ Listener's unable to listen on socket, errno:%d\n", e);
        elog_st_report(416, 1, e);
        return 0;
    }
    if (fds != nullptr && sock >= 0 && sock < FD_SETSIZE) {
        FD_SET(sock, static_cast<fd_set*>(fds));
    }
    return 1;
}

int32_t
comm_fdset_listen_socks(uint8_t* set, int32_t sock4, int32_t sock6, int32_t value4, int32_t value6)
{
    memset(set, 0, COMM_FDSET_LEN);
    int32_t ok =
        sock6 != -1 ? comm_listen_one_sock(nullptr, sock6) : comm_listen_one_sock(nullptr, sock4);
    if (ok == 0) {
        return 0;
    }
    cpu_write_4bytes(set + 0, static_cast<uint32_t>(sock4));
    cpu_write_2bytes(set + 4, POLLIN);
    cpu_write_4bytes(set + 8, static_cast<uint32_t>(sock6));
    cpu_write_2bytes(set + 12, POLLIN);
    cpu_write_4bytes(set + 16, static_cast<uint32_t>(value4));
    cpu_write_4bytes(set + 20, static_cast<uint32_t>(value6));
    return 1;
}

int32_t
comm_fdset_select(uint8_t* set)
{
    struct pollfd pfd[2];
    for (int i = 0; i < 2; i++) {
        cpu_write_2bytes(set + i * 8 + 6, 0);
        pfd[i].fd = static_cast<int32_t>(cpu_read_4bytes(set + i * 8));
        pfd[i].events = static_cast<short>(cpu_read_2bytes(set + i * 8 + 4));
        pfd[i].revents = 0;
    }
    int r = poll(pfd, 2, 3000);
    for (int i = 0; i < 2; i++) {
        cpu_write_2bytes(set + i * 8 + 6, static_cast<uint16_t>(pfd[i].revents));
    }
    return r;
}

int32_t
comm_fdset_is_set(uint8_t* set, int32_t* sock, int32_t* value)
{
    for (int i = 0; i < 2; i++) {
        int32_t s = static_cast<int32_t>(cpu_read_4bytes(set + i * 8));
        uint16_t rev = cpu_read_2bytes(set + i * 8 + 6);
        if (s != -1 && (rev & POLLIN) != 0) {
            *sock = s;
            *value = static_cast<int32_t>(cpu_read_4bytes(set + 16 + i * 4));
            return 1;
        }
    }
    *sock = -1;
    return 0;
}

// Trace kinds of accept failures: descriptor table full for the system (7000) or
// the process (7001), and any other failure (7002).
static void
comm_lsnr_trace_accept(xqenv* env, int32_t kind, int err)
{
    if (tlog_need_trc_ex(kind)) {
        tlog_trace_ex(env, __FILE__, __LINE__, "comm_lsnr_accept_sock", 0, 0, kind,
                      "accept failed, errno %d: %s", err, strerror(err));
    }
}

int32_t
comm_lsnr_accept_sock(xqenv* env, int32_t* listen_sock, uint32_t addr_len, comm_port* port)
{
    (void)addr_len;
    comm_port_init(port);
    uint8_t peer[VIO_SOCKADDR_LEN];
    socklen_t pl = sizeof(peer);
    int s;
    do {
        s = accept(*listen_sock, reinterpret_cast<struct sockaddr*>(peer), &pl);
    } while (s < 0 && errno == EINTR);
    if (s < 0 && (errno == ENFILE || errno == EMFILE)) {
        comm_lsnr_trace_accept(env, errno == ENFILE ? 7000 : 7001, errno);
        os_thread_sleep(1);
        return 0;
    }
    uint8_t own[VIO_SOCKADDR_LEN];
    socklen_t ol = sizeof(own);
    if (s < 0 || getsockname(s, reinterpret_cast<struct sockaddr*>(own), &ol) != 0) {
        comm_lsnr_trace_accept(env, 7002, errno);
        if (s >= 0) {
            vio_close_sock(s);
        }
        return 0;
    }
    memcpy(port->vio.peer_sockaddr, peer, pl < sizeof(peer) ? pl : sizeof(peer));
    xq_vio_setsocket(&port->vio, s);
    xq_net_init(port);
    return 1;
}

int32_t
comm_get_rand_tcp_port(xqenv* env, int32_t* port)
{
    (void)env;
    *port = -1;
    int32_t r = COMM_LSNR_ERR;
    for (int i = 0; i < kRandPortTries; i++) {
        uint32_t cand = static_cast<uint32_t>(utl_rand_ulint64() % 65535u);
        if (cand <= 1000) {
            cand += 1000;
        }
        int32_t s4 = -1;
        int32_t s6 = -1;
        uint32_t l4 = 0;
        uint32_t l6 = 0;
        r = comm_create_lsnr_sockets_low(nullptr, static_cast<uint16_t>(cand), &s4, &s6, &l4, &l6,
                                         SOCK_STREAM);
        if (r == 0) {
            if (s4 != -1) {
                vio_close_sock(s4);
            }
            if (s6 != -1) {
                vio_close_sock(s6);
            }
            *port = static_cast<int32_t>(cand);
            return 0;
        }
    }
    return r;
}

int32_t
nsvr_popen(void)
{
    return 0;
}

void
nsvr_log_port_cflt(uint16_t port)
{
    (void)port;
}

}  // extern "C"
