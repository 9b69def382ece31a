// Byte loops and message framing over loopback TCP and unix sockets: split and
// coalesced writes, long messages into a new block, oversize lengths, the STARTUP
// refusal, incomplete tails, and the length-prefixed receives.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "comm_test_peer.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/mem.h"

using namespace comm_test;

namespace {

constexpr uint32_t kBuf = 32768;

// A receive buffer with a guard pattern, so a test can tell that the caller's
// block survived.
struct RecvBuf {
    Bytes block = Bytes(kBuf, 0xEE);
    uint8_t* buf = block.data();
    uint32_t len = 0;
    ~RecvBuf()
    {
        if (buf != block.data()) {
            mem_free(nullptr, buf);
        }
    }
    Bytes got() const { return Bytes(buf, buf + len); }
    bool replaced() const { return buf != block.data(); }
};

int32_t
recv_msgs(comm_port& p, RecvBuf& rb)
{
    return comm_inet_msg_recv(nullptr, nullptr, &p, &rb.len, &rb.buf, kBuf, 6, 64);
}

void
pause_briefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

class Framing : public ::testing::TestWithParam<Pair::Kind> {};

TEST_P(Framing, OneTwoAndSplitMessages)
{
    Pair pr(GetParam());
    ASSERT_TRUE(pr.ok());
    Bytes a = make_msg(1, pattern(100, 1));
    Bytes b = make_msg(2, pattern(0, 2));
    Bytes c = make_msg(3, pattern(5000, 3));

    write_all(pr.peer(), a);
    RecvBuf r1;
    ASSERT_EQ(recv_msgs(pr.port(), r1), 1);
    EXPECT_EQ(r1.got(), a);

    // Two messages in one write are delivered together.
    write_all(pr.peer(), cat({a, b}));
    RecvBuf r2;
    ASSERT_EQ(recv_msgs(pr.port(), r2), 1);
    EXPECT_EQ(r2.got(), cat({a, b}));

    // A header cut in the middle of the length field, and a body in pieces.
    {
        AsyncWrite w1(pr.peer(), Bytes(c.begin(), c.begin() + 8));
    }
    RecvBuf r3;
    std::thread rest([&] {
        pause_briefly();
        write_all(pr.peer(), Bytes(c.begin() + 8, c.begin() + 2000));
        pause_briefly();
        write_all(pr.peer(), Bytes(c.begin() + 2000, c.end()));
    });
    ASSERT_EQ(recv_msgs(pr.port(), r3), 1);
    rest.join();
    EXPECT_EQ(r3.got(), c);

    // A complete message, then a second one whose header and body come later.
    write_all(pr.peer(), cat({a, Bytes(c.begin(), c.begin() + 30)}));
    std::thread more([&] {
        pause_briefly();
        write_all(pr.peer(), Bytes(c.begin() + 30, c.end()));
    });
    RecvBuf r4;
    ASSERT_EQ(recv_msgs(pr.port(), r4), 1);
    more.join();
    EXPECT_EQ(r4.got(), cat({a, c}));
    EXPECT_EQ(pr.port().recv_cnt, 4u);
    EXPECT_EQ(pr.port().recv_bytes, a.size() * 3 + b.size() + c.size() * 2);
}

TEST_P(Framing, LongMessageGetsNewBlock)
{
    Pair pr(GetParam());
    ASSERT_TRUE(pr.ok());
    Bytes big = make_msg(9, pattern(300000, 4));
    RecvBuf rb;
    {
        AsyncWrite w(pr.peer(), big);
        ASSERT_EQ(recv_msgs(pr.port(), rb), 1);
    }
    ASSERT_TRUE(rb.replaced());
    EXPECT_EQ(rb.got(), big);
    EXPECT_EQ(Bytes(rb.block.begin(), rb.block.begin() + 64), Bytes(big.begin(), big.begin() + 64));
}

TEST_P(Framing, PeerClosesMidMessage)
{
    Pair pr(GetParam());
    ASSERT_TRUE(pr.ok());
    Bytes big = make_msg(9, pattern(100000, 5));
    write_all(pr.peer(), Bytes(big.begin(), big.begin() + 40000));
    pr.close_peer();
    RecvBuf rb;
    EXPECT_EQ(recv_msgs(pr.port(), rb), 0);
    EXPECT_FALSE(rb.replaced());  // the grown block was given back
    EXPECT_EQ(pr.port().recv_cnt, 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, Framing, ::testing::Values(Pair::kTcp, Pair::kUnix));

TEST(FramingLimits, OversizeRefusedBeforeAllocation)
{
    struct Case {
        uint32_t body;
        bool refused;
    };
    const Case cases[] = {{0x20000000u - 63, true}, {0xFFFFFFFFu, true}, {0x20000000u - 64, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Pair pr;
        ASSERT_TRUE(pr.ok());
        Bytes h = make_msg(1, {});
        cpu_write_4bytes(h.data() + 6, c.body);
        write_all(pr.peer(), h);
        pr.close_peer();
        RecvBuf rb;
        EXPECT_EQ(recv_msgs(pr.port(), rb), 0);
        EXPECT_FALSE(rb.replaced());
        if (c.refused) {
            EXPECT_EQ(pr.port().err_code, 2019u);
            EXPECT_EQ(std::string(pr.port().err_msg), "msg too long to " + std::to_string(c.body));
        } else {
            EXPECT_NE(pr.port().err_code, 2019u);
        }
    }

    // The same for a second message behind a complete first one.
    Pair pr;
    ASSERT_TRUE(pr.ok());
    Bytes h = make_msg(1, {});
    cpu_write_4bytes(h.data() + 6, 0x20000000u);
    write_all(pr.peer(), cat({make_msg(2, pattern(10, 1)), h}));
    RecvBuf rb;
    EXPECT_EQ(recv_msgs(pr.port(), rb), 0);
    EXPECT_EQ(pr.port().err_code, 2019u);
}

TEST(FramingLimits, StartupFollowedByMoreIsRefused)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    Bytes s = make_msg(200, pattern(20, 1));
    write_all(pr.peer(), cat({s, Bytes(10, 'x')}));
    RecvBuf rb;
    EXPECT_EQ(recv_msgs(pr.port(), rb), 0);

    // Alone it is an ordinary message.
    Pair pr2;
    ASSERT_TRUE(pr2.ok());
    write_all(pr2.peer(), s);
    RecvBuf rb2;
    EXPECT_EQ(recv_msgs(pr2.port(), rb2), 1);
}

TEST(FramingLimits, IncompleteTailKeepsCompleteMessagesWithTimeout)
{
    for (uint32_t recv_timeout : {0u, 200u}) {
        SCOPED_TRACE(recv_timeout);
        Pair pr;
        ASSERT_TRUE(pr.ok());
        pr.port().recv_timeout = recv_timeout;
        Bytes a = make_msg(1, pattern(10, 1));
        Bytes c = make_msg(3, pattern(500, 3));
        write_all(pr.peer(), cat({a, Bytes(c.begin(), c.begin() + 100)}));
        pr.close_peer();
        RecvBuf rb;
        int32_t r = recv_msgs(pr.port(), rb);
        if (recv_timeout == 0) {
            EXPECT_EQ(r, 0);
        } else {
            ASSERT_EQ(r, 1);
            EXPECT_EQ(rb.got(), a);
        }
    }
}

TEST(FramingLimits, SmallBufferAndZeroSize)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    uint8_t small[100];
    uint8_t* p = small;
    uint32_t len = 7;
    EXPECT_EQ(comm_inet_msg_recv(nullptr, nullptr, &pr.port(), &len, &p, 100, 6, 64), 0);
    EXPECT_EQ(comm_inet_msg_recv(nullptr, nullptr, &pr.port(), &len, &p, 0, 6, 64), 1);
    EXPECT_EQ(len, 0u);
}

TEST(Bytes, RecvLoopsAndTimeouts)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    write_all(pr.peer(), "0123456789", 10);
    uint8_t b[11];
    memset(b, 'z', sizeof(b));
    ASSERT_EQ(data_recv_inet_ex(&p, b, 10), 1);
    EXPECT_EQ(b[10], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b)), "0123456789");
    EXPECT_EQ(data_recv_inet_ex(&p, b, 0), 0);

    // Nothing arrives: with a read time-out the loop gives up with ETIMEDOUT.
    viosocket_settimeout(&p.vio, VIO_TIMEOUT_READ, 50);
    uint32_t got = 9;
    EXPECT_EQ(data_recv_inet_ex2(nullptr, &p, b, 4, &got), -6029);
    EXPECT_EQ(p.err_code, static_cast<uint32_t>(ETIMEDOUT));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(data_recv_inet_once_try(&p, b, &got, 4), 100);

    write_all(pr.peer(), "ab", 2);
    EXPECT_EQ(data_recv_inet_once_try(&p, b, &got, 4), 1);
    EXPECT_EQ(got, 2u);
    write_all(pr.peer(), "cd", 2);
    uint32_t n = 0;
    uint8_t* bp = b;
    EXPECT_EQ(comm_inet_msg_peek_retry(&p, &n, &bp, 4), 1);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(data_peek_inet_once(&p, b, &got, 4), 1);
    EXPECT_EQ(comm_inet_msg_recv_fixed(&p, b, 2), 1);
    EXPECT_EQ(comm_inet_msg_peek(&p, &n, &bp, 4), 1);  // EAGAIN is not a failure
    EXPECT_EQ(n, 0u);

    // The peer closes: a receive fails at once with err_code 0, and the partial
    // count is kept.
    write_all(pr.peer(), "xyz", 3);
    pr.close_peer();
    EXPECT_EQ(data_recv_inet_ex2(nullptr, &p, b, 8, &got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(p.err_code, 0u);
    EXPECT_EQ(data_recv_inet(&p, b, 1), 0);
    EXPECT_STREQ(p.err_msg, "Error occurs in data_recv_inet, code 0");
}

TEST(Bytes, SendLoops)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    Bytes data = pattern(200000, 7);
    {
        std::thread reader([&] { EXPECT_EQ(read_exact(pr.peer(), data.size()), data); });
        EXPECT_EQ(data_send_inet_ex2(nullptr, &p, data.data(), static_cast<uint32_t>(data.size())),
                  0);
        reader.join();
    }
    EXPECT_EQ(data_send_inet_ex(&p, "abc", 3), 1);
    EXPECT_EQ(read_exact(pr.peer(), 3), Bytes({'a', 'b', 'c'}));

    comm_server_disconnect_port(&p);
    EXPECT_EQ(data_send_inet(&p, "abc", 3), 0);
    EXPECT_EQ(data_send_inet_ex2(nullptr, &p, "abc", 3), -6007);
}

