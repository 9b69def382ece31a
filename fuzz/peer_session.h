// One session against the scripted protocol peer per input, for targets whose
// input is what a server answers once logged in: the target writes the peer's
// script (answers by SQL text and by command) from its input, the peer starts on
// an ephemeral loopback port, a connection of the call interface logs in to it,
// and both are let go when the object goes out of scope. The service-name file is
// an empty one of the process, so no file of the machine names a server.
#ifndef XQ_FUZZ_PEER_SESSION_H
#define XQ_FUZZ_PEER_SESSION_H

#include <stdint.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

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

// Rules that spoil the peer's answers, read from the input three bytes at a time
// (at most max rules): the command by cmds (0 any), which matching request (0
// every one), and the kind with its number in the high five bits: an error
// answer of one of four codes, the answer cut short or lengthened by that many
// bytes, an extra-information block that runs past the body, a wrong return code,
// heart-beats before it, or the connection closed before or during it.
inline std::vector<xqpeer::FaultRule>
peer_fault_rules(const uint8_t* data, size_t size, const uint16_t (&cmds)[8], size_t max)
{
    static constexpr xqpeer::Fault kKinds[8] = {
        xqpeer::Fault::kError,       xqpeer::Fault::kTruncate,   xqpeer::Fault::kLengthen,
        xqpeer::Fault::kBadExtra,    xqpeer::Fault::kWrongRet,   xqpeer::Fault::kHeartBeats,
        xqpeer::Fault::kCloseBefore, xqpeer::Fault::kCloseDuring};
    static constexpr int64_t kErrors[4] = {-2000, -6602, -7036, -6407};
    std::vector<xqpeer::FaultRule> rules;
    for (size_t at = 0; at + 3 <= size && rules.size() < max; at += 3) {
        xqpeer::FaultRule f;
        f.cmd = cmds[data[at] & 7];
        f.nth = data[at + 1] % 8;
        f.kind = kKinds[data[at + 2] & 7];
        const uint8_t n = data[at + 2] >> 3;
        f.n = f.kind == xqpeer::Fault::kError ? kErrors[n & 3] : n;
        f.text = "spoiled";
        rules.push_back(f);
    }
    return rules;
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
        for (auto& p : peers_) {
            p->stop();
        }
    }

    // Starts the peer on cfg and makes the handles: false when either cannot be had
    // (the input is then skipped). Called again, it starts one more peer.
    bool start(xqpeer::Config cfg)
    {
        if (!library_up()) {
            return false;
        }
        cfg.deadline_ms = 60000;
        cfg.io_timeout_ms = 5000;
        peers_.push_back(std::make_unique<xqpeer::Peer>(std::move(cfg)));
        if (!peers_.back()->start()) {
            return false;
        }
        return con != nullptr ||
               (vexa_alloc_env_inner(&env) == 0 && vexa_alloc_con_inner(env, &con) == 0);
    }
    // Logs in as SYSDBA to the first peer: the login's own code.
    int32_t login()
    {
        const std::string server = "127.0.0.1:" + std::to_string(peers_[0]->port());
        return vexa_login(con, server.c_str(), "SYSDBA", "secret");
    }
    // Logs in to the service "FO" of every peer in start order with the settings
    // lines given: the login's own code. The file gets a new date each time, so the
    // library reads it again.
    int32_t login_service(const std::string& settings)
    {
        std::string text = "FO=(";
        for (size_t i = 0; i < peers_.size(); i++) {
            text +=
                (i != 0 ? "," : "") + std::string("127.0.0.1:") + std::to_string(peers_[i]->port());
        }
        text += ")\n[FO]\n" + settings;
        const std::string path = scratch_path() + "/xq_svc.conf";
        static time_t when = 1000000;
        when += 10;
        const struct timespec ts[2] = {{when, 0}, {when, 0}};
        if (!scratch_put(path, text.data(), text.size()) ||
            utimensat(AT_FDCWD, path.c_str(), ts, 0) != 0) {
            return -1;
        }
        return vexa_login(con, "FO", "SYSDBA", "secret");
    }
    xqpeer::Peer& peer(size_t i = 0) { return *peers_[i]; }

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
    std::vector<std::unique_ptr<xqpeer::Peer>> peers_;
};

}  // namespace

#endif
