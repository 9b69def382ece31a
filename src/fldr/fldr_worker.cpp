// The worker system of a direct load: the row-buffer pool, the task system with
// one FIFO queue per task thread, and their start-up and shutdown.
#include <string.h>

#include "fldr_rows.h"
#include "xq/bdta3.h"
#include "xq/utl.h"

namespace {

// Spare bytes per allocation beyond the buffer's capacity. Aligning the data start to 512 uses at
// most 511 of them, so at least 31 remain behind the capacity; with kLdrPoolExtra at least 91
// remain.
constexpr uint64_t kPoolExtra = 542;
constexpr uint64_t kLdrPoolExtra = 602;
constexpr uint32_t kLdrBuffers = 3;
// Four times this is 0xFFC00000, which still fits in 32 bits.
constexpr uint64_t kCvtCap = 0x3FF00000;
constexpr uint32_t kWorkSize = 32767;

// The body given to each task thread created by fldr_sys_thread_init. It is read at creation, so a
// change reaches only threads created later.
os_thread_func g_task_body = fldr_task_thread;

xqenv*
env_of()
{
    return fldr_get_env();
}

// Returns null when the allocation fails; callers test the pointer before use.
void*
alloc_zero(fldr_inst* inst, size_t size)
{
    void* p = fldr_mem_alloc(env_of(), inst->mem, size, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

void
release(fldr_inst* inst, void* p)
{
    fldr_mem_free(env_of(), inst->mem, p);
}

// A configured 0 counts as one thread. Queue, task and buffer counts all derive from this value,
// so they agree on the same number.
uint32_t
thread_count(const fldr_inst* inst)
{
    return inst->opts.task_thread_number == 0 ? 1 : inst->opts.task_thread_number;
}

// Builds count buffers of capacity bytes, each allocation capacity + extra.
int32_t
pool_build(fldr_inst* inst, uint32_t count, uint64_t capacity, uint64_t extra)
{
    fldr_buffer_pool* pool = &inst->buf_pool;
    memset(pool, 0, sizeof(*pool));
    // Keeps capacity + extra within 32 bits, as the node stores its capacity in a uint32_t. With
    // an extra of 542 the largest accepted capacity is 4294966753.
    if (capacity == 0 || capacity > UINT32_MAX - extra) {
        return -503;
    }
    for (uint32_t i = 0; i < count; i++) {
        auto* node = static_cast<fldr_rowbuf*>(alloc_zero(inst, sizeof(fldr_rowbuf)));
        uint8_t* raw = node == nullptr
                           ? nullptr
                           : static_cast<uint8_t*>(fldr_mem_alloc(
                                 env_of(), inst->mem, capacity + extra, __FILE__, __LINE__));
        // Either allocation may have failed. The node at hand is not linked yet, so it is released
        // apart from the list; then the nodes linked so far go, and the pool is zeroed. The
        // semaphore and mutex do not exist at this point, and built stays 0, so a later
        // fldr_buffer_pool_destroy does nothing.
        if (raw == nullptr) {
            release(inst, node);
            for (fldr_rowbuf* n = pool->first; n != nullptr;) {
                fldr_rowbuf* next = n->next;
                release(inst, n->raw);
                release(inst, n);
                n = next;
            }
            memset(pool, 0, sizeof(*pool));
            return -503;
        }
        node->raw = raw;
        // Rounds the start up to a multiple of 512: a raw address of 4112 gives 4608, which skips
        // 496 bytes. The node keeps raw as well, because that is the address to free.
        const uintptr_t at =
            (reinterpret_cast<uintptr_t>(raw) + 511) & ~static_cast<uintptr_t>(511);
        node->data = reinterpret_cast<char*>(at);
        node->capacity = static_cast<uint32_t>(capacity);
        node->prev = pool->last;
        if (pool->last != nullptr) {
            pool->last->next = node;
        } else {
            pool->first = node;
        }
        pool->last = node;
    }
    pool->n_bufs = count;
    pool->n_free = count;
    // The semaphore starts at the number of free buffers, and get and put keep the two in step.
    os_semaphore_create2(&pool->free_sema, static_cast<int32_t>(count));
    os_mutex2_create(&pool->mutex);
    pool->built = 1;
    return 0;
}

// Rows that need conversion take four times their bytes in 32-bit offsets.
uint64_t
cvt_capped(const fldr_inst* inst, uint64_t capacity)
{
    if (fldr_data_need_cvt(inst->opts.character_code, static_cast<int32_t>(inst->server_code)) !=
            0 &&
        capacity > 0x3FFFFFFF) {
        return kCvtCap;
    }
    return capacity;
}

// Takes no lock. Once threads share the list, the caller must hold the mutex that guards it, and t
// must not be on another list, since its links are overwritten.
void
list_append(fldr_task** first, fldr_task** last, fldr_task* t)
{
    t->next = nullptr;
    t->prev = *last;
    if (*last != nullptr) {
        (*last)->next = t;
    } else {
        *first = t;
    }
    *last = t;
}

// Returns null on an empty list. The links of the taken task are cleared so it can be appended to
// another list. As with list_append, the caller holds the mutex.
fldr_task*
list_take_first(fldr_task** first, fldr_task** last)
{
    fldr_task* t = *first;
    if (t != nullptr) {
        *first = t->next;
        if (*first != nullptr) {
            (*first)->prev = nullptr;
        } else {
            *last = nullptr;
        }
        t->next = nullptr;
        t->prev = nullptr;
    }
    return t;
}

// Frees what a task owns, but not the task itself, which is an element of the sys->tasks array.
// src_text and rowbuf are not freed here: the task only refers to them. The pointers are nulled
// afterwards so that no stale one is left behind.
void
task_release_arrays(fldr_inst* inst, fldr_task* t)
{
    release(inst, t->row_offs);
    release(inst, t->row_ends);
    release(inst, t->work1);
    release(inst, t->work2);
    release(inst, t->cvt_text);
    release(inst, t->src_spans);
    fldr_task_free_field_text(t);
    // A bound-row task keeps its block and codes between uses until here.
    if (t->bdta != nullptr) {
        bdta3_free(env_of(), t->mem != nullptr ? t->mem : inst->mem, static_cast<bdta3*>(t->bdta));
        t->bdta = nullptr;
    }
    if (t->bind_codes != nullptr) {
        fldr_mem_free(env_of(), t->mem != nullptr ? t->mem : inst->mem, t->bind_codes);
        t->bind_codes = nullptr;
    }
    t->row_offs = nullptr;
    t->row_ends = nullptr;
    t->work1 = nullptr;
    t->work2 = nullptr;
    t->cvt_text = nullptr;
    t->src_text = nullptr;
    t->src_spans = nullptr;
}

}  // namespace

extern "C" {

int32_t
fldr_row_buffer_init(fldr_inst* inst)
{
    const uint32_t threads = thread_count(inst);
    uint32_t count = inst->row_buffer_count;
    // A configured count wins. Otherwise there is one buffer per thread but never fewer than two:
    // 1 thread gives 2 buffers, 4 threads give 4.
    if (count == 0) {
        count = threads == 1 ? 2 : threads;
    }
    return pool_build(inst, count, cvt_capped(inst, inst->opts.buffer_node_size), kPoolExtra);
}

int32_t
ldr_row_buffer_init(fldr_inst* inst)
{
    return pool_build(inst, kLdrBuffers, cvt_capped(inst, inst->opts.buffer_node_size),
                      kLdrPoolExtra);
}

// Frees only the buffers that are on the free list at this moment, so every buffer must have been
// put back before. A pool that was never built, or is already destroyed, is left alone through its
// built mark.
void
fldr_buffer_pool_destroy(fldr_buffer_pool* pool, rt_memobj* mem)
{
    if (pool == nullptr || pool->built == 0) {
        return;
    }
    for (fldr_rowbuf* n = pool->first; n != nullptr;) {
        fldr_rowbuf* next = n->next;
        fldr_mem_free(env_of(), mem, n->raw);
        fldr_mem_free(env_of(), mem, n);
        n = next;
    }
    os_semaphore_free(&pool->free_sema);
    os_mutex2_free(&pool->mutex);
    memset(pool, 0, sizeof(*pool));
}

fldr_rowbuf*
fldr_rowbuf_get(fldr_buffer_pool* pool)
{
    // The semaphore is taken before the mutex. Waiting for it with the mutex held would keep
    // fldr_rowbuf_put from returning the very buffer that is waited for.
    os_semaphore_p(&pool->free_sema, 0);
    os_mutex2_enter(&pool->mutex);
    fldr_rowbuf* n = pool->first;
    if (n != nullptr) {
        pool->first = n->next;
        if (pool->first != nullptr) {
            pool->first->prev = nullptr;
        } else {
            pool->last = nullptr;
        }
        n->next = nullptr;
        n->prev = nullptr;
        pool->n_free--;
    }
    os_mutex2_exit(&pool->mutex);
    if (n != nullptr) {
        // The node belongs to the caller alone once it is off the list, so this needs no lock. The
        // old bytes stay in the buffer; only the fill mark is reset.
        n->used = 0;
    }
    return n;
}

// Returns a buffer to the end of the list, so buffers are reused in turn. Null is ignored and
// posts nothing, which keeps the semaphore equal to the number of listed buffers.
void
fldr_rowbuf_put(fldr_buffer_pool* pool, fldr_rowbuf* node)
{
    if (node == nullptr) {
        return;
    }
    os_mutex2_enter(&pool->mutex);
    node->next = nullptr;
    node->prev = pool->last;
    if (pool->last != nullptr) {
        pool->last->next = node;
    } else {
        pool->first = node;
    }
    pool->last = node;
    pool->n_free++;
    os_mutex2_exit(&pool->mutex);
    // Posted after the node is linked: a thread woken by this count must find a buffer on the
    // list.
    os_semaphore_v(&pool->free_sema);
}

int32_t
fldr_task_sys_init(fldr_inst* inst)
{
    fldr_task_sys* sys = &inst->task_sys;
    memset(sys, 0, sizeof(*sys));
    const uint32_t threads = thread_count(inst);
    // A single thread gets two tasks, so one can be filled while the other is worked on. With more
    // threads there is one task for each.
    const uint32_t n_tasks = threads == 1 ? 2 : threads;
    const uint32_t cap = inst->opts.bdta_size == 0 ? 1 : inst->opts.bdta_size;
    uint32_t work_size = kWorkSize;
    // The size option counts units of 1048576 bytes, so 2 gives each queue a work area of 2097152
    // bytes in place of 32767. This mode also switches client_lob on in the instance's options.
    if (inst->opts.lob_as_varchar != 0) {
        work_size = static_cast<uint32_t>(inst->opts.lob_as_varchar_size) * 1048576u;
        inst->opts.client_lob = 1;
    }
    sys->next_batch_id = 1;
    sys->queues =
        static_cast<fldr_task_queue*>(alloc_zero(inst, sizeof(fldr_task_queue) * threads));
    sys->tasks = static_cast<fldr_task*>(alloc_zero(inst, sizeof(fldr_task) * n_tasks));
    sys->starts =
        static_cast<fldr_thread_start*>(alloc_zero(inst, sizeof(fldr_thread_start) * threads));
    // Nothing but these three arrays exists yet, so they are released directly.
    // fldr_task_sys_destroy would return at once here because built is still 0.
    if (sys->queues == nullptr || sys->tasks == nullptr || sys->starts == nullptr) {
        release(inst, sys->queues);
        release(inst, sys->tasks);
        release(inst, sys->starts);
        memset(sys, 0, sizeof(*sys));
        return FLDR_E_OUT_OF_MEMORY;
    }
    sys->n_queues = threads;
    sys->n_tasks = n_tasks;
    int32_t rc = 0;
    for (uint32_t i = 0; i < n_tasks && rc == 0; i++) {
        fldr_task* t = &sys->tasks[i];
        t->kind = FLDR_TASK_ROWS;
        // Fixes which queue the task goes to. With one thread both tasks share queue 0; with four
        // threads task 2 goes to queue 2. fldr_task_enqueue relies on this number being below
        // n_queues.
        t->thread_no = threads == 1 ? 0 : i;
        t->capacity = cap;
        t->mem = inst->mem;
        // -1 marks the source position as unset; fldr_task_free puts the same values back before a
        // task is reused.
        t->src_file_no = -1;
        t->src_offset = -1;
        t->src_first_row = -1;
        // One entry more than the row capacity, unlike the other three arrays: a capacity of 100
        // gives 101 offsets.
        t->row_offs = static_cast<uint32_t*>(alloc_zero(inst, sizeof(uint32_t) * (cap + 1)));
        t->row_ends = static_cast<uint32_t*>(alloc_zero(inst, sizeof(uint32_t) * cap));
        t->work1 = static_cast<uint32_t*>(alloc_zero(inst, sizeof(uint32_t) * cap));
        t->work2 = static_cast<uint32_t*>(alloc_zero(inst, sizeof(uint32_t) * cap));
        if (t->row_offs == nullptr || t->row_ends == nullptr || t->work1 == nullptr ||
            t->work2 == nullptr) {
            rc = FLDR_E_OUT_OF_MEMORY;
        }
        os_semaphore_create2(&t->sema, 0);
        list_append(&sys->free_first, &sys->free_last, t);
        sys->n_free++;
    }
    for (uint32_t i = 0; i < threads && rc == 0; i++) {
        fldr_task_queue* q = &sys->queues[i];
        q->work =
            static_cast<char*>(fldr_mem_alloc(env_of(), inst->mem, work_size, __FILE__, __LINE__));
        q->work_size = work_size;
        if (q->work == nullptr) {
            rc = FLDR_E_OUT_OF_MEMORY;
        }
        sys->starts[i].inst = inst;
        sys->starts[i].thread_no = i;
        sys->starts[i].result = 0;
        sys->starts[i].started = 0;
    }
    // Runs even after a failed allocation above, because fldr_task_sys_destroy frees the semaphore
    // and mutex of every queue.
    for (uint32_t i = 0; i < threads; i++) {
        os_semaphore_create2(&sys->queues[i].sema, 0);
        os_mutex2_create(&sys->queues[i].mutex);
    }
    os_semaphore_create2(&sys->sema, static_cast<int32_t>(n_tasks));
    os_mutex2_create(&sys->mutex);
    os_event2_create(&sys->event);
    os_event2_reset(&sys->event);
    os_event2_create(&sys->start_event);
    os_event2_reset(&sys->start_event);
    // Set before the error check, since fldr_task_sys_destroy ignores a system that is not marked
    // built.
    sys->built = 1;
    if (rc != 0) {
        fldr_task_sys_destroy(inst, sys, inst->mem);
    }
    return rc;
}

// Call it only after the task threads have ended, as it frees the queues and events they use.
// Memory goes back through inst->mem; the mem argument is not used. The final zeroing clears
// built, so a second call does nothing.
void
fldr_task_sys_destroy(fldr_inst* inst, fldr_task_sys* sys, rt_memobj* mem)
{
    (void)mem;
    if (sys == nullptr || sys->built == 0) {
        return;
    }
    for (uint32_t i = 0; i < sys->n_tasks; i++) {
        task_release_arrays(inst, &sys->tasks[i]);
        os_semaphore_free(&sys->tasks[i].sema);
    }
    for (uint32_t i = 0; i < sys->n_queues; i++) {
        release(inst, sys->queues[i].work);
        os_semaphore_free(&sys->queues[i].sema);
        os_mutex2_free(&sys->queues[i].mutex);
    }
    os_semaphore_free(&sys->sema);
    os_mutex2_free(&sys->mutex);
    os_event2_free(&sys->event);
    os_event2_free(&sys->start_event);
    release(inst, sys->queues);
    release(inst, sys->tasks);
    release(inst, sys->starts);
    memset(sys, 0, sizeof(*sys));
}

// Takes a free task; the caller fills it and passes it to fldr_task_enqueue. The semaphore is
// taken ahead of the mutex for the same reason as in fldr_rowbuf_get: fldr_task_free needs that
// mutex to hand a task back.
fldr_task*
fldr_task_get(fldr_task_sys* sys)
{
    os_semaphore_p(&sys->sema, 0);
    os_mutex2_enter(&sys->mutex);
    fldr_task* t = list_take_first(&sys->free_first, &sys->free_last);
    if (t != nullptr) {
        sys->n_free--;
    }
    os_mutex2_exit(&sys->mutex);
    return t;
}

// Resets a task and returns it to the free list. The row arrays stay allocated for the next use,
// and a bound-row task keeps its block, which is only cleared. kind and thread_no also keep their
// values. The row buffer is merely forgotten here, so returning it to its pool is up to the
// caller.
void
fldr_task_free(fldr_task_sys* sys, fldr_task* task)
{
    fldr_task_free_field_text(task);
    if (task->cvt_text != nullptr) {
        fldr_mem_free(env_of(), task->mem, task->cvt_text);
        task->cvt_text = nullptr;
    }
    if (task->src_spans != nullptr) {
        fldr_mem_free(env_of(), task->mem, task->src_spans);
    }
    task->src_text = nullptr;
    task->src_spans = nullptr;
    if (task->kind == FLDR_TASK_BOUND && task->bdta != nullptr) {
        bdta3_clear(env_of(), task->mem, static_cast<bdta3*>(task->bdta));
    }
    task->src_file_no = -1;
    task->src_offset = -1;
    task->src_first_row = -1;
    task->rowbuf = nullptr;
    task->n_rows = 0;
    // The reset above runs without the lock, as the task is on no list until now. After this point
    // another thread may take it, so the caller must not touch it again.
    os_mutex2_enter(&sys->mutex);
    list_append(&sys->free_first, &sys->free_last, task);
    sys->n_free++;
    os_mutex2_exit(&sys->mutex);
    os_semaphore_v(&sys->sema);
}

// Hands a task to the thread named by its thread_no. The queue is first in, first out, so an end
// mark is reached only after the tasks queued before it.
void
fldr_task_enqueue(fldr_task_sys* sys, fldr_task* task)
{
    fldr_task_queue* q = &sys->queues[task->thread_no];
    os_mutex2_enter(&q->mutex);
    q->count++;
    list_append(&q->first, &q->last, task);
    os_mutex2_exit(&q->mutex);
    os_semaphore_v(&q->sema);
}

// The receiving side of fldr_task_enqueue: each count of the queue's semaphore stands for one
// linked task. thread_no must be below n_queues, which is not checked.
fldr_task*
fldr_task_check(fldr_task_sys* sys, uint32_t thread_no)
{
    fldr_task_queue* q = &sys->queues[thread_no];
    os_semaphore_p(&q->sema, 0);
    os_mutex2_enter(&q->mutex);
    fldr_task* t = list_take_first(&q->first, &q->last);
    if (t != nullptr) {
        q->count--;
    }
    os_mutex2_exit(&q->mutex);
    return t;
}

// Null restores the default body. To have an effect on a load it must be called before
// fldr_sys_thread_init.
void
fldr_task_thread_set_body(os_thread_func body)
{
    g_task_body = body != nullptr ? body : fldr_task_thread;
}

// Each created thread must call this exactly once, with a negative result if it could not get
// ready. A missing answer leaves the starter waiting, and a second one would bring the count to 0
// too early.
void
fldr_task_thread_answer(fldr_thread_start* start, int32_t result)
{
    fldr_task_sys* sys = &start->inst->task_sys;
    // The answer is read by the starter only after the count below reached 0.
    start->result = result;
    if (__atomic_sub_fetch(&sys->start_pending, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(&sys->start_event);
    }
}

int32_t
fldr_sys_thread_init(fldr_inst* inst)
{
    fldr_task_sys* sys = &inst->task_sys;
    // The send threads start with the send system (see fldr_send_sys_init).
    // The task threads build their state side by side: all are created first and
    // their answers awaited once. The starter holds one count of its own, so no
    // answer wakes it before every thread it made is counted.
    int32_t rc = 0;
    uint32_t made = 0;
    // Example with 3 threads: the count rises from 1 to 4. If all have answered, it stands at 1,
    // the starter's own decrement reaches 0 and the wait is skipped. If only two have answered,
    // the decrement leaves 1, and the third answer reaches 0 and sets the event.
    __atomic_store_n(&sys->start_pending, 1, __ATOMIC_RELEASE);
    os_event2_reset(&sys->start_event);
    for (; made < sys->n_queues; made++) {
        sys->starts[made].result = 0;
        sys->starts[made].started = 0;
        __atomic_add_fetch(&sys->start_pending, 1, __ATOMIC_ACQ_REL);
        if (os_thread_create(g_task_body, &sys->starts[made], nullptr, "fldr_task_thread") < 0) {
            // A thread is refused only for the memory or resources it needs.
            __atomic_sub_fetch(&sys->start_pending, 1, __ATOMIC_ACQ_REL);
            rc = FLDR_E_OUT_OF_MEMORY;
            break;
        }
    }
    if (__atomic_sub_fetch(&sys->start_pending, 1, __ATOMIC_ACQ_REL) != 0) {
        os_event2_wait(&sys->start_event);
    }
    os_event2_reset(&sys->start_event);
    // The first failing thread in thread order gives the result, as if they had
    // started one after another; every thread that is ready runs until its end mark.
    int32_t failed = 0;
    // Only threads that were really created are looked at. Their own failure replaces the
    // out-of-memory code of a refused creation. A failed thread keeps started at 0, so
    // fldr_task_sys_end sends it no end mark.
    for (uint32_t i = 0; i < made; i++) {
        fldr_thread_start* st = &sys->starts[i];
        if (st->result < 0) {
            failed = failed == 0 ? st->result : failed;
            continue;
        }
        st->started = 1;
        // Counted here, before fldr_task_sys_end can queue the first end mark, so the count covers
        // all ready threads before one of them is told to stop.
        __atomic_add_fetch(&sys->n_running, 1, __ATOMIC_ACQ_REL);
        sys->n_started++;
    }
    if (failed != 0) {
        rc = failed;
    }
    // Takes down the send, task and log systems but not the row-buffer pool, which fldr_sys_init
    // releases itself. Callers must not destroy those three again.
    if (rc != 0) {
        fldr_send_sys_end(&inst->send_sys);
        fldr_send_sys_destroy(&inst->send_sys);
        fldr_task_sys_end(sys);
        fldr_task_sys_destroy(inst, sys, inst->mem);
        fldr_log_sys_destory(&inst->log_sys);
    }
    return rc;
}

// Stops the task threads by sending each started one an end mark through its own queue. The marks
// are ordinary tasks from the free list, so this also waits for busy tasks to come back. n_started
// is cleared at the end, so a repeated call sends and awaits nothing.
void
fldr_task_sys_end(fldr_task_sys* sys)
{
    if (sys == nullptr || sys->built == 0) {
        return;
    }
    // Must come before the first mark is queued: a reset after that could wipe out the signal of
    // the last thread.
    os_event2_reset(&sys->event);
    // Only threads that answered their start ready read their queues.
    for (uint32_t i = 0; sys->n_started > 0 && i < sys->n_queues; i++) {
        if (sys->starts[i].started == 0) {
            continue;
        }
        sys->starts[i].started = 0;
        fldr_task* t = fldr_task_get(sys);
        t->kind = FLDR_TASK_END;
        // Overrides the number given at init, since any free task may come off the list, whichever
        // queue it was meant for.
        t->thread_no = sys->starts[i].thread_no;
        fldr_task_enqueue(sys, t);
    }
    // The last thread sets the event as its final step, so the event is waited
    // for whenever a thread ran: the system is freed only after that step.
    if (sys->n_started > 0) {
        os_event2_wait(&sys->event);
    }
    sys->n_started = 0;
}

namespace {

// Marks the instance as running only after all threads are ready, then restarts the row count and
// stores the current tick count in counters[3].
int32_t
ldr_sys_init_threads(fldr_inst* inst)
{
    int32_t rc = fldr_sys_thread_init(inst);
    if (rc != 0) {
        return rc;
    }
    inst->worker_flag = 1;
    inst->load_rs.rows_read = 0;
    inst->load_rs.counters[3] = static_cast<int64_t>(xq_get_usec_tick_count());
    return 0;
}

}  // namespace

// Brings the parts up in the order log, row buffers, send, task, threads. Each failure undoes just
// the parts already up, so on an error the caller has nothing to take down.
int32_t
fldr_sys_init(fldr_inst* inst)
{
    int32_t rc = fldr_log_sys_init(inst);
    if (rc != 0) {
        return rc;
    }
    rc = fldr_row_buffer_init(inst);
    if (rc != 0) {
        fldr_log_sys_destory(&inst->log_sys);
        return rc;
    }
    rc = fldr_send_sys_init(inst);
    if (rc != 0) {
        fldr_buffer_pool_destroy(&inst->buf_pool, inst->mem);
        fldr_log_sys_destory(&inst->log_sys);
        return rc;
    }
    rc = fldr_task_sys_init(inst);
    if (rc != 0) {
        fldr_send_sys_end(&inst->send_sys);
        fldr_send_sys_destroy(&inst->send_sys);
        fldr_buffer_pool_destroy(&inst->buf_pool, inst->mem);
        fldr_log_sys_destory(&inst->log_sys);
        return rc;
    }
    rc = fldr_sys_thread_init(inst);
    // Only the pool is left to free: fldr_sys_thread_init has already dismantled the other
    // systems.
    if (rc != 0) {
        fldr_buffer_pool_destroy(&inst->buf_pool, inst->mem);
        return rc;
    }
    inst->worker_flag = 1;
    return 0;
}

// Both end calls come before the pool and the two systems are freed, because threads still at work
// could hold row buffers or tasks. The log system goes after them.
void
fldr_sys_deinit(fldr_inst* inst)
{
    if (inst == nullptr) {
        return;
    }
    fldr_task_sys_end(&inst->task_sys);
    fldr_send_sys_end(&inst->send_sys);
    fldr_buffer_pool_destroy(&inst->buf_pool, inst->mem);
    fldr_send_sys_destroy(&inst->send_sys);
    fldr_task_sys_destroy(inst, &inst->task_sys, inst->mem);
    fldr_log_sys_destory(&inst->log_sys);
    fldr_drp_htab_rt_info(inst);
    inst->worker_flag = 0;
}

int32_t
fldr_sys_init_for_multi(fldr_inst* inst)
{
    fldr_multi_load_set* set = inst->multi_set;
    if (set == nullptr || set->count == 0) {
        return fldr_sys_init(inst);
    }
    for (uint16_t k = 0; k < set->count; k++) {
        int32_t rc = fldr_sys_init(set->insts[k]);
        if (rc != 0) {
            // The instance at k has undone its own start, so only the earlier ones are taken down,
            // newest first: a failure at k = 2 shuts down 1, then 0.
            for (uint16_t j = k; j > 0; j--) {
                fldr_sys_deinit(set->insts[j - 1]);
            }
            return rc;
        }
    }
    return 0;
}

void
fldr_sys_deinit_for_multi(fldr_inst* inst)
{
    fldr_multi_load_set* set = inst->multi_set;
    // inst may be a member of its own set. It is skipped here and shut down once, last, after the
    // loop has finished reading the set. Without a set the loop does not run.
    for (uint16_t k = 0; set != nullptr && k < set->count; k++) {
        if (set->insts[k] != inst) {
            fldr_sys_deinit(set->insts[k]);
        }
    }
    fldr_sys_deinit(inst);
}

// Starts threads only when creator_kind is not 0; otherwise just the log system and the running
// marks are set up. The row-buffer pool is not built here but by ldr_row_buffer_init.
int32_t
ldr_sys_init(fldr_inst* inst)
{
    int32_t rc = fldr_log_sys_init(inst);
    if (rc != 0) {
        return rc;
    }
    if (inst->creator_kind != 0) {
        rc = fldr_send_sys_init(inst);
        if (rc == 0) {
            rc = fldr_task_sys_init(inst);
            if (rc != 0) {
                fldr_send_sys_end(&inst->send_sys);
                fldr_send_sys_destroy(&inst->send_sys);
            }
        }
        if (rc != 0) {
            fldr_log_sys_destory(&inst->log_sys);
            return rc;
        }
        // A failed thread start tears down everything it started.
        return ldr_sys_init_threads(inst);
    }
    inst->worker_flag = 1;
    inst->load_rs.rows_read = 0;
    inst->load_rs.counters[3] = static_cast<int64_t>(xq_get_usec_tick_count());
    return 0;
}

void
ldr_sys_deinit(fldr_inst* inst)
{
    if (inst == nullptr) {
        return;
    }
    fldr_sys_deinit(inst);
}

// Unlike fldr_sys_deinit, this leaves the row-buffer pool and the hash table information alone.
// For run_kind 5 it frees nothing itself: it raises stop_req and polls until done_flag is set.
void
fldr_sys_deinit_for_bind_insert(fldr_inst* inst)
{
    if (inst->run_kind == 5) {
        /* The thread serving this kind owns the shutdown; it answers through the
         * done flag. Without a running worker system nobody would answer. */
        __atomic_store_n(&inst->stop_req, 1u, __ATOMIC_RELEASE);
        while (inst->worker_flag != 0 && __atomic_load_n(&inst->done_flag, __ATOMIC_ACQUIRE) == 0) {
            os_thread_sleep(100);
        }
        inst->worker_flag = 0;
        return;
    }
    fldr_task_sys_end(&inst->task_sys);
    fldr_send_sys_end(&inst->send_sys);
    fldr_send_sys_destroy(&inst->send_sys);
    fldr_task_sys_destroy(inst, &inst->task_sys, inst->mem);
    fldr_log_sys_destory(&inst->log_sys);
    inst->worker_flag = 0;
}

}  // extern "C"
