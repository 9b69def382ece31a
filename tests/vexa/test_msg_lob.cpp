// LOB and BFILE commands: request bytes by the widths each server record
// announces, answers read into the locator only when they are whole, and the
// checks that refuse cut, overlong and trailing bodies.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_msg_int.h"
#include "xq/nstr.h"
#include "xqvexa.h"

namespace {

// Length of the message header. The offsets given to Req count from here.
constexpr uint32_t kBody = 64;
// A row id in the 12-byte form. Its first two bytes hold the node number 3, high byte first, which
// fits the limit of 0xFF set in LobCon and fails once a test lowers that limit to 2.
const uint8_t kRowid[12] = {0x00, 0x03, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A};

// A connection with two server records, a LOB locator and a BFILE, enough to run the LOB commands
// without a server. Both records start with the same flags; a test changes one of them to see
// which is consulted. con points to svr, and the locator and the BFILE point to con, so the object
// has to stay where it was built.
struct LobCon {
    vhcon_t con{};
    vexa_con_svr_info svr[2]{};
    std::unique_ptr<vhloblctr_t> lob{new vhloblctr_t{}};
    vhbfile_t bfile{};
    LobCon(uint8_t llob, uint8_t new_lob, uint16_t msg_ver)
    {
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        con.msg_ver = msg_ver;
        // These four limits decide whether a row id fits the old 8-byte layout. old_rowid()
        // repeats them as literals, so both places must be changed together.
        con.rowid_n_bits_epno = 8;
        con.rowid_n_bits_real = 0;
        con.rowid_max_hpno = 0xFFFF;
        con.rowid_max_epno = 0xFF;
        con.msg_chk = 1;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        con.svr[0] = &svr[0];
        con.svr[1] = &svr[1];
        for (auto& s : svr) {
            s.key.llob_flag = llob;
            s.key.new_lob_flag = new_lob;
        }
        lob->con = &con;
        // Side 0 selects svr[0], the primary; side 1 selects svr[1], the standby.
        lob->svr_side = 0;
        vexa_init_diag(&lob->diag, VSQL_HANDLE_LOB_LOCATOR, lob.get());
        vexa_lob_info& li = lob->info;
        // Nearly every field gets a byte pattern of its own, so that a request with two fields
        // swapped or one at the wrong offset fails the comparison.
        li.table_id = 0x11223344;
        li.col_id = 0x5566;
        li.blob_id = 0x0102030405060708;
        memcpy(li.rowid, kRowid, 12);
        li.group_id = 0x0A0B;
        li.file_id = 0x0C0D;
        li.page_no = 0x01020304;
        li.cur_file = 0x0E0F;
        li.cur_page = 0x05060708;
        li.total_len = 1000;
        bfile.con = &con;
        vexa_init_diag(&bfile.diag, VSQL_HANDLE_BFILE, &bfile);
        strcpy(bfile.dir, "DIR1");
        strcpy(bfile.file, "a.bin");
        bfile.state = 7;
    }
    ~LobCon()
    {
        vexa_deinit_diag(&con.diag);
        vexa_deinit_diag(&lob->diag);
        vexa_deinit_diag(&bfile.diag);
    }
    // Gives the code of the newest record, or 0 if there is none, so several failures on one
    // object can be checked one after another.
    int32_t last_code(vexa_diag* d)
    {
        return d->count == 0 ? 0 : vexa_get_diag_nth_rec(d, d->count)->code;
    }
};

// Reads the request at its body offsets.
struct Req {
    std::vector<uint8_t> m;
    // The body length as the header states it, at bytes 6 to 9. It is not computed from the size
    // of m, so the tests check what the builder wrote there.
    uint32_t body() const { return cpu_read_4bytes(m.data() + 6); }
    uint8_t u8(uint32_t off) const { return m[kBody + off]; }
    uint16_t u16(uint32_t off) const { return cpu_read_2bytes(m.data() + kBody + off); }
    uint32_t u32(uint32_t off) const { return cpu_read_4bytes(m.data() + kBody + off); }
    uint64_t u64(uint32_t off) const { return cpu_read_lint64(m.data() + kBody + off); }
    // True if the eight bytes at off are all 0xFF, the filler that short-LOB requests end with.
    bool filler_at(uint32_t off) const
    {
        return u16(off) == 0xFFFF && u16(off + 2) == 0xFFFF && u32(off + 4) == 0xFFFFFFFFu;
    }
};

// Converts kRowid with the library's own function, to get the 8-byte value expected in requests to
// servers of version 8. A failed conversion is reported here, and the comparison in the caller
// then runs against 0.
uint64_t
old_rowid()
{
    uint64_t old = 0;
    EXPECT_EQ(xqrd_bin_to_old_rowid(8, 0, 0xFFFF, 0xFF, kRowid, &old), 0);
    return old;
}

// The body lengths expected for one kind of server record. The new-LOB flag adds the row id, and
// for short LOBs the filler, to the length and read requests. Writes and truncations carry them in
// every row, with or without that flag. The sums list the parts: the first write is 24 + 4 + 6 +
// 12 + 4 + 4 + 3 + 8 = 65 bytes.
struct Widths {
    uint8_t llob;
    uint8_t new_lob;
    uint16_t msg_ver;
    uint32_t len_body;  // GET_LOB_LEN
    uint32_t read_body;  // GET_LOB_DATA, LOB form
    uint32_t write_body;  // SET_LOB_DATA with 3 data bytes
    uint32_t trunc_body;
};
// L = 8 with the long-LOB flag, else 4 plus the filler; rowid 12 above version 8.
const Widths kWidths[] = {
    {0, 0, 22, 17, 41, 24 + 4 + 6 + 12 + 4 + 4 + 3 + 8, 23 + 12 + 4 + 8},
    {0, 1, 22, 17 + 6 + 12 + 8, 41 + 12 + 8, 24 + 4 + 6 + 12 + 4 + 4 + 3 + 8, 23 + 12 + 4 + 8},
    {1, 1, 22, 17 + 6 + 12, 49 + 12, 24 + 8 + 6 + 12 + 8 + 4 + 3, 23 + 12 + 8},
    {1, 1, 8, 17 + 6 + 8, 49 + 8, 24 + 8 + 6 + 8 + 8 + 4 + 3, 23 + 8 + 8},
    {0, 1, 8, 17 + 6 + 8 + 8, 41 + 8 + 8, 24 + 4 + 6 + 8 + 4 + 4 + 3 + 8, 23 + 8 + 4 + 8},
};

TEST(MsgLob, RequestWidthsFollowTheServerRecord)
{
    const uint8_t data[3] = {'x', 'y', 'z'};
    for (const Widths& w : kWidths) {
        SCOPED_TRACE(testing::Message() << "llob " << int(w.llob) << " new " << int(w.new_lob)
                                        << " ver " << w.msg_ver);
        LobCon c(w.llob, w.new_lob, w.msg_ver);
        MsgBuf b;
        ASSERT_EQ(vexa_req_get_lob_len(c.lob.get(), b.get(), 1), VEXA_W_SUCCESS);
        EXPECT_EQ(Req{b.request()}.body(), w.len_body);
        // The request is sent for the locator and belongs to no statement.
        EXPECT_EQ(b->stmt, nullptr);
        ASSERT_EQ(vexa_req_read_lob(c.lob.get(), b.get(), 5, 0), VEXA_W_SUCCESS);
        EXPECT_EQ(Req{b.request()}.body(), w.read_body);
        // The three data bytes are the 3 in the write_body sums; a different length here would
        // need new sums.
        ASSERT_EQ(vexa_req_lob_write(c.lob.get(), b.get(), 1, 1, 0, data, 3, 1), VEXA_W_SUCCESS);
        EXPECT_EQ(Req{b.request()}.body(), w.write_body);
        ASSERT_EQ(vexa_req_lob_trunc(c.lob.get(), b.get(), 9, 0), VEXA_W_SUCCESS);
        EXPECT_EQ(Req{b.request()}.body(), w.trunc_body);
    }
}

TEST(MsgLob, ReadRequestFields)
{
    // The two kinds differ in the flag byte at the start of the body and in the amount asked for;
    // the other fields keep their places.
    for (uint8_t clob : {0, 1}) {
        LobCon c(0, 1, 22);
        MsgBuf b;
        ASSERT_EQ(vexa_req_read_lob(c.lob.get(), b.get(), 77, clob), VEXA_W_SUCCESS);
        Req r{b.request()};
        EXPECT_EQ(cpu_read_2bytes(r.m.data() + 4), NMSG_CMD_GET_LOB_DATA);
        EXPECT_EQ(r.m[20], NMSG_LOB_DATA_LOB);
        EXPECT_EQ(r.u8(0), clob);
        EXPECT_EQ(r.u32(1), 0x11223344u);
        EXPECT_EQ(r.u16(5), 0x5566);
        EXPECT_EQ(r.u64(7), 0x0102030405060708u);
        EXPECT_EQ(r.u16(15), 0x0A0B);
        EXPECT_EQ(r.u16(17), 0x0C0D);
        EXPECT_EQ(r.u32(19), 0x01020304u);
        EXPECT_EQ(r.u16(23), 0x0E0F);
        EXPECT_EQ(r.u32(25), 0x05060708u);
        EXPECT_EQ(r.u32(29), 1000u);
        EXPECT_EQ(r.u32(33), 77u);
        // A character LOB asks for 8192 and a binary one for 32768, which is also the longest
        // piece the reader accepts: an answer of 32769 bytes is refused in the tests below.
        EXPECT_EQ(r.u32(37), clob ? 8192u : 32768u);
        EXPECT_EQ(memcmp(r.m.data() + kBody + 41, kRowid, 12), 0);
        // The row id takes body bytes 41 to 52, so the filler starts at 53 and ends the body at
        // 61.
        EXPECT_TRUE(r.filler_at(53));
    }
}

TEST(MsgLob, WriteAndTruncateFieldsUseThePrimaryRecord)
{
    // Server version 8 calls for the 8-byte row id, and the short LOB form calls for four-byte
    // lengths and the filler.
    LobCon c(0, 1, 8);
    // The standby announces long LOBs; writes and truncations ignore it.
    c.svr[1].key.llob_flag = 1;
    c.lob->svr_side = 1;
    const uint8_t data[2] = {0xAB, 0xCD};
    MsgBuf b;
    ASSERT_EQ(vexa_req_lob_write(c.lob.get(), b.get(), 0, 1, 300, data, 2, 0), VEXA_W_SUCCESS);
    Req w{b.request()};
    EXPECT_EQ(w.u8(1), 2);  // last piece only
    EXPECT_EQ(w.u64(2), 0x0102030405060708u);
    EXPECT_EQ(w.u32(24), 1000u);
    EXPECT_EQ(w.u32(28), 0x11223344u);
    EXPECT_EQ(w.u16(32), 0x5566);
    EXPECT_EQ(w.u64(34), old_rowid());
    EXPECT_EQ(w.u32(42), 300u);
    EXPECT_EQ(w.u32(46), 2u);
    EXPECT_EQ(w.u8(50), 0xAB);
    // The two data bytes stand at 50 and 51 and the filler follows at once, without alignment, up
    // to the body's end at 60. Had the standby's flag been used, the total length at 24 would take
    // eight bytes and shift everything after it.
    EXPECT_TRUE(w.filler_at(52));
    EXPECT_EQ(w.body(), 60u);

    ASSERT_EQ(vexa_req_lob_trunc(c.lob.get(), b.get(), 12, 1), VEXA_W_SUCCESS);
    Req t{b.request()};
    EXPECT_EQ(t.u8(0), 1);
    EXPECT_EQ(t.u32(17), 0x11223344u);
    // The row id at 23 is eight bytes long, so the new length stands at 31 and the filler at 35.
    EXPECT_EQ(t.u64(23), old_rowid());
    EXPECT_EQ(t.u32(31), 12u);
    EXPECT_TRUE(t.filler_at(35));
}

TEST(MsgLob, RowidBeyondTheOldLayoutSendsNothing)
{
    // Version 8 makes the builders convert the row id to the old layout, and that conversion is
    // what fails here. They return the error code itself, not -1.
    LobCon c(1, 1, 8);
    c.con.rowid_max_epno = 2;  // the row id names node 3
    MsgBuf b;
    const uint8_t d = 0;
    EXPECT_EQ(vexa_req_get_lob_len(c.lob.get(), b.get(), 0), VEXA_E_ROWID_VERSION);
    EXPECT_EQ(vexa_req_read_lob(c.lob.get(), b.get(), 0, 0), VEXA_E_ROWID_VERSION);
    EXPECT_EQ(vexa_req_lob_write(c.lob.get(), b.get(), 1, 1, 0, &d, 1, 0), VEXA_E_ROWID_VERSION);
    EXPECT_EQ(vexa_req_lob_trunc(c.lob.get(), b.get(), 0, 0), VEXA_E_ROWID_VERSION);
    // Without the new-LOB flag the length request carries no row id at all.
    c.svr[0].key.new_lob_flag = 0;
    EXPECT_EQ(vexa_req_get_lob_len(c.lob.get(), b.get(), 0), VEXA_W_SUCCESS);
}

TEST(MsgLob, BfileRequest)
{
    LobCon c(0, 0, 22);
    MsgBuf b;
    // A flag byte comes first, then the position in eight bytes and the amount in four. The names
    // follow with two-byte lengths, so the place of what comes after depends on them: "DIR1"
    // starts at 15, "a.bin" at 21, and the state 7 at 26 ends the body at 30.
    ASSERT_EQ(vexa_req_read_bfile(&c.bfile, b.get(), 4096, 31616, 0), 0);
    Req r{b.request()};
    EXPECT_EQ(r.m[20], NMSG_LOB_DATA_BFILE);
    EXPECT_EQ(r.u64(1), 4096u);
    EXPECT_EQ(r.u32(9), 31616u);
    EXPECT_EQ(r.u16(13), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.m.data()) + kBody + 15, 4), "DIR1");
    EXPECT_EQ(r.u16(19), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.m.data()) + kBody + 21, 5), "a.bin");
    EXPECT_EQ(r.u32(26), 7u);
    EXPECT_EQ(r.body(), 30u);

    // Names the server cannot match are refused, not cut.
    memset(c.bfile.dir, 'd', 129);
    c.bfile.dir[128] = 'd';
    EXPECT_EQ(vexa_req_read_bfile(&c.bfile, b.get(), 0, 1, 0), VEXA_E_PARAMETER_VALUE);
    // The directory gets a valid name again, so that the second refusal can come from the 257-byte
    // file name alone.
    strcpy(c.bfile.dir, "D");
    memset(c.bfile.file, 'f', 257);
    EXPECT_EQ(vexa_req_read_bfile(&c.bfile, b.get(), 0, 1, 0), VEXA_E_PARAMETER_VALUE);
}

