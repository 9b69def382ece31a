// Global transaction control and table timestamps: request bytes, what the
// answers hand back, and the checks that refuse bodies shorter than their parts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_xa_msg_int.h"
#include "xqvexa.h"

namespace {

// Builds requests into a message buffer and checks their bytes at fixed offsets, then plants a
// hand-made answer in the same buffer and runs the matching reader or the body validator over it.
// The order matters, because the buffer keeps facts from the request, such as the XA operation,
// that decide how the answer is judged. Header fields are read directly, with the command at 4,
// the body length at 6 and a 16-bit argument at 20. Body offsets are counted from kBody, where the
// 64-byte header ends.
constexpr uint32_t kBody = 64;

// The smallest connection the message code can work with, built without a login. The constructor
// stores the addresses of its own svr and con members, so a copy would still point into the
// original; the tests construct it in place.
struct XaCon {
    vhcon_t con{};
    vexa_con_svr_info svr{};
    vhstmt_t stmt{};
    vexa_cnvt_info cnvt{1, 1, 1, 0, 0};
    XaCon()
    {
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        con.msg_chk = 1;
        con.svr[0] = &svr;
        stmt.con = &con;
    }
};

// Builds an id whose first four bytes are 0x11 and whose other bytes are the fill value. Two ids
// can therefore be told apart from offset 4 onward, but not before it.
std::vector<uint8_t>
xid(uint8_t fill)
{
    std::vector<uint8_t> x(VEXA_XID_LEN, fill);
    cpu_write_4bytes(x.data(), 0x11);
    return x;
}

// The request body is the operation, the id and the flags: 4 + 140 + 4 = 148 bytes, which puts the
// flags at body offset 144. Operation 5 is the one whose answer carries a list of ids.
TEST(MsgXa, RequestAndRecoveredIds)
{
    XaCon c;
    MsgBuf b;
    auto id = xid(0xAB);
    ASSERT_EQ(vexa_req_xa(b.get(), 5, 0x2000, id.data()), VEXA_W_SUCCESS);
    auto r = b.request();
    EXPECT_EQ(cpu_read_2bytes(r.data() + 4), NMSG_CMD_XA);
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 148u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody), 5u);
    EXPECT_EQ(memcmp(r.data() + kBody + 4, id.data(), VEXA_XID_LEN), 0);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 144), 0x2000u);

    // The answer holds a result word, a marker that must be 1, the id count and then the ids back
    // to back.
    auto a = xid(1), z = xid(2);
    b.receive(
        Answer().u32(0).u32(1).u32(2).raw(a.data(), a.size()).raw(z.data(), z.size()).build());
    char text[NMSG_ERR_OUT_MAX];
    // Starts at -1 so that the 0 expected below has to come from the answer.
    int32_t result = -1;
    uint32_t count = 0;
    uint8_t* list = nullptr;
    ASSERT_EQ(vexa_resp_xa(b.get(), &c.cnvt, text, &result, 5, &count, &list), VEXA_W_SUCCESS);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(count, 2u);
    ASSERT_NE(list, nullptr);
    // The first byte after the second id's leading word. It reads 2 only if the ids were copied in
    // order and at full length.
    EXPECT_EQ(list[VEXA_XID_LEN + 4], 2);
    // The list is allocated for the caller, who releases it with free().
    free(list);

    // An empty list hands back nothing.
    b.receive(Answer().u32(0).u32(1).u32(0).build());
    // list still holds the freed address at this point, so the null check below proves that the
    // call overwrites it.
    ASSERT_EQ(vexa_resp_xa(b.get(), &c.cnvt, text, &result, 5, &count, &list), VEXA_W_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);
    // A count beyond the body copies nothing.
    b.receive(Answer().u32(0).u32(1).u32(3).raw(a.data(), a.size()).build());
    // Three ids need 420 bytes after the count, but a single id of 140 follows.
    EXPECT_EQ(vexa_resp_xa(b.get(), &c.cnvt, text, &result, 5, &count, &list), VEXA_E_COMM_MSG);
    EXPECT_EQ(list, nullptr);
}

