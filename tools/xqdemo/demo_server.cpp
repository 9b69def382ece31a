/*
 * Runs a server program as a child process and helps its callers with client sessions. start
 * writes the user file first, since the child gets its path as an argument, then spawns the
 * program with a pipe as standard output and learns the port from the first line printed. pid_,
 * users_ and dir_ record what exists so far, so stop, also reached through fail and the
 * destructor, can undo a partial start. call_ok and end_session keep no state.
 */
#include "demo_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace xqdemo {

std::string
one_time_password()
{
    uint8_t raw[12];
    if (getrandom(raw, sizeof(raw), 0) != static_cast<ssize_t>(sizeof(raw))) {
        return std::string();
    }
    std::string s;
    char b[3];
    for (uint8_t c : raw) {
        std::snprintf(b, sizeof(b), "%02x", c);
        s += b;
    }
    return s;
}

bool
DemoServer::fail(const std::string& why)
{
    why_ = why;
    stop();
    return false;
}

bool
DemoServer::start(const char* prog, const std::string& db, const std::string& pwd,
                  const char* deadline_ms, const char* tmpl, uint32_t max_sessions)
{
    spawn_error_ = 0;
    std::string dir = tmpl;
    if (mkdtemp(dir.data()) == nullptr) {
        return fail("no temporary directory");
    }
    dir_ = dir;
    users_ = dir_ + "/users";
    std::string line = "user SYSDBA " + pwd + "\n";
    if (max_sessions != 0) {
        line += "set max_conns " + std::to_string(max_sessions) + "\n";
    }
    int fd = open(users_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) {
        close(fd);
    }
    if (!written) {
        return fail("cannot write the user file");
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return fail("no pipe");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copy on descriptor 1 does not inherit close-on-exec, so the child keeps it while both
    // original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const char* argv[] = {prog,       "--deadline", deadline_ms,    "--sqlite",
                          db.c_str(), "--script",   users_.c_str(), nullptr};
    int rc = posix_spawn(&pid_, prog, &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's write end closed, a child that exits without printing ends the read below
    // at once.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        // A failed spawn leaves pid_ unspecified; 0 keeps stop() from signalling some other
        // process.
        pid_ = 0;
        spawn_error_ = rc;
        return fail(std::string("cannot start ") + prog);
    }
    std::string first;
    char c = 0;
    pollfd pf = {out[0], POLLIN, 0};
    while (first.size() < 64 && poll(&pf, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') {
        first += c;
    }
    close(out[0]);
    if (first.rfind("PORT ", 0) != 0) {
        return fail("the demo server did not start");
    }
    port_ = static_cast<uint16_t>(std::strtoul(first.c_str() + 5, nullptr, 10));
    return true;
}

void
DemoServer::stop()
{
    // The test also matters because kill with pid 0 would signal the caller's whole process group.
    // The file goes before its directory, since rmdir needs an empty one, and clearing each member
    // makes a second call harmless.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = 0;
    }
    if (!users_.empty()) {
        unlink(users_.c_str());
        users_.clear();
    }
    if (!dir_.empty()) {
        rmdir(dir_.c_str());
        dir_.clear();
    }
}

bool
call_ok(int32_t rc, int16_t kind, vhandle h, const char* what, std::string* why)
{
    if (rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) {
        return true;
    }
    int32_t code = 0;
    char text[512] = "";
    int16_t len = 0;
    if (h == nullptr ||
        vexa_get_diag_rec(kind, h, 1, &code, text, sizeof(text), &len) != VSQL_SUCCESS) {
        std::snprintf(text, sizeof(text), "no diagnostic record");
    }
    *why = std::string(what) + " failed (" + std::to_string(rc) + "): [" + std::to_string(code) +
           "] " + text;
    return false;
}

void
end_session(vhenv env, vhcon con, bool logged_in)
{
    if (logged_in) {
        vexa_logout(con);
    }
    if (con != nullptr) {
        vexa_free_con(con);
    }
    if (env != nullptr) {
        vexa_free_env(env);
    }
}

}  // namespace xqdemo
