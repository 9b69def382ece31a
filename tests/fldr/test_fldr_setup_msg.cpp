/*
 * Checks the bytes the loader sends for table set-up, sub-tables, clearing, index reset and
 * sequence values against messages written out by hand. SetupInst supplies an instance with known
 * options, four columns and one index entry, and Put writes the expected message next to it. The
 * builder functions are called directly first and their results compared whole. The later tests
 * run the requests themselves, once with no connection, to see what the loader's own state does
 * when a send fails, and once against a local peer that records what arrives.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq/err.h"
#include "xq_peer.h"

namespace {

using fldr_test::ReadyInst;
using fldr_test::VexaScope;
using Bytes = std::vector<uint8_t>;

// Appends little-endian values to b and returns itself, so a message is written as one chain in
// wire order.
struct Put {
    Bytes b;
    Put& u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Relies on u8 keeping just the low byte: u32(10000) is 0x2710 and goes out as 10 27 00 00.
    Put& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Put& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    // A text is a two-byte length followed by the bytes, without a terminator: "T9" becomes 02 00
    // 'T' '9'.
    Put& text(const std::string& t)
    {
        u16(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    Put& raw(const Bytes& r)
    {
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
};

// A (SUBSTRB(:d, 2, 5) from column 3), B (SYSDATE FORMAT 'YYYY'), C (s.q.NEXTVAL),
// D without a function; one index; the server speaks version v.
struct SetupInst : ReadyInst {
    explicit SetupInst(uint16_t v) : ReadyInst({{"A", 2}, {"B", 14}, {"C", 7}, {"D", 2}})
    {
        fldr_inst* i = get();
        i->svr_msg_version = v;
        i->server_code = 1;
        i->opts.local_code = 1;
        i->opts.set_identity = 1;
        i->opts.sorted = 0;
        i->opts.index_option = 2;
        i->opts.bdta_size = 10000;
        i->opts.character_code = 1;
        i->opts.bldr_num = 4;
        i->opts.conflict_flag = 2;
        i->opts.flush_flag = 1;
        i->opts.parallel = 0;
        strcpy(i->opts.lob_directory, "/l");
        i->opts.client_lob = 0;
        i->opts.compatible_mode = 0;
        memset(cols, 0, sizeof(cols));
        cols[0].fun_kind = FLDR_FUN_SUBSTRB;
        cols[0].fun.sub_start = 2;
        cols[0].fun.sub_len = 5;
        cols[0].fun.src_col = 3;
        cols[1].fun_kind = FLDR_FUN_SYSDATE;
        strcpy(cols[1].fun.fmt, "YYYY");
        cols[2].fun_kind = FLDR_FUN_SEQ;
        strcpy(cols[2].fun.sch_name, "s");
        strcpy(cols[2].fun.seq_name, "q");
        cols[3].fun_kind = FLDR_FUN_NONE;
        for (int c = 0; c < 4; c++) {
            // The table points into this object's own cols array, so the object has to stay where
            // it is while the instance is in use.
            i->table.cols[c].load_col = &cols[c];
        }
        i->table.stamp1 = 0x11111111;
        i->table.stamp2 = 0x22222222;
        memset(i->table.stamp3, 0x33, sizeof(i->table.stamp3));
        // One index entry in wire form, 9 bytes: 33, then 1001 (0x3E9) as E9 03 00 00, then the
        // state byte 1.
        const uint8_t entry[9] = {33, 0, 0, 0, 0xE9, 0x03, 0, 0, 1};
        EXPECT_EQ(fldr_parse_index_info(i, 1, entry, 9, 0), 0);
        // The count is a field of its own beside the parsed list, so the two can disagree; a later
        // test sets it to 5 over a single entry.
        i->index_info.n_index = 1;
        // The endpoint is only zeroed and given a table and a pool. A test that needs a connection
        // or a diagnostic area sets it itself.
        memset(&ep, 0, sizeof(ep));
        ep.table = &i->table;
        ep.mem = i->mem;
    }
    fldr_col cols[4];
    fldr_send_ep ep;
};

// The expected column-function block: total length, number of entries, then one entry per column
// that has a function, each led by the column's index. D has none and so gets no entry, which
// makes the count 3 for four columns.
Bytes
col_blob(uint16_t v)
{
    Put entries;
    entries.u16(0).u16(7).u8(0).u8(1).u32(2).u32(5).u16(3);
    entries.u16(1).u16(3);
    // Only from version 10 on does the SYSDATE entry carry its format, which adds 7 bytes: a zero
    // byte, the length and "YYYY".
    if (v >= 10) {
        entries.u8(0).text("YYYY");
    }
    entries.u16(2).u16(4).u8(0).text("s").text("q");
    Put blob;
    // The length includes its own 4 bytes and the 2 of the count. With entries of 16, 4 and 11
    // bytes it is 37, and 44 from version 10 on.
    blob.u32(static_cast<uint32_t>(6 + entries.b.size())).u16(3).raw(entries.b);
    return blob.b;
}

TEST(FldrSetupMsg, SetUpMessageByVersion)
{
    for (uint16_t v : {7, 8, 9, 10, 11}) {
        SCOPED_TRACE(v);
        SetupInst inst(v);
        Put want;
        // The 3 is the set id passed to the builder below; 10000 and the 4 are bdta_size and
        // bldr_num from the options.
        want.u8(1).u8(0).u8(2).u8(0).u32(10000).u32(1).u16(3).u16(4).u32(2).u8(1).u8(0);
        want.text("SYSDBA").text("T9").text("/l");
        want.u32(1).u32(33).u32(1001).u8(1);
        want.raw(col_blob(v));
        // The table stamps close the message from version 9 on and take 4 + 4 + 13 = 21 bytes. The
        // whole message is thus 88 bytes for versions 7 and 8, 109 for 9 and 116 for 10 and 11.
        if (v >= 9) {
            want.u32(0x11111111).u32(0x22222222).raw(Bytes(13, 0x33));
        }
        uint32_t len = 0;
        ASSERT_EQ(fldr_calc_nset_msg_len(inst.get(), &inst.ep, "T9", &len), 0);
        // The computed length has to match the bytes written exactly, so a field added to the
        // message must be added to the length calculation too.
        EXPECT_EQ(len, want.b.size());
        EXPECT_EQ(fldr_set_col_info_calc_len(inst.get()), col_blob(v).size());
        uint8_t* m = nullptr;
        uint32_t got = 0;
        ASSERT_EQ(fldr_nset_build_msg(inst.get(), &inst.ep, "T9", 3, &m, &got), 0);
        EXPECT_EQ(Bytes(m, m + got), want.b);
        // The message comes from the instance's pool and belongs to the caller, who gives it back
        // there.
        fldr_mem_free(fldr_get_env(), inst->mem, m);

        uint8_t* blob = nullptr;
        ASSERT_EQ(fldr_set_col_info(inst.get(), &blob), 0);
        EXPECT_EQ(Bytes(blob, blob + col_blob(v).size()), col_blob(v));
        fldr_mem_free(fldr_get_env(), inst->mem, blob);
    }
}

TEST(FldrSetupMsg, BlobsAndSubTableMessage)
{
    ReadyInst plain({{"X", 2}});
    plain->svr_msg_version = 11;
    uint8_t* blob = nullptr;
    ASSERT_EQ(fldr_set_col_info(plain.get(), &blob), 0);
    // With no column functions the block is still sent as a bare header: length 6, count 0.
    EXPECT_EQ(Bytes(blob, blob + 6), (Bytes{6, 0, 0, 0, 0, 0}));
    fldr_mem_free(fldr_get_env(), plain->mem, blob);
    ASSERT_EQ(fldr_set_index_info(plain.get(), &blob), 0);
    EXPECT_EQ(Bytes(blob, blob + 4), (Bytes{0, 0, 0, 0}));
    fldr_mem_free(fldr_get_env(), plain->mem, blob);
    // For this old version the call succeeds but yields no block at all. The pointer still held
    // the freed block from above, so the null shows that the call wrote it, and callers must
    // expect null along with a 0 result.
    plain->svr_msg_version = 1;
    ASSERT_EQ(fldr_set_col_info(plain.get(), &blob), 0);
    EXPECT_EQ(blob, nullptr);

    // A count the list does not back is cut to the entries written.
    SetupInst inst(11);
    inst->index_info.n_index = 5;
    ASSERT_EQ(fldr_set_index_info(inst.get(), &blob), 0);
    EXPECT_EQ(Bytes(blob, blob + 13), (Put{}.u32(1).u32(33).u32(1001).u8(1).b));
    fldr_mem_free(fldr_get_env(), inst->mem, blob);

    uint8_t* m = nullptr;
    uint32_t len = 0;
    // A sub-table message is just the schema and the sub-table's name; none of the options are
    // repeated.
    ASSERT_EQ(fldr_nset_huge_sub_build_msg(inst.get(), &inst.ep, "P1", &m, &len), 0);
    EXPECT_EQ(Bytes(m, m + len), (Put{}.text("SYSDBA").text("P1").b));
    fldr_mem_free(fldr_get_env(), inst->mem, m);
}

TEST(FldrSetupMsg, TextsGoInTheServersCode)
{
    SetupInst inst(11);
    inst->server_code = 10;  // GB18030
    // Three bytes of UTF-8 become two in GB18030, so lengths have to be computed on the converted
    // text.
    EXPECT_EQ(fldr_cnvt_info_cal_len(inst.get(), "\xe8\xa1\xa8", 3), 2);
    uint8_t m[2 + 2048];
    uint32_t pos = 0;
    ASSERT_EQ(fldr_cnvt_info_into_msg(inst.get(), "T\xe8\xa1\xa8", 4, m, &pos), 0);
    // The prefix counts converted bytes: 3 for 'T' B1 ED, although 4 source bytes went in.
    EXPECT_EQ(Bytes(m, m + pos), (Bytes{3, 0, 'T', 0xB1, 0xED}));
    // A character cut off in the middle gives -1 and a diagnostic record instead of a shortened
    // text.
    EXPECT_EQ(fldr_cnvt_info_cal_len(inst.get(), "\xe8\xa1", 2), -1);
    EXPECT_EQ(inst->diag.first.recs[0].code, -65043);
}

TEST(FldrSetupMsg, IndexResetMessage)
{
    for (uint16_t v : {7, 8}) {
        SCOPED_TRACE(v);
        SetupInst inst(v);
        inst->index_state = 0;
        uint8_t* m = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(fldr_reset_sec_index_msg(inst.get(), &inst->index_info, &m, &len), 0);
        // The body is the count (4) and one entry (9), plus one state byte for the whole index set
        // from version 8 on. The length in the header leaves out the 64 header bytes.
        const uint32_t body = v >= 8 ? 14 : 13;
        ASSERT_EQ(len, 64 + body);
        EXPECT_EQ(Bytes(m, m + 10), (Put{}.u32(0xFFFFFFFF).u16(123).u32(body).b));
        Put want;
        want.u32(1).u32(33).u32(1001).u8(1);
        if (v >= 8) {
            want.u8(0);
        }
        EXPECT_EQ(Bytes(m + 64, m + len), want.b);
        fldr_mem_free(fldr_get_env(), inst->mem, m);
    }
}

// Without a connection every send fails; what the loader does around the
// requests still shows.
TEST(FldrSetupMsg, RequestsAroundTheirAnswers)
{
    // The version decides the path: this instance uses the newer set-up message, the version 6 one
    // below the older request with separate arguments.
    SetupInst inst(11);
    EXPECT_LT(fldr_nset(fldr_get_env(), inst.get(), &inst.ep, "T9", 1), 0);
    EXPECT_EQ(inst->opts.conflict_flag, 0);  // not given: 0 from now on

    SetupInst old(6);
    EXPECT_LT(fldr_set_table2(old.get(), &old.ep, "SYSDBA", "T9", 1, 0, 0, 10000,
                              (uint64_t{1} << 32) | 2, uint64_t{2} << 32, 8, "/l", 1, 1),
              0);
    EXPECT_EQ(old->opts.conflict_flag, 2);  // sent as 0, kept

    // Below version 7 outside DPC mode nothing is reset and the list stays.
    EXPECT_EQ(fldr_reset_sec_index(old.get()), 0);
    EXPECT_EQ(old->index_info.n_entries, 1u);
    // A failed reset marks the load failed and still empties the list.
    EXPECT_EQ(fldr_reset_sec_index(inst.get()), -1);
    EXPECT_EQ(inst->status, -1);
    EXPECT_EQ(inst->index_info.n_entries, 0u);
    EXPECT_EQ(inst->index_info.n_index, 0u);
    // The record is searched for by number, starting at 1, so the test does not depend on where
    // among the other records it stands.
    bool recorded = false;
    for (uint32_t n = 1; n <= inst->diag.count; n++) {
        recorded |= fldr_get_nth_diag_rec(&inst->diag.first, n)->code == -65065;
    }
    EXPECT_TRUE(recorded);

    fldr_diag_area ep_diag;
    fldr_init_diag(&ep_diag);
    // The endpoint's diag was null until now; the local area must be initialised before the call
    // and released after it.
    inst.ep.diag = &ep_diag;
    EXPECT_EQ(fldr_clear_table(inst.get(), &inst.ep), -1);
    fldr_deinit_diag(fldr_get_env(), &ep_diag);
}

// Builds from iterators, so zero bytes inside a binary block survive the comparison with the
// peer's strings.
std::string
str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// The set-up, clear, index-reset and sequence requests as the server receives
// them from the loader's own calls, on the main endpoint's connection.
TEST(FldrSetupMsg, RequestsOnTheWire)
{
    VexaScope vexa;
    xqpeer::Config cfg;
    for (uint16_t cmd : {111, 118, 123, 124, 125}) {
        cfg.commands[cmd] = xqpeer::CmdAnswer{};
    }
    // The clear answers one index whose state the load cleared, and the state byte.
    xqpeer::CmdAnswer cleared;
    cleared.head = {{20, 4, 1}};
    // The fixture's entry starts with state 1, so a state of 0 after the clear must come from this
    // answer.
    cleared.body = Put{}.u32(33).u32(1001).u8(0).u8(0).b;
    cfg.commands[56] = cleared;
    xqpeer::CmdAnswer seq;
    // Four different bytes, sent as 04 03 02 01, so a wrong byte order would change the value.
    seq.body = Put{}.u32(0x01020304).b;
    cfg.commands[121] = seq;
    xqpeer::Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    // Both codes are set to 1 after connecting, so that texts go out unconverted and can be
    // compared as written. A failing assertion in here leaves only the lambda, not the test.
    auto connect = [&](SetupInst& inst) {
        inst->opts.port = peer.port();
        ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        inst->server_code = 1;
        inst->opts.local_code = 1;
        inst.ep.con = inst->hcon;
    };
    const std::pair<const char*, uint64_t> head[] = {
        {"identity", 1},   {"gen_log", 0}, {"sorted", 0},        {"bdta_sz", 10000},
        {"index_opt", 2},  {"charset", 1}, {"blob_from_msg", 0}, {"buffer_size", 0},
        {"buffer_num", 8}, {"set_id", 3},  {"n_bldrs", 4}};
    // Several values packed in one word: the peer reads the upper 16-bit fields back as n_bldrs 4
    // and set_id 3.
    const uint64_t set_word = (uint64_t{4} << 48) | (uint64_t{3} << 32) | 1;
    auto set2 = [&](SetupInst& inst, const char* table) {
        return fldr_set_table2(inst.get(), &inst.ep, "SYSDBA", table, 1, 0, 0, 10000,
                               (uint64_t{1} << 32) | 2, uint64_t{2} << 32, 8, "/l", set_word, 1);
    };
    {
        SCOPED_TRACE("FLDR_SET2, then the sub-tables of a huge table");
        SetupInst old(6);
        connect(old);
        ASSERT_EQ(set2(old, "T9"), 0) << old->diag.first.recs[0].text;
        const xqpeer::Request r = peer.last(111);
        EXPECT_EQ(r.error, "");
        for (const auto& [name, value] : head) {
            EXPECT_EQ(r.get(name), value) << name;
        }
        EXPECT_EQ(r.get("nompp"), 1u);
        EXPECT_EQ(r.s.at("schema"), "SYSDBA");
        EXPECT_EQ(r.s.at("table"), "T9");
        EXPECT_EQ(r.s.at("third"), "/l");
        EXPECT_EQ(r.get("opt1"), 1u);  // flush
        EXPECT_EQ(r.get("opt3"), 0u);  // parallel
        EXPECT_EQ(r.get("n_seq"), 0u);
        EXPECT_EQ(r.s.at("index"), str(Put{}.u32(1).u32(33).u32(1001).u8(1).b));
        EXPECT_EQ(r.s.at("cols"), str(col_blob(6)));

        // The table once with the huge mark, then each sub-table.
        old->huge_sub_flag = 1;
        ASSERT_EQ(set2(old, "P1"), 0);
        ASSERT_EQ(set2(old, "P2"), 0);
        std::vector<xqpeer::Request> sent;
        // Other commands on the connection are skipped, so the positions in sent depend on the
        // set-up requests alone.
        for (const xqpeer::Request& q : peer.requests()) {
            if (q.cmd == 111 || q.cmd == 118) {
                sent.push_back(q);
            }
        }
        // T9, the marked main table, P1 and P2. The second sub-table adds one request, not two,
        // since the marked one goes out just once.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[1].cmd, 111);
        EXPECT_EQ(sent[1].s.at("table"), "T1");
        // The 1 sent for a plain table with 0x100 added as the huge mark.
        EXPECT_EQ(sent[1].get("nompp"), 0x101u);
        for (size_t i = 2; i < 4; i++) {
            EXPECT_EQ(sent[i].cmd, 118);
            EXPECT_EQ(sent[i].error, "");
            EXPECT_EQ(sent[i].s.at("table"), i == 2 ? "P1" : "P2");
            for (const auto& [name, value] : head) {
                EXPECT_EQ(sent[i].get(name), value) << name;
            }
        }
        fldr_disconnect(old.get());
    }
    SetupInst inst(11);
    connect(inst);
    {
        SCOPED_TRACE("set-up message, then a huge sub-table");
        ASSERT_EQ(fldr_nset(fldr_get_env(), inst.get(), &inst.ep, "T9", 3), 0);
        uint8_t* m = nullptr;
        uint32_t len = 0;
        // By now fldr_nset has put conflict_flag to 0, so the comparison message is built from the
        // options as that call left them.
        ASSERT_EQ(fldr_nset_build_msg(inst.get(), &inst.ep, "T9", 3, &m, &len), 0);
        const xqpeer::Request r = peer.last(124);
        EXPECT_EQ(r.get("msg_ver"), 11u);
        EXPECT_EQ(r.s.at("block"), std::string(m, m + len));
        fldr_mem_free(fldr_get_env(), inst->mem, m);
        inst->huge_sub_flag = 1;
        ASSERT_EQ(fldr_nset(fldr_get_env(), inst.get(), &inst.ep, "P1", 3), 0);
        EXPECT_EQ(peer.last(125).get("msg_ver"), 11u);
        EXPECT_EQ(peer.last(125).s.at("block"), str(Put{}.text("SYSDBA").text("P1").b));
        // The blocks below share this instance and work on the table itself, so the sub-table mode
        // is switched off again.
        inst->huge_sub_flag = 0;
    }
    {
        SCOPED_TRACE("clear");
        ASSERT_EQ(fldr_clear_table(inst.get(), &inst.ep), 0);
        EXPECT_EQ(peer.last(56).get("cmd"), 1u);  // the load did not fail
        ASSERT_NE(inst->index_info.first, nullptr);
        EXPECT_EQ(inst->index_info.first->state, 0);
        EXPECT_EQ(inst->index_state, 0);
    }
    {
        SCOPED_TRACE("index reset");
        ASSERT_EQ(fldr_reset_sec_index(inst.get()), 0);
        const xqpeer::Request r = peer.last(123);
        ASSERT_GE(r.msg.size(), 64u);
        // The entry's state byte is 0 here, not the 1 it was set up with, because the clear above
        // changed it. The order of these blocks therefore matters. A successful reset empties the
        // list as well.
        EXPECT_EQ(Bytes(r.msg.begin() + 64, r.msg.end()),
                  (Put{}.u32(1).u32(33).u32(1001).u8(0).u8(0).b));
        EXPECT_EQ(inst->index_info.n_entries, 0u);
    }
    {
        SCOPED_TRACE("sequence value");
        // Column C holds the sequence s.q; the answer ends up in the column's word.
        ASSERT_EQ(fldr_col_fun_get_seq(inst.get(), &inst.cols[2]), 0);
        EXPECT_EQ(inst.cols[2].word, 0x01020304u);
        const xqpeer::Request r = peer.last(121);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.get("value"), 4u);
        EXPECT_EQ(r.s.at("schema"), "s");
        EXPECT_EQ(r.s.at("table"), "q");
    }
    fldr_disconnect(inst.get());
}

TEST(FldrSetupMsg, ConversionErrorLine)
{
    ReadyInst inst({{"X", 2}});
    inst->lang_id = 1;
    // The caller gets the loader's own code back, while the original -6102 appears only in the
    // message line, with row 3 before column 2.
    EXPECT_EQ(fldr_log_data_convert_err(inst.get(), -6102, 3, 2), -65004);
    const std::string want =
        std::string("row [3],col [2] convert data error[-6102]:") + xqerr_lookup(-6102)->text_en;
    EXPECT_EQ(std::string(inst->last_msg), want);
}

}  // namespace
