// The call trace as an application meets it: the service-name file's VEXA_TRACE
// read at load, the public calls of the shared library writing their records. Each
// case runs this program again as a child with its own working directory.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xqvexa.h"

// POSIX leaves the declaration of environ to the program. run_child copies the strings of this
// null-terminated array and changes only the copy, so the parent's own environment stays as it was
// for the next case.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVar = "XQ_VEXA_TRACE_CHILD";

// Runs this same binary again with one test filter, in dir and with XQ_SVC_PATH pointing there.
// Returns the child's exit code, which is 0 when its tests passed, or -1 when it could not be
// started or was ended by a signal. The variable kChildVar tells the child which role it has.
int
run_child(const char* filter, const fs::path& dir)
{
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; e++) {
        std::string v = *e;
        // An inherited XQ_SVC_PATH is dropped, so the child gets exactly one value for it, the one
        // added below.
        if (v.rfind("XQ_SVC_PATH=", 0) != 0) {
            vars.push_back(v);
        }
    }
    vars.push_back(std::string(kChildVar) + "=1");
    vars.push_back("XQ_SVC_PATH=" + dir.string());
    std::vector<char*> envp;
    for (std::string& v : vars) {
        // The pointers lead into the strings of vars, so vars must be complete before this loop
        // and must outlive the spawn.
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string filter_arg = std::string("--gtest_filter=") + filter;
    char* argv[] = {self.data(), filter_arg.data(), nullptr};
    fs::path old = fs::current_path();
    // A spawned child inherits the working directory, so the parent moves there just for the spawn
    // and returns before looking at rc. The directory belongs to the whole process.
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
    return getenv(kChildVar) != nullptr;
}

std::string
read(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class TraceAtLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In the child these cases are skipped, so a child can never start children of its own.
        if (in_child()) {
            GTEST_SKIP();
        }
        char tmpl[] = "/tmp/xq_vexa_trcload_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp. dir_ is then empty and there is
        // nothing to remove.
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }
    fs::path dir_;
};

TEST_F(TraceAtLoad, OneWritesToTheWorkingDirectory)
{
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the child starts.
    std::ofstream(dir_ / "xq_svc.conf") << "VEXA_TRACE=(1)\n";
    ASSERT_EQ(run_child("Child.Calls", dir_), 0);
    std::string log = read(dir_ / "vexa_trace.log");
    EXPECT_NE(log.find("\tENTER vexa_alloc_env\n"), std::string::npos);
    EXPECT_NE(log.find("\tEXIT vexa_free_con with return code (0)\n"), std::string::npos);
    EXPECT_NE(log.find("\tEXIT vexa_get_diag_rec with return code (0)\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "vexa_leak.log"));
}

TEST_F(TraceAtLoad, APathNamesTheFile)
{
    fs::path file = dir_ / "calls.trc";
    std::ofstream(dir_ / "xq_svc.conf") << "VEXA_TRACE=(" << file.string() << ")\n";
    ASSERT_EQ(run_child("Child.Calls", dir_), 0);
    EXPECT_NE(read(file).find("\tENTER vexa_alloc_con\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "vexa_trace.log"));
}

TEST_F(TraceAtLoad, ZeroOrAbsentWritesNothing)
{
    // Both rounds share one directory. Opening the stream truncates the file, so the second round
    // sees no VEXA_TRACE line at all.
    for (const char* conf : {"VEXA_TRACE=(0)\n", "LANGUAGE=(EN)\n"}) {
        std::ofstream(dir_ / "xq_svc.conf") << conf;
        ASSERT_EQ(run_child("Child.Calls", dir_), 0);
        EXPECT_FALSE(fs::exists(dir_ / "vexa_trace.log")) << conf;
    }
}

// The other side of run_child: its case does work only when kChildVar is set and is skipped in an
// ordinary run.
class Child : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!in_child()) {
            GTEST_SKIP();
        }
    }
};

TEST_F(Child, Calls)
{
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    vhcon con = nullptr;
    ASSERT_EQ(vexa_alloc_con(env, &con), 0);
    // The environment still has a connection, so freeing it is refused with -70026 and the handle
    // stays usable. After the connection is freed the same call succeeds.
    EXPECT_EQ(vexa_free_env(env), -1);
    int32_t code = 0;
    char msg[64];
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_ENV, env, 1, &code, msg, sizeof(msg), nullptr), 0);
    EXPECT_EQ(code, -70026);
    EXPECT_EQ(vexa_free_con(con), 0);
    EXPECT_EQ(vexa_free_env(env), 0);
}

}  // namespace
