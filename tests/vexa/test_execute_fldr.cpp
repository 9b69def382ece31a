// The loader's requests over loopback: what the peer decodes from each request,
// what the answers hand back, and the failures that leave one record on the
// connection.
#include <string.h>

#include "test_execute_util.h"
#include "vexa/vexa_cursor_int.h"
#include "xq/cpu.h"
#include "xqvexa.h"

namespace {

using xqexec::scripts;
using xqpeer::Bytes;
using xqpeer::CmdAnswer;
using xqpeer::HeadField;

using FldrPeer = ExecuteLib;

// Builds a successful answer. Each head entry is an offset in the message header, a width in bytes
// and a value: {20, 2, 3} puts 3 into the two bytes at offset 20. The body follows the header.
CmdAnswer
answer(std::vector<HeadField> head, Bytes body = {})
{
    CmdAnswer a;
    a.head = std::move(head);
    a.body = std::move(body);
    return a;
}

// Builds a server error without a body. The client is expected to turn code and text into one
// diagnostic record, which the tests read through diag_code() and diag_text().
CmdAnswer
refusal(int32_t code, const std::string& text)
{
    CmdAnswer a;
    a.sqlcode = code;
    a.errtext = text;
    return a;
}

TEST_F(FldrPeer, Descriptions)
{
    xqpeer::Config cfg = scripts();
    // The fields return through the output arguments in the order of their offsets: 3, 1 and 0 for
    // the counts, then 2 for huge, 1 for hash, 1 for dpc and 12 for the version.
    cfg.commands[53] = answer(
        {{20, 2, 3}, {22, 2, 1}, {24, 2, 0}, {26, 1, 2}, {27, 1, 1}, {28, 1, 1}, {29, 2, 12}},
        {'t', 'a', 'b'});
    cfg.commands[122] = answer({{20, 4, 2}}, {'i', 'x'});
    cfg.commands[112] = answer({{20, 2, 0x0102}}, {'m'});
    cfg.commands[120] = answer({{20, 2, 1}, {28, 1, 1}},
                               {0, 1, 0, 'S', 1, 0, 'T', 1, 0, 'C', 1, 2, 3, 4, 5, 6, 7, 8});
    xqpeer::Peer& peer = open(cfg);
    uint8_t buf[64];
    uint32_t len = 0;

    uint16_t nc = 0, nh = 0, nv = 0;
    int32_t huge = 0, hash = 0, dpc = 0;
    // In and out: the request carries 11 to the server, and the answer's 12 replaces it.
    int16_t ver = 11;
    ASSERT_EQ(vexa_fldr_get_table_info(con_, 1, "SYSDBA", "ORDERS", 0, &nc, &nh, &nv, buf,
                                       sizeof buf, &len, &huge, &hash, &dpc, &ver),
              0)
        << diag_text();
    EXPECT_EQ(nc, 3);
    EXPECT_EQ(nh, 1);
    EXPECT_EQ(nv, 0);
    EXPECT_EQ(huge, 2);
    EXPECT_EQ(hash, 1);
    EXPECT_EQ(dpc, 1);
    EXPECT_EQ(ver, 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "tab");
    xqpeer::Request r = peer.last(53);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.s["schema"], "SYSDBA");
    EXPECT_EQ(r.s["table"], "ORDERS");
    EXPECT_EQ(r.get("version"), 11u);
    EXPECT_EQ(r.get("flag_a"), 1u);
    EXPECT_EQ(r.get("flag_b"), 0u);

    uint32_t n_index = 0;
    ASSERT_EQ(vexa_fldr_get_index_info(con_, "S", "T", 1, 0, 7, &n_index, buf, sizeof buf, &len),
              0);
    // Both values are 2 but have different sources: the first is the header field at offset 20,
    // the second the length of the body "ix".
    EXPECT_EQ(n_index, 2u);
    EXPECT_EQ(len, 2u);
    r = peer.last(122);
    EXPECT_EQ(r.get("flag1"), 1u);
    EXPECT_EQ(r.get("option"), 7u);

