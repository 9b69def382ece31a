// One session against the scripted protocol peer per input, for targets whose
// input is what a server answers once logged in: the target writes the peer's
// script (answers by SQL text and by command) from its input, the peer starts on
// an ephemeral loopback port, a connection of the call interface logs in to it,
// and both are let go when the object goes out of scope. The service-name file is
// an empty one of the process, so no file of the machine names a server.
#ifndef XQ_FUZZ_PEER_SESSION_H
#define XQ_FUZZ_PEER_SESSION_H

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_login_int.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

// A field of a row record: NULL (null) or the bytes.
inline xqpeer::Field
peer_field(const std::string* bytes)
{
    xqpeer::Field f;
    f.null = bytes == nullptr;
    if (bytes != nullptr) {
        f.bytes.assign(bytes->begin(), bytes->end());
    }
    return f;
}

// A 4-byte little-endian integer cell.
inline std::string
int_cell(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
}

inline xqpeer::Column
peer_col(const char* name, uint32_t type, uint32_t len, const char* type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.type_name = type_name;
    return c;
}

class PeerSession {
public:
    PeerSession() = default;
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;
    ~PeerSession()
    {
        if (con != nullptr) {
            if (con->login) {
                vexa_logout(con);
            }
            vexa_free_con_inner(con);
        }
        if (env != nullptr) {
            vexa_free_env_inner(env);
        }
        if (peer_ != nullptr) {
            peer_->stop();
        }
    }

    // Starts the peer on cfg and makes the handles: false when either cannot be had
    // (the input is then skipped).
    bool start(xqpeer::Config cfg)
    {
        if (!library_up()) {
            return false;
        }
        cfg.deadline_ms = 60000;
        cfg.io_timeout_ms = 5000;
        peer_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        if (!peer_->start() || vexa_alloc_env_inner(&env) != 0 ||
            vexa_alloc_con_inner(env, &con) != 0) {
            return false;
        }
        return true;
    }
    // Logs in as SYSDBA: the login's own code.
    int32_t login()
    {
        const std::string server = "127.0.0.1:" + std::to_string(peer_->port());
        return vexa_login(con, server.c_str(), "SYSDBA", "secret");
    }
    xqpeer::Peer& peer() { return *peer_; }

    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;

private:
    // The library once per process, with a service-name file of its own.
    static bool library_up()
    {
        static const bool up = [] {
            const std::string& dir = scratch_dir("peer_session");
            if (dir.empty() || !scratch_put(dir + "/xq_svc.conf", "# empty\n", 8)) {
                return false;
            }
            setenv("XQ_SVC_PATH", dir.c_str(), 1);
            vexa_init();
            return true;
        }();
        return up;
    }
    std::unique_ptr<xqpeer::Peer> peer_;
};

}  // namespace

#endif
