// Statements across server changes: a switch-over leaves every statement
// unusable (-70103, nothing sent) until a redirect allocates it again on the new
// server, gives it its cursor name there and prepares its text there once more.
#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_msg.h"
#include "xqvexa.h"

namespace {

const char kUpdate[] = "UPDATE T SET C = 1";

xqpeer::Config
update_peer(const char* host, bool with_script = true)
{
    xqpeer::Config cfg;
    cfg.host = host;
    if (with_script) {
        xqpeer::Result r;
        r.ret_type = 159;
        r.row_count = 1;
        cfg.script[kUpdate] = r;
    }
    return cfg;
}

xqpeer::FaultRule
redirect_to(const std::string& target)
{
    return {NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kSwitch, 0, target, false};
}

class LoginRebuild : public LoginLib {
protected:
    void TearDown() override
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt_inner(stmt_, 0);
        }
        LoginLib::TearDown();
    }
    int32_t stmt_code()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
        return r != nullptr && stmt_->diag.count >= 1 ? r->code : 0;
    }

    vhstmt_t* stmt_ = nullptr;
};

// Statements of the application on the demo server, redirected to a new session
// of the same server: what the new session holds is only what the client sends.
class RebuildNames : public LoginLib {
protected:
    void TearDown() override
    {
        for (vhstmt s : stmts_) {
            EXPECT_EQ(vexa_free_stmt(s), VSQL_SUCCESS);
        }
        LoginLib::TearDown();
    }
    void open()
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        vhstmt ddl = stmt();
        run(ddl, "CREATE TABLE T (ID INT, V VARCHAR(8))");
        run(ddl, "INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    }
    vhstmt stmt(const char* name = nullptr)
    {
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
        stmts_.push_back(s);
        if (name != nullptr) {
            EXPECT_EQ(vexa_set_cursor_name(s, name, VSQL_NTS), VSQL_SUCCESS) << error(s);
        }
        return s;
    }
    static std::string error(vhstmt s)
    {
        int32_t code = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_STMT, s, 1, &code, text, sizeof(text), &len);
        return std::to_string(code) + " " + text;
    }
    static void run(vhstmt s, const std::string& sql)
    {
        int32_t rc = vexa_exec_direct(s, sql.c_str());
        EXPECT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) << sql << ": " << error(s);
    }
    static std::string name_of(vhstmt s)
    {
        char name[130] = "";
        int16_t len = 0;
        EXPECT_EQ(vexa_get_cursor_name(s, name, sizeof(name), &len), VSQL_SUCCESS);
        return name;
    }
    // The SWITCH notice of the next liveness answer names the same server; the
    // exchange after it logs in there anew and rebuilds the statements.
    void redirect(std::vector<xqpeer::FaultRule> more = {})
    {
        more.insert(more.begin(), redirect_to(addr(*peer_)));
        peer_->set_faults(more);
        EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
        EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
        EXPECT_EQ(con_->redirect_pending, 0);
    }
    // Requests of the newest session with the command.
    std::vector<xqpeer::Request> of_new_session(uint16_t cmd) const
    {
        std::vector<xqpeer::Request> all = peer_->requests();
        uint32_t conn = 0;
        for (const auto& r : all) {
            conn = r.cmd == NMSG_CMD_LOGIN ? r.conn : conn;
        }
        std::vector<xqpeer::Request> out;
        for (const auto& r : all) {
            if (r.conn == conn && r.cmd == cmd) {
                out.push_back(r);
            }
        }
        return out;
    }
    // A positioned UPDATE through a cursor of one row, then the column V in order.
    std::vector<std::string> update_through(vhstmt cur, const char* name)
    {
        EXPECT_EQ(vexa_exec(cur), VSQL_SUCCESS) << error(cur);
        EXPECT_EQ(vexa_fetch(cur, nullptr), VSQL_SUCCESS) << error(cur);
        vhstmt upd = stmt();
        run(upd, std::string("UPDATE T SET V = 'changed' WHERE CURRENT OF ") + name);
        vexa_close_cursor(cur);
        vhstmt q = stmt();
        run(q, "SELECT V FROM T ORDER BY ID");
        std::vector<std::string> out;
        char buf[16];
        slength ind = 0;
        while (vexa_fetch(q, nullptr) == VSQL_SUCCESS) {
            EXPECT_EQ(vexa_get_data(q, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind), VSQL_SUCCESS);
            out.emplace_back(buf);
        }
        vexa_close_cursor(q);
        return out;
    }

    xqpeer::Peer* peer_ = nullptr;
    std::vector<vhstmt> stmts_;
};

}  // namespace

TEST_F(LoginRebuild, SwitchThenRedirectRebuildsPreparedStatements)
{
    xqpeer::Peer& a = start_peer(update_peer("127.0.0.1"));
    xqpeer::Peer& b = start_peer(update_peer("127.0.0.2"));
    service("RB", {&a, &b}, "EP_SELECTION=(1)\nAUTO_RECONNECT=(1)\n");
    ASSERT_EQ(login("RB"), 0) << diag_text();
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
    ASSERT_EQ(vexa_prepare(stmt_, kUpdate), 0) << stmt_code();
    ASSERT_EQ(vexa_exec(stmt_), 0) << stmt_code();

    a.stop();
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70065);
    ASSERT_EQ(std::string(con_->svr[0]->key.host), "127.0.0.2");
    // The statement belongs to the lost session: refused without traffic.
    size_t before = b.requests().size();
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(stmt_code(), -70103);
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(stmt_code(), -70103);
    EXPECT_EQ(b.requests().size(), before);

    // A SWITCH notice names the server again; the next exchange logs in there,
    // allocates and prepares the statement anew, then sends its own request.
    b.set_faults({redirect_to(addr(b))});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->redirect_pending, 1);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->redirect_pending, 0);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_STMT_ALLOCATE), 1u);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_PREPARE), 1u);
    xqpeer::Request prep = b.last(NMSG_CMD_PREPARE);
    EXPECT_EQ(prep.s["sql"], kUpdate);
    EXPECT_EQ(prep.stmt_id, stmt_->stmt_id);
    EXPECT_EQ(prep.get("exec_direct"), 0u);
    EXPECT_EQ(stmt_->svr_stmt, 1);
    EXPECT_EQ(stmt_->prepared_primary, 1);

    // Executing now needs no further PREPARE.
    ASSERT_EQ(vexa_exec(stmt_), 0) << stmt_code();
    EXPECT_EQ(count_cmd(b, NMSG_CMD_PREPARE), 1u);
    xqpeer::Request exec = b.last(NMSG_CMD_EXECUTE2);
    EXPECT_EQ(exec.cmd, NMSG_CMD_EXECUTE2);
    EXPECT_EQ(exec.stmt_id, stmt_->stmt_id);
}

