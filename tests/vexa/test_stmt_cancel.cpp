// The pending-call rule and cancel: an idle statement sends nothing, a busy one
// asks the server over a second connection without waiting for the exchange lock.
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "test_stmt_fixture.h"
#include "vexa/vexa_login_int.h"

using async_cancel = StmtLib;

TEST_F(async_cancel, PendingCallRule)
{
    struct Case {
        uint16_t pending;
        int32_t op;
        int32_t rc;
    };
    const Case cases[] = {
        {0, 0, 0},   {0, 5, 0},  {1, 1, 0},  {15, 7, 0},  {14, 14, 0},
        {7, 15, -1}, {1, 0, -1}, {2, 1, -1}, {15, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pending) + "/" + std::to_string(c.op));
        vexa_diag_clear(&stmt_->diag);
        stmt_->async_op = c.pending;
        EXPECT_EQ(vexa_check_async(stmt_, c.op), c.rc);
        EXPECT_EQ(stmt_->async_op, c.pending);
        ASSERT_EQ(stmt_->diag.count, c.rc < 0 ? 1 : 0);
        if (c.rc < 0) {
            EXPECT_EQ(vexa_get_diag_nth_rec(&stmt_->diag, 1)->code, -70026);
        }
    }
    stmt_->async_op = 0;
}

TEST_F(async_cancel, PlanTexts)
{
    struct Case {
        std::string host;
        int32_t rc;
        std::string server;
    };
    const Case cases[] = {
        {"192.168.0.7", 70000, "192.168.0.7"},
        {"fe80::1", 70000, "[fe80::1]"},
        {std::string(65, 'h'), 70000, std::string(65, 'h')},
        {std::string(63, ':'), 70000, "[" + std::string(63, ':') + "]"},
        {std::string(64, ':'), -70023, ""}, /* would be cut: another host */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        vexa_cancel_plan p;
        ASSERT_EQ(vexa_cancel_plan_build(&p, c.host.c_str(), 5236, "SYSDBA", "secret", "/ssl",
                                         "sslpwd", "", "", -9),
                  c.rc);
        if (c.rc > 0) {
            EXPECT_EQ(p.server, c.server);
            EXPECT_STREQ(p.proc, "SP_CANCEL_SESSION_OPERATION(-9)");
            EXPECT_STREQ(p.pwd, "secret");
        }
        vexa_cancel_plan_wipe(&p);
        EXPECT_EQ(p.pwd[0], '\0');
    }
    vexa_cancel_plan p;
    std::string long_user(129, 'u');
    EXPECT_EQ(vexa_cancel_plan_build(&p, "h", 1, long_user.c_str(), "", "", "", "", "", 0), -70023);
}

