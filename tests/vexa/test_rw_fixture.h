// A connection logged in to a read/write-separated pair of loopback peers, with
// statements allocated on both sides and execute-direct requests whose answers
// say which side took them.
#ifndef XQ_TEST_RW_FIXTURE_H
#define XQ_TEST_RW_FIXTURE_H

#include <memory>
#include <string>

#include "test_login_fixture.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_rw_int.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_stmt_int.h"

class RwLib : public LoginLib {
protected:
    void TearDown() override
    {
        for (vhstmt_t* s : stmts_) {
            vexa_free_stmt_inner(s, 0);
        }
        for (msgbuf* b : bufs_) {
            vexa_release_con_msgbuf(con_, b);
        }
        LoginLib::TearDown();
        pair_.reset();
    }

    // Every text the pair is asked for answers as a query unless the test says
    // otherwise.
    static xqpeer::Config base_cfg()
    {
        xqpeer::Config cfg;
        cfg.script["*"] = xqpeer::Result();
        return cfg;
    }
    // Read/write separation logs in to primaries only; every answer repeats the
    // mode of the LOGIN answer, or the roles would count as changed.
    void roles(xqpeer::Config* pcfg, xqpeer::Config* scfg)
    {
        pcfg->svr_mode = pcfg->answer_svr_mode = 1;
        scfg->svr_mode = scfg->answer_svr_mode = 2;
        pcfg->iso_level = scfg->iso_level = con_->txn_isolation;
    }

    // Starts the pair and logs in with RW_SEPARATE 1 and the percentage.
    void start(uint32_t percent, xqpeer::Config pcfg = base_cfg(), xqpeer::Config scfg = base_cfg())
    {
        roles(&pcfg, &scfg);
        pair_ = std::make_unique<xqpeer::RwPair>(pcfg, scfg);
        ASSERT_TRUE(pair_->start()) << pair_->why();
        con_->rw_separate = 1;
        con_->rw_percent = percent;
        ASSERT_EQ(login(addr(primary())), 0) << diag_text();
        ASSERT_EQ(con_->standby_sess, 1);
    }
    static xqpeer::FaultRule rule(uint16_t cmd, uint32_t nth, xqpeer::Fault kind, int64_t n = 0,
                                  const char* text = "")
    {
        xqpeer::FaultRule f;
        f.cmd = cmd;
        f.nth = nth;
        f.kind = kind;
        f.n = n;
        f.text = text;
        return f;
    }
    xqpeer::Peer& primary() { return pair_->primary(); }
    xqpeer::Peer& standby() { return pair_->standby(); }

    vhstmt_t* new_stmt()
    {
        vhstmt_t* s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt_inner(con_, &s), 0) << diag_text();
        if (s != nullptr) {
            stmts_.push_back(s);
        }
        return s;
    }
    msgbuf* new_buf()
    {
        msgbuf* b = vexa_alloc_con_msgbuf(con_);
        EXPECT_NE(b, nullptr);
        bufs_.push_back(b);
        return b;
    }
    // An execute-direct PREPARE of sql built into buf.
    static void build(vhstmt_t* stmt, msgbuf* buf, const std::string& sql)
    {
        ASSERT_EQ(vexa_stmt_cache_sql(stmt, sql.c_str()), 70000);
        ASSERT_EQ(vexa_req_prepare(stmt, buf, stmt->sql, 1), 0);
    }
    // Runs sql through vexa_msg: the exchange's code.
    int32_t run(vhstmt_t* stmt, msgbuf* buf, const std::string& sql)
    {
        build(stmt, buf, sql);
        return vexa_msg(con_, buf);
    }
    // How often the peer was asked to prepare exactly this text.
    static size_t count_sql(const xqpeer::Peer& p, const std::string& sql)
    {
        size_t n = 0;
        for (const auto& r : p.requests()) {
            n += r.cmd == NMSG_CMD_PREPARE && r.s.count("sql") != 0 && r.s.at("sql") == sql;
        }
        return n;
    }

    std::unique_ptr<xqpeer::RwPair> pair_;
    std::vector<vhstmt_t*> stmts_;
    std::vector<msgbuf*> bufs_;
};

#endif
