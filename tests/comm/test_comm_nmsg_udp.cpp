// Inter-server datagrams: header fields at their offsets, the envelope and its
// inverse against bytes written out by hand, the command names, and one datagram
// over a loopback UDP port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xq/comm.h"
#include "xq/nmsg_udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SrvMsgNmsgUdp, HeaderFields)
{
    struct Case {
        const char* name;
        std::string kept;
    };
    const Case cases[] = {
        {"SVR1", "SVR1"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},  // 20 characters keep 16
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        uint8_t b[64];
        memset(b, 0xAA, sizeof(b));
        EXPECT_EQ(nmsg_udp_fill_msg_header(b, 212, 0x11223344u, c.name), 64u);
        uint16_t cmd = 0, off = 9;
        uint32_t oguid = 0, tick = 9;
        char name[17];
        EXPECT_EQ(nmsg_udp_get_msg_header(b, &cmd, &oguid, name, &tick, &off), 0);
        EXPECT_EQ(cmd, 212);
        EXPECT_EQ(oguid, 0x11223344u);
        EXPECT_EQ(std::string(name), c.kept);
        EXPECT_EQ(tick, 0u);
        for (int i = 33; i < 64; i++) {
            EXPECT_EQ(b[i], 0) << i;
        }
    }
}

TEST(SrvMsgNmsgUdp, EnvelopeGoldenBytes)
{
    // Command 48 from "A" in group 7 with a 2-byte body, tick 0x01020304, user
    // "u" and no password or block, written out from the layout.
    uint8_t b[128] = {};
    nmsg_udp_fill_msg_header(b, 48, 7, "A");
    b[64] = 0x10;
    b[65] = 0x20;
    uint32_t len = nmsg_udp_envelope(b, 66, 0x01020304u, "u", nullptr, 1, 5, nullptr);
    EXPECT_EQ(len, 66u + 2 + 3 + 2);
    Bytes plain(73, 0);
    plain[0] = 73;
    plain[5] = 48;
    plain[7] = 7;
    plain[11] = 'A';
    plain[27] = 4;
    plain[28] = 3;
    plain[29] = 2;
    plain[30] = 1;
    plain[31] = 66;
    plain[64] = 0x10;
    plain[65] = 0x20;
    plain[68] = 1;   // user length, after the 2-byte zero block length at 66
    plain[70] = 'u';
    uint8_t s = 0;
    for (size_t i = 5; i < plain.size(); i++) {
        s = static_cast<uint8_t>(s + plain[i]);
    }
    EXPECT_EQ(b[4], s);
    EXPECT_EQ(memcmp(b, plain.data(), 4), 0);
    for (size_t i = 5; i < plain.size(); i++) {
        EXPECT_EQ(b[i], static_cast<uint8_t>(plain[i] ^ s)) << i;
    }
    EXPECT_EQ(nmsg_udp_unenvelope(b, len), 0);
    plain[4] = s;
    EXPECT_EQ(Bytes(b, b + len), plain);
}

TEST(SrvMsgNmsgUdp, EnvelopeRoundTripsAndDamage)
{
    uint8_t block[64];
    for (int i = 0; i < 64; i++) {
        block[i] = static_cast<uint8_t>(i * 5);
    }
    struct Case {
        const char* name;
        const uint8_t* block;
        const char* user;
        const char* pwd;
        uint32_t extra;
    };
    const Case cases[] = {
        {"nothing after the body", nullptr, nullptr, nullptr, 6},
        {"block, user and password", block, "SYSDBA", "secret", 6 + 64 + 6 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t b[256] = {};
        nmsg_udp_fill_msg_header(b, 225, 99, "MON");
        memset(b + 64, 0x5C, 17);
        uint16_t ul = c.user != nullptr ? static_cast<uint16_t>(strlen(c.user)) : 0;
        uint16_t pl = c.pwd != nullptr ? static_cast<uint16_t>(strlen(c.pwd)) : 0;
        uint32_t len = nmsg_udp_envelope(b, 81, 5, c.user, c.pwd, ul, pl, c.block);
        EXPECT_EQ(len, 81 + c.extra);
        EXPECT_EQ(nmsg_udp_get_len(b), len);
        Bytes sent(b, b + len);
        EXPECT_EQ(nmsg_udp_unenvelope(b, len), 0);
        uint16_t off = 0;
        EXPECT_EQ(nmsg_udp_get_user_offset(b, &off), 81);
        if (c.block != nullptr) {
            EXPECT_EQ(memcmp(b + 83, block, 64), 0);
            EXPECT_EQ(memcmp(b + 83 + 64 + 2, "SYSDBA", 6), 0);
        }
        // Any single changed byte after the check byte is caught.
        for (uint32_t at : {5u, 40u, 64u, len - 1}) {
            Bytes d = sent;
            d[at] ^= 0x01;
            EXPECT_EQ(nmsg_udp_unenvelope(d.data(), len), -1) << at;
        }
    }
    uint8_t tiny[4] = {};
    EXPECT_EQ(nmsg_udp_unenvelope(tiny, 4), -1);
}

TEST(SrvMsgNmsgUdp, CommandNames)
{
    struct Case {
        uint16_t cmd;
        const char* name;
    };
    const Case cases[] = {
        {0, "DW_DEF"},         {2, "UNKNOWN"},          {47, "DW2_SVR_BROADCAST"},
        {100, "MDW_CHG_MARCH"}, {101, "UNKNOWN"},        {212, "DW2_MON_STARTUP2"},
        {223, "UNKNOWN"},      {242, "DWM_STDBY_CHECK_RES"}, {243, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(nmsg_udp_get_cmd_str(c.cmd), c.name) << c.cmd;
    }
    int named = 0;
    for (uint32_t c = 0; c <= 0xFFFF; c++) {
        named += strcmp(nmsg_udp_get_cmd_str(static_cast<uint16_t>(c)), "UNKNOWN") != 0;
    }
    EXPECT_EQ(named, 51);
}

TEST(SrvMsgNmsgUdp, OverALoopbackUdpPort)
{
    comm_udp_port rx{};
    ASSERT_EQ(comm_udp_recv_port_init_not_null(&rx, "127.0.0.1", 0, 0), 0);
    sockaddr_in a{};
    socklen_t l = sizeof(a);
    getsockname(static_cast<int>(rx.sock), reinterpret_cast<sockaddr*>(&a), &l);
    comm_udp_port tx{};
    ASSERT_EQ(comm_udp_send_port_init(&tx, "127.0.0.1", ntohs(a.sin_port), 0, 0), 0);
    uint8_t b[128] = {};
    nmsg_udp_fill_msg_header(b, 218, 42, "WATCHER");
    uint32_t len = nmsg_udp_envelope(b, 64, 77, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_EQ(comm_udp_sendto(&tx, b, len), static_cast<int32_t>(len));
    uint8_t in[512];
    int32_t n = 0;
    ASSERT_EQ(comm_udp_recvfrom(&rx, &n, in, sizeof(in)), static_cast<int32_t>(len));
    EXPECT_EQ(nmsg_udp_unenvelope(in, static_cast<uint32_t>(n)), 0);
    uint16_t cmd = 0, off = 0;
    uint32_t oguid = 0, tick = 0;
    char name[17];
    nmsg_udp_get_msg_header(in, &cmd, &oguid, name, &tick, &off);
    EXPECT_EQ(cmd, 218);
    EXPECT_EQ(oguid, 42u);
    EXPECT_STREQ(name, "WATCHER");
    EXPECT_EQ(tick, 77u);
    comm_udp_port_destory(&tx);
    comm_udp_port_destory(&rx);
}

}  // namespace
