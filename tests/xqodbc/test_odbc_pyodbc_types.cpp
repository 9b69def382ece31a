// pyodbc against the demo server as its users write it: CHAR values and
// parameters beside expressions answer as PostgreSQL 15 answers through psqlODBC
// (started here in a temporary directory, when installed); FLOAT and TEXT columns
// keep their types, a read-only session refuses changes, refused logins and the
// session limit carry their classes.
#include "odbc_dm_fixture.h"
#include "odbc_pg_fixture.h"

namespace {

using PyodbcTypes = odbct::DmTest;

// Only an exit status of 0 counts: a missing interpreter and a failed import both end the shell
// command with another status, so the tests are skipped rather than failed.
bool
have_pyodbc()
{
    return system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") == 0;
}

// One text serves both servers, so each is held to the same answers instead of to the other's.
// CHAR values come back filled with blanks to ten characters: 'ab' with eight after it.
const char kTypesOut[] = "char literal [('ab        ',)]\n"
                         "char parameter [('cd        ',)]\n"
                         "char = ? [(1,)]\n"
                         "char = literal [(2,)]\n"
                         "char = padded ? [(2,)]\n"
                         "char ordered [(2,), (1,)]\n"
                         "length(b) = ? [(1,)]\n"
                         "length(b) = 3 [(1,)]\n"
                         "a + 0 = ? [(1,)]\n"
                         "abs(a) = ? [(1,)]\n"
                         "? = abs(a) [(1,)]\n"
                         "upper(b) = ? [(1,)]\n"
                         "? + 1 [(2,)]\n"
                         "coalesce(a, 0) = ? [(1,)]\n"
                         "coalesce(b, 'x') = ? [(1,)]\n"
                         "closed\n";

// Runs one script twice, against the demo server first, so its answers are checked even where no
// PostgreSQL can be started.
TEST_F(PyodbcTypes, CharValuesAndExpressionParametersAnswerAsPostgresql)
{
    if (!have_pyodbc()) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    const std::string script =
        std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR + "/tests/xqodbc/odbc_pyodbc_types.py ";
    odbct::ChildRun r = run(script + "'DSN=demo;UID=SYSDBA;PWD=p'");
    EXPECT_EQ(r.out, kTypesOut);
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
    odbct::PgServer pg(dir_);
    // A skip here hides nothing: an expectation that failed above still makes the test fail.
    if (!pg.running()) {
        GTEST_SKIP() << "PostgreSQL 15 with psqlODBC could not be started";
    }
    // Of the reference run only the output is compared, not the exit status or what expect_clean
    // looks at.
    odbct::ChildRun p = run(script + "'" + pg.conn() + "'");
    EXPECT_EQ(p.out, kTypesOut) << "the reference answers otherwise";
}

TEST_F(PyodbcTypes, ColumnTypesReadOnlySessionsAndRefusedLogins)
{
    if (!have_pyodbc()) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    // Each settings file is written before the server that is given its path. The second one
    // allows a single session and gives a login 1500 ms.
    odbct::write_file(dir_ + "/strict", "user SYSDBA p\n");
    odbct::DemoServer strict(dir_ + "/strict");
    odbct::write_file(dir_ + "/one", "user SYSDBA p\nset max_conns 1\nset login_timeout_ms 1500\n");
    odbct::DemoServer one(dir_ + "/one");
    // The ports go into the connection strings below, so a server without one ends the test here.
    ASSERT_GT(strict.port(), 0);
    ASSERT_GT(one.port(), 0);
    const std::string at = "SERVER=127.0.0.1:";
    // The string for the first extra server carries no user or password, while the one for the
    // single-session server does. That server's address and port follow once more as bare
    // arguments.
    odbct::ChildRun r =
        run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
            "/tests/xqodbc/odbc_pyodbc_session.py 'DSN=demo;UID=SYSDBA;PWD=p' 'Driver=xq;" + at +
            std::to_string(strict.port()) + "' 'Driver=xq;" + at + std::to_string(one.port()) +
            ";UID=SYSDBA;PWD=p' 127.0.0.1 " + std::to_string(one.port()));
    // The second float is the REAL column: 1234.567 kept in single precision widens to
    // 1234.5670166015625, while the three DOUBLE columns give back 1234.567.
    EXPECT_EQ(r.out, "floats 1234.567 1234.5670166015625 1234.567 1234.567\n"
                     "text 40000 True\n"
                     "described [('n', 'float'), ('r', 'float'), ('d', 'float'), ('p', 'float'), "
                     "('LENGTH(t)', 'int'), ('t', 'str')]\n"
                     "columns [('n', 'DOUBLE'), ('r', 'REAL'), ('d', 'DOUBLE'), ('p', 'DOUBLE'), "
                     "('t', 'CLOB')]\n"
                     "read-only insert Error HY000 True\n"
                     "read-only update Error HY000 True\n"
                     "read-only create Error HY000 True\n"
                     "read-only select [(1,)]\n"
                     "read-write 1\n"
                     "wrong password InterfaceError 28000 True\n"
                     "unknown user InterfaceError 28000 True\n"
                     "login beside idle sockets 1\n"
                     "second login OperationalError 08004 True\n"
                     "idle socket closed True True\n"
                     "closed\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

}  // namespace
