// Bytes another process wrote into a control-message pipe, then closed: the
// receive never reads past what arrived and never allocates past its bound.
#include <stdint.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "xq/comm.h"
#include "xq/mem.h"
#include "xq/os_file.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os_pipe p;
    if (os_pipe_create(&p) != 1) {
        return 0;
    }
    std::thread w([&] {
        os_pipe_send(&p, data, static_cast<uint32_t>(size));
        os_pipe_close_write(&p);
    });
    std::vector<uint8_t> mine(4096);
    uint8_t* buf = mine.data();
    uint32_t len = static_cast<uint32_t>(mine.size());
    // Messages until the data runs out.
    for (int i = 0; i < 64 && cmsg_recv_buf(nullptr, &p, &buf, &len, 1000) == 1; i++) {
    }
    w.join();
    if (buf != mine.data()) {
        mem_free(nullptr, buf);
    }
    os_pipe_close(&p);
    return 0;
}
