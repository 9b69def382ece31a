// This host's addresses (the local address list) and the tests built on it, plus
// the network checks of server programs: interface state, MAC and interface
// addresses, a closed-port probe and an ICMP echo to oneself.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netpacket/packet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "comm_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kLocalStep = 1024;
constexpr size_t kLocalTextLen = 65;

struct local_entry {
    int32_t is_ipv4;
    char text[kLocalTextLen];
};

struct local_arr {
    local_entry* e;
    uint32_t n;
    uint32_t cap;
};

// Readers see `cur` under the mutex; the build fills `next` without it and the two
// are swapped in under it.
struct local_list {
    local_arr cur;
    local_arr next;
    volatile int32_t refs;
    os_mutex2 mutex;
};

local_list*
lh()
{
    return static_cast<local_list*>(gbl_localhost);
}

void
local_list_free(local_list* l)
{
    mem_free(nullptr, l->cur.e);
    mem_free(nullptr, l->next.e);
    mem_free(nullptr, l);
}

bool
arr_alloc(local_arr* a, uint32_t cap)
{
    a->e = static_cast<local_entry*>(
        mem_malloc_ex(nullptr, sizeof(local_entry) * cap, __FILE__, __LINE__));
    a->n = 0;
    a->cap = a->e != nullptr ? cap : 0;
    return a->e != nullptr;
}

// Resolution without the "::FFFF:" prefix of an IPv4-mapped answer.
void
resolve_plain(const char* text, char* out)
{
    comm_get_ip_addr_by_hostname(text, out);
    if (xq_strnicmp(out, "::FFFF:", 7) == 0) {
        memmove(out, out + 7, strlen(out + 7) + 1);
    }
}

bool
is_fixed_local(const char* t)
{
    return strcmp(t, "127.0.0.1") == 0 || strcmp(t, "0.0.0.0") == 0 || strcmp(t, "::1") == 0 ||
           strcmp(t, "::") == 0;
}

void
append_path_info(char* err, size_t cap)
{
    const char* path = getenv("PATH");
    size_t l = strlen(err);
    if (path == nullptr) {
        snprintf(err + l, cap - l, " PATH not found!");
        return;
    }
    snprintf(err + l, cap - l, "Current PATH: %.128s%s", path, strlen(path) > 128 ? "..." : "");
}

}  // namespace

extern "C" {

int32_t
comm_localhost_init(void)
{
    if (lh() != nullptr) {
        os_interlock_inc(&lh()->refs);
        return 0;
    }
    auto* l =
        static_cast<local_list*>(mem_malloc_ex(nullptr, sizeof(local_list), __FILE__, __LINE__));
    if (l == nullptr) {
        return COMM_ERR_NO_MEMORY;
    }
    memset(l, 0, sizeof(*l));
    if (!arr_alloc(&l->cur, kLocalStep) || !arr_alloc(&l->next, kLocalStep)) {
        local_list_free(l);
        return COMM_ERR_NO_MEMORY;
    }
    os_mutex2_create(&l->mutex);
    os_interlock_set(&l->refs, 1);
    gbl_localhost = l;
    return comm_get_local_ip_list();
}

int32_t
comm_localhost_destroy(void)
{
    local_list* l = lh();
    if (l == nullptr) {
        return 0;
    }
    if (os_interlock_dec(&l->refs) == 0) {
        gbl_localhost = nullptr;
        os_mutex2_free(&l->mutex);
        local_list_free(l);
    }
    return 0;
}

int32_t
comm_get_local_ip_list(void)
{
    int32_t r = comm_get_local_ip_by_getaddrinfo();
    if (r < 0) {
        return r;
    }
    return comm_set_localhost();
}

int32_t
comm_get_local_ip_by_getaddrinfo(void)
{
    char name[128];
    if (gethostname(name, sizeof(name)) != 0) {
        return 0;
    }
    name[sizeof(name) - 1] = '\0';
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0) {
        aq_fprintf_inner(stderr, "Failed to get the address information\n");
        elog_report_ex(ELOG_WARNING, "Failed to get the address information");
        return 0;
    }
    int32_t r = 0;
    for (struct addrinfo* a = res; a != nullptr && r >= 0; a = a->ai_next) {
        char text[kLocalTextLen] = "";
        if (a->ai_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(a->ai_addr)->sin_addr, text,
                      sizeof(text));
            r = comm_localhost_add_ip(1, text);
        } else if (a->ai_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<struct sockaddr_in6*>(a->ai_addr)->sin6_addr,
                      text, sizeof(text));
            r = comm_localhost_add_ip(0, text);
        }
    }
    freeaddrinfo(res);
    return r < 0 ? r : 0;
}

