// A test stand-in for librdmacm.so.1, built against rdma-core's headers, for ends
// that live in one process: listeners are kept by port; a connect to a port
// without a listener is rejected; a connect request, the accept, disconnects and
// destroyed ids post their events on the channels (pipes carrying one byte per
// event) as the connection manager would. Queue pairs come from the stand-in
// libibverbs, which joins them when a request is accepted.
#include <arpa/inet.h>
#include <fcntl.h>
#include <rdma/rdma_cma.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "fake_verbs.h"

namespace {

// Guards the listener table, the destroyed ids, the peer links and the event queues. It is held
// while calling into the fake verbs library, which has a mutex of its own; the order is always
// this one first, and that library never calls back here, so the two cannot deadlock.
std::mutex g_mu;

// Callers hold a pointer to ch, and the functions cast it back to the whole record, so ch has to
// stay the first member. Its fd is the pipe's read end and wfd the write end.
struct FakeEvChannel {
    rdma_event_channel ch;
    int wfd;
    // Events not yet read, oldest first. The queue owns them until rdma_get_cm_event hands one
    // over; the reader then frees it with rdma_ack_cm_event.
    std::deque<rdma_cm_event*> q;
};

// As with the channel, id has to stay first, because fid casts the public pointer back to this
// record.
struct FakeId {
    rdma_cm_id id;
    // The other end of the link, or null. rdma_connect sets it on both ends and drop_link clears
    // it on both, so the two pointers always agree.
    FakeId* peer;
    // Tells rdma_destroy_id whether this id owns its port's entry. An id made for a connect
    // request carries the listener's port as its source too, and must not remove the listener when
    // it is destroyed.
    bool listening;
    bool gone;
};

// Keyed by port in host order, without the address, so a connect to any address with that port
// finds the listener, and IPv4 and IPv6 share one port space.
std::map<uint16_t, FakeId*> g_listeners;
// Ids are kept until the library unloads: events copied by their readers may still
// name them after they were destroyed.
struct Graveyard {
    std::vector<FakeId*> ids;
    ~Graveyard()
    {
        for (FakeId* f : ids) {
            delete f;
        }
    }
} g_dead;

FakeId*
fid(rdma_cm_id* id)
{
    return reinterpret_cast<FakeId*>(id);
}

// Returns the port in host order, and 0 for any other family. A zeroed address has family 0, so an
// id that was never bound counts as port 0.
uint16_t
port_of(const sockaddr* sa)
{
    if (sa->sa_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    }
    if (sa->sa_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    }
    return 0;
}

// Under g_mu.
void
post(rdma_event_channel* channel, rdma_cm_id* id, rdma_cm_id* listen_id, rdma_cm_event_type type,
     int status)
{
    // An id without a channel has no reader, so its event is dropped.
    if (channel == nullptr) {
        return;
    }
    auto* ch = reinterpret_cast<FakeEvChannel*>(channel);
    auto* ev = static_cast<rdma_cm_event*>(calloc(1, sizeof(rdma_cm_event)));
    ev->id = id;
    ev->listen_id = listen_id;
    ev->event = type;
    ev->status = status;
    // Each queued event is matched by one byte in the pipe, which keeps the channel's fd readable
    // for poll while events wait.
    ch->q.push_back(ev);
    uint8_t one = 1;
    (void)!write(ch->wfd, &one, 1);
}

// Both ends see the disconnect; the queue pairs are broken. Under g_mu.
void
drop_link(FakeId* f)
{
    // The peer pointers double as the "still linked" flag. Since both are cleared here, a second
    // call from either end returns early: rdma_disconnect followed by rdma_destroy_id posts one
    // disconnect event per end, not two.
    FakeId* p = f->peer;
    if (p == nullptr) {
        return;
    }
    f->peer = nullptr;
    p->peer = nullptr;
    // One break serves a joined pair, since fake_verbs_break flushes both sides. The other end's
    // queue pair is the fallback when this end has already destroyed its own. Breaking first puts
    // the flushed completions in their queues before either end can read the disconnect event.
    if (f->id.qp != nullptr) {
        fake_verbs_break(f->id.qp);
    } else if (p->id.qp != nullptr) {
        fake_verbs_break(p->id.qp);
    }
    post(p->id.channel, &p->id, nullptr, RDMA_CM_EVENT_DISCONNECTED, 0);
    post(f->id.channel, &f->id, nullptr, RDMA_CM_EVENT_DISCONNECTED, 0);
}

}  // namespace

extern "C" {

FAKE_API rdma_event_channel*
rdma_create_event_channel(void)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return nullptr;
    }
    auto* ch = new FakeEvChannel{};
    ch->ch.fd = fds[0];
    ch->wfd = fds[1];
    return &ch->ch;
}

