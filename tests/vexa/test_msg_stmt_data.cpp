// Statement-data commands (data at execution, cursor names, piecewise and array
// reads, the checks of MORE_RESULT and EXPLAIN answers) and the walk of object
// type descriptions.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xqvexa.h"

namespace {

// Requests are built into an in-memory buffer and read back byte by byte, and hand-made answers
// are fed to the response readers and validators; no server takes part. StmtCon supplies the
// connected handles, MsgBuf holds the message, and Answer assembles what a server would reply.
// Most tests build a request, load an answer with receive() and then check the return code, the
// output and the diagnostic records. Two tables, from checks() and type_cases(), drive the
// validators with pairs of well-formed and slightly damaged messages. Offsets below 64 address the
// message head, and kBody marks where the body begins.
constexpr uint32_t kBody = 64;
// These three values go into the two bytes at offset 20 of an answer, where the MORE_RESULT and
// EXPLAIN cases tell one kind of result from another.
constexpr uint16_t kRetQuery = 160;
constexpr uint16_t kRetUpdate = 157;
constexpr uint16_t kRetExplain = 149;

// A connection and a statement wired together just far enough for the message functions. The
// constructor initialises both diagnostic areas and the destructor releases them, so a test does
// neither itself. Each loop iteration that needs a clean record count creates a new StmtCon.
struct StmtCon {
    vhcon_t con{};
    vexa_con_svr_info svr[2]{};
    vhstmt_t stmt{};
    vexa_cnvt_info cnvt{1, 1, 1, 0, 0};
    StmtCon()
    {
        // Client and server codes start out equal, so text passes unconverted; the cursor name
        // test changes one side to force a conversion.
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        con.msg_chk = 1;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        vexa_init_diag(&stmt.diag, VSQL_HANDLE_STMT, &stmt);
        con.svr[0] = &svr[0];
        stmt.con = &con;
        stmt.local_code = 1;
    }
    ~StmtCon()
    {
        vexa_deinit_diag(&con.diag);
        vexa_deinit_diag(&stmt.diag);
    }
};

// A body of n zero bytes with a matching length field, for cases where only the size of the body
// matters.
std::vector<uint8_t>
zeros(size_t n)
{
    Answer a;
    for (size_t i = 0; i < n; i++) {
        a.u8(0);
    }
    return a.build();
}

TEST(MsgStmtData, PutDataRequests)
{
    StmtCon c;
    MsgBuf b;
    // The last argument, 3, must show up in the head at offset 20, while the body stays at 8 bytes
    // because there is no data yet.
    ASSERT_EQ(vexa_req_put_data(b.get(), &c.stmt, nullptr, 0, 0, 3), VEXA_W_SUCCESS);
    auto r = b.request();
    EXPECT_EQ(cpu_read_2bytes(r.data() + 4), NMSG_CMD_PUT_DATA);
    EXPECT_EQ(cpu_read_2bytes(r.data() + 20), 3);
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 8u);
    EXPECT_EQ(b->stmt, &c.stmt);

    const uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
    struct Head {
        uint8_t b0;
        uint32_t len;
    };
    // The first byte of the locator head decides how much of it is sent: 29 bytes for 4, and 21
    // bytes for 1 and 2.
    for (const Head& h : {Head{4, 29}, Head{1, 21}, Head{2, 21}}) {
        SCOPED_TRACE(int(h.b0));
        uint8_t dh[29];
        // The source is 29 bytes in every round, so a request that ignored the first byte and
        // copied the whole array would fail the length check for 1 and 2.
        memset(dh, 0x77, sizeof(dh));
        dh[0] = h.b0;
        ASSERT_EQ(vexa_req_put_data2(b.get(), &c.stmt, data, 5, 4, 9, dh), VEXA_W_SUCCESS);
        r = b.request();
        // After the head come two 4-byte numbers and then the data. With first byte 4 the body is
        // 29 + 8 + 5 = 42 bytes, with 1 or 2 it is 21 + 8 + 5 = 34.
        EXPECT_EQ(cpu_read_4bytes(r.data() + 6), h.len + 8 + 5);
        EXPECT_EQ(r[kBody], h.b0);
        EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + h.len), 5u);
        EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + h.len + 4), 4u);
        EXPECT_EQ(memcmp(r.data() + kBody + h.len + 8, data, 5), 0);
    }
}