    ASSERT_EQ(vexa_fldr_get_mpp_info(con_, 1, "S", "T", 2, 3, buf, sizeof buf, &len), 0);
    // The result is longer than the body: the one body byte is followed by the 2-byte header field
    // from offset 20, so 1 + 2 = 3.
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(buf[0], 'm');
    EXPECT_EQ(cpu_read_2bytes(buf + 1), 0x0102);
    r = peer.last(112);
    EXPECT_EQ(r.get("lan_mode"), 2u);
    EXPECT_EQ(r.get("load_mode"), 3u);
    EXPECT_EQ(r.get("flag"), 1u);

    uint16_t cols = 0;
    ASSERT_EQ(vexa_fldr_get_col_info(con_, "S", "T", buf, sizeof buf, &len, &cols, &dpc), 0)
        << diag_text();
    EXPECT_EQ(cols, 1);
    // One byte, three names of 3 bytes each (a 2-byte length and one letter) and 8 more bytes make
    // 1 + 9 + 8 = 18, the whole body.
    EXPECT_EQ(len, 18u);
    EXPECT_EQ(peer.last(120).s["table"], "T");
}

TEST_F(FldrPeer, LoadRoad)
{
    xqpeer::Config cfg = scripts();
    cfg.commands[111] = answer({});
    cfg.commands[118] = answer({});
    cfg.commands[124] = answer({});
    cfg.commands[113] = answer({});
    // command_turns gives successive answers to the same command: the first insert is accepted,
    // the second refused.
    cfg.command_turns[55] = {answer({}), refusal(-6407, "row data refused")};
    cfg.commands[56] = answer({{20, 4, 4}}, {'c', 'l'});
    xqpeer::Peer& peer = open(cfg);

    const uint8_t seq[6] = {1, 2, 3, 4, 5, 6};
    uint8_t index[4 + 9] = {1, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The call takes no length for this block, so the block has to state its own: the leading 6
    // counts its 4 length bytes and the 2 bytes after them. All 6 are sent.
    uint8_t colblk[6] = {6, 0, 0, 0, 'c', 'b'};
    ASSERT_EQ(vexa_fldr_set(con_, "S", "T", 1, 2, 3, 1000, 5, 2, 7, 8, 9, 10, "DIR", 11, 12, 1, 1,
                            3, 1, seq, index, colblk),
              0)
        << diag_text();
    xqpeer::Request r = peer.last(111);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.get("bdta_sz"), 1000u);
    // This is the 2 that the request for the sub-table below sends as well, with 0x100 added in
    // this one.
    EXPECT_EQ(r.get("nompp"), 0x102u);
    EXPECT_EQ(r.get("n_bldrs"), 12u);
    EXPECT_EQ(r.s["third"], "DIR");
    EXPECT_EQ(r.get("opt1"), 1u);
    EXPECT_EQ(r.get("opt3"), 3u);
    EXPECT_EQ(r.get("n_seq"), 1u);
    // The literal is split because "\x00cb" would be read as a single hex escape. The explicit
    // length 6 is needed since the string contains zero bytes.
    EXPECT_EQ(r.s["cols"], std::string("\x06\x00\x00\x00"
                                       "cb",
                                       6));

    ASSERT_EQ(vexa_fldr_set_huge_sub(con_, "S", "T_P1", 1, 2, 3, 1000, 5, 2, 7, 8, 9, 10, "DIR", 11,
                                     12, 1),
              0);
    r = peer.last(118);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.s["table"], "T_P1");
    EXPECT_EQ(r.get("nompp"), 2u);

    const uint8_t block[3] = {7, 8, 9};
    ASSERT_EQ(vexa_fldr_nset(con_, 7, block, 3), 0);
    EXPECT_EQ(peer.last(124).get("msg_ver"), 7u);
    ASSERT_EQ(vexa_fldr_fresh_identity(con_, "S", "T", 42), 0);
    EXPECT_EQ(peer.last(113).get("value"), 42u);

    const uint8_t rows[4] = {1, 2, 3, 4};
    ASSERT_EQ(vexa_fldr_insert(con_, 5, rows, 4), 0);
    r = peer.last(55);
    EXPECT_EQ(r.get("act_id"), 5u);
    EXPECT_EQ(r.s["data"], std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(vexa_fldr_insert(con_, 6, rows, 4), -1);
    EXPECT_EQ(diag_code(), -6407);
    EXPECT_EQ(diag_text(), "row data refused");
    const size_t before = peer.requests().size();
    // An id of -1 without rows sends no insert at all. The only command that reaches the peer is a
    // commit.
    ASSERT_EQ(vexa_fldr_insert(con_, -1, nullptr, 0), 0);
    EXPECT_EQ(cmds_after(peer, before), std::vector<uint16_t>{NMSG_CMD_COMMIT});

    // Set to 0 so that the 1 checked after the clear must have been written by it.
    con_->no_open_trx = 0;
    uint8_t buf[8];
    uint32_t count = 0, len = 0;
    ASSERT_EQ(vexa_fldr_clear(con_, 1, &count, buf, sizeof buf, &len), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(peer.last(56).get("cmd"), 1u);
    EXPECT_EQ(con_->no_open_trx, 1);
    // An answer longer than the caller's buffer: nothing copied, the count 0.
    count = 9;
    // The answer has 2 body bytes and the buffer holds 1. The call fails as a whole, and the 9 put
    // into count above shows that it is reset.
    EXPECT_EQ(vexa_fldr_clear(con_, 0, &count, buf, 1, &len), -1);
    EXPECT_EQ(diag_code(), VEXA_E_COMM_MSG);
    EXPECT_EQ(count, 0u);
}

TEST_F(FldrPeer, LobPieces)
{
    xqpeer::Config cfg = scripts();
    // The header argument works both ways: the caller's 29 bytes go out with the data, and the 29
    // bytes of the answer overwrite them. The 0x5A filling makes the replaced header easy to tell
    // from the one sent.
    Bytes stored(29, 0x5A);
    cpu_write_4bytes(stored.data() + 9, 0xFFFFFFFFu);
    cfg.commands[63] = answer({}, stored);
    xqpeer::Peer& peer = open(cfg);

    uint8_t head[29] = {2};
    cpu_write_4bytes(head + 9, 0xFFFFFFFFu);
    const uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(vexa_fldr_put_lob(con_, "SCH", "TAB", 4, head, 1, data, 5), 0) << diag_text();
    xqpeer::Request r = peer.last(63);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.s["schema"], "SCH");
    EXPECT_EQ(r.get("col"), 4u);
    EXPECT_EQ(r.s["head"].size(), 29u);
    EXPECT_EQ(r.s["data"], "hello");
    EXPECT_EQ(Bytes(head, head + 29), stored);

    int32_t flag = -1;
    EXPECT_EQ(vexa_fldr_get_lob_flag(con_, &flag), 0);
    EXPECT_EQ(flag, 1);
    // Without a connection there is nowhere to keep a record, so the return value is -2. The calls
    // after the logout below still have one and return -1.
    EXPECT_EQ(vexa_fldr_get_lob_flag(nullptr, &flag), -2);
    ASSERT_EQ(vexa_logout(con_), 0);
    EXPECT_EQ(vexa_fldr_put_lob(con_, "SCH", "TAB", 4, head, 1, data, 5), -1);
    EXPECT_EQ(diag_code(), VEXA_E_CON_NOT_OPEN);
    EXPECT_EQ(vexa_fldr_get_lob_flag(con_, &flag), -1);
    stmt_ = nullptr;  // freed with the session
}

