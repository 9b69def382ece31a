// One connection's session against a loopback peer: login and its refusals,
// RADIUS in two calls, OS authentication, transactions, kill, logout, the exchange's
// own checks and liveness.
#include <string.h>

#include <thread>

#include "test_login_fixture.h"
#include "xq/cpu.h"
#include "xq/utl.h"

namespace {

xqpeer::Config
one_user()
{
    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "secret"}};
    return cfg;
}

}  // namespace

using LoginSession = LoginLib;

TEST_F(LoginSession, LoginLogoutAndTheServersRefusal)
{
    xqpeer::Peer& p = start_peer(one_user());
    std::string text = addr(p);

    EXPECT_EQ(login(text, "SYSDBA", "wrong"), -1);
    EXPECT_EQ(diag_code(), -200);
    EXPECT_EQ(diag_text(), "Invalid username or password");
    EXPECT_EQ(con_->login, 0);

    EXPECT_EQ(login(text), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(con_->login, 1);
    EXPECT_EQ(p.last(1).s["user"], "SYSDBA");
    uint64_t gen = con_->login_gen;
    // A second login leaves the session as it was.
    EXPECT_EQ(login(text), -1);
    EXPECT_EQ(diag_code(), -70024);
    EXPECT_EQ(con_->login_gen, gen);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);

    EXPECT_EQ(vexa_logout(con_), 0);
    EXPECT_EQ(con_->login, 0);
    EXPECT_EQ(vexa_logout(con_), -1);
    EXPECT_EQ(diag_code(), -70025);
    // The connection logs in again after logout.
    EXPECT_EQ(login(text), 0);
}

TEST_F(LoginSession, ArgumentChecks)
{
    const std::string s128(128, 'h'), s129(129, 'h');
    struct {
        const char* server;
        const char* user;
        const char* pwd;
        int32_t valid;
    } cases[] = {
        {s128.c_str(), "u", "p", 1}, {s129.c_str(), "u", "p", 0},
        {nullptr, "u", "p", 0},      {"h", nullptr, "p", 0},
        {"h", "u", nullptr, 0},      {"h", s128.c_str(), s128.c_str(), 1},
        {"h", s129.c_str(), "p", 0}, {"h", "u", s129.c_str(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vexa_is_valid_login_arg(con_, c.server, c.user, c.pwd), c.valid)
            << (c.server ? strlen(c.server) : 0);
    }
    EXPECT_EQ(vexa_login(con_, s129.c_str(), "u", "p"), -1);
    EXPECT_EQ(diag_code(), -70023);
    EXPECT_EQ(vexa_login(nullptr, "h", "u", "p"), -2);
    // With OS authentication the user and password may be absent.
    con_->os_auth = 1;
    EXPECT_EQ(vexa_is_valid_login_arg(con_, "h", nullptr, nullptr), 1);
}

TEST_F(LoginSession, OsAuthenticationSendsTheOsLoginName)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    utl_uid_ext ext;
    utl_init_uid_ext(&ext);
    ext.osauth_type = 1;
    ASSERT_EQ(vexa_login2(con_, addr(p).c_str(), nullptr, nullptr, &ext), 0);
    char name[129];
    utl_get_os_login_name(name);
    xqpeer::Request r = p.last(1);
    EXPECT_EQ(r.s["user"], name);
    EXPECT_EQ(r.s["password"], "");
    EXPECT_EQ(r.get("osauth_type"), 1u);
}

// A server that knows the user by name lets the user's own process in by OS
// authentication: the login name the client sends is the process's own.
TEST_F(LoginSession, OsAuthenticationLogsInTheUsersOwnProcess)
{
    char name[129];
    utl_get_os_login_name(name);
    xqpeer::Config cfg;
    cfg.users = {{name, "not-sent"}};
    xqpeer::Peer& p = start_peer(cfg);
    utl_uid_ext ext;
    utl_init_uid_ext(&ext);
    ext.osauth_type = 1;
    EXPECT_EQ(vexa_login2(con_, addr(p).c_str(), nullptr, nullptr, &ext), 0) << diag_code();
}

TEST_F(LoginSession, RadiusChallengeInTwoCalls)
{
    xqpeer::Config cfg;
    cfg.radius_challenge = "Enter the code";
    cfg.radius_reply = "424242";
    xqpeer::Peer& p = start_peer(cfg);
    ASSERT_EQ(login(addr(p)), 99);
    EXPECT_EQ(diag_code(), 70016);
    EXPECT_EQ(diag_text(), "Enter the code");
    EXPECT_EQ(con_->login, 0);
    EXPECT_EQ(con_->radius_pending, 1u);

    // The answer goes in the password argument, on the same transport.
    EXPECT_EQ(vexa_login(con_, addr(p).c_str(), "SYSDBA", "424242"), 0);
    EXPECT_EQ(con_->login, 1);
    EXPECT_EQ(p.connections(), 1u);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_STARTUP), 1u);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 2u);
}

