// Datagram sequences from a peer through both reliable-UDP receivers. The first
// byte picks the mode (odd: stop-and-wait) and the starting sequence number's
// region; then each datagram is a length byte and that many bytes. The peer
// writes them all and closes (a packet pair keeps the datagram bounds and reports
// the close), so the receive ends when they are used up.
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../vioudp_port.h"
#include "xq/comm.h"
#include "xq/mem.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
        return 0;
    }
    // The receiver's acknowledgements must never block on a full queue.
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) | O_NONBLOCK);
    uint8_t mode = (data[0] & 1) != 0 ? 1 : 2;
    uint32_t seq = (data[0] & 2) != 0 ? VIOUDP_SEQ_LIMIT - 3 : 0;
    size_t pos = 1;
    while (pos < size) {
        size_t n = data[pos++];
        if (n > size - pos) {
            n = size - pos;
        }
        if (write(sv[1], data + pos, n) < 0) {
            break;
        }
        pos += n;
    }
    close(sv[1]);
    UdpPort u(sv[0], mode, seq);
    uint8_t small[600];
    uint8_t* buf = small;
    uint32_t len = 0;
    if (vioudp_msg_recv(nullptr, &u.port, &len, &buf, sizeof(small)) == 1 && buf != small) {
        mem_free(nullptr, buf);
    } else if (buf != small) {
        mem_free(nullptr, buf);
    }
    return 0;
}