namespace {

// Watches the second connection's calls; one step can be made to fail.
struct Watch {
    std::vector<std::string> calls;
    std::string fail;
    vexa_diag diag;
};
Watch* g_watch = nullptr;
char g_con, g_stmt;

int32_t
step(const std::string& call)
{
    g_watch->calls.push_back(call);
    std::string name = call.substr(0, call.find(' '));
    if (name == g_watch->fail) {
        vexa_diag_add_rec(&g_watch->diag, -70019, -1, -1, nullptr, 1, 1);
        return -1;
    }
    return 0;
}

const vexa_cancel_ops kWatchOps = {
    [](void*, void** con) {
        *con = &g_con;
        return step("alloc_con");
    },
    [](void*, int32_t id, const void* v, int32_t len) {
        const bool number =
            id == 12350 || id == 103 || id == 12345 || id == 12403 || id == 12412 || id == 12413;
        std::string val = number ? std::to_string(reinterpret_cast<uintptr_t>(v))
                                 : std::string(static_cast<const char*>(v), len);
        return step("attr " + std::to_string(id) + "=" + val);
    },
    [](void*, const char* server, const char* user, const char* pwd) {
        return step(std::string("login ") + server + " " + user + " " + pwd);
    },
    [](void*, void** stmt) {
        *stmt = &g_stmt;
        return step("alloc_stmt");
    },
    [](void*, const char* sql) { return step(std::string("exec ") + sql); },
    [](void*) { return step("free_stmt"); },
    [](void*) { return step("logout"); },
    [](void*) { return step("free_con"); },
    [](int16_t, void*) { return &g_watch->diag; },
};

class async_cancel_ops : public StmtLib {
protected:
    void SetUp() override
    {
        StmtLib::SetUp();
        vexa_init_diag(&watch_.diag, VSQL_HANDLE_DBC, nullptr);
        g_watch = &watch_;
        vexa_cancel_set_ops(&kWatchOps);
        ASSERT_NE(con_->svr[0], nullptr);
        vexa_key_info& k = con_->svr[0]->key;
        strcpy(k.host, "::1");
        k.port = 5237;
        strcpy(k.user, "SYSDBA");
        strcpy(k.pwd, "pw");
        k.svr_session_id = 140737488355328ull;
        strcpy(con_->svr[0]->ukey_name, "key1");
        strcpy(con_->svr[0]->ukey_pin, "1234");
    }
    void TearDown() override
    {
        vexa_cancel_set_ops(nullptr);
        g_watch = nullptr;
        vexa_diag_clear(&watch_.diag);
        vexa_deinit_diag(&watch_.diag);
        StmtLib::TearDown();
    }
    // Cancels from another thread while this one holds the exchange lock.
    int32_t cancel_during_exchange()
    {
        os_shared_mutex_enter_low(&con_->exch_mutex, nullptr, 1);
        int32_t rc = 0;
        std::thread([&] { rc = vexa_cancel(stmt_); }).join();
        os_shared_mutex_exit_low(&con_->exch_mutex, nullptr, 1);
        return rc;
    }
    int32_t cancel_from_another_thread()
    {
        int32_t rc = 0;
        std::thread([&] { rc = vexa_cancel(stmt_); }).join();
        return rc;
    }
    Watch watch_;
};

}  // namespace

TEST_F(async_cancel_ops, IdleStatementSendsNothing)
{
    stmt_->cursor_open = 1;
    stmt_->rs_side = 0;
    EXPECT_EQ(vexa_cancel(stmt_), 0);
    EXPECT_TRUE(watch_.calls.empty());
    EXPECT_EQ(stmt_->cursor_open, 0);
    EXPECT_EQ(stmt_->rs_side, -1);
}

TEST_F(async_cancel_ops, BusyExchangeCancelsOnSecondConnection)
{
    stmt_->async_op = VEXA_ASYNC_EXEC;
    stmt_->cursor_open = 1;
    EXPECT_EQ(cancel_during_exchange(), 0);
    const std::vector<std::string> want = {
        "alloc_con",
        "attr 12350=5237",
        "attr 12405=key1",
        "attr 12406=1234",
        "login [::1] SYSDBA pw",
        "alloc_stmt",
        "exec SP_CANCEL_SESSION_OPERATION(140737488355328)",
        "free_stmt",
        "logout",
        "free_con",
    };
    EXPECT_EQ(watch_.calls, want);
    // The cancelled request's answer is still to come: its call reads it.
    EXPECT_EQ(stmt_->async_op, VEXA_ASYNC_EXEC);
    EXPECT_EQ(stmt_->cursor_open, 1);
}

