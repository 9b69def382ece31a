/* Version-3 parallel I/O: the tasks with their pool, and the choice of the copy to
 * believe for each block of a read. */
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/elog.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/vtd.h"

namespace {

// Runs block reads and writes on several disks in parallel and decides from the copies which data
// to believe. A request gets its tasks from vtd3_pll_io_prepare, start queues them to the threads
// of their disks, and the requester collects results with vtd3_pll_io_wait until enough disks have
// answered or the time limit has passed. A task in flight has two holders, requester and thread,
// so a slow disk can finish after the requester has returned. vtd3_write_buf stamps versions and
// checksums on the way down, and vtd3_read_buf repeats a read until the copies agree; both need an
// open system.
constexpr uint32_t kMaxCopies = VTD3_N_DISKS;

// The result must be exactly 1. A pending copy holds 2, which is nonzero as well, while its buffer
// may still be filled by the I/O thread.
bool
ok_copy(vtd3_io_tsk* const* tasks, const int32_t* results, uint32_t k)
{
    return results[k] == 1 && tasks[k] != nullptr;
}

uint64_t
version_of(const vtd3_io_tsk* t, uint32_t off)
{
    return cpu_read_lint64(t->buf + off);
}

// Does not release heap_buf, so a task may come here only after that buffer is freed and cleared.
void
destroy(vtd3_io_tsk* t)
{
    os_event2_free(&t->done);
    free(t);
}

}  // namespace

extern "C" {

vtd3_io_tsk*
vtd3_io_tsk_create(void)
{
    vtd3_io_tsk* t = (vtd3_io_tsk*)calloc(1, sizeof(vtd3_io_tsk));
    if (t == nullptr) {
        xq_sys_halt("vtd create io tsk out of memory.", -1);
    }
    // Rounds up to the next multiple of 512, so an address of 1000 becomes (1000 + 511) with the
    // low 9 bits cleared, which is 1024. Up to 511 bytes of inline_buf are skipped by this.
    t->buf = (uint8_t*)(((uintptr_t)t->inline_buf + 511) & ~(uintptr_t)511);
    os_event2_create(&t->done);
    return t;
}

// Drops one reference and recycles the task with the last one. An armed task starts at 2, so the
// first caller leaves it at 1 and returns, and the second does the work. A task fresh from
// vtd3_io_tsk_create has a count of 0 and is recycled at the first call. Null is accepted.
void
vtd3_io_tsk_free(vtd3_io_tsk* t)
{
    if (t == nullptr || os_interlock_dec(&t->refs) > 0) {
        return;
    }
    free(t->heap_buf);
    t->heap_buf = nullptr;
    // buf may point into the heap buffer just freed, so it has to go back to the inline area
    // before the task is used again.
    t->buf = (uint8_t*)(((uintptr_t)t->inline_buf + 511) & ~(uintptr_t)511);
    vtd3_sys* s = vtd3_sys_get();
    // Once closing has cleared inited, tasks are destroyed here instead of going back to a pool
    // that is about to be emptied.
    if (!os_interlock_read((volatile int32_t*)&s->inited)) {
        destroy(t);
        return;
    }
    os_mutex2_enter(&s->tsk_mutex);
    bool keep = s->n_free_tsk < VTD3_POOL_MAX;
    if (keep) {
        t->next = nullptr;
        t->prev = s->free_tail;
        if (s->free_tail != nullptr) {
            s->free_tail->next = t;
        } else {
            s->free_head = t;
        }
        s->free_tail = t;
        s->n_free_tsk++;
    }
    os_mutex2_exit(&s->tsk_mutex);
    // The surplus task was never linked into the pool, so it can be destroyed without holding the
    // mutex.
    if (!keep) {
        destroy(t);
    }
}

// Picks the readable copy with the highest version at off. Ties keep the lower index: versions 7,
// 9, 9 give 1. The result is VTD3_NO_COPY when no copy is readable or when the highest version is
// UINT64_MAX.
uint16_t
vtd3_pll_read_get_max_ver_idx(uint32_t n, vtd3_io_tsk* const* tasks, uint32_t off,
                              const int32_t* results)
{
    uint16_t best = VTD3_NO_COPY;
    uint64_t max = 0;
    for (uint32_t k = 0; k < n && k < kMaxCopies; k++) {
        if (!ok_copy(tasks, results, k)) {
            continue;
        }
        uint64_t v = version_of(tasks[k], off);
        // The first readable copy is taken whatever its version, otherwise a block with version 0
        // could not be chosen at all.
        if (best == VTD3_NO_COPY || v > max) {
            best = (uint16_t)k;
            max = v;
        }
    }
    return best != VTD3_NO_COPY && max == UINT64_MAX ? VTD3_NO_COPY : best;
}

// Returns the first copy whose version is held by a majority of the n copies, with failed ones
// still counting in n. With n = 3, versions 5, 7, 5 give index 0, while 5, 6, 7 give VTD3_NO_COPY.
// Two kinds of block skip the vote.
uint16_t
vtd3_pll_read_get_most_ver_idx(uint32_t n, vtd3_io_tsk* const* tasks, uint32_t off,
                               const int32_t* results)
{
    if (n > kMaxCopies) {
        n = kMaxCopies;
    }
    uint16_t best = VTD3_NO_COPY;
    uint64_t max = 0;
    uint32_t kind = 0;
    bool mod_dcrv = false;
    for (uint32_t k = 0; k < n; k++) {
        if (!ok_copy(tasks, results, k)) {
            continue;
        }
        const uint8_t* b = tasks[k]->buf + off;
        uint64_t v = cpu_read_lint64(b);
        if (best == VTD3_NO_COPY || v > max) {
            best = (uint16_t)k;
            max = v;
        }
        // The kind comes from the first readable copy with a nonzero kind field, which need not be
        // the newest copy.
        if (kind == 0) {
            kind = cpu_read_4bytes(b + VTD3_BLK_OFF_KIND);
        }
        // One readable copy with this value is enough to set the flag.
        if (cpu_read_4bytes(b + 16) == 34) {
            mod_dcrv = true;
        }
    }
    /* Heartbeats and disk-set changes go by the newest write alone. */
    if (max > 0 && (kind == VTD3_BLK_KIND_TS || (kind == VTD3_BLK_KIND_REQ && mod_dcrv))) {
        return best;
    }
    bool counted[kMaxCopies] = {};
    for (uint32_t i = 0; i < n; i++) {
        if (!ok_copy(tasks, results, i) || counted[i]) {
            continue;
        }
        uint64_t v = version_of(tasks[i], off);
        uint32_t count = 1;
        for (uint32_t k = i + 1; k < n; k++) {
            // Later holders of the same version are marked so that the outer loop does not start a
            // second, necessarily smaller, count for them.
            if (ok_copy(tasks, results, k) && !counted[k] && version_of(tasks[k], off) == v) {
                counted[k] = true;
                count++;
            }
        }
        if (count >= n / 2 + 1) {
            return (uint16_t)i;
        }
    }
    return VTD3_NO_COPY;
}

}  // extern "C"

