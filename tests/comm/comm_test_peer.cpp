/*
 * Builds wire messages byte by byte, moves them over plain descriptors and sets up connected
 * sockets for the comm tests. A message usually starts in make_msg and may then pass through
 * peer_compress, with_crc and with_check_byte, each of which returns a new message. The check byte
 * has to be set last, because the other two steps change the length that it covers or the body
 * that it sums. In the other direction read_msg takes one message off a descriptor by its header
 * length, and peer_uncompress restores its body. Pair supplies the connection, with a comm_port on
 * one end and a raw descriptor on the other.
 */
#include "comm_test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <snappy-c.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <stdexcept>

#include "xq/cpu.h"

namespace comm_test {

// Gives the same bytes for the same n and seed. Blocks of seven alternate between pseudo-random
// values from 0 to 15 and the cycling letters a to e; index 7, for example, starts a letter block
// with 'a' + 7 % 5, which is 'c'.
Bytes
pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        // Runs of repeated bytes keep the data compressible.
        b[i] = static_cast<uint8_t>((i / 7) % 2 == 0 ? (x >> 24) & 0x0F : 'a' + (i % 5));
    }
    return b;
}

Bytes
make_msg(uint16_t code, const Bytes& body)
{
    Bytes m(64, 0);
    cpu_write_4bytes(m.data(), 7);
    cpu_write_2bytes(m.data() + 4, code);
    cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(body.size()));
    // Bytes 20 to 63 hold their own index, so a header that was shifted or overwritten in transit
    // differs visibly. Bytes 10 to 19 stay 0, among them the compression flag at 18 and the check
    // byte at 19.
    for (int i = 20; i < 64; i++) {
        m[i] = static_cast<uint8_t>(i);
    }
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

uint16_t
msg_code(const Bytes& m)
{
    return cpu_read_2bytes(m.data() + 4);
}

// A non-zero off reads the length of a message that starts further into a buffer, such as one made
// by cat.
uint32_t
msg_body_len(const Bytes& m, size_t off)
{
    return cpu_read_4bytes(m.data() + off + 6);
}

void
set_body_len(Bytes& m, uint32_t len)
{
    cpu_write_4bytes(m.data() + 6, len);
}

// The sum runs over the length given in the header, not the vector's size, so m must hold at least
// 64 plus that many bytes. Both forms wrap at 8 bits. Byte 19 is not part of either, so the result
// is the same before and after it is stored.
uint8_t
peer_check_byte(const Bytes& m)
{
    uint16_t code = msg_code(m);
    uint8_t r = 0;
    if (code >= 379 && code <= 398) {
        for (size_t i = 64; i < 64 + msg_body_len(m); i++) {
            r = static_cast<uint8_t>(r + m[i]);
        }
        return r;
    }
    for (int i = 0; i < 19; i++) {
        r ^= m[i];
    }
    return r;
}

Bytes
with_check_byte(Bytes m)
{
    m[19] = peer_check_byte(m);
    return m;
}

Bytes
with_crc(Bytes m)
{
    // The length is raised before the checksum is taken, so the checksum covers the new length but
    // not itself. A 10-byte body gets length 14, the CRC runs over 74 bytes and the message ends
    // up 78 bytes long.
    set_body_len(m, msg_body_len(m) + 4);
    uLong c = crc32(0L, m.data(), static_cast<uInt>(m.size()));
    uint8_t t[4];
    cpu_write_4bytes(t, static_cast<uint32_t>(c));
    m.insert(m.end(), t, t + 4);
    return m;
}

// The new length counts the 4-byte prefix as well: a 1000-byte body packed into 300 bytes gives
// length 304 and a message of 368 bytes. Byte 18 is set to 1 to mark the body as compressed.
Bytes
peer_compress(const Bytes& m, int alg)
{
    Bytes body(m.begin() + 64, m.end());
    Bytes out;
    if (alg == 0) {
        // n goes in as the room available and comes back as the size used, so the buffer is cut to
        // it afterwards.
        uLongf n = compressBound(body.size());
        out.resize(n);
        if (compress(out.data(), &n, body.data(), body.size()) != Z_OK) {
            throw std::runtime_error("zlib");
        }
        out.resize(n);
    } else {
        size_t n = snappy_max_compressed_length(body.size());
        out.resize(n);
        if (snappy_compress(reinterpret_cast<const char*>(body.data()), body.size(),
                            reinterpret_cast<char*>(out.data()), &n) != SNAPPY_OK) {
            throw std::runtime_error("snappy");
        }
        out.resize(n);
    }
    Bytes r;
    r.reserve(64 + 4 + out.size());
    r.assign(m.begin(), m.begin() + 64);
    r.resize(64 + 4);
    cpu_write_4bytes(r.data() + 64, static_cast<uint32_t>(body.size()));
    r.insert(r.end(), out.begin(), out.end());
    set_body_len(r, static_cast<uint32_t>(r.size() - 64));
    r[18] = 1;
    return r;
}

