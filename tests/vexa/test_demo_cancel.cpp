// A cancel from a second thread against the demo server while the first thread
// works on the result of the same statement: the working call ends with its rows
// or an error, never on memory the cancel released, and the statement and its
// connection then run the next statement. Each case repeats the race, the cancel
// landing 0 to 3 ms after the work on the result began. A cancel that cannot
// reach the server fails with why, and leaves the query to answer with its rows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A loopback port that hands its first connection on to target and then stops
// listening: what came in through it goes on, while a new connection to the
// same address is refused, as when the network path to a server breaks.
class OneShotRelay {
public:
    explicit OneShotRelay(uint16_t target) : target_(target)
    {
        lsn_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof(a);
        if (lsn_ < 0 || bind(lsn_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            listen(lsn_, 1) != 0 || getsockname(lsn_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            return;
        }
        port_ = ntohs(a.sin_port);
        pump_ = std::thread([this] { run(); });
    }
    ~OneShotRelay()
    {
        stop_ = true;
        if (pump_.joinable()) {
            pump_.join();
        }
        if (lsn_ >= 0) {
            close(lsn_);
        }
    }
    uint16_t port() const { return port_; }

private:
    void run()
    {
        int in = accept4(lsn_, nullptr, nullptr, SOCK_CLOEXEC);
        close(lsn_);
        lsn_ = -1;
        int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(target_);
        if (in >= 0 && out >= 0 && connect(out, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
            pollfd pf[2] = {{in, POLLIN, 0}, {out, POLLIN, 0}};
            char buf[65536];
            while (!stop_) {
                if (poll(pf, 2, 50) <= 0) {
                    continue;
                }
                bool done = false;
                for (int i = 0; i < 2 && !done; i++) {
                    if ((pf[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                        continue;
                    }
                    ssize_t got = read(pf[i].fd, buf, sizeof(buf));
                    done = got <= 0;
                    for (ssize_t off = 0; !done && off < got;) {
                        ssize_t put =
                            write(pf[1 - i].fd, buf + off, static_cast<size_t>(got - off));
                        done = put <= 0;
                        off += put > 0 ? put : 0;
                    }
                }
                if (done) {
                    break;
                }
            }
        }
        if (in >= 0) {
            close(in);
        }
        if (out >= 0) {
            close(out);
        }
    }

    uint16_t target_;
    int lsn_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread pump_;
};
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
        int32_t rc = vexa_cancel(stmt_);
        work.join();
        // The query ended by the cancel (-9988), not by running out: no clock needed,
        // which a loaded machine would stretch.
        EXPECT_EQ(rc, VSQL_SUCCESS) << error();
        EXPECT_EQ(got, VSQL_ERROR);
        EXPECT_EQ(error().substr(0, 5), "-9988") << error();
        ASSERT_NO_FATAL_FAILURE(expect_next_statement(delay));
    }
}

// A cancel whose second session the server refuses (it holds all the sessions it
// takes) or cannot reach (its address stopped listening): the cancel fails with
// the second login's record, and the query it did not stop answers as if no
// cancel had been asked, its rows all fetched. Repeated with the cancel landing
// at different moments of the query, the last ones as it ends.
TEST_F(DemoCancel, CancelThatCannotReachTheServerLeavesTheQueryItsRows)
{
    // About half a second of counting; 10 rows at its end.
    const char kQuery[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                          "WHERE x < 1500000) SELECT x FROM c WHERE x % 150000 = 0";
    constexpr int kCancelRounds = 12;
    const struct {
        const char* name;
        bool full;  // else the address is unreachable
        int32_t code;  // of the cancel's record
        const char* text;  // a part of it
    } cases[] = {
        {"server full", true, -6001, "session"},
        {"address unreachable", false, -70028, "SOCKET connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.max_conns = c.full ? 1 : 32;
        xqpeer::Peer& peer = start_peer(cfg);
        std::unique_ptr<OneShotRelay> relay;
        std::string at = addr(peer);
        if (!c.full) {
            relay = std::make_unique<OneShotRelay>(peer.port());
            ASSERT_GT(relay->port(), 0);
            at = "127.0.0.1:" + std::to_string(relay->port());
        }
        if (con_->login) {
            ASSERT_EQ(vexa_logout(con_), 0);
        }
        ASSERT_EQ(login(at), 0) << diag_code() << " " << diag_text();
        ASSERT_EQ(vexa_alloc_stmt(con_, &stmt_), VSQL_SUCCESS);
        int missed = 0;
        for (int round = 0; round < kCancelRounds; round++) {
            SCOPED_TRACE(round);
            const size_t before = peer.served();
            int32_t got = 0;
            std::thread work([&] { got = run(kQuery); });
            for (int i = 0; i < 500 && peer.served() == before; i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 40));
            int32_t rc = vexa_cancel(stmt_);
            int32_t code = 0;
            char text[512] = "";
            int16_t len = 0;
            const int32_t diag_rc =
                vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt_, 1, &code, text, sizeof(text), &len);
            work.join();
            if (rc == VSQL_SUCCESS) {
                // The query had its answer before the cancel looked: nothing to
                // stop, the statement reset as an idle one's cancel leaves it.
                missed++;
                ASSERT_EQ(run("SELECT 1"), VSQL_SUCCESS) << error();
                vexa_close_cursor(stmt_);
                continue;
            }
            EXPECT_EQ(rc, VSQL_ERROR);
            EXPECT_EQ(diag_rc, VSQL_SUCCESS);
            EXPECT_EQ(code, c.code) << text;
            EXPECT_NE(std::string(text).find(c.text), std::string::npos) << text;
            ASSERT_EQ(got, VSQL_SUCCESS) << error();
            int32_t x = 0;
            slength ind = 0;
            ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, &x, 4, &ind), VSQL_SUCCESS);
            int rows = 0;
            int32_t frc = 0;
            while ((frc = vexa_fetch(stmt_, nullptr)) == VSQL_SUCCESS) {
                EXPECT_EQ(x, (rows + 1) * 150000);
                rows++;
            }
            EXPECT_EQ(frc, VSQL_NO_DATA) << error();
            EXPECT_EQ(rows, 10);
            vexa_unbind_columns(stmt_);
            vexa_close_cursor(stmt_);
        }
        EXPECT_LT(missed, kCancelRounds / 2);
        ASSERT_NO_FATAL_FAILURE(expect_next_statement(kCancelRounds));
        vexa_free_stmt(stmt_);
        stmt_ = nullptr;
    }
}
