// EXECUTE answers of every result kind: the statement's counts, row ids, texts and
// per-row warnings, the connection's session settings, and the checks that refuse
// an answer whose parts do not fit.
#include <functional>

#include "test_exec_resp_util.h"
#include "xq/nstr.h"
#include "vexa/vexa_cursor_int.h"

namespace {

using ExecKinds = ExecResp;

TEST_F(ExecKinds, InsertRowIdByMessageVersion)
{
    con_->rowid_n_bits_epno = 4;
    con_->rowid_n_bits_real = 48;
    con_->rowid_max_hpno = 100;
    con_->rowid_max_epno = 100;
    const uint8_t body_id[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t old_id[12];
    ASSERT_EQ(xqrd_bin_from_old_rowid(4, 48, 100, 100, 0x3005000000000007ull, old_id), 0);

    con_->msg_ver = 8;
    xqpeer::MsgWriter w8 = head(157);
    w8.h64(24, 1);
    w8.h64(43, 0x3005000000000007ull);
    EXPECT_EQ(check(w8), 70000);
    EXPECT_EQ(parse(w8), 0);
    EXPECT_EQ(memcmp(stmt_->diag.rowid, old_id, 12), 0);

    con_->msg_ver = 9;
    xqpeer::MsgWriter w9 = head(159);
    w9.h64(24, 1);
    w9.bytes(body_id, 12);
    EXPECT_EQ(check(w9), 70000);
    EXPECT_EQ(parse(w9), 0);
    EXPECT_EQ(memcmp(stmt_->diag.rowid, body_id, 12), 0);
    EXPECT_EQ(stmt_->diag.dfc, 4);
    EXPECT_EQ(stmt_->executed, 1);
}

TEST_F(ExecKinds, ArrayInsertInTwoMessagesSumsCounts)
{
    const struct {
        std::vector<uint64_t> map;
        uint64_t rows;
        int64_t total;
    } parts[] = {{{0, 1, 2}, 3, 3}, {{3, 4}, 2, 5}};
    for (const auto& p : parts) {
        rows(p.map);
        xqpeer::MsgWriter w = head(157);
        w.h64(24, p.rows);
        w.bytes(std::string(12, '\0').data(), 12);
        ASSERT_EQ(parse(w), 0);
        EXPECT_EQ(stmt_->diag.row_count, p.total);
    }
}

TEST_F(ExecKinds, PerRowCountsReachApplicationRows)
{
    int64_t affected[4] = {-9, -9, -9, -9};
    stmt_->cur_apd->affect_rows_ptr = affected;
    rows({1, 3});
    xqpeer::MsgWriter w = head(158);
    w.h64(24, 5);
    w.h8(59, NMSG_EXEC_ROWS_AFFECT);
    w.u32(2);
    w.u64(2);
    w.u64(3);
    EXPECT_EQ(check(w), 70000);
    ASSERT_EQ(parse(w), 0);
    EXPECT_EQ(affected[0], -9);
    EXPECT_EQ(affected[1], 2);
    EXPECT_EQ(affected[2], -9);
    EXPECT_EQ(affected[3], 3);
}

// Row ids after the counts are passed over by their announced width; the
// warnings behind them prove where the reading went on.
TEST_F(ExecKinds, RowIdsPassedOverByWidth)
{
    const struct {
        uint16_t ver;
        uint8_t flags;
        uint32_t k;
        uint32_t each;
    } cases[] = {{9, NMSG_EXEC_RETID | NMSG_EXEC_RETID_12, 2, 12},
                 {9, NMSG_EXEC_RETID | NMSG_EXEC_RETID_8, 2, 8},
                 {8, NMSG_EXEC_RETID, 3, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.each);
        con_->msg_ver = c.ver;
        vexa_diag_clear(&stmt_->diag);
        rows({0});
        xqpeer::MsgWriter w = head(158, 121);
        w.h8(59, c.flags);
        w.u32(c.k);
        w.bytes(std::string(c.k * c.each, '\x5A').data(), c.k * c.each);
        put_warnings(w, {{0, 125, "row note"}});
        EXPECT_EQ(check(w), 70000);
        ASSERT_EQ(parse(w), 1);
        auto r = recs();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].code, 125);
        EXPECT_EQ(r[0].text, "row note");
    }
}

TEST_F(ExecKinds, PerRowWarnings)
{
    const struct {
        const char* name;
        std::vector<RowWarn> ws;
        int32_t rc;
        std::vector<int64_t> rows;  // of the records left; -70101 alone when empty
    } cases[] = {
        {"mapped rows", {{0, 125, "first"}, {1, 127, "second"}}, 1, {2, 3}},
        {"text too long", {{0, 125, "ok"}, {1, 125, std::string(513, 'x')}}, -1, {}},
        {"empty text", {{0, 125, ""}}, -1, {}},
        {"row outside the message", {{2, 125, "late"}}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexa_diag_clear(&stmt_->diag);
        vexa_diag_add_rec(&stmt_->diag, 70004, -1, -1, nullptr, 1, 1);
        // The first application row was left out of the message.
        rows({1, 2});
        xqpeer::MsgWriter w = head(158, 121);
        w.h64(24, 2);
        put_warnings(w, c.ws);
        EXPECT_EQ(check(w), c.rc == 1 ? 70000 : -70101);
        EXPECT_EQ(parse(w), c.rc);
        auto r = recs();
        if (c.rows.empty()) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].code, -70101);
            continue;
        }
        ASSERT_EQ(r.size(), 1 + c.rows.size());
        for (size_t i = 0; i < c.rows.size(); i++) {
            EXPECT_EQ(r[i + 1].row, c.rows[i]);
        }
    }
}

