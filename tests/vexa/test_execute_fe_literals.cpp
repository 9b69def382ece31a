// Field-encryption mode over loopback: a prepare sends the text with its literals
// lifted into markers, binds their values into the encrypted-parameter pair, and
// the execute sends them as that pair's values.
#include <string>

#include "test_execute_util.h"
#include "vexa/vexa_msg_int.h"

namespace {

using xqexec::int_col;
using xqexec::scripts;

const std::string kText = "SELECT A FROM T WHERE B = 5 AND C = 'x'";
// The spacing is exact: each literal is replaced by the marker with a blank on either side, so "B
// = 5" becomes two blanks, the marker and a trailing blank. The peer finds its script by this
// text, so one blank more or less would make the prepare fail.
const std::string kLifted = "SELECT A FROM T WHERE B =  :<?>  AND C =  :<?> ";
const std::string kPlain = "SELECT A FROM T";
const std::string kUpdateLifted = "UPDATE T SET A =  :<?> ";

// Marks a described parameter as a lifted literal, which is what sends its binding to the
// encrypted-parameter pair instead of the application's own.
xqpeer::Column
lifted(xqpeer::Column c)
{
    c.flags = MSG_DESC_PARA_FE;
    return c;
}

// Copies the results of the plain texts and files them under the lifted ones, with params in
// marker order: B first, then C.
xqpeer::Config
fe_scripts()
{
    xqpeer::Config cfg = scripts();
    xqpeer::Result q = cfg.script[xqexec::kQuery];
    xqpeer::Column s;
    s.name = "C";
    s.dir = 0;
    s.len = 8188;
    q.params = {lifted(int_col("B", 0)), lifted(s)};
    cfg.script[kLifted] = q;
    xqpeer::Result upd = cfg.script[xqexec::kUpdate];
    upd.params = {lifted(int_col("A", 0))};
    cfg.script[kUpdateLifted] = upd;
    return cfg;
}

class FeLiterals : public ExecuteLib {
protected:
    xqpeer::Peer& open_fe(xqpeer::Config cfg)
    {
        xqpeer::Peer& p = open(std::move(cfg));
        // Set after the login is done, so the mode affects only the statements of the test.
        con_->fe_mode = 1;
        return p;
    }
    void TearDown() override
    {
        // The statement goes first, while the mode is still on, and the mode is switched off
        // before the base class closes the connection. A test may have no connection, hence the
        // check for null.
        drop_stmt();
        if (con_ != nullptr) {
            con_->fe_mode = 0;
        }
        ExecuteLib::TearDown();
    }
    std::string prepared_sql(const xqpeer::Peer& p)
    {
        xqpeer::Request r = p.last(NMSG_CMD_PREPARE);
        // Gives an empty string if no prepare with a text was seen, so that a comparison fails
        // instead of the lookup throwing.
        return r.s.count("sql") != 0 ? r.s.at("sql") : std::string();
    }
};

TEST_F(FeLiterals, PrepareLiftsLiteralsAndExecuteSendsThem)
{
    xqpeer::Peer& peer = open_fe(fe_scripts());
    ASSERT_EQ(vexa_prepare(stmt_, kText.c_str()), 0) << diag_text();
    EXPECT_EQ(prepared_sql(peer), kLifted);
    // Both markers were described as lifted literals and are bound from the rewrite.
    EXPECT_EQ(vexa_get_desc_count(&stmt_->fe_apd), 2);
    // The application has bound nothing itself, and the lifted literals must not show up among its
    // parameters.
    EXPECT_EQ(vexa_get_desc_count(stmt_->cur_apd), 0);

    ASSERT_EQ(vexa_exec(stmt_), 0) << diag_text();
    xqpeer::Request ex = peer.last(NMSG_CMD_EXECUTE2);
    if (ex.cmd == 0) {
        ex = peer.last(NMSG_CMD_EXECUTE);
    }
    ASSERT_EQ(ex.params.size(), 2u) << ex.error;
    EXPECT_EQ(ex.params[0].type, 7u);
    ASSERT_EQ(ex.rows.size(), 1u);
    ASSERT_EQ(ex.rows[0].size(), 2u);
    // The values go out converted: 5 as a 4-byte integer with the lowest byte first, and 'x' as
    // one byte without its quotes.
    EXPECT_EQ(ex.rows[0][0].bytes, (xqpeer::Bytes{5, 0, 0, 0}));
    EXPECT_EQ(ex.rows[0][1].bytes, (xqpeer::Bytes{'x'}));
    // The text with the literals in it must never have reached the server.
    EXPECT_EQ(count_sql(peer, kText), 0u);
}

TEST_F(FeLiterals, TextsTheRewriteLeavesAlone)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t rc;
        std::string sent;
    };
    const Case cases[] = {
        {"no literals", kPlain, 0, kPlain},
        {"not a rewritable statement", "WITH X AS (SELECT 1) SELECT * FROM X", -1,
         "WITH X AS (SELECT 1) SELECT * FROM X"},
    };
    xqpeer::Peer& peer = open_fe(fe_scripts());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vexa_prepare(stmt_, c.text.c_str()), c.rc);
        // Compared even for the failing case: the text is sent unchanged, so the prepare does not
        // stop at the rewrite.
        EXPECT_EQ(prepared_sql(peer), c.sent);
        EXPECT_EQ(vexa_get_desc_count(&stmt_->fe_apd), 0);
    }
}

TEST_F(FeLiterals, RefusedPrepareBindsNothing)
{
    xqpeer::Config cfg = fe_scripts();
    // Without its script the peer refuses the lifted text, so the rewrite succeeds and the prepare
    // fails after it.
    cfg.script.erase(kLifted);
    xqpeer::Peer& peer = open_fe(std::move(cfg));
    EXPECT_EQ(vexa_prepare(stmt_, kText.c_str()), -1);
    EXPECT_EQ(code(), xqpeer::kNoScriptCode);
    EXPECT_EQ(prepared_sql(peer), kLifted);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->fe_apd), 0);
    // With no prepared statement the execution fails on the client, and the peer counts no
    // request.
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(count_exec(peer), 0u);
}

TEST_F(FeLiterals, ExecuteDirectRunsTheLiftedText)
{
    xqpeer::Peer& peer = open_fe(fe_scripts());
    ASSERT_EQ(vexa_exec_direct(stmt_, xqexec::kUpdate.c_str()), 0) << diag_text();
    EXPECT_EQ(prepared_sql(peer), kUpdateLifted);
    ASSERT_EQ(count_exec(peer), 1u);
    // The execute is the last thing a direct execution sends, so the latest request is the one to
    // look at.
    xqpeer::Request ex = peer.requests().back();
    ASSERT_EQ(ex.rows.size(), 1u);
    ASSERT_EQ(ex.rows[0].size(), 1u);
    EXPECT_EQ(ex.rows[0][0].bytes, (xqpeer::Bytes{1, 0, 0, 0}));
    // A direct execution leaves nothing prepared to run again, so a later vexa_exec is out of
    // sequence.
    EXPECT_EQ(vexa_exec(stmt_), -1);
    EXPECT_EQ(code(), VEXA_E_SEQUENCE);
}

}  // namespace
