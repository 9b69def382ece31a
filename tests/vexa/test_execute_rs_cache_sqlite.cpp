// The result-set cache against the SQLite mode of the peer: query answers name the
// tables they read with their timestamps, and the DML of any connection moves them.
#include <chrono>
#include <thread>

#include "test_execute_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_xa_msg_int.h"

namespace {

class SqliteCache : public ExecuteLib {
protected:
    std::string initial_conf() override { return "ENABLE_RS_CACHE=(1)\n" + refresh_; }

    // A database whose table holds the values 1 to 3; every login works in MAIN.
    xqpeer::Peer& open_db(const std::string& table)
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.sqlite_cache_info = true;
        cfg.schema = "MAIN";
        xqpeer::Peer& p = open(std::move(cfg));
        run_dml(stmt_, "CREATE TABLE " + table + " (A INT, B VARCHAR(10))");
        run_dml(stmt_, "INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'b')");
        return p;
    }
    void run_dml(vhstmt_t* s, const std::string& sql)
    {
        ASSERT_EQ(vexa_exec_direct(s, sql.c_str()), 0) << sql << ": " << diag_text();
    }
    // A second login on the peer, with one statement.
    struct Login {
        vhcon_t* con = nullptr;
        vhstmt_t* stmt = nullptr;
        ~Login()
        {
            if (stmt != nullptr) {
                vexa_free_stmt_inner(stmt, 0);
            }
            if (con != nullptr) {
                vexa_logout(con);
                vexa_free_con_inner(con);
            }
        }
    };
    void login_as(const xqpeer::Peer& peer, const char* user, Login* l)
    {
        ASSERT_EQ(vexa_alloc_con_inner(env_, &l->con), 0);
        const std::string server = addr(peer);
        const int32_t rc = vexa_login(l->con, server.c_str(), user, "secret");
        ASSERT_TRUE(rc == 0 || rc == 1);
        ASSERT_EQ(vexa_alloc_stmt_inner(l->con, &l->stmt), 0);
    }
    // The values of column 1 of the open cursor, which is closed after them.
    static std::vector<int32_t> rows(vhstmt_t* s)
    {
        std::vector<int32_t> got;
        int32_t v = 0;
        slength ind = 0;
        while (vexa_fetch(s, nullptr) == 0) {
            EXPECT_EQ(vexa_get_data(s, 1, VSQL_C_SLONG, &v, 4, &ind), 0);
            got.push_back(v);
        }
        EXPECT_EQ(vexa_close_cursor(s), 0);
        return got;
    }
    std::vector<int32_t> direct(vhstmt_t* s, const std::string& sql)
    {
        EXPECT_EQ(vexa_exec_direct(s, sql.c_str()), 0) << diag_text();
        return rows(s);
    }
    std::vector<int32_t> exec(vhstmt_t* s)
    {
        EXPECT_EQ(vexa_exec(s), 0) << diag_text();
        return rows(s);
    }
    static void sleep_past_refresh() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    std::string refresh_ = "RS_REFRESH_FREQ=(0)\n";
};

// A second statement's prepare sends nothing; its executes find the result of
// their bound values, and each value has an entry of its own.
TEST_F(SqliteCache, PreparedTextFindsTheResultOfItsValues)
{
    xqpeer::Peer& peer = open_db("TC1");
    const std::string text = "SELECT A FROM TC1 WHERE B = ? ORDER BY A";
    char value[2] = "b";
    slength len = 1;
    ASSERT_EQ(vexa_prepare(stmt_, text.c_str()), 0) << diag_text();
    ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 10, 0, value,
                              2, &len),
              0);
    EXPECT_EQ(exec(stmt_), (std::vector<int32_t>{2, 3}));

    vhstmt_t* other = nullptr;
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    size_t before = peer.requests().size();
    ASSERT_EQ(vexa_prepare(other, text.c_str()), 0) << diag_text();
    EXPECT_EQ(peer.requests().size(), before);
    ASSERT_EQ(vexa_bind_param(other, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 10, 0, value,
                              2, &len),
              0);
    struct Step {
        char value;
        std::vector<int32_t> rows;
        size_t sent;  // requests of the execute
    };
    const Step kSteps[] = {
        {'b', {2, 3}, 0},  // B's result is the first statement's
        {'a', {1}, 2},  // A was never run: PREPARE and EXECUTE
    };
    for (const Step& st : kSteps) {
        SCOPED_TRACE(st.value);
        value[0] = st.value;
        before = peer.requests().size();
        EXPECT_EQ(exec(other), st.rows);
        EXPECT_EQ(peer.requests().size() - before, st.sent);
    }
    vexa_free_stmt_inner(other, 0);

    // A statement prepared from the cache now finds either value's own entry.
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    before = peer.requests().size();
    ASSERT_EQ(vexa_prepare(other, text.c_str()), 0) << diag_text();
    ASSERT_EQ(vexa_bind_param(other, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 10, 0, value,
                              2, &len),
              0);
    for (const Step& st : kSteps) {
        SCOPED_TRACE(st.value);
        value[0] = st.value;
        EXPECT_EQ(exec(other), st.rows);
    }
    EXPECT_EQ(peer.requests().size(), before);
    vexa_free_stmt_inner(other, 0);
}

