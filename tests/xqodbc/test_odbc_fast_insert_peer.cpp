// Fast insert through unixODBC's driver manager (-lodbc) into the demo server: the
// rows of column-wise arrays go through the loader and are read back once fast
// insert ends; row-wise arrays and a date escape take the normal execute; two DATE
// columns whose arrays grow; binary, VARBINARY and BLOB columns from every C type
// fast insert takes, and number and text columns from unsigned C types, hold what
// the normal execute stores.
#include <sql.h>
#include <sqlext.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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
        if (normal_ != nullptr) {
            SQLDisconnect(normal_);
            SQLFreeHandle(SQL_HANDLE_DBC, normal_);
        }
        if (st_ != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st_);
        }
        SQLDisconnect(con_);
        SQLFreeHandle(SQL_HANDLE_DBC, con_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // A connection of the same data source without fast insert, for what the
    // normal execute stores; TearDown lets it go.
    void connect_normal()
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &normal_), SQL_SUCCESS);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLDriverConnect(normal_, nullptr, odbct::sqltext("DSN=demo"), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << text(SQL_HANDLE_DBC, normal_);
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
    std::vector<std::string> rows(const std::string& sql) { return rows_on(con_, sql); }
    std::vector<std::string> rows_on(SQLHDBC con, const std::string& sql)
    {
        std::vector<std::string> out;
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &h), SQL_SUCCESS);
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
    SQLHDBC normal_ = nullptr;
};

// One parameter's arrays for a C type: rows of octet-length slots and their
// indicators.
struct Param {
    SQLSMALLINT c_type;
    SQLLEN width;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> ind;
};

// Binds k (INTEGER) and the value column, column-wise or row-wise, executes the
// INSERT on its own statement and frees it, which also ends fast insert. The
// return of SQLExecute, or of the first call that failed.
SQLRETURN
insert_rows(SQLHDBC con, const std::string& table, SQLSMALLINT sql_type, SQLULEN col_size,
            const Param& p, bool row_wise)
{
    const SQLULEN n = p.ind.size();
    std::vector<SQLINTEGER> k(n);
    for (SQLULEN r = 0; r < n; r++) {
        k[r] = static_cast<SQLINTEGER>(r + 1);
    }
    // Row-wise: {k, k indicator, value, value indicator} per row.
    const size_t v_at = 16;
    const size_t ind_at = v_at + ((static_cast<size_t>(p.width) + 7) & ~size_t{7});
    const size_t row = ind_at + sizeof(SQLLEN);
    std::vector<unsigned char> rows(row_wise ? row * n : 0);
    for (SQLULEN r = 0; row_wise && r < n; r++) {
        unsigned char* at = rows.data() + r * row;
        memcpy(at, &k[r], sizeof(SQLINTEGER));
        SQLLEN four = 4;
        memcpy(at + 8, &four, sizeof(SQLLEN));
        memcpy(at + v_at, p.data.data() + r * p.width, static_cast<size_t>(p.width));
        memcpy(at + ind_at, &p.ind[r], sizeof(SQLLEN));
    }
    SQLHSTMT h = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_STMT, con, &h) != SQL_SUCCESS) {
        return SQL_ERROR;
    }
    const std::string sql = "INSERT INTO " + table + " VALUES (?, ?)";
    SQLRETURN rc = SQLPrepare(h, odbct::sqltext(sql.c_str()), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
    }
    if (SQL_SUCCEEDED(rc) && row_wise) {
        rc = SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(row), 0);
    }
    auto* data = const_cast<unsigned char*>(p.data.data());
    auto* ind = const_cast<SQLLEN*>(p.ind.data());
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                              row_wise ? static_cast<void*>(rows.data()) : k.data(), 4,
                              row_wise ? reinterpret_cast<SQLLEN*>(rows.data() + 8) : nullptr);
    }
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLBindParameter(h, 2, SQL_PARAM_INPUT, p.c_type, sql_type, col_size, 0,
                              row_wise ? static_cast<void*>(rows.data() + v_at) : data, p.width,
                              row_wise ? reinterpret_cast<SQLLEN*>(rows.data() + ind_at) : ind);
    }
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLExecute(h);
    }
    const SQLRETURN freed = SQLFreeHandle(SQL_HANDLE_STMT, h);
    return SQL_SUCCEEDED(rc) ? freed : rc;
}

// Rows as "k|hex" lines (NULL for a null value), read as bytes whatever their
// length.
std::vector<std::string>
rows_as_hex(SQLHDBC con, const std::string& table)
{
    std::vector<std::string> out;
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &h), SQL_SUCCESS);
    const std::string sql = "SELECT k, y FROM " + table + " ORDER BY k";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, odbct::sqltext(sql.c_str()), SQL_NTS))) << sql;
    while (SQL_SUCCEEDED(SQLFetch(h))) {
        SQLINTEGER k = 0;
        SQLLEN kind = 0;
        SQLGetData(h, 1, SQL_C_SLONG, &k, 0, &kind);
        unsigned char buf[4096];
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(h, 2, SQL_C_BINARY, buf, sizeof(buf), &ind);
        std::string line = std::to_string(k) + "|";
        if (!SQL_SUCCEEDED(rc)) {
            line += "error";
        } else if (ind == SQL_NULL_DATA) {
            line += "NULL";
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            for (SQLLEN i = 0; i < ind && i < static_cast<SQLLEN>(sizeof(buf)); i++) {
                line += kHex[buf[i] >> 4];
                line += kHex[buf[i] & 15];
            }
        }
        out.push_back(line);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return out;
}

// Rows as "k|text" lines (NULL for a null value).
std::vector<std::string>
rows_as_text(SQLHDBC con, const std::string& table)
{
    std::vector<std::string> out;
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &h), SQL_SUCCESS);
    const std::string sql = "SELECT k, y FROM " + table + " ORDER BY k";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, odbct::sqltext(sql.c_str()), SQL_NTS))) << sql;
    while (SQL_SUCCEEDED(SQLFetch(h))) {
        char k[16] = {0}, y[128] = {0};
        SQLLEN kind = 0, ind = 0;
        SQLGetData(h, 1, SQL_C_CHAR, k, sizeof(k), &kind);
        SQLGetData(h, 2, SQL_C_CHAR, y, sizeof(y), &ind);
        out.push_back(std::string(k) + "|" + (ind == SQL_NULL_DATA ? "NULL" : y));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return out;
}

// n slots of one C type, each row written by fill(row, slot) and given its
// indicator.
Param
param(SQLSMALLINT c_type, SQLLEN width, std::vector<SQLLEN> ind,
      const std::function<void(size_t, unsigned char*)>& fill)
{
    Param p{c_type, width, std::vector<unsigned char>(ind.size() * width), std::move(ind)};
    for (size_t r = 0; r < p.ind.size(); r++) {
        if (p.ind[r] != SQL_NULL_DATA) {
            fill(r, p.data.data() + r * width);
        }
    }
    return p;
}

template <typename T>
Param
numbers(SQLSMALLINT c_type, std::vector<T> v)
{
    std::vector<SQLLEN> ind(v.size() + 1, static_cast<SQLLEN>(sizeof(T)));
    ind[2] = SQL_NULL_DATA;
    v.insert(v.begin() + 2, T{});
    return param(c_type, sizeof(T), ind,
                 [&](size_t r, unsigned char* at) { memcpy(at, &v[r], sizeof(T)); });
}