FAKE_API void
rdma_destroy_event_channel(rdma_event_channel* channel)
{
    auto* ch = reinterpret_cast<FakeEvChannel*>(channel);
    std::lock_guard<std::mutex> g(g_mu);
    // Only events nobody has read are freed here; those already handed out belong to their
    // readers. Ids keep a raw pointer to the channel, so none may post on it after this.
    for (rdma_cm_event* ev : ch->q) {
        free(ev);
    }
    close(ch->ch.fd);
    close(ch->wfd);
    delete ch;
}

FAKE_API int
rdma_get_cm_event(rdma_event_channel* channel, rdma_cm_event** event)
{
    auto* ch = reinterpret_cast<FakeEvChannel*>(channel);
    uint8_t one = 0;
    // The read blocks while the pipe is empty, unless the caller made the fd non-blocking. It has
    // to happen before g_mu is taken: a reader waiting with the lock held would keep post from
    // ever writing the byte.
    if (read(ch->ch.fd, &one, 1) != 1) {
        return -1;
    }
    std::lock_guard<std::mutex> g(g_mu);
    if (ch->q.empty()) {
        errno = ENODATA;
        return -1;
    }
    *event = ch->q.front();
    ch->q.pop_front();
    return 0;
}

FAKE_API int
rdma_ack_cm_event(rdma_cm_event* event)
{
    free(event);
    return 0;
}

// A knob for the tests: wakes the channel's reader with no event behind the
// wake, so its next rdma_get_cm_event fails (ENODATA).
FAKE_API void
fake_rdmacm_wake_empty(rdma_event_channel* channel)
{
    auto* ch = reinterpret_cast<FakeEvChannel*>(channel);
    uint8_t one = 1;
    if (write(ch->wfd, &one, 1) != 1) {
        abort();
    }
}

FAKE_API const char*
rdma_event_str(rdma_cm_event_type event)
{
    // Indexed by the enum's value, so the order has to follow rdma_cm_event_type from 0 upwards. A
    // value past the end gives the fallback text.
    static const char* const names[] = {
        "RDMA_CM_EVENT_ADDR_RESOLVED",   "RDMA_CM_EVENT_ADDR_ERROR",
        "RDMA_CM_EVENT_ROUTE_RESOLVED",  "RDMA_CM_EVENT_ROUTE_ERROR",
        "RDMA_CM_EVENT_CONNECT_REQUEST", "RDMA_CM_EVENT_CONNECT_RESPONSE",
        "RDMA_CM_EVENT_CONNECT_ERROR",   "RDMA_CM_EVENT_UNREACHABLE",
        "RDMA_CM_EVENT_REJECTED",        "RDMA_CM_EVENT_ESTABLISHED",
        "RDMA_CM_EVENT_DISCONNECTED",    "RDMA_CM_EVENT_DEVICE_REMOVAL",
        "RDMA_CM_EVENT_MULTICAST_JOIN",  "RDMA_CM_EVENT_MULTICAST_ERROR",
        "RDMA_CM_EVENT_ADDR_CHANGE",     "RDMA_CM_EVENT_TIMEWAIT_EXIT",
    };
    auto i = static_cast<size_t>(event);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "UNKNOWN EVENT";
}

FAKE_API int
rdma_create_id(rdma_event_channel* channel, rdma_cm_id** id, void* context, rdma_port_space ps)
{
    // The braces zero the whole record, and other functions rely on that: a null qp means no queue
    // pair yet, and a source family of 0 means not bound.
    auto* f = new FakeId{};
    f->id.channel = channel;
    f->id.context = context;
    f->id.ps = ps;
    *id = &f->id;
    return 0;
}

FAKE_API int
rdma_destroy_id(rdma_cm_id* id)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeId* f = fid(id);
    // The peer learns of the destruction through the disconnect event posted here; an id without a
    // link posts nothing.
    drop_link(f);
    if (f->listening) {
        g_listeners.erase(port_of(&id->route.addr.src_addr));
    }
    f->gone = true;
    g_dead.ids.push_back(f);
    return 0;
}

FAKE_API int
rdma_bind_addr(rdma_cm_id* id, sockaddr* addr)
{
    size_t n = addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    memcpy(&id->route.addr.src_storage, addr, n);
    // An IPv4 wildcard address names no device, so verbs stays null. A specific IPv4 address, and
    // any IPv6 address, attaches the one device.
    bool any = addr->sa_family == AF_INET &&
               reinterpret_cast<sockaddr_in*>(addr)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (!any) {
        id->verbs = fake_verbs_context();
    }
    return 0;
}

