// Server selection over several peers on 127.0.0.x: the level table, ranking by
// LOGIN_MODE, the search's stopping rules, switch-over after a broken connection,
// SWITCH_TO errors, SWITCH redirects, and the switch decision itself.
#include "test_login_fixture.h"
#include <string.h>

#include "xq/cpu.h"
#include "xq/ucvt.h"

namespace {

xqpeer::Config
peer_cfg(const char* host, uint16_t mode, uint16_t state = 4)
{
    xqpeer::Config cfg;
    cfg.host = host;
    cfg.svr_mode = mode;
    cfg.svr_stat = state;
    return cfg;
}

}  // namespace

using LoginFailover = LoginLib;

TEST(LoginLevel, TableOfModes)
{
    // mode: 0 normal, 1 primary, 2 standby; state: 4 open, 3 mount, 5 suspend.
    struct {
        uint16_t login_mode, mode, state;
        uint8_t stdby;
        uint16_t level;
    } cases[] = {
        {0, 1, 4, 0, 0},      {0, 1, 5, 0, 2},  {0, 0, 3, 0, 4},      {0, 2, 4, 0, 6},
        {0, 2, 4, 1, 7},      {0, 2, 5, 1, 11}, {1, 1, 3, 0, 1},      {1, 0, 4, 0, 0xFFFF},
        {1, 2, 4, 0, 0xFFFF}, {2, 2, 3, 0, 2},  {2, 2, 3, 1, 3},      {2, 1, 4, 0, 0xFFFF},
        {3, 2, 4, 0, 0},      {3, 1, 4, 0, 6},  {3, 0, 5, 0, 11},     {4, 0, 4, 0, 0},
        {4, 1, 3, 0, 4},      {4, 2, 5, 0, 10}, {4, 1, 6, 0, 0xFFFF}, {0, 3, 4, 0, 0xFFFF},
    };
    for (const auto& c : cases) {
        uint16_t level = 1234;
        vexa_adjust_switch_level(c.login_mode, c.mode, c.state, c.stdby, &level);
        EXPECT_EQ(level, c.level) << c.login_mode << " " << c.mode << " " << c.state << " "
                                  << int(c.stdby);
    }
}

TEST_F(LoginFailover, RankingOverThreePeers)
{
    xqpeer::Peer& normal = start_peer(peer_cfg("127.0.0.1", 0));
    xqpeer::Peer& primary = start_peer(peer_cfg("127.0.0.2", 1));
    xqpeer::Peer& standby = start_peer(peer_cfg("127.0.0.3", 2));
    struct {
        int login_mode;
        xqpeer::Peer* chosen;
    } cases[] = {{0, &primary}, {1, &primary}, {2, &standby}, {3, &standby}, {4, &normal}};
    for (const auto& c : cases) {
        service("TRIO", {&normal, &primary, &standby},
                "LOGIN_MODE=(" + std::to_string(c.login_mode) + ")\nEP_SELECTION=(1)\n");
        // A standby in state open adds its state warning.
        int32_t want = c.chosen == &standby ? 1 : 0;
        ASSERT_EQ(login("TRIO"), want) << c.login_mode << " " << diag_text();
        if (want == 1) {
            EXPECT_EQ(diag_code(), 70011);
        }
        EXPECT_EQ(std::string(con_->svr[0]->key.host), c.chosen->config().host) << c.login_mode;
        EXPECT_EQ(vexa_logout(con_), 0);
    }
}

TEST_F(LoginFailover, FirstClassServerEndsTheSearch)
{
    xqpeer::Peer& a = start_peer(peer_cfg("127.0.0.1", 1));
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 1));
    service("PAIR", {&a, &b}, "LOGIN_MODE=(0)\nEP_SELECTION=(1)\n");
    ASSERT_EQ(login("PAIR"), 0);
    EXPECT_EQ(a.connections(), 1u);
    EXPECT_EQ(b.connections(), 0u);
}

TEST_F(LoginFailover, NoEligibleServer)
{
    xqpeer::Peer& a = start_peer(peer_cfg("127.0.0.1", 2));
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 2));
    service("SBY", {&a, &b}, "LOGIN_MODE=(1)\nSWITCH_TIME=(2)\nSWITCH_INTERVAL=(10)\n");
    EXPECT_EQ(login("SBY"), -1);
    EXPECT_EQ(diag_code(), -70019);
    EXPECT_EQ(diag_text(), "No matching server to login");
    EXPECT_EQ(con_->login, 0);
    // Two rounds, each server tried in both.
    EXPECT_EQ(a.connections(), 2u);
    EXPECT_EQ(b.connections(), 2u);
}

