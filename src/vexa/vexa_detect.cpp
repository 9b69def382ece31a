// The TCP detect thread: ports whose send or receive timed out are handed over
// here; the thread probes their servers with a fresh connection and closes the
// ports of dead servers, and of ports that waited longer than DETECT_TIMEOUT
// allows, so the waiting exchange fails at once and can switch servers.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_trace.h"
#include "xq/utl.h"

// One server, with the ports now waiting on it. A node hangs in the ordered list that the thread
// walks and in the hash chain that registration searches. Nodes stay until
// vexa_destroy_tcp_detect_thread, which is why the thread may hold one as its cursor without the
// mutex.
struct vexa_tcp_detect_node {
    char host[65];
    uint16_t port;
    // Seconds of the last successful probe, or 0 when there was none or the last probe failed.
    // Only the detect thread changes it once the node is linked.
    int64_t last_alive;
    uint32_t n_ports; /* waiting ports, oldest first */
    // Slots allocated in ports. It drops to 0 with n_ports when the array is handed to the thread.
    uint32_t cap;
    // The array belongs to the node until it is handed over; the ports in it stay with their
    // connections.
    comm_port** ports;
    vexa_tcp_detect_node* prev;
    vexa_tcp_detect_node* next;
    vexa_tcp_detect_node* hash_next;
};

// The mutex guards the list, the hash chains and each node's port array. The event tells the
// thread that a port was added or that it should stop.
struct vexa_tcp_detect_state {
    os_mutex2 mutex;
    os_event2 event;
    vexa_tcp_detect_node** hash;
    uint32_t n_nodes;
    vexa_tcp_detect_node* first;
    vexa_tcp_detect_node* last;
};

namespace {

using detect_node = vexa_tcp_detect_node;
using detect_state = vexa_tcp_detect_state;

constexpr uint32_t kCells = 500;
// Answers are reused for this long, so many timeouts on one server don't each cost a connection.
constexpr uint32_t kAliveWindowSec = 15;
constexpr uint32_t kProbeTimeoutMs = 1000;
// Upper bound of one wait; the stop request is looked at after every wait, woken or not.
constexpr uint32_t kWakeMs = 5000;

detect_state g_detect;

vexa_tcp_detect_info*
info()
{
    return static_cast<vexa_tcp_detect_info*>(vexa_mdl_get_tcp_detect_info());
}

// 0 is stopped, 1 running, 2 asked to stop. The acquire load pairs with the release store below,
// so whoever sees a state also sees what was written before it.
int32_t
run_state()
{
    return __atomic_load_n(&info()->run_state, __ATOMIC_ACQUIRE);
}

void
set_run_state(int32_t v)
{
    __atomic_store_n(&info()->run_state, v, __ATOMIC_RELEASE);
}

// Holds only for a comm_port that begins a vexa_port; the bare one that probe builds must not come
// through here.
vexa_port*
vport(comm_port* p)
{
    return reinterpret_cast<vexa_port*>(p);
}

// The caller holds the mutex. The comparison ignores case, which fits a cell computed from the
// lower-case key.
detect_node*
find_node(uint32_t cell, const char* host, uint16_t port)
{
    for (detect_node* n = g_detect.hash[cell]; n != nullptr; n = n->hash_next) {
        if (n->port == port && strcasecmp(n->host, host) == 0) {
            return n;
        }
    }
    return nullptr;
}

void
free_node(detect_node* n)
{
    di_free(&vexa_mem_mgmt, n->ports);
    di_free(&vexa_mem_mgmt, n);
}

}  // namespace

