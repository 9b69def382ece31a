#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "fldr/fldr_send.h"
#include "fldr_peer_answers.h"
#include "fldr_test_env.h"
#include "os/os_heap.h"
#include "xq_peer.h"
#include "xq/utl.h"
#include "xqvexa.h"

namespace {

using fldr_test::Inst;

// The call interface with an empty service-name file in a temporary directory,
// and one protocol peer on loopback per test.
class FldrConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_con_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
    }
    void TearDown() override
    {
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }
    xqpeer::Peer& start(xqpeer::Config cfg)
    {
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        EXPECT_TRUE(peer_->start()) << peer_->why();
        return *peer_;
    }
    // An instance aimed at the peer, printing nothing.
    void aim(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
        strcpy(inst->opts.server, "127.0.0.1");
        strcpy(inst->opts.user, "SYSDBA");
        strcpy(inst->opts.password, "secret");
    }
    std::string dir_;
    std::unique_ptr<xqpeer::Peer> peer_;
};

// A statement that is not a query: no cursor stays open after it.
xqpeer::Result
done()
{
    xqpeer::Result r;
    r.ret_type = 157;
    return r;
}

xqpeer::Result
error(int32_t code, const char* text)
{
    xqpeer::Result r;
    r.sqlcode = code;
    r.errtext = text;
    return r;
}

TEST_F(FldrConnect, OwnLoginRunsSqlAndIgnoresItsOneCode)
{
    xqpeer::Config cfg;
    cfg.script["SET_IDENTITY_INSERT T1"] =
        error(-2717, "Table [T1] didn't contains identity column");
    cfg.script["CALL SP_AUDIT"] = error(-2207, "Member access [SP_AUDIT] unresolved");
    cfg.script["BROKEN"] = error(-2106, "Syntax error");
    cfg.script["OK"] = done();
    start(cfg);
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0)
        << inst->diag.first.recs[0].text;
    EXPECT_NE(inst->henv, nullptr);
    EXPECT_NE(inst->hcon, nullptr);
    EXPECT_NE(inst->hstmt, nullptr);
    EXPECT_EQ(inst->server_code, 1u);
    EXPECT_EQ(inst->opts.character_code, inst->opts.local_code);

    struct Case {
        const char* sql;
        bool exec_sql;
        int32_t rc;
    };
    const Case cases[] = {
        {"OK", false, 0},
        {"SET_IDENTITY_INSERT T1", false, 0},
        {"CALL SP_AUDIT", false, -2207},
        {"CALL SP_AUDIT", true, 0},
        {"SET_IDENTITY_INSERT T1", true, -2717},
        {"BROKEN", false, -2106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + (c.exec_sql ? " (exec_sql)" : ""));
        inst->last_msg[0] = '\0';
        int32_t rc =
            c.exec_sql ? fldr_exec_sql(inst.get(), c.sql) : fldr_direct_exec(inst.get(), c.sql, 0);
        EXPECT_EQ(rc, c.rc);
        // A failure is reported as a data error with the server's text.
        EXPECT_EQ(inst->last_msg[0] != '\0', c.rc != 0);
    }
    EXPECT_NE(strstr(inst->last_msg, "Syntax error"), nullptr) << inst->last_msg;

    // Logging in again keeps the handles and gives a fresh statement.
    EXPECT_LT(static_cast<uint16_t>(fldr_reconn(inst.get())), 2);
    ASSERT_NE(inst->hstmt, nullptr);
    EXPECT_EQ(fldr_direct_exec(inst.get(), "OK", 0), 0);

    fldr_disconnect(inst.get());
    EXPECT_EQ(inst->henv, nullptr);
    EXPECT_EQ(inst->hcon, nullptr);
    EXPECT_EQ(inst->hstmt, nullptr);
}

TEST_F(FldrConnect, FailedOwnLoginLeavesNothingAndNoPassword)
{
    start({});
    Inst inst;
    aim(inst.get());
    EXPECT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "wrong-secret"), FLDR_ERROR);
    EXPECT_EQ(inst->henv, nullptr);
    EXPECT_EQ(inst->hcon, nullptr);
    EXPECT_EQ(inst->hstmt, nullptr);
    ASSERT_EQ(inst->diag.count, 1u);
    EXPECT_EQ(inst->diag.first.recs[0].code, -200);
    EXPECT_EQ(strstr(inst->diag.first.recs[0].text, "wrong-secret"), nullptr);
    EXPECT_EQ(strstr(inst->last_msg, "wrong-secret"), nullptr);
}

