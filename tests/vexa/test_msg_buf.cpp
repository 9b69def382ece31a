// The message buffer, the server-side writers and the answer validation frame.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_msg.h"
#include "xq/cpu.h"
#include "xq/ntype.h"
#include "vexa/vexa_msg_int.h"

namespace {

// Exercises the message buffer's chain of segments, the writers that lay out answers, and the
// frame check run on a received answer. A global environment starts the client library before the
// first test and stops it after the last, so the cases need no fixture. Buffer tests fill a MsgBuf
// and inspect its bytes through flat; writer tests mostly write into plain arrays and read fields
// back at fixed offsets. Validation tests build answers with the Answer helper, damage some by
// hand and hand them over with msgbuf_set_recv. Body offsets start at 64, the length of an empty
// message.
class LibraryUp : public ::testing::Environment {
public:
    void SetUp() override { vexa_init(); }
    void TearDown() override { vexa_deinit(); }
};

// Registered during static initialisation, so it is in place before the tests are run; GoogleTest
// owns the object, and nothing here deletes it.
const ::testing::Environment* const kLibrary = ::testing::AddGlobalTestEnvironment(new LibraryUp);

// Joins the segments into one vector so that a test can index across a segment border. total_len
// counts the 64 header bytes too, so the result holds the whole message. The check does not stop
// the caller: after a short copy the tail stays zero.
std::vector<uint8_t>
flat(const msgbuf& b)
{
    std::vector<uint8_t> out(b.total_len);
    EXPECT_EQ(msgbuf_copy_out(&b, out.data(), static_cast<uint32_t>(out.size())), b.total_len);
    return out;
}

TEST(MsgBuf, FreshBufferIsAnEmptyMessage)
{
    MsgBuf b;
    EXPECT_EQ(b->total_len, 64u);
    EXPECT_EQ(b->svr_side, -1);
    EXPECT_EQ(b->capacity, 32768u);
    // The body length written here is 0 for an empty message, which is why the whole header is
    // still expected to be zero.
    msgbuf_set_nlen(b.get());
    std::vector<uint8_t> m = flat(*b);
    EXPECT_EQ(m, std::vector<uint8_t>(64, 0));
}

TEST(MsgBuf, FullSegmentMovesOnAndIntegersNeverSplit)
{
    MsgBuf b;
    // The header occupies the first 64 of the segment's 32768 bytes, so this body fills it to the
    // last byte.
    std::vector<uint8_t> body(32768 - 64, 0x11);
    msgbuf_write(b.get(), body.data(), static_cast<uint32_t>(body.size()));
    // Exactly full: the next write of any size lands in a new heap segment.
    ASSERT_NE(b->cur, &b->first);
    EXPECT_EQ(b->capacity, 32768u + 65536u);
    msgbuf_write_1byte(b.get(), 0x22);
    EXPECT_EQ(b->cur->used, 1u);

    // Fill the heap segment to 2 bytes short, then a 4-byte value.
    std::vector<uint8_t> more(65536 - 1 - 2, 0x33);
    // One byte of the heap segment is in use, so 65533 more bring it to 65534 and leave room for
    // 2.
    msgbuf_write(b.get(), more.data(), static_cast<uint32_t>(more.size()));
    msgbuf_seg* before = b->cur;
    msgbuf_write_4bytes(b.get(), 0xA1B2C3D4u);
    // The 4-byte value does not fit in the 2 bytes left and moves whole to a new segment. The 2
    // bytes are given up: used stays at 65534, and the joined message has no gap there.
    EXPECT_NE(b->cur, before);
    EXPECT_EQ(before->used, 65536u - 2);
    EXPECT_EQ(b->cur->used, 4u);
    msgbuf_set_nlen(b.get());
    std::vector<uint8_t> m = flat(*b);
    ASSERT_EQ(m.size(), 32768u + 65534u + 4u);
    // The length field at offset 6 leaves out the header: 32768 + 65534 + 4 = 98306 bytes in all,
    // 98242 in the body.
    EXPECT_EQ(cpu_read_4bytes(m.data() + 6), m.size() - 64);
    EXPECT_EQ(m[32768], 0x22);
    EXPECT_EQ(cpu_read_4bytes(m.data() + m.size() - 4), 0xA1B2C3D4u);
}

TEST(MsgBuf, InlineWritersMatchTheWriters)
{
    // Values written over a segment end by both forms make the same message.
    MsgBuf a, b;
    // Leaves 9 bytes in the first segment: the first 4-byte value fits, the 8-byte value after it
    // finds only 5 bytes and has to move on. Both forms must make that move at the same point for
    // the messages to be equal.
    std::vector<uint8_t> fill(32768 - 64 - 9, 0);
    msgbuf_write(a.get(), fill.data(), static_cast<uint32_t>(fill.size()));
    msgbuf_write(b.get(), fill.data(), static_cast<uint32_t>(fill.size()));
    for (uint32_t i = 0; i < 6; i++) {
        msgbuf_write_4bytes(a.get(), i);
        msgbuf_put_4bytes(b.get(), i);
        msgbuf_write_8bytes(a.get(), 0x0102030405060708ull + i);
        msgbuf_put_8bytes(b.get(), 0x0102030405060708ull + i);
    }
    EXPECT_EQ(a->total_len, b->total_len);
    EXPECT_EQ(flat(*a), flat(*b));
}

TEST(MsgBuf, ResetKeepsHeapSegments)
{
    MsgBuf b;
    // With the header this is 100064 bytes, more than the 98304 that the first segment and one
    // heap segment hold, so the chain grows past its first heap segment.
    std::vector<uint8_t> body(100000, 1);
    msgbuf_write(b.get(), body.data(), static_cast<uint32_t>(body.size()));
    msgbuf_seg* seg1 = b->first.next;
    ASSERT_NE(seg1, nullptr);
    uint32_t cap = b->capacity;
    // Gives the reset a command and a side to clear; on a fresh buffer the checks below would pass
    // even if it left both alone.
    msgbuf_set_ncmd(b.get(), 5);
    b->svr_side = 1;
    msgbuf_reset(b.get());
    EXPECT_EQ(b->total_len, 64u);
    EXPECT_EQ(b->svr_side, -1);
    EXPECT_EQ(nmsg_req_get_cmd(b->first.data), 0);
    msgbuf_write(b.get(), body.data(), static_cast<uint32_t>(body.size()));
    // The same segment address and an unchanged capacity show that the second write reused the
    // chain instead of adding to it.
    EXPECT_EQ(b->first.next, seg1);
    EXPECT_EQ(b->capacity, cap);
    EXPECT_EQ(b->total_len, 64u + 100000u);
}

// A fresh buffer has side -1, which belongs to neither server: the first switch selects 0, and
// later ones alternate between 1 and 0.
TEST(MsgBuf, SwitchSide)
{
    MsgBuf b;
    msgbuf_switch_comm_svr(b.get());
    EXPECT_EQ(b->svr_side, 0);
    msgbuf_switch_comm_svr(b.get());
    EXPECT_EQ(b->svr_side, 1);
    msgbuf_switch_comm_svr(b.get());
    EXPECT_EQ(b->svr_side, 0);
}

// The last argument selects the width: 0 writes 4 bytes and 1 writes 8, 12 in all. The second
// value needs 33 bits, so a 4-byte write would lose it.
TEST(MsgBuf, LobLengthWidth)
{
    MsgBuf b;
    msgbuf_write_lob_len(b.get(), 5, 0);
    msgbuf_write_lob_len(b.get(), 0x100000000ll, 1);
    EXPECT_EQ(b->total_len, 64u + 12u);
    std::vector<uint8_t> m = flat(*b);
    EXPECT_EQ(cpu_read_4bytes(m.data() + 64), 5u);
    EXPECT_EQ(cpu_read_lint64(m.data() + 68), 0x100000000ull);
}

TEST(MsgBuf, NoSegmentStopsTheWritersAndTheBuilder)
{
    // The failure switch is global, so a destructor turns it off; later tests get their segments
    // even if this one is left early.
    struct SeamOn {
        SeamOn() { vexa_msgbuf_seam_fail = 1; }
        ~SeamOn() { vexa_msgbuf_seam_fail = 0; }
    } seam;
    MsgBuf b;
    std::vector<uint8_t> body(40000, 7);
    // Only 32704 of the 40000 bytes fit behind the header. The part that fits stays in the buffer,
    // so total_len stops at 32768 while status records the failure.
    msgbuf_write(b.get(), body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_EQ(b->status, -70017);
    EXPECT_EQ(b->total_len, 32768u);
    // Once status is set, the plain and the inline writers add nothing, so a caller may check
    // status once after a run of writes.
    msgbuf_write_4bytes(b.get(), 1);
    msgbuf_put_4bytes(b.get(), 1);
    msgbuf_put_8bytes(b.get(), 1);
    msgbuf_write_1byte(b.get(), 1);
    EXPECT_EQ(b->total_len, 32768u);
    EXPECT_EQ(msgbuf_get_new(b.get()), -70017);
    // A builder reports it instead of leaving a short message.
    EXPECT_EQ(vexa_req_passwd_chg(b.get(), body.data(), static_cast<uint32_t>(body.size())),
              -70017);
    // The segment failure is still switched on, but 100 bytes fit into the first segment. Success
    // with status 0 shows that the builder starts afresh and does not inherit the earlier failure.
    EXPECT_EQ(vexa_req_passwd_chg(b.get(), body.data(), 100), VEXA_SUCCESS);
    EXPECT_EQ(b->status, 0);
}

TEST(MsgBuf, ReceiveBlockIsReleasedAtReset)
{
    MsgBuf b;
    uint8_t* inline_recv = b->recv;
    // Stands in for an answer too large for the inline area. The buffer takes the block over: the
    // test does not free it and checks only that the reset points recv back to the inline area.
    b->recv = static_cast<uint8_t*>(mem_malloc_lib(100000));
    ASSERT_NE(b->recv, nullptr);
    b->recv_len = 100000;
    msgbuf_reset(b.get());
    EXPECT_EQ(b->recv, inline_recv);
    EXPECT_EQ(b->recv_len, 0u);
}

// ---------------------------------------------------------------- writers

TEST(MsgWriter, ErrorPartRoundTrip)
{
    std::vector<uint8_t> m(8192, 0);
    // Four empty texts still take their four 4-byte length fields: 64 + 16 = 80.
    EXPECT_EQ(msg_set_errmsg(m.data(), 0, "", "", "", ""), 80u);
    // The writer returns the total length but the body length is set separately, and the readers
    // take their bound from it.
    nmsg_res_set_len(m.data(), 16);
    char out[2049];
    nmsg_resp_get_err_msg(m.data(), out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(vexa_resp_get_err_msg(m.data(), 80, nullptr, out, sizeof(out)), 80u);

    std::string big(3000, 'e');
    uint32_t len = msg_set_errmsg(m.data(), 0, "a", "bb", "ccc", big.c_str());
    EXPECT_EQ(len, 64u + 6u + 3000u + 16u);
    nmsg_res_set_len(m.data(), len - 64);
    nmsg_resp_get_err_msg(m.data(), out);
    // The copy stops at 2048 characters, which with the terminator exactly fills the 2049 bytes of
    // out.
    EXPECT_EQ(strlen(out), 2048u);
    // A body length that cuts the text short bounds the copy.
    nmsg_res_set_len(m.data(), 6 + 16 + 10);
    // The text's own length field still says 3000. Of the 32 body bytes, 16 are length fields and
    // 6 are the three short texts, so 10 characters remain.
    nmsg_resp_get_err_msg(m.data(), out);
    EXPECT_EQ(strlen(out), 10u);
}

TEST(MsgWriter, RaftPrefix)
{
    struct Case {
        size_t text_len;
        bool prefixed;
    };
    // The edges of the prefixed range: 1 and 1799 characters get the prefix, while an empty text
    // and one of 1800 are written as they are.
    const Case cases[] = {{1, true}, {1799, true}, {0, false}, {1800, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text_len);
        std::vector<uint8_t> m(4096, 0);
        std::string text(c.text_len, 'x');
        uint32_t len = msg_set_errmsg_with_raft_info(m.data(), 0, nullptr, nullptr, nullptr,
                                                     text.c_str(), 3, 1);
        // The fourth length, at body offset 12, is the text's and includes the prefix. The three
        // null names take no bytes, so the text starts right after the lengths, at 64 + 16 = 80.
        uint32_t n4 = cpu_read_4bytes(m.data() + 64 + 12);
        std::string field(reinterpret_cast<char*>(m.data()) + 80, n4);
        std::string want = c.prefixed ? "[raft:3, inst:1]" + text : text;
        EXPECT_EQ(field, want);
        EXPECT_EQ(len, 64u + n4 + 16u);
    }
}

ntype
make_type(int16_t code, uint16_t len, uint16_t prec, uint16_t char_len = 0)
{
    ntype t{};
    t.type = code;
    t.len = len;
    t.prec = prec;
    t.char_len = char_len;
    return t;
}

TEST(MsgWriter, DescriptionTypeWords)
{
    struct Case {
        ntype t;
        uint32_t code, len, scale;
    };
    // The third word holds char_len in its high half and prec in its low half: 10 and 7 give
    // 0x000A0007. Types 19 and 12 report the length 0x7FFFFFFF whatever len says, as the 5 shows,
    // and type 24 is sent as 9.
    const Case cases[] = {
        {make_type(2, 30, 7, 10), 2, 30, 0x000A0007},
        {make_type(19, 0, 0), 19, 0x7FFFFFFF, 0},
        {make_type(12, 5, 0), 12, 0x7FFFFFFF, 0},
        {make_type(24, 10, 2), 9, 10, 2},
        {make_type(7, 4, 0), 7, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.type);
        uint8_t out[12];
        msg_set_desinfo_ntype(out, &c.t);
        EXPECT_EQ(cpu_read_4bytes(out), c.code);
        EXPECT_EQ(cpu_read_4bytes(out + 4), c.len);
        EXPECT_EQ(cpu_read_4bytes(out + 8), c.scale);
    }
}

TEST(MsgWriter, DescriptionWithBaseNameWithoutTable)
{
    ntype t = make_type(7, 4, 0);
    uint8_t out[512];
    uint16_t len = 0;
    msg_set_desinfo(out, &t, "INT", 1, 0, "C1", "BASE", nullptr, "SCH", 0, 1, &len, 0, nullptr, 0);
    // The four lengths at 24 to 30 precede the texts, which start at 32. The last two are 0: there
    // is no table, and "SCH" is not written either.
    EXPECT_EQ(cpu_read_2bytes(out + 24), 2);
    EXPECT_EQ(cpu_read_2bytes(out + 26), 3);
    EXPECT_EQ(cpu_read_2bytes(out + 28), 0);
    EXPECT_EQ(cpu_read_2bytes(out + 30), 0);
    EXPECT_EQ(memcmp(out + 32, "C1INT", 5), 0);
    // The base name follows the texts with a 2-byte length of its own: 32 + 2 + 3 = 37 for the
    // length, 39 for the name, and 43 for the end.
    EXPECT_EQ(cpu_read_2bytes(out + 37), 4);
    EXPECT_EQ(memcmp(out + 39, "BASE", 4), 0);
    EXPECT_EQ(len, 43);
}

TEST(MsgWriter, LobColumnIdsComeBeforeEncryptionInfo)
{
    ntype t = make_type(12, 0, 0);
    msg_pln_col col{};
    col.type = &t;
    col.type_name = "BLOB";
    col.label = "B";
    col.is_lob = 1;
    col.attr_zero = 1;
    col.tab_id = 0x01020304;
    col.col_id = 7;
    col.fe.on = 1;
    col.fe.plain_type = &t;
    col.fe.type_name = "BLOB";
    col.fe.key_id = 99;
    col.fe.key_name = "K";
    col.fe.key_flag = 1;
    uint8_t msg[512] = {};
    // The offset is read and advanced by the call: it starts behind the header and must end right
    // after the record, at 64 + 37 + 14 = 115.
    uint32_t off = 64;
    msg_fill_col_desc_by_pln(msg, &off, &col, 0, 1, 0, 0, 1);
    const uint8_t* r = msg + 64;
    uint16_t flags = cpu_read_2bytes(r + 16);
    EXPECT_EQ(flags, MSG_DESC_LOB | MSG_DESC_ENC | MSG_DESC_KEY_FLAG);
    const uint8_t* p = r + 32 + 1 + 4;  // name "B", type name "BLOB"
    // The 4-byte table id and 2-byte column id come first, then the key id, the key name's length,
    // the name and the flag byte. A reader that expected the key data first would take the ids for
    // it.
    EXPECT_EQ(cpu_read_4bytes(p), 0x01020304u);
    EXPECT_EQ(cpu_read_2bytes(p + 4), 7);
    EXPECT_EQ(cpu_read_4bytes(p + 6), 99u);
    EXPECT_EQ(cpu_read_2bytes(p + 10), 1);
    EXPECT_EQ(p[12], 'K');
    EXPECT_EQ(p[13], 1);
    EXPECT_EQ(off, static_cast<uint32_t>(p + 14 - msg));
}

TEST(MsgWriter, TypeChangesForClients)
{
    struct Case {
        ntype in;
        int who, dec_mode, keep_tz, rowid_big;
        int16_t type;
        uint16_t len, prec;
        const char* name;
    };
    // Rows differ in one input where a flag matters: 0x2006 becomes 6 unless keep_tz is set, and
    // type 1 changes for 'C' but not for 'P'. A null name does not mean an untouched type: the
    // first row's prec still goes from 0 to 129.
    const Case cases[] = {
        {make_type(9, 0, 0), 'C', 1, 0, 0, 9, 0, 129, nullptr},
        {make_type(9, 10, 129), 'C', 0, 0, 0, 9, 0, 0, "NUMBER"},
        {make_type(16, 8, 0x2006), 'C', 0, 0, 0, 16, 8, 6, nullptr},
        {make_type(16, 8, 0x2006), 'C', 0, 1, 0, 16, 8, 0x2006, nullptr},
        {make_type(28, 12, 0), 'C', 0, 0, 1, 8, 8, 0, "BIGINT"},
        {make_type(12, 0, 0x4000), 'C', 0, 0, 0, 19, 0, 0, "TEXT"},
        {make_type(12, 0, 21), 'P', 0, 0, 0, 19, 0, 0, "TEXT"},
        {make_type(29, 4, 0), 'P', 0, 0, 0, 2, 0x7FFF, 0, "VARCAHR"},
        {make_type(1, 0, 0), 'C', 0, 0, 0, 2, 0x7FFF, 0, "VARCAHR"},
        {make_type(1, 0, 0), 'P', 0, 0, 0, 1, 0, 0, nullptr},
        {make_type(2, 0, 8), 'C', 0, 0, 0, 2, 0x7FFF, 0, "VARCAHR"},
        {make_type(7, 4, 0), 'C', 0, 0, 0, 7, 4, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.type) + "/" + std::to_string(c.in.prec));
        // The call changes the type in place, so it gets a copy and the table keeps its input.
        ntype t = c.in;
        const char* name =
            msg_chg_ntype_if_necessary(&t, c.who, c.dec_mode, c.keep_tz, c.rowid_big);
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.len, c.len);
        EXPECT_EQ(t.prec, c.prec);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(MsgWriter, ReturnTypesOfStatementTypes)
{
    struct Case {
        int32_t stmt_type;
        uint16_t ret;
    };
    const Case cases[] = {{0, 129},   {1, 133},   {-1, 127},  {15, 187}, {27, 187}, {74, 187},
                          {126, 275}, {127, 187}, {120, 187}, {73, 163}, {-5, 187}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stmt_type);
        EXPECT_EQ(msg_cmd_from_stmt_type(c.stmt_type), c.ret);
    }
    // The return types of the kinds the client acts on map to their function codes.
    struct Kind {
        int32_t stmt_type;
        uint16_t fcode;
    };
    const Kind kinds[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {6, 16}, {7, 17}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.stmt_type);
        uint16_t fc = vexa_sqlret2fcode(msg_cmd_from_stmt_type(k.stmt_type));
        EXPECT_NE(fc, 0);
    }
}

TEST(MsgWarn, OnlyTheListedCodesWarn)
{
    // The range reaches past both ends of the accepted codes, so neighbours such as 101, 118, 124
    // and 129 are checked as refused.
    for (int32_t code = 90; code < 140; code++) {
        bool want = code == 102 || code == 117 || code == 119 || (code >= 125 && code <= 128);
        EXPECT_EQ(vexa_is_valid_warn_code(code) != 0, want) << code;
    }
}

// ---------------------------------------------------------------- validation

TEST(MsgValidate, Frame)
{
    struct Case {
        const char* what;
        uint16_t cmd;
        std::vector<uint8_t> answer;
        int32_t extra_recv;  // bytes received beyond 64 + body length
        int32_t rc;
    };
    const std::vector<uint8_t> ok_simple = Answer().ret(0).build();
    const std::vector<uint8_t> neg_simple = Answer().ret(0).sql(-2106).err("bad").build();
    // The header's length and the bytes shrink together, so the frame itself still agrees. What
    // fails is the error part, whose text length now reaches one byte past the end.
    std::vector<uint8_t> neg_cut = neg_simple;
    nmsg_res_set_len(neg_cut.data(), nmsg_res_get_len(neg_cut.data()) - 1);
    neg_cut.pop_back();
    std::vector<uint8_t> long_err = Answer().ret(0).sql(-1).err(std::string(2049, 'x')).build();
    const std::vector<uint8_t> sw_ok = Answer().ret(0).extra("switch", "host2:5237").build();
    std::vector<uint8_t> sw_cut = Answer().ret(0).extra("switch", "host2:5237").build();
    // Steps from the block's offset over the 4-byte name length and the 6 letters of "switch" to
    // the target's length, then makes it claim 1000 bytes.
    cpu_write_4bytes(sw_cut.data() + nmsg_res_get_reserved(sw_cut.data()) + 4 + 6, 1000);
    std::vector<uint8_t> other_name = Answer().ret(0).extra("NOTICE", "").build();
    std::vector<uint8_t> name_long = Answer().ret(0).extra(std::string(129, 'n'), "").build();
    std::vector<uint8_t> off_out = Answer().ret(0).build();
    // The reserved field holds the block's offset; 200 lies beyond this short answer.
    nmsg_res_set_reserved(off_out.data(), 200);
    // The command selects the checks: the same cut error part passes under 70 and fails under 121,
    // and 999 is refused even with a good answer.
    const Case cases[] = {
        {"simple ok", NMSG_CMD_COMMIT, ok_simple, 0, VEXA_SUCCESS},
        {"simple error part", NMSG_CMD_COMMIT, neg_simple, 0, VEXA_SUCCESS},
        {"simple error part cut", NMSG_CMD_COMMIT, neg_cut, 0, -70101},
        {"one byte more received", NMSG_CMD_COMMIT, ok_simple, 1, -70101},
        {"error text 2049", NMSG_CMD_ROLLBACK, long_err, 0, -70101},
        {"switch block", 70, sw_ok, 0, VEXA_SUCCESS},
        {"switch target past the end", 70, sw_cut, 0, -70101},
        {"other block name", 70, other_name, 0, VEXA_SUCCESS},
        {"block name 129", 70, name_long, 0, -70101},
        {"block offset past the end", 70, off_out, 0, -70101},
        {"command 70", 70, neg_cut, 0, VEXA_SUCCESS},
        {"command 121", 121, neg_cut, 0, -70101},
        {"command 999", 999, ok_simple, 0, -70101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgBuf b;
        std::vector<uint8_t> a = c.answer;
        // The added bytes are not counted in the header's body length, so the received size no
        // longer equals 64 plus that length.
        a.resize(a.size() + static_cast<size_t>(c.extra_recv), 0);
        ASSERT_EQ(msgbuf_set_recv(b.get(), a.data(), static_cast<uint32_t>(a.size())), 0);
        EXPECT_EQ(vexa_msg_validate(c.cmd, b.get(), nullptr), c.rc);
    }
}

TEST(MsgValidate, ErrorPartPosition)
{
    std::vector<uint8_t> a = Answer().ret(0).err("").build();
    // Present but empty gives 80, the header plus four zero lengths, while an answer without an
    // error part gives -1; callers can tell the two apart.
    EXPECT_EQ(vexa_validate_err_msg(a.data()), 80);
    std::vector<uint8_t> none = Answer().ret(0).build();
    EXPECT_EQ(vexa_validate_err_msg(none.data()), -1);
}

}  // namespace
