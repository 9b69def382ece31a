// A C client linked with unixODBC's driver manager (-lodbc), which loads the built
// driver from a temporary odbcinst.ini: explicit descriptors handed through the
// manager, the ODBC 2 fetch with its status array, row arrays, and values given
// at execution, against the demo server on loopback.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_fixture.h"

namespace {

// Uses the driver as an application does, through the manager: the suite starts one demo server
// and writes ini files that lead to the driver, and each test connects by data source name with
// handles of its own. The server and its tables are shared by the tests, so a test drops or
// empties what it needs before filling it. Statements go through st_ or a handle allocated on the
// same connection, and outcomes are read from return codes, the first diagnostic record and
// queries on what was stored. That record has to be read before another call on the handle
// replaces it.
class DmClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server comes first because its port is written into odbc.ini below.
        server_ = new odbct::DemoServer();
        dir_ = new std::string(odbct::make_temp_dir());
        // The section name xq is what the Driver entry in odbc.ini refers to; XQODBC_SO is the
        // path of the library to load.
        odbct::write_file(*dir_ + "/odbcinst.ini", std::string("[xq]\nDriver=") + XQODBC_SO + "\n");
        odbct::write_file(*dir_ + "/odbc.ini",
                          "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + std::to_string(server_->port()) +
                              "\nUID=SYSDBA\nPWD=p\n");
        // ODBCSYSINI names the directory that holds odbcinst.ini, while ODBCINI names the data
        // source file itself. Both must be set before the manager first looks for a data source.
        setenv("ODBCSYSINI", dir_->c_str(), 1);
        setenv("ODBCINI", (*dir_ + "/odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The variables go before the directory, so that nothing later in the process is pointed
        // at removed files.
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete server_;
    }
    void SetUp() override
    {
        // Stops here with a clear failure if the server has no port, instead of failing later in
        // the connect.
        ASSERT_GT(server_->port(), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        // The manager wants the version before it allocates a connection on the environment.
        ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &con_), SQL_SUCCESS);
        // The manager loads the driver during this call, not when the handles are allocated.
        SQLRETURN rc = SQLDriverConnect(con_, nullptr, odbct::sqltext("DSN=demo"), SQL_NTS, nullptr,
                                        0, nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << text(SQL_HANDLE_DBC, con_);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &st_), SQL_SUCCESS);
        // Creating the table if needed and then emptying it gives m the rows 1, 2 and 3, whichever
        // tests ran before on the shared server.
        run("CREATE TABLE IF NOT EXISTS m (a INT)");
        run("DELETE FROM m");
        run("INSERT INTO m VALUES (1), (2), (3)");
    }
    // Frees from the inside out, as ODBC requires: statement, connection after its disconnect,
    // environment. It also runs when SetUp stopped early, so st_ may still be null.
    void TearDown() override
    {
        if (st_ != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st_);
        }
        SQLDisconnect(con_);
        SQLFreeHandle(SQL_HANDLE_DBC, con_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // Gives state and message of the first record for failure output. The buffers start zeroed, so
    // a handle without a record yields a single space and no stray memory.
    static std::string text(SQLSMALLINT kind, SQLHANDLE h)
    {
        SQLCHAR state[6] = {0}, msg[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof(msg), &len);
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(msg);
    }
    // Runs a statement whose result does not matter. A failure is reported without ending the
    // test, and the message is read before SQL_CLOSE, which also drops any cursor so that st_ can
    // be used again.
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
    // An explicit descriptor belongs to the connection and not to a statement, hence con_ as the
    // parent.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, con_, &desc), SQL_SUCCESS)
        << text(SQL_HANDLE_DBC, con_);
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &got, 0, nullptr), SQL_SUCCESS);
    // The application must get back the very handle it set, although the manager's handles stand
    // between it and the driver's.
    EXPECT_EQ(got, desc);
    // Freed while in use: the statement fetches into its own bindings again.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS) << text(SQL_HANDLE_DESC, desc);
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    // Bound after the descriptor is gone, so the value can arrive only if the statement has gone
    // back to its own row descriptor.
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
    // Fills each entry with 0xEEEE, which is none of the status values, so an entry the fetch left
    // alone shows up.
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
    // Packs the three values into one number that checks content and order together: 1, 2, 3 gives
    // 123.
    EXPECT_EQ(a[0] * 100 + a[1] * 10 + a[2], 123);
    for (int i = 0; i < 10; i++) {
        // The array has ten entries for three rows: the first three must be marked as fetched and
        // the other seven as holding no row.
        EXPECT_EQ(status[i], i < 3 ? SQL_ROW_SUCCESS : SQL_ROW_NOROW) << i;
    }
    // The first rowset took all the rows, so the second call finds none.
    EXPECT_EQ(SQLExtendedFetch(st_, SQL_FETCH_NEXT, 0, &rows, status), SQL_NO_DATA);
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(st_, &count), SQL_SUCCESS);
    // The count of rows still stands after the cursor has reached its end.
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
    // Serves as a label only: its address is bound as the value pointer and comes back from
    // SQLParamData to say which parameter is wanted.
    char token = 0;
    // This indicator, and not the buffer, tells the driver that the value will be sent after the
    // execute.
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(
        SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
        SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, &token, 0, &ind),
        SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    // The statement has not run yet; it waits for the value of the second parameter. The first has
    // its value bound and is not asked for.
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("INSERT INTO dm_dx VALUES (?, ?)"), SQL_NTS),
              SQL_NEED_DATA)
        << text(SQL_HANDLE_STMT, st_);
    SQLPOINTER which = nullptr;
    // The first call names the parameter to be sent and still answers that data is needed.
    ASSERT_EQ(SQLParamData(st_, &which), SQL_NEED_DATA) << text(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(which, &token);
    // The pieces are joined as they come, so the spaces between the words have to be part of them.
    for (const char* piece : {"given ", "at ", "execution"}) {
        ASSERT_EQ(SQLPutData(st_, const_cast<char*>(piece), SQL_NTS), SQL_SUCCESS)
            << text(SQL_HANDLE_STMT, st_);
    }
    // The second call ends the value and, with no parameter left to ask for, runs the insert.
    ASSERT_EQ(SQLParamData(st_, &which), SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
    // Takes the parameters off before the SELECT, which has none and should not meet the
    // data-at-execution indicator.
    SQLFreeStmt(st_, SQL_RESET_PARAMS);
    // Forty characters for the column and one for the terminator.
    char v[41] = {0};
    SQLLEN vind = 0;
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT v FROM dm_dx WHERE k = 5"), SQL_NTS),
              SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, v, sizeof(v), &vind), SQL_SUCCESS);
    EXPECT_STREQ(v, "given at execution");
}

