// 1 MiB transfers through the TLS operations of a port (vio_ssl_send and
// vio_ssl_recv) beside direct SSL_write / SSL_read loops on the same connection
// objects of the same loopback pair; bytes per second.
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>
#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include "../../tests/comm/tls_test_util.h"
#include "xq/vio.h"

namespace {

// Both ends rely on this size: no length goes over the wire, so the server reads exactly this many
// bytes before it answers.
constexpr uint32_t kChunk = 1u << 20;

// Takes the vio just to reach its SSL object, which gives it the io_fn signature and lets it stand
// in for vio_ssl_send on the same connection.
int32_t
direct_send(vio* v, void* p, uint32_t n)
{
    return SSL_write(static_cast<SSL*>(v->ssl), p, static_cast<int>(n));
}

int32_t
direct_recv(vio* v, void* p, uint32_t n)
{
    // SSL_read hands back at most one TLS record, up to 16384 bytes, so 1 MiB takes at least 64
    // calls and the caller has to loop.
    return SSL_read(static_cast<SSL*>(v->ssl), p, static_cast<int>(n));
}

using io_fn = int32_t (*)(vio*, void*, uint32_t);

// Repeats f until n bytes have moved, going on from where a short count stopped: after 16384 of
// 1048576 bytes, 1032192 remain. A result of zero or less ends it with false, when part of the
// data may already have moved. f must not return more than it was asked for, or n would wrap
// around.
bool
all(io_fn f, vio* v, uint8_t* p, uint32_t n)
{
    while (n > 0) {
        int32_t r = f(v, p, n);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<uint32_t>(r);
    }
    return true;
}

// One TLS session on a loopback pair; the server side receives each transfer by
// the road the client names in its first byte and answers one byte.
struct Session {
    tls_test::CertTree tree;
    std::unique_ptr<tls_test::EnvGuard> home;
    std::unique_ptr<tls_test::SockPair> pair;
    vio cv{}, sv{};
    void* ctx = nullptr;
    std::thread server;
    bool ok = false;

    // Each early return leaves ok false and the server thread unstarted; the object still counts
    // as constructed, so the destructor has to cope with every stage reached here.
    Session()
    {
        if (!tree.ok || vio_ssl_client_init(nullptr) != 1) {
            return;
        }
        tree.layout("home/bin/server_ssl", {{"ca-cert.pem", "ca-cert.pem"},
                                            {"server-cert.pem", "server-cert.pem"},
                                            {"server-key.pem", "server-key.pem"}});
        // Set before vio_ssl_server_init, which is given no path of its own.
        home = std::make_unique<tls_test::EnvGuard>("XQ_HOME", (tree.dir / "home").string());
        int32_t err = 0;
        ctx = vio_ssl_client_startup("", 0, &err, tree.dir.c_str(), nullptr, nullptr, "", 1, 4);
        if (ctx == nullptr || vio_ssl_server_init(0, 1, 4) != 0) {
            return;
        }
        pair = std::make_unique<tls_test::SockPair>();
        xq_vio_reset(&cv, VIO_KIND_TCP);
        xq_vio_setsocket(&cv, pair->cli);
        xq_vio_reset(&sv, VIO_KIND_TCP);
        xq_vio_setsocket(&sv, pair->srv);
        int32_t srv_ok = 0;
        // A handshake needs both ends at work at once, so the accept runs on a thread beside the
        // connect. srv_ok is read after the join, so the two threads do not race on it.
        std::thread t([&] { srv_ok = vio_ssl_server_accept(&sv, 5000, 4); });
        int32_t cli_ok = vio_ssl_client_connect(ctx, &cv, 5000, 4);
        t.join();
        if (cli_ok != 1 || srv_ok != 1) {
            return;
        }
        // The one-byte road and answer must not wait for delayed acknowledgements.
        vio_ssl_setnodelay(&cv);
        vio_ssl_setnodelay(&sv);
        // Started last, since from here on sv is used by this thread until the destructor joins
        // it.
        server = std::thread([this] { serve(); });
        ok = true;
    }
    ~Session()
    {
        if (server.joinable()) {
            // serve() returns on a road above 1. Without this byte it would stay blocked in its
            // receive and the join would hang.
            uint8_t stop = 2;
            vio_ssl_send(&cv, &stop, 1);
            server.join();
        }
        // cv and sv start zeroed, so op_free is null when the constructor returned before setting
        // them up.
        if (cv.op_free != nullptr) {
            cv.op_free(&cv);
        }
        if (sv.op_free != nullptr) {
            sv.op_free(&sv);
        }
        vio_ssl_client_close(ctx);
        vio_ssl_server_destroy();
        vio_ssl_client_destroy();
    }
    void serve()
    {
        std::vector<uint8_t> buf(kChunk);
        for (;;) {
            uint8_t road = 0;
            // The road byte is read through vio_ssl_recv whichever way it was sent; both roads
            // share one TLS stream, so their bytes mix freely.
            if (vio_ssl_recv(&sv, &road, 1) != 1 || road > 1) {
                return;
            }
            io_fn rd = road == 0 ? vio_ssl_recv : direct_recv;
            io_fn wr = road == 0 ? vio_ssl_send : direct_send;
            uint8_t ack = 1;
            // The answer goes out after the whole chunk has arrived, so the client's time covers
            // delivery and not just handing data to the socket.
            if (!all(rd, &sv, buf.data(), kChunk) || !all(wr, &sv, &ack, 1)) {
                return;
            }
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

Session&
session()
{
    // Built on first use and shared by both benchmarks, so they run over the same connection and
    // the handshake stays outside the timed loops.
    static Session s;
    return s;
}

void
transfer(benchmark::State& state, uint8_t road)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError("no TLS session");
        return;
    }
    io_fn rd = road == 0 ? vio_ssl_recv : direct_recv;
    io_fn wr = road == 0 ? vio_ssl_send : direct_send;
    std::vector<uint8_t> data(kChunk);
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = static_cast<uint8_t>(i);
    }
    for (auto _ : state) {
        uint8_t ack = 0;
        // The order must mirror serve(): road byte, chunk, answer. Waiting for the answer keeps at
        // most one transfer in flight.
        if (!all(wr, &s.cv, &road, 1) || !all(wr, &s.cv, data.data(), kChunk) ||
            !all(rd, &s.cv, &ack, 1)) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    // Counts the 1 MiB payload alone, leaving out the road and answer bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
}

void
BM_VioSsl1MiB(benchmark::State& state)
{
    transfer(state, 0);
}

void
BM_DirectSsl1MiB(benchmark::State& state)
{
    transfer(state, 1);
}

// Wall time, because half of the work is done on the server thread, which the CPU time of the
// benchmark's own thread would miss.
BENCHMARK(BM_VioSsl1MiB)->UseRealTime();
BENCHMARK(BM_DirectSsl1MiB)->UseRealTime();

}  // namespace
