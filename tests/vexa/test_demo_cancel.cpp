// A cancel from a second thread against the demo server while the first thread
// works on the result of the same statement: the working call ends with its rows
// or an error, never on memory the cancel released, and the statement and its
// connection then run the next statement. Each case repeats the race, the cancel
// landing 0 to 3 ms after the work on the result began.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_login_fixture.h"
#include "xqvexa.h"

namespace {

constexpr int kRows = 5000;
constexpr int kRounds = 200;

class DemoCancel : public LoginLib {
protected:
    void open(bool* ok)
    {
        *ok = false;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        ASSERT_EQ(vexa_alloc_stmt(con_, &stmt_), VSQL_SUCCESS);
        ASSERT_EQ(run("CREATE TABLE T(K INT, V VARCHAR(20))"), VSQL_SUCCESS) << error();
        std::string fill = "INSERT INTO T WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                           "FROM c WHERE x < " +
                           std::to_string(kRows) + ") SELECT x, 'v' || x FROM c";
        ASSERT_EQ(run(fill.c_str()), VSQL_SUCCESS) << error();
        *ok = true;
    }
    void TearDown() override
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt(stmt_);
        }
        LoginLib::TearDown();
    }
    int32_t run(const char* sql) { return vexa_exec_direct(stmt_, sql); }
    std::string error()
    {
        int32_t code = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt_, 1, &code, text, sizeof(text), &len);
        return std::to_string(code) + " " + text;
    }
    // SELECT 1 on the same statement after a round.
    void expect_next_statement(int round)
    {
        ASSERT_EQ(run("SELECT 1"), VSQL_SUCCESS) << "round " << round << ": " << error();
        int32_t one = 0;
        slength ind = 0;
        ASSERT_EQ(vexa_fetch(stmt_, nullptr), VSQL_SUCCESS) << error();
        ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &one, 4, &ind), VSQL_SUCCESS) << error();
        EXPECT_EQ(one, 1) << "round " << round;
        vexa_close_cursor(stmt_);
    }
    // Runs work on this thread while a second thread cancels the statement
    // delay_us after the work called begin() (or at its end, when it never did).
    template <typename Work> void race(int delay_us, Work work)
    {
        std::atomic<bool> go{false};
        std::thread canceller([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            int32_t rc = vexa_cancel(stmt_);
            EXPECT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) << rc;
        });
        work([&] { go.store(true); });
        go.store(true);
        canceller.join();
    }
    // Executes the query of every round and binds nothing; false when the
    // execution failed.
    bool query()
    {
        int32_t rc = run("SELECT K, V FROM T ORDER BY K");
        EXPECT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) << error();
        return rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO;
    }

    xqpeer::Peer* peer_ = nullptr;
    vhstmt stmt_ = nullptr;
};

// Rows come back in order and whole up to the point where the cancel ended the
// cursor; after it a fetch is refused, never served from released memory.
void
expect_rows_in_order(int round, const std::vector<int32_t>& keys, const std::vector<bool>& whole)
{
    for (size_t i = 0; i < keys.size(); i++) {
        ASSERT_EQ(keys[i], static_cast<int32_t>(i) + 1) << "round " << round;
        ASSERT_TRUE(whole[i]) << "round " << round << " row " << i;
    }
}

}  // namespace

TEST_F(DemoCancel, CancelDuringAFetchLoop)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    int cut = 0;
    for (int round = 0; round < kRounds; round++) {
        std::vector<int32_t> keys;
        std::vector<bool> whole;
        race((round % 4) * 1000 + round % 7 * 100, [&](auto begin) {
            if (!query()) {
                return;
            }
            begin();
            int32_t rc = 0;
            int32_t k = 0;
            char v[24] = "";
            slength kind = 0;
            slength vind = 0;
            vexa_bind_col(stmt_, 1, VSQL_C_SLONG, &k, 4, &kind);
            vexa_bind_col(stmt_, 2, VSQL_C_CHAR, v, sizeof(v), &vind);
            while ((rc = vexa_fetch(stmt_, nullptr)) == VSQL_SUCCESS ||
                   rc == VSQL_SUCCESS_WITH_INFO) {
                keys.push_back(k);
                whole.push_back(std::string(v) == "v" + std::to_string(k));
            }
        });
        expect_rows_in_order(round, keys, whole);
        cut += keys.size() < static_cast<size_t>(kRows);
        vexa_unbind_columns(stmt_);
        ASSERT_NO_FATAL_FAILURE(expect_next_statement(round));
    }
    // The race is real: some rounds lose their cursor before its end.
    EXPECT_GT(cut, 0);
}

