// The I/O object: operation tables by kind, the plain-socket operations on real
// loopback sockets, and the address helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "comm_test_peer.h"
#include "xq/vio.h"

using namespace comm_test;

namespace {

TEST(VioTable, SlotsByKind)
{
    for (int32_t kind : {VIO_KIND_TCP, VIO_KIND_IPC, VIO_KIND_UDP, VIO_KIND_UNIX}) {
        SCOPED_TRACE(kind);
        vio v{};
        xq_vio_reset(&v, kind);
        EXPECT_EQ(v.kind, kind);
        EXPECT_EQ(v.op_errno, viosocket_errno);
        EXPECT_EQ(v.op_recv, viosocket_recv);
        EXPECT_EQ(v.op_peek, viosocket_peek);
        EXPECT_EQ(v.op_send, viosocket_send);
        EXPECT_EQ(v.op_close, viosocket_close);
        EXPECT_EQ(v.op_free, viosocket_free);
        if (kind == VIO_KIND_UNIX) {
            // The three option slots stay empty on a unix-domain port.
            EXPECT_EQ(v.op_setkeepalive, nullptr);
            EXPECT_EQ(v.op_setnodelay, nullptr);
            EXPECT_EQ(v.op_reset_linger, nullptr);
            EXPECT_EQ(v.op_peer_addr, viounixsocket_peer_addr);
            EXPECT_EQ(v.op_settimeout, viounixsocket_settimeout);
        } else {
            EXPECT_EQ(v.op_peer_addr, viosocket_peer_addr);
            EXPECT_EQ(v.op_settimeout, viosocket_settimeout);
            EXPECT_NE(v.op_setnodelay, nullptr);
            EXPECT_EQ(v.op_setnodelay == viosocket_setnodelay, kind != VIO_KIND_UDP);
        }
    }
}

// A vio of a secured or RDMA kind that never connected refuses transfers; its
// close answers 0 (an RDMA vio without a connection-manager id has nothing to
// close and keeps its kind).
TEST(VioTable, TransportsWithoutAConnectionRefuseTransfers)
{
    struct Case {
        int32_t kind;
        int32_t kind_after_close;
    };
    const Case cases[] = {
        {VIO_KIND_SSL, VIO_KIND_CLOSED},
        {VIO_KIND_RDMA, VIO_KIND_RDMA},
        {VIO_KIND_GMSSL, VIO_KIND_CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        vio v{};
        xq_vio_reset(&v, c.kind);
        uint8_t b[4] = {};
        EXPECT_EQ(v.op_recv(&v, b, 4), -1);
        EXPECT_EQ(v.op_send(&v, b, 4), -1);
        EXPECT_EQ(v.op_close(&v), 0);
        EXPECT_EQ(v.kind, c.kind_after_close);
    }
}

TEST(VioSocket, WithoutSocketFailsWithoutSystemCall)
{
    vio v{};
    xq_vio_reset(&v, VIO_KIND_TCP);
    uint8_t b[8] = {};
    EXPECT_EQ(viosocket_recv(&v, b, 8), -1);
    EXPECT_EQ(viosocket_peek(&v, b, 8), -1);
    EXPECT_EQ(viosocket_send(&v, b, 8), -1);
    EXPECT_EQ(viosocket_setnodelay(&v), -1);
    EXPECT_EQ(viosocket_setkeepalive(&v, 1), -1);
    EXPECT_EQ(viosocket_reset_linger(&v), -1);
    EXPECT_EQ(viosocket_set_tcp_ack_timeout(&v, 5), -1);
    EXPECT_EQ(viosocket_poll(&v, 0, 0), -6007);
    char ip[VIO_IP_LEN];
    uint16_t pn = 0;
    EXPECT_EQ(viosocket_peer_addr(&v, ip, &pn, 0), 1);
}

TEST(VioSocket, CloseIsIdempotent)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    vio v{};
    xq_vio_reset(&v, VIO_KIND_TCP);
    xq_vio_setsocket(&v, sv[0]);
    EXPECT_EQ(v.sock_copy, sv[0]);
    EXPECT_EQ(viosocket_close(&v), 0);
    EXPECT_EQ(v.kind, VIO_KIND_CLOSED);
    EXPECT_EQ(v.sock, 0);
    // A second close must not touch the descriptor number, which the process may
    // have handed out again.
    int reused = dup(sv[1]);
    v.sock = reused;
    EXPECT_EQ(viosocket_close(&v), 0);
    EXPECT_EQ(v.sock, reused);
    EXPECT_NE(fcntl(reused, F_GETFD), -1);  // still open
    close(reused);
    close(sv[1]);
}

TEST(VioSocket, SetTimeoutStoresOnlyWhatWasSet)
{
    Pair p;
    ASSERT_TRUE(p.ok());
    vio& v = p.port().vio;
    viosocket_settimeout(&v, VIO_TIMEOUT_READ, 1500);
    struct timeval tv {};
    socklen_t l = sizeof(tv);
    ASSERT_EQ(getsockopt(static_cast<int>(v.sock), SOL_SOCKET, SO_RCVTIMEO, &tv, &l), 0);
    EXPECT_EQ(tv.tv_sec, 1);
    EXPECT_EQ(tv.tv_usec, 500000);
    EXPECT_EQ(v.timeout_ms[VIO_TIMEOUT_READ], 1500u);
    viosocket_settimeout(&v, VIO_TIMEOUT_WRITE, 250);
    EXPECT_EQ(v.timeout_ms[VIO_TIMEOUT_WRITE], 250u);

    // An IPC port changes nothing, neither the socket nor the record.
    v.kind = VIO_KIND_IPC;
    viosocket_settimeout(&v, VIO_TIMEOUT_READ, 3000);
    EXPECT_EQ(v.timeout_ms[VIO_TIMEOUT_READ], 1500u);
    v.kind = VIO_KIND_TCP;

    // A descriptor the system refuses leaves the stored value.
    int64_t keep = v.sock;
    v.sock = 1 << 20;
    viosocket_settimeout(&v, VIO_TIMEOUT_READ, 7000);
    EXPECT_EQ(v.timeout_ms[VIO_TIMEOUT_READ], 1500u);
    v.sock = keep;
}

TEST(VioSocket, NoDelaySetsLingerZero)
{
    Pair p;
    ASSERT_TRUE(p.ok());
    int fd = static_cast<int>(p.port().vio.sock);
    int nd = 0;
    socklen_t l = sizeof(nd);
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nd, &l), 0);
    EXPECT_NE(nd, 0);
    struct linger lg {};
    l = sizeof(lg);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, &l), 0);
    EXPECT_EQ(lg.l_onoff, 1);
    EXPECT_EQ(lg.l_linger, 0);
    EXPECT_EQ(viosocket_reset_linger(&p.port().vio), 0);
    l = sizeof(lg);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, &l), 0);
    EXPECT_EQ(lg.l_onoff, 0);
    int ka = 0;
    l = sizeof(ka);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ka, &l), 0);
    EXPECT_NE(ka, 0);
    EXPECT_EQ(viosocket_setkeepalive(&p.port().vio, 0), 0);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ka, &l), 0);
    EXPECT_EQ(ka, 0);
}

