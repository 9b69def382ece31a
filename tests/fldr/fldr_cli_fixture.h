// The fixture of the tests that run xqfldr as its users do: a temporary
// directory with an empty service file and a password file, the demo server (the
// loopback peer in SQLite mode) with a session of the test's own to set up and
// read back tables, and the program started with its output kept.
#ifndef XQ_TESTS_FLDR_CLI_FIXTURE_H
#define XQ_TESTS_FLDR_CLI_FIXTURE_H

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "xq_peer.h"
#include "xqvexa.h"

extern char** environ;

namespace fldr_cli {

inline bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

inline std::string
slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts the program of args with the file actions *fa, which it destroys. A
// signal sig other than 0 is at its default action in the child, as a terminal or
// kill delivers it, also where this test's own starter ignores it (a job in the
// background). The child's id, or -1 when it did not start.
inline pid_t
spawn_args(const std::vector<std::string>& args, posix_spawn_file_actions_t* fa, int sig = 0)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (sig != 0) {
        sigset_t dflt;
        sigemptyset(&dflt);
        sigaddset(&dflt, sig);
        posix_spawnattr_setsigdefault(&attr, &dflt);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(fa);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

class CliFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_cli_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        std::ofstream(dir_ + "/password") << "secret\n";
        chmod((dir_ + "/password").c_str(), 0600);
    }
    void TearDown() override
    {
        if (con_ != nullptr) {
            vexa_free_stmt(stmt_);
            vexa_logout(con_);
            vexa_free_con(con_);
            vexa_free_env(env_);
        }
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }

    void start(xqpeer::Config cfg = xqpeer::Config())
    {
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        // A table of loads runs the program dozens of times, for minutes under the
        // race detector: the server stays until the test's own time limit, or
        // longer where the test asks.
        cfg.deadline_ms = std::max<uint32_t>(cfg.deadline_ms, 280000);
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        ASSERT_TRUE(ok(vexa_alloc_env(&env_)));
        ASSERT_TRUE(ok(vexa_alloc_con(env_, &con_)));
        vexa_set_con_attr(con_, VSQL_ATTR_LOGIN_PORT,
                          reinterpret_cast<void*>(intptr_t{peer_->port()}), 0);
        ASSERT_TRUE(ok(vexa_login(con_, "127.0.0.1", "SYSDBA", "secret")));
        ASSERT_TRUE(ok(vexa_alloc_stmt(con_, &stmt_)));
    }

    void exec(const std::string& sql)
    {
        ASSERT_TRUE(ok(vexa_exec_direct(stmt_, sql.c_str()))) << sql;
        vexa_commit(con_);
    }

    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        vexa_close_cursor(stmt_);
        EXPECT_TRUE(ok(vexa_exec_direct(stmt_, sql.c_str()))) << sql;
        while (ok(vexa_fetch(stmt_, nullptr))) {
            char buf[256] = {};
            slength ind = 0;
            vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind);
            out.push_back(ind < 0 ? "NULL" : buf);
        }
        vexa_close_cursor(stmt_);
        return out;
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The command line of xqfldr against the peer with the control file and the
    // options given.
    std::vector<std::string> xqfldr(const std::string& ctl, const std::vector<std::string>& opts)
    {
        // XQ_FLDR_PROGRAM: another build of the program, for a hunt on it.
        const char* other = getenv("XQ_FLDR_PROGRAM");
        std::vector<std::string> argv = {
            other != nullptr && other[0] != '\0' ? other : XQFLDR_PROGRAM,
            "USERID=SYSDBA@127.0.0.1:" + std::to_string(peer_->port()), "CONTROL=" + ctl,
            "PASSWORD_FILE=" + dir_ + "/password", "LOG=" + dir_ + "/fldr.log"};
        argv.insert(argv.end(), opts.begin(), opts.end());
        return argv;
    }

    // Runs a program, its standard output and error into out_; the exit status,
    // or -1 when it did not exit (a signal ended it).
    int run(const std::vector<std::string>& args)
    {
        const std::string out_path = dir_ + "/out.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        const pid_t pid = spawn_args(args, &fa);
        EXPECT_NE(pid, -1) << args.at(0);
        int status = 0;
        if (pid == -1 || waitpid(pid, &status, 0) != pid) {
            return -2;
        }
        out_ = slurp(out_path);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    std::string out_;
    std::unique_ptr<xqpeer::Peer> peer_;
    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
    vhstmt stmt_ = nullptr;
};

}  // namespace fldr_cli

#endif
