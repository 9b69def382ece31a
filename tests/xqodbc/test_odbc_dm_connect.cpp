// The driver under unixODBC's driver manager: isql (SQLConnect, ODBC 2 states by
// default, ODBC 3 with -3) and iusql (the UTF-16 road) as child processes, with
// odbcinst.ini and odbc.ini in a temporary directory and the demo server on
// loopback.
#include "odbc_dm_fixture.h"

namespace {

using DmConnect = odbct::DmTest;
using odbct::ChildRun;

TEST_F(DmConnect, IsqlConnectsAndReportsRefusalsInEitherVersion)
{
    struct {
        const char* args;
        bool connected;
        const char* text;
    } cases[] = {
        {"isql -v demo", true, "Connected!"},
        {"isql -v demo SYSDBA p -3", true, "Connected!"},
        {"isql -v noserver SYSDBA p", false, "[S1000]"},
        {"isql -v noserver SYSDBA p -3", false, "[HY000]"},
        {"iusql -v demo SYSDBA p", true, "Connected!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ChildRun r = run(c.args);
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Connected!") != std::string::npos, c.connected) << r.out;
        expect_clean(r);
    }
}

// Connection strings as the manager hands them to the driver (isql -k, through
// SQLDriverConnect), against a demo server that knows one user whose password
// holds a ";".
TEST_F(DmConnect, ConnectionStringsReadAsOdbcReadsThem)
{
    odbct::write_file(dir_ + "/users", "user SYSDBA p;q\n");
    odbct::DemoServer strict(dir_ + "/users");
    ASSERT_GT(strict.port(), 0);
    std::string ini =
        "[strict]\nDriver=xq\nSERVER=127.0.0.1:" + std::to_string(strict.port()) + "\nUID=SYSDBA\n";
    std::string port = std::to_string(server_.port());
    odbct::write_file(dir_ + "/odbc.ini", ini + "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + port +
                                              "\nUID=SYSDBA\nPWD=p\n");
    struct {
        const char* conn;
        bool connected;
    } cases[] = {
        {"DSN=strict;PWD={p;q}", true},
        {"DSN=strict; PWD = {p;q} ;", true},
        {"DSN=strict;PWD ={p;q}", true},
        {"DSN=strict;PWD={p;q}}}", false},
        {"DSN=strict;PWD=p", false},
        // The first DSN is the one the manager loaded the driver for.
        {"DSN=strict;DSN=demo;PWD={p;q}", true},
        {"DSN=strict;DSN=demo;PWD=x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conn);
        ChildRun r = run(std::string("isql -v -k '") + c.conn + "'");
        EXPECT_EQ(r.out.find("Connected!") != std::string::npos, c.connected) << r.out;
        expect_clean(r);
    }
}

}  // namespace