// An array of five rows whose third row fails, bound row-wise and column-wise:
// the status array and the rows processed of the normal execute. Without the
// ignore-batch-errors attribute nothing is stored and no row is left marked a
// success: a row refused before the array goes out leaves the others unused, an
// array the server refuses fails every row it carried. With it the other rows are
// stored and the refused row alone is named, by its diagnostic record's row
// number too.
TEST_F(DmClient, ArrayExecuteStatusesFollowWhatWasStored)
{
    // An attribute number of the driver's own, which the manager has to pass on as it is.
    constexpr SQLINTEGER kIgnoreBatchErrors = 20001;
    constexpr int kRows = 5;
    enum Fault { kConversion, kRefusedValue, kDuplicateKey };
    struct Case {
        const char* name;
        Fault fault;
        const char* state;
        SQLINTEGER native;
        SQLUSMALLINT whole;  // every status without the attribute but the third's
    };
    // The first two faults are found while the driver converts row 3, before the array goes out,
    // so the other rows count as unused. The duplicate key is found by the server, so without the
    // attribute the whole array is marked as failed.
    const Case cases[] = {
        {"a key text that is no number", kConversion, "22018", -70011, SQL_PARAM_UNUSED},
        {"a value beyond SMALLINT", kRefusedValue, "22003", -70012, SQL_PARAM_UNUSED},
        {"a key the table holds", kDuplicateKey, "23000", -6612, SQL_PARAM_ERROR},
    };
    // One row of the row-wise layout, where each value sits beside its indicator. The column-wise
    // layout keeps the same values in four separate arrays.
    struct RowWise {
        char k[8];
        SQLLEN k_ind;
        SQLINTEGER s;
        SQLLEN s_ind;
    };
    for (const Case& c : cases) {
        for (bool row_wise : {true, false}) {
            for (SQLULEN ignore : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + (row_wise ? ", row-wise" : ", column-wise") +
                             (ignore ? ", ignoring batch errors" : ""));
                run("DROP TABLE IF EXISTS dm_pa");
                run("CREATE TABLE dm_pa (k INT PRIMARY KEY, s SMALLINT)");
                // Key 3 is stored beforehand so that the third row, whose key is 3, collides with
                // it.
                if (c.fault == kDuplicateKey) {
                    run("INSERT INTO dm_pa VALUES (3, 0)");
                }
                RowWise rows[kRows];
                char keys[kRows][8];
                SQLLEN key_ind[kRows];
                SQLINTEGER smalls[kRows];
                SQLLEN small_ind[kRows];
                // Only index 2 is made faulty, and only in the way the case asks for: the key
                // becomes "x3", or the number becomes 70000, beyond SMALLINT's 32767. For the
                // duplicate key the row itself is ordinary.
                for (int i = 0; i < kRows; i++) {
                    const bool bad = i == 2;
                    snprintf(keys[i], sizeof(keys[i]), bad && c.fault == kConversion ? "x%d" : "%d",
                             i + 1);
                    key_ind[i] = SQL_NTS;
                    smalls[i] = bad && c.fault == kRefusedValue ? 70000 : 10 * (i + 1);
                    // For a fixed-length C type the indicator matters only when it says null, so 0
                    // will do.
                    small_ind[i] = 0;
                    memcpy(rows[i].k, keys[i], sizeof(keys[i]));
                    rows[i].k_ind = SQL_NTS;
                    rows[i].s = smalls[i];
                    rows[i].s_ind = 0;
                }
                SQLUSMALLINT status[kRows];
                memset(status, 0xEE, sizeof(status));  // what the memory held
                // A value that no row count here can take, so a count the driver did not write is
                // noticed.
                SQLULEN processed = 99;
                // A statement of its own for each round, so that array size, pointers and bindings
                // go with it and do not reach st_.
                SQLHSTMT st = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &st), SQL_SUCCESS);
                // The assertion inside the lambda returns from the lambda alone; after a failure
                // the test itself goes on.
                auto attr = [&](SQLINTEGER a, SQLPOINTER v) {
                    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(st, a, v, 0)))
                        << a << ": " << text(SQL_HANDLE_STMT, st);
                };
                attr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows));
                attr(SQL_ATTR_PARAM_STATUS_PTR, status);
                attr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
                attr(kIgnoreBatchErrors, reinterpret_cast<SQLPOINTER>(ignore));
                if (row_wise) {
                    // The bind type is the size of a row. The addresses bound below are those of
                    // row 0, and the driver reaches row i by adding i times this size to value and
                    // indicator alike.
                    attr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(RowWise)));
                    ASSERT_EQ(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0,
                                               0, rows[0].k, sizeof(rows[0].k), &rows[0].k_ind),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_SMALLINT, 0,
                                               0, &rows[0].s, 0, &rows[0].s_ind),
                              SQL_SUCCESS);
                } else {
                    // Column-wise, the buffer length of 8 is also the step from one key to the
                    // next, so it must be the size of one element and not of the whole array.
                    ASSERT_EQ(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0,
                                               0, keys, sizeof(keys[0]), key_ind),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_SMALLINT, 0,
                                               0, smalls, 0, small_ind),
                              SQL_SUCCESS);
                }
                ASSERT_EQ(
                    SQLPrepare(st, odbct::sqltext("INSERT INTO dm_pa VALUES (?, ?)"), SQL_NTS),
                    SQL_SUCCESS)
                    << text(SQL_HANDLE_STMT, st);
                const SQLRETURN rc = SQLExecute(st);
                // Read straight after the execute, before the row count and other calls can
                // replace the records.
                const std::string diag = text(SQL_HANDLE_STMT, st);
                EXPECT_EQ(diag.substr(0, 5), c.state) << diag;
                SQLINTEGER native = 0;
                SQLGetDiagField(SQL_HANDLE_STMT, st, 1, SQL_DIAG_NATIVE, &native, 0, nullptr);
                EXPECT_EQ(native, c.native) << diag;
                SQLLEN row_number = 0;
                SQLGetDiagField(SQL_HANDLE_STMT, st, 1, SQL_DIAG_ROW_NUMBER, &row_number, 0,
                                nullptr);
                SQLLEN count = -1;
                SQLRowCount(st, &count);
                SQLFreeHandle(SQL_HANDLE_STMT, st);
                // Builds the expected statuses, then marks the third. For a conversion fault
                // without the attribute this gives unused, unused, error, unused, unused.
                std::vector<int> want(kRows, ignore ? SQL_PARAM_SUCCESS : c.whole);
                want[2] = SQL_PARAM_ERROR;
                EXPECT_EQ(std::vector<int>(status, status + kRows), want);
                SQLBIGINT stored = -1;
                SQLHSTMT q = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &q), SQL_SUCCESS);
                // Key 3 is left out because in the duplicate case it was there before; what
                // remains is what the array stored, 4 rows or none.
                ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
                    q, odbct::sqltext("SELECT COUNT(*) FROM dm_pa WHERE k <> 3"), SQL_NTS)));
                // A second statement does the counting, on the same connection and so in the same
                // transaction as the array.
                ASSERT_EQ(SQLFetch(q), SQL_SUCCESS);
                SQLGetData(q, 1, SQL_C_SBIGINT, &stored, 0, nullptr);
                SQLFreeHandle(SQL_HANDLE_STMT, q);
                if (ignore) {
                    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
                    EXPECT_EQ(processed, 5u);
                    EXPECT_EQ(row_number, 3);
                    EXPECT_EQ(count, 4);
                    EXPECT_EQ(stored, 4);
                } else {
                    EXPECT_EQ(rc, SQL_ERROR);
                    // Every row the execute reached, the refused one included.
                    EXPECT_EQ(processed, c.fault == kDuplicateKey ? 5u : 3u);
                    // Allows both 0 and -1, since a failed execute may report either no rows or no
                    // count.
                    EXPECT_LE(count, 0);
                    EXPECT_EQ(stored, 0);
                }
            }
        }
    }
}

