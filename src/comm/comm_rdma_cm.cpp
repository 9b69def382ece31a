// The RDMA connection manager: the process's thread that drives client connects,
// and the listeners of server programs, which accept connections and hand them
// to the server through the host hooks.
#include "comm_rdma_int.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <stdio.h>
#include <string.h>

#include "xq/elog.h"
#include "xq/mem.h"

extern "C" {
// Table of callbacks the host program fills in. An entry may be null, so each use here tests it
// first, and a missing hook gets a default that depends on the call site.
extern comm_hook global_comm_hook;
}

namespace {

constexpr int64_t kConnectThreadKind = 0x100000000000LL;
constexpr int32_t kListenerThreadKind = 0x40000;

const char*
errtext(int e)
{
    return strerror(e);
}

const char*
event_text(rdma_cm_event_type t)
{
    // The library's name lookup may be absent or return null. Both end as an empty string, so the
    // "%s" in the log calls never gets a null pointer.
    const char* s = g_rdma_funs.event_str != nullptr ? g_rdma_funs.event_str(t) : nullptr;
    return s != nullptr ? s : "";
}

// Hook entries are stored under one generic function type and cast back to their real signature at
// the call. The compiler cannot check that cast, so the signature written at each call site must
// match what the host installed.
template <typename F>
F
hook(comm_hook_fn h)
{
    return reinterpret_cast<F>(h);
}

// Host hook 1 answering 6 or hook 15 answering 4 stops a listener.
bool
host_stops_listener()
{
    // A hook that is not installed never asks for a stop. When hook 1 answers 6, hook 15 is not
    // called at all.
    if (global_comm_hook.h1 != nullptr && hook<int32_t (*)(void)>(global_comm_hook.h1)() == 6) {
        return true;
    }
    return global_comm_hook.h15 != nullptr && hook<int32_t (*)(void)>(global_comm_hook.h15)() == 4;
}

// The MAL side: host hook 3 gives the system state; a non-zero answer whose second
// look is not 3 means the system is going down.
bool
host_stops_mal()
{
    if (global_comm_hook.h3 == nullptr) {
        return false;
    }
    auto state = hook<int32_t (*)(void)>(global_comm_hook.h3);
    // The hook is called a second time only if the first answer is non-zero, and the two answers
    // may differ. For example 0 keeps the listener going after one call, 3 then 3 keeps it going,
    // 5 then 5 stops it, and 5 then 3 keeps it going.
    return state() != 0 && state() != 3;
}

void
thread_start(const char* name, const char* desc, int64_t kind)
{
    // The file and line are those of this helper, so the threads registered through it differ only
    // by name, text and kind.
    os_thread_vtab_reg_ex(nullptr, nullptr, kind, name, desc, -1, __FILE__, __LINE__);
}

// One event off a channel: 1 with a copy in out, 0 when nothing came within a
// second, -1 on a failure (its text printed with the given prefix; get_name is the
// name the thread's text gives the event fetch: the connect thread names its
// entry point "rdma_get_cm_event_fun", the listeners the library's call).
int32_t
next_event(rdma_event_channel* ch, rdma_cm_event* out, const char* who, const char* get_name,
           bool ack_in_log_as_listen)
{
    const comm_rdma_funs& f = g_rdma_funs;
    // The poll comes first because fetching an event blocks until one arrives. Returning 0 on a
    // quiet channel lets the calling loops look at their stop conditions again.
    int r = comm_rdma_event_chnl_poll(ch->fd);
    if (r < 0) {
        // errno is saved before anything is logged, since the logging calls may change it. The
        // other error paths do the same.
        int e = errno;
        comm_rdma_say(1, "%s: comm_rdma_event_chnl_poll failed, errno is %d, desc is %s.\n", who, e,
                      errtext(e));
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    rdma_cm_event* ev = nullptr;
    if (f.get_cm_event(ch, &ev) != 0) {
        int e = errno;
        comm_rdma_say(1, "%s: %s failed, errno is %d, desc is %s.\n", who, get_name, e, errtext(e));
        return -1;
    }
    // The ack frees the library's event, so the copy must be made before it. The copy is shallow:
    // the id stays usable, but private data the event pointed to must not be read afterwards.
    // Acking before the event is handled also matters because destroying an id waits for its
    // unacknowledged events.
    memcpy(out, ev, sizeof(*out));
    if (f.ack_cm_event(ev) != 0) {
        int e = errno;
        fprintf(stderr, "%s: rdma_ack_cm_event failed,%29serrno is %d, desc is %s.\n", who, "", e,
                errtext(e));
        elog_report_ex(ELOG_WARNING, "%s: rdma_ack_cm_event failed,%39serrno is %d, desc is %s.\n",
                       ack_in_log_as_listen ? "comm_rdma_listen" : who, "", e, errtext(e));
        // A failed ack counts as a failed channel: the copied event is dropped, and the calling
        // loop ends as it does for any -1.
        return -1;
    }
    return 1;
}

// A connect request at a listener: resources, accept, then the port by kind.
int32_t
connect_request(xqenv* env, rdma_cm_id* id, uint32_t conn_type,
                int32_t (*create)(xqenv*, rdma_cm_id*, uint32_t))
{
    // The verbs context of an incoming request is known only from its id, so the shared context is
    // made ready here, before there is anything to undo.
    if (!comm_rdma_build_context(id->verbs, 0)) {
        return 0;
    }
    rdma_conn* c = comm_rdma_alloc_conn_res(env, id, conn_type);
    if (c == nullptr) {
        return 0;
    }
    // The order matters: accepting needs the queue pair and the other resources in place, so a
    // connection whose resources could not be built is never accepted.
    if (comm_rdma_build_conn_res(c, 0) && comm_rdma_listener_connect_request(id)) {
        // The creator runs only after the accept. An answer of 1 means the port has taken over the
        // connection, so its resources must not be freed here.
        int32_t r = create(env, id, conn_type);
        if (r == 1) {
            return 1;
        }
        if (r == 2) {
            // Refused by its type: nothing was accepted for it.
            comm_rdma_free_conn_res(env, c);
            return 0;
        }
        comm_rdma_real_disconnect(id);
    }
    comm_rdma_free_conn_res(env, c);
    return 0;
}

int32_t
create_by_type(xqenv* env, rdma_cm_id* id, uint32_t type)
{
    // The type is the one the listener was created with, not something the client sends. Types 3
    // to 7 share one creator, which gets the type passed on because the hooks it calls need it.
    switch (type) {
    case COMM_RDMA_TYPE_SERVER:
        return comm_rdma_lsnr_port_create(env, id);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return comm_rdma_lsnr_port_create_for_ap(env, id, type);
    case COMM_RDMA_TYPE_NETSVR:
        return comm_rdma_lsnr_port_create_for_netsvr(env, id);
    case COMM_RDMA_TYPE_MLNK_TEST:
        return comm_rdma_lsnr_port_create_for_mlnk_test(env, id);
    default:
        fputs("comm_rdma_listener_event_process: unknow listener type\n", stderr);
        elog_report_ex(ELOG_INFO, "comm_rdma_listener_event_process: unknow listener type\n");
        return 0;
    }
}

// Adapter that gives the MAL creator the three-argument form connect_request expects. The type is
// ignored, as a MAL listener has only one.
int32_t
create_mal(xqenv* env, rdma_cm_id* id, uint32_t)
{
    return comm_rdma_lsnr_port_create_for_mal(env, id);
}

// A port on the stack or the heap, initialised as kind 5 and bound to the id.
int32_t
bind_port(comm_port* port, rdma_cm_id* id)
{
    // The port is given its initial state first, then tied to the connection. Callers treat a
    // result of 0 as failure and must then drop the port themselves.
    comm_port_init_low(port, VIO_KIND_RDMA);
    return comm_rdma_comm_port_init(id, port);
}

}  // namespace

extern "C" {

// Used for both connecting and accepting, so the two sides ask for the same limits: one
// outstanding RDMA read in each direction. Both retry counts are three-bit values. 7 is the
// largest for ordinary retries, and for receiver-not-ready it means retry without limit. The
// memset leaves the private data empty.
void
comm_rdma_build_params(rdma_conn_param* params)
{
    memset(params, 0, sizeof(*params));
    params->responder_resources = 1;
    params->initiator_depth = 1;
    params->retry_count = 7;
    params->rnr_retry_count = 7;
}

// Returns 1 when the manager exists or has just been built, else 0. A failed build leaves
// cm_channel null, so a later call tries again from the start.
int32_t
comm_rdma_build_conn_mgr(int32_t report)
{
    rdma_ctx* ctx = g_rdma_ctx;
    if (ctx == nullptr) {
        return 0;
    }
    // The first connect or listener builds the manager; a lock keeps two first
    // callers from building it twice.
    static os_mutex2 once;
    // C++ runs the initialiser of a function-level static exactly once, even when several threads
    // arrive together, so the mutex exists before any of them enters it.
    static int once_ready = [] {
        os_mutex2_create(&once);
        return 1;
    }();
    (void)once_ready;
    os_mutex2_enter(&once);
    int32_t rc = 1;
    // A non-null channel is the mark that the manager is already built. It is tested under the
    // lock, so a second caller waits and then finds the work done.
    if (ctx->cm_channel == nullptr) {
        ctx->cm_channel = g_rdma_funs.create_event_channel();
        if (ctx->cm_channel == nullptr) {
            int e = errno;
            comm_rdma_say(
                report,
                "comm_rdma_build_conn_mgr: rdma_create_event_channel_fun failed,errno %d, desc is "
                "%s.\n",
                e, errtext(e));
            rc = 0;
        } else {
            // The exit flag and the event must be ready before the thread starts, because the
            // thread reads the flag on its first quiet poll and sets the event when it ends.
            os_interlock_set(&ctx->cm_exit, 0);
            os_event2_create(&ctx->cm_event);
            os_event2_reset(&ctx->cm_event);
            if (os_thread_create(comm_rdma_server_connect_thread, nullptr, nullptr,
                                 "comm_rdma_server_connect_thread") < 0) {
                // Without its thread the channel would never be served, so it is taken down again
                // and the pointer cleared. Otherwise the next caller would take the manager for a
                // working one.
                os_event2_free(&ctx->cm_event);
                g_rdma_funs.destroy_event_channel(ctx->cm_channel);
                ctx->cm_channel = nullptr;
                rc = 0;
            }
        }
    }
    os_mutex2_exit(&once);
    return rc;
}

void*
comm_rdma_server_connect_thread(void* arg)
{
    (void)arg;
    rdma_ctx* ctx = g_rdma_ctx;
    thread_start("rdma_svr_connect_thread", "Thread for rdma connect", kConnectThreadKind);
    printf("comm_rdma_server_connect_thread is running ......\n");
    for (;;) {
        rdma_cm_event ev;
        int32_t r = next_event(ctx->cm_channel, &ev, "comm_rdma_server_connect_thread",
                               "rdma_get_cm_event_fun", false);
        if (r < 0) {
            break;
        }
        // The exit flag is read only after a poll that found nothing, so events already waiting
        // are handled before the thread ends.
        if (r == 0) {
            if (os_interlock_read(&ctx->cm_exit) == 1) {
                break;
            }
            continue;
        }
        // The handler reads the connection record from id->context and then works on it. Holding
        // the mutex over the whole call keeps other holders of the same mutex from detaching or
        // freeing the record in between.
        os_mutex2_enter(&ctx->conn_mutex);
        comm_rdma_server_connect_process(&ev);
        os_mutex2_exit(&ctx->conn_mutex);
    }
    // Reached on each way out of the loop, a channel failure included, so whoever waits for this
    // thread to end is woken in either case.
    os_event2_set(&ctx->cm_event);
    return nullptr;
}

// Moves a client connect one step on. Each step only starts an asynchronous call, whose result
// comes back as the next event: address resolved, route resolved, established. A non-zero verdict
// wakes the waiter on c->event while connected is not 1, so that flag, not the wake-up, tells
// success from failure.
int32_t
comm_rdma_server_connect_process(rdma_cm_event* event)
{
    const comm_rdma_funs& f = g_rdma_funs;
    rdma_cm_id* id = event->id;
    auto* c = static_cast<rdma_conn*>(id->context);
    // Starts as failure, so a context or resource build that fails needs no assignment of its own.
    int32_t verdict = -1;
    // With no record, only an ESTABLISHED event is acted on. It is closed through the library
    // directly, because comm_rdma_real_disconnect does nothing for an id without a context.
    if (c == nullptr) {
        // A connect that gave up already; only a disconnect needs an answer.
        if (event->event == RDMA_CM_EVENT_ESTABLISHED) {
            (void)f.disconnect(id);
        }
        return 0;
    }
    switch (static_cast<int>(event->event)) {
    case RDMA_CM_EVENT_ADDR_RESOLVED:
        // The id has a device context only once its address is resolved, so this is the earliest
        // point at which resources can be built on it.
        if (comm_rdma_build_context(id->verbs, 1)) {
            // Runs host hook 12 for each resolved address whose context is ready, not once per
            // process.
            comm_rdma_netsvr_reg_mr();
            if (comm_rdma_build_conn_res(c, 1)) {
                // A result of 0 only means the lookup has started. The waiter stays asleep until a
                // later event decides the outcome.
                verdict = f.resolve_route(id, COMM_RDMA_ROUTE_MS);
                if (verdict != 0) {
                    int e = errno;
                    fprintf(
                        stderr,
                        "comm_rdma_server_connect_process: rdma_resolve_route_fun failed,%29serrno "
                        "is %d, desc is %s.\n",
                        "", e, errtext(e));
                    elog_report_ex(ELOG_WARNING,
                                   "comm_rdma_server_connect_process: rdma_resolve_route_fun "
                                   "failed,%39serrno is %d, desc is %s.\n",
                                   "", e, errtext(e));
                }
            }
        }
        break;
    case RDMA_CM_EVENT_ROUTE_RESOLVED: {
        rdma_conn_param params;
        comm_rdma_build_params(&params);
        verdict = f.connect(id, &params);
        if (verdict != 0) {
            int e = errno;
            fprintf(
                stderr,
                "comm_rdma_server_connect_process: rdma_connect_fun failed,%29serrno is %d, desc "
                "is %s.\n",
                "", e, errtext(e));
            elog_report_ex(
                ELOG_WARNING,
                "comm_rdma_server_connect_process: rdma_connect_fun failed,%39serrno is %d, "
                "desc is %s.\n",
                "", e, errtext(e));
        }
        break;
    }
    case RDMA_CM_EVENT_ESTABLISHED:
        // The flag is set before the event, so a waiter that wakes finds connected already at 1.
        os_interlock_set(&c->connected, 1);
        os_event2_set(&c->event);
        elog_report_ex(ELOG_INFO, "comm_rdma_server_connect_process: RDMA_CM_EVENT_ESTABLISHED\n");
        verdict = 0;
        break;
    case RDMA_CM_EVENT_DISCONNECTED:
        elog_report_ex(ELOG_INFO, "comm_rdma_server_connect_process: RDMA_CM_EVENT_DISCONNECTED\n");
        // Closes this side too and clears the connected flag. The event is not set, as the verdict
        // is 0.
        comm_rdma_real_disconnect(id);
        verdict = 0;
        break;
    case RDMA_CM_EVENT_TIMEWAIT_EXIT:
        verdict = 0;
        break;
    // Failures of the connect land here as well, such as an unresolved address, an unreachable
    // host or a rejection. The verdict is still -1, so the waiting connect is woken instead of
    // sitting out its wait.
    default:
        comm_rdma_real_disconnect(id);
        fprintf(stderr, "comm_rdma_server_connect_process: unknown event %d, %s.\n",
                static_cast<int>(event->event), event_text(event->event));
        elog_report_ex(ELOG_WARNING, "comm_rdma_server_connect_process: unknown event %d, %s\n",
                       static_cast<int>(event->event), event_text(event->event));
        break;
    }
    if (verdict != 0) {
        os_event2_set(&c->event);
    }
    return verdict;
}

void
comm_rdma_real_disconnect(rdma_cm_id* cm_id)
{
    auto* c = cm_id != nullptr ? static_cast<rdma_conn*>(cm_id->context) : nullptr;
    // The flag makes a repeated call harmless: the first finds 1, disconnects and stores 0, and
    // the next finds 0 and does nothing. A connection that was never marked connected is left
    // alone.
    if (c != nullptr && os_interlock_read(&c->connected) == 1) {
        g_rdma_funs.disconnect(cm_id);
        os_interlock_set(&c->connected, 0);
    }
}

void
comm_rdma_netsvr_reg_mr(void)
{
    if (global_comm_hook.h12 != nullptr) {
        hook<void (*)(void)>(global_comm_hook.h12)();
    }
}

// On success returns 1 and hands the record to the caller, who ends it with
// comm_rdma_close_listener; on failure returns 0 with *out null. No thread is started here. A null
// or empty host listens on all IPv4 addresses.
int32_t
comm_rdma_create_listener(xqenv* env, const char* host, uint16_t port_no, uint32_t type,
                          rdma_lsnr** out)
{
    // This has to be a reference: the libraries may be loaded only a few lines below, and a copy
    // would keep the function pointers from before that.
    const comm_rdma_funs& f = g_rdma_funs;
    *out = nullptr;
    if (!comm_rdma_load_libs() || !comm_rdma_build_conn_mgr(1)) {
        return 0;
    }
    auto* l = static_cast<rdma_lsnr*>(mem_malloc_ex(env, sizeof(rdma_lsnr), __FILE__, __LINE__));
    if (l == nullptr) {
        comm_rdma_say(1, "comm_rdma_create_listener: out of memory.\n");
        return 0;
    }
    // Zeroing gives the exit and running flags their starting value and leaves channel and cm_id
    // null.
    memset(l, 0, sizeof(*l));
    l->type = type;
    addrinfo* res = nullptr;
    // Declared at function level because addr may point to it until the bind below.
    sockaddr_in any;
    sockaddr* addr = nullptr;
    if (host != nullptr && host[0] != '\0') {
        // The address family stays unspecified, so the host may resolve to IPv4 or IPv6. Only the
        // first result is used.
        addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_socktype = SOCK_STREAM;
        char service[16];
        snprintf(service, sizeof(service), "%u", port_no);
        if (getaddrinfo(host, service, &hints, &res) != 0 || res == nullptr) {
            elog_report_ex(ELOG_WARNING,
                           "comm_rdma_create_listener, getaddrinfo failed, ip %s, port %d", host,
                           static_cast<int>(port_no));
            mem_free(env, l);
            return 0;
        }
        addr = res->ai_addr;
    } else {
        memset(&any, 0, sizeof(any));
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(port_no);
        addr = reinterpret_cast<sockaddr*>(&any);
    }
    // Reads errno itself, so it must be called straight after the failing call and before any
    // clean-up.
    auto fail = [&](const char* what) {
        int e = errno;
        fprintf(stderr,
                "comm_rdma_create_listener: %s failed,%25sport is %d, errno is %d, desc is %s.\n",
                what, "", static_cast<int>(port_no), e, errtext(e));
        elog_report_ex(
            ELOG_WARNING,
            "comm_rdma_create_listener: %s failed,%35sport is %d, errno is %d, desc is %s.\n", what,
            "", static_cast<int>(port_no), e, errtext(e));
    };
    // Each listener has a channel of its own, so its events go to its own thread and not to the
    // connect thread.
    rdma_event_channel* ch = f.create_event_channel();
    rdma_cm_id* id = nullptr;
    int32_t rc = 0;
    if (ch == nullptr) {
        fail("rdma_create_event_channel");
    } else if (f.create_id(ch, &id, nullptr,
                           static_cast<rdma_port_space>(COMM_RDMA_PORT_SPACE_TCP)) != 0) {
        fail("rdma_create_id");
        f.destroy_event_channel(ch);
    } else if (f.bind_addr(id, addr) != 0) {
        int e = errno;
        comm_rdma_say(1, "%s: rdma_bind_addr failed, port is %d, errno is %d, desc is %s.\n",
                      "comm_rdma_create_listener", static_cast<int>(port_no), e, errtext(e));
        // The id goes before its channel, since a channel may be destroyed only when no id uses it
        // any more.
        f.destroy_id(id);
        f.destroy_event_channel(ch);
    } else {
        // The bind sets verbs only when the address belongs to one device. For the wildcard
        // address it is null, and the context is built with each request in connect_request.
        if (id->verbs != nullptr) {
            (void)comm_rdma_build_context(id->verbs, 0);
        }
        if (f.listen(id, 10) != 0) {
            fail("rdma_listen");
            f.destroy_id(id);
            f.destroy_event_channel(ch);
        } else {
            l->channel = ch;
            l->cm_id = id;
            *out = l;
            rc = 1;
        }
    }
    // Released only now because addr pointed into this list during the bind. It is null when no
    // host was given.
    if (res != nullptr) {
        freeaddrinfo(res);
    }
    if (rc != 1) {
        mem_free(env, l);
    }
    return rc;
}

// The thread works on the record itself, not on a copy, so the record must stay in place while the
// thread runs. A negative result means no thread was started, as in comm_rdma_build_conn_mgr.
int64_t
comm_rdma_create_listener_thread(rdma_lsnr* lsnr)
{
    return os_thread_create(comm_rdma_listener_thread, lsnr, nullptr, "comm_rdma_listener_thread");
}

int64_t
comm_rdma_create_mal_listener_thread(rdma_lsnr* lsnr)
{
    return os_thread_create(comm_rdma_mal_listener_thread, lsnr, nullptr,
                            "comm_rdma_mal_listener_thread");
}

void*
comm_rdma_listener_thread(void* arg)
{
    auto* l = static_cast<rdma_lsnr*>(arg);
    thread_start("rdma_lsnr_thread", "Thread for ap rdma listener", kListenerThreadKind);
    elog_report_ex(ELOG_INFO, "comm_rdma_listener_thread successfully created.");
    os_interlock_set(&l->running, 1);
    printf("*****************comm_rdma_listener_thread running...\n");
    while (os_interlock_read(&l->exit) == 0) {
        if (host_stops_listener()) {
            break;
        }
        rdma_cm_event ev;
        int32_t r =
            next_event(l->channel, &ev, "comm_rdma_listener_thread", "rdma_get_cm_event", true);
        if (r < 0) {
            break;
        }
        if (r == 0) {
            continue;
        }
        // Asked again because the wait can take up to a second. A request that arrives after the
        // host has begun to stop is then not accepted.
        if (host_stops_listener()) {
            break;
        }
        // The result is ignored on purpose: one failed connection must not end the listener.
        comm_rdma_listener_event_process(nullptr, &ev, l->type);
    }
    // A link-test listener that stops on its own frees its record (its id and
    // channel stay); one asked to stop leaves that to comm_rdma_exit_lsnr_thread,
    // which still reads the record while it waits.
    bool self_free = l->type == COMM_RDMA_TYPE_MLNK_TEST && os_interlock_read(&l->exit) == 0;
    // This must come after self_free is worked out. Once running is 0, a thread waiting in
    // comm_rdma_exit_lsnr_thread may free the record, so from here on it is touched only if this
    // thread owns it.
    os_interlock_set(&l->running, 0);
    if (self_free) {
        mem_free(nullptr, l);
    }
    printf("*****************comm_rdma_listener_thread stop...\n");
    return nullptr;
}

void*
comm_rdma_mal_listener_thread(void* arg)
{
    auto* l = static_cast<rdma_lsnr*>(arg);
    thread_start("rdma_mal_listener_thread", "Thread for rdma mal listener", kListenerThreadKind);
    os_interlock_set(&l->running, 1);
    printf("*****************comm_rdma_mal_listener_thread running...\n");
    // Runs like the other listener loop, but takes its stop signal from host hook 3 and never
    // frees its record, whichever way it ends.
    while (os_interlock_read(&l->exit) == 0) {
        if (host_stops_mal()) {
            break;
        }
        rdma_cm_event ev;
        int32_t r = next_event(l->channel, &ev, "comm_rdma_mal_listener_thread",
                               "rdma_get_cm_event", false);
        if (r < 0) {
            break;
        }
        if (r == 0) {
            continue;
        }
        if (host_stops_mal()) {
            break;
        }
        comm_rdma_mal_listener_event_process(nullptr, &ev);
    }
    // The last use of the record, which its owner may free as soon as running is 0.
    os_interlock_set(&l->running, 0);
    return nullptr;
}

int32_t
comm_rdma_listener_event_process(xqenv* env, rdma_cm_event* event, uint32_t type)
{
    switch (static_cast<int>(event->event)) {
    case RDMA_CM_EVENT_CONNECT_REQUEST:
        // The only event that creates anything. The type selects the creator, and the result is 1
        // only if a port was set up.
        return connect_request(env, event->id, type, create_by_type);
    case RDMA_CM_EVENT_ESTABLISHED:
        printf("RDMA_CM_EVENT_ESTABLISHED\n");
        elog_report_ex(ELOG_INFO, "comm_rdma_listener_event_process: RDMA_CM_EVENT_ESTABLISHED\n");
        return 1;
    case RDMA_CM_EVENT_DISCONNECTED:
        printf("RDMA_CM_EVENT_DISCONNECTED\n");
        elog_report_ex(ELOG_INFO, "comm_rdma_listener_event_process: RDMA_CM_EVENT_DISCONNECTED\n");
        // A listener's connections are never marked connected, so there is nothing
        // to disconnect; the id may already belong to (or be freed by) the server.
        return 1;
    default:
        fprintf(stderr, "comm_rdma_listener_event_process: unknown event %d, %s.\n",
                static_cast<int>(event->event), event_text(event->event));
        elog_report_ex(ELOG_WARNING, "comm_rdma_listener_event_process: unknown event %d, %s\n",
                       static_cast<int>(event->event), event_text(event->event));
        return 0;
    }
}

int32_t
comm_rdma_mal_listener_event_process(xqenv* env, rdma_cm_event* event)
{
    switch (static_cast<int>(event->event)) {
    case RDMA_CM_EVENT_CONNECT_REQUEST:
        // The type is fixed here, which is why this handler takes none from its caller.
        return connect_request(env, event->id, COMM_RDMA_TYPE_MAL, create_mal);
    case RDMA_CM_EVENT_ESTABLISHED:
        printf("comm_rdma_mal_listener_event_process:RDMA_CM_EVENT_ESTABLISHED\n");
        elog_report_ex(ELOG_INFO,
                       "comm_rdma_mal_listener_event_process:RDMA_CM_EVENT_ESTABLISHED\n");
        return 1;
    case RDMA_CM_EVENT_DISCONNECTED:
        printf("comm_rdma_mal_listener_event_process:RDMA_CM_EVENT_DISCONNECTED\n");
        elog_report_ex(ELOG_INFO,
                       "comm_rdma_mal_listener_event_process:RDMA_CM_EVENT_DISCONNECTED\n");
        return 1;
    default:
        fprintf(stderr, "comm_rdma_mal_listener_event_process: unknown event %d, %s.\n",
                static_cast<int>(event->event), event_text(event->event));
        elog_report_ex(ELOG_WARNING, "comm_rdma_mal_listener_event_process: unknown event %d, %s\n",
                       static_cast<int>(event->event), event_text(event->event));
        return 0;
    }
}

int32_t
comm_rdma_listener_connect_request(rdma_cm_id* cm_id)
{
    rdma_conn_param params;
    comm_rdma_build_params(&params);
    // Success means only that the reply was sent. The connection is up when the listener later
    // gets its ESTABLISHED event.
    if (g_rdma_funs.accept(cm_id, &params) != 0) {
        int e = errno;
        comm_rdma_say(
            1, "comm_rdma_listener_connect_request: rdma_accept failed, errno is %d, desc is %s.\n",
            e, errtext(e));
        return 0;
    }
    return 1;
}

int32_t
comm_rdma_lsnr_port_create(xqenv* env, rdma_cm_id* cm_id)
{
    // The host may turn the connection down before a port is allocated: any non-zero answer from
    // hook 2 makes connect_request release the connection.
    if (global_comm_hook.h2 != nullptr &&
        hook<int32_t (*)(xqenv*, rdma_cm_id*, uint32_t)>(global_comm_hook.h2)(
            env, cm_id, COMM_RDMA_TYPE_SERVER) != 0) {
        return 0;
    }
    auto* port = static_cast<comm_port*>(os_malloc(sizeof(comm_port)));
    if (port == nullptr) {
        comm_rdma_say(1, "comm_rdma_lsnr_accept: os_malloc client_port failed,out of memory");
        return 0;
    }
    // Until the bind succeeds the port belongs to this function and is freed here. After that it
    // goes to hook 5 by pointer and is not touched again, which is why it is on the heap.
    if (!bind_port(port, cm_id)) {
        os_free(port);
        return 0;
    }
    if (global_comm_hook.h5 != nullptr) {
        hook<void (*)(int32_t, int32_t, comm_port*)>(global_comm_hook.h5)(-1, 1, port);
    }
    return 1;
}

int32_t
comm_rdma_lsnr_port_create_for_ap(xqenv* env, rdma_cm_id* cm_id, uint32_t type)
{
    if (global_comm_hook.h2 != nullptr && hook<int32_t (*)(xqenv*, rdma_cm_id*, uint32_t)>(
                                              global_comm_hook.h2)(env, cm_id, type) != 0) {
        return 0;
    }
    // The port's memory comes from a pool the host picks by type. No hook, no pool and a pool
    // without an allocator all end in the same out-of-memory path as a failed allocation.
    const comm_rdma_pool* pool =
        global_comm_hook.h8 != nullptr
            ? hook<const comm_rdma_pool* (*)(uint32_t)>(global_comm_hook.h8)(type)
            : nullptr;
    auto* port = pool != nullptr && pool->alloc != nullptr
                     ? static_cast<comm_port*>(
                           pool->alloc(env, pool->handle, sizeof(comm_port), __FILE__, __LINE__))
                     : nullptr;
    if (port == nullptr) {
        comm_rdma_say(
            1, "comm_rdma_ap_lsnr_port_create: RT_MEM_ALLOC client_port failed,out of memory");
        return 0;
    }
    auto release = [&] {
        if (pool->handle != nullptr && pool->release != nullptr) {
            pool->release(env, pool->handle, port);
        }
    };
    if (!bind_port(port, cm_id)) {
        release();
        return 0;
    }
    // Both timeouts are set to 0 before hook 7 gets the port.
    port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_READ, 0);
    port->vio.op_settimeout(&port->vio, VIO_TIMEOUT_WRITE, 0);
    uint8_t local[1024];
    uint8_t* buf = local;
    uint32_t len = 0;
    // Hook 7 gets a 1024-byte stack buffer but may point buf at a block of its own, and reports
    // the length in len. A missing hook counts as -1, the same as a failed one.
    int32_t r =
        global_comm_hook.h7 != nullptr
            ? hook<int32_t (*)(xqenv*, int32_t, comm_port*, uint8_t**, uint32_t, uint32_t*)>(
                  global_comm_hook.h7)(env, 0, port, &buf, sizeof(local), &len)
            : -1;
    if (r < 0) {
        // The close works on the vio inside the port, so it must come before the port's memory is
        // given back.
        port->vio.op_close(&port->vio);
        release();
    } else {
        comm_xmal_ep2ap_conn_process_low(env, buf, len, port, __FILE__, __LINE__);
    }
    // A changed pointer shows that the hook supplied its own block, which is freed here on both
    // the success and the failure path. The stack buffer must never reach mem_free.
    if (buf != local) {
        mem_free(env, buf);
    }
    // Also 1 when hook 7 failed: the port has already been closed here, so connect_request must
    // not run its own clean-up on the connection.
    return 1;
}

int32_t
comm_rdma_lsnr_port_create_for_mal(xqenv* env, rdma_cm_id* cm_id)
{
    if (host_stops_mal()) {
        return 0;
    }
    // The port lives on this stack frame, so the hook has to copy what it wants to keep before it
    // returns. The netsvr and link-test creators below work the same way.
    comm_port port;
    if (!bind_port(&port, cm_id)) {
        return 0;
    }
    if (global_comm_hook.h4 != nullptr) {
        hook<void (*)(xqenv*, comm_port*)>(global_comm_hook.h4)(env, &port);
    }
    return 1;
}

int32_t
comm_rdma_lsnr_port_create_for_netsvr(xqenv* env, rdma_cm_id* cm_id)
{
    comm_port port;
    if (!bind_port(&port, cm_id)) {
        return 0;
    }
    // The hook's return type is void, so a host that cannot use the port has no way to report it
    // here, and the connection still counts as created.
    if (global_comm_hook.h13 != nullptr) {
        hook<void (*)(xqenv*, comm_port*)>(global_comm_hook.h13)(env, &port);
    }
    return 1;
}

int32_t
comm_rdma_lsnr_port_create_for_mlnk_test(xqenv* env, rdma_cm_id* cm_id)
{
    comm_port port;
    if (!bind_port(&port, cm_id)) {
        return 0;
    }
    if (global_comm_hook.h14 != nullptr) {
        hook<void (*)(xqenv*, comm_port*)>(global_comm_hook.h14)(env, &port);
    }
    return 1;
}

// Asks the listener to stop and waits for it, which can take about a second if its thread is in a
// quiet poll. Calling it from the listener's own thread would wait for ever. A link-test record is
// gone on return; for other types the caller still has to close the listener.
void
comm_rdma_exit_lsnr_thread(rdma_lsnr* lsnr)
{
    if (lsnr == nullptr) {
        return;
    }
    os_interlock_set(&lsnr->exit, 1);
    while (os_interlock_read(&lsnr->running) == 1) {
        os_thread_sleep(10);
    }
    if (lsnr->type == COMM_RDMA_TYPE_MLNK_TEST) {
        // Its thread left the record to us (see comm_rdma_listener_thread); with
        // it go the id and the channel, so the port can be listened on again.
        comm_rdma_close_listener(nullptr, lsnr);
    }
}

// Call it only when the listener's thread has ended, as that thread polls the channel destroyed
// here. Null fields are skipped, and the id is destroyed before the channel it reports to.
void
comm_rdma_close_listener(xqenv* env, rdma_lsnr* lsnr)
{
    if (lsnr == nullptr) {
        return;
    }
    if (lsnr->cm_id != nullptr) {
        g_rdma_funs.destroy_id(lsnr->cm_id);
    }
    if (lsnr->channel != nullptr) {
        g_rdma_funs.destroy_event_channel(lsnr->channel);
    }
    mem_free(env, lsnr);
}

}  // extern "C"
