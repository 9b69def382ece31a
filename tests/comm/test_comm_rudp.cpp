// Reliable UDP on loopback: the handshake formats, the timeout estimator, and
// whole exchanges between a client port and an answering side of the project's
// own (it answers the handshake from a second socket, so from another port).
// Chosen datagrams are dropped, duplicated or held back by a filter in the send
// slot of either side; the detect thread closes a port whose peer went silent.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RudpFormats, HandshakeRequestAndResponse)
{
    struct Case {
        uint8_t mode, count, idle;
        int32_t rc;
    };
    const Case cases[] = {
        {2, 8, 15, 0},  {1, 4, 5, 0},   {9, 32, 60, 0},  {2, 8, 4, -1},
        {2, 8, 61, -1}, {2, 3, 15, -1}, {2, 33, 15, -1}, {0, 8, 15, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.count) + "/" +
                     std::to_string(c.idle));
        uint8_t req[VIOUDP_REQ_LEN];
        ASSERT_EQ(vioudp_build_req_conn(req, sizeof(req), c.mode, c.idle, c.count), 64u);
        // The layout, byte by byte.
        EXPECT_EQ(cpu_read_4bytes(req + 6), 0x07010547u);
        EXPECT_EQ(req[10], c.mode);
        EXPECT_EQ(req[18], c.count);
        EXPECT_EQ(req[19], c.idle);
        uint8_t m = 0, i = 0, n = 0;
        EXPECT_EQ(vioudp_parse_req_conn(req, 64, &m, &i, &n), c.rc);
        uint8_t res[VIOUDP_RES_LEN];
        ASSERT_EQ(vioudp_build_res_conn(res, sizeof(res), c.mode, c.idle, c.count, 0), 67u);
        EXPECT_EQ(res[64], c.mode);
        EXPECT_EQ(res[65], c.idle);
        EXPECT_EQ(res[66], c.count);
        EXPECT_EQ(vioudp_parse_res_conn(res, 67, &m, &i, &n), c.rc);
    }
    uint8_t req[VIOUDP_REQ_LEN];
    vioudp_build_req_conn(req, sizeof(req), 2, 15, 8);
    uint8_t m = 0, i = 0, n = 0;
    EXPECT_EQ(vioudp_parse_req_conn(req, 63, &m, &i, &n), -1);  // short
    req[6] ^= 1;
    EXPECT_EQ(vioudp_parse_req_conn(req, 64, &m, &i, &n), -1);  // wrong magic
    uint8_t res[VIOUDP_RES_LEN];
    vioudp_build_res_conn(res, sizeof(res), 1, 60, 32, -1);
    m = i = n = 7;
    EXPECT_EQ(vioudp_parse_res_conn(res, 67, &m, &i, &n), -1);
    EXPECT_EQ(m, 7);  // refused before any value was read
    vioudp_build_res_conn(res, sizeof(res), 1, 60, 32, -6025);
    EXPECT_EQ(vioudp_parse_res_conn(res, 67, &m, &i, &n), -6025);

    EXPECT_STREQ(vioudp_get_msg_type(0), "#DATA");
    EXPECT_STREQ(vioudp_get_msg_type(6), "#ACK_RESET");
    EXPECT_STREQ(vioudp_get_msg_type(7), "#UNKNOWN");
    EXPECT_STREQ(vioudp_get_msg_type(0x103), "#ACK_DETECT");
    uint8_t h[VIOUDP_HDR_LEN] = {};
    EXPECT_EQ(vioudp_init_hdr(h, VIOUDP_DETECT, 0x01020304, 0x0A0B0C0D), 9u);
    const uint8_t want[9] = {2, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(memcmp(h, want, 9), 0);
}

TEST(RudpFormats, TimeoutEstimator)
{
    vioudp_rtt r;
    rtt_init(&r);
    EXPECT_EQ(rtt_start(&r), 3u);
    rtt_backup(&r);
    EXPECT_EQ(rtt_start(&r), 6u);
    rtt_backup(&r);
    EXPECT_EQ(rtt_start(&r), 10u);
    rtt_backup(&r);
    EXPECT_EQ(rtt_start(&r), 10u);
    rtt_init(&r);
    rtt_stop(&r, static_cast<uint32_t>(xq_get_tick_count()));
    EXPECT_NEAR(r.srtt, 0.0, 0.01);
    EXPECT_NEAR(r.rttvar, 0.5625, 0.01);
    EXPECT_DOUBLE_EQ(r.rto, 3.0);
    EXPECT_DOUBLE_EQ(rtt_minmax(2.9), 3.0);
    EXPECT_DOUBLE_EQ(rtt_minmax(10.1), 10.0);
}

