// The demo server (the peer's SQLite mode) through the application's calls: the
// affected-row count of the diagnostic area after each kind of statement, sessions
// isolated from each other with their own transactions, a write waiting for another
// session's transaction, an empty text kept apart from NULL, decimals kept to
// their last digit, logins without a limit over the server's life, a login past
// the sessions it takes at a time refused with the reason, and connections that
// never log in taking none of them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_login_fixture.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

class DemoSessions : public LoginLib {
protected:
    void TearDown() override
    {
        for (vhcon c : extra_) {
            vexa_logout(c);
            vexa_free_con(c);
        }
        LoginLib::TearDown();
    }

    void open(bool* ok)
    {
        *ok = false;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        *ok = true;
    }

    // A second session of the same environment.
    vhcon other_session()
    {
        vhcon c = nullptr;
        EXPECT_EQ(vexa_alloc_con(env_, &c), VSQL_SUCCESS);
        EXPECT_EQ(vexa_login(c, addr(*peer_).c_str(), "SYSDBA", "secret"), VSQL_SUCCESS);
        extra_.push_back(c);
        return c;
    }

    // The code (and text) of a connection's first record, 0 without one.
    static int32_t login_code(vhcon c, std::string* text = nullptr)
    {
        int32_t code = 0;
        char buf[512] = "";
        int16_t len = 0;
        if (vexa_get_diag_rec(VSQL_HANDLE_DBC, c, 1, &code, buf, sizeof(buf), &len) !=
            VSQL_SUCCESS) {
            return 0;
        }
        if (text != nullptr) {
            *text = buf;
        }
        return code;
    }
    static std::string stmt_error(vhstmt s)
    {
        int32_t code = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_STMT, s, 1, &code, text, sizeof(text), &len);
        return std::to_string(code) + " " + text;
    }

    static int32_t run(vhcon c, const char* sql)
    {
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(c, &s), VSQL_SUCCESS);
        int32_t rc = vexa_exec_direct(s, sql);
        EXPECT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO)
            << sql << ": " << stmt_error(s);
        vexa_free_stmt(s);
        return rc;
    }

    // The IDs of T in order, as one session sees them.
    static std::vector<int32_t> ids(vhcon c)
    {
        std::vector<int32_t> out;
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(c, &s), VSQL_SUCCESS);
        EXPECT_EQ(vexa_exec_direct(s, "SELECT ID FROM T ORDER BY ID"), VSQL_SUCCESS)
            << stmt_error(s);
        int32_t id = 0;
        slength ind = 0;
        EXPECT_EQ(vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, &ind), VSQL_SUCCESS);
        while (vexa_fetch(s, nullptr) == VSQL_SUCCESS) {
            out.push_back(id);
        }
        vexa_free_stmt(s);
        return out;
    }

    xqpeer::Peer* peer_ = nullptr;
    std::vector<vhcon> extra_;
};

// VSQL_DIAG_ROW_COUNT reports what vexa_row_count does: the rows a statement
// changed, the rows of a query fetched so far, -1 for a statement without either.
TEST_F(DemoSessions, RowCountDiagnosticFollowsTheStatement)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    struct Case {
        const char* sql;
        bool query;
        int64_t rows;
    };
    const Case cases[] = {
        {"CREATE TABLE T(ID INT, NAME VARCHAR(10))", false, -1},
        {"INSERT INTO T VALUES(1, 'a'), (2, 'b'), (3, 'c')", false, 3},
        {"UPDATE T SET NAME = 'x' WHERE ID > 1", false, 2},
        {"SELECT ID FROM T", true, 3},
        {"DELETE FROM T WHERE ID = 3", false, 1},
    };
    vhstmt s = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(vexa_exec_direct(s, c.sql), VSQL_SUCCESS) << stmt_error(s);
        if (c.query) {
            while (vexa_fetch(s, nullptr) == VSQL_SUCCESS) {
            }
        }
        int64_t counted = 0;
        int64_t field = 0;
        EXPECT_EQ(vexa_row_count(s, &counted), VSQL_SUCCESS);
        EXPECT_EQ(
            vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_ROW_COUNT, &field, 0, nullptr),
            VSQL_SUCCESS);
        EXPECT_EQ(field, c.rows);
        if (c.rows >= 0) {
            EXPECT_EQ(counted, c.rows);
        }
        vexa_close_cursor(s);
    }
    vexa_free_stmt(s);
}

