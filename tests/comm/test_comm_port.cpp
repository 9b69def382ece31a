// Ports: defaults, work buffers, statistics, connecting over TCP and unix sockets
// with their failure texts, the local flag, handles, and the retry rule.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm_test_peer.h"
#include "xq/comm.h"
#include "xq/mem.h"

using namespace comm_test;

namespace {

TEST(Port, FreshDefaults)
{
    comm_port p;
    // Filling the struct with 0xA5 first means a field that the initializer forgets shows up as
    // garbage instead of passing as a lucky zero.
    memset(&p, 0xA5, sizeof(p));
    comm_port_init_low(&p, VIO_KIND_TCP);
    EXPECT_EQ(p.tag, 80);
    EXPECT_EQ(p.conn_timeout, 5000u);
    EXPECT_EQ(p.cpr_mode, 0);
    EXPECT_EQ(p.cpr_alg, 255);
    EXPECT_EQ(p.cipher_id, -1);
    EXPECT_EQ(p.hash_id, -1);
    EXPECT_EQ(p.crc_flag, 0);
    EXPECT_EQ(p.err_report, 1u);
    EXPECT_EQ(p.err_code, 0u);
    EXPECT_STREQ(p.err_msg, "");
    EXPECT_STREQ(p.host, "");
    EXPECT_EQ(p.cpr_buf, nullptr);
    EXPECT_EQ(p.cipher_buf, nullptr);
    EXPECT_EQ(p.psess, nullptr);
    EXPECT_EQ(p.vio.sock, 0);
    EXPECT_EQ(p.vio.proxy_addr, nullptr);
    EXPECT_EQ(p.send_cnt + p.recv_cnt + p.send_bytes + p.recv_bytes, 0u);
    EXPECT_EQ(p.hb_timeout, 0);
    for (uint8_t b : p.key_area) {
        ASSERT_EQ(b, 0);
    }

    // The port owns no buffers at this point, so it can be initialised again without a deinit in
    // between.
    comm_port_init2(&p, VIO_KIND_UNIX, 1);
    EXPECT_EQ(p.vio.kind, VIO_KIND_UNIX);
    EXPECT_EQ(p.stat_timing, 1u);
    // This initializer takes no kind argument: the port was UNIX a line ago and must come back as
    // TCP.
    comm_port_init_with_ack_timeout(&p, 30);
    EXPECT_EQ(p.vio.kind, VIO_KIND_TCP);
    EXPECT_EQ(p.ack_timeout, 30u);
    comm_port_set_msg_cpr(&p, 2, 1);
    EXPECT_EQ(p.cpr_mode, 2);
    EXPECT_EQ(p.cpr_alg, 1);
    EXPECT_EQ(comm_port_is_rdma(&p), 0);
}

TEST(Port, ClientErrorTexts)
{
    // The index is part of the contract: the connect tests below see codes 2001 to 2004 carry the
    // texts at indexes 1 to 4. The precision in '%-.100s' cuts a host or path to its first 100
    // characters.
    EXPECT_STREQ(xq_client_errors[0], "Unknown Client error");
    EXPECT_STREQ(xq_client_errors[1], "Can't create UNIX socket (%d)");
    EXPECT_STREQ(xq_client_errors[2],
                 "Can't connect to local XQ server through socket '%-.100s' (%d)");
    EXPECT_STREQ(xq_client_errors[3], "Can't connect to XQ server on '%-.100s' port(%d) errno(%d)");
    EXPECT_STREQ(xq_client_errors[4], "Can't create TCP/IP socket (%d)");
    EXPECT_STREQ(xq_client_errors[19], "CR_RDMA_CREATE_EVENT_CHNL_ERROR");
    EXPECT_STREQ(xq_client_errors[23], "CR_RDMA_WC_FAILED");
}

TEST(Port, WorkBufferRule)
{
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    // A request for 100 bytes on an empty buffer still gives the minimum capacity of 32640. The
    // capacity reported does not include the four spare bytes behind it.
    comm_alloc_msg_buf(nullptr, &buf, &cap, 100);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(cap, 32640u);
    buf[32640 + 3] = 1;  // the four spare bytes are there
    uint8_t* first = buf;
    // A request that already fits must leave the block where it is, so the pointer is compared and
    // not just the capacity.
    comm_alloc_msg_buf(nullptr, &buf, &cap, 32640 - 4);
    EXPECT_EQ(buf, first);
    comm_alloc_msg_buf(nullptr, &buf, &cap, 32640);
    EXPECT_EQ(cap, 32640u);
    // Above the minimum the capacity becomes exactly what was asked: 100000, with bytes 100000 to
    // 100003 as the spare ones.
    comm_alloc_msg_buf(nullptr, &buf, &cap, 100000);
    EXPECT_EQ(cap, 100000u);
    buf[100003] = 1;
    // One byte above 0x20000000 (512 MiB) is refused. The caller's pointer and capacity are both
    // cleared, so after a failure nobody may count on the buffer held before, and the test has
    // nothing left to free.
    comm_alloc_msg_buf(nullptr, &buf, &cap, 0x20000001u);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(cap, 0u);
}

TEST(Port, GlobalsAndHooks)
{
    EXPECT_EQ(comm_get_global_comm_encrypt_id(), -1);
    comm_set_global_comm_encrypt_id(514);
    EXPECT_EQ(comm_get_global_comm_encrypt_id(), 514);
    // The id is process-wide, so the default of -1 is put back for the tests that run after this
    // one.
    comm_set_global_comm_encrypt_id(-1);

    EXPECT_EQ(comm_init(nullptr, 0, nullptr, 0, 128, 512, 100, 29696, 256), 0);
    EXPECT_EQ(global_ipv6_lsnr, 0);
    // Only the fourth argument differs from the call above, and it alone turns the IPv6 listener
    // flag from 0 to 1.
    EXPECT_EQ(comm_init(nullptr, 0, nullptr, 1, 128, 512, 100, 29696, 256), 0);
    EXPECT_EQ(global_ipv6_lsnr, 1);
    comm_destroy(nullptr);

    // With no hook installed the call answers -1; once one is installed, its return value is
    // passed through, here the length 42.
    EXPECT_EQ(comm_xmal_ep2ap_conn_process_low(nullptr, nullptr, 0, nullptr, __FILE__, __LINE__),
              -1);
    // A lambda converts to a plain function pointer only if it captures nothing, so the counter is
    // static. It is reset by hand because a static keeps its value when the test is repeated.
    static int calls;
    calls = 0;
    comm_hook_ep2ap_fn h9 = [](xqenv*, void*, uint32_t len, comm_port*, const char*,
                               int32_t) -> int32_t {
        calls++;
        return static_cast<int32_t>(len);
    };
    // The hook sits in the ninth of fifteen positions; the slot is chosen by position alone.
    comm_dll_hook_init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, h9,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(comm_xmal_ep2ap_conn_process_low(nullptr, nullptr, 42, nullptr, __FILE__, __LINE__),
              42);
    EXPECT_EQ(calls, 1);
    // The hook table is global and would otherwise keep calling this test's lambda in later tests.
    global_comm_hook = comm_hook{};
}

TEST(Connect, EmptyHostIsLoopbackAndStatistics)
{
    uint16_t pn = 0;
    int l = listen_tcp(&pn);
    ASSERT_GE(l, 0);
    comm_port p{};
    comm_port_init(&p);
    ASSERT_EQ(comm_server_connect_port(nullptr, &p, "", pn), 1);
    EXPECT_STREQ(p.host, "127.0.0.1");
    EXPECT_EQ(p.port_no, pn);
    int peer = accept_one(l);
    ASSERT_GE(peer, 0);

    EXPECT_EQ(comm_port_set_local_flag(&p), 0);
    EXPECT_EQ(comm_port_get_local_flag(&p), 1);
    EXPECT_STREQ(p.vio.peer_ip, "127.0.0.1");

    // The return value is 1 for success, not the number of bytes; the bytes go to the statistics.
    EXPECT_EQ(comm_inet_msg_send(&p, "hello", 5), 1);
    EXPECT_EQ(p.send_cnt, 1u);
    EXPECT_EQ(p.send_bytes, 5u);
    EXPECT_EQ(read_exact(peer, 5), Bytes({'h', 'e', 'l', 'l', 'o'}));

    EXPECT_EQ(comm_server_disconnect_port(&p), 1);
    EXPECT_EQ(p.vio.kind, VIO_KIND_CLOSED);
    // A closed port fails its sends; a failed send counts 100.
    EXPECT_EQ(comm_inet_msg_send(&p, "x", 1), 0);
    // One good send plus 100 for the failed one makes 101, while the byte count stays at the 5
    // that really went out.
    EXPECT_EQ(p.send_cnt, 101u);
    EXPECT_EQ(p.send_bytes, 5u);
    // A closed port cannot simply be connected again, even with a listener still there: the kind
    // stays closed until the port is initialised anew. Disconnecting it a second time still
    // answers 1.
    EXPECT_EQ(comm_server_connect_port(nullptr, &p, "127.0.0.1", pn), 0);
    EXPECT_EQ(comm_server_disconnect_port(&p), 1);
    comm_port_deinit(nullptr, &p);
    close(peer);
    close(l);
}

TEST(Connect, PortZeroMeans5236)
{
    uint16_t pn = 0;
    int l = listen_tcp(&pn, 5236);
    comm_port p{};
    comm_port_init(&p);
    int32_t r = comm_server_connect_port(nullptr, &p, "127.0.0.1", 0);
    // The number written into the port does not depend on who owns 5236, so it is checked even
    // when the listener could not be made.
    EXPECT_EQ(p.port_no, 5236);
    comm_server_disconnect_port(&p);
    comm_port_deinit(nullptr, &p);
    // Skipping returns from the test at once, so the disconnect and deinit have to come before it.
    if (l < 0) {
        GTEST_SKIP()
            << "port 5236 is held by another process: the connection itself is not checked";
    }
    EXPECT_EQ(r, 1);
    close(l);
}

TEST(Connect, RefusedGives2003)
{
    uint16_t pn = 0;
    int l = listen_tcp(&pn);
    ASSERT_GE(l, 0);
    close(l);  // nothing listens there now
    comm_port p{};
    comm_port_init(&p);
    p.vio.kind = VIO_KIND_TCP;
    EXPECT_EQ(
        comm_server_connect_port_low(nullptr, &p, "127.0.0.1", pn, 0, nullptr, nullptr, 0, nullptr),
        0);
    EXPECT_EQ(p.err_code, 2003u);
    EXPECT_EQ(std::string(p.err_msg), "Can't connect to XQ server on '127.0.0.1' port(" +
                                          std::to_string(pn) + ") errno(" +
                                          std::to_string(ECONNREFUSED) + ")");
    // After a failed connect the socket field is 0, the same value a fresh port has, so no stale
    // descriptor number is left behind.
    EXPECT_EQ(p.vio.sock, 0);
    comm_port_deinit(nullptr, &p);
}

TEST(Connect, UnixSocket)
{
    Pair u(Pair::kUnix);
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u.port().vio.kind, VIO_KIND_UNIX);
    write_all(u.peer(), "ok", 2);
    // The third byte stays zero and ends the string for the comparison below, as just two bytes
    // are received.
    uint8_t b[3] = {};
    EXPECT_EQ(data_recv_inet(&u.port(), b, 2), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(b), "ok");