// ---------------------------------------------------------------- filters

enum class Act { none, drop, dup, hold };

struct Rule {
    int side = -1;  // 0 client, 1 server
    uint8_t type = 0;
    uint32_t seq = 0;
    Act act = Act::none;
    int times = 1;  // how many matching datagrams it takes
};

std::mutex g_mu;
std::vector<Rule> g_rules;
Bytes g_held[2];
std::atomic<int> g_hits{0};

int32_t
filtered(int side, vio* v, void* data, uint32_t len)
{
    auto* d = static_cast<uint8_t*>(data);
    Act act = Act::none;
    {
        std::lock_guard<std::mutex> g(g_mu);
        for (Rule& r : g_rules) {
            if (r.side == side && r.times > 0 && len >= VIOUDP_HEAD_LEN && d[0] == r.type &&
                vioudp_hdr_get_seq(d) == r.seq) {
                r.times--;
                act = r.act;
                g_hits++;
                break;
            }
        }
    }
    switch (act) {
    case Act::drop:
        return static_cast<int32_t>(len);
    case Act::dup:
        viosocket_send(v, data, len);
        break;
    case Act::hold:
        g_held[side].assign(d, d + len);
        return static_cast<int32_t>(len);
    default:
        break;
    }
    int32_t n = viosocket_send(v, data, len);
    if (!g_held[side].empty()) {
        Bytes h;
        h.swap(g_held[side]);
        viosocket_send(v, h.data(), static_cast<uint32_t>(h.size()));
    }
    return n;
}

int32_t
cli_send(vio* v, void* data, uint32_t len)
{
    return filtered(0, v, data, len);
}

int32_t
srv_send(vio* v, void* data, uint32_t len)
{
    return filtered(1, v, data, len);
}

Bytes
message(uint32_t total, uint8_t seed)
{
    Bytes m(total);
    for (uint32_t i = 0; i < total; i++) {
        m[i] = static_cast<uint8_t>(i * 31 + seed);
    }
    return m;
}

// A client port connected to an answering port of the test, both with state.
struct Link {
    vioudp_sys sys{};
    comm_port cli{};
    comm_port srv{};
    bool ok = false;

    Link(uint8_t mode, uint8_t idle = 15, uint8_t count = 8, bool detect_thread = false,
         uint32_t reply_addr = INADDR_LOOPBACK)
    {
        vioudp_init_sys(&sys, 1);
        if (detect_thread) {
            vioudp_detect_thread_create(&sys);
        }
        int lsn = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t al = sizeof(a);
        if (bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &al) != 0) {
            close(lsn);
            return;
        }
        std::thread answer([&] {
            pollfd pfd{lsn, POLLIN, 0};
            if (poll(&pfd, 1, 5000) != 1) {
                return;
            }
            uint8_t req[1024];
            sockaddr_storage from{};
            socklen_t fl = sizeof(from);
            ssize_t n = recvfrom(lsn, req, sizeof(req), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            uint8_t m = 0, i = 0, c = 0;
            if (n <= 0 || vioudp_parse_req_conn(req, static_cast<uint32_t>(n), &m, &i, &c) != 0) {
                return;
            }
            // The answer comes from a socket of its own.
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in b{};
            b.sin_family = AF_INET;
            b.sin_addr.s_addr = htonl(reply_addr);
            bind(s, reinterpret_cast<sockaddr*>(&b), sizeof(b));
            connect(s, reinterpret_cast<sockaddr*>(&from), fl);
            comm_port_init_low(&srv, VIO_KIND_UDP);
            xq_vio_setsocket(&srv.vio, s);
            vioudp_udp_create(nullptr, &srv.vio, &sys, 0, m, i, c);
            uint8_t res[VIOUDP_RES_LEN];
            vioudp_build_res_conn(res, sizeof(res), m, i, c, 0);
            (void)!write(s, res, sizeof(res));
        });
        comm_port_init_low(&cli, VIO_KIND_UDP);
        vioudp_udp_create(nullptr, &cli.vio, &sys, 0, mode, idle, count);
        ok = comm_server_connect_port(nullptr, &cli, "127.0.0.1", ntohs(a.sin_port)) == 1;
        answer.join();
        close(lsn);
        ok = ok && srv.vio.udp != nullptr;
        cli.vio.op_send = cli_send;
        srv.vio.op_send = srv_send;
    }
    ~Link()
    {
        {
            std::lock_guard<std::mutex> g(g_mu);
            g_rules.clear();
            g_held[0].clear();
            g_held[1].clear();
        }
        if (cli.vio.op_close != nullptr) {
            cli.vio.op_close(&cli.vio);
        }
        if (srv.vio.op_close != nullptr) {
            srv.vio.op_close(&srv.vio);
        }
        comm_port_deinit(nullptr, &cli);
        comm_port_deinit(nullptr, &srv);
        vioudp_deinit_sys(&sys);
    }
    vioudp_udp* cu() { return static_cast<vioudp_udp*>(cli.vio.udp); }
    vioudp_udp* su() { return static_cast<vioudp_udp*>(srv.vio.udp); }
};

