// Message round trips through the envelope (plain, CRC tail, zlib in mode 1) beside
// a raw write/read ping-pong of the same bytes on the same loopback pair, the zlib
// envelope beside zlib itself with reused streams (deflate, the raw round trip of
// the compressed message, inflate), and the layer's CRC32 beside zlib's crc32.
// The zlib ratio is printed at the end beside its aim.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "xq/comm.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

// Round trips run over a loopback connection whose far end is a thread in EchoPair that returns
// each message unchanged. All messages share a 64-byte header with the body length at offset 6,
// which the echo thread relies on to know how much to read. The envelope benchmark goes through
// the port's send and receive calls, while the raw and zlib ones use read_n and write_n on the
// same kind of socket. RatioReporter collects the times by benchmark name, and main looks two of
// them up to print the ratios.
bool
read_n(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A socket may take only part of a large message, so the loop goes on from the first unsent byte
// until all n are written; an error or a zero result ends it with false.
bool
write_n(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = write(fd, p, n);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A connected port and a peer thread that sends every message straight back.
class EchoPair {
public:
    EchoPair()
    {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is 0, so the kernel picks a free one; getsockname then reads it
        // back for the connect call.
        bind(l, reinterpret_cast<struct sockaddr*>(&a), sizeof(a));
        listen(l, 1);
        socklen_t len = sizeof(a);
        getsockname(l, reinterpret_cast<struct sockaddr*>(&a), &len);
        comm_port_init(&port_);
        // The connection completes in the listen backlog, which lets this one thread connect first
        // and accept afterwards.
        ok_ = comm_server_connect_port(nullptr, &port_, "127.0.0.1", ntohs(a.sin_port)) == 1;
        peer_ = accept(l, nullptr, nullptr);
        close(l);
        int on = 1;
        // Keeps the kernel from holding back small replies to merge them, which would add waiting
        // time to the round trip.
        setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // The thread uses this object's peer_, so it starts only after peer_ is set, and the
        // object must stay in place until the destructor has joined it.
        echo_ = std::thread([this] {
            std::vector<uint8_t> buf(64);
            for (;;) {
                if (!read_n(peer_, buf.data(), 64)) {
                    return;
                }
                uint32_t body = cpu_read_4bytes(buf.data() + 6);
                // Resizing keeps the header already read but may move the storage, so data() is
                // taken afresh afterwards. A 4096-byte message has 4032 in its length field.
                buf.resize(64 + body);
                if (!read_n(peer_, buf.data() + 64, body) ||
                    !write_n(peer_, buf.data(), buf.size())) {
                    return;
                }
            }
        });
    }
    ~EchoPair()
    {
        // The thread may be blocked in read; the shutdown makes that read return, so join can
        // finish. The descriptor is closed only after that, so the thread never uses a closed or
        // reused number.
        shutdown(peer_, SHUT_RDWR);
        echo_.join();
        comm_server_disconnect_port(&port_);
        comm_port_deinit(nullptr, &port_);
        close(peer_);
    }
    comm_port& port() { return port_; }
    // Gives the raw benchmarks the port's own socket, bypassing the envelope.
    int fd() const { return static_cast<int>(port_.vio.sock); }
    bool ok() const { return ok_; }

private:
    comm_port port_{};
    int peer_ = -1;
    bool ok_ = false;
    std::thread echo_;
};

std::vector<uint8_t>
make_message(size_t total)
{
    std::vector<uint8_t> m(total + 4);
    for (size_t i = 0; i < total; i++) {
        // Runs of 16 equal bytes alternate with 16 varying ones, so the data compresses, but only
        // in part. Byte 17 is 17 * 31 = 527, stored as 15.
        m[i] = static_cast<uint8_t>((i / 16) % 2 == 0 ? 'x' : i * 31);
    }
    cpu_write_2bytes(m.data() + 4, 1);
    // The header fields are written after the pattern, which would otherwise overwrite them. total
    // must be at least 64, or the subtraction wraps; exactly 64 means an empty body.
    cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(total - 64));
    return m;
}

// The values travel as the second benchmark argument and become part of the benchmark's name,
// where main expects zlib to be 2.
enum Variant { kPlain, kCrc, kZlib };

void
BM_EnvelopeRoundTrip(benchmark::State& state)
{
    cpr_dll_init(CPR_DLL_ZLIB);
    size_t total = static_cast<size_t>(state.range(0));
    auto variant = static_cast<Variant>(state.range(1));
    EchoPair pair;
    if (!pair.ok()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    comm_port& p = pair.port();
    // Only this end is configured: the peer returns the bytes as they came, so the port decodes
    // what it encoded itself.
    if (variant == kCrc) {
        p.crc_flag = COMM_CRC_ON;
    } else if (variant == kZlib) {
        comm_port_set_msg_cpr(&p, COMM_CPR_ALL, COMM_CPR_ZLIB);
    }
    std::vector<uint8_t> msg = make_message(total);
    std::vector<uint8_t> block(32768);
    for (auto _ : state) {
        // Restores the plain body length before every send, so each pass starts from the same
        // header whatever the last send did to the buffer.
        cpu_write_4bytes(msg.data() + 6, static_cast<uint32_t>(total - 64));
        if (comm_msg_send(nullptr, &p, msg.data(), static_cast<uint32_t>(total)) != 0) {
            state.SkipWithError("send failed");
            break;
        }
        uint8_t* buf = block.data();
        uint32_t len = 0;
        // buf goes in pointing at block and may come back pointing elsewhere, since a 1 MiB
        // message does not fit in 32768 bytes. In that case it is freed below, inside the timed
        // loop.
        int32_t r =
            comm_msg_recv_low(nullptr, &p, &len, &buf, static_cast<uint32_t>(block.size()), 1);
        if (buf != block.data()) {
            mem_free(nullptr, buf);
        }
        // The received length must be the original one in every variant, so a CRC tail or a
        // compressed size showing through counts as a failure.
        if (r != 0 || len != total) {
            state.SkipWithError("receive failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Each byte goes out and comes back, so a 4096-byte message counts as 8192.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(total) * 2);
}

void
BM_RawPingPong(benchmark::State& state)
{
    size_t total = static_cast<size_t>(state.range(0));
    EchoPair pair;
    if (!pair.ok()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<uint8_t> msg = make_message(total);
    std::vector<uint8_t> back(total);
    for (auto _ : state) {
        // Writing everything before reading cannot lock up even at 1 MiB, because the peer reads a
        // whole message before it starts to reply.
        if (!write_n(pair.fd(), msg.data(), total) || !read_n(pair.fd(), back.data(), total)) {
            state.SkipWithError("ping-pong failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(total) * 2);
}

void
Sizes(benchmark::internal::Benchmark* b, bool variants)
{
    // 64 bytes is a bare header, which shows the fixed cost of a message without a body.
    for (int64_t n : {64, 4096, 1 << 20}) {
        if (variants) {
            for (int64_t v : {kPlain, kCrc, kZlib}) {
                b->Args({n, v});
            }
        } else {
            b->Arg(n);
        }
    }
}

BENCHMARK(BM_EnvelopeRoundTrip)->Apply([](auto* b) {
    Sizes(b, true);
}) -> ArgNames({"bytes", "plain0_crc1_zlib2"});
BENCHMARK(BM_RawPingPong)->Apply([](auto* b) { Sizes(b, false); }) -> ArgName("bytes");

// What the zlib envelope does, done by zlib directly with streams kept across
// messages: deflate the body, send the compressed message and read its echo, and
// inflate it again.
void
BM_ZlibReusedRoundTrip(benchmark::State& state)
{
    size_t total = static_cast<size_t>(state.range(0));
    EchoPair pair;
    if (!pair.ok()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<uint8_t> msg = make_message(total);
    const uLong body = static_cast<uLong>(total - 64);
    // The layout is the header, four bytes for the original length, then the compressed data.
    // compressBound gives the worst-case size, so a single deflate call has enough room.
    std::vector<uint8_t> wire(64 + 4 + compressBound(body));
    std::vector<uint8_t> echo(wire.size());
    std::vector<uint8_t> back(body);
    z_stream def{};
    z_stream inf{};
    if (deflateInit(&def, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inf) != Z_OK) {
        state.SkipWithError("zlib streams");
        return;
    }
    memcpy(wire.data(), msg.data(), 64);
    for (auto _ : state) {
        // A reset keeps the memory and tables of the stream, so no message pays for a new
        // deflateInit; it also sets total_out back to zero.
        deflateReset(&def);
        def.next_in = msg.data() + 64;
        def.avail_in = static_cast<uInt>(body);
        def.next_out = wire.data() + 68;
        def.avail_out = static_cast<uInt>(wire.size() - 68);
        if (deflate(&def, Z_FINISH) != Z_STREAM_END) {
            state.SkipWithError("deflate");
            break;
        }
        const size_t clen = def.total_out;
        // The length field covers the four length bytes as well: 2000 compressed bytes give 2004,
        // and 2068 bytes travel in each direction. The echo thread would stop short or wait for
        // more if the two disagreed.
        cpu_write_4bytes(wire.data() + 6, static_cast<uint32_t>(clen + 4));
        cpu_write_4bytes(wire.data() + 64, static_cast<uint32_t>(body));
        if (!write_n(pair.fd(), wire.data(), 68 + clen) ||
            !read_n(pair.fd(), echo.data(), 68 + clen)) {
            state.SkipWithError("round trip failed");
            break;
        }
        inflateReset(&inf);
        inf.next_in = echo.data() + 68;
        inf.avail_in = static_cast<uInt>(clen);
        inf.next_out = back.data();
        inf.avail_out = static_cast<uInt>(back.size());
        // back holds exactly one body, so Z_STREAM_END means the whole message was unpacked within
        // that size.
        if (inflate(&inf, Z_FINISH) != Z_STREAM_END) {
            state.SkipWithError("inflate");
            break;
        }
    }
    deflateEnd(&def);
    inflateEnd(&inf);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(total) * 2);
}
BENCHMARK(BM_ZlibReusedRoundTrip)->Apply([](auto* b) { Sizes(b, false); }) -> ArgName("bytes");

void
BM_Crc32Layer(benchmark::State& state)
{
    std::vector<uint8_t> d = make_message(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Only the requested size is summed; the four extra bytes that make_message allocates are
        // left out, here and in the zlib counterpart.
        benchmark::DoNotOptimize(utl_calc_crc32(d.data(), static_cast<size_t>(state.range(0))));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void
BM_Crc32Zlib(benchmark::State& state)
{
    std::vector<uint8_t> d = make_message(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0L, d.data(), static_cast<uInt>(state.range(0))));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Crc32Layer)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32Zlib)->Arg(4096)->Arg(1 << 20);

}  // namespace

namespace {

/* Keeps each run's real time per iteration for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // The key is the full name with its arguments. If a name is reported more than once,
            // the last time replaces the earlier ones.
            ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};

}  // namespace

int
main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nenvelope ratios (speed of the envelope over its anchor):\n");
    for (const char* size : {"4096", "1048576"}) {
        // These strings must match the names built from the function, the ArgNames labels and the
        // argument values, so changing any of those makes the lookup miss.
        const std::string env =
            std::string("BM_EnvelopeRoundTrip/bytes:") + size + "/plain0_crc1_zlib2:2";
        const std::string zl = std::string("BM_ZlibReusedRoundTrip/bytes:") + size;
        auto a = rep.ns.find(env);
        auto b = rep.ns.find(zl);
        // A benchmark left out by a filter has no entry, and its ratio is then skipped; the test
        // for a positive time prevents a division by zero.
        if (a != rep.ns.end() && b != rep.ns.end() && a->second > 0) {
            // Speed is the inverse of time, so the anchor's time goes on top: 50 us for zlib and
            // 62.5 us for the envelope print as 0.80x.
            std::printf(
                "  zlib envelope / zlib reused streams + raw round trip, %7s bytes: %.2fx%s\n",
                size, b->second / a->second, std::string(size) == "4096" ? " (aim >= 0.8x)" : "");
        }
    }
    benchmark::Shutdown();
    return 0;
}