Bytes
prefixed(uint32_t total, uint8_t seed)
{
    Bytes m = pattern(total, seed);
    cpu_write_4bytes(m.data(), total);
    return m;
}

TEST(LengthPrefixed, ForEcs)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    Bytes a = prefixed(40, 1);
    Bytes b = prefixed(70000, 2);
    RecvBuf rb;
    {
        AsyncWrite w(pr.peer(), cat({a, b}));
        ASSERT_EQ(comm_inet_msg_recv_for_ecs(nullptr, nullptr, &p, 8, &rb.len, &rb.buf, kBuf), 1);
    }
    EXPECT_EQ(rb.got(), cat({a, b}));

    // A following length below the minimum ends the receive with the complete part.
    Bytes bad = prefixed(6, 3);
    write_all(pr.peer(), cat({a, bad}));
    RecvBuf rb2;
    ASSERT_EQ(comm_inet_msg_recv_for_ecs(nullptr, nullptr, &p, 8, &rb2.len, &rb2.buf, kBuf), 1);
    EXPECT_EQ(rb2.got(), a);

    // A first length below the minimum fails.
    write_all(pr.peer(), prefixed(7, 4));
    RecvBuf rb3;
    EXPECT_EQ(comm_inet_msg_recv_for_ecs(nullptr, nullptr, &p, 8, &rb3.len, &rb3.buf, kBuf), 0);
}