// One request from the client and one answer from the server.
struct Exchange {
    int32_t req_sent = -1, req_got = -1, ans_sent = -1, ans_got = -1;
    Bytes req_seen, ans_seen;
};

Exchange
exchange(Link& l, const Bytes& req, const Bytes& ans)
{
    Exchange e;
    std::thread server([&] {
        uint8_t* p = nullptr;
        uint32_t len = 0;
        e.req_got = vioudp_msg_recv(nullptr, &l.srv, &len, &p, 0);
        if (e.req_got == 1) {
            e.req_seen.assign(p, p + len);
            mem_free(nullptr, p);
            e.ans_sent = vioudp_msg_send(&l.srv, ans.data(), static_cast<uint32_t>(ans.size()));
        }
    });
    e.req_sent = vioudp_msg_send(&l.cli, req.data(), static_cast<uint32_t>(req.size()));
    if (e.req_sent == 1) {
        uint8_t* p = nullptr;
        uint32_t len = 0;
        e.ans_got = vioudp_msg_recv(nullptr, &l.cli, &len, &p, 0);
        if (e.ans_got == 1) {
            e.ans_seen.assign(p, p + len);
            mem_free(nullptr, p);
        }
    }
    server.join();
    return e;
}

struct XCase {
    const char* name;
    uint8_t mode;
    uint32_t req_len;
    uint32_t ans_len;
    std::vector<Rule> rules;  // seq relative to the message's first block
    uint32_t start_seq = 0;
};

void
run_cases(const std::vector<XCase>& cases)
{
    for (const XCase& c : cases) {
        SCOPED_TRACE(c.name);
        Link l(c.mode);
        ASSERT_TRUE(l.ok);
        l.cu()->seq = c.start_seq;
        l.su()->seq = c.start_seq;
        {
            std::lock_guard<std::mutex> g(g_mu);
            g_rules = c.rules;
            for (Rule& r : g_rules) {
                r.seq += c.start_seq;
            }
        }
        g_hits = 0;
        Bytes req = message(c.req_len, 1), ans = message(c.ans_len, 2);
        Exchange e = exchange(l, req, ans);
        EXPECT_EQ(e.req_sent, 1);
        EXPECT_EQ(e.req_got, 1);
        EXPECT_EQ(e.ans_sent, 1);
        EXPECT_EQ(e.ans_got, 1);
        EXPECT_EQ(e.req_seen, req);
        EXPECT_EQ(e.ans_seen, ans);
        int expected_hits = 0;
        for (const Rule& r : c.rules) {
            expected_hits += r.times;
        }
        EXPECT_EQ(g_hits.load(), expected_hits);
        // Both sides count the same after the exchange; a restart counted anew.
        EXPECT_EQ(l.cu()->seq, l.su()->seq);
        if (c.start_seq != 0) {
            EXPECT_LT(l.cu()->seq, 100u);
        }
    }
}

