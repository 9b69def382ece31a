// The send system of a direct load: one endpoint per server node, each with its
// node pools and send queues per task thread, its connection and one send thread
// that ships the nodes strictly in batch order and commits at each batch's mark.
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "fldr_route.h"
#include "fldr_rows.h"
#include "fldr_send.h"
#include "xq/bdta3.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kLoginFailed = -65031;
constexpr int32_t kErrorMax = -65044;
constexpr int32_t kCommitReport = -10048;
constexpr int32_t kSentReport = -10050;
constexpr uint32_t kWaitMs = 10;
constexpr int32_t kResend = -3;
const char kEpNoMemory[] = "send_ep_init out of memory!\n";
const char kFatalCommit[] = "fatal error in fldr_send_thread committing.\n";

xqenv*
env_of()
{
    return fldr_get_env();
}

bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

void*
num(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

fldr_node_list*
free_lists(fldr_send_ep* ep)
{
    return static_cast<fldr_node_list*>(ep->free_lists);
}

fldr_node_list*
send_queues(fldr_send_ep* ep)
{
    return static_cast<fldr_node_list*>(ep->queues);
}

void
list_push_last(fldr_node_list* l, fldr_send_node* n)
{
    n->next = nullptr;
    n->prev = l->last;
    if (l->last != nullptr) {
        l->last->next = n;
    } else {
        l->first = n;
    }
    l->last = n;
    l->count++;
}

void
list_unlink(fldr_node_list* l, fldr_send_node* n)
{
    if (n->prev != nullptr) {
        n->prev->next = n->next;
    } else {
        l->first = n->next;
    }
    if (n->next != nullptr) {
        n->next->prev = n->prev;
    } else {
        l->last = n->prev;
    }
    n->prev = n->next = nullptr;
    l->count--;
}

fldr_send_node*
list_take_first(fldr_node_list* l)
{
    fldr_send_node* n = l->first;
    if (n != nullptr) {
        list_unlink(l, n);
    }
    return n;
}

fldr_send_node*
list_take_last(fldr_node_list* l)
{
    fldr_send_node* n = l->last;
    if (n != nullptr) {
        list_unlink(l, n);
    }
    return n;
}

void
lists_init(fldr_node_list* l, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        memset(&l[i], 0, sizeof(l[i]));
        os_mutex2_create(&l[i].mutex);
    }
}

void
record_print(fldr_inst* inst, int32_t code, const char* text)
{
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

// A failed step of an endpoint's login, recorded and printed as the main login
// reports it: the failed connection, -65031, with the call interface's or the
// server's text where it gave one. A refused environment or the call
// interface's -70017 says nothing of the loader's own memory.
int32_t
login_failed(fldr_inst* inst, const char* text)
{
    record_print(inst, kLoginFailed, text == nullptr || text[0] == '\0' ? nullptr : text);
    return kLoginFailed;
}

// The first record of the connection: its native code and text (len bytes).
int32_t
con_diag(vhcon con, char* text, size_t len)
{
    int32_t native = 0;
    int16_t got = 0;
    text[0] = '\0';
    if (con == nullptr || !ok(vexa_get_diag_rec(VSQL_HANDLE_DBC, con, 1, &native, text,
                                                static_cast<int32_t>(len), &got))) {
        text[0] = '\0';
        return 0;
    }
    return native;
}

uint32_t
thread_lists(const fldr_inst* inst)
{
    return inst->opts.task_thread_number > 0 ? inst->opts.task_thread_number : 1;
}

uint32_t
pooled_nodes(const fldr_inst* inst)
{
    const uint32_t n = inst->opts.send_node_number;
    if (n == 0) {
        return FLDR_SEND_NODES_DEFAULT;
    }
    return n < FLDR_SEND_NODES_MIN ? FLDR_SEND_NODES_MIN : n;
}

bool
local_file(const fldr_inst* inst)
{
    return inst->opts.sub_mode == 4;
}

bool
vertical(const fldr_inst* inst, const fldr_table* t)
{
    (void)inst;
    return t->part_type == 1;
}

}  // namespace

