// The same calls through unixODBC into the demo server with this driver and into a
// PostgreSQL 15 the program starts with psqlODBC: counted texts with a NUL inside
// their length, cursor names two statements share, and the wide native text into
// buffers too small for it. This driver answers by its rules; beside it every
// case prints what the other driver does with the same call.
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench_pg.h"
#include "odbc_fixture.h"

namespace {

// The flag decides whether a case is checked or only printed: expectations on a driver's
// particular answers apply where ours is true.
struct Source {
    const char* name;  // the data source
    bool ours;
};
// The names must match the sections that SetUpTestSuite writes to odbc.ini, since Conn connects by
// DSN alone.
const Source kSources[] = {{"xqdemo", true}, {"pgdemo", false}};

// Both servers and the configuration directory are made once and shared by the tests, so a test
// has to leave no table behind. Connections are not shared; each test opens its own.
class BesidePg : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new odbct::DemoServer();
        pg_ = new xqbench::PgServer();
        dir_ = new std::string(odbct::make_temp_dir());
        // The section names [xq] and [pg] are what the Driver lines of odbc.ini refer to.
        odbct::write_file(*dir_ + "/odbcinst.ini", std::string("[xq]\nDriver=") + XQODBC_SO +
                                                       "\n[pg]\nDriver=" + XQ_PSQLODBC + "\n");
        // The ports are known only once the servers exist, so this file is written after both have
        // been constructed.
        odbct::write_file(
            *dir_ + "/odbc.ini",
            "[xqdemo]\nDriver=xq\nSERVER=127.0.0.1:" + std::to_string(server_->port()) +
                "\nUID=SYSDBA\nPWD=p\n[pgdemo]\nDriver=pg\nServername=127.0.0.1\nPort=" +
                std::to_string(pg_->port()) + "\nDatabase=postgres\nUsername=bench\n");
        // unixODBC looks for odbcinst.ini in the directory ODBCSYSINI names and for the data
        // sources in the file ODBCINI names. Both must be set before the first connection, or the
        // machine's own configuration would be used.
        setenv("ODBCSYSINI", dir_->c_str(), 1);
        setenv("ODBCINI", (*dir_ + "/odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete pg_;
        delete server_;
    }
    void SetUp() override
    {
        // A demo server without a port is a failure, whereas an absent PostgreSQL or psqlODBC only
        // skips the test.
        ASSERT_GT(server_->port(), 0);
        if (!pg_->up() || access(XQ_PSQLODBC, R_OK) != 0) {
            GTEST_SKIP() << "no PostgreSQL 15 or psqlODBC here";
        }
    }

    static inline odbct::DemoServer* server_ = nullptr;
    static inline xqbench::PgServer* pg_ = nullptr;
    static inline std::string* dir_ = nullptr;
};

// One connection of a data source through the manager, with one statement.
struct Conn {
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    // A failed connect is recorded with EXPECT and construction goes on, because the ASSERT macros
    // return from the function and cannot be used in a constructor.
    explicit Conn(const char* dsn)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The version has to be declared before a connection handle is allocated on the
        // environment; the manager refuses the allocation otherwise.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &con);
        const std::string in = std::string("DSN=") + dsn;
        SQLRETURN rc = SQLDriverConnect(con, nullptr, odbct::sqltext(in), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << dsn << ": " << state(SQL_HANDLE_DBC, con);
        SQLAllocHandle(SQL_HANDLE_STMT, con, &st);
    }
    // Children go before parents: a connection handle cannot be freed while connected, nor an
    // environment that still has connections.
    ~Conn()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(con);
        SQLFreeHandle(SQL_HANDLE_DBC, con);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    // Gives the SQLSTATE of the first record, or an empty string when there is none, as the buffer
    // starts zeroed. Call it before anything else uses the handle, since the next call replaces
    // its records.
    static std::string state(SQLSMALLINT kind, SQLHANDLE h)
    {
        SQLCHAR s[6] = {0}, msg[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(kind, h, 1, s, &native, msg, sizeof(msg), &len);
        return reinterpret_cast<char*>(s);
    }
    void run(const char* sql)
    {
        const SQLRETURN rc = SQLExecDirect(st, odbct::sqltext(sql), SQL_NTS);
        // SQL_NO_DATA is no error here: an ODBC 3 DELETE that touches no row returns it, as the
        // first DELETE on the new, empty table may.
        EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
            << sql << ": " << state(SQL_HANDLE_STMT, st);
        SQLFreeStmt(st, SQL_CLOSE);
    }
    std::string scalar(const char* sql)
    {
        // Stays "none" when the query fails or has no row, which keeps that apart from a count of
        // "0".
        std::string out = "none";
        if (SQL_SUCCEEDED(SQLExecDirect(st, odbct::sqltext(sql), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(st))) {
            char buf[64] = {0};
            SQLLEN ind = 0;
            SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof(buf), &ind);
            out = buf;
        }
        SQLFreeStmt(st, SQL_CLOSE);
        return out;
    }
};

// "DELETE FROM wn\0 WHERE a = 1" with its length of 27, narrow and wide, direct
// and prepared, over a table of three rows.
TEST_F(BesidePg, CountedSqlTextWithANulInside)
{
    const char narrow[] = "DELETE FROM wn\0 WHERE a = 1";
    // sizeof counts the inner NUL and the closing one, 28 bytes; less the closing one that is 14 +
    // 1 + 12 = 27.
    const SQLINTEGER len = sizeof(narrow) - 1;
    // Widened unit by unit with the NUL kept at index 14. Nothing terminates the vector, so the
    // length passed with it is its only bound.
    std::vector<SQLWCHAR> w(narrow, narrow + len);
    for (const Source& src : kSources) {
        Conn c(src.name);
        c.run("CREATE TABLE IF NOT EXISTS wn (a INT)");
        struct Entry {
            const char* what;
            std::function<SQLRETURN()> call;
        };
        const Entry entries[] = {
            {"SQLExecDirect", [&] { return SQLExecDirect(c.st, odbct::sqltext(narrow), len); }},
            {"SQLPrepare and SQLExecute",
             [&] {
                 SQLRETURN rc = SQLPrepare(c.st, odbct::sqltext(narrow), len);
                 // A refusal may come at either step, so a failed prepare is returned as the
                 // result and the execute is left out.
                 return SQL_SUCCEEDED(rc) ? SQLExecute(c.st) : rc;
             }},
            {"SQLExecDirectW", [&] { return SQLExecDirectW(c.st, w.data(), len); }},
            {"SQLPrepareW and SQLExecute",
             [&] {
                 SQLRETURN rc = SQLPrepareW(c.st, w.data(), len);
                 return SQL_SUCCEEDED(rc) ? SQLExecute(c.st) : rc;
             }},
        };
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(src.name) + " " + e.what);
            // Refilled for each entry, because the entry before may have emptied the table.
            c.run("DELETE FROM wn");
            c.run("INSERT INTO wn VALUES (1), (2), (3)");
            const SQLRETURN rc = e.call();
            // Read before the statement is closed and used again for the count, which would
            // replace the diagnostics of the call under test.
            const std::string st = Conn::state(SQL_HANDLE_STMT, c.st);
            SQLFreeStmt(c.st, SQL_CLOSE);
            // The count tells what was run: 3 means nothing, 2 the whole text with its condition,
            // and 0 the text cut at the NUL.
            const std::string left = c.scalar("SELECT COUNT(*) FROM wn");
            printf("%s %s: return %d state %s, rows left %s\n", src.name, e.what, rc, st.c_str(),
                   left.c_str());
            // psqlODBC runs the statement cut at the NUL and empties the table.
            if (src.ours) {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(st, "HY090");
                // The error alone would not do; the three rows show that no part of the text
                // reached the table.
                EXPECT_EQ(left, "3");
            }
        }
        c.run("DROP TABLE wn");
    }
}