// The test thread's allocations from the n-th on are refused (the peer's threads
// allocate freely).
pthread_t g_client;
std::atomic<int64_t> g_seen{0};
int64_t g_refuse_from = 0;

int32_t
refuse_client(size_t)
{
    if (!pthread_equal(pthread_self(), g_client)) {
        return 0;
    }
    return g_seen.fetch_add(1) + 1 >= g_refuse_from ? 1 : 0;
}

// Refuses the test thread's allocations from the first on, one more in each
// round, until attempt logs in: each refusal the instance meets is the failed
// connection, -65031, never the loader's out-of-memory code. attempt runs on a
// fresh instance aimed by aim, and ends the refusals before it tears down.
void
expect_each_refusal_a_failed_connection(const std::function<void(fldr_inst*)>& aim,
                                        const std::function<int32_t(fldr_inst*)>& attempt)
{
    int64_t refusals = 0;
    for (int64_t n = 1; n < 100000; n++) {
        SCOPED_TRACE("refused from allocation " + std::to_string(n));
        Inst inst;
        aim(inst.get());
        g_seen = 0;
        g_refuse_from = n;
        os_heap_set_fault(refuse_client);
        const int32_t rc = attempt(inst.get());
        os_heap_set_fault(nullptr);
        const int64_t seen = g_seen.load();
        if (rc == 0) {
            EXPECT_LT(seen, n) << "a refused allocation went unreported";
            break;
        }
        refusals++;
        EXPECT_EQ(rc, -65031);
        ASSERT_GE(inst->diag.count, 1u);
        EXPECT_EQ(inst->diag.first.recs[inst->diag.count - 1].code, -65031);
        for (uint32_t i = 1; i <= inst->diag.count; i++) {
            EXPECT_NE(fldr_get_nth_diag_rec(&inst->diag.first, i)->code, FLDR_E_OUT_OF_MEMORY);
        }
    }
    EXPECT_GT(refusals, 0);
}

// Whatever step of the control-file road's login memory stops (the environment,
// the connection, the login, the statement), the instance reports the failed
// connection, -65031, never the loader's own out-of-memory code; the text is the
// call interface's where it gave one.
TEST_F(FldrConnect, EveryRefusalInTheLoginIsAFailedConnection)
{
    start({});
    g_client = pthread_self();
    expect_each_refusal_a_failed_connection([&](fldr_inst* inst) { aim(inst); },
                                            [](fldr_inst* inst) {
                                                const int32_t rc = fldr_dll_connect_server(inst);
                                                os_heap_set_fault(nullptr);
                                                fldr_disconnect_server(inst);
                                                return rc;
                                            });
}

// A node's own connection is refused as the main login is: whatever step
// memory stops (the environment, the connection, the login, the statement), or
// a refused password, the endpoint reports the failed connection, -65031, with
// the call interface's or the server's text, never the loader's out-of-memory.
TEST_F(FldrConnect, EveryRefusalInAnEndpointsLoginIsAFailedConnection)
{
    start({});
    g_client = pthread_self();
    const auto login = [&](fldr_inst* inst) {
        fldr_send_ep* ep = &inst->send_sys.eps[0];
        inst->send_sys.inst = inst;
        ep->sys = &inst->send_sys;
        const int32_t rc = fldr_send_conn_init(ep, 1);
        os_heap_set_fault(nullptr);
        fldr_send_conn_deinit(ep);
        return rc;
    };
    expect_each_refusal_a_failed_connection([&](fldr_inst* inst) { aim(inst); }, login);
    Inst inst;
    aim(inst.get());
    strcpy(inst->opts.password, "bad");
    EXPECT_EQ(login(inst.get()), -65031);
    ASSERT_EQ(inst->diag.count, 1u);
    EXPECT_EQ(inst->diag.first.recs[0].code, -65031);
    EXPECT_NE(strstr(inst->diag.first.recs[0].text, "Invalid username or password"), nullptr)
        << inst->diag.first.recs[0].text;
}