TEST_F(LoginSession, CommitSendsOnlyForAnOpenTransaction)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    // Autocommit on: nothing to end.
    EXPECT_EQ(vexa_commit(con_), 0);
    EXPECT_EQ(vexa_rollback(con_), 0);
    con_->autocommit = 0;
    // Autocommit off before any transactional command: still nothing.
    EXPECT_EQ(vexa_commit(con_), 0);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_COMMIT) + count_cmd(p, NMSG_CMD_ROLLBACK), 0u);

    // A transactional command opens one; the commit then travels once.
    EXPECT_EQ(simple(NMSG_CMD_EXECUTE), 70000);
    EXPECT_EQ(con_->no_open_trx, 0);
    EXPECT_EQ(vexa_commit(con_), 0);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_COMMIT), 1u);
    EXPECT_EQ(con_->no_open_trx, 1);
    EXPECT_EQ(vexa_commit(con_), 0);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_COMMIT), 1u);

    // An open transaction the server reported is ended even with autocommit on.
    con_->autocommit = 1;
    con_->svr_trx = 1;
    EXPECT_EQ(vexa_rollback(con_), 0);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_ROLLBACK), 1u);
    EXPECT_EQ(con_->svr_trx, 0);
}

TEST_F(LoginSession, KillThenLogoutFreesEverything)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    EXPECT_EQ(vexa_kill_con(con_), -1);
    EXPECT_EQ(diag_code(), -70025);
    ASSERT_EQ(login(addr(p)), 0);
    vhstmt_t* stmt = vexa_alloc_stmt_low(con_);
    ASSERT_NE(stmt, nullptr);
    os_mutex2_enter(&con_->mutex);
    vexa_lst_append(&con_->stmts, stmt, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    os_mutex2_exit(&con_->mutex);

    EXPECT_EQ(vexa_kill_con(con_), 0);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70025);
    EXPECT_EQ(vexa_commit(con_), -1);
    EXPECT_EQ(diag_code(), -70025);
    EXPECT_EQ(vexa_con_is_active(con_), 0);
    EXPECT_EQ(vexa_logout(con_), 0);
    EXPECT_EQ(con_->stmts.count, 0u);
}

TEST_F(LoginSession, ExchangeRefusals)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    size_t before = p.requests().size();

    msgbuf* buf = vexa_alloc_con_msgbuf(con_);
    ASSERT_EQ(vexa_req_nsimple(buf, NMSG_CMD_LIVE_CHECK, nullptr), 70000);
    // Built for another login: refused without traffic.
    buf->login_gen = con_->login_gen + 1;
    EXPECT_EQ(vexa_msg(con_, buf), -70065);
    // One byte over the longest message: refused, the connection stays usable.
    buf->login_gen = 0;
    uint32_t real = buf->total_len;
    buf->total_len = 0x1FFFFF81u;
    EXPECT_EQ(vexa_msg(con_, buf), -70114);
    buf->total_len = real;
    EXPECT_EQ(p.requests().size(), before);
    EXPECT_EQ(vexa_msg(con_, buf), 70000);
    EXPECT_EQ(nmsg_res_get_sqlcode(buf->recv), 0);
    vexa_release_con_msgbuf(con_, buf);
    EXPECT_EQ(vexa_con_is_active(con_), 1);
}

TEST_F(LoginSession, InvalidAnswerDisconnects)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    p.set_faults({{NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kBadExtra, 0, "", false}});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70101);
    EXPECT_EQ(con_->port_alive, 0);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70025);
}

TEST_F(LoginSession, BrokenConnectionWithoutReconnect)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    p.set_faults({{NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kCloseBefore, 0, "", false}});
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70019);
    EXPECT_EQ(con_->no_open_trx, 1);
    // Still logged in, but every exchange finds the port closed.
    EXPECT_EQ(con_->login, 1);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70025);
}

TEST_F(LoginSession, BatchErrorAnswerIsResentOnce)
{
    xqpeer::Config cfg;
    xqpeer::CmdAnswer a;
    a.sqlcode = -5004;
    a.errtext = "batch error";
    a.head = {{20, 2, 159}};
    cfg.commands[NMSG_CMD_EXECUTE2] = a;
    xqpeer::Peer& p = start_peer(cfg);
    ASSERT_EQ(login(addr(p)), 0);
    EXPECT_EQ(simple(NMSG_CMD_EXECUTE2), 70000);
    std::vector<xqpeer::Request> sent;
    for (const auto& r : p.requests()) {
        if (r.cmd == NMSG_CMD_EXECUTE2) {
            sent.push_back(r);
        }
    }
    // Sent twice, the second time with the resend bit; never a third time.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].msg[49] & 0x80, 0);
    EXPECT_EQ(sent[1].msg[49] & 0x80, 0x80);

    // Another command with the same answer is not resent.
    xqpeer::Config cfg2;
    cfg2.commands[NMSG_CMD_EXECUTE] = a;
    xqpeer::Peer& q = start_peer(cfg2);
    ASSERT_EQ(vexa_logout(con_), 0);
    ASSERT_EQ(login(addr(q)), 0);
    EXPECT_EQ(simple(NMSG_CMD_EXECUTE), 70000);
    EXPECT_EQ(count_cmd(q, NMSG_CMD_EXECUTE), 1u);
}

