// A test stand-in for libibverbs.so.1 with one device ("fakerxe0"), built against
// rdma-core's headers so the structures are the real ones. Queue pairs are joined
// in memory by the stand-in librdmacm (both ends live in the test's process): a
// SEND-with-immediate copies its gathered bytes into the peer's oldest posted
// receive and completes it with the immediate value; completion channels are
// pipes that carry one byte per notified completion. The inline operations
// (post_send, post_recv, poll_cq, req_notify_cq) sit in the context's table.
// FAKE_VERBS_NO_DEVICE=1 in the environment makes the device list empty; the
// FAKE_NO_QUERY_DEVICE build leaves ibv_query_device out.
#include "fake_verbs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#undef ibv_reg_mr
#undef ibv_get_device_list

namespace {

// Guards the queues, the pairing and the counters. notify, push, deliver and flush expect it to be
// held already and must not lock it, since std::mutex is not recursive; the op_ functions and the
// exported calls take it themselves.
std::mutex g_mu;

// The public structure comes first in this and the other Fake types, so that the caller's pointer
// can be cast back to the whole record.
struct FakeChannel {
    ibv_comp_channel ch;
    int wfd;
    // The completion queue that ibv_get_cq_event reports. There is room for one, so a later
    // ibv_create_cq on the same channel replaces it.
    ibv_cq* cq;
};

struct FakeCq {
    ibv_cq cq;
    std::deque<ibv_wc> q;
    // One request for a notification, set by op_req_notify_cq and used up by the first completion
    // that is notified.
    bool armed;
};

// A posted receive. It borrows the caller's buffer, which has to stay valid until the receive
// completes.
struct Posted {
    uint64_t wr_id;
    uint8_t* addr;
    uint32_t len;
};

struct FakeQp {
    ibv_qp qp;
    FakeQp* peer;
    std::deque<Posted> recvs;
    // Messages sent to this queue pair that have found no posted receive yet. Because they wait
    // here, a send does not fail when the receiver is behind.
    std::deque<std::pair<std::vector<uint8_t>, uint32_t>> waiting;  // bytes, immediate
    bool sig_all;
};

ibv_device g_dev;
ibv_device* g_list[2];
ibv_context* g_ctx;
uint32_t g_lkey;
uint32_t g_next_imm;
std::vector<uint32_t> g_sizes;

FakeCq*
fcq(ibv_cq* cq)
{
    return reinterpret_cast<FakeCq*>(cq);
}

FakeQp*
fqp(ibv_qp* qp)
{
    return reinterpret_cast<FakeQp*>(qp);
}

void
notify(FakeCq* c)
{
    // One byte per arming, not per completion: if three completions arrive after one request, the
    // first writes a byte and the other two only queue. A reader therefore has to poll until the
    // queue is empty and then ask for the next notification.
    if (c->armed && !c->q.empty() && c->cq.channel != nullptr) {
        c->armed = false;
        auto* ch = reinterpret_cast<FakeChannel*>(c->cq.channel);
        uint8_t one = 1;
        (void)!write(ch->wfd, &one, 1);
    }
}

void
push(ibv_cq* cq, const ibv_wc& wc)
{
    FakeCq* c = fcq(cq);
    c->q.push_back(wc);
    notify(c);
}

// Delivers waiting sends into posted receives. Under g_mu.
void
deliver(FakeQp* to)
{
    // Oldest message meets oldest receive until either side runs out. Both op_post_send and
    // op_post_recv end up here, so it does not matter which of the two came first.
    while (!to->waiting.empty() && !to->recvs.empty()) {
        // The bytes are moved out before pop_front destroys the entry that held them.
        auto [bytes, imm] = std::move(to->waiting.front());
        to->waiting.pop_front();
        Posted r = to->recvs.front();
        to->recvs.pop_front();
        ibv_wc wc;
        memset(&wc, 0, sizeof(wc));
        wc.wr_id = r.wr_id;
        wc.opcode = IBV_WC_RECV;
        wc.qp_num = to->qp.qp_num;
        wc.wc_flags = IBV_WC_WITH_IMM;
        wc.imm_data = imm;
        wc.byte_len = static_cast<uint32_t>(bytes.size());
        // A message longer than the buffer uses up the receive but copies nothing. With 100 bytes
        // sent into a buffer of 64, the receiver gets a length error with byte_len 100, while the
        // sender's own completion still says success.
        if (bytes.size() > r.len) {
            wc.status = IBV_WC_LOC_LEN_ERR;
        } else {
            memcpy(r.addr, bytes.data(), bytes.size());
            wc.status = IBV_WC_SUCCESS;
        }
        push(to->qp.recv_cq, wc);
    }
}

// Completes the posted receives with a flush error, oldest first, so that the owner gets each
// wr_id back and can release its buffer. Needs g_mu.
void
flush(FakeQp* q)
{
    while (!q->recvs.empty()) {
        Posted r = q->recvs.front();
        q->recvs.pop_front();
        ibv_wc wc;
        memset(&wc, 0, sizeof(wc));
        wc.wr_id = r.wr_id;
        wc.status = IBV_WC_WR_FLUSH_ERR;
        wc.opcode = IBV_WC_RECV;
        push(q->qp.recv_cq, wc);
    }
}

int
op_post_send(ibv_qp* qp, ibv_send_wr* wr, ibv_send_wr** bad)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeQp* q = fqp(qp);
    for (; wr != nullptr; wr = wr->next) {
        // A queue pair can send only while it is joined. On refusal bad names the first request
        // that was not sent; those before it in the chain have already been delivered or queued.
        if (q->peer == nullptr ||
            (wr->opcode != IBV_WR_SEND_WITH_IMM && wr->opcode != IBV_WR_SEND)) {
            *bad = wr;
            return EINVAL;
        }
        std::vector<uint8_t> bytes;
        // Gathers the pieces into one message: entries of 16 and 100 bytes arrive as 116. Since
        // the bytes are copied, the sender's buffers are no longer needed once the call returns.
        for (int i = 0; i < wr->num_sge; i++) {
            const auto* p = reinterpret_cast<const uint8_t*>(wr->sg_list[i].addr);
            bytes.insert(bytes.end(), p, p + wr->sg_list[i].length);
        }
        g_sizes.push_back(static_cast<uint32_t>(bytes.size()));
        // The immediate value travels in network order as the caller stored it. The test's
        // replacement is given in host order, hence the htonl, and it applies to one send only.
        uint32_t imm = wr->imm_data;
        if (g_next_imm != 0) {
            imm = htonl(g_next_imm);
            g_next_imm = 0;
        }
        // Delivery runs on the sender's thread, so a waiting receive completes before the sender's
        // own completion is queued.
        q->peer->waiting.emplace_back(std::move(bytes), imm);
        deliver(q->peer);
        if ((wr->send_flags & IBV_SEND_SIGNALED) != 0 || q->sig_all) {
            ibv_wc wc;
            memset(&wc, 0, sizeof(wc));
            wc.wr_id = wr->wr_id;
            wc.status = IBV_WC_SUCCESS;
            wc.opcode = IBV_WC_SEND;
            wc.qp_num = qp->qp_num;
            push(qp->send_cq, wc);
        }
    }
    return 0;
}

