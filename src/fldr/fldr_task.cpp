// The task thread: one per task queue, turning row tasks into converted,
// routed rows handed to the packing, and closing every task with its commit
// marks so that each endpoint commits the same batches.
#include <string.h>

#include <initializer_list>
#include <new>

#include "xq/os_tls.h"
#include "fldr_route.h"
#include "fldr_rows.h"

namespace {

constexpr uint32_t kGrowRows = 10000;
constexpr const char* kOutOfMemory = "fldr_task_thread out of memory!\n";
constexpr uint16_t kNoSnapshot = 0xFFFF;

os_tls_slot g_cur_batch;

xqenv*
env_of()
{
    return fldr_get_env();
}

// What one task thread keeps for its whole life; blocks and arrays are cleared
// between tasks and grown only for a task with more rows than they hold.
struct TaskState {
    fldr_inst* inst = nullptr;
    uint32_t no = 0;
    rt_memobj* mem = nullptr;
    bdta3* sel = nullptr;
    bdta3* src = nullptr;
    bdta3* typed = nullptr;
    bdta3** vblocks = nullptr;
    fldr_hbuf** hbufs = nullptr;
    uint32_t n_hbufs = 0;
    hash_table* hbuf_hash = nullptr;
    uint32_t cap = 0;
    uint32_t* good = nullptr;
    int32_t* err_codes = nullptr;
    uint8_t* bad = nullptr;
    uint16_t* eps = nullptr;
    int32_t* sub_ids = nullptr;
};

// The caller kind a task was queued under. A synchronous bound-row caller goes
// on, and may change the instance's kind, as soon as its task is released: a task
// thread reads the kind once per task, before the hand-on, and keeps to it.
uint32_t
task_run_kind(const fldr_inst* inst)
{
    return __atomic_load_n(&inst->run_kind, __ATOMIC_ACQUIRE);
}

bool
file_load(uint32_t kind)
{
    return kind != 6 && kind != 4 && kind != 7;
}

bool
sync_bound(uint32_t kind)
{
    return kind == 4 || kind == 7;
}

bool
stopped(fldr_inst* inst)
{
    fldr_inst_enter(inst);
    const bool s = inst->status == FLDR_ERROR;
    fldr_inst_exit(inst);
    return s;
}

void
set_stop(fldr_inst* inst)
{
    // Send threads read the state without the instance lock.
    fldr_inst_enter(inst);
    __atomic_store_n(&inst->status, FLDR_ERROR, __ATOMIC_RELEASE);
    fldr_inst_exit(inst);
}

void
out_of_memory(fldr_inst* inst)
{
    set_stop(inst);
    fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, kOutOfMemory);
    fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, kOutOfMemory, 0);
}

// The task's completion semaphore, once per endpoint its marks went to.
void
signal_eps(fldr_task* t)
{
    for (uint16_t i = 0; i < t->n_eps_snap; i++) {
        os_semaphore_v(&t->sema);
    }
}

void
wait_eps(fldr_task* t)
{
    for (uint16_t i = 0; i < t->n_eps_snap; i++) {
        os_semaphore_p(&t->sema, 0);
    }
}

// A task the thread does not convert: its buffer goes back and the task is freed,
// or a synchronous bound-row caller is released.
void
drop_task(fldr_inst* inst, fldr_task* t, uint32_t kind)
{
    if (t->kind == FLDR_TASK_BOUND && sync_bound(kind)) {
        signal_eps(t);
        return;
    }
    if (t->kind == FLDR_TASK_ROWS) {
        fldr_rowbuf_put(&inst->buf_pool, t->rowbuf);
        t->rowbuf = nullptr;
    }
    fldr_task_free(&inst->task_sys, t);
}

void
release(TaskState& st, void* p)
{
    if (p != nullptr) {
        fldr_mem_free(env_of(), st.mem, p);
    }
}

void
free_blocks(TaskState& st)
{
    xqenv* env = env_of();
    if (st.src != nullptr) {
        bdta3_free(env, st.mem, st.src);
    }
    if (st.typed != nullptr) {
        bdta3_free(env, st.mem, st.typed);
    }
    st.src = nullptr;
    st.typed = nullptr;
}

