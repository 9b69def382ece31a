// The demo server as a child process, shared by the demo and the road benchmark:
// the xqpeer program in its SQLite mode on an ephemeral loopback port, with user
// SYSDBA and a password made for the run in a file only this user can read; and
// the small pieces of a client session both drive through the public functions.
#ifndef XQ_TOOLS_XQDEMO_DEMO_SERVER_H
#define XQ_TOOLS_XQDEMO_DEMO_SERVER_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "xqvexa.h"

namespace xqdemo {

// A password made for this run only: 24 hex digits from the kernel's random
// source; empty when it gave none.
std::string one_time_password();

class DemoServer {
public:
    DemoServer() = default;
    ~DemoServer() { stop(); }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Starts prog --deadline deadline_ms --sqlite db with user SYSDBA and password
    // pwd, the user file in a fresh directory made from tmpl (a mkdtemp template),
    // and reads the port it listens on; max_sessions, when not 0, is the server's
    // limit of sessions at a time. False with why() when it did not come up within
    // ten seconds; spawn_error() is then the errno of a failed start of prog, or 0.
    // What was made is removed again on failure and by stop().
    bool start(const char* prog, const std::string& db, const std::string& pwd,
               const char* deadline_ms, const char* tmpl, uint32_t max_sessions = 0);
    void stop();
    pid_t pid() const { return pid_; }
    // The folder made for the user file, and that file: empty once removed.
    const std::string& folder() const { return dir_; }
    const std::string& users_file() const { return users_; }
    uint16_t port() const { return port_; }
    const std::string& why() const { return why_; }
    int spawn_error() const { return spawn_error_; }

private:
    bool fail(const std::string& why);
    pid_t pid_ = 0;
    uint16_t port_ = 0;
    int spawn_error_ = 0;
    std::string dir_;
    std::string users_;
    std::string why_;
};

// True for a call that succeeded (0 or 1); otherwise false with *why set to
// "<what> failed (<rc>): [<code>] <text>" from the first diagnostic record of h.
bool call_ok(int32_t rc, int16_t kind, vhandle h, const char* what, std::string* why);

// Ends a session: logs out when logged_in, then frees con and env (either may be
// null).
void end_session(vhenv env, vhcon con, bool logged_in);

}  // namespace xqdemo

#endif