TEST(MsgStmtData, PutData2Answer)
{
    StmtCon c;
    MsgBuf b;
    std::vector<uint8_t> head(29, 0x42);
    head[0] = 4;
    b.receive(Answer().raw(head.data(), 29).build());
    uint8_t out[29] = {};
    ASSERT_EQ(vexa_resp_put_data2(&c.stmt.diag, b.get(), &c.cnvt, out), 0);
    EXPECT_EQ(memcmp(out, head.data(), 29), 0);
    // First byte 1 calls for 21 bytes and only 20 arrive, so the answer is refused.
    head[0] = 1;
    b.receive(Answer().raw(head.data(), 20).build());
    EXPECT_EQ(vexa_resp_put_data2(&c.stmt.diag, b.get(), &c.cnvt, out), -1);
    // The 4 is left from the first answer: a refused answer must not touch the caller's head, not
    // even its first byte.
    EXPECT_EQ(out[0], 4);
}

TEST(MsgStmtData, CursorName)
{
    // One naming attempt: the codes of the two sides, the name given, the expected result, and the
    // name bytes expected in the body.
    struct Case {
        const char* what;
        uint32_t stmt_code;
        uint32_t svr_code;
        std::string name;
        int32_t rc;
        std::string sent;
    };
    const std::string long_name(600, 'c');
    // Equal codes copy the name and different codes convert it. The broken name ends in 0xC3,
    // which opens a two-byte UTF-8 sequence whose second byte never comes, so conversion has to
    // fail rather than read on.
    const Case cases[] = {
        {"copied", 1, 1, "CUR1", VEXA_W_SUCCESS, "CUR1"},
        {"converted", 1, 2, "CUR1", VEXA_W_SUCCESS, "CUR1"},
        {"converted through the heap", 1, 2, long_name, VEXA_W_SUCCESS, long_name},
        {"long copied", 2, 2, long_name, VEXA_W_SUCCESS, long_name},
        {"broken UTF-8", 1, 2, "C\xC3", VEXA_E_UTF_BROKEN, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StmtCon c;
        c.stmt.local_code = k.stmt_code;
        c.con.svr_code = k.svr_code;
        MsgBuf b;
        ASSERT_EQ(vexa_req_set_cur_name(b.get(), &c.stmt, k.name.data(),
                                        static_cast<uint32_t>(k.name.size()), 1),
                  k.rc);
        // A failed build leaves no request worth reading, so the body checks are skipped.
        if (k.rc != VEXA_W_SUCCESS) {
            continue;
        }
        auto r = b.request();
        // The body is the name, one zero byte and a 4-byte number that repeats the last argument.
        // For CUR1 that makes 4 + 1 + 4 = 9 bytes.
        ASSERT_EQ(cpu_read_4bytes(r.data() + 6), k.sent.size() + 5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + kBody, k.sent.size()),
                  k.sent);
        EXPECT_EQ(r[kBody + k.sent.size()], 0);
        EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + k.sent.size() + 1), 1u);
    }
}

TEST(MsgStmtData, GetDataRequestAndAnswer)
{
    StmtCon c;
    vexa_lob_info li{};
    li.table_id = 0x11223344;
    li.col_id = 0x5566;
    li.blob_id = 0x0102030405060708;
    li.group_id = 1;
    li.file_id = 2;
    li.page_no = 3;
    li.cur_file = 4;
    li.cur_page = 5;
    li.cur_offset = 0x00012345;  // only the low 16 bits travel
    MsgBuf b;
    ASSERT_EQ(vexa_req_get_data(b.get(), &li, &c.stmt, 0, 31616), VEXA_W_SUCCESS);
    auto r = b.request();
    // The last field, the number of bytes wanted, starts at body offset 31 and takes 4 bytes,
    // hence 35.
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 35u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 1), 0x11223344u);
    EXPECT_EQ(cpu_read_lint64(r.data() + kBody + 7), 0x0102030405060708u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 25), 5u);
    EXPECT_EQ(cpu_read_2bytes(r.data() + kBody + 29), 0x2345);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 31), 31616u);

    uint8_t dst[4];
    uint32_t n = 0;
    // The answer opens with 13 bytes: the read-over flag (1), the data length (4) and the next
    // position as file (2), page (4) and offset (2). The data follows, and here its 3 bytes fit
    // the 4 of room.
    b.receive(Answer().u8(1).u32(3).u16(9).u32(10).u16(11).raw("abc", 3).build());
    ASSERT_EQ(vexa_resp_get_data(&c.stmt.diag, &li, b.get(), dst, 4, &n, &c.cnvt), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(li.read_over, 1);
    EXPECT_EQ(li.cur_file, 9);
    EXPECT_EQ(li.cur_page, 10u);
    EXPECT_EQ(li.cur_offset, 11u);
    EXPECT_EQ(memcmp(dst, "abc", 3), 0);
    // Larger than the room, or than what arrived: nothing copied, nothing kept.
    b.receive(Answer().u8(0).u32(5).u16(1).u32(1).u16(1).raw("abcde", 5).build());
    EXPECT_EQ(vexa_resp_get_data(&c.stmt.diag, &li, b.get(), dst, 4, &n, &c.cnvt), -1);
    b.receive(Answer().u8(0).u32(3).u16(1).u32(1).u16(1).raw("ab", 2).build());
    EXPECT_EQ(vexa_resp_get_data(&c.stmt.diag, &li, b.get(), dst, 4, &n, &c.cnvt), -1);
    // Both refused answers carried file 1, so the 9 shows that the read position is still that of
    // the last good piece and the read could go on from there.
    EXPECT_EQ(li.cur_file, 9);
    // One record per refused answer, and none from the good one.
    EXPECT_EQ(c.stmt.diag.count, 2);
}