// The other calls that read the result: describing its columns, getting data
// column by column and scrolling, each cut by a cancel at any moment.
TEST_F(DemoCancel, CancelDuringDescribeGetDataAndScroll)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    // A static cursor, which scrolls.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_CURSOR_TYPE, reinterpret_cast<void*>(3), 0),
              VSQL_SUCCESS)
        << error();
    for (int round = 0; round < kRounds; round++) {
        std::vector<int32_t> keys;
        std::vector<bool> whole;
        race((round % 4) * 1000 + round % 5 * 150, [&](auto begin) {
            if (!query()) {
                return;
            }
            begin();
            for (int n = 0; n < 200; n++) {
                char name[64] = "";
                int16_t name_len = 0;
                int16_t type = 0;
                uint64_t size = 0;
                int16_t scale = 0;
                int16_t nullable = 0;
                if (vexa_desc_column(stmt_, 2, name, sizeof(name), &name_len, &type, &size, &scale,
                                     &nullable) != VSQL_SUCCESS) {
                    break;
                }
                int16_t orientation = n % 3 == 2 ? VSQL_FETCH_PRIOR : VSQL_FETCH_NEXT;
                int32_t rc = vexa_fetch_scroll(stmt_, orientation, 0, nullptr);
                if (rc != VSQL_SUCCESS && rc != VSQL_SUCCESS_WITH_INFO) {
                    break;
                }
                int32_t k = 0;
                char v[24] = "";
                slength ind = 0;
                if (vexa_get_data(stmt_, 1, VSQL_C_SLONG, &k, 4, &ind) != VSQL_SUCCESS ||
                    vexa_get_data(stmt_, 2, VSQL_C_CHAR, v, sizeof(v), &ind) != VSQL_SUCCESS) {
                    break;
                }
                keys.push_back(k);
                whole.push_back(std::string(v) == "v" + std::to_string(k));
            }
        });
        for (size_t i = 0; i < keys.size(); i++) {
            ASSERT_TRUE(whole[i]) << "round " << round << " row " << i;
        }
        ASSERT_NO_FATAL_FAILURE(expect_next_statement(round));
    }
}

// A server that takes TLS only: the cancel's second connection logs in with the
// certificate directory and key password the first one was given, and stops a
// long statement, which ends with the server's cancel code.
TEST_F(DemoCancel, CancelOverTlsStopsALongStatement)
{
    const std::filesystem::path certs = dir_ / "certs";
    if (!make_certs(certs)) {
        GTEST_SKIP() << "openssl command failed";
    }
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.users = {{"SYSDBA", "secret"}};
    cfg.encrypt_type = 1;
    cfg.tls_cert = (certs / "server.pem").string();
    cfg.tls_key = (certs / "server.key").string();
    peer_ = &start_peer(cfg);
    std::string path = certs.string();
    ASSERT_EQ(
        vexa_set_con_attr(con_, VSQL_ATTR_SSL_PATH, path.data(), static_cast<int32_t>(path.size())),
        VSQL_SUCCESS);
    // The key files carry no password; the second connection is given this one
    // all the same, as the first was.
    char pwd[] = "key-password";
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_SSL_PWD, pwd, static_cast<int32_t>(strlen(pwd))),
              VSQL_SUCCESS);
    ASSERT_EQ(login(addr(*peer_)), 0) << diag_code() << " " << diag_text();
    ASSERT_EQ(vexa_alloc_stmt(con_, &stmt_), VSQL_SUCCESS);
    // Uncancelled it counts for half a minute or more.
    const char kLong[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                         "WHERE x < 60000000) SELECT COUNT(*) FROM c";
    for (int delay : {0, 50, 200}) {
        SCOPED_TRACE(delay);
        const size_t before = peer_->served();
        int32_t got = 0;
        std::thread work([&] { got = run(kLong); });
        for (int i = 0; i < 500 && peer_->served() == before; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const auto t0 = std::chrono::steady_clock::now();
        int32_t rc = vexa_cancel(stmt_);
        work.join();
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(rc, VSQL_SUCCESS) << error();
        EXPECT_EQ(got, VSQL_ERROR);
        EXPECT_EQ(error().substr(0, 5), "-9988") << error();
        EXPECT_LT(took, std::chrono::seconds(10));
        ASSERT_NO_FATAL_FAILURE(expect_next_statement(delay));
    }
}
