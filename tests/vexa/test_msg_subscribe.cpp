// Log subscription: request bodies, and the log data of a read, compressed by
// the real zlib or plain, with the two times at its end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_subscribe_msg_int.h"
#include "xq/cpr.h"
#include "xqvexa.h"

namespace {

// Subscription requests are checked at fixed body offsets, and log answers are fed to
// vexa_resp_get_subscribe_log in good and damaged forms. SubCon supplies the handles and
// log_answer() wraps a body in a head whose flags say how to read it. The good answers come first,
// then the refused ones, sharing one statement, buffer and output structure, so later checks also
// show that old output values do not linger.
constexpr uint32_t kBody = 64;

struct SubCon {
    vhcon_t con{};
    vexa_con_svr_info svr{};
    vhstmt_t stmt{};
    SubCon()
    {
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        con.svr[0] = &svr;
        vexa_init_diag(&stmt.diag, VSQL_HANDLE_STMT, &stmt);
        stmt.con = &con;
    }
    ~SubCon() { vexa_deinit_diag(&stmt.diag); }
    // Record numbers start at 1, so the count is also the number of the newest record. There must
    // be at least one record.
    int32_t last() { return vexa_get_diag_nth_rec(&stmt.diag, stmt.diag.count)->code; }
};

// The year is the first two bytes of the packed time, read as a signed number.
int16_t
year(const xqtime& t)
{
    return static_cast<int16_t>(cpu_read_2bytes(t.b));
}

TEST(MsgSubscribe, Requests)
{
    SubCon c;
    MsgBuf b;
    const uint64_t pos[4] = {1, 2, 3, 4};
    const uint32_t c3[3] = {5, 6, 7};
    ASSERT_EQ(vexa_req_set_subscribe_log(b.get(), &c.stmt, 9, 8, pos, c3), VEXA_W_SUCCESS);
    auto r = b.request();
    // Four 8-byte positions run from body offset 6 to 38 and three 4-byte numbers fill the rest: 4
    // + 2 + 32 + 12 = 50.
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 50u);
    EXPECT_EQ(cpu_read_2bytes(r.data() + kBody + 4), 8);
    EXPECT_EQ(cpu_read_lint64(r.data() + kBody + 30), 4u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 46), 7u);
    ASSERT_EQ(
        vexa_req_subscribe_log_cmd(b.get(), &c.stmt, NMSG_CMD_CLEAR_SUBSCRIBE, 0xFFFFFFFFu, 0xFFFF),
        VEXA_W_SUCCESS);
    r = b.request();
    EXPECT_EQ(cpu_read_2bytes(r.data() + 4), NMSG_CMD_CLEAR_SUBSCRIBE);
    EXPECT_EQ(cpu_read_2bytes(r.data() + 21), 1);
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 6u);
    EXPECT_EQ(cpu_read_2bytes(r.data() + kBody + 4), 0xFFFF);
}

// The head fields get values that are easy to recognise when they come back in the output. build()
// has set the length for an empty body, so it is written again once the body is in place.
std::vector<uint8_t>
log_answer(uint16_t flags, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> m =
        Answer().h4(20, 11).h4(52, 52).h1(56, 56).h4(57, 57).h2(61, flags).build();
    m.reserve(m.size() + body.size());
    for (uint8_t v : body) {
        m.push_back(v);
    }
    cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(m.size() - 64));
    return m;
}

TEST(MsgSubscribe, LogData)
{
    SubCon c;
    MsgBuf b;
    std::vector<uint8_t> plain = {'d', 'a', 't', 'a'};
    uint8_t t[16];
    // 365 days after the start of 1970 is midnight UTC on 1 January 1971. West of UTC the local
    // date is still in 1970, which is why the year check accepts both.
    cpu_write_lint64(t, 86400 * 365);
    cpu_write_lint64(t + 8, static_cast<uint64_t>(-1));
    plain.insert(plain.end(), t, t + 16);
    std::vector<uint8_t> packed(256);
    // Holds the room on the way in and the compressed size on the way out.
    uint32_t packed_len = static_cast<uint32_t>(packed.size());
    int32_t zret = 0;
    if (cpr_compress(packed.data(), &packed_len, plain.data(), 20, &zret) != 0) {
        GTEST_SKIP() << "zlib is not installed";
    }
    packed.resize(packed_len);

    uint8_t data[64];
    vexa_subscribe_out out{};
    out.data = data;
    out.room = sizeof(data);
    b.receive(log_answer(VEXA_SUBSCRIBE_ZLIB | VEXA_SUBSCRIBE_TIMES, packed));
    ASSERT_EQ(vexa_resp_get_subscribe_log(&c.stmt, b.get(), &out), 0);
    // The 20 inflated bytes end in two 8-byte times, which are taken off and leave 4 bytes of
    // data.
    EXPECT_EQ(out.data_len, 4u);
    EXPECT_EQ(memcmp(data, "data", 4), 0);
    EXPECT_EQ(out.pos[0], 11u);
    EXPECT_EQ(out.v52, 52u);
    EXPECT_EQ(out.v56, 56);
    EXPECT_EQ(out.v57, 57u);
    EXPECT_EQ(out.first_time_present, 1);
    EXPECT_TRUE(year(out.first_time) == 1970 || year(out.first_time) == 1971);

    // Plain data without times is handed back as it is.
    b.receive(log_answer(0, plain));
    ASSERT_EQ(vexa_resp_get_subscribe_log(&c.stmt, b.get(), &out), 0);
    // The same 20 bytes without the times flag are data to the end, and the present mark from the
    // previous answer has to be cleared.
    EXPECT_EQ(out.data_len, 20u);
    EXPECT_EQ(out.first_time_present, 0);

    struct Bad {
        const char* what;
        uint16_t flags;
        std::vector<uint8_t> body;
        uint32_t room;
        int32_t code;
    };
    // Two times need 16 bytes and get 3. The last two cases offer 20 bytes to a room of 8,
    // compressed and plain, and differ in the code they report.
    const Bad bad[] = {
        {"times in too few bytes", VEXA_SUBSCRIBE_TIMES, {1, 2, 3}, 64, VEXA_E_COMM_MSG},
        {"not zlib", VEXA_SUBSCRIBE_ZLIB, {1, 2, 3, 4}, 64, VEXA_E_MSG_DECOMPRESS},
        {"inflates past the room", VEXA_SUBSCRIBE_ZLIB, packed, 8, VEXA_E_MSG_DECOMPRESS},
        {"plain past the room", 0, plain, 8, VEXA_E_COMM_MSG},
    };
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.what);
        out.room = k.room;
        b.receive(log_answer(k.flags, k.body));
        EXPECT_EQ(vexa_resp_get_subscribe_log(&c.stmt, b.get(), &out), -1);
        EXPECT_EQ(c.last(), k.code);
        EXPECT_EQ(out.data_len, 0u);
    }

    b.receive(Answer().sql(-3001).h4(20, 77).err("not subscribed").build());
    EXPECT_EQ(vexa_resp_get_subscribe_log(&c.stmt, b.get(), &out), -1);
    EXPECT_EQ(c.last(), -3001);
    // In an error answer the number at offset 20 comes back as the data length, whereas in a good
    // answer the same place gave the first position.
    EXPECT_EQ(out.data_len, 77u);
}

}  // namespace
