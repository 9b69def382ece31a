// The tests' own protocol peer: builds and checks client messages independently of
// the layer (its own check byte, zlib's crc32, zlib and snappy called directly),
// and loopback TCP and unix-socket connections between a comm_port and a plain
// descriptor on the peer's side.
#ifndef COMM_TEST_PEER_H
#define COMM_TEST_PEER_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "xq/comm.h"

namespace comm_test {

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n, uint8_t seed);
// A 64-byte header with code and body length, then the body; byte 19 left 0.
Bytes make_msg(uint16_t code, const Bytes& body);
uint16_t msg_code(const Bytes& m);
uint32_t msg_body_len(const Bytes& m, size_t off = 0);
void set_body_len(Bytes& m, uint32_t len);
// The peer's check byte: body sum for codes 379-398, else XOR of bytes 0-18.
uint8_t peer_check_byte(const Bytes& m);
Bytes with_check_byte(Bytes m);
// Body length + 4 and zlib's crc32 of header and body appended.
Bytes with_crc(Bytes m);
// Compressed form: 4-byte original length then zlib (alg 0) or snappy (alg 1).
Bytes peer_compress(const Bytes& m, int alg);
Bytes peer_uncompress(const Bytes& m, int alg);
Bytes cat(const std::vector<Bytes>& parts);

void write_all(int fd, const void* data, size_t len);
void write_all(int fd, const Bytes& b);
// Exactly n bytes, fewer only when the connection ends.
Bytes read_exact(int fd, size_t n);
// One message by its header's length.
Bytes read_msg(int fd);

// Writes in the background so that a large write cannot block the test before the
// port reads; joined on destruction.
class AsyncWrite {
public:
    AsyncWrite(int fd, Bytes data, bool close_after = false);
    ~AsyncWrite();
    AsyncWrite(const AsyncWrite&) = delete;
    AsyncWrite& operator=(const AsyncWrite&) = delete;

private:
    std::thread t_;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A port connected over loopback TCP (or a unix socket) and the peer's accepted
// descriptor. The port is deinitialised and both ends closed on destruction.
class Pair {
public:
    enum Kind { kTcp, kUnix };
    explicit Pair(Kind kind = kTcp);
    ~Pair();
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    comm_port& port() { return port_; }
    int peer() const { return peer_; }
    void close_peer();
    bool ok() const { return peer_ >= 0; }

private:
    comm_port port_{};
    int listener_ = -1;
    int peer_ = -1;
    TempDir* dir_ = nullptr;
};

// A TCP listener on 127.0.0.1 with an ephemeral port.
int listen_tcp(uint16_t* port, uint16_t want = 0);
int accept_one(int listener);

}  // namespace comm_test

#endif
