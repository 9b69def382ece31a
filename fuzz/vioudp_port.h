// A reliable-UDP port of the fuzz targets on one end of a socket pair: its own
// system record, the mode (1 stop-and-wait, 2 windowed) and the sequence number it
// starts at. The port closes its socket when the object goes out of scope.
#ifndef XQ_FUZZ_VIOUDP_PORT_H
#define XQ_FUZZ_VIOUDP_PORT_H

#include <stdint.h>

#include "xq/comm.h"

namespace {

struct UdpPort {
    vioudp_sys sys;
    comm_port port{};

    UdpPort(int fd, uint8_t mode, uint32_t seq)
    {
        vioudp_init_sys(&sys, 1);
        comm_port_init_low(&port, VIO_KIND_UDP);
        xq_vio_setsocket(&port.vio, fd);
        vioudp_udp_create(nullptr, &port.vio, &sys, 0, mode, 5, 4);
        static_cast<vioudp_udp*>(port.vio.udp)->seq = seq;
    }
    ~UdpPort()
    {
        viosocket_close_low(&port.vio, 1);
        comm_port_deinit(nullptr, &port);
        vioudp_deinit_sys(&sys);
    }
    UdpPort(const UdpPort&) = delete;
    UdpPort& operator=(const UdpPort&) = delete;
};

}  // namespace

#endif