// Each session has its own transaction: rows another session has not committed
// are not seen, and its rollback takes only its own rows.
TEST_F(DemoSessions, SessionsAreIsolated)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    run(con_, "CREATE TABLE T(ID INT)");
    vhcon b = other_session();
    run(b, "INSERT INTO T VALUES(2)");  // autocommitted
    ASSERT_EQ(
        vexa_set_con_attr(con_, VSQL_ATTR_AUTOCOMMIT, reinterpret_cast<void*>(intptr_t{0}), 0),
        VSQL_SUCCESS);
    run(con_, "INSERT INTO T VALUES(1)");
    EXPECT_EQ(ids(con_), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ids(b), (std::vector<int32_t>{2}));  // not committed
    EXPECT_EQ(vexa_rollback(con_), VSQL_SUCCESS);
    EXPECT_EQ(ids(b), (std::vector<int32_t>{2}));  // the other session's row stays
    EXPECT_EQ(ids(con_), (std::vector<int32_t>{2}));
    run(con_, "INSERT INTO T VALUES(3)");
    EXPECT_EQ(vexa_commit(con_), VSQL_SUCCESS);
    EXPECT_EQ(ids(b), (std::vector<int32_t>{2, 3}));
}

// A bound empty text is stored as an empty text, not as NULL.
TEST_F(DemoSessions, EmptyTextAndNullStayApart)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    run(con_, "CREATE TABLE T(ID INT, NAME VARCHAR(10))");
    vhstmt s = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    ASSERT_EQ(vexa_prepare(s, "INSERT INTO T VALUES(?, ?)"), VSQL_SUCCESS) << stmt_error(s);
    int32_t id = 0;
    slength id_ind = 4;
    char name[8] = "";
    slength name_ind = 0;
    ASSERT_EQ(
        vexa_bind_param(s, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 10, 0, &id, 4, &id_ind),
        VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_param(s, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 10, 0, name,
                              sizeof(name), &name_ind),
              VSQL_SUCCESS);
    const struct {
        int32_t id;
        slength ind;
    } rows[] = {{1, 0}, {2, VSQL_NULL_DATA}, {3, VSQL_NTS}};
    for (const auto& r : rows) {
        id = r.id;
        name_ind = r.ind;
        ASSERT_EQ(vexa_exec(s), VSQL_SUCCESS) << stmt_error(s);
    }
    vexa_free_stmt(s);

    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    ASSERT_EQ(vexa_exec_direct(s, "SELECT ID, NAME FROM T ORDER BY ID"), VSQL_SUCCESS)
        << stmt_error(s);
    char got[8];
    slength got_ind = 0;
    ASSERT_EQ(vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, &id_ind), VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_col(s, 2, VSQL_C_NCHAR, got, sizeof(got), &got_ind), VSQL_SUCCESS);
    const slength want[] = {0, VSQL_NULL_DATA, 0};
    for (slength w : want) {
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS);
        EXPECT_EQ(got_ind, w) << "ID " << id;
    }
    EXPECT_EQ(vexa_fetch(s, nullptr), VSQL_NO_DATA);
    vexa_free_stmt(s);
}

// The server takes any number of logins over its life, one after another.
TEST_F(DemoSessions, HundredLoginsInARow)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    vhcon c = nullptr;
    ASSERT_EQ(vexa_alloc_con(env_, &c), VSQL_SUCCESS);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(vexa_login(c, addr(*peer_).c_str(), "SYSDBA", "secret"), VSQL_SUCCESS)
            << "login " << i;
        ASSERT_EQ(vexa_logout(c), VSQL_SUCCESS);
    }
    vexa_free_con(c);
}