// Needs at least 68 bytes, and throws when the data does not unpack to exactly the stored length.
// Only the length field is rewritten; bytes 18 and 19 come back as they were in m.
Bytes
peer_uncompress(const Bytes& m, int alg)
{
    uint32_t orig = cpu_read_4bytes(m.data() + 64);
    Bytes out(orig);
    if (alg == 0) {
        uLongf n = orig;
        if (uncompress(out.data(), &n, m.data() + 68, m.size() - 68) != Z_OK || n != orig) {
            throw std::runtime_error("zlib");
        }
    } else {
        size_t n = orig;
        if (snappy_uncompress(reinterpret_cast<const char*>(m.data() + 68), m.size() - 68,
                              reinterpret_cast<char*>(out.data()), &n) != SNAPPY_OK ||
            n != orig) {
            throw std::runtime_error("snappy");
        }
    }
    Bytes r;
    r.reserve(64 + out.size());
    r.assign(m.begin(), m.begin() + 64);
    r.insert(r.end(), out.begin(), out.end());
    set_body_len(r, orig);
    return r;
}

Bytes
cat(const std::vector<Bytes>& parts)
{
    Bytes r;
    for (const auto& p : parts) {
        r.insert(r.end(), p.begin(), p.end());
    }
    return r;
}

// Continues after short writes and gives up silently on an error, so a test notices a lost
// connection by what the other end receives.
void
write_all(int fd, const void* data, size_t len)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n <= 0) {
            return;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
}

void
write_all(int fd, const Bytes& b)
{
    write_all(fd, b.data(), b.size());
}

Bytes
read_exact(int fd, size_t n)
{
    Bytes b(n);
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, b.data() + got, n - got);
        if (r <= 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    b.resize(got);
    return b;
}

// A result shorter than 64 bytes means the connection ended inside the header; the body can also
// be short if it ended later.
Bytes
read_msg(int fd)
{
    Bytes h = read_exact(fd, 64);
    if (h.size() < 64) {
        return h;
    }
    Bytes body = read_exact(fd, msg_body_len(h));
    h.insert(h.end(), body.begin(), body.end());
    return h;
}

// The thread owns its copy of the data, but fd must stay open until the destructor has joined.
// Only the sending side is shut down, so replies can still be read from fd.
AsyncWrite::AsyncWrite(int fd, Bytes data, bool close_after)
    : t_([fd, d = std::move(data), close_after]() {
          write_all(fd, d);
          if (close_after) {
              shutdown(fd, SHUT_WR);
          }
      })
{}

AsyncWrite::~AsyncWrite()
{
    t_.join();
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "comm_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

int
listen_tcp(uint16_t* port, uint16_t want)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(want);
    if (bind(s, reinterpret_cast<struct sockaddr*>(&a), sizeof(a)) != 0 || listen(s, 8) != 0) {
        close(s);
        return -1;
    }
    // With want 0 the kernel picks the port, so the real number has to be read back from the
    // socket.
    socklen_t l = sizeof(a);
    getsockname(s, reinterpret_cast<struct sockaddr*>(&a), &l);
    *port = ntohs(a.sin_port);
    return s;
}

int
accept_one(int listener)
{
    return accept(listener, nullptr, nullptr);
}

// One thread can connect first and accept afterwards, because the kernel completes the connection
// in the listen queue. On any failure the constructor returns early with peer_ at -1, so callers
// check ok() first; the destructor still cleans up.
Pair::Pair(Kind kind)
{
    if (kind == kTcp) {
        comm_port_init(&port_);
        uint16_t pn = 0;
        listener_ = listen_tcp(&pn);
        if (listener_ < 0 || comm_server_connect_port(nullptr, &port_, "127.0.0.1", pn) != 1) {
            return;
        }
    } else {
        comm_port_init_low(&port_, VIO_KIND_UNIX);
        dir_ = new TempDir();
        std::string path = (dir_->path() / "s.sock").string();
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un a {};
        a.sun_family = AF_UNIX;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        if (bind(listener_, reinterpret_cast<struct sockaddr*>(&a), sizeof(a)) != 0 ||
            listen(listener_, 8) != 0 ||
            comm_server_connect_port(nullptr, &port_, path.c_str(), 0) != 1) {
            return;
        }
    }
    peer_ = accept_one(listener_);
}

// The -1 keeps the destructor from closing the descriptor a second time, and makes ok() false from
// here on.
void
Pair::close_peer()
{
    if (peer_ >= 0) {
        close(peer_);
        peer_ = -1;
    }
}

Pair::~Pair()
{
    comm_server_disconnect_port(&port_);
    comm_port_deinit(nullptr, &port_);
    close_peer();
    if (listener_ >= 0) {
        close(listener_);
    }
    // Deleted last, since the directory holds the socket file; for TCP the pointer is null.
    delete dir_;
}

}  // namespace comm_test