// Builds a read answer: an end flag, the piece length n, the current file and page, the LOB's
// total length in four or eight bytes, then the data. trailing adds bytes after the data, the
// first a 9 and the rest 0, so four of them read as the count 9. n is also the amount of data
// appended, so a cut piece has to be made by the caller.
std::vector<uint8_t>
read_answer(uint32_t n, uint32_t lob_len, int trailing, bool llob = false)
{
    Answer a;
    a.u8(1).u32(n).u16(0x2222).u32(0x33333333);
    if (llob) {
        a.u64(lob_len);
    } else {
        a.u32(lob_len);
    }
    std::vector<uint8_t> data(n, 0x5A);
    a.raw(data.data(), data.size());
    for (int i = 0; i < trailing; i++) {
        a.u8(static_cast<uint8_t>(i == 0 ? 9 : 0));
    }
    return a.build();
}

TEST(MsgLob, ReadAnswer)
{
    LobCon c(0, 1, 22);
    MsgBuf b;
    int32_t count = 0;
    b.receive(read_answer(3, 500, 0));
    ASSERT_EQ(vexa_resp_read_lob(c.lob.get(), b.get(), &count), 0);
    // No count follows the data in this answer, and that is reported as -1.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(c.lob->info.read_over, 1);
    EXPECT_EQ(c.lob->info.inrow_len, 3u);
    EXPECT_EQ(c.lob->info.inrow_data[2], 0x5A);
    EXPECT_EQ(c.lob->info.cur_file, 0x2222);
    EXPECT_EQ(c.lob->info.cur_page, 0x33333333u);
    EXPECT_EQ(c.lob->info.total_len, 500);

    // A four-byte total length of 0xFFFFFFFF must come out as -1 and not as 4294967295, so it has
    // to be widened with its sign.
    b.receive(read_answer(0, 0xFFFFFFFFu, 4));
    ASSERT_EQ(vexa_resp_read_lob(c.lob.get(), b.get(), &count), 0);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(c.lob->info.total_len, -1);

    // An oversized piece copies nothing and leaves the locator as it was.
    c.lob->info.cur_file = 1;
    b.receive(read_answer(32769, 7, 0));
    EXPECT_EQ(vexa_resp_read_lob(c.lob.get(), b.get(), &count), -1);
    EXPECT_EQ(c.last_code(&c.lob->diag), VEXA_E_COMM_MSG);
    EXPECT_EQ(c.lob->info.cur_file, 1);
    // count was 9 after the last good answer; a refused one sets it back to -1.
    EXPECT_EQ(count, -1);

    // A piece longer than what arrived.
    auto cut = read_answer(10, 7, 0);
    cut.resize(cut.size() - 1);
    // The header's body length is lowered along with the message, so the two agree. The one thing
    // left wrong is the piece length, 10 with 9 bytes present.
    cpu_write_4bytes(cut.data() + 6, static_cast<uint32_t>(cut.size() - 64));
    b.receive(cut);
    EXPECT_EQ(vexa_resp_read_lob(c.lob.get(), b.get(), &count), -1);
    EXPECT_EQ(c.lob->info.total_len, -1);

    // The code 100 is handed back as it is, while a negative server code becomes -1 with the code
    // in the locator's diagnostics.
    b.receive(Answer().sql(100).build());
    EXPECT_EQ(vexa_resp_read_lob(c.lob.get(), b.get(), &count), 100);

    b.receive(Answer().sql(-2207).err("no such lob").build());
    EXPECT_EQ(vexa_resp_read_lob(c.lob.get(), b.get(), &count), -1);
    EXPECT_EQ(c.last_code(&c.lob->diag), -2207);
}

