// Connection attributes of a session with a loopback protocol peer: the three
// that act on the server, the liveness probe, the login option text and the
// values the session reports.
#include <gtest/gtest.h>

#include <string>

#include "test_login_fixture.h"
#include "vexa/vexa_attr_int.h"

namespace {

// The attribute value is carried in the pointer itself.
void*
iv(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Each text is both the key of a scripted answer and, for mode 1, the SQL expected in the request,
// so it must match what the library sends character for character.
const char kReadOnly1[] = "SP_SET_SESSION_READONLY(1)";
const char kReadOnly0[] = "SP_SET_SESSION_READONLY(0)";

class AttrPeer : public LoginLib {
protected:
    // Adds the two read-only answers, mode 1 accepted and mode 0 refused, to the given
    // configuration before the peer starts. The configuration is a copy, so a test can preset
    // other fields, such as the server version.
    xqpeer::Peer& start(xqpeer::Config cfg = {})
    {
        xqpeer::Result ok;
        ok.ret_type = 157;  // not a query
        cfg.script[kReadOnly1] = ok;
        xqpeer::Result refused;
        refused.sqlcode = -6203;
        refused.errtext = "read-only switch refused";
        cfg.script[kReadOnly0] = refused;
        xqpeer::Peer& p = start_peer(cfg);
        return p;
    }
    int32_t set(int32_t id, intptr_t v) { return vexa_set_con_attr(con_, id, iv(v), 0); }
    // The zeroed 8-byte variable takes narrower attributes too; the result is cut to 32 bits, so
    // this does not suit larger values.
    int64_t get_int(int32_t id)
    {
        int64_t v = 0;
        EXPECT_EQ(vexa_get_con_attr(con_, id, &v, 8, nullptr), 0) << id << " " << diag_text();
        return static_cast<int32_t>(v);
    }
    // Expects 0, so a text cut to the buffer, which returns a warning, fails the test.
    std::string get_text(int32_t id)
    {
        char buf[300];
        int32_t len = 0;
        EXPECT_EQ(vexa_get_con_attr(con_, id, buf, sizeof(buf), &len), 0) << id;
        return buf;
    }
    // Looks through all records, for calls that may leave more than one and where the position of
    // the wanted one does not matter.
    bool has_code(int32_t code)
    {
        for (int32_t n = 1; n <= con_->diag.count; n++) {
            if (diag_code(n) == code) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(AttrPeer, AccessModeRunsItsProcedure)
{
    xqpeer::Peer& peer = start();
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();

    ASSERT_EQ(set(VSQL_ATTR_ACCESS_MODE, 1), 0) << diag_text();
    EXPECT_EQ(get_int(VSQL_ATTR_ACCESS_MODE), 1);
    xqpeer::Request prep = peer.last(5);
    EXPECT_EQ(prep.s["sql"], kReadOnly1);
    EXPECT_EQ(prep.get("exec_direct"), 1u);
    EXPECT_EQ(count_cmd(peer, 3), 1u);  // its own statement, allocated
    EXPECT_EQ(count_cmd(peer, 4), 1u);  // and freed again

    // The same mode again sends nothing.
    size_t before = peer.requests().size();
    EXPECT_EQ(set(VSQL_ATTR_ACCESS_MODE, 1), 0);
    EXPECT_EQ(peer.requests().size(), before);

    // A refusal comes back on the connection and keeps the mode.
    EXPECT_EQ(set(VSQL_ATTR_ACCESS_MODE, 0), -1);
    EXPECT_EQ(diag_code(), -6203);
    EXPECT_EQ(diag_text(), "read-only switch refused");
    EXPECT_EQ(get_int(VSQL_ATTR_ACCESS_MODE), 1);
    // The statement of the refused switch is freed as well, which makes two frees in total.
    EXPECT_EQ(count_cmd(peer, 4), 2u);
}

TEST_F(AttrPeer, AutocommitOnCommitsFirst)
{
    xqpeer::Peer& peer = start();
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();
    ASSERT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 0), 0);
    // The flag is set by hand in place of a real execution; switching autocommit on must then send
    // one commit, command 8, and clear the flag.
    con_->svr_trx = 1;  // an execution left a transaction open
    EXPECT_EQ(get_int(VSQL_ATTR_TRX_STATE), 1);
    ASSERT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 1), 0) << diag_text();
    EXPECT_EQ(count_cmd(peer, 8), 1u);
    EXPECT_EQ(get_int(VSQL_ATTR_TRX_STATE), 0);

    // A failed commit is a warning; the switch happens anyway.
    ASSERT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 0), 0);
    con_->svr_trx = 1;
    // The peer now answers the commit with an error.
    peer.set_faults({{8, 1, xqpeer::Fault::kError, -6001, "commit failed"}});
    EXPECT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 1), 1);
    EXPECT_TRUE(has_code(-70022));
    EXPECT_EQ(get_int(VSQL_ATTR_AUTOCOMMIT), 1);

    // Not inside a global transaction.
    ASSERT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 0), 0);
    // The global transaction is also simulated by hand. The flag is cleared again before the last
    // read, so that it does not reach the teardown.
    con_->xa_flag = 1;
    EXPECT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 1), -1);
    EXPECT_EQ(diag_code(), -70091);
    con_->xa_flag = 0;
    EXPECT_EQ(get_int(VSQL_ATTR_AUTOCOMMIT), 0);
}