TEST(RudpExchange, WindowedAndStopAndWait)
{
    run_cases({
        {"windowed, one block of 499", 2, 499, 64, {}},
        {"windowed, 500 bytes in two blocks", 2, 500, 1000, {}},
        {"windowed, 300 KiB both ways", 2, 300 * 1024, 200 * 1024, {}},
        {"stop-and-wait, 5000 bytes", 1, 5000, 64, {}},
        {"windowed, lost DATA inside the window",
         2,
         20 * 499,
         64,
         {{0, VIOUDP_DATA, 3, Act::drop}}},
        {"windowed, duplicate block", 2, 20 * 499, 64, {{0, VIOUDP_DATA, 2, Act::dup}}},
        {"windowed, reorder inside the window", 2, 20 * 499, 64, {{0, VIOUDP_DATA, 4, Act::hold}}},
        {"windowed, lost ACK", 2, 20 * 499, 64, {{1, VIOUDP_ACK, 1, Act::drop}}},
        {"stop-and-wait, duplicate block", 1, 3 * 499, 64, {{0, VIOUDP_DATA, 1, Act::dup}}},
        {"windowed, restart near the limit", 2, 10 * 499, 64, {}, VIOUDP_SEQ_LIMIT - 5},
    });
}

TEST(RudpSlow, LossesThatWaitForTheTimeout)
{
    run_cases({
        // The sender hears its last block acknowledged only through the answer,
        // which it holds for the next receive.
        {"windowed, lost final ACK", 2, 10 * 499, 64, {{1, VIOUDP_ACK, 9, Act::drop}}},
        {"stop-and-wait, lost DATA", 1, 3 * 499, 64, {{0, VIOUDP_DATA, 1, Act::drop}}},
        {"stop-and-wait, lost ACK", 1, 3 * 499, 64, {{1, VIOUDP_ACK, 0, Act::drop}}},
        {"windowed, lost last DATA", 2, 6 * 499 + 10, 64, {{0, VIOUDP_DATA, 6, Act::drop}}},
    });
}

TEST(RudpExchange, PeerGoneAndBadBlocks)
{
    Link l(2);
    ASSERT_TRUE(l.ok);
    // A DISCONN ends the peer's receive at once.
    std::thread closer([&] {
        usleep(100000);
        l.cli.vio.op_close(&l.cli.vio);
    });
    uint8_t* p = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(vioudp_msg_recv(nullptr, &l.srv, &len, &p, 0), 0);
    closer.join();
    EXPECT_EQ(l.cli.vio.kind, VIO_KIND_CLOSED);
}

TEST(RudpExchange, LyingBlocksAreNotStored)
{
    Link l(2);
    ASSERT_TRUE(l.ok);
    // Blocks naming a message of another length, a block too long for its place,
    // and a block far above the window come first; then the real message.
    int s = static_cast<int>(l.cli.vio.sock);
    std::vector<Bytes> junk;
    auto data = [&](uint32_t seq, uint32_t mlen, uint32_t payload) {
        Bytes d(VIOUDP_HDR_LEN + payload, 0xEE);
        vioudp_init_hdr(d.data(), VIOUDP_DATA, seq, 0);
        vioudp_hdr_set_len(d.data(), mlen);
        return d;
    };
    junk.push_back(data(0, 1000, 499));
    junk.push_back(data(2, 1000, 499));  // the last block of 1000 bytes has 2
    junk.push_back(data(200, 200000, 499));
    Bytes real = message(1000, 3);
    std::thread server([&] {
        uint8_t* p = nullptr;
        uint32_t len = 0;
        EXPECT_EQ(vioudp_msg_recv(nullptr, &l.srv, &len, &p, 0), 1);
        EXPECT_EQ(Bytes(p, p + len), real);
        mem_free(nullptr, p);
    });
    (void)!write(s, junk[1].data(), junk[1].size());
    (void)!write(s, junk[2].data(), junk[2].size());
    EXPECT_EQ(vioudp_msg_send(&l.cli, real.data(), static_cast<uint32_t>(real.size())), 1);
    server.join();
}