TEST_F(FldrPeer, FastInsertCheck)
{
    xqpeer::Config cfg = scripts();
    // The body is a 4-byte flag 1, a 4-byte length 6 with "SYSDBA", a 4-byte length 2 with "T1", a
    // 2-byte column count 2 and the 2-byte column numbers 1 and 3.
    Bytes yes = {1,   0, 0, 0, 6, 0,   0,   0, 'S', 'Y', 'S', 'D', 'B',
                 'A', 2, 0, 0, 0, 'T', '1', 2, 0,   1,   0,   3,   0};
    Bytes other = yes;
    other[0] = 2;
    cfg.command_turns[23] = {answer({}, yes), answer({}, other), refusal(-2106, "invalid table")};
    xqpeer::Peer& peer = open(cfg);
    int32_t flag = -1;
    char schema[129], table[129];
    uint16_t cols[4];
    // In and out: it goes in as the capacity of cols and comes back as the number of columns, here
    // 2. It therefore has to be set to 4 again before the next call.
    uint16_t n = 4;
    ASSERT_EQ(vexa_get_table_fast_insert_info(stmt_, &flag, schema, table, &n, cols), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(schema, "SYSDBA");
    EXPECT_STREQ(table, "T1");
    ASSERT_EQ(n, 2);
    EXPECT_EQ(cols[1], 3);
    EXPECT_EQ(peer.last(23).stmt_id, vexa_stmt_get_stmtid(stmt_, 0));

    // Any flag other than 1 is reported as 0.
    n = 4;
    ASSERT_EQ(vexa_get_table_fast_insert_info(stmt_, &flag, schema, table, &n, cols), 0);
    EXPECT_EQ(flag, 0);
    // The second body still lists two columns, but with the flag not 1 none of them are reported.
    EXPECT_EQ(n, 0);
    // A refusal is not an answer of this command: validation drops it.
    EXPECT_EQ(vexa_get_table_fast_insert_info(stmt_, &flag, schema, table, &n, cols), -1);
    // The server's -2106 does not come through here, unlike the refusal of command 53 in
    // RefusalsAndNames, where the caller sees the server's own code and text.
    EXPECT_EQ(code(), VEXA_E_COMM_MSG);
}

TEST_F(FldrPeer, RefusalsAndNames)
{
    xqpeer::Config cfg = scripts();
    cfg.commands[53] = refusal(-2106, "invalid table name [T9]");
    cfg.commands[121] = refusal(-2207, "no column functions");
    cfg.commands[55] = answer({});
    xqpeer::Peer& peer = open(cfg);
    uint8_t buf[129];
    uint32_t len = 0;
    uint16_t nc = 0, nh = 0, nv = 0;
    int32_t huge = 0, hash = 0, dpc = 0;
    int16_t ver = 11;
    EXPECT_EQ(vexa_fldr_get_table_info(con_, 1, "S", "T9", 0, &nc, &nh, &nv, buf, sizeof buf, &len,
                                       &huge, &hash, &dpc, &ver),
              -1);
    EXPECT_EQ(diag_code(), -2106);
    EXPECT_EQ(diag_text(), "invalid table name [T9]");
    // A refused request leaves the caller's version as it was.
    EXPECT_EQ(ver, 11);

    const uint8_t names[] = {4, 0, 1, 0, 'S', 1, 0, 'T'};
    EXPECT_EQ(vexa_fldr_col_fun_info(con_, names, sizeof names, buf, sizeof buf, &len), -1);
    EXPECT_EQ(diag_code(), -2207);
    EXPECT_EQ(diag_text(), "no column functions");
    // The value sent equals the number in the first two bytes of names. Two names follow it, each
    // with a 2-byte length.
    EXPECT_EQ(peer.last(121).get("value"), 4u);

    // A name that does not fit after conversion: nothing is sent.
    const std::string big(3000, 'n');
    const size_t before = peer.requests().size();
    EXPECT_EQ(vexa_fldr_fresh_identity(con_, big.c_str(), "T", 1), -1);
    EXPECT_EQ(diag_code(), VEXA_E_SCHEMA_NAME);
    // An unchanged request count proves that the name is checked before anything goes out.
    EXPECT_EQ(peer.requests().size(), before);

    // The loader's own complete message goes out as it stands.
    std::vector<uint8_t> msg(64 + 3 + 4, 0);
    // The caller fills the header itself: command 55 at offset 4, the body length 3 at offset 6,
    // the id 99 at offset 20. The body starts at offset 64, so the message length passed below is
    // 64 + 3 = 67.
    cpu_write_4bytes(msg.data(), 0xFFFFFFFFu);
    cpu_write_2bytes(msg.data() + 4, 55);
    cpu_write_4bytes(msg.data() + 6, 3);
    cpu_write_4bytes(msg.data() + 20, 99);
    msg[64] = 'a';
    msg[65] = 'b';
    msg[66] = 'c';
    ASSERT_EQ(vexa_fldr_insert_direct(con_, msg.data(), 67), 0) << diag_text();
    xqpeer::Request r = peer.last(55);
    EXPECT_EQ(r.get("act_id"), 99u);
    EXPECT_EQ(r.s["data"], "abc");
    // 10 bytes are fewer than the 64 of a header, so the message is refused as a bad argument.
    EXPECT_EQ(vexa_fldr_insert_direct(con_, msg.data(), 10), -1);
    EXPECT_EQ(diag_code(), VEXA_E_PARAMETER_VALUE);
    EXPECT_EQ(vexa_fldr_insert_direct(nullptr, msg.data(), 67), -2);
    EXPECT_EQ(vexa_fldr_stmt_set_inner(nullptr, 1), -2);
    EXPECT_EQ(vexa_fldr_stmt_set_inner(stmt_, 1), 0);
    EXPECT_EQ(stmt_->inner, 1);
}

}  // namespace