TEST(MsgStmtData, GetDataArrRequest)
{
    StmtCon c;
    vexa_simple_outrow_lob_info e[2]{};
    e[0].clob = 1;
    e[0].blob_id = 77;
    e[1].table_id = 5;
    e[1].page_no = 9;
    MsgBuf b;
    ASSERT_EQ(vexa_req_get_data_arr(b.get(), 2, e, &c.stmt, 3), VEXA_W_SUCCESS);
    auto r = b.request();
    // The last argument sits at offset 20 and the number of entries at offset 24. An entry takes
    // 23 bytes, so two make a body of 46 and the second one starts at body offset 23.
    EXPECT_EQ(cpu_read_4bytes(r.data() + 20), 3u);
    EXPECT_EQ(cpu_read_2bytes(r.data() + 24), 2);
    EXPECT_EQ(cpu_read_4bytes(r.data() + 6), 46u);
    EXPECT_EQ(r[kBody], 1);
    EXPECT_EQ(cpu_read_lint64(r.data() + kBody + 7), 77u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 23 + 1), 5u);
    EXPECT_EQ(cpu_read_4bytes(r.data() + kBody + 23 + 19), 9u);
}

// The answer's values become the set's elements with the references' rows and
// columns; anything else leaves the set without elements.
TEST(MsgStmtData, GetDataArrAnswer)
{
    // Builds an array answer whose announced count need not match its items. The cut removes bytes
    // from the end, and the length field is then rewritten so that the message as a whole stays
    // consistent and only the inner lengths are wrong. With abc and de the body is 7 + 6 = 13
    // bytes; a cut of 1 leaves the last value announcing 2 bytes with 1 present.
    auto values = [](int count, std::vector<std::string> items, size_t cut) {
        Answer a;
        a.h2(20, static_cast<uint16_t>(count));
        for (const std::string& v : items) {
            a.u32(static_cast<uint32_t>(v.size())).raw(v.data(), v.size());
        }
        auto m = a.build();
        m.resize(m.size() - cut);
        cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(m.size() - 64));
        return m;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> answer;
        bool with_set;
        int32_t rc;
        int32_t code;  // of the statement's record, 0 none
        std::vector<std::string> got;
    };
    // The count is read as a signed 16-bit number, so 0x8001 is -32767 and must be refused before
    // it can drive a loop or an allocation. An answer with fewer values than asked is valid; one
    // with more is not, since there would be no reference to take its row and column from.
    const Case cases[] = {
        {"two values", values(2, {"abc", ""}, 0), true, 0, 0, {"abc", ""}},
        {"fewer than asked", values(1, {"xyz"}, 0), true, 0, 0, {"xyz"}},
        {"none", values(0, {}, 0), true, 0, 0, {}},
        {"value past the body", values(2, {"abc", "de"}, 1), true, -1, VEXA_E_COMM_MSG, {}},
        {"more than asked", values(3, {"a", "b", "c"}, 0), true, -1, VEXA_E_COMM_MSG, {}},
        {"negative count", values(0x8001, {}, 0), true, -1, VEXA_E_COMM_MSG, {}},
        {"server error", Answer().sql(-2207).err("no such LOB").build(), true, -1, -2207, {}},
        {"no LOB columns", values(1, {"a"}, 0), false, -1, VEXA_E_COMM_MSG, {}},
    };
    vexa_simple_outrow_lob_info refs[2]{};
    refs[0].row = 7;
    refs[0].col = 3;
    refs[1].row = 8;
    refs[1].col = 5;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StmtCon c;
        vexa_cursor cur{};
        vexa_lob_rs set;
        // The set is initialised even when the cursor does not get it, because the element count
        // check and the release at the end of the loop run for every case.
        vexa_init_lob_rs(&set);
        cur.lob_rs = k.with_set ? &set : nullptr;
        c.stmt.cursor = &cur;
        MsgBuf b;
        ASSERT_EQ(vexa_req_get_data_arr(b.get(), 2, refs, &c.stmt, 1), VEXA_W_SUCCESS);
        b.receive(k.answer);
        EXPECT_EQ(vexa_resp_get_data_arr(b.get(), &c.stmt, 2, refs), k.rc);
        ASSERT_EQ(set.element_count, k.got.size());
        for (size_t i = 0; i < k.got.size(); i++) {
            const vexa_lob_rs_elmt& e = set.elements[i];
            EXPECT_EQ(e.row, refs[i].row);
            EXPECT_EQ(e.col, refs[i].col);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(e.data), e.length), k.got[i]);
        }
        if (k.code != 0) {
            ASSERT_EQ(c.stmt.diag.count, 1);
            // Record numbers start at 1, not 0.
            EXPECT_EQ(vexa_get_diag_nth_rec(&c.stmt.diag, 1)->code, k.code);
        }
        vexa_free_lob_rs_elmts(&set);
    }
}