TEST_F(AttrPeer, IsolationGoesToTheSession)
{
    xqpeer::Peer& peer = start();
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();
    ASSERT_EQ(get_int(VSQL_ATTR_TXN_ISOLATION), 1);
    // The level already in force is not sent again: no command 52 reaches the peer.
    EXPECT_EQ(set(VSQL_ATTR_TXN_ISOLATION, 1), 0);
    EXPECT_EQ(count_cmd(peer, 52), 0u);
    EXPECT_EQ(set(VSQL_ATTR_TXN_ISOLATION, 2), -1);
    EXPECT_EQ(diag_code(), -70053);

    ASSERT_EQ(set(VSQL_ATTR_TXN_ISOLATION, 3), 0) << diag_text();
    EXPECT_EQ(peer.last(52).get("level"), 3u);
    EXPECT_EQ(get_int(VSQL_ATTR_TXN_ISOLATION), 3);

    // When the server refuses the new level, the call fails with the server's own code and the
    // connection keeps reporting 3.
    peer.set_faults({{52, 1, xqpeer::Fault::kError, -6500, "isolation refused"}});
    EXPECT_EQ(set(VSQL_ATTR_TXN_ISOLATION, 0), -1);
    EXPECT_EQ(diag_code(), -6500);
    EXPECT_EQ(get_int(VSQL_ATTR_TXN_ISOLATION), 3);
}

TEST_F(AttrPeer, ConnectionDeadProbesTheServer)
{
    xqpeer::Peer& peer = start();
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();
    // Reading the attribute sends one probe, command 70, to the server.
    EXPECT_EQ(get_int(VSQL_ATTR_CONNECTION_DEAD), 0);
    EXPECT_EQ(count_cmd(peer, 70), 1u);
    peer.stop();
    // A lost server is reported as the value 1, not as a failed read; get_int also checks that the
    // call returned 0.
    EXPECT_EQ(get_int(VSQL_ATTR_CONNECTION_DEAD), 1);
}

TEST_F(AttrPeer, ConnectionDeadNeedsARecentServer)
{
    xqpeer::Config cfg;
    cfg.server_version = "7.1.5.100";
    xqpeer::Peer& peer = start(cfg);
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();
    int32_t v = 0;
    // With this server version the read is refused before anything is sent, so the probe count
    // stays at 0.
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_CONNECTION_DEAD, &v, 4, nullptr), -1);
    EXPECT_EQ(diag_code(), -70054);
    EXPECT_EQ(count_cmd(peer, 70), 0u);
}

TEST_F(AttrPeer, LoginTakesTheOptionsAndFixesThem)
{
    xqpeer::Peer& peer = start();
    ASSERT_EQ(
        vexa_set_con_attr(con_, VSQL_ATTR_CURRENT_SCHEMA, const_cast<char*>("SALES"), VSQL_NTS), 0);
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_PROXY_CLIENT, const_cast<char*>("gw1"), 3), 0);
    // Without read/write separation the percentage is not taken.
    const int64_t percent = con_->rw_percent;
    // Picks a value that differs from the current one, 31 if it is already 30, so that the
    // unchanged percentage read after login proves the value was dropped.
    EXPECT_EQ(set(VSQL_ATTR_RWSEPARATE_PERCENT, percent == 30 ? 31 : 30), 1);
    ASSERT_EQ(login(addr(peer)), 0) << diag_text();
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves whatever follows "URL=" open.
    EXPECT_EQ(peer.last(1).s["option"].rfind("SCHEMA=SALES,PROXY_CLIENT=gw1,URL=", 0), 0u)
        << peer.last(1).s["option"];

    // Fixed until logout; the value-first attributes test their value before that.
    EXPECT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_APP_NAME, const_cast<char*>("x"), 1), -1);
    EXPECT_EQ(diag_code(), -70024);
    EXPECT_EQ(set(VSQL_ATTR_INET_TYPE, 1), -1);
    EXPECT_EQ(diag_code(), -70024);
    // The value 0 is itself invalid and gives -70053, although the attribute is fixed by now; the
    // valid network type above gets as far as -70024.
    EXPECT_EQ(set(VSQL_ATTR_UDP_FLAG, 0), -1);
    EXPECT_EQ(diag_code(), -70053);
    // This attribute can still be changed during a session.
    EXPECT_EQ(set(VSQL_ATTR_QUOTE_REPLACE, 1), 0);

    EXPECT_EQ(get_int(VSQL_ATTR_RWSEPARATE_PERCENT), percent);
    EXPECT_EQ(get_text(VSQL_ATTR_LOGIN_USER), "SYSDBA");
    EXPECT_EQ(get_text(VSQL_ATTR_INSTANCE_NAME), "XQSVR");
    EXPECT_EQ(get_text(VSQL_ATTR_SERVER_VERSION), "8.1.0.0");
    EXPECT_EQ(get_int(VSQL_ATTR_SERVER_MSG_VERSION_GE20), 1);
    int64_t v = 0;
    int32_t len = 0;
    ASSERT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_SERVER_MSG_VERSION, &v, 8, &len), 0);
    EXPECT_EQ(len, 2);
    // Only two bytes were written, as the length shows, so the value is narrowed to 16 bits before
    // it is compared.
    EXPECT_EQ(static_cast<int16_t>(v), 22);
}

}  // namespace