// Every C type fast insert takes, with NULLs, and empty and full-length values
// where the type has a length.
std::vector<std::pair<std::string, Param>>
params_for(SQLULEN full)
{
    std::vector<std::pair<std::string, Param>> out;
    const SQLLEN width = static_cast<SQLLEN>(full);
    const std::vector<std::vector<unsigned char>> bytes = {{0x01}, {0x02, 0x02}, {0xFF, 0x00, 0x7F},
                                                           {},     {},           {}};
    std::vector<SQLLEN> bind = {1, 2, 3, 0, SQL_NULL_DATA, width};
    out.emplace_back("SQL_C_BINARY",
                     param(SQL_C_BINARY, width, bind, [&](size_t r, unsigned char* at) {
                         if (r == 5) {
                             for (SQLLEN i = 0; i < width; i++) {
                                 at[i] = static_cast<unsigned char>(0x80 + i);
                             }
                         } else if (!bytes[r].empty()) {
                             memcpy(at, bytes[r].data(), bytes[r].size());
                         }
                     }));
    // DEFAULT stands for the binary type with a binary column.
    Param dflt = out.back().second;
    dflt.c_type = SQL_C_DEFAULT;
    out.emplace_back("SQL_C_DEFAULT", dflt);
    const std::vector<std::string> hex = {"01", "0202", "FF007F",
                                          "",   "",     std::string(2 * full, 'A')};
    out.emplace_back(
        "SQL_C_CHAR",
        param(SQL_C_CHAR, 2 * width + 1, {2, 4, SQL_NTS, 0, SQL_NULL_DATA, SQL_NTS},
              [&](size_t r, unsigned char* at) { memcpy(at, hex[r].c_str(), hex[r].size() + 1); }));
    out.emplace_back("SQL_C_STINYINT", numbers<int8_t>(SQL_C_STINYINT, {1, -2, 127}));
    out.emplace_back("SQL_C_UTINYINT", numbers<uint8_t>(SQL_C_UTINYINT, {1, 200, 255}));
    out.emplace_back("SQL_C_SSHORT", numbers<int16_t>(SQL_C_SSHORT, {1, -2, 32767}));
    out.emplace_back("SQL_C_USHORT", numbers<uint16_t>(SQL_C_USHORT, {1, 2, 65535}));
    out.emplace_back("SQL_C_SLONG", numbers<int32_t>(SQL_C_SLONG, {1, -2, 2147483647}));
    out.emplace_back("SQL_C_ULONG", numbers<uint32_t>(SQL_C_ULONG, {1, 2, 4000000000u}));
    out.emplace_back("SQL_C_SBIGINT", numbers<int64_t>(SQL_C_SBIGINT, {1, -2, 1LL << 40}));
    out.emplace_back("SQL_C_UBIGINT", numbers<uint64_t>(SQL_C_UBIGINT, {1, 2, 1ULL << 40}));
    out.emplace_back("SQL_C_FLOAT", numbers<float>(SQL_C_FLOAT, {1.5f, -2.25f, 0.0f}));
    out.emplace_back("SQL_C_DOUBLE", numbers<double>(SQL_C_DOUBLE, {1.5, -2.25, 1e300}));
    out.emplace_back(
        "SQL_C_TYPE_DATE",
        numbers<SQL_DATE_STRUCT>(SQL_C_TYPE_DATE, {{2024, 1, 31}, {1999, 12, 1}, {1, 1, 1}}));
    out.emplace_back(
        "SQL_C_TYPE_TIME",
        numbers<SQL_TIME_STRUCT>(SQL_C_TYPE_TIME, {{0, 0, 0}, {23, 59, 59}, {12, 0, 1}}));
    out.emplace_back(
        "SQL_C_TYPE_TIMESTAMP",
        numbers<SQL_TIMESTAMP_STRUCT>(SQL_C_TYPE_TIMESTAMP, {{2024, 2, 29, 23, 59, 58, 5000000},
                                                             {1970, 1, 1, 0, 0, 0, 0},
                                                             {2000, 6, 15, 12, 30, 0, 999999999}}));
    return out;
}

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
    // The execute committed its rows before it returned, as autocommit asks: a
    // rollback once autocommit is off takes none of them back.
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
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    constexpr int kRows = 100;
    std::vector<SQLINTEGER> k(kRows);
    std::vector<char> v(kRows * 20);
    for (int r = 0; r < kRows; r++) {
        k[r] = r;
        snprintf(&v[r * 20], 20, "r%d", r);
    }
    const std::pair<const char*, SQLHDBC> kRoads[] = {{"fd_fast", con_}, {"fd_normal", normal_}};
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

// Binary, VARBINARY and BLOB columns from each C type fast insert takes, bound
// column-wise and row-wise: the fast connection's table holds, row for row, what
// the normal execute stores, NULLs, empty and full-length values included.
TEST_F(FastInsertPeer, BinaryColumnsHoldWhatTheNormalRoadStores)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    struct Column {
        const char* decl;
        SQLSMALLINT sql_type;
        SQLULEN size;
    };
    const Column kColumns[] = {
        {"BINARY(6)", SQL_BINARY, 6},
        {"VARBINARY(300)", SQL_VARBINARY, 300},
        {"BLOB", SQL_LONGVARBINARY, 400},
    };
    int n = 0;
    int stored = 0;
    for (const Column& col : kColumns) {
        for (const auto& [name, p] : params_for(col.size)) {
            for (bool row_wise : {false, true}) {
                const std::string what =
                    std::string(col.decl) + " from " + name + (row_wise ? " row-wise" : "");
                SCOPED_TRACE(what);
                const std::string fast = "fb_" + std::to_string(n) + "_f";
                const std::string slow = "fb_" + std::to_string(n) + "_n";
                n++;
                for (const std::string& t : {fast, slow}) {
                    run("CREATE TABLE " + t + " (k INTEGER, y " + col.decl + ")");
                }
                const SQLRETURN nr =
                    insert_rows(normal_, slow, col.sql_type, col.size, p, row_wise);
                // The pairs the normal execute refuses (numbers and date-times into a
                // binary column) are not compared: the loader's own casts take them.
                if (!SQL_SUCCEEDED(nr)) {
                    continue;
                }
                const SQLRETURN fr = insert_rows(con_, fast, col.sql_type, col.size, p, row_wise);
                EXPECT_TRUE(SQL_SUCCEEDED(fr)) << fr;
                const std::vector<std::string> want = rows_as_hex(normal_, slow);
                EXPECT_EQ(rows_as_hex(con_, fast), want);
                for (const std::string& line : want) {
                    stored += line.find("|NULL") == std::string::npos ? 1 : 0;
                }
            }
        }
    }
    // The normal road stores values, not only NULLs.
    EXPECT_GE(stored, 90);
}

// Unsigned values above the signed range of their width keep their value on the
// way through the loader: number and text columns hold what the normal execute
// stores.
TEST_F(FastInsertPeer, UnsignedValuesKeepTheirValue)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    struct Column {
        const char* decl;
        SQLSMALLINT sql_type;
        SQLULEN size;
    };
    const Column kColumns[] = {
        {"SMALLINT", SQL_SMALLINT, 5},   {"INTEGER", SQL_INTEGER, 10},
        {"BIGINT", SQL_BIGINT, 19},      {"DOUBLE", SQL_DOUBLE, 15},
        {"DEC(30, 0)", SQL_DECIMAL, 30}, {"VARCHAR(40)", SQL_VARCHAR, 40},
    };
    const std::pair<const char*, Param> kParams[] = {
        {"SQL_C_UTINYINT", numbers<uint8_t>(SQL_C_UTINYINT, {1, 200, 255})},
        {"SQL_C_USHORT", numbers<uint16_t>(SQL_C_USHORT, {1, 40000, 65535})},
        {"SQL_C_ULONG", numbers<uint32_t>(SQL_C_ULONG, {1, 3000000000u, 4294967295u})},
        {"SQL_C_UBIGINT",
         numbers<uint64_t>(SQL_C_UBIGINT, {1, 1ULL << 63, 18446744073709551615ULL})},
        {"SQL_C_UBIGINT in range", numbers<uint64_t>(SQL_C_UBIGINT, {0, 7, 9007199254740993ULL})},
    };
    int n = 0;
    int compared = 0;
    for (const Column& col : kColumns) {
        for (const auto& [name, p] : kParams) {
            SCOPED_TRACE(std::string(col.decl) + " from " + name);
            const std::string fast = "fu_" + std::to_string(n) + "_f";
            const std::string slow = "fu_" + std::to_string(n) + "_n";
            n++;
            for (const std::string& t : {fast, slow}) {
                run("CREATE TABLE " + t + " (k INTEGER, y " + col.decl + ")");
            }
            // A value the column cannot hold fails the normal execute as a whole.
            if (!SQL_SUCCEEDED(insert_rows(normal_, slow, col.sql_type, col.size, p, false))) {
                continue;
            }
            EXPECT_TRUE(SQL_SUCCEEDED(insert_rows(con_, fast, col.sql_type, col.size, p, false)));
            EXPECT_EQ(rows_as_text(con_, fast), rows_as_text(normal_, slow));
            compared++;
        }
    }
    EXPECT_GE(compared, 15);
}

}  // namespace

