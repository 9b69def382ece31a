// Reliable UDP, the shared part: datagram headers, the connect handshake laid over
// the message header, the per-port state with its trace file, and the client's
// connect.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "comm_priv.h"
#include "vioudp_int.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Writes and reads the datagram header and the two handshake messages, keeps the state record that
// hangs off a vio, and connects a client socket. vioudp_udp_create has to run before
// vioudp_connect_server, which proposes the mode, max_idle and btu_count held in that record and
// overwrites them with the server's answer. vioudp_udp_destroy tells the peer the port is going,
// takes it off the detect list and closes the trace. Failures are put into the port by
// vioudp_set_last_err, which also writes them to the trace when one is open.
constexpr uint32_t kLogCap = 2097152;

// Both handshake parsers apply this to values off the wire. The ends are included: mode 1, idle 5,
// count 4 passes, while idle 61 or count 3 is refused. The idle value is in seconds, as the detect
// thread multiplies it by 1000 to compare it with ticks.
bool
in_range(uint8_t mode, uint8_t idle, uint8_t count)
{
    return mode != 0 && idle >= 5 && idle <= 60 && count >= 4 && count <= 32;
}

// A socket on descriptor 0, 1 or 2 would later be closed as a standard stream's;
// such a socket is kept aside while another is made, then released.
int
udp_socket(const addrinfo* ai)
{
    int kept[3];
    int n_kept = 0;
    int s = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    // The low descriptors stay open during the loop so that the next socket() cannot return them
    // again. With descriptor 0 free, the first call gives 0, which is kept, and the next gives the
    // lowest number then free.
    while (s >= 0 && s <= 2 && n_kept < 3) {
        kept[n_kept++] = s;
        s = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    }
    // close() below may change errno, and callers report the errno of the failed socket() call, so
    // it is saved here and put back before the return.
    int e = errno;
    for (int i = 0; i < n_kept; i++) {
        close(kept[i]);
    }
    if (s >= 0 && s <= 2) {
        close(s);
        s = -1;
    }
    errno = e;
    return s;
}