// With a maximum of batch errors the server stops the array at that many refused
// rows: the rows after the last one refused were never executed.
TEST_F(DmClient, ArrayStoppedAtItsMaximumOfErrorsLeavesTheRestUnused)
{
    constexpr SQLINTEGER kIgnoreBatchErrors = 20001;
    constexpr SQLINTEGER kMaxBatchErrors = 20002;
    run("DROP TABLE IF EXISTS dm_pm");
    run("CREATE TABLE dm_pm (k INT PRIMARY KEY)");
    // Keys 2 and 4 collide with the array, so with a limit of one error the second row already
    // ends the run.
    run("INSERT INTO dm_pm VALUES (2), (4)");
    SQLINTEGER keys[5] = {1, 2, 3, 4, 5};
    SQLUSMALLINT status[5];
    memset(status, 0xEE, sizeof(status));
    SQLULEN processed = 0;
    SQLSetStmtAttr(st_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(5), 0);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
    SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    ASSERT_EQ(SQLSetStmtAttr(st_, kIgnoreBatchErrors, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
    // Works together with the attribute before it: errors are passed over, but only until this
    // many rows have been refused.
    ASSERT_EQ(SQLSetStmtAttr(st_, kMaxBatchErrors, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(st_, odbct::sqltext("INSERT INTO dm_pm VALUES (?)"), SQL_NTS),
              SQL_SUCCESS_WITH_INFO)
        << text(SQL_HANDLE_STMT, st_);
    // Row 1 is stored and row 2 refused. Row 4 would collide as well, but it is marked unused
    // because it was not reached.
    EXPECT_EQ(std::vector<int>(status, status + 5),
              (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED,
                                SQL_PARAM_UNUSED, SQL_PARAM_UNUSED}));
    // The processed count still covers the whole array of five; the status array is what tells
    // which rows ran.
    EXPECT_EQ(processed, 5u);
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(st_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
}

// Turns a UTF-16 literal or buffer into the type the W calls take. The const is cast away because
// ODBC declares even its input names as pointers to non-const.
SQLWCHAR*
w(const char16_t* t)
{
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(t));
}

// The state and native code of one diagnostic record, kept apart so that each can be compared by
// itself.
struct Record {
    std::string state;
    SQLINTEGER native = 0;
};

// Reads the first record of a handle. If there is none, the state stays empty and the native code
// 0, so a comparison with an expected error fails instead of passing on leftovers.
Record
record(SQLSMALLINT kind, SQLHANDLE h)
{
    SQLCHAR state[6] = {0}, msg[512] = {0};
    Record r;
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(kind, h, 1, state, &r.native, msg, sizeof(msg), &len))) {
        r.state = reinterpret_cast<char*>(state);
    }
    return r;
}

