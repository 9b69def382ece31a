// LOB commands over loopback: the widths a session's LOGIN announced shape the
// requests the peer receives, and the answers pass through the exchange's checks
// before their parsers read them.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_execute_util.h"
#include "test_msg_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_login_int.h"

namespace {

using xqexec::scripts;

using LobPeer = ExecuteLib;

// Answer builds a complete message, but the peer takes header fields and body separately. The
// first 64 bytes, the header, are therefore cut off, and header fields a test needs are set in
// head.
xqpeer::CmdAnswer
body_answer(const Answer& a)
{
    std::vector<uint8_t> m = a.build();
    xqpeer::CmdAnswer out;
    out.body.assign(m.begin() + 64, m.end());
    return out;
}

// The two flags are announced at LOGIN, so each case logs in afresh against its own peer. It
// builds a read request, checks its size as the peer received it, parses the answer, and does the
// same for a truncate if the read was good.
TEST_F(LobPeer, ReadAndTruncateFollowTheSession)
{
    struct Case {
        const char* what;
        uint8_t llob;
        uint8_t new_lob;
        // Body sizes leave out the 64-byte header. Long and short LOBs both give 61 here, as 49 +
        // 12 and 41 + 12 + 8, and old LOBs 41. The truncate body is 43 bytes with long LOBs and 47
        // otherwise.
        uint32_t read_body;  // GET_LOB_DATA request body
        uint32_t trunc_body;
        // Four bytes after the piece are accepted for short LOBs and read as a count. Two stray
        // bytes make the whole answer invalid.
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
        // This field is 8 bytes wide in a session with long LOBs and 4 otherwise. A parser using
        // the wrong width would look for the piece 4 bytes away from where it is.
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
        // The new length has the width of the session, while the value id 55 after it takes 8
        // bytes in both forms.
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
        // The locator is filled in by hand, since no row was fetched that could have supplied it.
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
            // Four trailing zero bytes are the count 0. When the answer has none, the parser
            // reports -1, so a missing count can be told from a count of zero.
            EXPECT_EQ(count, k.trailing == 4 ? 0 : -1);
        } else {
            // The exchange itself refuses the malformed answer, so the parser is not called on it.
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
            // The locator takes over the id from the answer, and later requests then name that
            // value.
            EXPECT_EQ(lob->info.blob_id, 55);
            EXPECT_EQ(peer.last(NMSG_CMD_LOB_TRUNCATE).msg.size() - 64, k.trunc_body);
        }
        // The buffer, the locator and the statement are given back while the connection still has
        // its session; the logout comes last.
        vexa_release_con_msgbuf(con_, buf);
        vexa_free_lob_locator_low(lob);
        drop_stmt();
        // The logout is made only while a session exists, so the loop can go on even if the
        // refused answer ended it.
        if (con_->login) {
            ASSERT_EQ(vexa_logout(con_), 0);
        }
    }
}

// One exchange of the request in buf on the primary.
int32_t
exchange(vhcon_t* con, msgbuf* buf)
{
    // The side is set again before each send, so a caller can build one request after another in
    // the same buffer.
    buf->svr_side = 0;
    return vexa_msg(con, buf);
}