// Two answers that carry no plain result. A redirect comes back as its own return code with the
// host and port formatted into text, and a server error comes back as the server's code with its
// message in text.
TEST(MsgXa, OtherHostAndServerError)
{
    XaCon c;
    MsgBuf b;
    char text[NMSG_ERR_OUT_MAX];
    int32_t result = 0;
    uint32_t count = 0;
    uint8_t* list = nullptr;
    b.receive(
        Answer().u32(static_cast<uint32_t>(VEXA_XA_OTHER_HOST)).text("db2").u16(5237).build());
    EXPECT_EQ(vexa_resp_xa(b.get(), &c.cnvt, text, &result, 2, &count, &list), VEXA_XA_OTHER_HOST);
    EXPECT_STREQ(text, "[db2]:5237");
    // A host name of 65 bytes is refused even though the body is complete, so the limit applies to
    // the name itself and not just to the body length.
    b.receive(Answer()
                  .u32(static_cast<uint32_t>(VEXA_XA_OTHER_HOST))
                  .text(std::string(65, 'h'))
                  .u16(1)
                  .build());
    EXPECT_EQ(vexa_resp_xa(b.get(), &c.cnvt, text, &result, 2, &count, &list), VEXA_E_COMM_MSG);
    b.receive(Answer().sql(-6402).err("no such transaction").build());
    EXPECT_EQ(vexa_resp_xa(b.get(), &c.cnvt, text, &result, 2, &count, &list), -6402);
    EXPECT_STREQ(text, "no such transaction");
}

// The number of tables travels in the header at offset 20 in both directions, so the bodies are
// bare arrays: 4 bytes for an id and 8 for a timestamp. Three ids make a body of 12 bytes, with
// the last id at body offset 8.
TEST(MsgXa, TableTimestamps)
{
    XaCon c;
    MsgBuf b;
    const uint32_t ids[3] = {7, 8, 9};
    ASSERT_EQ(vexa_req_table_ts(b.get(), &c.stmt, 3, ids), VEXA_W_SUCCESS);
    auto r = b.request();
    EXPECT_EQ(cpu_read_2bytes(r.data() + 20), 3);
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 12u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 8), 9u);
    EXPECT_EQ(b->stmt, &c.stmt);

    uint64_t ts[3] = {};
    // Deliberately not 3 or 2, so the count checked below must have been written from the answer.
    uint16_t n = 9;
    b.receive(Answer().h2(20, 2).u64(100).u64(200).build());
    ASSERT_EQ(vexa_resp_table_ts(b.get(), &n, ts), VEXA_W_SUCCESS);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ts[1], 200u);
    // Four timestamps answer a request for three ids, and ts has room for three. The third slot
    // staying 0 shows that the answer is refused before that value is copied.
    b.receive(Answer().h2(20, 4).u64(1).u64(2).u64(3).u64(4).build());
    EXPECT_EQ(vexa_resp_table_ts(b.get(), &n, ts), VEXA_E_COMM_MSG);
    EXPECT_EQ(ts[2], 0u);
    b.receive(Answer().sql(-1).build());
    EXPECT_EQ(vexa_resp_table_ts(b.get(), &n, ts), -1);
}

// One validator case: an answer body, the command and operation it is judged under, and the
// expected verdict. The label in what names the row when a check fails.
struct Check {
    const char* what;
    uint16_t cmd;
    uint32_t op;  // XA request operation
    std::vector<uint8_t> answer;
    int32_t rc;
};

