// The first bytes a load balancer (or anyone) sends on an accepted connection, given
// to the PROXY header parser as if they were all that was received so far. The
// peer is a trusted proxy, so every header form is parsed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "comm/comm_priv.h"
#include "xq/comm.h"

namespace {

int32_t
trusted_peer(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac)
{
    (void)v;
    (void)with_mac;
    memcpy(ip_out, "127.0.0.1", 10);
    *port_out = 1;
    return 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (comm_proxy_set_trusted("127.0.0.1"), true);
    (void)ready;
    if (size > 70000) {
        return 0;
    }
    // Exactly the received bytes: a read or write past them is caught.
    uint8_t* buf = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
    if (size > 0) {
        memcpy(buf, data, size);
    }
    for (uint32_t cap : {static_cast<uint32_t>(size), static_cast<uint32_t>(32704)}) {
        comm_port port;
        comm_port_init(&port);
        port.vio.op_peer_addr = trusted_peer;
        port.vio.proxy_flag = 1;
        uint32_t len = static_cast<uint32_t>(size);
        if (size > 0) {
            memcpy(buf, data, size);
        }
        int32_t r = comm_proxy_protocol_ex(nullptr, nullptr, &port, buf, &len, cap);
        if ((r != 0 && r != 1 && r != -1) || len > size) {
            abort();
        }
        if (r == 0 && port.vio.proxy_flag != 2) {
            abort();
        }
        if (port.vio.proxy_addr != nullptr && strlen(port.vio.proxy_addr) >= VIO_IP_LEN) {
            abort();
        }
        comm_port_deinit(nullptr, &port);
    }
    free(buf);
    return 0;
}