// One value is followed through length, write, read and truncate, once with each LOB width. What
// one step returns is what the next relies on: the length 7 after the writes, for example, goes
// out with the read request.
TEST_F(LobPeer, StoredValueWrittenReadAndTruncated)
{
    for (uint8_t llob : {0, 1}) {
        SCOPED_TRACE(int(llob));
        xqpeer::Config cfg = scripts();
        cfg.llob_flag = llob;
        cfg.lobs[42].bytes = {'a', 'b', 'c', 'd', 'e'};
        xqpeer::Peer& peer = open(cfg);
        vhloblctr_t* lob = nullptr;
        ASSERT_EQ(vexa_alloc_lob_locator_inner(con_, &lob), 0);
        lob->svr_side = 0;
        lob->info.blob_id = 42;
        memset(lob->info.rowid, 0, sizeof(lob->info.rowid));
        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf, nullptr);

        ASSERT_EQ(vexa_req_get_lob_len(lob, buf, 0), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        ASSERT_EQ(vexa_resp_get_lob_len(lob, buf), 0);
        EXPECT_EQ(lob->info.total_len, 5);
        xqpeer::Request lr = peer.last(NMSG_CMD_GET_LOB_LEN);
        EXPECT_EQ(lr.error, "");
        EXPECT_EQ(lr.get("blob_id"), 42u);

        // Two pieces: the first and the last.
        const uint8_t more[4] = {'X', 'Y', 'Z', 'W'};
        // Offset 3 with 2 bytes replaces "de", so "abcde" becomes "abcXY". The second piece starts
        // at 5, the end of the value, and extends it to "abcXYZW", which is 7 bytes.
        ASSERT_EQ(vexa_req_lob_write(lob, buf, 1, 0, 3, more, 2, 0), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        uint32_t written = 0;
        ASSERT_EQ(vexa_resp_lob_write(lob, buf, &written), 0);
        EXPECT_EQ(written, 2u);
        ASSERT_EQ(vexa_req_lob_write(lob, buf, 0, 1, 5, more + 2, 2, 0), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        ASSERT_EQ(vexa_resp_lob_write(lob, buf, &written), 0);
        EXPECT_EQ(lob->info.total_len, 7);
        EXPECT_EQ(lob->info.row_flag, 1);
        xqpeer::Request wr = peer.last(NMSG_CMD_SET_LOB_DATA);
        EXPECT_EQ(wr.error, "");
        // Neither the first piece nor a middle one: with first 0 and last 1 the peer sees the
        // flags value 2.
        EXPECT_EQ(wr.get("flags"), 2u);
        EXPECT_EQ(wr.get("offset"), 5u);
        EXPECT_EQ(wr.s["data"], "ZW");

        // Reading from offset 1 gives the remaining 6 of 7 bytes in one answer, so read_over is
        // set at once.
        ASSERT_EQ(vexa_req_read_lob(lob, buf, 1, 0), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        int32_t count = 0;
        ASSERT_EQ(vexa_resp_read_lob(lob, buf, &count), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(lob->info.inrow_data), lob->info.inrow_len),
                  "bcXYZW");
        EXPECT_EQ(lob->info.read_over, 1);
        xqpeer::Request rr = peer.last(NMSG_CMD_GET_LOB_DATA);
        EXPECT_EQ(rr.error, "");
        EXPECT_EQ(rr.get("piece"), 32768u);
        // The request carries the length known to the locator, here the 7 left by the last write.
        EXPECT_EQ(rr.get("lob_len"), 7u);

        ASSERT_EQ(vexa_req_read_lob(lob, buf, 7, 0), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        // Offset 7 is the end of the value. This counts as no more data, 100, and not as an error.
        EXPECT_EQ(vexa_resp_read_lob(lob, buf, &count), 100);

        ASSERT_EQ(vexa_req_lob_trunc(lob, buf, 2, 0), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        int64_t n = 0;
        ASSERT_EQ(vexa_resp_lob_trunc(lob, buf, &n), 0);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(peer.last(NMSG_CMD_LOB_TRUNCATE).error, "");

        // A value the server does not hold.
        lob->info.blob_id = 7;
        ASSERT_EQ(vexa_req_get_lob_len(lob, buf, 0), VEXA_W_SUCCESS);
        // The server's refusal arrives in a well-formed answer, so the exchange succeeds and the
        // error appears when the answer is parsed.
        ASSERT_GE(exchange(con_, buf), 0);
        EXPECT_EQ(vexa_resp_get_lob_len(lob, buf), -1);
        // Records are numbered from 1, so the count is the number of the latest one. It is kept on
        // the locator, not on the connection.
        EXPECT_EQ(vexa_get_diag_nth_rec(&lob->diag, lob->diag.count)->code, -2207);
        // Still the length set by the truncate: a failed length request does not change it.
        EXPECT_EQ(lob->info.total_len, 2);

        vexa_release_con_msgbuf(con_, buf);
        vexa_free_lob_locator_low(lob);
        // The statement goes before the logout, so the next round can open a new session from a
        // clean start.
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

TEST_F(LobPeer, BfilePieces)
{
    std::filesystem::path dir = dir_ / "bfiles";
    std::filesystem::create_directories(dir);
    // The temporary stream closes the file at the end of the statement, so the peer finds all 10
    // bytes.
    std::ofstream(dir / "f.bin", std::ios::binary) << "0123456789";
    xqpeer::Config cfg = scripts();
    cfg.bfile_dir = dir.string();
    xqpeer::Peer& peer = open(cfg);
    vhbfile_t* bf = nullptr;
    ASSERT_EQ(vexa_alloc_bfile_low(con_, &bf), 0);
    strcpy(bf->dir, "BDIR");
    strcpy(bf->file, "f.bin");
    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    std::string got;
    uint8_t end = 0;
    // The file is read in pieces of 4, at offsets 0, 4 and 8, giving 4, 4 and 2 bytes. The offset
    // moves on by the count returned, not by the count asked for, and the end flag of the third
    // answer stops the loop.
    for (uint64_t off = 0; end == 0 && off < 100;) {
        ASSERT_EQ(vexa_req_read_bfile(bf, buf, off, 4, 0), 0);
        ASSERT_GE(exchange(con_, buf), 0);
        uint8_t dst[4];
        uint32_t n = 0, n2 = 0;
        int32_t rc = vexa_resp_read_bfile(bf, buf, dst, sizeof(dst), &n, &n2, &end);
        ASSERT_GE(rc, 0);
        got.append(reinterpret_cast<char*>(dst), n);
        off += n;
    }
    EXPECT_EQ(got, "0123456789");
    EXPECT_EQ(end, 1);
    xqpeer::Request r = peer.last(NMSG_CMD_GET_LOB_DATA);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.s["dir"], "BDIR");
    EXPECT_EQ(r.s["file"], "f.bin");
    // The last request starting at 8 shows that no extra one was needed to discover the end.
    EXPECT_EQ(r.get("offset"), 8u);

    // Past the end: no more data.
    ASSERT_EQ(vexa_req_read_bfile(bf, buf, 10, 4, 0), 0);
    ASSERT_GE(exchange(con_, buf), 0);
    uint8_t dst[4];
    uint32_t n = 9, n2 = 9;
    // Reset so that the 1 checked below comes from this answer and not from the loop.
    end = 0;
    EXPECT_EQ(vexa_resp_read_bfile(bf, buf, dst, sizeof(dst), &n, &n2, &end), 100);
    EXPECT_EQ(end, 1);
    vexa_release_con_msgbuf(con_, buf);
    vexa_free_bfile_low(bf);
}

// Each request is built by the library, sent, and compared field by field with what the peer
// decoded. The answers are canned, which leaves the store out of it. The arguments mostly differ
// from one another, so that two swapped fields would show.
TEST_F(LobPeer, StatementDataRequestsAsThePeerDecodesThem)
{
    xqpeer::Config cfg = scripts();
    // The answer's header has 21 bytes, while the one sent with the request has 29. The receiving
    // buffer below is 29 bytes long and holds either.
    std::vector<uint8_t> dhead(21, 0);
    dhead[0] = 2;
    xqpeer::CmdAnswer put2;
    put2.body = dhead;
    cfg.commands[NMSG_CMD_PUT_DATA2] = put2;
    cfg.commands[NMSG_CMD_PUT_DATA] = xqpeer::CmdAnswer();
    cfg.commands[NMSG_CMD_CURSOR_SET_NAME] = xqpeer::CmdAnswer();
    // The numbers differ so that a parser picking the wrong field is noticed: the offset must come
    // out as 5, the last of them, and the data as the 2 bytes of "hi".
    cfg.commands[NMSG_CMD_GET_DATA] =
        body_answer(Answer().u8(1).u32(2).u16(3).u32(4).u16(5).raw("hi", 2));
    xqpeer::CmdAnswer arr = body_answer(Answer().u32(1).raw("z", 1));
    // The number of elements travels in the header at offset 20, not in the body. The body has a
    // length and the bytes for each element.
    arr.head = {{20, 2, 1}};
    cfg.commands[NMSG_CMD_GET_DATA_ARR] = arr;
    xqpeer::Peer& peer = open(cfg);
    // The requests below belong to a statement, and the peer sees its server-side id in them.
    ASSERT_EQ(vexa_prepare2(stmt_, xqexec::kUpdate.c_str()), 0);
    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con_, &cnvt);

    const uint8_t data[3] = {'a', 'b', 'c'};
    // The two 3s are the sizes in bytes and in characters, equal for this text. The 2 is the
    // parameter index.
    ASSERT_EQ(vexa_req_put_data(buf, stmt_, data, 3, 3, 2), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    xqpeer::Request pd = peer.last(NMSG_CMD_PUT_DATA);
    EXPECT_EQ(pd.error, "");
    EXPECT_EQ(pd.get("para_index"), 2u);
    EXPECT_EQ(pd.s["data"], "abc");

    uint8_t mine[29] = {4};
    ASSERT_EQ(vexa_req_put_data2(buf, stmt_, data, 3, 3, 1, mine), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    uint8_t stored[29] = {};
    ASSERT_EQ(vexa_resp_put_data2(&stmt_->diag, buf, &cnvt, stored), 0);
    // The caller's header began with 4, so a 2 here must come from the answer.
    EXPECT_EQ(stored[0], 2);
    xqpeer::Request p2 = peer.last(NMSG_CMD_PUT_DATA2);
    EXPECT_EQ(p2.error, "");
    EXPECT_EQ(p2.s["lob_head"].size(), 29u);
    EXPECT_EQ(p2.get("n_chars"), 3u);

    ASSERT_EQ(vexa_req_set_cur_name(buf, stmt_, "C1", 2, 1), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    xqpeer::Request cn = peer.last(NMSG_CMD_CURSOR_SET_NAME);
    EXPECT_EQ(cn.error, "");
    EXPECT_EQ(cn.s["name"], "C1");
    EXPECT_EQ(cn.get("value"), 1u);
    EXPECT_EQ(cn.stmt_id, vexa_stmt_get_stmtid(stmt_, 0));

    vexa_lob_info li{};
    li.blob_id = 9;
    li.cur_offset = 6;
    ASSERT_EQ(vexa_req_get_data(buf, &li, stmt_, 0, 31616), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    uint8_t dst[8];
    uint32_t n = 0;
    ASSERT_EQ(vexa_resp_get_data(&stmt_->diag, &li, buf, dst, sizeof(dst), &n, &cnvt), 0);
    EXPECT_EQ(n, 2u);
    // The offset goes out as 6 and is replaced by the one in the answer, from which the next read
    // would continue.
    EXPECT_EQ(li.cur_offset, 5u);
    xqpeer::Request gd = peer.last(NMSG_CMD_GET_DATA);
    EXPECT_EQ(gd.error, "");
    EXPECT_EQ(gd.get("blob_id"), 9u);
    EXPECT_EQ(gd.get("pos"), 6u);
    EXPECT_EQ(gd.get("want"), 31616u);

    vexa_simple_outrow_lob_info e{};
    e.blob_id = 11;
    e.clob = 1;
    ASSERT_EQ(vexa_req_get_data_arr(buf, 1, &e, stmt_, 1), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    xqpeer::Request ga = peer.last(NMSG_CMD_GET_DATA_ARR);
    EXPECT_EQ(ga.error, "");
    EXPECT_EQ(ga.get("num"), 1u);
    EXPECT_EQ(ga.get("e0.blob_id"), 11u);
    EXPECT_EQ(ga.get("e0.clob"), 1u);
    vexa_release_con_msgbuf(con_, buf);
}

}  // namespace

namespace {

// Pieces put on the server build values of the session's store, which the
// length, piecewise and array reads then serve.
TEST_F(LobPeer, PutPiecesFillTheStore)
{
    xqpeer::Config cfg = scripts();
    xqpeer::Peer& peer = open(cfg);
    ASSERT_EQ(vexa_prepare2(stmt_, xqexec::kUpdate.c_str()), 0);
    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(buf, nullptr);
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con_, &cnvt);

    // A fresh header, then the header the server answered with.
    uint8_t head[29];
    // Bytes 1 to 8 hold the id of the value and bytes 9 to 12 its length. All bits set stand for
    // an id not given yet, and the length starts at 0.
    memset(head, 0xFF, sizeof(head));
    head[0] = 2;
    cpu_write_4bytes(head + 9, 0);
    const char* pieces[] = {"abc", "defg"};
    // Each answer overwrites head, so the second piece goes out with the id the server gave to the
    // first. That is what joins them: 3 + 4 = 7 bytes under one id. Sending the fresh header twice
    // would not name the first value.
    for (const char* p : pieces) {
        const auto n = static_cast<uint32_t>(strlen(p));
        ASSERT_EQ(
            vexa_req_put_data2(buf, stmt_, reinterpret_cast<const uint8_t*>(p), n, n, 1, head),
            VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        ASSERT_EQ(vexa_resp_put_data2(&stmt_->diag, buf, &cnvt, head), 0);
    }
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(cpu_read_4bytes(head + 9), 7u);
    // Kept for the reads below, which name the value by this id.
    const uint64_t id = cpu_read_lint64(head + 1);

    // A stale header names no value.
    uint8_t stale[21] = {2};
    cpu_write_lint64(stale + 1, id + 100);
    ASSERT_EQ(vexa_req_put_data2(buf, stmt_, stale, 1, 1, 1, stale), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    uint8_t out[29];
    // The exchange went through, and the refusal comes out when the answer is parsed.
    EXPECT_EQ(vexa_resp_put_data2(&stmt_->diag, buf, &cnvt, out), -1);

    // PUT_DATA pieces of one parameter gather in one value.
    for (const char* p : pieces) {
        const auto n = static_cast<uint32_t>(strlen(p));
        // This command carries no header, so the parameter index 2 is what ties the pieces
        // together on the server.
        ASSERT_EQ(vexa_req_put_data(buf, stmt_, reinterpret_cast<const uint8_t*>(p), n, n, 2),
                  VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
    }

    // Piecewise reads continue where the last answer ended.
    vexa_lob_info li{};
    li.blob_id = static_cast<int64_t>(id);
    std::string got;
    uint8_t over = 0;
    // Asking for 3 at a time gives "abc", "def" and "g". The locator carries the offset from one
    // answer to the next request, and the end flag stops the loop before the limit of 4 rounds.
    for (int i = 0; i < 4 && over == 0; i++) {
        ASSERT_EQ(vexa_req_get_data(buf, &li, stmt_, 0, 3), VEXA_W_SUCCESS);
        ASSERT_GE(exchange(con_, buf), 0);
        uint8_t dst[8];
        uint32_t n = 0;
        ASSERT_EQ(vexa_resp_get_data(&stmt_->diag, &li, buf, dst, sizeof(dst), &n, &cnvt), 0);
        got.append(reinterpret_cast<char*>(dst), n);
        over = li.read_over;
    }
    EXPECT_EQ(got, "abcdefg");

    // The parser of the array answer stores its elements in the result set of the statement's
    // cursor. The statement has no such cursor here, so one on the stack takes its place for this
    // exchange.
    vexa_cursor cur{};
    vexa_lob_rs set;
    vexa_init_lob_rs(&set);
    cur.lob_rs = &set;
    vexa_cursor* keep = stmt_->cursor;
    stmt_->cursor = &cur;
    vexa_simple_outrow_lob_info refs[2]{};
    // The second id is one higher because the server numbers its values in turn and the refused
    // stale header created none.
    refs[0].blob_id = id;
    refs[0].row = 4;
    refs[1].blob_id = id + 1;  // the PUT_DATA value
    refs[1].row = 5;
    ASSERT_EQ(vexa_req_get_data_arr(buf, 2, refs, stmt_, 1), VEXA_W_SUCCESS);
    ASSERT_GE(exchange(con_, buf), 0);
    ASSERT_EQ(vexa_resp_get_data_arr(buf, stmt_, 2, refs), 0);
    ASSERT_EQ(set.element_count, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(set.elements[0].data), set.elements[0].length),
              "abcdefg");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(set.elements[1].data), set.elements[1].length),
              "abcdefg");
    // The row number of the reference is carried over to its element, so a caller can match data
    // to rows.
    EXPECT_EQ(set.elements[1].row, 5);
    EXPECT_EQ(peer.last(NMSG_CMD_GET_DATA_ARR).error, "");
    // The element data has to be freed while set is still there. The statement then gets its own
    // cursor back, because cur ends with this function and the fixture goes on using the
    // statement.
    vexa_free_lob_rs_elmts(&set);
    stmt_->cursor = keep;
    vexa_release_con_msgbuf(con_, buf);
}

}  // namespace