void
free_arrays(TaskState& st)
{
    release(st, st.good);
    release(st, st.err_codes);
    release(st, st.bad);
    release(st, st.eps);
    release(st, st.sub_ids);
    st.good = nullptr;
    st.err_codes = nullptr;
    st.bad = nullptr;
    st.eps = nullptr;
    st.sub_ids = nullptr;
}

// The thread's blocks and per-row arrays, rebuilt for cap rows.
int32_t
hbufs_init(TaskState& st, uint32_t cap, fldr_task* task)
{
    const int32_t rc =
        fldr_hbufs_init(st.mem, st.inst, st.n_hbufs, cap, &st.src, &st.typed, &st.err_codes,
                        &st.bad, &st.good, &st.eps, &st.sub_ids, task);
    if (rc == 0) {
        st.cap = cap;
    }
    return rc;
}

int32_t
state_build(TaskState& st)
{
    fldr_inst* inst = st.inst;
    st.mem = inst->mem;
    if (st.mem == nullptr) {
        return FLDR_E_NOMEM;
    }
    st.sel = fldr_create_sel_bdta(st.mem, &inst->table);
    st.n_hbufs = fldr_task_hbuf_count(inst);
    st.hbufs = fldr_hbufs_create(st.mem, inst, st.n_hbufs);
    st.hbuf_hash = xq_hash_create(env_of(), st.n_hbufs, __FILE__, __LINE__);
    if (st.sel == nullptr || st.hbufs == nullptr || st.hbuf_hash == nullptr) {
        return FLDR_E_NOMEM;
    }
    if (inst->table.part_type == 1 && inst->table.vp_info != nullptr) {
        const uint32_t nv = inst->table.vp_info->n_entries;
        st.vblocks = static_cast<bdta3**>(fldr_mem_alloc(
            env_of(), st.mem, sizeof(bdta3*) * (nv == 0 ? 1 : nv), __FILE__, __LINE__));
        if (st.vblocks == nullptr) {
            return FLDR_E_NOMEM;
        }
        memset(st.vblocks, 0, sizeof(bdta3*) * (nv == 0 ? 1 : nv));
        if (fldr_create_vtbl_bdta(st.mem, &inst->table, st.vblocks) < 0) {
            return FLDR_E_NOMEM;
        }
    }
    const uint32_t cap = inst->opts.bdta_size == 0 ? FLDR_TASK_MAX_ROWS : inst->opts.bdta_size;
    return hbufs_init(st, cap, nullptr);
}

void
state_free(TaskState& st)
{
    xqenv* env = env_of();
    free_blocks(st);
    free_arrays(st);
    for (uint32_t i = 0; st.hbufs != nullptr && i < st.n_hbufs; i++) {
        if (st.hbufs[i] != nullptr) {
            release(st, st.hbufs[i]->rows);
            release(st, st.hbufs[i]);
        }
    }
    release(st, st.hbufs);
    if (st.sel != nullptr) {
        bdta3_free(env, st.mem, st.sel);
    }
    const uint32_t nv = st.inst->table.vp_info != nullptr ? st.inst->table.vp_info->n_entries : 0;
    for (uint32_t i = 0; st.vblocks != nullptr && i < nv; i++) {
        if (st.vblocks[i] != nullptr) {
            bdta3_free(env, st.mem, st.vblocks[i]);
        }
    }
    release(st, st.vblocks);
    if (st.hbuf_hash != nullptr) {
        xq_hash_table_free(env, st.hbuf_hash);
    }
    st = TaskState{};
}

// The commit marks of a task that hands no rows on.
int32_t
queue_marks(fldr_inst* inst, TaskState& st, fldr_task* t)
{
    fldr_task_ep_snapshot(inst, t);
    return fldr_send_commit_enqueue(&inst->send_sys, st.no, t, 0, 0, -1, -1, -1);
}

