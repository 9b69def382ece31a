// Transports of the server programs against real parts: plain UDP ports on
// loopback (multicast in a network namespace of its own), control messages over
// an OS pipe, serial lines on a pseudo-terminal pair and cluster-registry
// messages over loopback TCP, checked with zlib's crc32.
#include <arpa/inet.h>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm_test_peer.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/os_file.h"

namespace {

using comm_test::Bytes;

// The tests bind with port 0, so the kernel picks a free port. This reads the chosen number back
// from the socket and turns it from network into host order, ready to be passed to a sender's
// setup.
uint16_t
bound_port(const comm_udp_port& p)
{
    sockaddr_in a{};
    socklen_t l = sizeof(a);
    getsockname(static_cast<int>(p.sock), reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
}

TEST(SrvMsgUdp, SendAndReceiveOnLoopback)
{
    comm_udp_port rx{};
    ASSERT_EQ(comm_udp_recv_port_init_not_null(&rx, "127.0.0.1", 0, 0), 0);
    uint16_t port = bound_port(rx);
    comm_udp_port tx{};
    ASSERT_EQ(comm_udp_send_port_init(&tx, "127.0.0.1", port, 0, 0), 0);
    const char text[] = "status of node 3";
    // sizeof counts the terminating zero: 16 characters plus 1 makes 17 bytes. The zero crosses
    // with the text, which is why buf can be compared as a string below without being cleared
    // first.
    EXPECT_EQ(comm_udp_sendto(&tx, text, sizeof(text)), static_cast<int32_t>(sizeof(text)));
    char buf[64];
    int32_t len = 0;
    // Starts at a value that is not the expected address, so a receive that never stores the
    // sender's address fails the check.
    uint32_t ip = 1;
    EXPECT_EQ(comm_udp_recvfrom_ret_ip(&rx, &len, &ip, buf, sizeof(buf)),
              static_cast<int32_t>(sizeof(text)));
    EXPECT_EQ(len, static_cast<int32_t>(sizeof(text)));
    EXPECT_STREQ(buf, text);
    EXPECT_EQ(ip, 0x7F000001u);
    // Broadcast sets its option each time and sends like sendto.
    EXPECT_EQ(comm_udp_broadcast(&tx, text, 5), 5);
    EXPECT_EQ(comm_udp_recvfrom(&rx, &len, buf, sizeof(buf)), 5);
    // Nothing more: the 1-second time-out ends the receive.
    EXPECT_EQ(comm_udp_recvfrom(&rx, &len, buf, sizeof(buf)), -1);
    // A time-out shows in both places: the call returns -1 and the length is set to -1, so the 5
    // from the receive before does not linger.
    EXPECT_EQ(len, -1);
    EXPECT_EQ(comm_udp_port_destory(&tx), 0);
    EXPECT_EQ(comm_udp_port_destory(&rx), 0);

    // On any address without multicast: the group text and TTL are not looked at.
    comm_udp_port any{};
    ASSERT_EQ(comm_udp_recv_port_init_null(&any, "not a group", 0, 0, 1), 0);
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(any.addr)->sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(any.multicast, 0);
    EXPECT_EQ(comm_udp_port_destory(&any), 0);
}

TEST(SrvMsgUdp, RefusedSetups)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. Each one builds
        // its own zeroed port, and no case can pass state to the next.
        int (*call)();
        // The failure value differs by call: a refused setup gives 1, a send or broadcast on null
        // gives -1, a receive on null gives 1 (its time-out gives -1), and destroying null counts
        // as success with 0.
        int rc;
    };
    const Case cases[] = {
        {"send port to a name",
         [] {
             comm_udp_port p{};
             return comm_udp_send_port_init(&p, "localhost", 9, 0, 0);
         },
         1},
        {"receive port on a name",
         [] {
             comm_udp_port p{};
             return comm_udp_recv_port_init_not_null(&p, "localhost", 0, 0);
         },
         1},
        {"all-ones group",
         [] {
             comm_udp_port p{};
             // The setup's result is kept before the port is destroyed, so the case reports the
             // setup's code and not that of the clean-up.
             int r = comm_udp_recv_port_init_null(&p, "255.255.255.255", 0, 1, 1);
             comm_udp_port_destory(&p);
             return r;
         },
         1},
        {"null send port", [] { return comm_udp_send_port_init(nullptr, "127.0.0.1", 9, 0, 0); },
         1},
        {"null receive port", [] { return comm_udp_recv_port_init_null(nullptr, "", 0, 0, 0); }, 1},
        {"sendto on null", [] { return comm_udp_sendto(nullptr, "x", 1); }, -1},
        {"recvfrom on null",
         [] {
             int32_t l = 7;
             char b[4];
             return comm_udp_recvfrom(nullptr, &l, b, 4);
         },
         1},
        {"broadcast on null", [] { return comm_udp_broadcast(nullptr, "x", 1); }, -1},
        {"destroy null", [] { return comm_udp_port_destory(nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.rc);
    }
}

// Runs in a forked child, where a failed gtest check would not reach the parent. The result is
// therefore a number that becomes the exit status: 0 for success, 77 for a setting that does not
// allow the test, 2 to 6 for the step that failed. It changes loopback and the routes, so it must
// run in a network namespace of its own.
int
multicast_scenario()
{
    if (system("ip link set lo up multicast on > /dev/null 2>&1") != 0 ||
        system("ip route add 224.0.0.0/4 dev lo > /dev/null 2>&1") != 0) {
        return 77;
    }
    comm_udp_port rx{};
    // The receiver joins before anything is sent, because a datagram sent to a group without
    // members is not kept for later ones. The fixed port cannot clash with other programs, as the
    // namespace has its own port space.
    if (comm_udp_recv_port_init_null(&rx, "239.1.2.3", 47123, 1, 1) != 0) {
        return 2;
    }
    comm_udp_port tx{};
    if (comm_udp_send_port_init(&tx, "239.1.2.3", 47123, 1, 1) != 0) {
        return 3;
    }
    if (comm_udp_sendto(&tx, "hello group", 11) != 11) {
        return 4;
    }
    // Zero-filled because the 11 bytes sent carry no terminator; the zeros behind them make strcmp
    // valid.
    char buf[32] = {0};
    int32_t len = 0;
    if (comm_udp_recvfrom(&rx, &len, buf, sizeof(buf)) != 11 || strcmp(buf, "hello group") != 0) {
        return 5;
    }
    if (comm_udp_port_destory(&tx) != 0 || comm_udp_port_destory(&rx) != 0) {
        return 6;
    }
    return 0;
}

TEST(NetnsSrvMsg, MulticastGroup)
{
    // unshare moves the calling process to the new namespace, so it is done in a child and the
    // other tests keep their network. The child leaves with _exit, which skips exit handlers and
    // does not flush output buffers inherited from the parent a second time.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(77);
        }
        _exit(multicast_scenario());
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    // The exit status has a meaning only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 77) {
        GTEST_SKIP() << "network namespaces not allowed here";
    }
    EXPECT_EQ(WEXITSTATUS(st), 0) << "failed step";
}

