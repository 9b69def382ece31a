// Inter-server datagrams: header fields at their offsets, the envelope and its
// inverse against bytes written out by hand, the command names, and one datagram
// over a loopback UDP port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/nmsg_udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SrvMsgNmsgUdp, HeaderFields)
{
    struct Case {
        const char* name;
        std::string kept;
    };
    // The kept name is what must be read back. A null name is taken like an empty one.
    const Case cases[] = {
        {"SVR1", "SVR1"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},  // 20 characters keep 16
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        uint8_t b[64];
        // The fill shows that the header writer sets the bytes it has no field for: 33 to 63 must
        // read 0 and not 0xAA.
        memset(b, 0xAA, sizeof(b));
        EXPECT_EQ(nmsg_udp_fill_msg_header(b, 212, 0x11223344u, c.name), 64u);
        // tick starts at 9 so that the 0 expected below has to come from the header.
        uint16_t cmd = 0, off = 9;
        uint32_t oguid = 0, tick = 9;
        // The reader's name needs 17 bytes: up to 16 characters and the terminator.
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
    // A null password counts as empty even though a length of 5 is passed with it.
    uint32_t len = nmsg_udp_envelope(b, 66, 0x01020304u, "u", nullptr, 1, 5, nullptr);
    // Body end 66, then 2 bytes for the empty block's length, 2 + 1 for the user and 2 for the
    // empty password's length: 73.
    EXPECT_EQ(len, 66u + 2 + 3 + 2);
    Bytes plain(73, 0);
    // Numbers are little-endian: total length at 0, check byte at 4, command at 5, group at 7,
    // name at 11, tick at 27 and the end of the body at 31. That last field is how a reader finds
    // the block, user and password behind the body.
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
    plain[68] = 1;  // user length, after the 2-byte zero block length at 66
    plain[70] = 'u';
    uint8_t s = 0;
    // The check byte is the sum, modulo 256, of the plain bytes from offset 5 on. Here they add up
    // to 362, so it is 106. The same value then masks those bytes by XOR: the command byte 48 goes
    // out as 90.
    for (size_t i = 5; i < plain.size(); i++) {
        s = static_cast<uint8_t>(s + plain[i]);
    }
    EXPECT_EQ(b[4], s);
    // The length is left unmasked, so it can be read before the envelope is taken off.
    EXPECT_EQ(memcmp(b, plain.data(), 4), 0);
    for (size_t i = 5; i < plain.size(); i++) {
        EXPECT_EQ(b[i], static_cast<uint8_t>(plain[i] ^ s)) << i;
    }
    EXPECT_EQ(nmsg_udp_unenvelope(b, len), 0);
    // Taking the envelope off unmasks the bytes in place and leaves the check byte where it was.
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
    // The three 2-byte lengths are written even when nothing follows them, which gives the 6. With
    // a block, a user and a password the tail is 6 + 64 + 6 + 6 = 82.
    const Case cases[] = {
        {"nothing after the body", nullptr, nullptr, nullptr, 6},
        {"block, user and password", block, "SYSDBA", "secret", 6 + 64 + 6 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t b[256] = {};
        nmsg_udp_fill_msg_header(b, 225, 99, "MON");
        // 17 body bytes after the 64-byte header put the end of the body at 81, the offset passed
        // to the envelope.
        memset(b + 64, 0x5C, 17);
        uint16_t ul = c.user != nullptr ? static_cast<uint16_t>(strlen(c.user)) : 0;
        uint16_t pl = c.pwd != nullptr ? static_cast<uint16_t>(strlen(c.pwd)) : 0;
        uint32_t len = nmsg_udp_envelope(b, 81, 5, c.user, c.pwd, ul, pl, c.block);
        EXPECT_EQ(len, 81 + c.extra);
        EXPECT_EQ(nmsg_udp_get_len(b), len);
        // The masked bytes are kept because unenvelope rewrites its buffer, and the damage cases
        // below need them as sent.
        Bytes sent(b, b + len);
        EXPECT_EQ(nmsg_udp_unenvelope(b, len), 0);
        uint16_t off = 0;
        EXPECT_EQ(nmsg_udp_get_user_offset(b, &off), 81);
        if (c.block != nullptr) {
            // The block's length sits at 81, so the block starts at 83. The user's length follows
            // at 147 and its text at 149.
            EXPECT_EQ(memcmp(b + 83, block, 64), 0);
            EXPECT_EQ(memcmp(b + 83 + 64 + 2, "SYSDBA", 6), 0);
        }
        // Any single changed byte after the check byte is caught.
        for (uint32_t at : {5u, 40u, 64u, len - 1}) {
            // A fresh copy is needed for each position. Flipping the lowest bit moves one unmasked
            // byte by exactly 1, so the sum cannot come out the same.
            Bytes d = sent;
            d[at] ^= 0x01;
            EXPECT_EQ(nmsg_udp_unenvelope(d.data(), len), -1) << at;
        }
    }
    uint8_t tiny[4] = {};
    // Four bytes end before the check byte at offset 4.
    EXPECT_EQ(nmsg_udp_unenvelope(tiny, 4), -1);
}

TEST(SrvMsgNmsgUdp, CommandNames)
{
    struct Case {
        uint16_t cmd;
        const char* name;
    };
    // The cases sit at the edges of the named ranges, such as 100 and 101 or 242 and 243, where a
    // table lookup is most likely to slip by one.
    const Case cases[] = {
        {0, "DW_DEF"},
        {2, "UNKNOWN"},
        {47, "DW2_SVR_BROADCAST"},
        {100, "MDW_CHG_MARCH"},
        {101, "UNKNOWN"},
        {212, "DW2_MON_STARTUP2"},
        {223, "UNKNOWN"},
        {242, "DWM_STDBY_CHECK_RES"},
        {243, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(nmsg_udp_get_cmd_str(c.cmd), c.name) << c.cmd;
    }
    int named = 0;
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and the loop would
    // not end. The scan covers every possible command, so a name added or dropped anywhere changes
    // the total of 51 and this test with it.
    for (uint32_t c = 0; c <= 0xFFFF; c++) {
        named += strcmp(nmsg_udp_get_cmd_str(static_cast<uint16_t>(c)), "UNKNOWN") != 0;
    }
    EXPECT_EQ(named, 51);
}

TEST(SrvMsgNmsgUdp, OverALoopbackUdpPort)
{
    comm_udp_port rx{};
    // Port 0 lets the system choose a free port. getsockname then tells which one, and the sending
    // side is pointed at it.
    ASSERT_EQ(comm_udp_recv_port_init_not_null(&rx, "127.0.0.1", 0, 0), 0);
    sockaddr_in a{};
    socklen_t l = sizeof(a);
    getsockname(static_cast<int>(rx.sock), reinterpret_cast<sockaddr*>(&a), &l);
    comm_udp_port tx{};
    ASSERT_EQ(comm_udp_send_port_init(&tx, "127.0.0.1", ntohs(a.sin_port), 0, 0), 0);
    uint8_t b[128] = {};
    nmsg_udp_fill_msg_header(b, 218, 42, "WATCHER");
    // The body ends at 64, so this is a bare header with the 6 bytes of three empty lengths: 70 in
    // all.
    uint32_t len = nmsg_udp_envelope(b, 64, 77, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_EQ(comm_udp_sendto(&tx, b, len), static_cast<int32_t>(len));
    uint8_t in[512];
    int32_t n = 0;
    ASSERT_EQ(comm_udp_recvfrom(&rx, &n, in, sizeof(in)), static_cast<int32_t>(len));
    // The envelope has to come off before the header is read, since the fields from offset 5 on
    // are masked on the wire.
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

// ---------------------------------------------------------------- server information

TEST(SrvMsgNmsgUdp, ServerInformation)
{
    uint8_t b[512];
    const nmsg_udp_rec3 r1{1, 2, 3, 0x01020304u}, r2{4, 5, 6, 0x0A0B0C0Du};
    std::string text70(70, 'T');
    // The five 64-bit values are not laid out in argument order: 11, 33 and 55 go to 64, 72 and
    // 80, while 22 and 44 go to 168 and 176. The two records are split up too, with their single
    // bytes apart from their 32-bit numbers.
    EXPECT_EQ(
        nmsg_udp_fill_svr_info_new(b, 48, 5, "S", 11, 22, 33, 44, 55, &r1, &r2, text70.c_str(), 9),
        512u);
    // Fields where the layout puts them.
    EXPECT_EQ(cpu_read_lint64(b + 64), 11u);
    EXPECT_EQ(cpu_read_lint64(b + 72), 33u);
    EXPECT_EQ(cpu_read_lint64(b + 80), 55u);
    EXPECT_EQ(cpu_read_lint64(b + 168), 22u);
    EXPECT_EQ(cpu_read_lint64(b + 176), 44u);
    EXPECT_EQ(b[104], 1);
    EXPECT_EQ(b[105], 2);
    EXPECT_EQ(b[111], 3);
    EXPECT_EQ(cpu_read_4bytes(b + 161), 0x01020304u);
    EXPECT_EQ(b[167], 6);
    EXPECT_EQ(cpu_read_4bytes(b + 184), 0x0A0B0C0Du);
    // The text has 64 bytes from 188 to 251, so the 70 characters are cut and this byte comes
    // directly behind them.
    EXPECT_EQ(b[252], 9);
    EXPECT_EQ(nmsg_udp_get_len(b), 512u);
    uint64_t v[5];
    nmsg_udp_rec3 g1{}, g2{};
    char t[65];
    uint8_t bb = 0;
    EXPECT_EQ(
        nmsg_udp_get_svr_info_new(b, &v[0], &v[1], &v[2], &v[3], &v[4], &g1, &g2, t, &bb, 512),
        512);
    EXPECT_EQ(v[1], 22u);
    EXPECT_EQ(g2.num, 0x0A0B0C0Du);
    EXPECT_EQ(std::string(t), text70.substr(0, 64));
    // One byte less than the fixed 512 is refused.
    EXPECT_EQ(
        nmsg_udp_get_svr_info_new(b, &v[0], &v[1], &v[2], &v[3], &v[4], &g1, &g2, t, &bb, 511),
        NMSG_UDP_INVALID);
    // The old form read from the same bytes.
    uint64_t q[6];
    uint8_t c[5];
    uint32_t w[3];
    char t1[17], t2[17];
    // The old form ends at 161, right where the new form's first 32-bit number begins. The leading
    // value and the byte at 111 lie at offsets both forms share.
    EXPECT_EQ(nmsg_udp_get_svr_info(b, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &c[0], &c[1],
                                    &c[2], &w[0], &c[3], &w[1], &c[4], t1, &w[2], t2, 161),
              161);
    EXPECT_EQ(q[0], 11u);
    EXPECT_EQ(c[3], 3);
    // The two values add 6 bytes to the 64-byte header.
    EXPECT_EQ(nmsg_upd_fill_svr_bro_msg(b, 77, 47, "S", 5, 6), 70u);
    uint16_t cmd = 0;
    uint32_t og = 0;
    EXPECT_EQ(nmsg_udp_get_header_cmd(b, &cmd), 47);
    EXPECT_EQ(nmsg_udp_get_header_oguid(b, &og), 77u);
}

/* The 512-byte form leaves the bytes where the 161-byte form keeps fields of its
 * own as they were (96, 106-110, 112-116, 125-160) and zeroes 88, 117 and 253-511. */
TEST(SrvMsgNmsgUdp, ServerInformationLeavesTheOldFormsBytes)
{
    uint8_t b[512];
    // A fill that is neither 0 nor a value used below separates bytes that were left alone from
    // bytes that were cleared.
    memset(b, 0xEE, sizeof b);
    const nmsg_udp_rec3 r1{1, 2, 3, 4}, r2{5, 6, 7, 8};
    ASSERT_EQ(nmsg_udp_fill_svr_info_new(b, 48, 5, "S", 11, 22, 33, 44, 55, &r1, &r2, "T", 9),
              512u);
    // Offsets missing between the spans, such as 104, 105, 111, 161 to 188 and 252, hold fields
    // and are left out for that reason.
    const struct {
        uint32_t from, to;  // inclusive
        uint8_t byte;
    } spans[] = {
        {88, 95, 0},   {96, 103, 0xEE},  {106, 110, 0xEE}, {112, 116, 0xEE},
        {117, 124, 0}, {125, 160, 0xEE}, {189, 251, 0},    {253, 511, 0},
    };
    for (const auto& s : spans) {
        for (uint32_t i = s.from; i <= s.to; i++) {
            EXPECT_EQ(b[i], s.byte) << i;
        }
    }
    EXPECT_EQ(b[188], 'T');
}

TEST(SrvMsgNmsgUdp, EmbeddedParts)
{
    uint8_t b[512];
    const char names[2][17] = {"INST1", "INST2"};
    char got[4][17];
    uint16_t count = 0;
    struct DCase {
        uint16_t count;
        uint32_t size;
    };
    // A count of 255 stands for itself and brings no names: the part is 2 bytes, and the reader
    // accepts it although it has room for four. Two names take 2 + 2 * 16 = 34, so they are stored
    // at a fixed 16 bytes.
    for (const DCase& c : {DCase{255, 2}, DCase{0, 2}, DCase{2, 34}}) {
        EXPECT_EQ(nmsg_udp_fill_detach_info(b, c.count, names), c.size);
        EXPECT_EQ(nmsg_udp_get_detach_info(b, &count, got, 4, c.size),
                  static_cast<int32_t>(c.size));
        EXPECT_EQ(count, c.count);
    }
    EXPECT_STREQ(got[1], "INST2");
    EXPECT_EQ(nmsg_udp_get_detach_info(b, &count, got, 4, 33), NMSG_UDP_INVALID);
    // The bytes are complete here, but the caller's array has room for one name and the count says
    // two.
    EXPECT_EQ(nmsg_udp_get_detach_info(b, &count, got, 1, 34), NMSG_UDP_INVALID);

    struct KCase {
        const char* t1;
        const char* t2;
        uint32_t size;
    };
    // The size is 6 plus both texts: 2 + 3 gives 11 and 15 + 16 gives 37. Two full texts of 16
    // would need 38, which the writer refuses by answering 0, so a caller has to check for that
    // before sending.
    const KCase kcases[] = {{"", "", 6},
                            {"ab", "cde", 11},
                            {"0123456789ABCDE", "0123456789ABCDEF", 37},
                            {"0123456789ABCDEF", "0123456789ABCDEF", 0}};
    for (const KCase& c : kcases) {
        SCOPED_TRACE(c.size);
        nmsg_udp_klt k{};
        k.b0 = 1;
        k.b1 = 2;
        k.b2 = 3;
        k.last = 4;
        snprintf(k.t1, sizeof(k.t1), "%s", c.t1);
        snprintf(k.t2, sizeof(k.t2), "%s", c.t2);
        EXPECT_EQ(nmsg_udp_fill_klt_info(b, &k), c.size);
        EXPECT_LE(c.size, nmsg_udp_klt_info_len_calc());
        if (c.size != 0) {
            nmsg_udp_klt back{};
            EXPECT_EQ(nmsg_udp_get_klt_info(b, &back, c.size), static_cast<int32_t>(c.size));
            EXPECT_STREQ(back.t2, c.t2);
            EXPECT_EQ(back.last, 4);
            EXPECT_EQ(nmsg_udp_get_klt_info(b, &back, c.size - 1), NMSG_UDP_INVALID);
        }
    }
    uint8_t p0 = 0, p1 = 0, p2 = 0;
    char pt[256];
    // Three bytes, a length byte and the text: "PRI" makes 7.
    EXPECT_EQ(nmsg_udp_fill_primary_klt_info(b, 7, 8, 9, "PRI"), 7u);
    EXPECT_EQ(nmsg_udp_get_primary_klt_info(b, &p0, &p1, &p2, pt, 7), 7);
    EXPECT_STREQ(pt, "PRI");
    EXPECT_EQ(nmsg_udp_get_primary_klt_info(b, &p0, &p1, &p2, pt, 6), NMSG_UDP_INVALID);
    /* The primary descriptor's text is as long as its length byte says, up to 255,
     * written and read whole; the reader holds it to the room it is given. */
    for (uint32_t l : {0u, 31u, 32u, 100u, 255u}) {
        SCOPED_TRACE(l);
        // The 8 bytes beyond the longest text keep their 0xCC unless the writer runs over. The
        // byte straight after the text is checked below, so no terminator is written either.
        std::vector<uint8_t> part(4 + 255 + 8, 0xCC);
        std::string text(l, 'k');
        EXPECT_EQ(nmsg_udp_fill_primary_klt_info(part.data(), 1, 2, 3, text.c_str()), 4u + l);
        EXPECT_EQ(part[3], l);
        EXPECT_EQ(part[4 + l], 0xCC);
        memset(pt, 0, sizeof pt);
        EXPECT_EQ(nmsg_udp_get_primary_klt_info(part.data(), &p0, &p1, &p2, pt, 4 + l),
                  (int32_t)(4 + l));
        EXPECT_EQ(std::string(pt), text);
        EXPECT_EQ(p2, 3);
        EXPECT_EQ(nmsg_udp_get_primary_klt_info(part.data(), &p0, &p1, &p2, pt, 3 + l),
                  NMSG_UDP_INVALID);
    }
    /* A text longer than the length byte can say is cut to 255. */
    std::vector<uint8_t> part(4 + 255 + 8, 0xCC);
    EXPECT_EQ(nmsg_udp_fill_primary_klt_info(part.data(), 1, 2, 3, std::string(300, 'x').c_str()),
              259u);
    EXPECT_EQ(part[3], 255);
    // Three bytes stop short of the length byte, so the reader has to refuse before looking at it.
    EXPECT_EQ(nmsg_udp_get_primary_klt_info(part.data(), &p0, &p1, &p2, pt, 3), NMSG_UDP_INVALID);

    uint32_t len =
        nmsg_udp_fill_log_info(b, 40, 1, "S", "FIRST_TEXT_LONGER_THAN_16", "/arch/log.0001");
    // The 68 is the header and two 2-byte lengths. The first text is cut to 16 characters and the
    // second goes in whole, 14.
    EXPECT_EQ(len, 68u + 16 + 14);
    char first[17], second[64];
    // The result is the second text's length and not the datagram's size, unlike most readers in
    // this test.
    EXPECT_EQ(nmsg_udp_get_log_info(b, first, second, sizeof(second), len), 14);
    EXPECT_STREQ(first, "FIRST_TEXT_LONGE");
    EXPECT_STREQ(second, "/arch/log.0001");
    // Ten bytes of room cannot take 14 characters. The reader refuses instead of cutting the path
    // short.
    EXPECT_EQ(nmsg_udp_get_log_info(b, first, second, 10, len), NMSG_UDP_INVALID);
    EXPECT_EQ(nmsg_udp_get_log_info(b, first, second, sizeof(second), len - 1), NMSG_UDP_INVALID);

    uint8_t key[64], kback[64];
    for (int i = 0; i < 64; i++) {
        key[i] = static_cast<uint8_t>(255 - i);
    }
    len = nmsg_udp_fill_pub_key_info(b, 45, 1, "S", "K1", key);
    // The header and the key take 64 bytes each, which leaves 4 for the name "K1".
    EXPECT_EQ(len, 132u);
    char kname[17];
    EXPECT_EQ(nmsg_udp_get_pub_key_info(b, kname, kback, len), 132);
    EXPECT_EQ(memcmp(kback, key, 64), 0);
    EXPECT_EQ(nmsg_udp_get_pub_key_info(b, kname, kback, len - 1), NMSG_UDP_INVALID);
}

// ---------------------------------------------------------------- archive information

nmsg_udp_arch_entry
arch_entry(uint8_t members, const char* name)
{
    nmsg_udp_arch_entry e{};
    e.member_count = members;
    for (uint8_t i = 0; i < members; i++) {
        // The names and the byte beside them differ by position, so a reader that mixes up two
        // members is caught by same_entry. The tests go up to 16 members, the most a reader
        // accepts.
        snprintf(e.members[i], sizeof(e.members[i]), "MEMBER_%02u", i);
        e.member_bytes[i] = static_cast<uint8_t>(i + 1);
    }
    snprintf(e.name, sizeof(e.name), "%s", name);
    e.value = 0x1122334455667788ull;
    e.byte = 7;
    e.extra1 = 8;
    e.extra2 = 9;
    return e;
}

// Values are put into late slots of the arrays and the rest stays 0, so an array read with the
// wrong start or length gives a different number.
nmsg_udp_arch_send_info
send_info(const char* text)
{
    nmsg_udp_arch_send_info si{};
    si.first = 1;
    si.w1 = 2;
    snprintf(si.text, sizeof(si.text), "%s", text);
    si.w2 = 3;
    for (int i = 0; i < 6; i++) {
        si.a[i] = 100u + i;
    }
    si.p1[1] = 5;
    si.b[3] = 0xFFFFFFFFFFFFFFFFull;
    si.p2[0] = 6;
    si.c[4] = 77;
    return si;
}

// The extra bytes are compared on request, because the sync and two-part lists do not carry them
// and the extended list does. Members beyond the count are ignored, so leftovers from an earlier
// read do no harm.
bool
same_entry(const nmsg_udp_arch_entry& a, const nmsg_udp_arch_entry& b, bool extras)
{
    if (a.member_count != b.member_count || strcmp(a.name, b.name) != 0 || a.value != b.value ||
        a.byte != b.byte || (extras && (a.extra1 != b.extra1 || a.extra2 != b.extra2))) {
        return false;
    }
    for (uint8_t i = 0; i < a.member_count; i++) {
        if (strcmp(a.members[i], b.members[i]) != 0 || a.member_bytes[i] != b.member_bytes[i]) {
            return false;
        }
    }
    return true;
}

TEST(SrvMsgNmsgUdp, ArchiveLists)
{
    std::vector<uint8_t> b(8192);
    nmsg_udp_arch_send_info si = send_info(""), back_si{};
    // 147 bytes is the send part with an empty text. "dest1" makes it 152.
    EXPECT_EQ(nmsg_udp_arch_send_info_fill(b.data(), &si), 147u);
    EXPECT_EQ(nmsg_udp_arch_send_info_get_fun(b.data(), &back_si, 147), 147);
    EXPECT_EQ(back_si.b[3], 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(back_si.c[4], 77u);
    EXPECT_EQ(nmsg_udp_arch_send_info_get_fun(b.data(), &back_si, 146), NMSG_UDP_INVALID);

    // Synchronous list: an entry without members is 27 bytes plus its send part.
    const uint8_t types[3] = {4, 5, 6};
    nmsg_udp_arch_entry e0 = arch_entry(0, "ARCH0"), e16 = arch_entry(16, "ARCH16");
    nmsg_udp_arch_send_info s1 = send_info("dest1");
    uint32_t len = nmsg_udp_fill_sync_arch_info(b.data(), 1, types, &e0, &si);
    // The count takes 2 bytes, the type and an entry without members 27, and the send part 147:
    // 176 in all.
    EXPECT_EQ(len, 2u + 27 + 147);
    uint16_t count = 0;
    uint8_t tback[4];
    nmsg_udp_arch_entry eb[4];
    nmsg_udp_arch_send_info sb[4];
    EXPECT_EQ(nmsg_udp_get_sync_arch_info(b.data(), &count, tback, eb, sb, 4, len),
              static_cast<int32_t>(len));
    EXPECT_TRUE(same_entry(eb[0], e0, false));
    EXPECT_EQ(tback[0], 4);

    // The two-part list with a full entry; its size fits the reserved room.
    len = nmsg_udp_fill_arch_info(b.data(), 0x0102, 1, types, &e16, &s1, 1, &e0, &si);
    // Behind the 2-byte lead and the first count comes a type byte, 26 fixed bytes, 16 members of
    // 17 bytes and a send part of 152, 451 together. The second list has its own count and no type
    // bytes, so its entry takes 173. The sum is 630.
    EXPECT_EQ(len, 2u + 2 + (1 + 26 + 16 * 17 + 147 + 5) + 2 + (26 + 147));
    EXPECT_LE(len, nmsg_udp_arch_info_len_calc(1, 1, 0, 0));
    // The reserve splits into 1 * 960, 2 * 959, 3 * 958 and 4 * 1218, plus 12, which is 10636.
    // Different arguments make a swapped pair show up.
    EXPECT_EQ(nmsg_udp_arch_info_len_calc(1, 2, 3, 4), 960u + 1918 + 2874 + 4872 + 12);
    uint16_t lead = 0, c1 = 0, c2 = 0;
    nmsg_udp_arch_entry e2b[4];
    nmsg_udp_arch_send_info s2b[4];
    EXPECT_EQ(nmsg_udp_get_arch_info(b.data(), &lead, &c1, tback, eb, sb, &c2, e2b, s2b, 4, len),
              static_cast<int32_t>(len));
    EXPECT_EQ(lead, 0x0102);
    EXPECT_TRUE(same_entry(eb[0], e16, false));
    EXPECT_STREQ(sb[0].text, "dest1");
    EXPECT_TRUE(same_entry(e2b[0], e0, false));
    EXPECT_EQ(
        nmsg_udp_get_arch_info(b.data(), &lead, &c1, tback, eb, sb, &c2, e2b, s2b, 4, len - 1),
        NMSG_UDP_INVALID);
    // No room for entries is an error too as soon as the count is above 0.
    EXPECT_EQ(nmsg_udp_get_arch_info(b.data(), &lead, &c1, tback, eb, sb, &c2, e2b, s2b, 0, len),
              NMSG_UDP_INVALID);
    // A member count above 16 in the datagram is refused.
    b[4 + 1] = 17;
    EXPECT_EQ(nmsg_udp_get_arch_info(b.data(), &lead, &c1, tback, eb, sb, &c2, e2b, s2b, 4, len),
              NMSG_UDP_INVALID);

    // Extended list: C2 entries only with the flag and C1 = 0.
    const nmsg_udp_arch_entry three[3] = {arch_entry(1, "A"), arch_entry(2, "B"),
                                          arch_entry(16, "C")};
    struct XCase {
        int32_t flag;
        uint16_t entries;
    };
    for (const XCase& c : {XCase{1, 3}, XCase{0, 0}}) {
        SCOPED_TRACE(c.flag);
        // The second count is 3 in both cases. With the flag off it is written but no entry
        // follows, so the part is just its three 16-bit numbers, and the reader must be given the
        // same flag as the writer.
        len = nmsg_udp_fill_arch_info_ex(b.data(), 9, 0, 3, c.flag, types, three);
        uint32_t want = 6;
        for (uint16_t i = 0; i < c.entries; i++) {
            // One member gives 46 bytes, two give 63 and sixteen give 301, with the last 2 for the
            // extras. With the leading 6 that makes 416.
            want += 1 + 26 + 17u * three[i].member_count + 2;
        }
        EXPECT_EQ(len, want);
        EXPECT_LE(len, nmsg_udp_arch_info_len_calc_ex(c.entries));
        EXPECT_EQ(nmsg_udp_get_arch_info_ex(b.data(), &lead, &c1, &c2, c.flag, tback, eb, 4, len),
                  static_cast<int32_t>(len));
        // Without the flag eb still holds entries from the earlier reads, so there is nothing to
        // compare.
        if (c.entries == 3) {
            EXPECT_TRUE(same_entry(eb[2], three[2], true));
        }
    }

    // Subscriber list keeps the value and pairs of the last entry.
    const uint64_t pairs[2][2] = {{1, 2}, {3, 4}};
    const nmsg_udp_arch_send_info sis[2] = {si, s1};
    len = nmsg_udp_fill_subscb_arch_info(b.data(), 2, three, sis, 44, 2, pairs);
    uint16_t v = 0, k = 0;
    uint64_t pb[4][2];
    EXPECT_EQ(nmsg_udp_get_subscb_arch_info(b.data(), &count, eb, sb, &v, &k, pb, 4, 4, len),
              static_cast<int32_t>(len));
    EXPECT_EQ(v, 44);
    EXPECT_EQ(pb[1][1], 4u);
    // Both entries are in the bytes, but the caller has room for one.
    EXPECT_EQ(nmsg_udp_get_subscb_arch_info(b.data(), &count, eb, sb, &v, &k, pb, 1, 4, len),
              NMSG_UDP_INVALID);

    // Last recovery items: 24 bytes and the text each.
    nmsg_udp_recov_item items[2] = {};
    items[0].value = 5;
    snprintf(items[0].text, sizeof(items[0].text), "/xq/arch");
    items[1].w[2] = 9;
    len = nmsg_udp_fill_last_recov_info(b.data(), 2, items);
    // The second item has an empty text and takes its 24 fixed bytes alone: 2 + 32 + 24 = 58.
    EXPECT_EQ(len, 2u + 24 + 8 + 24);
    nmsg_udp_recov_item ib[2];
    EXPECT_EQ(nmsg_udp_get_last_recov_info(b.data(), &count, ib, 2, len),
              static_cast<int32_t>(len));
    EXPECT_STREQ(ib[0].text, "/xq/arch");
    EXPECT_EQ(ib[1].w[2], 9u);
}

TEST(SrvMsgNmsgUdp, ArchiveNamesAndMessages)
{
    uint8_t b[256] = {};
    nmsg_udp_fill_msg_header(b, 207, 1, "S");
    b[64] = 2;
    // The list is written by hand, since no writer for it is used here. An item is a length byte,
    // a value byte and the name, so "ARC" fills 65 to 69, "B" fills 70 to 72 and the datagram ends
    // at 73.
    uint8_t* p = b + 65;
    *p++ = 3;
    *p++ = 0xA1;
    memcpy(p, "ARC", 3);
    p += 3;
    *p++ = 1;
    *p++ = 0xA2;
    *p++ = 'B';
    uint32_t len = static_cast<uint32_t>(p - b);
    uint16_t cmd = 0;
    uint8_t count = 0, arr1[8];
    char names[8][17];
    struct Case {
        const char* name;
        uint32_t len;
        uint8_t count;
        int32_t rc;
    };
    // A length of 70 ends right where the second item starts. Nine is one more than the eight
    // entries the arrays hold, so it has to be refused before they are filled.
    const Case cases[] = {
        {"two items", len, 2, 0},
        {"second item past the end", 70, 2, NMSG_UDP_INVALID},
        {"count 9", len, 9, NMSG_UDP_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b[64] = c.count;
        EXPECT_EQ(nmsg_udp_get_arch_arr_info(b, c.len, &cmd, &count, names, arr1, nullptr), c.rc);
    }
    // The loop leaves a count of 9 behind.
    b[64] = 2;
    ASSERT_EQ(nmsg_udp_get_arch_arr_info(b, len, &cmd, &count, names, arr1, nullptr), 0);
    EXPECT_EQ(cmd, 207);
    EXPECT_STREQ(names[0], "ARC");
    EXPECT_EQ(arr1[1], 0xA2);
    // A first name of 17 would not leave room for the terminator in a 17-byte slot.
    b[65] = 17;
    EXPECT_EQ(nmsg_udp_get_arch_arr_info(b, len, &cmd, &count, names, arr1, nullptr),
              NMSG_UDP_INVALID);

    int32_t v = 0;
    char text[17];
    len = nmsg_udp_fill_arch_send_pll_msg(b, 210, 1, "S", 3, "SIXTEEN_BYTES_OK");
    // 64 for the header, 4 for the value, 2 for the length and 16 for the text.
    EXPECT_EQ(len, 86u);
    EXPECT_EQ(nmsg_udp_get_arch_send_pll_msg(b, &v, text, len), 0);
    EXPECT_STREQ(text, "SIXTEEN_BYTES_OK");
    // The limit of 16 is kept by the reader: the message is still written with 17 characters and
    // then refused.
    len = nmsg_udp_fill_recovery_msg(b, 241, 1, "S", 4, "SEVENTEEN_BYTES_X");
    EXPECT_EQ(nmsg_udp_get_recovery_msg(b, &v, text, len), NMSG_UDP_INVALID);
    EXPECT_EQ(nmsg_udp_fill_rarch_send_msg(b, 210, 1, "S", 1, 2), 76u);
    EXPECT_EQ(cpu_read_lint64(b + 68), 2u);
    EXPECT_EQ(nmsg_udp_fill_hfs_data_send_msg(b, 210, 1, "S", 1), 68u);
}

// ---------------------------------------------------------------- apply and raft parts

TEST(SrvMsgNmsgUdp, ApplyAndRaftParts)
{
    std::vector<uint8_t> b(4096);
    uint64_t pairs[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    uint64_t pb[3][2] = {};
    struct RCase {
        uint16_t n;
        uint32_t size;
    };
    // Without pairs the part is 10 bytes. With them come two further fields, 6 bytes together, and
    // 16 bytes a pair: 10 + 6 + 48 = 64.
    for (const RCase& c : {RCase{0, 10}, RCase{3, 64}}) {
        SCOPED_TRACE(c.n);
        nmsg_rlog_apply_info in{7, 8, c.n, 9, 10, pairs};
        EXPECT_EQ(nmsg_rlog_apply_info_fill(b.data(), &in), c.size);
        EXPECT_EQ(nmsg_rlog_apply_info_calc(c.n), c.size);
        // The odd starting values reveal whether the reader wrote these fields. A caller has to
        // set them beforehand, because a part without pairs leaves them alone.
        nmsg_rlog_apply_info out{0, 0, 0, 0xDEAD, 0xBEEF, pb};
        EXPECT_EQ(nmsg_rlog_apply_info_parse(b.data(), &out, 3, c.size),
                  static_cast<int32_t>(c.size));
        EXPECT_EQ(out.b, 8u);
        EXPECT_EQ(out.c, c.n == 0 ? 0xDEADu : 9u);  // untouched without pairs
        EXPECT_EQ(pb[2][1], c.n == 0 ? 0u : 6u);
        EXPECT_EQ(nmsg_rlog_apply_info_parse(b.data(), &out, 3, c.size - 1), NMSG_UDP_INVALID);
    }
    nmsg_rlog_apply_info big{7, 8, 3, 9, 10, pairs};
    nmsg_rlog_apply_info out{0, 0, 0, 0, 0, pb};
    nmsg_rlog_apply_info_fill(b.data(), &big);
    // The 64 bytes are complete, but the caller says it has room for two pairs and the part holds
    // three.
    EXPECT_EQ(nmsg_rlog_apply_info_parse(b.data(), &out, 2, 64), NMSG_UDP_INVALID);
    uint16_t n = 0, d = 0;
    uint32_t c = 0;
    // The count comes alone when it is 0. Two pairs bring 6 more bytes and 32 for themselves: 40.
    EXPECT_EQ(nmsg_primary_rlog_apply_info_fill(b.data(), 0, 1, 2, pairs), 2u);
    EXPECT_EQ(nmsg_primary_rlog_apply_info_fill(b.data(), 2, 1, 2, pairs), 40u);
    EXPECT_EQ(nmsg_primary_rlog_apply_info_calc(2), 40u);
    EXPECT_EQ(nmsg_primary_rlog_apply_info_parse(b.data(), &n, &c, &d, pb, 3, 40), 40);
    EXPECT_EQ(pb[1][0], 3u);

    // Apply statistics: a list of three values is 269 bytes.
    static nmsg_udp_apply_stat st{}, sb{};
    st.count = 2;
    st.r1 = 11;
    st.p5 = 12;
    st.ra = 13;
    st.pa = 14;
    st.p6 = 15;
    snprintf(st.name, sizeof(st.name), "STANDBY_01");
    st.flag = 1;
    st.g6 = 16;
    st.list_count = 3;
    st.list[2] = 17;
    st.t2 = 18;
    uint32_t len = nmsg_udp_apply_stat_fill(b.data(), &st);
    // 245 fixed bytes and 8 for each of the three list values.
    EXPECT_EQ(len, 269u);
    EXPECT_EQ(nmsg_udp_apply_stat_calc(3), 269u);
    EXPECT_EQ(cpu_read_4bytes(b.data() + 116), 14u);
    EXPECT_EQ(cpu_read_lint64(b.data() + 156), 15u);
    EXPECT_EQ(b[180], 1);
    EXPECT_EQ(cpu_read_4bytes(b.data() + 225), 3u);
    EXPECT_EQ(nmsg_udp_apply_stat_get(b.data(), &sb, len), 269);
    EXPECT_STREQ(sb.name, "STANDBY_01");
    EXPECT_EQ(sb.list[2], 17u);
    EXPECT_EQ(sb.t2, 18u);
    EXPECT_EQ(nmsg_udp_apply_stat_get(b.data(), &sb, len - 1), NMSG_UDP_INVALID);
    // 321 is one above the list's limit. The whole 4096 bytes are offered, and the list would need
    // 2813 of them, so it is the limit that refuses it and not the length.
    cpu_write_4bytes(b.data() + 225, 321);
    EXPECT_EQ(nmsg_udp_apply_stat_get(b.data(), &sb, 4096), NMSG_UDP_INVALID);

    // Raft members.
    const char names[2][17] = {"NODE_A", "NODE_B"};
    const char texts[2][65] = {"10.0.0.1:5236", ""};
    const uint32_t v1[2] = {1, 2}, v2[2] = {3, 4}, v3[2] = {5, 6}, v4[2] = {7, 8};
    // The arrays have two members, but the count passed is 0 and decides what is written: 13
    // bytes.
    EXPECT_EQ(nmsg_udp_fill_mraft_info(b.data(), names, texts, v1, v2, v3, v4, 9, 10, 0, 11), 13u);
    char nb[2][17], tb[2][65];
    uint32_t w1[2], w2[2], w3[2], w4[2], y = 0, x = 0, m = 0;
    uint8_t z = 0;
    EXPECT_EQ(nmsg_udp_get_mraft_info(b.data(), nb, tb, w1, w2, w3, w4, &y, &x, &m, &z, 2, 13), 13);
    EXPECT_EQ(z, 11);
    len = nmsg_udp_fill_mraft_info(b.data(), names, texts, v1, v2, v3, v4, 9, 10, 2, 11);
    // A member is a length and a name, four 32-bit values, and a length and a text. Both names
    // have 6 characters, which gives 26 per member. The first text adds 13 and the total is 78.
    EXPECT_EQ(len, 13u + 2 * (2 + 6 + 12 + 2 + 4) + 13);
    EXPECT_EQ(nmsg_udp_get_mraft_info(b.data(), nb, tb, w1, w2, w3, w4, &y, &x, &m, &z, 2, len),
              static_cast<int32_t>(len));
    EXPECT_STREQ(tb[0], "10.0.0.1:5236");
    EXPECT_EQ(w4[1], 8u);
    EXPECT_EQ(nmsg_udp_get_mraft_info(b.data(), nb, tb, w1, w2, w3, w4, &y, &x, &m, &z, 1, len),
              NMSG_UDP_INVALID);
}

// The server program's apply statistics record: one entry of each per-entry array
// goes on the wire, by the selected entry or else the last one, and what is not
// there reads as 0.
TEST(SrvMsgNmsgUdp, ApplyStatisticsRecord)
{
    // A value tells where it came from: the hundreds name the array and the last digit the entry,
    // so 302 is the second entry of pa. The record keeps pointers to these arrays, which is why
    // they are static and outlive it.
    static const uint32_t ra[3] = {101, 102, 103}, pa[3] = {301, 302, 303};
    static const uint64_t rb[3] = {201, 202, 203}, pb[3] = {401, 402, 403};
    static const uint64_t wa[3] = {501, 502, 503};
    auto record = [](uint32_t n, uint32_t sel, bool arrays) {
        auto st = std::make_unique<rapply_stat>();
        st->n_entries = n;
        memset(st->name, 'N', sizeof(st->name));  // 17 characters, no terminator
        st->flag = 7;
        st->g1 = 1;
        st->g2 = 2;
        st->g3 = 3;
        st->g4 = 4;
        st->g5a = 5;
        st->g6 = 6;
        uint64_t v = 10;
        // The order of this list fixes the expected values below: r1 to r6 get 10 to 15, p1 to p4
        // get 16 to 19, p6 and p7 get 20 and 21, and w1 to w3 get 22 to 24. p5 and p8 are set
        // apart from it.
        for (uint64_t* f : {&st->r1, &st->r2, &st->r3, &st->r4, &st->r5, &st->r6, &st->p1, &st->p2,
                            &st->p3, &st->p4, &st->p6, &st->p7, &st->w1, &st->w2, &st->w3}) {
            *f = v++;
        }
        st->p5 = 30;
        st->p8 = 31;
        if (arrays) {
            st->ra = ra;
            st->rb = rb;
            st->pa = pa;
            st->pb = pb;
            st->wa = wa;
        }
        st->sel = sel;
        st->list_count = 3;
        // list[1] is left at the 0 from make_unique, and the check below expects that gap to
        // survive the trip.
        st->list[0] = 41;
        st->list[2] = 43;
        st->t1 = 51;
        st->t2 = 52;
        return st;
    };
    struct Case {
        const char* what;
        uint32_t n, sel;
        bool arrays;
        int entry;  // -1: the entry values read as 0
    };
    // The selection counts from 1 and 0 means none. So 1 picks index 0, no selection among three
    // entries picks index 2, and 4 among three picks nothing.
    const Case cases[] = {
        {"the last entry without a selection", 3, 0, true, 2},
        {"the selected entry", 3, 1, true, 0},
        {"a selection past the entries", 3, 4, true, -1},
        {"no arrays kept", 3, 2, false, -1},
        {"no entries: every time value 0", 0, 1, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto st = record(c.n, c.sel, c.arrays);
        std::vector<uint8_t> b(nmsg_udp_apply_stat_calc(3));
        ASSERT_EQ(nmsg_apply_stat_fill(b.data(), st.get()), 269u);
        auto got = std::make_unique<nmsg_udp_apply_stat>();
        ASSERT_EQ(nmsg_udp_apply_stat_get(b.data(), got.get(), 269), 269);
        // t and e are factors of 0 or 1 on the expected values. Without entries the time values
        // vanish as well, while a selection that finds nothing clears the per-entry values alone.
        const uint64_t t = c.n != 0 ? 1 : 0;  // time values kept
        const uint64_t e = c.entry >= 0 ? 1 : 0;
        const size_t i = c.entry >= 0 ? static_cast<size_t>(c.entry) : 0;
        EXPECT_EQ(got->count, c.n);
        EXPECT_EQ(std::vector<uint64_t>({got->r1, got->r2, got->r3, got->r4, got->r5, got->r6}),
                  std::vector<uint64_t>({10 * t, 11 * t, 12 * t, 13 * t, 14 * t, 15 * t}));
        EXPECT_EQ(std::vector<uint64_t>(
                      {got->p1, got->p2, got->p3, got->p4, got->p5, got->p6, got->p7, got->p8}),
                  std::vector<uint64_t>(
                      {16 * t, 17 * t, 18 * t, 19 * t, 30 * t, 20 * t, 21 * t, 31 * t}));
        EXPECT_EQ(std::vector<uint64_t>({got->w1, got->w2, got->w3}),
                  std::vector<uint64_t>({22 * t, 23 * t, 24 * t}));
        EXPECT_EQ(std::vector<uint64_t>({got->ra, got->rb, got->pa, got->pb, got->wa}),
                  std::vector<uint64_t>({ra[i] * e, rb[i] * e, pa[i] * e, pb[i] * e, wa[i] * e}));
        // The raw offsets are checked too, because a writer and a reader that moved a field in the
        // same way would still agree with each other.
        EXPECT_EQ(cpu_read_4bytes(b.data() + 88), ra[i] * e);
        EXPECT_EQ(cpu_read_lint64(b.data() + 100), wa[i] * e);
        EXPECT_STREQ(got->name, "NNNNNNNNNNNNNNNN");
        EXPECT_EQ(got->flag, 7);
        EXPECT_EQ(std::vector<uint64_t>({got->g1, got->g2, got->g3, got->g4, got->g5a, got->g6}),
                  std::vector<uint64_t>({1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(got->list_count, 3u);
        EXPECT_EQ(std::vector<uint64_t>(got->list, got->list + 3),
                  std::vector<uint64_t>({41, 0, 43}));
        EXPECT_EQ(got->t1, 51u);
        EXPECT_EQ(got->t2, 52u);
    }

    // A list of two parts read back into two records; a count or a length that
    // the bytes do not hold is refused.
    auto first = record(3, 1, true);
    auto second = record(2, 0, false);
    second->list_count = 0;
    snprintf(second->name, sizeof(second->name), "SBY2");
    // The count, a record with three list values and one with none: 516 bytes.
    std::vector<uint8_t> b(2 + 269 + 245);
    cpu_write_2bytes(b.data(), 2);
    uint32_t len = 2 + nmsg_apply_stat_fill(b.data() + 2, first.get());
    len += nmsg_apply_stat_fill(b.data() + len, second.get());
    ASSERT_EQ(len, b.size());
    // Room for three is more than the list needs, so the refusals further down with this room come
    // from the bytes.
    auto out = std::make_unique<nmsg_udp_apply_stat[]>(3);
    uint16_t n = 0;
    EXPECT_EQ(nmsg_rapply_stat_parse(b.data(), out.get(), 3, &n, len), static_cast<int32_t>(len));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(out[0].ra, 101u);
    EXPECT_EQ(out[0].list[2], 43u);
    EXPECT_EQ(out[1].count, 2u);
    EXPECT_STREQ(out[1].name, "SBY2");
    EXPECT_EQ(out[1].rb, 0u);
    EXPECT_EQ(out[1].list_count, 0u);
    EXPECT_EQ(out[1].t2, 52u);
    // Room for one record is refused when the count says two, even though the first would fit.
    EXPECT_EQ(nmsg_rapply_stat_parse(b.data(), out.get(), 1, &n, len), NMSG_UDP_INVALID);
    EXPECT_EQ(nmsg_rapply_stat_parse(b.data(), out.get(), 3, &n, len - 1), NMSG_UDP_INVALID);
    // One byte is not enough for the 2-byte count itself.
    EXPECT_EQ(nmsg_rapply_stat_parse(b.data(), out.get(), 3, &n, 1), NMSG_UDP_INVALID);
    // The count now says three while the bytes hold two records.
    cpu_write_2bytes(b.data(), 3);
    EXPECT_EQ(nmsg_rapply_stat_parse(b.data(), out.get(), 3, &n, len), NMSG_UDP_INVALID);
    cpu_write_2bytes(b.data(), 0);
    // An empty list is valid and uses the count's 2 bytes. What follows them is not looked at, so
    // a result below the given length is no error.
    EXPECT_EQ(nmsg_rapply_stat_parse(b.data(), out.get(), 3, &n, len), 2);
    EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------- watchers and monitors

TEST(SrvMsgNmsgUdp, WatcherAndMonitorMessages)
{
    uint8_t b[512];
    // Group monitor without text: body end 132, six trailer bytes.
    uint32_t len = nmsg_udp_fill_gmon_msg(b, 201, 55, 3, 7, 0, "GMON", nullptr, 0);
    EXPECT_EQ(len, 138u);
    ASSERT_EQ(nmsg_udp_unenvelope(b, len), 0);
    // The writer puts on the envelope itself, and this is the tick it used. The call also
    // overwrites len, which is set to 138 again for the reads below.
    EXPECT_EQ(nmsg_udp_get_tickcount(b, &len), 0xFFFFFFFFu);
    len = 138;
    uint32_t og = 0, v = 0, tl = 0;
    uint8_t f1 = 9, f2 = 9;
    char name[17], text[64];
    // With no buffer for the text the reader stops at 128, in front of the 4-byte text length that
    // ends the body at 132.
    EXPECT_EQ(nmsg_udp_get_gmon_msg(b, &og, &v, &f1, &f2, name, nullptr, 0, nullptr, len), 128);
    EXPECT_EQ(og, 55u);
    // Flags are brought down to 0 or 1 on the way: the 7 passed in reads back as 1.
    EXPECT_EQ(f1, 1);
    EXPECT_EQ(f2, 0);
    EXPECT_STREQ(name, "GMON");
    len = nmsg_udp_fill_gmon_msg(b, 201, 55, 3, 1, 1, nullptr, "group text", 10);
    EXPECT_EQ(len, 148u);
    ASSERT_EQ(nmsg_udp_unenvelope(b, len), 0);
    EXPECT_EQ(nmsg_udp_get_gmon_msg(b, nullptr, nullptr, nullptr, nullptr, nullptr, text,
                                    sizeof(text), &tl, len),
              142);
    EXPECT_STREQ(text, "group text");
    // Ten bytes would hold the ten characters but not the terminator.
    EXPECT_EQ(
        nmsg_udp_get_gmon_msg(b, nullptr, nullptr, nullptr, nullptr, nullptr, text, 10, &tl, len),
        NMSG_UDP_INVALID);
    // The body ends at 142, so with a length of 141 the last character is missing.
    EXPECT_EQ(nmsg_udp_get_gmon_msg(b, nullptr, nullptr, nullptr, nullptr, nullptr, text,
                                    sizeof(text), &tl, 141),
              NMSG_UDP_INVALID);

    EXPECT_EQ(nmsg_udp_fill_monitor_confirm_msg(b, 9, 46, "MON", "CONFIRMED", 77), 128u);
    // This message comes from its writer without an envelope, so it can be read straight away.
    EXPECT_EQ(nmsg_udp_get_monitor_confirm_msg(b, text, &v, 128), 0);
    EXPECT_STREQ(text, "CONFIRMED");
    EXPECT_EQ(v, 77u);
    uint16_t cmd = 0;
    EXPECT_EQ(nmsg_udp_get_header_cmd(b, &cmd), 46);
    const char names[2][17] = {"S1", "S2"};
    EXPECT_EQ(nmsg_udp_fill_monitor_standby_check_msg(b, 9, 242, "MON", "CHK", 5, 2, names), 116u);
    // The names are 16 bytes apart, S1 at 84 and S2 at 100, and end at 116. Comparing three bytes
    // takes in the zero behind "S2".
    EXPECT_EQ(memcmp(b + 100, "S2", 3), 0);

    // Parts.
    EXPECT_EQ(nmsg_udp_fill_primary_global_msg(b, 1, "primary", 2, 3, 4, 5), 20u);
    uint8_t pb = 0;
    uint16_t s1 = 0, s2 = 0, s3 = 0;
    EXPECT_EQ(nmsg_udp_get_primary_global_msg(b, &v, text, sizeof(text), &pb, &s1, &s2, &s3, 20),
              20);
    EXPECT_EQ(s3, 5);
    EXPECT_EQ(nmsg_udp_get_primary_global_msg(b, &v, text, sizeof(text), &pb, &s1, &s2, &s3, 19),
              NMSG_UDP_INVALID);
    nmsg_udp_watch_ep ep{};
    snprintf(ep.name, sizeof(ep.name), "EP1");
    ep.q[3] = 0xABCDEF;
    ep.v2 = 6;
    snprintf(ep.text, sizeof(ep.text), "ep text");
    len = nmsg_udp_fill_watch_ep_msg(b, &ep);
    // Both texts count with their characters alone, 3 and 7, on top of 58 fixed bytes.
    EXPECT_EQ(len, 58u + 3 + 7);
    nmsg_udp_watch_ep eb{};
    EXPECT_EQ(nmsg_udp_get_watch_ep_msg(b, &eb, len), static_cast<int32_t>(len));
    EXPECT_EQ(eb.q[3], 0xABCDEFu);
    EXPECT_STREQ(eb.text, "ep text");
    EXPECT_EQ(nmsg_udp_get_watch_ep_msg(b, &eb, len - 1), NMSG_UDP_INVALID);
    const uint8_t b4[4] = {1, 2, 3, 4};
    const uint64_t q4[4] = {5, 6, 7, 8};
    len = nmsg_udp_fill_primary_ep_msg(b, "PEP", b4, q4);
    // 2 + 3 for the name, 4 single bytes and 32 for the four 64-bit values.
    EXPECT_EQ(len, 41u);
    uint8_t bb4[4];
    uint64_t qb4[4];
    EXPECT_EQ(nmsg_udp_get_primary_ep_msg(b, text, sizeof(text), bb4, qb4, len), 41);
    EXPECT_EQ(qb4[3], 8u);
    // Three bytes cannot hold "PEP" and its terminator.
    EXPECT_EQ(nmsg_udp_get_primary_ep_msg(b, text, 3, bb4, qb4, len), NMSG_UDP_INVALID);
}

TEST(SrvMsgNmsgUdp, MonitorMessage)
{
    struct Case {
        uint16_t cmd;
        bool startup2;
    };
    for (const Case& c : {Case{212, true}, Case{201, false}}) {
        SCOPED_TRACE(c.cmd);
        uint8_t b[512] = {};
        const uint8_t data[3] = {7, 8, 9};
        uint32_t len = nmsg_udp_fill_monitor_msg(b, "SYSDBA", "secret", 6, 6, nullptr, 1, 2, 3, 44,
                                                 4, c.cmd, "MON1", "T16", 5, 6, 0x7777, 8, "T64",
                                                 "mon text", 3, data, 99);
        // The text starts at 192 with 8 characters, then 3 data bytes, the three 2-byte lengths of
        // the envelope, and 6 each for user and password: 221.
        EXPECT_EQ(len, 192u + 8 + 3 + 6 + 12);
        ASSERT_EQ(nmsg_udp_unenvelope(b, len), 0);
        // Command 212 marks the four bytes behind the header's last field. Other messages leave
        // them 0.
        EXPECT_EQ(cpu_read_4bytes(b + 33), c.startup2 ? 0x04000004u : 0u);
        static nmsg_udp_monitor m;
        ASSERT_EQ(nmsg_udp_get_monitor_msg(b, len, &m), 0);
        EXPECT_EQ(m.cmd, c.cmd);
        EXPECT_EQ(m.oguid, 44u);
        EXPECT_EQ(m.tick, 99u);
        // For command 212 the writer replaces the caller's 0x7777 with the id of its own process.
        // Other commands send the value as given.
        EXPECT_EQ(m.v7, c.startup2 ? static_cast<uint64_t>(getpid()) : 0x7777u);
        EXPECT_EQ(m.v3, 3u);
        EXPECT_STREQ(m.t, "mon text");
        EXPECT_EQ(m.data_len, 3u);
        // The data is reported as an offset into the datagram, so the buffer has to live as long
        // as the data is in use.
        EXPECT_EQ(b[m.data_off + 2], 9);
        EXPECT_STREQ(m.user, "SYSDBA");
        EXPECT_STREQ(m.pwd, "secret");
        EXPECT_EQ(m.block_len, 0);
        // A text length that runs past the datagram is refused.
        cpu_write_4bytes(b + 184, 0xFFFFFFF0u);
        EXPECT_EQ(nmsg_udp_get_monitor_msg(b, len, &m), NMSG_UDP_INVALID);
    }
}

TEST(SrvMsgNmsgUdp, WatcherGlobalAndBroadcast2)
{
    static nmsg_udp_watch_global g{}, gb{};
    static uint8_t b[4096];
    char names[2][129] = {"NAME_ONE", ""};
    snprintf(g.t1, sizeof(g.t1), "global");
    g.area24[23] = 0x55;
    g.q = 0x0102030405060708ull;
    g.s4 = 9;
    snprintf(g.t4, sizeof(g.t4), "four");
    g.w4 = 10;
    snprintf(g.t6, sizeof(g.t6), "six");
    g.s5 = 11;
    g.k = 2;
    g.names = names;
    char back[4][129];
    // The reader writes names through this pointer into the caller's array. The 4 passed to it
    // below is the number of rows in back.
    gb.names = back;
    struct Case {
        int32_t flag;
        uint32_t end;
    };
    // The flag decides whether the name list is there: its count, 2 + 8 for "NAME_ONE" and 2 for
    // the empty name lift the end from 159 to 173. The reader cannot tell by itself and must be
    // passed the same flag.
    for (const Case& c :
         {Case{0, 64 + 8 + 24 + 2 + 8 + 8 + 6 + 4 + 2 + 2 + 2 + 2 + 6 + 12 + 2 + 5 + 2},
          Case{1, 64 + 8 + 24 + 2 + 8 + 8 + 6 + 4 + 2 + 2 + 2 + 2 + 6 + 12 + 2 + 5 + 2 + 2 + 10 +
                      2}}) {
        SCOPED_TRACE(c.flag);
        uint32_t end = nmsg_udp_fill_watch_global_msg(b, 202, 1, "W", &g, c.flag);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(nmsg_udp_get_watch_global_msg(b, &gb, c.flag, 4, end), static_cast<int32_t>(end));
        EXPECT_EQ(gb.q, g.q);
        EXPECT_STREQ(gb.t6, "six");
        EXPECT_EQ(gb.s5, 11);
        EXPECT_EQ(nmsg_udp_get_watch_global_msg(b, &gb, c.flag, 4, end - 1), NMSG_UDP_INVALID);
    }
    EXPECT_STREQ(back[0], "NAME_ONE");
    uint32_t end = nmsg_udp_fill_watch_global_msg(b, 202, 1, "W", &g, 1);
    // Counting back from the end: 2 for the empty name's length, 8 characters and this 2-byte
    // length make 12. A slot holds 128 characters and the terminator, so 129 is one too many.
    cpu_write_2bytes(b + end - 12, 129);  // the first name's length
    EXPECT_EQ(nmsg_udp_get_watch_global_msg(b, &gb, 1, 4, 4096), -1);

    // Server broadcast 2 with all its tails, then cut at the optional ones.
    uint32_t v1[2] = {21, 22}, v1b[4];
    uint16_t v2[1] = {23}, v2b[4];
    nmsg_udp_svr2_entry e[1] = {};
    // This field travels as one byte, so 0x1FF reads back as 0xFF below.
    e[0].b = 0x1FF;
    e[0].q2 = 24;
    e[0].area64[63] = 25;
    snprintf(e[0].text, sizeof(e[0].text), "entry text");
    nmsg_udp_svr2_entry eb[4];
    nmsg_udp_svr2_bro m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, v1, 1, e, v2, 26, 27};
    uint32_t blen = nmsg_upd_fill_svr2_bro_msg(b, 33, 47, "S", &m);
    // 94 up to the first values, 8 for the two of them, 2 for the entry count, 121 for the entry,
    // 2 for its 16-bit value and 6 for the last two fields: 233. The entry's 12 is the text's
    // length and its 10 characters.
    EXPECT_EQ(blen, 94u + 8 + 2 + (21 + 88 + 12) + 2 + 6);
    uint32_t total = nmsg_udp_envelope(b, blen, 1, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_EQ(nmsg_udp_unenvelope(b, total), 0);
    nmsg_udp_svr2_bro mb{};
    mb.vals1 = v1b;
    mb.entries = eb;
    mb.vals2 = v2b;
    EXPECT_EQ(nmsg_upd_get_svr2_bro_msg(b, &mb, 4, total), 0);
    EXPECT_EQ(mb.s11, 11);
    EXPECT_EQ(v1b[1], 22u);
    EXPECT_EQ(eb[0].b, 0xFFu);
    EXPECT_EQ(eb[0].area64[63], 25);
    EXPECT_STREQ(eb[0].text, "entry text");
    EXPECT_EQ(v2b[0], 23);
    EXPECT_EQ(mb.s12, 26u);
    EXPECT_EQ(mb.s13, 27);
    // A body that ends after S7: the defaults.
    nmsg_udp_set_user_offset(b, 82);
    EXPECT_EQ(nmsg_upd_get_svr2_bro_msg(b, &mb, 4, total), 0);
    EXPECT_EQ(mb.s8, 0xFFFFu);
    EXPECT_EQ(mb.s9, -1);
    // No bytes after the 16-bit values: S12 is 255.
    nmsg_udp_set_user_offset(b, static_cast<uint16_t>(blen - 6));
    EXPECT_EQ(nmsg_upd_get_svr2_bro_msg(b, &mb, 4, total), 0);
    EXPECT_EQ(mb.s12, 255u);
    // A text above 128 bytes, and an offset past the datagram.
    nmsg_udp_set_user_offset(b, static_cast<uint16_t>(blen));
    // The sum leads past the first values, the count and the entry's fixed fields to the length of
    // its text, at 213.
    cpu_write_2bytes(b + 94 + 8 + 2 + 21 + 88, 129);
    EXPECT_EQ(nmsg_upd_get_svr2_bro_msg(b, &mb, 4, total), NMSG_UDP_INVALID);
    nmsg_udp_set_user_offset(b, static_cast<uint16_t>(total + 1));
    EXPECT_EQ(nmsg_upd_get_svr2_bro_msg(b, &mb, 4, total), NMSG_UDP_INVALID);
}

// ---------------------------------------------------------------- control and status

TEST(SrvMsgNmsgUdp, SqlAndValueMessages)
{
    struct Case {
        size_t sql_len;
        int32_t rc;
    };
    const Case cases[] = {{0, 0}, {512, 0}, {513, NMSG_UDP_INVALID}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql_len);
        std::string sql(c.sql_len, 'S');
        // Two bytes more than the message needs: it takes 64 for the header, 4 for the value, 2
        // for the length and the text.
        Bytes b(64 + 8 + c.sql_len);
        uint32_t len = nmsg_udp_fill_sql_msg(b.data(), 1, 9, "I1", -3, sql.c_str());
        EXPECT_EQ(len, 70 + c.sql_len);
        EXPECT_EQ(nmsg_udp_get_len(b.data()), len);
        int32_t v = 0;
        char out[513] = "untouched";
        uint16_t n = 0;
        // The limit of 512 is the reader's: the writer sends 513 characters without complaint. On
        // that refusal the value in front has already been handed over, but the text buffer is not
        // touched.
        EXPECT_EQ(nmsg_udp_get_dw_sql_msg(b.data(), &v, out, &n, len), c.rc);
        EXPECT_EQ(v, -3);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(out), sql);
        } else {
            EXPECT_STREQ(out, "untouched");
        }
        // The text cannot run past the datagram.
        if (c.sql_len > 0 && c.rc == 0) {
            EXPECT_EQ(nmsg_udp_get_dw_sql_msg(b.data(), &v, out, &n, len - 1), NMSG_UDP_INVALID);
        }
    }
    uint8_t b[128];
    int32_t a = 0, bb = 0, cc = 0;
    EXPECT_EQ(nmsg_udp_fill_set_dw_stat_msg(b, 217, 1, "W", 4, 5, 6), 76u);
    // The third value comes back as the result instead of through cc. The clear, shutdown and
    // login readers below return a value in the same way.
    EXPECT_EQ(nmsg_udp_get_dw_stat_msg(b, &a, &bb, &cc, 76), 6);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(bb, 5);
    EXPECT_EQ(nmsg_udp_get_dw_stat_msg(b, &a, &bb, &cc, 75), NMSG_UDP_INVALID);
    EXPECT_EQ(nmsg_udp_fill_clear_msg(b, 14, 1, "W", 7, 8), 72u);
    EXPECT_EQ(nmsg_udp_get_clear_msg(b, &a, &bb, 72), 8);
    EXPECT_EQ(nmsg_udp_fill_inst_shutdown_msg(b, 10, 1, "W", 11), 68u);
    EXPECT_EQ(nmsg_udp_get_inst_shutdown_msg(b, &a, 68), 11);
    EXPECT_EQ(nmsg_udp_fill_chk_login_msg(b, 13, 1, "W", 12), 68u);
    EXPECT_EQ(nmsg_udp_get_chk_login_msg(b, &a, 67), NMSG_UDP_INVALID);
    // Golden bytes of the watch-state body.
    const uint8_t body[12] = {4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    // The buffer has since been reused by other messages, so the body is written afresh before its
    // bytes are compared.
    nmsg_udp_fill_set_dw_stat_msg(b, 217, 1, "W", 4, 5, 6);
    EXPECT_EQ(memcmp(b + 64, body, 12), 0);
    EXPECT_EQ(b[5], 217);
}

TEST(SrvMsgNmsgUdp, ListMessages)
{
    // MARCH change: no names is 75 bytes; names are cut to 16.
    const char names[3][17] = {"INST_A", "INST_BBBBBBBBBBB", "C"};
    uint8_t b[256];
    // 64 for the header, two 32-bit values, one byte and the 2-byte count: 75.
    EXPECT_EQ(nmsg_udp_fill_chg_march_msg(b, 100, 2, "M", 1, 2, 3, 0, names), 75u);
    uint32_t len = nmsg_udp_fill_chg_march_msg(b, 100, 2, "M", 1, 2, 3, 3, names);
    // Each name brings a 2-byte length, so 6, 16 and 1 characters take 8, 18 and 3.
    EXPECT_EQ(len, 75u + 8 + 18 + 3);
    int32_t v1 = 0, v2 = 0;
    uint8_t bb = 0;
    uint16_t k = 0;
    char got[4][17];
    EXPECT_EQ(nmsg_udp_get_chg_march_msg(b, &v1, &bb, &v2, &k, got, 4, len), 0);
    EXPECT_EQ(k, 3);
    EXPECT_STREQ(got[1], "INST_BBBBBBBBBBB");
    // All three names are in the bytes, but the room given is for two.
    EXPECT_EQ(nmsg_udp_get_chg_march_msg(b, &v1, &bb, &v2, &k, got, 2, len), NMSG_UDP_INVALID);
    EXPECT_EQ(nmsg_udp_get_chg_march_msg(b, &v1, &bb, &v2, &k, got, 4, len - 1), NMSG_UDP_INVALID);
    // The names start directly behind the 75 fixed bytes, so this is where the first length lies.
    cpu_write_2bytes(b + 75, 17);  // a first name longer than 16
    EXPECT_EQ(nmsg_udp_get_chg_march_msg(b, &v1, &bb, &v2, &k, got, 4, len), NMSG_UDP_INVALID);

    // Last log buffer: an empty name and two items is 108 bytes.
    const nmsg_udp_log_item items[2] = {{1, 10, 20}, {2, 0xFFFFFFFFFFFFFFFFull, 30}};
    len = nmsg_udp_mdw_fill_last_log_buf_msg(b, 103, 2, "M", -1, 7, "", 2, items);
    // The fixed fields end at 74 with an empty name, and an item takes 17 bytes, one for its first
    // field and 8 for each value: 74 + 34 = 108.
    EXPECT_EQ(len, 108u);
    int16_t s2 = 0;
    char lname[17];
    nmsg_udp_log_item back[2] = {};
    EXPECT_EQ(nmsg_udp_mdw_get_last_log_buf_msg(b, &v1, &s2, lname, &k, back, 2, len), 0);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(back[1].v1, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(back[1].v2, 30u);
    EXPECT_EQ(nmsg_udp_mdw_get_last_log_buf_msg(b, &v1, &s2, lname, &k, back, 2, len - 1),
              NMSG_UDP_INVALID);

    // Suspend check: a 17-byte text is refused with status -6006 and result 70.
    const uint64_t pairs[2][2] = {{1, 2}, {3, 4}};
    len = nmsg_udp_fill_check_suspend_msg(b, 225, 2, "M", 5, "SIXTEEN_BYTES_OK", 6, 2, pairs);
    // The 76 is the header, two 32-bit values and two 2-byte fields, the text's length and the
    // pair count. The text adds 16 and the two pairs 32.
    EXPECT_EQ(len, 76u + 16 + 32);
    int32_t status = 1;
    char text[17];
    uint64_t pback[2][2] = {};
    EXPECT_EQ(nmsg_udp_parse_check_suspend_msg(b, &status, &v1, text, &v2, &k, pback, 2, len),
              static_cast<int32_t>(len));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pback[1][1], 4u);
    len = nmsg_udp_fill_check_suspend_msg(b, 225, 2, "M", 5, "SEVENTEEN_BYTES_X", 6, 0, pairs);
    // The result is 70, the place where the text would start, and so it looks like a success. A
    // caller has to go by the status, which carries the error.
    EXPECT_EQ(nmsg_udp_parse_check_suspend_msg(b, &status, &v1, text, &v2, &k, pback, 2, len), 70);
    EXPECT_EQ(status, NMSG_UDP_INVALID);

    // MPP control data stays inside the datagram.
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    // Header, value and data length end at 72, and the five data bytes end at 77.
    len = nmsg_udp_fill_mppctl_update_msg(b, 102, 2, "M", 9, data, 5);
    EXPECT_EQ(len, 77u);
    uint32_t d = 0, off = 0;
    // The data is not copied out: the result is its length, and off says where it starts in the
    // datagram.
    EXPECT_EQ(nmsg_udp_get_mppctl_update_msg(b, &v1, &d, &off, len), 5);
    EXPECT_EQ(off, 72u);
    EXPECT_EQ(nmsg_udp_get_mppctl_update_msg(b, &v1, &d, &off, len - 1), NMSG_UDP_INVALID);
    EXPECT_EQ(nmsg_udp_fill_mpp_ctl_info(b, 73, 2, "M", 3, 44), 73u);
    // The result is the length field, 44 here, and not the size of the message, which is 73.
    EXPECT_EQ(nmsg_udp_get_mpp_ctl_info_len(b, &d, &s2, 73), 44);
    EXPECT_EQ(nmsg_udp_get_mpp_ctl_info_len(b, &d, &s2, 72), NMSG_UDP_INVALID);
}

}  // namespace
