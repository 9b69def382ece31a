// Plain UDP ports of the server programs: a send port with its remote address,
// receive ports on a local address or on any address with an IPv4 multicast
// group, send, receive, broadcast and release.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "xq/comm.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/utl.h"

namespace {

// The host must be a numeric address: AI_NUMERICHOST rules out a name lookup, so this never waits
// on a resolver. The form of the address decides between IPv4 and IPv6, and the callers create
// their socket from the family found here. A null host or a text that does not parse gives null;
// otherwise the caller releases the result with freeaddrinfo.
addrinfo*
resolve(const char* host, int port_no)
{
    // getaddrinfo takes the port as text. A 32-bit int prints to at most 11 characters, so 16
    // bytes hold it with the terminator.
    char service[16];
    snprintf(service, sizeof(service), "%d", port_no);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (host == nullptr || getaddrinfo(host, service, &hints, &res) != 0) {
        return nullptr;
    }
    return res;
}

// Limits blocking in one direction, chosen by opt, to one second. A receive on an idle port then
// fails after that second instead of hanging, so callers must expect -1 as a normal outcome.
// Failing to set the limit does not fail the port, and only the receive side prints a warning.
void
set_timeout(int fd, int opt)
{
    timeval tv{1, 0};
    if (setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof(tv)) < 0 && opt == SO_RCVTIMEO) {
        aq_fprintf_inner(stderr, "warning: Couldn't set socket option for set timeout.\n");
    }
}

int
fd_of(const comm_udp_port* p)
{
    return static_cast<int>(p->sock);
}

}  // namespace