void
clear_after(TaskState& st, fldr_task* t, bool free_task)
{
    xqenv* env = env_of();
    bdta3_clear(env, st.mem, st.typed);
    bdta3_clear(env, st.mem, st.sel);
    if (t != nullptr && t->kind == FLDR_TASK_ROWS) {
        if (st.src != nullptr) {
            bdta3_clear(env, st.mem, st.src);
        }
        if (free_task) {
            fldr_task_free(&st.inst->task_sys, t);
        }
    }
}

// A step of a task whose C++ allocations may be refused: false when one was. The
// task is not handed on yet, so its caller gives it back as after any failure.
template <typename Step>
bool
no_bad_alloc(Step step)
{
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// One task, from its rows to the hand-on.
void
run_task(TaskState& st, fldr_task* t)
{
    fldr_inst* inst = st.inst;
    const uint32_t kind = task_run_kind(inst);
    // Once handed on, a bound-row task may already be back with its caller.
    const bool rows_task = t->kind == FLDR_TASK_ROWS;
    if (t->n_rows > st.cap) {
        const uint64_t want = static_cast<uint64_t>(t->n_rows) + kGrowRows;
        const uint32_t cap =
            want > FLDR_TASK_ROWS_MAX ? FLDR_TASK_ROWS_MAX : static_cast<uint32_t>(want);
        int32_t built = FLDR_E_NOMEM;
        if (t->n_rows > cap || !no_bad_alloc([&] { built = hbufs_init(st, cap, t); }) ||
            built != 0) {
            out_of_memory(inst);
            drop_task(inst, t, kind);
            return;
        }
    }
    if (fldr_gbl_err_reache_max(inst) != 0) {
        // Rows past the error limit are not converted, but every endpoint still
        // sees the batch, so every send thread reaches the end of the load.
        if (queue_marks(inst, st, t) != 0) {
            set_stop(inst);
            drop_task(inst, t, kind);
            return;
        }
        if (t->kind == FLDR_TASK_ROWS) {
            fldr_rowbuf_put(&inst->buf_pool, t->rowbuf);
            t->rowbuf = nullptr;
            if (file_load(kind)) {
                // The marks carry the task's semaphore: the task is reused only
                // once every endpoint took its mark.
                wait_eps(t);
            }
            if (st.src != nullptr) {
                bdta3_clear(env_of(), st.mem, st.src);
            }
            fldr_task_free(&inst->task_sys, t);
        } else if (!sync_bound(kind)) {
            fldr_task_free(&inst->task_sys, t);
        }
        return;
    }
    if (t->kind == FLDR_TASK_ROWS) {
        if (fldr_charset_cvt_if_necessary(st.mem, inst, inst->cur_load, t) != 0) {
            out_of_memory(inst);
            fldr_rowbuf_put(&inst->buf_pool, t->rowbuf);
            t->rowbuf = nullptr;
            fldr_task_free(&inst->task_sys, t);
            return;
        }
    }
    const bool converted = no_bad_alloc([&] {
        if (t->kind == FLDR_TASK_ROWS) {
            fldr_fill_source_bdta(inst, inst->cur_load, t, st.src, st.mem);
            fldr_convert_source_bdta(inst, t, st.src, st.typed, st.sel, st.good, st.err_codes,
                                     st.bad, st.mem);
        } else {
            fldr_convert_source_bdta_from_bind_insert(inst, t, static_cast<bdta3*>(t->bdta),
                                                      st.typed, st.sel, st.good, st.err_codes,
                                                      st.bad, st.mem);
        }
    });
    if (!converted) {
        out_of_memory(inst);
        clear_after(st, rows_task ? t : nullptr, false);
        drop_task(inst, t, kind);
        return;
    }
    bool free_file_task = true;
    // A bound-row task of a kind whose caller does not wait for it is this
    // thread's to give back, once every endpoint took its mark: the caller's
    // next send takes a task from the same pool.
    bool bound_back = false;
    if (st.sel->n_rows > 0) {
        // The packing takes the task's endpoint snapshot once its rows are
        // routed, so that a node the routing learned takes this task's mark.
        t->n_eps_snap = kNoSnapshot;
        // Nothing after the commit marks allocates: a refusal comes before them, and
        // the task goes back as after any failure of the packing.
        int32_t rc = FLDR_E_OUT_OF_MEMORY;
        if (!no_bad_alloc([&] {
                rc = fldr_send_info_fill(inst, t, st.sel, st.good, st.eps, st.sub_ids, &st.n_hbufs,
                                         &st.hbufs, st.hbuf_hash, t->rowbuf, st.no, st.vblocks);
            })) {
            out_of_memory(inst);
        }
        if (rc != 0) {
            if (t->n_eps_snap == kNoSnapshot) {
                fldr_task_ep_snapshot(inst, t);
            }
            if (t->kind == FLDR_TASK_ROWS) {
                fldr_rowbuf_put(&inst->buf_pool, t->rowbuf);
                t->rowbuf = nullptr;
            } else if (sync_bound(kind)) {
                signal_eps(t);
            }
            set_stop(inst);
        } else {
            bound_back = !rows_task && file_load(kind);
        }
        // Kind 6 hands its tasks to the packing, which frees them.
        free_file_task = kind != 6;
    } else {
        if (queue_marks(inst, st, t) != 0) {
            set_stop(inst);
            clear_after(st, nullptr, false);
            drop_task(inst, t, kind);
            return;
        }
        if (file_load(kind)) {
            if (t->kind == FLDR_TASK_ROWS) {
                fldr_rowbuf_put(&inst->buf_pool, t->rowbuf);
                t->rowbuf = nullptr;
            }
            wait_eps(t);
            bound_back = !rows_task;
        } else if (kind == 6) {
            clear_after(st, nullptr, false);
            fldr_task_free(&inst->task_sys, t);
            return;
        }
    }
    clear_after(st, rows_task ? t : nullptr, free_file_task);
    if (bound_back) {
        fldr_task_free(&inst->task_sys, t);
    }
}

}  // namespace