int32_t
comm_get_local_ip_by_getifaddrs(void)
{
    return 0;
}

int32_t
comm_localhost_extend_buf(void)
{
    local_list* l = lh();
    uint32_t cap = l->next.cap + kLocalStep;
    auto* e = static_cast<local_entry*>(
        mem_realloc_ex(nullptr, l->next.e, sizeof(local_entry) * cap,
                       sizeof(local_entry) * l->next.cap, __FILE__, __LINE__));
    if (e == nullptr) {
        return COMM_ERR_NO_MEMORY;
    }
    l->next.e = e;
    l->next.cap = cap;
    return 0;
}

int32_t
comm_localhost_add_ip(int32_t is_ipv4, const char* text)
{
    local_list* l = lh();
    if (l == nullptr || text == nullptr || text[0] == '\0') {
        return 0;
    }
    if (is_ipv4 && comm_check_local_ipv4(text) == 0) {
        return 0;
    }
    for (uint32_t i = 0; i < l->next.n; i++) {
        if (xq_stricmp(l->next.e[i].text, text) == 0) {
            return 0;
        }
    }
    if (l->next.n == l->next.cap) {
        int32_t r = comm_localhost_extend_buf();
        if (r < 0) {
            return r;
        }
    }
    local_entry* e = &l->next.e[l->next.n++];
    e->is_ipv4 = is_ipv4 ? 1 : 0;
    xq_strncpy(e->text, text, kLocalTextLen - 1);
    return 0;
}

int32_t
comm_set_localhost(void)
{
    local_list* l = lh();
    if (l == nullptr || l->next.n == 0) {
        return 0;
    }
    os_mutex2_enter(&l->mutex);
    local_arr t = l->cur;
    l->cur = l->next;
    l->next = t;
    l->next.n = 0;
    os_mutex2_exit(&l->mutex);
    return 0;
}

int32_t
comm_check_local_ipv4(const char* text)
{
    const char* dot = strrchr(text, '.');
    if (dot == nullptr) {
        return 0;
    }
    char* end = nullptr;
    long last = strtol(dot + 1, &end, 10);
    if (end == dot + 1 || last < 1 || last > 254) {
        return 0;
    }
    const char* first = strchr(text, '.');
    if (first - text == 3 && strncmp(text, "127", 3) == 0) {
        return 0;
    }
    return 1;
}

int32_t
comm_get_ip_addr_by_hostname(const char* name, char* out)
{
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) {
        return 0;
    }
    char text[IP_ADDR_TEXT_LEN] = "";
    if (res->ai_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(res->ai_addr)->sin_addr, text,
                  sizeof(text));
    } else if (res->ai_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<struct sockaddr_in6*>(res->ai_addr)->sin6_addr, text,
                  sizeof(text));
    }
    freeaddrinfo(res);
    memcpy(out, text, strlen(text) + 1);
    return 0;
}