// ---------------------------------------------------------------- pipes

Bytes
cmsg_of(uint32_t data_len, uint8_t seed)
{
    // The body bytes follow their index and the seed, modulo 256: with seed 3, index 300 gives 303
    // - 256 = 47. Lost, repeated or shifted bytes in a received message therefore show up in a
    // plain comparison.
    Bytes m(CMSG_HDR_LEN + data_len);
    for (size_t i = CMSG_HDR_LEN; i < m.size(); i++) {
        m[i] = static_cast<uint8_t>(i + seed);
    }
    cmsg_set_retcode(m.data(), -70);
    cmsg_set_param_num(m.data(), 3);
    cmsg_set_data_len(m.data(), data_len);
    return m;
}

// Each case sends one message and checks the receive's in-out arguments: a message that fits stays
// in the caller's 4096 bytes, a longer one moves buf to a new block and len to that block's size,
// and a refused one leaves both as they were.
TEST(SrvMsgPipe, MessagesOfEverySize)
{
    struct Case {
        const char* name;
        Bytes msg;
        size_t piece;  // the writer's piece size (0: all at once)
        uint32_t buf_after;  // the caller's buffer length afterwards
        bool own_buffer;  // the caller's 4096-byte buffer is still in use
        int32_t rc;
    };
    Bytes lying = cmsg_of(0, 1);
    // The claimed length is 16 below 2^32, so a 32-bit sum with a header of 16 bytes or more would
    // wrap round to a small number. The receive has to refuse it and keep the caller's buffer.
    cmsg_set_data_len(lying.data(), 0xFFFFFFF0u);
    const std::vector<Case> cases = {
        {"header only", cmsg_of(0, 1), 0, 4096, true, 1},
        {"exactly 4096 bytes", cmsg_of(4096 - CMSG_HDR_LEN, 2), 0, 4096, true, 1},
        {"10000 bytes in pieces", cmsg_of(10000 - CMSG_HDR_LEN, 3), 1000, 10000, false, 1},
        {"header in two pieces", cmsg_of(5, 4), 7, 4096, true, 1},
        {"length beyond any bound", lying, 0, 4096, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os_pipe p;
        ASSERT_EQ(os_pipe_create(&p), 1);
        // The writer has its own thread so that the receive can run while pieces are still
        // arriving. With piece 1000 the 10000-byte message takes ten writes; with piece 0 the step
        // is the whole message and the loop runs once.
        std::thread w([&] {
            size_t step = c.piece == 0 ? c.msg.size() : c.piece;
            for (size_t at = 0; at < c.msg.size(); at += step) {
                os_pipe_send(&p, c.msg.data() + at,
                             static_cast<uint32_t>(std::min(step, c.msg.size() - at)));
                if (c.piece != 0) {
                    // The pause gives the reader time to take each piece by itself. Without it
                    // several pieces could gather in the pipe and be read as one, and the split
                    // header would not be exercised.
                    usleep(2000);
                }
            }
        });
        Bytes mine(4096);
        uint8_t* buf = mine.data();
        uint32_t len = 4096;
        EXPECT_EQ(cmsg_recv_buf(nullptr, &p, &buf, &len, 5000), c.rc);
        // The thread uses p and c by reference, so it must end before the pipe is closed and the
        // case goes out of scope.
        w.join();
        EXPECT_EQ(len, c.buf_after);
        EXPECT_EQ(buf == mine.data(), c.own_buffer);
        if (c.rc == 1) {
            EXPECT_EQ(Bytes(buf, buf + c.msg.size()), c.msg);
            EXPECT_EQ(cmsg_get_retcode(buf), -70);
            EXPECT_EQ(cmsg_get_param_num(buf), 3);
        }
        // A block that replaced the caller's buffer belongs to the caller, who frees it with the
        // same null first argument that the receive was given.
        if (buf != mine.data()) {
            mem_free(nullptr, buf);
        }
        os_pipe_close(&p);
    }
}

TEST(SrvMsgPipe, ErrorReplyAndCutMessage)
{
    os_pipe p;
    ASSERT_EQ(os_pipe_create(&p), 1);
    Bytes m = cmsg_of(300, 5);
    ASSERT_EQ(cmsg_send_err_msg(&p, m.data(), -2501), 1);
    uint8_t got[64];
    int32_t n = 0;
    ASSERT_EQ(os_pipe_read(&p, got, sizeof(got), &n, 1000), 1);
    EXPECT_EQ(n, 18);
    // Bytes 2 to 5 hold -2501 with the low byte first: 0xFFFFF63B becomes 3B F6 FF FF. The 3
    // behind them is the number cmsg_of stored, and the rest is zero, as the reply carries none of
    // the 300 data bytes. The comparison begins at byte 2 and leaves out the first two.
    const uint8_t want[18] = {0x12, 0x13, 0x3B, 0xF6, 0xFF, 0xFF, 3, 0, 0,
                              0,    0,    0,    0,    0,    0,    0, 0, 0};
    EXPECT_EQ(memcmp(got + 2, want + 2, 16), 0);
    // A message whose writer stops half-way.
    Bytes cut = cmsg_of(100, 6);
    os_pipe_send(&p, cut.data(), 60);
    // Closing the write end lets the reader meet the end of the pipe after 60 bytes instead of
    // waiting for the remainder until its time-out.
    os_pipe_close_write(&p);
    Bytes mine(4096);
    uint8_t* buf = mine.data();
    uint32_t len = 4096;
    EXPECT_EQ(cmsg_recv_buf(nullptr, &p, &buf, &len, 1000), 0);
    EXPECT_EQ(buf, mine.data());
    os_pipe_close(&p);
}

// ---------------------------------------------------------------- serial lines

TEST(SrvMsgSerial, LinesOnAPseudoTerminal)
{
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    int32_t fd = -1;
    ASSERT_EQ(comm_serial_port_init(name, &fd), 1);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode: input is not held back until a line is complete, nothing is echoed, and control
    // characters raise no signals. The last case below depends on it, since it sends \r and \x01
    // and expects them unchanged.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    struct Case {
        const char* input;
        // Bounds the stored bytes. For "xyz" with 2 the line is "xy" and the z is consumed as
        // well; the cases share one terminal, so a z left behind would turn up in the next case,
        // which expects an empty line.
        uint32_t max;
        std::string line;
        int32_t rc;
    };
    const Case cases[] = {
        {"abc\n", 16, "abc", 1},
        {"xyz", 2, "xy", 1},  // the third byte ends the line unstored
        {"\n", 16, "", 1},
        {"\r\x01tab\tx\n", 16, "\r\x01tab\tx", 1},  // raw: nothing translated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(write(master, c.input, strlen(c.input)), static_cast<ssize_t>(strlen(c.input)));
        uint8_t buf[16];
        uint32_t got = 99;
        EXPECT_EQ(comm_serial_port_recv(&fd, buf, c.max, &got), c.rc);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), c.line);
    }
    EXPECT_EQ(comm_serial_port_send(&fd, "ok\n", 3), 1);
    char back[8] = {0};
    // Three bytes come back because output processing is off; with it on, a terminal may send \r\n
    // for the \n.
    EXPECT_EQ(read(master, back, sizeof(back)), 3);
    EXPECT_STREQ(back, "ok\n");
    // The other end goes away: the receive ends with 0.
    close(master);
    uint8_t buf[4];
    uint32_t got = 0;
    EXPECT_EQ(comm_serial_port_recv(&fd, buf, sizeof(buf), &got), 0);
    comm_serial_port_close(&fd);
}

