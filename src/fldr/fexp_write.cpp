// The export's write nodes: five per endpoint, their free, parked and used lists,
// the rule that hands a node on, and the column-name heading.
#include <string.h>

#include "fexp_int.h"

using namespace fexp;

extern "C" {

int32_t
fexp_crt_write_sys(fexp_tsk_sys* ts, uint32_t nodes_per_ep)
{
    fldr_inst* inst = ts->inst;
    auto* sys = static_cast<fexp_write_sys*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fexp_write_sys), __FILE__, __LINE__));
    if (sys == nullptr) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memset(sys, 0, sizeof(*sys));
    ts->write_sys = sys;
    sys->node_size = static_cast<uint32_t>(ts->row_text_size) > FEXP_NODE_MIN
                         ? static_cast<uint32_t>(ts->row_text_size)
                         : FEXP_NODE_MIN;
    sys->n_nodes = nodes_per_ep * ts->n_eps;
    sys->nodes = static_cast<fexp_write_node*>(fldr_mem_alloc(
        env(), ts->mem, sizeof(fexp_write_node) * (sys->n_nodes + 1u), __FILE__, __LINE__));
    if (sys->nodes == nullptr) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memset(sys->nodes, 0, sizeof(fexp_write_node) * (sys->n_nodes + 1u));
    os_mutex2_create(&sys->free_mutex);
    os_mutex2_create(&sys->used_mutex);
    os_semaphore_create2(&sys->used_sema, 0);
    os_event2_create(&sys->end_event);
    os_event2_reset(&sys->end_event);
    sys->built = 1;
    const bool limited = inst->opts.out_file_rows != 0 || inst->opts.out_file_size != 0;
    for (uint16_t e = 0; e < ts->n_eps; e++) {
        fexp_ep* ep = &ts->eps[e];
        for (uint32_t k = 0; k < nodes_per_ep; k++) {
            fexp_write_node* node = &sys->nodes[e * nodes_per_ep + k];
            node->buf = static_cast<char*>(
                fldr_mem_alloc(env(), ts->mem, sys->node_size, __FILE__, __LINE__));
            if (node->buf == nullptr) {
                return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            }
            if (limited) {
                node->row_ends_cap = inst->opts.out_file_rows != 0
                                         ? static_cast<uint32_t>(inst->opts.out_file_rows) + 1
                                         : 1024;
                node->row_ends = static_cast<uint32_t*>(fldr_mem_alloc(
                    env(), nullptr, sizeof(uint32_t) * node->row_ends_cap, __FILE__, __LINE__));
                if (node->row_ends == nullptr) {
                    return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
                }
                node->row_ends[0] = 0;
            }
            node->ep = ep;
            node->file = ep->file;
            push(ep->write_free, node);
            os_semaphore_v(&ep->write_sema);
        }
    }
    return 0;
}

void
fexp_free_write_sys(fexp_tsk_sys* ts)
{
    fexp_write_sys* sys = ts->write_sys;
    if (sys == nullptr) {
        return;
    }
    for (uint32_t i = 0; sys->nodes != nullptr && i < sys->n_nodes; i++) {
        fldr_mem_free(env(), ts->mem, sys->nodes[i].buf);
        fldr_mem_free(env(), ts->mem, sys->nodes[i].row_ends);
    }
    if (sys->built == 1) {
        os_mutex2_free(&sys->free_mutex);
        os_mutex2_free(&sys->used_mutex);
        os_semaphore_free(&sys->used_sema);
        os_event2_free(&sys->end_event);
    }
    fldr_mem_free(env(), ts->mem, sys->nodes);
    fldr_mem_free(env(), ts->mem, sys);
    ts->write_sys = nullptr;
}

fexp_write_node*
fexp_get_free_write_node(fexp_write_sys* sys, fexp_ep* ep)
{
    for (;;) {
        os_semaphore_p(&ep->write_sema, 0);
        os_mutex2_enter(&sys->free_mutex);
        fexp_write_node* node = pop(ep->write_free);
        if (node == nullptr) {
            // Only a parked node was counted: it stays for its next taker.
            os_mutex2_exit(&sys->free_mutex);
            os_semaphore_v(&ep->write_sema);
            os_thread_sleep(1);
            continue;
        }
        os_mutex2_exit(&sys->free_mutex);
        return node;
    }
}

fexp_write_node*
fexp_get_ep_cur_write_node(fexp_write_sys* sys, fexp_ep* ep)
{
    os_semaphore_p(&ep->write_sema, 0);
    os_mutex2_enter(&sys->free_mutex);
    fexp_write_node* node = pop(ep->write_cur);
    if (node == nullptr) {
        node = pop(ep->write_free);
    }
    os_mutex2_exit(&sys->free_mutex);
    return node;
}