// One answer for vexa_msg_validate, with the command it is meant to reply to and the expected
// code.
struct Check {
    const char* what;
    uint16_t cmd;
    uint16_t asked;  // GET_DATA_ARR request count
    std::vector<uint8_t> answer;
    int32_t rc;
};

std::vector<Check>
checks()
{
    const int32_t ok = VEXA_W_SUCCESS, bad = VEXA_E_COMM_MSG;
    // Announces n bytes of data but supplies have of them, after the 13 fixed bytes. With 4 and 3
    // the piece runs past the body.
    auto get_data = [](uint32_t n, size_t have) {
        Answer a;
        a.u8(0).u32(n).u16(0).u32(0).u16(0);
        for (size_t i = 0; i < have; i++) {
            a.u8(1);
        }
        return a.build();
    };
    // The size test keeps v[0] from being written when the head is empty.
    auto dhead = [](uint8_t b0, size_t n) {
        std::vector<uint8_t> v(n, 0);
        if (n != 0) {
            v[0] = b0;
        }
        return Answer().raw(v.data(), v.size()).build();
    };
    auto arr = [](int count, std::vector<uint32_t> items, size_t cut) {
        Answer a;
        a.h2(20, static_cast<uint16_t>(count));
        for (uint32_t n : items) {
            a.u32(n);
            for (uint32_t i = 0; i < n; i++) {
                a.u8(2);
            }
        }
        auto m = a.build();
        m.resize(m.size() - cut);
        cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(m.size() - 64));
        return m;
    };
    auto more = [](uint16_t ret, uint16_t cols, uint16_t params, uint32_t print) {
        return Answer().h2(20, ret).h2(22, cols).h2(32, params).h4(39, print).build();
    };
    // A negative code puts an error part in the body instead of the plan, as err() has to come
    // before any other body field. Otherwise a 4-byte length n is followed by have bytes of text.
    auto explain = [](uint16_t ret, int32_t sql, uint32_t n, size_t have) {
        Answer a;
        a.h2(20, ret).sql(sql);
        if (sql < 0) {
            a.err("no plan");
        } else {
            a.u32(n);
            for (size_t i = 0; i < have; i++) {
                a.u8('p');
            }
        }
        return a.build();
    };
    // Validation judges the form of an answer, not whether the command succeeded, so a well-formed
    // error reply passes. EXPLAIN checks the kind of result first: the wrong kind is refused even
    // when the answer carries an error.
    return {
        {"get data 12", 15, 0, zeros(12), bad},
        {"get data 13 empty", 15, 0, get_data(0, 0), ok},
        {"get data piece past the body", 15, 0, get_data(4, 3), bad},
        {"get data piece", 15, 0, get_data(4, 4), ok},
        {"get data error", 15, 0, Answer().sql(-5).err("e").build(), ok},
        {"put data2 empty", 26, 0, zeros(0), bad},
        {"put data2 long 28", 26, 0, dhead(4, 28), bad},
        {"put data2 long 29", 26, 0, dhead(4, 29), ok},
        {"put data2 short 21", 26, 0, dhead(1, 21), ok},
        {"put data2 short 20", 26, 0, dhead(2, 20), bad},
        {"array none", 24, 2, arr(0, {}, 0), ok},
        {"array two", 24, 2, arr(2, {3, 0}, 0), ok},
        {"array cut", 24, 2, arr(2, {3, 2}, 1), bad},
        {"array more than asked", 24, 1, arr(2, {0, 0}, 0), bad},
        {"array negative count", 24, 2, arr(0x8000, {}, 0), bad},
        {"more results none", 44, 0, Answer().sql(111).build(), ok},
        {"more results update", 44, 0, more(kRetUpdate, 0, 0, 0), bad},
        {"more results query no columns", 44, 0, more(kRetQuery, 0, 0, 0), ok},
        {"more results parameters", 44, 0, more(kRetQuery, 0, 1, 0), bad},
        {"more results print", 44, 0, more(kRetQuery, 0, 0, 4), bad},
        {"more results cut columns", 44, 0, more(kRetQuery, 1, 0, 0), bad},
        {"explain", 21, 0, explain(kRetExplain, 0, 3, 3), ok},
        {"explain cut", 21, 0, explain(kRetExplain, 0, 3, 2), bad},
        {"explain no length", 21, 0, Answer().h2(20, kRetExplain).u8(0).u8(0).u8(0).build(), bad},
        {"explain error", 21, 0, explain(kRetExplain, -3, 0, 0), ok},
        {"explain wrong kind with error", 21, 0, explain(kRetQuery, -3, 0, 0), bad},
        {"explain wrong kind", 21, 0, explain(kRetQuery, 0, 0, 0), bad},
    };
}