int
op_post_recv(ibv_qp* qp, ibv_recv_wr* wr, ibv_recv_wr** bad)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeQp* q = fqp(qp);
    for (; wr != nullptr; wr = wr->next) {
        // Posted holds a single address and length, so a receive has to have exactly one buffer.
        if (wr->num_sge != 1) {
            *bad = wr;
            return EINVAL;
        }
        q->recvs.push_back(Posted{wr->wr_id, reinterpret_cast<uint8_t*>(wr->sg_list[0].addr),
                                  wr->sg_list[0].length});
    }
    // Picks up messages that arrived while no receive was posted.
    deliver(q);
    return 0;
}

int
op_poll_cq(ibv_cq* cq, int n, ibv_wc* wc)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeCq* c = fcq(cq);
    int k = 0;
    // Never waits: it returns between 0 and n completions, oldest first, and leaves the rest
    // queued.
    while (k < n && !c->q.empty()) {
        wc[k++] = c->q.front();
        c->q.pop_front();
    }
    return k;
}

int
op_req_notify_cq(ibv_cq* cq, int)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeCq* c = fcq(cq);
    c->armed = true;
    // Completions already queued trigger the notification at once. Without this, one that arrived
    // between the caller's last poll and the arming would leave the reader asleep.
    notify(c);
    return 0;
}

}  // namespace