// The server takes its limit of sessions at a time (32 unless set) and refuses
// the next login with its session-limit code and a text that says so; a session
// that ends leaves room for the next login.
TEST_F(DemoSessions, LoginPastTheSessionLimitIsRefusedWithItsReason)
{
    for (uint32_t limit : {0u, 1u, 3u}) {
        SCOPED_TRACE(limit);
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        if (limit != 0) {
            cfg.max_conns = limit;
        }
        const uint32_t takes = limit != 0 ? limit : 32;
        xqpeer::Peer& peer = start_peer(cfg);
        std::vector<vhcon> held;
        for (uint32_t i = 0; i < takes; i++) {
            vhcon c = nullptr;
            ASSERT_EQ(vexa_alloc_con(env_, &c), VSQL_SUCCESS);
            held.push_back(c);
            ASSERT_EQ(vexa_login(c, addr(peer).c_str(), "SYSDBA", "secret"), VSQL_SUCCESS)
                << "session " << i;
        }
        vhcon next = nullptr;
        ASSERT_EQ(vexa_alloc_con(env_, &next), VSQL_SUCCESS);
        ASSERT_EQ(vexa_login(next, addr(peer).c_str(), "SYSDBA", "secret"), VSQL_ERROR);
        std::string text;
        EXPECT_EQ(login_code(next, &text), -6001);
        EXPECT_EQ(text, "Too many sessions: the server's limit of " + std::to_string(takes) +
                            " sessions is reached");
        ASSERT_EQ(vexa_logout(held.back()), VSQL_SUCCESS);
        // The server counts the session gone once it has seen the close.
        int32_t rc = VSQL_ERROR;
        for (int i = 0; i < 100 && rc != VSQL_SUCCESS; i++) {
            rc = vexa_login(next, addr(peer).c_str(), "SYSDBA", "secret");
            if (rc != VSQL_SUCCESS) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_EQ(rc, VSQL_SUCCESS);
        EXPECT_EQ(run(next, "SELECT 1"), VSQL_SUCCESS);
        held.back() = next;
        for (vhcon c : held) {
            vexa_logout(c);
            vexa_free_con(c);
        }
    }
}

// A write that meets another session's open write transaction waits for its
// commit instead of failing at once with "database is locked".
TEST_F(DemoSessions, WriteWaitsForAnotherSessionsTransaction)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    run(con_, "CREATE TABLE T(ID INT)");
    vhcon b = other_session();
    ASSERT_EQ(
        vexa_set_con_attr(con_, VSQL_ATTR_AUTOCOMMIT, reinterpret_cast<void*>(intptr_t{0}), 0),
        VSQL_SUCCESS);
    run(con_, "INSERT INTO T VALUES(1)");  // holds the write lock until the commit
    std::atomic<bool> committing{false};
    std::thread writer([&] {
        run(b, "INSERT INTO T VALUES(2)");
        EXPECT_TRUE(committing.load()) << "the write ended before the other transaction did";
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    committing = true;
    EXPECT_EQ(vexa_commit(con_), VSQL_SUCCESS);
    writer.join();
    EXPECT_EQ(ids(b), (std::vector<int32_t>{1, 2}));
}

// DEC(18,4) keeps all 18 digits: bound as text, stored and read back unchanged.
TEST_F(DemoSessions, DecimalsKeepEveryDigit)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    run(con_, "CREATE TABLE T(ID INT, AMOUNT DEC(18,4), N NUMERIC(20, 2) NOT NULL)");
    struct Case {
        const char* amount;
        const char* n;
        const char* want_amount;
        const char* want_n;
    };
    const Case cases[] = {
        {"12345678901234.5678", "123456789012345678.91", "12345678901234.5678",
         "123456789012345678.91"},
        {"99999999999999.9999", "-999999999999999999.99", "99999999999999.9999",
         "-999999999999999999.99"},
        {"-0.0001", "0", "-0.0001", "0"},
    };
    vhstmt s = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    ASSERT_EQ(vexa_prepare(s, "INSERT INTO T VALUES(?, ?, ?)"), VSQL_SUCCESS) << stmt_error(s);
    int32_t id = 0;
    slength id_ind = 4;
    char amount[32] = "";
    char n[32] = "";
    slength nts = VSQL_NTS;
    ASSERT_EQ(
        vexa_bind_param(s, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 10, 0, &id, 4, &id_ind),
        VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_param(s, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_DEC, 18, 4, amount,
                              sizeof(amount), &nts),
              VSQL_SUCCESS);
    ASSERT_EQ(
        vexa_bind_param(s, 3, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_DEC, 20, 2, n, sizeof(n), &nts),
        VSQL_SUCCESS);
    for (const Case& c : cases) {
        id++;
        snprintf(amount, sizeof(amount), "%s", c.amount);
        snprintf(n, sizeof(n), "%s", c.n);
        ASSERT_EQ(vexa_exec(s), VSQL_SUCCESS) << c.amount << ": " << stmt_error(s);
    }
    vexa_free_stmt(s);

    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    ASSERT_EQ(vexa_exec_direct(s, "SELECT AMOUNT, N FROM T ORDER BY ID"), VSQL_SUCCESS)
        << stmt_error(s);
    slength a_ind = 0;
    slength n_ind = 0;
    ASSERT_EQ(vexa_bind_col(s, 1, VSQL_C_NCHAR, amount, sizeof(amount), &a_ind), VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_col(s, 2, VSQL_C_NCHAR, n, sizeof(n), &n_ind), VSQL_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS) << stmt_error(s);
        EXPECT_STREQ(amount, c.want_amount);
        EXPECT_STREQ(n, c.want_n);
    }
    EXPECT_EQ(vexa_fetch(s, nullptr), VSQL_NO_DATA);
    vexa_free_stmt(s);

    // Comparisons go by value, not by the stored text ("1..." sorts before "2").
    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    ASSERT_EQ(vexa_exec_direct(s, "SELECT COUNT(*) FROM T WHERE AMOUNT > 2"), VSQL_SUCCESS)
        << stmt_error(s);
    ASSERT_EQ(vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, &id_ind), VSQL_SUCCESS);
    ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS);
    EXPECT_EQ(id, 2);
    vexa_free_stmt(s);
}