// A server that refuses the text keeps the statement allocated with the refusal
// in its diagnostics; the rest of the session goes on.
TEST_F(LoginRebuild, RefusedPrepareIsKeptInTheStatement)
{
    xqpeer::Peer& a = start_peer(update_peer("127.0.0.1"));
    xqpeer::Peer& c = start_peer(update_peer("127.0.0.3", false));
    ASSERT_EQ(login(addr(a)), 0) << diag_text();
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
    ASSERT_EQ(vexa_prepare(stmt_, kUpdate), 0) << stmt_code();

    a.set_faults({redirect_to(addr(c))});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(count_cmd(c, NMSG_CMD_PREPARE), 1u);
    EXPECT_EQ(count_cmd(c, NMSG_CMD_LIVE_CHECK), 1u);
    EXPECT_EQ(stmt_->svr_stmt, 1);
    EXPECT_EQ(stmt_->prepared_primary, 0);
    EXPECT_EQ(stmt_code(), xqpeer::kNoScriptCode);
}

// The application's cursor names go to the new server again, also one that merely
// begins like a default name; a statement with a default name gets the default of
// its new id and sends nothing. A positioned UPDATE by the application's name then
// changes the row on the new server.
TEST_F(RebuildNames, ApplicationCursorNamesReachTheNewServer)
{
    ASSERT_NO_FATAL_FAILURE(open());
    vhstmt cur = stmt("APPCUR");
    ASSERT_EQ(vexa_prepare(cur, "SELECT ID, V FROM T WHERE ID = 2"), VSQL_SUCCESS) << error(cur);
    vhstmt like_def = stmt("xq7curApp");
    vhstmt plain = stmt();
    ASSERT_NO_FATAL_FAILURE(redirect());

    std::vector<xqpeer::Request> names = of_new_session(NMSG_CMD_CURSOR_SET_NAME);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].s["name"], "APPCUR");
    EXPECT_EQ(names[0].stmt_id, vexa_stmt_get_stmtid(static_cast<vhstmt_t*>(cur), 0));
    EXPECT_EQ(names[1].s["name"], "xq7curApp");
    EXPECT_EQ(names[1].stmt_id, vexa_stmt_get_stmtid(static_cast<vhstmt_t*>(like_def), 0));
    EXPECT_EQ(name_of(like_def), "xq7curApp");
    EXPECT_EQ(name_of(plain),
              "XQ7CUR" + std::to_string(vexa_stmt_get_stmtid(static_cast<vhstmt_t*>(plain), 0)));

    EXPECT_EQ(update_through(cur, "APPCUR"), (std::vector<std::string>{"a", "changed", "c"}));
}

// A name the new server refuses: the statement keeps the server's refusal, is
// freed on the server and stays unusable (-70103); the other statements and the
// session go on.
TEST_F(RebuildNames, RefusedCursorNameLeavesTheStatementUnusable)
{
    ASSERT_NO_FATAL_FAILURE(open());
    vhstmt bad = stmt("TAKEN_CUR");
    vhstmt good = stmt("GOOD_CUR");
    ASSERT_EQ(vexa_prepare(good, "SELECT ID, V FROM T WHERE ID = 3"), VSQL_SUCCESS) << error(good);
    ASSERT_NO_FATAL_FAILURE(redirect(
        {{NMSG_CMD_CURSOR_SET_NAME, 1, xqpeer::Fault::kError, -2106, "Cursor name already used"}}));

    EXPECT_EQ(error(bad), "-2106 Cursor name already used");
    const uint32_t bad_id = vexa_stmt_get_stmtid(static_cast<vhstmt_t*>(bad), 0);
    std::vector<xqpeer::Request> freed = of_new_session(NMSG_CMD_STMT_FREE);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].stmt_id, static_cast<vhstmt_t*>(bad)->stmt_id);
    EXPECT_EQ(bad_id, NMSG_STMTID_NONE);
    const size_t before = peer_->requests().size();
    EXPECT_EQ(vexa_exec_direct(bad, "SELECT 1"), VSQL_ERROR);
    EXPECT_EQ(error(bad), "-70103 Statement handle is invalid");
    EXPECT_EQ(peer_->requests().size(), before);

    EXPECT_EQ(update_through(good, "GOOD_CUR"), (std::vector<std::string>{"a", "b", "changed"}));
    // Freeing it later sends nothing more for it.
    EXPECT_EQ(vexa_free_stmt(bad), VSQL_SUCCESS);
    stmts_.erase(stmts_.begin() + 1);
    EXPECT_EQ(of_new_session(NMSG_CMD_STMT_FREE).size(), 1u);
}