int32_t
comm_is_special_local_ip(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    if (xq_stricmp(text, "localhost") == 0 || strncmp(text, "127", 3) == 0 ||
        strcmp(text, "0.0.0.0") == 0) {
        return 1;
    }
    char ip[IP_ADDR_TEXT_LEN];
    resolve_plain(text, ip);
    return strcmp(ip, "::1") == 0 || strcmp(ip, "::") == 0 ? 1 : 0;
}

int32_t
comm_is_local_ip(const char* text)
{
    char ip[IP_ADDR_TEXT_LEN];
    resolve_plain(text, ip);
    if (ip[0] == '\0') {
        return 0;
    }
    if (is_fixed_local(ip) || (ip_validate(ip) != 0 && strncmp(ip, "127", 3) == 0)) {
        return 1;
    }
    local_list* l = lh();
    if (l == nullptr) {
        return 0;
    }
    int32_t found = 0;
    os_mutex2_enter(&l->mutex);
    for (uint32_t i = 0; i < l->cur.n && found == 0; i++) {
        found = ip_is_included(ip, l->cur.e[i].text) != 0 ? 1 : 0;
    }
    os_mutex2_exit(&l->mutex);
    return found;
}

int32_t
local_ip_is_in_comm(const uint8_t* addr, int32_t family, uint32_t prefix_len)
{
    if ((family == AF_INET && prefix_len == 32) || (family == AF_INET6 && prefix_len == 128)) {
        char text[IP_ADDR_TEXT_LEN];
        if (ip_addr2str(addr, text, family) == 0) {
            return 0;
        }
        if (is_fixed_local(text) || (family == AF_INET && strncmp(text, "127", 3) == 0)) {
            return 1;
        }
    }
    local_list* l = lh();
    if (l == nullptr) {
        return 0;
    }
    int32_t found = 0;
    os_mutex2_enter(&l->mutex);
    for (uint32_t i = 0; i < l->cur.n && found == 0; i++) {
        uint8_t ent[16] = {};
        int32_t ef = 0;
        if (ip_str2addr(l->cur.e[i].text, ent, &ef) == 0) {
            continue;
        }
        if (ef == family) {
            found = ip_is_in_cidr_with_zero(ent, addr, prefix_len, family) != 0;
        } else if (family == AF_INET6 && ef == AF_INET) {
            if (is_ipv4_mapped_ipv6(addr) != 0) {
                uint32_t p = prefix_len > 96 ? prefix_len - 96 : 0;
                found = ip_is_in_cidr_with_zero(ent, addr + 12, p, AF_INET) != 0;
            }
        } else if (family == AF_INET && ef == AF_INET6) {
            if (is_ipv4_mapped_ipv6(ent) != 0) {
                found = ip_is_in_cidr_with_zero(ent + 12, addr, prefix_len, AF_INET) != 0;
            }
        }
    }
    os_mutex2_exit(&l->mutex);
    return found;
}

// The interface facts come from the kernel's own interface list rather than from a
// command found through PATH.
int32_t
comm_net_check(const char* ifname, char* err_out)
{
    char err[400] = "";
    struct ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) != 0) {
        snprintf(err, sizeof(err), "popen execute failed, errno: %d", errno);
    } else {
        bool found = false;
        bool running = false;
        for (struct ifaddrs* i = ifs; i != nullptr; i = i->ifa_next) {
            if (ifname != nullptr && strcmp(i->ifa_name, ifname) == 0) {
                found = true;
                running = running || (i->ifa_flags & IFF_RUNNING) != 0;
            }
        }
        freeifaddrs(ifs);
        if (found && running) {
            return 1;
        }
        return 0;
    }
    append_path_info(err, sizeof(err));
    if (err_out != nullptr) {
        snprintf(err_out, 512, "comm_net_check failed, err_info: %s", err);
    }
    return 0;
}