TEST_F(FldrConnect, ControlFileRoadReportsAndKeepsItsHandles)
{
    xqpeer::Config cfg;
    cfg.script["OK"] = done();
    start(cfg);
    {
        Inst inst;
        aim(inst.get());
        ASSERT_EQ(fldr_dll_connect_server(inst.get()), 0);
        EXPECT_EQ(fldr_direct_exec(inst.get(), "OK", 0), 0);
        fldr_disconnect_server(inst.get());
        EXPECT_EQ(inst->hcon, nullptr);
    }
    {
        Inst inst;
        aim(inst.get());
        strcpy(inst->opts.password, "bad");
        EXPECT_EQ(fldr_dll_connect_server(inst.get()), -65031);
        EXPECT_NE(inst->hcon, nullptr);  // left for the caller's disconnect
        ASSERT_EQ(inst->diag.count, 1u);
        EXPECT_EQ(inst->diag.first.recs[0].code, -65031);
        EXPECT_NE(strstr(inst->diag.first.recs[0].text, "Invalid username or password"), nullptr)
            << inst->diag.first.recs[0].text;
        fldr_disconnect_server(inst.get());
        EXPECT_EQ(inst->henv, nullptr);
        EXPECT_EQ(inst->hcon, nullptr);
    }
    {
        // An extended login in FE mode is refused before any login request.
        size_t before = peer_->requests().size();
        Inst inst;
        aim(inst.get());
        utl_uid_ext ext;
        memset(&ext, 0, sizeof(ext));
        ext.fe_mode = 1;
        inst->opts.login_options = &ext;
        EXPECT_EQ(fldr_dll_connect_server(inst.get()), -65067);
        EXPECT_EQ(peer_->requests().size(), before);
        fldr_disconnect_server(inst.get());
    }
}

TEST_F(FldrConnect, BorrowedConnectionStaysOpen)
{
    start({});
    vhenv env = nullptr;
    vhcon con = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    ASSERT_EQ(vexa_alloc_con(env, &con), 0);
    std::string server = "127.0.0.1:" + std::to_string(peer_->port());
    ASSERT_EQ(vexa_login(con, server.c_str(), "SYSDBA", "secret"), 0);
    {
        Inst inst;
        inst->hcon = con;
        ASSERT_EQ(vexa_alloc_stmt(con, &inst->hstmt), 0);
        fldr_disconnect(inst.get());
        EXPECT_EQ(inst->hstmt, nullptr);
        EXPECT_EQ(inst->hcon, con);
        inst->hcon = nullptr;
    }
    vhstmt stmt = nullptr;
    EXPECT_EQ(vexa_alloc_stmt(con, &stmt), 0);  // still logged in
    vexa_free_stmt(stmt);
    vexa_logout(con);
    vexa_free_con(con);
    vexa_free_env(env);
}

TEST_F(FldrConnect, CountQueryDecidesTheLoadMode)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    start(cfg);
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    ASSERT_EQ(fldr_direct_exec(inst.get(), "CREATE TABLE T0 (A INT)", 0), 0) << inst->last_msg;
    EXPECT_EQ(fldr_chk_rs_zero(inst.get(), "SELECT COUNT(*) FROM T0", 0), 0) << inst->last_msg;
    ASSERT_EQ(fldr_direct_exec(inst.get(), "INSERT INTO T0 VALUES (5)", 0), 0);
    EXPECT_EQ(fldr_chk_rs_zero(inst.get(), "SELECT COUNT(*) FROM T0", 0), -65036);
    EXPECT_STREQ(inst->last_msg, "invalid load mode");
    EXPECT_EQ(fldr_chk_rs_zero(inst.get(), "SELECT COUNT(*) FROM NO_SUCH", 0), -65035);
    // The cursor was closed each time: the statement runs the next text.
    EXPECT_EQ(fldr_chk_rs_zero(inst.get(), "SELECT COUNT(*) FROM T0 WHERE A = 6", 0), 0);
}

TEST(FldrConnectRules, OsAuthAndIgnoredCodes)
{
    const std::pair<int32_t, int32_t> auth[] = {{0, 0}, {1, 1}, {5, 5}, {6, 0}, {-1, 0}};
    for (const auto& [in, out] : auth) {
        EXPECT_EQ(fldr_osauth_match_vexa(in), out) << in;
    }
    EXPECT_EQ(fldr_ignore_err_code(-2717), 1);
    EXPECT_EQ(fldr_ignore_err_code(-2207), 0);
    EXPECT_EQ(fldr_svr_lob_is_new(nullptr), 0);
}

}  // namespace

namespace {

// The table request itself is not in the call interface yet: its answer is a
// failed request, reported as such and never as a table.
TEST_F(FldrConnect, TableRequestFailureIsReported)
{
    start({});
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    strcpy(inst->table.name, "T1");
    EXPECT_EQ(fldr_get_tab_info(inst.get()), -65038);
    bool recorded = false;
    for (uint32_t n = 1; n <= inst->diag.count; n++) {
        recorded |= fldr_get_nth_diag_rec(&inst->diag.first, n)->code == -65038;
    }
    EXPECT_TRUE(recorded);
    EXPECT_EQ(inst->table.n_cols, 65535);
    fldr_disconnect(inst.get());
}

}  // namespace