void
fexp_set_ep_cur_write_node(fexp_write_sys* sys, fexp_write_node* node)
{
    give(&sys->free_mutex, node->ep->write_cur, node, &node->ep->write_sema);
}

void
fexp_set_write_node_used(fexp_write_sys* sys, fexp_write_node* node)
{
    os_mutex2_enter(&sys->used_mutex);
    const bool stopping = sys->stopping != 0;
    if (!stopping) {
        push(sys->used, node);
    }
    os_mutex2_exit(&sys->used_mutex);
    if (stopping) {
        fexp_set_write_node_free(sys, node);
        return;
    }
    os_semaphore_v(&sys->used_sema);
}

void
fexp_stop_write_sys(fexp_tsk_sys* ts)
{
    fexp_write_sys* sys = ts->write_sys;
    if (sys == nullptr || sys->built != 1) {
        return;
    }
    os_mutex2_enter(&sys->used_mutex);
    sys->stopping = 1;
    fexp_write_list taken = sys->used;
    sys->used = {};
    os_mutex2_exit(&sys->used_mutex);
    while (fexp_write_node* node = pop(taken)) {
        os_semaphore_p(&sys->used_sema, 0);
        fexp_set_write_node_free(sys, node);
    }
    os_event2_set(&sys->end_event);
}

fexp_write_node*
fexp_get_used_write_node(fexp_write_sys* sys)
{
    return take(&sys->used_sema, &sys->used_mutex, sys->used);
}

void
fexp_set_write_node_free(fexp_write_sys* sys, fexp_write_node* node)
{
    node->used = 0;
    node->n_rows = 0;
    node->limit_flag = 0;
    if (node->row_ends != nullptr) {
        node->row_ends[0] = 0;
    }
    give(&sys->free_mutex, node->ep->write_free, node, &node->ep->write_sema);
}

int32_t
fexp_out_file(fldr_inst* inst, fexp_write_node* node, uint32_t row_len, uint32_t buf_size,
              uint32_t term_len)
{
    const uint64_t total = static_cast<uint64_t>(node->used) + row_len + term_len;
    if (total > buf_size) {
        return 1;
    }
    uint8_t flag = 0;
    const fldr_opts* o = &inst->opts;
    if (o->out_file_rows != 0 && node->n_rows >= static_cast<uint32_t>(o->out_file_rows)) {
        flag |= 1;
    }
    if (o->out_file_size != 0 && total > static_cast<uint64_t>(o->out_file_size) * 1024) {
        flag |= 2;
    }
    if (flag == 0) {
        return 0;
    }
    node->limit_flag = flag;
    return 1;
}

int32_t
fexp_calc_colname(fexp_tsk_sys* ts, uint32_t* len, const fldr_col* col, int32_t first)
{
    const char* term;
    const char* encl;
    uint16_t term_len;
    uint16_t encl_len;
    fexp_col_seps(ts, col, &term, &term_len, &encl, &encl_len);
    *len += (first != 0 ? 0u : term_len) + 2u * encl_len + static_cast<uint32_t>(strlen(col->name));
    return 0;
}

int32_t
fexp_write_colname(fexp_tsk_sys* ts, char* buf, uint32_t* len)
{
    uint32_t pos = 0;
    for (uint16_t j = 0; j < ts->n_out; j++) {
        const fldr_col* col = ts->out_cols[j];
        const char* term;
        const char* encl;
        uint16_t term_len;
        uint16_t encl_len;
        fexp_col_seps(ts, col, &term, &term_len, &encl, &encl_len);
        if (j > 0) {
            memcpy(buf + pos, term, term_len);
            pos += term_len;
        }
        memcpy(buf + pos, encl, encl_len);
        pos += encl_len;
        const uint32_t n = static_cast<uint32_t>(strlen(col->name));
        memcpy(buf + pos, col->name, n);
        pos += n;
        memcpy(buf + pos, encl, encl_len);
        pos += encl_len;
    }
    *len = pos;
    return 0;
}

int32_t
fexp_colname_heading_for_buffer(fexp_tsk_sys* ts)
{
    if (ts->heading == nullptr || ts->n_eps == 0) {
        return 0;
    }
    fexp_write_node* node = fexp_get_free_write_node(ts->write_sys, &ts->eps[0]);
    const uint32_t term_len = ts->out_file->row_term_len;
    memcpy(node->buf, ts->heading, ts->heading_len);
    memcpy(node->buf + ts->heading_len, ts->out_file->row_term, term_len);
    node->used = ts->heading_len + term_len;
    node->n_rows = 1;
    fexp_set_write_node_used(ts->write_sys, node);
    return 0;
}

}  // extern "C"
