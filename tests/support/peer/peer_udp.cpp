// The peer's reliable-UDP listener: connect requests on one datagram port, one
// connected socket per client, and the probes a client sends between messages.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "xq/comm.h"
#include "xq_peer.h"

namespace xqpeer {

struct UdpListener::Objects {
    int fd = -1;
    vioudp_sys sys{};
};

bool
UdpListener::start(const std::string& host)
{
    stop();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1 ||
        (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
        errno = EADDRNOTAVAIL;
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socklen_t sl = sizeof(sa);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &sl) != 0) {
        int e = errno;
        if (fd >= 0) {
            close(fd);
        }
        errno = e;
        return false;
    }
    o_ = std::make_shared<Objects>();
    o_->fd = fd;
    vioudp_init_sys(&o_->sys, 0);
    port_no_ = ntohs(sa.sin_port);
    return true;
}

int
UdpListener::accept(comm_port* port, uint32_t ms)
{
    if (o_ == nullptr) {
        return 0;
    }
    pollfd pf = {o_->fd, POLLIN, 0};
    if (poll(&pf, 1, static_cast<int>(ms)) <= 0 || (pf.revents & POLLIN) == 0) {
        return 0;
    }
    uint8_t req[VIOUDP_DGRAM_MAX];
    sockaddr_storage from{};
    socklen_t fl = sizeof(from);
    ssize_t n =
        recvfrom(o_->fd, req, sizeof(req), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
    uint8_t mode = 0, idle = 0, count = 0;
    if (n <= 0 || vioudp_parse_req_conn(req, static_cast<uint32_t>(n), &mode, &idle, &count) != 0) {
        return -1;
    }
    sockaddr_in self{};
    socklen_t sl = sizeof(self);
    getsockname(o_->fd, reinterpret_cast<sockaddr*>(&self), &sl);
    self.sin_port = 0;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&self), sizeof(self)) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&from), fl) != 0) {
        if (s >= 0) {
            close(s);
        }
        return -1;
    }
    comm_port_init_low(port, VIO_KIND_UDP);
    xq_vio_setsocket(&port->vio, s);
    if (vioudp_udp_create(nullptr, &port->vio, &o_->sys, 0, mode, idle, count) != 0) {
        viosocket_close(&port->vio);
        comm_port_deinit(nullptr, port);
        return -1;
    }
    uint8_t res[VIOUDP_RES_LEN];
    uint32_t len = vioudp_build_res_conn(res, sizeof(res), mode, idle, count, 0);
    if (send(s, res, len, 0) != static_cast<ssize_t>(len)) {
        viosocket_close(&port->vio);
        comm_port_deinit(nullptr, port);
        return -1;
    }
    return 1;
}

void
UdpListener::stop()
{
    if (o_ == nullptr) {
        return;
    }
    close(o_->fd);
    vioudp_deinit_sys(&o_->sys);
    o_.reset();
}

int
udp_between_messages(comm_port* port)
{
    int fd = static_cast<int>(port->vio.sock);
    uint8_t type = 0;
    if (recv(fd, &type, 1, MSG_PEEK | MSG_DONTWAIT) != 1) {
        return 0;
    }
    if (type == VIOUDP_DATA || type == VIOUDP_RESET) {
        return 1;
    }
    uint8_t d[VIOUDP_DGRAM_MAX];
    ssize_t n = recv(fd, d, sizeof(d), MSG_DONTWAIT);
    if (n < static_cast<ssize_t>(VIOUDP_HEAD_LEN)) {
        return 0;
    }
    if (type == VIOUDP_DISCONN) {
        return -1;
    }
    const auto* udp = static_cast<const vioudp_udp*>(port->vio.udp);
    if (type == VIOUDP_DETECT && udp != nullptr && vioudp_hdr_get_seq(d) == udp->seq &&
        vioudp_resp_detect(port, vioudp_hdr_get_seq(d), vioudp_hdr_get_tc(d)) == 1) {
        return 2;
    }
    return 0;
}

}  // namespace xqpeer