namespace {

// Unloading a real table of the SQLite mode: 2,500 rows in packed blocks of 1,000.
TEST_F(FldrPeer, UnloadInBlocks)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    open(cfg);
    ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE T(A INT, B VARCHAR(32))"), 0) << code();
    // The recursive query generates the numbers 1 to 2500, so one statement fills the table.
    ASSERT_EQ(vexa_exec_direct(stmt_, "INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL "
                                      "SELECT X + 1 FROM N WHERE X < 2500) "
                                      "SELECT X, 'row ' || X FROM N"),
              0)
        << code();
    uint32_t len = 7;
    uint8_t one[1];
    // Nothing has been selected yet, so the call is out of sequence. The length is reset from 7 to
    // 0 even so.
    EXPECT_EQ(vexa_fldr_get_bdta(stmt_, one, 1, &len), -1);
    EXPECT_EQ(code(), VEXA_E_SEQUENCE);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(vexa_fldr_select(stmt_, nullptr, 1000), -1);
    EXPECT_EQ(code(), VEXA_E_PARAMETER_VALUE);

    ASSERT_EQ(vexa_fldr_select(stmt_, "SELECT A, B FROM T ORDER BY A", 1000), 0) << code();
    std::vector<uint8_t> buf(1 << 20);
    std::vector<int64_t> per_block;
    int64_t rows = 0;
    // The limit of 10 rounds ends the test if the end of data is never reported. Four are enough
    // when the blocks are full.
    for (int i = 0; i < 10; i++) {
        // One byte short first: the needed length, and the same block after.
        int32_t rc = vexa_fldr_get_bdta(stmt_, buf.data(), 1, &len);
        // 100 means that there are no more rows.
        if (rc == 100) {
            break;
        }
        ASSERT_EQ(rc, -503) << code();
        const uint32_t need = len;
        // Asking again with one byte too few must give the same length, which shows that a refused
        // call does not use up the block.
        ASSERT_EQ(vexa_fldr_get_bdta(stmt_, buf.data(), need - 1, &len), -503);
        EXPECT_EQ(len, need);
        ASSERT_EQ(vexa_fldr_get_bdta(stmt_, buf.data(), static_cast<uint32_t>(buf.size()), &len), 0)
            << code();
        EXPECT_EQ(len, need);
        // position counts the rows delivered so far, so the difference is the size of this block.
        // Full blocks would give positions 1000, 2000 and 2500, and sizes 1000, 1000 and 500.
        per_block.push_back(stmt_->cursor->position - rows);
        rows = stmt_->cursor->position;
    }
    // The server cuts its packages at the block size the select asked for.
    EXPECT_GE(per_block.size(), 3u);
    // 2500 rows in blocks of at most 1000 need three blocks or more, and no block may be empty.
    for (int64_t n : per_block) {
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 1000);
    }
    EXPECT_EQ(rows, 2500);
    EXPECT_EQ(vexa_fldr_get_bdta(stmt_, buf.data(), static_cast<uint32_t>(buf.size()), &len), 100);
    // Reading to the end does not close the cursor, so a second select on the same statement is
    // refused.
    EXPECT_EQ(vexa_fldr_select(stmt_, "SELECT A FROM T", 1000), -1);
    EXPECT_EQ(code(), VEXA_E_CURSOR_STATE);
}

}  // namespace