// ---------------------------------------------------------------- registry

Bytes
registry_msg(size_t body, uint16_t version)
{
    // Layout by offset: total length at 0, version at 4, a four-byte field at 6, CRC at 10, then
    // the body after the header.
    Bytes m(DCRS_MSG_HDR_LEN + body);
    cpu_write_4bytes(m.data(), static_cast<uint32_t>(m.size()));
    cpu_write_2bytes(m.data() + 4, version);
    cpu_write_4bytes(m.data() + 6, 0xA1B2C3D4u);
    for (size_t i = DCRS_MSG_HDR_LEN; i < m.size(); i++) {
        m[i] = static_cast<uint8_t>(i * 3);
    }
    // The CRC covers the whole message with its own field set to zero, so the field is cleared
    // first and the result stored last. Any field written after this point would make the message
    // invalid.
    cpu_write_4bytes(m.data() + 10, 0);
    uint32_t crc = static_cast<uint32_t>(crc32(0, m.data(), static_cast<uInt>(m.size())));
    cpu_write_4bytes(m.data() + 10, crc);
    return m;
}

TEST(SrvMsgRegistry, ValidityRules)
{
    struct Case {
        const char* name;
        Bytes msg;
        // Offset of the byte whose lowest bit is flipped after the CRC was stored: 0 lies in the
        // length, 7 in the field at 6, 300 in the body.
        int byte_flip;  // -1 none
        int32_t valid;
    };
    const Case cases[] = {
        {"header only, version 1", registry_msg(0, 1), -1, 1},
        {"with a body", registry_msg(500, 1), -1, 1},
        {"a body byte changed", registry_msg(500, 1), 300, 0},
        {"the unread field changed", registry_msg(10, 1), 7, 0},
        {"version 2", registry_msg(10, 2), -1, 0},
        {"length field one short", registry_msg(10, 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes m = c.msg;
        if (c.byte_flip >= 0) {
            m[static_cast<size_t>(c.byte_flip)] ^= 1;
        }
        EXPECT_EQ(dcrs_msg_is_valid(m.data(), static_cast<uint32_t>(m.size())), c.valid);
    }
    EXPECT_EQ(dcrs_msg_is_valid(registry_msg(0, 1).data(), 13), 0);
}

TEST(SrvMsgRegistry, OverLoopbackTcp)
{
    comm_test::Pair pr;
    ASSERT_TRUE(pr.ok());
    // Sent by the module, checked by zlib.
    Bytes out = registry_msg(200, 1);
    // A wrong CRC goes in on purpose. The bytes that arrive must equal a fresh message whose CRC
    // zlib computed, which they can only do if the sender replaced this value.
    cpu_write_4bytes(out.data() + 10, 0x12345678u);  // the sender computes its own
    ASSERT_EQ(dcrs_msg_send(&pr.port(), out.data(), static_cast<uint32_t>(out.size())), 1);
    Bytes seen = comm_test::read_exact(pr.peer(), out.size());
    ASSERT_EQ(seen.size(), out.size());
    EXPECT_EQ(seen, registry_msg(200, 1));

    // Received from the peer: a valid one, then a long one into a new block, then
    // a corrupted one, then a length below the minimum.
    struct Case {
        const char* name;
        Bytes msg;
        int32_t rc;
    };
    Bytes bad = registry_msg(40, 1);
    bad[20] ^= 0xFF;
    Bytes tiny = registry_msg(0, 1);
    // Only the length field changes, to 13, the same too-small size that the validity test passes
    // for a header-only message.
    cpu_write_4bytes(tiny.data(), 13);
    const Case cases[] = {
        {"valid", registry_msg(100, 1), 1},
        {"longer than the buffer", registry_msg(6000, 1), 1},
        {"CRC mismatch", bad, 0},
        {"length below the minimum", tiny, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A connection of its own: after a refused message the framing is gone.
        comm_test::Pair one;
        ASSERT_TRUE(one.ok());
        comm_test::write_all(one.peer(), c.msg);
        Bytes mine(1024);
        uint8_t* buf = mine.data();
        uint32_t len = 0;
        // The buffer holds 1024 bytes, so the message with a 6000-byte body has to come back in a
        // new block through buf, which is freed below.
        EXPECT_EQ(dcrs_msg_recv(nullptr, &one.port(), &buf, 1024, &len), c.rc);
        if (c.rc == 1) {
            EXPECT_EQ(Bytes(buf, buf + len), c.msg);
        }
        if (buf != mine.data()) {
            mem_free(nullptr, buf);
        }
    }
}

}  // namespace