TEST(MsgLob, LengthWriteAndTruncateAnswers)
{
    LobCon c(1, 1, 22);
    MsgBuf b;
    // The value needs more than 32 bits, so reading just the low four bytes of the long form would
    // show.
    b.receive(Answer().u64(123456789012ull).build());
    ASSERT_EQ(vexa_resp_get_lob_len(c.lob.get(), b.get()), 0);
    EXPECT_EQ(c.lob->info.total_len, 123456789012);

    struct WriteCase {
        uint16_t group;
        uint8_t row_flag;
    };
    // Group 0xFFFF gives row flag 1, and another group gives 2. The current offset is set to 99
    // first, so that its return to 0 can be seen.
    for (const WriteCase& k : {WriteCase{0xFFFF, 1}, WriteCase{7, 2}}) {
        SCOPED_TRACE(k.group);
        c.lob->info.cur_offset = 99;
        // With the long total length this body is 4 + 8 + 2 + 2 + 4 + 2 + 4 + 8 = 34 bytes; the
        // short form is 30, the smallest write answer the checks below accept.
        b.receive(
            Answer().u32(40).u64(77).u16(k.group).u16(3).u32(4).u16(5).u32(6).u64(4000).build());
        uint32_t written = 0;
        ASSERT_EQ(vexa_resp_lob_write(c.lob.get(), b.get(), &written), 0);
        EXPECT_EQ(written, 40u);
        EXPECT_EQ(c.lob->info.blob_id, 77);
        EXPECT_EQ(c.lob->info.row_flag, k.row_flag);
        EXPECT_EQ(c.lob->info.cur_offset, 0u);
        EXPECT_EQ(c.lob->info.cur_page, 6u);
        EXPECT_EQ(c.lob->info.total_len, 4000);
    }

    // The answer holds the new length and the LOB id and no position. The current file and page go
    // back from 5 and 6 to 3 and 4, the first file and page the write answer named, because the
    // old position may lie beyond the new end.
    b.receive(Answer().u64(12).u64(88).build());
    int64_t n = 0;
    ASSERT_EQ(vexa_resp_lob_trunc(c.lob.get(), b.get(), &n), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(c.lob->info.blob_id, 88);
    EXPECT_EQ(c.lob->info.cur_file, 3);
    EXPECT_EQ(c.lob->info.cur_page, 4u);
    EXPECT_EQ(c.lob->len_known, 1);
    // The length now known is the truncated one.
    EXPECT_EQ(c.lob->info.total_len, 12);

    // Twelve bytes would be enough for the short form, but this server uses eight-byte lengths and
    // needs 16. The LOB id stays at 88, so nothing is stored before the whole body is known to be
    // there.
    b.receive(Answer().u64(12).u32(1).build());
    EXPECT_EQ(vexa_resp_lob_trunc(c.lob.get(), b.get(), &n), -1);
    EXPECT_EQ(c.lob->info.blob_id, 88);
}

TEST(MsgLob, BfileAnswer)
{
    LobCon c(0, 0, 22);
    MsgBuf b;
    uint8_t dst[8];
    uint32_t n = 9, n2 = 9;
    uint8_t end = 9;
    b.receive(Answer().u8(0).u32(0).build());
    ASSERT_EQ(vexa_resp_read_bfile(&c.bfile, b.get(), dst, 8, &n, &n2, &end), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(end, 0);
    b.receive(Answer().u8(1).u32(3).raw("abc", 3).build());
    ASSERT_EQ(vexa_resp_read_bfile(&c.bfile, b.get(), dst, 8, &n, &n2, &end), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(n2, 3u);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(memcmp(dst, "abc", 3), 0);
    // Nine bytes against a buffer of 8: the piece is whole, but it does not fit the room the
    // caller gave.
    b.receive(Answer().u8(0).u32(9).raw("abcdefghi", 9).build());
    EXPECT_EQ(vexa_resp_read_bfile(&c.bfile, b.get(), dst, 8, &n, &n2, &end), -1);
    EXPECT_EQ(c.last_code(&c.bfile.diag), VEXA_E_COMM_MSG);
    // end is cleared so that the next call has to set it. Code 100 means that nothing is left to
    // read, which gives an end flag of 1 and a length of 0.
    end = 0;
    b.receive(Answer().sql(100).build());
    EXPECT_EQ(vexa_resp_read_bfile(&c.bfile, b.get(), dst, 8, &n, &n2, &end), 100);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(n, 0u);
}

// One answer with the settings that decide its expected shape: the command, the kind of data asked
// for, the side it came from and whether that server uses long LOBs.
struct CheckCase {
    const char* what;
    uint16_t cmd;
    uint8_t sub;  // request header byte 20 (GET_LOB_DATA)
    int32_t side;
    uint8_t llob;
    std::vector<uint8_t> answer;
    int32_t rc;
};

std::vector<CheckCase>
check_cases()
{
    const int32_t ok = VEXA_W_SUCCESS, bad = VEXA_E_COMM_MSG;
    auto body = [](size_t n) {
        Answer a;
        for (size_t i = 0; i < n; i++) {
            a.u8(0);
        }
        return a.build();
    };
    // States a piece length of n but appends have bytes, so the two can disagree.
    auto bfile = [](uint32_t n, size_t have) {
        Answer a;
        a.u8(0).u32(n);
        for (size_t i = 0; i < have; i++) {
            a.u8(1);
        }
        return a.build();
    };
    // A read answer may end at its data or carry exactly four more bytes; 1 or 5 are refused. In
    // "read short length field" the eight-byte total length swallows the four data bytes, so the
    // piece of 4 has nothing left. Error answers must be whole too, as the cut one shows. A
    // truncation answered by the standby is refused even when it is a well-formed error.
    return {
        {"len 4", 29, 0, 0, 0, body(4), ok},
        {"len 3", 29, 0, 0, 0, body(3), bad},
        {"len long 7", 29, 0, 0, 1, body(7), bad},
        {"len long 8", 29, 0, 0, 1, body(8), ok},
        {"len error", 29, 0, 0, 0, Answer().sql(-1).err("x").build(), ok},
        {"len cut error", 29, 0, 0, 0, Answer().sql(-1).u32(900).build(), bad},
        {"read ends at data", 32, 0, 0, 0, read_answer(5, 1, 0), ok},
        {"read with count", 32, 0, 0, 0, read_answer(5, 1, 4), ok},
        {"read trailing 1", 32, 0, 0, 0, read_answer(5, 1, 1), bad},
        {"read trailing 5", 32, 0, 0, 0, read_answer(5, 1, 5), bad},
        {"read long", 32, 0, 0, 1, read_answer(4, 1, 4, true), ok},
        {"read short length field", 32, 0, 0, 1, read_answer(4, 1, 0), bad},
        {"read short", 32, 0, 0, 0, body(10), bad},
        {"read 32769", 32, 0, 0, 0, read_answer(32769, 1, 0), bad},
        {"read 100", 32, 0, 0, 0, Answer().sql(100).build(), ok},
        {"bfile empty", 32, 1, 0, 0, bfile(0, 0), ok},
        {"bfile cut", 32, 1, 0, 0, bfile(4, 3), bad},
        {"bfile 4 bytes", 32, 1, 0, 0, body(4), bad},
        {"write 30", 30, 0, 0, 0, body(30), ok},
        {"write 29", 30, 0, 0, 0, body(29), bad},
        {"write long 33", 30, 0, 0, 1, body(33), bad},
        {"trunc 12", 31, 0, 0, 0, body(12), ok},
        {"trunc 11", 31, 0, 0, 0, body(11), bad},
        {"trunc long 16", 31, 0, 0, 1, body(16), ok},
        {"trunc standby", 31, 0, 1, 0, body(12), bad},
        {"trunc standby error", 31, 0, 1, 0, Answer().sql(-1).err("x").build(), bad},
    };
}

TEST(MsgLob, AnswerChecks)
{
    for (const CheckCase& k : check_cases()) {
        SCOPED_TRACE(k.what);
        LobCon c(k.llob, 1, 22);
        MsgBuf b;
        vexa_req_nsimple(b.get(), k.cmd, nullptr);
        // LOB and BFILE reads share command 32, and header byte 20 of the request tells which kind
        // of answer to expect. It is set after the request has been built, since building it
        // writes the header.
        MSGBUF_HEAD(b.get())[20] = k.sub;
        b->svr_side = k.side;
        b.receive(k.answer);
        EXPECT_EQ(vexa_msg_validate(k.cmd, b.get(), &c.con), k.rc);
    }
}

TEST(MsgLob, DataHeaderSetters)
{
    uint8_t h[47] = {};
    nblob_data_set_out_row_flag(h);
    EXPECT_EQ(h[0], 2);
    nblob_data_set_long_row_flag(h);
    EXPECT_EQ(h[0], 4);
    nblob_data_set_groupid(h, 0x0102);
    nblob_data_set_fileid(h, 0x0304);
    nblob_data_set_pageno(h, 0x05060708);
    nblob_data_set_rowid_old(h, 0x1122334455667788ull);
    EXPECT_EQ(cpu_read_2bytes(h + 13), 0x0102);
    EXPECT_EQ(cpu_read_2bytes(h + 15), 0x0304);
    EXPECT_EQ(cpu_read_4bytes(h + 17), 0x05060708u);
    EXPECT_EQ(cpu_read_lint64(h + 27), 0x1122334455667788ull);
    // Both forms of the row id start at byte 27. The 12-byte one replaces the old eight bytes and
    // runs on to byte 38, so byte 39 is the first that must stay 0.
    nblob_data_set_xqrd_bin(h, kRowid);
    EXPECT_EQ(memcmp(h + 27, kRowid, 12), 0);
    // Neighbouring fields stay.
    EXPECT_EQ(cpu_read_4bytes(h + 17), 0x05060708u);
    EXPECT_EQ(h[39], 0);
}

}  // namespace