// The client's own login refusals in each language, in the client's code page:
// Simplified Chinese as UTF-8 or as the GBK and GB18030 bytes, Traditional
// Chinese as UTF-8 or BIG5, English whatever the code page.
TEST_F(LoginFailover, LoginRefusalsInTheClientsLanguage)
{
    struct Case {
        uint32_t lang, code;
        int32_t which;
        const char* text;
    };
    const Case cases[] = {
        {0, PG_UTF8, 0, "没有匹配的可登录服务器"},
        {0, PG_GBK, 0,
         "\xc3\xbb\xd3\xd0\xc6\xa5\xc5\xe4\xb5\xc4\xbf\xc9\xb5\xc7\xc2\xbc\xb7\xfe\xce"
         "\xf1\xc6\xf7"},
        {0, PG_GB18030, 0,
         "\xc3\xbb\xd3\xd0\xc6\xa5\xc5\xe4\xb5\xc4\xbf\xc9\xb5\xc7\xc2\xbc\xb7\xfe\xce"
         "\xf1\xc6\xf7"},
        {0, PG_UTF8, 1, "只允许登录控制节点"},
        {0, PG_GB18030, 1,
         "\xd6\xbb\xd4\xca\xd0\xed\xb5\xc7\xc2\xbc\xbf\xd8\xd6\xc6\xbd\xda\xb5\xe3"},
        {2, PG_UTF8, 0, "沒有匹配的可登錄服務器"},
        {2, PG_GBK, 1, "\xa5\x75\xa4\xb9\xb3\x5c\xb5\x6e\xbf\xfd\xb1\xb1\xa8\xee\xb8\x60\xc2\x49"},
        {1, PG_GBK, 0, "No matching server to login"},
        {1, PG_UTF8, 1, "Only login control nodes are allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lang) + " " + std::to_string(c.code) + " " +
                     std::to_string(c.which));
        con_->lang_id = c.lang;
        con_->local_code = c.code;
        char text[256];
        vexa_login_msg_build(con_, c.which, text, sizeof(text));
        EXPECT_EQ(std::string(text), c.text);
    }
}

// As a login meets them: no eligible server, and a server that is not a control
// node when only those may be logged in to.
TEST_F(LoginFailover, LoginRefusalsReachTheApplicationInChinese)
{
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_LANG_ID, reinterpret_cast<void*>(0), 0), 0);
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(PG_UTF8), 0),
              0);
    xqpeer::Peer& sby = start_peer(peer_cfg("127.0.0.1", 2));
    service("SBY", {&sby}, "LOGIN_MODE=(1)\nSWITCH_TIME=(1)\nSWITCH_INTERVAL=(10)\n");
    EXPECT_EQ(login("SBY"), -1);
    EXPECT_EQ(diag_code(), -70019);
    EXPECT_EQ(diag_text(), "没有匹配的可登录服务器");

    // A failed login puts the connection's settings back: they are given again.
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_LANG_ID, reinterpret_cast<void*>(0), 0), 0);
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(PG_GBK), 0), 0);
    xqpeer::Peer& plain = start_peer(peer_cfg("127.0.0.2", 0));
    con_->login_klt_ctrl = 1;
    EXPECT_EQ(login(addr(plain)), -1);
    EXPECT_EQ(diag_text(),
              "\xd6\xbb\xd4\xca\xd0\xed\xb5\xc7\xc2\xbc\xbf\xd8\xd6\xc6\xbd\xda\xb5\xe3");
}

TEST_F(LoginFailover, ServerErrorsAndReconnectErrors)
{
    xqpeer::Config refusing = peer_cfg("127.0.0.1", 0);
    refusing.users = {{"OTHER", "x"}};
    xqpeer::Peer& a = start_peer(refusing);
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 0));
    // A wrong password stops the search at the first server.
    service("ERR", {&a, &b}, "EP_SELECTION=(1)\n");
    EXPECT_EQ(login("ERR"), -1);
    EXPECT_EQ(b.connections(), 0u);
    // Listed in RECONNECTERRORS, the same error lets the next server be tried.
    service("ERR", {&a, &b}, "EP_SELECTION=(1)\nRECONNECTERRORS=(-200)\n");
    EXPECT_EQ(login("ERR"), 0) << diag_text();
    EXPECT_EQ(std::string(con_->svr[0]->key.host), "127.0.0.2");
    EXPECT_EQ(vexa_logout(con_), 0);
    // A single server reports its own error.
    EXPECT_EQ(login(addr(a)), -1);
    EXPECT_EQ(diag_code(), -200);
}