// Two statements of one connection given one cursor name, narrow and wide.
TEST_F(BesidePg, OneCursorNameForTwoStatements)
{
    for (const Source& src : kSources) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(src.name) + (wide ? " wide" : " narrow"));
            // A new connection for each form, so that the name given in the narrow round is not
            // still taken in the wide one.
            Conn c(src.name);
            SQLHSTMT s2 = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.con, &s2), SQL_SUCCESS);
            std::u16string wn = u"shared_cur";
            auto set = [&](SQLHSTMT h) {
                return wide ? SQLSetCursorNameW(h, reinterpret_cast<SQLWCHAR*>(wn.data()), SQL_NTS)
                            : SQLSetCursorName(h, odbct::sqltext("shared_cur"), SQL_NTS);
            };
            // Expected of both drivers: the first use of the name must work, or the second
            // statement's answer would say nothing about sharing.
            EXPECT_EQ(set(c.st), SQL_SUCCESS);
            const SQLRETURN rc = set(s2);
            const std::string st = Conn::state(SQL_HANDLE_STMT, s2);
            printf("%s %s: second statement's return %d state %s\n", src.name,
                   wide ? "wide" : "narrow", rc, st.c_str());
            if (src.ours) {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(st, "3C000");
            }
            // Conn frees only its own statement, so this one goes first, while the connection is
            // still open.
            SQLFreeHandle(SQL_HANDLE_STMT, s2);
        }
    }
}

// SQLNativeSqlW of a 3,000-character text into 4,096, 100 and 0 characters.
TEST_F(BesidePg, WideNativeTextIntoShortBuffers)
{
    // The opening SELECT and quote take 8 characters and the closing quote 1, so 2,991 of filler
    // make exactly 3,000.
    const std::string text = "SELECT '" + std::string(3000 - 9, 'x') + "'";
    std::u16string wt(text.begin(), text.end());
    for (const Source& src : kSources) {
        Conn c(src.name);
        for (SQLINTEGER cap : {4096, 100, 0}) {
            SCOPED_TRACE(std::string(src.name) + " " + std::to_string(cap));
            // Larger than the largest capacity passed, and never empty, so the pointer is valid
            // even when the call is told 0.
            std::vector<SQLWCHAR> out(4097, 0);
            SQLINTEGER len = -1;
            const SQLRETURN rc = SQLNativeSqlW(c.con, reinterpret_cast<SQLWCHAR*>(wt.data()),
                                               SQL_NTS, out.data(), cap, &len);
            const std::string st = rc == SQL_SUCCESS ? "" : Conn::state(SQL_HANDLE_DBC, c.con);
            printf("%s into %d: return %d state %s length %d\n", src.name, cap, rc, st.c_str(),
                   len);
            if (src.ours) {
                // The terminator needs room too: 3,000 characters fit from a capacity of 3,001 up.
                // The length is that of the whole text however little was copied, so a caller can
                // size its next buffer from it.
                EXPECT_EQ(rc, cap > 3000 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
                EXPECT_EQ(len, 3000);
                if (cap <= 3000) {
                    EXPECT_EQ(st, "01004");
                }
            }
        }
    }
}

}  // namespace
