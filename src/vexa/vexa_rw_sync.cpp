// Session settings kept alike on both sides of a read/write pair: a statement
// that changed them on one side runs again on the other, and a run that fails
// is queued as a sync task that the next exchange replays first.
#include <stddef.h>
#include <string.h>

#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"

namespace {

int32_t
self_id()
{
    return static_cast<int32_t>(static_cast<uint32_t>(os_thread_self_id()));
}

void
free_chain(vexa_sync_tsk* t)
{
    while (t != nullptr) {
        vexa_sync_tsk* next = t->next;
        di_free(&vexa_mem_mgmt, t);
        t = next;
    }
}

uint32_t
chain_len(const vexa_sync_tsk* t)
{
    uint32_t n = 0;
    for (; t != nullptr; t = t->next) {
        n++;
    }
    return n;
}

// Puts [first, last] in front of what the connection queued meanwhile; the
// caller holds the connection mutex.
void
give_back(vhcon_t* con, vexa_sync_tsk* first)
{
    if (first == nullptr) {
        return;
    }
    vexa_sync_tsk* last = first;
    while (last->next != nullptr) {
        last = last->next;
    }
    first->prev = nullptr;
    last->next = con->sync_first;
    if (con->sync_first != nullptr) {
        con->sync_first->prev = last;
    } else {
        con->sync_last = last;
    }
    con->sync_first = first;
    con->n_sync_tsk = chain_len(con->sync_first);
}

// The task's text as the temporary statement's own SQL, unchanged.
bool
load_sql(vhstmt_t* stmt, const char* sql)
{
    size_t n = strlen(sql);
    if (n > 0xFFFFFFF0u ||
        (n > stmt->sql_cap && vexa_extend_stmt_sql_buf(stmt, static_cast<uint32_t>(n), 0) < 0)) {
        return false;
    }
    memcpy(stmt->sql, sql, n);
    stmt->sql[n] = '\0';
    return true;
}

// Replays the tasks of the chain in order: the first one not handled (a failed
// replay stops the loop), or null when all were replayed or dropped.
vexa_sync_tsk*
replay_chain(vhcon_t* con, vhstmt_t* stmt, vexa_sync_tsk* t)
{
    while (t != nullptr) {
        vexa_sync_tsk* next = t->next;
        // A task of an older session has nobody left to keep alike.
        if (t->login_gen == con->login_gen) {
            int32_t from = t->side == 1 ? 0 : 1;
            if (!load_sql(stmt, t->sql) || vexa_syn_rw_sql(stmt, from, t->login_gen, 1) < 0) {
                return t;
            }
        } else if (vexa_trace_on()) {
            vexa_trace("vexa_deal_sync_tsks connection(%p) drops a task of generation %llu\n",
                       static_cast<void*>(con), static_cast<unsigned long long>(t->login_gen));
        }
        if (next != nullptr) {
            next->prev = nullptr;
        }
        di_free(&vexa_mem_mgmt, t);
        t = next;
    }
    return nullptr;
}

}  // namespace

extern "C" {

void
vexa_add_one_sync_tsk(vhcon_t* con, uint64_t kind, int32_t side, uint64_t login_gen,
                      const char* sql)
{
    if (sql == nullptr) {
        return;
    }
    size_t n = strlen(sql);
    auto* t = static_cast<vexa_sync_tsk*>(
        di_malloc(&vexa_mem_mgmt, offsetof(vexa_sync_tsk, sql) + n + 1, __FILE__, __LINE__));
    if (t == nullptr) {
        return;
    }
    t->kind = kind;
    t->side = side == 1 ? 1 : 0;
    t->login_gen = login_gen;
    memcpy(t->sql, sql, n + 1);
    t->next = nullptr;
    os_mutex2_enter(&con->mutex);
    t->prev = con->sync_last;
    if (con->sync_last != nullptr) {
        con->sync_last->next = t;
    } else {
        con->sync_first = t;
    }
    con->sync_last = t;
    con->n_sync_tsk++;
    os_mutex2_exit(&con->mutex);
}

void
vexa_destroy_all_sync_tsk_low(vhcon_t* con)
{
    vexa_sync_tsk* first = con->sync_first;
    con->sync_first = con->sync_last = nullptr;
    con->n_sync_tsk = 0;
    free_chain(first);
}

void
vexa_destroy_all_sync_tsk(vhcon_t* con)
{
    os_mutex2_enter(&con->mutex);
    vexa_destroy_all_sync_tsk_low(con);
    os_mutex2_exit(&con->mutex);
}

int32_t
vexa_deal_sync_tsks(vhcon_t* con)
{
    int32_t me = self_id();
    for (;;) {
        os_mutex2_enter(&con->mutex);
        int32_t owner = con->sync_thread;
        if (owner == me || (owner == -1 && con->sync_first == nullptr)) {
            // The replaying thread's own exchanges do not replay again.
            os_mutex2_exit(&con->mutex);
            return 1;
        }
        if (owner == -1) {
            break;
        }
        os_mutex2_exit(&con->mutex);
        os_event2_wait(&con->sync_event);
    }
    os_event2_reset(&con->sync_event);
    con->sync_thread = me;
    vexa_sync_tsk* tasks = con->sync_first;
    con->sync_first = con->sync_last = nullptr;
    con->n_sync_tsk = 0;
    os_mutex2_exit(&con->mutex);

    vhstmt_t* stmt = nullptr;
    vexa_sync_tsk* left = tasks;
    if (vexa_alloc_stmt_inner(con, &stmt) != 0) {
        vexa_diag_clear(&con->diag);
        stmt = nullptr;
    } else {
        left = replay_chain(con, stmt, tasks);
        // Freed while this thread still replays: its own exchange must not
        // start another round.
        vexa_free_stmt_inner(stmt, 0);
    }

    os_mutex2_enter(&con->mutex);
    give_back(con, left);
    con->sync_thread = -1;
    os_event2_set(&con->sync_event);
    os_mutex2_exit(&con->mutex);
    return stmt != nullptr && left == nullptr ? 1 : 0;
}

int32_t
vexa_syn_rw_sql(struct vhstmt_t* stmt, int32_t side, uint64_t login_gen, int32_t from_task)
{
    vexa_diag_clear(&stmt->diag);
    vhcon_t* con = stmt->con;
    int32_t other = side == 1 ? 0 : 1;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    bool queue = true;
    int32_t result = -1;
    if (buf != nullptr && vexa_req_prepare(stmt, buf, stmt->sql, 1) == 0) {
        buf->svr_side = other;
        buf->login_gen = login_gen;
        nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, other));
        int32_t rc = vexa_msg_without_rw_switch(con, buf);
        if (rc != VEXA_SUCCESS) {
            vexa_diag_add_rec(&stmt->diag, rc, -1, -1, nullptr, con->lang_id, con->local_code);
            queue = false;
        } else {
            result = vexa_resp_syn_rw(stmt, buf) < 0 ? -1 : 0;
            queue = result < 0;
        }
    }
    vexa_release_con_msgbuf(con, buf);
    if (queue && !from_task) {
        vexa_add_one_sync_tsk(con, VEXA_SYNC_TSK_SQL, other, login_gen, stmt->sql);
    }
    if (vexa_trace_on()) {
        vexa_trace("vexa_syn_rw_sql statement(%p) on side %d result (%d)\n",
                   static_cast<void*>(stmt), other, result);
    }
    return result;
}

}  // extern "C"
