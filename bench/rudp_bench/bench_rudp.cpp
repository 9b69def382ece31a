// 1 MiB messages over reliable UDP in windowed mode on loopback, answered with a
// 64-byte message, beside ENet reliable packets of the same size answered with a
// 64-byte packet; bytes per second of the 1 MiB direction.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "xq/comm.h"
#include "xq/mem.h"

namespace {

constexpr uint32_t kBig = 1u << 20;
constexpr uint32_t kAnswer = 64;
// Counts what the client port sends. counting_send is installed there only after the connection is
// made, so neither the handshake nor the server's answers are included.
std::atomic<uint64_t> g_sent{0};
int32_t
counting_send(vio* v, void* d, uint32_t n)
{
    g_sent++;
    return viosocket_send(v, d, n);
}

// A client port and an answering port of reliable UDP, the server side in a
// thread that answers every message until it reads a 1-byte one.
struct RudpPair {
    vioudp_sys sys{};
    comm_port cli{};
    comm_port srv{};
    std::thread server;
    bool ok = false;

    RudpPair()
    {
        vioudp_init_sys(&sys, 1);
        int lsn = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t al = sizeof(a);
        // The port in a is 0, so the kernel picks a free one; getsockname reads it back for the
        // client to connect to.
        bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &al);
        // The handshake needs both ends at once: the connect below waits for an answer, so this
        // thread gives it. It returns early when no valid request arrives within 5 seconds, and
        // then srv is never set up.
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
            // m, i and c come from the client's request; the server side is created with them and
            // the response repeats them.
            if (n <= 0 || vioudp_parse_req_conn(req, static_cast<uint32_t>(n), &m, &i, &c) != 0) {
                return;
            }
            // The link gets a socket of its own, connected to the client's address, so a plain
            // write reaches it and lsn can be closed.
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            connect(s, reinterpret_cast<sockaddr*>(&from), fl);
            comm_port_init_low(&srv, VIO_KIND_UDP);
            xq_vio_setsocket(&srv.vio, s);
            // The server side is set up before the response goes out, so it exists by the time the
            // client learns that it is connected.
            vioudp_udp_create(nullptr, &srv.vio, &sys, 0, m, i, c);
            uint8_t res[VIOUDP_RES_LEN];
            vioudp_build_res_conn(res, sizeof(res), m, i, c, 0);
            (void)!write(s, res, sizeof(res));
        });
        comm_port_init_low(&cli, VIO_KIND_UDP);
        vioudp_udp_create(nullptr, &cli.vio, &sys, 0, 2, 15, 32);
        ok = comm_server_connect_port(nullptr, &cli, "127.0.0.1", ntohs(a.sin_port)) == 1;
        // Joined before srv is looked at and lsn closed, since the thread uses both as well as
        // this constructor's locals.
        answer.join();
        close(lsn);
        ok = ok && srv.vio.udp != nullptr;
        cli.vio.op_send = counting_send;
        if (ok) {
            server = std::thread([this] { serve(); });
        }
    }
    // Runs in the server thread until the 1-byte stop message arrives or a call fails.
    void serve()
    {
        std::vector<uint8_t> buf(kBig), ans(kAnswer, 7);
        for (;;) {
            // Set again for every message, because the receive is given the pointer's address and
            // could change it.
            uint8_t* p = buf.data();
            uint32_t len = 0;
            if (vioudp_msg_recv(nullptr, &srv, &len, &p, kBig) != 1 || len == 1 ||
                vioudp_msg_send(&srv, ans.data(), kAnswer) != 1) {
                return;
            }
        }
    }
    ~RudpPair()
    {
        // The thread exists only when the link came up. It is stopped and joined while both ports
        // are still open, since it uses srv.
        if (server.joinable()) {
            uint8_t stop = 0;
            vioudp_msg_send(&cli, &stop, 1);
            server.join();
        }
        cli.vio.op_close(&cli.vio);
        // srv has no close function if the answering thread gave up before setting it up.
        if (srv.vio.op_close != nullptr) {
            srv.vio.op_close(&srv.vio);
        }
        comm_port_deinit(nullptr, &cli);
        comm_port_deinit(nullptr, &srv);
        // Last, because both ports were created on sys.
        vioudp_deinit_sys(&sys);
    }
};