int32_t
comm_get_mac(int32_t max, char out[][IP_ADDR_TEXT_LEN])
{
    struct ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) != 0) {
        return 0;
    }
    int32_t n = 0;
    for (struct ifaddrs* i = ifs; i != nullptr && n < max; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        struct sockaddr_ll ll;
        memcpy(&ll, i->ifa_addr, sizeof(ll));
        if (ll.sll_hatype != ARPHRD_ETHER || ll.sll_halen != 6) {
            continue;
        }
        snprintf(out[n], IP_ADDR_TEXT_LEN, "%02x:%02x:%02x:%02x:%02x:%02x", ll.sll_addr[0],
                 ll.sll_addr[1], ll.sll_addr[2], ll.sll_addr[3], ll.sll_addr[4], ll.sll_addr[5]);
        n++;
    }
    freeifaddrs(ifs);
    return n;
}

int32_t
comm_get_nic_ip(int32_t collect, void* unused1, void* unused2, int32_t max,
                char refs[][IP_ADDR_TEXT_LEN], int32_t ref_count, char out[][IP_ADDR_TEXT_LEN],
                int32_t* count)
{
    (void)unused1;
    (void)unused2;
    *count = 0;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return 0;
    }
    alignas(struct ifreq) char area[20 * sizeof(struct ifreq)];
    struct ifconf ifc;
    ifc.ifc_len = sizeof(area);
    ifc.ifc_buf = area;
    if (ioctl(s, SIOCGIFCONF, &ifc) != 0) {
        close(s);
        return 0;
    }
    close(s);
    int n_if = ifc.ifc_len / static_cast<int>(sizeof(struct ifreq));
    char held[20][IP_ADDR_TEXT_LEN];
    int n_held = 0;
    int32_t n = 0;
    for (int i = 0; i < n_if && n < max; i++) {
        struct ifreq r;
        memcpy(&r, area + i * sizeof(struct ifreq), sizeof(r));
        char nm[IFNAMSIZ + 1];
        memcpy(nm, r.ifr_name, IFNAMSIZ);
        nm[IFNAMSIZ] = '\0';
        if (xq_stristr(nm, "lo") != nullptr || xq_stristr(nm, "vir") != nullptr ||
            strchr(nm, ':') != nullptr) {
            continue;
        }
        struct sockaddr_in in4;
        memcpy(&in4, &r.ifr_addr, sizeof(in4));
        char text[IP_ADDR_TEXT_LEN] = "";
        inet_ntop(AF_INET, &in4.sin_addr, text, sizeof(text));
        if (!collect) {
            continue;
        }
        if (ref_count == 0 || refs == nullptr) {
            memcpy(out[n++], text, sizeof(text));
            continue;
        }
        bool near = false;
        for (int32_t k = 0; k < ref_count && !near; k++) {
            near = utl_is_same_subnet(text, refs[k]) != 0;
        }
        if (near) {
            memcpy(out[n++], text, sizeof(text));
        } else {
            memcpy(held[n_held++], text, sizeof(text));
        }
    }
    for (int i = 0; i < n_held && n < max; i++) {
        memcpy(out[n++], held[i], IP_ADDR_TEXT_LEN);
    }
    *count = n;
    return 0;
}

int32_t
comm_check_port_closed(comm_port* port)
{
    if (port->vio.kind == VIO_KIND_CLOSED) {
        return 1;
    }
    int32_t r = viosocket_poll(&port->vio, 0, 1);
    if (r == 100) {
        return 0;
    }
    if (r != 0) {
        if (port->vio.op_close != nullptr) {
            port->vio.op_close(&port->vio);
        }
        return 1;
    }
    uint8_t peek[8];
    uint8_t* p = peek;
    uint32_t n = 0;
    if (comm_msg_peek(port, &n, &p, sizeof(peek), 0) == COMM_ERR_CONNECTION) {
        if (port->vio.op_close != nullptr) {
            port->vio.op_close(&port->vio);
        }
        return 1;
    }
    return 0;
}

