// Results the server marks cacheable answer a repeated execute-direct of the same
// text from the cache, revalidated by the tables' timestamps.
#include <chrono>
#include <thread>

#include "test_execute_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_xa_msg_int.h"

namespace {

const std::string kCached = "SELECT B FROM C";
const std::string kByParam = "SELECT B FROM C WHERE B > ?";

class CachedQuery : public ExecuteLib {
protected:
    std::string initial_conf() override { return "ENABLE_RS_CACHE=(1)\n" + refresh_; }

    // Three rows in one answer, depending on table 7 at timestamp 100.
    // first: rows of the EXECUTE answer, the rest come by FETCH.
    xqpeer::Peer& open_cached(uint32_t first = 0xFFFFFFFFu)
    {
        xqpeer::Config cfg = xqexec::scripts();
        xqpeer::Result q;
        q.columns = {xqexec::int_col("B", 1)};
        std::vector<std::vector<xqpeer::Field>> rows;
        for (uint8_t v = 1; v <= 3; v++) {
            rows.push_back({{false, {v, 0, 0, 0}}});
        }
        q.rows = xqpeer::row_chunks(cfg.msg_ver, rows, 1, true);
        q.row_count = 3;
        q.first_rows = first;
        q.cache_info.assign(2 + 12, 0);
        cpu_write_2bytes(q.cache_info.data(), 1);
        cpu_write_4bytes(q.cache_info.data() + 2, 7);
        cpu_write_lint64(q.cache_info.data() + 6, 100);
        cfg.script[kCached] = q;
        q.params = {xqexec::int_col("P", 0)};
        cfg.script[kByParam] = q;
        cfg.table_ts = {{7, 100}};
        return open(std::move(cfg));
    }
    // The values an execute-direct of the text returns, on the statement.
    std::vector<int32_t> run(vhstmt_t* s)
    {
        EXPECT_EQ(vexa_exec_direct(s, kCached.c_str()), 0) << diag_text();
        return rows(s);
    }
    // The rows of the open cursor, which is closed after them.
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

    std::string refresh_ = "RS_REFRESH_FREQ=(0)\n";
};

const std::vector<int32_t> kRows = {1, 2, 3};

TEST_F(CachedQuery, RepeatedTextAnswersWithoutAMessage)
{
    xqpeer::Peer& peer = open_cached();
    EXPECT_EQ(run(stmt_), kRows);
    const size_t before = peer.requests().size();
    EXPECT_EQ(run(stmt_), kRows);
    EXPECT_EQ(peer.requests().size(), before);
    // The cursor over cached rows describes them as the server did.
    EXPECT_EQ(vexa_exec_direct(stmt_, kCached.c_str()), 0);
    EXPECT_EQ(stmt_->imp_ird.count, 1);
    EXPECT_EQ(stmt_->diag.row_count, 3);
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);
    EXPECT_EQ(peer.requests().size(), before);
    // Another statement of the connection finds the same result: its own
    // allocation and release are all the server sees.
    vhstmt_t* other = nullptr;
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    EXPECT_EQ(run(other), kRows);
    vexa_free_stmt_inner(other, 0);
    EXPECT_EQ(count_sql(peer, kCached), 1u);
    EXPECT_EQ(count_exec(peer), 0u);
}

TEST_F(CachedQuery, ResultNotWholeInOneAnswerIsNotKept)
{
    xqpeer::Peer& peer = open_cached(1);
    EXPECT_EQ(run(stmt_), kRows);
    EXPECT_EQ(run(stmt_), kRows);
    EXPECT_EQ(count_sql(peer, kCached), 2u);
}