TEST_F(LoginSession, ServerLiveness)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    EXPECT_EQ(vexa_server_is_alive("127.0.0.1", p.port()), 1);
    EXPECT_EQ(vexa_server_is_alive(addr(p).c_str(), 1), 1);
    // A port nobody listens on: a second peer stopped at once frees one.
    xqpeer::Peer& gone = start_peer(xqpeer::Config());
    uint16_t dead = gone.port();
    gone.stop();
    EXPECT_EQ(vexa_server_is_alive("127.0.0.1", dead), 0);
    service("TWO", {&gone, &p});
    EXPECT_EQ(vexa_server_is_alive("TWO", 0), 1);
    EXPECT_EQ(vexa_server_is_alive(nullptr, 0), 0);
    // No login is made.
    EXPECT_EQ(count_cmd(p, NMSG_CMD_STARTUP), 0u);
}

TEST_F(LoginSession, TransportSecurityWithoutCertificatesFails)
{
    xqpeer::Config cfg;
    cfg.encrypt_type = 1;
    xqpeer::Peer& p = start_peer(cfg);
    EXPECT_EQ(login(addr(p)), -1);
    EXPECT_EQ(diag_code(), -70070);

    // TLS asked for, a plain answer: the session does not go on in plain.
    xqpeer::Peer& plain = start_peer(xqpeer::Config());
    con_->tls = 1;
    EXPECT_EQ(login(addr(plain)), -1);
    EXPECT_EQ(diag_code(), -70070);
    EXPECT_EQ(count_cmd(plain, NMSG_CMD_LOGIN), 0u);
}

TEST_F(LoginSession, DefaultCertificateDirectory)
{
    char dir[300];
    ASSERT_EQ(vexa_login_default_ssl_dir("sysdba", dir, sizeof(dir)), 1);
    EXPECT_STREQ(dir, "./client_ssl/SYSDBA");
    for (const char* bad : {"a/b", "..", "x..y", ""}) {
        EXPECT_EQ(vexa_login_default_ssl_dir(bad, dir, sizeof(dir)), 0) << bad;
    }
}

TEST_F(LoginSession, KerberosUserWithoutTicketSendsNoLogin)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    const char* saved = getenv("KRB5CCNAME");
    std::string keep = saved != nullptr ? saved : "";
    setenv("KRB5CCNAME", (dir_ / "no_ccache").c_str(), 1);
    EXPECT_EQ(login(addr(p), "///sysdba", "x"), -1);
    EXPECT_EQ(diag_code(), -70073);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 0u);
    // Two slashes ask for no Kerberos.
    EXPECT_EQ(login(addr(p), "//sysdba", "x"), 0);
    if (saved != nullptr) {
        setenv("KRB5CCNAME", keep.c_str(), 1);
    } else {
        unsetenv("KRB5CCNAME");
    }
}

TEST_F(LoginSession, KillDuringAnotherThreadsExchange)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p)), 0);
    p.set_faults({{NMSG_CMD_LIVE_CHECK, 0, xqpeer::Fault::kSilent, 0, "", false}});
    size_t before = p.requests().size();
    int32_t rc = 0;
    std::thread t([&] { rc = simple(NMSG_CMD_LIVE_CHECK); });
    ASSERT_TRUE(p.wait_requests(before + 1, 10000));
    // The waiting exchange fails at once; the port is released after it left.
    EXPECT_EQ(vexa_kill_con(con_), 0);
    t.join();
    EXPECT_EQ(rc, -70019);
    EXPECT_EQ(con_->svr[0]->port, nullptr);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), -70025);
    EXPECT_EQ(vexa_logout(con_), 0);
}

TEST_F(LoginSession, IpcRefusesReadWriteSeparation)
{
    con_->protocol_type = 2;
    con_->rw_separate = 1;
    EXPECT_EQ(login("any.host"), -1);
    EXPECT_EQ(diag_code(), -70088);
    // A server text is not needed over IPC.
    EXPECT_EQ(vexa_is_valid_login_arg(con_, nullptr, "u", "p"), 1);
}