// The connection's certificate directory and key password reach the second
// connection, whose login needs them on a server that takes TLS only (a key
// password longer than 128 bytes whole), and so do the other settings the first
// login ran with where they differ from a new connection's.
TEST_F(async_cancel_ops, SecondConnectionTakesTheLoginSettings)
{
    const std::string key_pwd(300, 'k');
    vexa_login_ssl_set(con_, "/certs/sysdba", key_pwd.c_str());
    const uint32_t timeout = con_->connect_timeout;
    const uint32_t code = con_->local_code;
    con_->connect_timeout = timeout + 7;
    con_->local_code = code == 1 ? 2 : 1;
    con_->os_auth = 4;
    strcpy(con_->login_cert, "/certs/login.pem");
    EXPECT_EQ(cancel_during_exchange(), 0);
    const std::vector<std::string> want = {
        "alloc_con",
        "attr 12350=5237",
        "attr 12401=/certs/sysdba",
        "attr 12402=" + key_pwd,
        "attr 12405=key1",
        "attr 12406=1234",
        "attr 12345=" + std::to_string(con_->local_code),
        "attr 103=" + std::to_string(timeout + 7),
        "attr 12412=4",
        "attr 12415=/certs/login.pem",
        "login [::1] SYSDBA pw",
    };
    ASSERT_GE(watch_.calls.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(watch_.calls.begin(), watch_.calls.begin() + want.size()),
              want);
    vexa_login_ssl_clear(con_);
    con_->connect_timeout = timeout;
    con_->local_code = code;
    con_->os_auth = 0;
    con_->login_cert[0] = '\0';
}

TEST_F(async_cancel_ops, AsyncBusyConnectionCancelsWithoutTheLock)
{
    con_->async = 1;
    EXPECT_EQ(vexa_cancel(stmt_), 0);
    EXPECT_EQ(watch_.calls.size(), 10u);
    con_->async = 0;
}

