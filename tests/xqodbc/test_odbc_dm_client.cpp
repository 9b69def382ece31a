// A C client linked with unixODBC's driver manager (-lodbc), which loads the built
// driver from a temporary odbcinst.ini: explicit descriptors handed through the
// manager, the ODBC 2 fetch with its status array, row arrays, and values given
// at execution, against the demo server on loopback.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "odbc_fixture.h"

namespace {

class DmClient : public ::testing::Test {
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
    }
    static void TearDownTestSuite()
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        std::filesystem::remove_all(*dir_);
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
        SQLRETURN rc = SQLDriverConnect(con_, nullptr, odbct::sqltext("DSN=demo"), SQL_NTS, nullptr,
                                        0, nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << text(SQL_HANDLE_DBC, con_);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &st_), SQL_SUCCESS);
        run("CREATE TABLE IF NOT EXISTS m (a INT)");
        run("DELETE FROM m");
        run("INSERT INTO m VALUES (1), (2), (3)");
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
    static std::string text(SQLSMALLINT kind, SQLHANDLE h)
    {
        SQLCHAR state[6] = {0}, msg[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof(msg), &len);
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(msg);
    }
    void run(const char* sql)
    {
        SQLRETURN rc = SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << text(SQL_HANDLE_STMT, st_);
        SQLFreeStmt(st_, SQL_CLOSE);
    }

    static odbct::DemoServer* server_;
    static std::string* dir_;
    SQLHENV env_ = nullptr;
    SQLHDBC con_ = nullptr;
    SQLHSTMT st_ = nullptr;
};

odbct::DemoServer* DmClient::server_ = nullptr;
std::string* DmClient::dir_ = nullptr;

TEST_F(DmClient, ExplicitDescriptorsThroughTheManager)
{
    SQLHDESC desc = nullptr, got = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, con_, &desc), SQL_SUCCESS)
        << text(SQL_HANDLE_DBC, con_);
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &got, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(got, desc);
    // Freed while in use: the statement fetches into its own bindings again.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS) << text(SQL_HANDLE_DESC, desc);
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQLBindCol(st_, 1, SQL_C_SLONG, &v, 0, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a FROM m WHERE a = 2"), SQL_NTS),
              SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(v, 2);
}

TEST_F(DmClient, ExtendedFetchFillsItsStatusArray)
{
    SQLINTEGER a[10] = {0};
    SQLLEN ind[10] = {0};
    SQLUSMALLINT status[10];
    memset(status, 0xEE, sizeof(status));
    SQLULEN rows = 0;
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0),
              SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLBindCol(st_, 1, SQL_C_SLONG, a, 0, ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a FROM m ORDER BY a"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExtendedFetch(st_, SQL_FETCH_NEXT, 0, &rows, status)))
        << text(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(a[0] * 100 + a[1] * 10 + a[2], 123);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(status[i], i < 3 ? SQL_ROW_SUCCESS : SQL_ROW_NOROW) << i;
    }
    EXPECT_EQ(SQLExtendedFetch(st_, SQL_FETCH_NEXT, 0, &rows, status), SQL_NO_DATA);
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(st_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
}

// The manager's own state checks around values given at execution: it passes
// SQLParamData and SQLPutData through while the driver asks for data, and a
// statement that got its data runs and can be used again.
TEST_F(DmClient, DataAtExecutionThroughTheManager)
{
    run("CREATE TABLE IF NOT EXISTS dm_dx (k INT, v VARCHAR(40))");
    run("DELETE FROM dm_dx");
    SQLINTEGER key = 5;
    char token = 0;
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(
        SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
        SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, &token, 0, &ind),
        SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("INSERT INTO dm_dx VALUES (?, ?)"), SQL_NTS),
              SQL_NEED_DATA)
        << text(SQL_HANDLE_STMT, st_);
    SQLPOINTER which = nullptr;
    ASSERT_EQ(SQLParamData(st_, &which), SQL_NEED_DATA) << text(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(which, &token);
    for (const char* piece : {"given ", "at ", "execution"}) {
        ASSERT_EQ(SQLPutData(st_, const_cast<char*>(piece), SQL_NTS), SQL_SUCCESS)
            << text(SQL_HANDLE_STMT, st_);
    }
    ASSERT_EQ(SQLParamData(st_, &which), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    SQLFreeStmt(st_, SQL_RESET_PARAMS);
    char v[41] = {0};
    SQLLEN vind = 0;
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT v FROM dm_dx WHERE k = 5"), SQL_NTS),
              SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, v, sizeof(v), &vind), SQL_SUCCESS);
    EXPECT_STREQ(v, "given at execution");
}

bool
mapped(const char* soname)
{
    void* h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        dlclose(h);
    }
    return h != nullptr;
}

// The driver reads data sources through the installer library of the manager that
// loaded it, also where iODBC's is installed beside it, and that library stays
// mapped when the manager unloads the driver at disconnect: its caches of parsed
// ini files stay reachable instead of leaking, and the manager's next load of the
// driver finds it in place.
TEST_F(DmClient, TheManagersInstallerOutlivesTheDriver)
{
    EXPECT_TRUE(mapped("libodbcinst.so.2"));
    EXPECT_FALSE(mapped("libiodbcinst.so.2"));
    TearDown();
    EXPECT_TRUE(mapped("libodbcinst.so.2"));
    st_ = nullptr;
    SetUp();
    run("SELECT a FROM m");
}

}  // namespace