// A refused conversion carries the class ODBC gives it: a number beyond the C type
// or the column (22003) or a text that is no number of the type (22018), as read
// by SQLGetData and by a bound column, and as sent by a parameter; the codes that
// had their state already keep it.
TEST_F(DmClient, RefusedConversionsCarryTheirClass)
{
    run("DROP TABLE IF EXISTS dm_cls");
    // Columns s and p are not filled by the insert below; they serve as targets for the parameters
    // in the second half.
    run("CREATE TABLE dm_cls (i INT, b BIGINT, d DOUBLE, m DECIMAL(20,2), v VARCHAR(40), "
        "e VARCHAR(4), s SMALLINT, p DECIMAL(5,2))");
    run("INSERT INTO dm_cls (i, b, d, m, v, e) VALUES (-7, 2147483647, 1e10, -7, 'abc', '')");
    struct Read {
        const char* column;
        SQLSMALLINT ctype;
        SQLINTEGER native;
        const char* state;
    };
    // Each value lies outside what the C type takes: -7 has no unsigned form, 2147483647 is beyond
    // 32767 and 1e10 is beyond 32 bits. Code -70013 appears with both states, 22003 for the
    // numbers and 22018 for the text, so the native code alone does not settle the class.
    const Read reads[] = {
        {"i", SQL_C_USHORT, -70012, "22003"},  {"i", SQL_C_ULONG, -70012, "22003"},
        {"i", SQL_C_UBIGINT, -70013, "22003"}, {"b", SQL_C_SSHORT, -70012, "22003"},
        {"d", SQL_C_SLONG, -70012, "22003"},   {"m", SQL_C_UBIGINT, -70013, "22003"},
        {"v", SQL_C_SLONG, -70011, "22018"},   {"v", SQL_C_DOUBLE, -70011, "22018"},
        {"v", SQL_C_NUMERIC, -70013, "22018"}, {"e", SQL_C_SLONG, -70014, "22018"},
        {"e", SQL_C_DOUBLE, -70014, "22018"},
    };
    int cells = 0;
    for (const Read& c : reads) {
        // The same refusal must look alike on both paths: a bound column fails inside SQLFetch, an
        // unbound one fetches well and fails in SQLGetData.
        for (bool bound : {false, true}) {
            SCOPED_TRACE(std::string(c.column) + " as " + std::to_string(c.ctype) +
                         (bound ? ", bound" : ", SQLGetData"));
            char buf[64];
            SQLLEN ind = 0;
            if (bound) {
                ASSERT_EQ(SQLBindCol(st_, 1, c.ctype, buf, sizeof(buf), &ind), SQL_SUCCESS);
            }
            const std::string sql = std::string("SELECT ") + c.column + " FROM dm_cls";
            ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS), SQL_SUCCESS)
                << text(SQL_HANDLE_STMT, st_);
            SQLRETURN rc = SQLFetch(st_);
            if (!bound) {
                ASSERT_EQ(rc, SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
                rc = SQLGetData(st_, 1, c.ctype, buf, sizeof(buf), &ind);
            }
            EXPECT_EQ(rc, SQL_ERROR);
            Record r = record(SQL_HANDLE_STMT, st_);
            EXPECT_EQ(r.native, c.native);
            EXPECT_EQ(r.state, c.state);
            // Closing alone would keep the binding. The next round without one would then fail in
            // SQLFetch, and the binding would still point to buf and ind of this round.
            SQLFreeStmt(st_, SQL_CLOSE);
            SQLFreeStmt(st_, SQL_UNBIND);
            cells++;
        }
    }
    struct Param {
        const char* what;
        const char* column;
        SQLSMALLINT ctype;
        SQLSMALLINT sqltype;
        SQLINTEGER native;
        const char* state;
    };
    // 99999 is beyond 32767, 2^31 is one more than INT holds, and 12345.678 does not fit
    // DECIMAL(5,2), whose largest value is 999.99. The same number sent as text is classed as
    // 22018 and not 22003.
    const Param params[] = {
        {"99999 into SMALLINT", "s", SQL_C_SLONG, SQL_SMALLINT, -70012, "22003"},
        {"2^31 into INT", "i", SQL_C_SBIGINT, SQL_INTEGER, -70012, "22003"},
        {"a double beyond DECIMAL(5,2)", "p", SQL_C_DOUBLE, SQL_DECIMAL, -70013, "22003"},
        {"an integer beyond DECIMAL(5,2)", "p", SQL_C_SLONG, SQL_DECIMAL, -70013, "22003"},
        {"a number as text beyond DECIMAL(5,2)", "p", SQL_C_CHAR, SQL_DECIMAL, -70011, "22018"},
        {"text that is no number", "i", SQL_C_CHAR, SQL_INTEGER, -70011, "22018"},
    };
    for (const Param& c : params) {
        SCOPED_TRACE(c.what);
        SQLINTEGER slong = 99999;
        // The shift is done in 64 bits; in a 32-bit int the result would not fit.
        SQLBIGINT sbig = SQLBIGINT{1} << 31;
        double dbl = 12345.678;
        char chr[16] = "12345.678";
        void* value = &slong;
        if (c.ctype == SQL_C_SBIGINT) {
            value = &sbig;
        } else if (c.ctype == SQL_C_DOUBLE) {
            value = &dbl;
        } else if (c.ctype == SQL_C_CHAR) {
            value = chr;
            // Two cases send text: the one for column i needs a word that is no number, the one
            // for p keeps the number as digits.
            if (c.column[0] == 'i') {
                strcpy(chr, "seven");
            }
        }
        SQLLEN ind = c.ctype == SQL_C_CHAR ? SQL_NTS : 0;
        // Size 5 and scale 2 describe the DECIMAL column p; the integer cases get the same
        // arguments.
        ASSERT_EQ(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, c.ctype, c.sqltype, 5, 2, value,
                                   sizeof(chr), &ind),
                  SQL_SUCCESS)
            << text(SQL_HANDLE_STMT, st_);
        const std::string sql = std::string("INSERT INTO dm_cls (") + c.column + ") VALUES (?)";
        EXPECT_EQ(SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS), SQL_ERROR);
        Record r = record(SQL_HANDLE_STMT, st_);
        EXPECT_EQ(r.native, c.native);
        EXPECT_EQ(r.state, c.state);
        // The bound value and indicator are locals of this round, so the binding must not outlive
        // it.
        SQLFreeStmt(st_, SQL_RESET_PARAMS);
        cells++;
    }
    // Eleven reads in two ways and six parameters make 28, which proves that no case was passed
    // over.
    EXPECT_EQ(cells, 2 * 11 + 6);
}