TEST_F(async_cancel_ops, FailingStepsEndTheCancel)
{
    struct Case {
        std::string fail;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"alloc_con", {"alloc_con"}},
        {"login", {"alloc_con", "attr", "attr", "attr", "login", "free_con"}},
        {"alloc_stmt",
         {"alloc_con", "attr", "attr", "attr", "login", "alloc_stmt", "logout", "free_con"}},
        {"exec",
         {"alloc_con", "attr", "attr", "attr", "login", "alloc_stmt", "exec", "free_stmt", "logout",
          "free_con"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        watch_.calls.clear();
        watch_.fail = c.fail;
        vexa_diag_clear(&watch_.diag);
        EXPECT_EQ(cancel_during_exchange(), -1);
        std::vector<std::string> names;
        for (const auto& call : watch_.calls) {
            names.push_back(call.substr(0, call.find(' ')));
        }
        EXPECT_EQ(names, c.calls);
        // The failing handle's diagnostics reach the statement, without the password.
        ASSERT_EQ(stmt_->diag.count, 1);
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
        EXPECT_EQ(r->code, -70019);
        EXPECT_EQ(std::string(r->text).find("pw"), std::string::npos);
    }
}

TEST_F(async_cancel_ops, HostThatWouldBeCutIsRefused)
{
    memset(con_->svr[0]->key.host, ':', 64);
    con_->svr[0]->key.host[64] = '\0';
    EXPECT_EQ(cancel_during_exchange(), -1);
    EXPECT_TRUE(watch_.calls.empty());
    ASSERT_EQ(stmt_->diag.count, 1);
    EXPECT_EQ(vexa_get_diag_nth_rec(&stmt_->diag, 1)->code, -70023);
}

// A cancel from another thread while an application call is inside the
// statement: what the call uses and its diagnostics stay as they are, and the
// last call to leave resets the statement as the cancel of an idle one would. A
// server cancel that fails adds its record after the call's and resets nothing:
// the call goes on as if no cancel had been asked.
TEST_F(async_cancel_ops, CallInsideKeepsItsStateUntilItLeaves)
{
    struct Case {
        const char* what;
        bool in_exchange;
        int depth;
        const char* fail;
        int32_t rc;
        size_t server_calls;
        int32_t records;  // the call's, then the failed cancel's
        int32_t open_after;  // the cursor once the calls left
    };
    const Case cases[] = {
        {"between exchanges", false, 1, "", 0, 0, 1, 0},
        {"nested calls", false, 2, "", 0, 0, 1, 0},
        {"in an exchange", true, 1, "", 0, 10, 1, 0},
        {"in an exchange, the server cancel fails", true, 1, "exec", -1, 10, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watch_.calls.clear();
        watch_.fail = c.fail;
        for (int i = 0; i < c.depth; i++) {
            ASSERT_EQ(vexa_stmt_call_enter(stmt_), stmt_);
        }
        stmt_->cursor_open = 1;
        vexa_diag_add_rec(&stmt_->diag, -70027, -1, -1, nullptr, 1, 1);
        EXPECT_EQ(c.in_exchange ? cancel_during_exchange() : cancel_from_another_thread(), c.rc);
        EXPECT_EQ(watch_.calls.size(), c.server_calls);
        EXPECT_EQ(stmt_->cursor_open, 1);
        ASSERT_EQ(stmt_->diag.count, c.records);
        EXPECT_EQ(vexa_get_diag_nth_rec(&stmt_->diag, 1)->code, -70027);
        for (int i = 0; i < c.depth; i++) {
            EXPECT_EQ(stmt_->cursor_open, 1);
            vexa_stmt_call_leave(stmt_);
        }
        EXPECT_EQ(stmt_->cursor_open, c.open_after);
        EXPECT_EQ(stmt_->diag.count, c.records);
        EXPECT_EQ(stmt_->call_state, 0u);
        vexa_diag_clear(&stmt_->diag);
    }
    // Nothing asked: a call leaves the statement as it was.
    ASSERT_EQ(vexa_stmt_call_enter(stmt_), stmt_);
    stmt_->cursor_open = 1;
    vexa_stmt_call_leave(stmt_);
    EXPECT_EQ(stmt_->cursor_open, 1);
    EXPECT_EQ(vexa_stmt_call_enter(nullptr), nullptr);
}

// A cancel while another thread's calls leave and enter the statement one after
// another, each with an exchange inside, as a fetch loop's do: whichever call
// the cancel meets, the statement ends reset once the calls stop, never with the
// reset neither done nor left to a call.
TEST_F(async_cancel_ops, CallsComingAndGoingNeverLoseTheReset)
{
    constexpr int kRounds = 2000;
    for (int round = 0; round < kRounds; round++) {
        stmt_->cursor_open = 1;
        std::atomic<bool> stop{false};
        std::atomic<bool> started{false};
        std::thread calls([&] {
            while (!stop.load()) {
                vexa_stmt_call_enter(stmt_);
                os_shared_mutex_enter_low(&con_->exch_mutex, nullptr, 1);
                started.store(true);
                os_shared_mutex_exit_low(&con_->exch_mutex, nullptr, 1);
                vexa_stmt_call_leave(stmt_);
            }
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        int32_t rc = vexa_cancel(stmt_);
        stop.store(true);
        calls.join();
        ASSERT_EQ(rc, 0) << "round " << round;
        ASSERT_EQ(stmt_->cursor_open, 0) << "round " << round;
        ASSERT_EQ(stmt_->call_state, 0u) << "round " << round;
        watch_.calls.clear();
    }
}

// With the library's own calls and no server to reach, the second login fails
// and its diagnostics come back on the statement.
TEST_F(async_cancel, OwnCallsReportTheFailedLogin)
{
    ASSERT_NE(con_->svr[0], nullptr);
    strcpy(con_->svr[0]->key.host, "127.0.0.1");
    con_->svr[0]->key.port = 1;
    os_shared_mutex_enter_low(&con_->exch_mutex, nullptr, 1);
    int32_t rc = 0;
    std::thread([&] { rc = vexa_cancel(stmt_); }).join();
    os_shared_mutex_exit_low(&con_->exch_mutex, nullptr, 1);
    EXPECT_EQ(rc, -1);
    EXPECT_GE(stmt_->diag.count, 1);
}