// Runs the validator alone, without the readers. It accepts a server error without checking a body
// for that command, and it ties the strictness of XA checks to the operation: a redirect with no
// host passes for operation 2, while malformed hosts are refused for 6 and 7.
TEST(MsgXa, AnswerChecks)
{
    const int32_t ok = VEXA_W_SUCCESS, bad = VEXA_E_COMM_MSG;
    const uint32_t other = static_cast<uint32_t>(VEXA_XA_OTHER_HOST);
    auto id = xid(3);
    // The bad rows each break one rule. For example, "recover cut" announces two ids (280 bytes)
    // and supplies 140, and "other host cut" announces a 5-byte name and supplies one byte.
    const Check checks[] = {
        {"xa short", 60, 2, Answer().u8(0).u8(0).u8(0).build(), bad},
        {"xa result", 60, 2, Answer().u32(0).build(), ok},
        {"recover empty", 60, 5, Answer().u32(0).u32(1).u32(0).build(), ok},
        {"recover marker not 1", 60, 5, Answer().u32(0).u32(2).u32(0).build(), bad},
        {"recover one", 60, 5, Answer().u32(0).u32(1).u32(1).raw(id.data(), id.size()).build(), ok},
        {"recover cut", 60, 5, Answer().u32(0).u32(1).u32(2).raw(id.data(), id.size()).build(),
         bad},
        {"other host unchecked for 2", 60, 2, Answer().u32(other).build(), ok},
        {"other host for 1", 60, 1, Answer().u32(other).text("h").u16(1).build(), ok},
        {"other host cut", 60, 6, Answer().u32(other).u32(5).u8('h').build(), bad},
        {"other host too long", 60, 7,
         Answer().u32(other).text(std::string(65, 'h')).u16(1).build(), bad},
        {"xa error", 60, 2, Answer().sql(-1).err("x").build(), ok},
        {"table ts", 71, 0, Answer().h2(20, 1).u64(5).build(), ok},
        {"table ts cut", 71, 0, Answer().h2(20, 2).u64(5).build(), bad},
        {"table ts error unchecked", 71, 0, Answer().sql(-1).u8(1).build(), ok},
    };
    for (const Check& k : checks) {
        SCOPED_TRACE(k.what);
        // Fresh objects for each row keep one case's request or answer from influencing the next.
        XaCon c;
        MsgBuf b;
        auto x = xid(0);
        // Must come before the validation, which receives no operation argument and can learn k.op
        // only through the buffer. The table timestamp rows go through it too, with operation 0.
        vexa_req_xa(b.get(), k.op, 0, x.data());
        b.receive(k.answer);
        EXPECT_EQ(vexa_msg_validate(k.cmd, b.get(), &c.con), k.rc);
    }
}

// Names are sent as a 16-bit length followed by the bytes, and a null name becomes a zero length.
// The two link readers hand back header plus body, whereas the interval reader hands back the body
// alone.
TEST(MsgLink, RequestsAndCopiedAnswers)
{
    XaCon c;
    MsgBuf b;
    ASSERT_EQ(vexa_req_link_get_tv(b.get(), nullptr, "T1", 3), VEXA_W_SUCCESS);
    auto r = b.request();
    EXPECT_EQ(cpu_read_2bytes(r.data() + 4), NMSG_CMD_LINK_GET_TV);
    EXPECT_EQ(cpu_read_2bytes(r.data() + 20), 3);
    EXPECT_EQ(cpu_read_2bytes(r.data() + kBody), 0);
    EXPECT_EQ(cpu_read_2bytes(r.data() + kBody + 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data()) + kBody + 4, 2), "T1");
    // The word after the names: two bytes for the null schema, then two for the length and two for
    // "T1", which puts it at body offset 6.
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 6), 1u);
    ASSERT_EQ(vexa_req_link_get_proc(b.get(), "S", nullptr, "P", 4, 9), VEXA_W_SUCCESS);
    r = b.request();
    // "S" takes 3 bytes, the null name 2 and "P" 3, so the 16-bit value 9 lands at body offset 8
    // and a further 4 bytes close the body.
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 3u + 2 + 3 + 2 + 4);
    EXPECT_EQ(cpu_read_2bytes(r.data() + kBody + 8), 9);

    // Room for a 64-byte header and 16 bytes of body, so the 17-byte body used below misses by
    // exactly one byte when the header is copied with it.
    uint8_t dst[80];
    uint32_t n = 0;
    char text[NMSG_ERR_OUT_MAX];
    // An empty body hands back the header itself.
    b.receive(Answer().build());
    ASSERT_EQ(vexa_resp_link_get_tv(b.get(), dst, sizeof(dst), &n, &c.cnvt, text), VEXA_W_SUCCESS);
    EXPECT_EQ(n, 64u);
    b.receive(Answer().raw(std::string(17, 'x').data(), 17).build());
    EXPECT_EQ(vexa_resp_link_get_proc(b.get(), dst, sizeof(dst), &n, &c.cnvt, text),
              VEXA_E_COMM_MSG);
    EXPECT_EQ(n, 0u);
    // Reads the same answer again without a new receive. It fits this time because the header is
    // not copied: 17 bytes into 80.
    ASSERT_EQ(vexa_resp_interval(b.get(), dst, sizeof(dst), &n, &c.cnvt, text), VEXA_W_SUCCESS);
    EXPECT_EQ(n, 17u);
    EXPECT_EQ(dst[16], 'x');
    b.receive(Answer().sql(-2106).err("no link").build());
    EXPECT_EQ(vexa_resp_interval(b.get(), dst, sizeof(dst), &n, &c.cnvt, text), -2106);
    EXPECT_STREQ(text, "no link");

    ASSERT_EQ(vexa_req_interval(b.get(), 1, 2, 1, "P_1", 3), VEXA_W_SUCCESS);
    EXPECT_EQ(cpu_read_4bytes(b.request().data() + 6), 12u);
}

