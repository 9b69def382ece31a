// The reconnection decisions of a direct load: whether a lost connection may be
// taken up again and the sent nodes resent, whether send threads keep what they
// sent since the last commit, and the resending of the kept nodes ahead of
// everything queued after them.
#include "fldr_send.h"

namespace {

// The codes by which the call interface and the server report a lost connection.
constexpr int32_t kLossCodes[] = {-70066, -70065, -70028, -70025, -70019, -65069, -65031,
                                  -10052, -9418,  -7182,  -6506,  -6407,  -6020,  -6010,
                                  -3840,  -3833,  -656,   -654,   -653,   -519,   -518};

bool
is_loss(int32_t code)
{
    for (int32_t c : kLossCodes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

// Huge tables and COMMIT_OPTION 1 commit on the server as they go: what was sent
// cannot be sent again.
bool
may_resend(const fldr_inst* inst)
{
    return inst->table.huge_type <= 0 && inst->huge_sub_flag == 0 && inst->opts.commit_option != 1;
}

void
push_first(fldr_node_list* l, fldr_send_node* n)
{
    n->prev = nullptr;
    n->next = l->first;
    if (l->first != nullptr) {
        l->first->prev = n;
    } else {
        l->last = n;
    }
    l->first = n;
    l->count++;
}

fldr_send_node*
take_last(fldr_node_list* l)
{
    fldr_send_node* n = l->last;
    if (n == nullptr) {
        return nullptr;
    }
    l->last = n->prev;
    if (l->last != nullptr) {
        l->last->next = nullptr;
    } else {
        l->first = nullptr;
    }
    n->prev = n->next = nullptr;
    l->count--;
    return n;
}

}  // namespace

extern "C" {

int32_t
fldr_need_reconn(fldr_inst* inst, int32_t native_code)
{
    if (inst == nullptr || inst->opts.reconn <= 0 || !is_loss(native_code)) {
        return 0;
    }
    fldr_inst_enter(inst);
    inst->reconn_flag = 1;
    fldr_inst_exit(inst);
    if (may_resend(inst)) {
        return 1;
    }
    // The load run may repeat the whole load; this one ends here.
    fldr_inst_stop(inst);
    return 0;
}

int32_t
fldr_need_keep_send_node(fldr_inst* inst)
{
    return inst->server_mode != 0 || (inst->opts.reconn > 0 && inst->opts.commit_option == 0) ? 1
                                                                                              : 0;
}

void
fldr_resend_keep_node_list(fldr_send_ep* ep, fldr_node_list* keep)
{
    auto* queues = static_cast<fldr_node_list*>(ep->queues);
    if (keep == nullptr) {
        return;
    }
    if (queues == nullptr || ep->n_lists == 0) {
        fldr_keep_node_free_all(ep->sys, keep);
        return;
    }
    // Newest first to the oldest end: the kept nodes stand at the front of their
    // queues in the order they were first sent.
    while (fldr_send_node* n = take_last(keep)) {
        fldr_node_list* q = &queues[n->thread_no < ep->n_lists ? n->thread_no : 0];
        os_mutex2_enter(&q->mutex);
        push_first(q, n);
        os_mutex2_exit(&q->mutex);
    }
    os_event2_set(&ep->event);
}

}  // extern "C"
