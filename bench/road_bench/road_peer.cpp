#include "road_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace road {

bool
PeerChild::fail(const std::string& why)
{
    why_ = why;
    stop();
    return false;
}

bool
PeerChild::start(const char* prog, const std::string& db)
{
    uint8_t raw[12];
    if (getrandom(raw, sizeof(raw), 0) != static_cast<ssize_t>(sizeof(raw))) {
        return fail("no random bytes for the password");
    }
    pwd_.clear();
    for (uint8_t c : raw) {
        char b[3];
        std::snprintf(b, sizeof(b), "%02x", c);
        pwd_ += b;
    }
    char tmpl[] = "/tmp/xq_road_peer_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return fail("no temporary directory");
    }
    dir_ = tmpl;
    users_ = dir_ + "/users";
    const std::string line = "user SYSDBA " + pwd_ + "\n";
    int fd = open(users_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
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
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const char* argv[] = {prog, "--deadline", "3600000", "--sqlite", db.c_str(), "--script",
                          users_.c_str(), nullptr};
    int rc = posix_spawn(&pid_, prog, &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        pid_ = 0;
        return fail(std::string("cannot start ") + prog + ": " + std::strerror(rc));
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
PeerChild::stop()
{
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

double
self_cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double
process_cpu_seconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return -1;
    }
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (p == nullptr) {
        return -1;
    }
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
        return -1;
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace road
