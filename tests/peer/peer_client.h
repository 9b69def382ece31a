// A minimal client for the peer's own tests: requests written from the protocol's
// field tables and sent through the real envelope of the communication layer,
// with the same switch-over after STARTUP that the call interface makes. It stands
// in for the call interface's login road until that exists.
#ifndef XQ_TESTS_PEER_PEER_CLIENT_H
#define XQ_TESTS_PEER_PEER_CLIENT_H

#include <string>

#include "xq/comm.h"
#include "xq_peer.h"

namespace peer_test {

using xqpeer::Bytes;

struct StartupOpts {
    uint32_t cpr_type = 0;  // 0 off, 1 always, 2 large messages to other hosts
    uint8_t cpr_fun = 0;  // 0 zlib, 1 snappy
    bool dh = false;  // LOGIN_ENCRYPT 1: offer a key exchange
    uint8_t tls = 0;
};

// What the client learnt from the STARTUP answer.
struct StartupInfo {
    int32_t sqlcode = 0;
    uint16_t ret = 0;
    uint16_t msg_ver = 0;
    uint32_t cipher = 0xFFFFFFFFu;
    uint32_t hash = 0xFFFFFFFFu;
    uint8_t key_pair = 0;
    uint8_t crc = 0;
    uint32_t encrypt_type = 0;
    uint16_t suite = 0;
    uint64_t session_id = 0;
    bool login_enc = false;
    std::string error;
};

class Client {
public:
    Client();
    ~Client();
    bool connect(uint16_t port, const char* host = "127.0.0.1");
    bool connect_unix(const std::string& path);
    // Speaks on fd, a TCP connection made elsewhere (taken over, closed with the client).
    bool adopt(int fd);
    // Sends a whole message (header + body, body length already set): 0 or the code.
    int32_t send(Bytes msg);
    // Receives one answer (heart-beats skipped when hb is set): 0 or the code.
    int32_t recv(Bytes* out, bool hb = true);
    int32_t exchange(const Bytes& msg, Bytes* answer);

    // STARTUP and the port switch-over; false when the exchange failed.
    bool startup(const StartupOpts& o, StartupInfo* info);
    // LOGIN with user and password (encrypted when STARTUP asked for it).
    // osauth: the login's OS authentication byte (0 none, 1 to 5 the kinds).
    int32_t login(const std::string& user, const std::string& pwd, Bytes* answer,
                  uint8_t standby = 0, uint8_t osauth = 0);
    comm_port& port() { return port_; }
    // Bounds every later receive (the socket's own time-out).
    void set_recv_timeout(uint32_t ms);
    const uint8_t* key() const { return port_.key_area + COMM_SESSION_KEY_OFF; }

private:
    comm_port port_;
    bool login_enc_ = false;
    bool plain_user_ = false;
    uint32_t login_cipher_ = 0;
};

// Request assembly over the peer's writer.
Bytes req(uint16_t cmd, uint32_t stmt_id, const std::vector<std::pair<int, uint64_t>>& u8s = {});
Bytes prepare_req(uint32_t stmt, const std::string& sql, uint8_t exec_direct);
Bytes fetch_req(uint32_t stmt, uint64_t pos, uint64_t count, uint32_t max_size);

// Reads one description record as the client's table lays it out.
bool read_desc(xqpeer::MsgReader& rd, bool with_base, xqpeer::Column* c);

// Loads zlib, snappy and libcrypto once for the process.
void load_libs();

uint16_t ret_of(const Bytes& m);
int32_t sqlcode_of(const Bytes& m);
uint32_t stmt_of(const Bytes& m);
std::string err_text(const Bytes& m);  // the error part's text

}  // namespace peer_test

#endif
