// The demo server as pyodbc (Debian's python3-pyodbc under /usr/bin/python3) meets
// it through unixODBC, one behaviour a script, each against a server of its own.
#include "odbc_dm_fixture.h"

namespace {

class PyodbcServer : public odbct::DmTest {
protected:
    void SetUp() override
    {
        odbct::DmTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "python3-pyodbc is not installed";
        }
    }
    odbct::ChildRun script(const char* name)
    {
        return run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR + "/tests/xqodbc/" + name +
                   " 'DSN=demo;UID=SYSDBA;PWD=p'");
    }
};

// cursor timeout 2 stops a query that would run far longer (direct and prepared)
// and a write waiting for another session's lock, none before 2 s, with the
// server's time-limit code; the session's next statement runs, and without a
// limit the same query runs to its end.
TEST_F(PyodbcServer, QueryTimeoutEndsTheStatementAndTheSessionGoesOn)
{
    odbct::ChildRun r = script("odbc_pyodbc_timeout.py");
    EXPECT_EQ(r.out, "direct OperationalError HYT00 -9980 not before the limit\n"
                     "next 1\n"
                     "prepared OperationalError HYT00 -9980 not before the limit\n"
                     "next 1\n"
                     "lock wait OperationalError HYT00 -9980 not before the limit\n"
                     "rows [(1,), (3,)]\n"
                     "unlimited 3000000\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// NOT NULL and CHECK violations are IntegrityError (23000) as a repeated key is; a
// missing table or column is ProgrammingError with 42S02 or 42S22; each with the
// server's code, and nothing of a refused row is stored.
TEST_F(PyodbcServer, ConstraintAndNameErrorsRaiseTheirClasses)
{
    odbct::ChildRun r = script("odbc_pyodbc_errors.py");
    EXPECT_EQ(r.out, "duplicate key IntegrityError 23000 -6612\n"
                     "duplicate key, parameters IntegrityError 23000 -6612\n"
                     "NOT NULL IntegrityError 23000 -6609\n"
                     "NOT NULL, parameters IntegrityError 23000 -6609\n"
                     "NOT NULL, update IntegrityError 23000 -6609\n"
                     "CHECK IntegrityError 23000 -6604\n"
                     "CHECK, parameters IntegrityError 23000 -6604\n"
                     "missing table ProgrammingError 42S02 -2104\n"
                     "missing table, insert ProgrammingError 42S02 -2104\n"
                     "missing table, drop ProgrammingError 42S02 -2104\n"
                     "missing column ProgrammingError 42S22 -2111\n"
                     "missing column, where ProgrammingError 42S22 -2111\n"
                     "missing column, insert ProgrammingError 42S22 -2111\n"
                     "missing column, update ProgrammingError 42S22 -2111\n"
                     "syntax ProgrammingError 42000 -2007\n"
                     "rows [(1, 'one', 1)]\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// Date, time and timestamp literals give values of their types and find stored
// values; every scalar function, CONVERT to each type the driver names, outer
// joins, LIKE escapes and calls run; an impossible date and a value out of its
// type's range fail with their own states.
TEST_F(PyodbcServer, EveryTranslatedEscapeRuns)
{
    odbct::ChildRun r = script("odbc_pyodbc_escapes.py");
    EXPECT_EQ(
        r.out,
        "literals [(datetime.date(2024, 2, 29), datetime.time(13, 45, 30), "
        "datetime.datetime(2024, 2, 29, 13, 45, 30, 250000))]\n"
        "stored [(1, datetime.date(2024, 2, 29), datetime.time(13, 45, 30), "
        "datetime.datetime(2024, 2, 29, 13, 45, 30, 250000)), (2, datetime.date(2023, 12, 31), "
        "datetime.time(0, 0, 1), datetime.datetime(2023, 12, 31, 23, 59, 59))]\n"
        "where date [1]\n"
        "where time [1]\n"
        "where timestamp [1]\n"
        "where timestamp range [1]\n"
        "bad literal DataError 22007 -6118\n"
        "functions 64 of 64\n"
        "{fn NOW()} datetime True\n"
        "{fn CURRENT_TIMESTAMP()} datetime True\n"
        "{fn CURDATE()} date True\n"
        "{fn CURRENT_DATE()} date True\n"
        "{fn CURTIME()} time True\n"
        "{fn CURRENT_TIME()} time True\n"
        "now stored int 2\n"
        "convert SQL_CHAR str '-2.75'\n"
        "convert SQL_VARCHAR str '-2.75'\n"
        "convert SQL_LONGVARCHAR str '-2.75'\n"
        "convert SQL_DECIMAL Decimal Decimal('-2.75')\n"
        "convert SQL_NUMERIC Decimal Decimal('-2.75')\n"
        "convert SQL_BIT int 1\n"
        "convert SQL_TINYINT int -2\n"
        "convert SQL_SMALLINT int -2\n"
        "convert SQL_INTEGER int -2\n"
        "convert SQL_BIGINT int -2\n"
        "convert SQL_REAL float -2.75\n"
        "convert SQL_FLOAT float -2.75\n"
        "convert SQL_DOUBLE float -2.75\n"
        "convert SQL_BINARY bytes b'ab'\n"
        "convert SQL_VARBINARY bytes b'ab'\n"
        "convert SQL_LONGVARBINARY bytes b'ab'\n"
        "convert SQL_TYPE_DATE date datetime.date(2024, 2, 29)\n"
        "convert SQL_DATE date datetime.date(2024, 3, 1)\n"
        "convert SQL_TYPE_TIME time datetime.time(13, 45, 30, 250000)\n"
        "convert SQL_TIME time datetime.time(8, 9, 10)\n"
        "convert SQL_TYPE_TIMESTAMP datetime datetime.datetime(2024, 2, 29, 0, 0)\n"
        "convert SQL_TIMESTAMP datetime datetime.datetime(2024, 3, 1, 8, 9, 10)\n"
        "convert overflow DataError 22003 -6102\n"
        "convert interval Error HY000 -9990\n"
        "convert parameter int 2\n"
        "nested str 'A_B%CX'\n"
        "oj [(1, 'x'), (2, None)]\n"
        "like escape [1]\n"
        "call Error HY000 -9986\n"
        "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

// columns() gives CLOB and BLOB columns the long types, sizes and names that the
// query's description and the type information give.
TEST_F(PyodbcServer, CatalogueDescribesLobColumnsAsQueriesDo)
{
    odbct::ChildRun r = script("odbc_pyodbc_lob_columns.py");
    EXPECT_EQ(r.out, "column ('id', 'INT', 4, 10, 10, 4, None)\n"
                     "column ('c', 'CLOB', -1, 2147483647, 2147483647, -1, 2147483647)\n"
                     "column ('b', 'BLOB', -4, 2147483647, 2147483647, -4, None)\n"
                     "column ('v', 'VARCHAR', 12, 20, 20, 12, 20)\n"
                     "column ('r', 'VARBINARY', -3, 16, 16, -3, None)\n"
                     "description [('id', 'int', 10), ('c', 'str', 2147483647), "
                     "('b', 'bytearray', 2147483647), ('v', 'str', 20), ('r', 'bytearray', 16)]\n"
                     "type info c [('TEXT', -1, 2147483647), ('CLOB', -1, 2147483647)] "
                     "catalogue agrees True\n"
                     "type info b [('BLOB', -4, 2147483647)] catalogue agrees True\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

}  // namespace
