// Round trips of 64-byte and 1 MiB messages over the same-host IPC transport
// beside a unix-domain socket ping-pong of the same bytes, each with an echo
// process of its own; round trips per second.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq_peer.h"

namespace {

// Sends a message to a forked echo process and waits for the same bytes to come back, once over
// the IPC transport and once over a socket pair. Each pair object is a function-local static: its
// constructor forks the echo process on first use, and its destructor makes that process stop and
// waits for it. Both roads carry the same message layout, a header with the body length followed
// by the body.
constexpr uint32_t kHdr = COMM_MSG_HDR_LEN;
constexpr uint32_t kBig = 1u << 20;

// Repeats short reads and writes until n bytes have moved. End of file and errors both return
// false, with part of the bytes possibly moved already.
bool
io_all(int fd, uint8_t* p, size_t n, bool rd)
{
    while (n > 0) {
        ssize_t r = rd ? read(fd, p, n) : write(fd, p, n);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The IPC echo process and the client port connected to it.
struct IpcPair {
    std::string home;
    pid_t child = -1;
    comm_port port{};
    bool ok = false;

    IpcPair()
    {
        char tmpl[] = "/tmp/xq_ipc_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return;
        }
        home = tmpl;
        // Set before the fork so that parent and child see the same directory.
        setenv("XQ_HOME", home.c_str(), 1);
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        child = fork();
        if (child == 0) {
            close(ready[0]);
            // _exit skips the static destructors and exit handlers that the child inherited from
            // the parent.
            _exit(echo(ready[1]));
        }
        // The parent must drop its write end first. If the child exits before it is ready, the
        // read below then returns 0 instead of blocking forever.
        close(ready[1]);
        char c = 0;
        if (read(ready[0], &c, 1) != 1) {
            return;
        }
        close(ready[0]);
        comm_port_init_low(&port, VIO_KIND_IPC);
        port.ipc.marker = 'C';
        ok = comm_ipc_server_connect(&port) == 1;
    }
    ~IpcPair()
    {
        if (ok) {
            std::vector<uint8_t> quit(kHdr, 0);
            // 0x7FFF in the two bytes at offset 4 tells echo to leave its loop; message() puts 1
            // there, so a timed message never ends it.
            cpu_write_2bytes(quit.data() + 4, 0x7FFF);
            comm_ipc_msg_send(&port, quit.data(), kHdr);
        }
        if (child > 0) {
            // Waiting comes before the directory is removed, so the child is no longer using it.
            waitpid(child, nullptr, 0);
        }
        comm_port_deinit(nullptr, &port);
        std::filesystem::remove_all(home);
    }
    static int echo(int ready)
    {
        xqpeer::IpcListener lsnr;
        if (!lsnr.start()) {
            return 1;
        }
        (void)!write(ready, "R", 1);
        comm_port port{};
        int a = 0;
        // A result of 0 is tried again, up to 100 times; any other value ends the wait, and only 1
        // counts as connected.
        for (int i = 0; i < 100 && a == 0; i++) {
            a = lsnr.accept(&port, 100);
        }
        if (a != 1) {
            return 2;
        }
        std::vector<uint8_t> buf(IPC_PRIV_SEG_SIZE);
        for (;;) {
            uint8_t* p = buf.data();
            uint32_t len = 0;
            if (comm_ipc_msg_recv(nullptr, nullptr, &port, &len, &p, IPC_PRIV_SEG_SIZE) != 1 ||
                cpu_read_2bytes(p + 4) == 0x7FFF || comm_ipc_msg_send(&port, p, len) != 1) {
                break;
            }
        }
        comm_port_deinit(nullptr, &port);
        return 0;
    }
};

// The socket echo process and the parent's end.
struct SockPair {
    int fd = -1;
    pid_t child = -1;
    SockPair()
    {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            return;
        }
        child = fork();
        if (child == 0) {
            // Without this close the child would hold the parent's end open itself and never see
            // end of file.
            close(sv[0]);
            std::vector<uint8_t> buf(kBig + kHdr);
            for (;;) {
                if (!io_all(sv[1], buf.data(), kHdr, true)) {
                    _exit(0);
                }
                uint32_t body = cpu_read_4bytes(buf.data() + COMM_MSG_LEN_OFF);
                // The length comes from the message, so it is checked against the buffer's room
                // before the body is read.
                if (body > kBig || !io_all(sv[1], buf.data() + kHdr, body, true) ||
                    !io_all(sv[1], buf.data(), kHdr + body, false)) {
                    _exit(0);
                }
            }
        }
        close(sv[1]);
        fd = sv[0];
    }
    ~SockPair()
    {
        // Closing comes before waitpid: the child leaves its loop on end of file, so the other
        // order would hang.
        close(fd);
        if (child > 0) {
            waitpid(child, nullptr, 0);
        }
    }
};

std::vector<uint8_t>
message(uint32_t total)
{
    std::vector<uint8_t> m(total, 0x5A);
    cpu_write_2bytes(m.data() + 4, 1);
    // The length field leaves out the header, so total must be at least kHdr or the subtraction
    // wraps.
    cpu_write_4bytes(m.data() + COMM_MSG_LEN_OFF, total - kHdr);
    return m;
}

void
BM_IpcRoundTrip(benchmark::State& state)
{
    static IpcPair pair;
    if (!pair.ok) {
        state.SkipWithError("no IPC listener");
        return;
    }
    auto total = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> m = message(total), in(total);
    for (auto _ : state) {
        // Set again for each receive, since the call gets the address of p and could change it.
        uint8_t* p = in.data();
        uint32_t len = 0;
        if (comm_ipc_msg_send(&pair.port, m.data(), total) != 1 ||
            comm_ipc_msg_recv(nullptr, nullptr, &pair.port, &len, &p, total) != 1) {
            state.SkipWithError("round trip failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void
BM_UnixSocketRoundTrip(benchmark::State& state)
{
    static SockPair pair;
    auto total = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> m = message(total), in(total);
    for (auto _ : state) {
        // The child reads the whole message before it answers, so the two sides never block
        // writing to each other, even at 1 MiB.
        if (!io_all(pair.fd, m.data(), total, false) || !io_all(pair.fd, in.data(), total, true)) {
            state.SkipWithError("round trip failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is used because this process's CPU time would leave out the echo process and the
// waiting.
BENCHMARK(BM_IpcRoundTrip)->Arg(64)->Arg(kBig)->UseRealTime();
BENCHMARK(BM_UnixSocketRoundTrip)->Arg(64)->Arg(kBig)->UseRealTime();

}  // namespace