// A transaction end closes the open cursors when the connection asks for that on
// rollback, whether or not the end had anything to send: with autocommit on, off
// with nothing written, and off with a write still open.
TEST_F(DemoSessions, TransactionEndsFollowTheCursorBehaviour)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    run(con_, "CREATE TABLE T (ID INT)");
    run(con_, "INSERT INTO T VALUES (1), (2), (3)");
    ASSERT_EQ(vexa_logout(con_), VSQL_SUCCESS);
    struct Case {
        intptr_t behaviour;  // VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR
        intptr_t autocommit;
        bool write;  // an INSERT of another statement before the end
        bool rollback;
        bool open_after;
    };
    const Case cases[] = {
        {1, 1, false, true, false}, {1, 0, false, true, false}, {1, 0, true, true, false},
        {1, 1, false, false, true}, {1, 0, false, false, true}, {1, 0, true, false, true},
        {2, 1, false, true, true},  {2, 0, false, true, true},  {2, 0, true, true, true},
        {2, 1, false, false, true}, {2, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.behaviour) + " autocommit " + std::to_string(c.autocommit) +
                     (c.write ? " write" : "") + (c.rollback ? " rollback" : " commit"));
        ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR,
                                    reinterpret_cast<void*>(c.behaviour), 0),
                  VSQL_SUCCESS);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        ASSERT_EQ(
            vexa_set_con_attr(con_, VSQL_ATTR_AUTOCOMMIT, reinterpret_cast<void*>(c.autocommit), 0),
            VSQL_SUCCESS);
        vhstmt s = nullptr;
        ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
        ASSERT_EQ(vexa_exec_direct(s, "SELECT ID FROM T ORDER BY ID"), VSQL_SUCCESS)
            << stmt_error(s);
        int32_t id = 0;
        slength ind = 0;
        ASSERT_EQ(vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, &ind), VSQL_SUCCESS);
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS) << stmt_error(s);
        if (c.write) {
            run(con_, "INSERT INTO T VALUES (9)");
        }
        ASSERT_EQ(c.rollback ? vexa_rollback(con_) : vexa_commit(con_), VSQL_SUCCESS)
            << diag_text();
        if (c.open_after) {
            EXPECT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS) << stmt_error(s);
            EXPECT_EQ(id, 2);
        } else {
            EXPECT_EQ(vexa_fetch(s, nullptr), VSQL_ERROR);
            EXPECT_EQ(stmt_error(s).substr(0, 6), "-70027");
        }
        vexa_free_stmt(s);
        run(con_, "DELETE FROM T WHERE ID = 9");
        ASSERT_EQ(vexa_commit(con_), VSQL_SUCCESS) << diag_text();
        ASSERT_EQ(vexa_logout(con_), VSQL_SUCCESS);
    }
}

