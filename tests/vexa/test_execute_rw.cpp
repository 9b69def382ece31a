// The side an execute runs on over a read/write-separated pair of peers: a query
// prepared on the standby stays there, any other statement prepared there is
// prepared on the primary first.
#include "test_execute_util.h"
#include "test_rw_fixture.h"
#include "vexa/vexa_msg_int.h"

namespace {

using ExecuteRw = RwLib;

TEST_F(ExecuteRw, StandbyPreparedStatementsBySideAndKind)
{
    xqpeer::Config pcfg = xqexec::scripts();
    xqpeer::Config scfg = xqexec::scripts();
    start(0, pcfg, scfg);
    struct Run {
        const std::string* sql;
        bool on_standby;
    };
    for (const Run& r : {Run{&xqexec::kQuery, true}, Run{&xqexec::kUpdate, false}}) {
        SCOPED_TRACE(*r.sql);
        vhstmt_t* s = new_stmt();
        ASSERT_NE(s, nullptr);
        vexa_rw_set_side(con_, 1);
        ASSERT_EQ(vexa_prepare2(s, r.sql->c_str()), 0);
        ASSERT_EQ(s->prepared_stdby, 1);
        ASSERT_EQ(s->prepared_primary, 0);
        const size_t p_prep = count_sql(primary(), *r.sql);
        const size_t p_exec = count_cmd(primary(), NMSG_CMD_EXECUTE2);
        const size_t s_exec = count_cmd(standby(), NMSG_CMD_EXECUTE2);
        ASSERT_EQ(vexa_exec(s), 0);
        EXPECT_EQ(count_sql(primary(), *r.sql) - p_prep, r.on_standby ? 0u : 1u);
        EXPECT_EQ(count_cmd(primary(), NMSG_CMD_EXECUTE2) - p_exec, r.on_standby ? 0u : 1u);
        EXPECT_EQ(count_cmd(standby(), NMSG_CMD_EXECUTE2) - s_exec, r.on_standby ? 1u : 0u);
        if (!r.on_standby) {
            EXPECT_EQ(s->prepared_primary, 1);
            EXPECT_EQ(con_->cur_side, 0);
        }
    }
}

TEST_F(ExecuteRw, CatalogueTextsRunOnThePrimary)
{
    start(0, xqexec::scripts(), xqexec::scripts());
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    vexa_rw_set_side(con_, 1);
    ASSERT_EQ(vexa_exec_direct_catalog(s, xqexec::kUpdate.c_str()), 0);
    EXPECT_EQ(count_sql(primary(), xqexec::kUpdate), 1u);
    EXPECT_EQ(count_sql(standby(), xqexec::kUpdate), 0u);
}

}  // namespace

namespace {

// In field-encryption mode a statement prepared on the standby is prepared on the
// primary with the same lifted text, and its literal goes as the bound value.
TEST_F(ExecuteRw, LiftedLiteralsFollowTheStatementToThePrimary)
{
    const std::string lifted = "UPDATE T SET A =  :<?> ";
    xqpeer::Config cfg = xqexec::scripts();
    xqpeer::Result upd = cfg.script[xqexec::kUpdate];
    xqpeer::Column a = xqexec::int_col("A", 0);
    a.flags = MSG_DESC_PARA_FE;
    upd.params = {a};
    cfg.script[lifted] = upd;
    start(0, cfg, cfg);
    con_->fe_mode = 1;
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    vexa_rw_set_side(con_, 1);
    ASSERT_EQ(vexa_prepare2(s, xqexec::kUpdate.c_str()), 0) << diag_text();
    ASSERT_EQ(s->prepared_stdby, 1);
    EXPECT_EQ(vexa_exec(s), 0) << diag_text();
    EXPECT_EQ(count_sql(primary(), lifted), 1u);
    EXPECT_EQ(count_sql(primary(), xqexec::kUpdate), 0u);
    xqpeer::Request ex = primary().last(NMSG_CMD_EXECUTE2);
    ASSERT_EQ(ex.rows.size(), 1u);
    ASSERT_EQ(ex.rows[0].size(), 1u);
    EXPECT_EQ(ex.rows[0][0].bytes, (xqpeer::Bytes{1, 0, 0, 0}));
    con_->fe_mode = 0;
}

}  // namespace
