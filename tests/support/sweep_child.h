// One point of a fresh-process allocation sweep: a program (this test program
// again, or a product program) run as a child with this process's environment,
// less the variables a point sets and plus that point's own, its output kept in a
// log the sweep reads when the point fails.
#ifndef XQ_TESTS_SWEEP_CHILD_H
#define XQ_TESTS_SWEEP_CHILD_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace sweep {

struct ChildEnd {
    bool started = false;
    bool hung = false;  // killed once past its time
    int status = -1;  // the wait status
};

struct ChildPlan {
    std::vector<std::string> argv;
    std::vector<std::string> drop;  // prefixes ("NAME=") of variables not passed on
    std::vector<std::string> add;  // "NAME=value" set for the child
    std::string log;  // standard error, and standard output unless quiet
    bool quiet = false;  // standard input and output to /dev/null
    int seconds = 0;  // 0: wait as long as it takes
};

inline ChildEnd
run_child_process(const ChildPlan& plan)
{
    ChildEnd end;
    std::vector<std::string> env_s;
    for (char** e = environ; *e != nullptr; e++) {
        bool keep = true;
        for (const std::string& d : plan.drop) {
            keep = keep && strncmp(*e, d.c_str(), d.size()) != 0;
        }
        if (keep) {
            env_s.emplace_back(*e);
        }
    }
    env_s.insert(env_s.end(), plan.add.begin(), plan.add.end());
    std::vector<char*> envp;
    for (std::string& e : env_s) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = plan.argv;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (plan.quiet) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, plan.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, plan.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return end;
    }
    end.started = true;
    int st = 0;
    if (plan.seconds <= 0) {
        waitpid(pid, &st, 0);
        end.status = st;
        return end;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(plan.seconds);
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            end.hung = true;
            break;
        }
        usleep(2000);
    }
    end.status = st;
    return end;
}

}  // namespace sweep

#endif
