// Prepare over loopback against the protocol peer: the PREPARE request as the
// server receives it, the descriptions it fills in, the local road that sends
// nothing, and the re-prepare a description asks for.
#include <gtest/gtest.h>

#include "test_login_fixture.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_prep_int.h"

namespace {

// Each test prepares a text on a logged-in connection and then compares two views of it: the
// requests the peer recorded and the fields of the statement handle. The peer answers from a
// script keyed by the exact SQL text, so the descriptions a test expects are the ones SetUp put
// there. The count of prepare requests tells the roads apart: it stays at 0 after a local prepare
// and rises when the server is asked.
constexpr const char* kQuery = "SELECT C FROM T WHERE A = ? AND B = :X";
// The marker name is a quoted string, which the local lexer rejects; the peer still accepts the
// text because it is scripted.
constexpr const char* kBadLocal = "SELECT C FROM T WHERE A = :'x'";

class prepare_peer : public LoginLib {
protected:
    void SetUp() override
    {
        LoginLib::SetUp();
        xqpeer::Config cfg;
        xqpeer::Result res;
        xqpeer::Column a, x, c;
        a.name = "A";
        a.type = 9;
        a.len = 12;
        a.scale = 4;
        a.dir = 0;
        x.name = "X";
        x.type = 2;
        x.len = 20;
        x.dir = 0;
        c.name = "C";
        c.type = 7;
        c.len = 4;
        res.params = {a, x};
        res.columns = {c};
        cfg.script[kQuery] = res;
        cfg.script[kBadLocal] = res;
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        ASSERT_EQ(vexa_alloc_stmt(con_, &stmt_), 0);
    }
    void TearDown() override
    {
        // Still null when an assertion in SetUp stopped before the allocation, since TearDown runs
        // even then.
        if (stmt_ != nullptr) {
            EXPECT_EQ(vexa_free_stmt(stmt_), 0);
        }
        LoginLib::TearDown();
    }
    vhstmt_t* st() { return static_cast<vhstmt_t*>(stmt_); }
    size_t prepares() { return count_cmd(*peer_, 5); }

    xqpeer::Peer* peer_ = nullptr;
    vhstmt stmt_ = nullptr;
};

TEST_F(prepare_peer, ServerPrepareHeaderBodyAndDescriptions)
{
    // Set on the handle before the prepare, because the request is built from them: 77 arrives as
    // max_rows, 9 as exectm_lmt, and cursor type 0 as cur_forward_only 1.
    st()->max_rows = 77;
    st()->query_timeout = 9;
    st()->cursor_type = 0;
    st()->inner = 1;
    ASSERT_EQ(vexa_prepare2(stmt_, kQuery), 0);
    ASSERT_EQ(prepares(), 1u);
    const xqpeer::Request r = peer_->requests().back();
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.s.at("sql"), kQuery);
    EXPECT_EQ(r.get("exec_direct"), 0u);
    EXPECT_EQ(r.get("auto_cmt"), 0u);
    EXPECT_EQ(r.get("cur_forward_only"), 1u);
    EXPECT_EQ(r.get("check_type"), 0u);
    EXPECT_EQ(r.get("sql_type"), 0u);
    EXPECT_EQ(r.get("max_rows"), 77u);
    EXPECT_EQ(r.get("exectm_lmt"), 9u);
    EXPECT_EQ(r.get("inner_dv_flag"), 1u);

    // 2 means prepared by the server, 1 prepared locally only, 0 not prepared.
    EXPECT_EQ(stmt_is_prepared(st()), 2);
    EXPECT_EQ(st()->prepared_local, 0);
    uint16_t n = 0;
    ASSERT_EQ(vexa_number_params(stmt_, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(vexa_get_desc_count(&st()->imp_ird), 1);
    int16_t t = 0, d = 0;
    uint64_t s = 0;
    // Answered from the descriptions already filled in, so the prepare count below stays at 1.
    ASSERT_EQ(vexa_desc_param(stmt_, 1, &t, &s, &d, nullptr), 0);
    EXPECT_EQ(t, 9);
    EXPECT_EQ(s, 12u);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(prepares(), 1u);
}

TEST_F(prepare_peer, LocalPrepareThenReprepareOnDescribe)
{
    con_->prepare_opt = 1;
    ASSERT_EQ(vexa_prepare(stmt_, kQuery), 0);
    EXPECT_EQ(prepares(), 0u);
    EXPECT_EQ(stmt_is_prepared(st()), 1);
    // Binding a locally prepared statement sets the mode from the kind.
    char buf[8] = "1";
    int64_t ind = 1;
    ASSERT_EQ(vexa_bind_param(stmt_, 2, VSQL_PARAM_INPUT_OUTPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 10, 0,
                              buf, 8, &ind),
              0);
    // The pointer is read again after the re-prepare, so the test relies on the record staying in
    // place.
    auto* i2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&st()->imp_ipd, 2));
    EXPECT_EQ(i2->col.param_kind, 2);

    int16_t t = 0, d = 0;
    uint64_t s = 0;
    // Describing marker 1 needs the server's types, so this call sends the prepare that was put
    // off: the count goes from 0 to 1.
    ASSERT_EQ(vexa_desc_param(stmt_, 1, &t, &s, &d, nullptr), 0);
    EXPECT_EQ(prepares(), 1u);
    EXPECT_EQ(t, 9);
    EXPECT_EQ(s, 12u);
    // Keeps the road vexa_prepare took, even though the state has moved from 1 to 2.
    EXPECT_EQ(st()->prepared_local, 1);
    EXPECT_EQ(stmt_is_prepared(st()), 2);
    // The server's mode wins over the binding's once it described the marker.
    EXPECT_EQ(i2->col.param_kind, 0);
    EXPECT_EQ(vexa_check_bind_params(st()), -1);

    // The plain prepare call never takes the local road.
    ASSERT_EQ(vexa_prepare2(stmt_, kQuery), 0);
    EXPECT_EQ(prepares(), 2u);
    EXPECT_EQ(st()->prepared_local, 0);
}

TEST_F(prepare_peer, LexerFailureGoesToServer)
{
    con_->prepare_opt = 1;
    // The failed local attempt isn't reported: the same call falls back to the server and returns
    // 0.
    ASSERT_EQ(vexa_prepare(stmt_, kBadLocal), 0);
    EXPECT_EQ(prepares(), 1u);
    EXPECT_EQ(stmt_is_prepared(st()), 2);
    EXPECT_EQ(peer_->requests().back().s.at("sql"), kBadLocal);
    // A text the server refuses leaves the statement unprepared.
    EXPECT_EQ(vexa_prepare(stmt_, "SELECT ? FROM 'T"), -1);
    EXPECT_EQ(prepares(), 2u);
    // The earlier successful prepare doesn't survive the refusal: the state drops from 2 to 0.
    EXPECT_EQ(stmt_is_prepared(st()), 0);
}

}  // namespace
