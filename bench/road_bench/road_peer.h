// The demo server as a child process for the benchmark: the xqpeer program in its
// SQLite mode over a database file, on an ephemeral loopback port, with a user
// and a password made for this run in a file only this user can read. A process
// of its own, so that the client's CPU time and the server's are counted apart.
#ifndef XQ_BENCH_ROAD_ROAD_PEER_H
#define XQ_BENCH_ROAD_ROAD_PEER_H

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace road {

class PeerChild {
public:
    PeerChild() = default;
    ~PeerChild() { stop(); }
    PeerChild(const PeerChild&) = delete;
    PeerChild& operator=(const PeerChild&) = delete;

    // Starts prog --sqlite db with user SYSDBA and a one-time password; false with
    // why() when it did not come up within ten seconds.
    bool start(const char* prog, const std::string& db);
    void stop();
    pid_t pid() const { return pid_; }
    uint16_t port() const { return port_; }
    const std::string& password() const { return pwd_; }
    const std::string& why() const { return why_; }

private:
    bool fail(const std::string& why);
    pid_t pid_ = 0;
    uint16_t port_ = 0;
    std::string pwd_;
    std::string dir_;
    std::string users_;
    std::string why_;
};

// CPU seconds (user + system) of the calling process, and of process pid as the
// kernel counts it (clock-tick resolution; -1 when it cannot be read).
double self_cpu_seconds();
double process_cpu_seconds(pid_t pid);

}  // namespace road

#endif
