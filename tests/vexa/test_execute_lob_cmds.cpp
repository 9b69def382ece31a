// LOB commands over loopback: the widths a session's LOGIN announced shape the
// requests the peer receives, and the answers pass through the exchange's checks
// before their parsers read them.
#include <string.h>

#include <string>

#include "test_execute_util.h"
#include "test_msg_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_login_int.h"

namespace {

using xqexec::scripts;

using LobPeer = ExecuteLib;

xqpeer::CmdAnswer
body_answer(const Answer& a)
{
    std::vector<uint8_t> m = a.build();
    xqpeer::CmdAnswer out;
    out.body.assign(m.begin() + 64, m.end());
    return out;
}

TEST_F(LobPeer, ReadAndTruncateFollowTheSession)
{
    struct Case {
        const char* what;
        uint8_t llob;
        uint8_t new_lob;
        uint32_t read_body;  // GET_LOB_DATA request body
        uint32_t trunc_body;
        int trailing;  // bytes after the piece in the read answer
        int32_t read_rc;
    };
    const Case cases[] = {
        {"long LOBs", 1, 1, 49 + 12, 23 + 12 + 8, 0, 0},
        {"short LOBs", 0, 1, 41 + 12 + 8, 23 + 12 + 4 + 8, 4, 0},
        {"old LOBs", 0, 0, 41, 23 + 12 + 4 + 8, 0, 0},
        {"answer with stray bytes", 1, 1, 49 + 12, 23 + 12 + 8, 2, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        xqpeer::Config cfg = scripts();
        cfg.llob_flag = k.llob;
        cfg.new_lob_flag = k.new_lob;
        Answer read;
        read.u8(0).u32(4).u16(1).u32(2);
        if (k.llob) {
            read.u64(4);
        } else {
            read.u32(4);
        }
        read.raw("data", 4);
        for (int i = 0; i < k.trailing; i++) {
            read.u8(0);
        }
        cfg.commands[NMSG_CMD_GET_LOB_DATA] = body_answer(read);
        Answer trunc;
        if (k.llob) {
            trunc.u64(2);
        } else {
            trunc.u32(2);
        }
        trunc.u64(55);
        cfg.commands[NMSG_CMD_LOB_TRUNCATE] = body_answer(trunc);
        xqpeer::Peer& peer = open(cfg);

        vhloblctr_t* lob = nullptr;
        ASSERT_EQ(vexa_alloc_lob_locator_inner(con_, &lob), 0);
        lob->svr_side = 0;
        lob->info.total_len = 4;
        memset(lob->info.rowid, 0, sizeof(lob->info.rowid));
        lob->info.rowid[11] = 1;
        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf, nullptr);

        ASSERT_EQ(vexa_req_read_lob(lob, buf, 0, 0), VEXA_W_SUCCESS);
        buf->svr_side = 0;
        int32_t rc = vexa_msg(con_, buf);
        if (k.read_rc == 0) {
            ASSERT_GE(rc, 0);
            int32_t count = 0;
            EXPECT_EQ(vexa_resp_read_lob(lob, buf, &count), 0);
            EXPECT_EQ(lob->info.inrow_len, 4u);
            EXPECT_EQ(memcmp(lob->info.inrow_data, "data", 4), 0);
            EXPECT_EQ(count, k.trailing == 4 ? 0 : -1);
        } else {
            EXPECT_EQ(rc, VEXA_E_COMM_MSG);
        }
        xqpeer::Request r = peer.last(NMSG_CMD_GET_LOB_DATA);
        EXPECT_EQ(r.msg.size() - 64, k.read_body);
        EXPECT_EQ(r.msg[20], NMSG_LOB_DATA_LOB);
        EXPECT_EQ(r.stmt_id, NMSG_STMTID_NONE);

        if (k.read_rc == 0) {
            ASSERT_EQ(vexa_req_lob_trunc(lob, buf, 2, 0), VEXA_W_SUCCESS);
            buf->svr_side = 0;
            ASSERT_GE(vexa_msg(con_, buf), 0);
            int64_t n = 0;
            EXPECT_EQ(vexa_resp_lob_trunc(lob, buf, &n), 0);
            EXPECT_EQ(n, 2);
            EXPECT_EQ(lob->info.blob_id, 55);
            EXPECT_EQ(peer.last(NMSG_CMD_LOB_TRUNCATE).msg.size() - 64, k.trunc_body);
        }
        vexa_release_con_msgbuf(con_, buf);
        vexa_free_lob_locator_low(lob);
        drop_stmt();
        if (con_->login) {
            ASSERT_EQ(vexa_logout(con_), 0);
        }
    }
}

}  // namespace
