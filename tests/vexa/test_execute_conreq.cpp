// Connection requests for the product's other programs over loopback: global
// transactions, link lookups, raw I/O and subscription logs, as the peer receives
// them and as their answers come back.
#include <stdlib.h>
#include <string.h>

#include "test_execute_util.h"
#include "vexa/vexa_subscribe_msg_int.h"
#include "vexa/vexa_xa_msg_int.h"
#include "xq/cpu.h"
#include "xq/xqtime.h"
#include "xqvexa.h"

namespace {

using xqexec::scripts;
using xqpeer::Bytes;
using xqpeer::CmdAnswer;

using ConReqPeer = ExecuteLib;

// Scripts a peer's answers, makes connection-level and subscription calls against it, and compares
// both the request bytes received and the values handed back. Answers under commands repeat for a
// command, while those under command_turns are used up one per request, so the calls must follow
// the scripted order. Requests start with a 64-byte header, which is why body offsets are written
// from 64. The small builders here assemble answer bodies from words and byte runs.
CmdAnswer
body(Bytes b, std::vector<xqpeer::HeadField> head = {})
{
    CmdAnswer a;
    a.body = std::move(b);
    a.head = std::move(head);
    return a;
}

Bytes
u32s(std::initializer_list<uint32_t> v)
{
    Bytes out;
    for (uint32_t x : v) {
        uint8_t b[4];
        cpu_write_4bytes(b, x);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// The left side is taken by value, so the append changes a copy and the named operands keep their
// bytes.
Bytes
operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ConReqPeer, GlobalTransactions)
{
    xqpeer::Config cfg = scripts();
    const Bytes host = {'h', 'o', 's', 't', '2'};
    // Each body starts with the XA result. In a recovery answer the third word counts the ids that
    // follow, 140 bytes each, so {0, 1, 2} brings 280 more bytes. For another host, a length of 5
    // precedes the name and a two-byte port follows it.
    cfg.command_turns[60] = {
        body(u32s({0})),  // start
        body(u32s({0})),  // end
        body(u32s({0, 1, 2}) + Bytes(140, 0x11) + Bytes(140, 0x22)),  // recovery
        body(u32s({0, 1, 0})),  // recovery, nothing in doubt
        body(u32s({static_cast<uint32_t>(VEXA_XA_OTHER_HOST), 5}) + host + Bytes{0x74, 0x14}),
        body(u32s({static_cast<uint32_t>(-6)})),  // an XA result handed back as it is
    };
    xqpeer::Peer& peer = open(cfg);
    uint8_t xid[VEXA_XID_LEN];
    for (uint32_t i = 0; i < VEXA_XID_LEN; i++) {
        xid[i] = static_cast<uint8_t>(i);
    }
    // The outputs start at 9, a value no answer sends, so a result or count that was not written
    // would show.
    int32_t result = 9;
    uint32_t n = 9;
    uint8_t* ids = nullptr;

    con_->autocommit = 1;
    EXPECT_EQ(vexa_xa(con_, 7, 0, xid, &result, &n, &ids), -1);
    EXPECT_EQ(diag_code(), VEXA_E_XA_AUTOCOMMIT);
    // Command 0 means the peer has received no such request: autocommit is refused on the client,
    // and no scripted turn is used up.
    EXPECT_EQ(peer.last(NMSG_CMD_XA).cmd, 0);
    con_->autocommit = 0;

    ASSERT_EQ(vexa_xa(con_, 7, 0x10, xid, &result, &n, &ids), 0) << diag_text();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(con_->xa_flag, 1);
    xqpeer::Request r = peer.last(NMSG_CMD_XA);
    // The body is the operation at 64, the 140-byte id at 68 and the flags at 208, which makes 212
    // bytes in all.
    ASSERT_EQ(r.msg.size(), 64u + 4 + 140 + 4);
    EXPECT_EQ(cpu_read_4bytes(r.msg.data() + 64), 7u);
    EXPECT_EQ(memcmp(r.msg.data() + 68, xid, VEXA_XID_LEN), 0);
    EXPECT_EQ(cpu_read_4bytes(r.msg.data() + 208), 0x10u);
    ASSERT_EQ(vexa_xa(con_, 2, 0, xid, &result, &n, &ids), 0);
    EXPECT_EQ(con_->xa_flag, 0);

    ASSERT_EQ(vexa_xa(con_, 5, 0, xid, &result, &n, &ids), 0);
    ASSERT_EQ(n, 2u);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 0x11);
    EXPECT_EQ(ids[140], 0x22);
    // The id array comes from the C heap and belongs to the caller, who releases it with free.
    free(ids);
    ASSERT_EQ(vexa_xa(con_, 5, 0, xid, &result, &n, &ids), 0);
    // An empty recovery still writes both outputs: the count drops from 2 to 0 and the pointer,
    // stale after the free above, becomes null.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ids, nullptr);

    con_->xa_flag = 1;
    EXPECT_EQ(vexa_xa(con_, 6, 0, xid, &result, &n, &ids), -1);
    EXPECT_EQ(result, VEXA_XA_OTHER_HOST);
    EXPECT_EQ(diag_code(), VEXA_XA_OTHER_HOST);
    // The port bytes 0x74 0x14 are little-endian, 0x1474, which is 5236.
    EXPECT_EQ(diag_text(), "[host2]:5236");
    EXPECT_EQ(con_->xa_flag, 1);  // a non-zero XA result leaves the mark alone
    ASSERT_EQ(vexa_xa(con_, 3, 0, xid, &result, &n, &ids), 0);
    // The call itself succeeds with 0 although the XA result is negative, so callers must look at
    // both. Only the other-host result above turns into a failed call.
    EXPECT_EQ(result, -6);

    ASSERT_EQ(vexa_logout(con_), 0);
    stmt_ = nullptr;
    EXPECT_EQ(vexa_xa(con_, 3, 0, xid, &result, &n, &ids), -1);
    EXPECT_EQ(diag_code(), VEXA_E_CON_NOT_OPEN);
}

TEST_F(ConReqPeer, LinksAndRawIo)
{
    xqpeer::Config cfg = scripts();
    cfg.commands[462] = body({'t', 'v'});
    // Raw-I/O answers come back as 271, or as 187 with nothing to copy.
    CmdAnswer ok = body({'o', 'k'}), big = body(Bytes(32, 'x')), none;
    ok.ret = big.ret = 271;
    none.ret = 187;
    cfg.command_turns[65] = {ok, big, none};
    xqpeer::Peer& peer = open(cfg);
    uint8_t buf[128];
    uint32_t len = 0;
    ASSERT_EQ(vexa_link_get_tv(con_, nullptr, "REMOTE_T", 3, buf, sizeof buf, &len), 0);
    // The whole answer is copied, header included: 64 + 2 = 66 bytes. That is why the command is
    // found at offset 4 and the body at 64, and why a buffer of 65 bytes is refused below.
    EXPECT_EQ(len, 66u);
    EXPECT_EQ(cpu_read_2bytes(buf + 4), 462);
    EXPECT_EQ(buf[64], 't');
    EXPECT_EQ(vexa_link_get_tv(con_, "S", "T", 3, buf, 65, &len), -1);
    EXPECT_EQ(diag_code(), VEXA_E_COMM_MSG);

    uint8_t area[16] = {'a', 't', 't'};
    const uint8_t data[2] = {9, 9};
    // The area works both ways: its 3 bytes go out at the end of the request, and the answer is
    // then copied over them. Its length is therefore also the limit for the answer.
    ASSERT_EQ(vexa_rio(con_, VEXA_RIO_OP_ATTACH, data, 2, area, 3), 0) << diag_text();
    xqpeer::Request r = peer.last(NMSG_CMD_RIO);
    ASSERT_GE(r.msg.size(), 3u);
    EXPECT_EQ(Bytes(r.msg.end() - 3, r.msg.end()), (Bytes{'a', 't', 't'}));
    EXPECT_EQ(memcmp(area, "ok", 2), 0);
    // An answer longer than the area is refused.
    EXPECT_EQ(vexa_rio(con_, 1, data, 2, area, sizeof area), -1);
    EXPECT_EQ(diag_code(), VEXA_E_ARGUMENT);
    // Clearing the area first shows that a 187 answer writes nothing into it.
    memset(area, 0, sizeof area);
    ASSERT_EQ(vexa_rio(con_, 1, data, 2, area, sizeof area), 0);
    EXPECT_EQ(area[0], 0);
    // Without a connection there is nowhere to put a diagnostic, and the result is -2 instead of
    // -1.
    EXPECT_EQ(vexa_rio(nullptr, 1, data, 2, area, sizeof area), -2);
}

TEST_F(ConReqPeer, SubscriptionLogs)
{
    xqpeer::Config cfg = scripts();
    cfg.commands[130] = body({});
    cfg.commands[131] = xqpeer::CmdAnswer{-7001, "nothing to clear", {}, {}};
    // Log data that ends with the two times: -1 for the first, 0 for the second.
    Bytes data = {'l', 'o', 'g'};
    // The body is 3 log bytes and two 8-byte times, 19 in all; the caller is told a length of 3
    // because the times are cut off the end.
    data = data + Bytes(8, 0xFF) + Bytes(8, 0);
    cfg.commands[132] = body(data, {{20, 8, 11}, {52, 4, 5}, {56, 1, 6}, {61, 2, 1}});
    xqpeer::Peer& peer = open(cfg);

    // The option word's low half is the first of the three last words and its
    // high half, the compression wish, the third; the caller's word is the second.
    struct Tail {
        uint32_t option, c;
        uint32_t words[3];
    };
    // For 0x00010007 the low half gives 7 and the high half gives 1. The last case shows that the
    // high half is not sign-extended: it arrives as 0xFFFF.
    const Tail tails[] = {
        {0x00000007u, 8, {7, 8, 0}},
        {0x00010007u, 0, {7, 0, 1}},
        {0xFFFFFFFFu, 0x12345678u, {0xFFFF, 0x12345678u, 0xFFFF}},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(t.option);
        ASSERT_EQ(vexa_set_subscribe_log(stmt_, 1, 2, 3, 4, 5, 6, t.option, t.c), 0);
        xqpeer::Request r = peer.last(NMSG_CMD_SET_SUBSCRIBE_LOG);
        ASSERT_EQ(r.msg.size(), 64u + 50);
        // The three words fill the end of the 50-byte body, from offset 38 to 50.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(cpu_read_4bytes(r.msg.data() + 64 + 38 + 4 * i), t.words[i]) << i;
        }
    }