    struct Case {
        std::string path;
        int err;
    };
    TempDir d;
    // The first path is short enough but does not exist. The second has a 120-character file name,
    // more than the 108 bytes Linux gives a unix socket address, and fails as too long.
    const Case cases[] = {
        {(d.path() / "missing.sock").string(), ENOENT},
        {(d.path() / std::string(120, 'p')).string(), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        comm_port p{};
        comm_port_init_low(&p, VIO_KIND_UNIX);
        // Code and text must be recorded even with err_report at 0.
        p.err_report = 0;
        EXPECT_EQ(comm_unix_socket_server_connect(&p, c.path.c_str(), 1), 0);
        EXPECT_EQ(p.err_code, 2002u);
        char want[COMM_ERR_MSG_LEN];
        // The expected text is built with the same precision, so the long path is cut at 100
        // characters on both sides.
        snprintf(want, sizeof(want),
                 "Can't connect to local XQ server through socket '%-.100s' (%d)", c.path.c_str(),
                 c.err);
        EXPECT_STREQ(p.err_msg, want);
        EXPECT_EQ(p.vio.sock, 0);
    }
}

// With every descriptor taken, neither kind of socket can be made.
TEST(Connect, SocketCreationFailures)
{
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit is lowered: 256 descriptors are quick to use up, and the untouched hard
    // limit lets the old value be restored.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // Duplicates descriptor 0 until the limit stops it, which needs standard input to be open;
    // otherwise the first dup fails and nothing is used up.
    for (int fd; (fd = dup(0)) >= 0;) {
        taken.push_back(fd);
    }
    comm_port tcp{};
    comm_port_init(&tcp);
    int32_t tcp_r = comm_server_connect_port(nullptr, &tcp, "127.0.0.1", 9);
    comm_port unix_port{};
    comm_port_init_low(&unix_port, VIO_KIND_UNIX);
    int32_t unix_r = comm_server_connect_port(nullptr, &unix_port, "/nonexistent.sock", 0);
    // Descriptors and limit are given back before the first check, so a failing expectation can
    // still open files for its report. The results wait in tcp_r and unix_r until then.
    for (int fd : taken) {
        close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(tcp_r, 0);
    EXPECT_EQ(tcp.err_code, 2004u);
    EXPECT_EQ(std::string(tcp.err_msg),
              "Can't create TCP/IP socket (" + std::to_string(EMFILE) + ")");
    EXPECT_EQ(unix_r, 0);
    EXPECT_EQ(unix_port.err_code, 2001u);
    EXPECT_EQ(std::string(unix_port.err_msg),
              "Can't create UNIX socket (" + std::to_string(EMFILE) + ")");
}

TEST(Connect, KindsWithoutTransportAnswerZero)
{
    for (int32_t kind : {VIO_KIND_IPC, VIO_KIND_CLOSED, VIO_KIND_RDMA, 9}) {
        SCOPED_TRACE(kind);
        comm_port p{};
        comm_port_init_low(&p, kind);
        // These kinds answer 0 and leave err_code at 0, so a caller has to look at the return
        // value and cannot rely on the error code.
        EXPECT_EQ(comm_server_connect_port(nullptr, &p, "127.0.0.1", 1), 0);
        EXPECT_EQ(p.err_code, 0u);
    }
    {
        // A reliable-UDP port whose state was never made cannot connect.
        comm_port p{};
        comm_port_init_low(&p, VIO_KIND_UDP);
        EXPECT_EQ(comm_server_connect_port(nullptr, &p, "127.0.0.1", 1), 0);
        EXPECT_EQ(p.err_code, 2008u);
    }
    // A null port is answered with 0 as well, and disconnecting a port that was never connected
    // counts as success.
    EXPECT_EQ(
        comm_server_connect_port_low(nullptr, nullptr, "h", 1, 1, nullptr, nullptr, 0, nullptr), 0);
    comm_port p{};
    comm_port_init_low(&p, VIO_KIND_IPC);
    EXPECT_EQ(comm_server_disconnect_port(&p), 1);
}

TEST(Port, AcceptedConnection)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port srv{};
    comm_port_init(&srv);
    // The server port gets a duplicate, so its disconnect closes its own descriptor and not the
    // one the pair still holds.
    xq_vio_setsocket(&srv.vio, dup(pr.peer()));
    ASSERT_EQ(check_new_connection(&srv, 10, 0), 1);
    EXPECT_STREQ(srv.vio.peer_ip, "127.0.0.1");
    EXPECT_NE(srv.port_no, 0);
    int ka = 0;
    socklen_t l = sizeof(ka);
    ASSERT_EQ(getsockopt(static_cast<int>(srv.vio.sock), SOL_SOCKET, SO_KEEPALIVE, &ka, &l), 0);
    EXPECT_NE(ka, 0);
    // Stale values are planted here so that the checks after xq_net_init prove they were cleared.
    strcpy(srv.err_msg, "old");
    srv.err_code = 5;
    srv.recv_timeout = 9;
    EXPECT_EQ(xq_net_init(&srv), 1);
    EXPECT_EQ(srv.err_code, 0u);
    EXPECT_STREQ(srv.err_msg, "");
    EXPECT_EQ(srv.recv_timeout, 0u);
    comm_server_disconnect_port(&srv);
    comm_port_deinit(nullptr, &srv);
    EXPECT_EQ(comm_get_host_addr("10.1.2.3"), htonl(0x0A010203));
    EXPECT_EQ(comm_get_host_addr("localhost"), htonl(0x7F000001));
}

TEST(Port, DeinitReleasesAndWipes)
{
    comm_port p{};
    comm_port_init(&p);
    memset(p.key_area, 0x5C, sizeof(p.key_area));
    comm_alloc_msg_buf(nullptr, &p.cpr_buf, &p.cpr_buf_len, 70000);
    comm_alloc_msg_buf(nullptr, &p.cipher_buf, &p.cipher_buf_len, 10);
    // The port owns proxy_addr: deinit takes care of this block along with both work buffers, so
    // the test frees none of them.
    p.vio.proxy_addr = static_cast<char*>(mem_malloc_ex(nullptr, VIO_IP_LEN, __FILE__, __LINE__));
    comm_port_deinit(nullptr, &p);
    EXPECT_EQ(p.cpr_buf, nullptr);
    EXPECT_EQ(p.cpr_buf_len, 0u);
    EXPECT_EQ(p.cipher_buf, nullptr);
    EXPECT_EQ(p.cipher_buf_len, 0u);
    EXPECT_EQ(p.vio.proxy_addr, nullptr);
    for (uint8_t b : p.key_area) {
        ASSERT_EQ(b, 0);
    }
    comm_port_free_psess(&p, "nothing");  // no session: nothing to do
}

TEST(Port, Handle)
{
    comm_hdl* h = nullptr;
    ASSERT_EQ(comm_hdl_create(nullptr, nullptr, &h), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->port, nullptr);
    EXPECT_EQ(h->port->tag, 80);
    EXPECT_EQ(h->port->conn_timeout, 5000u);
    // Destroying the handle also covers the port created with it, and a null handle is accepted.
    EXPECT_EQ(comm_hdl_destory(nullptr, nullptr, h), 0);
    EXPECT_EQ(comm_hdl_destory(nullptr, nullptr, nullptr), 0);
}

// The retry rule, case by case.
struct RetryCase {
    const char* name;
    int32_t kind;
    int32_t result;
    // The rule reads the error from the port's err_code, and may rewrite it there; err_after holds
    // the value expected afterwards.
    uint32_t err;
    // Timeouts are in milliseconds and 0 means no limit.
    uint32_t read_to, write_to;
    uint32_t retries;
    // 1 is a receive and is measured against read_to; 0 is a send and is measured against
    // write_to.
    int32_t direction;
    uint32_t elapsed;
    int32_t want;
    uint32_t err_after;
};
// With a limit of 100, 99 elapsed is retried, while 100 gives up and turns EAGAIN into ETIMEDOUT.
// A send with only a read limit goes on even at 5000. ETIMEDOUT itself is retried just for
// receives without a limit, and only while fewer than 5 retries were made: 4 goes on, 5 stops.
const RetryCase kRetry[] = {
    {"closed", VIO_KIND_CLOSED, -1, EAGAIN, 0, 0, 0, 1, 0, 0, EAGAIN},
    {"not negative", VIO_KIND_TCP, 0, EAGAIN, 0, 0, 0, 1, 0, 0, EAGAIN},
    {"eagain no timeout", VIO_KIND_TCP, -1, EAGAIN, 0, 0, 0, 1, 99999, 1, EAGAIN},
    {"eintr within timeout", VIO_KIND_TCP, -1, EINTR, 100, 0, 0, 1, 99, 1, EINTR},
    {"eagain timed out recv", VIO_KIND_TCP, -1, EAGAIN, 100, 0, 0, 1, 100, 0, ETIMEDOUT},
    {"send uses write timeout", VIO_KIND_TCP, -1, EAGAIN, 100, 0, 0, 0, 5000, 1, EAGAIN},
    {"eagain timed out send", VIO_KIND_TCP, -1, EAGAIN, 0, 50, 0, 0, 60, 0, ETIMEDOUT},
    {"etimedout with timeout", VIO_KIND_TCP, -1, ETIMEDOUT, 100, 0, 0, 1, 0, 0, ETIMEDOUT},
    {"etimedout recv retry 4", VIO_KIND_TCP, -1, ETIMEDOUT, 0, 0, 4, 1, 0, 1, ETIMEDOUT},
    {"etimedout recv retry 5", VIO_KIND_TCP, -1, ETIMEDOUT, 0, 0, 5, 1, 0, 0, ETIMEDOUT},
    {"etimedout send", VIO_KIND_TCP, -1, ETIMEDOUT, 0, 0, 0, 0, 0, 0, ETIMEDOUT},
    {"reset", VIO_KIND_TCP, -1, ECONNRESET, 0, 0, 0, 1, 0, 0, ECONNRESET},
    {"no error", VIO_KIND_TCP, -1, 0, 0, 0, 0, 1, 0, 0, 0},
};

TEST(Transport, RetryRule)
{
    for (const auto& c : kRetry) {
        SCOPED_TRACE(c.name);
        comm_port p{};
        comm_port_init_low(&p, c.kind);
        p.err_code = c.err;
        p.vio.timeout_ms[VIO_TIMEOUT_READ] = c.read_to;
        p.vio.timeout_ms[VIO_TIMEOUT_WRITE] = c.write_to;
        EXPECT_EQ(socket_err_should_retry(c.result, &p, c.retries, c.direction, c.elapsed), c.want);
        EXPECT_EQ(p.err_code, c.err_after);
    }
}

}  // namespace
