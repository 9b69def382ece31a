// A suite's protocol peer on SQLite in this process, with a connection and one
// statement per test, and the texts the server received.
#ifndef XQ_TESTS_XQODBC_ODBC_PEER_FIXTURE_H
#define XQ_TESTS_XQODBC_ODBC_PEER_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "odbc_fixture.h"
#include "xq_peer.h"

namespace odbct {

class PeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.deadline_ms = 300000;
        peer_ = new xqpeer::Peer(cfg);
        started_ = peer_->start();
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started_) << peer_->why();
        ss_ = std::make_unique<Session>(peer_->port());
        st_ = ss_->stmt;
    }
    void TearDown() override
    {
        peer_->set_faults({});
        ss_.reset();
    }
    // The texts the server received, oldest first.
    static std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const auto& r : peer_->requests()) {
            auto it = r.s.find("sql");
            if (it != r.s.end()) {
                out.push_back(it->second);
            }
        }
        return out;
    }
    static std::string last_text()
    {
        std::vector<std::string> t = texts();
        return t.empty() ? std::string() : t.back();
    }
    Diag diag() const { return odbct::diag(SQL_HANDLE_STMT, st_); }
    // The first column of the first row of a query, as text.
    std::string scalar(const std::string& sql)
    {
        std::string out;
        if (!SQL_SUCCEEDED(SQLExecDirect(st_, sqltext(sql), SQL_NTS))) {
            return "error " + diag().state;
        }
        char buf[256] = {0};
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLFetch(st_)) &&
            SQL_SUCCEEDED(SQLGetData(st_, 1, SQL_C_CHAR, buf, sizeof(buf), &ind))) {
            out = buf;
        }
        SQLFreeStmt(st_, SQL_CLOSE);
        return out;
    }

    static inline xqpeer::Peer* peer_ = nullptr;
    static inline bool started_ = false;
    std::unique_ptr<Session> ss_;
    SQLHSTMT st_ = nullptr;
};

}  // namespace odbct

#endif
