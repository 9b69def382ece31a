// Header-only commands, statement allocation, session isolation, COMMIT and
// ROLLBACK answers with the side of the next transaction, the replay answer and
// the password change.
#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg_int.h"
#include "xqvexa.h"

namespace {

struct SimpleCon {
    vhcon_t con{};
    vexa_con_svr_info svr[2]{};
    vhstmt_t stmt{};
    SimpleCon()
    {
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        vexa_init_diag(&stmt.diag, VSQL_HANDLE_STMT, &stmt);
        con.svr[0] = &svr[0];
        con.svr[1] = &svr[1];
        stmt.con = &con;
    }
    ~SimpleCon()
    {
        vexa_deinit_diag(&con.diag);
        vexa_deinit_diag(&stmt.diag);
    }
    std::vector<int32_t> codes(vexa_diag* d)
    {
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= d->count; i++) {
            out.push_back(vexa_get_diag_nth_rec(d, i)->code);
        }
        return out;
    }
};

TEST(MsgSimple, HeaderOnlyRequests)
{
    struct Case {
        uint16_t cmd;
        bool with_stmt;
    };
    const Case cases[] = {{2, false}, {4, true}, {8, false}, {9, false}, {17, true}, {70, false}};
    SimpleCon c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cmd);
        MsgBuf b;
        msgbuf_write_4bytes(b.get(), 99);  // left over from an earlier request
        EXPECT_EQ(vexa_req_nsimple(b.get(), k.cmd, k.with_stmt ? &c.stmt : nullptr), VEXA_SUCCESS);
        std::vector<uint8_t> m = b.request();
        ASSERT_EQ(m.size(), 64u);
        EXPECT_EQ(cpu_read_2bytes(m.data() + 4), k.cmd);
        EXPECT_EQ(cpu_read_4bytes(m.data() + 6), 0u);
        EXPECT_EQ(cpu_read_4bytes(m.data() + 0), 0xFFFFFFFFu);
        EXPECT_EQ(b->stmt, k.with_stmt ? &c.stmt : nullptr);
        for (size_t i = 10; i < 64; i++) {
            EXPECT_EQ(m[i], 0) << i;
        }
    }
    MsgBuf b;
    vexa_req_alloc_stmt(b.get());
    std::vector<uint8_t> m = b.request();
    EXPECT_EQ(cpu_read_2bytes(m.data() + 4), 3);
    EXPECT_EQ(m[20], 1);
    vexa_req_sessiso(b.get(), 0x01020304);
    m = b.request();
    EXPECT_EQ(cpu_read_2bytes(m.data() + 4), 52);
    EXPECT_EQ(cpu_read_4bytes(m.data() + 20), 0x01020304u);
    const uint8_t pwd[] = {9, 8, 7};
    EXPECT_EQ(vexa_req_passwd_chg(b.get(), pwd, 3), VEXA_SUCCESS);
    m = b.request();
    EXPECT_EQ(cpu_read_2bytes(m.data() + 4), 25);
    EXPECT_EQ(cpu_read_4bytes(m.data() + 6), 7u);
    EXPECT_EQ(cpu_read_4bytes(m.data() + 64), 3u);
    EXPECT_EQ(m[70], 7);
}

TEST(MsgSimple, SimpleAnswers)
{
    struct Case {
        int32_t sql;
        bool cut;  // error part shorter than it says
        int32_t rc;
        int32_t code;
    };
    const Case cases[] = {
        {0, false, 0, 0}, {100, false, 0, 0}, {-2106, false, -1, -2106}, {-2106, true, -1, -70101}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        SimpleCon c;
        vexa_cnvt_info cnvt{1, 1, 1, 0, 0};
        std::vector<uint8_t> a = Answer().ret(0).sql(k.sql).err("no such table").build();
        if (k.cut) {
            a.resize(a.size() - 3);
            cpu_write_4bytes(a.data() + 6, static_cast<uint32_t>(a.size() - 64));
        }
        MsgBuf b;
        b.receive(a);
        EXPECT_EQ(vexa_resp_nsimple(&c.stmt.diag, b.get(), &cnvt), k.rc);
        if (k.code == 0) {
            EXPECT_EQ(c.stmt.diag.count, 0);
        } else {
            ASSERT_EQ(c.codes(&c.stmt.diag), std::vector<int32_t>{k.code});
            if (k.code == -2106) {
                EXPECT_STREQ(vexa_get_diag_nth_rec(&c.stmt.diag, 1)->text, "no such table");
            }
        }
    }
}

