// pyodbc (Debian's python3-pyodbc under /usr/bin/python3) through unixODBC against
// the demo server: connect, driver information, parameters, row counts, commit and rollback, arrays of
// rows, and SQLSTATEs in its exceptions.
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
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

}  // namespace
