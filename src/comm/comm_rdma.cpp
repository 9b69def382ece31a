// The RDMA transport: loading the verbs and connection-manager libraries, the
// process context, the resources of a connection, posting sends and receives with
// their completions, the kind-5 vio operations and the client connect.
#include "comm_rdma_int.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>

#include "xq/elog.h"
#include "xq/mem.h"
#include "xq/utl.h"

extern "C" {
// Function table behind the verbs and connection-manager calls in this code. comm_rdma_load_libs
// fills it and close_libs zeroes it, so a non-null verbs_lib means the table is ready.
comm_rdma_funs g_rdma_funs;
// Created by the first comm_rdma_init and freed by comm_rdma_destroy. It holds the one device
// context and protection domain that the connections share, with the sizes that new connections
// copy.
rdma_ctx* g_rdma_ctx;
extern comm_hook global_comm_hook;
}

namespace {

// Length of one poll. comm_rdma_ack_wait adds these up, so with kAckWaitMs at 10000 it gives up
// after ten empty polls.
constexpr int kPollMs = 1000;
// Alignment of the receive area, a power of two. The allocation is made this many bytes larger so
// that its start can be rounded up: 1000 becomes (1000 + 511) / 512 * 512 = 1024.
constexpr uint32_t kRecvAlign = 512;
// Number of receive completions fetched per call. It is not a limit on a wait, because
// comm_rdma_post_recv_wait repeats until the queue is empty.
constexpr int kPollBatch = 16;
// Bound of one completion wait: the connection is dead when nothing comes.
constexpr int kAckWaitMs = 10000;
// How often the send queue is looked at after its event has arrived, with a short sleep after each
// empty look.
constexpr int kAckPolls = 10;

// The inline verbs operations, called through the device context's table.
int
inl_post_recv(ibv_qp* qp, ibv_recv_wr* wr, ibv_recv_wr** bad)
{
    return ibv_post_recv(qp, wr, bad);
}

int
inl_post_send(ibv_qp* qp, ibv_send_wr* wr, ibv_send_wr** bad)
{
    return ibv_post_send(qp, wr, bad);
}

int
inl_poll_cq(ibv_cq* cq, int n, ibv_wc* wc)
{
    return ibv_poll_cq(cq, n, wc);
}

int
inl_req_notify_cq(ibv_cq* cq, int solicited_only)
{
    return ibv_req_notify_cq(cq, solicited_only);
}

// Pairs a library symbol with the table field that receives its address. The field is reached as a
// plain void pointer slot so that one loop can fill function pointers of different types.
struct lookup {
    const char* name;
    void** slot;
};

#define SLOT(field, name)                                                                          \
    {                                                                                              \
        name, reinterpret_cast<void**>(&g_rdma_funs.field)                                         \
    }

// Tries the versioned runtime name first, since the plain .so name is often installed only with
// development packages.
void*
open_lib(const char* versioned, const char* plain)
{
    void* h = xq_dlopen2(versioned);
    return h != nullptr ? h : xq_dlopen2(plain);
}

// Zeroing the whole table matters as much as closing the handles: it drops pointers into unloaded
// code and lets a later comm_rdma_load_libs start afresh.
void
close_libs()
{
    xq_dlclose(g_rdma_funs.verbs_lib);
    xq_dlclose(g_rdma_funs.cm_lib);
    memset(&g_rdma_funs, 0, sizeof(g_rdma_funs));
}

const char*
errtext(int e)
{
    return strerror(e);
}

// Ends the hold a ring entry has on a message object. The entry is cleared before the object is
// handed on, so a second release of the same entry finds null and does nothing. Type 1 has its
// mark set to 0 even when no h6 hook is set, and an object of a type other than 1 or 2 is just
// forgotten.
void
release_obj(xqenv* env, comm_rdma_ring_entry* e)
{
    void* obj = e->obj;
    uint8_t type = e->type;
    e->obj = nullptr;
    e->type = 0;
    if (obj == nullptr) {
        return;
    }
    if (type == 1) {
        // A server program's message object begins with its pending mark.
        os_interlock_set(static_cast<volatile int32_t*>(obj), 0);
        if (global_comm_hook.h6 != nullptr) {
            reinterpret_cast<void (*)(xqenv*, void*)>(global_comm_hook.h6)(env, obj);
        }
    } else if (type == 2 && global_comm_hook.h11 != nullptr) {
        reinterpret_cast<void (*)(void*, const char*, int32_t)>(global_comm_hook.h11)(obj, __FILE__,
                                                                                      __LINE__);
    }
}

// The vio stores the connection-manager id in its sock field, and the id's context leads to the
// connection. The result is null after viordma_close, and also once comm_rdma_free_conn_res has
// detached the context, so callers must test it.
rdma_conn*
conn_of(const vio* v)
{
    if (v->kind != VIO_KIND_RDMA || v->sock == 0) {
        return nullptr;
    }
    auto* id = reinterpret_cast<rdma_cm_id*>(v->sock);
    return static_cast<rdma_conn*>(id->context);
}

// Hands out what is left of the current receive slot (at most len bytes): the
// amount, 0 when the slot is empty, or -1 when the repost failed.
int32_t
take_slot(rdma_conn* c, uint8_t* out, uint32_t len)
{
    // copy_rcnt counts slots fully read and is never wrapped itself; the remainder picks the slot.
    // With 16 slots, a count of 17 means slot 1.
    uint32_t i = static_cast<uint32_t>(c->copy_rcnt % c->max_recv_wr);
    comm_rdma_slot* s = &c->recv_slots[i];
    int32_t have = os_interlock_read(&s->len);
    if (have == 0) {
        return 0;
    }
    int32_t off = os_interlock_read(&s->off);
    // A message may be read in several calls. With 1000 bytes received and len 600, the first call
    // copies 600 and leaves the offset at 600; the second copies the remaining 400, reaches 1000
    // and falls through to the repost.
    uint32_t left = static_cast<uint32_t>(have - off);
    uint32_t n = left < len ? left : len;
    memcpy(out, s->addr + off, n);
    // The add answers the new offset.
    if (os_interlock_add(&s->off, static_cast<int32_t>(n)) < have) {
        return static_cast<int32_t>(n);
    }
    // The slot must read as empty before its buffer goes back to the device, because a non-zero
    // length is the sign that a message is waiting. Reposting any earlier would let a new message
    // overwrite bytes not yet copied.
    os_interlock_set(&s->off, 0);
    os_interlock_set(&s->len, 0);
    if (!comm_rdma_post_recv(c->qp, c->recv_mr, s->addr, c->block_size, i)) {
        return -1;
    }
    // Advances only after the repost succeeded. Slots are reposted in the order they were
    // consumed, which keeps this count in step with recv_cnt in comm_rdma_post_recv_wait.
    c->copy_rcnt++;
    return static_cast<int32_t>(n);
}

// Loops between reading the current slot and waiting for completions until there are bytes to
// return. A wait that merely times out counts as success, so an idle connection keeps waiting
// here. The connection is looked up again on each turn because its context can be detached
// meanwhile. A zero len is refused up front, since a result of 0 from take_slot means an empty
// slot.
int32_t
recv_common(vio* v, void* buf, uint32_t len)
{
    for (;;) {
        rdma_conn* c = conn_of(v);
        if (c == nullptr || len == 0) {
            return -1;
        }
        int32_t n = take_slot(c, static_cast<uint8_t*>(buf), len);
        if (n != 0) {
            return n;
        }
        // A connection that went down flushes its receives with an error status.
        if (!comm_rdma_post_recv_wait(c)) {
            return -1;
        }
    }
}

}  // namespace