TEST_F(ExecKinds, OnlyCallLeavesResultsOpen)
{
    const struct {
        uint16_t ret;
        uint8_t exhausted;
    } cases[] = {{162, 0}, {158, 1}, {165, 1}};
    for (const auto& c : cases) {
        stmt_->no_more_results = 7;
        xqpeer::MsgWriter w = head(c.ret);
        w.u16(0);
        ASSERT_GE(parse(w), 0) << c.ret;
        EXPECT_EQ(stmt_->no_more_results, c.exhausted) << c.ret;
    }
}

TEST_F(ExecKinds, SessionSettings)
{
    using Body = std::function<void(xqpeer::MsgWriter&)>;
    using Want = std::function<void(vhcon_t*, vhstmt_t*)>;
    const struct {
        const char* name;
        uint16_t ret;
        Body body;
        int32_t rc;
        Want want;
    } cases[] = {
        {"time zone", 165, [](auto& w) { w.u16(static_cast<uint16_t>(-480)); }, 0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_EQ(con->time_zone, -480);
         }},
        {"schema", 153, [](auto& w) { w.text32("SALES"); }, 0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_STREQ(con->svr[0]->key.cur_schema, "SALES");
         }},
        {"message language, second byte wins", 256,
         [](auto& w) {
             w.u8(1);
             w.u8(2);
         },
         0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_EQ(con->lang_id2, 2u);
         }},
        {"decimal characters", 271,
         [](auto& w) {
             w.u8(',');
             w.u8('.');
         },
         0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_STREQ(con->dec_grp, ",.");
         }},
        {"session isolation", 166,
         [](auto& w) {
             w.u16(0xFFFF);
             w.u8(1);
         },
         0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_EQ(con->svr[0]->key.iso_level, 0xFFFFFFFFu);
             EXPECT_EQ(con->svr[0]->key.read_only, 1);
         }},
        {"open transaction reported", 150,
         [](auto& w) {
             w.u16(2);
             w.u8(0);
             w.u8(1);
         },
         0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_EQ(con->svr_trx, 1);
         }},
        {"explain text", 149, [](auto& w) { w.text32("1 #NSET2"); }, 0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_STREQ(stmt->diag.explain, "1 #NSET2");
         }},
        {"commit as SQL", 147, [](auto&) {}, 0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_EQ(con->no_open_trx, 1);
             EXPECT_EQ(con->svr_trx, 0);
         }},
        {"date format", 251, [](auto& w) { w.text8("YYYY/MM/DD"); }, 0,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_STREQ(con->dtfmt_str[0], "YYYY/MM/DD");
         }},
        {"date format too long keeps the old one", 251,
         [](auto& w) { w.text8(std::string(100, 'Y')); }, 1,
         []([[maybe_unused]] vhcon_t* con, [[maybe_unused]] vhstmt_t* stmt) {
             EXPECT_STREQ(con->dtfmt_str[0], "YYYY/MM/DD");
         }},
    };
    con_->svr_trx = 1;
    con_->no_open_trx = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexa_diag_clear(&stmt_->diag);
        xqpeer::MsgWriter w = head(c.ret);
        c.body(w);
        EXPECT_EQ(check(w), 70000);
        EXPECT_EQ(parse(w), c.rc);
        c.want(con_, stmt_);
    }
}

TEST_F(ExecKinds, ErrorKeepsPrintText)
{
    xqpeer::MsgWriter w = head(158, -2106);
    w.h32(39, 5);
    w.err_part("no such table");
    w.bytes("hello", 5);
    EXPECT_EQ(check(w), 70000);
    EXPECT_EQ(parse(w), -1);
    auto r = recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, -2106);
    EXPECT_EQ(r[0].text, "no such table");
    ASSERT_NE(stmt_->diag.print_info, nullptr);
    EXPECT_STREQ(stmt_->diag.print_info, "hello");
}

