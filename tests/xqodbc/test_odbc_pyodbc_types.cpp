// pyodbc against the demo server as its users write it: CHAR values and
// parameters beside expressions answer as PostgreSQL 15 answers through psqlODBC
// (started here in a temporary directory, when installed); FLOAT and TEXT columns
// keep their types, a read-only session refuses changes, refused logins and the
// session limit carry their classes.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "odbc_dm_fixture.h"

namespace {

using PyodbcTypes = odbct::DmTest;

constexpr const char kPgBin[] = "/usr/lib/postgresql/15/bin";
constexpr const char kPsqlOdbc[] = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

bool
have_pyodbc()
{
    return system("/usr/bin/python3 -c 'import pyodbc' >/dev/null 2>&1") == 0;
}

// A PostgreSQL server on a socket of its own directory, run by the postgres user
// when the test runs as root (the server refuses root); stopped with its files.
class PgServer {
public:
    explicit PgServer(const std::string& dir) : dir_(dir + "/pg")
    {
        if (access((std::string(kPgBin) + "/postgres").c_str(), X_OK) != 0 ||
            access(kPsqlOdbc, R_OK) != 0) {
            return;
        }
        std::filesystem::create_directories(dir_);
        std::string as;
        if (geteuid() == 0) {
            struct passwd* pw = getpwnam("postgres");
            // The server's user passes through the test's directory into its own.
            if (pw == nullptr || chmod(dir.c_str(), 0711) != 0 ||
                chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                return;
            }
            as = "runuser -u postgres -- ";
            user_ = "postgres";
        } else {
            struct passwd* pw = getpwuid(geteuid());
            user_ = pw != nullptr ? pw->pw_name : "postgres";
        }
        std::string init = as + kPgBin + "/initdb -A trust -U " + user_ + " -D '" + dir_ +
                           "/data' >'" + dir + "/pg.log' 2>&1";
        std::string start = as + kPgBin + "/pg_ctl -w -t 60 -D '" + dir_ + "/data' -l '" + dir_ +
                            "/server.log' -o \"-k '" + dir_ +
                            "' -c listen_addresses=''\" start >>'" + dir + "/pg.log' 2>&1";
        if (system(init.c_str()) != 0 || system(start.c_str()) != 0) {
            return;
        }
        stop_ = as + kPgBin + "/pg_ctl -w -D '" + dir_ + "/data' -m fast stop >/dev/null 2>&1";
    }
    ~PgServer()
    {
        if (!stop_.empty()) {
            (void)system(stop_.c_str());
        }
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    bool running() const { return !stop_.empty(); }
    std::string conn() const
    {
        return std::string("Driver=") + kPsqlOdbc + ";Servername=" + dir_ +
               ";Port=5432;Database=postgres;UID=" + user_;
    }

private:
    std::string dir_;
    std::string user_;
    std::string stop_;
};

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
                         "closed\n";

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
    PgServer pg(dir_);
    if (!pg.running()) {
        GTEST_SKIP() << "PostgreSQL 15 with psqlODBC could not be started";
    }
    odbct::ChildRun p = run(script + "'" + pg.conn() + "'");
    EXPECT_EQ(p.out, kTypesOut) << "the reference answers otherwise";
}

TEST_F(PyodbcTypes, ColumnTypesReadOnlySessionsAndRefusedLogins)
{
    if (!have_pyodbc()) {
        GTEST_SKIP() << "python3-pyodbc is not installed";
    }
    odbct::write_file(dir_ + "/strict", "user SYSDBA p\n");
    odbct::DemoServer strict(dir_ + "/strict");
    odbct::write_file(dir_ + "/one", "user SYSDBA p\nset max_conns 1\nset login_timeout_ms 1500\n");
    odbct::DemoServer one(dir_ + "/one");
    ASSERT_GT(strict.port(), 0);
    ASSERT_GT(one.port(), 0);
    const std::string at = "SERVER=127.0.0.1:";
    odbct::ChildRun r =
        run(std::string("/usr/bin/python3 ") + XQ_SOURCE_DIR +
            "/tests/xqodbc/odbc_pyodbc_session.py 'DSN=demo;UID=SYSDBA;PWD=p' 'Driver=xq;" + at +
            std::to_string(strict.port()) + "' 'Driver=xq;" + at + std::to_string(one.port()) +
            ";UID=SYSDBA;PWD=p' 127.0.0.1 " + std::to_string(one.port()));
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
