// The loader's direct-path commands: request bytes, answers copied or rebuilt
// only when they are whole and fit, and the checks that refuse bodies that do
// not hold their parts.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_fldr_msg_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "xqvexa.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A connection filled in just far enough to build requests and read answers without a server. The
// constructor sets the character codes and the conversion switches for requests and answers, then
// lets vexa_con_get_cnvt derive cnvt from them. A test that changes con.svr_code afterwards has to
// change cnvt.svr_code as well, because cnvt was filled while the code was still 1.
struct FldrCon {
    vhcon_t con{};
    vexa_cnvt_info cnvt{};
    explicit FldrCon(uint32_t req = 0, uint32_t resp = 0, uint32_t local = 1)
    {
        con.lang_id = 1;
        con.local_code = local;
        con.svr_code = 1;
        con.cnvt_req = req;
        con.cnvt_resp = resp;
        con.msg_chk = 1;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        vexa_con_get_cnvt(&con, &cnvt);
    }
    ~FldrCon() { vexa_deinit_diag(&con.diag); }
    // Gives the code of diagnostic record 1, or 0 when nothing was recorded. Records count from 1.
    // A test that expects a different code after an earlier failure builds a new FldrCon, so that
    // record 1 belongs to the call being checked.
    int32_t code()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&con.diag, 1);
        return r != nullptr ? r->code : 0;
    }
};

// Reads two bytes in the message's byte order, low byte first. There is no bounds check, so off +
// 2 must not pass the end of m.
uint16_t
u16at(const Bytes& m, size_t off)
{
    return cpu_read_2bytes(m.data() + off);
}

uint32_t
u32at(const Bytes& m, size_t off)
{
    return cpu_read_4bytes(m.data() + off);
}

// Builds a name as it stands in these request bodies: a two-byte length, then the bytes with no
// terminator. "S" becomes 01 00 53. The length is cut to 16 bits, so s has to stay below 65536
// bytes.
Bytes
name16(const std::string& s)
{
    // Sized once and filled: the optimized build's bounds check misreads an insert
    // after the two length bytes.
    Bytes b(2 + s.size());
    cpu_write_2bytes(b.data(), static_cast<uint16_t>(s.size()));
    if (!s.empty()) {
        memcpy(b.data() + 2, s.data(), s.size());
    }
    return b;
}

// Joins the parts in order, so that an expected body can be written field by field. Mind the
// braces: {9} is a single byte of value 9 and {4, 0} is two bytes, while Bytes(8, 0) with
// parentheses is eight zero bytes.
Bytes
cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Drops the 64-byte header. The message must hold at least that much, or the range starts past its
// end; a message that is just a header gives an empty body.
Bytes
body_of(const Bytes& m)
{
    return Bytes(m.begin() + 64, m.end());
}

// Builds the 29-byte header of a LOB piece: 2 in byte 0 and the length field in bytes 9 to 12.
// From byte 13 on, each byte holds its own index, so a header copied too short, too long or
// shifted shows up in a comparison. Callers use the first 21 bytes for the short form.
Bytes
lob_head(uint32_t len_field)
{
    Bytes h(29, 0);
    h[0] = 2;
    cpu_write_4bytes(h.data() + 9, len_field);
    for (size_t i = 13; i < h.size(); i++) {
        h[i] = static_cast<uint8_t>(i);
    }
    return h;
}