extern "C" {

int32_t
fldr_inst_stopped(fldr_inst* inst)
{
    return __atomic_load_n(&inst->status, __ATOMIC_ACQUIRE) == FLDR_ERROR ? 1 : 0;
}

void
fldr_inst_stop(fldr_inst* inst)
{
    fldr_inst_enter(inst);
    __atomic_store_n(&inst->status, FLDR_ERROR, __ATOMIC_RELEASE);
    fldr_inst_exit(inst);
}

int32_t
fldr_ep_is_ignore(const fldr_inst* inst, uint16_t node_no)
{
    if (inst->opts.n_ep == 0) {
        return 0;
    }
    for (uint16_t i = 0; i < inst->opts.n_ep && i < FLDR_EP_MAX; i++) {
        if (inst->opts.ep[i] == node_no) {
            return 0;
        }
    }
    return 1;
}

fldr_send_ep*
fldr_send_ep_get(fldr_send_sys* sys, uint16_t node_no)
{
    return node_no < FLDR_SEND_EP_MAX ? &sys->eps[node_no] : nullptr;
}

fldr_send_node*
fldr_new_send_node(uint32_t thread_no, fldr_inst* inst)
{
    auto* n = static_cast<fldr_send_node*>(
        fldr_mem_alloc(env_of(), inst->mem, sizeof(fldr_send_node), __FILE__, __LINE__));
    if (n == nullptr) {
        return nullptr;
    }
    memset(n, 0, sizeof(*n));
    n->thread_no = thread_no;
    n->mem = inst->mem;
    n->inst = inst;
    n->sub_id = -1;
    n->src_file_no = -1;
    n->src_offset = -1;
    n->src_first_row = -1;
    const fldr_table* t = &inst->table;
    // A node is made whole or not at all: one without its LOB block or its
    // message area would lose the rows it is given.
    if (t->n_lob_cols > 0 && t->n_lob_cols != 0xFFFF) {
        auto* types = static_cast<uint16_t*>(fldr_mem_alloc(
            env_of(), inst->mem, sizeof(uint16_t) * t->n_lob_cols, __FILE__, __LINE__));
        if (types != nullptr) {
            for (uint16_t i = 0; i < t->n_lob_cols; i++) {
                types[i] = 2;
            }
            n->lob_block = bdta3_create_with_col_data_ex(env_of(), inst->mem, t->n_lob_cols, types,
                                                         inst->opts.bdta_size, __FILE__, __LINE__);
            fldr_mem_free(env_of(), inst->mem, types);
        }
        if (n->lob_block == nullptr) {
            fldr_destroy_send_node(n);
            return nullptr;
        }
    }
    if (local_file(inst)) {
        n->msg = static_cast<uint8_t*>(
            fldr_mem_alloc(env_of(), inst->mem, FLDR_LOCAL_MSG_SIZE, __FILE__, __LINE__));
        if (n->msg == nullptr) {
            fldr_destroy_send_node(n);
            return nullptr;
        }
        n->capacity = FLDR_LOCAL_MSG_SIZE;
    }
    return n;
}

void
fldr_destroy_send_node(void* node)
{
    auto* n = static_cast<fldr_send_node*>(node);
    if (n == nullptr) {
        return;
    }
    if (n->capacity > 0 && n->msg != nullptr) {
        fldr_mem_free(env_of(), n->mem, n->msg);
    }
    if (n->lob_block != nullptr) {
        bdta3_free2(env_of(), n->mem, n->lob_block);
    }
    fldr_mem_free(env_of(), n->mem, n);
}

fldr_send_node*
fldr_send_node_get(fldr_send_sys* sys, uint16_t node_no, uint32_t thread_no)
{
    fldr_inst* inst = sys->inst;
    fldr_send_ep* ep = fldr_send_ep_get(sys, node_no);
    fldr_send_node* n = nullptr;
    if (ep != nullptr && ep->free_lists != nullptr && thread_no < ep->n_lists) {
        fldr_node_list* l = &free_lists(ep)[thread_no];
        os_mutex2_enter(&l->mutex);
        n = list_take_last(l);
        os_mutex2_exit(&l->mutex);
    }
    // An endpoint that was never started takes no node.
    if (n == nullptr && ep != nullptr && ep->queues != nullptr && thread_no < ep->n_lists) {
        n = fldr_new_send_node(thread_no, inst);
    }
    if (n == nullptr) {
        fldr_inst_stop(inst);
        record_print(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        return nullptr;
    }
    n->ep_no = node_no;
    n->last_part = 0;
    n->sub_id = -1;
    n->v_index = 0;
    n->sema = nullptr;
    n->kind = 0;
    n->identity = 0;
    n->n_rows = 0;
    n->used = 0;
    return n;
}

void
fldr_send_node_free(fldr_send_sys* sys, fldr_send_node* node)
{
    if (node->sema != nullptr) {
        os_semaphore_v(node->sema);
        node->sema = nullptr;
    }
    if (node->lob_block != nullptr) {
        static_cast<bdta3*>(node->lob_block)->n_rows = 0;
    }
    fldr_send_ep* ep = fldr_send_ep_get(sys, node->ep_no);
    if (node->pooled == 0 || ep == nullptr || ep->free_lists == nullptr ||
        node->thread_no >= ep->n_lists) {
        fldr_destroy_send_node(node);
        return;
    }
    node->src_file_no = -1;
    node->src_offset = -1;
    node->src_first_row = -1;
    node->n_rows = 0;
    node->used = 0;
    fldr_node_list* l = &free_lists(ep)[node->thread_no];
    os_mutex2_enter(&l->mutex);
    list_push_last(l, node);
    os_mutex2_exit(&l->mutex);
}

void
fldr_send_tsk_enqueue(fldr_send_sys* sys, fldr_send_node* node)
{
    fldr_send_ep* ep = fldr_send_ep_get(sys, node->ep_no);
    if (ep == nullptr || ep->queues == nullptr) {
        fldr_send_node_free(sys, node);  // no endpoint takes it
        return;
    }
    fldr_node_list* q = &send_queues(ep)[node->thread_no < ep->n_lists ? node->thread_no : 0];
    os_mutex2_enter(&q->mutex);
    list_push_last(q, node);
    os_mutex2_exit(&q->mutex);
    os_event2_set(&ep->event);
}

void
fldr_send_node_free_all(fldr_send_ep* ep)
{
    // The drain of a stopped load runs when memory may be short: the nodes are
    // gathered on their own links, so that nothing here allocates and every mark
    // still wakes its task.
    for (uint32_t i = 0; ep->queues != nullptr && i < ep->n_lists; i++) {
        fldr_node_list* q = &send_queues(ep)[i];
        fldr_node_list drop{};
        os_mutex2_enter(&q->mutex);
        for (fldr_send_node* n = q->first; n != nullptr;) {
            fldr_send_node* next = n->next;
            if (n->kind != FLDR_NODE_END) {
                list_unlink(q, n);
                list_push_last(&drop, n);
            }
            n = next;
        }
        os_mutex2_exit(&q->mutex);
        while (fldr_send_node* n = list_take_first(&drop)) {
            fldr_send_node_free(ep->sys, n);
        }
    }
    ep->cur_queue = nullptr;
}

void
fldr_keep_node_free_all(fldr_send_sys* sys, fldr_node_list* keep)
{
    while (fldr_send_node* n = list_take_first(keep)) {
        fldr_send_node_free(sys, n);
    }
}

fldr_send_node*
fldr_send_tsk_check(fldr_send_ep* ep)
{
    fldr_inst* inst = ep->sys->inst;
    const bool stopped = fldr_inst_stopped(inst) != 0;
    auto* cur = static_cast<fldr_node_list*>(ep->cur_queue);
    if (cur == nullptr) {
        // A learned node passes over the batches closed before it was counted:
        // their marks never come.
        while (ep->skip_next < ep->n_skip &&
               ep->skip_batches[ep->skip_next] <= ep->expected_batch) {
            if (ep->skip_batches[ep->skip_next] == ep->expected_batch) {
                __atomic_store_n(&ep->expected_batch, ep->expected_batch + 1, __ATOMIC_RELEASE);
            }
            ep->skip_next++;
        }
        // A batch older than the expected one cannot come in order any more: it is
        // taken rather than left to hold every later batch.
        for (uint32_t i = 0; i < ep->n_lists && cur == nullptr; i++) {
            fldr_node_list* q = &send_queues(ep)[i];
            os_mutex2_enter(&q->mutex);
            if (q->first != nullptr && (stopped || q->first->batch_id <= ep->expected_batch)) {
                cur = q;
            }
            os_mutex2_exit(&q->mutex);
        }
        if (cur == nullptr) {
            // Only end nodes left: a batch that never came (its task gave up) must
            // not hold the end of the load.
            fldr_node_list* end = nullptr;
            bool others = false;
            for (uint32_t i = 0; i < ep->n_lists; i++) {
                fldr_node_list* q = &send_queues(ep)[i];
                os_mutex2_enter(&q->mutex);
                if (q->first != nullptr) {
                    if (q->first->kind == FLDR_NODE_END) {
                        end = q;
                    } else {
                        others = true;
                    }
                }
                os_mutex2_exit(&q->mutex);
            }
            if (end == nullptr || others) {
                return nullptr;
            }
            cur = end;
        }
        ep->cur_queue = cur;
    }
    os_mutex2_enter(&cur->mutex);
    fldr_send_node* n = list_take_first(cur);
    os_mutex2_exit(&cur->mutex);
    if (n == nullptr) {
        if (stopped) {
            ep->cur_queue = nullptr;
        }
        return nullptr;
    }
    // A LOCAL_FILE node holds raw row text from its first byte: no request header.
    if (n->kind == FLDR_NODE_DATA && n->n_rows > 0 && n->used > 0 && !stopped && ep->ignore == 0 &&
        !local_file(inst)) {
        if (fldr_fill_msg_info(inst, ep, n->sub_id, n->v_index, n->msg, n->used) != 0) {
            fldr_inst_stop(inst);
            fldr_send_node_free(ep->sys, n);
            return nullptr;
        }
    }
    return n;
}

int32_t
fldr_check_ep_conn(fldr_send_ep* ep)
{
    if (ep->con == nullptr) {
        return 0;
    }
    int32_t dead = 0;
    if (!ok(vexa_get_con_attr(ep->con, VSQL_ATTR_CONNECTION_DEAD, &dead, 4, nullptr))) {
        return 0;
    }
    return dead == 1 ? 0 : 1;
}

int32_t
fldr_send_conn_init_login(fldr_send_ep* ep, int32_t own)
{
    fldr_inst* inst = ep->sys->inst;
    fldr_opts* o = &inst->opts;
    if (!ok(vexa_alloc_env(&ep->env))) {
        ep->env = nullptr;
        return login_failed(inst, nullptr);
    }
    if (own == 0) {
        ep->con = inst->hcon;
        ep->shared = 1;
        return 0;
    }
    ep->shared = 0;
    char text[1025] = {};
    int32_t native = 0;
    if (!ok(vexa_alloc_con(ep->env, &ep->con))) {
        ep->con = nullptr;
        int16_t got = 0;
        vexa_get_diag_rec(VSQL_HANDLE_ENV, ep->env, 1, &native, text, sizeof(text), &got);
        fldr_need_reconn(inst, native);
        return login_failed(inst, text);
    }
    vexa_get_con_attr(ep->con, VSQL_ATTR_LOCAL_CODE, &o->local_code, 4, nullptr);
    vexa_get_con_attr(ep->con, VSQL_ATTR_LANG_ID, &inst->lang_id, 4, nullptr);
    vexa_set_con_attr(ep->con, VSQL_ATTR_AUTOCOMMIT, num(0), 0);
    vexa_set_con_attr(ep->con, VSQL_ATTR_RWSEPARATE, num(0), 0);
    const fldr_mpp_site* site = ep->site;
    vexa_set_con_attr(ep->con, VSQL_ATTR_LOGIN_PORT, num(site != nullptr ? site->port : o->port),
                      0);
    const char* host = site != nullptr ? site->addr : o->server;
    int32_t rc;
    if (o->login_options != nullptr) {
        // The node is logged in as a local site of the cluster.
        utl_uid_ext ext = *static_cast<const utl_uid_ext*>(o->login_options);
        ext.mpp_type = 1;
        rc = vexa_login2(ep->con, host, o->user, o->password, &ext);
    } else {
        vexa_set_con_attr(ep->con, VSQL_ATTR_SSL_PATH, o->ssl_path,
                          static_cast<int32_t>(strlen(o->ssl_path)));
        vexa_set_con_attr(ep->con, VSQL_ATTR_SSL_PWD, o->ssl_pwd,
                          static_cast<int32_t>(strlen(o->ssl_pwd)));
        vexa_set_con_attr(ep->con, VSQL_ATTR_MPP_LOGIN, num(1), 0);
        rc = vexa_login(ep->con, host, o->user, o->password);
    }
    if (!ok(rc)) {
        native = con_diag(ep->con, text, sizeof(text));
        fldr_need_reconn(inst, native);
        return login_failed(inst, text);
    }
    return 0;
}

int32_t
fldr_send_conn_init_alloc_stmt(fldr_send_ep* ep)
{
    fldr_inst* inst = ep->sys->inst;
    char schema[FLDR_NAME_FIELD] = {};
    vexa_get_con_attr(ep->con, VSQL_ATTR_CURRENT_SCHEMA, schema, sizeof(schema), nullptr);
    schema[FLDR_NAME_FIELD - 1] = '\0';
    if (ep->shared == 0) {
        memcpy(inst->login_schema, schema, sizeof(schema));
        vexa_get_con_attr(ep->con, VSQL_ATTR_SERVER_CODE, &inst->server_code, 4, nullptr);
        if (inst->opts.mode == 1 && inst->opts.direct == 0) {
            vexa_set_con_attr(ep->con, VSQL_ATTR_LOCAL_CODE, num(inst->server_code), 0);
        } else if (inst->opts.mode == 2) {
            vexa_set_con_attr(ep->con, VSQL_ATTR_LOCAL_CODE, num(inst->opts.character_code), 0);
        }
    }
    if (!ok(vexa_alloc_stmt(ep->con, &ep->stmt))) {
        ep->stmt = nullptr;
        char text[1025];
        const int32_t native = con_diag(ep->con, text, sizeof(text));
        fldr_need_reconn(inst, native);
        return login_failed(inst, text);
    }
    vexa_fldr_stmt_set_inner(ep->stmt, 1);
    return 0;
}

int32_t
fldr_send_conn_init(fldr_send_ep* ep, int32_t own)
{
    int32_t rc = fldr_send_conn_init_login(ep, own);
    return rc != 0 ? rc : fldr_send_conn_init_alloc_stmt(ep);
}

void
fldr_send_conn_deinit(fldr_send_ep* ep)
{
    if (ep->stmt != nullptr) {
        vexa_free_stmt(ep->stmt);
        ep->stmt = nullptr;
    }
    if (ep->shared == 0 && ep->con != nullptr) {
        vexa_logout(ep->con);
        vexa_free_con(ep->con);
    }
    ep->con = nullptr;
    if (ep->env != nullptr) {
        vexa_free_env(ep->env);
        ep->env = nullptr;
    }
}

int32_t
fldr_send_ep_init(fldr_inst* inst, fldr_send_ep* ep)
{
    ep->mem = inst->mem;
    ep->expected_batch = 1;
    ep->diag = &inst->diag;
    ep->status = 0;
    ep->sys = &inst->send_sys;
    os_event2_create(&ep->event);
    ep->n_lists = thread_lists(inst);
    const size_t bytes = sizeof(fldr_node_list) * ep->n_lists;
    ep->free_lists = fldr_mem_alloc(env_of(), inst->mem, bytes, __FILE__, __LINE__);
    ep->queues = fldr_mem_alloc(env_of(), inst->mem, bytes, __FILE__, __LINE__);
    ep->kept_nodes =
        fldr_mem_alloc(env_of(), inst->mem, sizeof(fldr_node_list), __FILE__, __LINE__);
    const uint32_t cells = inst->opts.bldr_num > 0 ? inst->opts.bldr_num : 64;
    ep->hash = xq_hash_create(env_of(), cells, __FILE__, __LINE__);
    bool fine = ep->free_lists != nullptr && ep->queues != nullptr && ep->kept_nodes != nullptr &&
                ep->hash != nullptr;
    if (!fine) {
        // Nothing half made stays: the lists were never set up, and the endpoint's
        // destruction must not walk them.
        fldr_mem_free(env_of(), inst->mem, ep->free_lists);
        fldr_mem_free(env_of(), inst->mem, ep->queues);
        fldr_mem_free(env_of(), inst->mem, ep->kept_nodes);
        ep->free_lists = ep->queues = ep->kept_nodes = nullptr;
        ep->n_lists = 0;
    } else {
        lists_init(free_lists(ep), ep->n_lists);
        lists_init(send_queues(ep), ep->n_lists);
        lists_init(static_cast<fldr_node_list*>(ep->kept_nodes), 1);
        const uint32_t per = pooled_nodes(inst);
        for (uint32_t t = 0; fine && t < ep->n_lists; t++) {
            for (uint32_t k = 0; k < per; k++) {
                fldr_send_node* n = fldr_new_send_node(t, inst);
                if (n == nullptr) {
                    fine = false;
                    break;
                }
                n->pooled = 1;
                n->ep_no = ep->site_no;
                list_push_last(&free_lists(ep)[t], n);
            }
        }
        // The end node is made now: a shutdown short of memory still ends the
        // send thread.
        auto* end = fine ? fldr_new_send_node(0, inst) : nullptr;
        ep->end_node = end;
        fine = fine && end != nullptr;
    }
    if (!fine) {
        fldr_inst_stop(inst);
        record_print(inst, FLDR_E_OUT_OF_MEMORY, kEpNoMemory);
        return FLDR_ERROR;
    }
    if (local_file(inst) && ep->ignore == 0 && fldr_send_ep_local_open(inst, ep) != 0) {
        fldr_inst_stop(inst);
        return FLDR_ERROR;
    }
    return 0;
}

void
fldr_send_ep_destroy(fldr_inst* inst, fldr_send_ep* ep)
{
    (void)inst;
    delete[] ep->skip_batches;
    ep->skip_batches = nullptr;
    ep->n_skip = 0;
    if (ep->sys == nullptr) {
        return;
    }
    fldr_send_node_free_all(ep);
    if (ep->kept_nodes != nullptr) {
        fldr_keep_node_free_all(ep->sys, static_cast<fldr_node_list*>(ep->kept_nodes));
    }
    for (uint32_t t = 0; ep->free_lists != nullptr && t < ep->n_lists; t++) {
        fldr_node_list* l = &free_lists(ep)[t];
        while (fldr_send_node* n = list_take_first(l)) {
            fldr_destroy_send_node(n);
        }
        os_mutex2_free(&l->mutex);
        os_mutex2_free(&send_queues(ep)[t].mutex);
    }
    fldr_destroy_send_node(ep->end_node);
    ep->end_node = nullptr;
    fldr_setid_lru_free(ep);
    if (ep->hash != nullptr) {
        xq_hash_table_free(env_of(), ep->hash);
        ep->hash = nullptr;
    }
    if (ep->kept_nodes != nullptr) {
        os_mutex2_free(&static_cast<fldr_node_list*>(ep->kept_nodes)->mutex);
    }
    fldr_mem_free(env_of(), ep->mem, ep->free_lists);
    fldr_mem_free(env_of(), ep->mem, ep->queues);
    fldr_mem_free(env_of(), ep->mem, ep->kept_nodes);
    ep->free_lists = ep->queues = ep->kept_nodes = nullptr;
    fldr_send_conn_deinit(ep);
    fldr_send_ep_local_close(ep);
    os_event2_free(&ep->event);
    if (ep->own_site != nullptr) {
        fldr_mem_free(env_of(), ep->sys->inst->mem, ep->own_site);
        ep->own_site = nullptr;
        ep->site = nullptr;
    }
    ep->sys = nullptr;
}

void
fldr_send_ep_destroy_for_clear(fldr_inst* inst, fldr_send_ep* ep)
{
    if (local_file(inst)) {
        fldr_send_ep_local_close(ep);
        return;
    }
    // The main node's clear starts the rebuild of the table's indexes; the
    // progress thread watches it from a session of its own.
    if (ep->shared != 0 && inst->opts.silent != 1 && inst->index_info.n_entries > 0) {
        (void)fldr_start_show_thread(inst);
    }
    if (ep->con != nullptr) {
        // A clear that fails stops the load with its record, which the finish
        // reports.
        (void)fldr_clear_table(inst, ep);
    }
}

}  // extern "C"

namespace {

// The endpoint's table descriptor of its own connection, filled from the server.
int32_t
own_table(fldr_inst* inst, fldr_send_ep* ep)
{
    if (ep->ignore != 0 || ep->shared != 0) {
        ep->table = &inst->table;
        return 0;
    }
    auto* t = static_cast<fldr_table*>(
        fldr_mem_alloc(env_of(), inst->mem, sizeof(fldr_table), __FILE__, __LINE__));
    if (t == nullptr) {
        record_print(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        return FLDR_E_OUT_OF_MEMORY;
    }
    fldr_init_table_info(t);
    memcpy(t->schema, inst->table.schema, sizeof(t->schema));
    memcpy(t->name, inst->table.name, sizeof(t->name));
    memcpy(t->svr_schema, inst->table.svr_schema, sizeof(t->svr_schema));
    memcpy(t->svr_name, inst->table.svr_name, sizeof(t->svr_name));
    ep->table = t;
    int32_t rc = fldr_get_tab_info_low(inst, ep->con, t);
    if (rc != 0) {
        return rc;
    }
    return fldr_get_index_info_low(inst, ep->con, &inst->index_info) != 0 ? FLDR_ERROR : 0;
}

// The node's rows before the load, against which a commit whose answer was lost
// is counted after a reconnection (commit_went_through); needed only where nodes
// are kept to be sent again. A count that cannot be had ends the start: without
// it a lost commit could be taken for one that went through.
int32_t
node_start_rows(fldr_inst* inst, fldr_send_ep* ep)
{
    ep->start_rows = 0;
    if (ep->ignore != 0 || local_file(inst) || fldr_need_keep_send_node(inst) == 0) {
        return 0;
    }
    const fldr_load* load = inst->cur_load;
    if (load != nullptr && fldr_update_load_mode(load->method, inst->opts.append_option) == 'R') {
        return 0;  // the set-up empties the table
    }
    if (inst->mpp_info == nullptr || inst->mpp_info->n_sites == 0) {
        ep->start_rows = inst->start_rows;
        return 0;
    }
    const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
    const int32_t rc =
        fldr_get_table_rs_count_on_ep(ep, t->svr_name, t->svr_schema, &ep->start_rows);
    if (rc != 0) {
        record_print(inst, rc, nullptr);
    }
    return rc;
}

void sys_end_started(fldr_send_sys* sys);

}  // namespace

extern "C" {

int32_t
fldr_send_sys_init(fldr_inst* inst)
{
    fldr_send_sys* sys = &inst->send_sys;
    sys->inst = inst;
    sys->n_eps = 0;
    sys->n_ended = 0;
    sys->n_threads = 0;
    os_event2_create(&sys->send_event);
    sys->join_lock = 0;
    delete static_cast<std::vector<int64_t>*>(sys->snapped);
    sys->snapped = new (std::nothrow) std::vector<int64_t>();
    sys->built = 1;
    const fldr_mpp_info* mpp = inst->mpp_info;
    // With the hand-on's test seam set, the endpoints stay on the instance's own
    // connection and no table is set up: the test stands in for the servers.
    const fldr_send_seam seam = fldr_send_get_seam();
    const bool seamed = seam.info_fill != nullptr || seam.commit_enqueue != nullptr ||
                        seam.add_send_thread != nullptr;
    int32_t rc = 0;
    if (mpp == nullptr || mpp->n_sites == 0) {
        fldr_send_ep* ep = &sys->eps[0];
        memset(ep, 0, sizeof(*ep));
        ep->site_no = 0;
        sys->order[0] = 0;
        rc = fldr_send_ep_init(inst, ep);
        sys->n_eps = 1;
        if (rc == 0) {
            ep->env = nullptr;
            ep->con = inst->hcon;
            ep->stmt = nullptr;
            ep->shared = 1;
            // A load without a connection fails at its first request, not here:
            // the worker system also runs for rows that never reach a server.
            ep->table = &inst->table;
            node_start_rows(inst, ep);
        }
    } else {
        char server[FLDR_MPP_ADDR_FIELD] = {};
        int32_t port = 0;
        vexa_get_con_attr(inst->hcon, VSQL_ATTR_LOGIN_PORT, &port, 4, nullptr);
        vexa_get_con_attr(inst->hcon, VSQL_ATTR_LOGIN_SERVER, server, sizeof(server) - 1, nullptr);
        if (mpp->dist_kind == 1) {
            inst->opts.n_ep = 0;
        }
        for (uint16_t i = 0; i < mpp->n_sites && rc == 0; i++) {
            const fldr_mpp_site* site = &mpp->sites[i];
            const uint16_t no = static_cast<uint16_t>(site->site_no);
            if (no >= FLDR_SEND_EP_MAX || sys->eps[no].sys != nullptr) {
                record_print(inst, FLDR_E_INVALID_PARAM, nullptr);
                rc = FLDR_ERROR;
                break;
            }
            fldr_send_ep* ep = &sys->eps[no];
            memset(ep, 0, sizeof(*ep));
            ep->site_no = no;
            ep->ignore = fldr_ep_is_ignore(inst, no);
            ep->site = const_cast<fldr_mpp_site*>(site);
            sys->order[i] = no;
            int32_t own;
            if (inst->dpc_mode != 0) {
                own = site->site_no != mpp->login_site ? 1 : 0;
            } else if (mpp->login_site != -1) {
                own = site->site_no != mpp->login_site ? 1 : 0;
            } else {
                const size_t n = strlen(server);
                own = strncmp(site->addr, server, n) == 0 && site->port == port ? 0 : 1;
            }
            if (seamed) {
                own = 0;
            }
            rc = fldr_send_ep_init(inst, ep);
            sys->n_eps = static_cast<uint16_t>(i + 1);
            if (rc != 0 || local_file(inst)) {
                continue;
            }
            rc = fldr_send_conn_init(ep, own);
            if (rc == 0) {
                rc = own_table(inst, ep);
            }
            if (rc == 0 && !seamed) {
                rc = node_start_rows(inst, ep);
            }
        }
        if (rc == 0 && !local_file(inst) && !seamed) {
            rc = fldr_lock_table_first(inst);
        }
    }
    // The send threads, one per endpoint in endpoint order.
    for (uint16_t i = 0; rc == 0 && i < sys->n_eps; i++) {
        fldr_send_ep* ep = &sys->eps[sys->order[i]];
        os_thread_id id = 0;
        if (os_thread_create(fldr_send_thread, ep, &id, "fldr_send_thread") < 0) {
            // A thread is refused only for the memory or resources it needs.
            record_print(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            rc = FLDR_ERROR;
            break;
        }
        ep->thread_started = 1;
        ep->thread_id = id;
        sys->n_threads++;
    }
    if (rc != 0) {
        fldr_inst_stop(inst);
        sys_end_started(sys);
        fldr_send_sys_destroy(sys);
    }
    return rc;
}

void
fldr_send_sys_end(fldr_send_sys* sys)
{
    if (sys == nullptr || sys->built == 0 || sys->n_threads == 0) {
        return;
    }
    fldr_inst* inst = sys->inst;
    if (inst->opts.commit_option == 1) {
        for (uint16_t i = 0; i < sys->n_eps; i++) {
            fldr_send_ep* ep = &sys->eps[sys->order[i]];
            if (!local_file(inst) && fldr_check_ep_conn(ep) == 0) {
                fldr_inst_stop(inst);
            }
        }
    }
    sys_end_started(sys);
}

void
fldr_send_sys_destroy(fldr_send_sys* sys)
{
    if (sys == nullptr || sys->built == 0) {
        return;
    }
    fldr_inst* inst = sys->inst;
    const fldr_mpp_info* mpp = inst->mpp_info;
    const bool spread = mpp != nullptr && mpp->n_sites > 0;
    // The clears left the table's secondary indexes for the end of the load: each
    // node of a distributed table rebuilds its own, otherwise the main session
    // asks once. A LOCAL_FILE load touched no table.
    const bool rebuild = !local_file(inst) && inst->svr_msg_version != 0 &&
                         (inst->svr_msg_version >= 7 || inst->dpc_mode != 0);
    const bool per_ep = spread && inst->site_list_flag == 0;
    const uint16_t n_eps = sys->n_eps;
    for (uint16_t i = 0; i < n_eps; i++) {
        fldr_send_ep* ep = &sys->eps[sys->order[i]];
        if (rebuild && per_ep && ep->sys != nullptr && ep->ignore == 0 && ep->con != nullptr) {
            // A failure is recorded and printed and marks the load failed.
            (void)fldr_reset_sec_index_low(inst, ep->con, &inst->index_info);
        }
        if (ep->table != nullptr && ep->table != &inst->table) {
            fldr_mem_free(env_of(), inst->mem, ep->table);
        }
        ep->table = nullptr;
        fldr_send_ep_destroy(inst, ep);
    }
    if (rebuild && !per_ep && inst->hcon != nullptr) {
        (void)fldr_reset_sec_index(inst);
    }
    if (spread && mpp->dist_kind == 5) {
        // Every node took every row: the table holds each row once per node.
        os_mutex2_enter(&inst->load_rs.mutex);
        inst->load_rs.rows_loaded = n_eps > 0 ? inst->load_rs.rows_loaded / n_eps : 0;
        os_mutex2_exit(&inst->load_rs.mutex);
    }
    os_event2_free(&sys->send_event);
    delete static_cast<std::vector<int64_t>*>(sys->snapped);
    sys->snapped = nullptr;
    sys->n_eps = 0;
    sys->built = 0;
}

}  // extern "C"

namespace {

// Under the join lock: the endpoint's list of the batches at or past its first
// whose snapshots are taken (they did not count it). 0, or -1 when short of memory.
int32_t
take_skips(fldr_send_sys* sys, fldr_send_ep* ep)
{
    delete[] ep->skip_batches;
    ep->skip_batches = nullptr;
    ep->n_skip = 0;
    ep->skip_next = 0;
    const auto* snapped = static_cast<const std::vector<int64_t>*>(sys->snapped);
    if (snapped == nullptr) {
        return 0;
    }
    std::vector<int64_t> later;
    try {
        for (int64_t b : *snapped) {
            if (b >= ep->first_batch_id) {
                later.push_back(b);
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (later.empty()) {
        return 0;
    }
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    ep->skip_batches = new (std::nothrow) int64_t[later.size()];
    if (ep->skip_batches == nullptr) {
        return -1;
    }
    std::copy(later.begin(), later.end(), ep->skip_batches);
    ep->n_skip = static_cast<uint32_t>(later.size());
    return 0;
}

void
sys_end_started(fldr_send_sys* sys)
{
    if (sys->n_threads == 0) {
        return;
    }
    fldr_inst* inst = sys->inst;
    int64_t b = __atomic_load_n(&inst->task_sys.next_batch_id, __ATOMIC_ACQUIRE);
    if (b < 1) {
        b = 1;
    }
    for (uint16_t i = 0; i < sys->n_eps; i++) {
        fldr_send_ep* ep = &sys->eps[sys->order[i]];
        if (ep->thread_started == 0 || ep->end_node == nullptr) {
            continue;
        }
        auto* end = static_cast<fldr_send_node*>(ep->end_node);
        ep->end_node = nullptr;
        // The end node names the slot it ends, whatever the slot's node number says.
        end->ep_no = static_cast<uint16_t>(ep - sys->eps);
        end->kind = FLDR_NODE_END;
        end->batch_id = b;
        end->thread_no = 0;
        end->pooled = 0;
        fldr_send_tsk_enqueue(sys, end);
    }
    os_event2_wait(&sys->send_event);
    __atomic_store_n(&sys->n_threads, 0, __ATOMIC_RELEASE);
}

// The endpoint's table in use.
fldr_table*
table_of(fldr_send_ep* ep)
{
    return ep->table != nullptr ? ep->table : &ep->sys->inst->table;
}

// Rows a node counts for: for a vertical table only the last part's.
uint32_t
counted_rows(fldr_send_ep* ep, const fldr_send_node* n)
{
    return vertical(ep->sys->inst, table_of(ep)) && n->last_part == 0 ? 0 : n->n_rows;
}

struct SendState {
    int64_t sent = 0;  // rows sent since the last commit
    int64_t err_rows = 0;  // error rows since the last commit
    int64_t refused = 0;  // of those, rows the server refused
    fldr_node_list* keep = nullptr;
    bool keeping = false;
};

void
end_batch(fldr_send_ep* ep)
{
    // Read by the snapshots of the task threads (fldr_send_note_snapshot).
    __atomic_store_n(&ep->expected_batch, ep->expected_batch + 1, __ATOMIC_RELEASE);
    ep->cur_queue = nullptr;
}

// The batch committed: its rows counted and its line printed. The caller holds
// standard output's lock from before the commit to here, so a program that ends
// on a signal only while holding that lock (as xqfldr does) never ends between
// the two: the last line printed is what the table keeps.
void
account_batch(fldr_send_ep* ep, SendState& st)
{
    fldr_inst* inst = ep->sys->inst;
    ep->sent_rows += st.sent;
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.rows_loaded += st.sent;
    const int64_t total = inst->load_rs.rows_loaded;
    os_mutex2_exit(&inst->load_rs.mutex);
    st.sent = 0;
    st.err_rows = 0;
    st.refused = 0;
    const bool commits = inst->opts.parallel == 0 && inst->opts.commit_option == 0;
    char line[256];
    fldr_mout_lookup(line, sizeof(line), commits ? kCommitReport : kSentReport, 1,
                     static_cast<long long>(total));
    // In the log first: it says what the table keeps also when standard output
    // cannot take the line.
    fldr_log_commit_line(inst, line);
    if (inst->opts.silent == 0) {
        fputs(line, stdout);
        fflush(stdout);
    }
    fldr_keep_node_free_all(ep->sys, st.keep);
    end_batch(ep);
    __atomic_store_n(&inst->start_rows_work, inst->start_rows + total, __ATOMIC_RELEASE);
    ep->expected_rows = ep->start_rows + ep->sent_rows;
}

void
error_limit(fldr_inst* inst)
{
    record_print(inst, kErrorMax, nullptr);
    fldr_inst_stop(inst);
}

// A server code that makes the sender wait and retry.
bool
busy(int32_t code)
{
    return code == -6507 || code == -510;
}

void
busy_wait(fldr_send_ep* ep, const SendState& st)
{
    os_thread_sleep(2000);
    // Without kept nodes there is nothing to send again: the rows would be lost.
    if (ep->sys->inst->server_mode == 0 || !st.keeping) {
        fldr_inst_stop(ep->sys->inst);
    } else {
        ep->status = kResend;
    }
}

// Rows the server refused: rejected rows that no bad file holds, counted for the
// after-load report with the first refusal's reason.
void
count_refused(fldr_inst* inst, int64_t rows, int32_t code, const char* text)
{
    fldr_load_rs* rs = &inst->load_rs;
    os_mutex2_enter(&rs->mutex);
    if (rs->srv_refused == 0) {
        rs->srv_code = code;
        snprintf(rs->srv_text, sizeof(rs->srv_text), "%s", text);
    }
    rs->srv_refused += rows;
    os_mutex2_exit(&rs->mutex);
}

void
send_data(fldr_send_ep* ep, fldr_send_node* n, SendState& st)
{
    fldr_inst* inst = ep->sys->inst;
    if (fldr_gbl_err_reache_max(inst) != 0) {
        error_limit(inst);
        return;
    }
    int32_t rc = vexa_fldr_insert_direct(ep->con, n->msg, n->used);
    if (ok(rc) && n->lob_block != nullptr && static_cast<bdta3*>(n->lob_block)->n_rows > 0) {
        uint16_t set_id = 0;
        rc = fldr_get_set_id_by_tab_id(inst, ep, n->sub_id, n->v_index, &set_id);
        if (rc == 0) {
            rc = fldr_lob_send(inst, ep, n, set_id);
        }
    }
    if (ok(rc)) {
        const uint32_t rows = counted_rows(ep, n);
        st.sent += rows;
        os_mutex2_enter(&inst->load_rs.mutex);
        inst->load_rs.counters[1] += rows;
        inst->load_rs.counters[2] += 1;
        os_mutex2_exit(&inst->load_rs.mutex);
        return;
    }
    char text[257] = {};
    const int32_t code = con_diag(ep->con, text, sizeof(text));
    // A refused block takes back what this connection sent since its last commit:
    // those rows are refused with it, or they would be in no count and no file.
    const int64_t taken_back = st.sent;
    st.sent = 0;
    if (fldr_need_svr_switch(inst, ep, code) != 0) {
        fldr_process_svr_switch(inst, ep);
        return;
    }
    if (busy(code)) {
        busy_wait(ep, st);
        return;
    }
    const bool retried = fldr_need_reconn(inst, code) != 0 && st.keeping;
    if (retried) {
        fldr_send_thread_retry(inst, ep);
    } else {
        record_print(inst, code != 0 ? code : FLDR_E_GENERAL, text[0] != '\0' ? text : nullptr);
    }
    if (fldr_conn_is_lost(code) != 0) {
        // The rows were lost with the server, not refused for their data: they are
        // no data errors, and nothing more can go over this connection.
        if (ep->status != kResend) {
            fldr_inst_stop(inst);
        }
        return;
    }
    // A retry sends the kept nodes again, those taken back among them: only the
    // node's own rows wait there for the resend to take them off.
    const int64_t rows = counted_rows(ep, n) + (retried ? 0 : taken_back);
    st.err_rows += rows;
    fldr_inc_err_count(inst, rows);
    if (!retried) {
        count_refused(inst, rows, code, text);
        st.refused += rows;
    }
    if (fldr_gbl_err_reache_max(inst) != 0 && ep->status != kResend) {
        error_limit(inst);
    }
}

// Whether a commit whose answer was lost with the connection reached the server,
// asked on the endpoint's new session: the node holds more rows than it held
// after the last commit. The count holds only while this load is the table's one
// writer on that node: rows inserted by other sessions in the meantime make a
// lost commit look done.
bool
commit_went_through(fldr_send_ep* ep, const SendState& st)
{
    if (st.sent <= 0 || ep->stmt == nullptr) {
        return false;
    }
    const fldr_table* t = table_of(ep);
    int64_t count = 0;
    if (fldr_get_table_rs_count_on_ep(ep, t->svr_name, t->svr_schema, &count) != 0) {
        return false;
    }
    return count > ep->start_rows + ep->sent_rows;
}

// The same after a switch-over, which happens only on the instance's own
// session: the whole table is counted there through a new statement against
// what the instance expects after its last commit.
bool
switched_commit_went_through(fldr_send_ep* ep, const SendState& st)
{
    fldr_inst* inst = ep->sys->inst;
    if (st.sent <= 0) {
        return false;
    }
    int64_t count = 0;
    if (fldr_get_table_rs_count_with_alloc_stmt(inst, table_of(ep), &count) != 0) {
        return false;
    }
    return count > __atomic_load_n(&inst->start_rows_work, __ATOMIC_ACQUIRE);
}

// The lost commit did reach the server: its batch is accounted once and its kept
// nodes freed instead of sent again.
void
account_lost_commit(fldr_send_ep* ep, SendState& st)
{
    ep->status = 0;
    flockfile(stdout);
    account_batch(ep, st);
    funlockfile(stdout);
}

void
send_commit(fldr_send_ep* ep, fldr_send_node* n, SendState& st)
{
    fldr_inst* inst = ep->sys->inst;
    const fldr_table* t = table_of(ep);
    // A node learned in mid-load raises the node count while send threads run.
    const bool mpp = inst->mpp_info != nullptr &&
                     __atomic_load_n(&inst->mpp_info->n_sites, __ATOMIC_ACQUIRE) > 0;
    int32_t rc = 0;
    bool refresh_failed = false;
    if ((t->identity_col >= 0 && inst->opts.set_identity == 1) ||
        (mpp && inst->opts.set_identity == 0)) {
        rc = vexa_fldr_fresh_identity(ep->con, t->svr_schema, t->svr_name, n->identity);
        if (!ok(rc)) {
            char text[257];
            if (fldr_ignore_err_code(con_diag(ep->con, text, sizeof(text))) != 0) {
                rc = 0;
            } else {
                refresh_failed = true;
            }
        }
    }
    // Held over the commit and its line only, nothing else: a line standard
    // output cannot take yet keeps it until it can.
    flockfile(stdout);
    if (ok(rc) && inst->opts.parallel == 0 && inst->opts.commit_option != 1) {
        rc = vexa_commit(ep->con);
    }
    if (ok(rc)) {
        account_batch(ep, st);
        funlockfile(stdout);
        return;
    }
    funlockfile(stdout);
    char text[257] = {};
    const int32_t code = con_diag(ep->con, text, sizeof(text));
    if (refresh_failed) {
        st.sent = 0;
    }
    if (fldr_need_svr_switch(inst, ep, code) != 0) {
        // A failed identity refresh never reached the commit: nothing to count.
        if (!refresh_failed && switched_commit_went_through(ep, st)) {
            if (fldr_process_svr_switch(inst, ep) == 0) {
                account_lost_commit(ep, st);
            } else {
                fldr_inst_stop(inst);
            }
            return;
        }
        st.sent = 0;
        fldr_process_svr_switch(inst, ep);
        return;
    }
    if (busy(code)) {
        busy_wait(ep, st);
        return;
    }
    if (fldr_need_reconn(inst, code) != 0 && st.keeping) {
        fldr_send_thread_retry(inst, ep);
        if (!refresh_failed && ep->status == kResend && commit_went_through(ep, st)) {
            // The answer was lost, not the commit: sending the batch again would
            // load it twice.
            account_lost_commit(ep, st);
            return;
        }
        st.sent = 0;
        return;
    }
    fldr_print_err(inst, FLDR_E_GENERAL, kFatalCommit, 0);
    record_print(inst, code != 0 ? code : FLDR_E_GENERAL, text[0] != '\0' ? text : nullptr);
    fldr_inst_stop(inst);
}

}  // namespace

namespace {

// A fault of the send thread stops the load with its record; the thread itself
// goes on, since the task threads and the shutdown wait for what only it posts.
void
stop_on_fault(fldr_inst* inst, int32_t code)
{
    fldr_inst_stop(inst);
    fldr_inst_add_diag(inst, code, nullptr);
}

// One node taken from the endpoint's queues: sent, committed or dropped, and
// freed unless kept for a resend.
void
serve_node(fldr_send_ep* ep, fldr_send_node* n, SendState& st)
{
    fldr_send_sys* sys = ep->sys;
    fldr_inst* inst = sys->inst;
    bool kept = false;
    try {
        if (ep->ignore != 0) {
            if (n->kind == FLDR_NODE_COMMIT || n->n_rows == 0) {
                end_batch(ep);
            }
        } else if (fldr_inst_stopped(inst) != 0) {
            // dropped below
        } else if (local_file(inst)) {
            const int32_t rc = fldr_write_to_local_file(inst, ep, n);
            n = nullptr;  // the writer freed the node
            if (rc != 0) {
                fldr_inst_stop(inst);
            }
            end_batch(ep);
        } else {
            st.keeping = fldr_need_keep_send_node(inst) != 0;
            const bool data = n->kind == FLDR_NODE_DATA && n->n_rows > 0 && n->used > 0;
            if (st.keeping && (n->kind == FLDR_NODE_COMMIT || data)) {
                list_push_last(st.keep, n);
                kept = true;
            }
            if (n->kind == FLDR_NODE_COMMIT) {
                send_commit(ep, n, st);
            } else if (data) {
                send_data(ep, n, st);
            } else {
                end_batch(ep);
            }
        }
        if (ep->status == kResend) {
            fldr_resend_keep_node_list(ep, st.keep);
            ep->status = 0;
            os_mutex2_enter(&inst->load_rs.mutex);
            __atomic_sub_fetch(&inst->load_rs.rows_error, st.err_rows, __ATOMIC_RELEASE);
            inst->load_rs.srv_refused -= st.refused;
            os_mutex2_exit(&inst->load_rs.mutex);
            st.err_rows = 0;
            st.refused = 0;
            if (fldr_gbl_err_reache_max(inst) != 0) {
                error_limit(inst);
            }
        }
    } catch (const std::bad_alloc&) {
        stop_on_fault(inst, FLDR_E_OUT_OF_MEMORY);
        end_batch(ep);
    } catch (...) {
        stop_on_fault(inst, FLDR_E_GENERAL);
        end_batch(ep);
    }
    if (!kept && n != nullptr) {
        fldr_send_node_free(sys, n);
    }
}

// One wake-up of the send thread: every node its queues give now. True once the
// end node came.
bool
serve_queues(fldr_send_ep* ep, SendState& st)
{
    fldr_send_sys* sys = ep->sys;
    fldr_inst* inst = sys->inst;
    os_event2_wait_timeout(&ep->event, kWaitMs);
    os_event2_reset(&ep->event);
    while (fldr_send_node* n = fldr_send_tsk_check(ep)) {
        if (n->kind == FLDR_NODE_END) {
            fldr_destroy_send_node(n);
            return true;
        }
        serve_node(ep, n, st);
    }
    if (fldr_inst_stopped(inst) != 0) {
        fldr_send_node_free_all(ep);
        fldr_keep_node_free_all(sys, st.keep);
    }
    return false;
}

}  // namespace

extern "C" void*
fldr_send_thread(void* arg)
{
    auto* ep = static_cast<fldr_send_ep*>(arg);
    fldr_send_sys* sys = ep->sys;
    fldr_inst* inst = sys->inst;
    SendState st;
    st.keep = static_cast<fldr_node_list*>(ep->kept_nodes);
    // The thread ends only at its end node: the task threads wait on the marks it
    // frees, and the shutdown on its count below.
    bool ended = false;
    while (!ended) {
        try {
            ended = serve_queues(ep, st);
        } catch (const std::bad_alloc&) {
            stop_on_fault(inst, FLDR_E_OUT_OF_MEMORY);
        } catch (...) {
            stop_on_fault(inst, FLDR_E_GENERAL);
        }
    }
    try {
        ep->clear_kept = 0;
        fldr_send_ep_destroy_for_clear(inst, ep);
        if (ep->clear_kept != 0 && st.sent > 0) {
            // A load stopped between commits: the clear kept the rows of the
            // batch in flight, and the report counts what the table holds.
            ep->sent_rows += st.sent;
            os_mutex2_enter(&inst->load_rs.mutex);
            inst->load_rs.rows_loaded += st.sent;
            os_mutex2_exit(&inst->load_rs.mutex);
            st.sent = 0;
        }
    } catch (const std::bad_alloc&) {
        stop_on_fault(inst, FLDR_E_OUT_OF_MEMORY);
    } catch (...) {
        stop_on_fault(inst, FLDR_E_GENERAL);
    }
    // The count is read atomically: once the last thread set the event, the
    // shutdown clears it while an earlier thread may still be here.
    if (__atomic_add_fetch(&sys->n_ended, 1, __ATOMIC_ACQ_REL) ==
        __atomic_load_n(&sys->n_threads, __ATOMIC_ACQUIRE)) {
        os_event2_set(&sys->send_event);
    }
    return nullptr;
}

extern "C" {

int32_t
fldr_add_send_thread(fldr_inst* inst, fldr_mpp_site* site)
{
    fldr_send_sys* sys = &inst->send_sys;
    const uint16_t no = static_cast<uint16_t>(site->site_no);
    const uint16_t slot = sys->n_eps;
    const fldr_send_seam seam = fldr_send_get_seam();
    if (seam.add_send_thread != nullptr) {
        // Tests set the endpoint up themselves, in its node's slot as below; the
        // counts grow as below.
        if (no >= FLDR_SEND_EP_MAX || slot >= FLDR_SEND_EP_MAX) {
            fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
            return FLDR_ERROR;
        }
        sys->eps[no].site_no = no;
        sys->eps[no].first_batch_id = fldr_task_first_batch_for_new_ep(inst);
        const int32_t rc = seam.add_send_thread(inst, site);
        if (rc != 0) {
            return rc;
        }
        fldr_send_join_enter(sys);
        if (take_skips(sys, &sys->eps[no]) != 0) {
            fldr_send_join_exit(sys);
            record_print(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            return FLDR_ERROR;
        }
        sys->order[slot] = no;
        if (inst->mpp_info != nullptr) {
            __atomic_store_n(&inst->mpp_info->n_sites,
                             static_cast<uint16_t>(inst->mpp_info->n_sites + 1), __ATOMIC_RELEASE);
        }
        __atomic_store_n(&sys->n_eps, static_cast<uint16_t>(slot + 1), __ATOMIC_RELEASE);
        fldr_send_join_exit(sys);
        return 0;
    }
    if (no >= FLDR_SEND_EP_MAX || slot >= FLDR_SEND_EP_MAX || sys->eps[no].sys != nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_ERROR;
    }
    fldr_send_ep* ep = &sys->eps[no];
    memset(ep, 0, sizeof(*ep));
    ep->site_no = no;
    ep->site = site;
    ep->ignore = fldr_ep_is_ignore(inst, no);
    int32_t rc = fldr_send_ep_init(inst, ep);
    if (rc == 0 && !local_file(inst)) {
        rc = fldr_send_conn_init(ep, 1);
        if (rc == 0) {
            rc = own_table(inst, ep);
        }
        if (rc == 0) {
            rc = node_start_rows(inst, ep);
        }
    }
    // The node's first batch is the one of the task that learned it; the later
    // batches whose snapshots came before the node is counted are passed over.
    // From the list to the count, under the join lock: every snapshot is taken
    // wholly before the node is counted (and is in the list) or after it.
    ep->first_batch_id = fldr_task_first_batch_for_new_ep(inst);
    ep->expected_batch = ep->first_batch_id;
    os_thread_id id = 0;
    bool joined = false;
    if (rc == 0) {
        fldr_send_join_enter(sys);
        joined = true;
        if (take_skips(sys, ep) != 0) {
            record_print(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            rc = FLDR_ERROR;
        }
    }
    if (rc == 0 && os_thread_create(fldr_send_thread, ep, &id, "fldr_send_thread") < 0) {
        record_print(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        rc = FLDR_ERROR;
    }
    if (rc != 0) {
        if (joined) {
            fldr_send_join_exit(sys);
        }
        fldr_send_ep_destroy(inst, ep);
        return rc;
    }
    ep->thread_started = 1;
    ep->thread_id = id;
    __atomic_add_fetch(&sys->n_threads, 1, __ATOMIC_ACQ_REL);
    sys->order[slot] = no;
    if (inst->mpp_info != nullptr && inst->mpp_info->n_sites == slot) {
        __atomic_store_n(&inst->mpp_info->n_sites, static_cast<uint16_t>(slot + 1),
                         __ATOMIC_RELEASE);
    }
    __atomic_store_n(&sys->n_eps, static_cast<uint16_t>(slot + 1), __ATOMIC_RELEASE);
    fldr_send_join_exit(sys);
    return 0;
}

void
fldr_send_join_enter(fldr_send_sys* sys)
{
    while (__atomic_exchange_n(&sys->join_lock, 1, __ATOMIC_ACQUIRE) != 0) {
        sched_yield();
    }
}

void
fldr_send_join_exit(fldr_send_sys* sys)
{
    __atomic_store_n(&sys->join_lock, 0, __ATOMIC_RELEASE);
}

int32_t
fldr_send_ep_takes(const fldr_send_ep* ep, int64_t batch_id)
{
    if (ep->first_batch_id > 1 && ep->first_batch_id > batch_id) {
        return 0;
    }
    // The list is fixed once the endpoint is counted; few batches are in it.
    for (uint32_t k = 0; k < ep->n_skip; k++) {
        if (ep->skip_batches[k] == batch_id) {
            return 0;
        }
    }
    return 1;
}

void
fldr_send_note_snapshot(fldr_send_sys* sys, int64_t batch_id)
{
    auto* snapped = static_cast<std::vector<int64_t>*>(sys->snapped);
    if (snapped == nullptr) {
        return;
    }
    // A batch below the one the first endpoint of the start waits for has been
    // closed, as have all before it (that endpoint takes every batch, in
    // order): no node is learned for it any more, so its entry is dropped.
    if (sys->n_eps > 0) {
        const int64_t done =
            __atomic_load_n(&sys->eps[sys->order[0]].expected_batch, __ATOMIC_ACQUIRE);
        std::erase_if(*snapped, [done](int64_t b) { return b < done; });
    }
    try {
        snapped->push_back(batch_id);
    } catch (const std::bad_alloc&) {
        // Without its entry a node learned for an earlier batch would wait for
        // this batch's mark: the load cannot go on.
        fldr_inst_stop(sys->inst);
    }
}

uint64_t
fldr_send_ep_free_nodes(fldr_send_ep* ep, uint32_t threads)
{
    uint64_t n = 0;
    for (uint32_t t = 0; ep->free_lists != nullptr && t < threads && t < ep->n_lists; t++) {
        fldr_node_list* l = &free_lists(ep)[t];
        os_mutex2_enter(&l->mutex);
        n += l->count;
        os_mutex2_exit(&l->mutex);
    }
    return n;
}

uint64_t
fldr_send_ep_pooled_nodes(const fldr_send_ep* ep)
{
    if (ep->sys == nullptr || ep->free_lists == nullptr) {
        return 0;
    }
    return static_cast<uint64_t>(ep->n_lists) * pooled_nodes(ep->sys->inst);
}

}  // extern "C"
