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

}  // namespace
