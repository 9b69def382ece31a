// The driver under unixODBC's driver manager: isql (SQLConnect, ODBC 2 states by
// default, ODBC 3 with -3) and iusql (the UTF-16 road) as child processes, with
// odbcinst.ini and odbc.ini in a temporary directory and the demo server on
// loopback.
#include <stdio.h>

#include "odbc_fixture.h"

namespace {

struct ChildRun {
    int status = -1;
    std::string out;
};

class DmConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (system("command -v isql >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "unixODBC's isql is not installed";
        }
        ASSERT_GT(server_.port(), 0);
        dir_ = odbct::make_temp_dir();
        odbct::write_file(dir_ + "/odbcinst.ini", std::string("[xq]\nDriver=") + XQODBC_SO + "\n");
        std::string port = std::to_string(server_.port());
        odbct::write_file(dir_ + "/odbc.ini", "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + port +
                                                  "\nUID=SYSDBA\nPWD=p\n"
                                                  "[noserver]\nDriver=xq\nUID=SYSDBA\n");
    }
    void TearDown() override
    {
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }
    // One driver-manager program with empty input; standard error joins the output.
    ChildRun run(const std::string& args)
    {
        std::string env = "ODBCSYSINI='" + dir_ + "' ODBCINI='" + dir_ + "/odbc.ini' ";
        if (XQ_ASAN_RT[0] != '\0') {
            // The driver is built with the sanitizers: the program needs their runtime
            // first. Leaks are checked by the in-process tests; here the frames of the
            // unloaded driver and of the manager could not be told apart.
            env += std::string("LD_PRELOAD='") + XQ_ASAN_RT + "' ASAN_OPTIONS=detect_leaks=0 ";
        }
        std::string cmd = env + "timeout 60 " + args + " </dev/null 2>&1";
        ChildRun r;
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) {
            return r;
        }
        char buf[512];
        while (fgets(buf, sizeof(buf), p) != nullptr) {
            r.out += buf;
        }
        r.status = pclose(p);
        return r;
    }

    odbct::DemoServer server_;
    std::string dir_;
};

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
        EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    }
}

}  // namespace