TEST_F(ExecKinds, QueryFormOneKeepsTheWholeBody)
{
    xqpeer::MsgWriter w = head(160);
    w.h16(22, 1);
    w.h64(24, 900);
    w.h32(35, 300);
    w.h8(43, 1);
    std::vector<uint8_t> block(70000);
    for (size_t i = 0; i < block.size(); i++) {
        block[i] = static_cast<uint8_t>(i * 7);
    }
    w.bytes(block.data(), block.size());
    w.finish();
    // Larger than the inline receive area: the exchange hands over its own block.
    uint8_t* inline_recv = buf_->recv;
    buf_->recv = w.msg().data();
    buf_->recv_len = static_cast<uint32_t>(w.msg().size());
    buf_->stmt = stmt_;
    EXPECT_EQ(vexa_validate_exec(buf_.get()), 70000);
    EXPECT_EQ(vexa_resp_exec(stmt_, buf_.get()), 0);
    buf_->recv = inline_recv;
    ASSERT_NE(stmt_->cursor, nullptr);
    const vexa_bdta_rs& rs = stmt_->cursor->cache.bdta;
    EXPECT_EQ(rs.recv_capacity, 71024u);
    ASSERT_EQ(rs.recv_used, 70000u);
    EXPECT_EQ(memcmp(rs.recv_buf, block.data(), block.size()), 0);
    EXPECT_EQ(rs.last_answer_rows, 300);
    EXPECT_EQ(stmt_->cursor->total_rows, 900);
    EXPECT_EQ(stmt_->cursor_open, 1);
    EXPECT_EQ(stmt_->rs_form, 1);
}

TEST_F(ExecKinds, QueryDescribesItsColumns)
{
    xqpeer::MsgWriter w = head(160);
    w.h16(22, 2);
    xqpeer::write_desc(w, col("ID", 7, 4), false);
    xqpeer::write_desc(w, col("NAME", 2, 30), false);
    EXPECT_EQ(check(w), 70000);
    ASSERT_EQ(parse(w), 0);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->imp_ird), 2);
    auto* r2 = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 2));
    EXPECT_STREQ(r2->col.name, "NAME");
    EXPECT_EQ(stmt_->rs_side, 0);
}

TEST_F(ExecKinds, CursorStatementOfNoStatementIsRefused)
{
    xqpeer::MsgWriter w = head(201, 107);
    w.h32(0, 4242);
    w.bytes(std::string(16, '\0').data(), 16);
    EXPECT_EQ(check(w), 70000);
    EXPECT_EQ(parse(w), -1);
    auto r = recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, -70057);
    EXPECT_EQ(stmt_->pos_stmt, nullptr);
}

TEST_F(ExecKinds, SessionSettingsDoNotMoveTheNextSide)
{
    con_->rw_sep_on = 1;
    con_->standby_sess = 1;
    con_->cur_percent = 0;
    const struct {
        uint16_t ret;
        int32_t next;
    } cases[] = {{165, 0}, {158, 1}};
    for (const auto& c : cases) {
        con_->rw_next_side = 0;
        xqpeer::MsgWriter w = head(c.ret);
        w.u16(60);
        parse(w);
        EXPECT_EQ(con_->rw_next_side, c.next) << c.ret;
    }
}

// Answers whose parts run past the body or beyond the message's rows: the check
// refuses them, and the parser run without the check reads nothing outside.
TEST_F(ExecKinds, RefusedAnswers)
{
    using Body = std::function<void(xqpeer::MsgWriter&)>;
    const struct {
        const char* name;
        uint16_t ret;
        int32_t code;
        Body body;
    } cases[] = {
        {"row id cut", 157, 0, [](auto& w) { w.bytes("0123456789A", 11); }},
        {"print text past the body", 158, 0,
         [](auto& w) {
             w.h32(39, 9);
             w.u32(0);
         }},
        {"counts beyond the message's rows", 158, 0,
         [](auto& w) {
             w.h8(59, NMSG_EXEC_ROWS_AFFECT);
             w.u32(3);
             for (int i = 0; i < 3; i++) {
                 w.u64(1);
             }
         }},
        {"counts past the body", 158, 0,
         [](auto& w) {
             w.h8(59, NMSG_EXEC_ROWS_AFFECT);
             w.u32(2);
             w.u64(1);
         }},
        {"row ids past the body", 158, 0,
         [](auto& w) {
             w.h8(59, NMSG_EXEC_RETID | NMSG_EXEC_RETID_12);
             w.u32(0x20000000);
         }},
        {"warning text past the body", 158, 121,
         [](auto& w) {
             w.u32(0);
             w.u32(1);
             w.u32(0);
             w.u32(125);
             w.u16(40);
             w.bytes("short", 5);
         }},
        {"empty schema", 153, 0, [](auto& w) { w.u32(0); }},
        {"schema too long", 153, 0, [](auto& w) { w.text32(std::string(129, 'S')); }},
        {"time zone cut", 165, 0, [](auto& w) { w.u8(1); }},
        {"explain past the body", 149, 0,
         [](auto& w) {
             w.u32(10);
             w.bytes("abc", 3);
         }},
        {"error part cut", 158, -2106, [](auto& w) { w.u32(200); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexa_diag_clear(&stmt_->diag);
        rows({0, 1});
        xqpeer::MsgWriter w = head(c.ret, c.code);
        c.body(w);
        EXPECT_EQ(check(w), -70101);
        EXPECT_EQ(parse(w), -1);
        auto r = recs();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back().code, -70101);
    }
    xqpeer::MsgWriter w = head(158);
    load(w);
    buf_->recv_len -= 1;
    EXPECT_EQ(vexa_validate_exec(buf_.get()), -70101);
}

}  // namespace