TEST(LengthPrefixed, OneMlet)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    Bytes m = prefixed(300, 5);
    write_all(pr.peer(), m);
    Bytes buf(1000);
    uint32_t len = 0;
    ASSERT_EQ(comm_inet_msg_recv_one_mlet(&p, buf.data(), 1000, 16, 0, &len), 1);
    EXPECT_EQ(len, 300u);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 300), m);

    // Nothing waiting on a first try: 1 with length 0, time-outs set back.
    ASSERT_EQ(comm_inet_msg_recv_one_mlet(&p, buf.data(), 1000, 16, 1, &len), 1);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(p.recv_timeout, 0u);
    EXPECT_EQ(p.vio.timeout_ms[VIO_TIMEOUT_READ], 0u);

    write_all(pr.peer(), prefixed(2000, 6));
    EXPECT_EQ(comm_inet_msg_recv_one_mlet(&p, buf.data(), 1000, 16, 0, &len), 0);
    EXPECT_EQ(p.err_code, 2019u);
}

TEST(LengthPrefixed, ClosedPeerFailsAFirstTry)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    pr.close_peer();
    uint8_t b[4];
    uint32_t got = 9;
    EXPECT_EQ(data_recv_inet_once_try(&p, b, &got, 4), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(p.err_code, static_cast<uint32_t>(ECONNRESET));
    Bytes buf(100);
    uint32_t len = 7;
    EXPECT_EQ(comm_inet_msg_recv_one_mlet(&p, buf.data(), 100, 16, 1, &len), 0);
    EXPECT_EQ(len, 0u);
}

}  // namespace
