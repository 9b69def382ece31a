// pyodbc (Debian's python3-pyodbc under /usr/bin/python3) through unixODBC against
// the demo server: connect, driver information, parameters, row counts, commit and rollback, arrays of
// rows, SQLSTATEs in its exceptions, fetched rows with their description, LOBs, catalogue listings,
// the type information and a cancel from another thread.
#include "odbc_dm_fixture.h"

namespace {

using Pyodbc = odbct::DmTest;

TEST_F(Pyodbc, ParametersCountsTransactionsAndStates)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "connected\n"
                     "driver xqodbc.dll 03.52\n"
                     "keywords AFTER\n"
                     "insert 1\n"
                     "after rollback 0\n"
                     "after commit 1\n"
                     "many 2\n"
                     "error 42000\n"
                     "error HY004\n"
                     "description [('a', 'int', 10, True), ('b', 'str', 20, True), "
                     "('c', 'float', 53, True)]\n"
                     "row (1, 'one', 1.0)\n"
                     "row (3, 'xxxxxxxxxxxxxxx', 1.5)\n"
                     "row (4, None, -2.0)\n"
                     "one one\n"
                     "tables [('SYSDBA', 'p', 'TABLE')]\n"
                     "columns [('a', 'INT'), ('b', 'VARCHAR'), ('c', 'DOUBLE')]\n"
                     "long 12000\n"
                     "long back True\n"
                     "lobs 17825792 True 12000000 True\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// With no schema named, the catalogue looks in the login's schema and finds the
// table just made, its numbers as integers; the type information sizes pyodbc's
// TIMESTAMP parameters, so their microseconds arrive.
TEST_F(Pyodbc, CatalogueOfTheLoginSchemaAndTypeInformation)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_catalog.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out,
              "columns [(('str', 'SYSDBA'), ('str', 'id'), ('int', 4), ('int', 10), ('int', 0), "
              "('int', 1)), (('str', 'SYSDBA'), ('str', 'name'), ('int', 12), ('int', 20), "
              "('NoneType', None), ('int', 2)), (('str', 'SYSDBA'), ('str', 'amount'), ('int', 3), "
              "('int', 10), ('int', 2), ('int', 3)), (('str', 'SYSDBA'), ('str', 'ts'), "
              "('int', 93), ('int', 26), ('int', 6), ('int', 4))]\n"
              "primaryKeys [(('str', 'SYSDBA'), ('str', 'id'), ('int', 1))]\n"
              "statistics [(('str', 'SYSDBA'), ('NoneType', None), ('NoneType', None), ('int', 0), "
              "('NoneType', None), ('NoneType', None)), (('str', 'SYSDBA'), ('int', 0), "
              "('str', 'INDEX_PK_cat_t'), ('int', 1), ('int', 1), ('str', 'id')), "
              "(('str', 'SYSDBA'), ('int', 0), ('str', 'cat_t_name'), ('int', 1), ('int', 1), "
              "('str', 'name'))]\n"
              "count [(('int', 0), ('NoneType', None), ('NoneType', None))]\n"
              "typeinfo timestamp [('TIMESTAMP', 93, 26, 6)]\n"
              "typeinfo all True\n"
              "timestamps [datetime.datetime(2024, 2, 29, 23, 59, 58, 123456), "
              "datetime.datetime(2024, 2, 29, 23, 59, 58, 1), "
              "datetime.datetime(2024, 2, 29, 23, 59, 58, 999999)]\n"
              "by timestamp 1\n"
              "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

TEST_F(Pyodbc, FastExecutemanyGoesTheNormalWay)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_fast.py "
                            "'DSN=demo;UID=SYSDBA;PWD=p;FAST_INSERT=TRUE'");
    EXPECT_EQ(r.out, "count 300\n"
                     "last (299, 'r299', datetime.date(2024, 1, 20))\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// Column-wise binary arrays, as a program in C binds them, on a fast-insert
// connection: the values pyodbc reads back are those of the plain connection.
TEST_F(Pyodbc, FastInsertKeepsBinaryValues)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_fast_binary.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "bin_fast execute 0\n"
                     "bin_plain execute 0\n"
                     "bin_fast [(1, b'\\x01'), (2, b'\\x02\\x02'), (3, b'\\xff\\x00\\x7f')]\n"
                     "bin_plain [(1, b'\\x01'), (2, b'\\x02\\x02'), (3, b'\\xff\\x00\\x7f')]\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// A user with umask 002 keeps the service-name file in a 0775 home: the connect to
// the service it defines fails, and pyodbc's error (built from the driver's
// diagnostic records) names the file not used and why beside the connection error.
TEST_F(Pyodbc, RefusedServiceFileIsNamedInTheError)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    const std::string home = dir_ + "/home";
    std::filesystem::create_directory(home);
    ASSERT_EQ(chmod(home.c_str(), 0775), 0);
    odbct::write_file(home + "/xq_svc.conf",
                      "PROD=(127.0.0.1:" + std::to_string(server_.port()) + ")\n");
    ASSERT_EQ(chmod((home + "/xq_svc.conf").c_str(), 0664), 0);
    const std::string cmd = "env XQ_SVC_PATH='" + home + "' /usr/bin/python3 " + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_refusal.py 'DSN=noserver;SERVER=PROD;PWD=p'";
    odbct::ChildRun r = run(cmd);
    const std::string want = home + "/xq_svc.conf: service-name file not used: it lies in " + home +
                             ", writable by group or others (mode 0775)";
    const size_t diag = r.out.find("diag ");
    ASSERT_NE(diag, std::string::npos) << r.out;
    const std::string line = r.out.substr(diag, r.out.find('\n', diag) - diag);
    EXPECT_NE(line.find("-70028"), std::string::npos) << line;
    EXPECT_NE(line.find(want), std::string::npos) << line;
    expect_clean(r);
    // Mended, the same connect reaches the service.
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    ASSERT_EQ(chmod((home + "/xq_svc.conf").c_str(), 0644), 0);
    r = run(cmd);
    EXPECT_EQ(r.out, "connected\n");
    expect_clean(r);
}