TEST(VioSocket, PollReadableQuietAndError)
{
    Pair p;
    ASSERT_TRUE(p.ok());
    vio& v = p.port().vio;
    EXPECT_EQ(viosocket_poll(&v, 0, 0), 100);
    write_all(p.peer(), "abc", 3);
    EXPECT_EQ(viosocket_poll(&v, 5, 0), 0);
    uint8_t b[8];
    EXPECT_EQ(viosocket_peek(&v, b, 8), 3);
    EXPECT_EQ(viosocket_recv(&v, b, 8), 3);
    EXPECT_EQ(viosocket_peek(&v, b, 8), -1);  // never blocks
    // A reset from the peer is an error condition, which wins over readable.
    write_all(p.peer(), "zz", 2);
    struct linger lg = {1, 0};
    setsockopt(p.peer(), SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    p.close_peer();
    EXPECT_EQ(viosocket_poll(&v, 5, 0), -6007);
}

TEST(VioSocket, PeerAddress)
{
    Pair p;
    ASSERT_TRUE(p.ok());
    char ip[VIO_IP_LEN] = "x";
    uint16_t pn = 0;
    strcpy(p.port().vio.peer_mac, "aa:bb");
    ASSERT_EQ(viosocket_peer_addr(&p.port().vio, ip, &pn, 1), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(pn, p.port().port_no);
    EXPECT_STREQ(p.port().vio.peer_mac, "");

    Pair u(Pair::kUnix);
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u.port().vio.op_peer_addr(&u.port().vio, ip, &pn, 0), 1);
}

TEST(VioSocket, NonBlock)
{
    Pair p;
    ASSERT_TRUE(p.ok());
    vio& v = p.port().vio;
    ASSERT_EQ(viosocket_set_nonblock(&v, 1), 0);
    uint8_t b[4];
    EXPECT_EQ(viosocket_recv(&v, b, 4), -1);
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_EQ(viosocket_set_nonblock(&v, 0), 0);
}

struct LinkLocalCase {
    const char* ip;
    int32_t want;
};
const LinkLocalCase kLinkLocal[] = {
    {"FE80::1%en0", 1}, {"fe80", 0}, {"fe80:", 1}, {"fe81::1", 0}, {"10.0.0.1", 0}, {"", 0},
};

TEST(VioAddr, LinkLocal)
{
    for (const auto& c : kLinkLocal) {
        SCOPED_TRACE(c.ip);
        EXPECT_EQ(xq_vio_is_ipv6_link_local(c.ip), c.want);
    }
    EXPECT_EQ(xq_vio_is_ipv6_link_local(nullptr), 0);
}

TEST(VioAddr, InterfacesOfThisHost)
{
    char out[16];
    xq_vio_inet_ntoa(htonl(0x0A010203), out);
    EXPECT_STREQ(out, "10.1.2.3");

    std::vector<char> names(20 * VIO_ZID_NAME_LEN);
    int32_t n = xq_vio_get_zid(names.data());
    ASSERT_GE(n, 1);
    bool has_lo = false;
    for (int32_t i = 0; i < n; i++) {
        has_lo = has_lo || std::string(&names[i * VIO_ZID_NAME_LEN]) == "lo";
    }
    EXPECT_TRUE(has_lo);

    char name[VIO_ZID_NAME_LEN];
    int32_t exact = -1;
    ASSERT_EQ(xq_vio_get_eth_name_by_ip("127.0.0.1", name, &exact), 0);
    EXPECT_STREQ(name, "lo");
    EXPECT_EQ(exact, 1);
    ASSERT_EQ(xq_vio_get_eth_name_by_ip("127.0.0.9", name, &exact), 0);
    EXPECT_STREQ(name, "lo");
    EXPECT_EQ(exact, 0);
    ASSERT_EQ(xq_vio_get_eth_name_by_ip("203.0.113.200", name, &exact), 0);
    EXPECT_STREQ(name, "");
    ASSERT_EQ(xq_vio_get_eth_name_by_ip("nodots", name, &exact), 0);
    EXPECT_EQ(exact, 0);
}

TEST(VioSocket, UnixCloseRemovesPath)
{
    TempDir d;
    std::string path = (d.path() / "x.sock").string();
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a {};
    a.sun_family = AF_UNIX;
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(s, reinterpret_cast<struct sockaddr*>(&a), sizeof(a)), 0);
    EXPECT_EQ(vio_close_unix_sock(s, path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