namespace {

// The rows of a 4-row array the table refuses in part: the third row's INTEGER is
// beyond SMALLINT, the fourth row's text is beyond VARCHAR(5) and its bytes beyond
// VARBINARY(4).
struct RefusedRow {
    SQLINTEGER k;
    SQLINTEGER s;
    char v[16];
    unsigned char b[8];
    SQLLEN b_len;
};
const RefusedRow kRefusedRows[] = {
    {1, 10, "ab", {1, 2}, 2},
    {2, 20, "abcde", {1, 2, 3, 4}, 4},
    {3, 40000, "c", {3}, 1},
    {4, 40, "toolong", {1, 2, 3, 4, 5}, 5},
};

}  // namespace

// An array whose last two rows the table refuses, bound column-wise (through the
// loader) and row-wise (the normal execute): the call does not answer SQL_SUCCESS
// and the status array marks the refused rows. Through the loader the other rows
// are stored, each refused row has a record with its number, the status array,
// row count and rows processed give the rows stored, and no bad or log file lands
// in the working folder; the normal execute fails and stores none of them.
TEST_F(FastInsertPeer, RefusedRowsAreReportedAndNotCounted)
{
    constexpr SQLULEN kRows = 4;
    for (bool row_wise : {false, true}) {
        SCOPED_TRACE(row_wise ? "row-wise" : "column-wise");
        const std::string table = row_wise ? "rr_row" : "rr_col";
        run("CREATE TABLE " + table + " (k INTEGER, s SMALLINT, v VARCHAR(5), b VARBINARY(4))");
        SQLINTEGER k[kRows], s[kRows];
        char v[kRows][16];
        unsigned char b[kRows][8];
        SQLLEN v_ind[kRows], b_ind[kRows];
        for (SQLULEN r = 0; r < kRows; r++) {
            k[r] = kRefusedRows[r].k;
            s[r] = kRefusedRows[r].s;
            memcpy(v[r], kRefusedRows[r].v, sizeof(v[r]));
            memcpy(b[r], kRefusedRows[r].b, sizeof(b[r]));
            v_ind[r] = SQL_NTS;
            b_ind[r] = kRefusedRows[r].b_len;
        }
        struct Row {
            SQLINTEGER k, s;
            char v[16];
            unsigned char b[8];
            SQLLEN v_ind, b_ind;
        };
        Row packed[kRows];
        for (SQLULEN r = 0; r < kRows; r++) {
            packed[r] = {k[r], s[r], {}, {}, v_ind[r], b_ind[r]};
            memcpy(packed[r].v, v[r], sizeof(v[r]));
            memcpy(packed[r].b, b[r], sizeof(b[r]));
        }
        SQLUSMALLINT status[kRows] = {99, 99, 99, 99};
        SQLULEN processed = 99;
        ASSERT_EQ(prepare(("INSERT INTO " + table + " VALUES (?, ?, ?, ?)").c_str()), SQL_SUCCESS);
        array_size(kRows);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        SQLSetStmtAttr(
            st_, SQL_ATTR_PARAM_BIND_TYPE,
            reinterpret_cast<SQLPOINTER>(row_wise ? sizeof(Row) : SQL_PARAM_BIND_BY_COLUMN), 0);
        Row& r0 = packed[0];
        ASSERT_EQ(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                   row_wise ? static_cast<void*>(&r0.k) : k, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                   row_wise ? static_cast<void*>(&r0.s) : s, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(st_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 16, 0,
                                   row_wise ? static_cast<void*>(r0.v) : v, 16,
                                   row_wise ? &r0.v_ind : v_ind),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(st_, 4, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 8, 0,
                                   row_wise ? static_cast<void*>(r0.b) : b, 8,
                                   row_wise ? &r0.b_ind : b_ind),
                  SQL_SUCCESS);
        const SQLRETURN rc = SQLExecute(st_);
        EXPECT_TRUE(rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) << rc;
        std::vector<SQLLEN> refused;
        for (SQLSMALLINT rec = 1;; rec++) {
            SQLLEN row = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, st_, rec, SQL_DIAG_ROW_NUMBER, &row,
                                               0, nullptr))) {
                break;
            }
            if (row > 0) {
                refused.push_back(row);
            }
        }
        const std::string stored = count(table);
        // After SQL_ERROR the driver manager refuses SQLRowCount.
        if (rc != SQL_ERROR) {
            SQLLEN rowcount = -1;
            EXPECT_EQ(SQLRowCount(st_, &rowcount), SQL_SUCCESS);
            EXPECT_EQ(std::to_string(rowcount), stored);
        }
        SQLULEN marked_success = 0;
        for (SQLULEN r = 0; r < kRows; r++) {
            marked_success += status[r] == SQL_PARAM_SUCCESS ? 1 : 0;
        }
        EXPECT_NE(status[2], SQL_PARAM_SUCCESS);
        EXPECT_NE(status[3], SQL_PARAM_SUCCESS);
        if (row_wise) {
            // The normal execute stops at the first refused row and sends nothing.
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(stored, "0");
            EXPECT_EQ(status[2], SQL_PARAM_ERROR);
        } else {
            EXPECT_EQ(std::to_string(marked_success), stored);
            // Every row was processed, the refused ones with them.
            EXPECT_EQ(processed, kRows);
            EXPECT_EQ(status[3], SQL_PARAM_ERROR);
            EXPECT_EQ(stored, "2");
            EXPECT_EQ(refused, (std::vector<SQLLEN>{3, 4}));
            EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
            EXPECT_EQ(status[1], SQL_PARAM_SUCCESS);
            EXPECT_EQ(rows("SELECT k FROM " + table + " ORDER BY k"),
                      (std::vector<std::string>{"1", "2"}));
        }
        EXPECT_EQ(SQLFreeStmt(st_, SQL_RESET_PARAMS), SQL_SUCCESS);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    }
    // Also once fast insert ended.
    SQLFreeHandle(SQL_HANDLE_STMT, st_);
    st_ = nullptr;
    for (const char* name : {"fldr.bad", "fldr.log", "xqfldr.log"}) {
        EXPECT_FALSE(std::filesystem::exists(*dir_ + "/" + name)) << name;
    }
}

// A binary value bound without an indicator array ends at its first zero byte,
// through the loader as through the normal execute.
TEST_F(FastInsertPeer, BinaryWithoutAnIndicatorEndsAtItsFirstZero)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    constexpr SQLULEN kRows = 2;
    SQLINTEGER k[kRows] = {1, 2};
    unsigned char y[kRows][16] = {{'a', 'b', 'A'}, {'x'}};
    for (SQLHDBC con : {con_, normal_}) {
        const std::string table = con == con_ ? "bn_fast" : "bn_normal";
        run("CREATE TABLE " + table + " (k INTEGER, y VARBINARY(16))");
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &h), SQL_SUCCESS);
        ASSERT_EQ(SQLPrepare(h, odbct::sqltext(("INSERT INTO " + table + " VALUES (?, ?)").c_str()),
                             SQL_NTS),
                  SQL_SUCCESS);
        SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
        SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k, 0, nullptr);
        SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 16, 0, y, 16, nullptr);
        EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << text(SQL_HANDLE_STMT, h);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    }
    EXPECT_EQ(rows_as_hex(con_, "bn_normal"), (std::vector<std::string>{"1|616241", "2|78"}));
    EXPECT_EQ(rows_as_hex(con_, "bn_fast"), rows_as_hex(con_, "bn_normal"));
}