FAKE_API int
rdma_listen(rdma_cm_id* id, int)
{
    std::lock_guard<std::mutex> g(g_mu);
    uint16_t port = port_of(&id->route.addr.src_addr);
    if (g_listeners.count(port) != 0) {
        errno = EADDRINUSE;
        return -1;
    }
    g_listeners[port] = fid(id);
    fid(id)->listening = true;
    return 0;
}

FAKE_API int
rdma_resolve_addr(rdma_cm_id* id, sockaddr* src, sockaddr* dst, int)
{
    // Only the first character is tested, the same way as in ibv_get_device_list, so both
    // libraries agree on whether a device exists. This failure is returned directly, with no
    // event.
    const char* none = getenv("FAKE_VERBS_NO_DEVICE");
    if (none != nullptr && none[0] == '1') {
        errno = ENODEV;
        return -1;
    }
    (void)src;
    size_t n = dst->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    memcpy(&id->route.addr.dst_storage, dst, n);
    // An id that was not bound gets an IPv4 loopback source with a made-up port: 40000 for the
    // first such id, 40001 for the next.
    if (id->route.addr.src_addr.sa_family == 0) {
        auto* s = &id->route.addr.src_sin;
        s->sin_family = AF_INET;
        s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        static uint16_t next = 40000;
        s->sin_port = htons(next++);
    }
    id->verbs = fake_verbs_context();
    std::lock_guard<std::mutex> g(g_mu);
    post(id->channel, id, nullptr, RDMA_CM_EVENT_ADDR_RESOLVED, 0);
    return 0;
}

FAKE_API int
rdma_resolve_route(rdma_cm_id* id, int)
{
    std::lock_guard<std::mutex> g(g_mu);
    post(id->channel, id, nullptr, RDMA_CM_EVENT_ROUTE_RESOLVED, 0);
    return 0;
}

FAKE_API int
rdma_connect(rdma_cm_id* id, rdma_conn_param*)
{
    std::lock_guard<std::mutex> g(g_mu);
    auto it = g_listeners.find(port_of(&id->route.addr.dst_addr));
    // A missing listener is reported as an event, not as a return value: the call answers 0 and
    // the caller finds the rejection on its channel.
    if (it == g_listeners.end()) {
        post(id->channel, id, nullptr, RDMA_CM_EVENT_REJECTED, -ECONNREFUSED);
        return 0;
    }
    FakeId* l = it->second;
    auto* s = new FakeId{};
    s->id.channel = l->id.channel;
    s->id.verbs = fake_verbs_context();
    s->id.ps = l->id.ps;
    memcpy(&s->id.route.addr.src_storage, &id->route.addr.dst_storage, sizeof(sockaddr_storage));
    memcpy(&s->id.route.addr.dst_storage, &id->route.addr.src_storage, sizeof(sockaddr_storage));
    s->peer = fid(id);
    fid(id)->peer = s;
    // Only the listener's channel hears of the request. The connecting end gets its next event
    // when rdma_accept runs or the link is dropped.
    post(l->id.channel, &s->id, &l->id, RDMA_CM_EVENT_CONNECT_REQUEST, 0);
    return 0;
}

FAKE_API int
rdma_accept(rdma_cm_id* id, rdma_conn_param*)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeId* s = fid(id);
    FakeId* c = s->peer;
    // Both ends need a queue pair by now, so the connecting side has to create its own before the
    // accept. The peer is null when the other end disconnected or was destroyed after the request
    // was posted.
    if (c == nullptr || s->id.qp == nullptr || c->id.qp == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Joining comes before the events, because a send on a queue pair without a peer is refused,
    // and either end may send as soon as it reads ESTABLISHED.
    fake_verbs_join(s->id.qp, c->id.qp);
    post(c->id.channel, &c->id, nullptr, RDMA_CM_EVENT_ESTABLISHED, 0);
    post(s->id.channel, &s->id, nullptr, RDMA_CM_EVENT_ESTABLISHED, 0);
    return 0;
}

FAKE_API int
rdma_disconnect(rdma_cm_id* id)
{
    std::lock_guard<std::mutex> g(g_mu);
    drop_link(fid(id));
    return 0;
}

FAKE_API int
rdma_create_qp(rdma_cm_id* id, ibv_pd* pd, ibv_qp_init_attr* attr)
{
    ibv_qp* qp = fake_verbs_create_qp(pd, attr);
    if (qp == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    id->qp = qp;
    return 0;
}

FAKE_API void
rdma_destroy_qp(rdma_cm_id* id)
{
    if (id->qp != nullptr) {
        fake_verbs_destroy_qp(id->qp);
        // Cleared so that a second call does nothing and drop_link does not try to break a queue
        // pair that is already deleted.
        id->qp = nullptr;
    }
}

}  // extern "C"
