// Fast insert through unixODBC's driver manager (-lodbc) into the demo server: the
// rows of column-wise arrays go through the loader and are read back once fast
// insert ends; row-wise arrays and a date escape take the normal execute; two DATE
// columns whose arrays grow.
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_fixture.h"

namespace {

class FastInsertPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new odbct::DemoServer();
        dir_ = new std::string(odbct::make_temp_dir());
        odbct::write_file(*dir_ + "/odbcinst.ini", std::string("[xq]\nDriver=") + XQODBC_SO + "\n");
        odbct::write_file(*dir_ + "/odbc.ini",
                          "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + std::to_string(server_->port()) +
                              "\nUID=SYSDBA\nPWD=p\n");
        setenv("ODBCSYSINI", dir_->c_str(), 1);
        setenv("ODBCINI", (*dir_ + "/odbc.ini").c_str(), 1);
        // The loader's bad and log files.
        old_ = new std::filesystem::path(std::filesystem::current_path());
        std::filesystem::current_path(*dir_);
    }
    static void TearDownTestSuite()
    {
        std::filesystem::current_path(*old_);
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        std::filesystem::remove_all(*dir_);
        delete old_;
        delete dir_;
        delete server_;
    }
    void SetUp() override
    {
        ASSERT_GT(server_->port(), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &con_), SQL_SUCCESS);
        SQLRETURN rc = SQLDriverConnect(con_, nullptr, odbct::sqltext("DSN=demo;FAST_INSERT=TRUE"),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << text(SQL_HANDLE_DBC, con_);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &st_), SQL_SUCCESS);
    }
    void TearDown() override
    {
        if (st_ != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st_);
        }
        SQLDisconnect(con_);
        SQLFreeHandle(SQL_HANDLE_DBC, con_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    static std::string text(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT rec = 1)
    {
        SQLCHAR state[6] = {0}, msg[1100] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(kind, h, rec, state, &native, msg, sizeof(msg), &len);
        return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
               reinterpret_cast<char*>(msg);
    }
    void run(const std::string& sql)
    {
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
        SQLRETURN rc = SQLExecDirect(h, odbct::sqltext(sql), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << text(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // The rows of a query as "a|b|..." lines, read on a statement of their own.
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> out;
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, odbct::sqltext(sql), SQL_NTS)))
            << sql << ": " << text(SQL_HANDLE_STMT, h);
        SQLSMALLINT n = 0;
        SQLNumResultCols(h, &n);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            std::string line;
            for (SQLSMALLINT c = 1; c <= n; c++) {
                char buf[128] = {0};
                SQLLEN ind = 0;
                SQLGetData(h, c, SQL_C_CHAR, buf, sizeof(buf), &ind);
                line += (c > 1 ? "|" : "") + std::string(ind == SQL_NULL_DATA ? "NULL" : buf);
            }
            out.push_back(line);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return out;
    }
    std::string count(const std::string& table)
    {
        std::vector<std::string> r = rows("SELECT COUNT(*) FROM " + table);
        return r.empty() ? std::string() : r[0];
    }
    SQLRETURN prepare(const char* sql) { return SQLPrepare(st_, odbct::sqltext(sql), SQL_NTS); }
    void array_size(SQLULEN n)
    {
        ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0),
                  SQL_SUCCESS);
    }

    static inline odbct::DemoServer* server_ = nullptr;
    static inline std::string* dir_ = nullptr;
    static inline std::filesystem::path* old_ = nullptr;
    SQLHENV env_ = nullptr;
    SQLHDBC con_ = nullptr;
    SQLHSTMT st_ = nullptr;
};