// A server that leaves the schema to the client gets the user name upper-cased
// letter by letter in the client's own code page: a character of one byte in a
// single-byte page, two or three in the multibyte ones, each kept as it is.
// The catalogue then finds the user's table under that schema.
TEST_F(DemoSessions, DefaultSchemaIsTheUserNameInItsOwnCharacters)
{
    struct Case {
        int32_t code;
        const char* user;  // in the client's code page
        const char* user_utf8;  // as the server knows it
        const char* schema;  // in the client's code page
    };
    const Case cases[] = {
        {PG_ISO_8859_1, "m\xfcller", "m\xc3\xbcller", "M\xfcLLER"},
        {PG_ISO_8859_1,
         "ab\xe9"
         "cd",
         "ab\xc3\xa9"
         "cd",
         "AB\xe9"
         "CD"},
        {PG_KOI8R, "\xc9van", "\xd0\xb8van", "\xc9VAN"},
        {PG_GBK,
         "\x81"
         "ali",
         "\xe4\xb9\xa4li",
         "\x81"
         "aLI"},
        {PG_EUC_JP,
         "\x8f\xb0\xa1"
         "ab",
         "\xe4\xb8\x82"
         "ab",
         "\x8f\xb0\xa1"
         "AB"},
        {PG_UTF8, "j\xc3\xb6rg", "j\xc3\xb6rg", "J\xc3\xb6RG"},
    };
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.schema_left_to_client = true;
    for (const Case& c : cases) {
        cfg.users.push_back({c.user_utf8, "secret"});
    }
    peer_ = &start_peer(cfg);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_LOCAL_CODE,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(c.code)), 0),
                  VSQL_SUCCESS);
        ASSERT_EQ(login(addr(*peer_), c.user), 0) << diag_text();
        char schema[130] = "";
        int32_t len = 0;
        ASSERT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_CURRENT_SCHEMA, schema, sizeof(schema), &len),
                  VSQL_SUCCESS);
        EXPECT_EQ(std::string(schema), c.schema);
        const std::string table = "T" + std::to_string(++n);
        run(con_, ("CREATE TABLE " + table + " (A INT)").c_str());
        vhstmt s = nullptr;
        ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
        ASSERT_EQ(vexa_columns(s, nullptr, 0, nullptr, 0,
                               reinterpret_cast<uint8_t*>(const_cast<char*>(table.c_str())),
                               VSQL_NTS, nullptr, 0),
                  VSQL_SUCCESS)
            << stmt_error(s);
        char got_schema[130] = "", got_col[130] = "";
        slength ind = 0;
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS) << stmt_error(s);
        ASSERT_EQ(vexa_get_data(s, 2, VSQL_C_NCHAR, got_schema, sizeof(got_schema), &ind),
                  VSQL_SUCCESS);
        ASSERT_EQ(vexa_get_data(s, 4, VSQL_C_NCHAR, got_col, sizeof(got_col), &ind), VSQL_SUCCESS);
        EXPECT_EQ(std::string(got_schema), c.schema);
        EXPECT_EQ(std::string(got_col), "A");
        vexa_free_stmt(s);
        ASSERT_EQ(vexa_logout(con_), VSQL_SUCCESS);
    }
}

