// Bytes a registry peer wrote into a stream socket, then closed: every message is
// framed by its own length and checked, and nothing is read past what arrived.
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "xq/comm.h"
#include "xq/mem.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        return 0;
    }
    std::thread w([&] {
        size_t at = 0;
        while (at < size) {
            ssize_t n = write(sv[1], data + at, size - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<size_t>(n);
        }
        shutdown(sv[1], SHUT_WR);
    });
    comm_port port{};
    comm_port_init_low(&port, VIO_KIND_UNIX);
    xq_vio_setsocket(&port.vio, sv[0]);
    port.recv_timeout = 1000;
    std::vector<uint8_t> mine(1024);
    for (int i = 0; i < 64; i++) {
        uint8_t* buf = mine.data();
        uint32_t len = 0;
        int32_t r = dcrs_msg_recv(nullptr, &port, &buf, static_cast<uint32_t>(mine.size()), &len);
        if (buf != mine.data()) {
            mem_free(nullptr, buf);
        }
        if (r != 1) {
            break;
        }
    }
    w.join();
    close(sv[0]);
    close(sv[1]);
    comm_port_deinit(nullptr, &port);
    return 0;
}
