// LOB piece messages of a 25 MiB value sent to the loopback peer, beside a plain
// TCP send/recv pair on loopback carrying the same bytes (the loopback limit).
// Reported as bytes per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "fldr/fldr_lob_piece.h"
#include "xq/bdta3.h"
#include "xq_peer.h"

namespace {

// Both benchmarks push the same number of bytes per iteration and turn the iteration count into a
// byte rate. The loader side builds a peer, a connected instance and a one-row block once, then
// sends that block again in each iteration, so setup and connection stay outside the timed loop.
// The socket side opens its own connection on each call and pairs the timed sender with a thread
// that drains the other end.
constexpr size_t kValue = 25u << 20;

struct LobSetup {
    LobSetup()
    {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/xq_bench_lob_XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("XQ_SVC_PATH", dir.c_str(), 1);
        std::ofstream(dir + "/xq_svc.conf") << "# empty\n";
        fldr_comm_init();
        vexa_init();
        xqpeer::Config cfg;
        cfg.commands[61] = xqpeer::CmdAnswer();
        cfg.deadline_ms = 600000;
        peer = std::make_unique<xqpeer::Peer>(cfg);
        // The peer has to be running before its port is copied into the options and before the
        // connect below.
        peer->start();
        fldr_alloc(&h);
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        inst->opts.port = peer->port();
        fldr_inst_create_mem(inst);
        fldr_connect(inst, "127.0.0.1", "SYSDBA", "secret");
        memset(&ep, 0, sizeof(ep));
        ep.con = inst->hcon;
        ep.mem = inst->mem;
        const uint16_t types[1] = {2};
        block = fldr_bdta_create(fldr_get_env(), inst->mem, 1, 1, types);
        // 25 << 20 is 26,214,400 bytes, well inside the int32_t that carries the length.
        const std::string v(kValue, 'v');
        bdta3_col_assign_str(fldr_get_env(), inst->mem, &block->cols[0], 0, v.data(),
                             static_cast<int32_t>(v.size()), 0);
        block->cols[0].data->states[0] = 1;
        block->n_rows = 1;
    }
    ~LobSetup()
    {
        // The block is released through inst->mem, so this comes before the handle behind inst is
        // freed. The peer goes only after the client side is gone.
        bdta3_free(fldr_get_env(), inst->mem, block);
        fldr_free(h);
        peer.reset();
        vexa_deinit();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::unique_ptr<xqpeer::Peer> peer;
    fldr_handle h = nullptr;
    fldr_inst* inst = nullptr;
    fldr_send_ep ep;
    bdta3* block = nullptr;
};

void
BM_LobPiecesToPeer(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count. The
    // static keeps one connection and one 25 MiB block for all of those calls.
    static LobSetup s;
    const uint16_t cols[1] = {1};
    for (auto _ : state) {
        if (fldr_lob_send_block(&s.ep, s.block, 1, 1, cols, 1) != 0) {
            state.SkipWithError("a piece was refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValue));
}

void
BM_TcpLoopback(benchmark::State& state)
{
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the kernel picks a free one. getsockname writes it
    // back into the same struct, which connect then uses.
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t al = sizeof(a);
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &al);
    listen(ls, 1);
    int cs = socket(AF_INET, SOCK_STREAM, 0);
    // The listen backlog completes this connection, so one thread can connect first and accept
    // afterwards without blocking itself.
    connect(cs, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int ss = accept(ls, nullptr, nullptr);
    std::string buf(10u << 20, 'v');
    // Without a reader the socket buffers would fill and send would block for good.
    std::thread reader([ss] {
        std::string in(1u << 20, '\0');
        while (recv(ss, in.data(), in.size(), 0) > 0) {
        }
    });
    for (auto _ : state) {
        size_t left = kValue;
        while (left > 0) {
            // The value goes out in chunks of 10, 10 and 5 MiB. The inner loop resumes after a
            // partial send.
            const size_t n = left < buf.size() ? left : buf.size();
            size_t sent = 0;
            while (sent < n) {
                const ssize_t k = send(cs, buf.data() + sent, n - sent, 0);
                if (k <= 0) {
                    break;
                }
                sent += static_cast<size_t>(k);
            }
            left -= n;
        }
    }
    // Ending the write side makes recv return 0, which ends the reader. Without it the join would
    // never return.
    shutdown(cs, SHUT_WR);
    reader.join();
    close(cs);
    close(ss);
    close(ls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValue));
}

}  // namespace

BENCHMARK(BM_LobPiecesToPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TcpLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