uint16_t
comm_icmp_checksum(const void* data, uint32_t len)
{
    const auto* b = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < len; i += 2) {
        uint16_t w;
        memcpy(&w, b + i, 2);
        sum += w;
    }
    // An odd last byte counts as the first byte of a zero-padded word.
    if (i < len) {
        uint16_t w = 0;
        memcpy(&w, b + i, 1);
        sum += w;
    }
    sum = (sum >> 16) + (sum & 0xFFFFu);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFFu);
}

int32_t
comm_self_link_check(uint32_t timeout_ms, const char* host)
{
    if (host == nullptr || host[0] == '\0') {
        return 1;
    }
    uint64_t start = timeout_ms != 0 ? xq_get_usec_tick_count() : 0;
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) {
        elog_report_ex(ELOG_WARNING, "comm_self_link_check gethostbyname failed, errno:%d, desc:%s",
                       errno, strerror(errno));
        return 1;
    }
    struct sockaddr_in to;
    memcpy(&to, res->ai_addr, sizeof(to));
    freeaddrinfo(res);
    int s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s < 0) {
        elog_report_ex(ELOG_WARNING, "comm_self_link_check create socket failed, errno:%d, desc:%s",
                       errno, strerror(errno));
        return 1;
    }
    struct timeval tv = {1, 0};
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        int e = errno;
        close(s);
        elog_report_ex(ELOG_WARNING, "comm_self_link_check setsockopt failed, errno:%d, desc:%s", e,
                       strerror(e));
        return 1;
    }
    uint8_t pkt[1032] = {};
    uint16_t ident = static_cast<uint16_t>(os_thread_self_id() & 0xFFFFu);
    uint16_t seq = 1;
    pkt[0] = ICMP_ECHO;
    pkt[1] = 0;
    memcpy(pkt + 4, &ident, 2);
    memcpy(pkt + 6, &seq, 2);
    uint16_t ck = comm_icmp_checksum(pkt, sizeof(pkt));
    memcpy(pkt + 2, &ck, 2);
    if (sendto(s, pkt, sizeof(pkt), 0, reinterpret_cast<struct sockaddr*>(&to), sizeof(to)) < 0) {
        int e = errno;
        close(s);
        elog_report_ex(ELOG_WARNING, "comm_self_link_check send msg failed, errno:%d, desc:%s", e,
                       strerror(e));
        return 0;
    }
    auto timed_out = [&]() {
        return timeout_ms != 0 && xq_get_usec_tick_count_interval(start, xq_get_usec_tick_count()) >
                                      static_cast<uint64_t>(timeout_ms) * 1000u;
    };
    auto report_timeout = [&]() {
        elog_report_ex(ELOG_INFO, "comm_self_link_check timeout, used %lld microseconds.",
                       static_cast<long long>(
                           xq_get_usec_tick_count_interval(start, xq_get_usec_tick_count())));
    };
    for (;;) {
        uint8_t in[2048];
        struct sockaddr_in from;
        socklen_t fl = sizeof(from);
        ssize_t r = recvfrom(s, in, sizeof(in), 0, reinterpret_cast<struct sockaddr*>(&from), &fl);
        if (r < 0) {
            int e = errno;
            if (e == EAGAIN && timeout_ms != 0 && !timed_out()) {
                continue;
            }
            close(s);
            if (e == EAGAIN && timeout_ms != 0) {
                report_timeout();
            } else {
                elog_report_ex(ELOG_WARNING,
                               "comm_self_link_check recv msg failed, errno:%d, desc:%s", e,
                               strerror(e));
            }
            return 0;
        }
        char got[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, got, sizeof(got));
        close(s);
        if (xq_strnicmp(got, host, strlen(host)) != 0) {
            elog_report_ex(ELOG_WARNING,
                           "comm_self_link_check fail, check_ip is %s but recv_ip is %s", host,
                           got);
            return 0;
        }
        if (timed_out()) {
            report_timeout();
            return 0;
        }
        return 1;
    }
}

}  // extern "C"
