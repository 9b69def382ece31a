// Fast insert through unixODBC's driver manager (-lodbc) into the demo server, with
// FAST_INSERT on: row-wise arrays and a date escape take the normal execute, their
// rows there at once.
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

}  // namespace