// An attachment is announced in the header's body length but kept outside the buffer. With 10 data
// bytes the buffered body is 12, so the header says 1012 while total_len is 64 + 12 = 76.
TEST(MsgRio, AttachmentCountsInTheBodyLength)
{
    XaCon c;
    // The RIO reader reports server errors through the connection's diagnostics, so these must be
    // set up first and released at the end of the test.
    vexa_init_diag(&c.con.diag, VSQL_HANDLE_DBC, &c.con);
    MsgBuf b;
    std::vector<uint8_t> att(1000, 7);
    const uint8_t data[10] = {};
    ASSERT_EQ(vexa_req_rio(b.get(), VEXA_RIO_OP_ATTACH, data, 10, att.data(), 1000),
              VEXA_W_SUCCESS);
    EXPECT_EQ(cpu_read_4bytes(MSGBUF_HEAD(b.get()) + 6), 1012u);
    EXPECT_EQ(b->rio_len, 1000u);
    EXPECT_EQ(b->total_len, 76u);
    // An operation other than attach ignores the attachment arguments and must also clear the
    // pointer that the previous request left in the buffer.
    ASSERT_EQ(vexa_req_rio(b.get(), 3, data, 10, att.data(), 1000), VEXA_W_SUCCESS);
    EXPECT_EQ(cpu_read_4bytes(MSGBUF_HEAD(b.get()) + 6), 12u);
    EXPECT_EQ(b->rio_data, nullptr);

    uint8_t dst[4];
    b.receive(Answer().ret(187).u32(99).build());
    EXPECT_EQ(vexa_resp_rio(&c.con, b.get(), &c.cnvt, dst, sizeof(dst)), VEXA_W_SUCCESS);
    b.receive(Answer().ret(271).u32(5).build());
    EXPECT_EQ(vexa_resp_rio(&c.con, b.get(), &c.cnvt, dst, sizeof(dst)), VEXA_W_SUCCESS);
    EXPECT_EQ(cpu_read_4bytes(dst), 5u);
    // Five bytes of data for a 4-byte destination are reported as an argument error, not as a
    // damaged message.
    b.receive(Answer().ret(271).u32(5).u8(1).build());
    EXPECT_EQ(vexa_resp_rio(&c.con, b.get(), &c.cnvt, dst, sizeof(dst)), VEXA_E_ARGUMENT);
    b.receive(Answer().sql(-7).err("rio refused").build());
    // Unlike the XA reader, this one returns a general error and leaves the server's code in the
    // newest diagnostic record. Records are numbered from 1, so count addresses the last.
    EXPECT_EQ(vexa_resp_rio(&c.con, b.get(), &c.cnvt, dst, sizeof(dst)), VEXA_E_GENERAL);
    EXPECT_EQ(vexa_get_diag_nth_rec(&c.con.diag, c.con.diag.count)->code, -7);

    struct Case {
        std::vector<uint8_t> answer;
        int32_t rc;
    };
    // The validator accepts return types 187 and 271 and refuses 65. How much data follows is left
    // to the reader.
    const Case cases[] = {
        {Answer().ret(187).build(), VEXA_W_SUCCESS},
        {Answer().ret(271).u8(1).build(), VEXA_W_SUCCESS},
        {Answer().ret(65).build(), VEXA_E_COMM_MSG},
        {Answer().sql(-1).err("x").build(), VEXA_W_SUCCESS},
    };
    for (const Case& k : cases) {
        b.receive(k.answer);
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_RIO, b.get(), &c.con), k.rc);
    }
    vexa_deinit_diag(&c.con.diag);
}

}  // namespace