// SQLCancel from a second thread 0 to 8 ms into the second of three executes of
// 20,000 column-wise rows, and later ones that reach the loader's send, on the
// executing statement and on another, idle statement of the connection: the rows
// stored are the rows the executes reported stored (their status arrays),
// an execute that answered SQL_SUCCESS has all its rows, and every cancel and the
// end of fast insert succeed.
TEST_F(FastInsertPeer, ACancelKeepsTheRowsTheExecutesReported)
{
    constexpr SQLULEN kRows = 20000;
    std::vector<SQLINTEGER> k(kRows);
    std::vector<char> v(kRows * 8);
    for (SQLULEN r = 0; r < kRows; r++) {
        k[r] = static_cast<SQLINTEGER>(r);
        snprintf(&v[r * 8], 8, "v%05u", static_cast<unsigned>(r % 100000));
    }
    std::vector<SQLUSMALLINT> status(kRows);
    SQLULEN processed = 0;
    int n = 0;
    int cut = 0;
    for (bool other : {false, true}) {
        for (int delay_ms : {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64, 96, 128, 192}) {
            SCOPED_TRACE(std::string(other ? "another statement" : "the executing statement") +
                         ", " + std::to_string(delay_ms) + " ms");
            const std::string table = "fc_" + std::to_string(n++);
            run("CREATE TABLE " + table + " (k INTEGER, v VARCHAR(8))");
            SQLHSTMT idle = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &idle), SQL_SUCCESS);
            ASSERT_EQ(prepare(("INSERT INTO " + table + " VALUES (?, ?)").c_str()), SQL_SUCCESS);
            array_size(kRows);
            SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
            SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
            SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(), 0,
                             nullptr);
            SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, v.data(), 8,
                             nullptr);
            int64_t reported = 0;
            for (int e = 0; e < 3; e++) {
                std::thread canceller;
                std::atomic<SQLRETURN> cancelled{SQL_SUCCESS};
                if (e == 1) {
                    canceller = std::thread([&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                        cancelled = SQLCancel(other ? idle : st_);
                    });
                }
                processed = 99999;
                const SQLRETURN rc = SQLExecute(st_);
                if (canceller.joinable()) {
                    canceller.join();
                }
                EXPECT_TRUE(SQL_SUCCEEDED(cancelled.load())) << cancelled.load();
                // A cancelled execute leaves the statement prepared for the driver
                // manager, which then refuses SQLRowCount: the status array is what
                // the call reported stored. Rows processed count every row handed
                // to the loader, stored or not; none when it got none.
                int64_t marked = 0;
                for (SQLUSMALLINT st : status) {
                    marked += st == SQL_PARAM_SUCCESS ? 1 : 0;
                }
                EXPECT_TRUE(processed == kRows || (processed == 0 && marked == 0))
                    << processed << " " << marked << " " << text(SQL_HANDLE_STMT, st_, 2);
                if (rc == SQL_SUCCESS) {
                    EXPECT_EQ(processed, kRows) << e;
                    SQLLEN count = -1;
                    if (e != 1 || other) {
                        EXPECT_EQ(SQLRowCount(st_, &count), SQL_SUCCESS);
                        EXPECT_EQ(count, static_cast<SQLLEN>(kRows));
                    }
                } else {
                    cut++;
                    if (cut == 1) {
                        RecordProperty("cut_by", text(SQL_HANDLE_STMT, st_, 2));
                    }
                }
                reported += marked;
            }
            EXPECT_EQ(SQLFreeStmt(st_, SQL_RESET_PARAMS), SQL_SUCCESS);
            SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
            SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
            // Ends fast insert on this statement.
            EXPECT_EQ(prepare("SELECT 1"), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
            SQLFreeStmt(st_, SQL_CLOSE);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, idle), SQL_SUCCESS);
            EXPECT_EQ(count(table), std::to_string(reported));
        }
    }
    // How many executes the cancels cut short varies with the machine.
    RecordProperty("executes_cut", cut);
}

namespace {

// Entries of a folder (0 when it cannot be read).
size_t
entries(const std::string& dir)
{
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        n++;
    }
    return n;
}

}  // namespace

// Executes of 10 rows, one of 5,000 between them, and 10 rows again on one
// prepared statement: every execute has its rows stored when it returns (another
// session counts them), and one loader serves them all, its threads and private
// folder made at the first execute and gone when the statement is freed.
TEST_F(FastInsertPeer, ManySmallExecutesShareOneLoader)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    const std::string tmp = odbct::make_temp_dir();
    odbct::EnvVar tmpdir("TMPDIR", tmp);
    run("CREATE TABLE ms (k INTEGER, v VARCHAR(8))");
    constexpr SQLULEN kBig = 5000;
    std::vector<SQLINTEGER> k(kBig);
    std::vector<char> v(kBig * 8);
    std::vector<SQLUSMALLINT> status(kBig);
    SQLULEN processed = 0;
    ASSERT_EQ(prepare("INSERT INTO ms VALUES (?, ?)"), SQL_SUCCESS);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(), 0, nullptr);
    SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, v.data(), 8, nullptr);
    auto other_count = [&] {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, normal_, &h), SQL_SUCCESS);
        SQLBIGINT n = -1;
        SQLLEN ind = 0;
        if (!SQL_SUCCEEDED(SQLExecDirect(h, odbct::sqltext("SELECT COUNT(*) FROM ms"), SQL_NTS)) ||
            !SQL_SUCCEEDED(SQLFetch(h)) ||
            !SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_SBIGINT, &n, 0, &ind))) {
            n = -1;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return static_cast<int64_t>(n);
    };
    int64_t stored = 0;
    size_t threads = 0;
    for (int e = 0; e < 101; e++) {
        SCOPED_TRACE("execute " + std::to_string(e));
        const SQLULEN rows = e == 50 ? kBig : 10;
        for (SQLULEN r = 0; r < rows; r++) {
            k[r] = static_cast<SQLINTEGER>(stored + static_cast<int64_t>(r));
            snprintf(&v[r * 8], 8, "e%d", e);
        }
        array_size(rows);
        ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
        SQLLEN n = -1;
        EXPECT_EQ(SQLRowCount(st_, &n), SQL_SUCCESS);
        EXPECT_EQ(n, static_cast<SQLLEN>(rows));
        EXPECT_EQ(processed, rows);
        EXPECT_EQ(std::count(status.begin(), status.begin() + static_cast<std::ptrdiff_t>(rows),
                             SQL_PARAM_SUCCESS),
                  static_cast<std::ptrdiff_t>(rows));
        stored += static_cast<int64_t>(rows);
        if (e % 10 == 0 || e == 50) {
            EXPECT_EQ(other_count(), stored);
        }
        EXPECT_EQ(entries(tmp), 1u) << "the loader's private folder";
        const size_t now = entries("/proc/self/task");
        if (e == 0) {
            threads = now;
        }
        EXPECT_EQ(now, threads) << "threads of the process";
    }
    SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, st_), SQL_SUCCESS);
    st_ = nullptr;
    EXPECT_EQ(entries(tmp), 0u);
    EXPECT_LT(entries("/proc/self/task"), threads);
    EXPECT_EQ(other_count(), stored);
    EXPECT_EQ(
        rows("SELECT COUNT(DISTINCT k), MIN(k), MAX(k) FROM ms"),
        (std::vector<std::string>{std::to_string(stored) + "|0|" + std::to_string(stored - 1)}));
    std::filesystem::remove_all(tmp);
}

// With autocommit off an array execute on a fast-insert connection joins the
// application's transaction between two plain INSERTs, whether it stores its rows
// or fails on a value beyond SMALLINT, and whether fast insert was in use on the
// statement before: another session sees none of it until the commit, and a
// rollback takes all of it back, but nothing an execute committed with autocommit
// on. With autocommit on again the executes commit their rows as they return.
TEST_F(FastInsertPeer, AutocommitOffKeepsTheTransactionWhole)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    struct Case {
        const char* name;
        bool fast_before;  // an execute with autocommit on first
        bool bad;  // the array holds a value beyond SMALLINT
        SQLSMALLINT end;
    };
    const Case cases[] = {
        {"commit", false, false, SQL_COMMIT},
        {"rollback", false, false, SQL_ROLLBACK},
        {"failing execute, commit", false, true, SQL_COMMIT},
        {"failing execute, rollback", false, true, SQL_ROLLBACK},
        {"loader in use before, commit", true, false, SQL_COMMIT},
        {"loader in use before, rollback", true, false, SQL_ROLLBACK},
        {"loader in use before, failing execute, rollback", true, true, SQL_ROLLBACK},
    };
    auto other_count = [&](const std::string& table) {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, normal_, &h), SQL_SUCCESS);
        char buf[32] = {0};
        SQLLEN ind = 0;
        const std::string q = "SELECT COUNT(*) FROM " + table;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, odbct::sqltext(q), SQL_NTS)))
            << text(SQL_HANDLE_STMT, h);
        if (SQL_SUCCEEDED(SQLFetch(h))) {
            SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof(buf), &ind);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        SQLEndTran(SQL_HANDLE_DBC, normal_, SQL_COMMIT);
        return std::stoi(buf[0] != '\0' ? buf : "-1");
    };
    auto autocommit = [&](SQLULEN on) {
        ASSERT_EQ(SQLSetConnectAttr(con_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0),
                  SQL_SUCCESS)
            << text(SQL_HANDLE_DBC, con_);
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = "ac_" + std::to_string(n++);
        run("CREATE TABLE " + table + " (k INTEGER, s SMALLINT)");
        SQLINTEGER k[3] = {1, 2, 3};
        SQLINTEGER s[3] = {1, 2, 3};
        ASSERT_EQ(prepare(("INSERT INTO " + table + " VALUES (?, ?)").c_str()), SQL_SUCCESS);
        array_size(3);
        SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k, 0, nullptr);
        SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, s, 0, nullptr);
        int before = 0;
        if (c.fast_before) {
            ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
            before = 3;
        }
        ASSERT_NO_FATAL_FAILURE(autocommit(SQL_AUTOCOMMIT_OFF));
        run("INSERT INTO " + table + " VALUES (100, 0)");
        k[0] = 11;
        k[1] = 12;
        k[2] = 13;
        s[1] = c.bad ? 40000 : 2;
        const SQLRETURN rc = SQLExecute(st_);
        if (c.bad) {
            EXPECT_EQ(rc, SQL_ERROR);
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
        }
        run("INSERT INTO " + table + " VALUES (200, 0)");
        EXPECT_EQ(count(table), std::to_string(before + 2 + (c.bad ? 0 : 3)));
        EXPECT_EQ(other_count(table), before);
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, con_, c.end), SQL_SUCCESS);
        const int kept = before + (c.end == SQL_COMMIT ? 2 + (c.bad ? 0 : 3) : 0);
        EXPECT_EQ(other_count(table), kept);
        ASSERT_NO_FATAL_FAILURE(autocommit(SQL_AUTOCOMMIT_ON));
        s[1] = 2;
        k[0] = 21;
        k[1] = 22;
        k[2] = 23;
        EXPECT_EQ(SQLExecute(st_), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
        EXPECT_EQ(other_count(table), kept + 3);
        SQLFreeStmt(st_, SQL_RESET_PARAMS);
    }
}