// A server that refuses to close a cursor still ends its open state on this
// side: the refusal is reported, by vexa_close_cursor and by vexa_more_results
// past the last result, and the same handle executes again.
TEST_F(DemoSessions, RefusedCloseLeavesTheStatementUsable)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.sqlite_rows_untold = true;
    cfg.users = {{"SYSDBA", "secret"}};
    peer_ = &start_peer(cfg);
    ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
    run(con_, "CREATE TABLE T (ID INT)");
    std::string values;
    for (int i = 1; i <= 3000; i++) {
        values += (i > 1 ? ", (" : "(") + std::to_string(i) + ")";
    }
    run(con_, ("INSERT INTO T VALUES " + values).c_str());
    peer_->set_faults({{17, 0, xqpeer::Fault::kError, -6602, "close refused"}});
    vhstmt s = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
    int32_t id = 0;
    slength ind = 0;
    struct Road {
        const char* what;
        int32_t (*close)(vhstmt);
    };
    const Road roads[] = {{"close", vexa_close_cursor}, {"more results", vexa_more_results}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        const size_t closes = count_cmd(*peer_, 17);
        ASSERT_EQ(vexa_exec_direct(s, "SELECT ID FROM T ORDER BY ID"), VSQL_SUCCESS)
            << stmt_error(s);
        ASSERT_EQ(vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, &ind), VSQL_SUCCESS);
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS) << stmt_error(s);
        EXPECT_EQ(r.close(s), VSQL_ERROR);
        EXPECT_EQ(stmt_error(s), "-6602 close refused");
        EXPECT_EQ(count_cmd(*peer_, 17), closes + 1);
        EXPECT_EQ(vexa_fetch(s, nullptr), VSQL_ERROR);
        EXPECT_EQ(stmt_error(s).substr(0, 6), "-70027");
        if (r.close == vexa_more_results) {
            EXPECT_EQ(vexa_more_results(s), VSQL_NO_DATA);
        }
        ASSERT_EQ(vexa_exec_direct(s, "SELECT COUNT(*) FROM T"), VSQL_SUCCESS) << stmt_error(s);
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS) << stmt_error(s);
        EXPECT_EQ(id, 3000);
        EXPECT_EQ(vexa_close_cursor(s), VSQL_SUCCESS) << stmt_error(s);
    }
    peer_->set_faults({});
    vexa_free_stmt(s);
}

// Sessions are counted from their login: connections that never log in leave
// every session to the logins, however many of them wait, and each is closed once
// its time to log in has passed; a login at the limit is still refused.
TEST_F(DemoSessions, SocketsThatNeverLogInTakeNoSession)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.users = {{"SYSDBA", "secret"}};
    cfg.max_conns = 2;
    cfg.login_timeout_ms = 500;
    xqpeer::Peer& peer = start_peer(cfg);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(peer.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> idle;
    for (int i = 0; i < 6; i++) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    }
    std::vector<vhcon> held;
    for (int i = 0; i < 3; i++) {
        vhcon c = nullptr;
        ASSERT_EQ(vexa_alloc_con(env_, &c), VSQL_SUCCESS);
        held.push_back(c);
        const int32_t rc = vexa_login(c, addr(peer).c_str(), "SYSDBA", "secret");
        if (i < 2) {
            EXPECT_EQ(rc, VSQL_SUCCESS) << "session " << i;
            continue;
        }
        EXPECT_EQ(rc, VSQL_ERROR);
        EXPECT_EQ(login_code(c), -6001);
    }
    // Each idle connection ends from the server's side: a read sees its close.
    for (int fd : idle) {
        pollfd pf = {fd, POLLIN, 0};
        EXPECT_EQ(poll(&pf, 1, 30000), 1);
        char byte = 0;
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
        close(fd);
    }
    for (vhcon c : held) {
        vexa_logout(c);
        vexa_free_con(c);
    }
}

}  // namespace