TEST(MsgSimple, ErrorTextConversion)
{
    struct Case {
        const char* what;
        uint32_t lang, svr_code;
        uint8_t mode;
        std::string in, out;
    };
    const Case cases[] = {
        {"Simplified Chinese texts come in GB18030", 0, 6, 2, "\xC4\xE3\xBA\xC3",
         "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"Traditional Chinese texts come in BIG5", 2, 6, 2, "\xA7\x41\xA6\x6E",
         "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"English texts come in the server code page", 1, 10, 2, "\xC4\xE3", "\xE4\xBD\xA0"},
        {"no conversion copies", 1, 1, 0, "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vexa_cnvt_info cnvt{1, c.svr_code, c.lang, 0, c.mode};
        std::vector<uint8_t> a = Answer().ret(0).sql(-1).err(c.in).build();
        char out[NMSG_ERR_OUT_MAX];
        EXPECT_EQ(vexa_resp_get_err_msg(a.data(), static_cast<uint32_t>(a.size()), &cnvt, out,
                                        sizeof(out)),
                  a.size());
        EXPECT_EQ(std::string(out), c.out);
    }
    // The output never exceeds 4096 bytes with its terminator, whatever room is given.
    vexa_cnvt_info none{1, 1, 1, 0, 0};
    std::vector<uint8_t> a = Answer().ret(0).sql(-1).err(std::string(5000, 'a')).build();
    std::vector<char> big(10000, 'z');
    vexa_resp_get_err_msg(a.data(), static_cast<uint32_t>(a.size()), &none, big.data(), 10000);
    EXPECT_EQ(strlen(big.data()), 4095u);
    // A text longer than what was received is not read.
    EXPECT_EQ(vexa_resp_get_err_msg(a.data(), static_cast<uint32_t>(a.size() - 1), &none,
                                    big.data(), 10000),
              0u);
    EXPECT_STREQ(big.data(), "");
}

TEST(MsgSimple, CharsetConvertByMode)
{
    struct Case {
        uint32_t mode;
        std::string in, out;
        int32_t rc;
    };
    const Case cases[] = {
        {1, "\xE4\xBD\xA0", "\xC4\xE3", 0},  // UTF-8 to the client's GB18030
        {2, "\xC4\xE3", "\xE4\xBD\xA0", 0},  // the server's GB18030 to UTF-8
        {3, "\x81\x30", "\x81\x30", 0},  // GBK to GB18030, cut character copied
        {4, "\xC4\xE3", "\xC4\xE3", 0},  // GB18030 to GBK
        {0, "abc", "", 0},  // nothing written: the caller copies
        {9, "abc", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        uint8_t out[16] = {};
        uint32_t n = 99;
        EXPECT_EQ(vexa_charset_convert(c.mode, 10, 10,
                                       reinterpret_cast<const uint8_t*>(c.in.data()),
                                       static_cast<uint32_t>(c.in.size()), out, sizeof(out), &n),
                  c.rc);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out);
    }
}

TEST(MsgSimple, SwitchingSidesRewritesTheStatementId)
{
    SimpleCon c;
    c.stmt.svr_stmt = 1;
    c.stmt.stmt_id = 77;
    MsgBuf b;
    vexa_req_nsimple(b.get(), NMSG_CMD_CLOSE_STMT, &c.stmt);
    msgbuf_switch_comm_svr(b.get());
    EXPECT_EQ(b->svr_side, 0);
    EXPECT_EQ(cpu_read_4bytes(b->first.data), 77u);
}

TEST(MsgSimple, StatementAllocation)
{
    SimpleCon c;
    MsgBuf b;
    b->svr_side = 0;
    b.receive(Answer().ret(0).stmtid(41).h1(20, 1).err("").build());
    char err[NMSG_ERR_OUT_MAX];
    EXPECT_EQ(vexa_resp_alloc_stmt(&c.stmt, b.get(), err), VEXA_SUCCESS);
    EXPECT_EQ(c.stmt.stmt_id, 41u);
    EXPECT_EQ(c.stmt.svr_stmt, 1);

    b.receive(Answer().ret(0).sql(-6001).err("too many statements").build());
    EXPECT_EQ(vexa_resp_alloc_stmt(&c.stmt, b.get(), err), -6001);
    EXPECT_STREQ(err, "too many statements");

    // The standby must describe columns as the primary does.
    b->svr_side = 1;
    b.receive(Answer().ret(0).stmtid(42).h1(20, 0).err("").build());
    EXPECT_EQ(vexa_resp_alloc_stmt_for_rwseparate(&c.stmt, b.get()), -1);
    EXPECT_EQ(c.codes(&c.con.diag), std::vector<int32_t>{-70030});
    b.receive(Answer().ret(0).stmtid(42).h1(20, 1).err("").build());
    EXPECT_EQ(vexa_resp_alloc_stmt_for_rwseparate(&c.stmt, b.get()), 0);
}

TEST(MsgSimple, SideOfTheNextTransaction)
{
    struct Case {
        const char* what;
        uint32_t p;
        uint64_t primary, standby;
        int32_t side;  // that served the answer
        uint32_t state;
        uint32_t iso;
        int32_t next;
        uint64_t primary_after, standby_after;
    };
    const Case cases[] = {
        {"P 3 S 1 at 25 on the primary", 25, 3, 1, 0, 0, 1, 1, 4, 1},
        {"equality goes to the standby", 50, 0, 1, 0, 0, 1, 1, 1, 1},
        {"standby behind", 50, 5, 1, 1, 0, 1, 1, 5, 2},
        {"primary behind", 50, 1, 5, 1, 0, 1, 0, 1, 6},
        {"all on the primary", 100, 3, 1, 1, 0, 1, 0, 3, 1},
        {"all on the standby", 0, 3, 1, 0, 0, 1, 1, 3, 1},
        {"serializable stays on the primary", 25, 3, 1, 0, 0, 3, 0, 3, 1},
        {"state 32 ends the transaction", 25, 3, 1, 0, 32, 1, 1, 4, 1},
        {"other states keep the side", 25, 3, 1, 0, 5, 1, -7, 3, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimpleCon c;
        c.con.rw_sep_on = 1;
        c.con.cur_percent = k.p;
        c.con.rw_cnt[0] = k.primary;
        c.con.rw_cnt[1] = k.standby;
        c.con.rw_next_side = -7;
        c.svr[0].key.iso_level = k.iso;
        vexa_resp_switch_con_svr(&c.con, k.side, k.state);
        EXPECT_EQ(c.con.rw_next_side, k.next);
        EXPECT_EQ(c.con.rw_cnt[0], k.primary_after);
        EXPECT_EQ(c.con.rw_cnt[1], k.standby_after);
    }
    SimpleCon off;
    off.con.rw_next_side = -7;
    vexa_resp_switch_con_svr(&off.con, 0, 0);
    EXPECT_EQ(off.con.rw_next_side, -7);
}

TEST(MsgSimple, FailedCommitStillChoosesTheSide)
{
    for (bool commit : {true, false}) {
        SimpleCon c;
        c.con.rw_sep_on = 1;
        c.con.cur_percent = 25;
        c.con.rw_cnt[0] = 3;
        c.con.rw_cnt[1] = 1;
        MsgBuf b;
        b->svr_side = 0;
        b.receive(Answer().ret(0).sql(-6503).err("deadlock").build());
        int32_t rc =
            commit ? vexa_resp_commit(&c.con, b.get()) : vexa_resp_rollback(&c.con, b.get());
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(c.codes(&c.con.diag), std::vector<int32_t>{-6503});
        EXPECT_EQ(c.con.rw_cnt[0], 4u);
        EXPECT_EQ(c.con.rw_next_side, 1);
    }
}

TEST(MsgSimple, ReplayAnswerSetsTheOtherSidesSchema)
{
    uint16_t schema_ret = 0;
    for (uint16_t r = 1; r < 400 && schema_ret == 0; r++) {
        if (vexa_sqlret2fcode(r) == 68) {
            schema_ret = r;
        }
    }
    ASSERT_NE(schema_ret, 0);
    struct Case {
        std::string name;
        int32_t rc;
    };
    const Case cases[] = {{"APP_SCH", 0}, {"", -1}, {std::string(129, 's'), -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.size());
        SimpleCon c;
        MsgBuf b;
        b->svr_side = 1;
        b.receive(Answer().ret(0).h2(20, schema_ret).text(k.name).build());
        EXPECT_EQ(vexa_resp_syn_rw(&c.stmt, b.get()), k.rc);
        if (k.rc == 0) {
            EXPECT_STREQ(c.svr[1].key.cur_schema, "APP_SCH");
        }
    }
    SimpleCon c;
    MsgBuf b;
    b.receive(Answer().ret(0).h2(20, 129).build());
    EXPECT_EQ(vexa_resp_syn_rw(&c.stmt, b.get()), 0);
    b.receive(Answer().ret(0).sql(-1).err("x").build());
    EXPECT_EQ(vexa_resp_syn_rw(&c.stmt, b.get()), -1);
}

TEST(MsgSimple, PasswordChangeAnswerNeedsTheKey)
{
    SimpleCon c;
    strcpy(c.svr[0].ukey_name, "NOKEY");
    MsgBuf b;
    b.receive(Answer().ret(0).raw("abc", 3).build());
    EXPECT_EQ(vexa_resp_nsimple_for_vorn(&c.con, b.get()), -1);
    EXPECT_EQ(c.codes(&c.con.diag), std::vector<int32_t>{-70102});
    b.receive(Answer().ret(0).sql(-6080).err("old password").build());
    EXPECT_EQ(vexa_resp_nsimple_for_vorn(&c.con, b.get()), -1);
    EXPECT_EQ(c.codes(&c.con.diag).back(), -6080);
}

}  // namespace
