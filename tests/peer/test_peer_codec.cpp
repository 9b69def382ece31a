// The peer's request decoders on cut and corrupted requests: every prefix of a
// valid body and every single-byte change of it decodes or is refused with a
// reason, never read past what was received (the sanitizers watch).
#include <gtest/gtest.h>

#include "xq/cpu.h"
#include "xq_peer.h"

using xqpeer::Bytes;
using xqpeer::DecodeCtx;
using xqpeer::MsgWriter;
using xqpeer::Request;

namespace {

// Feeds the request decoder whole, cut and altered messages. Three builders write a STARTUP, a
// LOGIN and an EXECUTE with SQL text, field by field; one test checks that they decode to what was
// written, the other derives damaged copies from the same three. A refusal has to carry an error
// text, while a damaged copy that still decodes is accepted too.
Bytes
startup_msg()
{
    MsgWriter w;
    w.h16(4, 200);
    w.h8(28, 1);
    w.text32("8.1.0.0");
    w.u8(1);
    w.text32("ukey");
    w.text32("material");
    w.u32(64);
    Bytes dh(64, 0x42);
    w.bytes(dh.data(), dh.size());
    // A count of two, then the suites 1 and 0.
    w.u16(2);
    w.u16(1);
    w.u16(0);
    w.text32("sfx");
    w.finish();
    return w.msg();
}

Bytes
login_msg()
{
    MsgWriter w;
    w.h16(4, 1);
    w.text32("///krb-user");
    w.text32("pwd");
    w.text32("app");
    w.text32("Linux");
    w.text32("host");
    w.text32("token");
    w.u8(0);
    w.text16("URL=sql3:xq//h5236");
    w.finish();
    return w.msg();
}

Bytes
execute_msg()
{
    MsgWriter w;
    w.h16(4, 91);
    w.h16(21, 3);
    w.h64(24, 2);
    // 28 bytes are the 27 characters and the closing zero that ends the text for the decoder.
    w.bytes("INSERT INTO T VALUES(?,?,?)", 28);
    // Three parameters, matching the count at offset 21. The one with 1 in its first byte gets no
    // value in the rows below, so each row decodes to two values.
    for (uint8_t d : {0, 1, 0}) {
        w.u8(d);
        w.u32(2);
        w.u32(10);
        w.u32(0);
    }
    for (int row = 0; row < 2; row++) {
        w.u16(2);
        w.bytes("ab", 2);
        // 0xFFFF in the 16-bit length says that a 32-bit length follows, here 3 for xyz.
        w.u16(0xFFFF);
        w.u32(3);
        w.bytes("xyz", 3);
    }
    w.finish();
    return w.msg();
}

TEST(PeerCodec, ValidRequestsDecodeWhole)
{
    DecodeCtx ctx;
    Request st;
    Bytes m = startup_msg();
    ASSERT_TRUE(decode_request(m.data(), m.size(), ctx, &st)) << st.error;
    EXPECT_EQ(st.s["ukey_name"], "ukey");
    EXPECT_EQ(st.s["dh_pub"].size(), 64u);
    EXPECT_EQ(st.s["server_suffix"], "sfx");
    Request lg;
    m = login_msg();
    ASSERT_TRUE(decode_request(m.data(), m.size(), ctx, &lg)) << lg.error;
    EXPECT_EQ(lg.s["kerberos"], "token");
    EXPECT_EQ(lg.s["option"], "URL=sql3:xq//h5236");
    Request ex;
    m = execute_msg();
    ASSERT_TRUE(decode_request(m.data(), m.size(), ctx, &ex)) << ex.error;
    EXPECT_EQ(ex.s["sql"], "INSERT INTO T VALUES(?,?,?)");
    ASSERT_EQ(ex.rows.size(), 2u);
    EXPECT_EQ(ex.rows[1].size(), 2u);
    EXPECT_EQ(ex.rows[1][1].bytes, (Bytes{'x', 'y', 'z'}));
}

TEST(PeerCodec, CutAndChangedBodiesAreRefusedOrDecoded)
{
    DecodeCtx ctx;
    for (const Bytes& whole : {startup_msg(), login_msg(), execute_msg()}) {
        SCOPED_TRACE(cpu_read_2bytes(whole.data() + 4));
        for (size_t len = 64; len < whole.size(); len++) {
            // A prefix, held in a block of exactly its own size.
            Bytes cut(whole.begin(), whole.begin() + static_cast<long>(len));
            // The length field is set to the shortened body; otherwise the length check would
            // refuse the prefix before its fields are tried.
            cpu_write_4bytes(cut.data() + 6, static_cast<uint32_t>(len - 64));
            Request r;
            if (!decode_request(cut.data(), cut.size(), ctx, &r)) {
                EXPECT_NE(r.error, "") << len;
            }
        }
        // A body length that differs from what arrived is refused outright.
        Bytes wrong = whole;
        // Counts the 64 header bytes as body, so it is 64 too large.
        cpu_write_4bytes(wrong.data() + 6, static_cast<uint32_t>(whole.size()));
        Request r;
        EXPECT_FALSE(decode_request(wrong.data(), wrong.size(), ctx, &r));
        for (size_t at = 64; at < whole.size(); at++) {
            for (uint8_t v : {0x00, 0x7F, 0xFF}) {
                Bytes changed = whole;
                changed[at] = v;
                Request c;
                if (!decode_request(changed.data(), changed.size(), ctx, &c)) {
                    EXPECT_NE(c.error, "") << at;
                }
            }
        }
    }
    Request tiny;
    // Ten bytes just reach the end of the length field at offset 6 but fall short of the 64-byte
    // header.
    uint8_t hdr[10] = {};
    EXPECT_FALSE(decode_request(hdr, sizeof(hdr), ctx, &tiny));
}

}  // namespace