void
BM_Rudp1MiB(benchmark::State& state)
{
    // Static, because the library may call this function several times to settle the iteration
    // count; all those calls share one link.
    static RudpPair pair;
    if (!pair.ok) {
        state.SkipWithError("no reliable-UDP link");
        return;
    }
    std::vector<uint8_t> msg(kBig, 0x33), ans(kAnswer);
    for (auto _ : state) {
        uint8_t* p = ans.data();
        uint32_t len = 0;
        if (vioudp_msg_send(&pair.cli, msg.data(), kBig) != 1 ||
            vioudp_msg_recv(nullptr, &pair.cli, &len, &p, kAnswer) != 1) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    // Only the large message is counted, not the 64-byte answer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBig);
    state.counters["dgrams"] =
        static_cast<double>(g_sent.load()) / static_cast<double>(state.iterations());
}

// ENet: a host answering every reliable packet with a 64-byte one.
struct EnetPair {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
    std::atomic<bool> stop{false};
    std::thread srv_thread;
    bool ok = false;

    EnetPair()
    {
        if (enet_initialize() != 0) {
            return;
        }
        ENetAddress addr{};
        enet_address_set_host(&addr, "127.0.0.1");
        addr.port = 0;
        // One peer and one channel, with no bandwidth limit either way.
        server = enet_host_create(&addr, 1, 1, 0, 0);
        if (server == nullptr) {
            return;
        }
        sockaddr_in sa{};
        socklen_t sl = sizeof(sa);
        // Port 0 let the system choose, so the real port is read from the socket.
        getsockname(server->socket, reinterpret_cast<sockaddr*>(&sa), &sl);
        addr.port = ntohs(sa.sin_port);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        peer = enet_host_connect(client, &addr, 1, 0);
        // ENet does its work inside enet_host_service, so the server host must already be serviced
        // for the client's connect to complete.
        srv_thread = std::thread([this] {
            while (!stop) {
                ENetEvent ev;
                // Waits at most 1 ms when idle, so stop is noticed soon.
                while (enet_host_service(server, &ev, 1) > 0) {
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                        // A received packet belongs to the receiver, who must destroy it.
                        enet_packet_destroy(ev.packet);
                        std::vector<uint8_t> ans(kAnswer, 7);
                        // enet_packet_create copies the bytes, so ans may go out of scope before
                        // the packet is sent.
                        enet_peer_send(
                            ev.peer, 0,
                            enet_packet_create(ans.data(), kAnswer, ENET_PACKET_FLAG_RELIABLE));
                    }
                }
            }
        });
        ENetEvent ev;
        ok = enet_host_service(client, &ev, 5000) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
    }
    ~EnetPair()
    {
        // The thread must be finished before its host is destroyed.
        stop = true;
        if (srv_thread.joinable()) {
            srv_thread.join();
        }
        if (client != nullptr) {
            enet_host_destroy(client);
        }
        if (server != nullptr) {
            enet_host_destroy(server);
        }
        enet_deinitialize();
    }
};

void
BM_Enet1MiB(benchmark::State& state)
{
    static EnetPair pair;
    if (!pair.ok) {
        state.SkipWithError("no ENet link");
        return;
    }
    std::vector<uint8_t> msg(kBig, 0x33);
    for (auto _ : state) {
        // This only queues the packet; the enet_host_service calls below send it as well as wait
        // for the answer.
        enet_peer_send(pair.peer, 0,
                       enet_packet_create(msg.data(), kBig, ENET_PACKET_FLAG_RELIABLE));
        bool got = false;
        // Up to 20000 waits of 1 ms, about 20 seconds of silence, before giving up. Events other
        // than a received packet are passed over.
        for (int i = 0; i < 20000 && !got; i++) {
            ENetEvent ev;
            if (enet_host_service(pair.client, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
                got = true;
            }
        }
        if (!got) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBig);
}

// Much of the work happens in the other thread or in waiting, which this thread's CPU time would
// leave out of the rate.
BENCHMARK(BM_Rudp1MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enet1MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