// A block of more rows than the server inserts with one statement (groups of
// rows and the rows left over): the fast road stores what the normal execute
// stores, and a duplicate key inside a later group takes the whole execute's rows
// back while the earlier execute's stay.
TEST_F(FastInsertPeer, LongBlocksStoreWhatTheNormalRoadStores)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    constexpr SQLULEN kRows = 137;
    std::vector<SQLINTEGER> k(kRows), n(kRows);
    std::vector<char> s(kRows * 9);
    std::vector<SQL_TIMESTAMP_STRUCT> t(kRows);
    std::vector<double> d(kRows);
    std::vector<SQLLEN> s_ind(kRows, SQL_NTS), n_ind(kRows, 0);
    for (SQLULEN r = 0; r < kRows; r++) {
        k[r] = static_cast<SQLINTEGER>(r + 1);
        n[r] = static_cast<SQLINTEGER>(r * 7919) - 500000;
        snprintf(&s[r * 9], 9, "s%03u", static_cast<unsigned>(r));
        t[r] = {static_cast<SQLSMALLINT>(1990 + r % 40),
                static_cast<SQLUSMALLINT>(1 + r % 12),
                static_cast<SQLUSMALLINT>(1 + r % 28),
                static_cast<SQLUSMALLINT>(r % 24),
                static_cast<SQLUSMALLINT>(r % 60),
                static_cast<SQLUSMALLINT>((r * 7) % 60),
                static_cast<SQLUINTEGER>(r % 3 == 0 ? 0 : r * 1000)};
        d[r] = static_cast<double>(r) / 8.0 - 3.0;
    }
    n_ind[60] = SQL_NULL_DATA;
    s_ind[99] = SQL_NULL_DATA;
    auto insert = [&](SQLHDBC con, const std::string& table) {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &h), SQL_SUCCESS);
        SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
        SQLRETURN rc = SQLPrepare(
            h, odbct::sqltext("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)"), SQL_NTS);
        SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(), 0,
                         nullptr);
        SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, n.data(), 0,
                         n_ind.data());
        SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, s.data(), 9,
                         s_ind.data());
        SQLBindParameter(h, 4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6,
                         t.data(), 0, nullptr);
        SQLBindParameter(h, 5, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, d.data(), 0,
                         nullptr);
        if (SQL_SUCCEEDED(rc)) {
            rc = SQLExecute(h);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return rc;
    };
    for (const char* table : {"lb_f", "lb_n"}) {
        run(std::string("CREATE TABLE ") + table +
            " (k INTEGER PRIMARY KEY, n INT, s VARCHAR(8), t TIMESTAMP, d DOUBLE)");
    }
    ASSERT_EQ(insert(normal_, "lb_n"), SQL_SUCCESS);
    ASSERT_EQ(insert(con_, "lb_f"), SQL_SUCCESS);
    const std::string all = "SELECT k, n, s, t, d, typeof(t) FROM ";
    const std::vector<std::string> want = rows(all + "lb_n ORDER BY k");
    ASSERT_EQ(want.size(), kRows);
    EXPECT_EQ(rows(all + "lb_f ORDER BY k"), want);
    // Row 76 (in the second group of the block) takes a key the table holds.
    for (SQLULEN r = 0; r < kRows; r++) {
        k[r] = static_cast<SQLINTEGER>(r + 1 + kRows);
    }
    k[75] = 3;
    EXPECT_NE(insert(con_, "lb_f"), SQL_SUCCESS);
    EXPECT_EQ(rows(all + "lb_f ORDER BY k"), want);
}

namespace {

// One INSERT statement of a connection with 10-row column-wise arrays of (k, v);
// its n-th execute stores the keys base + 10 n to base + 10 n + 9.
struct Inserter {
    static constexpr SQLULEN kRows = 10;
    SQLHSTMT h = nullptr;
    std::string table;
    SQLINTEGER base = 0;
    int stored = 0;  // executes that answered success
    SQLINTEGER k[kRows] = {};
    char v[kRows][8] = {};
    SQLUSMALLINT status[kRows] = {};

    SQLRETURN prepare(SQLHDBC con)
    {
        if (h == nullptr && SQLAllocHandle(SQL_HANDLE_STMT, con, &h) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        const std::string sql = "INSERT INTO " + table + " VALUES (?, ?)";
        SQLRETURN rc = SQLPrepare(h, odbct::sqltext(sql.c_str()), SQL_NTS);
        if (SQL_SUCCEEDED(rc)) {
            rc = SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
        }
        if (SQL_SUCCEEDED(rc)) {
            rc = SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
        }
        if (SQL_SUCCEEDED(rc)) {
            rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k, 0,
                                  nullptr);
        }
        if (SQL_SUCCEEDED(rc)) {
            rc = SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, v, 8,
                                  nullptr);
        }
        return rc;
    }
    SQLRETURN execute()
    {
        for (SQLULEN r = 0; r < kRows; r++) {
            k[r] = base + static_cast<SQLINTEGER>(stored * kRows + r);
            snprintf(v[r], sizeof(v[r]), "s%d", stored);
            status[r] = 99;
        }
        const SQLRETURN rc = SQLExecute(h);
        const bool all = std::all_of(status, status + kRows,
                                     [](SQLUSMALLINT s) { return s == SQL_PARAM_SUCCESS; });
        stored += rc == SQL_SUCCESS && all ? 1 : 0;
        return rc;
    }
    void free()
    {
        if (h != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            h = nullptr;
        }
    }
    // Rows of this statement's keys in its table.
    std::string where() const
    {
        return " WHERE k >= " + std::to_string(base) + " AND k < " + std::to_string(base + 100000);
    }
};

}  // namespace