extern "C" {

int64_t
fldr_task_cur_batch_id(void)
{
    return static_cast<int64_t>(g_cur_batch.get_int());
}

int64_t
fldr_task_first_batch_for_new_ep(fldr_inst* inst)
{
    // The task that learns the node routes rows to it, so its batch is the first
    // the endpoint takes; outside a task the next batch the reader hands out.
    const int64_t cur = static_cast<int64_t>(g_cur_batch.get_int());
    if (cur > 0) {
        return cur;
    }
    const int64_t next = __atomic_load_n(&inst->task_sys.next_batch_id, __ATOMIC_ACQUIRE);
    return next > 0 ? next : 1;
}

uint16_t
fldr_task_ep_snapshot(fldr_inst* inst, fldr_task* task)
{
    // One read of the endpoint count: an endpoint added meanwhile is ready only
    // once counted, and the task's marks and waits use this same list. Under the
    // join lock: a node learned for an earlier batch then knows that this batch
    // was closed without it, and does not wait for its mark.
    fldr_send_sys* sys = &inst->send_sys;
    fldr_send_join_enter(sys);
    const uint16_t n = __atomic_load_n(&sys->n_eps, __ATOMIC_ACQUIRE);
    uint16_t take = 0;
    // Endpoints live in their node's slot: walked in their order, as the
    // packing walks them.
    for (uint16_t i = 0; i < n; i++) {
        if (fldr_send_ep_takes(&sys->eps[sys->order[i]], task->batch_id) != 0) {
            take++;
        }
    }
    fldr_send_note_snapshot(sys, task->batch_id);
    fldr_send_join_exit(sys);
    task->n_eps_snap = take;
    return take;
}

uint32_t
fldr_task_hbuf_count(const fldr_inst* inst)
{
    const fldr_table* t = &inst->table;
    uint32_t subs = 1;
    if (t->part_type == 2 && t->hp_info != nullptr && t->hp_info->n_sub > 0) {
        subs = t->hp_info->n_sub;
    } else if (t->part_type == 1 && t->vp_info != nullptr && t->vp_info->n_entries > 0) {
        subs = t->vp_info->n_entries;
    }
    uint32_t e = 1;
    if (inst->mpp_info != nullptr) {
        e = inst->opts.n_ep > 0 ? inst->opts.n_ep : inst->mpp_info->n_sites;
        if (e == 0) {
            e = 1;
        }
    }
    return e * subs;
}

int32_t
fldr_hbufs_init(rt_memobj* mem, fldr_inst* inst, [[maybe_unused]] uint32_t n, uint32_t cap,
                bdta3** src, bdta3** typed, int32_t** work, uint8_t** bytes, uint32_t** good,
                uint16_t** eps, int32_t** sub_ids, fldr_task* task)
{
    xqenv* env = env_of();
    for (bdta3** b : {src, typed}) {
        if (*b != nullptr) {
            bdta3_free(env, mem, *b);
            *b = nullptr;
        }
    }
    fldr_mem_free(env, mem, *good);
    fldr_mem_free(env, mem, *work);
    fldr_mem_free(env, mem, *bytes);
    fldr_mem_free(env, mem, *eps);
    fldr_mem_free(env, mem, *sub_ids);
    const size_t rows = cap == 0 ? 1 : cap;
    *good = static_cast<uint32_t*>(fldr_mem_alloc(env, mem, 4 * rows, __FILE__, __LINE__));
    *work = static_cast<int32_t*>(fldr_mem_alloc(env, mem, 4 * rows, __FILE__, __LINE__));
    *bytes = static_cast<uint8_t*>(fldr_mem_alloc(env, mem, rows, __FILE__, __LINE__));
    *eps = static_cast<uint16_t*>(fldr_mem_alloc(env, mem, 2 * rows, __FILE__, __LINE__));
    *sub_ids = static_cast<int32_t*>(fldr_mem_alloc(env, mem, 4 * rows, __FILE__, __LINE__));
    if (*good == nullptr || *work == nullptr || *bytes == nullptr || *eps == nullptr ||
        *sub_ids == nullptr) {
        return FLDR_E_NOMEM;
    }
    const uint16_t ep0 = inst->mpp_info != nullptr ? FLDR_EP_UNSET : 0;
    const int32_t sub0 = inst->table.part_type == 2 ? -1 : 0;
    for (size_t i = 0; i < rows; i++) {
        (*eps)[i] = ep0;
        (*sub_ids)[i] = sub0;
    }
    const uint32_t kind = task_run_kind(inst);
    if (kind == 8 || kind == 5 || kind == 0) {
        *src = fldr_create_client_bdta(mem, &inst->table, cap);
        if (*src == nullptr) {
            return FLDR_E_NOMEM;
        }
    }
    *typed = fldr_create_server_bdta(mem, &inst->table, cap);
    if (*typed == nullptr) {
        return FLDR_E_NOMEM;
    }
    if (task != nullptr) {
        auto* w1 =
            static_cast<uint32_t*>(fldr_mem_alloc(env, task->mem, 4 * rows, __FILE__, __LINE__));
        auto* w2 =
            static_cast<uint32_t*>(fldr_mem_alloc(env, task->mem, 4 * rows, __FILE__, __LINE__));
        // The reader records up to the capacity in the row offsets and ends the
        // next time it takes this task: they follow it, keeping the task's rows.
        auto* offs = task->row_offs == nullptr
                         ? nullptr
                         : static_cast<uint32_t*>(
                               fldr_mem_alloc(env, task->mem, 4 * (rows + 1), __FILE__, __LINE__));
        auto* ends = task->row_ends == nullptr ? nullptr
                                               : static_cast<uint32_t*>(fldr_mem_alloc(
                                                     env, task->mem, 4 * rows, __FILE__, __LINE__));
        if (w1 == nullptr || w2 == nullptr || (offs == nullptr && task->row_offs != nullptr) ||
            (ends == nullptr && task->row_ends != nullptr)) {
            fldr_mem_free(env, task->mem, w1);
            fldr_mem_free(env, task->mem, w2);
            fldr_mem_free(env, task->mem, offs);
            fldr_mem_free(env, task->mem, ends);
            return FLDR_E_NOMEM;
        }
        // Only the reader's rows are in the tables, never more than they were
        // made for; bound rows fill a task past that capacity and are in none.
        size_t keep = task->kind == FLDR_TASK_ROWS ? task->n_rows : 0;
        keep = keep < rows ? keep : rows;
        keep = keep < task->capacity ? keep : task->capacity;
        if (offs != nullptr) {
            memcpy(offs, task->row_offs, 4 * (keep + 1));
            fldr_mem_free(env, task->mem, task->row_offs);
            task->row_offs = offs;
        }
        if (ends != nullptr) {
            memcpy(ends, task->row_ends, 4 * keep);
            fldr_mem_free(env, task->mem, task->row_ends);
            task->row_ends = ends;
        }
        fldr_mem_free(env, task->mem, task->work1);
        fldr_mem_free(env, task->mem, task->work2);
        task->work1 = w1;
        task->work2 = w2;
        task->capacity = cap;
    }
    return 0;
}

fldr_hbuf**
fldr_hbufs_create(rt_memobj* mem, fldr_inst* inst, uint32_t n)
{
    xqenv* env = env_of();
    const uint32_t rows = inst->opts.bdta_size == 0 ? FLDR_TASK_MAX_ROWS : inst->opts.bdta_size;
    auto** arr = static_cast<fldr_hbuf**>(
        fldr_mem_alloc(env, mem, sizeof(fldr_hbuf*) * (n == 0 ? 1 : n), __FILE__, __LINE__));
    if (arr == nullptr) {
        return nullptr;
    }
    memset(arr, 0, sizeof(fldr_hbuf*) * (n == 0 ? 1 : n));
    for (uint32_t i = 0; i < n; i++) {
        auto* b = static_cast<fldr_hbuf*>(
            fldr_mem_alloc(env, mem, sizeof(fldr_hbuf), __FILE__, __LINE__));
        auto* r =
            b != nullptr
                ? static_cast<uint32_t*>(fldr_mem_alloc(env, mem, 4u * rows, __FILE__, __LINE__))
                : nullptr;
        if (r == nullptr) {
            fldr_mem_free(env, mem, b);
            for (uint32_t j = 0; j < i; j++) {
                fldr_mem_free(env, mem, arr[j]->rows);
                fldr_mem_free(env, mem, arr[j]);
            }
            fldr_mem_free(env, mem, arr);
            return nullptr;
        }
        memset(b, 0, sizeof(*b));
        b->ep = FLDR_EP_UNSET;
        b->sub_id = -1;
        b->rows = r;
        arr[i] = b;
    }
    return arr;
}

void*
fldr_task_thread(void* arg)
{
    auto* start = static_cast<fldr_thread_start*>(arg);
    fldr_inst* inst = start->inst;
    fldr_task_sys* sys = &inst->task_sys;
    TaskState st;
    st.inst = inst;
    st.no = start->thread_no;
    int32_t built = FLDR_E_OUT_OF_MEMORY;
    try {
        built = state_build(st);
    } catch (const std::bad_alloc&) {
    }
    if (built != 0) {
        state_free(st);
        fldr_task_thread_answer(start, FLDR_E_OUT_OF_MEMORY);
        return nullptr;
    }
    fldr_task_thread_answer(start, 0);
    for (;;) {
        fldr_task* t = fldr_task_check(sys, st.no);
        if (t == nullptr) {
            continue;
        }
        if (t->kind == FLDR_TASK_END) {
            fldr_task_free(sys, t);
            break;
        }
        // A stopped load drains: every later task is given back unconverted, so
        // the reader and the shutdown never wait on this queue.
        if (stopped(inst)) {
            drop_task(inst, t, task_run_kind(inst));
            continue;
        }
        // The batch must be known to the routing of a node this task learns.
        if (!g_cur_batch.set_int(static_cast<intptr_t>(t->batch_id))) {
            out_of_memory(inst);
            drop_task(inst, t, task_run_kind(inst));
            continue;
        }
        // A refused allocation stops the load with its record; the thread stays
        // to drain its queue, so that the reader and the shutdown go on.
        try {
            run_task(st, t);
        } catch (const std::bad_alloc&) {
            out_of_memory(inst);
        }
        (void)g_cur_batch.set_int(0);
    }
    state_free(st);
    if (__atomic_sub_fetch(&sys->n_running, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(&sys->event);
    }
    return nullptr;
}

}  // extern "C"