// Text from UTF-16 reaches the server in its UTF-8 form: a CLOB that grows by
// half on the way, in a row and in an array, and a character beyond the BMP that
// a parameter and a literal store alike.
TEST_F(Pyodbc, TextFromUtf16)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_text.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "cjk [(1, 10000), (2, 10000), (3, 10000)] True True True\n"
                     "by parameter [1, 2]\n"
                     "by literal [1, 2]\n"
                     "lengths [(1, 1, 1), (2, 1, 1)]\n"
                     "back [True, True]\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// Python strings (bound as UTF-16) into INTEGER, DECIMAL, DOUBLE, DATE and
// TIMESTAMP columns, one at a time and as an array, read back as the column's own
// types; text that is no number is refused.
TEST_F(Pyodbc, StringsIntoTypedColumns)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_typed_str.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "row (1, 7, Decimal('3.25'), 2.5, datetime.date(2024, 1, 31), "
                     "datetime.datetime(2024, 1, 31, 12, 34, 56))\n"
                     "row (2, -2147483648, Decimal('-0.0001'), -1e+300, datetime.date(1, 1, 1), "
                     "datetime.datetime(2024, 2, 29, 23, 59, 58, 123456))\n"
                     "row (3, 42, Decimal('1.5'), 8.5, datetime.date(2024, 12, 31), "
                     "datetime.datetime(1900, 1, 1, 12, 34, 56))\n"
                     "row (4, None, None, None, None, None)\n"
                     "refused i 'abc' 22018\n"
                     "refused d 'x1' 22018\n"
                     "refused f 'abc' 22018\n"
                     "refused dt '2024-02-30' 22007\n"
                     "refused ts 'abc' 22007\n"
                     "left 0\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// Two connections with autocommit off: each statement sees what the other