TEST(MsgStmtData, AnswerChecks)
{
    for (const Check& k : checks()) {
        SCOPED_TRACE(k.what);
        StmtCon c;
        MsgBuf b;
        vexa_req_nsimple(b.get(), k.cmd, &c.stmt);
        // vexa_msg_validate has no parameter for the number asked, so it goes into the request
        // head before the answer is loaded. The same two-value answer shape passes when 2 were
        // asked and fails when 1 was.
        nmsg_req_get_data_arr_set_num(MSGBUF_HEAD(b.get()), k.asked);
        b->svr_side = 0;
        b.receive(k.answer);
        EXPECT_EQ(vexa_msg_validate(k.cmd, b.get(), &c.con), k.rc);
    }
}

// Type descriptions as a server writes them.
struct TypeBytes {
    // Read directly by the tests, which append it behind a 64-byte head. The methods return the
    // object itself, so a nested type is written by chaining its parts in order.
    std::vector<uint8_t> v;
    TypeBytes& u16(uint16_t x)
    {
        uint8_t b[2];
        cpu_write_2bytes(b, x);
        v.insert(v.end(), b, b + 2);
        return *this;
    }
    TypeBytes& u32(uint32_t x)
    {
        uint8_t b[4];
        cpu_write_4bytes(b, x);
        v.insert(v.end(), b, b + 4);
        return *this;
    }
    // Adds n zero bytes and, if at is given, writes a 4-byte word at that offset within them. The
    // caller must keep at + 4 within n: klass() uses 16 bytes with the word at 8, so it fills
    // bytes 8 to 11.
    TypeBytes& pad(size_t n, size_t at = SIZE_MAX, uint32_t word = 0)
    {
        size_t start = v.size();
        v.resize(start + n, 0);
        if (at != SIZE_MAX) {
            cpu_write_4bytes(v.data() + start + at, word);
        }
        return *this;
    }
    TypeBytes& scalar(uint32_t code = 2) { return u32(code).u32(10).u32(0); }
    // Type code (4 bytes), name length (2) and the name without a terminator; ARR takes 4 + 2 + 3
    // = 9 bytes.
    TypeBytes& named(uint32_t code, const char* name)
    {
        u32(code).u16(static_cast<uint16_t>(strlen(name)));
        v.insert(v.end(), name, name + strlen(name));
        return *this;
    }
    // Incomplete by itself: the element type has to be chained directly after it.
    TypeBytes& array() { return named(117, "ARR").pad(20); }
    TypeBytes& klass(uint32_t kind) { return named(119, "CLS").pad(16, 8, kind); }
    // Ends with the field count m, and the caller then chains that many field types. A mismatch is
    // how the missing field case is made.
    TypeBytes& record(uint16_t m)
    {
        named(121, "REC").pad(16);
        return u16(m);
    }
    // Sixteen bytes with the 2-byte kind at bytes 10 and 11. The types the collection is made of
    // follow: one for kind 1, two for kind 3.
    TypeBytes& cltn(uint16_t kind)
    {
        pad(12);
        cpu_write_2bytes(v.data() + v.size() - 2, kind);
        return pad(4);
    }
};

