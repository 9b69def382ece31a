// The PROXY header a load balancer puts before the first bytes of an accepted
// connection (version 1 text, version 2 binary): the announced client address is
// kept in the vio and the header removed from the received bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <string>

#include "comm_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kDecideLen = 15;
constexpr uint32_t kV2HdrLen = 16;
constexpr uint32_t kAddrMax = VIO_IP_LEN - 1;
constexpr uint8_t kV2Sig[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

std::string g_trusted;

// The smallest area the message receive reads into: the fallback bound when the
// caller does not say how much room it has.
constexpr uint32_t kDefaultCap = COMM_MSG_BUF_MIN - COMM_MSG_HDR_LEN;

// Whether the connected peer may speak for a client: its address must match one of
// the configured trusted-proxy patterns.
bool
peer_is_trusted(comm_port* port)
{
    if (g_trusted.empty()) {
        return false;
    }
    char ip[VIO_IP_LEN] = "";
    uint16_t pn = 0;
    if (port->vio.op_peer_addr == nullptr || port->vio.op_peer_addr(&port->vio, ip, &pn, 0) != 0) {
        return false;
    }
    const char* ptext = ip;
    if (xq_strnicmp(ptext, "::ffff:", 7) == 0 && strchr(ptext + 7, ':') == nullptr) {
        ptext += 7;
    }
    size_t pos = 0;
    while (pos <= g_trusted.size()) {
        size_t end = g_trusted.find(',', pos);
        if (end == std::string::npos) {
            end = g_trusted.size();
        }
        std::string pat = g_trusted.substr(pos, end - pos);
        size_t b = pat.find_first_not_of(" \t");
        size_t e = pat.find_last_not_of(" \t");
        if (b != std::string::npos) {
            pat = pat.substr(b, e - b + 1);
            if (ip_is_included(ptext, pat.c_str()) != 0) {
                return true;
            }
        }
        pos = end + 1;
    }
    return false;
}

// The client text block of the vio, made on first use; it lives until
// comm_port_deinit, which gives it back to the heap.
char*
proxy_addr_block(xqenv* env, comm_port* port)
{
    if (port->vio.proxy_addr == nullptr) {
        port->vio.proxy_addr =
            static_cast<char*>(mem_malloc_ex(env, VIO_IP_LEN, __FILE__, __LINE__));
    }
    if (port->vio.proxy_addr != nullptr) {
        memset(port->vio.proxy_addr, 0, VIO_IP_LEN);
    }
    return port->vio.proxy_addr;
}

void
drop_front(uint8_t* buf, uint32_t* len, uint32_t n)
{
    memmove(buf, buf + n, *len - n);
    *len -= n;
}

int32_t
version1(xqenv* env, comm_port* port, uint8_t* buf, uint32_t* len, uint32_t cap)
{
    uint32_t n = *len;
    const void* cr = n > 1 ? memchr(buf, '\r', n - 1) : nullptr;
    if (cr == nullptr) {
        // A line that cannot end within the receive area never will.
        return n >= cap ? -1 : 1;
    }
    uint32_t cr_at = static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - buf);
    if (buf[cr_at + 1] != '\n') {
        return -1;
    }
    port->vio.proxy_flag = 2;
    char* out = proxy_addr_block(env, port);
    if (out == nullptr) {
        return -1;
    }
    if (cr_at >= 13 && memcmp(buf + 6, "UNKNOWN", 7) == 0) {
        memcpy(out, "UNKNOWN", 8);
    } else {
        if (cr_at < 11 || memcmp(buf + 6, "TCP", 3) != 0 || (buf[9] != '4' && buf[9] != '6') ||
            buf[10] != ' ') {
            return -1;
        }
        const void* sp = memchr(buf + 11, ' ', cr_at - 11);
        if (sp == nullptr) {
            return -1;
        }
        uint32_t alen = static_cast<uint32_t>(static_cast<const uint8_t*>(sp) - (buf + 11));
        if (alen > kAddrMax) {
            return -1;
        }
        memcpy(out, buf + 11, alen);
        out[alen] = '\0';
    }
    drop_front(buf, len, cr_at + 2);
    return 0;
}

int32_t
version2(xqenv* env, comm_port* port, uint8_t* buf, uint32_t* len, uint32_t cap)
{
    if (*len < kV2HdrLen) {
        return 1;
    }
    uint32_t block = cpu_read_2bytes_bEndian(buf + 14);
    uint32_t total = kV2HdrLen + block;
    if (total > cap) {
        // Waiting would never complete: the address block cannot fit what is read.
        return -1;
    }
    if (*len < total) {
        return 1;
    }
    port->vio.proxy_flag = 2;
    if ((buf[12] & 0x0F) != 1) {
        return -1;
    }
    int32_t fam;
    uint32_t alen;
    if (buf[13] == 0x11) {
        fam = AF_INET;
        alen = 4;
    } else if (buf[13] == 0x21) {
        fam = AF_INET6;
        alen = 16;
    } else {
        return -1;
    }
    // The source address must lie within the announced block.
    if (block < alen) {
        return -1;
    }
    char* out = proxy_addr_block(env, port);
    if (out == nullptr || inet_ntop(fam, buf + kV2HdrLen, out, VIO_IP_LEN) == nullptr) {
        return -1;
    }
    drop_front(buf, len, total);
    return 0;
}

}  // namespace

extern "C" {

void
comm_proxy_set_trusted(const char* patterns)
{
    g_trusted = patterns != nullptr ? patterns : "";
}

int32_t
comm_proxy_get_version(const uint8_t* buf, uint32_t len)
{
    if (len < kDecideLen) {
        return 1;
    }
    if (memcmp(buf, "PROXY", 5) == 0) {
        return 2;
    }
    if (memcmp(buf, kV2Sig, sizeof(kV2Sig)) == 0 && (buf[12] >> 4) == 2) {
        return 3;
    }
    return 0;
}

int32_t
comm_proxy_version1(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf, uint32_t* len)
{
    (void)memobj;
    return version1(env, port, buf, len, kDefaultCap);
}

int32_t
comm_proxy_version2(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf, uint32_t* len)
{
    (void)memobj;
    return version2(env, port, buf, len, kDefaultCap);
}

// The client text goes to the heap (not memobj) because comm_port_deinit gives it
// back there.
int32_t
comm_proxy_protocol_ex(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf, uint32_t* len,
                       uint32_t cap)
{
    (void)memobj;
    int32_t v = comm_proxy_get_version(buf, *len);
    if (v == 1) {
        if (*len >= cap) {
            port->vio.proxy_flag = 2;
            return -1;
        }
        return 1;
    }
    if (v == 0) {
        port->vio.proxy_flag = 2;
        return 0;
    }
    if (!peer_is_trusted(port)) {
        port->vio.proxy_flag = 2;
        char ip[VIO_IP_LEN] = "";
        uint16_t pn = 0;
        if (port->vio.op_peer_addr != nullptr) {
            port->vio.op_peer_addr(&port->vio, ip, &pn, 0);
        }
        elog_report_ex(ELOG_ERROR, "comm_proxy_protocol refused a PROXY header from %s", ip);
        return -1;
    }
    int32_t r = v == 2 ? version1(env, port, buf, len, cap) : version2(env, port, buf, len, cap);
    if (r == -1) {
        // A malformed header is examined too: the receive fails and is not retried
        // as a header.
        port->vio.proxy_flag = 2;
    }
    return r;
}

int32_t
comm_proxy_protocol(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf, uint32_t* len)
{
    return comm_proxy_protocol_ex(env, memobj, port, buf, len, kDefaultCap);
}

}  // extern "C"