namespace {

// The site and index requests are not in the call interface yet either: a load
// reports the failure, an export leaves DPC mode without sites.
TEST_F(FldrConnect, SiteAndIndexRequestFailures)
{
    start({});
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    strcpy(inst->table.svr_name, "T1");
    inst->opts.commit_option = 1;
    EXPECT_EQ(fldr_get_tab_mpp_info(inst.get()), FLDR_ERROR);
    EXPECT_EQ(inst->opts.commit_option, 1);
    inst->opts.mode = 2;
    inst->dpc_mode = 1;
    EXPECT_EQ(fldr_get_tab_mpp_info(inst.get()), 0);
    EXPECT_EQ(inst->dpc_mode, 0u);
    EXPECT_EQ(inst->mpp_info, nullptr);
    EXPECT_EQ(inst->opts.commit_option, 0);

    inst->svr_msg_version = 6;
    EXPECT_EQ(fldr_get_index_info_low(inst.get(), inst->hcon, &inst->index_info), 0);  // not asked
    inst->svr_msg_version = 11;
    EXPECT_EQ(fldr_get_index_info_low(inst.get(), inst->hcon, &inst->index_info), -65038);
    fldr_disconnect(inst.get());
}

}  // namespace

namespace {

// The table, site and index requests answered by the peer, decoded into the
// instance.
TEST_F(FldrConnect, ServerAnswersFillTableSitesAndIndexes)
{
    xqpeer::Config cfg;
    cfg.commands[53] = fldr_test::table_answer();
    cfg.commands[112] = fldr_test::site_answer();
    cfg.commands[122] = fldr_test::index_answer();
    start(cfg);
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "test", nullptr, 1 << 20, 1 << 20, 0,
                                               0, 0, nullptr, __FILE__, __LINE__);
    strcpy(inst->table.schema, "SYSDBA");
    strcpy(inst->table.name, "T1");
    ASSERT_EQ(fldr_get_tab_info(inst.get()), 0) << inst->diag.first.recs[0].text;
    EXPECT_EQ(inst->svr_msg_version, 11);
    EXPECT_EQ(inst->table.n_cols, 2);
    EXPECT_STREQ(inst->table.cols[1].name, "NAME");
    EXPECT_EQ(inst->table.cols[0].nullable, 0);
    EXPECT_EQ(inst->table.identity_next, 5);
    EXPECT_EQ(inst->table.stamp1, 0x11111111u);

    inst->opts.mpp_client = 1;
    ASSERT_EQ(fldr_get_tab_mpp_info(inst.get()), 0) << inst->diag.first.recs[0].text;
    ASSERT_NE(inst->mpp_info, nullptr);
    EXPECT_EQ(inst->mpp_info->n_sites, 2);
    EXPECT_STREQ(inst->mpp_info->sites[1].addr, "10.0.0.2");
    EXPECT_EQ(inst->mpp_info->sites[1].port, 40000);
    EXPECT_EQ(inst->mpp_info->hash_map_size, 2);
    EXPECT_EQ(inst->mpp_info->login_site, 1);

    inst->opts.index_option = 2;
    ASSERT_EQ(fldr_get_index_info_low(inst.get(), inst->hcon, &inst->index_info), 0);
    uint32_t ids = 0;
    for (const fldr_index_entry* e = inst->index_info.first; e != nullptr; e = e->next) {
        ids += e->index_id;
    }
    EXPECT_EQ(ids, 67u);

    // Each request was sent with the names the loader holds and its option bytes
    // where the server looks for them.
    struct Sent {
        uint16_t cmd;
        std::vector<std::pair<const char*, uint64_t>> fields;
    };
    const Sent sent[] = {
        {53, {{"version", 11}, {"flag_a", 1}, {"flag_b", 0}}},
        {112, {{"lan_mode", 0}, {"load_mode", 1}, {"flag", 1}}},
        {122, {{"flag1", 0}, {"flag2", 0}, {"option", 2}}},
    };
    const std::vector<xqpeer::Request> log = peer_->requests();
    for (const Sent& want : sent) {
        SCOPED_TRACE(want.cmd);
        const xqpeer::Request* got = nullptr;
        for (const xqpeer::Request& r : log) {
            got = r.cmd == want.cmd ? &r : got;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->error, "");
        EXPECT_EQ(got->s.at("schema"), "SYSDBA");
        EXPECT_EQ(got->s.at("table"), "T1");
        for (const auto& [name, value] : want.fields) {
            EXPECT_EQ(got->get(name), value) << name;
        }
    }
    fldr_disconnect(inst.get());
}

}  // namespace