// A prepare of a cached text sends nothing; its executes find the result of their
// bound values, and values never seen go to the server.
TEST_F(CachedQuery, PreparedTextUsesTheResultOfItsValues)
{
    xqpeer::Peer& peer = open_cached();
    int32_t v = 0;
    slength ind = 4;
    bind_int(VSQL_PARAM_INPUT, &v, &ind);
    ASSERT_EQ(vexa_prepare(stmt_, kByParam.c_str()), 0) << diag_text();
    for (int32_t value : {10, 20}) {
        v = value;
        ASSERT_EQ(vexa_exec(stmt_), 0) << diag_text();
        EXPECT_EQ(rows(stmt_), kRows);
    }
    EXPECT_EQ(count_exec(peer), 2u);
    // The statement prepared on the server keeps running there.
    v = 10;
    ASSERT_EQ(vexa_exec(stmt_), 0) << diag_text();
    EXPECT_EQ(rows(stmt_), kRows);
    EXPECT_EQ(count_exec(peer), 3u);

    vhstmt_t* other = nullptr;
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    ASSERT_EQ(
        vexa_bind_param(other, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 10, 0, &v, 4, &ind), 0);
    const size_t prepares = count_sql(peer, kByParam);
    ASSERT_EQ(vexa_prepare(other, kByParam.c_str()), 0);
    EXPECT_EQ(count_sql(peer, kByParam), prepares);
    EXPECT_EQ(other->imp_ird.count, 1);
    EXPECT_EQ(other->imp_ipd.count, 1);
    struct Step {
        int32_t value;
        size_t execs;  // the server's executes after the call
    };
    const Step kSteps[] = {{20, 3}, {10, 3}, {30, 4}};
    for (const Step& st : kSteps) {
        SCOPED_TRACE(st.value);
        v = st.value;
        ASSERT_EQ(vexa_exec(other), 0) << diag_text();
        EXPECT_EQ(rows(other), kRows);
        EXPECT_EQ(count_exec(peer), st.execs);
    }
    // The value never cached was prepared on the server first.
    EXPECT_EQ(count_sql(peer, kByParam), prepares + 1);
    vexa_free_stmt_inner(other, 0);
}

// Connections of the same login share cached results; another login's never
// meets them.
TEST_F(CachedQuery, OnlyTheSameLoginSharesAResult)
{
    xqpeer::Peer& peer = open_cached();
    EXPECT_EQ(run(stmt_), kRows);
    struct Case {
        const char* user;
        size_t prepares;  // of the text, after the other connection's run
    };
    const Case kCases[] = {{"SYSDBA", 1}, {"U2", 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.user);
        vhcon_t* con = nullptr;
        ASSERT_EQ(vexa_alloc_con_inner(env_, &con), 0);
        const std::string server = addr(peer);
        const int32_t rc = vexa_login(con, server.c_str(), c.user, "secret");
        ASSERT_TRUE(rc == 0 || rc == 1);
        vhstmt_t* s = nullptr;
        ASSERT_EQ(vexa_alloc_stmt_inner(con, &s), 0);
        EXPECT_EQ(run(s), kRows);
        EXPECT_EQ(count_sql(peer, kCached), c.prepares);
        vexa_free_stmt_inner(s, 0);
        vexa_logout(con);
        vexa_free_con_inner(con);
    }
}

class RefreshedQuery : public CachedQuery {
protected:
    RefreshedQuery() { refresh_ = "RS_REFRESH_FREQ=(10)\n"; }
};

TEST_F(RefreshedQuery, OneTimestampCheckThenTheServerWhenTablesMoved)
{
    xqpeer::Peer& peer = open_cached();
    EXPECT_EQ(run(stmt_), kRows);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    size_t before = peer.requests().size();
    EXPECT_EQ(run(stmt_), kRows);
    EXPECT_EQ(cmds_after(peer, before), std::vector<uint16_t>{uint16_t{NMSG_CMD_TABLE_TS}});

    peer.set_table_ts(7, 101);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    before = peer.requests().size();
    EXPECT_EQ(run(stmt_), kRows);
    const std::vector<uint16_t> cmds = cmds_after(peer, before);
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], NMSG_CMD_TABLE_TS);
    EXPECT_EQ(count_sql(peer, kCached), 2u);
}

}  // namespace
