// Listening sockets on loopback (ephemeral ports), accepting into a port, random
// free ports, and PROXY headers stripped by the message receive of an accepted
// connection.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <chrono>
#include <string>
#include <thread>

#include "comm_test_peer.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"

using namespace comm_test;

namespace {

// Runs the listener calls against real loopback sockets: a test binds port 0, asks the kernel
// which port it got, connects a client, accepts it into a comm_port and reads one message with
// comm_inet_msg_recv. The busy-port tests hold a port with a second listener and steer the event
// log's folder while creation retries. The PROXY tests put a header in front of the message and
// set vio.proxy_flag to 1 between accept and the first receive, which is when the header is looked
// for. The list of trusted peers is set apart from any port, so a test sets it before it receives
// and a guard empties it afterwards.
constexpr uint32_t kBuf = 32768;

// The listeners are bound to port 0, so only getsockname can tell the real port. sockaddr_storage
// has room for both families, and the family the kernel fills in picks the structure to read; the
// port is stored in network order.
uint16_t
bound_port(int s)
{
    sockaddr_storage ss{};
    socklen_t l = sizeof(ss);
    getsockname(s, reinterpret_cast<sockaddr*>(&ss), &l);
    if (ss.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

// Returns a connected descriptor that the caller closes, or -1 with nothing left open. It dials
// IPv4 only, so a listener made as an IPv6 socket is reached only if that socket takes IPv4
// connections too.
int
connect_v4(uint16_t port)
{
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(c);
        return -1;
    }
    return c;
}

// -1 marks a family for which no socket was made, so the pair can be handed over just as the
// create call filled it.
void
close_both(int32_t s4, int32_t s6)
{
    if (s4 != -1) {
        vio_close_sock(s4);
    }
    if (s6 != -1) {
        vio_close_sock(s6);
    }
}

TEST(ListenerAddress, CheckIp)
{
    struct Case {
        const char* ip;
        bool kept;
    };
    const Case cases[] = {
        {nullptr, false},     {"", false},   {"localhost", false}, {"LOCALHOST", false},
        {"127.0.0.1", false}, {"::1", true}, {"fe80::1", true},    {"no such host", false},
        {"192.0.2.1", true},  // dotted text that resolves to itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip != nullptr ? c.ip : "(null)");
        const char* r = comm_lsnr_check_ip(c.ip);
        if (c.kept) {
            // Both sides are plain char pointers, so this compares addresses: a kept address must
            // come back as the very pointer passed in, not as an equal copy.
            EXPECT_EQ(r, c.ip);
        } else {
            EXPECT_EQ(r, nullptr);
        }
    }
}

TEST(Listener, CreatePollAcceptAndReceive)
{
    for (int32_t v6 : {1, 0}) {
        SCOPED_TRACE(v6);
        // 7 is neither -1 nor a likely result: an output the call forgot to write would stay 7 and
        // break the check below that exactly one of the two is -1.
        int32_t s4 = 7;
        int32_t s6 = 7;
        uint32_t l4 = 0;
        uint32_t l6 = 0;
        ASSERT_EQ(
            comm_create_lsnr_sockets_low_ex("localhost", 0, &s4, &s6, &l4, &l6, SOCK_STREAM, v6, 1),
            0);
        // Exactly one socket is made.
        ASSERT_TRUE((s4 == -1) != (s6 == -1));
        int32_t s = s4 != -1 ? s4 : s6;
        // The address length has to match the family of the socket that was made, because it is
        // passed on to the accept call further down.
        EXPECT_EQ(s4 != -1 ? l4 : l6, s4 != -1 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        // With v6 at 1 either family is accepted here, so the test also runs on hosts without
        // IPv6; with 0 the socket must be IPv4.
        if (v6 == 0) {
            EXPECT_NE(s4, -1);
        }
        uint8_t set[COMM_FDSET_LEN];
        // 41 and 61 are arbitrary tags for the IPv4 and the IPv6 socket; comm_fdset_is_set hands
        // back the tag of the socket that is ready.
        ASSERT_EQ(comm_fdset_listen_socks(set, s4, s6, 41, 61), 1);
        // The set begins with two 8-byte poll entries (descriptor at 0, wanted events at 4,
        // returned events at 6), followed by the two 4-byte tags. The second tag is therefore at 2
        // * 8 + 4 = 20. A missing IPv4 socket is stored as -1, which poll skips.
        EXPECT_EQ(cpu_read_4bytes(set), static_cast<uint32_t>(s4));
        EXPECT_EQ(cpu_read_2bytes(set + 4), POLLIN);
        EXPECT_EQ(cpu_read_4bytes(set + 20), 61u);
        // The kernel completes the connection from the listen queue, so connecting before the
        // accept does not block this single thread, and the select that follows has something to
        // report.
        int c = connect_v4(bound_port(s));
        ASSERT_GE(c, 0);
        ASSERT_GT(comm_fdset_select(set), 0);
        // -2 differs from both a descriptor and the -1 that stands for nothing ready, so the call
        // must have written the value.
        int32_t ready = -2;
        int32_t value = 0;
        ASSERT_EQ(comm_fdset_is_set(set, &ready, &value), 1);
        EXPECT_EQ(ready, s);
        EXPECT_EQ(value, s4 != -1 ? 41 : 61);

        comm_port p{};
        ASSERT_EQ(comm_lsnr_accept_sock(nullptr, &s, s4 != -1 ? l4 : l6, &p), 1);
        Bytes m = make_msg(7, pattern(300, 5));
        write_all(c, m);
        // The receive gets the address of this pointer, so the bytes compared and the block freed
        // afterwards are those the pointer names after the call.
        uint8_t* buf = static_cast<uint8_t*>(mem_malloc_ex(nullptr, kBuf, __FILE__, __LINE__));
        uint32_t len = 0;
        ASSERT_EQ(comm_inet_msg_recv(nullptr, nullptr, &p, &len, &buf, kBuf, 6, 64), 1);
        EXPECT_EQ(Bytes(buf, buf + len), m);
        mem_free(nullptr, buf);
        comm_server_disconnect_port(&p);
        comm_port_deinit(nullptr, &p);
        close(c);
        // No returned events: nothing is set.
        cpu_write_2bytes(set + 6, 0);
        // Offset 14 is the returned-events field of the second entry, 8 + 6. With both fields
        // cleared the set looks like one whose poll found nothing.
        cpu_write_2bytes(set + 14, 0);
        EXPECT_EQ(comm_fdset_is_set(set, &ready, &value), 0);
        // The descriptor from the earlier hit must not linger: a miss resets it to -1.
        EXPECT_EQ(ready, -1);
        close_both(s4, s6);
    }
}

TEST(Listener, AddressNotOfThisHostFails)
{
    int32_t s4 = 0;
    int32_t s6 = 0;
    uint32_t l4 = 0;
    uint32_t l6 = 0;
    EXPECT_EQ(comm_create_lsnr_sockets_low("192.0.2.1", 0, &s4, &s6, &l4, &l6, SOCK_STREAM),
              COMM_LSNR_ERR);
    EXPECT_EQ(s4, -1);
    EXPECT_EQ(s6, -1);
}

// The event log's folder for one test: a fresh temporary folder, or a name in it
// that does not exist (the log then fails to open it, setting errno of its own).
class LogDir {
public:
    // In the missing case the parent folder is still created, so that the absent name lies in a
    // place of the test's own and the destructor has one folder to remove. The path is kept in a
    // member and so stays valid for as long as the log is pointed at it.
    explicit LogDir(bool present)
    {
        char tmpl[] = "/tmp/xq_lsnr_log_XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            root_ = tmpl;
        }
        dir_ = present ? root_ : root_ + "/missing";
        elog_dll_set_log_dir(dir_.c_str());
    }
    ~LogDir()
    {
        // The log is turned away from the folder before the folder is removed. An empty root_
        // means mkdtemp failed, and then nothing is deleted.
        elog_dll_set_log_dir(nullptr);
        std::string cmd = "rm -rf '" + root_ + "'";
        if (!root_.empty() && system(cmd.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", root_.c_str());
        }
    }
    // Everything the event log wrote into the folder.
    std::string text() const
    {
        // Files are joined in whatever order the directory yields them, so callers should search
        // for a single line and not rely on the order of lines.
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(root_)) {
            std::ifstream in(e.path());
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

private:
    std::string root_;
    std::string dir_;
};

// Seven attempts two seconds apart: this test takes about twelve seconds. The
// log folder is missing, so every line the listener logs fails inside the log;
// the retries and the report still go by the bind's own error.
TEST(Listener, PortInUseGivesUpAfterRepeats)
{
    LogDir log(false);
    int32_t s4 = -1;
    int32_t s6 = -1;
    uint32_t l4 = 0;
    uint32_t l6 = 0;
    ASSERT_EQ(comm_create_lsnr_sockets_low_ex(nullptr, 0, &s4, &s6, &l4, &l6, SOCK_STREAM, 0, 0),
              0);
    // The first socket really listens, so the port is taken for every later attempt to get it.
    ASSERT_EQ(comm_listen_one_sock(nullptr, s4), 1);
    const uint16_t port = bound_port(s4);
    int32_t t4 = 0;
    int32_t t6 = 0;
    // The report goes to stderr only while printing is on, so it is switched on for the capture
    // and the earlier setting is put back after.
    const int32_t printing = aq_print_get_enable();
    aq_print_set_enable(1);
    testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(comm_create_lsnr_sockets_low_ex(nullptr, port, &t4, &t6, &l4, &l6, SOCK_STREAM, 0, 0),
              COMM_LSNR_ERR);
    // errno is saved straight after the call, since the clock, the capture and the print setting
    // may all change it.
    const int e = errno;
    const auto waited = std::chrono::steady_clock::now() - t0;
    const std::string err = testing::internal::GetCapturedStderr();
    aq_print_set_enable(printing);
    EXPECT_EQ(e, EADDRINUSE);
    // Seven attempts have six waits between them, 6 * 2 s = 12 s; the bound leaves half a second
    // for timer inaccuracy. The 98 in the expected text is EADDRINUSE on Linux.
    EXPECT_GE(waited, std::chrono::milliseconds(11500));
    EXPECT_NE(err.find("comm_create_lsnr_sockets_low failed to create socket or listen port:" +
                       std::to_string(port) + ", errno:98.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(t4, -1);
    EXPECT_EQ(t6, -1);
    close_both(s4, s6);
}

// A port another socket still holds is taken by a retry once that socket lets it
// go, whether the event log has its folder or not.
TEST(Listener, BusyPortIsTakenByARetryWhateverTheLog)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "log folder present" : "log folder missing");
        LogDir log(present);
        int32_t s4 = -1;
        int32_t s6 = -1;
        uint32_t l4 = 0;
        uint32_t l6 = 0;
        ASSERT_EQ(
            comm_create_lsnr_sockets_low_ex(nullptr, 0, &s4, &s6, &l4, &l6, SOCK_STREAM, 0, 0), 0);
        ASSERT_EQ(comm_listen_one_sock(nullptr, s4), 1);
        const uint16_t port = bound_port(s4);
        // Let go well before the first retry two seconds on; a late release on a
        // loaded machine only moves the success to a later retry (twelve seconds
        // in all).
        std::thread holder([s4] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            vio_close_sock(s4);
        });
        int32_t t4 = -1;
        int32_t t6 = -1;
        int32_t rc =
            comm_create_lsnr_sockets_low_ex(nullptr, port, &t4, &t6, &l4, &l6, SOCK_STREAM, 0, 0);
        // Joined before any check, and no ASSERT may be put between the thread's start and this
        // line: an early return would destroy a running std::thread and end the process.
        holder.join();
        EXPECT_EQ(rc, 0);
        EXPECT_NE(t4, -1);
        if (t4 != -1) {
            EXPECT_EQ(bound_port(t4), port);
        }
        // Only the run with a folder can show the retry line. The search stops at "times:" because
        // the count depends on when the port came free.
        if (present) {
            EXPECT_NE(log.text().find("comm_create_lsnr_sockets_low used to conflict with others "
                                      "port:" +
                                      std::to_string(port) + ", times:"),
                      std::string::npos);
        }
        // s4 is left out because the holder thread has closed it; closing that number again could
        // hit a descriptor opened since.
        close_both(t4, t6);
    }
}

TEST(Listener, RandomPortIsFreeAndNotLow)
{
    for (int i = 0; i < 3; i++) {
        int32_t port = 0;
        ASSERT_EQ(comm_get_rand_tcp_port(nullptr, &port), 0);
        EXPECT_GT(port, 1000);
        EXPECT_LT(port, 65536);
        int32_t s4 = -1;
        int32_t s6 = -1;
        uint32_t l4 = 0;
        uint32_t l6 = 0;
        // Binding the returned port shows that the search for it kept no socket open on it.
        EXPECT_EQ(comm_create_lsnr_sockets_low(nullptr, static_cast<uint16_t>(port), &s4, &s6, &l4,
                                               &l6, SOCK_STREAM),
                  0);
        close_both(s4, s6);
    }
}

// ---------------------------------------------------------------- PROXY headers

Bytes
text_bytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

const Bytes kV2Sig = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

// Puts together the 12 signature bytes, one byte of version and command, one of family, and the
// block's size as two bytes, high byte first, 16 bytes before the block. A 12-byte block gives
// 0x00 0x0C and 28 bytes in all; 40000 gives 0x9C 0x40. The size field ends at 65535, so a block
// must not be longer.
Bytes
v2_header(uint8_t ver_cmd, uint8_t fam, const Bytes& block)
{
    Bytes h = kV2Sig;
    h.push_back(ver_cmd);
    h.push_back(fam);
    h.push_back(static_cast<uint8_t>(block.size() >> 8));
    h.push_back(static_cast<uint8_t>(block.size()));
    h.insert(h.end(), block.begin(), block.end());
    return h;
}

Bytes
v2_tcp4_block()
{
    return {192, 0, 2, 9, 127, 0, 0, 1, 0x13, 0x88, 0x14, 0x74};
}

Bytes
v2_tcp6_block()
{
    // 36 is 16 + 16 + 2 + 2: the source address fills bytes 0 to 15, the destination 16 to 31, and
    // the ports stay zero. Setting byte 31 makes the destination ::1.
    Bytes b(36, 0);
    in6_addr a{};
    inet_pton(AF_INET6, "2001:db8::1", &a);
    memcpy(b.data(), &a, 16);
    b[31] = 1;
    return b;
}

// An accepted connection whose vio expects a PROXY header, and the client's end.
class ProxyConn {
public:
    // Returns at the first step that fails and leaves ok_ false, so a test must assert ok() before
    // using the port. The client connects first and waits in the listen queue, which lets one
    // thread do both ends.
    ProxyConn()
    {
        uint32_t l4 = 0;
        uint32_t l6 = 0;
        if (comm_create_lsnr_sockets_low_ex(nullptr, 0, &s4_, &s6_, &l4, &l6, SOCK_STREAM, 0, 0) !=
                0 ||
            comm_listen_one_sock(nullptr, s4_) != 1) {
            return;
        }
        client_ = connect_v4(bound_port(s4_));
        if (client_ >= 0 && comm_lsnr_accept_sock(nullptr, &s4_, l4, &port_) == 1) {
            // 1 means a header may still come. The receive moves it to 2 once it has judged the
            // start of the stream, whatever the verdict.
            port_.vio.proxy_flag = 1;
            ok_ = true;
        }
    }
    ~ProxyConn()
    {
        comm_server_disconnect_port(&port_);
        comm_port_deinit(nullptr, &port_);
        if (client_ >= 0) {
            close(client_);
        }
        close_both(s4_, s6_);
    }
    bool ok() const { return ok_; }
    comm_port& port() { return port_; }
    int client() const { return client_; }

    // Receives one message after writing the chunks apart.
    int32_t recv_after(const std::vector<Bytes>& chunks, Bytes* got)
    {
        // The writer has its own thread so that the receive is already under way while chunks
        // arrive, and so that a large header cannot block the reader. The 20 ms pause makes it
        // likely that each chunk is read separately.
        std::thread w([&] {
            for (const auto& c : chunks) {
                write_all(client_, c);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        uint8_t* buf = static_cast<uint8_t*>(mem_malloc_ex(nullptr, kBuf, __FILE__, __LINE__));
        uint32_t len = 0;
        int32_t r = comm_inet_msg_recv(nullptr, nullptr, &port_, &len, &buf, kBuf, 6, 64);
        // The thread uses chunks and client_ by reference, so it must end before this method
        // returns, even when the receive has already refused the header.
        w.join();
        *got = Bytes(buf, buf + (r == 1 ? len : 0));
        mem_free(nullptr, buf);
        return r;
    }

private:
    comm_port port_{};
    int32_t s4_ = -1;
    int32_t s6_ = -1;
    int client_ = -1;
    bool ok_ = false;
};

// The end of a guard sets an empty list, not the one before it, so guards must not be nested: the
// inner one would clear the outer one's list. It has to outlive the receives that depend on it.
struct TrustGuard {
    explicit TrustGuard(const char* list) { comm_proxy_set_trusted(list); }
    ~TrustGuard() { comm_proxy_set_trusted(""); }
};

struct ProxyCase {
    const char* name;
    std::vector<Bytes> chunks;  // the message follows the last chunk
    int32_t rc;
    const char* addr;  // proxy_addr after a good receive, null: none
};

TEST(Proxy, HeadersStrippedByTheReceive)
{
    TrustGuard trust("10.0.0.0/8, 127.0.0.1,::1");
    const Bytes msg = make_msg(9, pattern(40, 3));
    // The table cuts this header after 9 bytes, inside "TCP4", and after 20, right behind the
    // source address (11 + 9), where the bytes so far could pass for a complete field.
    const Bytes v1 = text_bytes("PROXY TCP4 192.0.2.7 127.0.0.1 50000 5236\r\n");
    // The split row cuts this one at 14, after signature, version and family but before the two
    // size bytes, so the receive cannot yet know how much is to come.
    const Bytes v2 = v2_header(0x21, 0x11, v2_tcp4_block());
    // Each refused v2 row breaks one thing: command 0x20 in place of 0x21, family 0x31 with a
    // block of 216 bytes, 8 bytes where family 0x21 needs 36, and 40000 bytes against a receive
    // buffer of 32768. An empty chunk list stands for a client that sends no header.
    const ProxyCase cases[] = {
        {"v1 unknown", {text_bytes("PROXY UNKNOWN\r\n")}, 1, "UNKNOWN"},
        {"v1 tcp4", {v1}, 1, "192.0.2.7"},
        {"v1 tcp6", {text_bytes("PROXY TCP6 2001:db8::7 ::1 50000 5236\r\n")}, 1, "2001:db8::7"},
        {"v1 split",
         {Bytes(v1.begin(), v1.begin() + 9), Bytes(v1.begin() + 9, v1.end())},
         1,
         "192.0.2.7"},
        {"v1 cut in the middle",
         {Bytes(v1.begin(), v1.begin() + 20), Bytes(v1.begin() + 20, v1.end())},
         1,
         "192.0.2.7"},
        {"v1 without LF", {text_bytes("PROXY UNKNOWN\rX")}, 0, nullptr},
        {"v1 bad protocol", {text_bytes("PROXY UDP4 1.2.3.4 5.6.7.8 1 2\r\n")}, 0, nullptr},
        {"v1 no space after address", {text_bytes("PROXY TCP4 192.0.2.7\r\n")}, 0, nullptr},
        {"v1 long address",
         {text_bytes("PROXY TCP4 " + std::string(193, '1') + " x\r\n")},
         0,
         nullptr},
        {"v2 tcp4", {v2}, 1, "192.0.2.9"},
        {"v2 split",
         {Bytes(v2.begin(), v2.begin() + 14), Bytes(v2.begin() + 14, v2.end())},
         1,
         "192.0.2.9"},
        {"v2 tcp6", {v2_header(0x21, 0x21, v2_tcp6_block())}, 1, "2001:db8::1"},
        {"v2 local", {v2_header(0x20, 0x11, v2_tcp4_block())}, 0, nullptr},
        {"v2 unix family", {v2_header(0x21, 0x31, Bytes(216, 0))}, 0, nullptr},
        {"v2 block too short", {v2_header(0x21, 0x21, Bytes(8, 0))}, 0, nullptr},
        {"v2 block larger than the buffer", {v2_header(0x21, 0x11, Bytes(40000, 0))}, 0, nullptr},
        {"no header", {}, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyConn pc;
        ASSERT_TRUE(pc.ok());
        std::vector<Bytes> chunks = c.chunks;
        if (chunks.empty()) {
            chunks.push_back(msg);
        } else {
            // The message shares the last write with the end of the header, so bytes read past the
            // header must be kept as the start of the message.
            chunks.back().insert(chunks.back().end(), msg.begin(), msg.end());
        }
        Bytes got;
        EXPECT_EQ(pc.recv_after(chunks, &got), c.rc);
        // Holds for the refused rows and the one without a header too: the start of a connection
        // is judged once.
        EXPECT_EQ(pc.port().vio.proxy_flag, 2);
        if (c.rc == 1) {
            EXPECT_EQ(got, msg);
            if (c.addr != nullptr) {
                ASSERT_NE(pc.port().vio.proxy_addr, nullptr);
                EXPECT_STREQ(pc.port().vio.proxy_addr, c.addr);
            } else {
                EXPECT_EQ(pc.port().vio.proxy_addr, nullptr);
            }
        }
    }
}

TEST(Proxy, HeaderFromAnUntrustedPeerIsRefused)
{
    for (const char* list : {"", "10.9.9.9,fe80::*"}) {
        SCOPED_TRACE(list);
        TrustGuard trust(list);
        ProxyConn pc;
        ASSERT_TRUE(pc.ok());
        // The same header is accepted as "v1 tcp4" in the table above, so the trusted list alone
        // decides the outcome here.
        Bytes m = text_bytes("PROXY TCP4 192.0.2.7 127.0.0.1 50000 5236\r\n");
        Bytes msg = make_msg(9, pattern(40, 3));
        m.insert(m.end(), msg.begin(), msg.end());
        Bytes got;
        EXPECT_EQ(pc.recv_after({m}, &got), 0);
        EXPECT_EQ(pc.port().vio.proxy_addr, nullptr);
    }
    // Without a header an untrusted peer is served as usual.
    ProxyConn pc;
    // The last guard has left the list empty, so the loopback client counts as untrusted here as
    // well.
    ASSERT_TRUE(pc.ok());
    Bytes msg = make_msg(9, pattern(40, 3));
    Bytes got;
    EXPECT_EQ(pc.recv_after({msg}, &got), 1);
    EXPECT_EQ(got, msg);
}

TEST(Proxy, VersionAndPartialBuffers)
{
    struct Case {
        Bytes bytes;
        int32_t version;
    };
    // The results are 0 for no PROXY header, 1 for too few bytes to decide, 2 for the text form
    // and 3 for the binary one. "PROXY UNKNOWN" with its CR is 14 bytes and stays undecided; the
    // LF as 15th byte settles it.
    const Case cases[] = {
        {text_bytes("PROXY UNKNOWN\r"), 1},  // 14 bytes: undecided
        {text_bytes("PROXY UNKNOWN\r\n"), 2},
        {text_bytes("GET / HTTP/1.0\r\n"), 0},
        {v2_header(0x21, 0x11, v2_tcp4_block()), 3},
        {v2_header(0x11, 0x11, v2_tcp4_block()), 0},  // version 1 in the binary form
        {Bytes(15, 0), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comm_proxy_get_version(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
                  c.version);
    }

    // Every prefix of a header is "more bytes needed"; the whole one strips it.
    TrustGuard trust("127.0.0.1");
    // The connection only supplies a port with a trusted peer. Nothing is sent over it; the
    // buffers go straight to comm_proxy_protocol.
    ProxyConn pc;
    ASSERT_TRUE(pc.ok());
    for (const Bytes& h : {text_bytes("PROXY TCP4 192.0.2.7 127.0.0.1 1 2\r\nrest"), [] {
                               Bytes b = v2_header(0x21, 0x11, v2_tcp4_block());
                               b.insert(b.end(), {'r', 'e', 's', 't'});
                               return b;
                           }()}) {
        // Both inputs end in the 4 bytes "rest". The text header is 40 - 4 = 36 bytes long and the
        // binary one 32 - 4 = 28, so the prefixes run from 0 to 35 and from 0 to 27.
        size_t hdr = h.size() - 4;
        for (size_t n = 0; n < hdr; n++) {
            Bytes part(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
            // One byte more than the prefix, so that even an empty prefix has memory to point at;
            // len still announces n bytes.
            part.resize(n + 1);
            uint32_t len = static_cast<uint32_t>(n);
            // Set again before each call, since the port is reused and a finished header leaves
            // the flag at 2.
            pc.port().vio.proxy_flag = 1;
            ASSERT_EQ(comm_proxy_protocol(nullptr, nullptr, &pc.port(), part.data(), &len), 1) << n;
            EXPECT_EQ(len, n);
        }
        Bytes whole = h;
        uint32_t len = static_cast<uint32_t>(whole.size());
        pc.port().vio.proxy_flag = 1;
        // Here 0 means done and 1 means more bytes are needed, unlike the message receive, where 1
        // is success. The header is cut out in place: "rest" moves to the front and len drops to
        // 4.
        ASSERT_EQ(comm_proxy_protocol(nullptr, nullptr, &pc.port(), whole.data(), &len), 0);
        EXPECT_EQ(Bytes(whole.begin(), whole.begin() + len), text_bytes("rest"));
        EXPECT_EQ(pc.port().vio.proxy_flag, 2);
        // The text header starts with 'P', the binary one does not. On the second round the
        // address of the first must have been replaced.
        EXPECT_STREQ(pc.port().vio.proxy_addr, h[0] == 'P' ? "192.0.2.7" : "192.0.2.9");
    }
}

// ---------------------------------------------------------------- a real sender

// An ephemeral port nobody listens on right now.
uint16_t
free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. The socket never listens or connects, so closing it releases
    // the number at once for haproxy to bind.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    uint16_t p = bound_port(s);
    close(s);
    return p;
}

// haproxy in the foreground, forwarding a loopback front port to our listener with
// a PROXY header; stopped on destruction.
class Haproxy {
public:
    Haproxy(uint16_t front, uint16_t back, const char* mode)
    {
        std::string cfg = (dir_.path() / "h.cfg").string();
        std::ofstream f(cfg);
        f << "global\n  maxconn 16\n"
          << "defaults\n  mode tcp\n  timeout connect 5s\n  timeout client 30s\n"
          << "  timeout server 30s\n"
          << "frontend f\n  bind 127.0.0.1:" << front << "\n  default_backend b\n"
          << "backend b\n  server s1 127.0.0.1:" << back << " " << mode << "\n";
        // Closed before the fork so that the whole configuration is on disk when haproxy reads it.
        f.close();
        pid_ = fork();
        if (pid_ == 0) {
            // -db keeps haproxy in the foreground, so pid_ is the process that serves and the one
            // the destructor stops and reaps. The constructor does not wait for it to be ready;
            // the caller has to retry its connect.
            execlp("haproxy", "haproxy", "-db", "-q", "-f", cfg.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Haproxy()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    // Members are destroyed after the destructor's body, so the folder with the configuration
    // outlasts the process that uses it.
    TempDir dir_;
    pid_t pid_ = -1;
};

TEST(Proxy, HaproxyAsTheSender)
{
    if (system("command -v haproxy >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "haproxy not installed";
    }
    TrustGuard trust("127.0.0.1");
    for (const char* mode : {"send-proxy", "send-proxy-v2"}) {
        SCOPED_TRACE(mode);
        int32_t s4 = -1;
        int32_t s6 = -1;
        uint32_t l4 = 0;
        uint32_t l6 = 0;
        ASSERT_EQ(
            comm_create_lsnr_sockets_low_ex(nullptr, 0, &s4, &s6, &l4, &l6, SOCK_STREAM, 0, 0), 0);
        uint8_t set[COMM_FDSET_LEN];
        // Done before haproxy starts, so the back-end connection finds a socket that is already
        // listening.
        ASSERT_EQ(comm_fdset_listen_socks(set, s4, s6, 0, 0), 1);
        uint16_t front = free_port();
        Haproxy hp(front, bound_port(s4), mode);
        // The first connect that succeeds is the client's own: no probe connections
        // reach the listener.
        int c = -1;
        // At most 200 tries with 50 ms between them, about ten seconds for haproxy to start.
        for (int i = 0; i < 200 && c < 0; i++) {
            c = connect_v4(front);
            if (c < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_GE(c, 0) << "haproxy did not start";
        Bytes m = make_msg(9, pattern(200, 4));
        write_all(c, m);
        int32_t ready = -1;
        int32_t value = 0;
        // A select may end with nothing ready while haproxy is still opening its side, so it is
        // repeated a bounded number of times.
        for (int i = 0; i < 10 && ready < 0; i++) {
            if (comm_fdset_select(set) > 0) {
                comm_fdset_is_set(set, &ready, &value);
            }
        }
        ASSERT_EQ(ready, s4);
        comm_port p{};
        ASSERT_EQ(comm_lsnr_accept_sock(nullptr, &s4, l4, &p), 1);
        p.vio.proxy_flag = 1;
        // Bounds the read, so that a header or message that never arrives fails the test and does
        // not hang it.
        viosocket_settimeout(&p.vio, VIO_TIMEOUT_READ, 10000);
        uint8_t* buf = static_cast<uint8_t*>(mem_malloc_ex(nullptr, kBuf, __FILE__, __LINE__));
        uint32_t len = 0;
        EXPECT_EQ(comm_inet_msg_recv(nullptr, nullptr, &p, &len, &buf, kBuf, 6, 64), 1);
        EXPECT_EQ(Bytes(buf, buf + len), m);
        // The address equals that of the socket's own peer, so the pointer is what proves a header
        // was read: without one proxy_addr stays null.
        ASSERT_NE(p.vio.proxy_addr, nullptr);
        EXPECT_STREQ(p.vio.proxy_addr, "127.0.0.1");
        mem_free(nullptr, buf);
        comm_server_disconnect_port(&p);
        comm_port_deinit(nullptr, &p);
        close(c);
        close_both(s4, s6);
    }
}

}  // namespace