// Two and three statements of one connection insert into one table or two, each
// executed once before one of them (the first executed, or the last) ends its
// fast insert by SQLFreeHandle, SQLPrepare or SQLExecDirect: the others go on
// executing, a statement prepared again goes on too, every execute answers
// SQL_SUCCESS with every row marked, and every row is stored in its own table. The
// connection holds one load at a time: one private folder at most.
TEST_F(FastInsertPeer, EndingOneStatementsFastInsertLeavesTheOthersWorking)
{
    const std::string tmp = odbct::make_temp_dir();
    odbct::EnvVar tmpdir("TMPDIR", tmp);
    int n_case = 0;
    for (const char* way : {"SQLFreeHandle", "SQLPrepare", "SQLExecDirect"}) {
        for (int tables : {1, 2}) {
            for (int n : {2, 3}) {
                for (bool first : {true, false}) {
                    const int victim = first ? 0 : n - 1;
                    SCOPED_TRACE(std::string(way) + ", " + std::to_string(tables) + " table(s), " +
                                 std::to_string(n) + " statements, ending statement " +
                                 std::to_string(victim));
                    const std::string prefix = "lo" + std::to_string(n_case++) + "_";
                    for (int t = 0; t < tables; t++) {
                        run("CREATE TABLE " + prefix + std::to_string(t) +
                            " (k INTEGER, v VARCHAR(8))");
                    }
                    std::vector<Inserter> ins(static_cast<size_t>(n));
                    for (int i = 0; i < n; i++) {
                        ins[i].table = prefix + std::to_string(i % tables);
                        ins[i].base = 100000 * (i + 1);
                        ASSERT_TRUE(SQL_SUCCEEDED(ins[i].prepare(con_)))
                            << text(SQL_HANDLE_STMT, ins[i].h);
                    }
                    for (int i = 0; i < n; i++) {
                        ASSERT_EQ(ins[i].execute(), SQL_SUCCESS) << text(SQL_HANDLE_STMT, ins[i].h);
                    }
                    EXPECT_LE(entries(tmp), 1u);
                    Inserter& b = ins[static_cast<size_t>(victim)];
                    if (strcmp(way, "SQLFreeHandle") == 0) {
                        b.free();
                    } else if (strcmp(way, "SQLPrepare") == 0) {
                        ASSERT_TRUE(SQL_SUCCEEDED(b.prepare(con_))) << text(SQL_HANDLE_STMT, b.h);
                    } else {
                        ASSERT_TRUE(
                            SQL_SUCCEEDED(SQLExecDirect(b.h, odbct::sqltext("SELECT 1"), SQL_NTS)))
                            << text(SQL_HANDLE_STMT, b.h);
                        SQLCloseCursor(b.h);
                    }
                    for (int round = 0; round < 4; round++) {
                        for (int i = 0; i < n; i++) {
                            if (i == victim && strcmp(way, "SQLPrepare") != 0) {
                                continue;
                            }
                            EXPECT_EQ(ins[i].execute(), SQL_SUCCESS)
                                << "statement " << i << ": " << text(SQL_HANDLE_STMT, ins[i].h);
                        }
                        EXPECT_LE(entries(tmp), 1u);
                    }
                    for (int i = 0; i < n; i++) {
                        EXPECT_EQ(count(ins[i].table + ins[i].where()),
                                  std::to_string(ins[i].stored * Inserter::kRows))
                            << "statement " << i;
                    }
                    for (Inserter& x : ins) {
                        x.free();
                    }
                    EXPECT_EQ(entries(tmp), 0u);
                }
            }
        }
    }
    std::filesystem::remove_all(tmp);
}

// Statement A executes 200 times in a thread while the main thread frees B of the
// same connection, B executed once before, A's fast insert started first or B's:
// every execute of A answers SQL_SUCCESS and stores its rows. Repeated, because
// where the free lands among A's executes varies from run to run.
TEST_F(FastInsertPeer, FreeingOneStatementWhileAnotherExecutesInAThread)
{
    constexpr int kExecutes = 200;
    int failed = 0;
    int n_case = 0;
    for (int round = 0; round < 3; round++) {
        for (bool a_first : {true, false}) {
            SCOPED_TRACE(std::string(a_first ? "A" : "B") + " started first, round " +
                         std::to_string(round));
            const std::string table = "lt" + std::to_string(n_case++);
            run("CREATE TABLE " + table + " (k INTEGER, v VARCHAR(8))");
            Inserter a, b;
            a.table = b.table = table;
            a.base = 100000;
            b.base = 200000;
            ASSERT_TRUE(SQL_SUCCEEDED(a.prepare(con_))) << text(SQL_HANDLE_STMT, a.h);
            ASSERT_TRUE(SQL_SUCCEEDED(b.prepare(con_))) << text(SQL_HANDLE_STMT, b.h);
            Inserter& one = a_first ? a : b;
            Inserter& two = a_first ? b : a;
            ASSERT_EQ(one.execute(), SQL_SUCCESS) << text(SQL_HANDLE_STMT, one.h);
            ASSERT_EQ(two.execute(), SQL_SUCCESS) << text(SQL_HANDLE_STMT, two.h);
            std::atomic<int> done{0};
            std::atomic<int> refused{0};
            std::thread t([&] {
                for (int e = 0; e < kExecutes; e++) {
                    refused += a.execute() == SQL_SUCCESS ? 0 : 1;
                    done++;
                }
            });
            while (done.load() < 5) {
                std::this_thread::yield();
            }
            b.free();
            t.join();
            failed += refused.load();
            EXPECT_EQ(refused.load(), 0);
            EXPECT_EQ(a.stored, kExecutes + 1);
            a.free();
            EXPECT_EQ(count(table + a.where()), std::to_string((kExecutes + 1) * Inserter::kRows));
            EXPECT_EQ(count(table + b.where()), std::to_string(Inserter::kRows));
        }
    }
    RecordProperty("executes_failed", failed);
}

// Thread A executes column-wise arrays through fast insert, every third refused
// by a key the table holds; thread B runs single-row INSERTs on its own statement
// of the same connection meanwhile. A request of B never joins the load's open
// batch: every row whose INSERT answered success is there at the end, round after
// round, whenever the refusals fall.
TEST_F(FastInsertPeer, APlainInsertBesideARefusedFastInsertKeepsItsRow)
{
    constexpr SQLULEN kArray = 10000;
    constexpr int kRounds = 20;
    constexpr int kExecutes = 6;
    run("CREATE TABLE plain_fast (k INTEGER PRIMARY KEY, v INT)");
    run("CREATE TABLE plain_rows (k INTEGER PRIMARY KEY)");
    run("INSERT INTO plain_fast VALUES (-1, 0)");
    std::vector<SQLINTEGER> k(kArray), v(kArray);
    std::vector<SQLUSMALLINT> status(kArray);
    int answered = 0;
    int lost = 0;
    SQLINTEGER next_b = 0;
    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        SQLHSTMT a = nullptr;
        SQLHSTMT b = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &a), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &b), SQL_SUCCESS);
        ASSERT_EQ(SQLPrepare(a, odbct::sqltext("INSERT INTO plain_fast VALUES (?, ?)"), SQL_NTS),
                  SQL_SUCCESS)
            << text(SQL_HANDLE_STMT, a);
        ASSERT_EQ(
            SQLSetStmtAttr(a, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0),
            SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(a, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(a, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(),
                                   0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(a, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, v.data(),
                                   0, nullptr),
                  SQL_SUCCESS);
        std::atomic<bool> done{false};
        std::vector<SQLINTEGER> ok;
        const SQLINTEGER first_b = next_b;
        std::thread tb([&] {
            while (!done.load()) {
                const SQLINTEGER key = next_b++;
                const std::string sql =
                    "INSERT INTO plain_rows VALUES (" + std::to_string(key) + ")";
                if (SQLExecDirect(b, odbct::sqltext(sql), SQL_NTS) == SQL_SUCCESS) {
                    ok.push_back(key);
                }
                SQLFreeStmt(b, SQL_CLOSE);
            }
        });
        for (int e = 0; e < kExecutes; e++) {
            for (SQLULEN r = 0; r < kArray; r++) {
                k[r] = static_cast<SQLINTEGER>((round * kExecutes + e) * kArray + r);
                v[r] = e;
            }
            const bool refuse = e % 3 == 2;
            // The last row, so that the batch has taken blocks before it.
            if (refuse) {
                k[kArray - 1] = -1;
            }
            const SQLRETURN rc = SQLExecute(a);
            EXPECT_EQ(rc, refuse ? SQL_ERROR : SQL_SUCCESS) << text(SQL_HANDLE_STMT, a);
        }
        done = true;
        tb.join();
        SQLFreeHandle(SQL_HANDLE_STMT, a);
        SQLFreeHandle(SQL_HANDLE_STMT, b);
        const std::vector<std::string> got =
            rows("SELECT k FROM plain_rows WHERE k >= " + std::to_string(first_b) + " AND k < " +
                 std::to_string(next_b));
        std::vector<SQLINTEGER> have;
        for (const std::string& g : got) {
            have.push_back(static_cast<SQLINTEGER>(atoi(g.c_str())));
        }
        std::sort(have.begin(), have.end());
        int missing = 0;
        for (SQLINTEGER key : ok) {
            missing += std::binary_search(have.begin(), have.end(), key) ? 0 : 1;
        }
        EXPECT_EQ(missing, 0) << "of " << ok.size() << " rows that answered success";
        EXPECT_EQ(have.size(), ok.size()) << "and no row that did not";
        answered += static_cast<int>(ok.size());
        lost += missing;
        const std::string fast_rows = count("plain_fast");
        EXPECT_EQ(fast_rows, std::to_string(1 + (round + 1) * 4 * static_cast<int>(kArray)))
            << "the fast rows of the executes that answered success";
    }
    RecordProperty("plain_rows_answered", answered);
    RecordProperty("plain_rows_lost", lost);
    printf("plain rows answered %d, lost %d\n", answered, lost);
}