struct TypeCase {
    const char* what;
    TypeBytes bytes;
    // Bytes dropped from the end of the description before it is walked.
    int cut;
    int32_t rc;
};

std::vector<TypeCase>
type_cases()
{
    const int32_t ok = VEXA_W_SUCCESS, bad = VEXA_E_COMM_MSG;
    TypeBytes deep_ok, deep_bad;
    // Both chains end in a scalar and are complete, so the 300-level one can only be refused for
    // its depth. The walk's limit therefore has to accept 255 nested arrays and stop before 300.
    for (int i = 0; i < 255; i++) {
        deep_ok.array();
    }
    deep_ok.scalar();
    for (int i = 0; i < 300; i++) {
        deep_bad.array();
    }
    deep_bad.scalar();
    // The damaged cases miss by as little as possible where they can: an array needs 20 bytes
    // after its name and gets 19, and a scalar loses its last byte. The name case announces 500
    // bytes and supplies none.
    return {
        {"scalar", TypeBytes().scalar(), 0, ok},
        {"scalar cut", TypeBytes().scalar(), 1, bad},
        {"array", TypeBytes().array().scalar(), 0, ok},
        {"array skip past the end", TypeBytes().named(117, "A").pad(19), 0, bad},
        {"static array", TypeBytes().named(122, "S").pad(20).scalar(), 0, ok},
        {"static array cut", TypeBytes().named(122, "S").pad(19), 0, bad},
        {"record empty", TypeBytes().record(0), 0, ok},
        {"record two fields", TypeBytes().record(2).scalar().array().scalar(), 0, ok},
        {"record missing field", TypeBytes().record(3).scalar().scalar(), 0, bad},
        {"class attributes", TypeBytes().klass(1).u16(1).scalar(), 0, ok},
        {"class no count", TypeBytes().klass(1), 0, bad},
        {"nested table", TypeBytes().klass(4).cltn(1).scalar(), 0, ok},
        {"index-by table", TypeBytes().klass(4).cltn(3).scalar().record(0), 0, ok},
        {"index-by table without value", TypeBytes().klass(4).cltn(3).scalar(), 0, bad},
        {"name past the end", TypeBytes().u32(121).u16(500), 0, bad},
        {"255 levels", deep_ok, 0, ok},
        {"300 levels", deep_bad, 0, bad},
    };
}

TEST(MsgStmtData, TypeDescriptionWalk)
{
    for (const TypeCase& k : type_cases()) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> msg(64, 0);
        msg.insert(msg.end(), k.bytes.v.begin(), k.bytes.v.end() - k.cut);
        // The position counts from the start of the message, head included, while the length
        // argument covers the body alone.
        uint32_t pos = 64;
        int32_t rc =
            vexa_validate_type_unpack(msg.data(), &pos, static_cast<uint32_t>(msg.size() - 64));
        EXPECT_EQ(rc, k.rc);
        if (rc == VEXA_W_SUCCESS) {
            // Success also means the walk stopped exactly at the end; stopping short would make
            // whatever follows a description be read from the wrong place.
            EXPECT_EQ(pos, msg.size());
        }
    }
}

TEST(MsgStmtData, TypeWalkOfOneKind)
{
    // Entry points of one kind start after its type code.
    TypeBytes rec = TypeBytes().record(1).scalar();
    std::vector<uint8_t> msg(64, 0);
    // Skips the 4-byte type code, which the general walk would have consumed before choosing this
    // function.
    msg.insert(msg.end(), rec.v.begin() + 4, rec.v.end());
    uint32_t pos = 64;
    EXPECT_EQ(
        vexa_validate_type_record_unpack(msg.data(), &pos, static_cast<uint32_t>(msg.size() - 64)),
        VEXA_W_SUCCESS);
    EXPECT_EQ(pos, msg.size());
    pos = 64;
    // With 11 bytes the body ends between the two bytes of the kind, so the walk must refuse it
    // without reading the second.
    EXPECT_EQ(vexa_validate_type_cltn_unpack(msg.data(), &pos, 11), VEXA_E_COMM_MSG);
}

}  // namespace
