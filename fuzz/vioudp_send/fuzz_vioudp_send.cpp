// A message sent through the reliable-UDP sender to a peer that answers every
// datagram it gets as the input says: with the right acknowledgement, with one
// whose byte is changed, with the input's own bytes, with a disconnection, or with
// the input's bytes before the right acknowledgement. When the input has no more
// answers the peer goes away. Whatever the answers, the send gives 1 or 0. The data
// datagrams the peer got carry the message's bytes at their sequence numbers. A send
// that gives 1 put the whole message on the wire, unless the peer itself said that
// it holds the message: the first datagram of its answer (a DATA within reach of the
// message's end, or a RESET or DETECT at the end) or an acknowledgement whose loss
// list starts at the end.
//
// Layout: a mode byte, the message length (u16, at most 8000), then one answer per
// datagram: an answer byte and, by its kind, a byte position and value, or a
// length byte and that many bytes.
//   bit 0 of the mode: the windowed sender (else stop-and-wait)
//   bit 1: sequence numbers from just below their limit
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "../vioudp_port.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/mem.h"

namespace {

enum Kind { kAck, kAckChanged, kRaw, kDisconnect, kRawThenAck };

struct Peer {
    int fd = -1;
    const uint8_t* p = nullptr;
    size_t n = 0;
    std::vector<std::vector<uint8_t>> got;
    std::vector<std::vector<uint8_t>> sent;

    uint8_t byte() { return n != 0 ? (n--, *p++) : 0; }
    void reply(const uint8_t* d, size_t len)
    {
        if (send(fd, d, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len)) {
            sent.emplace_back(d, d + len);
        }
    }
    void ack_of(const std::vector<uint8_t>& d, int changed_at = -1, uint8_t x = 0)
    {
        uint8_t a[VIOUDP_HEAD_LEN] = {};
        a[0] = VIOUDP_ACK;
        if (d.size() >= VIOUDP_HEAD_LEN) {
            memcpy(a + 1, d.data() + 1, 8);
        }
        if (changed_at >= 0) {
            a[changed_at % VIOUDP_HEAD_LEN] ^= x;
        }
        reply(a, sizeof a);
    }
    void run()
    {
        uint8_t buf[VIOUDP_DGRAM_MAX + 16];
        while (n != 0) {
            const ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k <= 0) {
                break;
            }
            got.emplace_back(buf, buf + k);
            const std::vector<uint8_t>& d = got.back();
            const uint8_t kind = byte() % 5;
            switch (kind) {
            case kAck:
                ack_of(d);
                break;
            case kAckChanged: {
                const uint8_t at = byte();
                ack_of(d, at, byte());
                break;
            }
            case kRaw:
            case kRawThenAck: {
                uint8_t raw[VIOUDP_DGRAM_MAX];
                size_t len = byte();
                for (size_t i = 0; i < len; i++) {
                    raw[i] = byte();
                }
                reply(raw, len);
                if (kind == kRawThenAck) {
                    ack_of(d);
                }
                break;
            }
            default: {
                uint8_t bye[VIOUDP_HEAD_LEN] = {VIOUDP_DISCONN};
                reply(bye, sizeof bye);
                break;
            }
            }
        }
        shutdown(fd, SHUT_RDWR);
    }
    static void* main(void* arg)
    {
        static_cast<Peer*>(arg)->run();
        return nullptr;
    }
};

int
fuzz_input(uint8_t first, const uint8_t* data, size_t size)
{
    const uint8_t mode = (first & 1) != 0 ? 2 : 1;
    const uint32_t seq = (first & 2) != 0 ? VIOUDP_SEQ_LIMIT - 3 : 0;
    const uint32_t len = cpu_read_2bytes(data + 1) % 8001u;
    std::vector<uint8_t> msg(len);
    for (uint32_t i = 0; i < len; i++) {
        msg[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
        return 0;
    }
    // The peer waits no longer than a sender's patience for its next datagram.
    const struct timeval tv = {2, 0};
    setsockopt(sv[1], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Peer peer;
    peer.fd = sv[1];
    peer.p = data + 3;
    peer.n = size - 3;
    pthread_t th;
    if (pthread_create(&th, nullptr, Peer::main, &peer) != 0) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    int32_t rc = 0;
    uint32_t end = 0;
    {
        UdpPort u(sv[0], mode, seq);
        rc = vioudp_msg_send(&u.port, msg.data(), len);
        end = static_cast<vioudp_udp*>(u.port.vio.udp)->seq;
        // The sender's end goes, so a peer still waiting for a datagram sees the end.
        shutdown(sv[0], SHUT_RDWR);
        pthread_join(th, nullptr);
    }
    close(sv[1]);
    fuzz_check(rc == 0 || rc == 1);
    if (rc != 1) {
        return 0;
    }
    // The data datagrams by their place in the message (a restarted numbering starts
    // over from 0, so places count from the lowest number seen).
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    for (const std::vector<uint8_t>& d : peer.got) {
        if (d.size() >= VIOUDP_HDR_LEN && d[0] == VIOUDP_DATA) {
            fuzz_check(cpu_read_4bytes(d.data() + 9) == len);
            const uint32_t s = cpu_read_4bytes(d.data() + 1);
            auto [it, fresh] =
                blocks.emplace(s, std::vector<uint8_t>(d.begin() + VIOUDP_HDR_LEN, d.end()));
            fuzz_check(fresh ||
                       it->second == std::vector<uint8_t>(d.begin() + VIOUDP_HDR_LEN, d.end()));
        }
    }
    const uint32_t n_blocks = (len + VIOUDP_BLOCK - 1) / VIOUDP_BLOCK;
    const uint32_t first_seq = end - n_blocks;
    bool whole = n_blocks == 0 || !blocks.empty();
    for (uint32_t i = 0; i < n_blocks && whole; i++) {
        auto it = blocks.find(first_seq + i);
        if (it == blocks.end()) {
            whole = false;
            break;
        }
        const size_t off = static_cast<size_t>(i) * VIOUDP_BLOCK;
        const size_t k = std::min<size_t>(VIOUDP_BLOCK, len - off);
        fuzz_check(it->second == std::vector<uint8_t>(msg.begin() + off, msg.begin() + off + k));
    }
    if (whole) {
        return 0;
    }
    // The send ended before the whole message was out: only the peer's own word ends
    // it so.
    bool peer_holds_it = false;
    for (const std::vector<uint8_t>& r : peer.sent) {
        if (r.size() < VIOUDP_HEAD_LEN) {
            continue;
        }
        const uint32_t s = cpu_read_4bytes(r.data() + 1);
        switch (r[0]) {
        case VIOUDP_DATA:
            peer_holds_it |= r.size() >= VIOUDP_HDR_LEN && s - end <= 1075903u;
            break;
        case VIOUDP_RESET:
        case VIOUDP_DETECT:
            peer_holds_it |= s == end;
            break;
        case VIOUDP_ACK:
            peer_holds_it |= r.size() >= VIOUDP_HEAD_LEN + 5 && r[9] != 0 &&
                             cpu_read_4bytes(r.data() + 10) == end;
            break;
        default:
            break;
        }
    }
    fuzz_check(peer_holds_it);
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(3, SIZE_MAX)