namespace {

struct Record {
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
};

std::vector<Record>
records(SQLHSTMT h)
{
    std::vector<Record> out;
    for (SQLSMALLINT rec = 1;; rec++) {
        SQLCHAR state[6] = {0}, msg[1100] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(SQL_HANDLE_STMT, h, rec, state, &native, msg, sizeof(msg), &len))) {
            return out;
        }
        out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(msg)});
    }
}

std::string
shown(const std::vector<Record>& r)
{
    std::string s;
    for (const Record& x : r) {
        s += "[" + x.state + " " + std::to_string(x.native) + " " + x.text + "] ";
    }
    return s;
}

}  // namespace

// A fast execute the server refuses as a whole answers SQL_ERROR with -71020 "Fast
// insert error" and then the server's record of why, the one the normal execute
// of the same rows gives: a key another row holds (23000 -6612), at the first
// execute (the loader had started and taken the rows) or a later one, and the
// table dropped by another session after the first execute.
TEST_F(FastInsertPeer, ARefusedExecuteSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    struct Cause {
        const char* name;
        const char* create;
        std::function<void(const std::string&)> between;  // after the first execute
        const char* state;
        SQLINTEGER native;
        bool same_text;  // else the texts name the same table
        bool at_first = false;  // refused at the statement's first execute
    };
    const Cause causes[] = {
        {"a repeated key", "(k INTEGER PRIMARY KEY, v VARCHAR(8))",
         [&](const std::string& t) {
             run("INSERT INTO " + t + " VALUES (100013, 'x')");
             run("INSERT INTO " + t + " VALUES (200013, 'x')");
         },
         "23000", -6612, true},
        {"a repeated key at the first execute", "(k INTEGER PRIMARY KEY, v VARCHAR(8))",
         [&](const std::string& t) {
             run("INSERT INTO " + t + " VALUES (100003, 'x')");
             run("INSERT INTO " + t + " VALUES (200003, 'x')");
         },
         "23000", -6612, true, true},
        {"a dropped table", "(k INTEGER, v VARCHAR(8))",
         [&](const std::string& t) {
             SQLHSTMT h = nullptr;
             ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, normal_, &h), SQL_SUCCESS);
             EXPECT_TRUE(SQL_SUCCEEDED(
                 SQLExecDirect(h, odbct::sqltext(("DROP TABLE " + t).c_str()), SQL_NTS)))
                 << text(SQL_HANDLE_STMT, h);
             SQLFreeHandle(SQL_HANDLE_STMT, h);
         },
         nullptr, 0, false},
    };
    int n_case = 0;
    for (const Cause& c : causes) {
        SCOPED_TRACE(c.name);
        const std::string table = "rw" + std::to_string(n_case++);
        run("CREATE TABLE " + table + " " + c.create);
        Inserter fast, normal;
        fast.table = normal.table = table;
        fast.base = 100000;
        normal.base = 200000;
        ASSERT_TRUE(SQL_SUCCEEDED(fast.prepare(con_))) << text(SQL_HANDLE_STMT, fast.h);
        ASSERT_TRUE(SQL_SUCCEEDED(normal.prepare(normal_))) << text(SQL_HANDLE_STMT, normal.h);
        if (!c.at_first) {
            ASSERT_EQ(fast.execute(), SQL_SUCCESS) << text(SQL_HANDLE_STMT, fast.h);
            ASSERT_EQ(normal.execute(), SQL_SUCCESS) << text(SQL_HANDLE_STMT, normal.h);
        }
        c.between(table);
        EXPECT_EQ(normal.execute(), SQL_ERROR);
        EXPECT_EQ(fast.execute(), SQL_ERROR);
        const std::vector<Record> n = records(normal.h);
        std::vector<Record> f = records(fast.h);
        ASSERT_FALSE(n.empty());
        if (c.state != nullptr) {
            EXPECT_EQ(n[0].state, c.state) << shown(n);
            EXPECT_EQ(n[0].native, c.native) << shown(n);
        }
        EXPECT_GE(f.size(), 2u) << shown(f);
        f.resize(std::max<size_t>(f.size(), 2));
        EXPECT_EQ(f[0].state, "HY000");
        EXPECT_EQ(f[0].native, -71020);
        EXPECT_EQ(f[1].state, n[0].state) << shown(f) << " beside " << shown(n);
        EXPECT_EQ(f[1].native, n[0].native) << shown(f) << " beside " << shown(n);
        if (c.same_text) {
            EXPECT_EQ(f[1].text, n[0].text) << shown(f) << " beside " << shown(n);
        } else {
            EXPECT_NE(f[1].text.find(table), std::string::npos) << shown(f);
            EXPECT_NE(n[0].text.find(table), std::string::npos) << shown(n);
        }
        for (SQLULEN r = 0; r < Inserter::kRows; r++) {
            EXPECT_EQ(fast.status[r], SQL_PARAM_ERROR) << r;
        }
        fast.free();
        normal.free();
    }
}

namespace {

// Every descriptor number below the highest open one taken (by /dev/null), so that
// a limit of highest + 1 + k leaves exactly k descriptors to open; the limit and
// the descriptors go back at the end.
class FewDescriptors {
public:
    FewDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &old_);
        const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::vector<int> open_fds;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            open_fds.push_back(atoi(entry.path().filename().c_str()));
        }
        for (int fd : open_fds) {
            high_ = std::max(high_, fcntl(fd, F_GETFD) != -1 ? fd : -1);
        }
        for (int fd = 0; fd < high_; fd++) {
            if (fcntl(fd, F_GETFD) == -1 && dup2(null_fd, fd) == fd) {
                filled_.push_back(fd);
            }
        }
        filled_.push_back(null_fd);
    }
    ~FewDescriptors()
    {
        setrlimit(RLIMIT_NOFILE, &old_);
        for (int fd : filled_) {
            close(fd);
        }
    }
    // k descriptors left to open.
    bool leave(int k)
    {
        struct rlimit r = old_;
        r.rlim_cur = static_cast<rlim_t>(high_ + 1 + k);
        return setrlimit(RLIMIT_NOFILE, &r) == 0;
    }
    void restore() { setrlimit(RLIMIT_NOFILE, &old_); }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;

private:
    struct rlimit old_ = {};
    int high_ = -1;
    std::vector<int> filled_;
};

}  // namespace

// With few descriptors left to open, a loader that cannot make its private folder
// or open its bad file or log leaves the execute to the normal road: with 0 to 12
// descriptors left, the first execute of a statement answers SQL_SUCCESS and
// stores every row, and so does its second, whichever road it took.
TEST_F(FastInsertPeer, ALoaderWithoutItsFilesLeavesTheNormalRoad)
{
    run("CREATE TABLE fd0 (k INTEGER, v VARCHAR(8))");
    int64_t stored = 0;
    for (int k = 0; k <= 12; k++) {
        SCOPED_TRACE(std::to_string(k) + " descriptors left");
        Inserter ins;
        ins.table = "fd0";
        ins.base = 100000 * (k + 1);
        ASSERT_TRUE(SQL_SUCCEEDED(ins.prepare(con_))) << text(SQL_HANDLE_STMT, ins.h);
        SQLRETURN first = SQL_ERROR, second = SQL_ERROR;
        std::string why;
        {
            FewDescriptors few;
            ASSERT_TRUE(few.leave(k));
            first = ins.execute();
            why = shown(records(ins.h));
            second = ins.execute();
            few.restore();
        }
        EXPECT_EQ(first, SQL_SUCCESS) << why;
        EXPECT_EQ(second, SQL_SUCCESS) << shown(records(ins.h));
        ins.free();
        stored += ins.stored * static_cast<int64_t>(Inserter::kRows);
        EXPECT_EQ(count("fd0" + ins.where()), std::to_string(ins.stored * Inserter::kRows));
    }
    EXPECT_EQ(count("fd0"), std::to_string(stored));
}