    // An error code from the server makes the call fail with -1, and the code itself is kept in
    // the diagnostics.
    EXPECT_EQ(vexa_clear_subscribe_log(stmt_), -1);
    EXPECT_EQ(diag_code(), -7001);
    EXPECT_EQ(peer.last(NMSG_CMD_CLEAR_SUBSCRIBE).msg.size(), 64u + 6);

    // The log buffer is aligned to 512 bytes; the refused call further down passes an address one
    // byte off and a size of 100.
    alignas(512) static uint8_t buf[1024];
    uint32_t len = 0;
    uint64_t pos[4] = {};
    uint32_t v52 = 0;
    int32_t present = 9;
    xqtime t1{}, t2{};
    ASSERT_EQ(vexa_get_subscribe_log_orderly(stmt_, buf, sizeof buf, &len, pos, &v52, nullptr,
                                             nullptr, &present, &t1, &t2),
              0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(memcmp(buf, "log", 3), 0);
    EXPECT_EQ(pos[0], 11u);
    EXPECT_EQ(v52, 5u);
    EXPECT_EQ(present, 0);
    // The first body word tells the server how much room the caller has.
    EXPECT_EQ(cpu_read_4bytes(peer.last(NMSG_CMD_GET_SUBSCRIBE_ORDERLY).msg.data() + 64),
              sizeof buf);

    const size_t before = peer.requests().size();
    EXPECT_EQ(vexa_get_subscribe_log_singlely(stmt_, 1, buf + 1, 100, &len, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(code(), VEXA_E_ARGUMENT);
    // An unchanged request count proves that the arguments were refused before anything was sent.
    EXPECT_EQ(peer.requests().size(), before);
}

}  // namespace

namespace {

using xqexec::kQuery;

// After a rollback, cursor-rollback behaviour 1 closes every statement's cursor;
// behaviour 2 and commits leave them open.
TEST_F(ConReqPeer, RollbackClosesCursorsWhenAsked)
{
    open(scripts());
    con_->autocommit = 0;
    struct Case {
        const char* what;
        uint32_t behaviour;
        bool rollback;
        uint8_t open_after;
    };
    const Case cases[] = {
        {"rollback, behaviour 1", 1, true, 0},
        {"rollback, behaviour 2", 2, true, 1},
        {"commit, behaviour 1", 1, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A case that leaves the cursor open would get in the way of the next execution, so it is
        // closed first; the third case needs this after the second.
        if (stmt_->cursor_open) {
            ASSERT_EQ(vexa_close_cursor(stmt_), 0);
        }
        ASSERT_EQ(vexa_exec_direct(stmt_, kQuery.c_str()), 0) << code();
        ASSERT_EQ(stmt_->cursor_open, 1);
        con_->cursor_rollback = k.behaviour;
        // The transaction mark is set by hand before each case, so every commit or rollback starts
        // from the same state whatever the query left behind.
        con_->svr_trx = 1;
        ASSERT_EQ(k.rollback ? vexa_rollback(con_) : vexa_commit(con_), 0) << diag_text();
        EXPECT_EQ(stmt_->cursor_open, k.open_after);
    }
}

}  // namespace