TEST_F(LoginFailover, UnreachableServerIsMarkedAndSkipped)
{
    xqpeer::Peer& gone = start_peer(peer_cfg("127.0.0.1", 0));
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 0));
    gone.stop();
    service("HALF", {&gone, &b}, "EP_SELECTION=(1)\n");
    ASSERT_EQ(login("HALF"), 0);
    EXPECT_EQ(std::string(con_->svr[0]->key.host), "127.0.0.2");
    EXPECT_EQ(*vexa_con_svc_stat(&con_->con_svc, 0), 1);
    EXPECT_EQ(vexa_get_valid_svr(0, &con_->con_svc, "HALF"), 1);
}

TEST_F(LoginFailover, SwitchOverAfterABrokenConnection)
{
    xqpeer::Peer& a = start_peer(peer_cfg("127.0.0.1", 0));
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 0));
    service("SW", {&a, &b}, "EP_SELECTION=(1)\nAUTO_RECONNECT=(1)\n");
    ASSERT_EQ(login("SW"), 0);
    uint64_t gen = con_->login_gen;
    msgbuf* old = vexa_alloc_con_msgbuf(con_);
    ASSERT_EQ(vexa_req_nsimple(old, NMSG_CMD_LIVE_CHECK, nullptr), 70000);
    old->login_gen = gen;

    a.set_faults({{NMSG_CMD_LIVE_CHECK, 0, xqpeer::Fault::kCloseBefore, 0, "", false}});
    a.stop();
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70065);
    EXPECT_GT(con_->login_gen, gen);
    EXPECT_EQ(std::string(con_->svr[0]->key.host), "127.0.0.2");
    // Nothing was resent: the new server saw only the login.
    EXPECT_EQ(count_cmd(b, NMSG_CMD_LIVE_CHECK), 0u);
    // A buffer built for the old session is refused; a new one goes through.
    EXPECT_EQ(vexa_msg(con_, old), -70065);
    vexa_release_con_msgbuf(con_, old);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_LIVE_CHECK), 1u);

    // No server left: -70066 and the connection is disconnected.
    b.stop();
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70066);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70025);
}

TEST_F(LoginFailover, SwitchToErrorNamesAServer)
{
    xqpeer::Peer& a = start_peer(peer_cfg("127.0.0.1", 0));
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 0));
    xqpeer::Peer& c = start_peer(peer_cfg("127.0.0.3", 0));
    service("ST", {&a, &b, &c}, "EP_SELECTION=(1)\nAUTO_RECONNECT=(1)\n");
    ASSERT_EQ(login("ST"), 0);
    a.set_faults({{NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kError, -613, "SWITCH_TO_2", false}});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70065);
    EXPECT_EQ(std::string(con_->svr[0]->key.host), "127.0.0.3");
    EXPECT_EQ(b.connections(), 0u);
    EXPECT_EQ(con_->switch_to, 0);
}

TEST_F(LoginFailover, RedirectThenSendsTheRequestThere)
{
    xqpeer::Peer& b = start_peer(peer_cfg("127.0.0.2", 0));
    xqpeer::Config cfg = peer_cfg("127.0.0.1", 0);
    cfg.faults = {{NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kSwitch, 0, addr(b), false}};
    xqpeer::Peer& a = start_peer(cfg);
    ASSERT_EQ(login(addr(a)), 0);
    vhstmt_t* stmt = vexa_alloc_stmt_low(con_);
    ASSERT_NE(stmt, nullptr);
    os_mutex2_enter(&con_->mutex);
    vexa_lst_append(&con_->stmts, stmt, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    os_mutex2_exit(&con_->mutex);
    // The notice itself is no warning; the exchange answered normally.
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->redirect_pending, 1);
    EXPECT_EQ(b.connections(), 0u);
    // The next exchange logs in at the named server first.
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(con_->redirect_pending, 0);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_LOGIN), 1u);
    EXPECT_EQ(count_cmd(b, NMSG_CMD_LIVE_CHECK), 1u);
    EXPECT_EQ(count_cmd(a, NMSG_CMD_LIVE_CHECK), 1u);
    // The connection's statements were allocated again on the new server.
    EXPECT_EQ(count_cmd(b, NMSG_CMD_STMT_ALLOCATE), 1u);
    EXPECT_EQ(stmt->svr_stmt, 1);
    EXPECT_EQ(stmt->stmt_id, b.config().first_stmt_id);
}