extern "C" {

// Nothing is connected here: the remote address is stored in the port and handed to the kernel
// again on each send. Returns 0 on success and 1 on failure.
int32_t
comm_udp_send_port_init(comm_udp_port* port, const char* host, int32_t port_no, uint16_t multicast,
                        uint8_t ttl)
{
    if (port == nullptr) {
        return 1;
    }
    addrinfo* res = resolve(host, port_no);
    if (res == nullptr) {
        aq_fprintf_inner(stderr, "Can not get the remote address information\n");
        return 1;
    }
    port->sock = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    if (port->sock < 0) {
        aq_fprintf_inner(stderr, "UDP send socket create error:%d\n", errno);
        freeaddrinfo(res);
        return 1;
    }
    memset(port->addr, 0, sizeof(port->addr));
    set_timeout(fd_of(port), SO_SNDTIMEO);
    // The time-to-live option belongs to IPv4 multicast, so an IPv6 destination or a flag other
    // than 1 leaves the system default in place and ttl is ignored.
    if (res->ai_family == AF_INET && multicast == 1 &&
        setsockopt(fd_of(port), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, 1) != 0) {
        aq_fprintf_inner(stderr, "Set MULTICAST TTL failed!\n");
        perror("Set MULTICAST TTL failed!");
        freeaddrinfo(res);
        return 1;
    }
    // The copy is bounded by the smaller of the two sizes. The array was zeroed before, so bytes
    // behind a short IPv4 address are zero when comm_udp_sendto passes the whole array.
    memcpy(port->addr, res->ai_addr,
           res->ai_addrlen < sizeof(port->addr) ? res->ai_addrlen : sizeof(port->addr));
    // comm_udp_broadcast reads this flag to decide whether the socket needs the broadcast
    // permission.
    port->multicast = multicast;
    freeaddrinfo(res);
    return 0;
}

// Binds to one given numeric local address, IPv4 or IPv6, so datagrams sent to other addresses of
// the host are not received. Joining a group is left to the other receive initialiser.
int32_t
comm_udp_recv_port_init_not_null(comm_udp_port* port, const char* host, int32_t port_no,
                                 uint16_t flag)
{
    (void)flag;
    if (port == nullptr) {
        return 1;
    }
    addrinfo* res = resolve(host, port_no);
    if (res == nullptr) {
        aq_fprintf_inner(stderr, "Can not get the local address information: %d\n", errno);
        return 1;
    }
    port->sock = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    if (port->sock < 0) {
        aq_fprintf_inner(stderr, "UDP recv socket create error:%d\n", errno);
        freeaddrinfo(res);
        return 1;
    }
    memset(port->addr, 0, sizeof(port->addr));
    set_timeout(fd_of(port), SO_RCVTIMEO);
    memcpy(port->addr, res->ai_addr,
           res->ai_addrlen < sizeof(port->addr) ? res->ai_addrlen : sizeof(port->addr));
    // The result is kept so that the address list, which bind still reads, can be released once
    // for both outcomes.
    int r = bind(fd_of(port), res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (r != 0) {
        aq_fprintf_inner(stderr, "UDP recv can not bind port %d!\n", port_no);
        perror("Err:");
        return 1;
    }
    return 0;
}

// Binds an IPv4 socket to the port on every local address and, when multicast is 1, also joins the
// group. With any other flag value, group and ttl are not looked at.
int32_t
comm_udp_recv_port_init_null(comm_udp_port* port, const char* group, int32_t port_no,
                             uint16_t multicast, uint8_t ttl)
{
    if (port == nullptr) {
        return 1;
    }
    memset(port->addr, 0, sizeof(port->addr));
    port->sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A socket that could not be made cannot be bound: say so at once.
    if (port->sock < 0) {
        aq_fprintf_inner(stderr, "UDP recv socket create error:%d\n", errno);
        return 1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port_no));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    memcpy(port->addr, &sa, sizeof(sa));
    set_timeout(fd_of(port), SO_RCVTIMEO);
    if (bind(fd_of(port), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        aq_fprintf_inner(stderr, "UDP recv can not bind port: %d!\n", port_no);
        perror("binding datagram socket err");
        return 1;
    }
    if (multicast != 1) {
        return 0;
    }
    in_addr g{};
    // inet_pton accepts the all-ones address, whose value equals INADDR_NONE, so it needs its own
    // test. The null test comes first because inet_pton must not be given a null text.
    if (group == nullptr || inet_pton(AF_INET, group, &g) != 1 || g.s_addr == htonl(INADDR_NONE)) {
        aq_fprintf_inner(stderr, "ADD to MULTICAST group %s failed!!\n",
                         group != nullptr ? group : "");
        perror("ADD to MULTICAST group failed");
        return 1;
    }
    // This governs datagrams sent from this socket to a group; it has no effect on what is
    // received.
    if (setsockopt(fd_of(port), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, 1) != 0) {
        aq_fprintf_inner(stderr, "Set MULTICAST TTL failed!\n");
        perror("Set MULTICAST TTL failed!");
        return 1;
    }
    ip_mreq mreq{};
    mreq.imr_multiaddr = g;
    // With no interface named, the system picks one from its routing table, which is why the
    // failure text below points there.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd_of(port), IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        // errno is saved before anything else runs, since the calls that build and print the
        // message may change it.
        int e = errno;
        char* text = utl_strerror(e);
        aq_fprintf_inner(stderr, "setsockopt IP_ADD_MEMBERSHIP(%d) error! desc: %s, code: %d\n",
                         IP_ADD_MEMBERSHIP, text != nullptr ? text : "", e);
        utl_strerror_free(text);
        aq_fprintf_inner(stderr, "ADD to MULTICAST group %s failed!!\n", group);
        perror("ADD to MULTICAST group failed");
        aq_fprintf_inner(stderr, "Please check multicast address 224.0.0.0 in route table!\n");
        elog_report_ex(ELOG_ERROR, "Please check multicast address 224.0.0.0 in route table!\n");
        return 1;
    }
    // Leaving a group takes the same request as joining it, so it is kept for
    // comm_udp_port_destory. The flag is set only after the join has succeeded.
    memcpy(port->mreq, &mreq, sizeof(port->mreq));
    port->multicast = multicast;
    return 0;
}

// Returns the number of bytes handed to the kernel, or -1 on failure or for a null port. The
// destination is whatever address the port's initialiser stored.
int32_t
comm_udp_sendto(comm_udp_port* port, const void* data, uint32_t len)
{
    if (port == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(sendto(fd_of(port), data, len, 0,
                                       reinterpret_cast<const sockaddr*>(port->addr),
                                       sizeof(port->addr)));
}

int32_t
comm_udp_recvfrom(comm_udp_port* port, int32_t* len, void* buf, int32_t size)
{
    uint32_t ip = 0;
    if (port == nullptr) {
        return 1;
    }
    return comm_udp_recvfrom_ret_ip(port, len, &ip, buf, size);
}

// Returns the byte count, also stored in *len, or -1 on error or timeout. A count of 0 is a valid
// empty datagram. *ip is the IPv4 sender in host byte order, first octet in the highest byte; it
// stays 0 on failure or for an IPv6 sender.
int32_t
comm_udp_recvfrom_ret_ip(comm_udp_port* port, int32_t* len, uint32_t* ip, void* buf, int32_t size)
{
    if (port == nullptr) {
        return 1;
    }
    *ip = 0;
    uint8_t from[128] = {0};
    socklen_t fl = sizeof(from);
    auto n =
        static_cast<int32_t>(recvfrom(fd_of(port), buf, size > 0 ? static_cast<size_t>(size) : 0, 0,
                                      reinterpret_cast<sockaddr*>(from), &fl));
    *len = n;
    // The sender address is filled in only when a datagram arrived, so the count is tested before
    // the family.
    if (n >= 0 && reinterpret_cast<sockaddr*>(from)->sa_family == AF_INET) {
        *ip = ntohl(reinterpret_cast<sockaddr_in*>(from)->sin_addr.s_addr);
    }
    return n;
}

int32_t
comm_udp_broadcast(comm_udp_port* port, const void* data, int32_t len)
{
    if (port == nullptr) {
        return -1;
    }
    // The kernel refuses a send to a broadcast address unless SO_BROADCAST is set. Setting it
    // again on each call is harmless, and if it fails, the send that follows reports the error.
    if (port->multicast == 0) {
        int on = 1;
        setsockopt(fd_of(port), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
    return comm_udp_sendto(port, data, static_cast<uint32_t>(len));
}

// Leaving the group needs the open socket, so it comes before the close. The port structure itself
// stays with the caller, and a null port counts as success.
int32_t
comm_udp_port_destory(comm_udp_port* port)
{
    if (port == nullptr) {
        return 0;
    }
    if (port->multicast == 1) {
        setsockopt(fd_of(port), IPPROTO_IP, IP_DROP_MEMBERSHIP, port->mreq, sizeof(port->mreq));
    }
    return vio_close_sock(port->sock);
}

}  // extern "C"