TEST_F(SqliteCache, LoginsNeverShareAResult)
{
    xqpeer::Peer& peer = open_db("TC2");
    const std::string text = "SELECT A FROM TC2 ORDER BY A";
    const std::vector<int32_t> all = {1, 2, 3};
    EXPECT_EQ(direct(stmt_, text), all);
    struct Case {
        const char* user;
        size_t prepares;  // of the text, after this login's run
    };
    const Case kCases[] = {{"SYSDBA", 1}, {"U2", 2}, {"U2", 2}, {"U3", 3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.user);
        Login l;
        login_as(peer, c.user, &l);
        EXPECT_EQ(direct(l.stmt, text), all);
        EXPECT_EQ(count_sql(peer, text), c.prepares);
    }
}

class SqliteRefresh : public SqliteCache {
protected:
    SqliteRefresh() { refresh_ = "RS_REFRESH_FREQ=(10)\n"; }
};

// After the refresh interval an execute asks for the timestamps once; an INSERT on
// another connection moves them, and the next execute goes to the server.
TEST_F(SqliteRefresh, TimestampsMovedByAnotherConnection)
{
    xqpeer::Peer& peer = open_db("TC3");
    const std::string text = "SELECT A FROM TC3 ORDER BY A";
    ASSERT_EQ(vexa_prepare(stmt_, text.c_str()), 0);
    EXPECT_EQ(exec(stmt_), (std::vector<int32_t>{1, 2, 3}));
    vhstmt_t* other = nullptr;
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    ASSERT_EQ(vexa_prepare(other, text.c_str()), 0);

    sleep_past_refresh();
    size_t before = peer.requests().size();
    EXPECT_EQ(exec(other), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(cmds_after(peer, before), std::vector<uint16_t>{uint16_t{NMSG_CMD_TABLE_TS}});

    struct Dml {
        const char* what;
        std::string sql;
        std::vector<int32_t> rows;
    };
    const Dml kDml[] = {
        {"INSERT", "INSERT INTO TC3 VALUES (4, 'c')", {1, 2, 3, 4}},
        {"UPDATE", "UPDATE TC3 SET A = 5 WHERE A = 4", {1, 2, 3, 5}},
        {"DELETE", "DELETE FROM TC3 WHERE A = 5", {1, 2, 3}},
    };
    vexa_free_stmt_inner(other, 0);
    Login l;
    login_as(peer, "SYSDBA", &l);
    for (const Dml& d : kDml) {
        SCOPED_TRACE(d.what);
        // A statement prepared from the result the last execute cached.
        ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
        before = peer.requests().size();
        ASSERT_EQ(vexa_prepare(other, text.c_str()), 0);
        EXPECT_EQ(peer.requests().size(), before);
        run_dml(l.stmt, d.sql);
        sleep_past_refresh();
        before = peer.requests().size();
        EXPECT_EQ(exec(other), d.rows);
        const std::vector<uint16_t> cmds = cmds_after(peer, before);
        ASSERT_GE(cmds.size(), 3u);
        EXPECT_EQ(cmds[0], NMSG_CMD_TABLE_TS);
        EXPECT_EQ(cmds[1], NMSG_CMD_PREPARE);
        EXPECT_TRUE(xqexec::is_execute(cmds[2]));
        vexa_free_stmt_inner(other, 0);
    }
}

}  // namespace