// Stop-and-wait: before the last block, a datagram of the sequence number after
// the block in flight says nothing of the blocks still to send. An answer that
// begins there is a stray, and a probe for it acknowledges the block; either way
// the whole message goes out.
TEST(RudpExchange, EarlyNextSequenceDoesNotEndASend)
{
    for (uint8_t type : {uint8_t{VIOUDP_DATA}, uint8_t{VIOUDP_DETECT}}) {
        SCOPED_TRACE(vioudp_get_msg_type(type));
        Link l(1);
        ASSERT_TRUE(l.ok);
        Bytes early(type == VIOUDP_DATA ? VIOUDP_HDR_LEN + 5 : VIOUDP_HEAD_LEN, 0x11);
        vioudp_init_hdr(early.data(), type, l.cu()->seq + 1, 0);
        if (type == VIOUDP_DATA) {
            vioudp_hdr_set_len(early.data(), 5);
        }
        const int s = static_cast<int>(l.srv.vio.sock);
        ASSERT_EQ(write(s, early.data(), early.size()), static_cast<ssize_t>(early.size()));
        const Bytes real = message(1200, 5);
        Bytes seen;
        int32_t got = -1;
        std::thread server([&] {
            uint8_t* p = nullptr;
            uint32_t len = 0;
            got = vioudp_msg_recv(nullptr, &l.srv, &len, &p, 0);
            if (got == 1) {
                seen.assign(p, p + len);
                mem_free(nullptr, p);
            }
        });
        EXPECT_EQ(vioudp_msg_send(&l.cli, real.data(), static_cast<uint32_t>(real.size())), 1);
        server.join();
        EXPECT_EQ(got, 1);
        EXPECT_TRUE(seen == real) << seen.size() << " bytes";
    }
}

TEST(RudpSlow, AnswerFromAnotherHostIsRefused)
{
    // The handshake's answer comes from 127.0.0.2 while 127.0.0.1 was asked.
    Link l(2, 15, 8, false, INADDR_LOOPBACK + 1);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.cli.vio.kind, VIO_KIND_CLOSED);
}

TEST(RudpSlow, SilentPeerIsClosedByTheDetectThread)
{
    Link l(2, 5, 8, true);
    ASSERT_TRUE(l.ok);
    Bytes req = message(100, 1);
    std::thread server([&] {
        uint8_t* p = nullptr;
        uint32_t len = 0;
        vioudp_msg_recv(nullptr, &l.srv, &len, &p, 0);
        mem_free(nullptr, p);
    });
    ASSERT_EQ(vioudp_msg_send(&l.cli, req.data(), 100), 1);
    server.join();
    // The server's port now waits for its own side; its peer answers no probe. The
    // detect thread changes the port under the layer's lock, so it is read there.
    auto under_lock = [&l](auto read) {
        vioudp_enter(&l.sys);
        auto v = read();
        vioudp_leave(&l.sys);
        return v;
    };
    auto kind = [&] { return under_lock([&] { return l.srv.vio.kind; }); };
    auto in_detect = [&] {
        return under_lock([&] { return static_cast<int>(l.su()->in_detect); });
    };
    EXPECT_EQ(in_detect(), 1);
    for (int i = 0; i < 150 && kind() != VIO_KIND_CLOSED; i++) {
        usleep(100000);
    }
    EXPECT_EQ(kind(), VIO_KIND_CLOSED);
    EXPECT_EQ(in_detect(), 0);
    // The client heard the DISCONN.
    uint8_t d[VIOUDP_DGRAM_MAX];
    uint32_t n = 0;
    bool disconn = false;
    while (vioudp_do_poll(&l.cli.vio, 0, 200, d, &n) == 0) {
        disconn = disconn || vioudp_hdr_get_type(d) == VIOUDP_DISCONN;
    }
    EXPECT_TRUE(disconn);
}

/* The detect thread enters the host's thread table under its name when it starts and
 * gives its environment back when it ends. */
std::vector<std::string> g_host_log;
std::mutex g_host_mu;

int32_t
host_reg(xqenv*, void*, int64_t, const char* name, const char* desc, int32_t, const char*, int32_t)
{
    std::lock_guard<std::mutex> lock(g_host_mu);
    g_host_log.push_back(std::string("reg ") + name + " / " + desc);
    return 0;
}

void
host_env_deinit(xqenv*)
{
    std::lock_guard<std::mutex> lock(g_host_mu);
    g_host_log.push_back("deinit");
}

TEST(RudpExchange, DetectThreadRegistersWithTheHost)
{
    os_thread_hook hook{};
    hook.vtab_reg = host_reg;
    hook.env_res_deinit = host_env_deinit;
    os_thread_hook_set(&hook);
    g_host_log.clear();
    {
        vioudp_sys sys{};
        vioudp_init_sys(&sys, 1);
        vioudp_detect_thread_create(&sys);
        vioudp_deinit_sys(&sys);
    }
    os_thread_hook_set(nullptr);
    std::lock_guard<std::mutex> lock(g_host_mu);
    EXPECT_EQ(g_host_log, (std::vector<std::string>{
                              "reg vioudp_detect_thread / Thread for vioudp detect", "deinit"}));
}

}  // namespace
