// Start-up at load reads the environment and the service-name file before main, so
// each case runs this program again as a child with an environment of its own and
// a working directory of its own (where the leak log would land).
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/planted_files.h"
#include "xq/dict.h"
#include "xq/ucvt.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the child test named filter with the given extra environment in dir; its
// exit status.
int
run_child(const char* filter, const fs::path& dir, const std::vector<std::string>& env)
{
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; e++) {
        std::string v = *e;
        if (v.rfind("LANG=", 0) != 0 && v.rfind("XQ_SVC_PATH=", 0) != 0) {
            vars.push_back(v);
        }
    }
    vars.push_back("XQ_VEXA_LOAD_CHILD=1");
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& v : vars) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string filter_arg = std::string("--gtest_filter=") + filter;
    char* argv[] = {self.data(), filter_arg.data(), nullptr};
    fs::path old = fs::current_path();
    fs::current_path(dir);
    pid_t pid;
    int rc = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data());
    fs::current_path(old);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool
in_child()
{
    return getenv("XQ_VEXA_LOAD_CHILD") != nullptr;
}

class VexaLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (in_child()) {
            GTEST_SKIP();
        }
        char tmpl[] = "/tmp/xq_vexa_load_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }
    fs::path dir_;
};

TEST_F(VexaLoad, ServiceFileOverridesTheOsChoicesAtLoad)
{
    std::ofstream(dir_ / "xq_svc.conf") << "LANGUAGE=(EN)\nTIME_ZONE=(345)\n"
                                        << "RECONNECTERRORS=(-1)\nSERVER_OPTION=(x)\n"
                                        << "USER_REMAP=(a,b)\nS=(h)\n";
    EXPECT_EQ(run_child("ChildSide.FileValues", dir_,
                        {"LANG=zh_CN.UTF-8", "XQ_SVC_PATH=" + dir_.string()}),
              0);
    // Everything the file handed to the library was freed at unload.
    EXPECT_FALSE(fs::exists(dir_ / "vexa_leak.log"));
}

TEST_F(VexaLoad, WithoutAFileTheOsChoicesStay)
{
    EXPECT_EQ(run_child("ChildSide.OsValues", dir_,
                        {"LANG=zh_CN.UTF-8", "XQ_SVC_PATH=" + (dir_ / "none").string()}),
              0);
    EXPECT_FALSE(fs::exists(dir_ / "vexa_leak.log"));
}

// A program that leaks a handle writes the leak list at unload into its working
// directory: whatever another user planted there under the name (a FIFO would hold
// the exit, a link would pass the list on) receives nothing, and the program ends.
TEST_F(VexaLoad, LeakLogAtExitRefusesWhatOthersPlanted)
{
    const fs::path at = dir_ / "vexa_leak.log", victim = dir_ / "victim", absent = dir_ / "absent";
    std::ofstream(dir_ / "xq_svc.conf") << "# empty\n";
    for (const planted::Case& c : planted::kPlants) {
        SCOPED_TRACE(c.name);
        const std::string skip = planted::plant(c.kind, at, victim, absent);
        if (!skip.empty()) {
            GTEST_LOG_(INFO) << "not planted: " << skip;
            continue;
        }
        EXPECT_EQ(run_child("ChildSide.LeaksAnEnvironment", dir_, {"XQ_SVC_PATH=" + dir_.string()}),
                  0);
        EXPECT_TRUE(planted::untouched(c.kind, at, victim, absent));
        fs::remove(at);
    }
    // Nothing planted: the list is written.
    EXPECT_EQ(run_child("ChildSide.LeaksAnEnvironment", dir_, {"XQ_SVC_PATH=" + dir_.string()}), 0);
    EXPECT_NE(planted::slurp(at).find(" bytes "), std::string::npos);
}

class ChildSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!in_child()) {
            GTEST_SKIP();
        }
    }
};

TEST_F(ChildSide, FileValues)
{
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    EXPECT_EQ(vexa_mdl_get_langid(), 1u);
    EXPECT_EQ(vexa_mdl_get_local_coding(), static_cast<uint32_t>(PG_UTF8));
    EXPECT_EQ(vexa_mdl_get_tz(), 345);
    EXPECT_STREQ(vexa_mdl_get_server_option(), "x");
    EXPECT_NE(vexa_mdl_get_user_remap_node("A"), nullptr);
    ASSERT_NE(vexa_mdl_get_svc_name_lst(), nullptr);
    EXPECT_STREQ(vexa_mdl_get_svc_name_lst()->name, "S");
}

TEST_F(ChildSide, LeaksAnEnvironment)
{
    vhenv env = nullptr;
    EXPECT_EQ(vexa_alloc_env(&env), 0);
}

TEST_F(ChildSide, OsValues)
{
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    EXPECT_EQ(vexa_mdl_get_langid(), 0u);
    EXPECT_EQ(vexa_mdl_get_local_coding(), static_cast<uint32_t>(PG_UTF8));
    EXPECT_EQ(vexa_mdl_get_svc_name_lst(), nullptr);
}

}  // namespace