// Moves the cursor to the next node with waiting ports and takes over its array, which the caller
// then frees. A null cursor starts at the first node, and a null cursor on return ends the walk.
// The mutex is held only for this step, so probing a slow server doesn't block threads that
// register ports.
extern "C" uint32_t
vexa_tcp_detect_get_port(vexa_tcp_detect_state* state, vexa_tcp_detect_node** cursor,
                         comm_port*** ports)
{
    os_mutex2_enter(&state->mutex);
    detect_node* n = *cursor != nullptr ? (*cursor)->next : state->first;
    while (n != nullptr && n->n_ports == 0) {
        n = n->next;
    }
    uint32_t count = 0;
    *ports = nullptr;
    if (n != nullptr) {
        count = n->n_ports;
        *ports = n->ports;
        // With the array detached, later registrations on this node start a new one and cannot
        // touch the one being worked on.
        n->ports = nullptr;
        n->n_ports = 0;
        n->cap = 0;
    }
    *cursor = n;
    os_mutex2_exit(&state->mutex);
    return count;
}

namespace {

// Opens and drops a connection of its own, so the waiting ports are not used for the test.
bool
probe(const char* host, uint16_t port_no)
{
    comm_port p;
    comm_port_init(&p);
    p.conn_timeout = kProbeTimeoutMs;
    p.err_report = 0;
    bool ok = comm_server_connect_port(vexa_mdl_get_env(), &p, host, port_no) == 1;
    if (ok) {
        comm_server_disconnect_port(&p);
    }
    comm_port_deinit(nullptr, &p);
    return ok;
}

void*
detect_thread(void*)
{
    vexa_tcp_detect_thread();
    return nullptr;
}

// The connection's own thread may be receiving on the port: its socket is shut
// down, which ends that receive at once, and the owner closes it (it waits for
// detect_reg to drop first), so no descriptor is closed, or reused by another open,
// under a running receive.
void
wake_port(comm_port* p)
{
    if (p->vio.kind != VIO_KIND_CLOSED && p->vio.kind != VIO_KIND_IPC && p->vio.sock > 0) {
        shutdown(static_cast<int>(p->vio.sock), SHUT_RDWR);
    }
}

}  // namespace