extern "C" {

FAKE_API ibv_device**
ibv_get_device_list(int* n)
{
    const char* none = getenv("FAKE_VERBS_NO_DEVICE");
    if (none != nullptr && none[0] == '1') {
        *n = 0;
        // The list ends with a null entry in both cases, so callers can use either the count or
        // the terminator.
        g_list[0] = nullptr;
        return g_list;
    }
    strcpy(g_dev.name, "fakerxe0");
    g_list[0] = &g_dev;
    g_list[1] = nullptr;
    *n = 1;
    return g_list;
}

FAKE_API const char*
ibv_get_device_name(ibv_device* dev)
{
    return dev->name;
}

FAKE_API ibv_context*
fake_verbs_context(void)
{
    std::lock_guard<std::mutex> g(g_mu);
    // One context for the whole process, made on first use and never freed. ibv_open_device and
    // the fake librdmacm both hand out this same pointer, so objects made through either belong to
    // one device.
    if (g_ctx == nullptr) {
        g_ctx = static_cast<ibv_context*>(calloc(1, sizeof(ibv_context)));
        strcpy(g_dev.name, "fakerxe0");
        g_ctx->device = &g_dev;
        // The inline wrappers in verbs.h call through this table, so these four operations need no
        // exported symbols.
        g_ctx->ops.post_send = op_post_send;
        g_ctx->ops.post_recv = op_post_recv;
        g_ctx->ops.poll_cq = op_poll_cq;
        g_ctx->ops.req_notify_cq = op_req_notify_cq;
        g_ctx->num_comp_vectors = 1;
        g_ctx->cmd_fd = -1;
        g_ctx->async_fd = -1;
    }
    return g_ctx;
}

FAKE_API ibv_context*
ibv_open_device(ibv_device*)
{
    return fake_verbs_context();
}

#ifndef FAKE_NO_QUERY_DEVICE
FAKE_API int
ibv_query_device(ibv_context*, ibv_device_attr* attr)
{
    // Everything except the three limits below reads as zero.
    memset(attr, 0, sizeof(*attr));
    attr->max_qp_wr = 4096;
    attr->max_cqe = 65536;
    attr->max_sge = 4;
    return 0;
}
#endif

FAKE_API ibv_pd*
ibv_alloc_pd(ibv_context* ctx)
{
    auto* pd = static_cast<ibv_pd*>(calloc(1, sizeof(ibv_pd)));
    if (pd != nullptr) {
        pd->context = ctx;
    }
    return pd;
}

FAKE_API int
ibv_dealloc_pd(ibv_pd* pd)
{
    free(pd);
    return 0;
}

FAKE_API ibv_mr*
ibv_reg_mr(ibv_pd* pd, void* addr, size_t length, int)
{
    auto* mr = static_cast<ibv_mr*>(calloc(1, sizeof(ibv_mr)));
    if (mr != nullptr) {
        std::lock_guard<std::mutex> g(g_mu);
        mr->context = pd->context;
        mr->pd = pd;
        mr->addr = addr;
        mr->length = length;
        // Incremented before use, so the first key is 1. The keys are only handed out: sends and
        // receives work from the addresses and do not check them.
        mr->lkey = ++g_lkey;
        mr->rkey = mr->lkey;
    }
    return mr;
}

FAKE_API int
ibv_dereg_mr(ibv_mr* mr)
{
    free(mr);
    return 0;
}

FAKE_API ibv_comp_channel*
ibv_create_comp_channel(ibv_context* ctx)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return nullptr;
    }
    auto* ch = new FakeChannel{};
    ch->ch.context = ctx;
    ch->ch.fd = fds[0];
    ch->wfd = fds[1];
    return &ch->ch;
}

FAKE_API int
ibv_destroy_comp_channel(ibv_comp_channel* channel)
{
    auto* ch = reinterpret_cast<FakeChannel*>(channel);
    close(ch->ch.fd);
    close(ch->wfd);
    delete ch;
    return 0;
}

FAKE_API ibv_cq*
ibv_create_cq(ibv_context* ctx, int cqe, void* cq_context, ibv_comp_channel* channel, int)
{
    auto* c = new FakeCq{};
    c->cq.context = ctx;
    c->cq.channel = channel;
    c->cq.cq_context = cq_context;
    c->cq.cqe = cqe;
    if (channel != nullptr) {
        reinterpret_cast<FakeChannel*>(channel)->cq = &c->cq;
    }
    return &c->cq;
}