// Compares addresses only, so two ports of one host count as the same. Different families never
// match, and neither does a family other than IPv4 or IPv6. The IPv6 scope is not looked at.
bool
same_host(const sockaddr* a, const sockaddr* b)
{
    if (a->sa_family != b->sa_family) {
        return false;
    }
    if (a->sa_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    }
    if (a->sa_family == AF_INET6) {
        return memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                      &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

}  // namespace

extern "C" {

// Null when the vio has no reliable UDP state; callers test for that before they use the record.
vioudp_udp*
vioudp_of(const vio* v)
{
    return static_cast<vioudp_udp*>(v->udp);
}

// Ticks cut to 32 bits, the width of the tc field in the header. The value wraps, so elapsed time
// is taken with xq_get_tick_count_interval rather than by comparing two ticks.
uint32_t
vioudp_now(void)
{
    return static_cast<uint32_t>(xq_get_tick_count());
}

// Header layout shared by the accessors below: byte 0 type, bytes 1 to 4 seq, bytes 5 to 8 tc,
// bytes 9 to 12 len. The multi-byte fields start at odd offsets, so they go through the cpu_
// helpers and not through a cast pointer.
void
vioudp_hdr_set_type(uint8_t* h, uint8_t type)
{
    h[0] = type;
}

uint8_t
vioudp_hdr_get_type(const uint8_t* h)
{
    return h[0];
}

void
vioudp_hdr_set_seq(uint8_t* h, uint32_t seq)
{
    cpu_write_4bytes(h + 1, seq);
}

uint32_t
vioudp_hdr_get_seq(const uint8_t* h)
{
    return cpu_read_4bytes(h + 1);
}

void
vioudp_hdr_set_tc(uint8_t* h, uint32_t tc)
{
    cpu_write_4bytes(h + 5, tc);
}

uint32_t
vioudp_hdr_get_tc(const uint8_t* h)
{
    return cpu_read_4bytes(h + 5);
}

void
vioudp_hdr_set_len(uint8_t* h, uint32_t len)
{
    cpu_write_4bytes(h + 9, len);
}

uint32_t
vioudp_hdr_get_len(const uint8_t* h)
{
    return cpu_read_4bytes(h + 9);
}

// Fills type, seq and tc but leaves the len field as it was. The return value is the number of
// bytes to send, so buf must hold VIOUDP_HEAD_LEN.
uint32_t
vioudp_init_hdr(uint8_t* buf, uint8_t type, uint32_t seq, uint32_t tc)
{
    vioudp_hdr_set_type(buf, type);
    vioudp_hdr_set_seq(buf, seq);
    vioudp_hdr_set_tc(buf, tc);
    return VIOUDP_HEAD_LEN;
}

// Sets only seq and the payload; type, tc and len in dgram are the caller's to fill. dgram must
// have room for len plus VIOUDP_HDR_LEN, as no size is checked here.
uint32_t
vioudp_init_send(const uint8_t* payload, uint32_t len, uint32_t seq, uint8_t* dgram)
{
    vioudp_hdr_set_seq(dgram, seq);
    memcpy(dgram + VIOUDP_HDR_LEN, payload, len);
    return len + VIOUDP_HDR_LEN;
}

uint32_t
vioudp_init_disconn(uint8_t* buf)
{
    return vioudp_init_hdr(buf, VIOUDP_DISCONN, 0, 0);
}

const char*
vioudp_get_msg_type(uint32_t type)
{
    static const char* const names[] = {"#DATA",    "#ACK",   "#DETECT",   "#ACK_DETECT",
                                        "#DISCONN", "#RESET", "#ACK_RESET"};
    // Only the low byte counts, as on the wire: 5 gives "#RESET", 7 and above give "#UNKNOWN", and
    // 0x105 is read as 5.
    uint8_t t = static_cast<uint8_t>(type);
    return t < 7 ? names[t] : "#UNKNOWN";
}

// The offsets must stay in step with vioudp_parse_req_conn. buf must reach at least byte 19, and
// the full request length is returned whatever size is. Here btu_count comes before max_idle; the
// answer has them the other way round.
uint32_t
vioudp_build_req_conn(uint8_t* buf, uint32_t size, uint8_t mode, uint8_t max_idle,
                      uint8_t btu_count)
{
    memset(buf, 0, size < VIOUDP_REQ_LEN ? size : VIOUDP_REQ_LEN);
    cpu_write_4bytes(buf + 6, VIOUDP_CONN_MAGIC);
    buf[10] = mode;
    buf[18] = btu_count;
    buf[19] = max_idle;
    return VIOUDP_REQ_LEN;
}

int32_t
vioudp_parse_req_conn(const uint8_t* buf, uint32_t len, uint8_t* mode, uint8_t* max_idle,
                      uint8_t* btu_count)
{
    // The request comes from the network: a short one is refused unread.
    if (len < VIOUDP_REQ_LEN || cpu_read_4bytes(buf + 6) != VIOUDP_CONN_MAGIC) {
        return -1;
    }
    *mode = buf[10];
    *btu_count = buf[18];
    *max_idle = buf[19];
    // The three outputs are already written when a value is out of range, so a caller may use them
    // only after a result of 0.
    return in_range(*mode, *max_idle, *btu_count) ? 0 : -1;
}

// Carries the server's decision: code at byte 10, then the agreed values at bytes 64, 65 and 66. A
// negative code makes vioudp_parse_res_conn return it and ignore the three values.
uint32_t
vioudp_build_res_conn(uint8_t* buf, uint32_t size, uint8_t mode, uint8_t max_idle,
                      uint8_t btu_count, int32_t code)
{
    memset(buf, 0, size < VIOUDP_RES_LEN ? size : VIOUDP_RES_LEN);
    cpu_write_4bytes(buf + 10, static_cast<uint32_t>(code));
    buf[64] = mode;
    buf[65] = max_idle;
    buf[66] = btu_count;
    return VIOUDP_RES_LEN;
}

int32_t
vioudp_parse_res_conn(const uint8_t* buf, uint32_t len, uint8_t* mode, uint8_t* max_idle,
                      uint8_t* btu_count)
{
    if (len < VIOUDP_RES_LEN) {
        return -1;
    }
    auto code = static_cast<int32_t>(cpu_read_4bytes(buf + 10));
    // A refusal is handed on as the server's own negative code, and the outputs keep what the
    // caller had in them. A short answer or values out of range give -1 instead.
    if (code < 0) {
        return code;
    }
    *mode = buf[64];
    *max_idle = buf[65];
    *btu_count = buf[66];
    return in_range(*mode, *max_idle, *btu_count) ? 0 : -1;
}

// Does nothing on a negative descriptor, so callers need not ask whether the trace is on. A failed
// write is ignored: the trace must not disturb the exchange.
void
vioudp_print(int32_t log_fd, const char* fmt, ...)
{
    if (log_fd < 0) {
        return;
    }
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    if (n <= 0) {
        return;
    }
    // vsnprintf returns the length the whole text would have had. A text of 3000 characters is cut
    // to the 1023 that fit before the terminator.
    size_t len = static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1;
    (void)!write(log_fd, text, len);
}

// A code of 0 means that errno holds the reason, so nothing that may change errno can stand
// between the failed call and this one. The result is 0, the value with which several functions
// here report failure.
int32_t
vioudp_set_last_err(comm_port* port, const char* file, int32_t line, int32_t code)
{
    if (code != 0) {
        comm_port_set_error(port, static_cast<uint32_t>(code), "xq err_code: %d\n", code);
    } else {
        int e = errno;
        comm_port_set_error(port, static_cast<uint32_t>(e), "socket err_code: %d\n", e);
    }
    vioudp_udp* udp = vioudp_of(&port->vio);
    if (udp != nullptr) {
        vioudp_print(udp->log_fd, "%s: %d, %s\n", file, line, port->err_msg);
    }
    return 0;
}

// Answers a peer's probe with the seq and tc given by the caller. The prober accepts the answer
// only if seq equals its own, and takes tc as the time of the last sign of life. Returns 1 when
// the whole header went out, otherwise 0 with the port's error set.
int32_t
vioudp_resp_detect(comm_port* port, uint32_t seq, uint32_t tc)
{
    uint8_t d[VIOUDP_HEAD_LEN];
    vioudp_init_hdr(d, VIOUDP_ACK_DETECT, seq, tc);
    if (port->vio.op_send == nullptr || port->vio.op_send(&port->vio, d, VIOUDP_HEAD_LEN) !=
                                            static_cast<int32_t>(VIOUDP_HEAD_LEN)) {
        vioudp_set_last_err(port, __FILE__, __LINE__, 0);
        return 0;
    }
    return 1;
}

// Needs trace and sys set beforehand: trace decides whether a file is made, sys whether the name
// says client or server. On failure log_fd is -1 and log_name is empty, and the port works on
// without a trace.
void
vioudp_logfile_create(vioudp_udp* udp)
{
    udp->log_fd = -1;
    udp->log_name[0] = '\0';
    if (udp->trace == 0) {
        return;
    }
    time_t now = time(nullptr);
    tm lt{};
    localtime_r(&now, &lt);
    bool client = udp->sys != nullptr && udp->sys->client != 0;
    // Tick and record address are part of the name so that ports opened within the same second get
    // different files.
    int n =
        snprintf(udp->log_name, sizeof(udp->log_name), "%s_udp_%04d%02d%02d_%02d%02d%02d_%u_%p.log",
                 client ? "xqclient" : "xqserver", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                 lt.tm_hour, lt.tm_min, lt.tm_sec, vioudp_now(), static_cast<void*>(udp));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(udp->log_name)) {
        udp->log_name[0] = '\0';
        return;
    }
    // An existing file of that name is left alone: the port runs without trace.
    udp->log_fd = open(udp->log_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (udp->log_fd < 0) {
        udp->log_fd = -1;
        udp->log_name[0] = '\0';
    }
}

void
vioudp_logfile_close(vioudp_udp* udp)
{
    if (udp->log_fd >= 0) {
        close(udp->log_fd);
    }
    udp->log_fd = -1;
}

// Acts only when sending equals the client flag: on the sending side of a client and the receiving
// side of a server. The other calls return at once, which spares an fsync in each direction.
void
vioudp_logfile_flush(vioudp_udp* udp, int32_t sending)
{
    if (udp->log_fd < 0 || udp->sys == nullptr || sending != udp->sys->client) {
        return;
    }
    fsync(udp->log_fd);
    struct stat st;
    if (fstat(udp->log_fd, &st) == 0 && st.st_size > static_cast<off_t>(kLogCap)) {
        (void)!ftruncate(udp->log_fd, 0);
        // The old descriptor keeps its offset after the truncation, so its next write would leave
        // a hole of over 2 MB at the front. Opening again with O_APPEND starts at the new end. If
        // that fails, log_fd becomes negative and tracing stops.
        close(udp->log_fd);
        udp->log_fd = open(udp->log_name, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    }
}

// Returns 0, or CR_OUT_OF_MEMORY with v->udp left as it was. A trace file that cannot be made is
// not an error.
int32_t
vioudp_udp_create(xqenv* env, vio* v, vioudp_sys* sys, uint32_t trace, uint8_t mode,
                  uint8_t max_idle, uint8_t btu_count)
{
    auto* udp =
        static_cast<vioudp_udp*>(mem_malloc_ex(env, sizeof(vioudp_udp), __FILE__, __LINE__));
    if (udp == nullptr) {
        return CR_OUT_OF_MEMORY;
    }
    memset(udp, 0, sizeof(*udp));
    udp->vio = v;
    v->udp = udp;
    udp->in_detect = 0;
    // All ones stands for no tick yet. vioudp_detect_thread_poll tests ack_tc for it, and
    // vioudp_add_detect replaces both values before the first probe.
    udp->send_tc = 0xFFFFFFFFu;
    udp->ack_tc = 0xFFFFFFFFu;
    udp->sys = sys;
    udp->stash_len = 0;
    udp->mode = mode;
    // Only the low byte of trace is kept, so 0x100 turns tracing off.
    udp->trace = trace & 0xFFu;
    udp->max_idle = max_idle;
    udp->btu_count = btu_count;
    udp->seq = 0;
    rtt_init(&udp->rtt_info);
    // Comes last because it reads the trace and sys fields set above.
    vioudp_logfile_create(udp);
    return 0;
}

// Does nothing without a state record. Otherwise the order matters: the farewell needs the socket
// still open, and leaving the detect list may still write to the trace, so the log is closed last.
// The record's memory is not released here, and v->udp keeps pointing to it. lock_flag is 1 unless
// the caller already holds the sys lock.
void
vioudp_udp_destroy(vio* v, int32_t lock_flag)
{
    vioudp_udp* udp = vioudp_of(v);
    if (udp == nullptr) {
        return;
    }
    vioudp_print(udp->log_fd, "\n%s: thread_id: %u\n##############seq: %d##############\n",
                 "vioudp_udp_destroy", static_cast<unsigned>(os_thread_self_id()),
                 static_cast<int>(udp->seq));
    uint8_t d[VIOUDP_HEAD_LEN];
    vioudp_init_disconn(d);
    // 0 marks a vio without a socket, the value vioudp_connect_server sets between two interfaces.
    // The result of the send is ignored, since the port closes either way.
    if (v->sock > 0 && v->op_send != nullptr) {
        v->op_send(v, d, VIOUDP_HEAD_LEN);
    }
    vioudp_remove_detect(v, lock_flag);
    vioudp_logfile_close(udp);
}

// Delayed small segments are a TCP matter, so there is nothing to set on a datagram socket and 0
// is returned.
int32_t
vioudp_setnodelay(vio* v)
{
    (void)v;
    return 0;
}

// The argument is ignored; the detect thread's probes watch idle peers instead.
int32_t
vioudp_setkeepalive(vio* v, int32_t on)
{
    (void)v;
    (void)on;
    return 0;
}

int32_t
vioudp_reset_linger(vio* v)
{
    (void)v;
    return 0;
}

// Returns the port in host byte order, or 0 for a family other than IPv4 and IPv6.
uint16_t
vioudp_get_port(const void* sockaddr_p)
{
    const auto* sa = static_cast<const sockaddr*>(sockaddr_p);
    if (sa->sa_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    }
    if (sa->sa_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    }
    return 0;
}

// Gathers the addresses only for the trace, so without an open log it returns 1 at once. With a
// log, a failed lookup returns 0, and vioudp_connect_server then gives up the connection.
int32_t
vioudp_addr_info(vio* v)
{
    vioudp_udp* udp = vioudp_of(v);
    if (udp == nullptr || udp->log_fd < 0) {
        return 1;
    }
    sockaddr_storage self{};
    socklen_t len = sizeof(self);
    if (getsockname(static_cast<int>(v->sock), reinterpret_cast<sockaddr*>(&self), &len) != 0) {
        aq_fprintf_inner(stderr, "UDP getsockname failed, errno: %d.\n", errno);
        return 0;
    }
    char ip[VIO_IP_LEN];
    uint16_t peer_port = 0;
    if (viosocket_peer_addr(v, ip, &peer_port, 0) != 0) {
        return 0;
    }
    vioudp_print(udp->log_fd,
                 "UDP socket: %d, ai_family: %d, self_port: %d, peer_ip: %s, peer_port: %d\n\n",
                 static_cast<int>(v->sock), static_cast<int>(self.ss_family),
                 static_cast<int>(vioudp_get_port(&self)), ip, static_cast<int>(peer_port));
    return 1;
}

// Returns 1 when connected, 0 with the port's error set. For an IPv6 link-local host without a
// zone it may go through several interface names, one round of the loop each; in other cases there
// is a single round. Only the first address getaddrinfo gives is used.
int32_t
vioudp_connect_server(xqenv* env, comm_port* port, const char* host, uint16_t port_no,
                      comm_zid_adapt* zid_list)
{
    vio* v = &port->vio;
    vioudp_udp* udp = vioudp_of(v);
    if (udp == nullptr) {
        comm_port_set_error(port, CR_OUT_OF_MEMORY, "xq err_code: %d\n", CR_OUT_OF_MEMORY);
        return 0;
    }
    if (host == nullptr || host[0] == '\0') {
        host = "127.0.0.1";
    }
    char names[20][COMM_ZID_NAME_LEN];
    uint32_t n_names = 0;
    char zbuf[COMM_ZID_NAME_LEN];
    bool zone = false;
    if (zid_list != nullptr && xq_vio_is_ipv6_link_local(host) && strchr(host, '%') == nullptr &&
        strlen(host) < sizeof(zbuf)) {
        snprintf(zbuf, sizeof(zbuf), "%s", host);
        // A result of 0 leads to trying the interface names one after another, with host left
        // bare. With any other result zbuf takes the place of host, and one round is enough.
        if (comm_search_zid_from_lst(zid_list, zbuf, host) == 0) {
            n_names = comm_zid_adapt_copy_names(zid_list, names);
            zone = n_names > 0;
        } else {
            host = zbuf;
        }
    }
    if (port_no == 0) {
        port_no = COMM_DEFAULT_PORT;
    }
    port->port_no = port_no;
    char service[16];
    snprintf(service, sizeof(service), "%u", static_cast<unsigned>(port_no));
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    for (uint32_t zi = 0;; zi++) {
        // A text longer than the port's host field is refused, never cut (a cut text
        // would reach another host or interface); in zone mode an interface whose
        // name makes it too long is passed over like one that does not answer.
        char text[COMM_ZID_NAME_LEN];
        if (!comm_host_text(text, sizeof(text), host, zone ? names[zi] : nullptr)) {
            if (zone && zi + 1 < n_names) {
                continue;
            }
            comm_port_set_error(port, CR_CONN_HOST_ERROR, CR_TEXT_CONN_HOST, host,
                                static_cast<int>(port_no), ENAMETOOLONG);
            return 0;
        }
        memcpy(port->host, text, strlen(text) + 1);
        addrinfo* res = nullptr;
        if (getaddrinfo(text, service, &hints, &res) != 0 || res == nullptr) {
            aq_fprintf_inner(stderr,
                             "Can not get the address information, servername is %s, port is %s.\n",
                             text, service);
            comm_port_set_error(port, CR_CONN_HOST_ERROR, "socket err_code: %d\n", errno);
            return 0;
        }
        int s = udp_socket(res);
        if (s < 0) {
            vioudp_set_last_err(port, __FILE__, __LINE__, 0);
            freeaddrinfo(res);
            return 0;
        }
        xq_vio_setsocket(v, s);
        uint8_t req[VIOUDP_REQ_LEN];
        vioudp_build_req_conn(req, sizeof(req), udp->mode, udp->max_idle, udp->btu_count);
        // The socket is not connected yet, because a connected one would drop an answer that comes
        // from another port of the server.
        bool sent = sendto(s, req, sizeof(req), 0, res->ai_addr, res->ai_addrlen) ==
                    static_cast<ssize_t>(sizeof(req));
        uint8_t ans[1024];
        ssize_t got = -1;
        sockaddr_storage from{};
        uint32_t tries = 0;
        bool failed = false;
        // At most five waits for one request. Status 100 means nothing has arrived yet and goes on
        // to the retry check; other non-zero results end the wait as failed. A datagram from a
        // stranger uses up one of the five but does not raise tries.
        for (int polls = 0; sent && polls < 5 && got < 0; polls++) {
            int32_t pr = viosocket_poll(v, 1, 0);
            if (pr != 0 && pr != 100) {
                failed = true;
                break;
            }
            if (pr == 0) {
                socklen_t fl = sizeof(from);
                got = recvfrom(s, ans, sizeof(ans), 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (got == 0) {
                    failed = true;
                    break;
                }
                // Only the server asked may answer, from any of its ports.
                if (got > 0 && !same_host(reinterpret_cast<sockaddr*>(&from), res->ai_addr)) {
                    got = -1;
                    continue;
                }
                if (got > 0) {
                    break;
                }
            }
            if (vioudp_err_need_retry(udp, tries, 0xFFFFFFFFu) == 0) {
                break;
            }
            tries++;
        }
        // Silence on one interface is no error while others remain: this socket is dropped and the
        // next name tried. A hard failure, or silence on the last name, falls through to the error
        // path.
        if (got <= 0 && !failed && zone && zi + 1 < n_names) {
            freeaddrinfo(res);
            close(s);
            xq_vio_setsocket(v, 0);
            continue;
        }
        bool ok = got > 0;
        // The interface that answered is handed to the list before the answer is parsed, so even a
        // server that refuses leaves its zone there.
        if (ok && zone) {
            comm_add_ipv6_zid_lst(env, host, names[zi], zid_list);
        }
        // The answer is checked first, then the socket is connected to the address it came from,
        // which may have another port than the one asked. ai_addrlen fits that address because
        // same_host has required equal families.
        ok = ok &&
             vioudp_parse_res_conn(ans, static_cast<uint32_t>(got), &udp->mode, &udp->max_idle,
                                   &udp->btu_count) >= 0 &&
             connect(s, reinterpret_cast<sockaddr*>(&from), res->ai_addrlen) == 0;
        if (ok) {
            memcpy(v->peer_sockaddr, &from,
                   sizeof(from) < sizeof(v->peer_sockaddr) ? sizeof(from)
                                                           : sizeof(v->peer_sockaddr));
            ok = vioudp_addr_info(v) == 1 && xq_net_init(port) == 1;
        }
        freeaddrinfo(res);
        if (!ok) {
            if (port->err_code == 0 || got > 0) {
                vioudp_set_last_err(port, __FILE__, __LINE__, 0);
            }
            // The socket has belonged to the vio since xq_vio_setsocket, so it is closed through
            // the vio and not with close().
            if (v->op_close != nullptr) {
                v->op_close(v);
            }
            return 0;
        }
        vioudp_print(
            udp->log_fd,
            "##############ENABLE_UDP=%d, UDP_MAX_IDLE=%d, UDP_BTU_COUNT=%d##############\n\n",
            udp->mode, udp->max_idle, udp->btu_count);
        return 1;
    }
}

}  // extern "C"