namespace {

// A call of the connection that ends or changes its transaction, made by a second
// thread while fast executes run.
struct TrxCall {
    const char* name;
    std::function<SQLRETURN(SQLHENV, SQLHDBC)> call;
};

const TrxCall kTrxCalls[] = {
    {"SQLEndTran commit on the connection",
     [](SQLHENV, SQLHDBC c) { return SQLEndTran(SQL_HANDLE_DBC, c, SQL_COMMIT); }},
    {"SQLEndTran rollback on the connection",
     [](SQLHENV, SQLHDBC c) { return SQLEndTran(SQL_HANDLE_DBC, c, SQL_ROLLBACK); }},
    {"SQLEndTran commit on the environment",
     [](SQLHENV e, SQLHDBC) { return SQLEndTran(SQL_HANDLE_ENV, e, SQL_COMMIT); }},
    {"SQLEndTran rollback on the environment",
     [](SQLHENV e, SQLHDBC) { return SQLEndTran(SQL_HANDLE_ENV, e, SQL_ROLLBACK); }},
    {"SQLTransact rollback on the connection",
     [](SQLHENV e, SQLHDBC c) { return SQLTransact(e, c, SQL_ROLLBACK); }},
    {"SQLTransact rollback on the environment",
     [](SQLHENV e, SQLHDBC) { return SQLTransact(e, SQL_NULL_HDBC, SQL_ROLLBACK); }},
    {"SQLSetConnectAttr autocommit on",
     [](SQLHENV, SQLHDBC c) {
         return SQLSetConnectAttr(c, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
     }},
    {"SQLSetConnectAttr autocommit off, then on",
     [](SQLHENV, SQLHDBC c) {
         SQLRETURN rc = SQLSetConnectAttr(c, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
         const SQLRETURN on = SQLSetConnectAttr(c, SQL_ATTR_AUTOCOMMIT,
                                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
         return rc == SQL_SUCCESS ? on : rc;
     }},
};

// One round's fast executes of 10,000 rows, every third refused by its last row's
// key, which the table holds: the executes' answers.
struct RefusedRounds {
    static constexpr SQLULEN kArray = 10000;
    static constexpr int kExecutes = 6;
    std::vector<SQLINTEGER> k = std::vector<SQLINTEGER>(kArray);
    std::vector<SQLINTEGER> v = std::vector<SQLINTEGER>(kArray);
    std::vector<SQLUSMALLINT> status = std::vector<SQLUSMALLINT>(kArray);
    SQLHSTMT h = nullptr;

    SQLRETURN prepare(SQLHDBC con, const std::string& table)
    {
        if (SQLAllocHandle(SQL_HANDLE_STMT, con, &h) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        const std::string sql = "INSERT INTO " + table + " VALUES (?, ?)";
        SQLRETURN rc = SQLPrepare(h, odbct::sqltext(sql), SQL_NTS);
        if (rc == SQL_SUCCESS) {
            rc = SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
        }
        if (rc == SQL_SUCCESS) {
            rc = SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
        }
        if (rc == SQL_SUCCESS) {
            rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(),
                                  0, nullptr);
        }
        if (rc == SQL_SUCCESS) {
            rc = SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, v.data(),
                                  0, nullptr);
        }
        return rc;
    }
    SQLRETURN execute(int round, int e)
    {
        for (SQLULEN r = 0; r < kArray; r++) {
            k[r] = static_cast<SQLINTEGER>((round * kExecutes + e) * kArray + r);
            v[r] = e;
        }
        if (e % 3 == 2) {
            k[kArray - 1] = -1;
        }
        return SQLExecute(h);
    }
};

}  // namespace

// Thread A runs rounds of six fast executes of 10,000 rows, every third refused;
// thread B meanwhile ends or changes the connection's transaction again and again,
// on the connection or on its environment. None of B's calls lands inside the
// load's open batch: the table holds the rows of the executes that answered
// success and nothing of those that answered SQL_ERROR, round after round.
TEST_F(FastInsertPeer, NoTransactionCallEndsAnOpenBatch)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    constexpr int kRounds = 4;
    int wrong = 0;
    int n_table = 0;
    for (const TrxCall& c : kTrxCalls) {
        SCOPED_TRACE(c.name);
        int wrong_here = 0;
        for (int round = 0; round < kRounds; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string table = "trx_batch" + std::to_string(n_table++);
            run("CREATE TABLE " + table + " (k INTEGER PRIMARY KEY, v INT)");
            run("INSERT INTO " + table + " VALUES (-1, 0)");
            RefusedRounds a;
            ASSERT_EQ(a.prepare(con_, table), SQL_SUCCESS) << text(SQL_HANDLE_STMT, a.h);
            std::atomic<bool> done{false};
            std::atomic<int> calls{0};
            std::atomic<int> failed_calls{0};
            std::thread tb([&] {
                while (!done.load()) {
                    failed_calls += SQL_SUCCEEDED(c.call(env_, con_)) ? 0 : 1;
                    calls++;
                }
            });
            int64_t expected = 1;
            for (int e = 0; e < RefusedRounds::kExecutes; e++) {
                const SQLRETURN rc = a.execute(round, e);
                EXPECT_EQ(rc, e % 3 == 2 ? SQL_ERROR : SQL_SUCCESS) << text(SQL_HANDLE_STMT, a.h);
                expected += rc == SQL_SUCCESS ? static_cast<int64_t>(RefusedRounds::kArray) : 0;
            }
            done = true;
            tb.join();
            EXPECT_GT(calls.load(), 0);
            EXPECT_EQ(failed_calls.load(), 0) << text(SQL_HANDLE_DBC, con_);
            SQLFreeHandle(SQL_HANDLE_STMT, a.h);
            const std::string got = rows_on(normal_, "SELECT COUNT(*) FROM " + table)[0];
            EXPECT_EQ(got, std::to_string(expected));
            wrong_here += got == std::to_string(expected) ? 0 : 1;
        }
        printf("%s: %d of %d rounds wrong\n", c.name, wrong_here, kRounds);
        wrong += wrong_here;
    }
    RecordProperty("rounds_wrong", wrong);
}

// A connection is disconnected and freed after each of its six fast executes in
// turn (every third refused), its batch still open. The disconnect ends the batch:
// it answers success and the table holds exactly the rows of the executes that
// answered success. (A disconnect from another thread while an execute is inside
// is the driver's own test: the driver manager does its own work around a call.)
TEST_F(FastInsertPeer, ADisconnectEndsTheOpenBatch)
{
    ASSERT_NO_FATAL_FAILURE(connect_normal());
    for (int strike = 0; strike < RefusedRounds::kExecutes; strike++) {
        SCOPED_TRACE("disconnect after execute " + std::to_string(strike));
        const std::string table = "dis_batch" + std::to_string(strike);
        run("CREATE TABLE " + table + " (k INTEGER PRIMARY KEY, v INT)");
        run("INSERT INTO " + table + " VALUES (-1, 0)");
        SQLHDBC c = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &c), SQL_SUCCESS);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLDriverConnect(c, nullptr, odbct::sqltext("DSN=demo;FAST_INSERT=TRUE"),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << text(SQL_HANDLE_DBC, c);
        RefusedRounds a;
        ASSERT_EQ(a.prepare(c, table), SQL_SUCCESS) << text(SQL_HANDLE_STMT, a.h);
        int64_t expected = 1;
        for (int e = 0; e <= strike; e++) {
            const SQLRETURN rc = a.execute(strike, e);
            EXPECT_EQ(rc, e % 3 == 2 ? SQL_ERROR : SQL_SUCCESS) << "execute " << e;
            expected += rc == SQL_SUCCESS ? static_cast<int64_t>(RefusedRounds::kArray) : 0;
        }
        EXPECT_EQ(SQLDisconnect(c), SQL_SUCCESS) << text(SQL_HANDLE_DBC, c);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c), SQL_SUCCESS);
        EXPECT_EQ(rows_on(normal_, "SELECT COUNT(*) FROM " + table)[0], std::to_string(expected));
    }
}
