// Peer bytes through the whole receive path of a port: framing, check byte or CRC
// tail, heart-beat skipping, decryption with digest and uncompression. The first
// byte chooses the port's settings; the rest is what the peer wrote before closing.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xq/comm.h"
#include "xq/cpr.h"
#include "xq/cyt.h"
#include "xq/mem.h"

namespace {

std::filesystem::path g_root;

void
remove_root()
{
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

// A working directory whose parent has no "log" folder, so failed checks leave no
// dump files behind.
bool
setup_once()
{
    cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY);
    cyt_load_ssl_lib();
    std::string tmpl = (std::filesystem::temp_directory_path() / "xq_fuzz_comm_XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) {
        g_root = tmpl;
        std::error_code ec;
        std::filesystem::create_directories(g_root / "work", ec);
        std::filesystem::current_path(g_root / "work", ec);
        atexit(remove_root);
    }
    return true;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = setup_once();
    (void)ready;
    // The socket buffer holds what the peer wrote without a reader running.
    if (size < 1 || size > 100000) {
        return 0;
    }
    uint8_t cfg = data[0];
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        return 0;
    }
    int bufsz = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &bufsz, sizeof(bufsz));
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &bufsz, sizeof(bufsz));
    size_t off = 1;
    while (off < size) {
        ssize_t n = write(sv[1], data + off, size - off);
        if (n <= 0) {
            break;
        }
        off += static_cast<size_t>(n);
    }
    shutdown(sv[1], SHUT_WR);

    comm_port port;
    comm_port_init_low(&port, VIO_KIND_UNIX);
    xq_vio_setsocket(&port.vio, sv[0]);
    port.crc_flag = (cfg & 1) != 0 ? COMM_CRC_ON : COMM_CRC_OFF;
    comm_port_set_msg_cpr(&port, static_cast<uint16_t>((cfg >> 1) & 3), (cfg >> 3) & 1);
    port.hb_timeout = (cfg & 0x10) != 0 ? 3 : 0;
    if ((cfg & 0x20) != 0) {
        port.cipher_id = 514;
        port.hash_id = (cfg & 0x40) != 0 ? 2304 : -1;
        port.digest_len = port.hash_id != -1 ? 32 : 0;
        memset(port.key_area, 0x3C, sizeof(port.key_area));
    }
    int32_t skip = (cfg & 0x80) != 0 ? 0 : 1;

    std::vector<uint8_t> block(32768);
    for (int i = 0; i < 8; i++) {
        uint8_t* buf = block.data();
        uint32_t len = 0;
        int32_t r = comm_msg_recv_low(nullptr, &port, &len, &buf,
                                      static_cast<uint32_t>(block.size()), skip);
        if (r == 0 && len >= 64) {
            // Touch every byte the call says it delivered.
            volatile uint8_t sum = 0;
            for (uint32_t k = 0; k < len; k++) {
                sum = static_cast<uint8_t>(sum + buf[k]);
            }
        }
        if (buf != block.data()) {
            mem_free(nullptr, buf);
        }
        if (r != 0) {
            break;
        }
    }
    comm_server_disconnect_port(&port);
    comm_port_deinit(nullptr, &port);
    close(sv[1]);
    return 0;
}