// committed before it began (read committed, as the login asks), not a snapshot
// of the connection's first read; what is not committed stays unseen.
TEST_F(Pyodbc, EachStatementSeesWhatWasCommittedBeforeIt)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_trx.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "b sees 1\n"
                     "a before b commits 1\n"
                     "a after b commits 2\n"
                     "b again 2\n"
                     "after rollback 3\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// A number a column cannot take raises DataError (class 22): out of range for the
// integers and for a float beyond the decimal's digits, 22018 for a Decimal whose
// text reads but does not fit.
TEST_F(Pyodbc, RefusedValuesRaiseDataError)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_classes.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "99999 into SMALLINT DataError 22003 -70012\n"
                     "2**31 into INTEGER DataError 22003 -70012\n"
                     "a float beyond DECIMAL(5,2) DataError 22003 -70013\n"
                     "a Decimal beyond DECIMAL(5,2) DataError 22018 -70011\n"
                     "rows 0\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// cursor.cancel() from another thread ends a long statement with the server's
// cancel error within a few seconds, at each of several moments after it began,
// as HY008 (pyodbc has no narrower class for it than Error); the connection runs
// its next statement; a session of another user is not cancelled, an unknown one
// is named.
TEST_F(Pyodbc, CancelFromAnotherThreadEndsTheStatement)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_cancel.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "cancel another user's HY000 True\n"
                     "cancel own ok\n"
                     "cancel unknown HY000 False\n"
                     "next 1\n"
                     "next 1\n"
                     "next 1\n"
                     "next 1\n"
                     "next 1\n"
                     "ended 5 of 5\n"
                     "raised ['Error']\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// A demo server that takes one session refuses pyodbc's second login with the
// session limit; a cancel from another thread whose own session cannot be had
// (the full server refuses it, or the connection's address stopped listening)
// raises the reason, and the query it did not stop gives all its rows.
TEST_F(Pyodbc, CancelThatCannotReachTheServerLeavesTheQueryItsRows)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_cancel_full.py '" + XQ_BINARY_DIR +
                            "/tests/support/peer/xqpeer'");
    EXPECT_EQ(r.out, "second login 08004 True True\n"
                     "full rows kept 8 of 8\n"
                     "full cancel told why 8 of 8\n"
                     "full next 1\n"
                     "unreachable rows kept 8 of 8\n"
                     "unreachable cancel told why 8 of 8\n"
                     "unreachable next 1\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// cursor.cancel() from another thread 0 to 3 ms into a loop of fetchone(): each
// round ends with its rows or an error, never with a fault, and the connection
// runs SELECT 1 after it.
TEST_F(Pyodbc, CancelFromAnotherThreadDuringFetchone)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r =
        run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
            "/tests/xqodbc/odbc_pyodbc_cancel_fetch.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "in order True\n"
                     "next 200 of 200\n"
                     "cut some True\n"
                     "states known\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// CLOBs of multi-byte characters read in UTF-16 pieces: every piece the server
// sends ends on a whole character, so none is refused as cut.
TEST_F(Pyodbc, WideClobsOfMultiByteCharactersComeBackWhole)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_clob.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "clob 1 900000 True\n"
                     "clob 2 5000000 True\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// Text beyond the BMP in a VARCHAR and a CLOB comes back as written: every UTF-16
// piece holds what pyodbc counts in it, a pair at the end of a piece split across
// two, and no read asks for ever.
TEST_F(Pyodbc, TextBeyondTheBmpComesBackWhole)
{
    if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::ChildRun r = run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
                            "/tests/xqodbc/odbc_pyodbc_astral.py 'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, "rows 12\n"
                     "varchar differs []\n"
                     "clob differs []\n"
                     "mixed 1000000 True\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

}  // namespace
