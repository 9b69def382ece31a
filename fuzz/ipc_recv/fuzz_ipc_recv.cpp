// What a same-host peer left in the private segment of a kind-2 port, received by
// the port's reader: byte 0 picks the size of the caller's buffer (bits 0-1: none,
// smaller than, exactly or larger than the message) and whether the envelope reads
// it (bit 2: check byte or CRC tail, decryption and uncompression as comm_msg_recv
// does, with bit 3 the CRC tail, bits 4-5 the compression, bit 6 its flag and bit 7
// the cipher); the rest is the segment's start, the remainder of the segment zero. The reader gives
// 1 with the segment's bytes up to the length in the header, which must lie within
// the segment, or 0; it never reads past the segment (which is exactly
// IPC_PRIV_SEG_SIZE bytes here). The semaphore is private to the input and removed
// with it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "xq/comm.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/mem.h"

#include "../scratch_dir.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

/* The segment, exactly its size so that a read past it is caught. A failed check
 * of the envelope dumps the message into "../log": the working folder is one whose
 * parent has none. */
uint8_t*
segment()
{
    static uint8_t* seg = [] {
        cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY);
        cyt_load_ssl_lib();
        const std::string& dir = scratch_dir("ipc_recv");
        if (dir.empty() || mkdir((dir + "/work").c_str(), 0700) != 0 ||
            chdir((dir + "/work").c_str()) != 0) {
            return static_cast<uint8_t*>(nullptr);
        }
        return static_cast<uint8_t*>(calloc(IPC_PRIV_SEG_SIZE, 1));
    }();
    return seg;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* seg = segment();
    if (size < 1 || seg == nullptr) {
        return 0;
    }
    static size_t dirty = 0;
    memset(seg, 0, dirty);
    const size_t n = size - 1 < IPC_PRIV_SEG_SIZE ? size - 1 : IPC_PRIV_SEG_SIZE;
    memcpy(seg, data + 1, n);
    dirty = n;
    const uint8_t cfg = data[0];

    comm_port port;
    comm_port_init_low(&port, VIO_KIND_IPC);
    port.ipc.addr = seg;
    port.ipc.read_sema.id = semget(IPC_PRIVATE, 1, 0600);
    if (port.ipc.read_sema.id < 0) {
        port.ipc.addr = nullptr;
        comm_port_deinit(nullptr, &port);
        return 0;
    }
    // The peer's signal that the segment is written.
    ipc_sema_v(&port.ipc.read_sema);

    const uint64_t body = cpu_read_4bytes(seg + COMM_MSG_LEN_OFF);
    const uint32_t whole = body + COMM_MSG_HDR_LEN <= IPC_PRIV_SEG_SIZE
                               ? static_cast<uint32_t>(body + COMM_MSG_HDR_LEN)
                               : 0;
    std::vector<uint8_t> room;
    switch (cfg & 3) {
    case 1:
        room.resize(whole > 1 ? whole / 2 : 1);
        break;
    case 2:
        room.resize(whole != 0 ? whole : 64);
        break;
    case 3:
        room.resize(4096);
        break;
    default:
        break;
    }
    uint8_t* buf = room.empty() ? nullptr : room.data();
    uint32_t len = 0;
    if ((cfg & 4) == 0) {
        int32_t r = comm_ipc_msg_recv(nullptr, nullptr, &port, &len, &buf,
                                      static_cast<uint32_t>(room.size()));
        check(r == 0 || r == 1);
        if (r == 1) {
            check(len >= COMM_MSG_HDR_LEN && len <= IPC_PRIV_SEG_SIZE && len == whole);
            check(memcmp(buf, seg, len) == 0);
        }
    } else {
        port.crc_flag = (cfg & 8) != 0 ? COMM_CRC_ON : COMM_CRC_OFF;
        comm_port_set_msg_cpr(&port, static_cast<uint16_t>((cfg >> 4) & 3), (cfg >> 6) & 1);
        if ((cfg & 0x80) != 0) {
            port.cipher_id = 514;
            port.hash_id = 2304;
            port.digest_len = 32;
            memset(port.key_area, 0x3C, sizeof(port.key_area));
        }
        int32_t r = comm_msg_recv(nullptr, &port, &len, &buf, static_cast<uint32_t>(room.size()));
        if (r == 0) {
            check(len <= IPC_PRIV_SEG_SIZE);
            volatile uint8_t sum = 0;
            for (uint32_t k = 0; k < len; k++) {
                sum = static_cast<uint8_t>(sum + buf[k]);
            }
        }
    }
    if (buf != nullptr && (room.empty() || buf != room.data())) {
        mem_free(nullptr, buf);
    }
    semctl(port.ipc.read_sema.id, 0, IPC_RMID);
    port.ipc.read_sema.id = -1;
    port.ipc.addr = nullptr;
    comm_port_deinit(nullptr, &port);
    return 0;
}