// Tables and columns named beyond the BMP are found by the wide catalogue calls,
// by their names and by patterns, with the terminator or a length in UTF-16 units,
// as the BMP names are; a name that is no UTF-16 is refused, never searched.
TEST_F(DmClient, WideCatalogCallsFindNamesBeyondTheBmp)
{
    // The wide counterpart of run, for statements whose names cannot be written in a narrow
    // literal without depending on its encoding.
    auto exec_w = [&](const char16_t* sql) {
        SQLRETURN rc = SQLExecDirectW(st_, w(sql), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << text(SQL_HANDLE_STMT, st_);
        SQLFreeStmt(st_, SQL_CLOSE);
    };
    exec_w(u"DROP TABLE IF EXISTS \"tä🎉b\"");
    exec_w(u"DROP TABLE IF EXISTS \"tä日b\"");
    exec_w(u"CREATE TABLE \"tä🎉b\" (\"pk🎉\" INT PRIMARY KEY, v INT)");
    exec_w(u"CREATE TABLE \"tä日b\" (k INT, \"Grüße🎉x\" INT)");
    // Column col (TABLE_NAME 3, COLUMN_NAME 4) of every row, in UTF-16.
    auto names = [&](SQLRETURN rc, SQLUSMALLINT col) {
        // Takes the result of the catalogue call, so a failed call is reported here and gives an
        // empty list instead of a fetch without a cursor.
        std::vector<std::u16string> out;
        EXPECT_EQ(rc, SQL_SUCCESS) << text(SQL_HANDLE_STMT, st_);
        while (SQL_SUCCEEDED(rc) && SQLFetch(st_) == SQL_SUCCESS) {
            char16_t buf[64] = {0};
            SQLLEN ind = 0;
            EXPECT_EQ(SQLGetData(st_, col, SQL_C_WCHAR, buf, sizeof(buf), &ind), SQL_SUCCESS);
            out.emplace_back(buf);
        }
        SQLFreeStmt(st_, SQL_CLOSE);
        return out;
    };
    using V = std::vector<std::u16string>;
    // The call is held as a function, so it runs inside the loop, under its own trace and after
    // the cursor of the case before it is closed.
    struct Case {
        const char* what;
        std::function<SQLRETURN()> call;
        SQLUSMALLINT col;
        V want;
    };
    // The party sign takes two UTF-16 units, so the table's name is five units long but four
    // characters. A length of 5 must cut off XYZ exactly; counting characters would let the X in.
    const Case cases[] = {
        {"tables by a name beyond the BMP",
         [&] { return SQLTablesW(st_, nullptr, 0, nullptr, 0, w(u"tä🎉b"), SQL_NTS, nullptr, 0); },
         3,
         {u"tä🎉b"}},
        {"tables by its length in units",
         [&] { return SQLTablesW(st_, nullptr, 0, nullptr, 0, w(u"tä🎉bXYZ"), 5, nullptr, 0); },
         3,
         {u"tä🎉b"}},
        {"tables by a BMP name",
         [&] { return SQLTablesW(st_, nullptr, 0, nullptr, 0, w(u"tä日b"), SQL_NTS, nullptr, 0); },
         3,
         {u"tä日b"}},
        {"tables by a pattern beyond the BMP",
         [&] { return SQLTablesW(st_, nullptr, 0, nullptr, 0, w(u"%🎉%"), SQL_NTS, nullptr, 0); },
         3,
         {u"tä🎉b"}},
        {"tables by a BMP pattern",
         [&] { return SQLTablesW(st_, nullptr, 0, nullptr, 0, w(u"tä%b"), SQL_NTS, nullptr, 0); },
         3,
         {u"tä日b", u"tä🎉b"}},
        {"columns of a table beyond the BMP",
         [&] { return SQLColumnsW(st_, nullptr, 0, nullptr, 0, w(u"tä🎉b"), SQL_NTS, nullptr, 0); },
         4,
         {u"pk🎉", u"v"}},
        {"a column beyond the BMP of a BMP table",
         [&] {
             return SQLColumnsW(st_, nullptr, 0, nullptr, 0, w(u"tä日b"), SQL_NTS, w(u"Grüße🎉x"),
                                SQL_NTS);
         },
         4,
         {u"Grüße🎉x"}},
        {"columns by a pattern beyond the BMP",
         [&] {
             // Length 3 reduces the table pattern to its first three units, "tä%", which matches
             // both tables.
             return SQLColumnsW(st_, nullptr, 0, nullptr, 0, w(u"tä%XYZ"), 3, w(u"%🎉%"), SQL_NTS);
         },
         4,
         {u"Grüße🎉x", u"pk🎉"}},
        {"columns by a pattern cut by its length in units",
         [&] {
             // Here 3 units keep the first percent sign and the party sign but drop the last
             // percent sign, so only names ending in the sign match: "pk🎉" does, "Grüße🎉x" does
             // not.
             return SQLColumnsW(st_, nullptr, 0, nullptr, 0, w(u"tä%"), SQL_NTS, w(u"%🎉%"), 3);
         },
         4,
         {u"pk🎉"}},
        {"the primary key of a table beyond the BMP",
         [&] { return SQLPrimaryKeysW(st_, nullptr, 0, nullptr, 0, w(u"tä🎉b"), SQL_NTS); },
         4,
         {u"pk🎉"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V got = names(c.call(), c.col);
        // Sorting frees the test from the server's order of rows. It compares UTF-16 units, so 日
        // (0x65E5) comes before the party sign, which starts with 0xD83C, and the expected lists
        // are written in that order.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
    }
    // 0xD83C opens a surrogate pair, but a plain letter follows it, so the name is not valid
    // UTF-16.
    const SQLWCHAR lone[] = {u't', 0xD83C, u'b', 0};
    EXPECT_EQ(
        SQLTablesW(st_, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(lone), SQL_NTS, nullptr, 0),
        SQL_ERROR);
    EXPECT_EQ(record(SQL_HANDLE_STMT, st_).state, "HY090");
    // With length 2 the name ends right behind the opening surrogate, which must be refused just
    // like one followed by a wrong unit.
    EXPECT_EQ(SQLPrimaryKeysW(st_, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(lone), 2),
              SQL_ERROR);
}

// A cursor name ends with its statement: the next statement has a name of its
// own and may take the freed one. SQLGetCursorNameW counts the name in UTF-16
// units whatever room it is given.
TEST_F(DmClient, CursorNamesEndWithTheirStatementAndCountUnits)
{
    // Each round takes the same name twice, so a name that outlived its statement would make a
    // later SQLSetCursorNameW fail.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        SQLHSTMT named = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &named), SQL_SUCCESS);
        ASSERT_EQ(SQLSetCursorNameW(named, w(u"plain_name"), SQL_NTS), SQL_SUCCESS)
            << text(SQL_HANDLE_STMT, named);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, named), SQL_SUCCESS);
        SQLHSTMT next = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &next), SQL_SUCCESS);
        char16_t name[64] = {0};
        SQLSMALLINT n = 0;
        // No name was set on this statement, so the driver has to supply one, and it must not be
        // the one that was just freed.
        EXPECT_EQ(SQLGetCursorNameW(next, w(name), 64, &n), SQL_SUCCESS);
        EXPECT_NE(std::u16string(name), u"plain_name");
        EXPECT_EQ(SQLSetCursorNameW(next, w(u"plain_name"), SQL_NTS), SQL_SUCCESS)
            << text(SQL_HANDLE_STMT, next);
        SQLFreeHandle(SQL_HANDLE_STMT, next);
    }
    // Five plain units, one for ä, two for the party sign and one for z make 9.
    ASSERT_EQ(SQLSetCursorNameW(st_, w(u"cur3_ä🎉z"), SQL_NTS), SQL_SUCCESS)
        << text(SQL_HANDLE_STMT, st_);
    // The room includes the terminator, so 9 is still one too few and 10 is the first that fits.
    // The length reported is 9 in each case.
    for (SQLSMALLINT room : {0, 1, 5, 9, 10, 64}) {
        SCOPED_TRACE(room);
        char16_t buf[64] = {0};
        SQLSMALLINT n = -1;
        EXPECT_EQ(SQLGetCursorNameW(st_, w(buf), room, &n),
                  room > 9 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(n, 9);
        if (room > 9) {
            EXPECT_EQ(std::u16string(buf), u"cur3_ä🎉z");
        } else if (room > 0) {
            EXPECT_EQ(record(SQL_HANDLE_STMT, st_).state, "01004");
        }
    }
    SQLSMALLINT n = -1;
    // A null buffer is an error with a code of its own, unlike a real buffer with room 0, which
    // gave a warning and the length.
    EXPECT_EQ(SQLGetCursorNameW(st_, nullptr, 0, &n), SQL_ERROR);
    Record r = record(SQL_HANDLE_STMT, st_);
    EXPECT_EQ(r.native, -70023);
    char narrow[64];
    EXPECT_EQ(SQLGetCursorName(st_, reinterpret_cast<SQLCHAR*>(narrow), 0, &n),
              SQL_SUCCESS_WITH_INFO);
    // The narrow form counts bytes: five, two for ä, four for the party sign and one for z.
    EXPECT_EQ(n, 12) << "bytes of UTF-8";
}

// Tells whether a library is loaded in this process without loading it: RTLD_NOLOAD gives a handle
// only if it is there already. The handle counts as one more reference, so it is given back at
// once, or the check itself would keep the library mapped.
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
    // Called by hand so that the disconnect, on which the manager lets go of the driver, happens
    // in the middle of the test.
    TearDown();
    EXPECT_TRUE(mapped("libodbcinst.so.2"));
    // The old handle is freed. If SetUp below stops before it allocates a new one, the closing
    // TearDown must find null here and not free the old handle again.
    st_ = nullptr;
    // Connects anew, which makes the manager load the driver a second time, and gives the
    // framework's own TearDown live handles to free.
    SetUp();
    // A plain query shows that the driver works after being loaded again.
    run("SELECT a FROM m");
}

}  // namespace