// The switch decision on answers assembled in place.
class SwitchDecision : public LoginLib {
protected:
    std::vector<uint8_t> answer(int32_t sqlcode, const std::string& err,
                                const std::string& notice = "", const std::string& target = "")
    {
        std::vector<uint8_t> m(64, 0);
        cpu_write_2bytes(m.data() + 4, 150);
        cpu_write_4bytes(m.data() + 10, static_cast<uint32_t>(sqlcode));
        if (sqlcode < 0) {
            std::vector<uint8_t> tmp(64 + 16 + err.size() + 8, 0);
            uint32_t len = msg_set_errmsg(tmp.data(), 0, "", "", "", err.c_str());
            m.insert(m.end(), tmp.begin() + 64, tmp.begin() + len);
        }
        if (!notice.empty()) {
            cpu_write_2bytes(m.data() + 16, static_cast<uint16_t>(m.size()));
            uint8_t b[4];
            cpu_write_4bytes(b, static_cast<uint32_t>(notice.size()));
            m.insert(m.end(), b, b + 4);
            m.insert(m.end(), notice.begin(), notice.end());
            cpu_write_4bytes(b, static_cast<uint32_t>(target.size()));
            m.insert(m.end(), b, b + 4);
            m.insert(m.end(), target.begin(), target.end());
        }
        cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(m.size() - 64));
        return m;
    }
    int32_t decide(const std::vector<uint8_t>& m)
    {
        return vexa_stat_need_swich(con_, 0, m.data(), static_cast<uint32_t>(m.size()));
    }
};

TEST_F(SwitchDecision, SwitchToTargets)
{
    write_conf("THREE=(10.0.0.1:1,10.0.0.2:2,10.0.0.3:3)\n", 1000500);
    ASSERT_EQ(resolve("THREE"), 70000);
    con_->auto_reconnect = 1;
    struct {
        const char* text;
        int32_t want;
        const char* host;
    } cases[] = {
        {"SWITCH_TO_1", 1, "10.0.0.2"}, {"SWITCH_TO_7", 0, ""},       {"SWITCH_TO_h9:77", 1, "h9"},
        {"SWITCH_TO_x", 0, ""},         {"SWITCH_TO_h:99999", 0, ""}, {"other text", 0, ""},
    };
    for (const auto& c : cases) {
        con_->switch_to = 0;
        memset(&con_->switch_to_addr, 0, sizeof(con_->switch_to_addr));
        EXPECT_EQ(decide(answer(-613, c.text)), c.want) << c.text;
        EXPECT_STREQ(con_->switch_to_addr.host, c.host) << c.text;
    }
    con_->auto_reconnect = 0;
    EXPECT_EQ(decide(answer(-613, "SWITCH_TO_1")), 0);
}

TEST_F(SwitchDecision, NoticesAndExemptAnswers)
{
    EXPECT_EQ(decide(answer(0, "", "switch", "h1:5236")), 0);
    EXPECT_EQ(con_->redirect_pending, 1);
    EXPECT_STREQ(con_->redirect_target, "h1:5236");
    // Malformed notices are ignored.
    for (const auto& t : {std::string("nocolon"), std::string(70, 'h') + ":1", std::string(":5")}) {
        con_->redirect_pending = 0;
        decide(answer(0, "", "SWITCH", t));
        EXPECT_EQ(con_->redirect_pending, 0) << t;
    }
    con_->redirect_pending = 0;
    decide(answer(0, "", "OTHER", "h1:5236"));
    EXPECT_EQ(con_->redirect_pending, 0);
    std::vector<uint8_t> m = answer(0, "", "SWITCH", "h1:5236");
    cpu_write_2bytes(m.data() + 4, NMSG_RET_LOGIN);
    EXPECT_EQ(decide(m), 0);
    EXPECT_EQ(con_->redirect_pending, 0);
    // A notice offset past the answer.
    m = answer(0, "");
    cpu_write_2bytes(m.data() + 16, 60000);
    EXPECT_EQ(decide(m), 0);
    // A mode change without a standby session asks for nothing.
    m = answer(0, "");
    cpu_write_2bytes(m.data() + 14, 2);
    EXPECT_EQ(decide(m), 0);
}

TEST_F(LoginFailover, LongListOfUnreachableServers)
{
    // 101 servers: more failed positions than the inline work list holds.
    xqpeer::Peer& gone = start_peer(peer_cfg("127.0.0.1", 0));
    gone.stop();
    std::vector<xqpeer::Peer*> list(101, &gone);
    service("MANY", list, "EP_SELECTION=(1)\n");
    EXPECT_EQ(login("MANY"), -1);
    EXPECT_EQ(diag_code(), -70019);
    EXPECT_EQ(diag_text(), "No matching server to login");
    EXPECT_EQ(con_->con_svc.n_svr, 0u);
}