FAKE_API int
ibv_destroy_cq(ibv_cq* cq)
{
    std::lock_guard<std::mutex> g(g_mu);
    // Queue pairs keep raw pointers to their completion queues, and destroying or breaking one
    // pushes flush errors into the peer's receive queue as well. A completion queue has to outlive
    // both ends that use it.
    delete fcq(cq);
    return 0;
}

FAKE_API int
ibv_get_cq_event(ibv_comp_channel* channel, ibv_cq** cq, void** cq_context)
{
    auto* ch = reinterpret_cast<FakeChannel*>(channel);
    uint8_t one = 0;
    // Takes one notification byte and waits for it if the pipe is empty. g_mu is not held here,
    // because notify needs it held to write that byte.
    if (read(ch->ch.fd, &one, 1) != 1 || ch->cq == nullptr) {
        return -1;
    }
    *cq = ch->cq;
    *cq_context = ch->cq->cq_context;
    return 0;
}

// Events are not counted, so there is nothing to acknowledge.
FAKE_API void
ibv_ack_cq_events(ibv_cq*, unsigned int)
{}

FAKE_API const char*
ibv_wc_status_str(enum ibv_wc_status status)
{
    switch (status) {
    case IBV_WC_SUCCESS:
        return "success";
    case IBV_WC_LOC_LEN_ERR:
        return "local length error";
    case IBV_WC_WR_FLUSH_ERR:
        return "Work Request Flushed Error";
    default:
        return "error";
    }
}

FAKE_API ibv_qp*
fake_verbs_create_qp(ibv_pd* pd, ibv_qp_init_attr* attr)
{
    auto* q = new FakeQp{};
    static uint32_t next_num = 100;
    std::lock_guard<std::mutex> g(g_mu);
    q->qp.context = pd->context;
    q->qp.pd = pd;
    q->qp.send_cq = attr->send_cq;
    q->qp.recv_cq = attr->recv_cq;
    q->qp.qp_type = attr->qp_type;
    q->qp.qp_num = next_num++;
    // The queue pair starts ready to send, with no state changes for the caller to make. Receives
    // can be posted at once, but sends are refused until fake_verbs_join gives it a peer.
    q->qp.state = IBV_QPS_RTS;
    q->sig_all = attr->sq_sig_all != 0;
    return &q->qp;
}

FAKE_API void
fake_verbs_destroy_qp(ibv_qp* qp)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeQp* q = fqp(qp);
    // The surviving end is unlinked first, so it no longer points at the deleted one, and its
    // posted receives then complete with flush errors. Receives posted on the destroyed end
    // disappear without completions.
    if (q->peer != nullptr) {
        q->peer->peer = nullptr;
        flush(q->peer);
    }
    delete q;
}

FAKE_API void
fake_verbs_join(ibv_qp* a, ibv_qp* b)
{
    std::lock_guard<std::mutex> g(g_mu);
    fqp(a)->peer = fqp(b);
    fqp(b)->peer = fqp(a);
}

FAKE_API void
fake_verbs_break(ibv_qp* a)
{
    std::lock_guard<std::mutex> g(g_mu);
    FakeQp* q = fqp(a);
    if (q->peer != nullptr) {
        q->peer->peer = nullptr;
        flush(q->peer);
        q->peer = nullptr;
    }
    // Runs with or without a peer, so breaking a queue pair that was never joined still returns
    // its posted receives.
    flush(q);
}

FAKE_API void
fake_verbs_next_imm(uint32_t imm_host_order)
{
    std::lock_guard<std::mutex> g(g_mu);
    g_next_imm = imm_host_order;
}

FAKE_API size_t
fake_verbs_send_sizes(uint32_t* out, size_t n)
{
    std::lock_guard<std::mutex> g(g_mu);
    // Copies at most n sizes, oldest first, and then forgets the whole record: with five sends
    // recorded and n of 3, the other two sizes are gone. The record covers all queue pairs
    // together.
    size_t k = g_sizes.size() < n ? g_sizes.size() : n;
    for (size_t i = 0; i < k; i++) {
        out[i] = g_sizes[i];
    }
    g_sizes.clear();
    return k;
}

}  // extern "C"