/* ---- queues, threads and parallel requests ---- */

namespace {

// Must differ from 0 (failed) and 1 (done), the two values an I/O thread stores as a result.
constexpr int32_t kPending = 2;
// Limit on requests in flight per disk. An entry that reaches it is marked failed, which keeps its
// pending counter from growing further.
constexpr uint16_t kMaxPending = 65534;
constexpr uint32_t kWaitSliceMs = 10;
// How long after its start a read that already has a majority keeps waiting for the remaining
// copies.
constexpr uint32_t kReadGraceMs = 500;
constexpr uint32_t kSlowIoMs = 1000;
constexpr uint32_t kSlowRequestMs = 5000;

vtd3_sys&
sys()
{
    return *vtd3_sys_get();
}

uint32_t
tick()
{
    return (uint32_t)xq_get_tick_count();
}

uint32_t
since(uint32_t t0)
{
    return xq_get_tick_count_interval(t0, tick());
}

// The I/O thread treats whatever is not listed here as a write, apart from the exit kind, which it
// handles earlier.
bool
is_read(uint8_t kind)
{
    return kind == VTD3_IO_READ || kind == VTD3_IO_READ_LOW || kind == VTD3_IO_READ_NO_CHECK;
}

/* Under tsk_mutex. */
vtd3_io_tsk*
pool_take_locked()
{
    vtd3_sys& s = sys();
    vtd3_io_tsk* t = s.free_head;
    if (t == nullptr) {
        return nullptr;
    }
    // Tasks leave at the head and return at the tail, so the one unused for the longest time goes
    // out first.
    s.free_head = t->next;
    if (s.free_head != nullptr) {
        s.free_head->prev = nullptr;
    } else {
        s.free_tail = nullptr;
    }
    s.n_free_tsk--;
    t->next = t->prev = nullptr;
    return t;
}

/* Under tsk_mutex; false when the pool is full. */
bool
pool_put_locked(vtd3_io_tsk* t)
{
    vtd3_sys& s = sys();
    if (s.n_free_tsk >= VTD3_POOL_MAX) {
        return false;
    }
    t->next = nullptr;
    t->prev = s.free_tail;
    if (s.free_tail != nullptr) {
        s.free_tail->next = t;
    } else {
        s.free_head = t;
    }
    s.free_tail = t;
    s.n_free_tsk++;
    return true;
}

// Fills a task for one disk. The offset stored here is the start of the disk's area; start later
// adds the request's offset or replaces it.
void
arm(vtd3_io_tsk* t, uint8_t kind, uint16_t disk_no, int32_t handle, uint64_t offset, uint32_t len)
{
    t->kind = kind;
    t->disk_no = disk_no;
    t->handle = handle;
    t->offset = offset;
    t->len = len;
    os_interlock_set(&t->result, kPending);
    // One reference is for the requester and one for the I/O thread; each gives its own back with
    // vtd3_io_tsk_free.
    os_interlock_set(&t->refs, 2);
    // A recycled task may still carry the signal of its last use, which would make the new request
    // look finished at once.
    os_event2_reset(&t->done);
}

void
release_all(uint32_t n, vtd3_io_tsk** tasks)
{
    for (uint32_t k = 0; k < n; k++) {
        vtd3_io_tsk_free(tasks[k]);
    }
}

/* Enqueues the handed-out tasks of a request at offset (relative to each disk's
 * area unless absolute); a missing copy is finished and failed at once. */
uint32_t
start(uint32_t n, vtd3_io_tsk** tasks, int32_t* results, uint64_t offset, bool absolute,
      const uint8_t* src, uint32_t len)
{
    uint32_t finished = 0;
    for (uint32_t k = 0; k < n; k++) {
        vtd3_io_tsk* t = tasks[k];
        if (t == nullptr) {
            results[k] = 0;
            finished++;
            continue;
        }
        if (src != nullptr) {
            // Each task has its own copy of the data, so the caller may reuse its buffer although
            // a slow disk is still writing.
            memcpy(t->buf, src, len);
        }
        t->offset = absolute ? offset : t->offset + offset;
        results[k] = kPending;
        // The thread may pick up the task from here on, so the buffer, the offset and the pending
        // mark must be set before.
        vtd3_sys_io_tsk_enqueue(t);
    }
    return finished;
}

// One bad block rejects the whole copy, which is then dumped to the log. Bytes after the last full
// block are not checked.
bool
blocks_checked(const vtd3_io_tsk* t, uint64_t offset)
{
    for (uint32_t off = 0; off + VTD_BLK <= t->len; off += VTD_BLK) {
        const uint8_t* b = t->buf + off;
        if (cpu_read_4bytes(b + VTD3_BLK_OFF_CHECKSUM) != dcr_checksum(b, VTD3_BLK_OFF_CHECKSUM)) {
            elog_report_ex(ELOG_WARNING,
                           "vtd3 read offset:%llu disk:%d off_in_blk:%d checksum failed.",
                           (unsigned long long)offset, t->disk_no, (int)off);
            elog_report_binary(t->buf, t->len, nullptr);
            return false;
        }
    }
    return true;
}

// A copy need not win every block: block 0 may find its majority in copies 0 and 1 and block 1 in
// copies 1 and 2.
bool
all_blocks_have_majority(uint32_t n, vtd3_io_tsk** tasks, const int32_t* results, uint32_t len)
{
    for (uint32_t off = 0; off + VTD_BLK <= len; off += VTD_BLK) {
        if (vtd3_pll_read_get_most_ver_idx(n, tasks, off, results) == VTD3_NO_COPY) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

// Appends to the queue chosen by disk number, not by position in the table, since positions change
// when a disk is removed.
void
vtd3_sys_io_tsk_enqueue(vtd3_io_tsk* t)
{
    vtd3_sys& s = sys();
    uint16_t d = t->disk_no;
    os_mutex2_enter(&s.io_mutex[d]);
    vtd3_io_queue& q = s.io_queue[d];
    t->next = nullptr;
    t->prev = q.tail;
    if (q.tail != nullptr) {
        q.tail->next = t;
    } else {
        q.head = t;
    }
    q.tail = t;
    q.count++;
    os_mutex2_exit(&s.io_mutex[d]);
    // Posted once per task and after the mutex is released, so the woken thread can enter the
    // queue directly.
    os_semaphore_v(&s.io_sem[d]);
}

// Takes the oldest task of disk d, or returns null when the queue is empty; the thread loop then
// simply asks again.
vtd3_io_tsk*
vtd3_sys_io_tsk_check(uint16_t d)
{
    vtd3_sys& s = sys();
    os_semaphore_p(&s.io_sem[d], 0);
    os_mutex2_enter(&s.io_mutex[d]);
    vtd3_io_queue& q = s.io_queue[d];
    vtd3_io_tsk* t = q.head;
    if (t != nullptr) {
        q.head = t->next;
        if (q.head != nullptr) {
            q.head->prev = nullptr;
        } else {
            q.tail = nullptr;
        }
        q.count--;
        t->next = t->prev = nullptr;
    }
    os_mutex2_exit(&s.io_mutex[d]);
    return t;
}

// Handles with OS_DFS_HANDLE_BIT are written one VTD_BLK at a time, others in a single call. If a
// piece fails, the pieces before it are already on the disk and the result is 0.
int32_t
vtd3_file_write_by_offset(int32_t handle, uint64_t offset, const uint8_t* buf, uint32_t len)
{
    if (handle < 0 || (handle & OS_DFS_HANDLE_BIT) == 0) {
        return dcr_io_write(handle, (int64_t)offset, buf, len);
    }
    for (uint32_t done = 0; done < len; done += VTD_BLK) {
        uint32_t n = len - done < VTD_BLK ? len - done : VTD_BLK;
        if (!dcr_io_write(handle, (int64_t)(offset + done), buf + done, n)) {
            return 0;
        }
    }
    return 1;
}

// Accounts for one finished request of disk d and does what had to wait for the disk to become
// idle: closing a failed handle, switching to the waiting one and waking a removal.
void
vtd3_pll_io_finish(uint16_t d, int32_t ok)
{
    vtd3_sys& s = sys();
    os_mutex2_enter(&s.tbl_mutex);
    uint32_t i = 0;
    // The search runs over the whole table and not just the first n_dcrv entries, because a disk
    // being removed sits behind them while its requests drain.
    while (i + 1 < VTD3_N_DISKS && s.dcrv[i].disk_no != d) {
        i++;
    }
    vtd3_io_obj& o = s.dcrv[i];
    if (o.n_pending > 0) {
        o.n_pending--;
    }
    if (!ok && o.state == VTD3_STATE_OK) {
        elog_report_ex(ELOG_WARNING,
                       "vtd3_pll_io_finish set dcrv[%d]'s state to error, disk path: %s", d,
                       o.path);
        o.state = VTD3_STATE_FAILED;
    }
    if (o.n_pending == 0) {
        // Tasks carry a plain copy of the handle, so it may be closed only when no request is
        // pending on the entry.
        if (o.state == VTD3_STATE_FAILED && o.handle != -1) {
            os_file_close(o.handle);
            o.handle = -1;
            // A waiting handle takes over here and makes the entry usable again; without one the
            // entry stays failed.
            if (o.hdl_wait != -1) {
                o.handle = o.hdl_wait;
                o.hdl_wait = -1;
                o.state = VTD3_STATE_OK;
            }
        }
        // An entry at or beyond n_dcrv has been taken out of the set, and vtd3_sys_mod_disk waits
        // for this event before it clears the entry.
        if (i >= s.n_dcrv) {
            os_event2_set(&s.rm_event);
        }
    }
    os_mutex2_exit(&s.tbl_mutex);
}

// Serves the queue of the one disk number passed as arg until an exit task arrives. Because a
// thread works for a single disk, a hung disk does not hold up the queues of the others.
void*
vtd3_pll_io_thread(void* arg)
{
    vtd3_sys& s = sys();
    uint16_t d = (uint16_t)(uintptr_t)arg;
    xqenv env;
    xqenv_init(&env);
    os_thread_vtab_reg_ex(&env, nullptr, 0, "vtd_pll_io_thread", "Thread for vtd pll io", -1,
                          __FILE__, __LINE__);
    for (;;) {
        vtd3_io_tsk* t = vtd3_sys_io_tsk_check(d);
        if (t == nullptr) {
            continue;
        }
        if (t->kind == VTD3_IO_EXIT) {
            os_event2_set(&t->done);
            // The task has to be released before n_running drops, since closing takes a count of 0
            // as the sign that the threads have finished with the shared state.
            vtd3_io_tsk_free(t);
            os_env_res_deinit(&env);
            os_interlock_dec(&s.n_running);
            return nullptr;
        }
        uint32_t t0 = tick();
        // Holds the start tick while an I/O is running and goes back to 0 afterwards.
        os_interlock_set(&s.io_start[d], (int32_t)t0);
        int32_t ok;
        if (is_read(t->kind)) {
            ok = dcr_io_read(t->handle, (int64_t)t->offset, t->buf, t->len);
        } else {
            // A write counts as done only when the flush succeeds as well.
            ok = vtd3_file_write_by_offset(t->handle, t->offset, t->buf, t->len) &&
                 os_file_flush(t->handle);
        }
        os_interlock_set(&s.io_start[d], 0);
        if (!ok) {
            elog_report_ex(
                ELOG_WARNING,
                "vtd3_pll_io_thread[thr_no:%d] IO %s failed, disk handle:%u, offset:%llu, len:%u.",
                d, vtd3_io_type_str_get(t->kind), (unsigned)t->handle,
                (unsigned long long)t->offset, t->len);
        }
        os_interlock_set(&t->result, ok ? 1 : 0);
        uint32_t t1 = tick();
        if (xq_get_tick_count_interval(t0, t1) > kSlowIoMs) {
            elog_report_ex(
                ELOG_WARNING,
                "vtd3_pll_io_thread[thr_no:%d] IO %s time > 1s, (%u-%u)ms, disk handle:%u, "
                "offset:%llu, len:%u.",
                d, vtd3_io_type_str_get(t->kind), t1, t0, (unsigned)t->handle,
                (unsigned long long)t->offset, t->len);
        }
        // The result is stored before the event is set, because the requester reads it as soon as
        // it wakes. The thread's own reference keeps the task valid for the steps that follow.
        os_event2_set(&t->done);
        vtd3_pll_io_finish(d, ok);
        vtd3_io_tsk_free(t);
    }
}

// Hands out one task per table entry and sets n to the number of entries. An entry that is not
// usable gets a null task but still counts in n, so the majority refers to the whole set. The
// tasks array must have VTD3_N_DISKS slots.
void
vtd3_pll_io_prepare(uint8_t kind, uint32_t len, uint32_t* n, vtd3_io_tsk** tasks)
{
    vtd3_sys& s = sys();
    vtd3_io_tsk* got[VTD3_N_DISKS] = {};
    os_mutex2_enter(&s.tsk_mutex);
    // The full number is fetched under one lock, before the size of the set is known; what is left
    // over goes back at the end.
    for (vtd3_io_tsk*& t : got) {
        t = pool_take_locked();
    }
    os_mutex2_exit(&s.tsk_mutex);
    for (vtd3_io_tsk*& t : got) {
        if (t == nullptr) {
            t = vtd3_io_tsk_create();
        }
    }
    for (uint32_t k = 0; k < VTD3_N_DISKS; k++) {
        tasks[k] = nullptr;
    }
    // Exit tasks go to every disk number, used or not, since there is a thread for each. They
    // touch no disk and do not raise n_pending.
    if (kind == VTD3_IO_EXIT) {
        for (uint16_t k = 0; k < VTD3_N_DISKS; k++) {
            arm(got[k], VTD3_IO_EXIT, k, -1, 0, 0);
            tasks[k] = got[k];
        }
        *n = VTD3_N_DISKS;
        return;
    }
    os_mutex2_enter(&s.tbl_mutex);
    *n = s.n_dcrv <= VTD3_N_DISKS ? s.n_dcrv : VTD3_N_DISKS;
    for (uint32_t k = 0; k < *n; k++) {
        vtd3_io_obj& o = s.dcrv[k];
        if (o.n_pending >= kMaxPending) {
            o.state = VTD3_STATE_FAILED;
        }
        if (o.state != VTD3_STATE_OK) {
            continue;
        }
        // Raised under the same lock that guards the handle, so vtd3_pll_io_finish cannot close
        // the handle while this task is on its way.
        o.n_pending++;
        arm(got[k], kind, o.disk_no, o.handle, o.offset, len);
        tasks[k] = got[k];
        // Cleared to mark the task as handed out; the last loop returns whatever is still in the
        // array.
        got[k] = nullptr;
    }
    os_mutex2_exit(&s.tbl_mutex);
    if (len > VTD3_TSK_INLINE) {
        for (uint32_t k = 0; k < *n; k++) {
            if (tasks[k] == nullptr) {
                continue;
            }
            // The 512 extra bytes leave room for rounding the start up by as much as 511.
            tasks[k]->heap_buf = (uint8_t*)malloc((size_t)len + 512);
            if (tasks[k]->heap_buf == nullptr) {
                xq_sys_halt("vtd3 IO alloc buf out of memory.", -1);
            }
            tasks[k]->buf = (uint8_t*)(((uintptr_t)tasks[k]->heap_buf + 511) & ~(uintptr_t)511);
        }
    }
    os_mutex2_enter(&s.tsk_mutex);
    for (vtd3_io_tsk*& t : got) {
        if (t != nullptr && !pool_put_locked(t)) {
            destroy(t);
        }
        t = nullptr;
    }
    os_mutex2_exit(&s.tsk_mutex);
}

// Reports at most one newly finished task per call and moves its result from pending to 0 or 1, so
// no task is counted twice. It waits up to 10 ms on each pending task in turn, so three silent
// disks cost about 30 ms before the caller can check its time limit again.
int32_t
vtd3_pll_io_wait(uint32_t n, vtd3_io_tsk** tasks, int32_t* results, uint16_t* idx)
{
    for (uint32_t k = 0; k < n; k++) {
        if (tasks[k] == nullptr || results[k] != kPending) {
            continue;
        }
        if (os_event2_wait_timeout(&tasks[k]->done, kWaitSliceMs)) {
            results[k] = os_interlock_read(&tasks[k]->result);
            *idx = (uint16_t)k;
            return 1;
        }
    }
    *idx = VTD3_NO_COPY;
    return 0;
}

void
vtd3_pll_io_exit(void)
{
    vtd3_io_tsk* tasks[VTD3_N_DISKS];
    uint32_t n = 0;
    vtd3_pll_io_prepare(VTD3_IO_EXIT, 0, &n, tasks);
    for (uint32_t k = 0; k < n; k++) {
        // The queues are first in, first out, so requests queued earlier are still carried out
        // before a thread sees its exit task.
        vtd3_sys_io_tsk_enqueue(tasks[k]);
    }
    for (uint32_t k = 0; k < n; k++) {
        os_event2_wait(&tasks[k]->done);
    }
    release_all(n, tasks);
}

// Writes to the usable disks and returns 1 as soon as enough have succeeded, without waiting for
// the rest. With three entries, one of them failed, finished starts at 1 and both remaining disks
// must succeed.
int32_t
vtd3_pll_write_exec(uint8_t kind, uint64_t offset, const uint8_t* buf, uint32_t len)
{
    vtd3_io_tsk* tasks[VTD3_N_DISKS];
    int32_t results[VTD3_N_DISKS];
    uint32_t n = 0;
    vtd3_pll_io_prepare(kind, len, &n, tasks);
    uint32_t t0 = tick();
    uint32_t finished = start(n, tasks, results, offset, kind == VTD3_IO_WRITE_LOW, buf, len);
    // Initialising needs every copy; other writes need a majority, such as 2 of 3 or 3 of 4.
    uint32_t need = kind == VTD3_IO_INIT ? n : n / 2 + 1;
    uint32_t ok = 0;
    /* A copy that does not answer within the time limit counts as failed, so two
     * hung disks of three cannot hold the caller forever. */
    while (finished < n && ok < need && since(t0) < sys().timeout) {
        uint16_t idx;
        if (!vtd3_pll_io_wait(n, tasks, results, &idx)) {
            continue;
        }
        finished++;
        if (results[idx] == 1) {
            ok++;
        }
    }
    uint32_t used = since(t0);
    if (used > kSlowRequestMs) {
        elog_report_ex(ELOG_WARNING,
                       "vtd3_pll_write_exec %s(> 5s) offset: %llu, len:%u, used time: %u",
                       vtd3_io_type_str_get(kind), (unsigned long long)offset, len, used);
    }
    release_all(n, tasks);
    // With an empty set an initialising write would need 0 copies, so n is tested as well.
    return n > 0 && ok >= need ? 1 : 0;
}

// Returns 0 when too few copies could be read, 1 on success, and 2 when a checked read filled dst
// although some block had no majority. For a checked read it stops once all blocks agree; the
// other kinds wait for every copy or, with a majority in hand, for the grace time.
int32_t
vtd3_pll_read_exec(uint8_t kind, uint64_t offset, uint8_t* dst, uint32_t len, int32_t dump,
                   uint64_t* vers)
{
    vtd3_sys& s = sys();
    vtd3_io_tsk* tasks[VTD3_N_DISKS];
    int32_t results[VTD3_N_DISKS];
    uint32_t n = 0;
    vtd3_pll_io_prepare(kind, len, &n, tasks);
    uint32_t t0 = tick();
    uint32_t finished = start(n, tasks, results, offset, kind == VTD3_IO_READ_LOW, nullptr, len);
    uint32_t need = n / 2 + 1, ok = 0;
    bool consistent = false;
    while (finished < n && since(t0) < s.timeout) {
        if (ok >= need && since(t0) >= kReadGraceMs) {
            break;
        }
        uint16_t idx;
        if (!vtd3_pll_io_wait(n, tasks, results, &idx)) {
            continue;
        }
        finished++;
        if (results[idx] != 1) {
            continue;
        }
        if (kind == VTD3_IO_READ && !blocks_checked(tasks[idx], offset)) {
            // A copy with a bad checksum is turned into a failed one, so it neither votes nor gets
            // picked below.
            results[idx] = 0;
            continue;
        }
        ok++;
        if (kind == VTD3_IO_READ && ok >= need) {
            // A majority of answers is not yet a majority of equal versions: with versions 5 and 6
            // from two of three disks, the third one decides.
            consistent = all_blocks_have_majority(n, tasks, results, len);
            if (consistent) {
                break;
            }
        }
    }
    uint32_t used = since(t0);
    if (used > kSlowRequestMs) {
        elog_report_ex(ELOG_WARNING, "vtd3_pll_read_exec %s offset: %llu, len: %u, used time: %u",
                       vtd3_io_type_str_get(kind), (unsigned long long)offset, len, used);
    }
    // In tolerant mode one readable copy is enough; otherwise a majority must have answered.
    if (ok == 0 || (ok < need && !s.tolerant)) {
        elog_report_ex(
            ELOG_WARNING,
            "vtd3_pll_read_exec %s fail offset: %llu, len: %u, n_succ: %d, n_copy: %d, used time: %u",
            vtd3_io_type_str_get(kind), (unsigned long long)offset, len, ok, n, used);
        for (uint32_t k = 0; k < n; k++) {
            if (tasks[k] != nullptr) {
                elog_report_ex(ELOG_WARNING,
                               "vtd3_pll_read_exec->vtd3_io_tsk_free[%d], type: %d, result: %d", k,
                               os_interlock_read(&tasks[k]->refs), results[k]);
            } else {
                elog_report_ex(ELOG_WARNING,
                               "vtd3_pll_read_exec->vtd3_io_tsk_free[%d], io_tsk is NULL", k);
            }
        }
        release_all(n, tasks);
        return 0;
    }
    for (uint32_t off = 0; off < len; off += VTD_BLK) {
        // Without agreement the newest version is taken block by block, so dst may be put together
        // from different copies.
        uint16_t pick = consistent ? vtd3_pll_read_get_most_ver_idx(n, tasks, off, results)
                                   : vtd3_pll_read_get_max_ver_idx(n, tasks, off, results);
        // Falls back to the first readable copy when the choice gave none, for example when the
        // highest version is UINT64_MAX. One exists, as ok is above 0 here.
        for (uint32_t k = 0; pick == VTD3_NO_COPY && k < n; k++) {
            if (results[k] == 1 && tasks[k] != nullptr) {
                pick = (uint16_t)k;
            }
        }
        uint32_t piece = len - off < VTD_BLK ? len - off : VTD_BLK;
        memcpy(dst + off, tasks[pick]->buf + off, piece);
    }
    // Gives the version of the first block of each copy by table position, and 0 for copies that
    // were not read; vers needs VTD3_N_DISKS slots.
    for (uint32_t k = 0; k < VTD3_N_DISKS && vers != nullptr; k++) {
        vers[k] =
            k < n && results[k] == 1 && tasks[k] != nullptr ? cpu_read_lint64(tasks[k]->buf) : 0;
    }
    if (dump && kind == VTD3_IO_READ && !consistent) {
        for (uint32_t k = 0; k < n; k++) {
            if (results[k] != 1 || tasks[k] == nullptr) {
                continue;
            }
            elog_report_ex(
                ELOG_WARNING,
                "vtd3_pll_read_exec can't read most consistent copies n_copy:%d dump disk %d handle %u.",
                n, tasks[k]->disk_no, (unsigned)tasks[k]->handle);
            os_thread_sleep(100);
            elog_report_binary(tasks[k]->buf, len, nullptr);
        }
    }
    release_all(n, tasks);
    return kind == VTD3_IO_READ && !consistent ? 2 : 1;
}

// Delivers the copies side by side instead of choosing one. The offset is absolute on the disk,
// oks needs VTD3_N_DISKS slots, and bufs[k] is filled only where oks[k] is 1. Returns the number
// of copies read.
int32_t
vtd3_pll_read_exec_ex(uint64_t offset, uint8_t** bufs, uint32_t len, int32_t* oks, uint32_t* n_out)
{
    vtd3_io_tsk* tasks[VTD3_N_DISKS];
    int32_t results[VTD3_N_DISKS];
    uint32_t n = 0;
    vtd3_pll_io_prepare(VTD3_IO_READ_LOW, len, &n, tasks);
    uint32_t t0 = tick();
    uint32_t finished = start(n, tasks, results, offset, true, nullptr, len);
    uint32_t need = n / 2 + 1, ok = 0;
    while (finished < n && since(t0) < sys().timeout) {
        if (ok >= need && since(t0) >= kReadGraceMs) {
            break;
        }
        uint16_t idx;
        if (!vtd3_pll_io_wait(n, tasks, results, &idx)) {
            continue;
        }
        finished++;
        if (results[idx] == 1) {
            ok++;
        }
    }
    uint32_t used = since(t0);
    if (used > kSlowRequestMs) {
        elog_report_ex(ELOG_WARNING, "vtd3_pll_read_exec_ex %llu %u ts %u.",
                       (unsigned long long)offset, len, used);
    }
    for (uint32_t k = 0; k < VTD3_N_DISKS; k++) {
        oks[k] = 0;
    }
    for (uint32_t k = 0; k < n; k++) {
        if (results[k] == 1 && tasks[k] != nullptr) {
            oks[k] = 1;
            memcpy(bufs[k], tasks[k]->buf, len);
        }
    }
    if (n_out != nullptr) {
        *n_out = n;
    }
    release_all(n, tasks);
    return (int32_t)ok;
}

// Rewrites a damaged block: reads the copies, takes the newest one with a valid checksum and
// writes it back to the usable disks. Returns -4601 when too few disks could be read and -4602
// when too few could be written.
int32_t
vtd3_pll_recover_exec(uint64_t offset, uint32_t len, uint8_t* buf)
{
    vtd3_sys& s = sys();
    vtd3_io_tsk* tasks[VTD3_N_DISKS];
    int32_t results[VTD3_N_DISKS];
    uint32_t n = 0;
    vtd3_pll_io_prepare(VTD3_IO_READ, len, &n, tasks);
    uint32_t t0 = tick();
    uint32_t finished = start(n, tasks, results, offset, false, nullptr, len);
    uint32_t need = n / 2 + 1, good = 0, bad = 0;
    while (finished < n && since(t0) < s.timeout && good < need) {
        uint16_t idx;
        if (!vtd3_pll_io_wait(n, tasks, results, &idx)) {
            continue;
        }
        finished++;
        if (results[idx] != 1) {
            continue;
        }
        const uint8_t* b = tasks[idx]->buf;
        if (cpu_read_4bytes(b + VTD3_BLK_OFF_CHECKSUM) == dcr_checksum(b, VTD3_BLK_OFF_CHECKSUM)) {
            good++;
        } else {
            bad++;
            results[idx] = 0;
        }
    }
    // Damaged copies count as answers here. With three disks, one good and one bad copy are enough
    // to go on, while a single answer is not.
    if (good + bad < need) {
        release_all(n, tasks);
        return -4601;
    }
    if (good < need) {
        elog_st_report(50, 5, (unsigned long long)offset, len, (int)n, (int)(good + bad), (int)bad);
    }
    uint16_t pick = vtd3_pll_read_get_max_ver_idx(n, tasks, 0, results);
    if (pick != VTD3_NO_COPY) {
        memcpy(buf, tasks[pick]->buf, VTD_BLK);
    } else {
        // No copy is worth keeping, so the block is reset to zeros.
        memset(buf, 0, VTD_BLK);
    }
    release_all(n, tasks);

    // The second round asks the table again, because n and the usable disks may have changed since
    // the read.
    vtd3_pll_io_prepare(VTD3_IO_WRITE, len, &n, tasks);
    t0 = tick();
    finished = start(n, tasks, results, offset, false, buf, len);
    uint32_t written = 0;
    // Unlike an ordinary write this does not stop at a majority, so that as many copies as
    // possible are repaired.
    while (finished < n && since(t0) < s.timeout) {
        uint16_t idx;
        if (!vtd3_pll_io_wait(n, tasks, results, &idx)) {
            continue;
        }
        finished++;
        if (results[idx] == 1) {
            written++;
        }
    }
    release_all(n, tasks);
    return written < n / 2 + 1 ? -4602 : 0;
}

// Stamps version and checksum into the caller's buffer, block by block, before writing it, so buf
// is changed. All blocks of one call share a version. A failed ordinary write halts the system; a
// failed initialising one returns -14003.
int32_t
vtd3_write_buf(uint64_t offset, uint8_t* buf, uint32_t len, int32_t init, uint64_t* ver)
{
    vtd3_sys& s = sys();
    if (s.version <= 0x3000) {
        if (ver != nullptr) {
            *ver = 0;
        }
        return vtd_write_buf(offset, buf, len);
    }
    if (!os_interlock_read((volatile int32_t*)&s.inited)) {
        return -14001;
    }
    // Initialised blocks get version 0, so a later ordinary write with a higher version wins over
    // them.
    uint64_t v = init ? 0 : (uint64_t)os_interlock_inc64((volatile int64_t*)&s.ver);
    if (ver != nullptr) {
        *ver = v;
    }
    for (uint32_t off = 0; off + VTD_BLK <= len; off += VTD_BLK) {
        cpu_write_lint64(buf + off, v);
        // The checksum covers the bytes in front of it, the version included, and therefore has to
        // be computed after the version is stored.
        cpu_write_4bytes(buf + off + VTD3_BLK_OFF_CHECKSUM,
                         dcr_checksum(buf + off, VTD3_BLK_OFF_CHECKSUM));
    }
    if (vtd3_pll_write_exec(init ? VTD3_IO_INIT : VTD3_IO_WRITE, offset, buf, len)) {
        return 0;
    }
    if (!init) {
        xq_sys_halt("[!!!KLT INFO!!!]vtd write buf fail.disk may be not mounted, suggest to check "
                    "shared storage.",
                    -1);
    }
    return -14003;
}

// Makes a single read attempt and maps its outcome: 0 for agreed data, 100 when dst is filled but
// the copies differ, negative on failure. Below tolerant mode, too few copies halt the system.
int32_t
vtd3_read_buf_low(uint64_t offset, uint8_t* dst, uint32_t len, int32_t no_check, int32_t dump,
                  uint64_t* vers)
{
    vtd3_sys& s = sys();
    if (s.version <= 0x3000) {
        return vtd_read_buf(offset, dst, len);
    }
    if (!os_interlock_read((volatile int32_t*)&s.inited)) {
        return -14001;
    }
    uint64_t local[VTD3_N_DISKS];
    int32_t rc = vtd3_pll_read_exec(no_check ? VTD3_IO_READ_NO_CHECK : VTD3_IO_READ, offset, dst,
                                    len, dump, vers != nullptr ? vers : local);
    if (rc == 0) {
        elog_report_ex(ELOG_ERROR, "vtd3_read_buf_low can't read most dcrv disk!");
        if (!s.tolerant) {
            xq_sys_halt("vtd3 read buf low fail.", -1);
        }
        return -14000;
    }
    if (rc == 2) {
        elog_report_ex(ELOG_ERROR, "vtd3_read_buf_low can't read most consistent copies!");
        return 100;
    }
    return 0;
}

// Repeats the read while the copies differ, as they can while a write has reached only some disks,
// until the time limit is over. In tolerant mode there is one attempt and 100 is passed to the
// caller, who must not take it for an error code below 0.
int32_t
vtd3_read_buf(uint64_t offset, uint8_t* dst, uint32_t len)
{
    vtd3_sys& s = sys();
    if (s.version <= 0x3000) {
        return vtd_read_buf(offset, dst, len);
    }
    if (s.tolerant) {
        return vtd3_read_buf_low(offset, dst, len, 0, 0, nullptr);
    }
    uint32_t t0 = tick();
    int32_t rc;
    do {
        rc = vtd3_read_buf_low(offset, dst, len, 0, 0, nullptr);
    } while (rc == 100 && since(t0) < s.timeout);
    if (rc != 100) {
        return rc;
    }
    // One last attempt with the dump switched on, so the differing copies are in the log before
    // the halt.
    rc = vtd3_read_buf_low(offset, dst, len, 0, 1, nullptr);
    if (rc == 100) {
        elog_st_report(622, 3, (unsigned long long)offset, (int)len, (int)rc);
        xq_sys_halt("vtd3 read timeout.", -1);
    }
    return rc;
}

}  // extern "C"
