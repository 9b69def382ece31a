/* Reading inter-server datagram bodies inside the layer: a cursor that checks
 * every field against the bytes that arrived. */
#ifndef XQ_COMM_NMSG_UDP_INT_H
#define XQ_COMM_NMSG_UDP_INT_H

#include <stdint.h>
#include <string.h>

#include "xq/cpu.h"

namespace nmsg_udp_detail {

// Bounded reading of a received datagram: every read checks the room left.
struct rd {
    const uint8_t* b;
    uint32_t len;
    uint32_t pos;
    bool ok;

    bool has(uint32_t n) { return ok && (ok = n <= len && pos <= len - n); }
    uint8_t u8()
    {
        if (!has(1)) {
            return 0;
        }
        return b[pos++];
    }
    uint16_t u16()
    {
        if (!has(2)) {
            return 0;
        }
        uint16_t v = cpu_read_2bytes(b + pos);
        pos += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!has(4)) {
            return 0;
        }
        uint32_t v = cpu_read_4bytes(b + pos);
        pos += 4;
        return v;
    }
    uint64_t u64()
    {
        if (!has(8)) {
            return 0;
        }
        uint64_t v = cpu_read_lint64(b + pos);
        pos += 8;
        return v;
    }
    // A text of at most max bytes into out (max + 1 bytes): false when longer.
    bool text(char* out, uint32_t max, uint16_t* got = nullptr)
    {
        uint16_t n = u16();
        if (!ok || n > max || !has(n)) {
            ok = false;
            return false;
        }
        memcpy(out, b + pos, n);
        out[n] = '\0';
        pos += n;
        if (got != nullptr) {
            *got = n;
        }
        return true;
    }
};

}  // namespace nmsg_udp_detail

#endif