extern "C" {

// Returns 1 when the table is complete and 0 when anything is missing; there is no partly loaded
// state, as a failure closes both libraries. Calling it again after success costs one test.
int32_t
comm_rdma_load_libs(void)
{
    if (g_rdma_funs.verbs_lib != nullptr) {
        return 1;
    }
    g_rdma_funs.verbs_lib = open_lib("libibverbs.so.1", "libibverbs.so");
    g_rdma_funs.cm_lib = open_lib("librdmacm.so.1", "librdmacm.so");
    // Holds the first failure. Once it is set, both lookup loops stop, so the message names the
    // symbol or library that failed first.
    const char* failed = nullptr;
    if (g_rdma_funs.verbs_lib == nullptr || g_rdma_funs.cm_lib == nullptr) {
        const char* e = dlerror();
        failed = e != nullptr ? e : "libibverbs.so.1, librdmacm.so.1";
    }
    const lookup cm[] = {
        SLOT(create_qp, "rdma_create_qp"),
        SLOT(destroy_qp, "rdma_destroy_qp"),
        SLOT(create_id, "rdma_create_id"),
        SLOT(destroy_id, "rdma_destroy_id"),
        SLOT(resolve_addr, "rdma_resolve_addr"),
        SLOT(resolve_route, "rdma_resolve_route"),
        SLOT(connect, "rdma_connect"),
        SLOT(disconnect, "rdma_disconnect"),
        SLOT(bind_addr, "rdma_bind_addr"),
        SLOT(listen, "rdma_listen"),
        SLOT(accept, "rdma_accept"),
        SLOT(get_cm_event, "rdma_get_cm_event"),
        SLOT(ack_cm_event, "rdma_ack_cm_event"),
        SLOT(event_str, "rdma_event_str"),
        SLOT(create_event_channel, "rdma_create_event_channel"),
        SLOT(destroy_event_channel, "rdma_destroy_event_channel"),
    };
    const lookup verbs[] = {
        SLOT(reg_mr, "ibv_reg_mr"),
        SLOT(dereg_mr, "ibv_dereg_mr"),
        SLOT(alloc_pd, "ibv_alloc_pd"),
        SLOT(dealloc_pd, "ibv_dealloc_pd"),
        SLOT(create_cq, "ibv_create_cq"),
        SLOT(destroy_cq, "ibv_destroy_cq"),
        SLOT(create_comp_channel, "ibv_create_comp_channel"),
        SLOT(destroy_comp_channel, "ibv_destroy_comp_channel"),
        SLOT(get_cq_event, "ibv_get_cq_event"),
        SLOT(ack_cq_events, "ibv_ack_cq_events"),
        SLOT(wc_status_str, "ibv_wc_status_str"),
        SLOT(get_device_list, "ibv_get_device_list"),
        SLOT(get_device_name, "ibv_get_device_name"),
        SLOT(open_device, "ibv_open_device"),
        SLOT(query_device, "ibv_query_device"),
    };
    for (const lookup& l : cm) {
        if (failed != nullptr) {
            break;
        }
        *l.slot = xq_dlsym(g_rdma_funs.cm_lib, l.name);
        if (*l.slot == nullptr) {
            failed = l.name;
        }
    }
    for (const lookup& l : verbs) {
        if (failed != nullptr) {
            break;
        }
        *l.slot = xq_dlsym(g_rdma_funs.verbs_lib, l.name);
        if (*l.slot == nullptr) {
            failed = l.name;
        }
    }
    if (failed != nullptr) {
        printf("comm_rdma_load_libs failed: %s\n", failed);
        elog_report_ex(ELOG_WARNING, "comm_rdma_load_libs failed: %s", failed);
        close_libs();
        return 0;
    }
    // These four are inline functions in the verbs header that go through the device context, not
    // symbols looked up in the library, so the table gets local wrappers instead.
    g_rdma_funs.post_recv = inl_post_recv;
    g_rdma_funs.post_send = inl_post_send;
    g_rdma_funs.poll_cq = inl_poll_cq;
    g_rdma_funs.req_notify_cq = inl_req_notify_cq;
    return 1;
}

int32_t
comm_rdma_unload_libs(void)
{
    close_libs();
    return 0;
}

comm_rdma_funs*
comm_rdma_funs_get(void)
{
    return &g_rdma_funs;
}

// Creates the process context once; later calls just replace the sizes. Connections that already
// exist are unaffected, because comm_rdma_alloc_conn_res copies the sizes into each one.
int32_t
comm_rdma_init(xqenv* env, uint32_t max_send_wr, uint32_t max_recv_wr, uint32_t cq_mod,
               uint32_t block_size, uint32_t max_inline)
{
    (void)env;
    if (g_rdma_ctx == nullptr) {
        auto* ctx = static_cast<rdma_ctx*>(os_malloc(sizeof(rdma_ctx)));
        if (ctx == nullptr) {
            fputs("comm_rdma_init: out of memory.", stderr);
            elog_report_ex(ELOG_WARNING, "comm_rdma_init: out of memory.\n");
            return 0;
        }
        memset(ctx, 0, sizeof(*ctx));
        os_mutex2_create(&ctx->mutex);
        os_mutex2_set_level(&ctx->mutex, -51);
        os_mutex2_create(&ctx->conn_mutex);
        os_mutex2_set_level(&ctx->conn_mutex, -52);
        g_rdma_ctx = ctx;
    }
    // One zero among these four replaces all four, not just the zero one: 64, 0, 50, 8192 becomes
    // 128, 512, 100, 29696. max_inline is kept as given, where zero means that no send is inlined.
    if (max_send_wr == 0 || max_recv_wr == 0 || cq_mod == 0 || block_size == 0) {
        max_send_wr = 128;
        max_recv_wr = 512;
        cq_mod = 100;
        block_size = 29696;
    }
    g_rdma_ctx->max_send_wr = max_send_wr;
    g_rdma_ctx->max_recv_wr = max_recv_wr;
    g_rdma_ctx->cq_mod = cq_mod;
    g_rdma_ctx->block_size = block_size;
    g_rdma_ctx->max_inline = max_inline;
    return 1;
}

// Takes down the process context and then the libraries. The order is fixed: the protection domain
// and event channel are destroyed through the function table, which the unload at the end zeroes.
void
comm_rdma_destroy(xqenv* env)
{
    (void)env;
    rdma_ctx* ctx = g_rdma_ctx;
    if (ctx != nullptr) {
        if (ctx->verbs != nullptr && ctx->pd != nullptr) {
            g_rdma_funs.dealloc_pd(ctx->pd);
        }
        if (ctx->cm_channel != nullptr) {
            // The exit flag is raised and the event awaited before the channel is destroyed, so
            // that the channel is not removed while it is still being served.
            os_interlock_set(&ctx->cm_exit, 1);
            os_event2_wait(&ctx->cm_event);
            os_event2_free(&ctx->cm_event);
            g_rdma_funs.destroy_event_channel(ctx->cm_channel);
        }
        os_mutex2_free(&ctx->mutex);
        os_mutex2_free(&ctx->conn_mutex);
        os_free(ctx);
        g_rdma_ctx = nullptr;
    }
    comm_rdma_unload_libs();
}

// Binds the process to one device context and allocates its protection domain. The first caller
// decides; a later call with the same context succeeds without doing anything, and one with a
// different context gets 0. The mutex keeps two first callers from both allocating.
int32_t
comm_rdma_build_context(ibv_context* verbs, int32_t report)
{
    rdma_ctx* ctx = g_rdma_ctx;
    if (ctx == nullptr || verbs == nullptr) {
        return 0;
    }
    int32_t rc = 1;
    os_mutex2_enter(&ctx->mutex);
    if (ctx->verbs == nullptr) {
        ctx->verbs = verbs;
        ctx->pd = g_rdma_funs.alloc_pd(verbs);
        if (ctx->pd == nullptr) {
            int e = errno;
            comm_rdma_say(report,
                          "comm_rdma_build_context: ibv_alloc_pd failed,errno %d, desc is %s.\n", e,
                          errtext(e));
            // Undone so that comm_rdma_context_inited does not report a context without a
            // protection domain, and so that the next call can try again.
            ctx->verbs = nullptr;
            rc = 0;
        }
    } else if (ctx->verbs != verbs) {
        comm_rdma_say(report, "%s",
                      "comm_rdma_build_context: cannot handle events in more than one context.\n");
        rc = 0;
    }
    os_mutex2_exit(&ctx->mutex);
    return rc;
}

int32_t
comm_rdma_context_inited(void)
{
    rdma_ctx* ctx = g_rdma_ctx;
    if (ctx == nullptr) {
        return 0;
    }
    os_mutex2_enter(&ctx->mutex);
    int32_t set = ctx->verbs != nullptr ? 1 : 0;
    os_mutex2_exit(&ctx->mutex);
    return set;
}

// Picks the first device in the list. The table entry is null while the libraries are not loaded,
// in which case the answer is null, as it is when no device exists.
ibv_device*
comm_rdma_get_default_dev(void)
{
    if (g_rdma_funs.get_device_list == nullptr) {
        return nullptr;
    }
    int n = 0;
    ibv_device** list = g_rdma_funs.get_device_list(&n);
    return list != nullptr && n > 0 ? list[0] : nullptr;
}

// Allocates the memory of a connection and ties it to the id through the context pointer, but
// creates no verbs objects; comm_rdma_build_conn_res does that. On failure it returns null and the
// id still belongs to the caller, who must destroy it.
rdma_conn*
comm_rdma_alloc_conn_res(xqenv* env, rdma_cm_id* cm_id, uint32_t type)
{
    rdma_ctx* ctx = g_rdma_ctx;
    if (ctx == nullptr) {
        return nullptr;
    }
    auto* c = static_cast<rdma_conn*>(mem_malloc_ex(env, sizeof(rdma_conn), __FILE__, __LINE__));
    if (c == nullptr) {
        comm_rdma_say(1, "%s", "comm_rdma_alloc_conn_res: out of memory.\n");
        return nullptr;
    }
    memset(c, 0, sizeof(*c));
    c->cm_id = cm_id;
    cm_id->context = c;
    c->type = type;
    // These three types get the configured queue depths. The others get a single send slot with
    // cq_mod 1, which makes comm_rdma_post_send wait for each send to complete.
    if (type == COMM_RDMA_TYPE_MAL || type == COMM_RDMA_TYPE_NETSVR ||
        type == COMM_RDMA_TYPE_MLNK_TEST) {
        c->max_send_wr = ctx->max_send_wr;
        c->max_recv_wr = ctx->max_recv_wr;
        c->cq_mod = ctx->cq_mod;
        c->max_inline = ctx->max_inline;
    } else {
        c->max_send_wr = 1;
        c->max_recv_wr = 16;
        c->cq_mod = 1;
        c->max_inline = 0;
    }
    elog_report_ex(ELOG_INFO, "comm_rdma_alloc_conn_res:max_send_wr %d, max_recv_wr %d, cq_mod %d",
                   static_cast<int>(c->max_send_wr), static_cast<int>(c->max_recv_wr),
                   static_cast<int>(c->cq_mod));
    c->block_size = ctx->block_size;
    // One block for each posted receive. With the default sizes this is 29696 * 512 = 15204352
    // bytes per connection; with the small depth of 16 it is 475136.
    c->recv_buf_len = c->block_size * c->max_recv_wr;
    c->recv_raw = static_cast<uint8_t*>(
        mem_malloc_ex(env, static_cast<size_t>(c->recv_buf_len) + kRecvAlign, __FILE__, __LINE__));
    c->recv_slots = static_cast<comm_rdma_slot*>(
        mem_malloc_ex(env, sizeof(comm_rdma_slot) * c->max_recv_wr, __FILE__, __LINE__));
    c->msg_ring = static_cast<comm_rdma_ring_entry*>(
        mem_malloc_ex(env, sizeof(comm_rdma_ring_entry) * c->max_send_wr, __FILE__, __LINE__));
    if (c->recv_raw == nullptr || c->recv_slots == nullptr || c->msg_ring == nullptr) {
        mem_free(env, c->recv_raw);
        mem_free(env, c->recv_slots);
        mem_free(env, c->msg_ring);
        // The id outlives this failure, so its context must not keep pointing at the freed
        // connection.
        cm_id->context = nullptr;
        mem_free(env, c);
        return nullptr;
    }
    auto a = reinterpret_cast<uintptr_t>(c->recv_raw);
    // The aligned start is what gets registered and cut into slots. recv_raw keeps the allocated
    // pointer, which is the one that must be freed.
    c->recv_buf = reinterpret_cast<uint8_t*>((a + kRecvAlign - 1) / kRecvAlign * kRecvAlign);
    memset(c->recv_slots, 0, sizeof(comm_rdma_slot) * c->max_recv_wr);
    memset(c->msg_ring, 0, sizeof(comm_rdma_ring_entry) * c->max_send_wr);
    os_event2_create(&c->event);
    os_event2_reset(&c->event);
    return c;
}

// Creates the verbs objects in dependency order: channels, completion queues, queue pair, memory
// region, posted receives. On failure it returns 0 and leaves what was made in the connection. The
// fields start as null, so comm_rdma_free_conn_res can tell which objects exist.
int32_t
comm_rdma_build_conn_res(rdma_conn* c, int32_t report)
{
    const comm_rdma_funs& f = g_rdma_funs;
    ibv_context* verbs = g_rdma_ctx != nullptr ? g_rdma_ctx->verbs : nullptr;
    if (c == nullptr || verbs == nullptr) {
        return 0;
    }
    auto fail = [&](const char* what) {
        // errno is saved first because the output calls below may change it. The lambda returns 0
        // so that a failing step can report and leave in one statement.
        int e = errno;
        fprintf(stderr, "comm_rdma_build_conn_res: %s failed,errno %d, desc is %s.\n", what, e,
                errtext(e));
        if (report == 1) {
            elog_report_ex(ELOG_WARNING,
                           "comm_rdma_alloc_conn_res: %s failed,errno %d, desc is %s.\n", what, e,
                           errtext(e));
        }
        return 0;
    };
    c->send_channel = f.create_comp_channel(verbs);
    // The second channel is created only if the first exists, so testing the second covers both.
    // The completion queues below use the same pattern.
    c->recv_channel = c->send_channel != nullptr ? f.create_comp_channel(verbs) : nullptr;
    if (c->recv_channel == nullptr) {
        return fail("ibv_create_comp_channel");
    }
    c->send_cq = f.create_cq(verbs, static_cast<int>(c->max_send_wr), nullptr, c->send_channel, 0);
    c->recv_cq = c->send_cq != nullptr ? f.create_cq(verbs, static_cast<int>(c->max_recv_wr),
                                                     nullptr, c->recv_channel, 0)
                                       : nullptr;
    if (c->recv_cq == nullptr) {
        return fail("ibv_create_cq");
    }
    // A completion queue raises an event only after it has been armed. Without this first request
    // the waits on the channels would see nothing, however many completions arrived.
    if (f.req_notify_cq(c->send_cq, 0) != 0 || f.req_notify_cq(c->recv_cq, 0) != 0) {
        return fail("ibv_req_notify_cq");
    }
    if (!comm_rdma_build_conn(c->cm_id, c, report)) {
        return 0;
    }
    c->pd = g_rdma_ctx->pd;
    if (!comm_rdma_reg_mr(c->recv_buf, c->recv_buf_len, &c->recv_mr)) {
        return 0;
    }
    // Every slot is posted in index order. Receives on a queue pair are consumed in posting order,
    // which is why completions can later be matched to slots by counting alone.
    for (uint32_t i = 0; i < c->max_recv_wr; i++) {
        c->recv_slots[i].addr = c->recv_buf + static_cast<size_t>(c->block_size) * i;
        c->recv_slots[i].len = 0;
        c->recv_slots[i].off = 0;
        if (!comm_rdma_post_recv(c->cm_id->qp, c->recv_mr, c->recv_slots[i].addr, c->block_size,
                                 i)) {
            return 0;
        }
    }
    // Set last, after the receives are posted. comm_rdma_post_send_low refuses a null qp, so
    // nothing can be sent on a half-built connection.
    c->qp = c->cm_id->qp;
    return 1;
}

// Creates the queue pair on the id; rdma_create_qp leaves it in cm_id->qp, where the caller picks
// it up. It uses the shared protection domain, the same one that comm_rdma_reg_mr registers memory
// in, as the device requires.
int32_t
comm_rdma_build_conn(rdma_cm_id* cm_id, rdma_conn* c, int32_t report)
{
    ibv_qp_init_attr attr;
    memset(&attr, 0, sizeof(attr));
    attr.send_cq = c->send_cq;
    attr.recv_cq = c->recv_cq;
    // A reliable connection delivers messages once and in order. Both the slot counting on receive
    // and the grouped acknowledgement of sends rest on that.
    attr.qp_type = IBV_QPT_RC;
    attr.cap.max_send_wr = c->max_send_wr;
    attr.cap.max_recv_wr = c->max_recv_wr;
    attr.cap.max_send_sge = 1;
    attr.cap.max_recv_sge = 1;
    attr.cap.max_inline_data = c->max_inline;
    // Sends do not complete with a queue entry unless they ask for it, which lets
    // comm_rdma_calc_signal_flag request one per cq_mod sends.
    attr.sq_sig_all = 0;
    if (g_rdma_funs.create_qp(cm_id, g_rdma_ctx->pd, &attr) != 0) {
        int e = errno;
        comm_rdma_say(report, "comm_rdma_build_conn: rdma_create_qp failed,errno %d, desc is %s.\n",
                      e, errtext(e));
        return 0;
    }
    return 1;
}

int32_t
comm_rdma_reg_mr(void* addr, uint32_t len, ibv_mr** out)
{
    rdma_ctx* ctx = g_rdma_ctx;
    *out = nullptr;
    // Without a device context this counts as success with no region: the output stays null, and
    // the posting functions then use key 0.
    if (ctx == nullptr || ctx->verbs == nullptr) {
        return 1;
    }
    *out = g_rdma_funs.reg_mr(ctx->pd, addr, len, IBV_ACCESS_LOCAL_WRITE | IBV_ACCESS_REMOTE_WRITE);
    if (*out == nullptr) {
        int e = errno;
        comm_rdma_say(1, "comm_rdma_reg_mr: ibv_reg_mr failed, errno is %d, desc is %s.\n", e,
                      errtext(e));
        return 0;
    }
    return 1;
}

void
comm_rdma_dereg_mr(ibv_mr* mr)
{
    if (g_rdma_ctx != nullptr && g_rdma_ctx->verbs != nullptr && mr != nullptr) {
        g_rdma_funs.dereg_mr(mr);
    }
}

// Releases the message objects still held in the ring, then the queue pair, then the id.
// rdma_destroy_id requires that the queue pair is already gone. A null cm_id is accepted, for a
// caller that destroys the id on its own.
void
comm_rdma_destroy_conn(xqenv* env, rdma_conn* c)
{
    for (uint32_t i = 0; i < c->max_send_wr; i++) {
        release_obj(env, &c->msg_ring[i]);
    }
    if (c->cm_id != nullptr) {
        if (c->cm_id->qp != nullptr) {
            g_rdma_funs.destroy_qp(c->cm_id);
        }
        g_rdma_funs.destroy_id(c->cm_id);
    }
    c->qp = nullptr;
    c->cm_id = nullptr;
}

// Frees a connection in any state of construction, including one that comm_rdma_build_conn_res
// left half built. It also destroys the id, unless cm_id was set to null beforehand.
void
comm_rdma_free_conn_res(xqenv* env, rdma_conn* c)
{
    if (c == nullptr) {
        return;
    }
    const comm_rdma_funs& f = g_rdma_funs;
    if (c->cm_id != nullptr && g_rdma_ctx != nullptr) {
        // Detaches the connection under the mutex before anything is destroyed, so that a late
        // event finds a null context. The comparison leaves the context alone if it no longer
        // belongs to this connection.
        os_mutex2_enter(&g_rdma_ctx->conn_mutex);
        if (c->cm_id->context == c) {
            c->cm_id->context = nullptr;
        }
        os_mutex2_exit(&g_rdma_ctx->conn_mutex);
    }
    comm_rdma_dereg_mr(c->recv_mr);
    c->recv_mr = nullptr;
    comm_rdma_destroy_conn(env, c);
    // A completion queue cannot be destroyed while a queue pair uses it, nor a channel while a
    // queue is attached to it. Hence the order: queue pair above, then each queue before its
    // channel.
    if (c->recv_cq != nullptr) {
        f.destroy_cq(c->recv_cq);
    }
    if (c->recv_channel != nullptr) {
        f.destroy_comp_channel(c->recv_channel);
    }
    if (c->send_cq != nullptr) {
        f.destroy_cq(c->send_cq);
    }
    if (c->send_channel != nullptr) {
        f.destroy_comp_channel(c->send_channel);
    }
    os_event2_free(&c->event);
    mem_free(env, c->recv_raw);
    mem_free(env, c->recv_slots);
    mem_free(env, c->msg_ring);
    mem_free(env, c);
}

// Hands one buffer to the device for the next incoming message. The work request may live on the
// stack, as it is read during the call, but the buffer belongs to the device until its completion
// arrives.
int32_t
comm_rdma_post_recv(ibv_qp* qp, ibv_mr* mr, void* addr, uint32_t len, uint64_t wr_id)
{
    if (qp == nullptr) {
        fputs("comm_rdma_post_recv:ibv_post_recv failed, qp null\n", stderr);
        return 0;
    }
    ibv_sge sge;
    sge.addr = reinterpret_cast<uintptr_t>(addr);
    sge.length = len;
    sge.lkey = mr != nullptr ? mr->lkey : 0;
    ibv_recv_wr wr;
    memset(&wr, 0, sizeof(wr));
    wr.wr_id = wr_id;
    wr.sg_list = &sge;
    wr.num_sge = 1;
    ibv_recv_wr* bad = nullptr;
    if (g_rdma_funs.post_recv(qp, &wr, &bad) != 0) {
        int e = errno;
        fprintf(stderr, "comm_rdma_post_recv:ibv_post_recv failed,errno is %d,desc is %s\n", e,
                errtext(e));
        return 0;
    }
    return 1;
}

// Asks for a completion on every cq_mod-th send. With 100, sends 100, 200 and 300 are signaled;
// one such completion also confirms the unsignaled sends before it.
int32_t
comm_rdma_calc_signal_flag(rdma_conn* c)
{
    return c->send_num % c->cq_mod == 0 ? 1 : 0;
}

// Remembers the object of the send just posted. send_num was already raised, so send 1 goes to
// entry 0; with 128 entries, send 129 comes back to entry 0, which must have been released by
// then.
void
comm_rdma_msg_obj_reg(rdma_conn* c, void* obj, uint8_t type)
{
    comm_rdma_ring_entry* e = &c->msg_ring[(c->send_num - 1) % c->max_send_wr];
    e->obj = obj;
    e->type = type;
}

// Releases the group of sends that one completion confirmed, beginning at the oldest entry. With
// 128 entries and cq_mod 100, the call at send_num 128 starts at entry 0 and frees sends 1 to 100;
// the one at 228 starts at entry 100 and wraps round to entry 71, freeing sends 101 to 200.
void
comm_rdma_msg_obj_unreg(xqenv* env, rdma_conn* c)
{
    uint32_t n = c->cq_mod < c->max_send_wr ? c->cq_mod : c->max_send_wr;
    uint32_t i = static_cast<uint32_t>(c->send_num % c->max_send_wr);
    for (uint32_t k = 0; k < n; k++) {
        release_obj(env, &c->msg_ring[(i + k) % c->max_send_wr]);
    }
}

void
comm_rdma_ack_wait_if_necessary(xqenv* env, rdma_conn* c)
{
    // True when the send queue is full of unconfirmed sends. With max_send_wr 128 and cq_mod 100
    // it holds at send_num 128, 228, 328 and so on. At 128 the wait consumes the completion of
    // send 100, which makes room for 100 more before the next wait.
    if (c->send_num >= c->max_send_wr &&
        (c->send_num + c->cq_mod - c->max_send_wr) % c->cq_mod == 0) {
        if (comm_rdma_ack_wait(c)) {
            comm_rdma_msg_obj_unreg(env, c);
        }
    }
}

// Consumes exactly one send completion. Returns 1 if that send succeeded, and 0 on a time-out, a
// verbs error or a failed send.
int32_t
comm_rdma_ack_wait(rdma_conn* c)
{
    const comm_rdma_funs& f = g_rdma_funs;
    // The channel's next event, bounded: a connection that never completes is dead.
    int waited = 0;
    for (;;) {
        int r = comm_rdma_event_chnl_poll(c->send_channel->fd);
        if (r > 0) {
            break;
        }
        waited += kPollMs;
        if (r < 0 || waited >= kAckWaitMs) {
            int e = r < 0 ? errno : ETIMEDOUT;
            comm_rdma_say(1, "comm_rdma_ack_wait:ibv_get_cq_event failed, errno is %d,desc is %s\n",
                          e, errtext(e));
            return 0;
        }
    }
    ibv_cq* cq = nullptr;
    void* cq_ctx = nullptr;
    if (f.get_cq_event(c->send_channel, &cq, &cq_ctx) != 0) {
        int e = errno;
        comm_rdma_say(1, "comm_rdma_ack_wait:ibv_get_cq_event failed, errno is %d,desc is %s\n", e,
                      errtext(e));
        return 0;
    }
    // Each event fetched must be acknowledged, because ibv_destroy_cq blocks until all of them
    // are.
    f.ack_cq_events(cq, 1);
    // Armed again before polling. In the other order, a completion arriving between the poll and
    // the request would raise no event, and a later wait could miss it.
    if (f.req_notify_cq(cq, 0) != 0) {
        int e = errno;
        comm_rdma_say(1, "comm_rdma_ack_wait:ibv_req_notify_cq failed, errno is %d,desc is %s\n", e,
                      errtext(e));
        return 0;
    }
    // The event announced a completion; poll again a few times before giving up.
    ibv_wc wc;
    int n = 0;
    for (int i = 0; i < kAckPolls && (n = f.poll_cq(cq, 1, &wc)) == 0; i++) {
        os_thread_sleep(1);
    }
    if (n <= 0) {
        comm_rdma_say(1, "comm_rdma_ack_wait:ibv_poll_cq failed, errno is %d,desc is %s\n", ENODATA,
                      errtext(ENODATA));
        return 0;
    }
    if (wc.status != IBV_WC_SUCCESS) {
        comm_rdma_say(1, "comm_rdma_ack_wait status[%d->%s] is not IBV_WC_SUCCESS for [SEND]\n",
                      static_cast<int>(wc.status), f.wc_status_str(wc.status));
        return 0;
    }
    c->send_cq_poll_cnt++;
    return 1;
}

// Posts a single send without touching the counters or the ring. The caller must already have
// raised send_num, which becomes the request's id, and must have made sure the queue has room.
int32_t
comm_rdma_post_send_low(rdma_conn* c, ibv_mr* mr, void* addr, uint32_t len, int32_t signaled)
{
    if (c->qp == nullptr) {
        fputs("comm_rdma_post_send: ibv_post_send failed, qp null\n", stderr);
        return 0;
    }
    ibv_sge sge;
    sge.addr = reinterpret_cast<uintptr_t>(addr);
    sge.length = len;
    sge.lkey = mr != nullptr ? mr->lkey : 0;
    ibv_send_wr wr;
    memset(&wr, 0, sizeof(wr));
    wr.wr_id = c->send_num;
    wr.sg_list = &sge;
    wr.num_sge = 1;
    // The immediate value carries the message length in network byte order. The receiving side
    // reads it back with ntohl and checks it before filling a slot.
    wr.opcode = IBV_WR_SEND_WITH_IMM;
    wr.imm_data = htonl(len);
    wr.send_flags = signaled ? IBV_SEND_SIGNALED : 0;
    // Small payloads are copied into the request during the call, so the device does not read the
    // buffer later. The limit is inclusive: with max_inline 64, a message of 64 bytes is inlined
    // and one of 65 is not.
    if (c->max_inline != 0 && len <= c->max_inline) {
        wr.send_flags |= IBV_SEND_INLINE;
    }
    ibv_send_wr* bad = nullptr;
    if (g_rdma_funs.post_send(c->qp, &wr, &bad) != 0) {
        int e = errno;
        fprintf(
            stderr,
            "%s:ibv_post_send failed, conn->send_num %lld, conn->send_cq_poll_cnt %lld, errno is "
            "%d,desc is %s\n",
            "comm_rdma_post_send_low", static_cast<long long>(c->send_num),
            static_cast<long long>(c->send_cq_poll_cnt), e, errtext(e));
        return 0;
    }
    return 1;
}

// Sends one piece and takes charge of obj until the send is confirmed. With cq_mod above 1,
// confirmation comes in groups on a later call; otherwise the call waits for it. obj enters the
// ring only after a successful post, so when the post fails it is not released from here.
int32_t
comm_rdma_post_send(xqenv* env, rdma_conn* c, ibv_mr* mr, void* addr, uint32_t len, void* obj,
                    uint8_t type)
{
    if (c->cq_mod > 1) {
        // Must come before send_num is raised, since the test counts the sends already posted. It
        // frees the ring entries that the coming sends will reuse.
        comm_rdma_ack_wait_if_necessary(env, c);
        c->send_num++;
        int32_t signaled = comm_rdma_calc_signal_flag(c);
        if (!comm_rdma_post_send_low(c, mr, addr, len, signaled)) {
            return 0;
        }
        if (signaled) {
            c->send_signaled++;
        }
        comm_rdma_msg_obj_reg(c, obj, type);
        return 1;
    }
    c->send_num++;
    if (!comm_rdma_post_send_low(c, mr, addr, len, 1)) {
        return 0;
    }
    c->send_signaled++;
    comm_rdma_msg_obj_reg(c, obj, type);
    if (!comm_rdma_ack_wait(c)) {
        return 0;
    }
    // The completion has arrived, so the object can go at once. If the wait above failed, the
    // object stays in the ring until comm_rdma_destroy_conn releases it.
    release_obj(env, &c->msg_ring[(c->send_num - 1) % c->max_send_wr]);
    return 1;
}

// Returns a positive value when the channel has something to report, 0 when the time is up and a
// negative value on error. A poll interrupted by a signal is repeated with the full time, up to
// four polls in all.
int32_t
comm_rdma_event_chnl_poll(int fd)
{
    // Tested explicitly because poll ignores negative descriptors and would just time out instead
    // of failing.
    if (fd < 0) {
        return -1;
    }
    pollfd p;
    p.fd = fd;
    p.events = POLLIN | POLLERR | POLLHUP | POLLNVAL;
    p.revents = 0;
    int r = 0;
    for (int i = 0; i < 4; i++) {
        r = poll(&p, 1, kPollMs);
        if (r >= 0 || errno != EINTR) {
            break;
        }
    }
    return r;
}

// Moves finished receives into their slots. Returns 0 when the connection can no longer be used. A
// result of 1 does not promise data, as a quiet second also gives 1, so the caller has to look at
// its slot again.
int32_t
comm_rdma_post_recv_wait(rdma_conn* c)
{
    const comm_rdma_funs& f = g_rdma_funs;
    int r = comm_rdma_event_chnl_poll(c->recv_channel->fd);
    if (r < 0) {
        int e = errno;
        comm_rdma_say(
            1,
            "comm_rdma_post_recv_wait: comm_rdma_event_chnl_poll failed, errno is %d, desc is %s.\n",
            e, errtext(e));
        return 0;
    }
    if (r == 0) {
        return 1;
    }
    ibv_cq* cq = nullptr;
    void* cq_ctx = nullptr;
    if (f.get_cq_event(c->recv_channel, &cq, &cq_ctx) != 0) {
        int e = errno;
        fprintf(stderr,
                "comm_rdma_post_recv_wait:ibv_get_cq_event failed, errno is %d,desc is %s\n", e,
                errtext(e));
        return 0;
    }
    f.ack_cq_events(cq, 1);
    // Armed before the queue is drained, so that a message arriving during the drain either is
    // found by the loop or raises a new event.
    if (f.req_notify_cq(cq, 0) != 0) {
        int e = errno;
        fprintf(stderr,
                "comm_rdma_post_recv_wait:ibv_req_notify_cq failed, errno is %d,desc is %s\n", e,
                errtext(e));
        return 0;
    }
    ibv_wc wc[kPollBatch];
    // One event can stand for several completions, so the queue is read until it is empty. Entries
    // left behind would lie there unannounced until another message came in.
    for (;;) {
        int n = f.poll_cq(cq, kPollBatch, wc);
        if (n < 0) {
            int e = errno;
            fprintf(stderr,
                    "comm_rdma_post_recv_wait:ibv_poll_cq_fun failed, errno is %d,desc is %s\n", e,
                    errtext(e));
            return 0;
        }
        if (n == 0) {
            return 1;
        }
        for (int i = 0; i < n; i++) {
            if (wc[i].status != IBV_WC_SUCCESS) {
                elog_report_ex(ELOG_WARNING,
                               "comm_rdma_post_recv_wait status[%d->%s] is not IBV_WC_SUCCESS for "
                               "[RECV], conn->copy_rcnt[%d]\n",
                               static_cast<int>(wc[i].status), f.wc_status_str(wc[i].status),
                               static_cast<int>(c->copy_rcnt));
                return 0;
            }
            // The peer's length: never more than a block, nor than what arrived.
            uint32_t len = ntohl(wc[i].imm_data);
            if (len > c->block_size || len > wc[i].byte_len) {
                elog_report_ex(ELOG_WARNING,
                               "comm_rdma_post_recv_wait: received length %u exceeds the block",
                               len);
                return 0;
            }
            // Completions arrive in the order the receives were posted, so the running count finds
            // the slot. It cannot overtake a slot that is still being read, because such a slot
            // has not been reposted.
            comm_rdma_slot* s = &c->recv_slots[c->recv_cnt % c->max_recv_wr];
            // The offset is reset before the length is set, since a non-zero length is what makes
            // take_slot treat the slot as filled.
            os_interlock_set(&s->off, 0);
            os_interlock_set(&s->len, static_cast<int32_t>(len));
            c->recv_cnt++;
        }
    }
}

// Makes the port speak over this connection. The id pointer travels in the vio's integer socket
// field, from which conn_of and viordma_close cast it back.
int32_t
comm_rdma_comm_port_init(rdma_cm_id* cm_id, comm_port* port)
{
    if (xq_net_init(port) == 0) {
        return 0;
    }
    xq_vio_setsocket(&port->vio, static_cast<int64_t>(reinterpret_cast<intptr_t>(cm_id)));
    port->vio.rdma_conn_res = cm_id->context;
    return 1;
}

// Client connect. It resolves the addresses, creates the id and its resources, starts address
// resolution and then waits for the connection's event, while the further steps are driven by
// connection-manager events. Returns 1 with the port ready, or 0 with everything made here
// released.
int32_t
comm_rdma_server_connect_port(xqenv* env, comm_port* port, const char* self_ip, const char* host,
                              uint16_t port_no, int32_t report, uint32_t type)
{
    const comm_rdma_funs& f = g_rdma_funs;
    if (!comm_rdma_load_libs() || !comm_rdma_build_conn_mgr(report)) {
        return 0;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* self = nullptr;
    if (self_ip != nullptr && self_ip[0] != '\0' &&
        getaddrinfo(self_ip, nullptr, &hints, &self) != 0) {
        comm_rdma_say(
            report,
            "comm_rdma_server_connect_port cannot get the address information, self_ip is %s.\n",
            self_ip);
        return 0;
    }
    // A missing or empty host means the local machine, and port number 0 means 5236.
    const char* h = host != nullptr && host[0] != '\0' ? host : "127.0.0.1";
    char service[16];
    snprintf(service, sizeof(service), "%u", port_no != 0 ? port_no : 5236u);
    addrinfo* res = nullptr;
    if (getaddrinfo(h, service, &hints, &res) != 0 || res == nullptr) {
        comm_rdma_say(
            report,
            "comm_rdma_server_connect_port cannot get the address information, server name is %s, "
            "port is %s.\n",
            h, service);
        if (self != nullptr) {
            freeaddrinfo(self);
        }
        return 0;
    }
    int32_t rc = 0;
    rdma_cm_id* id = nullptr;
    rdma_conn* c = nullptr;
    if (f.create_id(g_rdma_ctx->cm_channel, &id, nullptr,
                    static_cast<rdma_port_space>(COMM_RDMA_PORT_SPACE_TCP)) != 0) {
        int e = errno;
        fprintf(
            stderr,
            "comm_rdma_server_connect_port: rdma_create_id failed,%25sserver name is %s, port is "
            "%s, errno is %d, desc is %s.\n",
            "", h, service, e, errtext(e));
        if (report == 1) {
            elog_report_ex(
                ELOG_WARNING,
                "comm_rdma_server_connect_port: rdma_create_id failed,%35sserver name is %s, "
                "port is %s, errno is %d, desc is %s.\n",
                "", h, service, e, errtext(e));
        }
    } else {
        if (self != nullptr) {
            (void)f.bind_addr(id, self->ai_addr);
        }
        // The resources are attached to the id before address resolution starts, because the
        // events that follow find the connection through the id's context.
        c = comm_rdma_alloc_conn_res(env, id, type);
        if (c == nullptr) {
            f.destroy_id(id);
        } else if (f.resolve_addr(id, nullptr, res->ai_addr,
                                  static_cast<int>(port->conn_timeout)) != 0) {
            int e = errno;
            comm_rdma_say(
                report,
                "comm_rdma_server_connect_port: rdma_resolve_addr failed, self_ip %s, server name is "
                "%s, port is %s, errno is %d, desc is %s.\n",
                self_ip != nullptr ? self_ip : "", h, service, e, errtext(e));
            // The resources go without the id, which is destroyed on its own.
            c->cm_id = nullptr;
            id->context = nullptr;
            comm_rdma_free_conn_res(env, c);
            f.destroy_id(id);
        } else {
            // The connection manager decides; the wait is bounded by the port's
            // connect time-out (none given: the default of the layer).
            uint32_t limit = port->conn_timeout != 0 ? port->conn_timeout : 10000;
            // The event only says that the attempt has ended; the connected flag tells whether it
            // succeeded. Both are needed, as a refusal can end the wait early too.
            bool decided = os_event2_wait_timeout(&c->event, limit) == 1;
            if (decided && os_interlock_read(&c->connected) == 1) {
                rc = comm_rdma_comm_port_init(id, port);
            }
            // Reached after a time-out, a refusal or a failed port set-up. The port is marked
            // closed with no socket, so that viordma_close and conn_of do not follow the id that
            // has just been destroyed.
            if (rc != 1) {
                // A late event finds the id without resources (see free_conn_res).
                comm_rdma_free_conn_res(env, c);
                port->vio.kind = VIO_KIND_CLOSED;
                port->vio.sock = 0;
                port->vio.rdma_conn_res = nullptr;
                rc = 0;
            }
        }
    }
    freeaddrinfo(res);
    if (self != nullptr) {
        freeaddrinfo(self);
    }
    return rc;
}

// Sets what the following viordma_send calls use: a region already registered for the data, and an
// object to be released once the data is confirmed. The values stay in the vio until
// comm_rdma_send_mr_reset, so a second send before that would attach the same object again.
void
comm_rdma_send_mr_set(xqenv* env, comm_port* port, ibv_mr* mr, void* obj, uint8_t type)
{
    port->vio.rdma_send_mr = mr;
    port->vio.rdma_send_obj = obj;
    port->vio.rdma_send_obj_type = type;
    port->vio.rdma_send_env = env;
}

// With the region back to null, viordma_send registers the caller's buffer itself.
void
comm_rdma_send_mr_reset(comm_port* port)
{
    port->vio.rdma_send_mr = nullptr;
    port->vio.rdma_send_obj = nullptr;
    port->vio.rdma_send_obj_type = 0;
    port->vio.rdma_send_env = nullptr;
}

int32_t
viordma_error(void)
{
    return errno;
}

int32_t
viordma_recv(vio* v, void* buf, uint32_t len)
{
    // A buffer smaller than a block is served in parts, never overrun.
    return recv_common(v, buf, len);
}

int32_t
viordma_recv_with_offset(vio* v, void* buf, uint32_t len)
{
    return recv_common(v, buf, len);
}

// Answers 1 without looking at the connection or touching buf, so the result does not tell whether
// data is waiting.
int32_t
viordma_peek(vio* v, void* buf, uint32_t len)
{
    (void)v;
    (void)buf;
    (void)len;
    return 1;
}

// Cuts the data into pieces of at most one block, because a receive slot holds no more. With a
// block of 29696, 70000 bytes go out as 29696, 29696 and 10608. Returns the full len or -1, never
// a partial count, even if some pieces were already posted.
int32_t
viordma_send(vio* v, void* data, uint32_t len)
{
    rdma_conn* c = conn_of(v);
    if (c == nullptr) {
        return -1;
    }
    auto* mr = static_cast<ibv_mr*>(v->rdma_send_mr);
    ibv_mr* own = nullptr;
    if (mr == nullptr) {
        if (!comm_rdma_reg_mr(data, len, &own)) {
            c->err_code = COMM_RDMA_ERR_REG_MR;
            return -1;
        }
        mr = own;
    }
    auto* env = static_cast<xqenv*>(v->rdma_send_env);
    auto* p = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    int32_t rc = static_cast<int32_t>(len);
    do {
        uint32_t piece = len - done < c->block_size ? len - done : c->block_size;
        // The object covers the whole buffer, so it goes with the last piece alone. Attached to an
        // earlier one, it could be released while later pieces were still being sent.
        bool last = done + piece == len;
        if (!comm_rdma_post_send(env, c, mr, p + done, piece, last ? v->rdma_send_obj : nullptr,
                                 v->rdma_send_obj_type)) {
            rc = -1;
            break;
        }
        done += piece;
    } while (done < len);
    if (own != nullptr) {
        comm_rdma_dereg_mr(own);
    }
    return rc;
}

// There is no TCP socket to set options on. This and the similar operations below accept the call
// and change nothing, so that callers can treat each kind of vio alike.
int32_t
viordma_setkeepalive(vio* v, int32_t on)
{
    (void)v;
    (void)on;
    return 0;
}

int32_t
viordma_setnodelay(vio* v)
{
    (void)v;
    return 0;
}

int32_t
viordma_reset_linger(vio* v)
{
    (void)v;
    return 0;
}

// Has no effect: the waits of this transport are bounded by the constants at the top, not by the
// vio.
void
viordma_settimeout(vio* v, int32_t which, uint32_t ms)
{
    (void)v;
    (void)which;
    (void)ms;
}

void
viordma_free(vio* v)
{
    (void)v;
}

// Writes the peer's address as text; ip_out must have room for VIO_IP_LEN bytes, and port_out may
// be null. Returns 1 when the vio is closed. An address that is neither IPv4 nor IPv6 gives an
// empty text and port 0, still with result 0.
int32_t
viordma_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac)
{
    (void)with_mac;
    if (v->sock == 0) {
        return 1;
    }
    auto* id = reinterpret_cast<rdma_cm_id*>(v->sock);
    const sockaddr* sa = &id->route.addr.dst_addr;
    char text[1025] = "";
    uint16_t port = 0;
    if (sa->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        port = ntohs(in->sin_port);
    } else if (sa->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        port = ntohs(in6->sin6_port);
    }
    // The text is cut to the caller's buffer, leaving one byte for the terminator.
    size_t n = strnlen(text, VIO_IP_LEN - 1);
    memcpy(ip_out, text, n);
    ip_out[n] = '\0';
    if (port_out != nullptr) {
        *port_out = port;
    }
    return 0;
}

int32_t
viordma_close(vio* v)
{
    if (v->kind == VIO_KIND_CLOSED || v->sock == 0) {
        return 0;
    }
    auto* id = reinterpret_cast<rdma_cm_id*>(v->sock);
    // The vio is marked closed before the disconnect starts. A repeated close then returns at
    // once, and conn_of no longer reaches the connection being taken down.
    v->kind = VIO_KIND_CLOSED;
    v->sock = 0;
    comm_rdma_real_disconnect(id);
    return 0;
}

}  // extern "C"
