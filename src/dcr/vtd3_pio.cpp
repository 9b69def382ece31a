/* Version-3 parallel I/O: the tasks with their pool, and the choice of the copy to
 * believe for each block of a read. */
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/vtd.h"

namespace {

constexpr uint32_t kMaxCopies = VTD3_N_DISKS;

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
    if (t == nullptr)
        xq_sys_halt("vtd create io tsk out of memory.", -1);
    t->buf = (uint8_t*)(((uintptr_t)t->inline_buf + 511) & ~(uintptr_t)511);
    os_event2_create(&t->done);
    return t;
}

void
vtd3_io_tsk_free(vtd3_io_tsk* t)
{
    if (t == nullptr || os_interlock_dec(&t->refs) > 0)
        return;
    free(t->heap_buf);
    t->heap_buf = nullptr;
    t->buf = (uint8_t*)(((uintptr_t)t->inline_buf + 511) & ~(uintptr_t)511);
    vtd3_sys* s = vtd3_sys_get();
    if (!s->inited) {
        destroy(t);
        return;
    }
    os_mutex2_enter(&s->tsk_mutex);
    bool keep = s->n_free_tsk < VTD3_POOL_MAX;
    if (keep) {
        t->next = nullptr;
        t->prev = s->free_tail;
        if (s->free_tail != nullptr)
            s->free_tail->next = t;
        else
            s->free_head = t;
        s->free_tail = t;
        s->n_free_tsk++;
    }
    os_mutex2_exit(&s->tsk_mutex);
    if (!keep)
        destroy(t);
}

uint16_t
vtd3_pll_read_get_max_ver_idx(uint32_t n, vtd3_io_tsk* const* tasks, uint32_t off,
                              const int32_t* results)
{
    uint16_t best = VTD3_NO_COPY;
    uint64_t max = 0;
    for (uint32_t k = 0; k < n && k < kMaxCopies; k++) {
        if (!ok_copy(tasks, results, k))
            continue;
        uint64_t v = version_of(tasks[k], off);
        if (best == VTD3_NO_COPY || v > max) {
            best = (uint16_t)k;
            max = v;
        }
    }
    return best != VTD3_NO_COPY && max == UINT64_MAX ? VTD3_NO_COPY : best;
}

uint16_t
vtd3_pll_read_get_most_ver_idx(uint32_t n, vtd3_io_tsk* const* tasks, uint32_t off,
                               const int32_t* results)
{
    if (n > kMaxCopies)
        n = kMaxCopies;
    uint16_t best = VTD3_NO_COPY;
    uint64_t max = 0;
    uint32_t kind = 0;
    bool mod_dcrv = false;
    for (uint32_t k = 0; k < n; k++) {
        if (!ok_copy(tasks, results, k))
            continue;
        const uint8_t* b = tasks[k]->buf + off;
        uint64_t v = cpu_read_lint64(b);
        if (best == VTD3_NO_COPY || v > max) {
            best = (uint16_t)k;
            max = v;
        }
        if (kind == 0)
            kind = cpu_read_4bytes(b + VTD3_BLK_OFF_KIND);
        if (cpu_read_4bytes(b + 16) == 34)
            mod_dcrv = true;
    }
    /* Heartbeats and disk-set changes go by the newest write alone. */
    if (max > 0 && (kind == VTD3_BLK_KIND_TS || (kind == VTD3_BLK_KIND_REQ && mod_dcrv)))
        return best;
    bool counted[kMaxCopies] = {};
    for (uint32_t i = 0; i < n; i++) {
        if (!ok_copy(tasks, results, i) || counted[i])
            continue;
        uint64_t v = version_of(tasks[i], off);
        uint32_t count = 1;
        for (uint32_t k = i + 1; k < n; k++) {
            if (ok_copy(tasks, results, k) && !counted[k] && version_of(tasks[k], off) == v) {
                counted[k] = true;
                count++;
            }
        }
        if (count >= n / 2 + 1)
            return (uint16_t)i;
    }
    return VTD3_NO_COPY;
}

}  // extern "C"