extern "C" {

void
vexa_tcp_detect_thread(void)
{
    // Stored before the state becomes 1, so a thread that sees "running" also sees the right
    // process id. After a fork the child has another id and no such thread, and the id comparison
    // keeps it from registering ports.
    info()->owner_pid = static_cast<int32_t>(getpid());
    set_run_state(1);
    uint32_t limit = vexa_mdl_get_detect_timeout();
    for (;;) {
        int woke = os_event2_wait_timeout(&g_detect.event, kWakeMs);
        if (run_state() == 2) {
            break;
        }
        if (!woke) {
            continue;
        }
        // The reset comes before the walk: a port added while the walk runs sets the event again
        // and gets another round.
        os_event2_reset(&g_detect.event);
        int64_t now = static_cast<int64_t>(time(nullptr));
        detect_node* cursor = nullptr;
        for (;;) {
            comm_port** ports = nullptr;
            uint32_t count = vexa_tcp_detect_get_port(&g_detect, &cursor, &ports);
            if (cursor == nullptr) {
                break;
            }
            // An answer at second 100 still counts at 115 and is probed again at 116. A clock that
            // stepped back also leads to a new probe.
            bool alive_now = cursor->last_alive != 0 && now >= cursor->last_alive &&
                             now - cursor->last_alive <= kAliveWindowSec;
            if (!alive_now) {
                alive_now = probe(cursor->host, cursor->port);
                cursor->last_alive = alive_now ? now : 0;
            }
            if (vexa_trace_on()) {
                vexa_trace("vexa_tcp_detect_thread check server[%s:%d] status(%d)\n", cursor->host,
                           cursor->port, alive_now ? 1 : 0);
            }
            for (uint32_t i = 0; i < count; i++) {
                comm_port* p = ports[i];
                uint32_t wait = __atomic_load_n(&vport(p)->detect_wait, __ATOMIC_ACQUIRE);
                // detect_wait counts registrations, not seconds. With a limit of 40 the quotient
                // is 5, so the sixth registration shuts the port down even if the server answers;
                // a limit of 0 turns this off.
                if (!alive_now || (limit != 0 && limit / 8 < wait)) {
                    if (vexa_trace_on()) {
                        vexa_trace(
                            "vexa_tcp_detect_thread close vexa port(%p) connect to [%s:%d]\n",
                            static_cast<void*>(p), cursor->host, cursor->port);
                    }
                    wake_port(p);
                }
                // This must be the last access to the port: once the flag is 0, its owner may
                // close it.
                __atomic_store_n(&vport(p)->detect_reg, 0, __ATOMIC_RELEASE);
            }
            // Frees just the array taken from the node, not the ports it listed.
            di_free(&vexa_mem_mgmt, ports);
        }
    }
    // Tells the waiting destroy call that the thread no longer touches the nodes.
    set_run_state(0);
}

// Called for each timeout of a port. The first call queues the port and later ones only raise its
// count, until the thread drops detect_reg. Without a running thread in this process, nothing is
// registered.
void
vexa_add_port_tcp_detect(comm_port* port)
{
    port->err_code = 0;
    if (vexa_mdl_get_tcp_detect() != 1 || info()->owner_pid != static_cast<int32_t>(getpid()) ||
        run_state() != 1) {
        return;
    }
    vexa_port* vp = vport(port);
    // Already queued: a second entry would leave a pointer in the array after the first one had
    // released the port.
    if (__atomic_load_n(&vp->detect_reg, __ATOMIC_ACQUIRE) == 1) {
        __atomic_add_fetch(&vp->detect_wait, 1u, __ATOMIC_ACQ_REL);
        return;
    }
    char host[65];
    size_t hl = strnlen(port->host, sizeof(host) - 1);
    memcpy(host, port->host, hl);
    host[hl] = '\0';
    char key[129];
    snprintf(key, sizeof(key), "%s:%d", host, port->port_no);
    // Host names differ in case only: one node. The fold sees the lower-case text.
    for (char* c = key; *c != '\0'; c++) {
        if (*c >= 'A' && *c <= 'Z') {
            *c = static_cast<char>(*c + 32);
        }
    }
    // Hashes the folded text, so "DB1:4000" and "db1:4000" land in the same cell.
    uint32_t cell = utl_hash_get_bkdr_fold(key, static_cast<uint32_t>(strlen(key))) % kCells;
    os_mutex2_enter(&g_detect.mutex);
    detect_node* n = find_node(cell, host, port->port_no);
    // The mutex is released while the node is allocated, so the search is repeated afterwards:
    // another thread may have added the same server meanwhile.
    if (n == nullptr) {
        os_mutex2_exit(&g_detect.mutex);
        auto* fresh = static_cast<detect_node*>(
            di_malloc(&vexa_mem_mgmt, sizeof(detect_node), __FILE__, __LINE__));
        if (fresh == nullptr) {
            return;
        }
        memset(fresh, 0, sizeof(*fresh));
        memcpy(fresh->host, host, hl + 1);
        fresh->port = port->port_no;
        os_mutex2_enter(&g_detect.mutex);
        n = find_node(cell, host, port->port_no);
        if (n != nullptr) {
            free_node(fresh);
        } else {
            n = fresh;
            // Appending at the tail leaves the thread's cursor valid and lets a running walk still
            // reach the new node.
            n->prev = g_detect.last;
            if (g_detect.last != nullptr) {
                g_detect.last->next = n;
            } else {
                g_detect.first = n;
            }
            g_detect.last = n;
            g_detect.n_nodes++;
            n->hash_next = g_detect.hash[cell];
            g_detect.hash[cell] = n;
        }
    }
    // Capacity goes 4, 8, 16 and so on, and starts at 4 again after each handover.
    if (n->n_ports == n->cap) {
        uint32_t cap = n->cap == 0 ? 4 : n->cap * 2;
        auto* grown = static_cast<comm_port**>(
            di_malloc(&vexa_mem_mgmt, sizeof(comm_port*) * cap, __FILE__, __LINE__));
        // detect_reg is still 0 here, so the owner has no release to wait for.
        if (grown == nullptr) {
            os_mutex2_exit(&g_detect.mutex);
            return;
        }
        if (n->n_ports != 0) {
            memcpy(grown, n->ports, sizeof(comm_port*) * n->n_ports);
        }
        di_free(&vexa_mem_mgmt, n->ports);
        n->ports = grown;
        n->cap = cap;
    }
    // Set before the mutex is released. Otherwise the thread could take the port and clear the
    // flag first, and this store would leave it at 1.
    __atomic_store_n(&vp->detect_reg, 1, __ATOMIC_RELEASE);
    __atomic_add_fetch(&vp->detect_wait, 1u, __ATOMIC_ACQ_REL);
    n->ports[n->n_ports++] = port;
    os_mutex2_exit(&g_detect.mutex);
    if (vexa_trace_on()) {
        vexa_trace("vexa_add_port_tcp_detect add vexa port(%p) connect to [%s:%d]\n",
                   static_cast<void*>(port), port->host, port->port_no);
    }
    os_event2_set(&g_detect.event);
}

int32_t
vexa_create_tcp_detect_thread(void)
{
    vexa_tcp_detect_info* d = info();
    // No process matches -1, so registrations are turned away until the thread has stored its id.
    d->owner_pid = -1;
    set_run_state(0);
    g_detect.n_nodes = 0;
    g_detect.first = g_detect.last = nullptr;
    g_detect.hash = static_cast<detect_node**>(
        di_malloc(&vexa_mem_mgmt, sizeof(detect_node*) * kCells, __FILE__, __LINE__));
    if (g_detect.hash == nullptr) {
        return 0;
    }
    memset(g_detect.hash, 0, sizeof(detect_node*) * kCells);
    os_mutex2_create(&g_detect.mutex);
    // Each failing step undoes the ones before it and leaves hash null, which
    // vexa_destroy_tcp_detect_thread takes as nothing to free.
    if (!os_event2_create_with_desc(&g_detect.event, nullptr)) {
        os_mutex2_free(&g_detect.mutex);
        di_free(&vexa_mem_mgmt, g_detect.hash);
        g_detect.hash = nullptr;
        return 0;
    }
    os_event2_reset(&g_detect.event);
    if (os_thread_create(detect_thread, nullptr, nullptr, "vexa_tcp_detect_thread") < 0) {
        os_event2_free(&g_detect.event);
        os_mutex2_free(&g_detect.mutex);
        di_free(&vexa_mem_mgmt, g_detect.hash);
        g_detect.hash = nullptr;
        return 0;
    }
    // Returns only once the thread runs, so a port can be registered right after this call.
    while (run_state() != 1) {
        os_thread_sleep(10);
    }
    return 0;
}

int32_t
vexa_destroy_tcp_detect_thread(void)
{
    if (vexa_mdl_get_tcp_detect() == 0 || run_state() == 0 || g_detect.hash == nullptr) {
        return 0;
    }
    // Only the process that runs the thread can stop it; a forked child has copies of the nodes
    // but nobody to answer the request.
    bool owner = info()->owner_pid == static_cast<int32_t>(getpid());
    if (owner) {
        set_run_state(2);
        os_event2_set(&g_detect.event);
        while (run_state() != 0) {
            os_thread_sleep(10);
        }
    }
    // Walked without the mutex: the thread has ended, and no registration may be running now.
    detect_node* n = g_detect.first;
    while (n != nullptr) {
        detect_node* next = n->next;
        free_node(n);
        n = next;
    }
    g_detect.first = g_detect.last = nullptr;
    g_detect.n_nodes = 0;
    di_free(&vexa_mem_mgmt, g_detect.hash);
    g_detect.hash = nullptr;
    if (owner) {
        os_mutex2_free(&g_detect.mutex);
        os_event2_free(&g_detect.event);
    }
    // For a process that is not the owner, this makes a second call return at the top.
    set_run_state(0);
    return 0;
}

}  // extern "C"