// One buffer serves all the requests here. Comparing the whole body after each call therefore also
// shows that a builder starts afresh and leaves nothing of the longer request before it.
TEST(MsgFldr, DescriptionRequests)
{
    FldrCon c;
    MsgBuf b;
    ASSERT_EQ(vexa_req_fldr_get_tab_info(&c.con, b.get(), 1, "SYSDBA", "T1", 11, 0),
              VEXA_W_SUCCESS);
    Bytes m = b.request();
    EXPECT_EQ(u16at(m, 4), 53);
    // The argument 11 travels in the header at byte 20, so it must not turn up again in the body
    // compared next.
    EXPECT_EQ(u16at(m, 20), 11);
    EXPECT_EQ(body_of(m), cat({name16("SYSDBA"), name16("T1"), {1, 0}}));

    ASSERT_EQ(vexa_req_fldr_get_index_info(&c.con, b.get(), "S", "T", 1, 2, 0x01020304),
              VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 122);
    // The two small arguments take one byte each and the last one takes four, low byte first:
    // 0x01020304 goes out as 4, 3, 2, 1.
    EXPECT_EQ(body_of(m), cat({name16("S"), name16("T"), {1, 2, 4, 3, 2, 1}}));

    ASSERT_EQ(vexa_req_fldr_get_mpp_info(&c.con, b.get(), 1, "S", "T", 3, 4), VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 112);
    // The last two arguments go into single header bytes, 3 at 20 and 4 at 21; the leading
    // argument 1 closes the body after the names.
    EXPECT_EQ(m[20], 3);
    EXPECT_EQ(m[21], 4);
    EXPECT_EQ(body_of(m), cat({name16("S"), name16("T"), {1}}));

    ASSERT_EQ(vexa_req_fldr_get_col_info(&c.con, b.get(), "S", "TAB"), VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 120);
    EXPECT_EQ(body_of(m), cat({name16("S"), name16("TAB")}));

    // This block is already in wire form and is sent unchanged. It is 2 + (2 + 3) + (2 + 2) = 11
    // bytes long. Passed with a length of 10, the second name still claims two bytes but has one
    // left, which is what the refusal further down rests on.
    const Bytes in = cat({{4, 0}, name16("SCH"), name16("TB")});
    ASSERT_EQ(
        vexa_req_fldr_col_fun_info(&c.con, b.get(), in.data(), static_cast<uint32_t>(in.size())),
        VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 121);
    EXPECT_EQ(body_of(m), in);
    // A block whose second name runs past its length is refused.
    EXPECT_EQ(vexa_req_fldr_col_fun_info(&c.con, b.get(), in.data(),
                                         static_cast<uint32_t>(in.size() - 1)),
              -1);
    EXPECT_EQ(c.code(), VEXA_E_PARAMETER_VALUE);

    // The value is sent as eight bytes in two's complement, so -5 is FB followed by seven FF
    // bytes. A four-byte write, or one without sign extension, would fail the comparison.
    ASSERT_EQ(vexa_req_fldr_fresh_identity(&c.con, b.get(), "S", "T", -5), VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 113);
    EXPECT_EQ(body_of(m),
              cat({name16("S"), name16("T"), {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
}

// Names are converted before anything is sent; the first (and third) name that
// does not fit gives -70062, the second -70063.
TEST(MsgFldr, NamesThatDoNotConvert)
{
    const std::string big(3000, 'x');
    struct Case {
        const char* what;
        std::string schema, table, third;
        int32_t code;
    };
    // The third name shares the schema's code, so the code alone does not tell these two apart.
    // The last case is short enough to fit and fails for another reason: E4 B8 is the start of a
    // three-byte character whose last byte is missing.
    const Case cases[] = {
        {"schema", big, "T", "", VEXA_E_SCHEMA_NAME},
        {"table", "S", big, "", VEXA_E_TABLE_NAME},
        {"third", "S", "T", big, VEXA_E_SCHEMA_NAME},
        {"broken UTF-8 schema", "\xE4\xB8", "T", "", VEXA_E_SCHEMA_NAME},
    };
    vexa_fldr_set_vals v{};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Request conversion is on, with the local side in UTF-8 (code 1) and the server in
        // GB18030 (code 10). The server code is set in both con and cnvt, since the constructor
        // has already derived cnvt.
        FldrCon c(1);
        c.con.svr_code = 10;
        c.cnvt.svr_code = 10;
        MsgBuf b;
        EXPECT_EQ(vexa_req_fldr_set2(&c.con, b.get(), k.schema.c_str(), k.table.c_str(), &v,
                                     k.third.c_str(), 0, 0, 0, 0, nullptr, nullptr, nullptr),
                  -1);
        EXPECT_EQ(c.code(), k.code);
    }
    // With conversion switched off the length limit still holds, and another builder reports the
    // second name with the same table code.
    FldrCon c;
    MsgBuf b;
    EXPECT_EQ(vexa_req_fldr_get_tab_info(&c.con, b.get(), 1, "S", big.c_str(), 11, 0), -1);
    EXPECT_EQ(c.code(), VEXA_E_TABLE_NAME);
}

TEST(MsgFldr, SetRequests)
{
    FldrCon c;
    MsgBuf b;
    // The values differ from their neighbours so that a swapped field is noticed. The first ten go
    // out as four-byte header fields at 20 to 59, the last two as two-byte fields at 60 and 62,
    // which fills the header exactly to byte 63.
    vexa_fldr_set_vals v{1, 2, 3, 4, 5, 2, 7, 8, 9, 10, 11, 12};
    const Bytes seq = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // No size is passed along with the index and column blocks, so the builder has to work it out
    // from their first four bytes. Here that field is a count: 4 + 2 * 9 = 22 bytes for two
    // entries of nine.
    Bytes index(4 + 2 * 9, 0xAA);
    cpu_write_4bytes(index.data(), 2);
    // In this block the leading field is the total size, itself included: 7 means the four-byte
    // field and three more bytes. Reading it as the size of what follows would send four bytes too
    // many.
    Bytes cols(7, 0xCC);
    cpu_write_4bytes(cols.data(), 7);

    // Without an index block the body ends after the two option bytes.
    ASSERT_EQ(vexa_req_fldr_set2(&c.con, b.get(), "S", "T", &v, "D", 5, 1, 6, 2, seq.data(),
                                 nullptr, cols.data()),
              VEXA_W_SUCCESS);
    Bytes m = b.request();
    EXPECT_EQ(u16at(m, 4), 111);
    // The sixth value is the caller's 2 with 0x100 added, because the argument after 5 is 1. The
    // next call passes 0 there and the field stays at 2.
    const uint32_t want_head[] = {1, 2, 3, 4, 5, 0x102, 7, 8, 9, 10};
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(u32at(m, 20 + 4 * i), want_head[i]) << "field " << i;
    }
    EXPECT_EQ(u16at(m, 60), 11);
    EXPECT_EQ(u16at(m, 62), 12);
    // The count 2, seq and cols were passed to this call too. Without an index block they are left
    // out together with it.
    EXPECT_EQ(body_of(m), cat({name16("S"), name16("T"), name16("D"), {5, 6}}));

    // With an index block the body goes on after the option bytes: the count as two bytes, the
    // twelve bytes of seq, then the index block and the column block, each at the size it states.
    ASSERT_EQ(vexa_req_fldr_set2(&c.con, b.get(), "S", "T", &v, "D", 5, 0, 6, 2, seq.data(),
                                 index.data(), cols.data()),
              VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u32at(m, 40), 2u);
    EXPECT_EQ(body_of(m),
              cat({name16("S"), name16("T"), name16("D"), {5, 6}, {2, 0}, seq, index, cols}));

    // This request uses the same header fields but has a body of two names and nothing after them.
    ASSERT_EQ(vexa_req_fldr_set_huge_sub(&c.con, b.get(), "S", "T_1", &v), VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 118);
    EXPECT_EQ(u32at(m, 40), 2u);
    EXPECT_EQ(body_of(m), cat({name16("S"), name16("T_1")}));

    // These two builders get no connection, so there is nothing to convert with: the block goes
    // out byte for byte, and the number 7 is put in the header as two bytes. They differ in the
    // command number, 124 or 125.
    const Bytes blk = {9, 8, 7};
    ASSERT_EQ(vexa_req_fldr_nset(b.get(), 7, blk.data(), 3), VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 124);
    EXPECT_EQ(u16at(m, 20), 7);
    EXPECT_EQ(body_of(m), blk);
    ASSERT_EQ(vexa_req_fldr_nset_huge_sub(b.get(), 7, blk.data(), 3), VEXA_W_SUCCESS);
    EXPECT_EQ(u16at(b.request(), 4), 125);
}

TEST(MsgFldr, RowsAndClearing)
{
    MsgBuf b;
    const Bytes rows = {1, 2, 3, 4, 5};
    ASSERT_EQ(vexa_req_fldr_insert(b.get(), 77, rows.data(), 5), VEXA_W_SUCCESS);
    Bytes m = b.request();
    EXPECT_EQ(u16at(m, 4), 55);
    EXPECT_EQ(u32at(m, 20), 77u);
    EXPECT_EQ(body_of(m), rows);
    ASSERT_EQ(vexa_req_fldr_clear(b.get(), 1), VEXA_W_SUCCESS);
    m = b.request();
    EXPECT_EQ(u16at(m, 4), 56);
    EXPECT_EQ(u32at(m, 20), 1u);
    // Clearing sends a bare header; its one argument sits at byte 20.
    EXPECT_EQ(m.size(), 64u);

    FldrCon c;
    uint8_t dst[16] = {};
    // The outputs start at 9, a value no answer here carries, so a result that was not written can
    // be told from one that was.
    uint32_t count = 9, len = 9;
    b.receive(Answer().ret(56).h4(20, 3).raw("abc", 3).build());
    ASSERT_EQ(vexa_resp_fldr_clear(&c.con.diag, b.get(), &c.cnvt, &count, dst, 16, &len), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(memcmp(dst, "abc", 3), 0);
    // A body past the caller's room is refused and nothing is copied.
    count = 9;
    uint8_t small[2] = {0x55, 0x55};
    // The same received answer is read a second time, now with room for 2 of its 3 bytes. Neither
    // the count nor the buffer changes, so the size has to be checked before any output is set.
    EXPECT_EQ(vexa_resp_fldr_clear(&c.con.diag, b.get(), &c.cnvt, &count, small, 2, &len), -1);
    EXPECT_EQ(c.code(), VEXA_E_COMM_MSG);
    EXPECT_EQ(small[0], 0x55);
    EXPECT_EQ(count, 9u);

    // A new connection, so that its first diagnostic record is the server's error and not the
    // refusal above.
    FldrCon e;
    b.receive(Answer().ret(56).sql(-6401).err("load state lost").build());
    EXPECT_EQ(vexa_resp_fldr_clear(&e.con.diag, b.get(), &e.cnvt, &count, dst, 16, &len), -1);
    EXPECT_EQ(e.code(), -6401);
    EXPECT_STREQ(vexa_get_diag_nth_rec(&e.con.diag, 1)->text, "load state lost");
}

TEST(MsgFldr, LobPutCommandAndHeaderWidth)
{
    struct Case {
        const char* what;
        uint32_t field;
        uint32_t len;
        uint16_t cmd;
        size_t head;
    };
    // The command depends on the sum of the field and the piece length. 10 + 10 stays with 62,
    // while 0x7FFFFFF0 + 0x20 = 0x80000010 passes 0x7FFFFFFF and needs 63. The header width
    // depends on the field alone: 0xFFFFFFFF marks the long form of 29 bytes, and the other values
    // give 21. The middle case keeps the two rules apart, with the larger command and the short
    // header.
    const Case cases[] = {
        {"small piece", 10, 10, 62, 21},
        {"the sum passes 0x7FFFFFFF", 0x7FFFFFF0u, 0x20, 63, 21},
        {"long form", 0xFFFFFFFFu, 10, 63, 29},
    };
    MsgBuf b;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bytes head = lob_head(k.field);
        const Bytes data(k.len, 0x61);
        ASSERT_EQ(
            vexa_req_fldr_lob_put(b.get(), "SCH", "TAB", 3, head.data(), 1, data.data(), k.len),
            VEXA_W_SUCCESS);
        Bytes m = b.request();
        EXPECT_EQ(u16at(m, 4), k.cmd);
        // Names in this command have four-byte lengths, unlike the two-byte ones in the
        // description requests. Together with the two-byte column number that makes 4 + 3 + 4 + 3
        // + 2 = 16 bytes before the piece header.
        EXPECT_EQ(Bytes(m.begin() + 64, m.begin() + 64 + 16),
                  cat({{3, 0, 0, 0}, {'S', 'C', 'H'}, {3, 0, 0, 0}, {'T', 'A', 'B'}, {3, 0}}));
        size_t at = 64 + 16;
        EXPECT_EQ(Bytes(m.begin() + at, m.begin() + at + k.head),
                  Bytes(head.begin(), head.begin() + k.head));
        at += k.head;
        // After the header come a flag byte and a four-byte length, then the data. For the small
        // piece the message is 64 + 16 + 21 + 5 + 10 = 116 bytes long.
        EXPECT_EQ(m[at], 1);
        EXPECT_EQ(u32at(m, at + 1), k.len);
        EXPECT_EQ(m.size(), at + 5 + k.len);
    }

    FldrCon c;
    uint8_t out[29] = {};
    const Bytes stored = lob_head(0xFFFFFFFFu);
    b.receive(Answer().ret(62).raw(stored.data(), 29).build());
    // The call takes no size for out, so the caller has to provide the full 29 bytes of the long
    // form. How many are needed is read from the stored length field: it is 0xFFFFFFFF here, so
    // the answer of 21 bytes below counts as cut.
    ASSERT_EQ(vexa_resp_fldr_lob_put(&c.con.diag, b.get(), &c.cnvt, out), 0);
    EXPECT_EQ(Bytes(out, out + 29), stored);
    b.receive(Answer().ret(62).raw(stored.data(), 21).build());
    EXPECT_EQ(vexa_resp_fldr_lob_put(&c.con.diag, b.get(), &c.cnvt, out), -1);
    EXPECT_EQ(c.code(), VEXA_E_COMM_MSG);
}

TEST(MsgFldr, DescriptionAnswers)
{
    FldrCon c;
    MsgBuf b;
    uint8_t dst[64] = {};
    uint32_t len = 0;

    b.receive(Answer()
                  .ret(53)
                  .h2(20, 2)
                  .h2(22, 1)
                  .h2(24, 0)
                  .h1(26, 3)
                  .h1(27, 1)
                  .h1(28, 2)
                  .h2(29, 12)
                  .raw("xyz", 3)
                  .build());
    // nv starts at 9 because the answer carries 0 for it; starting at 0 would hide a field that
    // was not written.
    uint16_t nc = 0, nh = 0, nv = 9;
    uint8_t huge = 0, hp = 0;
    ASSERT_EQ(vexa_resp_fldr_get_tab_info(&c.con.diag, b.get(), &c.cnvt, &nc, &nh, &nv, &huge, &hp,
                                          dst, sizeof dst, &len),
              0);
    EXPECT_EQ(nc, 2);
    EXPECT_EQ(nh, 1);
    EXPECT_EQ(nv, 0);
    EXPECT_EQ(huge, 3);
    EXPECT_EQ(hp, 1);
    EXPECT_EQ(len, 3u);
    // These two values have no output parameter and are read from the received header, at bytes 28
    // and 29.
    EXPECT_EQ(nmsg_res_fldr_get_dpc_mode(b->recv), 2);
    EXPECT_EQ(nmsg_res_fldr_get_msg_ver(b->recv), 12);

    // Site information: the raft id follows the body, even an empty one.
    b.receive(Answer().ret(112).h2(20, 0x1234).build());
    ASSERT_EQ(vexa_resp_fldr_get_tab_mpp_info(&c.con.diag, b.get(), &c.cnvt, dst, sizeof dst, &len),
              0);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(cpu_read_2bytes(dst), 0x1234);
    b.receive(Answer().ret(112).h2(20, 7).raw("ab", 2).build());
    // The body alone would fit into 3 bytes, but the two bytes of the id are added to it and 4 do
    // not. The room has to be compared with the sum.
    EXPECT_EQ(vexa_resp_fldr_get_tab_mpp_info(&c.con.diag, b.get(), &c.cnvt, dst, 3, &len), -1);
    EXPECT_EQ(c.code(), VEXA_E_COMM_MSG);

    FldrCon d;
    b.receive(Answer().ret(122).h4(20, 4).raw("ix", 2).build());
    uint32_t n_index = 0;
    ASSERT_EQ(vexa_resp_fldr_get_index_info(&d.con.diag, b.get(), &d.cnvt, &n_index, dst,
                                            sizeof dst, &len),
              0);
    EXPECT_EQ(n_index, 4u);
    EXPECT_EQ(len, 2u);

    // Column functions: the server's refusal comes back as its code and text.
    char text[NMSG_ERR_OUT_MAX];
    b.receive(Answer().ret(121).sql(-2106).err("no such table").build());
    // This reader has no diagnostic area to write to. It returns the server's code itself where
    // the others return -1, and puts the message into text.
    EXPECT_EQ(vexa_resp_fldr_col_fun_info(b.get(), &d.cnvt, text, dst, 129, &len), -2106);
    EXPECT_STREQ(text, "no such table");
    b.receive(Answer().ret(121).raw("fun", 3).build());
    EXPECT_EQ(vexa_resp_fldr_col_fun_info(b.get(), &d.cnvt, text, dst, 2, &len), VEXA_E_COMM_MSG);
    // The answer refused for lack of room one line earlier is read again with enough of it, so a
    // refusal must leave the received message as it was.
    EXPECT_EQ(vexa_resp_fldr_col_fun_info(b.get(), &d.cnvt, text, dst, 129, &len), 0);
    EXPECT_EQ(len, 3u);

    b.receive(Answer().ret(111).h4(20, 4321).build());
    uint32_t tab_id = 0;
    // Both readers take the same answer. The first just reports success, the second also hands out
    // the table id from header byte 20.
    EXPECT_EQ(vexa_resp_fldr_set2(&d.con.diag, b.get(), &d.cnvt), 0);
    EXPECT_EQ(vexa_resp_fldr_set(&d.con.diag, b.get(), &d.cnvt, &tab_id), 0);
    EXPECT_EQ(tab_id, 4321u);
}

// Builds column information for one column: a leading byte, three names with two-byte lengths and
// eight attribute bytes. For "C" that is 1 + 3 + 3 + 3 + 8 = 18 bytes.
Bytes
col_info_body(const std::string& col)
{
    Bytes attrs = {1, 2, 3, 4, 5, 6, 7, 8};
    return cat({{9}, name16("S"), name16("T"), name16(col), attrs});
}

TEST(MsgFldr, ColumnInfoCopiedOrRebuilt)
{
    const std::string utf8 = "\xE4\xB8\xAD";  // one character, three bytes in UTF-8
    const Bytes body = col_info_body(utf8);
    MsgBuf b;
    b.receive(Answer().ret(120).h2(20, 1).h1(28, 1).raw(body.data(), body.size()).build());
    uint8_t dst[64] = {};
    uint32_t len = 0;

    // With answer conversion off the body is copied as it came, whatever its names contain.
    FldrCon plain;
    ASSERT_EQ(
        vexa_resp_fldr_get_col_info(&plain.con.diag, b.get(), &plain.cnvt, dst, sizeof dst, &len),
        0);
    EXPECT_EQ(Bytes(dst, dst + len), body);

    FldrCon gb(0, 1, 10);  // answers from UTF-8 into GB18030
    ASSERT_EQ(vexa_resp_fldr_get_col_info(&gb.con.diag, b.get(), &gb.cnvt, dst, sizeof dst, &len),
              0);
    // The character takes three bytes in UTF-8 and two in GB18030 (D6 D0), so the name's length
    // field changes from 3 to 2 and the body shrinks from 20 to 19 bytes. A plain copy with
    // converted text would leave the attributes one byte off.
    EXPECT_EQ(len, body.size() - 1);
    EXPECT_EQ(Bytes(dst, dst + len),
              cat({{9}, name16("S"), name16("T"), name16("\xD6\xD0"), {1, 2, 3, 4, 5, 6, 7, 8}}));
    // Each converted name is checked against the room before it is written.
    FldrCon tight(0, 1, 10);
    // The first byte and the two one-letter names use 1 + 3 + 3 = 7 of the 9 bytes. The column
    // name needs 2 + 2 more and is refused.
    EXPECT_EQ(vexa_resp_fldr_get_col_info(&tight.con.diag, b.get(), &tight.cnvt, dst, 9, &len), -1);
    EXPECT_EQ(tight.code(), VEXA_E_COMM_MSG);
}

TEST(MsgFldr, FastInsertCheckAnswer)
{
    MsgBuf b;
    // Room for 128 bytes and the terminator; the answer checks below refuse a schema name of 129
    // bytes.
    char schema[129], table[129];
    uint16_t cols[4] = {};
    int32_t result = 7;

    FldrCon c;
    // n works both ways: on entry it is the number of entries cols can hold, on return the number
    // of columns in the answer. It therefore has to be set again before a call that relies on the
    // capacity.
    uint16_t n = 4;
    b.receive(Answer().ret(23).u32(1).text("SYSDBA").text("ORDERS").u16(2).u16(3).u16(5).build());
    ASSERT_EQ(vexa_resp_check_tab_fast_ins(&c.con.diag, b.get(), &c.cnvt, &result, schema, table,
                                           &n, cols),
              0);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(schema, "SYSDBA");
    EXPECT_STREQ(table, "ORDERS");
    ASSERT_EQ(n, 2);
    EXPECT_EQ(cols[0], 3);
    EXPECT_EQ(cols[1], 5);

    // A result of 2 is reported as 0, and the answer ends there with no names or columns to read.
    b.receive(Answer().ret(23).u32(2).build());
    EXPECT_EQ(vexa_resp_check_tab_fast_ins(&c.con.diag, b.get(), &c.cnvt, &result, schema, table,
                                           &n, cols),
              0);
    EXPECT_EQ(result, 0);

    // More column numbers than the caller's array holds.
    n = 1;
    b.receive(Answer().ret(23).u32(1).text("S").text("T").u16(2).u16(3).u16(5).build());
    EXPECT_EQ(vexa_resp_check_tab_fast_ins(&c.con.diag, b.get(), &c.cnvt, &result, schema, table,
                                           &n, cols),
              -1);
    EXPECT_EQ(c.code(), VEXA_E_COMM_MSG);
    EXPECT_EQ(result, 0);

    // A refusal reports the server's error and reads no names.
    FldrCon e;
    n = 4;
    b.receive(Answer().ret(23).sql(-2106).err("no such table").build());
    EXPECT_EQ(vexa_resp_check_tab_fast_ins(&e.con.diag, b.get(), &e.cnvt, &result, schema, table,
                                           &n, cols),
              -1);
    EXPECT_EQ(e.code(), -2106);
    EXPECT_EQ(result, 0);
}

// One answer and the verdict vexa_msg_validate must give on it. resp_cnvt matters because some
// bodies are looked through just when their text has to be converted.
struct CheckCase {
    const char* what;
    uint16_t cmd;
    uint32_t resp_cnvt;
    Bytes answer;
    int32_t rc;
};

// Puts the three counts and the version at the header offsets the reader uses (20, 22, 24 and 29),
// so a case can announce counts that its body does not match.
Bytes
tab_info_answer(uint16_t n_cols, uint16_t n_h, uint16_t n_v, uint16_t ver, const Bytes& body)
{
    return Answer()
        .ret(53)
        .h2(20, n_cols)
        .h2(22, n_h)
        .h2(24, n_v)
        .h2(29, ver)
        .raw(body.data(), body.size())
        .build();
}

std::vector<CheckCase>
check_cases()
{
    // A column is its name and eight bytes, or nine from version 11 on. The "version 11 column
    // short" case passes this eight-byte form under version 11 and runs out one byte early.
    const Bytes col = cat({name16("C1"), Bytes(8, 0)});
    const Bytes col11 = cat({name16("C1"), Bytes(9, 0)});
    const Bytes long_col = cat({name16(std::string(129, 'c')), Bytes(8, 0)});
    // A sub-table of the first kind ends in a four-byte length and that many bytes, here 3 and
    // three sevens. The "sub-table cut" case drops the last byte, so the length still says 3 with
    // two bytes left.
    const Bytes hsub = cat({name16("P1"),
                            Bytes(14, 0),
                            {1, 0},
                            Bytes(4, 0),
                            {2, 0},
                            Bytes(4, 0),
                            {3, 0, 0, 0},
                            {7, 7, 7}});
    const Bytes vsub = cat({name16("V1"), {2, 0}, Bytes(4, 0)});
    const Bytes ci = col_info_body("C");
    // Several answers appear twice, with conversion on and off. A name of 129 bytes or a cut
    // column body is refused when it must be converted and accepted when it is merely copied.
    // Announcing both sub-table kinds is refused even without conversion. An error answer passes
    // for commands 62 and 121 but is refused for 23.
    return {
        {"table info", 53, 1, tab_info_answer(1, 1, 0, 10, cat({col, hsub})), VEXA_W_SUCCESS},
        {"table info, version 11 columns", 53, 1, tab_info_answer(1, 0, 1, 11, cat({col11, vsub})),
         VEXA_W_SUCCESS},
        {"column name of 129 bytes", 53, 1, tab_info_answer(1, 0, 0, 10, long_col),
         VEXA_E_COMM_MSG},
        {"column name of 129 bytes, no conversion", 53, 0, tab_info_answer(1, 0, 0, 10, long_col),
         VEXA_W_SUCCESS},
        {"both sub-table kinds", 53, 0, tab_info_answer(0, 1, 1, 10, {}), VEXA_E_COMM_MSG},
        {"sub-table cut", 53, 1,
         tab_info_answer(1, 1, 0, 10, cat({col, Bytes(hsub.begin(), hsub.end() - 1)})),
         VEXA_E_COMM_MSG},
        {"version 11 column short", 53, 1, tab_info_answer(1, 0, 0, 11, col), VEXA_E_COMM_MSG},
        {"column info", 120, 1, Answer().ret(120).h2(20, 1).raw(ci.data(), ci.size()).build(),
         VEXA_W_SUCCESS},
        {"column info cut", 120, 1,
         Answer().ret(120).h2(20, 1).raw(ci.data(), ci.size() - 1).build(), VEXA_E_COMM_MSG},
        {"column info of 2 bytes", 120, 1, Answer().ret(120).raw("\x01\x00", 2).build(),
         VEXA_E_COMM_MSG},
        {"column info cut, no conversion", 120, 0,
         Answer().ret(120).h2(20, 1).raw(ci.data(), ci.size() - 1).build(), VEXA_W_SUCCESS},
        {"fast insert result 0", 23, 0, Answer().ret(23).u32(0).build(), VEXA_W_SUCCESS},
        {"fast insert table name cut", 23, 0,
         Answer().ret(23).u32(1).text("S").u32(5).raw("TA", 2).build(), VEXA_E_COMM_MSG},
        {"fast insert schema name of 129 bytes", 23, 0,
         Answer().ret(23).u32(1).text(std::string(129, 's')).text("T").u16(0).build(),
         VEXA_E_COMM_MSG},
        {"fast insert columns", 23, 0,
         Answer().ret(23).u32(1).text("S").text("T").u16(1).u16(4).build(), VEXA_W_SUCCESS},
        {"fast insert refusal", 23, 0, Answer().ret(23).sql(-1).err("x").build(), VEXA_E_COMM_MSG},
        {"lob put short form", 62, 0, Answer().ret(62).raw(lob_head(5).data(), 21).build(),
         VEXA_W_SUCCESS},
        {"lob put long form cut", 63, 0,
         Answer().ret(63).raw(lob_head(0xFFFFFFFFu).data(), 28).build(), VEXA_E_COMM_MSG},
        {"lob put of 12 bytes", 62, 0, Answer().ret(62).raw(lob_head(5).data(), 12).build(),
         VEXA_E_COMM_MSG},
        {"lob put refusal", 62, 0, Answer().ret(62).sql(-7).err("full").build(), VEXA_W_SUCCESS},
        {"column functions refusal", 121, 0, Answer().ret(121).sql(-7).err("x").build(),
         VEXA_W_SUCCESS},
    };
}

TEST(MsgFldr, AnswerChecks)
{
    for (const CheckCase& k : check_cases()) {
        SCOPED_TRACE(k.what);
        FldrCon c(0, k.resp_cnvt);
        MsgBuf b;
        // A request for the command is built first, so that the buffer is in the state it has when
        // an answer arrives. The answer is then judged by the validator alone, with no reader
        // involved.
        vexa_req_nsimple(b.get(), k.cmd, nullptr);
        b.receive(k.answer);
        EXPECT_EQ(vexa_msg_validate(k.cmd, b.get(), &c.con), k.rc);
    }
}

}  // namespace