TEST_F(FastInsertPeer, ColumnWiseRowsArriveThroughTheLoader)
{
    run("CREATE TABLE fa (a INT, b VARCHAR(16))");
    constexpr int kRows = 500;
    std::vector<SQLINTEGER> a(kRows);
    std::vector<char> b(kRows * 16);
    std::vector<SQLLEN> b_ind(kRows, SQL_NTS);
    for (int r = 0; r < kRows; r++) {
        a[r] = r;
        snprintf(&b[r * 16], 16, "v%d", r);
    }
    b_ind[7] = SQL_NULL_DATA;
    ASSERT_EQ(prepare("INSERT INTO fa VALUES (?, ?)"), SQL_SUCCESS);
    array_size(kRows);
    ASSERT_EQ(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a.data(), 4,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 16, 0, b.data(),
                               16, b_ind.data()),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    SQLLEN n = 0;
    EXPECT_EQ(SQLRowCount(st_, &n), SQL_SUCCESS);
    EXPECT_EQ(n, kRows);
    // The load is finished when fast insert ends; its rows are committed on this
    // connection by the loader, outside the application's transaction.
    ASSERT_EQ(SQLSetConnectAttr(con_, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    ASSERT_EQ(prepare("SELECT 1"), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    SQLEndTran(SQL_HANDLE_DBC, con_, SQL_ROLLBACK);
    EXPECT_EQ(count("fa"), "500");
    EXPECT_EQ(rows("SELECT a, b FROM fa WHERE a IN (0, 7, 499) ORDER BY a"),
              (std::vector<std::string>{"0|v0", "7|NULL", "499|v499"}));
    SQLSetConnectAttr(con_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
}

TEST_F(FastInsertPeer, RowWiseArraysAndDateEscapesGoTheNormalWay)
{
    run("CREATE TABLE fb (a INT, d DATE)");
    struct Row {
        SQLINTEGER a;
        SQLLEN a_ind;
        char d[24];
        SQLLEN d_ind;
    };
    Row rw[3] = {{1, 0, "2024-01-01", SQL_NTS},
                 {2, 0, "2024-01-02", SQL_NTS},
                 {3, 0, "2024-01-03", SQL_NTS}};
    ASSERT_EQ(prepare("INSERT INTO fb VALUES (?, ?)"), SQL_SUCCESS);
    array_size(3);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
    SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rw[0].a, 4,
                     &rw[0].a_ind);
    SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, rw[0].d, 24,
                     &rw[0].d_ind);
    ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(count("fb"), "3");  // at once: no loader held them

    // Column-wise with an escape in one row.
    SQLFreeStmt(st_, SQL_RESET_PARAMS);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLINTEGER a[2] = {4, 5};
    char d[2][24] = {"2024-02-01", "{d '2024-02-02'}"};
    ASSERT_EQ(prepare("INSERT INTO fb VALUES (?, ?)"), SQL_SUCCESS);
    array_size(2);
    SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a, 4, nullptr);
    SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, d, 24, nullptr);
    ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(rows("SELECT a, d FROM fb WHERE a >= 4 ORDER BY a"),
              (std::vector<std::string>{"4|2024-02-01", "5|2024-02-02"}));
}

// The loader sends every column an INSERT leaves out as NULL, so the server
// answers that a statement leaving out a column with a declared default does not
// qualify: it executes as it stands, and its rows are those of a connection
// without fast insert, defaults and all.
TEST_F(FastInsertPeer, ColumnsLeftOutKeepTheirDefaultsAsOnTheNormalRoad)
{
    SQLHDBC normal = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &normal), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(normal, nullptr, odbct::sqltext("DSN=demo"), SQL_NTS,
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        << text(SQL_HANDLE_DBC, normal);
    constexpr int kRows = 100;
    std::vector<SQLINTEGER> k(kRows);
    std::vector<char> v(kRows * 20);
    for (int r = 0; r < kRows; r++) {
        k[r] = r;
        snprintf(&v[r * 20], 20, "r%d", r);
    }
    const std::pair<const char*, SQLHDBC> kRoads[] = {{"fd_fast", con_}, {"fd_normal", normal}};
    for (const auto& [table, con] : kRoads) {
        SCOPED_TRACE(table);
        run(std::string("CREATE TABLE ") + table +
            " (k INT, v VARCHAR(20), d INT DEFAULT 7, s VARCHAR(10) DEFAULT 'dflt', n VARCHAR(5))");
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &h), SQL_SUCCESS);
        const std::string sql = std::string("INSERT INTO ") + table + " (k, v) VALUES (?, ?)";
        ASSERT_EQ(SQLPrepare(h, odbct::sqltext(sql.c_str()), SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
                  SQL_SUCCESS);
        SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(), 4,
                         nullptr);
        SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v.data(), 20,
                         nullptr);
        ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << text(SQL_HANDLE_STMT, h);
        SQLLEN n = 0;
        EXPECT_EQ(SQLRowCount(h, &n), SQL_SUCCESS);
        EXPECT_EQ(n, kRows);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    }
    const char kAll[] = "SELECT k, v, d, s, n FROM %s ORDER BY k";
    char q[96];
    snprintf(q, sizeof(q), kAll, "fd_fast");
    const std::vector<std::string> fast = rows(q);
    snprintf(q, sizeof(q), kAll, "fd_normal");
    EXPECT_EQ(fast, rows(q));
    ASSERT_EQ(fast.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(fast[0], "0|r0|7|dflt|NULL");
    EXPECT_EQ(fast[99], "99|r99|7|dflt|NULL");
    SQLDisconnect(normal);
    SQLFreeHandle(SQL_HANDLE_DBC, normal);
}

TEST_F(FastInsertPeer, TwoDateColumnsWithGrownArrays)
{
    run("CREATE TABLE fc (a DATE, b DATE)");
    ASSERT_EQ(prepare("INSERT INTO fc VALUES (?, ?)"), SQL_SUCCESS);
    int total = 0;
    for (int n : {3, 1000, 10}) {
        std::vector<SQL_DATE_STRUCT> a(n), b(n);
        for (int r = 0; r < n; r++) {
            a[r] = {2001, 2, static_cast<SQLUSMALLINT>(r % 28 + 1)};
            b[r] = {2002, 3, static_cast<SQLUSMALLINT>(r % 28 + 1)};
        }
        array_size(n);
        SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, a.data(),
                         0, nullptr);
        SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, b.data(),
                         0, nullptr);
        ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
        total += n;
    }
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    st_ = nullptr;
    EXPECT_EQ(count("fc"), std::to_string(total));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM fc WHERE a = '2001-02-28' AND b = '2002-03-28'"),
              (std::vector<std::string>{"35"}));
}

}  // namespace
