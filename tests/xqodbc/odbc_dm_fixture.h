// The driver under unixODBC's programs: odbcinst.ini naming the built driver and
// odbc.ini with the demo server's data sources in a temporary directory, and the
// programs run as children with that configuration.
#ifndef XQ_TESTS_XQODBC_ODBC_DM_FIXTURE_H
#define XQ_TESTS_XQODBC_ODBC_DM_FIXTURE_H

#include <stdio.h>

#include "odbc_fixture.h"

namespace odbct {

struct ChildRun {
    int status = -1;
    std::string out;
};

class DmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (system("command -v isql >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "unixODBC's isql is not installed";
        }
        ASSERT_GT(server_.port(), 0);
        dir_ = make_temp_dir();
        write_file(dir_ + "/odbcinst.ini", std::string("[xq]\nDriver=") + XQODBC_SO + "\n");
        std::string port = std::to_string(server_.port());
        write_file(dir_ + "/odbc.ini", "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + port +
                                           "\nUID=SYSDBA\nPWD=p\n"
                                           "[noserver]\nDriver=xq\nUID=SYSDBA\n");
    }
    void TearDown() override
    {
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }
    // One program with input as its standard input; standard error joins the output.
    ChildRun run(const std::string& args, const std::string& input = "")
    {
        write_file(dir_ + "/input", input);
        std::string env =
            "ODBCSYSINI='" + dir_ + "' ODBCINI='" + dir_ + "/odbc.ini' LC_ALL=C.UTF-8 ";
        if (XQ_ASAN_RT[0] != '\0') {
            // The driver is built with the sanitizers: the program needs their runtime
            // first. Leaks are checked by the in-process tests; here the frames of the
            // unloaded driver and of the manager could not be told apart.
            env += std::string("LD_PRELOAD='") + XQ_ASAN_RT + "' ASAN_OPTIONS=detect_leaks=0";
            // iusql copies its input line onto itself with strncpy; the string checks
            // would stop the program for its own overlap.
            if (args.rfind("iusql", 0) == 0) {
                env += ":replace_str=0:intercept_strlen=0:intercept_strchr=0:intercept_strndup=0";
            }
            env += " ";
        }
        // The test's own time limit is CTest's: on a loaded machine a program may need
        // minutes. This bound only ends a program that a stopped test left behind.
        std::string cmd = env + "timeout 900 " + args + " <'" + dir_ + "/input' 2>&1";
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
    static void expect_clean(const ChildRun& r)
    {
        EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    }

    DemoServer server_;
    std::string dir_;
};

}  // namespace odbct

#endif
